/*
 * Keeps the table of convolutions (a dry signal, a job's impulse response and a level) and the
 * table of mixes built from them, together with the result files they stand for. Mixes refer to
 * convolutions by row number and result files are numbered alike, so a row's position is its
 * identity. A setter that changes the sound first erases the results that depended on the old
 * value, then changes the field and marks the lists for saving. Loading accepts several older
 * layouts and ends with a pass that clears rows whose job is gone. While the object lives, hooks
 * let the job list count and erase dependent results.
 */
#include "auralisation/AuralisationLists.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>

#include "audio/WaveObject.h"
#include "audio/WavePlayer.h"
#include "auralisation/BinauralExport.h"
#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "jobs/JobList.h"
#include "platform/TextCodec.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/ExternalPrograms.h"
#include "setup/ProgramSetup.h"

namespace telvo {

// Indexed by TPlayBackMode, so the order must follow that enumeration.
const std::array<const char*, PlayBackModeCount> PlayBackModeNames = {"Binaural", "BFormat",
                                                                      "Surround"};
// Stored in rows and compared with as a marker as well as shown, so lists already saved depend on
// this exact text.
const char* const NoSignalName = "(none)";
const char* const NoDescription = "No description";
const std::array<uint8_t, 16> OldAuralisationListTag = {0xA6, 0x6B, 0x38, 0x5F, 0x0B, 0x7C,
                                                        0xB7, 0x44, 0xA5, 0x2F, 0xA2, 0x83,
                                                        0x8F, 0x88, 0xCB, 0x09};

TPlayBackKinds PlayBackKinds(TPlayBackMode Mode) {
  switch (Mode) {
    case playBFormat:
      return {TFiles::BFormat, TFiles::ConvBFormatWavResult, TFiles::CombBFormatWavResult};
    case playSurRound:
      return {TFiles::SurRound, TFiles::ConvSurRoundWavResult, TFiles::CombSurRoundWavResult};
    default:
      return {TFiles::WavBRIR, TFiles::ConvBinauralWavResult, TFiles::CombBinauralWavResult};
  }
}

namespace {

// InitActiveModes takes the first active mode in this order, so binaural wins whenever it is
// switched on.
constexpr TPlayBackMode Modes[PlayBackModeCount] = {playBinaural, playBFormat, playSurRound};

// Passed when a change affects the sound in all three modes; a change to one mode passes just that
// mode's kind.
const SetOfTFiles AllConvKinds = {TFiles::ConvBinauralWavResult, TFiles::ConvBFormatWavResult,
                                  TFiles::ConvSurRoundWavResult};
const SetOfTFiles AllCombKinds = {TFiles::CombBinauralWavResult, TFiles::CombBFormatWavResult,
                                  TFiles::CombSurRoundWavResult};

const char* const IllegalOperationMessage = "Illegal operation!\n\r  wave result file is in use.";

// Whole numbers as the grids type them; False for anything else.
bool ParseInt(const std::string& Text, int32_t& Value) {
  // from_chars accepts a minus but no plus, hence the skip. The whole text must be used up: "12a"
  // fails, although Value has already become 12 by then, so a caller must not use Value after
  // False.
  const std::string T = TrimStr(Text);
  if (T.empty()) return false;
  const char* First = T.data();
  if (*First == '+') ++First;
  const auto [Ptr, Ec] = std::from_chars(First, T.data() + T.size(), Value);
  return Ec == std::errc() && Ptr == T.data() + T.size();
}

std::string EraseQuestion(int64_t Count, int64_t Bytes) {
  return std::to_string(Count) + " Wave file" + (Count == 1 ? "" : "s") + " will be erased (" +
         FormatByteSize(static_cast<long double>(Bytes)) + "). ";
}

// An untouched row can hold an empty name as well as the marker; both mean that no signal is
// chosen.
bool IsNoSignal(const std::string& Name) { return Name == NoSignalName || Name.empty(); }

// The split of a stored signal name into its sub-path (with its last separator) and name.
size_t NameStart(const std::string& PathAndName) {
  // Both separators count, as stored names may carry either: for "Speech\male" the name starts at
  // 7, and without a separator at 0.
  const size_t Sep = PathAndName.find_last_of("/\\");
  return Sep == std::string::npos ? 0 : Sep + 1;
}

std::string SignalFolder() {
  // Trailing separators go because SignalPath adds its own.
  std::string Dir = SetupStrings.DefaultWaveSignalDir;
  while (!Dir.empty() && (Dir.back() == '/' || Dir.back() == '\\')) Dir.pop_back();
  return Dir;
}

// A stored sub-path may hold the separators of the program's older home.
std::string SignalPath(const std::string& PathAndName) {
  std::string P = PathAndName;
  std::replace(P.begin(), P.end(), '\\', '/');
  return SignalFolder() + "/" + P + ".wav";
}

const TJobListObject* Jobs() { return JobList; }

// The room set-up's auralisation block; the defaults while no room set-up is loaded.
const TAuralisationSetup& AuralSetup() {
  // Static because a reference is returned; it has to outlive the call.
  static const TAuralisationSetup Defaults{};
  return RoomSetup ? RoomSetup->AuralisationSetup : Defaults;
}

std::string ReadShortString(TStream& S, size_t Size) {
  // The field has a fixed size: one length byte, then text and filler. All Size bytes are read
  // whatever the length, which keeps the stream in step, and a length beyond the field is cut: 200
  // in a 64-byte field gives 63 characters.
  std::vector<char> B(Size);
  S.ReadBuffer(B.data(), static_cast<int64_t>(Size));
  const size_t Length = std::min<size_t>(static_cast<uint8_t>(B[0]), Size - 1);
  return platform::Cp1252ToUtf8(std::string(B.data() + 1, Length));
}

void ReadFormats(TStream& S, TConvFormatArray& F) {
  // Eight bytes per mode: the flag, three filler bytes and the level. Three modes make the 24
  // bytes counted in the record sizes below. WriteFormats must keep the same order.
  for (TConvFormat& C : F) {
    C.Enabled = S.ReadValue<uint8_t>() != 0;
    S.ReadBuffer(C.AlignByte3, 3);
    C.OutLevel = S.ReadValue<float>();
  }
}

void WriteFormats(TStream& S, const TConvFormatArray& F) {
  for (const TConvFormat& C : F) {
    S.WriteValue<uint8_t>(C.Enabled ? 1 : 0);
    S.WriteBuffer(C.AlignByte3, 3);
    S.WriteValue<float>(C.OutLevel);
  }
}

void ReadEntry(TStream& S, TCombinedConvolveEntry& E, size_t Size) {
  E = TCombinedConvolveEntry{};
  E.ConvolveNumber = S.ReadValue<int32_t>();
  E.LevelIndB = S.ReadValue<float>();
  E.DelayInSec = S.ReadValue<float>();
  // The first 12 bytes are alike in all layouts. An entry of full size also restores its reserved
  // bytes; the oldest entries have 20 bytes, so 8 are passed over.
  if (Size == sizeof E)
    S.ReadBuffer(E.Reserved, sizeof E.Reserved);
  else
    S.Seek(static_cast<int64_t>(Size) - 12, TSeekOrigin::soCurrent);
}

// A count read from a file: within its limit and with room for its records in what is left.
int32_t ReadCount(TStream& S, int32_t Limit, int64_t MinRecordSize, const char* What) {
  const auto Count = S.ReadValue<int32_t>();
  const int64_t Left = S.Size() - S.Position();
  // Checked before any record is read, so a damaged count raises at once instead of running past
  // the table. MinRecordSize is a lower bound because names vary in length; the product is 64-bit
  // and cannot overflow for a 32-bit count. 50 rows of 320 bytes need 16000 bytes left.
  if (Count < 0 || Count > Limit || Count * MinRecordSize > Left)
    throw EReadError(std::string("bad ") + What + " count " + std::to_string(Count));
  return Count;
}

void Skip(TStream& S, int64_t Bytes) {
  // Tested before moving, so a file cut short inside skipped bytes is noticed here even if nothing
  // is read after them.
  if (S.Position() + Bytes > S.Size()) throw EReadError("the file ends too early");
  S.Seek(Bytes, TSeekOrigin::soCurrent);
}

// A row's fields after its signal name, alike in the current and the previous layout.
void ReadRowFields(TStream& S, TConvolvesRec& R) {
  // These fields take 52 bytes: five of 4 bytes, 24 for the formats and 8 for the double.
  R.SignalLengthInSec = S.ReadValue<float>();
  R.ChannelsAvailable = S.ReadValue<int32_t>();
  R.SelectedChannel = S.ReadValue<int32_t>();
  R.BRIRNo = S.ReadValue<int32_t>();
  R.LevelAdjustmentIndB = S.ReadValue<float>();
  ReadFormats(S, R.ConvFormatArray);
  R.DummyDouble1 = S.ReadValue<double>();
}

// A row of 320 bytes, as the lists were kept before the current layout.
void ReadOldRow(TStream& S, TConvolvesRec& R) {
  // 256 for the name, 52 for the common fields and 12 unused make the 320 bytes.
  R.InputSignalFileName = ReadShortString(S, 256);
  ReadRowFields(S, R);
  Skip(S, 12);
}

}  // namespace

bool ReadWaveFileLengthAndChannels(const std::string& FileName, int32_t& Channels,
                                   float& Seconds) {
  std::error_code Ec;
  // A missing file counts as success and leaves both results as they were; False means that a file
  // is there but cannot be read as a wave file. The error_code form keeps the test itself from
  // throwing.
  if (!std::filesystem::is_regular_file(FileName, Ec)) return true;
  try {
    TWAveObject W(FileName, TbfsBufferedFileStream::fmOpenRead);
    if (!W.ReadHeader() || W.SampleRate() <= 0) return false;
    // Divided as double, then narrowed: 66150 samples at 44100 Hz give 1.5 s.
    Seconds = static_cast<float>(static_cast<double>(W.NSamples()) / W.SampleRate());
    Channels = W.NChannels();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- construction and persistence -------------------------------------------------------------

TAuralisationListsObject::TAuralisationListsObject() {
  SetPlayBackMode(playBinaural);
  if (FileOfKindExists(TFiles::PcA, 0))
    ReadFile();
  else
    SetDefaultFile();
  // The hooks capture this, so they are installed only once the lists are loaded. The ones
  // replaced are kept and put back by the destructor; objects of this type must therefore be
  // destroyed in the reverse order of their creation.
  FPreviousHooks = SetJobWaveResultHooks(
      {[this](int32_t JobNo, const SetOfTFiles& Kinds, int64_t& Files, int64_t& Bytes) {
         AllWavResultFilesBasedOnThisJob(JobNo, Kinds, Files, Bytes);
       },
       [this](int32_t JobNo, const SetOfTFiles& Kinds) {
         return EraseAllWavResultFilesBasedOnThisJob(JobNo, Kinds);
       }});
  FPreviousCleaner = SetAuralisationListsCleaner([this] { CleanList(); });
}

TAuralisationListsObject::~TAuralisationListsObject() {
  // The hooks go first, so that no callback can reach an object that is being destroyed. Unsaved
  // changes are written last, and no exception may leave a destructor.
  SetJobWaveResultHooks(std::move(FPreviousHooks));
  SetAuralisationListsCleaner(std::move(FPreviousCleaner));
  try {
    if (SaveData) SaveFile();
  } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch): SaveFile has said why
  }
}

void TAuralisationListsObject::SetDefaultFile() {
  for (TConvolvesRec& R : ConvolvesArray) R = TConvolvesRec{};
  for (TCombinedConvolve& M : CombinedConvolvesListArray) M = TCombinedConvolve{};
}

bool TAuralisationListsObject::RowUsed(int32_t ConvNo) const {
  // Either a job or a signal is enough, so a half-filled row is kept when the lists are saved.
  const TConvolvesRec& R = ConvolvesArray[ConvNo];
  return R.BRIRNo != 0 || !IsNoSignal(R.InputSignalFileName);
}

bool TAuralisationListsObject::MixUsed(int32_t CombNo) const {
  // Only an entry that names a convolution makes a mix used; a description alone does not.
  return GetCombinedConvolvesSelected(CombNo);
}

void TAuralisationListsObject::WriteToStream(TStream& S) const {
  S.WriteBuffer(RoomFileFormatTag.data(), 16);
  // Only unused rows at the end are left out. Gaps are written, because the row number is what
  // mixes and result files refer to: with rows 1 and 4 used, four rows are written. Mixes and
  // their entries below follow the same rule.
  int32_t Rows = MaxConvolves;
  while (Rows > 0 && !RowUsed(Rows)) --Rows;
  S.WriteValue<int32_t>(Rows);
  for (int32_t i = 1; i <= Rows; ++i) {
    const TConvolvesRec& R = ConvolvesArray[i];
    WriteUnicodeString(S, R.InputSignalFileName);
    S.WriteValue<float>(R.SignalLengthInSec);
    S.WriteValue<int32_t>(R.ChannelsAvailable);
    S.WriteValue<int32_t>(R.SelectedChannel);
    S.WriteValue<int32_t>(R.BRIRNo);
    S.WriteValue<float>(R.LevelAdjustmentIndB);
    WriteFormats(S, R.ConvFormatArray);
    S.WriteValue<double>(R.DummyDouble1);
    S.WriteValue<uint8_t>(R.DoInputCalibration ? 1 : 0);
    S.WriteBuffer(R.DummyArray7Bytes, 7);
  }
  int32_t Mixes = MaxCombined;
  while (Mixes > 0 && !MixUsed(Mixes)) --Mixes;
  S.WriteValue<int32_t>(Mixes);
  for (int32_t m = 1; m <= Mixes; ++m) {
    const TCombinedConvolve& M = CombinedConvolvesListArray[m];
    WriteUnicodeString(S, M.Spec.Description);
    WriteFormats(S, M.Spec.CombinedFormatArray);
    S.WriteValue<double>(M.Spec.DummyDouble1);
    S.WriteValue<double>(M.Spec.DummyDouble2);
    int32_t Entries = MaxCombinedEntries;
    while (Entries > 0 && M.Convolves[Entries].ConvolveNumber == 0) --Entries;
    S.WriteValue<int32_t>(Entries);
    for (int32_t e = 1; e <= Entries; ++e) {
      const TCombinedConvolveEntry& E = M.Convolves[e];
      S.WriteValue<int32_t>(E.ConvolveNumber);
      S.WriteValue<float>(E.LevelIndB);
      S.WriteValue<float>(E.DelayInSec);
      S.WriteBuffer(E.Reserved, sizeof E.Reserved);
    }
  }
}

void TAuralisationListsObject::SaveFile() {
  // The image is complete in memory before the file on disk is touched.
  TMemoryStream M;
  WriteToStream(M);
  // Cleared before the outcome is known: a failed save is reported once and tried again only after
  // something marks the lists changed.
  SaveData = false;
  std::string Error;
  if (ReplaceFileAtomically(RoomFileNameOfKind(TFiles::PcA, 0), M.Bytes(), Error) !=
      TReplaceFileResult::Replaced)
    ShowMessageDlg("The auralisation lists could not be saved:\r\n" + Error, TMsgDlgType::mtError,
                   mbOK);
}

void TAuralisationListsObject::ReadFromStream(TStream& S) {
  // Starts from empty tables, since the file holds just the used part of each. The first 16 bytes
  // choose between the current and the previous tagged layout; anything else is tried as an
  // untagged one, known by its size.
  SetDefaultFile();
  const int64_t Size = S.Size();
  std::array<uint8_t, 16> Tag{};
  if (Size >= 16) S.ReadBuffer(Tag.data(), 16);
  if (Size >= 16 && Tag == RoomFileFormatTag) {
    // The least a row can take: 4 for the name, then 52 for the common fields, 1 for the flag and
    // 7 filler bytes.
    const int32_t Rows = ReadCount(S, MaxConvolves, 4 + 60, "row");
    for (int32_t i = 1; i <= Rows; ++i) {
      TConvolvesRec& R = ConvolvesArray[i];
      R.InputSignalFileName = ReadUnicodeString(S);
      ReadRowFields(S, R);
      R.DoInputCalibration = S.ReadValue<uint8_t>() != 0;
      S.ReadBuffer(R.DummyArray7Bytes, 7);
    }
    // The least for a mix: 4 for the description, 24 for the formats, 16 for the two doubles and 4
    // for the entry count.
    const int32_t Mixes = ReadCount(S, MaxCombined, 4 + 24 + 16 + 4, "mix");
    for (int32_t m = 1; m <= Mixes; ++m) {
      TCombinedConvolve& M = CombinedConvolvesListArray[m];
      M.Spec.Description = ReadUnicodeString(S);
      ReadFormats(S, M.Spec.CombinedFormatArray);
      M.Spec.DummyDouble1 = S.ReadValue<double>();
      M.Spec.DummyDouble2 = S.ReadValue<double>();
      const int32_t Entries = ReadCount(S, MaxCombinedEntries, 32, "entry");
      for (int32_t e = 1; e <= Entries; ++e) ReadEntry(S, M.Convolves[e], 32);
    }
    return;
  }
  if (Size >= 16 && Tag == OldAuralisationListTag) {
    const int32_t Rows = ReadCount(S, MaxConvolves, 320, "row");
    for (int32_t i = 1; i <= Rows; ++i) {
      ReadOldRow(S, ConvolvesArray[i]);
    }
    // Fixed part of a mix here: 64 for the description, 24 for the formats and 16 for the doubles
    // make 104, then 4 for the entry count.
    const int32_t Mixes = ReadCount(S, MaxCombined, 104 + 4, "mix");
    for (int32_t m = 1; m <= Mixes; ++m) {
      TCombinedConvolve& M = CombinedConvolvesListArray[m];
      M.Spec.Description = ReadShortString(S, 64);
      ReadFormats(S, M.Spec.CombinedFormatArray);
      M.Spec.DummyDouble1 = S.ReadValue<double>();
      M.Spec.DummyDouble2 = S.ReadValue<double>();
      const int32_t Entries = ReadCount(S, MaxCombinedEntries, 32, "entry");
      for (int32_t e = 1; e <= Entries; ++e) ReadEntry(S, M.Convolves[e], 32);
    }
    return;
  }
  // Untagged layouts begin with data, so the bytes read as a tag must be read again as part of the
  // first row.
  S.SetPosition(0);
  ReadLegacyFile(S, Size);
}

void TAuralisationListsObject::ReadLegacyFile(TStream& S, int64_t Size) {
  // The size is the only mark of these layouts. A row takes 256 + 24 + 8 = 288 bytes and a mix 64
  // + 4 + 8 + 10 * 20 = 276, so 50 of each make 28200; a file one byte longer has its last byte
  // ignored.
  if (Size == 28200 || Size == 28201) {
    for (int32_t i = 1; i <= 50; ++i) {
      TConvolvesRec& R = ConvolvesArray[i];
      R.InputSignalFileName = ReadShortString(S, 256);
      R.SignalLengthInSec = S.ReadValue<float>();
      R.ChannelsAvailable = S.ReadValue<int32_t>();
      R.SelectedChannel = S.ReadValue<int32_t>();
      // Level comes before job number here, the other way round from ReadRowFields, so that helper
      // cannot be used for these rows.
      R.LevelAdjustmentIndB = S.ReadValue<float>();
      R.BRIRNo = S.ReadValue<int32_t>();
      R.ConvFormatArray[playBinaural].OutLevel = S.ReadValue<float>();
      Skip(S, 8);
    }
    for (int32_t m = 1; m <= 50; ++m) {
      TCombinedConvolve& M = CombinedConvolvesListArray[m];
      M.Spec.Description = ReadShortString(S, 64);
      M.Spec.CombinedFormatArray[playBinaural].OutLevel = S.ReadValue<float>();
      Skip(S, 8);
      for (int32_t e = 1; e <= 10; ++e) ReadEntry(S, M.Convolves[e], 20);
    }
  } else if (Size == 61200) {
    // 50 rows of 320 bytes and 50 mixes of 64 + 24 + 16 + 25 * 32 = 904 bytes make 61200. A file
    // of any other size leaves the tables empty and raises nothing.
    for (int32_t i = 1; i <= 50; ++i) {
      ReadOldRow(S, ConvolvesArray[i]);
    }
    for (int32_t m = 1; m <= 50; ++m) {
      TCombinedConvolve& M = CombinedConvolvesListArray[m];
      M.Spec.Description = ReadShortString(S, 64);
      ReadFormats(S, M.Spec.CombinedFormatArray);
      Skip(S, 16);
      for (int32_t e = 1; e <= 25; ++e) ReadEntry(S, M.Convolves[e], 32);
    }
  }
}

void TAuralisationListsObject::ReadFile() {
  SetDefaultFile();
  const std::string Name = RoomFileNameOfKind(TFiles::PcA, 0);
  TMemoryStream S;
  S.LoadFromFile(Name);  // a file that cannot be opened raises to the caller
  const int64_t Size = S.Size();
  const bool Legacy = Size == 28200 || Size == 28201 || Size == 61200;
  bool Tagged = false;
  // The tag is looked at before the size is trusted, since a tagged file may happen to have the
  // length of an older layout.
  if (Size >= 16) {
    const auto* B = S.Bytes().data();
    Tagged = std::memcmp(B, RoomFileFormatTag.data(), 16) == 0 ||
             std::memcmp(B, OldAuralisationListTag.data(), 16) == 0;
  }
  if (!Tagged && (Size == 28200 || Size == 28201)) {
    // The oldest lists used the jobs' legacy responses: they become the jobs' wave responses.
    const TAuralisationSetup& A = AuralSetup();
    for (int32_t j = 1; j <= MaxFileNumber; ++j) {
      if (!FileOfKindExists(TFiles::Binaural, j)) continue;
      // The new response is made before the old file is erased, as it is made from that job's
      // stored result.
      CreatePlayableImpulseResponse(j, A.WaveOutFormat, A.ApplyDither);
      EraseFileOfKind(TFiles::Binaural, j);
    }
  }
  try {
    ReadFromStream(S);
  } catch (const std::exception&) {
    ShowMessageDlg(".PCA file not compatible (old version) or corrupted, a new one is created.",
                   TMsgDlgType::mtError, mbOK);
    // Marks the lists so that the unreadable file is replaced at the next save, in the current
    // layout.
    SaveData = true;
  }
  // Every layout but the current one is written again in the current one.
  const bool Current = Size >= 16 && std::memcmp(S.Bytes().data(), RoomFileFormatTag.data(), 16) == 0;
  if (!Current && (Tagged || Legacy)) SaveData = true;
  // The untagged layouts hold 50 rows, so only those can name a signal. Length and channels are
  // read again because the wave files may have changed since the lists were saved.
  const int32_t Rows = Tagged || !Legacy ? MaxConvolves : 50;
  for (int32_t i = 1; i <= Rows; ++i)
    if (!IsNoSignal(ConvolvesArray[i].InputSignalFileName)) RefreshInputSignalInfo(i);
  // Comes last because it judges the rows just loaded. It consults the job list, which must be
  // loaded by then.
  CleanList();
}

void TAuralisationListsObject::InitActiveModes() {
  const TAuralisationSetup& A = AuralSetup();
  // Copies the set-up's choices in the order of the modes. They do not follow later changes of the
  // set-up, so this has to be called again after one. With no mode active, binaural is selected.
  ActiveFileFormats = {A.DoBinaural, A.DoBFormat, A.DoSurroundDecoding};
  FormatAttenuationIndB = {A.WavWavBinauralAttenuationIndB, A.WavWavBFormatAttenuationIndB,
                           A.SurroundSound.WavWavSurroundAttenuationIndB};
  TPlayBackMode Mode = playBinaural;
  for (const TPlayBackMode M : Modes)
    if (ActiveFileFormats[M]) {
      Mode = M;
      break;
    }
  SetPlayBackMode(Mode);
}

// ---- modes and file names ---------------------------------------------------------------------

void TAuralisationListsObject::SetPlayBackMode(TPlayBackMode Mode) {
  FPlayBackMode = Mode;
  // The three sets each hold the one kind that belongs to the mode and must change together with
  // it.
  const TPlayBackKinds K = PlayBackKinds(Mode);
  ImpulseResult = {K.Impulse};
  ConvResult = {K.Conv};
  CombResult = {K.Comb};
}

void TAuralisationListsObject::TogglePlayBackMode() {
  // Tries the modes after the current one, wrapping round: from surround, (2 + 1) % 3 = 0 is
  // binaural. The last step returns to the current mode, so with one mode active nothing changes,
  // and with none active the mode stays.
  for (int Step = 1; Step <= PlayBackModeCount; ++Step) {
    const auto M = static_cast<TPlayBackMode>((FPlayBackMode + Step) % PlayBackModeCount);
    if (ActiveFileFormats[M]) {
      SetPlayBackMode(M);
      return;
    }
  }
}

bool TAuralisationListsObject::ConvolvedFileExists(TPlayBackMode Mode, int32_t ConvNo) const {
  return FileOfKindExists(PlayBackKinds(Mode).Conv, ConvNo);
}
bool TAuralisationListsObject::ActiveConvolvedFileExists(int32_t ConvNo) const {
  return ConvolvedFileExists(FPlayBackMode, ConvNo);
}
bool TAuralisationListsObject::AllConvolvedFileExists(int32_t ConvNo) const {
  // Only modes switched on in the set-up are asked for; with none active the answer is true.
  for (const TPlayBackMode M : Modes)
    if (ActiveFileFormats[M] && !ConvolvedFileExists(M, ConvNo)) return false;
  return true;
}
bool TAuralisationListsObject::ImpulseExists(int32_t BRIRNo) const {
  return ImpulseExists(FPlayBackMode, BRIRNo);
}
bool TAuralisationListsObject::ImpulseExists(TPlayBackMode Mode, int32_t BRIRNo) const {
  // A row without a job holds 0, which must not be looked up as a file number.
  return BRIRNo >= 1 && FileOfKindExists(PlayBackKinds(Mode).Impulse, BRIRNo);
}
bool TAuralisationListsObject::AllImpulseFormatsExists(int32_t BRIRNo) const {
  for (const TPlayBackMode M : Modes)
    if (ActiveFileFormats[M] && !ImpulseExists(M, BRIRNo)) return false;
  return true;
}
bool TAuralisationListsObject::CombinedFileExists(TPlayBackMode Mode, int32_t CombNo) const {
  return FileOfKindExists(PlayBackKinds(Mode).Comb, CombNo);
}
bool TAuralisationListsObject::ActiveCombinedFileExists(int32_t CombNo) const {
  return CombinedFileExists(FPlayBackMode, CombNo);
}
std::string TAuralisationListsObject::ConvolvedFileName(TPlayBackMode Mode, int32_t ConvNo) const {
  return RoomFileNameOfKind(PlayBackKinds(Mode).Conv, ConvNo);
}
std::string TAuralisationListsObject::ActiveConvolvedFileName(int32_t ConvNo) const {
  return ConvolvedFileName(FPlayBackMode, ConvNo);
}
std::string TAuralisationListsObject::CombinedFileName(TPlayBackMode Mode, int32_t CombNo) const {
  return RoomFileNameOfKind(PlayBackKinds(Mode).Comb, CombNo);
}
std::string TAuralisationListsObject::ActiveCombinedFileName(int32_t CombNo) const {
  return CombinedFileName(FPlayBackMode, CombNo);
}
std::string TAuralisationListsObject::ConvolveImpulseFileName(TPlayBackMode Mode,
                                                              int32_t ConvNo) const {
  // Goes through the row's job number, as responses are numbered by job and results by row. The
  // name is returned whether or not the file exists.
  return RoomFileNameOfKind(PlayBackKinds(Mode).Impulse, ConvolvesArray[ConvNo].BRIRNo);
}
std::string TAuralisationListsObject::ActiveConvolveImpulseFileName(int32_t ConvNo) const {
  return ConvolveImpulseFileName(FPlayBackMode, ConvNo);
}
std::string TAuralisationListsObject::InputSignalFullName(int32_t ConvNo) const {
  return SignalPath(ConvolvesArray[ConvNo].InputSignalFileName);
}

// ---- convolution rows -------------------------------------------------------------------------

std::string TAuralisationListsObject::GetInputSignalPathAndFileName(int32_t ConvNo) const {
  return ConvolvesArray[ConvNo].InputSignalFileName;
}
std::string TAuralisationListsObject::GetInputSignalFilePath(int32_t ConvNo) const {
  const std::string& N = ConvolvesArray[ConvNo].InputSignalFileName;
  // Keeps the last separator, so sub-path and name joined together give the stored text back.
  return N.substr(0, NameStart(N));
}
std::string TAuralisationListsObject::GetInputSignalFileName(int32_t ConvNo) const {
  const std::string& N = ConvolvesArray[ConvNo].InputSignalFileName;
  return N.substr(NameStart(N));
}
int32_t TAuralisationListsObject::GetConvolveImpulseJobNo(int32_t ConvNo) const {
  return ConvolvesArray[ConvNo].BRIRNo;
}
std::string TAuralisationListsObject::GetConvolveImpulseJobNoString(int32_t ConvNo) const {
  const int32_t J = ConvolvesArray[ConvNo].BRIRNo;
  return J < 1 ? NoSignalName : std::to_string(J);
}
int32_t TAuralisationListsObject::GetConvolveInputSignalChannelsAvailable(int32_t ConvNo) const {
  const TConvolvesRec& R = ConvolvesArray[ConvNo];
  // An empty name reports no channels, whatever count the row still holds.
  return R.InputSignalFileName.empty() ? 0 : R.ChannelsAvailable;
}
int32_t TAuralisationListsObject::GetConvolveInputSignalChannelSelected(int32_t ConvNo) const {
  return ConvolvesArray[ConvNo].SelectedChannel;
}
std::string TAuralisationListsObject::GetConvolveInputSignalSelectedChannelString(
    int32_t ConvNo) const {
  const int32_t C = ConvolvesArray[ConvNo].SelectedChannel;
  // 0 stands for the average of all channels; real channels count from 1.
  return C == 0 ? "Average" : std::to_string(C);
}
void TAuralisationListsObject::GetConvolveInputSignalPossibleChannelStrings(
    int32_t ConvNo, std::vector<std::string>& List) const {
  // Appends to List without clearing it. The average is offered even when the file is missing,
  // single channels only while it is there.
  List.push_back("Average");
  std::error_code Ec;
  if (!std::filesystem::is_regular_file(InputSignalFullName(ConvNo), Ec)) return;
  for (int32_t c = 1; c <= ConvolvesArray[ConvNo].ChannelsAvailable; ++c)
    List.push_back(std::to_string(c));
}
float TAuralisationListsObject::GetConvolveLevelAdjustment(int32_t ConvNo) const {
  return ConvolvesArray[ConvNo].LevelAdjustmentIndB;
}
bool TAuralisationListsObject::GetConvolveDoInputLevelAdjustment(int32_t ConvNo) const {
  return ConvolvesArray[ConvNo].DoInputCalibration;
}
float TAuralisationListsObject::GetConvolveInputSignalLengthInSec(int32_t ConvNo) const {
  return ConvolvesArray[ConvNo].SignalLengthInSec;
}
std::string TAuralisationListsObject::GetConvolveInputSignalLengthInSecString(
    int32_t ConvNo) const {
  const float S = ConvolvesArray[ConvNo].SignalLengthInSec;
  return S == 0 ? "" : SecondsToMinSecHundredths(S);
}
float TAuralisationListsObject::GetConvolveMaxLevel(TPlayBackMode Mode, int32_t ConvNo) const {
  return ConvolvesArray[ConvNo].ConvFormatArray[Mode].OutLevel;
}
bool TAuralisationListsObject::GetDoConvolve(TPlayBackMode Mode, int32_t ConvNo) const {
  // Both the row's own tick and the set-up must allow the mode. GetDoConvolveForTable returns the
  // tick alone, so a choice stays visible while the set-up has its mode off.
  return ConvolvesArray[ConvNo].ConvFormatArray[Mode].Enabled && ActiveFileFormats[Mode];
}
bool TAuralisationListsObject::GetDoConvolveForTable(TPlayBackMode Mode, int32_t ConvNo) const {
  return ConvolvesArray[ConvNo].ConvFormatArray[Mode].Enabled;
}

void TAuralisationListsObject::GetListOfWaveFileNames(std::vector<std::string>& List) const {
  for (const TConvolvesRec& R : ConvolvesArray) {
    if (R.InputSignalFileName == NoSignalName) continue;
    const std::string Name = R.InputSignalFileName + ".wav";
    const std::string Lower = AsciiLowerCase(Name);
    // Names differing only in ASCII case count as one file; the first spelling met is kept. Names
    // already in List take part in the comparison.
    if (std::none_of(List.begin(), List.end(),
                     [&](const std::string& S) { return AsciiLowerCase(S) == Lower; }))
      List.push_back(Name);
  }
}

bool TAuralisationListsObject::GetMaxConvOutPut(TPlayBackMode Mode, float& Max) const {
  // NotMadeLevel marks a result that does not exist and is the starting value here, so Max still
  // equals it when nothing was made and the answer is then false.
  Max = NotMadeLevel;
  for (const TConvolvesRec& R : ConvolvesArray) Max = std::max(Max, R.ConvFormatArray[Mode].OutLevel);
  return Max > NotMadeLevel;
}

bool TAuralisationListsObject::GetMaxCombinedOutPut(TPlayBackMode Mode, float& Max) const {
  Max = NotMadeLevel;
  for (const TCombinedConvolve& M : CombinedConvolvesListArray)
    Max = std::max(Max, M.Spec.CombinedFormatArray[Mode].OutLevel);
  return Max > NotMadeLevel;
}

void TAuralisationListsObject::ResetConvLevels(int32_t ConvNo) {
  // Does not set SaveData; the caller does that once its own change is complete.
  for (TConvFormat& F : ConvolvesArray[ConvNo].ConvFormatArray) F.OutLevel = NotMadeLevel;
}

void TAuralisationListsObject::ResetCombLevels(int32_t CombNo) {
  for (TConvFormat& F : CombinedConvolvesListArray[CombNo].Spec.CombinedFormatArray)
    F.OutLevel = NotMadeLevel;
}

void TAuralisationListsObject::ResetOutLevels() {
  for (int32_t i = 1; i <= MaxConvolves; ++i) ResetConvLevels(i);
  for (int32_t m = 1; m <= MaxCombined; ++m) ResetCombLevels(m);
  SaveData = true;
}

bool TAuralisationListsObject::SetInputSignalFileName(int32_t ConvNo, const std::string& FileName) {
  TConvolvesRec& R = ConvolvesArray[ConvNo];
  // Choosing the same name again must neither ask nor erase anything.
  if (GetInputSignalFileName(ConvNo) == FileName) return true;
  const std::string Path = GetInputSignalFilePath(ConvNo);
  // FileName comes without the extension and replaces the name only; the row's sub-path stays.
  const std::string Full = SignalPath(Path + FileName);
  int32_t Channels = 0;
  float Seconds = 0;
  std::error_code Ec;
  if (std::filesystem::is_regular_file(Full, Ec)) {
    try {
      TWAveObject W(Full, TbfsBufferedFileStream::fmOpenRead);
      if (!W.ReadHeader() || W.SampleRate() <= 0) {
        ShowMessageDlg("Error reading wave file header - unsupported file format!",
                       TMsgDlgType::mtError, mbOK);
        return false;
      }
      Channels = W.NChannels();
      Seconds = static_cast<float>(static_cast<double>(W.NSamples()) / W.SampleRate());
    } catch (const std::exception&) {
      ShowMessageDlg(
          "Error reading wave file header - the file is probably in an unsupported format,\n\r "
          "e.g. its a compressed wave file.",
          TMsgDlgType::mtError, mbOK);
      return false;
    }
  } else if (FileName != NoSignalName) {
    ShowMessageDlg(Full + " not found!", TMsgDlgType::mtError, mbOK);
    return false;
  }
  // Asked only after the new file has passed its checks, so a bad choice never costs existing
  // results. Up to this point the row is untouched, and every False above leaves it as it was.
  if (!ConfirmEraseConvFiles(ConvNo, AllConvKinds)) return false;
  R.InputSignalFileName = Path + FileName;
  R.SignalLengthInSec = FileName == NoSignalName ? 0 : Seconds;
  R.ChannelsAvailable = Channels;
  // The old channel may not exist in the new file, so the choice falls back to the average.
  R.SelectedChannel = 0;
  ResetConvLevels(ConvNo);
  SaveData = true;
  return true;
}

bool TAuralisationListsObject::SetInputSignalFilePath(int32_t ConvNo, const std::string& PathName) {
  TConvolvesRec& R = ConvolvesArray[ConvNo];
  // Plain joining: PathName must be empty or end with a separator. The new place is not checked,
  // nothing is erased, and the length and channel fields are kept unless the result is the marker
  // for no signal.
  R.InputSignalFileName = PathName + GetInputSignalFileName(ConvNo);
  if (R.InputSignalFileName == NoSignalName) {
    R.SignalLengthInSec = 0;
    R.ChannelsAvailable = 0;
    R.SelectedChannel = 0;
  }
  SaveData = true;
  return true;
}

bool TAuralisationListsObject::SetConvolveBRIRNo(int32_t ConvNo, const std::string& Text) {
  int32_t Job = 0;
  // Text that is no number, such as the marker for none, means no job. The reset is needed because
  // a failed parse may leave leading digits in Job.
  if (!ParseInt(Text, Job)) Job = 0;
  TConvolvesRec& R = ConvolvesArray[ConvNo];
  if (Job == R.BRIRNo) return true;
  const int32_t Old = R.BRIRNo;
  // Set before erasing, because EraseConvFiles looks up this row's receiver and direction to
  // decide which mix entries still fit, and that must be judged by the new job. The old number
  // comes back if the user declines.
  R.BRIRNo = Job;
  if (!ConfirmEraseConvFiles(ConvNo, AllConvKinds)) {
    R.BRIRNo = Old;
    return false;
  }
  ResetConvLevels(ConvNo);
  SaveData = true;
  return true;
}

// The common path of the row setters. Field must refer into row ConvNo, and Value must have
// exactly its type for T to be deduced. An equal value returns early, so confirming a cell without
// editing it erases nothing.
template <typename T>
bool TAuralisationListsObject::ChangeRow(int32_t ConvNo, T& Field, T Value, bool ResetLevels) {
  if (Field == Value) return true;
  if (!ConfirmEraseConvFiles(ConvNo, AllConvKinds)) return false;
  Field = Value;
  if (ResetLevels) ResetConvLevels(ConvNo);
  SaveData = true;
  return true;
}

bool TAuralisationListsObject::SetConvolveInputSignalChannel(int32_t ConvNo,
                                                             const std::string& Text) {
  int32_t Channel = 0;
  // "Average" is not a number and ends up as 0, the value that stands for it.
  if (!ParseInt(Text, Channel)) Channel = 0;
  return ChangeRow(ConvNo, ConvolvesArray[ConvNo].SelectedChannel, Channel, true);
}

bool TAuralisationListsObject::SetConvolveLevelAdjustment(int32_t ConvNo, float dB) {
  return ChangeRow(ConvNo, ConvolvesArray[ConvNo].LevelAdjustmentIndB, dB, true);
}

bool TAuralisationListsObject::SetConvolveDoInputLevelAdjustment(int32_t ConvNo, bool Flag) {
  return ChangeRow(ConvNo, ConvolvesArray[ConvNo].DoInputCalibration, Flag, false);
}

bool TAuralisationListsObject::SetDoConvolve(TPlayBackMode Mode, int32_t ConvNo, bool Enabled) {
  // Switching a mode off erases that mode's results only, after asking; switching it on touches no
  // file.
  if (!Enabled && !ConfirmEraseConvFiles(ConvNo, {PlayBackKinds(Mode).Conv})) return false;
  ConvolvesArray[ConvNo].ConvFormatArray[Mode].Enabled = Enabled;
  SaveData = true;
  return true;
}

void TAuralisationListsObject::SetDoConvolveActiveAllFormats(int32_t ConvNo) {
  for (TConvFormat& F : ConvolvesArray[ConvNo].ConvFormatArray) F.Enabled = true;
}

void TAuralisationListsObject::SetConvolveMaxLevel(TPlayBackMode Mode, int32_t ConvNo, float dB) {
  ConvolvesArray[ConvNo].ConvFormatArray[Mode].OutLevel = dB;
  SaveData = true;
}

// ---- mixes ------------------------------------------------------------------------------------

std::string TAuralisationListsObject::GetCombinedDescription(int32_t CombNo) const {
  return CombinedConvolvesListArray[CombNo].Spec.Description;
}
int32_t TAuralisationListsObject::GetCombinedConvolveNumber(int32_t CombNo, int32_t i) const {
  return CombinedConvolvesListArray[CombNo].Convolves[i].ConvolveNumber;
}
std::string TAuralisationListsObject::GetCombinedConvolveNumberString(int32_t CombNo,
                                                                      int32_t i) const {
  const int32_t C = GetCombinedConvolveNumber(CombNo, i);
  return C <= 0 ? NoSignalName : std::to_string(C);
}
float TAuralisationListsObject::GetCombinedLevel(int32_t CombNo, int32_t i) const {
  return CombinedConvolvesListArray[CombNo].Convolves[i].LevelIndB;
}
float TAuralisationListsObject::GetCombinedDelay(int32_t CombNo, int32_t i) const {
  return CombinedConvolvesListArray[CombNo].Convolves[i].DelayInSec;
}
std::string TAuralisationListsObject::GetCombinedConvolveNumbersString(int32_t CombNo) const {
  std::string S;
  for (const TCombinedConvolveEntry& E : CombinedConvolvesListArray[CombNo].Convolves)
    if (E.ConvolveNumber > 0) S += std::to_string(E.ConvolveNumber) + "/";
  return S;
}
bool TAuralisationListsObject::GetCombinedConvolvesSelected(int32_t CombNo) const {
  const auto& C = CombinedConvolvesListArray[CombNo].Convolves;
  return std::any_of(C.begin(), C.end(),
                     [](const TCombinedConvolveEntry& E) { return E.ConvolveNumber > 0; });
}
bool TAuralisationListsObject::GetCombinedConvolvesAreCalculated(int32_t CombNo) const {
  // Looks at the current play back mode only. One used entry without its file makes the answer
  // false, and so does a mix with no used entry at all.
  bool Any = false;
  for (const TCombinedConvolveEntry& E : CombinedConvolvesListArray[CombNo].Convolves) {
    if (E.ConvolveNumber <= 0) continue;
    if (E.ConvolveNumber > MaxConvolves || !ActiveConvolvedFileExists(E.ConvolveNumber))
      return false;
    Any = true;
  }
  return Any;
}

bool TAuralisationListsObject::JobOfRow(int32_t ConvNo, int32_t& Receiver,
                                        int32_t& Towards) const {
  // Cleared first, so a caller that ignores the answer sees zeros. False means that the row is out
  // of range, has no valid job number, or that no job list is loaded.
  Receiver = Towards = 0;
  if (ConvNo < 1 || ConvNo > MaxConvolves) return false;
  const int32_t J = ConvolvesArray[ConvNo].BRIRNo;
  if (J < 1 || J > MaxFileNumber || !Jobs()) return false;
  Receiver = Jobs()->GetPointReceiverNumb(J);
  Towards = Jobs()->GetReceiverTowardsNumb(J);
  return true;
}

int32_t TAuralisationListsObject::GetCombinedReceiver(int32_t CombNo) const {
  // The first used entry answers for the mix, as SetCombinedConvolveNumberString admits only rows
  // with the same receiver and direction.
  for (const TCombinedConvolveEntry& E : CombinedConvolvesListArray[CombNo].Convolves) {
    if (E.ConvolveNumber <= 0) continue;
    int32_t Receiver = 0, Towards = 0;
    JobOfRow(E.ConvolveNumber, Receiver, Towards);
    return Receiver;
  }
  return 0;
}
float TAuralisationListsObject::GetCombinedConvolveMaxLevel(TPlayBackMode Mode,
                                                            int32_t CombNo) const {
  return CombinedConvolvesListArray[CombNo].Spec.CombinedFormatArray[Mode].OutLevel;
}
bool TAuralisationListsObject::GetDoCombine(TPlayBackMode Mode, int32_t CombNo) const {
  return GetDoCombineForTable(Mode, CombNo) && ActiveFileFormats[Mode];
}
bool TAuralisationListsObject::GetDoCombineForTable(TPlayBackMode Mode, int32_t CombNo) const {
  return CombinedConvolvesListArray[CombNo].Spec.CombinedFormatArray[Mode].Enabled;
}
float TAuralisationListsObject::GetMinCombinedDelay(int32_t CombNo) const {
  float Min = CombinedConvolvesListArray[CombNo].Convolves[1].DelayInSec;
  for (const TCombinedConvolveEntry& E : CombinedConvolvesListArray[CombNo].Convolves)
    Min = std::min(Min, E.DelayInSec);
  return Min;
}
void TAuralisationListsObject::GetOrderedWavInCombined(int32_t CombNo, TCombinedConvolve& Mix,
                                                       int32_t& Count) const {
  // The copy brings the description and formats along; used entries then move to the front:
  // entries 2 and 5 become 1 and 2. What lies beyond Count is left over from the copy and must not
  // be read.
  Mix = CombinedConvolvesListArray[CombNo];
  Count = 0;
  for (const TCombinedConvolveEntry& E : CombinedConvolvesListArray[CombNo].Convolves)
    if (E.ConvolveNumber > 0) Mix.Convolves[++Count] = E;
}

void TAuralisationListsObject::GetListOfPossibleConvolves(int32_t CombNo,
                                                          std::vector<std::string>& List) const {
  List.push_back(NoSignalName);
  const auto& C = CombinedConvolvesListArray[CombNo].Convolves;
  const auto First = std::find_if(C.begin(), C.end(),
                                  [](const TCombinedConvolveEntry& E) { return E.ConvolveNumber > 0; });
  // Offers the rows that may join the mix: those whose job has the receiver and direction of the
  // first used entry. An empty mix accepts every row with a job; if the first entry's job cannot
  // be resolved, only the marker for none is offered.
  int32_t RefReceiver = 0, RefTowards = 0;
  if (First != C.end() && !JobOfRow(First->ConvolveNumber, RefReceiver, RefTowards)) return;
  for (int32_t i = 1; i <= MaxConvolves; ++i) {
    if (ConvolvesArray[i].BRIRNo <= 0) continue;
    int32_t Receiver = 0, Towards = 0;
    if (First != C.end() &&
        (!JobOfRow(i, Receiver, Towards) || Receiver != RefReceiver || Towards != RefTowards))
      continue;
    List.push_back(std::to_string(i));
  }
}

void TAuralisationListsObject::SetCombinedDescription(int32_t CombNo, const std::string& Text) {
  std::string& D = CombinedConvolvesListArray[CombNo].Spec.Description;
  const std::string T = TrimStr(Text);
  // The description does not affect the sound, so results are kept, and an unchanged text does not
  // mark the lists.
  if (T == D) return;
  D = T;
  SaveData = true;
}

bool TAuralisationListsObject::ChangeEntry(int32_t CombNo, float& Field, float Value) {
  if (Field == Value) return true;
  // Unlike ChangeRow, this erases the mix's results without asking. The field changes only once
  // the files are gone, so that no old result stays beside new settings.
  if (!EraseCombFiles(CombNo, AllCombKinds)) return false;
  Field = Value;
  ResetCombLevels(CombNo);
  SaveData = true;
  return true;
}

bool TAuralisationListsObject::SetCombinedLevel(int32_t CombNo, int32_t i, float dB) {
  return ChangeEntry(CombNo, CombinedConvolvesListArray[CombNo].Convolves[i].LevelIndB, dB);
}

bool TAuralisationListsObject::SetCombinedDelay(int32_t CombNo, int32_t i, float Seconds) {
  return ChangeEntry(CombNo, CombinedConvolvesListArray[CombNo].Convolves[i].DelayInSec, Seconds);
}

bool TAuralisationListsObject::SetCombinedConvolveNumberString(int32_t CombNo, int32_t i,
                                                               const std::string& Text) {
  int32_t Number = 0;
  // The marker for none clears the entry; other text that is not a whole number is refused.
  if (TrimStr(Text) != NoSignalName && !ParseInt(Text, Number)) return false;
  TCombinedConvolve& M = CombinedConvolvesListArray[CombNo];
  if (Number == M.Convolves[i].ConvolveNumber) return true;
  if (Number != 0) {
    if (Number < 1 || Number > MaxConvolves) return false;
    // The reference is the first used entry other than the one being changed.
    int32_t Ref = 0;
    // The entry being changed is left out, as its old row must not restrict the new one. With rows
    // 3 and 7 in the mix, replacing 3 is measured against 7; a sole entry can become any row.
    for (int32_t e = 1; e <= MaxCombinedEntries && Ref == 0; ++e)
      if (e != i && M.Convolves[e].ConvolveNumber > 0) Ref = M.Convolves[e].ConvolveNumber;
    if (Ref != 0) {
      // Keeps the rule that all parts of a mix are heard by one receiver facing one way. A row
      // whose job cannot be resolved is refused as well.
      int32_t RefReceiver = 0, RefTowards = 0, Receiver = 0, Towards = 0;
      if (!JobOfRow(Ref, RefReceiver, RefTowards) || !JobOfRow(Number, Receiver, Towards) ||
          Receiver != RefReceiver || Towards != RefTowards)
        return false;
    }
  }
  if (!EraseCombFiles(CombNo, AllCombKinds)) return false;
  M.Convolves[i].ConvolveNumber = Number;
  ResetCombLevels(CombNo);
  SaveData = true;
  return true;
}

bool TAuralisationListsObject::SetDoCombine(TPlayBackMode Mode, int32_t CombNo, bool Enabled) {
  if (!Enabled && !ConfirmEraseCombFiles(CombNo, {PlayBackKinds(Mode).Comb})) return false;
  TCombinedConvolve& M = CombinedConvolvesListArray[CombNo];
  M.Spec.CombinedFormatArray[Mode].Enabled = Enabled;
  // A mix is built from its rows' results in the same mode, so switching it on also ticks that
  // mode in each row used. Switching it off leaves the rows alone.
  if (Enabled)
    for (const TCombinedConvolveEntry& E : M.Convolves)
      if (E.ConvolveNumber > 0 && E.ConvolveNumber <= MaxConvolves)
        ConvolvesArray[E.ConvolveNumber].ConvFormatArray[Mode].Enabled = true;
  SaveData = true;
  return true;
}

void TAuralisationListsObject::SetCombinedConvolveMAxLevel(TPlayBackMode Mode, int32_t CombNo,
                                                           float dB) {
  CombinedConvolvesListArray[CombNo].Spec.CombinedFormatArray[Mode].OutLevel = dB;
  SaveData = true;
}

// ---- files depending on jobs ------------------------------------------------------------------

void TAuralisationListsObject::AllWavResultFilesBasedOnThisJob(int32_t JobNo,
                                                               const SetOfTFiles& Kinds,
                                                               int64_t& Files,
                                                               int64_t& Bytes) const {
  Files = 0;
  Bytes = 0;
  for (int32_t i = 1; i <= MaxConvolves; ++i)
    if (JobNo == 0 || ConvolvesArray[i].BRIRNo == JobNo)
      CountWavFilesOfConvolve(i, Kinds, Bytes, Files);
}

bool TAuralisationListsObject::EraseAllWavResultFilesBasedOnThisJob(int32_t JobNo,
                                                                    const SetOfTFiles& Kinds) {
  // Ends at the first file that cannot be erased; files erased before it stay erased.
  for (int32_t i = 1; i <= MaxConvolves; ++i)
    if ((JobNo == 0 || ConvolvesArray[i].BRIRNo == JobNo) && !EraseConvFiles(i, Kinds))
      return false;
  return true;
}

void TAuralisationListsObject::CountWavFilesOfConvolve(int32_t ConvNo, const SetOfTFiles& Kinds,
                                                       int64_t& Bytes, int64_t& Files) const {
  for (const TPlayBackMode Mode : Modes) {
    const TPlayBackKinds K = PlayBackKinds(Mode);
    // Kinds names convolution results only; mixes of the same mode that use the row are added by
    // themselves, since they are outdated with it. Totals are added to and not cleared, so the
    // caller starts them at zero. Bytes comes before Files here, the reverse of
    // AllWavResultFilesBasedOnThisJob; both are int64_t, so the compiler cannot catch a swap.
    if (!Kinds.Contains(K.Conv)) continue;
    if (FileOfKindExists(K.Conv, ConvNo)) {
      ++Files;
      Bytes += FileSizeOfKind(K.Conv, ConvNo);
    }
    for (int32_t m = 1; m <= MaxCombined; ++m) {
      const auto& C = CombinedConvolvesListArray[m].Convolves;
      if (std::none_of(C.begin(), C.end(), [&](const TCombinedConvolveEntry& E) {
            return E.ConvolveNumber == ConvNo;
          }))
        continue;
      if (FileOfKindExists(K.Comb, m)) {
        ++Files;
        Bytes += FileSizeOfKind(K.Comb, m);
      }
    }
  }
}

bool TAuralisationListsObject::ConfirmEraseConvFiles(int32_t ConvNo, const SetOfTFiles& Kinds) {
  int64_t Files = 0, Bytes = 0;
  CountWavFilesOfConvolve(ConvNo, Kinds, Bytes, Files);
  // The question comes only when files exist. Erasing runs even with none, as it also resets
  // levels and removes mix entries that no longer fit.
  if (Files > 0 && ShowMessageDlg(EraseQuestion(Files, Bytes), TMsgDlgType::mtConfirmation,
                                  mbYesNo) != mrYes)
    return false;
  return EraseConvFiles(ConvNo, Kinds);
}

bool TAuralisationListsObject::ConfirmEraseCombFiles(int32_t CombNo, const SetOfTFiles& Kinds) {
  int64_t Files = 0, Bytes = 0;
  // Counts this mix's own files alone; the convolutions it is made of are not affected.
  for (const TPlayBackMode Mode : Modes) {
    const TFiles Kind = PlayBackKinds(Mode).Comb;
    if (Kinds.Contains(Kind) && FileOfKindExists(Kind, CombNo)) {
      ++Files;
      Bytes += FileSizeOfKind(Kind, CombNo);
    }
  }
  if (Files > 0 && ShowMessageDlg(EraseQuestion(Files, Bytes), TMsgDlgType::mtConfirmation,
                                  mbYesNo) != mrYes)
    return false;
  return EraseCombFiles(CombNo, Kinds);
}

bool TAuralisationListsObject::EraseResultFile(TFiles Kind, int32_t Number) {
  // A file that is not there counts as erased, so callers need no check of their own. False means
  // that it could not be removed, and the user has then been told.
  if (!FileOfKindExists(Kind, Number)) return true;
  if (EraseFileOfKind(Kind, Number)) return true;
  ShowMessageDlg(IllegalOperationMessage, TMsgDlgType::mtError, mbOK);
  return false;
}

bool TAuralisationListsObject::EraseConvFiles(int32_t ConvNo, const SetOfTFiles& Kinds) {
  // The player may have the file open, which can keep it from being erased.
  StopExternalPlayer();
  for (const TPlayBackMode Mode : Modes) {
    const TPlayBackKinds K = PlayBackKinds(Mode);
    if (!Kinds.Contains(K.Conv)) continue;
    if (!EraseResultFile(K.Conv, ConvNo)) return false;
    // The level describes the file just erased and goes with it.
    ConvolvesArray[ConvNo].ConvFormatArray[Mode].OutLevel = NotMadeLevel;
    for (int32_t m = 1; m <= MaxCombined; ++m) {
      TCombinedConvolve& M = CombinedConvolvesListArray[m];
      int32_t Ref = 0, RefReceiver = 0, RefTowards = 0;
      // Finds the first entry whose job can be resolved; its receiver and direction are the
      // measure for the entries after it. A mix without such an entry is passed over.
      for (int32_t e = 1; e <= MaxCombinedEntries && Ref == 0; ++e)
        if (M.Convolves[e].ConvolveNumber >= 1 &&
            JobOfRow(M.Convolves[e].ConvolveNumber, RefReceiver, RefTowards))
          Ref = e;
      if (Ref == 0) continue;
      bool Erased = false;
      for (int32_t e = Ref; e <= MaxCombinedEntries; ++e) {
        TCombinedConvolveEntry& E = M.Convolves[e];
        // The mix file needs erasing once, even when the row appears in several entries.
        if (E.ConvolveNumber == ConvNo && !Erased) {
          if (!EraseResultFile(K.Comb, m)) return false;
          M.Spec.CombinedFormatArray[Mode].OutLevel = NotMadeLevel;
          Erased = true;
        }
        if (E.ConvolveNumber == 0) continue;
        int32_t Receiver = 0, Towards = 0;
        // Drops entries that no longer share the receiver and direction, for example after
        // SetConvolveBRIRNo has given the row another job. This runs for every mix, not just those
        // that use ConvNo.
        if (!JobOfRow(E.ConvolveNumber, Receiver, Towards) || Receiver == 0 ||
            Receiver != RefReceiver || Towards != RefTowards)
          E.ConvolveNumber = 0;
      }
    }
  }
  SaveData = true;
  return true;
}

bool TAuralisationListsObject::EraseCombFiles(int32_t CombNo, const SetOfTFiles& Kinds) {
  StopExternalPlayer();
  for (const TPlayBackMode Mode : Modes) {
    const TFiles Kind = PlayBackKinds(Mode).Comb;
    // Removes files only; ChangeEntry and SetCombinedConvolveNumberString reset the levels in a
    // step of their own.
    if (Kinds.Contains(Kind) && !EraseResultFile(Kind, CombNo)) return false;
  }
  return true;
}

void TAuralisationListsObject::CleanList() {
  for (int32_t i = 1; i <= MaxConvolves; ++i) {
    TConvolvesRec& R = ConvolvesArray[i];
    const int32_t J = R.BRIRNo;
    // A row stays if it has a name, even the marker for none, and a job number. A positive number
    // must also belong to a job that has a receiver, so without a loaded job list every such row
    // is cleared.
    bool Keep = !R.InputSignalFileName.empty() && J != 0;
    if (Keep && J > 0)
      Keep = J <= MaxFileNumber && Jobs() && Jobs()->GetPointReceiverNumb(J) != 0;
    if (Keep) continue;
    for (TCombinedConvolve& M : CombinedConvolvesListArray)
      for (TCombinedConvolveEntry& E : M.Convolves) {
        // Mixes using the row lose that entry, and their description and levels are reset, since
        // they described a mix that can no longer be made.
        if (E.ConvolveNumber != i) continue;
        E.ConvolveNumber = 0;
        E.LevelIndB = 0;
        E.DelayInSec = 0;
        M.Spec.Description = NoDescription;
        for (TConvFormat& F : M.Spec.CombinedFormatArray) F.OutLevel = NotMadeLevel;
        SaveData = true;
      }
    // The row is emptied in place and not removed, so the rows after it keep their numbers.
    R.InputSignalFileName = NoSignalName;
    R.BRIRNo = 0;
    R.SignalLengthInSec = 0;
    R.SelectedChannel = 0;
    R.LevelAdjustmentIndB = 0;
    ResetConvLevels(i);
  }
}

// ---- playing ----------------------------------------------------------------------------------

bool TAuralisationListsObject::PlayerReady(bool InputSignal) const {
  // Binaural files and dry signals go to the set-up's wave player when it names one, B-format
  // files always to the outside B-format player; the rest to the program's own player.
  const bool Outside = (InputSignal || FPlayBackMode == playBinaural)
                           ? !SetupStrings.WavePlayerString.empty()
                           : FPlayBackMode == playBFormat;
  return SoundOutputReady(Outside);
}

void TAuralisationListsObject::PlayImpulse(int32_t BRIRNo) const {
  // Checked ahead of the file, so with no way to play there is no second complaint about a missing
  // file.
  if (!PlayerReady(false)) return;
  PlayResult(ImpulseExists(BRIRNo),
             RoomFileNameOfKind(PlayBackKinds(FPlayBackMode).Impulse, BRIRNo),
             "Playing impulse response for job number: " + std::to_string(BRIRNo),
             "Impulse response file not found!");
}

void TAuralisationListsObject::PlayConv(int32_t ConvNo) const {
  if (!PlayerReady(false)) return;
  PlayResult(ActiveConvolvedFileExists(ConvNo), ActiveConvolvedFileName(ConvNo),
             "Playing convolution number: " + std::to_string(ConvNo), "Convolved file not found!");
}

void TAuralisationListsObject::PlayComb(int32_t CombNo) const {
  if (!PlayerReady(false)) return;
  PlayResult(ActiveCombinedFileExists(CombNo), ActiveCombinedFileName(CombNo),
             "Playing mix. number: " + std::to_string(CombNo), "Selected mix not found!");
}

void TAuralisationListsObject::PlayResult(bool Exists, const std::string& Name,
                                          const std::string& Title, const char* Missing) const {
  if (!Exists) {
    SignalBeep(Missing);
    return;
  }
  // Follows the same split as PlayerReady, which has tested the output that this choice will use;
  // the two must change together.
  if (FPlayBackMode == playBinaural)
    PlayWaveFile(Name, Title, PlayBackModeNames[FPlayBackMode]);
  else if (FPlayBackMode == playBFormat)
    PlayBFormatFile(Name);
  else
    PlayWaveInPlayerWindow(Name, Title, PlayBackModeNames[FPlayBackMode]);
}

void TAuralisationListsObject::PlayInputSignal(int32_t ConvNo) const {
  if (!PlayerReady(true)) return;
  const std::string Name = InputSignalFullName(ConvNo);
  std::error_code Ec;
  if (!std::filesystem::is_regular_file(Name, Ec)) {
    SignalBeep(Name + " not found!");
    return;
  }
  // Dry signals take this route in every mode, which is why PlayerReady is asked with true.
  PlayWaveFile(Name, "Playing anechoic signal for convolution number: " + std::to_string(ConvNo),
               "input");
}

float TAuralisationListsObject::GetImpulseAttn(int32_t BRIRNo, std::string& FileName) const {
  // -1 stands for a missing response or an unreadable header. FileName is filled as soon as the
  // file is found, so it is set even if the header then fails.
  if (!ImpulseExists(BRIRNo)) return -1;
  FileName = RoomFileNameOfKind(PlayBackKinds(FPlayBackMode).Impulse, BRIRNo);
  TWAveObject W(FileName, TbfsBufferedFileStream::fmOpenRead);
  if (!W.ReadHeader()) return -1;
  return W.AttenuationFactor;
}

void TAuralisationListsObject::RefreshInputSignalInfo(int32_t ConvNo) {
  TConvolvesRec& R = ConvolvesArray[ConvNo];
  // A missing signal file leaves the stored length and channels as they were.
  ReadWaveFileLengthAndChannels(InputSignalFullName(ConvNo), R.ChannelsAvailable,
                                R.SignalLengthInSec);
}

// ---- making the results -----------------------------------------------------------------------

TConvolutionRequest TAuralisationListsObject::ConvolutionRequest(TPlayBackMode Mode,
                                                                 int32_t ConvNo) const {
  const TConvolvesRec& R = ConvolvesArray[ConvNo];
  const TAuralisationSetup& A = AuralSetup();
  TConvolutionRequest Q;
  Q.WaveInSignalFile = InputSignalFullName(ConvNo);
  // Rows count channels from 1 with 0 for the average; the request counts from 0, so channel 2
  // becomes 1 and the average becomes -1.
  Q.ChannelToUse = R.SelectedChannel - 1;
  Q.WaveOutFileName = ConvolvedFileName(Mode, ConvNo);
  Q.BinauralFileName = ConvolveImpulseFileName(Mode, ConvNo);
  Q.LevelAdjustmentIndB = R.LevelAdjustmentIndB;
  Q.ApplyDither = A.ApplyDither;
  Q.WaveOutFormat = A.WaveOutFormat;
  // Taken from the copy made by InitActiveModes, while dither, format and normalisation come
  // straight from the set-up.
  Q.WavWavAttenuationIndB = FormatAttenuationIndB[Mode];
  Q.DoInputCalibration = R.DoInputCalibration;
  Q.ApplyFFTNormalization = A.ApplyFFTNormalization;
  return Q;
}

TMixOutcome TAuralisationListsObject::CombinedConvolves(TPlayBackMode SelectedPlayBackMode,
                                                        int32_t CombNo,
                                                        const TMixProgress& Progress,
                                                        const std::atomic<bool>* Cancel) const {
  TCombinedConvolve Mix;
  int32_t Count = 0;
  GetOrderedWavInCombined(CombNo, Mix, Count);
  std::vector<TMixInput> Inputs;
  // Only the first Count entries are valid after the compaction. Row numbers beyond the table,
  // which a loaded file may contain, are skipped.
  for (int32_t e = 1; e <= Count; ++e) {
    const TCombinedConvolveEntry& E = Mix.Convolves[e];
    if (E.ConvolveNumber > MaxConvolves) continue;
    Inputs.push_back({ConvolvedFileName(SelectedPlayBackMode, E.ConvolveNumber), E.LevelIndB,
                      E.DelayInSec});
  }
  const TAuralisationSetup& A = AuralSetup();
  // Nothing in the lists changes here: the method is const, so the level of the finished mix has
  // to be stored by the caller through SetCombinedConvolveMAxLevel.
  return MixWaveFiles(Inputs, CombinedFileName(SelectedPlayBackMode, CombNo), A.WaveOutFormat,
                      A.ApplyDither, Progress, Cancel);
}

}  // namespace telvo
