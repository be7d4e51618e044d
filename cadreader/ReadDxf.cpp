/*
 * Turns a drawing or model file into a text geometry file of numbered points and surfaces grouped
 * by layer. The reader chosen by file type fills raw stores; a compile pass then gives their
 * points numbers in one shared corner list and builds faces and polygons from those numbers.
 * Clean-up, clipping, the change of axes and the placing of the origin follow, and the text is
 * written last. The order matters: the raw stores must outlive a repeated compile pass, and the
 * points in use are known only after the last removal. A shared cancel flag is tested between the
 * steps.
 */
#include "cadreader/ReadDxf.h"

#include "cadreader/DxfParamsOptions.h"

#include <algorithm>
#include <array>
#include <map>
#include <numbers>
#include <chrono>
#include <cmath>
#include <ctime>
#include <unordered_map>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/MessagePump.h"
#include "core/TextHelpers.h"
#include "platform/TextCodec.h"

namespace telvo::cadreader {

namespace {

constexpr const char* NoSurfaceMessage =
    "No relevant surface information, unable to create surface file!\r\n\r\nNote!\r\nIf wrong "
    "unit e.g. millimetres instead of metres was chosen,\r\n  then surfaces may have been "
    "discarded because they appeared to be smaller than max. point margin.";

constexpr const char* LayerColours[] = {"Blue",   "Fuchsia", "Gray",    "Green",     "Lime",
                                        "Maroon", "Navy",    "Olive",   "Purple",    "SkyBlue",
                                        "Teal",   "MoneyGreen", "Aqua", "White",     "Cream"};

int32_t RoundPercent(double V) { return static_cast<int32_t>(std::nearbyint(V)); }

// The layer colours from the twelfth layer on come from this generator, reset for every file, so
// that an import gives the same colours every time.
class TColourGenerator {
 public:
  double Next() {
    FState = FState * 134775813u + 1u;
    return FState / 4294967296.0;
  }

 private:
  uint32_t FState = 132523;
};

// Repeated neighbours (the loop taken as cyclic) removed until none is left or two corners remain.
void RemoveRepeatedCorners(TCornerNumberArr& C) {
  bool Deleted = true;
  while (Deleted && C.size() > 2) {
    Deleted = false;
    for (size_t P = 0; P < C.size() && C.size() > 2;) {
      if (C[(P + 1) % C.size()] == C[P]) {
        C.erase(C.begin() + static_cast<std::ptrdiff_t>(P));
        Deleted = true;
      }
      // After an erase the next corner has already moved into P and this step passes over it,
      // which is why passes repeat: 5, 5, 5, 7, 8 loses one 5 in the first pass and another in the
      // second.
      ++P;
    }
  }
}

// A loop that still has three different corners; 1, 2, 1, 2 encloses nothing.
bool HasThreeCorners(const TCornerNumberArr& C) {
  TCornerNumberArr S = C;
  std::sort(S.begin(), S.end());
  return std::unique(S.begin(), S.end()) - S.begin() >= 3;
}

// Corner numbers count from 0 in memory and from 1 in the file, matching the numbers on the Pt
// lines.
std::string CornerLine(const TCornerNumberArr& C) {
  std::string Line = "\t";
  for (int32_t N : C) Line += std::to_string(N + 1) + "\t";
  return Line;
}

std::string NowText(const char* Format) {
  const std::time_t T = std::time(nullptr);
  std::tm Tm{};
  localtime_r(&T, &Tm);
  char Buf[32];
  std::strftime(Buf, sizeof Buf, Format, &Tm);
  return Buf;
}

}  // namespace

// One table of kinds for the library and the dialog that calls it.
int GetDxfFileTypeIndex(const std::string& FileName) { return telvo::GetDxfFileTypeIndex(FileName); }

// One decimal finer than the margin's order of magnitude: 0.01 gives 1 + 2 = 3, and 0.002 gives 4,
// as its logarithm of about -2.7 rounds to -3. The margin must be above zero; a margin of 100
// gives -1.
int32_t DecimalsForPointMargin(double Margin) {
  const float L = std::log10(static_cast<float>(Margin));
  return 1 - static_cast<int32_t>(std::nearbyint(L));
}

// V rounded to Decimals decimals (halves to even), trailing zeros removed, with a point. The
// common magnitudes are written from the rounded whole number directly, the same digits as
// FloatToStrTrimmed gives them; very small and very large values take its exponent forms.
std::string FormatParCoordinate(int32_t Decimals, double V) {
  if (Decimals >= 0 && Decimals <= 9) {
    static constexpr long double Pow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    const long double R = std::nearbyint(static_cast<long double>(V) * Pow10[Decimals]);
    const long double Abs = std::fabs(R / Pow10[Decimals]);
    if (R == 0) return "0";
    // The upper limit keeps the whole number well inside int64_t. A NaN fails this test too and
    // goes to the fallback below.
    if (Abs >= 1e-3L && std::fabs(R) < 1e15L) {
      int64_t N = static_cast<int64_t>(std::fabs(R));
      const int64_t Scale = static_cast<int64_t>(Pow10[Decimals]);
      std::string S = R < 0 ? "-" : "";
      S += std::to_string(N / Scale);
      int64_t Frac = N % Scale;
      if (Frac != 0) {
        std::string F = std::to_string(Frac);
        // The remainder has lost the leading zeros of the fraction: 1.05 with 3 decimals becomes
        // 1050, leaving 50, which is padded to 050 and then trimmed to 05, giving 1.05.
        F.insert(0, static_cast<size_t>(Decimals) - F.size(), '0');
        F.erase(F.find_last_not_of('0') + 1);
        S += "." + F;
      }
      return S;
    }
  }
  return ReplaceChar(FloatToStrTrimmed(Decimals, V), ',', '.');
}

// Each of the four characters becomes an underscore, so A;B is written as A_B. A layer name must
// pass through here wherever it is written, or the block lines and the surface lines would name
// different layers.
std::string SafeParName(const std::string& Name) {
  std::string S = Name;
  for (char& C : S)
    if (C == ';' || C == '{' || C == '}' || C == '"') C = '_';
  return S;
}

TReadDxf::TReadDxf(const TImportOptions& Options, uint8_t* AIsCanceled, TImportEvents AEvents)
    : Opt(Options),
      IsCanceled(AIsCanceled),
      Events(std::move(AEvents)),
      DbleDictOfLayerNameLayerNo(Options.UpperCaseLayerNames) {
  // Written as a negated comparison so that NaN, which fails every >=, is replaced as well.
  if (!(Opt.AcceptableWarp >= 1e-5)) Opt.AcceptableWarp = 1e-5;
  if (!(Opt.AcceptablePointMargin >= 1e-5)) Opt.AcceptablePointMargin = 1e-5;
  // A margin beyond any room would only make one corner of everything.
  if (!std::isfinite(Opt.AcceptablePointMargin)) Opt.AcceptablePointMargin = 1e-5;
  customScaleFactor = Opt.ScaleFactor;
  ScaleFactor = Opt.ScaleFactor;
  NumbOfDecInOutPut = DecimalsForPointMargin(Opt.AcceptablePointMargin);
}

TReadDxf::~TReadDxf() = default;

// Each call also lets pending messages run, so the cancel flag may have changed by the time it
// returns.
void TReadDxf::SendStatusString(const std::string& Text, int32_t Progress) {
  if (Events.StatusString) Events.StatusString(Progress, Text);
  ProcessPendingMessages();
}

void TReadDxf::AddReportLine(const std::string& Label, int64_t Number) {
  ReportString += "\r\n" + Label + "\t" + std::to_string(Number);
}

void TReadDxf::ReadAndTranslateFile() {
  const int Kind = GetDxfFileTypeIndex(Opt.DxfFileName);
  SendStatusString("Loading " + Opt.DxfFileName, 0);
  bool ReadOk = true;
  if (Kind == 7) {
    ScaleFactor = customScaleFactor;
    ReadOk = ReadCADFile();
  } else if (Kind == 1 || Kind == 2) {
    ReadOk = ReadDxfDrawing();
  } else if (Kind >= 3 && Kind <= 6) {
    ReadOk = ReadMeshFile();
  } else if (Kind >= 8) {
    ReadOk = ReadSolidFile();
  }
  if (!ReadOk || Canceled()) return;
  if (!CompilePass()) return;

  // Kept until here because CompilePass may run over them again with another factor; from now on
  // only the numbered stores are used.
  RawLSurfs.clear();
  RawPolygons.clear();
  Raw3DFaces.clear();

  if (!Canceled()) {
    if (Opt.AddSurfaces) {
      SendStatusString("Sorting layers and surfaces", 0);
      // RemoveDuplicateFaces keeps the last of equal faces, so this sort decides which one
      // survives and has to come first.
      DxfSurfaceNumberAndCornerList.SortByAreaAndLayer();
      if (!Canceled()) RemoveDuplicateFaces();
      if (!Canceled()) GlueCoplanarSurfaces();
      if (!Canceled()) AddReportLine("Polygon surfaces after gluing:", IndexedPolygons.Count());
      if (!Canceled()) RemoveDuplicateSurfaces();
    } else {
      RemoveDuplicateFaces();
      if (!Canceled()) FacesToSurfaces();
    }
  }
  if (!Canceled()) {
    // The clipping box is compared before the axes are changed or the origin is moved.
    RemoveSurfacesOutsideBox();
    // Has to follow the last removal of surfaces: PlaceOrigin and the writer ask it which points
    // are still in use.
    IndexedPolygons.CreateDictOfActivePointNo();
    DxfCornerList->ChangeCoordSys(Opt.CoordSys, Opt.InvertX, Opt.InvertY, Opt.InvertZ);
    PlaceOrigin();
    WriteParFile();
  }
  // The counts gathered by ReadCADEntity are joined into text such as 2 3DSOLID, 1 BODY.
  if (!AcisEntities.empty()) {
    std::string Kinds;
    for (const auto& [Name, Count] : AcisEntities)
      Kinds += (Kinds.empty() ? "" : ", ") + std::to_string(Count) + " " + Name;
    ShowMessageDlg("The drawing holds ACIS solid data (" + Kinds +
                       "), which cannot be read on this system; these entities were left out.",
                   TMsgDlgType::mtWarning, mbOK);
  }
}

// One compile pass, repeated with the new factor when the user picks another unit for a model
// of the wrong size. False when the run goes straight to its end.
bool TReadDxf::CompilePass() {
  for (;;) {
    // Each round starts with an empty corner list and empty numbered stores, because corners made
    // with the old factor do not fit the new one.
    DxfCornerList = std::make_unique<TDxfCornerList>(Opt.AcceptablePointMargin, ScaleFactor);
    IndexedPolygons.Clear();
    DxfSurfaceNumberAndCornerList.Clear();
    if (Canceled()) return false;
    AddReportLine("Raw Loop Surfaces:", static_cast<int64_t>(RawLSurfs.size()));
    CompileRawLoopSurfaces();
    AddReportLine("Compiled Loop Surfaces:", IndexedPolygons.Count());
    if (Canceled()) return false;
    AddReportLine("Raw polygons with more than 4 points:", static_cast<int64_t>(RawPolygons.size()));
    const int32_t Before = IndexedPolygons.Count();
    CompilePolygons();
    AddReportLine("Compiled polygons with more than 4 points:", IndexedPolygons.Count() - Before);
    if (Canceled()) return false;
    AddReportLine("Raw surfaces with 3 and 4 points:", static_cast<int64_t>(Raw3DFaces.size()));
    CompileRaw3DFaces();
    AddReportLine("Compiled surfaces with 3 and 4 points:", DxfSurfaceNumberAndCornerList.Count());
    if (Canceled()) return false;
    DxfCornerList->AverageMastersForFinalDxfCornerList();
    // Without points there is no size to check; WriteParFile reports the missing surfaces later.
    if (DxfCornerList->Empty()) return true;
    switch (CheckModelSize()) {
      case TSizeCheck::Pass: return true;
      case TSizeCheck::Cancel: return false;
      case TSizeCheck::Recompile: break;
    }
  }
}

bool TReadDxf::ReadDxfDrawing() {
  const bool Dwg = GetDxfFileTypeIndex(Opt.DxfFileName) == 2;
  if (Dwg || IsBinaryDxf(Opt.DxfFileName)) {
    ShowMessageDlg(Dwg ? DwgNotReadableMessage : BinaryDxfNotReadableMessage,
                   TMsgDlgType::mtError, mbOK);
    // Setting the flag as well as returning false lets the caller of the import see that no file
    // was made.
    SetCanceled();
    return false;
  }
  DxfDrawing = std::make_unique<TDxfDrawing>(Opt.NCircle);
  std::string Error;
  if (!DxfDrawing->LoadFromFile(Opt.DxfFileName, Error)) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    SetCanceled();
    return false;
  }
  // An empty file, or one that is no ASCII DXF, reads as a drawing without anything in it: say
  // that, rather than ask for the units of a drawing that is not there.
  if (DxfDrawing->Model.Items.empty() && DxfDrawing->ModelEntities.empty() && DxfDrawing->Blocks.empty() &&
      DxfDrawing->Layers.empty() && DxfDrawing->InsUnits == 0) {
    ShowMessageDlg("The file " + Opt.DxfFileName +
                       " holds no drawing: it is empty or is not an ASCII DXF file.",
                   TMsgDlgType::mtError, mbOK);
    SetCanceled();
    return false;
  }
  if (!SettleDrawingUnits(DxfDrawing->InsUnits)) return false;
  SendStatusString("Creating Surface model for Telvo", 0);
  int64_t Count = 0;
  const bool Whole =
      DxfDrawing->Iterate([this, &Count](const TCadEntity& E, const TCadIterateParams& P) {
        // Stored before the entity is read, since ToWorld takes the insert's matrix from here.
        FCADParams = P;
        ReadCADEntity(E);
        return ++Count % 100 != 0 || !Canceled();
      });
  FCADParams = TCadIterateParams{};
  if (!Whole)
    ShowMessageDlg("The drawing's block inserts expand into more than " +
                       std::to_string(MaxIteratedEntities) +
                       " entities; the entities beyond them were left out.",
                   TMsgDlgType::mtWarning, mbOK);
  if (HatchesWithSplines > 0)
    AddReportLine("Hatched areas with spline edges not read:", HatchesWithSplines);
  if (!AcisEntities.empty()) {
    int64_t Total = 0;
    for (const auto& Entry : AcisEntities) Total += Entry.second;
    AddReportLine("ACIS entities not read (REGION, 3DSOLID, BODY):", Total);
  }
  DxfDrawing.reset();
  return !Canceled();
}

// ---- Stores ----

void TReadDxf::AddRaw3DFace(bool IsPFace, bool DoScale, T3DFaceInfo Face, int32_t Tag) {
  Face.UniqueTagNo = Tag;
  Face.IsPFace = IsPFace;
  Face.DoScale = DoScale;
  Raw3DFaces.push_back(Face);
}

void TReadDxf::AddRawPolygon(bool DoScale, TRawPolygon Polygon) {
  TCoordinatesArray& P = Polygon.Pts;
  bool Removed = true;
  // A point on the line between its neighbours is removed, and passes repeat because each removal
  // gives the neighbours new partners. The outline (0,0), (1,0), (2,0), (2,2), (0,2) loses (1,0)
  // and goes on as a face with four corners.
  while (Removed && P.size() > 3) {
    Removed = false;
    for (size_t I = 0; P.size() > 2 && I + 2 <= P.size(); ++I) {
      const size_t N = P.size();
      if (IsPointOnLine(P[I], P[(I + 2) % N], 1e-5, P[(I + 1) % N])) {
        P.erase(P.begin() + static_cast<std::ptrdiff_t>((I + 1) % N));
        Removed = true;
      }
    }
  }
  if (P.size() < 3) return;
  if (P.size() <= 4) {
    T3DFaceInfo Face;
    // A triangle repeats its last corner: for I = 3 the index is min(3, 2) = 2. CompileRaw3DFace
    // recognises the coinciding third and fourth corners.
    for (size_t I = 0; I < 4; ++I) Face.Points[I] = P[std::min(I, P.size() - 1)];
    Face.LayerNo = Polygon.LayerNo;
    AddRaw3DFace(false, DoScale, Face, NextUniqueTagNo());
    return;
  }
  Polygon.UniqueTagNo = NextUniqueTagNo();
  Polygon.DoScale = DoScale;
  RawPolygons.push_back(std::move(Polygon));
}

void TReadDxf::AddRawFaceFromList(const TCoordinatesArray& Points, const std::string& LayerName,
                                  bool DoScale) {
  if (Points.size() < 3) return;
  T3DFaceInfo Face;
  for (size_t I = 0; I < 3; ++I) Face.Points[I] = Points[I];
  // A fourth corner is taken only from a list of exactly four points; otherwise the third is
  // repeated and the face is a triangle.
  Face.Points[3] = Points.size() == 4 ? Points[3] : Points[2];
  Face.LayerNo = DbleDictOfLayerNameLayerNo.getLayerNo(LayerName);
  AddRaw3DFace(false, DoScale, Face, NextUniqueTagNo());
}

void TReadDxf::AddRawPolygonFromList(const TCoordinatesArray& Points, const std::string& LayerName,
                                     bool DoScale) {
  TRawPolygon P;
  P.Pts = Points;
  P.LayerNo = DbleDictOfLayerNameLayerNo.getLayerNo(LayerName);
  AddRawPolygon(DoScale, std::move(P));
}

// ---- Faces ----

void TReadDxf::CompileRaw3DFaces() {
  const size_t Count = Raw3DFaces.size();
  for (size_t I = 0; I < Count; ++I) {
    if (I % 100 == 0) {
      if (Canceled()) return;
      SendStatusString("Compiling raw surfaces " + std::to_string(I + 1),
                       RoundPercent(double(I + 1) / double(Count) * 100));
    }
    if (Raw3DFaces[I].LayerNo >= 0) CompileRaw3DFace(Raw3DFaces[I]);
  }
}

namespace {

// Heron's formula in single precision.
float TriangleArea(const TDxfPt3D& P, const TDxfPt3D& Q, const TDxfPt3D& R) {
  const float A = static_cast<float>(Distance(P, Q)), B = static_cast<float>(Distance(Q, R)),
              C = static_cast<float>(Distance(R, P));
  const float S = (A + B + C) / 2;
  const float Prod = S * (S - A) * (S - B) * (S - C);
  // Rounding can push the product of a sliver below zero, where the root would be NaN. Sides 3, 4
  // and 5 give S = 6, a product of 36 and an area of 6.
  return Prod > 0 ? std::sqrt(Prod) : 0.0f;
}

// The angle between two vectors.
double AngleBetween(const TDxfPt3D& U, const TDxfPt3D& V) {
  const double C = DotProduct(U, V) / (VectorLength(U) * VectorLength(V));
  return std::acos(std::clamp(C, -1.0, 1.0));
}

struct TPt2 {
  double x, y;
};

// The two remaining axes keep their cyclic order, y-z, z-x, x-y, and Lift undoes exactly this
// order, so the two must be changed together.
TPt2 Project(const TDxfPt3D& P, int DroppedAxis) {
  switch (DroppedAxis) {
    case 0: return {P.y, P.z};
    case 1: return {P.z, P.x};
    default: return {P.x, P.y};
  }
}

// Segment 1 (A1, A2) crosses segment 2 (B1, B2): A1 and A2 on both sides of segment 2's line,
// the crossing within segment 2. X receives the crossing.
bool IntersectSegments2D(TPt2 A1, TPt2 A2, TPt2 B1, TPt2 B2, TPt2& X) {
  auto Eq = [](TPt2 P, TPt2 Q) { return P.x == Q.x && P.y == Q.y; };
  if (Eq(A1, A2) || Eq(B1, B2)) return false;
  if (Eq(A1, B1) || Eq(A1, B2) || Eq(A2, B1) || Eq(A2, B2)) return false;
  const double Len = std::hypot(B2.x - B1.x, B2.y - B1.y);
  const double Dx = (B2.x - B1.x) / Len, Dy = (B2.y - B1.y) / Len;
  // U runs along segment 2 from B1 and V across it, so the crossing is where V is zero. Segment
  // (1,-1) to (1,1) against (0,0) to (2,0) has V from -1 to 1 and T = 1, giving (1,0).
  auto U = [&](TPt2 P) { return (P.x - B1.x) * Dx + (P.y - B1.y) * Dy; };
  auto V = [&](TPt2 P) { return -(P.x - B1.x) * Dy + (P.y - B1.y) * Dx; };
  const double U1 = U(A1), V1 = V(A1), U2 = U(A2), V2 = V(A2);
  if (!((V1 < 0 && V2 >= 0) || (V2 < 0 && V1 >= 0))) return false;
  const double T = U1 + (U2 - U1) * (0 - V1) / (V2 - V1);
  if (!(T >= 0 && T <= Len)) return false;
  X = {B1.x + T * Dx, B1.y + T * Dy};
  return true;
}

}  // namespace

void TReadDxf::CompileRaw3DFace(const T3DFaceInfo& Face) {
  TDxfCornerList& L = *DxfCornerList;
  int32_t C[4];
  // The corners enter the shared list even when the face is then rejected; such points can stay
  // unused, and WriteCornerSection can leave them out.
  for (int I = 0; I < 4; ++I) C[I] = L.AddPointIfNotThere(Face.Points[I], Face.DoScale);
  const double M = Opt.AcceptablePointMargin;
  // Returns a copy, so a point stays valid when a crossing is added to the list later.
  auto Pt = [&L](int32_t N) { return L.GetPoint(N); };
  auto Differ = [M](const TDxfPt3D& P, const TDxfPt3D& Q) {
    // Points count as different as soon as one axis alone exceeds the margin, so the zone around a
    // corner is a cube and not a ball.
    return std::fabs(P.x - Q.x) > M || std::fabs(P.y - Q.y) > M || std::fabs(P.z - Q.z) > M;
  };
  // (A - C) x (B - C), made a unit vector when not zero; the result is its length before.
  auto CornerNormal = [&](TDxfPt3D& Out, int32_t A, int32_t B, int32_t Cc) {
    // The length returned is twice the area of the triangle, so zero means that the three corners
    // lie on one line.
    Out = CrossProduct(Pt(A) - Pt(Cc), Pt(B) - Pt(Cc));
    const double Len = VectorLength(Out);
    if (Len != 0) Out = Out * (1 / Len);
    return Len;
  };
  auto Add = [&](int32_t A, int32_t B, int32_t Cc, int32_t D, float Area) {
    DxfSurfaceNumberAndCornerList.AddNumberAndPointNumbers(Face, A, B, Cc, D, Area, ScaleFactor);
  };
  auto AddTriangle = [&](int32_t A, int32_t B, int32_t Cc) {
    Add(A, B, Cc, -1, TriangleArea(Pt(A), Pt(B), Pt(Cc)));
  };
  TDxfPt3D Nrm;
  const TDxfPt3D P1 = Pt(C[0]), P2 = Pt(C[1]), P3 = Pt(C[2]), P4 = Pt(C[3]);
  // Coinciding neighbours reduce the face to a triangle of the remaining corners. This branch
  // takes the polyface triangles, which arrive with their first corner twice.
  if (!Differ(P1, P2)) {
    if (Differ(P2, P3) && Differ(P3, P4) && Differ(P2, P4) && CornerNormal(Nrm, C[1], C[2], C[3]) != 0)
      AddTriangle(C[1], C[2], C[3]);
    return;
  }
  if (!Differ(P2, P3)) {
    if (Differ(P3, P4) && Differ(P3, P1) && Differ(P4, P1) && CornerNormal(Nrm, C[0], C[2], C[3]) != 0)
      AddTriangle(C[0], C[3], C[2]);
    return;
  }
  if (!Differ(P3, P4) || !Differ(P4, P1)) {
    if (Differ(P1, P3) && CornerNormal(Nrm, C[0], C[1], C[2]) != 0) AddTriangle(C[0], C[1], C[2]);
    return;
  }
  // When opposite corners coincide the outline folds back on itself and encloses nothing.
  if (!Differ(P1, P3) || !Differ(P2, P4)) return;

  // The diagonal goes through the reflex corner of a dart; a convex face takes the other one.
  auto Reflex = [&](int V, int D, int N1, int N2) {
    // In a flat outline that does not cross itself the two angles add up to more than 180 degrees
    // only at a reflex corner.
    const TDxfPt3D Diag = Pt(C[D]) - Pt(C[V]);
    return AngleBetween(Diag, Pt(C[N1]) - Pt(C[V])) + AngleBetween(Diag, Pt(C[N2]) - Pt(C[V])) >
           std::numbers::pi;
  };
  // Turning by one changes the pair that c1 and c3 stand for: 10, 11, 12, 13 becomes 11, 12, 13,
  // 10, so the diagonal joins 11 and 13 instead of 10 and 12.
  if (!Reflex(0, 2, 1, 3) && !Reflex(2, 0, 3, 1)) std::rotate(C, C + 1, C + 4);
  const int32_t c1 = C[0], c2 = C[1], c3 = C[2], c4 = C[3];

  // The second normal is computed only if the first is zero, so Nrm holds the usable one
  // afterwards. If both vanish, all four corners lie on one line.
  if (CornerNormal(Nrm, c2, c4, c3) == 0 && CornerNormal(Nrm, c1, c3, c2) == 0) return;
  // The axis with the largest normal component is dropped, which keeps the projected outline from
  // collapsing and the division in Lift away from zero. On equal size the later axis wins.
  int Axis = 0;
  if (std::fabs(Nrm.y) >= std::fabs(Nrm.x)) Axis = 1;
  if (std::fabs(Nrm.z) >= std::max(std::fabs(Nrm.x), std::fabs(Nrm.y))) Axis = 2;

  // A bow-tie is cut at its crossing into two triangles.
  auto Lift = [&](TPt2 X) {
    // The dropped coordinate from the plane through P1 with the normal.
    const TDxfPt3D Q1 = Pt(c1);
    const double D = -DotProduct(Nrm, Q1);
    // Solves the plane equation for the dropped coordinate; with axis 1 dropped, X.x holds z and
    // X.y holds x, as Project delivers them.
    switch (Axis) {
      case 0: return TDxfPt3D{-(Nrm.y * X.x + Nrm.z * X.y + D) / Nrm.x, X.x, X.y};
      case 1: return TDxfPt3D{X.y, -(Nrm.z * X.x + Nrm.x * X.y + D) / Nrm.y, X.x};
      default: return TDxfPt3D{X.x, X.y, -(Nrm.x * X.x + Nrm.y * X.y + D) / Nrm.z};
    }
  };
  TPt2 X;
  auto Pr = [&](int32_t N) { return Project(Pt(N), Axis); };
  if (IntersectSegments2D(Pr(c4), Pr(c3), Pr(c2), Pr(c1), X)) {
    // The corners in the list are already scaled, so their crossing is added by the call that
    // takes metres; scaling it again would move it.
    const int32_t Cx = L.AddPointInMetresIfNotThere(Lift(X));
    AddTriangle(c1, Cx, c4);
    AddTriangle(c2, Cx, c3);
    return;
  }
  if (IntersectSegments2D(Pr(c1), Pr(c4), Pr(c3), Pr(c2), X)) {
    const int32_t Cx = L.AddPointInMetresIfNotThere(Lift(X));
    AddTriangle(c1, Cx, c2);
    AddTriangle(c3, Cx, c4);
    return;
  }

  TDxfPt3D U1, U2;
  const double N1 = CornerNormal(U1, c1, c3, c2);
  const double N2 = CornerNormal(U2, c3, c1, c4);
  // W1 is the distance of c4 from the plane of c1, c2, c3, and W2 that of c2 from the plane of the
  // other triangle. A triangle without area has a zero normal and so gives a distance of zero.
  const double W1 = std::fabs(DotProduct(Pt(c4) - Pt(c2), U1));
  const double W2 = std::fabs(DotProduct(Pt(c2) - Pt(c4), U2));
  if (N1 <= 0.00001 && N2 <= 0.00001) return;
  // A warped face is split along c1-c3: a unit square with one corner raised by 0.1 gives two
  // triangles. With AddSurfaces flat faces are split too; otherwise they stay whole with four
  // corners.
  if ((W1 > 0.00001 && W2 > 0.00001) || Opt.AddSurfaces) {
    if (N1 > 0.00001) AddTriangle(c1, c2, c3);
    if (N2 > 0.00001) AddTriangle(c3, c4, c1);
    return;
  }
  Add(c1, c2, c3, c4,
      TriangleArea(Pt(c1), Pt(c2), Pt(c3)) + TriangleArea(Pt(c3), Pt(c1), Pt(c4)));
}

// ---- Clean-up ----

void TReadDxf::RemoveDuplicateFaces() {
  auto& Items = DxfSurfaceNumberAndCornerList.Items;
  const size_t Count = Items.size();
  // Equal faces are found through their sorted corner numbers instead of comparing every pair;
  // as with the pairwise search, the last of equal faces stays. Faces of polyface meshes take
  // part only when subtractive polyfaces are not allowed.
  struct TKeyHash {
    size_t operator()(const std::array<int32_t, 4>& K) const {
      uint64_t H = 0;
      for (int32_t V : K) H = (H ^ static_cast<uint32_t>(V)) * 0x100000001B3ull;
      return static_cast<size_t>(H ^ (H >> 31));
    }
  };
  std::unordered_map<std::array<int32_t, 4>, size_t, TKeyHash> Last;
  std::vector<bool> Remove(Count, false);
  int64_t Removed = 0;
  for (size_t Q = Count; Q-- > 0;) {
    if (Q % 100 == 0 && Q > 0) {
      SendStatusString("Removing duplicate surfaces - analysing triangle " +
                           std::to_string(Count - Q) + " - " + std::to_string(Removed) +
                           " surfaces removed",
                       RoundPercent(double(Count - Q) / double(Count) * 100));
    }
    const TLayerNumberAnd3or4Points& F = Items[Q];
    if (F.IsPFace && !Opt.DontAllowSubtractivePolyFace) continue;
    // A triangle carries -1 as its fourth number, so 7, 3, 5, -1 sorts to -1, 3, 5, 7 and cannot
    // equal a face with four corners.
    std::array<int32_t, 4> Key{F.PtNo1, F.PtNo2, F.PtNo3, F.PtNo4};
    std::sort(Key.begin(), Key.end());
    // The walk goes from the end, so the first face stored for a key is the last in the list, and
    // an earlier one with the same key is marked.
    if (!Last.emplace(Key, Q).second) {
      Remove[Q] = true;
      ++Removed;
    }
  }
  if (Removed > 0) {
    size_t W = 0;
    for (size_t I = 0; I < Count; ++I)
      if (!Remove[I]) MoveDown(Items, W++, I);
    Items.resize(W);
  }
  AddReportLine("Duplicate surfaces removed before gluing:", Removed);
}

// Looks at consecutive triples among the first N corners: N = 3 tests one, N = 4 up to two. N must
// not exceed the size of C, and below 3 the answer is false.
bool TReadDxf::HasNonCollinearCorner(const TCornerNumberArr& C, int N) const {
  for (int I = 0; I + 2 < N; ++I) {
    if (!IsPointOnLine(DxfCornerList->GetPoint(C[I]), DxfCornerList->GetPoint(C[I + 2]), 0.00001,
                       DxfCornerList->GetPoint(C[I + 1])))
      return true;
  }
  return false;
}

void TReadDxf::FacesToSurfaces() {
  // The faces are not needed afterwards: their points move over.
  for (TLayerNumberAnd3or4Points& F : DxfSurfaceNumberAndCornerList.Items) {
    if (Canceled()) return;
    TIndexedPolygon P;
    P.LayerNo = F.LayerNo;
    P.UniqueTagNo = F.UniqueTagNo;
    P.OriginalPoints = std::move(F.OriginalPoints);
    P.CornerNumberArr = {F.PtNo1, F.PtNo2, F.PtNo3};
    if (F.PtNo4 != -1) P.CornerNumberArr.push_back(F.PtNo4);
    const int N = static_cast<int>(P.CornerNumberArr.size());
    // Faces whose corners all lie on one line are left out here.
    if ((N == 4 && HasNonCollinearCorner(P.CornerNumberArr, 4)) ||
        HasNonCollinearCorner(P.CornerNumberArr, 3))
      IndexedPolygons.AddPolygon(std::move(P));
  }
}

void TReadDxf::RemoveDuplicateSurfaces() {
  if (!SecondPassDuplCheck) return;
  auto& Items = IndexedPolygons.Items;
  const size_t Count = Items.size();
  // As for the faces: the last of surfaces with the same corners stays; loop surfaces never count
  // as duplicates.
  std::map<std::vector<int32_t>, size_t> Last;
  std::vector<bool> Remove(Count, false);
  int64_t Removed = 0;
  for (size_t I = Count; I-- > 0;) {
    if (I % 100 == 0 && I > 0) {
      // Leaving here changes nothing in Items, because the marks are applied only after the loop.
      if (Canceled()) return;
      SendStatusString("Removing duplicate surfaces second pass - analysing glued surface " +
                           std::to_string(Count - I) + " - " + std::to_string(Removed) +
                           " surfaces removed",
                       RoundPercent(double(Count - I) / double(Count) * 100));
    }
    if (Items[I].isLSurf) continue;
    std::vector<int32_t> Key = Items[I].CornerNumberArr;
    std::sort(Key.begin(), Key.end());
    if (!Last.emplace(std::move(Key), I).second) {
      Remove[I] = true;
      ++Removed;
    }
  }
  size_t W = 0;
  for (size_t I = 0; I < Count; ++I)
    if (!Remove[I]) MoveDown(Items, W++, I);
  Items.resize(W);
  AddReportLine("Duplicate surfaces removed after gluing:", Removed);
}

void TReadDxf::RemoveSurfacesOutsideBox() {
  if (!Opt.BoxClipping || DxfCornerList->Empty() || IndexedPolygons.Count() == 0) return;
  const TDxfBOX3D& B = Opt.MinMaxBox;
  const int32_t Before = IndexedPolygons.Count();
  int64_t Removed = 0;
  // Runs backwards, because a deletion shifts only the later surfaces, and those have been dealt
  // with.
  for (int32_t I = Before - 1; I >= 0; --I) {
    const TIndexedPolygon& P = IndexedPolygons.Items[static_cast<size_t>(I)];
    int64_t N = 0, Beyond[6] = {0, 0, 0, 0, 0, 0};
    auto Count = [&](const TCornerNumberArr& Loop) {
      for (int32_t C : Loop) {
        const TDxfPt3D& Q = DxfCornerList->GetPoint(C);
        ++N;
        Beyond[0] += Q.x < B.min.x;
        Beyond[1] += Q.y < B.min.y;
        Beyond[2] += Q.z < B.min.z;
        Beyond[3] += Q.x > B.max.x;
        Beyond[4] += Q.y > B.max.y;
        Beyond[5] += Q.z > B.max.z;
      }
    };
    if (P.isLSurf) {
      for (const TCornerNumberArr& Loop : P.ArrOfCornerNumberArr) Count(Loop);
    } else {
      Count(P.CornerNumberArr);
    }
    // A surface goes only when all its corners lie beyond the same side of the box. With a maximum
    // x of 10, corners at x 11, 12 and 15 make Beyond[3] equal to N = 3; with 9 in place of 11 the
    // count is 2 and this side no longer removes it. A surface without corners has N = 0 and is
    // removed.
    if (std::find(std::begin(Beyond), std::end(Beyond), N) != std::end(Beyond)) {
      IndexedPolygons.Delete(I);
      ++Removed;
      SendStatusString("Removing surfaces outside target volume - " + std::to_string(Removed) +
                           " surfaces removed",
                       RoundPercent(double(Before - I) / double(Before) * 100));
    }
  }
  AddReportLine("Surfaces removed outside target volume:", Removed);
}

void TReadDxf::PlaceOrigin() {
  if (Opt.CenterOrigo == dxfOrigoNone) return;
  TDxfBOX3D Box{{1e20, 1e20, 1e20}, {-1e20, -1e20, -1e20}};
  for (int32_t K = 0; K < DxfCornerList->Count(); ++K) {
    // Points that no surface uses must not widen the box that places the model.
    if (!IndexedPolygons.PointIsActive(K)) continue;
    const TDxfPt3D& P = DxfCornerList->GetPoint(K);
    Box.min = {std::min(Box.min.x, P.x), std::min(Box.min.y, P.y), std::min(Box.min.z, P.z)};
    Box.max = {std::max(Box.max.x, P.x), std::max(Box.max.y, P.y), std::max(Box.max.z, P.z)};
  }
  // Puts the lowest x, the middle of y and the lowest z at zero: x 2 to 6, y 10 to 14, z 1 to 4
  // gives (-2, -12, -1).
  const TDxfPt3D CornerY0{-Box.min.x, -(Box.min.y + Box.max.y) / 2, -Box.min.z};
  TDxfPt3D Offset{0, 0, 0};
  switch (Opt.CenterOrigo) {
    case dxfOrigoCornerY0IfOutOfRange:
      // The model stays where it is when the origin lies within its extent in x and y and its
      // lowest z is not above zero; the highest z is not tested.
      if (!(Box.min.x <= 0 && Box.min.y <= 0 && Box.min.z <= 0 && Box.max.x >= 0 &&
            Box.max.y >= 0))
        Offset = CornerY0;
      break;
    case dxfOrigoCornerY0: Offset = CornerY0; break;
    case dxfOrigoCenterZ0:
      Offset = {-(Box.min.x + Box.max.x) / 2, -(Box.min.y + Box.max.y) / 2, -Box.min.z};
      break;
    case dxflowerCorner: Offset = {-Box.min.x, -Box.min.y, -Box.min.z}; break;
    default: break;
  }
  DxfCornerList->AdjustBy(Offset);
}

// ---- The geometry file ----

void TReadDxf::WriteParFile() {
  if (!DxfCornerList || DxfCornerList->Empty() || IndexedPolygons.Count() == 0) {
    ShowMessageDlg(NoSurfaceMessage, TMsgDlgType::mtWarning, mbOK);
    SetCanceled();
    return;
  }
  // Whatever a reader made of a damaged file, a corner that is no finite number never reaches
  // the geometry file.
  for (int32_t K = 0; K < DxfCornerList->Count(); ++K) {
    // The same choice as in WriteCornerSection, so a bad point that will not be written does not
    // stop the import.
    if (!IndexedPolygons.PointIsActive(K) && Opt.RemoveUnusedPoints) continue;
    const TDxfPt3D& P = DxfCornerList->GetPoint(K);
    if (!std::isfinite(P.x) || !std::isfinite(P.y) || !std::isfinite(P.z)) {
      ShowMessageDlg("Point " + std::to_string(K + 1) +
                         " of the model has a coordinate that is not a finite number:\r\n" +
                         "the file " + Opt.DxfFileName + " is damaged, no surface file was created.",
                     TMsgDlgType::mtError, mbOK);
      SetCanceled();
      return;
    }
  }
  // The whole text is built in memory first, so an existing file stays untouched until everything
  // is ready.
  const std::string Text = BuildParText();
  if (Canceled()) return;  // a cancelled write leaves no file
  std::string Error;
  // The text is converted from UTF-8 once, here. A failed replacement becomes an exception that
  // RunImport shows.
  if (ReplaceFileAtomically(Opt.SurFileName, platform::Utf8ToCp1252(Text), Error) !=
      TReplaceFileResult::Replaced)
    throw EWriteError(Error);
}

std::string TReadDxf::BuildParText() {
  std::string T = "Imported from: " + Opt.DxfFileName + " on the " + NowText("%Y-%m-%d") +
                  " at " + NowText("%H:%M:%S") + "\r\n###\r\n";
  if (Opt.DebugFlag) T += "DebugIsOn\tTRUE\r\n";
  T += WriteCornerSection();
  T += WritePolygons();
  // The report has to come last, since both sections above still add lines to it.
  T += "###\r\nImport report:\r\n" + ReportString + "\r\n";
  return T;
}

std::string TReadDxf::WriteCornerSection() {
  std::string T = "BlockBegin Corner section\r\n";
  const int32_t Count = DxfCornerList->Count();
  int32_t Left = 0;
  for (int32_t K = 0; K < Count; ++K) {
    if (K % 100 == 0) {
      SendStatusString("Creating list of points:" + std::to_string(K) + " of " +
                           std::to_string(Count) + " (" + std::to_string(Left) +
                           " unused points removed)",
                       RoundPercent(double(K) * 100 / Count));
      if (Canceled()) return T;
    }
    // A point keeps its number when others are left out: with point 3 of 4 unused the lines read
    // 1, 2, 4. Renumbering here would break the corner numbers in the surface lines.
    if (IndexedPolygons.PointIsActive(K) || !Opt.RemoveUnusedPoints) {
      const TDxfPt3D& P = DxfCornerList->GetPoint(K);
      T += "Pt\t" + std::to_string(K + 1) + "\t" + FormatParCoordinate(NumbOfDecInOutPut, P.x) + "\t" +
           FormatParCoordinate(NumbOfDecInOutPut, P.y) + "\t" + FormatParCoordinate(NumbOfDecInOutPut, P.z) + "\r\n";
    } else {
      ++Left;
    }
  }
  T += "BlockEnd Corner section\r\n";
  ReportString += "\r\nGeometry contained " + std::to_string(Count) + " points (" +
                  std::to_string(Left) + " points were unused and removed)";
  return T;
}

std::string TReadDxf::WritePolygons() {
  if (IndexedPolygons.Count() == 0) return {};
  SendStatusString("Writing polygons to file!", 0);
  // Groups the surfaces by layer, so that a layer's surfaces share one block; it must come before
  // the loop, as the surface numbers are the positions after sorting.
  IndexedPolygons.SortByLayerAndTag();
  std::string T;
  int32_t CurrentLayer = -1;
  std::string LayerName;
  int32_t NamedColours = 0;
  TColourGenerator Colours;
  auto LayerBlockHeader = [&](int32_t LayerNo) {
    if (LayerNo == CurrentLayer) return;
    if (CurrentLayer >= 0) T += "BlockEnd layer " + SafeParName(LayerName) + "\r\n";
    CurrentLayer = LayerNo;
    DbleDictOfLayerNameLayerNo.getLayerName(LayerNo, LayerName);
    std::string Colour;
    if (NamedColours < 11) {
      // Incremented before use: the names run from index 1 for the first layer to index 11,
      // Fuchsia to MoneyGreen.
      Colour = LayerColours[++NamedColours];
    } else {
      for (int I = 0; I < 3; ++I) {
        if (I > 0) Colour += "\t";
        Colour += ReplaceChar(FloatToStrFixed(3, Colours.Next()), ',', '.');
      }
    }
    const std::string Name = SafeParName(LayerName);
    T += "BlockBegin layer " + Name + "\r\nLayer\t\"" + Name + "\"\t" + Colour + "\r\n";
  };
  for (int32_t K = 0; K < IndexedPolygons.Count() && !Canceled(); ++K) {
    TIndexedPolygon& P = IndexedPolygons.Items[static_cast<size_t>(K)];
    if (!P.isLSurf) {
      RemoveRepeatedCorners(P.CornerNumberArr);
      // Skipped ahead of LayerBlockHeader, so a layer with only such surfaces opens no block and
      // takes no colour. The numbers of skipped surfaces stay missing in the file.
      if (!HasThreeCorners(P.CornerNumberArr)) continue;
      LayerBlockHeader(P.LayerNo);
      T += "Surf\t" + std::to_string(K + 1) + "\t" + SafeParName(LayerName) + "\r\n" +
           CornerLine(P.CornerNumberArr) + "\r\n";
    } else {
      int32_t Loops = 0;
      for (TCornerNumberArr& Loop : P.ArrOfCornerNumberArr) {
        RemoveRepeatedCorners(Loop);
        // The number of loops stands ahead of the loops in the file, so they are counted first;
        // the writing loop below must use the same test or the count would be wrong.
        if (HasThreeCorners(Loop)) ++Loops;
      }
      // Without a usable first loop the whole surface is left out, even if later loops have three
      // corners.
      if (P.ArrOfCornerNumberArr.empty() || !HasThreeCorners(P.ArrOfCornerNumberArr[0])) continue;
      LayerBlockHeader(P.LayerNo);
      T += "LSurf\t" + std::to_string(K + 1) + "\t" + std::to_string(Loops) + "\t" +
           SafeParName(LayerName) + "\r\n";
      for (const TCornerNumberArr& Loop : P.ArrOfCornerNumberArr)
        if (HasThreeCorners(Loop)) T += CornerLine(Loop) + "\r\n";
    }
  }
  T += "BlockEnd layer:" + SafeParName(LayerName) + "\r\n";
  AddReportLine("Final number of surfaces in file:", IndexedPolygons.Count());
  return T;
}

void RunImport(const TImportOptions& Options, uint8_t* IsCanceled, const TImportEvents& Events,
               const std::function<void()>& Finished) {
  // An error must not cross the library's C interface: it is shown here, and the caller sees a
  // cancelled import without a file.
  try {
    // Built inside the try, so an exception from the constructor is caught too, and the reader is
    // gone before Finished is called.
    TReadDxf Reader(Options, IsCanceled, Events);
    Reader.ReadAndTranslateFile();
  } catch (const std::exception& E) {
    *IsCanceled = 1;
    ShowMessageDlg("Import of " + Options.DxfFileName + " failed:\r\n" + E.what(),
                   TMsgDlgType::mtError, mbOK);
  } catch (...) {
    *IsCanceled = 1;
    ShowMessageDlg("Import of " + Options.DxfFileName + " failed.", TMsgDlgType::mtError, mbOK);
  }
  // Reached after success, cancelling and failure alike, so the caller is told of the end in each
  // case.
  if (Finished) Finished();
}

}  // namespace telvo::cadreader
