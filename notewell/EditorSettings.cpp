/*
 * Turns the editor's options, styles and key bindings into line-based text and back. The parsers
 * share one line splitter and small value readers that return nullopt for text they cannot read
 * completely; a parser then skips that entry and goes on with the next. The text functions and
 * parsers are pairs, so a change to a line's form has to be made on both sides. The file functions
 * only move the finished text and know nothing of its content.
 */
#include "notewell/EditorSettings.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include "core/FileHelpers.h"
#include "notewell/EditorFiles.h"

namespace telvo::notewell {

namespace {

std::string_view Trimmed(std::string_view S) {
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t')) S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t' || S.back() == '\r')) S.remove_suffix(1);
  return S;
}

// Calls Line for every line of Text without its line end.
template <typename F>
void ForEachLine(std::string_view Text, F Line) {
  // The last line needs no line end, and a final line end adds no empty line. "a\r\nb" gives "a"
  // (its "\r" is trimmed away) and then, from position 3, "b".
  std::size_t Pos = 0;
  while (Pos < Text.size()) {
    std::size_t End = Text.find('\n', Pos);
    if (End == std::string_view::npos) End = Text.size();
    Line(Trimmed(Text.substr(Pos, End - Pos)));
    Pos = End + 1;
  }
}

std::optional<int> IntValue(std::string_view S) {
  int V = 0;
  const auto [Ptr, Ec] = std::from_chars(S.data(), S.data() + S.size(), V);
  // The whole text must be the number: "12pt", "+5", empty text and values too large for an int
  // all give nullopt.
  if (Ec != std::errc() || Ptr != S.data() + S.size()) return std::nullopt;
  return V;
}

std::optional<bool> BoolValue(std::string_view S) {
  if (S == "1" || S == "true") return true;
  if (S == "0" || S == "false") return false;
  return std::nullopt;
}

std::optional<TRgb> ColourValue(std::string_view S) {
  if (S.size() != 7 || S[0] != '#') return std::nullopt;
  unsigned V = 0;
  const auto [Ptr, Ec] = std::from_chars(S.data() + 1, S.data() + 7, V, 16);
  // Requires all six characters to be hexadecimal digits, since from_chars would stop quietly at
  // the first other one.
  if (Ec != std::errc() || Ptr != S.data() + 7) return std::nullopt;
  // The casts drop the higher bits: "#FF8000" is read as 0xFF8000 and split into red 255, green
  // 128 and blue 0.
  return TRgb{static_cast<uint8_t>(V >> 16), static_cast<uint8_t>(V >> 8), static_cast<uint8_t>(V)};
}

std::string ColourText(TRgb C) { return fmt::format("#{:02X}{:02X}{:02X}", C.Red, C.Green, C.Blue); }

}  // namespace

std::string EditorOptionsText(const TEditorOptions& O) {
  return fmt::format(
      "FontName={}\r\nFontSize={}\r\nTabWidth={}\r\nWordWrap={}\r\nShowWhitespace={}\r\n"
      "AutoIndent={}\r\nLineNumbers={}\r\n",
      O.FontName, O.FontSize, O.TabWidth, int(O.WordWrap), int(O.ShowWhitespace),
      int(O.AutoIndent), int(O.LineNumbers));
}

TEditorOptions ParseEditorOptions(std::string_view Text) {
  // Starts from the defaults, so a key that is missing or has an unreadable value keeps its
  // default.
  TEditorOptions O;
  ForEachLine(Text, [&O](std::string_view Line) {
    const std::size_t Eq = Line.find('=');
    if (Eq == std::string_view::npos) return;
    const std::string_view Key = Trimmed(Line.substr(0, Eq));
    const std::string_view Value = Trimmed(Line.substr(Eq + 1));
    if (Key == "FontName") {
      if (!Value.empty()) O.FontName = std::string(Value);
    } else if (Key == "FontSize" || Key == "TabWidth") {
      const std::optional<int> V = IntValue(Value);
      // "FontSize=12pt" leaves the size at 10, whereas a readable "FontSize=100" is brought down
      // to 72 below.
      if (!V) return;
      if (Key == "FontSize")
        O.FontSize = std::clamp(*V, MinFontSize, MaxFontSize);
      else
        O.TabWidth = std::clamp(*V, MinTabWidth, MaxTabWidth);
    } else {
      // The four switches share one path: the key picks the member to set, and an unknown key
      // picks none. A new switch needs its key here and in EditorOptionsText.
      bool* Flag = Key == "WordWrap"         ? &O.WordWrap
                   : Key == "ShowWhitespace" ? &O.ShowWhitespace
                   : Key == "AutoIndent"     ? &O.AutoIndent
                   : Key == "LineNumbers"    ? &O.LineNumbers
                                             : nullptr;
      if (!Flag) return;
      if (const std::optional<bool> V = BoolValue(Value)) *Flag = *V;
    }
  });
  return O;
}

std::string StyleSettingsText(const std::vector<TStyleSetting>& Styles) {
  // The colourings in order of first appearance. Each gets a single section even when the styles
  // of several are mixed in the list, so parsing gives back the same settings but perhaps in
  // another order.
  std::vector<std::string> Lexers;
  for (const TStyleSetting& S : Styles)
    if (std::find(Lexers.begin(), Lexers.end(), S.Lexer) == Lexers.end()) Lexers.push_back(S.Lexer);
  std::string Text;
  for (const std::string& Lexer : Lexers) {
    Text += "[" + Lexer + "]\r\n";
    for (const TStyleSetting& S : Styles) {
      if (S.Lexer != Lexer) continue;
      // Writes for example "Comment=#008000,#FFFFFF,BI". The second comma is there even without
      // flags, because the parser requires it.
      Text += fmt::format("{}={},{},{}{}{}\r\n", S.Style, ColourText(S.Text),
                          ColourText(S.Background), S.Bold ? "B" : "", S.Italic ? "I" : "",
                          S.Underline ? "U" : "");
    }
  }
  return Text;
}

std::vector<TStyleSetting> ParseStyleSettings(std::string_view Text) {
  std::vector<TStyleSetting> Styles;
  // The section that following lines belong to; it stays empty until the first heading, which is
  // also the name of the editor's own styles.
  std::string Lexer;
  ForEachLine(Text, [&](std::string_view Line) {
    // Two characters are enough, because "[]" is the heading written for an empty lexer name.
    if (Line.size() >= 2 && Line.front() == '[' && Line.back() == ']') {
      Lexer = std::string(Line.substr(1, Line.size() - 2));
      return;
    }
    // Splits at the last "=", so a style name may itself contain one; the value written after it
    // never does.
    const std::size_t Eq = Line.rfind('=');
    if (Eq == std::string_view::npos || Eq == 0) return;
    TStyleSetting S;
    S.Lexer = Lexer;
    S.Style = std::string(Trimmed(Line.substr(0, Eq)));
    const std::string_view Value = Line.substr(Eq + 1);
    const std::size_t C1 = Value.find(',');
    // Without a first comma the search must not run: npos + 1 wraps to 0 and would start again at
    // the beginning.
    const std::size_t C2 = C1 == std::string_view::npos ? C1 : Value.find(',', C1 + 1);
    if (C2 == std::string_view::npos) return;
    const std::optional<TRgb> Fore = ColourValue(Value.substr(0, C1));
    // In "#008000,#FFFFFF,B" the commas are at 7 and 15, so this takes 7 characters from position
    // 8.
    const std::optional<TRgb> Back = ColourValue(Value.substr(C1 + 1, C2 - C1 - 1));
    // One bad colour drops the whole line, so no half-read style gets into the list.
    if (!Fore || !Back) return;
    S.Text = *Fore;
    S.Background = *Back;
    const std::string_view Flags = Value.substr(C2 + 1);
    S.Bold = Flags.find('B') != std::string_view::npos;
    S.Italic = Flags.find('I') != std::string_view::npos;
    S.Underline = Flags.find('U') != std::string_view::npos;
    // Goes through SetStyleSetting so that a style listed twice ends up once, with its last
    // values.
    SetStyleSetting(Styles, S);
  });
  return Styles;
}

void SetStyleSetting(std::vector<TStyleSetting>& Styles, const TStyleSetting& Setting) {
  for (TStyleSetting& S : Styles)
    if (S.Lexer == Setting.Lexer && S.Style == Setting.Style) {
      // Replacing in place keeps the order of the list, and with it the order in which the styles
      // are written.
      S = Setting;
      return;
    }
  Styles.push_back(Setting);
}

const TStyleSetting* FindStyleSetting(const std::vector<TStyleSetting>& Styles,
                                      std::string_view Lexer, std::string_view Style) {
  // The result points into Styles, so it must not be used after the vector has grown or been
  // destroyed; nullptr means that the user has no setting for this style.
  for (const TStyleSetting& S : Styles)
    if (S.Lexer == Lexer && S.Style == Style) return &S;
  return nullptr;
}

std::string KeyBindingsText(const std::vector<TKeyBinding>& Bindings) {
  std::string Text;
  for (const TKeyBinding& B : Bindings)
    Text += fmt::format("{}={},{}\r\n", B.Command, B.Key, B.AlternateKey);
  return Text;
}

std::vector<TKeyBinding> ParseKeyBindings(std::string_view Text) {
  std::vector<TKeyBinding> Bindings;
  ForEachLine(Text, [&Bindings](std::string_view Line) {
    const std::size_t Eq = Line.find('=');
    // The comma is looked for only behind the "=". Without an "=" the search starts at 0 merely to
    // have a valid start, and the next line rejects the entry.
    const std::size_t Comma = Line.find(',', Eq == std::string_view::npos ? 0 : Eq);
    if (Eq == std::string_view::npos || Comma == std::string_view::npos) return;
    const std::optional<int> Command = IntValue(Trimmed(Line.substr(0, Eq)));
    const std::optional<int> Key = IntValue(Trimmed(Line.substr(Eq + 1, Comma - Eq - 1)));
    const std::optional<int> Alternate = IntValue(Trimmed(Line.substr(Comma + 1)));
    // All three numbers must be readable. Negative keys are refused, while 0 passes as "no key".
    if (!Command || !Key || !Alternate || *Key < 0 || *Alternate < 0) return;
    const TKeyBinding B{*Command, *Key, *Alternate};
    for (TKeyBinding& Old : Bindings)
      if (Old.Command == B.Command) {
        Old = B;
        return;
      }
    Bindings.push_back(B);
  });
  return Bindings;
}

bool ReadSettingsFile(const std::string& FileName, std::string& Text, std::string& Error) {
  // Uses the editor's own reader, so a settings file that was saved from the editor as UTF-16 is
  // understood too.
  return ReadEditorFile(FileName, Text, Error);
}

bool WriteSettingsFile(const std::string& FileName, const std::string& Text, std::string& Error) {
  // Writes the UTF-8 bytes as they are, without a byte-order mark, unlike WriteEditorFile.
  return ReplaceFileAtomically(FileName, Text, Error) == TReplaceFileResult::Replaced;
}

}  // namespace telvo::notewell
