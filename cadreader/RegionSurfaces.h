#pragma once
// One region or hatch of a drawing: its loose boundary pieces are chained into closed outlines,
// the outlines nested into outer loops and their holes, and each outer loop with its direct holes
// becomes one loop surface. Points go in in drawing units and come out in metres.

#include <string>
#include <vector>

#include "cadreader/DxfCornerList.h"
#include "cadreader/ImportRecords.h"

namespace telvo::cadreader {

enum class TRelPosOfLoop { Interior, Exterior, Null };

// An outer loop with its holes: the outer loop first.
struct TLSurf {
  std::vector<TCoordinatesArray> ListOfLoops;
  int32_t LoopsNo() const { return static_cast<int32_t>(ListOfLoops.size()); }
  void AddLoopFromListOfCorners(const std::vector<int32_t>& Corners, const TDxfCornerList& L);
};

struct TOuterLoop {
  int32_t LoopNo = 0;
  std::vector<int32_t> ListOfInnerLoopNos;
  bool isOuterLoopAlsoInner = false;
};

class TRegionSurfaces {
 public:
  TRegionSurfaces(std::string LayerName_, const TDxfPt3D& normal_, double APointMargin,
                  double AScaleFactor);

  void AddEdge(const TDxfPt3D& A, const TDxfPt3D& B);
  void AddPolyLine(const TCoordinatesArray& Points);
  void FinishRegion();

  std::vector<TLSurf> ListOfLoopSurfaces;
  std::string LayerName;
  bool isAnySpline = false;
  std::vector<std::vector<int32_t>> ListOfClosedPolygons;

 private:
  void CloseCurrentPolygonIfClosed();
  void BuildLoopSurfaces();

  TDxfCornerList CornerList;
  TDxfPt3D normal;
  std::vector<int32_t> CurrentPolygonToBeClosed;
};

}  // namespace telvo::cadreader
