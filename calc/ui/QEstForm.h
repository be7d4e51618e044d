#pragma once
// TQRvForm, the "Quick Estimate Reverberation" window: runs the quick reverberation estimate of a
// chosen source on a worker thread and shows its six reverberation times per band, the estimated
// geometry, the absorption of each material, the absorption still needed for a target time and
// the absorption coefficients. A stored ".Quick" file of the source is shown without tracing.

#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "calc/estimate/QEstObj.h"
#include "calc/estimate/QuickEstReport.h"

class QChart;
class QPrinter;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace telvo {

class TReportPrinter;

class TBarChart;
class TSurfMatDB;
class TEstimateRoom;

// The bracket of every estimate, from the main window (none: always allowed).
struct TQuickEstHooks {
  std::function<bool()> PrepareRun;
  std::function<void()> AfterRun;
};

class TQRvForm : public QWidget {
  Q_OBJECT

 public:
  explicit TQRvForm(TQuickEstHooks AHooks, QWidget* Parent = nullptr);
  ~TQRvForm() override;

  // The room's material assignment for the overview (not owned; none: no overview).
  void SetMaterialLibrary(const TSurfMatDB* Db);
  // Without an assignment handed over: the overview of the room's material file, read into an
  // assignment of the window's own.
  void ReadRoomMaterials();
  // Derives the results from the ".Quick" file, or starts an estimate.
  void Run();
  bool IsCalculating() const { return FIsCalculating; }
  // The main window's bracket of a run is being asked (it may close other windows meanwhile).
  bool IsPreparing() const { return FPreparing; }
  void ShowResults();
  void BuildMaterialOverview();
  void UpdateEstimateArea();
  // Writes the text file; False with a message when it could not be written.
  bool WriteAsciiOutput(const std::string& FileName);
  void RunButtonClick();
  // The sources, keeping the selection where it still exists.
  void FillSourceComboBox();
  // The pages to print, in order: the four chart pages and "Calculation info".
  static constexpr int PrintPageCount = 5;
  // Prints the checked pages into Printer; False (nothing printed) when none is checked.
  bool PrintPages(QPrinter& Printer, const std::array<bool, PrintPageCount>& Pages);
  bool PrintPages(TReportPrinter& Report, const std::array<bool, PrintPageCount>& Pages);
  // The chart of the active page as a picture, where the program set-up sends pictures.
  void Copytoclipboard1Click();
  // Asks for the printer and the pages, then prints.
  void Print();

  TQuickRTResult QuickRTResult;
  TLongWallArr HitsOnWall;
  TMaterialOverview Overview;
  float LongestRT = 0;
  std::atomic<bool> QuitBool{false};
  std::atomic<bool> CostumRun{false};

  QComboBox* SourceComboBox = nullptr;
  QPushButton* RunButton = nullptr;
  QLabel* RaysLabel = nullptr;
  QLabel* SchroederLabel = nullptr;
  QLabel* AreaLabel = nullptr;
  QLabel* VolumeLabel = nullptr;
  QLabel* MeanFreePathLabel = nullptr;
  QLabel* BoxVolumeLabel = nullptr;  // the room's bounding-box volume, what "Suggest box volume" takes
  std::array<std::array<QLabel*, 8>, 6> TimeLabels{};
  QCheckBox* ModifiedCheckBox = nullptr;
  QCheckBox* UserVolumeCheckBox = nullptr;
  QDoubleSpinBox* VolumeSpinEdit = nullptr;
  TBarChart* QuickRTChart = nullptr;
  TBarChart* AbsorptionChart = nullptr;
  TBarChart* UnusedAbsorptionChart = nullptr;
  QChart* AlfaChart = nullptr;  // line series of the coefficients
  QWidget* AlfaView = nullptr;
  QPlainTextEdit* StatisticsMemo = nullptr;
  QRadioButton* PercentRadio = nullptr;
  QRadioButton* SecondsRadio = nullptr;
  std::array<QDoubleSpinBox*, 8> InPutInPercentAdvSpinEdit{};
  std::array<QDoubleSpinBox*, 8> InPutInSecondsAdvSpinEdit{};
  // The captions of the two target rows; the method shows one row and hides the other.
  QLabel *PercentTargetLabel = nullptr, *SecondsTargetLabel = nullptr;
  std::array<QLineEdit*, 8> OutputAreaAdvEdit{};
  QTabWidget* PageControl = nullptr;

 signals:
  // The longest reverberation time shown so far (s), for the room set-up window.
  void QuickEstimateLength(float T);
  void InterimResult(TQuickRTResult Result);
  void EstimateEnded(int Outcome, QString Error);

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  // The information on a clicked bar or alpha point (Point from 0).
  std::string ChartClickText(const QObject* Chart, const QString& Title, int Point,
                             double Value) const;
  void ChartClicked(TBarChart* Chart, int S, int Point, QPoint Pos);
  void EndOfEstimate(int Outcome, const QString& Error);
  double UsedVolume() const;
  void VolumeChanged();
  // Asks the bracket of a run: whether it agreed, or nothing when this window went meanwhile
  // (then nothing of it may be touched any more).
  std::optional<bool> PrepareRun();
  TQuickEstHooks FHooks;
  const TSurfMatDB* FSurfMatDB = nullptr;
  std::unique_ptr<TSurfMatDB> FOwnSurfMatDB;  // read from the room's file when none was given
  std::shared_ptr<const TEstimateRoom> FRoom;
  std::thread FWorker;
  bool FIsCalculating = true;
  bool FStarting = true;
  bool FPreparing = false;
};

// Opens the window in Area. Owner (may be null) gets the longest time; the window closes when
// another child window of Area becomes active.
TQRvForm* OpenQuickEstimateWindow(QMdiArea* Area, TQuickEstHooks Hooks, QObject* Owner,
                                  std::function<void(float)> OnLength);

}  // namespace telvo
