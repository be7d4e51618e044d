// Cabinet drawings from balloon tables and EASE face files, and their placing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "sources/CabinetDrawing.h"
#include "sources/tests/DirectivityTestFiles.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using testing::Bytes;
using testing::PutF32;
using testing::PutI16;
using testing::PutI32;
using testing::WriteBinaryFile;

// A raw CF1 table with a cabinet of the given kind; Tail is what follows the band block.
Bytes CabinetTable(int32_t Kind, const std::vector<float>& Values, int32_t Flags = 0) {
  testing::TTableSpec S;
  S.CabinetKind = Kind;
  S.Cabinet = Values;
  S.Flags = Flags;
  return testing::MakeTable(S);
}

void Append(Bytes& B, std::initializer_list<float> Fs) {
  for (const float F : Fs) {
    B.resize(B.size() + 4);
    PutF32(B, B.size() - 4, F);
  }
}
void AppendI32(Bytes& B, std::initializer_list<int32_t> Is) {
  for (const int32_t I : Is) {
    B.resize(B.size() + 4);
    PutI32(B, B.size() - 4, I);
  }
}

TEST(CabinetDrawing, MissingFileAndNativeRecord) {
  testing::TTempFolder Dir{"telvo-cabinet"};
  TLSP_Drawing D;
  D.LSP_Faces.resize(2);
  EXPECT_FALSE(ReadCabinetDrawing(Dir / "none.CF1", D));
  EXPECT_EQ(D.LSP_Faces.size(), 2u);
  WriteBinaryFile(Dir / "a.So8", testing::MakeSo8([](int, int, int) { return 0.0f; }));
  EXPECT_TRUE(ReadCabinetDrawing(Dir / "a.So8", D));
  EXPECT_TRUE(D.LSP_Faces.empty() && D.LSP_Edges.empty() && D.LSP_FaceEdges.empty());
}

TEST(CabinetDrawing, RectangularCabinetPlacedAtTheSource) {
  testing::TTempFolder Dir{"telvo-cabinet"};
  Bytes B = CabinetTable(1, {0, -0.2f, -0.3f, 0.4f, 0.2f, 0.3f});
  ASSERT_EQ(B.size(), 33792u);
  AppendI32(B, {1, 3});  // k = 1: three bytes to skip
  B.insert(B.end(), {9, 9, 9});
  WriteBinaryFile(Dir / "box.CF1", B);
  TLSP_Drawing D;
  ASSERT_TRUE(ReadCabinetDrawing(Dir / "box.CF1", D));
  ASSERT_EQ(D.LSP_Edges.size(), 12u);
  ASSERT_EQ(D.LSP_Faces.size(), 6u);
  ASSERT_EQ(D.LSP_FaceEdges.size(), 12u);
  EXPECT_EQ(D.LSP_Edges[0].Color, 255u);
  EXPECT_EQ(D.LSP_FaceEdges[0].Color, 0u);
  TransformCabinetDrawing(D, 1, 2, 3, 0, 0, 0);
  std::set<float> Xs, Ys;
  for (const TLSP_Edge& E : D.LSP_Edges)
    for (const TSPt3D& P : {E.Pt1, E.Pt2}) {
      Xs.insert(P.x);
      Ys.insert(P.y);
    }
  EXPECT_EQ(Xs, (std::set<float>{1.0f, 1.4f}));
  EXPECT_EQ(Ys, (std::set<float>{1.8f, 2.2f}));

  // Azimuth 90 turns +x to +y.
  TLSP_Drawing P;
  P.LSP_Faces.push_back({{TSPt3D(1, 0, 0)}, 255});
  TransformCabinetDrawing(P, 1, 2, 3, 90, 0, 0);
  EXPECT_NEAR(P.LSP_Faces[0].Pts[0].x, 1, 1e-6);
  EXPECT_NEAR(P.LSP_Faces[0].Pts[0].y, 3, 1e-6);
  EXPECT_NEAR(P.LSP_Faces[0].Pts[0].z, 3, 1e-6);

  // Cut before its k and n: no cabinet, and still no failure.
  B.resize(33792 + 4);
  WriteBinaryFile(Dir / "cut.CF1", B);
  ASSERT_TRUE(ReadCabinetDrawing(Dir / "cut.CF1", D));
  EXPECT_TRUE(D.LSP_Edges.empty() && D.LSP_Faces.empty());
}

TEST(CabinetDrawing, EdgesAndFacesFromTheTableWithItsOffset) {
  testing::TTempFolder Dir{"telvo-cabinet"};
  Bytes B = CabinetTable(4 | 8, {}, 0x2000);
  const size_t Block = B.size();
  B.resize(Block + 532, 0);
  PutF32(B, Block, 0.25f);  // the cabinet sits 0.25 behind the reference point
  AppendI32(B, {0, 0});
  AppendI32(B, {1});  // one edge
  Append(B, {1, 2, 3, 4, 5, 6});
  AppendI32(B, {7});
  AppendI32(B, {1, 0x00FF00, 3});  // one face, green, three points
  Append(B, {0, 0, 0, 1, 0, 0, 0, 1, 0});
  AppendI32(B, {0});  // no face edges
  WriteBinaryFile(Dir / "e.CF2", B);  // the type code says CF1, whatever the name
  TLSP_Drawing D;
  ASSERT_TRUE(ReadCabinetDrawing(Dir / "e.CF2", D));
  ASSERT_EQ(D.LSP_Edges.size(), 1u);
  EXPECT_EQ(D.LSP_Edges[0].Pt2, TSPt3D(4, 5, 6));
  EXPECT_EQ(D.LSP_Edges[0].Pt1No, 7);
  EXPECT_EQ(D.LSP_Edges[0].Pt2No, 0);
  ASSERT_EQ(D.LSP_Faces.size(), 1u);
  EXPECT_EQ(D.LSP_Faces[0].Color, 0x00FF00u);
  EXPECT_EQ(D.LSP_Faces[0].Pts[1], TSPt3D(0.75f, 0, 0));
  EXPECT_TRUE(D.LSP_FaceEdges.empty());

  // A count beyond the file's end gives no cabinet rather than a huge list.
  PutI32(B, Block + 532 + 8, 0x7FFFFFFF);
  WriteBinaryFile(Dir / "e.CF2", B);
  ASSERT_TRUE(ReadCabinetDrawing(Dir / "e.CF2", D));
  EXPECT_TRUE(D.LSP_Edges.empty() && D.LSP_Faces.empty());
}

// Face files of half a box, x from 0 to 1 (file S2 = -x), y from 0 to 0.5 (S1), z 0 to 1:
// vertices 0..3 on the plane y = 0, 4..7 at y = 0.5. Format 26.
struct TFaceFiles {
  Bytes Fvt, Fed, Ffc;
};

TFaceFiles HalfBox() {
  TFaceFiles F;
  const float V[8][3] = {{0, 0, 0}, {0, -1, 0}, {0, -1, 1}, {0, 0, 1},
                         {0.5f, 0, 0}, {0.5f, -1, 0}, {0.5f, -1, 1}, {0.5f, 0, 1}};
  F.Fvt.assign(30 + 26 * 8, 0);
  PutI16(F.Fvt, 18, 7);
  PutI16(F.Fvt, 22, 26);
  for (size_t I = 0; I < 8; ++I)
    for (size_t C = 0; C < 3; ++C) PutF32(F.Fvt, 30 + 26 * I + 4 + 4 * C, V[I][C]);
  // One edge with a mirrored end: from vertex 4 to vertex 5 mirrored.
  F.Fed.assign(66, 0);
  PutI16(F.Fed, 18, 1);
  const std::string Text = "E12";
  F.Fed.resize(F.Fed.size() + 2);
  PutI16(F.Fed, F.Fed.size() - 2, static_cast<int16_t>(Text.size()));
  F.Fed.insert(F.Fed.end(), Text.begin(), Text.end());
  const size_t At = F.Fed.size();
  F.Fed.resize(At + 34, 0);
  PutI16(F.Fed, At + 10, 4);
  PutI16(F.Fed, At + 14, -5);
  // Two faces: the side at y = 0.5 (mirrored to y = -0.5) and a slanted one, (3 2 -6 7).
  const std::vector<std::vector<int16_t>> Faces = {{4, 5, 6, 7, 4}, {3, 2, 6, 7, 3}};
  const size_t R = 120;
  F.Ffc.assign(30 + R * Faces.size(), 0);
  PutI16(F.Ffc, 18, static_cast<int16_t>(Faces.size()));
  PutI16(F.Ffc, 22, static_cast<int16_t>(R));
  for (size_t K = 0; K < Faces.size(); ++K) {
    PutI16(F.Ffc, 30 + K * R + 94, static_cast<int16_t>(Faces[K].size() - 1));
    for (size_t J = 0; J < Faces[K].size(); ++J) PutI16(F.Ffc, 30 + K * R + 96 + 2 * J, Faces[K][J]);
  }
  // The second face reaches across the plane; a negative index anywhere asks for the mirrors
  // of all faces.
  PutI16(F.Ffc, 30 + R + 96 + 2 * 2, -6);
  return F;
}

TEST(CabinetDrawing, SymmetricEaseCabinetIsDrawnWhole) {
  testing::TTempFolder Dir{"telvo-cabinet"};
  const TFaceFiles F = HalfBox();
  WriteBinaryFile(Dir / "half.lob", Bytes(10, 0));
  WriteBinaryFile(Dir / "half.fvt", F.Fvt);
  WriteBinaryFile(Dir / "half.fed", F.Fed);
  WriteBinaryFile(Dir / "half.ffc", F.Ffc);
  TLSP_Drawing D;
  ASSERT_TRUE(ReadCabinetDrawing(Dir / "half.lob", D));
  // The side face (4 5 6 7) and its mirror (-4 -5 -6 -7); the face (3 2 -6 7) and its mirror
  // (-3 -2 6 -7), whose vertices 2 and 3 lie on y = 0 and are shared.
  ASSERT_EQ(D.LSP_Faces.size(), 4u);
  EXPECT_EQ(D.LSP_Faces[0].Pts[1], TSPt3D(1, 0.5f, 0));
  EXPECT_EQ(D.LSP_Faces[2].Pts[1], TSPt3D(1, -0.5f, 0));
  EXPECT_EQ(D.LSP_Faces[1].Pts[2], TSPt3D(1, -0.5f, 1));
  EXPECT_EQ(D.LSP_Faces[3].Pts[2], TSPt3D(1, 0.5f, 1));
  EXPECT_EQ(D.LSP_Faces[0].Color, 255u);
  // Edges: the file's edge, its mirror, and every face side not yet an edge.
  ASSERT_EQ(D.LSP_Edges.size(), D.LSP_FaceEdges.size());
  EXPECT_EQ(D.LSP_Edges[0].Pt1No, 4);
  EXPECT_EQ(D.LSP_Edges[0].Pt2No, -5);
  EXPECT_EQ(D.LSP_Edges[0].Pt2, TSPt3D(1, -0.5f, 0));
  EXPECT_EQ(D.LSP_Edges[1].Pt1No, -4);
  EXPECT_EQ(D.LSP_Edges[1].Pt2No, 5);
  EXPECT_EQ(D.LSP_Edges[0].Color, 8421504u);
  EXPECT_EQ(D.LSP_FaceEdges[0].Color, 0u);
  std::set<std::pair<int, int>> Sides;
  for (const TLSP_Edge& E : D.LSP_Edges) Sides.insert({std::min(E.Pt1No, E.Pt2No), std::max(E.Pt1No, E.Pt2No)});
  EXPECT_EQ(Sides.size(), D.LSP_Edges.size());  // no side twice
  EXPECT_TRUE(Sides.count({2, 3}));             // on the plane y = 0

  // A face that is not closed makes the face file unusable; the vertices and edges remain.
  TFaceFiles Open = F;
  PutI16(Open.Ffc, 30 + 96 + 2 * 4, 5);
  WriteBinaryFile(Dir / "half.ffc", Open.Ffc);
  ASSERT_TRUE(ReadCabinetDrawing(Dir / "half.lob", D));
  EXPECT_TRUE(D.LSP_Faces.empty());
  EXPECT_EQ(D.LSP_Edges.size(), 2u);
  // Without the vertex file there is no drawing.
  std::filesystem::remove(Dir / "half.fvt");
  ASSERT_TRUE(ReadCabinetDrawing(Dir / "half.lob", D));
  EXPECT_TRUE(D.LSP_Faces.empty() && D.LSP_Edges.empty());
}

}  // namespace
}  // namespace telvo
