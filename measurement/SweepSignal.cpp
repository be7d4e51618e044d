// The sweep generator: synthesis in the frequency domain, the inverse sweep, the calibration
// scale and the block delivery.

#include "measurement/SweepSignal.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "auralisation/FftConvolution.h"
#include "core/Exceptions.h"
#include "parameters/QuvFilters.h"
#include "parameters/SpectralRoutines.h"

namespace telvo {

namespace {

constexpr double Pi = std::numbers::pi;

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int32_t RoundEven(double X) { return static_cast<int32_t>(std::nearbyint(X)); }

// Magnitudes of Butterworth filters designed by the bilinear transform, at frequency F.
double ButterworthHighPass(double F, double Cutoff, double Fs, int Order) {
  const double W = std::tan(Pi * F / Fs);
  // At 0 Hz the division below would be by zero; a high-pass passes nothing there.
  if (W <= 0) return 0;
  return 1 / std::sqrt(1 + std::pow(std::tan(Pi * Cutoff / Fs) / W, 2.0 * Order));
}

double ButterworthLowPass(double F, double Cutoff, double Fs, int Order) {
  // The tangent has its pole at half the sample rate, so the limit value is returned directly.
  if (F >= Fs / 2) return 0;
  const double W = std::tan(Pi * F / Fs);
  return 1 / std::sqrt(1 + std::pow(W / std::tan(Pi * Cutoff / Fs), 2.0 * Order));
}

// Scales the largest absolute value to 1; an all-zero signal stays as it is.
void NormaliseToPeak(std::vector<double>& V) {
  if (V.empty()) return;
  const auto [Min, Max] = std::minmax_element(V.begin(), V.end());
  const double Peak = std::max(std::fabs(*Min), *Max);
  if (Peak > 0)
    for (double& X : V) X /= Peak;
}

const char* IdleStatus =
    "Idle - Press \"Test\" to check audio settings or \"Start\" to do a measurement";

}  // namespace

// X must rise strictly, since its differences are divisors. Outside the table the end values are
// held, not extrapolated, and a NaN Value gives the first one.
double NaturalCubicSpline(const std::vector<double>& X, const std::vector<double>& Y, double Value) {
  const size_t N = X.size();
  if (N == 0) return 0;
  if (N == 1 || !(Value > X.front())) return Y.front();
  if (!(Value < X.back())) return Y.back();
  // Second derivatives with natural ends (tridiagonal solve).
  std::vector<double> M(N, 0), U(N, 0);
  // Forward elimination: M holds the elimination factors for now, and the back substitution below
  // turns them into second derivatives.
  for (size_t i = 1; i + 1 < N; ++i) {
    const double Sig = (X[i] - X[i - 1]) / (X[i + 1] - X[i - 1]);
    const double P = Sig * M[i - 1] + 2;
    M[i] = (Sig - 1) / P;
    U[i] = (Y[i + 1] - Y[i]) / (X[i + 1] - X[i]) - (Y[i] - Y[i - 1]) / (X[i] - X[i - 1]);
    U[i] = (6 * U[i] / (X[i + 1] - X[i - 1]) - Sig * U[i - 1]) / P;
  }
  M[N - 1] = 0;
  for (size_t k = N - 1; k-- > 0;) M[k] = M[k] * M[k + 1] + U[k];
  // Value lies strictly inside the table here, so Hi is 1 to N - 1 and Lo stays valid.
  const size_t Hi = static_cast<size_t>(std::upper_bound(X.begin(), X.end(), Value) - X.begin());
  const size_t Lo = Hi - 1;
  const double H = X[Hi] - X[Lo];
  const double A = (X[Hi] - Value) / H, B = (Value - X[Lo]) / H;
  return A * Y[Lo] + B * Y[Hi] + ((A * A * A - A) * M[Lo] + (B * B * B - B) * M[Hi]) * H * H / 6;
}

TTveSignalSweep::TTveSignalSweep() { SetDefaultStatus(); }

TTveSignalSweep::~TTveSignalSweep() {
  // SaveSweepSettings can throw, and an exception that leaves a destructor would end the program.
  try {
    SaveSweepSettings();
  } catch (const std::exception&) {
    // A folder that cannot be written keeps the old settings; closing goes on.
  }
}

void TTveSignalSweep::SetDefaultStatus() {
  StatusText = IdleStatus;
  StatusPosition = 0;
}

float TTveSignalSweep::SpectrumCorr(int Index) const {
  return Index >= 1 && Index <= 9 ? FSpectrumCorr[Index - 1] : 0.0F;
}

void TTveSignalSweep::SetSpectrumCorr(int Index, float Value) {
  if (Index < 1 || Index > 9) return;
  SetValue(FSpectrumCorr[Index - 1], Value);
}

// The folder is kept even when it has no settings file yet, so a later save goes there. A missing
// file leaves the present settings, while a wrong first line raises EReadError.
void TTveSignalSweep::LoadSweepSettings(const std::string& AFolderName) {
  FolderName = AFolderName;
  const std::filesystem::path File = std::filesystem::path(FolderName) / SettingsFileName;
  std::ifstream In(File);
  if (!In) return;
  std::string ClassName;
  std::getline(In, ClassName);
  if (ClassName != "TTveSignalSweep")
    throw EReadError("Data format type missmatch: " + ClassName + " <> TTveSignalSweep");
  std::string Line;
  while (std::getline(In, Line)) {
    const size_t Eq = Line.find('=');
    if (Eq == std::string::npos) continue;
    const std::string Key = Line.substr(0, Eq);
    double V = 0;
    std::istringstream Val(Line.substr(Eq + 1));
    // The file uses a decimal point whatever the user's locale; SaveSweepSettings writes with the
    // same locale.
    Val.imbue(std::locale::classic());
    if (!(Val >> V) || !std::isfinite(V)) continue;
    const float F = static_cast<float>(V);
    // Unknown keys and values outside the accepted range are skipped, which leaves the present
    // setting in force.
    if (Key == "SlopeIndB") SetSlopeIndB(F);
    else if (Key == "StartFrequency") SetStartFrequency(F);
    else if (Key == "StopFrequency") SetStopFrequency(F);
    else if (Key == "SweepLengthInMS" && F > 0) SetSweepLengthInMS(F);
    else if (Key == "PreSilenceLengthInMS" && F >= 0) SetPreSilenceLengthInMS(F);
    else if (Key == "EscapeTimeInMs" && F >= 0) SetEscapeTimeInMs(F);
    else if (Key == "PostSilenceLengthInMS" && F >= 0) SetPostSilenceLengthInMS(F);
    else if (Key == "ScaleFactor" && F > 0) SetScaleFactor(F);
    else if (Key == "ExtraIOLatencyInMS" && F >= 0) SetExtraIOLatencyInMS(F);
    else if (Key == "SampleRate" && V > 0) SetSampleRate(V);
    else if (Key == "BlockLength" && V >= 1 && V <= 1 << 20) SetBlockLength(static_cast<int32_t>(V));
  }
}

void TTveSignalSweep::SaveSweepSettings() const {
  if (FolderName.empty()) return;
  const std::filesystem::path File = std::filesystem::path(FolderName) / SettingsFileName;
  std::ostringstream Out;
  Out.imbue(std::locale::classic());
  // 17 digits are enough to read a double back unchanged.
  Out.precision(17);
  Out << "TTveSignalSweep\n"
      << "SlopeIndB=" << FSlopeIndB << "\nStartFrequency=" << FStartFrequency
      << "\nStopFrequency=" << FStopFrequency << "\nSweepLengthInMS=" << FSweepLengthInMS
      << "\nPreSilenceLengthInMS=" << FPreSilenceLengthInMS
      << "\nEscapeTimeInMs=" << FEscapeTimeInMs
      << "\nPostSilenceLengthInMS=" << FPostSilenceLengthInMS
      << "\nScaleFactor=" << FScaleFactor << "\nExtraIOLatencyInMS=" << FExtraIOLatencyInMS
      << "\nSampleRate=" << FSampleRate << "\nBlockLength=" << FBlockLength << "\n";
  std::ofstream F(File, std::ios::binary | std::ios::trunc);
  F << Out.str();
  // The flush brings out write errors that buffering would otherwise hide until the stream is
  // closed.
  if (!F.flush()) throw EWriteError("Cannot write " + File.string());
}

// Must run before each measurement: it rewinds the delivery position every time, but repeats the
// costly synthesis only after a setting has changed.
void TTveSignalSweep::CreateSweep() {
  if (SweepIsDirty) {
    const double Fs = FSampleRate;
    FSweepLength = RoundEven(FSweepLengthInMS * 0.001 * Fs);
    FPreSilenceLength = RoundEven(FPreSilenceLengthInMS * 0.001 * Fs);
    FEscapeTimeLength = RoundEven(FEscapeTimeInMs * 0.001 * Fs);
    FPostSilenceLength = RoundEven(FPostSilenceLengthInMS * 0.001 * Fs);
    FExtraIOLatency = RoundEven(FExtraIOLatencyInMS * 0.001 * Fs);
    Synthesise();
    SweepIsDirty = false;
  }
  // The start is a negative whole number of blocks, so the silence ends exactly at index 0. An
  // escape time of 4800 samples with blocks of 1024 gives -(4 + 1) x 1024 = -5120.
  FCurrentSweepIndex =
      Continuous ? 0 : -((FEscapeTimeLength / FBlockLength) + 1) * FBlockLength;
  NotifyOnStart = false;
}

// Shapes a magnitude spectrum, derives a phase that spreads the frequencies over the sweep's
// length, transforms to time, fades the ends and measures the scale from sweep and inverse
// together. Settings that allow no sweep leave both sequences empty and the scale at 1.
void TTveSignalSweep::Synthesise() {
  const int32_t N = FSweepLength;
  FSequence.clear();
  FInvSequenceDouble.clear();
  F_IRScale = 1;
  if (N < 4 || !(FSampleRate > 0) || !(FScaleFactor > 0)) return;
  const double Fs = FSampleRate;
  int32_t m = 1;
  while (m < N - 1) m *= 2;
  // The spectrum has m + 1 bins for 2m time samples: N = 48000 at 48 kHz gives m = 65536 and a
  // spacing of about 0.37 Hz.
  const double Df = Fs / (2.0 * m);
  std::vector<double> f(m + 1);
  for (int32_t k = 0; k <= m; ++k) f[k] = k * Df;
  // The band limits lie an octave below the start and half an octave above the stop frequency,
  // held between the first bin and half the sample rate.
  const double FLo = std::max(Df, FStartFrequency * FScaleFactor / 2.0);
  const double FHi = std::min(Fs / 2, FStopFrequency * FScaleFactor * std::numbers::sqrt2);
  const int32_t LIn = static_cast<int32_t>(std::ceil(N / 10.0));
  // The fade-out takes 1 to 10 % of the sweep. For N = 48000 at 48 kHz and scale factor 1 it is
  // 480 samples, the fade-in 4800, and the plateau LC 42720.
  const int32_t LOut = static_cast<int32_t>(
      std::ceil(std::min(N / 10.0, std::max(N / 100.0, Fs / (FScaleFactor * 22050.0)))));
  const int32_t LC = N - LIn - LOut;

  std::vector<double> A(m + 1);
  // The exponent turns dB per octave into amplitude: -3 gives f to the power -0.5. With a negative
  // slope bin 0 becomes infinite, hence its exclusion from Power and its replacement by bin 1
  // further down.
  for (int32_t k = 0; k <= m; ++k) A[k] = std::pow(f[k], FSlopeIndB / 6.0);

  // Band corrections, kept within what the plateau of the sweep can give.
  static const int Centres[11] = {16, 31, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
  auto Position = [](double Freq) {
    const int R = RoundEven(Freq);
    for (int i = 0; i < 11; ++i)
      if (Centres[i] == R) return i;
    return -1;
  };
  // Corrections cover the 63 Hz to 8 kHz octaves at most. A start frequency that is no listed
  // centre counts as 63 Hz; such a stop frequency makes C negative, which skips the corrections.
  const int B1 = std::max(Position(FStartFrequency), 2);
  const int B2 = std::min(Position(FStopFrequency), 9);
  const int C = B2 - B1 + 1;
  bool AnyCorrection = false;
  for (int j = 0; j < C; ++j) AnyCorrection = AnyCorrection || FSpectrumCorr[B1 + j - 2] != 0;
  if (C > 0 && AnyCorrection && LC > 0) {
    std::vector<double> E(C), I(C);
    for (int j = 0; j < C; ++j) E[j] = FSpectrumCorr[B1 + j - 2];
    std::vector<int32_t> S(C + 1);
    for (int j = 0; j <= C; ++j) {
      // Octave edges lie half an octave below the centres: index 6, 1000 Hz, starts near 707 Hz.
      const double Edge = (15.625 / std::numbers::sqrt2) * std::pow(2.0, B1 + j);
      S[j] = static_cast<int32_t>(std::lower_bound(f.begin(), f.end(), Edge) - f.begin());
    }
    auto Power = [&](int32_t k) { return k == 0 ? 0.0 : A[k] * A[k]; };
    double Total = 0;
    for (int32_t k = S[0]; k < S[C]; ++k) Total += Power(k);
    double Sum = 0;
    for (int j = 0; j < C; ++j) {
      double Band = 0;
      for (int32_t k = S[j]; k < S[j + 1]; ++k) Band += Power(k);
      I[j] = Total > 0 ? Band / Total : 0;
      Sum += I[j] * std::pow(10.0, E[j] / 10);
    }
    // Subtracting the level of the corrected total keeps the overall power, so the gains only
    // redistribute it between the bands.
    const double Shift = 10 * std::log10(Sum);
    // Time in the plateau follows power, so a band needs at least 25 ms of it and must leave as
    // much for each other band. At 48 kHz F is 1200; with LC = 42720 a band holding 1/8 of the
    // power can go down to about -6.5 dB.
    const double F = 0.025 * Fs;
    for (int j = 0; j < C; ++j) {
      E[j] -= Shift;
      const double Lower = 10 * std::log10(F / LC) - 10 * std::log10(I[j]);
      const double Upper = 10 * std::log10((LC - C * F + F) / LC) - 10 * std::log10(I[j]);
      E[j] = std::max(Lower, std::min(Upper, E[j]));
      // The stored correction is overwritten with the gain actually applied, so a later synthesis
      // starts from the limited value.
      if (std::isfinite(E[j])) FSpectrumCorr[B1 + j - 2] = static_cast<float>(E[j]);
    }
    std::vector<double> Gx(23), Gy(23, 0.0);
    // The grid has half-octave steps with 125 Hz at index 7. Octave centres fall on odd indices
    // and band edges on even ones.
    for (int i = 0; i < 23; ++i) Gx[i] = std::log2(125 * std::pow(std::numbers::sqrt2, i - 7));
    for (int j = 0; j < C; ++j) Gy[2 * B1 + 1 + 2 * j] = FSpectrumCorr[B1 + j - 2];
    for (int c = 0; c <= C; ++c) {
      const int P = 2 * B1 + 2 * c;
      // An edge takes the mean of its neighbours. Beyond the corrected bands the gain is 0, so a 6
      // dB end band passes through 3 dB at its outer edge.
      if (P >= 1 && P <= 21) Gy[P] = (Gy[P - 1] + Gy[P + 1]) / 2;
    }
    for (int32_t k = 1; k <= m; ++k)
      A[k] *= std::pow(10.0, NaturalCubicSpline(Gx, Gy, std::log2(f[k])) / 20);
  }
  A[0] = A[1];
  std::vector<double> B(m + 1);
  // The inverse is taken before band limiting. Both spectra then get the same filter, so the
  // inverse does not boost what the sweep lacks outside the band.
  for (int32_t k = 0; k <= m; ++k) B[k] = 1 / A[k];

  // Steeper falling slopes raise the low end more and get a higher order: -3 dB gives 1, -9 dB
  // gives 2.
  const int HpOrder = std::max(RoundEven((3 - FSlopeIndB) / 6.0), 1);
  for (int32_t k = 0; k <= m; ++k) {
    double G = ButterworthHighPass(f[k], FLo, Fs, HpOrder);
    // Close to half the sample rate the low-pass is left out.
    if (FHi / Fs < 0.49) G *= ButterworthLowPass(f[k], FHi, Fs, 3);
    A[k] *= G;
    B[k] *= G;
  }
  const double AMax = *std::max_element(A.begin(), A.end());
  for (double& X : A) X /= AMax;

  // Group delay proportional to the power below each frequency, inside the plateau.
  std::vector<double> Tau(m + 1);
  double Cum = 0;
  std::vector<double> SPow(m + 1);
  for (int32_t k = 0; k <= m; ++k) SPow[k] = (Cum += A[k] * A[k]);
  for (int32_t k = 0; k <= m; ++k)
    Tau[k] = (LIn + (N - LOut - 1 - LIn) * SPow[k] / SPow[m]) / Fs;
  std::vector<double> Phi(m + 1);
  double TauSum = 0;
  // Phase is minus the integral of the group delay over frequency, summed bin by bin.
  for (int32_t k = 0; k <= m; ++k) {
    TauSum += Tau[k];
    Phi[k] = -2 * Pi * Df * (TauSum - Tau[0]);
  }
  // The last bin of a real signal's spectrum must be real. Spreading the remainder R linearly over
  // the bins ends the phase on a multiple of 2 pi and shifts the signal by less than two samples.
  const double R = Phi[m] - 2 * Pi * std::floor(Phi[m] / (2 * Pi));
  for (int32_t k = 0; k <= m; ++k) Phi[k] -= (static_cast<double>(k) / m) * R;

  TComplexMatrix Spectrum(2, m + 1);
  for (int32_t k = 0; k <= m; ++k) {
    // Both spectra share one phase, so after the time reversal of Y the phases cancel in the
    // convolution and a short pulse remains.
    const std::complex<double> Rot = std::polar(1.0, Phi[k]);
    Spectrum(0, k) = A[k] * Rot;
    Spectrum(1, k) = B[k] * Rot;
  }
  TRealMatrix Time;
  InverseRealFFT(Time, Spectrum);
  std::vector<double> X(Time.row(0).data(), Time.row(0).data() + N);
  std::vector<double> Y(Time.row(1).data(), Time.row(1).data() + N);
  for (int32_t i = 0; i < LIn; ++i) {
    const double W = (1 + std::sin(Pi * (static_cast<double>(i) / LIn - 0.5))) / 2;
    X[i] *= W;
    Y[i] *= W;
  }
  for (int32_t n = 0; n < LOut; ++n) {
    const int32_t Idx = LOut + n;
    // This is the falling half of a Hann window 2 x LOut long, which reaches zero at the last
    // sample.
    const double W = LOut > 1 ? 0.5 - 0.5 * std::cos(2 * Pi * Idx / (2.0 * LOut - 1)) : 0.0;
    X[N - LOut + n] *= W;
    Y[N - LOut + n] *= W;
  }
  std::reverse(Y.begin(), Y.end());
  // Each signal is scaled by its own peak, which changes the gain of the pair; F_IRScale, measured
  // afterwards, accounts for it.
  NormaliseToPeak(X);
  NormaliseToPeak(Y);

  // The 1000 Hz octave band of the sweep convolved with its inverse gives the scale.
  const std::vector<double> Conv = FftConvolve(X, Y);
  // Only the middle of the convolution, where the pulse lies, is filtered. For N = 48000 H is
  // 46187, which leaves 3625 of 95999 samples.
  const int32_t H = RoundEven(0.96222916666666666666 * N);
  if (static_cast<int64_t>(Conv.size()) > 2 * int64_t{H}) {
    const std::span<const double> U(Conv.data() + H, Conv.size() - 2 * static_cast<size_t>(H));
    std::vector<double> Filtered(static_cast<size_t>(RoundEven(0.052267 / 16 * Fs)) + U.size());
    BandFilterSignal(U, Filtered, true, 1000, Fs, 0.5);
    double Energy = 0;
    for (const double V : Filtered) Energy += V * V;
    // Dividing by the root of the energy makes the scale independent of the pulse's level; without
    // energy it stays 1.
    if (Energy > 0) F_IRScale = 0.2003500209787682 / std::sqrt(Energy);
  }
  FSequence = std::move(X);
  FInvSequenceDouble = std::move(Y);
}

// Steps through silence, sweep and decay by the sign and size of FCurrentSweepIndex, one block a
// call. True is returned only when a single measurement has finished; a continuous sweep starts
// over instead. CreateSweep must have set the index first.
bool TTveSignalSweep::DeliverNextBlock(std::vector<float>& Block) {
  const int32_t Lb = FBlockLength;
  if (static_cast<int32_t>(Block.size()) != Lb) Block.assign(Lb, 0.0F);
  const int32_t N = FSweepLength;
  int32_t& p = FCurrentSweepIndex;
  if (p < 0) {
    std::fill(Block.begin(), Block.end(), 0.0F);
    p += Lb;
    // Arms the callback, so OnSweepStart fires once, with the first sweep block after the silence.
    NotifyOnStart = true;
    StatusText = "Silence before sweep";
    StatusPosition = FEscapeTimeLength == 0
                         ? 0
                         : RoundEven((FEscapeTimeLength + p) * 100.0 / FEscapeTimeLength);
    return false;
  }
  // Blocks that end before the sweep does are copied whole; the remainder goes to the zero-padded
  // branch below.
  if (p < N - Lb) {
    if (NotifyOnStart && OnSweepStart) {
      OnSweepStart();
      NotifyOnStart = false;
    }
    StatusText = Continuous ? "Playing test sweep" : "Sweeping and recording decay";
    StatusPosition = RoundEven(p * 100.0 / N);
    for (int32_t i = 0; i < Lb; ++i) Block[i] = static_cast<float>(FSequence[p + i]);
    p += Lb;
    return false;
  }
  if (p < N) {
    std::fill(Block.begin(), Block.end(), 0.0F);
    // The last sample is left out without effect, as the fade-out has already brought it to zero.
    for (int32_t i = p; i <= N - 2; ++i) Block[i - p] = static_cast<float>(FSequence[i]);
    p += Lb;
    return false;
  }
  if (Continuous) {
    p = 0;
    return false;
  }
  // The extra latency lengthens the recording, so a decay that arrives late through the audio path
  // still gets its full time.
  if (p >= N + FPostSilenceLength + FExtraIOLatency) {
    p = -1;
    SetDefaultStatus();
    return true;
  }
  std::fill(Block.begin(), Block.end(), 0.0F);
  p += Lb;
  StatusText = "Recording decay after sweep";
  StatusPosition = FPostSilenceLength == 0 ? 0 : RoundEven((p - N) * 100.0 / FPostSilenceLength);
  return false;
}

}  // namespace telvo
