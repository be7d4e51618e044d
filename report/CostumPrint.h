#pragma once
// The page printer of every print command: the page measured in centimetres and device pixels,
// a frame on every page, a current line that moves down as text is printed, new pages when a
// page is full, and areas for the pictures that windows draw onto the page. What stands at the
// head and the foot of a page is left to the report (TOutPrint).

#include <string>

#include "report/PageCanvas.h"

namespace telvo {

// A rectangle in device pixels after the kept frame, for the pictures.
struct TGraphicsCanvasInfo {
  float DeviceScaleFactorX = 1, DeviceScaleFactorY = 1;
  float MiddleOfDeviceBoxX = 0, MiddleOfDeviceBoxY = 0;  // from the area's corner
  float LeftMargin = 0, TopMargin = 0;                   // the area's corner on the page
  bool BlackAndWhiteMapping = false;
  int OneCMInPixelsX = 0, OneCMInPixelsY = 0;
};

class TCostumPrint {
 public:
  // Canvas: the opened print document, nullptr when the user did not confirm the print dialog
  // (PrintIt is then False and the object does nothing). Margins in cm from the paper's edges;
  // PenWidth in device pixels. The first page is started by the report.
  TCostumPrint(TPageCanvas* Canvas, float LeftMargin, float TopMargin, float RightMargin,
               float ButtonMargin, int PenWidth);
  virtual ~TCostumPrint() = default;
  TCostumPrint(const TCostumPrint&) = delete;
  TCostumPrint& operator=(const TCostumPrint&) = delete;

  bool PrintIt = false;

  void PrintTitle(const std::string& Title);
  void PrintThisLine(const std::string& Title, const std::string& Text);
  int GetMaxLettersOnLine() const;
  // A whole page for a window of the given size to draw itself on: a new page unless the current
  // one is empty, the page marked full, the canvas clipped to the writable area with its origin
  // at the area's corner. GraphicsImageOnPrinterCanvas ends it.
  TGraphicsCanvasInfo GetGraphicsCanvas(int WidthOfWindow, int HeightOfWindow,
                                        bool ForceBlackAndWhite);
  void GraphicsImageOnPrinterCanvas();
  // An area for a picture: on a landscape page the page itself, on a portrait page a band two
  // thirds of the width high below the current line.
  TPageRect GetGraphicArea();

  void StartPage();
  int LineHeight() const;
  void NextLine();
  int LinesLeftOnPage() const;
  int LinesPerPage() const;
  void SetPrintFont(double Size, TFontStyle Style, TTextAlign Align);
  void PrintRule(int X1, int X2);
  void PrintTextAt(int X, const std::string& Text, TTextAlign Align, TFontStyle Style, double Size);
  void PrintNumberAt(int X, double Size, const std::string& Text, int Decimals, TFontStyle Style);
  void DrawEmblem(int X, float Aspect, int Size, int Y);

  // The printer's new page, then StartPage.
  void NewPageAndStart();
  int PageNumber() const { return FCanvas ? FCanvas->PageNumber() : 0; }
  TPageCanvas* Canvas() const { return FCanvas; }

  float FCMInPixelsX = 0, FCMInPixelsY = 0;
  int FOriginalTopMarginInPixels = 0, FOriginalBottomMarginInPixels = 0;
  int FOriginalLeftMarginInPixels = 0, FOriginalRightMarginInPixels = 0;
  int FLeftMarginInPixels = 0, FTopMarginInPixels = 0, FRightMarginInPixels = 0,
      FBottomMarginInPixels = 0;
  int FPageCenterX = 0;
  int FReachedThisFarYInPixels = 0;
  int Margin1 = 0, Margin2 = 0;

 protected:
  virtual void PrintPageHeader() = 0;
  virtual void PrintPageFooter() = 0;
  // Pixels from centimetres, rounded.
  int CmX(double Cm) const;
  int CmY(double Cm) const;

  TPageCanvas* FCanvas = nullptr;
  TTextAlign FAlign = TTextAlign::taLeft;
  int FPenWidth = 1;

 private:
  void PictureFont();
  bool FClipped = false;
};

// The body font and the title font, in points.
inline constexpr double BodyFontSize = 8;
inline constexpr double TitleFontSize = 10;
inline constexpr double EmblemFontSize = 9;

}  // namespace telvo
