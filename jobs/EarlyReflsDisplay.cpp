/*
 * Keeps the state of an early reflections chart: the time window, the band, the level limits and
 * the selected reflection. SetJobNo loads a job's reflections and resets the window, and
 * ConstructTimeWindow then filters them into EarlyReflsInDisplayList, which holds indices into the
 * full list. A selection is therefore a pair that must agree: SelectedReflInDisplay is a position
 * among the displayed reflections, SelectedRefl the index in the full list, and -1 means none. The
 * Select methods move this pair and return true only when they changed it, while the Get methods
 * turn reflections into values for display.
 */
#include "jobs/EarlyReflsDisplay.h"

#include <algorithm>
#include <numbers>
#include <string>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "room/RoomData.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace {

constexpr double RadToDeg = 57.295779513082320877;

// Bands count from 1, so Strength is indexed without a shift: 1 and 8 pass, 0 and 9 throw.
float BandLevel(const TSFreqArr& Strength, int32_t Band) {
  if (Band < 1 || Band > 8)
    throw Exception("Early reflections: band " + std::to_string(Band) + " is not one of 1..8");
  return Strength[Band];
}

}  // namespace

// A missing file, a read error and a file without reflections all end in the same fallback window
// of 0 to 1. A read error is shown to the user and goes no further.
void TEarlyReflsForTeeChartDisplay::SetJobNo(int32_t JobNo) {
  bool Read = false;
  if (FileOfKindExists(TFiles::Ely, JobNo)) {
    try {
      // The path view draws the walls of a reflection: they must be the room's.
      EarlyReflsList.ReadFromFile(RoomFileNameOfKind(TFiles::Ely, JobNo),
                                  RoomData != nullptr ? RoomData->LastWallIndex + 1 : -1);
      Read = EarlyReflsList.Count() > 0;
    } catch (const EReadError& E) {
      ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    }
  }
  if (Read) {
    // The conversion comes before UnZoom, which copies strengths out of the list.
    EarlyReflsList.MakeItdB();
    UnZoom();
    SelectedReflInDisplay = 0;
    SelectedRefl = 0;
    TimeAxisIsRelativeInDisplay = true;
  } else {
    FirstTimeInDisplay = 0;
    LastTimeInDisplay = 1;
    MaxStrengthInDisplay.Fill(999.0f);
    FirstReflTime = 0;
  }
}

void TEarlyReflsForTeeChartDisplay::UnZoom() {
  FirstTimeInDisplay = EarlyReflsList.FirstTime;
  LastTimeInDisplay = EarlyReflsList.LastTime;
  MaxStrengthInDisplay = EarlyReflsList.MaxStrength;
  FirstStrength = EarlyReflsList.FirstStrength;
  FirstReflTime = EarlyReflsList.FirstTime;
  LastReflTime = EarlyReflsList.LastTime;
}

void TEarlyReflsForTeeChartDisplay::ConstructTimeWindow(
    float AFirstTimeInDisplay, float ALastTimeInDisplay, float ALowdBLimitInDisplay,
    float AHighdBLimitInDisplay, int32_t ABandInDisplay, bool ATimeAxisIsRelativeInDisplay,
    bool ForceUnZoom) {
  // Called only for its range check: a bad band throws here, before any field has changed.
  BandLevel(MaxStrengthInDisplay, ABandInDisplay);
  if (AFirstTimeInDisplay == FirstTimeInDisplay && ALastTimeInDisplay == LastTimeInDisplay &&
      ABandInDisplay == BandInDisplay && ALowdBLimitInDisplay == LowdBLimitInDisplay &&
      AHighdBLimitInDisplay == HighdBLimitInDisplay &&
      ATimeAxisIsRelativeInDisplay == TimeAxisIsRelativeInDisplay)
    return;
  if (ForceUnZoom) {
    FirstTimeInDisplay = 0;
    LastTimeInDisplay = 20;
  } else {
    FirstTimeInDisplay = AFirstTimeInDisplay;
    LastTimeInDisplay = ALastTimeInDisplay;
    TimeAxisIsRelativeInDisplay = ATimeAxisIsRelativeInDisplay;
  }
  BandInDisplay = ABandInDisplay;
  LowdBLimitInDisplay = ALowdBLimitInDisplay;
  HighdBLimitInDisplay = AHighdBLimitInDisplay;
  // In relative mode the window counts from the first reflection. With FirstReflTime 0.03, a
  // window of 0 to 0.05 takes in times from 0.03 up to 0.08.
  const double Offset = TimeAxisIsRelativeInDisplay ? FirstReflTime : 0.0;
  if (EarlyReflsList.Count() == 0) return;

  // The list is sorted by time: the walk ends at the first reflection past the window. The high
  // limit only scales the chart.
  EarlyReflsInDisplayList.clear();
  const double First = FirstTimeInDisplay + Offset;
  const double Last = LastTimeInDisplay + Offset;
  for (int32_t I = 0; I < EarlyReflsList.Count(); ++I) {
    const TReflData& R = EarlyReflsList.Item(I).Refl;
    // The window is half open: a reflection exactly at First is kept, one exactly at Last is not.
    if (R.Time >= Last) break;
    if (R.Time < First || R.Strength[BandInDisplay] < LowdBLimitInDisplay) continue;
    EarlyReflsInDisplayList.push_back(I);
  }

  if (EarlyReflsInDisplayList.empty()) {
    PreviousSelectedReflInDisplay = -1;
    PreviousSelectedRefl = SelectedRefl;
    SelectedReflInDisplay = -1;
    SelectedRefl = -1;
    return;
  }
  if (SelectedRefl < 0) {
    SelectedReflInDisplay = 0;
    SelectedRefl = EarlyReflsInDisplayList.front();
    return;
  }
  // The selection follows the reflection, not its position. If SelectedRefl is 6 and the new
  // window shows 4, 6 and 9, the position becomes 1; if 6 has dropped out, the first displayed
  // reflection takes over.
  const auto It =
      std::find(EarlyReflsInDisplayList.begin(), EarlyReflsInDisplayList.end(), SelectedRefl);
  if (It != EarlyReflsInDisplayList.end()) {
    SelectedReflInDisplay = static_cast<int32_t>(It - EarlyReflsInDisplayList.begin());
    PreviousSelectedReflInDisplay = -1;
  } else {
    PreviousSelectedRefl = SelectedRefl;
    SelectedReflInDisplay = 0;
    SelectedRefl = EarlyReflsInDisplayList.front();
  }
}

// Without a selection the levels sit at the low limit of the chart. Otherwise times are multiplied
// by 1000 and angles turned from radians to degrees, unlike in GetDisplayValues, which passes both
// on unscaled.
void TEarlyReflsForTeeChartDisplay::GetSelectedDisplayValues(TSelectedReflDisplayData& Data) const {
  Data = TSelectedReflDisplayData{};
  if (SelectedReflInDisplay < 0) {
    Data.Strength.Fill(LowdBLimitInDisplay);
    Data.StrengthRelDirect = LowdBLimitInDisplay;
    return;
  }
  const TFullEarlyReflDataWithSourceAndDiffData& R = EarlyReflsList.Item(SelectedRefl);
  Data.Strength = R.Refl.Strength;
  // Both levels are in dB, so the difference is the ratio to the first strength: -12 against -5
  // gives -7.
  Data.StrengthRelDirect = BandLevel(R.Refl.Strength, BandInDisplay) -
                           BandLevel(EarlyReflsList.FirstStrength, BandInDisplay);
  Data.Time = R.Refl.Time * 1000.0f;
  Data.TimeRelDirect = (R.Refl.Time - EarlyReflsList.FirstTime) * 1000.0f;
  Data.Azimuth = static_cast<float>(R.Refl.Azimuth * RadToDeg);
  Data.Elevation = static_cast<float>(R.Refl.Elevation * RadToDeg);
  Data.Order = R.Refl.Order;
  Data.ReflectionNo = SelectedRefl - 1;
  Data.TotalReflections = EarlyReflsList.Count();
  Data.UserSourceNum = R.UserSourceNum;
  Data.RayNum = R.Refl.RayNum;
}

// ReflNo is an index in the full list, not a position in the display.
void TEarlyReflsForTeeChartDisplay::GetDisplayValues(int32_t ReflNo, TReflDisplayData& Data) const {
  const TReflData& R = EarlyReflsList.Item(ReflNo).Refl;
  Data = TReflDisplayData{};
  Data.Strength = BandLevel(R.Strength, BandInDisplay);
  Data.Azimuth = R.Azimuth;
  Data.Elevation = AnglesToXZAngle(R.Azimuth, R.Elevation);
  Data.Order = R.Order;
  Data.Time = R.Time;
}

// A position outside the displayed list throws std::out_of_range; a negative one does too, as the
// cast makes it huge.
const TFullEarlyReflDataWithSourceAndDiffData& TEarlyReflsForTeeChartDisplay::Displayed(
    int32_t Position) const {
  return EarlyReflsList.Item(EarlyReflsInDisplayList.at(static_cast<size_t>(Position)));
}

// Position is not checked here, so callers must pass one that is in the displayed list.
void TEarlyReflsForTeeChartDisplay::SelectPosition(int32_t Position) {
  PreviousSelectedReflInDisplay = SelectedReflInDisplay;
  PreviousSelectedRefl = SelectedRefl;
  SelectedReflInDisplay = Position;
  SelectedRefl = EarlyReflsInDisplayList[static_cast<size_t>(Position)];
}

bool TEarlyReflsForTeeChartDisplay::SelectNextTime() {
  // With nothing selected the position is -1, so the step lands on the first displayed reflection.
  const int32_t Next = SelectedReflInDisplay + 1;
  if (Next < 0 || Next >= DisplayedCount()) return false;
  SelectPosition(Next);
  return true;
}

bool TEarlyReflsForTeeChartDisplay::SelectPreviousTime() {
  const int32_t Previous = SelectedReflInDisplay - 1;
  if (Previous < 0 || Previous >= DisplayedCount()) return false;
  SelectPosition(Previous);
  return true;
}

// ReflectionNo is an index in the full list and has to be looked up. Choosing the current
// reflection again returns false and leaves the previous selection alone.
bool TEarlyReflsForTeeChartDisplay::SelectTime(int32_t ReflectionNo) {
  if (ReflectionNo < 0) return false;
  const auto It =
      std::find(EarlyReflsInDisplayList.begin(), EarlyReflsInDisplayList.end(), ReflectionNo);
  if (It == EarlyReflsInDisplayList.end()) return false;
  const auto Position = static_cast<int32_t>(It - EarlyReflsInDisplayList.begin());
  if (Position == SelectedReflInDisplay) return false;
  SelectPosition(Position);
  return true;
}

float TEarlyReflsForTeeChartDisplay::AngleOf(int32_t Position, bool Vertical) const {
  const TReflData& R = Displayed(Position).Refl;
  return Vertical ? AnglesToXZAngle(R.Azimuth, R.Elevation) : R.Azimuth;
}

bool TEarlyReflsForTeeChartDisplay::SelectNextAngle(bool Up, bool Vertical, bool FromLast) {
  const int32_t N = DisplayedCount();
  if (N < 2) return false;
  // Read once before the loop, because SelectPosition moves the selection while the search is
  // still running.
  const double Current =
      SelectedReflInDisplay >= 0 ? AngleOf(SelectedReflInDisplay, Vertical) : 0.0;
  constexpr double Turn = 2 * std::numbers::pi;
  bool Changed = false;
  double Best = 0;
  // Angles on the wrong side of the current one count a turn further on. Each better candidate
  // is selected as it is found, so the one it replaces becomes the previous selection; only a
  // strictly better one replaces it, so the first found of equal angles stays.
  for (int32_t K = 0; K < N; ++K) {
    const int32_t Position = FromLast ? N - 1 - K : K;
    double V = AngleOf(Position, Vertical);
    // Going up from 6.0 with others at 0.5 and 3.0, these count as about 6.78 and 9.28, so 0.5 is
    // next. An angle equal to the current one is not beyond it and is passed over.
    if (Up ? V < Current : V > Current) V += Up ? Turn : -Turn;
    const bool Beyond = Up ? V > Current : V < Current;
    if (!Beyond || (Changed && !(Up ? V < Best : V > Best))) continue;
    Best = V;
    SelectPosition(Position);
    Changed = true;
  }
  return Changed;
}

bool TEarlyReflsForTeeChartDisplay::SelectNextAzimuth() {
  // Searching from the last position makes the latest of several equal azimuths win;
  // SelectPreviousAzimuth takes the earliest.
  return SelectNextAngle(true, false, true);
}
bool TEarlyReflsForTeeChartDisplay::SelectPreviousAzimuth() {
  return SelectNextAngle(false, false, false);
}
bool TEarlyReflsForTeeChartDisplay::SelectNextElevation() {
  return SelectNextAngle(true, true, false);
}
bool TEarlyReflsForTeeChartDisplay::SelectPreviousElevation() {
  return SelectNextAngle(false, true, false);
}

// Here ReflectionNo is a position in the displayed list, unlike in SelectTime, so it needs no
// search.
bool TEarlyReflsForTeeChartDisplay::SelectAzimuth(int32_t ReflectionNo) {
  if (ReflectionNo < 0 || ReflectionNo >= DisplayedCount() || ReflectionNo == SelectedReflInDisplay)
    return false;
  SelectedReflInDisplay = ReflectionNo;
  SelectedRefl = EarlyReflsInDisplayList[static_cast<size_t>(ReflectionNo)];
  return true;
}

bool TEarlyReflsForTeeChartDisplay::SelectElevation(int32_t ReflectionNo) {
  return SelectAzimuth(ReflectionNo);
}

}  // namespace telvo
