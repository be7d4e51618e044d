/*
 * Derives octave-band parameters, decay curves and speech indices from a measured impulse response
 * and reports them as a window caption and a text memo. The response is prepared first:
 * SetMeasuredChannels stores the samples and rate, which the onset search and the air correction
 * then read. DeriveMeasuredParameters passes the bands through a TParameterDerivation into
 * TMeasuredResults, which the caption and the memo read. These results are also state between
 * calls, because histograms, truncations and band values stored there let a later call analyse
 * just the bands marked as changed. The binaural values are calculated apart, from the same
 * response and the largest truncation.
 */
#include "measurement/MeasuredResponse.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <span>

#include "audio/WaveObject.h"
#include "calc/DecayRoutines.h"
#include "calc/SpeechIntelligibility.h"
#include "core/TextHelpers.h"
#include "measurement/DecayAnalysis.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/QuvFilters.h"
#include "parameters/SignalRoutines.h"
#include "parameters/ViewParameterSet.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"

namespace telvo {
namespace {

// The mark for a value not derived. It is tested both by equality and with isfinite, so it must
// not be a finite number.
constexpr float NegInf = UndefinedResult;

// 10 log10 with -999 for values at or below 0.
double Lg10Level(double X) { return X > 0 ? 10 * std::log10(X) : -9990.0; }

std::string BandFrequencyText(int Band) { return std::to_string(OctaveBandFrequencies[Band]); }

// The T30 row of the calculate layout, for the curve titles.
float RowValue(const TParameterDerivation& D, int Row, int Band) {
  // A layout without this row gives a null slot, which is read as not derived.
  const TSFreqArr* Values = D.FreqSlot(Row);
  return Values != nullptr ? (*Values)[Band] : NegInf;
}

// The broad-band distortion-to-noise ratio: the energy per sample before the direct sound
// (from 202 ms ahead of the onset to the guard below) against the energy per sample after the
// truncation.
float DistortionToNoise(const std::vector<float>& Squared, int Onset, int SampleRate,
                        int TruncBroad, double LowestFrequency) {
  // At 48000 Hz the window starts 9696 samples before the onset, or at sample 0 when the onset
  // comes earlier than that.
  const int A = std::max(Onset - static_cast<int>(std::nearbyint(0.202 * SampleRate)), 0);
  // A sweep's response rings before its onset as a band-pass of the sweep's range does: for
  // about two periods of the lowest frequency, far above the noise of a clean measurement. That
  // ringing is no distortion, so the window ends before it (at least 2 ms before the onset).
  const double Guard = std::max(0.002, LowestFrequency > 0 ? 2 / LowestFrequency : 0.0);
  // With a lowest frequency of 44.5 Hz the guard is 2 / 44.5 = 0.045 s, so at 48000 Hz the window
  // ends 2157 samples before the onset. Above 1000 Hz the 2 ms minimum takes over.
  const int C = std::max(Onset - static_cast<int>(std::nearbyint(Guard * SampleRate)), 0);
  double Distortion = -std::numeric_limits<double>::infinity();
  // A window of 5 ms or less is too short for a mean. Distortion then stays at negative infinity
  // and the function returns the mark for not derived; an onset close to the start of the
  // recording ends up here.
  if (static_cast<double>(C - A - 1) / SampleRate > 0.005) {
    double Sum = 0;
    for (int K = A; K <= C && K < static_cast<int>(Squared.size()); ++K)
      Sum += Squared[static_cast<std::size_t>(K)];
    Distortion = Sum / (C - A - 1);
  }
  double Tail = 0;
  // The clamp lets a truncation outside the recording pass. At the very end no tail is left, its
  // energy is 0 and the ratio is not derived.
  const int From = std::clamp(TruncBroad, 0, static_cast<int>(Squared.size()));
  for (std::size_t K = static_cast<std::size_t>(From); K < Squared.size(); ++K) Tail += Squared[K];
  if (Squared.size() > static_cast<std::size_t>(From))
    Tail /= static_cast<double>(Squared.size() - static_cast<std::size_t>(From));
  if (std::isfinite(Distortion) && Tail > 0)
    return static_cast<float>(10 * std::log10(Distortion / Tail));
  return NegInf;
}

}  // namespace

namespace {

// The values of band b before it is derived.
// The highest octave band whose filter a rate can hold (the band filters need a rate above
// 2 sqrt 2 times the band's centre), 0 when none: a recording at 22.05 kHz has no 8 kHz band.
int HighestBandForRate(double SampleRate) {
  // The limit rises with the band, so the last band that passes is the highest one. At 22.05 kHz
  // the 4 kHz band, which needs about 11.3 kHz, passes and the 8 kHz band, which needs about 22.6
  // kHz, does not: the result is 7.
  int Last = 0;
  for (int b = 1; b <= 8; ++b)
    if (static_cast<long double>(SampleRate) >
        2 * std::sqrt(2.0L) * static_cast<long double>(OctaveBandFrequenciesExact[b]))
      Last = b;
  return Last;
}

// Three ways of counting meet here: the value tables are indexed by the band itself, the curves,
// histograms and titles by band - 1, and the modulation table by band - 2, because it begins with
// band 2. ResponseLength set to 0 also tells the next derivation that the band has no energies to
// feed again.
void ResetBand(TMeasuredResults& Results, int b) {
  const auto u = static_cast<std::size_t>(b);
  for (TSFreqArr* A :
       {&Results.Peak2Noise, &Results.FDecayRange, &Results.FSPL, &Results.FT30, &Results.SPL2Noise,
        &Results.NoiseLevel, &Results.FSPL_Chan2, &Results.DeltaFSPL})
    (*A)[b] = NegInf;
  Results.ResponseLength[b] = 0;
  Results.DecayFound[u] = Results.NoiseFound[u] = false;
  Results.Indextrunc[u] = 0;
  Results.MissingEnergy[b] = 0;
  Results.FloorLevels[b] = -150;
  Results.MTFLevel[b] = NegInf;
  if (b >= 2)
    for (auto& Row : Results.MTF) Row[u - 2] = {};
  Results.DecayCurves[u - 1].clear();
  Results.Histograms[u - 1].clear();
  Results.CurveTitles[u - 1].clear();
}

}  // namespace

void DeriveMeasuredParameters(const TMeasuredResponse& R,
                              const TTelvoParametersDefinitions& CalcDefinitions,
                              const TTelvoParametersDefinitions& ViewDefinitions,
                              const TMeasuredDerivationSettings& Settings,
                              TMeasuredResults& Results) {
  // Bands above what the rate holds are left without values, as bands outside the chosen ones.
  const int LastBand = std::min(R.LastBand, HighestBandForRate(R.SampleRate));
  // Without an earlier derivation the chosen bands are all marked, otherwise just those flagged in
  // UpdateBands. Element 0 is not used.
  std::array<bool, 9> Marked{};
  bool AnyMarked = false;
  for (int b = std::max(R.FirstBand, 1); b <= std::min(LastBand, 8); ++b)
    AnyMarked |= Marked[static_cast<std::size_t>(b)] =
        !Results.Derived || Results.UpdateBands[static_cast<std::size_t>(b)];
  // With nothing to derive, the results stay as they are, Derived included, so a repeated call
  // costs little.
  if (!AnyMarked) return;

  TParameterDerivation D(CalcDefinitions);
  // Bands kept from the last derivation need its band values in the same layout.
  const bool Full = !Results.Derived || Results.CalcResults.FreqParameterResult.size() !=
                                            D.ParserResults().FreqParameterResult.size();
  // Kept values are copied back row by row further down. If the number of rows has changed, they
  // would land under other parameters, so the bands are then marked anew for a complete
  // derivation.
  if (Full) {
    for (int b = 1; b <= 8; ++b)
      Marked[static_cast<std::size_t>(b)] = b >= R.FirstBand && b <= LastBand;
    Results.MTF = {};
  }
  for (int b = 1; b <= 8; ++b)
    if (Full || Marked[static_cast<std::size_t>(b)]) ResetBand(Results, b);
  // Cleared before the early returns below, so that a derivation which stops halfway makes the
  // next one start from nothing.
  Results.Derived = false;
  Results.IndexTruncMax = 0;
  Results.Distortion2NoiseBroad = NegInf;

  const int NSamples = R.NSamples;
  const int NChannels = static_cast<int>(R.ReSampsSrc.size());
  if (NSamples <= 0 || NChannels == 0 || R.SampleRate <= 0) return;
  const double SampleRate = R.SampleRate;
  // A manual onset wins from sample 0 up; a negative number means that none is set.
  const int O = R.Manual_t_Zero_SampleNo >= 0 ? R.Manual_t_Zero_SampleNo : R._t_Zero_SampleNo;
  const bool Gated = R.GateDirectSound != GateNone;
  // The length of the gate in samples, counted from the onset: 5 ms at 48000 Hz are 240.
  const int G = Gated ? static_cast<int>(std::nearbyint(SampleRate * R.IMSRTime)) : 0;
  if (Gated && (G < 0 || O < 0 || O >= NSamples)) return;

  // The decay parameters (the two reverberation types) with their regression levels.
  std::vector<int> DecayParams;
  const auto& Params = CalcDefinitions.RoomAcouParameterArray;
  for (std::size_t K = 0; K < Params.size(); ++K)
    if (IsReverberationType(Params[K].ParameterType)) DecayParams.push_back(static_cast<int>(K));

  std::vector<double> Band;
  std::vector<float> Squared, Squared2;
  // Length counts from the onset, as Indextrunc does, so O is added to make it an index into the
  // channel.
  auto AddResponse = [&](int b, int Length) {
    const auto Onset = static_cast<float>(O / SampleRate);
    D.AddImpulseResponse(b, static_cast<float>(1 / SampleRate), R.ReSampsSrc, NSamples, Onset,
                         Onset, Length + O, R.pressureGainFactors, R.pressureGainFactorsFig8,
                         R.RampStepPerSample, R.CorrectForAirAbs, R.IRType);
  };

  for (int b = 1; b <= 8; ++b) {
    const auto u = static_cast<std::size_t>(b - 1);
    // D is new in each call and knows nothing of a band that is not analysed again. The stored
    // histogram and truncation stand in for the analysis; a band that failed last time has
    // ResponseLength 0 and is passed over.
    if (!Marked[static_cast<std::size_t>(b)]) {
      // A band kept from the last derivation feeds its energies again, for the values across
      // the bands.
      if (!Gated && Results.ResponseLength[b] > 0) {
        const std::vector<float>& E = Results.Histograms[u];
        D.CalculateGravity(E, 0, b, R.BinWidth);
        AddResponse(b, Results.Indextrunc[static_cast<std::size_t>(b)]);
      }
      continue;
    }
    // The flag goes down before the analysis, so a band without a usable decay also counts as
    // treated.
    Results.UpdateBands[static_cast<std::size_t>(b)] = false;
    const double Centre = OctaveBandFrequenciesExact[b];
    // The squared, calibrated band signal of channel C: the whole channel, or the gate from the
    // onset extended by zeros for the filter's decay.
    auto BandSquares = [&](int C, double Gain, std::vector<float>& Out) {
      const std::vector<double>& Src = R.ReSampsSrc[static_cast<std::size_t>(C)];
      if (Gated) {
        // The filter of a low band rings longer, so the padding halves from band to band: 100 ms
        // or 4800 samples at 48000 Hz for band 1, 2400 for band 2. Without it the end of the band
        // signal would be cut off.
        const int Pad = static_cast<int>(std::nearbyint(0.1 / std::ldexp(1.0, b - 1) * SampleRate));
        Band.assign(static_cast<std::size_t>(G + Pad + 1), 0.0);
        // Both limits keep the range inside the channel, even when it is shorter than the first
        // one or ends within the gate.
        const auto From = std::min(static_cast<std::size_t>(O), Src.size());
        const std::size_t Count = std::min(static_cast<std::size_t>(G) + 1, Src.size() - From);
        BandFilterSignal(std::span<const double>(Src).subspan(From, Count), Band, false, Centre,
                         SampleRate, 0.5);
      } else {
        Band.resize(Src.size());
        BandFilterSignal(Src, Band, false, Centre, SampleRate, 0.5);
      }
      Out.resize(Band.size());
      double Peak = 0;
      for (std::size_t K = 0; K < Band.size(); ++K) {
        const double V = Band[K] * Gain;
        Out[K] = static_cast<float>(V * V);
        // The peak is that of the calibrated pressure before squaring; the floor calculation
        // squares it itself.
        Peak = std::max(Peak, std::fabs(V));
      }
      return Peak;
    };
    // Only the first channel is analysed for the decay; every channel goes to the energies.
    const auto FloorLevel = static_cast<float>(
        Lg10Level(std::pow(BandSquares(0, R.pressureGainFactors[b], Squared), 2)) - 150);
    // The floor lies 150 dB below the band's peak: a peak of 0.1 is -20 dB and gives -170. The
    // same call of BandSquares has filled Squared with the first channel, on which the rest of
    // this loop works.
    Results.FloorLevels[b] = FloorLevel;

    // A gated direct sound has a level but no decay, so the band ends here, without histogram,
    // truncation or curve.
    if (Gated) {
      float Level = NegInf;
      // The range includes the padding, so the energy that the filter carries past the gate is
      // counted.
      BandLevelOfRange(Squared, 0, static_cast<int>(Squared.size()) - 1, Level);
      Results.FSPL[b] = Level;
      if (R.GateDirectSound == Gate2Channel && NChannels >= 2) {
        // The second channel is calibrated as the band curves show it.
        BandSquares(
            1, R.IRType == mrOmniAnd8 ? R.pressureGainFactorsFig8[b] : R.pressureGainFactors[b],
            Squared2);
        BandLevelOfRange(Squared2, 0, static_cast<int>(Squared2.size()) - 1, Level);
        Results.FSPL_Chan2[b] = Level;
        Results.DeltaFSPL[b] = Results.FSPL[b] - Level;
      } else {
        // Positive infinity says that there is no second channel to compare with, as distinct from
        // a level not derived.
        Results.DeltaFSPL[b] = std::numeric_limits<float>::infinity();
      }
      Results.CurveTitles[u] = "Curve unavailable at " + BandFrequencyText(b) + "Hz";
      continue;
    }
    bool DecayOK = false, NoiseOK = false;
    int TruncAuto = 0;
    float Noise = NegInf;
    AnalyseDecayOfSquaredResponse(Squared, R._peak_SampleNo, R.t_EndSamplesNo, R.SampleRate, b,
                                  FloorLevel, Settings.DecaySlopeRatioInPercent, DecayOK, NoiseOK,
                                  TruncAuto, Noise);
    // A manual truncation from 0 up replaces the automatic one. Both count from the start of the
    // recording; the onset is taken off below.
    const int T = R.IndexTruncManual[static_cast<std::size_t>(b)] >= 0
                      ? R.IndexTruncManual[static_cast<std::size_t>(b)]
                      : TruncAuto;
    Results.DecayFound[static_cast<std::size_t>(b)] = DecayOK;
    Results.NoiseFound[static_cast<std::size_t>(b)] = NoiseOK;
    if (NoiseOK) Results.NoiseLevel[b] = Noise;
    const double s = SampleRate * R.BinWidth;
    // The number of whole bins between onset and truncation. At 48000 Hz with bins of 10 ms, s is
    // 480; T = 24000 and O = 2400 give 21601 / 480, so 45 bins.
    const int n0 = s > 0 ? static_cast<int>((T - O + 1) / s) : 0;
    // A manual truncation does not help a band whose decay was not found. ResponseLength keeps the
    // 0 from ResetBand, so the next derivation does not feed this band.
    if (!DecayOK || n0 < 1 || O < 0) {
      Results.Indextrunc[static_cast<std::size_t>(b)] = 0;
      Results.CurveTitles[u] = "Curve unavailable at " + BandFrequencyText(b) + "Hz";
      continue;
    }
    int n = n0;
    // Back from bins to samples, 45 * 480 = 21600 in the example above, and limited so that O +
    // Length still lies inside the recording.
    const int Length = std::min(static_cast<int>(n * s), NSamples - 1 - O);
    Results.Indextrunc[static_cast<std::size_t>(b)] = Length;

    // The energy histogram from the onset, corrected for air absorption per bin.
    TDynSignalArr E(static_cast<std::size_t>(n) + 1, 0.0f);
    double LargestSquare = 0;
    // Length is included, so in the example sample 21600 falls into bin 45, the extra last one.
    // The minimum catches a quotient that rounding pushes past n.
    for (int K = 0; K <= Length; ++K) {
      const float V = Squared[static_cast<std::size_t>(O + K)];
      E[static_cast<std::size_t>(std::min(static_cast<int>(K / s), n))] += V;
      LargestSquare = std::max(LargestSquare, static_cast<double>(V));
    }
    // The exponent grows by the same amount per second as the sample ramp of
    // MeasuredAirCorrection, so histogram and samples are corrected alike. Base 10 suits energies;
    // CalcBinauralIACC uses its square root for pressures.
    if (R.CorrectForAirAbs)
      for (int K = 0; K <= n; ++K)
        E[static_cast<std::size_t>(K)] *= static_cast<float>(
            std::pow(10.0, K * R.AirAttenuationCorrection[b] * 344 * R.BinWidth));
    // An extra bin without energy is dropped, since it would put a logarithm of 0 at the end of
    // the decay.
    if (n > 1 && E[static_cast<std::size_t>(n)] <= 0) --n;

    float NoisePerBin = 0;
    if (NoiseOK) {
      // Noise is a level per sample and the histogram holds sums per bin: -60 dB with 480 samples
      // in a bin gives 0.000001 * 480 = 0.00048.
      NoisePerBin = static_cast<float>(std::pow(10.0, Noise / 10.0) * s);
      Results.Peak2Noise[b] = static_cast<float>(Lg10Level(LargestSquare) - Noise);
    }
    // The copy is taken before E is integrated in place below. It feeds the band again in later
    // derivations, which needs the energy of the single bins.
    Results.Histograms[u].assign(E.begin(), E.begin() + n + 1);
    D.CalculateGravity(Results.Histograms[u], 0, b, R.BinWidth);
    // The modulation table has no row for band 1. The samples run from the onset to the
    // truncation, both included.
    if (b > 1) {
      const TDynSignalArr Samples(Squared.begin() + O, Squared.begin() + O + Length + 1);
      float Level = 0;
      CalcModulationTransfer(Samples, Length + 1, b, static_cast<float>(1 / SampleRate),
                             Results.MTF, Level);
      Results.MTFLevel[b] = Level;
    }
    // A negative index means that the layout lacks this parameter. The echo calculation needs the
    // energies of the bins, so it must come before the integration.
    if (D.IndexDietsch >= 0) {
      float Step = 0;
      int ArrayLength = 0;
      TDynSignalArr Curve;
      D.ParserResults().FreqParameterResult[static_cast<std::size_t>(D.IndexDietsch)][b] =
          CalcDietschEcho(E, Step, ArrayLength, Curve, false, R.BinWidth, 0);
    }
    // Schroeder integration with the noise floor taken out; the decay range before the levels.
    bool Correctable = true;
    double Missing = 0;
    const int TruncFromOnset = T - O;
    const float NoiseScale =
        TruncFromOnset > 0 ? static_cast<float>(R.t_EndSamplesNo - TruncFromOnset) / TruncFromOnset
                           : 0.0f;
    // From here on E holds decay values instead of the energies of single bins, so code that needs
    // those energies belongs above this line.
    BackwardIntegrateDecay(n, n, 1, E, true, NoisePerBin, NoiseScale, Correctable, Missing);
    Results.MissingEnergy[b] = Missing;
    // The range is read while E is still linear. The loop below turns elements 0 to n - 1 into
    // levels and leaves element n linear, so after it the difference would be wrong.
    Results.FDecayRange[b] =
        static_cast<float>((Lg10Level(E[0]) - Lg10Level(E[static_cast<std::size_t>(n)])));
    for (int K = 0; K < n; ++K)
      E[static_cast<std::size_t>(K)] =
          static_cast<float>(Lg10Level(E[static_cast<std::size_t>(K)]));
    // One integrated curve serves all the decay parameters; they differ in the two levels handed
    // to the regression.
    for (const int P : DecayParams) {
      float NonLinearity = 0, Time = 0;
      CalcDecayRegression(E, 0, n, NonLinearity, Time, R.BinWidth,
                          Params[static_cast<std::size_t>(P)].SingleArray[0],
                          Params[static_cast<std::size_t>(P)].SingleArray[1]);
      D.InsertReverberationValue(P, b, Time, NonLinearity);
    }
    // The title reads the T30 row, so it must follow the loop that stores the reverberation
    // values.
    Results.CurveTitles[u] =
        "T(30)=" + TrimStr(FloatToStrFixedWidth(10, 2, RowValue(D, D.IndexT30, b))) + " s at " +
        BandFrequencyText(b) + "Hz";
    std::vector<float>& Curve = Results.DecayCurves[u];
    Curve.resize(static_cast<std::size_t>(n));
    for (int K = 0; K < n; ++K) {
      const float L = E[static_cast<std::size_t>(K)];
      // Lg10Level gives -9990 for a bin without energy, which would ruin the scale of a drawing;
      // such points are put on the band's floor.
      Curve[static_cast<std::size_t>(K)] = L <= -150 ? FloorLevel : L;
    }
    AddResponse(b, Length);
    // Seconds from the start of the recording, not from the onset. A value above 0 also marks the
    // band as one that can be fed again.
    Results.ResponseLength[b] = static_cast<float>((Length + O + 1) / SampleRate);
  }
  for (int b = 1; b <= 8; ++b)
    Results.IndexTruncMax =
        std::max(Results.IndexTruncMax, Results.Indextrunc[static_cast<std::size_t>(b)]);

  // Broad band: truncation of the raw first channel and the distortion-to-noise ratio.
  {
    // Neither filtered nor calibrated: the ratio below compares two parts of the same signal, so a
    // common gain cancels out. Squared is reused because the bands are finished with it.
    Squared.resize(static_cast<std::size_t>(NSamples));
    for (int K = 0; K < NSamples; ++K) {
      const double V = R.ReSampsSrc[0][static_cast<std::size_t>(K)];
      Squared[static_cast<std::size_t>(K)] = static_cast<float>(V * V);
    }
    bool DecayOK = false, NoiseOK = false;
    int TruncAuto = 0;
    float Noise = NegInf;
    const float FloorLevel = LastBand >= 1 ? Results.FloorLevels[std::min(LastBand, 8)] : -150;
    AnalyseDecayOfSquaredResponse(Squared, R._peak_SampleNo, R.t_EndSamplesNo, R.SampleRate, 0,
                                  FloorLevel, Settings.DecaySlopeRatioInPercent, DecayOK, NoiseOK,
                                  TruncAuto, Noise);
    Results.DecayFound[0] = DecayOK;
    Results.NoiseFound[0] = NoiseOK;
    // Element 0 of the manual truncations belongs to the broad band.
    Results.IndexTruncBroad = R.IndexTruncManual[0] >= 0 ? R.IndexTruncManual[0] : TruncAuto;
    if (DecayOK)
      Results.Distortion2NoiseBroad =
          DistortionToNoise(Squared, O, R.SampleRate, Results.IndexTruncBroad,
                            OctaveBandFrequencies[std::clamp(R.FirstBand, 1, 8)] *
                                0.707106781186547524);
  }

  TParserResults& Calc = D.ParserResults();
  if (Gated) {
    // Only the level of the direct sound; no decay.
    for (int b = 1; b <= 8; ++b) {
      // The derivation is not run for a gated response, so the levels are put into its table by
      // hand, provided that the layout has a row for them.
      if (TSFreqArr* SPL = D.FreqSlot(D.IndexSPL)) (*SPL)[b] = Results.FSPL[b];
      Results.SPL2Noise[b] = Results.NoiseFound[static_cast<std::size_t>(b)]
                                 ? Results.FSPL[b] - Results.NoiseLevel[b]
                                 : NegInf;
      Results.FDecayRange[b] = NegInf;
    }
    Results.Derived = false;  // a later derivation starts afresh
    const TViewParameterSet View(ViewDefinitions);
    View.ReadViewParameterSet(Calc, Results.ParserResults);
    return;
  }

  // The band values stored so far; a band kept from the last derivation takes its own back.
  for (int b = 1; b <= 8; ++b)
    if (!Full && !Marked[static_cast<std::size_t>(b)] && b >= R.FirstBand && b <= LastBand)
      for (std::size_t P = 0; P < Calc.FreqParameterResult.size(); ++P)
        Calc.FreqParameterResult[P][b] = Results.CalcResults.FreqParameterResult[P][b];
  // Stored before DeriveParameters changes the table. A band kept next time needs these values as
  // input; its finished values would go through the derivation twice.
  Results.CalcResults.FreqParameterResult = Calc.FreqParameterResult;
  for (int b = 1; b <= 8; ++b)
    D.DeriveParameters(Results.MissingEnergy, R.BackGroundNoise, Results.ResponseLength,
                       static_cast<float>(1 / SampleRate), static_cast<float>(O / SampleRate), b,
                       true, Settings.MeasurementSourcePower);
  Results.Derived = true;
  // The levels and reverberation times exist in the table after the loop above, and the speech
  // indices below read them from Results.
  for (int b = 1; b <= 8; ++b) {
    Results.FSPL[b] = RowValue(D, D.IndexSPL, b);
    Results.FT30[b] = RowValue(D, D.IndexT30, b);
    if (Results.NoiseFound[static_cast<std::size_t>(b)])
      Results.SPL2Noise[b] = Results.FSPL[b] - Results.NoiseLevel[b];
  }
  // The speech indices need level and reverberation time per band. In a layout that lacks either
  // row they are not calculated.
  if (D.IndexSPL >= 0 && D.IndexT30 >= 0) {
    auto Cross = [&](int Index) { return D.CrossSlot(Index); };
    auto Row = [&](int Index) { return D.FreqSlot(Index); };
    TSTIOutputs Out;
    Out.STI = Cross(D.IndexSTI);
    Out.STIFemale = Cross(D.IndexSTIFemale);
    Out.STIMale = Cross(D.IndexSTIMale);
    Out.STIPA = Cross(D.IndexSTIPA);
    Out.RASTI = Cross(D.IndexRASTI);
    Out.STIexp = Cross(D.IndexSTIexp);
    Out.MTINoMasking = Row(D.IndexMTInoMasking);
    Out.MTIMasking = Row(D.IndexMTIMasking);
    // The derivation divides the sums by the band's SPL, which holds the energy of the whole
    // response (the tail beyond the truncation included); the sums cover the response up to the
    // truncation only. Scaled to the SPL, each band's modulation depth is that of its own sums.
    TModulationTable MTF = Results.MTF;
    // The scaling works on a copy. Results.MTF is kept for bands that are not analysed again, and
    // scaling it in place would add up from call to call. A level of -10 dB against -10.5 dB for
    // the sums gives the factor 10^0.05 = 1.12.
    for (int b = FirstSpeechBand; b < FirstSpeechBand + SpeechBandCount; ++b)
      if (std::isfinite(Results.MTFLevel[b]) && std::isfinite(Results.FSPL[b])) {
        const double Scale = std::pow(10.0, (Results.FSPL[b] - Results.MTFLevel[b]) / 10);
        for (auto& Row : MTF) Row[static_cast<std::size_t>(b - FirstSpeechBand)] *= Scale;
      }
    CalcSTIFromMTF(MTF, Results.FSPL, Results.FT30, R.BackGroundNoise, Out);
  }
  D.DeriveCrossParameters();

  const TViewParameterSet View(ViewDefinitions);
  // The calculation has its own list of parameters. This step brings the values into the order of
  // the view, in which the memo and the caption look them up by index.
  View.ReadViewParameterSet(Calc, Results.ParserResults);
}

void CalcBinauralIACC(const TMeasuredResponse& R, int IndexTruncMax, TSFreqArr& IACC_Early,
                      TSFreqArr& IACC_Late, TSFreqArr& IACC_Total) {
  // Filled before the checks, so a response with one channel returns three tables marked as not
  // derived and no old values.
  IACC_Early.Fill(NegInf);
  IACC_Late.Fill(NegInf);
  IACC_Total.Fill(NegInf);
  if (R.ReSampsSrc.size() < 2 || R.SampleRate <= 0) return;
  const double Rate = R.SampleRate;
  const int O = R.Manual_t_Zero_SampleNo >= 0 ? R.Manual_t_Zero_SampleNo : R._t_Zero_SampleNo;
  // The border between the early and the late part, 80 ms after the onset: 3840 samples at 48000
  // Hz.
  const int E80 = static_cast<int>(std::nearbyint(0.08 * Rate));
  // Count samples from First of a channel at the start of a zeroed vector of Size values,
  // band-filtered time-reversed, with the air-absorption ramp from sample index Shift on.
  auto Part = [&](int Channel, int First, int Count, int Size, int Band, int Shift) {
    std::vector<double> Src(static_cast<std::size_t>(std::max(Size, 0)), 0.0);
    const std::vector<double>& C = R.ReSampsSrc[static_cast<std::size_t>(Channel)];
    // Size is larger than Count where the filter needs room to ring, and the rest stays 0. Indices
    // outside the channel also leave zeros, so a late truncation or a short channel reads nothing
    // invalid.
    for (int K = 0; K < Count && K < Size; ++K)
      if (First + K >= 0 && static_cast<std::size_t>(First + K) < C.size())
        Src[static_cast<std::size_t>(K)] = C[static_cast<std::size_t>(First + K)];
    std::vector<double> Dst(Src.size());
    BandFilterSignal(Src, Dst, false, OctaveBandFrequenciesExact[Band], Rate, 0.5);
    // The square root of 10 is used because these are pressures and the ramp is meant for
    // energies.
    if (R.CorrectForAirAbs)
      for (std::size_t K = 0; K < Dst.size(); ++K)
        Dst[K] *=
            std::pow(std::sqrt(10.0), (static_cast<double>(K) + Shift) * R.RampStepPerSample[Band]);
    return Dst;
  };
  auto IACC = [&](int First, int Count, int Size, int Last, int Band, int Shift) {
    // An empty part stays marked as not derived. This happens to the late part when the truncation
    // comes no later than 80 ms after the onset.
    if (Count <= 0 || Last < 1) return NegInf;
    const std::vector<double> Left = Part(0, First, Count, Size, Band, Shift);
    const std::vector<double> Right = Part(1, First, Count, Size, Band, Shift);
    return static_cast<float>(CalcIACC(Left, Right, 0, 0, (Last + 1) / Rate, Rate, Last + 1));
  };
  for (int b = 1; b <= 8; ++b) {
    // The same padding per band as for the gated direct sound: 0.1 s for band 1, halved with each
    // band above it.
    const int P = static_cast<int>(std::nearbyint(0.1 / std::ldexp(1.0, b - 1) * Rate));
    IACC_Early[b] = IACC(O, E80, E80 + P, E80 + P - 1, b, 0);
    // IndexTruncMax counts from the onset. With 48000 at 48000 Hz the late part starts at O + 3841
    // and takes 44160 samples.
    IACC_Late[b] = IACC(O + E80 + 1, IndexTruncMax - E80, IndexTruncMax - E80 + P,
                        IndexTruncMax - E80, b, E80 + P);
    IACC_Total[b] = IACC(O, IndexTruncMax + 1, IndexTruncMax + P, IndexTruncMax + P - 1, b, 0);
  }
}

TMeasuredMemoFacts CollectMemoFacts(const TViewParameterSet& View,
                                    const TParserResults& ViewResults) {
  TMeasuredMemoFacts F;
  const auto& Entries = View.ViewRoomAcouParameterArray;
  const std::size_t Rows = std::min(Entries.size(), ViewResults.FreqParameterResult.size());
  for (std::size_t P = 0; P < Rows; ++P) {
    if (Entries[P].MeasuredOff) continue;
    const std::string Name = TrimStr(Entries[P].Name);
    const TSFreqArr& V = ViewResults.FreqParameterResult[P];
    for (int b = 1; b <= 8; ++b) {
      // The unit decides and not the name: a parameter whose unit begins with s, in either case,
      // counts as a time. The first finite value is taken whatever it is, later ones when they are
      // larger.
      if (std::isfinite(V[b]) && AsciiUpperCase(Entries[P]._Unit).rfind('S', 0) == 0 &&
          (!std::isfinite(F.MaxReverberation) || V[b] > F.MaxReverberation))
        F.MaxReverberation = V[b];
      // Counted per band, so one parameter missing in three bands adds 3. MTI rows do not count in
      // band 1, since the modulation table begins with band 2.
      if (V[b] == NegInf && !(b == 1 && Name.rfind("MTI", 0) == 0)) ++F.NParmasNotDerived;
      if (b >= 3 && Name.rfind("XI(", 0) == 0 && std::isfinite(V[b]) &&
          (!std::isfinite(F.MaxXIValue) || V[b] > F.MaxXIValue)) {
        F.MaxXIValue = V[b];
        F.MaxXIValueBand = b;
      }
    }
  }
  return F;
}

// The tests run in order of rank, and some outcomes silence later ones. A bent decay curve skips
// the distortion, range, XI and count tests; failed bands skip the last three of these. A
// distortion warning silences neither the range test nor those behind it. Each text goes in front
// of the earlier ones, so distortion 7 dB with a range of 40 dB reads range first and distortion
// second.
std::string MeasuredCaptionWarnings(const TViewParameterSet& View, const TMeasuredResponse& R,
                                    const TMeasuredResults& Results,
                                    const TMeasuredMemoFacts& Facts) {
  // The warnings look at bands 2 to 7 at most, narrowed to the chosen ones; the lowest and the
  // highest octave raise none of those found here.
  const int From = std::max(2, R.FirstBand), To = std::min(7, R.LastBand);
  std::string Caption;
  auto Prepend = [&Caption](const std::string& W) { Caption = W + Caption; };
  auto Bands = [](const std::vector<int>& B) {
    std::string S;
    for (const int b : B) S += (S.empty() ? "" : ", ") + BandFrequencyText(b);
    return S;
  };

  bool Curved = false;
  const int C = View.GetViewRoomAcouParameterIndex("Curvature(C)");
  if (C >= 0 && static_cast<std::size_t>(C) < Results.ParserResults.FreqParameterResult.size()) {
    std::vector<int> Found;
    const TSFreqArr& V = Results.ParserResults.FreqParameterResult[static_cast<std::size_t>(C)];
    // Just bands 5 to 7 are tested, and the loop runs downwards, so the message names the highest
    // one first.
    for (int b = std::min(To, 7); b >= std::max(From, 5); --b)
      if (std::isfinite(V[b]) && V[b] < -15) Found.push_back(b);
    if (!Found.empty()) {
      // The message states the threshold the test uses.
      Prepend("Curvature(C) < -15% for: " + Bands(Found) +
              " Hz band(s) - decay curve bends heavily downwards ");
      Curved = true;
    }
  }
  bool Undecayed = false;
  if (!Curved) {
    if (std::isfinite(Results.Distortion2NoiseBroad) && Results.Distortion2NoiseBroad > 6) {
      Prepend("Distortion/Noise = " + FloatToStrFixed(2, Results.Distortion2NoiseBroad) +
              " dB  - use longer sweep ? - ");
    } else {
      std::vector<int> Missing;
      for (int b = From; b <= To; ++b)
        if (Results.FDecayRange[b] == NegInf) Missing.push_back(b);
      if (!Missing.empty()) {
        Prepend("Unable to derive decay parameters for: " + Bands(Missing) + " Hz band(s) - ");
        Undecayed = true;
      }
    }
  }
  if (!Curved && !Undecayed) {
    // The smallest range wins and the lower band on a tie. At stays 0 when no band has a finite
    // range, and the 45 dB test is then passed over.
    float Smallest = std::numeric_limits<float>::infinity();
    int At = 0;
    for (int b = From; b <= To; ++b)
      if (std::isfinite(Results.FDecayRange[b]) && Results.FDecayRange[b] < Smallest) {
        Smallest = Results.FDecayRange[b];
        At = b;
      }
    // One of these three at most is shown: a short decay range hides the XI warning, and that one
    // hides the count of parameters not derived.
    if (At > 0 && Smallest < 45)
      Prepend("Decay range less than 45 dB (" + FloatToStrFixed(2, Smallest) + " dB) at " +
              BandFrequencyText(At) + " Hz - ");
    else if (std::isfinite(Facts.MaxXIValue) && Facts.MaxXIValue > 10)
      Prepend("WARNING max. XI = " + FloatToStrFixed(2, Facts.MaxXIValue) + " at " +
              BandFrequencyText(Facts.MaxXIValueBand) + " Hz - ");
    else if (Facts.NParmasNotDerived > 0)
      Prepend("WARNING " + std::to_string(Facts.NParmasNotDerived) + " parameter" +
              (Facts.NParmasNotDerived == 1 ? "" : "s") + " could not be derived! - ");
  }
  return Caption;
}

TMicroPhoneReceiver ImpulseResponseTypeFromChannels(int NChannels, bool TypeDefault,
                                                    TMicroPhoneReceiver UserDefined,
                                                    TMicroPhoneReceiver Current) {
  if (!TypeDefault) return UserDefined;
  switch (NChannels) {
    case 1:
      return mrOmni;
    case 2:
      return mrOmniAnd8;
    case 4:
      return mrFirstOrderAmbisonics;
    // Three channels, for instance, point to no type, so the current one is kept.
    default:
      return Current;
  }
}

void MeasuredCalibrationGains(const TFreqArr& SPLRefs, const TFreqArr& SPLFig8Refs,
                              bool CalibFigure8, const TFreqArr& SourcePower, int SampleRate,
                              bool IgnoreCalibration, TFreqArr& Gains, TFreqArr& GainsFig8) {
  // The gain depends on the sampling rate, with 44100 Hz as its reference: at 48000 Hz the factor
  // is 0.91875. It is also applied when the calibration is ignored.
  const double k = SampleRate > 0 ? 44100.0 / SampleRate : 1.0;
  for (int b = 1; b <= 8; ++b) {
    if (IgnoreCalibration) {
      Gains[b] = GainsFig8[b] = k;
      continue;
    }
    // The factor 0.05 turns decibels into a pressure gain: 20 dB in sum give 10.
    Gains[b] = std::pow(10.0, (SPLRefs[b] + SourcePower[b]) * 0.05) * k;
    // The figure-8 reference is relative to the omni gain, which already contains the rate factor,
    // so that factor comes in once. Without such a calibration both gains are equal.
    GainsFig8[b] = CalibFigure8 ? std::pow(10.0, SPLFig8Refs[b] * 0.05) * Gains[b] : Gains[b];
  }
}

void MeasuredAirCorrection(double TempMeasured, double RHMeasured, double ScaleFactor,
                           double TempTarget, double RHTarget, TMeasuredResponse& R) {
  R.CorrectForAirAbs = false;
  // Written as a negation so that NaN is refused as well. The flag is then false and the band
  // values keep what they had, so they may be used only when CorrectForAirAbs is set.
  if (!(ScaleFactor > 0) || R.SampleRate <= 0) return;
  for (int b = 1; b <= 8; ++b) {
    const float f = OctaveBandFrequenciesExact[b];
    // In a scale model one metre stands for ScaleFactor metres. At scale 10 the 1 kHz band was
    // measured at 10 kHz, and the loss per model metre is divided by 10 before it is taken from
    // the loss in the target air.
    R.AirAttenuationCorrection[b] =
        AirAttenuation(TempTarget, RHTarget, f) -
        AirAttenuation(TempMeasured, RHMeasured, static_cast<float>(f * ScaleFactor)) / ScaleFactor;
    R.RampStepPerSample[b] =
        static_cast<float>(344.0 / R.SampleRate * R.AirAttenuationCorrection[b]);
    // One band that differs is enough. Equal air conditions at scale 1 give 0 in each band and
    // leave the correction off.
    if (R.AirAttenuationCorrection[b] != 0) R.CorrectForAirAbs = true;
  }
  const double Band9 = AirAttenuation(TempTarget, RHTarget, 16000.0f) -
                       AirAttenuation(TempMeasured, RHMeasured,
                                      static_cast<float>(16000.0 * ScaleFactor)) /
                           ScaleFactor;
  // The 16 kHz value is calculated apart and does not switch the correction on by itself.
  R.RampStepPerSampleBand9 = static_cast<float>(344.0 / R.SampleRate * Band9);
}

void SetMeasuredChannels(const std::vector<std::vector<double>>& Channels, int SampleRate,
                         TMicroPhoneReceiver Type, TMeasuredResponse& R) {
  R.ReSampsSrc = Channels;
  R.SampleRate = SampleRate;
  // The first channel sets the length; the derivation reads this many samples from it.
  R.NSamples = Channels.empty() ? 0 : static_cast<int>(Channels[0].size());
  R.IRType = Type;
  // In traditional B-format the omnidirectional channel is recorded 3 dB low, and the square root
  // of 2 makes up for that. The channels were copied above, so the caller's samples keep their
  // scale and a second call does not multiply twice.
  if (Type == mrFirstOrderAmbisonics && !R.ReSampsSrc.empty())
    for (double& V : R.ReSampsSrc[0]) V *= std::sqrt(2.0);
}

// Finds the peak, the onset and the end on the first channel, each search starting from the result
// before it. SetMeasuredChannels must have run. Without samples the function returns with NoSignal
// set and leaves the sample numbers unchanged.
void FindMeasuredOnsetAndEnd(TMeasuredResponse& R, double WindowMs, double TriggerLevel,
                             int PredecayInSamples, double BitsScale) {
  R.EarlyPeaks = false;
  R.NoSignal = true;
  if (R.ReSampsSrc.empty() || R.NSamples <= 0) return;
  const std::span<const double> S = R.ReSampsSrc[0];
  // The window in samples, with one added so that it is not empty at 0 ms: 5 ms at 48000 Hz give
  // 241.
  const int W = static_cast<int>(std::nearbyint(R.SampleRate * WindowMs * 0.001)) + 1;
  int Peak = 0;
  double PeakValue = 0;
  if (R.Manual_t_Zero_SampleNo < 0) {
    // The last tenth of the range behind the predecay is kept out of the peak search: 48001
    // samples without predecay are searched up to 43200.
    const int To = static_cast<int>(
        std::nearbyint((R.NSamples - PredecayInSamples - 1) * 0.9 + PredecayInSamples));
    FindPeakInRange(S, PredecayInSamples, To, Peak, PeakValue);
    int Onset = Peak;
    FindResponseOnset(S, R.NSamples, W, PredecayInSamples, Peak, PeakValue, BitsScale, TriggerLevel,
                      Onset);
    R._t_Zero_SampleNo = Onset;
  } else {
    // With a manual onset the peak is looked for within one window behind it, so a stronger sound
    // elsewhere is not taken for the direct sound.
    FindPeakInRange(S, R.Manual_t_Zero_SampleNo, R.Manual_t_Zero_SampleNo + W, Peak, PeakValue);
    R._t_Zero_SampleNo = R.Manual_t_Zero_SampleNo;
  }
  int End = R.NSamples - 1;
  FindTruncationPoint(S, R.NSamples, W, WindowMs, R._t_Zero_SampleNo, Peak, PeakValue, BitsScale,
                      End);
  R.t_EndSamplesNo = End;
  R.NoSignal = PeakValue == 0;
  // A peak more than 5 ms before the onset, 240 samples at 48000 Hz, is no direct sound. The decay
  // analysis then starts from the onset instead, and the memo opens with a warning.
  if (R._t_Zero_SampleNo - Peak > 0.005 * R.SampleRate) {
    Peak = R._t_Zero_SampleNo;
    R.EarlyPeaks = true;
  }
  R._peak_SampleNo = Peak;
}

// Takes the last run of digits in the name: "Hall2_R012.wav" gives 12 and "R3b.wav" gives 3.
// Without digits the result is -1.
int ReceiverNumberFromWaveName(const std::string& FileName) {
  const std::size_t Slash = FileName.find_last_of("/\\");
  std::string Name = Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
  // The last four characters are dropped as the extension, whatever they are, so the digit of an
  // ending such as ".mp3" is not taken for a receiver.
  Name = Name.substr(0, Name.size() >= 4 ? Name.size() - 4 : 0);
  std::size_t End = Name.size();
  while (End > 0 && !std::isdigit(static_cast<unsigned char>(Name[End - 1]))) --End;
  std::size_t Begin = End;
  while (Begin > 0 && std::isdigit(static_cast<unsigned char>(Name[Begin - 1]))) --Begin;
  // Nine digits fit into an int, so stoi below cannot overflow; a longer run counts as no number.
  if (Begin == End || End - Begin > 9) return -1;
  return std::stoi(Name.substr(Begin, End - Begin));
}

namespace {

// The number of characters of a UTF-8 text.
std::size_t TextWidth(const std::string& S) {
  std::size_t N = 0;
  // Continuation bytes of UTF-8 have the top bits 10 and are not counted, so a degree sign of two
  // bytes is one character wide. Padding by byte count would shift the columns.
  for (const char C : S) N += (static_cast<unsigned char>(C) & 0xC0) != 0x80 ? 1 : 0;
  return N;
}
std::string PadRight(const std::string& S, std::size_t Width) {
  const std::size_t W = TextWidth(S);
  return W >= Width ? S : S + std::string(Width - W, ' ');
}
std::string PadLeft(const std::string& S, std::size_t Width) {
  const std::size_t W = TextWidth(S);
  return W >= Width ? S : std::string(Width - W, ' ') + S;
}
// Every blank replaced by a no-break space.
std::string NoBreak(const std::string& S) {
  std::string Out;
  for (const char C : S) Out += C == ' ' ? std::string("\xC2\xA0") : std::string(1, C);
  return Out;
}
// The width of 10 must match the padding of the band headings, or the numbers would not stand
// below them.
std::string Value10(double V, int Decimals) { return FormatFloatAligned(10, Decimals, 3, V); }

const std::string GroupMark = "\x1D";

}  // namespace

// Builds the memo from the top: the table per octave band, the single values, then the
// circumstances of the measurement. Values come from Results in the order of the view, so
// DeriveMeasuredParameters must have run with the same view definitions.
std::vector<std::string> FillParametersMemo(const TViewParameterSet& View,
                                            const TMeasuredResponse& R,
                                            const TMeasuredResults& Results,
                                            const TMeasuredMemoInputs& In, int& FirstLineToPrint) {
  std::vector<std::string> L;
  const auto& Freq = View.ViewRoomAcouParameterArray;
  // 17 holds "Background noise" and one blank. The names and units are measured with hidden
  // parameters included, so the columns keep their place when one is switched off; the 2 added to
  // the unit is for its brackets.
  std::size_t NameWidth = 17, UnitWidth = 2;
  for (const TNameUnitNDec& P : Freq) {
    NameWidth = std::max(NameWidth, TextWidth(P.Name) + 1);
    UnitWidth = std::max(UnitWidth, TextWidth(P._Unit) + 2);
  }
  // The 80 is eight band columns of 10 characters.
  const std::string Rule(NameWidth + UnitWidth + 80, '_');
  if (R.EarlyPeaks)
    L.push_back(
        "Warning: strong sample values before estimated arrival time of direct sound "
        "(negative time)");
  L.push_back(Rule);
  std::string Head = PadRight("Band (Hz)", NameWidth + UnitWidth);
  for (int b = 1; b <= 8; ++b) Head += PadLeft(BandFrequencyText(b), 10);
  L.push_back(Head);
  L.push_back(Rule);
  auto BandRow = [&](const std::string& Name, const std::string& Unit, const auto& Values,
                     int Decimals) {
    // The mark sits between the padded name and the unit and is not part of either width.
    std::string Line = PadRight(Name, NameWidth) + GroupMark +
                       PadRight(Unit.empty() ? "" : "(" + Unit + ")", UnitWidth);
    for (int b = 1; b <= 8; ++b) Line += Value10(Values[b], Decimals);
    L.push_back(Line);
  };
  const TParserResults& P = Results.ParserResults;
  for (std::size_t K = 0; K < Freq.size() && K < P.FreqParameterResult.size(); ++K)
    if (!Freq[K].MeasuredOff)
      BandRow(Freq[K].Name, Freq[K]._Unit, P.FreqParameterResult[K], Freq[K].NDec);
  if (In.HasIACC) {
    BandRow("IACCearly", "", In.IACCEarly, 2);
    BandRow("IACClate", "", In.IACCLate, 2);
    BandRow("IACCtotal", "", In.IACCTotal, 2);
  }
  BandRow(NoBreak("Source power"), "dB", In.SourcePower, 2);
  BandRow(NoBreak("Background noise"), "dB", R.BackGroundNoise, 2);
  BandRow(NoBreak("SPL/Noise"), "dB", Results.SPL2Noise, 2);
  BandRow(NoBreak("Peak/Noise"), "dB", Results.Peak2Noise, 2);
  BandRow(NoBreak("Decay range"), "dB", Results.FDecayRange, 2);
  L.push_back(Rule);
  L.emplace_back();
  const auto& Cross = View.ViewRoomAcouCrossParameterArray;
  std::size_t CrossName = 1, CrossUnit = 2;
  for (const TNameUnitNDec& C : Cross) {
    CrossName = std::max(CrossName, TextWidth(C.Name) + 1);
    CrossUnit = std::max(CrossUnit, TextWidth(C._Unit));
  }
  for (std::size_t K = 0; K < Cross.size() && K < P.CrossParameterResult.size(); ++K)
    if (!Cross[K].MeasuredOff)
      L.push_back(PadRight(Cross[K].Name + GroupMark, CrossName) +
                  Value10(P.CrossParameterResult[K], Cross[K].NDec) +
                  PadLeft(Cross[K]._Unit, CrossUnit));
  // The rows above carry the group mark inside their padded name. This one has none and is padded
  // to one character less.
  L.push_back(PadRight("Distortion", CrossName - 1) + Value10(Results.Distortion2NoiseBroad, 1) +
              PadLeft("dB", CrossUnit));
  L.push_back(Rule);
  // The index of the first line below the tables, taken before the air line, which may be absent.
  FirstLineToPrint = static_cast<int>(L.size());
  if (R.CorrectForAirAbs)
    L.push_back("Air conditions corrected from (t,RH)=(" + FloatToStrFixed(2, In.TempFrom) +
                "°C, " + FloatToStrFixed(2, In.RHFrom) + " %) with a scale factor of " +
                FloatToStrFixed(2, In.ScaleFactor) + " to " + "(t,RH)=(" +
                FloatToStrFixed(2, In.TempTo) + "°C, " + FloatToStrFixed(2, In.RHTo) + " %)");
  const auto How = [](bool Manual) { return Manual ? "Manual/user" : "Auto/Telvo"; };
  L.push_back(
      NoBreak(std::string("Onset time:                 ") + How(R.Manual_t_Zero_SampleNo >= 0)));
  for (int b = R.FirstBand; b <= R.LastBand; ++b)
    L.push_back(NoBreak("Truncation time at " + PadLeft(BandFrequencyText(b), 4) +
                        " Hz: " + How(R.IndexTruncManual[static_cast<std::size_t>(b)] >= 0)));
  L.push_back(Rule);
  // A rate of 0 counts as 1, so the lengths below divide without trouble.
  const double Rate = std::max(R.SampleRate, 1);
  L.push_back(NoBreak("Sampling frequency               = ") +
              PadLeft(std::to_string(R.SampleRate), 6) + "Hz");
  L.push_back(NoBreak("Recorded Impulse response length = ") +
              FloatToStrFixedWidth(6, 2, R.NSamples / Rate) + NoBreak(" Seconds (") +
              std::to_string(R.NSamples) + NoBreak(" samples)"));
  // Unless a sweep length is known, its lines are left out. 480000 samples at 48000 Hz are 10 s;
  // with a response of 2 s the ratio is 5.00.
  if (In.SweepLengthInSamples > 0) {
    const double Sweep = In.SweepLengthInSamples / Rate;
    L.push_back(NoBreak("Sweep length                     = ") + FloatToStrFixedWidth(6, 2, Sweep) +
                NoBreak(" Seconds (") + std::to_string(In.SweepLengthInSamples) +
                NoBreak(" samples)"));
    L.push_back(NoBreak("Sweep/Response ratio             = ") +
                FloatToStrFixedWidth(6, 2, R.NSamples > 0 ? Sweep / (R.NSamples / Rate) : 0));
    const TMeasuredMemoFacts Facts = CollectMemoFacts(View, P);
    // Without a positive reverberation time there is nothing to divide by, and the line is left
    // out.
    if (std::isfinite(Facts.MaxReverberation) && Facts.MaxReverberation > 0)
      L.push_back(NoBreak("Sweep length/Max RT ratio        = ") +
                  FloatToStrFixedWidth(6, 2, Sweep / Facts.MaxReverberation));
  }
  L.push_back(Rule);
  L.push_back(NoBreak("Audio input:  ") + In.InputDevice);
  L.push_back(NoBreak("Audio output: ") + In.OutputDevice);
  switch (In.Calibration) {
    case TMemoCalibration::Inconsistent:
      L.push_back("WARNING! Calibration file: \"" + In.CalibrationFile +
                  "\" not consistent with selected audio devices - calibration derived, but it "
                  "is incorrect if I/O devices have been changed.");
      break;
    case TMemoCalibration::Consistent:
      L.push_back(NoBreak("Calibration file: ") + In.CalibrationFile);
      break;
    case TMemoCalibration::NotFound:
      L.push_back(NoBreak("Calibration file: ") + In.CalibrationFile + NoBreak(" not found"));
      break;
  }
  L.push_back("Inverse input filter file: " + In.InputFilter);
  L.push_back("Inverse output filter file:" + In.OutputFilter);
  return L;
}

}  // namespace telvo
