#pragma once
// Copying coloured text as RTF: the text with the fonts and colours of its colouring styles, so
// that a word processor pastes it as the editor shows it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "notewell/Version.h"

namespace telvo::notewell {

struct TRtfStyle {
  std::string FontName = "Courier New";
  int PointSize = 10;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  TRgb Text{0, 0, 0};
  TRgb Background{255, 255, 255};
};

// Text (UTF-8) as an RTF document; Styles holds the style number of every byte of Text and
// StyleTable the look of each number (a number without an entry looks as number 0). Line ends
// (CR LF, LF or CR) become paragraphs, tabs tabs; characters beyond ASCII are written as Unicode
// escapes.
std::string StyledTextToRtf(std::string_view Text, const std::vector<uint8_t>& Styles,
                            const std::vector<TRtfStyle>& StyleTable);

}  // namespace telvo::notewell
