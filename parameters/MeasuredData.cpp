/*
 * Reads measured room-acoustic values and target ranges from text files into records that the
 * caller has sized. A file is loaded whole, decoded to UTF-8 and split into lines; comment lines
 * are passed over, and the first word of another line, in upper case, decides what the line means.
 * Measured data is walked receiver by receiver: a RECEIVER line sets the entry that the value
 * lines after it fill. Target lines have no receiver and carry a _MIN or _MAX suffix on the
 * caption instead. A Stored flag, passed down by reference, becomes the result of the readers.
 */
#include "parameters/MeasuredData.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "platform/TextCodec.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace {

// Built on the first call and used for counting as well as extracting, so that word numbers mean
// the same in both.
const TCharSet& WordDelims() {
  static const TCharSet Delims = MakeCharSet("\t ");
  return Delims;
}

// The file as lines of UTF-8 (by its byte-order mark, else UTF-8 or the ANSI code page), with
// no-break spaces turned into blanks so that they separate words. False when it cannot be opened.
bool LoadLines(const std::string& FileName, std::vector<std::string>& Lines) {
  std::ifstream F(FileName, std::ios::binary);
  if (!F) return false;
  // Binary mode keeps the byte-order mark and the line ends as they are in the file until the text
  // is decoded and split.
  const std::string Bytes((std::istreambuf_iterator<char>(F)), std::istreambuf_iterator<char>());
  Lines = SplitLines(platform::TextFileBytesToUtf8(Bytes));
  for (std::string& Line : Lines) {
    std::string Plain;
    Plain.reserve(Line.size());
    for (size_t P = 0; P < Line.size(); ++P) {
      // In UTF-8 the no-break space is the byte pair C2 A0. The length test keeps a C2 at the end
      // of a line from reading past it. The pair becomes one blank and P skips its second byte:
      // "T30", C2, A0, "1" shrinks from six bytes to five.
      const bool NoBreak = Line[P] == '\xC2' && P + 1 < Line.size() && Line[P + 1] == '\xA0';
      Plain += NoBreak ? ' ' : Line[P];
      P += NoBreak ? 1 : 0;
    }
    Line = std::move(Plain);
  }
  return true;
}

// Captions are compared trimmed and in upper case, the form in which the callers pass the word
// from the file.
std::string CaptionKey(const std::string& Caption) { return AsciiUpperCase(TrimStr(Caption)); }

// Appended to the file name and line number by Error, hence the leading line break.
const std::string NoReceiverText =
    "\r\nRECEIVER keyword expected!\r\n(non-comment line was found before a receiver was defined)";

// Walks the lines of one file and reports its errors with the file name and line number.
class TMeasuredFileReader {
 public:
  explicit TMeasuredFileReader(std::string FileName) : FFileName(std::move(FileName)) {}

  bool Load() { return LoadLines(FFileName, FLines); }
  const std::vector<std::string>& Lines() const { return FLines; }

  void Error(size_t LineIndex, const std::string& Continuation) const {
    SendTextToMainForm("Error reading \"" + FFileName + "\" line " + std::to_string(LineIndex + 1) +
                       Continuation);
  }

  // A RECEIVER line: Entry becomes the index into ReceiverIndexes of the receiver it names, or -1
  // when that receiver is not requested. False when reading must stop.
  bool ReceiverLine(size_t LineIndex, const std::string& Line, const TReceiverItemNoOf& ItemNoOf,
                    const std::vector<bool>& ReceiverFlags, const std::vector<int>& ReceiverIndexes,
                    size_t Entries, int& Entry) const {
    // Cleared first, so that each early return below leaves no receiver current.
    Entry = -1;
    // Exactly the keyword and one number: a remark after the number makes three words and stops
    // reading.
    if (WordCount(Line, WordDelims()) != 2) {
      Error(LineIndex, " , RECEIVER and one Integer expected.");
      return false;
    }
    int32_t UserNumber = 0;
    int Code = 0;
    if (!ExtractWordInt(2, Line, WordDelims(), UserNumber, Code)) {
      Error(LineIndex, " RECEIVER - a number was expected!");
      return false;
    }
    // Calling an empty std::function would throw, so a missing lookup counts as an unknown
    // receiver.
    const int Position = ItemNoOf ? ItemNoOf(UserNumber) : -1;
    // The order matters: the negative test comes before the cast, and the size test before the
    // flag is indexed.
    if (Position < 0 || static_cast<size_t>(Position) >= ReceiverFlags.size() ||
        !ReceiverFlags[static_cast<size_t>(Position)])
      return true;
    // With ReceiverIndexes 3, 12 and position 12, Entry becomes 1. Of duplicate positions the
    // first is taken, and an index at or beyond Entries is refused because the result list has no
    // record for it.
    const auto It = std::find(ReceiverIndexes.begin(), ReceiverIndexes.end(), Position);
    if (It != ReceiverIndexes.end() && static_cast<size_t>(It - ReceiverIndexes.begin()) < Entries)
      Entry = static_cast<int>(It - ReceiverIndexes.begin());
    return true;
  }

  // The eight band values of a line (caption + eight words) into Row; a word that is not a number
  // and begins with "-" leaves its band. False when reading must stop (after this line).
  bool BandLine(size_t LineIndex, const std::string& Line, TSFreqArr& Row, bool& Stored) const {
    // The caption counts as a word, hence nine. A band without a value still needs a placeholder
    // such as "-", otherwise the later values could not be assigned to their bands.
    if (WordCount(Line, WordDelims()) != 9) {
      Error(LineIndex, "\r\n" + AsciiUpperCase(ExtractWord(1, Line, WordDelims())) +
                           " - eight floating points expected!");
      return false;
    }
    bool Go = true;
    // Row is indexed from 1 to 8, and band K stands in word K + 1 because word 1 is the caption.
    for (int K = 1; K <= 8; ++K) {
      float Value = 0;
      // The number is tried before the dash test, so "-5" is stored as a value and only a word
      // that fails to parse can count as a placeholder.
      if (ExtractWordSingleComma(K + 1, Line, WordDelims(), Value)) {
        Row[K] = Value;
        Stored = true;
        continue;
      }
      const std::string Word = ExtractWord(K + 1, Line, WordDelims());
      if (Word.starts_with('-')) continue;
      Error(LineIndex, "\r\n" + Word + " - element no. " + std::to_string(K + 1) +
                           " is not a floating point !");
      // The loop goes on after a bad word: the remaining bands are still stored and further bad
      // words reported, and the reading stops after this line.
      Go = false;
    }
    return Go;
  }

  // Reports only; the callers go on with the next line.
  void UnknownParameter(size_t LineIndex, const std::string& UpperWord) const {
    Error(LineIndex, "\r\nUnknown parameter:" + UpperWord +
                         " - might be that this parameter is not in the list of parameters "
                         "currently defined in Room setup!");
  }

 private:
  std::string FFileName;
  std::vector<std::string> FLines;
};

// The entry of Captions whose key equals Word (+ Suffix); -1 when none.
int FindCaption(const std::vector<TNameUnitNDec>& Entries, const std::string& UpperWord,
                const std::string& Suffix = {}) {
  // The first match wins when two captions have the same key. Suffix must be in upper case:
  // caption "T30" with "_MIN" matches the word "T30_MIN".
  for (size_t C = 0; C < Entries.size(); ++C)
    if (CaptionKey(Entries[C].Name) + Suffix == UpperWord) return static_cast<int>(C);
  return -1;
}

// A cross value from the second word of Line, when it is a number.
void CrossValue(const std::string& Line, TParserResults& Record, int C, bool& Stored) {
  // A word that is not a number leaves the old value and gives no message, unlike a bad word on a
  // band line.
  float Value = 0;
  if (static_cast<size_t>(C) < Record.CrossParameterResult.size() &&
      ExtractWordSingleComma(2, Line, WordDelims(), Value)) {
    Record.CrossParameterResult[static_cast<size_t>(C)] = Value;
    Stored = true;
  }
}

// A parameter line into Record: frequency captions first, then cross captions, each with Suffix.
// Matched is False when no caption fits; the result is False when reading must stop.
bool ParameterLine(const TMeasuredFileReader& Reader, const TViewParameterSet& View,
                   size_t LineIndex, const std::string& Line, const std::string& UpperWord,
                   const std::string& Suffix, TParserResults& Record, bool& Matched, bool& Stored) {
  Matched = true;
  // A frequency caption wins over a wide-band caption of the same name, because the search ends
  // here.
  if (const int C = FindCaption(View.ViewRoomAcouParameterArray, UpperWord, Suffix); C >= 0) {
    TSFreqArr Scratch;
    // When the record has no row for this caption, the line is still checked and its errors
    // reported, with the values going to Scratch.
    const bool HasRow = static_cast<size_t>(C) < Record.FreqParameterResult.size();
    return Reader.BandLine(LineIndex, Line,
                           HasRow ? Record.FreqParameterResult[static_cast<size_t>(C)] : Scratch,
                           Stored);
  }
  if (const int C = FindCaption(View.ViewRoomAcouCrossParameterArray, UpperWord, Suffix); C >= 0) {
    CrossValue(Line, Record, C, Stored);
    return true;
  }
  Matched = false;
  return true;
}

// The receiver-by-receiver walk that the measured-data readers share: OnValueLine handles every
// other non-comment line while a requested receiver (entry j) is current, and returns False to
// stop.
template <typename TOnValueLine>
bool WalkReceivers(TMeasuredFileReader& Reader, const TReceiverItemNoOf& ItemNoOf,
                   const std::vector<bool>& ReceiverFlags, const std::vector<int>& ReceiverIndexes,
                   size_t Entries, TOnValueLine OnValueLine) {
  // False means that the file could not be loaded. A stop at a faulty line still ends in True, so
  // the callers take their own result from Stored.
  if (!Reader.Load()) return false;
  int Entry = -1;
  const std::vector<std::string>& Lines = Reader.Lines();
  for (size_t I = 0; I < Lines.size(); ++I) {
    const std::string& Line = Lines[I];
    if (IsMeasuredCommentLine(Line)) continue;
    // Upper case makes the RECEIVER keyword and the captions independent of the case used in the
    // file.
    const std::string UpperWord = AsciiUpperCase(ExtractWord(1, Line, WordDelims()));
    if (UpperWord == "RECEIVER") {
      if (!Reader.ReceiverLine(I, Line, ItemNoOf, ReceiverFlags, ReceiverIndexes, Entries, Entry))
        break;
      continue;
    }
    if (Entry < 0) {
      Reader.Error(I, NoReceiverText);
      continue;
    }
    if (!OnValueLine(I, Line, UpperWord, static_cast<size_t>(Entry))) break;
  }
  return true;
}

}  // namespace

bool IsMeasuredCommentLine(const std::string& Line) {
  const std::string T = TrimLeftStr(Line);
  // The empty test also protects T[0] below. A "{" makes only its own line a comment: the lines up
  // to a closing "}" are read as data unless they are marked themselves.
  if (T.empty() || T == "}") return true;
  return T[0] == '{' || T[0] == '*' || T[0] == ':' || T[0] == ';';
}

bool ReadMeasuredParameters(const TViewParameterSet& View, const std::string& FileName,
                            const TReceiverItemNoOf& ItemNoOf,
                            const std::vector<bool>& ReceiverFlags,
                            std::vector<TParserResults>& Measured,
                            const std::vector<int>& ReceiverIndexes) {
  TMeasuredFileReader Reader(FileName);
  bool Stored = false;
  // The size of Measured limits the entries, so the index J passed to the lambda is valid for it.
  WalkReceivers(Reader, ItemNoOf, ReceiverFlags, ReceiverIndexes, Measured.size(),
                [&](size_t I, const std::string& Line, const std::string& UpperWord, size_t J) {
                  bool Matched = false;
                  const bool Go = ParameterLine(Reader, View, I, Line, UpperWord, {}, Measured[J],
                                                Matched, Stored);
                  // Go is True when nothing matched, so an unknown caption costs one message and
                  // one line, not the rest of the file.
                  if (!Matched) Reader.UnknownParameter(I, UpperWord);
                  return Go;
                });
  return Stored;
}

bool ReadMeasuredParameters(const TViewParameterSet& View, int JobNumber,
                            const TReceiverItemNoOf& ItemNoOf,
                            const std::vector<bool>& ReceiverFlags,
                            std::vector<TParserResults>& Measured,
                            const std::vector<int>& ReceiverIndexes) {
  return ReadMeasuredParameters(View, RoomFileNameOfKind(TFiles::MeasuredEx, JobNumber), ItemNoOf,
                                ReceiverFlags, Measured, ReceiverIndexes);
}

bool ReadParameterTargets(const TViewParameterSet& View, const std::string& FileName,
                          TParserResults& MinTargets, TParserResults& MaxTargets) {
  TMeasuredFileReader Reader(FileName);
  if (!Reader.Load()) return false;
  bool Stored = false;
  const std::vector<std::string>& Lines = Reader.Lines();
  for (size_t I = 0; I < Lines.size(); ++I) {
    const std::string& Line = Lines[I];
    if (IsMeasuredCommentLine(Line)) continue;
    const std::string UpperWord = AsciiUpperCase(ExtractWord(1, Line, WordDelims()));
    bool Matched = false;
    // The _MIN result counts only when that caption matched; otherwise the _MAX attempt replaces
    // both Go and Matched.
    bool Go = ParameterLine(Reader, View, I, Line, UpperWord, "_MIN", MinTargets, Matched, Stored);
    if (!Matched)
      Go = ParameterLine(Reader, View, I, Line, UpperWord, "_MAX", MaxTargets, Matched, Stored);
    if (!Matched) Reader.UnknownParameter(I, UpperWord);
    if (!Go) break;
  }
  return Stored;
}

bool ReadParameterTargets(const TViewParameterSet& View, TParserResults& MinTargets,
                          TParserResults& MaxTargets) {
  // The targets belong to the room and not to a job, hence job number 0.
  return ReadParameterTargets(View, RoomFileNameOfKind(TFiles::Targets, 0), MinTargets, MaxTargets);
}

bool ReadMeasuredSPL(const std::string& FileName, const TReceiverItemNoOf& ItemNoOf,
                     const std::vector<bool>& ReceiverFlags,
                     const std::vector<int>& ReceiverIndexes, std::vector<TSFreqArr>& Levels) {
  TMeasuredFileReader Reader(FileName);
  bool Stored = false;
  WalkReceivers(Reader, ItemNoOf, ReceiverFlags, ReceiverIndexes, Levels.size(),
                [&](size_t I, const std::string& Line, const std::string& UpperWord, size_t J) {
                  // Lines with another caption return True without a message, so a file that also
                  // holds other parameters can be read here. An SPL line goes to BandLine, whose
                  // result decides whether reading goes on.
                  return UpperWord != "SPL" || Reader.BandLine(I, Line, Levels[J], Stored);
                });
  return Stored;
}

bool ReadMeasuredSPL(int JobNumber, const TReceiverItemNoOf& ItemNoOf,
                     const std::vector<bool>& ReceiverFlags,
                     const std::vector<int>& ReceiverIndexes, std::vector<TSFreqArr>& Levels) {
  return ReadMeasuredSPL(RoomFileNameOfKind(TFiles::MeasuredEx, JobNumber), ItemNoOf, ReceiverFlags,
                         ReceiverIndexes, Levels);
}

}  // namespace telvo
