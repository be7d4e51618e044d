/*
 * Finds where a surface's outline crosses the sides of its grid squares and cuts each square into
 * rings of entries along that outline. FindSurfaceCrossings fills the shared TSurfaceClipping
 * first; CornerVertices and CrossingVertices must then be set, because cleaning and cutting read
 * vertex numbers from them. CleanSquareCorners edits a square's crossing list in place, so it has
 * to run before CutSquare reads that list. CutSquare starts with the whole square and calls
 * SplitPieceAtCrossingPair step by step, each call using up two crossings and passing the others
 * on to the two resulting pieces.
 */
#include "gridmaps/GridClipping.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "room/NumberLists.h"

namespace telvo {

namespace {

// Lets CrossingsOf return a reference for a square that has no entry in the map, without inserting
// one.
const std::vector<TCrossingInfo> NoCrossings;

const std::vector<TCrossingInfo>& CrossingsOf(const TSurfaceClipping& Work, int32_t Square) {
  const auto It = Work.SquareCrossings.find(Square);
  return It == Work.SquareCrossings.end() ? NoCrossings : It->second;
}

TSPt2D SquareCorner(const TMESHTABLES& Squares, int32_t Square, int32_t k) {
  const TIntList& Ring = Squares.EToV.at(static_cast<std::size_t>(Square));
  return Squares.pv2D.at(static_cast<std::size_t>(Ring.at(static_cast<std::size_t>(k))));
}

// The sum of the coordinate differences. The callers compare points along one straight line, where
// this orders them just as the true distance does.
long double L1(const TSPt2D& A, const TSPt2D& B) {
  return std::fabs(static_cast<long double>(A.x) - B.x) +
         std::fabs(static_cast<long double>(A.y) - B.y);
}

// The cutting context of one square: positions of piece entries and of crossings.
struct TSquareFrame {
  const TSurfaceOutline& Outline;
  const TSurfaceClipping& Work;
  const TMESHTABLES& Squares;
  const TMESHTABLES& Fitted;
  int32_t Square;

  TSPt2D Pos(int32_t Entry) const {
    return IsLocalCorner(Entry) ? SquareCorner(Squares, Square, CornerOfEntry(Entry))
                                : Fitted.pv2D.at(static_cast<std::size_t>(Entry));
  }
  TSPt2D CrossingPt(const TCrossingInfo& C) const {
    return Work.CrossingPoints.at(static_cast<std::size_t>(C.CrossingNo));
  }
  int32_t CrossingVertex(const TCrossingInfo& C) const {
    return Work.CrossingVertices.at(static_cast<std::size_t>(C.CrossingNo));
  }
  const TIntList& Loop(int32_t LoopNo) const {
    return Outline.LoopEdges.at(static_cast<std::size_t>(LoopNo));
  }
  // The start corner of the edge at a place of a loop, as a point and as a vertex.
  TSPt2D LoopCorner(int32_t LoopNo, int32_t Place) const {
    const int32_t Edge = Loop(LoopNo).at(static_cast<std::size_t>(Place));
    return Outline.Edges.at(static_cast<std::size_t>(Edge)).FirstPoint;
  }
  // CornerVertices is indexed by the outline's edge number, each edge standing for the corner it
  // starts at.
  int32_t LoopCornerVertex(int32_t LoopNo, int32_t Place) const {
    const int32_t Edge = Loop(LoopNo).at(static_cast<std::size_t>(Place));
    return Work.CornerVertices.at(static_cast<std::size_t>(Edge));
  }
};

bool SameOutlineEdge(const TCrossingInfo& A, const TCrossingInfo& B) {
  return A.LoopNo == B.LoopNo && A.EdgeNoInLoopNo == B.EdgeNoInLoopNo;
}

// Entries of Ring from From + 1 to To (walking forward, wrapping), To included.
void AppendRingRun(const TIntList& Ring, int32_t From, int32_t To, TIntList& Out) {
  // With From 1 and To 3 in a ring of four this appends entries 2 and 3. When From equals To it
  // goes once round the whole ring, 2, 3, 0, 1 for From 1, which the cut relies on when both
  // crossings lie on one edge.
  const auto m = static_cast<int32_t>(Ring.size());
  int32_t k = PositiveMod(From + 1, m);
  for (int32_t n = 0; n < m; ++n) {
    Out.push_back(Ring[static_cast<std::size_t>(k)]);
    if (k == To) break;
    k = PositiveMod(k + 1, m);
  }
}

// Is the point farther than X along the direction of square side c0?
bool Beyond(const TSPt2D& P, const TSPt2D& X, int32_t c0) {
  // The sides run counter-clockwise: bottom to the right, right side upwards, top to the left,
  // left side downwards. So "farther" means a greater x, a greater y, a smaller x and a smaller y
  // in turn.
  switch (c0) {
    case 0:
      return P.x > X.x;
    case 1:
      return P.y > X.y;
    case 2:
      return P.x < X.x;
    default:
      return P.y < X.y;
  }
}

bool Before(const TSPt2D& P, const TSPt2D& X, int32_t c0) {
  switch (c0) {
    case 0:
      return P.x < X.x;
    case 1:
      return P.y < X.y;
    case 2:
      return P.x > X.x;
    default:
      return P.y > X.y;
  }
}

// The edge of the piece on which a crossing of square side c0 lies, judged by the square corners
// of the piece; -1 when the piece does not show it.
int32_t EdgeByCorners(const TSquareFrame& S, const TIntList& Ring, int32_t c0, const TSPt2D& X) {
  const auto m = static_cast<int32_t>(Ring.size());
  const int32_t c1 = (c0 + 1) % 4;
  for (int32_t k = 0; k < m; ++k) {
    const int32_t v = Ring[static_cast<std::size_t>(k)];
    if (v == LocalCorner(c0)) {
      const int32_t Next = Ring[static_cast<std::size_t>(PositiveMod(k + 1, m))];
      // The edge leaving corner c0 holds X when it is the whole side or reaches a cut vertex past
      // X. On the bottom side with X at 0.3, an edge from corner 0 to a vertex at 0.5 qualifies,
      // one to a vertex at 0.2 does not.
      if (Next == LocalCorner(c1) || (!IsLocalCorner(Next) && Beyond(S.Pos(Next), X, c0))) return k;
    } else if (v == LocalCorner(c1)) {
      const int32_t Prev = Ring[static_cast<std::size_t>(PositiveMod(k - 1, m))];
      // The remaining end of the side: the edge from a cut vertex before X to corner c1. A stretch
      // between two cut vertices touches no corner and is left to EdgeByNearness.
      if (!IsLocalCorner(Prev) && Before(S.Pos(Prev), X, c0)) return PositiveMod(k - 1, m);
    }
  }
  return -1;
}

// Takes the first edge within 0.0002 of X, so near a shared vertex the lower edge number wins.
int32_t EdgeByNearness(const TSquareFrame& S, const TIntList& Ring, const TSPt2D& X) {
  const auto m = static_cast<int32_t>(Ring.size());
  for (int32_t k = 0; k < m; ++k)
    if (PointNearSegment2D(X, S.Pos(Ring[static_cast<std::size_t>(k)]),
                           S.Pos(Ring[static_cast<std::size_t>(PositiveMod(k + 1, m))]), 0.0002f))
      return k;
  return -1;
}

bool HasCorner(const TIntList& Ring) {
  return std::any_of(Ring.begin(), Ring.end(), [](int32_t v) { return IsLocalCorner(v); });
}

}  // namespace

void FindSurfaceCrossings(const TSurfaceOutline& Outline, const TMESHTABLES& Squares,
                          const TIntList& SurfaceSquares, TSurfaceClipping& Work) {
  struct TSideOwner {
    int32_t Square, Side;
  };
  // Sides and Owners grow together, so one number finds both a side and the square it came from.
  std::vector<TEdge2D> Sides;
  std::vector<TSideOwner> Owners;
  for (const int32_t q : SurfaceSquares)
    for (int32_t k = 0; k < 4; ++k) {
      TEdge2D E;
      E.FirstPoint = SquareCorner(Squares, q, k);
      E.SecondPoint = SquareCorner(Squares, q, (k + 1) % 4);
      Sides.push_back(E);
      Owners.push_back({q, k});
    }
  // Neighbouring squares run their common side in opposite directions, so it shows up as a twin
  // pair. Sides without a twin belong to one square.
  std::vector<int32_t> Unpaired;
  const std::vector<TIntersection> Pairs = FindTwinEdges2DWithTolerance(Sides, Unpaired, 0.0001f);

  struct TDistinctSide {
    int32_t Edge;  // the side whose segment is tested
    TSideOwner First, Second;
    bool Shared;
  };
  // The order here, single sides before shared ones, fixes the order in which the crossings of one
  // outline edge are numbered.
  std::vector<TDistinctSide> Distinct;
  for (const int32_t e : Unpaired)
    Distinct.push_back({e, Owners[static_cast<std::size_t>(e)], {-1, -1}, false});
  for (const TIntersection& P : Pairs)
    Distinct.push_back({P.edge1, Owners[static_cast<std::size_t>(P.edge1)],
                        Owners[static_cast<std::size_t>(P.edge2)], true});
  std::vector<TBOX2D> SideBoxes;
  for (const TDistinctSide& D : Distinct)
    SideBoxes.push_back(EdgeBox2D(Sides[static_cast<std::size_t>(D.Edge)]));

  for (std::size_t i = 0; i < Outline.Edges.size(); ++i) {
    const TEdge2D& O = Outline.Edges[i];
    const TBOX2D& OBox = Outline.EdgeBoxes.at(i);
    for (std::size_t d = 0; d < Distinct.size(); ++d) {
      if (!BoxesOverlap2D(OBox, SideBoxes[d])) continue;
      const TDistinctSide& D = Distinct[d];
      const TEdge2D& Side = Sides[static_cast<std::size_t>(D.Edge)];
      TSPt2D X;
      // Touching counts as meeting, so an outline edge through a grid corner can yield several
      // crossings at the same place. These are the coincidences that CleanSquareCorners looks for.
      if (!EdgesIntersect2D(O, Side) || !LineIntersection2D(O, Side, X)) continue;
      TCrossingInfo C;
      // The number is the index the point gets in CrossingPoints; AllCrossings grows in step with
      // it, so both must be appended once per crossing.
      C.CrossingNo = static_cast<int32_t>(Work.CrossingPoints.size());
      C.LoopNo = Outline.Positions.at(i).LoopNo;
      C.EdgeNoInLoopNo = Outline.Positions.at(i).EdgeNo;
      C.isSurfaceEdgeLeavingInitialElementDomain = !D.Shared;
      C.InitialElement1 = D.First.Square;
      C.InitialElement2 = D.Shared ? D.Second.Square : -1;
      C.ElementFace = D.First.Side;
      Work.SquareCrossings[D.First.Square].push_back(C);
      Work.AllCrossings.push_back(C);
      if (D.Shared) {
        // The same side has another number in the second square, for example 1 in the left square
        // and 3 in the right one. The copies stored above keep the first square's number.
        C.ElementFace = D.Second.Side;
        Work.SquareCrossings[D.Second.Square].push_back(C);
      }
      Work.CrossingPoints.push_back(X);
    }
  }
}

void CleanSquareCorners(int32_t Square, const TMESHTABLES& Squares, TSurfaceClipping& Work,
                        THandyCorners2DDict& Dict) {
  // Reset before the early return, so that a square needing no cleaning does not keep the previous
  // square's corners or flag.
  Work.CornerMap = {-1, -1, -1, -1};
  Work.RepeatedPoints = false;
  const auto It = Work.SquareCrossings.find(Square);
  if (It == Work.SquareCrossings.end() || It->second.size() % 2 == 0) return;
  std::vector<TCrossingInfo>& List = It->second;
  // The dictionary numbers corners 0 to 3 and crossings from 4 on, which is how a hit below tells
  // a corner from an earlier crossing.
  Dict.Clear();
  for (int32_t k = 0; k < 4; ++k)
    Dict.AddPointKnowingItIsNotThere(k, SquareCorner(Squares, Square, k));
  std::vector<bool> Remove(List.size(), false);
  int32_t NextNo = 4;
  for (std::size_t c = 0; c < List.size(); ++c) {
    const TSPt2D X = Work.CrossingPoints.at(static_cast<std::size_t>(List[c].CrossingNo));
    int32_t Found = -1;
    float Dist = 0;
    if (!Dict.isPt2DThere(X, Found, Dist)) {
      Dict.AddPointKnowingItIsNotThere(NextNo++, X);
      continue;
    }
    Remove[c] = true;
    if (Found >= 4) {
      Work.RepeatedPoints = true;
    } else {
      int32_t& Mapped = Work.CornerMap[static_cast<std::size_t>(Found)];
      // A crossing at a corner is not entered in Dict, so a second one there finds the corner
      // again and would overwrite its vertex. The exception comes before anything is erased from
      // the list.
      if (Mapped != -1) throw EListError("Two crossings meet one corner of a grid square");
      Mapped = Work.CrossingVertices.at(static_cast<std::size_t>(List[c].CrossingNo));
    }
  }
  // Erasing from the back keeps the lower positions in step with Remove.
  for (std::size_t c = List.size(); c-- > 0;)
    if (Remove[c]) List.erase(List.begin() + static_cast<std::ptrdiff_t>(c));
}

// Even counts give one step per pair. Odd counts: 1 gives 0, 3 gives 2, 5 gives 2, 7 gives 4.
int32_t CuttingSteps(int32_t CrossingCount) {
  const int32_t Half = CrossingCount / 2;
  if (CrossingCount % 2 == 0) return Half;
  return Half % 2 == 0 ? Half : Half + 1;  // Half + 0.5 to the even neighbour
}

std::vector<TGridPiece> CutSquare(int32_t Square, const TSurfaceOutline& Outline,
                                  const TMESHTABLES& Squares, const TMESHTABLES& Fitted,
                                  const TSurfaceClipping& Work) {
  const std::vector<TCrossingInfo>& List = CrossingsOf(Work, Square);
  const int32_t Steps = CuttingSteps(static_cast<int32_t>(List.size()));
  // All pieces exist from the start, so when the cutting ends early the later ones come back with
  // an empty ring. A square without crossings gives one whole piece.
  std::vector<TGridPiece> Pieces(static_cast<std::size_t>(Steps) + 1);
  Pieces[0].Vertices = {LocalCorner(0), LocalCorner(1), LocalCorner(2), LocalCorner(3)};
  // In the uncut ring, edge k is the square's side k, so the side numbers serve directly as piece
  // edges.
  Pieces[0].Crossings = List;
  for (std::size_t c = 0; c < List.size(); ++c)
    Pieces[0].Indices.push_back(static_cast<int32_t>(c));
  // Corners 0 and 2 span the square, which takes its sides to be parallel to the axes.
  TBOX2D Box;
  Box.min = SquareCorner(Squares, Square, 0);
  Box.max = SquareCorner(Squares, Square, 2);
  for (int32_t Step = 0; Step < Steps; ++Step)
    if (!SplitPieceAtCrossingPair(Outline, Work, Squares, Fitted, Square, Box, List, Step, Pieces))
      break;
  return Pieces;
}

bool SplitPieceAtCrossingPair(const TSurfaceOutline& Outline, const TSurfaceClipping& Work,
                              const TMESHTABLES& Squares, const TMESHTABLES& Fitted, int32_t Square,
                              const TBOX2D& Box, const std::vector<TCrossingInfo>& SquareCrossings,
                              int32_t Step, std::vector<TGridPiece>& Pieces) {
  const TSquareFrame S{Outline, Work, Squares, Fitted, Square};
  auto PieceIt = std::find_if(Pieces.begin(), Pieces.end(),
                              [](const TGridPiece& P) { return !P.Crossings.empty(); });
  if (PieceIt == Pieces.end()) return false;
  // The piece is remembered by index because the resize below may move the pieces and invalidate
  // the iterator; the reference is taken after it.
  const auto PieceNo = static_cast<std::size_t>(PieceIt - Pieces.begin());
  if (static_cast<std::size_t>(Step) + 2 > Pieces.size())
    Pieces.resize(static_cast<std::size_t>(Step) + 2);
  TGridPiece& Piece = Pieces[PieceNo];

  // 1. The first crossing and whether the outline enters the square there.
  TCrossingInfo F = Piece.Crossings[0];
  // The side comes from the square's own list, since after a cut the piece's ElementFace counts
  // edges of the piece instead.
  const int32_t Side = SquareCrossings.at(static_cast<std::size_t>(Piece.Indices[0])).ElementFace;
  const TSPt2D Start = S.LoopCorner(F.LoopNo, F.EdgeNoInLoopNo);
  // The outline enters when the crossed edge starts outside this side or on its line. For a bottom
  // side at y = 0, a start at y = -0.2 enters and one at 0.3 leaves.
  bool Enters = false;
  switch (Side) {
    case 0:
      Enters = Box.min.y >= Start.y;
      break;
    case 1:
      Enters = Start.x >= Box.max.x;
      break;
    case 2:
      Enters = Start.y >= Box.max.y;
      break;
    default:
      Enters = Box.min.x >= Start.x;
      break;
  }

  // 2. Its partner.
  const std::size_t Count = Piece.Crossings.size();
  // Index 0 is F itself, so iP = 0 means that no partner has been found yet.
  std::size_t iF = 0, iP = 0;
  for (std::size_t j = 1; j < Count && iP == 0; ++j)
    if (SameOutlineEdge(Piece.Crossings[j], F)) iP = j;
  if (iP != 0) {
    const auto LoopSize = static_cast<int32_t>(S.Loop(F.LoopNo).size());
    // One outline edge crosses the piece twice. When entering, F must be the crossing nearer the
    // edge's start; when leaving, the one nearer its end. Swapping to that order keeps Enters true
    // for F.
    const TSPt2D Target =
        Enters ? Start : S.LoopCorner(F.LoopNo, PositiveMod(F.EdgeNoInLoopNo + 1, LoopSize));
    if (L1(S.CrossingPt(Piece.Crossings[iP]), Target) < L1(S.CrossingPt(F), Target))
      std::swap(iF, iP);
  } else {
    if (Count == 2) {
      iP = 1;
    } else {
      const auto LoopSize = static_cast<int32_t>(S.Loop(F.LoopNo).size());
      // Follows the outline from F into the piece, forwards when entering and backwards when
      // leaving, to the nearest edge with a crossing in this piece. From edge 0 of five, leaving
      // visits 0, 4, 3 and so on.
      for (int32_t n = 0; n <= LoopSize && iP == 0; ++n) {
        const int32_t Place = PositiveMod(F.EdgeNoInLoopNo + (Enters ? n : -n), LoopSize);
        for (std::size_t j = 1; j < Count; ++j)
          if (Piece.Crossings[j].LoopNo == F.LoopNo && Piece.Crossings[j].EdgeNoInLoopNo == Place) {
            iP = j;
            break;
          }
      }
    }
    if (iP == 0) return false;  // no partner: the square's cutting ends here
    // With both crossings on one piece edge, F has to be the one farther along it, because the new
    // ring closes from P back to F in the ring's direction. For crossings at 0.2 and 0.7 on the
    // bottom side, F becomes 0.7. The swap reverses the walk, so Enters flips too.
    if (Piece.Crossings[iF].ElementFace == Piece.Crossings[iP].ElementFace) {
      const TSPt2D EdgeStart =
          S.Pos(Piece.Vertices.at(static_cast<std::size_t>(Piece.Crossings[iF].ElementFace)));
      if (L1(S.CrossingPt(Piece.Crossings[iP]), EdgeStart) >
          L1(S.CrossingPt(Piece.Crossings[iF]), EdgeStart)) {
        std::swap(iF, iP);
        Enters = !Enters;
      }
    }
  }
  F = Piece.Crossings[iF];
  const TCrossingInfo P = Piece.Crossings[iP];
  // The larger index goes first so that the smaller one still points at its crossing. F and P are
  // copies and survive the erasing.
  for (const std::size_t i : {std::max(iF, iP), std::min(iF, iP)}) {
    Piece.Crossings.erase(Piece.Crossings.begin() + static_cast<std::ptrdiff_t>(i));
    Piece.Indices.erase(Piece.Indices.begin() + static_cast<std::ptrdiff_t>(i));
  }

  // 3. The cut.
  TGridPiece& Old = Piece;
  TGridPiece& New = Pieces[static_cast<std::size_t>(Step) + 1];
  const TIntList OldRing = Old.Vertices;
  const int32_t fe = F.ElementFace, pe = P.ElementFace;
  // The outline corners passed on the way from F to P, empty when both lie on one outline edge.
  // Entering on edge 2 and ending on edge 4 collects the starts of edges 3 and 4; leaving on edge
  // 4 and ending on edge 2 collects the starts of 4 and 3.
  TIntList Between;
  if (!SameOutlineEdge(F, P)) {
    const auto LoopSize = static_cast<int32_t>(S.Loop(F.LoopNo).size());
    if (Enters) {
      for (int32_t n = 1; n <= LoopSize; ++n) {
        const int32_t Place = PositiveMod(F.EdgeNoInLoopNo + n, LoopSize);
        Between.push_back(S.LoopCornerVertex(F.LoopNo, Place));
        if (Place == P.EdgeNoInLoopNo) break;
      }
    } else {
      for (int32_t n = 0; n < LoopSize; ++n) {
        const int32_t Place = PositiveMod(F.EdgeNoInLoopNo - n, LoopSize);
        if (Place == PositiveMod(P.EdgeNoInLoopNo, LoopSize)) break;
        Between.push_back(S.LoopCornerVertex(F.LoopNo, Place));
      }
    }
  }
  const int32_t FV = S.CrossingVertex(F), PV = S.CrossingVertex(P);
  // Both rings use the cut line in opposite directions and so keep the old ring's sense. With F on
  // the left side (3) and P on the right (1), the old piece becomes P, F, corners 0, 1 and the new
  // one F, P, corners 2, 3.
  TIntList OldNew{PV};
  OldNew.insert(OldNew.end(), Between.rbegin(), Between.rend());
  OldNew.push_back(FV);
  AppendRingRun(OldRing, fe, pe, OldNew);
  TIntList NewRing{FV};
  NewRing.insert(NewRing.end(), Between.begin(), Between.end());
  NewRing.push_back(PV);
  // On a shared edge the new piece is bounded by the cut and that edge alone; a run from an edge
  // to itself would add the whole old ring.
  if (fe != pe) AppendRingRun(OldRing, pe, fe, NewRing);
  Old.Vertices = std::move(OldNew);
  New.Vertices = std::move(NewRing);

  // 4. The remaining crossings go to the piece that holds them.
  std::vector<TCrossingInfo> Left = std::move(Old.Crossings);
  TIntList LeftIdx = std::move(Old.Indices);
  Old.Crossings.clear();
  Old.Indices.clear();
  for (std::size_t c = 0; c < Left.size(); ++c) {
    // The original side is looked up again, because the stored piece edge refers to the ring
    // before the cut.
    const int32_t c0 = SquareCrossings.at(static_cast<std::size_t>(LeftIdx[c])).ElementFace;
    const TSPt2D X = S.CrossingPt(Left[c]);
    TGridPiece* Holder = nullptr;
    int32_t Edge = -1;
    if (HasCorner(New.Vertices)) {
      Edge = EdgeByCorners(S, New.Vertices, c0, X);
      if (Edge >= 0) Holder = &New;
    }
    if (!Holder && HasCorner(Old.Vertices)) {
      Edge = EdgeByCorners(S, Old.Vertices, c0, X);
      if (Edge >= 0) Holder = &Old;
    }
    if (!Holder) {
      // Fallback for crossings the corners cannot place, such as those between two cut vertices.
      // The new piece is tried first here as well.
      Edge = EdgeByNearness(S, New.Vertices, X);
      if (Edge >= 0) {
        Holder = &New;
      } else {
        Edge = EdgeByNearness(S, Old.Vertices, X);
        if (Edge >= 0) Holder = &Old;
      }
    }
    if (!Holder) continue;  // on no edge of either piece: left out of both
    TCrossingInfo Moved = Left[c];
    // Later steps use ElementFace as a position in the holder's ring, so it must be renumbered;
    // the index into the square's list moves along unchanged.
    Moved.ElementFace = Edge;
    Holder->Crossings.push_back(Moved);
    Holder->Indices.push_back(LeftIdx[c]);
  }
  return true;
}

}  // namespace telvo
