/*
 * Designs an inverse filter from a measured headphone response and stores it with the settings
 * that produced it. Loading takes the analysis window from an ini file beside the response or,
 * without one, derives it from the signal, and Compute then rebuilds the filter. Changing the
 * start or length runs Compute again, and Save writes the current result. HasBeenUpdated tells
 * whether the settings differ from the stored ones, and MakeHeadphoneInverseFilterFile uses it to
 * decide whether an existing filter will do. The opener for measured responses is shared by the
 * whole process and guarded by a mutex.
 */
#include "auralisation/HeadphoneInverseFilter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/Exceptions.h"
#include "core/TextHelpers.h"
#include "jobs/WaveMatrix.h"
#include "parameters/SignalRoutines.h"
#include "platform/FileResolver.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace {

std::mutex OpenerLock;
TMeasuredResponseOpener MeasuredResponseOpener;

// Accepts powers of two from 16 to 1048576. A power of two shares no bit with its predecessor:
// 1024 & 1023 is 0, while 1000 & 999 is 992.
bool IsUsableLength(int64_t L) { return L >= 16 && L <= (1 << 20) && (L & (L - 1)) == 0; }

// The integer of Key in [Section] of a small ini text; Default when absent or not a number.
int64_t IniInteger(const std::vector<std::string>& Lines, const std::string& Section,
                   const std::string& Key, int64_t Default) {
  bool InSection = false;
  for (const std::string& Raw : Lines) {
    const std::string Line = TrimStr(Raw);
    if (Line.empty() || Line[0] == ';') continue;
    if (Line.front() == '[') {
      // The size test comes first, so that the name between the brackets has to match in full and
      // not just at its start.
      InSection = Line.size() == Section.size() + 2 && Line.back() == ']' &&
                  AsciiLowerCase(Line.substr(1, Section.size())) == AsciiLowerCase(Section);
      continue;
    }
    const size_t Eq = Line.find('=');
    if (!InSection || Eq == std::string::npos) continue;
    if (AsciiLowerCase(TrimStr(Line.substr(0, Eq))) != AsciiLowerCase(Key)) continue;
    try {
      size_t Used = 0;
      const std::string Value = TrimStr(Line.substr(Eq + 1));
      const long long V = std::stoll(Value, &Used);
      // std::stoll stops at the first character that is not a digit, so "1024x" is caught by
      // comparing the length used. The first matching key decides: a bad value gives Default and
      // later lines are not searched.
      if (Used == Value.size()) return V;
    } catch (const std::exception&) {
    }
    return Default;
  }
  return Default;
}

}  // namespace

// Finds the first power of two from 1024 up that covers 1/40 s: 48000 Hz needs 1200 samples and
// gets 2048. The result always passes IsUsableLength.
int32_t HeadphoneFilterLength(double Fs) {
  const double Minimum = std::nearbyint(Fs / 40);
  int32_t Length = 1024;
  while (Length < Minimum && Length < (1 << 20)) Length *= 2;
  return Length;
}

bool THeadphoneEQ::LoadWaveFileAndSettings(const std::string& ResponseFileName) {
  const std::filesystem::path P(platform::NormalizeSeparators(ResponseFileName));
  ReadWaveFileToMatrix(P.string(), ImpulseResponse, Fs);
  FileExt = P.extension().string();
  // Filename holds the path without its extension, and the ini, filter and copy names are built
  // from it. It must be set before SettingsFromIniFile, which opens Filename + ".ini".
  Filename = (P.parent_path() / P.stem()).string();
  ImpulseResponseLengthInSamples = static_cast<int32_t>(ImpulseResponse.cols());
  Channels = static_cast<int32_t>(ImpulseResponse.rows());
  // Written as !(Fs > 0) so that a NaN rate is refused as well.
  if (Channels < 1 || ImpulseResponseLengthInSamples < 1 || !(Fs > 0))
    throw EReadError("The headphone response " + P.string() + " holds no samples");
  // Must come before the settings are chosen: AutomaticSettings sets the flag again, while the ini
  // file leaves it false.
  HasBeenUpdated = false;
  const bool FromIni = SettingsFromIniFile();
  if (!FromIni) AutomaticSettings();
  Compute();
  return FromIni;
}

void THeadphoneEQ::AutomaticSettings() {
  Eigen::VectorXd Peaks;
  Eigen::VectorXi Onsets;
  FindOnsetsOfSignals(ImpulseResponse, Peaks, Onsets, -40, Fs);
  // One start serves all channels. Taking the earliest onset keeps the time difference between the
  // ears and cuts off neither of them.
  FFTStartInSamples = Onsets.size() > 0 ? std::max(Onsets.minCoeff(), 0) : 0;
  FFTLengthInSamples = HeadphoneFilterLength(Fs);
  FFTLengthInSeconds = FFTLengthInSamples / Fs;
  HasBeenUpdated = true;
}

// False only means that the file could not be opened. An ini file with missing or unusable values
// still counts, with start 1 and length 1024 in their place.
bool THeadphoneEQ::SettingsFromIniFile() {
  std::ifstream In(Filename + ".ini");
  if (!In) return false;
  std::vector<std::string> Lines;
  for (std::string Line; std::getline(In, Line);) Lines.push_back(Line);
  const int64_t Start = IniInteger(Lines, "FFTStart", "Value", 1);
  const int64_t Length = IniInteger(Lines, "FFTLength", "Value", 1024);
  FFTStartInSamples = Start >= 0 && Start < (int64_t{1} << 31) ? static_cast<int32_t>(Start) : 1;
  FFTLengthInSamples = IsUsableLength(Length) ? static_cast<int32_t>(Length) : 1024;
  FFTLengthInSeconds = FFTLengthInSamples / Fs;
  return true;
}

// An unusable length is ignored without a message; the settings and the filter stay as they were.
void THeadphoneEQ::SetFilterLength(int32_t Length) {
  if (!IsUsableLength(Length)) return;
  FFTLengthInSamples = Length;
  FFTLengthInSeconds = Length / Fs;
  HasBeenUpdated = true;
  Compute();
}

// Keeps the start between 0 and the peak of the given channel, so the window cannot begin after
// it: with the peak at 300, 500 becomes 300 and -5 becomes 0. A response must be loaded.
void THeadphoneEQ::SetStart(int32_t Start, int32_t Channel) {
  HasBeenUpdated = true;
  Channel = std::clamp(Channel, 0, std::max(Channels - 1, 0));
  Eigen::Index Peak = 0;
  ImpulseResponse.row(Channel).cwiseAbs().maxCoeff(&Peak);
  FFTStartInSamples = std::max(0, std::min(Start, static_cast<int32_t>(Peak)));
  Compute();
}

// Inverts each channel as conj(H) / (|H|^2 + Short^2 + Dip^2). The two extra terms limit the gain
// where the response is weak; where both are zero the result is the exact inverse 1 / H.
void THeadphoneEQ::Compute() {
  const int32_t N = FFTLengthInSamples;
  CopyMatrixWindow(ImpulseResponseSlice, ImpulseResponse, 0, Channels, FFTStartInSamples,
                   FFTStartInSamples + N);
  ForwardRealFFT(FrequencyResponse, ImpulseResponseSlice);
  const TRealMatrix Magnitude = FrequencyResponse.cwiseAbs();
  TRealMatrix Smoothed;
  SmoothFractionalOctave(Smoothed, Magnitude, 2, 0, Fs / 2, Fs, true);
  InverseFrequencyResponse.resize(FrequencyResponse.rows(), FrequencyResponse.cols());
  for (Eigen::Index r = 0; r < FrequencyResponse.rows(); ++r) {
    // The floor is a tenth of the channel's highest smoothed magnitude, 20 dB below it. With a
    // floor of 0.2 and both magnitudes at 0.05, Short is 0.15 and the gain is 0.05 / 0.025 = 2
    // instead of 20.
    const double Top = 0.1 * Smoothed.row(r).maxCoeff();
    for (Eigen::Index k = 0; k < FrequencyResponse.cols(); ++k) {
      const std::complex<double> H = FrequencyResponse(r, k);
      // Narrow notches below the smoothed curve are not filled up. A magnitude of 0.1 under a
      // smoothed 0.5 gives Dip = 0.4 and a gain of 0.1 / 0.17, about 0.59 instead of 10.
      const double Dip = std::max(Smoothed(r, k) - Magnitude(r, k), 0.0);
      const double Short = std::max(Top - Smoothed(r, k), 0.0);
      const double Denominator = std::norm(H) + Short * Short + Dip * Dip;
      // A bin with no energy at all gets 0, which avoids a division by zero.
      InverseFrequencyResponse(r, k) = Denominator > 0 ? std::conj(H) / Denominator : 0.0;
    }
  }
  TRealMatrix Inverse;
  InverseRealFFT(Inverse, InverseFrequencyResponse);
  MakeMinimumPhase(InverseImpulseResponse, Inverse);
}

void THeadphoneEQ::WriteIniFile() const {
  const std::string Name = Filename + ".ini";
  std::ofstream Out(Name, std::ios::trunc);
  Out << "[FFTStart]\nValue=" << FFTStartInSamples << "\n\n[FFTLength]\nValue="
      << FFTLengthInSamples << "\n";
  // Flushing before the test brings out errors that would otherwise stay hidden in the stream's
  // buffer.
  if (!Out.flush()) throw EWriteError("Cannot write " + Name);
}

std::string THeadphoneEQ::Save(const std::string& Target, TSaveFile Mode) {
  namespace fs = std::filesystem;
  // Under a new name the response is copied along, so that response, ini file and filter share one
  // base name. The copy must come before Filename changes, as it reads from the old one.
  if (AsciiLowerCase(Target) != AsciiLowerCase(Filename)) {
    const fs::path Copy = Target + FileExt;
    std::error_code Ec;
    // copy_file reports an error when the target exists, so an earlier copy is removed first.
    fs::remove(Copy, Ec);
    fs::copy_file(Filename + FileExt, Copy, Ec);
    if (Ec) throw EWriteError("Cannot copy " + Filename + FileExt + ": " + Ec.message());
  }
  double Energy = 0;
  for (Eigen::Index r = 0; r < InverseImpulseResponse.rows(); ++r)
    Energy = std::max(Energy, InverseImpulseResponse.row(r).squaredNorm());
  TRealMatrix Scaled = InverseImpulseResponse;
  // One factor, taken from the channel with the most energy, keeps the balance between the ears:
  // energies 4 and 1 become 1 and 0.25.
  if (Energy > 0) Scaled /= std::sqrt(Energy);
  const std::string Output = Target + (Mode == SaveFile_asInvEx ? ".invEx1" : ".wav");
  WriteMatrixToWaveFile(Output, Scaled, false, Fs);
  // Must come before WriteIniFile, which builds its name from Filename.
  Filename = Target;
  WriteIniFile();
  HasBeenUpdated = false;
  // The callback is given the name of the response, not that of the inverse filter.
  if (InverseFileCreated) InverseFileCreated(Target + FileExt);
  // The measured-response window shows the filter (its opener is installed by the main window).
  if (Mode == SaveFile_asWav) OpenMeasuredResponse(Output, std::string());
  return Output;
}

bool MakeHeadphoneInverseFilterFile(const std::string& FileName) {
  const std::filesystem::path P(platform::NormalizeSeparators(FileName));
  if (!std::filesystem::is_regular_file(P)) return false;
  THeadphoneEQ EQ;
  EQ.LoadWaveFileAndSettings(P.string());
  // HasBeenUpdated is false here only when the settings came from an ini file; a filter beside the
  // response is then kept as it is.
  if (!EQ.HasBeenUpdated && std::filesystem::exists(EQ.Filename + ".invEx1")) return true;
  EQ.Save(EQ.InverseFileTarget(), SaveFile_asInvEx);
  return true;
}

// Gives a name without extension, since Save appends its own. Without a set-up folder the filter
// goes beside the response.
std::string THeadphoneEQ::InverseFileTarget() const {
  const std::filesystem::path Response(Filename);
  const std::string Folder =
      platform::NormalizeSeparators(SetupStrings.DefaultDummyHeadAndHeadPhonesDir);
  return (Folder.empty() ? Response : std::filesystem::path(Folder) / Response.filename()).string();
}

void SetMeasuredResponseOpener(TMeasuredResponseOpener Opener) {
  std::lock_guard Lock(OpenerLock);
  MeasuredResponseOpener = std::move(Opener);
}

bool OpenMeasuredResponse(const std::string& WaveFile, const std::string& ParameterFile) {
  TMeasuredResponseOpener Opener;
  {
    std::lock_guard Lock(OpenerLock);
    // The opener is copied under the lock but called outside it, so it may itself call
    // SetMeasuredResponseOpener without a deadlock.
    Opener = MeasuredResponseOpener;
  }
  if (!Opener) return false;
  Opener(WaveFile, ParameterFile);
  return true;
}

}  // namespace telvo
