#pragma once
// What the effects editor does without its window: the pages of effects in their order with
// their check marks, the rules for adding pages (one page without an effect at most, the change of
// duration last), the chain built from the checked pages (amplitude modulation last), its run on
// a matrix, the random modes that follow the number of output files, and the names and loop of
// the output files. The editor window shows these pages and forwards the user's actions.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/effects/FxEffects.h"

namespace telvo {

inline constexpr const char* NewEffectCaption = "New effect";

struct TFxPage {
  // Unique for the program's run: windows tell pages apart by it, not by address.
  uint64_t Id = NextId();
  std::string Caption = NewEffectCaption;
  bool Checked = false;
  std::unique_ptr<TFxEffect> Effect;
  // The Id of the page's current effect (a new one with every effect chosen).
  uint64_t EffectId = 0;

  static uint64_t NextId();
};

class TFxChain {
 public:
  // ---- pages ----
  int PageCount() const { return static_cast<int>(FPages.size()); }
  TFxPage& Page(int I) { return *FPages.at(size_t(I)); }
  // Adds a page at the end and returns the index of the page to set up: the existing page without
  // an effect when there is one, and in front of a change-duration page so that it stays last.
  // Amplitude-modulation pages move behind the new page (they run last).
  int InsertPage();
  // Puts a new effect of Kind on page I, replacing the one it had, and checks the page.
  // InputDuration (seconds) starts a change of duration's final duration.
  TFxEffect& ChooseEffect(int I, TFxKind Kind, double InputDuration);
  void RemovePage(int I);
  void MovePage(int From, int To);
  void Clear() { FPages.clear(); }
  // The change-duration menu item is offered only while no page holds that effect.
  bool ExtendDurationAvailable() const;

  // ---- output files and modes ----
  int NumberOfFiles() const { return FNumberOfFiles; }
  // Limited to 1..200. Rebuilds the chain and sets every effect with modes random for more than
  // one output file, fixed for one.
  void SetNumberOfFiles(int N);
  static constexpr int MinFiles = 1, MaxFiles = 200;

  // ---- the chain ----
  // Moves amplitude-modulation pages to the end, then collects the effects of the checked pages
  // in page order.
  void BuildDspChain();
  const std::vector<TFxEffect*>& ListOfEffects() const { return FList; }
  // The input through every effect of the chain (a copy when the chain is empty). A change of
  // duration starts at a random point unless the chain holds a chorus. BeforeEffect, when given,
  // is called with each page index before its effect runs.
  TRealMatrix PerformDspChain(const TRealMatrix& InputMatrix, double Fs,
                              const std::function<void(int)>& BeforeEffect = {});

 private:
  std::vector<std::unique_ptr<TFxPage>> FPages;
  std::vector<TFxEffect*> FList;
  int FNumberOfFiles = 10;
};

// "x/y.wav" -> "x/y_Modified.wav".
std::string ModifiedOutputName(const std::string& InputPath);
// Output C of a series: the base path without its extension + "#" + C + ".wav".
std::string NumberedOutputName(const std::string& BasePath, int C);
// The name without its extension (the last dot after the last "/").
std::string WithoutExtension(const std::string& Path);

// The files of one save: the inputs, the number of outputs each, and where they go.
struct TFxSaveJob {
  std::vector<std::string> Inputs;
  // The save name per input (the dialog's or the proposed one); empty: the input is skipped.
  std::function<std::string(int Input, const std::string& Proposed)> OutputNameFor;
  // Called before output C (1-based) of input I is made; messages, captions and progress.
  std::function<void(int Input, int C, const std::string& OutputName)> Progress;
  // Called with each output after it was written (the window draws it).
  std::function<void(const TRealMatrix& Output, double Fs)> Written;
  // Polled after every output file: true ends the save after the current file.
  std::function<bool()> StopRequested;
};

// Reads every input, runs the chain once per output and writes the files (16-bit with dither,
// peak-normalised). Returns the names written. Errors of the effects, reads and writes pass to
// the caller; the files written before stay.
std::vector<std::string> SaveEffectOutputs(TFxChain& Chain, const TFxSaveJob& Job);
// The name the save proposes for an input: "_Modified.wav" for one output, else ".wav".
std::string ProposedSaveName(const std::string& Input, int NumberOfFiles);

}  // namespace telvo
