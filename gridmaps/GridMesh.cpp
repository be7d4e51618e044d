/*
 * Builds the fitted mesh in three stages that hand numbered tables to one another. FitMesh first
 * puts the receivers into the 2-D frame of their surface and groups them by surface, then
 * MakeSquareMesh lays lattice squares around them, and finally the squares of each surface are cut
 * at its outline and the pieces are classified into elements. Vertex numbers below ReceiversNo are
 * receivers in both meshes, and higher numbers are extra vertices that each mesh counts
 * separately. The stages share one TMeshBuild, whose ElementNo runs on from surface to surface, so
 * the order of the steps matters. BuildGridMesh wraps this and translates range errors.
 */
#include "gridmaps/GridMesh.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/Exceptions.h"
#include "gridmaps/CornerDictionary2D.h"
#include "gridmaps/GridClipping.h"
#include "gridmaps/MeshElements.h"
#include "gridmaps/SurfaceOutline.h"
#include "room/CornerDictionary.h"
#include "room/NumberLists.h"
#include "room/RoomModel.h"

namespace telvo {

namespace {

// A receiver in the frame of its grid surface.
struct TReceiverInFrame {
  TSPt3D Point;
  TSPt2D UV;
  // The four corners of the receiver's own lattice cell, in the same 2-D frame as UV.
  TCell2D Cell;
  // Index into the grid surface list, not the wall's surface number.
  int32_t Item = 0;
};

// A grid-surface item that has receivers.
struct TMeshItem {
  int32_t Index = 0;
  // Points into the grid surface list, which must stay unchanged while the mesh is built.
  const TGridFileRecord* Record = nullptr;
  // Receiver numbers in ascending order; never empty, because an item is created only when its
  // first receiver turns up.
  TIntList Receivers;
};

// Stage 2: the square of the lattice at every receiver corner, once per square.
void MakeSquareMesh(const std::vector<TReceiverInFrame>& Frame, std::vector<TMeshItem>& Items,
                    const TConnectivityTable8Neig& Table, double s, TMESHTABLES& Squares,
                    TMeshBuild& Build) {
  const int32_t ReceiversNo = Build.ReceiversNo;
  for (const TMeshItem& Item : Items) {
    const TGridFileRecord& Rec = *Item.Record;
    // Squares are appended item by item, so those of this item are the numbers from here to the
    // end of EToV once its receivers are done.
    const int32_t FirstSquare = static_cast<int32_t>(Squares.EToV.size());
    for (const int32_t R : Item.Receivers) {
      const TReceiverInFrame& F = Frame[static_cast<std::size_t>(R)];
      const auto& T = Table[static_cast<std::size_t>(R)];
      const auto Slot = [&](int32_t k) {
        const int32_t n = T[k];
        // A bad entry must stop here: a number at or above ReceiversNo would later pass for an
        // extra vertex.
        if (n < 0 || n >= ReceiversNo)
          throw EListError("List index out of bounds (" + std::to_string(n) + ")");
        return n;
      };
      // The neighbour table marks a missing neighbour by naming the receiver itself.
      const auto Absent = [&](int32_t k) { return Slot(k) == R; };
      const double u = F.UV.x, v = F.UV.y;
      const auto New = [&](double du, double dv) {
        // Every call appends a new vertex, even where another square already made one at the same
        // place. A single receiver without neighbours gets four squares with three new vertices
        // each, so 12 in all. The 2-D and 3-D lists must grow together, as one number indexes
        // both.
        const TSPt2D P = MakePt2D(static_cast<float>(u + du), static_cast<float>(v + dv));
        TSPt3D Q;
        LiftPoint2DToSurface(P, Rec.SurfaceNumber, Rec.Coordsys, Q, Rec.Height, F.Point);
        Squares.pv2D.push_back(P);
        Squares.pv.push_back(Q);
        return static_cast<int32_t>(Squares.pv.size()) - 1;
      };
      const auto Either = [&](int32_t k, double du, double dv) {
        return Absent(k) ? New(du, dv) : Slot(k);
      };
      // Corners run anticlockwise in the frame, from the lower left one. The two receiver lists
      // get one entry per square, and inside an entry they run in parallel: corners {5, 40, 41, 9}
      // with 20 receivers give receivers {5, 9} at corner numbers {0, 3}.
      const auto Store = [&](const TIntList& Corners) {
        const auto No = static_cast<int32_t>(Squares.EToV.size());
        AddMeshElement(ReceiversNo, No, Corners, false, 0, false, Squares);
        TIntList Receivers, CornerNos;
        for (int32_t k = 0; k < 4; ++k)
          if (Corners[static_cast<std::size_t>(k)] < ReceiversNo) {
            Receivers.push_back(Corners[static_cast<std::size_t>(k)]);
            CornerNos.push_back(k);
          }
        Build.InitialElementsToReceivers.push_back(std::move(Receivers));
        Build.InitialElementsToReceiversCornersNo.push_back(std::move(CornerNos));
      };
      // A square could be reached from up to four receivers, so one of them has to own it: the
      // lower left corner first, then the upper left, the lower right and the upper right. This is
      // the square below and to the left, where R is the upper right corner and stores it only if
      // the other three are absent.
      if (Absent(1) && Absent(4) && Absent(8)) {
        const int32_t a = New(-s, -s), b = New(0, -s);
        Store({a, b, R, New(-s, 0)});
      }
      // The square above and to the left, with R at its lower right. If neighbour 7 exists it
      // stores this square itself, through the Absent(1) case below.
      if (Absent(4) && Absent(7)) {
        const int32_t a = New(-s, 0);
        const int32_t c = Either(3, 0, s);
        Store({a, R, c, New(-s, s)});
      }
      // The square below and to the right, with R at its upper left. Only neighbour 1, the lower
      // left corner, would come before R.
      if (Absent(1)) {
        const int32_t a = New(0, -s);
        const int32_t b = Either(5, s, -s);
        const int32_t c = Either(2, s, 0);
        Store({a, b, c, R});
      }
      // The square above and to the right has R as its lower left corner, so R owns it
      // unconditionally.
      const int32_t b = Either(2, s, 0);
      const int32_t c = Either(6, s, s);
      Store({R, b, c, Either(3, 0, s)});
    }
    TIntList& List = Squares.ElementsInAllSurfaces.at(static_cast<std::size_t>(Item.Index));
    for (int32_t q = FirstSquare; q < static_cast<int32_t>(Squares.EToV.size()); ++q)
      List.push_back(q);
  }
}

// BuildGridMesh, raising whatever its parts raise.
int32_t FitMesh(const TGridReceiverPointList& AGridReceiverPointList,
                const TGridSurfacesList& LocalGridSurfacesList,
                const TConnectivityTable8Neig& ConnectivityTable8Neig,
                TReducedMESHTABLES& ReducedMESHTABLES,
                TTablesForDeactivatedReceiversPostProcess& TABLESForDeacRecPP,
                int32_t& offendingSurfaceUserNo) {
  // Set before the first check, so that a failure ahead of the surface loop names no surface.
  offendingSurfaceUserNo = NoUserSurfaceNumber;
  const auto ReceiversNo = static_cast<int32_t>(ConnectivityTable8Neig.size());
  if (ReceiversNo == 0) throw Exception("There are no grid receivers to fit a mesh to");
  if (ReceiversNo != AGridReceiverPointList.Count())
    throw Exception("The neighbour table does not fit the grid receivers");
  const double s = LocalGridSurfacesList.Params.ReceiverSpacing;
  // Written as a negation so that a NaN spacing is refused too.
  if (!(s > 0)) throw Exception("The receiver spacing must be above 0");

  // Stage 1: the receivers in the frames of their surfaces, and the surfaces in order.
  const TReceiversCornersArray Cells =
      AGridReceiverPointList.CalcRectSquareArray(LocalGridSurfacesList, ReceiversNo);
  std::vector<TReceiverInFrame> Frame(static_cast<std::size_t>(ReceiversNo));
  std::vector<TMeshItem> Items;
  // Maps a surface's list index to its position in Items, -1 while it has no receiver. Receivers
  // on surfaces 2, 2, 0, 2 give Items for surface 2 with {0, 1, 3} and for surface 0 with {2};
  // surfaces without receivers get no item.
  std::vector<int32_t> ItemSlot(static_cast<std::size_t>(LocalGridSurfacesList.Count()), -1);
  for (int32_t r = 0; r < ReceiversNo; ++r) {
    TReceiverInFrame& F = Frame[static_cast<std::size_t>(r)];
    F.Point = AGridReceiverPointList.GetPoint(r);
    F.Item = AGridReceiverPointList.GetItemRecordNumber(r);
    const PGridRecord Rec = LocalGridSurfacesList.Get(F.Item);
    if (!Rec) throw EListError("List index out of bounds (" + std::to_string(F.Item) + ")");
    const TGridCoordSys Axis = Rec->Data.Coordsys;
    F.UV = PointInGridFrame(F.Point, Axis);
    for (std::size_t k = 0; k < 4; ++k)
      F.Cell[k] = PointInGridFrame(Cells[static_cast<std::size_t>(r)][k], Axis);
    // Exchanging corners 1 and 3 reverses the direction in which the cell is walked, while corner
    // 0 stays first.
    if (Axis == TGridCoordSys::gridCoordX) std::swap(F.Cell[1], F.Cell[3]);
    int32_t& Slot = ItemSlot[static_cast<std::size_t>(F.Item)];
    if (Slot < 0) {
      Slot = static_cast<int32_t>(Items.size());
      Items.push_back({F.Item, &Rec->Data, {}});
    }
    Items[static_cast<std::size_t>(Slot)].Receivers.push_back(r);
  }

  // Stage 2: the square mesh.
  TMeshBuild Build;
  Build.ReceiversNo = ReceiversNo;
  Build.MaxChainLength = static_cast<float>(10 * s);
  TMESHTABLES Squares;
  InitMeshTables(ReceiversNo, LocalGridSurfacesList.Count(), 0, Squares);
  // The receivers go in first, in their own order; this is what makes a vertex number below
  // ReceiversNo a receiver number.
  for (const TReceiverInFrame& F : Frame) {
    Squares.pv.push_back(F.Point);
    Squares.pv2D.push_back(F.UV);
  }
  MakeSquareMesh(Frame, Items, ConnectivityTable8Neig, s, Squares, Build);
  const auto SquaresNo = static_cast<int32_t>(Squares.EToV.size());

  // Stage 3: the fitted mesh, surface by surface.
  TMESHTABLES& Fitted = Build.Fitted;
  InitMeshTables(ReceiversNo, LocalGridSurfacesList.Count(), 0, Fitted);
  Fitted.pv = Squares.pv;
  Fitted.pv2D = Squares.pv2D;
  // Drops the extra corners of the squares and keeps the receivers. The fitted mesh numbers its
  // own extra vertices from ReceiversNo upwards.
  Fitted.pv.resize(static_cast<std::size_t>(ReceiversNo));
  Fitted.pv2D.resize(static_cast<std::size_t>(ReceiversNo));
  Build.InitialElementsToElements.resize(static_cast<std::size_t>(SquaresNo));
  THandyCorners2DDict Dict(CrossingCornerMargin);
  for (const TMeshItem& Item : Items) {
    const TGridFileRecord& Rec = *Item.Record;
    const int32_t Wall = Rec.SurfaceNumber;
    // Set before any work on the surface, so that an exception below leaves the number of the
    // surface that caused it.
    offendingSurfaceUserNo =
        SurfaceStringHash ? SurfaceStringHash->GetUserNumber(Wall) : NoUserSurfaceNumber;
    const TReceiverInFrame& First = Frame[static_cast<std::size_t>(Item.Receivers.front())];
    TSurfaceOutline Outline;
    PrepareSurfaceOutline(Wall, Rec.Coordsys, Rec.Height, First.UV, First.Cell, First.Point,
                          Outline);
    const TIntList& SurfaceSquares =
        Squares.ElementsInAllSurfaces.at(static_cast<std::size_t>(Item.Index));
    TSurfaceClipping Clipping;
    FindSurfaceCrossings(Outline, Squares, SurfaceSquares, Clipping);

    TSurfaceFitting Surface;
    Surface.Outline = &Outline;
    Surface.Clipping = &Clipping;
    // The three lists grow together, so entry k of TakeNodalValuesFrom belongs to vertex
    // ReceiversNo + k. It starts empty, with no receiver to take a value from yet.
    const auto AddExtra = [&](const TSPt2D& UV, const TSPt3D& P) {
      Fitted.pv2D.push_back(UV);
      Fitted.pv.push_back(P);
      Fitted.TakeNodalValuesFrom.emplace_back();
      return static_cast<int32_t>(Fitted.pv.size()) - 1;
    };
    // Outline corners come first and crossings follow, each in one unbroken run. With 100
    // receivers and a first outline of four corners, the corners are vertices 100 to 103 and the
    // crossings start at 104.
    Surface.FirstCornerVertex = static_cast<int32_t>(Fitted.pv.size());
    for (std::size_t k = 0; k < Outline.Corners.size(); ++k)
      Clipping.CornerVertices.push_back(AddExtra(Outline.Corners[k], Outline.Corners3D.at(k)));
    Surface.FirstCrossingVertex = static_cast<int32_t>(Fitted.pv.size());
    for (const TSPt2D& X : Clipping.CrossingPoints) {
      TSPt3D P;
      LiftPoint2DToSurface(X, Wall, Rec.Coordsys, P, Rec.Height, First.Point);
      Clipping.CrossingVertices.push_back(AddExtra(X, P));
    }

    // ElementNo is not reset between surfaces, so the elements of this surface are the numbers
    // from FirstElement up to its value after the loop.
    const int32_t FirstElement = Build.ElementNo;
    for (const int32_t q : SurfaceSquares) {
      CleanSquareCorners(q, Squares, Clipping, Dict);
      std::vector<TGridPiece> Pieces = CutSquare(q, Outline, Squares, Fitted, Clipping);
      ClassifySquarePieces(q, Pieces, Surface, Build);
    }
    // Needs the pieces of all squares of this surface, and must come before the elements are
    // listed below.
    CompleteReceiverLessPieces(Surface, Build);
    TIntList& Elements = Fitted.ElementsInAllSurfaces.at(static_cast<std::size_t>(Item.Index));
    for (int32_t e = FirstElement; e < Build.ElementNo; ++e) {
      Elements.push_back(e);
      Fitted.ElementToNSurface.push_back(Item.Index);
    }
  }

  // Output.
  const int32_t ElementsNo = Build.ElementNo;
  const auto ExtraNo = static_cast<int32_t>(Fitted.pv.size()) - ReceiversNo;
  Fitted.EToV.resize(static_cast<std::size_t>(ElementsNo));
  InitReducedMeshTables(ElementsNo, ExtraNo, ReducedMESHTABLES);
  ReducedMESHTABLES.EToV = Fitted.EToV;
  ReducedMESHTABLES.ElemToSimplex = Fitted.ElemToSimplex;
  ReducedMESHTABLES.ElemCenters = Fitted.ElemCenters;
  ReducedMESHTABLES.ElementToNSurface = Fitted.ElementToNSurface;
  ReducedMESHTABLES.pv = Fitted.pv;
  ReducedMESHTABLES.TakeNodalValuesFrom = Fitted.TakeNodalValuesFrom;

  TTablesForDeactivatedReceiversPostProcess& T = TABLESForDeacRecPP;
  InitTablesForDeactivatedReceivers(ReceiversNo, ElementsNo, SquaresNo, ExtraNo, T);
  // Turns the rings round into receiver tables. With 100 receivers, ring {7, 120, 8, 121} of
  // element 3 adds 3 to the lists of receivers 7 and 8, and gives element 3 the receivers {7, 8}
  // at corners {0, 2}.
  for (int32_t e = 0; e < ElementsNo; ++e) {
    const TIntList& Ring = Fitted.EToV[static_cast<std::size_t>(e)];
    for (std::size_t k = 0; k < Ring.size(); ++k)
      if (Ring[k] < ReceiversNo) {
        T.ReceiversToElements[static_cast<std::size_t>(Ring[k])].push_back(e);
        T.ElementsToReceivers[static_cast<std::size_t>(e)].push_back(Ring[k]);
        T.ElementsToCornersWithReceiver[static_cast<std::size_t>(e)].push_back(
            static_cast<int32_t>(k));
      }
  }
  T.ReceiverLessElements = Build.ReceiverLessElements;
  T.ElementsContactedByReceiverLessElements = Build.ContactedElements;
  // These rings keep the numbering of the squares: a corner at or above ReceiversNo refers to the
  // pv2D stored with them, not to the vertices of the reduced mesh.
  T.InitialElementsMESHTABLES.EToV = Squares.EToV;
  T.InitialElementsMESHTABLES.pv2D = Squares.pv2D;
  T.InitialElementsToElements = Build.InitialElementsToElements;
  T.InitialElementsToReceivers = Build.InitialElementsToReceivers;
  T.InitialElementsToReceiversCornersNo = Build.InitialElementsToReceiversCornersNo;
  T.ElemToSimplex = Fitted.ElemToSimplex;
  // Makes PostProcessDeactivatedReceivers skip its list of elements outside the squares.
  T.AreElementsOutOfInitialElements = false;
  return Build.DroppedPieces;
}

}  // namespace

int32_t BuildGridMesh(const TGridReceiverPointList& AGridReceiverPointList,
                      const TGridSurfacesList& LocalGridSurfacesList,
                      const TConnectivityTable8Neig& ConnectivityTable8Neig,
                      TReducedMESHTABLES& ReducedMESHTABLES,
                      TTablesForDeactivatedReceiversPostProcess& TABLESForDeacRecPP,
                      int32_t& offendingSurfaceUserNo) {
  try {
    return FitMesh(AGridReceiverPointList, LocalGridSurfacesList, ConnectivityTable8Neig,
                   ReducedMESHTABLES, TABLESForDeacRecPP, offendingSurfaceUserNo);
  } catch (const std::out_of_range& E) {
    // Checked accesses with at() raise the standard exception, while callers are promised
    // EListError; other exceptions pass through unchanged.
    throw EListError(std::string("List index out of bounds: ") + E.what());
  }
}

}  // namespace telvo
