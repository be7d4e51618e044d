/*
 * Keeps the effect pages in order, turns the checked ones into a chain and runs wave matrices
 * through it, once per output file. Edits change the pages; BuildDspChain then derives the list of
 * effects that PerformDspChain walks, and SaveEffectOutputs puts reading, naming and writing
 * around it. The list holds plain pointers to effects the pages own, so it must be rebuilt after a
 * page's effect or check mark changes and before the chain runs again.
 */
#include "audio/effects/FxChain.h"

#include <algorithm>
#include <stdexcept>

#include "jobs/WaveMatrix.h"

namespace telvo {

// The first number is 1, so an EffectId of 0 means that no effect was chosen yet. Pages and
// effects share the counter.
uint64_t TFxPage::NextId() {
  static uint64_t Last = 0;
  return ++Last;
}

int TFxChain::InsertPage() {
  // Never two pages without an effect: the one that waits is set up instead.
  const auto Waiting = std::find_if(FPages.begin(), FPages.end(), [](const auto& P) {
    return P->Caption == NewEffectCaption && !P->Effect;
  });
  TFxPage* Cur = nullptr;
  if (Waiting != FPages.end()) {
    Cur = Waiting->get();
  } else {
    FPages.push_back(std::make_unique<TFxPage>());
    Cur = FPages.back().get();
    // The change of duration stays last.
    if (PageCount() > 1 && FPages[FPages.size() - 2]->Caption == "Change Duration")
      std::swap(FPages[FPages.size() - 2], FPages.back());
  }
  // The rebuild may move the new page in front of the amplitude modulation, so its index is
  // searched by pointer afterwards.
  SetNumberOfFiles(FNumberOfFiles);
  for (int I = 0; I < PageCount(); ++I)
    if (FPages[size_t(I)].get() == Cur) return I;
  return PageCount() - 1;
}

TFxEffect& TFxChain::ChooseEffect(int I, TFxKind Kind, double InputDuration) {
  TFxPage& P = Page(I);
  P.Effect = CreateFxEffect(Kind, InputDuration);
  P.EffectId = TFxPage::NextId();
  // Chosen from the menu, a gain starts with one fixed level.
  if (Kind == TFxKind::Gain) P.Effect->SetDoRandom(false);
  P.Caption = P.Effect->Caption();
  P.Checked = true;
  return *P.Effect;
}

void TFxChain::RemovePage(int I) {
  if (I < 0 || I >= PageCount()) return;
  FPages.erase(FPages.begin() + I);
  // The list may still point to the effect just destroyed.
  BuildDspChain();
}

// To is the index after the page was taken out: with pages A B C D, moving 0 to 2 gives B C A D.
// The list of effects keeps its old order until the next rebuild.
void TFxChain::MovePage(int From, int To) {
  if (From < 0 || From >= PageCount() || To < 0 || To >= PageCount() || From == To) return;
  auto P = std::move(FPages[size_t(From)]);
  FPages.erase(FPages.begin() + From);
  FPages.insert(FPages.begin() + To, std::move(P));
}

bool TFxChain::ExtendDurationAvailable() const {
  return std::none_of(FPages.begin(), FPages.end(),
                      [](const auto& P) { return P->Caption == "Change Duration"; });
}

void TFxChain::SetNumberOfFiles(int N) {
  FNumberOfFiles = std::clamp(N, MinFiles, MaxFiles);
  BuildDspChain();
  for (TFxEffect* E : FList)
    if (E->HasModes()) E->SetDoRandom(FNumberOfFiles > 1);
}

void TFxChain::BuildDspChain() {
  // Amplitude modulation runs last, whatever order the tabs were dragged into.
  std::stable_partition(FPages.begin(), FPages.end(),
                        [](const auto& P) { return P->Caption != "Amplitude Modulation"; });
  FList.clear();
  for (const auto& P : FPages)
    if (P->Checked && P->Effect) FList.push_back(P->Effect.get());
}

TRealMatrix TFxChain::PerformDspChain(const TRealMatrix& InputMatrix, double Fs,
                                      const std::function<void(int)>& BeforeEffect) {
  const bool HasChorus = std::any_of(FPages.begin(), FPages.end(),
                                     [](const auto& P) { return P->Caption == "Chorus"; });
  TRealMatrix Output = InputMatrix;
  for (size_t I = 0; I < FList.size(); ++I) {
    // The index counts the effects of the list, so it falls behind the page index once an
    // unchecked page lies before it.
    if (BeforeEffect) BeforeEffect(static_cast<int>(I));
    if (auto* Extend = dynamic_cast<TFxExtendDuration*>(FList[I]))
      Extend->DoRandomStart = !HasChorus;
    Output = FList[I]->DSP(Output, Fs);
  }
  return Output;
}

std::string WithoutExtension(const std::string& Path) {
  const size_t Slash = Path.find_last_of('/');
  const size_t Dot = Path.find_last_of('.');
  // A dot inside a folder name is no extension: "a.b/c" stays as it is.
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return Path;
  return Path.substr(0, Dot);
}

std::string ModifiedOutputName(const std::string& InputPath) {
  return WithoutExtension(InputPath) + "_Modified.wav";
}

std::string NumberedOutputName(const std::string& BasePath, int C) {
  return WithoutExtension(BasePath) + "#" + std::to_string(C) + ".wav";
}

std::string ProposedSaveName(const std::string& Input, int NumberOfFiles) {
  return NumberOfFiles == 1 ? ModifiedOutputName(Input) : WithoutExtension(Input) + ".wav";
}

std::vector<std::string> SaveEffectOutputs(TFxChain& Chain, const TFxSaveJob& Job) {
  std::vector<std::string> Written;
  Chain.BuildDspChain();
  const int N = Chain.NumberOfFiles();
  for (size_t I = 0; I < Job.Inputs.size(); ++I) {
    const std::string Proposed = ProposedSaveName(Job.Inputs[I], N);
    const std::string Name =
        Job.OutputNameFor ? Job.OutputNameFor(static_cast<int>(I), Proposed) : Proposed;
    if (!Name.empty()) {
      TRealMatrix Input;
      double Fs = 0;
      ReadWaveFileToMatrix(Job.Inputs[I], Input, Fs);
      // The input is read once for its N outputs; effects in random mode draw new values in each
      // pass.
      for (int C = 1; C <= N; ++C) {
        const std::string Out = N == 1 ? Name : NumberedOutputName(Name, C);
        if (Job.Progress) Job.Progress(static_cast<int>(I), C, Out);
        const TRealMatrix Output = Chain.PerformDspChain(Input, Fs);
        WriteMatrixToWaveFile(Out, Output, true, Fs);
        Written.push_back(Out);
        if (Job.Written) Job.Written(Output, Fs);
        if (Job.StopRequested && Job.StopRequested()) return Written;
      }
    }
    // Asked here too, so that the run can also end after a skipped input.
    if (Job.StopRequested && Job.StopRequested()) break;
  }
  return Written;
}

}  // namespace telvo
