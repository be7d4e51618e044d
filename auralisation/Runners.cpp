/*
 * Runs convolutions and mixes, singly on the calling thread or as a batch on the task pool, and
 * words the advice for overloads. A batch first collects its workers, then starts one task for
 * each; the tasks write their outcome into their own worker and post progress to a queue. The
 * calling thread empties that queue between rounds of message processing, calls the window events
 * and stores peak levels in the lists. An atomic flag shared with the tasks carries a cancel. The
 * due tests at the top answer for one item and start nothing.
 */
#include "auralisation/Runners.h"

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/MessageDlg.h"
#include "core/MessagePump.h"
#include "core/TextHelpers.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

// What a task reports, by value; the runner's thread acts on it.
struct TRunEvent {
  enum TKind : uint8_t { Block, Level, MixStarted, MixProgress, Ended };
  TKind Kind = Block;
  size_t Worker = 0;  // the task's place in start order
  // The last sample for MixStarted, the sample reached for MixProgress, otherwise 0.
  int64_t Value = 0;
  float MaxdB = 0;
};

// The events of a batch's tasks, waiting for the runner's thread, and the tasks still running.
class TRunQueue {
 public:
  // Counts all tasks before the first is queued, so the run can't look finished while some have
  // yet to start. With 0 tasks, Take reports the end at once.
  explicit TRunQueue(size_t Tasks) : FRunning(Tasks) {}
  void Post(const TRunEvent& E) {
    {
      // The lock is released before the notify, so the woken thread need not wait for it.
      const std::lock_guard<std::mutex> Lock(FMutex);
      FEvents.push_back(E);
    }
    FWake.notify_one();
  }
  // The task's last word: after it the task touches nothing of the run.
  void End(size_t Worker) {
    {
      const std::lock_guard<std::mutex> Lock(FMutex);
      // The event and the count change under one lock. A Take that sees the count at 0 therefore
      // also receives the last Ended event.
      FEvents.push_back({TRunEvent::Ended, Worker, 0, 0});
      --FRunning;
    }
    FWake.notify_one();
  }
  // Waits up to 100 ms for an event or the end of all tasks; hands over what came. True when
  // every task has ended.
  bool Take(std::deque<TRunEvent>& Events) {
    std::unique_lock<std::mutex> Lock(FMutex);
    // The time limit brings the runner's thread back to its messages even when no task reports
    // anything.
    FWake.wait_for(Lock, std::chrono::milliseconds(100),
                   [this] { return !FEvents.empty() || FRunning == 0; });
    // The caller's deque becomes the new queue, so it must come in empty or old events would be
    // delivered again. The swap also lets events be dispatched without holding the lock.
    Events.swap(FEvents);
    return FRunning == 0;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<TRunEvent> FEvents;
  size_t FRunning;
};

// Runs Body(i, Queue) for i = 0 .. Tasks-1, one task each on the task pool, all queued at once,
// while this thread processes its pending messages and hands the tasks' events to Dispatch.
// Returns when every task has ended and its events are dispatched.
void RunTasks(size_t Tasks, const std::function<void(size_t, TRunQueue&)>& Body,
              const std::function<void(const TRunEvent&)>& Dispatch) {
  // Shared with the tasks because the last one may still be inside notify_one when this function
  // returns. Body can be captured by reference, since its call is over before End is.
  auto Queue = std::make_shared<TRunQueue>(Tasks);
  tbb::task_arena Pool;
  for (size_t i = 0; i < Tasks; ++i)
    Pool.enqueue([Queue, i, &Body] {
      try {
        Body(i, *Queue);
      } catch (...) {
        // The workers keep their own exceptions; nothing may leave a task of the pool.
      }
      // Stands outside the try so that a task that threw is counted too; otherwise the loop below
      // would never finish.
      Queue->End(i);
    });
  std::deque<TRunEvent> Events;
  for (;;) {
    ProcessPendingMessages();
    // Over belongs to the same moment as the events taken, so the final ones are dispatched before
    // the return.
    const bool Over = Queue->Take(Events);
    for (const TRunEvent& E : Events) Dispatch(E);
    Events.clear();
    if (Over) return;
  }
}

bool SignalExists(const TAuralisationListsObject& Lists, int32_t ConvNo) {
  // With an error code the test doesn't throw for a path that can't be examined; it gives false.
  std::error_code Ec;
  return std::filesystem::is_regular_file(Lists.InputSignalFullName(ConvNo), Ec);
}

bool JobHasActiveSource(const TAuralisationListsObject& Lists, int32_t ConvNo) {
  return SourceList != nullptr &&
         SourceList->ActiveSourcesThisJob(Lists.GetConvolveImpulseJobNo(ConvNo)) > 0;
}

// The text of an exception that ended a task.
std::string ExceptionText(std::exception_ptr E) {
  // Rethrowing is the way to reach the exception's type. E must not be null.
  try {
    std::rethrow_exception(E);
  } catch (const std::exception& X) {
    return X.what();
  } catch (...) {
    return "Unknown failure.";
  }
}

void ShowError(const std::string& Text) {
  ShowMessageDlg(Text, TMsgDlgType::mtError, mbOK);
}

// Whole decibels that bring a peak MaxdB above full scale half a decibel below it.
int LoweringFor(float MaxdB) {
  // A peak of 2.3 dB gives ceil(2.8) = 3, leaving it at -0.7 dB. The result is at least 1, also
  // for a level that isn't finite.
  return std::isfinite(MaxdB) ? std::max(1, static_cast<int>(std::ceil(MaxdB + 0.5f))) : 1;
}

std::string PeakText(const std::string& Item, TPlayBackMode Mode, float MaxdB) {
  std::string Text = Item + " (" + PlayBackModeNames[Mode] + ")";
  // Without a finite peak the sentence is left out, and just the item and its mode are named.
  if (std::isfinite(MaxdB)) Text += " reached " + FloatToStrFixed(2, MaxdB) + " dB above full scale";
  return Text + ".";
}

// The set-up's command that lowers the recording level by the highest stored peak; Rerun says
// what has to be made again afterwards.
std::string AdjustCommandAdvice(const std::string& Rerun) {
  return "\r\nOr choose Tools > Auralisation setup > \"Adjust recording levels for max output\", "
         "close the set-up (Yes if it asks to save) and run " + Rerun +
         " again: the command lowers the recording level of the format by the highest peak "
         "reached.";
}

}  // namespace

std::string ConvolutionOverloadAdvice(TPlayBackMode Mode, int32_t ConvNo,
                                      float LevelAdjustmentIndB, float MaxdB) {
  // With a recording level of -2 dB and a peak of 2.3 dB, Lower is 3 and the text proposes -5 dB.
  const int Lower = LoweringFor(MaxdB);
  return PeakText("Convolution " + std::to_string(ConvNo), Mode, MaxdB) +
         " Lower its \"Rcd. lev.\" (the convolution's row in the job window's auralisation page) "
         "by at least " + std::to_string(Lower) + " dB, to " +
         FloatToStrFixed(2, static_cast<double>(LevelAdjustmentIndB) - Lower) +
         " dB, and run it again." + AdjustCommandAdvice("the convolution");
}

std::string MixOverloadAdvice(TPlayBackMode Mode, int32_t CombNo, float MaxdB) {
  return PeakText("Mix " + std::to_string(CombNo), Mode, MaxdB) +
         " Lower the \"Mix. Lev.\" of its entries by at least " + std::to_string(LoweringFor(MaxdB)) +
         " dB and mix again." + AdjustCommandAdvice("its convolutions and the mix");
}

// ---- due tests ----------------------------------------------------------------------------------

bool ConvolutionDue(const TAuralisationListsObject& Lists, TPlayBackMode Mode, int32_t ConvNo) {
  // The tests stop at the first that fails; the job number is known to be at least 1 before the
  // job's sources are looked up.
  return SignalExists(Lists, ConvNo) && !Lists.ConvolvedFileExists(Mode, ConvNo) &&
         Lists.GetConvolveImpulseJobNo(ConvNo) >= 1 && Lists.GetDoConvolve(Mode, ConvNo) &&
         JobHasActiveSource(Lists, ConvNo);
}

bool MixDue(const TAuralisationListsObject& Lists, TPlayBackMode Mode, int32_t CombNo,
            bool* NoActiveSources) {
  // Cleared before any return, so the caller's flag is true only when a missing source was the
  // reason.
  if (NoActiveSources != nullptr) *NoActiveSources = false;
  if (!Lists.GetCombinedConvolvesSelected(CombNo) || Lists.CombinedFileExists(Mode, CombNo) ||
      !Lists.GetDoCombine(Mode, CombNo))
    return false;
  for (int32_t e = 1; e <= MaxCombinedEntries; ++e) {
    const int32_t C = Lists.GetCombinedConvolveNumber(CombNo, e);
    // Entries without a valid convolution number are passed over. One used entry whose job has no
    // active source is enough to hold back the mix.
    if (C >= 1 && C <= MaxConvolves && !JobHasActiveSource(Lists, C)) {
      if (NoActiveSources != nullptr) *NoActiveSources = true;
      return false;
    }
  }
  return true;
}

// ---- workers ------------------------------------------------------------------------------------

void TConvolveWorker::DoConvolve(const TConvolutionProgress& Progress,
                                 const std::atomic<bool>* Quit) {
  try {
    // The outcome is copied into the worker's fields, where the runner finds it after the call. If
    // the engine throws, MaxdB of a new worker keeps NotMadeLevel.
    const TConvolutionOutcome O = ConvolveSignalWithImpulseResponse(Request, Progress, Quit);
    Done = O.Ok;
    MaxdB = O.MaxdB;
    ErrorString = O.ErrorString;
    Notice = O.Notice;
    // Only the exact overload message gets the advice; other errors keep their own text.
    if (ErrorString == ConvolutionOverloadMessage)
      ErrorString += "\r\n\r\n" + ConvolutionOverloadAdvice(LocalPlayBackMode, ConvNo,
                                                           Request.LevelAdjustmentIndB, MaxdB);
  } catch (...) {
    Done = false;
    ErrorString = ExceptionText(std::current_exception());
  }
}

void TMixWorker::DoMix(const TAuralisationListsObject& Lists, const TMixProgress& Progress,
                       const std::atomic<bool>* Quit) {
  try {
    // Unlike a convolution, which works from its own Request, a mix reads the lists while it runs.
    // They must not be changed meanwhile.
    const TMixOutcome O = Lists.CombinedConvolves(LocalPlayBackMode, CombNo, Progress, Quit);
    Done = O.Ok;
    MaxdB = O.MaxdB;
    ErrorString = O.ErrorString;
    if (ErrorString == MixOverloadMessage)
      ErrorString += "\r\n\r\n" + MixOverloadAdvice(LocalPlayBackMode, CombNo, MaxdB);
  } catch (...) {
    Done = false;
    ErrorString = ExceptionText(std::current_exception());
  }
}

// ---- convolutions -------------------------------------------------------------------------------

bool TConvolutionRunner::Convolve(int32_t ConvNo, float& MaxOutLevel) {
  if (ConvNo <= 0) {
    // A cancel left from an earlier run would otherwise keep the loops below from collecting
    // anything.
    QuitFlag.store(false);
    // Filled completely before the tasks start: they refer to its elements, which would move if
    // the vector grew.
    std::vector<TConvolveWorker> Workers;
    for (const TPlayBackMode M : RunModes)
      for (int32_t r = 1; r <= MaxConvolves; ++r)
        if (SignalExists(Lists, r) && !Lists.ConvolvedFileExists(M, r) &&
            Lists.GetDoConvolve(M, r) && JobHasActiveSource(Lists, r) && !QuitFlag.load())
          Workers.emplace_back(M, r, Lists.ConvolutionRequest(M, r));
    return RunWorkers(Workers);
  }
  // One convolution on this thread; the windows stay alive between its blocks.
  TConvolveWorker W(Lists.PlayBackMode(), ConvNo,
                    Lists.ConvolutionRequest(Lists.PlayBackMode(), ConvNo));
  TConvolutionProgress Progress;
  // Processing messages here lets a window call Cancel during the run; the engine is given the
  // same flag.
  Progress.Block = [this](int32_t, int32_t) {
    if (Events.ConvolutionBlock) Events.ConvolutionBlock();
    ProcessPendingMessages();
  };
  Progress.Level = [this](float dB) {
    if (Events.ConvolutionLevel) Events.ConvolutionLevel(dB);
  };
  W.DoConvolve(Progress, &QuitFlag);
  // Passed back after a failure as well, as NotMadeLevel if no peak was set.
  MaxOutLevel = W.MaxdB;
  if (!W.ErrorString.empty()) ShowError(W.ErrorString);
  else if (!W.Notice.empty()) ShowMessageDlg(W.Notice, TMsgDlgType::mtInformation, mbOK);
  ProcessPendingMessages();
  FinishedFlag = true;
  return W.Done;
}

bool TConvolutionRunner::ConvolveList(const std::vector<int32_t>& ConvNos) {
  std::vector<TConvolveWorker> Workers;
  for (const int32_t r : ConvNos) {
    if (r < 1 || r > MaxConvolves) continue;
    // Modes vary fastest here: for items 3 and 5, all modes of 3 come before those of 5.
    // Convolve's batch goes mode by mode instead, and this order decides which failure is shown.
    for (const TPlayBackMode M : RunModes)
      if (Lists.PlayBackModeIsActive(M) && Lists.GetDoConvolve(M, r) &&
          !Lists.ConvolvedFileExists(M, r) && !QuitFlag.load())
        Workers.emplace_back(M, r, Lists.ConvolutionRequest(M, r));
  }
  return RunWorkers(Workers);
}

bool TConvolutionRunner::RunWorkers(std::vector<TConvolveWorker>& Workers) {
  FStarted.clear();
  // Recorded before the tasks start, so an event handler can already ask for Started.
  for (const TConvolveWorker& W : Workers) FStarted.emplace_back(W.LocalPlayBackMode, W.ConvNo);
  // The tasks write their own worker only; the runner reads it after the task's end.
  const auto Body = [&Workers, this](size_t i, TRunQueue& Queue) {
    TConvolutionProgress Progress;
    // The callbacks run on the pool's thread and therefore just queue a copy. Queue outlives them
    // because the task holds a share of it.
    Progress.Block = [&Queue, i](int32_t, int32_t) { Queue.Post({TRunEvent::Block, i, 0, 0}); };
    Progress.Level = [&Queue, i](float dB) { Queue.Post({TRunEvent::Level, i, 0, dB}); };
    Workers[i].DoConvolve(Progress, &QuitFlag);
  };
  const auto Dispatch = [&Workers, this](const TRunEvent& E) {
    switch (E.Kind) {
      case TRunEvent::Block:
        if (Events.ConvolutionBlock) Events.ConvolutionBlock();
        break;
      case TRunEvent::Level:
        if (Events.ConvolutionLevel) Events.ConvolutionLevel(E.MaxdB);
        break;
      case TRunEvent::Ended: {
        // The level is kept in every case, also after a failure or a cancel.
        const TConvolveWorker& W = Workers[E.Worker];
        // Storing this while other tasks run doesn't disturb them, since each was given its
        // Request beforehand.
        Lists.SetConvolveMaxLevel(W.LocalPlayBackMode, W.ConvNo, W.MaxdB);
        if (!QuitFlag.load() && Events.ConvolutionFinished)
          Events.ConvolutionFinished(W.LocalPlayBackMode, W.ConvNo);
        break;
      }
      default:
        break;
    }
  };
  // An empty batch comes straight back, and the result below stays true.
  RunTasks(Workers.size(), Body, Dispatch);
  bool Result = true;
  bool Shown = false;
  std::string Notice;
  for (const TConvolveWorker& W : Workers) {
    // The first notice in start order is kept, but it is shown only if no error was.
    if (Notice.empty()) Notice = W.Notice;
    if (W.Done) continue;
    Result = false;
    // Later failures still make the result false, without a message of their own. One without a
    // text doesn't use up the single message.
    if (!Shown && !W.ErrorString.empty()) {
      ShowError(W.ErrorString);
      Shown = true;
    }
  }
  if (!Shown && !Notice.empty()) ShowMessageDlg(Notice, TMsgDlgType::mtInformation, mbOK);
  FinishedFlag = true;
  return Result;
}

// ---- mixes --------------------------------------------------------------------------------------

bool TMixRunner::MixToStart(TPlayBackMode Mode, int32_t CombNo) const {
  return Lists.PlayBackModeIsActive(Mode) && Lists.GetCombinedConvolvesSelected(CombNo) &&
         !Lists.CombinedFileExists(Mode, CombNo) && Lists.GetDoCombine(Mode, CombNo) &&
         !Quit.load();
}

bool TMixRunner::RunCombNo(int32_t CombNo, float& MaxOutLevel) {
  if (CombNo <= 0) {
    // MixToStart refuses every mix while the flag is set, so it has to be cleared first.
    Quit.store(false);
    std::vector<TMixWorker> Workers;
    for (const TPlayBackMode M : RunModes)
      for (int32_t c = 1; c <= MaxCombined; ++c)
        if (MixToStart(M, c)) Workers.emplace_back(M, c);
    return RunWorkers(Workers);
  }
  TMixWorker W(Lists.PlayBackMode(), CombNo);
  TMixProgress Progress;
  Progress.Started = [this](int64_t Last) {
    if (Events.MixStarted) Events.MixStarted(Last);
  };
  Progress.Progress = [this](int64_t Sample) {
    if (Events.MixProgress) Events.MixProgress(Sample);
    // Keeps the windows responding between progress reports, so that a cancel can reach the flag
    // given to DoMix.
    ProcessPendingMessages();
  };
  Progress.Level = [this](float dB) {
    if (Events.MixLevel) Events.MixLevel(dB);
  };
  W.DoMix(Lists, Progress, &Quit);
  // The peak is handed back, not stored in the lists, unlike in a batch.
  MaxOutLevel = W.MaxdB;
  if (!W.ErrorString.empty()) ShowError(W.ErrorString);
  FinishedFlag = true;
  return W.Done;
}

bool TMixRunner::RunListCombNo(const std::vector<int32_t>& CombNos) {
  std::vector<TMixWorker> Workers;
  for (const TPlayBackMode M : RunModes)
    for (const int32_t c : CombNos)
      if (c >= 1 && c <= MaxCombined && MixToStart(M, c)) Workers.emplace_back(M, c);
  return RunWorkers(Workers);
}

bool TMixRunner::RunWorkers(std::vector<TMixWorker>& Workers) {
  FStarted.clear();
  for (const TMixWorker& W : Workers) FStarted.emplace_back(W.LocalPlayBackMode, W.CombNo);
  const auto Body = [&Workers, this](size_t i, TRunQueue& Queue) {
    TMixProgress Progress;
    Progress.Started = [&Queue, i](int64_t Last) {
      Queue.Post({TRunEvent::MixStarted, i, Last, 0});
    };
    Progress.Progress = [&Queue, i](int64_t Sample) {
      Queue.Post({TRunEvent::MixProgress, i, Sample, 0});
    };
    Progress.Level = [&Queue, i](float dB) { Queue.Post({TRunEvent::Level, i, 0, dB}); };
    // Several tasks may read Lists here at the same time; each writes only to Workers[i].
    Workers[i].DoMix(Lists, Progress, &Quit);
  };
  const auto Dispatch = [&Workers, this](const TRunEvent& E) {
    switch (E.Kind) {
      case TRunEvent::MixStarted:
        if (Events.MixStarted) Events.MixStarted(E.Value);
        break;
      case TRunEvent::MixProgress:
        if (Events.MixProgress) Events.MixProgress(E.Value);
        break;
      case TRunEvent::Level:
        if (Events.MixLevel) Events.MixLevel(E.MaxdB);
        break;
      case TRunEvent::Ended: {
        // Each mix says itself what went wrong, as soon as it has ended.
        const TMixWorker& W = Workers[E.Worker];
        // Other mixes may still be running here; their events wait in the queue until this call
        // returns.
        if (!W.Done && !W.ErrorString.empty()) ShowError(W.ErrorString);
        break;
      }
      default:
        break;
    }
  };
  RunTasks(Workers.size(), Body, Dispatch);
  // The levels wait for the end of all tasks: a mix task reads its mix's record, the levels of
  // the other modes with it.
  bool Result = true;
  // Goes through the mixes in start order, whatever order they ended in.
  for (const TMixWorker& W : Workers) {
    // Stored for failed and cancelled mixes too, and before MixFinished, so that a handler finds
    // the new level.
    Lists.SetCombinedConvolveMAxLevel(W.LocalPlayBackMode, W.CombNo, W.MaxdB);
    if (!Quit.load() && Events.MixFinished) Events.MixFinished(W.LocalPlayBackMode, W.CombNo);
    Result = Result && W.Done;
  }
  FinishedFlag = true;
  return Result;
}

}  // namespace telvo
