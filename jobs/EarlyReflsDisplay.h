#pragma once
// The choice of early reflections that the reflectogram shows: the reflections of a time window
// above a level in one band, and the selected one among them, stepped through by arrival time,
// by azimuth or by the vertical angle. The window draws what this object chooses.

#include <cstdint>
#include <vector>

#include "core/Records.h"
#include "jobs/EarlyReflsList.h"

namespace telvo {

// The selected reflection as the window writes it out: levels in dB, times in ms, angles in
// degrees.
struct TSelectedReflDisplayData {
  alignas(float) TSFreqArr Strength{};
  float StrengthRelDirect = 0;
  float Time = 0;
  float TimeRelDirect = 0;
  float Azimuth = 0;
  float Elevation = 0;
  uint8_t Order = 0;
  int32_t ReflectionNo = 0;
  int32_t TotalReflections = 0;
  int32_t UserSourceNum = 0;
  int32_t RayNum = 0;
};

// One reflection as the reflectogram and the roses draw it.
struct TReflDisplayData {
  float Strength = 0;   // dB in the displayed band
  float Azimuth = 0;    // radians
  float Elevation = 0;  // radians, the angle of the direction in its x-z plane
  int32_t MembersThisTimeStep = 0;
  int32_t Order = 0;
  float Time = 0;  // s
};

class TEarlyReflsForTeeChartDisplay {
 public:
  // Reads the job's early reflections once. Without a file (or with an empty one) the object
  // stays empty with the window 0 to 1 s. A damaged file is reported (error, OK) and treated
  // as missing.
  void SetJobNo(int32_t JobNo);
  void UnZoom();
  // Rebuilds the displayed set and moves the selection into it. ABandInDisplay is 1..8.
  void ConstructTimeWindow(float AFirstTimeInDisplay, float ALastTimeInDisplay,
                           float ALowdBLimitInDisplay, float AHighdBLimitInDisplay,
                           int32_t ABandInDisplay, bool ATimeAxisIsRelativeInDisplay,
                           bool ForceUnZoom);
  void GetSelectedDisplayValues(TSelectedReflDisplayData& Data) const;
  // ReflNo is a list index.
  void GetDisplayValues(int32_t ReflNo, TReflDisplayData& Data) const;

  // True when the selection changed.
  bool SelectNextTime();
  bool SelectPreviousTime();
  bool SelectTime(int32_t ReflectionNo);  // a list index
  bool SelectNextAzimuth();
  bool SelectPreviousAzimuth();
  bool SelectAzimuth(int32_t ReflectionNo);  // a displayed position
  bool SelectNextElevation();
  bool SelectPreviousElevation();
  bool SelectElevation(int32_t ReflectionNo);  // a displayed position

  // Positions in EarlyReflsInDisplayList, and list indexes; -1 for none.
  int32_t SelectedReflInDisplay = -1;
  int32_t PreviousSelectedReflInDisplay = -1;
  int32_t PreviousSelectedRefl = -1;
  int32_t SelectedRefl = -1;
  float FirstTimeInDisplay = 0;  // s
  float LastTimeInDisplay = 0;   // s
  TSFreqArr MaxStrengthInDisplay{};
  bool TimeAxisIsRelativeInDisplay = false;
  float FirstReflTime = 0;
  float LastReflTime = 0;
  TEarlyReflsList EarlyReflsList;
  // The list indexes of the reflections inside the window, in list order.
  std::vector<int32_t> EarlyReflsInDisplayList;
  float LowdBLimitInDisplay = 0;
  float HighdBLimitInDisplay = 0;
  int32_t BandInDisplay = 0;
  TSFreqArr FirstStrength{};

 private:
  int32_t DisplayedCount() const { return static_cast<int32_t>(EarlyReflsInDisplayList.size()); }
  const TFullEarlyReflDataWithSourceAndDiffData& Displayed(int32_t Position) const;
  // The current selection becomes the previous one, then Position is selected.
  void SelectPosition(int32_t Position);
  // Steps to the nearest angle above (Up) or below the selected one, going round the circle.
  bool SelectNextAngle(bool Up, bool Vertical, bool FromLast);
  float AngleOf(int32_t Position, bool Vertical) const;
};

}  // namespace telvo
