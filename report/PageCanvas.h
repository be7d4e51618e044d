#pragma once
// What the page printer asks of a printed page: fonts with their measures, text, lines, arcs
// and the page break. The windows' printer (report/ui) draws through Qt; tests record.

#include <string>

namespace telvo {

enum class TTextAlign { taLeft, taRight, taCenter };

struct TFontStyle {
  bool Bold = false;
  bool Underline = false;
};

// Device pixels; Right and Bottom are the last pixels inside.
struct TPageRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  friend bool operator==(const TPageRect&, const TPageRect&) = default;
};

// What the printer reports of its paper, in device pixels: the printable area's size and its
// offset on the sheet, and the whole sheet.
struct TPageGeometry {
  double DpiX = 600, DpiY = 600;
  int HorzRes = 0, VertRes = 0;              // the printable area
  int PhysOffsetX = 0, PhysOffsetY = 0;      // the printable area's corner on the sheet
  int PhysWidth = 0, PhysHeight = 0;         // the sheet
  int NumColors = 256;                       // 2 or fewer: a black-and-white printer
};

class TPageCanvas {
 public:
  virtual ~TPageCanvas() = default;

  virtual TPageGeometry Geometry() const = 0;
  // Points are converted with the printer's own resolution.
  virtual void SetFont(double Points, TFontStyle Style) = 0;
  virtual void SetFontPixelHeight(int Pixels) = 0;
  virtual int TextWidth(const std::string& Text) const = 0;
  virtual int CellHeight() const = 0;
  // Text with its top at Y; X is its left end, right end or middle by Align.
  virtual void TextOut(int X, int Y, const std::string& Text, TTextAlign Align) = 0;
  // The same, nothing drawn outside Clip.
  virtual void TextOutClipped(int X, int Y, const std::string& Text, TTextAlign Align,
                              const TPageRect& Clip) = 0;
  virtual void Line(int X1, int Y1, int X2, int Y2) = 0;
  virtual void FrameRect(const TPageRect& R) = 0;
  // An arc of the circle about (CX, CY) with radii RX, RY, counter-clockwise from the ray
  // through (X1, Y1) to the ray through (X2, Y2).
  virtual void Arc(int CX, int CY, int RX, int RY, int X1, int Y1, int X2, int Y2) = 0;
  virtual int PenWidth() const = 0;
  virtual void SetPenWidth(int Width) = 0;
  // Clips to Area and moves the origin to its corner for a picture; RestoreClip undoes it.
  virtual void ClipToArea(const TPageRect& Area) = 0;
  virtual void RestoreClip() = 0;
  virtual void NewPage() = 0;
  // From 1.
  virtual int PageNumber() const = 0;
};

}  // namespace telvo
