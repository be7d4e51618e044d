#pragma once
// A page canvas that keeps what is drawn, with simple font measures: a character is half the
// font's height in points wide (bold one more pixel), a cell 1.2 times the height in pixels.

#include <cmath>
#include <string>
#include <vector>

#include "report/PageCanvas.h"

namespace telvo::testing {

struct TDrawnText {
  int Page, X, Y;
  std::string Text;
  TTextAlign Align;
  TFontStyle Style;
  double Points;
  bool Clipped;
  TPageRect Clip;
};

class TRecordingCanvas : public TPageCanvas {
 public:
  // A4 at 600 dpi with a 100-pixel unprintable strip all round.
  TPageGeometry G{600, 600, 4760, 6816, 100, 100, 4960, 7016, 256};
  double Points = 8;
  TFontStyle Style;
  int Pixels = 0;  // a font set in pixels
  int Pen = 1;
  int Page = 1;
  std::vector<TDrawnText> Texts;
  std::vector<TPageRect> Frames;
  int Lines = 0, Arcs = 0, Clips = 0;

  TPageGeometry Geometry() const override { return G; }
  void SetFont(double P, TFontStyle S) override {
    Points = P;
    Style = S;
    Pixels = 0;
  }
  void SetFontPixelHeight(int P) override { Pixels = P; }
  int TextWidth(const std::string& Text) const override {
    return static_cast<int>(Text.size()) * (static_cast<int>(std::lround(Points * 5)) + (Style.Bold ? 1 : 0));
  }
  int CellHeight() const override { return Pixels > 0 ? Pixels : static_cast<int>(std::lround(Points * 10)); }
  void TextOut(int X, int Y, const std::string& Text, TTextAlign Align) override {
    Texts.push_back({Page, X, Y, Text, Align, Style, Points, false, {}});
  }
  void TextOutClipped(int X, int Y, const std::string& Text, TTextAlign Align, const TPageRect& Clip) override {
    Texts.push_back({Page, X, Y, Text, Align, Style, Points, true, Clip});
  }
  void Line(int, int, int, int) override { ++Lines; }
  void FrameRect(const TPageRect& R) override { Frames.push_back(R); }
  void Arc(int, int, int, int, int, int, int, int) override { ++Arcs; }
  int PenWidth() const override { return Pen; }
  void SetPenWidth(int W) override { Pen = W; }
  void ClipToArea(const TPageRect&) override { ++Clips; }
  void RestoreClip() override { --Clips; }
  void NewPage() override { ++Page; }
  int PageNumber() const override { return Page; }

  // The texts that equal T, or contain it when Part.
  std::vector<TDrawnText> Find(const std::string& T, bool Part = false) const {
    std::vector<TDrawnText> R;
    for (const TDrawnText& D : Texts)
      if (Part ? D.Text.find(T) != std::string::npos : D.Text == T) R.push_back(D);
    return R;
  }
};

}  // namespace telvo::testing
