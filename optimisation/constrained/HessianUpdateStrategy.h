#pragma once
// Quasi-Newton approximations of a Hessian (or of its inverse) kept as a dense matrix and updated
// from each step and its change of gradient. The base class owns the initial matrix, the scaling
// at the first update and the rule for skipping an update; descendants give the formula.

#include <Eigen/Dense>

namespace telvo::constrained {

enum class TApprox_type { hess, inv_hess };
enum class THess_scale { automatic, user_defined };

class TFullHessianUpdateStrategy {
 public:
  // A scale of 0 asks for the automatic scale at the first update.
  TFullHessianUpdateStrategy(int _n, TApprox_type _approx_type, double _scale = 0.0);
  virtual ~TFullHessianUpdateStrategy() = default;

  void update(const Eigen::VectorXd& delta_x, const Eigen::VectorXd& delta_grad);
  double auto_scale(const Eigen::VectorXd& delta_x, const Eigen::VectorXd& delta_grad) const;
  void call(const Eigen::VectorXd& p, Eigen::VectorXd& res) const;
  void get_matrix(Eigen::MatrixXd& res) const;

  THess_scale init_scale = THess_scale::automatic;
  double scale = 0.0;
  bool first_iteration = true;
  int n = 0;
  TApprox_type approx_type = TApprox_type::hess;
  Eigen::MatrixXd B;  // the Hessian approximation (hess)
  Eigen::MatrixXd H;  // the inverse-Hessian approximation (inv_hess)

 protected:
  virtual void update_implementation(const Eigen::VectorXd& delta_x,
                                     const Eigen::VectorXd& delta_grad) = 0;
  Eigen::MatrixXd& active() { return approx_type == TApprox_type::hess ? B : H; }
  const Eigen::MatrixXd& active() const { return approx_type == TApprox_type::hess ? B : H; }
};

// The BFGS formula. A pair with too little curvature (yᵀs not clearly positive) is skipped, so the
// matrix stays positive definite.
class TBFGS : public TFullHessianUpdateStrategy {
 public:
  using TFullHessianUpdateStrategy::TFullHessianUpdateStrategy;

 protected:
  void update_implementation(const Eigen::VectorXd& delta_x,
                             const Eigen::VectorXd& delta_grad) override;
};

}  // namespace telvo::constrained
