#pragma once
// Integer scanline routines for closed screen polygons: the pixel runs of one row that lie inside
// (non-zero winding, so concave and self-overlapping polygons fill as drawn), the bounding
// rectangle, and whether a pixel is inside. Rows and columns are half-open: a row through the
// lowest vertex and the right end of every run are outside. Painting a map and finding the
// receiver under the cursor both use these, so a pixel is painted exactly when it is found.

#include <cstdint>
#include <vector>

namespace telvo {

struct TPoint {
  int32_t X = 0, Y = 0;
};

struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

// The pixels X .. X + Count - 1 of a row.
struct TRange {
  int32_t X = 0;
  int32_t Count = 0;
  friend constexpr bool operator==(const TRange&, const TRange&) = default;
};
using TRangeList = std::vector<TRange>;

// The inside runs of row Y, left to right. A row through a vertex where an edge rises and the
// next falls gives an empty run there. An empty polygon gives none.
void GetScanlineRanges(const std::vector<TPoint>& Points, int32_t Y, TRangeList& Ranges);
// Least x and y of the points, greatest plus 1; all 0 for an empty polygon.
void PolygonBounds(const std::vector<TPoint>& Points, TRect& Rect);
// P lies in one of the runs of its row.
bool PointInPolygon(const std::vector<TPoint>& Points, const TPoint& P);

}  // namespace telvo
