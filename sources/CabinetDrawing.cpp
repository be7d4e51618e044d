/*
 * Reads the cabinet that goes with a loudspeaker's directivity file into lists of edges, faces and
 * face edges, and moves such a drawing to its place in the scene. ReadCabinetDrawing chooses the
 * way by extension: a .lob file leads to three face files gathered in TEaseCabinet, a balloon
 * table to ReadCabinetBlock, which walks the cabinet block with a TCabinetCursor. Both ways test
 * the counts they read against the bytes that are left before using them. Placing is a separate
 * step on the finished drawing.
 */
#include "sources/CabinetDrawing.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/FileResolver.h"
#include "sources/DirectivityBytes.h"
#include "sources/DirectivityFiles.h"
#include "sources/Orientation.h"

namespace telvo {

// ---- placing a drawing ----------------------------------------------------------------------------

void CabinetRotation(TMat3D& M, float Azimuth, float Elevation, float Rotation) {
  M = SourceOrientationMatrix(Azimuth, Elevation, Rotation);
}

void TransformSPt3D(const TMat3D& M, const TSPt3D& P, TPt3D& R) {
  MatMulPt3D(TPt3D(P.x, P.y, P.z), M, R);
}

// Works in place: the points are turned about the origin first and shifted afterwards. A second
// call would therefore turn points that are already shifted, so the drawing must be fresh from a
// reader.
void TransformCabinetDrawing(TLSP_Drawing& Drawing, float X, float Y, float Z, float Azimuth,
                             float Elevation, float Rotation) {
  TMat3D M;
  CabinetRotation(M, Azimuth, Elevation, Rotation);
  const TPt3D Shift(X, Y, Z);
  auto Place = [&](TSPt3D& P) {
    TPt3D R;
    TransformSPt3D(M, P, R);
    P = TSPt3D(R + Shift);
  };
  for (TLSP_Edges* Edges : {&Drawing.LSP_Edges, &Drawing.LSP_FaceEdges})
    for (TLSP_Edge& E : *Edges) {
      Place(E.Pt1);
      Place(E.Pt2);
    }
  for (TLSP_Face& F : Drawing.LSP_Faces)
    for (TSPt3D& P : F.Pts) Place(P);
}

// ---- EASE face files ---------------------------------------------------------------------------------

namespace {

constexpr int64_t MaxFaceFileSize = 32767;
constexpr size_t FaceFileSkip = 18;

struct TEaseFace {
  int32_t FNo = 0;
  std::vector<int32_t> corn;  // vertex indexes; -k is vertex k mirrored in y = 0
};
// eNo is the number from the edge file, negated for a mirrored copy. INT_MIN marks an edge without
// a number, and INT_MAX a side taken from a face. intEdge holds signed vertex indexes as in a
// face.
struct TEaseEdge {
  int32_t eNo = 0;
  int32_t intEdge[2] = {0, 0};
};

// A face file read whole; nullopt when it is missing or larger than the format allows.
std::optional<std::vector<uint8_t>> LoadFaceFile(const std::string& Name) {
  std::vector<uint8_t> Bytes;
  std::string Error;
  if (!platform::FileExistsCI(Name) || !LoadDirectivityBytes(Name, Bytes, Error, MaxFaceFileSize))
    return std::nullopt;
  return Bytes;
}

// ReadVertices must come first, since the other two readers check their indexes against FVertices;
// Drawing comes last. Edges and faces are gathered in local lists and taken over only when the
// whole file has passed, so a damaged file leaves no half-read list.
class TEaseCabinet {
 public:
  // False when the vertex file is missing or unusable: then there is no drawing at all.
  bool ReadVertices(const std::string& Name) {
    const auto Bytes = LoadFaceFile(Name);
    if (!Bytes) return false;
    const TByteView In(*Bytes);
    if (!In.Fits(FaceFileSkip, 12)) return false;
    // The file holds the count less one: a stored 7 means 8 vertices.
    const int32_t Count = In.I16(FaceFileSkip) + 1;
    FFormat = In.I16(FaceFileSkip + 4);
    // Format 48 has 40-byte records with the coordinates at byte 12, format 26 has 26-byte records
    // with them at byte 4. Size 0 marks another format, refused below.
    const size_t RecordSize = FFormat == 48 ? 40 : FFormat == 26 ? 26 : 0;
    const size_t CoordsAt = FFormat == 48 ? 12 : 4;
    if (RecordSize == 0 || Count < 1 ||
        !In.Fits(FaceFileSkip + 12, RecordSize * static_cast<size_t>(Count)))
      return false;
    for (size_t I = 0; I < static_cast<size_t>(Count); ++I) {
      const size_t At = FaceFileSkip + 12 + I * RecordSize + CoordsAt;
      // The axes are turned by a quarter: the file's point (1, 2, 3) becomes (-2, 1, 3). The
      // mirror plane y = 0 is thus where the file's first coordinate is 0.
      FVertices.emplace_back(-In.F32(At + 4), In.F32(At), In.F32(At + 8));
    }
    return true;
  }

  // An unusable edge file leaves the edges empty.
  void ReadEdges(const std::string& Name) {
    const auto Bytes = LoadFaceFile(Name);
    if (!Bytes) return;
    const TByteView In(*Bytes);
    if (!In.Fits(FaceFileSkip, 2) || In.I16(FaceFileSkip) < 1) return;
    const int32_t Count = In.I16(FaceFileSkip);
    std::vector<TEaseEdge> Edges;
    // The first record is at byte 66. A record is a two-byte text length, the text, and 34 bytes
    // that hold the two vertex indexes at 10 and 14.
    size_t At = FaceFileSkip + 2 + 46;
    for (int32_t K = 0; K < Count; ++K) {
      if (!In.Fits(At, 2) || In.I16(At) < 0) return;
      const size_t Length = static_cast<size_t>(In.I16(At));
      At += 2;
      if (!In.Fits(At, Length + 34)) return;
      const std::string Text(reinterpret_cast<const char*>(In.Data() + At), Length);
      At += Length;
      TEaseEdge E;
      // The first character is skipped and the rest must be a whole number: "e12" gives 12, "e"
      // alone gives no number, and "e1x" makes the file unusable.
      if (Text.size() <= 1) {
        E.eNo = INT_MIN;
      } else {
        const char* First = Text.data() + 1;
        const char* Last = Text.data() + Text.size();
        const auto [End, Ec] = std::from_chars(First, Last, E.eNo);
        if (Ec != std::errc() || End != Last) return;
      }
      E.intEdge[0] = In.I16(At + 10);
      E.intEdge[1] = In.I16(At + 14);
      At += 34;
      if (!ValidIndex(E.intEdge[0]) || !ValidIndex(E.intEdge[1])) return;
      Edges.push_back(E);
    }
    for (const TEaseEdge& E : Edges) AddEdge(E);
    FEdgeFile = true;
    if (HasNegative(FEdges)) AddMirrorEdges();
  }

  // An unusable face file leaves the faces empty.
  void ReadFaces(const std::string& Name) {
    const auto Bytes = LoadFaceFile(Name);
    if (!Bytes) return;
    const TByteView In(*Bytes);
    if (!In.Fits(FaceFileSkip, 2) || In.I16(FaceFileSkip) < 1) return;
    const int32_t Count = In.I16(FaceFileSkip);
    std::vector<TEaseFace> Faces;
    if (FFormat == 48) {
      size_t At = FaceFileSkip + 2 + 200;
      for (int32_t K = 0; K < Count; ++K) {
        // Each face is found by its signature: a count a, then 1 and a + 1.
        while (In.Fits(At, 8) &&
               !(In.I16(At + 4) == 1 && In.I16(At + 6) == In.I16(At) + 1 && In.I16(At) >= 0))
          ++At;
        if (!In.Fits(At, 8)) return;
        // With a = 4 there are 5 indexes, at bytes 14, 18, 22, 26 and 30, and the face ends at
        // byte 32, because the last index has no filler after it. N is at least 1, so front() and
        // back() below have an element.
        const size_t N = static_cast<size_t>(In.I16(At)) + 1;
        if (!In.Fits(At + 14, 4 * N - 2)) return;
        TEaseFace F{K + 1, {}};
        for (size_t J = 0; J < N; ++J) F.corn.push_back(In.I16(At + 14 + 4 * J));
        At += 14 + 4 * N - 2;
        Faces.push_back(std::move(F));
      }
    } else {
      if (!In.Fits(FaceFileSkip + 4, 2) || In.I16(FaceFileSkip + 4) < 0) return;
      // The header gives the record size. A record has its index count less one at byte 94 and the
      // indexes from byte 96, so 5 indexes need at least 106 bytes.
      const size_t RecordSize = static_cast<size_t>(In.I16(FaceFileSkip + 4));
      const size_t Base = FaceFileSkip + 12;
      for (int32_t K = 0; K < Count; ++K) {
        const size_t At = Base + static_cast<size_t>(K) * RecordSize;
        if (!In.Fits(At + 94, 2) || In.I16(At + 94) < 0) return;
        const size_t N = static_cast<size_t>(In.I16(At + 94)) + 1;
        // A face's indexes lie inside its own record, so that faces cannot share bytes and
        // their number stays within what the file holds.
        if (96 + 2 * N > RecordSize || !In.Fits(At + 96, 2 * N)) return;
        TEaseFace F{K + 1, {}};
        for (size_t J = 0; J < N; ++J) F.corn.push_back(In.I16(At + 96 + 2 * J));
        Faces.push_back(std::move(F));
      }
    }
    for (TEaseFace& F : Faces) {
      // A face is closed: it ends where it began; the closing index is dropped.
      if (F.corn.front() != F.corn.back()) return;
      F.corn.pop_back();
      if (!std::all_of(F.corn.begin(), F.corn.end(), [&](int32_t I) { return ValidIndex(I); }))
        return;
    }
    FFaces = std::move(Faces);
    if (std::any_of(FFaces.begin(), FFaces.end(), [](const TEaseFace& F) {
          return std::any_of(F.corn.begin(), F.corn.end(), [](int32_t I) { return I < 0; });
        }))
      AddMirrorFaces();
  }

  TLSP_Drawing Drawing() {
    // Every side of every face is an edge too.
    for (const TEaseFace& F : FFaces)
      for (size_t J = 0; J < F.corn.size(); ++J) {
        // The last corner joins the first again: corners 1, 2, 3 give the sides 1-2, 2-3 and 3-1.
        // A side that is already an edge, in either direction, is not added.
        const int32_t A = F.corn[J], B = F.corn[(J + 1) % F.corn.size()];
        if (!HasEdge(A, B)) AddEdge({INT_MAX, {A, B}});
      }
    TLSP_Drawing D;
    for (const TEaseFace& F : FFaces) {
      TLSP_Face Face{{}, CabinetFaceColor};
      for (const int32_t I : F.corn) Face.Pts.push_back(Vertex(I));
      D.LSP_Faces.push_back(std::move(Face));
    }
    if (FEdgeFile || !FEdges.empty())
      for (const TEaseEdge& E : FEdges) {
        const TLSP_Edge L{Vertex(E.intEdge[0]), Vertex(E.intEdge[1]), E.intEdge[0], E.intEdge[1],
                          0};
        D.LSP_FaceEdges.push_back(L);
        D.LSP_FaceEdges.back().Color = CabinetFaceEdgeColor;
        D.LSP_Edges.push_back(L);
        D.LSP_Edges.back().Color = CabinetOutlineColor;
      }
    return D;
  }

 private:
  // 4 vertices allow the indexes -3 to 3. The magnitude is taken in 64 bits because -INT_MIN does
  // not fit in 32.
  bool ValidIndex(int32_t I) const {
    const int64_t Magnitude = I < 0 ? -static_cast<int64_t>(I) : I;
    return Magnitude < static_cast<int64_t>(FVertices.size());
  }
  TSPt3D Vertex(int32_t I) const {
    if (I >= 0) return FVertices[static_cast<size_t>(I)];
    const TSPt3D& V = FVertices[static_cast<size_t>(-static_cast<int64_t>(I))];
    return {V.x, -V.y, V.z};
  }
  // The index of the mirrored vertex; a vertex on the plane y = 0 is its own mirror.
  int32_t Mirrored(int32_t I) const {
    return I >= 0 && FVertices[static_cast<size_t>(I)].y == 0 ? I : -I;
  }
  static int32_t NegatedNumber(int32_t N) { return N == INT_MIN ? N : -N; }
  static bool HasNegative(const std::vector<TEaseEdge>& Edges) {
    return std::any_of(Edges.begin(), Edges.end(),
                       [](const TEaseEdge& E) { return E.intEdge[0] < 0 || E.intEdge[1] < 0; });
  }
  bool HasEdge(int32_t A, int32_t B) const {
    return FEdgeKeys.count({std::min(A, B), std::max(A, B)}) != 0;
  }
  // Keeps FEdges and FEdgeKeys in step. It does not refuse a duplicate; callers that want none ask
  // HasEdge first.
  void AddEdge(const TEaseEdge& E) {
    FEdges.push_back(E);
    FEdgeKeys.insert({std::min(E.intEdge[0], E.intEdge[1]), std::max(E.intEdge[0], E.intEdge[1])});
  }
  // With vertices 3 and 4 off the plane, edge 12 from 3 to 4 gives edge -12 from -4 to -3. An edge
  // from 4 to -4 is its own mirror and is not doubled. The size is taken beforehand, so added
  // edges are not mirrored in turn.
  void AddMirrorEdges() {
    const size_t Original = FEdges.size();
    for (size_t K = 0; K < Original; ++K) {
      const TEaseEdge E = FEdges[K];
      const int32_t A = Mirrored(E.intEdge[0]), B = Mirrored(E.intEdge[1]);
      if (!HasEdge(A, B)) AddEdge({NegatedNumber(E.eNo), {std::min(A, B), std::max(A, B)}});
    }
  }
  // Sorting makes the key independent of the first corner and the direction of the face: 12, -3, 5
  // gives "N3_5_12_". The underscores keep 1, 12 apart from 11, 2.
  static std::string FaceKey(std::vector<int32_t> Indexes) {
    std::sort(Indexes.begin(), Indexes.end());
    std::string Key;
    for (const int32_t I : Indexes) {
      if (I < 0) Key.push_back('N');
      Key.append(std::to_string(I < 0 ? -static_cast<int64_t>(I) : I));
      Key.push_back('_');
    }
    return Key;
  }
  // The mirror key is built with Mirrored, so a face lying in the plane y = 0, or one that spans
  // both halves evenly such as 1, 2, -2, -1, finds its own key in the set and gets no copy.
  void AddMirrorFaces() {
    std::set<std::string> Keys;
    for (const TEaseFace& F : FFaces) Keys.insert(FaceKey(F.corn));
    const size_t Original = FFaces.size();
    for (size_t K = 0; K < Original; ++K) {
      const TEaseFace F = FFaces[K];
      std::vector<int32_t> MirrorKey;
      for (const int32_t I : F.corn) MirrorKey.push_back(Mirrored(I));
      if (!Keys.insert(FaceKey(MirrorKey)).second) continue;
      TEaseFace M{NegatedNumber(F.FNo), {}};
      for (const int32_t I : F.corn) M.corn.push_back(-I);
      FFaces.push_back(std::move(M));
    }
  }

  int32_t FFormat = 0;
  std::vector<TSPt3D> FVertices;
  std::vector<TEaseEdge> FEdges;
  std::set<std::pair<int32_t, int32_t>> FEdgeKeys;  // both indexes, the smaller first
  std::vector<TEaseFace> FFaces;
  bool FEdgeFile = false;
};

}  // namespace

TLSP_Drawing ReadEaseFaceFiles(const std::string& BaseName) {
  TEaseCabinet Cabinet;
  if (!Cabinet.ReadVertices(BaseName + ".fvt")) return {};
  Cabinet.ReadEdges(BaseName + ".fed");
  Cabinet.ReadFaces(BaseName + ".ffc");
  return Cabinet.Drawing();
}

// ---- balloon-table cabinet --------------------------------------------------------------------------

namespace {

// A solid between two rectangles across x: Back at x = Xb with y Yb0..Yb1 and z Zb0..Zb1, and
// the front the same at Xf. Its 12 edges and 6 sides, all in the cabinet colour.
void AddSolid(TLSP_Drawing& D, const float (&Back)[5], const float (&Front)[5]) {
  // The corners run round the rectangle, so neighbours in the list, and the last with the first,
  // share a side.
  auto Corners = [](const float (&R)[5]) {
    return std::vector<TSPt3D>{{R[0], R[1], R[3]}, {R[0], R[2], R[3]}, {R[0], R[2], R[4]},
                               {R[0], R[1], R[4]}};
  };
  const std::vector<TSPt3D> B = Corners(Back), F = Corners(Front);
  for (size_t I = 0; I < 4; ++I) {
    const size_t J = (I + 1) % 4;
    D.LSP_Edges.push_back({B[I], B[J], 0, 0, CabinetFaceColor});
    D.LSP_Edges.push_back({F[I], F[J], 0, 0, CabinetFaceColor});
    D.LSP_Edges.push_back({B[I], F[I], 0, 0, CabinetFaceColor});
  }
  D.LSP_Faces.push_back({B, CabinetFaceColor});
  D.LSP_Faces.push_back({F, CabinetFaceColor});
  for (size_t I = 0; I < 4; ++I) {
    const size_t J = (I + 1) % 4;
    D.LSP_Faces.push_back({{B[I], B[J], F[J], F[I]}, CabinetFaceColor});
  }
}

// Reads forward through the table. Take, I32 and Point return false and stay where they are when
// the bytes run out; FirstSingle makes no test, so Fits must be asked first.
class TCabinetCursor {
 public:
  TCabinetCursor(TByteView In, size_t At) : FIn(In), FAt(At) {}
  bool Fits(size_t N) const { return FIn.Fits(FAt, N); }
  bool Take(size_t N) {
    if (!Fits(N)) return false;
    FAt += N;
    return true;
  }
  bool I32(int32_t& V) { return FIn.Fits(FAt, 4) && (V = FIn.I32(FAt), Take(4)); }
  bool Point(TSPt3D& P) {
    if (!FIn.Fits(FAt, 12)) return false;
    P = {FIn.F32(FAt), FIn.F32(FAt + 4), FIn.F32(FAt + 8)};
    return Take(12);
  }
  // A count of records of Size bytes that the rest of the file can hold.
  bool Count(int32_t& N, size_t Size) {
    // The count is tested before it sizes a list or a loop: 1000 records of 28 bytes pass only
    // with 28000 bytes left.
    return I32(N) && N >= 0 && FIn.Fits(FAt, static_cast<size_t>(N) * Size);
  }
  bool Edges(TLSP_Edges& Edges) {
    int32_t N = 0;
    if (!Count(N, 28)) return false;
    for (int32_t K = 0; K < N; ++K) {
      TLSP_Edge E;
      if (!Point(E.Pt1) || !Point(E.Pt2) || !I32(E.Pt1No)) return false;
      Edges.push_back(E);
    }
    return true;
  }
  float FirstSingle() const { return FIn.F32(FAt); }

 private:
  TByteView FIn;
  size_t FAt;
};

// The reads follow the order in the file: an optional 532-byte block, two integers with optional
// bytes, edges, faces, face edges. Leaving one out would shift all that follow. False may come
// when D is already partly filled, so the caller must then drop D.
bool ReadCabinetBlock(TByteView In, TLSP_Drawing& D) {
  if (!In.Fits(0, RawBandBlockAt)) return false;
  const size_t Info = TableHeadSize;
  const int32_t Type = In.I32(0), InfoType = In.I32(Info + InfoTypeAt),
                Kind = In.I32(Info + InfoCabinetKindAt);
  const uint32_t Flags = static_cast<uint32_t>(In.I32(Info + InfoFlagsAt));
  if (InfoType > 2 || Kind == 0 || (Type != CF1TypeCode && Type != CF2TypeCode)) return false;
  TCabinetCursor C(In, RawBandBlockAt + (Type == CF1TypeCode ? CF1Shape : CF2Shape).BandBlockSize);
  float OffsetX = 0;
  if ((Flags & InfoFlagPhaseData) != 0) {
    // A 532-byte block whose first Single, negated, moves the cabinet along x.
    if (!C.Fits(532)) return false;
    OffsetX = -C.FirstSingle();
    C.Take(532);
  }
  int32_t K = 0, N = 0;
  if (!C.I32(K) || !C.I32(N)) return false;
  // The second integer is a number of bytes to pass over. Testing N > 0 keeps a negative one from
  // becoming a huge size_t.
  if ((K == 1 || K == 2) && N > 0 && !C.Take(static_cast<size_t>(N))) return false;
  auto Cab = [&](size_t At, size_t I) { return In.F32(Info + At + 4 * I); };
  // Kind is a set of bits: 1 box, 2 trapezoid, 4 edges listed in the file, 8 faces listed in the
  // file. With 5 the box supplies the faces and the file the outline; with 3 the trapezoid wins.
  const bool Trapezoid = (Kind & 2) != 0, Box = (Kind & 1) != 0;
  TLSP_Drawing Solid;
  if (Trapezoid) {
    // The ten values are back and front x, then the y limits of the back and of the front, then
    // their z limits in the same order.
    const float Back[5] = {Cab(InfoTrapezoidalCabinetAt, 0), Cab(InfoTrapezoidalCabinetAt, 2),
                           Cab(InfoTrapezoidalCabinetAt, 3), Cab(InfoTrapezoidalCabinetAt, 6),
                           Cab(InfoTrapezoidalCabinetAt, 7)};
    const float Front[5] = {Cab(InfoTrapezoidalCabinetAt, 1), Cab(InfoTrapezoidalCabinetAt, 4),
                            Cab(InfoTrapezoidalCabinetAt, 5), Cab(InfoTrapezoidalCabinetAt, 8),
                            Cab(InfoTrapezoidalCabinetAt, 9)};
    AddSolid(Solid, Back, Front);
  } else if (Box) {
    auto R = [&](size_t I) { return Cab(InfoRectangularCabinetAt, I); };
    const float Back[5] = {R(0), R(1), R(4), R(2), R(5)};
    const float Front[5] = {R(3), R(1), R(4), R(2), R(5)};
    AddSolid(Solid, Back, Front);
  }
  if ((Kind & 4) != 0) {
    if (!C.Edges(D.LSP_Edges)) return false;
  } else {
    D.LSP_Edges = Solid.LSP_Edges;
  }
  if ((Kind & 8) != 0) {
    int32_t Faces = 0;
    // Each face needs at least its colour and its point count.
    if (!C.Count(Faces, 8)) return false;
    for (int32_t F = 0; F < Faces; ++F) {
      TLSP_Face Face;
      int32_t Color = 0, Points = 0;
      if (!C.I32(Color) || !C.Count(Points, 12)) return false;
      Face.Color = static_cast<TColor>(Color);
      Face.Pts.resize(static_cast<size_t>(Points));
      for (TSPt3D& P : Face.Pts)
        if (!C.Point(P)) return false;
      D.LSP_Faces.push_back(std::move(Face));
    }
    if (!C.Edges(D.LSP_FaceEdges)) return false;
  } else if (Trapezoid || Box) {
    D.LSP_Faces = Solid.LSP_Faces;
    D.LSP_FaceEdges = D.LSP_Edges;
    for (TLSP_Edge& E : D.LSP_FaceEdges) E.Color = CabinetFaceEdgeColor;
  }
  for (TLSP_Face& F : D.LSP_Faces)
    for (TSPt3D& P : F.Pts) P.x += OffsetX;
  return true;
}

}  // namespace

TLSP_Drawing ReadTableCabinet(const std::string& FileName) {
  std::vector<uint8_t> Bytes;
  std::string Error;
  TLSP_Drawing D;
  if (!LoadDirectivityBytes(FileName, Bytes, Error) || !ReadCabinetBlock(TByteView(Bytes), D))
    return {};
  return D;
}

bool ReadCabinetDrawing(const std::string& DirectivityFileName, TLSP_Drawing& Drawing) {
  if (!platform::FileExistsCI(DirectivityFileName)) return false;
  const std::string Ext = UpperExtension(DirectivityFileName);
  // Emptying the drawing keeps a cabinet from an earlier file from staying in it.
  if (Ext == ".SO8")
    Drawing = {};
  else if (Ext == ".LOB")
    Drawing = ReadEaseFaceFiles(WithExtension(DirectivityFileName, ""));
  else
    Drawing = ReadTableCabinet(DirectivityFileName);
  return true;
}

}  // namespace telvo
