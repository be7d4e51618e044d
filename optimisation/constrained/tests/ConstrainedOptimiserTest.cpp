// The driver on textbook problems with published optima, with every factorization, and its stop
// rules, options and barrier schedule.

#include "optimisation/constrained/ConstrainedOptimiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace telvo::constrained {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Builds a vector of any length inside an expression, which the fixed-argument Eigen constructors
// do not offer; an empty list gives size 0.
VectorXd Vec(std::initializer_list<double> Values) {
  VectorXd v(static_cast<Eigen::Index>(Values.size()));
  Eigen::Index i = 0;
  for (const double Value : Values) v[i++] = Value;
  return v;
}

// A problem of the table: its objects are made afresh for every run.
struct TTextbookProblem {
  std::unique_ptr<TObjectiveFunction> Objective;
  // Stays null for a problem without equalities, and get() then passes the driver a null pointer.
  std::unique_ptr<TConstraintFunction> Equalities;
  // Null in the same way when there are no inequalities.
  std::unique_ptr<TConstraintFunction> Inequalities;
};

struct TTextbookCase {
  std::string Name;
  // Used twice in a run: to build the function objects and as the driver's starting point.
  VectorXd x0;
  VectorXd xOpt;
  double fOpt;
  // Takes the start because the function objects are constructed with it. A fresh set for each run
  // also starts the evaluation counters anew.
  std::function<TTextbookProblem(const VectorXd&)> Make;
};

// min x² + y² with x + y = 1
TTextbookProblem MakeCircleProblem(const VectorXd& x0) {
  // By symmetry the optimum is (0.5, 0.5) with value 0.5. There the gradient is (1, 1), which the
  // multiplier -1 on the constraint gradient (1, 1) cancels.
  TTextbookProblem P;
  P.Objective = std::make_unique<TObjectiveFunction>(
      x0, [](const VectorXd& x, const VectorXd&, const TObjConstants&) { return x.squaredNorm(); },
      VectorXd(), TObjConstants(),
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& g) { g = 2.0 * x; },
      [](const VectorXd&, const VectorXd&, const TObjConstants&, MatrixXd& H) {
        H = 2.0 * MatrixXd::Identity(2, 2);
      });
  P.Equalities = std::make_unique<TConstraintFunction>(
      x0,
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& c) {
        c = Vec({x[0] + x[1] - 1.0});
      },
      VectorXd(), TObjConstants(),
      [](const VectorXd&, const VectorXd&, const TObjConstants&, MatrixXd& G) {
        // Constraint gradients are columns here, so two variables and one constraint give 2 × 1.
        // The state's jac has one row per constraint instead.
        G = MatrixXd::Ones(2, 1);
      },
      [](const VectorXd&, const VectorXd&, const VectorXd&, const TObjConstants&, MatrixXd& vH) {
        // The callback returns the sum of the constraint Hessians weighted by the multipliers,
        // which is zero for a linear constraint.
        vH = MatrixXd::Zero(2, 2);
      });
  return P;
}

// HS006: min (1 − x1)² with 10·(x2 − x1²) = 0
TTextbookProblem MakeHs006Problem(const VectorXd& x0) {
  // The constraint forces x2 = x1², so the optimum is (1, 1) with value 0. At the table's start
  // (-1.2, 1) the constraint is 10·(1 - 1.44) = -4.4.
  TTextbookProblem P;
  P.Objective = std::make_unique<TObjectiveFunction>(
      x0,
      [](const VectorXd& x, const VectorXd&, const TObjConstants&) {
        return (1.0 - x[0]) * (1.0 - x[0]);
      },
      VectorXd(), TObjConstants(),
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& g) {
        g = Vec({-2.0 * (1.0 - x[0]), 0.0});
      },
      [](const VectorXd&, const VectorXd&, const TObjConstants&, MatrixXd& H) {
        H = MatrixXd::Zero(2, 2);
        // x2 does not enter the objective, so this Hessian is singular and the curvature in x2 is
        // zero.
        H(0, 0) = 2.0;
      });
  P.Equalities = std::make_unique<TConstraintFunction>(
      x0,
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& c) {
        c = Vec({10.0 * (x[1] - x[0] * x[0])});
      },
      VectorXd(), TObjConstants(),
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, MatrixXd& G) {
        G.resize(2, 1);
        G << -20.0 * x[0], 10.0;
      },
      [](const VectorXd&, const VectorXd& v, const VectorXd&, const TObjConstants&, MatrixXd& vH) {
        vH = MatrixXd::Zero(2, 2);
        // The second derivative of -10·x1² is -20, and the other entries vanish because x2 enters
        // linearly.
        vH(0, 0) = -20.0 * v[0];
      });
  return P;
}

// Rosenbrock's function inside the unit disk: 1 − x² − y² ≥ 0
TTextbookProblem MakeRosenbrockDiskProblem(const VectorXd& x0) {
  // The free minimum (1, 1) lies outside the disk, so the constraint is active at the solution:
  // 0.786415² + 0.617698² ≈ 1.
  TTextbookProblem P;
  P.Objective = std::make_unique<TObjectiveFunction>(
      x0,
      [](const VectorXd& x, const VectorXd&, const TObjConstants&) {
        return (1.0 - x[0]) * (1.0 - x[0]) + 100.0 * std::pow(x[1] - x[0] * x[0], 2);
      },
      VectorXd(), TObjConstants(),
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& g) {
        // At the start (0, 0) this is (-2, 0), and the Hessian below is diagonal with 2 and 200.
        g = Vec({-2.0 * (1.0 - x[0]) - 400.0 * x[0] * (x[1] - x[0] * x[0]),
                 200.0 * (x[1] - x[0] * x[0])});
      },
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, MatrixXd& H) {
        H.resize(2, 2);
        H << 2.0 - 400.0 * (x[1] - x[0] * x[0]) + 800.0 * x[0] * x[0], -400.0 * x[0], -400.0 * x[0],
            200.0;
      });
  P.Inequalities = std::make_unique<TConstraintFunction>(
      x0,
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& c) {
        c = Vec({1.0 - x.squaredNorm()});
      },
      VectorXd(), TObjConstants(),
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, MatrixXd& G) { G = -2.0 * x; },
      [](const VectorXd&, const VectorXd& v, const VectorXd&, const TObjConstants&, MatrixXd& vH) {
        // The constraint's Hessian is -2·I, scaled by its one multiplier.
        vH = -2.0 * v[0] * MatrixXd::Identity(2, 2);
      });
  return P;
}

// HS035: a convex quadratic over x ≥ 0 and x1 + x2 + 2·x3 ≤ 3
TTextbookProblem MakeHs035Problem(const VectorXd& x0) {
  // At the optimum (4/3, 7/9, 4/9) the sum constraint is active: 12/9 + 7/9 + 8/9 = 3. The three
  // bounds are not.
  TTextbookProblem P;
  P.Objective = std::make_unique<TObjectiveFunction>(
      x0,
      [](const VectorXd& x, const VectorXd&, const TObjConstants&) {
        return 9.0 - 8.0 * x[0] - 6.0 * x[1] - 4.0 * x[2] + 2.0 * x[0] * x[0] + 2.0 * x[1] * x[1] +
               x[2] * x[2] + 2.0 * x[0] * x[1] + 2.0 * x[0] * x[2];
      },
      VectorXd(), TObjConstants(),
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& g) {
        g = Vec({-8.0 + 4.0 * x[0] + 2.0 * x[1] + 2.0 * x[2], -6.0 + 4.0 * x[1] + 2.0 * x[0],
                 -4.0 + 2.0 * x[2] + 2.0 * x[0]});
      },
      [](const VectorXd&, const VectorXd&, const TObjConstants&, MatrixXd& H) {
        H.resize(3, 3);
        H << 4, 2, 2, 2, 4, 0, 2, 0, 2;
      });
  P.Inequalities = std::make_unique<TConstraintFunction>(
      x0,
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& c) {
        // Every inequality is written as g ≥ 0, so the upper limit 3 becomes 3 minus the sum. At
        // the start (0.5, 0.5, 0.5) that is 1.
        c = Vec({x[0], x[1], x[2], 3.0 - x[0] - x[1] - 2.0 * x[2]});
      },
      VectorXd(), TObjConstants(),
      [](const VectorXd&, const VectorXd&, const TObjConstants&, MatrixXd& G) {
        G.resize(3, 4);
        // The values are filled in row by row, one row per variable; the last column (-1, -1, -2)
        // is the gradient of the sum constraint.
        G << 1, 0, 0, -1, 0, 1, 0, -1, 0, 0, 1, -2;
      },
      [](const VectorXd&, const VectorXd&, const VectorXd&, const TObjConstants&, MatrixXd& vH) {
        vH = MatrixXd::Zero(3, 3);
      });
  return P;
}

// HS071: min x1·x4·(x1 + x2 + x3) + x3 with x1·x2·x3·x4 ≥ 25, Σ x_i² = 40 and 1 ≤ x_i ≤ 5
TTextbookProblem MakeHs071Problem(const VectorXd& x0) {
  // The start (1, 5, 5, 1) breaks the equality, since its squares add up to 52 and not 40. Its
  // product is exactly 25, so that inequality begins at 0.
  TTextbookProblem P;
  P.Objective = std::make_unique<TObjectiveFunction>(
      x0,
      [](const VectorXd& x, const VectorXd&, const TObjConstants&) {
        return x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2];
      },
      VectorXd(), TObjConstants(),
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& g) {
        g = Vec({x[3] * (2.0 * x[0] + x[1] + x[2]), x[0] * x[3], x[0] * x[3] + 1.0,
                 x[0] * (x[0] + x[1] + x[2])});
      },
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, MatrixXd& H) {
        H.resize(4, 4);
        // The objective is linear in x2, x3 and x4 taken one at a time, so x1 has the single
        // nonzero diagonal entry.
        H << 2.0 * x[3], x[3], x[3], 2.0 * x[0] + x[1] + x[2],  //
            x[3], 0, 0, x[0],                                   //
            x[3], 0, 0, x[0],                                   //
            2.0 * x[0] + x[1] + x[2], x[0], x[0], 0;
      });
  P.Equalities = std::make_unique<TConstraintFunction>(
      x0,
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& c) {
        c = Vec({x.squaredNorm() - 40.0});
      },
      VectorXd(), TObjConstants(),
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, MatrixXd& G) { G = 2.0 * x; },
      [](const VectorXd&, const VectorXd& v, const VectorXd&, const TObjConstants&, MatrixXd& vH) {
        vH = 2.0 * v[0] * MatrixXd::Identity(4, 4);
      });
  P.Inequalities = std::make_unique<TConstraintFunction>(
      x0,
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& c) {
        // One product constraint, four lower bounds in 1 to 4 and four upper bounds in 5 to 8. The
        // start gives (0, 0, 4, 4, 0, 4, 0, 0, 4), so several of them begin on their limit.
        c.resize(9);
        c[0] = x.prod() - 25.0;
        for (int i = 0; i < 4; ++i) {
          c[1 + i] = x[i] - 1.0;
          c[5 + i] = 5.0 - x[i];
        }
      },
      VectorXd(), TObjConstants(),
      [](const VectorXd& x, const VectorXd&, const TObjConstants&, MatrixXd& G) {
        G = MatrixXd::Zero(4, 9);
        // Each entry multiplies the other three variables instead of dividing the product by x_i,
        // so a zero variable causes no division by zero. At the start the column is (25, 5, 5,
        // 25).
        G.col(0) =
            Vec({x[1] * x[2] * x[3], x[0] * x[2] * x[3], x[0] * x[1] * x[3], x[0] * x[1] * x[2]});
        for (int i = 0; i < 4; ++i) {
          G(i, 1 + i) = 1.0;
          G(i, 5 + i) = -1.0;
        }
      },
      [](const VectorXd& x, const VectorXd& v, const VectorXd&, const TObjConstants&,
         MatrixXd& vH) {
        vH = MatrixXd::Zero(4, 4);
        // The bounds are linear, so v[0] is the one multiplier with curvature. The entry for i and
        // j is the product of the two remaining variables (25 for i = 0, j = 3 at the start), and
        // the diagonal stays zero.
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j)
            if (i != j) {
              double Product = 1.0;
              for (int k = 0; k < 4; ++k)
                if (k != i && k != j) Product *= x[k];
              vH(i, j) = v[0] * Product;
            }
      });
  return P;
}

// The order matters: other tests take HS035 as entry 3 and HS071 as entry 4. The rounded optima
// carry six decimals, which suits the 1e-5 tolerance on x.
std::vector<TTextbookCase> TextbookCases() {
  return {
      {"circle", Vec({2.0, -3.0}), Vec({0.5, 0.5}), 0.5, MakeCircleProblem},
      {"HS006", Vec({-1.2, 1.0}), Vec({1.0, 1.0}), 0.0, MakeHs006Problem},
      {"Rosenbrock in the unit disk", Vec({0.0, 0.0}), Vec({0.786415, 0.617698}), 0.0456748,
       MakeRosenbrockDiskProblem},
      {"HS035", Vec({0.5, 0.5, 0.5}), Vec({4.0 / 3.0, 7.0 / 9.0, 4.0 / 9.0}), 1.0 / 9.0,
       MakeHs035Problem},
      {"HS071", Vec({1.0, 5.0, 5.0, 1.0}), Vec({1.0, 4.742999, 3.821150, 1.379408}), 17.0140173,
       MakeHs071Problem},
  };
}

Tstate SolveTextbook(const TTextbookCase& Case, TProjectionMethod Method) {
  // Owns the objects that the driver receives by reference and raw pointer, so it has to live
  // until the run returns.
  TTextbookProblem P = Case.Make(Case.x0);
  return minimizeTrustRegionConstr(*P.Objective, Case.x0, P.Equalities.get(), P.Inequalities.get(),
                                   1e-8, 1e-8, 1e-8, 25000, 1.0, 1.0, 0.1, 0.1, Method);
}

// All five enumerators, with None included because it is a valid request that resolves to the
// augmented system.
const TProjectionMethod AllProjectionMethods[] = {
    TProjectionMethod::NormalEquation, TProjectionMethod::AugmentedSystem,
    TProjectionMethod::QRFactorization, TProjectionMethod::SVDFactorization,
    TProjectionMethod::None};

TEST(ConstrainedOptimiser, SolvesTextbookProblemsWithEveryFactorization) {
  for (const TTextbookCase& Case : TextbookCases()) {
    for (const TProjectionMethod Method : AllProjectionMethods) {
      // The same checks run for 25 combinations, and the trace tells which one failed.
      SCOPED_TRACE(Case.Name + ", method " + std::to_string(static_cast<int>(Method)));
      const Tstate State = SolveTextbook(Case, Method);
      // Either tolerance may end a good run; running out of iterations counts as a failure.
      EXPECT_TRUE(State.status == StatusGtol || State.status == StatusXtol)
          << State.termination_message;
      // Fatal on a mismatch, because the loop below indexes both vectors with one size.
      ASSERT_EQ(State.x.size(), Case.xOpt.size());
      for (Eigen::Index i = 0; i < Case.xOpt.size(); ++i)
        EXPECT_NEAR(State.x[i], Case.xOpt[i], 1e-5);
      EXPECT_NEAR(State.fun, Case.fOpt, 1e-6);
      EXPECT_EQ(State.termination_message, terminationMessage(State.status));
      // The barrier route ends on the problem's own optimum, not a barrier parameter away.
      if (State.status == StatusGtol) {
        // Checked just for a gtol stop, since an xtol stop says the radius shrank and nothing
        // about complementarity.
        EXPECT_LT(State.complementarity, 1e-8);
      }
    }
  }
}

TEST(ConstrainedOptimiser, SolvesTextbookProblemsWithADifferencedObjective) {
  for (const TTextbookCase& Case : TextbookCases()) {
    SCOPED_TRACE(Case.Name);
    TTextbookProblem P = Case.Make(Case.x0);
    // Takes over the function value alone, without gradient or Hessian callbacks. The constraints
    // keep their analytic derivatives.
    TObjectiveFunction Differenced(Case.x0, P.Objective->ObjFun);
    const Tstate State = minimizeTrustRegionConstr(Differenced, Case.x0, P.Equalities.get(),
                                                   P.Inequalities.get());
    EXPECT_TRUE(State.status == StatusGtol || State.status == StatusXtol);
    EXPECT_LT((State.x - Case.xOpt).cwiseAbs().maxCoeff(), 1e-5);
    EXPECT_NEAR(State.fun, Case.fOpt, 1e-6);
    // Differencing costs function values, so the derivative counters have to stay at zero.
    EXPECT_EQ(State.njev + State.nhev, 0);
  }
}

TEST(ConstrainedOptimiser, StopMessagesNameTheirOption) {
  // The plain numbers pin the values of the status constants as well as the texts.
  EXPECT_EQ(terminationMessage(0), "The maximum number of function evaluations is exceeded.");
  EXPECT_EQ(terminationMessage(1), "\"gtol\" termination condition is satisfied.");
  EXPECT_EQ(terminationMessage(2), "\"xtol\" termination condition is satisfied.");
}

struct TStopCase {
  const char* Name;
  VectorXd x0;
  double Radius;
  int MaxIter;
  int Status;
};

TEST(ConstrainedOptimiser, FirstStopTestDecidesByPrecedence) {
  // The first point solves the circle problem. The second has x + y = -1, a violation of 2, so the
  // gtol rule cannot hold there.
  const VectorXd Optimum = Vec({0.5, 0.5}), Away = Vec({2.0, -3.0});
  // The first three rows trigger one rule each and the last two several at once. Together they fix
  // the order: gtol before xtol, and xtol before the iteration limit.
  const TStopCase Cases[] = {
      {"optimal start", Optimum, 1.0, 100, StatusGtol},
      {"radius below xtol", Away, 1e-9, 100, StatusXtol},
      {"maxiter 0", Away, 1.0, 0, StatusMaxIterations},
      {"optimal start, radius below xtol, maxiter 0", Optimum, 1e-9, 0, StatusGtol},
      {"radius below xtol and maxiter 0", Away, 1e-9, 0, StatusXtol},
  };
  for (const TStopCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTextbookProblem P = MakeCircleProblem(Case.x0);
    // Read after construction, so evaluations made while building the objective are not charged to
    // the run.
    const int ValuesBefore = P.Objective->nfev;
    const Tstate State =
        minimizeTrustRegionConstr(*P.Objective, Case.x0, P.Equalities.get(), nullptr, 1e-8, 1e-8,
                                  1e-8, Case.MaxIter, 1.0, Case.Radius);
    EXPECT_EQ(State.status, Case.Status);
    // The first stop test already counts as iteration 1, which is why maxiter 0 ends the run
    // there: 1 > 0.
    EXPECT_EQ(State.niter, 1);
    EXPECT_EQ(P.Objective->nfev, ValuesBefore);  // no step was tried
    // Exact comparison, because the start must come back untouched.
    EXPECT_EQ(State.x, Case.x0);
    EXPECT_EQ(State.termination_message, terminationMessage(Case.Status));
  }
}

TEST(ConstrainedOptimiser, MaxiterBoundsTheStepsOfTheEqualityRoute) {
  const VectorXd x0 = Vec({-1.2, 1.0});
  TTextbookProblem P = MakeHs006Problem(x0);
  const Tstate State =
      minimizeTrustRegionConstr(*P.Objective, x0, P.Equalities.get(), nullptr, 1e-8, 1e-8, 1e-8, 3);
  EXPECT_EQ(State.status, StatusMaxIterations);
  // The rule is niter > maxiter and the first test comes before any step, so a limit of 3 allows
  // three steps and stops at count 4.
  EXPECT_EQ(State.niter, 4);
}

TEST(ConstrainedOptimiser, NoneFactorizationAndBarrierTolChangeNothing) {
  for (const TTextbookCase& Case : TextbookCases()) {
    SCOPED_TRACE(Case.Name);
    const Tstate Augmented = SolveTextbook(Case, TProjectionMethod::AugmentedSystem);
    const Tstate None = SolveTextbook(Case, TProjectionMethod::None);
    // Exact equality is justified because None is replaced by AugmentedSystem before factoring, so
    // both runs do the same arithmetic.
    EXPECT_EQ(None.x, Augmented.x);
    EXPECT_EQ(None.niter, Augmented.niter);
    EXPECT_EQ(None.nfev, Augmented.nfev);
    EXPECT_EQ(None.status, Augmented.status);

    TTextbookProblem P = Case.Make(Case.x0);
    // Changes the barrier tolerance from 1e-8 to 1e+8 and leaves the later arguments at their
    // defaults. The equality below therefore also needs those defaults to match the values written
    // out in SolveTextbook.
    const Tstate LooseBarrier = minimizeTrustRegionConstr(*P.Objective, Case.x0, P.Equalities.get(),
                                                          P.Inequalities.get(), 1e-8, 1e-8, 1e+8);
    EXPECT_EQ(LooseBarrier.x, Augmented.x);
    EXPECT_EQ(LooseBarrier.niter, Augmented.niter);
  }
}

TEST(ConstrainedOptimiser, StateHoldsTheUsersConstraints) {
  // Only inequalities: the state's rows are −g, and the violation is the largest −g or 0.
  for (const VectorXd& x0 : {Vec({0.0, 0.0}), Vec({1.0, 1.0})}) {
    // With maxiter 0 the state describes the start itself. At (0, 0) the row is -1 and the
    // violation 0; at (1, 1) both are 1.
    TTextbookProblem P = MakeRosenbrockDiskProblem(x0);
    const Tstate State = minimizeTrustRegionConstr(*P.Objective, x0, nullptr, P.Inequalities.get(),
                                                   1e-8, 1e-8, 1e-8, 0);
    ASSERT_EQ(State.constr.size(), 1);
    ASSERT_EQ(State.jac.rows(), 1);
    EXPECT_DOUBLE_EQ(State.constr[0], x0.squaredNorm() - 1.0);
    // The gradient of g is -2·x, so the negated row is 2·x.
    EXPECT_EQ(State.jac.row(0).transpose(), 2.0 * x0);
    EXPECT_DOUBLE_EQ(State.constr_violation, std::max(0.0, x0.squaredNorm() - 1.0));
    EXPECT_EQ(State.constr_nfev, P.Inequalities->constr_nfev);
  }
  // Both kinds: equality rows first, and the Lagrangian gradient from the multipliers.
  const TTextbookCase Hs071 = TextbookCases()[4];
  const Tstate State = SolveTextbook(Hs071, TProjectionMethod::AugmentedSystem);
  // One equality and nine inequalities. Row 1 is the negated product constraint, 25 minus the
  // product.
  ASSERT_EQ(State.constr.size(), 10);
  EXPECT_NEAR(State.constr[0], 0.0, 1e-7);
  EXPECT_NEAR(State.constr[1], 25.0 - State.x.prod(), 1e-12);
  // Ties the sign convention of the multipliers to the rows: gradient plus jacᵀ·v.
  EXPECT_LT((State.lagrangian_grad - (State.grad + State.jac.transpose() * State.v)).norm(), 1e-12);
  EXPECT_GT(State.barrier_parameter, 0.0);
}

TEST(ConstrainedOptimiser, BarrierScheduleShrinksAndRestartsTheRadius) {
  const TTextbookCase Hs035 = TextbookCases()[3];
  TTextbookProblem P = Hs035.Make(Hs035.x0);
  std::vector<double> Barriers, FirstRadii, LastRadii;
  double PreviousRadius = 0.0;
  const double InitialRadius = 1.0;
  // Runs at every update. A changed barrier parameter marks a new subproblem, whose first radius
  // is stored together with the last radius of the one before. PreviousRadius is set at the end so
  // that it still holds the earlier update's value when the change is noticed.
  auto Record = [&](const Tstate& S) {
    if (Barriers.empty() || S.barrier_parameter != Barriers.back()) {
      Barriers.push_back(S.barrier_parameter);
      FirstRadii.push_back(S.tr_radius);
      if (Barriers.size() > 1) LastRadii.push_back(PreviousRadius);
    }
    PreviousRadius = S.tr_radius;
  };
  const Tstate State = minimizeTrustRegionConstr(
      *P.Objective, Hs035.x0, nullptr, P.Inequalities.get(), 1e-8, 1e-8, 1e-8, 25000, 1.0,
      InitialRadius, 0.1, 0.1, TProjectionMethod::None, Record);
  // Fatal, because the next loop reads four entries.
  ASSERT_GE(Barriers.size(), 4u);
  // Each barrier parameter is a fifth of the one before.
  const double Expected[] = {0.1, 0.02, 0.004, 0.0008};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(Barriers[i], Expected[i], 1e-15);
  // LastRadii starts with the second subproblem, hence the index i - 1. A last radius of 0.3
  // restarts at 1.5, while 0.1 would give 0.5 and restarts at the initial radius 1.
  for (size_t i = 1; i < Barriers.size(); ++i)
    EXPECT_EQ(FirstRadii[i], std::max(InitialRadius, 5.0 * LastRadii[i - 1])) << "subproblem " << i;
  EXPECT_EQ(State.barrier_parameter, Barriers.back());
}

TEST(ConstrainedOptimiser, StartSlacksAreAtLeastOne) {
  // g(x0) = (0, 2), carried as c_ineq = −g
  EXPECT_EQ(barrierStartSlacks(Vec({0.0, -2.0})), Vec({1.0, 3.0}));
  // A violated constraint (c = 5) and a nearly active one (1.5 · 0.5 = 0.75) both end at the floor
  // of 1.
  EXPECT_EQ(barrierStartSlacks(Vec({5.0, -0.5})), Vec({1.0, 1.0}));
}

TEST(ConstrainedOptimiser, SolvesWithoutConstraintObjectsAndWithDifferencedDerivatives) {
  // An empty equality set: the unconstrained minimum, with finite-difference derivatives.
  const VectorXd x0 = Vec({3.0, -1.0});
  // The last argument (1, 2) reaches the callback as Consts, so the test also covers passing
  // constants through.
  TObjectiveFunction Objective(
      x0,
      [](const VectorXd& x, const VectorXd& Consts, const TObjConstants&) {
        return (x - Consts).squaredNorm() + 0.5 * x[0] * x[1];
      },
      Vec({1.0, 2.0}));
  const Tstate State = minimizeTrustRegionConstr(Objective, x0, nullptr, nullptr);
  EXPECT_TRUE(State.status == StatusGtol || State.status == StatusXtol)
      << State.termination_message;
  // ∇f = 0: 2(x − a) + 0.5·(y, x) = 0
  const MatrixXd M = (MatrixXd(2, 2) << 2.0, 0.5, 0.5, 2.0).finished();
  // Setting the gradient to zero gives 2x + 0.5y = 2 and 0.5x + 2y = 4, so x ≈ 0.533 and y ≈
  // 1.867.
  const VectorXd Expected = M.lu().solve(Vec({2.0, 4.0}));
  EXPECT_NEAR((State.x - Expected).norm(), 0.0, 1e-6);
  EXPECT_EQ(State.constr.size(), 0);
}

TEST(ConstrainedOptimiser, WeightedHessianWithoutCallbackIsTheCallersError) {
  const VectorXd x0 = Vec({2.0, -3.0});
  TTextbookProblem P = MakeCircleProblem(x0);
  // Has a value callback and nothing else. The constraint is linear, yet the missing weighted
  // Hessian still has to be reported and not taken as zero.
  TConstraintFunction NoHessian(x0, [](const VectorXd& x, const VectorXd&, const TObjConstants&,
                                       VectorXd& c) { c = Vec({x[0] + x[1] - 1.0}); });
  // Caught by hand instead of with EXPECT_THROW, because the message must name the missing
  // callback.
  try {
    minimizeTrustRegionConstr(*P.Objective, x0, &NoHessian, nullptr);
    FAIL() << "no error";
  } catch (const std::logic_error& Error) {
    EXPECT_NE(std::string(Error.what()).find("vd2c"), std::string::npos);
  }
}

TEST(ConstrainedOptimiser, ProblemsSolveOnSeveralThreadsAlike) {
  const std::vector<TTextbookCase> Cases = TextbookCases();
  // Parallel gets its full size up front, so each thread writes its own element and the vector
  // does not reallocate under them.
  std::vector<VectorXd> Serial, Parallel(Cases.size());
  for (const TTextbookCase& Case : Cases)
    Serial.push_back(SolveTextbook(Case, TProjectionMethod::None).x);
  std::vector<std::thread> Threads;
  // The index is captured by value because it changes while earlier threads run. Each thread
  // builds its own problem and reads the shared table.
  for (size_t i = 0; i < Cases.size(); ++i)
    Threads.emplace_back(
        [&, i] { Parallel[i] = SolveTextbook(Cases[i], TProjectionMethod::None).x; });
  for (std::thread& T : Threads) T.join();
  // Read after every join and compared exactly: state shared between runs could show up as a
  // different result.
  for (size_t i = 0; i < Cases.size(); ++i) EXPECT_EQ(Parallel[i], Serial[i]) << Cases[i].Name;
}

}  // namespace
}  // namespace telvo::constrained
