#include "notewell/RtfExport.h"

#include <fmt/format.h>

#include <algorithm>

#include "platform/TextCodec.h"

namespace telvo::notewell {

namespace {

// Index of Value in List, added when missing.
template <typename T>
std::size_t IndexOf(std::vector<T>& List, const T& Value) {
  const auto It = std::find(List.begin(), List.end(), Value);
  if (It != List.end()) return static_cast<std::size_t>(It - List.begin());
  List.push_back(Value);
  return List.size() - 1;
}

std::string EscapedFontName(const std::string& Name) {
  std::string S;
  for (const char C : Name)
    if (C != '{' && C != '}' && C != '\\' && C != ';') S += C;
  return S;
}

// One run of text in one style: special characters escaped, line ends as paragraphs.
void AppendText(std::string& Out, std::string_view Run) {
  const std::u16string Units = platform::Utf8ToUtf16(std::string(Run));
  for (std::size_t I = 0; I < Units.size(); ++I) {
    const char16_t U = Units[I];
    if (U == u'\r') {
      if (I + 1 < Units.size() && Units[I + 1] == u'\n') ++I;
      Out += "\\par\n";
    } else if (U == u'\n') {
      Out += "\\par\n";
    } else if (U == u'\t') {
      Out += "\\tab ";
    } else if (U == u'\\' || U == u'{' || U == u'}') {
      Out += '\\';
      Out += static_cast<char>(U);
    } else if (U < 0x80) {
      Out += static_cast<char>(U);
    } else {
      // RTF writes Unicode as a signed 16-bit number, followed by a stand-in for old readers.
      Out += fmt::format("\\u{}?", static_cast<int16_t>(U));
    }
  }
}

}  // namespace

std::string StyledTextToRtf(std::string_view Text, const std::vector<uint8_t>& Styles,
                            const std::vector<TRtfStyle>& StyleTable) {
  const TRtfStyle Plain;
  const auto StyleOf = [&](std::size_t Byte) -> const TRtfStyle& {
    const std::size_t N = Byte < Styles.size() ? Styles[Byte] : 0;
    if (N < StyleTable.size()) return StyleTable[N];
    return StyleTable.empty() ? Plain : StyleTable.front();
  };

  // Fonts and colours are tables at the document's start; runs refer to them by index.
  std::vector<std::string> Fonts;
  std::vector<TRgb> Colours;
  struct TRun {
    std::size_t Start, End;
    const TRtfStyle* Style;
  };
  std::vector<TRun> Runs;
  for (std::size_t Pos = 0; Pos < Text.size();) {
    // A run ends where the style number changes; a character's bytes share one style.
    std::size_t End = Pos + 1;
    const std::size_t N = Pos < Styles.size() ? Styles[Pos] : 0;
    while (End < Text.size() && (End < Styles.size() ? Styles[End] : 0) == N) ++End;
    while (End < Text.size() && (static_cast<unsigned char>(Text[End]) & 0xC0) == 0x80) ++End;
    if (End < Text.size() && Text[End - 1] == '\r' && Text[End] == '\n') ++End;
    const TRtfStyle& S = StyleOf(Pos);
    IndexOf(Fonts, S.FontName);
    IndexOf(Colours, S.Text);
    IndexOf(Colours, S.Background);
    Runs.push_back({Pos, End, &S});
    Pos = End;
  }

  std::string Out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720\n{\\fonttbl";
  for (std::size_t I = 0; I < Fonts.size(); ++I)
    Out += fmt::format("{{\\f{}\\fmodern\\fcharset0 {};}}", I, EscapedFontName(Fonts[I]));
  // Colour 0 of the table is "automatic": the own colours count from 1.
  Out += "}\n{\\colortbl;";
  for (const TRgb& C : Colours) Out += fmt::format("\\red{}\\green{}\\blue{};", C.Red, C.Green, C.Blue);
  Out += "}\n";
  for (const TRun& R : Runs) {
    const TRtfStyle& S = *R.Style;
    Out += fmt::format("{{\\f{}\\fs{}\\cf{}\\highlight{}\\cb{}{}{}{} ", IndexOf(Fonts, S.FontName),
                       std::max(1, S.PointSize) * 2, IndexOf(Colours, S.Text) + 1,
                       IndexOf(Colours, S.Background) + 1, IndexOf(Colours, S.Background) + 1,
                       S.Bold ? "\\b" : "", S.Italic ? "\\i" : "", S.Underline ? "\\ul" : "");
    AppendText(Out, Text.substr(R.Start, R.End - R.Start));
    Out += "}";
  }
  Out += "}";
  return Out;
}

}  // namespace telvo::notewell
