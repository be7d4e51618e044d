/*
 * Works out the positioning grid and the place on it under the mouse, without drawing.
 * BuildPositioningGrid picks an axis-parallel plane from the view angles and fills a
 * TPositioningGrid in internal coordinates, where the room box starts at 0; ProjectOuterSquare
 * puts its rectangle on the screen for PointInOuterSquare. A mouse position goes through
 * NearestSnapPoint to PositionOnGrid, which narrows it down by testing projected cells, so no
 * inverse projection is needed. A TOuterSquare fits one state of the view and must be projected
 * again when the view or the grid changes. The remaining functions format distances.
 */
#include "views/SourceEditGrid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/MathHelpers.h"
#include "core/PointCoord.h"
#include "core/TextHelpers.h"
#include "room/AcousticHelpers.h"

namespace telvo {

namespace {


// A point of the plane: a and b along the two axes, the plane's own coordinate from the grid.
TSPt3D PlanePoint(const TPositioningGrid& G, float Normal, float a, float b) {
  float c[3] = {0, 0, 0};
  c[G.XYZ_IsNOTDominating] = Normal;
  c[G.Axis1] = a;
  c[G.Axis2] = b;
  return {c[0], c[1], c[2]};
}

std::string PadRight(std::string S, std::size_t Width) {
  if (S.size() < Width) S.append(Width - S.size(), ' ');
  return S;
}

// The even-odd test of a screen point against a closed polygon; edge i runs from corner i - 1.
bool InsidePolygon(const std::array<TDevicePoint, 4>& C, int32_t X, int32_t Y) {
  // A square from (0, 0) to (10, 10) holds X = 0 and Y = 0 but not X = 10 or Y = 10. Edges with
  // equal Y are skipped, which also keeps the division below from dividing by zero.
  bool Inside = false;
  for (int i = 0; i < 4; ++i) {
    const TDevicePoint& A = C[static_cast<std::size_t>((i + 3) % 4)];
    const TDevicePoint& B = C[static_cast<std::size_t>(i)];
    if ((Y < B.Y) == (Y < A.Y)) continue;
    const double Cross = static_cast<double>(Y - B.Y) * (A.X - B.X) / static_cast<double>(A.Y - B.Y) + B.X;
    if (X < Cross) Inside = !Inside;
  }
  return Inside;
}

TSPt3D Add(const TSPt3D& A, const TSPt3D& B, float f = 1) { return {A.x + f * B.x, A.y + f * B.y, A.z + f * B.z}; }

}  // namespace

TPositioningGrid BuildPositioningGrid(float ViewAzimuth, float ViewElevation, const TPt3D& GridAlignPoint,
                                      const TPt3D& BoxMin, const TPt3D& BoxMax) {
  TPositioningGrid G;
  // Steep views take the horizontal plane whatever the azimuth. Otherwise azimuth 10 or 170 makes
  // x the normal and azimuth 90 makes it y; 44.5 and exactly 135 also fall to y.
  if (ViewElevation > 44 || ViewElevation < -44) {
    G.XYZ_IsNOTDominating = 2, G.Axis1 = 0, G.Axis2 = 1;
  } else if ((ViewAzimuth >= -44 && ViewAzimuth <= 44) || ViewAzimuth > 135 || ViewAzimuth < -135) {
    G.XYZ_IsNOTDominating = 0, G.Axis1 = 1, G.Axis2 = 2;
  } else {
    G.XYZ_IsNOTDominating = 1, G.Axis1 = 0, G.Axis2 = 2;
  }
  const auto Axis = [&](int A, float& Span, float& First, float& Step, int32_t& Count) {
    Span = static_cast<float>(PointCoord(BoxMax, A) - PointCoord(BoxMin, A));
    const double SpanUser = RoundToUserUnits(Span);
    double StepUser = NiceAxisStep(0, static_cast<float>(SpanUser));
    // The negated test also catches NaN. The step must be above 0 because the first line and the
    // line count both divide by it.
    if (!(StepUser > 0)) StepUser = SpanUser > 0 ? SpanUser : 1;
    // Lines on whole multiples of the step in the user's coordinates.
    const double LowerUser = RoundToUserUnits(PointCoord(BoxMin, A));
    // A lower side at 0.3 with step 1 gives 1 - 0.3 = 0.7, which puts the first line at user
    // coordinate 1.
    const double FirstUser = std::ceil(LowerUser / StepUser) * StepUser - LowerUser;
    Step = static_cast<float>(UserLengthToMetres(StepUser));
    First = static_cast<float>(UserLengthToMetres(FirstUser));
    // Counts the lines short of the far side: span 5, first 0.7 and step 1 give 5 lines, the last
    // at 4.7. With first 0 they run from 0 to 4, and the outer rectangle supplies the line at 5.
    Count = std::max(0, static_cast<int32_t>(std::ceil((Span - First) / Step)));
  };
  Axis(G.Axis1, G.Span1, G.First1, G.Step1, G.Count1);
  Axis(G.Axis2, G.Span2, G.First2, G.Step2, G.Count2);
  const float N = static_cast<float>(PointCoord(GridAlignPoint, G.XYZ_IsNOTDominating));
  const auto Line = [&](const TSPt3D& A, const TSPt3D& B) {
    G.Lines.push_back({A, B});
    G.SnapPoints.push_back(A);
    G.SnapPoints.push_back(B);
  };
  for (int32_t i = 0; i < G.Count1; ++i) {
    const float a = G.First1 + static_cast<float>(i) * G.Step1;
    Line(PlanePoint(G, N, a, 0), PlanePoint(G, N, a, G.Span2));
  }
  for (int32_t j = 0; j < G.Count2; ++j) {
    const float b = G.First2 + static_cast<float>(j) * G.Step2;
    Line(PlanePoint(G, N, 0, b), PlanePoint(G, N, G.Span1, b));
  }
  for (int32_t i = 0; i < G.Count1; ++i)
    for (int32_t j = 0; j < G.Count2; ++j)
      G.SnapPoints.push_back(PlanePoint(G, N, G.First1 + static_cast<float>(i) * G.Step1,
                                        G.First2 + static_cast<float>(j) * G.Step2));
  // The corners must run round the rectangle, since the outline below and the edges in
  // ProjectOuterSquare join neighbours in this order.
  G.OuterCorners3D = {PlanePoint(G, N, 0, 0), PlanePoint(G, N, G.Span1, 0), PlanePoint(G, N, G.Span1, G.Span2),
                      PlanePoint(G, N, 0, G.Span2)};
  for (int k = 0; k < 4; ++k) {
    const TSPt3D& A = G.OuterCorners3D[static_cast<std::size_t>(k)];
    const TSPt3D& B = G.OuterCorners3D[static_cast<std::size_t>((k + 1) % 4)];
    G.Lines.push_back({A, B});
    G.SnapPoints.push_back(A);
  }
  G.SnapPoints.push_back(G.OuterCorners3D[0]);
  return G;
}

TOuterSquare ProjectOuterSquare(const TPositioningGrid& Grid, const T_3DView& View) {
  TOuterSquare S;
  for (std::size_t k = 0; k < 4; ++k) S.Corners2D[k] = View.WorldToDevicePoint(Grid.OuterCorners3D[k]);
  S.MinX = S.MaxX = static_cast<float>(S.Corners2D[0].X);
  S.MinY = S.MaxY = static_cast<float>(S.Corners2D[0].Y);
  for (std::size_t k = 0; k < 4; ++k) {
    const TDevicePoint& A = S.Corners2D[(k + 3) % 4];
    const TDevicePoint& B = S.Corners2D[k];
    // An edge that is level on the screen divides by zero and stores an infinity or NaN;
    // PointInOuterSquare skips such an edge before it reads the slope.
    S.XdiffDivYdiff[k] = static_cast<double>(B.X - A.X) / static_cast<double>(B.Y - A.Y);
    S.MinX = std::min(S.MinX, static_cast<float>(B.X));
    S.MaxX = std::max(S.MaxX, static_cast<float>(B.X));
    S.MinY = std::min(S.MinY, static_cast<float>(B.Y));
    S.MaxY = std::max(S.MaxY, static_cast<float>(B.Y));
  }
  return S;
}

bool PointInOuterSquare(const TOuterSquare& S, int32_t X, int32_t Y) {
  const float x = static_cast<float>(X), y = static_cast<float>(Y);
  if (x < S.MinX || x > S.MaxX || y < S.MinY || y > S.MaxY) return false;
  bool Inside = false;
  for (std::size_t i = 0; i < 4; ++i) {
    const TDevicePoint& A = S.Corners2D[(i + 3) % 4];
    const TDevicePoint& B = S.Corners2D[i];
    if ((Y < B.Y) == (Y < A.Y)) continue;
    if (x < (y - static_cast<float>(B.Y)) * S.XdiffDivYdiff[i] + B.X) Inside = !Inside;
  }
  return Inside;
}

int NearestSnapPoint(const TPositioningGrid& Grid, const T_3DView& View, int32_t X, int32_t Y) {
  int Best = -1;
  int64_t BestD = std::numeric_limits<int64_t>::max();
  for (std::size_t k = 0; k < Grid.SnapPoints.size(); ++k) {
    const TDevicePoint D = View.WorldToDevicePoint(Grid.SnapPoints[k]);
    // The squares need 64 bits: a difference above 46340 pixels would overflow 32 bits when
    // squared.
    const int64_t dx = D.X - X, dy = D.Y - Y, d = dx * dx + dy * dy;
    if (d < BestD) BestD = d, Best = static_cast<int>(k);
  }
  return Best;
}

TSPt3D PositionOnGrid(const TPositioningGrid& Grid, const TOuterSquare& Square, const T_3DView& View, int32_t X,
                      int32_t Y, int Nearest) {
  // On a corner's own pixel the exact corner is returned instead of the centre of a small cell
  // near it.
  for (std::size_t k = 0; k < 4; ++k)
    if (Square.Corners2D[k].X == X && Square.Corners2D[k].Y == Y) return Grid.OuterCorners3D[k];
  float vx[3] = {0, 0, 0}, vy[3] = {0, 0, 0};
  vx[Grid.Axis1] = Grid.Step1;
  vy[Grid.Axis2] = Grid.Step2;
  TSPt3D Vx{vx[0], vx[1], vx[2]}, Vy{vy[0], vy[1], vy[2]};
  // Nearest must be a valid index, so a -1 from NearestSnapPoint must not get here. A grid from
  // BuildPositioningGrid has at least its corners as snap points.
  TSPt3D PtInf = Grid.SnapPoints[static_cast<std::size_t>(Nearest)];
  const auto Contains = [&](const TSPt3D& O, const TSPt3D& A, const TSPt3D& B) {
    const std::array<TDevicePoint, 4> C{View.WorldToDevicePoint(O), View.WorldToDevicePoint(Add(O, A)),
                                        View.WorldToDevicePoint(Add(Add(O, A), B)), View.WorldToDevicePoint(Add(O, B))};
    return InsidePolygon(C, X, Y);
  };
  // The cell round PtInf that holds the point; the first one when none does.
  for (const auto& [sx, sy] : {std::pair{1.f, 1.f}, {-1.f, 1.f}, {1.f, -1.f}, {-1.f, -1.f}}) {
    const TSPt3D A = Add({}, Vx, sx), B = Add({}, Vy, sy);
    if (Contains(PtInf, A, B)) {
      // From here Vx and Vy may point in the negative direction; they lead from PtInf into the
      // chosen cell.
      Vx = A, Vy = B;
      break;
    }
  }
  // Halve the cell until its centre is on the mouse's pixel or no quarter holds the point.
  for (int Guard = 0; Guard < 64; ++Guard) {
    const TDevicePoint C = View.WorldToDevicePoint(Add(Add(PtInf, Vx, 0.5f), Vy, 0.5f));
    if (std::abs(C.X - X) + std::abs(C.Y - Y) == 0) break;
    const TSPt3D hx = Add({}, Vx, 0.5f), hy = Add({}, Vy, 0.5f);
    bool Found = false;
    for (const TSPt3D& O : {PtInf, Add(PtInf, hx), Add(PtInf, hy), Add(Add(PtInf, hx), hy)})
      if (Contains(O, hx, hy)) {
        // The quarter becomes the new cell, so the cell on the screen still holds the point. A
        // step of 1 m shrinks to 0.5, 0.25 and so on, below 1 mm after ten rounds.
        PtInf = O, Vx = hx, Vy = hy, Found = true;
        break;
      }
    // Once the corners of a quarter round to the same pixels it has no edges left to cross, so the
    // search ends with the last cell that held the point.
    if (!Found) break;
  }
  return Add(Add(PtInf, Vx, 0.5f), Vy, 0.5f);
}

std::string RulerText(bool FirstIsReceiver, int32_t FirstUserNo, bool SecondIsReceiver, int32_t SecondUserNo,
                      float Distance, int32_t Width) {
  // Both words fill nine characters and the number at least four, so the distance starts in the
  // same column for numbers up to 9999.
  const auto Item = [](bool Receiver, int32_t No) {
    return std::string(Receiver ? "Receiver " : "Source   ") + PadRight(std::to_string(No), 4);
  };
  return "Distance from " + Item(FirstIsReceiver, FirstUserNo) + " to " + Item(SecondIsReceiver, SecondUserNo) +
         " is " +
         PadRight(FloatToStrFixed(DimensionDecimals(), RoundToUserUnits(static_cast<double>(Distance))),
                  static_cast<std::size_t>(std::max(0, Width))) +
         " " + GetLongDimensionUnitName();
}

int32_t LengthOfLargestDistString(float RoomDiagonal) {
  return static_cast<int32_t>(fmt::format("{}", RoundToUserUnits(static_cast<double>(RoomDiagonal))).size());
}

}  // namespace telvo
