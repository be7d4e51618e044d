#include "sources/SourceKinds.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <numbers>
#include <random>

#include "core/TextHelpers.h"
#include "room/AcousticHelpers.h"
#include "room/CornerDictionary.h"
#include "sources/DirectivityFiles.h"

namespace telvo {

namespace {

const TyqClassRegistrar<TArraySourceObj> ArraySourceRegistrar;
const TyqClassRegistrar<TLineSourceObj> LineSourceRegistrar;
const TyqClassRegistrar<TSurfaceSourceObj> SurfaceSourceRegistrar;
const TyqClassRegistrar<TMultiSurfaceSourceObj> MultiSurfaceSourceRegistrar;

constexpr int OldTransducerDescriptionSize = 101;
constexpr int OldSourceTypeSize = 256;
// Far more sub-bands per octave than any filter design uses; a larger count is damage.
constexpr int32_t MaxSubBands = 1000;

std::string Fixed(int Digits, double X) { return FloatToStrFixed(Digits, X); }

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

// The radiation type and the three reserved bytes that follow it in every kind.
void SaveRadiation(TyqObjStream& Stream, TRadiationType Type, const std::array<uint8_t, 3>& Spare) {
  Stream.SaveValue<uint8_t>(Type);
  Stream.SaveBuffer(Spare.data(), 3);
}
void LoadRadiation(TyqObjStream& Stream, TRadiationType& Type, std::array<uint8_t, 3>& Spare) {
  Type = static_cast<TRadiationType>(Stream.ReadValue<uint8_t>());
  Stream.ReadBuffer(Spare.data(), 3);
}

TSingleComplexArray FlatFilter(int32_t NumberOfSubBands) {
  const int32_t N = std::max(NumberOfSubBands, 1);
  return TSingleComplexArray(static_cast<size_t>(N) * 10,
                             {static_cast<float>(std::sqrt(1.0 / N)), 0.0f});
}

}  // namespace

TGUID NewTransducerGUID() {
  static std::mt19937_64 Generator{std::random_device{}()};
  TGUID G;
  const uint64_t A = Generator(), B = Generator();
  G.D1 = static_cast<uint32_t>(A);
  G.D2 = static_cast<uint16_t>(A >> 32);
  G.D3 = static_cast<uint16_t>(((A >> 48) & 0x0FFF) | 0x4000);
  for (int I = 0; I < 8; ++I) G.D4[I] = static_cast<uint8_t>(B >> (8 * I));
  G.D4[0] = static_cast<uint8_t>((G.D4[0] & 0x3F) | 0x80);
  return G;
}

// ---- TLineSourceObj -----------------------------------------------------------------------------

void TLineSourceObj::InitFields() {
  TAbstractPointSourceObj::InitFields();
  Length = 1.0;
  RadiationType = rtLambert;
  _3Bytes.fill(0);
}

void TLineSourceObj::AssignTo(TyqStreamable& Dest) const {
  TAbstractPointSourceObj::AssignTo(Dest);
  if (auto* D = dynamic_cast<TLineSourceObj*>(&Dest)) {
    D->Length = Length;
    D->RadiationType = RadiationType;
    D->_3Bytes = _3Bytes;
  }
}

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

double TLineSourceObj::DistanceToSource(const TPt3D& RelFromPoint, bool& UnObstructed) const {
  const double Az = Azimuth * std::numbers::pi / 180, El = Elevation * std::numbers::pi / 180;
  const TPt3D Dir{std::cos(El) * std::cos(Az), std::cos(El) * std::sin(Az), std::sin(El)};
  const TPt3D Start = GetRelPosition();
  double Dist = 0;
  TPt3D Foot, Closest;
  ClosestPointOnSegment(Start, Start + Dir * Length, Dir, RelFromPoint, Dist, Foot, Closest);
  return LineOfSightDistance(Closest, RelFromPoint, UnObstructed);
}

// ---- TSurfaceSourceObj --------------------------------------------------------------------------

void TSurfaceSourceObj::InitFields() {
  TAbstractSourceObj::InitFields();
  SurfaceNo = 0;
  RadiationType = rtLambert;
  _3Bytes.fill(0);
  NormalInverted = false;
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

// ---- TMultiSurfaceSourceObj ---------------------------------------------------------------------

void TMultiSurfaceSourceObj::InitFields() {
  TAbstractSourceObj::InitFields();
  RadiationType = rtLambert;
  _3Bytes.fill(0);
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
    D->ArrOfAvPoints.clear();
  }
}

void TMultiSurfaceSourceObj::SaveToStream(TyqObjStream& Stream) const {
  TAbstractSourceObj::SaveToStream(Stream);
  SaveRadiation(Stream, RadiationType, _3Bytes);
  Stream.SaveValue<int32_t>(NumberOfSurfaces);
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

// ---- TArraySourceObj ----------------------------------------------------------------------------

TArraySourceObj::TArraySourceObj() {
  TArraySourceObj::InitFields();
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
  NumberOfSubBands = 6;
  NumberOfTransducers = 0;
  ArrayTransducerArray.clear();
  RelativeArrayTransducerCoords.clear();
  RelativeArrayTransducerOrientations.clear();
  TransducerArm = {};
  RelPosition = AbsToRel(AbsPosition);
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
  D->ArrayTransducerArray = ArrayTransducerArray;
  D->InitRelativeArrayTransducerCoords();
}

void TArraySourceObj::SaveToStream(TyqObjStream& Stream) const {
  TAPointSourceObj::SaveToStream(Stream);
  Stream.SaveBuffer(DummyData.data(), DummyByteCount);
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
    SaveZeros(Stream, 4);
    for (int B = 1; B <= 8; ++B) Stream.SaveValue<float>(T.EQ[B]);
    SaveZeros(Stream, 4);
    Stream.SaveValue<uint8_t>(T.InvertPhase ? 1 : 0);
    Stream.SaveValue<uint8_t>(T.PhaseCF2 ? 1 : 0);
    Stream.SaveValue<uint32_t>(T.CLFPartNo);
    Stream.SaveValue<uint32_t>(T.CLFPartMax);
    Stream.SaveValue<uint8_t>(T.CLFFilter ? 1 : 0);
    Stream.SaveBuffer(T.DummyData.data(), TArrayTransducer::DummyByteCount);
    if (BeamSteeredArray || T.CLFFilter) {
      // The filter always has NumberOfSubBands x 10 values on file.
      TSingleComplexArray Filter = T.Filter;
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
      NumberOfSubBands > MaxSubBands)
    throw EyqObjStreamInvalid("Array source " + std::to_string(Number) +
                              " has more transducers or sub-bands than its file holds");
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
    T.GUID = NewTransducerGUID();
    if (BeamSteeredArray || T.CLFFilter) {
      T.Filter.resize(static_cast<size_t>(NumberOfSubBands) * 10);
      for (auto& C : T.Filter) {
        C.Re = Stream.ReadValue<float>();
        C.Im = Stream.ReadValue<float>();
      }
    } else {
      T.Filter = FlatFilter(NumberOfSubBands);
    }
  }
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

double TArraySourceObj::DistanceToSource(const TPt3D& RelFromPoint, bool& UnObstructed) const {
  return LineOfSightDistance(RelPosition, RelFromPoint, UnObstructed);
}

bool TArraySourceObj::DirectivityAssigned() const {
  for (int32_t I = 0; I < NumberOfTransducers; ++I) {
    const TArrayTransducer& T = ArrayTransducerArray[static_cast<size_t>(I)];
    if (T.SourceType == "*") continue;
    if (!DirectivityFileExists(T.SourceType, false)) return false;
    if (T.PhaseCF2 && !HasCF2PhaseData(DirectivityFilePath(T.SourceType))) {
      const std::string Phase =
          std::filesystem::path(T.SourceType).replace_extension(".phaseCF2").string();
      if (!DirectivityFileExists(Phase, false)) return false;
    }
  }
  return true;
}

void TArraySourceObj::AddTransducer(int CloneNumber) {
  const int Old = static_cast<int>(ArrayTransducerArray.size());
  if (Old == 0) {
    ArrayTransducerArray.push_back(DefaultTransducer());
  } else if (CloneNumber < 0 || CloneNumber >= Old) {
    TArrayTransducer T = ArrayTransducerArray.back();
    if (Old == 1)
      T.Position.z -= 1;
    else
      T.Position = 2.0 * T.Position - ArrayTransducerArray[static_cast<size_t>(Old - 2)].Position;
    T.GUID = NewTransducerGUID();
    ArrayTransducerArray.push_back(std::move(T));
  } else {
    TArrayTransducer T = ArrayTransducerArray[static_cast<size_t>(CloneNumber)];
    T.GUID = NewTransducerGUID();
    ArrayTransducerArray.insert(ArrayTransducerArray.begin() + CloneNumber, std::move(T));
  }
  NumberOfTransducers = static_cast<int32_t>(ArrayTransducerArray.size());
  InitRelativeArrayTransducerCoords();
}

void TArraySourceObj::RemoveTransducer(int ItemNo) {
  if (ItemNo < 0 || ItemNo >= static_cast<int>(ArrayTransducerArray.size())) return;
  ArrayTransducerArray.erase(ArrayTransducerArray.begin() + ItemNo);
  NumberOfTransducers = static_cast<int32_t>(ArrayTransducerArray.size());
  InitRelativeArrayTransducerCoords();
}

void TArraySourceObj::RemoveAllTransducers() {
  ArrayTransducerArray.clear();
  NumberOfTransducers = 0;
  InitRelativeArrayTransducerCoords();
}

void TArraySourceObj::InitRelativeArrayTransducerCoords() {
  if (NumberOfTransducers <= 0 || ArrayTransducerArray.empty()) return;
  const auto Rad = [](double Deg) { return static_cast<float>(Deg * std::numbers::pi / 180); };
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
    RelativeArrayTransducerCoords[I] = Turn(T.Position + CoordSysOffSet) + Anchor;
    const double Az = T.Azimuth * std::numbers::pi / 180, El = T.Elevation * std::numbers::pi / 180;
    RelativeArrayTransducerOrientations[I] =
        Turn({std::cos(El) * std::cos(Az), std::cos(El) * std::sin(Az), std::sin(El)});
    Sum = Sum + T.Position;
  }
  TransducerArm = Sum / static_cast<double>(N);
  RelPosition = Anchor + Turn(TransducerArm + CoordSysOffSet);
}

}  // namespace telvo
