#pragma once
// The constrained optimiser's result record and its global stop test, shared by the equality
// route and the barrier interior point.

#include <Eigen/Dense>

#include <chrono>
#include <functional>
#include <string>

#include "optimisation/constrained/ObjectiveFunctions.h"
#include "optimisation/constrained/ProjectedCG.h"

namespace telvo::constrained {

using TStopWatch = std::chrono::steady_clock::time_point;

// Stop reasons in Tstate::status.
enum : int {
  StatusMaxIterations = 0,  // niter > maxiter
  StatusGtol = 1,           // optimality, violation and complementarity below gtol
  StatusXtol = 2,           // trust radius below xtol
};

// The text of a stop reason.
std::string terminationMessage(int status);

class Tstate {
 public:
  Tstate(int n_vars, int n_con);

  void update_state_sqp(const TObjectiveFunction& Objfun, const TConstraintFunction* eqcon,
                        const TConstraintFunction* ineqcon, bool last_iteration_failed,
                        const TStopWatch& StopWatch, double tr_radius, double constr_penalty,
                        const TInfoCG& cg_info);
  void update_state_ip(const TObjectiveFunction& Objfun, const TConstraintFunction* eqcon,
                       const TConstraintFunction* ineqcon, bool last_iteration_failed,
                       const TStopWatch& StopWatch, double tr_radius, double constr_penalty,
                       const TInfoCG& cg_info, double _barrier_parameter,
                       double _barrier_tolerance);
  // The global rule on the updated state: sets status and returns true when the run ends.
  bool stopTest(double gtol, double xtol, int maxiter);

  int niter = 0;
  int nfev = 0, njev = 0, nhev = 0;
  int constr_nfev = 0, constr_njev = 0, constr_nhev = 0;
  int status = 0;
  int cg_niter = 0;
  int cg_stop_cond = 0;
  Eigen::VectorXd x, grad, v, constr, lagrangian_grad;
  Eigen::MatrixXd jac;
  double fun = 0.0;
  double optimality = 0.0;
  double constr_violation = 0.0;
  // Largest |v_i·g_i| over the inequalities (0 without them). The Lagrangian gradient of a
  // barrier subproblem's solution vanishes with multipliers that still hold v_i·g_i ≈ μ, so
  // optimality and violation alone would end the run a barrier parameter away from the optimum.
  double complementarity = 0.0;
  double execution_time = 0.0;
  double tr_radius = 0.0;
  double constr_penalty = 0.0;
  double barrier_parameter = 0.0, barrier_tolerance = 0.0;
  std::string termination_message;

  // Called after every update of the state (once per stop test), on the optimiser's thread: the
  // progress of a run.
  std::function<void(const Tstate&)> on_update;

 private:
  void updateFromProblem(const TObjectiveFunction& Objfun, const TConstraintFunction* eqcon,
                         const TConstraintFunction* ineqcon, bool last_iteration_failed,
                         const TStopWatch& StopWatch, double tr_radius, double constr_penalty,
                         const TInfoCG& cg_info);
};

}  // namespace telvo::constrained
