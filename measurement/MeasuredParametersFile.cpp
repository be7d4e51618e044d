/*
 * Writes the derived values of one receiver as text lines and puts them into a file that holds the
 * blocks of many receivers. CreateAsciiParameterLines makes the body, and AddToMeasurementFile
 * reads the file, lets ReplaceReceiverBlock edit the lines in memory and saves the whole text at
 * once. Both steps of that edit recognise a block by its head line through ReceiverHead. The
 * encoding found on reading is kept in a local variable and decides how the text is turned back
 * into bytes.
 */
#include "measurement/MeasuredParametersFile.h"

#include <fstream>
#include <iterator>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/TextHelpers.h"
#include "measurement/MeasuredResponse.h"
#include "parameters/ViewParameterSet.h"
#include "platform/TextCodec.h"

namespace telvo {
namespace {

// A value and the separator; "-" for a value that was not derived.
std::string Cell(double Value, int Decimals, char Separator) {
  // Negative infinity is the mark for a value not derived. A float one widens to the same double,
  // so single and double precision tables can both pass through here.
  return (Value == -std::numeric_limits<double>::infinity() ? std::string("-")
                                                            : FloatToStrFixed(Decimals, Value)) +
         Separator;
}

// A template because the callers pass tables of different types. Elements 1 to 8 are the octave
// bands; element 0 is left out.
template <typename TArr>
std::string BandLine(const std::string& Head, const TArr& Values, int Decimals, char Separator) {
  std::string Line = Head + Separator;
  for (int b = 1; b <= 8; ++b) Line += Cell(Values[b], Decimals, Separator);
  return Line;
}

// Whether Line opens a receiver block; Number is then its receiver number, or false is returned
// for a number that cannot be read (such a block is never matched).
bool ReceiverHead(const std::string& Line, int& Number) {
  static const TCharSet Delims = MakeCharSet("\t ");
  if (AsciiUpperCase(ExtractWord(1, Line, Delims)) != "RECEIVER") return false;
  int Code = 0;
  int32_t Value = 0;
  if (!ExtractWordInt(2, Line, Delims, Value, Code)) {
    // The line still counts as a head, so it ends the block before it, but -1 matches no receiver
    // number from 0 up. A line "Receiver A1" thus stays in place with its block.
    Number = -1;
    return true;
  }
  Number = Value;
  return true;
}

bool IsReceiverHead(const std::string& Line) {
  int Dummy = 0;
  return ReceiverHead(Line, Dummy);
}

}  // namespace

std::vector<std::string> CreateAsciiParameterLines(const TViewParameterSet& View,
                                                   const TMeasuredResults& Results,
                                                   const TMeasuredBlockValues& Values) {
  const char s = Values.Separator;
  std::vector<std::string> Lines;
  const TParserResults& P = Results.ParserResults;
  const auto& Freq = View.ViewRoomAcouParameterArray;
  // Entry K of the view names row K of the results, so both must have the same order; the shorter
  // list ends the loop.
  for (std::size_t K = 0; K < Freq.size() && K < P.FreqParameterResult.size(); ++K)
    if (!Freq[K].MeasuredOff)
      Lines.push_back(BandLine(Freq[K].Name, P.FreqParameterResult[K], Freq[K].NDec, s));
  if (Values.NChannels >= 2) {
    Lines.push_back(BandLine("IACCearly", Values.IACCEarly, 2, s));
    Lines.push_back(BandLine("IACClate", Values.IACCLate, 2, s));
    Lines.push_back(BandLine("IACCtotal", Values.IACCTotal, 2, s));
  }
  Lines.push_back(BandLine("Source power", Values.SourcePower, 2, s));
  Lines.push_back(BandLine("Background noise", Values.BackGroundNoise, 2, s));
  Lines.push_back(BandLine("Level/Noise", Results.SPL2Noise, 2, s));
  Lines.push_back(BandLine("Peak/Noise", Results.Peak2Noise, 2, s));
  Lines.push_back(BandLine("Decay range", Results.FDecayRange, 2, s));
  const auto& Cross = View.ViewRoomAcouCrossParameterArray;
  for (std::size_t K = 0; K < Cross.size() && K < P.CrossParameterResult.size(); ++K) {
    if (Cross[K].MeasuredOff) continue;
    std::string Value = Cell(P.CrossParameterResult[K], Cross[K].NDec, s);
    // Cell's text ends in the separator, so exactly that one character goes.
    Value.pop_back();  // no separator behind the value
    Lines.push_back(Cross[K].Name + s + Value);
  }
  Lines.push_back("Distortion/Noise" + std::string(1, s) +
                  Cell(Results.Distortion2NoiseBroad, 4, s));
  return Lines;
}

void ReplaceReceiverBlock(std::vector<std::string>& Lines, int ReceiverNumber,
                          const std::vector<std::string>& Body) {
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    int Number = 0;
    if (ReceiverHead(Lines[I], Number) && Number == ReceiverNumber) {
      // The block runs up to the next head or the end of the lines. The search stops after this
      // first match, so a second block of the same number would stay.
      std::size_t End = I + 1;
      while (End < Lines.size() && !IsReceiverHead(Lines[End])) ++End;
      Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(I),
                  Lines.begin() + static_cast<std::ptrdiff_t>(End));
      break;
    }
  }
  // The place is looked for after the removal, because erasing shifts the indices. With blocks 1,
  // 3 and 5, receiver 3 is taken out and put back before 5, and receiver 4 goes before 5 with
  // nothing removed.
  std::size_t At = Lines.size();
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    int Number = 0;
    if (ReceiverHead(Lines[I], Number) && Number > ReceiverNumber) {
      At = I;
      break;
    }
  }
  // The head has a tab whatever separator the body uses, since ReceiverHead splits at tabs and
  // blanks.
  std::vector<std::string> Block{"Receiver\t" + std::to_string(ReceiverNumber)};
  Block.insert(Block.end(), Body.begin(), Body.end());
  Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(At), Block.begin(), Block.end());
}

void AddToMeasurementFile(const std::string& FileName, int ReceiverNumber,
                          const std::vector<std::string>& Body) {
  enum class TEncoding { Utf8, Utf8Bom, Utf16Bom, Ansi } Encoding = TEncoding::Utf8;
  std::vector<std::string> Lines;
  // A file that cannot be opened gives no lines and leads to a new one. The stream lives within
  // this if statement, so it is closed before the file is replaced; on Windows an open handle can
  // prevent that.
  if (std::ifstream F(FileName, std::ios::binary); F) {
    const std::string Bytes((std::istreambuf_iterator<char>(F)), std::istreambuf_iterator<char>());
    // The byte order marks are tested first: FF FE is not valid UTF-8, so a UTF-16 file would
    // otherwise pass for an ANSI one.
    if (Bytes.starts_with("\xEF\xBB\xBF"))
      Encoding = TEncoding::Utf8Bom;
    else if (Bytes.starts_with("\xFF\xFE"))
      Encoding = TEncoding::Utf16Bom;
    else if (!platform::IsValidUtf8(Bytes))
      Encoding = TEncoding::Ansi;
    Lines = SplitLines(platform::TextFileBytesToUtf8(Bytes));
  }
  ReplaceReceiverBlock(Lines, ReceiverNumber, Body);
  std::string Text;
  // The last line gets its CR LF too, and line ends that were mixed come out alike.
  for (const std::string& Line : Lines) Text += Line + "\r\n";
  std::string Bytes;
  switch (Encoding) {
    case TEncoding::Utf8:
      Bytes = Text;
      break;
    case TEncoding::Utf8Bom:
      Bytes = "\xEF\xBB\xBF" + Text;
      break;
    case TEncoding::Ansi:
      Bytes = platform::Utf8ToCp1252(Text);
      break;
    case TEncoding::Utf16Bom: {
      Bytes = "\xFF\xFE";
      // FF FE announces little-endian text, so the low byte goes first: the letter A is written as
      // 41 00.
      for (const char16_t C : platform::Utf8ToUtf16(Text)) {
        Bytes += static_cast<char>(C & 0xFF);
        Bytes += static_cast<char>(C >> 8);
      }
      break;
    }
  }
  std::string Error;
  if (ReplaceFileAtomically(FileName, Bytes, Error) != TReplaceFileResult::Replaced)
    throw EWriteError(Error);
}

}  // namespace telvo
