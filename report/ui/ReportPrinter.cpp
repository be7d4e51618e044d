/*
 * Prints one report document on a paged device. A constructor gets the device from the print
 * dialog or from the caller, then Open starts a canvas on it and hands that canvas to the report
 * object. Without a device, or when painting can't begin, the report gets a null canvas, and the
 * drawing functions here test PrintIt first. Destruction ends the document. The free functions
 * build on this to print lines and pictures and to connect the debug window, and a file-wide
 * counter answers whether a document is open.
 */
#include "report/ui/ReportPrinter.h"

#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

#include "core/ui/SmallForms.h"
#include "report/ui/PrinterCanvas.h"

namespace telvo {

namespace {
// Report documents open now; printing runs on the main thread only.
int OpenReportDocuments = 0;
}  // namespace

TReportPrinter::TReportPrinter(QWidget* Parent, int32_t AJobNo, bool AnAppendRoomInfo, const std::string& AString1,
                               const std::string& AString2, const std::string& AString3) {
  // The dialog proposes its document name as the file name; the job title follows in Open.
  FOwnedDevice = RunReportPrintDialog(Parent, QString::fromStdString(ReportFileTitle()));
  // Null after a cancelled dialog; Open then builds a report without a canvas.
  FDevice = FOwnedDevice.get();
  Open(AJobNo, AnAppendRoomInfo, AString1, AString2, AString3);
}

TReportPrinter::TReportPrinter(std::unique_ptr<QPagedPaintDevice> Device, int32_t AJobNo, bool AnAppendRoomInfo,
                               const std::string& AString1, const std::string& AString2,
                               const std::string& AString3)
    : FOwnedDevice(std::move(Device)), FDevice(FOwnedDevice.get()) {
  Open(AJobNo, AnAppendRoomInfo, AString1, AString2, AString3);
}

TReportPrinter::TReportPrinter(QPagedPaintDevice& Device, int32_t AJobNo, bool AnAppendRoomInfo,
                               const std::string& AString1, const std::string& AString2,
                               const std::string& AString3)
    : FDevice(&Device) {
  Open(AJobNo, AnAppendRoomInfo, AString1, AString2, AString3);
}

void TReportPrinter::Open(int32_t AJobNo, bool AnAppendRoomInfo, const std::string& AString1,
                          const std::string& AString2, const std::string& AString3) {
  if (FDevice) {
    // The title has to be set before the canvas starts painting, because a print job takes its
    // name when it begins. A device that is no QPrinter keeps its own title.
    if (auto* Printer = dynamic_cast<QPrinter*>(FDevice); Printer != nullptr)
      Printer->setDocName(QString::fromStdString(ReportJobTitle(AJobNo)));
    FMessage = new TAMESSAGEFORM();
    FMessage->ShowAndPaint();
    FCanvas = std::make_unique<TPrinterCanvas>(*FDevice);
    // Dropping a painter that did not start makes a non-null FCanvas mean an open document, which
    // Painter and the destructor rely on.
    if (!FCanvas->Active()) FCanvas.reset();
    if (FCanvas) {
      ++OpenReportDocuments;
      // Remembered so that the destructor lowers the counter only if this object raised it.
      FCounted = true;
    }
  }
  // Built even without a canvas, since PrintIt and operator-> use FReport without a test.
  FReport = std::make_unique<TOutPrint>(FCanvas.get(), AJobNo, AnAppendRoomInfo, AString1, AString2, AString3);
}

TReportPrinter::~TReportPrinter() {
  // The report goes first, as it was given the raw canvas pointer. The document ends while the
  // device still exists: FOwnedDevice is released after this body.
  FReport.reset();
  if (FCanvas) FCanvas->End();
  FCanvas.reset();
  if (FMessage) FMessage->close();
  if (FCounted) --OpenReportDocuments;
}

bool ReportIsPrinting() { return OpenReportDocuments > 0; }

QPainter* TReportPrinter::Painter() { return FCanvas ? &FCanvas->Painter() : nullptr; }

QPainter* TReportPrinter::GetGraphicsCanvas(int WidthOfWindow, int HeightOfWindow, TGraphicsCanvasInfo& Info,
                                            bool ForceBlackAndWhite) {
  if (!PrintIt()) return nullptr;
  Info = FReport->GetGraphicsCanvas(WidthOfWindow, HeightOfWindow, ForceBlackAndWhite);
  return Painter();
}

void TReportPrinter::GraphicsImageOnPrinterCanvas() { FReport->GraphicsImageOnPrinterCanvas(); }

QRect TReportPrinter::GetGraphicArea() {
  if (!PrintIt()) return {};
  const TPageRect R = FReport->GetGraphicArea();
  // QRect counts both corner points as inside: Left 10 and Right 19 give a width of 10.
  return QRect(QPoint(R.Left, R.Top), QPoint(R.Right, R.Bottom));
}

void TReportPrinter::PrintPicture(const QImage& Picture) {
  if (!PrintIt() || Picture.isNull()) return;
  DrawPictureFitted(*Painter(), Picture, GetGraphicArea());
}

void PrintLines(TReportPrinter& Report, const std::string& Title, const std::vector<std::string>& Lines) {
  if (!Report.PrintIt()) return;
  Report->PrintTitle(Title);
  // Lines are cut at the writable width, not wrapped.
  const int Letters = std::max(1, Report->GetMaxLettersOnLine());
  // Cutting the QString instead of the UTF-8 bytes keeps a multi-byte letter whole.
  for (const std::string& L : Lines)
    Report->PrintThisLine(Title, QString::fromStdString(L).left(Letters).toStdString());
}

void InstallReportPrinting() {
  TDebugForm::SetDefaultPrintDialog(
      [](QWidget* Parent, const QString& Title) -> std::unique_ptr<QPagedPaintDevice> {
        return RunReportPrintDialog(Parent, Title);
      });
  TDebugForm::SetLinePrinter(
      [](QPagedPaintDevice& Device, const std::string& Title, const std::vector<std::string>& Lines) {
        // The local report ends the document before the callback returns; Device stays with the
        // caller.
        TReportPrinter Report(Device, 0, true);
        PrintLines(Report, Title, Lines);
      });
}

void DrawPictureFitted(QPainter& Painter, const QImage& Picture, const QRect& Box) {
  if (Picture.isNull() || Box.isEmpty()) return;
  // A 400 x 300 picture in a 200 x 200 box becomes 200 x 150 and starts 25 below the box's top.
  const QSize S = Picture.size().scaled(Box.size(), Qt::KeepAspectRatio);
  const QRect R(Box.left() + (Box.width() - S.width()) / 2, Box.top() + (Box.height() - S.height()) / 2, S.width(),
                S.height());
  Painter.save();
  Painter.setClipRect(Box);
  Painter.drawImage(R, Picture);
  Painter.restore();
}

}  // namespace telvo
