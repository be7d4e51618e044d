#pragma once
// What the estimate tests share: a shoebox opened as room assignment opens it (through the
// tracing tests' room), with a material row per wall, the room's absorption totals made, the
// air's absorption off and a point source; and an estimate run in a task arena of a given size.

#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "calc/estimate/EstimateRays.h"
#include "calc/trace/tests/TraceTestRoom.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"

namespace telvo::testing {

// What the estimate gives for a time or level it could not find.
inline constexpr float Missing = -std::numeric_limits<float>::infinity();

struct TShoebox {
  double L = 10, W = 8, H = 4;
  double Volume() const { return L * W * H; }
  double Area() const { return 2 * (L * W + L * H + W * H); }
  // The area of the two walls across each axis.
  double AxisArea(int Axis) const {
    return Axis == 0 ? 2 * W * H : (Axis == 1 ? 2 * L * H : 2 * L * W);
  }
};

class TEstimateTestRoom : public TTraceTestRoom {
 public:
  TEstimateTestRoom() : TTraceTestRoom("telvo-estimate") {}

  // Opens Box (plus Extra walls) with the absorption of the walls across x, y and z per band
  // (rows 2, 3 and 4; row 1 is the fully absorbing material), a point source at the box's
  // centre, fully diffuse reflections and no air absorption.
  void OpenBox(const TShoebox& Box, const TSFreqArr (&AxisAbsorption)[3],
               const std::vector<TQuad>& Extra = {}) {
    std::vector<TQuad> Walls = BoxWalls(Box.L, Box.W, Box.H);
    Walls.insert(Walls.end(), Extra.begin(), Extra.end());
    Open(Walls);
    MaterialAbsorption.resize(4);
    for (int k = 0; k < 3; ++k)
      MaterialAbsorption[static_cast<std::size_t>(k + 1)] = AxisAbsorption[k];
    RoomData->MaterialRowCount = 4;
    // Floor and ceiling across z, then the walls across x, then those across y.
    const int32_t Rows[6] = {4, 4, 2, 2, 3, 3};
    for (std::size_t w = 0; w < WallMaterials.size(); ++w) WallMaterials[w] = w < 6 ? Rows[w] : 2;
    RoomData->AllWallsHaveMaterials = true;
    RoomData->RoomDiagonal =
        static_cast<float>(std::sqrt(Box.L * Box.L + Box.W * Box.W + Box.H * Box.H));
    RoomData->AirAttenuation.Fill(0.0f);
    RoomSetup->DiffusionMethod = 2;
    RoomSetup->AngularAbsorptionMethod = 0;
    RoomSetup->ImpulseResponseLength = 3000;
    RoomSetup->ImpulseResponseResolution = 1;
    RoomSetup->MaxReflectionOrder = 10000;
    RoomSetup->RayLossAllowed = 10;
    Summarise();
    AddPointSource(1, {Box.L * 0.4, Box.W * 0.55, Box.H * 0.45});
  }
  // The room's absorption totals after a change of the materials.
  static void Summarise() { ASSERT_TRUE(ComputeRoomAbsorptionSummary()); }

  static std::shared_ptr<const TEstimateRoom> Packed() { return TEstimateRoom::FromRoomModel(); }
};

inline TSFreqArr Uniform(float a) {
  TSFreqArr A;
  A.Fill(a);
  return A;
}

// Runs Body in a task arena of Threads threads.
template <typename F>
auto InArena(int Threads, F&& Body) {
  tbb::task_arena Arena(Threads);
  return Arena.execute(std::forward<F>(Body));
}

}  // namespace telvo::testing
