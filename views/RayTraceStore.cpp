/*
 * Stores the displayed rays as a queue of point lists and tracks which point of the newest ray has
 * the focus. RayHitsInMem counts start points as well as hits and must change with each push or
 * pop, since it decides when old rays go.
 */
#include "views/RayTraceStore.h"

#include <cmath>

namespace telvo {

namespace {
float SegmentLength(const TSPt3D& A, const TSPt3D& B) {
  const float dx = A.x - B.x, dy = A.y - B.y, dz = A.z - B.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
}  // namespace

void TRayTraceStore::Init(int32_t ARaysPerRedraw, int32_t ARayHitsInBuffer, bool ALostRayMode) {
  CurrentRay = 0;
  ClearRays();
  RaysPerRedraw = ARaysPerRedraw;
  RayHitsInBuffer = ARayHitsInBuffer;
  LostRayMode = ALostRayMode;
}

TRayTraceStore::TNewRayEffect TRayTraceStore::NewRay(const TSPt3D& P) {
  TNewRayEffect E;
  ++CurrentRay;
  // Tested before the new ray is added, so the total can pass the limit; with 10000 allowed, 10001
  // stored points drop one ray.
  if (RayHitsInMem > RayHitsInBuffer && !RayList.empty()) {
    RayHitsInMem -= static_cast<int32_t>(RayList.front().size());
    RayList.pop_front();
  }
  E.RedrawPrevious = !RayList.empty();
  RayList.push_back(TRay{P});
  ++RayHitsInMem;
  E.Invalidate = LostRayMode;
  // The first test avoids a division by zero; an interval of 10 asks for the room at rays 10, 20
  // and so on.
  E.RedrawRoom = RaysPerRedraw > 0 && CurrentRay % RaysPerRedraw == 0;
  return E;
}

bool TRayTraceStore::AddHitPoint(const TSPt3D& P) {
  if (RayList.empty()) return false;
  TRay& R = RayList.back();
  R.push_back(P);
  ++RayHitsInMem;
  FocusedReflInRay = static_cast<int32_t>(R.size()) - 1;
  return true;
}

void TRayTraceStore::EndRay() {
  if (!LostRayMode || RayList.empty()) return;
  if (CurrentRay == static_cast<int32_t>(RayList.size())) --CurrentRay;
  FocusedReflInRay = 0;
  RayHitsInMem -= static_cast<int32_t>(RayList.back().size());
  RayList.pop_back();
  if (!RayList.empty()) FocusedReflInRay = static_cast<int32_t>(RayList.back().size()) - 1;
}

float TRayTraceStore::BackStep() {
  if (RayList.empty()) return 0;
  const TRay& R = RayList.back();
  // F keeps the old focus, so the segment returned runs between it and the new one.
  const auto F = static_cast<std::size_t>(FocusedReflInRay);
  if (FocusedReflInRay < 1 || F >= R.size()) return 0;
  --FocusedReflInRay;
  return SegmentLength(R[F], R[F - 1]);
}

float TRayTraceStore::StepForward() {
  if (RayList.empty()) return 0;
  const TRay& R = RayList.back();
  const auto F = static_cast<std::size_t>(FocusedReflInRay);
  if (FocusedReflInRay < 0 || F + 1 >= R.size()) return 0;
  ++FocusedReflInRay;
  return SegmentLength(R[F], R[F + 1]);
}

void TRayTraceStore::ClearRays() {
  RayList.clear();
  RayHitsInMem = 0;
}

}  // namespace telvo
