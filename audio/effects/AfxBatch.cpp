/*
 * Runs batch scripts that send wave files through a chain of effects. A script consists of blocks:
 * a FILENAME line names the input, CHILDREN sets the number of outputs, and EFFECT lines add pages
 * to the chain. ReadLine only collects these settings; the block is processed when the next
 * FILENAME line or the end of the script is reached, and ProcessBlock then writes its outputs. The
 * chain is shared by all blocks and cleared between them. An error in a line is shown with its
 * number and ends the whole batch, while a stop asked for through Stopped ends it without an
 * error.
 */
#include "audio/effects/AfxBatch.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "jobs/WaveMatrix.h"
#include "platform/FileResolver.h"

namespace telvo {

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 127 have where char is signed.
std::string Upper(std::string S) {
  for (char& C : S) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return S;
}

// No-break spaces (UTF-8, or a lone Windows-1252 byte) count as blanks.
std::string BlankNoBreakSpaces(const std::string& Line) {
  std::string S;
  S.reserve(Line.size());
  for (size_t I = 0; I < Line.size(); ++I) {
    const auto C = static_cast<unsigned char>(Line[I]);
    // The two-byte form becomes a single blank, so its second byte is skipped as well.
    if (C == 0xC2 && I + 1 < Line.size() && static_cast<unsigned char>(Line[I + 1]) == 0xA0) {
      S += ' ';
      // After a byte of 0xC0 or above, 0xA0 is the second half of another character and must stay:
      // 0xC3 0xA0 is one accented letter in UTF-8.
      ++I;
    } else if (C == 0xA0 && (I == 0 || static_cast<unsigned char>(Line[I - 1]) < 0xC0)) {
      S += ' ';
    } else {
      S += Line[I];
    }
  }
  return S;
}

// Runs of blanks and tabs give no empty words, so an empty result means a blank line. The clear
// after the move brings Cur back to a known state.
std::vector<std::string> Words(const std::string& Line) {
  std::vector<std::string> W;
  std::string Cur;
  for (char C : Line) {
    if (C == ' ' || C == '\t') {
      if (!Cur.empty()) W.push_back(std::move(Cur));
      Cur.clear();
    } else {
      Cur += C;
    }
  }
  if (!Cur.empty()) W.push_back(std::move(Cur));
  return W;
}

// The whole word must be a number, so "1.5x" is refused, and the decimal sign is a point whatever
// the locale. from_chars also accepts "inf" and "nan", which the isfinite test turns away.
std::optional<double> ParseFloat(const std::string& S) {
  double V = 0;
  const char* End = S.data() + S.size();
  const auto R = std::from_chars(S.data(), End, V);
  if (R.ec != std::errc() || R.ptr != End || !std::isfinite(V)) return std::nullopt;
  // Values pass to the controls as singles.
  return static_cast<double>(static_cast<float>(V));
}

std::optional<int> ParseInt(const std::string& S) {
  int V = 0;
  // from_chars takes no leading plus sign, so it is stepped over here.
  const char* Begin = S.data() + (!S.empty() && S[0] == '+' ? 1 : 0);
  const char* End = S.data() + S.size();
  const auto R = std::from_chars(Begin, End, V);
  if (S.empty() || R.ec != std::errc() || R.ptr != End) return std::nullopt;
  return V;
}

std::string NoDecimals(double X) { return FloatToStrFixed(0, X); }

// Indexed by the parameter number less 1; SetFloat may therefore be called with 1 to 4 only,
// unless this list grows.
const char* const Ordinals[] = {"1st", "2nd", "3rd", "4th"};

std::string ReadWholeFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) throw std::runtime_error("Cannot open " + Path);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

// The name of a FILENAME line inside the signal folder, "\" a folder separator; empty when the
// name is absolute or leaves the folder.
std::string RelativeInside(const std::string& Name) {
  const std::string N = platform::NormalizeSeparators(Name);
  if (N.empty() || N[0] == '/' || (N.size() > 1 && N[1] == ':')) return {};
  // Normalising first resolves inner steps, so that the first component tells whether the path
  // leaves the folder: "a/../b" becomes "b" and is accepted, "a/../../b" becomes "../b" and is
  // refused.
  const fs::path P = fs::path(N).lexically_normal();
  if (P.empty() || *P.begin() == "..") return {};
  return P.generic_string();
}

}  // namespace

std::string AfxLineErrorText(int Line, const std::string& AfxFile, const std::string& Message) {
  return "Error in line: " + std::to_string(Line) + ", reading " + AfxFile + "\n\r" + "   " +
         Message + " - terminating AudioFX batch processing";
}

TAfxBatch::TAfxBatch(TFxChain& Chain, TAfxBatchHost Host) : FChain(Chain), FHost(std::move(Host)) {}

// The number shown is that of the line being read. An error raised while a block is processed
// therefore carries the line that triggered the processing: the next FILENAME line, or the last
// line of the script.
void TAfxBatch::ShowAfxLineError(const std::string& Message) {
  const std::string Text = AfxLineErrorText(FLineNo, FAfxFile, Message);
  if (FHost.ShowError)
    FHost.ShowError(Text);
  else
    ShowMessageDlg(Text, TMsgDlgType::mtError, mbOK);
}

// Returns false only after an error that was shown; a batch that was stopped returns true. A
// script that cannot be opened throws out of here, as nothing on the way catches it.
bool TAfxBatch::Run(const std::vector<std::string>& AfxFiles) {
  FChain.Clear();
  for (size_t B = 0; B < AfxFiles.size(); ++B) {
    if (!RunFile(AfxFiles[B], static_cast<int>(B), static_cast<int>(AfxFiles.size()))) return false;
    if (Stopped()) break;
  }
  return true;
}

// Works in two passes: the first strips comments, splits the words and counts the FILENAME lines,
// which the progress needs before any block runs; the second carries the lines out. The state of
// the previous script is reset first, but FWritten goes on collecting over all scripts.
bool TAfxBatch::RunFile(const std::string& AfxFile, int FileIndex, int FileCount) {
  FAfxFile = AfxFile;
  FInputFile.clear();
  FDoInputCalibration = false;
  FChildren = 0;
  FFileIndex = FileIndex;
  FFileCount = FileCount;
  FBlocksDone = 0;
  FLineNo = 0;

  std::vector<std::string> Lines = SplitLines(ReadWholeFile(platform::ResolveFileName(AfxFile)));
  std::vector<std::vector<std::string>> LineWords;
  FFilenameLines = 0;
  for (std::string& L : Lines) {
    // Without a ';' find returns npos, and substr then keeps the whole line.
    L = BlankNoBreakSpaces(L.substr(0, L.find(';')));
    LineWords.push_back(Words(L));
    if (!LineWords.back().empty() && Upper(LineWords.back()[0]) == "FILENAME") ++FFilenameLines;
  }
  FFilenameLines = std::max(FFilenameLines, 1);

  for (size_t I = 0; I < Lines.size(); ++I) {
    FLineNo = static_cast<int>(I) + 1;
    if (!ReadLine(LineWords[I], Lines[I])) return false;
    // A close ends the reading here; a block not yet processed is dropped.
    if (Stopped()) return true;
  }
  // The last block has no FILENAME line after it to start its processing. A block that gave no
  // CHILDREN has a count of 0 and is passed over.
  if (FChildren > 0) return ProcessAfxInputFile();
  return true;
}

bool TAfxBatch::ReadLine(const std::vector<std::string>& W, const std::string& Line) {
  if (W.empty()) return true;
  const std::string Key = Upper(W[0]);
  if (Key == "FILENAME") {
    // The previous block must be processed before the chain is cleared, since its effects are
    // still held there.
    if (FChildren > 0 && !ProcessAfxInputFile()) return false;
    if (Stopped()) return true;
    FChain.Clear();
    if (FHost.PagesChanged) FHost.PagesChanged();
    FChildren = 0;
    FInputFile.clear();
    // The name is taken from the raw line, not from the words, so that blanks inside the quotes
    // survive: FILENAME "my file.wav" TRUE gives the name my file.wav and leaves TRUE for the
    // flag. Without a pair of quotes the name stays empty and is refused below.
    std::string Rest = TrimStr(Line.size() > 8 ? Line.substr(8) : std::string());
    std::string Name;
    const size_t Q1 = Rest.find('"');
    const size_t Q2 = Q1 == std::string::npos ? Q1 : Rest.find('"', Q1 + 1);
    if (Q2 != std::string::npos) {
      Name = Rest.substr(Q1 + 1, Q2 - Q1 - 1);
      Rest = Rest.substr(Q2 + 1);
    }
    const std::string Inside = RelativeInside(Name);
    if (Inside.empty()) {
      ShowAfxLineError("The file name must lie inside the wave-signal folder " +
                       FHost.SignalFolder + ": \"" + Name + "\"");
      return false;
    }
    const std::string Full = FHost.SignalFolder + "/" + Inside;
    if (!platform::FileExistsCI(Full)) {
      ShowAfxLineError("File not found: " + Full);
      return false;
    }
    FInputFile = platform::ResolveFileName(Full);
    const std::vector<std::string> After = Words(Rest);
    // The calibration flag may be left out and then counts as FALSE.
    const std::string Flag = After.empty() ? std::string("FALSE") : Upper(After[0]);
    if (Flag != "TRUE" && Flag != "FALSE") {
      ShowAfxLineError("3nd parameter in FILENAME line must be either TRUE or FALSE");
      return false;
    }
    FDoInputCalibration = Flag == "TRUE";
    return true;
  }
  if (Key == "CHILDREN") {
    const std::optional<int> N = W.size() > 1 ? ParseInt(W[1]) : std::nullopt;
    if (!N) {
      ShowAfxLineError("1st parameter in CHRILDREN must be an integer");
      return false;
    }
    // A block starts with its FILENAME line; without one there is no input to process.
    if (FInputFile.empty()) {
      ShowAfxLineError("CHILDREN must follow the FILENAME line of its block");
      return false;
    }
    if (*N < TFxChain::MinFiles || *N > TFxChain::MaxFiles) {
      ShowAfxLineError("CHILDREN must take a value between " + NoDecimals(TFxChain::MinFiles) +
                       " and " + NoDecimals(TFxChain::MaxFiles));
      return false;
    }
    FChildren = *N;
    FChain.SetNumberOfFiles(*N);
    return true;
  }
  if (Key == "EFFECT") return ReadEffect(W);
  ShowAfxLineError("Unknown keyword");
  return false;
}

bool TAfxBatch::ReadEffect(const std::vector<std::string>& W) {
  // Effects need the number of outputs first, because it decides below whether their parameters
  // are fixed values or ranges.
  if (FInputFile.empty() || FChildren == 0) {
    ShowAfxLineError(
        "Reading effect but FILENAME has not been specified or CHILDREN has not been specified");
    return false;
  }
  const std::string Name = W.size() > 1 ? Upper(W[1]) : std::string();
  static const std::pair<const char*, TFxKind> Names[] = {
      {"SPECTRUMIZER", TFxKind::Spectrumizer},
      {"CHORUS", TFxKind::Chorus},
      {"PHASEVOCODER", TFxKind::PhaseVocoder},
      {"CHANGEDURATION", TFxKind::ExtendDuration},
      {"GAIN", TFxKind::Gain},
      {"AMPLITUDEMODULATION", TFxKind::AmplitudeModulation}};
  const auto It = std::find_if(std::begin(Names), std::end(Names),
                               [&](const auto& E) { return Name == E.first; });
  if (It == std::end(Names)) {
    ShowAfxLineError("Unknown EFFECT name: " + Name);
    return false;
  }
  const int PageIndex = FChain.InsertPage();
  TFxEffect& E = FChain.ChooseEffect(PageIndex, It->second, FInputDuration);
  const bool Random = FChain.NumberOfFiles() > 1;
  // The file's values are fixed ones for one output and ranges for several: the new effect takes
  // the mode the number of outputs asks for, and a gain always keeps its one level.
  if (auto* Gain = dynamic_cast<TFxGain*>(&E)) Gain->LockedFixed = true;
  if (E.HasModes()) E.SetDoRandom(Random);
  FChain.BuildDspChain();
  if (FHost.PagesChanged) FHost.PagesChanged();

  // Words 0 and 1 are the keyword and the effect's name, so parameter 1 is W[2]. The result is
  // null when the line is too short.
  auto Arg = [&](int K) -> const std::string* {
    return W.size() > size_t(K + 1) ? &W[size_t(K + 1)] : nullptr;
  };
  // Float parameter K (1-based) into P; false after an error.
  auto SetFloat = [&](int K, TFxParam& P) {
    const std::string* A = Arg(K);
    // A parameter left out is no error; the effect keeps the value it has.
    if (!A) return true;
    const std::optional<double> V = ParseFloat(*A);
    // The limits are rounded to single precision like the value from ParseFloat. With a Max of
    // 0.1, an entered 0.1 becomes 0.10000000149 and would be refused against the unrounded limit.
    if (!V || *V < static_cast<float>(P.Min) || *V > static_cast<float>(P.Max)) {
      ShowAfxLineError(std::string(Ordinals[K - 1]) + " parameter in " + It->first +
                       " line must be a floating point value between " + NoDecimals(P.Min) +
                       " and " + NoDecimals(P.Max));
      return false;
    }
    P.Set(*V);
    return true;
  };

  switch (It->second) {
    case TFxKind::Spectrumizer: {
      auto& S = static_cast<TFxSpectrumizer&>(E);
      if (!SetFloat(1, S.SpectralFluctuation)) return false;
      if (const std::string* A = Arg(2)) {
        const std::optional<int> V = ParseInt(*A);
        const auto& Items = S.PointsPerOctave.Items;
        // The items are texts, so the number is written out again before the search, which lets
        // "+12" match "12".
        const auto Found =
            V ? std::find(Items.begin(), Items.end(), std::to_string(*V)) : Items.end();
        if (Found == Items.end()) {
          ShowAfxLineError("2nd parameter in SPECTRUMIZER line must be an integer value between " +
                           Items.front() + " and " + Items.back());
          return false;
        }
        // The parameter holds the position in the list, not the number itself: the third item is
        // stored as 2.
        S.PointsPerOctave.Set(double(Found - Items.begin()));
      }
      if (const std::string* A = Arg(3)) {
        // A word that is no integer is passed over.
        if (const std::optional<int> V = ParseInt(*A)) {
          const auto& Items = S.SpectrumLength.Items;
          const auto Found = std::find(Items.begin(), Items.end(), std::to_string(*V));
          if (Found == Items.end()) {
            ShowAfxLineError(
                "3rd parameter in SPECTRUMIZER line must be one of the integer values "
                "[128,256,512,1024,2048,4096].");
            return false;
          }
          S.SpectrumLength.Set(double(Found - Items.begin()));
        }
      }
      return true;
    }
    case TFxKind::Chorus: {
      auto& C = static_cast<TFxChorus&>(E);
      // The && chain stops at the first bad parameter, so a line shows one error at most;
      // parameters before it are already set.
      if (Random)
        return SetFloat(1, C.MaxDelay) && SetFloat(2, C.MaxDepth) && SetFloat(3, C.MaxFreq);
      return SetFloat(1, C.Delay) && SetFloat(2, C.Depth) && SetFloat(3, C.Freq);
    }
    case TFxKind::PhaseVocoder: {
      auto& P = static_cast<TFxPhaseVocoder&>(E);
      if (Random)
        return SetFloat(1, P.SpeedFrom) && SetFloat(2, P.SpeedTo) && SetFloat(3, P.PitchFrom) &&
               SetFloat(4, P.PitchTo);
      return SetFloat(1, P.SpeedValue) && SetFloat(2, P.PitchValue);
    }
    case TFxKind::ExtendDuration: {
      auto& D = static_cast<TFxExtendDuration&>(E);
      // A line without parameters asks for 1 minute and 0 seconds, and "CHANGEDURATION 2" for 2
      // minutes and 0 seconds. With 0 minutes and no second parameter, the seconds keep the
      // effect's own value.
      if (!Arg(1)) D.MinuttesDuration.Set(1);
      if (!SetFloat(1, D.MinuttesDuration)) return false;
      if (!Arg(2) && D.MinuttesDuration.Value > 0) D.SecondsDuration.Set(0);
      return SetFloat(2, D.SecondsDuration) && SetFloat(3, D.SilenceValue) && SetFloat(4, D.FadeIO);
    }
    case TFxKind::Gain:
      return SetFloat(1, static_cast<TFxGain&>(E).GainValue);
    case TFxKind::AmplitudeModulation:
      // One output: the highest random level; further words have no meaning.
      if (!Random) return SetFloat(1, static_cast<TFxAmplitudeModulation&>(E).GainPrcTo);
      return true;
    // No name in the table above leads to this kind; the case completes the switch.
    case TFxKind::OneBandEQ:
      return true;
  }
  return true;
}

bool TAfxBatch::ProcessAfxInputFile() {
  // Only errors of type Exception, or derived from it, become a line error; others pass through to
  // the caller of Run.
  try {
    ProcessBlock();
  } catch (const Exception& E) {
    ShowAfxLineError(E.what());
    return false;
  }
  return true;
}

// The input is read and calibrated once and serves every output of the block, while the chain is
// built anew for each of them.
void TAfxBatch::ProcessBlock() {
  TRealMatrix Input;
  double Fs = 0;
  ReadWaveFileToMatrix(FInputFile, Input, Fs);
  // The gain stays 1 unless the FILENAME line asked for calibration and the host supplies the
  // function for it.
  const double Gain = FDoInputCalibration && FHost.InputCalibrationGain
                          ? FHost.InputCalibrationGain(FInputFile)
                          : 1.0;
  Input *= Gain;
  // Each column is one sample frame: 96000 columns at 48000 Hz make 2 s. Without a valid rate 1 s
  // is assumed, which avoids a division by zero.
  FInputDuration = Fs > 0 ? double(Input.cols()) / Fs : 1.0;
  if (FHost.Drawn) FHost.Drawn(Input, Fs, false);

  const int N = FChain.NumberOfFiles();
  for (int C = 1; C <= N; ++C) {
    // A single output gets the plain modified name; several are numbered from 1.
    const std::string Out =
        N < 2 ? ModifiedOutputName(FInputFile) : NumberedOutputName(FInputFile, C);
    if (FHost.Processing) FHost.Processing(Out);
    FChain.BuildDspChain();
    const TRealMatrix Output = FChain.PerformDspChain(Input, Fs);
    WriteMatrixToWaveFile(Out, Output, true, Fs);
    // Recorded after the write has returned, so an output whose writing threw is not listed.
    FWritten.push_back(Out);
    if (FHost.Drawn) FHost.Drawn(Output, Fs, true);
    if (FHost.Progress)
      FHost.Progress(
          static_cast<int>(std::nearbyint((FBlocksDone + double(C) / N) * 100.0 * (FFileIndex + 1) /
                                          (double(FFileCount) * FFilenameLines))));
    // Asked after each output, so a stop leaves the outputs already written in place and skips the
    // rest.
    if (Stopped()) break;
  }
  ++FBlocksDone;
}

}  // namespace telvo
