/*
 * Exercises the effect chain in two layers: the in-memory TFxChain, and SaveEffectOutputs, which
 * runs a chain over wave files and writes the results. The chain tests insert a page, give it an
 * effect, then build and run, checking how page order, tick boxes and the number of files decide
 * what runs. The FxSave tests work on two short wave files in a temporary folder and check the
 * names, count and contents of what is written. ChooseEffect needs the index that InsertPage
 * returned, so the two calls come in pairs.
 */
#include "audio/effects/FxChain.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "jobs/WaveMatrix.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

TEST(FxChain, AtMostOneNewEffectPageAndChangeDurationStaysLast) {
  TFxChain C;
  const int P0 = C.InsertPage();
  EXPECT_EQ(C.InsertPage(), P0);  // the page without an effect is set up again
  EXPECT_EQ(C.PageCount(), 1);
  C.ChooseEffect(P0, TFxKind::ExtendDuration, 3);
  EXPECT_FALSE(C.ExtendDurationAvailable());
  for (TFxKind K : {TFxKind::Gain, TFxKind::Chorus, TFxKind::PhaseVocoder}) {
    const int P = C.InsertPage();
    // With "Change Duration" kept last, a new page lands just before it: the first pass goes from
    // one page to two and returns index 0, the next returns 1, then 2.
    EXPECT_EQ(P, C.PageCount() - 2);
    C.ChooseEffect(P, K, 3);
  }
  EXPECT_EQ(C.Page(C.PageCount() - 1).Caption, "Change Duration");
  EXPECT_EQ(C.Page(0).Caption, "Gain");
  C.RemovePage(C.PageCount() - 1);
  EXPECT_TRUE(C.ExtendDurationAvailable());
}

TEST(FxChain, AmplitudeModulationRunsLastAndUncheckedPagesDoNot) {
  TFxChain C;
  C.SetNumberOfFiles(1);
  C.ChooseEffect(C.InsertPage(), TFxKind::AmplitudeModulation, 1);
  C.ChooseEffect(C.InsertPage(), TFxKind::Gain, 1);
  C.ChooseEffect(C.InsertPage(), TFxKind::Chorus, 1);
  // The modulation dragged to the front goes back to the end.
  C.MovePage(C.PageCount() - 1, 0);
  ASSERT_EQ(C.Page(0).Caption, "Amplitude Modulation");
  // The chorus is looked up by caption because the move above has shifted the page indices.
  for (int I = 0; I < C.PageCount(); ++I)
    if (C.Page(I).Caption == "Chorus") C.Page(I).Checked = false;
  C.BuildDspChain();
  ASSERT_EQ(C.ListOfEffects().size(), 2u);
  EXPECT_EQ(C.ListOfEffects()[0]->Kind(), TFxKind::Gain);
  EXPECT_EQ(C.ListOfEffects()[1]->Kind(), TFxKind::AmplitudeModulation);
  EXPECT_EQ(C.Page(C.PageCount() - 1).Caption, "Amplitude Modulation");
  // Only the gain and the modulation run: the length stays (no chorus delay).
  const TRealMatrix In = TRealMatrix::Ones(1, 400);
  EXPECT_EQ(C.PerformDspChain(In, 8000).cols(), 400);
  // An empty chain returns the input.
  TFxChain Empty;
  EXPECT_EQ(Empty.PerformDspChain(In, 8000), In);
}

TEST(FxChain, RandomModesFollowTheNumberOfFiles) {
  TFxChain C;
  // G and V are used after further pages and effects were added, so the chain must not relocate an
  // effect once it is chosen.
  TFxEffect& G = C.ChooseEffect(C.InsertPage(), TFxKind::Gain, 1);
  TFxEffect& V = C.ChooseEffect(C.InsertPage(), TFxKind::PhaseVocoder, 1);
  C.SetNumberOfFiles(3);
  EXPECT_TRUE(G.DoRandom());
  EXPECT_TRUE(V.DoRandom());
  C.SetNumberOfFiles(1);
  EXPECT_FALSE(G.DoRandom());
  EXPECT_FALSE(V.DoRandom());
  C.SetNumberOfFiles(500);
  // 500 is above the upper limit and is cut to 200 instead of being refused.
  EXPECT_EQ(C.NumberOfFiles(), 200);
}

TEST(FxChain, OutputNames) {
  EXPECT_EQ(ModifiedOutputName("/a.b/x.wav"), "/a.b/x_Modified.wav");
  EXPECT_EQ(NumberedOutputName("/s/x.wav", 2), "/s/x#2.wav");
  // The dot in the folder name is no extension, so a path without one comes back whole.
  EXPECT_EQ(WithoutExtension("/a.b/x"), "/a.b/x");
  EXPECT_EQ(ProposedSaveName("/s/x.wav", 1), "/s/x_Modified.wav");
  EXPECT_EQ(ProposedSaveName("/s/x.WAV", 4), "/s/x.wav");
}

class FxSave : public ::testing::Test {
 protected:
  void SetUp() override {
    TRealMatrix In(2, 4000);
    for (Eigen::Index K = 0; K < In.cols(); ++K) {
      In(0, K) = 0.5 * std::sin(0.05 * double(K));
      In(1, K) = 0.25 * std::sin(0.11 * double(K));
    }
    WriteMatrixToWaveFile(Dir / "x.wav", In, false, 8000);
    WriteMatrixToWaveFile(Dir / "y.wav", In, false, 8000);
  }
  testing::TTempFolder Dir{"fxsave"};
};

TEST_F(FxSave, OneOutputIsModifiedAndThreeAreNumberedAndDiffer) {
  TFxChain C;
  C.ChooseEffect(C.InsertPage(), TFxKind::Gain, 1);
  C.SetNumberOfFiles(1);
  TFxSaveJob Job;
  Job.Inputs = {Dir / "x.wav"};
  EXPECT_EQ(SaveEffectOutputs(C, Job), std::vector<std::string>{Dir / "x_Modified.wav"});
  EXPECT_TRUE(std::filesystem::exists(Dir / "x_Modified.wav"));

  C.ChooseEffect(C.InsertPage(), TFxKind::PhaseVocoder, 1);
  C.SetNumberOfFiles(3);
  const auto Written = SaveEffectOutputs(C, Job);
  ASSERT_EQ(Written, (std::vector<std::string>{Dir / "x#1.wav", Dir / "x#2.wav", Dir / "x#3.wav"}));
  std::vector<TRealMatrix> Outs(3);
  for (int I = 0; I < 3; ++I) {
    double Fs = 0;
    ReadWaveFileToMatrix(Written[size_t(I)], Outs[size_t(I)], Fs);
  }
  // The random vocoder may change the length. Eigen's isApprox needs equal sizes, so the column
  // counts are compared first.
  EXPECT_NE(Outs[0].cols() == Outs[1].cols() && Outs[0].isApprox(Outs[1]), true);
  EXPECT_NE(Outs[1].cols() == Outs[2].cols() && Outs[1].isApprox(Outs[2]), true);
}

TEST_F(FxSave, AStopRequestEndsAfterTheCurrentFile) {
  TFxChain C;
  C.ChooseEffect(C.InsertPage(), TFxKind::Gain, 1);
  C.SetNumberOfFiles(5);
  TFxSaveJob Job;
  Job.Inputs = {Dir / "x.wav", Dir / "y.wav"};
  int Made = 0;
  Job.Progress = [&](int, int, const std::string&) { ++Made; };
  // Made reaches 2 with the second output, so the run ends with x#1 and x#2 of the five due for
  // x.wav, and y.wav is never started.
  Job.StopRequested = [&] { return Made >= 2; };
  EXPECT_EQ(SaveEffectOutputs(C, Job).size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(Dir / "x#3.wav"));
  EXPECT_FALSE(std::filesystem::exists(Dir / "y#1.wav"));
  // A skipped input (cancelled save dialog) writes nothing for it.
  Job.StopRequested = {};
  Job.OutputNameFor = [&](int I, const std::string& P) { return I == 0 ? std::string() : P; };
  EXPECT_EQ(SaveEffectOutputs(C, Job).front(), Dir / "y#1.wav");
}

}  // namespace
}  // namespace telvo
