#pragma once
// The convolutions and mixes of the run sequence on the room's auralisation lists: the due
// tests of every active play-back mode, the batches of Run All Jobs and the single convolution
// of the auralisation page, through the convolution and mix runners. What the runs report goes
// to the events given (the progress windows of the job window, or nothing).

#include <cstdint>
#include <memory>

#include "jobs/run/JobRunSequence.h"

namespace telvo {

class TAuralisationListsObject;
class TConvolutionRunner;
class TMixRunner;
struct TAuralisationRunEvents;

class TListsAuralisationRunner : public TAuralisationRunner {
 public:
  explicit TListsAuralisationRunner(TAuralisationListsObject& ALists);
  TListsAuralisationRunner(TAuralisationListsObject& ALists, const TAuralisationRunEvents& AEvents);
  ~TListsAuralisationRunner() override;

  // The lists take the room set-up's active formats first.
  bool AnyConvolutionDue() override;
  bool AnyMixDue() override;
  bool RunDueConvolutions() override;
  bool RunDueMixes() override;
  int32_t JobOfConvolution(int32_t ConvNo) override;
  // The impulse response of the convolution's job in the current mode.
  bool ImpulseExists(int32_t ConvNo) override;
  // The convolution in the current mode; its peak level is stored.
  bool Convolve(int32_t ConvNo) override;
  // Stops the convolutions or mixes that run (from the runner's thread, as its windows do).
  void Cancel();

 private:
  TConvolutionRunner* FConv = nullptr;
  TMixRunner* FMix = nullptr;
  TAuralisationListsObject& Lists;
  std::unique_ptr<TAuralisationRunEvents> Events;
};

}  // namespace telvo
