#include "calc/SpeechIntelligibility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace telvo {
namespace {

constexpr float Step = 0.0005f;

// The modulation depth of a noise-free exponential decay of reverberation time T.
double DecayModulation(double T, double F) {
  const double X = 2 * std::numbers::pi * F * T / 13.8;
  return 1 / std::sqrt(1 + X * X);
}

double ApparentSNR(double M) {
  return M >= 1 ? 15 : std::clamp(10 * std::log10(M / (1 - M)), -15.0, 15.0);
}

// The modulation table of an exponential decay of time T in every speech band, each band's
// histogram summing to Level dB; SPL receives the levels (63 Hz as well, for the masking).
TModulationTable DecayTable(double T, float Level, TSFreqArr& SPL) {
  const double K = 13.8 / T;
  const int Bins = std::max(1, static_cast<int>(1.6 * T / Step));
  TDynSignalArr H(static_cast<std::size_t>(Bins));
  double Sum = 0;
  for (int i = 0; i < Bins; ++i) Sum += H[static_cast<std::size_t>(i)] = static_cast<float>(
                                      std::exp(-K * (i + 0.5) * Step));
  for (float& V : H) V = static_cast<float>(V / Sum * std::pow(10.0, Level / 10.0));
  TModulationTable MTF{};
  for (int Band = 1; Band <= 8; ++Band) CalcModulationTransfer(H, Bins, Band, Step, MTF, SPL[Band]);
  EXPECT_NEAR(SPL[1], Level, 1e-3);
  return MTF;
}

TFreqArr NoNoise() {
  TFreqArr N;
  N.Fill(-999);
  return N;
}

TEST(SpeechIntelligibilityTest, NoiseFreeDecayGivesTheTheoreticalModulation) {
  for (double T : {0.3, 0.8, 1.6, 3.0}) {
    SCOPED_TRACE(::testing::Message() << "T = " << T);
    TSFreqArr SPL{}, T30{}, MTI{}, MaskedMTI{};
    const TModulationTable MTF = DecayTable(T, 70, SPL);
    T30.Fill(static_cast<float>(T));
    double ExpectedSTI = 0, ExpectedRASTI = 0;
    for (int k = 0; k < SpeechBandCount; ++k) {
      double SumSNR = 0;
      for (int f = 0; f < ModulationFrequencyCount; ++f) {
        const double M = DecayModulation(T, ModulationFrequencies[f]);
        const double Measured = std::abs(MTF[f][k]) / std::pow(10.0, SPL[k + 2] / 10.0);
        EXPECT_NEAR(Measured, M, 1e-3) << "F = " << ModulationFrequencies[f];
        SumSNR += ApparentSNR(M);
      }
      ExpectedSTI += STIBandWeights[k] * std::max(0.0, SumSNR / 14 / 30 + 0.5);
    }
    for (int f : {2, 5, 8, 11}) ExpectedRASTI += ApparentSNR(DecayModulation(T, ModulationFrequencies[f]));
    for (int f : {0, 3, 6, 9, 12})
      ExpectedRASTI += (ApparentSNR(DecayModulation(T, ModulationFrequencies[f])) +
                        ApparentSNR(DecayModulation(T, ModulationFrequencies[f + 1]))) / 2;
    ExpectedRASTI = ExpectedRASTI / 9 / 30 + 0.5;

    float STI = 0, RASTI = 0, STIexp = 0, STIPA = 0;
    MTI.Fill(-1);
    CalcSTIFromMTF(MTF, SPL, T30, NoNoise(),
                   {.STI = &STI, .STIPA = &STIPA, .RASTI = &RASTI, .STIexp = &STIexp,
                    .MTINoMasking = &MTI, .MTIMasking = &MaskedMTI});
    EXPECT_NEAR(STI, ExpectedSTI, 2e-3);
    EXPECT_NEAR(RASTI, ExpectedRASTI, 2e-3);
    // With the decay's own T the theoretical bands equal the measured ones.
    EXPECT_NEAR(STIexp, ExpectedSTI, 2e-3);
    EXPECT_GT(STIPA, 0);
    EXPECT_LT(STIPA, STI + 0.05);
    EXPECT_EQ(MTI[1], -1);  // 63 Hz untouched
    for (int Band = 2; Band <= 8; ++Band) EXPECT_LE(MaskedMTI[Band], MTI[Band] + 1e-6);
  }
}

TEST(SpeechIntelligibilityTest, PerfectTransmissionGivesOneForEveryIndex) {
  TSFreqArr SPL{}, T30{};
  const TModulationTable MTF = DecayTable(0.0001, 70, SPL);  // one bin: an impulse
  T30.Fill(0.0001f);
  float STI = 0, Female = 0, Male = 0, STIPA = 0, RASTI = 0, STIexp = 0;
  CalcSTIFromMTF(MTF, SPL, T30, NoNoise(),
                 {&STI, &Female, &Male, &STIPA, &RASTI, &STIexp, nullptr, nullptr});
  for (float V : {STI, Female, Male, STIPA, RASTI, STIexp}) EXPECT_NEAR(V, 1, 1e-5);
}

// Every band a different masked index, and the two STIPA rows of each band other ratios than the
// rest: the weights meet the right bands only in the right order. At 70 dB with no noise, the
// table is built so that the masked depths give whole apparent signal-to-noise ratios: A[k] dB
// in every row but the STIPA rows, which have B[k] dB. By hand, with the published weights:
//   MTI'  = (12 A + 2 B) / 14 / 30 + 0.5 = 0.185714, 0.542857, 0.385714, 0.742857, 0.542857,
//           0.785714, 0.428571
//   male   = sum alpha MTI' - sum beta sqrt(MTI'_k MTI'_k+1)         = 0.574132
//   female = the same from 250 Hz with the female weights            = 0.587183
//   STIPA  = the male sums over TI = B / 30 + 0.5                    = 0.611817
//   STI    = sum w MTI of the unmasked depths (a little deeper)      = 0.529510
TEST(SpeechIntelligibilityTest, GenderAndSTIPAWeightsOnAHandComputedTable) {
  constexpr double A[SpeechBandCount] = {-12, 3, -6, 9, 0, 12, -3};
  constexpr double B[SpeechBandCount] = {6, -9, 12, -3, 9, -12, 3};
  // Rows of 1.6 and 8, 1 and 5, 0.63 and 3.15, 2 and 10, 1.25 and 6.3, 0.8 and 4, 2.5 and 12.5 Hz.
  constexpr int STIPARows[SpeechBandCount][2] = {{4, 11}, {2, 9},  {0, 7}, {5, 12},
                                                 {3, 10}, {1, 8}, {6, 13}};
  constexpr double Level = 70;
  const double I = std::pow(10.0, Level / 10);
  const double Masking = std::pow(10.0, (0.5 * Level - 59.8) / 10) * I;
  TModulationTable MTF{};
  for (int k = 0; k < SpeechBandCount; ++k) {
    const double Threshold = std::pow(10.0, SpeechReceptionThreshold[k] / 10.0);
    for (int f = 0; f < ModulationFrequencyCount; ++f) {
      const bool STIPARow = f == STIPARows[k][0] || f == STIPARows[k][1];
      const double Masked = 1 / (1 + std::pow(10.0, -(STIPARow ? B[k] : A[k]) / 10));
      MTF[f][k] = Masked * (I + Masking + Threshold);
    }
  }
  TSFreqArr SPL, T30, MaskedMTI{};
  SPL.Fill(static_cast<float>(Level));
  T30.Fill(1.0f);
  float STI = 0, Female = 0, Male = 0, STIPA = 0;
  CalcSTIFromMTF(MTF, SPL, T30, NoNoise(),
                 {.STI = &STI, .STIFemale = &Female, .STIMale = &Male, .STIPA = &STIPA,
                  .MTIMasking = &MaskedMTI});
  const double ByHand[SpeechBandCount] = {0.185714, 0.542857, 0.385714, 0.742857,
                                          0.542857, 0.785714, 0.428571};
  for (int k = 0; k < SpeechBandCount; ++k) EXPECT_NEAR(MaskedMTI[k + 2], ByHand[k], 1e-5) << k;
  EXPECT_NEAR(Male, 0.574132, 1e-5);
  EXPECT_NEAR(Female, 0.587183, 1e-5);
  EXPECT_NEAR(STIPA, 0.611817, 1e-5);
  EXPECT_NEAR(STI, 0.529510, 1e-5);
}

// The indices for male and female speech and STIPA count the hearing threshold and masking, so
// they depend on the level of the speech: the same decay (T = 1.5 s, STI 0.498) heard at -15 dB
// per band, as from a source of 0 dB sound power in a hall, is below the threshold in every band
// (46, 27, 12, 6.5, 7.5, 8 and 12 dB) and gives 0; at 70 dB they come close to the STI.
TEST(SpeechIntelligibilityTest, QuietSpeechHasNoIntelligibilityForTheGenderIndicesAndSTIPA) {
  constexpr double T = 1.5;
  for (const float Level : {-15.0f, 70.0f}) {
    SCOPED_TRACE(Level);
    TSFreqArr SPL{}, T30{};
    const TModulationTable MTF = DecayTable(T, Level, SPL);
    T30.Fill(static_cast<float>(T));
    float STI = 0, Female = -1, Male = -1, STIPA = -1;
    CalcSTIFromMTF(MTF, SPL, T30, NoNoise(),
                   {.STI = &STI, .STIFemale = &Female, .STIMale = &Male, .STIPA = &STIPA});
    EXPECT_NEAR(STI, 0.498, 2e-3);
    for (const float V : {Female, Male, STIPA}) {
      if (Level < 0) {
        EXPECT_EQ(V, 0.0f);
      } else {
        EXPECT_NEAR(V, STI, 0.02);
      }
    }
  }
}

// Noise, masking by the band below and the hearing threshold reduce m as
//   m = m0 / (1 + 10^((N - L)/10)),  m' = m I / (I + I_am + I_rt).
TEST(SpeechIntelligibilityTest, NoiseMaskingAndThresholdReduceTheModulation) {
  constexpr double T = 0.7;
  struct Case {
    const char* Name;
    float Level;     // every band
    double Noise;    // every band
    double LevelBelow;  // the 63 Hz band, which masks 125 Hz
  };
  for (const Case C : {Case{"noise equal to speech", 70, 70, 70},
                       Case{"loud speech masks upwards", 95, -999, 95},
                       Case{"steep masking slope", 65, 50, 65},
                       Case{"quiet speech near threshold", 20, -999, 20},
                       Case{"quiet band above a loud one", 40, -999, 90}}) {
    SCOPED_TRACE(C.Name);
    TSFreqArr SPL{}, T30{}, MTI{}, MaskedMTI{};
    const TModulationTable MTF = DecayTable(T, C.Level, SPL);
    SPL[1] = static_cast<float>(C.LevelBelow);
    T30.Fill(static_cast<float>(T));
    TFreqArr Noise;
    Noise.Fill(C.Noise);
    CalcSTIFromMTF(MTF, SPL, T30, Noise, {.MTINoMasking = &MTI, .MTIMasking = &MaskedMTI});
    for (int k = 0; k < SpeechBandCount; ++k) {
      const double L = SPL[k + 2], Below = SPL[k + 1];
      const double I = std::pow(10.0, L / 10);
      const double S = Below < 63    ? 0.5 * Below - 65
                       : Below < 67  ? 1.8 * Below - 146.9
                       : Below < 100 ? 0.5 * Below - 59.8
                                     : -10;
      const double Am = std::pow(10.0, (S + Below) / 10);
      const double Rt = std::pow(10.0, SpeechReceptionThreshold[k] / 10);
      double SumSNR = 0, SumMaskedSNR = 0;
      for (int f = 0; f < ModulationFrequencyCount; ++f) {
        const double M = DecayModulation(T, ModulationFrequencies[f]) /
                         (1 + std::pow(10.0, (C.Noise - L) / 10));
        SumSNR += ApparentSNR(M);
        SumMaskedSNR += ApparentSNR(M * I / (I + Am + Rt));
      }
      EXPECT_NEAR(MTI[k + 2], std::max(0.0, SumSNR / 14 / 30 + 0.5), 2e-3) << k;
      EXPECT_NEAR(MaskedMTI[k + 2], std::max(0.0, SumMaskedSNR / 14 / 30 + 0.5), 2e-3) << k;
    }
  }
}

TEST(SpeechIntelligibilityTest, MissingBandsAndSilence) {
  TSFreqArr SPL{}, T30{};
  const TModulationTable MTF = DecayTable(1.0, 60, SPL);
  T30.Fill(1.0f);
  T30[5] = -INFINITY;
  float STI = -5, STIexp = 0;
  CalcSTIFromMTF(MTF, SPL, T30, NoNoise(), {.STI = &STI, .STIexp = &STIexp});
  EXPECT_EQ(STIexp, -INFINITY);
  EXPECT_GT(STI, 0);

  // A band without level gives no modulation depth: every output stays as it was.
  SPL[4] = -INFINITY;
  STI = -5;
  STIexp = -5;
  TSFreqArr MTI{};
  MTI.Fill(-5);
  CalcSTIFromMTF(MTF, SPL, T30, NoNoise(), {.STI = &STI, .STIexp = &STIexp, .MTINoMasking = &MTI});
  EXPECT_EQ(STI, -5);
  EXPECT_EQ(STIexp, -5);
  EXPECT_EQ(MTI[4], -5);
}

TEST(SpeechIntelligibilityTest, HelperFormulas) {
  EXPECT_EQ(ModulationToSNR(1.0), 15);
  EXPECT_EQ(ModulationToSNR(0.999995), 15);
  EXPECT_EQ(ModulationToSNR(1.5), 15);
  EXPECT_EQ(ModulationToSNR(0), -15);
  EXPECT_NEAR(ModulationToSNR(0.5), 0, 1e-12);
  EXPECT_NEAR(TheoreticalMTF(0, 0, 1), 0.5, 1e-12);
  EXPECT_NEAR(TheoreticalMTF(1000, 13.8 / (2 * std::numbers::pi), 1), 1 / std::sqrt(2.0), 1e-12);
  EXPECT_EQ(STIPATransmissionIndex(-15, -15), 0);
  EXPECT_NEAR(STIPATransmissionIndex(15, 0), 0.75, 1e-12);
  // The masking slope is continuous at 63 and 100 dB (and falls by design at 67 dB).
  EXPECT_NEAR(MaskingFactor(62.9999), MaskingFactor(63), 1e-5);
  EXPECT_NEAR(MaskingFactor(100), std::pow(10.0, -1.0), 1e-12);
  TModulationValues Zero{};
  EXPECT_NEAR(WeightedTransmissionIndex(Zero), 0.5, 1e-6);
}

}  // namespace
}  // namespace telvo
