/*
 * Solves dense linear systems in place by Gauss-Jordan elimination and adds three small numeric
 * helpers. A caller fills the coefficients and right-hand sides, calls solve once and reads the
 * unknowns from the last column. Since solve overwrites the coefficients, they must be set again
 * before another system is solved.
 */
#include "jobs/LinEq.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace telvo {

namespace {
constexpr long double SingularPivot = 1e-60L;
}

TEVect::TEVect(int32_t size) : fp(static_cast<size_t>(size > 0 ? size : 0), 0.0L) {}

void TEVect::clear() {
  for (long double& X : fp) X = 0;
}

long double TEVect::getitem(int32_t i) const {
  if (i < 0 || i >= fsize()) throw MyVectException();
  return fp[static_cast<size_t>(i)];
}

void TEVect::setitem(int32_t i, long double value) {
  if (i < 0 || i >= fsize()) throw MyVectException();
  fp[static_cast<size_t>(i)] = value;
}

void TEVect::mult(long double z) {
  for (long double& X : fp) X *= z;
}

// The loop follows this vector's length: extra values in v are ignored, while a shorter v throws
// after the leading elements have already changed.
void TEVect::sub(const TEVect& v) {
  for (int32_t I = 0; I < fsize(); ++I) fp[static_cast<size_t>(I)] -= v.getitem(I);
}

void TEVect::submul(const TEVect& v, long double z) {
  for (int32_t I = 0; I < fsize(); ++I) fp[static_cast<size_t>(I)] -= z * v.getitem(I);
}

TLinEq::TLinEq(int32_t dim) {
  const int32_t N = dim > 0 ? dim : 0;
  vec.assign(static_cast<size_t>(N), TEVect(N + 1));
}

const TEVect& TLinEq::Row(int32_t row) const {
  if (row < 0 || row >= equs()) throw MyVectException();
  return vec[static_cast<size_t>(row)];
}

TEVect& TLinEq::Row(int32_t row) {
  if (row < 0 || row >= equs()) throw MyVectException();
  return vec[static_cast<size_t>(row)];
}

bool TLinEq::solve() {
  const int32_t N = equs();
  for (int32_t K = 0; K < N; ++K) {
    // The first of the rows with the largest magnitude in column K.
    int32_t Pivot = K;
    long double Largest = std::fabs(getMitem(K, K));
    for (int32_t R = K + 1; R < N; ++R) {
      const long double M = std::fabs(getMitem(R, K));
      if (M > Largest) {
        Largest = M;
        Pivot = R;
      }
    }
    if (Largest < SingularPivot) return false;
    if (Pivot != K) std::swap(vec[static_cast<size_t>(Pivot)], vec[static_cast<size_t>(K)]);
    // With the pivot scaled to 1, the entry of another row in column K is exactly the multiple of
    // row K to subtract.
    Row(K).mult(1.0L / getMitem(K, K));
    // Rows above K are cleared too, so no back substitution is needed afterwards.
    for (int32_t I = 0; I < N; ++I) {
      if (I == K) continue;
      const long double Factor = getMitem(I, K);
      if (std::fabs(Factor) > SingularPivot) Row(I).submul(Row(K), Factor);
    }
  }
  return true;
}

// For N = 6 the target is 5 and P runs 1, 2, 4, 8, giving 8.
int32_t NextPowerOfTwo(int32_t N) {
  if (N < 2) return 0;
  // Whole numbers throughout: 2^Ceil(log2(N - 1)) without rounding doubt at exact powers.
  int64_t P = 1;
  while (P < static_cast<int64_t>(N) - 1) P *= 2;
  if (P > INT32_MAX) throw Exception("No 32-bit power of two is at least " + std::to_string(N - 1));
  return static_cast<int32_t>(P);
}

// FloorMod(-1, 8) is -1 - 8 * (-1) = 7, where std::fmod would give -1.
double FloorMod(double X, double Y) { return X - Y * std::floor(X / Y); }

int32_t PowerOfTwoNotBelow(double A, int32_t& Exponent) {
  // The negated test also catches NaN, and the bound keeps the doubling of P within 32 bits.
  if (!(A <= 1073741824.0))
    throw Exception("No 32-bit power of two is at least " + std::to_string(A));
  int32_t P = 2;
  Exponent = 1;
  while (P < A) {
    P *= 2;
    ++Exponent;
  }
  return P;
}

}  // namespace telvo
