// The decisions of the room set-up dialog: stale files of an edit, suggestions, NC curves.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calc/Readpck.h"
#include "calc/RoomSetupEdit.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"

namespace telvo {
namespace {

// Baseline record that the tests copy and then change one or two fields of.
// ManualNumberOfEarlyRays, AngularAbsorptionMethod and RunMarker are not set here, so they keep
// the record's own defaults. Changing a value here shifts the expectations below that are worked
// out from it, such as the 10000 late rays or the 2000 length.
TRoomSetupRecord Typical() {
  TRoomSetupRecord R;
  R.Temperature = 20;
  R.RelativeHumidity = 50;
  R.DiffusionMethod = 1;
  R.NumberOfRays = 10000;
  R.MaxReflectionOrder = 10000;
  R.ImpulseResponseLength = 2000;
  R.TransitionOrder = 2;
  R.NumberOfEarlyRays = 2;
  R.ImpulseResponseResolution = 10;
  R.NumberOfEarlyScatterRays = 100;
  R.InteriorMargin = 0.1f;
  R.DetailedSpectrumLimit = 9;
  R.RayLossAllowed = 5;
  R.KeyDiffractionFrequency = 707;
  R.MinReceiverWallDistance = 0.5f;
  R.ScreenDiffraction = true;
  R.ObliqueLambert = true;
  R.DiffractionSurfaces = 1;
  for (int B = 1; B <= 8; ++B) R.BackgroundNoise[B] = 30;
  return R;
}

TEST(RoomSetupEdit, EachKindOfChangeMakesItsOwnFilesStale) {
  // In lists kinds that must be stale after the edit and Out lists kinds that must survive; a kind
  // in neither list is not checked. Length is the expected value of the flag that
  // StaleFilesOfSetupChange returns through its third argument.
  struct Case {
    const char* Name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*Edit)(TRoomSetupRecord&);
    std::vector<TFiles> In, Out;
    bool Length;
  };
  // Each edit starts from Typical(). A temperature step of 0.001 counts as no change, while a full
  // degree does not. Early rays going from 2 to 64 leave the files valid as long as the manual
  // flag is off; switching that flag on makes the histogram kinds stale even though the number
  // stays the same.
  const std::vector<Case> Cases = {
      {"temperature", [](TRoomSetupRecord& R) { R.Temperature = 21; },
       {TFiles::Est, TFiles::MFP, TFiles::QRv, TFiles::Ene, TFiles::ParEx},
       {TFiles::His, TFiles::IMSTree, TFiles::RaysAndTransitionOrder}, false},
      {"tiny temperature step", [](TRoomSetupRecord& R) { R.Temperature = 20.001f; }, {},
       {TFiles::Est, TFiles::Ene}, false},
      {"late rays", [](TRoomSetupRecord& R) { R.NumberOfRays = 20000; },
       {TFiles::His, TFiles::HisHit, TFiles::IMSTree, TFiles::RaysAndTransitionOrder,
        TFiles::_3DMatrix, TFiles::Ene, TFiles::WavBRIR, TFiles::ParEx},
       {TFiles::Est, TFiles::MFP, TFiles::QRv, TFiles::MSourceActive}, false},
      {"impulse response length", [](TRoomSetupRecord& R) { R.ImpulseResponseLength = 3000; },
       {TFiles::His, TFiles::Est, TFiles::Ene}, {TFiles::MFP, TFiles::QRv}, true},
      {"spectrum disabled", [](TRoomSetupRecord& R) { R.DetailedSpectrumLimit = 0; },
       {TFiles::Spectrum}, {TFiles::Ene, TFiles::His, TFiles::Est, TFiles::ParEx}, false},
      {"spectrum limit", [](TRoomSetupRecord& R) { R.DetailedSpectrumLimit = 4; },
       {TFiles::Ene, TFiles::DiffrLines, TFiles::ParEx}, {TFiles::GrdEx, TFiles::His}, false},
      {"scattering", [](TRoomSetupRecord& R) { R.DiffusionMethod = 2; },
       {TFiles::His, TFiles::Est, TFiles::QRv, TFiles::Ene}, {}, false},
      {"early rays shown as suggested", [](TRoomSetupRecord& R) { R.NumberOfEarlyRays = 64; },
       {}, {TFiles::His, TFiles::Ene}, false},
      {"manual early rays", [](TRoomSetupRecord& R) { R.ManualNumberOfEarlyRays = true; },
       {TFiles::His, TFiles::Ene}, {TFiles::Est}, false},
      {"resolution", [](TRoomSetupRecord& R) { R.ImpulseResponseResolution = 5; },
       {TFiles::Est, TFiles::Ene}, {TFiles::His, TFiles::QRv}, false},
      {"background noise", [](TRoomSetupRecord& R) { R.BackgroundNoise[3] = 31; },
       {TFiles::Ene, TFiles::ParEx}, {TFiles::Est, TFiles::His}, false},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TRoomSetupRecord Old = Typical();
    TRoomSetupRecord New = Old;
    C.Edit(New);
    bool Length = false;
    const SetOfTFiles S = StaleFilesOfSetupChange(Old, New, Length);
    EXPECT_EQ(Length, C.Length);
    for (TFiles K : C.In) EXPECT_TRUE(S.Contains(K)) << static_cast<int>(K);
    for (TFiles K : C.Out) EXPECT_FALSE(S.Contains(K)) << static_cast<int>(K);
  }
  bool Length = true;
  // Compares the whole set, so an extra kind fails here, whereas the table above notices only the
  // kinds it lists.
  EXPECT_EQ(StaleFilesOfSetupChange(Typical(), Typical(), Length), SetOfTFiles{});
  // Spectrum disabled alone: nothing but the spectrum file.
  TRoomSetupRecord New = Typical();
  New.DetailedSpectrumLimit = 0;
  EXPECT_EQ(StaleFilesOfSetupChange(Typical(), New, Length), SetOfTFiles{TFiles::Spectrum});
}

TEST(RoomSetupEdit, CommitAsksAfterMarkingTheRunAndSavesOnlyOnYes) {
  // Of the three answers only 6 may save; 7 and 2 must both leave the stored setup as it was.
  for (int Answer : {6, 7, 2}) {
    TRoomSetupRecord Current = Typical();
    TRoomSetupRecord Edited = Current;
    Edited.ImpulseResponseLength = 3000;
    Edited.InteriorMargin = 0.2f;
    bool MarkedWhenAsked = false, Saved = false, Rebuilt = false, Erased = false;
    std::string Question;
    TSetupCommitHooks H;
    H.Ask = [&](const SetOfTFiles& S, const std::string& Q) {
      // Current is captured by reference and read while the question is open, which proves that
      // the marker is set before the user answers and not afterwards.
      MarkedWhenAsked = Current.RunMarker;
      Question = Q;
      EXPECT_TRUE(S.Contains(TFiles::His));
      return Answer;
    };
    H.Save = [&] { Saved = true; };
    H.Rebuild = [&] { Rebuilt = true; };
    H.EraseInteriorExterior = [&] { Erased = true; };
    EXPECT_EQ(CommitRoomSetup(Current, Edited, H), Answer);
    EXPECT_TRUE(MarkedWhenAsked);
    EXPECT_EQ(Question, "Save changes to room-setup ?");
    EXPECT_EQ(Saved, Answer == 6);
    EXPECT_EQ(Rebuilt && Erased, Answer == 6);
    // A refused edit must not leak into the record: the length stays at 2000 unless the answer was
    // 6.
    EXPECT_EQ(Current.ImpulseResponseLength, Answer == 6 ? 3000 : 2000);
    // The marker stays set after a refusal too, so it is not rolled back with the other fields.
    EXPECT_TRUE(Current.RunMarker);
  }
  // The ray loss rebuilds the flags only when it moves to or from 100 %.
  for (float Loss : {10.0f, 100.0f}) {
    // The baseline loss is 5, so the steps are 5 to 10, which must not rebuild, and 5 to 100,
    // which must.
    TRoomSetupRecord Current = Typical(), Edited = Typical();
    Edited.RayLossAllowed = Loss;
    bool Rebuilt = false;
    TSetupCommitHooks H;
    H.Rebuild = [&] { Rebuilt = true; };
    CommitRoomSetup(Current, Edited, H);
    EXPECT_EQ(Rebuilt, Loss == 100.0f);
  }
}

TEST(RoomSetupEdit, SuggestedSetups) {
  TRoomSetupRecord R = Typical();
  R.DiffusionMethod = 0;
  R.AngularAbsorptionMethod = 1;
  R.ImpulseResponseResolution = 12;
  // The last two arguments are the suggested late and early ray counts. Survey halves the odd 5001
  // in integer arithmetic, giving 2500, and brings the resolution down from 12 to 9.
  ApplySuggestedSetup(R, TSuggestedSetup::Survey, 5001, 4);
  EXPECT_EQ(R.NumberOfRays, 2500);
  EXPECT_EQ(R.NumberOfEarlyScatterRays, 50);
  EXPECT_EQ(R.AngularAbsorptionMethod, 0);
  EXPECT_EQ(R.DiffusionMethod, 1);
  EXPECT_EQ(R.NumberOfEarlyRays, 4);
  EXPECT_EQ(R.MaxReflectionOrder, 10000);
  EXPECT_EQ(R.ImpulseResponseResolution, 9);
  // The calls build on the same record, so Precision starts from the absorption method 0 that
  // Survey left and raises it to 2.
  ApplySuggestedSetup(R, TSuggestedSetup::Precision, 5001, 4);
  EXPECT_EQ(R.NumberOfRays, 16 * 5001);
  EXPECT_EQ(R.AngularAbsorptionMethod, 2);
  EXPECT_EQ(R.NumberOfEarlyScatterRays, 100);
  // Precision keeps a method that is already 1, and a resolution of 5 is not raised to 9.
  // Engineering, applied next, does replace method 1 with 2.
  R.AngularAbsorptionMethod = 1;
  R.ImpulseResponseResolution = 5;
  ApplySuggestedSetup(R, TSuggestedSetup::Precision, 5001, 4);
  EXPECT_EQ(R.AngularAbsorptionMethod, 1);
  EXPECT_EQ(R.ImpulseResponseResolution, 5);
  ApplySuggestedSetup(R, TSuggestedSetup::Engineering, 5001, 4);
  EXPECT_EQ(R.NumberOfRays, 5001);
  EXPECT_EQ(R.AngularAbsorptionMethod, 2);
  // Sixteen times 1073741823 is 17179869168, far beyond 32 bits, so the product must saturate at
  // INT32_MAX instead of wrapping.
  ApplySuggestedSetup(R, TSuggestedSetup::Precision, INT32_MAX / 2, 4);
  EXPECT_EQ(R.NumberOfRays, INT32_MAX);
}

TEST(RoomSetupEdit, AttentionMarks) {
  TRoomSetupRecord R = Typical();
  EXPECT_FALSE(SetupAttentionMarks(R, 5000, 2).KeyDiffractionFrequency);
  R.KeyDiffractionFrequency = 400;
  EXPECT_TRUE(SetupAttentionMarks(R, 5000, 2).KeyDiffractionFrequency);
  // The record has 10000 late rays: under a suggestion of 20000 that is Below, over one of 5000 it
  // is Normal.
  EXPECT_EQ(SetupAttentionMarks(R, 20000, 2).LateRays, TSetupMark::Below);
  EXPECT_EQ(SetupAttentionMarks(R, 5000, 2).LateRays, TSetupMark::Normal);
  // 299 rays exceed the suggested 100 and still get Attention, so a low absolute count matters
  // whatever the suggestion.
  R.NumberOfRays = 299;
  EXPECT_EQ(SetupAttentionMarks(R, 100, 2).LateRays, TSetupMark::Attention);
  EXPECT_TRUE(SetupAttentionMarks(R, 100, 4).EarlyRays);
  R.NumberOfEarlyScatterRays = 24;
  R.TransitionOrder = 5;
  const TSetupMarks M = SetupAttentionMarks(R, 100, 2);
  EXPECT_TRUE(M.EarlyScatterRays && M.TransitionOrder);
  EXPECT_FALSE(M.Resolution || M.MaxReflectionOrder || M.DiffusionMethod || M.ObliqueLambert);
}

TEST(RoomSetupEdit, NoiseCurvesTotalsAndLength) {
  alignas(double) const TFreqArr NC15 = NCCurve(0);
  const double Want[8] = {47, 36, 29, 22, 17, 14, 12, 11};
  for (int B = 1; B <= 8; ++B) EXPECT_EQ(NC15[B], Want[B - 1]);
  // The curves rise in steps of 5 from NC15 at index 0, so index 10 is 15 + 5 * 10 = 65.
  EXPECT_EQ(NCCurveName(10), "NC65");
  EXPECT_EQ(NCCurve(10)[1], 80);

  alignas(double) TFreqArr N = NC15;
  float Adj = 0;
  // Adj sums the requested steps, and the curve moves only when the new sum is within the limit.
  // Two steps lift band 1 from 47 to 49; the third brings Adj to 3 and is refused.
  EXPECT_TRUE(AdjustNCCurve(N, Adj, 1));
  EXPECT_TRUE(AdjustNCCurve(N, Adj, 1));
  EXPECT_FALSE(AdjustNCCurve(N, Adj, 1));
  EXPECT_EQ(N[1], 49);
  EXPECT_FALSE(AdjustNCCurve(N, Adj, 1));  // the failed steps still count (4)
  EXPECT_FALSE(AdjustNCCurve(N, Adj, -1));  // 3
  // Adj is back at 2, within the limit, so this step does move the curve, from 49 to 48.
  EXPECT_TRUE(AdjustNCCurve(N, Adj, -1));   // 2
  EXPECT_EQ(N[1], 48);
  float Fine = 0;
  alignas(double) TFreqArr M = NC15;
  // Fine steps locate the limit: 25 steps of 0.1 reach about 2.5 and pass, and the next, at about
  // 2.6, fails.
  for (int I = 0; I < 25; ++I) EXPECT_TRUE(AdjustNCCurve(M, Fine, 0.1f)) << I;
  EXPECT_FALSE(AdjustNCCurve(M, Fine, 0.1f));

  InitWeightingTables();
  alignas(double) TFreqArr Flat{};
  for (int B = 1; B <= 8; ++B) Flat[B] = 30;
  double Total = 0, TotalA = 0;
  BackgroundNoiseTotals(Flat, Total, TotalA);
  // Eight equal bands add as energies: 30 + 10 log10(8) is about 39.03 dB.
  EXPECT_NEAR(Total, 30 + 10 * std::log10(8.0), 1e-9);
  // A-weighting takes far more from the low bands than it adds around 2 and 4 kHz, so a flat
  // spectrum must total less.
  EXPECT_LT(TotalA, Total);

  // Seconds become milliseconds rounded up to the next 100: 1230 gives 1300, while an exact 2000
  // is not pushed to 2100.
  EXPECT_EQ(ImpulseLengthFromQuickEstimate(1.23f), 1300);
  EXPECT_EQ(ImpulseLengthFromQuickEstimate(2.0f), 2000);
}

}  // namespace
}  // namespace telvo
