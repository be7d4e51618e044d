#pragma once
// The wave-file object: every wave file of the program is read and written through it. It knows
// the RIFF/WAVE layout in plain and extensible form, converts samples between floating point and
// ten sample formats, quantises with noise-shaped dither, and keeps the program's own chunks:
// the attenuation factor of a normalised response, the calibration record of a measurement with
// its device and file names, and the marker of files whose 16-bit samples are scrambled.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/BufferedStream.h"

namespace telvo {

// The sample formats; the values are stored in set-ups and dialogs.
enum TTelvoWaveFormat : uint8_t {
  wav16bitPCM = 0,
  wav24bitPCM = 1,
  wav32bitPCM = 2,  // 32-bit integers on the 16-bit scale
  wav32IEEEfloat = 3,
  wavExtensible8bitPCM = 4,
  wavExtensible16bitPCM = 5,
  wavExtensible24bitPCM = 6,
  wavExtensible32bitPCM = 7,
  wavExtensible32IEEEfloat = 8,
  wav8bitPCM = 9,
};
constexpr int TelvoWaveFormatCount = 10;

// Bits per sample, the text shown for the format, and the factor from a sample at full scale 1
// to the stored integer.
int WaveFormatBits(TTelvoWaveFormat Format);
const char* WaveFormatText(TTelvoWaveFormat Format);
double WaveFormatWriteScale(TTelvoWaveFormat Format);

constexpr int MaxWaveChannels = 256;
// One sample frame, channel 0 first.
using TOneSamplePerchannel = std::array<float, MaxWaveChannels>;
using TOneIntegerSamplePerchannel = std::array<int32_t, MaxWaveChannels>;

enum TMicroPhoneReceiver : uint8_t { mrOmni, mrOmniAnd8, mrBinaural, mrFirstOrderAmbisonics };

// Octave bands 63 to 8000 Hz; and nine values 0..8.
using TWavFreqArr = double[8];
using TIntFreqArr0 = int32_t[9];

enum TEncryptMethod : uint8_t { encryptNone = 0, encryptTelvoDefault = 1 };

#pragma pack(push, 1)

struct TEncryptionRec {
  TEncryptMethod Method = encryptNone;
  uint8_t AlignByte = 0;
  uint16_t MagicWord = 0;
};
static_assert(sizeof(TEncryptionRec) == 4);
static_assert(offsetof(TEncryptionRec, MagicWord) == 2);

// The calibration of a measurement, stored as it is in the "attn" chunk.
struct TCalibRecord {
  int32_t VersionOfCalibRecord = 0;
  TWavFreqArr SPLRefs = {0, -3, -6, -9, -12, -15, -18, -21};  // dB per band
  float Dummy = 0;
  int32_t ReceiverTypeNo = 0;
  int32_t SweepLengthInSamples = 0;
  float ExternalGainAtMeasurement = 0;
  float CurrentSweepGain = 0;
  int32_t Manual_t_Zero_SampleNo = -1;
  TIntFreqArr0 IndexTruncManual = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
  bool ManualSettingsInitialized = true;
  int32_t PredecayInSamples = 0;
  bool CalibG = true;
  bool CalibFigure8 = false;
  TWavFreqArr SPLFig8Refs = {};
  float SweepSlope = 0;
  float SweepBandCorrection[8] = {};
  int32_t FirstBandFreq = 0;
  int32_t LastBandFreq = 0;
  double MeasurementConditionsTemperature = 0;
  double MeasurementConditionsRH = 0;
  double MeasurementConditionsScaleFactor = 0;
  bool AirConditionsDefinedAtMeasurement = false;
  uint8_t DummyBytes[320] = {};
  int32_t NumberOfStrings = 0;
};
static_assert(sizeof(TCalibRecord) == 592);
static_assert(offsetof(TCalibRecord, SPLRefs) == 4);
static_assert(offsetof(TCalibRecord, Dummy) == 68);
static_assert(offsetof(TCalibRecord, Manual_t_Zero_SampleNo) == 88);
static_assert(offsetof(TCalibRecord, IndexTruncManual) == 92);
static_assert(offsetof(TCalibRecord, ManualSettingsInitialized) == 128);
static_assert(offsetof(TCalibRecord, PredecayInSamples) == 129);
static_assert(offsetof(TCalibRecord, CalibG) == 133);
static_assert(offsetof(TCalibRecord, SPLFig8Refs) == 135);
static_assert(offsetof(TCalibRecord, SweepSlope) == 199);
static_assert(offsetof(TCalibRecord, SweepBandCorrection) == 203);
static_assert(offsetof(TCalibRecord, FirstBandFreq) == 235);
static_assert(offsetof(TCalibRecord, MeasurementConditionsTemperature) == 243);
static_assert(offsetof(TCalibRecord, AirConditionsDefinedAtMeasurement) == 267);
static_assert(offsetof(TCalibRecord, DummyBytes) == 268);
static_assert(offsetof(TCalibRecord, NumberOfStrings) == 588);

// The format chunk in its extensible form; the plain form is its first 16 bytes.
struct TWaveFormatExtensible {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;
  uint16_t wValidBitsPerSample = 0;
  uint32_t dwChannelMask = 0;
  uint8_t SubFormat[16] = {};
};
static_assert(sizeof(TWaveFormatExtensible) == 40);
static_assert(offsetof(TWaveFormatExtensible, nBlockAlign) == 12);
static_assert(offsetof(TWaveFormatExtensible, cbSize) == 16);
static_assert(offsetof(TWaveFormatExtensible, dwChannelMask) == 20);
static_assert(offsetof(TWaveFormatExtensible, SubFormat) == 24);

#pragma pack(pop)

// Record serialisers, little-endian, field by field.
void WriteCalibRecord(TStream& S, const TCalibRecord& R);
TCalibRecord ReadCalibRecord(TStream& S);

// Quantisation with optional triangular dither whose error is fed back through a 9-tap
// F-weighted filter, which moves the noise to where the ear is least sensitive.
class TNoiseShapedDither {
 public:
  // Seeds the noise from the clock. The quantised values are clipped to Low..High, by default
  // -(AnOutputRange + 1)..AnOutputRange.
  TNoiseShapedDither(int ANChannels, bool AnApplyDither, int32_t AnOutputRange);
  TNoiseShapedDither(int ANChannels, bool AnApplyDither, int32_t AnOutputRange, int64_t Low,
                     int64_t High, std::optional<uint32_t> Seed);

  void QuantizizeSample(const TOneSamplePerchannel& ASample, TOneIntegerSamplePerchannel& Result);
  void QuantizizeSampleAllowChangeInOtion(const TOneSamplePerchannel& ASample, bool NewApplyDither,
                                          TOneIntegerSamplePerchannel& Result);

  TOneSamplePerchannel AnotherSample{};  // per channel the filtered value last quantised
  bool ApplyDither = false;
  int NChannels = 0;
  int32_t OutPutRange = 0;
  std::array<float, 9> ErrorCoeff{};
  // Per channel a ring of 9 past errors stored twice in a row, so that 9 consecutive entries
  // can always be read from HistoryCount on.
  std::vector<std::array<float, 18>> HistoryError;
  int HistoryCount = 8;

 private:
  double NextUniform();

  int64_t FLow = 0;
  int64_t FHigh = 0;
  std::mt19937 FRandom;
};

// A wave file opened for reading or created for writing.
class TWAveObject : public TbfsBufferedFileStream {
 public:
  // Opens (or with fmCreate creates) the file behind a page of the drive's cluster size.
  TWAveObject(const std::string& aFileName, uint16_t aOpenMode);
  // Creates the file for writing, with scrambled 16-bit samples under a random magic word.
  static std::unique_ptr<TWAveObject> CreateEncrypted(const std::string& aFileName);
  ~TWAveObject() override;

  // Writes the chunks up to the data chunk's size; the caller then writes exactly
  // aSamplesPerchannel frames. False after any error.
  bool WriteHeader(int32_t aSampleRate, int achannels, int64_t aSamplesPerchannel,
                   TTelvoWaveFormat AnTelvoWaveFormat, float AnAttenuationFactor, bool ApplyDither,
                   uint32_t AChannelMask);
  // Writes one frame from samples at full scale 1; False after any error.
  bool WriteSample(const TOneSamplePerchannel& OneSamplePerchannel);
  // Reads and checks the header and the program's chunks; False for a file it cannot read.
  bool ReadHeader();
  // Reads the next frame, scaled to full scale 1; raises at the end of the file. A float that is
  // no number (NaN, infinite) reads as 0.
  void ReadSample(TOneSamplePerchannel& OneSamplePerchannel);
  void SeekSample(int64_t SampleNo);
  // The frames from the current position as text, one line a frame.
  bool WriteASCIIFile(const std::string& TextFileName);
  std::string GetFileInfoString() const;

  std::string FileInfoString() const { return GetFileInfoString(); }
  TTelvoWaveFormat TelvoWaveFormat() const { return FTelvoWaveFormat; }
  uint32_t ChannelMask() const { return WaveFormatExtensible.dwChannelMask; }
  int64_t NSamples() const { return FNSamples; }
  int NBlockAlign() const { return WaveFormatExtensible.nBlockAlign; }
  int NChannels() const { return WaveFormatExtensible.nChannels; }
  int32_t SampleRate() const { return static_cast<int32_t>(WaveFormatExtensible.nSamplesPerSec); }
  int wBitsPerSample() const { return WaveFormatExtensible.wBitsPerSample; }

  float AttenuationFactor = 1;
  bool CalibRecordExists = false;
  TCalibRecord CalibRecord;
  std::string CommentString;
  std::string CalibFileName;
  std::string WaveInDevice;
  std::string WaveInDeviceInverseFilter;
  std::string WaveOutDevice;
  std::string WaveOutDeviceInverseFilter;
  TMicroPhoneReceiver ReceiverType = mrOmni;
  TEncryptionRec Encryption;
  std::unique_ptr<TNoiseShapedDither> NoiseShapedDither;
  TTelvoWaveFormat FTelvoWaveFormat = wav16bitPCM;
  int64_t HeaderSize = 0;
  TWaveFormatExtensible WaveFormatExtensible;
  int64_t FNSamples = 0;
  int64_t EncryptSampleNo = 0;
  double ScaleByFactor = 1;
  // When set, the dither noise of the next WriteHeader repeats from this seed.
  std::optional<uint32_t> DitherSeed;

 private:
  void WriteOwnChunks(std::vector<uint8_t>& Out) const;
  void ReadAttnChunk(uint32_t ChunkSize);
  void ReadCalibration(int64_t End);
  bool ReadEncrChunk(uint32_t ChunkSize);
  int BytesPerSample() const { return WaveFormatExtensible.wBitsPerSample / 8; }
};

// The size of one quantisation step at full scale 1 (Flag has no effect).
float WaveQuantisationStep(TTelvoWaveFormat Format, bool Flag);
// The sample rate from the header of the wave file; 0 when its header cannot be read.
int32_t GetWaveFileSampleRate(const std::string& FileName);

// The sample rates readers take: from 1 Hz up to a rate well above any sound card's (768 kHz).
// A header beyond it is damaged; its rate would only make lengths, windows and buffers absurd.
inline constexpr int32_t MaxWaveSampleRate = 1000000;
inline bool SampleRateIsUsable(int64_t Rate) { return Rate >= 1 && Rate <= MaxWaveSampleRate; }
// Why a reader refuses a wave file whose rate SampleRateIsUsable does not take.
std::string UnusableSampleRateMessage(const std::string& FileName, int64_t Rate);

// Whether readers can divide a wave's samples by its attenuation factor: 0 (a silent response,
// whose samples stay silent) or a finite number of normal magnitude. A damaged chunk may hold a
// NaN, an infinity or a number so small that its inverse is infinite.
inline bool AttenuationFactorIsUsable(float Factor) { return Factor == 0 || std::isnormal(Factor); }

}  // namespace telvo
