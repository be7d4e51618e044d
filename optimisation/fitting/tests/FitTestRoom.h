#pragma once
// What the fitting tests share: a scattering 8 x 6 x 3 m shoebox of three materials (floor and
// ceiling, the long walls, the short walls), one traced omni source active in job 1, two
// receivers, and a measured-data file of job 1 holding the T(20) that the responses give with
// the known coefficients 0.1, 0.2 and 0.3.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "calc/run/ResponseThreads.h"
#include "calc/trace/SourceTracing.h"
#include "calc/trace/tests/TraceTestRoom.h"
#include "geometry/WallGraph.h"
#include "parameters/ViewParameterSet.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"

namespace telvo::testing {

class TFitTestRoom : public TTraceTestRoom {
 public:
  static std::vector<TSFreqArr> KnownRows() {
    std::vector<TSFreqArr> Rows(3);
    for (int b = 1; b <= 8; ++b) {
      Rows[0][b] = 0.1f;
      Rows[1][b] = 0.2f;
      Rows[2][b] = 0.3f;
    }
    return Rows;
  }

  explicit TFitTestRoom(int32_t Rays = 400) : TTraceTestRoom("telvo-fit") {
    SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
    Open(BoxWalls(8, 6, 3));
    RoomData->MaterialRowCount = 3;
    RoomData->MarkedMaterialRow = 0;
    MaterialAbsorption = KnownRows();
    WallMaterials = {1, 1, 3, 3, 2, 2};
    WallScattering.assign(WallScattering.size(), 0.3f);
    // The walls' sizes, as room assignment finds them once every wall has its material: without
    // them the size-dependent scattering takes every face for a point and scatters all of it.
    BuildWallToWallConnections();
    RoomSetup->LateRaysScatterBands = TScatterBandOption::nsBand1;
    RoomSetup->NumberOfRays = Rays;
    RoomSetup->ImpulseResponseLength = 1500;
    RoomSetup->RayLossAllowed = 100;
    AddPointSource(1, TPt3D(2.1, 2.3, 1.5));
    PlaceReceivers({TPt3D(5.5, 4.1, 1.2), TPt3D(6.3, 1.7, 1.4)});
    TTracingRun Trace({}, 2);
    EXPECT_TRUE(Trace.TraceSources(1)) << Trace.ErrorText();
  }
  ~TFitTestRoom() {
    ReceiverList = nullptr;
    SetupStrings.DirectivityDirectory = SavedDirectivityDirectory;
  }

  // Job 1's T(20) per receiver with Rows as the room's materials, written as its measured data.
  std::vector<TSFreqArr> WriteMeasuredT20(const std::vector<TSFreqArr>& Rows) {
    TThreadedResponseRun Run({}, 2);
    TResponseOutcome Outcome;
    EXPECT_TRUE(Run.PrepareMultiPoint(1, 0, Outcome)) << Outcome.Text;
    Run.RepeatWithMaterialAbsorption(Rows);
    EXPECT_TRUE(Run.Run().Derived());
    const TTelvoParametersDefinitions Defs(TParamParserState::ppsViewExtended,
                                           RoomFileNameOfKind(TFiles::PcEnergy, 0));
    const TViewParameterSet View(Defs);
    const int T20 = View.GetViewRoomAcouParameterIndex("T(20)");
    EXPECT_GE(T20, 0);
    std::vector<TSFreqArr> Values;
    std::ofstream F(RoomFileNameOfKind(TFiles::MeasuredEx, 1), std::ios::binary);
    for (std::size_t r = 0; r < Run.RecParserResultsArr().size(); ++r) {
      TParserResults V;
      View.AllocAndInitRecord(V, UndefinedResult);
      View.ReadViewParameterSet(Run.RecParserResultsArr()[r], V);
      const TSFreqArr& T = V.FreqParameterResult[static_cast<std::size_t>(T20)];
      Values.push_back(T);
      F << "RECEIVER " << r + 1 << "\r\nT(20)";
      for (int b = 1; b <= 8; ++b) F << ' ' << T[b];
      F << "\r\n";
    }
    return Values;
  }

  const std::string SavedDirectivityDirectory = SetupStrings.DirectivityDirectory;
};

}  // namespace telvo::testing
