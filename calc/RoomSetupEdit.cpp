/*
 * Holds the decisions behind editing a room set-up, as functions on set-up records without any
 * controls. Some judge or fill in settings, others work out noise totals and NC curves. Storing an
 * edit runs through CommitRoomSetup, which has the old and new records compared to find the
 * outdated files, asks for confirmation through a hook, and only then overwrites the current
 * record. Band arrays are indexed 1 to 8 throughout.
 */
#include "calc/RoomSetupEdit.h"

#include <cmath>

#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "calc/Readpck.h"

namespace telvo {

TSetupMarks SetupAttentionMarks(const TRoomSetupRecord& R, int32_t SuggestedLate,
                                int32_t SuggestedEarly) {
  TSetupMarks M;
  M.KeyDiffractionFrequency = R.KeyDiffractionFrequency < 500 || R.KeyDiffractionFrequency > 1000;
  M.DiffusionMethod = R.DiffusionMethod != 1;
  M.ScreenDiffraction = !R.ScreenDiffraction;
  M.DiffractionSurfaces = R.DiffractionSurfaces == 0;
  M.ObliqueLambert = !R.ObliqueLambert;
  M.TransitionOrder = R.TransitionOrder >= 5;
  M.EarlyScatterRays = R.NumberOfEarlyScatterRays <= 24;
  M.MaxReflectionOrder = R.MaxReflectionOrder < 2000;
  M.Resolution = R.ImpulseResponseResolution < 1 || R.ImpulseResponseResolution > 20;
  // The fixed floor is tested first, so 250 rays get Attention even if the suggestion is 200. With
  // a suggestion of 1500, 1000 rays are marked Below.
  M.LateRays = R.NumberOfRays < 300             ? TSetupMark::Attention
               : R.NumberOfRays < SuggestedLate ? TSetupMark::Below
                                                : TSetupMark::Normal;
  M.EarlyRays = R.NumberOfEarlyRays < SuggestedEarly;
  return M;
}

void ApplySuggestedSetup(TRoomSetupRecord& R, TSuggestedSetup Kind, int32_t SuggestedLate,
                         int32_t SuggestedEarly) {
  R.DiffusionMethod = 1;
  R.NumberOfEarlyRays = SuggestedEarly;
  R.MaxReflectionOrder = 10000;
  // Caps the resolution without raising it: 12 becomes 9, while 5 stays.
  if (R.ImpulseResponseResolution >= 9) R.ImpulseResponseResolution = 9;
  switch (Kind) {
    case TSuggestedSetup::Survey:
      // Integer division, so an odd suggestion rounds down: 1001 gives 500.
      R.NumberOfRays = SuggestedLate / 2;
      R.AngularAbsorptionMethod = 0;
      R.NumberOfEarlyScatterRays = 50;
      break;
    case TSuggestedSetup::Engineering:
      R.NumberOfRays = SuggestedLate;
      R.AngularAbsorptionMethod = 2;
      R.NumberOfEarlyScatterRays = 100;
      break;
    case TSuggestedSetup::Precision:
      // Saturates rather than overflowing for very large rooms.
      R.NumberOfRays = static_cast<int32_t>(
          std::min<int64_t>(int64_t{16} * SuggestedLate, INT32_MAX));
      // Replaces just the value 0; another method already chosen is kept, unlike in the other two
      // set-ups, which overwrite it.
      if (R.AngularAbsorptionMethod == 0) R.AngularAbsorptionMethod = 2;
      R.NumberOfEarlyScatterRays = 100;
      break;
  }
}

// Rounds up to a whole 100 ms: T = 1.23 s gives 12.3, then 13, then 1300 ms.
int32_t ImpulseLengthFromQuickEstimate(float T) {
  return static_cast<int32_t>(std::ceil(10.0 * T)) * 100;
}

// Levels are added as energies, not as decibels: eight bands of 30 dB total about 39 dB. A band at
// 0 dB still contributes 1 to the sum, so finite levels keep the logarithm's argument above zero.
void BackgroundNoiseTotals(const TFreqArr& Noise, double& Total, double& TotalA) {
  double Sum = 0, SumA = 0;
  for (int B = 1; B <= 8; ++B) {
    Sum += std::pow(10.0, Noise[B] / 10);
    SumA += std::pow(10.0, (Noise[B] + AWeightingTable[B]) / 10);
  }
  Total = 10 * std::log10(Sum);
  TotalA = 10 * std::log10(SumA);
}

namespace {
// Octave-band levels (dB) of the NC curves, 63 .. 8000 Hz.
constexpr double NCTable[NCCurveCount][8] = {
    {47, 36, 29, 22, 17, 14, 12, 11}, {51, 40, 33, 26, 22, 19, 17, 16},
    {54, 44, 37, 31, 27, 24, 22, 21}, {57, 48, 41, 35, 31, 29, 28, 27},
    {60, 52, 45, 40, 36, 34, 33, 32}, {64, 56, 50, 45, 41, 39, 38, 37},
    {67, 60, 54, 49, 46, 44, 43, 42}, {71, 64, 58, 54, 51, 49, 48, 47},
    {74, 67, 62, 58, 56, 54, 53, 52}, {77, 71, 67, 63, 61, 59, 58, 57},
    {80, 75, 71, 68, 66, 64, 63, 62}};
}  // namespace

// An index outside the table yields zero levels rather than an error. The table counts bands from
// 0 and the result from 1: for Index 3 (NC-30), band 4 comes from column 3 and is 35 dB.
TFreqArr NCCurve(int Index) {
  alignas(double) TFreqArr C{};
  if (Index < 0 || Index >= NCCurveCount) return C;
  for (int B = 1; B <= 8; ++B) C[B] = NCTable[Index][B - 1];
  return C;
}

std::string NCCurveName(int Index) { return "NC" + std::to_string(15 + 5 * Index); }

bool AdjustNCCurve(TFreqArr& Noise, float& NCAdjustment, float Step) {
  NCAdjustment += Step;
  // A little slack so that ten +0.1 steps still count as 1 dB.
  constexpr float Limit = 2.5f + 1e-4f;
  // An upward step is held against the upper limit alone, so a count that has run below -2.5 can
  // climb back.
  const bool Allowed = Step > 0 ? NCAdjustment <= Limit : std::fabs(NCAdjustment) <= Limit;
  if (!Allowed) return false;
  for (int B = 1; B <= 8; ++B) Noise[B] += Step;
  return true;
}

namespace {
// Compares rounded values, not the distance between them. With one decimal, 0.46 and 0.54 both
// round to 0.5 and count as equal, while 0.54 and 0.56 do not.
bool Differs(double A, double B, int Decimals) {
  const double F = std::pow(10.0, Decimals);
  return std::llround(A * F) != std::llround(B * F);
}
// Converts before rounding, because the number of decimals belongs to the user's unit and not to
// the stored one.
bool LengthDiffers(double A, double B) {
  return Differs(RoundToUserUnits(A), RoundToUserUnits(B), DimensionDecimals());
}
}  // namespace

SetOfTFiles StaleFilesOfSetupChange(const TRoomSetupRecord& O, const TRoomSetupRecord& N,
                                    bool& LengthChanged) {
  // Built from two ranges, so it depends on the order of the TFiles enumerators; kinds lying
  // between MSource and ParOld are left out.
  const SetOfTFiles JobResults = SetOfTFiles::Range(TFiles::Ene, TFiles::MSource) +
                                 SetOfTFiles::Range(TFiles::ParOld, TFiles::WavBRIR);
  SetOfTFiles S;
  LengthChanged = O.ImpulseResponseLength != N.ImpulseResponseLength;
  // Without a manual count the window shows the suggestion, whatever the record holds: that is
  // no change, or every untouched window would ask to erase the ray files.
  const bool EarlyRaysChanged =
      O.ManualNumberOfEarlyRays != N.ManualNumberOfEarlyRays ||
      (N.ManualNumberOfEarlyRays && O.NumberOfEarlyRays != N.NumberOfEarlyRays);
  bool NoiseChanged = false;
  for (int B = 1; B <= 8; ++B)
    NoiseChanged = NoiseChanged || Differs(O.BackgroundNoise[B], N.BackgroundNoise[B], 1);
  // The groups form one chain and the first that matches decides. An edit of both the ray count
  // and the temperature is therefore handled by the ray-count branch alone, so moving a setting or
  // a branch changes which files are reported.
  if (O.DiffusionMethod != N.DiffusionMethod || O.DiffractionSurfaces != N.DiffractionSurfaces ||
      Differs(O.UniformScatterLimit, N.UniformScatterLimit, 2) ||
      LengthDiffers(O.InteriorMargin, N.InteriorMargin) ||
      Differs(O.RayLossAllowed, N.RayLossAllowed, 0) ||
      O.KeyDiffractionFrequency != N.KeyDiffractionFrequency) {
    S = RayCalculationFileKinds + ResultFileKinds;
  } else if (O.NumberOfRays != N.NumberOfRays ||
             O.LateRaysScatterBands != N.LateRaysScatterBands ||
             EarlyRaysChanged || LengthChanged ||
             O.MaxReflectionOrder != N.MaxReflectionOrder ||
             O.TransitionOrder != N.TransitionOrder) {
    S = RayCalculationFileKinds + SetOfTFiles{TFiles::RaysAndTransitionOrder, TFiles::_3DMatrix} +
        JobResults;
    if (LengthChanged) S.Include(TFiles::Est);
  } else if (O.DisableAirAbsorption != N.DisableAirAbsorption ||
             Differs(O.Temperature, N.Temperature, 2) ||
             Differs(O.RelativeHumidity, N.RelativeHumidity, 2)) {
    S = ResultFileKinds;
  } else if (Differs(O.ImpulseResponseResolution, N.ImpulseResponseResolution, 1) ||
             O.NumberOfEarlyScatterRays != N.NumberOfEarlyScatterRays ||
             O.ObliqueLambert != N.ObliqueLambert ||
             O.AngularAbsorptionMethod != N.AngularAbsorptionMethod ||
             O.EarlyRaysScatterBands != N.EarlyRaysScatterBands ||
             O.ScreenDiffraction != N.ScreenDiffraction ||
             LengthDiffers(O.MinReceiverWallDistance, N.MinReceiverWallDistance) || NoiseChanged) {
    S = JobResults;
    if (Differs(O.ImpulseResponseResolution, N.ImpulseResponseResolution, 1))
      S.Include(TFiles::Est);
  }
  // Stands outside the chain, so its kinds are added to whatever was collected above. Setting the
  // limit to 0 adds just the spectrum files; another new value adds the two result ranges.
  if (O.DetailedSpectrumLimit != N.DetailedSpectrumLimit) {
    if (N.DetailedSpectrumLimit == 0)
      S.Include(TFiles::Spectrum);
    else
      S = S + SetOfTFiles::Range(TFiles::Ene, TFiles::DiffrLines) +
          SetOfTFiles::Range(TFiles::ParOld, TFiles::WavBRIR);
  }
  return S;
}

// The stale set and the rebuild flag both compare old with new, so they have to be computed before
// Current is overwritten. Each hook may be empty; without Ask the edit is accepted as if answered
// 6.
int CommitRoomSetup(TRoomSetupRecord& Current, const TRoomSetupRecord& Edited,
                    const TSetupCommitHooks& Hooks) {
  bool LengthChanged = false;
  const SetOfTFiles Stale = StaleFilesOfSetupChange(Current, Edited, LengthChanged);
  // Set before the question, so the marker remains in Current even when the answer turns the edit
  // down.
  if (LengthChanged) Current.RunMarker = true;
  const int Answer = Hooks.Ask ? Hooks.Ask(Stale, SaveSetupQuestion) : 6;
  if (Answer != 6) return Answer;
  // The margin is compared to six decimals, finer than the display precision used for stale files.
  // A ray loss going from 90 to 100 triggers a rebuild; 90 to 80 does not.
  const bool RebuildFlags =
      Differs(Current.InteriorMargin, Edited.InteriorMargin, 6) ||
      (Current.RayLossAllowed != Edited.RayLossAllowed &&
       (Current.RayLossAllowed == 100 || Edited.RayLossAllowed == 100));
  // The assignment copies the whole record, including the marker in Edited, so the current one is
  // put aside and restored.
  const bool RunMarker = Current.RunMarker;
  Current = Edited;
  Current.RunMarker = RunMarker;
  // Runs after the assignment, so hooks that read Current find the new margin and ray loss. Saving
  // comes last, after the flags have been rebuilt.
  if (RebuildFlags) {
    if (Hooks.EraseInteriorExterior) Hooks.EraseInteriorExterior();
    if (Hooks.Rebuild) Hooks.Rebuild();
  }
  if (Hooks.Save) Hooks.Save();
  return Answer;
}

}  // namespace telvo
