/*
 * Computes coordinates for placing an item relative to a surface or to another item.
 * AlignCoordinateToSurface searches along one axis and returns an outcome with the coordinate, and
 * AxisAlignmentError turns a failed outcome into text. AlignmentReferencePoints copies the global
 * source and receiver lists into plain records, which PositionInfoCaption formats for display.
 * PolarOffset gives only a vector, which still has to be added to a reference position.
 */
#include "sources/CoordinateAlignment.h"

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "calc/RayProcs.h"
#include "core/PointCoord.h"
#include "core/TextHelpers.h"
#include "room/AcousticHelpers.h"
#include "room/RoomModel.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "sources/Sourcedf.h"

namespace telvo {

namespace {


}  // namespace

TAxisAlignResult AlignCoordinateToSurface(const TRayGeometry& Geometry, const TPt3D& BoxMin,
                                          const TPt3D& BoxMax, const TPt3D& AbsPosition, int Axis,
                                          double Offset) {
  // The search runs in coordinates relative to BoxMin, so the hit point is relative too and BoxMin
  // is added back at the end.
  TPt3D P = AbsPosition - BoxMin;
  // A distance of 0 searches as a positive one does, so that the item lands on the surface
  // below it; the search never gets a zero direction.
  TPt3D Dir;
  // The sign of Offset picks the search direction and is then added to the hit as it stands.
  // Offset 1.5 with a hit at 0 gives 1.5; Offset -0.5 searches upwards, and a hit at 3.0 gives
  // 2.5.
  SetPointCoord(Dir, Axis, Offset >= 0 ? -1.0 : 1.0);
  TDoubleReflPath Hit;
  Geometry.FindSurfaceAlongAxis(Axis, P, Dir, Hit);
  TAxisAlignResult R;
  // A negative EndSurface means nothing was hit; R still holds its default outcome, NoSurface.
  if (Hit.EndSurface < 0) return R;
  const double C = Offset + PointCoord(Hit.EndPt, Axis);
  // Both limits are inclusive, so a coordinate exactly on the box is accepted. In a room 3 m high,
  // Offset 3.5 from a floor at 0 is refused and Coordinate stays 0.
  if (C < 0 || C > PointCoord(BoxMax, Axis) - PointCoord(BoxMin, Axis)) {
    R.Outcome = TAxisAlignOutcome::OutsideRoom;
    return R;
  }
  R.Outcome = TAxisAlignOutcome::Aligned;
  R.Coordinate = C + PointCoord(BoxMin, Axis);
  return R;
}

std::string AxisAlignmentError(TAxisAlignOutcome Outcome, int Axis, const std::string& Item) {
  if (Outcome == TAxisAlignOutcome::NoSurface)
    return "No surface (with material assigned) was found below this " + Item +
           "\r\n  - coordinate was not computed!";
  // An Axis outside 0..2 is shown as Z, which keeps the index inside the three letters.
  if (Outcome == TAxisAlignOutcome::OutsideRoom)
    return fmt::format("Estimated {}-coordinate outside room!", "XYZ"[Axis < 0 || Axis > 2 ? 2 : Axis]);
  return {};
}

std::vector<TPositionInfo> AlignmentReferencePoints() {
  std::vector<TPositionInfo> List;
  const auto Add = [&List](const TPt3D& P, int32_t Number, const char* Type, const std::string& Description) {
    List.push_back({TPt3D(RoundToUserUnits(P.x), RoundToUserUnits(P.y), RoundToUserUnits(P.z)), Number, Type,
                    Description});
  };
  if (SourceList != nullptr)
    for (int i = 0; i < SourceList->GetCount(); ++i) {
      const TAbstractSourceObj* S = SourceList->Source(i);
      const char* Type = dynamic_cast<const TArraySourceObj*>(S)   ? "Array source"
                         : dynamic_cast<const TPointSourceObj*>(S) ? "Point source"
                         : dynamic_cast<const TLineSourceObj*>(S)  ? "Line source"
                                                                   : nullptr;
      // Other kinds of source have no Type and are left out. The static_cast relies on the three
      // kinds tested above deriving from TAbstractPointSourceObj.
      if (Type != nullptr)
        Add(static_cast<const TAbstractPointSourceObj*>(S)->AbsPosition, S->Number, Type, S->Description);
    }
  if (ReceiverList != nullptr)
    for (int i = 0; i < ReceiverList->GetCount(); ++i) {
      const TReceiverPositionObj* R = ReceiverList->Receiver(i);
      Add(R->AbsPosition, R->Number, "Receiver", R->Description);
    }
  return List;
}

std::string PositionInfoCaption(const TPositionInfo& Info) {
  return Info.TypeString + ": " + std::to_string(Info.Number) + " " + Info.Description + " " +
         PointToStr(3, Info.Position.x, Info.Position.y, Info.Position.z);
}

TPt3D PolarOffset(double Distance, double AzimuthDeg, double ElevationDeg) {
  const double A = AzimuthDeg * std::numbers::pi / 180.0, E = ElevationDeg * std::numbers::pi / 180.0;
  // Azimuth turns from x towards y and elevation rises towards z: distance 2 at azimuth 90 and
  // elevation 0 gives (0, 2, 0) up to rounding.
  return TPt3D(std::cos(E) * std::cos(A), std::cos(E) * std::sin(A), std::sin(E)) * Distance;
}

}  // namespace telvo
