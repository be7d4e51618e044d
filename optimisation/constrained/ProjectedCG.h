#pragma once
// The two parts of a trust-region SQP step: the dogleg normal step towards the linearised
// constraints, and the projected conjugate gradient that reduces the quadratic model in their
// null space. Both stay inside a sphere of radius Δ around the step's origin and a box.

#include <Eigen/Dense>

#include "optimisation/constrained/Projections.h"

namespace telvo::constrained {

struct TInfoCG {
  int niter = 0;
  // 1 iteration or infeasible-iteration limit, 2 trust-region boundary, 3 negative curvature,
  // 4 residual below the tolerance
  int stop_cond = 0;
  bool hits_boundary = false;
  Eigen::MatrixXd allvecs;  // iterates as columns, when asked for
};

// The interval [ta, tb] of t for which z + t·d lies inside the region, and whether there is one.
struct TSegmentRange {
  double ta = 0.0;
  double tb = 0.0;
  bool intersect = false;
};

TSegmentRange segmentSphereRange(const Eigen::VectorXd& z, const Eigen::VectorXd& d,
                                 double trust_radius, bool whole_line);
TSegmentRange segmentBoxRange(const Eigen::VectorXd& z, const Eigen::VectorXd& d,
                              const Eigen::VectorXd& lb, const Eigen::VectorXd& ub,
                              bool whole_line);
TSegmentRange segmentRegionRange(const Eigen::VectorXd& z, const Eigen::VectorXd& d,
                                 const Eigen::VectorXd& lb, const Eigen::VectorXd& ub,
                                 double trust_radius, bool whole_line,
                                 TSegmentRange* sphere = nullptr, TSegmentRange* box = nullptr);

bool insideBox(const Eigen::VectorXd& x, const Eigen::VectorXd& lb, const Eigen::VectorXd& ub);
void clipToBox(Eigen::VectorXd& x, const Eigen::VectorXd& lb, const Eigen::VectorXd& ub);

// Approximately minimises ‖A·x + b‖ inside sphere and box. A candidate whose segment does not
// meet the region is left out of the final comparison; with neither candidate the step is zero.
Eigen::VectorXd doglegNormalStep(const Eigen::MatrixXd& A, const TLinearOperator& Y,
                                 const Eigen::VectorXd& b, double trust_radius,
                                 const Eigen::VectorXd& lb, const Eigen::VectorXd& ub);

// The tolerance of the projected CG when none is given, from the squared norm of the first
// projected gradient.
double defaultCgTolerance(double rt_g);

// Approximately minimises ½·xᵀ·H·x + cᵀ·x subject to A·x + b = 0, ‖x‖ ≤ trust_radius and
// lb ≤ x ≤ ub. Negative tol, iter_limit or infeasible_limit mean their defaults.
void projectedCgSubproblem(const TLinearOperator& H, const Eigen::VectorXd& c,
                           const TLinearOperator& Z, const TLinearOperator& Y,
                           const Eigen::VectorXd& b, double trust_radius, const Eigen::VectorXd& lb,
                           const Eigen::VectorXd& ub, double tol, int iter_limit,
                           int infeasible_limit, bool keep_iterates, Eigen::VectorXd& x,
                           TInfoCG& cg_info);

}  // namespace telvo::constrained
