#pragma once
// The CAD kit for DXF drawings: loads an ASCII DXF file through dxflib into layers, blocks and
// entities, and iterates the entities of the model with block inserts expanded. Each entity is
// handed with its points in the coordinates of the block that holds it (2-D entities already
// taken from their object coordinates by the arbitrary-axis rule), together with the iteration
// record that holds the current insert's matrix.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cadreader/DxfFewTypesVisibleFromTelvo.h"

namespace telvo::cadreader {

enum class TCadEntityKind : uint8_t {
  Line,
  Circle,        // circles, arcs and ellipses
  Polyline,      // 2-D, 3-D and light-weight polylines
  PolygonMesh,
  PolyFaceMesh,
  Face3D,
  Solid,         // solids and traces
  Spline,
  AcisBody,      // REGION, 3DSOLID, BODY: ACIS data, not readable here
  Hatch,         // a hatched area: its boundary pieces
  Mesh,          // a MESH entity: its vertices and faces
  Other          // texts, points...
};

struct TCadEntity {
  TCadEntityKind Kind = TCadEntityKind::Other;
  std::string TypeName;  // the DXF entity name, e.g. "LWPOLYLINE"
  bool HasLayer = false;
  std::string Layer;
  // Circles and arcs: the outline points (a closed one repeats its first point at the end);
  // polylines: the vertex points with bulges turned into arcs; faces, solids: the four corners
  // (a solid in its own order); lines: the two ends; meshes: the vertices. A thick circle, arc or
  // polyline holds its base points in the first half and the raised points in the second.
  std::vector<TDxfPt3D> Points;
  // Polylines with width: four outline points per segment (a thick one doubled as Points).
  std::vector<TDxfPt3D> Outline;
  double Thickness = 0;
  TDxfPt3D Extrusion{0, 0, 1};  // unit extrusion direction
  bool Closed = false;          // polylines: the closed flag; circles: a full turn
  double StartAngle = 0, EndAngle = 0;  // arcs and ellipses, degrees
  // Polylines: the global width (LWPOLYLINE's constant width, or a POLYLINE's common width) and
  // the widths of every vertex of Points' base half.
  double GlobalWidth = 0;
  std::vector<double> StartWidths, EndWidths;
  // Meshes: polygon mesh counts and closed flags; polyface vertex indices, four per face.
  int32_t M = 0, N = 0;
  bool MClosed = false, NClosed = false;
  std::vector<int32_t> FaceIndices;
  // Hatches: the boundary pieces in drawing order, in world coordinates of the block: two points
  // for a line edge, the outline points of an arc, an ellipse arc or a polyline loop (a closed
  // loop repeats its first point). HasSpline: a spline edge, which makes the area unreadable.
  std::vector<std::vector<TDxfPt3D>> Pieces;
  bool HasSpline = false;
  // Mesh entities: Points are the vertices; MeshFaces holds each face as its count followed by
  // that many vertex indices.
  std::vector<int32_t> MeshFaces;
};

// The current block-insert transform of the iteration.
struct TCadIterateParams {
  bool InInsert = false;
  double Matrix[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  TDxfPt3D ConvertMatrixCurrentInsertToWCS(const TDxfPt3D& P) const;
};

struct TCadLayer {
  std::string Name;
  bool Frozen = false;
};

class TDxfDrawing {
 public:
  // Segments per full circle: values below 5 become 48, values of 256 and more 255.
  explicit TDxfDrawing(int32_t ANCircle);
  // Loads an ASCII DXF file. False with Error set when it cannot be read (missing, binary,
  // damaged beyond what the reader can take).
  bool LoadFromFile(const std::string& FileName, std::string& Error);

  // The drawing's insertion-unit code ($INSUNITS), 0 when absent.
  int32_t InsUnits = 0;
  int32_t NCircle = 48;
  std::map<std::string, TCadLayer> Layers;  // by name
  std::vector<TCadEntity> ModelEntities;
  struct TInsert {
    std::string Block;
    TDxfPt3D Point{0, 0, 0}, Scale{1, 1, 1}, Extrusion{0, 0, 1};
    double Angle = 0;  // degrees
    int32_t Columns = 1, Rows = 1;
    double ColumnSpacing = 0, RowSpacing = 0;
  };
  // Model space in drawing order: an entity, or an insert (Inserts[index]).
  struct TItem {
    bool IsInsert = false;
    size_t Index = 0;
  };
  struct TBlock {
    TDxfPt3D Base{0, 0, 0};
    std::vector<TItem> Items;
    std::vector<TCadEntity> Entities;
    std::vector<TInsert> Inserts;
  };
  std::map<std::string, TBlock> Blocks;
  TBlock Model;

  bool LayerFrozen(const std::string& Name) const;
  // Calls Entity for every entity of the model, block inserts expanded (arrays, nesting); returns
  // false from Entity to stop. False when the expansion ran past MaxIteratedEntities (a damaged
  // array insert) and the rest was left out.
  bool Iterate(const std::function<bool(const TCadEntity&, const TCadIterateParams&)>& Entity) const;

 private:
  bool IterateBlock(const TBlock& B, const TCadIterateParams& P, int Depth,
                    const std::function<bool(const TCadEntity&, const TCadIterateParams&)>& F) const;
};

// A damaged array insert must not expand into more entities than memory and time allow.
constexpr int64_t MaxIteratedEntities = 20'000'000;

// The arbitrary-axis rule: object coordinates of extrusion N to world coordinates.
TDxfPt3D ObjectToWorld(const TDxfPt3D& N, const TDxfPt3D& P);

// True when the file starts as a binary DXF file does.
bool IsBinaryDxf(const std::string& FileName);

}  // namespace telvo::cadreader
