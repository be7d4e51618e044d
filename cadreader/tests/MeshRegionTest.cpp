// Meshes, solids and hatched areas: which surfaces each gives, the gluing of coplanar triangles,
// the nesting of a region's outlines, the compilation of loop surfaces, and damaged files.

#include <gtest/gtest.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <BRepPrimAPI_MakeBox.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Writer.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <STEPControl_Writer.hxx>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cadreader/ReadDxf.h"
#include "cadreader/RegionSurfaces.h"
#include "cadreader/tests/DxfFixture.h"
#include "cadreader/tests/MeshFixture.h"
#include "core/MessageDlg.h"
#include "testsupport/ByteMutator.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using namespace telvo::cadreader;
using namespace telvo::testing;

// Assimp leaks what it had built when it gives up on a damaged file, and OpenCASCADE keeps
// allocations of its own for the life of the process: neither is ours to mend.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libassimp.so\nleak:libTKernel.so\nleak:libTKXSBase.so\nleak:libTKSTEP.so\n"
         "leak:libTKIGES.so\n";
}

namespace {

class MeshRegionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
  }
  std::string Path(const std::string& Name) { return Dir / Name; }
  // The whole import of a file already written; the geometry file's text, empty when none.
  std::string ImportFile(const std::string& Name) {
    Options.DxfFileName = Path(Name);
    Options.SurFileName = Path("Out.Par");
    std::filesystem::remove(Options.SurFileName);
    Canceled = 0;
    Finished = 0;
    TImportEvents E;
    E.AskForUnits = [this](const std::string&, int32_t, int32_t) {
      ++Asked;
      return UnitsUnanswerable;
    };
    E.WarnGeometryDimensions = [](const std::string&, int32_t) { return 1; };
    RunImport(Options, &Canceled, E, [this] { ++Finished; });
    return std::filesystem::exists(Options.SurFileName) ? ReadTextFile(Options.SurFileName) : "";
  }
  std::string Import(const std::string& Text, const std::string& Name) {
    WriteTextFile(Path(Name), Text);
    return ImportFile(Name);
  }
  // Damaged copies of a good file end in a room or a message, never in a crash or a hang.
  void ExpectDamagedCopiesEndWell(const std::vector<uint8_t>& Good, const std::string& Name,
                                  uint32_t Seeds) {
    for (uint32_t Seed = 1; Seed <= Seeds; ++Seed) {
      TByteMutator M(Seed);
      std::vector<uint8_t> Bytes = Good;
      for (size_t K = 0, N = 1 + M.Below(4); K < N; ++K) M.Mutate(Bytes);
      WriteBinaryFile(Path(Name), Bytes);
      const std::string Par = ImportFile(Name);
      EXPECT_EQ(Finished, 1) << Name << " seed " << Seed;
      EXPECT_TRUE(!Par.empty() || Canceled == 1) << Name << " seed " << Seed;
    }
  }

  TTempFolder Dir{"telvo-mesh"};
  TMessageRecorder::Scope Rec;
  TImportOptions Options;
  uint8_t Canceled = 0;
  int Finished = 0;
  int Asked = 0;
};

void ExpectRoom(const TParRoom& R, const std::vector<double>& Areas, double Volume,
                const std::string& What) {
  std::vector<double> Got;
  for (const auto& S : R.Surfs) Got.push_back(S.Area);
  std::vector<double> Want = Areas;
  std::sort(Got.begin(), Got.end());
  std::sort(Want.begin(), Want.end());
  ASSERT_EQ(Got.size(), Want.size()) << What;
  for (size_t K = 0; K < Got.size(); ++K) EXPECT_NEAR(Got[K], Want[K], 1e-3) << What << " " << K;
  EXPECT_NEAR(R.Volume, Volume, 1e-3) << What;
}

// The L-shaped room glued: floor and ceiling 24 m² with six corners, six walls of 55 m² in all.
void ExpectLShapedRoom(const TParRoom& R, const std::string& What) {
  ExpectRoom(R, {24, 24, 15, 7.5, 7.5, 5, 7.5, 12.5}, 60, What);
  int SixCorners = 0;
  for (const auto& S : R.Surfs) SixCorners += S.Loops.size() == 1 && S.Loops[0].size() == 6;
  EXPECT_EQ(SixCorners, 2) << What;
}

std::vector<uint8_t> Bytes(const std::string& S) { return {S.begin(), S.end()}; }

}  // namespace

// ---- Gluing ----

TEST_F(MeshRegionTest, GluingOfCoplanarTriangles) {
  struct TTri {
    int A, B, C, Layer, Tag;
  };
  struct TCase {
    const char* What;
    std::vector<TDxfPt3D> Pts;
    std::vector<TTri> Tris;
    std::vector<std::vector<int32_t>> Surfaces;  // corners of each surface, sorted
  };
  const std::vector<TDxfPt3D> Square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const TCase Cases[] = {
      {"two triangles sharing an edge", Square, {{0, 1, 2, 0, 1}, {0, 2, 3, 0, 2}}, {{0, 1, 2, 3}}},
      {"a third triangle along a side, its corner straightened away",
       {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {1, 0, 0}},
       {{0, 4, 3, 0, 1}, {4, 2, 3, 0, 2}, {4, 1, 2, 0, 3}},
       {{0, 1, 2, 3}}},
      {"folded by more than the warp",
       {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0.5}},
       {{0, 1, 2, 0, 1}, {0, 2, 3, 0, 2}},
       {{0, 1, 2}, {0, 2, 3}}},
      {"one entity's triangles facing away from each other", Square,
       {{0, 1, 2, 0, 7}, {0, 3, 2, 0, 7}}, {{0, 1, 2}, {0, 2, 3}}},
      {"different layers", Square, {{0, 1, 2, 0, 1}, {0, 2, 3, 1, 2}}, {{0, 1, 2}, {0, 2, 3}}},
      {"triangles of different entities facing away still glue", Square,
       {{0, 1, 2, 0, 1}, {0, 3, 2, 0, 2}}, {{0, 1, 2, 3}}},
  };
  for (const TCase& C : Cases) {
    TReadDxf R(Options, &Canceled, {});
    R.DxfCornerList = std::make_unique<TDxfCornerList>(0.001, 1);
    for (const TDxfPt3D& P : C.Pts) R.DxfCornerList->AddPointInMetresIfNotThere(P);
    for (const TTri& T : C.Tris) {
      TLayerNumberAnd3or4Points F;
      F.PtNo1 = T.A;
      F.PtNo2 = T.B;
      F.PtNo3 = T.C;
      F.LayerNo = T.Layer;
      F.UniqueTagNo = T.Tag;
      R.DxfSurfaceNumberAndCornerList.Items.push_back(F);
    }
    R.GlueCoplanarSurfaces();
    std::vector<std::vector<int32_t>> Got;
    for (const TIndexedPolygon& P : R.IndexedPolygons.Items) {
      EXPECT_FALSE(P.isLSurf) << C.What;
      std::vector<int32_t> S = P.CornerNumberArr;
      std::sort(S.begin(), S.end());
      Got.push_back(S);
    }
    std::sort(Got.begin(), Got.end());
    EXPECT_EQ(Got, C.Surfaces) << C.What;
    // Absorbed triangles leave the face list, the seeds stay.
    EXPECT_EQ(R.DxfSurfaceNumberAndCornerList.Count(), static_cast<int32_t>(C.Surfaces.size()))
        << C.What;
  }
}

TEST_F(MeshRegionTest, GluingOfAGridIntoOneRectangle) {
  // 20 x 15 cells of two triangles, in rows: the outline grows into slits that touch themselves
  // and are straightened away in the end.
  constexpr int Nu = 20, Nv = 15;
  TReadDxf R(Options, &Canceled, {});
  R.DxfCornerList = std::make_unique<TDxfCornerList>(0.001, 1);
  for (int I = 0; I <= Nu; ++I)
    for (int J = 0; J <= Nv; ++J) R.DxfCornerList->AddPointInMetresIfNotThere({double(I), double(J), 0});
  auto C = [](int I, int J) { return I * (Nv + 1) + J; };
  for (int I = 0; I < Nu; ++I)
    for (int J = 0; J < Nv; ++J)
      for (const auto& T : {std::array<int, 3>{C(I, J), C(I + 1, J), C(I + 1, J + 1)},
                            std::array<int, 3>{C(I, J), C(I + 1, J + 1), C(I, J + 1)}}) {
        TLayerNumberAnd3or4Points F;
        F.PtNo1 = T[0];
        F.PtNo2 = T[1];
        F.PtNo3 = T[2];
        F.UniqueTagNo = static_cast<int32_t>(R.DxfSurfaceNumberAndCornerList.Items.size());
        R.DxfSurfaceNumberAndCornerList.Items.push_back(F);
      }
  R.GlueCoplanarSurfaces();
  ASSERT_EQ(R.IndexedPolygons.Count(), 1);
  std::vector<int32_t> Corners = R.IndexedPolygons.Items[0].CornerNumberArr;
  std::sort(Corners.begin(), Corners.end());
  EXPECT_EQ(Corners, (std::vector<int32_t>{C(0, 0), C(0, Nv), C(Nu, 0), C(Nu, Nv)}));
}

// ---- Regions ----

TEST_F(MeshRegionTest, NestingOfARegionsOutlines) {
  auto Square = [](double X, double Y, double S) {
    return TCoordinatesArray{{X, Y, 0}, {X + S, Y, 0}, {X + S, Y + S, 0}, {X, Y + S, 0}, {X, Y, 0}};
  };
  auto Loops = [](TRegionSurfaces& R) {
    R.FinishRegion();
    std::vector<size_t> N;
    for (const TLSurf& S : R.ListOfLoopSurfaces)
      for (const TCoordinatesArray& L : S.ListOfLoops) N.push_back(L.size());
    return std::make_pair(R.ListOfLoopSurfaces.size(), N);
  };
  {  // four edges of a square in scrambled order and direction
    TRegionSurfaces R("0", {0, 0, 1}, 0.001, 1);
    R.AddEdge({0, 0, 0}, {1, 0, 0});
    R.AddEdge({0, 1, 0}, {0, 0, 0});
    R.AddEdge({1, 1, 0}, {1, 0, 0});
    R.AddEdge({0, 1, 0}, {1, 1, 0});
    EXPECT_EQ(Loops(R), std::make_pair(size_t(1), std::vector<size_t>{4}));
  }
  {  // an outline with a hole, the outline first even when the hole comes first
    TRegionSurfaces R("0", {0, 0, 1}, 0.001, 1);
    R.AddPolyLine(Square(1, 1, 1));
    R.AddPolyLine({{0, 0, 0}, {5, 0, 0}, {5, 4, 0}, {2.5, 5, 0}, {0, 4, 0}, {0, 0, 0}});
    EXPECT_EQ(Loops(R), std::make_pair(size_t(1), std::vector<size_t>{5, 4}));
    EXPECT_DOUBLE_EQ(R.ListOfLoopSurfaces[0].ListOfLoops[0][1].x, 5);
  }
  {  // two separate squares
    TRegionSurfaces R("0", {0, 0, 1}, 0.001, 1);
    R.AddPolyLine(Square(0, 0, 1));
    R.AddPolyLine(Square(3, 0, 1));
    EXPECT_EQ(Loops(R), std::make_pair(size_t(2), std::vector<size_t>{4, 4}));
  }
  {  // an outline, a hole in it and an island in the hole: the island is not produced
    TRegionSurfaces R("0", {0, 0, 1}, 0.001, 1);
    R.AddPolyLine(Square(0, 0, 10));
    R.AddPolyLine(Square(2, 2, 6));
    R.AddPolyLine(Square(4, 4, 2));
    EXPECT_EQ(Loops(R), std::make_pair(size_t(1), std::vector<size_t>{4, 4}));
    EXPECT_DOUBLE_EQ(R.ListOfLoopSurfaces[0].ListOfLoops[1][0].x, 2);
  }
  {  // a polyline given backwards after an edge that ends at its last point; a wall region
    TRegionSurfaces R("0", {1, 0, 0}, 0.001, 1);
    R.AddEdge({0, 0, 0}, {0, 2, 0});
    R.AddPolyLine({{0, 0, 3}, {0, 2, 3}, {0, 2, 0}});
    R.AddEdge({0, 0, 3}, {0, 0, 0});
    EXPECT_EQ(Loops(R), std::make_pair(size_t(1), std::vector<size_t>{4}));
  }
}

TEST_F(MeshRegionTest, CompilationOfRawLoopSurfaces) {
  TReadDxf R(Options, &Canceled, {});
  R.DxfCornerList = std::make_unique<TDxfCornerList>(0.01, 1);
  const TCoordinatesArray Outer = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {0, 0, 0}};
  auto Raw = [](std::vector<TCoordinatesArray> L, int32_t Layer) {
    TRawLSurf S;
    S.LoopsPts = std::move(L);
    S.LayerNo = Layer;
    return S;
  };
  // An outer loop without points spoils only its own surface.
  R.AddRawLSurf(false, Raw({{}, {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}}}, 0));
  // A hole that collapses to two corners leaves a plain surface.
  R.AddRawLSurf(false, Raw({Outer, {{1, 1, 0}, {1.004, 1, 0}, {1, 1.004, 0}, {2, 2, 0}}}, 1));
  R.AddRawLSurf(true, Raw({Outer, {{1, 1, 0}, {2, 1, 0}, {2, 2, 0}, {1, 2, 0}}}, 2));
  R.ReportString.clear();
  R.CompileRawLoopSurfaces();
  ASSERT_EQ(R.IndexedPolygons.Count(), 2);
  const TIndexedPolygon& Plain = R.IndexedPolygons.Items[0];
  EXPECT_FALSE(Plain.isLSurf);
  EXPECT_EQ(Plain.LayerNo, 1);
  EXPECT_EQ(Plain.CornerNumberArr.size(), 4u);
  EXPECT_EQ(Plain.OriginalPoints.size(), 4u);
  const TIndexedPolygon& Holed = R.IndexedPolygons.Items[1];
  EXPECT_TRUE(Holed.isLSurf);
  ASSERT_EQ(Holed.ArrOfCornerNumberArr.size(), 2u);
  EXPECT_EQ(Holed.ArrOfCornerNumberArr[0], Plain.CornerNumberArr);
  EXPECT_EQ(R.ReportString, " - 2 of these were valid.");
}

namespace {

// A HATCH of polyline loops (x, y, bulge per vertex) and edge loops.
struct THatchEdge {
  int Type;  // 1 line, 2 arc, 4 spline
  std::vector<double> V;  // line: x1 y1 x2 y2; arc: cx cy r a1 a2
};
std::string Hatch(const std::string& Layer, const std::vector<std::vector<std::array<double, 3>>>& Polys,
                  const std::vector<std::vector<THatchEdge>>& EdgeLoops = {}) {
  TDxfWriter W;
  W.Start("HATCH", Layer).G(100, "AcDbHatch").Pt(10, {0, 0, 0}).G(210, 0.0).G(220, 0.0).G(230, 1.0);
  W.G(2, "SOLID").G(70, 1).G(71, 0).G(91, int(Polys.size() + EdgeLoops.size()));
  for (const auto& P : Polys) {
    W.G(92, 3).G(72, 1).G(73, 1).G(93, int(P.size()));
    for (const auto& V : P) W.G(10, V[0]).G(20, V[1]).G(42, V[2]);
    W.G(97, 0);
  }
  for (const auto& L : EdgeLoops) {
    W.G(92, 1).G(93, int(L.size()));
    for (const THatchEdge& E : L) {
      W.G(72, E.Type);
      if (E.Type == 1) W.G(10, E.V[0]).G(20, E.V[1]).G(11, E.V[2]).G(21, E.V[3]);
      if (E.Type == 2) W.G(10, E.V[0]).G(20, E.V[1]).G(40, E.V[2]).G(50, E.V[3]).G(51, E.V[4]).G(73, 1);
      if (E.Type == 4) {
        W.G(94, 3).G(73, 0).G(74, 0).G(95, 8).G(96, 4);
        for (double K : {0, 0, 0, 0, 1, 1, 1, 1}) W.G(40, K);
        W.G(10, 0.0).G(20, 0.0).G(10, 1.0).G(20, 1.0).G(10, 2.0).G(20, 1.0).G(10, 3.0).G(20, 0.0);
      }
    }
    W.G(97, 0);
  }
  return W.G(75, 0).G(76, 1).G(98, 0).T;
}

std::vector<std::array<double, 3>> Rect(double X0, double Y0, double X1, double Y1) {
  return {{X0, Y0, 0}, {X1, Y0, 0}, {X1, Y1, 0}, {X0, Y1, 0}};
}

}  // namespace

TEST_F(MeshRegionTest, HatchedAreasOfDrawings) {
  const THatchEdge Circle{2, {5, 4, 0.5, 0, 360}};
  // A rectangle with a circular hole: one loop surface of two loops.
  std::string Par = Import(DxfDrawing(Hatch("Floor", {Rect(0, 0, 10, 8)}, {{Circle}})), "Hole.dxf");
  ASSERT_FALSE(Par.empty());
  EXPECT_NE(Par.find("LSurf\t"), std::string::npos);
  TParRoom R = ParseParRoom(Par);
  ASSERT_EQ(R.Surfs.size(), 1u);
  EXPECT_EQ(R.Surfs[0].Loops.size(), 2u);
  EXPECT_NEAR(R.Surfs[0].Area, 80 - 0.5 * 48 * 0.25 * std::sin(2 * M_PI / 48), 1e-3);

  // A floor in millimetres, its column hole given edge by edge and the floor's outline with a
  // bulge: the region's points arrive in metres.
  const std::vector<THatchEdge> Column = {{1, {2000, 1000, 2400, 1000}},
                                          {1, {2400, 1400, 2400, 1000}},
                                          {1, {2000, 1400, 2400, 1400}},
                                          {1, {2000, 1000, 2000, 1400}}};
  Par = Import(DxfDrawing(Hatch("Floor", {Rect(0, 0, 6000, 4000)}, {Column}), 4), "Column.dxf");
  R = ParseParRoom(Par);
  ASSERT_EQ(R.Surfs.size(), 1u);
  EXPECT_NEAR(R.Surfs[0].Area, 24 - 0.16, 1e-6);
  EXPECT_EQ(R.Surfs[0].Layer, "Floor");

  // Two hatches in a row and a hatch last in the drawing are all stored; a spline edge spoils
  // only its own hatch.
  TDxfWriter W;
  W.T = Hatch("A", {Rect(0, 0, 1, 1)}) + Hatch("B", {Rect(2, 0, 3, 1)});
  W.Line({0, 5, 0}, {1, 5, 0}, 0);
  W.T += Hatch("S", {}, {{{4, {}}, {1, {3, 0, 0, 0}}}});
  W.T += Hatch("C", {{{0, 2, 0}, {2, 2, 1}, {2, 3, 0}, {0, 3, 0}}});
  Par = Import(DxfDrawing(W.T), "Row.dxf");
  R = ParseParRoom(Par);
  std::vector<std::string> Layers;
  for (const auto& S : R.Surfs) Layers.push_back(S.Layer);
  std::sort(Layers.begin(), Layers.end());
  EXPECT_EQ(Layers, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_NE(Par.find("Hatched areas with spline edges not read:\t1"), std::string::npos);
  // The bulge turned the side of C into a half circle of radius 0.5.
  double AreaC = 0;
  for (const auto& S : R.Surfs)
    if (S.Layer == "C") AreaC = S.Area;
  EXPECT_NEAR(AreaC, 2 + 0.5 * 24 * 0.25 * std::sin(2 * M_PI / 48), 1e-3);
}

TEST_F(MeshRegionTest, TriangleHatchIsOneUnscaledFace) {
  WriteTextFile(Path("Tri.dxf"),
                DxfDrawing(Hatch("T", {{{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}}}), 4));
  Options.DxfFileName = Path("Tri.dxf");
  TReadDxf R(Options, &Canceled, {});
  ASSERT_TRUE(R.ReadDxfDrawing());
  ASSERT_EQ(R.Raw3DFaces.size(), 1u);
  EXPECT_FALSE(R.Raw3DFaces[0].DoScale);
  EXPECT_NEAR(R.Raw3DFaces[0].Points[1].x, 1, 1e-9);
  EXPECT_TRUE(R.RawLSurfs.empty());
}

TEST_F(MeshRegionTest, MeshEntityOfADrawing) {
  // Two quadrilaterals and a triangle over five vertices.
  TDxfWriter W;
  W.Start("MESH", "M").G(100, "AcDbSubDMesh").G(71, 2).G(72, 0).G(91, 0).G(92, 6);
  for (const TDxfPt3D& P : std::vector<TDxfPt3D>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}})
    W.Pt(10, P);
  W.G(93, 14);
  for (int V : {4, 0, 1, 2, 3, 4, 1, 4, 5, 2, 3, 3, 2, 5}) W.G(90, V);
  W.G(94, 0).G(95, 0).G(90, 0);
  WriteTextFile(Path("Mesh.dxf"), DxfDrawing(W.T));
  Options.DxfFileName = Path("Mesh.dxf");
  TReadDxf R(Options, &Canceled, {});
  ASSERT_TRUE(R.ReadDxfDrawing());
  EXPECT_EQ(R.Raw3DFaces.size(), 5u);
}

// ---- Meshes and solids ----

TEST_F(MeshRegionTest, ObjAndPlyRoomsGlued) {
  Options.AddSurfaces = true;
  std::string Par = Import(ObjText(LShapedRoom()), "L.obj");
  ASSERT_FALSE(Par.empty());
  ExpectLShapedRoom(ParseParRoom(Par), "OBJ");
  EXPECT_NE(Par.find("BlockBegin layer wall"), std::string::npos);
  EXPECT_NE(Par.find("BlockBegin layer floor"), std::string::npos);
  EXPECT_EQ(Asked, 0);

  Par = Import(PlyText(LShapedRoom()), "L.ply");
  ASSERT_FALSE(Par.empty());
  ExpectLShapedRoom(ParseParRoom(Par), "PLY");

  // Not glued: every triangle is a surface of its own.
  Options.AddSurfaces = false;
  EXPECT_EQ(ParseParRoom(Import(ObjText(LShapedRoom()), "L.obj")).Surfs.size(), 20u);
}

TEST_F(MeshRegionTest, ThreeDsModelsArriveCentred) {
  // The box as a .3DS file, written by Assimp from the OBJ of it.
  WriteTextFile(Path("Box.obj"), ObjText(Box(4, 3, 2.5, "box")));
  Assimp::Importer Importer;
  const aiScene* Scene = Importer.ReadFile(Path("Box.obj"), 0);
  ASSERT_NE(Scene, nullptr);
  Assimp::Exporter Exporter;
  ASSERT_EQ(Exporter.Export(Scene, "3ds", Path("Box.3ds")), AI_SUCCESS);
  Options.AddSurfaces = true;
  const TParRoom R = ParseParRoom(ImportFile("Box.3ds"));
  ExpectRoom(R, {12, 12, 10, 10, 7.5, 7.5}, 30, "3DS");
  TDxfPt3D Lo{1e9, 1e9, 1e9}, Hi{-1e9, -1e9, -1e9};
  for (const auto& [N, P] : R.Pts) {
    Lo = {std::min(Lo.x, P.x), std::min(Lo.y, P.y), std::min(Lo.z, P.z)};
    Hi = {std::max(Hi.x, P.x), std::max(Hi.y, P.y), std::max(Hi.z, P.z)};
  }
  EXPECT_NEAR(Lo.x + Hi.x, 0, 1e-3);
  EXPECT_NEAR(Lo.y + Hi.y, 0, 1e-3);
  EXPECT_NEAR(Lo.z + Hi.z, 0, 1e-3);
  EXPECT_EQ(Asked, 0);
  // A damaged .3DS file ends in a message or a room.
  ExpectDamagedCopiesEndWell(Bytes(ReadTextFile(Path("Box.3ds"))), "D.3ds", 40);
}

TEST_F(MeshRegionTest, StlInMillimetresTakesTheCallersFactor) {
  Options.AddSurfaces = true;
  Options.ScaleFactor = 0.001;
  WriteBinaryFile(Path("Box.stl"), BinaryStl(Box(4000, 3000, 2500)));
  const std::string Par = ImportFile("Box.stl");
  ASSERT_FALSE(Par.empty());
  ExpectRoom(ParseParRoom(Par), {12, 12, 10, 10, 7.5, 7.5}, 30, "STL");
  EXPECT_EQ(Asked, 0);
}

TEST_F(MeshRegionTest, StepAndIgesSolids) {
  Options.AddSurfaces = true;
  Options.AcceptablePointMargin = 0.00001;
  const TopoDS_Shape Box = BRepPrimAPI_MakeBox(4000, 3000, 2500).Shape();
  for (const char* Unit : {"MM", "M"}) {
    Interface_Static::SetCVal("write.step.unit", Unit);
    STEPControl_Writer W;
    ASSERT_EQ(W.Transfer(Box, STEPControl_AsIs), IFSelect_RetDone);
    ASSERT_EQ(W.Write(Path("Box.step").c_str()), IFSelect_RetDone);
    const std::string Par = ImportFile("Box.step");
    ASSERT_FALSE(Par.empty()) << Unit << (Rec->Texts().empty() ? "" : Rec->Texts().back());
    const TParRoom R = ParseParRoom(Par);
    ExpectRoom(R, {12, 12, 10, 10, 7.5, 7.5}, 30, std::string("STEP ") + Unit);
    for (const auto& [N, P] : R.Pts)
      for (double C : {P.x, P.y, P.z})
        EXPECT_TRUE(std::fabs(C) < 1e-5 || std::fabs(C - 4) < 1e-5 || std::fabs(C - 3) < 1e-5 ||
                    std::fabs(C - 2.5) < 1e-5)
            << Unit << " " << C;
  }
  Interface_Static::SetCVal("write.step.unit", "MM");
  EXPECT_EQ(Asked, 0);

  IGESControl_Controller::Init();
  IGESControl_Writer W("MM", 0);
  W.AddShape(Box);
  W.ComputeModel();
  ASSERT_TRUE(W.Write(Path("Box.igs").c_str()));
  const std::string Par = ImportFile("Box.igs");
  ASSERT_FALSE(Par.empty());
  ExpectRoom(ParseParRoom(Par), {12, 12, 10, 10, 7.5, 7.5}, 30, "IGES");
}

TEST_F(MeshRegionTest, DamagedMeshesAndSolids) {
  ExpectDamagedCopiesEndWell(Bytes(ObjText(LShapedRoom())), "D.obj", 40);
  ExpectDamagedCopiesEndWell(Bytes(PlyText(LShapedRoom())), "D.ply", 40);
  ExpectDamagedCopiesEndWell(BinaryStl(Box(4, 3, 2.5)), "D.stl", 40);
  // A file that is no mesh at all, and an empty one.
  ExpectDamagedCopiesEndWell(Bytes("solid x\nendsolid x\n"), "E.stl", 5);
  WriteTextFile(Path("Empty.3ds"), "");
  EXPECT_TRUE(ImportFile("Empty.3ds").empty());
  EXPECT_EQ(Canceled, 1);

  Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
  STEPControl_Writer W;
  W.Transfer(BRepPrimAPI_MakeBox(4000, 3000, 2500).Shape(), STEPControl_AsIs);
  ASSERT_EQ(W.Write(Path("G.step").c_str()), IFSelect_RetDone);
  ExpectDamagedCopiesEndWell(Bytes(ReadTextFile(Path("G.step"))), "D.step", 30);
  IGESControl_Controller::Init();
  IGESControl_Writer I("MM", 0);
  I.AddShape(BRepPrimAPI_MakeBox(4000, 3000, 2500).Shape());
  I.ComputeModel();
  ASSERT_TRUE(I.Write(Path("G.igs").c_str()));
  ExpectDamagedCopiesEndWell(Bytes(ReadTextFile(Path("G.igs"))), "D.igs", 30);
}
