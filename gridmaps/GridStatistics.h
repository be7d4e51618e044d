#pragma once
// The statistics of a grid map over its receivers: the cumulative distribution of one parameter
// in one band with its fractile summary and zoom areas, the seven fractiles and the average of
// one parameter per octave band, their text exports and click read-outs, and the per-band
// background noise taken from those averages. Only valid values take part (a receiver without a
// result, negative infinity or NaN, is left out). Pure computation: the grid window draws.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace telvo {

class TGridMapBase;
struct TNameUnitNDec;

inline constexpr std::array<int32_t, 7> GridFractilePercentages{5, 10, 25, 50, 75, 90, 95};
inline constexpr std::array<const char*, 8> GridBandLabels{"63",   "125",  "250",  "500",
                                                           "1000", "2000", "4000", "8000"};

// The values of Param in ABand (1..8; 1 for cross parameters) at the active receivers of the map
// that have one, in receiver order.
std::vector<float> ActiveValidValues(const TGridMapBase& Map, int32_t Param, int32_t ABand);

// The cumulative distribution of a set of values.
struct TGridDistribution {
  std::vector<float> Values;   // ascending
  std::vector<float> Percent;  // point i: (i + 1) / n x 100
  // X(5) .. X(95) in the order of GridFractilePercentages, the mean, least and greatest value;
  // set when there are at least two values.
  std::array<float, 7> X{};
  float Mean = 0, Min = 0, Max = 0;
  bool Available() const { return Values.size() >= 2; }
};
TGridDistribution MakeGridDistribution(std::vector<float> Values);

// The default zoom areas 1..4 of the distribution graph.
struct TDistributionAxes {
  float PercentMin = 0, PercentMax = 100, ValueMin = 0, ValueMax = 1;
};
TDistributionAxes DistributionAxes(const TGridDistribution& D, int32_t ZoomOption);
// The summary lines below the graph, numbers with NDecimals decimals.
std::vector<std::string> DistributionFootLines(const TGridDistribution& D, int32_t NDecimals);

// The fractiles and the average of one parameter in each band.
struct TBandFractiles {
  int32_t Count = 0;            // valid values collected
  bool HasFractiles = false;    // at least two values
  std::array<float, 7> X{};     // in the order of GridFractilePercentages
  std::optional<float> Average;  // none when the band has no value
};
struct TFractileTable {
  std::array<TBandFractiles, 8> Bands;  // 63 .. 8000 Hz
  int32_t MinCount = 0, MaxCount = 0;
  bool AnyFractiles = false;
  float Largest95 = 0, Smallest5 = 0;  // over the bands with fractiles
  int32_t BandsWithFractiles() const;
};
// ValuesOfBand(b) gives the valid values of band b = 1..8.
TFractileTable MakeFractileTable(const std::function<std::vector<float>(int32_t)>& ValuesOfBand);
// " (n of N receivers included)" when some band used fewer than the N receivers, else empty.
std::string FractileExtraCaption(const TFractileTable& T, int32_t Receivers);
// The value axis of the fractile chart: the manual range, 0 .. X(95) for a zero-anchored
// parameter, else X(5) .. X(95) at most 60 wide (cut from below).
void FractileAxisRange(const TFractileTable& T, const TNameUnitNDec& Param, float& Min,
                       float& Max);

// The text exports, one line a string. S separates the columns.
std::vector<std::string> DistributionExportLines(const TGridDistribution& D,
                                                 const std::string& RoomBase,
                                                 const std::string& ParamText,
                                                 const std::string& UnitText,
                                                 const std::string& FreqText, char S);
std::vector<std::string> FractileExportLines(const TFractileTable& T, const std::string& RoomBase,
                                             const std::string& ParamName,
                                             const std::string& Unit, char S);

// Click read-outs of the two charts. Label is the band label of the point clicked.
std::string FractileClickText(const std::string& SeriesTitle, const std::string& LeftAxisTitle,
                              double Value, const std::string& Label);
std::string DistributionClickText(const std::string& Title, const std::string& BottomAxisTitle,
                                  double Value, double Percent);

// Per band the average, or -99 where the band has none or it is not finite.
std::array<float, 8> BackgroundNoiseFromAverages(const TFractileTable& T);

}  // namespace telvo
