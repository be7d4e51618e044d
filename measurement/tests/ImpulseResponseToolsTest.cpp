// The impulse-response tools without a window: alignment and averaging of measured responses,
// responses made from level spectra, and the installing of inverse filters.

#include "measurement/ImpulseResponseTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <random>

#include "auralisation/tests/WaveTestFiles.h"
#include "parameters/SpectralRoutines.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::ReadTestWave;
using telvo::testing::TTempFolder;
using telvo::testing::WriteTestWave;
namespace fs = std::filesystem;

namespace {

// A short decaying response: a pulse of Height at Peak, then a seeded noise tail.
std::vector<float> IrtResponse(size_t Length, size_t Peak, float Height, uint32_t Seed = 3) {
  // Every sample before Peak stays zero. Peak must be below Length, since it is used as an index
  // unchecked.
  std::vector<float> X(Length, 0.0F);
  std::mt19937 Gen(Seed);
  std::normal_distribution<float> G(0, 1);
  X[Peak] = Height;
  // The tail's standard deviation starts near 0.2 of Height, so a draw would have to pass five
  // deviations to exceed the pulse. The alignment tests rely on the pulse being the largest
  // sample.
  for (size_t i = Peak + 1; i < Length; ++i)
    X[i] = 0.2F * Height * std::exp(-static_cast<float>(i - Peak) / 60.0F) * G(Gen);
  return X;
}

// Puts Before zeros ahead of X and After zeros behind it, so the length grows by both: 100 + 600 +
// 200 and 300 + 600 + 0 both give 900 samples with the same response at different places.
std::vector<float> IrtShifted(const std::vector<float>& X, size_t Before, size_t After) {
  std::vector<float> Y(Before, 0.0F);
  Y.insert(Y.end(), X.begin(), X.end());
  Y.resize(Y.size() + After, 0.0F);
  return Y;
}

// The magnitude in dB of the first N samples of X zero-padded to N.
std::vector<double> IrtMagnitudeDb(const std::vector<double>& X, int64_t N) {
  TRealMatrix M = TRealMatrix::Zero(1, N);
  // The smaller of both lengths bounds the copy: a longer X is cut at N, and a shorter one leaves
  // the zeros of the matrix as padding.
  for (int64_t i = 0; i < std::min<int64_t>(N, static_cast<int64_t>(X.size())); ++i) M(0, i) = X[i];
  TComplexMatrix S;
  ForwardRealFFT(S, M);
  std::vector<double> Db;
  // The 1e-300 keeps the logarithm finite for a bin of exactly zero, which comes out as -6000 dB
  // instead of minus infinity.
  for (Eigen::Index k = 0; k < S.cols(); ++k)
    Db.push_back(20 * std::log10(std::abs(S(0, k)) + 1e-300));
  return Db;
}

// Steps of 20 Hz are exact in a double, so the loop reaches Last itself when it is a multiple of
// 20: 20000 gives 1000 lines. The tests of the sample rate depend on that last line.
std::vector<std::string> IrtFlatSpectrum(double Last, double Level) {
  std::vector<std::string> Lines;
  for (double f = 20; f <= Last; f += 20)
    Lines.push_back(std::to_string(f) + "\t" + std::to_string(Level));
  return Lines;
}

}  // namespace

// The expected start is the peak less the window in samples, never below zero: 1 ms at 48 kHz is
// 48 samples, and 100 - 48 = 52. For two channels the later peak counts, 120 rather than 100, and
// 120 - 24 = 96. The two cases at 50 kHz fix the rounding of halves to the even neighbour;
// rounding 2.5 up to 3 would give 97.
TEST(ImpulseResponseAveraging, AlignsOnTheLaterAbsolutePeakLessTheWindow) {
  std::vector<double> Positive(200, 0.0), Negative(200, 0.0), Silent(200, 0.0);
  Positive[100] = 0.5;
  Negative[80] = 0.3;
  Negative[120] = -0.9;  // the largest excursion is negative
  const struct {
    const std::vector<double>* A;
    const std::vector<double>* B;
    double WindowMs;
    int32_t Rate;
    int64_t Start;
  } Cases[] = {
      {&Positive, &Silent, 1, 48000, 52},      // 48 samples before the peak
      {&Negative, &Silent, 1, 48000, 72},      // on the negative peak at 120
      {&Positive, &Negative, 0.5, 48000, 96},  // the later of both channels' peaks
      {&Positive, &Silent, 50, 48000, 0},      // a window longer than the time before the peak
      {&Positive, &Silent, 0.05, 50000, 98},   // 2.5 samples round to 2
      {&Positive, &Silent, 0.07, 50000, 96},   // 3.5 samples round to 4
  };
  for (const auto& C : Cases)
    EXPECT_EQ(AverageAlignmentStart(*C.A, *C.B, C.WindowMs, C.Rate), C.Start) << C.WindowMs;
}

TEST(ImpulseResponseAveraging, FrequencyDomainLengthIsAPowerOfTwoOfAtLeast32) {
  // The lengths sit on both sides of the steps: 1024 is a power of two already and stays, while
  // 1025 needs the next one. Even a length of 0 gives 32.
  const std::pair<int64_t, int64_t> Cases[] = {{1000, 1024}, {10, 32}, {0, 32},
                                               {1024, 1024}, {33, 64}, {1025, 2048}};
  for (auto [Length, Fft] : Cases) EXPECT_EQ(FrequencyAverageLength(Length), Fft) << Length;
}

TEST(ImpulseResponseAveraging, ShiftedCopiesAverageBackAndTheWrittenFileReadsBack) {
  TTempFolder Dir;
  const auto X = IrtResponse(600, 30, 0.25F);
  const std::string A = Dir / "first.wav", B = Dir / "second.wav", Missing = Dir / "gone.wav";
  // The pulse lies at 130 in the first file and at 330 in the second. With 48 samples kept ahead
  // of it the cuts fall at 82 and 282, which leaves 818 and 618 samples.
  WriteTestWave(A, 48000, {IrtShifted(X, 100, 200)});
  WriteTestWave(B, 48000, {IrtShifted(X, 300, 0)});

  TImpAverage Avg;
  const auto Loaded = Avg.LoadFiles({A, Missing, B}, 1.0).Loaded;
  ASSERT_EQ(Loaded, (std::vector<std::string>{A, B}));
  EXPECT_EQ(Avg.NFiles, 2);  // the missing file does not dilute the average
  EXPECT_EQ(Avg.CheckCalculate(), "");
  // The proposed name comes from the last file of the list, not from the first.
  EXPECT_EQ(Avg.DefaultOutputName(), (Dir / "second_average.wav"));
  // 100 + 30 - 48 samples cut from the first file's 900.
  EXPECT_EQ(Avg.DurationInSamplesMax, 818);

  const auto Mean = Avg.Average(TAveragingType::TimeDomain);
  ASSERT_EQ(Mean.size(), 1u);  // a mono set gives a mono result
  ASSERT_EQ(Mean[0].size(), 818u);
  // The second file ends at 618, where X has ended in the first one too, so the average holds the
  // full X and then zeros. A wrong alignment of either file would show up as a smeared or halved
  // pulse.
  for (size_t s = 0; s < 818; ++s) {
    // The index is unsigned: for s below 18 it wraps to a huge number, fails the comparison with
    // the size and gives the expected 0. At s = 18 it is 0, and at s = 48 it is 30, the pulse.
    const double Expected = s + 30 - 48 < X.size() && s >= 18 ? X[s + 30 - 48] : 0.0;
    ASSERT_NEAR(Mean[0][s], Expected, 1e-7) << s;
  }

  const std::string Out = Dir / "out.wav";
  Avg.WriteAverage(Out, TAveragingType::TimeDomain);
  float Attenuation = 0;
  int32_t Rate = 0;
  const auto Back = ReadTestWave(Out, &Rate, &Attenuation);
  EXPECT_EQ(Rate, 48000);
  EXPECT_NEAR(Attenuation, 4.0F, 1e-5);  // the peak 0.25 brought to full scale
  ASSERT_EQ(Back.size(), 1u);
  // The file holds the samples multiplied by the factor, so dividing by it must return the mean
  // that Average gave in memory.
  for (size_t s = 0; s < 818; ++s) ASSERT_NEAR(Back[0][s] / Attenuation, Mean[0][s], 1e-6) << s;
}

TEST(ImpulseResponseAveraging, OneFileInTheFrequencyDomainKeepsItsMagnitude) {
  TTempFolder Dir;
  const std::string A = Dir / "one.wav";
  // The peaks lie at 40 and 45. The later one less 9 samples for 0.2 ms at 44.1 kHz puts the start
  // at 36, so 964 samples remain and the transform length is 1024.
  WriteTestWave(A, 44100, {IrtResponse(1000, 40, 0.8F, 7), IrtResponse(1000, 45, 0.4F, 8)});
  TImpAverage Avg;
  Avg.LoadFiles({A}, 0.2);
  const auto Mean = Avg.Average(TAveragingType::FrequencyDomain);
  ASSERT_EQ(Mean.size(), 2u);
  ASSERT_EQ(Mean[0].size(), FrequencyAverageLength(Avg.DurationInSamplesMax));
  for (int c = 0; c < 2; ++c) {
    // The source row is the aligned and cut one, with the channel as first index and the file as
    // second. Only magnitudes are compared, at the averaging length of 1024, so the test makes no
    // demand on the phase of the result.
    std::vector<double> Row(Avg.ReSampsSrcMat[c][0]);
    const auto Want = IrtMagnitudeDb(Row, 1024), Got = IrtMagnitudeDb(Mean[c], 1024);
    for (size_t k = 0; k < Want.size(); ++k) ASSERT_NEAR(Got[k], Want[k], 0.1) << c << " bin " << k;
  }
}

TEST(ImpulseResponseAveraging, OneFactorForBothChannelsIsStoredWithTheCalibration) {
  TTempFolder Dir;
  const std::string A = Dir / "cal.wav";
  {
    // W lives in a block of its own, so the writer is gone before LoadFiles opens the same path.
    TWAveObject W(A, TWAveObject::fmCreate);
    W.CalibRecordExists = true;
    W.CalibRecord.SPLRefs[0] = 91.5;
    W.CalibRecord.Manual_t_Zero_SampleNo = 17;
    W.CalibRecord.PredecayInSamples = 9;
    W.CalibFileName = "chain.Calibration";
    W.WaveInDevice = "In";
    // Equal seeds and heights of 4 to 1 make R a quarter of L at every sample, tail included. The
    // ratio of 0.25 checked at the end rests on this.
    const auto L = IrtResponse(500, 20, 0.5F), R = IrtResponse(500, 20, 0.125F);
    // The header declares a factor of 2, but the samples are written as they are. Their real
    // values are therefore half of what L and R hold.
    ASSERT_TRUE(W.WriteHeader(48000, 2, 500, wav32IEEEfloat, 2.0F, false, 0));
    TOneSamplePerchannel F{};
    for (size_t s = 0; s < 500; ++s) {
      F[0] = L[s];
      F[1] = R[s];
      ASSERT_TRUE(W.WriteSample(F));
    }
  }
  TImpAverage Avg;
  // The start is the peak at 20 less 5 samples for 0.1 ms, so index 5 is the pulse itself: 0.5 / 2
  // = 0.25.
  Avg.LoadFiles({A}, 0.1);
  // Samples are read at the file's own scale: divided by its attenuation factor 2.
  EXPECT_NEAR(Avg.ReSampsSrcMat[0][0][5], 0.25, 1e-7);
  const std::string Out = Dir / "cal_average.wav";
  Avg.WriteAverage(Out, TAveragingType::FrequencyDomain);
  const auto Mean = Avg.Average(TAveragingType::FrequencyDomain);

  TWAveObject R(Out, TWAveObject::fmOpenRead);
  ASSERT_TRUE(R.ReadHeader());
  ASSERT_TRUE(R.CalibRecordExists);
  // Copies: the packed record's fields cannot be bound to references.
  const TCalibRecord Calib = R.CalibRecord;
  const double Reference = Calib.SPLRefs[0];
  const int32_t TZero = Calib.Manual_t_Zero_SampleNo, Predecay = Calib.PredecayInSamples;
  EXPECT_DOUBLE_EQ(Reference, 91.5);
  // The onset 17 and the predecay 9 of the source are not carried over. The cut alone takes 15
  // samples off the front, so an old sample number would point to another place in the average.
  EXPECT_EQ(TZero, -1);
  EXPECT_EQ(Predecay, 0);
  EXPECT_EQ(R.CalibFileName, "chain.Calibration");
  EXPECT_EQ(R.WaveInDevice, "In");
  TOneSamplePerchannel F{};
  float Peak0 = 0, Peak1 = 0;
  for (int64_t s = 0; s < R.NSamples(); ++s) {
    R.ReadSample(F);
    Peak0 = std::max(Peak0, std::fabs(F[0]));
    Peak1 = std::max(Peak1, std::fabs(F[1]));
    // The stored factor gives the averaged values back: calibrated levels stay right.
    ASSERT_NEAR(F[1] / R.AttenuationFactor, Mean[1][static_cast<size_t>(s)], 1e-6);
  }
  EXPECT_NEAR(Peak0, 1.0F, 1e-6);           // the louder channel at full scale
  EXPECT_NEAR(Peak1 / Peak0, 0.25F, 1e-4);  // the quieter one keeps its level
}

// The first file that loads sets the rate and channel count for the set: B differs from A in its
// rate, C only in its channels. Both are named in Refused while A stays usable.
TEST(ImpulseResponseAveraging, RefusesMixedRatesAndChannelsAndEmptySets) {
  TTempFolder Dir;
  const std::string A = Dir / "a.wav", B = Dir / "b44.wav", C = Dir / "stereo.wav",
                    D = Dir / "three.wav";
  const auto X = IrtResponse(100, 10, 0.5F);
  WriteTestWave(A, 48000, {X});
  WriteTestWave(B, 44100, {X});
  WriteTestWave(C, 48000, {X, X});
  WriteTestWave(D, 48000, {X, X, X});
  TImpAverage Avg;
  EXPECT_EQ(Avg.CheckCalculate(), NoAverageFilesMessage);
  const auto Outcome = Avg.LoadFiles({A, B, C}, 1);
  EXPECT_EQ(Outcome.Loaded, std::vector<std::string>{A});
  EXPECT_NE(Outcome.Refused.find(B), std::string::npos);
  EXPECT_NE(Outcome.Refused.find(C), std::string::npos);
  EXPECT_EQ(Avg.NFiles, 1);
  WriteTestWave(Dir / "empty.wav", 48000, {{}});
  // Loading starts a new set. A missing file and one without samples leave it empty, and the file
  // A of the call before must not remain in it.
  EXPECT_TRUE(Avg.LoadFiles({Dir / "none.wav", Dir / "empty.wav"}, 1).Loaded.empty());
  EXPECT_EQ(Avg.CheckCalculate(), NoAverageFilesMessage);
  // Three channels get a message of their own from CheckCalculate, not the one for an empty set.
  Avg.LoadFiles({D}, 1);
  EXPECT_EQ(Avg.CheckCalculate(), AverageChannelsMessage);
}

TEST(ImpulseResponseFromSpectrum, RateFollowsTheLastFrequency) {
  // Half the rate has to reach the last frequency: 22050 Hz covers 20000, and 24000 Hz needs
  // 48000.
  EXPECT_EQ(SpectrumSampleRate(ReadSpectrumLines(IrtFlatSpectrum(20000, 0))), 44100);
  EXPECT_EQ(SpectrumSampleRate(ReadSpectrumLines(IrtFlatSpectrum(24000, 0))), 48000);
  EXPECT_EQ(MakeResponseFromSpectra({ReadSpectrumLines(IrtFlatSpectrum(24000, 0))}).SampleRate,
            48000);
}

TEST(ImpulseResponseFromSpectrum, ReadsCommasTabsAndNoBreakSpaces) {
  // The no-break space comes both as two UTF-8 bytes and as the single ANSI byte. The heading, the
  // frequency without a level, the line with a word for its frequency and the empty line give no
  // point, so four of the eight lines remain.
  const auto Points = ReadSpectrumLines(
      {"Hz dB", "100,5\t-3,25", "200.5 -3.25", "300\xC2\xA0-1", "400\xA0-2", "500", "x 4", ""});
  ASSERT_EQ(Points.size(), 4u);
  EXPECT_DOUBLE_EQ(Points[0].Frequency, 100.5);
  EXPECT_DOUBLE_EQ(Points[0].Level, -3.25);
  EXPECT_DOUBLE_EQ(Points[1].Frequency, 200.5);
  EXPECT_DOUBLE_EQ(Points[1].Level, -3.25);
  EXPECT_DOUBLE_EQ(Points[2].Level, -1);
  EXPECT_DOUBLE_EQ(Points[3].Frequency, 400);
  EXPECT_DOUBLE_EQ(Points[3].Level, -2);
  // A spectrum without a single point is refused by an exception instead of giving an empty
  // response.
  EXPECT_THROW(MakeResponseFromSpectra({ReadSpectrumLines({"no numbers"})}), EReadError);
}

TEST(ImpulseResponseFromSpectrum, FlatSpectrumIsOnePulseAndLevelsAreKept) {
  const auto Loud = ReadSpectrumLines(IrtFlatSpectrum(20000, 10)),
             Quiet = ReadSpectrumLines(IrtFlatSpectrum(20000, 4));
  const auto R = MakeResponseFromSpectra({Loud, Quiet});
  ASSERT_EQ(R.Channels.size(), 2u);
  // A real response of N samples has N / 2 + 1 bins, so 65536 bins from zero to half the rate make
  // 131070 samples.
  ASSERT_EQ(R.Channels[0].size(), 2u * (65536 - 1));
  EXPECT_NEAR(R.Channels[0][0], 1.0, 1e-6);
  // Both channels share one scale, set by the louder: 4 dB against 10 dB leaves 10^(-6/20), about
  // 0.501. Scaling each channel alone would give 1 here.
  EXPECT_NEAR(R.Channels[1][0], std::pow(10.0, -6.0 / 20), 1e-4);
  double Rest = 0;
  for (size_t s = 1; s < R.Channels[0].size(); ++s)
    Rest = std::max(Rest, std::fabs(R.Channels[0][s]));
  EXPECT_LT(Rest, 1e-6);

  TTempFolder Dir;
  const std::string Out = Dir / "pulse.wav";
  WriteSpectrumResponse(Out, R);
  TWAveObject W(Out, TWAveObject::fmOpenRead);
  ASSERT_TRUE(W.ReadHeader());
  EXPECT_EQ(W.NChannels(), 2);
  EXPECT_EQ(W.SampleRate(), 44100);
  EXPECT_EQ(W.TelvoWaveFormat(), wav16bitPCM);
  EXPECT_EQ(W.NSamples(), 2 * (65536 - 1));
  TOneSamplePerchannel F{};
  W.ReadSample(F);
  // The ratio of the channels is free of whatever common factor the 16-bit file was written with.
  EXPECT_NEAR(20 * std::log10(F[0] / F[1]), 6.0, 0.01);
}

TEST(ImpulseResponseFromSpectrum, APeakStaysAtItsFrequency) {
  // Flat up to 20 kHz with a narrow 20 dB resonance at 1 kHz; at 44.1 kHz.
  std::vector<std::string> Lines;
  for (double f = 10; f <= 20000; f += 10) {
    // The level falls from 20 dB at 1000 Hz to 20 / e, about 7.4 dB, only 30 Hz away, so an error
    // in the frequency axis shows clearly.
    const double Level = 20 * std::exp(-std::pow((f - 1000) / 30, 2));
    Lines.push_back(std::to_string(f) + " " + std::to_string(Level));
  }
  const auto R = MakeResponseFromSpectra({ReadSpectrumLines(Lines)});
  ASSERT_EQ(R.SampleRate, 44100);
  const int64_t N = static_cast<int64_t>(R.Channels[0].size());
  const auto Db = IrtMagnitudeDb(R.Channels[0], N);
  // The search leaves out bin 0, which is no frequency of the spectrum given.
  size_t Best = 1;
  for (size_t k = 1; k < Db.size(); ++k)
    if (Db[k] > Db[Best]) Best = k;
  // Bins are 44100 / 131070, about 0.34 Hz, apart, so the peak belongs near bin 2972.
  const double Frequency = static_cast<double>(Best) * R.SampleRate / static_cast<double>(N);
  EXPECT_NEAR(Frequency, 1000, 10);
  // At 5000 Hz the resonance has died out and the level is 0 dB. Comparing the two bins cancels
  // the scaling of the response.
  EXPECT_NEAR(Db[Best] - Db[static_cast<size_t>(5000.0 * N / R.SampleRate)], 20, 0.5);
}

TEST(InverseFilterInstall, CopyMakesTheFolderReplacesAndReportsFailures) {
  TTempFolder Dir;
  const std::string Filter = Dir / "InverseSpectrumphones.wav";
  // The pulse at sample 0 marks which version of the filter a copy holds: 0.5 now, 0.75 after the
  // rewrite. Both are exact in a float, which allows comparing for equality.
  WriteTestWave(Filter, 48000, {IrtResponse(64, 0, 0.5F)});
  EXPECT_EQ(InverseFilterCopyCaption("/x/Input"), "Copy inverse filter to:\n/x/Input");

  // Neither of the two folder levels exists yet, so both have to be made.
  const std::string Target = Dir / "MeasurementFilters/Input";
  EXPECT_EQ(CopyInverseFilter(Filter, Target), "");  // the folder is made
  const std::string Copied = Target + "/InverseSpectrumphones.wav";
  EXPECT_EQ(ReadTestWave(Copied)[0][0], 0.5F);

  WriteTestWave(Filter, 48000, {IrtResponse(64, 0, 0.75F)});
  EXPECT_EQ(CopyInverseFilter(Filter, Target), "");  // the same name is replaced
  EXPECT_EQ(ReadTestWave(Copied)[0][0], 0.75F);

  // A folder that cannot be made and a filter that is gone are reported.
  telvo::testing::WriteTextFile(Dir / "blocked", "x");
  // A plain file stands where the parent folder would have to be.
  EXPECT_NE(CopyInverseFilter(Filter, Dir / "blocked/Input"), "");
  EXPECT_NE(CopyInverseFilter(Dir / "gone.wav", Target), "");
  EXPECT_EQ(ReadTestWave(Copied)[0][0], 0.75F);  // the installed filter survives
}
