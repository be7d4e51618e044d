#pragma once
// The objective and constraint objects the constrained optimiser works with. Each wraps the
// caller's callbacks, keeps one current point with what has been computed there, recomputes only
// what a new point makes stale, counts every callback evaluation and supplies derivatives by
// finite differences where the caller gives none. An object belongs to one thread at a time.

#include <Eigen/Dense>

#include <functional>
#include <memory>
#include <vector>

#include "optimisation/constrained/HessianUpdateStrategy.h"

namespace telvo::constrained {

// Caller objects handed to every callback unchanged; they stay the caller's and must outlive the
// wrapper.
using TObjConstants = std::vector<void*>;

using TObjFunc = std::function<double(const Eigen::VectorXd& Pars, const Eigen::VectorXd& Consts,
                                      const TObjConstants& ObjConsts)>;
using TVecFunction = std::function<void(const Eigen::VectorXd& X, const Eigen::VectorXd& Consts,
                                        const TObjConstants& ObjConsts, Eigen::VectorXd& res)>;
using TMatrixFunction = std::function<void(const Eigen::VectorXd& X, const Eigen::VectorXd& Consts,
                                           const TObjConstants& ObjConsts, Eigen::MatrixXd& res)>;
using TvHessFunction = std::function<void(const Eigen::VectorXd& X, const Eigen::VectorXd& V,
                                          const Eigen::VectorXd& Consts,
                                          const TObjConstants& ObjConsts, Eigen::MatrixXd& res)>;
using TRefToRealFunction = std::function<double(const Eigen::VectorXd& X)>;

// The objective's finite-difference step 0.25·ε^(1/7), computed once and only read afterwards.
double ObjectiveFdStep();

// Central differences with the step ObjectiveFdStep() (relative where |x_i| ≥ ε).
void fdGradient(const TRefToRealFunction& Fun, const Eigen::VectorXd& x, Eigen::VectorXd& g);
// Gradient and Hessian from 1 + 2n + n(n−1)/2 values.
void fdGradientAndHessian(const TRefToRealFunction& Fun, const Eigen::VectorXd& x,
                          Eigen::VectorXd& g, Eigen::MatrixXd& H);

class TObjectiveFunction {
 public:
  TObjectiveFunction(const Eigen::VectorXd& x0, TObjFunc _fun,
                     const Eigen::VectorXd& _Constants = {},
                     const TObjConstants& _ObjConstants = {}, TVecFunction _grad_ana = {},
                     TMatrixFunction _hess_ana = {},
                     std::unique_ptr<TFullHessianUpdateStrategy> _HessianApp = {},
                     double _FD_step = 0.0);
  TObjectiveFunction(const TObjectiveFunction&) = delete;
  TObjectiveFunction& operator=(const TObjectiveFunction&) = delete;

  double fun(const Eigen::VectorXd& x_new);
  void grad(const Eigen::VectorXd& x_new, Eigen::VectorXd& res);
  void grad_and_hess(const Eigen::VectorXd& x_new, Eigen::VectorXd& g_out, Eigen::MatrixXd& H_out);

  int n = 0;
  int nfev = 0, ngev = 0, nhev = 0;
  Eigen::VectorXd x, g;
  Eigen::MatrixXd H;
  double f = 0.0;
  TObjFunc ObjFun;
  Eigen::VectorXd Constants;
  TObjConstants ObjConstants;
  TVecFunction grad_ana;
  TMatrixFunction hess_ana;
  std::unique_ptr<TFullHessianUpdateStrategy> HessianApp;
  double FD_step = 0.0;  // kept with the object; the differences use ObjectiveFdStep()
  bool f_updated = false, g_updated = false, H_updated = false;
  Eigen::VectorXd x_prev, g_prev;
  TRefToRealFunction ObjFunWrapper;  // calls ObjFun and counts it

 private:
  void moveTo(const Eigen::VectorXd& x_new);
  void evalFun();
  void evalGrad();
  void evalGradAndHess();
  void evalQuasiNewtonHess();
  void ensureFun();
  void ensureGrad();
  void ensureHess();
};

class TConstraintFunction {
 public:
  TConstraintFunction(const Eigen::VectorXd& x0, TVecFunction _fun,
                      const Eigen::VectorXd& _Constants = {},
                      const TObjConstants& _ObjConstants = {}, TMatrixFunction _grad_ana = {},
                      TvHessFunction _vHess_ana = {}, int _FD_order = 2, double _FD_step = 1e-6);
  TConstraintFunction(const TConstraintFunction&) = delete;
  TConstraintFunction& operator=(const TConstraintFunction&) = delete;

  void constr(const Eigen::VectorXd& x_new, Eigen::VectorXd& res);
  // Gradient matrix n_vars × n_con: column j is the gradient of constraint j.
  void grad(const Eigen::VectorXd& x_new, Eigen::MatrixXd& res);
  // Σ_j v_j·∇²c_j(x). Needs vhess_ana: there are no finite-difference weighted Hessians, and a
  // request without it throws std::logic_error for the caller to report.
  void vHess(const Eigen::VectorXd& x_new, const Eigen::VectorXd& v_new, Eigen::MatrixXd& res);

  int n_vars = 0, n_con = 0;
  int constr_nfev = 0, constr_ngev = 0, constr_nhev = 0;
  Eigen::VectorXd x, v, c;
  Eigen::MatrixXd g, vH;
  TVecFunction constr_fun;
  Eigen::VectorXd Constants;
  TObjConstants ObjConstants;
  TMatrixFunction grad_ana;
  TvHessFunction vhess_ana;
  double FD_step = 0.0;  // absolute step for every variable
  int FD_order = 2;      // 1 (forward), 2 (central) or 4
  bool c_updated = false, g_updated = false, vH_updated = false;

 private:
  void moveTo(const Eigen::VectorXd& x_new);
  void evalConstr();
  void evalJac();
  void evalVHess();
  void ensureConstr();
  void ensureJac();
  void ensureVHess();
  Eigen::VectorXd valuesAt(const Eigen::VectorXd& Point);
  Eigen::VectorXd fdConstraintColumn(int i);
  void fdConstraintJacobian();
};

}  // namespace telvo::constrained
