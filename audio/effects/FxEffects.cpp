/*
 * Implements the effects of the editor: level, length, speed and pitch, chorus, random filtering,
 * slow level modulation and a one-band filter. CreateFxEffect makes one; its constructor registers
 * the parameters through Add, and DSP later reads their values, draws random ones where needed and
 * returns a new matrix with one row per input row. An effect's generator is seeded at construction
 * and runs on from call to call, so repeated passes over one input can differ and the order of the
 * draws is part of the result.
 */
#include "audio/effects/FxEffects.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "auralisation/FftConvolution.h"
#include "auralisation/FftwBuffers.h"
#include "measurement/Resample.h"

namespace telvo {

namespace {

constexpr double Pi = std::numbers::pi;
// Read when an effect is constructed, so a new seed reaches only effects created after it.
// Duration, phase vocoder and equaliser pass fixed seeds instead.
uint32_t GGlobalSeed = 0;

// Value is stored as given, without the limits that Set applies, so a start value has to lie
// within Min and Max.
TFxParam Spin(std::string Name, std::string Group, std::string Caption, std::string Unit,
              double Min, double Max, double Step, int Decimals, double Value,
              TFxShow Show = TFxShow::Always) {
  TFxParam P;
  P.Name = std::move(Name);
  P.Group = std::move(Group);
  P.Caption = std::move(Caption);
  P.Unit = std::move(Unit);
  P.Min = Min;
  P.Max = Max;
  P.Step = Step;
  P.Decimals = Decimals;
  P.Value = Value;
  P.Show = Show;
  return P;
}

TFxParam Combo(std::string Name, std::string Caption, std::vector<std::string> Items, int Index) {
  TFxParam P;
  P.Name = std::move(Name);
  P.Caption = std::move(Caption);
  P.Items = std::move(Items);
  P.Min = 0;
  // The value of a combo is the index of its item, so the limits follow from the list: six items
  // give 0 to 5.
  P.Max = static_cast<double>(P.Items.size()) - 1;
  P.Decimals = 0;
  P.Value = Index;
  return P;
}

// The lowest finite double stands for no lower limit, so that Set can clamp such a parameter like
// the others.
constexpr double NoLimit = -1.7976931348623157e308;

double Rms(const std::vector<double>& X) {
  if (X.empty()) return 0;
  double S = 0;
  for (double V : X) S += V * V;
  return std::sqrt(S / static_cast<double>(X.size()));
}

std::vector<double> Row(const TRealMatrix& M, Eigen::Index R) {
  std::vector<double> V(static_cast<size_t>(M.cols()));
  for (Eigen::Index C = 0; C < M.cols(); ++C) V[static_cast<size_t>(C)] = M(R, C);
  return V;
}

// Rows of unequal length in one matrix as long as row 0, zeros behind a shorter row.
TRealMatrix Stack(const std::vector<std::vector<double>>& Rows) {
  // Row 0 fixes the width, so a longer row behind it loses its end.
  const Eigen::Index N = Rows.empty() ? 0 : static_cast<Eigen::Index>(Rows[0].size());
  TRealMatrix Out = TRealMatrix::Zero(static_cast<Eigen::Index>(Rows.size()), N);
  for (size_t R = 0; R < Rows.size(); ++R)
    for (Eigen::Index C = 0; C < N && C < static_cast<Eigen::Index>(Rows[R].size()); ++C)
      Out(static_cast<Eigen::Index>(R), C) = Rows[R][static_cast<size_t>(C)];
  return Out;
}

// A normal number of standard deviation 1 (Box-Muller on the frame's generator).
double Gauss(TRandomGenerator& G) {
  // The logarithm must not see 0. Each call takes two numbers from the generator and does not use
  // the second normal value the pair could give.
  const double U1 = 1.0 - G.Next();  // (0, 1]
  const double U2 = G.Next();
  return std::sqrt(-2.0 * std::log(U1)) * std::cos(2 * Pi * U2);
}

// Linear interpolation of (Xs, Ys) at X; outside the abscissas the end values.
double Lerp(const std::vector<double>& Xs, const std::vector<double>& Ys, double X) {
  if (X <= Xs.front()) return Ys.front();
  if (X >= Xs.back()) return Ys.back();
  const auto It = std::upper_bound(Xs.begin(), Xs.end(), X);
  const size_t I = static_cast<size_t>(It - Xs.begin());
  const double T = (X - Xs[I - 1]) / (Xs[I] - Xs[I - 1]);
  return Ys[I - 1] + T * (Ys[I] - Ys[I - 1]);
}

}  // namespace

// A NaN would pass through std::clamp, so it leaves the value unchanged. Rounding after the limits
// cannot leave the range, because the limits of a combo are whole numbers.
void TFxParam::Set(double V) {
  if (std::isnan(V)) return;
  Value = std::clamp(V, Min, Max);
  if (IsCombo()) Value = std::round(Value);
}

std::string TFxParam::ItemText() const {
  if (!IsCombo()) return {};
  // Value can also be written without Set, so it is limited again before it is used as an index;
  // the cast cuts off a fraction.
  return Items[static_cast<size_t>(std::clamp<double>(Value, 0, Max))];
}

uint32_t FxGlobalSeed() { return GGlobalSeed; }
void SetFxGlobalSeed(uint32_t Seed) { GGlobalSeed = Seed; }

TFxEffect::TFxEffect(TFxKind Kind, uint32_t Seed) : RandomGenerator(Seed), FKind(Kind) {}

std::string TFxEffect::Caption() const {
  switch (FKind) {
    case TFxKind::Gain:
      return "Gain";
    case TFxKind::ExtendDuration:
      return "Change Duration";
    case TFxKind::PhaseVocoder:
      return "Phase Vocoder";
    case TFxKind::Chorus:
      return "Chorus";
    case TFxKind::Spectrumizer:
      return "Spectrumizer";
    case TFxKind::AmplitudeModulation:
      return "Amplitude Modulation";
    case TFxKind::OneBandEQ:
      return "One-Band EQ";
  }
  return {};
}

bool TFxEffect::HasModes() const {
  return FKind != TFxKind::ExtendDuration && FKind != TFxKind::OneBandEQ;
}

// Names are compared exactly and the first match wins, so they must be unique within an effect. An
// unknown name throws.
TFxParam& TFxEffect::Param(const std::string& Name) {
  for (TFxParam* P : FParams)
    if (P->Name == Name) return *P;
  throw std::out_of_range("No effect parameter " + Name);
}

// Each parameter has its own allocation, so the reference returned stays valid while FOwned grows.
// FParams lists the parameters in the order of the calls.
TFxParam& TFxEffect::Add(TFxParam P) {
  FOwned.push_back(std::make_unique<TFxParam>(std::move(P)));
  FParams.push_back(FOwned.back().get());
  return *FOwned.back();
}

std::unique_ptr<TFxEffect> CreateFxEffect(TFxKind Kind, double InputDuration) {
  switch (Kind) {
    case TFxKind::Gain:
      return std::make_unique<TFxGain>();
    case TFxKind::ExtendDuration:
      return std::make_unique<TFxExtendDuration>(InputDuration);
    case TFxKind::PhaseVocoder:
      return std::make_unique<TFxPhaseVocoder>();
    case TFxKind::Chorus:
      return std::make_unique<TFxChorus>();
    case TFxKind::Spectrumizer:
      return std::make_unique<TFxSpectrumizer>();
    case TFxKind::AmplitudeModulation:
      return std::make_unique<TFxAmplitudeModulation>();
    case TFxKind::OneBandEQ:
      return std::make_unique<TFxOneBandEQ>();
  }
  return nullptr;
}

// ---- gain ----

TFxGain::TFxGain()
    : TFxEffect(TFxKind::Gain, FxGlobalSeed()),
      GainValue(Add(
          Spin("GainValueQzrSpinEdit", "Gain change", "", "dB", -50, 50, 1, 1, 0, TFxShow::Fixed))),
      GainFrom(Add(Spin("GainFromQzrSpinEdit", "Gain change", "Random values from", "dB", -12, 12,
                        0.1, 1, -3, TFxShow::Random))),
      GainTo(Add(Spin("GainToQzrSpinEdit", "Gain change", "to", "dB", -12, 12, 0.1, 1, 3,
                      TFxShow::Random))) {
  FDoRandom = true;
}

// A locked gain stays at its fixed level even when the chain asks for random values.
void TFxGain::SetDoRandom(bool DoRandom) { FDoRandom = DoRandom && !LockedFixed; }

TRealMatrix TFxGain::DSP(const TRealMatrix& InputMatrix, double) {
  // One level is drawn per call and applies to all rows, which keeps the balance between them. -6
  // dB gives 10^(-0.3), about 0.501; ParamLevel keeps this factor, not the dB.
  const double Db = FDoRandom ? Uniform(GainFrom.Value, GainTo.Value) : GainValue.Value;
  ParamLevel = std::pow(10.0, Db / 20.0);
  return InputMatrix * ParamLevel;
}

// ---- change of duration ----

TFxExtendDuration::TFxExtendDuration(double Position)
    : TFxEffect(TFxKind::ExtendDuration, 23),
      FadeIO(
          Add(Spin("FadeIOQzrSpinEdit", "", "Fade in/out", "seconds", NoLimit, 5, 0.05, 2, 0.2))),
      SilenceValue(Add(Spin("SilenceValueQzrSpinEdit", "",
                            "Max. silence between repetitions /overlap between repetitions",
                            "seconds", -5, 60, 0.5, 1, 3))),
      MinuttesDuration(Add(Spin("MinuttesDurationQzrSpinEdit", "Final duration", "", "minutes",
                                NoLimit, 60, 1, 0, 0))),
      SecondsDuration(Add(Spin("SecondsDurationQzrSpinEdit", "Final duration", "and", "seconds",
                               NoLimit, 59, 1, 0, 0))) {
  // An input of 125 s starts the controls at 2 minutes and 5 seconds. With no positive duration
  // both stay 0, which makes an empty output until they are set.
  if (Position > 0) {
    SecondsDuration.Set(std::round((Position / 60 - std::trunc(Position / 60)) * 60));
    MinuttesDuration.Set(std::trunc(Position / 60));
  }
}

// Repeats the input into a buffer, with gaps or crossfades between the copies, and cuts N columns
// out of it from column S on. SilenceValue chooses the form: from 0 up it is the longest random
// gap in seconds, below 0 the length of the overlap.
TRealMatrix TFxExtendDuration::DSP(const TRealMatrix& InputMatrix, double Fs) {
  const int64_t C = InputMatrix.cols();
  const double D = 60 * MinuttesDuration.Value + SecondsDuration.Value;
  const int64_t N = std::max<int64_t>(0, static_cast<int64_t>(std::trunc(D * Fs)));
  // S lies inside the first repetition. Without a random start the generator is set back instead,
  // so that the gaps come out the same in every run.
  int64_t S = 0;
  if (DoRandomStart)
    S = static_cast<int64_t>(std::trunc(RandomGenerator.Next() * static_cast<double>(C)));
  else
    RandomGenerator.Seed(23);
  TRealMatrix Out = TRealMatrix::Zero(InputMatrix.rows(), N);
  // An empty input repeats to nothing but silence.
  if (C == 0 || N == 0) return Out;

  const double V = SilenceValue.Value;
  // The repetitions that matter end before S + N + C: the buffer is made that long at once
  // rather than grown by every repetition (hours of output from a short input).
  TRealMatrix Buffer = TRealMatrix::Zero(InputMatrix.rows(), S + N + C);
  const bool Overlap = V < 0;
  int64_t L = 0, OverlapGap = 0;
  if (Overlap) {
    OverlapGap = static_cast<int64_t>(std::trunc(V * Fs));
    L = std::llabs(OverlapGap);
    // With an overlap longer than half the input, the fade-in and the fade-out would meet inside
    // one copy, so both values are cut to C / 2.
    if (L > C / 2) {
      OverlapGap = -(C / 2);
      L = C / 2;
    }
  }
  // The input faded out at its end (the first repetition), and faded in and out (the others).
  TRealMatrix FadedOut = InputMatrix, FadedBoth;
  // The square roots keep the summed power of a crossfade constant: (1 - J / L) + J / L = 1.
  for (int64_t J = 0; J < L; ++J) FadedOut.col(C - L + J) *= std::sqrt(1.0 - double(J) / double(L));
  FadedBoth = FadedOut;
  for (int64_t J = 0; J < L; ++J) FadedBoth.col(J) *= std::sqrt(double(J) / double(L));

  int64_t W = 0, T = 0;
  bool First = true;
  // Each pass puts one copy at W and moves W on. A copy starts before S + N and takes C columns,
  // so it fits the buffer. C is above 0 and an overlap takes at most half of it, so W grows and
  // the loop ends.
  while (S + N > W) {
    const int64_t G =
        Overlap ? OverlapGap : static_cast<int64_t>(std::trunc(RandomGenerator.Next() * Fs * V));
    // With C = 1000 and L = 250, T becomes 1000, 1750, 2500 and the copies start at 0, 750 and
    // 1500. The first copy adds no gap because W = T - L already steps back by the overlap.
    T += C + ((First && Overlap) ? 0 : G);
    if (Overlap) {
      Buffer.middleCols(W, C) += First ? FadedOut : FadedBoth;
      First = false;
      W = T - L;
    } else {
      Buffer.middleCols(W, C) = InputMatrix;
      W = T;
    }
  }
  Out = Buffer.middleCols(S, N);

  const int64_t F = static_cast<int64_t>(std::trunc(FadeIO.Value * Fs));
  // Fades that together would fill the output are left out altogether, and so is a negative
  // length.
  if (2 * F < N && F > 1) {
    // With S = 0 the output opens with the input's own beginning, which is left as it is.
    if (S > 0)
      for (int64_t J = 0; J < F; ++J)
        Out.col(J) *= 0.5 * (std::sin(Pi * double(J) / double(F) - Pi / 2) + 1);
    for (int64_t J = 0; J < F; ++J)
      Out.col(N - F + J) *= 0.5 * (std::cos(Pi * double(J) / double(F)) + 1);
  }
  return Out;
}

// ---- phase vocoder ----

TFxPhaseVocoder::TFxPhaseVocoder()
    : TFxEffect(TFxKind::PhaseVocoder, 23),
      SpeedValue(Add(Spin("SpeedValueQzrSpinEdit", "Speed factor", "", "", 0.5, 2, 0.01, 2, 1,
                          TFxShow::Fixed))),
      SpeedFrom(Add(Spin("SpeedFromQzrSpinEdit", "Speed factor", "from", "", 0.5, 2, 0.01, 2, 0.66,
                         TFxShow::Random))),
      SpeedTo(Add(Spin("SpeedToQzrSpinEdit", "Speed factor", "to", "", 0.5, 2, 0.01, 2, 1.33,
                       TFxShow::Random))),
      PitchValue(Add(Spin("PitchValueQzrSpinEdit", "Pitch change [semitones]", "", "", -12, 12,
                          0.01, 2, 0, TFxShow::Fixed))),
      PitchFrom(Add(Spin("PitchFromQzrSpinEdit", "Pitch change [semitones]", "from", "", -12, 12,
                         0.01, 2, -3, TFxShow::Random))),
      PitchTo(Add(Spin("PitchToQzrSpinEdit", "Pitch change [semitones]", "to", "", -12, 12, 0.01, 2,
                       3, TFxShow::Random))) {
  FDoRandom = true;
}

// The changed parameter is recognised by its address, so pass the effect's own one, not a copy.
// The other end of the range follows it: SpeedFrom set to 1.5 while SpeedTo is 1.33 lifts SpeedTo
// to 1.5.
void TFxPhaseVocoder::OrderRanges(const TFxParam& Changed) {
  if (&Changed == &SpeedFrom && SpeedFrom.Value > SpeedTo.Value) SpeedTo.Set(SpeedFrom.Value);
  if (&Changed == &SpeedTo && SpeedTo.Value < SpeedFrom.Value) SpeedFrom.Set(SpeedTo.Value);
  if (&Changed == &PitchFrom && PitchFrom.Value > PitchTo.Value) PitchTo.Set(PitchFrom.Value);
  if (&Changed == &PitchTo && PitchTo.Value < PitchFrom.Value) PitchFrom.Set(PitchTo.Value);
}

TRealMatrix TFxPhaseVocoder::DSP(const TRealMatrix& InputMatrix, double Fs) {
  double Speed = SpeedValue.Value, Shift = PitchValue.Value;
  // One speed and one pitch serve all rows, so the rows keep the same length and stay aligned in
  // time.
  if (FDoRandom) {
    Speed = Uniform(SpeedFrom.Value, SpeedTo.Value);
    Shift = Uniform(PitchFrom.Value, PitchTo.Value);
  }
  // Twelve semitones double the pitch; 3 semitones give 2^0.25, about 1.189.
  const double P = std::pow(2.0, Shift / 12.0);
  std::vector<std::vector<double>> Rows;
  for (Eigen::Index R = 0; R < InputMatrix.rows(); ++R)
    Rows.push_back(TimePitch(Row(InputMatrix, R), Fs, Speed, P, 2048, 8));
  return Stack(Rows);
}

// Resampling by the pitch factor moves the frequencies but changes the length too; the phase
// vocoder then stretches by Pitch / Speed, which leaves roughly M / Speed samples. For 48000
// samples, Speed 1 and Pitch 2, resampling gives 24000 and the stretch by 2 leads back to about
// 48000. Unusable sizes return an empty result.
std::vector<double> TFxPhaseVocoder::TimePitch(const std::vector<double>& InputVector, double,
                                               double Speed, double Pitch, int NFFT, int Overlap) {
  const size_t M = InputVector.size();
  if (M == 0 || NFFT < 4 || NFFT % 2 != 0 || Overlap < 2) return {};
  const double R = Pitch / Speed;
  const int Ra = NFFT / Overlap;
  const size_t L = size_t(NFFT), Bins = L / 2 + 1;

  std::vector<double> Resampled;
  // C views either the input or Resampled, so Resampled must not change its size while C is in
  // use.
  std::span<const double> C(InputVector);
  if (Pitch != 1) {
    // The converter gives Round(M / p) samples; the signal is meant to hold Ceil(M / p).
    Resampled = ResampleSignal(InputVector, 1.0 / Pitch, TResampleQuality::Fast);
    Resampled.resize(static_cast<size_t>(std::ceil(double(M) / Pitch)), 0.0);
    C = Resampled;
  }

  // The window is applied before the forward transform and again after the inverse one. The summed
  // frames therefore carry its square, W2, which is divided out at the end.
  std::vector<double> W(L), W2(L);
  for (size_t N = 0; N < L; ++N) {
    W[N] = 0.5 - 0.5 * std::cos(2 * Pi * double(N) / double(NFFT - 1));
    W2[N] = W[N] * W[N];
  }
  // The short-time transform frame by frame: the signal padded with half a window of zeros on
  // both sides, so that frame 0 is centred on the first sample; frame f starts at f x Ra of the
  // padded signal. The padding is not stored: frames at the ends take zeros where it lies.
  const int64_t Lead = int64_t(L + 1) / 2, PaddedSize = Lead + int64_t(C.size()) + int64_t(L / 2);
  // For an even NFFT the padding cancels out and C.size() / Ra frames remain: 48000 samples at a
  // hop of 256 give 187. A signal shorter than one hop has no frame and gives an empty result.
  const int64_t Frames = (PaddedSize - int64_t(L)) / Ra;
  if (Frames <= 0) return {};

  // The synthesis hop is a whole number, so the real stretch is Rs / Ra: for R = 1 / 1.33 and Ra =
  // 256 the hop is 192, not 192.48.
  const int Rs = static_cast<int>(std::trunc(Ra * R));
  const int64_t J = NFFT + (Frames - 1) * Rs;
  const int64_t LOut = static_cast<int64_t>(std::trunc(std::ceil(double(J) / Pitch) * Pitch));
  // The overlap-added frames, divided by the summed squared windows, less half a window at either
  // end. Frames are added straight into the result: the large signals are the memory this
  // effect touches, and on long files touching it costs as much as the transforms.
  const int64_t H1 = int64_t(L + 1) / 2, H2 = int64_t(L / 2);
  if (LOut <= H1 + H2) return {};
  std::vector<double> Result(size_t(LOut - H1 - H2), 0.0);

  TFftwReal In(NFFT);
  TFftwComplex Spec(NFFT / 2 + 1), Full(NFFT);
  const fftw_plan Forward = FftwPlan(NFFT, TFftwPlanKind::RealForward);
  const fftw_plan Backward = FftwPlan(NFFT, TFftwPlanKind::ComplexBackward);
  std::complex<double>* S = Spec.Values();
  std::complex<double>* F = Full.Values();
  std::vector<double> PrevPhase(Bins), Phi(Bins), Omega(Bins);
  // The phase that a sine at the centre of bin B gains per sample.
  for (size_t B = 0; B < Bins; ++B) Omega[B] = double(B) * 2 * Pi / NFFT;
  // Two synthesis frames share one complex inverse transform: the first frame's spectrum in the
  // real part, the second's in the imaginary part.
  std::vector<std::complex<double>> Pending(Bins);
  int64_t PendingAt = -1;
  // Transforms the pending spectrum Y1 back, together with a second one Y2 if given, as Y1 + i Y2.
  // Both frames are real in time, so they come out separately as real and imaginary part. The
  // spectra hold only bins 0 to L / 2; the upper half is rebuilt from their conjugates.
  auto Flush = [&](const std::complex<double>* Second, int64_t SecondAt) {
    for (size_t B = 0; B < Bins; ++B) {
      const std::complex<double> Y2 = Second ? Second[B] : 0.0;
      F[B] = Pending[B] + std::complex<double>(0, 1) * Y2;
      if (B > 0 && B < L / 2)
        F[L - B] = std::conj(Pending[B]) + std::complex<double>(0, 1) * std::conj(Y2);
    }
    // Bins 0 and L/2 of a real frame are real.
    F[0] = {Pending[0].real(), Second ? Second[0].real() : 0.0};
    F[L / 2] = {Pending[L / 2].real(), Second ? Second[L / 2].real() : 0.0};
    fftw_execute_dft(Backward, Full.Data(), Full.Data());
    // The inverse transform of FFTW is not scaled, so the factor 1 / L is applied here.
    const double Scale = 1.0 / double(L);
    auto Add = [&](int64_t At, bool Imag) {
      // Result lacks the first H1 samples of the full sum and its last H2, so only the part of a
      // frame between them is added. For L = 2048 the frame at 0 starts with K = 1024, which lands
      // on Result[0].
      const int64_t First = std::max<int64_t>(0, H1 - At);
      const int64_t Last = std::min<int64_t>(int64_t(L), LOut - H2 - At);
      double* Target = Result.data() + (At - H1);
      for (int64_t K = First; K < Last; ++K)
        Target[K] += (Imag ? F[K].imag() : F[K].real()) * Scale * W[size_t(K)];
    };
    Add(PendingAt, false);
    if (Second) Add(SecondAt, true);
    PendingAt = -1;
  };
  std::vector<std::complex<double>> Out(Bins);
  int64_t At = 0;
  for (int64_t Q = 0; Q < Frames; ++Q) {
    const int64_t From = Q * Ra - Lead;  // the frame's first sample in the signal
    if (From >= 0 && From + int64_t(L) <= int64_t(C.size())) {
      const double* Src = C.data() + From;
      for (size_t K = 0; K < L; ++K) In.Data()[K] = Src[K] * W[K];
    } else {
      for (size_t K = 0; K < L; ++K) {
        const int64_t I = From + int64_t(K);
        In.Data()[K] = I >= 0 && I < int64_t(C.size()) ? C[size_t(I)] * W[K] : 0.0;
      }
    }
    fftw_execute_dft_r2c(Forward, In.Data(), Spec.Data());
    for (size_t B = 0; B < Bins; ++B) {
      // Single precision is ample for the angles of audio frames and twice as fast.
      const double Mag = std::sqrt(std::norm(S[B]));
      const double Ph = std::atan2(float(S[B].imag()), float(S[B].real()));
      if (Q == 0) {
        Phi[B] = Ph;
      } else {
        // Delta tells how far the phase moved beyond the bin's own advance; wrapped to -pi..pi it
        // corrects the bin's frequency, which is then advanced over Rs. For NFFT 2048, bin 10, Ra
        // 256 and a phase going from 0 to 0.6 pi, the expected 2.5 pi leaves 0.1 pi after
        // wrapping. With Rs 384, Phi grows by 1.5 x 2.6 pi = 3.9 pi.
        const double Delta = Ph - PrevPhase[B] - Omega[B] * Ra + Pi;
        const double Wrapped = Delta - 2 * Pi * std::floor(Delta / (2 * Pi)) - Pi;
        Phi[B] += (Omega[B] + Wrapped / Ra) * Rs;
        // Kept within one turn so that its angle stays exact in single precision.
        Phi[B] -= 2 * Pi * std::nearbyint(Phi[B] / (2 * Pi));
      }
      // The measured phase is kept, not the synthesised one, because the next difference compares
      // input with input.
      PrevPhase[B] = Ph;
      const float Angle = float(Phi[B]);
      Out[B] = {Mag * std::cos(Angle), Mag * std::sin(Angle)};
    }
    if (Q > 0) At += Rs;
    if (PendingAt < 0) {
      // Out receives the old buffer in exchange, and the next frame overwrites it.
      Pending.swap(Out);
      PendingAt = At;
    } else {
      Flush(Out.data(), At);
    }
  }
  // An odd number of frames leaves the last one without a partner.
  if (PendingAt >= 0) Flush(nullptr, 0);

  // The squared windows summed over the frames covering each sample, frame by frame in the
  // order they were added; frame f lies at f x Rs.
  const int64_t LastFrame = Frames - 1;
  for (size_t K = 0; K < Result.size(); ++K) {
    const int64_t N = H1 + int64_t(K);
    int64_t F0 = 0, F1 = LastFrame;
    if (Rs > 0) {
      // Selects the frames with f x Rs <= N < f x Rs + L. For L = 2048, Rs = 256 and N = 3000
      // these are frames 4 to 11, provided that so many exist.
      F0 = N >= int64_t(L) ? (N - int64_t(L)) / Rs + 1 : 0;
      F1 = std::min<int64_t>(LastFrame, N / Rs);
    } else if (N >= int64_t(L)) {
      // With a hop of 0 the frames all lie at 0 and none reaches this sample, so the loop below is
      // left empty.
      F1 = -1;
    }
    double Weight = 0;
    for (int64_t Fr = F0; Fr <= F1; ++Fr) {
      const int64_t Offset = N - Fr * Rs;
      if (Offset >= 0 && Offset < int64_t(L)) Weight += W2[size_t(Offset)];
    }
    // A sample under no frame, or only under the zero ends of the window, becomes 0 rather than a
    // division by 0.
    Result[K] = Weight > 0 ? Result[K] / Weight : 0.0;
  }
  // Brings the result to the RMS level of the original input; a silent result is left as it is.
  const double RmsOut = Rms(Result);
  if (RmsOut > 0) {
    const double Scale = Rms(InputVector) / RmsOut;
    for (double& V : Result) V *= Scale;
  }
  return Result;
}

// ---- chorus ----

TFxChorus::TFxChorus()
    : TFxEffect(TFxKind::Chorus, FxGlobalSeed()),
      Delay(Add(Spin("DelayQzrSpinEdit", "Central Delay (ms)", "", "", 1, 300, 1, 0, 25,
                     TFxShow::Fixed))),
      Depth(Add(Spin("DepthQzrSpinEdit", "Depth (% of Central Delay) ", "", "", 1, 10, 0.5, 1, 5,
                     TFxShow::Fixed))),
      Freq(Add(
          Spin("FreqQzrSpinEdit", "Frequency (Hz) ", "", "", 0.21, 15, 0.1, 1, 5, TFxShow::Fixed))),
      MaxDelay(Add(Spin("MaxDelayQzrSpinEdit", "Standard deviation for random delays  (ms)", "", "",
                        1, 300, 1, 0, 40, TFxShow::Random))),
      MaxDepth(Add(Spin("MaxDepthQzrSpinEdit", "Random depth up to (% of delay)", "", "", 1, 10, 1,
                        1, 3, TFxShow::Random))),
      MaxFreq(Add(Spin("MaxFreqQzrSpinEdit", "Random Frequency up to (Hz)", "", "", 0.12, 10, 1, 2,
                       2, TFxShow::Random))) {
  FDoRandom = true;
}

TRealMatrix TFxChorus::DSP(const TRealMatrix& InputMatrix, double Fs) {
  std::vector<std::vector<double>> Rows;
  for (Eigen::Index R = 0; R < InputMatrix.rows(); ++R) {
    float DepthPct = float(Depth.Value), F = float(Freq.Value), Dc = float(Delay.Value), Dm = Dc;
    // In random mode each row draws its own values, so the rows differ from one another. Depth and
    // frequency are drawn between the lower limit of the fixed control and the chosen maximum.
    if (FDoRandom) {
      DepthPct = float(Depth.Min + (MaxDepth.Value - Depth.Min) * RandomGenerator.Next());
      F = float(Freq.Min + (MaxFreq.Value - Freq.Min) * RandomGenerator.Next());
      const double Sigma = MaxDelay.Value;
      // For a Sigma of 40 ms Dc is 120 ms and the deviation is held within -120..40 ms, so Dm lies
      // between 0 and 160 ms and cannot become negative. Dc does not depend on the draw, which
      // gives the rows equal lengths.
      const double Rn = std::clamp(Gauss(RandomGenerator) * Sigma, -3 * Sigma, Sigma);
      Dc = float(3 * Sigma);
      Dm = float(3 * Sigma + Rn);
    }
    Rows.push_back(ModulateDelayLine(Row(InputMatrix, R), Fs, Dm, Dc, DepthPct / 100.0f, F));
  }
  return Stack(Rows);
}

// Sends one row through a delay line whose delay wavers around Dm milliseconds by up to the
// fraction D. The 2 x FS zeros behind the input let the delayed end come out, and dropping the
// first FS samples takes the delay Dc back out. With 48000 samples at 48 kHz and Dc = 25 ms, FS is
// 1200 and the result has 49200 samples.
std::vector<double> TFxChorus::ModulateDelayLine(const std::vector<double>& X, double Fs, double Dm,
                                                 double Dc, double D, double F) {
  const size_t M = X.size();
  const size_t FS = static_cast<size_t>(std::max(0.0, std::nearbyint(Dc * 0.001 * Fs)));
  const size_t K = M + 2 * FS;
  std::vector<double> Z(K, 0.0);
  std::copy(X.begin(), X.end(), Z.begin());

  // There is one random control point per P samples: 48 kHz and 5 Hz give P = 9600, so K = 50400
  // needs 6 points. Positions behind the last point continue the last piece of the spline.
  const double P = std::max(1.0, std::nearbyint(Fs / F));
  const size_t Mc = static_cast<size_t>(std::ceil(double(K) / P));
  std::vector<double> Ctl(std::max<size_t>(Mc, 1));
  for (double& V : Ctl) V = 2 * RandomGenerator.Next() - 1;
  std::vector<double> At(K);
  for (size_t I = 0; I < K; ++I) At[I] = double(I) / P;
  std::vector<double> Curve = CubicSplineAt(Ctl, At);
  // Scaling the curve to a peak of 1 makes D the largest deviation reached: 25 ms at 48 kHz and D
  // = 0.05 give 1200 samples, plus or minus up to 60.
  double Peak = 0;
  for (double V : Curve) Peak = std::max(Peak, std::fabs(V));
  if (Peak > 0)
    for (double& V : Curve) V /= Peak;

  // Every delay at least one sample: line[i - 1] must exist.
  std::vector<double> DelayS(K);
  double MaxDelayS = 1;
  for (size_t I = 0; I < K; ++I) {
    DelayS[I] = std::max(1.0, (Dm + D * Dm * Curve[I]) * 0.001 * Fs);
    MaxDelayS = std::max(MaxDelayS, DelayS[I]);
  }
  // A ring buffer: Line[j] (j = 0 the newest) is Ring[(Head + j) mod Size].
  const size_t Size = static_cast<size_t>(std::floor(MaxDelayS)) + 2;
  std::vector<double> Ring(Size, 0.0);
  size_t Head = 0;
  // Head and J both lie below Size, so one subtraction is enough to wrap around. The largest J
  // read is floor(MaxDelayS), which Size leaves room for.
  auto Line = [&](size_t J) {
    const size_t Pos = Head + J;
    return Ring[Pos < Size ? Pos : Pos - Size];
  };
  for (size_t I = 0; I < K; ++I) {
    // Head moves backwards, so older samples lie at higher J. The input sample must enter the ring
    // before its place in Z is overwritten with the output.
    Head = Head == 0 ? Size - 1 : Head - 1;
    Ring[Head] = Z[I];
    // Line(0) is the current sample. A delay of 1.25 gives Idx 1 and Phi 0.25, hence 0.75 x
    // Line(0) + 0.25 x Line(1). The result holds only this delayed signal, with no direct part
    // added.
    const size_t Idx = static_cast<size_t>(std::floor(DelayS[I]));
    const float Phi = float(DelayS[I] - double(Idx));
    Z[I] = (1 - Phi) * Line(Idx - 1) + Phi * Line(Idx);
  }
  return std::vector<double>(Z.begin() + std::ptrdiff_t(FS), Z.end());
}

// ---- spectrumizer ----

TFxSpectrumizer::TFxSpectrumizer()
    : TFxEffect(TFxKind::Spectrumizer, FxGlobalSeed()),
      SpectralFluctuation(
          Add(Spin("SpectralFluctuationInPercentQzrSpinEdit", "",
                   "Spectral random fluctuations in percent", "%", 10, 99, 1, 1, 50))),
      PointsPerOctave(Add(Combo("PointsPerOctaveComboBox", "Max number of random points per octave",
                                {"1", "2", "3", "4", "5", "6"}, 2))),
      SpectrumLength(Add(Combo("SpectrumLengthInPointsComboBox", "Random spectrum length in points",
                               {"128", "256", "512", "1024", "2048", "4096"}, 1))) {
  FDoRandom = true;
}

// Halves Length until it is no longer above PointsPerOctave and adds that many points per halving:
// 256 and 3 take seven halvings, down to 2, and give 21 points.
int SpectrumizerPointCount(int Length, int PointsPerOctave) {
  int N = 0, O = Length;
  while (PointsPerOctave < O) {
    O /= 2;
    N += PointsPerOctave;
  }
  return N;
}

TRealMatrix TFxSpectrumizer::DSP(const TRealMatrix& InputMatrix, double Fs) {
  std::vector<std::vector<double>> Rows;
  for (Eigen::Index R = 0; R < InputMatrix.rows(); ++R)
    Rows.push_back(FilterWithRandomSpectrum(Row(InputMatrix, R), Fs));
  return Stack(Rows);
}

// Draws random gains at a few points, interpolates and smooths them over Lp bins, turns the curve
// into a filter and convolves the row with it. DSP calls this per row, so each row gets its own
// curve.
std::vector<double> TFxSpectrumizer::FilterWithRandomSpectrum(const std::vector<double>& X,
                                                              double Fs) {
  // The item texts are read as numbers here, so the items of both combos must remain whole numbers
  // in plain digits.
  const int Lp = std::stoi(SpectrumLength.ItemText());
  const int T = std::stoi(PointsPerOctave.ItemText());
  const int N = SpectrumizerPointCount(Lp, T);
  const double Fraction = SpectralFluctuation.Value / 100;
  std::vector<double> Xs(size_t(std::max(N, 1))), Gs(Xs.size(), 1.0);
  // The points lie at powers of two up to Top, and Below is the position of bin 1 on that scale.
  // For 256 bins and 21 points, Top is 2^20 and Below is 2^12: points 0 to 11 keep the gain 1 and
  // points 12 to 20 are random. A number is drawn for the flat points too.
  const double Top = std::ldexp(1.0, N - 1);
  const double Below = std::nearbyint(Top / Lp);
  for (int I = 0; I < N; ++I) {
    Xs[size_t(I)] = std::ldexp(1.0, I);
    const float Rn = float(2 * RandomGenerator.Next() - 1);
    Gs[size_t(I)] = Rn >= 0 ? 1 + std::fabs(Rn) * Fraction : 1 - std::fabs(Rn) * Fraction;
    if (Xs[size_t(I)] < Below) Gs[size_t(I)] = 1;
  }
  TRealMatrix G(1, Lp);
  for (int K = 0; K < Lp; ++K) G(0, K) = Lerp(Xs, Gs, K * Top / Lp);
  TRealMatrix Smooth;
  SmoothFractionalOctave(Smooth, G, 3, 10, Lp, 2.0 * Lp, true);

  // A spectrum without imaginary part has a response symmetric about time 0. The second half
  // mirrors the first, and only the first is kept as the filter.
  TComplexMatrix Spec = Smooth.cast<std::complex<double>>();
  TRealMatrix Response;
  InverseRealFFT(Response, Spec);
  const Eigen::Index Half = Response.cols() / 2;
  std::vector<double> Filter(static_cast<size_t>(Half));
  for (Eigen::Index K = 0; K < Half; ++K) Filter[size_t(K)] = Response(0, K);

  // The chart data are overwritten with every row, so those of the last row remain. The floor of
  // 1e-12 keeps the logarithm finite, at -240 dB.
  ChartFrequency.resize(size_t(Lp));
  ChartLevel.resize(size_t(Lp));
  for (int K = 0; K < Lp; ++K) {
    ChartFrequency[size_t(K)] = double(K) / Lp * Fs / 2;
    ChartLevel[size_t(K)] = 20 * std::log10(std::max(Smooth(0, K), 1e-12));
  }
  return FftConvolve(X, Filter);
}

// ---- amplitude modulation ----

TFxAmplitudeModulation::TFxAmplitudeModulation()
    : TFxEffect(TFxKind::AmplitudeModulation, FxGlobalSeed()),
      GainPrcFrom(Add(Spin("GainPrcFromSpinEdit", "Gain range", "Min. random", "%", NoLimit, 99.98,
                           0.1, 2, 0))),
      GainPrcTo(Add(
          Spin("GainPrcToSpinEdit", "Gain range", "Max. random", "%", 0.12, 99.98, 0.1, 2, 75))),
      Period(Add(
          Spin("PeriodSpinEdit", "Period", "from", "s", 0.06, 10, 0.1, 2, 0.5, TFxShow::Hidden))),
      PeriodFrom(
          Add(Spin("PeriodFromQzrSpinEdit", "Period", "Min random", "s", 0.06, 10, 0.1, 2, 0.5))),
      PeriodTo(
          Add(Spin("PeriodToQzrSpinEdit", "Period", "Max. random", "s", 0.06, 60, 0.1, 2, 3))) {
  FDoRandom = true;
}

// Multiplies each row by the root of a slowly varying random power curve. The range L and the
// period are drawn once per call, the points of the curve anew for each row.
TRealMatrix TFxAmplitudeModulation::DSP(const TRealMatrix& InputMatrix, double Fs) {
  const double L = Uniform(GainPrcFrom.Value, GainPrcTo.Value);
  ParamLevel = L;
  const float T = float(Uniform(PeriodFrom.Value, PeriodTo.Value));
  const double P = std::max(1.0, std::nearbyint(Fs * T));
  const Eigen::Index M = InputMatrix.cols();
  TRealMatrix Out(InputMatrix.rows(), M);
  for (Eigen::Index R = 0; R < InputMatrix.rows(); ++R) {
    // At least 3 points: two random ones and a last one that repeats its neighbour, so the curve
    // ends flat. 100000 columns with P = 24000 give 5 + 1 = 6 points.
    const size_t Mc = std::max<size_t>(3, size_t(std::ceil(double(M) / P)) + 1);
    std::vector<double> Xs(Mc), Ys(Mc);
    for (size_t I = 0; I < Mc; ++I) {
      Xs[I] = double(I);
      if (I + 1 < Mc) Ys[I] = Uniform(1 - L / 100, 1 + L / 100);
    }
    Ys[Mc - 1] = Ys[Mc - 2];
    std::vector<double> V(static_cast<size_t>(M));
    double PeakV = 0;
    for (Eigen::Index K = 0; K < M; ++K) {
      V[size_t(K)] = Lerp(Xs, Ys, double(K) / P);
      PeakV = std::max(PeakV, std::fabs(V[size_t(K)]));
    }
    // A signal too short for a window of a whole sample keeps its curve unsmoothed.
    const int64_t H = std::max<int64_t>(1, int64_t(std::nearbyint(0.025 * double(M))));
    std::vector<double> Cv(static_cast<size_t>(M));
    float Acc = 0;
    double PeakC = 0;
    // A running mean over the last H samples, kept up by adding the new value and removing the one
    // that leaves. The first samples are averaged over the K + 1 values there are.
    for (int64_t K = 0; K < M; ++K) {
      Acc += float(V[size_t(K)]);
      if (K >= H) Acc -= float(V[size_t(K - H)]);
      Cv[size_t(K)] = double(Acc) / double(K < H ? K + 1 : H);
      PeakC = std::max(PeakC, std::fabs(Cv[size_t(K)]));
    }
    // Smoothing lowers the peak, so the curve is scaled back to its former one. For L = 75 the
    // points lie between 0.25 and 1.75, and the root makes factors of 0.5 to about 1.32. The limit
    // at 0 protects the root when a range far below 0 percent takes the curve under 0.
    const double Scale = PeakC > 0 ? PeakV / PeakC : 1.0;
    for (Eigen::Index K = 0; K < M; ++K)
      Out(R, K) = InputMatrix(R, K) * std::sqrt(std::max(0.0, Cv[size_t(K)] * Scale));
  }
  return Out;
}

// ---- one-band equaliser ----

TFxOneBandEQ::TFxOneBandEQ()
    : TFxEffect(TFxKind::OneBandEQ, 0),
      Frequency(Add(Spin("FrequencyQzrSpinEdit", "", "Frequency", "Hz", 10, 8000, 1, 0, 1000))),
      QFactor(Add(Spin("Q_FactorQzrSpinEdit", "", "Q", "", 0.2, 20, 0.1, 1, 2))),
      GainDb(Add(Spin("GAinQzrSpinEdit", "", "Gain", "dB", -12, 12, 0.1, 1, 0))),
      FilterTypeIndex(Add(Combo("ComboBox1", "Filter type",
                                {"Low-pass", "High-pass", "Low-shelf", "High-shelf", "Band-pass",
                                 "Band-stop", "Peaking/Notch"},
                                0))) {}

TRealMatrix TFxOneBandEQ::DSP(const TRealMatrix& InputMatrix, double Fs) {
  // The filter takes its frequency as an angle per sample: 1000 Hz at 48 kHz is about 0.131.
  const float Omega = float(2 * Pi * Frequency.Value / Fs);
  // The index of the combo is cast straight to the filter type, so the order of its items must
  // match that of TTelvoFilterType.
  Filter.UpdateCoefficients(Omega, float(QFactor.Value), float(std::pow(10.0, GainDb.Value / 20)),
                            static_cast<TTelvoFilterType>(int(FilterTypeIndex.Value)));
  TRealMatrix Out(InputMatrix.rows(), InputMatrix.cols());
  for (Eigen::Index R = 0; R < InputMatrix.rows(); ++R)
    for (Eigen::Index K = 0; K < InputMatrix.cols(); ++K)
      Out(R, K) = Filter.ProcessSample(InputMatrix(R, K));
  return Out;
}

// ---- spline ----

std::vector<double> CubicSplineAt(const std::vector<double>& Y, const std::vector<double>& X) {
  // No points give zeros and a single point a constant. Two points give a straight line, since the
  // second derivatives then stay 0.
  const size_t N = Y.size();
  std::vector<double> Out(X.size(), N ? Y[0] : 0.0);
  if (N < 2) return Out;
  // Second derivatives of the natural spline on unit spacing (tridiagonal 1 4 1).
  std::vector<double> D2(N, 0.0);
  if (N > 2) {
    std::vector<double> Cp(N, 0.0), Rp(N, 0.0);
    // Forward elimination of D2[I - 1] + 4 D2[I] + D2[I + 1] = Rhs over the inner points. For Y =
    // 0, 1, 0 the right side is -12 and D2[1] becomes -3.
    for (size_t I = 1; I + 1 < N; ++I) {
      const double Rhs = 6 * (Y[I + 1] - 2 * Y[I] + Y[I - 1]);
      const double Den = 4 - (I > 1 ? Cp[I - 1] : 0.0);
      Cp[I] = 1 / Den;
      Rp[I] = (Rhs - (I > 1 ? Rp[I - 1] : 0.0)) / Den;
    }
    // Back substitution from the last inner point, which relies on D2[N - 1] being 0.
    for (size_t I = N - 2; I >= 1; --I) {
      D2[I] = Rp[I] - Cp[I] * D2[I + 1];
      if (I == 1) break;
    }
  }
  for (size_t K = 0; K < X.size(); ++K) {
    const double Xi = X[K];
    // The piece is limited to 0..N - 2, so a position outside the points extends the first or last
    // piece. For Y = 0, 1, 0 and X = 0.5 the result is 0.5 + 1.125 / 6 = 0.6875.
    const size_t I = size_t(std::clamp(std::floor(Xi), 0.0, double(N - 2)));
    const double T = Xi - double(I), U = 1 - T;
    Out[K] = U * Y[I] + T * Y[I + 1] + ((U * U * U - U) * D2[I] + (T * T * T - T) * D2[I + 1]) / 6;
  }
  return Out;
}

}  // namespace telvo
