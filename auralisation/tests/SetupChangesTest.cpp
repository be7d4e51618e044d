// What the auralisation set-up changes: the stale kinds per rule, the stored rig, the recording
// levels, the folder listings and the whole closing on a small room (one question, only the
// stale files erased, missing files falling back).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "auralisation/AuralisationSetupChanges.h"
#include "auralisation/tests/RunnerTestLists.h"
#include "auralisation/tests/WaveTestFiles.h"
#include "core/MessageDlg.h"
#include "audio/WaveObject.h"
#include "jobs/JobList.h"

namespace telvo {

namespace {

namespace fs = std::filesystem;

// A format's convolution result and the mix built on it go stale together, so the two kinds form
// one set; the cases below join such sets with +.
const SetOfTFiles BinauralConvMix = {TFiles::ConvBinauralWavResult, TFiles::CombBinauralWavResult};
const SetOfTFiles BFormatConvMix = {TFiles::ConvBFormatWavResult, TFiles::CombBFormatWavResult};
const SetOfTFiles SurroundConvMix = {TFiles::ConvSurRoundWavResult, TFiles::CombSurRoundWavResult};

// Returns fresh settings at every call, so a case differs from its starting point by just the
// change it makes. B-format and surround keep their default values here.
TAuralisationSettings Base() {
  TAuralisationSettings S;
  S.Setup.DoBinaural = true;
  S.Setup.SurroundSound.NumberOfSpeakers = 2;
  S.Run.HRTFFile = "Head";
  return S;
}

TEST(SetupChangesTest, StaleKindsPerRule) {
  struct TCase {
    const char* What;
    std::function<void(TAuralisationSettings&)> Change;
    SetOfTFiles Want;
  };
  // The widest answer: a change that alters the responses themselves also outdates what was
  // convolved and mixed from them.
  const SetOfTFiles All = PointResultKinds;
  // Want is compared for exact equality, so a kind erased without need fails a case just as a
  // forgotten one does.
  const TCase Cases[] = {
      {"nothing", [](TAuralisationSettings&) {}, {}},
      {"wave format", [](TAuralisationSettings& S) { S.Setup.WaveOutFormat = wav24bitPCM; }, All},
      {"binaural off", [](TAuralisationSettings& S) { S.Setup.DoBinaural = false; },
       SetOfTFiles{TFiles::Binaural, TFiles::IACC, TFiles::LeftSim, TFiles::RightSim, TFiles::WavBRIR} +
           BinauralConvMix},
      {"binaural off skips the attenuations",
       [](TAuralisationSettings& S) {
         // Two changes at once. The attenuation alone would make the B-format convolutions and
         // mixes stale, as a later case shows, yet Want leaves them out: switching a format off
         // settles the answer before attenuations are compared.
         S.Setup.DoBinaural = false;
         S.Setup.WavWavBFormatAttenuationIndB = 3;
       },
       SetOfTFiles{TFiles::Binaural, TFiles::IACC, TFiles::LeftSim, TFiles::RightSim, TFiles::WavBRIR} +
           BinauralConvMix},
      {"HRTF bank", [](TAuralisationSettings& S) { S.Run.HRTFFile = "Other"; }, All},
      {"phase method", [](TAuralisationSettings& S) { S.Setup.PhaseMethod = TAuralisationPhaseMethod(1); }, All},
      {"binaural attenuation", [](TAuralisationSettings& S) { S.Setup.WavWavBinauralAttenuationIndB = -3; },
       BinauralConvMix},
      {"B-format attenuation", [](TAuralisationSettings& S) { S.Setup.WavWavBFormatAttenuationIndB = -3; },
       BFormatConvMix},
      {"surround attenuation",
       [](TAuralisationSettings& S) { S.Setup.SurroundSound.WavWavSurroundAttenuationIndB = -3; },
       SurroundConvMix},
      {"dither", [](TAuralisationSettings& S) { S.Setup.ApplyDither = true; },
       BinauralConvMix + BFormatConvMix + SurroundConvMix},
      {"B-format on", [](TAuralisationSettings& S) { S.Setup.DoBFormat = true; }, All},
      {"B-format band overlap while off", [](TAuralisationSettings& S) { S.Setup.BFormatBandOverlapInPercent = 50; },
       All},
      {"surround on", [](TAuralisationSettings& S) { S.Setup.DoSurroundDecoding = true; }, All},
      {"rig moved while surround off",
       [](TAuralisationSettings& S) { S.Setup.SurroundSound.Speakers[0].Position.x = 3; }, {}},
  };
  for (const TCase& C : Cases) {
    TAuralisationSettings New = Base();
    C.Change(New);
    EXPECT_TRUE(StaleAuralisationKinds(Base(), New) == C.Want) << C.What;
  }
  // Surround on and unchanged: the rig, its delay compensation or its count make the responses stale.
  TAuralisationSettings On = Base();
  On.Setup.DoSurroundDecoding = true;
  // The first change touches one alignment byte of speaker entry 50, far beyond the two speakers
  // in use, and must still count as a changed rig. A comparison limited to the speakers in use, or
  // to their positions, would miss it.
  for (const auto& Change : std::vector<std::function<void(TAuralisationSettings&)>>{
           [](TAuralisationSettings& S) { S.Setup.SurroundSound.Speakers[50].AlignBytes[0] = 1; },
           [](TAuralisationSettings& S) { S.Setup.SurroundSound.NumberOfSpeakers = 3; },
           [](TAuralisationSettings& S) { S.Setup.SurroundSound.DoSurroundDelayCompensation = true; }}) {
    TAuralisationSettings New = On;
    Change(New);
    // An empty difference means that every point result kind is stale. Unlike the equality in the
    // table above, this would let additional kinds pass.
    EXPECT_TRUE(All - StaleAuralisationKinds(On, New) == SetOfTFiles{});
  }
  TAuralisationSettings Off = On;
  Off.Setup.DoSurroundDecoding = false;
  // Switching a format off is the mild direction: its own responses, convolutions and mixes go,
  // while binaural and B-format results stay valid. Switching it on makes everything stale.
  EXPECT_TRUE(StaleAuralisationKinds(On, Off) == SetOfTFiles{TFiles::SurRound} + SurroundConvMix);
}

TEST(SetupChangesTest, StoringMendsAOneSidedPairAndKeepsTheRest) {
  TAuralisationSetup Room;
  // 77 here against 5 in New shows whether the old value survives storing; the speaker count, 6
  // against 2, shows the opposite, a field that is overwritten.
  Room.SurroundSound.SubAStop = 77;
  Room.SurroundSound.NumberOfSpeakers = 6;
  TRunStrings Run;
  TAuralisationSettings New;
  New.Setup.SurroundSound.NumberOfSpeakers = 2;
  // Both speakers get a positive y, 0.5 and 1.5, so they stand on the same side and cannot serve
  // as a stereo pair.
  New.Setup.SurroundSound.Speakers[0].Position = TSPt3D(2, 0.5f, 0.3f);
  New.Setup.SurroundSound.Speakers[1].Position = TSPt3D(2, 1.5f, 0.4f);
  New.Setup.SurroundSound.DoParametrization = true;
  New.Setup.SurroundSound.DoSurroundDelayCompensation = true;
  New.Setup.SurroundSound.SubAStop = 5;  // not shown by the dialog: not stored
  New.Setup.BFormatDCFilter = true;
  New.Run.HeadPhoneFileName = "Phones.wav";
  StoreAuralisationSettings(New, Room, Run);
  // A reference into Room, so the checks after the later stores see the new values without
  // fetching the record again.
  const TSurroundSound& S = Room.SurroundSound;
  EXPECT_EQ(S.NumberOfSpeakers, 2);
  // The mended pair gets x = 1 and y = 1 and -1, while the heights 0.3 and 0.4 are kept from New.
  EXPECT_EQ(S.Speakers[0].Position, TSPt3D(1, 1, 0.3f));
  EXPECT_EQ(S.Speakers[1].Position, TSPt3D(1, -1, 0.4f));
  // New asks for both switches, but this two-speaker rig is stored with them off.
  EXPECT_FALSE(S.DoParametrization);
  EXPECT_FALSE(S.DoSurroundDelayCompensation);
  EXPECT_EQ(S.SubAStop, 77);
  // A true flag is stored as 0xFF and not as 1, so the raw value is compared; a plain truth test
  // would accept either.
  EXPECT_EQ(Room.BFormatDCFilter.Raw, 0xFF);
  EXPECT_EQ(Run.HeadPhoneFileName, "Phones.wav");

  // A pair on opposite sides keeps its places.
  New.Setup.SurroundSound.Speakers[1].Position = TSPt3D(2, -1.5f, 0);
  // With y = 0.5 and -1.5 the signs differ, so the positions are stored as given, x = 2 included.
  StoreAuralisationSettings(New, Room, Run);
  EXPECT_EQ(S.Speakers[0].Position, TSPt3D(2, 0.5f, 0.3f));
  // Larger rigs keep their settings.
  New.Setup.SurroundSound.NumberOfSpeakers = 4;
  StoreAuralisationSettings(New, Room, Run);
  EXPECT_TRUE(S.DoParametrization);
}

TEST(SetupChangesTest, RecordingLevelsFollowTheLoudestResult) {
  // No wave is made in this test: the output levels are written straight into the lists, and the
  // adjustment works from those numbers.
  testing::TRunnerTestLists T("telvo-levels", {1});
  TAuralisationListsObject& L = *T.Lists;
  float Level = 0;
  EXPECT_FALSE(AdjustRecordingLevel(L, playBinaural, Level));  // nothing made
  EXPECT_EQ(Level, 0);
  // The louder result decides: from level 0 the room left is 0 - (-6) = 6 dB. Going by the -10 row
  // would drive row 1 over full scale.
  L.ConvolvesArray[1].ConvFormatArray[playBinaural].OutLevel = -6;
  L.ConvolvesArray[2].ConvFormatArray[playBinaural].OutLevel = -10;
  EXPECT_TRUE(AdjustRecordingLevel(L, playBinaural, Level));
  EXPECT_FLOAT_EQ(Level, 5.99f);  // D = 6, to the hundredth below 5.995
  // The level passed in counts too: D = -2 - 1 = -3, as the mix at 1 dB is now loudest. Taking off
  // 0.005 gives -3.005, and rounding down gives -3.01; rounding towards zero would give -3.00 and
  // lose the margin.
  Level = -2;
  L.CombinedConvolvesListArray[1].Spec.CombinedFormatArray[playBinaural].OutLevel = 1;
  EXPECT_TRUE(AdjustRecordingLevel(L, playBinaural, Level));
  EXPECT_FLOAT_EQ(Level, -3.01f);  // the louder mix: D = -3, never rounded up
}

TEST(SetupChangesTest, FolderListingsIgnoreCase) {
  testing::TTempFolder Dir("telvo-phones");
  // The third name merely ends in similar letters; its extension differs, so it must not be listed
  // as a bank.
  for (const char* Name : {"B.hrtfEx3", "a.HRTFEX3", "x.plainhrtf"}) testing::WriteTextFile(Dir / Name, "x");
  testing::WriteTestWave(Dir / "Open.Wav", 44100, {{0.1f, 0.2f}});
  testing::WriteTestWave(Dir / "closed.wav", 44100, {{0.1f, 0.2f}});
  testing::WriteTestWave(Dir / "Ear.hph", 44100, {{0.1f, 0.2f}});
  testing::WriteTestWave(Dir / "Slow.wav", 22050, {{0.1f, 0.2f}});
  // Banks are returned without their extension. Case is ignored when matching but not when
  // ordering: "B" comes before "a".
  EXPECT_EQ(ListHRTFBanks(Dir.Path()), (std::vector<std::string>{"B", "a"}));
  // Wave files come first and .hph files after them, so "Ear.hph" is last. "Slow.wav" is left out
  // because its rate is 22050 and not the 44100 asked for.
  EXPECT_EQ(ListHeadphoneFilters(Dir.Path(), 44100),
            (std::vector<std::string>{"Open.Wav", "closed.wav", "Ear.hph"}));
}

// The closing on a room with job 1's binaural results, a convolution and a B-format response.
struct TClosing : testing::TRunnerTestLists {
  // Stands in for the dialogs: it records the messages shown and replies with the Answers a test
  // sets beforehand.
  TMessageRecorder::Scope Rec;
  testing::TTempFolder Phones{"telvo-bank"};
  // Member initialisers run before the constructor body, so this holds the old folder before the
  // body replaces it.
  std::string SavedPhones = SetupStrings.DefaultDummyHeadAndHeadPhonesDir;
  TClosing() : TRunnerTestLists("telvo-closing", {1}) {
    SetupStrings.DefaultDummyHeadAndHeadPhonesDir = Phones.Path();
    testing::WriteTextFile(Phones / "Head.hrtfEx3", "bank");
    RunStrings.HRTFFile = "Head";
    RunStrings.HeadPhoneFileName.clear();
    AuralisationLists = Lists.get();
    Setup.AuralisationSetup.DoBinaural = true;
    Setup.AuralisationSetup.DoBFormat = true;
    // Placeholder text is enough where a test looks just at whether a file exists; WriteImpulse
    // then replaces the WavBRIR one with a real wave. Ene is the control, a job result that must
    // outlive the erasing.
    for (TFiles K : {TFiles::Binaural, TFiles::WavBRIR, TFiles::BFormat, TFiles::Ene})
      testing::WriteTextFile(RoomFileNameOfKind(K, 1), "result");
    WriteImpulse(1, 8000, 16);
    PlayDry(1, 1);
    for (TFiles K : {TFiles::ConvBinauralWavResult, TFiles::ConvBFormatWavResult})
      testing::WriteTextFile(RoomFileNameOfKind(K, 1), "conv");
  }
  ~TClosing() {
    // This body runs before the base destructor frees Lists, so the global pointer is cleared
    // while its target still exists.
    AuralisationLists = nullptr;
    SetupStrings.DefaultDummyHeadAndHeadPhonesDir = SavedPhones;
    RunStrings = TRunStrings();
  }
  // Returns a copy, so a test can edit it while the stored set-up stays as it was until the
  // closing saves.
  TAuralisationSettings Current() const { return {Setup.AuralisationSetup, RunStrings}; }
  // The number 1 serves as the job for responses and as the row for convolution results.
  static bool Exists(TFiles K) { return fs::exists(RoomFileNameOfKind(K, 1)); }
};

TEST(SetupChangesTest, ClosingWithoutChangesAsksNothing) {
  TClosing T;
  TAuralisationSettings New = T.Current();
  int Fronts = 0;
  // With nothing stale the closing answers mrYes by itself and never calls the callback, but it
  // still writes the room file.
  EXPECT_EQ(ConfirmAndSaveAuralisationSettings(New, false, [&] { ++Fronts; }), mrYes);
  EXPECT_TRUE(T.Rec->Messages.empty());
  EXPECT_EQ(Fronts, 0);
  EXPECT_TRUE(fs::exists(RoomBaseName + ".Pck"));  // saved
  EXPECT_TRUE(T.Exists(TFiles::Binaural));
}

TEST(SetupChangesTest, BinauralOffErasesOnlyTheBinauralKinds) {
  TClosing T;
  TAuralisationSettings New = T.Current();
  New.Setup.DoBinaural = false;
  // A refusal must leave both the files and the stored set-up alone. New keeps its change, so the
  // second closing below meets the same question again.
  T.Rec->Answers = {mrNo};
  EXPECT_EQ(ConfirmAndSaveAuralisationSettings(New, false, {}), mrNo);
  ASSERT_EQ(T.Rec->Messages.size(), 1u);
  EXPECT_TRUE(T.Exists(TFiles::Binaural));
  EXPECT_TRUE(T.Setup.AuralisationSetup.DoBinaural);  // nothing stored

  int Fronts = 0;
  T.Rec->Answers = {mrYes};
  // Gives the row a made level, so that its return to NotMadeLevel after the erasing can be seen.
  T.Lists->ConvolvesArray[1].ConvFormatArray[playBinaural].OutLevel = -4;
  EXPECT_EQ(ConfirmAndSaveAuralisationSettings(New, true, [&] { ++Fronts; }), mrYes);
  // The recorder still holds the refused question, so two messages mean one new question, matching
  // the single callback.
  EXPECT_EQ(T.Rec->Messages.size(), 2u);
  EXPECT_EQ(Fronts, 1);
  EXPECT_NE(T.Rec->Messages.back().Msg.find("Save changes to room-setup ?"), std::string::npos);
  for (TFiles K : {TFiles::Binaural, TFiles::WavBRIR, TFiles::ConvBinauralWavResult}) EXPECT_FALSE(T.Exists(K));
  for (TFiles K : {TFiles::BFormat, TFiles::Ene, TFiles::ConvBFormatWavResult}) EXPECT_TRUE(T.Exists(K));
  EXPECT_FALSE(T.Setup.AuralisationSetup.DoBinaural);
  EXPECT_EQ(T.Lists->ConvolvesArray[1].ConvFormatArray[playBinaural].OutLevel, NotMadeLevel);
}

TEST(SetupChangesTest, AnAttenuationErasesOnlyItsConvolutions) {
  TClosing T;
  TAuralisationSettings New = T.Current();
  New.Setup.WavWavBFormatAttenuationIndB = -12;
  T.Rec->Answers = {mrYes};
  EXPECT_EQ(ConfirmAndSaveAuralisationSettings(New, false, {}), mrYes);
  // The attenuation enters at the convolution, so that result goes while the B-format response it
  // was made from stays.
  EXPECT_FALSE(T.Exists(TFiles::ConvBFormatWavResult));
  for (TFiles K : {TFiles::Binaural, TFiles::BFormat, TFiles::Ene, TFiles::ConvBinauralWavResult})
    EXPECT_TRUE(T.Exists(K));
  EXPECT_EQ(T.Setup.AuralisationSetup.WavWavBFormatAttenuationIndB, -12);
}

TEST(SetupChangesTest, MissingBankAndHeadphoneFallBack) {
  TClosing T;
  TAuralisationSettings New = T.Current();
  New.Run.HRTFFile = "Gone";
  New.Run.HeadPhoneFileName = "Lost.wav";
  // The two missing files take an mrOk each; mrYes is ready for a question after them. The count
  // check below accepts two messages or more.
  T.Rec->Answers = {mrOk, mrOk, mrYes};
  EXPECT_EQ(ConfirmAndSaveAuralisationSettings(New, false, {}), mrYes);
  const auto Texts = T.Rec->Texts();
  ASSERT_GE(Texts.size(), 2u);
  EXPECT_EQ(Texts[0], "Filter bank: " + T.Phones.Path() + "/Gone.hrtfEx3\r\n containing HRTF's for binaural "
                      "simulations was not found!\r\n filter bank was set to: " + T.Phones.Path() + "/Head.hrtfEx3");
  // Position 0 from rfind means the text starts this way; what follows is left open, unlike the
  // full comparison above.
  EXPECT_EQ(Texts[1].rfind("Headphone filter: " + T.Phones.Path() + "/Lost.wav\r\n was not found!", 0), 0u);
  // "Head" is the one bank the fixture puts in the folder, so the fallback has to end there.
  EXPECT_EQ(RunStrings.HRTFFile, "Head");
  EXPECT_EQ(RunStrings.HeadPhoneFileName, "");
}

}  // namespace
}  // namespace telvo
