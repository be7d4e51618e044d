#include "measurement/MeasuredResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "audio/WaveObject.h"
#include "jobs/WaveMatrix.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ViewParameterSet.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

constexpr int Rate = 48000;

class MeasuredResponseTest : public ::testing::Test {
 protected:
  testing::TTempFolder Temp{"telvo-mr"};
  testing::TEnvScope DataHome{"XDG_DATA_HOME", Temp / "data"};

  std::unique_ptr<TTelvoParametersDefinitions> Defs(TParamParserState State) {
    auto D = std::make_unique<TTelvoParametersDefinitions>(State, Temp / "Room.PcE");
    D->Init(TSetOfTPredefinedParams::All());
    D->BuildEnergyTimes();
    return D;
  }
};

// A response of white noise of unit variance under an exponential envelope of reverberation
// time T (energy falls 60 dB in T), starting Lead seconds in with a direct sound of energy Direct,
// over a steady noise floor NoiseDb below the envelope's start.
TRealMatrix NoisyDecay(double T, double Lead, double Direct, double Seconds, double NoiseDb,
                       uint32_t Seed) {
  std::mt19937 Gen(Seed);
  std::normal_distribution<double> G(0, 1);
  const double Noise = std::pow(10.0, NoiseDb / 20);
  const auto N = static_cast<Eigen::Index>(Seconds * Rate);
  const auto Onset = static_cast<Eigen::Index>(Lead * Rate);
  TRealMatrix M(1, N);
  for (Eigen::Index i = 0; i < N; ++i) {
    const double t = static_cast<double>(i - Onset) / Rate;
    double S = i < Onset ? 0 : std::pow(10.0, -3 * t / T) * G(Gen);
    if (i == Onset) S += std::sqrt(Direct);
    M(0, i) = S + Noise * G(Gen);
  }
  return M;
}

std::vector<std::vector<double>> ChannelsOf(const TRealMatrix& M) {
  std::vector<std::vector<double>> Channels(static_cast<std::size_t>(M.rows()));
  for (Eigen::Index c = 0; c < M.rows(); ++c)
    for (Eigen::Index i = 0; i < M.cols(); ++i)
      Channels[static_cast<std::size_t>(c)].push_back(M(c, i));
  return Channels;
}

float ViewValue(const TViewParameterSet& V, const TParserResults& R, const std::string& Name,
                int Band) {
  const int I = V.GetViewRoomAcouParameterIndex(Name);
  if (I < 0) ADD_FAILURE() << Name << " is not in the view";
  return I < 0 ? 0 : R.FreqParameterResult[static_cast<std::size_t>(I)][Band];
}

TEST_F(MeasuredResponseTest, NoisyExponentialDecayFromAWaveFileGivesTheClosedForms) {
  // Energy per sample of the decay e^(-a k / Rate), summed from the onset over K samples.
  const double T = 1.2, Lead = 0.3, a = 6 * std::log(10.0) / T, r = std::exp(-a / Rate);
  auto Sum = [r](double K) { return (1 - std::pow(r, K)) / (1 - r); };
  // A direct sound of 5 % of the reverberant energy marks the onset as a measured one would.
  const double Direct = 0.05 * Sum(1e9);
  const std::string File = Temp / "Hall_R12.wav";
  WriteMatrixToWaveFile(File, NoisyDecay(T, Lead, Direct, 3.0, -70, 7), false, Rate);

  TRealMatrix M;
  double SampleRate = 0;
  ReadWaveFileToMatrix(File, M, SampleRate);
  TMeasuredResponse R;
  R.FileName = File;
  SetMeasuredChannels(ChannelsOf(M), static_cast<int>(SampleRate),
                      ImpulseResponseTypeFromChannels(1, true, mrOmni, mrOmni), R);
  TFreqArr Zero{};
  MeasuredCalibrationGains(Zero, Zero, false, Zero, R.SampleRate, true, R.pressureGainFactors,
                           R.pressureGainFactorsFig8);
  R.BackGroundNoise.Fill(-99);
  FindMeasuredOnsetAndEnd(R, 10, -20, 0, 32768);
  EXPECT_NEAR(R._t_Zero_SampleNo, Lead * Rate, 0.005 * Rate);
  EXPECT_FALSE(R.NoSignal);

  const auto Calc = Defs(TParamParserState::ppsCalculateExtended);
  const auto ViewDefs = Defs(TParamParserState::ppsViewExtended);
  TMeasuredResults Res;
  DeriveMeasuredParameters(R, *Calc, *ViewDefs, {}, Res);
  const TViewParameterSet View(*ViewDefs);

  // Closed forms: the direct sound and the decay share every band in the same proportion.
  const double C80 = 10 * std::log10((Direct + Sum(0.08 * Rate)) / (Sum(1e9) - Sum(0.08 * Rate)));
  const double D50 = (Direct + Sum(0.05 * Rate)) / (Direct + Sum(1e9));
  for (int b = 4; b <= 7; ++b) {  // 500 .. 4000 Hz: filters short against the decay
    SCOPED_TRACE(b);
    EXPECT_TRUE(Res.DecayFound[static_cast<std::size_t>(b)]);
    EXPECT_GT(Res.FDecayRange[b], 45);
    // A random-noise decay fits its line within about 3 % (5 % for the short EDT range); its
    // early energies scatter by up to a just-noticeable difference at 500 Hz.
    EXPECT_NEAR(ViewValue(View, Res.ParserResults, "T(30)", b), T, 0.03 * T);
    EXPECT_NEAR(ViewValue(View, Res.ParserResults, "T(20)", b), T, 0.03 * T);
    EXPECT_NEAR(ViewValue(View, Res.ParserResults, "EDT", b), T, 0.05 * T);
    EXPECT_NEAR(ViewValue(View, Res.ParserResults, "C(80)", b), C80, 1.0);
    EXPECT_NEAR(ViewValue(View, Res.ParserResults, "D(50)", b), D50, 0.05);
    EXPECT_EQ(Res.CurveTitles[static_cast<std::size_t>(b - 1)].rfind("T(30)=1.", 0), 0u)
        << Res.CurveTitles[static_cast<std::size_t>(b - 1)];
  }
  EXPECT_EQ(ReceiverNumberFromWaveName(File), 12);
}

// A noise-free exponential decay of T = 1 s in every band: the speech indices of the closed form
// m(F) = 1 / sqrt(1 + (2 pi F T / 13.8)^2), at any level of the uncalibrated recording.
TEST_F(MeasuredResponseTest, SpeechIndicesOfAnExponentialDecayFollowItsModulationDepth) {
  const double T = 1.0;
  const std::array<double, 14> F = {0.63, 0.8, 1.0, 1.25, 1.6, 2.0, 2.5, 3.15, 4.0, 5.0, 6.3, 8.0, 10.0, 12.5};
  std::array<double, 14> TI{};
  for (std::size_t f = 0; f < F.size(); ++f) {
    const double X = 2 * M_PI * F[f] * T / 13.8, m = 1 / std::sqrt(1 + X * X);
    TI[f] = (std::clamp(10 * std::log10(m / (1 - m)), -15.0, 15.0) + 15) / 30;
  }
  double STI = 0;  // the band weights sum to 1 and every band decays alike
  for (const double V : TI) STI += V / 14;
  ASSERT_NEAR(STI, 0.588, 0.001);

  for (const double Scale : {1.0, 1e-3}) {
    SCOPED_TRACE(Scale);
    TMeasuredResponse R;
    R.FileName = Temp / "Decay.wav";
    SetMeasuredChannels(ChannelsOf(NoisyDecay(T, 0.2, 0, 3.0, -200, 11) * Scale), Rate,
                        mrOmni, R);
    TFreqArr Zero{};
    MeasuredCalibrationGains(Zero, Zero, false, Zero, R.SampleRate, true, R.pressureGainFactors,
                             R.pressureGainFactorsFig8);
    R.BackGroundNoise.Fill(-99);
    FindMeasuredOnsetAndEnd(R, 10, -20, 0, 32768);
    const auto Calc = Defs(TParamParserState::ppsCalculateExtended);
    const auto ViewDefs = Defs(TParamParserState::ppsViewExtended);
    TMeasuredResults Res;
    DeriveMeasuredParameters(R, *Calc, *ViewDefs, {}, Res);
    const TViewParameterSet View(*ViewDefs);
    const int I = View.GetViewRoomAcouCrossParameterIndex("STI");
    ASSERT_GE(I, 0);
    EXPECT_NEAR(Res.ParserResults.CrossParameterResult[static_cast<std::size_t>(I)], STI, 0.03);
    // RASTI: 1, 2, 4 and 8 Hz at 500 Hz and five pairs at 2000 Hz, all of the same decay.
    const double RASTI = (TI[2] + TI[5] + TI[8] + TI[11] + (TI[0] + TI[1]) / 2 + (TI[3] + TI[4]) / 2 +
                          (TI[6] + TI[7]) / 2 + (TI[9] + TI[10]) / 2 + (TI[12] + TI[13]) / 2) /
                         9;
    const int RI = View.GetViewRoomAcouCrossParameterIndex("RASTI");
    ASSERT_GE(RI, 0);
    EXPECT_NEAR(Res.ParserResults.CrossParameterResult[static_cast<std::size_t>(RI)], RASTI, 0.03);
    // STIPA, like the male and female indices, adds masking and the hearing threshold at the
    // recording's absolute level: without a valid calibration it is not shown.
    for (const char* Name : {"STIPA", "STI(Male)", "STI(Female)"}) {
      const int C = View.GetViewRoomAcouCrossParameterIndex(Name);
      ASSERT_GE(C, 0) << Name;
      EXPECT_TRUE(View.ViewRoomAcouCrossParameterArray[static_cast<std::size_t>(C)].MeasuredOff) << Name;
    }
  }
}

// The distortion-to-noise ratio compares the energy ahead of the onset with the noise after the
// decay: a harmonic product 150 ms ahead of the onset stands out, noise alone does not, and the
// band-pass ringing of the sweep's range just ahead of the onset does not count.
TEST_F(MeasuredResponseTest, DistortionAheadOfTheOnsetStandsOutOfTheNoise) {
  const double Lead = 0.4, NoiseDb = -70;
  for (const bool Harmonic : {false, true}) {
    SCOPED_TRACE(Harmonic);
    TRealMatrix M = NoisyDecay(0.5, Lead, 20, 3.0, NoiseDb, 5);
    std::mt19937 Gen(9);
    std::normal_distribution<double> G(0, 1);
    const auto Onset = static_cast<Eigen::Index>(Lead * Rate);
    // Ringing up to 30 ms ahead of the onset, 30 dB below the direct sound and fading in.
    for (Eigen::Index i = Onset - static_cast<Eigen::Index>(0.03 * Rate); i < Onset; ++i)
      M(0, i) += 0.03 * std::sqrt(20.0) * std::exp(-static_cast<double>(Onset - i) / (0.005 * Rate)) *
                 std::sin(2 * M_PI * 44.5 * static_cast<double>(i - Onset) / Rate);
    // 10 ms of a harmonic product 150 ms ahead, 30 dB above the noise.
    const double HarmonicAmplitude = std::pow(10.0, (NoiseDb + 30) / 20);
    if (Harmonic)
      for (Eigen::Index i = 0; i < static_cast<Eigen::Index>(0.01 * Rate); ++i)
        M(0, Onset - static_cast<Eigen::Index>(0.15 * Rate) + i) += HarmonicAmplitude * G(Gen);
    TMeasuredResponse R;
    SetMeasuredChannels(ChannelsOf(M), Rate, mrOmni, R);
    TFreqArr Zero{};
    MeasuredCalibrationGains(Zero, Zero, false, Zero, R.SampleRate, true, R.pressureGainFactors,
                             R.pressureGainFactorsFig8);
    R.BackGroundNoise.Fill(-99);
    FindMeasuredOnsetAndEnd(R, 10, -20, 0, 32768);
    const auto Calc = Defs(TParamParserState::ppsCalculateExtended);
    const auto ViewDefs = Defs(TParamParserState::ppsViewExtended);
    TMeasuredResults Res;
    DeriveMeasuredParameters(R, *Calc, *ViewDefs, {}, Res);
    // Energy per sample of the product over the window from 202 ms ahead of the onset to two
    // periods of 44.5 Hz ahead of it, against the noise's.
    const double Window = 0.202 - 2 / 44.5;
    const double Expected = 10 * std::log10(1 + (Harmonic ? 1000 * 0.01 / Window : 0));
    EXPECT_NEAR(Res.Distortion2NoiseBroad, Expected, 1.5);
  }
}

TEST_F(MeasuredResponseTest, GatedLevelsAreThoseOfTheDirectSoundAlone) {
  // A 1 kHz tone of 20 whole periods from the onset fills the 20 ms gate; a tone ten times as
  // loud after the gate must not count. The second channel carries half the amplitude.
  const int Onset = 4800, G = 960;
  TRealMatrix M = TRealMatrix::Zero(2, Rate);
  for (int i = 0; i <= G; ++i)
    for (const Eigen::Index c : {0, 1})
      M(c, Onset + i) = (c == 0 ? 1.0 : 0.5) * std::sin(2 * M_PI * 1000.0 * i / Rate);
  for (int i = Onset + G + 200; i < Onset + G + 2600; ++i)
    M(0, i) = M(1, i) = 10 * std::sin(2 * M_PI * 1000.0 * i / Rate);
  TMeasuredResponse R;
  SetMeasuredChannels(ChannelsOf(M), Rate, mrOmniAnd8, R);
  R.pressureGainFactors.Fill(1);
  R.pressureGainFactorsFig8.Fill(1);
  R._t_Zero_SampleNo = R._peak_SampleNo = Onset;
  R.t_EndSamplesNo = Rate - 1;
  R.IMSRTime = static_cast<double>(G) / Rate;

  const auto Calc = Defs(TParamParserState::ppsCalculateExtended);
  const auto ViewDefs = Defs(TParamParserState::ppsViewExtended);
  const TViewParameterSet View(*ViewDefs);
  // Energy of the tone: half its squared amplitude per sample over the gate.
  const double Level = 10 * std::log10(0.5 * G);
  for (const TGate Gate : {Gate1Channel, Gate2Channel}) {
    SCOPED_TRACE(Gate);
    R.GateDirectSound = Gate;
    TMeasuredResults Res;
    DeriveMeasuredParameters(R, *Calc, *ViewDefs, {}, Res);
    EXPECT_NEAR(Res.FSPL[5], Level, 0.5);
    EXPECT_LT(Res.FSPL[8], Level - 30);
    EXPECT_FLOAT_EQ(ViewValue(View, Res.ParserResults, "SPL", 5), Res.FSPL[5]);
    EXPECT_EQ(Res.FDecayRange[5], UndefinedResult);
    EXPECT_EQ(Res.CurveTitles[4], "Curve unavailable at 1000Hz");
    if (Gate == Gate2Channel) {
      EXPECT_NEAR(Res.DeltaFSPL[5], 20 * std::log10(2.0), 1e-3);
      EXPECT_FLOAT_EQ(Res.FSPL_Chan2[5], Res.FSPL[5] - Res.DeltaFSPL[5]);
    } else {
      EXPECT_EQ(Res.DeltaFSPL[5], std::numeric_limits<float>::infinity());
      EXPECT_EQ(Res.FSPL_Chan2[5], UndefinedResult);
    }
  }
}

TEST_F(MeasuredResponseTest, UpdateBandsDerivesTheMarkedBandAloneAndKeepsTheOthers) {
  const double Lead = 0.2;
  TMeasuredResponse R;
  SetMeasuredChannels(ChannelsOf(NoisyDecay(0.8, Lead, 0.01, 2.0, -70, 11)), Rate, mrOmni, R);
  R.pressureGainFactors.Fill(1);
  R.pressureGainFactorsFig8.Fill(1);
  R.BackGroundNoise.Fill(-99);
  FindMeasuredOnsetAndEnd(R, 10, -20, 0, 32768);
  const auto Calc = Defs(TParamParserState::ppsCalculateExtended);
  const auto ViewDefs = Defs(TParamParserState::ppsViewExtended);
  const TViewParameterSet View(*ViewDefs);

  TMeasuredResults Before;
  DeriveMeasuredParameters(R, *Calc, *ViewDefs, {}, Before);
  ASSERT_TRUE(Before.DecayFound[5]);

  // A manual truncation of 1000 Hz half a second after the onset, derived for that band alone.
  R.IndexTruncManual[5] = R._t_Zero_SampleNo + Rate / 2;
  TMeasuredResults Partial = Before;
  Partial.UpdateBands[5] = true;
  DeriveMeasuredParameters(R, *Calc, *ViewDefs, {}, Partial);
  EXPECT_FALSE(Partial.UpdateBands[5]);
  EXPECT_EQ(Partial.Indextrunc[5], Rate / 2);
  EXPECT_NE(Partial.Indextrunc[5], Before.Indextrunc[5]);

  TMeasuredResults Fresh;
  DeriveMeasuredParameters(R, *Calc, *ViewDefs, {}, Fresh);
  // Exactly equal: minus infinity compares equal, a NaN would not.
  const auto& P = Partial.ParserResults;
  for (std::size_t Row = 0; Row < P.FreqParameterResult.size(); ++Row)
    for (int b = 1; b <= 8; ++b) {
      SCOPED_TRACE(::testing::Message() << "row " << Row << " band " << b);
      EXPECT_EQ(P.FreqParameterResult[Row][b], Fresh.ParserResults.FreqParameterResult[Row][b]);
      if (b != 5) {
        EXPECT_EQ(P.FreqParameterResult[Row][b], Before.ParserResults.FreqParameterResult[Row][b]);
      }
    }
  EXPECT_EQ(P.CrossParameterResult, Fresh.ParserResults.CrossParameterResult);
  EXPECT_EQ(Partial.DecayCurves, Fresh.DecayCurves);
  EXPECT_EQ(Partial.IndexTruncBroad, Fresh.IndexTruncBroad);
  EXPECT_NE(ViewValue(View, P, "T(30)", 5), ViewValue(View, Before.ParserResults, "T(30)", 5));

  // A new truncation of 500 Hz counts only once that band is marked: not with nothing marked,
  // nor with 2000 Hz marked alone.
  R.IndexTruncManual[4] = R._t_Zero_SampleNo + Rate / 4;
  TMeasuredResults Later = Partial;
  for (const int Mark : {0, 6}) {
    Later.UpdateBands[static_cast<std::size_t>(Mark)] = Mark > 0;
    DeriveMeasuredParameters(R, *Calc, *ViewDefs, {}, Later);
    EXPECT_EQ(Later.Indextrunc[4], Partial.Indextrunc[4]);
    EXPECT_EQ(ViewValue(View, Later.ParserResults, "T(30)", 4), ViewValue(View, P, "T(30)", 4));
  }
  Later.UpdateBands[4] = true;
  DeriveMeasuredParameters(R, *Calc, *ViewDefs, {}, Later);
  EXPECT_EQ(Later.Indextrunc[4], Rate / 4);
}

TEST(MeasuredResponseLoadingTest, ChannelsSetTheTypeAndAmbisonicWIsScaled) {
  struct TCase {
    int Channels;
    TMicroPhoneReceiver Type;
  };
  for (const TCase C : {TCase{1, mrOmni}, TCase{2, mrOmniAnd8}, TCase{3, mrBinaural},
                        TCase{4, mrFirstOrderAmbisonics}}) {
    // Three channels keep the type the response had.
    EXPECT_EQ(ImpulseResponseTypeFromChannels(C.Channels, true, mrOmni, mrBinaural), C.Type);
  }
  EXPECT_EQ(ImpulseResponseTypeFromChannels(4, false, mrOmni, mrBinaural), mrOmni);

  const std::vector<std::vector<double>> Four(4, std::vector<double>{0.5, -0.25});
  TMeasuredResponse R;
  SetMeasuredChannels(Four, 44100, mrFirstOrderAmbisonics, R);
  EXPECT_DOUBLE_EQ(R.ReSampsSrc[0][0], 0.5 * std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(R.ReSampsSrc[0][1], -0.25 * std::sqrt(2.0));
  EXPECT_EQ(R.ReSampsSrc[1], Four[1]);
  SetMeasuredChannels(Four, 44100, mrOmni, R);  // the first channel only: as it is
  EXPECT_EQ(R.ReSampsSrc[0], Four[0]);
}

TEST(MeasuredResponseLoadingTest, ReceiverNumberFromTheWaveName) {
  const std::vector<std::pair<std::string, int>> Cases = {
      {"Hall_R12.wav", 12}, {"/data/7/Hall_R12.wav", 12}, {"R3_take2.wav", 2},
      {"Hall.wav", -1},     {"/data/7/Hall.wav", -1},     {"12.wav", 12}};
  for (const auto& [Name, Number] : Cases)
    EXPECT_EQ(ReceiverNumberFromWaveName(Name), Number) << Name;
}

TEST(MeasuredResponseLoadingTest, CalibrationGains) {
  TFreqArr Refs{}, Fig8{}, Power{}, Gains{}, Gains8{};
  Refs.Fill(-20);
  Fig8.Fill(6);
  Power.Fill(10);
  MeasuredCalibrationGains(Refs, Fig8, true, Power, 22050, true, Gains, Gains8);
  EXPECT_DOUBLE_EQ(Gains[3], 2);
  EXPECT_DOUBLE_EQ(Gains8[3], 2);
  MeasuredCalibrationGains(Refs, Fig8, true, Power, 22050, false, Gains, Gains8);
  EXPECT_NEAR(Gains[5], 2 * std::pow(10.0, -0.5), 1e-12);
  EXPECT_NEAR(Gains8[5], Gains[5] * std::pow(10.0, 0.3), 1e-12);
  MeasuredCalibrationGains(Refs, Fig8, false, Power, 22050, false, Gains, Gains8);
  EXPECT_EQ(Gains8[5], Gains[5]);
}

TEST_F(MeasuredResponseTest, CurvatureWarningStatesTheThresholdItTests) {
  const auto ViewDefs = Defs(TParamParserState::ppsViewExtended);
  const TViewParameterSet View(*ViewDefs);
  const int C = View.GetViewRoomAcouParameterIndex("Curvature(C)");
  ASSERT_GE(C, 0);
  TMeasuredResponse R;
  TMeasuredResults Res;
  Res.FDecayRange.Fill(60);
  for (const float Curvature : {-10.0f, -16.0f}) {
    View.AllocAndInitRecord(Res.ParserResults, 1);
    Res.ParserResults.FreqParameterResult[static_cast<std::size_t>(C)][6] = Curvature;
    const std::string Caption =
        MeasuredCaptionWarnings(View, R, Res, CollectMemoFacts(View, Res.ParserResults));
    if (Curvature < -15)
      EXPECT_EQ(Caption,
                "Curvature(C) < -15% for: 2000 Hz band(s) - decay curve bends heavily downwards ");
    else
      EXPECT_EQ(Caption, "");
  }
}

TEST_F(MeasuredResponseTest, MemoWarnsOfEarlyPeaksAndNamesTheAirCorrection) {
  const auto ViewDefs = Defs(TParamParserState::ppsViewExtended);
  const TViewParameterSet View(*ViewDefs);
  TMeasuredResults Res;
  View.AllocAndInitRecord(Res.ParserResults, UndefinedResult);
  const auto Count = [](const std::vector<std::string>& Lines, const std::string& Start) {
    return std::count_if(Lines.begin(), Lines.end(),
                         [&](const std::string& L) { return L.rfind(Start, 0) == 0; });
  };
  for (const bool Flags : {false, true}) {
    TMeasuredResponse R;
    R.SampleRate = 48000;
    R.NSamples = 96000;
    R.EarlyPeaks = R.CorrectForAirAbs = Flags;
    int FirstToPrint = 0;
    const auto Lines = FillParametersMemo(View, R, Res, {}, FirstToPrint);
    EXPECT_EQ(Lines[0].rfind("Warning: strong sample values before", 0) == 0, Flags);
    EXPECT_EQ(Count(Lines, "Air conditions corrected from (t,RH)=("), Flags ? 1 : 0);
    EXPECT_EQ(Lines[static_cast<std::size_t>(FirstToPrint) - 1], Lines[Flags ? 1 : 0]);
    EXPECT_EQ(Count(Lines,
                    "Recorded\u00A0Impulse\u00A0response\u00A0length\u00A0=\u00A0  2.00"
                    "\u00A0Seconds\u00A0(96000\u00A0samples)"),
              1);
  }
}

TEST(MeasuredResponseIACCTest, EqualEarsCorrelateFullyIndependentOnesHardly) {
  std::vector<std::vector<double>> Same(2), Apart(2);
  for (int Ch = 0; Ch < 2; ++Ch) {
    const TRealMatrix M = NoisyDecay(0.5, 0.01, 0, 0.6, -80, static_cast<uint32_t>(11 + Ch));
    Apart[static_cast<std::size_t>(Ch)].resize(static_cast<std::size_t>(M.cols()));
    for (Eigen::Index i = 0; i < M.cols(); ++i)
      Apart[static_cast<std::size_t>(Ch)][static_cast<std::size_t>(i)] = M(0, i);
  }
  Same[0] = Same[1] = Apart[0];
  TMeasuredResponse R;
  R._t_Zero_SampleNo = static_cast<int>(0.01 * Rate);
  const int Trunc = static_cast<int>(0.5 * Rate);
  TSFreqArr E{}, L{}, T{};
  SetMeasuredChannels(Same, Rate, mrBinaural, R);
  CalcBinauralIACC(R, Trunc, E, L, T);
  for (int b = 3; b <= 8; ++b)
    for (const float V : {E[b], L[b], T[b]}) EXPECT_NEAR(V, 1, 1e-3) << b;
  SetMeasuredChannels(Apart, Rate, mrBinaural, R);
  CalcBinauralIACC(R, Trunc, E, L, T);
  for (int b = 3; b <= 8; ++b)
    for (const float V : {E[b], L[b], T[b]}) EXPECT_LT(V, 0.4) << b;
}

TEST(MeasuredResponseLoadingTest, AirCorrectionOnlyWhenTheConditionsDiffer) {
  TMeasuredResponse R;
  R.SampleRate = 48000;
  MeasuredAirCorrection(20, 50, 1, 20, 50, R);
  EXPECT_FALSE(R.CorrectForAirAbs);
  EXPECT_EQ(R.AirAttenuationCorrection[8], 0);
  MeasuredAirCorrection(20, 20, 1, 20, 60, R);
  EXPECT_TRUE(R.CorrectForAirAbs);
  // Drier air absorbs more at 8 kHz: the target attenuates less, the correction is positive.
  EXPECT_GT(R.AirAttenuationCorrection[8], 0);
  EXPECT_FLOAT_EQ(R.RampStepPerSample[8],
                  static_cast<float>(344.0 / 48000 * R.AirAttenuationCorrection[8]));
}

}  // namespace
}  // namespace telvo
