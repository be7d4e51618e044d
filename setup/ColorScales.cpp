/*
 * Loads, saves, builds and resamples the colour scales of grid maps and turns values into colours.
 * A scale travels as one record of colours, labels and range, which comes from a .clr text file,
 * from a binary block in a stream, or from one of the built-in scales. TColorScaleObj reads such a
 * file, falls back on the default scale when that fails, and keeps the colours split into channels
 * for MapColor. Its step width depends on both the number of colours and the dynamic range, so it
 * is worked out again whenever either changes.
 */
#include "setup/ColorScales.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "platform/Folders.h"
#include "platform/TextCodec.h"

namespace telvo {

namespace {

// ---- binary block ---------------------------------------------------------------------------

// Bytes left between the stream's position and its end.
int64_t BytesLeft(TStream& F) { return F.Size() - F.Position(); }

uint8_t GetByte(TStream& F) {
  uint8_t B = 0;
  F.ReadBuffer(&B, 1);
  return B;
}

// The bytes are put together lowest first by shifting, so the block reads the same whatever the
// byte order of the machine. PutUInt32 is the exact counterpart.
uint32_t GetUInt32(TStream& F) {
  uint8_t B[4];
  F.ReadBuffer(B, 4);
  return static_cast<uint32_t>(B[0]) | static_cast<uint32_t>(B[1]) << 8 |
         static_cast<uint32_t>(B[2]) << 16 | static_cast<uint32_t>(B[3]) << 24;
}

void PutUInt32(TStream& F, uint32_t V) {
  const uint8_t B[4] = {static_cast<uint8_t>(V), static_cast<uint8_t>(V >> 8),
                        static_cast<uint8_t>(V >> 16), static_cast<uint8_t>(V >> 24)};
  F.WriteBuffer(B, 4);
}

int32_t GetInt32(TStream& F) { return static_cast<int32_t>(GetUInt32(F)); }
// The bits are carried over unchanged, so a value written by PutSingle comes back exactly.
float GetSingle(TStream& F) { return std::bit_cast<float>(GetUInt32(F)); }
void PutSingle(TStream& F, float V) { PutUInt32(F, std::bit_cast<uint32_t>(V)); }

// Reads a count of items of ItemBytes bytes each and refuses one the rest of the stream cannot
// hold, so that a broken block cannot make us allocate without bound.
int32_t GetCount(TStream& F, int64_t ItemBytes, const char* What) {
  const int32_t N = GetInt32(F);
  // The product is formed in 64 bits: a count of 2147483647 times 8 would overflow 32 bits and
  // could slip past the comparison.
  if (N < 0 || static_cast<int64_t>(N) * ItemBytes > BytesLeft(F))
    throw EReadError(fmt::format("Invalid {} count {} in colour scale", What, N));
  return N;
}

// ---- colours --------------------------------------------------------------------------------

constexpr TColor GeographyColors[7] = {0x000000, 0x800000, 0xF4CA95, 0xADE061,
                                       0xA5FFFA, 0x5E8EE2, 0x0000FF};

// Shift is 0 for red, 8 for green and 16 for blue, the layout that MakeColor builds.
uint8_t Channel(TColor C, int Shift) { return static_cast<uint8_t>((C >> Shift) & 0xFF); }

// Each channel must already lie in 0 to 255, since a larger value would spill into the next
// channel; RoundChannel sees to that for computed values.
TColor MakeColor(long R, long G, long B) {
  return static_cast<TColor>(R) | static_cast<TColor>(G) << 8 | static_cast<TColor>(B) << 16;
}

// Round half to even, clamped to a channel's range.
long RoundChannel(double V) { return std::clamp(std::lrint(V), 0L, 255L); }

// ---- .clr text ------------------------------------------------------------------------------

// Length of the word delimiter at Pos (tab, blank or no-break space), 0 when none is there.
size_t DelimiterAt(const std::string& S, size_t Pos) {
  if (S[Pos] == ' ' || S[Pos] == '\t') return 1;
  // The no-break space takes two bytes in UTF-8. Callers move on by the returned length, so that
  // its second byte does not end up in the next word.
  if (S.compare(Pos, 2, "\xC2\xA0") == 0) return 2;
  return 0;
}

// End lets the LABEL branch of ReadGridColorFile take the rest of the line as a caption with its
// inner blanks, which the split words no longer hold.
struct TWord {
  std::string Text;
  size_t End = 0;  // index just past the word
};

// Runs of delimiters count as one, so no empty words arise, and a line of delimiters alone gives
// an empty list. For "LABEL 15 Very good" the second word is "15" with End 8.
std::vector<TWord> SplitWords(const std::string& S) {
  std::vector<TWord> Words;
  size_t I = 0;
  while (I < S.size()) {
    if (size_t D = DelimiterAt(S, I)) {
      I += D;
      continue;
    }
    const size_t Start = I;
    while (I < S.size() && DelimiterAt(S, I) == 0) ++I;
    Words.push_back({S.substr(Start, I - Start), I});
  }
  return Words;
}

// Changes the letters a to z only, so the bytes of other UTF-8 characters stay intact and the
// result does not depend on the locale.
std::string UpperAscii(std::string S) {
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return S;
}

// A number as the colour files write it: a decimal point or comma, an optional exponent.
bool ParseNumber(const std::string& Word, float& Value) {
  // The comma is turned into a point because from_chars knows only the point: "0,5" gives 0.5,
  // while "1,000.5" becomes "1.000.5" and is refused.
  std::string S = Word;
  std::replace(S.begin(), S.end(), ',', '.');
  const char* First = S.data();
  const char* Last = S.data() + S.size();
  // from_chars does not take a leading plus sign, so it is skipped here.
  if (First != Last && *First == '+') ++First;
  float V = 0;
  const auto [Ptr, Ec] = std::from_chars(First, Last, V);
  // The whole word must have been used up, so "12dB" is no number. The test for finite values is
  // needed because from_chars accepts "inf" and "nan". Value is left alone on failure.
  if (Ec != std::errc() || Ptr != Last || First == Last || !std::isfinite(V)) return false;
  Value = V;
  return true;
}

// Two decimals with the program's decimal separator.
std::string TwoDecimals(float V) {
  std::string S = fmt::format("{:.2f}", static_cast<double>(V));
  std::replace(S.begin(), S.end(), '.', DecimalSeparator());
  return S;
}

constexpr int ColorFileHelpContext = 70074;
constexpr size_t MaxColorsInFile = 100;

}  // namespace

// Reads the file line by line, each line being a LABELRANGE, a LABEL or a colour. A file that does
// not exist or cannot be opened gives false without a message and leaves Scale alone. An error in
// the contents is shown in the editor and also gives false, but Scale then holds what was read so
// far, so a caller must replace it, as TColorScaleObj::ReadColorFile does.
bool ReadGridColorFile(const std::string& FileName, TGridColorScaleEx& Scale) {
  if (!platform::FileExistsCI(FileName)) return false;
  const std::string Path = platform::ResolveFileName(FileName);
  std::ifstream In(Path, std::ios::binary);
  if (!In) return false;
  const std::string Text = platform::TextFileBytesToUtf8(
      std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()));
  const std::vector<std::string> Lines = SplitLines(Text);

  // Name and SmoothColor do not come from the file and keep the values the caller gave them.
  Scale.LabelRangeLow = 0;
  Scale.LabelRangeHigh = 0;
  Scale.GridLabelOption = TGridLabelOption::gloNumbers;
  Scale.GridScaleType = TGridScaleType::gstOpen;
  Scale.DummyBytes.fill(0);
  ClearGridColorScaleArrays(Scale);
  // Applies to the LABEL lines that come after it is set, so a LABELRANGE line with PERVALUE has
  // to stand before its labels.
  bool PerValue = false;

  const std::string& F = FileName;
  // Messages carry the name as the caller gave it, while the editor gets the resolved path. It
  // returns false so that an error can be reported and the reading ended in one statement.
  auto Fail = [&](const std::string& Msg, size_t Line) {
    AskToShowFileInEditor(Path, Msg, TMsgDlgType::mtError, ColorFileHelpContext,
                          static_cast<int>(Line), 0, true);
    return false;
  };

  for (size_t Index = 0; Index < Lines.size(); ++Index) {
    const size_t N = Index + 1;
    std::string T = Lines[Index];
    // Everything from a semicolon on is a comment, even within a caption. The line is trimmed
    // afterwards, so that a line holding only a comment counts as empty.
    const size_t Semicolon = T.find(';');
    if (Semicolon != std::string::npos) T.erase(Semicolon);
    T = TrimStr(T);
    if (T.empty()) continue;

    // A line of no-break spaces only is not empty: it has no keyword, which is an error below.
    const std::vector<TWord> Words = SplitWords(T);
    const std::string Keyword = Words.empty() ? std::string() : UpperAscii(Words[0].Text);
    const std::string RangeHead = "Grid colour definition file:" + F + "\n\r" +
                                  "  existed, but contained error(s) in LabelRange /line number " +
                                  std::to_string(N) + ": " + T + "\r\n";

    if (Keyword == "LABELRANGE") {
      float Low = 0;
      float High = 0;
      if (Words.size() < 3 || !ParseNumber(Words[1].Text, Low) || !ParseNumber(Words[2].Text, High))
        return Fail(RangeHead +
                        "  Must follow the syntax LabelRange <Float-lower value><Float-upper "
                        "range><Optional OnlyLabels>",
                    N);
      // Equal limits pass this test; the check for labels after the loop then does not apply.
      if (static_cast<double>(Low) - static_cast<double>(High) >= 0.00001)
        return Fail("Grid colour definition file:" + F +
                        " existed, but contained error(s) in LabelRange /line number " +
                        std::to_string(N) + "\r\n" +
                        "  Must follow the syntax LabelRange <Float-lower value><Float-upper "
                        "range><Optional OnlyLabels> and" +
                        "\n\r" + " Upper range  must be greater than lower range!",
                    N);
      Scale.LabelRangeLow = Low;
      Scale.LabelRangeHigh = High;
      // The optional words go by position, so the fifth can only be given together with a fourth.
      // An unknown fourth word leaves the label option as it was, whereas an unknown fifth or
      // sixth word is an error.
      if (Words.size() >= 4) {
        const std::string W = UpperAscii(Words[3].Text);
        if (W == "NUMBERS") Scale.GridLabelOption = TGridLabelOption::gloNumbers;
        if (W == "LABELS") Scale.GridLabelOption = TGridLabelOption::gloLabels;
        if (W == "NUMBERSANDLABELS") Scale.GridLabelOption = TGridLabelOption::gloNumbersAndLabels;
      }
      if (Words.size() >= 5) {
        const std::string W = UpperAscii(Words[4].Text);
        if (W == "CLOSED")
          Scale.GridScaleType = TGridScaleType::gstClosed;
        else if (W == "OPEN")
          Scale.GridScaleType = TGridScaleType::gstOpen;
        else
          return Fail(RangeHead + "  5th word expected to be CLOSED or OPEN (or omitted).", N);
      }
      if (Words.size() >= 6) {
        const std::string W = UpperAscii(Words[5].Text);
        if (W == "PERVALUE")
          PerValue = true;
        else if (W == "PERCENT")
          PerValue = false;
        else
          return Fail(RangeHead + "  6th word expected to be PERVALUE or PERCENT (or omitted).",
                      N);
      }
      continue;
    }

    if (Keyword == "LABEL") {
      float P = 0;
      // A LABEL line whose position is absent or not a number is passed over without a message.
      if (Words.size() < 2 || !ParseNumber(Words[1].Text, P)) continue;
      const float Low = Scale.LabelRangeLow;
      const float High = Scale.LabelRangeHigh;
      // A position given as a value must lie strictly between the limits; one in percent may be 1
      // or 99 itself.
      const bool Inside = PerValue ? (P > Low && P < High) : (P >= 1 && P <= 99);
      if (!Inside)
        return Fail("Grid colour definition file:" + F + "\n\r" +
                        "  existed, but contained error(s) in Label /line number " +
                        std::to_string(N) + ": " + T + "\r\n" + "  " +
                        (PerValue ? "<position per value> " : "<position in percent> ") +
                        " must be a value between " +
                        (PerValue ? TwoDecimals(High) + " and " + TwoDecimals(Low) : "1 and 99%") +
                        ".",
                    N);
      TGridLabels Label;
      // Both forms end up as a fraction of the scale: the value 0.5 in a range from 0 to 2 gives
      // 0.25, and so does 25 percent. The divisor cannot be zero, because no value lies strictly
      // between equal limits.
      Label.Position = PerValue ? (P - Low) / (High - Low) : P / 100.0f;
      // The caption starts after the delimiters behind the position and is cut from the line
      // itself, which keeps the blanks between its words.
      size_t Rest = Words[1].End;
      while (Rest < T.size() && DelimiterAt(T, Rest) != 0) Rest += DelimiterAt(T, Rest);
      Label.Caption = TrimStr(T.substr(Rest));
      Scale.Labels.push_back(std::move(Label));
      continue;
    }

    // Words after the third are ignored. Once 100 colours are stored, a further colour line skips
    // this branch and ends in the error below, which then also mentions the limit.
    if (Words.size() >= 3 && Scale.Colors.size() < MaxColorsInFile) {
      float Rgb[3] = {0, 0, 0};
      for (int I = 0; I < 3; ++I)
        if (!ParseNumber(Words[static_cast<size_t>(I)].Text, Rgb[I]))
          return Fail("Grid colour definition file:" + F + "\r\n" +
                          "  existed, but contained error(s) in line number " + std::to_string(N) +
                          ": " + T + "\r\n" +
                          "  a  valid keyword or 3 RGB colour intensities/floating point values "
                          "expected.",
                      N);
      for (float V : Rgb)
        if (V < 0 || V > 1)
          return Fail("Grid colour definition file:" + F + "\r\n" +
                          "  existed, but contained error(s) in colour /line number " +
                          std::to_string(N) + ": " + T + "\r\n" +
                          "  R,G,B values must be within the range 0 to 1.",
                      N);
      // The intensities were checked to lie in 0 to 1, so the products lie in 0 to 255; 0.5 gives
      // 127.5, which rounds to 128.
      Scale.Colors.push_back(MakeColor(RoundChannel(Rgb[0] * 255.0), RoundChannel(Rgb[1] * 255.0),
                                       RoundChannel(Rgb[2] * 255.0)));
      continue;
    }

    return Fail(
        std::string("Grid colour definition file:\r\n") + F + "\r\n" +
            "  existed, but contained error(s) in line number " + std::to_string(N) + ": " + T +
            "\n\r" + "  missing or illegal keyword" +
            (Scale.Colors.size() >= MaxColorsInFile ? " or limit of 100 colours exceeded" : "") +
            ".",
        N);
  }

  // Errors that concern the file as a whole have no line of their own and are reported one past
  // the last line.
  const size_t AfterLast = Lines.size() + 1;
  if (Scale.Colors.size() < 3)
    return Fail(std::string("Grid colour definition file:\r\n") + F + "\r\n" +
                    "  must contain at least 3 colour definitions - it only contains " +
                    std::to_string(Scale.Colors.size()) + " colours.",
                AfterLast);
  // Labels are demanded only when the range is a real one and the option shows labels; with
  // numbers alone a file needs none.
  if (Scale.LabelRangeHigh > Scale.LabelRangeLow &&
      Scale.GridLabelOption != TGridLabelOption::gloNumbers && Scale.Labels.empty())
    return Fail("LabelRange was defined with labels - but no Labes were found in file: " + F,
                AfterLast);
  return true;
}

void ClearGridColorScaleArrays(TGridColorScaleEx& Scale) {
  Scale.Labels.clear();
  Scale.Colors.clear();
}

// Gives the starting point for the built-in scales. The label option differs from the one
// ReadGridColorFile starts with: numbers and labels here, numbers alone there.
void ResetGridColorScale(TGridColorScaleEx& Scale) {
  Scale.Name.clear();
  Scale.SmoothColor = true;
  Scale.LabelRangeLow = 0;
  Scale.LabelRangeHigh = 0;
  Scale.GridLabelOption = TGridLabelOption::gloNumbersAndLabels;
  Scale.GridScaleType = TGridScaleType::gstOpen;
  Scale.DummyBytes.fill(0);
  ClearGridColorScaleArrays(Scale);
}

// The fields are read in exactly the order in which WriteGridColorScale writes them, with no tags
// in between, so a change to one function needs the same change in the other.
void ReadGridColorScale(TStream& F, TGridColorScaleEx& Scale) {
  // Read into a copy so that a broken block leaves the scale as it was.
  TGridColorScaleEx S;
  S.Name = ReadUnicodeString(F);
  S.SmoothColor = GetByte(F) != 0;
  S.LabelRangeLow = GetSingle(F);
  S.LabelRangeHigh = GetSingle(F);
  // A value this program does not know gets the default: the block sits inside the set-up
  // file, and refusing it would throw the whole set-up away.
  const uint8_t Option = GetByte(F);
  const uint8_t Type = GetByte(F);
  S.GridLabelOption = Option <= static_cast<uint8_t>(TGridLabelOption::gloNumbersAndLabels)
                          ? static_cast<TGridLabelOption>(Option)
                          : TGridLabelOption::gloNumbersAndLabels;
  S.GridScaleType = Type <= static_cast<uint8_t>(TGridScaleType::gstOpen)
                        ? static_cast<TGridScaleType>(Type)
                        : TGridScaleType::gstOpen;
  // These bytes are carried along unread, so that writing the scale again gives them back.
  F.ReadBuffer(S.DummyBytes.data(), static_cast<int64_t>(S.DummyBytes.size()));
  // The count is checked against the bytes left before the array is sized. A colour needs 4 bytes,
  // so with 40 bytes left at most 10 colours are accepted.
  const int32_t LabelCount = GetCount(F, 8, "label");
  S.Labels.resize(static_cast<size_t>(LabelCount));
  for (TGridLabels& L : S.Labels) {
    L.Position = GetSingle(F);
    L.Caption = ReadUnicodeString(F);
  }
  const int32_t ColorCount = GetCount(F, 4, "colour");
  S.Colors.resize(static_cast<size_t>(ColorCount));
  for (TColor& C : S.Colors) C = GetUInt32(F);
  // Reached only when the whole block was read; an exception before this point leaves the caller's
  // scale untouched.
  Scale = std::move(S);
}

// Layout: name, one byte for smoothing, two singles for the range, two option bytes, the dummy
// bytes, then the labels and the colours, each led by a 32-bit count.
void WriteGridColorScale(TStream& F, const TGridColorScaleEx& Scale) {
  WriteUnicodeString(F, Scale.Name);
  const uint8_t Flags[1] = {static_cast<uint8_t>(Scale.SmoothColor ? 1 : 0)};
  F.WriteBuffer(Flags, 1);
  PutSingle(F, Scale.LabelRangeLow);
  PutSingle(F, Scale.LabelRangeHigh);
  const uint8_t Options[2] = {static_cast<uint8_t>(Scale.GridLabelOption),
                              static_cast<uint8_t>(Scale.GridScaleType)};
  F.WriteBuffer(Options, 2);
  F.WriteBuffer(Scale.DummyBytes.data(), static_cast<int64_t>(Scale.DummyBytes.size()));
  PutUInt32(F, static_cast<uint32_t>(Scale.Labels.size()));
  for (const TGridLabels& L : Scale.Labels) {
    PutSingle(F, L.Position);
    WriteUnicodeString(F, L.Caption);
  }
  PutUInt32(F, static_cast<uint32_t>(Scale.Colors.size()));
  for (TColor C : Scale.Colors) PutUInt32(F, C);
}

void GetGeographyColors(TColorArray& Colors, std::string& Name) {
  Colors.assign(std::begin(GeographyColors), std::end(GeographyColors));
  Name = "Geography";
}

void SetGeographyScale(TGridColorScaleEx& Scale) {
  // The reset has to come first, since it clears both the colours and the name that the next call
  // fills in.
  ResetGridColorScale(Scale);
  GetGeographyColors(Scale.Colors, Scale.Name);
}

void SetInverseGeographyScale(TGridColorScaleEx& Scale) {
  ResetGridColorScale(Scale);
  // Takes the name "Geography", which is not wanted here.
  std::string Name;
  GetGeographyColors(Scale.Colors, Name);
  std::reverse(Scale.Colors.begin(), Scale.Colors.end());
  Scale.Name = "InverseGeography";
}

void SetSTIGridColorScale(TGridColorScaleEx& Scale) {
  ResetGridColorScale(Scale);
  Scale.Name = "STI_NumbersAndLabels";
  Scale.SmoothColor = false;
  Scale.LabelRangeLow = 0;
  Scale.LabelRangeHigh = 1;
  Scale.GridLabelOption = TGridLabelOption::gloNumbersAndLabels;
  Scale.GridScaleType = TGridScaleType::gstClosed;
  // The runs add up to 20 colours, so each covers 0.05 of the range from 0 to 1, red at the low
  // end. The labels below sit in the middle of their runs: the first covers 0 to 0.30 with its
  // label at 0.15, the second 0.30 to 0.45 with its label at 0.375. A change to the run lengths
  // means moving the labels too.
  const std::pair<int, TColor> Runs[] = {
      {6, 0x0000FF}, {3, 0x0080FF}, {3, 0x00FFFF}, {3, 0x00FF00}, {5, 0x008000}};
  for (const auto& [Count, Color] : Runs) Scale.Colors.insert(Scale.Colors.end(), Count, Color);
  Scale.Labels = {
      {"BAD", 0.15f}, {"POOR", 0.375f}, {"FAIR", 0.525f}, {"GOOD", 0.675f}, {"EXCELLENT", 0.875f}};
}

// Resampling to the scale's own number of colours copies them unchanged, so the result is the
// geography scale with its seven colours.
void SetDefaultGridColorScale(TGridColorScaleEx& Scale) {
  TGridColorScaleEx Geography;
  SetGeographyScale(Geography);
  ResampleGridColorScale(Geography, static_cast<int>(Geography.Colors.size()), Scale);
}

// Blends linearly between neighbouring colours to get N of them. Without a source or with N of
// zero or less the result is empty. Dest may be the array that Src points into, because the result
// is built separately and moved over at the end.
void ResampleColors(const TColor* Src, int SrcCount, TColorArray& Dest, int N) {
  TColorArray Out;
  if (N > 0 && SrcCount > 0 && Src != nullptr) {
    Out.resize(static_cast<size_t>(N));
    if (N == SrcCount) {
      std::copy(Src, Src + N, Out.begin());
    } else {
      for (int I = 0; I < N; ++I) {
        // Shrinking steps by SrcCount / N, so 7 colours to 3 are taken at 0, 2.33 and 4.67 and the
        // last one is not reached. Growing maps end to end, so 3 colours to 5 are taken at 0, 0.5,
        // 1, 1.5 and 2. N - 1 cannot be zero there, as N is larger than a count of at least 1.
        const float H = N < SrcCount
                            ? static_cast<float>(static_cast<double>(I) * SrcCount / N)
                            : static_cast<float>(static_cast<double>(I) * (SrcCount - 1) / (N - 1));
        const int K = std::min(static_cast<int>(H), SrcCount - 1);
        const double T = static_cast<double>(H - std::trunc(H));
        const TColor A = Src[K];
        // The last colour has no right neighbour and is blended with itself, which avoids reading
        // past the source.
        const TColor B = K + 1 < SrcCount ? Src[K + 1] : A;
        long Ch[3];
        for (int C = 0; C < 3; ++C)
          Ch[C] = RoundChannel(T * Channel(B, 8 * C) + (1 - T) * Channel(A, 8 * C));
        Out[static_cast<size_t>(I)] = MakeColor(Ch[0], Ch[1], Ch[2]);
      }
    }
  }
  Dest = std::move(Out);
}

void ResampleColors(const TColorArray& Src, TColorArray& Dest, int N) {
  ResampleColors(Src.data(), static_cast<int>(Src.size()), Dest, N);
}

void ResampleGridColorScale(const TGridColorScaleEx& Src, int N, TGridColorScaleEx& Dest) {
  // Worked out before Dest is assigned, so that Src and Dest may be the same scale. Everything but
  // the colours is copied from Src.
  TColorArray Colors;
  ResampleColors(Src.Colors, Colors, N);
  if (&Src != &Dest) Dest = Src;
  Dest.Colors = std::move(Colors);
}

// ---- TColorScaleObj -------------------------------------------------------------------------

TColorScaleObj::TColorScaleObj(const std::string& FileName, float AMaxValue, float ADynamicRange)
    : FMaxValue(AMaxValue), FDynamicRange(ADynamicRange) {
  // Needs FDynamicRange, which the initialiser list has already set, to work out Step.
  ReadColorFile(FileName);
}

// FileName is a bare name: the common data folder and the extension are added here. When reading
// fails, the default scale replaces whatever a faulty file left in Scale, so the object ends up
// with colours either way.
void TColorScaleObj::ReadColorFile(const std::string& FileName) {
  TGridColorScaleEx Scale;
  if (!ReadGridColorFile(platform::CommonAppDataFolder() + "/" + FileName + ".clr", Scale))
    SetDefaultGridColorScale(Scale);
  R_G_Bs.clear();
  for (TColor C : Scale.Colors) R_G_Bs.push_back({Channel(C, 0), Channel(C, 8), Channel(C, 16)});
  ColorsInScale = static_cast<int32_t>(R_G_Bs.size());
  // The width of one colour in units of the value: a range of 70 over 7 colours gives 10.
  Step = ColorsInScale > 0 ? FDynamicRange / static_cast<float>(ColorsInScale) : 0.0f;
}

// Changes the range without reading the file again; the colours stay and only the step is renewed.
void TColorScaleObj::InitScaleNumbers(float AMaxValue, float ADynamicRange) {
  FMaxValue = AMaxValue;
  FDynamicRange = ADynamicRange;
  Step = ColorsInScale > 0 ? FDynamicRange / static_cast<float>(ColorsInScale) : 0.0f;
}

// P counts steps down from the maximum, starting at 1, and its fraction sets the blend of two
// neighbouring colours. With maximum 100, step 10 and 7 colours, the value 83 gives P = 2.7 and K
// = 7 - 2 - 1 = 4, so the result is 0.7 of colour 4 and 0.3 of colour 5. The maximum itself gives
// P = 1 and exactly the last colour.
TColor TColorScaleObj::MapColor(float Value, bool InvertColorScale) const {
  // Minus infinity is how the maps mark a point without a value, like NaN.
  if (std::isnan(Value) || Value == -std::numeric_limits<float>::infinity()) return clNone;
  if (ColorsInScale <= 0) return clBlack;
  const auto Color = [this](int K) {
    const TRGBTriple& C = R_G_Bs[static_cast<size_t>(K)];
    return MakeColor(C.R, C.G, C.B);
  };
  const double P = (static_cast<double>(FMaxValue) - Value + static_cast<double>(Step)) /
                   static_cast<double>(Step);
  // A zero or broken step is an arithmetic failure; only an infinite value may give an
  // infinite P, and it lies beyond one end of the scale.
  if (!std::isfinite(P) &&
      !(std::isinf(Value) && std::isfinite(Step) && Step != 0 && !std::isnan(P)))
    return clBlack;
  // Kept in floating point so that a far-off value (or an infinite one) cannot overflow.
  const double TruncP = std::trunc(P);
  // Inverted, the index grows as the value falls: the 83 of the example gives K = 2, and the
  // weights change places to 0.3 of colour 2 and 0.7 of colour 3.
  const double K = InvertColorScale ? TruncP : ColorsInScale - TruncP - 1;
  // Values beyond the ends take the end colours. After these two tests K lies between 0 and
  // ColorsInScale - 2, so the conversion to int cannot overflow and Index + 1 is a valid colour. A
  // scale of one colour always returns here.
  if (K < 0) return Color(0);
  if (K > ColorsInScale - 2) return Color(ColorsInScale - 1);
  const int Index = static_cast<int>(K);
  const double T = P - TruncP;
  const TRGBTriple& A = R_G_Bs[static_cast<size_t>(Index)];
  const TRGBTriple& B = R_G_Bs[static_cast<size_t>(Index + 1)];
  const double WA = InvertColorScale ? 1 - T : T;
  const double WB = 1 - WA;
  return MakeColor(RoundChannel(WA * A.R + WB * B.R), RoundChannel(WA * A.G + WB * B.G),
                   RoundChannel(WA * A.B + WB * B.B));
}

// ---- writing .clr files ----------------------------------------------------------------------

void InvertGridColors(TColorArray& Colors, int N) {
  // Only the first N colours are reversed, and an N beyond the array is cut to its size. With an
  // odd count the middle colour stays, and with a negative N the loop does not run.
  N = std::min(N, static_cast<int>(Colors.size()));
  for (int i = 0; i < N / 2; ++i)
    std::swap(Colors[static_cast<size_t>(i)], Colors[static_cast<size_t>(N - 1 - i)]);
}

// Produces lines that ReadGridColorFile understands. Without labels no LabelRange line is written,
// so the limits and options of such a scale do not reach the file, and neither do its name and
// smoothing flag.
std::vector<std::string> GridColorFileLines(const TGridColorScaleEx& Scale) {
  std::vector<std::string> Lines;
  if (!Scale.Labels.empty()) {
    static constexpr const char* Options[] = {"Numbers", "Labels", "NumbersAndLabels"};
    Lines.push_back(";Labels section");
    Lines.push_back("LabelRange\t" + FloatToStrFixed(3, Scale.LabelRangeLow) + "\t" +
                    FloatToStrFixed(3, Scale.LabelRangeHigh) + "\t" +
                    Options[static_cast<int>(Scale.GridLabelOption) % 3] + "\t" +
                    (Scale.GridScaleType == TGridScaleType::gstClosed ? "Closed" : "Open"));
    for (const TGridLabels& L : Scale.Labels) {
      // Positions are written in percent, which the reader assumes when no sixth word is given,
      // and held to the 1 to 99 it accepts: 0.15 becomes 15, and 0 becomes 1.
      const double Percent = std::clamp(static_cast<double>(L.Position) * 100.0, 1.0, 99.0);
      Lines.push_back("LABEL\t" + FloatToStrFixed(3, Percent) + "\t" + L.Caption);
    }
  }
  // The semicolon makes this a comment for the reader, which counts the colour lines itself.
  Lines.push_back(";Colors section, number of colors:" + std::to_string(Scale.Colors.size()));
  for (TColor C : Scale.Colors)
    Lines.push_back(FloatToStrFixed(3, Channel(C, 0) / 255.0) + "\t" +
                    FloatToStrFixed(3, Channel(C, 8) / 255.0) + "\t" +
                    FloatToStrFixed(3, Channel(C, 16) / 255.0));
  return Lines;
}

// An existing file is emptied on opening, so a write that fails later leaves it incomplete. The
// three bytes written first mark the text as UTF-8.
bool WriteGridColorFile(const std::string& FileName, const TGridColorScaleEx& Scale) {
  std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
  if (!Out) return false;
  Out << "\xEF\xBB\xBF";
  for (const std::string& Line : GridColorFileLines(Scale)) Out << Line << "\r\n";
  // Closed before the check, because buffered text may reach the disk only now and an error in
  // doing so would otherwise go unnoticed.
  Out.close();
  return !Out.fail();
}

}  // namespace telvo
