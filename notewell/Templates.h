#pragma once
// What the editor knows of the geometry statement language: the statement keywords its Keyword
// menu inserts, the layer block and colour code, the template of a new geometry file, the command
// that repeats selected statements on a grid of positions, and the one-line syntax hint of the
// statement on the caret line. Line ends of inserted blocks are CR LF.

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace telvo::notewell {

inline constexpr const char* TemplateLineEnd = "\r\n";

// One item of the Keyword menu: its caption, its submenu (empty for the menu itself) and the
// keyword it inserts, followed by one tab.
struct TKeywordMenuItem {
  const char* Caption;
  const char* Submenu;
  const char* Keyword;
};
const std::vector<TKeywordMenuItem>& KeywordMenuItems();

// A number of an inserted statement: rounded to 3 decimals, shortest form, with a point.
std::string ThreeDecimalText(double Value);

// The layer block for a chosen colour (channels 0..255); the question marks are for the user.
std::string LayerBlockText(uint8_t Red, uint8_t Green, uint8_t Blue);
// Red, green and blue as fractions of 255, separated by tabs, without a line end.
std::string ColourCodeText(uint8_t Red, uint8_t Green, uint8_t Blue);

// The numbers 1..255 of untitled files made in this run.
using TNoNameSet = std::bitset<256>;
// The lowest number not yet used, now marked used; 1 (the set left as it is) when all are used.
int TakeNoNameNumber(TNoNameSet& Used);

// The fifteen colours of the default layers, in order.
const std::vector<std::string>& DefaultLayerColours();

// The items the user may ask for in a new geometry file.
struct TNewFileItems {
  bool DefaultLayers = false;
  bool NumbOffSet = false;
  bool MReset = false;
  bool MTranslate = false;
  bool Unit = false;
  bool CoordSys = false;
};
// The captions of the items, in the order of TNewFileItems.
const std::vector<std::string>& NewFileItemCaptions();
// The whole text of a new geometry file; the caret goes to its second line.
std::string NewParametricFileText(const TNewFileItems& Items);

// The array command's settings: insertion point, copies and spacing per axis (metres).
struct TArraySettings {
  double X = 0, Y = 0, Z = 0;
  int XCount = 5, YCount = 1, ZCount = 1;
  double XDistance = 5, YDistance = 5, ZDistance = 5;
};
enum class TArrayResult : uint8_t { Done, NothingToRepeat };
inline constexpr const char* NoBlockSelectedText = "No block selected - nothing to array!";
inline constexpr const char* NoCountAboveOneText =
    "At least one of counts must be greater than zero to array!";
// Repeats Lines[First..Last] (0-based, inclusive) on the grid: loop lines and the step line go
// above them, the statements are indented by one tab a loop, and the offset reset, the matrix
// pop and the loop ends follow. Lines stay as they were when no count is above 1.
TArrayResult ArraySelectedLines(std::vector<std::string>& Lines, int First, int Last,
                                const TArraySettings& Settings);

// The first word of a line (words separated by tabs and blanks).
std::string FirstWord(const std::string& Line);
// The syntax hint of the statement whose first word opens Line; "Press F1 for help" for any other.
std::string KeywordHint(const std::string& Line);

// The word around Column (0-based) of Line, words separated by tabs and blanks; empty when the
// caret stands on a separator with none before it.
std::string CurrentWord(const std::string& Line, int Column);
// Line with Text inserted at Column between two tabs.
std::string InsertedInLine(const std::string& Line, int Column, const std::string& Text);

}  // namespace telvo::notewell
