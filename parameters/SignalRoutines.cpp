/*
 * Finds the landmarks of sampled impulse responses (peak, onset, the point where the decay should
 * be cut) and the correlation between two ears. Most of the work is comparing the energy of short
 * sliding windows with a noise floor taken from the quietest window of the same signal. The peak
 * has to be known before the onset, and both before the truncation point; FindOnsetsOfSignals
 * chains the first two for each row of a matrix. Nothing is kept between calls.
 */
#include "parameters/SignalRoutines.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace telvo {

namespace {

// Under the default rounding mode halves go to the even neighbour: 44.1 gives 44, and both 1.5 and
// 2.5 give 2.
int Round(double X) { return static_cast<int>(std::nearbyint(X)); }

// Widens before multiplying, so the square is not first rounded to double.
long double Sq(double X) { return static_cast<long double>(X) * X; }

// Energy of Signal[From..To].
long double Energy(std::span<const double> Signal, int From, int To) {
  long double E = 0;
  for (int i = From; i <= To; ++i) E += Sq(Signal[i]);
  return E;
}

// The smallest energy of a window i..i + Window as i slides from From to the end of the first
// Length samples; 0 when no window fits.
double MinWindowEnergy(std::span<const double> Signal, int From, int Length, int Window) {
  // A window holds Window + 1 samples, both ends included: with Length 10 and Window 3 it can
  // start at 0 to 6.
  if (From + Window >= Length) return 0;
  long double E = Energy(Signal, From, From + Window);
  long double Min = E;
  for (int i = From + 1; i + Window < Length; ++i) {
    // Adding the sample that enters and subtracting the one that leaves keeps the cost independent
    // of the window size.
    E += Sq(Signal[i + Window]) - Sq(Signal[i - 1]);
    Min = std::min(Min, E);
  }
  return static_cast<double>(Min);
}

int UsableLength(std::span<const double> Signal, int Length) {
  return std::clamp(Length, 0, static_cast<int>(std::min<std::size_t>(Signal.size(), std::numeric_limits<int>::max())));
}

}  // namespace

// The result is the largest absolute cross-correlation over lags of up to 1 ms either way, divided
// by the geometric mean of the two energies. At 48000 Hz, H is 48 and 97 lags are tried.
double CalcIACC(std::span<const double> Left, std::span<const double> Right, int OnsetSample,
                double TimeStart, double TimeEnd, double SampleRate, int Length) {
  if (!(SampleRate > 0))
    throw std::invalid_argument("IACC at a sampling rate of " + std::to_string(SampleRate) + " Hz");
  Length = std::min(UsableLength(Left, Length), UsableLength(Right, Length));
  const int H = Round(SampleRate * 0.001);
  int Start = OnsetSample + Round(SampleRate * TimeStart);
  int End = OnsetSample + Round(SampleRate * TimeEnd);
  // Every lag must find its samples within the signal.
  if (Start - H < 0) Start = H;
  if (End + H > Length - 1) End = Length - 1 - H;
  if (End < Start) return 0;
  const long double PL = Energy(Left, Start, End);
  const long double PR = Energy(Right, Start, End);
  // A silent channel gives 0 here instead of a division by zero.
  if (!(PL * PR > 0)) return 0;
  long double MaxC = 0;
  for (int m = -H; m <= H; ++m) {
    long double C = 0;
    for (int i = Start; i <= End; ++i) C += static_cast<long double>(Left[i]) * Right[i + m];
    MaxC = std::max(MaxC, std::fabs(C));
  }
  // PR is measured at lag 0 while the right channel is shifted in the sum, so the quotient can
  // exceed 1 and has to be capped.
  return std::min(1.0, static_cast<double>(MaxC / std::sqrt(PL * PR)));
}

// An empty range leaves both outputs as the caller set them. Of equal peaks the first wins, and a
// silent range gives its first index with the value 0.
void FindPeakInRange(std::span<const double> Signal, int FromIndex, int ToIndex, int& PeakIndex,
                     double& PeakValue) {
  FromIndex = std::max(FromIndex, 0);
  ToIndex = std::min(ToIndex, UsableLength(Signal, std::numeric_limits<int>::max()) - 1);
  if (ToIndex < FromIndex) return;
  double Peak = -std::numeric_limits<double>::infinity();
  for (int i = FromIndex; i <= ToIndex; ++i)
    if (std::fabs(Signal[i]) > Peak) {
      Peak = std::fabs(Signal[i]);
      PeakIndex = i;
    }
  PeakValue = Peak;
}

bool FindResponseOnset(std::span<const double> Signal, int Length, int Window, int MinIndex,
                       int PeakIndex, double PeakValue, double BitsScale, double LevelDb,
                       int& Onset) {
  Length = UsableLength(Signal, Length);
  if (PeakIndex < 0 || PeakIndex >= Length)
    throw std::out_of_range("response onset: peak at " + std::to_string(PeakIndex) +
                            " outside a signal of " + std::to_string(Length) + " samples");
  Window = std::max(Window, 1);
  MinIndex = std::max(MinIndex, 0);
  // At least one sample a step, or the search would stand still.
  const int Step = std::max(1, Round(0.2 * Window));
  // The level is given as a negative number: -20 makes R = 100, so Thr starts at a hundredth of
  // the peak's power.
  const double R = std::pow(10.0, -LevelDb / 10);
  const double P2 = PeakValue * PeakValue;
  double Thr = P2 / R;
  double Emin = 0;
  int On = 0;
  if (Length - 10 > Window) {
    Emin = MinWindowEnergy(Signal, 0, Length, Window);
    // Digital silence: the quantisation step sets the floor.
    if (std::fabs(Emin) < 1e-10 && PeakValue > 4 * PeakValue / BitsScale)
      Emin = 4 * PeakValue / BitsScale;
    // Uses the threshold from LevelDb alone, so it must come before Thr is replaced below. There,
    // P2 = 1, Window = 44 and Emin = 0.44 give a ratio of 100, which becomes 31.6; with R = 100,
    // Thr rises from 0.01 to about 0.032.
    const double Noise = 6.31 * std::max(Window * Thr, Emin);
    // The peak-to-noise ratio in power, raised to 0.75, limited by the level asked for.
    Thr = P2 / (Emin > 0 ? std::min(std::pow(P2 * Window / Emin, 0.75), R) : R);

    const int S0 = std::max(PeakIndex - Step, MinIndex);
    if (S0 > 0) {
      // A window of Step + 1 samples walks back from the peak until it holds only noise.
      long double E = Energy(Signal, S0, PeakIndex);
      // Stays the answer of the walk if no window falls below Noise.
      On = MinIndex;
      for (int i = PeakIndex - Step; i >= std::max(1, MinIndex); --i) {
        // After this step the window runs from i - 1 to i + Step - 1, which is why i stops at 1.
        E += Sq(Signal[i - 1]) - Sq(Signal[i + Step]);
        if (E < Noise) {
          On = i;
          break;
        }
      }
      // Move on to the quietest stretch between there and the peak.
      if (On > 0 && On <= PeakIndex) {
        const int Span = PeakIndex - On;
        // Five stretches per Step, but no more than one per sample. Span 100 and Step 20 give 25
        // stretches of 101 / 25 = 4 samples.
        const int L = std::min(Round(static_cast<double>(Span) / Step * 5), Span + 1);
        if (L > 1) {
          const int B = (Span + 1) / L;
          int Quietest = 0;
          long double QuietestMean = std::numeric_limits<long double>::infinity();
          for (int j = 0; j < L; ++j) {
            const int From = On + j * B;
            // The last stretch also takes the remainder, so the stretches are compared by mean and
            // not by sum.
            const int To = j == L - 1 ? PeakIndex : From + B - 1;
            const long double Mean = Energy(Signal, From, To) / (To - From + 1);
            if (Mean < QuietestMean) {
              QuietestMean = Mean;
              Quietest = j;
            }
          }
          On += B * Quietest;
        }
      }
    }
  }
  for (int i = On; i <= PeakIndex; ++i)
    if (Sq(Signal[i]) > Thr) {
      On = std::max(i - 1, 0);
      break;
    }
  // Happens when MinIndex lies beyond the peak; the onset then falls back to 10 samples before the
  // peak, or to 0 near the start.
  if (On > PeakIndex) On = PeakIndex < 11 ? 0 : PeakIndex - 10;
  Onset = On;
  // Onset is set either way; False means that no noticeable noise floor was found, as with signals
  // too short to measure one.
  return Emin > 1e-5;
}

// Follows the window energy from the onset until it has sunk close to the noise floor, then cuts
// where it clearly rises again. If either event is missing, EndIndex stays at the last sample.
void FindTruncationPoint(std::span<const double> Signal, int Length, int Window, double Percent,
                         int OnsetIndex, int PeakIndex, double PeakValue, double BitsScale,
                         int& EndIndex) {
  Length = UsableLength(Signal, Length);
  EndIndex = Length - 1;
  Window = std::max(Window, 0);
  OnsetIndex = std::max(OnsetIndex, 0);
  if (PeakIndex + Window + 10 >= Length || OnsetIndex + Window >= Length) return;
  double Emin = MinWindowEnergy(Signal, OnsetIndex, Length, Window);
  const double V = std::pow(2 * PeakValue / BitsScale, 2);
  if (PeakValue > V && V > Emin) Emin = V;
  const long double E0 = Energy(Signal, OnsetIndex, OnsetIndex + Window);
  const long double Rise = E0 - Emin;

  // i is the last sample of the window.
  long double E = E0;
  int i = OnsetIndex + Window + 1;
  auto Slide = [&] { E += Sq(Signal[i]) - Sq(Signal[i - Window - 1]); };
  // Both thresholds are capped by multiples of the floor. With Percent 50, Emin 1 and Rise 1000,
  // Thr1 is min(11, 2) = 2 and Thr2 is min(201, 8) = 8.
  const long double Thr1 = std::min(Emin + Percent / 50 * 0.01 * Rise, 2.0L * Emin);
  for (; i < Length; ++i) {
    Slide();
    if (E < Thr1) break;
  }
  const long double Thr2 = std::min(Emin + 0.2L * Rise, 8.0L * Emin);
  // Sample i is already in E after the break, so the search goes on with the next one.
  for (++i; i < Length; ++i) {
    Slide();
    if (E > Thr2) {
      EndIndex = i;
      return;
    }
  }
}

void FindOnsetsOfSignals(const TRealMatrix& Signals, Eigen::VectorXd& PeakValues,
                         Eigen::VectorXi& Onsets, double LevelDb, double SampleRate) {
  const int Window = Round(SampleRate * 0.001);
  const int Length = static_cast<int>(Signals.cols());
  PeakValues.setZero(Signals.rows());
  Onsets.setZero(Signals.rows());
  for (Eigen::Index r = 0; r < Signals.rows(); ++r) {
    // Reads the row as consecutive memory, which relies on the matrix being stored row by row.
    const std::span<const double> Row(Signals.row(r).data(), static_cast<std::size_t>(Length));
    int PeakIndex = 0;
    double Peak = 0;
    FindPeakInRange(Row, 0, Length - 1, PeakIndex, Peak);
    PeakValues[r] = Peak;
    Onsets[r] = PeakIndex;
    // An empty row would make FindResponseOnset throw. Passing Peak as BitsScale makes the
    // quantisation step 1.
    if (Length > 0)
      FindResponseOnset(Row, Length, Window, 0, PeakIndex, Peak, Peak, LevelDb, Onsets[r]);
  }
}

}  // namespace telvo
