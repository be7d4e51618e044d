/*
 * Keeps the optimiser's progress record and decides when to stop. An update copies what the
 * objective and constraint objects have stored, without calling their callbacks, so those values
 * must be current for the accepted point. The measures derived from them are what stopTest
 * compares with the tolerances, and on_update, if set, sees the record once it is complete.
 */
#include "optimisation/constrained/OptimiserState.h"

#include <algorithm>

namespace telvo::constrained {

std::string terminationMessage(int status) {
  switch (status) {
    case StatusGtol:
      return "\"gtol\" termination condition is satisfied.";
    case StatusXtol:
      return "\"xtol\" termination condition is satisfied.";
    // Every status other than the two tolerances gets this text.
    default:
      return "The maximum number of function evaluations is exceeded.";
  }
}

Tstate::Tstate(int n_vars, int n_con)
    : x(Eigen::VectorXd::Zero(n_vars)),
      grad(Eigen::VectorXd::Zero(n_vars)),
      v(Eigen::VectorXd::Zero(n_con)),
      constr(Eigen::VectorXd::Zero(n_con)),
      lagrangian_grad(Eigen::VectorXd::Zero(n_vars)),
      jac(Eigen::MatrixXd::Zero(n_con, n_vars)) {}

void Tstate::update_state_sqp(const TObjectiveFunction& Objfun, const TConstraintFunction* eqcon,
                              const TConstraintFunction* ineqcon, bool last_iteration_failed,
                              const TStopWatch& StopWatch, double _tr_radius,
                              double _constr_penalty, const TInfoCG& cg_info) {
  updateFromProblem(Objfun, eqcon, ineqcon, last_iteration_failed, StopWatch, _tr_radius,
                    _constr_penalty, cg_info);
  if (on_update) on_update(*this);
}

void Tstate::updateFromProblem(const TObjectiveFunction& Objfun, const TConstraintFunction* eqcon,
                               const TConstraintFunction* ineqcon, bool last_iteration_failed,
                               const TStopWatch& StopWatch, double _tr_radius,
                               double _constr_penalty, const TInfoCG& cg_info) {
  ++niter;
  nfev = Objfun.nfev;
  njev = Objfun.ngev;
  nhev = Objfun.nhev;
  // One object supplies the constraint counters, the equality constraints if present; the counts
  // are not added up.
  if (const TConstraintFunction* Counted = eqcon ? eqcon : ineqcon) {
    constr_nfev = Counted->constr_nfev;
    constr_njev = Counted->constr_ngev;
    constr_nhev = Counted->constr_nhev;
  }
  // After a rejected step the objects may hold trial data, so the record keeps the last accepted
  // point while the counters, radius and penalty are still refreshed.
  if (!last_iteration_failed) {
    x = Objfun.x;
    fun = Objfun.f;
    grad = Objfun.g;
    constr_violation = 0.0;
    complementarity = 0.0;
    int Row = 0;
    if (eqcon) {
      const int n_eq = eqcon->n_con;
      constr.segment(Row, n_eq) = eqcon->c;
      v.segment(Row, n_eq) = eqcon->v;
      jac.middleRows(Row, n_eq) = eqcon->g.transpose();
      if (n_eq > 0) constr_violation = eqcon->c.cwiseAbs().maxCoeff();
      Row += n_eq;
    }
    if (ineqcon) {
      const int n_ineq = ineqcon->n_con;
      // The inequality values are stored negated below the equality rows, and the Jacobian is
      // negated to match, so a feasible row is ≤ 0.
      constr.segment(Row, n_ineq) = -ineqcon->c;
      v.segment(Row, n_ineq) = ineqcon->v;
      jac.middleRows(Row, n_ineq) = -ineqcon->g.transpose();
      if (n_ineq > 0) {
        // Only a negative c violates: −0.2 counts as 0.2, while 0.5 gives −0.5 and loses to the
        // value already held, which is at least 0.
        constr_violation = std::max(constr_violation, (-ineqcon->c).maxCoeff());
        complementarity = ineqcon->v.cwiseProduct(ineqcon->c).cwiseAbs().maxCoeff();
      }
    }
    lagrangian_grad = grad + jac.transpose() * v;
    optimality = lagrangian_grad.size() > 0 ? lagrangian_grad.cwiseAbs().maxCoeff() : 0.0;
  }
  execution_time =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - StopWatch).count();
  tr_radius = _tr_radius;
  constr_penalty = _constr_penalty;
  cg_stop_cond = cg_info.stop_cond;
  // Adds up over the updates, whereas the stop condition above is replaced by the latest one.
  cg_niter += cg_info.niter;
}

void Tstate::update_state_ip(const TObjectiveFunction& Objfun, const TConstraintFunction* eqcon,
                             const TConstraintFunction* ineqcon, bool last_iteration_failed,
                             const TStopWatch& StopWatch, double _tr_radius, double _constr_penalty,
                             const TInfoCG& cg_info, double _barrier_parameter,
                             double _barrier_tolerance) {
  updateFromProblem(Objfun, eqcon, ineqcon, last_iteration_failed, StopWatch, _tr_radius,
                    _constr_penalty, cg_info);
  // Stored before on_update runs, so the callback sees the barrier values of this same update.
  barrier_parameter = _barrier_parameter;
  barrier_tolerance = _barrier_tolerance;
  if (on_update) on_update(*this);
}

bool Tstate::stopTest(double gtol, double xtol, int maxiter) {
  // Convergence is tested first and so wins over a small radius or the iteration limit; a NaN
  // measure fails the comparison and does not count as converged. With maxiter 100 the limit first
  // applies at niter 101. When no test holds, status keeps its old value.
  if (optimality < gtol && constr_violation < gtol && complementarity < gtol)
    status = StatusGtol;
  else if (tr_radius < xtol)
    status = StatusXtol;
  else if (niter > maxiter)
    status = StatusMaxIterations;
  else
    return false;
  return true;
}

}  // namespace telvo::constrained
