/*
 * Fits least-squares lines to the receivers' levels over the logarithm of their distance from one
 * source, and to the STI over the distance itself, then reads decay rates, correlations and
 * limiting distances off those lines. CalculateDL2 first fills one entry per receiver with its
 * distance, next feeds the levels into TLineSums accumulators, and then walks the entries again to
 * evaluate the fitted lines at each receiver. The speech quantities need absolute band levels, so
 * the band curves are made relative to the job's power as the last step. The caller must have set
 * the source position in the curves beforehand.
 */
#include "parameters/SpatialDecay.h"

#include <cmath>
#include <exception>
#include <limits>

#include <fmt/format.h>

#include "core/MathHelpers.h"

namespace telvo {

namespace {

constexpr float NegInf = -std::numeric_limits<float>::infinity();
constexpr double NegInfD = -std::numeric_limits<double>::infinity();
// Below this a sum of squares counts as zero.
constexpr long double Tiny = 1e-5L;
constexpr double MinDistance = 0.1;  // metres
constexpr double SpeechMinDistance = 2, SpeechMaxDistance = 16;
// dB per distance doubling from a slope per decade; the rounded factor is the established one.
constexpr long double PerDoubling = -0.3L;

// False for NaN and for both infinities, so a level stored as NegInf is passed over in later sums
// just like a missing one.
bool Available(double Value) { return std::isfinite(Value); }

// The sums of a least-squares line y = a + s x, in extended precision.
struct TLineSums {
  long double N = 0, Sx = 0, Sxx = 0, Sy = 0, Syy = 0, Sxy = 0;

  void Add(long double X, long double Y) {
    N += 1;
    Sx += X;
    Sxx += X * X;
    Sy += Y;
    Syy += Y * Y;
    Sxy += X * Y;
  }
  // N squared times the variance of x: zero for a single point or when the distances coincide.
  // Slope, Intercept, Decay and Correlation divide by it without a check, so callers test D() >
  // Tiny first. Two points at x = 0 and x = 1 give 2 * 1 - 1 * 1 = 1.
  long double D() const { return N * Sxx - Sx * Sx; }
  long double V() const { return N * Syy - Sy * Sy; }
  long double Cov() const { return N * Sxy - Sx * Sy; }
  long double Slope() const { return Cov() / D(); }
  long double Intercept() const { return (Sy * Sxx - Sx * Sxy) / D(); }
  long double At(long double X) const { return Intercept() + Slope() * X; }
  // The decay per distance doubling and the correlation turned positive for a falling level;
  // ZeroCorrelation is the correlation given when the levels do not vary.
  double Decay() const { return static_cast<double>(PerDoubling * Cov() / D()); }
  double Correlation(double ZeroCorrelation) const {
    // The minus sign makes a falling level correlate positively. Levels without variation would
    // give 0 / 0, hence the substitute value: the bands pass negative infinity for it, the
    // A-weighted and linear sums pass 0.
    return V() <= Tiny ? ZeroCorrelation : static_cast<double>(-Cov() / std::sqrt(D() * V()));
  }
};

// 10 log10 of the energy sum of Levels[b] + Weights[b] over bands First .. Last.
template <typename TLevels>
double EnergySum(const TLevels& Levels, const TFreqArr* Weights, int First, int Last) {
  // Levels add as energies: two bands of 60 dB give 63.0 dB, not 120. A null Weights means an
  // unweighted sum.
  long double E = 0;
  for (int B = First; B <= Last; ++B)
    E += DBToEnergyExt(static_cast<long double>(Levels[B]) + (Weights ? (*Weights)[B] : 0.0));
  return static_cast<double>(10 * std::log10(E));
}

// V is evaluated before the call, whatever Ok says. Callers therefore repeat the condition in the
// argument, so that a line with D() = 0 is not evaluated.
float ValueOrNegInf(bool Ok, long double V) { return Ok ? static_cast<float>(V) : NegInf; }

}  // namespace

bool CalculateDL2(TDL2_STI_Curves& C, const TViewParameterSet& View,
                  const std::vector<TDL2Receiver>& Receivers, const TDL2Sources& S) {
  const size_t N = Receivers.size();
  C.DL2Array.assign(N, DL2Entry{});
  C.DL2RMin = std::numeric_limits<float>::infinity();
  C.DL2RMax = NegInf;
  for (size_t K = 0; K < N; ++K) {
    const double R = Distance(Receivers[K].Position, C.DL2RelativeSourcePosition);
    // The logarithm of the distance goes to negative infinity at the source, so one receiver this
    // close ends the whole calculation rather than being skipped.
    if (R < MinDistance) {
      C.STIExists = false;
      C.DL2Array.clear();
      return false;
    }
    C.DL2RMin = std::min(C.DL2RMin, static_cast<float>(R));
    C.DL2RMax = std::max(C.DL2RMax, static_cast<float>(R));
    DL2Entry& E = C.DL2Array[K];
    E.ReceiverDescription = fmt::format("R{} at {}", Receivers[K].UserNumber,
                                        S.DistanceText ? S.DistanceText(R) : std::to_string(R));
    E.LinDistance = static_cast<float>(R);
    E.LogDistance = static_cast<float>(std::log10(R));
  }

  const int ISPL = View.GetViewRoomAcouParameterIndex("SPL");
  const int ISTI = View.GetViewRoomAcouCrossParameterIndex("STI(Male)");
  // This exit leaves DL2Array filled with descriptions and distances, unlike the exits for a close
  // receiver and for an exception, which empty it.
  if (ISPL < 0 || (!S.MeasuredInFocus && !S.OmniPointSource)) return false;
  alignas(double) TFreqArr P = S.MeasuredInFocus ? S.MeasurementSourcePower : S.OmniPower;
  C.STIExists = ISTI >= 0 && S.SpeechPointSource;
  // Speech power replaces the power chosen above, even when that came from a measurement. P is
  // what the accumulation loop takes off the band levels before summing them.
  if (C.STIExists) P = S.SpeechPower;

  try {
    // Accumulation.
    TLineSums Sti;
    TLineSums Band[9];
    TLineSums SumA, SumLin;  // y of SumLin is the unweighted level
    for (size_t K = 0; K < N; ++K) {
      DL2Entry& E = C.DL2Array[K];
      const TParserResults& Rec = *Receivers[K].Results;
      const long double X = E.LogDistance;
      if (C.STIExists) {
        // The checked access throws when a record holds fewer values than the view has entries.
        // The handler at the end then empties DL2Array and the function returns false.
        E.STICurve = Rec.CrossParameterResult.at(static_cast<size_t>(ISTI));
        if (Available(E.STICurve)) Sti.Add(E.LinDistance, E.STICurve);
      }
      const TSFreqArr& SPL = Rec.FreqParameterResult.at(static_cast<size_t>(ISPL));
      bool AllSix = true;
      for (int B = 1; B <= 8; ++B) {
        const bool Ok = Available(SPL[B]);
        E.SPLCurve[B] = Ok ? SPL[B] : NegInf;
        if (Ok) Band[B].Add(X, SPL[B]);
        if (B >= 2 && B <= 7) AllSix = AllSix && Ok;
      }
      // A sum over fewer bands would read too low and bend the line, so one missing band from 125
      // to 4000 Hz takes the receiver out of both sums. A gap at 63 or 8000 Hz does not matter
      // here, and the bands that are present have already joined their own lines.
      if (!AllSix) {
        E.SPL_ACurve = E.SPL_LinCurve = NegInf;
        continue;
      }
      alignas(double) TFreqArr T;
      for (int B = 2; B <= 7; ++B) T[B] = SPL[B] - P[B];
      E.SPL_ACurve = static_cast<float>(EnergySum(T, &S.AWeighting, 2, 7));
      E.SPL_LinCurve = static_cast<float>(EnergySum(T, nullptr, 2, 7));
      SumA.Add(X, E.SPL_ACurve);
      SumLin.Add(X, E.SPL_LinCurve);
    }

    // Regression curves at every receiver.
    const bool LinesA = SumA.N >= 2 && SumA.D() > Tiny;
    const bool StiLine = C.STIExists && Sti.N > 1 && Sti.D() > Tiny;
    for (DL2Entry& E : C.DL2Array) {
      for (int B = 1; B <= 8; ++B) {
        const bool Line = Band[B].N >= 2 && Band[B].D() > Tiny;
        E.DL2Curve[B] = ValueOrNegInf(Line, Line ? Band[B].At(E.LogDistance) : 0);
      }
      E.DL2_ACurve = ValueOrNegInf(LinesA, LinesA ? SumA.At(E.LogDistance) : 0);
      E.DL2_LinCurve = ValueOrNegInf(LinesA, LinesA ? SumLin.At(E.LogDistance) : 0);
      E.STIregressionCurve = ValueOrNegInf(StiLine, StiLine ? Sti.At(E.LinDistance) : 0);
    }
    C.STI_Nearest = C.PrivacyDistance = C.DistractionDistance = NegInf;
    if (C.STIExists && Sti.N > 1) {
      float Nearest = std::numeric_limits<float>::infinity();
      // The strict comparison keeps the first of several equally near receivers. This needs no
      // fitted line, so the value is given even when the receivers share one distance.
      for (const DL2Entry& E : C.DL2Array)
        if (Available(E.STICurve) && E.LinDistance < Nearest) {
          Nearest = E.LinDistance;
          C.STI_Nearest = E.STICurve;
        }
      // Points at one distance give no line and so no distances.
      if (StiLine) {
        const auto Where = [&](long double Sti0) {
          // Solves the line for the distance at which the STI reaches Sti0. With intercept 0.7 and
          // slope -0.05 per metre, 0.5 is reached at 4 m and 0.2 at 10 m. A flat line divides by
          // zero and a rising one can give a negative distance; both end as NegInf.
          const long double R = (Sti0 - Sti.Intercept()) / Sti.Slope();
          return std::isfinite(R) && R > 0 ? static_cast<float>(R) : NegInf;
        };
        C.PrivacyDistance = Where(0.2L);
        C.DistractionDistance = Where(0.5L);
      }
    }

    // Free field of the job's sources.
    const TFreqArr& SP = S.JobPower;
    for (DL2Entry& E : C.DL2Array) {
      const double R = std::pow(10.0, static_cast<double>(E.LogDistance));
      alignas(double) TFreqArr FF;
      for (int B = 1; B <= 8; ++B) {
        // Spherical spreading: the power is divided over a sphere of radius R, which takes off
        // 11.0 dB at 1 m and 23.0 dB at 4 m.
        FF[B] = SP[B] - 10 * std::log10(4 * M_PI * R * R);
        E.SPLFreeFieldCurve[B] = static_cast<float>(FF[B]);
      }
      E.SPL_AFreeFieldCurve = static_cast<float>(EnergySum(FF, &S.AWeighting, 2, 7));
      E.SPL_LinFreeFieldCurve = static_cast<float>(EnergySum(FF, nullptr, 2, 7));
      E.SPL_A8KhzFreeFieldCurve = static_cast<float>(EnergySum(FF, &S.AWeighting, 2, 8));
    }

    // Decay rates per band and of the sums.
    for (int B = 1; B <= 8; ++B) {
      const bool Ok = Band[B].N >= 2 && Band[B].D() > Tiny;
      // PerDoubling turns the slope per decade into a positive rate: -20 dB per decade becomes 6
      // dB per doubling.
      C.DL2[B] = Ok ? Band[B].Decay() : NegInfD;
      C.DL2Correlation[B] = Ok ? Band[B].Correlation(NegInfD) : NegInfD;
    }
    const auto NoSpeech = [&] {
      for (DL2Entry& E : C.DL2Array) E.DL2_A8KhzCurve = NegInf;
      C.DL2A8kHz = C.LpA8kHz_S4m = C.ComfortDistance = NegInf;
    };
    // Also true with fewer than two complete receivers. The band results formed just above are
    // then withdrawn as well, even where a band had enough points for a line of its own.
    if (SumA.D() <= Tiny) {
      for (int B = 1; B <= 8; ++B) C.DL2[B] = C.DL2Correlation[B] = NegInfD;
      C.DL2A = C.DL2ACorrelation = C.DL2Lin = C.DL2LinCorrelation = NegInfD;
      NoSpeech();
    } else {
      C.DL2A = SumA.Decay();
      C.DL2ACorrelation = SumA.Correlation(0);
      C.DL2Lin = SumLin.Decay();
      C.DL2LinCorrelation = SumLin.Correlation(0);

      // Speech decay over the receivers 2 .. 16 m from the source, on absolute levels.
      if (C.STIExists) {
        TLineSums Speech;
        for (DL2Entry& E : C.DL2Array) {
          bool AllSeven = true;
          for (int B = 2; B <= 8; ++B) AllSeven = AllSeven && Available(E.SPLCurve[B]);
          if (!AllSeven || E.LinDistance < SpeechMinDistance || E.LinDistance > SpeechMaxDistance) {
            E.SPL_A8KhzCurve = NegInf;
            continue;
          }
          // Uses SPLCurve while it still holds absolute levels; the subtraction of the job's power
          // further down must not move ahead of this.
          E.SPL_A8KhzCurve = static_cast<float>(EnergySum(E.SPLCurve, &S.AWeighting, 2, 8));
          Speech.Add(E.LogDistance, E.SPL_A8KhzCurve);
        }
        if (Speech.N < 2 || Speech.D() <= Tiny) {
          NoSpeech();
        } else {
          for (DL2Entry& E : C.DL2Array)
            E.DL2_A8KhzCurve = static_cast<float>(Speech.At(E.LogDistance));
          C.DL2A8kHz = static_cast<float>(Speech.Decay());
          C.LpA8kHz_S4m = static_cast<float>(Speech.At(std::log10(4.0L)));
          // The distance at which the speech line falls to 45 dB. With intercept 60 and slope -20
          // the exponent is 0.75, which gives 5.6 m.
          C.ComfortDistance =
              static_cast<float>(std::pow(10.0L, (45 - Speech.Intercept()) / Speech.Slope()));
        }
      }
    }

    // Levels relative to the job's band powers.
    const double RefA = EnergySum(SP, &S.AWeighting, 2, 7);
    const double RefLin = EnergySum(SP, nullptr, 2, 7);
    for (DL2Entry& E : C.DL2Array) {
      for (int B = 1; B <= 8; ++B) {
        E.SPLCurve[B] -= static_cast<float>(SP[B]);
        E.DL2Curve[B] -= static_cast<float>(SP[B]);
        E.SPLFreeFieldCurve[B] -= static_cast<float>(SP[B]);
      }
      // SPL_ACurve and SPL_LinCurve are left alone because P was taken off their bands before
      // summing. The two sums up to 8000 Hz stay absolute.
      E.SPL_AFreeFieldCurve -= static_cast<float>(RefA);
      E.SPL_LinFreeFieldCurve -= static_cast<float>(RefLin);
    }
  } catch (const std::exception&) {
    C.DL2Array.clear();
    return false;
  }
  return true;
}

}  // namespace telvo
