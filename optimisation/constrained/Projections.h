#pragma once
// Linear operators of the constrained optimiser and the three projections built from the
// constraint Jacobian A (m × n, m ≤ n): onto the null space of A, the least-squares multipliers,
// and the minimum-norm solutions of A·y = b. Four interchangeable factorizations; a failed
// augmented-system or QR factorization falls back to the SVD and says so in the debug log.

#include <Eigen/Dense>

#include <memory>

namespace telvo::constrained {

class TLinearOperator {
 public:
  virtual ~TLinearOperator() = default;
  virtual void call(const Eigen::VectorXd& x, Eigen::VectorXd& res) const = 0;
};

// res = v ⊙ x
class TLinOp_VectorBy : public TLinearOperator {
 public:
  explicit TLinOp_VectorBy(const Eigen::VectorXd& _v = {}) : v(_v) {}
  void update(const Eigen::VectorXd& _v) { v = _v; }
  void call(const Eigen::VectorXd& x, Eigen::VectorXd& res) const override {
    res = v.cwiseProduct(x);
  }
  Eigen::VectorXd v;
};

// res = M·x with M read as a symmetric matrix (its upper triangle).
class TLinOp_SymmMatrixBy : public TLinearOperator {
 public:
  explicit TLinOp_SymmMatrixBy(const Eigen::MatrixXd& H = {}) : M(H) {}
  void update(const Eigen::MatrixXd& H) { M = H; }
  void call(const Eigen::VectorXd& x, Eigen::VectorXd& res) const override {
    res = M.selfadjointView<Eigen::Upper>() * x;
  }
  Eigen::MatrixXd M;
};

class TLinOp_Identity : public TLinearOperator {
 public:
  void update() {}
  void call(const Eigen::VectorXd& x, Eigen::VectorXd& res) const override { res = x; }
};

enum class TProjectionMethod {
  NormalEquation,
  AugmentedSystem,
  QRFactorization,
  SVDFactorization,
  None
};

// ‖A·z‖₂ / (‖A‖_F·‖z‖₂), 0 when either norm is 0.
double orthogonalityMeasure(const Eigen::MatrixXd& A, const Eigen::VectorXd& z);

// What the three projections share: A, its factorization and the solves on it. Each operator
// factors A for itself.
class TLinOp_projection : public TLinearOperator {
 public:
  TLinOp_projection(const Eigen::MatrixXd& Amat, double orth_tolerance, int max_refinement,
                    double _tol, TProjectionMethod _method);
  // Re-factors for a new A, starting again from the method asked for.
  void update(const Eigen::MatrixXd& Amat, TProjectionMethod _method);

  TProjectionMethod method = TProjectionMethod::AugmentedSystem;  // the one in use
  Eigen::MatrixXd A, AT, A_AT, K;
  Eigen::MatrixXd Q, R, QT, RT;
  Eigen::MatrixXd U, UT, V, VT;
  Eigen::VectorXd s, sm1;
  Eigen::VectorXi P;  // column order of the pivoted QR: column j of Aᵀ·Π is column P[j] of Aᵀ
  int n = 0, m = 0;
  double orth_tol = 1e-12;
  int max_refin = 3;
  double tol = 1e-15;

 protected:
  // v with Aᵀ·v the row-space part of x (normal equations, QR or SVD).
  Eigen::VectorXd multipliersOf(const Eigen::VectorXd& x) const;
  // The solution of K·u = rhs.
  Eigen::VectorXd solveAugmented(const Eigen::VectorXd& rhs) const;

  Eigen::LLT<Eigen::MatrixXd> Cholesky;
  Eigen::FullPivLU<Eigen::MatrixXd> AugmentedLU;

 private:
  void factor();
  void factorSvd();
};

class TLinOp_null_space : public TLinOp_projection {
 public:
  using TLinOp_projection::TLinOp_projection;
  void call(const Eigen::VectorXd& x, Eigen::VectorXd& res) const override;
  // Refinements made by the last call.
  mutable int last_refinements = 0;
};

class TLinOp_least_squares : public TLinOp_projection {
 public:
  using TLinOp_projection::TLinOp_projection;
  void call(const Eigen::VectorXd& x, Eigen::VectorXd& res) const override;
};

class TLinOp_row_space : public TLinOp_projection {
 public:
  using TLinOp_projection::TLinOp_projection;
  void call(const Eigen::VectorXd& b, Eigen::VectorXd& res) const override;
};

class TProjectionOperators {
 public:
  static constexpr double DefaultTol = 1e-15;
  static constexpr double DefaultOrthTolerance = 1e-12;
  static constexpr int DefaultMaxRefinement = 3;

  TProjectionOperators(const Eigen::MatrixXd& Amat, TProjectionMethod _method,
                       double orth_tolerance = DefaultOrthTolerance,
                       int max_refinement = DefaultMaxRefinement, double tol = DefaultTol);
  void update(const Eigen::MatrixXd& Amat, TProjectionMethod _method);

  TLinOp_null_space Z;
  TLinOp_least_squares LS;
  TLinOp_row_space Y;
};

}  // namespace telvo::constrained
