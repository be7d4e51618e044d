/*
 * Runs whole batch files through TAfxBatch in a temporary folder and judges them by what reaches
 * the disk: length and level of the waves read back, number of outputs, and exact error text. Each
 * test hands its batch text to Run, which writes it to batch.afx and starts a new batch object on
 * the fixture's chain. Written counts the outputs of the latest run alone, whereas Errors gathers
 * over all runs of a test until it is cleared.
 */
#include "audio/effects/AfxBatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "jobs/WaveMatrix.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

// Taken over all channels together. M must hold samples, since an empty matrix gives 0/0, which is
// NaN.
double Rms(const TRealMatrix& M) { return std::sqrt(M.squaredNorm() / double(M.size())); }

class AfxBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(Dir / "speech");
    In = TRealMatrix(1, 4000);
    // Half a second at 8000 Hz. The peak of 0.3 leaves headroom: a gain of 6 dB, a factor of about
    // 2, lifts it to about 0.6.
    for (Eigen::Index K = 0; K < In.cols(); ++K) In(0, K) = 0.3 * std::sin(0.07 * double(K));
    WriteMatrixToWaveFile(Dir / "speech/Tone.wav", In, false, 8000);
  }
  // Runs Text as one batch file; the error shown, if any, goes to Error.
  bool Run(const std::string& Text) {
    testing::WriteTextFile(Dir / "batch.afx", Text);
    TAfxBatchHost Host;
    Host.SignalFolder = Dir.Path();
    Host.ShowError = [this](const std::string& T) { Errors.push_back(T); };
    // Zero in CloseAfterOutputs never asks for a close. Otherwise the request holds from that many
    // outputs of the current batch on.
    Host.CloseRequested = [this] {
      return CloseAfterOutputs > 0 && Written() >= CloseAfterOutputs;
    };
    Batch = std::make_unique<TAfxBatch>(Chain, Host);
    return Batch->Run({Dir / "batch.afx"});
  }
  size_t Written() const { return Batch ? Batch->Written().size() : 0; }
  TRealMatrix Read(const std::string& Name) {
    TRealMatrix M;
    double Fs = 0;
    ReadWaveFileToMatrix(Name, M, Fs);
    return M;
  }
  testing::TTempFolder Dir{"afx"};
  TRealMatrix In;
  // Declared before Batch and therefore destroyed after it.
  TFxChain Chain;
  std::unique_ptr<TAfxBatch> Batch;
  std::vector<std::string> Errors;
  size_t CloseAfterOutputs = 0;
};

TEST_F(AfxBatch, ThreeChildrenOfAFixedGainInAnyCaseWithComments) {
  // The literal is split after \xA0 because a hex escape takes in every hex digit that follows, so
  // the 0 would become part of it. The two bytes are a UTF-8 no-break space, which must separate
  // words like a blank. The gains add up to 6 + 0 = 6 dB for each child.
  ASSERT_TRUE(
      Run("; three louder copies\r\n"
          "filename \"SPEECH\\tone.WAV\" false ; the tone\r\n"
          "\r\n"
          "Children\t3\r\n"
          "effect gain 6\r\n"
          "EFFECT GAIN\xC2\xA0"
          "0 ; a gain followed by another effect keeps its level\r\n"))
      << (Errors.empty() ? "" : Errors[0]);
  EXPECT_TRUE(Errors.empty());
  for (int C = 1; C <= 3; ++C) {
    const std::string Name = Dir / ("speech/Tone#" + std::to_string(C) + ".wav");
    ASSERT_TRUE(fs::exists(Name)) << Name;
    EXPECT_NEAR(20 * std::log10(Rms(Read(Name)) / Rms(In)), 6.0, 0.01);
  }
  EXPECT_EQ(Chain.NumberOfFiles(), 3);
}

TEST_F(AfxBatch, ChangeDurationAloneLastsOneMinute) {
  ASSERT_TRUE(Run("FILENAME \"speech/Tone.wav\"\nCHILDREN 1\nEFFECT CHANGEDURATION\n"));
  // A single child gets the suffix _Modified instead of a number.
  const TRealMatrix Out = Read(Dir / "speech/Tone_Modified.wav");
  EXPECT_EQ(Out.cols(), 60 * 8000);
}

TEST_F(AfxBatch, OneOutputTakesTheFixedValues) {
  ASSERT_TRUE(Run("FILENAME \"speech/Tone.wav\"\nCHILDREN 1\nEFFECT PHASEVOCODER 2 0\n"));
  // Speed 2 halves the 4000 samples to about 2000; the wide tolerance leaves room for the
  // vocoder's whole frames.
  const TRealMatrix Out = Read(Dir / "speech/Tone_Modified.wav");
  EXPECT_NEAR(double(Out.cols()), 2000.0, 300.0);
}

TEST_F(AfxBatch, ErrorsNameTheirLineAndStopTheRun) {
  const std::string Head = "FILENAME \"speech/Tone.wav\"\nCHILDREN 2\n";
  struct TCase {
    std::string Text;
    int Line;
    std::string Message;
  } Cases[] = {
      {Head + "EFFECT SPECTRUMIZER 50 3 300\n", 3,
       "3rd parameter in SPECTRUMIZER line must be one of the integer values "
       "[128,256,512,1024,2048,4096]."},
      {Head + "EFFECT SPECTRUMIZER 50 7\n", 3,
       "2nd parameter in SPECTRUMIZER line must be an integer value between 1 and 6"},
      {Head + "EFFECT GAIN 0,5\n", 3,
       "1st parameter in GAIN line must be a floating point value between -50 and 50"},
      {Head + "EFFECT CHORUS 40 3 20\n", 3,
       "3rd parameter in CHORUS line must be a floating point value between 0 and 10"},
      {"FILENAME \"speech/Tone.wav\"\nCHILDREN 0\n", 2,
       "CHILDREN must take a value between 1 and 200"},
      {"FILENAME \"speech/Tone.wav\"\nCHILDREN 500\n", 2,
       "CHILDREN must take a value between 1 and 200"},
      {"FILENAME \"speech/Tone.wav\"\nCHILDREN x\n", 2,
       "1st parameter in CHRILDREN must be an integer"},
      {"FILENAME \"speech/Tone.wav\"\nEFFECT GAIN 3\n", 2,
       "Reading effect but FILENAME has not been specified or CHILDREN has not been specified"},
      {Head + "EFFECT REVERB\n", 3, "Unknown EFFECT name: REVERB"},
      {Head + "GAIN 3\n", 3, "Unknown keyword"},
      {"FILENAME \"speech/Tone.wav\" MAYBE\n", 1,
       "3nd parameter in FILENAME line must be either TRUE or FALSE"},
      {"FILENAME \"speech/Missing.wav\"", 1,
       "File not found: " + Dir.Path() + "/speech/Missing.wav"},
      {"FILENAME \"../speech/Tone.wav\"\n", 1,
       "The file name must lie inside the wave-signal folder " + Dir.Path() +
           ": \"../speech/Tone.wav\""},
      {"FILENAME \"/etc/passwd\"\n", 1,
       "The file name must lie inside the wave-signal folder " + Dir.Path() + ": \"/etc/passwd\""},
      {"CHILDREN 1\nFILENAME \"speech/Tone.wav\"\n", 1,
       "CHILDREN must follow the FILENAME line of its block"},
      // An input that is no wave: shown for the line where its block is processed.
      {"FILENAME \"speech/Broken.wav\"\nCHILDREN 1\nEFFECT GAIN 1\nFILENAME \"speech/Tone.wav\"\n", 4,
       "The wave file " + Dir.Path() + "/speech/Broken.wav has no readable header"},
      {"FILENAME \"speech/Broken.wav\"\nCHILDREN 1\nEFFECT GAIN 1", 3,
       "The wave file " + Dir.Path() + "/speech/Broken.wav has no readable header"},
  };
  // The file must exist, or the case would end in "File not found" at its FILENAME line instead of
  // failing when the block is processed.
  testing::WriteTextFile(Dir / "speech/Broken.wav", "RIFF, but nothing of a wave");
  for (const TCase& C : Cases) {
    Errors.clear();
    EXPECT_FALSE(Run(C.Text)) << C.Text;
    ASSERT_EQ(Errors.size(), 1u) << C.Text;
    EXPECT_EQ(Errors[0], AfxLineErrorText(C.Line, Dir / "batch.afx", C.Message));
    EXPECT_EQ(Written(), 0u) << C.Text;
  }
  // The loop builds its expected text with this same function, so only this literal pins the
  // layout.
  EXPECT_EQ(AfxLineErrorText(3, "/b.afx", "Unknown keyword"),
            "Error in line: 3, reading /b.afx\n\r   Unknown keyword - terminating AudioFX batch "
            "processing");
}

TEST_F(AfxBatch, AnErrorKeepsEarlierBlocksAndACloseEndsAfterTheCurrentOutput) {
  EXPECT_FALSE(
      Run("FILENAME \"speech/Tone.wav\"\nCHILDREN 2\nEFFECT GAIN 1\n"
          "FILENAME \"speech/Tone.wav\"\nCHILDREN 1\nEFFECT GAIN 99\n"));
  // The second FILENAME line had already set off the first block, so its two files stay although
  // 99 exceeds the limit of 50.
  EXPECT_EQ(Written(), 2u);
  Errors.clear();
  CloseAfterOutputs = 1;
  // A close is no error: Run still returns true, with one output instead of 4 + 1 = 5.
  EXPECT_TRUE(
      Run("FILENAME \"speech/Tone.wav\"\nCHILDREN 4\nEFFECT GAIN 1\n"
          "FILENAME \"speech/Tone.wav\"\nCHILDREN 1\nEFFECT GAIN 2\n"));
  EXPECT_EQ(Written(), 1u);
  EXPECT_TRUE(Errors.empty());
}

}  // namespace
}  // namespace telvo
