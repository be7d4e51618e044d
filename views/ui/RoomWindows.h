#pragma once
// Two small windows of the assigned room: "Notes on the room", kept in the room's notes file
// (rewritten at every close), and "Room information" with the room's counts, extents and
// revision numbers as they were when it opened.

#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPrinter;

namespace telvo {

class TReportPrinter;

class TTextForm : public QWidget {
  Q_OBJECT

 public:
  explicit TTextForm(QWidget* Parent = nullptr);
  // The main window's print command: report pages with the caption as title, then the lines, on
  // a printer the user chooses.
  void PrintForm();
  // The same on Printer, without a dialog, or on a report that is open.
  void PrintOn(QPrinter& Printer);
  void PrintOn(TReportPrinter& Report);

  QPlainTextEdit* Memo1 = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;
};

class TRoomInformationForm : public QWidget {
  Q_OBJECT

 public:
  explicit TRoomInformationForm(QWidget* Parent = nullptr);

  QLabel *NCornersLabel = nullptr, *NWallsLabel = nullptr, *AreaLabel = nullptr;
  QLabel* VolumeLabel = nullptr;
  QLabel *DimXLabel = nullptr, *DimYLabel = nullptr, *DimZLabel = nullptr;
  QLabel *GeometryLabel = nullptr, *MaterialLabel = nullptr, *SourceLabel = nullptr;
};

}  // namespace telvo
