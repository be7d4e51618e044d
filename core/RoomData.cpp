#include "core/RoomData.h"

#include "core/AcousticHelpers.h"
#include "core/RoomSetupRecord.h"

namespace telvo {

TRoomData* RoomData = nullptr;
TRoomSetupRecord* RoomSetup = nullptr;
TRunStrings RunStrings;

TFreqArr AWeightingTable{};
TFreqArr CWeightingTable{};
TFreqArr AWeightingFactors{};

namespace {
// The weighting tables are ready before any other code runs.
const bool WeightingTablesReady = [] {
  InitWeightingTables();
  return true;
}();
}  // namespace

}  // namespace telvo
