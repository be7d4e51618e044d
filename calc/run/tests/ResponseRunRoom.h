#pragma once
// What the response-run tests share: a scattering shoebox with two traced point sources active in
// job 1 and a receiver list of two receivers inside the room and one outside it.

#include <memory>

#include "calc/trace/SourceTracing.h"
#include "calc/trace/tests/TraceTestRoom.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"

namespace telvo::testing {

class TResponseRunRoom : public TTraceTestRoom {
 public:
  TResponseRunRoom() : TTraceTestRoom("telvo-response-run") {
    // The sources radiate as the shipped omni source.
    SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
    Open(BoxWalls(6, 5, 3));
    WallScattering.assign(WallScattering.size(), 0.3f);
    RoomSetup->LateRaysScatterBands = TScatterBandOption::nsBand2;
    RoomSetup->NumberOfRays = 300;
    RoomSetup->ImpulseResponseLength = 600;
    RoomSetup->RayLossAllowed = 100;
    AddPointSource(1, TPt3D(1.5, 2.2, 1.4));
    AddPointSource(2, TPt3D(4.1, 1.1, 2.2));
    PlaceReceivers({TPt3D(3.2, 3.1, 1.2), TPt3D(5.1, 4.0, 2.0), TPt3D(7.0, 1.0, 1.0)});
    TTracingRun Trace({}, 2);
    EXPECT_TRUE(Trace.TraceSources(1)) << Trace.ErrorText();
  }
  ~TResponseRunRoom() {
    ReceiverList = nullptr;
    SetupStrings.DirectivityDirectory = SavedDirectivityDirectory;
  }

  const std::string SavedDirectivityDirectory = SetupStrings.DirectivityDirectory;
};

}  // namespace telvo::testing
