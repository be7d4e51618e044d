#pragma once
// The commands that change a surface as a whole (copies, mirrors, rotation, explosion, circles,
// nudges), the layer commands and the background picture's arithmetic, without the window.
// Coordinates are computed in double and stored back as float.

#include <array>
#include <cstdint>
#include <string>

#include "formvale/ExtrusionModel.h"
#include "formvale/PlanEditing.h"
#include "formvale/PlanView.h"

namespace telvo::formvale {

// Appends a surface and moves it right after surface Index; its index.
int InsertSurfaceAfter(TExtrusionModel& Model, int Index);

// A copy of surface Index scaled by F about its point SelectedPoint and moved by (Sx, Sy),
// inserted after it and unprotected. -1 when the surface has fewer than two points.
int CreateScaledCopy(TExtrusionModel& Model, int Index, int SelectedPoint, double F, double Sx, double Sy);

// Makes a symmetric outline from half of one: the points rotated so SelectedPoint ends the list,
// then followed by their mirror images in reverse order. Horizontal mirrors about y = H, else
// about x = V.
void MirrorSurface(TSurface& Surface, int SelectedPoint, bool Horizontal, double H, double V);

// A mirrored copy inserted after surface Index (protection kept; repeats along the mirrored axis
// turned round). -1 when the surface has fewer than two points.
int CreateMirroredCopy(TExtrusionModel& Model, int Index, bool Horizontal, double H, double V);

// Turns the surface counter-clockwise by AngleDegrees about its point SelectedPoint.
void RotateSurface(TSurface& Surface, int SelectedPoint, double AngleDegrees);

// Turns the repeats of surface Index into single surfaces right after it. False when it has
// fewer than two repeats.
bool ExplodeSurface(TExtrusionModel& Model, int Index);

// Two points (a circle) or three (an ellipse) around the first, with non-zero radii.
bool IsCircleInput(const TSurface& Surface);
// Replaces the points by N points on the circle or ellipse; the first lies towards point 2.
void MakeCircle(TSurface& Surface, int N);
extern const std::string CircleInstructionsText;

// Removes surface Index; the last one is replaced by an empty surface. The row to select after.
int DeleteSurface(TExtrusionModel& Model, int Index);

// Moves surface Index one snap step: each coordinate on the move's axis is first snapped (through
// its pixel, as a click there would be), then the snap size is added or subtracted.
enum class TNudge { Left, Right, Up, Down };
void NudgeSurface(TExtrusionModel& Model, const TPlanView& View, int Index, TNudge Direction,
                  const TSnapOptions& Options);

// ---- layers ----

// A new layer in the next colour, made current; a selected surface with fewer than two points
// moves onto it and takes its name.
void AddLayer(TExtrusionModel& Model, int SelectedSurface);
// The number of surfaces on layer Index.
int SurfacesOnLayer(const TExtrusionModel& Model, int Index);
// Removes layer Index with its surfaces. A lone surface is kept and, when it was on that layer,
// moves to the current layer; when the last layer goes, the default layer comes back, so every
// surface always refers to an existing layer.
void DeleteLayer(TExtrusionModel& Model, int Index);
// Makes layer Index current and active; a selected surface with fewer than two points moves
// onto it and takes its name.
void SetCurrentLayer(TExtrusionModel& Model, int Index, int SelectedSurface);
extern const std::string CannotDeactivateText;

// ---- the background picture ----

// The picture's rectangle (left, top, right, bottom) fitted into a drawing area of Pw x Ph:
// 90 % of the governing axis (the vertical one on a tie), centred.
std::array<int32_t, 4> FitPicture(int32_t W, int32_t H, int32_t Pw, int32_t Ph);
// The scale after the second click P pixels right of the origin at Distance metres.
float ScaleFromSecondPoint(int32_t P, float OneCMInPixelsX, double Distance);
// One step of "Make background drawing lighter" on a colour value.
inline uint8_t LighterValue(uint8_t C) { return static_cast<uint8_t>((3 * C + 250) / 4); }
// The picture's pixel rectangle in metres of the current view.
void UpdateDrawingRectInMetres(TDrawingInfo& Info, const TPlanView& View);

extern const std::string BackgroundOnlyInEmptyDrawingText;
extern const std::string ScalingStep1Text;
extern const std::string ScalingStep1Caption;
extern const std::string ScalingStep2Text;
extern const std::string ScalingStep2Caption;
extern const std::string NoHorizontalDistanceText;
extern const std::string ScalingDistanceCaption;
extern const std::string RemoveBackgroundText;

}  // namespace telvo::formvale
