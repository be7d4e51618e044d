#pragma once
// Editing the plan with the mouse, without the window: pixels to snapped metres, the nearest
// point under the cursor, inserting and moving points and surfaces, and zooming the view by a
// drag or the wheel. The window reads its option boxes into TSnapOptions and calls these.

#include <array>
#include <cstdint>
#include <string>

#include "formvale/ExtrusionModel.h"
#include "formvale/PlanView.h"

namespace telvo::formvale {

// The "Grid and snap options" and "Mirror line" boxes as the snapping reads them.
struct TSnapOptions {
  bool SnapToGrid = true;
  double SnapSizeX = 0.25;
  double SnapSizeY = 0.25;
  bool SnapToCoords = true;
  int MirrorItem = 0;  // 0 "Vertical " (x = VMirrorDist), 1 "Horizontal" (y = HMirrorDist)
  double VMirrorDist = 0;
  double HMirrorDist = 0;
};

// Metres of a pixel column (row) of the drawing area. With Snap, snapped to the grid, to the
// coordinates of points on active layers (copies included, ExcludedSurface's left out; -1: none)
// and to the mirror line; the nearest wins, the grid first on a tie.
double PixelToMetresX(const TExtrusionModel& Model, const TPlanView& View, int32_t Pixel,
                      int ExcludedSurface, bool Snap, const TSnapOptions& Options);
double PixelToMetresY(const TExtrusionModel& Model, const TPlanView& View, int32_t Pixel,
                      int ExcludedSurface, bool Snap, const TSnapOptions& Options);

// Points are searched within this squared pixel distance.
constexpr int64_t PickDistanceSquared = 100000;

struct TPickedPoint {
  int Surface = -1;  // -1: nothing near enough
  int Point = -1;
  int N1 = 0;  // the plan copy the point was found in
  int N2 = 0;
  int64_t DistanceSquared = PickDistanceSquared;
};

// The point nearest to the pixel among all points of surfaces on active layers and their plan
// copies; a later point must be strictly nearer.
TPickedPoint NearestPoint(const TExtrusionModel& Model, const TPlanView& View, int32_t Px, int32_t Py);
// The same within one surface; WithCopies false searches its base points only.
TPickedPoint NearestPointOfSurface(const TExtrusionModel& Model, const TPlanView& View, int Surface,
                                   int32_t Px, int32_t Py, bool WithCopies);
// What a press with point input locked selects: the found surface and point, or, when the
// selected surface reaches the same smallest distance, that surface's point.
TPickedPoint PickOnPress(const TExtrusionModel& Model, const TPlanView& View, int SelectedSurface,
                         int32_t Px, int32_t Py);

// "Ortho snap": (Px, Py) moved onto the anchor's row when that is nearer than its column, else
// onto its column.
void OrthoSnap(int32_t AnchorX, int32_t AnchorY, int32_t& Px, int32_t& Py);

// Inserts (X, Y) right after point SelectedPoint (at the end when it is the last or out of
// range); nothing when it equals the surface's last point. The new point's index, or -1.
int InsertPoint(TSurface& Surface, int SelectedPoint, float X, float Y);

// Moves a point; with LockEqualPoints every point of a surface on an active layer that lies
// exactly on the old position moves too.
void MovePoint(TExtrusionModel& Model, int Surface, int Point, float X, float Y, bool LockEqualPoints);

// Adds (Dx, Dy) to the surface's points, or with WholeLayer to those of every surface on its layer.
void MoveSurfaceBy(TExtrusionModel& Model, int Surface, double Dx, double Dy, bool WholeLayer);

// Zooming. Scale stays within these limits (a step starts only inside them).
constexpr float MaxScale = 50;
constexpr float MinScale = 0.02f;

// A zoom drag (Alt+left) from Last to (X, Y) about Start; Diagonal is the drawing area's in
// pixels. Moves right, up or up-left zoom in, the others out. False when at a limit.
bool DragZoom(TPlanView& View, int32_t LastX, int32_t LastY, int32_t X, int32_t Y, int32_t StartX,
              int32_t StartY, double Diagonal);
// One wheel step at (Mx, My) in the drawing area: Delta > 0 zooms in by 1.05, < 0 out. False
// when the cursor is outside the area or the scale is at its limit: the wheel is then unhandled.
bool WheelZoom(TPlanView& View, int32_t Mx, int32_t My, int Delta);

// ---- the tables' headings and the height column ----

// The 14 surface column headings for the plane and the kind of heights.
std::array<std::string, 14> SurfaceHeadings(int32_t Plane, bool RelativeHeight);
// The 4 point column headings for the plane.
std::array<std::string, 4> PointHeadings(int32_t Plane);
// The height column: Height with relative heights, else the top (Extrusion + Height).
double HeightColumnValue(const TProperties& P, bool RelativeHeight);
void SetHeightFromColumn(TProperties& P, double Value, bool RelativeHeight);
// The status bar's axis prefixes, "X = " and "Y = " for the plane XY.
std::array<std::string, 2> AxisPrefixes(int32_t Plane);

}  // namespace telvo::formvale
