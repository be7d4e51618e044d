/*
 * Paints values given at the vertices of projected polygons into a reduced raster, and finds the
 * room point behind a screen point. GridResolutionFactor picks the scale from a pixel count of the
 * kind CountElementPixels returns. The raster must be Reset to its size before painting; its paint
 * calls then scan each polygon through CoveredPixels and fill tables that share one index, and
 * Expand stretches the element and paint tables to full size. The read-out functions do not use
 * the raster: they interpolate between room points along lines through the given screen point.
 */
#include "gridmaps/InterpolatedMap.h"

#include <algorithm>
#include <cmath>

#include "gridmaps/Edges2D.h"

namespace telvo {

namespace {

// Nearest integer, halves to the even neighbour.
int32_t RoundI(double x) { return static_cast<int32_t>(std::lrint(x)); }

struct TVec {
  double x = 0, y = 0;
};
TVec Of(const TPoint& P) { return {static_cast<double>(P.X), static_cast<double>(P.Y)}; }
double Dist(const TVec& a, const TVec& b) {
  // Distances between screen points are single-precision 2-D distances.
  return static_cast<float>(std::hypot(b.x - a.x, b.y - a.y));
}
bool Same(const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; }
// (P - a) x (b - a) in integers.
int64_t Cross(const TPoint& P, const TPoint& a, const TPoint& b) {
  // Widening before the subtraction keeps the arithmetic in 64 bits and exact, so callers can
  // compare the result with 0 to test for collinear points.
  return (int64_t{P.X} - a.X) * (int64_t{b.Y} - a.Y) - (int64_t{P.Y} - a.Y) * (int64_t{b.X} - a.X);
}
// t = 0 gives a and t = 1 gives b; t is not clamped.
TSPt3D Lerp(const TSPt3D& a, const TSPt3D& b, double t) {
  return {static_cast<float>(a.x + t * (b.x - a.x)), static_cast<float>(a.y + t * (b.y - a.y)),
          static_cast<float>(a.z + t * (b.z - a.z))};
}

// The crossing of the line through a1, a2 with the line through b1, b2; a line counts as
// vertical when its x coordinates differ by at most Tol. False for parallel lines.
bool LineCrossing(const TVec& a1, const TVec& a2, const TVec& b1, const TVec& b2, double Tol,
                  TVec& Q) {
  const bool VA = std::fabs(a2.x - a1.x) <= Tol, VB = std::fabs(b2.x - b1.x) <= Tol;
  if (VA && VB) return false;
  // A vertical line has no finite slope, so its x is put into the equation of the other line.
  if (VA || VB) {
    const TVec& p1 = VA ? b1 : a1;
    const TVec& p2 = VA ? b2 : a2;
    const double x = VA ? a1.x : b1.x;
    const double m = (p2.y - p1.y) / (p2.x - p1.x);
    Q = {x, p1.y + m * (x - p1.x)};
    return true;
  }
  const double m1 = (a2.y - a1.y) / (a2.x - a1.x), c1 = a1.y - m1 * a1.x;
  const double m2 = (b2.y - b1.y) / (b2.x - b1.x), c2 = b1.y - m2 * b1.x;
  if (m1 == m2) return false;
  const double x = (c2 - c1) / (m1 - m2);
  Q = {x, m1 * x + c1};
  return true;
}

}  // namespace

float GridResolutionFactor(TGridScaling Scaling, int64_t CoveredPixels, bool Printing) {
  if (Printing) return 1;
  switch (Scaling) {
    case TGridScaling::gs1: return 1;
    case TGridScaling::gs2: return 1.0F / 2;
    case TGridScaling::gs3: return 1.0F / 3;
    case TGridScaling::gs4: return 1.0F / 4;
    case TGridScaling::gs5: return 1.0F / 5;
    default: break;
  }
  // Within the budget only the fast setting gives up resolution.
  if (CoveredPixels <= GridMapPixelBudget) return Scaling == TGridScaling::gsAutoFast ? 0.5F : 1;
  // Finds the smallest divisor k that brings the count below the budget; the slow setting then
  // goes one step finer and the fast one a step coarser, at most 5. For 2,000,000 pixels k = 2
  // leaves 500,000 and k = 3 leaves 222,222, so slow gives 1/2, fast 1/4 and the others 1/3.
  for (int32_t k = 2; k <= 5; ++k) {
    if (std::llrint(static_cast<double>(CoveredPixels) / (k * k)) >= GridMapPixelBudget) continue;
    switch (Scaling) {
      case TGridScaling::gsAutoSlow: return 1.0F / static_cast<float>(k - 1);
      case TGridScaling::gsAutoFast: return 1.0F / static_cast<float>(std::min(k + 1, 5));
      default: return 1.0F / static_cast<float>(k);
    }
  }
  // Even a divisor of 5 leaves the count at or above the budget, so the coarsest factors apply.
  return Scaling == TGridScaling::gsAutoSlow ? 1.0F / 4 : 1.0F / 5;
}

int64_t CountElementPixels(const std::vector<std::vector<TPoint>>& Polygons, const TRect& Box) {
  int64_t N = 0;
  TRangeList Runs;
  for (const std::vector<TPoint>& Poly : Polygons) {
    const bool Seen = std::any_of(Poly.begin(), Poly.end(), [&](const TPoint& p) {
      return p.X >= Box.Left && p.X <= Box.Right && p.Y >= Box.Top && p.Y <= Box.Bottom;
    });
    if (!Seen) continue;
    TRect B;
    PolygonBounds(Poly, B);
    for (int32_t y = std::max(B.Top, Box.Top); y < std::min(B.Bottom, Box.Bottom); ++y) {
      GetScanlineRanges(Poly, y, Runs);
      for (const TRange& R : Runs) {
        // Runs are half-open, from R.X up to but not including R.X + R.Count. A run wholly outside
        // the box gives x1 <= x0 and must not lower the count.
        const int32_t x0 = std::max(R.X, Box.Left), x1 = std::min(R.X + R.Count, Box.Right);
        if (x1 > x0) N += x1 - x0;
      }
    }
  }
  return N;
}

// Values must have an entry for each vertex. The polygon is moved so that P is the origin; r then
// holds the distances to the vertices, and D and A the dot product and the triangle area for each
// edge as seen from P.
float InterpolateAtPixel(const TPoint& P, const std::vector<TPoint>& Polygon,
                         const std::vector<float>& Values) {
  const std::size_t n = Polygon.size();
  if (n == 0) return 0;
  constexpr double Eps = 0.00001;
  std::vector<TVec> s(n);
  std::vector<double> r(n), D(n), A(n);
  for (std::size_t i = 0; i < n; ++i) {
    s[i] = {static_cast<double>(Polygon[i].X) - P.X, static_cast<double>(Polygon[i].Y) - P.Y};
    r[i] = std::hypot(s[i].x, s[i].y);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const TVec& a = s[i];
    const TVec& b = s[(i + 1) % n];
    D[i] = a.x * b.x + a.y * b.y;
    A[i] = std::fabs(a.x * b.y - a.y * b.x) / 2;
  }
  // These cases must be settled before the weights, which divide by r and A. A tiny area with a
  // negative dot product means that P lies between the ends of the edge. With value 10 at distance
  // 2 and value 20 at distance 8 the result is (8 x 10 + 2 x 20) / 10 = 12.
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    if (r[i] < Eps) return Values[i];
    if (A[i] < Eps && D[i] < 0)
      return static_cast<float>((r[j] * Values[i] + r[i] * Values[j]) / (r[i] + r[j]));
  }
  double Sw = 0, Swf = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t p = (i + n - 1) % n, j = (i + 1) % n;
    double w = 0;
    // Each term is twice the tangent of half the angle the edge spans at P, divided by r[i]. The
    // factor of two is common to all weights and cancels in Swf / Sw.
    if (A[p] > Eps) w += (r[p] - D[p] / r[i]) / A[p];
    if (A[i] > Eps) w += (r[j] - D[i] / r[i]) / A[i];
    Sw += w;
    Swf += w * Values[i];
  }
  // A polygon collapsed onto a line around P has no weights: its first vertex speaks for it.
  return Sw != 0 ? static_cast<float>(Swf / Sw) : Values[0];
}

bool ScreenToTrianglePoint(const TPoint& P, const std::vector<TPoint>& V,
                           const std::vector<TSPt3D>& A, TSPt3D& Result) {
  if (V.size() < 3 || A.size() < 3) return false;
  for (std::size_t k = 0; k < 3; ++k)
    if (Same(P, V[k])) {
      Result = A[k];
      return true;
    }
  const TVec p = Of(P), v0 = Of(V[0]), v1 = Of(V[1]), v2 = Of(V[2]);
  if (Cross(P, V[0], V[1]) == 0) {
    Result = Lerp(A[0], A[1], Dist(v0, p) / Dist(v0, v1));
    return true;
  }
  // Here the line from V[0] through P is parallel to the opposite side and LineCrossing would find
  // nothing, so P is projected onto the side from V[0] to V[2] instead.
  if (V[1].X == V[2].X && V[0].X == P.X) {
    const double dx = v2.x - v0.x, dy = v2.y - v0.y;
    const double t = (dx * (p.x - v0.x) + dy * (p.y - v0.y)) / (dx * dx + dy * dy);
    Result = Lerp(A[0], A[2], t);
    return true;
  }
  TVec Q;
  if (!LineCrossing(v1, v2, v0, p, 0, Q)) return false;
  const TSPt3D AQ = Lerp(A[1], A[2], Dist(v1, Q) / Dist(v1, v2));
  Result = Lerp(A[0], AQ, Dist(v0, p) / Dist(v0, Q));
  return true;
}

// Works like the triangle version, but starts from the vertex nearest to P and looks for the edge
// that the line through P leaves by. In the square (0,0), (10,0), (10,10), (0,10) with P = (2,3),
// the line from (0,0) meets the top edge y = 10 at x = 6.67. The room point there lies a third of
// the way from A[2] to A[3], and P is 0.3 of the way to it from A[0].
bool ScreenToPolygonPoint(const TPoint& P, const std::vector<TPoint>& VIn,
                          const std::vector<TSPt3D>& AIn, TSPt3D& Result) {
  if (VIn.empty() || AIn.size() < VIn.size()) return false;
  for (std::size_t k = 0; k < VIn.size(); ++k)
    if (Same(P, VIn[k])) {
      Result = AIn[k];
      return true;
    }
  // Vertices can fall on the same pixel once projected. Repeats are dropped, since an edge of zero
  // length would make the ratios below divide by zero; V and A must shrink together to keep their
  // pairing.
  std::vector<TPoint> V;
  std::vector<TSPt3D> A;
  for (std::size_t k = 0; k < VIn.size(); ++k)
    if (V.empty() || !Same(V.back(), VIn[k])) {
      V.push_back(VIn[k]);
      A.push_back(AIn[k]);
    }
  if (V.size() > 1 && Same(V.back(), V.front())) {
    V.pop_back();
    A.pop_back();
  }
  const std::size_t n = V.size();
  if (n < 2) return false;
  const TVec p = Of(P);
  // P on an edge is answered from the two ends alone, before a ray is needed.
  for (std::size_t j = 0; j < n; ++j) {
    const std::size_t k = (j + 1) % n;
    if (Cross(P, V[j], V[k]) == 0) {
      Result = Lerp(A[j], A[k], Dist(Of(V[j]), p) / Dist(Of(V[j]), Of(V[k])));
      return true;
    }
  }
  std::size_t C = 0;
  double Nearest = 100000, Farthest = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double d = Dist(p, Of(V[k]));
    if (d < Nearest) {
      Nearest = d;
      C = k;
    }
    Farthest = std::max(Farthest, d);
  }
  const TVec c = Of(V[C]);
  // The ray runs from P away from the nearest vertex for 1.1 times the largest vertex distance,
  // which takes it past every vertex. Dist(c, p) is not zero, because P on a vertex has already
  // returned.
  const double kRay = 1.1 * Farthest / Dist(c, p);
  const TVec L{p.x + kRay * (p.x - c.x), p.y + kRay * (p.y - c.y)};
  TEdge2D Ray;
  Ray.FirstPoint.x = static_cast<float>(p.x);
  Ray.FirstPoint.y = static_cast<float>(p.y);
  Ray.SecondPoint.x = static_cast<float>(L.x);
  Ray.SecondPoint.y = static_cast<float>(L.y);
  const double RxMin = std::min(p.x, L.x), RxMax = std::max(p.x, L.x);
  const double RyMin = std::min(p.y, L.y), RyMax = std::max(p.y, L.y);
  // The two edges that meet at vertex C are left out, because the line already passes through C.
  // With C = 0 the closing edge from n - 1 to 0 is one of them, hence the extra test.
  std::vector<std::size_t> Edges;
  for (std::size_t j = 0; j + 1 < C; ++j) Edges.push_back(j);
  for (std::size_t j = C + 1; j < n; ++j)
    if (j + 1 < n || C != 0) Edges.push_back(j);
  for (const std::size_t j : Edges) {
    const std::size_t k = (j + 1) % n;
    const TVec e1 = Of(V[j]), e2 = Of(V[k]);
    // A cheap comparison of bounding boxes spares most edges that cannot meet the ray the full
    // intersection test.
    if (std::max(e1.x, e2.x) < RxMin || std::min(e1.x, e2.x) > RxMax ||
        std::max(e1.y, e2.y) < RyMin || std::min(e1.y, e2.y) > RyMax)
      continue;
    TEdge2D Edge;
    Edge.FirstPoint.x = static_cast<float>(e1.x);
    Edge.FirstPoint.y = static_cast<float>(e1.y);
    Edge.SecondPoint.x = static_cast<float>(e2.x);
    Edge.SecondPoint.y = static_cast<float>(e2.y);
    if (!EdgesIntersect2D(Ray, Edge)) continue;
    TVec B;
    if (!LineCrossing(p, L, e1, e2, 0.00001, B)) return false;
    const TSPt3D AB = Lerp(A[j], A[k], Dist(e1, B) / Dist(e1, e2));
    Result = Lerp(A[C], AB, Dist(c, p) / Dist(c, B));
    return true;
  }
  return false;
}

// Sizes the three tables alike and clears them, which discards earlier painting. Negative sizes
// become 0.
void TInterpolatedRaster::Reset(int32_t AWidth, int32_t AHeight) {
  FWidth = std::max(0, AWidth);
  FHeight = std::max(0, AHeight);
  const auto N = static_cast<std::size_t>(FWidth) * static_cast<std::size_t>(FHeight);
  FElement.assign(N, -1);
  FPainted.assign(N, 0);
  FColor.assign(N, 0);
}

std::vector<TPoint> TInterpolatedRaster::CoveredPixels(const std::vector<TPoint>& Poly) const {
  std::vector<TPoint> Pixels;
  TRect B;
  PolygonBounds(Poly, B);
  TRangeList Runs;
  // Clipping to the raster here lets the paint methods index the tables without a check of their
  // own.
  for (int32_t y = std::max(B.Top, 0); y < std::min(B.Bottom, FHeight); ++y) {
    GetScanlineRanges(Poly, y, Runs);
    for (const TRange& R : Runs)
      for (int32_t x = std::max(R.X, 0); x < std::min(R.X + R.Count, FWidth); ++x)
        Pixels.push_back({x, y});
  }
  return Pixels;
}

void TInterpolatedRaster::PaintInterpolated(int32_t e, const std::vector<TPoint>& Poly,
                                            const std::vector<float>& Values,
                                            const std::vector<std::vector<TPoint>>& Holes,
                                            const std::function<TColor(float)>& ColorOf) {
  for (const TPoint& px : CoveredPixels(Poly)) {
    const std::size_t i = Index(px.X, px.Y);
    // Set before the hole test so that a pixel in a hole still answers to e. Where polygons
    // overlap, the later call takes over the pixel, so the order of painting matters.
    FElement[i] = e;
    const bool InHole = std::any_of(Holes.begin(), Holes.end(), [&](const std::vector<TPoint>& H) {
      return PointInPolygon(H, px);
    });
    if (InHole) continue;
    FPainted[i] = 1;
    FColor[i] = ColorOf(InterpolateAtPixel(px, Poly, Values));
  }
}

void TInterpolatedRaster::PaintInPlaneColor(int32_t e, const std::vector<TPoint>& Poly,
                                            TColor Color) {
  for (const TPoint& px : CoveredPixels(Poly)) {
    const std::size_t i = Index(px.X, px.Y);
    FElement[i] = e;
    FPainted[i] = 1;
    FColor[i] = Color;
  }
}

void TInterpolatedRaster::MarkDontPaint(int32_t e, const std::vector<TPoint>& Poly) {
  for (const TPoint& px : CoveredPixels(Poly)) FElement[Index(px.X, px.Y)] = e;
}

void TInterpolatedRaster::Expand(int32_t Right, int32_t Bottom, float a,
                                 std::vector<int32_t>& Element,
                                 std::vector<uint8_t>& Painted) const {
  const int32_t W = std::max(0, Right), H = std::max(0, Bottom);
  const auto N = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
  Element.assign(N, -1);
  Painted.assign(N, 0);
  // The output is already filled with -1 and 0. Going on would give std::clamp an upper bound of
  // -1, below its lower bound.
  if (FWidth == 0 || FHeight == 0) return;
  for (int32_t j = 0; j < H; ++j) {
    // With a = 0.5 rows 2, 3 and 4 read the scaled rows 1, 2 and 2, since 1.5 rounds to the even
    // 2. The clamp catches the far edge: row 100 maps to 50, which a raster of height 50 lacks, so
    // it reads 49.
    const int32_t sy = std::clamp(RoundI(a * static_cast<double>(j)), 0, FHeight - 1);
    for (int32_t i = 0; i < W; ++i) {
      const int32_t sx = std::clamp(RoundI(a * static_cast<double>(i)), 0, FWidth - 1);
      const std::size_t d = static_cast<std::size_t>(j) * static_cast<std::size_t>(W) +
                            static_cast<std::size_t>(i);
      Element[d] = FElement[Index(sx, sy)];
      Painted[d] = FPainted[Index(sx, sy)];
    }
  }
}

}  // namespace telvo
