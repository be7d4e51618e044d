// The reflector coverage view's model: when a coverage file is reused, made again or made stale,
// the colour groups of the reflectors, and the crosses and lines drawn from the records.

#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "calc/trace/RayTracer.h"
#include "calc/trace/tests/TraceTestRoom.h"
#include "views/ReflCoverageModel.h"

namespace telvo {
namespace {

using testing::BoxWalls;
using testing::TTraceTestRoom;

void WriteCoverageHeader(int32_t UserNo, int32_t Rays, int32_t Order, int ExtraBytes) {
  std::ofstream Out(ReflCoverageFileName(UserNo), std::ios::binary);
  const int32_t H[2] = {Rays, Order};
  Out.write(reinterpret_cast<const char*>(H), sizeof H);
  for (int i = 0; i < ExtraBytes; ++i) Out.put('\0');
}

bool CoverageFileOf(int32_t UserNo) {
  return std::filesystem::exists(ReflCoverageFileName(UserNo));
}

TEST(ReflCoverageModel, FilesAreReusedMadeAgainOrMadeStale) {
  TTraceTestRoom Room;
  Room.Open(BoxWalls(5, 4, 3));
  Room.AddPointSource(1, TPt3D(1, 1, 1));
  Room.AddPointSource(2, TPt3D(2, 2, 1));
  Room.AddPointSource(3, TPt3D(9, 2, 1));  // outside
  TReflCoverageModel M;
  M.SetReflectors({1});
  std::string Error;

  // The file's own settings: shown as they are, nothing erased. An 8-byte file has no records.
  WriteCoverageHeader(1, 700, 4, 0);
  WriteCoverageHeader(2, 700, 4, 0);
  ASSERT_EQ(M.Prepare(0, 25000, 1, true, Error), TReflCoverageModel::TPrepared::Show);
  EXPECT_EQ(M.RaysRequested, 700);
  EXPECT_EQ(M.MaxOrder, 4);
  ASSERT_TRUE(M.Load(Error)) << Error;
  EXPECT_EQ(M.NumberOfDotsToDraw, 0);
  EXPECT_EQ(M.Legend(), "Reflector coverage: 700 rays, 5. order reflections included");
  EXPECT_TRUE(M.Marks(TDrawRays::drSource, -1, false).empty());
  EXPECT_TRUE(CoverageFileOf(2));

  // The same settings requested: reused.
  EXPECT_EQ(M.Prepare(0, 700, 5, false, Error), TReflCoverageModel::TPrepared::Show);
  // Other settings: every source's file is stale.
  EXPECT_EQ(M.Prepare(0, 800, 5, false, Error), TReflCoverageModel::TPrepared::Calculate);
  EXPECT_EQ(M.RaysRequested, 800);
  EXPECT_FALSE(CoverageFileOf(1));
  EXPECT_FALSE(CoverageFileOf(2));

  // A broken size (mod 16 = 4) is made again with the requested settings, even from the file.
  WriteCoverageHeader(2, 700, 4, 12);
  WriteCoverageHeader(1, 700, 4, 16);
  EXPECT_EQ(M.Prepare(1, 900, 2, true, Error), TReflCoverageModel::TPrepared::Calculate);
  EXPECT_EQ(M.RaysRequested, 900);
  EXPECT_EQ(M.MaxOrder, 1);
  EXPECT_TRUE(CoverageFileOf(1));  // only the broken file went

  // Outside the room: refused with the source's user number.
  EXPECT_EQ(M.Prepare(2, 900, 2, true, Error), TReflCoverageModel::TPrepared::Refused);
  EXPECT_EQ(Error, "Source: 3 is located outside the room - correct source position!");
}

TEST(ReflCoverageModel, ColourGroupsByNameAndNineColoursInTurn) {
  const std::vector<std::string> Names = {"Panel", "Panel", "Wall", "Panel", "Panel"};
  EXPECT_EQ(ReflectorColourGroups(Names, true), (std::vector<int32_t>{0, 0, 1, 2, 2}));
  EXPECT_EQ(ReflectorColourGroups(Names, false), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  // Case counts.
  EXPECT_EQ(ReflectorColourGroups({"a", "A"}, true), (std::vector<int32_t>{0, 1}));
  std::vector<int32_t> Colours;
  for (int32_t g : ReflectorColourGroups(std::vector<std::string>(11), false))
    Colours.push_back(ReflectorColourIndex(g));
  EXPECT_EQ(Colours, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 1}));
}

TEST(ReflCoverageModel, MarksFollowTheDrawRaysChoiceAndTheSelection) {
  TReflCoverageModel M;
  M.ReflectorLayers = {3, 5};
  const auto R = [](float x, int32_t k) { return TReflectedHitData{TSPt3D(TPt3D(x, 0, 0)), k}; };
  // Two groups: reflector 0 with two landing points, reflector 1 with one.
  M.Records = {R(0, -1), R(1, 0), R(2, 0), R(3, 0), R(10, -1), R(11, 1), R(12, 1)};
  struct TCase {
    TDrawRays Draw;
    int32_t Item;
    bool Layers;
    std::string Want;  // per shown mark: S start, o point on the reflector, + cross; | a line
  };
  const TCase Cases[] = {
      {TDrawRays::drDont, -1, false, "S o + + S o +"},
      {TDrawRays::drReflector, -1, false, "S o |+ |+ S o |+"},
      {TDrawRays::drSource, -1, false, "S |o |+ |+ S |o |+"},
      {TDrawRays::drSource, 1, false, "S S |o |+"},
      {TDrawRays::drReflector, 3, true, "S o |+ |+ S"},
  };
  for (const TCase& C : Cases) {
    std::string Got;
    for (const TCoverageMark& Mk : M.Marks(C.Draw, C.Item, C.Layers)) {
      if (!Got.empty()) Got += ' ';
      if (Mk.LineFromLast) Got += '|';
      Got += Mk.Start ? "S" : (Mk.Cross ? "+" : "o");
    }
    EXPECT_EQ(Got, C.Want) << static_cast<int>(C.Draw) << " " << C.Item;
  }
}

}  // namespace
}  // namespace telvo
