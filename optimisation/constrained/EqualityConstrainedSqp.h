#pragma once
// The Byrd–Omojokun trust-region SQP loop for min f(x) subject to c(x) = 0, with an optional box
// on the step and a diagonal scaling of it. The loop works on an abstract problem; the equality
// problem and the barrier subproblem supply its operations.

#include <Eigen/Dense>

#include "optimisation/constrained/ObjectiveFunctions.h"
#include "optimisation/constrained/OptimiserState.h"
#include "optimisation/constrained/ProjectedCG.h"
#include "optimisation/constrained/Projections.h"

namespace telvo::constrained {

class TEqCon_sqp_problem {
 public:
  explicit TEqCon_sqp_problem(TObjectiveFunction& _ObjFun) : ObjFun(&_ObjFun) {}
  virtual ~TEqCon_sqp_problem() = default;
  TEqCon_sqp_problem(const TEqCon_sqp_problem&) = delete;
  TEqCon_sqp_problem& operator=(const TEqCon_sqp_problem&) = delete;

  virtual void fun_and_constr(const Eigen::VectorXd& x, double& f, Eigen::VectorXd& constr) = 0;
  virtual void grad_and_jac(const Eigen::VectorXd& x, Eigen::VectorXd& g, Eigen::MatrixXd& jac) = 0;
  virtual void lagr_hessUpdate(const Eigen::VectorXd& x, const Eigen::VectorXd& v) = 0;
  virtual void lagr_hessCall(const Eigen::VectorXd& x, Eigen::VectorXd& res) = 0;
  virtual void ScalingUpdate(const Eigen::VectorXd& x) = 0;
  virtual void ScalingCall(const Eigen::VectorXd& x, Eigen::VectorXd& res) = 0;
  virtual bool stop_criteria(const Eigen::VectorXd& x, bool last_iteration_failed,
                             const TStopWatch& StopWatch, double optimality,
                             double constr_violation, double trust_radius, double penalty,
                             const TInfoCG& cg_info, Tstate& state) = 0;

  // Runs the loop from x0; x receives the last accepted point. Empty bounds mean none.
  void equalityConstrainedSqp(const Eigen::VectorXd& x0, double f0, const Eigen::VectorXd& g0,
                              const Eigen::VectorXd& b0, const Eigen::MatrixXd& A0,
                              const TStopWatch& StopWatch, double initial_penalty,
                              double initial_trust_radius, TProjectionMethod factorization_method,
                              Eigen::VectorXd step_lb, Eigen::VectorXd step_ub, Eigen::VectorXd& x,
                              Tstate& state);

  TObjectiveFunction* ObjFun;
  double barrier_parameter = 0.0;
  TLinearOperator* pointerToLagr_hess = nullptr;
};

}  // namespace telvo::constrained
