/*
 * Learns curvature from pairs of step and gradient change: the first usable pair scales the
 * identity, then it and later pairs go through the descendant's formula. approx_type picks which
 * of B and H is in use; the constructor leaves the other empty.
 */
#include "optimisation/constrained/HessianUpdateStrategy.h"

#include <cmath>

namespace telvo::constrained {

TFullHessianUpdateStrategy::TFullHessianUpdateStrategy(int _n, TApprox_type _approx_type,
                                                       double _scale)
    : n(_n), approx_type(_approx_type) {
  if (_scale != 0.0) {
    init_scale = THess_scale::user_defined;
    scale = _scale;
  }
  active() = Eigen::MatrixXd::Identity(n, n);
}

double TFullHessianUpdateStrategy::auto_scale(const Eigen::VectorXd& delta_x,
                                              const Eigen::VectorXd& delta_grad) const {
  const double sy = std::abs(delta_grad.dot(delta_x));
  const double yy = delta_grad.squaredNorm();
  const double ss = delta_x.squaredNorm();
  if (sy == 0.0 || yy == 0.0 || ss == 0.0) return 1.0;
  // A step of 1 with a gradient change of 4 gives 16 / 4 = 4 for a Hessian and 4 / 16 = 0.25 for
  // its inverse.
  return approx_type == TApprox_type::inv_hess ? sy / yy : yy / sy;
}

void TFullHessianUpdateStrategy::update(const Eigen::VectorXd& delta_x,
                                        const Eigen::VectorXd& delta_grad) {
  // A zero step or change carries no curvature, and returning here saves the first-update scaling
  // for a usable pair.
  if ((delta_x.array() == 0.0).all() || (delta_grad.array() == 0.0).all()) return;
  if (first_iteration) {
    if (init_scale == THess_scale::automatic) scale = auto_scale(delta_x, delta_grad);
    active() *= scale;
    first_iteration = false;
  }
  update_implementation(delta_x, delta_grad);
}

void TFullHessianUpdateStrategy::call(const Eigen::VectorXd& p, Eigen::VectorXd& res) const {
  res = active().selfadjointView<Eigen::Upper>() * p;
}

void TFullHessianUpdateStrategy::get_matrix(Eigen::MatrixXd& res) const { res = active(); }

void TBFGS::update_implementation(const Eigen::VectorXd& s, const Eigen::VectorXd& y) {
  const double ys = y.dot(s);
  // Written negated so that a NaN product also returns before the divisions by ys.
  if (!(ys > 1e-12 * s.norm() * y.norm())) return;
  if (approx_type == TApprox_type::hess) {
    const Eigen::VectorXd Bs = B * s;
    const double sBs = s.dot(Bs);
    if (!(sBs > 0.0)) return;
    B += y * y.transpose() / ys - Bs * Bs.transpose() / sBs;
  } else {
    const Eigen::VectorXd Hy = H * y;
    const double yHy = y.dot(Hy);
    H += ((ys + yHy) / (ys * ys)) * (s * s.transpose()) -
         (Hy * s.transpose() + s * Hy.transpose()) / ys;
  }
}

}  // namespace telvo::constrained
