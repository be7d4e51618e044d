#pragma once
// Pointing at the sources and receivers drawn in a 3-D view: the positions at which each kind of
// source can be picked, the item drawn nearest to a mouse position (1-norm in pixels), and
// whether the mouse is over a source's or receiver's symbol. The widgets of views/ui turn these
// into cursors and clicks. Main thread only.

#include <cstdint>
#include <vector>

#include "core/Records.h"
#include "views/View3D.h"

namespace telvo {

// The kind of item found or edited.
enum class TSourceReceiverTypes : uint8_t {
  None,
  Point,
  PointArray,
  Line,
  Surface,
  MultiSurface,
  Receiver,
  TabulatePoints
};

class TSourceReceiverPicking {
 public:
  explicit TSourceReceiverPicking(const T_3DView& View) : FPickView(View) {}
  virtual ~TSourceReceiverPicking() = default;
  TSourceReceiverPicking(const TSourceReceiverPicking&) = delete;
  TSourceReceiverPicking& operator=(const TSourceReceiverPicking&) = delete;

  // Clears ListOfSouPos and fills it with the pickable positions (stored coordinates) of the
  // source at list index SourceNumber; False for an item that is no source of a known kind.
  bool getSouListOfPosAndType(int SourceNumber, TSourceReceiverTypes& SouRecType,
                              std::vector<TPt3D>& ListOfSouPos) const;
  // The receiver's position; False for an item that is no receiver.
  bool getRecRelPosition(int RecNumber, TPt3D& RelPosition) const;

  // The item whose device point is nearest to (X, Y) in the 1-norm, when strictly nearer than
  // Distance (which the caller starts high): its list index, device point, position and kind.
  // True when at least one position was examined; else the outputs are left as they were.
  bool FindClosestSouOneNorm(int32_t X, int32_t Y, TSourceReceiverTypes& SouRecType,
                             int& PointNo, TDevicePoint& SouRecPoint, TSPt3D& pt3D,
                             float& Distance);
  bool FindClosestRecOneNorm(int32_t X, int32_t Y, TSourceReceiverTypes& SouRecType,
                             int& PointNo, TDevicePoint& SouRecPoint, TSPt3D& pt3D,
                             float& Distance) const;
  // Sources first, then receivers with the same running distance.
  bool FindClosestSouRecOneNorm(int32_t X, int32_t Y, TSourceReceiverTypes& SouRecType,
                                int& PointNo, TDevicePoint& SouRecPoint, TSPt3D& pt3D);

  // Over a symbol: closer than 5 pixels (times the device scale) to the nearest item's point,
  // by the largest coordinate difference for the square symbols of surface sources, else by the
  // straight distance. False when there is nothing to point at (the caller changes nothing);
  // else OnTop is the list index under the mouse or -1.
  bool SourceUnderCursor(int32_t X, int32_t Y, int& OnTop);
  bool ReceiverUnderCursor(int32_t X, int32_t Y, int& OnTop) const;

  // The pickable positions of one source, reused for every source.
  std::vector<TPt3D> ListOfSourcePoints;

 private:
  const T_3DView& FPickView;
};

}  // namespace telvo
