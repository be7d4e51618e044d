/*
 * Tests the reading and writing of the two calibration file kinds, and the refusal of damaged
 * calibration and wave files. Each test that needs files writes them into its own temporary folder
 * with the production writers, then truncates or patches them at computed byte offsets to imitate
 * older or damaged ones. The offsets rest on LengthAfterDevices and on the values of Sample, so a
 * change to the layout or to those names has to be carried into them.
 */
#include "measurement/CalibrationFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include "core/Exceptions.h"
#include "jobs/WaveMatrix.h"
#include "measurement/Resample.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::TTempFolder;

namespace {

// The bands differ from each other and the two arrays too, so a swapped order or block shows up in
// a comparison. The accented letter makes the input filter name longer in UTF-8 bytes than in
// characters.
TCalibrationSettings Sample() {
  TCalibrationSettings S;
  S.GCalib = false;
  S.Fig8 = true;
  S.OutputFilter = "Out filter";
  S.InputFilter = "In filtér";
  S.OutputDevice = "Speakers";
  S.InputDevice = "Microphone";
  for (int k = 0; k < 8; ++k) {
    S.SPLAdjustments[k] = 90.5 + k;
    S.Fig8Adjustments[k] = -1.25 * k;
  }
  return S;
}

// The file's length up to and including the output device name (after the fixed 512 bytes).
int64_t LengthAfterDevices(const TCalibrationSettings& S) {
  // Each name takes a 4-byte length and 2 bytes per character. size() counts bytes, so this holds
  // only for ASCII device names; for Sample it gives 512 + 24 + 20 = 556.
  return 512 + 4 + 2 * static_cast<int64_t>(S.InputDevice.size()) + 4 +
         2 * static_cast<int64_t>(S.OutputDevice.size());
}

}  // namespace

TEST(CalibrationFilesTest, MissingFileGivesDescendingDefaultsAndKeepsNames) {
  TCalibrationSettings S = Sample();
  EXPECT_FALSE(ReadCalibrationFile("/nonexistent/a.Calibration", S));
  EXPECT_FALSE(S.GCalib);
  EXPECT_FALSE(S.Fig8);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(S.SPLAdjustments[k], -3.0 * k);
    EXPECT_EQ(S.Fig8Adjustments[k], 0.0);
  }
  EXPECT_EQ(S.OutputDevice, "Speakers");
  EXPECT_EQ(S.InputFilter, "In filtér");
}

TEST(CalibrationFilesTest, WrittenFileReadsBackExactlyWithItsLayout) {
  TTempFolder Dir;
  const TCalibrationSettings W = Sample();
  // The writer replaces the .txt extension, so the file is looked for under chain.Calibration.
  WriteCalibrationFile((Dir / "chain.txt"), W);
  const std::string Name = (Dir / "chain.Calibration");
  ASSERT_TRUE(std::filesystem::exists(Name));
  TCalibrationSettings R;
  ASSERT_TRUE(ReadCalibrationFile(Name, R));
  EXPECT_EQ(R.SPLAdjustments, W.SPLAdjustments);
  EXPECT_EQ(R.Fig8Adjustments, W.Fig8Adjustments);
  EXPECT_EQ(R.GCalib, W.GCalib);
  EXPECT_EQ(R.Fig8, W.Fig8);
  EXPECT_EQ(R.InputDevice, W.InputDevice);
  EXPECT_EQ(R.OutputDevice, W.OutputDevice);
  EXPECT_EQ(R.InputFilter, W.InputFilter);
  EXPECT_EQ(R.OutputFilter, W.OutputFilter);
  // Eight copies of the adjustments, the names, two flags, the figure-of-eight block, two names.
  const int64_t Expected = LengthAfterDevices(W) + 2 + 64 + 4 + 2 * 9 + 4 + 2 * 10;
  // For Sample this is 556 + 2 + 64 + 22 + 24 = 668 bytes. The filter names are counted as 9 and
  // 10 characters by hand, because size() would count the accented letter twice.
  EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(Name)), Expected);
}

TEST(CalibrationFilesTest, OlderLayoutsAreRead) {
  TTempFolder Dir;
  const TCalibrationSettings W = Sample();
  const std::string Name = (Dir / "old.Calibration");
  // Before the flags: a level calibration whose figure-of-eight part stays as the caller had it.
  WriteCalibrationFile(Name, W);
  std::filesystem::resize_file(Name, static_cast<uintmax_t>(LengthAfterDevices(W)));
  TCalibrationSettings R;
  // Neither 7 nor "kept" occurs in the written file, so finding them afterwards proves that the
  // reader left these fields alone.
  R.Fig8Adjustments.fill(7);
  R.InputFilter = "kept";
  ASSERT_TRUE(ReadCalibrationFile(Name, R));
  EXPECT_TRUE(R.GCalib);
  EXPECT_EQ(R.Fig8Adjustments[3], 7);
  EXPECT_EQ(R.InputFilter, "kept");
  EXPECT_EQ(R.SPLAdjustments, W.SPLAdjustments);
  // Before the filter names: both empty.
  WriteCalibrationFile(Name, W);
  // The 66 bytes are the two flags and eight doubles of the figure-of-eight block. R still holds
  // "kept" and a true GCalib from the first read, so the checks show that the reader really
  // overwrites them.
  std::filesystem::resize_file(Name, static_cast<uintmax_t>(LengthAfterDevices(W) + 66));
  ASSERT_TRUE(ReadCalibrationFile(Name, R));
  EXPECT_FALSE(R.GCalib);
  EXPECT_TRUE(R.Fig8);
  EXPECT_EQ(R.Fig8Adjustments, W.Fig8Adjustments);
  EXPECT_EQ(R.InputFilter, "");
  EXPECT_EQ(R.OutputFilter, "");
  // Shorter than the fixed part: an error, the caller's values untouched.
  std::filesystem::resize_file(Name, 300);
  TCalibrationSettings Before = Sample();
  EXPECT_THROW(ReadCalibrationFile(Name, Before), EReadError);
  EXPECT_EQ(Before.SPLAdjustments, Sample().SPLAdjustments);
}

// The last case has its only dot in the folder name, which must not be taken for the start of an
// extension.
TEST(CalibrationFilesTest, ExtensionIsReplacedInTheFileNamePartOnly) {
  const struct {
    const char* In;
    const char* Out;
  } Cases[] = {{"/d/a.Calibration", "/d/a.Calibration"},
               {"/d/a", "/d/a.Calibration"},
               {"/d/a.txt", "/d/a.Calibration"},
               {"/d.x/a", "/d.x/a.Calibration"}};
  for (const auto& C : Cases) EXPECT_EQ(ChangeCalibrationExtension(C.In, ".Calibration"), C.Out) << C.In;
}

TEST(CalibrationFilesTest, TwoStepFileRoundTripsAndMissingGivesZeros) {
  TTempFolder Dir;
  TTwoStepCalibration W;
  for (int k = 0; k < 8; ++k) {
    W.Block1[k] = k + 0.5;
    W.Block2[k] = 80 - k;
  }
  W.InputDevice = "in";
  W.OutputDevice = "out";
  W.InputFilter = "if";
  W.OutputFilter = "of";
  WriteTwoStepCalibrationFile((Dir / "step"), W);
  const std::string Name = (Dir / "step.2StCalibration");
  TTwoStepCalibration R;
  ASSERT_TRUE(ReadTwoStepCalibrationFile(Name, R));
  EXPECT_EQ(R.Block1, W.Block1);
  EXPECT_EQ(R.Block2, W.Block2);
  EXPECT_EQ(R.InputDevice, "in");
  EXPECT_EQ(R.OutputFilter, "of");
  // Filter names missing at the end are left as the caller had them.
  std::filesystem::resize_file(Name, 576 + 4 + 4 + 4 + 6);
  TTwoStepCalibration Old;
  Old.InputFilter = "mine";
  ASSERT_TRUE(ReadTwoStepCalibrationFile(Name, Old));
  EXPECT_EQ(Old.InputFilter, "mine");
  EXPECT_EQ(Old.OutputDevice, "out");
  // R is still filled from the round trip (3.5 and 73 in the bands checked), so the zeros must
  // come from the failed read.
  EXPECT_FALSE(ReadTwoStepCalibrationFile((Dir / "none.2StCalibration"), R));
  EXPECT_EQ(R.Block1[3], 0);
  EXPECT_EQ(R.Block2[7], 0);
}

// Damaged files of the measuring chain: a band value that is no number in either calibration
// file, and a wave file without a sample rate, are refused with EReadError; the caller keeps
// what it had.
TEST(CalibrationFilesTest, DamagedBandValuesAndSampleRatesAreRefused) {
  TTempFolder Dir;
  const std::string Cal = Dir / "chain.Calibration", TwoStep = Dir / "chain.2StCalibration",
                    Wave = Dir / "filter.wav";
  WriteCalibrationFile(Cal, Sample());
  TTwoStepCalibration Steps;
  Steps.Block1.fill(3);
  Steps.Block2.fill(80);
  WriteTwoStepCalibrationFile(TwoStep, Steps);
  WriteMatrixToWaveFile(Wave, TRealMatrix::Constant(1, 64, 0.5), false, 48000);
  // Overwrites bytes in place and keeps the file's length, so a refusal comes from the value and
  // not from truncation.
  const auto Patched = [](const std::string& Name, std::size_t At, const void* V, std::size_t N) {
    std::vector<uint8_t> B = telvo::testing::ReadBinaryFile(Name);
    std::memcpy(B.data() + At, V, N);
    telvo::testing::WriteBinaryFile(Name, B);
  };
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const double Inf = std::numeric_limits<double>::infinity();
  const std::size_t Fig8At = static_cast<std::size_t>(LengthAfterDevices(Sample())) + 2;
  const uint32_t NoRate = 0, NegativeRate = 0x80000000u;
  const std::vector<uint8_t> Wav = telvo::testing::ReadBinaryFile(Wave);
  std::size_t RateAt = 0;
  for (std::size_t i = 12; i + 4 <= Wav.size(); ++i)
    if (std::memcmp(Wav.data() + i, "fmt ", 4) == 0) {
      // The search starts behind the 12-byte RIFF header. In the "fmt " chunk the rate follows the
      // id (4), size (4), format tag (2) and channel count (2), hence + 12.
      RateAt = i + 12;
      break;
    }
  // At 0 the patch would damage the RIFF header, and the read could fail for the wrong reason.
  ASSERT_GT(RateAt, 0u);
  struct TCase {
    const char* What;
    const std::string& File;
    std::size_t At;
    const void* Value;
    std::size_t Size;
    std::function<void()> Read;
  };
  const auto ReadCal = [&] {
    TCalibrationSettings S = Sample();
    // The file holds 90.5 in band 0, so a 1 there after the exception shows that nothing was
    // copied. Rethrowing lets EXPECT_THROW see the exception.
    S.SPLAdjustments.fill(1);
    try {
      ReadCalibrationFile(Cal, S);
    } catch (...) {
      EXPECT_EQ(S.SPLAdjustments[0], 1) << "the caller's values stay";
      throw;
    }
  };
  const auto ReadSteps = [&] {
    TTwoStepCalibration D;
    ReadTwoStepCalibrationFile(TwoStep, D);
  };
  const auto ReadWave = [&] { ReadFilterFileAtRate(Wave, 48000); };
  // Offsets count 8-byte doubles: 8 * 3 is the fourth level of the first copy, Fig8At + 8 * 7 the
  // last figure-of-eight band, and 512 + 8 * 5 the sixth value of Block2.
  const TCase Cases[] = {
      {"calibration: SPL adjustment no number", Cal, 8 * 3, &NaN, 8, ReadCal},
      {"calibration: SPL adjustment infinite", Cal, 0, &Inf, 8, ReadCal},
      {"calibration: figure-of-eight adjustment no number", Cal, Fig8At + 8 * 7, &NaN, 8, ReadCal},
      {"two-step: step 1 adjustment no number", TwoStep, 8, &NaN, 8, ReadSteps},
      {"two-step: step 2 level infinite", TwoStep, 512 + 8 * 5, &Inf, 8, ReadSteps},
      {"measured wave: sample rate 0", Wave, RateAt, &NoRate, 4, ReadWave},
      {"measured wave: sample rate below 0", Wave, RateAt, &NegativeRate, 4, ReadWave},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::vector<uint8_t> Sound = telvo::testing::ReadBinaryFile(C.File);
    // Reading the intact file first shows that the patch alone causes the refusal. Cases share
    // files, so the intact bytes are restored at the end; otherwise the next case would already
    // fail here.
    EXPECT_NO_THROW(C.Read());
    Patched(C.File, C.At, C.Value, C.Size);
    EXPECT_THROW(C.Read(), EReadError);
    telvo::testing::WriteBinaryFile(C.File, Sound);
  }
}
