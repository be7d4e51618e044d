/*
 * Answers the run sequence's questions about convolutions and mixes from the auralisation lists
 * and runs them. The due tests only look. Each run builds a fresh convolution or mix runner on the
 * stack and registers it in FConv or FMix while it works, which is how Cancel reaches it.
 */
#include "jobs/run/AuralisationRunner.h"

#include "auralisation/AuralisationLists.h"
#include "auralisation/Runners.h"

namespace telvo {

TListsAuralisationRunner::TListsAuralisationRunner(TAuralisationListsObject& ALists)
    : TListsAuralisationRunner(ALists, TAuralisationRunEvents{}) {}

TListsAuralisationRunner::TListsAuralisationRunner(TAuralisationListsObject& ALists,
                                                   const TAuralisationRunEvents& AEvents)
    : Lists(ALists), Events(std::make_unique<TAuralisationRunEvents>(AEvents)) {}

// Defined here, where TAuralisationRunEvents is complete; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TListsAuralisationRunner::~TListsAuralisationRunner() = default;

bool TListsAuralisationRunner::AnyConvolutionDue() {
  // Refreshes the active modes before PlayBackModeIsActive is asked; the search then ends at the
  // first due convolution.
  Lists.InitActiveModes();
  for (const TPlayBackMode M : RunModes)
    if (Lists.PlayBackModeIsActive(M))
      for (int32_t r = 1; r <= MaxConvolves; ++r)
        if (ConvolutionDue(Lists, M, r)) return true;
  return false;
}

bool TListsAuralisationRunner::AnyMixDue() {
  Lists.InitActiveModes();
  for (const TPlayBackMode M : RunModes)
    if (Lists.PlayBackModeIsActive(M))
      for (int32_t c = 1; c <= MaxCombined; ++c)
        if (MixDue(Lists, M, c)) return true;
  return false;
}

namespace {
// Points Slot at Runner while it works.
template <typename T>
class TCurrent {
 public:
  TCurrent(T*& ASlot, T& Runner) : Slot(ASlot) { Slot = &Runner; }
  // In the run methods the guard is declared after its runner and so destroyed first: the slot is
  // null again before the runner goes.
  ~TCurrent() { Slot = nullptr; }
  TCurrent(const TCurrent&) = delete;
  TCurrent& operator=(const TCurrent&) = delete;

 private:
  T*& Slot;
};
}  // namespace

void TListsAuralisationRunner::Cancel() {
  // Both slots are null while nothing runs, so a late cancel does nothing.
  if (FConv != nullptr) FConv->Cancel();
  if (FMix != nullptr) FMix->Cancel();
}

bool TListsAuralisationRunner::RunDueConvolutions() {
  TConvolutionRunner Runner(Lists, *Events);
  const TCurrent<TConvolutionRunner> Current(FConv, Runner);
  float Level = NotMadeLevel;
  // -1 in place of a convolution number asks for the whole batch; Level is not used afterwards.
  return Runner.Convolve(-1, Level);
}

bool TListsAuralisationRunner::RunDueMixes() {
  TMixRunner Runner(Lists, *Events);
  const TCurrent<TMixRunner> Current(FMix, Runner);
  float Level = NotMadeLevel;
  return Runner.RunCombNo(-1, Level);
}

int32_t TListsAuralisationRunner::JobOfConvolution(int32_t ConvNo) {
  // A number outside 1..MaxConvolves gives job 0, which RunOneConvolution takes as no job.
  return ConvNo >= 1 && ConvNo <= MaxConvolves ? Lists.GetConvolveImpulseJobNo(ConvNo) : 0;
}

bool TListsAuralisationRunner::ImpulseExists(int32_t ConvNo) {
  return Lists.ImpulseExists(JobOfConvolution(ConvNo));
}

bool TListsAuralisationRunner::Convolve(int32_t ConvNo) {
  if (ConvNo < 1 || ConvNo > MaxConvolves) return false;
  TConvolutionRunner Runner(Lists, *Events);
  const TCurrent<TConvolutionRunner> Current(FConv, Runner);
  float Level = NotMadeLevel;
  const bool Done = Runner.Convolve(ConvNo, Level);
  // The level is stored whether or not the convolution succeeded; it starts as NotMadeLevel.
  Lists.SetConvolveMaxLevel(Lists.PlayBackMode(), ConvNo, Level);
  return Done;
}

}  // namespace telvo
