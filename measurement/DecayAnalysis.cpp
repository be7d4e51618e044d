// Truncation point and noise level of a measured decay.

#include "measurement/DecayAnalysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/Exceptions.h"

namespace telvo {

// Ordinary least squares in closed form from running sums, in long double to limit cancellation. A
// single X gives a flat line through Y[0]; empty or all-equal X makes the denominator zero and
// throws. R is the correlation coefficient.
void LeastSquaresLineFit(std::span<const double> X, std::span<const double> Y,
                         long double& Intercept, long double& Slope, long double& R) {
  const size_t N = X.size();
  if (N == 1 && Y.size() >= 1) {
    Intercept = Y[0];
    Slope = 0;
    R = 1;
    return;
  }
  if (X.size() != Y.size())
    throw Exception("LeastSquares() Error - Input X & Y arrays must be of the same length");
  long double Sx = 0, Sy = 0, Sxx = 0, Syy = 0, Sxy = 0;
  for (size_t i = 0; i < N; ++i) {
    const long double Xi = X[i], Yi = Y[i];
    Sx += Xi;
    Sy += Yi;
    Sxx += Xi * Xi;
    Syy += Yi * Yi;
    Sxy += Xi * Yi;
  }
  const long double n = static_cast<long double>(N);
  if (n * Sxx == Sx * Sx) throw Exception("LeastSquares() Error - X Values cannot all be the same");
  Slope = (n * Sxy - Sx * Sy) / (n * Sxx - Sx * Sx);
  Intercept = Sy / n - Slope * Sx / n;
  const long double V = (Sxx / n - Sx * Sx / (n * n)) * (Syy / n - Sy * Sy / (n * n));
  // A nearly constant X or Y leaves R at 0 instead of dividing by a vanishing variance.
  R = V <= 1e-5L ? 0 : (Sxy / n - Sx * Sy / (n * n)) / std::sqrt(V);
}

// Sums the values as powers, with the range clipped to the data. A range without samples sums to 0
// and gives minus infinity.
void BandLevelOfRange(std::span<const float> Values, int First, int Last, float& Level) {
  double Sum = 0;
  const int From = std::max(First, 0);
  const int To = std::min(Last, static_cast<int>(Values.size()) - 1);
  for (int i = From; i <= To; ++i) Sum += Values[i];
  Level = static_cast<float>(10 * std::log10(Sum));
}

namespace {

// Ties go to the even number under the default rounding mode (2.5 gives 2, 3.5 gives 4). Clamping
// comes before the cast because converting an out-of-range double to int is undefined; NaN becomes
// the upper limit.
int RoundEven(double X) {
  constexpr double Limit = 1 << 30;
  if (std::isnan(X)) return static_cast<int>(Limit);
  return static_cast<int>(std::nearbyint(std::clamp(X, -Limit, Limit)));
}

// Interval means of the squared samples on one grid, their levels and times.
struct TGrid {
  double T = 0.01;  // interval length, s
  int p = 0;        // samples per interval
  int n = 0;        // intervals
  int K = 0;        // the maximum and the noise start are searched below this interval
  int M = 0;        // interval of the maximum
  std::vector<double> L, D, t;

  // T, p and n must be set first, with n * p samples available from FirstIndex. With n = 0 the
  // arrays just become empty.
  void Compute(std::span<const float> Values, int FirstIndex, double FloorLevel) {
    const double FloorPower = std::pow(10.0, FloorLevel / 10);
    L.assign(n, 0);
    D.assign(n, FloorLevel);
    for (int m = 0; m < n; ++m) {
      double Sum = 0;
      const int From = FirstIndex + m * p;
      for (int i = From; i < From + p; ++i) Sum += Values[i];
      L[m] = Sum / p;
      D[m] = Level(L[m], FloorLevel, FloorPower);
    }
    // Keeps a late rise from being taken as the maximum: n = 100 gives K = 89, so intervals 0 to
    // 88 are searched. Equal maxima keep the earliest.
    K = RoundEven(0.9 * (n - 1));
    M = 0;
    for (int m = 1; m < std::min(K, n); ++m)
      if (L[m] > L[M]) M = m;
    t.resize(n);
    // Time zero is the maximum, so the intercept of a fit is the line's level there.
    for (int m = 0; m < n; ++m) t[m] = T * (m - M);
  }

  // Clamping at the floor also keeps silent intervals away from log10(0).
  static double Level(double Power, double FloorLevel, double FloorPower) {
    return Power <= FloorPower ? FloorLevel : 10 * std::log10(Power);
  }

  // Line fit of (t, D) over First..Last; the mean of L over the same intervals.
  void Fit(int First, int Last, long double& Intercept, long double& Slope, double* MeanL) const {
    long double R = 0;
    const std::span<const double> X(t.data() + First, static_cast<size_t>(Last - First + 1));
    const std::span<const double> Y(D.data() + First, static_cast<size_t>(Last - First + 1));
    LeastSquaresLineFit(X, Y, Intercept, Slope, R);
    if (MeanL != nullptr) {
      double Sum = 0;
      for (int m = First; m <= Last; ++m) Sum += L[m];
      *MeanL = Sum / (Last - First + 1);
    }
  }

  // From C upwards while the level stays within 5 dB below D[C], up to the first interval beyond
  // K: the start of the noise region.
  int NoiseStart(int C) const {
    int s0 = C;
    for (int j = C; j < n; ++j) {
      if (D[j] < D[C] - 5) break;  // a comparison with no number keeps walking
      s0 = j;
      if (j > K) break;
    }
    return s0;
  }
};

// Also true for NaN, so an undefined slope counts as no decay.
bool NotNegative(long double V) { return !(V < 0); }

// True when the decay is steep enough relative to the tail, or the tail does not fall. With slopes
// of -60 and -3 dB/s the ratio is 20, which passes a limit of 400 %.
bool FloorReachedBySlopes(long double Bd, long double Bt, double RatioInPercent) {
  return 0.01L * RatioInPercent <= std::fabs(Bd / Bt) || NotNegative(Bt);
}

}  // namespace

// Estimates the noise from the tail, fits the decay above it, regrids to suit that slope, then
// refines the crossing of decay and noise. The result is false only for unusable input or an
// exception; a missing decay returns true with DecayOK false.
bool AnalyseDecayOfSquaredResponse(std::span<const float> Values, int FirstIndex, int LastIndex,
                                   int SampleRate, int Band, float FloorLevel,
                                   float DecaySlopeRatioInPercent, bool& DecayOK,
                                   bool& NoiseFloorOK, int& TruncationIndex, float& NoiseLevel) {
  const int N = LastIndex - FirstIndex + 1;
  // The rounding demands at least 4 samples. This exit writes NoiseFloorOK and no other output.
  if (RoundEven(0.15 * N) < 1 || FirstIndex < 0 ||
      LastIndex >= static_cast<int>(Values.size()) || SampleRate <= 0) {
    NoiseFloorOK = false;
    return false;
  }
  // Leaves out the end of the range, half as much for each higher band: N = 48000 drops 1254
  // samples in band 1 and 10 in band 8.
  const int Allowance = Band >= 1 && Band <= 8 ? RoundEven(0.052267 * N / std::ldexp(1.0, Band)) : 0;
  int E = LastIndex - Allowance;
  if (E < FirstIndex) E = LastIndex;
  const int S = E - FirstIndex;
  DecayOK = true;
  NoiseFloorOK = true;
  const double Floor = FloorLevel;
  const double FloorPower = std::pow(10.0, Floor / 10);
  try {
    TGrid G;
    G.T = 0.01;
    G.p = std::max(static_cast<int>(std::floor(SampleRate * G.T)), 1);
    G.n = S / G.p;
    if (G.n < 2) {
      DecayOK = false;
      return true;
    }
    G.Compute(Values, FirstIndex, Floor);

    // First noise estimate from the last 15 % of the intervals.
    long double At = 0, Bt = 0, A0 = 0, Bd = 0;
    double Noise = 0;
    // For n = 100 this covers intervals 84 to 99; for n = 2 just the last, which the fit treats as
    // a flat line.
    G.Fit(RoundEven(0.85 * (G.n - 1)), G.n - 1, At, Bt, &Noise);
    double Level = TGrid::Level(Noise, Floor, FloorPower);
    NoiseLevel = static_cast<float>(Level);

    // First decay fit: from the maximum while more than 5 dB above the noise.
    int Last = G.M;
    while (Last < G.n && G.D[Last] > Level + 5) ++Last;
    // Fewer than three intervals above the noise are too few for a decay fit.
    if (Last - G.M <= 2) {
      DecayOK = false;
      TruncationIndex = FirstIndex;
      NoiseFloorOK = false;
      return true;
    }
    G.Fit(G.M, Last - 1, A0, Bd, nullptr);
    if (NotNegative(Bd)) DecayOK = false;
    // Time after the maximum at which the line reaches noise + 5 dB: from -10 dB at -100 dB/s with
    // noise at -60 dB, 0.45 s.
    const long double Tc = (Level + 5 - A0) / Bd;

    // An interval length of a sixth, an eighth or a tenth of the time of 10 dB of decay.
    const double Slope = std::fabs(static_cast<double>(Bd));
    // The coarsest grid is tried first; finer ones serve only when the range holds fewer than two
    // intervals.
    for (const int k : {6, 8, 10}) {
      G.T = 10 / (k * Slope);
      const double P = std::floor(SampleRate * G.T);
      // S + 1 samples per interval make n zero, so an infinite or NaN length ends as no decay.
      G.p = std::isfinite(P) ? static_cast<int>(std::clamp(P, 1.0, static_cast<double>(S) + 1)) : S + 1;
      G.n = S / G.p;
      if (G.n > 1) break;
    }
    if (G.n <= 1) DecayOK = false;
    G.Compute(Values, FirstIndex, Floor);

    int C = FloorReachedBySlopes(Bd, Bt, DecaySlopeRatioInPercent)
                ? RoundEven(static_cast<double>(Tc / G.T)) + G.M
                : G.n - 1;
    if (!DecayOK) {
      TruncationIndex = FirstIndex;
      NoiseFloorOK = false;
      return true;
    }

    // Noise and decay estimates depend on each other, so each pass starts from the previous
    // crossing C. There is no convergence test.
    for (int Pass = 0; Pass < 6; ++Pass) {
      C = std::clamp(C, 0, G.n - 1);
      const int s0 = G.NoiseStart(C);
      if (G.n - s0 <= 1) {
        TruncationIndex = E;
        break;
      }
      G.Fit(s0, G.n - 1, At, Bt, &Noise);
      Level = TGrid::Level(Noise, Floor, FloorPower);
      NoiseLevel = static_cast<float>(Level);
      const double U = Level + 5;
      // The fit spans up to 20 dB from 5 dB above the noise, capped at the peak: noise at -60 dB
      // gives -55 to -35 dB.
      const double W = std::min(U + 20, G.D[G.M]);
      int h = C;
      while (h > 0 && !(G.D[h] >= U)) --h;
      int l = h;
      while (l > 0 && !(G.D[l] >= W)) --l;
      // One interval has no slope to fit, so Bd keeps its earlier value.
      if (h == l) {
        C = l;
      } else {
        long double A1 = 0;
        G.Fit(l, h, A1, Bd, nullptr);
        if (NotNegative(Bd)) DecayOK = false;
        if (FloorReachedBySlopes(Bd, Bt, DecaySlopeRatioInPercent)) {
          // Here the line is followed down to the noise itself, without the 5 dB margin. A
          // crossing before the maximum is moved to the interval after it.
          const long double Tc1 = (Level - A1) / Bd;
          C = Tc1 < 0 ? G.M + 1 : RoundEven(static_cast<double>(Tc1 / G.T)) + G.M;
        } else {
          C = G.n - 1;
        }
      }
      TruncationIndex = C >= G.n - 1
                            ? E
                            : FirstIndex + static_cast<int>(std::floor(SampleRate * G.T * C));
    }

    // Final noise estimate from where the decay has reached it.
    C = std::clamp(C, 0, G.n - 1);
    const int s0 = G.NoiseStart(C);
    // Decay up to the end means no noise was observed, so the floor replaces the estimates of the
    // passes.
    if (TruncationIndex >= E) {
      TruncationIndex = E;
      NoiseFloorOK = false;
      NoiseLevel = FloorLevel;
      return true;
    }
    G.Fit(s0, G.n - 1, At, Bt, &Noise);
    const double MeanDecay = (G.D[G.M] - G.D[C]) / (G.t[G.M] - G.t[C]);
    // The tail must be flatter than a fifth of the mean decay: under 20 dB/s for 100 dB/s. The
    // negated test also rejects NaN, as when C equals M.
    if (!(std::fabs(static_cast<double>(Bt)) < std::fabs(0.2 * MeanDecay))) NoiseFloorOK = false;
    NoiseLevel = static_cast<float>(TGrid::Level(Noise, Floor, FloorPower));
    return true;
  } catch (const std::exception&) {
    // Outputs set before the exception keep their intermediate values.
    NoiseFloorOK = false;
    return false;
  }
}

}  // namespace telvo
