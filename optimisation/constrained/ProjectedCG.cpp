/*
 * Computes trust-region steps from two building blocks: the interval of a line that lies in a
 * sphere and a box, and the projection operators Z and Y. The dogleg compares up to two points cut
 * back to that region. The conjugate gradient starts from Y's solution of the linear constraints
 * and moves along directions projected by Z, so those constraints keep holding while the intervals
 * tell it where a boundary lies. No state is kept between calls.
 */
#include "optimisation/constrained/ProjectedCG.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace telvo::constrained {

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NearZero = 1e-25;

}  // namespace

// The two terms meet at rt_g = 0.01: rt_g = 1 gives min(0.01, 0.1) = 0.01, and rt_g = 1e-4 gives
// min(1e-4, 1e-5) = 1e-5. The floor lets a zero gradient pass the strict test rt_g < tol.
double defaultCgTolerance(double rt_g) {
  return std::max(std::min(0.01 * std::sqrt(rt_g), 0.1 * rt_g), NearZero);
}

TSegmentRange segmentSphereRange(const Eigen::VectorXd& z, const Eigen::VectorXd& d,
                                 double trust_radius, bool whole_line) {
  if (d.norm() == 0.0) return {};
  if (std::isinf(trust_radius))
    return whole_line ? TSegmentRange{-Inf, Inf, true} : TSegmentRange{0.0, 1.0, true};
  const double a = d.dot(d);
  const double b = 2.0 * z.dot(d);
  const double c = z.dot(z) - trust_radius * trust_radius;
  const double disc = b * b - 4.0 * a * c;
  if (disc < 0.0) return {};
  // The root is added with the sign of b, which avoids cancellation; the other solution follows
  // from the product of the roots, c/a. For z = 0, d = 2 and radius 1: a = 4, b = 0, c = -1, aux =
  // 4, so ta = -0.5 and tb = 0.5.
  const double aux = b >= 0.0 ? b + std::sqrt(disc) : b - std::sqrt(disc);
  double ta = -aux / (2.0 * a);
  double tb = -2.0 * c / aux;
  if (!(tb >= ta)) std::swap(ta, tb);
  if (whole_line) return {ta, tb, true};
  if (tb < 0.0 || ta > 1.0) return {};
  return {std::max(0.0, ta), std::min(1.0, tb), true};
}

TSegmentRange segmentBoxRange(const Eigen::VectorXd& z, const Eigen::VectorXd& d,
                              const Eigen::VectorXd& lb, const Eigen::VectorXd& ub,
                              bool whole_line) {
  if (d.norm() == 0.0) return {};
  double ta = -Inf, tb = Inf;
  for (Eigen::Index i = 0; i < d.size(); ++i) {
    if (d[i] == 0.0) {
      if (z[i] < lb[i] || z[i] > ub[i]) return {};
      continue;
    }
    // Each coordinate limits t to the stretch between its two faces, and a negative d[i] swaps
    // which face comes first. For z = 0, d = (2, -4) and bounds ±1 the stretches are [-0.5, 0.5]
    // and [-0.25, 0.25], so the second one decides. An infinite bound gives an infinite t and
    // limits nothing.
    const double tLo = (lb[i] - z[i]) / d[i];
    const double tHi = (ub[i] - z[i]) / d[i];
    ta = std::max(ta, std::min(tLo, tHi));
    tb = std::min(tb, std::max(tLo, tHi));
  }
  const bool intersect = ta <= tb;
  if (whole_line) return {ta, tb, intersect};
  if (tb < 0.0 || ta > 1.0) return {};
  return {std::max(0.0, ta), std::min(1.0, tb), intersect};
}

TSegmentRange segmentRegionRange(const Eigen::VectorXd& z, const Eigen::VectorXd& d,
                                 const Eigen::VectorXd& lb, const Eigen::VectorXd& ub,
                                 double trust_radius, bool whole_line, TSegmentRange* sphere,
                                 TSegmentRange* box) {
  const TSegmentRange OnBox = segmentBoxRange(z, d, lb, ub, whole_line);
  const TSegmentRange OnSphere = segmentSphereRange(z, d, trust_radius, whole_line);
  if (sphere) *sphere = OnSphere;
  if (box) *box = OnBox;
  const double ta = std::max(OnBox.ta, OnSphere.ta);
  const double tb = std::min(OnBox.tb, OnSphere.tb);
  // A miss is reported as [0, 0], which can overlap the other interval, so both flags have to be
  // tested as well.
  return {ta, tb, OnBox.intersect && OnSphere.intersect && ta <= tb};
}

bool insideBox(const Eigen::VectorXd& x, const Eigen::VectorXd& lb, const Eigen::VectorXd& ub) {
  return !((x.array() < lb.array()).any() || (x.array() > ub.array()).any());
}

void clipToBox(Eigen::VectorXd& x, const Eigen::VectorXd& lb, const Eigen::VectorXd& ub) {
  x = x.cwiseMax(lb).cwiseMin(ub);
}

Eigen::VectorXd doglegNormalStep(const Eigen::MatrixXd& A, const TLinearOperator& Y,
                                 const Eigen::VectorXd& b, double trust_radius,
                                 const Eigen::VectorXd& lb, const Eigen::VectorXd& ub) {
  Eigen::VectorXd NewtonPoint;
  Y.call(-b, NewtonPoint);
  if (insideBox(NewtonPoint, lb, ub) && NewtonPoint.norm() <= trust_radius) return NewtonPoint;

  const Eigen::VectorXd g = A.transpose() * b;
  const Eigen::VectorXd Ag = A * g;
  // The minimiser of ‖A·x + b‖ along the steepest descent direction -g. When g is zero this is
  // 0/0, and the finiteness test below drops the candidate.
  const Eigen::VectorXd CauchyPoint = -(g.dot(g) / Ag.dot(Ag)) * g;
  const Eigen::VectorXd Origin = Eigen::VectorXd::Zero(NewtonPoint.size());

  // Candidates that cannot be formed (their segment misses the region, or the Cauchy point is
  // not finite) are left out.
  bool HaveX1 = false, HaveX2 = false;
  Eigen::VectorXd x1, x2;
  if (CauchyPoint.allFinite()) {
    TSegmentRange r =
        segmentRegionRange(CauchyPoint, NewtonPoint - CauchyPoint, lb, ub, trust_radius, false);
    if (r.intersect) {
      // The residual falls all the way from the Cauchy point to the Newton point when the latter
      // solves the constraints, so the largest admissible t is taken.
      x1 = CauchyPoint + r.tb * (NewtonPoint - CauchyPoint);
      HaveX1 = true;
    } else {
      r = segmentRegionRange(Origin, CauchyPoint, lb, ub, trust_radius, false);
      if (r.intersect) {
        x1 = r.tb * CauchyPoint;
        HaveX1 = true;
      }
    }
  }
  const TSegmentRange r2 = segmentRegionRange(Origin, NewtonPoint, lb, ub, trust_radius, false);
  if (r2.intersect) {
    x2 = r2.tb * NewtonPoint;
    HaveX2 = true;
  }
  if (HaveX1 && HaveX2) return (A * x1 + b).norm() < (A * x2 + b).norm() ? x1 : x2;
  if (HaveX1) return x1;
  if (HaveX2) return x2;
  return Origin;
}

void projectedCgSubproblem(const TLinearOperator& H, const Eigen::VectorXd& c,
                           const TLinearOperator& Z, const TLinearOperator& Y,
                           const Eigen::VectorXd& b, double trust_radius, const Eigen::VectorXd& lb,
                           const Eigen::VectorXd& ub, double tol, int iter_limit,
                           int infeasible_limit, bool keep_iterates, Eigen::VectorXd& x,
                           TInfoCG& cg_info) {
  const int n = static_cast<int>(c.size());
  const int m = static_cast<int>(b.size());
  // The null space of A has dimension n - m at full rank, and exact conjugate gradients need no
  // more steps than that: n = 5 and m = 2 allow 3.
  iter_limit = iter_limit >= 0 ? std::min(iter_limit, n - m) : n - m;
  if (infeasible_limit < 0) infeasible_limit = n - m;

  Y.call(-b, x);
  Eigen::VectorXd Hx, r, g, p, H_p;
  H.call(x, Hx);
  Z.call(Hx + c, r);
  // Projecting a second time removes components outside the null space that rounding left in r.
  Z.call(r, g);
  p = -g;
  if (keep_iterates) {
    cg_info.allvecs = Eigen::MatrixXd::Zero(n, iter_limit + 1);
    cg_info.allvecs.col(0) = x;
  } else {
    cg_info.allvecs.resize(n, 0);
  }
  H.call(p, H_p);
  double rt_g = g.squaredNorm();
  if (tol < 0.0) tol = defaultCgTolerance(rt_g);

  const double d_tr = trust_radius - x.norm();
  // x is the minimum-norm solution of A·x = -b, so if it lies outside the sphere every other
  // solution does too. If it lies on the sphere, it is the one point left and is returned as it
  // is.
  if (d_tr < 0.0) throw std::runtime_error("Trust region problem does not have a solution.");
  if (d_tr < NearZero) {
    cg_info.niter = 0;
    cg_info.stop_cond = 2;
    cg_info.hits_boundary = true;
    if (keep_iterates) cg_info.allvecs.conservativeResize(n, 1);
    return;
  }

  cg_info.hits_boundary = false;
  cg_info.stop_cond = 1;
  int counter = 0;
  Eigen::VectorXd last_feasible = Eigen::VectorXd::Zero(n);
  int k = 0;
  for (int Round = 0; Round < iter_limit; ++Round) {
    if (rt_g < tol) {
      cg_info.stop_cond = 4;
      break;
    }
    ++k;
    const double curvature = H_p.dot(p);
    if (curvature <= 0.0) {
      if (std::isinf(trust_radius))
        throw std::runtime_error("Negative curvature not allowed for unrestrited problems.");
      // The model has no minimum along p, so the step is not held to t ≤ 1: the whole line is
      // searched and x goes to its far end.
      const TSegmentRange r3 = segmentRegionRange(x, p, lb, ub, trust_radius, true);
      if (r3.intersect) x += r3.tb * p;
      clipToBox(x, lb, ub);
      cg_info.stop_cond = 3;
      cg_info.hits_boundary = true;
      break;
    }
    const double alpha = rt_g / curvature;
    const Eigen::VectorXd x_next = x + alpha * p;
    // In exact arithmetic the norms of the iterates grow from step to step, so one that has left
    // the sphere will not come back and the run ends on the way to it.
    if (x_next.norm() >= trust_radius) {
      const TSegmentRange r5 = segmentRegionRange(x, alpha * p, lb, ub, trust_radius, false);
      if (r5.intersect) x += r5.tb * alpha * p;
      clipToBox(x, lb, ub);
      cg_info.stop_cond = 2;
      cg_info.hits_boundary = true;
      break;
    }
    // Unlike the sphere, the box can be left and entered again, so an iterate outside it does not
    // end the run. The counter grows over successive steps whose segments miss the region; a
    // segment that meets it is cut back into last_feasible and resets the count.
    counter = insideBox(x_next, lb, ub) ? 0 : counter + 1;
    if (counter > 0) {
      const TSegmentRange r7 = segmentRegionRange(x, alpha * p, lb, ub, trust_radius, false);
      if (r7.intersect) {
        last_feasible = x + r7.tb * alpha * p;
        clipToBox(last_feasible, lb, ub);
        counter = 0;
      }
    }
    if (counter > infeasible_limit) break;
    if (keep_iterates) cg_info.allvecs.col(k) = x_next;

    const Eigen::VectorXd r_next = r + alpha * H_p;
    Eigen::VectorXd g_next;
    Z.call(r_next, g_next);
    // The ratio needs the old rt_g, so rt_g is overwritten after p. H_p comes last because it must
    // belong to the new p when the next round reads it.
    const double beta = g_next.squaredNorm() / rt_g;
    p = -g_next + beta * p;
    x = x_next;
    g = g_next;
    r = g_next;
    rt_g = g.squaredNorm();
    H.call(p, H_p);
  }
  if (!insideBox(x, lb, ub)) {
    x = last_feasible;
    cg_info.hits_boundary = true;
  }
  cg_info.niter = k;
  if (keep_iterates) cg_info.allvecs.conservativeResize(n, k + 1);
}

}  // namespace telvo::constrained
