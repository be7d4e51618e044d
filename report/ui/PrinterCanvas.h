#pragma once
// The page canvas of the printed report on a printer or a PDF file (any paged device), and the
// print dialog that every print command of the windows opens.

#include <QFont>
#include <QPainter>
#include <QRect>

#include <functional>
#include <memory>

#include "report/PageCanvas.h"

class QPagedPaintDevice;
class QPrinter;
class QString;
class QWidget;

namespace telvo {

class TPrinterCanvas : public TPageCanvas {
 public:
  // Begins painting on Device (which must outlive this object); Active() tells whether it did.
  explicit TPrinterCanvas(QPagedPaintDevice& Device);
  ~TPrinterCanvas() override;

  bool Active() const { return FPainter.isActive(); }
  // Ends the document.
  void End();
  QPainter& Painter() { return FPainter; }

  TPageGeometry Geometry() const override;
  void SetFont(double Points, TFontStyle Style) override;
  void SetFontPixelHeight(int Pixels) override;
  int TextWidth(const std::string& Text) const override;
  int CellHeight() const override;
  void TextOut(int X, int Y, const std::string& Text, TTextAlign Align) override;
  void TextOutClipped(int X, int Y, const std::string& Text, TTextAlign Align, const TPageRect& Clip) override;
  void Line(int X1, int Y1, int X2, int Y2) override;
  void FrameRect(const TPageRect& R) override;
  void Arc(int CX, int CY, int RX, int RY, int X1, int Y1, int X2, int Y2) override;
  int PenWidth() const override { return FPenWidth; }
  void SetPenWidth(int Width) override;
  void ClipToArea(const TPageRect& Area) override;
  void RestoreClip() override;
  void NewPage() override;
  int PageNumber() const override { return FPage; }

 private:
  QPagedPaintDevice& FDevice;
  QPainter FPainter;
  QFont FFont;
  int FPenWidth = 1;
  int FPage = 1;
  int FClipDepth = 0;
};

// Runs a print dialog for a document titled DocName and returns the confirmed printer, or
// nullptr when the user cancelled. Tests install one that prints to a PDF file.
using TReportPrintDialog = std::function<std::unique_ptr<QPrinter>(QWidget* Parent, const QString& DocName)>;
// Installs Dialog as the one the report printers use (an empty one restores the platform's) and
// returns the previous.
TReportPrintDialog SetReportPrintDialog(TReportPrintDialog Dialog);
// The installed dialog: the platform's print dialog with printing to a file (PDF), page ranges
// and collated copies.
std::unique_ptr<QPrinter> RunReportPrintDialog(QWidget* Parent, const QString& DocName);
// The document name the platform dialog gets: the dialog proposes it as the file name of a PDF
// and cuts it at the first point, so the points of numbers become commas, and the separators of
// folders become dashes.
QString PrintDocumentName(const QString& Caption);

// Rect with its width and height undone from the screen's display scaling (the device-pixel
// ratio), for pictures measured in scaled screen pixels.
QRect ScaleRectToDesktopResolution(const QRect& Src, double DevicePixelRatio);

}  // namespace telvo
