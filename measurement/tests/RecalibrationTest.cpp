/*
 * Checks that calibration can be removed from and assigned to wave files without disturbing the
 * rest of their contents. WriteMeasured puts a calibrated two-channel file on disk, and Read turns
 * a file back into plain values, so that states before and after a rewrite can be compared. The
 * first test runs in sequence on the same files: the assignment works on what the removal left in
 * a.wav. The second covers input that is not a wave file at all.
 */
#include "measurement/Recalibration.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "audio/WaveObject.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::TTempFolder;
namespace fs = std::filesystem;

namespace {

// Read fills this by position, so the order of the fields must match its initializer list.
struct TWaveFacts {
  TCalibRecord Record;
  std::string CalibFileName, In, Out, InFilter, OutFilter;
  float Attenuation = 0;
  std::vector<float> Samples;
};

TWaveFacts Read(const std::string& File) {
  TWAveObject W(File, TWAveObject::fmOpenRead);
  EXPECT_TRUE(W.ReadHeader());
  TWaveFacts F{W.CalibRecord, W.CalibFileName, W.WaveInDevice, W.WaveOutDevice,
               W.WaveInDeviceInverseFilter, W.WaveOutDeviceInverseFilter, W.AttenuationFactor, {}};
  TOneSamplePerchannel Frame{};
  for (int64_t i = 0; i < W.NSamples(); ++i) {
    W.ReadSample(Frame);
    // Samples are interleaved: frame i lands at 2i and 2i + 1.
    F.Samples.push_back(Frame[0]);
    F.Samples.push_back(Frame[1]);
  }
  return F;
}

void WriteMeasured(const std::string& File, const std::string& In) {
  TWAveObject W(File, TWAveObject::fmCreate);
  W.CalibRecordExists = true;
  for (int k = 0; k < 8; ++k) W.CalibRecord.SPLRefs[k] = 10 + k;
  W.CalibRecord.CalibG = false;
  W.CalibRecord.CalibFigure8 = true;
  W.CalibRecord.SweepSlope = -3;
  W.CalibFileName = "old.Calibration";
  W.WaveInDevice = In;
  W.WaveOutDevice = "Out";
  W.WaveInDeviceInverseFilter = "mic";
  W.WaveOutDeviceInverseFilter = "speaker";
  // A failed ASSERT here leaves only this helper; the calling test carries on.
  ASSERT_TRUE(W.WriteHeader(48000, 2, 300, wav16bitPCM, 0.125f, false, 3));
  TOneSamplePerchannel Frame{};
  for (int i = 0; i < 300; ++i) {
    Frame[0] = static_cast<float>(std::sin(i * 0.1) * 0.5);
    Frame[1] = static_cast<float>(i % 7) / 8;
    W.WriteSample(Frame);
  }
  W.Commit();
}

}  // namespace

TEST(Recalibration, RemoveAndAssignKeepSamplesAndChain) {
  TTempFolder Dir;
  const std::string A = Dir / "a.wav", B = Dir / "b.wav";
  WriteMeasured(A, "In");
  WriteMeasured(B, "Other In");
  // The reference is read back from the file, not taken from the generator, so 16-bit rounding is
  // already in it and the samples can be compared exactly.
  const TWaveFacts Before = Read(A);

  // The missing file raises no error; it is just absent from the returned list.
  EXPECT_EQ(RemoveCalibration({A, Dir / "missing.wav"}), std::vector<std::string>{A});
  TWaveFacts After = Read(A);
  for (int k = 0; k < 8; ++k) {
    // Copied to locals first, since EXPECT_EQ takes its arguments by reference and a reference
    // cannot bind to a packed field.
    const double Ref = After.Record.SPLRefs[k], Fig8 = After.Record.SPLFig8Refs[k];  // packed
    // The references do not become zero: entry 7 goes from 17 to -21, which is 7 times the slope
    // of -3 stored in the record.
    EXPECT_EQ(Ref, -3.0 * k);
    EXPECT_EQ(Fig8, 0);
  }
  EXPECT_EQ(After.CalibFileName, "");
  const bool KeptG = After.Record.CalibG, Kept8 = After.Record.CalibFigure8;
  EXPECT_FALSE(KeptG);  // the flags stay
  EXPECT_TRUE(Kept8);
  const float Slope = After.Record.SweepSlope;
  EXPECT_EQ(Slope, -3);
  EXPECT_EQ(After.Samples, Before.Samples);
  EXPECT_EQ(After.Attenuation, Before.Attenuation);
  // The chain's inverse filters stay with the file, as its devices do.
  EXPECT_EQ(After.InFilter, "mic");
  EXPECT_EQ(After.OutFilter, "speaker");
  EXPECT_FALSE(fs::exists(A + ".new"));

  TCalibrationSettings C;
  C.GCalib = true;
  C.Fig8 = false;
  C.InputDevice = "in";  // compared without case
  C.OutputDevice = "Out";
  C.SPLAdjustments = {1, 2, 3, 4, 5, 6, 7, 8};
  C.Fig8Adjustments = {-1, -1, -1, -1, -1, -1, -1, -1};
  // a.wav's "In" matches "in", while b.wav's "Other In" does not; the mismatch only warns, and
  // both files are rewritten.
  const auto Outcome = AssignCalibration({A, B}, Dir.Path() + "/sub/room.Calibration", C);
  ASSERT_EQ(Outcome.Rewritten.size(), 2U);
  After = Read(A);
  const double Ref7 = After.Record.SPLRefs[7], Fig8 = After.Record.SPLFig8Refs[0];
  const bool CalibG = After.Record.CalibG, CalibFigure8 = After.Record.CalibFigure8;
  // The adjustment replaces the old reference: -21 becomes 8, not -13.
  EXPECT_EQ(Ref7, 8);
  EXPECT_EQ(Fig8, -1);
  EXPECT_TRUE(CalibG);
  EXPECT_FALSE(CalibFigure8);
  // Only the file name is stored, without its folder.
  EXPECT_EQ(After.CalibFileName, "room.Calibration");
  EXPECT_EQ(After.Samples, Before.Samples);
  EXPECT_EQ(After.InFilter, "mic");
  // One warning for the input device, however many files differ; none for the output.
  EXPECT_EQ(AssignCalibrationMessage(Outcome, C),
            "Calibration was applied to 2 wave files.\n\rWARNING Audio input device used for "
            "calibration (in) did not match the one used for (some) of the selected wave files "
            "(calibration is incorrect input device has been changed).");
  EXPECT_EQ(AssignCalibrationMessage({}, C), "No files selected!");
}

TEST(Recalibration, AFileThatCannotBeReadIsLeftAsItWas) {
  TTempFolder Dir;
  const std::string Bad = Dir / "bad.wav";
  telvo::testing::WriteTextFile(Bad, "not a wave file");
  EXPECT_ANY_THROW(RemoveCalibration({Bad}));
  // The failed rewrite must leave neither a changed original nor a leftover ".new" file.
  EXPECT_EQ(telvo::testing::ReadTextFile(Bad), "not a wave file");
  EXPECT_FALSE(fs::exists(Bad + ".new"));
}
