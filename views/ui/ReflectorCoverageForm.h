#pragma once
// TReflectorCoverageForm, "3D Reflector coverage": the coverage of one source in a
// T_3DReflCoverage view, with a bottom panel for the source, the rays, the maximum order, the ray
// paths drawn and the reflector or layer drawn. The calculation runs on a worker thread with
// progress and a cancel button. Without its bottom panel the same window is the companion view of
// the reflector definition window ("3D Define Reflectors"), which shows the chosen reflectors.

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "views/ui/ItraceForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QMdiArea;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace telvo {

class T_3DReflCoverage;
struct TReflCoverageOutcome;
struct TRayViewMenu;

class TReflectorCoverageForm : public QWidget {
  Q_OBJECT

 public:
  // Companion: no bottom panel, no calculation ("3D Define Reflectors").
  explicit TReflectorCoverageForm(bool Companion, QWidget* Parent = nullptr);
  ~TReflectorCoverageForm() override;

  // Asks for the run and shows the first source's coverage (its file's own rays and order when
  // it has one). False when the window must close (refused, no reflectors, no sources).
  bool InitCalculate(TTraceRunHooks Hooks);
  // Companion mode: the reflectors of a list, or the bare room.
  void ShowReflectors(const std::optional<std::vector<int32_t>>& Walls);
  // Highlights a surface (internal number) picked in the definition window.
  void HighlightSurface(int32_t Surface);

  // The coverage of the chosen source with the spin edits' rays and order.
  void Recalculate();
  bool Calculating() const { return FWorker.joinable() && !FDone; }
  // Waits until the running calculation has ended and its result is shown (tests, closing).
  void WaitForCalculation();
  // The main window's print command: the view prints itself.
  void PrintForm();

  T_3DReflCoverage& View() { return *FView; }
  // Called with the internal number of a surface picked in the view (companion mode).
  std::function<void(int32_t)> OnSurfacePicked;

  QComboBox* SourceComboBox = nullptr;
  QCheckBox* UseLayerColoursCheckBox = nullptr;
  QComboBox* SurfaceOrLayerComboBox = nullptr;
  QRadioButton* DrawRaysRadio[3] = {nullptr, nullptr, nullptr};
  QSpinBox* NumberOfRaysSpin = nullptr;
  QSpinBox* MaxOrderSpin = nullptr;
  QProgressBar* Progress = nullptr;
  QPushButton* CancelButton = nullptr;
  QWidget* CalculationPanel = nullptr;
  QAction* EqualColoursAction = nullptr;
  QAction* ModellingOptionsAction = nullptr;
  bool Quit = false;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void FillSourceList();
  void FillSurfaceOrLayerList();
  void UpdateCaption();
  void Run(int32_t Source, int32_t Rays, int32_t Order, bool FromFile);
  void Finished(const TReflCoverageOutcome& Outcome);
  void StopWorker();

  bool FCompanion;
  QString FFormName;
  T_3DReflCoverage* FView = nullptr;
  std::unique_ptr<TRayViewMenu> FViewMenu;
  TTraceRunHooks FHooks;
  bool FMayRun = false;
  bool FReady = false;  // changes of the panel recalculate
  std::jthread FWorker;
  std::atomic<bool> FCancel = false;
  std::atomic<bool> FDone = true;
  uint64_t FRunId = 0;  // the run whose result is awaited
};

// Opens the coverage window in Area (nullptr: on its own); nullptr when it closed at once.
TReflectorCoverageForm* OpenReflectorCoverageWindow(QMdiArea* Area, TTraceRunHooks Hooks);
// Opens the ray investigation window; nullptr when the room has no sources.
TItraceForm* OpenInvestigateRaysWindow(QMdiArea* Area, TTraceRunHooks Hooks);

}  // namespace telvo
