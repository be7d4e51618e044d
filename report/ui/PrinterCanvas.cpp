/*
 * Draws the report on a Qt paged device through one painter that is open from construction until
 * End. The print dialog comes first and yields the printer, or null when the user cancels; a
 * canvas is then made on that device, which must outlive it. Text is measured with the same font
 * and device it is drawn with, so the columns worked out by the page printer match the paper. When
 * the painter is not active, drawing calls and page breaks return without doing anything.
 */
#include "report/ui/PrinterCanvas.h"
#include "core/ui/UiHelpers.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPen>
#include <QPrintDialog>
#include <QPrinter>

#include <cmath>
#include <numbers>

namespace telvo {

namespace {

// The static is created at the first call, so it is ready however early a dialog is installed.
// While it is empty, the platform's dialog is used.
TReportPrintDialog& InstalledDialog() {
  static TReportPrintDialog Dialog;
  return Dialog;
}

std::unique_ptr<QPrinter> PlatformDialog(QWidget* Parent, const QString& DocName) {
  auto Printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  Printer->setDocName(PrintDocumentName(DocName));
  Printer->setCollateCopies(true);
  QPrintDialog Dialog(Printer.get(), Parent);
  Dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                    QAbstractPrintDialog::PrintCollateCopies | QAbstractPrintDialog::PrintShowPageSize);
  // The dialog writes the user's choices into Printer, which therefore has to exist before it. On
  // cancel the printer is dropped and the caller gets null.
  if (Dialog.exec() != QDialog::Accepted) return nullptr;
  return Printer;
}

// The angle of (X, Y) about (CX, CY), counter-clockwise from the right, in degrees; y grows down.
double AngleOf(int CX, int CY, int X, int Y, int RX, int RY) {
  // The y offset is negated because y grows down: a point straight above the centre gives 90
  // degrees. Dividing by the radii makes the angle fit an ellipse, and the lower limit of 1 avoids
  // a division by zero.
  const double a = std::atan2(-static_cast<double>(Y - CY) / std::max(1, RY), static_cast<double>(X - CX) / std::max(1, RX));
  return a * 180.0 / std::numbers::pi;
}

}  // namespace

QString PrintDocumentName(const QString& Caption) {
  QString Name = Caption.trimmed();
  // Points would cut the name the dialog proposes, and slashes would read as folders: "Hall 1.2/A"
  // becomes "Hall 1,2-A".
  Name.replace(QLatin1Char('.'), QLatin1Char(','));
  Name.replace(QLatin1Char('/'), QLatin1Char('-'));
  Name.replace(QLatin1Char('\\'), QLatin1Char('-'));
  return Name;
}

TPrinterCanvas::TPrinterCanvas(QPagedPaintDevice& Device) : FDevice(Device) {
  FPainter.begin(&FDevice);
  // Arial where it is installed, else a sans face of about its width before the wider default.
  FFont.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans Condensed")});
  FFont.setPointSizeF(8);
  if (Active()) {
    FPainter.setFont(FFont);
    FPainter.setPen(QPen(Qt::black, FPenWidth));
    FPainter.setBrush(Qt::NoBrush);
  }
}

TPrinterCanvas::~TPrinterCanvas() { End(); }

void TPrinterCanvas::End() {
  // Can be called before the destructor, which calls it again; the check makes the second call
  // harmless.
  if (Active()) FPainter.end();
}

TPageGeometry TPrinterCanvas::Geometry() const {
  TPageGeometry G;
  G.DpiX = FDevice.logicalDpiX();
  G.DpiY = FDevice.logicalDpiY();
  const QPageLayout L = FDevice.pageLayout();
  const int Res = FDevice.logicalDpiY();
  const QRect Full = L.fullRectPixels(Res);
  const QRect Paint = L.paintRectPixels(Res);
  G.PhysWidth = Full.width();
  G.PhysHeight = Full.height();
  G.PhysOffsetX = Paint.left();
  G.PhysOffsetY = Paint.top();
  G.HorzRes = Paint.width();
  G.VertRes = Paint.height();
  const auto* Printer = dynamic_cast<const QPrinter*>(&FDevice);
  // A grey printer is reported as 2 colours, which TPageGeometry takes as black and white. A
  // device that is not a QPrinter counts as colour.
  G.NumColors = Printer != nullptr && Printer->colorMode() == QPrinter::GrayScale ? 2 : 256;
  return G;
}

void TPrinterCanvas::SetFont(double Points, TFontStyle Style) {
  FFont.setPointSizeF(Points);
  FFont.setBold(Style.Bold);
  FFont.setUnderline(Style.Underline);
  FPainter.setFont(FFont);
}

void TPrinterCanvas::SetFontPixelHeight(int Pixels) {
  // Qt keeps either a point size or a pixel size, so this replaces the points until the next
  // SetFont. Qt accepts only sizes above 0, hence the limit.
  FFont.setPixelSize(std::max(1, Pixels));
  FPainter.setFont(FFont);
}

int TPrinterCanvas::TextWidth(const std::string& Text) const {
  // Passing the device gives the width in the printer's pixels; metrics without it would be those
  // of the screen.
  return QFontMetrics(FFont, &FDevice).horizontalAdvance(Q(Text));
}

int TPrinterCanvas::CellHeight() const { return QFontMetrics(FFont, &FDevice).height(); }

void TPrinterCanvas::TextOut(int X, int Y, const std::string& Text, TTextAlign Align) {
  if (!Active() || Text.empty()) return;
  const QFontMetrics M(FFont, &FDevice);
  const QString S = Q(Text);
  const int W = M.horizontalAdvance(S);
  const int Left = Align == TTextAlign::taLeft ? X : Align == TTextAlign::taRight ? X - W : X - W / 2;
  FPainter.setPen(QPen(Qt::black, FPenWidth));
  // Qt places text by its baseline while Y is the top of the cell, so the ascent is added.
  FPainter.drawText(Left, Y + M.ascent(), S);
}

void TPrinterCanvas::TextOutClipped(int X, int Y, const std::string& Text, TTextAlign Align, const TPageRect& Clip) {
  if (!Active()) return;
  FPainter.save();
  // Intersecting keeps a clip already set by ClipToArea in force. A QRect made from two points
  // includes both, as TPageRect does.
  FPainter.setClipRect(QRect(QPoint(Clip.Left, Clip.Top), QPoint(Clip.Right, Clip.Bottom)), Qt::IntersectClip);
  TextOut(X, Y, Text, Align);
  FPainter.restore();
}

void TPrinterCanvas::Line(int X1, int Y1, int X2, int Y2) {
  if (!Active()) return;
  FPainter.setPen(QPen(Qt::black, FPenWidth));
  FPainter.drawLine(X1, Y1, X2, Y2);
}

void TPrinterCanvas::FrameRect(const TPageRect& R) {
  if (!Active()) return;
  FPainter.setPen(QPen(Qt::black, FPenWidth, Qt::SolidLine));
  FPainter.setBrush(Qt::NoBrush);
  FPainter.drawRect(QRect(QPoint(R.Left, R.Top), QPoint(R.Right, R.Bottom)));
}

void TPrinterCanvas::Arc(int CX, int CY, int RX, int RY, int X1, int Y1, int X2, int Y2) {
  if (!Active()) return;
  const double Start = AngleOf(CX, CY, X1, Y1, RX, RY);
  // The difference can be negative: from 90 to 0 degrees it is -90, and the loop makes it 270,
  // counter-clockwise. Two equal rays give the full circle.
  double Span = AngleOf(CX, CY, X2, Y2, RX, RY) - Start;
  while (Span <= 0) Span += 360;
  FPainter.setPen(QPen(Qt::black, FPenWidth));
  // Qt takes arc angles in sixteenths of a degree, so 90 degrees are passed as 1440.
  FPainter.drawArc(QRect(CX - RX, CY - RY, 2 * RX, 2 * RY), static_cast<int>(std::lround(Start * 16)),
                   static_cast<int>(std::lround(Span * 16)));
}

void TPrinterCanvas::SetPenWidth(int Width) {
  FPenWidth = std::max(1, Width);
  if (Active()) FPainter.setPen(QPen(Qt::black, FPenWidth));
}

void TPrinterCanvas::ClipToArea(const TPageRect& Area) {
  if (!Active()) return;
  FPainter.save();
  ++FClipDepth;
  // The clip is set in page coordinates, so it has to come before the origin moves; the other way
  // round the area's offset would count twice.
  FPainter.setClipRect(QRect(QPoint(Area.Left, Area.Top), QPoint(Area.Right, Area.Bottom)));
  FPainter.translate(Area.Left, Area.Top);
}

void TPrinterCanvas::RestoreClip() {
  // The depth counts the states saved by ClipToArea, so a call without a matching one leaves the
  // painter alone.
  if (!Active() || FClipDepth == 0) return;
  --FClipDepth;
  FPainter.restore();
}

void TPrinterCanvas::NewPage() {
  if (!Active()) return;
  FDevice.newPage();
  ++FPage;
}

TReportPrintDialog SetReportPrintDialog(TReportPrintDialog Dialog) {
  // The previous dialog is handed back so that the caller can install it again afterwards.
  TReportPrintDialog Previous = std::move(InstalledDialog());
  InstalledDialog() = std::move(Dialog);
  return Previous;
}

std::unique_ptr<QPrinter> RunReportPrintDialog(QWidget* Parent, const QString& DocName) {
  if (InstalledDialog()) return InstalledDialog()(Parent, DocName);
  return PlatformDialog(Parent, DocName);
}

QRect ScaleRectToDesktopResolution(const QRect& Src, double DevicePixelRatio) {
  // A ratio of 0 or less is taken as 1. Only the size is scaled, the corner stays: a width of 801
  // at 1.25 gives 1001.
  const double f = DevicePixelRatio > 0 ? DevicePixelRatio : 1.0;
  return QRect(Src.left(), Src.top(), static_cast<int>(std::nearbyint(Src.width() * f)),
               static_cast<int>(std::nearbyint(Src.height() * f)));
}

}  // namespace telvo
