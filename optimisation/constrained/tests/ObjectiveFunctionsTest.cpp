// Caching, counting and finite differences of the objective and constraint objects, and the
// quasi-Newton strategy's base rules.

#include "optimisation/constrained/ObjectiveFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace telvo::constrained {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Builds objective and constraint objects from small lambdas whose derivatives are known by hand,
// then compares what the objects return with the exact values. The public counters show when a
// callback really ran and when a stored result was reused. Both kinds of object remember their
// last point, and the counters only add up, so the order of calls inside a test matters: one more
// evaluation shifts the counts expected after it. The quasi-Newton tests drive the update both
// through an objective's move and directly with chosen step and gradient-change pairs.
VectorXd V3(double a, double b, double c) { return (VectorXd(3) << a, b, c).finished(); }

// f = x0³ + 2·x0·x1² + x2³·x1 − x2, with its exact derivatives.
double CubicValue(const VectorXd& x) {
  return std::pow(x[0], 3) + 2.0 * x[0] * x[1] * x[1] + std::pow(x[2], 3) * x[1] - x[2];
}
VectorXd CubicGradient(const VectorXd& x) {
  return V3(3.0 * x[0] * x[0] + 2.0 * x[1] * x[1], 4.0 * x[0] * x[1] + std::pow(x[2], 3),
            3.0 * x[2] * x[2] * x[1] - 1.0);
}
// No term holds both x0 and x2, so that pair is exactly zero. At (1.5, 2, -0.5) the diagonal is 9,
// 6, -6 and the other two pairs are 8 and 0.75.
MatrixXd CubicHessian(const VectorXd& x) {
  MatrixXd H(3, 3);
  H << 6.0 * x[0], 4.0 * x[1], 0.0,               //
      4.0 * x[1], 4.0 * x[0], 3.0 * x[2] * x[2],  //
      0.0, 3.0 * x[2] * x[2], 6.0 * x[2] * x[1];
  return H;
}

TEST(ObjectiveFunction, DifferenceStepIsFixed) {
  // The margin fixes the step to about twelve digits. The accuracy bounds further down depend on
  // its size.
  EXPECT_NEAR(ObjectiveFdStep(), 1.4511662979853e-3, 1e-15);
}

TEST(ObjectiveFunction, CachesByPointAndCountsDifferences) {
  const VectorXd x0 = V3(1.0, 2.0, -0.5);
  TObjectiveFunction Objective(
      x0, [](const VectorXd& x, const VectorXd&, const TObjConstants&) { return CubicValue(x); });
  EXPECT_EQ(Objective.nfev, 1);  // the start value
  const VectorXd x1 = V3(1.5, 2.0, -0.5);
  Objective.fun(x1);
  Objective.fun(x1);
  EXPECT_EQ(Objective.nfev, 2);

  VectorXd g;
  MatrixXd H;
  Objective.grad_and_hess(x1, g, H);
  const int n = 3;
  // Two values per variable and one per pair of variables, plus one more: 1 + 6 + 3 = 10 on top of
  // the 2 already counted, so 12. The pair counts this many even though fun was just called at x1.
  EXPECT_EQ(Objective.nfev, 2 + 1 + 2 * n + n * (n - 1) / 2);
  Objective.grad_and_hess(x1, g, H);
  EXPECT_EQ(Objective.nfev, 2 + 1 + 2 * n + n * (n - 1) / 2);

  // On a cubic: gradient and Hessian diagonal to 1e-5 relative; the one-sided off-diagonal
  // formula to about the step, 1.5e-3.
  const VectorXd gExact = CubicGradient(x1);
  const MatrixXd HExact = CubicHessian(x1);
  for (int i = 0; i < n; ++i) {
    // A purely relative bound works because no exact entry is zero at x1: the gradient is (14.75,
    // 11.875, 0.5). Another point with a zero entry would demand an exact match.
    EXPECT_NEAR(g[i], gExact[i], 1e-5 * std::abs(gExact[i]));
    EXPECT_NEAR(H(i, i), HExact(i, i), 1e-5 * std::abs(HExact(i, i)));
    for (int j = 0; j < n; ++j) {
      if (i != j) {
        // The floor of 1 keeps the bound usable for the zero entry between x0 and x2; the entry 8
        // gets 1.6e-2.
        EXPECT_NEAR(H(i, j), HExact(i, j), 2e-3 * std::max(1.0, std::abs(HExact(i, j))));
      }
    }
  }
  // These count analytic callbacks only, and none was given.
  EXPECT_EQ(Objective.ngev, 0);
  EXPECT_EQ(Objective.nhev, 0);
}

TEST(ObjectiveFunction, DifferencesOfAQuadraticAreExact) {
  MatrixXd Q(3, 3);
  // Q has to be symmetric, otherwise Q·x + a would not be the gradient, nor Q the Hessian.
  Q << 4, 1, -2, 1, 3, 0.5, -2, 0.5, 5;
  const VectorXd a = V3(1.0, -1.0, 2.0);
  const VectorXd x = V3(0.3, -1.2, 2.5);
  TObjectiveFunction Objective(x, [&](const VectorXd& p, const VectorXd&, const TObjConstants&) {
    return 0.5 * p.dot(Q * p) + a.dot(p);
  });
  VectorXd g;
  MatrixXd H;
  Objective.grad_and_hess(x, g, H);
  EXPECT_LT((g - (Q * x + a)).norm(), 1e-9);
  // With no third derivatives there is no truncation error, only rounding. Second differences
  // divide by the step squared, about 2e-6, which magnifies rounding far more than in the
  // gradient, hence the looser bound.
  EXPECT_LT((H - Q).norm(), 1e-6);
}

TEST(ObjectiveFunction, TinyEntriesUseTheAbsoluteStep) {
  std::vector<VectorXd> Points;
  const VectorXd x0 = (VectorXd(2) << 0.0, 2.0).finished();
  TObjectiveFunction Objective(x0, [&](const VectorXd& x, const VectorXd&, const TObjConstants&) {
    // Records the points in order of evaluation, so the test can read the steps themselves. The
    // constructor's evaluation is entry 0.
    Points.push_back(x);
    return x.squaredNorm();
  });
  VectorXd g;
  Objective.grad(x0, g);
  ASSERT_EQ(Points.size(), 5u);  // start, then minus and plus side per entry
  const double s = ObjectiveFdStep();
  // A step relative to the entry would be zero here, so the plain step is used. The entry 2.0
  // below gets 2·s, in proportion to its size.
  EXPECT_DOUBLE_EQ(Points[1][0], -s);
  EXPECT_DOUBLE_EQ(Points[2][0], s);
  EXPECT_DOUBLE_EQ(Points[3][1], 2.0 - 2.0 * s);
  EXPECT_DOUBLE_EQ(Points[4][1], 2.0 + 2.0 * s);
}

TEST(ObjectiveFunction, AnalyticDerivativesAndConstantsPassThrough) {
  const VectorXd Consts = V3(1.0, 2.0, 3.0);
  int Marker = 7;
  const TObjConstants Objects{&Marker};
  int SeenMarker = 0;
  TObjectiveFunction Both(
      V3(1, 1, 1),
      [&](const VectorXd& x, const VectorXd& c, const TObjConstants& o) {
        // The constants arrive as untyped pointers, so the cast must match what was stored, here
        // an int. The constructor already evaluates the function, which sets SeenMarker without a
        // further call.
        SeenMarker = *static_cast<int*>(o[0]);
        return x.dot(c);
      },
      Consts, Objects,
      [](const VectorXd&, const VectorXd& c, const TObjConstants&, VectorXd& g) { g = c; },
      [](const VectorXd&, const VectorXd&, const TObjConstants&, MatrixXd& H) {
        H = MatrixXd::Zero(3, 3);
      });
  EXPECT_EQ(SeenMarker, 7);
  VectorXd g;
  MatrixXd H;
  Both.grad_and_hess(V3(2, 2, 2), g, H);
  Both.grad_and_hess(V3(3, 3, 3), g, H);
  // The two points differ, so nothing can be reused: one gradient and one Hessian each.
  // Construction added none.
  EXPECT_EQ(Both.ngev, 2);
  EXPECT_EQ(Both.nhev, 2);
  EXPECT_EQ(g, Consts);

  // A gradient alone is not used for the pair: both come from differences.
  TObjectiveFunction GradientOnly(
      V3(1, 1, 1),
      [](const VectorXd& x, const VectorXd&, const TObjConstants&) { return x.squaredNorm(); },
      VectorXd(), TObjConstants(),
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& gr) { gr = 2.0 * x; });
  GradientOnly.grad_and_hess(V3(2, 2, 2), g, H);
  EXPECT_EQ(GradientOnly.ngev, 0);
  // Asked for the gradient alone, the object does use the callback. The point is new, so a stored
  // gradient cannot answer instead.
  GradientOnly.grad(V3(3, 3, 3), g);
  EXPECT_EQ(GradientOnly.ngev, 1);
}

TEST(ObjectiveFunction, QuasiNewtonStrategyFollowsTheSteps) {
  MatrixXd Q(2, 2);
  Q << 3, 1, 1, 2;
  const VectorXd x0 = (VectorXd(2) << 1.0, 1.0).finished();
  TObjectiveFunction Objective(
      x0,
      [&](const VectorXd& x, const VectorXd&, const TObjConstants&) { return 0.5 * x.dot(Q * x); },
      VectorXd(), TObjConstants(),
      [&](const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& g) { g = Q * x; }, {},
      std::make_unique<TBFGS>(2, TApprox_type::hess));
  // Before any step there is no curvature information, and the approximation is the identity.
  EXPECT_EQ(Objective.H, MatrixXd::Identity(2, 2));
  const VectorXd x1 = (VectorXd(2) << 0.5, 1.5).finished();
  Objective.fun(x1);  // the move updates the approximation
  // Here s = (-0.5, 0.5) and y = (-1, 0.5). Their product 0.75 is positive, as BFGS needs to stay
  // positive definite.
  const VectorXd s = x1 - x0, y = Q * s;
  EXPECT_LT((Objective.H * s - y).norm(), 1e-12);  // the secant condition
}

TEST(HessianUpdateStrategy, ScalingAndSkippedUpdates) {
  const VectorXd s = (VectorXd(2) << 1.0, 0.0).finished(), y = (VectorXd(2) << 4.0, 0.0).finished();
  TBFGS Auto(2, TApprox_type::hess);
  MatrixXd M;
  Auto.get_matrix(M);
  EXPECT_EQ(M, MatrixXd::Identity(2, 2));
  // A zero step or a zero gradient change carries no curvature and is skipped. It must not use up
  // the first iteration either, because the automatic scale is taken from the first real pair.
  Auto.update(VectorXd::Zero(2), y);
  Auto.update(s, VectorXd::Zero(2));
  EXPECT_TRUE(Auto.first_iteration);
  EXPECT_EQ(Auto.init_scale, THess_scale::automatic);
  Auto.update(s, y);
  EXPECT_FALSE(Auto.first_iteration);
  // yy = 16 and sy = 4.
  EXPECT_DOUBLE_EQ(Auto.scale, 4.0);  // yy/sy
  Auto.get_matrix(M);
  EXPECT_DOUBLE_EQ(M(1, 1), 4.0);  // the scaled identity where the step says nothing

  TBFGS Doubled(2, TApprox_type::hess, 2.0);
  EXPECT_EQ(Doubled.init_scale, THess_scale::user_defined);
  Doubled.update(s, y);
  Doubled.get_matrix(M);
  // The given scale wins over the automatic one, which would have been 4 for the same pair.
  EXPECT_DOUBLE_EQ(M(1, 1), 2.0);

  TBFGS Inverse(2, TApprox_type::inv_hess);
  EXPECT_DOUBLE_EQ(Inverse.auto_scale(s, y), 0.25);  // sy/yy
  Inverse.update(s, y);
  VectorXd Hy;
  // The inverse form meets the secant condition the other way round: it maps y = (4, 0) back to s
  // = (1, 0).
  Inverse.call(y, Hy);
  EXPECT_LT((Hy - s).norm(), 1e-12);
}

// c(x) = (x0³ − x1, 2·x0 + 3·x1), evaluated through a counter of our own.
struct TConstraintCounter {
  int Calls = 0;
};

// The empty callback is the Jacobian's, so grad must use differences of the given Order and Step.
// The lambda keeps a reference to Counter, which must outlive the returned object.
TConstraintFunction MakeCubicConstraint(const VectorXd& x0, TConstraintCounter& Counter, int Order,
                                        double Step) {
  return TConstraintFunction(
      x0,
      [&Counter](const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& c) {
        ++Counter.Calls;
        c = (VectorXd(2) << std::pow(x[0], 3) - x[1], 2.0 * x[0] + 3.0 * x[1]).finished();
      },
      VectorXd(), TObjConstants(), {},
      [](const VectorXd& x, const VectorXd& v, const VectorXd&, const TObjConstants&,
         MatrixXd& vH) {
        vH = MatrixXd::Zero(2, 2);
        // Only c0 is curved, so the second multiplier has no effect.
        vH(0, 0) = 6.0 * x[0] * v[0];
      },
      Order, Step);
}

TEST(ConstraintFunction, CountsAndDifferenceOrders) {
  const VectorXd x0 = (VectorXd(2) << 1.0, 0.5).finished();
  struct TOrderCase {
    int Order;
    int ValuesPerVariable;
    double Tolerance;  // of ∂c0/∂x0 = 3
  };
  const double h = 1e-3;
  // At x0 = 1 a one-sided difference of the cube gives 3 + 3h + h², about 3e-3 off; the central
  // one gives 3 + h², 1e-6 off; the four-value formula has no truncation error on a cubic. Orders
  // 0 and 3 are held to the cost and bound of order 1.
  const TOrderCase Cases[] = {{1, 1, 4e-3}, {3, 1, 4e-3}, {0, 1, 4e-3}, {2, 2, 2e-6}, {4, 4, 1e-9}};
  for (const TOrderCase& Case : Cases) {
    SCOPED_TRACE(Case.Order);
    TConstraintCounter Counter;
    TConstraintFunction Constraint = MakeCubicConstraint(x0, Counter, Case.Order, h);
    EXPECT_EQ(Constraint.constr_nfev, 1);  // the probe for the size is not counted
    EXPECT_EQ(Counter.Calls, 2);
    EXPECT_EQ(Constraint.n_con, 2);
    EXPECT_EQ(Constraint.v, VectorXd::Ones(2));

    MatrixXd G;
    Constraint.grad(x0, G);
    EXPECT_EQ(Constraint.constr_nfev, 1 + 2 * Case.ValuesPerVariable);
    // Rows are variables and columns are constraints, the transpose of the usual Jacobian: G(0, 1)
    // is ∂c1/∂x0 = 2 and G(1, 0) is ∂c0/∂x1 = -1.
    EXPECT_NEAR(G(0, 0), 3.0, Case.Tolerance);
    // the linear constraint's coefficients to rounding
    EXPECT_NEAR(G(0, 1), 2.0, 1e-9);
    EXPECT_NEAR(G(1, 1), 3.0, 1e-9);
    EXPECT_NEAR(G(1, 0), -1.0, 1e-9);

    // The point and its values stay: nothing is evaluated again.
    VectorXd c;
    Constraint.constr(x0, c);
    EXPECT_EQ(Constraint.constr_nfev, 1 + 2 * Case.ValuesPerVariable);
    EXPECT_DOUBLE_EQ(c[1], 3.5);
  }
}

TEST(ConstraintFunction, WeightedHessianFollowsTheMultipliers) {
  const VectorXd x0 = (VectorXd(2) << 1.0, 0.5).finished();
  TConstraintCounter Counter;
  TConstraintFunction Constraint = MakeCubicConstraint(x0, Counter, 2, 1e-4);
  MatrixXd vH;
  Constraint.vHess(x0, (VectorXd(2) << 2.0, 0.0).finished(), vH);
  EXPECT_EQ(Constraint.constr_nhev, 1);
  // 6·x0·v0 = 6·1·2; the weight 1 below halves it.
  EXPECT_DOUBLE_EQ(vH(0, 0), 12.0);
  const int ValuesBefore = Constraint.constr_nfev;
  Constraint.vHess(x0, (VectorXd(2) << 1.0, 0.0).finished(), vH);
  EXPECT_EQ(Constraint.constr_nhev, 2);
  EXPECT_EQ(Constraint.constr_nfev, ValuesBefore);  // only the weighted Hessian again
  EXPECT_DOUBLE_EQ(vH(0, 0), 6.0);
  // Same point and same multipliers, so the stored matrix is returned and the count stays.
  Constraint.vHess(x0, (VectorXd(2) << 1.0, 0.0).finished(), vH);
  EXPECT_EQ(Constraint.constr_nhev, 2);

  TConstraintFunction NoHessian(
      x0, [](const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& c) { c = x; });
  // Without a Hessian callback there is no fallback to differences; the call throws.
  EXPECT_THROW(NoHessian.vHess(x0, VectorXd::Ones(2), vH), std::logic_error);
}

}  // namespace
}  // namespace telvo::constrained
