#pragma once
// A dense N x N linear equation solver in extended precision (the surround decoding fits its
// loudspeaker coefficients with it), and small integer and floating helpers of the wave
// responses.

#include <cstdint>
#include <vector>

#include "core/Exceptions.h"

namespace telvo {

// An index outside a vector.
class MyVectException : public Exception {
 public:
  MyVectException() : Exception("LinEq:index out of vector boundary") {}
};

// A vector of fsize extended values, indices 0..fsize - 1.
class TEVect {
 public:
  // All values 0 (the values of create were left undefined; here they start at 0 as well).
  explicit TEVect(int32_t size);
  static TEVect createnull(int32_t size) { return TEVect(size); }

  int32_t fsize() const { return static_cast<int32_t>(fp.size()); }
  void clear();
  long double getitem(int32_t i) const;
  void setitem(int32_t i, long double value);
  // Every value times z.
  void mult(long double z);
  // self - v, element by element.
  void sub(const TEVect& v);
  // self - z * v.
  void submul(const TEVect& v, long double z);
  TEVect copy() const { return *this; }

 private:
  std::vector<long double> fp;
};

// equs rows of equs + 1 values: the coefficients of columns 0..equs - 1, then the right-hand
// side. After a successful solve the right-hand side of row i is unknown i.
class TLinEq {
 public:
  explicit TLinEq(int32_t dim);

  int32_t equs() const { return static_cast<int32_t>(vec.size()); }
  long double getMitem(int32_t row, int32_t col) const { return Row(row).getitem(col); }
  void setMitem(int32_t row, int32_t col, long double z) { Row(row).setitem(col, z); }
  long double getCitem(int32_t row) const { return Row(row).getitem(equs()); }
  void setCitem(int32_t row, long double z) { Row(row).setitem(equs(), z); }

  // Gauss-Jordan elimination with partial pivoting. False for a singular system (a pivot below
  // 1e-60); the rows are then left as far as the elimination got.
  bool solve();

 private:
  const TEVect& Row(int32_t row) const;
  TEVect& Row(int32_t row);

  std::vector<TEVect> vec;
};

// The power of two not below N - 1 (N >= 2; N = 2 gives 1). N below 2 gives 0; raises when
// the power does not fit 32 bits.
int32_t NextPowerOfTwo(int32_t N);
// X - Y * Floor(X / Y): a floating modulo with the sign of Y.
double FloorMod(double X, double Y);
// The smallest power of two that is at least A and at least 2, with its exponent. Raises when
// A is above 2^30 or not a number.
int32_t PowerOfTwoNotBelow(double A, int32_t& Exponent);

}  // namespace telvo
