#pragma once
// The barrier interior point for problems with inequalities g(x) ≥ 0: slacks turn them into
// equalities c_ineq(x) + s = 0 (c_ineq = −g), the objective gains −μ·Σ ln s_i, and a sequence of
// barrier subproblems in z = (x, s) with shrinking μ is solved by the SQP loop with a
// slack-scaled step.

#include <Eigen/Dense>

#include <vector>

#include "optimisation/constrained/EqualityConstrainedSqp.h"

namespace telvo::constrained {

// The Lagrangian Hessian of the barrier subproblem: [Hx·p_x; S_Hs_S ⊙ p_s].
class TLinOp_ScaledLagHess : public TLinearOperator {
 public:
  TLinOp_ScaledLagHess(int _n_vars, int _n_ineq, const Eigen::MatrixXd& _M,
                       const Eigen::VectorXd& _v);
  void Hx_update(const Eigen::MatrixXd& _M) { Hx.update(_M); }
  void S_HS_S_update(const Eigen::VectorXd& _v) { S_Hs_S.update(_v); }
  void call(const Eigen::VectorXd& p, Eigen::VectorXd& res) const override;

  int n_vars = 0, n_ineq = 0;
  TLinOp_SymmMatrixBy Hx;
  TLinOp_VectorBy S_Hs_S;
};

class TBarrierSubproblem : public TEqCon_sqp_problem {
 public:
  TBarrierSubproblem(TObjectiveFunction& _ObjFun, TConstraintFunction* _eqcon,
                     TConstraintFunction& _ineqcon, int _n_vars, int _n_eq, int _n_ineq,
                     const Eigen::VectorXd& _x0, const Eigen::VectorXd& _s0, double _fun0,
                     const Eigen::VectorXd& _grad0, const Eigen::VectorXd& _constr_eq0,
                     const Eigen::VectorXd& _constr_ineq0, const Eigen::MatrixXd& _jac_eq0,
                     const Eigen::MatrixXd& _jac_ineq0, double _barrier_parameter,
                     double _tolerance, double _xtol, double _gtol, int _maxiter,
                     std::vector<int> _enforce_feasibility = {});

  void fun_and_constr(const Eigen::VectorXd& z, double& f, Eigen::VectorXd& constr) override;
  void grad_and_jac(const Eigen::VectorXd& z, Eigen::VectorXd& g, Eigen::MatrixXd& jac) override;
  void lagr_hessUpdate(const Eigen::VectorXd& z, const Eigen::VectorXd& v) override;
  void lagr_hessCall(const Eigen::VectorXd& z, Eigen::VectorXd& res) override;
  void ScalingUpdate(const Eigen::VectorXd& z) override;
  void ScalingCall(const Eigen::VectorXd& z, Eigen::VectorXd& res) override;
  bool stop_criteria(const Eigen::VectorXd& z, bool last_iteration_failed,
                     const TStopWatch& StopWatch, double optimality, double constr_violation,
                     double trust_radius, double penalty, const TInfoCG& cg_info,
                     Tstate& state) override;

  void update(double _barrier_parameter, double _tolerance);
  Eigen::VectorXd get_variables(const Eigen::VectorXd& z) const { return z.head(n_vars); }
  Eigen::VectorXd get_slack(const Eigen::VectorXd& z) const { return z.segment(n_vars, n_ineq); }
  double compute_function(double f, const Eigen::VectorXd& c_ineq, Eigen::VectorXd s) const;
  Eigen::VectorXd compute_constr(const Eigen::VectorXd& c_eq, const Eigen::VectorXd& c_ineq,
                                 const Eigen::VectorXd& s) const;
  Eigen::VectorXd compute_gradient(const Eigen::VectorXd& g) const;
  Eigen::MatrixXd compute_jacobian(const Eigen::MatrixXd& J_eq, const Eigen::MatrixXd& J_ineq,
                                   const Eigen::VectorXd& s) const;
  void lagr_hess_x_update(const Eigen::VectorXd& z, const Eigen::VectorXd& v);
  void lagr_hess_s_update(const Eigen::VectorXd& z, const Eigen::VectorXd& v);
  bool global_stop_criteria(bool last_iteration_failed, const TStopWatch& StopWatch,
                            double trust_radius, double penalty, const TInfoCG& cg_info,
                            Tstate& state);

  TConstraintFunction* eqcon;  // may be null
  TConstraintFunction* ineqcon;
  double xtol = 0.0, gtol = 0.0;
  int maxiter = 0;
  int n_vars = 0, n_eq = 0, n_ineq = 0;
  Eigen::VectorXd x0, s0, grad0, constr0;
  Eigen::MatrixXd jac0;
  double fun0 = 0.0;
  double tolerance = 0.0;
  // Inequalities whose slack is tied to the constraint value (the slack is taken as −c_ineq of
  // the same inequality when the barrier function is formed). The optimiser passes none.
  std::vector<int> enforce_feasibility;
  bool terminate = false;
  TLinOp_VectorBy S;
  TLinOp_ScaledLagHess lagr_hess;
};

// The first slacks: max(1.5·g_i(x0), 1) for c_ineq0 = −g(x0).
Eigen::VectorXd barrierStartSlacks(const Eigen::VectorXd& c_ineq0);

// Solves min f(x) with c_eq(x) = 0 (when eqcon is given) and g(x) ≥ 0; the state holds the
// result. x receives the variables of the last point.
void trInteriorPoint(TObjectiveFunction& ObjFun, TConstraintFunction* eqcon,
                     TConstraintFunction& ineqcon, const Eigen::VectorXd& x0, double f0,
                     const Eigen::VectorXd& g0, const Eigen::VectorXd& c_eq0,
                     const Eigen::MatrixXd& J_eq0, const Eigen::VectorXd& c_ineq0,
                     const Eigen::MatrixXd& J_ineq0, int n, int n_eq, int n_ineq, double xtol,
                     double gtol, int maxiter, double initial_barrier_parameter,
                     double initial_barrier_tolerance, double initial_penalty,
                     double initial_trust_radius, TProjectionMethod factorization_method,
                     const TStopWatch& StopWatch, Tstate& state, Eigen::VectorXd& x);

}  // namespace telvo::constrained
