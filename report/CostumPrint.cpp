/*
 * Lays out report pages on a printer canvas. The constructor turns margins in centimetres into a
 * frame in device pixels, and StartPage draws that frame, lets the derived class print its head
 * and foot, and leaves the free area between them in the four margin fields. Printing then works
 * on one shared current line, FReachedThisFarYInPixels: text is drawn there, NextLine moves it
 * down, and a full page leads to NewPageAndStart. Text is measured in the canvas's current font,
 * so a font has to be set before a width or line height is asked for. Pictures either take a whole
 * clipped page or reserve a band below the current line.
 */
#include "report/CostumPrint.h"

#include <algorithm>
#include <cmath>

namespace telvo {

namespace {

// Ties go to the even number in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int RoundI(double X) { return static_cast<int>(std::nearbyint(X)); }
// Rounds towards zero, so a space that is negative by less than one line counts as 0 lines, not
// -1.
int TruncI(double X) { return static_cast<int>(std::trunc(X)); }

// The width of the label column of a report line.
constexpr char LabelColumnText[] = "00000000000000000000000000:";

}  // namespace

// Works out the frame but draws nothing: the head and foot are pure virtual and can't be called
// until the derived constructor runs. That is why the derived class calls StartPage itself.
TCostumPrint::TCostumPrint(TPageCanvas* Canvas, float LeftMargin, float TopMargin, float RightMargin,
                           float ButtonMargin, int PenWidth)
    : FCanvas(Canvas), FPenWidth(PenWidth) {
  PrintIt = FCanvas != nullptr;
  if (!PrintIt) return;
  const TPageGeometry G = FCanvas->Geometry();
  FCMInPixelsX = static_cast<float>(G.DpiX / 2.54);
  FCMInPixelsY = static_cast<float>(G.DpiY / 2.54);
  // A margin inside the printer's unprintable strip puts the frame at the printable edge.
  const double LeftStrip = G.PhysOffsetX / FCMInPixelsX;
  // Canvas coordinates start at the printable edge, so the strip is taken off the margin. At 600
  // dpi a centimetre is 236.22 pixels; with an offset of 100 pixels, a margin of 1.5 cm gives
  // 354.33 - 100, rounded to 254.
  FLeftMarginInPixels = LeftMargin >= LeftStrip ? RoundI(FCMInPixelsX * (LeftMargin - LeftStrip)) : 0;
  const double TopStrip = G.PhysOffsetY / FCMInPixelsY;
  FTopMarginInPixels = TopMargin >= TopStrip ? RoundI(FCMInPixelsY * (TopMargin - TopStrip)) : 0;
  // Right and bottom are the last printable pixels, hence the -1. The strip on this side is what
  // the paper width leaves after the printable width and the left offset.
  FRightMarginInPixels = G.HorzRes - 1;
  const double RightStrip = (G.PhysWidth - G.HorzRes - G.PhysOffsetX) / FCMInPixelsX;
  if (RightMargin > RightStrip) FRightMarginInPixels -= RoundI((RightMargin - RightStrip) * FCMInPixelsX);
  FBottomMarginInPixels = G.VertRes - 1;
  const double BottomStrip = (G.PhysHeight - G.VertRes - G.PhysOffsetY) / FCMInPixelsY;
  if (ButtonMargin > BottomStrip) FBottomMarginInPixels -= RoundI((ButtonMargin - BottomStrip) * FCMInPixelsY);
  // StartPage and the page head and foot move the working margins inwards. These copies let each
  // new page begin from the same frame.
  FOriginalLeftMarginInPixels = FLeftMarginInPixels;
  FOriginalTopMarginInPixels = FTopMarginInPixels;
  FOriginalRightMarginInPixels = FRightMarginInPixels;
  FOriginalBottomMarginInPixels = FBottomMarginInPixels;
  FPageCenterX = FLeftMarginInPixels + (FRightMarginInPixels - FLeftMarginInPixels) / 2;
  FReachedThisFarYInPixels = FTopMarginInPixels;
  FCanvas->SetFont(BodyFontSize, {});
  FCanvas->SetPenWidth(PenWidth);
}

int TCostumPrint::CmX(double Cm) const { return RoundI(Cm * FCMInPixelsX); }
int TCostumPrint::CmY(double Cm) const { return RoundI(Cm * FCMInPixelsY); }

// The order matters: the margins are restored first, or each page would shrink further. The frame
// is drawn on them, and only then do the head and foot claim their parts of the inside.
void TCostumPrint::StartPage() {
  if (!PrintIt) return;
  FLeftMarginInPixels = FOriginalLeftMarginInPixels;
  FTopMarginInPixels = FOriginalTopMarginInPixels;
  FRightMarginInPixels = FOriginalRightMarginInPixels;
  FBottomMarginInPixels = FOriginalBottomMarginInPixels;
  FReachedThisFarYInPixels = FTopMarginInPixels;
  FCanvas->FrameRect({FLeftMarginInPixels, FTopMarginInPixels, FRightMarginInPixels, FBottomMarginInPixels});
  // Two pixels inwards keep later output off the frame line.
  FLeftMarginInPixels += 2;
  FTopMarginInPixels += 2;
  FRightMarginInPixels -= 2;
  FBottomMarginInPixels -= 2;
  FReachedThisFarYInPixels = FTopMarginInPixels;
  PrintPageHeader();
  PrintPageFooter();
  // The head and foot may leave another font behind. Margin2 is measured from a sample text, so
  // the body font must be set first.
  SetPrintFont(BodyFontSize, {}, TTextAlign::taLeft);
  Margin1 = CmX(0.15) + FLeftMarginInPixels;
  Margin2 = Margin1 + FCanvas->TextWidth(LabelColumnText);
}

// Top, bottom and current line are new after this call. The left and right margins get the same
// values as before, so column positions worked out on an earlier page can still be used.
void TCostumPrint::NewPageAndStart() {
  if (!PrintIt) return;
  FCanvas->NewPage();
  StartPage();
}

// The height belongs to the font that is set now. Without a canvas it is 1, which keeps the
// divisions by it defined.
int TCostumPrint::LineHeight() const { return FCanvas ? FCanvas->CellHeight() : 1; }

// Adds a gap of a twentieth of the height: a line of 100 pixels moves the position by 105.
void TCostumPrint::NextLine() {
  const int h = LineHeight();
  FReachedThisFarYInPixels += h + RoundI(h / 20.0);
}

// Divides by the bare line height, without the gap that NextLine adds. With 1000 pixels free and a
// height of 100 it says 10, although ten calls of NextLine take 1050, so callers ask for a little
// more than their rows.
int TCostumPrint::LinesLeftOnPage() const {
  return TruncI(static_cast<double>(FBottomMarginInPixels - FReachedThisFarYInPixels) / std::max(1, LineHeight()));
}

// Uses the working margins, so it gives the room between head and foot only once StartPage has
// run.
int TCostumPrint::LinesPerPage() const {
  return TruncI(static_cast<double>(FBottomMarginInPixels - FTopMarginInPixels) / std::max(1, LineHeight()));
}

void TCostumPrint::SetPrintFont(double Size, TFontStyle Style, TTextAlign Align) {
  if (!FCanvas) return;
  FAlign = Align;
  FCanvas->SetFont(Size, Style);
}

// Both line feeds are made in the larger title font. The body font comes back afterwards, so that
// callers count the remaining lines in body lines.
void TCostumPrint::PrintTitle(const std::string& Title) {
  if (!PrintIt) return;
  SetPrintFont(TitleFontSize, {true, true}, TTextAlign::taCenter);
  FCanvas->TextOut(FPageCenterX, FReachedThisFarYInPixels, Title, TTextAlign::taCenter);
  NextLine();
  NextLine();
  SetPrintFont(BodyFontSize, {}, TTextAlign::taLeft);
}

// Title is printed only when this line opens a new page.
void TCostumPrint::PrintThisLine(const std::string& Title, const std::string& Text) {
  if (!PrintIt) return;
  SetPrintFont(BodyFontSize, {}, TTextAlign::taLeft);
  if (LinesLeftOnPage() <= 0) {
    NewPageAndStart();
    PrintTitle(std::string("Continued........").append(Title));
  }
  FCanvas->TextOut(FLeftMarginInPixels + CmX(0.15), FReachedThisFarYInPixels, Text, TTextAlign::taLeft);
  NextLine();
}

// An estimate from the width of one letter in the current font; in a proportional font, real text
// may hold more or fewer.
int TCostumPrint::GetMaxLettersOnLine() const {
  if (!FCanvas) return 0;
  return TruncI(static_cast<double>(FRightMarginInPixels - FLeftMarginInPixels) /
                std::max(1, FCanvas->TextWidth("k")));
}

// The rule stands a fortieth of a line above the current position, 2 pixels for a height of 100,
// and then 0.15 cm is left below it.
void TCostumPrint::PrintRule(int X1, int X2) {
  if (!PrintIt) return;
  const int y = FReachedThisFarYInPixels - RoundI(LineHeight() / 40.0);
  FCanvas->Line(X1, y, X2, y);
  FReachedThisFarYInPixels += CmY(0.15);
}

// Doesn't move the current line, so several columns can share it until NextLine is called. The
// font stays set, and callers rely on that to measure the text they have just printed.
void TCostumPrint::PrintTextAt(int X, const std::string& Text, TTextAlign Align, TFontStyle Style, double Size) {
  if (!PrintIt) return;
  SetPrintFont(Size, Style, Align);
  FCanvas->TextOut(X, FReachedThisFarYInPixels, Text, Align);
}

// Lines numbers up at their decimal separator. X is the right end of the column, and End lies to
// its left by the width of a comma and Decimals zeros. With three decimals, the 12 of "12.5" ends
// at End and ".5" starts there, just as ".250" would.
void TCostumPrint::PrintNumberAt(int X, double Size, const std::string& Text, int Decimals, TFontStyle Style) {
  if (!PrintIt) return;
  SetPrintFont(Size, Style, FAlign);
  const int w = Decimals > 0 ? FCanvas->TextWidth(std::string(",").append(static_cast<std::size_t>(Decimals), '0')) : 0;
  std::size_t Sep = Text.find('.');
  if (Sep == std::string::npos) Sep = Text.find(',');
  // Without a separator the whole text counts as the integer part, and the substr below yields an
  // empty string.
  if (Sep == std::string::npos) Sep = Text.size();
  const std::string Whole = Text.substr(0, Sep);
  SetPrintFont(BodyFontSize, {}, TTextAlign::taRight);
  const int h = LineHeight();
  const int y = FReachedThisFarYInPixels;
  const int End = X - w;
  FCanvas->TextOutClipped(End, y, Whole, TTextAlign::taRight,
                          {End - FCanvas->TextWidth(Whole), y, End, y + h});
  // With no decimals End equals X and a fraction in the text isn't printed. Otherwise digits that
  // reach beyond X are clipped.
  if (Decimals > 0) {
    SetPrintFont(BodyFontSize, {}, TTextAlign::taLeft);
    FCanvas->TextOutClipped(End, y, Text.substr(Sep, 255), TTextAlign::taLeft, {End, y, X, y + h});
  }
}

TGraphicsCanvasInfo TCostumPrint::GetGraphicsCanvas(int WidthOfWindow, int HeightOfWindow, bool ForceBlackAndWhite) {
  TGraphicsCanvasInfo I;
  if (!PrintIt) return I;
  I.BlackAndWhiteMapping = FCanvas->Geometry().NumColors <= 2 || ForceBlackAndWhite;
  // The current line still at the top margin means that nothing has been printed below the head,
  // so this page can be used. The margins are read only after this step.
  if (FReachedThisFarYInPixels != FTopMarginInPixels) NewPageAndStart();
  const double W = FRightMarginInPixels - FLeftMarginInPixels;
  const double H = FBottomMarginInPixels - FTopMarginInPixels;
  const double Ww = std::max(1, WidthOfWindow), Hw = std::max(1, HeightOfWindow);
  // Compares the shapes in centimetres, since the two resolutions may differ. A window relatively
  // narrower than the area is limited by height, otherwise by width. With equal resolutions, an
  // area of 1800 by 2400 and a window of 800 by 800, the ratio is 1.33, so both factors become
  // 1800 / 800 = 2.25.
  if ((Ww / Hw) / ((W / FCMInPixelsX) / (H / FCMInPixelsY)) <= 1) {
    I.DeviceScaleFactorY = static_cast<float>(H / Hw);
    I.DeviceScaleFactorX = I.DeviceScaleFactorY * FCMInPixelsX / FCMInPixelsY;
  } else {
    I.DeviceScaleFactorX = static_cast<float>(W / Ww);
    I.DeviceScaleFactorY = I.DeviceScaleFactorX * FCMInPixelsY / FCMInPixelsX;
  }
  // Marks the page as full, so the next text or picture begins a new one.
  FReachedThisFarYInPixels = FBottomMarginInPixels;
  I.MiddleOfDeviceBoxX = static_cast<float>(W / 2);
  I.MiddleOfDeviceBoxY = static_cast<float>(H / 2);
  FCanvas->ClipToArea({FLeftMarginInPixels, FTopMarginInPixels, FRightMarginInPixels, FBottomMarginInPixels});
  FClipped = true;
  I.LeftMargin = static_cast<float>(FLeftMarginInPixels);
  I.TopMargin = static_cast<float>(FTopMarginInPixels);
  PictureFont();
  I.OneCMInPixelsX = RoundI(FCMInPixelsX);
  I.OneCMInPixelsY = RoundI(FCMInPixelsY);
  return I;
}

void TCostumPrint::GraphicsImageOnPrinterCanvas() {
  // The flag pairs one RestoreClip with each clip; a second call does nothing.
  if (!PrintIt || !FClipped) return;
  FCanvas->RestoreClip();
  FClipped = false;
}

// A font 0.4 cm high on paper: 94 pixels at 600 dpi.
void TCostumPrint::PictureFont() { FCanvas->SetFontPixelHeight(RoundI(FCanvas->Geometry().DpiY * 0.4 / 2.54)); }

TPageRect TCostumPrint::GetGraphicArea() {
  if (!PrintIt) return {};
  TPageRect R;
  if (static_cast<double>(FBottomMarginInPixels - FTopMarginInPixels) * FCMInPixelsY <=
      static_cast<double>(FRightMarginInPixels - FLeftMarginInPixels) * FCMInPixelsX) {
    // A first picture has already set the current line to the bottom margin, so a second one gets
    // its own page.
    if (FReachedThisFarYInPixels == FBottomMarginInPixels) NewPageAndStart();
    FReachedThisFarYInPixels = FBottomMarginInPixels;
    R = {FLeftMarginInPixels + FPenWidth, FTopMarginInPixels, FRightMarginInPixels - FPenWidth, FBottomMarginInPixels};
  } else {
    FReachedThisFarYInPixels += FPenWidth;
    // Two thirds of the width, converted between the resolutions: 1800 pixels give 1200 when both
    // are equal.
    const int h = RoundI((2.0 * FRightMarginInPixels - 2.0 * FLeftMarginInPixels) / 3 * FCMInPixelsY / FCMInPixelsX);
    if (FBottomMarginInPixels < FReachedThisFarYInPixels + h) NewPageAndStart();
    R = {FLeftMarginInPixels + 2 * FPenWidth + 10, FReachedThisFarYInPixels,
         FRightMarginInPixels - 3 * FPenWidth - 10, FReachedThisFarYInPixels + h};
    // Text printed afterwards continues below the band.
    FReachedThisFarYInPixels = R.Bottom;
  }
  PictureFont();
  return R;
}

void TCostumPrint::DrawEmblem(int X, float Aspect, int Size, int Y) {
  if (!PrintIt) return;
  const int OldPen = FCanvas->PenWidth();
  FCanvas->SetPenWidth(2);
  // The emblem is laid out on a grid 20 units wide, and Aspect corrects the vertical unit for
  // unequal resolutions. A Size of 354 gives 17.7, rounded to 18 pixels a unit, so the frame is
  // 360 wide.
  const int ux = RoundI(Size / 20.0);
  const int uy = RoundI(Size / (20.0 * Aspect));
  const int c = X + RoundI(Size / 2.0);
  const int b = Y + 12 * uy;
  FCanvas->FrameRect({c - 10 * ux, Y, c + 10 * ux, Y + Size});
  // Set before LineHeight is read, because the text is centred by its own height in the 8 units
  // below the base line b.
  SetPrintFont(EmblemFontSize, {true, false}, TTextAlign::taCenter);
  FCanvas->TextOut(c, RoundI(RoundI(8.0 * uy - LineHeight()) / 2.0 + b), "TELVO", TTextAlign::taCenter);
  struct TArcSpec {
    double Radius;
    int EndX;
    double Drop;
  };
  // Four arcs around (c, b), each running from its right end to its left end. Drop is measured
  // upwards and is 1.06 times (EndX - 4), which puts the ends on the two slanting lines drawn
  // below.
  for (const TArcSpec& A : {TArcSpec{4, 4, 0}, TArcSpec{6.66, 6, 2.12}, TArcSpec{9.33, 8, 4.24}, TArcSpec{12, 10, 6.36}}) {
    const int y = RoundI(b - A.Drop * uy);
    FCanvas->Arc(c, b, RoundI(A.Radius * ux), RoundI(A.Radius * uy), c + A.EndX * ux, y, c - A.EndX * ux, y);
  }
  const int Top = RoundI(b - 6.36 * uy);
  FCanvas->Line(c - 10 * ux, b, c - 4 * ux, b);
  FCanvas->Line(c - 4 * ux, b, c - 10 * ux, Top);
  FCanvas->Line(c + 10 * ux, b, c + 4 * ux, b);
  FCanvas->Line(c + 4 * ux, b, c + 10 * ux, Top);
  FCanvas->SetPenWidth(OldPen);
}

}  // namespace telvo
