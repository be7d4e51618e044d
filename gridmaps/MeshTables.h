#pragma once
// The tables of a grid-map mesh: the working mesh of the fitting (vertices in 3-D and in the
// surface frame, elements as vertex rings, how each element is painted, the receiver that every
// extra vertex shows, the elements of each grid surface), the reduced mesh that the interpolated
// map draws, and the cross tables that the map uses when receivers are switched off.
//
// Vertices 0 .. ReceiversNo - 1 are the grid receivers in list order; every vertex above is an
// extra vertex (an outline corner or a crossing of the outline with a grid square), and entry k
// of TakeNodalValuesFrom belongs to vertex ReceiversNo + k.

#include <cstdint>
#include <vector>

#include "core/Records.h"

namespace telvo {

using TIntList = std::vector<int32_t>;

// Polygon: painted from its vertices' values; PolygonInPlaneColor: all vertices show one
// receiver, so the element takes that receiver's colour.
enum class TElemSimplex : uint8_t { Polygon, PolygonInPlaneColor, DontPaint };

struct TMESHTABLES {
  std::vector<TIntList> EToV;  // per element its vertices in ring order
  std::vector<TSPt3D> pv;
  std::vector<TSPt2D> pv2D;
  std::vector<TElemSimplex> ElemToSimplex;
  TIntList POLYToE;                           // elements stored as Polygon, ascending
  TIntList POLYInPCToE;                       // elements stored as PolygonInPlaneColor, ascending
  std::vector<TIntList> TakeNodalValuesFrom;  // per extra vertex the receivers it shows
  std::vector<TSPt3D> ElemCenters;
  std::vector<TIntList> ElementsInAllSurfaces;  // per grid-surface item its elements
  TIntList ElementToNSurface;                   // per element its grid-surface item
};

struct TReducedMESHTABLES {
  std::vector<TIntList> EToV;
  std::vector<TSPt3D> pv;
  std::vector<TElemSimplex> ElemToSimplex;
  std::vector<TSPt3D> ElemCenters;
  std::vector<TIntList> TakeNodalValuesFrom;
  TIntList ElementToNSurface;
};

// What the grid map needs to redo the colours when receivers are switched off: which elements
// each receiver reaches, the receivers of each element and where they sit in its ring, the
// elements without receivers and the element each touches, and the squares of the receiver grid
// (the initial elements) with the elements cut from them and their receivers.
struct TTablesForDeactivatedReceiversPostProcess {
  int32_t ElementsNo = 0;
  int32_t InitialElementsNo = 0;
  int32_t ReceiversNo = 0;
  int32_t NonReceiverVertexNo = 0;
  bool AreElementsOutOfInitialElements = false;
  std::vector<TIntList> ReceiversToElements;
  std::vector<TIntList> ElementsToReceivers;
  std::vector<TIntList> ElementsToCornersWithReceiver;
  // Per receiver-less element: the element it touches across a square side; -1 when the square
  // across gave no element with that side, -30000 when none of its crossings is on a shared side.
  std::vector<TIntList> ElementsContactedByReceiverLessElements;
  TIntList ReceiverLessElements;
  TIntList ElementsOutOfInitialElementDomain;
  TMESHTABLES InitialElementsMESHTABLES;  // only EToV and pv2D
  std::vector<TIntList> InitialElementsToElements;
  std::vector<TIntList> InitialElementsToReceivers;
  std::vector<TIntList> InitialElementsToReceiversCornersNo;
  std::vector<TElemSimplex> ElemToSimplex;
};

// What a receiver-less element touches when no crossing of it lies on a
// side shared by two squares.
inline constexpr int32_t NoContactedElement = -30000;

void InitMeshTables(int32_t ReceiversNo, int32_t SurfacesNo, int32_t ExtraNo, TMESHTABLES& Mesh);
void FreeMeshTables(TMESHTABLES& Mesh);
void InitReducedMeshTables(int32_t ElementsNo, int32_t ExtraNo, TReducedMESHTABLES& Reduced);
void InitTablesForDeactivatedReceivers(int32_t ReceiversNo, int32_t ElementsNo,
                                       int32_t InitialElementsNo, int32_t NonReceiverVertexNo,
                                       TTablesForDeactivatedReceiversPostProcess& Tables);

}  // namespace telvo
