#pragma once
// The editor's settings that the user changes in its dialogs and that are kept in the settings
// folder between runs: the editor options (font, tab width, word wrap, visible white space, ...)
// the user's colours and fonts of the colouring styles, and the key mapping. Both files are plain text: "key=value"
// lines, the styles in one section per colouring ("[Telvo par format]"). Unknown keys and values
// that cannot be read are skipped, so that an old or damaged file never stops the editor.

#include <string>
#include <string_view>
#include <vector>

#include "notewell/Version.h"

namespace telvo::notewell {

struct TEditorOptions {
  std::string FontName = "Courier New";
  int FontSize = 10;  // points
  int TabWidth = 4;
  bool WordWrap = false;
  bool ShowWhitespace = false;  // the non-printed characters: blanks, tabs and line ends
  bool AutoIndent = true;
  bool LineNumbers = true;
  bool operator==(const TEditorOptions&) const = default;
};
inline constexpr int MinTabWidth = 1, MaxTabWidth = 16;
inline constexpr int MinFontSize = 6, MaxFontSize = 72;

std::string EditorOptionsText(const TEditorOptions& Options);
// Options read from Text over the defaults; numbers outside their range are brought into it.
TEditorOptions ParseEditorOptions(std::string_view Text);

// The look of one colouring style as the user set it.
struct TStyleSetting {
  std::string Lexer;  // the colouring's name, "Telvo par format"; "" for the editor's own styles
  std::string Style;  // the style's name, "Comment"
  TRgb Text{0, 0, 0};
  TRgb Background{255, 255, 255};
  bool Bold = false, Italic = false, Underline = false;
  bool operator==(const TStyleSetting&) const = default;
};

std::string StyleSettingsText(const std::vector<TStyleSetting>& Styles);
std::vector<TStyleSetting> ParseStyleSettings(std::string_view Text);
// Puts Setting in Styles, in place of one with the same lexer and style name.
void SetStyleSetting(std::vector<TStyleSetting>& Styles, const TStyleSetting& Setting);
const TStyleSetting* FindStyleSetting(const std::vector<TStyleSetting>& Styles,
                                      std::string_view Lexer, std::string_view Style);

// The keys of one command of the text control (its command number), 0 for none; keys are Qt key
// codes with their modifiers.
struct TKeyBinding {
  int Command = 0;
  int Key = 0;
  int AlternateKey = 0;
  bool operator==(const TKeyBinding&) const = default;
};
// One "command=key,alternate key" line each; of two lines for one command the last counts.
std::string KeyBindingsText(const std::vector<TKeyBinding>& Bindings);
std::vector<TKeyBinding> ParseKeyBindings(std::string_view Text);

// Reading and writing such a file: false, with Error set, when it cannot be read or written (a
// failed write keeps the old file).
bool ReadSettingsFile(const std::string& FileName, std::string& Text, std::string& Error);
bool WriteSettingsFile(const std::string& FileName, const std::string& Text, std::string& Error);

}  // namespace telvo::notewell
