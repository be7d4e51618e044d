// The null-space, least-squares and row-space operators with their four factorizations, the SVD
// fallback and the refinement of the null-space projection.

#include "optimisation/constrained/Projections.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/DebugLog.h"

namespace telvo::constrained {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

// Factorizes small Jacobians whose rank is known and checks the resulting operators by identities
// that hold whatever the method, such as A·z = 0 and A·y = b. TProjectionOperators holds Z, LS and
// Y; each is applied through call, and its method member tells which factorization is really in
// use, which can differ from the one requested. Rank-deficient matrices force that switch, and a
// fixture captures the log lines that go with it.
MatrixXd FullRankJacobian() {
  MatrixXd A(2, 4);
  A << 1.0, 2.0, 0.5, -1.0,  //
      0.3, -1.0, 4.0, 2.0;
  return A;
}

// Collects the debug log's lines for the fixture's length.
class ProjectionDebugLog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Installing a sink returns the one before it, kept for TearDown. The lambda captures this, so
    // the sink must not stay installed once the fixture is gone.
    FPrevious =
        platform::SetDebugLogSink([this](const std::string& Line) { Lines.push_back(Line); });
  }
  void TearDown() override { platform::SetDebugLogSink(FPrevious); }
  std::vector<std::string> Lines;

 private:
  platform::TDebugLogSink FPrevious;
};

// None is left out because it only selects one of these; it has its own test at the end.
const TProjectionMethod ProjectionMethodsToCompare[] = {
    TProjectionMethod::NormalEquation, TProjectionMethod::AugmentedSystem,
    TProjectionMethod::QRFactorization, TProjectionMethod::SVDFactorization};

TEST(Projections, AllFactorizationsAgreeOnAFullRankJacobian) {
  const MatrixXd A = FullRankJacobian();
  const VectorXd x = (VectorXd(4) << 0.7, -1.3, 2.0, 0.4).finished();
  const VectorXd b = (VectorXd(2) << 1.5, -0.25).finished();
  // With full row rank the three results are unique: the orthogonal projection, the least-squares
  // multipliers and the shortest solution of A·y = b. Methods can therefore be compared entry by
  // entry.
  const TProjectionOperators Reference(A, TProjectionMethod::SVDFactorization);
  VectorXd zRef, vRef, yRef;
  Reference.Z.call(x, zRef);
  Reference.LS.call(x, vRef);
  Reference.Y.call(b, yRef);
  for (const TProjectionMethod Method : ProjectionMethodsToCompare) {
    SCOPED_TRACE(static_cast<int>(Method));
    const TProjectionOperators Ops(A, Method);
    EXPECT_EQ(Ops.Z.method, Method);
    VectorXd z, v, y;
    Ops.Z.call(x, z);
    Ops.LS.call(x, v);
    Ops.Y.call(b, y);
    EXPECT_LT((A * z).norm(), 1e-12);
    EXPECT_LT((A * y - b).norm(), 1e-12);
    EXPECT_LT((z - zRef).norm(), 1e-12);
    EXPECT_LT((v - vRef).norm(), 1e-12);
    EXPECT_LT((y - yRef).norm(), 1e-12);
    // x splits into its null-space part and Aᵀ·LS(x)
    EXPECT_LT((z + A.transpose() * v - x).norm(), 1e-12);
  }
}

TEST_F(ProjectionDebugLog, EqualRowsMakeTheAugmentedSystemFallBackToTheSvd) {
  MatrixXd A(2, 3);
  A << 1.0, 2.0, 3.0,  //
      1.0, 2.0, 3.0;
  TProjectionOperators Ops(A, TProjectionMethod::AugmentedSystem);
  EXPECT_EQ(Ops.Z.method, TProjectionMethod::SVDFactorization);
  EXPECT_EQ(Ops.Y.method, TProjectionMethod::SVDFactorization);
  // Stops the test here if nothing was logged, since front() on an empty vector is undefined.
  ASSERT_FALSE(Lines.empty());
  EXPECT_EQ(
      Lines.front(),
      "Singular Jacobian matrix. Using dense SVD decomposition to perform the factorizations.");
  const VectorXd x = (VectorXd(3) << 1.0, -2.0, 0.5).finished();
  VectorXd z, y;
  Ops.Z.call(x, z);
  EXPECT_LT((A * z).norm(), 1e-12);
  // Both rows yield the same product, so only a b with equal entries can be reached. With (2, 3)
  // no y would bring the residual to zero.
  const VectorXd b = (VectorXd(2) << 2.0, 2.0).finished();  // consistent right-hand side
  Ops.Y.call(b, y);
  EXPECT_LT((A * y - b).norm(), 1e-12);

  // The next factorization starts again from the method asked for.
  Ops.update(FullRankJacobian(), TProjectionMethod::AugmentedSystem);
  EXPECT_EQ(Ops.Z.method, TProjectionMethod::AugmentedSystem);

  // A·Aᵀ is 2 × 2 with 14 in every entry, hence singular. This method reports it by throwing
  // instead of changing to the SVD.
  EXPECT_THROW(TProjectionOperators(A, TProjectionMethod::NormalEquation), std::runtime_error);
}

TEST_F(ProjectionDebugLog, NearlySingularQrFallsBackToTheSvd) {
  MatrixXd A(2, 3);
  // The second row is twice the first, so the last diagonal entry of the triangular factor is zero
  // up to rounding and need not be exactly zero.
  A << 1.0, 2.0, 3.0,  //
      2.0, 4.0, 6.0;
  const TProjectionOperators Ops(A, TProjectionMethod::QRFactorization);
  EXPECT_EQ(Ops.LS.method, TProjectionMethod::SVDFactorization);
  EXPECT_FALSE(Lines.empty());
}

TEST(Projections, QrNeedsNoMoreConstraintsThanVariables) {
  const MatrixXd A = FullRankJacobian().transpose();  // 4 × 2
  // Caught by hand because the message is checked as well as the type. FAIL covers the case where
  // nothing is thrown.
  try {
    TProjectionOperators Ops(A, TProjectionMethod::QRFactorization);
    FAIL() << "no error";
  } catch (const std::runtime_error& Error) {
    EXPECT_STREQ(Error.what(), "QR factorization not applicable AT.Rows < AT.Cols");
  }
}

TEST(Projections, QrWithPivotingGivesTheRowSpaceComponent) {
  MatrixXd A(2, 3);
  A << 0.1, 0.0, 0.2,  //
      3.0, 5.0, -1.0;  // the second column of Aᵀ is the longer: pivoting swaps
  const TLinOp_row_space Y(A, 1e-12, 3, 1e-15, TProjectionMethod::QRFactorization);
  ASSERT_EQ(Y.method, TProjectionMethod::QRFactorization);
  // Makes sure the columns really were swapped; otherwise the check below would pass even if the
  // permutation were never undone. The column lengths are about 0.22 and 5.9.
  EXPECT_NE(Y.P[0], 0);
  const VectorXd x = (VectorXd(3) << 1.0, 2.0, -0.5).finished();
  VectorXd y;
  Y.call(A * x, y);
  // The same component from the normal equations, computed without the operator under test.
  const VectorXd RowPart = A.transpose() * (A * A.transpose()).ldlt().solve(A * x);
  EXPECT_LT((y - RowPart).norm(), 1e-12);
}

TEST(Projections, RefinementIsSkippedInTheNullSpaceAndBoundedElsewhere) {
  const MatrixXd A = FullRankJacobian();
  const TProjectionOperators Ops(A, TProjectionMethod::NormalEquation);
  VectorXd InNullSpace;
  Ops.Z.call(VectorXd::Ones(4), InNullSpace);
  VectorXd z;
  Ops.Z.call(InNullSpace, z);
  // The count belongs to the latest call. Its input was already a projection, so the first product
  // meets the tolerance.
  EXPECT_EQ(Ops.Z.last_refinements, 0);
  // Zero vectors and zero matrices must give exactly 0; dividing by their norms would give 0/0.
  EXPECT_EQ(orthogonalityMeasure(A, VectorXd::Zero(4)), 0.0);
  EXPECT_EQ(orthogonalityMeasure(MatrixXd::Zero(2, 4), VectorXd::Ones(4)), 0.0);

  // A tolerance no product can meet: every method stops after max_refinement rounds.
  for (const TProjectionMethod Method : ProjectionMethodsToCompare) {
    // The second argument is the tolerance and the third the limit on rounds. A measure built from
    // norms is never negative, so -1 cannot be reached.
    const TLinOp_null_space Z(A, -1.0, 3, 1e-15, Method);
    Z.call(VectorXd::Ones(4), z);
    EXPECT_EQ(Z.last_refinements, 3) << static_cast<int>(Method);
    // The extra rounds must not spoil the result.
    EXPECT_LT((A * z).norm(), 1e-12);
  }
}

TEST(Projections, NoneMeansTheAugmentedSystem) {
  const TProjectionOperators Ops(FullRankJacobian(), TProjectionMethod::None);
  EXPECT_EQ(Ops.Z.method, TProjectionMethod::AugmentedSystem);
}

}  // namespace
}  // namespace telvo::constrained
