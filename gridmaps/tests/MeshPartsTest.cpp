// The pieces of the mesh fitting on their own: the tolerant 2-D corner dictionary, the number of
// cutting steps, the outline split into loops at bridges, line crossings, twin edges and the
// interior point of a polygon.

#include <gtest/gtest.h>

#include <vector>

#include "core/Exceptions.h"
#include "gridmaps/CornerDictionary2D.h"
#include "gridmaps/Edges2D.h"
#include "gridmaps/GridClipping.h"
#include "gridmaps/MeshElements.h"
#include "gridmaps/SurfaceOutline.h"
#include "room/NumberLists.h"

namespace telvo {
namespace {

TSPt2D P2(float x, float y) { return MakePt2D(x, y); }

TEdge2D E2(float x1, float y1, float x2, float y2) {
  TEdge2D E;
  E.FirstPoint = P2(x1, y1);
  E.SecondPoint = P2(x2, y2);
  return E;
}

TEST(CornerDictionary2D, MarginIsStrictAndTheSmallerNumberWins) {
  THandyCorners2DDict Dict(0.00005f);
  Dict.AddPointKnowingItIsNotThere(7, P2(0, 0));
  int32_t No = -1;
  float Dist = -1;
  EXPECT_TRUE(Dict.isPt2DThere(P2(0.00004f, 0.00004f), No, Dist));
  EXPECT_EQ(No, 7);
  // Exactly the margin away is not found, though the point is in a neighbouring cell.
  EXPECT_FALSE(Dict.isPt2DThere(P2(0.00005f, 0), No, Dist));
  EXPECT_EQ(No, 7);
  EXPECT_FLOAT_EQ(Dist, 0.00005f);

  // Two stored points within the margin of the probe: the smaller number, whatever the order.
  Dict.AddPointKnowingItIsNotThere(3, P2(0.00012f, 0));
  EXPECT_TRUE(Dict.isPt2DThere(P2(0.00007f, 0), No, Dist));
  EXPECT_EQ(No, 3);
  Dict.AddPointKnowingItIsNotThere(2, P2(0.00002f, 0.0002f));
  EXPECT_TRUE(Dict.isPt2DThere(P2(0.00002f, 0.00017f), No, Dist));
  EXPECT_EQ(No, 2);

  // An occupied cell or a used number is refused and changes nothing.
  EXPECT_THROW(Dict.AddPointKnowingItIsNotThere(9, P2(0.00001f, 0.00001f)), EListError);
  EXPECT_THROW(Dict.AddPointKnowingItIsNotThere(7, P2(5, 5)), EListError);
  EXPECT_FALSE(Dict.isTelvoNoThere(9));
  EXPECT_EQ(Dict.Count(), 3);
  try {
    Dict.GetPoint(9);
    ADD_FAILURE() << "no exception";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(),
                 "THandyCornersDict.GetPoint Warning : Requested PointNo is not a member of the "
                 "class");
  }
  Dict.Clear();
  EXPECT_EQ(Dict.Count(), 0);
  EXPECT_NO_THROW(Dict.AddPointKnowingItIsNotThere(0, P2(0, 0)));
}

TEST(GridClipping, StepsAreHalfTheCrossingsRoundedToEven) {
  const int32_t Counts[] = {0, 1, 2, 3, 4, 5, 6, 7};
  const int32_t Steps[] = {0, 0, 1, 2, 2, 2, 3, 4};
  for (std::size_t i = 0; i < std::size(Counts); ++i)
    EXPECT_EQ(CuttingSteps(Counts[i]), Steps[i]) << Counts[i];
}

// The unit square as a square mesh, and a fitted mesh holding its corners as receivers 0 .. 3.
struct TUnitSquare {
  TUnitSquare() {
    for (const TSPt2D& P : {P2(0, 0), P2(1, 0), P2(1, 1), P2(0, 1)}) {
      Squares.pv2D.push_back(P);
      Squares.pv.push_back(TSPt3D(P.x, P.y, 0));
    }
    Squares.EToV = {{0, 1, 2, 3}};
    Fitted.pv2D = Squares.pv2D;
    Fitted.pv = Squares.pv;
  }
  int32_t AddExtra(const TSPt2D& P) {
    Fitted.pv2D.push_back(P);
    Fitted.pv.push_back(TSPt3D(P.x, P.y, 0));
    Fitted.TakeNodalValuesFrom.emplace_back();
    return static_cast<int32_t>(Fitted.pv.size()) - 1;
  }
  TMESHTABLES Squares, Fitted;
};

TEST(GridClipping, ACrossingWithoutPartnerEndsTheCutting) {
  // A triangle whose edge from (1.5, 0.8) to (0.5, -0.5) cuts off the square's lower-right
  // corner, and a third crossing on the left side that no outline edge pairs with.
  TUnitSquare U;
  TSurfaceOutline Outline;
  const std::vector<TSPt2D> Corners = {P2(0.5f, -0.5f), P2(1.5f, -0.5f), P2(1.5f, 0.8f)};
  for (std::size_t k = 0; k < 3; ++k) {
    TEdge2D E;
    E.FirstPoint = Corners[k];
    E.SecondPoint = Corners[(k + 1) % 3];
    Outline.Edges.push_back(E);
  }
  Outline.Corners = Corners;
  Outline.LoopCount = 1;
  Outline.LoopEdges = {{0, 1, 2}};
  Outline.LoopPolygons = {Corners};
  Outline.Positions = {{0, 0}, {0, 1}, {0, 2}};
  TSurfaceClipping Work;
  for (const TSPt2D& C : Corners) Work.CornerVertices.push_back(U.AddExtra(C));
  const std::vector<TSPt2D> Points = {P2(1, 0.15f), P2(0.5f + 0.5f / 1.3f, 0), P2(0, 0.5f)};
  const int32_t Sides[] = {1, 0, 3}, Edges[] = {2, 2, 0};
  for (int32_t c = 0; c < 3; ++c) {
    Work.CrossingPoints.push_back(Points[static_cast<std::size_t>(c)]);
    Work.CrossingVertices.push_back(U.AddExtra(Points[static_cast<std::size_t>(c)]));
    TCrossingInfo I;
    I.CrossingNo = c;
    I.EdgeNoInLoopNo = Edges[c];
    I.ElementFace = Sides[c];
    Work.SquareCrossings[0].push_back(I);
  }
  const int32_t X0 = Work.CrossingVertices[0], X1 = Work.CrossingVertices[1];

  const std::vector<TGridPiece> Pieces = CutSquare(0, Outline, U.Squares, U.Fitted, Work);
  ASSERT_EQ(Pieces.size(), 3U);  // three crossings: two steps
  EXPECT_EQ(Pieces[0].Vertices, (TIntList{X1, X0, LocalCorner(2), LocalCorner(3), LocalCorner(0)}));
  EXPECT_EQ(Pieces[1].Vertices, (TIntList{X0, X1, LocalCorner(1)}));
  // The lone crossing stays on the left side of the large piece; no third piece was made.
  ASSERT_EQ(Pieces[0].Crossings.size(), 1U);
  EXPECT_EQ(Pieces[0].Crossings[0].ElementFace, 3);
  EXPECT_TRUE(Pieces[2].Vertices.empty());
}

TEST(GridClipping, CornerCleanUpOfAnOddCrossingCount) {
  TUnitSquare U;
  THandyCorners2DDict Dict(CrossingCornerMargin);
  const auto Work = [&](const std::vector<TSPt2D>& Points) {
    TSurfaceClipping W;
    for (std::size_t c = 0; c < Points.size(); ++c) {
      W.CrossingPoints.push_back(Points[c]);
      W.CrossingVertices.push_back(U.AddExtra(Points[c]));
      TCrossingInfo I;
      I.CrossingNo = static_cast<int32_t>(c);
      W.SquareCrossings[0].push_back(I);
    }
    return W;
  };
  // One crossing on corner 1, two that coincide within the margin: the corner is mapped to the
  // first, the third goes and the square is marked for repeated points.
  TSurfaceClipping W = Work({P2(1.00002f, 0), P2(0, 0.5f), P2(0.00003f, 0.50003f)});
  CleanSquareCorners(0, U.Squares, W, Dict);
  EXPECT_EQ(W.CornerMap[1], W.CrossingVertices[0]);
  EXPECT_TRUE(W.RepeatedPoints);
  ASSERT_EQ(W.SquareCrossings[0].size(), 1U);
  EXPECT_EQ(W.SquareCrossings[0][0].CrossingNo, 1);
  // An even count is left alone, and the map and flag of the square before are cleared.
  W = Work({P2(1, 0), P2(1, 0)});
  W.RepeatedPoints = true;
  CleanSquareCorners(0, U.Squares, W, Dict);
  EXPECT_FALSE(W.RepeatedPoints);
  EXPECT_EQ(W.SquareCrossings[0].size(), 2U);
  // The outline through a corner with an odd total: the corner is met twice.
  W = Work({P2(1, 0), P2(1, 0), P2(0, 0.5f)});
  EXPECT_THROW(CleanSquareCorners(0, U.Squares, W, Dict), EListError);
}

TEST(MeshElements, APieceWithACornerThatNamesNoVertexIsDroppedAndCounted) {
  // Receivers 0 and 1 at the square's lower corners; the upper corners hold none. Receiver
  // numbers below 4 must not be taken for square corners.
  TUnitSquare U;
  TMeshBuild Build;
  Build.ReceiversNo = 2;
  Build.MaxChainLength = 10;
  Build.Fitted.pv2D = {P2(0, 0), P2(1, 0)};
  Build.Fitted.pv = {TSPt3D(0, 0, 0), TSPt3D(1, 0, 0)};
  Build.Fitted.pv2D.push_back(P2(0.9f, 0.5f));
  Build.Fitted.pv.push_back(TSPt3D(0.9f, 0.5f, 0));
  Build.Fitted.TakeNodalValuesFrom.emplace_back();
  Build.InitialElementsToElements.resize(1);
  Build.InitialElementsToReceivers = {{0, 1}};
  Build.InitialElementsToReceiversCornersNo = {{0, 1}};
  TSurfaceOutline Outline;
  TSurfaceClipping Clipping;
  TSurfaceFitting Surface;
  Surface.Outline = &Outline;
  Surface.Clipping = &Clipping;
  Surface.FirstCornerVertex = Surface.FirstCrossingVertex = 2;
  std::vector<TGridPiece> Pieces(3);
  Pieces[0].Vertices = {LocalCorner(0), LocalCorner(1), LocalCorner(2), 2};
  Pieces[1].Vertices = {LocalCorner(0), LocalCorner(1), 2};
  ClassifySquarePieces(0, Pieces, Surface, Build);  // piece 2 was never cut: skipped
  EXPECT_EQ(Build.DroppedPieces, 1);
  ASSERT_EQ(Build.ElementNo, 1);
  EXPECT_EQ(Build.Fitted.EToV[0], (TIntList{0, 1, 2}));
  EXPECT_EQ(Build.InitialElementsToElements[0], (TIntList{0}));
  EXPECT_EQ(Build.Fitted.TakeNodalValuesFrom[0], (TIntList{1}));  // the nearer receiver
  EXPECT_EQ(Build.Fitted.ElemToSimplex[0], TElemSimplex::Polygon);
}

TEST(MeshElements, AddMeshElementStoresOrDropsByChainLength) {
  TMESHTABLES Mesh;
  // Receivers 0 .. 2 (1 and 2 at one place), extra vertices 3 and 4 showing receiver 0.
  Mesh.pv = {TSPt3D(0, 0, 0), TSPt3D(1, 0, 0), TSPt3D(1, 0, 0), TSPt3D(1, 3, 0), TSPt3D(0, 3, 0)};
  Mesh.TakeNodalValuesFrom = {{0}, {0}};
  // Repeated neighbours leave the smaller number.
  ASSERT_TRUE(AddMeshElement(3, 0, {0, 1, 2, 3}, true, 0, true, Mesh));
  EXPECT_EQ(Mesh.EToV[0], (TIntList{0, 1, 3}));
  EXPECT_EQ(Mesh.ElemToSimplex[0], TElemSimplex::Polygon);
  // 1 + 3 m; the closing side does not count.
  EXPECT_FLOAT_EQ(ElementChainLength(0, Mesh), 4.0f);
  // A chain of 5 m exceeds 4.5 m: not stored, and the next element takes its number.
  EXPECT_FALSE(AddMeshElement(3, 1, {0, 1, 3, 4}, false, 4.5f, true, Mesh));
  ASSERT_TRUE(AddMeshElement(3, 1, {0, 3, 4}, false, 4.5f, true, Mesh));
  EXPECT_EQ(Mesh.EToV[1], (TIntList{0, 3, 4}));
  EXPECT_EQ(Mesh.ElemToSimplex[1], TElemSimplex::PolygonInPlaneColor);
  EXPECT_EQ(Mesh.POLYToE, (TIntList{0}));
  EXPECT_EQ(Mesh.POLYInPCToE, (TIntList{1}));
  EXPECT_EQ(Mesh.ElemCenters.size(), 2U);
}

TEST(SurfaceOutline, BridgedOutlineSplitsIntoOuterLoopAndHole) {
  // Outer square 0..10 from (0, 0), a bridge to the hole (4, 4)..(6, 6) run clockwise, back.
  std::vector<TEdge2D> Edges = {
      E2(0, 0, 10, 0), E2(10, 0, 10, 10), E2(10, 10, 0, 10), E2(0, 10, 0, 0), E2(0, 0, 4, 4),
      E2(4, 4, 4, 6),  E2(4, 6, 6, 6),    E2(6, 6, 6, 4),    E2(6, 4, 4, 4),  E2(4, 4, 0, 0)};
  // Start the chain in the middle of the outer loop, so that the walk leaves and resumes it.
  RotateEdgeList(-2, Edges);
  std::vector<int32_t> Unpaired;
  const std::vector<TIntersection> Twins = FindTwinEdges2D(Edges, Unpaired);
  ASSERT_EQ(Twins.size(), 1U);
  EXPECT_EQ(Twins[0].edge1, 7);  // the edge the sweep meets second
  EXPECT_EQ(Twins[0].edge2, 2);
  EXPECT_EQ(Unpaired.size(), 8U);
  for (const int32_t g : {7, 2}) Edges.erase(Edges.begin() + g);

  int32_t Loops = 0;
  TArrOfTListOfTSPt2D Polygons;
  std::vector<TLoopNoAndEdgeNo> Places;
  TArrOfTListOfInt LoopEdges;
  SplitOutlineIntoLoops(false, Edges, Loops, Polygons, Places, LoopEdges);
  ASSERT_EQ(Loops, 2);
  EXPECT_EQ(LoopEdges[0], (TIntList{0, 1, 6, 7}));
  EXPECT_EQ(LoopEdges[1], (TIntList{2, 3, 4, 5}));
  EXPECT_EQ(Places[6].LoopNo, 0);
  EXPECT_EQ(Places[6].EdgeNo, 2);
  std::vector<TBOX2D> Boxes{PolygonBox2D(Polygons[0]), PolygonBox2D(Polygons[1])};
  EXPECT_TRUE(PointInSurface2D(P2(2, 5), Polygons, 1, Boxes));
  EXPECT_FALSE(PointInSurface2D(P2(5, 5), Polygons, 1, Boxes));
  EXPECT_FALSE(PointInSurface2D(P2(11, 5), Polygons, 1, Boxes));

  // Without a bridge: one loop, places (0, k).
  SplitOutlineIntoLoops(true, {E2(0, 0, 1, 0), E2(1, 0, 1, 1), E2(1, 1, 0, 1), E2(0, 1, 0, 0)},
                        Loops, Polygons, Places, LoopEdges);
  EXPECT_EQ(Loops, 1);
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(Places[static_cast<std::size_t>(k)].EdgeNo, k);
}

TEST(SurfaceOutline, LineCrossingsAndNearness) {
  TSPt2D X;
  ASSERT_TRUE(LineIntersection2D(E2(0, 0, 2, 2), E2(0, 2, 2, 0), X));
  EXPECT_FLOAT_EQ(X.x, 1);
  EXPECT_FLOAT_EQ(X.y, 1);
  ASSERT_TRUE(LineIntersection2D(E2(1, -1, 1, 3), E2(0, 0.5f, 4, 2.5f), X));
  EXPECT_FLOAT_EQ(X.x, 1);
  EXPECT_FLOAT_EQ(X.y, 1);
  // Slopes 0.00005 apart, and two vertical lines: no crossing.
  EXPECT_FALSE(LineIntersection2D(E2(0, 0, 1, 1), E2(0, 1, 1, 2.00005f), X));
  EXPECT_FALSE(LineIntersection2D(E2(0, 0, 0, 1), E2(1, 0, 1, 1), X));

  EXPECT_TRUE(EdgesIntersect2D(E2(0, 0, 2, 0), E2(2, 0, 2, 2)));   // touching ends
  EXPECT_TRUE(EdgesIntersect2D(E2(0, 0, 2, 0), E2(1, 0, 3, 0)));   // collinear overlap
  EXPECT_FALSE(EdgesIntersect2D(E2(0, 0, 1, 0), E2(2, 0, 3, 0)));  // collinear apart
  EXPECT_TRUE(PointNearSegment2D(P2(1, 0.00005f), P2(0, 0), P2(2, 0), 0.0002f));
  EXPECT_FALSE(PointNearSegment2D(P2(2.001f, 0), P2(0, 0), P2(2, 0), 0.0002f));
  EXPECT_EQ(PositiveMod(-1, 4), 3);
  EXPECT_EQ(PositiveMod(-9, 4), 3);
}

TEST(Edges2D, InteriorPointOfAPolygon) {
  // A concave L whose first corner is reflex: the point lies strictly inside all the same.
  const std::vector<TSPt2D> L = {P2(1, 1), P2(1, 2), P2(0, 2), P2(0, 0),
                                 P2(2, 0), P2(2, 1), P2(1, 1)};
  float X = -1, Y = -1;
  uint8_t Error = 9;
  InteriorPointOfPolygon2D(L, 7, X, Error, Y);
  ASSERT_EQ(Error, 0);
  std::vector<TSPt2D> Ring(L.begin(), L.end() - 1);
  EXPECT_TRUE(PointInPolygon2D(P2(X, Y), Ring, PolygonBox2D(Ring)));
  InteriorPointOfPolygon2D(L, 3, X, Error, Y);
  EXPECT_EQ(Error, 1);
  InteriorPointOfPolygon2D({P2(0, 0), P2(1, 0), P2(1, 1), P2(0, 1)}, 4, X, Error, Y);
  EXPECT_EQ(Error, 2);
  InteriorPointOfPolygon2D({P2(0, 0), P2(1, 0), P2(2, 0), P2(0, 0)}, 4, X, Error, Y);
  EXPECT_EQ(Error, 3);
}

}  // namespace
}  // namespace telvo
