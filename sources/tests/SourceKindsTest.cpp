// What the sources measure in a room: the line of sight to a receiver, the distance to a radiating
// wall, the thinning of the reverberant tail, and the printed lines of every kind of source.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "calc/CubeTable.h"
#include "calc/RayProcs.h"
#include "calc/Readpck.h"
#include "calc/Readtab.h"
#include "calc/tests/PolygonRoom.h"
#include "core/MessageDlg.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "sources/ComplexDirectivity.h"
#include "sources/SendObj.h"
#include "sources/SourceKinds.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using Quad = std::vector<TPt3D>;

// A 10 x 6 x 3 m box (walls 1..6) with a partition at x = 5 from y = 1 to y = 4 and z = 0.5 to
// z = 2.5 (wall 7) and a panel at x = 6 from y = 4.2 to y = 4.8 (wall 8). The partition's corners
// start at its edge y = 1, the far one from the gap at y = 4..6.
std::vector<Quad> PartitionedRoom() {
  const double L = 10, W = 6, H = 3;
  return {{{0, 0, 0}, {L, 0, 0}, {L, W, 0}, {0, W, 0}},
          {{0, 0, H}, {L, 0, H}, {L, W, H}, {0, W, H}},
          {{0, 0, 0}, {0, W, 0}, {0, W, H}, {0, 0, H}},
          {{L, 0, 0}, {L, W, 0}, {L, W, H}, {L, 0, H}},
          {{0, 0, 0}, {L, 0, 0}, {L, 0, H}, {0, 0, H}},
          {{0, W, 0}, {L, W, 0}, {L, W, H}, {0, W, H}},
          {{5, 1, 2.5}, {5, 1, 0.5}, {5, 4, 0.5}, {5, 4, 2.5}},
          {{6, 4.2, 0}, {6, 4.8, 0}, {6, 4.8, 3}, {6, 4.2, 3}}};
}

class SourceKindsRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    RoomBaseName = Dir / "Room";
    RoomGeometryExt = ".Par";
    std::ofstream(RoomBaseName + ".Par") << "geometry\n";
    const std::vector<Quad> Walls = PartitionedRoom();
    ASSERT_TRUE(testing::OpenPolygonRoom(Model, Walls, true,
                                         [&] { WallMaterials.assign(Walls.size(), 1); }));
    // The tables may move the model by a small free margin; the test points move with it.
    Shift = TPt3D(Corners[0].x, Corners[0].y, Corners[0].z);
    Geometry = std::make_unique<TRayGeometry>(TRayGeometry::FromRoomModel());
  }
  void TearDown() override { RoomBaseName.clear(); }

  TPt3D At(double X, double Y, double Z) const { return TPt3D(X, Y, Z) + Shift; }

  testing::TTempFolder Dir{"telvo-srck"};
  std::unique_ptr<TRoomModel> Model;
  TMessageRecorder::Scope Rec;
  TPt3D Shift;
  std::unique_ptr<TRayGeometry> Geometry;
};

TEST_F(SourceKindsRoom, AWallBetweenSourceAndReceiverBlocksTheLineOfSight) {
  auto Point = TNumberedItemObj::createNew<TPointSourceObj>(1);
  auto Line = TNumberedItemObj::createNew<TLineSourceObj>(2);
  Line->Azimuth = 90;  // along +y
  Line->Length = 4;
  struct Case {
    const char* Name;
    TAbstractSourceObj* Source;
    TPt3D From, Receiver;
    bool Room, Clear;
    double Dist;
  };
  const Case Cases[] = {
      {"point, partition between", Point.get(), {2, 2, 1.5}, {8, 2, 1.5}, true, false, 6},
      {"point, through the gap", Point.get(), {2, 5, 1.5}, {8, 5, 1.5}, true, true, 6},
      {"point, past the partition", Point.get(), {2, 0.5, 1.5}, {8, 0.5, 1.5}, true, true, 6},
      {"point, same side", Point.get(), {2, 2, 1.5}, {2, 5, 1}, true, true, std::sqrt(9.25)},
      {"point, without room geometry", Point.get(), {2, 2, 1.5}, {8, 2, 1.5}, false, true, 6},
      {"line, nearest point in view", Line.get(), {2, 1, 1.5}, {8, 5, 1.5}, true, true, 6},
      {"line, nearest point hidden", Line.get(), {2, 1, 1.5}, {8, 3, 1.5}, true, false, 6},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto* P = dynamic_cast<TAbstractPointSourceObj*>(C.Source);
    P->AbsPosition = C.From;  // absolute: the relative frame holds the margin
    const TPt3D R = At(C.Receiver.x, C.Receiver.y, C.Receiver.z);
    bool Clear = !C.Clear;
    EXPECT_NEAR(C.Source->DistanceToSource(R, Clear, C.Room ? Geometry.get() : nullptr), C.Dist,
                1e-5);
    EXPECT_EQ(Clear, C.Clear);
  }
}

TEST_F(SourceKindsRoom, AWallRadiatesFromTheNearestPointInView) {
  auto Surface = TNumberedItemObj::createNew<TSurfaceSourceObj>(1);
  struct Case {
    const char* Name;
    int32_t SurfaceNo;
    TPt3D Receiver;
    bool Clear;
    double Dist;
  };
  const Case Cases[] = {
      {"foot on the wall", 7, {7, 2, 1.5}, true, 2},
      {"foot on the wall, other side", 7, {3, 2.5, 1}, true, 2},
      // The foot (5, 5, 1.5) lies in the gap; the edge points at y = 4 are nearer but the panel
      // hides them; the first edge, at y = 1, is in view.
      {"foot off the wall, near edges hidden", 7, {7, 5, 1.5}, true, std::sqrt(20.0)},
      // Beside the panel: its edge at y = 4.8 is 1.02 m away.
      {"foot off the panel", 8, {7, 5, 1.5}, true, std::sqrt(1.04)},
      // Behind the partition, just below the ceiling: the panel's first edge (at the floor) is
      // hidden by the partition, the later ones are seen over it; the nearest is at y = 4.2.
      {"first edge hidden, later ones clear", 8, {4, 3, 2.9}, true, std::sqrt(5.44)},
      {"no surface", 0, {7, 2, 1.5}, false, 1e20},
      {"surface the room does not have", 99, {7, 2, 1.5}, false, 1e20},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    Surface->SurfaceNo = C.SurfaceNo;
    bool Clear = !C.Clear;
    EXPECT_NEAR(Surface->DistanceToSource(At(C.Receiver.x, C.Receiver.y, C.Receiver.z), Clear,
                                          Geometry.get()),
                C.Dist, 1e-5);
    EXPECT_EQ(Clear, C.Clear);
  }
  // Several walls: the nearest one in view, whatever their order.
  auto Multi = TNumberedItemObj::createNew<TMultiSurfaceSourceObj>(2);
  for (const std::vector<int32_t>& Order : {std::vector<int32_t>{7, 8}, {8, 7}}) {
    Multi->MultiSurfaces.clear();
    for (int32_t No : Order) Multi->MultiSurfaces.push_back({No, orientDefault});
    Multi->NumberOfSurfaces = 2;
    bool Clear = false;
    EXPECT_NEAR(Multi->DistanceToSource(At(7, 5, 1.5), Clear, Geometry.get()), std::sqrt(1.04),
                1e-5);
    EXPECT_TRUE(Clear);
  }
}

TEST_F(SourceKindsRoom, EveryKindEmitsFromItsGeometry) {
  auto Line = TNumberedItemObj::createNew<TLineSourceObj>(1);
  Line->AbsPosition = {2, 1, 1.5};
  Line->Azimuth = 90;
  Line->Length = 4;
  auto Surface = TNumberedItemObj::createNew<TSurfaceSourceObj>(2);
  Surface->SurfaceNo = 7;
  Surface->NormalInverted = true;
  auto Multi = TNumberedItemObj::createNew<TMultiSurfaceSourceObj>(3);
  Multi->MultiSurfaces = {{99, orientDefault}, {8, orientDefault}};  // 99: the room has none
  Multi->NumberOfSurfaces = 2;
  auto Array = TNumberedItemObj::createNew<TArraySourceObj>(4);
  Array->AbsPosition = {3, 3, 1};  // absolute: the relative frame holds the margin
  Array->InitRelativeArrayTransducerCoords();
  struct Case {
    const char* Name;
    TAbstractSourceObj* Source;
    int32_t Origin;  // wall index, -1: none
    std::function<bool(const TPt3D&)> OnSource;
  };
  const TPt3D Start = Line->GetRelPosition();
  const Case Cases[] = {
      {"line", Line.get(), -1,
       [&](const TPt3D& P) {
         // Single-precision angles: 1e-6 off the line at most.
         return std::abs(P.x - Start.x) < 1e-6 && std::abs(P.z - Start.z) < 1e-6 &&
                P.y >= Start.y - 1e-6 && P.y <= Start.y + 4 + 1e-6;
       }},
      {"surface, inverted", Surface.get(), 6,
       [&](const TPt3D& P) { return std::abs(std::abs(P.x - At(5, 0, 0).x) - 1e-5) < 1e-6; }},
      {"multi-surface, the known one", Multi.get(), 7,
       [&](const TPt3D& P) { return std::abs(P.x - At(6, 0, 0).x) < 2e-5; }},
      {"array", Array.get(), -1,
       [&](const TPt3D& P) { return Distance(P, At(3, 3, 1)) < 1e-9; }},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto E = C.Source->CreateSendDirObj(20);
    ASSERT_NE(E, nullptr);
    TPt3D P, D, N;
    bool Diffuse = false;
    int32_t Origin = 0, Count = 0;
    while (E->GetNext(P, D, N, Diffuse, Origin)) {
      ++Count;
      EXPECT_TRUE(C.OnSource(P)) << P.x << " " << P.y << " " << P.z;
      EXPECT_EQ(Origin, C.Origin);
    }
    EXPECT_EQ(Count, 20);
  }
  // The inverted wall radiates against the wall's normal.
  auto E = Surface->CreateSendDirObj(5);
  TPt3D P, D, N;
  bool Diffuse = false;
  int32_t Origin = 0;
  ASSERT_TRUE(E->GetNext(P, D, N, Diffuse, Origin));
  EXPECT_NEAR(N.x, -WallNorms[6].A_, 1e-6);
  EXPECT_GT(DotProduct(D, N), 0);
  EXPECT_GT((P.x - At(5, 0, 0).x) * N.x, 0) << "the start lies off the radiating side";
  // Without a wall of the room there is nothing to emit from.
  Surface->SurfaceNo = 99;
  EXPECT_EQ(Surface->CreateSendDirObj(5), nullptr);
  Multi->MultiSurfaces = {{99, orientDefault}};
  Multi->NumberOfSurfaces = 1;
  EXPECT_EQ(Multi->CreateSendDirObj(5), nullptr);
  // Line, surface and multi-surface spread Gain + EQ over the sphere; the array sums its
  // transducers (here one without a directivity file, so it says so).
  Line->Gain = 10;
  const TSFreqArr S = Line->CreateSpectrumObj()->Get(TPt3D(1, 0, 0));
  EXPECT_NEAR(10 * std::log10(S[3]), 10 - 10 * std::log10(4 * std::numbers::pi), 1e-4);
  auto A = Array->CreateSpectrumObj();
  EXPECT_NE(dynamic_cast<TArraySourceSpectrum*>(A.get()), nullptr);
  EXPECT_FALSE(A->OK);
}

TEST_F(SourceKindsRoom, SurfaceDrawingsShowTheWallsCentreAndNormal) {
  auto Surface = TNumberedItemObj::createNew<TSurfaceSourceObj>(3);
  Surface->SurfaceNo = 7;
  Surface->NormalInverted = true;
  const TSurfaceSourceDrawInfo Info = Surface->GetDrawInfo();
  EXPECT_EQ(Info.SurfaceNumber, 7);
  const TPt3D Centre = At(5, 2.5, 1.5);
  EXPECT_NEAR(Distance(Info.AvPoint, Centre), 0, 1e-5);
  const TNormArr& Plane = WallNorms[6];
  const TPt3D N(Plane.A_, Plane.B_, Plane.C_);
  EXPECT_NEAR(Distance(Info.SendVector, N * -1.0), 0, 1e-12);

  auto Multi = TNumberedItemObj::createNew<TMultiSurfaceSourceObj>(4);
  Multi->MultiSurfaces = {{7, OrientBoth}, {0, orientDefault}};
  Multi->NumberOfSurfaces = 2;
  const TMultiSurfaceSourceDrawInfo M = Multi->GetDrawInfo();
  ASSERT_EQ(M.NumberOfSurf, 2);
  EXPECT_EQ(M.SurfaceDrawInfo[0].NormalOrientation, OrientBoth);
  EXPECT_NEAR(Distance(M.SurfaceDrawInfo[0].SendVector, N), 0, 1e-12) << "never negated";
  EXPECT_NEAR(Distance(M.SurfaceDrawInfo[0].AvPoint, Centre), 0, 1e-5);
  EXPECT_EQ(M.SurfaceDrawInfo[1].SurfaceNumber, 0);
  EXPECT_EQ(Multi->GetDrawInfo().NumberOfSurf, 2);
  Multi->MultiSurfaces.clear();
  Multi->NumberOfSurfaces = 0;
  EXPECT_EQ(Multi->GetDrawInfo().NumberOfSurf, 0);
}

// ---- without a room geometry
// ----------------------------------------------------------------------

class SourceKindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Model.Data().RoomBoxMin = {0, 0, 0};
    Model.Data().RoomBoxMax = {20, 12, 8};
    Model.Data().SpeedOfSound = 400;
  }
  TRoomModel Model;
};

TEST_F(SourceKindsTest, TheReverberantTailIsThinnedToTheWantedDensity) {
  struct Case {
    int32_t RaysUsed;
    float MeanFreePath;
    int32_t Density, Jump;
    double Factor;
  };
  // x = rays x c / free path reflections per second; jump = x / (density x 1000), nearest with
  // halves to the even neighbour, at least 1; factor = 2 x jump / rays.
  const Case Cases[] = {
      {10000, 4, 100, 10, 0.002},         // x = 1e6
      {1250, 2, 100, 2, 0.0032},          // 2.5 goes down to 2
      {1750, 2, 100, 4, 2.0 * 4 / 1750},  // 3.5 goes up to 4
      {100, 2, 100, 1, 0.02},             // 0.2: never below 1
      {0, 2, 100, 1, 0},                  // nothing traced: nothing to weight
      {1000, 0, 100, 1, 0.002},           // no free path: no thinning
  };
  auto S = TNumberedItemObj::createNew<TPointSourceObj>(1);
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.RaysUsed);
    S->SetTraceResult(C.RaysUsed, 0, 0, C.MeanFreePath);
    int32_t Rays = -1, Jump = -1;
    double Factor = -1;
    S->CalcResponseRevReflJumpFactor(C.Density, Rays, Factor, Jump);
    EXPECT_EQ(Rays, C.RaysUsed) << "the rays traced, not those asked for";
    EXPECT_EQ(Jump, C.Jump);
    EXPECT_NEAR(Factor, C.Factor, 1e-15);
  }
}

TEST_F(SourceKindsTest, EveryKindPrintsItsOwnLines) {
  auto Line = TNumberedItemObj::createNew<TLineSourceObj>(1);
  Line->Length = 2.25;
  Line->RadiationType = rtSpherical;
  Line->Azimuth = 30;
  auto Surface = TNumberedItemObj::createNew<TSurfaceSourceObj>(2);
  auto Multi = TNumberedItemObj::createNew<TMultiSurfaceSourceObj>(3);
  Multi->MultiSurfaces = {{4, orientDefault}, {9, OrientBoth}};
  Multi->NumberOfSurfaces = 2;
  auto Array = TNumberedItemObj::createNew<TArraySourceObj>(4);
  Array->AddTransducer(-1);
  Array->ArrayTransducerArray[1].SourceType = "Horn.So8";
  Array->AddTransducer(-1);
  struct Case {
    const TAbstractSourceObj* Source;
    int Lines;
    std::string Type;
    int Index;  // a line of its own
    std::string Label, Value;
  };
  const Case Cases[] = {
      {Line.get(), 10, "Line", 4, "Length", "2.3 m"},
      {Line.get(), 10, "Line", 5, "Orientation", "Azimuth = 30.00 Elevation = 0.00"},
      {Line.get(), 10, "Line", 6, "Radiation type", "Spherical"},
      {Surface.get(), 8, "Surface", 3, "Surface", "None"},
      {Multi.get(), 8, "Multi Surface", 3, "Surfaces", "4 9 "},
      {Multi.get(), 8, "Multi Surface", 4, "Radiation type", "Lambert"},
      {Array.get(), 9, "Array", 5, "Directivity file", "Omni.So8, Horn.So8"},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Type + " " + C.Label);
    TSourcePrintInfoArr Lines;
    int N = 0;
    C.Source->GetPrintInfo(Lines, N);
    ASSERT_EQ(N, C.Lines);
    EXPECT_EQ(Lines[0].Description, "Source number");
    EXPECT_EQ(Lines[0].Value, std::to_string(C.Source->Number));
    EXPECT_EQ(Lines[1].Description, "Source type");
    EXPECT_EQ(Lines[1].Value, C.Type);
    EXPECT_EQ(Lines[2].Description, "Description");
    EXPECT_EQ(Lines[C.Index].Description, C.Label);
    EXPECT_EQ(Lines[C.Index].Value, C.Value);
    EXPECT_EQ(Lines[N - 3].Description, "Delay");
    EXPECT_EQ(Lines[N - 2].Description, "Gain");
    EXPECT_EQ(Lines[N - 1].Description.rfind("Equalisation (", 0), 0u);
  }
  TSourcePrintInfoArr Lines;
  int N = 0;
  Line->GetPrintInfo(Lines, N);
  EXPECT_EQ(Lines[2].Value, std::string("No description") + std::string(16, ' '));
}

TEST_F(SourceKindsTest, TransducersAreAddedAndTurnedWithTheArray) {
  TArraySourceObj A;
  A.ArrayTransducerArray[0].Position = {0, 0, 0};
  A.AddTransducer(-1);
  EXPECT_NEAR(A.ArrayTransducerArray[1].Position.z, -1, 1e-12) << "one transducer: 1 m below";
  A.ArrayTransducerArray[1].Position = {0, 0.5, 0};
  A.ArrayTransducerArray[1].Description = "second";
  A.AddTransducer(-1);
  ASSERT_EQ(A.NumberOfTransducers, 3);
  EXPECT_NEAR(Distance(A.ArrayTransducerArray[2].Position, TPt3D(0, 1, 0)), 0, 1e-12)
      << "the spacing of the last two goes on";
  A.AddTransducer(1);
  ASSERT_EQ(A.NumberOfTransducers, 4);
  EXPECT_EQ(A.ArrayTransducerArray[1].Description, "second");
  EXPECT_EQ(A.ArrayTransducerArray[2].Description, "second");
  EXPECT_NEAR(Distance(A.ArrayTransducerArray[1].Position, TPt3D(0, 0.5, 0)), 0, 1e-12);
  EXPECT_NE(std::memcmp(&A.ArrayTransducerArray[1].GUID, &A.ArrayTransducerArray[2].GUID,
                        sizeof(TGUID)),
            0);
  EXPECT_EQ(A.ArrayTransducerArray[1].Filter, A.ArrayTransducerArray[2].Filter);

  // E = Rz(-Az) Ry(El) Rx(Rot): a positive azimuth turns +x towards +y, a positive elevation
  // tilts it up, the rotation turns about the main axis.
  struct Case {
    double Az, El, Rot;
    TPt3D Position, Want;
  };
  const Case Cases[] = {
      {90, 0, 0, {1, 0, 0}, {0, 1, 0}},
      {0, 90, 0, {1, 0, 0}, {0, 0, 1}},
      {0, 0, 90, {0, 1, 0}, {0, 0, -1}},
      {90, 90, 0, {0, 1, 0}, {-1, 0, 0}},
  };
  for (const Case& C : Cases) {
    TArraySourceObj T;
    T.AbsPosition = {};
    T.Azimuth = C.Az, T.Elevation = C.El, T.Rotation = C.Rot;
    T.ArrayTransducerArray[0].Position = C.Position;
    T.InitRelativeArrayTransducerCoords();
    EXPECT_NEAR(Distance(T.RelativeArrayTransducerCoords[0], C.Want), 0, 1e-6)
        << C.Az << " " << C.El << " " << C.Rot;
    EXPECT_NEAR(Distance(T.RelPosition, C.Want), 0, 1e-6) << "one transducer is the centre";
  }
}

TEST_F(SourceKindsTest, LineAndArrayDrawings) {
  RoomData->RoomBoxMin = {1, 2, 3};
  auto Line = TNumberedItemObj::createNew<TLineSourceObj>(5);
  Line->AbsPosition = {2, 3, 4};
  Line->Length = 2;
  Line->Elevation = 90;
  const TLineSourceDrawInfo L = Line->GetDrawInfo();
  EXPECT_EQ(L.SourceNumber, 5);
  EXPECT_NEAR(Distance(L.RelPoint1, TPt3D(1, 1, 1)), 0, 1e-12);
  EXPECT_NEAR(Distance(L.RelPoint2, TPt3D(1, 1, 3)), 0, 1e-12);

  auto Array = TNumberedItemObj::createNew<TArraySourceObj>(6);
  Array->AbsPosition = {5, 5, 5};
  Array->AddTransducer(-1);  // 1 m below the first
  Array->Rotation = 180;     // turns the column upside down
  Array->InitRelativeArrayTransducerCoords();
  const TArraySourceDrawInfo& A = Array->GetDrawInfo();
  EXPECT_EQ(A.SourceNumber, 6);
  EXPECT_NEAR(Distance(A.AnchorPosition, TPt3D(4, 3, 2)), 0, 1e-12);
  EXPECT_NEAR(Distance(A.RelPosition, TPt3D(4, 3, 2.5)), 0, 1e-6) << "the acoustic centre";
  EXPECT_FLOAT_EQ(A.RotationAngle, 180);
  ASSERT_EQ(A.TransducerCoords.size(), 2u);
  EXPECT_NEAR(Distance(A.TransducerCoords[1], TPt3D(4, 3, 3)), 0, 1e-6);
  EXPECT_TRUE(A.LSP_Drawing.LSP_Edges.empty()) << "omni transducers have no cabinet";
}

}  // namespace
}  // namespace telvo
