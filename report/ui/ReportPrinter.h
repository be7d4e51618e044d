#pragma once
// One print command's printed report on a printer or a PDF file: the print dialog, the
// "Printing" notice while the document is open, the framed pages with head and foot (TOutPrint)
// and the windows' pictures on them. Destroying it ends the document.

#include <QPointer>
#include <QRect>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "report/OutPrint.h"

class QImage;
class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

namespace telvo {

class TAMESSAGEFORM;
class TPrinterCanvas;

class TReportPrinter {
 public:
  // Opens the installed print dialog (RunReportPrintDialog) titled with the job.
  TReportPrinter(QWidget* Parent, int32_t AJobNo, bool AnAppendRoomInfo, const std::string& AString1 = {},
                 const std::string& AString2 = {}, const std::string& AString3 = {});
  // Prints on Device, which a window's own print dialog confirmed; nullptr: cancelled.
  TReportPrinter(std::unique_ptr<QPagedPaintDevice> Device, int32_t AJobNo, bool AnAppendRoomInfo,
                 const std::string& AString1 = {}, const std::string& AString2 = {},
                 const std::string& AString3 = {});
  // Prints on a device that the caller keeps.
  TReportPrinter(QPagedPaintDevice& Device, int32_t AJobNo, bool AnAppendRoomInfo, const std::string& AString1 = {},
                 const std::string& AString2 = {}, const std::string& AString3 = {});
  ~TReportPrinter();
  TReportPrinter(const TReportPrinter&) = delete;
  TReportPrinter& operator=(const TReportPrinter&) = delete;

  bool PrintIt() const { return FReport->PrintIt; }
  TOutPrint& Report() { return *FReport; }
  TOutPrint* operator->() { return FReport.get(); }
  // The device, nullptr when nothing prints.
  QPagedPaintDevice* Device() const { return FDevice; }
  // The painter of the open document, nullptr when nothing prints.
  QPainter* Painter();

  // A whole page for a window: the painter clipped to the writable area, its origin at the area's
  // corner. Call GraphicsImageOnPrinterCanvas when the window has drawn itself.
  QPainter* GetGraphicsCanvas(int WidthOfWindow, int HeightOfWindow, TGraphicsCanvasInfo& Info,
                              bool ForceBlackAndWhite = false);
  void GraphicsImageOnPrinterCanvas();
  // A picture area (see TCostumPrint::GetGraphicArea) in page pixels.
  QRect GetGraphicArea();
  // Picture in a new picture area, keeping its proportions.
  void PrintPicture(const QImage& Picture);

 private:
  void Open(int32_t AJobNo, bool AnAppendRoomInfo, const std::string& AString1, const std::string& AString2,
            const std::string& AString3);

  std::unique_ptr<QPagedPaintDevice> FOwnedDevice;
  QPagedPaintDevice* FDevice = nullptr;
  std::unique_ptr<TPrinterCanvas> FCanvas;
  std::unique_ptr<TOutPrint> FReport;
  QPointer<TAMESSAGEFORM> FMessage;
  bool FCounted = false;
};

// True while a report document is open on a device (a window is printing).
bool ReportIsPrinting();

// Title, then the lines cut at the writable width, continued on framed pages as needed.
void PrintLines(TReportPrinter& Report, const std::string& Title, const std::vector<std::string>& Lines);

// Installs the report's print dialog and line printing for the windows of the core library that
// print (the debug window); the programs call it at start.
void InstallReportPrinting();

// Picture fitted into Box with its proportions kept, centred.
void DrawPictureFitted(QPainter& Painter, const QImage& Picture, const QRect& Box);

}  // namespace telvo
