#pragma once
// The auralisation lists of the assigned room: up to 1000 convolutions (which dry signal is
// convolved with which job's impulse response, at which level) and up to 50 mixes (which
// convolutions are summed, each with its own level and delay), kept in the room file of kind
// PcA. The object is the one owner of the rules that keep the lists and the wave files made from
// them consistent: every change that makes a result stale erases that file first, asking the user
// where the change comes from a convolution row. It also names and plays the auralisation waves.
//
// While it exists it answers the source model's and the job list's questions about the wave
// results built on a job (the hooks of sources/SourceFiles.h).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "auralisation/MixConvolutions.h"
#include "auralisation/OfflineConvolution.h"
#include "core/BandArray.h"
#include "core/Stream.h"
#include "setup/FileKinds.h"
#include "sources/SourceFiles.h"

namespace telvo {

enum TPlayBackMode : uint8_t { playBinaural = 0, playBFormat = 1, playSurRound = 2 };
constexpr int PlayBackModeCount = 3;
extern const std::array<const char*, PlayBackModeCount> PlayBackModeNames;

// The file kinds of a mode: its jobs' impulse responses, its convolution and its mix results.
struct TPlayBackKinds {
  TFiles Impulse, Conv, Comb;
};
TPlayBackKinds PlayBackKinds(TPlayBackMode Mode);

constexpr int MaxConvolves = 1000;
constexpr int MaxCombined = 50;
constexpr int MaxCombinedEntries = 300;
constexpr float NotMadeLevel = -99;  // the OutLevel of a result that is not made
extern const char* const NoSignalName;       // "(none)"
extern const char* const NoDescription;      // "No description"

#pragma pack(push, 1)
// One mode's state of a convolution or a mix.
struct TConvFormat {
  bool Enabled = true;
  uint8_t AlignByte3[3] = {};
  float OutLevel = NotMadeLevel;  // peak level of the made file, dB
};
static_assert(sizeof(TConvFormat) == 8);
using TCombinedFormat = TConvFormat;
using TConvFormatArray = std::array<TConvFormat, PlayBackModeCount>;

struct TCombinedConvolveEntry {
  int32_t ConvolveNumber = 0;  // 0 or less: an empty entry
  float LevelIndB = 0;
  float DelayInSec = 0;
  uint8_t Reserved[20] = {};
};
static_assert(sizeof(TCombinedConvolveEntry) == 32);
#pragma pack(pop)

struct TConvolvesRec {
  std::string InputSignalFileName = NoSignalName;  // sub-path and name, without ".wav"
  float SignalLengthInSec = 0;
  int32_t ChannelsAvailable = 0;
  int32_t SelectedChannel = 0;  // 0 the mean of all channels, 1..n that channel
  int32_t BRIRNo = 0;           // the job whose impulse response is used; 0 none
  float LevelAdjustmentIndB = 0;
  TConvFormatArray ConvFormatArray{};
  double DummyDouble1 = 0;
  bool DoInputCalibration = false;
  uint8_t DummyArray7Bytes[7] = {};
};

struct TCombinedConvolveSpec {
  std::string Description = NoDescription;
  TConvFormatArray CombinedFormatArray{};
  double DummyDouble1 = 0;
  double DummyDouble2 = 0;
};

struct TCombinedConvolve {
  TCombinedConvolveSpec Spec;
  TIndexedArray<TCombinedConvolveEntry, 1, MaxCombinedEntries> Convolves{};
};

// The sizes of the records as the program has always laid them out (a string as one 4-byte
// reference): a row 64 bytes, the mix header 44 and a mix 9644.
constexpr size_t StringReferenceSize = 4;
constexpr size_t ConvolvesRecSize = StringReferenceSize + 5 * 4 + sizeof(TConvFormatArray) + 8 + 1 + 7;
constexpr size_t CombinedConvolveSpecSize = StringReferenceSize + sizeof(TConvFormatArray) + 16;
constexpr size_t CombinedConvolveSize =
    CombinedConvolveSpecSize + MaxCombinedEntries * sizeof(TCombinedConvolveEntry);
static_assert(ConvolvesRecSize == 64 && CombinedConvolveSpecSize == 44 &&
              CombinedConvolveSize == 9644);

// The tag of list files of the layout before the current one.
extern const std::array<uint8_t, 16> OldAuralisationListTag;

// The signal file's length and channels from its header. A missing file: True, both unchanged.
// False when the header cannot be read.
bool ReadWaveFileLengthAndChannels(const std::string& FileName, int32_t& Channels,
                                   float& Seconds);

class TAuralisationListsObject {
 public:
  // Reads the room's list file, or starts with the default lists when there is none; installs
  // the job hooks.
  TAuralisationListsObject();
  // Writes the lists when they changed; hands the job hooks back.
  ~TAuralisationListsObject();
  TAuralisationListsObject(const TAuralisationListsObject&) = delete;
  TAuralisationListsObject& operator=(const TAuralisationListsObject&) = delete;

  bool SaveData = false;
  SetOfTFiles ConvResult, CombResult, ImpulseResult;
  std::array<bool, PlayBackModeCount> ActiveFileFormats{};
  std::array<float, PlayBackModeCount> FormatAttenuationIndB{};
  TIndexedArray<TConvolvesRec, 1, MaxConvolves> ConvolvesArray;
  TIndexedArray<TCombinedConvolve, 1, MaxCombined> CombinedConvolvesListArray;

  // ---- construction and persistence
  void SetDefaultFile();
  void ReadFile();
  void SaveFile();
  // Reads the lists from S (a whole list file). Throws EReadError on a short or broken file,
  // keeping what was read before.
  void ReadFromStream(TStream& S);
  void WriteToStream(TStream& S) const;
  void InitActiveModes();

  // ---- modes and file names
  TPlayBackMode PlayBackMode() const { return FPlayBackMode; }
  void SetPlayBackMode(TPlayBackMode Mode);
  bool PlayBackModeIsActive(TPlayBackMode Mode) const { return ActiveFileFormats[Mode]; }
  void TogglePlayBackMode();
  float WavWavAttenuationIndB() const { return FormatAttenuationIndB[FPlayBackMode]; }
  float WavWavAttenuationIndB(TPlayBackMode Mode) const { return FormatAttenuationIndB[Mode]; }
  bool ConvolvedFileExists(TPlayBackMode Mode, int32_t ConvNo) const;
  bool ActiveConvolvedFileExists(int32_t ConvNo) const;
  bool AllConvolvedFileExists(int32_t ConvNo) const;
  bool ImpulseExists(int32_t BRIRNo) const;
  bool ImpulseExists(TPlayBackMode Mode, int32_t BRIRNo) const;
  bool AllImpulseFormatsExists(int32_t BRIRNo) const;
  bool CombinedFileExists(TPlayBackMode Mode, int32_t CombNo) const;
  bool ActiveCombinedFileExists(int32_t CombNo) const;
  std::string ConvolvedFileName(TPlayBackMode Mode, int32_t ConvNo) const;
  std::string ActiveConvolvedFileName(int32_t ConvNo) const;
  std::string CombinedFileName(TPlayBackMode Mode, int32_t CombNo) const;
  std::string ActiveCombinedFileName(int32_t CombNo) const;
  std::string ConvolveImpulseFileName(TPlayBackMode Mode, int32_t ConvNo) const;
  std::string ActiveConvolveImpulseFileName(int32_t ConvNo) const;
  // The full name of a row's signal wave.
  std::string InputSignalFullName(int32_t ConvNo) const;

  // ---- convolution rows
  std::string GetInputSignalPathAndFileName(int32_t ConvNo) const;
  std::string GetInputSignalFilePath(int32_t ConvNo) const;
  std::string GetInputSignalFileName(int32_t ConvNo) const;
  int32_t GetConvolveImpulseJobNo(int32_t ConvNo) const;
  std::string GetConvolveImpulseJobNoString(int32_t ConvNo) const;
  int32_t GetConvolveInputSignalChannelsAvailable(int32_t ConvNo) const;
  int32_t GetConvolveInputSignalChannelSelected(int32_t ConvNo) const;
  std::string GetConvolveInputSignalSelectedChannelString(int32_t ConvNo) const;
  void GetConvolveInputSignalPossibleChannelStrings(int32_t ConvNo,
                                                    std::vector<std::string>& List) const;
  float GetConvolveLevelAdjustment(int32_t ConvNo) const;
  bool GetConvolveDoInputLevelAdjustment(int32_t ConvNo) const;
  float GetConvolveInputSignalLengthInSec(int32_t ConvNo) const;
  std::string GetConvolveInputSignalLengthInSecString(int32_t ConvNo) const;
  float GetConvolveMaxLevel(TPlayBackMode Mode, int32_t ConvNo) const;
  bool GetDoConvolve(TPlayBackMode Mode, int32_t ConvNo) const;
  bool GetDoConvolveForTable(TPlayBackMode Mode, int32_t ConvNo) const;
  void GetListOfWaveFileNames(std::vector<std::string>& List) const;
  bool GetMaxConvOutPut(TPlayBackMode Mode, float& Max) const;
  bool GetMaxCombinedOutPut(TPlayBackMode Mode, float& Max) const;
  void ResetOutLevels();

  bool SetInputSignalFileName(int32_t ConvNo, const std::string& FileName);
  bool SetInputSignalFilePath(int32_t ConvNo, const std::string& PathName);
  bool SetConvolveBRIRNo(int32_t ConvNo, const std::string& Text);
  bool SetConvolveInputSignalChannel(int32_t ConvNo, const std::string& Text);
  bool SetConvolveLevelAdjustment(int32_t ConvNo, float dB);
  bool SetConvolveDoInputLevelAdjustment(int32_t ConvNo, bool Flag);
  bool SetDoConvolve(TPlayBackMode Mode, int32_t ConvNo, bool Enabled);
  void SetDoConvolveActiveAllFormats(int32_t ConvNo);
  void SetConvolveMaxLevel(TPlayBackMode Mode, int32_t ConvNo, float dB);

  // ---- mixes
  std::string GetCombinedDescription(int32_t CombNo) const;
  int32_t GetCombinedConvolveNumber(int32_t CombNo, int32_t i) const;
  std::string GetCombinedConvolveNumberString(int32_t CombNo, int32_t i) const;
  float GetCombinedLevel(int32_t CombNo, int32_t i) const;
  float GetCombinedDelay(int32_t CombNo, int32_t i) const;
  std::string GetCombinedConvolveNumbersString(int32_t CombNo) const;
  bool GetCombinedConvolvesSelected(int32_t CombNo) const;
  bool GetCombinedConvolvesAreCalculated(int32_t CombNo) const;
  int32_t GetCombinedReceiver(int32_t CombNo) const;
  float GetCombinedConvolveMaxLevel(TPlayBackMode Mode, int32_t CombNo) const;
  bool GetDoCombine(TPlayBackMode Mode, int32_t CombNo) const;
  bool GetDoCombineForTable(TPlayBackMode Mode, int32_t CombNo) const;
  float GetMinCombinedDelay(int32_t CombNo) const;
  void GetOrderedWavInCombined(int32_t CombNo, TCombinedConvolve& Mix, int32_t& Count) const;
  void GetListOfPossibleConvolves(int32_t CombNo, std::vector<std::string>& List) const;

  void SetCombinedDescription(int32_t CombNo, const std::string& Text);
  bool SetCombinedLevel(int32_t CombNo, int32_t i, float dB);
  bool SetCombinedDelay(int32_t CombNo, int32_t i, float Seconds);
  bool SetCombinedConvolveNumberString(int32_t CombNo, int32_t i, const std::string& Text);
  bool SetDoCombine(TPlayBackMode Mode, int32_t CombNo, bool Enabled);
  void SetCombinedConvolveMAxLevel(TPlayBackMode Mode, int32_t CombNo, float dB);

  // ---- files depending on jobs
  // Of the convolutions on JobNo (0: all) and their mixes, the wave results of Kinds.
  void AllWavResultFilesBasedOnThisJob(int32_t JobNo, const SetOfTFiles& Kinds, int64_t& Files,
                                       int64_t& Bytes) const;
  bool EraseAllWavResultFilesBasedOnThisJob(int32_t JobNo, const SetOfTFiles& Kinds);
  void CountWavFilesOfConvolve(int32_t ConvNo, const SetOfTFiles& Kinds, int64_t& Bytes,
                               int64_t& Files) const;
  bool ConfirmEraseConvFiles(int32_t ConvNo, const SetOfTFiles& Kinds);
  bool ConfirmEraseCombFiles(int32_t CombNo, const SetOfTFiles& Kinds);
  bool EraseConvFiles(int32_t ConvNo, const SetOfTFiles& Kinds);
  bool EraseCombFiles(int32_t CombNo, const SetOfTFiles& Kinds);
  void ResetCombine(int32_t) {}
  void CleanList();

  // ---- playing
  // Without a sound output device for the program's own player, each play says so first.
  // PlayerReady answers that question for the current mode's files (InputSignal: for a dry
  // signal): true when an outside player plays them or a device is found.
  bool PlayerReady(bool InputSignal) const;
  void PlayImpulse(int32_t BRIRNo) const;
  void PlayConv(int32_t ConvNo) const;
  void PlayComb(int32_t CombNo) const;
  void PlayInputSignal(int32_t ConvNo) const;
  // -1 when the current mode's impulse file of the job is missing, else its attenuation factor.
  float GetImpulseAttn(int32_t BRIRNo, std::string& FileName) const;
  void RefreshInputSignalInfo(int32_t ConvNo);

  // ---- making the results
  // The convolution of a row in Mode as the engine takes it, with the room set-up's format.
  TConvolutionRequest ConvolutionRequest(TPlayBackMode Mode, int32_t ConvNo) const;
  // Makes mix CombNo of Mode. Every used entry's convolution must be made; a mix without used
  // entries, or with a convolution missing, is refused with a message that says so.
  TMixOutcome CombinedConvolves(TPlayBackMode SelectedPlayBackMode, int32_t CombNo,
                                const TMixProgress& Progress,
                                const std::atomic<bool>* Cancel) const;

 private:
  bool RowUsed(int32_t ConvNo) const;
  bool MixUsed(int32_t CombNo) const;
  bool JobOfRow(int32_t ConvNo, int32_t& Receiver, int32_t& Towards) const;
  bool EraseResultFile(TFiles Kind, int32_t Number);
  void ResetConvLevels(int32_t ConvNo);
  // A row's (a mix entry's) value changes after its stale results are gone: False when the user
  // keeps them, and the value stays.
  template <typename T>
  bool ChangeRow(int32_t ConvNo, T& Field, T Value, bool ResetLevels);
  bool ChangeEntry(int32_t CombNo, float& Field, float Value);
  void ResetCombLevels(int32_t CombNo);
  void ReadLegacyFile(TStream& S, int64_t Size);
  void PlayResult(bool Exists, const std::string& Name, const std::string& Title,
                  const char* Missing) const;

  TPlayBackMode FPlayBackMode = playBinaural;
  TJobWaveResultHooks FPreviousHooks;
  std::function<void()> FPreviousCleaner;
};

}  // namespace telvo
