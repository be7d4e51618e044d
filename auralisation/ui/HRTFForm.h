#pragma once
// "Filter hrtf": converts the chosen text HRTF sets one by one into the program's set files
// (ConvertHRTFSet) with the filter parameters set here. The conversion runs on a worker so the
// window stays responsive; its one button is OK before and Cancel during the run, and the window
// closes when all files are done. Failures are shown as CreateFilteredHRTF shows them.

#include <QWidget>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QMdiArea;
class QPushButton;

namespace telvo {

class TQzrSpinEdit;

class THTRF_Form : public QWidget {
  Q_OBJECT

 public:
  explicit THTRF_Form(QWidget* Parent = nullptr);
  ~THTRF_Form() override;

  void SetHRTFInputFile(const std::vector<std::string>& FileNames);
  bool Running() const { return FRunning; }
  // The files converted so far.
  std::vector<std::string> Converted;

  TQzrSpinEdit *AStopAdvSpinEdit = nullptr, *APassAdvSpinEdit = nullptr, *BandOverLapAdvSpinEdit = nullptr,
               *M_FactorAdvSpinEdit = nullptr;
  QCheckBox* ApplyEnhancementCheckBox = nullptr;
  QCheckBox* MiniMizeColurationEffectsCheckBox = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QGroupBox* FilterGroup = nullptr;
  QLabel* ProgressLabel = nullptr;
  std::atomic<bool> Quitflag = true;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BitBtn1Click();
  void ColourAStop();
  // Starts the next existing file after Index; closes the window when none is left.
  void ConvertFrom(size_t Index);

  std::vector<std::string> FileNames;
  std::jthread Worker;
  bool FRunning = false;
};

// "Create filtered HRTF": asks for the text sets in the dummy-head and headphone folder and
// opens the window on them in Area.
void OpenHRTFFilterWindow(QMdiArea* Area);

}  // namespace telvo
