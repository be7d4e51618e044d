#pragma once
// What the source and receiver editing view computes without drawing: the positioning grid on
// the axis-parallel plane through the edited item (which plane the view direction chooses, its
// lines on whole multiples of a round step in the user's coordinates, its snap points and outer
// rectangle), the point inside the outer rectangle, the bisection that places an item anywhere
// on the grid under the mouse, the code of an item chosen with the right button and the text of
// the distance ruler. The widget (views/ui/SourcesEdit.h) draws these and sends the messages.
// Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "views/SourceReceiverPicking.h"
#include "views/View3D.h"

namespace telvo {

// The points of the tabulation editor, user coordinates.
struct TTabulatePointsDrawInfo {
  std::vector<TPt3D> PointArray;
};

struct TPositioningGrid {
  uint16_t XYZ_IsNOTDominating = 2;  // axis normal to the grid: 0 x, 1 y, 2 z
  int Axis1 = 0, Axis2 = 1;          // the plane's first and second axis
  float Span1 = 0, Span2 = 0;        // metres, internal coordinates run from 0
  float First1 = 0, First2 = 0;      // the first line, metres from 0
  float Step1 = 1, Step2 = 1;        // deltaX, deltaY
  int32_t Count1 = 0, Count2 = 0;
  std::vector<std::array<TSPt3D, 2>> Lines;  // in drawing order
  std::vector<TSPt3D> SnapPoints;
  std::array<TSPt3D, 4> OuterCorners3D{};  // (0, 0), (span1, 0), (span1, span2), (0, span2)
};

// The grid through GridAlignPoint (internal coordinates) for a view of the given angles (degrees)
// over the room box from BoxMin to BoxMax (user coordinates, metres).
TPositioningGrid BuildPositioningGrid(float ViewAzimuth, float ViewElevation, const TPt3D& GridAlignPoint,
                                      const TPt3D& BoxMin, const TPt3D& BoxMax);

// The outer rectangle on the screen.
struct TOuterSquare {
  std::array<TDevicePoint, 4> Corners2D{};
  std::array<double, 4> XdiffDivYdiff{};  // edge i from corner i - 1 (cyclic) to corner i
  float MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};
TOuterSquare ProjectOuterSquare(const TPositioningGrid& Grid, const T_3DView& View);
// Inside the bounding box (bounds included) and by the even-odd crossings of the four edges.
bool PointInOuterSquare(const TOuterSquare& Square, int32_t X, int32_t Y);

// The snap point whose screen point is nearest to (X, Y); the first of equals; -1 for none.
int NearestSnapPoint(const TPositioningGrid& Grid, const T_3DView& View, int32_t X, int32_t Y);
// The position anywhere on the grid under (X, Y), starting from the snap point Nearest.
TSPt3D PositionOnGrid(const TPositioningGrid& Grid, const TOuterSquare& Square, const T_3DView& View, int32_t X,
                      int32_t Y, int Nearest);

// An item chosen with the right button: (item number + 1) x 10, + 1 for a receiver.
inline int32_t PointNoPlus1AndSouRec(int ItemNo, TSourceReceiverTypes Kind) {
  return (ItemNo + 1) * 10 + (Kind == TSourceReceiverTypes::Receiver ? 1 : 0);
}

// "Distance from Receiver 1    to Source   2    is 3.42 metres" (the distance padded to Width).
std::string RulerText(bool FirstIsReceiver, int32_t FirstUserNo, bool SecondIsReceiver, int32_t SecondUserNo,
                      float Distance, int32_t Width);
// Characters of the room diagonal written as a number in the user's unit.
int32_t LengthOfLargestDistString(float RoomDiagonal);

}  // namespace telvo
