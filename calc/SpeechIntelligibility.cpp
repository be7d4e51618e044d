/*
 * Turns octave-band energy histograms into speech intelligibility indices. CalcModulationTransfer
 * runs once per speech band and fills one column of the modulation table with unscaled complex
 * sums, along with the band level. CalcSTIFromMTF then needs the full table and levels on the same
 * energy reference: it divides each sum by its band energy, applies noise, masking and the hearing
 * threshold, and converts the depths to limited signal-to-noise ratios. The indices are weighted
 * sums of those ratios. No state is kept between calls.
 */
#include "calc/SpeechIntelligibility.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "core/MathHelpers.h"

namespace telvo {

// The order is fixed: the STIPA and RASTI tables below address these frequencies by position, so
// row 4 has to stay 1.6 Hz and row 11 has to stay 8 Hz.
const std::array<float, ModulationFrequencyCount> ModulationFrequencies = {
    0.63f, 0.8f, 1.0f, 1.25f, 1.6f, 2.0f, 2.5f, 3.15f, 4.0f, 5.0f, 6.3f, 8.0f, 10.0f, 12.5f};
// The weights add up to 1, which WeightedTransmissionIndex relies on when it shifts and scales the
// finished sum.
const std::array<float, SpeechBandCount> STIBandWeights = {0.129f, 0.143f, 0.114f, 0.114f,
                                                           0.186f, 0.171f, 0.143f};
// The alphas add up to 1.381 and the betas to 0.381, so a response with index 1 in all bands
// scores exactly 1. The female pair balances the same way, 1.328 against 0.328.
const std::array<float, SpeechBandCount> STIMaleAlpha = {0.085f, 0.127f, 0.230f, 0.233f,
                                                         0.309f, 0.224f, 0.173f};
const std::array<float, SpeechBandCount - 1> STIMaleBeta = {0.085f, 0.078f, 0.065f,
                                                            0.011f, 0.047f, 0.095f};
const std::array<float, SpeechBandCount - 1> STIFemaleAlpha = {0.117f, 0.223f, 0.216f,
                                                               0.328f, 0.250f, 0.194f};
const std::array<float, SpeechBandCount - 2> STIFemaleBeta = {0.099f, 0.066f, 0.062f, 0.025f,
                                                              0.076f};
const std::array<float, SpeechBandCount> SpeechReceptionThreshold = {46, 27, 12, 6.5f,
                                                                     7.5f, 8, 12};

namespace {

// Rows of the modulation frequencies that STIPA samples in each speech band.
constexpr int STIPARows[SpeechBandCount][2] = {{4, 11}, {2, 9}, {0, 7}, {5, 12},
                                               {3, 10}, {1, 8}, {6, 13}};
// RASTI: 1, 2, 4 and 8 Hz at 500 Hz, and the means of five neighbouring pairs at 2000 Hz.
constexpr int RASTIRows500[4] = {2, 5, 8, 11};
constexpr int RASTIPairs2000[5][2] = {{0, 1}, {3, 4}, {6, 7}, {9, 10}, {12, 13}};
// Columns count from 125 Hz, so add FirstSpeechBand to index SPL or T30: column 2 is calculation
// band 4.
constexpr int Column500 = 2, Column2000 = 4;

using TBandIndices = std::array<double, SpeechBandCount>;

// Modulation transfer index per band: the mean apparent signal-to-noise ratio on a 0..1 scale.
TBandIndices TransmissionIndices(const TModulationValues& SNR) {
  TBandIndices Result{};
  for (int k = 0; k < SpeechBandCount; ++k) {
    double Sum = 0;
    for (int f = 0; f < ModulationFrequencyCount; ++f) Sum += SNR[f][k];
    // Ratios of -15, 0 and 15 dB map to 0, 0.5 and 1. The lower bound keeps rounding from
    // producing a negative index, whose product with a neighbour would break the square root in
    // RedundancyCorrected.
    Result[k] = std::max(0.0, Sum / ModulationFrequencyCount / 30 + 0.5);
  }
  return Result;
}

// Sum of alpha_k x I_k minus beta_k x sqrt(I_k I_(k+1)) over the bands from First on.
template <std::size_t NA, std::size_t NB>
double RedundancyCorrected(const TBandIndices& I, int First, const std::array<float, NA>& Alpha,
                           const std::array<float, NB>& Beta) {
  double Sum = 0;
  for (std::size_t j = 0; j < NA; ++j) Sum += Alpha[j] * I[First + j];
  // Reads one band past j, so Beta has to be one shorter than Alpha and First + NA must not exceed
  // SpeechBandCount.
  for (std::size_t j = 0; j < NB; ++j) Sum -= Beta[j] * std::sqrt(I[First + j] * I[First + j + 1]);
  return Sum;
}

}  // namespace

void CalcModulationTransfer(const TDynSignalArr& Histogram, int Count, int Band, float TimeStep,
                            TModulationTable& MTF, float& Level) {
  // Keeps the loops inside the histogram. With no bins left the table column stays as it was, and
  // Level comes from a sum of zero.
  Count = std::clamp(Count, 0, static_cast<int>(Histogram.size()));
  if (Band >= FirstSpeechBand && Band < FirstSpeechBand + SpeechBandCount && Count > 0) {
    for (int f = 0; f < ModulationFrequencyCount; ++f) {
      // A whole number of periods spans the summed bins, so no partial period leaks in.
      const double PeriodsPerBin = static_cast<double>(ModulationFrequencies[f]) * TimeStep;
      // With 1000 bins of 0.01 s at 0.63 Hz, 6.3 periods round up to 7, which take 1111 bins;
      // Omega is then 2 pi x 7 / 1111. The sums still stop at Count, so the remaining 111 bins
      // count as silence.
      const double Periods = std::ceil(Count * PeriodsPerBin);
      const double Bins = std::nearbyint(Periods / PeriodsPerBin);
      const double Omega = 2 * std::numbers::pi * Periods / Bins;
      double Re = 0, Im = 0;
      for (int i = 0; i < Count; ++i) {
        Re += Histogram[i] * std::cos(Omega * i);
        Im += Histogram[i] * std::sin(Omega * i);
      }
      MTF[f][Band - FirstSpeechBand] = {Re, Im};
    }
  }
  // The level is set for bands outside the speech range too; the 63 Hz level is needed later to
  // mask the 125 Hz band.
  double Sum = 0;
  for (int i = 0; i < Count; ++i) Sum += Histogram[i];
  Level = static_cast<float>(10 * Log10OrFloor(Sum));
}

// The first three branches meet at their limits: both formulas give -33.5 dB at 63 and -26.3 dB at
// 67. At 65 dB S is -29.9, so about a thousandth of the lower band's energy masks the next one.
double MaskingFactor(double Level) {
  double S;
  if (Level < 63)
    S = 0.5 * Level - 65;
  else if (Level < 67)
    S = 1.8 * Level - 146.9;
  else if (Level < 100)
    S = 0.5 * Level - 59.8;
  else
    S = -10;
  return std::pow(10.0, S / 10);
}

double TheoreticalMTF(double SNR, double T, double F) {
  // With T = 0 the decay term is 1 and only noise lowers the depth. At T = 1 s and F = 2.2 Hz X is
  // about 1, giving 0.71, which an SNR of 0 dB halves to 0.35.
  const double X = 2 * std::numbers::pi * F * T / 13.8;
  return 1 / std::sqrt(1 + X * X) / (1 + std::pow(10.0, -SNR / 10));
}

double ModulationToSNR(double M) {
  // Returns before 1 - M can reach zero. A depth of 0.5 gives 0 dB; a depth of 0 skips the
  // logarithm and ends at -15 dB.
  if (M > 0.99999) return 15;
  const double Ratio = M / (1 - M);
  const double SNR = Ratio > 0 ? 10 * std::log10(Ratio) : -9990;
  return std::clamp(SNR, -15.0, 15.0);
}

double STIPATransmissionIndex(double SNR1, double SNR2) {
  // Ratios of 3 and 9 dB average 6 dB and give 0.7.
  return std::max(0.0, (SNR1 + SNR2) / 2 / 30 + 0.5);
}

double WeightedTransmissionIndex(const TModulationValues& SNR) {
  double Sum = 0;
  for (int k = 0; k < SpeechBandCount; ++k)
    for (int f = 0; f < ModulationFrequencyCount; ++f)
      Sum += STIBandWeights[k] * SNR[f][k] / ModulationFrequencyCount;
  return (Sum + 15) / 30;
}

void CalcSTIFromMTF(const TModulationTable& MTF, const TSFreqArr& SPL, const TSFreqArr& T30,
                    const TFreqArr& BackgroundNoise, const TSTIOutputs& Outputs) {
  TModulationValues M{}, Masked{};
  for (int k = 0; k < SpeechBandCount; ++k) {
    const int Band = FirstSpeechBand + k;
    const double L = SPL[Band];
    const double I = std::pow(10.0, L / 10);
    // Noise at the level of the band halves the depth; noise 10 dB below it leaves 1 / 1.1, about
    // 0.91.
    const double NoiseFactor = 1 / (1 + std::pow(10.0, (BackgroundNoise[Band] - L) / 10));
    // The band below masks this one; the hearing threshold adds as a further noise.
    const double LBelow = SPL[Band - 1];
    const double IMask = MaskingFactor(LBelow) * std::pow(10.0, LBelow / 10);
    const double IThreshold = std::pow(10.0, SpeechReceptionThreshold[k] / 10.0);
    for (int f = 0; f < ModulationFrequencyCount; ++f) {
      // The table holds raw sums, so this division makes them depths; it only works if SPL is the
      // level of the same histogram energy.
      M[f][k] = std::abs(MTF[f][k]) / I * NoiseFactor;
      Masked[f][k] = M[f][k] * I / (I + IMask + IThreshold);
      // A silent or undefined band has no modulation depth: nothing can be said.
      if (!std::isfinite(M[f][k]) || !std::isfinite(Masked[f][k])) return;
    }
  }
  // Both tables change meaning in place here: depths before this loop, ratios in dB after it.
  for (auto* Table : {&M, &Masked})
    for (auto& Row : *Table)
      for (double& V : Row) V = ModulationToSNR(V);

  const TBandIndices MTI = TransmissionIndices(M);
  const TBandIndices MaskedMTI = TransmissionIndices(Masked);

  // STI, RASTI and STIexp use the unmasked ratios; the male, female and STIPA indices use the
  // masked ones.
  if (Outputs.STI) {
    double Sum = 0;
    for (int k = 0; k < SpeechBandCount; ++k) Sum += STIBandWeights[k] * MTI[k];
    *Outputs.STI = static_cast<float>(Sum);
  }
  if (Outputs.STIFemale)
    *Outputs.STIFemale =
        static_cast<float>(RedundancyCorrected(MaskedMTI, 1, STIFemaleAlpha, STIFemaleBeta));
  if (Outputs.STIMale)
    *Outputs.STIMale =
        static_cast<float>(RedundancyCorrected(MaskedMTI, 0, STIMaleAlpha, STIMaleBeta));
  if (Outputs.STIPA) {
    TBandIndices TI{};
    for (int k = 0; k < SpeechBandCount; ++k)
      TI[k] = STIPATransmissionIndex(Masked[STIPARows[k][0]][k], Masked[STIPARows[k][1]][k]);
    *Outputs.STIPA = static_cast<float>(RedundancyCorrected(TI, 0, STIMaleAlpha, STIMaleBeta));
  }
  // Four single values and five pair means make the divisor 9. No bound is needed, since each
  // ratio already lies within -15..15 dB.
  if (Outputs.RASTI) {
    double Sum = 0;
    for (int Row : RASTIRows500) Sum += M[Row][Column500];
    for (const auto& Pair : RASTIPairs2000)
      Sum += (M[Pair[0]][Column2000] + M[Pair[1]][Column2000]) / 2;
    *Outputs.RASTI = static_cast<float>(Sum / 9 / 30 + 0.5);
  }
  if (Outputs.STIexp) {
    // An infinite decay time in one speech band is enough to void the index, and negative infinity
    // marks it as not available.
    bool Complete = true;
    for (int k = 0; k < SpeechBandCount; ++k)
      if (std::isinf(T30[FirstSpeechBand + k]) || std::isinf(SPL[FirstSpeechBand + k]))
        Complete = false;
    if (!Complete) {
      *Outputs.STIexp = -std::numeric_limits<float>::infinity();
    } else {
      // The 500 and 2000 Hz columns follow from the reverberation time alone; the other bands
      // keep the ratios measured on the response. Each column is a ratio exactly once.
      TModulationValues Mixed = M;
      for (int Column : {Column500, Column2000}) {
        const int Band = FirstSpeechBand + Column;
        // TheoreticalMTF applies the noise itself, and its column replaces the measured one
        // completely, so noise is not counted twice.
        const double SNR = SPL[Band] - BackgroundNoise[Band];
        for (int f = 0; f < ModulationFrequencyCount; ++f)
          Mixed[f][Column] =
              ModulationToSNR(TheoreticalMTF(SNR, T30[Band], ModulationFrequencies[f]));
      }
      *Outputs.STIexp = static_cast<float>(WeightedTransmissionIndex(Mixed));
    }
  }
  for (auto [Row, Values] : {std::pair{Outputs.MTINoMasking, &MTI},
                             std::pair{Outputs.MTIMasking, &MaskedMTI}})
    if (Row)
      for (int k = 0; k < SpeechBandCount; ++k)
        (*Row)[FirstSpeechBand + k] = static_cast<float>((*Values)[k]);
}

}  // namespace telvo
