/*
 * Turns the room set-up record into its fixed-size file image and back, and loads, repairs,
 * upgrades and saves it with the two file names that follow it. One field list drives the
 * compile-time layout check, the writer and the reader, so the three cannot disagree about an
 * offset. Loading works on the shared RoomSetup and RunStrings: it reads the file or writes
 * defaults, mends values out of range, compares versions and asks the user where major versions
 * differ, and last applies the upgrades and saves. RoomSetup must point to a record before
 * defaults are set or a file is loaded.
 */
#include "calc/Readpck.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/LittleEndian.h"
#include "core/MessageDlg.h"
#include "core/ProgramVersion.h"
#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"

namespace telvo {

const SetOfTFiles RayCalculationFileKinds = {TFiles::RaysAndTransitionOrder,
                                             TFiles::LocalSouDir,
                                             TFiles::His,
                                             TFiles::HisHit,
                                             TFiles::IMSTree,
                                             TFiles::Ill};
// Range goes by the order of TFiles, so a kind inserted between the two ends joins this set, and
// its files are then erased whenever LoadRoomSetupFile falls back to defaults.
const SetOfTFiles ResultFileKinds = SetOfTFiles::Range(TFiles::Est, TFiles::MSource) +
                                    SetOfTFiles::Range(TFiles::ParOld, TFiles::WavBRIR) +
                                    SetOfTFiles{TFiles::QRv};

namespace {

// The auralisation record is the program set-up's, embedded unchanged; its one serializer is the
// program set-up's, where it starts at this offset.
constexpr std::size_t AuralisationSetupSize = 3921;
// The slice taken is bytes 2318 to 6238 of the program set-up's image. A change of that layout
// must be followed here, as the layout check below covers only the room record.
constexpr std::size_t AuralisationOffsetInProgramSetup = 2318;

// Every field of the record with its offset in the file, in file order.
template <typename Rec, typename V>
requires std::is_same_v<std::remove_const_t<Rec>, TRoomSetupRecord>
constexpr void VisitRoomSetupFields(Rec& R, V& Visit) {
  // Each offset is the one before plus that field's width in the file: the double at 16 puts the
  // next field at 24, and the eight band values at 1032 take 64 bytes, so the next starts at 1096.
  // A field inserted or resized shifts all later offsets and makes existing files unreadable.
  Visit(R.Temperature, 0);
  Visit(R.RelativeHumidity, 4);
  Visit(R.MaxWarp, 8);
  Visit(R.MaxWallOverlap, 12);
  Visit(R.UserDefinedVolume, 16);
  Visit(R.Reserved24, 24);
  Visit(R.VolumeIsSetByUser, 28);
  Visit(R.DiffusionMethod, 29);
  Visit(R.DisableAirAbsorption, 30);
  Visit(R.Reserved31, 31);
  Visit(R.Version, 67);
  Visit(R.MeasuredParametersJob, 71);
  Visit(R.Reserved75, 75);
  Visit(R.CurrentJob, 76);
  Visit(R.GeometryVersion, 80);
  Visit(R.MaterialVersion, 84);
  Visit(R.SourceVersion, 88);
  Visit(R.Reserved92, 92);
  Visit(R.Reserved93, 93);
  Visit(R.RunMarker, 96);
  Visit(R.Reserved97, 97);
  Visit(R.ManualNumberOfEarlyRays, 99);
  Visit(R.NumberOfRays, 100);
  Visit(R.MaxReflectionOrder, 104);
  Visit(R.ImpulseResponseLength, 108);
  Visit(R.TransitionOrder, 112);
  Visit(R.NumberOfEarlyRays, 116);
  Visit(R.Reserved120, 120);
  Visit(R.ImpulseResponseResolution, 920);
  Visit(R.Reserved924, 924);
  Visit(R.NumberOfEarlyScatterRays, 925);
  Visit(R.InteriorMargin, 929);
  Visit(R.DetailedSpectrumLimit, 933);
  Visit(R.RayLossAllowed, 937);
  Visit(R.Reserved941, 941);
  Visit(R.BackgroundNoise, 1032);
  Visit(R.SpareTransitionOrder, 1096);
  Visit(R.SpareNumberOfRays, 1100);
  Visit(R.UniformScatterLimit, 1104);
  Visit(R.ObliqueLambert, 1108);
  Visit(R.DiffractionSurfaces, 1109);
  Visit(R.KeyDiffractionFrequency, 1110);
  Visit(R.MinReceiverWallDistance, 1114);
  Visit(R.EarlyRaysScatterBands, 1118);
  Visit(R.LateRaysScatterBands, 1119);
  Visit(R.Reserved1120, 1120);
  Visit(R.ScreenDiffraction, 3567);
  Visit(R.AngularAbsorptionMethod, 3568);
  Visit(R.AuralisationSetup, 3569);
  Visit(R.Reserved7490, 7490);
}

// The width in the file, which for the two class types need not be their size in memory. All other
// fields count with sizeof, so a byte array counts its full length.
template <typename T>
constexpr std::size_t FileWidth() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, TAuralisationSetup>)
    return AuralisationSetupSize;
  else if constexpr (std::is_same_v<U, TFreqArr>)
    return 8 * sizeof(double);
  else
    return sizeof(U);
}

// Checks at compile time that every field starts at its offset where the one before ends, and
// that the fields fill the record exactly.
class TLayoutCheck {
 public:
  // The position advances by the field's real width even after a mismatch, so a gap, an overlap or
  // two swapped fields of different width clears FExact, which is never set again.
  template <typename T>
  constexpr void operator()(const T&, std::size_t Offset) {
    if (Offset != FPos) FExact = false;
    FPos += FileWidth<T>();
  }
  // The end position is tested as well, since a last field of the wrong length has no successor
  // whose offset would show it.
  constexpr bool Exact() const { return FExact && FPos == RoomSetupRecordSize; }

 private:
  std::size_t FPos = 0;
  bool FExact = true;
};

// Runs in a constant expression, so TRoomSetupRecord must stay a type that can be
// value-initialised at compile time.
constexpr bool RoomSetupLayoutIsExact() {
  const TRoomSetupRecord R{};
  TLayoutCheck Check;
  VisitRoomSetupFields(R, Check);
  return Check.Exact();
}
static_assert(RoomSetupLayoutIsExact(), "every set-up field must lie at its file offset");

// Writes each field at its offset; the overload is chosen by the field's type. It does no bounds
// checks: the static_assert above guarantees that the offsets stay within a buffer of
// RoomSetupRecordSize bytes.
class TWriter {
 public:
  explicit TWriter(uint8_t* Out) : FOut(Out) {}
  void operator()(bool V, std::size_t Pos) { FOut[Pos] = V ? 1 : 0; }
  void operator()(uint8_t V, std::size_t Pos) { FOut[Pos] = V; }
  void operator()(TScatterBandOption V, std::size_t Pos) { FOut[Pos] = static_cast<uint8_t>(V); }
  void operator()(int32_t V, std::size_t Pos) { PutLittleEndian(FOut + Pos, V); }
  void operator()(float V, std::size_t Pos) { PutLittleEndian(FOut + Pos, V); }
  void operator()(double V, std::size_t Pos) { PutLittleEndian(FOut + Pos, V); }
  void operator()(const TFreqArr& V, std::size_t Pos) {
    // Bands count from 1, so band 1 lies at Pos and band 8 at Pos + 56. The double{} picks the
    // double overload.
    for (int Band = 1; Band <= 8; ++Band) (*this)(double{V[Band]}, Pos + 8 * (Band - 1));
  }
  // Reserved byte arrays are copied unchanged, so what a file holds there survives a load and a
  // save.
  template <std::size_t N>
  void operator()(const uint8_t (&V)[N], std::size_t Pos) {
    std::memcpy(FOut + Pos, V, N);
  }
  // Serializes a whole temporary program set-up with only this part filled in and cuts the slice
  // out of the result, so the auralisation layout is defined in one place.
  void operator()(const TAuralisationSetup& V, std::size_t Pos) {
    const auto P = std::make_unique<TSetupParameters>();
    P->AuralisationSetup = V;
    const auto Bytes = SetupParametersToBytes(*P);
    std::memcpy(FOut + Pos, Bytes.data() + AuralisationOffsetInProgramSetup, AuralisationSetupSize);
  }

 private:
  uint8_t* FOut;
};

// The mirror of TWriter over the same offsets. Any non-zero byte reads as true, and is written
// back as 1.
class TReader {
 public:
  explicit TReader(const uint8_t* In) : FIn(In) {}
  void operator()(bool& V, std::size_t Pos) { V = FIn[Pos] != 0; }
  void operator()(uint8_t& V, std::size_t Pos) { V = FIn[Pos]; }
  void operator()(TScatterBandOption& V, std::size_t Pos) {
    // An unknown value would index the band-group tables out of range.
    V = FIn[Pos] <= 3 ? static_cast<TScatterBandOption>(FIn[Pos]) : TScatterBandOption::nsBand1;
  }
  void operator()(int32_t& V, std::size_t Pos) { V = GetLittleEndian<int32_t>(FIn + Pos); }
  void operator()(float& V, std::size_t Pos) { V = GetLittleEndian<float>(FIn + Pos); }
  void operator()(double& V, std::size_t Pos) { V = GetLittleEndian<double>(FIn + Pos); }
  void operator()(TFreqArr& V, std::size_t Pos) {
    for (int Band = 1; Band <= 8; ++Band)
      V[Band] = GetLittleEndian<double>(FIn + Pos + 8 * (Band - 1));
  }
  template <std::size_t N>
  void operator()(uint8_t (&V)[N], std::size_t Pos) {
    std::memcpy(V, FIn + Pos, N);
  }
  // The reverse of the writer's detour: the slice is laid into an otherwise zeroed program set-up
  // image, the whole is parsed, and everything but the auralisation part is dropped.
  void operator()(TAuralisationSetup& V, std::size_t Pos) {
    const auto Bytes = std::make_unique<std::array<uint8_t, SetupParametersFileSize>>();
    Bytes->fill(0);
    std::memcpy(Bytes->data() + AuralisationOffsetInProgramSetup, FIn + Pos, AuralisationSetupSize);
    const auto P = std::make_unique<TSetupParameters>();
    SetupParametersFromBytes(*Bytes, *P);
    V = P->AuralisationSetup;
  }

 private:
  const uint8_t* FIn;
};

std::string PckFileName() { return RoomFileNameOfKind(TFiles::Pck, 0); }

// The record and both names; False when the file is missing, short or broken.
bool ReadRoomSetup(TRoomSetupRecord& R, TRunStrings& Names) {
  try {
    TFileStream F(platform::ResolveFileName(PckFileName()), TFileStream::fmOpenRead);
    std::array<uint8_t, RoomSetupRecordSize> Bytes{};
    if (F.Read(Bytes.data(), static_cast<int64_t>(Bytes.size())) !=
        static_cast<int64_t>(Bytes.size()))
      return false;
    // The names are read into a copy that starts from the current ones. A file ending right after
    // the record therefore keeps the current names, and an exception while reading them leaves
    // both R and Names untouched.
    TRunStrings Read = Names;
    if (F.Position() < F.Size()) {
      Read.HeadPhoneFileName = ReadUnicodeString(F);
      Read.HRTFFile = ReadUnicodeString(F);
    }
    RoomSetupFromBytes(Bytes, R);
    Names = Read;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void CopyProgramSetupNames() {
  RunStrings.HeadPhoneFileName = SetupStrings.HeadPhoneFileName;
  RunStrings.HRTFFile = SetupStrings.HRTFFile;
}

// The erasing must come first: Erase may include the set-up file itself, which would otherwise be
// deleted just after it was written. The result tells whether the save succeeded.
bool WriteDefaults(const SetOfTFiles& Erase) {
  EraseRoomFiles(Erase);
  SetDefaultRoomSetup();
  return SaveRoomSetupFile();
}

std::string Crlf2() { return "\n\r\n\r"; }

}  // namespace

// The layout check proves that the fields cover the record without gaps, so every byte of the
// image comes from a field.
std::array<uint8_t, RoomSetupRecordSize> RoomSetupToBytes(const TRoomSetupRecord& R) {
  std::array<uint8_t, RoomSetupRecordSize> Bytes{};
  TWriter Writer(Bytes.data());
  VisitRoomSetupFields(R, Writer);
  return Bytes;
}

void RoomSetupFromBytes(const std::array<uint8_t, RoomSetupRecordSize>& Bytes,
                        TRoomSetupRecord& R) {
  TReader Reader(Bytes.data());
  VisitRoomSetupFields(R, Reader);
}

// The stored NumberOfEarlyRays counts only when set by hand; otherwise the number follows from the
// transition order. Code that needs the number in use should call this rather than read the field.
int32_t NumberOfEarlyRaysInUse(const TRoomSetupRecord& S) {
  return S.ManualNumberOfEarlyRays ? S.NumberOfEarlyRays
                                   : SuggestedNumberOfEarlyRays(S.TransitionOrder);
}

// Rounds rather than truncates, because a float seldom holds a decimal version exactly: 17.3 is
// stored as about 17.2999992, which truncation would turn into 1729 instead of 1730. NaN,
// infinities and values beyond 100 either way give 0.
int32_t VersionInHundredths(float Version) {
  const double V = static_cast<double>(Version);
  if (!std::isfinite(V) || std::fabs(V) > 100) return 0;
  return static_cast<int32_t>(std::nearbyint(V * 100));
}

int32_t ProgramVersionInHundredths() {
  return static_cast<int32_t>(VersionMajor * 100 + VersionMinor);
}

// Overwrites the shared record in place. Reserved fields not named here keep the values they had.
void SetDefaultRoomSetup() {
  TRoomSetupRecord& S = *RoomSetup;
  S.Temperature = 20.0f;
  S.RelativeHumidity = 50.0f;
  S.MaxWarp = 0.01f;
  S.MaxWallOverlap = 0.05f;
  S.UserDefinedVolume = 1.0;
  S.VolumeIsSetByUser = false;
  S.DiffusionMethod = 1;
  S.DisableAirAbsorption = false;
  std::memset(S.Reserved31, 0, sizeof S.Reserved31);
  // The next load judges by this version whether to warn and which upgrades to apply.
  S.Version = static_cast<float>(ProgramVersion);
  S.MeasuredParametersJob = 0;
  S.CurrentJob = 1;
  S.GeometryVersion = 0;
  S.MaterialVersion = 0;
  S.SourceVersion = 0;
  S.Reserved92 = 1;
  S.RunMarker = false;
  S.ManualNumberOfEarlyRays = false;
  S.NumberOfRays = 1000;
  S.MaxReflectionOrder = 10000;
  S.ImpulseResponseLength = 1000;
  S.TransitionOrder = 3;
  S.NumberOfEarlyRays = 1000;
  S.ImpulseResponseResolution = 1.0f;
  S.NumberOfEarlyScatterRays = 50;
  S.InteriorMargin = 0.1f;
  S.DetailedSpectrumLimit = 9;
  S.RayLossAllowed = 10.0f;
  S.BackgroundNoise.Fill(-999.0);
  S.SpareTransitionOrder = 5;
  S.SpareNumberOfRays = 1000;
  S.UniformScatterLimit = 0.5f;
  S.ObliqueLambert = true;
  S.DiffractionSurfaces = 1;
  // 500 times the square root of 2 is 707.1, stored as 707.
  S.KeyDiffractionFrequency = static_cast<int32_t>(std::nearbyint(500 * std::sqrt(2.0)));
  S.MinReceiverWallDistance = 0.1f;
  S.EarlyRaysScatterBands = TScatterBandOption::nsBand1;
  S.LateRaysScatterBands = TScatterBandOption::nsBand1;
  std::memset(S.Reserved1120, 0, sizeof S.Reserved1120);
  S.ScreenDiffraction = true;
  S.AngularAbsorptionMethod = 2;
  // A new room starts with the program's current auralisation settings and file names, as copies
  // of its own.
  S.AuralisationSetup = SetupParameters.AuralisationSetup;
  CopyProgramSetupNames();
}

// The whole file is built in memory and then swapped in by one replacement. The error text is
// dropped, so callers learn only that the save failed.
bool SaveRoomSetupFile() {
  if (RoomSetup == nullptr) return false;
  TMemoryStream M;
  const auto Bytes = RoomSetupToBytes(*RoomSetup);
  M.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  // ReadRoomSetup reads the names back in this order.
  WriteUnicodeString(M, RunStrings.HeadPhoneFileName);
  WriteUnicodeString(M, RunStrings.HRTFFile);
  std::string Error;
  return ReplaceFileAtomically(platform::ResolveFileNameForWriting(PckFileName()), M.Bytes(),
                               Error) == TReplaceFileResult::Replaced;
}

// OlderVersion is only ever set to true, so the caller must clear it first. If the user declines
// to replace a corrupt file, the function returns before either output is set.
bool LoadRoomSetupFile(int32_t& StoredVersion, bool& OlderVersion) {
  TRoomSetupRecord& S = *RoomSetup;
  bool Result = true;
  // Without a set-up file the room counts as new, and calculation and result files still lying
  // there are erased with it.
  if (!FileOfKindExists(TFiles::Pck, 0)) {
    Result = WriteDefaults(RayCalculationFileKinds + ResultFileKinds);
  } else if (ReadRoomSetup(S, RunStrings)) {
    // These repairs change the record in memory only; the file gets them when one of the version
    // branches further down saves.
    if (S.CurrentJob < 1) S.CurrentJob = 1;
    if (!S.AuralisationSetup.IsInitialised) S.AuralisationSetup = SetupParameters.AuralisationSetup;
    if (S.NumberOfEarlyScatterRays < 0 || S.NumberOfEarlyScatterRays > 10000000)
      S.NumberOfEarlyScatterRays = 0;
    // Counts, orders and air values no program writes take their defaults, as the other
    // repairs here do, so that no calculation starts on them.
    if (S.NumberOfRays < 0) S.NumberOfRays = 1000;
    if (S.NumberOfEarlyRays < 0) S.NumberOfEarlyRays = 1000;
    if (S.MaxReflectionOrder < 0) S.MaxReflectionOrder = 10000;
    if (S.TransitionOrder < 0 || S.TransitionOrder > 10) S.TransitionOrder = 3;
    if (!std::isfinite(S.Temperature)) S.Temperature = 20.0f;
    if (!std::isfinite(S.RelativeHumidity)) S.RelativeHumidity = 50.0f;
    if (!std::isfinite(S.UserDefinedVolume)) S.UserDefinedVolume = 1.0;
    // The histogram slot divides every time; a lost-ray limit or interior margin that is no
    // number fails every trace and every interior test.
    if (!std::isfinite(S.ImpulseResponseResolution) || !(S.ImpulseResponseResolution > 0))
      S.ImpulseResponseResolution = 1.0f;
    if (!std::isfinite(S.RayLossAllowed)) S.RayLossAllowed = 10.0f;
    if (!std::isfinite(S.InteriorMargin)) S.InteriorMargin = 0.1f;
    // The spare values fall back on the main ones, so this must follow their repair: with a stored
    // transition order of 40 and a spare one of 12, the first becomes 3 above and the second then
    // copies that 3.
    if (S.SpareTransitionOrder < 0 || S.SpareTransitionOrder > 10)
      S.SpareTransitionOrder = S.TransitionOrder;
    if (S.SpareNumberOfRays < 0 || S.SpareNumberOfRays > 999999)
      S.SpareNumberOfRays = S.NumberOfRays;
    // Negative counts were mended above; zero takes the same default.
    if (S.NumberOfEarlyRays == 0) S.NumberOfEarlyRays = 1000;
  } else {
    // Answering no leaves the corrupt file and all results on disk as they are.
    if (ShowMessageDlg(PckFileCorruptQuestion, TMsgDlgType::mtError, mbYesNo, 0) != mrYes)
      return false;
    SetOfTFiles Erase = RayCalculationFileKinds + ResultFileKinds;
    Erase.Include(TFiles::Pck);
    Result = WriteDefaults(Erase);
  }

  // A version that is no number, or far outside any program's, counts as 0 (the oldest).
  const double StoredValue = static_cast<double>(S.Version);
  // The limits match those of VersionInHundredths, so the record and File agree from here on.
  if (!std::isfinite(StoredValue) || StoredValue < -100 || StoredValue > 100) S.Version = 0;
  const int32_t File = VersionInHundredths(S.Version);
  const int32_t Program = ProgramVersionInHundredths();
  StoredVersion = static_cast<int32_t>(std::nearbyint(static_cast<double>(S.Version)));
  // Compares hundredths, so a file of 17.05 under a program 17.10 is reported as older although
  // the major versions match and no question is asked.
  if (File < Program) OlderVersion = true;
  // Major versions are compared as whole numbers: 16.60 is an older major than 17.10, and 17.60
  // is the same major.
  const int32_t FileMajor = File >= 0 ? File / 100 : -((-File + 99) / 100);
  // The file's major version is rounded down for negative values too: -150 hundredths gives -(249
  // / 100) = -2, where plain division would give -1.
  const int32_t ProgramMajor = static_cast<int32_t>(VersionMajor);
  if (FileMajor < ProgramMajor) {
    // Answering no returns before anything is saved, so the older file stays unchanged.
    if (ShowMessageDlg("This room was generated in Telvo " + std::to_string(FileMajor) + ".\n\r" +
                           " - once it has been loaded into Telvo " + std::to_string(ProgramMajor) +
                           " it may not load in older version of Telvo." + Crlf2() +
                           "You may consider to make a backup before continuing - continue?!",
                       TMsgDlgType::mtWarning, mbYesNo, 0) != mrYes)
      return false;
  } else if (FileMajor > ProgramMajor) {
    if (ShowMessageDlg(
            "This room has been loaded into Telvo " + std::to_string(FileMajor) + ".\n\r" +
                " - it may not load into Telvo version " + std::to_string(ProgramMajor) +
                " due to possible differences in file formats." + Crlf2() +
                "You may consider to load it into Telvo " + std::to_string(FileMajor) +
                " or later or to make a backup before continuing as data could be lost/damaged "
                "due to incompatibility - continue?!",
            TMsgDlgType::mtWarning, mbYesNo, 0) != mrYes)
      return false;
    // Stamping the newer file with this program's version and saving it means the question is not
    // asked again. A file newer only in its minor version gets neither question nor stamp and
    // keeps its version.
    S.Version = static_cast<float>(ProgramVersion);
    Result = SaveRoomSetupFile();
  }

  // Placed after the repairs, when temperature and humidity are finite numbers.
  UpdateSoundSpeedAndAirAbsorption();
  // With the lower limit applied when the file was read, the job number ends up within 1 to 1000.
  if (S.CurrentJob > 1000) S.CurrentJob = 1;
  RoomData->TotalWallArea = 0;
  RoomData->AbsorbingArea = 0;
  if (S.KeyDiffractionFrequency == 0)
    S.KeyDiffractionFrequency = static_cast<int32_t>(std::nearbyint(500 * std::sqrt(2.0)));
  // Reset on every load that gets this far, whatever the file holds.
  S.DetailedSpectrumLimit = 0;
  if (S.DiffractionSurfaces > 1) S.DiffractionSurfaces = 1;

  // Upgrades by the version that wrote the file, in thousandths.
  const double Thousandths = std::nearbyint(static_cast<double>(S.Version) * 1000);
  // Program is in hundredths, so 1710 becomes 17100. Thousandths are needed because a limit such
  // as 8003 cannot be told apart in hundredths.
  const double ProgramThousandths = static_cast<double>(Program) * 10;
  if (Thousandths < ProgramThousandths) {
    // Only one branch of this chain runs, while the separate tests after it add up. A file of 7.5
    // gives 7500: it takes the program's names and a scatter limit of 1, then also the early ray
    // count, wall distance and ray loss. One of 10.5 gets only the last two.
    if (Thousandths < 6820) {
      S.AuralisationSetup.SurroundSound = SetupParameters.AuralisationSetup.SurroundSound;
      CopyProgramSetupNames();
    } else if (Thousandths < 8003) {
      CopyProgramSetupNames();
      S.UniformScatterLimit = 1.0f;
    } else if (Thousandths < 9140) {
      CopyProgramSetupNames();
    }
    if (Thousandths < 10300) {
      // Marking the count as set by hand makes NumberOfEarlyRaysInUse return the room's full ray
      // number instead of a suggestion from the transition order.
      S.ManualNumberOfEarlyRays = true;
      S.NumberOfEarlyRays = S.NumberOfRays;
    }
    if (Thousandths < 11030) S.MinReceiverWallDistance = 0.1f;
    if (Thousandths < 16120) S.RayLossAllowed = 10.0f;
    // The new version keeps the upgrades from running again. Without it, each load would overwrite
    // later changes by the user, such as a ray loss limit other than 10.
    S.Version = static_cast<float>(ProgramVersion);
    Result = SaveRoomSetupFile();
  }
  // False can also mean that only a save failed; the record in memory is then already loaded and
  // repaired.
  return Result;
}

}  // namespace telvo
