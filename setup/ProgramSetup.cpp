/*
 * Holds the program's set-up in global records, gives it factory values, and moves it between
 * memory and the set-up file. The fixed-size block of the file is described once, by the
 * VisitFields functions; a compile-time check, a writer and a reader all walk that one
 * description, so they cannot disagree about an offset. ReadSetupFile drives the start of the
 * program: it loads the file or sets the defaults, then mends folder paths, creates folders and
 * copies shipped files, in that order because each step uses the paths left by the one before.
 * Helpers at the end turn the stored text choices into encoded export files.
 */
#include "setup/ProgramSetup.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <concepts>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numbers>
#include <system_error>
#include <type_traits>

#include "audio/WaveObject.h"
#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/LittleEndian.h"
#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "core/ProgramVersion.h"
#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "platform/Folders.h"
#include "platform/TextCodec.h"
#include "setup/ColorScales.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace fs = std::filesystem;

// ---- tables ----------------------------------------------------------------------------------

const std::array<const char*, 6> TelvoTextEncodingTexts = {
    "UTF-8", "ANSI", "ASCII", "UTF-16, Unicode", "UTF-7", "Big-endian UTF-16, Big-endian Unicode"};

// The stored grid scaling is held to 0..7 by TBlockReader, so it can index these eight texts. A
// new text needs a new enumeration value and a higher Count in TEnumInfo.
const std::array<const char*, 8> GridScalingTexts = {
    "Default trade of between speed and quality", "Slow - better quality but slower update",
    "Fast - faster update but lower quality",     "Full resolution - can be very slow",
    "1/4th of resolution - four times faster",    "1/9th of resolution - 9 times faster",
    "1/16th of resolution - 16 times faster",     "1/25th of resolution - 25 times faster"};

const std::array<const char*, 3> GIFWindowTypeTexts = {
    "Program Window", "Active window including its title bar", "Graphics area of active window"};

// The rows follow the order of TMetricScaleType, which is used as the index. The number is the
// length of one unit in metres, such as 0.0254 for an inch.
const std::array<TMetricUnit, 7> MetricUnits = {{{"metres", "m", 1.0},
                                                 {"centimetres", "cm", 0.01},
                                                 {"millimetres", "mm", 0.001},
                                                 {"Inches", "i", 0.0254},
                                                 {"feet", "ft", 0.3048},
                                                 {"yards", "yd", 0.9144},
                                                 {"custom", "cu", 999999.0}}};

// The GUID {8527BF9F-6D41-4FC7-86EC-2A2D8D39AF68} in its memory form.
const std::array<uint8_t, 16> SetupKindTag = {0x9F, 0xBF, 0x27, 0x85, 0x41, 0x6D, 0xC7, 0x4F,
                                              0x86, 0xEC, 0x2A, 0x2D, 0x8D, 0x39, 0xAF, 0x68};

// The set-up in use, shared by the whole program. ReadSetupFile replaces these three together
// after a complete read, and WriteSetupFile stores them together.
TSetupStrings SetupStrings;
TSetupParameters SetupParameters;
TGridColorScaleEx GridColorScale;

namespace {

const char* const SetupFileName = "TelvoTuvan.Setup1701";
// This name goes both into the string HRTFFile and into the older field OldHRTFFile inside the
// block, so the two start out equal.
const char* const DefaultHRTFFile =
    "Subject_021Res5deg_M3,0_SRate44100_Apass0,50_Astop40,00_BOvrLap100%_PPrHRTF256";
const char* const DefaultHeadPhoneFile = "Subject_021Res10deg_diffuse.wav";
const char* const FoldersSetToDefaultsText =
    "Path(s) specified in Options -> Default settings, was /were not found!\n\r The directories "
    "has been set to default(s)\n\r Please check 'Options -> Default settings -> Paths.";

}  // namespace

// ---- short strings ---------------------------------------------------------------------------

std::string TShortString::Text() const {
  // Length is one byte and Chars holds 255 bytes, so even a length read from a damaged file stays
  // inside the buffer.
  const std::string Raw(Chars, Length);
  // Our own files hold UTF-8 where Windows-1252 could not hold the text.
  if (platform::IsValidUtf8(Raw)) return Raw;
  // A lone byte E9, for example, is not valid UTF-8 and is therefore read as the Windows-1252
  // letter é.
  return platform::Cp1252ToUtf8(Raw);
}

// Stores the text as Windows-1252 when that loses nothing, else as UTF-8, and cuts it to the 255
// bytes the field holds. Text() later tells the two forms apart by testing the bytes, as no flag
// is stored.
void TShortString::SetText(const std::string& Utf8) {
  std::string Raw = platform::Utf8ToCp1252(Utf8);
  bool IsUtf8 = false;
  // Converting back and comparing shows whether Windows-1252 could hold every character. Input
  // that is not valid UTF-8 stays in its converted form, because Text() could not recognise it as
  // UTF-8.
  if (platform::Cp1252ToUtf8(Raw) != Utf8 && platform::IsValidUtf8(Utf8)) {
    Raw = Utf8;
    IsUtf8 = true;
  }
  size_t N = std::min<size_t>(Raw.size(), sizeof Chars);
  // Raw[N] is the first byte that is dropped. While it is a continuation byte the cut lies inside
  // a character, so N moves back to that character's lead byte. With 254 ASCII letters and then a
  // two-byte character, N goes from 255 to 254 and the character is dropped whole.
  if (IsUtf8 && N < Raw.size())
    while (N > 0 && (static_cast<unsigned char>(Raw[N]) & 0xC0) == 0x80) --N;
  // The writer copies all 255 bytes whatever the length is, so the unused tail is cleared to keep
  // remains of an earlier, longer text out of the file.
  std::memset(Chars, 0, sizeof Chars);
  std::memcpy(Chars, Raw.data(), N);
  Length = static_cast<uint8_t>(N);
}

// ---- the 10-byte extended format -----------------------------------------------------------

namespace {
// The stored exponent is the true one plus this bias: 1.0 has the exponent field 16383 and a
// mantissa with just the integer bit set.
constexpr int ExtendedBias = 16383;
constexpr uint64_t ExtendedIntegerBit = 0x8000000000000000ULL;
}  // namespace

// Takes the ten bytes apart as a 64-bit mantissa, lowest byte first, followed by 15 exponent bits
// and the sign. For 1.0 the mantissa is 2^63 and the exponent 16383, so E is -63 and the result
// 2^63 * 2^-63 = 1. The arithmetic does not depend on how the compiler lays out its own long
// double.
long double ExtendedToLongDouble(const TExtendedBytes& Bytes) {
  uint64_t Mantissa = 0;
  for (int I = 0; I < 8; ++I)
    Mantissa |= static_cast<uint64_t>(Bytes[static_cast<size_t>(I)]) << (8 * I);
  const unsigned SignExp = static_cast<unsigned>(Bytes[8]) | static_cast<unsigned>(Bytes[9]) << 8;
  const bool Negative = (SignExp & 0x8000u) != 0;
  const int Exponent = static_cast<int>(SignExp & 0x7FFFu);
  long double V = 0;
  if (Exponent == 0x7FFF) {
    // Only the integer bit alone is infinity; NaNs and the pseudo forms read as NaN.
    V = Mantissa == ExtendedIntegerBit ? std::numeric_limits<long double>::infinity()
                                       : std::numeric_limits<long double>::quiet_NaN();
  } else {
    // Denormals use the exponent of the smallest normal; the integer bit is explicit, so the
    // value is simply mantissa * 2^(exponent - bias - 63).
    const int E = (Exponent == 0 ? 1 : Exponent) - ExtendedBias - 63;
    // Where long double is narrower than the stored format, the mantissa is rounded here, and
    // values beyond its range become infinity or zero.
    V = std::ldexp(static_cast<long double>(Mantissa), E);
  }
  // Negating at the end, rather than testing for zero, keeps a stored negative zero negative.
  return Negative ? -V : V;
}

// The reverse of ExtendedToLongDouble. Zero passes through all branches untouched and leaves
// exponent and mantissa 0, with its sign. For 1.0, frexp gives M = 0.5 and E = 1, so Biased is
// 16383 and Scaled is 0.5 * 2^64 = 2^63, the integer bit alone.
TExtendedBytes LongDoubleToExtended(long double V) {
  // signbit also sees the sign of negative zero and of a NaN, which a comparison with 0 would
  // miss.
  unsigned SignExp = std::signbit(V) ? 0x8000u : 0u;
  uint64_t Mantissa = 0;
  if (std::isnan(V)) {
    SignExp |= 0x7FFFu;
    Mantissa = 0xC000000000000000ULL;
  } else if (std::isinf(V)) {
    SignExp |= 0x7FFFu;
    Mantissa = ExtendedIntegerBit;
  } else if (V != 0) {
    const long double A = std::fabs(V);
    int E = 0;
    const long double M = std::frexp(A, &E);  // A = M * 2^E, M in [0.5, 1)
    // frexp puts M into [0.5, 1), while the format counts its mantissa from 1 up to 2, so the
    // exponent is one less than E.
    int Biased = E - 1 + ExtendedBias;
    const long double Two63 = std::ldexp(1.0L, 63);
    const long double Two64 = std::ldexp(1.0L, 64);
    long double Scaled = 0;
    if (Biased >= 1) {
      Scaled = std::nearbyint(std::ldexp(M, 64));  // exact where long double has 64 bits or fewer
      // A long double with more than 64 mantissa bits can round up to 2^64, which does not fit
      // into the 64-bit mantissa. Half of that with the exponent one higher is the same value.
      if (Scaled >= Two64) {
        Scaled = Two63;
        ++Biased;
      }
    } else {
      // Too small for a normal number: the mantissa then counts steps of 2^-16445, the smallest
      // denormal, which is the scale that the reading side applies for exponent 0.
      Scaled = std::nearbyint(std::ldexp(A, ExtendedBias - 1 + 63));
      Biased = Scaled >= Two63 ? 1 : 0;  // rounded up into the smallest normal
    }
    // A magnitude beyond the format's range, perhaps reached just by the rounding above, is stored
    // with the same bits as infinity.
    if (Biased >= 0x7FFF) {
      Mantissa = ExtendedIntegerBit;
      Biased = 0x7FFF;
    } else {
      Mantissa = static_cast<uint64_t>(Scaled);
    }
    SignExp |= static_cast<unsigned>(Biased);
  }
  TExtendedBytes Bytes{};
  // Shifting the bytes out one by one gives the same file on machines of either byte order.
  for (int I = 0; I < 8; ++I)
    Bytes[static_cast<size_t>(I)] = static_cast<uint8_t>(Mantissa >> (8 * I));
  Bytes[8] = static_cast<uint8_t>(SignExp);
  Bytes[9] = static_cast<uint8_t>(SignExp >> 8);
  return Bytes;
}

long double TExtended::Value() const { return ExtendedToLongDouble(Bytes); }
void TExtended::SetValue(long double V) { Bytes = LongDoubleToExtended(V); }

// ---- the stored block, field by field --------------------------------------------------------

namespace {

// The number of values and the factory default of each enumeration in the block.
template <typename E>
struct TEnumInfo;
// Count is the limit that TBlockReader sets for the stored byte. When an enumeration grows, its
// Count must grow too, or the new value is written correctly but comes back as Default.
template <>
struct TEnumInfo<TGraphicsExchangeFormat> {
  static constexpr int Count = 8;
  static constexpr TGraphicsExchangeFormat Default = TGraphicsExchangeFormat::graphEMF;
};
template <>
struct TEnumInfo<TGraphicsDestination> {
  static constexpr int Count = 2;
  static constexpr TGraphicsDestination Default = TGraphicsDestination::graphdestClipboard;
};
template <>
struct TEnumInfo<TMetricScaleType> {
  static constexpr int Count = 7;
  static constexpr TMetricScaleType Default = TMetricScaleType::msMetres;
};
template <>
struct TEnumInfo<TGridScaling> {
  static constexpr int Count = 8;
  static constexpr TGridScaling Default = TGridScaling::gsAutoNorm;
};
template <>
struct TEnumInfo<TTelvoTextEncoding> {
  static constexpr int Count = 6;
  static constexpr TTelvoTextEncoding Default = TTelvoTextEncoding::oteUTF8;
};
template <>
struct TEnumInfo<TBFormatEncoding> {
  static constexpr int Count = 3;
  static constexpr TBFormatEncoding Default = TBFormatEncoding::bformatAmbiSonic1Order;
};
template <>
struct TEnumInfo<TAuralisationPhaseMethod> {
  static constexpr int Count = 5;
  static constexpr TAuralisationPhaseMethod Default = TAuralisationPhaseMethod::auralPhaseRandom;
};
template <>
struct TEnumInfo<TGIFWindowType> {
  static constexpr int Count = 3;
  static constexpr TGIFWindowType Default = TGIFWindowType::gifwindowMDIContent;
};
template <>
struct TEnumInfo<TMicroPhoneReceiver> {
  static constexpr int Count = 4;
  static constexpr TMicroPhoneReceiver Default = mrOmni;
};
template <>
struct TEnumInfo<TTelvoWaveFormat> {
  static constexpr int Count = TelvoWaveFormatCount;
  static constexpr TTelvoWaveFormat Default = wav16bitPCM;
};
// With a single value allowed, whatever byte the file holds here is read as enDummy and written
// back as that.
template <>
struct TEnumInfo<TDummyEnum> {
  static constexpr int Count = 1;
  static constexpr TDummyEnum Default = TDummyEnum::enDummy;
};

// The records inside the block, visited in file order with the offset each field has in the
// file. Rec is the record, const or not. Records that occur once carry the absolute offsets of
// the file; the speaker and point records, which repeat, are relative to Base.
template <typename Rec, typename T>
concept RecordOf = std::same_as<std::remove_const_t<Rec>, T>;

// Within every VisitFields the calls must stay in file order. The walk reads and writes at its own
// running position and merely compares the offset given here, so swapping two calls would move the
// data and not just the check.
template <typename Rec, typename V>
requires RecordOf<Rec, TSPt3D>
constexpr void VisitFields(Rec& R, V& Visit, size_t Base) {
  Visit(R.x, Base + 0);
  Visit(R.y, Base + 4);
  Visit(R.z, Base + 8);
}

template <typename Rec, typename V>
requires RecordOf<Rec, TFreqArr>
constexpr void VisitFields(Rec& R, V& Visit, size_t Base) { Visit(R.Values, Base); }

// One speaker takes 32 bytes. The list runs from 2626 to 4258, which is 1632 bytes or 51 speakers,
// each visited with its own start as Base.
template <typename Rec, typename V>
requires RecordOf<Rec, TSpeaker>
constexpr void VisitFields(Rec& R, V& Visit, size_t Base) {
  Visit(R.Position, Base + 0);
  Visit(R.ChannelMask, Base + 12);
  Visit(R.DeltaSPL, Base + 16);
  Visit(R.AlignBytes, Base + 20);
  Visit(R.DummyDouble, Base + 24);
}

// Base is unused because the offsets are absolute. When the record is walked alone from 0, the
// offsets do not match the position, but the data still lie closely packed from 0, as position
// advances by field sizes alone.
template <typename Rec, typename V>
requires RecordOf<Rec, TSurroundSound>
constexpr void VisitFields(Rec& R, V& Visit, size_t) {
  Visit(R.Speakers, 2626);
  Visit(R.DoSurroundLevelCompensation, 4258);
  Visit(R.DoSurroundDelayCompensation, 4259);
  Visit(R.AlignByte4, 4260);
  Visit(R.WavWavSurroundAttenuationIndB, 4262);
  Visit(R.AlignByte1, 4266);
  Visit(R.NotInUseUseParametrisation, 4269);
  Visit(R.NumberOfSpeakers, 4270);
  Visit(R.SubLowPassFreq, 4274);
  Visit(R.SubDeltaFallFreq, 4278);
  Visit(R.SubAPass, 4282);
  Visit(R.SubAStop, 4286);
  Visit(R.G1, 4290);
  Visit(R.G2, 4294);
  Visit(R.HighFreqModelFreq, 4298);
  Visit(R.HighFreqModelDeltaFallFreq, 4302);
  Visit(R.HighFreqModelAPass, 4306);
  Visit(R.HighFreqModelAStop, 4310);
  Visit(R.DoParametrization, 4314);
  Visit(R.SurroundDummyBytes, 4315);
}

// The file names in here are the older fixed-length fields of 256 bytes each: a length byte and
// 255 characters. The unlimited strings HRTFFile and HeadPhoneFileName are stored apart from the
// block, before it.
template <typename Rec, typename V>
requires RecordOf<Rec, TAuralisationSetup>
constexpr void VisitFields(Rec& R, V& Visit, size_t) {
  Visit(R.IsInitialised, 2318);
  Visit(R.DummyApplyDitherAtRealisation, 2319);
  Visit(R.DummyRecursiveTail, 2320);
  Visit(R.AlignByte1, 2321);
  Visit(R.AntialisingDeltaFreq, 2322);
  Visit(R.AntialisingAStop, 2326);
  Visit(R.Dummy1, 2330);
  Visit(R.DoBinaural, 2338);
  Visit(R.OldHRTFFile, 2339);
  Visit(R.DoBFormat, 2595);
  Visit(R.DoSurroundDecoding, 2596);
  Visit(R.BFormatEncoding, 2597);
  Visit(R.BFormatSamplerate, 2598);
  Visit(R.BFormatAStop, 2602);
  Visit(R.BFormatAPass, 2606);
  Visit(R.BFormatBandOverlapInPercent, 2610);
  Visit(R.DummySingle, 2614);
  Visit(R.ApplyDither, 2618);
  Visit(R.BinauralDCFilter, 2619);
  Visit(R.WaveOutFormat, 2620);
  Visit(R.BFormatDCFilter, 2621);
  Visit(R.ApplyFFTNormalization, 2622);
  Visit(R.DummyBytes, 2623);
  Visit(R.SurroundSound, 2626);
  Visit(R.WavWavBFormatAttenuationIndB, 5706);
  Visit(R.DummyWavBRIRMaximize, 5710);
  Visit(R.AlignByte3B, 5711);
  Visit(R.WavWavBinauralAttenuationIndB, 5714);
  Visit(R.WavMaximize, 5718);
  Visit(R.AlignByte3C, 5719);
  Visit(R.SimWavAttenuationIndB, 5722);
  Visit(R.DummyString, 5726);
  Visit(R.OldHeadPhoneFileName, 5982);
  Visit(R.PhaseMethod, 6238);
}

// GridColors fills 6502 to 6902, that is 400 bytes or 100 colours of four bytes. This is where the
// limit of 100 for MaxColorsInGrid comes from.
template <typename Rec, typename V>
requires RecordOf<Rec, TColorScale>
constexpr void VisitFields(Rec& R, V& Visit, size_t) {
  Visit(R.Name, 6239);
  Visit(R.SmoothColor, 6495);
  Visit(R.MaxColorsInGrid, 6496);
  Visit(R.DummydeUnderRangeReceivers, 6500);
  Visit(R.DummydeOverRangeReceivers, 6501);
  Visit(R.GridColors, 6502);
}

// Numbers of four bytes start at odd offsets such as 6903, since the file has no padding here. The
// records are therefore moved value by value and cannot be copied as a whole from memory.
template <typename Rec, typename V>
requires RecordOf<Rec, TAnimatedGifParameters>
constexpr void VisitFields(Rec& R, V& Visit, size_t) {
  Visit(R.CreateHTMLPage, 6902);
  Visit(R.DelayPerFrameInMs, 6903);
  Visit(R.WidthOfGifAnimation, 6907);
  Visit(R.UseResizing, 6911);
  Visit(R.ResizeFilter, 6912);
  Visit(R.AddComments, 6916);
  Visit(R.GifWindowType, 6917);
  Visit(R.InfiniteLoop, 6918);
  Visit(R.SequenceInterval, 6919);
  Visit(R.MaxImagesInGIF, 6923);
  Visit(R.MaxMegaBytesInGIF, 6927);
}

// The reserved run at the end starts at 7153 and fills the block up to its 8105 bytes. A new field
// has to be taken out of such a reserved run, so that the offsets after it and the total size stay
// the same.
template <typename Rec, typename V>
requires RecordOf<Rec, TMeasurement>
constexpr void VisitFields(Rec& R, V& Visit, size_t) {
  Visit(R.NoiseFloorWindowLength, 6941);
  Visit(R.TriggerLevel, 6945);
  Visit(R.ImpulseResponseResolutionInMs, 6949);
  Visit(R.DummySweepType, 6953);
  Visit(R.MicroPhoneReceiver, 6954);
  Visit(R.MeasurementSourcePower, 6955);
  Visit(R.BackGroundNoise, 7019);
  Visit(R.DummyEnum, 7083);
  Visit(R.ExternalGain, 7084);
  Visit(R.DecaySlopeRatioInPercent, 7088);
  Visit(R.SweepLengthInMilliSec, 7092);
  Visit(R.DecayLengthInMilliSec, 7096);
  Visit(R.DistortionLengthInMilliSec, 7100);
  Visit(R.SweepGain, 7104);
  Visit(R.MeasurementConditionsTemperature, 7108);
  Visit(R.MeasurementConditionsRH, 7116);
  Visit(R.MeasurementConditionsScaleFactor, 7124);
  Visit(R.AirConditionsDEfinedAtMeasurement, 7132);
  Visit(R.TargetConditionsTemperature, 7133);
  Visit(R.TargetConditionsRH, 7141);
  Visit(R.Normalize2TargetAirConditions, 7149);
  Visit(R.InputIsASIO, 7150);
  Visit(R.OUTPutIsASIO, 7151);
  Visit(R.ShowUncalibratedParameters, 7152);
  Visit(R.DummyData, 7153);
}

// The top of the walk. A nested record is passed with its offset and then goes on with its own
// list, so the end of each nested record must meet the next offset here: the colour scale ends at
// 6902, where the GIF options begin.
template <typename Rec, typename V>
requires RecordOf<Rec, TSetupParameters>
constexpr void VisitFields(Rec& R, V& Visit, size_t) {
  Visit(R.DummyImpLength, 0);
  Visit(R.DecimateLateRays, 4);
  Visit(R.DummyTrOrder, 5);
  Visit(R.AlignByte2, 6);
  Visit(R.DummyPoReflDens, 8);
  Visit(R.DummyGrReflDens, 12);
  Visit(R.DummyGrSpacing, 16);
  Visit(R.DummyGrRecHeight, 20);
  Visit(R.PenWidth, 24);
  Visit(R.LeftMargin, 28);
  Visit(R.RightMargin, 32);
  Visit(R.TopMargin, 36);
  Visit(R.ButtonMargin, 40);
  Visit(R.FirstBandToPrint, 44);
  Visit(R.LastBandToPrint, 45);
  Visit(R.ForceBlackAndWhitePrinting, 46);
  Visit(R.ASCIIseperator, 47);
  Visit(R.ProgramDecimalSeperator, 49);
  Visit(R.AlignByte1, 51);
  Visit(R.DummyDouble, 52);
  Visit(R.GraphicsExchangeFormat, 60);
  Visit(R.GraphicsDestination, 61);
  Visit(R.DefaultExchangeDirectory, 62);
  Visit(R.UseSameDirectoryAsRoomForExchange, 318);
  Visit(R.UseYellow, 319);
  Visit(R.SilentBeep, 320);
  Visit(R.SortMeasuredByDistance, 321);
  Visit(R.UseUserSpecMDIDimensions, 322);
  Visit(R.UserSpecMDIWidth, 323);
  Visit(R.UserSpecMDIHeight, 327);
  Visit(R.DontShowUpdates, 331);
  Visit(R.SelectedDimensionType, 332);
  Visit(R.LongDimensionUnitName, 333);
  Visit(R.ShortDimensionUnitName, 375);
  Visit(R.DimmensionUnitSize, 417);
  Visit(R.GridScaling, 425);
  Visit(R.TelvoTextEncoding, 426);
  Visit(R.DummyBytes, 427);
  Visit(R.AuralisationSetup, 2318);
  Visit(R.ColorScale, 6239);
  Visit(R.AnimatedGifParameters, 6902);
  Visit(R.DummyThing, 6931);
  Visit(R.Measurement, 6941);
}

// Lists the types that have a VisitFields of their own. A record missing here would be treated as
// one single value and handed to Leaf.
template <typename T>
concept Record = RecordOf<T, TSPt3D> || RecordOf<T, TFreqArr> || RecordOf<T, TSpeaker> ||
    RecordOf<T, TSurroundSound> || RecordOf<T, TAuralisationSetup> || RecordOf<T, TColorScale> ||
    RecordOf<T, TAnimatedGifParameters> || RecordOf<T, TMeasurement> ||
    RecordOf<T, TSetupParameters>;

// Walks the block: arrays element by element, records field by field, and hands every single
// value to Derived::Leaf with its offset. Records whether each field starts where the previous
// one ended and whether the offsets are the ones given.
template <typename Derived>
class TBlockWalk {
 public:
  // Chooses by type how a field is walked. Byte arrays must be tested before arrays in general, or
  // each reserved byte would be visited alone. The position moves on in the two leaf branches
  // alone, so records and arrays advance by the sum of what they contain.
  template <typename T>
  constexpr void operator()(T& F, size_t Offset) {
    // A mismatch is just noted, and the walk carries on. The layout check asks for it at compile
    // time; reader and writer ignore it, which lets the surround record be walked from 0.
    if (Offset != FPos) FInOrder = false;
    if constexpr (std::is_same_v<std::remove_const_t<T>, uint8_t[sizeof(T)]>) {
      static_cast<Derived*>(this)->LeafBytes(F, FPos);  // reserved runs, copied whole
      FPos += sizeof(T);
    } else if constexpr (std::is_array_v<T>) {
      // An element gets the running position as its offset, so repeated records receive the right
      // Base without any multiplication.
      for (auto& E : F) (*this)(E, FPos);
    } else if constexpr (Record<T>) {
      VisitFields(F, *this, Offset);
    } else {
      static_cast<Derived*>(this)->Leaf(F, FPos);
      // Uses the size in memory as the size in the file. This holds for the leaf types in use
      // because the compile-time check below fails as soon as a type's size differs from the gap
      // between two offsets.
      FPos += sizeof(T);
    }
  }
  constexpr size_t Position() const { return FPos; }
  constexpr bool InOrder() const { return FInOrder; }

 private:
  size_t FPos = 0;
  bool FInOrder = true;
};

// Checks the layout at compile time: every field at its offset, 8105 bytes in all.
class TLayoutCheck : public TBlockWalk<TLayoutCheck> {
 public:
  // Nothing to do for the values themselves: the base class does the counting and comparing that
  // the check needs.
  template <typename T>
  constexpr void Leaf(const T&, size_t) {}
  template <typename T>
  constexpr void LeafBytes(const T&, size_t) {}
};

// Both tests are needed. The offsets catch a field that is missing, swapped or of the wrong size
// before another field, while the final position catches the same for the last field, which has no
// successor.
constexpr bool SetupBlockLayoutIsExact() {
  const TSetupParameters P{};
  TLayoutCheck Check;
  Check(P, 0);
  return Check.InOrder() && Check.Position() == SetupParametersFileSize;
}
static_assert(SetupBlockLayoutIsExact(), "the set-up block's fields must lie at their offsets");

// Tests the size alone, since the offsets of this record count from the start of the whole block
// and cannot match a walk that starts at 0.
constexpr bool SurroundRecordSizeIsExact() {
  const TSurroundSound S{};
  TLayoutCheck Check;
  Check(S, 0);
  return Check.Position() == SurroundSoundFileSize;
}
static_assert(SurroundRecordSizeIsExact(), "the surround record must fill its 3080 bytes");

// Writes each value at its position, numbers lowest byte first. The buffer must have room for the
// whole record that is walked, as no write is checked against its end.
class TBlockWriter : public TBlockWalk<TBlockWriter> {
 public:
  explicit TBlockWriter(uint8_t* Out) : FOut(Out) {}

  void Leaf(bool V, size_t Pos) { FOut[Pos] = V ? 1 : 0; }
  // Unlike a plain bool, which is stored as 0 or 1, this type hands its raw byte through, so a
  // file value such as 255 survives reading and writing unchanged.
  void Leaf(TByteBool V, size_t Pos) { FOut[Pos] = V.Raw; }
  void Leaf(uint8_t V, size_t Pos) { FOut[Pos] = V; }
  void Leaf(char16_t V, size_t Pos) { PutLittleEndian(FOut + Pos, static_cast<uint16_t>(V)); }
  void Leaf(int32_t V, size_t Pos) { PutLittleEndian(FOut + Pos, V); }
  void Leaf(uint32_t V, size_t Pos) { PutLittleEndian(FOut + Pos, V); }
  void Leaf(float V, size_t Pos) { PutLittleEndian(FOut + Pos, V); }
  void Leaf(double V, size_t Pos) { PutLittleEndian(FOut + Pos, V); }
  void Leaf(const TShortString& V, size_t Pos) {
    FOut[Pos] = V.Length;
    std::memcpy(FOut + Pos + 1, V.Chars, sizeof V.Chars);
  }
  void Leaf(const TExtended& V, size_t Pos) {
    std::memcpy(FOut + Pos, V.Bytes.data(), V.Bytes.size());
  }
  template <size_t N>
  void LeafBytes(const uint8_t (&V)[N], size_t Pos) {
    std::memcpy(FOut + Pos, V, N);
  }
  template <typename E>
  requires std::is_enum_v<E>
  void Leaf(E V, size_t Pos) { FOut[Pos] = static_cast<uint8_t>(V); }

 private:
  uint8_t* FOut;
};

// The mirror of TBlockWriter: each Leaf must take the same bytes as its partner there, so a new
// value type needs an overload in both classes.
class TBlockReader : public TBlockWalk<TBlockReader> {
 public:
  explicit TBlockReader(const uint8_t* In) : FIn(In) {}

  // Loading the byte straight into a bool would be undefined for values other than 0 and 1, so it
  // is compared with 0.
  void Leaf(bool& V, size_t Pos) { V = FIn[Pos] != 0; }
  void Leaf(TByteBool& V, size_t Pos) { V.Raw = FIn[Pos]; }
  void Leaf(uint8_t& V, size_t Pos) { V = FIn[Pos]; }
  void Leaf(char16_t& V, size_t Pos) { V = GetLittleEndian<uint16_t>(FIn + Pos); }
  void Leaf(int32_t& V, size_t Pos) { V = GetLittleEndian<int32_t>(FIn + Pos); }
  void Leaf(uint32_t& V, size_t Pos) { V = GetLittleEndian<uint32_t>(FIn + Pos); }
  void Leaf(float& V, size_t Pos) { V = GetLittleEndian<float>(FIn + Pos); }
  void Leaf(double& V, size_t Pos) { V = GetLittleEndian<double>(FIn + Pos); }
  void Leaf(TShortString& V, size_t Pos) {
    V.Length = FIn[Pos];
    std::memcpy(V.Chars, FIn + Pos + 1, sizeof V.Chars);
  }
  void Leaf(TExtended& V, size_t Pos) { std::memcpy(V.Bytes.data(), FIn + Pos, V.Bytes.size()); }
  template <size_t N>
  void LeafBytes(uint8_t (&V)[N], size_t Pos) {
    std::memcpy(V, FIn + Pos, N);
  }
  template <typename E>
  requires std::is_enum_v<E>
  void Leaf(E& V, size_t Pos) {
    // An unknown value would index the program's tables out of range.
    const uint8_t B = FIn[Pos];
    // Valid values run from 0 to Count - 1. A stored graphics destination of 5, for example, is
    // not below its Count of 2 and becomes graphdestClipboard.
    V = B < TEnumInfo<E>::Count ? static_cast<E>(B) : TEnumInfo<E>::Default;
  }

 private:
  const uint8_t* FIn;
};

}  // namespace

// The caller's record is not changed. Reserved fields are written too, so what was read from a
// file into them goes back as it was.
std::array<uint8_t, SetupParametersFileSize> SetupParametersToBytes(const TSetupParameters& P) {
  std::array<uint8_t, SetupParametersFileSize> Bytes{};
  TBlockWriter Writer(Bytes.data());
  Writer(P, 0);
  return Bytes;
}

// Overwrites every field of P, then corrects the few values that other code relies on. Bytes that
// needed a correction, or an unknown enumeration value, will therefore not come out the same when
// P is written again.
void SetupParametersFromBytes(const std::array<uint8_t, SetupParametersFileSize>& Bytes,
                              TSetupParameters& P) {
  TBlockReader Reader(Bytes.data());
  Reader(P, 0);
  // Readers of the unit names expect a terminated text; the old scale holds 100 colours.
  P.LongDimensionUnitName[20] = 0;
  // Each name has 42 bytes in the block, 21 characters of two bytes, so index 20 is the last one.
  P.ShortDimensionUnitName[20] = 0;
  P.ColorScale.MaxColorsInGrid = std::clamp<int32_t>(P.ColorScale.MaxColorsInGrid, 0, 100);
  // Numbers are written and read with a point or a comma, the choices of the settings dialog;
  // any other character (a letter, a digit, a sign, a control character, a foreign byte) would
  // garble every number shown or exported, so it is refused with the factory value, "*".
  const char16_t Sep = P.ProgramDecimalSeperator;
  if (Sep != u'.' && Sep != u',' && Sep != u'*') P.ProgramDecimalSeperator = u'*';
}

// The walk writes at its own running position, so starting it on the surround record lays the
// record out from 0 exactly as it lies inside the block.
std::array<uint8_t, SurroundSoundFileSize> SurroundSoundToBytes(const TSurroundSound& S) {
  std::array<uint8_t, SurroundSoundFileSize> Bytes{};
  TBlockWriter Writer(Bytes.data());
  Writer(S, 0);
  return Bytes;
}

void SurroundSoundFromBytes(const std::array<uint8_t, SurroundSoundFileSize>& Bytes,
                            TSurroundSound& S) {
  TBlockReader Reader(Bytes.data());
  Reader(S, 0);
}

// Messages ask the set-up whether the user turned the beep off.
const bool SilentBeepSourceInstalled = [] {
  // The function reads SetupParameters at each call, so a changed option counts at once. The
  // constant exists to run this registration during start-up; its value has no meaning.
  SetSilentBeepSource([] { return SetupParameters.SilentBeep; });
  return true;
}();

// ---- folders ---------------------------------------------------------------------------------

std::string GetInstallFolder() {
  // This is the folder of the user's data, not the one the program's shipped files lie in, which
  // is platform::InstallFolder(). Callers append names directly, as in Install + "HeadAndPhones",
  // so the path has to end with a slash.
  const std::string Folder = platform::UserFolder();
  std::error_code Ec;
  fs::create_directories(Folder, Ec);
  return Folder;
}

std::string GetCommonDataFolder() { return platform::CommonAppDataFolder(); }

std::string GetMeasurementFiltersInputFolder() {
  return GetCommonDataFolder() + "/MeasurementFilters/Input";
}

std::string GetMeasurementFiltersOutputFolder() {
  return GetCommonDataFolder() + "/MeasurementFilters/Output";
}

std::string GetSetupFileName() { return GetCommonDataFolder() + "/" + SetupFileName; }

namespace {

// Creates Folder with its parents unless it exists under any letter case; True when it exists.
bool MakeFolder(const std::string& Folder) {
  if (Folder.empty()) return false;
  if (platform::DirectoryExistsCI(Folder)) return true;
  const std::string Path = platform::NormalizeSeparators(Folder);
  std::error_code Ec;
  fs::create_directories(Path, Ec);
  // Asks for the folder itself because create_directories also returns false when there was simply
  // nothing left to create.
  return fs::is_directory(Path, Ec);
}

// The folders of the set-up strings and their defaults below the install folder.
struct TFolderField {
  // The table serves both the setting of defaults and the test for unusable folders. A folder
  // string added here takes part in both.
  std::string TSetupStrings::*Field;
  const char* Default;
};
const TFolderField FolderFields[] = {
    {&TSetupStrings::MaterialDirectory, "Materials"},
    {&TSetupStrings::RoomDirectory, "rooms"},
    {&TSetupStrings::DirectivityDirectory, "DirFiles"},
    {&TSetupStrings::MeasurementsDirectory, "Measurements"},
    {&TSetupStrings::DefaultWaveSignalDir, "WaveSignals"},
    {&TSetupStrings::DefaultDummyHeadAndHeadPhonesDir, "HeadAndPhones/EE"},
};

// A folder the program can work in: an absolute path (a set-up from Windows holds "C:\..."),
// an existing folder under any letter case, and writable.
bool FolderIsUsable(const std::string& Folder) {
  // After the separators are unified a Windows path still starts with its drive letter, fails the
  // test for a leading slash and is thus replaced by the default.
  const std::string Path = platform::NormalizeSeparators(Folder);
  if (Path.empty() || Path.front() != '/' || !platform::DirectoryExistsCI(Path)) return false;
  return platform::FolderIsWritable(platform::ResolveFileName(Path));
}

// Stops at one character, so the root folder "/" is kept and does not become an empty path.
std::string WithoutTrailingSlash(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  return Path;
}

}  // namespace

// Replaces each folder that cannot be used and returns one line "old -> new" for each change, or
// an empty text when nothing was changed. It creates no default folder itself apart from the
// install folder, so CreateDefaultFolders has to follow.
std::string SetUnusableFoldersToDefaults() {
  std::string Changed;
  auto Check = [&Changed](const std::string& Folder, const std::string& Default) {
    // A folder that already is the default is left alone even when it does not exist: there is
    // nothing better to put in its place, and the user should not be told of a change. The slash
    // at the end is ignored, so "rooms/" and "rooms" count as the same.
    if (FolderIsUsable(Folder) || WithoutTrailingSlash(platform::NormalizeSeparators(Folder)) ==
                                      WithoutTrailingSlash(Default))
      return false;
    Changed += Folder + " -> " + Default + "\n\r";
    return true;
  };
  const std::string Install = GetInstallFolder();
  for (const TFolderField& F : FolderFields) {
    std::string& Folder = SetupStrings.*F.Field;
    const std::string Default = Install + F.Default;
    if (Check(Folder, Default)) Folder = Default;
  }
  // The exchange folder lies in the parameter block as a short string, not among the set-up
  // strings, so the table cannot cover it.
  const std::string Exchange = SetupParameters.DefaultExchangeDirectory.Text();
  const std::string ExchangeDefault = platform::DocumentsFolder() + "/";
  if (Check(Exchange, ExchangeDefault))
    SetupParameters.DefaultExchangeDirectory.SetText(ExchangeDefault);
  return Changed;
}

// Creates the folders that SetupStrings names at this moment, so the strings must be set or mended
// first. The result covers the user's folders; failures in the common data folder are not reported
// by it.
bool CreateDefaultFolders() {
  const std::string Install = GetInstallFolder();
  const std::string Folders[] = {SetupStrings.RoomDirectory,
                                 SetupStrings.MaterialDirectory,
                                 SetupStrings.DirectivityDirectory,
                                 SetupStrings.MeasurementsDirectory,
                                 SetupStrings.DefaultWaveSignalDir,
                                 Install + "HeadAndPhones",
                                 Install + "HeadAndPhones" + "/" + "EE"};
  bool AllThere = true;
  // MakeFolder stands before && so that it runs for every folder. The other way round, the first
  // failure would keep the remaining folders from being tried.
  for (const std::string& Folder : Folders) AllThere = MakeFolder(Folder) && AllThere;
  if (!AllThere)
    ShowMessageDlg(
        "Some of the default directories for for room files, directivity files etc. could not be "
        "created!\n\r make sure that the directory " +
            Install + " exists and that it is write enabled (property/security of folder).  ",
        TMsgDlgType::mtError, mbOK);
  const std::string Common = GetCommonDataFolder();
  MakeFolder(Common);
  MakeFolder(Common + RoomAcousticsParametersFolderName(ProgramVersion));
  MakeFolder(GetMeasurementFiltersInputFolder());
  MakeFolder(GetMeasurementFiltersOutputFolder());
  return AllThere;
}

// Both lists can be changed by other code. An empty PackListHRTFFile leaves out the test for the
// HRTF file.
std::vector<std::string> PackListFiles = {"QuickStartGuideTuvan.pdf", "TELVO_QuickReferenceCard.pdf"};
std::string PackListHRTFFile = "Subject_021Res5deg.ascii_hrtf";

// Gathers all missing files and shows them in one message. It is a notice to the user and returns
// no result, so the start of the program goes on either way.
void CheckPackList() {
  std::string Missing;
  if (!PackListHRTFFile.empty()) {
    const std::string Hrtf = SetupStrings.DefaultDummyHeadAndHeadPhonesDir + "/" + PackListHRTFFile;
    if (!platform::FileExistsCI(Hrtf)) Missing += Hrtf + "\n\r";
  }
  // The documents are expected beside the shipped files, while the HRTF file above is looked for
  // in the user's own folder, where CopyShippedFiles puts it.
  const std::string Folder = platform::InstallFolder();
  for (const std::string& Name : PackListFiles)
    if (!platform::FileExistsCI(Folder + Name)) Missing += "\t" + Folder + Name + "\n\r";
  if (!Missing.empty())
    ShowMessageDlg("Checking the pack list, following files were not Found:\n\r\n\r" + Missing,
                   TMsgDlgType::mtError, mbOK);
}

// ---- shipped files ---------------------------------------------------------------------------

namespace {

// True when Folder (and its sub-folders) hold no file at all.
bool HoldsNoFiles(const std::string& Folder) {
  // Sub-folders alone do not count as content, so a tree of empty folders still gives true. The
  // error code keeps the iteration from throwing; an error ends it instead.
  std::error_code Ec;
  for (auto It = fs::recursive_directory_iterator(Folder, Ec); !Ec && It != fs::end(It);
       It.increment(Ec))
    if (!It->is_directory(Ec)) return false;
  return true;
}

// Copies every file below Source that Target lacks (under any letter case), keeping the
// sub-folders. The copies are the user's: writable, whatever the shipped files' rights were.
void CopyMissingFiles(const std::string& Source, const std::string& Target) {
  std::error_code Ec;
  if (!fs::is_directory(Source, Ec) || Target.empty()) return;
  const fs::path Base = platform::ResolveFileNameForWriting(
      WithoutTrailingSlash(platform::NormalizeSeparators(Target)));
  for (auto It = fs::recursive_directory_iterator(Source, Ec); !Ec && It != fs::end(It);
       It.increment(Ec)) {
    if (!It->is_regular_file(Ec)) continue;
    // The path below Source is carried over: a file "A/b.txt" under Source goes to "A/b.txt" under
    // Base.
    const fs::path Dest = Base / It->path().lexically_relative(Source);
    // An entry of the same name is never overwritten, which protects files the user has changed. A
    // folder of that name blocks the copy as well.
    if (platform::FileExistsCI(Dest.string()) || platform::DirectoryExistsCI(Dest.string()))
      continue;
    // A separate error code for the copy. With the loop's own Ec, a single folder or right that
    // could not be set might end the loop and leave out the remaining files.
    std::error_code CopyEc;
    fs::create_directories(platform::ResolveFileNameForWriting(Dest.parent_path().string()),
                           CopyEc);
    if (CopyFileTo(It->path().string(), Dest.string()))
      fs::permissions(platform::ResolveFileName(Dest.string()),
                      fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add,
                      CopyEc);
  }
}

}  // namespace

// Needs folders that exist and are final, so ReadSetupFile calls it after the paths are settled.
// It runs at every start, and existing files are kept, so repeated calls add just what is missing.
void CopyShippedFiles() {
  const std::string Shipped = platform::InstallFolder();
  // The formula colouring, unless the user's own copy is there.
  const std::string Lexer = GetCommonDataFolder() + "/" + FormulaLexerFileName;
  if (platform::FileExistsCI(Shipped + FormulaLexerFileName) && !platform::FileExistsCI(Lexer))
    CopyFileTo(Shipped + FormulaLexerFileName, Lexer);
  // There is no test for an empty folder here, unlike for the materials below: an example the user
  // deletes comes back at the next start.
  CopyMissingFiles(Shipped + ShippedExamplesFolder,
                   SetupStrings.RoomDirectory + "/" + ShippedExamplesFolder);
  // The first activation converts the HRTF sets where they lie.
  CopyMissingFiles(Shipped + ShippedHRTFFolder, SetupStrings.DefaultDummyHeadAndHeadPhonesDir);
  // Only into folders without any file: a library, directivity or signal file that the user
  // has removed on purpose stays away.
  for (const auto& [Sub, Folder] :
       {std::pair<const char*, const std::string&>{ShippedMaterialsFolder,
                                                   SetupStrings.MaterialDirectory},
        std::pair<const char*, const std::string&>{ShippedDirectivityFolder,
                                                   SetupStrings.DirectivityDirectory},
        std::pair<const char*, const std::string&>{ShippedWaveSignalsFolder,
                                                   SetupStrings.DefaultWaveSignalDir}})
    if (platform::DirectoryExistsCI(Folder) &&
        HoldsNoFiles(platform::ResolveFileName(platform::NormalizeSeparators(Folder))))
      CopyMissingFiles(Shipped + Sub, Folder);
}

// ---- defaults --------------------------------------------------------------------------------

void SetDefaultColorScale(TColorScale& Scale) {
  TColorArray Geography;
  std::string Name;
  GetGeographyColors(Geography, Name);
  TColorArray Colors;
  // GridColors has room for exactly 100 colours, and the copy below is not limited by anything but
  // this number.
  ResampleColors(Geography, Colors, 100);
  Scale.Name.SetText(Name);
  Scale.MaxColorsInGrid = static_cast<int32_t>(Colors.size());
  std::copy(Colors.begin(), Colors.end(), Scale.GridColors);
}

namespace {

// Install must end with a slash, since the default names are joined to it directly: "/home/u/" and
// "rooms" give "/home/u/rooms".
void SetDefaultStrings(TSetupStrings& S, const std::string& Install) {
  for (const TFolderField& F : FolderFields) S.*F.Field = Install + F.Default;
  S.WavePlayerString.clear();
  S.BFormatPlayerString.clear();
  S.SurroundWavePlayerString.clear();
  S.HeadPhoneFileName = DefaultHeadPhoneFile;
  S.HRTFFile = DefaultHRTFFile;
  S.WaveInDevice.clear();
  S.WaveInDeviceInverseFilter.clear();
  S.WaveOutDevice.clear();
  S.WaveOutDeviceInverseFilter.clear();
  S.CalibrationFile.clear();
}

void SetDefaultSurround(TSurroundSound& S) {
  // Clears the whole list first, so entries beyond the six set below hold no position or channel
  // from an earlier set-up.
  for (TSpeaker& Sp : S.Speakers) {
    Sp.Position = TSPt3D();
    Sp.ChannelMask = 0;
    Sp.DeltaSPL = 0;
    Sp.DummyDouble = 0;
  }
  // Front centre, front left, back left, back right, front right on a circle of radius sqrt 2.
  const uint32_t Masks[5] = {4, 1, 16, 32, 2};
  const double Radius = std::sqrt(2.0);
  for (int I = 0; I < 5; ++I) {
    // Dividing by 5.0 avoids integer division, which would give 0 for each speaker. The step is 72
    // degrees, so speaker 1 stands at about (0.44, 1.35, 0).
    const double Angle = I / 5.0 * 2 * std::numbers::pi;
    TSpeaker& Sp = S.Speakers[I];
    Sp.ChannelMask = Masks[I];
    Sp.Position = TSPt3D(static_cast<float>(std::cos(Angle) * Radius),
                         static_cast<float>(std::sin(Angle) * Radius), 0.0f);
  }
  S.Speakers[5].ChannelMask = 8;  // low frequency
  S.Speakers[5].Position = TSPt3D(1.0f, 1.0f, -1.2f);
  S.DoSurroundLevelCompensation = false;
  S.DoSurroundDelayCompensation = true;
  S.WavWavSurroundAttenuationIndB = 0;
  S.NotInUseUseParametrisation = false;
  // Must agree with the entries filled above: five on the circle and the low-frequency one at
  // index 5.
  S.NumberOfSpeakers = 6;
  S.SubLowPassFreq = 120;
  S.SubDeltaFallFreq = 60;
  S.SubAPass = 0.5f;
  S.SubAStop = 20;
  S.G1 = 1;
  S.G2 = 1;
  S.HighFreqModelFreq = 500;
  S.HighFreqModelDeltaFallFreq = 250;
  S.HighFreqModelAPass = 0.5f;
  S.HighFreqModelAStop = 20;
  S.DoParametrization = true;
  std::memset(S.SurroundDummyBytes, 0x30, sizeof S.SurroundDummyBytes);
}

void SetDefaultAuralisation(TAuralisationSetup& A) {
  A.IsInitialised = true;
  A.DummyRecursiveTail = false;
  A.AntialisingDeltaFreq = 1000;
  A.AntialisingAStop = 96;
  A.Dummy1 = 0;
  A.DoBinaural = true;
  A.OldHRTFFile.SetText(DefaultHRTFFile);
  A.DoBFormat = false;
  A.DoSurroundDecoding = false;
  A.BFormatEncoding = TBFormatEncoding::bformatAmbiSonic1Order;
  A.BFormatSamplerate = 44100;
  A.BFormatAStop = 40;
  A.BFormatAPass = 0.5f;
  A.BFormatBandOverlapInPercent = 100;
  A.DummySingle = 0;
  A.ApplyDither = true;
  A.BinauralDCFilter = true;
  A.BFormatDCFilter = true;
  A.ApplyFFTNormalization = true;
  SetDefaultSurround(A.SurroundSound);
  A.WavWavBFormatAttenuationIndB = 0;
  A.DummyWavBRIRMaximize = true;
  A.WavWavBinauralAttenuationIndB = 0;
  A.WavMaximize = true;
  A.SimWavAttenuationIndB = 0;
  A.DummyString.SetText("GENERIC");
  A.OldHeadPhoneFileName.SetText(DefaultHeadPhoneFile);
  A.PhaseMethod = TAuralisationPhaseMethod::auralPhaseRandom;
}

void SetDefaultGif(TAnimatedGifParameters& G) {
  G.CreateHTMLPage = true;
  // Frame delays are kept in hundredths of a second in the film, so this becomes round(5000 / 10)
  // = 500, well below the largest delay of 1000.
  G.DelayPerFrameInMs = 5000;
  G.WidthOfGifAnimation = 300;
  G.UseResizing = false;
  G.ResizeFilter = 0;
  G.AddComments = true;
  G.GifWindowType = TGIFWindowType::gifwindowMDIContent;
  G.InfiniteLoop = true;
  // The delay for frames of a sequence, also in milliseconds: 50 gives 5 hundredths, or 20
  // pictures a second.
  G.SequenceInterval = 50;
  // A sequence stops at whichever limit it reaches first, this number of pictures or the million
  // bytes of compressed data below.
  G.MaxImagesInGIF = 20000;
  G.MaxMegaBytesInGIF = 500;
}

void SetDefaultMeasurement(TMeasurement& M) {
  M.NoiseFloorWindowLength = 10;
  M.TriggerLevel = -40;
  M.ImpulseResponseResolutionInMs = 1;
  M.DummySweepType = 0;
  M.MicroPhoneReceiver = mrOmni;
  M.MeasurementSourcePower.Fill(0.0);
  M.BackGroundNoise.Fill(-999.0);
  M.DummyEnum = TDummyEnum::enDummy;
  M.ExternalGain = 0;
  M.DecaySlopeRatioInPercent = 140;
  M.SweepLengthInMilliSec = 5000;
  M.DecayLengthInMilliSec = 1000;
  M.DistortionLengthInMilliSec = 200;
  M.MeasurementConditionsTemperature = 20;
  M.MeasurementConditionsRH = 50;
  M.MeasurementConditionsScaleFactor = 1;
  M.AirConditionsDEfinedAtMeasurement = false;
  M.TargetConditionsTemperature = 20;
  M.TargetConditionsRH = 50;
  M.Normalize2TargetAirConditions = true;
  M.InputIsASIO = false;
  M.OUTPutIsASIO = false;
}

// The factory values; fields without one keep theirs.
void SetDefaultParameters(TSetupParameters& P) {
  P.DecimateLateRays = true;
  P.PenWidth = 1;
  P.LeftMargin = 2.5f;
  P.RightMargin = 1.5f;
  P.TopMargin = 1.5f;
  P.ButtonMargin = 1.5f;
  P.FirstBandToPrint = 1;
  P.LastBandToPrint = 8;
  P.ForceBlackAndWhitePrinting = false;
  P.ASCIIseperator = u'\t';
  P.ProgramDecimalSeperator = u'*';
  P.GraphicsExchangeFormat = TGraphicsExchangeFormat::graphEMF;
  P.GraphicsDestination = TGraphicsDestination::graphdestClipboard;
  // The root of the system drive on Windows; here the user's documents.
  P.DefaultExchangeDirectory.SetText(platform::DocumentsFolder() + "/");
  P.UseSameDirectoryAsRoomForExchange = true;
  P.UseYellow = false;
  P.SilentBeep = true;
  P.SortMeasuredByDistance = true;
  P.UseUserSpecMDIDimensions = false;
  P.UserSpecMDIWidth = 500;
  P.UserSpecMDIHeight = 400;
  P.DontShowUpdates = false;
  P.SelectedDimensionType = TMetricScaleType::msMetres;
  // Both names and the size come from the same row, so they always fit the chosen type: here
  // "metres", "m" and 1.0.
  const TMetricUnit& Unit = MetricUnits[static_cast<size_t>(P.SelectedDimensionType)];
  StrToWideBuffer(Unit.LongName, P.LongDimensionUnitName);
  StrToWideBuffer(Unit.ShortName, P.ShortDimensionUnitName);
  P.DimmensionUnitSize = Unit.Size;
  P.GridScaling = TGridScaling::gsAutoNorm;
  P.TelvoTextEncoding = TTelvoTextEncoding::oteUTF8;
  std::memset(P.DummyBytes, 0x30, sizeof P.DummyBytes);
  SetDefaultAuralisation(P.AuralisationSetup);
  SetDefaultColorScale(P.ColorScale);
  SetDefaultGif(P.AnimatedGifParameters);
  SetDefaultMeasurement(P.Measurement);
}

}  // namespace

// The strings are set first because CreateDefaultFolders reads them. The new values exist in
// memory alone, and the decimal separator is not yet in force: the caller has to apply it and
// write the file, as ReadSetupFile does.
void SetDefaultSetup() {
  SetDefaultStrings(SetupStrings, GetInstallFolder());
  SetDefaultParameters(SetupParameters);
  SetDefaultGridColorScale(GridColorScale);
  if (!CreateDefaultFolders())
    ShowMessageDlg(FoldersSetToDefaultsText, TMsgDlgType::mtInformation, mbOK);
}

// Fills the caller's records and leaves the set-up in use alone; no folder is created and nothing
// is written. Fields without a factory value keep what the caller put there, so the records should
// be initialised. Install must end with a slash.
void GetFactorySetup(const std::string& Install, TSetupStrings& Strings,
                     TSetupParameters& Parameters) {
  SetDefaultStrings(Strings, Install);
  SetDefaultParameters(Parameters);
}

void ApplyDecimalSeparator() {
  // "*" asks for the system's own separator. Numbers never follow the process locale, so that
  // the same text comes out on every machine: the system's own is taken as the point.
  SetDecimalSeparator(SetupParameters.ProgramDecimalSeperator == u',' ? ',' : '.');
}

// ---- the file --------------------------------------------------------------------------------

namespace {

// The strings in file order: the room folder first, then the material folder, then the rest.
template <typename S, typename F>
void ForEachStoredString(S& Strings, F&& Do) {
  // Reading and writing share this list, which keeps their order equal. The strings carry no names
  // in the file, so adding, removing or moving one makes existing set-up files unreadable or puts
  // texts into the wrong fields.
  Do(Strings.RoomDirectory);
  Do(Strings.MaterialDirectory);
  Do(Strings.DirectivityDirectory);
  Do(Strings.MeasurementsDirectory);
  Do(Strings.DefaultWaveSignalDir);
  Do(Strings.DefaultDummyHeadAndHeadPhonesDir);
  Do(Strings.WavePlayerString);
  Do(Strings.BFormatPlayerString);
  Do(Strings.SurroundWavePlayerString);
  Do(Strings.HeadPhoneFileName);
  Do(Strings.HRTFFile);
  Do(Strings.WaveInDevice);
  Do(Strings.WaveInDeviceInverseFilter);
  Do(Strings.WaveOutDevice);
  Do(Strings.WaveOutDeviceInverseFilter);
  Do(Strings.CalibrationFile);
}

}  // namespace

// Writes the 16-byte tag, the sixteen strings, the fixed block and the grid colour scale, in the
// order ReadSetupFile expects. Returns false after telling the user when the file could not be
// written; the set-up in memory stays in use.
bool WriteSetupFile() {
  const std::string FileName = GetSetupFileName();
  // Replaced as a whole, so a failed write leaves the old set-up whole.
  bool Written = false;
  try {
    // The whole content is first built in memory, so an exception while converting happens before
    // the file on disk is touched.
    TMemoryStream F;
    F.WriteBuffer(SetupKindTag.data(), static_cast<int64_t>(SetupKindTag.size()));
    ForEachStoredString(SetupStrings, [&F](const std::string& S) { WriteUnicodeString(F, S); });
    const auto Block = SetupParametersToBytes(SetupParameters);
    F.WriteBuffer(Block.data(), static_cast<int64_t>(Block.size()));
    WriteGridColorScale(F, GridColorScale);
    std::string Error;
    Written = ReplaceFileAtomically(FileName, F.Bytes(), Error) == TReplaceFileResult::Replaced;
  } catch (const std::exception&) {
    // A set-up that cannot be put into bytes is not written at all.
  }
  if (!Written)
    ShowMessageDlg("Unable to write Telvo setup file, probably the folder:" +
                       GetCommonDataFolder() + "/" + " is write protected." + "\n\r" +
                       "To solve problem, change security properties of the folder in Windows "
                       "explorer.",
                   TMsgDlgType::mtError, mbOK);
  return Written;
}

// Loads the set-up, or makes a new one when there is no file or it cannot be read. True means that
// the stored values were taken over, even if some folders had to be replaced; false means factory
// values, as on the first start. In each case a usable set-up is in place afterwards.
bool ReadSetupFile() {
  const std::string FileName = GetSetupFileName();
  std::error_code Ec;
  // Looks at the entry itself and does not follow a link. A link that points nowhere counts as
  // existing, goes through the failed read below and is removed and replaced by a real file.
  if (!fs::exists(fs::symlink_status(FileName, Ec))) {
    SetDefaultSetup();
    ApplyDecimalSeparator();
    WriteSetupFile();
    // The HRTF set is looked for where the copy puts it.
    CopyShippedFiles();
    CheckPackList();
    return false;
  }

  // Read into copies: only a complete read replaces the set-up.
  TSetupStrings Strings;
  TSetupParameters Parameters = SetupParameters;
  TGridColorScaleEx Scale;
  bool Read = false;
  try {
    TFileStream F(FileName, TFileStream::fmOpenRead);
    std::array<uint8_t, 16> Tag{};
    // A file that is too short or carries another tag is turned down here without an exception:
    // Read stays false, and the defaults are used.
    if (F.Read(Tag.data(), static_cast<int64_t>(Tag.size())) == static_cast<int64_t>(Tag.size()) &&
        Tag == SetupKindTag) {
      ForEachStoredString(Strings, [&F](std::string& S) { S = ReadUnicodeString(F); });
      std::array<uint8_t, SetupParametersFileSize> Block{};
      F.ReadBuffer(Block.data(), static_cast<int64_t>(Block.size()));
      SetupParametersFromBytes(Block, Parameters);
      ReadGridColorScale(F, Scale);
      Read = true;
    }
  } catch (const std::exception&) {
    // A file that cannot be opened, is short or is broken counts as a failed read.
  }

  if (Read) {
    SetupStrings = std::move(Strings);
    SetupParameters = Parameters;
    GridColorScale = std::move(Scale);
    // A stored size of 0 would give a window without any extent, so it is replaced by the factory
    // value.
    if (SetupParameters.UserSpecMDIWidth == 0) SetupParameters.UserSpecMDIWidth = 500;
    if (SetupParameters.UserSpecMDIHeight == 0) SetupParameters.UserSpecMDIHeight = 400;
    ApplyDecimalSeparator();
    // Unusable paths are replaced before folders are created; otherwise the program would try to
    // create a path such as "C:/..." from another system.
    const std::string Changed = SetUnusableFoldersToDefaults();
    if (!Changed.empty())
      ShowMessageDlg(std::string(FoldersSetToDefaultsText) + "\n\r\n\r" + Changed,
                     TMsgDlgType::mtInformation, mbOK);
    const bool FoldersMade = CreateDefaultFolders();
    if (!FoldersMade)
      ShowMessageDlg(
          "Path(s) specified at Options -> Default settings, are not valid!\n\r Please check "
          "'Options -> Default settings -> Paths.",
          TMsgDlgType::mtError, mbOK);
    // With everything in order the file needs no rewriting, and the start ends here. A replaced
    // folder or one that could not be created falls through to the writing below.
    if (FoldersMade && Changed.empty()) {
      CopyShippedFiles();
      return true;
    }
  } else {
    SetDefaultSetup();
    ApplyDecimalSeparator();
  }
  // Reached after a failed read or a folder problem. The mended set-up is stored, so that a
  // replaced folder is not reported again at the next start.
  fs::remove(FileName, Ec);
  WriteSetupFile();
  CopyShippedFiles();
  return Read;
}

// ---- text encodings --------------------------------------------------------------------------

TTextEncoding GetTextEncoding() {
  // The cast relies on both enumerations having the same order. A value above UTF16BE, the last
  // one, falls back to UTF-8.
  const auto E = static_cast<uint8_t>(SetupParameters.TelvoTextEncoding);
  return E <= static_cast<uint8_t>(TTextEncoding::UTF16BE) ? static_cast<TTextEncoding>(E)
                                                           : TTextEncoding::UTF8;
}

namespace {

// UTF-7 with the characters of the directly encoded set (and blank, tab, CR, LF) as they are,
// "+" as "+-", and every other run as modified base 64 of its UTF-16 units, closed by "-".
std::string EncodeUtf7(const std::u16string& Units) {
  static const char* const Base64 =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // The plus sign is left out on purpose, since it opens a base 64 run and needs its own form
  // "+-".
  auto Direct = [](char16_t C) {
    return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9') ||
           std::u16string_view(u"'(),-./:? \t\r\n").find(C) != std::u16string_view::npos;
  };
  std::string Out;
  size_t I = 0;
  while (I < Units.size()) {
    const char16_t C = Units[I];
    if (Direct(C)) {
      Out += static_cast<char>(C);
      ++I;
    } else if (C == u'+') {
      Out += "+-";
      ++I;
    } else {
      Out += '+';
      // At most 4 bits are left over when the next 16 arrive, so 20 bits are in use and 32 are
      // enough. Older bits that remain above them are masked off or shifted out.
      uint32_t Bits = 0;
      int BitCount = 0;
      // Takes in all neighbouring characters that need encoding, so they share one run. For "é",
      // 00E9, the 16 bits give A and O with 4 bits left, and the padding below gives k: "+AOk-".
      while (I < Units.size() && !Direct(Units[I]) && Units[I] != u'+') {
        Bits = (Bits << 16) | Units[I++];
        BitCount += 16;
        while (BitCount >= 6) {
          BitCount -= 6;
          Out += Base64[(Bits >> BitCount) & 0x3F];
        }
      }
      // The remaining 2 or 4 bits are filled up with zeros on the right to a full digit. UTF-7
      // uses no "=" padding.
      if (BitCount > 0) Out += Base64[(Bits << (6 - BitCount)) & 0x3F];
      // Closing every run explicitly keeps a following letter, digit or "-" from being read as
      // part of it.
      Out += '-';
    }
  }
  return Out;
}

}  // namespace

// Text is UTF-8. The preamble is added for UTF-8 and both UTF-16 forms; the other encodings ignore
// WithPreamble. A value outside the enumeration returns the text unchanged.
std::string EncodeText(const std::string& Text, TTextEncoding Encoding, bool WithPreamble) {
  switch (Encoding) {
    case TTextEncoding::UTF8:
      return (WithPreamble ? std::string("\xEF\xBB\xBF") : std::string()) + Text;
    case TTextEncoding::ANSI:
      return platform::Utf8ToCp1252(Text);
    case TTextEncoding::ASCII: {
      std::string Out;
      // The loop sees UTF-16 units, not whole characters. U+1F600 arrives as D83D and DE00: the
      // first becomes '?', the second is skipped.
      for (char32_t C : platform::Utf8ToUtf16(Text)) {
        if (C >= 0xDC00 && C <= 0xDFFF) continue;  // the second half of a pair: one '?' only
        Out += C < 0x80 ? static_cast<char>(C) : '?';
      }
      return Out;
    }
    case TTextEncoding::UTF16LE:
    case TTextEncoding::UTF16BE: {
      const bool Big = Encoding == TTextEncoding::UTF16BE;
      std::u16string Units = platform::Utf8ToUtf16(Text);
      // Inserted as a unit before the bytes are split, so the mark takes the chosen byte order by
      // itself: FF FE for little-endian, FE FF for big-endian.
      if (WithPreamble) Units.insert(Units.begin(), u'\xFEFF');
      std::string Out;
      Out.reserve(Units.size() * 2);
      for (char16_t U : Units) {
        const char Lo = static_cast<char>(U & 0xFF);
        const char Hi = static_cast<char>(U >> 8);
        Out += Big ? Hi : Lo;
        Out += Big ? Lo : Hi;
      }
      return Out;
    }
    case TTextEncoding::UTF7:
      return EncodeUtf7(platform::Utf8ToUtf16(Text));
  }
  return Text;
}

char ColumnSeparator() {
  const char16_t S = SetupParameters.ASCIIseperator;
  // Limited to ASCII because the result is a single byte inside UTF-8 text, where a byte from 80
  // up would not be a character of its own. Zero and larger values give a tab.
  return S > 0 && S < 0x80 ? static_cast<char>(S) : '\t';
}

// Every line, the last one included, ends with CR LF, and an empty list gives an empty text.
// Without an Encoding the lines are written byte for byte as they are. Failure raises EWriteError
// with the file name, so callers need no result to check.
void WriteExportLines(const std::string& FileName, const std::vector<std::string>& Lines,
                      std::optional<TTextEncoding> Encoding) {
  std::string Text;
  for (const std::string& Line : Lines) Text += Line + "\r\n";
  std::string Error;
  if (ReplaceFileAtomically(FileName, Encoding ? EncodeText(Text, *Encoding) : Text, Error) !=
      TReplaceFileResult::Replaced)
    throw EWriteError("Unable to write " + FileName + (Error.empty() ? "" : ": " + Error));
}

}  // namespace telvo
