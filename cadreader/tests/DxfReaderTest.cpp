// DXF drawings: which raw faces and polygons each kind of entity gives, block inserts, frozen
// layers, the drawing's units and the model-size questions, drawings that cannot be read, and
// damaged files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cadreader/DxfKit.h"
#include "cadreader/ReadDxf.h"
#include "cadreader/tests/DxfFixture.h"
#include "core/MessageDlg.h"
#include "testsupport/ByteMutator.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using namespace telvo::cadreader;
using telvo::testing::BoxOfFaces;
using telvo::testing::DxfDrawing;
using telvo::testing::ReadTextFile;
using telvo::testing::TDxfWriter;
using telvo::testing::TTempFolder;
using telvo::testing::WriteTextFile;

namespace {

using TFace = std::vector<TDxfPt3D>;

void ExpectPoint(const TDxfPt3D& P, const TDxfPt3D& Q, const std::string& What) {
  EXPECT_NEAR(P.x, Q.x, 1e-9) << What;
  EXPECT_NEAR(P.y, Q.y, 1e-9) << What;
  EXPECT_NEAR(P.z, Q.z, 1e-9) << What;
}

void ExpectFace(const T3DFaceInfo& F, const TFace& Q, const std::string& What) {
  for (size_t K = 0; K < 4; ++K) ExpectPoint(F.Points[K], Q[K], What + " corner " + std::to_string(K));
}

class DxfReaderTest : public ::testing::Test {
 protected:
  // Reads Text as a drawing and keeps the reader for the raw records.
  TReadDxf& Read(const std::string& Text, const std::string& Name = "In.dxf") {
    WriteTextFile(Dir / Name, Text);
    Options.DxfFileName = Dir / Name;
    Options.SurFileName = Dir / "Out.Par";
    Canceled = 0;
    Reader = std::make_unique<TReadDxf>(Options, &Canceled, Events());
    Ok = Reader->ReadDxfDrawing();
    return *Reader;
  }
  // The whole import; the lines of the written file, empty when none was written.
  std::string Import(const std::string& Text, const std::string& Name = "In.dxf") {
    WriteTextFile(Dir / Name, Text);
    Options.DxfFileName = Dir / Name;
    Options.SurFileName = Dir / "Out.Par";
    std::filesystem::remove(Options.SurFileName);
    Canceled = 0;
    Finished = 0;
    RunImport(Options, &Canceled, Events(), [this] { ++Finished; });
    return std::filesystem::exists(Options.SurFileName) ? ReadTextFile(Options.SurFileName) : "";
  }
  TImportEvents Events() {
    TImportEvents E;
    E.UnitPicked = [this](int32_t I) { Picked.push_back(I); };
    E.AskForUnits = [this](const std::string& M, int32_t Case, int32_t Preset) {
      Asked.push_back({M, Case, Preset});
      if (UnitAnswers.empty()) return UnitsUnanswerable;
      const int32_t A = UnitAnswers.front();
      UnitAnswers.erase(UnitAnswers.begin());
      return A;
    };
    E.WarnGeometryDimensions = [this](const std::string& M, int32_t Case) {
      Warned.push_back({M, Case, -1});
      return WarnAnswer;
    };
    return E;
  }

  struct TQuestion {
    std::string Text;
    int32_t Case, Preset;
  };
  TTempFolder Dir{"telvo-dxf"};
  TMessageRecorder::Scope Rec;
  TImportOptions Options;
  uint8_t Canceled = 0;
  int Finished = 0;
  bool Ok = false;
  std::unique_ptr<TReadDxf> Reader;
  std::vector<int32_t> Picked, UnitAnswers;
  int32_t WarnAnswer = 1;
  std::vector<TQuestion> Asked, Warned;
};

size_t Count(const std::string& Text, const std::string& Part) {
  size_t N = 0;
  for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1)) ++N;
  return N;
}

}  // namespace

TEST_F(DxfReaderTest, FacesLinesSolidsAndMeshes) {
  // A thick line: one wall up its thickness.
  TReadDxf* R = &Read(DxfDrawing(TDxfWriter().Line({0, 0, 0}, {4, 0, 0}, 2.5).T));
  ASSERT_TRUE(Ok);
  ASSERT_EQ(R->Raw3DFaces.size(), 1u);
  ExpectFace(R->Raw3DFaces[0], {{0, 0, 0}, {4, 0, 0}, {4, 0, 2.5}, {0, 0, 2.5}}, "line");
  EXPECT_TRUE(R->Raw3DFaces[0].DoScale);
  EXPECT_EQ(R->Raw3DFaces[0].UniqueTagNo, 0);
  // A line without thickness gives nothing.
  EXPECT_TRUE(Read(DxfDrawing(TDxfWriter().Line({0, 0, 0}, {4, 0, 0}, 0).T)).Raw3DFaces.empty());

  // A solid with thickness: the base in the order 0, 1, 3, 2, four sides, the top.
  R = &Read(DxfDrawing(TDxfWriter().Solid({{0, 0, 0}, {2, 0, 0}, {0, 1, 0}, {2, 1, 0}}, 3).T));
  ASSERT_EQ(R->Raw3DFaces.size(), 6u);
  ExpectFace(R->Raw3DFaces[0], {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, "solid base");
  ExpectFace(R->Raw3DFaces[1], {{0, 0, 0}, {2, 0, 0}, {2, 0, 3}, {0, 0, 3}}, "solid side");
  ExpectFace(R->Raw3DFaces[5], {{0, 0, 3}, {2, 0, 3}, {2, 1, 3}, {0, 1, 3}}, "solid top");
  for (size_t K = 0; K < 6; ++K) EXPECT_EQ(R->Raw3DFaces[K].UniqueTagNo, int32_t(K));

  // A 3 x 4 polygon mesh: open 6 faces, closed in N 8, closed in both 12.
  std::vector<TDxfPt3D> Grid;
  for (int I = 0; I < 3; ++I)
    for (int J = 0; J < 4; ++J) Grid.push_back({double(J), double(I), double(I * J)});
  for (const auto& [Flags, Faces] : std::vector<std::pair<int, size_t>>{{16, 6}, {48, 8}, {49, 12}}) {
    R = &Read(DxfDrawing(TDxfWriter().Polyline(Flags, Grid, 3, 4).T));
    ASSERT_EQ(R->Raw3DFaces.size(), Faces) << Flags;
    ExpectFace(R->Raw3DFaces[0], {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}}, "mesh");
    if (Flags == 48)  // the closing face of row 0 right after the row's faces
      ExpectFace(R->Raw3DFaces[3], {{3, 0, 0}, {0, 0, 0}, {0, 1, 0}, {3, 1, 3}}, "N closing");
  }

  // A polyface: a quadrangle, a triangle with an invisible edge (negative index), and an entry
  // beyond the vertex list that ends its face.
  R = &Read(DxfDrawing(TDxfWriter()
                           .Polyline(64, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 4, 3, 0,
                                     {1, 2, 3, 4, 1, -3, 4, 0, 1, 9, 2, 3})
                           .T));
  ASSERT_EQ(R->Raw3DFaces.size(), 2u);
  ExpectFace(R->Raw3DFaces[0], {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, "polyface quad");
  ExpectFace(R->Raw3DFaces[1], {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}}, "polyface triangle");
}

TEST_F(DxfReaderTest, PolylinesAndCircles) {
  // A closed 3-D polyline of five vertices, as Telvo's own export writes it.
  const std::string Pentagon = DxfDrawing(
      TDxfWriter().Polyline(9, {{0, 0, 0}, {4, 0, 0}, {5, 2, 0}, {2, 4, 0}, {-1, 2, 0}}).T);
  EXPECT_TRUE(Read(Pentagon).RawPolygons.empty());
  Options.DoFlatPolyLine = true;
  TReadDxf* R = &Read(Pentagon);
  ASSERT_EQ(R->RawPolygons.size(), 1u);
  EXPECT_EQ(R->RawPolygons[0].Pts.size(), 5u);
  EXPECT_TRUE(R->Raw3DFaces.empty());

  // A closed flat square becomes one face, only with DoFlatPolyLine; an open one whose ends meet
  // counts as closed.
  const std::vector<TDxfPt3D> Square{{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}};
  R = &Read(DxfDrawing(TDxfWriter().LwPolyline(Square, true).T));
  ASSERT_EQ(R->Raw3DFaces.size(), 1u);
  EXPECT_TRUE(R->RawPolygons.empty());
  ExpectFace(R->Raw3DFaces[0], {{0, 0, 0}, {3, 0, 0}, {3, 3, 0}, {0, 3, 0}}, "square");
  std::vector<TDxfPt3D> Ring = Square;
  Ring.push_back({0, 0, 0});
  EXPECT_EQ(Read(DxfDrawing(TDxfWriter().LwPolyline(Ring, false).T)).Raw3DFaces.size(), 1u);
  Options.DoFlatPolyLine = false;
  EXPECT_TRUE(Read(DxfDrawing(TDxfWriter().LwPolyline(Square, true).T)).Raw3DFaces.empty());

  // A full circle of 24 segments: one polygon of 24 points on the circle.
  Options.DoFlatPolyLine = true;
  Options.NCircle = 24;
  R = &Read(DxfDrawing(TDxfWriter().Circle({1, 2, 0}, 2, 0).T));
  ASSERT_EQ(R->RawPolygons.size(), 1u);
  ASSERT_EQ(R->RawPolygons[0].Pts.size(), 24u);
  for (const TDxfPt3D& P : R->RawPolygons[0].Pts) EXPECT_NEAR(std::hypot(P.x - 1, P.y - 2), 2, 1e-9);

  // Thick: an open quarter arc gives walls only along the arc, a full circle closes.
  Options.DoFlatPolyLine = false;
  R = &Read(DxfDrawing(TDxfWriter().Arc({0, 0, 0}, 1, 0, 90, 2).T));
  ASSERT_EQ(R->Raw3DFaces.size(), 6u);
  ExpectFace(R->Raw3DFaces[0],
             {{1, 0, 0}, {std::cos(M_PI / 12), std::sin(M_PI / 12), 0},
              {std::cos(M_PI / 12), std::sin(M_PI / 12), 2}, {1, 0, 2}},
             "arc wall");
  ExpectPoint(R->Raw3DFaces[5].Points[1], {0, 1, 0}, "arc end");
  R = &Read(DxfDrawing(TDxfWriter().Circle({0, 0, 0}, 1, 2).T));
  ASSERT_EQ(R->Raw3DFaces.size(), 24u);
  ExpectPoint(R->Raw3DFaces[23].Points[1], {1, 0, 0}, "closing wall");

  // Bulges are arcs: two half circles make a full one of 24 points.
  Options.DoFlatPolyLine = true;
  R = &Read(DxfDrawing(TDxfWriter().LwPolyline({{0, 0, 0}, {2, 0, 0}}, true, 0, 0, {}, {1, 1}).T));
  ASSERT_EQ(R->RawPolygons.size(), 1u);
  ASSERT_EQ(R->RawPolygons[0].Pts.size(), 24u);
  for (const TDxfPt3D& P : R->RawPolygons[0].Pts) EXPECT_NEAR(std::hypot(P.x - 1, P.y), 1, 1e-9);
  // A positive bulge turns counter-clockwise: from (0,0) to (2,0) below the chord.
  EXPECT_NEAR(R->RawPolygons[0].Pts[6].y, -1, 1e-9);

  // 2-D entities lie in their object plane: a circle drawn with the extrusion (0,0,-1) is
  // mirrored in x and z. An ellipse gives its outline.
  R = &Read(DxfDrawing(TDxfWriter().Circle({1, 2, 3}, 1, 0).Pt(210, {0, 0, -1}).T));
  ASSERT_EQ(R->RawPolygons.size(), 1u);
  for (const TDxfPt3D& P : R->RawPolygons[0].Pts) {
    EXPECT_NEAR(std::hypot(P.x + 1, P.y - 2), 1, 1e-9);
    EXPECT_NEAR(P.z, -3, 1e-9);
  }
  TDxfWriter Ellipse;
  Ellipse.Start("ELLIPSE").Pt(10, {0, 0, 0}).Pt(11, {4, 0, 0}).G(40, 0.5).G(41, 0.0).G(42, 2 * M_PI);
  R = &Read(DxfDrawing(Ellipse.T));
  ASSERT_EQ(R->RawPolygons.size(), 1u);
  EXPECT_EQ(R->RawPolygons[0].Pts.size(), 24u);
  for (const TDxfPt3D& P : R->RawPolygons[0].Pts)
    EXPECT_NEAR(P.x * P.x / 16 + P.y * P.y / 4, 1, 1e-9);

  // The segments per circle follow the kit's limits.
  EXPECT_EQ(TDxfDrawing(0).NCircle, 48);
  EXPECT_EQ(TDxfDrawing(1000).NCircle, 255);
  EXPECT_EQ(TDxfDrawing(24).NCircle, 24);
}

TEST_F(DxfReaderTest, WideAndThickOpenPolyline) {
  // Width 0.2, thickness 2.5, along (0,0) (4,0) (4,3): per segment the band, the raised band and
  // two long sides, then the two end caps.
  TReadDxf& R =
      Read(DxfDrawing(TDxfWriter().LwPolyline({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}, false, 0.2, 2.5).T));
  ASSERT_EQ(R.Raw3DFaces.size(), 10u);
  ExpectFace(R.Raw3DFaces[0], {{0, -0.1, 0}, {4, -0.1, 0}, {4, 0.1, 0}, {0, 0.1, 0}}, "band");
  ExpectFace(R.Raw3DFaces[1], {{0, -0.1, 2.5}, {4, -0.1, 2.5}, {4, 0.1, 2.5}, {0, 0.1, 2.5}}, "raised");
  ExpectFace(R.Raw3DFaces[2], {{0, -0.1, 0}, {0, -0.1, 2.5}, {4, -0.1, 2.5}, {4, -0.1, 0}}, "side");
  ExpectFace(R.Raw3DFaces[4], {{4.1, 0, 0}, {4.1, 3, 0}, {3.9, 3, 0}, {3.9, 0, 0}}, "second band");
  ExpectFace(R.Raw3DFaces[8], {{0, -0.1, 0}, {0, 0.1, 0}, {0, 0.1, 2.5}, {0, -0.1, 2.5}}, "start cap");
  ExpectFace(R.Raw3DFaces[9], {{3.9, 3, 0}, {4.1, 3, 0}, {4.1, 3, 2.5}, {3.9, 3, 2.5}}, "end cap");
}

TEST_F(DxfReaderTest, PolylineWithWidthsPerVertex) {
  // From a point to width 1 along (0,0)-(4,0), then width 1 to (8,0): the first band starts in
  // the point, the second takes its start from the outline and its open end from the vertex.
  const std::vector<TDxfPt3D> V{{0, 0, 0}, {4, 0, 0}, {8, 0, 0}};
  const std::vector<std::pair<double, double>> W{{0, 1}, {1, 1}, {0, 0}};
  TReadDxf* R = &Read(DxfDrawing(TDxfWriter().LwPolyline(V, false, 0, 0, W).T));
  ASSERT_EQ(R->Raw3DFaces.size(), 2u);
  ExpectFace(R->Raw3DFaces[0], {{0, 0, 0}, {4, -0.5, 0}, {4, 0.5, 0}, {0, 0, 0}}, "taper");
  ExpectFace(R->Raw3DFaces[1], {{4, -0.5, 0}, {8, -0.5, 0}, {8, 0.5, 0}, {4, 0.5, 0}}, "band");
  // Thick: two bands of four faces, the wall across the joint, and only the end cap (the start
  // has no width).
  R = &Read(DxfDrawing(TDxfWriter().LwPolyline(V, false, 0, 2, W).T));
  ASSERT_EQ(R->Raw3DFaces.size(), 10u);
  ExpectFace(R->Raw3DFaces[4], {{4, -0.5, 0}, {4, 0.5, 0}, {4, 0.5, 2}, {4, -0.5, 2}}, "joint");
  ExpectFace(R->Raw3DFaces[9], {{8, 0.5, 0}, {8, -0.5, 0}, {8, -0.5, 2}, {8, 0.5, 2}}, "end cap");
}

TEST_F(DxfReaderTest, BlockInsertsAndFrozenLayers) {
  const std::string Block = TDxfWriter().Face({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}).T;
  const std::string Text = DxfDrawing(TDxfWriter()
                                          .Insert("B", {10, 0, 0}, {2, 2, 2}, 90)
                                          .Insert("B", {0, 5, 0}, {1, 3, 1}, 0)
                                          .Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "Hidden")
                                          .T,
                                      6, {{"Hidden", true}}, {{"B", Block}});
  TReadDxf* R = &Read(Text);
  ASSERT_EQ(R->Raw3DFaces.size(), 3u);
  ExpectFace(R->Raw3DFaces[0], {{10, 0, 0}, {10, 2, 0}, {8, 2, 0}, {8, 0, 0}}, "rotated, scaled");
  ExpectFace(R->Raw3DFaces[1], {{0, 5, 0}, {1, 5, 0}, {1, 8, 0}, {0, 8, 0}}, "scaled in y");
  Options.ExcludeFrozenLayers = true;
  R = &Read(Text);
  EXPECT_EQ(R->Raw3DFaces.size(), 2u);

  // A thick line inside a scaled insert: its walls scale with the insert.
  const std::string Thick = DxfDrawing(TDxfWriter().Insert("L", {0, 0, 1}, {2, 2, 3}, 0).T, 6, {},
                                       {{"L", TDxfWriter().Line({0, 0, 0}, {1, 0, 0}, 1).T}});
  R = &Read(Thick);
  ASSERT_EQ(R->Raw3DFaces.size(), 1u);
  ExpectFace(R->Raw3DFaces[0], {{0, 0, 1}, {2, 0, 1}, {2, 0, 4}, {0, 0, 4}}, "thick in insert");

  // Layer names in the ANSI code page of older drawings become UTF-8; a frozen one stays frozen.
  R = &Read(DxfDrawing(TDxfWriter().Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "W\xe4nd").T, 6,
                       {{"W\xe4nd", true}}));
  EXPECT_TRUE(R->Raw3DFaces.empty());
  Options.ExcludeFrozenLayers = false;
  R = &Read(DxfDrawing(TDxfWriter().Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, "W\xe4nd").T, 6));
  std::string Layer;
  ASSERT_TRUE(R->DbleDictOfLayerNameLayerNo.getLayerName(R->Raw3DFaces.at(0).LayerNo, Layer));
  EXPECT_EQ(Layer, "W\xc3\xa4nd");

  // A block that inserts itself is expanded only to a fixed depth.
  const std::string Loop = DxfDrawing(TDxfWriter().Insert("S", {0, 0, 0}, {1, 1, 1}, 0).T, 6, {},
                                      {{"S", Block + TDxfWriter().Insert("S", {1, 0, 0}, {1, 1, 1}, 0).T}});
  EXPECT_EQ(Read(Loop).Raw3DFaces.size(), 32u);
}

TEST_F(DxfReaderTest, DrawingUnitsAtLoad) {
  // Millimetres, 30 000 units long: 30 m without a question.
  std::string Par = Import(DxfDrawing(BoxOfFaces(30000, 10000, 3000), 4));
  EXPECT_EQ(Canceled, 0);
  EXPECT_TRUE(Asked.empty());
  EXPECT_NE(Par.find("\t30\t10\t3\r\n"), std::string::npos) << Par;

  // No units: asked until answered, then the pick is reported.
  UnitAnswers = {-1, -1, 0};
  Par = Import(DxfDrawing(BoxOfFaces(4, 3, 2.5), 0));
  ASSERT_EQ(Asked.size(), 3u);
  EXPECT_EQ(Asked[0].Case, 4);
  EXPECT_EQ(Asked[0].Preset, 0);
  EXPECT_EQ(Asked[0].Text,
            "INPUT FILE CONTAINS NO UNITS INFORMATION!\r\n\r\nand no units have been enforced, "
            "please select one of the\r\nunits supported by Telvo and click OK button");
  EXPECT_EQ(Picked, std::vector<int32_t>{0});
  EXPECT_FALSE(Par.empty());
  // A drawing without $INSUNITS has no units either; nobody to answer ends the import.
  Asked.clear();
  EXPECT_TRUE(Import(DxfDrawing(BoxOfFaces(4, 3, 2.5), -1)).empty());
  EXPECT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Canceled, 1);
  EXPECT_EQ(Finished, 1);

  // Light years: named in upper case, no blank in front and one behind.
  EXPECT_EQ(TReadDxf::CentreUpperCase("light years", "ASTRONOMICAL"), "LIGHT YEARS ");
  EXPECT_EQ(TReadDxf::CentreUpperCase("feet", "HECTOMETRES"), "   FEET    ");
  EXPECT_EQ(TReadDxf::CentreUpperCase("astronomical", "HECTOMETRES"), "ASTRONOMICAL");
  Asked.clear();
  UnitAnswers = {0};
  Import(DxfDrawing(BoxOfFaces(4, 3, 2.5), 19));
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_NE(Asked[0].Text.find("file units are LIGHT YEARS  please select one of the units"),
            std::string::npos);

  // Enforced units: the drawing's own unit is ignored and nothing is reported.
  Asked.clear();
  Picked.clear();
  Options.EnforceInputUnits = true;
  Options.ScaleFactor = 0.01;
  Par = Import(DxfDrawing(BoxOfFaces(400, 300, 250), 4));
  EXPECT_TRUE(Asked.empty());
  EXPECT_TRUE(Picked.empty());
  EXPECT_NE(Par.find("\t4\t3\t2.5\r\n"), std::string::npos);
}

TEST_F(DxfReaderTest, ModelSizeChecks) {
  // Half a metre in metres: too small, read from the file, Case 7, the list at metres.
  UnitAnswers = {0};
  std::string Par = Import(DxfDrawing(BoxOfFaces(0.5, 0.4, 0.3), 6));
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0].Case, 7);
  EXPECT_EQ(Asked[0].Preset, 0);
  EXPECT_EQ(Asked[0].Text,
            "MODEL IS TOO SMALL!\r\n\r\nAll of the model fits inside a cube of size 5.00E-01 m\r\n\r\n"
            "Current units are   METRES    which has been read from geometry file.\r\nWe suggest "
            "you use a larger unit. If you want a change then select\r\nthe new units and click OK "
            "button");
  EXPECT_EQ(Picked, std::vector<int32_t>{0});
  EXPECT_EQ(Count(Par, "Raw Loop Surfaces:"), 1u);

  // The same model with enforced units: the other wording, Case 9.
  Asked.clear();
  UnitAnswers = {0};
  Options.EnforceInputUnits = true;
  Import(DxfDrawing(BoxOfFaces(0.5, 0.4, 0.3), 6));
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0].Case, 9);
  EXPECT_EQ(Asked[0].Text.rfind("MODEL IS TOO SMALL!", 0), 0u);
  EXPECT_NE(Asked[0].Text.find("Note! If wrong unit e.g. millimetres instead metres was chosen, then\r\n"
                               "the model size would have been reduceded.\r\n\r\nCurrent units are"
                               "   METRES    and we suggest you use a larger unit."),
            std::string::npos);
  Options.EnforceInputUnits = false;

  // Feet picked while feet are in force: reported, no second pass.
  Asked.clear();
  Picked.clear();
  UnitAnswers = {8};
  Par = Import(DxfDrawing(BoxOfFaces(2, 1, 1), 2));
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0].Preset, 8);
  EXPECT_EQ(Picked, std::vector<int32_t>{8});
  EXPECT_EQ(Count(Par, "Raw Loop Surfaces:"), 1u);

  // Another unit: a second pass with its own report lines, and the model in the new unit.
  Asked.clear();
  UnitAnswers = {4};
  Par = Import(DxfDrawing(BoxOfFaces(0.5, 0.4, 0.3), 6));
  EXPECT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Count(Par, "Raw Loop Surfaces:"), 2u);
  EXPECT_EQ(Count(Par, "Compiled surfaces with 3 and 4 points:"), 2u);
  EXPECT_NE(Par.find("\t5\t4\t3\r\n"), std::string::npos);

  // Closing the dialog cancels the import.
  Asked.clear();
  UnitAnswers = {-1};
  EXPECT_TRUE(Import(DxfDrawing(BoxOfFaces(0.5, 0.4, 0.3), 6)).empty());
  EXPECT_EQ(Canceled, 1);
  EXPECT_EQ(Finished, 1);

  // Extents of exactly 1 and 1000 and a reach of exactly 2000 pass.
  Asked.clear();
  for (const std::string& Text :
       {DxfDrawing(BoxOfFaces(1, 1, 1), 6), DxfDrawing(TDxfWriter().Face({{1000, 0, 0}, {2000, 0, 0}, {2000, 5, 0}, {1000, 5, 0}}).T, 6)}) {
    EXPECT_FALSE(Import(Text).empty());
    EXPECT_TRUE(Asked.empty());
    EXPECT_TRUE(Warned.empty());
  }

  // 10 m at 2500 m from the origin.
  UnitAnswers = {0};
  Import(DxfDrawing(TDxfWriter().Face({{2500, 0, 0}, {2510, 0, 0}, {2510, 10, 0}, {2500, 10, 0}}).T, 6));
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0].Case, 8);
  EXPECT_NE(Asked[0].Text.find("MODEL IS TOO LARGE!\r\n\r\nThere are corners in the model further "
                               "from the origin than 2.51E+03 m\r\nwhich exceeds Telvo's limit\r\n\r\n"),
            std::string::npos);

  // Millimetres too large, miles too small: only the warning; OK keeps the factor.
  Asked.clear();
  Par = Import(DxfDrawing(BoxOfFaces(2e6, 1000, 1000), 4));
  EXPECT_TRUE(Asked.empty());
  ASSERT_EQ(Warned.size(), 1u);
  EXPECT_EQ(Warned[0].Case, 9);
  EXPECT_NE(Warned[0].Text.find("model size on X axis 2.00E+03 m exceeds"), std::string::npos);
  EXPECT_NE(Par.find("\t2000\t1\t1\r\n"), std::string::npos);
  Warned.clear();
  WarnAnswer = -1;
  EXPECT_TRUE(Import(DxfDrawing(BoxOfFaces(0.0001, 0.0001, 0.0001), 3)).empty());
  ASSERT_EQ(Warned.size(), 1u);
  EXPECT_EQ(Warned[0].Case, 8);
  EXPECT_NE(Warned[0].Text.find("Current units are    MILES    which has been read"), std::string::npos);
  EXPECT_EQ(Canceled, 1);
}

TEST_F(DxfReaderTest, DrawingsThatCannotBeRead) {
  // DWG and binary DXF: a message, the cancel flag, the end reported, no file.
  for (const auto& [Name, Text, Message] :
       std::vector<std::tuple<std::string, std::string, std::string>>{
           {"Plan.dwg", "AC1032 whatever", DwgNotReadableMessage},
           {"Plan.dxf", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22) + "junk", BinaryDxfNotReadableMessage}}) {
    Rec->Messages.clear();
    EXPECT_TRUE(Import(Text, Name).empty());
    EXPECT_EQ(Canceled, 1);
    EXPECT_EQ(Finished, 1);
    ASSERT_EQ(Rec->Texts().size(), 1u);
    EXPECT_EQ(Rec->Texts()[0], Message);
  }
  // ACIS solids: counted in the report, named once after the import.
  Rec->Messages.clear();
  TDxfWriter W;
  W.T = BoxOfFaces(4, 3, 2.5);
  W.Start("3DSOLID").G(70, 1).G(1, "ACIS data").Start("3DSOLID").Start("REGION");
  const std::string Par = Import(DxfDrawing(W.T, 6));
  EXPECT_NE(Par.find("ACIS entities not read (REGION, 3DSOLID, BODY):\t3"), std::string::npos);
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_NE(Rec->Texts()[0].find("2 3DSOLID, 1 REGION"), std::string::npos);
}

TEST_F(DxfReaderTest, DamagedFilesEndInAMessageOrARoom) {
  TDxfWriter W;
  W.T = BoxOfFaces(4, 3, 2.5);
  W.LwPolyline({{0, 0, 0}, {4, 0, 0}, {4, 3, 0}}, false, 0.2, 2.5)
      .Polyline(64, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 3, 1, 0, {1, 2, -3, 0})
      .Arc({0, 0, 0}, 1, 0, 90, 2)
      .Insert("B", {1, 1, 0}, {1, 1, 1}, 30);
  const std::string Good = DxfDrawing(W.T, 6, {{"F", true}}, {{"B", BoxOfFaces(1, 1, 1)}});
  EXPECT_FALSE(Import(Good).empty());
  // Counts that dxflib would allocate by are refused before it reads them.
  std::string Huge = Good;
  Huge.replace(Huge.find("90\n3\n"), 5, "90\n1073741825\n");
  EXPECT_TRUE(Import(Huge).empty());
  EXPECT_EQ(Canceled, 1);
  for (uint32_t Seed = 1; Seed <= 200; ++Seed) {
    telvo::testing::TByteMutator M(Seed);
    std::vector<uint8_t> Bytes(Good.begin(), Good.end());
    for (size_t K = 0, N = 1 + M.Below(4); K < N; ++K) M.Mutate(Bytes);
    UnitAnswers = {0, 0, 0};
    const std::string Par = Import(std::string(Bytes.begin(), Bytes.end()));
    EXPECT_EQ(Finished, 1) << Seed;
    EXPECT_TRUE(!Par.empty() || Canceled == 1) << Seed;
  }
}
