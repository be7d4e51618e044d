#include "notewell/CommandLine.h"

#include <algorithm>
#include <charconv>

#include "core/TextHelpers.h"

namespace telvo::notewell {

namespace {

// Words of a handed-over command line: runs of characters that are not tab, blank or quote.
const TCharSet& WordDelims() {
  static const TCharSet Delims = MakeCharSet("\t \"");
  return Delims;
}

const TCharSet& Quote() {
  static const TCharSet Delims = MakeCharSet("\"");
  return Delims;
}

// The next double-quoted text of S, cut out of S with everything before it; nullopt, with S
// unchanged, when S holds fewer than two quotes.
std::optional<std::string> CutQuoted(std::string& S) {
  if (std::count(S.begin(), S.end(), '"') < 2) return std::nullopt;
  return CutDelimitedText(S, Quote(), 1);
}

// Word N of S as decimal text when it is a whole 32-bit number; nullopt otherwise.
std::optional<std::string> IntegerWord(int N, const std::string& S) {
  int32_t Value = 0;
  int Code = 0;
  if (!ExtractWordInt(N, S, WordDelims(), Value, Code)) return std::nullopt;
  return std::to_string(Value);
}

std::optional<int> ToInt(const std::string& Text) {
  int Value = 0;
  const char* First = Text.data();
  const char* Last = First + Text.size();
  if (First != Last && *First == '+') ++First;
  const auto [End, Ec] = std::from_chars(First, Last, Value);
  if (Ec != std::errc() || End != Last || First == Last) return std::nullopt;
  return Value;
}

}  // namespace

TOpenRequest StartupOpenRequest(const std::vector<std::string>& Arguments) {
  TOpenRequest R;
  const auto Arg = [&](std::size_t I) { return I < Arguments.size() ? Arguments[I] : std::string(); };
  R.FileName = Arg(0);
  R.LineText = Arg(1);
  R.ColumnText = Arg(2);
  R.Count = static_cast<int>(Arguments.size());
  for (std::size_t I = 3; I < Arguments.size(); ++I) R.Message += " " + Arguments[I];
  return R;
}

TOpenRequest HandedOverOpenRequest(std::string S) {
  TOpenRequest R;
  // The program's own path, with everything before it.
  CutDelimitedText(S, Quote(), 1);
  S = TrimStr(S);
  if (WordCount(S, WordDelims()) == 0) return R;

  if (std::optional<std::string> File = CutQuoted(S)) {
    R.FileName = *File;
    R.Count = 1;
  } else {
    // An unquoted name: the whole rest, without a position.
    R.FileName = S;
    R.LineText = R.ColumnText = "-1";
    R.Count = 3;
    return R;
  }
  const int Words = WordCount(S, WordDelims());
  if (Words >= 1) {
    if (std::optional<std::string> Line = IntegerWord(1, S)) {
      R.LineText = *Line;
      ++R.Count;
    }
  }
  if (Words >= 2) {
    if (std::optional<std::string> Column = IntegerWord(2, S)) {
      R.ColumnText = *Column;
      ++R.Count;
    }
  }
  if (Words >= 3) {
    R.Message = DeleteFirstWords(2, S, WordDelims());
    if (!R.Message.empty()) ++R.Count;
  }
  return R;
}

std::string HandOverCommandLine(const std::string& Program,
                                const std::vector<std::string>& Arguments) {
  std::string Text = "\"" + Program + "\"";
  for (std::size_t I = 0; I < Arguments.size(); ++I)
    Text += I == 0 ? " \"" + Arguments[I] + "\"" : " " + Arguments[I];
  return Text;
}

std::optional<TCaretPosition> RequestedCaret(const TOpenRequest& Request) {
  std::optional<int> Line, Column;
  if (Request.Count > 1) Line = ToInt(Request.LineText);
  if (Request.Count > 2) Column = ToInt(Request.ColumnText);
  if (!Line || !Column || *Line < 0 || *Column < 0) return std::nullopt;
  return TCaretPosition{std::max(*Line - 1, 0), std::max(*Column - 1, 0)};
}

}  // namespace telvo::notewell
