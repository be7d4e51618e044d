#pragma once
// The room geometry texts that clicks in a 3-D view put on the clipboard: a corner list (a
// surface statement ready to paste into a geometry file) and corner coordinate lines. Pure text
// work on the clipboard's current text; the view puts the result back.

#include <cstdint>
#include <string>
#include <vector>

namespace telvo {

// The start of a corner list captured by clicks.
inline constexpr const char* CornerListHeader =
    "NumbOffSet Auto PtAbsRef\r\nSurf 1 Surface pasted from 3DView\r\n";

// The clipboard's tab-separated words.
std::vector<std::string> TabWords(const std::string& Text);

// Appends a tab and the corner's user number; an empty clipboard first becomes the header.
// Label is the number the corner is labelled with in the view (1 for the first corner).
std::string AddCornerToCornerList(const std::string& Clipboard, int32_t UserCorner,
                                  int32_t& Label);

// Removes every occurrence of the corner's user number from the list (words from the last back
// to the second; a word that is not a number ends the scan). Nothing is done to a coordinate
// list (first word "Pt"). LastRemoved tells that the last word was among the removed ones, and
// NewLast is then the new last word's number (or -1 when none is left).
std::string RemoveCornerFromCornerList(const std::string& Clipboard, int32_t UserCorner,
                                       bool& LastRemoved, int32_t& NewLast);

// One coordinate line: "Pt", tab, "?" number "?", tab, x, tab, y, tab, z; metres with five
// decimals and a decimal point.
std::string CoordinateLine(int32_t UserCorner, double X, double Y, double Z);
// The clipboard after a coordinate capture: the line alone unless the clipboard already holds
// coordinate lines (first word "Pt"), else appended after CR LF.
std::string AddCoordinateLine(const std::string& Clipboard, const std::string& Line);

}  // namespace telvo
