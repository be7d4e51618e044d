#pragma once
// What the job-run tests share: a small scattering shoebox with two point sources and three
// receivers, its job list and grid-surface list installed.

#include <memory>
#include <string>

#include "calc/trace/tests/TraceTestRoom.h"
#include "jobs/JobList.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomModel.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"

namespace telvo::testing {

// A shoebox with two point sources and three receivers. Job 1: both sources, point receiver 1
// and the multi-point response; job 2: source 2 and point receiver 2; job 3: source 1 and the
// multi-point response only.
class TRunRoom : public TTraceTestRoom {
 public:
  TRunRoom() : TTraceTestRoom("telvo-job-run") {
    SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
    Open(BoxWalls(6, 5, 3));
    WallScattering.assign(WallScattering.size(), 0.3f);
    RoomSetup->NumberOfRays = 200;
    RoomSetup->ImpulseResponseLength = 300;
    RoomSetup->RayLossAllowed = 100;
    RoomSetup->AuralisationSetup.DoBinaural = false;
    RoomSetup->AuralisationSetup.DoBFormat = false;
    RoomSetup->AuralisationSetup.DoSurroundDecoding = false;
    AddPointSource(1, TPt3D(1.5, 2.2, 1.4));
    AddPointSource(2, TPt3D(4.1, 1.1, 2.2));
    Sources->Source(0)->Active[3] = true;
    Sources->Source(1)->Active[2] = true;
    PlaceReceivers({TPt3D(3.2, 3.1, 1.2), TPt3D(5.1, 4.0, 2.0), TPt3D(2.0, 1.0, 1.0)});
    Jobs = std::make_unique<TJobListObject>();
    JobList = Jobs.get();
    Grids = std::make_unique<TGridSurfacesList>();
    GridSurfacesList = Grids.get();
    EXPECT_TRUE(Jobs->SetPointReceiver(1, 1));
    EXPECT_TRUE(Jobs->SetMultiOn(1, true));
    EXPECT_TRUE(Jobs->SetPointReceiver(2, 2));
    EXPECT_TRUE(Jobs->SetMultiOn(3, true));
  }
  ~TRunRoom() {
    GridSurfacesList = nullptr;
    JobList = nullptr;
    ReceiverList = nullptr;
    SetupStrings.DirectivityDirectory = SavedDirectivityDirectory;
  }

  std::unique_ptr<TJobListObject> Jobs;
  std::unique_ptr<TGridSurfacesList> Grids;
  const std::string SavedDirectivityDirectory = SetupStrings.DirectivityDirectory;
};

}  // namespace telvo::testing
