#pragma once
// The comparison of a multi-point job's simulated values with the measured values and the
// room's targets: what the page "Simulated versus Measured and Targets" of the results window
// draws (the value range, the points over the receivers at one band and over the bands at one
// receiver, target lines), its two tables of differences, and the template of the target file.
// Values equal to negative infinity are not available.

#include <array>
#include <string>
#include <vector>

#include "parameters/ParameterNotebook.h"
#include "parameters/ViewParameterSet.h"

namespace telvo {

// The difference of a measured value m and a simulated value s in just-noticeable differences:
// |100 / Jnd * (m - s) / m| when the Jnd is in per cent, else |(m - s) / Jnd|.
float JndDifference(float Measured, float Simulated, float Jnd, bool JndInPercent);
bool ComparisonValueAvailable(float Value);

// The parameter p of the page: frequency parameters 0 .. F - 1 of the view, then the cross
// parameters. Null for an index outside both.
struct TComparedParameter {
  const TNameUnitNDec* Entry = nullptr;
  bool Cross = false;
  int Index = 0;  // into the frequency or the cross entries
};
TComparedParameter ComparedParameter(const TViewParameterSet& View, int p);
// The value of a record at band 1..8 (the band is ignored for a cross parameter); negative
// infinity when the record lacks it.
float ComparedValue(const TParserResults& R, const TComparedParameter& P, int Band);

// Whether targets exist for the parameter (a target file was read and some band, or the cross
// value, has a lower or upper target).
bool TargetsExistForMeasuredParameter(const TParameterNotebook& N, const TComparedParameter& P);

// The value range of the charts before margins: the list's grid range, or the range of the
// simulated, measured (unless measured-off) and target values over all held receivers and all
// bands; 0 .. 1 when nothing is available.
void MeasuredValueRange(const TParameterNotebook& N, const TComparedParameter& P, bool ListRange,
                        bool Targets, double& Min, double& Max);
// The value axes from that range: 0 .. 1.05 max with a Y origin, else the range widened by 1 %
// of its span at each end, four times over (once per series), 0.04121608 spans in all.
void MeasuredAxisRange(bool UseYOrigin, double& Min, double& Max);

struct TComparisonPoint {
  double X = 0;
  double Y = 0;
  bool Null = false;  // not available: a gap in the series
  std::string Label;
};
using TComparisonSeries = std::vector<TComparisonPoint>;
enum TComparisonSeriesIndex : int { csSimulated, csMeasured, csMinTarget, csMaxTarget };

// Between neighbouring points a point without label at the middle X, with the mean of both
// values, the value of the one that has one, or null: an isolated target becomes a segment.
TComparisonSeries InsertMidPoints(const TComparisonSeries& Series);

struct TMeasuredCharts {
  bool Targets = false;
  double AxisMin = 0, AxisMax = 1;
  std::string LeftAxisTitle;
  std::string AtFrequencyTitle;
  std::string AtReceiverTitle;
  bool AtFrequencyBottomIsReceiver = false;
  std::array<TComparisonSeries, 4> AtFrequency;  // by TComparisonSeriesIndex
  std::array<TComparisonSeries, 4> AtReceiver;   // empty for a cross parameter
};
// The page's charts for parameter p at Band (1..8) and held receiver Receiver (0-based).
// SortByDistance is the set-up's choice of ordering receivers by distance.
TMeasuredCharts BuildMeasuredCharts(const TParameterNotebook& N, int p, int Band, int Receiver,
                                    bool ListRange, bool SortByDistance);

// The texts of a click on a point: on the chart over the receivers, point Point of series Series;
// on the chart over the bands (only the simulated and measured series), the point at X, with the
// other series' values and the targets at the same band.
std::string AtFrequencyClickText(const TMeasuredCharts& C, int Series, std::size_t Point, const std::string& Unit);
std::string AtReceiverClickText(const TMeasuredCharts& C, int Series, double X, bool TargetsRead);

// The tables the page shows in a grid window: caption and cells (row 0 the headings).
struct TComparisonTable {
  std::string Caption;
  std::vector<std::vector<std::string>> Cells;
  bool LastRowSilver = false;
};
// Over the bands at one receiver; empty cells for a cross parameter (which has no such table).
TComparisonTable MeasuredFrequencyTable(const TParameterNotebook& N, int JobNo, int p, int Receiver,
                                        const std::string& AtReceiverTitle);
// Over the receivers at one band, with the averages in the last row.
TComparisonTable MeasuredReceiverTable(const TParameterNotebook& N, int JobNo, int p, int Band);

// The target file the page writes when there is none: per frequency parameter (but the "XI("
// rows) Name_MIN and Name_MAX with eight "-", per cross parameter with one.
std::vector<std::string> TargetTemplateLines(const TViewParameterSet& View);
// The comment lines that a new measured-data file of a job starts with: its form and an example.
std::vector<std::string> MeasuredDataTemplateLines(int JobNo);
// Writes the template (CR LF lines) when the room's target file is missing, and the measured-data
// template when the job's file is missing or holds only blanks; the names of the files.
std::string EnsureTargetFile(const TViewParameterSet& View);
std::string EnsureMeasuredDataFile(int JobNo);

}  // namespace telvo
