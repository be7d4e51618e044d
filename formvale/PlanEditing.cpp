/*
 * Holds the arithmetic behind editing in the plan: snapping a pixel to a grid or to existing
 * coordinates, picking points, inserting and moving them, zooming, and the headings and height
 * values of the tables. The functions work on the model or view passed in and keep no state
 * between calls. Picking compares squared distances in pixels, while snapping compares distances
 * in metres, one axis at a time. Functions that take a surface or point index to change expect a
 * valid one from the caller.
 */
#include "formvale/PlanEditing.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace telvo::formvale {

namespace {

// One axis of the snapping: Horizontal reads x, N1, d1 and the vertical mirror line.
double SnapAxis(const TExtrusionModel& Model, double D, int ExcludedSurface, const TSnapOptions& O,
                bool Horizontal) {
  double Result = D;
  const double Size = Horizontal ? O.SnapSizeX : O.SnapSizeY;
  // Rounds to the nearest grid line: 1.3 with a size of 0.5 gives 2.6, then 3, then 1.5.
  if (O.SnapToGrid && Size > 0) Result = std::nearbyint(D / Size) * Size;
  if (!O.SnapToCoords) return Result;
  // A grid of size 0 leaves the best distance at 0, so nothing else can win.
  double Best = O.SnapToGrid ? std::abs(Result - D) : 100000;
  // Only a strictly nearer coordinate replaces the result, so a tie keeps the grid line. With 1.3
  // snapped to 1.5, a point at 1.2 wins by 0.1 against 0.2.
  const auto Try = [&](double H) {
    if (std::abs(H - D) < Best) {
      Best = std::abs(H - D);
      Result = H;
    }
  };
  for (std::size_t I = 0; I < Model.Surfaces.size(); ++I) {
    const TSurface& S = Model.Surfaces[I];
    // The excluded surface must not attract the pixel, or a point being dragged would stick to its
    // own old place. An index of -1 excludes none.
    if (S.Points.empty() || static_cast<int>(I) == ExcludedSurface || !Model.IsSurfaceLayerActive(I)) continue;
    const TProperties& P = S.Properties;
    const int32_t Copies = Horizontal ? P.N1 : P.N2;
    const double Step = Horizontal ? P.d1 : P.d2;
    // Copies attract too, each shifted by its step. The other axis is not looked at, so a point
    // far away in y can still snap x.
    for (int32_t C = 0; C < Copies; ++C)
      for (const TPt2D& Pt : S.Points) Try((Horizontal ? Pt.x : Pt.y) + C * Step);
  }
  // Each mirror line fixes one coordinate only: item 0 is tried for x and item 1 for y.
  if (Horizontal && O.MirrorItem == 0) Try(O.VMirrorDist);
  if (!Horizontal && O.MirrorItem == 1) Try(O.HMirrorDist);
  return Result;
}

// 64-bit, because the square of a pixel distance above 46340 no longer fits in 32 bits.
int64_t Squared(int64_t Dx, int64_t Dy) { return Dx * Dx + Dy * Dy; }

// Searches one surface into Best; a later point must be strictly nearer.
void SearchSurface(const TExtrusionModel& Model, const TPlanView& View, int Index, int32_t Px, int32_t Py,
                   bool WithCopies, TPickedPoint& Best) {
  const TSurface& S = Model.Surfaces[static_cast<std::size_t>(Index)];
  const TProperties& P = S.Properties;
  // Without copies only the original, copy 0 in both directions, is searched.
  const int32_t C1 = WithCopies ? P.N1 : 1, C2 = WithCopies ? P.N2 : 1;
  for (int32_t A = 0; A < C1; ++A)
    for (int32_t B = 0; B < C2; ++B)
      for (std::size_t K = 0; K < S.Points.size(); ++K) {
        const double X = S.Points[K].x + A * double(P.d1), Y = S.Points[K].y + B * double(P.d2);
        // A point far outside the pixel range cannot be picked.
        if (!std::isfinite(X) || !std::isfinite(Y) || std::abs(X) > 1e7 || std::abs(Y) > 1e7) continue;
        const int64_t D = Squared(View.MetresToPixelX(X) - int64_t{Px}, View.MetresToPixelY(Y) - int64_t{Py});
        // On a tie the earlier find stays, which means the lower copy and point index, and across
        // calls that share Best the surface searched first.
        if (D < Best.DistanceSquared) Best = {Index, static_cast<int>(K), A, B, D};
      }
}

}  // namespace

double PixelToMetresX(const TExtrusionModel& Model, const TPlanView& View, int32_t Pixel, int ExcludedSurface,
                      bool Snap, const TSnapOptions& Options) {
  const double D = View.PixelToMetresX(Pixel);
  return Snap ? SnapAxis(Model, D, ExcludedSurface, Options, true) : D;
}

double PixelToMetresY(const TExtrusionModel& Model, const TPlanView& View, int32_t Pixel, int ExcludedSurface,
                      bool Snap, const TSnapOptions& Options) {
  const double D = View.PixelToMetresY(Pixel);
  return Snap ? SnapAxis(Model, D, ExcludedSurface, Options, false) : D;
}

TPickedPoint NearestPoint(const TExtrusionModel& Model, const TPlanView& View, int32_t Px, int32_t Py) {
  TPickedPoint Best;
  for (std::size_t I = 0; I < Model.Surfaces.size(); ++I)
    if (Model.IsSurfaceLayerActive(I)) SearchSurface(Model, View, static_cast<int>(I), Px, Py, true, Best);
  return Best;
}

// The layer's state is not asked here, unlike in NearestPoint. An index outside the surfaces gives
// the untouched starting value.
TPickedPoint NearestPointOfSurface(const TExtrusionModel& Model, const TPlanView& View, int Surface, int32_t Px,
                                   int32_t Py, bool WithCopies) {
  TPickedPoint Best;
  if (Surface >= 0 && static_cast<std::size_t>(Surface) < Model.Surfaces.size())
    SearchSurface(Model, View, Surface, Px, Py, WithCopies, Best);
  return Best;
}

// Settles which surface gets the press when points coincide. If surfaces 2 and 5 share the nearest
// point and 5 is selected, the general search finds 2 first, and the tie with the selected
// surface's own search turns the result back to 5.
TPickedPoint PickOnPress(const TExtrusionModel& Model, const TPlanView& View, int SelectedSurface, int32_t Px,
                         int32_t Py) {
  TPickedPoint Found = NearestPoint(Model, View, Px, Py);
  if (Found.Surface < 0) return Found;
  const TPickedPoint Own = NearestPointOfSurface(Model, View, SelectedSurface, Px, Py, true);
  if (Own.Surface >= 0 && Own.DistanceSquared == Found.DistanceSquared) {
    // The selected surface keeps the selection; the copy indices stay those found first.
    return {SelectedSurface, Own.Point, Found.N1, Found.N2, Found.DistanceSquared};
  }
  return Found;
}

// Keeps the larger of the two movements. From the anchor 100, 100 a cursor at 130, 110 becomes
// 130, 100; equal movements give a vertical line.
void OrthoSnap(int32_t AnchorX, int32_t AnchorY, int32_t& Px, int32_t& Py) {
  if (std::abs(AnchorY - Py) < std::abs(AnchorX - Px))
    Py = AnchorY;
  else
    Px = AnchorX;
}

// Returns the new point's index, or -1 when the coordinates equal those of the list's last point.
// With three points and point 0 selected the new one gets index 1 and the later ones move up by
// one; without a valid selection it is appended.
int InsertPoint(TSurface& Surface, int SelectedPoint, float X, float Y) {
  auto& Pts = Surface.Points;
  if (!Pts.empty() && Pts.back().x == X && Pts.back().y == Y) return -1;
  TPt2D P;
  P.x = X;
  P.y = Y;
  P.ExtrusionSurface = 1;
  const std::size_t At = SelectedPoint >= 0 && static_cast<std::size_t>(SelectedPoint) < Pts.size()
                             ? static_cast<std::size_t>(SelectedPoint) + 1
                             : Pts.size();
  Pts.insert(Pts.begin() + static_cast<std::ptrdiff_t>(At), P);
  return static_cast<int>(At);
}

void MovePoint(TExtrusionModel& Model, int Surface, int Point, float X, float Y, bool LockEqualPoints) {
  TPt2D& Moved = Model.Surfaces[static_cast<std::size_t>(Surface)].Points[static_cast<std::size_t>(Point)];
  // Moved is a reference, so the old place must be saved before it is overwritten; the search for
  // equal points needs it.
  const float OldX = Moved.x, OldY = Moved.y;
  Moved.x = X;
  Moved.y = Y;
  if (!LockEqualPoints) return;
  for (std::size_t I = 0; I < Model.Surfaces.size(); ++I) {
    if (!Model.IsSurfaceLayerActive(I)) continue;
    for (TPt2D& P : Model.Surfaces[I].Points)
      if (P.x == OldX && P.y == OldY) {
        P.x = X;
        P.y = Y;
      }
  }
}

void MoveSurfaceBy(TExtrusionModel& Model, int Surface, double Dx, double Dy, bool WholeLayer) {
  const int32_t Layer = Model.Surfaces[static_cast<std::size_t>(Surface)].Properties.LayerNo;
  for (std::size_t I = 0; I < Model.Surfaces.size(); ++I) {
    TSurface& S = Model.Surfaces[I];
    // With WholeLayer the surfaces sharing the layer number move along, whether or not that layer
    // is active.
    if (static_cast<int>(I) != Surface && !(WholeLayer && S.Properties.LayerNo == Layer)) continue;
    for (TPt2D& P : S.Points) {
      P.x = static_cast<float>(P.x + Dx);
      P.y = static_cast<float>(P.y + Dy);
    }
  }
}

bool DragZoom(TPlanView& View, int32_t LastX, int32_t LastY, int32_t X, int32_t Y, int32_t StartX, int32_t StartY,
              double Diagonal) {
  const double Dx = X - LastX, Dy = Y - LastY;
  // The angle runs from -180 to 180 degrees. A step towards larger x gives 0 and zooms in, as does
  // one towards smaller y at -90; larger y gives 90 and smaller x gives 180, which zoom out.
  const double Angle = std::atan2(Dy, Dx) * 180 / std::numbers::pi;
  // A step of a tenth of the diagonal gives a factor of 1.7. No movement gives 1 and leaves the
  // view as it was.
  const double F = 1 + 7 * std::hypot(Dx, Dy) / (Diagonal > 0 ? Diagonal : 1);
  const double H = View.Height;
  if (Angle <= 45) {
    if (View.Scale >= MaxScale) return false;
    View.Scale = static_cast<float>(View.Scale * F);
    // Keeps the start point in place. With an offset of 50, a start at 150 and a factor of 1.5 the
    // offset becomes 0, so the distance grows from 100 to 150.
    View.PixelOffSetX = Rnd(View.PixelOffSetX - (StartX - View.PixelOffSetX) * (F - 1));
    // Here the origin lies at height plus offset and distances count upwards from it, hence the
    // opposite signs.
    View.PixelOffSetY = Rnd(View.PixelOffSetY + (H + View.PixelOffSetY - StartY) * (F - 1));
  } else {
    if (View.Scale <= MinScale) return false;
    const double G = 1 / F;
    View.Scale = static_cast<float>(View.Scale * G);
    View.PixelOffSetX = Rnd(View.PixelOffSetX + (StartX - View.PixelOffSetX) * (1 - G));
    View.PixelOffSetY = Rnd(View.PixelOffSetY - (H + View.PixelOffSetY - StartY) * (1 - G));
  }
  return true;
}

bool WheelZoom(TPlanView& View, int32_t Mx, int32_t My, int Delta) {
  const int32_t H = View.Height;
  // The pointer must lie strictly inside the view; on the border nothing is zoomed.
  if (!(Mx > 0 && Mx < View.Width && My > 0 && My < H) || Delta == 0) return false;
  const double Ox = View.PixelOffSetX, Oy = View.PixelOffSetY;
  if (Delta < 0) {
    if (View.Scale < MinScale) return false;
    // The factor is 20/21, the inverse of 1.05, so one notch out undoes one notch in apart from
    // rounding. The offsets move by the missing 1/21: for an offset of 0 and a pointer at 210 it
    // becomes 10, and the distance 200.
    View.Scale = static_cast<float>(View.Scale * 0.952380952380952381);
    View.PixelOffSetX = Rnd(Ox + (Mx - Ox) / 21);
    View.PixelOffSetY = Rnd(Oy - (H + Oy - My) / 21);
  } else {
    if (View.Scale > MaxScale) return false;
    View.Scale = static_cast<float>(View.Scale * 1.05);
    View.PixelOffSetX = Rnd(Ox - 0.05 * (Mx - Ox));
    View.PixelOffSetY = Rnd(Oy + 0.05 * (H + Oy - My));
  }
  return true;
}

std::array<std::string, 14> SurfaceHeadings(int32_t Plane, bool RelativeHeight) {
  struct TPlaneHeadings {
    const char* Axis;       // the extrusion axis
    const char* Order[3];   // the plan copies' axes, then the extrusion axis
  };
  static const TPlaneHeadings Planes[3] = {{"X", {"Y", "Z", "X"}}, {"Z", {"X", "Y", "Z"}}, {"Y", {"X", "Z", "Y"}}};
  // A plane number that is neither of the two named falls back to the middle entry.
  const TPlaneHeadings& P = Planes[Plane == mpYZ ? 0 : Plane == mpXZ ? 2 : 1];
  const std::string A = P.Axis;
  std::array<std::string, 14> H = {"Surface", "Description", "Layer", "", "", "Bottom", "Top", "", "", "", "", "",
                                   "", "Protected"};
  H[3] = RelativeHeight ? A : A + "1";
  H[4] = RelativeHeight ? "\u0394" + A : A + "2";
  for (int K = 0; K < 3; ++K) {
    // Fills columns 7 to 12 in pairs. For mpXZ they read NX, DistX, NZ, DistZ, NY, DistY.
    H[static_cast<std::size_t>(7 + 2 * K)] = std::string("N") + P.Order[K];
    H[static_cast<std::size_t>(8 + 2 * K)] = std::string("Dist") + P.Order[K];
  }
  return H;
}

std::array<std::string, 4> PointHeadings(int32_t Plane) {
  switch (Plane) {
    case mpYZ: return {"Point", "Y", "Z", "Extrusion surface"};
    case mpXZ: return {"Point", "X", "Z", "Extrusion surface"};
    default: return {"Point", "X", "Y", "Extrusion surface"};
  }
}

// Relies on the two axis names standing at places 1 and 2 of the point headings.
std::array<std::string, 2> AxisPrefixes(int32_t Plane) {
  const auto H = PointHeadings(Plane);
  return {H[1] + " = ", H[2] + " = "};
}

// In absolute mode the column shows the far end of the extrusion: a start of 0.5 and a height of 2
// show 2.5.
double HeightColumnValue(const TProperties& P, bool RelativeHeight) {
  return RelativeHeight ? double(P.Height) : double(P.Extrusion) + P.Height;
}

// The inverse of HeightColumnValue: entering 3 with a start of 0.5 stores 2.5. In absolute mode
// P.Extrusion must already hold its final value, because the height is measured from it.
void SetHeightFromColumn(TProperties& P, double Value, bool RelativeHeight) {
  P.Height = static_cast<float>(RelativeHeight ? Value : Value - P.Extrusion);
}

}  // namespace telvo::formvale
