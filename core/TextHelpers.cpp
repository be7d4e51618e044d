/*
 * Turns numbers, times, sizes and points into text, reads numbers back, and cuts, pads, splits and
 * replaces parts of UTF-8 strings. The word and replace functions walk their text through
 * DecodeAt, so they step by character, not by byte. Fixed and trimmed decimal texts come from
 * DecimalOf, which yields digits and an exponent; the callers then place the separator and zeros.
 * Number words go from ExtractWord to ValInteger or ValFloat, which accept a word only as a whole.
 * LongTimeFormat is the one mutable global here.
 */
#include "core/TextHelpers.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <iterator>
#include <limits>
#include <type_traits>

#include "core/Exceptions.h"
#include "core/MathHelpers.h"
#include "core/NumberFormat.h"
#include "core/Stream.h"
#include "platform/NaturalCompare.h"
#include "platform/TextCodec.h"

namespace telvo {

// SecondsToTimeStr reads this on each call without milliseconds, so a change shows in the next
// text. FormatTimeOfDay interprets the letters, with n for minutes.
std::string LongTimeFormat = "hh:nn:ss";

namespace {

// ---- UTF-8 walking ----

// The code point that starts at Pos and the number of bytes it takes. A byte that does not
// start a well-formed sequence stands for itself, so that every byte is walked exactly once.
size_t DecodeAt(std::string_view S, size_t Pos, char32_t& C) {
  size_t Next = Pos;
  platform::DecodeUtf8(S, Next, C);
  return Next - Pos;
}

using platform::AppendUtf8;

// Counts code points, so a two-byte letter is one character, while a combining accent counts on
// its own.
size_t CharCount(std::string_view S) {
  size_t N = 0;
  char32_t C;
  for (size_t Pos = 0; Pos < S.size(); Pos += DecodeAt(S, Pos, C)) ++N;
  return N;
}

// The byte offset of character number Index (0-based), or S.size() past the end.
size_t ByteOffset(std::string_view S, size_t Index) {
  size_t Pos = 0;
  char32_t C;
  while (Index > 0 && Pos < S.size()) {
    Pos += DecodeAt(S, Pos, C);
    --Index;
  }
  return Pos;
}

// Only code points below 256 can be delimiters. The range test comes first because it keeps the
// index inside the set.
bool IsDelim(char32_t C, const TCharSet& Delims) { return C < 256 && Delims[C]; }

// Byte ranges of the words of S.
struct TWordRange {
  size_t Start, End;
};

// Delimiters in a row make no empty words. With blank and comma as delimiters, " a,,b" gives the
// ranges 1 to 2 and 4 to 5, End being one past the last byte.
std::vector<TWordRange> Words(std::string_view S, const TCharSet& Delims) {
  std::vector<TWordRange> Result;
  size_t Pos = 0;
  char32_t C;
  while (Pos < S.size()) {
    size_t Len = DecodeAt(S, Pos, C);
    if (IsDelim(C, Delims)) {
      Pos += Len;
      continue;
    }
    const size_t Start = Pos;
    while (Pos < S.size()) {
      Len = DecodeAt(S, Pos, C);
      // Pos stays on the delimiter, which the outer loop then skips.
      if (IsDelim(C, Delims)) break;
      Pos += Len;
    }
    Result.push_back({Start, Pos});
  }
  return Result;
}

// Returns S.size() when only delimiters remain. The word deleters use this to remove the gap
// together with the word.
size_t SkipDelims(std::string_view S, size_t Pos, const TCharSet& Delims) {
  char32_t C;
  while (Pos < S.size()) {
    const size_t Len = DecodeAt(S, Pos, C);
    if (!IsDelim(C, Delims)) break;
    Pos += Len;
  }
  return Pos;
}

// A negative N gives an empty text, so callers may pass a width minus a length without checking
// it.
std::string Blanks(int N) { return N > 0 ? std::string(static_cast<size_t>(N), ' ') : std::string(); }

// ---- Decimal digits of a floating-point value ----

// Value = 0.Digits * 10^Exp. Digits has no leading and no trailing zeros; empty means zero.
struct TDecimal {
  bool Negative = false;
  std::string Digits;
  // 123.45 is held as Digits 12345 with Exp 3, and 0.05 as Digits 5 with Exp -1.
  int Exp = 0;
};

// Keeps the first N digits, rounding half away from zero as number texts always have.
void RoundDigits(TDecimal& D, int N) {
  // A negative N means the first digit lies at least two places below the last one kept, so the
  // value can only round to zero.
  if (N < 0) {
    D.Digits.clear();
  } else if (static_cast<int>(D.Digits.size()) > N) {
    const bool Up = D.Digits[static_cast<size_t>(N)] >= '5';
    D.Digits.resize(static_cast<size_t>(N));
    if (Up) {
      int i = N - 1;
      while (i >= 0 && D.Digits[static_cast<size_t>(i)] == '9') D.Digits[static_cast<size_t>(i--)] = '0';
      // The carry ran through every kept digit. For 0.996 kept to two digits, 99 became 00; a 1
      // goes in front, Exp rises to 1 and the trailing zeros are dropped, which leaves the value
      // 1. With N 0 the same path makes a 1 out of an empty string.
      if (i < 0) {
        D.Digits.insert(D.Digits.begin(), '1');
        ++D.Exp;
      } else {
        ++D.Digits[static_cast<size_t>(i)];
      }
    }
  }
  while (!D.Digits.empty() && D.Digits.back() == '0') D.Digits.pop_back();
}

// The value rounded to Precision significant digits. The digits come from a correctly rounded
// text far longer than Precision, so that the final rounding decides on (nearly) exact digits.
template <typename F>
TDecimal DecimalOf(F X, int Precision) {
  TDecimal D;
  D.Negative = std::signbit(X);
  X = std::fabs(X);
  // Zero returns with empty Digits, as it has no first digit to scale by. Callers must deal with
  // infinity and NaN beforehand, since their texts hold no exponent.
  if (X == 0) return D;
  const std::string S = fmt::format("{:.{}e}", X, Precision + 24);
  const size_t E = S.find('e');
  // The text has the form 1.2345e+02, so the digit before the point and those after it join to
  // 12345.
  D.Digits = S.substr(0, 1) + S.substr(2, E - 2);
  int Exp = 0;
  const char* P = S.data() + E + 1;
  const bool NegExp = *P == '-';
  // The sign is read apart and skipped because from_chars accepts no plus sign.
  if (*P == '-' || *P == '+') ++P;
  std::from_chars(P, S.data() + S.size(), Exp);
  // The text has one digit before the point and TDecimal has none, so e+02 becomes Exp 3.
  D.Exp = (NegExp ? -Exp : Exp) + 1;
  RoundDigits(D, Precision);
  return D;
}

// MinDigits pads the exponent with zeros: 4 gives E+04 with AlwaysSign and two digits, and E4 with
// neither.
std::string ExponentText(int Exp, bool AlwaysSign, int MinDigits) {
  std::string R = "E";
  if (Exp < 0)
    R += '-';
  else if (AlwaysSign)
    R += '+';
  const std::string Digits = std::to_string(std::abs(Exp));
  return R + std::string(static_cast<size_t>(std::max<int>(0, MinDigits - static_cast<int>(Digits.size()))), '0') + Digits;
}

std::string NonFinite(double X) {
  if (std::isnan(X)) return "NAN";
  return X > 0 ? "INF" : "-INF";
}

// P is the 1-based position of the first "." or ","; blanks follow until TailWidth characters
// come after it, then blanks go in front up to Width.
std::string AlignOnSeparator(std::string Text, int Width, int TailWidth) {
  size_t Len = CharCount(Text);
  const size_t Sep = Text.find_first_of(".,");
  // A text without a separator is treated as if one stood just past its end, so its last digit
  // lines up with the digit before a point. With TailWidth 3, 1.5 gets two blanks behind it and 12
  // gets four.
  const size_t P = Sep == std::string::npos ? Len + 1 : CharCount(std::string_view(Text).substr(0, Sep)) + 1;
  while (static_cast<int64_t>(Len) - static_cast<int64_t>(P) < TailWidth) {
    Text += ' ';
    ++Len;
  }
  // A text already wider than Width stays whole.
  if (static_cast<int64_t>(Len) < Width) Text.insert(0, Blanks(Width - static_cast<int>(Len)));
  return Text;
}

// ---- The value conversion of number words ----

// Whole numbers: leading blanks, a sign, decimal digits or hexadecimal digits after "$", "0x"
// or "x" (these may fill the unsigned range and wrap, as hexadecimal constants do). Returns 0,
// or the 1-based position of the first bad character.
template <typename Int>
int ValInteger(std::string_view S, Int& Value) {
  using UInt = std::make_unsigned_t<Int>;
  size_t i = 0;
  while (i < S.size() && S[i] == ' ') ++i;
  bool Negative = false;
  if (i < S.size() && (S[i] == '-' || S[i] == '+')) Negative = S[i++] == '-';
  bool Hex = false;
  if (i < S.size() && S[i] == '$') {
    Hex = true;
    ++i;
  } else if (i + 1 < S.size() && S[i] == '0' && (S[i + 1] == 'x' || S[i + 1] == 'X')) {
    Hex = true;
    i += 2;
  } else if (i < S.size() && (S[i] == 'x' || S[i] == 'X')) {
    Hex = true;
    ++i;
  }
  // A sign or prefix with nothing after it is an error just past the end. An empty text ends here
  // too and returns 1.
  if (i >= S.size()) return static_cast<int>(i) + 1;
  // Negative decimals reach one further than positive ones, so a 32-bit value takes -2147483648
  // but not 2147483648. Hexadecimal uses the whole unsigned range, so $FFFFFFFF becomes -1.
  const UInt Limit = Hex ? std::numeric_limits<UInt>::max()
                         : static_cast<UInt>(std::numeric_limits<Int>::max()) + (Negative ? 1 : 0);
  const unsigned Base = Hex ? 16 : 10;
  UInt Acc = 0;
  for (; i < S.size(); ++i) {
    const char C = S[i];
    unsigned Digit;
    if (C >= '0' && C <= '9')
      Digit = static_cast<unsigned>(C - '0');
    else if (Hex && C >= 'a' && C <= 'f')
      Digit = static_cast<unsigned>(C - 'a' + 10);
    else if (Hex && C >= 'A' && C <= 'F')
      Digit = static_cast<unsigned>(C - 'A' + 10);
    else
      return static_cast<int>(i) + 1;
    // The test comes before the multiplication, because unsigned arithmetic would wrap unnoticed.
    // The position returned is that of the digit that no longer fits, and Value is left untouched.
    if (Acc > (Limit - Digit) / Base) return static_cast<int>(i) + 1;
    Acc = static_cast<UInt>(Acc * Base + Digit);
  }
  // Negating in the unsigned type also works for the lowest value, which has no positive
  // counterpart in Int.
  if (Negative) Acc = static_cast<UInt>(UInt{0} - Acc);
  Value = static_cast<Int>(Acc);
  return 0;
}

// Floating point with a decimal point: leading blanks, a sign, digits with an optional point
// and an optional exponent. Out-of-range values fail.
template <typename F>
bool ValFloat(std::string_view S, F& Value) {
  size_t i = 0;
  while (i < S.size() && S[i] == ' ') ++i;
  size_t Start = i;
  if (i < S.size() && (S[i] == '-' || S[i] == '+')) ++i;
  const bool Plus = Start < S.size() && S[Start] == '+';
  size_t Digits = 0;
  while (i < S.size() && S[i] >= '0' && S[i] <= '9') ++i, ++Digits;
  if (i < S.size() && S[i] == '.') {
    ++i;
    while (i < S.size() && S[i] >= '0' && S[i] <= '9') ++i, ++Digits;
  }
  // One digit on either side of the point is enough, so 5. and .5 pass while a lone point or sign
  // fails.
  if (Digits == 0) return false;
  if (i < S.size() && (S[i] == 'e' || S[i] == 'E')) {
    ++i;
    if (i < S.size() && (S[i] == '-' || S[i] == '+')) ++i;
    size_t ExpDigits = 0;
    while (i < S.size() && S[i] >= '0' && S[i] <= '9') ++i, ++ExpDigits;
    if (ExpDigits == 0) return false;
  }
  // The scan has to reach the end by itself, because from_chars alone would also take words such
  // as inf and nan. Trailing blanks fail here as well.
  if (i != S.size()) return false;
  if (Plus) ++Start;  // from_chars takes no plus sign
  F V{};
  const auto [Ptr, Ec] = std::from_chars(S.data() + Start, S.data() + S.size(), V);
  // A number too large for F, such as 1e999, is refused here and leaves Value as it was.
  if (Ec != std::errc() || Ptr != S.data() + S.size()) return false;
  Value = V;
  return true;
}

// Value becomes 0 when the word is missing or malformed, so an old value does not survive a failed
// read. A missing word arrives as an empty text and gives Code 1.
template <typename Int>
bool ExtractWordInteger(int N, const std::string& S, const TCharSet& Delims, Int& Value, int& Code) {
  Int V = 0;
  Code = ValInteger(ExtractWord(N, S, Delims), V);
  Value = Code == 0 ? V : 0;
  return Code == 0;
}

// Failure stores 0 here too, so only the returned flag tells a real zero from a bad word.
template <typename F>
bool ExtractWordFloat(int N, const std::string& S, const TCharSet& Delims, F& Value) {
  F V{};
  const bool Ok = ValFloat(ExtractWord(N, S, Delims), V);
  Value = Ok ? V : 0;
  return Ok;
}

// Hours do not wrap at a full day: 90061001 ms gives 25 hours, 1 minute, 1 second and 1 ms. Each
// remainder passes on to the next smaller unit.
TTimeOfDay MillisecondsToTime64(uint64_t Ms) {
  TTimeOfDay T;
  const uint64_t Hours = Ms / 3600000;
  T.Hour = static_cast<uint32_t>(std::min<uint64_t>(Hours, UINT32_MAX));
  Ms %= 3600000;
  T.Minute = static_cast<uint16_t>(Ms / 60000);
  Ms %= 60000;
  T.Second = static_cast<uint16_t>(Ms / 1000);
  T.MSec = static_cast<uint16_t>(Ms % 1000);
  return T;
}

// Truncation to a whole number for values that may be huge or not numbers at all.
int64_t TruncClamped(double V) {
  if (std::isnan(V)) return 0;
  // The bounds lie just inside the 64-bit range, because converting a double beyond that range is
  // undefined.
  if (V >= 9.2e18) return INT64_C(9200000000000000000);
  if (V <= -9.2e18) return -INT64_C(9200000000000000000);
  return static_cast<int64_t>(std::trunc(V));
}

}  // namespace

TCharSet MakeCharSet(std::string_view Chars) {
  TCharSet Set;
  char32_t C;
  for (size_t Pos = 0; Pos < Chars.size();) {
    Pos += DecodeAt(Chars, Pos, C);
    // Characters from 256 up have no place in the set and are dropped silently.
    if (C < 256) Set.set(C);
  }
  return Set;
}

// ---- Times ----

std::string FormatTimeOfDay(const std::string& Format, const TTimeOfDay& T) {
  std::string R;
  size_t i = 0;
  while (i < Format.size()) {
    const char C = Format[i];
    const char Lower = static_cast<char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
    // Quoted text is copied without its quotes, so its letters are not taken for time fields. With
    // no closing quote the rest of the format is literal.
    if (C == '"' || C == '\'') {
      const size_t Close = Format.find(C, i + 1);
      const size_t End = Close == std::string::npos ? Format.size() : Close;
      R.append(Format, i + 1, End - i - 1);
      i = Close == std::string::npos ? End : End + 1;
      continue;
    }
    if (Lower != 'h' && Lower != 'n' && Lower != 'm' && Lower != 's' && Lower != 'z') {
      R += C;
      ++i;
      continue;
    }
    // A run of one letter, in either case, forms a single field whose length sets the padding: for
    // hour 7, h gives 7 and hh gives 07.
    size_t Run = 1;
    while (i + Run < Format.size() && (Format[i + Run] | 0x20) == Lower) ++Run;
    i += Run;
    switch (Lower) {
      case 'h':
        R += Run >= 2 ? fmt::format("{:02d}", T.Hour) : fmt::format("{}", T.Hour);
        break;
      case 'n':
      // Both n and m mean minutes, as a time of day has no month to confuse them with.
      case 'm':
        R += Run >= 2 ? fmt::format("{:02d}", T.Minute) : fmt::format("{}", T.Minute);
        break;
      case 's':
        R += Run >= 2 ? fmt::format("{:02d}", T.Second) : fmt::format("{}", T.Second);
        break;
      // Only z gets here. Three or more letters pad to three digits, so 5 ms reads 005 with zzz
      // and 5 with z.
      default:
        R += Run >= 3 ? fmt::format("{:03d}", T.MSec) : fmt::format("{}", T.MSec);
        break;
    }
  }
  return R;
}

TTimeOfDay MillisecondsToTime(uint32_t Ms) { return MillisecondsToTime64(Ms); }

std::string SecondsToTimeStr(bool WithMilliseconds, double Seconds) {
  // Negative and absurd durations show as zero and as a bounded number of hours.
  const double Ms = std::nearbyint(Seconds * 1000);
  // The comparison is negated so that NaN also ends up as zero. The cap of 1e15 ms is about 277
  // million hours, which still fits the 32-bit hour field.
  const uint64_t Whole = !(Ms > 0) ? 0 : Ms > 1e15 ? UINT64_C(1000000000000000) : static_cast<uint64_t>(Ms);
  // The milliseconds form is used for this one text only; the program-wide format stays.
  return FormatTimeOfDay(WithMilliseconds ? "hh:nn:ss.zzz" : LongTimeFormat, MillisecondsToTime64(Whole));
}

std::string SecondsToMinSecHundredths(float Seconds) {
  // Infinity and NaN show as zero.
  double S = std::isfinite(Seconds) ? static_cast<double>(Seconds) : 0.0;
  const bool Negative = S < 0;
  S = std::fabs(S);
  // Minutes, then seconds with their hundredths after an apostrophe ("0:03'00" is three
  // seconds). Rounded to the nearest hundredth: 1.12 s held as 1.1199999 still reads 0:01'12.
  const int64_t Total = TruncClamped(S * 100 + 0.5);
  // 75.5 s makes 7550 hundredths, which split into minute 1, second 15 and hundredth 50 and read
  // 1:15'50.
  const int64_t Minutes = Total / 6000;
  const int64_t Secs = Total / 100 % 60;
  const int64_t Hundredths = Total % 100;
  return fmt::format("{}{}:{:02d}'{:02d}", Negative ? "-" : "", Minutes, Secs, Hundredths);
}

std::string FormatDuration(double Days) {
  // H is what remains after whole days: 1.5 days are 36 hours, so H is 12.
  const int64_t H = TruncClamped(Days * 24) % 24;
  if (Days < 1) {
    const int64_t M = TruncClamped(Days * 1440) % 60;
    const int64_t S = TruncClamped(Days * 86400) % 60;
    return fmt::format("{:02d}:{:02d}:{:02d}", H, M, S);
  }
  // The calendar is approximate: a year has 365 days, a month is a twelfth of that, and the rest
  // of a month is scaled to 31 days. 40 days are about 1.315 months, and 0.315 times 31 truncates
  // to 9, so the text says 1 month and 9 days.
  const double Y = Days / 365;
  const double FracY = Y - std::trunc(Y);
  const double MonthsF = FracY * 12;
  const int64_t Years = TruncClamped(Y);
  const int64_t Months = TruncClamped(MonthsF);
  const int64_t DaysN = TruncClamped((MonthsF - std::trunc(MonthsF)) * 31);
  if (Years >= 1)
    return fmt::format("{} Year{} - {} Mounth{}", Years, PluralSuffix(Years), Months, PluralSuffix(Months));
  if (Months == 0) return fmt::format("{} Day{} - {} Hour{}", DaysN, PluralSuffix(DaysN), H, PluralSuffix(H));
  return fmt::format("{} Month{} - {} Day{}", Months, PluralSuffix(Months), DaysN, PluralSuffix(DaysN));
}

// ---- The binary string form ----

void WriteUnicodeString(TStream& F, const std::string& S) {
  // The prefix written below counts UTF-16 units, not characters or bytes, and no terminator
  // follows the text. Ab is stored as the bytes 02 00 00 00 41 00 62 00.
  const std::u16string U = platform::Utf8ToUtf16(S);
  // ReadUnicodeString takes the count as a signed 32-bit number, so a larger one could not be read
  // back. The check comes before the write, so a refused string leaves nothing in the stream.
  if (U.size() > static_cast<size_t>(INT32_MAX)) throw EWriteError("Stream write error");
  std::string Bytes;
  Bytes.reserve(4 + 2 * U.size());
  const auto Count = static_cast<uint32_t>(U.size());
  for (int k = 0; k < 4; ++k) Bytes += static_cast<char>((Count >> (8 * k)) & 0xFF);
  for (const char16_t Unit : U) {
    Bytes += static_cast<char>(Unit & 0xFF);
    Bytes += static_cast<char>(Unit >> 8);
  }
  F.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

std::string ReadUnicodeString(TStream& F) {
  unsigned char CountBytes[4];
  F.ReadBuffer(CountBytes, 4);
  // Shifting single bytes together makes the result independent of the byte order of the machine.
  const auto Count = static_cast<int32_t>(static_cast<uint32_t>(CountBytes[0]) | static_cast<uint32_t>(CountBytes[1]) << 8 |
                                          static_cast<uint32_t>(CountBytes[2]) << 16 |
                                          static_cast<uint32_t>(CountBytes[3]) << 24);
  // An empty string consists of its four count bytes alone, and the stream is already past them.
  if (Count == 0) return {};
  // A broken file must not make us allocate gigabytes or read a length that cannot be there.
  if (Count < 0 || 2 * static_cast<int64_t>(Count) > F.Size() - F.Position()) throw EReadError("Stream read error");
  std::string Bytes(2 * static_cast<size_t>(Count), '\0');
  F.ReadBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  std::u16string U(static_cast<size_t>(Count), u'\0');
  // The casts through unsigned char keep a byte of 80 hex or more from being sign-extended into
  // the other half of the unit.
  for (size_t k = 0; k < U.size(); ++k)
    U[k] = static_cast<char16_t>(static_cast<unsigned char>(Bytes[2 * k]) |
                                 static_cast<unsigned char>(Bytes[2 * k + 1]) << 8);
  return platform::Utf16ToUtf8(U);
}

void StrToWideBuffer(const std::string& S, char16_t* Dest, int MaxLen) {
  // Dest needs room for MaxLen units plus the terminator, so even MaxLen 0 writes one unit.
  if (MaxLen < 0 || Dest == nullptr) return;
  const std::u16string U = platform::Utf8ToUtf16(S);
  size_t N = std::min(U.size(), static_cast<size_t>(MaxLen));
  // A cut right after a high surrogate would leave half a character, so that unit is dropped too.
  if (N > 0 && N < U.size() && U[N - 1] >= 0xD800 && U[N - 1] <= 0xDBFF) --N;
  std::copy_n(U.data(), N, Dest);
  Dest[N] = 0;
}

// ---- Numbers ----

std::string FloatToStrFixedPrec(int Precision, int Digits, double X) {
  if (!std::isfinite(X)) return NonFinite(X);
  Precision = std::clamp(Precision, 1, 18);
  Digits = std::clamp(Digits, 0, 18);
  const char Sep = DecimalSeparator();
  // First the digits that a double really holds (15, or more when asked for), which turns
  // 1.00499999999999989 back into 1.005; then one rounding to the shown digits, so that a
  // smaller precision never rounds twice.
  TDecimal D = DecimalOf(X, std::max(Precision, 15));
  // D.Exp digits stand before the point, so D.Exp + Digits is the number of digits to show. For
  // 1.005 with two decimals that is 3, and 1005 becomes 101, shown as 1.01. For 0.0004 it is -1,
  // which clears the digits.
  if (!D.Digits.empty()) RoundDigits(D, std::min(Precision, D.Exp + Digits));
  std::string R;
  if (D.Digits.empty()) {  // also a negative value that rounds to zero: no minus sign
    R = "0";
    if (Digits > 0) R += Sep + std::string(static_cast<size_t>(Digits), '0');
    return R;
  }
  if (D.Negative) R = "-";
  if (D.Exp > Precision) {
    // More integer digits than the precision holds: the scientific form.
    std::string M = D.Digits;
    // RoundDigits dropped trailing zeros, and this puts them back so that the mantissa has
    // Precision digits. 12345 with Precision 3 gives 1.23E+04.
    M.resize(static_cast<size_t>(Precision), '0');
    R += M[0];
    if (Precision > 1) R += Sep + M.substr(1);
    return R + ExponentText(D.Exp - 1, true, 2);
  }
  // Positions outside the stored digits read as zero. For 0.05, Digits is 5 and Exp is -1, so the
  // first decimal asks for index -1 and gets 0, and the second gets the 5.
  auto DigitAt = [&](int Index) {
    return Index >= 0 && Index < static_cast<int>(D.Digits.size()) ? D.Digits[static_cast<size_t>(Index)] : '0';
  };
  if (D.Exp <= 0)
    R += '0';
  else
    for (int i = 0; i < D.Exp; ++i) R += DigitAt(i);
  if (Digits > 0) {
    R += Sep;
    for (int k = 0; k < Digits; ++k) R += DigitAt(D.Exp + k);
  }
  return R;
}

std::string FloatToStrFixed(int Digits, double X) { return FloatToStrFixedPrec(15, Digits, X); }

// Precision doubles as the field width. A text longer than that is returned without padding and is
// not cut.
std::string FloatToStrFixedWidth(int Precision, int Digits, double X) {
  const std::string S = FloatToStrFixedPrec(Precision, Digits, X);
  return Blanks(Precision - static_cast<int>(S.size())) + S;
}

std::string LostRayLimitText(double Percent) {
  // The limit is stored as a single: 0.1 comes back as 0.100000001.
  return FloatToStrTrimmed(2, static_cast<long double>(static_cast<float>(Percent)));
}

std::string FloatToStrTrimmed(int Decimals, long double X) {
  X = RoundToDigits(Decimals, X);
  if (!std::isfinite(X)) return NonFinite(static_cast<double>(X));
  constexpr int Precision = 18;
  const char Sep = DecimalSeparator();
  const TDecimal D = DecimalOf(X, Precision);
  // Empty digits mean zero, and returning here also drops the sign of a negative value that was
  // rounded away.
  if (D.Digits.empty()) return "0";
  std::string R = D.Negative ? "-" : "";
  // Plain notation reaches from 0.0001 up to 18 integer digits. 0.00001, if Decimals keeps it, has
  // Exp -4 and reads 1E-5.
  if (D.Exp > Precision || D.Exp < -3) {
    R += D.Digits[0];
    if (D.Digits.size() > 1) R += Sep + D.Digits.substr(1);
    return R + ExponentText(D.Exp - 1, false, 0);
  }
  if (D.Exp <= 0) {
    R += '0';
    R += Sep;
    R += std::string(static_cast<size_t>(-D.Exp), '0') + D.Digits;
  } else if (static_cast<int>(D.Digits.size()) <= D.Exp) {
    // Digits carries no trailing zeros, so 1200 is held as 12 with Exp 4 and gets its two zeros
    // back here.
    R += D.Digits + std::string(static_cast<size_t>(D.Exp) - D.Digits.size(), '0');
  } else {
    R += D.Digits.substr(0, static_cast<size_t>(D.Exp)) + Sep + D.Digits.substr(static_cast<size_t>(D.Exp));
  }
  return R;
}

std::string FormatFloatAligned(int Width, int Decimals, int TailWidth, long double Value) {
  std::string Text;
  // Negative infinity is shown as stars in the shape of a number, such as *.** for two decimals.
  // Positive infinity and NaN go on to FloatToStrFixed and read INF and NAN.
  if (std::isinf(Value) && Value < 0) {
    Text = "*";
    if (Decimals > 0) {
      Text += DecimalSeparator();
      Text.append(static_cast<size_t>(Decimals), '*');
    }
  } else {
    Text = FloatToStrFixed(Decimals, static_cast<double>(Value));
  }
  return AlignOnSeparator(std::move(Text), Width, TailWidth);
}

// Trimming comes first because blanks already in the text would count towards the width and shift
// the separator.
std::string AlignNumberText(const std::string& Text, int Width, int TailWidth) {
  return AlignOnSeparator(TrimStr(Text), Width, TailWidth);
}

std::string IntToStrBlank(int64_t Value, int Width) {
  if (Width <= 0) return {};
  // fmt exceeds the field when the number is longer than Width, and the resize then keeps the
  // first Width characters: 12345 at Width 3 gives 123.
  std::string S = fmt::format("{:>{}}", Value, Width);
  S.resize(static_cast<size_t>(Width));
  return S;
}

std::string IntToStrWidth(int64_t Value, int Width) { return IntToStrBlank(Value, Width); }

std::string IntToStrZero(int64_t Value, int Width) {
  std::string S = IntToStrBlank(Value, Width);
  size_t Blanks = 0;
  while (Blanks < S.size() && S[Blanks] == ' ') ++Blanks;
  // For -5 at Width 4 this makes 00-5, and the swap below turns it into -005.
  std::fill_n(S.begin(), Blanks, '0');
  // A negative number keeps its sign in front of the zeros ("-05", not "0-5").
  if (Blanks > 0 && Blanks < S.size() && S[Blanks] == '-') std::swap(S[0], S[Blanks]);
  return S;
}

std::string PadOrCutRight(const std::string& S, int N) {
  if (N <= 0) return {};
  const size_t Len = CharCount(S);
  // N counts characters, so ByteOffset has to find the byte to cut at, which keeps multi-byte
  // letters whole.
  if (Len >= static_cast<size_t>(N)) return S.substr(0, ByteOffset(S, static_cast<size_t>(N)));
  return S + Blanks(N - static_cast<int>(Len));
}

std::string PadOrCutLeft(const std::string& S, int N) {
  if (N <= 0) return {};
  const size_t Len = CharCount(S);
  // Skipping the first Len - N characters keeps the last N.
  if (Len >= static_cast<size_t>(N)) return S.substr(ByteOffset(S, Len - static_cast<size_t>(N)));
  return Blanks(N - static_cast<int>(Len)) + S;
}

// Control characters such as tabs and line breaks go as well as blanks. The cast matters: as
// signed values, the bytes of multi-byte characters would be negative and count as blanks.
std::string TrimLeftStr(const std::string& S) {
  size_t i = 0;
  while (i < S.size() && static_cast<unsigned char>(S[i]) <= ' ') ++i;
  return S.substr(i);
}

std::string TrimStr(const std::string& S) {
  std::string R = TrimLeftStr(S);
  while (!R.empty() && static_cast<unsigned char>(R.back()) <= ' ') R.pop_back();
  return R;
}

std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> Lines;
  size_t Start = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\r' && Text[i] != '\n') continue;
    Lines.push_back(Text.substr(Start, i - Start));
    // CR LF is a single break, while a lone CR or a lone LF is a break of its own.
    if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    Start = i + 1;
  }
  // Text after the last break is a line too, but a break at the very end adds no empty line. Empty
  // lines in between are kept.
  if (Start < Text.size()) Lines.push_back(Text.substr(Start));
  return Lines;
}

// ---- Words ----

int WordCount(const std::string& S, const TCharSet& Delims) { return static_cast<int>(Words(S, Delims).size()); }

std::string ExtractWord(int N, const std::string& S, const TCharSet& Delims) {
  if (N < 1) return {};
  const auto W = Words(S, Delims);
  // Words are numbered from 1. A number past the last word gives an empty text, which the number
  // readers then reject.
  if (static_cast<size_t>(N) > W.size()) return {};
  const TWordRange& R = W[static_cast<size_t>(N) - 1];
  return S.substr(R.Start, R.End - R.Start);
}

std::string DeleteWord(int N, const std::string& S, const TCharSet& Delims) {
  if (N < 1) return S;
  const auto W = Words(S, Delims);
  if (static_cast<size_t>(N) > W.size()) return S;
  const TWordRange& R = W[static_cast<size_t>(N) - 1];
  // The delimiters before the word stay and those after it go, so removing word 2 from "a  b  c"
  // leaves "a  c".
  return S.substr(0, R.Start) + S.substr(SkipDelims(S, R.End, Delims));
}

std::string DeleteFirstWord(const std::string& S, const TCharSet& Delims) {
  const auto W = Words(S, Delims);
  if (W.empty()) return {};
  // Delimiters in front of the first word vanish too, unlike in DeleteWord. The result starts with
  // the second word or is empty.
  return S.substr(SkipDelims(S, W[0].End, Delims));
}

std::string DeleteFirstWords(int N, const std::string& S, const TCharSet& Delims) {
  std::string R = S;
  // The loop stops early once nothing is left, and an N of 0 or less returns S unchanged.
  for (int i = 0; i < N && !R.empty(); ++i) R = DeleteFirstWord(R, Delims);
  return R;
}

bool ExtractWordInt(int N, const std::string& S, const TCharSet& Delims, int32_t& Value, int& Code) {
  return ExtractWordInteger(N, S, Delims, Value, Code);
}

bool ExtractWordInt64(int N, const std::string& S, const TCharSet& Delims, int64_t& Value, int& Code) {
  return ExtractWordInteger(N, S, Delims, Value, Code);
}

bool ExtractWordSingle(int N, const std::string& S, const TCharSet& Delims, float& Value) {
  return ExtractWordFloat(N, S, Delims, Value);
}

bool ExtractWordDouble(int N, const std::string& S, const TCharSet& Delims, double& Value) {
  return ExtractWordFloat(N, S, Delims, Value);
}

// Commas become points in the whole text before it is split, so a comma in Delims no longer
// separates words here.
bool ExtractWordSingleComma(int N, const std::string& S, const TCharSet& Delims, float& Value) {
  return ExtractWordFloat(N, ReplaceChar(S, ',', '.'), Delims, Value);
}

bool ExtractWordDoubleComma(int N, const std::string& S, const TCharSet& Delims, double& Value) {
  return ExtractWordFloat(N, ReplaceChar(S, ',', '.'), Delims, Value);
}

std::string CutDelimitedText(std::string& S, const TCharSet& Delims, int N) {
  if (N < 1) return {};
  // Delimiters pair up as opening and closing ones, so text N lies between delimiter 2N - 1 and
  // delimiter 2N.
  const int64_t Wanted = 2 * static_cast<int64_t>(N);
  int64_t Seen = 0;
  size_t Open = 0;
  char32_t C;
  for (size_t Pos = 0; Pos < S.size();) {
    const size_t Len = DecodeAt(S, Pos, C);
    if (IsDelim(C, Delims)) {
      ++Seen;
      if (Seen == Wanted - 1) Open = Pos + Len;
      if (Seen == Wanted) {
        std::string Result = S.substr(Open, Pos - Open);
        // Everything through the closing delimiter is removed, earlier pairs included. With quotes
        // as delimiters and N 1, x"a"y returns a and leaves y in S. If there are too few
        // delimiters, S is not changed.
        S.erase(0, Pos + Len);
        return Result;
      }
    }
    Pos += Len;
  }
  return {};
}

// ---- Replacing ----

std::string ReplaceCharsInSet(const std::string& S, const TCharSet& CharSet, char32_t NewChar) {
  // Characters outside the set are copied as their original bytes. The result can differ from S in
  // byte length, since NewChar may need more or fewer bytes than what it replaces.
  std::string R;
  R.reserve(S.size());
  char32_t C;
  for (size_t Pos = 0; Pos < S.size();) {
    const size_t Len = DecodeAt(S, Pos, C);
    if (IsDelim(C, CharSet))
      AppendUtf8(R, NewChar);
    else
      R.append(S, Pos, Len);
    Pos += Len;
  }
  return R;
}

std::string ReplaceChar(const std::string& S, char32_t OldChar, char32_t NewChar) {
  std::string R;
  R.reserve(S.size());
  char32_t C;
  for (size_t Pos = 0; Pos < S.size();) {
    const size_t Len = DecodeAt(S, Pos, C);
    // Compare whole sequences, so that a stray byte never matches a character above 127.
    if (C == OldChar && (Len > 1 || C < 0x80))
      AppendUtf8(R, NewChar);
    else
      R.append(S, Pos, Len);
    Pos += Len;
  }
  return R;
}

std::string SpacesToNonBreaking(const std::string& S) { return ReplaceChar(S, U' ', U'\u00A0'); }

// ---- Miscellaneous ----

std::string PluralSuffix(int64_t Count) { return Count == 1 || Count == -1 ? "" : "s"; }

std::string ShortenPath(const std::string& Path, int MaxLen) {
  const size_t Len = CharCount(Path);
  // A MaxLen above 14 leaves Room at 9 or more after a drive and the three dots, so the unsigned
  // subtraction below cannot wrap.
  if (MaxLen <= 14 || Len <= static_cast<size_t>(MaxLen)) return Path;
  // Paths here use "/"; a stored Windows path with "\" shortens the same way. A drive ("C:\" or
  // "C:/") stays in front; a path from the root simply loses its head.
  std::string Drive;
  if (Path.size() >= 3 && Path[1] == ':' && (Path[2] == '\\' || Path[2] == '/')) Drive = Path.substr(0, 3);
  const size_t Room = static_cast<size_t>(MaxLen) - Drive.size() - 3;
  // The longest tail that starts at a separator and fits.
  for (size_t Pos = Drive.size(); Pos < Path.size(); ++Pos) {
    if (Path[Pos] != '/' && Path[Pos] != '\\') continue;
    // Separators are tried from the left, so the first tail that fits is the longest.
    // C:/projects/lens/a.txt at MaxLen 20 has Room 14; the 11 characters of /lens/a.txt fit, and
    // the result is C:/.../lens/a.txt.
    if (CharCount(std::string_view(Path).substr(Pos)) <= Room) return Drive + "..." + Path.substr(Pos);
  }
  // Even the file name is too long: keep as much of its end as fits.
  return Drive + "..." + Path.substr(ByteOffset(Path, Len - Room));
}

std::string FormatByteSize(long double Bytes) {
  static constexpr const char* Units[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB", "ZB", "YB"};
  constexpr int LastUnit = static_cast<int>(std::size(Units)) - 1;
  long double V = Bytes;
  int Step = 0;
  // The unit changes only at 1024 times 1024, which keeps more digits in view without decimals:
  // 1048575 stays in B, and 1048576 becomes 1024 kB.
  while (V >= 1048576 && Step < LastUnit) {
    V /= 1024;
    ++Step;
  }
  // Adding 0.0 turns a negative zero, as rounded from -0.3, into plain zero, so no minus sign
  // shows.
  return fmt::format("{:.0f}", std::nearbyint(V) + 0.0L) + " " + Units[Step];
}

// Reads one number of a bracketed triplet such as (1,2,3). Component 1 drops the first character
// of Text and component 3 the last, whatever they are. Value is written only on success.
bool ParseInchTripletComponent(int Component, const std::string& Text, double& Value) {
  const size_t First = Text.find(',');
  if (First == std::string::npos) return false;
  std::string Part;
  switch (Component) {
    case 1:
      Part = Text.substr(std::min<size_t>(1, First), First - std::min<size_t>(1, First));
      break;
    case 2: {
      const size_t Second = Text.find(',', First + 1);
      if (Second == std::string::npos) return false;
      Part = Text.substr(First + 1, Second - First - 1);
      break;
    }
    case 3: {
      const size_t Last = Text.rfind(',');
      // At least one character must follow the last comma, or the length computed below would
      // wrap.
      if (Last + 1 >= Text.size()) return false;
      Part = Text.substr(Last + 1, Text.size() - Last - 2);
      break;
    }
    default:
      return false;
  }
  double V = 0;
  if (!ValFloat(Part, V)) return false;
  // The factor converts inches to metres, so component 2 of (1,2,3) gives 0.0508.
  Value = V * 0.0254;
  return true;
}

int CompareStringsLogical(const std::vector<std::string>& List, int I, int J) {
  // at() throws for an index outside the list. A negative index throws too, because the cast makes
  // it a huge unsigned number.
  return platform::CompareNatural(List.at(static_cast<size_t>(I)), List.at(static_cast<size_t>(J)));
}

std::string BadSearchPatternMessage(const std::string& Pattern, const std::string& Reason,
                                    int64_t ErrorOffset) {
  // ErrorOffset counts from 0 and the message counts from 1.
  return "The search text is not a valid regular expression:\r\n" + Pattern + "\r\n" + Reason +
         " (at character " + std::to_string(ErrorOffset + 1) + ").";
}

std::string PointToStr(int Decimals, double X, double Y, double Z) {
  // With a decimal separator other than a point, semicolons part the coordinates, because a comma
  // could be taken for part of a number.
  const char* Sep = DecimalSeparator() == '.' ? ", " : "; ";
  return "(x,y,z) = (" + FloatToStrFixed(Decimals, X) + Sep + FloatToStrFixed(Decimals, Y) + Sep +
         FloatToStrFixed(Decimals, Z) + ")";
}

// Bytes of multi-byte characters lie outside A to Z and stay as they are, so UTF-8 text keeps its
// length and its other letters.
std::string AsciiLowerCase(std::string S) {
  for (char& C : S)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return S;
}

std::string AsciiUpperCase(std::string S) {
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return S;
}

}  // namespace telvo
