#pragma once
// What the quick estimate window shows besides the reverberation times: the absorption each
// material contributes through the walls the rays reached, the absorption left unused on walls
// they did not reach, the absorption area still needed for a target time, and the text file of
// the results.

#include <cstdint>
#include <string>
#include <vector>

#include "calc/estimate/QEstObj.h"
#include "core/Records.h"

namespace telvo {

struct TReportMaterial {
  std::string Name;
  TSFreqArr Alpha{};
};
struct TReportWall {
  int32_t MaterialRow = 0;  // 1-based row in the material list; others take no part
  double Area = 0;          // m²
  double Transparency = 0;
};

struct TMaterialOverviewRow {
  int32_t Material = 0;  // row number
  std::string Text;      // the memo row's first 30 characters (number and name)
  alignas(double) TFreqArr Area{};       // m² per band
  alignas(double) TFreqArr Unused{};     // m² per band
  double Surface = 0;    // m²
};

struct TMaterialOverview {
  bool HasAir = false;
  alignas(double) TFreqArr AirArea{};
  std::vector<TMaterialOverviewRow> Rows;  // materials with some positive band only
  alignas(double) TFreqArr TotalAbsorption{};
  double TotalSurface = 0;
  alignas(double) TFreqArr MeanAlpha{};
  std::string Memo;        // the text of the overview memo
  std::string AreaString;  // the tab-separated overview for the text file
};

// AirAreas: per band 4 m V (none when air absorption is off).
TMaterialOverview BuildMaterialOverview(const std::vector<TReportMaterial>& Materials,
                                        const std::vector<TReportWall>& Walls,
                                        const TLongWallArr& HitsOnWall, const TFreqArr* AirAreas);

// Absorption area (m²) to add per band for a target time T (s): V 55.2 / c / T - total.
TFreqArr AreaToAdd(double Volume, double SoundSpeed, const TFreqArr& TargetT,
                   const TFreqArr& TotalAbsorption);

// The first "<base>.Materials.NNNNN.txt" in the room's folder that does not exist yet.
std::string FirstFreeMaterialsFileName(const std::string& RoomBase);

struct TQuickEstTextInput {
  std::string SourceText;
  double Volume = 0;
  bool VolumeByUser = false;
  TQuickRTResult Result;
  std::string Separator = ";";
  const TMaterialOverview* Overview = nullptr;
  std::vector<TReportMaterial> Materials;
};
std::string QuickEstimateText(const TQuickEstTextInput& In);

}  // namespace telvo
