/*
 * Checks the point, vector, matrix and angle helpers on small inputs whose results can be worked
 * out by hand. Results that come out exactly are compared with EXPECT_EQ, while those that pass
 * through roots or trigonometry get a tolerance. Many helpers return their vector through a
 * reference argument, so the tests declare the target first and examine it after the call. The
 * last test switches the shared decimal separator and puts the point back, because other number
 * texts are expected with a point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "core/NumberFormat.h"
#include "core/Records.h"
#include "core/TextHelpers.h"

using namespace telvo;

namespace {

// With the default tolerance of 0 the coordinates must match exactly.
void ExpectPt(const TPt3D& P, double X, double Y, double Z, double Tol = 0) {
  EXPECT_NEAR(P.x, X, Tol);
  EXPECT_NEAR(P.y, Y, Tol);
  EXPECT_NEAR(P.z, Z, Tol);
}
}  // namespace

TEST(Records, StoredLayoutsArePacked) {
  TSPt2D P;
  // The offset is measured in bytes, so padding slipped in before the member would fail here.
  EXPECT_EQ(reinterpret_cast<char*>(&P.PrincipalDirection) - reinterpret_cast<char*>(&P), 8);
  TFreqArr F{};
  // TFreqArr is indexed from 1, so F[8] is the last of Values[0..7]; TSFreqArr0 below starts at 0.
  F[1] = 63;
  F[8] = 8000;
  EXPECT_EQ(F.Values[0], 63);
  EXPECT_EQ(F.Values[7], 8000);
  TSFreqArr0 F0{};
  F0[0] = 1;
  EXPECT_EQ(F0.Values[0], 1);
}

TEST(Records, RoundAndTruncGoThroughWholeNumbers) {
  // Halves go to the even neighbour: 0.5 gives 0, 1.5 gives 2 and -2.5 gives -2.
  EXPECT_EQ(Round(TPt3D(0.5, 1.5, -2.5)), TPt3D(0, 2, -2));
  EXPECT_EQ(Trunc(TPt3D(-1.7, 1.7, 0)), TPt3D(-1, 1, 0));
  EXPECT_EQ(Round(TSPt3D(2.5f, -0.5f, 3.5f)), TSPt3D(2, 0, 4));
  EXPECT_EQ(Trunc(TSPt3D(-0.9f, 9.99f, -3.0f)), TSPt3D(0, 9, -3));
}

TEST(Records, EqualityComparesEveryCoordinate) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(TSPt3D(1, 2, 3) == TSPt3D(1, 2, 4));
  EXPECT_TRUE(TSPt3D(1, 2, 3) != TSPt3D(1, 2, 4));
  EXPECT_FALSE(TPt3D(1, 2, 3) == TPt3D(1, 2, 4));
  EXPECT_TRUE(TPt3D(1, 2, 3) != TPt3D(1, 2, 4));
  // Equality is numeric, not bytewise: the two zeros are equal, and a NaN makes a point unequal
  // even to itself.
  EXPECT_TRUE(TPt3D(0.0, 0, 0) == TPt3D(-0.0, 0, 0));
  EXPECT_FALSE(TPt3D(NaN, 0, 0) == TPt3D(NaN, 0, 0));
  EXPECT_TRUE(TPt3D(NaN, 0, 0) != TPt3D(NaN, 0, 0));
}

TEST(Records, ArithmeticIsCoordinateWise) {
  EXPECT_EQ(TPt3D(1, 2, 3) * TPt3D(4, 5, 6), TPt3D(4, 10, 18));
  EXPECT_EQ(TPt3D(1, 2, 3) + TPt3D(4, 5, 6), TPt3D(5, 7, 9));
  EXPECT_EQ(TPt3D(1, 2, 3) - TPt3D(4, 5, 6), TPt3D(-3, -3, -3));
  EXPECT_EQ(-TPt3D(1, -2, 3), TPt3D(-1, 2, -3));
  EXPECT_EQ(TPt3D(8, 4, 2) / TPt3D(2, 4, 8), TPt3D(4, 1, 0.25));
  EXPECT_EQ(TPt3D(1, 2, 3) * 2.0, TPt3D(2, 4, 6));
  // The fourth value of a TNormArr is dropped when a point is made from it.
  TNormArr N{0.6, 0.8, 0, 5};
  EXPECT_EQ(TPt3D(N), TPt3D(0.6, 0.8, 0));
  EXPECT_EQ(TSPt3D(N), TSPt3D(0.6f, 0.8f, 0));
}

TEST(Records, DivisionMultipliesByTheRoundedReciprocal) {
  EXPECT_EQ(TPt3D(1, 2, 3) / 4.0, TPt3D(0.25, 0.5, 0.75));
  // The reciprocal is rounded first and then multiplied, which can differ in the last bit from a
  // direct division; hence the exact comparison.
  const float Third = 1.0f / 3.0f;
  const TSPt3D R = TSPt3D(1, 7, 10) / 3.0f;
  EXPECT_EQ(R.x, 1.0f * Third);
  EXPECT_EQ(R.y, 7.0f * Third);
  EXPECT_EQ(R.z, 10.0f * Third);
}

TEST(Records, VectorHelpers) {
  TPt3D C;
  CrossProduct(TPt3D(1, 0, 0), TPt3D(0, 1, 0), C);
  EXPECT_EQ(C, TPt3D(0, 0, 1));
  TSPt3D CS;
  CrossProductS(TSPt3D(0, 1, 0), TSPt3D(0, 0, 1), CS);
  EXPECT_EQ(CS, TSPt3D(1, 0, 0));
  EXPECT_DOUBLE_EQ(DotProduct(TPt3D(1, 2, 3), TPt3D(4, -5, 6)), 12);
  // Only the first three values count: 1 * 6 = 6, and the 9 plays no part.
  EXPECT_DOUBLE_EQ(NormalDotVector(TNormArr{0, 0, 1, 9}, TPt3D(4, 5, 6)), 6);
  EXPECT_DOUBLE_EQ(NormalDotNormal(TNormArr{1, 0, 0, 1}, TNormArr{0.5, 1, 0, 2}), 0.5);
  EXPECT_DOUBLE_EQ(VectorLength(TPt3D(3, 4, 12)), 13);
  EXPECT_FLOAT_EQ(VectorLengthS(TSPt3D(3, 4, 12)), 13);
  EXPECT_DOUBLE_EQ(Distance(TPt3D(1, 1, 1), TPt3D(4, 5, 1)), 5);
  EXPECT_FLOAT_EQ(DistanceS(TSPt3D(1, 1, 1), TSPt3D(4, 5, 1)), 5);
  TPt3D D;
  EXPECT_DOUBLE_EQ(VectorAndDistance(TPt3D(1, 1, 1), TPt3D(1, 1, 3), D), 2);
  EXPECT_EQ(D, TPt3D(0, 0, 2));
  TMat3D M{{1, 2, 3, 4, 5, 6, 7, 8, 9}};
  TPt3D R;
  MatMulPt3D(TPt3D(1, 0, -1), M, R);
  // Each coordinate is the point times three consecutive matrix values: 1 - 3, 4 - 6, 7 - 9. The
  // transposed reading would give -6.
  EXPECT_EQ(R, TPt3D(-2, -2, -2));
}

TEST(Records, NormalisingTheZeroVector) {
  // The sevens show that a zero vector leaves the target untouched.
  TSPt3D U(7, 7, 7);
  NormalizeS(TSPt3D(0, 0, 0), U);
  EXPECT_EQ(U, TSPt3D(7, 7, 7));
  NormalizeS(TSPt3D(0, 3, 4), U);
  EXPECT_FLOAT_EQ(U.y, 0.6f);
  TPt3D V(0, 0, 0);
  EXPECT_FALSE(NormalizeInPlace(V));
  EXPECT_EQ(V, TPt3D(0, 0, 0));
  V = TPt3D(0, 0, -2);
  EXPECT_TRUE(NormalizeInPlace(V));
  EXPECT_EQ(V, TPt3D(0, 0, -1));
  TPt3D N;
  NormalizedVector(TPt3D(3, 0, 4), N);
  ExpectPt(N, 0.6, 0, 0.8, 1e-15);
}

TEST(Records, ProjectionsOnLinesAndSegments) {
  double Dist;
  TPt3D Foot, Foot2, Closest;
  // The foot at x = 5 lies beyond (2, 0, 0), so the line is not clamped there.
  ProjectPointOnLine(TPt3D(0, 0, 0), TPt3D(2, 0, 0), TPt3D(5, 3, 0), Dist, Foot, Foot2);
  ExpectPt(Foot, 5, 0, 0, 1e-12);
  EXPECT_EQ(Foot, Foot2);
  EXPECT_NEAR(Dist, 3, 1e-12);

  const TPt3D A(0, 0, 0), B(10, 0, 0), Dir = B - A;
  struct Case {
    TPt3D Q;
    TPt3D Expected;
  };
  // One point lies beyond B, one before A and one beside the segment.
  for (const Case& C : {Case{TPt3D(15, 2, 0), B}, Case{TPt3D(-3, 4, 0), A},
                        Case{TPt3D(4, 0, 3), TPt3D(4, 0, 0)}}) {
    ClosestPointOnSegment(A, B, Dir, C.Q, Dist, Foot, Closest);
    ExpectPt(Closest, C.Expected.x, C.Expected.y, C.Expected.z, 1e-12);
    // The distance belongs to the clamped point, not to the foot on the endless line.
    EXPECT_NEAR(Dist, Distance(C.Q, C.Expected), 1e-12);
  }
  // The foot is the unclamped projection even when the closest point is an end.
  ClosestPointOnSegment(A, B, Dir, TPt3D(15, 2, 0), Dist, Foot, Closest);
  ExpectPt(Foot, 15, 0, 0, 1e-12);
}

TEST(Records, AnglesAndDirections) {
  struct Case {
    TPt3D V;
    double Azimuth, Elevation;
  };
  const Case Cases[] = {
      {TPt3D(0, 0, 1), -std::numbers::pi / 2,
       std::numbers::pi / 2},  // x and y below the limit, y not positive
      {TPt3D(1, 0, 0), 0, 0},
      {TPt3D(0, 2, 0), std::numbers::pi / 2, 0},
      {TPt3D(0, 0, -1), -std::numbers::pi / 2, -std::numbers::pi / 2},
      {TPt3D(-1, 0, 1), std::numbers::pi, std::numbers::pi / 4},
      {TPt3D(1, -1, 0), -std::numbers::pi / 4, 0},
  };
  for (const auto& C : Cases) {
    // The angles are single precision, which is why 1e-6 is allowed.
    float Az, El;
    VectorToAngles(C.V, Az, El);
    EXPECT_NEAR(Az, C.Azimuth, 1e-6);
    EXPECT_NEAR(El, C.Elevation, 1e-6);
  }
  TPt3D V;
  AnglesToVector(V, static_cast<float>(std::numbers::pi / 2), 0);
  ExpectPt(V, 0, 1, 0, 1e-7);
  AnglesToVector(V, 0, static_cast<float>(std::numbers::pi / 2));
  ExpectPt(V, 0, 0, 1, 1e-7);
  EXPECT_EQ(AnglesToXZAngle(1.0f, 0.0f), 0.0f);
  EXPECT_NEAR(AnglesToXZAngle(0.0f, static_cast<float>(std::numbers::pi / 4)), std::numbers::pi / 4,
              1e-6);
  // Azimuth pi turns the vector towards -x, so an elevation of pi / 4 becomes 3 * pi / 4 measured
  // from +x.
  EXPECT_NEAR(AnglesToXZAngle(static_cast<float>(std::numbers::pi),
                              static_cast<float>(std::numbers::pi / 4)),
              3 * std::numbers::pi / 4, 1e-6);
}

TEST(Records, PointToStrFollowsTheDecimalSeparator) {
  EXPECT_EQ(PointToStr(2, 1, -2.5, 3.14159), "(x,y,z) = (1.00, -2.50, 3.14)");
  SetDecimalSeparator(',');
  // With a decimal comma the coordinates are parted by semicolons, so the two uses of the comma
  // cannot be confused.
  EXPECT_EQ(PointToStr(1, 1, 2, 3), "(x,y,z) = (1,0; 2,0; 3,0)");
  SetDecimalSeparator('.');
}
