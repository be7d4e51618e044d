/*
 * Keeps a text library of spectra and gains and turns it into entries for the source editors.
 * Loading calls reading, which first writes a built-in default library if the file is absent, then
 * decodes the bytes and hands the lines to the parser. The parser returns either the complete
 * entries or a message with line and column, and loading shows that message to the user. The
 * default writer and the parser share one four-line entry format, so a change to one needs the
 * same change in the other.
 */
#include "sources/SpectrumGainFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fmt/format.h>

#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "platform/TextCodec.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace {

const TCharSet& WordDelims() {
  // Tab, blank and the no-break space (U+00A0, two bytes in UTF-8: the set holds single bytes,
  // so the no-break space is turned into a blank before splitting).
  static const TCharSet Set = MakeCharSet("\t ");
  // Built once, on the first call. WordStart and the parser's word functions must split by this
  // same set, or a word's number would no longer lead to its offset.
  return Set;
}

// Run before any splitting. It shortens the text by one byte per replaced character, so offsets
// must be taken from the converted line.
std::string NoBreakToBlank(const std::string& S) { return ReplaceChar(S, U'\u00A0', U' '); }

// The text between the first and second double quote; empty with fewer than two quotes.
std::string QuotedText(const std::string& Line) {
  const auto A = Line.find('"');
  if (A == std::string::npos) return {};
  const auto B = Line.find('"', A + 1);
  if (B == std::string::npos) return {};
  return Line.substr(A + 1, B - A - 1);
}

// Pairs are taken from the left, so three backslashes give a break and one remaining backslash; a
// single backslash is kept as it is.
std::string ConvertLineBreaks(std::string S) {
  std::string Out;
  for (std::size_t i = 0; i < S.size(); ++i) {
    if (S[i] == '\\' && i + 1 < S.size() && S[i + 1] == '\\') {
      Out += "\n\r";
      ++i;
    } else {
      Out += S[i];
    }
  }
  return Out;
}

// Byte offset of the N-th word (from 1) in S, or npos.
std::size_t WordStart(const std::string& S, int N) {
  const TCharSet& D = WordDelims();
  int Count = 0;
  bool InWord = false;
  for (std::size_t i = 0; i < S.size(); ++i) {
    const bool Delim = D.test(static_cast<unsigned char>(S[i]));
    // The count rises only where a word begins, because InWord stops the test before the
    // increment. For "45.0  55.0" and N = 2 the result is 6.
    if (!Delim && !InWord && ++Count == N) return i;
    InWord = !Delim;
  }
  return std::string::npos;
}

// Tested only on the first character of a trimmed line, so a link or semicolon inside a quoted
// text does no harm.
bool IsCommentStart(char C) { return C == ';' || C == '*' || C == '/' || C == ':'; }

// One built-in entry as it goes into the file. The texts must hold no double quote, since
// QuotedText ends at the second one, and Values must be eight numbers that the parser accepts.
struct TDefaultEntry {
  const char* Description;
  const char* Comment;
  bool IsSpectrum;
  const char* Values;
};

// Four backslashes in this literal are two in the file, which ConvertLineBreaks turns into one
// line break on reading.
const char* const NormalSource =
    "Values for 250 Hz to 8000 Hz: speech spectrum of ANSI S3.5-1997 (Speech Intelligibility Index), "
    "table 3.\\\\Values for 63 Hz and 125 Hz: estimated from published measurements of speech.\\\\"
    "See https://en.wikipedia.org/wiki/Speech_Intelligibility_Index";
const char* const GainSource =
    "Differences to the spectrum for normal vocal effort.\\\\Values for 250 Hz to 8000 Hz: ANSI "
    "S3.5-1997, table 3.\\\\Values for 63 Hz and 125 Hz: estimated from published measurements of "
    "speech.";

const TDefaultEntry DefaultEntries[] = {
    {"Speech normal vocal effort", NormalSource, true,
     "45.0    55.0    65.3    69.0    63.0    55.8    49.8    44.5"},
    {"Speech raised vocal effort", NormalSource, true,
     "48.0    59.0    69.5    74.9    71.9    63.8    57.3    48.4"},
    {"Speech loud vocal effort", NormalSource, true,
     "52.0    63.0    72.1    79.6    80.2    72.9    65.9    54.8"},
    {"Speech shouted vocal effort", NormalSource, true,
     "52.0    63.0    73.1    84.0    89.3    82.4    74.9    64.1"},
    {"Speech raised vocal effort (attenuation factors to apply to normal vocal effort)", GainSource,
     false, "3    4    4.2    5.9    8.9    8    7.5    3.9"},
    {"Speech loud vocal effort (attenuation factors to apply to normal vocal effort)", GainSource,
     false, "7    8    6.8    10.6    17.2    17.1    16.1    10.3"},
    {"Speech shouted vocal effort  (attenuation factors to apply to normal vocal effort)", GainSource,
     false, "7    8    7.8    15    26.3    26.6    25.1    19.6"},
};

}  // namespace

std::string SpectrumGainFileName() {
  return platform::ResolveFileNameForWriting(SetupStrings.DirectivityDirectory + "\\" +
                                             SpectrumGainFileTitle);
}

bool WriteDefaultSpectrumGainFile(const std::string& FileName) {
  std::string Text =
      "; Library of spectra and gains that the source editors apply to a source's band levels.\r\n"
      "; Every entry has four lines, in this order:\r\n"
      ";   DESCRIPTION \"name shown in the list\"\r\n"
      ";   COMMENT \"free comment shown under the list\"\r\n"
      ";   TYPE SPECTRUM (absolute band levels) or TYPE GAIN (added to the present levels)\r\n"
      ";   eight values in dB for 63, 125, 250, 500, 1000, 2000, 4000 and 8000 Hz (decimal point)\r\n"
      "; Empty lines are allowed anywhere.\r\n"
      "; Comment lines begin with one of the characters ; * / :\r\n"
      "; Links in a comment (http://... or https://...) are shown active in the dialog.\r\n"
      "; Two backslashes \\\\ in a comment force a line break.\r\n"
      "\r\n";
  for (const TDefaultEntry& E : DefaultEntries) {
    Text += fmt::format("DESCRIPTION \"{}\"\r\nCOMMENT \"{}\"\r\nTYPE {}\r\n{}\r\n\r\n", E.Description,
                        E.Comment, E.IsSpectrum ? "SPECTRUM" : "GAIN", E.Values);
  }
  // Binary mode keeps the \r\n pairs as written on every platform; an existing file is replaced.
  std::ofstream F(FileName, std::ios::binary | std::ios::trunc);
  if (!F) return false;
  const std::string Bytes = platform::Utf8ToCp1252(Text);
  F.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  // Flushing here brings a late write error, such as a full disk, into the result instead of
  // losing it in the destructor.
  return static_cast<bool>(F.flush());
}

// Walks through the lines with a state that says which part of an entry must come next. Blank and
// comment lines leave the state alone, so they may also stand inside an entry. Keywords are
// compared in upper case and may be written in any case.
TSpectrumEqReadResult ParseSpectrumGainLines(const std::vector<std::string>& Lines,
                                             const std::string& FileName) {
  enum { ExpectDescription, ExpectComment, ExpectType, ExpectValues } State = ExpectDescription;
  TSpectrumEqReadResult R;
  TSpectrumEqEntry Current;
  std::string Problem;
  int ErrLine = 0;
  // Stays 1 for errors that concern the whole line; only an unreadable value moves it.
  int Column = 1;
  const TCharSet& D = WordDelims();
  for (std::size_t i = 0; i < Lines.size() && ErrLine == 0; ++i) {
    const std::string Line = TrimStr(NoBreakToBlank(Lines[i]));
    if (Line.empty() || IsCommentStart(Line[0])) continue;
    const std::string First = AsciiUpperCase(ExtractWord(1, Line, D));
    switch (State) {
      case ExpectDescription:
        if (First != "DESCRIPTION") {
          // This break leaves only the switch. The state stays put, and the check after the switch
          // ends the loop.
          Problem = "this line should start with the keyword DESCRIPTION followed by the description text "
                    "delimmeted by quotes: \"\"";
          break;
        }
        Current = {};
        Current.Description = QuotedText(Line);
        State = ExpectComment;
        break;
      case ExpectComment:
        if (First != "COMMENT") {
          Problem = "this line should start with the keyword COMMENT followed by the comment text "
                    "delimmeted by quotes: \"\"";
          break;
        }
        Current.Rec.Comment = ConvertLineBreaks(QuotedText(Line));
        State = ExpectType;
        break;
      case ExpectType: {
        if (First != "TYPE") {
          Problem = "this line should start with the keyword TYPE followed by either 'SPECTRUM' or GAIN'";
          break;
        }
        const std::string Kind = AsciiUpperCase(ExtractWord(2, Line, D));
        if (Kind != "SPECTRUM" && Kind != "GAIN") {
          Problem = "this line should containg the text 'SPECTRUM' or GAIN'";
          break;
        }
        Current.Rec.IsSpectrum = Kind == "SPECTRUM";
        State = ExpectValues;
        break;
      }
      case ExpectValues:
        // The count must be exact, so a remark after the eighth value is an error.
        if (WordCount(Line, D) != 8) {
          Problem = "error reading frequency values (8 floating point values expected)";
          break;
        }
        for (int b = 1; b <= 8 && Problem.empty(); ++b) {
          const std::string W = ExtractWord(b, Line, D);
          float V = 0;
          // A sign of plus is allowed, as the number conversion of text files always did.
          const char* Begin = W.data() + (W.size() > 1 && W[0] == '+' ? 1 : 0);
          // from_chars ignores the locale, so the decimal sign is always a point. It also takes
          // "inf" and "nan", hence the finite test, and the end test rejects words read only in
          // part, such as "55,0".
          const auto [Ptr, Ec] = std::from_chars(Begin, W.data() + W.size(), V);
          if (Ec != std::errc() || Ptr != W.data() + W.size() || !std::isfinite(V)) {
            // With "45.0 55,0" at the start of the line, word 2 begins at offset 5 and conversion
            // stops 2 characters later, at the comma: column 5 + 2 + 1 = 8.
            Problem = fmt::format("error reading {}. frequency band value (floating point value expected)", b);
            // The character where the conversion stopped, counted from 1 in the line.
            Column = static_cast<int>(WordStart(Line, b) + static_cast<std::size_t>(Ptr - W.data())) + 1;
          } else {
            Current.Rec.FreqArr[b] = V;
          }
        }
        if (Problem.empty()) {
          // An entry is stored only here, after all eight values were read.
          R.Entries.push_back(Current);
          State = ExpectDescription;
        }
        break;
    }
    // The first problem sets a line number from 1 upwards, which also stops the loop.
    if (!Problem.empty()) ErrLine = static_cast<int>(i) + 1;
  }
  // One complete entry is enough for success; an entry only begun at the end of the file is not
  // added.
  if (ErrLine == 0 && !R.Entries.empty()) {
    R.Ok = true;
    return R;
  }
  std::string Shown;
  if (ErrLine == 0) {
    // No complete entry at all: the error points behind the last line.
    ErrLine = static_cast<int>(Lines.size()) + 1;
    if (!Lines.empty()) Shown = TrimStr(Lines.back());
  } else {
    Shown = TrimStr(NoBreakToBlank(Lines[static_cast<std::size_t>(ErrLine - 1)]));
  }
  // The result is all or nothing: entries read before the error are dropped.
  R.Entries.clear();
  R.ErrorLine = ErrLine;
  R.ErrorColumn = Column;
  R.Message = fmt::format("Error at line {}: {}\n\r  reading: {}\n\r  {}", ErrLine, Shown, FileName, Problem);
  return R;
}

TSpectrumEqReadResult ReadSpectrumGainFile(const std::string& FileName) {
  // The result of writing is not needed, since a failure shows when the file is opened below. The
  // name is resolved after this step so that a newly written file can be found.
  if (!platform::FileExistsCI(FileName)) WriteDefaultSpectrumGainFile(FileName);
  const std::string Resolved = platform::ResolveFileName(FileName);
  std::ifstream F(Resolved, std::ios::binary);
  if (!F) {
    TSpectrumEqReadResult R;
    R.ErrorLine = 0;
    R.Message = "File " + FileName + " could not be read!";
    return R;
  }
  const std::string Bytes{std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>()};
  // The mark names the encoding; without one, Windows-1252 as written, or UTF-8 when a text
  // editor here saved it so (a Windows-1252 text is almost never well-formed UTF-8).
  return ParseSpectrumGainLines(SplitLines(platform::TextFileBytesToUtf8(Bytes)), FileName);
}

TSpectrumEqReadResult LoadSpectrumGainFile(const std::string& FileName) {
  TSpectrumEqReadResult R = ReadSpectrumGainFile(FileName);
  if (!R.Ok) {
    // The editor is offered only when there is a line to show and the file is still there;
    // otherwise a plain message appears. The caller gets the result either way and must check Ok.
    if (R.ErrorLine > 0 && platform::FileExistsCI(FileName))
      AskToShowFileInEditor(platform::ResolveFileName(FileName), R.Message, TMsgDlgType::mtError, 0,
                            R.ErrorLine, R.ErrorColumn, true);
    else
      ShowMessageDlg(R.Message, TMsgDlgType::mtError, mbOK, 0);
  }
  return R;
}

float SpectrumEqDbToAdd(float Value, int Population) {
  const double Shown = std::nearbyint(static_cast<double>(Value) * 100.0) / 100.0;
  return static_cast<float>(Shown + 10.0 * std::log10(static_cast<double>(std::max(Population, 1))));
}

std::string SpectrumEqCaption(const TSpectrumEqEntry& Entry) {
  // The parentheses are needed: + binds tighter than ?:, so without them the description would be
  // joined to the gain prefix only.
  return (Entry.Rec.IsSpectrum ? "SPECTRUM: " : "GAIN: ") + Entry.Description;
}

}  // namespace telvo
