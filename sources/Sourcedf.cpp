/*
 * Implements receivers and sources as a chain of classes in which each level's InitFields,
 * AssignTo, SaveToStream and LoadFromStream runs its parent's first and then handles its own
 * fields. That order is also the file layout, so a field added to saving needs the matching read
 * at the same place in loading. The base level detects whether a file has the tagged or the old
 * layout and tells the derived loaders through UniCodeStrings. Point sources take their power and
 * cabinet drawing from a directivity file and keep both until they are marked stale.
 */
#include "sources/Sourcedf.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numbers>
#include <vector>

#include "calc/RayProcs.h"
#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "platform/TextCodec.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/DirectivityFiles.h"
#include "sources/SourceSpectrum.h"

namespace telvo {

namespace {

const TyqClassRegistrar<TNumberedItemObj> NumberedItemRegistrar;
const TyqClassRegistrar<TReceiverPositionObj> ReceiverRegistrar;
const TyqClassRegistrar<TAbstractSourceObj> AbstractSourceRegistrar;
const TyqClassRegistrar<TAbstractPointSourceObj> AbstractPointSourceRegistrar;
const TyqClassRegistrar<TPointSourceObj> PointSourceRegistrar;

// The byte in front of the job flags that marks the counted layout; the old layout has none and
// exactly 20 flags.
constexpr uint8_t CountedJobFlagsMark = 0xFF;
constexpr int OldLayoutJobFlags = 20;
// Both old sizes count one length byte in front of the text, leaving 160 characters for a
// description and 255 for a source type.
constexpr int OldDescriptionSize = 161;
constexpr int OldSourceTypeSize = 256;
constexpr double Inf = std::numeric_limits<double>::infinity();

std::string Fixed2(double X) { return FloatToStrFixed(2, X); }

}  // namespace

std::string RadiationTypeName(TRadiationType Type) {
  return Type == rtSpherical ? "Spherical" : "Lambert";
}

// ---- stream helpers ----------------------------------------------------------------------------

void SaveShortString(TyqObjStream& Stream, const std::string& Text, int Size) {
  // The text is cut after conversion to the one-byte code page, so the cut cannot split a
  // character: Size 161 keeps at most 160. The rest of the field is zeros. Size may not exceed
  // 256, because the length has to fit in one byte.
  std::vector<uint8_t> Bytes(static_cast<size_t>(Size), 0);
  const std::string Ansi = platform::Utf8ToCp1252(Text).substr(0, static_cast<size_t>(Size - 1));
  Bytes[0] = static_cast<uint8_t>(Ansi.size());
  std::memcpy(Bytes.data() + 1, Ansi.data(), Ansi.size());
  Stream.SaveBuffer(Bytes.data(), Size);
}

std::string ShortStringFromBytes(const uint8_t* Bytes, int Size) {
  // A length byte larger than the field is cut down to it: 200 in a 161-byte field reads 160
  // characters instead of running past the buffer.
  const size_t Length = std::min<size_t>(Bytes[0], static_cast<size_t>(Size - 1));
  return platform::Cp1252ToUtf8(std::string(reinterpret_cast<const char*>(Bytes + 1), Length));
}

std::string ReadShortString(TyqObjStream& Stream, int Size) {
  std::vector<uint8_t> Bytes(static_cast<size_t>(Size));
  Stream.ReadBuffer(Bytes.data(), Size);
  return ShortStringFromBytes(Bytes.data(), Size);
}

void SaveZeros(TyqObjStream& Stream, int Count) {
  const std::vector<uint8_t> Zeros(static_cast<size_t>(Count), 0);
  Stream.SaveBuffer(Zeros.data(), Count);
}

void SkipBytes(TyqObjStream& Stream, int Count) {
  std::vector<uint8_t> Bytes(static_cast<size_t>(Count));
  Stream.ReadBuffer(Bytes.data(), Count);
}

// ---- positions ----------------------------------------------------------------------------------

TPt3D DefaultItemPosition() {
  if (RoomData == nullptr) return {1, 1, 1};
  TPt3D P;
  // Each axis is placed at 1, or one metre inside a box that begins beyond 1. If that overshoots
  // the box, the middle is taken: 5..20 gives 6, 0..0.8 gives 0.4 and -10..-4 gives -7.
  const auto Axis = [](double Min, double Max) {
    double V = Min > 1 ? Min + 1 : 1.0;
    if (V > Max) V = (Min + Max) / 2;
    return V;
  };
  P.x = Axis(RoomData->RoomBoxMin.x, RoomData->RoomBoxMax.x);
  P.y = Axis(RoomData->RoomBoxMin.y, RoomData->RoomBoxMax.y);
  P.z = Axis(RoomData->RoomBoxMin.z, RoomData->RoomBoxMax.z);
  return P;
}

std::string PositionText(const TPt3D& P, int ExtraDecimals) {
  return PointToStr(DimensionDecimals() + ExtraDecimals, RoundToUserUnits(P.x),
                    RoundToUserUnits(P.y), RoundToUserUnits(P.z));
}

TPt3D AbsToRel(const TPt3D& P) { return RoomData ? P - RoomData->RoomBoxMin : P; }

bool RelPositionInsideRoom(const TPt3D& Rel) {
  // The test is against the bounding box and is strict, so a point on a box face counts as
  // outside. In a room that does not fill its box a point may pass and still lie beyond the walls.
  if (RoomData == nullptr) return false;
  const TPt3D Extent = RoomData->RoomBoxMax - RoomData->RoomBoxMin;
  return Rel.x > 0 && Rel.y > 0 && Rel.z > 0 && Rel.x < Extent.x && Rel.y < Extent.y &&
         Rel.z < Extent.z;
}

double LineOfSightDistance(const TRayGeometry* Geometry, const TPt3D& From, const TPt3D& P,
                           bool& UnObstructed, int32_t SkipWall) {
  // Without geometry nothing can block the line, so the point counts as visible at its straight
  // distance.
  if (Geometry == nullptr) {
    UnObstructed = true;
    return Distance(From, P);
  }
  double Len = 0;
  TPt3D V;
  UnObstructed = Geometry->IsPointVisible(SkipWall, From, P, Len, V);
  return Len;
}

// ---- TNumberedItemObj ---------------------------------------------------------------------------

void TNumberedItemObj::InitFields() {
  Description = "No description";
  Number = 0;
  UniCodeStrings = false;
}

void TNumberedItemObj::AssignTo(TyqStreamable& Dest) const {
  auto* D = dynamic_cast<TNumberedItemObj*>(&Dest);
  if (D == nullptr) {
    TyqStreamable::AssignTo(Dest);
    return;
  }
  // UniCodeStrings is not copied: it records which layout this object's last load found, not a
  // property of the item.
  D->Description = Description;
  D->Number = Number;
}

void TNumberedItemObj::SaveToStream(TyqObjStream& Stream) const {
  Stream.SaveValue<int32_t>(Number);
  // The tag stands where the old layout has the first 16 bytes of its description, which is how
  // LoadFromStream tells the two apart.
  Stream.SaveBuffer(RoomFileFormatTag.data(), 16);
  Stream.SaveUnicodeString(Description);
}

void TNumberedItemObj::LoadFromStream(TyqObjStream& Stream) {
  Number = Stream.ReadValue<int32_t>();
  std::array<uint8_t, OldDescriptionSize> Head{};
  Stream.ReadBuffer(Head.data(), 16);
  // This must be settled before any derived loader goes on, since they use the flag to choose
  // string formats and to know whether padding follows.
  UniCodeStrings = std::equal(Head.begin(), Head.begin() + 16, RoomFileFormatTag.begin());
  if (UniCodeStrings) {
    Description = Stream.ReadUnicodeString();
  } else {
    // The 16 bytes were the start of the old 161-byte short string.
    Stream.ReadBuffer(Head.data() + 16, OldDescriptionSize - 16);
    Description = ShortStringFromBytes(Head.data(), OldDescriptionSize);
  }
}

// ---- TReceiverPositionObj -----------------------------------------------------------------------

void TReceiverPositionObj::InitFields() {
  TNumberedItemObj::InitFields();
  ActiveInReceiverLayer.fill(true);
  AbsPosition = DefaultItemPosition();
}

void TReceiverPositionObj::AssignTo(TyqStreamable& Dest) const {
  TNumberedItemObj::AssignTo(Dest);
  // The cast fails when Dest is some other kind of numbered item; it then receives the number and
  // description and keeps the rest of its own fields.
  if (auto* D = dynamic_cast<TReceiverPositionObj*>(&Dest)) {
    D->ActiveInReceiverLayer = ActiveInReceiverLayer;
    D->AbsPosition = AbsPosition;
  }
}

void TReceiverPositionObj::SaveToStream(TyqObjStream& Stream) const {
  TNumberedItemObj::SaveToStream(Stream);
  std::array<uint8_t, ReceiverLayerCount> Layers{};
  for (int I = 0; I < ReceiverLayerCount; ++I) Layers[I] = ActiveInReceiverLayer[I] ? 1 : 0;
  Stream.SaveBuffer(Layers.data(), ReceiverLayerCount);
  // The position goes out as raw memory, so the member order and size of TPt3D are part of the
  // file format.
  Stream.SaveBuffer(&AbsPosition, sizeof AbsPosition);
}

void TReceiverPositionObj::LoadFromStream(TyqObjStream& Stream) {
  TNumberedItemObj::LoadFromStream(Stream);
  std::array<uint8_t, ReceiverLayerCount> Layers{};
  Stream.ReadBuffer(Layers.data(), ReceiverLayerCount);
  for (int I = 0; I < ReceiverLayerCount; ++I) ActiveInReceiverLayer[I] = Layers[I] != 0;
  Stream.ReadBuffer(&AbsPosition, sizeof AbsPosition);
}

std::string TReceiverPositionObj::GetDescriptionString() const {
  return std::to_string(Number) + " " + PadOrCutRight(Description, 30) + " " +
         PositionText(AbsPosition);
}

TReceiverDrawInfo TReceiverPositionObj::GetDrawInfo() const {
  TReceiverDrawInfo Info;
  Info._Description = Description;
  Info.ReceiverNumber = Number;
  Info.RelPosition = GetRelPosition();
  return Info;
}

// ---- TAbstractSourceObj -------------------------------------------------------------------------

void TAbstractSourceObj::InitFields() {
  TNumberedItemObj::InitFields();
  DymmyBytes.fill(0);
  Active.fill(false);
  Gain = 0;
  Delay = 0;
  EQ = TFreqArr{};
  RaysUsed = 0;
  RaysLost = 0;
  FlightsProcessed = 0;
  MeanFreePath = 1.0f;
  SourceSpectrumObj = nullptr;
}

void TAbstractSourceObj::AssignTo(TyqStreamable& Dest) const {
  TNumberedItemObj::AssignTo(Dest);
  if (auto* D = dynamic_cast<TAbstractSourceObj*>(&Dest)) {
    // The results of the last trace go along with the settings, but SourceSpectrumObj does not:
    // Dest keeps the pointer it had.
    D->DymmyBytes = DymmyBytes;
    D->Active = Active;
    D->Gain = Gain;
    D->Delay = Delay;
    D->EQ = EQ;
    D->RaysUsed = RaysUsed;
    D->RaysLost = RaysLost;
    D->FlightsProcessed = FlightsProcessed;
    D->MeanFreePath = MeanFreePath;
  }
}

int32_t TAbstractSourceObj::HighestActiveJob() const {
  for (int32_t J = MaxJobs; J >= 1; --J)
    if (Active[J]) return J;
  return 0;
}

void TAbstractSourceObj::SaveToStream(TyqObjStream& Stream) const {
  TNumberedItemObj::SaveToStream(Stream);
  Stream.SaveBuffer(DymmyBytes.data(), DummyByteCount);
  Stream.SaveValue<uint8_t>(CountedJobFlagsMark);
  // Flags are written up to the last active job. A source active in jobs 2 and 5 writes the count
  // 5 and the bytes 00, FF, 00, 00, FF; one active nowhere writes the count 0 and no flags.
  const int32_t N = HighestActiveJob();
  Stream.SaveValue<int32_t>(N);
  std::vector<uint8_t> Flags(static_cast<size_t>(N));
  for (int32_t J = 1; J <= N; ++J) Flags[J - 1] = Active[J] ? 0xFF : 0x00;
  Stream.SaveBuffer(Flags.data(), N);
  Stream.SaveValue<double>(Gain);
  Stream.SaveValue<double>(Delay);
  // The eight EQ bands have 8 unused bytes, the width of one double, on either side. The old
  // layout lacks them, so loading skips them when UniCodeStrings is set.
  SaveZeros(Stream, 8);
  for (int B = 1; B <= 8; ++B) Stream.SaveValue<double>(EQ[B]);
  SaveZeros(Stream, 8);
  Stream.SaveValue<int32_t>(RaysUsed);
  Stream.SaveValue<int32_t>(RaysLost);
  Stream.SaveValue<int32_t>(FlightsProcessed);
  Stream.SaveValue<float>(MeanFreePath);
}

void TAbstractSourceObj::LoadFromStream(TyqObjStream& Stream) {
  TNumberedItemObj::LoadFromStream(Stream);
  Stream.ReadBuffer(DymmyBytes.data(), DummyByteCount);
  // The file may hold fewer flags than there are jobs, so jobs it does not mention must be off
  // beforehand.
  Active.fill(false);
  const uint8_t First = Stream.ReadValue<uint8_t>();
  if (First == CountedJobFlagsMark) {
    // A count beyond the program's jobs can only come from a damaged file.
    const int32_t N = Stream.ReadCount(1);
    // The check has to come before the loop below, which writes to Active at every index up to N.
    if (N > MaxJobs)
      throw EyqObjStreamInvalid("Source " + std::to_string(Number) + " is active in job " +
                                std::to_string(N) + ", beyond the last job " +
                                std::to_string(MaxJobs));
    std::vector<uint8_t> Flags(static_cast<size_t>(N));
    Stream.ReadBuffer(Flags.data(), N);
    for (int32_t J = 1; J <= N; ++J) Active[J] = Flags[J - 1] != 0;
  } else {
    std::array<uint8_t, OldLayoutJobFlags> Flags{};
    // The byte read as a possible mark is already the flag of job 1 here, so 19 more complete the
    // 20. Active must keep room for at least that many jobs.
    Flags[0] = First;
    Stream.ReadBuffer(Flags.data() + 1, OldLayoutJobFlags - 1);
    for (int J = 1; J <= OldLayoutJobFlags; ++J) Active[J] = Flags[J - 1] != 0;
  }
  Gain = Stream.ReadValue<double>();
  Delay = Stream.ReadValue<double>();
  if (UniCodeStrings) SkipBytes(Stream, 8);
  for (int B = 1; B <= 8; ++B) EQ[B] = Stream.ReadValue<double>();
  if (UniCodeStrings) SkipBytes(Stream, 8);
  RaysUsed = Stream.ReadValue<int32_t>();
  RaysLost = Stream.ReadValue<int32_t>();
  FlightsProcessed = Stream.ReadValue<int32_t>();
  MeanFreePath = Stream.ReadValue<float>();
}

std::string TAbstractSourceObj::GetIsActiveString() const {
  const int32_t Job = RoomSetup ? RoomSetup->CurrentJob : 0;
  // Without a room setup, or with a current job outside 1..MaxJobs, the source shows as off. Both
  // texts are four characters wide so that the list columns line up.
  return Job >= 1 && Job <= MaxJobs && Active[Job] ? " ON " : "OFF ";
}

std::string TAbstractSourceObj::GetEqIsOnString() const {
  for (int B = 1; B <= 8; ++B)
    if (EQ[B] != 0) return " ON ";
  return "OFF ";
}

std::string TAbstractSourceObj::GetDescriptionString() const {
  return IntToStrWidth(Number, 4) + " " + PadOrCutRight(Description, 30) + " " +
         FloatToStrFixedWidth(7, 2, Gain) + " " +
         IntToStrBlank(static_cast<int64_t>(std::nearbyint(Delay)), 5) + " " +
         GetIsActiveString() + GetEqIsOnString();
}

std::string TAbstractSourceObj::GetShortDescriptionString() const {
  return std::to_string(Number) + " " + Description + "  -  ";
}

void TAbstractSourceObj::GetPrintInfo(TSourcePrintInfoArr& /*StringArr*/,
                                      int& NumberOfLines) const {
  NumberOfLines = 0;
}

void TAbstractSourceObj::AddCommonPrintTail(TSourcePrintInfoArr& StringArr,
                                            int& NumberOfLines) const {
  // nearbyint runs first so that halves go to the even neighbour under the default rounding mode:
  // 2.5 prints as 2, where lround alone would give 3.
  StringArr[NumberOfLines++] = {"Delay", std::to_string(std::lround(std::nearbyint(Delay)))};
  StringArr[NumberOfLines++] = {"Gain", Fixed2(Gain)};
  const int First = std::clamp<int>(SetupParameters.FirstBandToPrint, 1, 8);
  // The lower limit is First, not 1, so a reversed setting still prints one band: first 6 and last
  // 3 gives band 6 alone.
  const int Last = std::clamp<int>(SetupParameters.LastBandToPrint, First, 8);
  std::string Values;
  for (int B = First; B <= Last; ++B) Values += FloatToStrFixed(1, EQ[B]) + " / ";
  StringArr[NumberOfLines++] = {"Equalisation (" + std::to_string(OctaveBandFrequencies[First]) +
                                    " Hz - " + std::to_string(OctaveBandFrequencies[Last]) +
                                    " Hz)",
                                Values};
}

void TAbstractSourceObj::CalcTraceRayNoAndJumpFactor(int32_t& NRays, int32_t& JumpFactor) const {
  NRays = RoomSetup ? RoomSetup->NumberOfRays : 0;
  JumpFactor = 1;
}

std::unique_ptr<TAbstractSendObj> TAbstractSourceObj::CreateSendDirObj(
    int32_t /*RaysRequested*/) const {
  // Every kind of source has its own emitter; the abstract source has none.
  return nullptr;
}

std::unique_ptr<TAbstractSourceSpectrum> TAbstractSourceObj::CreateSpectrumObj() const {
  return std::make_unique<TSizedSourceSpectrum>(Gain, EQ);
}

TFreqArr TAbstractSourceObj::GetTotalSourcePower() {
  TFreqArr P;
  for (int B = 1; B <= 8; ++B) P[B] = Gain + EQ[B];
  return P;
}

double TAbstractSourceObj::DistanceToSource(const TPt3D& /*RelFromPoint*/, bool& UnObstructed,
                                            const TRayGeometry* /*Geometry*/) const {
  // The abstract source has no position to measure from, so it reports a blocked view at a
  // distance far beyond any room.
  UnObstructed = false;
  return 1e20;
}

void TAbstractSourceObj::CalcResponseRevReflJumpFactor(int32_t DesiredRevReflDens,
                                                       int32_t& ARaysUsed,
                                                       double& RevReflIntensityFactor,
                                                       int32_t& RevJump) const {
  int32_t NRays = 0, JumpFactor = 1;
  // The call is virtual, so a kind of source that starts its rays differently brings its own
  // JumpFactor into the density and the weight below.
  CalcTraceRayNoAndJumpFactor(NRays, JumpFactor);
  ARaysUsed = RaysUsed;  // the rays actually traced, not the number asked for
  // The density below is divided by JumpFactor, so zero or less must not get through.
  JumpFactor = std::max(JumpFactor, 1);
  // The results get their defaults before the early return: without traced rays the caller
  // receives a jump of 1 and a factor of 0.
  RevJump = 1;
  RevReflIntensityFactor = 0;
  // Without traced rays there is nothing to weight; without a free path or a wanted density there
  // is nothing to thin.
  if (RaysUsed <= 0) return;
  if (MeanFreePath > 0 && DesiredRevReflDens > 0) {
    // Without a room the speed is 0, which makes the density 0 and leaves RevJump at 1.
    const float c = static_cast<float>(RoomData ? RoomData->SpeedOfSound : 0.0);
    float x = static_cast<float>(RaysUsed) * c / MeanFreePath;  // reflections per second
    x = x / static_cast<float>(JumpFactor);
    // Nearest, halves to the even neighbour (the default rounding mode).
    const double Jump = std::nearbyint(static_cast<double>(x) / (DesiredRevReflDens * 1000.0));
    if (Jump > 1) {
      // Converting a double beyond the range of int32_t is undefined, so a huge jump is held at
      // the largest value.
      RevJump = Jump >= static_cast<double>(std::numeric_limits<int32_t>::max())
                    ? std::numeric_limits<int32_t>::max()
                    : static_cast<int32_t>(Jump);
    }
  }
  // The weight grows with the thinning, so that the reflections kept make up for those passed
  // over. In the example above it is 2 * 3 * 1 / 1000 = 0.006; without thinning it would be 0.002.
  RevReflIntensityFactor = 2.0 * RevJump * JumpFactor / RaysUsed;
}

void TAbstractSourceObj::SetTraceResult(int32_t NoRaysUsed, int32_t NoRaysLost,
                                        int32_t NoFlightsProcessed, float AMeanFreePath) {
  RaysUsed = NoRaysUsed;
  RaysLost = NoRaysLost;
  FlightsProcessed = NoFlightsProcessed;
  MeanFreePath = AMeanFreePath;
}

// ---- TAbstractPointSourceObj and TAPointSourceObj
// ------------------------------------------------

void TAbstractPointSourceObj::InitFields() {
  TAbstractSourceObj::InitFields();
  AbsPosition = DefaultItemPosition();
  Azimuth = 0;
  Elevation = 0;
}

void TAbstractPointSourceObj::AssignTo(TyqStreamable& Dest) const {
  TAbstractSourceObj::AssignTo(Dest);
  if (auto* D = dynamic_cast<TAbstractPointSourceObj*>(&Dest)) {
    D->AbsPosition = AbsPosition;
    D->Azimuth = Azimuth;
    D->Elevation = Elevation;
  }
}

void TAbstractPointSourceObj::SaveToStream(TyqObjStream& Stream) const {
  TAbstractSourceObj::SaveToStream(Stream);
  Stream.SaveBuffer(&AbsPosition, sizeof AbsPosition);
  Stream.SaveValue<double>(Azimuth);
  Stream.SaveValue<double>(Elevation);
}

void TAbstractPointSourceObj::LoadFromStream(TyqObjStream& Stream) {
  TAbstractSourceObj::LoadFromStream(Stream);
  Stream.ReadBuffer(&AbsPosition, sizeof AbsPosition);
  Azimuth = Stream.ReadValue<double>();
  Elevation = Stream.ReadValue<double>();
}

void TAPointSourceObj::InitFields() {
  TAbstractPointSourceObj::InitFields();
  Rotation = 0;
  DrawInfoUpdated = false;
}

void TAPointSourceObj::AssignTo(TyqStreamable& Dest) const {
  TAbstractPointSourceObj::AssignTo(Dest);
  if (auto* D = dynamic_cast<TAPointSourceObj*>(&Dest)) {
    D->Rotation = Rotation;
    // Dest has just taken a new position and orientation, so its cached drawing is marked stale
    // rather than copied.
    D->DrawInfoUpdated = false;
  }
}

void TAPointSourceObj::SaveToStream(TyqObjStream& Stream) const {
  TAbstractPointSourceObj::SaveToStream(Stream);
  Stream.SaveValue<double>(Rotation);
}

void TAPointSourceObj::LoadFromStream(TyqObjStream& Stream) {
  TAbstractPointSourceObj::LoadFromStream(Stream);
  Rotation = Stream.ReadValue<double>();
}

// ---- TPointSourceObj ----------------------------------------------------------------------------

void TPointSourceObj::InitFields() {
  TAPointSourceObj::InitFields();
  SourceType = "Omni.So8";
  // Infinity marks the power as not yet read; GetTotalSourcePower looks for it in band 1.
  Power.Fill(std::numeric_limits<float>::infinity());
  DrawInfo = TPointSourceDrawInfo{};
}

void TPointSourceObj::AssignTo(TyqStreamable& Dest) const {
  TAPointSourceObj::AssignTo(Dest);
  if (auto* D = dynamic_cast<TPointSourceObj*>(&Dest)) {
    D->SourceType = SourceType;
    // The levels belong to the file named by SourceType, so they travel with it and the copy need
    // not read the file again.
    D->Power = Power;
  }
}

void TPointSourceObj::SaveToStream(TyqObjStream& Stream) const {
  TAPointSourceObj::SaveToStream(Stream);
  Stream.SaveUnicodeString(SourceType);
}

void TPointSourceObj::LoadFromStream(TyqObjStream& Stream) {
  TAPointSourceObj::LoadFromStream(Stream);
  SourceType = UniCodeStrings ? Stream.ReadUnicodeString()
                              : ReadShortString(Stream, OldSourceTypeSize);
  // A name stored without an extension gets the default one: "Omni" becomes "Omni.So8".
  if (std::filesystem::path(SourceType).extension().empty()) SourceType += ".So8";
}

std::string TPointSourceObj::GetDescriptionString() const {
  return TAbstractSourceObj::GetDescriptionString() + GetSpecificString();
}

std::string TPointSourceObj::GetSpecificString() const {
  return PadOrCutRight("Point:", 8) + PositionText(AbsPosition) + " | " +
         " Directivity file = " + SourceType + " | " + "(Az,El,Rot) = (" + Fixed2(Azimuth) +
         "," + Fixed2(Elevation) + "," + Fixed2(Rotation) + ")";
}

std::string TPointSourceObj::GetShortDescriptionString() const {
  return std::string("P") + TAbstractSourceObj::GetShortDescriptionString() + "Point source at: " +
         PositionText(AbsPosition);
}

void TPointSourceObj::GetPrintInfo(TSourcePrintInfoArr& StringArr, int& NumberOfLines) const {
  NumberOfLines = 0;
  StringArr[NumberOfLines++] = {"Source number", std::to_string(Number)};
  StringArr[NumberOfLines++] = {"Source type", "Point"};
  StringArr[NumberOfLines++] = {"Description", Description};
  StringArr[NumberOfLines++] = {"Position", PositionText(AbsPosition, 1)};
  StringArr[NumberOfLines++] = {"Orientation", "Azimuth = " + Fixed2(Azimuth) +
                                                   " Elevation = " + Fixed2(Elevation) +
                                                   " Rotation = " + Fixed2(Rotation)};
  StringArr[NumberOfLines++] = {"Directivity file", SourceType};
  AddCommonPrintTail(StringArr, NumberOfLines);
}

std::unique_ptr<TAbstractSendObj> TPointSourceObj::CreateSendDirObj(int32_t RaysRequested) const {
  return std::make_unique<TPointSendObj>(RaysRequested, GetRelPosition());
}

std::unique_ptr<TAbstractSendObj> TPointSourceObj::CreateRandomSendDirObj() const {
  return std::make_unique<TPointRandomSendObj>(GetRelPosition());
}

std::unique_ptr<TAbstractSourceSpectrum> TPointSourceObj::CreateSpectrumObj() const {
  // The spectrum takes its own copy of the orientation and levels as they are now, so a later
  // change to the source needs a new spectrum. Trouble with the file shows in its OK and
  // ErrorString.
  return std::make_unique<TPointSourceSpectrum>(DirectivityFilePath(SourceType), Gain, EQ,
                                                Azimuth, Elevation, Rotation, dsLinear);
}

TFreqArr TPointSourceObj::GetTotalSourcePower() {
  TFreqArr P;
  // A file that cannot be read gives the source no power: it adds nothing to a job's level.
  if (DirectivityFileExists(SourceType, false) &&
      !DirectivityFileProblem(DirectivityFilePath(SourceType)).empty()) {
    P.Fill(-std::numeric_limits<double>::infinity());
    return P;
  }
  // The file is read when the levels are still marked as unread, and they are then kept in Power.
  // Gain and EQ are added on each call, so changing them needs no new reading.
  if (std::isinf(Power[1])) {
    TSFreqArr OnAxis{};
    bool SensitivityOK = false, IsNatural = false;
    std::string DBRefText;
    GetDirectivityFileLevels(DirectivityFilePath(SourceType), Power, OnAxis, SensitivityOK,
                             IsNatural, DBRefText);
  }
  for (int B = 1; B <= 8; ++B) P[B] = Gain + EQ[B] + Power[B];
  return P;
}

void TPointSourceObj::InvalidateSourcePower() {
  // Call this after SourceType or the file's content changes, because nothing in
  // GetTotalSourcePower compares the cached levels with the file they came from.
  Power.Fill(std::numeric_limits<float>::infinity());
}

double TPointSourceObj::DistanceToSource(const TPt3D& RelFromPoint, bool& UnObstructed,
                                         const TRayGeometry* Geometry) const {
  return LineOfSightDistance(Geometry, GetRelPosition(), RelFromPoint, UnObstructed);
}

bool TPointSourceObj::GetTotalPower(TFreqArr& APower) const {
  // Takes the band levels straight from the file's header, bypassing the Power cache, whereas
  // GetTotalSourcePower uses levels integrated over the sphere. When it returns false, APower is
  // left as it was.
  const std::string Path = platform::ResolveFileName(DirectivityFilePath(SourceType));
  if (!platform::FileExistsCI(Path)) return false;
  try {
    TFileStream F(Path, TFileStream::fmOpenRead);
    std::array<uint8_t, sizeof(TDirectionalSourceHeader)> Head{};
    F.ReadBuffer(Head.data(), static_cast<int64_t>(Head.size()));
    for (int B = 1; B <= 8; ++B) {
      float Level = 0;
      // The levels are eight consecutive 4-byte floats, band 1 at byte 16 and band 8 at byte 44.
      // They are copied out with memcpy because the byte array need not be aligned for a float.
      std::memcpy(&Level, Head.data() + 16 + 4 * (B - 1), sizeof Level);
      APower[B] = Level + Gain + EQ[B];
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool TPointSourceObj::DirectivityAssigned() const {
  return DirectivityFileExists(SourceType, false) &&
         DirectivityFileProblem(DirectivityFilePath(SourceType)).empty();
}

void TPointSourceObj::UpdateDrawInfo() {
  // Code that changes the number, description, position, angles or directivity file has to clear
  // DrawInfoUpdated, or the old drawing stays.
  if (DrawInfoUpdated) return;
  DrawInfo.LSP_Drawing = TLSP_Drawing{};
  // The flag is set before the file is read, so a cabinet drawing that cannot be read is not tried
  // again at every redraw.
  DrawInfoUpdated = true;
  DrawInfo._Description = Description;
  DrawInfo.SourceNumber = Number;
  DrawInfo.RelPosition = GetRelPosition();
  const double Az = Azimuth * std::numbers::pi / 180, El = Elevation * std::numbers::pi / 180;
  // This is a unit vector: azimuth 90 with elevation 0 gives (0, 1, 0), and elevation 90 gives (0,
  // 0, 1) whatever the azimuth.
  DrawInfo.Orientation = {std::cos(El) * std::cos(Az), std::cos(El) * std::sin(Az), std::sin(El)};
  DrawInfo.RotationAngle = 0;
  std::string Upper = SourceType;
  std::transform(Upper.begin(), Upper.end(), Upper.begin(),
                 [](unsigned char C) { return static_cast<char>(std::toupper(C)); });
  // The name alone decides, in any case and at any place in it; the balloon is not examined. Such
  // a source keeps the empty drawing set above.
  DrawInfo.ItsAnOmniOmitOrientationVectorIndrawing = Upper.find("OMNI") != std::string::npos;
  if (DrawInfo.ItsAnOmniOmitOrientationVectorIndrawing) return;
  if (ReadCabinetDrawing(DirectivityFilePath(SourceType), DrawInfo.LSP_Drawing)) {
    const TPt3D& P = DrawInfo.RelPosition;
    TransformCabinetDrawing(DrawInfo.LSP_Drawing, static_cast<float>(P.x),
                            static_cast<float>(P.y), static_cast<float>(P.z),
                            static_cast<float>(Azimuth), static_cast<float>(Elevation),
                            static_cast<float>(Rotation));
  }
}

const TPointSourceDrawInfo& TPointSourceObj::GetDrawInfo() {
  // The reference is to the source's own record: it lasts as long as the source, and a later
  // update changes what it shows.
  UpdateDrawInfo();
  return DrawInfo;
}

}  // namespace telvo
