/*
 * Turns an ASCII DXF drawing into entities sorted into the model and its blocks, and walks the
 * model with the block inserts expanded. Loading first scans the file for impossible counts and
 * then lets dxflib drive an adapter, which also records the raw groups of the record just ended,
 * because the callbacks need layer, thickness, extrusion and widths from there. Polylines and
 * hatches are built up over several callbacks and stored when they are flushed, so the order of
 * the callbacks matters. Curves become points during loading, in the coordinates of the block that
 * holds them. The walk multiplies insert matrices on the way down and leaves it to the receiver to
 * apply them to the points.
 */
#include "cadreader/DxfKit.h"

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <utility>

#include "platform/TextCodec.h"

namespace telvo::cadreader {

namespace {

constexpr double Pi = std::numbers::pi;
// Inserts nest at most this deep; deeper (or self-inserting) blocks are not expanded further.
constexpr int MaxInsertDepth = 32;

TDxfPt3D Add(const TDxfPt3D& A, const TDxfPt3D& B) { return {A.x + B.x, A.y + B.y, A.z + B.z}; }
TDxfPt3D Scaled(const TDxfPt3D& A, double S) { return {A.x * S, A.y * S, A.z * S}; }
TDxfPt3D Cross(const TDxfPt3D& A, const TDxfPt3D& B) {
  return {A.y * B.z - A.z * B.y, A.z * B.x - A.x * B.z, A.x * B.y - A.y * B.x};
}
// A zero, infinite or NaN length gives the z axis, so callers get a usable direction even from
// damaged extrusion groups. The negated comparison is what catches NaN.
TDxfPt3D Unit(const TDxfPt3D& V) {
  const double L = std::sqrt(V.x * V.x + V.y * V.y + V.z * V.z);
  if (!(L > 0) || !std::isfinite(L)) return {0, 0, 1};
  return Scaled(V, 1 / L);
}

using TRaw = std::vector<std::pair<int, std::string>>;

// Drawings before AutoCAD 2007 hold their names in the ANSI code page, later ones in UTF-8.
std::string NameAsUtf8(const std::string& Name) {
  // Plain ASCII is valid UTF-8 and passes unchanged. Layer names of the table and of the entities
  // both go through here, so that they compare equal later.
  return platform::IsValidUtf8(Name) ? Name : platform::Cp1252ToUtf8(Name);
}

// Finds the first group with this code. The pointer leads into R and lasts only as long as R is
// unchanged.
const std::string* RawValue(const TRaw& R, int Code) {
  for (const auto& [C, V] : R)
    if (C == Code) return &V;
  return nullptr;
}
double RawReal(const TRaw& R, int Code, double Default) {
  const std::string* V = RawValue(R, Code);
  if (!V) return Default;
  char* End = nullptr;
  const double D = std::strtod(V->c_str(), &End);
  // Text after the number is ignored, while text without a number, an infinity or a NaN gives the
  // default.
  return End == V->c_str() || !std::isfinite(D) ? Default : D;
}
int32_t ToInt(const std::string& S, int32_t Default) {
  char* End = nullptr;
  // strtol reports an overflow only through errno, which must be cleared first or an older error
  // would count as one.
  errno = 0;
  const long L = std::strtol(S.c_str(), &End, 10);
  if (End == S.c_str() || errno != 0 || L < INT32_MIN || L > INT32_MAX) return Default;
  return static_cast<int32_t>(L);
}
int32_t RawInt(const TRaw& R, int Code, int32_t Default) {
  const std::string* V = RawValue(R, Code);
  return V ? ToInt(*V, Default) : Default;
}
// Without the groups 210, 220 and 230 the result is (0, 0, 1), for which ObjectToWorld changes
// nothing.
TDxfPt3D RawExtrusion(const TRaw& R) {
  return Unit({RawReal(R, 210, 0), RawReal(R, 220, 0), RawReal(R, 230, 1)});
}

// An arc's start angle brought into [0, Turn) and its end to the start plus the counter-clockwise
// sweep, which lies in (0, Turn]: a damaged drawing's huge angles neither overflow the sweep nor
// lose the sines and cosines, and a sweep of (almost) nothing is a whole turn, as an arc from 0
// to 360 degrees is.
void ArcWithinOneTurn(double& Start, double& End, double Turn) {
  // fmod keeps the sign, so -90 of 360 stays -90 and becomes 270. A tiny negative angle plus Turn
  // can round to Turn itself, which the last test turns into 0.
  auto Reduced = [Turn](double A) {
    A = std::fmod(A, Turn);
    if (A < 0) A += Turn;
    return A < Turn ? A : 0.0;
  };
  Start = Reduced(Start);
  double Sweep = Reduced(End) - Start;
  // An arc from 350 to 10 degrees has the difference -340 and so the sweep 20, ending at 370. From
  // 0 to 360 both ends reduce to 0, and the sweep becomes 360.
  if (Sweep <= Turn * 1e-12) Sweep += Turn;
  End = Start + Sweep;
}

// Number of segments of an arc of Sweep radians when a full turn has NCircle.
int ArcSegments(int NCircle, double Sweep) {
  // With 48 segments per turn a quarter turn gives 12. The small subtraction keeps a rounding
  // error just above 12 from making it 13.
  const double S = std::ceil(NCircle * std::fabs(Sweep) / (2 * Pi) - 1e-9);
  // Catches a sweep of zero as well as NaN, so callers can divide by the result.
  if (!(S >= 1)) return 1;
  return static_cast<int>(std::min(S, double(NCircle)));
}

// A polyline vertex as read. Bulge and widths belong to the segment that starts here, and the
// bulge is the tangent of a quarter of that segment's arc angle.
struct TVertex {
  TDxfPt3D P{0, 0, 0};
  double Bulge = 0, StartWidth = 0, EndWidth = 0;
};

// Receives dxflib's callbacks and fills the drawing. dxflib passes each group to
// processCodeValuePair before it acts on it, so while an entity's callback runs, FLast holds the
// complete groups of that entity.
class TDxfReaderAdapter : public DL_CreationAdapter {
 public:
  explicit TDxfReaderAdapter(TDxfDrawing& D) : FD(D), FTarget(&D.Model) {}

  void processCodeValuePair(unsigned int Code, const std::string& Value) override {
    // Code 0 starts an entity or table record and code 9 a header variable, and either one ends
    // the record before it.
    if (Code == 0 || Code == 9) {
      FLast = std::move(FCur);
      FCur.clear();
      // Must run after FLast is filled and before the new group is stored, since it looks only at
      // the finished record.
      EntityEnded();
    }
    FCur.emplace_back(static_cast<int>(Code), Value);
  }

  void setVariableInt(const std::string& Key, int Value, int) override {
    if (Key == "$INSUNITS") FD.InsUnits = Value;
  }
  void addLayer(const DL_LayerData& L) override {
    const std::string Name = NameAsUtf8(L.name);
    // A later layer record of the same name replaces the earlier one. Bit 1 of the flags means
    // frozen.
    FD.Layers[Name] = TCadLayer{Name, (L.flags & 1) != 0};
  }
  void addBlock(const DL_BlockData& B) override {
    // A pending polyline is stored first, before the block of this name is emptied below.
    FlushPolyline();
    // The name stays as dxflib gives it, because addInsert keeps its block name unconverted too
    // and the two must match. Pointers to map elements stay valid when more blocks are added,
    // which FTarget and FPolyTarget rely on.
    FTarget = &FD.Blocks[B.name];
    *FTarget = TDxfDrawing::TBlock{};
    FTarget->Base = {B.bpx, B.bpy, B.bpz};
  }
  void endBlock() override {
    FlushPolyline();
    FTarget = &FD.Model;
  }

  void addLine(const DL_LineData& L) override {
    TCadEntity E = Start(TCadEntityKind::Line);
    // The ends are taken as they are, without ObjectToWorld, and the thickness is kept on the
    // entity but raises no points.
    E.Points = {{L.x1, L.y1, L.z1}, {L.x2, L.y2, L.z2}};
    Store(std::move(E));
  }
  void addCircle(const DL_CircleData& C) override { Circle(C.cx, C.cy, C.cz, C.radius, 0, 360); }
  void addArc(const DL_ArcData& A) override {
    Circle(A.cx, A.cy, A.cz, A.radius, A.angle1, A.angle2);
  }
  void addEllipse(const DL_EllipseData& El) override {
    TCadEntity E = Start(TCadEntityKind::Circle);
    const TDxfPt3D C{El.cx, El.cy, El.cz}, Major{El.mx, El.my, El.mz};
    // The minor axis is perpendicular to both the normal and the major axis. With normal z, major
    // axis (2, 0, 0) and ratio 0.5 it is (0, 1, 0).
    const TDxfPt3D Minor = Scaled(Cross(E.Extrusion, Major), El.ratio);
    double A1 = El.angle1, A2 = El.angle2;
    if (!std::isfinite(A1) || !std::isfinite(A2)) return;
    ArcWithinOneTurn(A1, A2, 2 * Pi);
    E.StartAngle = A1 * 180 / Pi;
    E.EndAngle = A2 * 180 / Pi;
    E.Closed = std::fabs(std::fabs(A2 - A1) - 2 * Pi) <= 1e-4;
    const int Segs = ArcSegments(FD.NCircle, A2 - A1);
    for (int K = 0; K <= Segs; ++K) {
      // A closed ellipse takes the start angle again for its last point, so that the first and
      // last points are exactly equal.
      const double T = K == Segs && E.Closed ? A1 : A1 + (A2 - A1) * K / Segs;
      E.Points.push_back(Add(C, Add(Scaled(Major, std::cos(T)), Scaled(Minor, std::sin(T)))));
    }
    Raise(E.Points, E);
    Store(std::move(E));
  }

  void addPolyline(const DL_PolylineData& P) override {
    // Start does not flush for the polyline kind, so the one before must be stored here or it
    // would be overwritten.
    FlushPolyline();
    FPoly = Start(TCadEntityKind::Polyline);
    FPolyOpen = true;
    // Whether it lies in paper space, and which block it belongs to, is settled now, because FLast
    // will hold other records by the time the polyline is flushed.
    FPolySkipped = Skipped();
    FPolyTarget = FTarget;
    FPolyFlags = P.flags;
    // The counts are unsigned in dxflib and are capped before the conversion, so they cannot turn
    // negative.
    FPolyM = static_cast<int32_t>(std::min<unsigned>(P.m, INT32_MAX));
    FPolyN = static_cast<int32_t>(std::min<unsigned>(P.n, INT32_MAX));
    FVertices.clear();
    FLwWidths.clear();
    // An LWPOLYLINE has all its vertices in one record, while those of a POLYLINE follow as VERTEX
    // records of their own. Widths and elevation are therefore found in different places.
    FPolyIsLw = FLastType == "LWPOLYLINE";
    if (FPolyIsLw) {
      FElevation = RawReal(FLast, 38, 0);
      const double Const = RawReal(FLast, 43, 0);
      // The widths of every vertex follow its 10 and 20 groups.
      for (const auto& [C, V] : FLast) {
        if (C == 10) FLwWidths.push_back({Const, Const});
        // Each group 10 opens a new vertex and the widths after it go to that vertex. A constant
        // width in group 43 takes precedence over them.
        if ((C == 40 || C == 41) && !FLwWidths.empty() && !RawValue(FLast, 43)) {
          const double W = RawReal({{C, V}}, C, 0);
          (C == 40 ? FLwWidths.back().first : FLwWidths.back().second) = W;
        }
      }
    } else {
      FElevation = RawReal(FLast, 30, 0);
      // These widths hold for the vertices that give none of their own.
      FDefaultStart = RawReal(FLast, 40, 0);
      FDefaultEnd = RawReal(FLast, 41, 0);
    }
  }
  void addVertex(const DL_VertexData& V) override {
    if (!FPolyOpen) return;
    TVertex X;
    X.P = {V.x, V.y, V.z};
    X.Bulge = std::isfinite(V.bulge) ? V.bulge : 0;
    if (FPolyIsLw) {
      // The number of vertices received so far is the index of this one, as FLwWidths has one pair
      // for each group 10 in the same order.
      const size_t I = FVertices.size();
      if (I < FLwWidths.size()) std::tie(X.StartWidth, X.EndWidth) = FLwWidths[I];
    } else {
      // FLast is now the VERTEX record, no longer the POLYLINE.
      X.StartWidth = RawReal(FLast, 40, FDefaultStart);
      X.EndWidth = RawReal(FLast, 41, FDefaultEnd);
    }
    FVertices.push_back(X);
  }
  void endEntity() override {
    FlushPolyline();
    FlushHatch();
  }
  void endSequence() override { FlushPolyline(); }

  void addInsert(const DL_InsertData& I) override {
    FlushPolyline();
    if (Skipped()) return;
    TDxfDrawing::TInsert In;
    In.Block = I.name;
    In.Point = {I.ipx, I.ipy, I.ipz};
    In.Scale = {I.sx, I.sy, I.sz};
    In.Extrusion = RawExtrusion(FLast);
    In.Angle = I.angle;
    // A missing or zero count still inserts the block once, and a damaged one is capped at 100000
    // in each direction.
    In.Columns = std::clamp(I.cols, 1, 100000);
    In.Rows = std::clamp(I.rows, 1, 100000);
    In.ColumnSpacing = I.colSp;
    In.RowSpacing = I.rowSp;
    // The index is the size before the insert is appended, so the two pushes must keep this order.
    FTarget->Items.push_back({true, FTarget->Inserts.size()});
    FTarget->Inserts.push_back(std::move(In));
  }
  void add3dFace(const DL_3dFaceData& F) override {
    TCadEntity E = Start(TCadEntityKind::Face3D);
    // The corners are used as read, unlike those of solids, which are in object coordinates.
    for (int K = 0; K < 4; ++K) E.Points.push_back({F.x[K], F.y[K], F.z[K]});
    Store(std::move(E));
  }
  void addSolid(const DL_SolidData& S) override { Solid(S.x, S.y); }
  void addTrace(const DL_TraceData& T) override { Solid(T.x, T.y); }
  // Only the kind and the common properties are kept. The entity has no points, so the receiver
  // learns just that a spline is there.
  void addSpline(const DL_SplineData&) override { Store(Start(TCadEntityKind::Spline)); }

 private:
  // Begins an entity with the properties common to all kinds, read from FLast. It must therefore
  // be called while the entity's own record is the last one ended.
  TCadEntity Start(TCadEntityKind Kind) {
    // Any other entity ends an open polyline, which is stored first to keep the drawing order.
    if (Kind != TCadEntityKind::Polyline) FlushPolyline();
    TCadEntity E;
    E.Kind = Kind;
    E.TypeName = FLastType;
    const std::string* L = RawValue(FLast, 8);
    E.HasLayer = L != nullptr;
    if (L) E.Layer = NameAsUtf8(*L);
    E.Thickness = RawReal(FLast, 39, 0);
    E.Extrusion = RawExtrusion(FLast);
    return E;
  }
  // Paper-space entities are no part of the model.
  bool Skipped() const { return RawInt(FLast, 67, 0) == 1; }
  void Store(TCadEntity E) {
    if (Skipped()) return;
    StoreIn(*FTarget, std::move(E));
  }
  static void StoreIn(TDxfDrawing::TBlock& B, TCadEntity E) {
    B.Items.push_back({false, B.Entities.size()});
    B.Entities.push_back(std::move(E));
  }
  // A thick entity's raised points follow its base points.
  static void Raise(std::vector<TDxfPt3D>& Pts, const TCadEntity& E) {
    if (E.Thickness == 0) return;
    const size_t N = Pts.size();
    const TDxfPt3D Up = Scaled(E.Extrusion, E.Thickness);
    for (size_t I = 0; I < N; ++I) Pts.push_back(Add(Pts[I], Up));
  }

  void Circle(double Cx, double Cy, double Cz, double R, double A1, double A2) {
    TCadEntity E = Start(TCadEntityKind::Circle);
    if (!std::isfinite(A1) || !std::isfinite(A2)) return;
    const bool Full = E.TypeName == "CIRCLE";
    // A circle comes with 0 and 360 and is closed by its type. Arcs are reduced first, which also
    // decides whether they make a full turn.
    if (!Full) ArcWithinOneTurn(A1, A2, 360);
    E.StartAngle = A1;
    E.EndAngle = A2;
    E.Closed = Full || std::fabs(std::fabs(A2 - A1) * Pi / 180 - 2 * Pi) <= 1e-4;
    const double S = A1 * Pi / 180, Sweep = (A2 - A1) * Pi / 180;
    const int Segs = ArcSegments(FD.NCircle, Sweep);
    for (int K = 0; K <= Segs; ++K) {
      const double T = K == Segs && E.Closed ? S : S + Sweep * K / Segs;
      E.Points.push_back(
          ObjectToWorld(E.Extrusion, {Cx + R * std::cos(T), Cy + R * std::sin(T), Cz}));
    }
    Raise(E.Points, E);
    Store(std::move(E));
  }

  void Solid(const double* X, const double* Y) {
    TCadEntity E = Start(TCadEntityKind::Solid);
    // A solid lies in its object plane at the elevation of its first corner.
    const double Z = RawReal(FLast, 30, 0);
    // The corners keep the order of the file.
    for (int K = 0; K < 4; ++K) E.Points.push_back(ObjectToWorld(E.Extrusion, {X[K], Y[K], Z}));
    Store(std::move(E));
  }

  // The vertex records of a polyface that hold a face: its vertex numbers.
  void EntityEnded() {
    // The record of a header variable begins with code 9 and has no group 0, which leaves the type
    // empty.
    const std::string* Type = RawValue(FLast, 0);
    FLastType = Type ? *Type : std::string();
    if (FLastType == "VERTEX" && FPolyOpen) {
      const int32_t Flags = RawInt(FLast, 70, 0);
      // Bit 128 without 64 marks a face record and not a position. It adds exactly four numbers, 0
      // for an absent one, and keeps their signs.
      if ((Flags & 128) && !(Flags & 64))
        for (int C = 71; C <= 74; ++C) FPoly.FaceIndices.push_back(RawInt(FLast, C, 0));
    } else if (FLastType == "REGION" || FLastType == "3DSOLID" || FLastType == "BODY") {
      // These records are stored straight from the raw groups, without any geometry.
      Store(Start(TCadEntityKind::AcisBody));
    } else if (FLastType == "MESH") {
      StoreMesh();
    }
  }

  // The hatch's groups are in FLast when dxflib hands over its loops and edges.
  void addHatch(const DL_HatchData&) override {
    FlushHatch();
    FHatch = Start(TCadEntityKind::Hatch);
    FHatchOpen = true;
    FHatchElevation = RawReal(FLast, 30, 0);
  }
  void addHatchLoop(const DL_HatchLoopData&) override {}
  void addHatchEdge(const DL_HatchEdgeData& D) override {
    if (!FHatchOpen) return;
    auto World = [this](double X, double Y) {
      return ObjectToWorld(FHatch.Extrusion, {X, Y, FHatchElevation});
    };
    std::vector<TDxfPt3D> Piece;
    switch (D.type) {
      case 0: {  // a polyline loop: x, y and a bulge per vertex
        const size_t N = D.vertices.size();
        for (size_t I = 0; I < N; ++I) {
          const std::vector<double>& A = D.vertices[I];
          // The index wraps around, so the last vertex's bulge shapes the segment back to the
          // first.
          const std::vector<double>& B = D.vertices[(I + 1) % N];
          if (A.size() < 2 || B.size() < 2) continue;
          const double Bulge = A.size() > 2 ? A[2] : 0;
          Piece.push_back(World(A[0], A[1]));
          if (Bulge == 0 || !std::isfinite(Bulge)) continue;
          const double Theta = 4 * std::atan(Bulge);
          const double Dx = B[0] - A[0], Dy = B[1] - A[1], Chord = std::hypot(Dx, Dy);
          if (!(Chord > 0)) continue;
          // A bulge of 1 is a half circle: Theta is pi, the radius is half the chord, and H is 0,
          // which puts the centre in the middle of the chord.
          const double R = Chord / (2 * std::sin(std::fabs(Theta) / 2));
          const double H = R * std::cos(Theta / 2) * (Theta > 0 ? 1 : -1);
          const double Mx = (A[0] + B[0]) / 2 - Dy / Chord * H, My = (A[1] + B[1]) / 2 + Dx / Chord * H;
          const double A0 = std::atan2(A[1] - My, A[0] - Mx);
          const int Segs = ArcSegments(FD.NCircle, Theta);
          // Only the points between the two vertices are added. The start is already there and the
          // end is added in its own turn.
          for (int K = 1; K < Segs; ++K) {
            const double T = A0 + Theta * K / Segs;
            Piece.push_back(World(Mx + std::fabs(R) * std::cos(T), My + std::fabs(R) * std::sin(T)));
          }
        }
        if (!Piece.empty()) Piece.push_back(Piece.front());
        break;
      }
      case 1: Piece = {World(D.x1, D.y1), World(D.x2, D.y2)}; break;
      case 2:
      case 3: {  // arcs and ellipse arcs; angles in radians, clockwise ones mirrored
        // A circular arc is handled as an ellipse with equal axes and no rotation.
        const double Major = D.type == 2 ? D.radius : std::hypot(D.mx, D.my);
        const double Minor = D.type == 2 ? D.radius : Major * D.ratio;
        const double Rot = D.type == 2 ? 0 : std::atan2(D.my, D.mx);
        if (!std::isfinite(D.angle1) || !std::isfinite(D.angle2)) break;
        double A1 = D.angle1, A2 = D.angle2;
        ArcWithinOneTurn(A1, A2, 2 * Pi);
        double Sweep = A2 - A1;
        // Clockwise edges measure their angles clockwise, so both start and sweep change sign: 30
        // to 90 degrees runs from -30 to -90. The reduction to one turn must come before this, as
        // it yields only positive sweeps.
        if (!D.ccw) {
          A1 = -A1;
          Sweep = -Sweep;
        }
        if (!std::isfinite(Sweep) || !std::isfinite(Major) || !std::isfinite(Minor)) break;
        const int Segs = ArcSegments(FD.NCircle, Sweep);
        for (int K = 0; K <= Segs; ++K) {
          // A full turn's last point is calculated from its own angle and may differ from the
          // first by rounding.
          const double T = A1 + Sweep * K / Segs;
          const double U = Major * std::cos(T), V = Minor * std::sin(T);
          Piece.push_back(World(D.cx + U * std::cos(Rot) - V * std::sin(Rot),
                                D.cy + U * std::sin(Rot) + V * std::cos(Rot)));
        }
        break;
      }
      // The spline edge itself adds no piece, and the other pieces of the hatch are still
      // collected.
      default: FHatch.HasSpline = true; break;
    }
    if (Piece.size() >= 2) FHatch.Pieces.push_back(std::move(Piece));
  }
  void FlushHatch() {
    if (!FHatchOpen) return;
    FHatchOpen = false;
    Store(std::move(FHatch));
    FHatch = {};
  }

  // A MESH entity from its groups: 92 vertex count, the vertices, 93 face-list size, the list.
  void StoreMesh() {
    TCadEntity E = Start(TCadEntityKind::Mesh);
    size_t I = 0;
    const size_t N = FLast.size();
    while (I < N && FLast[I].first != 92) ++I;
    // A mesh without a vertex count is still stored, without vertices.
    if (I == N) return Store(std::move(E));
    const int32_t Vertices = ToInt(FLast[I++].second, 0);
    // The groups present decide, not the count alone: the loop stops at the first group that does
    // not begin a vertex, so an overstated count does no more than read what is there.
    for (int32_t V = 0; V < Vertices && I + 2 < N && FLast[I].first == 10; ++V, I += 3)
      E.Points.push_back({RawReal({FLast[I]}, 10, 0), RawReal({FLast[I + 1]}, 20, 0),
                          RawReal({FLast[I + 2]}, 30, 0)});
    while (I < N && FLast[I].first != 93) ++I;
    if (I == N) return Store(std::move(E));
    const int32_t Size = ToInt(FLast[I++].second, 0);
    // A face entry that is not a number becomes -1 and keeps its place, so the entries after it do
    // not shift.
    for (int32_t K = 0; K < Size && I < N && FLast[I].first == 90; ++K, ++I)
      E.MeshFaces.push_back(ToInt(FLast[I].second, -1));
    Store(std::move(E));
  }

  // Builds the entity from the vertices collected since addPolyline and stores it in the block
  // that was current then. Without an open polyline it does nothing, so callers may call it
  // freely.
  void FlushPolyline() {
    if (!FPolyOpen) return;
    FPolyOpen = false;
    TCadEntity E = std::move(FPoly);
    FPoly = {};
    if (FPolySkipped) return;
    const int32_t Flags = FPolyFlags;
    // The kind depends on the flags: 64 is a polyface mesh, 16 a polygon mesh. Both keep their
    // vertices as read, without object coordinates, bulges, widths or thickness.
    if (Flags & 64) {
      E.Kind = TCadEntityKind::PolyFaceMesh;
      for (const TVertex& V : FVertices) E.Points.push_back(V.P);
      StoreIn(*FPolyTarget, std::move(E));
      return;
    }
    if (Flags & 16) {
      E.Kind = TCadEntityKind::PolygonMesh;
      E.M = FPolyM;
      E.N = FPolyN;
      E.MClosed = (Flags & 1) != 0;
      E.NClosed = (Flags & 32) != 0;
      for (const TVertex& V : FVertices) E.Points.push_back(V.P);
      StoreIn(*FPolyTarget, std::move(E));
      return;
    }
    E.Closed = (Flags & 1) != 0;
    const bool Is3D = (Flags & 8) != 0;
    // Bulges become arcs of the circle's segment count; the widths run along them.
    std::vector<TVertex> V;
    const size_t N = FVertices.size();
    for (size_t I = 0; I < N; ++I) {
      TVertex A = FVertices[I];
      // A flat polyline lies at one elevation, which replaces the z of its vertices.
      if (!Is3D) A.P.z = FElevation;
      // The last vertex has a segment only in a closed polyline, where the index below wraps to
      // the first.
      const bool HasNext = I + 1 < N || (E.Closed && N > 1);
      TVertex B = FVertices[(I + 1) % N];
      if (!Is3D) B.P.z = FElevation;
      if (!HasNext || A.Bulge == 0 || Is3D) {
        V.push_back(A);
        continue;
      }
      const double Theta = 4 * std::atan(A.Bulge);
      const double Dx = B.P.x - A.P.x, Dy = B.P.y - A.P.y, Chord = std::hypot(Dx, Dy);
      // Two vertices at the same place give no chord to build an arc on, so the vertex is kept as
      // a plain one.
      if (!(Chord > 0)) {
        V.push_back(A);
        continue;
      }
      const double Radius = Chord / (2 * std::sin(std::fabs(Theta) / 2));
      // The centre lies to the left of the chord for a positive bulge.
      const double H = Radius * std::cos(Theta / 2) * (Theta > 0 ? 1 : -1);
      // From (1, 0) to (0, 1) with Theta of 90 degrees the radius is 1 and H is about 0.707. The
      // centre moves from (0.5, 0.5) to (0, 0).
      const double Mx = (A.P.x + B.P.x) / 2 - Dy / Chord * H, My = (A.P.y + B.P.y) / 2 + Dx / Chord * H;
      const double A0 = std::atan2(A.P.y - My, A.P.x - Mx);
      const int Segs = ArcSegments(FD.NCircle, Theta);
      // The arc's end point is left to the next vertex, so a closed polyline does not repeat its
      // first point.
      for (int K = 0; K < Segs; ++K) {
        TVertex S;
        const double T = A0 + Theta * K / Segs;
        S.P = K == 0 ? A.P : TDxfPt3D{Mx + std::fabs(Radius) * std::cos(T), My + std::fabs(Radius) * std::sin(T), A.P.z};
        // The width changes evenly along the arc. From 0 to 4 over four segments, the second one
        // runs from 1 to 2.
        S.StartWidth = A.StartWidth + (A.EndWidth - A.StartWidth) * K / Segs;
        S.EndWidth = A.StartWidth + (A.EndWidth - A.StartWidth) * (K + 1) / Segs;
        V.push_back(S);
      }
    }
    bool AnyWidth = false, Uniform = true;
    for (const TVertex& X : V) {
      AnyWidth |= X.StartWidth != 0 || X.EndWidth != 0;
      // Uniform holds only if every start and end width equals the first start width. Otherwise
      // GlobalWidth stays 0 and the widths per vertex tell.
      Uniform &= X.StartWidth == V.front().StartWidth && X.EndWidth == V.front().StartWidth;
    }
    if (Is3D) AnyWidth = false;
    auto World = [&](const TDxfPt3D& P) { return Is3D ? P : ObjectToWorld(E.Extrusion, P); };
    for (const TVertex& X : V) {
      E.Points.push_back(World(X.P));
      E.StartWidths.push_back(AnyWidth ? X.StartWidth : 0);
      E.EndWidths.push_back(AnyWidth ? X.EndWidth : 0);
    }
    if (AnyWidth) {
      E.GlobalWidth = Uniform ? V.front().StartWidth : 0;
      // A closed polyline has as many segments as vertices, an open one has one less, and a single
      // vertex has none.
      const size_t Segs = V.size() < 2 ? 0 : E.Closed ? V.size() : V.size() - 1;
      for (size_t S = 0; S < Segs; ++S) {
        const TVertex& A = V[S];
        const TVertex& B = V[(S + 1) % V.size()];
        double Dx = B.P.x - A.P.x, Dy = B.P.y - A.P.y;
        const double L = std::hypot(Dx, Dy);
        // A segment without length keeps a zero direction, and its outline points all fall on the
        // vertex.
        if (L > 0) {
          Dx /= L;
          Dy /= L;
        }
        // The first outline point lies to the right of the segment, as the end caps reckon.
        const TDxfPt3D Side{Dy, -Dx, 0};
        // The order goes along the right side and back along the left. For (0, 0) to (10, 0) with
        // width 2 it is (0, -1), (10, -1), (10, 1), (0, 1), in object coordinates before World is
        // applied.
        E.Outline.push_back(World(Add(A.P, Scaled(Side, A.StartWidth / 2))));
        E.Outline.push_back(World(Add(B.P, Scaled(Side, A.EndWidth / 2))));
        E.Outline.push_back(World(Add(B.P, Scaled(Side, -A.EndWidth / 2))));
        E.Outline.push_back(World(Add(A.P, Scaled(Side, -A.StartWidth / 2))));
      }
    }
    // Points and outline are raised only when complete, since the raised copies must form the
    // second half.
    Raise(E.Points, E);
    Raise(E.Outline, E);
    StoreIn(*FPolyTarget, std::move(E));
  }

  // The drawing must outlive the adapter, which writes into it directly.
  TDxfDrawing& FD;
  TDxfDrawing::TBlock* FTarget;
  // FCur collects the record being read and FLast keeps the one that has ended.
  TRaw FCur, FLast;
  std::string FLastType;
  bool FPolyOpen = false, FPolyIsLw = false, FPolySkipped = false;
  TCadEntity FPoly;
  TDxfDrawing::TBlock* FPolyTarget = nullptr;
  int32_t FPolyFlags = 0, FPolyM = 0, FPolyN = 0;
  double FElevation = 0, FDefaultStart = 0, FDefaultEnd = 0;
  std::vector<TVertex> FVertices;
  std::vector<std::pair<double, double>> FLwWidths;
  bool FHatchOpen = false;
  TCadEntity FHatch;
  double FHatchElevation = 0;
};

// dxflib trusts the counts it allocates by; a damaged file must not reach it with counts that
// are negative or larger than the file could fill. The groups are split as dxflib splits them.
bool CountsArePlausible(const std::string& FileName, std::string& Error) {
  FILE* F = std::fopen(FileName.c_str(), "rb");
  if (!F) {
    Error = "Unable to open " + FileName;
    return false;
  }
  // The values are judged only after the whole file is read, because the number of lines is their
  // limit.
  std::vector<std::pair<std::string, std::string>> Counts;  // entity, value
  int64_t Lines = 0;
  char Buf[1024];
  std::string Line[2], Type;
  int Half = 0;
  while (std::fgets(Buf, sizeof Buf, F)) {
    ++Lines;
    char* S = Buf;
    size_t N = std::strlen(S);
    while (N > 0 && (S[N - 1] == '\n' || S[N - 1] == '\r' || S[N - 1] == ' ' || S[N - 1] == '\t'))
      S[--N] = '\0';
    while (*S == ' ' || *S == '\t') ++S;
    Line[Half] = S;
    if (Half == 1) {
      const int32_t Code = ToInt(Line[0], -1);
      if (Code == 0) Type = Line[1];
      const bool Counted = (Type == "LWPOLYLINE" && Code == 90) ||
                           (Type == "SPLINE" && (Code == 72 || Code == 73 || Code == 74)) ||
                           (Type == "LEADER" && Code == 76);
      if (Counted) Counts.emplace_back(Type, Line[1]);
    }
    // Lines alternate between group code and value.
    Half ^= 1;
  }
  std::fclose(F);
  for (const auto& [Entity, Value] : Counts) {
    // A value that is not a number becomes -1 and is refused like a negative one. A count of 500
    // in a file of 200 lines is refused as well.
    const int32_t V = ToInt(Value, -1);
    if (V < 0 || V > Lines) {
      Error = "The drawing is damaged: a " + Entity + " entity gives the count " + Value +
              ", which the file cannot hold.";
      return false;
    }
  }
  return true;
}

}  // namespace

// N must have unit length, as it serves directly as the third axis. For N = (0, 0, -1) the axes
// are (-1, 0, 0) and (0, 1, 0), so the point (2, 3, 4) becomes (-2, 3, -4).
TDxfPt3D ObjectToWorld(const TDxfPt3D& N, const TDxfPt3D& P) {
  if (N.x == 0 && N.y == 0 && N.z == 1) return P;
  // Near the z axis the cross product with z would almost vanish, so y is the helper axis there.
  const TDxfPt3D Ax = Unit(std::fabs(N.x) < 1.0 / 64 && std::fabs(N.y) < 1.0 / 64
                               ? Cross({0, 1, 0}, N)
                               : Cross({0, 0, 1}, N));
  const TDxfPt3D Ay = Unit(Cross(N, Ax));
  return Add(Add(Scaled(Ax, P.x), Scaled(Ay, P.y)), Scaled(N, P.z));
}

// P must be in the coordinates of the block that holds the entity. For entities directly in the
// model the matrix is the identity.
TDxfPt3D TCadIterateParams::ConvertMatrixCurrentInsertToWCS(const TDxfPt3D& P) const {
  const double V[3] = {P.x, P.y, P.z};
  double R[3];
  for (int I = 0; I < 3; ++I)
    R[I] = Matrix[I][0] * V[0] + Matrix[I][1] * V[1] + Matrix[I][2] * V[2] + Matrix[I][3];
  return {R[0], R[1], R[2]};
}

bool IsBinaryDxf(const std::string& FileName) {
  FILE* F = std::fopen(FileName.c_str(), "rb");
  if (!F) return false;
  char Head[18] = {};
  const size_t N = std::fread(Head, 1, sizeof Head, F);
  std::fclose(F);
  // A file shorter than the signature is not binary. The comparison covers the 18 characters
  // without a terminating zero.
  return N == sizeof Head && std::memcmp(Head, "AutoCAD Binary DXF", sizeof Head) == 0;
}

TDxfDrawing::TDxfDrawing(int32_t ANCircle)
    : NCircle(ANCircle < 5 ? 48 : ANCircle >= 256 ? 255 : ANCircle) {}

bool TDxfDrawing::LoadFromFile(const std::string& FileName, std::string& Error) {
  // This must come before dxflib sees the file, since dxflib allocates by these counts.
  if (!CountsArePlausible(FileName, Error)) return false;
  TDxfReaderAdapter Adapter(*this);
  DL_Dxf Dxf;
  if (!Dxf.in(FileName, &Adapter)) {
    Error = "Unable to open " + FileName;
    return false;
  }
  // The last entity of a file without EOF is still complete.
  Adapter.processCodeValuePair(0, "EOF");
  Adapter.endEntity();
  return true;
}

bool TDxfDrawing::LayerFrozen(const std::string& Name) const {
  const auto It = Layers.find(Name);
  // A layer missing from the table counts as not frozen. The name must be in UTF-8, as the
  // entities have it.
  return It != Layers.end() && It->second.Frozen;
}

namespace {

// C = A B for affine 3 x 4 matrices.
void Compose(const double A[3][4], const double B[3][4], double C[3][4]) {
  for (int I = 0; I < 3; ++I) {
    for (int J = 0; J < 4; ++J) {
      double S = J == 3 ? A[I][3] : 0;
      for (int K = 0; K < 3; ++K) S += A[I][K] * B[K][J];
      C[I][J] = S;
    }
  }
}

}  // namespace

bool TDxfDrawing::IterateBlock(
    const TBlock& B, const TCadIterateParams& P, int Depth,
    const std::function<bool(const TCadEntity&, const TCadIterateParams&)>& F) const {
  for (const TItem& It : B.Items) {
    if (!It.IsInsert) {
      if (!F(B.Entities[It.Index], P)) return false;
      continue;
    }
    const TInsert& In = B.Inserts[It.Index];
    const auto Found = Blocks.find(In.Block);
    // An insert of an unknown block or one nested too deep is passed over, and the walk goes on
    // with the next item.
    if (Found == Blocks.end() || Depth >= MaxInsertDepth) continue;
    const TBlock& Child = Found->second;
    const double A = In.Angle * Pi / 180, C = std::cos(A), S = std::sin(A);
    // The insert's object axes, by the arbitrary-axis rule.
    const TDxfPt3D Ex = ObjectToWorld(In.Extrusion, {1, 0, 0}),
                   Ey = ObjectToWorld(In.Extrusion, {0, 1, 0}), Ez = In.Extrusion;
    const TDxfPt3D Ip = ObjectToWorld(In.Extrusion, In.Point);
    for (int32_t Row = 0; Row < In.Rows; ++Row) {
      for (int32_t Col = 0; Col < In.Columns; ++Col) {
        // Block point q: Rot(S (q - Base) + array offset) + insertion point, in object axes.
        const double Ox = Col * In.ColumnSpacing, Oy = Row * In.RowSpacing;
        const double Lx[3] = {C * In.Scale.x, -S * In.Scale.y, 0};
        const double Ly[3] = {S * In.Scale.x, C * In.Scale.y, 0};
        const double Lz[3] = {0, 0, In.Scale.z};
        // The base point is scaled and rotated with the block, while the array offset is only
        // rotated. At 90 degrees with a spacing of 10, the second column lies 10 along y.
        const double Tx = -(Lx[0] * Child.Base.x + Lx[1] * Child.Base.y) + C * Ox - S * Oy;
        const double Ty = -(Ly[0] * Child.Base.x + Ly[1] * Child.Base.y) + S * Ox + C * Oy;
        const double Tz = -Lz[2] * Child.Base.z;
        double L[3][4];
        const double* Axes[3] = {&Ex.x, &Ey.x, &Ez.x};
        for (int R = 0; R < 3; ++R) {
          // World row R = Ex[R] * local x + Ey[R] * local y + Ez[R] * local z.
          const double X = Axes[0][R], Y = Axes[1][R], Z = Axes[2][R];
          for (int K = 0; K < 3; ++K) L[R][K] = X * Lx[K] + Y * Ly[K] + Z * Lz[K];
          L[R][3] = X * Tx + Y * Ty + Z * Tz + (&Ip.x)[R];
        }
        TCadIterateParams Q;
        Q.InInsert = true;
        // L takes the child's points into this block, and P.Matrix takes them on into the world,
        // so the parent's matrix must stand on the left.
        Compose(P.Matrix, L, Q.Matrix);
        // A false from the receiver ends all levels of the walk at once, including the remaining
        // cells of an array.
        if (!IterateBlock(Child, Q, Depth + 1, F)) return false;
      }
    }
  }
  return true;
}

bool TDxfDrawing::Iterate(
    const std::function<bool(const TCadEntity&, const TCadIterateParams&)>& Entity) const {
  int64_t Visited = 0;
  IterateBlock(Model, TCadIterateParams{}, 0,
               [&](const TCadEntity& E, const TCadIterateParams& P) {
                 // The entity is counted before it is handed over, so the first one past the limit
                 // stops the walk unseen.
                 if (++Visited > MaxIteratedEntities) return false;
                 return Entity(E, P);
               });
  // The count decides and not IterateBlock's result, which is also false when the receiver chose
  // to stop. Such a stop still returns true.
  return Visited <= MaxIteratedEntities;
}

}  // namespace telvo::cadreader
