/*
 * Drives the wave display model and the playback convolution through real wave files. Synthetic
 * decays with known parameters are written to a temporary folder and loaded; the checks then read
 * curves, titles, onset and truncation indices, or the files written back. The fixture supplies
 * the folder, the settings and two helpers, while models are built inside the tests, so no model
 * state passes from one test to the next. Within a test the order matters, because edits, saves
 * and reloads build on each other. Expected numbers follow from the signal: a lead of 0.1 s at 48
 * kHz puts the direct sound at sample 4800.
 */
#include "measurement/ShowWaveModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "audio/WaveObject.h"
#include "auralisation/HeadphoneFilter.h"
#include "auralisation/HeadphoneInverseFilter.h"
#include "auralisation/tests/HRTFTestFiles.h"
#include "jobs/WaveMatrix.h"
#include "measurement/MeasuredExports.h"
#include "measurement/MeasuredSpectra.h"
#include "measurement/PlayItFrame.h"
#include "measurement/tests/MeasuredTestSignals.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {
namespace fs = std::filesystem;

constexpr int WaveRate = 48000;

// Channels of noise under an exponential decay with a direct sound falling over the channels.
TRealMatrix Decay(int Channels, double T, double Lead, double Seconds, uint32_t Seed,
                  double Scale = 1) {
  return testing::MeasuredDecay(Channels, T, Lead, Seconds, Seed, {1.0, 0.5, 1 / 3.0, 0.25}, Scale);
}

class ShowWaveModelTest : public ::testing::Test {
 protected:
  // Must stay declared before DataHome, whose initialiser uses its path; members are initialised
  // in the order of declaration.
  testing::TTempFolder Temp{"telvo-showwave"};
  // Points the data folder of the XDG convention into the temporary folder, so that files kept
  // there do not mix with the user's own.
  testing::TEnvScope DataHome{"XDG_DATA_HOME", Temp / "data"};
  TShowWaveSettings Settings;

  // The rate is fixed at WaveRate; tests that need another one call WriteMatrixToWaveFile
  // themselves.
  std::string Write(const std::string& Name, const TRealMatrix& M) {
    const std::string File = Temp / Name;
    WriteMatrixToWaveFile(File, M, false, WaveRate);
    return File;
  }
  // Loads without a gate. The truncation test with a gate calls LoadFile directly.
  TShowWaveModel::TLoadResult Load(TShowWaveModel& W, const std::string& File) {
    return W.LoadFile(File, "", GateNone, 0, 0, true, false, Settings);
  }
};

TEST_F(ShowWaveModelTest, ChannelCountsGiveTheTypesAndTheBroadBandTitles) {
  struct TCase {
    int Channels;
    TMicroPhoneReceiver Type;
    int Plotted;
  };
  for (const TCase C : {TCase{1, mrOmni, 1}, TCase{2, mrOmniAnd8, 2},
                        TCase{4, mrFirstOrderAmbisonics, 4}}) {
    SCOPED_TRACE(C.Channels);
    TShowWaveModel W;
    const std::string File = Write("R" + std::to_string(C.Channels) + ".wav",
                                   Decay(C.Channels, 0.6, 0.1, 1.0, 3));
    ASSERT_EQ(Load(W, File), TShowWaveModel::TLoadResult::Loaded);
    EXPECT_EQ(W.R.IRType, C.Type);
    EXPECT_EQ(W.NumberOfPlottedChannels, C.Plotted);
    EXPECT_EQ(W.SingleBandBinWidthIndex, 3);
    EXPECT_DOUBLE_EQ(W.SingleBandBinWidth(), 0.001);
    EXPECT_EQ(W.Ambisonics() != nullptr, C.Channels == 4);
    EXPECT_NEAR(W.R._t_Zero_SampleNo, 0.1 * WaveRate, 5);
    TBandCurves B = W.BandCurves(0);
    // The intensity curves exist for four channels alone and add two to the three decay curves,
    // hence the 5 or 3 expected below.
    if (W.Ambisonics()) W.AddIntensityCurves(B, W.IntensityBins(0));
    EXPECT_EQ(B.RawTitle, "Raw Impulse response (broad band)");
    EXPECT_EQ(B.DecaySubTitle, "(time resolution: 1 ms (c x t = 0.34 metres))");
    ASSERT_EQ(static_cast<int>(B.Raw.size()), C.Plotted);
    ASSERT_EQ(B.Decay.size(), C.Channels == 4 ? 5u : 3u);
    EXPECT_EQ(B.Decay[2].Title, "E, Corrected");
    // The corrected decay of a 0.6 s decay.
    EXPECT_NEAR(B.T30, 0.6, 0.06);
    // rfind with position 0 tests for a prefix; the digits after "0." depend on the noise and are
    // left open.
    EXPECT_EQ(B.DecayTitle.rfind("Decay curves (broad band) T(30) = 0.", 0), 0u) << B.DecayTitle;
    if (C.Channels == 4) {
      // W is scaled by sqrt 2 on loading; the raw chart shows it as loaded.
      TRealMatrix M;
      double R = 0;
      ReadWaveFileToMatrix(File, M, R);
      EXPECT_NEAR(W.R.ReSampsSrc[0][4800], M(0, 4800) * std::sqrt(2.0), 1e-9);
    }
  }
  // A three-channel file keeps the type it had.
  TShowWaveModel W;
  // Set before loading, since the point is that a channel count without a type of its own leaves
  // this value alone.
  W.R.IRType = mrBinaural;
  ASSERT_EQ(Load(W, Write("R3.wav", Decay(3, 0.6, 0.1, 1.0, 4))),
            TShowWaveModel::TLoadResult::Loaded);
  EXPECT_EQ(W.R.IRType, mrBinaural);
  // Two channels are plotted although the file holds three, so the count cannot be taken from the
  // file alone.
  EXPECT_EQ(W.NumberOfPlottedChannels, 2);
}

TEST_F(ShowWaveModelTest, MissingAndEmptyFiles) {
  TShowWaveModel W;
  EXPECT_EQ(Load(W, Temp / "none.wav"), TShowWaveModel::TLoadResult::Missing);
  EXPECT_EQ(W.R.NSamples, 0);
  const std::string Empty = Temp / "empty.wav";
  {
    // The inner scope ends the writer's life before Load opens the same file. A valid header with
    // zero samples must give NoSamples, not Missing.
    TWAveObject O(Empty, TWAveObject::fmCreate);
    ASSERT_TRUE(O.WriteHeader(WaveRate, 1, 0, wav16bitPCM, 1, false, 0));
    O.Commit();
  }
  EXPECT_EQ(Load(W, Empty), TShowWaveModel::TLoadResult::NoSamples);
}

TEST_F(ShowWaveModelTest, AWeakResponseIsDrawnUnscaledAndAStrongOneWithItsPowerOfTen) {
  TShowWaveModel W;
  // Written at full scale with the attenuation factor 1 / peak: read back at its own level.
  ASSERT_EQ(Load(W, Write("weak.wav", Decay(1, 0.5, 0.1, 1.0, 5, 1e-6))),
            TShowWaveModel::TLoadResult::Loaded);
  EXPECT_EQ(W.BandCurves(0).ValueAxisTitle, "p");
  EXPECT_EQ(W.BandCurves(0).MaxImpulseChart, 1);
  ASSERT_EQ(Load(W, Write("strong.wav", Decay(1, 0.5, 0.1, 1.0, 5, 1e-3))),
            TShowWaveModel::TLoadResult::Loaded);
  const TBandCurves B = W.BandCurves(0);
  // The scale factor 1e-3 gives a peak of about 10 x 1E-4, so the axis carries E-4 and the chart
  // maximum lies near 10.
  EXPECT_EQ(B.ValueAxisTitle, "p x E-4");
  EXPECT_NEAR(B.MaxImpulseChart, 10, 2);
}

// With a gate the truncation lies the gate's samples after the onset: 48000 Hz x 0.01171875 s is
// 562.5 samples, which go to the even 562.
TEST_F(ShowWaveModelTest, AGatedTruncationRoundsHalfASampleToTheEvenOne) {
  TShowWaveModel W;
  ASSERT_EQ(W.LoadFile(Write("gated.wav", Decay(1, 0.5, 0.1, 1.0, 7)), "", Gate1Channel,
                       0.01171875, 4, true, false, Settings),
            TShowWaveModel::TLoadResult::Loaded);
  // Checks the broad band (0) and one octave band (4), as both must round the gate alike.
  for (const int Band : {0, 4}) {
    const TBandCurves B = W.BandCurves(Band);
    EXPECT_EQ(B.Truncation - B.Onset, 562) << Band;
  }
}

// A band above what the sampling rate holds is shown empty instead of ending the window.
TEST_F(ShowWaveModelTest, ABandTheRateCannotHoldIsSilent) {
  TShowWaveModel W;
  const std::string File = Temp / "low.wav";
  // At 22050 Hz nothing above 11025 Hz can be held. The 8 kHz octave reaches up to 8000 x sqrt 2 =
  // 11314 Hz and does not fit, whereas the 4 kHz one ends at 5657 Hz.
  WriteMatrixToWaveFile(File, Decay(1, 0.5, 0.1, 1.0, 7), false, 22050);
  ASSERT_EQ(Load(W, File), TShowWaveModel::TLoadResult::Loaded);
  EXPECT_NO_THROW(W.BandCurves(7));  // 4 kHz fits
  TBandCurves B;
  EXPECT_NO_THROW(B = W.BandCurves(8));
  EXPECT_EQ(B.ValueAxisTitle, "p");
  EXPECT_EQ(B.MaxImpulseChart, 1);
  EXPECT_EQ(B.PeakLevel, 0);
}

TEST_F(ShowWaveModelTest, BandsStepRoundAndThirdOctaveStepsShowTheBroadBand) {
  TShowWaveModel W;
  ASSERT_EQ(Load(W, Write("bands.wav", Decay(1, 0.5, 0.1, 1.0, 6))),
            TShowWaveModel::TLoadResult::Loaded);
  // Octave bands run from 0, the broad band, to 8 and wrap at both ends.
  W.FrequencyBand = 8;
  W.NextBand();
  EXPECT_EQ(W.FrequencyBand, 0);
  W.PreviousBand();
  EXPECT_EQ(W.FrequencyBand, 8);
  EXPECT_EQ(W.BandCurves(5).RawTitle, "Raw Impulse response at 1000Hz");
  W.ThirdOctaves = true;
  // With third octaves the last band is 22, and stepping on from it wraps to 0 as well.
  W.FrequencyBand = 22;
  W.NextBand();
  EXPECT_EQ(W.FrequencyBand, 0);
  EXPECT_EQ(W.BandCurves(12).Suffix, " (broad band)");
  W.SingleBandBinWidthIndex = 8;
  // Lowering the resolution moves the bin width index up, so from the last index, 8, it wraps to
  // 0; raising it goes the other way.
  W.DecreaseResolution();
  EXPECT_EQ(W.SingleBandBinWidthIndex, 0);
  W.IncreaseResolution();
  EXPECT_EQ(W.SingleBandBinWidthIndex, 8);
}

TEST_F(ShowWaveModelTest, ManualEditsAreSavedUnderTheSameNameWithoutALeftover) {
  TShowWaveModel W;
  const std::string File = Write("edit.wav", Decay(2, 0.5, 0.1, 1.0, 7));
  ASSERT_EQ(Load(W, File), TShowWaveModel::TLoadResult::Loaded);
  EXPECT_FALSE(W.SaveEnabled);
  // A truncation at or before the onset would leave no response between them. It is refused and
  // must not enable saving.
  EXPECT_FALSE(W.ManualTruncation(W.Onset()));
  EXPECT_FALSE(W.ManualTruncation(W.Onset() - 10));
  EXPECT_FALSE(W.SaveEnabled);
  // The edit below is made in the broad band, which is why it reaches bands 1 to 8 too; 48000 / 4
  // puts it 12000 samples, or 0.25 s, after the onset.
  W.FrequencyBand = 0;
  ASSERT_TRUE(W.ManualTruncation(W.Onset() + WaveRate / 4));
  EXPECT_TRUE(W.SaveEnabled);
  for (int b = 1; b <= 8; ++b) EXPECT_EQ(W.R.IndexTruncManual[b], W.Onset() + WaveRate / 4);
  EXPECT_FALSE(W.ManualOnset(100, false, 1));  // one visible point: ignored
  ASSERT_TRUE(W.ManualOnset(4700, false, 1000));
  EXPECT_EQ(W.R.Manual_t_Zero_SampleNo, 4700);
  EXPECT_EQ(W.R.IndexTruncManual[3], -1);  // bands 1..8 cleared
  W.Derive();
  EXPECT_EQ(W.SaveResponse(File), File);
  // Saving over the loaded file must leave no file behind whose name has "old" appended.
  EXPECT_FALSE(fs::exists(File + "old"));
  // Reading the file again shows that the manual onset was stored in it and not just held in
  // memory; a fresh load also has nothing to save.
  ASSERT_EQ(W.Reload(), TShowWaveModel::TLoadResult::Loaded);
  EXPECT_EQ(W.R.Manual_t_Zero_SampleNo, 4700);
  EXPECT_FALSE(W.SaveEnabled);
  EXPECT_EQ(W.R.NSamples, WaveRate);

  // Restoring makes the onset automatic again.
  W.RestoreAutomaticOnsetAndTruncationTimes();
  // -1 marks a setting as automatic, for the onset as for the truncations.
  EXPECT_EQ(W.R.Manual_t_Zero_SampleNo, -1);
  EXPECT_NEAR(W.Onset(), 4800, 5);
  W.SelectCompleteSignal();
  EXPECT_EQ(W.Onset(), 0);
  // The last sample has index 47999, one less than the sample count.
  EXPECT_EQ(W.R.IndexTruncManual[4], WaveRate - 1);

  // Cropping writes the range with the manual settings cleared.
  const std::string Cropped = W.SaveResponse(Temp / "cropped.WAVE", 1000, 20999);
  EXPECT_EQ(fs::path(Cropped).extension(), ".wav");
  TShowWaveModel C;
  ASSERT_EQ(Load(C, Cropped), TShowWaveModel::TLoadResult::Loaded);
  EXPECT_EQ(C.R.NSamples, 20000);
  EXPECT_EQ(C.R.Manual_t_Zero_SampleNo, -1);
  // Cropping at 1000 moves sample 4800, the direct sound, to 3800. The tolerance leaves room for
  // the rounding of a second write.
  EXPECT_NEAR(C.R.ReSampsSrc[0][3800], W.R.ReSampsSrc[0][4800], 1e-3);
  EXPECT_TRUE(C.DeleteFile());
  EXPECT_FALSE(fs::exists(Cropped));
  // The file is gone by now, so a second deletion reports false.
  EXPECT_FALSE(C.DeleteFile());
}

TEST_F(ShowWaveModelTest, ZoomedDecayFitsTheVisibleLine) {
  // A decay of T = 0.8 s: -60 / 0.8 dB per second, one point a millisecond.
  std::vector<float> L;
  for (int k = 0; k < 1000; ++k) L.push_back(static_cast<float>(-75.0 * k * 0.001));
  double Li = 0, Lj = 0;
  // The line runs from -7.5 dB at 0.1 s to -37.5 dB at 0.5 s and so stays inside the visible
  // levels of -40 to -5 dB.
  const auto T = ZoomedDecayTime(L, 0.001, 0.1, 0.5, -40, -5, Li, Lj);
  ASSERT_TRUE(T);
  EXPECT_NEAR(*T, 0.8, 0.016);
  EXPECT_GT(Li, -10);
  // Fewer than 2 points: nothing.
  EXPECT_FALSE(ZoomedDecayTime(L, 0.001, 0.1, 0.1001, -7.6, -7.4, Li, Lj));
  // A short range uses the end points.
  const auto Short = ZoomedDecayTime(L, 0.001, 0.1, 0.11, -100, 0, Li, Lj);
  ASSERT_TRUE(Short);
  EXPECT_NEAR(*Short, 0.8, 0.016);
}

TEST_F(ShowWaveModelTest, ExportsKeepTheExtensionAndTheColumns) {
  TShowWaveModel W;
  const std::string File = Write("Hall_R12.wav", Decay(2, 0.5, 0.1, 0.3, 8));
  ASSERT_EQ(Load(W, File), TShowWaveModel::TLoadResult::Loaded);
  EXPECT_EQ(ReceiverNumberFromWaveName(File), 12);
  const std::string Name = ProposedExportName(
      File, "ImpulseResp" + std::to_string(ExportBandFrequency(0)) + "Hz.txt", Temp.Path());
  // The proposed name is the wave name with its extension, a five-digit counter and the suffix;
  // band 0, the broad band, appears as 32 Hz.
  EXPECT_EQ(Name, "Hall_R12.wav.00001ImpulseResp32Hz.txt");
  const TBandCurves B = W.BandCurves(0);
  const auto Lines = RawImpulseExportLines(File, 2, WaveRate, 0, B.Raw, '\t');
  ASSERT_GT(Lines.size(), 9u);
  EXPECT_EQ(Lines[5], "Impulse response in Pressure - broadband");
  // Tabs after the time, after each of the two channel values, and the closing one.
  EXPECT_EQ(std::count(Lines[8].begin(), Lines[8].end(), '\t'), 4);
  // Writing the file takes number 00001, which makes the next proposal move on to 00002.
  WriteExportLines(Temp / Name, Lines, TTextEncoding::ASCII);
  EXPECT_EQ(ProposedExportName(File, "ImpulseResp32Hz.txt", Temp.Path()),
            "Hall_R12.wav.00002ImpulseResp32Hz.txt");
  // A shorter band curve leaves a blank cell.
  const auto All = AllBandsExportLines(File, {4, 5}, {{-1, -2, -3}, {-1}}, 0.001, '\t');
  // The third row has time 2 x 0.001 s. Band 4 still has a value there, while band 5 ended after
  // its first.
  EXPECT_EQ(All.back(), "0.0020\t-3.00000\t \t\t");
}

TEST_F(ShowWaveModelTest, SpectrumBarsAndSpectrogram) {
  std::vector<double> S(4800, 0.0);
  S[10] = 0.5;
  S[30] = 0.25;
  const TSpectrumLines N = ComputeFrequencyResponse(S, WaveRate, true);
  ASSERT_FALSE(N.High.empty());
  EXPECT_NEAR(*std::max_element(N.High.begin(), N.High.end()), 0, 1e-4);
  EXPECT_GE(N.Frequencies.front(), 16);
  const TSpectrumLines U = ComputeFrequencyResponse(S, WaveRate, false);
  // Two pulses of 0.5 and 0.25 add up to at most 0.75, which is -2.5 dB; without normalising the
  // maximum therefore stays below -2 dB.
  EXPECT_GT(*std::max_element(U.High.begin(), U.High.end()), -7);
  EXPECT_LT(*std::max_element(U.High.begin(), U.High.end()), -2);

  // The infinite value is left out of the axis. The others, up to 1.02, give an origin of 1.02 -
  // 0.105 = 0.915 and a maximum of 0.915 + 0.11 = 1.025.
  const TBarsAxis A = ParameterBarsAxis({1.0, 1.01, -INFINITY, 1.02}, false);
  EXPECT_NEAR(A.Max - A.Origin, 1.1 * 0.1, 1e-9);
  EXPECT_NEAR(A.Origin, 1.02 - 1.05 * 0.1, 1e-9);
  EXPECT_TRUE(ParameterBarsAxis({1.0, 2.0}, true).Automatic);

  const TCepstrum C = ComputeCepstrum(S, WaveRate);
  ASSERT_FALSE(C.TimesMs.empty());
  EXPECT_NEAR(C.TimesMs.front(), 0.5, 0.03);

  std::atomic<bool> Cancel{false};
  const auto G = ComputeSpectrogram(std::vector<double>(WaveRate, 0.1), WaveRate, Cancel, {});
  ASSERT_TRUE(G);
  // A window of 1024 samples has 1024 / 2 + 1 = 513 bins; moved by 20 samples it fits 46976 / 20 +
  // 1 = 2349 times into one second.
  EXPECT_EQ(G->Bins, 513);
  EXPECT_EQ(G->Frames, (WaveRate - 1024) / 20 + 1);
  // With the flag set beforehand the call returns no spectrogram at all, rather than a partial
  // one.
  Cancel = true;
  EXPECT_FALSE(ComputeSpectrogram(std::vector<double>(WaveRate, 0.1), WaveRate, Cancel, {}));
}

TEST_F(ShowWaveModelTest, PlayItUsesTheFirstChannelConvertsOnceAndPeaksAtFullScale) {
  // The signal: a short noise burst at 44.1 kHz.
  const std::string Signal = Temp / "dry.wav";
  {
    TRealMatrix M(1, 4410);
    std::mt19937 Gen(1);
    std::normal_distribution<double> G(0, 0.01);
    for (Eigen::Index i = 0; i < M.cols(); ++i) M(0, i) = G(Gen);
    WriteMatrixToWaveFile(Signal, M, false, 44100);
  }
  std::vector<std::string> Played;
  // Stands in for the audio player, so the test makes no sound and needs no device.
  auto Player = [&](const std::string& F, const std::string&, const std::string&) {
    Played.push_back(F);
  };
  {
    TShowWaveConvolution P;
    P.Player = Player;
    P.OutputFolder = Temp.Path();
    // The name is given without ".wav", unlike that of the response.
    P.AnechoicFileName = (Temp / "dry");
    const std::string Pure = Write("omniPure.wav", Decay(2, 0.2, 0.01, 0.3, 9));
    P.SetWaveFileNamePure(Pure);
    P.SetImpulseResponseType(mrOmniAnd8);
    auto O = P.Play(false);
    ASSERT_TRUE(O.Ok) << O.Error;
    EXPECT_EQ(O.Played, Temp / "omniPureMono.wav");
    EXPECT_EQ(P.ModeText, "(mono playback)");
    O = P.Play(true);
    ASSERT_TRUE(O.Ok) << O.Error;
    EXPECT_EQ(O.Played, Temp / "omniPureConvolution.wav");
    EXPECT_FALSE(fs::exists(Temp / "omniPureConvolutiontemp.wav"));
    TWAveObject W(O.Played, TWAveObject::fmOpenRead);
    ASSERT_TRUE(W.ReadHeader());
    // The signal's noise has a deviation of just 0.01, so a peak of 1 shows that the result was
    // scaled to full scale.
    double Peak = 0;
    TOneSamplePerchannel F{};
    for (int64_t i = 0; i < W.NSamples(); ++i) {
      W.ReadSample(F);
      Peak = std::max(Peak, static_cast<double>(std::fabs(F[0])));
    }
    EXPECT_NEAR(Peak, 1.0, 1e-3);
  }
  {
    // A B-format response at 48 kHz with a 44.1 kHz set: converted once.
    const std::string Set = Temp / "set.plainhrtf";
    {
      const auto Bytes = testing::PlainFileBytes(testing::THRTFTestSet{});
      // The stream is a temporary: it is closed at the end of this statement, so the set is
      // complete on disk before Play reads it.
      std::ofstream(Set, std::ios::binary)
          .write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
    }
    TShowWaveConvolution P;
    P.Player = Player;
    P.OutputFolder = Temp.Path();
    P.AnechoicFileName = (Temp / "dry");
    P.HRTFFile = Set;
    P.SetWaveFileNamePure(Write("bfPure.wav", Decay(4, 0.2, 0.01, 0.3, 10)));
    P.SetImpulseResponseType(mrFirstOrderAmbisonics);
    auto O = P.Play(false);
    ASSERT_TRUE(O.Ok) << O.Error;
    EXPECT_EQ(P.ConversionsDone, 1);
    // After the conversion the pure response's name refers to a file at the set's rate, so the
    // second Play finds matching rates and converts nothing.
    EXPECT_EQ(GetWaveFileSampleRate(P.WaveFileNamePure()), 44100);
    EXPECT_EQ(O.Played, Temp / "bfPureBinaural.wav");
    EXPECT_EQ(P.ModeText, "(binaural playback)");
    O = P.Play(false);
    ASSERT_TRUE(O.Ok) << O.Error;
    EXPECT_EQ(P.ConversionsDone, 1);
    P.HRTFFile = Temp / "missing.plainhrtf";
    // A missing set is reported through Error, not by an exception.
    EXPECT_EQ(P.Play(false).Error, "Selected HRTF not found!");
  }
  EXPECT_EQ(PlainHRTFNameOf("Subject_021Res10deg_M3,0_SRate44100_Apass0,50_Astop40,00_BOvrLap100%_PPrHRTF256"),
            "Subject_021Res10deg_M3,0_SRate44100_PPrHRTF256");
}

TEST_F(ShowWaveModelTest, BinauralResponsesAreEqualisedForTheChosenHeadphoneOnly) {
  // Everything at 44.1 kHz: the response, the signal and two headphone responses.
  auto Wave = [this](const std::string& Name, const TRealMatrix& M) {
    WriteMatrixToWaveFile(Temp / Name, M, false, 44100);
    return Temp / Name;
  };
  TRealMatrix Phone = TRealMatrix::Zero(2, 4410);
  Phone(0, 100) = Phone(1, 100) = 1;
  Phone(0, 101) = Phone(1, 101) = -0.5;
  const std::string PhoneA = Wave("phoneA.wav", Phone);
  // Adds a third tap to the same matrix, so the two headphones differ and need different inverse
  // filters.
  Phone(0, 102) = Phone(1, 102) = 0.25;
  const std::string PhoneB = Wave("phoneB.wav", Phone);
  Wave("dry.wav", TRealMatrix::Ones(1, 441));
  const std::string Pure = Wave("binPure.wav", Decay(2, 0.1, 0.01, 0.2, 12));
  // The setting is global to the program, so its value is kept and put back at the end of the
  // test.
  const std::string SavedFolder = SetupStrings.DefaultDummyHeadAndHeadPhonesDir;
  SetupStrings.DefaultDummyHeadAndHeadPhonesDir = Temp.Path();
  TShowWaveConvolution P;
  P.Player = [](const std::string&, const std::string&, const std::string&) {};
  P.OutputFolder = Temp.Path();
  P.AnechoicFileName = Temp / "dry";
  P.SetWaveFileNamePure(Pure);
  P.SetImpulseResponseType(mrBinaural);
  auto Samples = [](const std::string& F) {
    TRealMatrix M;
    double R = 0;
    ReadWaveFileToMatrix(F, M, R);
    return M.cols();
  };
  for (const std::string& Phone : {PhoneA, PhoneB}) {
    SCOPED_TRACE(Phone);
    P.HeadphoneFile = Phone;
    // Both headphones lead to the same output name, so the earlier result must be dropped before
    // playing for the new one.
    P.Invalidate();
    const auto O = P.Play(false);
    ASSERT_TRUE(O.Ok) << O.Error;
    EXPECT_TRUE(fs::exists(HeadphoneInverseFilterName(Phone)));
    EXPECT_EQ(O.Played, Temp / "binPureHeadphone.wav");
    // Filtered once: the handed-over response grows by one filter length less one.
    EXPECT_EQ(Samples(O.Played), Samples(Pure) + HeadphoneFilterLength(44100) - 1);
  }
  SetupStrings.DefaultDummyHeadAndHeadPhonesDir = SavedFolder;
}

TEST_F(ShowWaveModelTest, PureResponseWithoutSignalIsNotWritten) {
  TShowWaveModel W;
  ASSERT_EQ(Load(W, Write("silent.wav", TRealMatrix::Zero(1, 4800))),
            TShowWaveModel::TLoadResult::Loaded);
  // Silence still loads, unlike a file without samples, but is flagged, and the flagged response
  // is not written.
  EXPECT_TRUE(W.R.NoSignal);
  EXPECT_FALSE(W.WritePureImpulseResponse(Temp / "silentPure.wav"));
  ASSERT_EQ(Load(W, Write("loud.wav", Decay(1, 0.3, 0.05, 0.6, 11))),
            TShowWaveModel::TLoadResult::Loaded);
  ASSERT_TRUE(W.WritePureImpulseResponse(Temp / "loudPure.wav"));
  TRealMatrix M;
  double R = 0;
  ReadWaveFileToMatrix(Temp / "loudPure.wav", M, R);
  EXPECT_EQ(M.cols(), W.Results.IndexTruncMax + 1);
  // The direct sound comes first, with the band filters' sum close to a unit impulse.
  Eigen::Index At = 0;
  M.row(0).cwiseAbs().maxCoeff(&At);
  // In the loaded file the direct sound lies near 0.05 x 48000 = 2400; a peak within the first
  // samples shows that the lead was cut off.
  EXPECT_LT(At, 5);
}

}  // namespace
}  // namespace telvo
