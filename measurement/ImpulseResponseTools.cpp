/*
 * Averages impulse responses from several wave files, builds minimum-phase responses from level
 * spectra and copies inverse filters into a folder. For an average, LoadFiles fills the object
 * with aligned rows of equal length, CheckCalculate tells whether they can be averaged, and
 * WriteAverage computes the result anew and saves it; its default name comes from the last file
 * loaded. Spectra pass from text lines through ReadSpectrumLines and MakeResponseFromSpectra to
 * WriteSpectrumResponse. Both writers share one routine that replaces the target only after a
 * complete write. Wave and spectrum errors are raised as exceptions, whereas CopyInverseFilter
 * returns most of its failures as text.
 */
#include "measurement/ImpulseResponseTools.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/TextHelpers.h"
#include "parameters/SpectralRoutines.h"
#include "platform/FileResolver.h"

namespace fs = std::filesystem;

namespace telvo {

namespace {

// Writes the channels through a temporary file that takes FileName's place when complete, so a
// failed write leaves no half file and keeps an older one. Prepare sets the chunks before the
// header.
void WriteChannelsAsWave(const std::string& FileName, int32_t Rate,
                         const std::vector<std::vector<double>>& Channels, double Scale,
                         TTelvoWaveFormat Format, float Attenuation,
                         const std::function<void(TWAveObject&)>& Prepare) {
  const std::string Temporary = FileName + ".tmp";
  // The first channel sets the number of frames, and the loop reads the others without a check, so
  // they must be at least as long.
  const size_t N = Channels.empty() ? 0 : Channels.front().size();
  try {
    TWAveObject W(Temporary, TWAveObject::fmCreate);
    if (Prepare) Prepare(W);
    if (!W.WriteHeader(Rate, static_cast<int>(Channels.size()), static_cast<int64_t>(N), Format,
                       Attenuation, false, 0))
      throw EWriteError("The header of " + FileName + " was refused");
    TOneSamplePerchannel Frame{};
    for (size_t s = 0; s < N; ++s) {
      for (size_t c = 0; c < Channels.size(); ++c)
        Frame[c] = static_cast<float>(Channels[c][s] * Scale);
      if (!W.WriteSample(Frame)) throw EWriteError("Cannot write " + FileName);
    }
    W.Commit();
  } catch (const Exception&) {
    std::error_code Ec;
    fs::remove(Temporary, Ec);
    throw;
  } catch (const std::exception& Ex) {
    // Other standard exceptions are turned into an EWriteError that names the target file, while
    // the program's own pass through the handler above with their type and text unchanged.
    std::error_code Ec;
    fs::remove(Temporary, Ec);
    throw EWriteError("Cannot write " + FileName + ": " + Ex.what());
  }
  std::error_code Ec;
  fs::rename(Temporary, FileName, Ec);
  if (Ec) {
    fs::remove(Temporary, Ec);
    throw EWriteError("Cannot write " + FileName + ": " + Ec.message());
  }
}

// Gives 0 for an empty vector. A NaN never wins the comparison inside std::max, so it is passed
// over.
double PeakMagnitude(const std::vector<double>& X) {
  double Peak = 0;
  for (double V : X) Peak = std::max(Peak, std::fabs(V));
  return Peak;
}

// The start value of -1 lets the first sample win even in silence, and the strict comparison keeps
// the earliest of equal peaks: 0, -0.5, 0.5 gives 1. An empty vector gives 0.
size_t FirstPeakIndex(const std::vector<double>& X) {
  size_t Index = 0;
  double Peak = -1;
  for (size_t i = 0; i < X.size(); ++i)
    if (std::fabs(X[i]) > Peak) {
      Peak = std::fabs(X[i]);
      Index = i;
    }
  return Index;
}

// Needed before the samples are scaled and written, since PeakMagnitude passes over a NaN and
// would not reveal it.
void ZeroNonFinite(TRealMatrix& M) {
  for (Eigen::Index i = 0; i < M.size(); ++i)
    if (!std::isfinite(M.data()[i])) M.data()[i] = 0;
}

}  // namespace

// ---- averaging -------------------------------------------------------------------------------

int64_t AverageAlignmentStart(const std::vector<double>& Channel0,
                              const std::vector<double>& Channel1, double WindowMs,
                              int32_t SampleRate) {
  // The later peak of the two channels counts. A mono file has zeros in its second channel, whose
  // index is 0, so channel 0 decides.
  const auto Peak =
      static_cast<int64_t>(std::max(FirstPeakIndex(Channel0), FirstPeakIndex(Channel1)));
  const double Window = std::nearbyint(WindowMs * 0.001 * SampleRate);
  // A window of no length (or none that is a number) starts at the peak.
  if (!(Window > 0)) return Peak;
  // With the peak at 5000, a window of 50 ms at 48000 Hz is 2400 samples and the start is 2600;
  // with the peak at 1000 it is 0. Comparing as double first keeps a huge window from overflowing
  // the integer conversion.
  return Window >= static_cast<double>(Peak) ? 0 : Peak - static_cast<int64_t>(Window);
}

int64_t FrequencyAverageLength(int64_t Length) {
  // The smallest power of two that holds Length, but at least 32: 33 gives 64 and 48000 gives
  // 65536.
  int64_t L = 32;
  while (L < Length) L *= 2;
  return L;
}

TImpAverage::TLoadOutcome TImpAverage::LoadFiles(const std::vector<std::string>& Files,
                                                 double WindowMs) {
  TLoadOutcome Outcome;
  // A new load replaces the rows of the previous one instead of adding to them.
  NFiles = 0;
  DurationInSamplesMax = 0;
  for (auto& Rows : ReSampsSrcMat) Rows.clear();
  for (const std::string& Chosen : Files) {
    const std::string File = platform::ResolveFileName(Chosen);
    // A file that is not there is left out without a word, whereas one with an unreadable header
    // ends the whole load.
    if (!fs::is_regular_file(File)) continue;
    TWAveObject W(File, TWAveObject::fmOpenRead);
    if (!W.ReadHeader()) throw EReadError("Cannot read the wave file " + File);
    // Like a missing file, a file without samples would only dilute the average with silence.
    if (W.NSamples() <= 0) continue;
    // The alignment window is a time: without a rate it has no length in samples.
    if (W.SampleRate() <= 0)
      throw EReadError("The wave file " + File + " has no sample rate above 0");
    if (!SampleRateIsUsable(W.SampleRate()))
      throw EReadError(UnusableSampleRateMessage(File, W.SampleRate()));
    if (!AttenuationFactorIsUsable(W.AttenuationFactor))
      throw EReadError("The wave file " + File + " has a damaged attenuation factor");
    if (NFiles > 0 && (W.SampleRate() != SampleRate || W.NChannels() != Nchannels)) {
      // Averaging samples of different rates or channel layouts gives no meaningful response.
      Outcome.Refused += "The file " + File + " (" + std::to_string(W.SampleRate()) + " Hz, " +
                         std::to_string(W.NChannels()) +
                         " channels) differs from the first file (" + std::to_string(SampleRate) +
                         " Hz, " + std::to_string(Nchannels) + " channels) and was left out.\r\n";
      continue;
    }
    // Calibration record, comment and device names come from the first file accepted; later files
    // do not change them.
    if (NFiles == 0) {
      CalibRecordExists = W.CalibRecordExists;
      CalibRecord = W.CalibRecord;
      CommentString = W.CommentString;
      CalibFileName = W.CalibFileName;
      WaveInDevice = W.WaveInDevice;
      WaveOutDevice = W.WaveOutDevice;
    }
    Nchannels = W.NChannels();
    SampleRate = W.SampleRate();
    // Format and name follow the last file accepted, so that file decides the sample format of the
    // average and the name DefaultOutputName proposes.
    TelvoWaveFormat = W.TelvoWaveFormat();
    WaveFileName = File;
    const auto N = static_cast<size_t>(W.NSamples());
    // Two channels are kept whatever the file holds. The second stays zero for mono, and channels
    // from the third on are not stored.
    std::array<std::vector<double>, 2> X{std::vector<double>(N, 0.0), std::vector<double>(N, 0.0)};
    // Dividing by the factor undoes each file's own normalisation, so that files are averaged at
    // comparable levels: 0.5 stored with factor 2 counts as 0.25. A factor of 0 is taken as 1.
    const double Attenuation = W.AttenuationFactor != 0 ? W.AttenuationFactor : 1.0;
    TOneSamplePerchannel Frame{};
    for (size_t s = 0; s < N; ++s) {
      W.ReadSample(Frame);
      X[0][s] = Frame[0] / Attenuation;
      if (Nchannels > 1) X[1][s] = Frame[1] / Attenuation;
    }
    // The start never lies behind the peak, which is a sample of the file, so at least one sample
    // remains.
    const int64_t Start = AverageAlignmentStart(X[0], X[1], WindowMs, SampleRate);
    const int64_t Duration = static_cast<int64_t>(N) - Start;
    DurationInSamplesMax = std::max(DurationInSamplesMax, Duration);
    for (int c = 0; c < 2; ++c) ReSampsSrcMat[c].emplace_back(X[c].begin() + Start, X[c].end());
    ++NFiles;
    Outcome.Loaded.push_back(File);
  }
  // Average indexes the rows by the common length without a check, so shorter ones get zeros at
  // the end: next to a row of 5000, one of 3000 gains 2000.
  for (auto& Rows : ReSampsSrcMat)
    for (auto& Row : Rows) Row.resize(static_cast<size_t>(DurationInSamplesMax), 0.0);
  return Outcome;
}

std::string TImpAverage::CheckCalculate() const {
  // An empty text means that averaging can go ahead. Three channels or more are refused here
  // because only two were kept, and Average itself would silently deliver those two.
  if (NFiles < 1) return NoAverageFilesMessage;
  if (Nchannels >= 3) return AverageChannelsMessage;
  return {};
}

std::vector<std::vector<double>> TImpAverage::Average(TAveragingType Type) const {
  std::vector<std::vector<double>> Result;
  if (NFiles < 1) return Result;
  const int Channels = std::clamp(Nchannels, 1, 2);
  const auto Rows = static_cast<Eigen::Index>(NFiles);
  for (int c = 0; c < Channels; ++c) {
    const auto& Src = ReSampsSrcMat[static_cast<size_t>(c)];
    if (Type == TAveragingType::TimeDomain) {
      std::vector<double> Sum(static_cast<size_t>(DurationInSamplesMax), 0.0);
      for (const auto& Row : Src)
        for (size_t s = 0; s < Sum.size(); ++s) Sum[s] += Row[s];
      // Rows that were filled up with zeros still count in the divisor, so the tail of the average
      // sinks where only some files reach.
      for (double& V : Sum) V /= NFiles;
      Result.push_back(std::move(Sum));
      continue;
    }
    const int64_t L = FrequencyAverageLength(DurationInSamplesMax);
    TRealMatrix All(Rows, static_cast<Eigen::Index>(DurationInSamplesMax));
    for (Eigen::Index r = 0; r < Rows; ++r)
      for (Eigen::Index s = 0; s < All.cols(); ++s)
        All(r, s) = Src[static_cast<size_t>(r)][static_cast<size_t>(s)];
    TRealMatrix Padded;
    CopyMatrixWindow(Padded, All, 0, static_cast<int>(Rows), 0, static_cast<int>(L));
    TComplexMatrix Spectra;
    ForwardRealFFT(Spectra, Padded);
    TComplexMatrix Magnitude(1, Spectra.cols());
    // The root of the mean power per bin: magnitudes 3 and 4 give sqrt(25 / 2) = 3.54. Phase plays
    // no part, so arrival differences between files cannot cancel each other as they can in the
    // time domain.
    for (Eigen::Index k = 0; k < Spectra.cols(); ++k)
      Magnitude(0, k) = std::sqrt(Spectra.col(k).cwiseAbs2().sum() / static_cast<double>(NFiles));
    TRealMatrix ZeroPhase, MinimumPhase;
    // Magnitudes without phase transform into a zero-phase response, which is then converted to
    // minimum phase.
    InverseRealFFT(ZeroPhase, Magnitude);
    MakeMinimumPhase(MinimumPhase, ZeroPhase);
    ZeroNonFinite(MinimumPhase);
    Result.emplace_back(MinimumPhase.data(), MinimumPhase.data() + MinimumPhase.size());
  }
  return Result;
}

void TImpAverage::WriteAverage(const std::string& FileName, TAveragingType Type) const {
  const auto Channels = Average(Type);
  double Peak = 0;
  for (const auto& C : Channels) Peak = std::max(Peak, PeakMagnitude(C));
  // One factor for all channels keeps their balance and keeps the louder one from clipping.
  const double Factor = Peak > 0 && std::isfinite(1.0 / Peak) ? 1.0 / Peak : 1.0;
  const bool WithCalibration = Type == TAveragingType::FrequencyDomain && CalibRecordExists;
  // The factor goes in twice, as the scale of the samples and as the stored attenuation, so a
  // reader that divides by it regains the original level: a peak of 0.25 is stored as 1 with
  // factor 4.
  WriteChannelsAsWave(FileName, SampleRate, Channels, Factor, TelvoWaveFormat,
                      static_cast<float>(Factor), [&](TWAveObject& W) {
                        if (!WithCalibration) return;
                        W.CalibRecordExists = true;
                        W.CalibRecord = CalibRecord;
                        // Sample positions in the copied record belong to the first file. The
                        // average is a newly built minimum-phase response, so they are overwritten
                        // here and below.
                        W.CalibRecord.Manual_t_Zero_SampleNo = -1;
                        // The record is packed: its array is set by copying, not through
                        // references.
                        const TIntFreqArr0 NoTruncation = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
                        std::memcpy(W.CalibRecord.IndexTruncManual, NoTruncation,
                                    sizeof NoTruncation);
                        W.CalibRecord.PredecayInSamples = 0;
                        W.CommentString = CommentString;
                        W.CalibFileName = CalibFileName;
                        W.WaveInDevice = WaveInDevice;
                        W.WaveOutDevice = WaveOutDevice;
                      });
}

std::string TImpAverage::DefaultOutputName() const {
  const fs::path Last(WaveFileName);
  // /data/Hall.wav becomes /data/Hall_average.wav, in the same folder.
  return (Last.parent_path() / (Last.stem().string() + "_average.wav")).string();
}

// ---- responses from spectra ------------------------------------------------------------------

TSpectrum ReadSpectrumLines(const std::vector<std::string>& Lines) {
  // Tab, blank and the no-break space in Windows-1252 (A0) and UTF-8 (C2 A0).
  static const TCharSet Delims = MakeCharSet("\t \xA0\xC2");
  TSpectrum Points;
  // A line without numbers as its first two words, such as a heading, is skipped. The points keep
  // the order of the lines, and the functions below expect rising frequencies.
  for (const std::string& Line : Lines) {
    double Frequency = 0, Level = 0;
    if (ExtractWordDoubleComma(2, Line, Delims, Level) &&
        ExtractWordDoubleComma(1, Line, Delims, Frequency))
      Points.push_back({Frequency, Level});
  }
  return Points;
}

int32_t SpectrumSampleRate(const TSpectrum& Spectrum) {
  if (Spectrum.empty()) return 44100;
  // The last point counts as the highest frequency: 24000 Hz gives 48000, and 22050 Hz gives
  // 44100.
  return std::nearbyint(2 * Spectrum.back().Frequency) > 47999 ? 48000 : 44100;
}

std::vector<double> SpectrumToMinimumPhase(const TSpectrum& Spectrum, int32_t SampleRate) {
  if (Spectrum.empty()) throw EReadError("The spectrum holds no frequency and level");
  const auto n = static_cast<int64_t>(Spectrum.size());
  // 65536 bins, doubled only for spectra with more points than that. At 48000 Hz the bins then lie
  // about 0.366 Hz apart, and the last one falls on half the sample rate.
  int64_t d = 65536;
  if (n > d)
    while (d < n - 1) d *= 2;
  // The inverse FFT puts bin m at m x fs / (2 (d - 1)): each bin takes the level at that frequency.
  const double BinWidth = SampleRate / (2.0 * static_cast<double>(d - 1));
  TComplexMatrix Bins(1, d);
  // k counts the points passed so far and never goes back, so one walk through the spectrum serves
  // all bins.
  size_t k = 0;
  for (int64_t m = 0; m < d; ++m) {
    const double f = static_cast<double>(m) * BinWidth;
    while (k < Spectrum.size() && Spectrum[k].Frequency <= f) ++k;
    double Level;
    if (k == 0)
      Level = Spectrum.front().Level;
    else if (k == Spectrum.size())
      Level = Spectrum.back().Level;
    else {
      const TSpectrumPoint& A = Spectrum[k - 1];
      const TSpectrumPoint& B = Spectrum[k];
      // A lies at or below f and B above it, so the divisor is above 0 even where a frequency
      // occurs twice. Between 100 Hz at -6 dB and 200 Hz at 0 dB, 150 Hz gets -3 dB. Outside the
      // points the end levels are held.
      const double Phi = (f - A.Frequency) / (B.Frequency - A.Frequency);
      Level = B.Level * Phi + A.Level * (1 - Phi);
    }
    // Interpolation is done in dB, and the level becomes a magnitude only here: -20 dB gives 0.1.
    Bins(0, m) = std::pow(10.0, Level / 20);
  }
  TRealMatrix ZeroPhase, MinimumPhase;
  InverseRealFFT(ZeroPhase, Bins);
  MakeMinimumPhase(MinimumPhase, ZeroPhase);
  ZeroNonFinite(MinimumPhase);
  return {MinimumPhase.data(), MinimumPhase.data() + MinimumPhase.size()};
}

TSpectrumResponse MakeResponseFromSpectra(const std::vector<TSpectrum>& Spectra) {
  TSpectrumResponse R;
  double Highest = 0;
  // The rate is settled before any conversion, because all channels of the file must share it. The
  // spectrum reaching the highest frequency decides.
  for (const TSpectrum& S : Spectra) {
    if (S.empty()) throw EReadError("A spectrum file holds no line of frequency and level");
    if (S.back().Frequency >= Highest) {
      Highest = S.back().Frequency;
      R.SampleRate = SpectrumSampleRate(S);
    }
  }
  double Peak = 0;
  for (const TSpectrum& S : Spectra) {
    R.Channels.push_back(SpectrumToMinimumPhase(S, R.SampleRate));
    Peak = std::max(Peak, PeakMagnitude(R.Channels.back()));
  }
  // One divisor for all channels keeps their level differences; an all-zero result is left as it
  // is.
  if (Peak > 0)
    for (auto& C : R.Channels)
      for (double& V : C) V /= Peak;
  return R;
}

void WriteSpectrumResponse(const std::string& FileName, const TSpectrumResponse& Response) {
  // The channels are expected at their final level, as MakeResponseFromSpectra leaves them, hence
  // scale and attenuation of 1.
  WriteChannelsAsWave(FileName, Response.SampleRate, Response.Channels, 1.0, wav16bitPCM, 1.0F, {});
}

// ---- installing inverse filters --------------------------------------------------------------

std::string InverseFilterCopyCaption(const std::string& Folder) {
  return "Copy inverse filter to:\n" + Folder;
}

// Returns an empty text on success, otherwise the reason for the caller to show.
std::string CopyInverseFilter(const std::string& FilterFile, const std::string& Folder) {
  const std::string Source = platform::ResolveFileName(FilterFile);
  if (!fs::is_regular_file(Source)) return "The inverse filter " + FilterFile + " does not exist";
  std::error_code Ec;
  fs::create_directories(Folder, Ec);
  // Whether the folder is there now decides, not the error code, which is not looked at.
  if (!fs::is_directory(Folder)) return "Cannot create the folder " + Folder;
  const std::string Target = (fs::path(Folder) / fs::path(Source).filename()).string();
  if (!CopyFileReplacing(Source, Target)) return "Cannot copy " + Source + " to " + Target;
  return {};
}

}  // namespace telvo
