#pragma once
// The convolution and mix runners: the convolutions (mixes) of the room's auralisation lists,
// either one item on the calling thread or a batch with one task per item on the task pool.
// While a batch works, the calling thread waits in a loop that keeps the windows alive
// (core/MessagePump.h) and receives what the tasks report as queued, copied values: progress,
// peak levels and each task's end, so that the lists and the windows are only touched on the
// calling thread. A shared cancel flag stops every task after its current block (convolution)
// or within 1000 samples (mix); a cancelled task leaves no output and reports no end.
//
// Errors: a batch of convolutions shows one message, the first failure in start order; every
// failed mix shows its own. An exception in a task ends that item as a failure with its text.
// The runners are windowless; their progress windows bind to the events.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "auralisation/AuralisationLists.h"
#include "auralisation/MixConvolutions.h"
#include "auralisation/OfflineConvolution.h"

namespace telvo {

// What a run tells its windows and the job window; always called on the runner's thread.
struct TAuralisationRunEvents {
  // A block of any convolution is done; the peak level a convolution has reached.
  std::function<void()> ConvolutionBlock;
  std::function<void(float MaxdB)> ConvolutionLevel;
  // A batch task made its result (not sent after a cancel); its level is stored already.
  std::function<void(TPlayBackMode Mode, int32_t ConvNo)> ConvolutionFinished;
  // A mix has made its file and will write samples up to LastSample; it reached Sample.
  std::function<void(int64_t LastSample)> MixStarted;
  std::function<void(int64_t Sample)> MixProgress;
  std::function<void(float MaxdB)> MixLevel;
  std::function<void(TPlayBackMode Mode, int32_t CombNo)> MixFinished;
};

// One convolution of a batch: what its task needs, and its outcome.
class TConvolveWorker {
 public:
  TConvolveWorker(TPlayBackMode Mode, int32_t AConvNo, TConvolutionRequest ARequest)
      : ConvNo(AConvNo), LocalPlayBackMode(Mode), Request(std::move(ARequest)) {}

  // The task body. An exception of the engine (a file that cannot be opened) ends it as a
  // failure whose ErrorString is the exception's text.
  void DoConvolve(const TConvolutionProgress& Progress, const std::atomic<bool>* Quit);

  std::string ErrorString;
  std::string Notice;
  int32_t ConvNo = 0;
  TPlayBackMode LocalPlayBackMode = playBinaural;
  TConvolutionRequest Request;
  bool Done = false;
  float MaxdB = NotMadeLevel;
};

// One mix of a batch.
class TMixWorker {
 public:
  TMixWorker(TPlayBackMode Mode, int32_t ACombNo) : CombNo(ACombNo), LocalPlayBackMode(Mode) {}

  // The task body; an exception ends it as a failure with its text, as for a convolution.
  void DoMix(const TAuralisationListsObject& Lists, const TMixProgress& Progress,
             const std::atomic<bool>* Quit);

  int32_t CombNo = 0;
  TPlayBackMode LocalPlayBackMode = playBinaural;
  bool Done = false;
  float MaxdB = NotMadeLevel;
  std::string ErrorString;
};

// A mode and an item number, as the batches started them.
using TRunItem = std::pair<TPlayBackMode, int32_t>;

class TConvolutionRunner {
 public:
  explicit TConvolutionRunner(TAuralisationListsObject& ALists, TAuralisationRunEvents AEvents = {})
      : Lists(ALists), Events(std::move(AEvents)) {}

  // ConvNo 1 or more: that convolution in the current mode on this thread, MaxOutLevel
  // receiving its peak (the caller stores it). ConvNo 0 or less: every convolution that is due
  // in an active mode (its signal exists, its result does not, it is enabled and its job has an
  // active source), as a batch. True when every started item succeeded.
  bool Convolve(int32_t ConvNo, float& MaxOutLevel);
  // The listed convolutions in every active mode where enabled and not made yet, as a batch;
  // their signals and jobs are not tested here.
  bool ConvolveList(const std::vector<int32_t>& ConvNos);

  // Stops the run; read by every task after each block.
  void Cancel() { QuitFlag.store(true); }
  std::atomic<bool> QuitFlag{false};
  // Set when a run has returned.
  bool FinishedFlag = false;
  // The items the last batch started, in start order.
  const std::vector<TRunItem>& Started() const { return FStarted; }

 private:
  bool RunWorkers(std::vector<TConvolveWorker>& Workers);

  TAuralisationListsObject& Lists;
  TAuralisationRunEvents Events;
  std::vector<TRunItem> FStarted;
};

class TMixRunner {
 public:
  explicit TMixRunner(TAuralisationListsObject& ALists, TAuralisationRunEvents AEvents = {})
      : Lists(ALists), Events(std::move(AEvents)) {}

  // CombNo 1 or more: that mix in the current mode on this thread, MaxOutLevel receiving its
  // peak. CombNo 0 or less: every mix of an active mode that has a used entry, is enabled and
  // is not made yet, as a batch. True when every started mix succeeded.
  bool RunCombNo(int32_t CombNo, float& MaxOutLevel);
  // The listed mixes in every active mode on the batch's conditions.
  bool RunListCombNo(const std::vector<int32_t>& CombNos);

  void Cancel() { Quit.store(true); }
  std::atomic<bool> Quit{false};
  bool FinishedFlag = false;
  const std::vector<TRunItem>& Started() const { return FStarted; }

 private:
  // A mix is started in Mode when all of the batch's conditions hold.
  bool MixToStart(TPlayBackMode Mode, int32_t CombNo) const;
  bool RunWorkers(std::vector<TMixWorker>& Workers);

  TAuralisationListsObject& Lists;
  TAuralisationRunEvents Events;
  std::vector<TRunItem> FStarted;
};

// What follows the overload message of a convolution (a mix): how far above full scale it went,
// which level to lower by how much, and the set-up's command that lowers the recording level.
std::string ConvolutionOverloadAdvice(TPlayBackMode Mode, int32_t ConvNo,
                                      float LevelAdjustmentIndB, float MaxdB);
std::string MixOverloadAdvice(TPlayBackMode Mode, int32_t CombNo, float MaxdB);

// The modes of the lists in their fixed order.
inline constexpr TPlayBackMode RunModes[PlayBackModeCount] = {playBinaural, playBFormat,
                                                              playSurRound};

// The due tests of the job window for one mode: a convolution whose signal exists, whose
// result does not, which has a job, is enabled and whose job has an active source; a mix that
// holds a convolution, is not made, is enabled and uses no convolution whose job lacks an
// active source (NoActiveSources tells when that was the reason).
bool ConvolutionDue(const TAuralisationListsObject& Lists, TPlayBackMode Mode, int32_t ConvNo);
bool MixDue(const TAuralisationListsObject& Lists, TPlayBackMode Mode, int32_t CombNo,
            bool* NoActiveSources = nullptr);

}  // namespace telvo
