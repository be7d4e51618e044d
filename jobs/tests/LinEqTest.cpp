/*
 * Checks a linear equation solver, a bounds-checked vector and three number helpers. A system is
 * entered as a matrix with one extra column for the right-hand side; solve returns false when it
 * finds no usable pivot, and otherwise getCitem gives the solution, from the place where the
 * right-hand side stood.
 */
#include "jobs/LinEq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace telvo;

namespace {

using TRows = std::vector<std::vector<long double>>;  // coefficients, then the right-hand side

// Each row must hold one value more than there are rows.
TLinEq System(const TRows& Rows) {
  TLinEq E(static_cast<int32_t>(Rows.size()));
  for (size_t R = 0; R < Rows.size(); ++R)
    for (size_t C = 0; C < Rows[R].size(); ++C)
      E.setMitem(static_cast<int32_t>(R), static_cast<int32_t>(C), Rows[R][C]);
  return E;
}

TEST(LinEq, SolvesTheTableOfSystems) {
  struct TCase {
    const char* Name;
    TRows Rows;
    std::vector<long double> Solution;
  };
  // In the accuracy case, a pivot of 1e-20 would scale the first row by 1e20 and drown the second
  // row's 1 and 2 in rounding, giving 0 for the first unknown instead of about 1.
  const TCase Cases[] = {
      {"one unknown", {{4, 2}}, {0.5L}},
      {"diagonal", {{2, 0, 4}, {0, -4, 2}}, {2, -0.5L}},
      {"zero in the first pivot, rows swapped",
       {{0, 2, 1, 7}, {1, 1, 1, 6}, {2, 1, -1, 1}},
       {1, 2, 3}},
      {"needs pivoting for accuracy",
       {{1e-20L, 1, 1}, {1, 1, 2}},
       {1.0L / (1 - 1e-20L), (1 - 2e-20L) / (1 - 1e-20L)}},
      {"4 x 4",
       {{4, -1, 0, 0, 3}, {-1, 4, -1, 0, 2}, {0, -1, 4, -1, 2}, {0, 0, -1, 3, 2}},
       {1, 1, 1, 1}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLinEq E = System(C.Rows);
    ASSERT_TRUE(E.solve());
    for (size_t I = 0; I < C.Solution.size(); ++I)
      EXPECT_NEAR(static_cast<double>(E.getCitem(static_cast<int32_t>(I))),
                  static_cast<double>(C.Solution[I]), 1e-15);
  }
}

TEST(LinEq, SingularSystemsFail) {
  // Failure doesn't mean that no solution exists: the dependent rows have infinitely many, and the
  // tiny pivot has one.
  const TRows Cases[] = {
      {{1, 2, 3, 1}, {4, 5, 6, 2}, {1, 2, 3, 5}},  // two identical rows of coefficients
      {{0, 0, 1}, {0, 0, 2}},                      // a column of zeros
      {{1e-61L, 1}},                               // the pivot is below 1e-60
      {{1, 1, 2}, {2, 2, 4}},                      // dependent rows
  };
  for (const TRows& Rows : Cases) {
    TLinEq E = System(Rows);
    EXPECT_FALSE(E.solve());
  }
  // Just above the limit the same shape solves: 4e-60 / 2e-60 = 2.
  TLinEq Tiny = System({{2e-60L, 4e-60L}});
  ASSERT_TRUE(Tiny.solve());
  EXPECT_NEAR(static_cast<double>(Tiny.getCitem(0)), 2.0, 1e-15);
}

TEST(LinEq, IndicesOutsideAVectorRaise) {
  TEVect V(3);
  EXPECT_EQ(V.fsize(), 3);
  EXPECT_EQ(V.getitem(2), 0.0L);
  for (int32_t I : {-1, 3}) {
    try {
      V.setitem(I, 1);
      FAIL() << I;
    } catch (const MyVectException& E) {
      EXPECT_STREQ(E.what(), "LinEq:index out of vector boundary");
    }
    EXPECT_THROW(V.getitem(I), MyVectException);
  }
  TLinEq E(2);
  EXPECT_THROW(E.setMitem(0, 3, 1), MyVectException);
  EXPECT_THROW(E.getCitem(2), MyVectException);
  // The right-hand side is the matrix's last column, so the value reappears at row 1, column 2.
  EXPECT_NO_THROW(E.setCitem(1, 5));
  EXPECT_EQ(E.getMitem(1, 2), 5.0L);
}

TEST(LinEq, VectorArithmetic) {
  TEVect A(3), B(3);
  for (int32_t I = 0; I < 3; ++I) {
    A.setitem(I, I + 1);
    B.setitem(I, 10 * (I + 1));
  }
  TEVect C = A.copy();
  // C runs through 4, 8, 12 and, less A, 3, 6, 9; submul then makes its first element 3 - 0.5 * 10
  // = -2.
  C.mult(4);
  EXPECT_EQ(C.getitem(2), 12.0L);
  C.sub(A);
  EXPECT_EQ(C.getitem(1), 6.0L);
  C.submul(B, 0.5L);
  EXPECT_EQ(C.getitem(0), -2.0L);
  EXPECT_EQ(A.getitem(0), 1.0L);  // the copy is its own
  C.clear();
  EXPECT_EQ(C.getitem(2), 0.0L);
  EXPECT_EQ(TEVect::createnull(2).getitem(1), 0.0L);
}

TEST(WaveHelpers, NextPowerOfTwo) {
  // The result is the smallest power of two not below N - 1, so 5 gives 4 and 6 gives 8; 1 gives
  // 0. Beyond 2^30 + 1 the next power no longer fits an int32_t.
  const std::pair<int32_t, int32_t> Cases[] = {{2, 1},       {3, 2},       {5, 4},         {6, 8},
                                               {1025, 1024}, {1026, 2048}, {65537, 65536}, {1, 0}};
  for (const auto& [N, Want] : Cases) EXPECT_EQ(NextPowerOfTwo(N), Want) << N;
  EXPECT_EQ(NextPowerOfTwo(1073741825), 1073741824);
  EXPECT_THROW(NextPowerOfTwo(1073741826), Exception);
}

TEST(WaveHelpers, FloorModTakesTheSignOfTheDivisor) {
  struct TCase {
    double X, Y, Want;
  };
  // std::fmod would keep the sign of X. Here the result is X - Y * floor(X / Y), so -1 and 360
  // give -1 + 360 = 359.
  const TCase Cases[] = {{-1, 360, 359}, {1, -360, -359}, {370, 360, 10}, {-370, -360, -10},
                         {720, 360, 0},  {-720, 360, 0},  {2.5, 1, 0.5},  {-0.25, 1, 0.75}};
  for (const TCase& C : Cases) EXPECT_DOUBLE_EQ(FloorMod(C.X, C.Y), C.Want) << C.X << " " << C.Y;
}

TEST(WaveHelpers, PowerOfTwoNotBelow) {
  struct TCase {
    double A;
    int32_t Want, Exponent;
  };
  // The smallest result is 2, even for zero and negative input.
  const TCase Cases[] = {
      {-5, 2, 1}, {0, 2, 1},        {2, 2, 1},        {2.5, 4, 2},
      {4, 4, 2},  {1000, 1024, 10}, {1025, 2048, 11}, {1073741824.0, 1073741824, 30}};
  for (const TCase& C : Cases) {
    // No case expects -1, so an exponent left unset would show.
    int32_t Exponent = -1;
    EXPECT_EQ(PowerOfTwoNotBelow(C.A, Exponent), C.Want) << C.A;
    EXPECT_EQ(Exponent, C.Exponent) << C.A;
  }
  int32_t Exponent = 0;
  EXPECT_THROW(PowerOfTwoNotBelow(1073741825.0, Exponent), Exception);
  EXPECT_THROW(PowerOfTwoNotBelow(std::nan(""), Exponent), Exception);
}

}  // namespace
