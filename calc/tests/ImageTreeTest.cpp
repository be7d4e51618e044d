// The image-source tree: what the rays of a shoebox make of it, its file, reading damaged files,
// the visiting order, building on several threads, and the Fresnel table.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "calc/CubeTable.h"
#include "calc/ImageTree.h"
#include "calc/Readpck.h"
#include "calc/Readtab.h"
#include "calc/tests/PolygonRoom.h"
#include "core/LittleEndian.h"
#include "core/MessageDlg.h"
#include "room/AcousticHelpers.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

// The shoebox [0, L] x [0, W] x [0, H]; walls: 0 floor, 1 ceiling, 2 x = 0, 3 x = L, 4 y = 0,
// 5 y = W. The tables move the model by a free margin of Margin on every axis.
constexpr double L = 6, W = 4, H = 3, Margin = 0.02;

// Where wall w lies along its axis (0 x, 1 y, 2 z), in internal coordinates.
struct TWallPlane {
  int Axis;
  double At;
};
constexpr TWallPlane Planes[6] = {{2, Margin},     {2, H + Margin}, {0, Margin},
                                  {0, L + Margin}, {1, Margin},     {1, W + Margin}};

// P mirrored in wall w's plane, by hand.
TPt3D Mirror(TPt3D P, int32_t w) {
  double* C[3] = {&P.x, &P.y, &P.z};
  const TWallPlane& Plane = Planes[w];
  *C[Plane.Axis] = 2 * Plane.At - *C[Plane.Axis];
  return P;
}

double Gap(const TPt3D& A, const TPt3D& B) {
  return std::max({std::fabs(A.x - B.x), std::fabs(A.y - B.y), std::fabs(A.z - B.z)});
}

// One record of the file as the test reads it.
struct TRec {
  int32_t Wall;
  TPt3D P;
  uint32_t Next, Sub;
};

std::vector<TRec> Records(const std::vector<uint8_t>& B) {
  std::vector<TRec> Out;
  for (std::size_t i = 0; i + 36 <= B.size(); i += 36)
    Out.push_back({GetLittleEndian<int32_t>(&B[i]),
                   {GetLittleEndian<double>(&B[i + 4]), GetLittleEndian<double>(&B[i + 12]),
                    GetLittleEndian<double>(&B[i + 20])},
                   GetLittleEndian<uint32_t>(&B[i + 28]),
                   GetLittleEndian<uint32_t>(&B[i + 32])});
  return Out;
}

// A record as bytes, for files the test makes itself.
std::vector<uint8_t> RecordBytes(int32_t Wall, const TPt3D& P, bool Next, bool Sub) {
  std::vector<uint8_t> B(36);
  PutLittleEndian<int32_t>(&B[0], Wall);
  PutLittleEndian<double>(&B[4], P.x);
  PutLittleEndian<double>(&B[12], P.y);
  PutLittleEndian<double>(&B[20], P.z);
  PutLittleEndian<uint32_t>(&B[28], Next ? 7u : 0u);
  PutLittleEndian<uint32_t>(&B[32], Sub ? 0xFFFFFFFFu : 0u);
  return B;
}

// Count directions spread evenly over the sphere (a golden-angle spiral), all from one point,
// given again (shifted) up to Available rays in all.
TImageSourceRays SpiralRays(const TPt3D& From, int32_t Count, int32_t Available = 0) {
  auto Next = std::make_shared<int32_t>(0);
  Available = std::max(Available, Count);
  return [From, Count, Available, Next](TPt3D& Start, TPt3D& Dir, int32_t& Origin) {
    if (*Next >= Available) return false;
    const double i = *Next % Count + (*Next < Count ? 0.5 : 0.25);
    ++*Next;
    const double z = 1 - 2 * i / Count;
    const double r = std::sqrt(std::max(0.0, 1 - z * z));
    const double a = i * std::numbers::pi * (3 - std::sqrt(5.0));
    Start = From;
    Dir = TPt3D(r * std::cos(a), r * std::sin(a), z);
    Origin = -1;
    return true;
  };
}

// Rays along the given directions in turn.
TImageSourceRays FixedRays(const TPt3D& From, std::vector<TPt3D> Dirs) {
  auto Next = std::make_shared<std::size_t>(0);
  return [From, Dirs = std::move(Dirs), Next](TPt3D& Start, TPt3D& Dir, int32_t& Origin) {
    if (*Next >= Dirs.size()) return false;
    Start = From;
    Dir = Dirs[(*Next)++];
    Origin = -1;
    return true;
  };
}

class ImageTreeRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    RoomBaseName = Dir / "Room";
    RoomGeometryExt = ".Par";
    std::ofstream(RoomBaseName + ".Par") << "geometry\n";
    ASSERT_TRUE(testing::OpenPolygonRoom(Model, testing::BoxWalls(L, W, H)));
    WallMaterials.assign(6, 1);
    WallKinds.assign(6, TWallKind::wkNormal);
    WallTransparencies.assign(6, 0.0f);
    Geometry = TRayGeometry::FromRoomModel();
  }
  void TearDown() override { RoomBaseName.clear(); }

  TImageTreeRoom Room(int32_t Rays, int32_t MaxOrder) {
    RoomSetup->ManualNumberOfEarlyRays = true;
    RoomSetup->NumberOfEarlyRays = Rays;
    RoomSetup->MaxReflectionOrder = 50;
    RoomSetup->TransitionOrder = MaxOrder;
    return TImageTreeRoom::FromRoomModel(Geometry);
  }

  testing::TTempFolder Dir{"telvo-imstree"};
  std::unique_ptr<TRoomModel> Model;
  TRayGeometry Geometry;
  TMessageRecorder::Scope Rec;
  const TPt3D Source{2.1 + Margin, 1.3 + Margin, 1.2 + Margin};
};

TEST_F(ImageTreeRoom, WithoutTheManualFlagTheSearchUsesTheSuggestedEarlyRays) {
  // The stored count is kept only when it is set by hand; otherwise the suggestion for the
  // transition order holds, as the set-up dialog shows it.
  for (const int32_t Order : {1, 2, 3}) {
    SCOPED_TRACE(Order);
    Room(1000, Order);
    RoomSetup->ManualNumberOfEarlyRays = false;
    EXPECT_EQ(TImageTreeRoom::FromRoomModel(Geometry).Rays, SuggestedNumberOfEarlyRays(Order));
    EXPECT_EQ(NumberOfEarlyRaysInUse(*RoomSetup), SuggestedNumberOfEarlyRays(Order));
  }
  EXPECT_EQ(SuggestedNumberOfEarlyRays(3), 16 * SuggestedNumberOfLateRays());
  EXPECT_EQ(Room(1000, 3).Rays, 1000);
}

TEST_F(ImageTreeRoom, ShoeboxTreeHoldsTheMirroredImagesOfOrdersOneAndTwo) {
  const TImageTreeRoom R = Room(20000, 2);
  EXPECT_EQ(R.Rays, 20000);
  EXPECT_EQ(R.MaxOrder, 2);
  // The emitter could give more rays than the set-up asks for.
  const TImageTree Tree({0, 3, Source, SpiralRays(Source, 20000, 25000)}, 100.0f, R);
  ASSERT_EQ(Tree.Outcome().Status, TImageTreeStatus::itBuilt) << Tree.Outcome().Text;
  EXPECT_EQ(Tree.RayNumber, 20000);

  // Every wall after every other wall: 1 + 6 + 6 x 5 nodes.
  const std::string Name = RoomBaseName + ".IMSTree03";
  ASSERT_TRUE(fs::exists(Name));
  const std::vector<TRec> Recs = Records(testing::ReadBinaryFile(Name));
  EXPECT_EQ(fs::file_size(Name), 37u * 36u);
  EXPECT_EQ(Tree.EntriesInTree(), 37);
  ASSERT_EQ(Recs.size(), 37u);

  // Walk the file in pre-order by its flags: each node's image is its parent's mirrored in the
  // node's wall, siblings ascend, and no node lies deeper than order 2.
  ASSERT_EQ(Recs[0].Wall, -1);
  EXPECT_LT(Gap(Recs[0].P, Source), 1e-12);
  std::map<std::vector<int32_t>, TPt3D> Seen;
  std::size_t i = 1;
  std::function<void(const TPt3D&, std::vector<int32_t>)> Children =
      [&](const TPt3D& Parent, std::vector<int32_t> Path) {
        int32_t Before = -1;
        for (bool More = true; More && i < Recs.size();) {
          const TRec& N = Recs[i++];
          SCOPED_TRACE(::testing::Message() << "record " << i - 1 << ", wall " << N.Wall);
          EXPECT_GT(N.Wall, Before);
          Before = N.Wall;
          EXPECT_NE(Path.empty() ? -1 : Path.back(), N.Wall) << "the same wall twice in a row";
          EXPECT_LT(Gap(N.P, Mirror(Parent, N.Wall)), 1e-9);
          std::vector<int32_t> Own = Path;
          Own.push_back(N.Wall);
          EXPECT_LE(Own.size(), 2u);
          Seen[Own] = N.P;
          if (N.Sub) Children(N.P, Own);
          More = N.Next != 0;
        }
      };
  ASSERT_NE(Recs[0].Sub, 0u);
  Children(Source, {});
  EXPECT_EQ(i, Recs.size());
  EXPECT_EQ(Seen.size(), 36u);
  // Orders 1 and 2 from first principles: the floor image lies below the floor, the image in
  // the floor and then the wall at x = L lies beyond both.
  EXPECT_LT(Gap(Seen.at({0}), {Source.x, Source.y, 2 * Margin - Source.z}), 1e-9);
  EXPECT_LT(Gap(Seen.at({0, 3}), {2 * (L + Margin) - Source.x, Source.y, 2 * Margin - Source.z}),
            1e-9);
  EXPECT_LT(Gap(Seen.at({2, 3}), {Source.x + 2 * L, Source.y, Source.z}), 1e-9);

  // The file is read back, not traced again: no ray is asked for.
  bool Asked = false;
  const TImageTree Again({0, 3, Source, [&](TPt3D&, TPt3D&, int32_t&) { return Asked = true; }},
                         100.0f, R);
  EXPECT_EQ(Again.Outcome().Status, TImageTreeStatus::itRead);
  EXPECT_FALSE(Asked);
  EXPECT_EQ(Again.EntriesInTree(), 37);
  EXPECT_EQ(Again.Bytes(), testing::ReadBinaryFile(Name));

  // A source without rays gets no file that would claim it has no image sources.
  const TImageTree NoRays({0, 5, Source, nullptr}, 100.0f, R);
  EXPECT_EQ(NoRays.Outcome().Status, TImageTreeStatus::itFailed);
  EXPECT_FALSE(fs::exists(TImageTree::FileName(5)));

  // A path length shorter than the way to the nearest wall leaves the root alone.
  const TImageTree Short({0, 4, Source, SpiralRays(Source, 100)}, 1.0f, R);
  EXPECT_EQ(Short.EntriesInTree(), 1);
}

TEST_F(ImageTreeRoom, WallsThatEndARay) {
  // One ray from the source to the wall at x = L and straight back and forth to order 5.
  struct Case {
    const char* Name;
    int32_t Wall;  // the wall changed
    std::function<void(int32_t)> Change;
    std::vector<int32_t> PreOrder;  // the walls of the file's records
  };
  const Case Cases[] = {
      {"every wall reflects", 3, [](int32_t) {}, {-1, 3, 2, 3, 2, 3}},
      {"a transparent far wall", 3, [](int32_t w) { WallTransparencies[w] = 0.5f; }, {-1}},
      {"a transparent near-back wall", 2, [](int32_t w) { WallTransparencies[w] = 0.5f; },
       {-1, 3}},
      {"a transparent reflector panel", 3,
       [](int32_t w) {
         WallTransparencies[w] = 0.5f;
         WallKinds[w] = TWallKind::wkArrayReflector;
       },
       {-1, 3, 2, 3, 2, 3}},
      {"a transmission wall", 3, [](int32_t w) { WallKinds[w] = TWallKind::wkTransmission; },
       {-1}},
      {"the fully absorbing material", 2,
       [](int32_t w) {
         WallMaterials[w] = 4;
         RoomData->MarkedMaterialRow = 4;
       },
       {-1, 3}},
  };
  int32_t UserNo = 1;
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    WallMaterials.assign(6, 1);
    WallKinds.assign(6, TWallKind::wkNormal);
    WallTransparencies.assign(6, 0.0f);
    RoomData->MarkedMaterialRow = -1;
    C.Change(C.Wall);
    const TImageTreeRoom R = Room(10, 5);
    const TImageTree Tree({0, UserNo, Source, FixedRays(Source, {{1, 0, 0}})}, 100.0f, R);
    ASSERT_TRUE(Tree.Outcome().Ok()) << Tree.Outcome().Text;
    std::vector<int32_t> Walls;
    for (const TRec& Rec : Records(testing::ReadBinaryFile(TImageTree::FileName(UserNo)))) Walls.push_back(Rec.Wall);
    EXPECT_EQ(Walls, C.PreOrder);
    ++UserNo;
  }
}

TEST_F(ImageTreeRoom, TransitionOrderZeroGivesTheDirectSoundAlone) {
  const TImageTreeRoom R = Room(100, 0);
  bool Asked = false;
  TImageTree Tree({2, 7, Source, [&](TPt3D&, TPt3D&, int32_t&) { return Asked = true; }}, 100.0f,
                  R);
  ASSERT_EQ(Tree.Outcome().Status, TImageTreeStatus::itBuilt);
  EXPECT_FALSE(Asked);
  EXPECT_EQ(Tree.SourceItemNo, 2);
  const std::vector<uint8_t> B = testing::ReadBinaryFile(RoomBaseName + ".IMSTree07");
  ASSERT_EQ(B.size(), 36u);
  EXPECT_EQ(Records(B)[0].Wall, -1);
  int Calls = 0;
  Tree.OnProcessImageSource = [&](const TPt3D& S, const TPt3D& I, const TReflWallList& Walls,
                                  int32_t Level) {
    ++Calls;
    EXPECT_EQ(Level, 0);
    EXPECT_LT(Gap(S, Source), 1e-12);
    EXPECT_LT(Gap(I, Source), 1e-12);
    EXPECT_EQ(Walls[0], -1);
  };
  Tree.Itterate();
  EXPECT_EQ(Calls, 1);
}

TEST_F(ImageTreeRoom, ChildrenStayInWallOrderAndAreVisitedBeforeTheirParent) {
  const TImageTreeRoom R = Room(0, 3);
  TImageTree Tree(R);
  // Rays meeting 5 then 2, 5 then 3, 5 then 0, 5 then 3 again, and 1 alone: one node 5 whose
  // children are 0, 2, 3, inserted at the end, in the middle and at the front.
  for (const std::vector<int32_t>& Ray :
       std::vector<std::vector<int32_t>>{{5, 2}, {5, 3}, {5, 0}, {5, 3}, {1}}) {
    Tree.InitNewRay();
    for (int32_t w : Ray) Tree.UpdateImageTree(w);
  }
  EXPECT_EQ(Tree.EntriesInTree(), 6);
  EXPECT_EQ(Tree.Depth(), 2);
  // Pre-order in the file: root, 1, 5, 0, 2, 3 with their link flags.
  const std::vector<TRec> Recs = Records(Tree.Bytes());
  struct Flags {
    int32_t Wall;
    bool Next, Sub;
  };
  const Flags Expected[] = {{-1, false, true}, {1, true, false}, {5, false, true},
                            {0, true, false},  {2, true, false}, {3, false, false}};
  ASSERT_EQ(Recs.size(), std::size(Expected));
  for (std::size_t i = 0; i < Recs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Recs[i].Wall, Expected[i].Wall);
    EXPECT_EQ(Recs[i].Next != 0, Expected[i].Next);
    EXPECT_EQ(Recs[i].Sub != 0, Expected[i].Sub);
  }
  // Children before their parent, the direct sound last; the walls from the source outward.
  std::vector<std::vector<int32_t>> Visits;
  Tree.OnProcessImageSource = [&](const TPt3D& S, const TPt3D& I, const TReflWallList& Walls,
                                  int32_t Level) {
    Visits.emplace_back(Walls.begin(), Walls.begin() + Level + 1);
    TPt3D Image = S;
    for (int32_t k = 1; k <= Level; ++k) Image = Mirror(Image, Walls[static_cast<std::size_t>(k)]);
    EXPECT_LT(Gap(I, Image), 1e-9);
  };
  Tree.Itterate();
  const std::vector<std::vector<int32_t>> Order = {{-1, 1},    {-1, 5, 0}, {-1, 5, 2},
                                                   {-1, 5, 3}, {-1, 5},    {-1}};
  EXPECT_EQ(Visits, Order);
}

TEST_F(ImageTreeRoom, GrowingATreeWithoutARoomOrOutsideItsWallsIsRefused) {
  TImageTree Empty;
  Empty.InitNewRay();
  EXPECT_THROW(Empty.UpdateImageTree(0), std::logic_error);
  EXPECT_EQ(Records(Empty.Bytes()).size(), 1u) << "the root alone";
  const TImageTreeRoom R = Room(10, 3);
  TImageTree Tree(R);
  for (const int32_t Wall : {-1, 6}) {
    Tree.InitNewRay();
    EXPECT_THROW(Tree.UpdateImageTree(Wall), std::invalid_argument) << Wall;
  }
  Tree.InitNewRay();
  Tree.UpdateImageTree(5);
  EXPECT_EQ(Records(Tree.Bytes()).size(), 2u);
}

TEST_F(ImageTreeRoom, DamagedFilesAreRefusedWithoutRunningPastTheirEnd) {
  const TPt3D P(1, 2, 3);
  const auto Join = [](std::vector<std::vector<uint8_t>> Parts) {
    std::vector<uint8_t> B;
    for (const auto& Part : Parts) B.insert(B.end(), Part.begin(), Part.end());
    return B;
  };
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
  };
  const std::vector<uint8_t> Root = RecordBytes(-1, P, false, true);
  const Case Cases[] = {
      {"empty", {}},
      {"a record cut short", Join({Root, std::vector<uint8_t>(20, 0)})},
      {"a child announced but missing", Root},
      {"a sibling announced but missing", Join({Root, RecordBytes(3, P, true, false)})},
      {"a record after the tree", Join({RecordBytes(-1, P, false, false), RecordBytes(2, P, false, false)})},
      {"a first record that is no source", RecordBytes(4, P, false, false)},
      {"a wall the room does not have", Join({Root, RecordBytes(6, P, false, false)})},
      {"a negative wall", Join({Root, RecordBytes(-1, P, false, false)})},
      {"siblings out of order",
       Join({Root, RecordBytes(3, P, true, false), RecordBytes(2, P, false, false)})},
  };
  const TImageTreeRoom R = Room(10, 2);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Name = TImageTree::FileName(9);
    testing::WriteBinaryFile(Name, C.Bytes);
    const TImageTree Tree({0, 9, Source, SpiralRays(Source, 10)}, 100.0f, R);
    EXPECT_EQ(Tree.Outcome().Status, TImageTreeStatus::itFailed);
    EXPECT_NE(Tree.Outcome().Text.find(Name), std::string::npos) << Tree.Outcome().Text;
    EXPECT_EQ(Tree.EntriesInTree(), 1);
    EXPECT_EQ(Tree.Depth(), 0);
    EXPECT_EQ(testing::ReadBinaryFile(Name), C.Bytes) << "a damaged file is left as it is";
  }
  EXPECT_TRUE(Rec->Messages.empty()) << "the caller shows what went wrong";
  // A whole file of a deep chain reads without recursion.
  std::vector<std::vector<uint8_t>> Chain = {Root};
  for (int k = 0; k < 100000; ++k) Chain.push_back(RecordBytes(2 + k % 2, P, false, k < 99999));
  const std::vector<uint8_t> Deep = Join(Chain);
  TImageTree Tree(R);
  std::string Error;
  ASSERT_TRUE(Tree.ReadBytes(Deep.data(), Deep.size(), Error)) << Error;
  EXPECT_EQ(Tree.EntriesInTree(), 100001);
  EXPECT_EQ(Tree.Depth(), 100000);
  const std::vector<TRec> Back = Records(Tree.Bytes()), Made = Records(Deep);
  ASSERT_EQ(Back.size(), Made.size());
  for (std::size_t i = 0; i < Back.size(); ++i)
    ASSERT_TRUE(Back[i].Wall == Made[i].Wall && (Back[i].Next != 0) == (Made[i].Next != 0) &&
                (Back[i].Sub != 0) == (Made[i].Sub != 0))
        << i;
  int Calls = 0;
  Tree.OnProcessImageSource = [&](const TPt3D&, const TPt3D&, const TReflWallList&, int32_t) {
    ++Calls;
  };
  Tree.Itterate();
  EXPECT_EQ(Calls, 100001);
}

TEST_F(ImageTreeRoom, ACancelledBuildLeavesNoFile) {
  const TImageTreeRoom R = Room(1000, 3);
  std::atomic<bool> Cancel{true};
  const TImageTree Tree({0, 5, Source, SpiralRays(Source, 1000)}, 100.0f, R, &Cancel);
  EXPECT_EQ(Tree.Outcome().Status, TImageTreeStatus::itCancelled);
  for (const fs::directory_entry& E : fs::directory_iterator(Dir.Path()))
    EXPECT_EQ(E.path().filename().string().find("IMSTree"), std::string::npos) << E.path();
}

TEST_F(ImageTreeRoom, TreesBuiltOnSeveralThreadsAtOnceEqualThoseBuiltOneByOne) {
  const TImageTreeRoom R = Room(3000, 4);
  const TPt3D Sources[4] = {Source, {1 + Margin, 1 + Margin, 1 + Margin},
                            {5 + Margin, 3 + Margin, 2 + Margin},
                            {3 + Margin, 2 + Margin, 2.5 + Margin}};
  std::vector<std::vector<uint8_t>> Alone;
  for (int32_t k = 0; k < 4; ++k) {
    const TImageTree Tree({k, 10 + k, Sources[k], SpiralRays(Sources[k], 3000)}, 60.0f, R);
    ASSERT_EQ(Tree.Outcome().Status, TImageTreeStatus::itBuilt);
    Alone.push_back(Tree.Bytes());
    fs::remove(TImageTree::FileName(10 + k));
  }
  std::vector<std::jthread> Threads;
  for (int32_t k = 0; k < 4; ++k)
    Threads.emplace_back([&, k] {
      const TImageTree Tree({k, 10 + k, Sources[k], SpiralRays(Sources[k], 3000)}, 60.0f, R);
    });
  Threads.clear();
  for (int32_t k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(Alone[static_cast<std::size_t>(k)].size(), 36u * 100);
    EXPECT_EQ(testing::ReadBinaryFile(TImageTree::FileName(10 + k)), Alone[static_cast<std::size_t>(k)]);
  }
}

TEST(FresnelTable, AuxiliaryFunctionsAtKnownPoints) {
  struct Case {
    double x, F, G, Tol;
  };
  // f = (1/2 - S) cos(pi x^2 / 2) - (1/2 - C) sin(..), g = (1/2 - C) cos(..) + (1/2 - S) sin(..)
  // from tabulated C and S; at 10 the asymptotic forms 1/(pi x) and 1/(pi^2 x^3) and the table's
  // interpolation between 1 - 1/x = 0.88 and 0.9.
  const Case Cases[] = {
      {0, 0.5, 0.5, 1e-12},
      {0.5, 0.3992060, 0.1736426, 1e-6},
      {1, 0.2798934, 0.0617408, 1e-6},
      {2, 0.1565843, 0.0117466, 1e-6},
      {10, 1 / (std::numbers::pi * 10), 1 / (std::numbers::pi * std::numbers::pi * 1000), 2e-5},
      {1e9, 0, 0, 1e-7},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.x);
    double F = -1, G = -1;
    TImageTree::FresnelTableValue(F, G, C.x);
    EXPECT_NEAR(F, C.F, C.Tol);
    EXPECT_NEAR(G, C.G, C.Tol);
  }
  double F = 0, G = 0;
  TImageTree::FresnelTableValue(F, G, std::nan(""));
  EXPECT_TRUE(std::isnan(F) && std::isnan(G)) << "no table row for a value that is none";
  // Between rows the values are interpolated linearly.
  double F0, G0, F1, G1;
  TImageTree::FresnelTableValue(F0, G0, 0.30);
  TImageTree::FresnelTableValue(F1, G1, 0.32);
  TImageTree::FresnelTableValue(F, G, 0.305);
  EXPECT_NEAR(F, 0.75 * F0 + 0.25 * F1, 1e-15);
  EXPECT_NEAR(G, 0.75 * G0 + 0.25 * G1, 1e-15);
}

}  // namespace
}  // namespace telvo
