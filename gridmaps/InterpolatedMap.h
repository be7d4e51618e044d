#pragma once
// The pixel work of the interpolated grid map, without a window: the resolution the map is
// painted at (a budget of 300,000 interpolated pixels), mean value interpolation of vertex
// values over a projected mesh element, the raster that records per pixel its element, whether
// it was painted and its colour, and the way back from a screen point inside a projected element
// to the room position under it (the read-out). Screen points are integer device pixels; the
// scanline rule of ScanlineRendering.h decides which pixels an element covers.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/Records.h"
#include "gridmaps/ScanlineRendering.h"
#include "setup/ProgramSetup.h"

namespace telvo {

// Interpolated pixels a drawing may cost before the automatic settings lower the resolution.
inline constexpr int64_t GridMapPixelBudget = 300'000;

// The resolution factor a (1, 1/2 .. 1/5) of the map: on a printer 1; the fixed settings their
// factor; the automatic ones from the pixels N the active elements cover at full resolution.
float GridResolutionFactor(TGridScaling Scaling, int64_t CoveredPixels, bool Printing);

// The pixels the polygons cover inside the box (Left <= x < Right, Top <= y < Bottom), counting
// overlaps again; a polygon with no vertex inside the box (edges included) counts nothing.
int64_t CountElementPixels(const std::vector<std::vector<TPoint>>& Polygons, const TRect& Box);

// Mean value interpolation at P of the values at the vertices of a projected polygon: the vertex
// value on a vertex, the distance-weighted mean of the two ends on an edge.
float InterpolateAtPixel(const TPoint& P, const std::vector<TPoint>& Polygon,
                         const std::vector<float>& Values);

// The room point under screen point P of a projected triangle or polygon whose vertices V show
// the room points A. False when no point was found.
bool ScreenToTrianglePoint(const TPoint& P, const std::vector<TPoint>& V,
                           const std::vector<TSPt3D>& A, TSPt3D& Result);
bool ScreenToPolygonPoint(const TPoint& P, const std::vector<TPoint>& V,
                          const std::vector<TSPt3D>& A, TSPt3D& Result);

// The reduced-resolution picture of the interpolated map with its per-pixel tables. Element -1:
// no element; Painted: coloured by the map (the room shows through elsewhere).
class TInterpolatedRaster {
 public:
  void Reset(int32_t AWidth, int32_t AHeight);
  int32_t Width() const { return FWidth; }
  int32_t Height() const { return FHeight; }
  bool Inside(int32_t x, int32_t y) const {
    return x >= 0 && y >= 0 && x < FWidth && y < FHeight;
  }
  int32_t ElementAt(int32_t x, int32_t y) const { return FElement[Index(x, y)]; }
  bool PaintedAt(int32_t x, int32_t y) const { return FPainted[Index(x, y)] != 0; }
  TColor ColorAt(int32_t x, int32_t y) const { return FColor[Index(x, y)]; }

  // Element e over polygon Poly (scaled pixels): every covered pixel names e; pixels inside one
  // of the Holes name e but stay unpainted; the others are painted in ColorOf(value), the value
  // interpolated from Values.
  void PaintInterpolated(int32_t e, const std::vector<TPoint>& Poly,
                         const std::vector<float>& Values,
                         const std::vector<std::vector<TPoint>>& Holes,
                         const std::function<TColor(float)>& ColorOf);
  // Every covered pixel names e and is painted in Color.
  void PaintInPlaneColor(int32_t e, const std::vector<TPoint>& Poly, TColor Color);
  // Every covered pixel names e, nothing is painted.
  void MarkDontPaint(int32_t e, const std::vector<TPoint>& Poly);

  // The tables at full resolution (Right x Bottom pixels): pixel (i, j) takes the scaled entry
  // (min(w - 1, round(a i)), min(h - 1, round(a j))).
  void Expand(int32_t Right, int32_t Bottom, float a, std::vector<int32_t>& Element,
              std::vector<uint8_t>& Painted) const;

 private:
  std::size_t Index(int32_t x, int32_t y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(FWidth) +
           static_cast<std::size_t>(x);
  }
  // The covered pixels of Poly inside the raster, row by row, runs left to right.
  std::vector<TPoint> CoveredPixels(const std::vector<TPoint>& Poly) const;

  int32_t FWidth = 0, FHeight = 0;
  std::vector<int32_t> FElement;
  std::vector<uint8_t> FPainted;
  std::vector<TColor> FColor;
};

}  // namespace telvo
