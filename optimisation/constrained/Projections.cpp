/*
 * Factors the constraint Jacobian A once per operator and answers the null-space, multiplier and
 * row-space calls by solves on that factorization. Construction and update store A, pick the
 * method and run the factorization, which may switch the method to the SVD; the calls then branch
 * on the method in use, not on the one requested. A new Jacobian therefore has to go through
 * update before the next call.
 */
#include "optimisation/constrained/Projections.h"

#include <cmath>
#include <stdexcept>

#include "platform/DebugLog.h"

namespace telvo::constrained {

namespace {

constexpr const char* SvdFallbackNotice =
    "Singular Jacobian matrix. Using dense SVD decomposition to perform the factorizations.";

}  // namespace

// The division makes the measure independent of the scale of A and z and keeps it within 0 to 1,
// apart from rounding. A = [1 0] and z = (1, 1) give 1/√2 ≈ 0.71; a z in the null space gives 0.
double orthogonalityMeasure(const Eigen::MatrixXd& A, const Eigen::VectorXd& z) {
  const double zNorm = z.norm();
  const double ANorm = A.norm();  // Frobenius
  if (zNorm == 0.0 || ANorm == 0.0) return 0.0;
  return (A * z).norm() / (ANorm * zNorm);
}

TLinOp_projection::TLinOp_projection(const Eigen::MatrixXd& Amat, double orth_tolerance,
                                     int max_refinement, double _tol, TProjectionMethod _method)
    : orth_tol(orth_tolerance), max_refin(max_refinement), tol(_tol) {
  // The tolerances are set before this runs, because the QR and SVD factorizations read tol.
  update(Amat, _method);
}

void TLinOp_projection::update(const Eigen::MatrixXd& Amat, TProjectionMethod _method) {
  A = Amat;
  AT = A.transpose();
  m = static_cast<int>(A.rows());
  n = static_cast<int>(A.cols());
  method = _method == TProjectionMethod::None ? TProjectionMethod::AugmentedSystem : _method;
  factor();
}

void TLinOp_projection::factor() {
  switch (method) {
    case TProjectionMethod::NormalEquation:
      A_AT = A * AT;
      Cholesky.compute(A_AT);
      // This method has no fallback: dependent rows of A end in an exception, not in a switch to
      // the SVD.
      if (Cholesky.info() != Eigen::Success)
        throw std::runtime_error(
            "The normal-equation matrix of the constraint Jacobian is not positive definite: the "
            "constraints are linearly dependent.");
      break;
    case TProjectionMethod::AugmentedSystem: {
      // K = [I Aᵀ; A 0]. Solving with (x, 0) gives z + Aᵀ·w = x and A·z = 0, so z is the
      // projection and w the multipliers; solving with (0, b) gives the minimum-norm y with A·y =
      // b.
      K = Eigen::MatrixXd::Zero(n + m, n + m);
      K.topLeftCorner(n, n).setIdentity();
      K.topRightCorner(n, m) = AT;
      K.bottomLeftCorner(m, n) = A;
      AugmentedLU.compute(K);
      // Eigen has no symmetric indefinite factorization that reports failure: a rank below
      // n + m is the failure here (two equal rows of A make K singular).
      if (AugmentedLU.rank() < n + m) {
        platform::DebugLog(SvdFallbackNotice);
        method = TProjectionMethod::SVDFactorization;
        factorSvd();
      }
      break;
    }
    case TProjectionMethod::QRFactorization: {
      if (n < m) throw std::runtime_error("QR factorization not applicable AT.Rows < AT.Cols");
      Eigen::ColPivHouseholderQR<Eigen::MatrixXd> QRF(AT);
      Q = QRF.householderQ() * Eigen::MatrixXd::Identity(n, m);
      R = QRF.matrixR().topRows(m).triangularView<Eigen::Upper>();
      QT = Q.transpose();
      RT = R.transpose();
      P = QRF.colsPermutation().indices().cast<int>();
      // With no constraints there is no last row to read. Otherwise that row of the triangular R
      // holds just its diagonal entry, which column pivoting makes the smallest, so a value below
      // tol means dependent constraints. The negated comparison also sends NaN to the SVD.
      if (m > 0) {
        const double LastRowMax = R.row(m - 1).cwiseAbs().maxCoeff();
        if (!(LastRowMax >= tol)) {
          platform::DebugLog(SvdFallbackNotice);
          method = TProjectionMethod::SVDFactorization;
          factorSvd();
        }
      }
      break;
    }
    case TProjectionMethod::SVDFactorization:
    case TProjectionMethod::None:
      method = TProjectionMethod::SVDFactorization;
      factorSvd();
      break;
  }
}

void TLinOp_projection::factorSvd() {
  Eigen::BDCSVD<Eigen::MatrixXd> Svd(A, Eigen::ComputeThinU | Eigen::ComputeThinV);
  const Eigen::VectorXd& All = Svd.singularValues();
  int Kept = 0;
  while (Kept < All.size() && All[Kept] > tol) ++Kept;  // sorted in decreasing order
  // Dropping the small singular values keeps their reciprocals out of sm1. Values (3, 2, 1e-17)
  // with tol = 1e-15 keep two, and U and V are cut to the same two columns.
  s = All.head(Kept);
  sm1 = s.cwiseInverse();
  U = Svd.matrixU().leftCols(Kept);
  V = Svd.matrixV().leftCols(Kept);
  UT = U.transpose();
  VT = V.transpose();
}

Eigen::VectorXd TLinOp_projection::multipliersOf(const Eigen::VectorXd& x) const {
  switch (method) {
    case TProjectionMethod::NormalEquation:
      return Cholesky.solve(A * x);
    case TProjectionMethod::QRFactorization: {
      const Eigen::VectorXd u = R.triangularView<Eigen::Upper>().solve(QT * x);
      Eigen::VectorXd v = Eigen::VectorXd::Zero(m);
      // The triangular solve gives the multipliers in pivoted order, and this puts them back in
      // the order of A's rows. With P = (1, 0), u[0] belongs to v[1].
      for (int j = 0; j < m; ++j) v[P[j]] = u[j];
      return v;
    }
    default:
      // Reached for the SVD; both callers handle the augmented system before they come here.
      return U * sm1.cwiseProduct(VT * x);
  }
}

Eigen::VectorXd TLinOp_projection::solveAugmented(const Eigen::VectorXd& rhs) const {
  return AugmentedLU.solve(rhs);
}

void TLinOp_null_space::call(const Eigen::VectorXd& x, Eigen::VectorXd& res) const {
  // This const call writes the counter, so threads must not share one operator.
  last_refinements = 0;
  if (method == TProjectionMethod::AugmentedSystem) {
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(n + m);
    rhs.head(n) = x;
    Eigen::VectorXd zw = solveAugmented(rhs);
    while (orthogonalityMeasure(A, zw.head(n)) > orth_tol && last_refinements < max_refin) {
      // Iterative refinement: the residual of the full system is solved for and added, until A·z
      // is small enough or max_refin is used up.
      const Eigen::VectorXd r = rhs - K * zw;
      zw += solveAugmented(r);
      ++last_refinements;
    }
    res = zw.head(n);
    return;
  }
  // Subtracts the row-space part of x. For A = [1 1] and x = (3, 1) the multiplier is 4/2 = 2 and
  // the result (1, -1). The loop below projects the result again to remove what rounding left.
  res = x - AT * multipliersOf(x);
  while (orthogonalityMeasure(A, res) > orth_tol && last_refinements < max_refin) {
    res -= AT * multipliersOf(res);
    ++last_refinements;
  }
}

void TLinOp_least_squares::call(const Eigen::VectorXd& x, Eigen::VectorXd& res) const {
  if (method == TProjectionMethod::AugmentedSystem) {
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(n + m);
    rhs.head(n) = x;
    res = solveAugmented(rhs).tail(m);
    return;
  }
  res = multipliersOf(x);
}

void TLinOp_row_space::call(const Eigen::VectorXd& b, Eigen::VectorXd& res) const {
  switch (method) {
    case TProjectionMethod::NormalEquation:
      res = AT * Cholesky.solve(b);
      break;
    case TProjectionMethod::QRFactorization: {
      Eigen::VectorXd u(m);
      // The reverse of the reordering in multipliersOf: b is gathered into pivoted order before
      // the solve with Rᵀ.
      for (int j = 0; j < m; ++j) u[j] = b[P[j]];
      const Eigen::VectorXd w = RT.triangularView<Eigen::Lower>().solve(u);
      res = Q * w;
      break;
    }
    case TProjectionMethod::AugmentedSystem: {
      Eigen::VectorXd rhs = Eigen::VectorXd::Zero(n + m);
      rhs.tail(m) = b;
      res = solveAugmented(rhs).head(n);
      break;
    }
    default:
      res = V * sm1.cwiseProduct(UT * b);
      break;
  }
}

TProjectionOperators::TProjectionOperators(const Eigen::MatrixXd& Amat, TProjectionMethod _method,
                                           double orth_tolerance, int max_refinement, double tol)
    : Z(Amat, orth_tolerance, max_refinement, tol, _method),
      LS(Amat, orth_tolerance, max_refinement, tol, _method),
      Y(Amat, orth_tolerance, max_refinement, tol, _method) {}

void TProjectionOperators::update(const Eigen::MatrixXd& Amat, TProjectionMethod _method) {
  // The three operators must describe the same A, since a step combines their results.
  Z.update(Amat, _method);
  LS.update(Amat, _method);
  Y.update(Amat, _method);
}

}  // namespace telvo::constrained
