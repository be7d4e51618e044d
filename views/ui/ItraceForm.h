#pragma once
// TItraceForm, "3D Investigate Rays": the user picks a source and the trace settings, starts, and
// follows the source's rays in the 3-D view (T_3DTrace) one reflection, one ray or freely at a
// time. The stepping is TRayInvestigation's (views/RayInvestigation.h); single rays and free runs
// go on in batches from a timer, so Stop, Abort and closing act between batches.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;

namespace telvo {

class T_3DTrace;
class TRayInvestigation;
struct TRayViewMenu;

// What the main window does for a trace: the bracket of its run (PrepareRun may refuse).
struct TTraceRunHooks {
  std::function<bool()> PrepareRun;
  std::function<void()> AfterRun;
};

class TItraceForm : public QWidget {
  Q_OBJECT

 public:
  explicit TItraceForm(TTraceRunHooks Hooks, QWidget* Parent = nullptr);
  ~TItraceForm() override;

  // The commands (the OK button, the run buttons and their menu items).
  void StartTrace();
  void SingleForward();
  void SingleBack();
  void SingleRay();
  void FreeRun();
  void StopRun();
  void AbortTrace();
  void EndTrace();
  // The main window's print command: the view prints itself, the run waiting meanwhile.
  void PrintForm();

  // What the window shows; for tests.
  bool Tracing() const { return FSourceHasBeenSelected; }
  bool Running() const { return FMode != TMode::Idle; }
  bool HasSources() const { return FHasSources; }
  T_3DTrace& View() { return *F3DTrace; }
  TRayInvestigation* Investigation() { return FInv.get(); }
  // Tracer steps per timer tick of a single ray or free run.
  int32_t StepsPerTick = 250;

  QComboBox* SourceComboBox = nullptr;
  QDoubleSpinBox* MaxDampingSpin = nullptr;
  QSpinBox* StartRaySpin = nullptr;
  QCheckBox* LostRaysOnlyCheckBox = nullptr;
  QSpinBox* RayHitsInBufferSpin = nullptr;
  QSpinBox* RedrawSpin = nullptr;
  QSpinBox* NumberOfRaysSpin = nullptr;
  QSpinBox* MaxReflSpin = nullptr;
  QSpinBox* ImpLengthSpin = nullptr;
  QRadioButton* Diffusion[3] = {nullptr, nullptr, nullptr};
  QLineEdit* RayNumEdit = nullptr;
  QLineEdit* ReflNumEdit = nullptr;
  QLineEdit* SurfaceNoEdit = nullptr;
  QLineEdit* DistanceEdit = nullptr;
  QLineEdit* TimeEdit = nullptr;
  QLabel* SourceLabel = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* SingleBackButton = nullptr;
  QPushButton* SingleForwardButton = nullptr;
  QPushButton* StopButton = nullptr;
  QPushButton* SingleRayButton = nullptr;
  QPushButton* FreeRunButton = nullptr;
  QPushButton* AbortButton = nullptr;
  QWidget* ParametersPanel = nullptr;
  QWidget* RunPanel = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  enum class TMode { Idle, SingleRay, FreeRun };
  void LoadDefaults();
  void FillSourceList();
  void UpdateCaption();
  void InitView();
  void ShowReadOuts();
  void DisableStepButtons();
  void EnableStepButtons();
  void Tick();
  void FinishOperation();
  void TogglePenWidth();

  TTraceRunHooks FHooks;
  T_3DTrace* F3DTrace = nullptr;
  std::unique_ptr<TRayInvestigation> FInv;
  std::unique_ptr<TRayViewMenu> FViewMenu;
  QMenu* FRunMenu = nullptr;
  QTimer* FRunTimer = nullptr;
  QTimer* FCloseTimer = nullptr;
  TMode FMode = TMode::Idle;
  bool FHasSources = false;
  bool FSourceHasBeenSelected = false;
  bool FPleaseStop = false;
  bool FAbortingTrace = false;
};

}  // namespace telvo
