#pragma once
// The progress windows of the convolution and mix runners: "Simulating recording(s)" runs
// convolutions and "Mixing Convolutions" runs mixes, one item on this thread or a batch on the
// task pool (auralisation/Runners.h), showing blocks, elapsed time and the peak level. The job
// window creates one, calls one run and frees it; what each finished item means to the job
// window arrives through the Finished callback.
//
// While a run works the convolution window never closes: its button and its close ask
// "Cancel convolution ?" and Yes cancels; the mix window's "Abort" cancels at once and a close
// is ignored until the run has finished.

#include <QDialog>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "auralisation/Runners.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace telvo {

// What the job window hears of every finished item of a batch (mode, item number).
using TRunFinished = std::function<void(TPlayBackMode Mode, int32_t Number)>;

// What both windows share: the peak-level field, the elapsed time, the finished flag and the
// bracket of a run.
class TRunProgressForm : public QDialog {
  Q_OBJECT

 public:
  bool FinishedFlag = false;
  QLineEdit* MaxdBAdvEdit = nullptr;  // hidden until a level comes

 protected:
  TRunProgressForm(QWidget* Parent, const char* Name, const char* Caption);

  // The group with the peak-level field.
  QGroupBox* LevelGroup(const char* Name, const char* Title);
  // Shows Runner's run: the window is shown, Slot points at Runner while Work runs.
  template <typename TRunner, typename TWork>
  bool RunWith(TRunner& Runner, TRunner*& Slot, TWork&& Work) {
    Slot = &Runner;
    FinishedFlag = false;
    show();
    StartTime = std::chrono::steady_clock::now();
    const bool Result = Work();
    FinishedFlag = true;
    Slot = nullptr;
    return Result;
  }
  QString ElapsedText() const;
  // A level: the field is shown, keeps the highest level, and above 0 dB is coloured as an
  // overload (with the set-up's UseYellow: Lime, else yellow; otherwise red).
  void ShowLevel(float MaxdB, bool Lime);

  std::chrono::steady_clock::time_point StartTime = std::chrono::steady_clock::now();

 private:
  float FShownLevel = NotMadeLevel;
};

class TConvForm : public TRunProgressForm {
  Q_OBJECT

 public:
  explicit TConvForm(QWidget* Parent = nullptr);

  // ConvNo 0 or less runs every due convolution as a batch; otherwise that convolution in the
  // current mode, MaxOutLevel receiving its peak. Finished hears every finished batch item.
  bool Convolve(TAuralisationListsObject& Lists, int32_t ConvNo, float& MaxOutLevel,
                const TRunFinished& Finished = {});
  bool ConvolveList(TAuralisationListsObject& Lists, const std::vector<int32_t>& ConvNos,
                    const TRunFinished& Finished = {});

  QPushButton* BitBtn1 = nullptr;
  QGroupBox* ConvolutionGroupBox = nullptr;
  QLineEdit* NBlocksAdvEdit = nullptr;
  QLabel* TimeLeftLabel = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void reject() override;

 private:
  TAuralisationRunEvents RunEvents(const TRunFinished& Finished);

  TConvolutionRunner* FRunner = nullptr;
  int64_t FBlocks = 0;
};

class TMixConvolutionForm : public TRunProgressForm {
  Q_OBJECT

 public:
  explicit TMixConvolutionForm(QWidget* Parent = nullptr);

  bool RunCombNo(TAuralisationListsObject& Lists, int32_t CombNo, float& MaxOutLevel,
                 const TRunFinished& Finished = {});
  bool RunListCombNo(TAuralisationListsObject& Lists, const std::vector<int32_t>& CombNos,
                     const TRunFinished& Finished = {});

  QPushButton* BitBtn1 = nullptr;  // "Abort"
  QGroupBox* MixGroupBox = nullptr;
  QLineEdit* SamplesToMixAdvEdit = nullptr;
  QLabel* EllapsedLabel = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void reject() override;

 private:
  TAuralisationRunEvents RunEvents(const TRunFinished& Finished);

  TMixRunner* FRunner = nullptr;
};

}  // namespace telvo
