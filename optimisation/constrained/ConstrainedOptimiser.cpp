/*
 * Evaluates the problem at the start point and sends it down one of two routes. With an inequality
 * object it goes to trInteriorPoint; otherwise TEqConProblem serves the SQP loop with unscaled
 * steps. Both routes take the same start values and leave their result in one Tstate, which is
 * returned with its message filled in. Constraint gradients arrive with one column per constraint
 * and are transposed into Jacobians with one row each.
 */
#include "optimisation/constrained/ConstrainedOptimiser.h"

#include <utility>

namespace telvo::constrained {

TEqConProblem::TEqConProblem(TObjectiveFunction& _ObjFun, TConstraintFunction* _eqcon, int _n_vars,
                             int _n_eq, double _gtol, double _xtol, int _maxiter)
    : TEqCon_sqp_problem(_ObjFun),
      eqcon(_eqcon),
      gtol(_gtol),
      xtol(_xtol),
      maxiter(_maxiter),
      n_vars(_n_vars),
      n_eq(_n_eq),
      lagr_hess(Eigen::MatrixXd::Zero(_n_vars, _n_vars)) {
  // Points to a member of this object, so the problem has to outlive the solver's use of it.
  pointerToLagr_hess = &lagr_hess;
}

void TEqConProblem::fun_and_constr(const Eigen::VectorXd& x, double& f, Eigen::VectorXd& constr) {
  f = ObjFun->fun(x);
  if (eqcon)
    eqcon->constr(x, constr);
  else
    constr.resize(0);
}

void TEqConProblem::grad_and_jac(const Eigen::VectorXd& x, Eigen::VectorXd& g,
                                 Eigen::MatrixXd& jac) {
  Eigen::MatrixXd H;
  ObjFun->grad_and_hess(x, g, H);
  if (eqcon) {
    Eigen::MatrixXd Gradients;
    eqcon->grad(x, Gradients);
    jac = Gradients.transpose();
  } else {
    // Zero rows, but the column count still matches the variables, so products with the Jacobian
    // keep valid sizes.
    jac.resize(0, n_vars);
  }
}

// Reads the objective's Hessian from ObjFun->H without evaluating it; it must already belong to x.
// The multipliers v weight the constraint Hessians in the added part.
void TEqConProblem::lagr_hessUpdate(const Eigen::VectorXd& x, const Eigen::VectorXd& v) {
  if (!eqcon) {
    lagr_hess.update(ObjFun->H);
    return;
  }
  Eigen::MatrixXd ConstraintPart;
  eqcon->vHess(x, v, ConstraintPart);
  lagr_hess.update(ObjFun->H + ConstraintPart);
}

void TEqConProblem::lagr_hessCall(const Eigen::VectorXd& x, Eigen::VectorXd& res) {
  lagr_hess.call(x, res);
}

// The scaling is the identity whatever x is, so there is nothing to refresh.
void TEqConProblem::ScalingUpdate(const Eigen::VectorXd& /*x*/) {}

void TEqConProblem::ScalingCall(const Eigen::VectorXd& x, Eigen::VectorXd& res) { S.call(x, res); }

// Leaves the passed optimality and violation unused: the state is updated first, and its own test
// decides.
bool TEqConProblem::stop_criteria(const Eigen::VectorXd& /*x*/, bool last_iteration_failed,
                                  const TStopWatch& StopWatch, double /*optimality*/,
                                  double /*constr_violation*/, double trust_radius, double penalty,
                                  const TInfoCG& cg_info, Tstate& state) {
  state.update_state_sqp(*ObjFun, eqcon, nullptr, last_iteration_failed, StopWatch, trust_radius,
                         penalty, cg_info);
  return state.stopTest(gtol, xtol, maxiter);
}

void TEqConProblem::constraints_hess(const Eigen::VectorXd& x, const Eigen::VectorXd& v,
                                     Eigen::MatrixXd& res) {
  if (eqcon)
    eqcon->vHess(x, v, res);
  else
    res = Eigen::MatrixXd::Zero(n_vars, n_vars);
}

Tstate minimizeTrustRegionConstr(TObjectiveFunction& ObjFun, const Eigen::VectorXd& x0,
                                 TConstraintFunction* EQConstraint,
                                 TConstraintFunction* INEQConstraint, double xtol, double gtol,
                                 double /*barrier_tol: carried, no test reads it*/, int maxiter,
                                 double Init_constraint_penalty, double Init_TR_radius,
                                 double Init_barrier_param, double Init_barrier_tol,
                                 TProjectionMethod FactMethod,
                                 std::function<void(const Tstate&)> OnUpdate) {
  const double f0 = ObjFun.fun(x0);
  const int n = ObjFun.n;
  Eigen::VectorXd g0;
  Eigen::MatrixXd H0, Gradients;
  ObjFun.grad_and_hess(x0, g0, H0);

  Eigen::VectorXd c_eq0, c_ineq0;
  // An absent constraint kind keeps a Jacobian of 0 rows and n columns and an empty value vector,
  // from which its count below comes out as 0.
  Eigen::MatrixXd J_eq0(0, n), J_ineq0(0, n);
  if (EQConstraint) {
    EQConstraint->constr(x0, c_eq0);
    EQConstraint->grad(x0, Gradients);
    J_eq0 = Gradients.transpose();
  }
  if (INEQConstraint) {
    INEQConstraint->constr(x0, c_ineq0);
    // From here on inequalities are carried as -g ≤ 0, the form trInteriorPoint expects: g = 3 is
    // passed as -3.
    c_ineq0 = -c_ineq0;
    INEQConstraint->grad(x0, Gradients);
    J_ineq0 = -Gradients.transpose();
  }
  const int n_eq = static_cast<int>(c_eq0.size());
  const int n_ineq = static_cast<int>(c_ineq0.size());

  Tstate State(n, n_eq + n_ineq);
  // Set before solving, because the callback is meant to see the state during the run.
  State.on_update = std::move(OnUpdate);
  // Started after the evaluations at x0, so their time is not counted.
  const TStopWatch StopWatch = std::chrono::steady_clock::now();
  Eigen::VectorXd x;
  // The object's presence decides, not the number of inequalities it returns.
  if (INEQConstraint) {
    trInteriorPoint(ObjFun, EQConstraint, *INEQConstraint, x0, f0, g0, c_eq0, J_eq0, c_ineq0,
                    J_ineq0, n, n_eq, n_ineq, xtol, gtol, maxiter, Init_barrier_param,
                    Init_barrier_tol, Init_constraint_penalty, Init_TR_radius, FactMethod,
                    StopWatch, State, x);
  } else {
    TEqConProblem Problem(ObjFun, EQConstraint, n, n_eq, gtol, xtol, maxiter);
    // The two empty vectors stand where the barrier route passes its step bounds; this route has
    // none.
    Problem.equalityConstrainedSqp(x0, f0, g0, c_eq0, J_eq0, StopWatch, Init_constraint_penalty,
                                   Init_TR_radius, FactMethod, {}, {}, x, State);
  }
  // Done after either route, when the final status is known.
  State.termination_message = terminationMessage(State.status);
  return State;
}

}  // namespace telvo::constrained
