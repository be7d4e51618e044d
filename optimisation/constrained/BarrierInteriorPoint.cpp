/*
 * Solves the inequality problem as a chain of barrier subproblems that share one
 * TBarrierSubproblem object. trInteriorPoint builds the start point and runs the inherited SQP
 * loop, which works through the overridden methods here; after each round it shrinks the barrier
 * parameter and restarts from the last point. Slack derivatives are kept multiplied by the slack,
 * so gradient, Jacobian, Hessian and step scaling must change together. Vectors hold variables
 * before slacks, and constraints hold equalities before inequalities.
 */
#include "optimisation/constrained/BarrierInteriorPoint.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace telvo::constrained {

namespace {

// Lower bound of a scaled slack step, where -1 would use up the whole slack: a slack of 2 can
// shrink to 0.01 at the least.
constexpr double SlackStepBound = 0.995;
// Applied to the barrier parameter and its tolerance alike: 0.1 becomes 0.02, then 0.004.
constexpr double BarrierDecayRatio = 0.2;
constexpr double TrustEnlargement = 5.0;
constexpr double SlackStartFactor = 1.5;

}  // namespace

TLinOp_ScaledLagHess::TLinOp_ScaledLagHess(int _n_vars, int _n_ineq, const Eigen::MatrixXd& _M,
                                           const Eigen::VectorXd& _v)
    : n_vars(_n_vars), n_ineq(_n_ineq), Hx(_M), S_Hs_S(_v) {}

void TLinOp_ScaledLagHess::call(const Eigen::VectorXd& p, Eigen::VectorXd& res) const {
  if (n_ineq == 0) {
    Hx.call(p, res);
    return;
  }
  // The operators write to a whole vector, which a segment of res cannot stand in for, so each
  // half goes through Part.
  Eigen::VectorXd Part;
  res.resize(n_vars + n_ineq);
  Hx.call(p.head(n_vars), Part);
  res.head(n_vars) = Part;
  S_Hs_S.call(p.segment(n_vars, n_ineq), Part);
  res.segment(n_vars, n_ineq) = Part;
}

TBarrierSubproblem::TBarrierSubproblem(
    TObjectiveFunction& _ObjFun, TConstraintFunction* _eqcon, TConstraintFunction& _ineqcon,
    int _n_vars, int _n_eq, int _n_ineq, const Eigen::VectorXd& _x0, const Eigen::VectorXd& _s0,
    double _fun0, const Eigen::VectorXd& _grad0, const Eigen::VectorXd& _constr_eq0,
    const Eigen::VectorXd& _constr_ineq0, const Eigen::MatrixXd& _jac_eq0,
    const Eigen::MatrixXd& _jac_ineq0, double _barrier_parameter, double _tolerance, double _xtol,
    double _gtol, int _maxiter, std::vector<int> _enforce_feasibility)
    : TEqCon_sqp_problem(_ObjFun),
      eqcon(_eqcon),
      ineqcon(&_ineqcon),
      xtol(_xtol),
      gtol(_gtol),
      maxiter(_maxiter),
      n_vars(_n_vars),
      n_eq(_n_eq),
      n_ineq(_n_ineq),
      x0(_x0),
      s0(_s0),
      tolerance(_tolerance),
      enforce_feasibility(std::move(_enforce_feasibility)),
      S(Eigen::VectorXd::Zero(_n_ineq)),
      lagr_hess(_n_vars, _n_ineq, Eigen::MatrixXd::Zero(_n_vars, _n_vars),
                Eigen::VectorXd::Zero(_n_ineq)) {
  // Must come before the compute calls below, since the function and gradient values read it.
  barrier_parameter = _barrier_parameter;
  // Points into this object, so it is valid only as long as the object lives.
  pointerToLagr_hess = &lagr_hess;
  fun0 = compute_function(_fun0, _constr_ineq0, s0);
  grad0 = compute_gradient(_grad0);
  constr0 = compute_constr(_constr_eq0, _constr_ineq0, s0);
  jac0 = compute_jacobian(_jac_eq0, _jac_ineq0, s0);
}

// Values already computed, such as fun0 and grad0, still belong to the old parameter; the caller
// has to form them again.
void TBarrierSubproblem::update(double _barrier_parameter, double _tolerance) {
  barrier_parameter = _barrier_parameter;
  tolerance = _tolerance;
}

// Takes the slacks by value because tied entries are overwritten. With a barrier parameter of 0.1,
// f = 2 and slacks 1 and e, the logarithms sum to 1 and the result is 1.9. A slack that is not
// positive makes the result +infinity, given a positive parameter, so such a point compares as
// worse than a finite one.
double TBarrierSubproblem::compute_function(double f, const Eigen::VectorXd& c_ineq,
                                            Eigen::VectorXd s) const {
  for (const int i : enforce_feasibility) s[i] = -c_ineq[i];
  double LogSum = 0.0;
  for (Eigen::Index i = 0; i < s.size(); ++i)
    LogSum += s[i] > 0.0 ? std::log(s[i]) : -std::numeric_limits<double>::infinity();
  return f - barrier_parameter * LogSum;
}

// For an inequality value of -3 a slack of 3 gives residual 0, and a slack of 4.5 gives 1.5.
Eigen::VectorXd TBarrierSubproblem::compute_constr(const Eigen::VectorXd& c_eq,
                                                   const Eigen::VectorXd& c_ineq,
                                                   const Eigen::VectorXd& s) const {
  Eigen::VectorXd Result(c_eq.size() + c_ineq.size());
  Result << c_eq, c_ineq + s;
  return Result;
}

Eigen::VectorXd TBarrierSubproblem::compute_gradient(const Eigen::VectorXd& g) const {
  Eigen::VectorXd Result(g.size() + n_ineq);
  Result << g, Eigen::VectorXd::Constant(n_ineq, -barrier_parameter);
  return Result;
}

// The derivative of c_ineq + s by s is the identity; scaling its columns by the slacks gives
// diag(s). The top right block stays zero because equalities do not depend on slacks.
Eigen::MatrixXd TBarrierSubproblem::compute_jacobian(const Eigen::MatrixXd& J_eq,
                                                     const Eigen::MatrixXd& J_ineq,
                                                     const Eigen::VectorXd& s) const {
  if (n_ineq == 0) return J_eq;
  Eigen::MatrixXd Result = Eigen::MatrixXd::Zero(n_eq + n_ineq, n_vars + n_ineq);
  Result.topLeftCorner(n_eq, n_vars) = J_eq;
  Result.bottomLeftCorner(n_ineq, n_vars) = J_ineq;
  Result.bottomRightCorner(n_ineq, n_ineq) = s.asDiagonal();
  return Result;
}

void TBarrierSubproblem::fun_and_constr(const Eigen::VectorXd& z, double& f,
                                        Eigen::VectorXd& constr) {
  const Eigen::VectorXd x = get_variables(z);
  const Eigen::VectorXd s = get_slack(z);
  const double f_x = ObjFun->fun(x);
  Eigen::VectorXd c_eq, c_ineq;
  if (n_eq > 0) eqcon->constr(x, c_eq);
  ineqcon->constr(x, c_ineq);
  // The constraint object gives g(x) ≥ 0, while the subproblem works with -g; the Jacobian and
  // Hessian below flip the sign to match.
  c_ineq = -c_ineq;
  f = compute_function(f_x, c_ineq, s);
  constr = compute_constr(c_eq, c_ineq, s);
}

void TBarrierSubproblem::grad_and_jac(const Eigen::VectorXd& z, Eigen::VectorXd& g,
                                      Eigen::MatrixXd& jac) {
  const Eigen::VectorXd x = get_variables(z);
  const Eigen::VectorXd s = get_slack(z);
  Eigen::VectorXd g_x;
  Eigen::MatrixXd H, Gradients;
  ObjFun->grad_and_hess(x, g_x, H);
  // No rows but the full width, so that the block assignment in compute_jacobian also fits without
  // equalities.
  Eigen::MatrixXd J_eq(0, n_vars);
  if (n_eq > 0) {
    eqcon->grad(x, Gradients);
    J_eq = Gradients.transpose();
  }
  ineqcon->grad(x, Gradients);
  const Eigen::MatrixXd J_ineq = -Gradients.transpose();
  g = compute_gradient(g_x);
  jac = compute_jacobian(J_eq, J_ineq, s);
}

// Takes the objective's Hessian from ObjFun->H instead of evaluating it, so that matrix must
// already belong to the x in z.
void TBarrierSubproblem::lagr_hess_x_update(const Eigen::VectorXd& z, const Eigen::VectorXd& v) {
  const Eigen::VectorXd x = get_variables(z);
  Eigen::MatrixXd M = Eigen::MatrixXd::Zero(n_vars, n_vars);
  if (eqcon && n_eq > 0) eqcon->vHess(x, v.head(n_eq), M);
  Eigen::MatrixXd IneqPart;
  ineqcon->vHess(x, v.segment(n_eq, n_ineq), IneqPart);
  M -= IneqPart;
  lagr_hess.Hx_update(ObjFun->H + M);
}

// Scaling turns the primal-dual term v/s into v·s and the primal term μ/s² into μ. With μ = 0.1,
// multipliers (2, -1) and slacks (0.5, 3), the products (1, -3) give the diagonal (1, 0.1), which
// stays positive while μ is.
void TBarrierSubproblem::lagr_hess_s_update(const Eigen::VectorXd& z, const Eigen::VectorXd& v) {
  // Primal-dual where the product of multiplier and slack is positive, primal elsewhere.
  const Eigen::VectorXd w = v.segment(n_eq, n_ineq).cwiseProduct(get_slack(z));
  lagr_hess.S_HS_S_update((w.array() > 0.0).select(w.array(), barrier_parameter).matrix());
}

void TBarrierSubproblem::lagr_hessUpdate(const Eigen::VectorXd& z, const Eigen::VectorXd& v) {
  lagr_hess_x_update(z, v);
  lagr_hess_s_update(z, v);
}

void TBarrierSubproblem::lagr_hessCall(const Eigen::VectorXd& z, Eigen::VectorXd& res) {
  lagr_hess.call(z, res);
}

// Has to run before ScalingCall: the constructor gives S only n_ineq zeros, not an entry for every
// part of z. The ones leave the step in x unscaled.
void TBarrierSubproblem::ScalingUpdate(const Eigen::VectorXd& z) {
  Eigen::VectorXd Scale(n_vars + n_ineq);
  Scale << Eigen::VectorXd::Ones(n_vars), get_slack(z);
  S.update(Scale);
}

void TBarrierSubproblem::ScalingCall(const Eigen::VectorXd& z, Eigen::VectorXd& res) {
  S.call(z, res);
}

bool TBarrierSubproblem::global_stop_criteria(bool last_iteration_failed,
                                              const TStopWatch& StopWatch, double trust_radius,
                                              double penalty, const TInfoCG& cg_info,
                                              Tstate& state) {
  // The state must be brought up to date first, because stopTest judges by what it holds.
  state.update_state_ip(*ObjFun, eqcon, ineqcon, last_iteration_failed, StopWatch, trust_radius,
                        penalty, cg_info, barrier_parameter, tolerance);
  return state.stopTest(gtol, xtol, maxiter);
}

bool TBarrierSubproblem::stop_criteria(const Eigen::VectorXd& /*z*/, bool last_iteration_failed,
                                       const TStopWatch& StopWatch, double optimality,
                                       double constr_violation, double trust_radius, double penalty,
                                       const TInfoCG& cg_info, Tstate& state) {
  // Tested first on every call, so the state is updated even when only the subproblem is about to
  // end. Only this branch sets terminate, which ends the outer loop; the tests below merely lead
  // to the next barrier parameter.
  if (global_stop_criteria(last_iteration_failed, StopWatch, trust_radius, penalty, cg_info,
                           state)) {
    terminate = true;
    return true;
  }
  return (optimality < tolerance && constr_violation < tolerance) || trust_radius < xtol;
}

Eigen::VectorXd barrierStartSlacks(const Eigen::VectorXd& c_ineq0) {
  // Values -4 and 2 give slacks 6 and 1; the floor of 1 keeps the logarithm finite even where x0
  // violates an inequality.
  return (-SlackStartFactor * c_ineq0).cwiseMax(1.0);
}

// The start values must all belong to x0, with the inequality values and Jacobian already negated.
void trInteriorPoint(TObjectiveFunction& ObjFun, TConstraintFunction* eqcon,
                     TConstraintFunction& ineqcon, const Eigen::VectorXd& x0, double f0,
                     const Eigen::VectorXd& g0, const Eigen::VectorXd& c_eq0,
                     const Eigen::MatrixXd& J_eq0, const Eigen::VectorXd& c_ineq0,
                     const Eigen::MatrixXd& J_ineq0, int n, int n_eq, int n_ineq, double xtol,
                     double gtol, int maxiter, double initial_barrier_parameter,
                     double initial_barrier_tolerance, double initial_penalty,
                     double initial_trust_radius, TProjectionMethod factorization_method,
                     const TStopWatch& StopWatch, Tstate& state, Eigen::VectorXd& x) {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  const Eigen::VectorXd s0 = barrierStartSlacks(c_ineq0);

  double barrier_parameter = initial_barrier_parameter;
  double barrier_tolerance = initial_barrier_tolerance;
  TBarrierSubproblem Subproblem(ObjFun, eqcon, ineqcon, n, n_eq, n_ineq, x0, s0, f0, g0, c_eq0,
                                c_ineq0, J_eq0, J_ineq0, barrier_parameter, barrier_tolerance, xtol,
                                gtol, maxiter);
  Eigen::VectorXd z(n + n_ineq);
  z << x0, s0;
  double f_z = Subproblem.fun0;
  Eigen::VectorXd c_z = Subproblem.constr0;
  Eigen::VectorXd g_z = Subproblem.grad0;
  Eigen::MatrixXd A_z = Subproblem.jac0;

  Eigen::VectorXd lb(n + n_ineq);
  // Only the slack part of the step is bounded, and only downwards; the variables are free.
  lb << Eigen::VectorXd::Constant(n, -Inf), Eigen::VectorXd::Constant(n_ineq, -SlackStepBound);
  const Eigen::VectorXd ub = Eigen::VectorXd::Constant(n + n_ineq, Inf);

  double trust_radius = initial_trust_radius;
  Eigen::VectorXd z_last;
  // The one regular way out is terminate, set by the global stop test.
  for (;;) {
    Subproblem.equalityConstrainedSqp(z, f_z, g_z, c_z, A_z, StopWatch, initial_penalty,
                                      trust_radius, factorization_method, lb, ub, z_last, state);
    z = z_last;
    if (Subproblem.terminate) break;
    // Gives the next subproblem room after a round that ended with a small radius: with an initial
    // radius of 1, a final 0.5 gives 2.5 and a final 0.01 gives 1.
    trust_radius = std::max(initial_trust_radius, TrustEnlargement * state.tr_radius);
    barrier_parameter *= BarrierDecayRatio;
    barrier_tolerance *= BarrierDecayRatio;
    // Must precede the compute calls below, which would otherwise use the old barrier parameter.
    Subproblem.update(barrier_parameter, barrier_tolerance);

    // Restart from the values of the last accepted point, which the state holds: nothing is
    // evaluated again.
    const Eigen::VectorXd s = Subproblem.get_slack(z);
    const Eigen::VectorXd c_eq = state.constr.head(n_eq);
    // Used without a sign change, so the state must hold the inequality part as -g.
    const Eigen::VectorXd c_ineq = state.constr.segment(n_eq, n_ineq);
    const Eigen::MatrixXd J_eq = state.jac.topRows(n_eq);
    const Eigen::MatrixXd J_ineq = state.jac.middleRows(n_eq, n_ineq);
    // state.fun goes in as the bare objective, so the new barrier term is added once and the old
    // one does not linger.
    f_z = Subproblem.compute_function(state.fun, c_ineq, s);
    c_z = Subproblem.compute_constr(c_eq, c_ineq, s);
    g_z = Subproblem.compute_gradient(state.grad);
    A_z = Subproblem.compute_jacobian(J_eq, J_ineq, s);
  }
  x = Subproblem.get_variables(z);
}

}  // namespace telvo::constrained
