// The second-order correction of the SQP loop on the classic case where a full step along a
// curved constraint is refused by the merit function: min 2 (x² + y² − 1) − x on the unit circle,
// started on the circle at the angle 0.3 rad from the solution (1, 0). The tangent step reaches
// (1 / cos 0.3, 0), off the circle by tan² 0.3, which raises the merit function; the correction
// −Aᵀ (A Aᵀ)⁻¹ c(x_next) brings the point back near the circle, and the step is taken.

#include "optimisation/constrained/EqualityConstrainedSqp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace telvo::constrained {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

double SocObjective(const VectorXd& x) { return 2 * (x.squaredNorm() - 1) - x[0]; }

class TCircleProblem : public TEqCon_sqp_problem {
 public:
  explicit TCircleProblem(TObjectiveFunction& F) : TEqCon_sqp_problem(F) {
    pointerToLagr_hess = &Hessian;
  }
  void fun_and_constr(const VectorXd& x, double& f, VectorXd& constr) override {
    f = SocObjective(x);
    constr = VectorXd::Constant(1, x.squaredNorm() - 1);
  }
  void grad_and_jac(const VectorXd& x, VectorXd& g, MatrixXd& jac) override {
    g = (VectorXd(2) << 4 * x[0] - 1, 4 * x[1]).finished();
    jac = 2 * x.transpose();
  }
  // Hessian of f + v c: (4 + 2 v) I.
  void lagr_hessUpdate(const VectorXd&, const VectorXd& v) override {
    Hessian.update(MatrixXd::Identity(2, 2) * (4 + 2 * v[0]));
  }
  void lagr_hessCall(const VectorXd& x, VectorXd& res) override { Hessian.call(x, res); }
  void ScalingUpdate(const VectorXd&) override {}
  void ScalingCall(const VectorXd& x, VectorXd& res) override { res = x; }
  // Ends after the first iteration, keeping what it saw.
  bool stop_criteria(const VectorXd& x, bool last_iteration_failed, const TStopWatch&, double,
                     double, double, double, const TInfoCG&, Tstate&) override {
    ++Calls;
    AfterFirst = x;
    FirstFailed = last_iteration_failed;
    return Calls == 2;
  }

  TLinOp_SymmMatrixBy Hessian;
  int Calls = 0;
  VectorXd AfterFirst;
  bool FirstFailed = true;
};

TEST(SqpSecondOrderCorrection, CurvedConstraintStepIsTakenWithTheCorrection) {
  const double t = 0.3;
  const VectorXd x0 = (VectorXd(2) << std::cos(t), std::sin(t)).finished();
  TObjectiveFunction F(
      x0, [](const VectorXd& x, const VectorXd&, const TObjConstants&) { return SocObjective(x); });
  TCircleProblem P(F);
  double f0 = 0;
  VectorXd b0, g0, x;
  MatrixXd A0;
  P.fun_and_constr(x0, f0, b0);
  P.grad_and_jac(x0, g0, A0);
  Tstate State(2, 1);
  P.equalityConstrainedSqp(x0, f0, g0, b0, A0, std::chrono::steady_clock::now(), 1.0, 1.0,
                           TProjectionMethod::QRFactorization, {}, {}, x, State);
  ASSERT_EQ(P.Calls, 2);
  // The multiplier at x0 is −(4 − cos t)/2, so the Lagrangian Hessian is cos t · I and the
  // tangent step −tan t · (−sin t, cos t) ends at (1 / cos t, 0), where c = tan² t. The
  // correction −(cos t, sin t) tan² t / 2 gives the accepted point below.
  EXPECT_FALSE(P.FirstFailed) << "the corrected step is accepted";
  const double c = std::cos(t), s = std::sin(t), Tan2 = std::tan(t) * std::tan(t);
  EXPECT_NEAR(x[0], 1 / c - c * Tan2 / 2, 1e-9);  // 1.0010440453
  EXPECT_NEAR(x[1], -s * Tan2 / 2, 1e-9);         // −0.0141390040
}

}  // namespace
}  // namespace telvo::constrained
