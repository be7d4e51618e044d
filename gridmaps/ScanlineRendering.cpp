/*
 * Reduces a closed polygon to the pixel runs of one row by sorting the row's edge crossings and
 * following the winding number along them. PointInPolygon asks the same routine for its answer, so
 * a change to the rounding or edge rules moves painting and hit testing together.
 */
#include "gridmaps/ScanlineRendering.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace telvo {

namespace {

struct TCrossing {
  int32_t X = 0;
  bool Up = false;  // the edge runs towards greater y
};

}  // namespace

void GetScanlineRanges(const std::vector<TPoint>& Points, int32_t Y, TRangeList& Ranges) {
  Ranges.clear();
  const std::size_t n = Points.size();
  if (n == 0) return;
  // Sorted by x; a crossing at an x already present goes after the others there.
  std::vector<TCrossing> Crossings;
  for (std::size_t i = 0; i < n; ++i) {
    const TPoint& A = Points[i];
    const TPoint& B = Points[(i + 1) % n];
    // Counting only the lower end of an edge makes a vertex between two rising edges cross once.
    // Horizontal edges fail both tests, so the division below never meets a zero height.
    if (!((A.Y <= Y && Y < B.Y) || (B.Y <= Y && Y < A.Y))) continue;
    // 64-bit product: far-off vertices of a zoomed map must not overflow.
    const int64_t Product = (static_cast<int64_t>(B.X) - A.X) * (static_cast<int64_t>(Y) - A.Y);
    const double x =
        static_cast<double>(Product) / static_cast<double>(static_cast<int64_t>(B.Y) - A.Y) + A.X;
    const TCrossing C{static_cast<int32_t>(std::nearbyint(x)), A.Y < B.Y};
    const auto At = std::upper_bound(Crossings.begin(), Crossings.end(), C.X,
                                     [](int32_t X, const TCrossing& E) { return X < E.X; });
    Crossings.insert(At, C);
  }
  if (Crossings.empty()) return;

  int32_t Start = Crossings.front().X;
  bool Direction = Crossings.front().Up;
  int Winding = 1;
  for (std::size_t i = 1; i < Crossings.size(); ++i) {
    const TCrossing& C = Crossings[i];
    const int Before = Winding;
    Winding += C.Up == Direction ? 1 : -1;
    // Crossings up at 2, up at 4, down at 6 and down at 9 wind 1, 2, 1, 0 and give one run {2, 7}.
    // After a gap the winding may open with -1 instead of 1; both start a run.
    if (Before == 0 && (Winding == 1 || Winding == -1)) Start = C.X;
    if (Winding == 0) {
      Ranges.push_back({Start, C.X - Start});
      Direction = C.Up;
    }
  }
}

void PolygonBounds(const std::vector<TPoint>& Points, TRect& Rect) {
  Rect = {};
  if (Points.empty()) return;
  Rect = {Points.front().X, Points.front().Y, Points.front().X, Points.front().Y};
  for (const TPoint& P : Points) {
    Rect.Left = std::min(Rect.Left, P.X);
    Rect.Top = std::min(Rect.Top, P.Y);
    Rect.Right = std::max(Rect.Right, P.X);
    Rect.Bottom = std::max(Rect.Bottom, P.Y);
  }
  // Makes the far sides exclusive, so a single point gives a rectangle of one pixel.
  ++Rect.Right;
  ++Rect.Bottom;
}

bool PointInPolygon(const std::vector<TPoint>& Points, const TPoint& P) {
  TRangeList Ranges;
  GetScanlineRanges(Points, P.Y, Ranges);
  for (const TRange& R : Ranges)
    if (R.X <= P.X && P.X < R.X + R.Count) return true;
  return false;
}

}  // namespace telvo
