// The positioning grid of the editing view: the plane the view direction chooses, lines on whole
// multiples of the step in the user's coordinates from an odd box corner, snap points and the
// outer rectangle; the inside test of the rectangle on the screen; the item code and the ruler.

#include <gtest/gtest.h>

#include <cmath>

#include "views/SourceEditGrid.h"

namespace telvo {
namespace {

const TPt3D Lower(0.37, -1.13, 0.21), Upper(10.37, 6.87, 3.21);
const TPt3D Align(2.5, 3.25, 1.75);

TEST(PositioningGrid, ViewDirectionChoosesThePlaneThroughTheEditedItem) {
  struct TCase {
    float Azimuth, Elevation;
    uint16_t Normal;
    double Kept;
  } Cases[] = {{0, 45, 2, Align.z}, {90, -45, 2, Align.z}, {90, 44, 1, Align.y}, {-90, 0, 1, Align.y},
               {30, 10, 0, Align.x}, {170, 0, 0, Align.x}, {-136, 0, 0, Align.x}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << C.Azimuth << " " << C.Elevation);
    const TPositioningGrid G = BuildPositioningGrid(C.Azimuth, C.Elevation, Align, Lower, Upper);
    EXPECT_EQ(G.XYZ_IsNOTDominating, C.Normal);
    ASSERT_FALSE(G.SnapPoints.empty());
    for (const TSPt3D& P : G.SnapPoints) {
      const float v = C.Normal == 0 ? P.x : C.Normal == 1 ? P.y : P.z;
      EXPECT_FLOAT_EQ(v, static_cast<float>(C.Kept));
    }
  }
}

TEST(PositioningGrid, LinesFallOnWholeMultiplesOfTheStepInUserCoordinates) {
  const TPositioningGrid G = BuildPositioningGrid(0, 90, Align, Lower, Upper);
  ASSERT_EQ(G.XYZ_IsNOTDominating, 2);
  EXPECT_FLOAT_EQ(G.Span1, 10);
  EXPECT_FLOAT_EQ(G.Span2, 8);
  ASSERT_GT(G.Count1, 1);
  ASSERT_GT(G.Count2, 1);
  // The first Count1 lines cross the first axis (x), the next Count2 the second (y).
  for (int32_t i = 0; i < G.Count1 + G.Count2; ++i) {
    const bool First = i < G.Count1;
    const TSPt3D& A = G.Lines[static_cast<std::size_t>(i)][0];
    const double User = First ? A.x + Lower.x : A.y + Lower.y;
    const double Step = First ? G.Step1 : G.Step2;
    EXPECT_NEAR(User / Step, std::round(User / Step), 1e-4) << i;
    EXPECT_GE(First ? A.x : A.y, -1e-5);
    EXPECT_LE(First ? A.x : A.y, (First ? G.Span1 : G.Span2) + 1e-5);
  }
  // Line ends, every intersection and the five points of the outer rectangle are snap points.
  EXPECT_EQ(G.SnapPoints.size(),
            static_cast<std::size_t>(2 * (G.Count1 + G.Count2) + G.Count1 * G.Count2 + 5));
  EXPECT_FLOAT_EQ(G.OuterCorners3D[2].x, 10);
  EXPECT_FLOAT_EQ(G.OuterCorners3D[2].y, 8);
}

TEST(PositioningGrid, OuterSquareInsideTestUsesTheScreenCorners) {
  TOuterSquare S;
  S.Corners2D = {TDevicePoint{10, 10}, TDevicePoint{110, 20}, TDevicePoint{100, 120}, TDevicePoint{0, 100}};
  S.MinX = 0, S.MinY = 10, S.MaxX = 110, S.MaxY = 120;
  for (std::size_t k = 0; k < 4; ++k) {
    const TDevicePoint& A = S.Corners2D[(k + 3) % 4];
    const TDevicePoint& B = S.Corners2D[k];
    S.XdiffDivYdiff[k] = static_cast<double>(B.X - A.X) / (B.Y - A.Y);
  }
  EXPECT_TRUE(PointInOuterSquare(S, 55, 60));
  EXPECT_FALSE(PointInOuterSquare(S, 2, 12));     // inside the box, outside the edge
  EXPECT_FALSE(PointInOuterSquare(S, 200, 60));   // outside the box
  EXPECT_FALSE(PointInOuterSquare(S, 105, 115));
}

TEST(PositioningGrid, ItemCodesAndRulerText) {
  EXPECT_EQ(PointNoPlus1AndSouRec(0, TSourceReceiverTypes::Point), 10);
  EXPECT_EQ(PointNoPlus1AndSouRec(4, TSourceReceiverTypes::PointArray), 50);
  EXPECT_EQ(PointNoPlus1AndSouRec(2, TSourceReceiverTypes::Receiver), 31);
  EXPECT_EQ(RulerText(true, 1, false, 12, 3.5f, 6), "Distance from Receiver 1    to Source   12   is 3.500  metres");  // three decimals for metres
  EXPECT_EQ(LengthOfLargestDistString(12.5f), 4);
}

}  // namespace
}  // namespace telvo
