#pragma once
// Batch effect files (".afx"): plain text naming wave files of the wave-signal folder, how many
// outputs to make of each and which effects with which parameters to apply. The batch builds the
// chain on the editor's pages as a user would, writes the parameters into the effects with the
// limits of their controls, and writes the outputs beside each input. The first error is shown
// once with its line and ends the whole run; outputs written before stay.
//
//   ; a comment
//   FILENAME "speech\Anechoic.wav" FALSE
//   CHILDREN 3
//   EFFECT PHASEVOCODER 0.9 1.1 -2 2
//   EFFECT GAIN -6

#include <functional>
#include <string>
#include <vector>

#include "audio/effects/FxChain.h"

namespace telvo {

struct TAfxBatchHost {
  // The set-up's default wave-signal folder: every FILENAME lies inside it.
  std::string SignalFolder;
  // The error display; unset: the message helper's error message.
  std::function<void(const std::string& Text)> ShowError;
  // Polled after every line and output file: true ends the run there.
  std::function<bool()> CloseRequested;
  // Percent of the whole run.
  std::function<void(int Percent)> Progress;
  // Before each output file, with its name (the window shows it in its caption).
  std::function<void(const std::string& OutputName)> Processing;
  // Each input after reading and each output after writing (the window draws channel 0).
  std::function<void(const TRealMatrix& Signal, double Fs, bool IsOutput)> Drawn;
  // After the batch changed the pages (the window shows them).
  std::function<void()> PagesChanged;
  // The input calibration gain of a wave file (FILENAME ... TRUE); unset: 1.
  std::function<double(const std::string& WaveFile)> InputCalibrationGain;
};

// The text shown for an error of a batch file: line number (1-based), file and message.
std::string AfxLineErrorText(int Line, const std::string& AfxFile, const std::string& Message);

class TAfxBatch {
 public:
  TAfxBatch(TFxChain& Chain, TAfxBatchHost Host);

  // Runs the files in order. False when an error ended the run (it was shown).
  bool Run(const std::vector<std::string>& AfxFiles);

  // Every output written, in order.
  const std::vector<std::string>& Written() const { return FWritten; }
  bool DoInputCalibration() const { return FDoInputCalibration; }

 private:
  bool RunFile(const std::string& AfxFile, int FileIndex, int FileCount);
  // One line; false after an error (shown).
  bool ReadLine(const std::vector<std::string>& Words, const std::string& Line);
  bool ReadEffect(const std::vector<std::string>& Words);
  // False after an error shown for the current line (the input or an output could not be read or
  // written).
  bool ProcessAfxInputFile();
  void ProcessBlock();
  void ShowAfxLineError(const std::string& Message);
  bool Stopped() const { return FHost.CloseRequested && FHost.CloseRequested(); }

  TFxChain& FChain;
  TAfxBatchHost FHost;
  std::vector<std::string> FWritten;
  // The state of the file being read.
  std::string FAfxFile, FInputFile;
  int FLineNo = 0, FChildren = 0, FFileIndex = 0, FFileCount = 1, FFilenameLines = 1;
  int FBlocksDone = 0;
  bool FDoInputCalibration = false;
  double FInputDuration = 1;
};

}  // namespace telvo
