#include "geometry/PreProcessedGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fmt/format.h>
#include <string>
#include <vector>

#include "geometry/ReadGeometry.h"
#include "geometry/tests/ReaderTestSupport.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"

namespace telvo {
namespace {

constexpr double Inch = 0.0254;

// A corner word in inches from metres.
std::string C(double x, double y, double z) {
  return fmt::format("({},{},{})", x / Inch, y / Inch, z / Inch);
}
std::string Header(int No, int Loops, const std::string& Layer, const std::string& Description = "") {
  std::string H = fmt::format("SURFACE\t{}\tLoops\t{}\tLayer\t{}", No, Loops, Layer);
  if (!Description.empty()) H += "\tDesc\t" + Description;
  return H;
}
std::string Join(const std::vector<std::string>& Words) {
  std::string S;
  for (const std::string& W : Words) S += (S.empty() ? "" : "\t") + W;
  return S;
}
// A simple face: its corners and the unread closing word.
std::vector<std::string> Square(int No, const std::string& Layer, double x0, double Side,
                                const std::string& Description = "") {
  return {Header(No, 1, Layer, Description),
          Join({C(x0, 0, 0), C(x0 + Side, 0, 0), C(x0 + Side, Side, 0), C(x0, Side, 0), "end"})};
}
std::vector<std::string> Raw(std::vector<std::vector<std::string>> Faces) {
  std::vector<std::string> Lines{"SKETCHUPRAWDATA"};
  for (const auto& F : Faces) Lines.insert(Lines.end(), F.begin(), F.end());
  return Lines;
}
std::vector<std::string> Starting(const std::vector<std::string>& Lines, const std::string& Head) {
  std::vector<std::string> Found;
  for (const std::string& L : Lines)
    if (L.rfind(Head, 0) == 0) Found.push_back(L);
  return Found;
}

TEST(PreProcessedGeometry, SimpleFacesBlocksAndColours) {
  const std::vector<std::string> Out =
      ConvertPreProcessedFile(Raw({Square(7, "A", 0, 1), Square(3, "A", 2, 1), Square(5, "B", 4, 1)}));
  EXPECT_EQ(Out[0], "SketchUpSafe");
  EXPECT_EQ(Out[1], "###");
  EXPECT_EQ(Out[2], "BlockBegin Corner section");
  EXPECT_EQ(Out[3], "Pt 1\t0\t0\t0");
  EXPECT_EQ(Out[4], "Pt 2\t1\t0\t0");
  EXPECT_EQ(Starting(Out, "Pt ").size(), 12U);
  EXPECT_EQ(Starting(Out, "Layer "),
            (std::vector<std::string>{"Layer \"A\" Blue", "Layer \"B\" Fuchsia", "Layer \"A\" Blue"}));
  const std::vector<std::string> Surfaces = Starting(Out, "LSurf ");
  ASSERT_EQ(Surfaces.size(), 3U);
  EXPECT_EQ(Surfaces[0].substr(0, 10), "LSurf 3 1 ");
  EXPECT_EQ(Surfaces[1].substr(0, 10), "LSurf 5 1 ");
  EXPECT_EQ(Surfaces[2].substr(0, 10), "LSurf 7 1 ");
  // Face 7 came first in the file: its corners are 1 to 4, the closing word unread.
  const auto At7 = std::find(Out.begin(), Out.end(), Surfaces[2]);
  EXPECT_EQ(*(At7 + 1), "1 2 3 4");
  EXPECT_EQ(Out.back(), "###");
}

TEST(PreProcessedGeometry, WeldingAndNeglectedFaces) {
  // The second square starts 0.000005 m from the first's corner on every axis: one corner.
  const double d = 0.000005;
  std::vector<std::string> Near = {Header(2, 1, "L"), Join({C(d, d, d), C(-1, 0, 0), C(-1, -1, 0), C(0, -1, 0), "x"})};
  std::vector<std::string> Out = ConvertPreProcessedFile(Raw({Square(1, "L", 0, 1), Near}));
  EXPECT_EQ(Starting(Out, "Pt ").size(), 7U);
  // 0.00002 apart in x: two corners.
  Near[1] = Join({C(0.00002, 0, 0), C(-1, 0, 0), C(-1, -1, 0), C(0, -1, 0), "x"});
  Out = ConvertPreProcessedFile(Raw({Square(1, "L", 0, 1), Near}));
  EXPECT_EQ(Starting(Out, "Pt ").size(), 8U);

  // A 1 m by 0.001 m sliver goes, a 0.1 m square stays; the sliver's number goes to the face
  // that names it in its description, also past a face described without a number.
  const std::vector<std::string> Sliver = {
      Header(4, 1, "L", "Face_4"), Join({C(0, 0, 0), C(1, 0, 0), C(1, 0.001, 0), C(0, 0.001, 0), "x"})};
  Out = ConvertPreProcessedFile(
      Raw({Sliver, Square(9, "L", 0, 0.1, "Wall"), Square(8, "L", 3, 0.1, "Face_4")}));
  const std::vector<std::string> Surfaces = Starting(Out, "LSurf ");
  ASSERT_EQ(Surfaces.size(), 2U);
  EXPECT_EQ(Surfaces[0], "LSurf 4 1 Face_4 ");
  EXPECT_EQ(Surfaces[1], "LSurf 9 1 Wall ");
}

TEST(PreProcessedGeometry, LoopFacesFromEdges) {
  const std::string A = C(0, 0, 0), B = C(1, 0, 0), Cc = C(1, 1, 0), D = C(0, 1, 0);
  // Shuffled edges in both directions; the hole misses one edge.
  const std::vector<std::string> Face = {
      Header(1, 2, "L", "Outer"),
      Join({Cc, B, A, B, D, A, Cc, D}),
      Join({C(0.2, 0.2, 0), C(0.4, 0.2, 0), C(0.4, 0.2, 0), C(0.4, 0.4, 0), C(0.4, 0.4, 0), C(0.2, 0.4, 0)})};
  std::vector<std::string> Out = ConvertPreProcessedFile(Raw({Face}));
  const std::vector<std::string> Surfaces = Starting(Out, "LSurf ");
  ASSERT_EQ(Surfaces.size(), 1U);
  EXPECT_EQ(Surfaces[0], "LSurf 1 1 Outer 1 BrokenInnerLoop not included");
  const auto At = std::find(Out.begin(), Out.end(), Surfaces[0]);
  EXPECT_EQ(*(At + 1), "1 2 3 4");  // C, B, A, D: the chain from the first edge

  // A broken outer loop leaves a comment line and no surface.
  const std::vector<std::string> Broken = {Header(2, 1 + 1, "Roof"), Join({A, B, B, Cc, Cc, D}),
                                           Join({A, B, B, Cc, Cc, A})};
  Out = ConvertPreProcessedFile(Raw({Broken, Square(3, "L", 5, 1)}));
  EXPECT_EQ(Starting(Out, "LSurf ").size(), 1U);
  EXPECT_EQ(Out.back(), "# Neglected LoopSurface in layer Roof -> BrokenOuterLoop");

  // Two squares touching at one corner: one loop through the shared corner twice.
  const std::string E = C(2, 1, 0), F = C(2, 2, 0), G = C(1, 2, 0);
  Out = ConvertPreProcessedFile(Raw({{Header(5, 2, "L"),
                                      Join({A, B, B, Cc, Cc, D, D, A, Cc, E, E, F, F, G, G, Cc}),
                                      ""}}));
  const auto At5 = std::find(Out.begin(), Out.end(), Starting(Out, "LSurf ").at(0));
  const std::string Loop = *(At5 + 1);
  EXPECT_EQ(std::count(Loop.begin(), Loop.end(), ' '), 7) << Loop;
}

TEST(PreProcessedGeometry, PinchedLoopKeepsOneSense) {
  // Two unit squares touching at (1, 1), both counter-clockwise; the second given clockwise.
  const auto R = [](float x, float y) { return TSPt3DRec{TSPt3D{x, y, 0}, -1, 0}; };
  for (const bool Clockwise : {false, true}) {
    std::vector<TEdge> Edges = {{R(0, 0), R(1, 0)}, {R(1, 0), R(1, 1)}, {R(1, 1), R(0, 1)},
                                {R(0, 1), R(0, 0)}};
    const std::vector<TEdge> Second = {{R(1, 1), R(2, 1)}, {R(2, 1), R(2, 2)},
                                       {R(2, 2), R(1, 2)}, {R(1, 2), R(1, 1)}};
    for (const TEdge& E : Second)
      Edges.push_back(Clockwise ? TEdge{E.SecondPoint, E.FirstPoint} : E);
    TLoop Loop;
    int32_t Multiplicity = 0;
    ASSERT_TRUE(AssembleLoopFromEdges(Edges, Loop, Multiplicity));
    EXPECT_EQ(Multiplicity, 4);
    ASSERT_EQ(Loop.size(), 8U);
    EXPECT_NEAR(LoopArea(LoopPoints(Loop)), 2.0f, 1e-5f);
  }
}

TEST(PreProcessedGeometry, BadHeaderIsAnError) {
  EXPECT_THROW(ConvertPreProcessedFile({"SKETCHUPRAWDATA", "SURFACE\tseven\tx\t1\tx\tL"}),
               Exception);
}

TEST(PreProcessedGeometry, NamesLoseCommentMarks) {
  EXPECT_EQ(StatementSafeName("a;b{c}d"), "a_b_c_d");
}

TEST(PreProcessedGeometry, SpikesGo) {
  TLoop Loop;
  for (const TSPt3D& P : {TSPt3D{0, 0, 0}, TSPt3D{1, 0, 0}, TSPt3D{2, 0, 0}, TSPt3D{1.001f, 0, 0},
                          TSPt3D{1, 1, 0}})
    Loop.push_back(TSPt3DRec{P, -1, 0});
  // The tip (2, 0) goes; (1, 0) and (1.001, 0) then lie side by side, not across a tip.
  EXPECT_TRUE(RemoveSpikePoints(Loop, 0.0015f));
  ASSERT_EQ(Loop.size(), 4U);
  EXPECT_FLOAT_EQ(Loop[2].Pt.x, 1.001f);
  EXPECT_FALSE(RemoveSpikePoints(Loop, 0.0015f));
}

class RawDataRoomTest : public telvo::testing::ReaderTest {};

TEST_F(RawDataRoomTest, RawDataFileOpensAsARoom) {
  // A 1 m cube of six faces on two layers, one face named "Wall" and one with a ";".
  const std::string P[8] = {C(0, 0, 0), C(1, 0, 0), C(1, 1, 0), C(0, 1, 0),
                            C(0, 0, 1), C(1, 0, 1), C(1, 1, 1), C(0, 1, 1)};
  const int F[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
  std::string Text = "SKETCHUPRAWDATA\r\n";
  for (int f = 0; f < 6; ++f) {
    Text += Header(f + 1, 1, f < 2 ? "Floors" : "Walls", f == 2 ? "Wall" : (f == 3 ? "East;side" : "")) + "\r\n";
    Text += Join({P[F[f][0]], P[F[f][1]], P[F[f][2]], P[F[f][3]], "x"}) + "\r\n";
  }
  telvo::testing::WriteTextFile(RoomBaseName + ".Par", Text);
  TReadGeometry R;
  ASSERT_TRUE(R.ReadFile()) << R.ErrorString;
  EXPECT_EQ(RoomData->LastCornerIndex + 1, 8);
  EXPECT_EQ(RoomData->LastWallIndex + 1, 6);
  EXPECT_EQ(SurfaceStringHash->GetSurfaceComment(SurfaceStringHash->GetTelvoNumber(3)), "Wall");
  EXPECT_EQ(SurfaceStringHash->GetSurfaceComment(SurfaceStringHash->GetTelvoNumber(4)), "East_side");
  // The file now holds the statements.
  EXPECT_NE(telvo::testing::ReadTextFile(RoomBaseName + ".Par").find("SketchUpSafe"), std::string::npos);
}

}  // namespace
}  // namespace telvo
