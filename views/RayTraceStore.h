#pragma once
// The rays of the interactive ray-trace display: each ray its start point and its hit points, the
// oldest first, with the limit on the points kept, the redraw interval of the room, the "sticky
// lost rays only" mode and the focus of single stepping. The display widget (views/ui/Trace3D.h)
// draws what this keeps and what each event asks for.

#include <cstdint>
#include <deque>
#include <vector>

#include "core/Records.h"

namespace telvo {

class TRayTraceStore {
 public:
  using TRay = std::vector<TSPt3D>;

  // What a new ray asks the display to draw.
  struct TNewRayEffect {
    bool RedrawPrevious = false;  // the ray before has become an earlier ray
    bool Invalidate = false;      // lost-ray mode: a full repaint follows
    bool RedrawRoom = false;      // the redraw interval is reached: room and source again
  };

  // Counter 0, no rays, the three settings stored.
  void Init(int32_t ARaysPerRedraw, int32_t ARayHitsInBuffer, bool ALostRayMode);
  // A ray starts at P. Past the point limit the oldest ray alone is dropped (one per new ray).
  TNewRayEffect NewRay(const TSPt3D& P);
  // The newest ray reaches P; False when no ray is stored.
  bool AddHitPoint(const TSPt3D& P);
  // The newest ray has ended: in lost-ray mode it is dropped (only rays that leave the room stay).
  void EndRay();
  // Moves the focus one point back (forward) and gives the length of that segment; the caller
  // keeps the focus within the newest ray (0 when it would leave it).
  float BackStep();
  float StepForward();
  void ClearRays();

  const std::deque<TRay>& Rays() const { return RayList; }
  bool LostRayMode = true;
  int32_t CurrentRay = 0;
  int32_t RaysPerRedraw = 10;
  int32_t RayHitsInBuffer = 10000;
  int32_t RayHitsInMem = 0;
  int32_t FocusedReflInRay = 0;

 private:
  std::deque<TRay> RayList;
};

}  // namespace telvo
