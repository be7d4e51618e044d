/*
 * Implements the line, surface, multi-surface and array sources: defaults, copying, stream
 * storage, texts, the distance from a point, drawing data and the emitter that sends the rays.
 * Surface kinds store user surface numbers and turn them into internal wall numbers at each use
 * through the global corner dictionary, so a surface the room lacks gives no emitter and a
 * distance of 1e20. The array source keeps its transducer list as the master data and derives room
 * coordinates, mean position and directions from it; these must be worked out again after a change
 * to the list, position or angles. Load methods read fields in the order the save methods write
 * them.
 */
#include "sources/SourceKinds.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <random>

#include "calc/RayProcs.h"
#include "core/TextHelpers.h"
#include "room/AcousticHelpers.h"
#include "room/CornerDictionary.h"
#include "room/RoomModel.h"
#include "room/WallTests.h"
#include "sources/ComplexDirectivity.h"
#include "sources/DirectivityFiles.h"
#include "sources/SendObj.h"

namespace telvo {

namespace {

// Keeps the nearer of two ways to a source: a clear way beats a blocked one, then the shorter wins.
void KeepNearer(double L, bool Clear, double& Dist, bool& UnObstructed) {
  // The first clear way replaces a blocked one even when it is longer. Blocked 3, clear 7, clear
  // 5, blocked 1 leaves Dist at 3, 7, 5 and 5 in turn.
  if (Clear) {
    Dist = UnObstructed ? std::min(Dist, L) : L;
    UnObstructed = true;
  } else if (!UnObstructed) {
    // Blocked ways compete only while no clear one has been found. Callers start with a huge Dist
    // and UnObstructed false, so the first way is taken whatever its length.
    Dist = std::min(Dist, L);
  }
}

const TyqClassRegistrar<TArraySourceObj> ArraySourceRegistrar;
const TyqClassRegistrar<TLineSourceObj> LineSourceRegistrar;
const TyqClassRegistrar<TSurfaceSourceObj> SurfaceSourceRegistrar;
const TyqClassRegistrar<TMultiSurfaceSourceObj> MultiSurfaceSourceRegistrar;

// Sizes of the two transducer texts in streams without Unicode strings. Only loading uses them,
// since saving writes Unicode strings.
constexpr int OldTransducerDescriptionSize = 101;
constexpr int OldSourceTypeSize = 256;

std::string Fixed(int Digits, double X) { return FloatToStrFixed(Digits, X); }

// The name is only for texts, so a missing dictionary, an unknown number or an exception from the
// lookup gives an empty string and the description or printout still gets made.
std::string SurfaceName(int32_t UserNumber) {
  if (SurfaceStringHash == nullptr) return {};
  const int32_t Wall = SurfaceStringHash->GetTelvoNumber(UserNumber);
  if (Wall < 0) return {};
  try {
    return SurfaceStringHash->GetSurfaceComment(Wall);
  } catch (const std::exception&) {
    return {};
  }
}

// The internal wall behind a user surface number; -1 when the room has no such wall.
int32_t WallOfSurface(int32_t UserNumber) {
  // User number 0 stands for no surface assigned and is never looked up.
  if (SurfaceStringHash == nullptr || UserNumber == 0) return -1;
  const int32_t Wall = SurfaceStringHash->GetTelvoNumber(UserNumber);
  // Both global arrays are checked because callers use the result as an index into them without a
  // further test; any result of 0 or more is valid for WallNorms and WallCornerNumbers.
  if (Wall < 0 || static_cast<size_t>(Wall) >= WallNorms.size() ||
      static_cast<size_t>(Wall) >= WallCornerNumbers.size())
    return -1;
  return Wall;
}

// Wall must come from WallOfSurface and be 0 or more. The vector has the length stored in
// WallNorms, which is not assumed to be 1: WallSourceDistance divides by it.
TPt3D WallNormal(int32_t Wall) {
  const TNormArr& N = WallNorms[static_cast<size_t>(Wall)];
  return {N.A_, N.B_, N.C_};
}

// Unit vector for angles in degrees: (0, 0) points along +x, azimuth 90 along +y and elevation 90
// along +z. Being of length 1, it can be multiplied by a length to get an end point.
TPt3D AnglesDirection(double AzimuthDeg, double ElevationDeg) {
  const double Az = AzimuthDeg * std::numbers::pi / 180, El = ElevationDeg * std::numbers::pi / 180;
  return {std::cos(El) * std::cos(Az), std::cos(El) * std::sin(Az), std::sin(El)};
}

// The distance from P to the nearest point of the wall that radiates, and whether that way is
// clear: the foot of P on the wall's plane when it lies on the wall and is seen from P, else the
// nearest point of the wall's outline that is seen, else the nearest point at all. The wall itself
// never blocks. (1e20, blocked) for a wall the room does not have.
double WallSourceDistance(int32_t Wall, const TPt3D& P, const TRayGeometry* Geometry,
                          bool& UnObstructed) {
  double Dist = 1e20;
  UnObstructed = false;
  if (Wall < 0) return Dist;
  const TNormArr& N = WallNorms[static_cast<size_t>(Wall)];
  const TPt3D Normal = WallNormal(Wall);
  // Written as a negated comparison so that a NaN length is rejected together with a zero one
  // before the divisions below.
  const double Size = VectorLength(Normal);
  if (!(Size > 0)) return Dist;
  // Signed distance of P from the plane. With normal (0, 0, 2), D_ = -4 and P at z = 5 it is (10 -
  // 4) / 2 = 3, and the foot lies at z = 5 - 2 * (3 / 2) = 2, on the plane.
  const double d = (DotProduct(Normal, P) + N.D_) / Size;
  const TPt3D Foot = P - Normal * (d / Size);
  if (PointInsideWall(Foot, Wall)) {
    // A blocked foot does not end the search: its distance stays in Dist as the fallback, and a
    // visible outline point found below replaces it even if it is farther away.
    Dist = LineOfSightDistance(Geometry, P, Foot, UnObstructed, Wall);
    if (UnObstructed) return Dist;
  }
  TCornerArr Outline;
  int32_t Last = -1;
  GetWallCornerPoints(Wall, Outline, Last);
  for (int32_t I = 0; I <= Last; ++I) {
    const TPt3D& A = Outline[static_cast<size_t>(I)];
    const TPt3D& B = Outline[static_cast<size_t>(I) + 1];
    // Closest starts at the corner A, which stays the answer for an edge of zero length, where no
    // direction can be normalised.
    TPt3D Dir = B - A, Closest = A;
    if (NormalizeInPlace(Dir)) {
      double Unused = 0;
      TPt3D Foot2;
      ClosestPointOnSegment(A, B, Dir, P, Unused, Foot2, Closest);
    }
    bool Clear = false;
    const double L = LineOfSightDistance(Geometry, Closest, P, Clear, Wall);
    KeepNearer(L, Clear, Dist, UnObstructed);
  }
  return Dist;
}

// The print value of a surface: its number and name.
std::string SurfacePrintText(int32_t UserNumber) {
  if (UserNumber == 0) return "None";
  return std::to_string(UserNumber) + " " + SurfaceName(UserNumber);
}

// The radiation type and the three reserved bytes that follow it in every kind.
void SaveRadiation(TyqObjStream& Stream, TRadiationType Type, const std::array<uint8_t, 3>& Spare) {
  // One byte for the type and three behind it make a block of four. The three bytes are carried
  // through unchanged, so loading and saving a source gives them back as they were.
  Stream.SaveValue<uint8_t>(Type);
  Stream.SaveBuffer(Spare.data(), 3);
}
void LoadRadiation(TyqObjStream& Stream, TRadiationType& Type, std::array<uint8_t, 3>& Spare) {
  Type = static_cast<TRadiationType>(Stream.ReadValue<uint8_t>());
  Stream.ReadBuffer(Spare.data(), 3);
}

// Every value is the real number sqrt(1 / N), so the squares of N of them add up to 1. Six
// sub-bands give 60 values of about 0.408, and 6 * 0.408 * 0.408 is 1. N is held at 1 or more to
// avoid a division by zero.
TSingleComplexArray FlatFilter(int32_t NumberOfSubBands) {
  const int32_t N = std::max(NumberOfSubBands, 1);
  return TSingleComplexArray(static_cast<size_t>(N) * 10,
                             {static_cast<float>(std::sqrt(1.0 / N)), 0.0f});
}

}  // namespace

// Weights each corner by the lengths of its two adjoining edges, which gives the centre of the
// outline and not of the corners. An extra corner on a straight edge therefore shifts nothing: a 4
// x 2 rectangle with an added corner at (1, 0) still gives (2, 1), where a plain mean of the
// corners would give x = 1.8. An unknown wall or one without usable corners gives a default point.
TPt3D CalcSurfaceAveragePoint(int32_t Wall) {
  if (Wall < 0 || static_cast<size_t>(Wall) >= WallCornerNumbers.size()) return {};
  const TWallCornerNumbers& Numbers = WallCornerNumbers[static_cast<size_t>(Wall)];
  std::vector<TSPt3D> C;
  // Corner numbers outside the corner list are dropped, and their neighbours are then treated as
  // adjoining.
  for (const int32_t K : Numbers)
    if (K >= 0 && static_cast<size_t>(K) < Corners.size())
      C.push_back(Corners[static_cast<size_t>(K)]);
  const size_t n = C.size();
  if (n == 0) return {};
  const auto Len = [](const TSPt3D& A, const TSPt3D& B) {
    const float dx = A.x - B.x, dy = A.y - B.y, dz = A.z - B.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  float Sum = 0, X = 0, Y = 0, Z = 0;
  for (size_t I = 0; I < n; ++I) {
    // Adding n before subtracting 1 keeps the unsigned index from wrapping at I = 0, where the
    // previous corner is the last one.
    const TSPt3D& Prev = C[(I + n - 1) % n];
    const TSPt3D& Next = C[(I + 1) % n];
    const float W = Len(Prev, C[I]) + Len(C[I], Next);
    Sum += W;
    X += W * C[I].x;
    Y += W * C[I].y;
    Z += W * C[I].z;
  }
  // With a single corner, or all corners in one place, every edge length is 0 and there is no
  // weight to divide by; the first corner is then the answer.
  if (!(Sum > 0)) return {C[0].x, C[0].y, C[0].z};
  return {X / Sum, Y / Sum, Z / Sum};
}

// Builds a random identifier in the version 4 GUID layout. The generator is static, so it is
// seeded at the first call and later calls go on in the same sequence.
TGUID NewTransducerGUID() {
  static std::mt19937_64 Generator{std::random_device{}()};
  TGUID G;
  const uint64_t A = Generator(), B = Generator();
  G.D1 = static_cast<uint32_t>(A);
  G.D2 = static_cast<uint16_t>(A >> 32);
  // Twelve random bits are kept and the top four become the version number 4: 0xABCD turns into
  // 0x4BCD.
  G.D3 = static_cast<uint16_t>(((A >> 48) & 0x0FFF) | 0x4000);
  for (int I = 0; I < 8; ++I) G.D4[I] = static_cast<uint8_t>(B >> (8 * I));
  // The top two bits become binary 10, the standard variant mark: 0xFF turns into 0xBF.
  G.D4[0] = static_cast<uint8_t>((G.D4[0] & 0x3F) | 0x80);
  return G;
}

// ---- TLineSourceObj -----------------------------------------------------------------------------

void TLineSourceObj::InitFields() {
  // The base class sets its own fields first, here as in the other kinds, so that values set below
  // are the ones that stay.
  TAbstractPointSourceObj::InitFields();
  Length = 1.0;
  RadiationType = rtLambert;
  _3Bytes.fill(0);
}

void TLineSourceObj::AssignTo(TyqStreamable& Dest) const {
  TAbstractPointSourceObj::AssignTo(Dest);
  // A destination of another kind gets only what the base class copies; the line fields have no
  // place to go there.
  if (auto* D = dynamic_cast<TLineSourceObj*>(&Dest)) {
    D->Length = Length;
    D->RadiationType = RadiationType;
    D->_3Bytes = _3Bytes;
  }
}

// The order and width of these writes are the file format. A change here needs the same change in
// LoadFromStream, or what follows in the stream is read from the wrong place.
void TLineSourceObj::SaveToStream(TyqObjStream& Stream) const {
  TAbstractPointSourceObj::SaveToStream(Stream);
  Stream.SaveValue<double>(Length);
  SaveRadiation(Stream, RadiationType, _3Bytes);
}

void TLineSourceObj::LoadFromStream(TyqObjStream& Stream) {
  TAbstractPointSourceObj::LoadFromStream(Stream);
  Length = Stream.ReadValue<double>();
  LoadRadiation(Stream, RadiationType, _3Bytes);
}

std::string TLineSourceObj::GetDescriptionString() const {
  // Calls the root class by name, passing over the point source level, and adds the part for this
  // kind from GetSpecificString.
  return TAbstractSourceObj::GetDescriptionString() + GetSpecificString();
}

std::string TLineSourceObj::GetSpecificString() const {
  return PadOrCutRight("Line:", 8) + " " + PositionText(AbsPosition) + " Length = " +
         Fixed(1, Length) + " m  | " + "(Az,El) = (" + Fixed(2, Azimuth) + "," +
         Fixed(2, Elevation) + ") | " + " Radiation type = " + RadiationTypeName(RadiationType);
}

std::string TLineSourceObj::GetShortDescriptionString() const {
  return std::string("L") + TAbstractSourceObj::GetShortDescriptionString() + "Line source at: " +
         PositionText(AbsPosition) + "  -  Length = " + Fixed(1, Length) + " m";
}

double TLineSourceObj::DistanceToSource(const TPt3D& RelFromPoint, bool& UnObstructed,
                                        const TRayGeometry* Geometry) const {
  // The position is one end of the line and not its middle: a length of 2 at azimuth 90 and
  // elevation 0 runs from the position to 2 further along +y.
  const TPt3D Dir = AnglesDirection(Azimuth, Elevation);
  const TPt3D Start = GetRelPosition();
  double Dist = 0;
  TPt3D Foot, Closest;
  ClosestPointOnSegment(Start, Start + Dir * Length, Dir, RelFromPoint, Dist, Foot, Closest);
  // The distance comes from the line of sight test to the nearest point of the segment, which also
  // sets UnObstructed. Dist and Foot only receive the other results of the segment call.
  return LineOfSightDistance(Geometry, Closest, RelFromPoint, UnObstructed);
}

// The emitter gets its values at this moment, so a later change to the source needs a new emitter.
// Length and angles are narrowed to float.
std::unique_ptr<TAbstractSendObj> TLineSourceObj::CreateSendDirObj(int32_t RaysRequested) const {
  return std::make_unique<TLineSendObj>(RaysRequested, RadiationType, GetRelPosition(),
                                        static_cast<float>(Length), static_cast<float>(Azimuth),
                                        static_cast<float>(Elevation));
}

void TLineSourceObj::GetPrintInfo(TSourcePrintInfoArr& StringArr, int& NumberOfLines) const {
  // The count is reset here and raised with each line, so it is always the next free index;
  // AddCommonPrintTail goes on from it. StringArr must have room for both parts.
  NumberOfLines = 0;
  StringArr[NumberOfLines++] = {"Source number", std::to_string(Number)};
  StringArr[NumberOfLines++] = {"Source type", "Line"};
  StringArr[NumberOfLines++] = {"Description", PadOrCutRight(Description, 30)};
  StringArr[NumberOfLines++] = {"Position", PositionText(AbsPosition, 1)};
  StringArr[NumberOfLines++] = {"Length", Fixed(1, Length) + " m"};
  StringArr[NumberOfLines++] = {
      "Orientation", "Azimuth = " + Fixed(2, Azimuth) + " Elevation = " + Fixed(2, Elevation)};
  StringArr[NumberOfLines++] = {"Radiation type", RadiationTypeName(RadiationType)};
  AddCommonPrintTail(StringArr, NumberOfLines);
}

TLineSourceDrawInfo TLineSourceObj::GetDrawInfo() const {
  TLineSourceDrawInfo Info;
  Info._Description = Description;
  Info.SourceNumber = Number;
  Info.RelPoint1 = GetRelPosition();
  // The same end point as in DistanceToSource, so the line drawn is the line measured to.
  Info.RelPoint2 = Info.RelPoint1 + AnglesDirection(Azimuth, Elevation) * Length;
  return Info;
}

// ---- TSurfaceSourceObj --------------------------------------------------------------------------

void TSurfaceSourceObj::InitFields() {
  TAbstractSourceObj::InitFields();
  SurfaceNo = 0;
  RadiationType = rtLambert;
  _3Bytes.fill(0);
  NormalInverted = false;
  // Minus infinity marks the average point as not worked out. No real coordinate can be mistaken
  // for it, unlike 0; GetDrawInfo tests x for it.
  const double NegInf = -std::numeric_limits<double>::infinity();
  AVpoint = {NegInf, NegInf, NegInf};
}

void TSurfaceSourceObj::AssignTo(TyqStreamable& Dest) const {
  TAbstractSourceObj::AssignTo(Dest);
  if (auto* D = dynamic_cast<TSurfaceSourceObj*>(&Dest)) {
    D->SurfaceNo = SurfaceNo;
    D->RadiationType = RadiationType;
    D->_3Bytes = _3Bytes;
    D->NormalInverted = NormalInverted;
  }
}

void TSurfaceSourceObj::SaveToStream(TyqObjStream& Stream) const {
  TAbstractSourceObj::SaveToStream(Stream);
  Stream.SaveValue<int32_t>(SurfaceNo);
  SaveRadiation(Stream, RadiationType, _3Bytes);
  // The flag is stored as a byte of 0 or 1; loading takes any value other than 0 as true.
  Stream.SaveValue<uint8_t>(NormalInverted ? 1 : 0);
}

void TSurfaceSourceObj::LoadFromStream(TyqObjStream& Stream) {
  TAbstractSourceObj::LoadFromStream(Stream);
  SurfaceNo = Stream.ReadValue<int32_t>();
  LoadRadiation(Stream, RadiationType, _3Bytes);
  NormalInverted = Stream.ReadValue<uint8_t>() != 0;
}

std::string TSurfaceSourceObj::GetDescriptionString() const {
  return TAbstractSourceObj::GetDescriptionString() + GetSpecificString();
}

std::string TSurfaceSourceObj::GetSpecificString() const {
  const std::string Surface =
      SurfaceNo == 0 ? " No surface assigned"
                     : std::string(" ") + std::to_string(SurfaceNo) + " " +
                           PadOrCutRight(SurfaceName(SurfaceNo), 17);
  return PadOrCutRight("Surface:", 8) + Surface + " | " + " Radiation type = " +
         RadiationTypeName(RadiationType);
}

std::string TSurfaceSourceObj::GetShortDescriptionString() const {
  const std::string Surface =
      SurfaceNo == 0 ? std::string(" *None")
                     : std::string(" ") + IntToStrWidth(SurfaceNo, 4) + " " + SurfaceName(SurfaceNo);
  return std::string("S") + TAbstractSourceObj::GetShortDescriptionString() +
         "Surface source, using surface: " + Surface;
}

void TSurfaceSourceObj::GetPrintInfo(TSourcePrintInfoArr& StringArr, int& NumberOfLines) const {
  NumberOfLines = 0;
  StringArr[NumberOfLines++] = {"Source number", std::to_string(Number)};
  StringArr[NumberOfLines++] = {"Source type", "Surface"};
  StringArr[NumberOfLines++] = {"Description", PadOrCutRight(Description, 30)};
  StringArr[NumberOfLines++] = {"Surface", SurfacePrintText(SurfaceNo)};
  StringArr[NumberOfLines++] = {"Radiation type", RadiationTypeName(RadiationType)};
  AddCommonPrintTail(StringArr, NumberOfLines);
}

double TSurfaceSourceObj::DistanceToSource(const TPt3D& RelFromPoint, bool& UnObstructed,
                                           const TRayGeometry* Geometry) const {
  // An unassigned or unknown surface becomes wall -1, for which the distance is 1e20 and the way
  // counts as blocked.
  return WallSourceDistance(WallOfSurface(SurfaceNo), RelFromPoint, Geometry, UnObstructed);
}

std::unique_ptr<TAbstractSendObj> TSurfaceSourceObj::CreateSendDirObj(
    int32_t RaysRequested) const {
  const int32_t Wall = WallOfSurface(SurfaceNo);
  // Without a wall there is nothing to radiate from, so the result is null and the caller has to
  // test for it.
  if (Wall < 0) return nullptr;
  return std::make_unique<TSurfaceSendObj>(RaysRequested, RadiationType, Wall, NormalInverted);
}

// Not const because the average point is kept in AVpoint after the first request. Without a
// matching wall only the description and the two numbers are filled in, and AVpoint is left alone.
TSurfaceSourceDrawInfo TSurfaceSourceObj::GetDrawInfo() {
  TSurfaceSourceDrawInfo Info;
  Info._Description = Description;
  Info.SourceNumber = Number;
  Info.SurfaceNumber = SurfaceNo;
  const int32_t Wall = WallOfSurface(SurfaceNo);
  if (Wall < 0) return Info;
  if (std::isinf(AVpoint.x)) AVpoint = CalcSurfaceAveragePoint(Wall);
  Info.AvPoint = AVpoint;
  // The drawn direction is turned round here for an inverted normal, while the emitter gets the
  // unturned wall number and the flag.
  Info.SendVector = NormalInverted ? WallNormal(Wall) * -1.0 : WallNormal(Wall);
  return Info;
}

// ---- TMultiSurfaceSourceObj ---------------------------------------------------------------------

void TMultiSurfaceSourceObj::InitFields() {
  TAbstractSourceObj::InitFields();
  RadiationType = rtLambert;
  _3Bytes.fill(0);
  // NumberOfSurfaces is kept beside the list and has to agree with its size: saving runs by this
  // count and indexes the list directly.
  NumberOfSurfaces = 0;
  MultiSurfaces.clear();
  ArrOfAvPoints.clear();
}

void TMultiSurfaceSourceObj::AssignTo(TyqStreamable& Dest) const {
  TAbstractSourceObj::AssignTo(Dest);
  if (auto* D = dynamic_cast<TMultiSurfaceSourceObj*>(&Dest)) {
    D->RadiationType = RadiationType;
    D->_3Bytes = _3Bytes;
    D->NumberOfSurfaces = NumberOfSurfaces;
    D->MultiSurfaces = MultiSurfaces;
    // The average points are derived data. Emptying them makes the destination work them out for
    // its new surfaces at its next GetDrawInfo.
    D->ArrOfAvPoints.clear();
  }
}

void TMultiSurfaceSourceObj::SaveToStream(TyqObjStream& Stream) const {
  TAbstractSourceObj::SaveToStream(Stream);
  SaveRadiation(Stream, RadiationType, _3Bytes);
  Stream.SaveValue<int32_t>(NumberOfSurfaces);
  // Each record takes five bytes, four for the user surface number and one for the orientation;
  // LoadFromStream hands that size to ReadCount.
  for (int32_t I = 0; I < NumberOfSurfaces; ++I) {
    Stream.SaveValue<int32_t>(MultiSurfaces[static_cast<size_t>(I)].SurfaceNo);
    Stream.SaveValue<uint8_t>(MultiSurfaces[static_cast<size_t>(I)].NormalOrientation);
  }
}

void TMultiSurfaceSourceObj::LoadFromStream(TyqObjStream& Stream) {
  TAbstractSourceObj::LoadFromStream(Stream);
  LoadRadiation(Stream, RadiationType, _3Bytes);
  NumberOfSurfaces = Stream.ReadCount(5);
  MultiSurfaces.assign(static_cast<size_t>(NumberOfSurfaces), {});
  for (auto& S : MultiSurfaces) {
    S.SurfaceNo = Stream.ReadValue<int32_t>();
    S.NormalOrientation = static_cast<TNormalOrientation>(Stream.ReadValue<uint8_t>());
  }
  // Points kept from an earlier list could have the right count for the loaded one, and
  // GetDrawInfo would then take them for current.
  ArrOfAvPoints.clear();
}

std::string TMultiSurfaceSourceObj::GetDescriptionString() const {
  return TAbstractSourceObj::GetDescriptionString() + GetSpecificString();
}

std::string TMultiSurfaceSourceObj::GetSpecificString() const {
  std::string Surfaces;
  if (MultiSurfaces.empty()) {
    Surfaces = " No surface assigned";
  } else {
    Surfaces = " Surfaces:";
    for (const auto& S : MultiSurfaces)
      if (S.SurfaceNo != 0) Surfaces += std::to_string(S.SurfaceNo) + " ";
  }
  return PadOrCutRight("MSurf:", 8) + Surfaces + " | " + " Radiation type = " +
         RadiationTypeName(RadiationType);
}

std::string TMultiSurfaceSourceObj::GetShortDescriptionString() const {
  std::string Surfaces;
  for (const auto& S : MultiSurfaces) Surfaces.append(" ").append(std::to_string(S.SurfaceNo));
  if (MultiSurfaces.empty()) Surfaces = " *None";
  return std::string("M") + TAbstractSourceObj::GetShortDescriptionString() + "MSurf, using surface: " +
         Surfaces;
}

void TMultiSurfaceSourceObj::GetPrintInfo(TSourcePrintInfoArr& StringArr,
                                          int& NumberOfLines) const {
  std::string Surfaces;
  for (const TNumberAndInvertion& S : MultiSurfaces) Surfaces += std::to_string(S.SurfaceNo) + " ";
  NumberOfLines = 0;
  StringArr[NumberOfLines++] = {"Source number", std::to_string(Number)};
  StringArr[NumberOfLines++] = {"Source type", "Multi Surface"};
  StringArr[NumberOfLines++] = {"Description", PadOrCutRight(Description, 30)};
  StringArr[NumberOfLines++] = {"Surfaces", Surfaces};
  StringArr[NumberOfLines++] = {"Radiation type", RadiationTypeName(RadiationType)};
  AddCommonPrintTail(StringArr, NumberOfLines);
}

double TMultiSurfaceSourceObj::DistanceToSource(const TPt3D& RelFromPoint, bool& UnObstructed,
                                                const TRayGeometry* Geometry) const {
  // Each surface by the surface rule; a clear way beats a blocked one, then the shorter wins.
  double Dist = 1e20;
  // KeepNearer reads this flag, so it must be set before the loop. An empty list returns 1e20 and
  // blocked, the same answer as for a surface the room does not have.
  UnObstructed = false;
  for (const TNumberAndInvertion& S : MultiSurfaces) {
    bool Clear = false;
    const double L = WallSourceDistance(WallOfSurface(S.SurfaceNo), RelFromPoint, Geometry, Clear);
    KeepNearer(L, Clear, Dist, UnObstructed);
  }
  return Dist;
}

std::unique_ptr<TAbstractSendObj> TMultiSurfaceSourceObj::CreateSendDirObj(
    int32_t RaysRequested) const {
  // The emitter works on internal wall numbers; surfaces the room does not have are left out.
  TMultiSurfaces Walls;
  const size_t Count =
      std::min(static_cast<size_t>(std::max(NumberOfSurfaces, 0)), MultiSurfaces.size());
  for (size_t I = 0; I < Count; ++I) {
    const int32_t Wall = WallOfSurface(MultiSurfaces[I].SurfaceNo);
    if (Wall >= 0) Walls.push_back({Wall, MultiSurfaces[I].NormalOrientation});
  }
  // Null when not one of the surfaces exists in the room, as for the single surface source.
  if (Walls.empty()) return nullptr;
  return std::make_unique<TMultiSurfaceSendObj>(RaysRequested, RadiationType,
                                                static_cast<int32_t>(Walls.size()), Walls);
}

TMultiSurfaceSourceDrawInfo TMultiSurfaceSourceObj::GetDrawInfo() {
  const size_t Count =
      std::min(static_cast<size_t>(std::max(NumberOfSurfaces, 0)), MultiSurfaces.size());
  // The size is the only sign that the kept points are current. Code that replaces a surface
  // number without changing the count must empty ArrOfAvPoints, as AssignTo and LoadFromStream do.
  if (ArrOfAvPoints.size() != Count) {
    ArrOfAvPoints.assign(Count, TPt3D());
    for (size_t I = 0; I < Count; ++I)
      if (MultiSurfaces[I].SurfaceNo != 0)
        ArrOfAvPoints[I] = CalcSurfaceAveragePoint(WallOfSurface(MultiSurfaces[I].SurfaceNo));
  }
  TMultiSurfaceSourceDrawInfo Info;
  Info._Description = Description;
  Info.SourceNumber = Number;
  Info.NumberOfSurf = static_cast<int32_t>(Count);
  Info.SurfaceDrawInfo.resize(Count);
  for (size_t I = 0; I < Count; ++I) {
    TSurfaceDrawInfo& D = Info.SurfaceDrawInfo[I];
    D._Description = Description;
    D.SurfaceNumber = MultiSurfaces[I].SurfaceNo;
    D.AvPoint = ArrOfAvPoints[I];
    const int32_t Wall = WallOfSurface(D.SurfaceNumber);
    if (Wall < 0) continue;
    D.NormalOrientation = MultiSurfaces[I].NormalOrientation;
    // The normal goes out as stored and the orientation beside it, so the drawing code has to
    // apply the orientation; the single surface source hands over a vector already turned.
    D.SendVector = WallNormal(Wall);
  }
  return Info;
}

// ---- TArraySourceObj ----------------------------------------------------------------------------

TArraySourceObj::TArraySourceObj() {
  TArraySourceObj::InitFields();
  // InitFields leaves the list empty, and adding to an empty list creates one default transducer,
  // so a newly built array has exactly one.
  AddTransducer(-1);
}

void TArraySourceObj::InitFields() {
  TAPointSourceObj::InitFields();
  DummyData.fill(0);
  CoordSysOffSet = {};
  ArrayCoordSys = ahanging;
  FarFieldDistance = -1.0f;
  FarFieldResolution = 2;
  BeamSteeredArray = false;
  DummyImportFileDescription.clear();
  // Set before any transducer is made, because DefaultTransducer sizes its filter by it: 6
  // sub-bands give 60 values.
  NumberOfSubBands = 6;
  NumberOfTransducers = 0;
  ArrayTransducerArray.clear();
  RelativeArrayTransducerCoords.clear();
  RelativeArrayTransducerOrientations.clear();
  TransducerArm = {};
  // InitRelativeArrayTransducerCoords returns early for an empty list, so the position is set here
  // to the anchor point itself.
  RelPosition = AbsToRel(AbsPosition);
  InvalidateSourcePower();
}

TArrayTransducer TArraySourceObj::DefaultTransducer() const {
  TArrayTransducer T;
  T.GUID = NewTransducerGUID();
  T.Filter = FlatFilter(NumberOfSubBands);
  return T;
}

void TArraySourceObj::AssignTo(TyqStreamable& Dest) const {
  TAPointSourceObj::AssignTo(Dest);
  auto* D = dynamic_cast<TArraySourceObj*>(&Dest);
  if (D == nullptr) return;
  D->DummyData = DummyData;
  D->CoordSysOffSet = CoordSysOffSet;
  D->ArrayCoordSys = ArrayCoordSys;
  D->FarFieldDistance = FarFieldDistance;
  D->FarFieldResolution = FarFieldResolution;
  D->BeamSteeredArray = BeamSteeredArray;
  D->DummyImportFileDescription = DummyImportFileDescription;
  D->NumberOfSubBands = NumberOfSubBands;
  D->NumberOfTransducers = NumberOfTransducers;
  // The transducers are copied whole, so those of the copy carry the same GUIDs as the source's,
  // unlike added or loaded ones.
  D->ArrayTransducerArray = ArrayTransducerArray;
  // Comes last because it reads the position, angles, offset and transducers of the destination,
  // which have to be in place by then. The derived coordinates are not copied but worked out anew.
  D->InitRelativeArrayTransducerCoords();
}

void TArraySourceObj::SaveToStream(TyqObjStream& Stream) const {
  TAPointSourceObj::SaveToStream(Stream);
  Stream.SaveBuffer(DummyData.data(), DummyByteCount);
  // Written as the raw bytes of the structure, so its memory layout is part of the file format;
  // the same holds for the transducer positions.
  Stream.SaveBuffer(&CoordSysOffSet, sizeof CoordSysOffSet);
  Stream.SaveValue<uint8_t>(ArrayCoordSys);
  Stream.SaveValue<float>(FarFieldDistance);
  Stream.SaveValue<int32_t>(FarFieldResolution);
  Stream.SaveValue<uint8_t>(BeamSteeredArray ? 1 : 0);
  SaveShortString(Stream, DummyImportFileDescription, ImportDescriptionSize);
  Stream.SaveValue<int32_t>(NumberOfSubBands);
  Stream.SaveValue<int32_t>(NumberOfTransducers);
  for (int32_t I = 0; I < NumberOfTransducers; ++I) {
    const TArrayTransducer& T = ArrayTransducerArray[static_cast<size_t>(I)];
    Stream.SaveUnicodeString(T.Description);
    Stream.SaveValue<double>(T.Gain);
    Stream.SaveBuffer(&T.Position, sizeof T.Position);
    Stream.SaveValue<double>(T.Azimuth);
    Stream.SaveValue<double>(T.Elevation);
    Stream.SaveValue<double>(T.Rotation);
    Stream.SaveUnicodeString(T.SourceType);
    Stream.SaveValue<double>(T.Delay);
    Stream.SaveValue<int32_t>(T.FirstBand);
    Stream.SaveValue<int32_t>(T.LastBand);
    // Four zero bytes stand before and after the eight EQ values, each gap the size of one float.
    // LoadFromStream skips them only in streams with Unicode strings.
    SaveZeros(Stream, 4);
    for (int B = 1; B <= 8; ++B) Stream.SaveValue<float>(T.EQ[B]);
    SaveZeros(Stream, 4);
    Stream.SaveValue<uint8_t>(T.InvertPhase ? 1 : 0);
    Stream.SaveValue<uint8_t>(T.PhaseCF2 ? 1 : 0);
    Stream.SaveValue<uint32_t>(T.CLFPartNo);
    Stream.SaveValue<uint32_t>(T.CLFPartMax);
    Stream.SaveValue<uint8_t>(T.CLFFilter ? 1 : 0);
    Stream.SaveBuffer(T.DummyData.data(), TArrayTransducer::DummyByteCount);
    // Both flags are already in the stream at this point, so the loader can decide by the same
    // condition whether filter values follow. The two conditions must stay alike.
    if (BeamSteeredArray || T.CLFFilter) {
      // The filter always has NumberOfSubBands x 10 values on file.
      TSingleComplexArray Filter = T.Filter;
      // The resizing works on a copy, so saving leaves the transducer unchanged. With 6 sub-bands
      // 60 complex values follow, which are 480 bytes.
      Filter.resize(static_cast<size_t>(NumberOfSubBands) * 10);
      for (const auto& C : Filter) {
        Stream.SaveValue<float>(C.Re);
        Stream.SaveValue<float>(C.Im);
      }
    }
  }
}

void TArraySourceObj::LoadFromStream(TyqObjStream& Stream) {
  TAPointSourceObj::LoadFromStream(Stream);
  Stream.ReadBuffer(DummyData.data(), DummyByteCount);
  Stream.ReadBuffer(&CoordSysOffSet, sizeof CoordSysOffSet);
  ArrayCoordSys = static_cast<TArrayCoordSys>(Stream.ReadValue<uint8_t>());
  FarFieldDistance = Stream.ReadValue<float>();
  FarFieldResolution = Stream.ReadValue<int32_t>();
  BeamSteeredArray = Stream.ReadValue<uint8_t>() != 0;
  DummyImportFileDescription = ReadShortString(Stream, ImportDescriptionSize);
  NumberOfSubBands = Stream.ReadValue<int32_t>();
  const int32_t N = Stream.ReadValue<int32_t>();
  NumberOfTransducers = std::max(N, 0);
  if (N <= 0) return;
  // A transducer record takes at least 300 bytes: a count that the data cannot hold is damage.
  if (N > Stream.BytesLeft() / 300 || NumberOfSubBands < 0 ||
      NumberOfSubBands > MaxArraySubBands)
    throw EyqObjStreamInvalid("Array source " + std::to_string(Number) +
                              " has more transducers or sub-bands than its file holds");
  // The list is allocated only after the check above, so a damaged count ends in the exception and
  // not in a huge allocation. The limit on sub-bands guards the filter sizes below in the same
  // way.
  NumberOfTransducers = N;
  ArrayTransducerArray.assign(static_cast<size_t>(N), TArrayTransducer{});
  for (auto& T : ArrayTransducerArray) {
    T.Description = UniCodeStrings ? Stream.ReadUnicodeString()
                                   : ReadShortString(Stream, OldTransducerDescriptionSize);
    T.Gain = Stream.ReadValue<double>();
    Stream.ReadBuffer(&T.Position, sizeof T.Position);
    T.Azimuth = Stream.ReadValue<double>();
    T.Elevation = Stream.ReadValue<double>();
    T.Rotation = Stream.ReadValue<double>();
    T.SourceType =
        UniCodeStrings ? Stream.ReadUnicodeString() : ReadShortString(Stream, OldSourceTypeSize);
    T.Delay = Stream.ReadValue<double>();
    T.FirstBand = Stream.ReadValue<int32_t>();
    T.LastBand = Stream.ReadValue<int32_t>();
    if (UniCodeStrings) SkipBytes(Stream, 4);
    for (int B = 1; B <= 8; ++B) T.EQ[B] = Stream.ReadValue<float>();
    if (UniCodeStrings) SkipBytes(Stream, 4);
    T.InvertPhase = Stream.ReadValue<uint8_t>() != 0;
    T.PhaseCF2 = Stream.ReadValue<uint8_t>() != 0;
    T.CLFPartNo = Stream.ReadValue<uint32_t>();
    T.CLFPartMax = Stream.ReadValue<uint32_t>();
    T.CLFFilter = Stream.ReadValue<uint8_t>() != 0;
    Stream.ReadBuffer(T.DummyData.data(), TArrayTransducer::DummyByteCount);
    // The GUID is not part of the file, so a transducer gets a new one at every load and cannot be
    // recognised by it across a save.
    T.GUID = NewTransducerGUID();
    if (BeamSteeredArray || T.CLFFilter) {
      T.Filter.resize(static_cast<size_t>(NumberOfSubBands) * 10);
      for (auto& C : T.Filter) {
        C.Re = Stream.ReadValue<float>();
        C.Im = Stream.ReadValue<float>();
      }
    } else {
      // Nothing was stored for this transducer, so it gets the flat filter in the size the
      // sub-bands call for.
      T.Filter = FlatFilter(NumberOfSubBands);
    }
  }
  // The base class has read the position and angles by now, and the whole list is there for the
  // mean.
  InitRelativeArrayTransducerCoords();
}

std::string TArraySourceObj::GetDescriptionString() const {
  return TAbstractSourceObj::GetDescriptionString() + GetSpecificString();
}

std::string TArraySourceObj::GetSpecificString() const {
  const std::string Kind =
      BeamSteeredArray ? std::string(" Beem steared ") + DummyImportFileDescription : " User defined ";
  return PadOrCutRight("Array:", 8) + Kind + " | " + PositionText(AbsPosition) + " | " +
         "(Az,El,Rot) = (" + Fixed(2, Azimuth) + "," + Fixed(2, Elevation) + "," +
         Fixed(2, Rotation) + ") | " + " Transducers: " + std::to_string(NumberOfTransducers);
}

std::string TArraySourceObj::GetShortDescriptionString() const {
  return std::string("A") + TAbstractSourceObj::GetShortDescriptionString() + "Array source at: " +
         PositionText(AbsPosition);
}

double TArraySourceObj::DistanceToSource(const TPt3D& RelFromPoint, bool& UnObstructed,
                                         const TRayGeometry* Geometry) const {
  // Measured to RelPosition, the mean of the transducers, and not to the anchor point that
  // AbsPosition gives.
  return LineOfSightDistance(Geometry, RelPosition, RelFromPoint, UnObstructed);
}

std::unique_ptr<TAbstractSendObj> TArraySourceObj::CreateSendDirObj(int32_t RaysRequested) const {
  // For the rays the whole array is a single point at the mean transducer position. Its
  // directional behaviour comes in through the object made by CreateSpectrumObj.
  return std::make_unique<TPointSendObj>(RaysRequested, RelPosition);
}

std::unique_ptr<TAbstractSendObj> TArraySourceObj::CreateRandomSendDirObj() const {
  return std::make_unique<TPointRandomSendObj>(RelPosition);
}

std::unique_ptr<TAbstractSourceSpectrum> TArraySourceObj::CreateSpectrumObj() const {
  // TransducerArm is handed over beside the transducers, so it must belong to the same list:
  // InitRelativeArrayTransducerCoords has to run after an edit and before this call.
  return std::make_unique<TArraySourceSpectrum>(
      true, Number, FarFieldDistance, FarFieldResolution, NumberOfSubBands, NumberOfTransducers,
      TransducerArm, ArrayTransducerArray, Gain, EQ, Azimuth, Elevation, Rotation);
}

void TArraySourceObj::InvalidateSourcePower() {
  // Infinity in each band marks the stored power as not valid, which no finite result can be
  // confused with.
  Power.Fill(std::numeric_limits<float>::infinity());
}

void TArraySourceObj::GetPrintInfo(TSourcePrintInfoArr& StringArr, int& NumberOfLines) const {
  // The directivity files of the transducers, each once, in transducer order.
  std::vector<std::string> Files;
  for (const TArrayTransducer& T : ArrayTransducerArray)
    if (std::find(Files.begin(), Files.end(), T.SourceType) == Files.end())
      Files.push_back(T.SourceType);
  std::string FileText;
  for (const std::string& F : Files) FileText += (FileText.empty() ? "" : ", ") + F;
  NumberOfLines = 0;
  StringArr[NumberOfLines++] = {"Source number", std::to_string(Number)};
  StringArr[NumberOfLines++] = {"Source type", "Array"};
  StringArr[NumberOfLines++] = {"Description", Description};
  StringArr[NumberOfLines++] = {"Position", PositionText(AbsPosition, 1)};
  StringArr[NumberOfLines++] = {"Orientation", "Azimuth = " + Fixed(2, Azimuth) +
                                                   " Elevation = " + Fixed(2, Elevation) +
                                                   " Rotation = " + Fixed(2, Rotation)};
  StringArr[NumberOfLines++] = {"Directivity file", FileText};
  AddCommonPrintTail(StringArr, NumberOfLines);
}

const TArraySourceDrawInfo& TArraySourceObj::GetDrawInfo() {
  UpdateDrawInfo();
  return DrawInfo;
}

void TArraySourceObj::UpdateDrawInfo() {
  // A set flag ends the call at once, so an edit appears in the drawing only after DrawInfoUpdated
  // has been cleared.
  if (DrawInfoUpdated) return;
  DrawInfoUpdated = true;
  DrawInfo = TArraySourceDrawInfo{};
  DrawInfo._Description = Description;
  DrawInfo.SourceNumber = Number;
  DrawInfo.RelPosition = GetRelPosition();
  DrawInfo.AnchorPosition = AbsToRel(AbsPosition);
  DrawInfo.Orientation = AnglesDirection(Azimuth, Elevation);
  DrawInfo.RotationAngle = static_cast<float>(Rotation);
  // These lists come ready from InitRelativeArrayTransducerCoords and are not worked out here, so
  // that method has to run first after a change.
  DrawInfo.TransducerCoords = RelativeArrayTransducerCoords;
  DrawInfo.TransducerOrientations = RelativeArrayTransducerOrientations;
  const size_t Count =
      std::min(static_cast<size_t>(std::max(NumberOfTransducers, 0)), ArrayTransducerArray.size());
  TLSP_Edges& Edges = DrawInfo.LSP_Drawing.LSP_Edges;
  for (size_t I = 0; I < Count; ++I) {
    const TArrayTransducer& T = ArrayTransducerArray[I];
    TLSP_Drawing Cabinet;
    // A transducer whose drawing cannot be read is passed over, and the cabinets of the others are
    // still drawn.
    if (!ReadCabinetDrawing(DirectivityFilePath(T.SourceType), Cabinet)) continue;
    // The cabinets are placed in two steps: here each goes to its place and angle within the
    // array, and after the loop the collected edges are turned and moved together as one body.
    TransformCabinetDrawing(Cabinet, static_cast<float>(T.Position.x),
                            static_cast<float>(T.Position.y), static_cast<float>(T.Position.z),
                            static_cast<float>(T.Azimuth), static_cast<float>(T.Elevation),
                            static_cast<float>(T.Rotation));
    Edges.insert(Edges.end(), Cabinet.LSP_Edges.begin(), Cabinet.LSP_Edges.end());
  }
  // Here the offset comes after the turn, while the transducer coordinates take it before.
  const TPt3D At = DrawInfo.AnchorPosition + CoordSysOffSet;
  TransformCabinetDrawing(DrawInfo.LSP_Drawing, static_cast<float>(At.x), static_cast<float>(At.y),
                          static_cast<float>(At.z), static_cast<float>(Azimuth),
                          static_cast<float>(Elevation), static_cast<float>(Rotation));
}

bool TArraySourceObj::DirectivityAssigned() const {
  for (int32_t I = 0; I < NumberOfTransducers; ++I) {
    const TArrayTransducer& T = ArrayTransducerArray[static_cast<size_t>(I)];
    // The type "*" needs no file and counts as assigned.
    if (T.SourceType == "*") continue;
    if (!DirectivityFileExists(T.SourceType, false)) return false;
    // Phase data may be in the directivity file itself or in a companion file that differs only in
    // the extension: for box.cf2 that is box.phaseCF2. One missing file makes the whole array
    // unassigned; an array without transducers gives true.
    if (T.PhaseCF2 && !HasCF2PhaseData(DirectivityFilePath(T.SourceType))) {
      const std::string Phase =
          std::filesystem::path(T.SourceType).replace_extension(".phaseCF2").string();
      if (!DirectivityFileExists(Phase, false)) return false;
    }
  }
  return true;
}

// With a valid CloneNumber a copy is inserted, with any other number one is appended, and an empty
// list gets a default transducer in either case. The count and the derived coordinates are brought
// up to date for all three.
void TArraySourceObj::AddTransducer(int CloneNumber) {
  const int Old = static_cast<int>(ArrayTransducerArray.size());
  if (Old == 0) {
    ArrayTransducerArray.push_back(DefaultTransducer());
  } else if (CloneNumber < 0 || CloneNumber >= Old) {
    TArrayTransducer T = ArrayTransducerArray.back();
    // An appended transducer continues the row. After a single one it goes 1 lower; otherwise the
    // last step is repeated, 2 * last - previous: z values of 0 and -0.5 give -1.
    if (Old == 1)
      T.Position.z -= 1;
    else
      T.Position = 2.0 * T.Position - ArrayTransducerArray[static_cast<size_t>(Old - 2)].Position;
    // The copy has taken over the GUID of its model and needs its own, or the two could not be
    // told apart.
    T.GUID = NewTransducerGUID();
    ArrayTransducerArray.push_back(std::move(T));
  } else {
    TArrayTransducer T = ArrayTransducerArray[static_cast<size_t>(CloneNumber)];
    T.GUID = NewTransducerGUID();
    // The copy goes in at CloneNumber, in the same position and with the same settings, and the
    // model moves to CloneNumber + 1.
    ArrayTransducerArray.insert(ArrayTransducerArray.begin() + CloneNumber, std::move(T));
  }
  NumberOfTransducers = static_cast<int32_t>(ArrayTransducerArray.size());
  InitRelativeArrayTransducerCoords();
}

void TArraySourceObj::RemoveTransducer(int ItemNo) {
  // A number outside the list is ignored without an error.
  if (ItemNo < 0 || ItemNo >= static_cast<int>(ArrayTransducerArray.size())) return;
  ArrayTransducerArray.erase(ArrayTransducerArray.begin() + ItemNo);
  NumberOfTransducers = static_cast<int32_t>(ArrayTransducerArray.size());
  // With a transducer gone the mean of the remaining ones shifts, and RelPosition with it.
  InitRelativeArrayTransducerCoords();
}

void TArraySourceObj::RemoveAllTransducers() {
  ArrayTransducerArray.clear();
  NumberOfTransducers = 0;
  InitRelativeArrayTransducerCoords();
}

void TArraySourceObj::InitRelativeArrayTransducerCoords() {
  // Also guarantees that N is at least 1 for the division at the end. For an empty list the
  // derived values are left as they are.
  if (NumberOfTransducers <= 0 || ArrayTransducerArray.empty()) return;
  const auto Rad = [](double Deg) { return static_cast<float>(Deg * std::numbers::pi / 180); };
  // The azimuth is negated because Rz is written for the opposite sense of turning; together they
  // turn counter-clockwise. Azimuth 90 takes (1, 0, 0) to (0, 1, 0).
  const float a = -Rad(Azimuth), e = Rad(Elevation), r = Rad(Rotation);
  using M3 = std::array<std::array<float, 3>, 3>;
  const M3 Rz{{{std::cos(a), std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, {0, 0, 1}}};
  const M3 Ry{{{std::cos(e), 0, -std::sin(e)}, {0, 1, 0}, {std::sin(e), 0, std::cos(e)}}};
  const M3 Rx{{{1, 0, 0}, {0, std::cos(r), std::sin(r)}, {0, -std::sin(r), std::cos(r)}}};
  const auto Mul = [](const M3& A, const M3& B) {
    M3 C{};
    for (int I = 0; I < 3; ++I)
      for (int J = 0; J < 3; ++J)
        for (int K = 0; K < 3; ++K) C[I][J] += A[I][K] * B[K][J];
    return C;
  };
  // The rightmost factor acts first: the rotation about the array's own x axis, then the
  // elevation, then the azimuth. The x axis ends up in the direction AnglesDirection gives for the
  // same angles. Another order would give other positions as soon as two angles differ from 0.
  const M3 E = Mul(Mul(Rz, Ry), Rx);
  const auto Turn = [&E](const TPt3D& V) {
    const float X = static_cast<float>(V.x), Y = static_cast<float>(V.y),
                Z = static_cast<float>(V.z);
    return TPt3D(E[0][0] * X + E[0][1] * Y + E[0][2] * Z, E[1][0] * X + E[1][1] * Y + E[1][2] * Z,
                 E[2][0] * X + E[2][1] * Y + E[2][2] * Z);
  };
  const size_t N = std::min(ArrayTransducerArray.size(), static_cast<size_t>(NumberOfTransducers));
  const TPt3D Anchor = AbsToRel(AbsPosition);
  RelativeArrayTransducerCoords.assign(N, {});
  RelativeArrayTransducerOrientations.assign(N, {});
  TPt3D Sum;
  for (size_t I = 0; I < N; ++I) {
    const TArrayTransducer& T = ArrayTransducerArray[I];
    // The offset is added before the turn, so it is measured along the array's own axes and turns
    // with it; the anchor is added afterwards in room axes.
    RelativeArrayTransducerCoords[I] = Turn(T.Position + CoordSysOffSet) + Anchor;
    const double Az = T.Azimuth * std::numbers::pi / 180, El = T.Elevation * std::numbers::pi / 180;
    // Directions are turned only, without offset or anchor, so they stay unit vectors up to float
    // rounding.
    RelativeArrayTransducerOrientations[I] =
        Turn({std::cos(El) * std::cos(Az), std::cos(El) * std::sin(Az), std::sin(El)});
    Sum = Sum + T.Position;
  }
  // A plain mean in which gains play no part. Transducers at z = 0, -1 and -2 give an arm of (0,
  // 0, -1).
  TransducerArm = Sum / static_cast<double>(N);
  // As the turn is linear, this equals the mean of the transducer coordinates found above, up to
  // rounding. With the arm (0, 0, -1), no offset and all angles 0, the source lies 1 below its
  // anchor.
  RelPosition = Anchor + Turn(TransducerArm + CoordSysOffSet);
}

}  // namespace telvo
