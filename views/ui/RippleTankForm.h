#pragma once
// T_FormRippleTank3d: the "3D Billiard" window. One ripple-tank view (views/ui/RippleTankView.h)
// fills it left of a settings column; a timer makes one step after the other. Every setting
// restarts the balls from the chosen source; when all balls are dead the run restarts by
// itself. While open, the window counts as a run of the main window: PrepareRun when it is
// made, AfterRun once when it closes (none when PrepareRun refused).

#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <string>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QMdiArea;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTimer;
class QVBoxLayout;

namespace telvo {

class T_3DRippleTank;
struct TRippleTankLaunch;

struct TRippleTankHooks {
  std::function<bool()> PrepareRun;
  std::function<void()> AfterRun;
};

class T_FormRippleTank3d : public QWidget {
  Q_OBJECT

 public:
  explicit T_FormRippleTank3d(TRippleTankHooks Hooks, QWidget* Parent = nullptr);

  T_3DRippleTank* View() const { return _3DRippleTank; }
  QAction* Action(const char* ObjectName) const;

  // The settings as a launch takes them.
  TRippleTankLaunch Launch() const;
  // Every setting's handler: the balls start again and, with the source inside the room, the
  // step timer runs.
  void SourceComboBoxChange();
  // "Restart": the balls start again and make one step; the timer stays off.
  void RestartOnce();
  void SingleStep();
  void Run();
  void Stop();
  // One tick of the step timer.
  void Timer1Timer();
  // The main window's print command.
  void PrintForm();

  bool Quit = false;
  bool MayRun = true;
  bool RippleIsDone = true;
  bool UpdatingSourceCombobox = false;
  int ShowinteriorExteriorMode = 0;
  int TimerCounts = 0;
  std::chrono::steady_clock::time_point ATime;
  std::string FormName;
  // The clock of the tick timing; tests put their own.
  std::function<std::chrono::steady_clock::time_point()> Now = [] { return std::chrono::steady_clock::now(); };

  QTimer* Timer1 = nullptr;
  QTimer* CloseTimer = nullptr;
  QButtonGroup* DiffusionRadioGroup = nullptr;
  QButtonGroup* RayOrientationRadioGroup = nullptr;
  QButtonGroup* FreqAvgRadioGroup = nullptr;
  QCheckBox* RelSourceOrientCheckBox = nullptr;
  QComboBox* SourceComboBox = nullptr;
  QSpinBox* NBallsAdvSpinEdit = nullptr;
  QDoubleSpinBox* ScaleBallsAdvSpinEdit = nullptr;
  QDoubleSpinBox* DeltaWaveDistanceAdvSpinEdit = nullptr;
  QSpinBox* MaxReflOrderAdvSpinEdit = nullptr;
  QDoubleSpinBox* DampingIndBAdvSpinEdit = nullptr;
  QCheckBox* ReflectorsOnlyCheckBox = nullptr;
  QCheckBox* ShowAbsorptionCheckbox = nullptr;
  QComboBox* FrequencyBandComboBox = nullptr;
  QComboBox* ColourScaleAdvComboBox = nullptr;
  QCheckBox* SphericalDecayCheckbox = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void BuildSettings(QWidget* Column);
  void ArrangeSettingsColumn();
  QWidget* FSettingsSide = nullptr;
  QWidget* FStopPanel = nullptr;
  QScrollArea* FSettingsScroll = nullptr;
  QVBoxLayout* FSideLayout = nullptr;
  void BuildMenu(QMenuBar* Menu);
  void UpdateCaption();
  void FillSourceList();
  void ShowAbsorptionChanged();
  void FreqAvgRadioGroupClick();
  void Relaunch(bool StartTimer);
  void CloseTimerTimer();

  TRippleTankHooks FHooks;
  std::map<QString, QAction*> FActions;
  T_3DRippleTank* _3DRippleTank = nullptr;
  bool FClosing = false;
  bool FAfterRunDone = false;
};

// The main window's "3D_Billard": a new window in Area, shown. It frees itself when closed.
T_FormRippleTank3d* OpenRippleTankWindow(QMdiArea* Area, TRippleTankHooks Hooks);

}  // namespace telvo
