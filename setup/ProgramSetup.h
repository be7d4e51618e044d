#pragma once
// The program set-up: the settings that belong to the installation rather than to a room. The
// folders of rooms, materials, directivity files, measurements, wave signals and headphone
// filters, the external players, the default headphone and HRTF files, the sound devices of the
// measurements, and one fixed block of numeric and option settings. Loaded once at start, kept
// in three globals for the whole run, and written back at once whenever a setting changes.
//
// The default folders lie below the install folder of the set-up, the user's own Telvo folder
// (~/Documents/Telvo/, platform UserFolder()), never beside the program: an installed program
// cannot write there. What the program ships (the example rooms, the material library, the
// directivity files, the HRTF sets, the dry signal) stays read-only where it is installed (platform
// InstallFolder(): TELVO_HOME, else the program's data folder) and is copied into the user's
// folders at start, never over a file of the user's: the examples into rooms/Examples/ and the
// HRTF sets into the dummy-head folder (files missing there are copied again at every start), the
// library, the directivity files and the dry signal into the material, directivity and wave-
// signal folders while these hold no file (a first start, or a folder set back to its default). Folders that a
// set-up remembers but this machine lacks or this user cannot write (a set-up copied from
// another machine, or from a build tree) are set back to their defaults.
//
// The records below are the program's working copy. The file holds them as one packed,
// little-endian block of 8105 bytes; the serializer writes every field at the offset the file
// gives it, and the whole layout is checked at compile time. The working copy itself is not
// packed: many fields lie at odd offsets in the file, and references to misaligned fields
// (which every "const T&" parameter makes) are undefined behaviour.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Records.h"
#include "setup/GridColorScale.h"

namespace telvo {

// ---- enumerations (one byte each in the file) ----------------------------------------------

enum class TGraphicsExchangeFormat : uint8_t {
  graphEMF,
  graphWMF,
  graphBitmap,
  graphJpeg,
  graphGif,
  graphPng,
  graphPcx,
  graphTif
};
enum class TGraphicsDestination : uint8_t { graphdestFile, graphdestClipboard };
enum class TMetricScaleType : uint8_t {
  msMetres,
  msCentiMetres,
  msMilliMeters,
  msInches,
  msFeets,
  msYards,
  msCustom
};
enum class TGridScaling : uint8_t { gsAutoNorm, gsAutoSlow, gsAutoFast, gs1, gs2, gs3, gs4, gs5 };
enum class TTelvoTextEncoding : uint8_t {
  oteUTF8,
  oteAnsi,
  oteAscii,
  oteUniCode,
  oteUTF7,
  oteUniCodeBigEndan
};
enum class TBFormatEncoding : uint8_t {
  bformatAmbiSonic1Order,
  bformatAmbiSonic2Order,
  bformatAmbiSonic3Order
};
enum class TAuralisationPhaseMethod : uint8_t {
  auralPhaseRandom,
  auralPhaseSurface,
  auralPhaseNone,
  auralPhaseFlipFlop,
  auralPhaseCosine
};
enum class TGIFWindowType : uint8_t { gifwindowProgram, gifwindowMDI, gifwindowMDIContent };
// The sample formats and the receiver types belong to the wave-file object (audio/WaveObject.h,
// which holds their values).
enum TTelvoWaveFormat : uint8_t;
enum TMicroPhoneReceiver : uint8_t;
enum class TDummyEnum : uint8_t { enDummy };

// The texts that the settings dialog shows for the enumerations, in value order.
extern const std::array<const char*, 6> TelvoTextEncodingTexts;
extern const std::array<const char*, 8> GridScalingTexts;
extern const std::array<const char*, 3> GIFWindowTypeTexts;

// The length units of TMetricScaleType, in value order.
struct TMetricUnit {
  const char* LongName;
  const char* ShortName;
  double Size;  // metres per unit
};
extern const std::array<TMetricUnit, 7> MetricUnits;

// ---- field types of the stored block -------------------------------------------------------

// A one-byte flag where any value but 0 is true and true is written as 0xFF.
struct TByteBool {
  uint8_t Raw = 0;
  constexpr TByteBool() = default;
  constexpr TByteBool(bool B) : Raw(B ? 0xFF : 0) {}  // NOLINT: converts like a bool
  constexpr operator bool() const { return Raw != 0; }
};

// A length byte and 255 bytes of 8-bit characters. Text() and SetText() convert to and from
// UTF-8: Windows-1252 where the text fits it, else UTF-8 bytes (so that a folder name is never
// mangled); a longer text is cut at a whole character.
struct TShortString {
  uint8_t Length = 0;
  char Chars[255] = {};
  std::string Text() const;
  void SetText(const std::string& Utf8);
};

// The 10-byte x87 extended format: 64-bit mantissa with its explicit integer bit, then the sign
// and the 15-bit exponent.
using TExtendedBytes = std::array<uint8_t, 10>;
struct TExtended {
  TExtendedBytes Bytes{};
  long double Value() const;
  void SetValue(long double V);
};

// Exact conversions between long double and the 10-byte form; values that long double cannot
// hold exactly (on machines where it is narrower) are rounded to nearest. NaNs keep their sign
// but become the quiet NaN.
long double ExtendedToLongDouble(const TExtendedBytes& Bytes);
TExtendedBytes LongDoubleToExtended(long double V);

struct TSpeaker {
  TSPt3D Position;
  uint32_t ChannelMask = 0;  // speaker-position bits
  float DeltaSPL = 0;
  uint8_t AlignBytes[4] = {};
  double DummyDouble = 0;
};

struct TSurroundSound {
  TSpeaker Speakers[51];
  bool DoSurroundLevelCompensation = false;
  bool DoSurroundDelayCompensation = false;
  uint8_t AlignByte4[2] = {};
  float WavWavSurroundAttenuationIndB = 0;
  uint8_t AlignByte1[3] = {};
  bool NotInUseUseParametrisation = false;
  int32_t NumberOfSpeakers = 0;
  float SubLowPassFreq = 0;    // Hz
  float SubDeltaFallFreq = 0;  // Hz
  float SubAPass = 0;          // dB
  float SubAStop = 0;          // dB
  float G1 = 0;
  float G2 = 0;
  float HighFreqModelFreq = 0;           // Hz
  float HighFreqModelDeltaFallFreq = 0;  // Hz
  float HighFreqModelAPass = 0;          // dB
  float HighFreqModelAStop = 0;          // dB
  bool DoParametrization = false;
  uint8_t SurroundDummyBytes[1391] = {};
};

struct TAuralisationSetup {
  bool IsInitialised = false;
  bool DummyApplyDitherAtRealisation = false;
  bool DummyRecursiveTail = false;
  uint8_t AlignByte1 = 0;
  float AntialisingDeltaFreq = 0;
  float AntialisingAStop = 0;
  double Dummy1 = 0;
  bool DoBinaural = false;
  TShortString OldHRTFFile;
  bool DoBFormat = false;
  bool DoSurroundDecoding = false;
  TBFormatEncoding BFormatEncoding = TBFormatEncoding::bformatAmbiSonic1Order;
  int32_t BFormatSamplerate = 0;
  float BFormatAStop = 0;  // dB
  float BFormatAPass = 0;  // dB
  int32_t BFormatBandOverlapInPercent = 0;
  float DummySingle = 0;
  bool ApplyDither = false;
  TByteBool BinauralDCFilter;
  TTelvoWaveFormat WaveOutFormat{};  // 16-bit PCM until set
  TByteBool BFormatDCFilter;
  bool ApplyFFTNormalization = false;
  uint8_t DummyBytes[3] = {};
  TSurroundSound SurroundSound;
  float WavWavBFormatAttenuationIndB = 0;
  bool DummyWavBRIRMaximize = false;
  uint8_t AlignByte3B[3] = {};
  float WavWavBinauralAttenuationIndB = 0;
  bool WavMaximize = false;
  uint8_t AlignByte3C[3] = {};
  float SimWavAttenuationIndB = 0;
  TShortString DummyString;
  TShortString OldHeadPhoneFileName;
  TAuralisationPhaseMethod PhaseMethod = TAuralisationPhaseMethod::auralPhaseRandom;
};

// The grid colour scale of the old kind.
struct TColorScale {
  TShortString Name;
  bool SmoothColor = false;
  int32_t MaxColorsInGrid = 0;  // valid colours, 0..100
  bool DummydeUnderRangeReceivers = false;
  bool DummydeOverRangeReceivers = false;
  TColor GridColors[100] = {};
};

struct TAnimatedGifParameters {
  bool CreateHTMLPage = false;
  int32_t DelayPerFrameInMs = 0;
  int32_t WidthOfGifAnimation = 0;  // pixels
  bool UseResizing = false;
  int32_t ResizeFilter = 0;
  bool AddComments = false;
  TGIFWindowType GifWindowType = TGIFWindowType::gifwindowProgram;
  bool InfiniteLoop = false;
  int32_t SequenceInterval = 0;  // ms
  int32_t MaxImagesInGIF = 0;
  float MaxMegaBytesInGIF = 0;
};

struct TMeasurement {
  int32_t NoiseFloorWindowLength = 0;  // ms
  float TriggerLevel = 0;              // dB
  float ImpulseResponseResolutionInMs = 0;
  uint8_t DummySweepType = 0;
  TMicroPhoneReceiver MicroPhoneReceiver{};           // omnidirectional
  alignas(double) TFreqArr MeasurementSourcePower{};  // dB per band 63..8000 Hz
  alignas(double) TFreqArr BackGroundNoise{};         // dB per band
  TDummyEnum DummyEnum = TDummyEnum::enDummy;
  float ExternalGain = 0;  // dB
  float DecaySlopeRatioInPercent = 0;
  float SweepLengthInMilliSec = 0;
  float DecayLengthInMilliSec = 0;
  float DistortionLengthInMilliSec = 0;
  float SweepGain = 0;
  double MeasurementConditionsTemperature = 0;  // degrees C
  double MeasurementConditionsRH = 0;           // %
  double MeasurementConditionsScaleFactor = 0;  // 1/x
  bool AirConditionsDEfinedAtMeasurement = false;
  double TargetConditionsTemperature = 0;
  double TargetConditionsRH = 0;
  bool Normalize2TargetAirConditions = false;
  bool InputIsASIO = false;
  bool OUTPutIsASIO = false;
  bool ShowUncalibratedParameters = false;
  uint8_t DummyData[952] = {};
};

// Until the set-up is read every field is zero, apart from the length unit (metres), so that
// code running before (tests, say) shows lengths sensibly.
struct TSetupParameters {
  int32_t DummyImpLength = 0;
  TByteBool DecimateLateRays;
  uint8_t DummyTrOrder = 0;
  uint8_t AlignByte2[2] = {};
  int32_t DummyPoReflDens = 0;
  int32_t DummyGrReflDens = 0;
  float DummyGrSpacing = 0;
  float DummyGrRecHeight = 0;
  int32_t PenWidth = 0;  // printer pen units
  float LeftMargin = 0;  // cm
  float RightMargin = 0;
  float TopMargin = 0;
  float ButtonMargin = 0;        // the bottom margin
  uint8_t FirstBandToPrint = 0;  // 1 = 63 Hz
  uint8_t LastBandToPrint = 0;   // 8 = 8000 Hz
  bool ForceBlackAndWhitePrinting = false;
  char16_t ASCIIseperator = 0;           // column separator of text exports
  char16_t ProgramDecimalSeperator = 0;  // '*' = the system's own
  uint8_t AlignByte1 = 0;
  double DummyDouble = 0;
  TGraphicsExchangeFormat GraphicsExchangeFormat = TGraphicsExchangeFormat::graphEMF;
  TGraphicsDestination GraphicsDestination = TGraphicsDestination::graphdestFile;
  TShortString DefaultExchangeDirectory;
  bool UseSameDirectoryAsRoomForExchange = false;
  bool UseYellow = false;
  bool SilentBeep = false;
  bool SortMeasuredByDistance = false;
  bool UseUserSpecMDIDimensions = false;
  int32_t UserSpecMDIWidth = 0;  // pixels
  int32_t UserSpecMDIHeight = 0;
  bool DontShowUpdates = false;
  TMetricScaleType SelectedDimensionType = TMetricScaleType::msMetres;
  char16_t LongDimensionUnitName[21] = u"metres";  // zero-terminated, at most 20 characters
  char16_t ShortDimensionUnitName[21] = u"m";
  double DimmensionUnitSize = 1.0;  // metres per unit
  TGridScaling GridScaling = TGridScaling::gsAutoNorm;
  TTelvoTextEncoding TelvoTextEncoding = TTelvoTextEncoding::oteUTF8;
  uint8_t DummyBytes[1891] = {};
  TAuralisationSetup AuralisationSetup;
  TColorScale ColorScale;
  TAnimatedGifParameters AnimatedGifParameters;
  TExtended DummyThing;
  TMeasurement Measurement;
};

// The size of the stored block; every field type above takes sizeof(T) bytes in it.
constexpr size_t SetupParametersFileSize = 8105;
static_assert(sizeof(bool) == 1 && sizeof(char16_t) == 2 && sizeof(TColor) == 4);
static_assert(sizeof(TByteBool) == 1 && sizeof(TShortString) == 256 && sizeof(TExtended) == 10);

// ---- the globals -----------------------------------------------------------------------------

struct TSetupStrings {
  std::string MaterialDirectory;
  std::string RoomDirectory;
  std::string DirectivityDirectory;
  std::string MeasurementsDirectory;
  std::string DefaultWaveSignalDir;
  std::string DefaultDummyHeadAndHeadPhonesDir;  // HRTF sets and headphone filters
  std::string WavePlayerString;                  // command line of the external binaural player
  std::string BFormatPlayerString;
  std::string SurroundWavePlayerString;
  std::string HeadPhoneFileName;  // default headphone filter
  std::string HRTFFile;           // default (filtered) HRTF set
  std::string WaveInDevice;
  std::string WaveInDeviceInverseFilter;
  std::string WaveOutDevice;
  std::string WaveOutDeviceInverseFilter;
  std::string CalibrationFile;
};

extern TSetupStrings SetupStrings;
extern TSetupParameters SetupParameters;
// The colour scale of the grid maps.
extern TGridColorScaleEx GridColorScale;
// The name under which the grid maps refer to the same scale.
inline TGridColorScaleEx& SetupGridColorScale = GridColorScale;

// The kind tag that the set-up file begins with.
extern const std::array<uint8_t, 16> SetupKindTag;

// ---- operations ------------------------------------------------------------------------------

// Loads the set-up at start: a missing, short, wrongly tagged or unreadable file gives the
// factory defaults, written back at once. Makes the set-up's decimal separator current, sets
// folders that cannot be used back to their defaults (with a message, and the file written
// anew), makes the folders and copies the shipped files into them.
bool ReadSetupFile();
// Writes the whole file (through a temporary file, so a failed write leaves the old one);
// reports a failure and returns False. Only writes: a changed separator is made current by
// whoever changes it (the main window, after closing its windows) or by the next read.
bool WriteSetupFile();
// The factory defaults in all three globals; creates the default folders.
void SetDefaultSetup();
// The factory strings (folders below Install) and parameters, for files that are written
// outside the program as a new user's program would write them; touches no global or folder.
void GetFactorySetup(const std::string& Install, TSetupStrings& Strings,
                     TSetupParameters& Parameters);
// The files that the distribution ships beside the program (names in platform InstallFolder(): the
// Quick Start Guide and the quick reference card) and the default HRTF set of the dummy-head
// folder, checked at the first start once the shipped files have been copied.
extern std::vector<std::string> PackListFiles;
extern std::string PackListHRTFFile;
// Reports the shipped files that are missing.
void CheckPackList();
// Creates the set-up's folders; True when every one of them exists afterwards.
bool CreateDefaultFolders();
// Makes ProgramDecimalSeperator the separator of all number formatting: the point or the comma;
// "*", the system's own, is the point, since numbers never follow the process locale.
void ApplyDecimalSeparator();

// The sub-folders of the shipped data and the sub-folder of the room folder for the examples.
inline constexpr char ShippedExamplesFolder[] = "Examples";
inline constexpr char ShippedMaterialsFolder[] = "Materials";
inline constexpr char ShippedDirectivityFolder[] = "DirFiles";
inline constexpr char ShippedHRTFFolder[] = "HeadAndPhones/EE";
inline constexpr char ShippedWaveSignalsFolder[] = "WaveSignals";
// Copies the shipped files into the set-up's folders (see the top of this file); a file that
// exists there under any letter case is never replaced. Failures are silent: the program runs
// without them.
void CopyShippedFiles();
// The colouring of formulas (the lexer "Expressions"), shipped beside the data and kept in the
// common data folder, where the user may change it.
inline constexpr char FormulaLexerFileName[] = "TelvoFormulaExpressions.LXL";
// Sets each folder of the set-up that is not an existing, writable folder back to its default
// (a folder that is its default already stays, to be made again). Returns one line per folder
// changed, "old -> new", empty when none was.
std::string SetUnusableFoldersToDefaults();

// The base of the default folders, the user's Telvo folder (~/Documents/Telvo/); created when
// missing; with a trailing "/".
std::string GetInstallFolder();
// The program's per-user data folder (set-up, option files, colour scales), no trailing "/".
std::string GetCommonDataFolder();
std::string GetMeasurementFiltersInputFolder();
std::string GetMeasurementFiltersOutputFolder();
std::string GetSetupFileName();

// The Geography colours resampled to 100, named "Geography".
void SetDefaultColorScale(TColorScale& Scale);

// The encodings of text exports, in the order of TTelvoTextEncoding.
enum class TTextEncoding : uint8_t { UTF8, ANSI, ASCII, UTF16LE, UTF7, UTF16BE };
TTextEncoding GetTextEncoding();
// Text (UTF-8) as the bytes of Encoding, led by its byte-order mark when WithPreamble (UTF-8 and
// both UTF-16 forms have one). ANSI is Windows-1252; characters that ANSI or ASCII cannot hold
// become '?'.
std::string EncodeText(const std::string& Text, TTextEncoding Encoding, bool WithPreamble = true);
// The set-up's column separator of text exports; a character beyond ASCII cannot stand in their
// byte-wide columns and gives a tab.
char ColumnSeparator();
// The text exports' writer: the lines with CR LF in one piece, in Encoding (none: the program's own
// UTF-8 text as it stands), replacing any file of that name only once the whole text is written.
// Raises EWriteError naming the file.
void WriteExportLines(const std::string& FileName, const std::vector<std::string>& Lines,
                      std::optional<TTextEncoding> Encoding);

// The stored block, exactly as the file holds it, and back. The reader mends values that would
// harm the program (an unknown enumeration value becomes the factory default, unit names are
// terminated, the old colour scale's count is limited to its 100 colours, a decimal separator
// other than ".", "," and "*" becomes "*").
std::array<uint8_t, SetupParametersFileSize> SetupParametersToBytes(const TSetupParameters& P);
void SetupParametersFromBytes(const std::array<uint8_t, SetupParametersFileSize>& Bytes,
                              TSetupParameters& P);

// The surround record alone, laid out as inside the block (speaker-rig files hold it raw).
constexpr size_t SurroundSoundFileSize = 3080;
std::array<uint8_t, SurroundSoundFileSize> SurroundSoundToBytes(const TSurroundSound& S);
void SurroundSoundFromBytes(const std::array<uint8_t, SurroundSoundFileSize>& Bytes,
                            TSurroundSound& S);

}  // namespace telvo
