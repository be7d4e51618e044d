#pragma once
// Formatting of numbers into text columns, of times and sizes, word splitting of keyword-led
// lines, the string form of the binary files and the other text helpers that the whole program
// shares. Texts are UTF-8; "characters" below are Unicode code points.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace telvo {

class TStream;

// A set of 8-bit characters: the delimiters of the word routines. Characters above 255 are
// never in a set.
using TCharSet = std::bitset<256>;
// The set of the characters of Chars (UTF-8; those above 255 are left out).
TCharSet MakeCharSet(std::string_view Chars);

// ---- Times ----

struct TTimeOfDay {
  uint32_t Hour = 0;  // not limited to 23: durations of a day and more keep their hours
  uint16_t Minute = 0, Second = 0, MSec = 0;
};

// The program-wide long time format. Tokens: h/hh hours, n/nn (or m/mm) minutes, s/ss seconds
// (the doubled forms with a leading zero), z milliseconds without and zzz with leading zeros;
// text in single or double quotes and every other character are copied.
extern std::string LongTimeFormat;
std::string FormatTimeOfDay(const std::string& Format, const TTimeOfDay& T);

// Hours Ms div 3600000, then minutes, seconds and milliseconds of the rest.
TTimeOfDay MillisecondsToTime(uint32_t Ms);
// The time of round(Seconds * 1000) ms in "hh:nn:ss.zzz" with the flag, else in LongTimeFormat.
std::string SecondsToTimeStr(bool WithMilliseconds, double Seconds);
// "m:ss'hh": whole minutes, two-digit seconds and hundredths, rounded to the hundredth.
std::string SecondsToMinSecHundredths(float Seconds);
// A duration in days as "hh:nn:ss" below a day, else in years and months, months and days, or
// days and hours.
std::string FormatDuration(double Days);

// ---- The string form of the binary files: a 32-bit count of UTF-16 units, then the units ----

void WriteUnicodeString(TStream& F, const std::string& S);
// Raises EReadError when the count is negative or runs past the end of the stream.
std::string ReadUnicodeString(TStream& F);

// Copies at most MaxLen UTF-16 units of S and a terminating zero into Dest (MaxLen + 1 units).
// A surrogate pair is never cut in half.
void StrToWideBuffer(const std::string& S, char16_t* Dest, int MaxLen);
template <std::size_t N>
void StrToWideBuffer(const std::string& S, char16_t (&Dest)[N]) {
  static_assert(N > 0);
  StrToWideBuffer(S, Dest, static_cast<int>(N - 1));
}

// ---- Numbers ----

// Fixed-point text with Digits (0..18) decimals after rounding to 15 significant digits, with the
// current decimal separator. Values with more than 15 integer digits switch to the scientific
// form "1.00000000000000E+20". NaN and infinities give "NAN", "INF" and "-INF".
std::string FloatToStrFixed(int Digits, double X);
// The same with Precision (1..18) significant digits.
std::string FloatToStrFixedPrec(int Precision, int Digits, double X);
// As FloatToStrFixedPrec, with blanks in front up to Precision characters.
std::string FloatToStrFixedWidth(int Precision, int Digits, double X);
// "(x,y,z) = (x, y, z)", the separator following the current decimal separator.
std::string PointToStr(int Decimals, double X, double Y, double Z);
// X rounded to Decimals decimals, in the shortest form with up to 18 significant digits.
std::string FloatToStrTrimmed(int Decimals, long double X);
// A lost-ray limit in percent as the cancel messages state it: whole numbers as they are, a limit
// below one per cent (or between whole numbers) with up to two decimals, so that 0.1 % does not
// read as "0 %".
std::string LostRayLimitText(double Percent);

// Value with Decimals decimals, blanks appended until TailWidth characters follow the decimal
// separator (or would follow it), then blanks in front up to Width: the separators of a column
// line up when every row uses the same Width and TailWidth. Negative infinity shows as stars.
std::string FormatFloatAligned(int Width, int Decimals, int TailWidth, long double Value);
// Text, trimmed, aligned as FormatFloatAligned aligns its number.
std::string AlignNumberText(const std::string& Text, int Width, int TailWidth);

// Value right-aligned in Width characters and cut to Width: with leading zeros, or with blanks.
std::string IntToStrZero(int64_t Value, int Width);
std::string IntToStrBlank(int64_t Value, int Width);
std::string IntToStrWidth(int64_t Value, int Width);

// S cut to its first N characters, or blanks appended up to N.
std::string PadOrCutRight(const std::string& S, int N);
// Blanks in front up to N, or the last N characters of a longer S.
std::string PadOrCutLeft(const std::string& S, int N);
// S with the ASCII letters in lower or upper case; other bytes (UTF-8 included) unchanged. For
// names that compare without case: file names, keywords, class names.
std::string AsciiLowerCase(std::string S);
std::string AsciiUpperCase(std::string S);

// S without leading and trailing (or only leading) blanks and control characters.
std::string TrimStr(const std::string& S);
std::string TrimLeftStr(const std::string& S);
// The lines of Text, ended by CR LF, LF or CR; a line end at the very end opens no further line.
std::vector<std::string> SplitLines(const std::string& Text);

// ---- Words: runs of characters outside a delimiter set; N counts from 1 ----

int WordCount(const std::string& S, const TCharSet& Delims);
// The N-th word, empty when there are fewer words.
std::string ExtractWord(int N, const std::string& S, const TCharSet& Delims);
// S without its N-th word and the delimiters that follow it.
std::string DeleteWord(int N, const std::string& S, const TCharSet& Delims);
// S from its second word on.
std::string DeleteFirstWord(const std::string& S, const TCharSet& Delims);
std::string DeleteFirstWords(int N, const std::string& S, const TCharSet& Delims);

// The N-th word as a whole number (decimal, or hexadecimal after "$" or "0x"). True when the
// whole word converted; else Code is the 1-based position of the first bad character.
bool ExtractWordInt(int N, const std::string& S, const TCharSet& Delims, int32_t& Value, int& Code);
bool ExtractWordInt64(int N, const std::string& S, const TCharSet& Delims, int64_t& Value, int& Code);
// The N-th word as a floating-point number with a decimal point.
bool ExtractWordSingle(int N, const std::string& S, const TCharSet& Delims, float& Value);
bool ExtractWordDouble(int N, const std::string& S, const TCharSet& Delims, double& Value);
// The same after every comma of S became a point, so that a decimal comma is accepted.
bool ExtractWordSingleComma(int N, const std::string& S, const TCharSet& Delims, float& Value);
bool ExtractWordDoubleComma(int N, const std::string& S, const TCharSet& Delims, double& Value);

// The text between the N-th pair of delimiter characters of S; S loses everything up to and
// including the closing delimiter. Without such a pair the result is empty and S stays as it is.
std::string CutDelimitedText(std::string& S, const TCharSet& Delims, int N);

// ---- Replacing ----

std::string ReplaceCharsInSet(const std::string& S, const TCharSet& CharSet, char32_t NewChar);
std::string ReplaceChar(const std::string& S, char32_t OldChar, char32_t NewChar);
// Every blank becomes a non-breaking space (U+00A0).
std::string SpacesToNonBreaking(const std::string& S);

// ---- Miscellaneous ----

// "" for 1 and -1, else "s".
std::string PluralSuffix(int64_t Count);
// A path longer than MaxLen (> 14) as drive + "..." + the longest tail from a folder separator
// that fits in MaxLen characters.
std::string ShortenPath(const std::string& Path, int MaxLen);
// "1024 kB": the size divided by 1024 while it is 1048576 or more, rounded, with its unit.
std::string FormatByteSize(long double Bytes);
// Component 1, 2 or 3 of a triple "(x,y,z)" in inches, converted to metres.
bool ParseInchTripletComponent(int Component, const std::string& Text, double& Value);
// Natural order of List[I] and List[J] (numbers inside names compare by value): <0, 0 or >0.
int CompareStringsLogical(const std::vector<std::string>& List, int I, int J);
// The message for a search pattern that is not a valid regular expression: the pattern, the
// matcher's Reason and the character (ErrorOffset + 1) where it stopped.
std::string BadSearchPatternMessage(const std::string& Pattern, const std::string& Reason,
                                    int64_t ErrorOffset);

}  // namespace telvo
