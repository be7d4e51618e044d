/*
 * Treats the clipboard text as tab-separated words and returns a new text, keeping no state
 * between calls. TabWords does the splitting for the other functions. The whole corner list
 * header, line ends included, holds no tab and so counts as word 0, with the corner numbers from
 * word 1 on. A first word "Pt" in any case marks coordinate lines instead.
 */
#include "views/CornerCapture.h"

#include <cctype>
#include <charconv>

#include <fmt/format.h>

namespace telvo {

namespace {

// Blanks and line ends around the number are allowed, but anything else left over, or a value
// beyond 32 bits, makes it fail.
bool IsNumber(const std::string& Word, int32_t& Value) {
  const char* b = Word.data();
  const char* e = b + Word.size();
  while (b < e && std::isspace(static_cast<unsigned char>(*b))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(e[-1]))) --e;
  if (b == e) return false;
  const auto [p, ec] = std::from_chars(b, e, Value);
  return ec == std::errc() && p == e;
}

std::string UpperFirstWord(const std::string& Text) {
  const std::vector<std::string> W = TabWords(Text);
  std::string S = W.empty() ? std::string() : W.front();
  for (char& c : S) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return S;
}

}  // namespace

std::vector<std::string> TabWords(const std::string& Text) {
  std::vector<std::string> Words;
  // Without this, an empty text would give one empty word and AddCornerToCornerList would not add
  // the header.
  if (Text.empty()) return Words;
  std::size_t Start = 0;
  for (;;) {
    const std::size_t Tab = Text.find('\t', Start);
    Words.push_back(Text.substr(Start, Tab == std::string::npos ? std::string::npos : Tab - Start));
    if (Tab == std::string::npos) break;
    Start = Tab + 1;
  }
  return Words;
}

std::string AddCornerToCornerList(const std::string& Clipboard, int32_t UserCorner,
                                  int32_t& Label) {
  const std::size_t w = TabWords(Clipboard).size();
  std::string Text = Clipboard;
  if (w == 0) {
    Text = CornerListHeader;
    Label = 1;
  } else {
    // The header counts as one word, so the word count is already the next label: header, 5, 7
    // gives 3.
    Label = static_cast<int32_t>(w);
  }
  return Text + "\t" + std::to_string(UserCorner);
}

std::string RemoveCornerFromCornerList(const std::string& Clipboard, int32_t UserCorner,
                                       bool& LastRemoved, int32_t& NewLast) {
  LastRemoved = false;
  NewLast = -1;
  if (UpperFirstWord(Clipboard) == "PT") return Clipboard;
  std::vector<std::string> Words = TabWords(Clipboard);
  for (std::size_t i = Words.size(); i-- > 1;) {
    int32_t n = 0;
    if (!IsNumber(Words[i], n)) break;
    if (n != UserCorner) continue;
    // Compared with the shrinking size, so a repeated last corner counts too: removing 7 from
    // header, 5, 7, 7 leaves NewLast at 5.
    if (i + 1 == Words.size()) LastRemoved = true;
    Words.erase(Words.begin() + static_cast<std::ptrdiff_t>(i));
  }
  std::string Text;
  for (std::size_t i = 0; i < Words.size(); ++i) Text += (i ? "\t" : "") + Words[i];
  if (LastRemoved && Words.size() > 1) {
    int32_t n = 0;
    if (IsNumber(Words.back(), n)) NewLast = n;
  }
  return Text;
}

std::string CoordinateLine(int32_t UserCorner, double X, double Y, double Z) {
  // A corner at 0 comes back from the internal frame as -0 or a hair below it: a coordinate
  // that rounds to zero is written without a sign.
  const auto Fixed = [](double V) {
    std::string S = fmt::format("{:.5f}", V);
    // For example, -0.000001 is formatted as "-0.00000" and becomes "0.00000", while "-0.50000"
    // keeps its sign.
    if (S.find_first_not_of("-0.") == std::string::npos && S.front() == '-') S.erase(0, 1);
    return S;
  };
  return fmt::format("Pt\t?{}?\t{}\t{}\t{}", UserCorner, Fixed(X), Fixed(Y), Fixed(Z));
}

std::string AddCoordinateLine(const std::string& Clipboard, const std::string& Line) {
  if (UpperFirstWord(Clipboard) != "PT") return Line;
  return Clipboard + "\r\n" + Line;
}

}  // namespace telvo
