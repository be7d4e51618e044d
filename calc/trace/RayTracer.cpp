/*
 * Follows rays from wall hit to wall hit and reports them either as ray-strike records in a buffer
 * or as calls to a display. FromRoomModel first copies the room's globals into one object, which
 * the tracers then read. For each ray StartTraceOneRay takes a start point and direction from the
 * emitter, and RayFlight is repeated until it returns false; the ray's state between these calls
 * lives in the common base class. Calculation rays need SeekRay before each start to select their
 * random streams, while the interactive tracer seeds itself.
 */
#include "calc/trace/RayTracer.h"

#include <algorithm>

#include "core/MathHelpers.h"
#include "core/Random.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "sources/SendObj.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {
// A segment shorter than this ends the ray as lost.
constexpr double ShortestSegment = 1e-5;
}  // namespace

int32_t ScatterBandGroups(TScatterBandOption Option) {
  switch (Option) {
    case TScatterBandOption::nsBand2:
      return 2;
    case TScatterBandOption::nsBand4:
      return 4;
    case TScatterBandOption::nsBand8:
      return 8;
    default:
      return 1;
  }
}

// ---- TTraceRoom ------------------------------------------------------------------------------

std::shared_ptr<const TTraceRoom> TTraceRoom::FromRoomModel() {
  std::shared_ptr<TTraceRoom> R(new TTraceRoom());
  R->Geometry = TRayGeometry::FromRoomModel();
  R->Walls = TReflectionWalls::FromRoomModel();
  R->Scattering = TReflectionScattering::FromRoomModel();
  // The tree room refers to R->Geometry, so the geometry must be filled first and stay at this
  // address.
  R->TreeRoom = TImageTreeRoom::FromRoomModel(R->Geometry);
  const std::size_t Walls = static_cast<std::size_t>(R->Geometry.WallCount());
  const int32_t AbsorbentRow = RoomData->MarkedMaterialRow;
  R->Absorbent.assign(Walls, 0);
  R->Absorption.assign(Walls, TSFreqArr{});
  for (std::size_t w = 0; w < Walls; ++w) {
    // A marked row below 1 means that no wall is fully absorbing, even if a wall's own material
    // row is 0. Walls beyond the end of WallMaterials stay unmarked too.
    if (w < WallMaterials.size() && AbsorbentRow >= 1 && WallMaterials[w] == AbsorbentRow)
      R->Absorbent[w] = 1;
    if (const TSFreqArr* A = WallMaterialAbsorption(static_cast<int32_t>(w))) R->Absorption[w] = *A;
  }
  if (RoomSetup != nullptr) {
    const TRoomSetupRecord& S = *RoomSetup;
    R->DiffusionMethod = S.DiffusionMethod;
    R->LateRaysScatterBands = S.LateRaysScatterBands;
    R->NumberOfRays = S.NumberOfRays;
    R->MaxReflectionOrder = S.MaxReflectionOrder;
    R->ImpulseResponseLength = S.ImpulseResponseLength;
    R->TransitionOrder = S.TransitionOrder;
    R->RayLossAllowed = S.RayLossAllowed;
  }
  R->SoundSpeed = RoomData->SpeedOfSound;
  R->GridExtent = TPt3D(RoomData->CubeCount.x * RoomData->CubeEdge.x,
                        RoomData->CubeCount.y * RoomData->CubeEdge.y,
                        RoomData->CubeCount.z * RoomData->CubeEdge.z);
  return R;
}

// ---- TTraceRaysObj ---------------------------------------------------------------------------

TTraceRaysObj::TTraceRaysObj(const TTraceRoom& ARoom, uint8_t ADiffusionMethod)
    : Room(ARoom),
      ReflDirObj(std::make_unique<TReflDirObj>(ADiffusionMethod, ARoom.Geometry, ARoom.Walls,
                                               ARoom.Scattering)) {}

// Counts the ray only once the emitter has delivered it, so RayNumber is 1 for the first ray and a
// failed start leaves the counters alone.
bool TTraceRaysObj::StartTraceOneRay() {
  if (SendObj == nullptr ||
      !SendObj->GetNext(DRayStrike.EndPt, RayDir, SourceNormal, IsDiffuse, DRayStrike.EndSurface))
    return false;
  ThisPathLength = 0;
  PathLength = 0;
  ++RayNumber;
  ReflNum = 0;
  return true;
}

// True means that the ray goes on. The -1 test must come first because EndSurface is used as an
// index below. ReflNum already includes the current hit: with MaxNumberOfRefls 2, hits 1 and 2
// pass and hit 3 ends the ray.
bool TTraceRaysObj::StopRayCriterion() {
  if (DRayStrike.EndSurface == -1) return false;
  return Room.Absorbent[static_cast<std::size_t>(DRayStrike.EndSurface)] == 0 &&
         PathLength < MaxPathLength && ReflNum <= MaxNumberOfRefls;
}

// ---- TCalculationRays ------------------------------------------------------------------------

TCalculationRays::TCalculationRays(const TTraceRoom& ARoom, double AMaxPathLength,
                                   int32_t AMaxNumberOfRefls)
    : TTraceRaysObj(ARoom, ARoom.DiffusionMethod) {
  LateOrder = ARoom.TransitionOrder;
  MaxPathLength = AMaxPathLength;
  MaxNumberOfRefls = AMaxNumberOfRefls;
  RaysRequested = ARoom.NumberOfRays;
}

void TCalculationRays::InitFreq(TScatterBandOption Option, int32_t Group) {
  ReflDirObj->InitFreq(Option, Group);
}

void TCalculationRays::SeekRay(uint32_t SourceKey, int32_t Group, int32_t RayIndex) {
  const uint32_t Ray = static_cast<uint32_t>(RayIndex);
  // The emission does not depend on the group: every group starts the same rays again.
  if (SendObj != nullptr)
    SendObj->SeekRay(RayIndex, RayStreamSeed(TAbstractSendObj::ClassSeed, SourceKey, 0, Ray));
  ReflDirObj->SetSeed(
      RayStreamSeed(TReflDirObj::ClassSeed, SourceKey, static_cast<uint32_t>(Group), Ray));
  RayNumber = RayIndex;
}

bool TCalculationRays::StartTraceOneRay() {
  RayTransMitted = false;
  if (!TTraceRaysObj::StartTraceOneRay()) return false;
  WriteRayStrike(RayMarkRecord, SourceNormal, false, 0);
  // The first search skips no wall.
  DRayStrike.EndSurface = -1;
  // ReportRayFlight writes these fields as the start record: the surface -1 equals RayMarkRecord,
  // and the cosine must not be left over from the previous ray.
  DRayStrike.CosIncidence = 0;
  RayTransMitted = false;
  ReportRayFlight();
  return true;
}

bool TCalculationRays::RayFlight() {
  ++Segments;
  // Copied because the search writes the hit into DRayStrike, which still holds the start point.
  const TPt3D Start = DRayStrike.EndPt;
  const bool Hit = Room.Geometry.FindNextWallHit(DRayStrike.EndSurface, Start, RayDir, DRayStrike,
                                                 ThisPathLength);
  // Tested before the miss, so a too short segment ends the ray with the end record alone and adds
  // nothing to PathThisSource.
  if (ThisPathLength < ShortestSegment) {
    ReportLostRay();
    return false;
  }
  // A ray that left the model gets a termination and an end record, like a finished one.
  // PathLength still lacks this last segment, so PathThisSource counts the path only up to the
  // last wall hit.
  if (!Hit) {
    ReportTerminationRayFlight();
    ReportLostRay();
    return false;
  }
  PathLength += ThisPathLength;
  ++ReflNum;
  const bool Goes = StopRayCriterion();
  if (Goes) {
    bool Transmitted = false;
    // This may move the ray to the far face of a double panel and turn the cosine's sign.
    ReflDirObj->FindReflectedDirection(ThisPathLength, DRayStrike.EndPt, ThisPathLength, RayDir,
                                       DRayStrike.CosIncidence, DRayStrike.EndSurface, ReflDir,
                                       Transmitted, true);
    // Written before RayTransMitted changes, because the new flag belongs to the next record. If
    // the ray passes through wall 5, the record of wall 5 keeps the earlier flag and the record
    // after it gets 1.
    ReportRayFlight();
    RayTransMitted = Transmitted;
    RayDir = ReflDir;
  } else {
    // The wall that ends the ray is not stored: its record carries -2 instead of the wall's index.
    ReportTerminationRayFlight();
    ReportEndRay();
  }
  return Goes;
}

// Also runs for the start record, so a ray that reflects twice and ends at its third hit adds 3
// flights.
void TCalculationRays::ReportRayFlight() {
  ++FligthsThisSource;
  WriteRayStrike(DRayStrike.EndSurface, DRayStrike.EndPt, RayTransMitted, DRayStrike.CosIncidence);
}

void TCalculationRays::ReportTerminationRayFlight() {
  PathThisSource += PathLength;
  WriteRayStrike(TerminationRecord, DRayStrike.EndPt, RayTransMitted, 0);
}

void TCalculationRays::ReportLostRay() {
  ++LostRaysThisSource;
  WriteRayStrike(RayMarkRecord, TPt3D(), false, 0);
}

void TCalculationRays::ReportEndRay() { WriteRayStrike(RayMarkRecord, TPt3D(), false, 0); }

void TCalculationRays::WriteRayStrike(int32_t EndSurface, const TPt3D& EndPt, bool WasTransmitted,
                                      double Cos) {
  TReflPath R;
  R.EndSurface = EndSurface;
  R.EndPt = TSPt3D(EndPt);
  R.WasTransmitted = WasTransmitted ? 1 : 0;
  R.CosIncidence = static_cast<float>(Cos);
  const std::size_t At = Records.size();
  Records.resize(At + ReflPathSize);
  PutReflPath(Records.data() + At, R);
}

// ---- TInvestigateTraceRaysObj ----------------------------------------------------------------

TInvestigateTraceRaysObj::TInvestigateTraceRaysObj(TRayDisplay* ADisplay, const TTraceRoom& ARoom,
                                                   uint8_t ADiffusionMethod, int32_t ARaysRequested,
                                                   int32_t AMaxPathLength,
                                                   int32_t AMaxNumberOfRefls,
                                                   int32_t ARunningSource, float AMinStrengthdB,
                                                   int32_t ASkipRaysUpTo)
    : TTraceRaysObj(ARoom, ADiffusionMethod), Display(ADisplay) {
  LateOrder = 0;
  // Milliseconds to metres: 1000 ms at 343 m/s allow 343 m.
  MaxPathLength = AMaxPathLength * 0.001 * ARoom.SoundSpeed;
  MaxNumberOfRefls = AMaxNumberOfRefls;
  MinStrength = DBToEnergy(AMinStrengthdB);
  // The common start of a source: the emitter only, no files.
  RaysRequested = ARaysRequested;
  SourceNo = ARunningSource;
  if (SourceList != nullptr)
    FSendObj = SourceList->CreateSendDirObj(ARunningSource, ARaysRequested);
  SendObj = FSendObj.get();
  if (SourceList != nullptr && ARunningSource >= 0 && ARunningSource < SourceList->Count())
    SourceKey = static_cast<uint32_t>(SourceList->GetUserNo(ARunningSource));
  // With ASkipRaysUpTo 5 and at least 4 rays requested, RayNumber becomes 4 below and the first
  // start raises it to 5; 0 and 1 both begin at ray 1.
  SkipRaysUpTo = ASkipRaysUpTo;
  // Every ray draws from its own streams, so the skipped rays need not be drawn: ray n takes the
  // same path whichever ray the investigation started at.
  RayNumber = std::clamp(ASkipRaysUpTo - 1, 0, std::max(ARaysRequested, 0));
}

TInvestigateTraceRaysObj::~TInvestigateTraceRaysObj() = default;

void TInvestigateTraceRaysObj::StopTraceOneSource() {
  // Cleared along with the emitter it points to, so that a later StartTraceOneRay returns false
  // instead of using a freed object.
  SendObj = nullptr;
  FSendObj.reset();
}

bool TInvestigateTraceRaysObj::StartTraceOneRay() {
  if (SendObj != nullptr) {
    // Seeded before the common start, which draws the ray and raises RayNumber: ray 5 uses index
    // 4. The seeds are those that TCalculationRays::SeekRay forms for group 0 with the same key.
    const uint32_t Ray = static_cast<uint32_t>(RayNumber);
    SendObj->SeekRay(RayNumber, RayStreamSeed(TAbstractSendObj::ClassSeed, SourceKey, 0, Ray));
    ReflDirObj->SetSeed(RayStreamSeed(TReflDirObj::ClassSeed, SourceKey, 0, Ray));
  }
  // The wall the ray leaves from stays the wall its first search skips.
  if (!TTraceRaysObj::StartTraceOneRay()) return false;
  Strength.Fill(1.0f);
  if (RayNumber >= SkipRaysUpTo && Display != nullptr)
    Display->RayStarted(TSPt3D(DRayStrike.EndPt), RayNumber);
  return true;
}

bool TInvestigateTraceRaysObj::RayFlight() {
  const TPt3D Start = DRayStrike.EndPt;
  const bool Hit = Room.Geometry.FindNextWallHit(DRayStrike.EndSurface, Start, RayDir, DRayStrike,
                                                 ThisPathLength);
  if (ThisPathLength >= ShortestSegment) PathLength += ThisPathLength;
  if (!Hit || ThisPathLength < ShortestSegment) {
    ReportLostRay();
    return false;
  }
  ++ReflNum;
  // Decided before ReportRayFlight takes off this wall's absorption, so the energy tested is that
  // with which the ray arrived.
  const bool Goes = StopRayCriterion();
  // The reflection works on a copy, so that DRayStrike still holds the face hit first and can be
  // reported before the far face replaces it.
  TDoubleReflPath Moved = DRayStrike;
  double Total = ThisPathLength;
  bool Transmitted = false;
  ReflDirObj->FindReflectedDirection(Total, Moved.EndPt, ThisPathLength, RayDir, Moved.CosIncidence,
                                     Moved.EndSurface, ReflDir, Transmitted, true);
  // A ray that passed to the far face of a double panel shows the face it hit first as well.
  if (Moved.EndSurface != DRayStrike.EndSurface) ReportRayFlight();
  // After a move to the far face, the next report applies that face's absorption on top of the
  // first: with 0.2 and 0.5 a band falls from 1 to 0.8 and then to 0.4.
  DRayStrike = Moved;
  PathThisSource += ThisPathLength;
  ReportRayFlight();
  RayTransMitted = Transmitted;
  RayDir = ReflDir;
  if (!Goes) ReportEndRay();
  return Goes;
}

void TInvestigateTraceRaysObj::ReportRayFlight() {
  ++FligthsThisSource;
  const TSFreqArr& A = Room.Absorption[static_cast<std::size_t>(DRayStrike.EndSurface)];
  for (int b = 1; b <= 8; ++b) Strength[b] *= 1 - A[b];
  if (Display != nullptr)
    Display->RayStrike(TSPt3D(DRayStrike.EndPt), DRayStrike.EndSurface, PathLength, ReflNum);
}

void TInvestigateTraceRaysObj::ReportLostRay() {
  ++LostRaysThisSource;
  // A point well outside the model along the ray.
  const TPt3D& E = Room.GridExtent;
  // With a grid 50 m long in x and a direction of 1 along x, the point lies 20 m beyond EndPt.
  // RayEnded is not called for such a ray.
  const TPt3D P(DRayStrike.EndPt.x + RayDir.x * 0.4 * E.x,
                DRayStrike.EndPt.y + RayDir.y * 0.4 * E.y,
                DRayStrike.EndPt.z + RayDir.z * 0.4 * E.z);
  if (Display != nullptr) Display->RayStrike(TSPt3D(P), DRayStrike.EndSurface, PathLength, ReflNum);
}

// One band above MinStrength is enough to go on: with a limit of 0.001, a ray with 0.01 in one
// band and 0.0005 in the others is still followed.
bool TInvestigateTraceRaysObj::StopRayCriterion() {
  if (!TTraceRaysObj::StopRayCriterion()) return false;
  for (int b = 1; b <= 8; ++b)
    if (Strength[b] > MinStrength) return true;
  return false;
}

void TInvestigateTraceRaysObj::ReportEndRay() {
  if (Display != nullptr) Display->RayEnded();
}

}  // namespace telvo
