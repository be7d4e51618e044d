// Calibration recordings at rates too low for the highest octave bands: the bands the rate can
// hold are measured, the others have no value, and a set of such files is calibrated as a whole.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "auralisation/tests/WaveTestFiles.h"
#include "core/MessageDlg.h"
#include "measurement/CalibrationRoutines.h"
#include "measurement/tests/MeasuredFiles.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

class LowRateCalibration : public ::testing::Test {
 protected:
  testing::TTempFolder Dir;
  testing::TEnvScope Data{"XDG_DATA_HOME", Dir / "data"};
  testing::TEnvScope Home{"HOME", Dir.Path()};
  TMessageRecorder::Scope Rec;
  void SetUp() override {
    SetDefaultSetup();
    SetupStrings.MeasurementsDirectory = Dir / "measurements";
  }
  std::string Measure(const std::string& Name, double Rate, uint32_t Seed) {
    return testing::MeasureToFile(Dir / Name, {testing::DecayResponse(0.6, Rate, 1.2, Seed)},
                                  "Loop In", "Loop Out", Rate);
  }
};

}  // namespace

TEST_F(LowRateCalibration, BandsAboveWhatTheRateHoldsHaveNoValue) {
  const std::string File = Measure("low.wav", 22050, 5);
  ASSERT_FALSE(File.empty());
  const TCalibrationResponse R = LoadCalibrationResponse(File, 0, GateNone, 0);
  // An octave band fits a rate above 2 sqrt 2 times its centre: up to 4 kHz at 22.05 kHz.
  for (std::size_t k = 0; k < 7; ++k) EXPECT_TRUE(std::isfinite(R.SPL[k])) << k;
  EXPECT_FALSE(std::isfinite(R.SPL[7]));
  EXPECT_NEAR(R.T30[4], 0.6, 0.06);
}

TEST_F(LowRateCalibration, ASetWithALowRateFileIsCalibratedAsAWhole) {
  const std::vector<std::string> Files = {Measure("high.wav", 48000, 7),
                                          Measure("low.wav", 22050, 8)};
  std::vector<TCalibrationTable> Tables;
  TCalibrationDialogs D;
  D.ChooseWaveFiles = [&](const std::string&, const std::string&) { return Files; };
  D.AskNumber = [](const std::string&, double, double, double) { return std::optional<double>(245); };
  D.ChooseSaveFile = [](const std::string&, const std::string&, const std::string& Folder) {
    return Folder + "/chamber";
  };
  D.ShowTable = [&](const TCalibrationTable& T) { Tables.push_back(T); };
  D.CloseSweepWindows = [] {};
  Rec->Answers = {mrNo};
  TCalibrationState State;
  const std::string Written = DiffuseFieldOneStep(State, D);
  ASSERT_EQ(Written, CalibrationsFolder() + "/chamber.Calibration");
  TCalibrationSettings C;
  ASSERT_TRUE(ReadCalibrationFile(Written, C));
  // Both files stand in the table; the 4 kHz band is averaged over both.
  ASSERT_EQ(Tables.size(), 1u);
  int FileRows = 0;
  for (const auto& Row : Tables[0].Rows) FileRows += Row[0] == "high.wav" || Row[0] == "low.wav";
  EXPECT_EQ(FileRows, 2);
  EXPECT_TRUE(std::isfinite(C.SPLAdjustments[6]));
}

// A recording without a decay (a calibrator's steady tone at 22.05 kHz) has no band level: the
// 94 dB routine says why for the file, then that no level was valid, and saves nothing.
TEST_F(LowRateCalibration, ARecordingWithoutADecaySaysWhyItHasNoLevels) {
  const std::string File = Dir / "calibrator.wav";
  std::vector<float> Tone(2 * 22050);
  for (std::size_t n = 0; n < Tone.size(); ++n)
    Tone[n] = static_cast<float>(0.5 * std::sin(2 * 3.141592653589793 * 1000 * n / 22050.0));
  testing::WriteTestWave(File, 22050, {Tone});
  const TCalibrationResponse R = LoadCalibrationResponse(File, 0, GateNone, 0);
  EXPECT_NE(R.Why.find(File), std::string::npos) << R.Why;
  EXPECT_NE(R.Why.find("no decay"), std::string::npos) << R.Why;

  TCalibrationDialogs D;
  D.ChooseWaveFiles = [&](const std::string&, const std::string&) {
    return std::vector<std::string>{File};
  };
  D.ShowTable = [](const TCalibrationTable&) {};
  D.ChooseSaveFile = [](const std::string&, const std::string&, const std::string&) {
    ADD_FAILURE() << "nothing to save";
    return std::string();
  };
  Rec->Answers = {mrOk};
  TCalibrationState State;
  EXPECT_EQ(SPLCalibrationRoutine(State, D), "");
  const std::vector<std::string> Texts = Rec->Texts();
  ASSERT_EQ(Texts.size(), 3u) << ::testing::PrintToString(Texts);
  EXPECT_EQ(Texts[1], R.Why);
  EXPECT_EQ(Texts[2], InvalidBandsMessage);

  // A response with a decay says nothing of the kind.
  EXPECT_EQ(LoadCalibrationResponse(Measure("low.wav", 22050, 5), 0, GateNone, 0).Why, "");
}

}  // namespace telvo
