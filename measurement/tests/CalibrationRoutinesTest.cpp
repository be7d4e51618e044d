/*
 * Runs the calibration routines on wave files measured through synthetic rooms and checks the
 * calibration files they write against the formulas worked out again in the test. Scripted
 * callbacks stand in for the file, number and table dialogs, while the answers to message boxes
 * are queued in the recorder before a routine is called. The fixture points the data and home
 * folders at a temporary directory. The band formulas are first tried alone on small tables, where
 * a level of minus infinity marks a band without a valid value.
 */
#include "measurement/CalibrationRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "audio/WaveObject.h"
#include "core/MessageDlg.h"
#include "measurement/tests/MeasuredFiles.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::TEnvScope;
using telvo::testing::TTempFolder;
namespace fs = std::filesystem;

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();

// Dialogs that answer from the test: the files to choose, the name to save under.
struct TScriptedDialogs {
  std::vector<std::string> Files;
  std::string SaveName;
  // Answers each number question, whatever its title or limits. The diffuse-field test repeats the
  // 245 in its expected values, so both must change together.
  double Volume = 245;
  // The third value is the distance; the free-field test passes the same 1, 1, 2 to
  // FreeFieldGateTime.
  std::array<double, 3> Geometry{1, 1, 2};
  std::vector<TCalibrationTable> Tables;
  int SweepWindowsClosed = 0;
  // The callbacks hold a pointer to this object: it must outlive them, and a field changed after
  // this call is still seen by them.
  TCalibrationDialogs Dialogs() {
    TCalibrationDialogs D;
    D.ChooseWaveFiles = [this](const std::string&, const std::string&) { return Files; };
    D.AskNumber = [this](const std::string&, double, double, double) {
      return std::optional<double>(Volume);
    };
    D.AskFreeFieldGeometry = [this] { return std::optional<std::array<double, 3>>(Geometry); };
    // Returns SaveName as it stands, without a folder, so a test that opens a file has to store
    // the full path there.
    D.ChooseOpenFile = [this](const std::string&, const std::string&, const std::string&,
                              const std::string&) { return SaveName; };
    D.ChooseSaveFile = [this](const std::string&, const std::string&, const std::string& Folder) {
      // An empty name stays empty instead of turning into a bare folder path.
      return SaveName.empty() ? SaveName : Folder + "/" + SaveName;
    };
    D.ShowTable = [this](const TCalibrationTable& T) { Tables.push_back(T); };
    D.CloseSweepWindows = [this] { ++SweepWindowsClosed; };
    return D;
  }
};

class CalibrationRoutines : public ::testing::Test {
 protected:
  // Must stay the first member: Data and Home are initialised from it, and members are destroyed
  // in reverse order, so the folder goes last.
  TTempFolder Dir;
  TEnvScope Data{"XDG_DATA_HOME", Dir / "data"};
  TEnvScope Home{"HOME", Dir.Path()};
  TMessageRecorder::Scope Rec;
  void SetUp() override {
    // The defaults come first, since they would otherwise overwrite the two strings set below. The
    // name before.Calibration lets a test see whether a routine changed the active calibration.
    SetDefaultSetup();
    SetupStrings.MeasurementsDirectory = Dir / "measurements";
    SetupStrings.CalibrationFile = "before.Calibration";
  }
  // Files measured in a room of T = 0.6 s through the named devices.
  std::vector<std::string> Measure(int N, const std::string& In, const std::string& Out,
                                   const std::string& Output2 = {}) {
    std::vector<std::string> Files;
    for (int i = 0; i < N; ++i) {
      const std::string Device = i == N - 1 && !Output2.empty() ? Output2 : Out;
      Files.push_back(telvo::testing::MeasureToFile(
          Dir / ("m" + std::to_string(i) + ".wav"),
          {telvo::testing::DecayResponse(0.6, 48000, 1.2, static_cast<uint32_t>(11 + i))}, In, Device));
      // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot be used
      // in a function that returns one.
      EXPECT_FALSE(Files.back().empty());
    }
    return Files;
  }
};

}  // namespace

TEST(CalibrationMaths, GatesMeansAndAdjustments) {
  // The floor reflection of a 1 m set-up comes (sqrt 5 - 1) / c after the direct sound; the gate
  // ends 10 % before it.
  EXPECT_DOUBLE_EQ(FreeFieldGateTime(1, 1, 1), (std::sqrt(5.0) - 1) / 344 * 0.9);
  // The same 1 m geometry with the speed of sound given: 1.236 / 343 * 0.9 is about 3.24 ms.
  EXPECT_DOUBLE_EQ(NearSourceGateTime(343), (std::sqrt(5.0) - 1) / 343 * 0.9);

  // Band 1 tells an energetic mean from a plain one: 70 and 80 dB give 10 log10(5.5e7) = 77.4 dB,
  // not 75. Band 2 has no level in either row and keeps minus infinity.
  const auto S = EnergeticBandMeans({{80, 70, -Inf, 1, 1, 1, 1, 1}, {80, 80, -Inf, 1, 1, 1, 1, 1}});
  EXPECT_DOUBLE_EQ(S.Mean[0], 80);
  EXPECT_DOUBLE_EQ(S.Std[0], 0);
  EXPECT_NEAR(S.Mean[1], 10 * std::log10((1e7 + 1e8) / 2), 1e-9);
  EXPECT_EQ(S.Mean[2], -Inf);
  // Values 1 and 3 have a deviation of 1 only when the squares are divided by n; n - 1 would give
  // 1.41. In band 2 the invalid row is left out, so the mean is the remaining 1.
  const auto T = ArithmeticBandMeans({{1, 2, -Inf, 0, 0, 0, 0, 0}, {3, 2, 1, 0, 0, 0, 0, 0}});
  EXPECT_DOUBLE_EQ(T.Mean[0], 2);
  EXPECT_DOUBLE_EQ(T.Std[0], 1);
  EXPECT_DOUBLE_EQ(T.Mean[2], 1);

  // Band 7 lacks a level and band 6 a decay time, so each reason for a zero adjustment is tried on
  // its own.
  TBandAdjustments SPL{70, 70, 70, 70, 70, 70, 70, -Inf};
  const auto D = DiffuseFieldAdjustments(245, SPL, {2, 2, 2, 2, 2, 2, -Inf, 2});
  // With these numbers 6 - 12.95 - 70 = -76.95 dB.
  EXPECT_DOUBLE_EQ(D[0], 6 - 10 * std::log10(0.161 * 245 / 2) - 70);
  EXPECT_EQ(D[6], 0);  // T30 not valid in any file
  EXPECT_EQ(D[7], 0);
  const auto F = FreeFieldAdjustments(2, SPL);
  // At 2 m this is -6.02 - 70 - 11 = -87.02 dB.
  EXPECT_DOUBLE_EQ(F[0], -20 * std::log10(2.0) - 70 - 11);
  const auto I = InSituAdjustments({1, 1, 1, 1, 1, 1, 1, -Inf}, {50, 50, 50, 50, 50, 50, 50, 50},
                                   {52, 52, 52, 52, 52, 52, 52, 52});
  // First-step adjustment plus the earlier level minus the new one: 1 + 50 - 52 = -1.
  EXPECT_DOUBLE_EQ(I[0], -1);
  EXPECT_EQ(I[7], 0);
  // A slope of -3 dB per band is taken out for display: band 7 goes from -21 to -21 + 7 * 3 = 0.
  EXPECT_DOUBLE_EQ(ShownAdjustments({0, -3, -6, -9, -12, -15, -18, -21})[7], 0);
}

TEST_F(CalibrationRoutines, DiffuseFieldOneStepWritesTheChamberCalibration) {
  TScriptedDialogs Script;
  Script.Files = Measure(2, "Loop In", "Loop Out");
  Script.SaveName = "chamber";
  Rec->Answers = {mrYes};  // make it the active calibration
  TCalibrationState State;
  const std::string Written = DiffuseFieldOneStep(State, Script.Dialogs());
  ASSERT_EQ(Written, CalibrationsFolder() + "/chamber.Calibration");

  // The expected values come from the same loader as the routine's input, so this checks the
  // averaging, the formula and the writing, not the loader itself.
  std::vector<TBandAdjustments> SPL, T30;
  for (const auto& F : Script.Files) {
    const auto R = LoadCalibrationResponse(F, 0, GateNone, 0);
    SPL.push_back(R.SPL);
    T30.push_back(R.T30);
  }
  const auto MeanSPL = EnergeticBandMeans(SPL).Mean;
  const auto MeanT30 = ArithmeticBandMeans(T30).Mean;
  EXPECT_NEAR(MeanT30[4], 0.6, 0.06);  // the loopback room's decay
  TCalibrationSettings C;
  ASSERT_TRUE(ReadCalibrationFile(Written, C));
  for (std::size_t k = 0; k < 8; ++k) {
    // Bands without a usable decay time get an adjustment of 0 instead of the formula's value, so
    // they are left out here.
    if (std::isfinite(MeanT30[k]) && MeanT30[k] > 0) {
      EXPECT_NEAR(C.SPLAdjustments[k], 6 - 10 * std::log10(0.161 * 245 / MeanT30[k]) - MeanSPL[k],
                  1e-6)
          << k;
    }
  }
  EXPECT_TRUE(C.GCalib);
  EXPECT_EQ(C.InputDevice, "Loop In");
  EXPECT_EQ(C.OutputDevice, "Loop Out");
  // Answering Yes stores the bare file name, without the folder.
  EXPECT_EQ(SetupStrings.CalibrationFile, "chamber.Calibration");
  EXPECT_EQ(Script.SweepWindowsClosed, 1);
  ASSERT_EQ(Script.Tables.size(), 1U);
  EXPECT_EQ(Script.Tables[0].Caption, "SPL and T30 calibration values");
  EXPECT_EQ(Script.Tables[0].Rows.back()[0], "Diffuse Calibration");
}

TEST_F(CalibrationRoutines, FreeFieldAndDeviceChecks) {
  const auto Files = Measure(2, "Loop In", "Loop Out");
  {
    // Answering No to the activation keeps the set-up; the file is written all the same.
    TScriptedDialogs Script;
    Script.Files = Files;
    // The foreign extension is replaced, not kept: free.xyz is written as free.Calibration.
    Script.SaveName = "free.xyz";
    Rec->Answers = {mrNo};
    TCalibrationState State;
    const std::string Written = FreeFieldOneStep(State, Script.Dialogs());
    ASSERT_EQ(Written, CalibrationsFolder() + "/free.Calibration");
    EXPECT_EQ(SetupStrings.CalibrationFile, "");  // cleared when the files were chosen
    EXPECT_EQ(Script.SweepWindowsClosed, 0);
    const double Distance = 2;
    std::vector<TBandAdjustments> SPL;
    for (const auto& F : Files)
      SPL.push_back(LoadCalibrationResponse(F, Distance, Gate1Channel,
                                            FreeFieldGateTime(1, 1, Distance))
                        .SPL);
    const auto Mean = EnergeticBandMeans(SPL).Mean;
    TCalibrationSettings C;
    ASSERT_TRUE(ReadCalibrationFile(Written, C));
    // One invalid band in the mean zeroes all eight adjustments here, while the diffuse-field
    // formula zeroes just the band concerned.
    if (HasInvalidBand(Mean)) {
      for (double A : C.SPLAdjustments) EXPECT_EQ(A, 0);
    } else {
      for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_NEAR(C.SPLAdjustments[k], -20 * std::log10(Distance) - Mean[k] - 11, 1e-6);
      }
    }
  }
  {
    // Two output devices: the message and no file.
    auto Mixed = Files;
    // Differs from the other files in its output device; the input device is the same, so the
    // output alone must trigger the refusal.
    Mixed.push_back(telvo::testing::MeasureToFile(Dir / "other.wav",
                                           {telvo::testing::DecayResponse(0.6, 48000)}, "Loop In",
                                           "Other Out"));
    TScriptedDialogs Script;
    Script.Files = Mixed;
    Script.SaveName = "mixed";
    Rec->Answers.clear();
    TCalibrationState State;
    EXPECT_EQ(DiffuseFieldOneStep(State, Script.Dialogs()), "");
    EXPECT_FALSE(fs::exists(CalibrationsFolder() + "/mixed.Calibration"));
    EXPECT_EQ(Rec->Texts().back(),
              "Different audio devices were used in the selected input files - no calibration "
              "file created.");
  }
}

TEST_F(CalibrationRoutines, TwoStepThenInSitu) {
  const auto Files = Measure(1, "Loop In", "Loop Out");
  TScriptedDialogs Script;
  Script.Files = Files;
  Script.SaveName = "step";
  Rec->Answers = {mrOk};  // the second-step question
  TCalibrationState State;
  const std::string Intermediate = DiffuseFieldTwoStep(State, Script.Dialogs());
  ASSERT_EQ(Intermediate, CalibrationsFolder() + "/step.2StCalibration");
  TTwoStepCalibration Two;
  ASSERT_TRUE(ReadTwoStepCalibrationFile(Intermediate, Two));
  EXPECT_EQ(Two.InputDevice, "Loop In");

  // The in-situ correction with the same near-source responses leaves the first step's
  // adjustments.
  Script.SaveName = Intermediate;
  // The correction asks two questions, so two answers are queued, in the order they are used up.
  Rec->Answers = {mrOk, mrNo};
  TScriptedDialogs Save = Script;
  auto D = Script.Dialogs();
  // Replaced because SaveName now holds the intermediate file for the open dialog, and the
  // scripted save dialog would put that full path behind the folder.
  D.ChooseSaveFile = [](const std::string& Title, const std::string&, const std::string& Folder) {
    // A search from the end limited to position 0 can match only at the start, so this tests the
    // title's beginning.
    EXPECT_EQ(Title.rfind("Save in-situ calibration file (based on ", 0), 0U);
    return Folder + "/insitu";
  };
  const std::string Written = InSituCorrection(State, D);
  ASSERT_EQ(Written, CalibrationsFolder() + "/insitu.Calibration");
  TCalibrationSettings C;
  ASSERT_TRUE(ReadCalibrationFile(Written, C));
  for (std::size_t k = 0; k < 8; ++k) {
    if (std::isfinite(Two.Block2[k]) && Two.Block2[k] != 0) {
      // The new near-source level equals the stored Block2, so the two cancel: Block1 + Block2 -
      // Block2 = Block1. Bands with a Block2 of 0 or no finite value are skipped.
      EXPECT_NEAR(C.SPLAdjustments[k], Two.Block1[k], 1e-6) << k;
    }
  }

  // Without an intermediate file the correction stops before asking anything.
  const auto Shown = Rec->Texts().size();
  D.ChooseOpenFile = [](const std::string&, const std::string&, const std::string&,
                        const std::string&) { return std::string(); };
  EXPECT_EQ(InSituCorrection(State, D), "");
  // An unchanged count shows that no message box appeared.
  EXPECT_EQ(Rec->Texts().size(), Shown);
}

TEST_F(CalibrationRoutines, SPLCalibrationWithoutAValid1000HzLevelSavesNothing) {
  // A file of silence has no band level.
  const std::string Silent = Dir / "silent.wav";
  {
    // The inner scope closes the file before the routine opens it.
    TWAveObject W(Silent, TWAveObject::fmCreate);
    W.CalibRecordExists = true;
    // 4800 mono samples at 48000 Hz, a tenth of a second.
    ASSERT_TRUE(W.WriteHeader(48000, 1, 4800, wav16bitPCM, 1, false, 0));
    TOneSamplePerchannel Frame{};
    for (int i = 0; i < 4800; ++i) W.WriteSample(Frame);
    W.Commit();
  }
  TScriptedDialogs Script;
  Script.Files = {Silent};
  Script.SaveName = "cal94";
  Rec->Answers = {mrOk};
  TCalibrationState State;
  // Zero energy has no finite level in dB, so no adjustment can be derived and no file name is
  // returned.
  EXPECT_EQ(SPLCalibrationRoutine(State, Script.Dialogs()), "");
  EXPECT_FALSE(fs::exists(CalibrationsFolder() + "/cal94.Calibration"));
}
