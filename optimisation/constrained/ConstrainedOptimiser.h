#pragma once
// The constrained optimiser's entry point: minimises a smooth f(x) subject to c_eq(x) = 0 and
// g(x) ≥ 0 by trust-region SQP (equalities only) or the barrier interior point (with
// inequalities). Runs on the caller's thread; one problem's objects belong to that thread, so
// different problems may be solved on different threads at once.

#include <Eigen/Dense>

#include "optimisation/constrained/BarrierInteriorPoint.h"
#include "optimisation/constrained/EqualityConstrainedSqp.h"
#include "optimisation/constrained/ObjectiveFunctions.h"
#include "optimisation/constrained/OptimiserState.h"
#include "optimisation/constrained/Projections.h"

namespace telvo::constrained {

// The equality-only problem for the SQP loop. Without an equality object it has no constraints.
class TEqConProblem : public TEqCon_sqp_problem {
 public:
  TEqConProblem(TObjectiveFunction& _ObjFun, TConstraintFunction* _eqcon, int _n_vars, int _n_eq,
                double _gtol, double _xtol, int _maxiter);

  void fun_and_constr(const Eigen::VectorXd& x, double& f, Eigen::VectorXd& constr) override;
  void grad_and_jac(const Eigen::VectorXd& x, Eigen::VectorXd& g, Eigen::MatrixXd& jac) override;
  void lagr_hessUpdate(const Eigen::VectorXd& x, const Eigen::VectorXd& v) override;
  void lagr_hessCall(const Eigen::VectorXd& x, Eigen::VectorXd& res) override;
  void ScalingUpdate(const Eigen::VectorXd& x) override;
  void ScalingCall(const Eigen::VectorXd& x, Eigen::VectorXd& res) override;
  bool stop_criteria(const Eigen::VectorXd& x, bool last_iteration_failed,
                     const TStopWatch& StopWatch, double optimality, double constr_violation,
                     double trust_radius, double penalty, const TInfoCG& cg_info,
                     Tstate& state) override;
  void constraints_hess(const Eigen::VectorXd& x, const Eigen::VectorXd& v, Eigen::MatrixXd& res);

  TConstraintFunction* eqcon;  // may be null
  double gtol = 0.0, xtol = 0.0;
  int maxiter = 0;
  int n_vars = 0, n_eq = 0;
  TLinOp_Identity S;
  TLinOp_SymmMatrixBy lagr_hess;
};

// EQConstraint and INEQConstraint may be null; with neither the problem is solved without
// constraints. The function objects stay the caller's and keep their counters; exceptions of
// the callbacks and of the numerics reach the caller. OnUpdate sees the state after every stop
// test.
Tstate minimizeTrustRegionConstr(TObjectiveFunction& ObjFun, const Eigen::VectorXd& x0,
                                 TConstraintFunction* EQConstraint,
                                 TConstraintFunction* INEQConstraint, double xtol = 1e-8,
                                 double gtol = 1e-8, double barrier_tol = 1e-8, int maxiter = 25000,
                                 double Init_constraint_penalty = 1.0, double Init_TR_radius = 1.0,
                                 double Init_barrier_param = 0.1, double Init_barrier_tol = 0.1,
                                 TProjectionMethod FactMethod = TProjectionMethod::None,
                                 std::function<void(const Tstate&)> OnUpdate = {});

}  // namespace telvo::constrained
