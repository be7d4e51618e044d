/*
 * Pieces of cut grid squares come in as vertex rings and leave as numbered elements of
 * Build.Fitted. ClassifySquarePieces handles one square at a time and sets the pieces without
 * receivers aside; CompleteReceiverLessPieces finishes those afterwards, because it spreads the
 * sources that the first step has handed out. Both share the running number Build.ElementNo, which
 * moves on only when AddMeshElement returns true. They also share the nodal lists, where a
 * non-empty list means that the vertex is settled and stays as it is.
 */
#include "gridmaps/MeshElements.h"

#include <algorithm>
#include <deque>

#include "geometry/LoopSurfaces.h"
#include "room/NumberLists.h"

namespace telvo {

namespace {

// The first value of a nearest search: a candidate this far (m²) or farther is never chosen.
constexpr long double FarAway = 100000;

// The root is left out because the searches only compare; their limit of 100000 m² stands for
// about 316 m.
long double SquaredDistance2D(const TMESHTABLES& Mesh, int32_t A, int32_t B) {
  const TSPt2D& P = Mesh.pv2D.at(static_cast<std::size_t>(A));
  const TSPt2D& Q = Mesh.pv2D.at(static_cast<std::size_t>(B));
  const long double dx = static_cast<long double>(P.x) - Q.x;
  const long double dy = static_cast<long double>(P.y) - Q.y;
  return dx * dx + dy * dy;
}

// Vertex must be an extra vertex: with 100 receivers, vertex 103 owns entry 3, while a receiver's
// number gives a negative index that turns huge in the cast and makes at() throw.
TIntList& NodalList(TMESHTABLES& Mesh, int32_t Vertex, int32_t ReceiversNo) {
  return Mesh.TakeNodalValuesFrom.at(static_cast<std::size_t>(Vertex - ReceiversNo));
}

// Keeps the list ascending and free of duplicates; the binary search in SegmentClearOfEdges
// depends on that order.
void InsertSorted(TIntList& List, int32_t Value) {
  const auto It = std::lower_bound(List.begin(), List.end(), Value);
  if (It == List.end() || *It != Value) List.insert(It, Value);
}

}  // namespace

// Only ElementsInAllSurfaces gets real entries here. EToV and TakeNodalValuesFrom get capacity but
// stay empty, so a nodal list must be appended before its vertex can be looked up.
void InitMeshTables(int32_t ReceiversNo, int32_t SurfacesNo, int32_t ExtraNo, TMESHTABLES& Mesh) {
  Mesh = TMESHTABLES();
  Mesh.EToV.reserve(4 * static_cast<std::size_t>(std::max(ReceiversNo, 0)));
  Mesh.TakeNodalValuesFrom.reserve(static_cast<std::size_t>(std::max(ExtraNo, 0)));
  Mesh.ElementsInAllSurfaces.assign(static_cast<std::size_t>(std::max(SurfacesNo, 0)), {});
}

void FreeMeshTables(TMESHTABLES& Mesh) { Mesh = TMESHTABLES(); }

// Unlike in the working mesh, the rings and nodal lists get their full size at once and can be
// filled by index.
void InitReducedMeshTables(int32_t ElementsNo, int32_t ExtraNo, TReducedMESHTABLES& Reduced) {
  Reduced = TReducedMESHTABLES();
  Reduced.EToV.resize(static_cast<std::size_t>(std::max(ElementsNo, 0)));
  Reduced.TakeNodalValuesFrom.resize(static_cast<std::size_t>(std::max(ExtraNo, 0)));
}

void InitTablesForDeactivatedReceivers(int32_t ReceiversNo, int32_t ElementsNo,
                                       int32_t InitialElementsNo, int32_t NonReceiverVertexNo,
                                       TTablesForDeactivatedReceiversPostProcess& Tables) {
  Tables = TTablesForDeactivatedReceiversPostProcess();
  Tables.ReceiversNo = ReceiversNo;
  Tables.ElementsNo = ElementsNo;
  Tables.InitialElementsNo = InitialElementsNo;
  Tables.NonReceiverVertexNo = NonReceiverVertexNo;
  // The counts above are stored as given; only the table sizes turn a negative count into 0.
  const auto Size = [](int32_t n) { return static_cast<std::size_t>(std::max(n, 0)); };
  Tables.ReceiversToElements.resize(Size(ReceiversNo));
  Tables.ElementsToReceivers.resize(Size(ElementsNo));
  Tables.ElementsToCornersWithReceiver.resize(Size(ElementsNo));
  Tables.InitialElementsMESHTABLES.EToV.resize(Size(InitialElementsNo));
  Tables.InitialElementsToElements.resize(Size(InitialElementsNo));
  Tables.InitialElementsToReceivers.resize(Size(InitialElementsNo));
  Tables.InitialElementsToReceiversCornersNo.resize(Size(InitialElementsNo));
}

// Starting at the second vertex gives 0 for a ring of none or one; the four corners of a 1 m
// square give 3 m.
float ElementChainLength(int32_t Element, const TMESHTABLES& Mesh) {
  const TIntList& Ring = Mesh.EToV.at(static_cast<std::size_t>(Element));
  float Length = 0;
  for (std::size_t k = 1; k < Ring.size(); ++k)
    Length += DistanceS(Mesh.pv.at(static_cast<std::size_t>(Ring[k - 1])),
                        Mesh.pv.at(static_cast<std::size_t>(Ring[k])));
  return Length;
}

int32_t NodalSourceOfVertex(int32_t Vertex, int32_t ReceiversNo, const TMESHTABLES& Mesh) {
  if (Vertex < ReceiversNo) return Vertex;
  const TIntList& List =
      Mesh.TakeNodalValuesFrom.at(static_cast<std::size_t>(Vertex - ReceiversNo));
  return List.empty() ? -1 : List.front();
}

bool AddMeshElement(int32_t ReceiversNo, int32_t Element, const TIntList& Vertices,
                    bool RemoveRepeated, float MaxChainLength, bool CheckSingleSource,
                    TMESHTABLES& Mesh) {
  if (Element < 0) throw EListError("List index out of bounds (" + std::to_string(Element) + ")");
  const auto E = static_cast<std::size_t>(Element);
  if (Mesh.EToV.size() <= E) Mesh.EToV.resize(E + 1);
  TIntList Ring = Vertices;
  // The loop points carry their vertex numbers in gpn, so the ring can be rebuilt from the points
  // that survive the merging.
  if (RemoveRepeated) {
    TLoop Loop;
    for (const int32_t v : Vertices) {
      TSPt3DRec R;
      R.Pt = Mesh.pv.at(static_cast<std::size_t>(v));
      R.gpn = v;
      Loop.push_back(R);
    }
    RemoveRepeatedLoopPoints(Loop, 0.00001f);
    Ring.clear();
    for (const TSPt3DRec& R : Loop) Ring.push_back(R.gpn);
  }
  Mesh.EToV[E] = Ring;
  // The centre is the mean of the ring's vertices, not the centroid of its area; an empty ring
  // skips the division.
  TPt3D Sum;
  for (const int32_t v : Ring)
    Sum = Sum + TPt3D(Mesh.pv.at(static_cast<std::size_t>(v)).x,
                      Mesh.pv.at(static_cast<std::size_t>(v)).y,
                      Mesh.pv.at(static_cast<std::size_t>(v)).z);
  const TSPt3D Centre = Ring.empty() ? TSPt3D() : TSPt3D(Sum / static_cast<double>(Ring.size()));
  // The ring had to be stored first because the length is read from the mesh. A rejected element
  // leaves an empty ring and adds nothing to the other tables, so its number can be used again.
  if (MaxChainLength != 0 && ElementChainLength(Element, Mesh) > MaxChainLength) {
    Mesh.EToV[E].clear();
    return false;
  }
  // Cutting to E entries and appending one leaves exactly E + 1, so elements must be stored in
  // ascending order: storing 5 after 8 would cut off the centres and paint kinds of 6 to 8.
  Mesh.ElemCenters.resize(E);
  Mesh.ElemCenters.push_back(Centre);
  bool Single = CheckSingleSource && !Ring.empty();
  for (std::size_t k = 1; Single && k < Ring.size(); ++k)
    Single = NodalSourceOfVertex(Ring[k], ReceiversNo, Mesh) ==
             NodalSourceOfVertex(Ring[0], ReceiversNo, Mesh);
  Mesh.ElemToSimplex.resize(E);
  Mesh.ElemToSimplex.push_back(Single ? TElemSimplex::PolygonInPlaneColor : TElemSimplex::Polygon);
  (Single ? Mesh.POLYInPCToE : Mesh.POLYToE).push_back(Element);
  return true;
}

int32_t NearestVertex(int32_t Vertex, const TIntList& Candidates, const TMESHTABLES& Mesh) {
  long double Best = FarAway;
  int32_t Nearest = -1;
  for (const int32_t c : Candidates) {
    const long double d = SquaredDistance2D(Mesh, Vertex, c);
    if (d < Best) {
      Best = d;
      Nearest = c;
    }
  }
  return Nearest;
}

bool SegmentClearOfEdges(int32_t A, int32_t B, const TIntList& EdgesToTest,
                         const TIntList& Excluded, const std::vector<TBOX2D>& Boxes,
                         const std::vector<TEdge2D>& Edges, const TMESHTABLES& Mesh) {
  TEdge2D Segment;
  Segment.FirstPoint = Mesh.pv2D.at(static_cast<std::size_t>(A));
  Segment.SecondPoint = Mesh.pv2D.at(static_cast<std::size_t>(B));
  const TBOX2D SegmentBox = EdgeBox2D(Segment);
  for (const int32_t e : EdgesToTest) {
    // The tests run from cheap to costly: the exact intersection is computed only for an edge that
    // is not excluded and whose box overlaps the segment's.
    if (std::binary_search(Excluded.begin(), Excluded.end(), e)) continue;
    if (!BoxesOverlap2D(SegmentBox, Boxes.at(static_cast<std::size_t>(e)))) continue;
    if (EdgesIntersect2D(Segment, Edges.at(static_cast<std::size_t>(e)))) return false;
  }
  return true;
}

int32_t NearestVisibleVertex(int32_t Vertex, const TIntList& Candidates,
                             const TIntList& EdgesToTest, const TMESHTABLES& Mesh,
                             const TIntList& Excluded, const std::vector<TBOX2D>& Boxes,
                             const std::vector<TEdge2D>& Edges) {
  if (Candidates.empty()) return -1;
  long double Best = FarAway;
  int32_t Nearest = -1;
  for (const int32_t c : Candidates) {
    const long double d = SquaredDistance2D(Mesh, Vertex, c);
    // Distance comes first, so the sight test runs only for a candidate that would win. With
    // squared distances 4 (hidden), 9 (seen) and 16, the 9 is taken and the 16 is not tested for
    // sight; were all hidden, the fallback would return the 4.
    if (d < Best && SegmentClearOfEdges(Vertex, c, EdgesToTest, Excluded, Boxes, Edges, Mesh)) {
      Best = d;
      Nearest = c;
    }
  }
  return Nearest >= 0 ? Nearest : NearestVertex(Vertex, Candidates, Mesh);
}

int32_t FindElementWithEdge(int32_t A, int32_t B, const TIntList& Elements,
                            const TMESHTABLES& Mesh) {
  for (const int32_t e : Elements) {
    const TIntList& Ring = Mesh.EToV.at(static_cast<std::size_t>(e));
    for (std::size_t k = 0; k < Ring.size(); ++k) {
      // The modulo joins the last vertex to the first. Both directions are accepted because
      // neighbouring elements may run along a shared side in opposite ways.
      const int32_t P = Ring[k], Q = Ring[(k + 1) % Ring.size()];
      if ((P == A && Q == B) || (P == B && Q == A)) return e;
    }
  }
  return -1;
}

void ClassifySquarePieces(int32_t Square, std::vector<TGridPiece>& Pieces, TSurfaceFitting& Surface,
                          TMeshBuild& Build) {
  const TSurfaceOutline& Outline = *Surface.Outline;
  const TSurfaceClipping& Clipping = *Surface.Clipping;
  const auto Sq = static_cast<std::size_t>(Square);
  const TIntList& SquareReceivers = Build.InitialElementsToReceivers.at(Sq);
  const TIntList& SquareCorners = Build.InitialElementsToReceiversCornersNo.at(Sq);
  const int32_t ReceiversNo = Build.ReceiversNo;
  TMESHTABLES& Mesh = Build.Fitted;

  for (TGridPiece& Piece : Pieces) {
    TIntList& Ring = Piece.Vertices;
    if (Ring.empty()) continue;  // a piece that the cutting never reached
    TIntList Receivers;
    bool CornerWithoutReceiver = false;
    // The square's two lists are parallel: with corners {0, 2} and receivers {17, 25}, corner 2
    // becomes vertex 25, while corner 1 stays as it is and sets the flag.
    for (int32_t& v : Ring) {
      if (!IsLocalCorner(v)) continue;
      const auto It = std::find(SquareCorners.begin(), SquareCorners.end(), CornerOfEntry(v));
      if (It != SquareCorners.end()) {
        v = SquareReceivers.at(static_cast<std::size_t>(It - SquareCorners.begin()));
        Receivers.push_back(v);
      } else {
        CornerWithoutReceiver = true;
      }
    }
    if (!Receivers.empty()) {
      // Corners without a receiver get a second chance through the map; a negative entry leaves
      // the corner unchanged for the check that follows.
      if (CornerWithoutReceiver)
        for (int32_t& v : Ring)
          if (IsLocalCorner(v) &&
              Clipping.CornerMap[static_cast<std::size_t>(CornerOfEntry(v))] >= 0)
            v = Clipping.CornerMap[static_cast<std::size_t>(CornerOfEntry(v))];
      // A square corner that names no vertex: the piece cannot be drawn right.
      if (std::any_of(Ring.begin(), Ring.end(), [](int32_t v) { return IsLocalCorner(v); })) {
        ++Build.DroppedPieces;
        continue;
      }
      // With a single receiver there is nothing to choose, so the edges are gathered only for two
      // or more.
      TIntList EdgesToTest, Excluded;
      if (Receivers.size() >= 2)
        for (const int32_t v : Ring)
          if (Surface.IsOutlineCorner(v)) EdgesToTest.push_back(v - Surface.FirstCornerVertex);
      for (const int32_t v : Ring) {
        // Receivers are tested first because they have no nodal list. A vertex settled by an
        // earlier piece keeps its source, so a crossing shared by two squares shows the same
        // receiver in both.
        if (v < ReceiversNo || !NodalList(Mesh, v, ReceiversNo).empty()) continue;
        int32_t Source = -1;
        if (Receivers.size() == 1) {
          Source = Receivers.front();
        } else if (Surface.IsOutlineCorner(v)) {
          const int32_t Edge = v - Surface.FirstCornerVertex;
          const TLoopNoAndEdgeNo& Place = Outline.Positions.at(static_cast<std::size_t>(Edge));
          const TIntList& Loop = Outline.LoopEdges.at(static_cast<std::size_t>(Place.LoopNo));
          // The two outline edges that meet at this corner touch any segment drawn from it and
          // would hide the receivers, so they are excluded. The step back wraps within the loop:
          // for EdgeNo 0 in a loop of 5 edges it gives entry 4.
          InsertSorted(Excluded, Edge);
          InsertSorted(Excluded, Loop.at(static_cast<std::size_t>(PositiveMod(
                                     Place.EdgeNo - 1, static_cast<int32_t>(Loop.size())))));
          Source = NearestVisibleVertex(v, Receivers, EdgesToTest, Mesh, Excluded,
                                        Outline.EdgeBoxes, Outline.Edges);
        } else {
          Source = NearestVertex(v, Receivers, Mesh);
        }
        NodalList(Mesh, v, ReceiversNo).push_back(Source);
      }
      // Must follow the loop above, since the paint kind is derived from the sources. A piece over
      // the length limit uses no element number, but its vertices keep their sources.
      if (AddMeshElement(ReceiversNo, Build.ElementNo, Ring, Clipping.RepeatedPoints,
                         Build.MaxChainLength, true, Mesh)) {
        Build.InitialElementsToElements.at(Sq).push_back(Build.ElementNo);
        ++Build.ElementNo;
      }
    } else if (!CornerWithoutReceiver) {
      // No square corner is left in this ring, so its entries are all vertex numbers. The first
      // point is repeated to close the polygon and is included in the count.
      std::vector<TSPt2D> Polygon;
      for (const int32_t v : Ring) Polygon.push_back(Mesh.pv2D.at(static_cast<std::size_t>(v)));
      Polygon.push_back(Polygon.front());
      float X = 0, Y = 0;
      uint8_t Error = 0;
      InteriorPointOfPolygon2D(Polygon, static_cast<int32_t>(Polygon.size()), X, Error, Y);
      // An inner point is tested because the ring's own vertices lie on the outline, where inside
      // and outside meet.
      if (Error == 0 && PointInSurface2D(MakePt2D(X, Y), Outline.LoopPolygons,
                                         Outline.LoopCount - 1, Outline.LoopBoxes))
        Surface.ReceiverLess.push_back({Ring, Square});
    }
    // Otherwise the piece lies off the surface.
  }
}

void CompleteReceiverLessPieces(TSurfaceFitting& Surface, TMeshBuild& Build) {
  const int32_t ReceiversNo = Build.ReceiversNo;
  TMESHTABLES& Mesh = Build.Fitted;
  const TSurfaceClipping& Clipping = *Surface.Clipping;
  const auto HasSource = [&](int32_t v) { return !NodalList(Mesh, v, ReceiversNo).empty(); };
  std::deque<TReceiverLessPiece> Work(Surface.ReceiverLess.begin(), Surface.ReceiverLess.end());
  const auto Total = static_cast<int32_t>(Work.size());
  int32_t Postponed = 0;
  while (!Work.empty()) {
    const TReceiverLessPiece Piece = Work.front();
    TIntList Sourced;
    for (const int32_t v : Piece.Vertices)
      if (HasSource(v)) Sourced.push_back(v);
    // Sourced is complete before the filling starts, so a vertex filled here does not become a
    // candidate for the others of the same piece.
    if (!Sourced.empty()) {
      Work.pop_front();
      for (const int32_t v : Piece.Vertices) {
        if (HasSource(v)) continue;
        const int32_t Nearest = NearestVertex(v, Sourced, Mesh);
        NodalList(Mesh, v, ReceiversNo)
            .push_back(Nearest >= 0 ? NodalSourceOfVertex(Nearest, ReceiversNo, Mesh) : -1);
      }
      // A rejected piece is already off the queue, yet the sources just given to its vertices
      // remain and can still serve its neighbours.
      if (!AddMeshElement(ReceiversNo, Build.ElementNo, Piece.Vertices, false, Build.MaxChainLength,
                          true, Mesh))
        continue;
      Build.InitialElementsToElements.at(static_cast<std::size_t>(Piece.Square))
          .push_back(Build.ElementNo);
      Build.ReceiverLessElements.push_back(Build.ElementNo);
      TIntList Crossings;
      for (const int32_t v : Piece.Vertices)
        if (Surface.IsCrossing(v)) Crossings.push_back(v);
      int32_t Contacted = NoContactedElement;
      for (const int32_t v : Crossings) {
        const TCrossingInfo& C =
            Clipping.AllCrossings.at(static_cast<std::size_t>(v - Surface.FirstCrossingVertex));
        if (C.InitialElement2 < 0) continue;
        // For a crossing between squares 12 and 13, a piece of square 12 looks for its neighbour
        // among the elements of 13.
        const int32_t Other =
            C.InitialElement1 == Piece.Square ? C.InitialElement2 : C.InitialElement1;
        Contacted = FindElementWithEdge(
            Crossings.at(0), Crossings.at(1),
            Build.InitialElementsToElements.at(static_cast<std::size_t>(Other)), Mesh);
        break;
      }
      // Adding an entry whether or not a neighbour was found keeps this list parallel to
      // ReceiverLessElements.
      Build.ContactedElements.push_back({Contacted});
      ++Build.ElementNo;
      continue;
    }
    ++Postponed;
    // With three pieces at the start, the seventh postponement (7 > 6) forces the piece at the
    // head; completed pieces do not reset the count. The last piece left is forced at once, since
    // no other piece can still supply it.
    if (Postponed > 2 * Total || Work.size() == 1) {
      // Stop waiting: the piece's crossings show what the nearest served crossings show.
      for (const int32_t v : Piece.Vertices) {
        if (!Surface.IsCrossing(v) || HasSource(v)) continue;
        TIntList Served;
        for (const int32_t c : Clipping.CrossingVertices)
          if (HasSource(c)) Served.push_back(c);
        const int32_t Nearest = NearestVertex(v, Served, Mesh);
        if (Nearest >= 0)
          NodalList(Mesh, v, ReceiversNo)
              .push_back(NodalSourceOfVertex(Nearest, ReceiversNo, Mesh));
      }
      // The remaining pieces get a new waiting period. The loop still ends, because the forced
      // piece either has a source now and is handled on the next turn, or leaves the queue.
      Postponed = 0;
      // Taken again from the head; a piece that still has nothing to show is dropped.
      if (std::none_of(Piece.Vertices.begin(), Piece.Vertices.end(), HasSource)) Work.pop_front();
    } else {
      Work.push_back(Piece);
      Work.pop_front();
    }
  }
}

}  // namespace telvo
