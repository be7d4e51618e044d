/*
 * Reads and writes RIFF wave files as frames of float samples, one value per channel, with
 * optional dither, scrambling of 16-bit samples and extra chunks for attenuation and calibration.
 * For writing, WriteHeader must come first: it fixes the format, lays down the chunks and builds
 * the quantiser through which WriteSample rounds integer formats. For reading, ReadHeader must
 * come first: it parses the chunks and sets the format, scale, data start and frame count that the
 * other methods work from. Both directions share ScaleByFactor, whose meaning depends on which
 * header call ran last, and EncryptSampleNo, the running scramble index, which has to move in step
 * with the samples.
 */
#include "audio/WaveObject.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "platform/TextCodec.h"

namespace telvo {

namespace {

// One row per format. Header writing, quantising and reading all look their properties up here, so
// a new format needs its row at the position of its enum value.
struct TFormatInfo {
  // Size of the stored container, not the count of valid bits, which is kept in
  // WaveFormatExtensible.
  int Bits;
  const char* Text;
  bool Extensible;
  bool Float;
  // Multiplier that turns a sample of 1.0 into the stored full-scale value. ReadHeader picks the
  // matching inverse itself, so a change here needs the same change there.
  double WriteScale;
};

// Indexed by TTelvoWaveFormat. 24-bit samples are quantised at their own step, 2^23 (the scale
// they are read at), so that rounding and dither work on the bits that are stored: cutting the
// low byte off a 32-bit value would truncate, half a step low on average.
constexpr TFormatInfo kFormats[TelvoWaveFormatCount] = {
    {16, "16 bit PCM", false, false, 32767.0},
    {24, "24 bit PCM", false, false, 8388608.0},
    {32, "32 bit PCM (32 bit float 16 bit aligned!)", false, false, 32767.0},
    {32, "32 bit IEEE float", false, true, 1.0},
    {8, "8 bit PCM, Extensible", true, false, 127.0},
    {16, "16 bit PCM, Extensible", true, false, 32767.0},
    {24, "24 bit PCM, Extensible", true, false, 8388608.0},
    {32, "32 bit PCM, Extensible", true, false, 2147483647.0},
    {32, "32 bit IEEEfloat, Extensible", true, true, 1.0},
    {8, "8 bit PCM", false, false, 127.0},
};

// A value past the end of the table is treated as 16 bit PCM, so a lookup never reads beyond the
// last row.
const TFormatInfo& Info(TTelvoWaveFormat Format) {
  return kFormats[static_cast<int>(Format) < TelvoWaveFormatCount ? Format : wav16bitPCM];
}

constexpr uint16_t kTagPCM = 1;
constexpr uint16_t kTagIEEEFloat = 3;
// With this tag the real sample type is given by the sub-format GUID, which is why ReadHeader
// compares that as well.
constexpr uint16_t kTagExtensible = 0xFFFE;
constexpr uint8_t kGuidPCM[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr uint8_t kGuidIEEEFloat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The offsets added to scrambled 16-bit samples. Files depend on these values: never change them.
constexpr int16_t kScrambleTable[125] = {
    11479, 1159,   -13129, 15149,  15572,  11096,  -30522, -2412,  7112,   -16481, -26223, 20584,
    14172, 6480,   -21734, -8956,  -16414, -28703, -6165,  10053,  -32333, -1978,  6534,   6697,
    21636, 19739,  -5229,  27825,  16305,  21310,  -448,   -25459, 1109,   15777,  3782,   16656,
    -2823, -4205,  -12966, 23415,  -25577, 16533,  -28805, 10353,  20474,  14593,  -20274, 21637,
    25077, 10637,  -24937, -17500, -9214,  -24605, 5325,   9918,   -5447,  -31343, 11066,  -30489,
    -1647, -221,   14337,  16028,  23059,  -26794, -13631, -22926, 372,    1670,   -31475, 26715,
    2002,  -15065, -21413, -1510,  8436,   12868,  24759,  28484,  16504,  -26417, -22543, 4892,
    -3687, -12053, 31863,  21195,  -8436,  -8620,  4593,   -25194, -26036, 25605,  11226,  -23424,
    16415, 15918,  21588,  -19947, 4943,   -32420, 14553,  -7449,  -10862, -4343,  9549,   -13423,
    20602, -22981, 12673,  8958,   23005,  3375,   -22359, -27363, 21440,  29463,  6377,   6395,
    -615,  21638,  -11475, -21108, 7065,
};

// The double modulo keeps the index within 0 to 124 even for a negative number: -1 % 125 is -1,
// and adding 125 gives 124. The table repeats after 125 samples, counted over all channels, not
// frames.
int16_t ScrambleOffset(int64_t SampleNo) {
  return kScrambleTable[static_cast<size_t>(((SampleNo % 125) + 125) % 125)];
}

// Values are copied in and out, never bound by reference, since the records are packed.
template <typename T>
void Put(TStream& S, T V) {
  S.WriteValue<T>(V);
}
template <typename T>
T Get(TStream& S) {
  return S.ReadValue<T>();
}
// Booleans take one byte in the file; any value but zero reads as true, while PutBool writes
// exactly 1 or 0.
bool GetBool(TStream& S) { return Get<uint8_t>(S) != 0; }
void PutBool(TStream& S, bool V) { Put<uint8_t>(S, V ? 1 : 0); }

// Chunk names are exactly four characters and are stored without a terminating zero.
void PutId(TStream& S, const char* Id) { S.WriteBuffer(Id, 4); }

// Stores a count and then the text without a terminator. The count is in UTF-16 code units, not
// bytes or characters, so a character that needs a surrogate pair counts as two. ReadCalibration
// relies on this when it takes two bytes per unit.
void PutUtf16(TStream& S, const std::string& Text) {
  const std::u16string U = platform::Utf8ToUtf16(Text);
  Put<int32_t>(S, static_cast<int32_t>(U.size()));
  for (const char16_t C : U) Put<uint16_t>(S, static_cast<uint16_t>(C));
}

// The integer range that each format stores, to which quantised samples are clipped.
void IntegerRange(TTelvoWaveFormat Format, int64_t& Low, int64_t& High) {
  switch (Info(Format).Bits) {
    case 8:
      Low = -128;
      High = 127;
      break;
    case 16:
      Low = -32768;
      High = 32767;
      break;
    case 24:
      Low = -8388608;
      High = 8388607;
      break;
    default:
      Low = std::numeric_limits<int32_t>::min();
      High = std::numeric_limits<int32_t>::max();
      break;
  }
}

bool IsSixteenBit(TTelvoWaveFormat Format) { return Info(Format).Bits == 16; }

// The page size asked of the buffered stream.
int64_t WavePageRequest(const std::string& FileName) {
  // Falls back to 1024 bytes when the cluster size comes back as zero or negative.
  bool Ok = false;
  const int Cluster = GetClusterSize(FileName, Ok);
  return Cluster > 0 ? Cluster : 1024;
}

// A number in general format with up to 18 significant digits: fixed notation from 0.00001 up
// to 18 integer digits, else scientific with the shortest exponent ("1.5E-6").
std::string FormatGeneral18(double X) {
  if (std::isnan(X)) return "NAN";
  if (std::isinf(X)) return X > 0 ? "INF" : "-INF";
  if (X == 0) return "0";
  // One digit before the point and 17 after it make the 18 significant digits. The sign is left
  // out here and put back below.
  const std::string Sci = fmt::format("{:.17e}", std::fabs(X));
  const size_t EPos = Sci.find('e');
  // Joins the leading digit to those after the point, skipping the point itself.
  std::string Digits = Sci.substr(0, 1) + Sci.substr(2, EPos - 2);
  const int Exp = std::stoi(Sci.substr(EPos + 1));
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();
  const char Sep = DecimalSeparator();
  std::string Out = X < 0 ? "-" : "";
  if (std::fabs(X) >= 1e-5 && Exp < 18) {
    if (Exp >= 0) {
      const size_t IntDigits = static_cast<size_t>(Exp) + 1;
      if (Digits.size() <= IntDigits) {
        // Trailing zeros were stripped above, so those belonging to the integer part are restored:
        // 1500 has the digits "15" and exponent 3, and gets two zeros back.
        Out += Digits + std::string(IntDigits - Digits.size(), '0');
      } else {
        Out += Digits.substr(0, IntDigits) + Sep + Digits.substr(IntDigits);
      }
    } else {
      // An exponent of -1 needs no zero after the separator, -2 needs one: 0.03125 has the digits
      // "3125" and exponent -2, giving "0", the separator, "0" and "3125".
      Out += std::string("0") + Sep + std::string(static_cast<size_t>(-Exp - 1), '0') + Digits;
    }
    return Out;
  }
  Out += Digits.substr(0, 1);
  if (Digits.size() > 1) Out += Sep + Digits.substr(1);
  return Out + "E" + std::to_string(Exp);
}

}  // namespace

int WaveFormatBits(TTelvoWaveFormat Format) { return Info(Format).Bits; }
const char* WaveFormatText(TTelvoWaveFormat Format) { return Info(Format).Text; }
double WaveFormatWriteScale(TTelvoWaveFormat Format) { return Info(Format).WriteScale; }

// ---------------------------------------------------------------------------------------------
// Calibration record

void WriteCalibRecord(TStream& S, const TCalibRecord& R) {
  Put<int32_t>(S, R.VersionOfCalibRecord);
  for (int i = 0; i < 8; ++i) Put<double>(S, R.SPLRefs[i]);
  Put<float>(S, R.Dummy);
  Put<int32_t>(S, R.ReceiverTypeNo);
  Put<int32_t>(S, R.SweepLengthInSamples);
  Put<float>(S, R.ExternalGainAtMeasurement);
  Put<float>(S, R.CurrentSweepGain);
  Put<int32_t>(S, R.Manual_t_Zero_SampleNo);
  for (int i = 0; i < 9; ++i) Put<int32_t>(S, R.IndexTruncManual[i]);
  PutBool(S, R.ManualSettingsInitialized);
  Put<int32_t>(S, R.PredecayInSamples);
  PutBool(S, R.CalibG);
  PutBool(S, R.CalibFigure8);
  for (int i = 0; i < 8; ++i) Put<double>(S, R.SPLFig8Refs[i]);
  Put<float>(S, R.SweepSlope);
  for (int i = 0; i < 8; ++i) Put<float>(S, R.SweepBandCorrection[i]);
  Put<int32_t>(S, R.FirstBandFreq);
  Put<int32_t>(S, R.LastBandFreq);
  Put<double>(S, R.MeasurementConditionsTemperature);
  Put<double>(S, R.MeasurementConditionsRH);
  Put<double>(S, R.MeasurementConditionsScaleFactor);
  PutBool(S, R.AirConditionsDefinedAtMeasurement);
  S.WriteBuffer(R.DummyBytes, sizeof R.DummyBytes);
  Put<int32_t>(S, R.NumberOfStrings);
}

// Mirrors WriteCalibRecord field by field. It does no length check of its own; ReadCalibration
// makes sure beforehand that a whole record lies ahead.
TCalibRecord ReadCalibRecord(TStream& S) {
  TCalibRecord R;
  R.VersionOfCalibRecord = Get<int32_t>(S);
  for (int i = 0; i < 8; ++i) R.SPLRefs[i] = Get<double>(S);
  R.Dummy = Get<float>(S);
  R.ReceiverTypeNo = Get<int32_t>(S);
  R.SweepLengthInSamples = Get<int32_t>(S);
  R.ExternalGainAtMeasurement = Get<float>(S);
  R.CurrentSweepGain = Get<float>(S);
  R.Manual_t_Zero_SampleNo = Get<int32_t>(S);
  for (int i = 0; i < 9; ++i) R.IndexTruncManual[i] = Get<int32_t>(S);
  R.ManualSettingsInitialized = GetBool(S);
  R.PredecayInSamples = Get<int32_t>(S);
  R.CalibG = GetBool(S);
  R.CalibFigure8 = GetBool(S);
  for (int i = 0; i < 8; ++i) R.SPLFig8Refs[i] = Get<double>(S);
  R.SweepSlope = Get<float>(S);
  for (int i = 0; i < 8; ++i) R.SweepBandCorrection[i] = Get<float>(S);
  R.FirstBandFreq = Get<int32_t>(S);
  R.LastBandFreq = Get<int32_t>(S);
  R.MeasurementConditionsTemperature = Get<double>(S);
  R.MeasurementConditionsRH = Get<double>(S);
  R.MeasurementConditionsScaleFactor = Get<double>(S);
  R.AirConditionsDefinedAtMeasurement = GetBool(S);
  S.ReadBuffer(R.DummyBytes, sizeof R.DummyBytes);
  R.NumberOfStrings = Get<int32_t>(S);
  return R;
}

// ---------------------------------------------------------------------------------------------
// TNoiseShapedDither

TNoiseShapedDither::TNoiseShapedDither(int ANChannels, bool AnApplyDither, int32_t AnOutputRange)
    : TNoiseShapedDither(ANChannels, AnApplyDither, AnOutputRange,
                         -static_cast<int64_t>(AnOutputRange) - 1, AnOutputRange, std::nullopt) {}

// With dither, the range shrinks by 8 steps, so full scale for 16 bits becomes 32759 instead of
// 32767. Low and High are separate from the range because for 24 bits the scale, 8388608, is
// itself one step above the highest value that can be stored.
TNoiseShapedDither::TNoiseShapedDither(int ANChannels, bool AnApplyDither, int32_t AnOutputRange,
                                       int64_t Low, int64_t High, std::optional<uint32_t> Seed)
    : ApplyDither(AnApplyDither),
      NChannels(std::clamp(ANChannels, 0, MaxWaveChannels)),
      // Dithered output keeps some headroom for the added noise.
      OutPutRange(AnApplyDither ? AnOutputRange - 8 : AnOutputRange),
      ErrorCoeff{2.412f, -3.370f, 3.937f, -4.174f, 3.353f, -2.205f, 1.281f, -0.569f, 0.0847f},
      HistoryError(static_cast<size_t>(NChannels), std::array<float, 18>{}),
      FLow(Low),
      FHigh(High) {
  // A given seed makes the dither, and so the written samples, repeatable; without one, the clock
  // makes each run differ.
  if (Seed) {
    FRandom.seed(*Seed);
  } else {
    FRandom.seed(static_cast<uint32_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
  }
}

// The generator's 32-bit value times 2^-32 lies from 0 up to but not including 1.
double TNoiseShapedDither::NextUniform() { return static_cast<double>(FRandom()) * 0x1p-32; }

// Scales one frame and rounds it to integers. With dither, the rounding errors of the last nine
// frames are weighted per channel by ErrorCoeff and subtracted from the new sample, which moves
// the noise to other frequencies. The calls must therefore follow the order of the frames, and one
// object serves one stream.
void TNoiseShapedDither::QuantizizeSample(const TOneSamplePerchannel& ASample,
                                          TOneIntegerSamplePerchannel& Result) {
  const double Low = static_cast<double>(FLow);
  const double High = static_cast<double>(FHigh);
  // Over-range samples are clipped to what the format holds instead of wrapping around.
  auto Clip = [&](double X) { return std::isnan(X) ? 0.0 : std::clamp(X, Low, High); };
  // Plain rounding leaves the error history alone. In the default rounding mode halves go to the
  // even neighbour: 0.5 * 32767 = 16383.5 becomes 16384.
  if (!ApplyDither) {
    for (int c = 0; c < NChannels; ++c)
      Result[c] =
          static_cast<int32_t>(std::nearbyint(Clip(static_cast<double>(OutPutRange) * ASample[c])));
    return;
  }
  // The sum of two uniform values minus 1 lies from -1 up to, but not including, 1, with values
  // near 0 the likeliest.
  const double D = NextUniform() + NextUniform() - 1.0;  // triangular, shared by the frame
  // P is where the newest error sits in the history, and H[P + k] is the error from k + 1 frames
  // ago. The position moves down by one per frame and wraps from 0 to 8.
  const int P = HistoryCount;
  const int NewP = (P + 8) % 9;
  for (int c = 0; c < NChannels; ++c) {
    auto& H = HistoryError[static_cast<size_t>(c)];
    double Feedback = 0;
    for (int k = 0; k < 9; ++k) Feedback += static_cast<double>(ErrorCoeff[k]) * H[P + k];
    // The input is clipped before the feedback is subtracted, and the result again after rounding,
    // since feedback and dither can push a near full-scale sample out of range once more.
    const double V = Clip(static_cast<double>(OutPutRange) * ASample[c]) - Feedback;
    const double Q = Clip(std::nearbyint(V + D));
    Result[c] = static_cast<int32_t>(Q);
    // Keeps the scaled value with the feedback applied, before dither and rounding.
    AnotherSample[c] = static_cast<float>(V);
    // Rounding with dither errs by at most 1.5 steps; a clipped sample errs by more, which
    // fed back would swing the following samples far from the signal.
    const auto Error = static_cast<float>(std::clamp(Q - V, -1.5, 1.5));
    // Each error is stored twice, nine places apart, so that the nine newest can be read in one
    // run without wrapping. With P = 0 the new error goes to 8 and 17; the next frame reads 8 to
    // 16, where 9 to 16 are the copies of 0 to 7.
    H[NewP] = Error;
    H[NewP + 9] = Error;
  }
  // Moved only after all channels are done, because they share the one position.
  HistoryCount = NewP;
}

void TNoiseShapedDither::QuantizizeSampleAllowChangeInOtion(const TOneSamplePerchannel& ASample,
                                                            bool NewApplyDither,
                                                            TOneIntegerSamplePerchannel& Result) {
  // Errors left from an earlier dithered stretch have nothing to do with the samples that follow,
  // so the history is cleared whenever the setting changes. Calls with an unchanged setting keep
  // it.
  if (NewApplyDither != ApplyDither)
    for (auto& H : HistoryError) H.fill(0);
  ApplyDither = NewApplyDither;
  QuantizizeSample(ASample, Result);
}

// ---------------------------------------------------------------------------------------------
// TWAveObject

TWAveObject::TWAveObject(const std::string& aFileName, uint16_t aOpenMode)
    : TbfsBufferedFileStream(aFileName, WavePageRequest(aFileName), aOpenMode) {}

TWAveObject::~TWAveObject() = default;

// Creates the file and sets up scrambling before any header exists. WriteHeader then stores the
// method and magic word in the "encr" chunk, from which a reader recovers the starting index. The
// caller still has to call WriteHeader before writing samples.
std::unique_ptr<TWAveObject> TWAveObject::CreateEncrypted(const std::string& aFileName) {
  auto W = std::make_unique<TWAveObject>(aFileName, fmCreate);
  uint32_t Seed =
      static_cast<uint32_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  try {
    Seed ^= std::random_device{}();
  } catch (...) {
    // The clock alone is enough for a scramble key.
  }
  std::mt19937 Random(Seed);
  const double R = static_cast<double>(Random()) * 0x1p-32;
  W->Encryption.Method = encryptTelvoDefault;
  W->Encryption.AlignByte = 0;
  // The random value is below 1, so the rounded result stays within 0 to 65535 and fits the 16-bit
  // field.
  W->Encryption.MagicWord = static_cast<uint16_t>(std::nearbyint(R * 65535.0));
  // The index starts at the magic word and is raised before each lookup, so the first sample uses
  // magic word + 1. ReadEncrChunk starts from the same value.
  W->EncryptSampleNo = W->Encryption.MagicWord;
  return W;
}

// Builds the chunks that stand between "fmt " and "data". With a calibration, "attn" holds the
// factor, the record and four texts; without one it holds just the factor, and is left out if that
// is within 0.00001 of 1. They are built in memory first because WriteHeader needs their total
// size for the RIFF size.
void TWAveObject::WriteOwnChunks(std::vector<uint8_t>& Out) const {
  TMemoryStream S;
  if (CalibRecordExists) {
    // The version, string count and filler bytes are set on a copy, which leaves the member
    // unchanged in this const method.
    TCalibRecord R = CalibRecord;
    R.VersionOfCalibRecord = 1;
    R.NumberOfStrings = 4;
    std::memset(R.DummyBytes, 0, sizeof R.DummyBytes);
    TMemoryStream Body;
    Put<float>(Body, AttenuationFactor);
    WriteCalibRecord(Body, R);
    // Device and filter share one text, joined by an asterisk: "Mic" with filter "Inv" is stored
    // as "Mic*Inv", and without a filter as "Mic". ReadCalibration splits it again at the first
    // asterisk.
    auto DeviceText = [](const std::string& Device, const std::string& Filter) {
      return Filter.empty() ? Device : Device + "*" + Filter;
    };
    // The order of the four texts is the only thing that identifies them on reading.
    PutUtf16(Body, CommentString);
    PutUtf16(Body, CalibFileName);
    PutUtf16(Body, DeviceText(WaveInDevice, WaveInDeviceInverseFilter));
    PutUtf16(Body, DeviceText(WaveOutDevice, WaveOutDeviceInverseFilter));
    PutId(S, "attn");
    Put<uint32_t>(S, static_cast<uint32_t>(Body.Size()));
    S.WriteBuffer(Body.Bytes().data(), Body.Size());
  } else if (std::fabs(AttenuationFactor - 1.0) > 1e-5) {
    PutId(S, "attn");
    Put<uint32_t>(S, 4);
    Put<float>(S, AttenuationFactor);
  }
  if (Encryption.Method != encryptNone) {
    PutId(S, "encr");
    Put<uint32_t>(S, 4);
    Put<uint8_t>(S, static_cast<uint8_t>(Encryption.Method));
    Put<uint8_t>(S, Encryption.AlignByte);
    Put<uint16_t>(S, Encryption.MagicWord);
  }
  Out = S.Bytes();
}

// Returns false on arguments out of range before changing anything. Later failures, such as a file
// too long for RIFF, come after the format, scale, frame count and attenuation factor have been
// set, so a false result does not mean that the object is as it was.
bool TWAveObject::WriteHeader(int32_t aSampleRate, int achannels, int64_t aSamplesPerchannel,
                              TTelvoWaveFormat AnTelvoWaveFormat, float AnAttenuationFactor,
                              bool ApplyDither, uint32_t AChannelMask) {
  try {
    if (static_cast<int>(AnTelvoWaveFormat) >= TelvoWaveFormatCount || achannels < 1 ||
        achannels > MaxWaveChannels || aSampleRate <= 0 || aSamplesPerchannel < 0)
      return false;
    TTelvoWaveFormat Format = AnTelvoWaveFormat;
    // A channel mask can be stored only in the extensible header, so plain PCM formats switch to
    // an extensible one. 32 bit PCM becomes extensible float, not extensible integer.
    if (AChannelMask != 0) {
      switch (Format) {
        case wav8bitPCM: Format = wavExtensible8bitPCM; break;
        case wav16bitPCM: Format = wavExtensible16bitPCM; break;
        case wav24bitPCM: Format = wavExtensible24bitPCM; break;
        case wav32bitPCM: Format = wavExtensible32IEEEfloat; break;
        default: break;
      }
    }
    const TFormatInfo& F = Info(Format);
    FTelvoWaveFormat = Format;
    // From here on the factor multiplies on writing. ReadSample needs the inverse factor, so
    // reading back through the same object requires a ReadHeader first.
    ScaleByFactor = F.WriteScale;
    FNSamples = aSamplesPerchannel;
    // Must be set before WriteOwnChunks, which stores this factor.
    AttenuationFactor = AnAttenuationFactor;

    const uint16_t BlockAlign = static_cast<uint16_t>(achannels * F.Bits / 8);
    TWaveFormatExtensible Fmt;
    Fmt.nChannels = static_cast<uint16_t>(achannels);
    Fmt.nSamplesPerSec = static_cast<uint32_t>(aSampleRate);
    Fmt.nAvgBytesPerSec = static_cast<uint32_t>(aSampleRate) * BlockAlign;
    Fmt.nBlockAlign = BlockAlign;
    Fmt.wBitsPerSample = static_cast<uint16_t>(F.Bits);
    Fmt.wValidBitsPerSample = static_cast<uint16_t>(F.Bits);
    if (F.Extensible) {
      Fmt.wFormatTag = kTagExtensible;
      // The extension holds 2 bytes of valid bits, 4 of channel mask and 16 of GUID, 22 in all.
      // With the 16 basic bytes and the 2 of this count, that makes the 40 of FmtSize.
      Fmt.cbSize = 22;
      // Without a given mask, stereo becomes front left plus front right (3) and mono front centre
      // (4); other channel counts leave the speakers unassigned.
      Fmt.dwChannelMask = AChannelMask != 0 ? AChannelMask
                          : achannels == 2  ? 3u
                          : achannels == 1  ? 4u
                                            : 0u;
      std::memcpy(Fmt.SubFormat, F.Float ? kGuidIEEEFloat : kGuidPCM, 16);
    } else {
      Fmt.wFormatTag = F.Float ? kTagIEEEFloat : kTagPCM;
    }
    const uint32_t FmtSize = F.Extensible ? 40 : 16;

    std::vector<uint8_t> Own;
    WriteOwnChunks(Own);
    const uint64_t DataBytes = static_cast<uint64_t>(aSamplesPerchannel) * BlockAlign;
    // The 20 bytes are "WAVE" (4) and the name and size of the "fmt " and "data" chunks (8 each).
    // For 1000 frames of 16-bit stereo without own chunks this is 4000 + 16 + 0 + 20 = 4036, 8
    // less than the file's length, as RIFF does not count its own name and size.
    const uint64_t RiffSize = DataBytes + FmtSize + Own.size() + 20;
    // RIFF counts in 32 bits; a longer file cannot be described.
    if (RiffSize > std::numeric_limits<uint32_t>::max()) return false;

    TMemoryStream H;
    PutId(H, "RIFF");
    Put<uint32_t>(H, static_cast<uint32_t>(RiffSize));
    PutId(H, "WAVE");
    PutId(H, "fmt ");
    Put<uint32_t>(H, FmtSize);
    Put<uint16_t>(H, Fmt.wFormatTag);
    Put<uint16_t>(H, Fmt.nChannels);
    Put<uint32_t>(H, Fmt.nSamplesPerSec);
    Put<uint32_t>(H, Fmt.nAvgBytesPerSec);
    Put<uint16_t>(H, Fmt.nBlockAlign);
    Put<uint16_t>(H, Fmt.wBitsPerSample);
    if (F.Extensible) {
      Put<uint16_t>(H, Fmt.cbSize);
      Put<uint16_t>(H, Fmt.wValidBitsPerSample);
      Put<uint32_t>(H, Fmt.dwChannelMask);
      H.WriteBuffer(Fmt.SubFormat, 16);
    }
    if (!Own.empty()) H.WriteBuffer(Own.data(), static_cast<int64_t>(Own.size()));
    PutId(H, "data");
    Put<uint32_t>(H, static_cast<uint32_t>(DataBytes));

    WaveFormatExtensible = Fmt;
    // The header goes to the start of the file and leaves the position right behind it, where the
    // first frame belongs. A second call overwrites the header in place, but the samples still
    // line up only if the format and the lengths of the stored texts are unchanged.
    SetPosition(0);
    WriteBuffer(H.Bytes().data(), H.Size());
    HeaderSize = Position();

    int64_t Low = 0;
    int64_t High = 0;
    IntegerRange(Format, Low, High);
    // A new quantiser starts with an empty error history, and its existence is what WriteSample
    // takes as proof that a header was written.
    NoiseShapedDither = std::make_unique<TNoiseShapedDither>(
        achannels, ApplyDither, static_cast<int32_t>(std::nearbyint(ScaleByFactor)), Low, High,
        DitherSeed);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Appends one frame at the current position. Float formats are only scaled, with neither clipping
// nor dither; integer formats pass through the quantiser. The count given to WriteHeader is not
// checked against the number of frames written.
bool TWAveObject::WriteSample(const TOneSamplePerchannel& OneSamplePerchannel) {
  try {
    if (!NoiseShapedDither) return false;
    const int Ch = std::min(NChannels(), MaxWaveChannels);
    const int Bits = WaveFormatBits(FTelvoWaveFormat);
    uint8_t Buf[MaxWaveChannels * 4];
    uint8_t* P = Buf;
    if (Info(FTelvoWaveFormat).Float) {
      for (int c = 0; c < Ch; ++c) {
        const auto V = static_cast<float>(OneSamplePerchannel[c] * ScaleByFactor);
        std::memcpy(P, &V, 4);
        P += 4;
      }
    } else {
      TOneIntegerSamplePerchannel Q;
      NoiseShapedDither->QuantizizeSample(OneSamplePerchannel, Q);
      const bool Scramble = Encryption.Method == encryptTelvoDefault;
      for (int c = 0; c < Ch; ++c) {
        const auto U = static_cast<uint32_t>(Q[c]);
        switch (Bits) {
          case 16: {
            uint16_t S16 = static_cast<uint16_t>(U);
            if (Scramble) {
              ++EncryptSampleNo;
              // The offset is added modulo 65536, so it can always be undone. With an offset of
              // 1159, the sample 32767 is stored as 33926, and ReadSample subtracts 1159 to get
              // 32767 back.
              S16 = static_cast<uint16_t>(S16 +
                                          static_cast<uint16_t>(ScrambleOffset(EncryptSampleNo)));
            }
            *P++ = static_cast<uint8_t>(S16);
            *P++ = static_cast<uint8_t>(S16 >> 8);
            break;
          }
          case 24:
            // Bytes go out lowest first, as RIFF requires, whatever the byte order of the machine.
            for (int b = 0; b < 3; ++b) *P++ = static_cast<uint8_t>(U >> (8 * b));
            break;
          case 32:
            for (int b = 0; b < 4; ++b) *P++ = static_cast<uint8_t>(U >> (8 * b));
            break;
          default:  // 8 bits, unsigned with offset 128
            *P++ = static_cast<uint8_t>(Q[c] + 128);
            break;
        }
      }
    }
    WriteBuffer(Buf, P - Buf);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Takes the attenuation factor and, if the chunk is long enough, the calibration. However much of
// the chunk was used, the position ends behind it and its padding byte, so the search in
// ReadHeader goes on at the next chunk.
void TWAveObject::ReadAttnChunk(uint32_t ChunkSize) {
  const int64_t End = Position() + ChunkSize;
  if (ChunkSize >= 4) AttenuationFactor = Get<float>(*this);
  // A calibration too short for its record, or whose texts run past the chunk, is left out
  // whole: the factor and the samples are still good.
  if (ChunkSize >= 4 + sizeof(TCalibRecord)) ReadCalibration(End);
  SetPosition(End + (ChunkSize & 1));
}

// Reads the record and texts into local variables and copies them to the members only once all
// have passed their checks. A return on the way therefore leaves the earlier calibration
// untouched.
void TWAveObject::ReadCalibration(int64_t End) {
  // The texts' counts are checked against the bytes the file really holds as well as against the
  // chunk's declared end, so that a damaged count never allocates more than the file holds.
  End = std::min(End, Size());
  if (End - Position() < static_cast<int64_t>(sizeof(TCalibRecord))) return;
  TCalibRecord Record = ReadCalibRecord(*this);
  // Manual settings that were never made are marked with -1, since 0 would be a valid sample
  // number.
  if (!Record.ManualSettingsInitialized) {
    Record.Manual_t_Zero_SampleNo = -1;
    for (int i = 0; i < 9; ++i) Record.IndexTruncManual[i] = -1;
    Record.ManualSettingsInitialized = true;
  }
  std::string Texts[4];
  std::vector<uint8_t> Units;
  // Fewer than four texts are accepted: the loop stops when no further count fits, and the rest
  // stay empty.
  for (int i = 0; i < 4 && Position() + 4 <= End; ++i) {
    const int32_t Count = Get<int32_t>(*this);
    // The count is widened before doubling, so a huge value cannot overflow and slip past the
    // comparison.
    if (Count < 0 || 2 * static_cast<int64_t>(Count) > End - Position()) return;
    Units.resize(2 * static_cast<size_t>(Count));
    ReadBuffer(Units.data(), static_cast<int64_t>(Units.size()));
    std::u16string U(static_cast<size_t>(Count), u'\0');
    for (size_t k = 0; k < U.size(); ++k)
      U[k] = static_cast<char16_t>(Units[2 * k] | (Units[2 * k + 1] << 8));
    Texts[i] = platform::Utf16ToUtf8(U);
  }
  auto SplitDevice = [](const std::string& Text, std::string& Device, std::string& Filter) {
    // Without an asterisk the whole text is the device and the filter is cleared: "Mic*Inv" gives
    // "Mic" and "Inv", while "Mic" gives "Mic" and an empty filter.
    const size_t Star = Text.find('*');
    Device = Text.substr(0, Star);
    Filter = Star == std::string::npos ? std::string() : Text.substr(Star + 1);
  };
  CalibRecordExists = true;
  CalibRecord = Record;
  // An empty stored text leaves its field as it was.
  if (!Texts[0].empty()) CommentString = Texts[0];
  if (!Texts[1].empty()) CalibFileName = Texts[1];
  if (!Texts[2].empty()) SplitDevice(Texts[2], WaveInDevice, WaveInDeviceInverseFilter);
  if (!Texts[3].empty()) SplitDevice(Texts[3], WaveOutDevice, WaveOutDeviceInverseFilter);
}

// Returning false makes ReadHeader fail, because without a known method and start index the
// samples would come out as noise.
bool TWAveObject::ReadEncrChunk(uint32_t ChunkSize) {
  const int64_t End = Position() + ChunkSize;
  if (ChunkSize < sizeof(TEncryptionRec)) return false;
  const uint8_t Method = Get<uint8_t>(*this);
  // Samples scrambled in a way unknown here cannot be read back.
  if (Method > encryptTelvoDefault) return false;
  Encryption.Method = static_cast<TEncryptMethod>(Method);
  Encryption.AlignByte = Get<uint8_t>(*this);
  Encryption.MagicWord = Get<uint16_t>(*this);
  EncryptSampleNo = Encryption.MagicWord;
  SetPosition(End + (ChunkSize & 1));
  return true;
}

// Walks the chunks up to "data" and leaves the position at the first frame, with EncryptSampleNo
// at its start if the file is scrambled, so ReadSample can follow at once. A missing RIFF or WAVE
// name is reported in a dialog; most other failures just return false. Members may already have
// changed by then, so the object should not be read from after a failure.
bool TWAveObject::ReadHeader() {
  WaveFormatExtensible.dwChannelMask = 0;
  auto StructureError = [this](const std::string& What) {
    ShowMessageDlg("Error in " + FileName() + "\r\n" + What, TMsgDlgType::mtError, mbOK);
    return false;
  };
  try {
    char Id[4];
    SetPosition(0);
    if (Read(Id, 4) != 4 || std::memcmp(Id, "RIFF", 4) != 0)
      return StructureError(std::string(" ") + "RIFF" + " section not found");
    const uint32_t RiffSize = Get<uint32_t>(*this);
    // A RIFF size that disagrees with the file's length is accepted as long as the file goes on
    // after these first 8 bytes.
    if (static_cast<int64_t>(RiffSize) + 8 != Size() && Size() <= 8)
      return StructureError(" bytes not properly accounted for!");
    if (Read(Id, 4) != 4 || std::memcmp(Id, "WAVE", 4) != 0)
      return StructureError(std::string(" ") + "WAVE" + " section not found");

    // Chunks are padded to an even size.
    auto SkipChunk = [this](uint32_t ChunkSize) {
      if (ChunkSize >= 1)
        Seek(static_cast<int64_t>(ChunkSize) + (ChunkSize & 1), TSeekOrigin::soCurrent);
    };
    // Every chunk before the samples must lie within the file: one that runs past its end
    // belongs to a cut or damaged file with no data chunk behind it, and its sizes and counts
    // must not be trusted. So each chunk reader below sees only bytes the file really holds.
    auto ChunkFits = [this](uint32_t ChunkSize) {
      return static_cast<int64_t>(ChunkSize) <= Size() - Position();
    };
    uint32_t ChunkSize = 0;
    // Looks for "fmt " and skips whatever precedes it. The "attn" and "encr" chunks are recognised
    // only in the later loop, so they count only when they follow "fmt ", which is where
    // WriteHeader puts them.
    for (;;) {
      ReadBuffer(Id, 4);
      ChunkSize = Get<uint32_t>(*this);
      if (!ChunkFits(ChunkSize)) return false;
      if (std::memcmp(Id, "fmt ", 4) == 0) break;
      SkipChunk(ChunkSize);
    }
    if (ChunkSize < 16) return false;
    // The buffer is zeroed so that a plain 16-byte "fmt " chunk can be parsed like a full 40-byte
    // one, with the extension fields reading as 0. A longer chunk is cut at 40 bytes and the rest
    // skipped.
    uint8_t Body[40] = {};
    const uint32_t BodyRead = std::min<uint32_t>(ChunkSize, 40);
    ReadBuffer(Body, BodyRead);
    if (ChunkSize > BodyRead) Seek(ChunkSize - BodyRead, TSeekOrigin::soCurrent);
    if (ChunkSize & 1) Seek(1, TSeekOrigin::soCurrent);
    {
      TMemoryStream B(std::vector<uint8_t>(Body, Body + 40));
      TWaveFormatExtensible Fmt;
      Fmt.wFormatTag = Get<uint16_t>(B);
      Fmt.nChannels = Get<uint16_t>(B);
      Fmt.nSamplesPerSec = Get<uint32_t>(B);
      Fmt.nAvgBytesPerSec = Get<uint32_t>(B);
      Fmt.nBlockAlign = Get<uint16_t>(B);
      Fmt.wBitsPerSample = Get<uint16_t>(B);
      Fmt.cbSize = Get<uint16_t>(B);
      Fmt.wValidBitsPerSample = Get<uint16_t>(B);
      Fmt.dwChannelMask = Get<uint32_t>(B);
      B.ReadBuffer(Fmt.SubFormat, 16);
      WaveFormatExtensible = Fmt;
    }
    // A reference, so the corrections made below to the valid bits and the mask land in the member
    // itself.
    TWaveFormatExtensible& W = WaveFormatExtensible;
    const int Bits = W.wBitsPerSample;
    auto FromBits = [Bits](TTelvoWaveFormat B8, TTelvoWaveFormat B16, TTelvoWaveFormat B24,
                           TTelvoWaveFormat B32, TTelvoWaveFormat& Out) {
      switch (Bits) {
        case 8: Out = B8; return true;
        case 16: Out = B16; return true;
        case 24: Out = B24; return true;
        case 32: Out = B32; return true;
        default: return false;
      }
    };
    TTelvoWaveFormat Format = wav16bitPCM;
    // An extensible tag with fewer than 40 bytes has no complete GUID; it matches none of the
    // branches below and is rejected.
    if (W.wFormatTag == kTagExtensible && BodyRead == 40) {
      if (std::memcmp(W.SubFormat, kGuidPCM, 16) == 0) {
        if (!FromBits(wavExtensible8bitPCM, wavExtensible16bitPCM, wavExtensible24bitPCM,
                      wavExtensible32bitPCM, Format))
          return false;
      } else if (std::memcmp(W.SubFormat, kGuidIEEEFloat, 16) == 0 && Bits == 32) {
        Format = wavExtensible32IEEEfloat;
      } else {
        return false;
      }
      // Valid bits lie in the top of the container; an unset count means all of them.
      if (W.wValidBitsPerSample == 0 || W.wValidBitsPerSample > Bits)
        W.wValidBitsPerSample = static_cast<uint16_t>(Bits);
    } else if (W.wFormatTag == kTagIEEEFloat && Bits == 32) {
      Format = wav32IEEEfloat;
      W.wValidBitsPerSample = 32;
      W.dwChannelMask = 0;
    } else if (W.wFormatTag == kTagPCM) {
      if (!FromBits(wav8bitPCM, wav16bitPCM, wav24bitPCM, wav32bitPCM, Format)) return false;
      W.wValidBitsPerSample = static_cast<uint16_t>(Bits);
      W.dwChannelMask = 0;
    } else {
      return false;
    }
    // Frames are read channel by channel into a frame of at most 256 samples.
    if (W.nChannels < 1 || W.nChannels > MaxWaveChannels || W.nBlockAlign != W.nChannels * Bits / 8)
      return false;
    FTelvoWaveFormat = Format;

    // From here on ScaleByFactor multiplies on reading. ReadSample puts 24-bit samples in the top
    // of a 32-bit integer, hence 2^-31: a stored 4194304 becomes 2^30 and reads as 0.5, which the
    // write scale of 8388608 turns back into 4194304.
    switch (Format) {
      case wav24bitPCM:
      case wavExtensible24bitPCM: ScaleByFactor = 0x1p-31; break;
      case wav32bitPCM: ScaleByFactor = 1.0 / 32767.0; break;
      case wav32IEEEfloat:
      case wavExtensible32IEEEfloat: ScaleByFactor = 1.0; break;
      default:
        // Full scale of the container: samples with fewer valid bits are left-justified.
        ScaleByFactor = 1.0 / (std::ldexp(1.0, Bits - 1) - 1.0);
        break;
    }

    for (;;) {
      ReadBuffer(Id, 4);
      ChunkSize = Get<uint32_t>(*this);
      // The data chunk may claim more than a cut recording holds: its frames are counted below.
      if (std::memcmp(Id, "data", 4) == 0) break;
      if (!ChunkFits(ChunkSize)) return false;
      if (std::memcmp(Id, "attn", 4) == 0) {
        ReadAttnChunk(ChunkSize);
      } else if (std::memcmp(Id, "encr", 4) == 0) {
        if (!ReadEncrChunk(ChunkSize)) return false;
      } else {
        SkipChunk(ChunkSize);
      }
    }
    HeaderSize = Position();
    // Whole frames only: a frame cut by the end of the file or chunk is not offered.
    const int64_t Ba = W.nBlockAlign;
    // The smaller of the declared and the present frame count wins: a chunk claiming 4000 bytes at
    // 4 bytes a frame would be 1000 frames, but with 3001 bytes left in the file only 750 are
    // offered.
    FNSamples = std::min<int64_t>(ChunkSize / Ba, (Size() - HeaderSize) / Ba);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Reads the frame at the current position and moves on by one. Nothing here stops at FNSamples, so
// the caller must count the frames. Scrambled files also need the frames in order, or a SeekSample
// before any jump, to keep the index right.
void TWAveObject::ReadSample(TOneSamplePerchannel& OneSamplePerchannel) {
  const int Ch = std::min(NChannels(), MaxWaveChannels);
  const int B = BytesPerSample();
  uint8_t Buf[MaxWaveChannels * 4];
  ReadBuffer(Buf, static_cast<int64_t>(Ch) * B);
  const bool Unscramble =
      Encryption.Method == encryptTelvoDefault && IsSixteenBit(FTelvoWaveFormat);
  const bool IsFloat = Info(FTelvoWaveFormat).Float;
  const uint8_t* P = Buf;
  for (int c = 0; c < Ch; ++c, P += B) {
    double V = 0;
    switch (B) {
      case 2: {
        auto U = static_cast<uint16_t>(P[0] | (P[1] << 8));
        if (Unscramble) {
          // Raised before the lookup, just as in WriteSample; the two must stay alike or the
          // offsets shift by one sample.
          ++EncryptSampleNo;
          U = static_cast<uint16_t>(U - static_cast<uint16_t>(ScrambleOffset(EncryptSampleNo)));
        }
        // The subtraction is done unsigned so that it wraps, and the sign is put back only here.
        V = static_cast<int16_t>(U);
        break;
      }
      case 3:
        // Shifting the three bytes to the top puts the sample's sign bit at bit 31, so negative
        // values need no separate sign extension.
        V = static_cast<int32_t>((static_cast<uint32_t>(P[0]) << 8) |
                                 (static_cast<uint32_t>(P[1]) << 16) |
                                 (static_cast<uint32_t>(P[2]) << 24));
        break;
      case 4: {
        uint32_t U = 0;
        std::memcpy(&U, P, 4);
        if (IsFloat) {
          float F = 0;
          std::memcpy(&F, &U, 4);
          // A damaged float is no sample: NaN or infinity would spoil every sum it enters.
          V = std::isfinite(F) ? F : 0.0f;
        } else {
          V = static_cast<int32_t>(U);
        }
        break;
      }
      // 8-bit samples are stored unsigned with silence at 128, so 255 becomes 127 and 0 becomes
      // -128.
      default: V = static_cast<int>(P[0]) - 128; break;
    }
    OneSamplePerchannel[c] = static_cast<float>(V * ScaleByFactor);
  }
}

// Frames count from 0. The scramble index moves with the position: in a stereo file with magic
// word 1000, frame 10 sets it to 1020, the value it has after reading ten frames in order.
void TWAveObject::SeekSample(int64_t SampleNo) {
  SetPosition(HeaderSize + SampleNo * NBlockAlign());
  if (Encryption.Method == encryptTelvoDefault)
    EncryptSampleNo = Encryption.MagicWord + SampleNo * NChannels();
}

// Needs a header that was read or written before. It exports from the current position, not from
// the start, and leaves the position behind the last exported frame, so a second call without a
// seek writes no samples.
bool TWAveObject::WriteASCIIFile(const std::string& TextFileName) {
  try {
    const int64_t Ba = NBlockAlign();
    // The block size is 0 while no format is known, and it is a divisor below.
    if (Ba <= 0) return false;
    TFileStream Out(TextFileName, TFileStream::fmCreate);
    std::string Text = "Source file: " + FileName() + "\r\n";
    Text += fmt::format("Number of channels:\t{}\r\n", NChannels());
    Text += fmt::format("Number of samples:\t{}\r\n", FNSamples);
    Text +=
        "Attenuation factor (divide samples by this factor to obtain 'correct' attenuation - "
        "denormalization): " +
        FormatGeneral18(AttenuationFactor) + "\r\n";
    // The frames from here to the end of the data.
    const int64_t DataEnd = HeaderSize + FNSamples * Ba;
    const int64_t Frames = std::max<int64_t>(0, (DataEnd - Position()) / Ba);
    TOneSamplePerchannel Frame{};
    for (int64_t i = 0; i < Frames; ++i) {
      ReadSample(Frame);
      for (int c = 0; c < NChannels(); ++c) {
        Text += '\t';
        // The float is widened to double before printing, so its exact value shows: 0.1 appears as
        // 0.100000001490116119.
        Text += FormatGeneral18(Frame[c]);
      }
      Text += "\r\n";
      // Text is gathered and written in pieces of about 64 KB, which keeps memory use bounded for
      // long recordings without a write per line.
      if (Text.size() > 65536) {
        Out.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
        Text.clear();
      }
    }
    Out.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string TWAveObject::GetFileInfoString() const {
  return fmt::format("{} channel {} - valid bits per sample: {}", NChannels(),
                     WaveFormatText(FTelvoWaveFormat), WaveFormatExtensible.wValidBitsPerSample);
}

// The smallest step relative to a full scale of 1, as a power of two: 2^-15 for 16 bits, about
// 0.0000305. It differs slightly from the 1/32767 that ReadSample applies. Formats not named here
// get the 8-bit step, 2^-7.
float WaveQuantisationStep(TTelvoWaveFormat Format, bool /*Flag*/) {
  switch (Format) {
    case wav16bitPCM:
    case wavExtensible16bitPCM: return 0x1p-15f;
    case wav24bitPCM:
    case wavExtensible24bitPCM:
    case wav32bitPCM: return 0x1p-23f;
    case wav32IEEEfloat:
    case wavExtensible32IEEEfloat:
    case wavExtensible32bitPCM: return 0x1p-31f;
    default: return 0x1p-7f;
  }
}

// Rate is 64 bits wide, so an unsigned 32-bit rate from a header prints as it is, without turning
// negative.
std::string UnusableSampleRateMessage(const std::string& FileName, int64_t Rate) {
  return "The wave file " + FileName + " has a sample rate of " + std::to_string(Rate) +
         " Hz; sample rates from 1 to " + std::to_string(MaxWaveSampleRate) + " Hz can be read.";
}

// Opens the file just for its header and closes it on return. 0 means that no rate could be had;
// as ReadHeader does not check the rate, it can also be what the header itself says. A file
// without RIFF or WAVE names still brings up ReadHeader's dialog.
int32_t GetWaveFileSampleRate(const std::string& FileName) {
  try {
    TWAveObject W(FileName, TWAveObject::fmOpenRead | TWAveObject::fmShareDenyWrite);
    if (!W.ReadHeader()) return 0;
    return W.SampleRate();
  } catch (const std::exception&) {
    // A file that cannot be opened has no header to read.
    return 0;
  }
}

}  // namespace telvo
