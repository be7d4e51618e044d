// The geometry of segments in sphere and box, the dogleg normal step, the projected conjugate
// gradient, and the trust-radius and penalty rules of the SQP loop seen through its stop tests.

#include "optimisation/constrained/ConstrainedOptimiser.h"
#include "optimisation/constrained/ProjectedCG.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace telvo::constrained {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double StepInf = std::numeric_limits<double>::infinity();

VectorXd V2(double a, double b) { return (VectorXd(2) << a, b).finished(); }
VectorXd Unbounded(Eigen::Index n, double Sign) { return VectorXd::Constant(n, Sign * StepInf); }

struct TSphereCase {
  const char* Name;
  VectorXd z, d;
  double Radius;
  bool WholeLine;
  TSegmentRange Expected;
};

TEST(SegmentRanges, SphereBoxAndRegion) {
  const TSphereCase Cases[] = {
      {"segment inside", V2(0, 0), V2(1, 0), 2.0, false, {0.0, 1.0, true}},
      {"whole line", V2(0, 0), V2(1, 0), 2.0, true, {-2.0, 2.0, true}},
      {"zero direction", V2(0, 0), V2(0, 0), 2.0, true, {0.0, 0.0, false}},
      {"line misses", V2(0, 3), V2(1, 0), 2.0, true, {0.0, 0.0, false}},
      {"segment ends before the sphere", V2(5, 0), V2(1, 0), 2.0, false, {0.0, 0.0, false}},
      {"infinite radius, segment", V2(5, 0), V2(1, 0), StepInf, false, {0.0, 1.0, true}},
      {"infinite radius, line", V2(5, 0), V2(1, 0), StepInf, true, {-StepInf, StepInf, true}},
      {"segment leaves the sphere", V2(1, 0), V2(4, 0), 2.0, false, {0.0, 0.25, true}},
  };
  for (const TSphereCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TSegmentRange r = segmentSphereRange(Case.z, Case.d, Case.Radius, Case.WholeLine);
    EXPECT_EQ(r.intersect, Case.Expected.intersect);
    EXPECT_DOUBLE_EQ(r.ta, Case.Expected.ta);
    EXPECT_DOUBLE_EQ(r.tb, Case.Expected.tb);
  }

  const VectorXd lb = V2(-1, -1), ub = V2(1, 1);
  // A fixed coordinate outside its bounds: no intersection at all.
  TSegmentRange r = segmentBoxRange(V2(0, 2), V2(1, 0), lb, ub, true);
  EXPECT_FALSE(r.intersect);
  EXPECT_EQ(r.ta, 0.0);
  r = segmentBoxRange(V2(0, 0), V2(4, 2), lb, ub, false);
  EXPECT_TRUE(r.intersect);
  EXPECT_DOUBLE_EQ(r.tb, 0.25);
  r = segmentBoxRange(V2(0, 0), V2(4, 2), lb, ub, true);
  EXPECT_DOUBLE_EQ(r.ta, -0.25);

  TSegmentRange Sphere, Box;
  r = segmentRegionRange(V2(0, 0), V2(4, 0), lb, ub, 0.5, false, &Sphere, &Box);
  EXPECT_TRUE(r.intersect);
  EXPECT_DOUBLE_EQ(r.tb, 0.125);  // the sphere is the tighter
  EXPECT_DOUBLE_EQ(Box.tb, 0.25);
  EXPECT_DOUBLE_EQ(Sphere.tb, 0.125);

  VectorXd x = V2(-3, 0.5);
  EXPECT_FALSE(insideBox(x, lb, ub));
  clipToBox(x, lb, ub);
  EXPECT_EQ(x, V2(-1, 0.5));
  EXPECT_TRUE(insideBox(x, lb, ub));
}

TEST(DoglegNormalStep, NewtonPointCauchyPointAndBounds) {
  MatrixXd A(1, 2);
  A << 1.0, 0.0;
  const TProjectionOperators Ops(A, TProjectionMethod::AugmentedSystem);
  const VectorXd Free = Unbounded(2, -1), FreeUp = Unbounded(2, 1);
  const VectorXd b = (VectorXd(1) << -0.5).finished();
  // The Newton point inside sphere and box comes back unchanged.
  EXPECT_EQ(doglegNormalStep(A, Ops.Y, b, 1.0, Free, FreeUp), V2(0.5, 0.0));
  // Beyond the trust radius (0.8·Δ in the loop): cut at the radius.
  const VectorXd bFar = (VectorXd(1) << -5.0).finished();
  VectorXd Step = doglegNormalStep(A, Ops.Y, bFar, 0.8, Free, FreeUp);
  EXPECT_NEAR(Step.norm(), 0.8, 1e-15);
  EXPECT_NEAR(Step[0], 0.8, 1e-15);
  // Half of a slack bound of −0.995
  const VectorXd bBack = (VectorXd(1) << 5.0).finished();
  Step = doglegNormalStep(A, Ops.Y, bBack, 0.8, V2(-0.4975, -0.4975), FreeUp);
  EXPECT_DOUBLE_EQ(Step[0], -0.4975);
  // No candidate meets a box away from the origin: the step is zero.
  const TProjectionOperators Identity(MatrixXd::Identity(2, 2), TProjectionMethod::AugmentedSystem);
  Step = doglegNormalStep(MatrixXd::Identity(2, 2), Identity.Y, V2(-2.5, -2.5), 1.0, V2(2, 2),
                          V2(3, 3));
  EXPECT_EQ(Step, V2(0, 0));
}

TEST(ProjectedCg, DefaultToleranceAndEarlyEnds) {
  EXPECT_DOUBLE_EQ(defaultCgTolerance(1.0), 0.01);
  EXPECT_DOUBLE_EQ(defaultCgTolerance(1e-4), 1e-5);
  EXPECT_DOUBLE_EQ(defaultCgTolerance(0.0), 1e-25);

  MatrixXd A(1, 3);
  A << 0.0, 0.0, 1.0;
  const TProjectionOperators Ops(A, TProjectionMethod::AugmentedSystem);
  const TLinOp_SymmMatrixBy H(MatrixXd::Identity(3, 3));
  const VectorXd lb = Unbounded(3, -1), ub = Unbounded(3, 1);
  VectorXd x;
  TInfoCG Info;

  // b = 0 and c = 0: nothing to do.
  projectedCgSubproblem(H, VectorXd::Zero(3), Ops.Z, Ops.Y, VectorXd::Zero(1), 1.0, lb, ub, -1, -1,
                        -1, true, x, Info);
  EXPECT_EQ(Info.stop_cond, 4);
  EXPECT_EQ(Info.niter, 0);
  EXPECT_EQ(x, VectorXd::Zero(3));
  EXPECT_EQ(Info.allvecs.cols(), 1);

  // The minimum-norm point on the sphere.
  const VectorXd b = (VectorXd(1) << -2.0).finished();
  projectedCgSubproblem(H, VectorXd::Ones(3), Ops.Z, Ops.Y, b, 2.0, lb, ub, -1, -1, -1, false, x,
                        Info);
  EXPECT_EQ(Info.stop_cond, 2);
  EXPECT_EQ(Info.niter, 0);
  EXPECT_TRUE(Info.hits_boundary);
  EXPECT_NEAR((x - (VectorXd(3) << 0, 0, 2).finished()).norm(), 0.0, 1e-15);

  // ... and outside it.
  try {
    projectedCgSubproblem(H, VectorXd::Ones(3), Ops.Z, Ops.Y, b, 1.0, lb, ub, -1, -1, -1, false, x,
                          Info);
    FAIL() << "no error";
  } catch (const std::runtime_error& Error) {
    EXPECT_STREQ(Error.what(), "Trust region problem does not have a solution.");
  }

  // n = m: no iteration, the minimum-norm point.
  const TProjectionOperators Square(MatrixXd::Identity(2, 2), TProjectionMethod::AugmentedSystem);
  const TLinOp_SymmMatrixBy H2(MatrixXd::Identity(2, 2));
  Info = TInfoCG();
  projectedCgSubproblem(H2, V2(1, 1), Square.Z, Square.Y, V2(-0.5, 0.25), 5.0, Unbounded(2, -1),
                        Unbounded(2, 1), -1, -1, -1, false, x, Info);
  EXPECT_EQ(Info.niter, 0);
  EXPECT_EQ(Info.stop_cond, 1);
  EXPECT_NEAR((x - V2(0.5, -0.25)).norm(), 0.0, 1e-15);
}

TEST(ProjectedCg, SolvesInTheNullSpaceAndFollowsNegativeCurvature) {
  MatrixXd A(1, 3);
  A << 1.0, 1.0, 1.0;
  const TProjectionOperators Ops(A, TProjectionMethod::QRFactorization);
  const VectorXd lb = Unbounded(3, -1), ub = Unbounded(3, 1);
  const VectorXd c = (VectorXd(3) << 1.0, -2.0, 0.5).finished();
  VectorXd x;
  TInfoCG Info;
  // min ½‖x‖² + c·x with Σx = 0: x = −(c − mean(c))
  const TLinOp_SymmMatrixBy H(MatrixXd::Identity(3, 3));
  projectedCgSubproblem(H, c, Ops.Z, Ops.Y, VectorXd::Zero(1), 100.0, lb, ub, -1, -1, -1, true, x,
                        Info);
  EXPECT_EQ(Info.stop_cond, 4);
  EXPECT_LE(Info.niter, 2);
  EXPECT_LT((x + (c.array() - c.mean()).matrix()).norm(), 1e-12);
  EXPECT_EQ(Info.allvecs.cols(), Info.niter + 1);

  // Negative curvature: to the sphere along the direction.
  const TLinOp_SymmMatrixBy Concave(-MatrixXd::Identity(3, 3));
  projectedCgSubproblem(Concave, c, Ops.Z, Ops.Y, VectorXd::Zero(1), 1.0, lb, ub, -1, -1, -1, false,
                        x, Info);
  EXPECT_EQ(Info.stop_cond, 3);
  EXPECT_TRUE(Info.hits_boundary);
  EXPECT_NEAR(x.norm(), 1.0, 1e-12);
  EXPECT_NEAR(x.sum(), 0.0, 1e-12);
  EXPECT_LT(x.dot(c), 0.0);
  // ... which an unbounded problem cannot follow.
  EXPECT_THROW(projectedCgSubproblem(Concave, c, Ops.Z, Ops.Y, VectorXd::Zero(1), StepInf, lb, ub,
                                     -1, -1, -1, false, x, Info),
               std::runtime_error);

  // A box cuts the step and it ends on the boundary inside the box.
  projectedCgSubproblem(H, c, Ops.Z, Ops.Y, VectorXd::Zero(1), 100.0, VectorXd::Constant(3, -0.5),
                        VectorXd::Constant(3, 0.5), -1, -1, -1, false, x, Info);
  EXPECT_TRUE(insideBox(x, VectorXd::Constant(3, -0.5), VectorXd::Constant(3, 0.5)));
  EXPECT_TRUE(Info.hits_boundary);
}

// One variable, f = x², from x = 1 without constraints; the model's Hessian is given by Hess.
TObjectiveFunction MakeParabola(double Hess, bool InfiniteBelowHalf) {
  return TObjectiveFunction(
      VectorXd::Ones(1),
      [InfiniteBelowHalf](const VectorXd& x, const VectorXd&, const TObjConstants&) {
        return InfiniteBelowHalf && x[0] < 0.5 ? StepInf : x[0] * x[0];
      },
      VectorXd(), TObjConstants(),
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& g) { g = 2.0 * x; },
      [Hess](const VectorXd&, const VectorXd&, const TObjConstants&, MatrixXd& H) {
        H = MatrixXd::Constant(1, 1, Hess);
      });
}

std::vector<Tstate> RecordedStopTests(TObjectiveFunction& Objective,
                                      TConstraintFunction* Equalities, const VectorXd& x0,
                                      double Radius, int MaxIter) {
  std::vector<Tstate> Tests;
  minimizeTrustRegionConstr(Objective, x0, Equalities, nullptr, 1e-8, 1e-8, 1e-8, MaxIter, 1.0,
                            Radius, 0.1, 0.1, TProjectionMethod::None,
                            [&](const Tstate& S) { Tests.push_back(S); });
  return Tests;
}

TEST(SqpLoop, TrustRadiusFollowsTheReductionRatio) {
  // A model Hessian of 2/1.9: the step goes to x = −0.9, the ratio is 0.1; accepted, Δ kept.
  TObjectiveFunction Modest = MakeParabola(2.0 / 1.9, false);
  std::vector<Tstate> Tests = RecordedStopTests(Modest, nullptr, VectorXd::Ones(1), 10.0, 1);
  ASSERT_EQ(Tests.size(), 2u);
  EXPECT_NEAR(Tests[1].x[0], -0.9, 1e-12);
  EXPECT_EQ(Tests[1].tr_radius, 10.0);

  // An exact model: ratio 1, Δ ← max(Δ, 7·‖d‖).
  TObjectiveFunction Exact = MakeParabola(2.0, false);
  Tests = RecordedStopTests(Exact, nullptr, VectorXd::Ones(1), 0.5, 1);
  ASSERT_EQ(Tests.size(), 2u);
  EXPECT_NEAR(Tests[1].x[0], 0.5, 1e-12);
  EXPECT_NEAR(Tests[1].tr_radius, 3.5, 1e-12);

  // An infinite value at the trial point: ratio −∞, rejected, Δ becomes a tenth.
  TObjectiveFunction Wall = MakeParabola(2.0, true);
  Tests = RecordedStopTests(Wall, nullptr, VectorXd::Ones(1), 10.0, 1);
  ASSERT_EQ(Tests.size(), 2u);
  EXPECT_EQ(Tests[1].x[0], 1.0);
  EXPECT_EQ(Tests[1].fun, 1.0);
  EXPECT_EQ(Tests[1].tr_radius, 1.0);
}

TEST(SqpLoop, RejectedStepRestoresThePenalty) {
  // f = −x + 100·x⁴ with x = 1 to meet, from the origin, and a model Hessian diag(10, 1): the
  // model grows along the normal step (the penalty rises in the iteration), the true function
  // grows far more, and the step is rejected.
  const VectorXd x0 = V2(0, 0);
  TObjectiveFunction Objective(
      x0,
      [](const VectorXd& x, const VectorXd&, const TObjConstants&) {
        return -x[0] + 100.0 * std::pow(x[0], 4);
      },
      VectorXd(), TObjConstants(),
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& g) {
        g = V2(-1.0 + 400.0 * std::pow(x[0], 3), 0.0);
      },
      [](const VectorXd&, const VectorXd&, const TObjConstants&, MatrixXd& H) {
        H = MatrixXd::Zero(2, 2);
        H(0, 0) = 10.0;
        H(1, 1) = 1.0;
      });
  TConstraintFunction Line(
      x0,
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& c) {
        c = (VectorXd(1) << x[0] - 1.0).finished();
      },
      VectorXd(), TObjConstants(),
      [](const VectorXd&, const VectorXd&, const TObjConstants&, MatrixXd& G) { G = V2(1.0, 0.0); },
      [](const VectorXd&, const VectorXd&, const VectorXd&, const TObjConstants&, MatrixXd& vH) {
        vH = MatrixXd::Zero(2, 2);
      });
  const std::vector<Tstate> Tests = RecordedStopTests(Objective, &Line, x0, 1.0, 1);
  ASSERT_EQ(Tests.size(), 2u);
  EXPECT_EQ(Tests[1].x, x0);
  EXPECT_EQ(Tests[1].constr_penalty, 1.0);
  EXPECT_LT(Tests[1].tr_radius, 1.0);
}

}  // namespace
}  // namespace telvo::constrained
