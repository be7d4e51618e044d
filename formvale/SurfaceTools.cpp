/*
 * Changes surfaces and layers of a model in place and works out where the background picture lies.
 * Surfaces are addressed by position, so inserting, exploding or deleting shifts those behind, and
 * indices or references held from before no longer fit. Copies are first inserted through
 * InsertCopy and InsertSurfaceAfter, then transformed in their new slot, which leaves the source
 * surface as it was. Surfaces refer to layers by number, so removing a layer also renumbers the
 * surfaces. The copy, explode and nudge commands expect a valid surface index, while a selected
 * point out of range is clamped to the nearest end of the list.
 */
#include "formvale/SurfaceTools.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace telvo::formvale {

namespace {
constexpr double Pi = std::numbers::pi;

// Reflects one coordinate about the line: with H = 3, y = 1 becomes 2 * 3 - 1 = 5. P is a copy, so
// its other fields pass through unchanged.
TPt2D Mirrored(TPt2D P, bool Horizontal, double H, double V) {
  if (Horizontal)
    P.y = static_cast<float>(2 * H - P.y);
  else
    P.x = static_cast<float>(2 * V - P.x);
  return P;
}
}  // namespace

const std::string CircleInstructionsText =
    "Convert a surface into a circle or ellipse - instructions!\r\n\r\n"
    "  Circle, select a surface with two points:\r\n"
    "    First point will be the center\r\n"
    "    Radius = Dist(P1,P2)\r\n\r\n"
    "  Ellipse, select a surface with three unique points:\r\n"
    "    First point will be the center\r\n"
    "    Radius1 = A = Dist(P1,P2)\r\n"
    "    Radius2 = B = Dist(P1,P3)";
const std::string CannotDeactivateText = "Can't deactivate current layer!";
const std::string BackgroundOnlyInEmptyDrawingText =
    "Sorry, it is only possible to import background in an empty drawing (without surfaces)!";
const std::string ScalingStep1Text =
    "Scaling your drawing correctly.\n\r1. step, please double click at your Origo in the drawing!";
const std::string ScalingStep1Caption = "Scaling, 1. step, please double click at your Origo in the drawing!";
const std::string ScalingStep2Text =
    "Scaling your drawing correctly.\n\r2. step, please double click at your second reference point in the "
    "drawing\n\r    (there must be a horizontal distance between this and the Origo)";
const std::string ScalingStep2Caption =
    "Scaling, 2. step, please double click at your second reference point in the drawing.";
const std::string NoHorizontalDistanceText =
    "Invalid point - there must be a horisontal distance between you origo and the scaling second point!\r\r"
    "   click again.";
const std::string ScalingDistanceCaption = "Enter the horizontal distance between this point and your origo!";
const std::string RemoveBackgroundText = "Are you sure you wish to remove backgound drawing?";

int InsertSurfaceAfter(TExtrusionModel& Model, int Index) {
  Model.AppendSurface();
  const int Last = static_cast<int>(Model.Surfaces.size()) - 1;
  // The new surface already stands in the right place when Index was the last one before the
  // append; an Index out of range also leaves it at the end.
  if (Index < 0 || Index >= Last - 1) return Last;
  // Rotating the tail brings the appended surface to Index + 1 and keeps the others in order. With
  // four surfaces and Index 1, the new one moves from 4 to 2, and the old 2 and 3 become 3 and 4.
  std::rotate(Model.Surfaces.begin() + Index + 1, Model.Surfaces.end() - 1, Model.Surfaces.end());
  return Index + 1;
}

namespace {
// A copy of surface Index, with its name, properties and points, inserted after it; -1 when it
// has fewer than two points.
int InsertCopy(TExtrusionModel& Model, int Index) {
  if (Model.Surfaces[static_cast<std::size_t>(Index)].Points.size() < 2) return -1;
  const int New = InsertSurfaceAfter(Model, Index);
  // Both references are taken only after the insertion, because it can move the surfaces in
  // memory. Index still names the source, as the new surface goes in behind it.
  const TSurface& From = Model.Surfaces[static_cast<std::size_t>(Index)];
  TSurface& Copy = Model.Surfaces[static_cast<std::size_t>(New)];
  Copy.Description = From.Description;
  Copy.Properties = From.Properties;
  Copy.Points = From.Points;
  return New;
}
}  // namespace

int CreateScaledCopy(TExtrusionModel& Model, int Index, int SelectedPoint, double F, double Sx, double Sy) {
  const int New = InsertCopy(Model, Index);
  if (New < 0) return -1;
  const TSurface& From = Model.Surfaces[static_cast<std::size_t>(Index)];
  TSurface& Copy = Model.Surfaces[static_cast<std::size_t>(New)];
  Copy.Properties.Locked = 0;
  // InsertCopy has refused surfaces with fewer than two points, so size() - 1 cannot wrap round
  // here.
  const TPt2D C = From.Points[std::min(static_cast<std::size_t>(std::max(SelectedPoint, 0)), From.Points.size() - 1)];
  for (TPt2D& P : Copy.Points) {
    // The centre stays fixed apart from the shift. With F = 2, C.x = 1 and Sx = 0, x = 3 becomes 6
    // - 1 = 5, so its distance from the centre grows from 2 to 4.
    P.x = static_cast<float>(F * P.x + (1 - F) * C.x + Sx);
    P.y = static_cast<float>(F * P.y + (1 - F) * C.y + Sy);
  }
  return New;
}

void MirrorSurface(TSurface& Surface, int SelectedPoint, bool Horizontal, double H, double V) {
  auto& Pts = Surface.Points;
  const std::size_t N = Pts.size();
  if (N == 0) return;
  const std::size_t S = std::min(static_cast<std::size_t>(std::max(SelectedPoint, 0)), N - 1);
  // Starts the list just behind the selected point, so that this point meets its own mirror image
  // in the middle. Points A, B, C with A selected become B, C, A and finally B, C, A, A', C', B'.
  // With the last point selected the remainder is 0 and nothing turns.
  std::rotate(Pts.begin(), Pts.begin() + static_cast<std::ptrdiff_t>((S + 1) % N), Pts.end());
  Pts.resize(2 * N);
  for (std::size_t I = 0; I < N; ++I) {
    TPt2D P = Mirrored(Pts[I], Horizontal, H, V);
    P.ExtrusionSurface = 1;
    // Filled from the back, which reverses the images; the sources in the first half are not
    // overwritten.
    Pts[2 * N - 1 - I] = P;
  }
}

int CreateMirroredCopy(TExtrusionModel& Model, int Index, bool Horizontal, double H, double V) {
  const int New = InsertCopy(Model, Index);
  if (New < 0) return -1;
  TSurface& Copy = Model.Surfaces[static_cast<std::size_t>(New)];
  for (TPt2D& P : Copy.Points) P = Mirrored(P, Horizontal, H, V);
  TProperties& Pr = Copy.Properties;
  // Mirroring turns the direction of the repeats as well: a repeat at x + d1 has its image at 2 *
  // V - x - d1. Without the sign change the copies would run the wrong way from the mirrored base.
  if (!Horizontal && Pr.N1 > 1) Pr.d1 = -Pr.d1;
  if (Horizontal && Pr.N2 > 1) Pr.d2 = -Pr.d2;
  return New;
}

void RotateSurface(TSurface& Surface, int SelectedPoint, double AngleDegrees) {
  auto& Pts = Surface.Points;
  if (Pts.empty()) return;
  // The centre is held by value because the loop also rewrites the point it came from. That point
  // has radius 0 and stays in place.
  const TPt2D C = Pts[std::min(static_cast<std::size_t>(std::max(SelectedPoint, 0)), Pts.size() - 1)];
  const double Phi = AngleDegrees / 360 * 2 * Pi;
  for (TPt2D& P : Pts) {
    const double Dx = double(P.x) - C.x, Dy = double(P.y) - C.y;
    const double R = std::sqrt(Dx * Dx + Dy * Dy);
    // A point almost straight above or below the centre gets its angle directly, plus or minus 90
    // degrees. Otherwise atan2 finds the quadrant: a point 2 to the right has Theta 0, and turning
    // it by 90 degrees puts it 2 above the centre.
    const double Theta = std::abs(Dx) <= 0.00001 ? (Dy >= 0 ? Pi / 2 : -Pi / 2) : std::atan2(Dy, Dx);
    P.x = static_cast<float>(C.x + R * std::cos(Theta + Phi + 2 * Pi));
    P.y = static_cast<float>(C.y + R * std::sin(Theta + Phi + 2 * Pi));
  }
}

bool ExplodeSurface(TExtrusionModel& Model, int Index) {
  // A full copy is needed, since the insertion shifts the list and the first repeat then
  // overwrites slot Index itself.
  const TSurface Original = Model.Surfaces[static_cast<std::size_t>(Index)];
  const TProperties& P = Original.Properties;
  // Multiplied in 64 bits, as the product of two repeat counts may not fit in 32. N1 = 2, N2 = 1,
  // N3 = 3 gives 6 surfaces, of which 5 are inserted.
  const int64_t Count = int64_t{P.N1} * P.N2 * P.N3;
  if (Count < 2) return false;
  TSurface Empty;
  Model.Surfaces.insert(Model.Surfaces.begin() + Index + 1, static_cast<std::size_t>(Count - 1), Empty);
  std::size_t K = static_cast<std::size_t>(Index);
  for (int32_t G = 0; G < P.N1; ++G)
    for (int32_t H = 0; H < P.N2; ++H)
      for (int32_t L = 0; L < P.N3; ++L) {
        TSurface& S = Model.Surfaces[K++];
        S.Description = Original.Description;
        S.Properties = P;
        S.Points = Original.Points;
        for (TPt2D& Pt : S.Points) {
          Pt.x = static_cast<float>(Pt.x + G * double(P.d1));
          Pt.y = static_cast<float>(Pt.y + H * double(P.d2));
        }
        // Repeats in the third direction differ in their extrusion start, not in their points.
        S.Properties.Extrusion = static_cast<float>(P.Extrusion + L * double(P.d3));
        // Each result must stand for one repeat only, or the pattern would be repeated again from
        // every surface.
        S.Properties.N1 = S.Properties.N2 = S.Properties.N3 = 1;
        S.Properties.d1 = S.Properties.d2 = S.Properties.d3 = 1;
      }
  return true;
}

namespace {
double Dist(const TPt2D& A, const TPt2D& B) { return std::hypot(double(B.x) - A.x, double(B.y) - A.y); }
}  // namespace

bool IsCircleInput(const TSurface& Surface) {
  const auto& Pts = Surface.Points;
  if (Pts.size() != 2 && Pts.size() != 3) return false;
  // With two points, back() is the second point and both tests are the same. A point on the centre
  // would give a zero radius and is refused.
  return Dist(Pts[0], Pts[1]) != 0 && Dist(Pts[0], Pts.back()) != 0;
}

// Expects input that IsCircleInput accepts and a positive N. The distance to point 2 scales x and
// the distance to the last point scales y, so the third point gives a length but no direction.
// Centre (0, 0), point 2 at (2, 0) and N = 4 give (2, 0), (0, 2), (-2, 0) and (0, -2).
void MakeCircle(TSurface& Surface, int N) {
  const auto& Pts = Surface.Points;
  const TPt2D C = Pts[0], P2 = Pts[1];
  const double B = P2.x == C.x ? (double(P2.y) - C.y <= 0 ? -Pi / 2 : Pi / 2)
                               : std::atan2(double(P2.y) - C.y, double(P2.x) - C.x);
  const double A = Dist(C, P2), Cr = Dist(C, Pts.back());
  // The new points are collected apart and replace the old ones at the end, since Pts refers to
  // the surface's own list.
  std::vector<TPt2D> Out(static_cast<std::size_t>(N));
  for (int K = 0; K < N; ++K) {
    TPt2D& P = Out[static_cast<std::size_t>(K)];
    P.x = static_cast<float>(C.x + A * std::cos(B + 2 * Pi * K / N));
    P.y = static_cast<float>(C.y + Cr * std::sin(B + 2 * Pi * K / N));
    P.ExtrusionSurface = 1;
  }
  Surface.Points = std::move(Out);
}

int DeleteSurface(TExtrusionModel& Model, int Index) {
  // The model keeps at least one surface, so row 0 can still be selected afterwards.
  if (Model.Surfaces.size() <= 1) {
    Model.Surfaces.clear();
    Model.AppendSurface();
    return 0;
  }
  Model.Surfaces.erase(Model.Surfaces.begin() + Index);
  return Index >= 1 ? Index - 1 : 0;
}

void NudgeSurface(TExtrusionModel& Model, const TPlanView& View, int Index, TNudge Direction,
                  const TSnapOptions& Options) {
  // Only the coordinate on the move's axis is snapped and stepped; the other keeps its exact
  // value. With SnapSizeX 0.25, a point snapped to 1.0 goes to 0.75 on Left.
  const bool Horizontal = Direction == TNudge::Left || Direction == TNudge::Right;
  const double Step = Horizontal ? Options.SnapSizeX : Options.SnapSizeY;
  const double Sign = Direction == TNudge::Left || Direction == TNudge::Down ? -1 : 1;
  for (TPt2D& P : Model.Surfaces[static_cast<std::size_t>(Index)].Points) {
    // Every point is snapped against the model as it stands, moved points included.
    if (Horizontal)
      P.x = static_cast<float>(PixelToMetresX(Model, View, View.MetresToPixelX(P.x), -1, true, Options) + Sign * Step);
    else
      P.y = static_cast<float>(PixelToMetresY(Model, View, View.MetresToPixelY(P.y), -1, true, Options) + Sign * Step);
  }
}

void AddLayer(TExtrusionModel& Model, int SelectedSurface) {
  Model.AddDefaultLayer();
  Model.CurrentLayer = static_cast<int32_t>(Model.Layers.size()) - 1;
  if (SelectedSurface >= 0 && static_cast<std::size_t>(SelectedSurface) < Model.Surfaces.size()) {
    TSurface& S = Model.Surfaces[static_cast<std::size_t>(SelectedSurface)];
    // A surface with two or more points counts as drawn and stays on its layer.
    if (S.Points.size() < 2) {
      S.Properties.LayerNo = Model.CurrentLayer;
      S.Description = Model.Layers.back().Name;
    }
  }
}

int SurfacesOnLayer(const TExtrusionModel& Model, int Index) {
  return static_cast<int>(std::count_if(Model.Surfaces.begin(), Model.Surfaces.end(),
                                        [&](const TSurface& S) { return S.Properties.LayerNo == Index; }));
}

void DeleteLayer(TExtrusionModel& Model, int Index) {
  if (Index < 0 || static_cast<std::size_t>(Index) >= Model.Layers.size()) return;
  const bool Lone = Model.Surfaces.size() <= 1;
  // Surfaces go before the layer does, while their layer numbers still match Index.
  if (!Lone)
    std::erase_if(Model.Surfaces, [&](const TSurface& S) { return S.Properties.LayerNo == Index; });
  Model.Layers.erase(Model.Layers.begin() + Index);
  if (Model.Layers.empty()) Model.AddDefaultLayer();
  // Must be settled before the loop below, which hands this number to surfaces without a valid
  // layer.
  if (Model.CurrentLayer >= static_cast<int32_t>(Model.Layers.size())) Model.CurrentLayer = 0;
  for (TSurface& S : Model.Surfaces) {
    int32_t& L = S.Properties.LayerNo;
    // A lone surface is kept; on the deleted layer it moves to the current one.
    if (L == Index) L = Model.CurrentLayer;
    else if (L > Index) --L;
    if (L < 0 || L >= static_cast<int32_t>(Model.Layers.size())) L = Model.CurrentLayer;
  }
  // All surfaces may have been on the deleted layer; an empty one then takes their place.
  if (Model.Surfaces.empty()) Model.AppendSurface();
}

void SetCurrentLayer(TExtrusionModel& Model, int Index, int SelectedSurface) {
  if (Index < 0 || static_cast<std::size_t>(Index) >= Model.Layers.size()) return;
  Model.CurrentLayer = Index;
  Model.Layers[static_cast<std::size_t>(Index)].Info.Active = 1;
  if (SelectedSurface >= 0 && static_cast<std::size_t>(SelectedSurface) < Model.Surfaces.size()) {
    TSurface& S = Model.Surfaces[static_cast<std::size_t>(SelectedSurface)];
    if (S.Points.size() < 2) {
      S.Properties.LayerNo = Index;
      S.Description = Model.Layers[static_cast<std::size_t>(Index)].Name;
    }
  }
}

std::array<int32_t, 4> FitPicture(int32_t W, int32_t H, int32_t Pw, int32_t Ph) {
  // The axis on which the picture fills more of the area governs, so the other one fits too. A 200
  // x 100 picture in 400 x 400 goes by width: D = 0.9 * 2 = 1.8, giving 360 x 180 at left 20 and
  // top 110. The sizes must not be zero.
  const bool ByWidth = double(W) / Pw > double(H) / Ph;
  const float D = ByWidth ? 0.9f * (float(Pw) / float(W)) : 0.9f * (float(Ph) / float(H));
  const int32_t Left = Rnd((Pw - W * double(D)) / 2), Top = Rnd((Ph - H * double(D)) / 2);
  return {Left, Top, Rnd(W * double(D) + Left), Rnd(H * double(D) + Top)};
}

float ScaleFromSecondPoint(int32_t P, float OneCMInPixelsX, double Distance) {
  // Solves the pixel mapping for the scale: 190 pixels at 38 per centimetre are 5 cm, and over 2.5
  // metres that gives scale 2. The absolute value also allows a click left of the origin; Distance
  // must not be zero.
  return static_cast<float>(std::abs((P / double(OneCMInPixelsX)) / Distance));
}

// Uses the view as it stands, so the same pixels give other metres once scale or offsets change.
// AutoScaleDrawing reads these metres when the picture is locked. Pixel rows grow downwards, so a
// smaller row gives a larger Y.
void UpdateDrawingRectInMetres(TDrawingInfo& Info, const TPlanView& View) {
  Info.X1InMetres = static_cast<float>(View.PixelToMetresX(Info.InitDrawingPixels[0]));
  Info.X2InMetres = static_cast<float>(View.PixelToMetresX(Info.InitDrawingPixels[2]));
  Info.Y1InMetres = static_cast<float>(View.PixelToMetresY(Info.InitDrawingPixels[1]));
  Info.Y2InMetres = static_cast<float>(View.PixelToMetresY(Info.InitDrawingPixels[3]));
}

}  // namespace telvo::formvale
