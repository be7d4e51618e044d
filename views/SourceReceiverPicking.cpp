/*
 * Turns sources and receivers into points, projects them through the view and keeps the one
 * nearest to the mouse. For sources, getSouListOfPosAndType refills the shared ListOfSourcePoints
 * at each list index, and Consider compares its points with a running distance that starts at
 * infinity. Receivers give one point apiece and go through the same comparison, so both searches
 * can share a distance. The two UnderCursor methods run a search and then test the winner alone
 * against the shape of its symbol.
 */
#include "views/SourceReceiverPicking.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "room/RoomModel.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

// Adds whole pixels and converts the sum: a mouse at (10, 20) and a point at (13, 16) are 3 + 4 =
// 7 apart.
float OneNorm(int32_t X, int32_t Y, const TDevicePoint& P) {
  return static_cast<float>(std::abs(X - P.X) + std::abs(Y - P.Y));
}

// The symbol of the item is closer than 5 device-scaled pixels to (X, Y).
// The position wins when strictly nearer than the running distance.
void Consider(int32_t X, int32_t Y, const T_3DView& View, const TPt3D& P, int Index,
              TSourceReceiverTypes Type, TSourceReceiverTypes& SouRecType, int& PointNo,
              TDevicePoint& SouRecPoint, TSPt3D& pt3D, float& Distance) {
  const TSPt3D S(P);
  const TDevicePoint D = View.WorldToDevicePoint(S);
  const float d = OneNorm(X, Y, D);
  // On a tie the earlier item stays. The five outputs change together, so they describe one and
  // the same point.
  if (d < Distance) {
    PointNo = Index;
    Distance = d;
    SouRecPoint = D;
    pt3D = S;
    SouRecType = Type;
  }
}

// At scale 1 an offset of (4, 4) is over a square symbol, since the larger difference is 4, but
// not over a round one, where the distance is about 5.66.
bool Over(int32_t X, int32_t Y, const TDevicePoint& P, bool Square, float DeviceScale) {
  const double dx = X - P.X, dy = Y - P.Y;
  const double d = Square ? std::max(std::abs(dx), std::abs(dy)) : std::sqrt(dx * dx + dy * dy);
  return d < 5.0 * DeviceScale;
}

}  // namespace

bool TSourceReceiverPicking::getSouListOfPosAndType(int SourceNumber,
                                                    TSourceReceiverTypes& SouRecType,
                                                    std::vector<TPt3D>& ListOfSouPos) const {
  // Cleared before the first return, so a caller that reuses the vector does not see the points of
  // the previous source.
  ListOfSouPos.clear();
  if (SourceList == nullptr) return false;
  TAbstractSourceObj* S = SourceList->Source(SourceNumber);
  const int32_t Job = FPickView.FJobNumber;
  // With job number 0 the extra points of an array or line source are offered at once; with
  // another job the source must be active in it.
  const auto JobUses = [&] { return Job == 0 || SourceList->IsActive(Job, SourceNumber); };
  if (auto* P = dynamic_cast<TPointSourceObj*>(S)) {
    SouRecType = TSourceReceiverTypes::Point;
    ListOfSouPos.push_back(P->GetDrawInfo().RelPosition);
  } else if (auto* A = dynamic_cast<TArraySourceObj*>(S)) {
    SouRecType = TSourceReceiverTypes::PointArray;
    const TArraySourceDrawInfo& I = A->GetDrawInfo();
    ListOfSouPos.push_back(I.RelPosition);
    if (JobUses()) {
      ListOfSouPos.push_back(I.AnchorPosition);
      ListOfSouPos.insert(ListOfSouPos.end(), I.TransducerCoords.begin(), I.TransducerCoords.end());
    }
  } else if (auto* L = dynamic_cast<TLineSourceObj*>(S)) {
    SouRecType = TSourceReceiverTypes::Line;
    const TLineSourceDrawInfo I = L->GetDrawInfo();
    if (JobUses()) {
      ListOfSouPos.push_back(I.RelPoint1);
      ListOfSouPos.push_back(I.RelPoint2);
    }
    // The midpoint is offered even when the job does not use the source: ends (0, 0, 0) and (4, 0,
    // 0) give (2, 0, 0).
    ListOfSouPos.push_back((I.RelPoint1 + I.RelPoint2) * 0.5);
  } else if (auto* F = dynamic_cast<TSurfaceSourceObj*>(S)) {
    SouRecType = TSourceReceiverTypes::Surface;
    // A surface source whose surface the room lacks is not drawn, so it cannot be pointed at.
    const TSurfaceSourceDrawInfo I = F->GetDrawInfo();
    // A surface that fails this test leaves the list empty while the method still returns true, so
    // callers must cope with a known kind that has no points.
    if (I.SurfaceNumber != 0 && SurfaceStringHash != nullptr &&
        SurfaceStringHash->GetTelvoNumber(I.SurfaceNumber) >= 0)
      ListOfSouPos.push_back(I.AvPoint);
  } else if (auto* M = dynamic_cast<TMultiSurfaceSourceObj*>(S)) {
    SouRecType = TSourceReceiverTypes::MultiSurface;
    const TMultiSurfaceSourceDrawInfo I = M->GetDrawInfo();
    for (const TSurfaceDrawInfo& D : I.SurfaceDrawInfo)
      if (D.SurfaceNumber != 0 && SurfaceStringHash != nullptr &&
          SurfaceStringHash->GetTelvoNumber(D.SurfaceNumber) >= 0)
        ListOfSouPos.push_back(D.AvPoint);
  } else {
    return false;
  }
  return true;
}

bool TSourceReceiverPicking::getRecRelPosition(int RecNumber, TPt3D& RelPosition) const {
  const TReceiverPositionObj* R = ReceiverList ? ReceiverList->Receiver(RecNumber) : nullptr;
  if (R == nullptr) return false;
  RelPosition = R->GetDrawInfo().RelPosition;
  return true;
}

bool TSourceReceiverPicking::FindClosestSouOneNorm(int32_t X, int32_t Y,
                                                   TSourceReceiverTypes& SouRecType, int& PointNo,
                                                   TDevicePoint& SouRecPoint, TSPt3D& pt3D,
                                                   float& Distance) {
  if (SourceList == nullptr) return false;
  bool Examined = false;
  for (int i = 0; i < SourceList->GetCount(); ++i) {
    TSourceReceiverTypes Type = TSourceReceiverTypes::None;
    if (!getSouListOfPosAndType(i, Type, ListOfSourcePoints)) continue;
    for (const TPt3D& P : ListOfSourcePoints) {
      // Set per point, not per source: a source with an empty list does not count as examined.
      Examined = true;
      Consider(X, Y, FPickView, P, i, Type, SouRecType, PointNo, SouRecPoint, pt3D, Distance);
    }
  }
  return Examined;
}

bool TSourceReceiverPicking::FindClosestRecOneNorm(int32_t X, int32_t Y,
                                                   TSourceReceiverTypes& SouRecType, int& PointNo,
                                                   TDevicePoint& SouRecPoint, TSPt3D& pt3D,
                                                   float& Distance) const {
  if (ReceiverList == nullptr) return false;
  bool Examined = false;
  for (int i = 0; i < ReceiverList->GetCount(); ++i) {
    TPt3D P;
    if (!getRecRelPosition(i, P)) continue;
    Examined = true;
    Consider(X, Y, FPickView, P, i, TSourceReceiverTypes::Receiver, SouRecType, PointNo,
             SouRecPoint, pt3D, Distance);
  }
  return Examined;
}

bool TSourceReceiverPicking::FindClosestSouRecOneNorm(int32_t X, int32_t Y,
                                                      TSourceReceiverTypes& SouRecType,
                                                      int& PointNo, TDevicePoint& SouRecPoint,
                                                      TSPt3D& pt3D) {
  float Distance = std::numeric_limits<float>::infinity();
  const bool Sources = FindClosestSouOneNorm(X, Y, SouRecType, PointNo, SouRecPoint, pt3D, Distance);
  // The receivers start from the distance the sources left, so a receiver must be strictly nearer
  // to win; at equal distance the source is kept.
  const bool Receivers =
      FindClosestRecOneNorm(X, Y, SouRecType, PointNo, SouRecPoint, pt3D, Distance);
  return Sources || Receivers;
}

bool TSourceReceiverPicking::SourceUnderCursor(int32_t X, int32_t Y, int& OnTop) {
  TSourceReceiverTypes Type = TSourceReceiverTypes::None;
  int No = -1;
  TDevicePoint D;
  TSPt3D P;
  float Distance = std::numeric_limits<float>::infinity();
  if (!FindClosestSouOneNorm(X, Y, Type, No, D, P, Distance)) return false;
  const bool Square =
      Type == TSourceReceiverTypes::Surface || Type == TSourceReceiverTypes::MultiSurface;
  // When the nearest point is too far away, OnTop becomes -1 and the result is still true. False
  // is kept for the case without points, where OnTop stays untouched.
  OnTop = No >= 0 && Over(X, Y, D, Square, FPickView.DeviceScaleFactorX) ? No : -1;
  return true;
}

bool TSourceReceiverPicking::ReceiverUnderCursor(int32_t X, int32_t Y, int& OnTop) const {
  TSourceReceiverTypes Type = TSourceReceiverTypes::None;
  int No = -1;
  TDevicePoint D;
  TSPt3D P;
  float Distance = std::numeric_limits<float>::infinity();
  if (!FindClosestRecOneNorm(X, Y, Type, No, D, P, Distance)) return false;
  OnTop = No >= 0 && Over(X, Y, D, false, FPickView.DeviceScaleFactorX) ? No : -1;
  return true;
}

}  // namespace telvo
