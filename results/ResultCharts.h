#pragma once
// What the charts of the parameter results window compute, apart from drawing: the ranges of
// their value axes, the choice of the next or previous parameter and curve set, the spatial
// decay curve sets with their titles, and the texts shown for a clicked point. Values equal to
// negative infinity are not available and take no part in ranges.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "parameters/SpatialDecay.h"
#include "parameters/ViewParameterSet.h"

namespace telvo {

// How a value axis is set: left as it was, automatic, or fixed to Min .. Max. Origin is where
// bars start, for the charts that have one.
enum class TAxisMode : uint8_t { Keep, Automatic, Fixed };
struct TAxisChoice {
  TAxisMode Mode = TAxisMode::Keep;
  double Min = 0;
  double Max = 0;
  double Origin = 0;
};

// A chart title number: 2 decimals, aligned and trimmed.
std::string ChartNumber(double Value);
// Name + " " and "(" + unit + ")" when there is a unit.
std::string ParameterAxisTitle(const TNameUnitNDec& P);

// The frequency-parameter bars: Values are every band value of every held receiver. With
// UseListRange (not for "XI(" parameters) the parameter's grid range; otherwise at most 60 below
// the largest value, widened by 5 % of the span on each side, from 0 for a parameter with a Y
// origin; Keep when the span is 1e-5 or less or nothing is available.
TAxisChoice FrequencyBarsAxis(const std::vector<float>& Values, const TNameUnitNDec& P, bool UseListRange);
// The broad-band bars: the grid range with the origin at its bottom, or an automatic axis with
// the origin at 0 (Y origin) or 1.05 spans (at least 0.1) below the largest bar.
TAxisChoice BroadBandAxis(const std::vector<float>& Values, const TNameUnitNDec& P, bool UseListRange);
// The parameter-versus-distance chart.
TAxisChoice VersusDistanceAxis(const std::vector<float>& Values, const TNameUnitNDec& P, bool UseListRange);
// The statistics chart: Maxima are the band maxima of the simulated and measured sets shown.
TAxisChoice StatisticsAxis(const std::vector<float>& Maxima, const TNameUnitNDec& P, bool UseListRange);

// The parameter Step (+1 or -1) places from Current, cyclically over Count; in measured mode
// parameters for which MeasuredOff holds are passed over, and when all are, Current stays.
int NextChartParameter(int Current, int Count, int Step, bool MeasuredMode,
                       const std::function<bool(int)>& MeasuredOff);
// The next or previous spatial-decay curve set 0 .. 9; without STI results set 2 is left out.
int NextDL2CurveSet(int Set, bool HasSTI, bool Forward);

// One curve set of the spatial-decay chart for the held receivers.
struct TDL2ChartSet {
  std::vector<std::string> Title;
  std::string LeftAxisTitle = "Lp - Lw (dB)";
  std::string LineTitle = "DL2 curve";
  std::vector<double> Points, Line, FreeField;
};
TDL2ChartSet DL2ChartSet(const TDL2_STI_Curves& Curves, int Set, const std::string& SimulatedOrMeasured);

// Click texts. Bars and statistics: the suffix names the band when Label is a number, else the
// weighting.
std::string BarClickText(const std::string& SeriesTitle, const std::string& AxisTitle, double Y,
                         const std::string& Label);
std::string LabelClickText(const std::string& Label, const std::string& AxisTitle, double Y);
std::string DL2ClickText(const std::string& Label, const std::string& SeriesTitle, double Y);

}  // namespace telvo
