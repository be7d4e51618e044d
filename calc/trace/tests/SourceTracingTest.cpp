// The tracing run: files that do not depend on the number of threads, cancelling, a failing disk,
// failing sources and sources that need no trace.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "calc/trace/SourceTracing.h"
#include "calc/trace/tests/TraceTestRoom.h"
#include "core/FileHelpers.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using testing::BoxWalls;
using testing::TTraceTestRoom;

// A room where rays scatter, pass a partly transparent wall and are absorbed, with two point
// sources and a source on the wall x = 0 that sends random rays into the room; every random
// stream of the tracer is drawn.
void OpenScatteringRoom(TTraceTestRoom& Room) {
  Room.Open(BoxWalls(6, 5, 3));
  WallScattering.assign(WallScattering.size(), 0.4f);
  WallTransparencies[3] = 0.3f;
  WallMaterials[0] = testing::AbsorbingRow;
  RoomSetup->DiffusionMethod = 1;
  RoomSetup->LateRaysScatterBands = TScatterBandOption::nsBand2;
  RoomSetup->NumberOfRays = 500;
  RoomSetup->ImpulseResponseLength = 300;
  RoomSetup->RayLossAllowed = 100;
  Room.AddPointSource(1, TPt3D(1.5, 2.2, 1.4));
  Room.AddPointSource(2, TPt3D(4.1, 1.1, 2.2));
  auto Surface = TNumberedItemObj::createNew<TSurfaceSourceObj>(3);
  Surface->SurfaceNo = 3;                         // the wall x = 0
  Surface->NormalInverted = WallNorms[2].A_ < 0;  // radiating into the room
  Surface->Active[1] = true;
  Room.Sources->AddNumberedItem("", std::move(Surface));
}

// The names of the files in the room's folder that a trace writes.
std::vector<std::string> TraceFiles(const TTraceTestRoom& Room) {
  std::vector<std::string> Names;
  for (const auto& E : fs::directory_iterator(Room.Dir.Path())) {
    const std::string N = E.path().filename().string();
    if (N.find("RayHst") != std::string::npos || N.find("IMSTree") != std::string::npos ||
        N.find(".tmp") != std::string::npos)
      Names.push_back(N);
  }
  return Names;
}

TEST(SourceTracing, FilesAreTheSameByteForByteForOneTwoAndEightThreads) {
  TTraceTestRoom Room;
  OpenScatteringRoom(Room);
  std::vector<std::vector<uint8_t>> First;
  std::vector<int32_t> FirstStats;
  for (const int32_t Threads : {1, 2, 8}) {
    SCOPED_TRACE("threads " + std::to_string(Threads));
    for (const int32_t n : {1, 2, 3}) {
      EraseFileQuiet(RoomFileNameOfKind(TFiles::His, n));
      EraseFileQuiet(RoomFileNameOfKind(TFiles::IMSTree, n));
    }
    TTracingRun Run({}, Threads);
    ASSERT_TRUE(Run.TraceSources(1)) << Run.ErrorText();
    std::vector<std::vector<uint8_t>> Files;
    std::vector<int32_t> Stats;
    for (const int32_t n : {1, 2, 3}) {
      Files.push_back(testing::ReadBinaryFile(RoomFileNameOfKind(TFiles::His, n)));
      Files.push_back(testing::ReadBinaryFile(RoomFileNameOfKind(TFiles::IMSTree, n)));
      const TAbstractSourceObj& S = *SourceList->Source(n - 1);
      Stats.insert(Stats.end(), {S.RaysUsed, S.RaysLost, S.FlightsProcessed});
    }
    if (First.empty()) {
      First = Files;
      FirstStats = Stats;
      ASSERT_GT(First[0].size(), 21u * 1000 * 4);
      ASSERT_GT(First[1].size(), 36u);  // an image-source tree beyond its root
      EXPECT_NE(First[0], First[2]);    // the two sources differ
      continue;
    }
    for (std::size_t i = 0; i < Files.size(); ++i)
      EXPECT_TRUE(Files[i] == First[i]) << "file " << i;
    EXPECT_EQ(Stats, FirstStats);
  }
}

TEST(SourceTracing, CancellingStopsEverySourceAndLeavesNoFile) {
  TTraceTestRoom Room;
  OpenScatteringRoom(Room);
  RoomSetup->NumberOfRays = 20000;
  RoomSetup->ImpulseResponseLength = 2000;
  TTracingRun* Current = nullptr;
  TTracingRun Run({{}, [&](int32_t, int32_t) { Current->CancelTracing(); }}, 4);
  Current = &Run;
  EXPECT_FALSE(Run.TraceSources(1));
  EXPECT_TRUE(Run.Cancelled());
  EXPECT_EQ(Run.ErrorText(), "");
  EXPECT_EQ(TraceFiles(Room), std::vector<std::string>{});
  EXPECT_EQ(SourceList->Source(0)->RaysUsed, 0);
  EXPECT_TRUE(Room.Messages->Messages.empty());
}

// Files of the process may not grow beyond Bytes while it lives; writing further fails as on a
// full disk.
class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t Bytes) {
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit L = FOld;
    L.rlim_cur = Bytes;
    ::setrlimit(RLIMIT_FSIZE, &L);
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

 private:
  rlimit FOld{};
  void (*FOldHandler)(int) = nullptr;
};

TEST(SourceTracing, FailingDiskEndsTheSourceWithItsTextAndNoFile) {
  TTraceTestRoom Room;
  OpenScatteringRoom(Room);
  RoomSetup->TransitionOrder = 0;  // the image-source file is one record
  bool Ok = true;
  std::string Text;
  {
    const TFileSizeLimit Limit(64 * 1024);
    TTracingRun Run;
    Ok = Run.TraceSources(1);
    Text = Run.ErrorText();
  }
  EXPECT_FALSE(Ok);
  EXPECT_EQ(Text, "Error Writing to disk, canceling calculations.");
  EXPECT_EQ(TraceFiles(Room), std::vector<std::string>{});
}

TEST(SourceTracing, OfTwoFailingSourcesTheFirstGivesTheText) {
  TTraceTestRoom Room;
  testing::OpenAbsorbingBoxWithOpenTop(Room, 11, 2);
  TTracingRun Run;
  EXPECT_FALSE(Run.TraceSources(1));
  EXPECT_EQ(Run.ErrorText(),
            "More than 10 % of rays lost while tracing source number 1, canceling calculations.");
  EXPECT_EQ(TraceFiles(Room), std::vector<std::string>{});
}

TEST(SourceTracing, SourcesThatHaveTheirRayStrikeFilesAreNotTraced) {
  TTraceTestRoom Room;
  Room.Open(BoxWalls(4, 4, 4));
  Room.AddPointSource(1, TPt3D(2, 2, 2));
  testing::WriteTextFile(RoomFileNameOfKind(TFiles::His, 1), "traced before");
  int32_t Events = 0;
  TTracingRun Run({[&](int32_t) { ++Events; }, [&](int32_t, int32_t) { ++Events; }});
  EXPECT_TRUE(Run.TraceSources(1));
  EXPECT_TRUE(Run.TraceSourcesForListOfJobs({2}));  // a job without sources
  EXPECT_EQ(Events, 0);
  EXPECT_EQ(testing::ReadTextFile(RoomFileNameOfKind(TFiles::His, 1)), "traced before");
  EXPECT_FALSE(FileOfKindExists(TFiles::IMSTree, 1));
}

}  // namespace
}  // namespace telvo
