#pragma once
// Chart helpers of the measured-response window: charts with a value (or logarithmic) bottom
// axis, long series drawn as the smallest and largest value of each pixel column of the shown
// range (redrawn when the range changes), marker lines and titles.

#include <QColor>
#include <QPointF>
#include <QString>

#include <vector>

#include "measurement/ShowWaveModel.h"

class QChart;
class QChartView;
class QLineSeries;
class QValueAxis;

namespace telvo {

// LogX: a frequency axis, linear in OctaveAxisValue of the frequency (see SetOctaveFrequencyAxis).
QChartView* NewChartView(const QString& XTitle, const QString& YTitle, bool LogX = false);
// Where a frequency (Hz) stands on a LogX chart's bottom axis.
double OctaveAxisValue(double Frequency);
// A LogX chart's bottom axis from FMin to FMax (Hz), labelled at 16 Hz and every doubling up to
// HighestLabel with the nearest nominal octave frequency (16, 31, 63, 125 ... 512000).
void SetOctaveFrequencyAxis(QChart* Chart, double FMin, double FMax, double HighestLabel);
void ClearChart(QChart* Chart);
// Title in size 14 black, the subtitle lines in size 10 blue beneath it.
void SetChartTitle(QChart* Chart, const QString& Title, const QString& SubTitle);
// Adds Data as a series (named by its title): all points when few, else a min/max envelope of
// the shown range, redrawn whenever the bottom axis changes.
QLineSeries* AddEnvelopeSeries(QChart* Chart, const TSeriesData& Data, double XMin, double XMax,
                               const QColor& Colour);
QLineSeries* AddLine(QChart* Chart, const QString& Title, const std::vector<QPointF>& Points,
                     const QColor& Colour, int Width, bool Dotted);
// A dotted vertical marker of width 3 at X from Y0 to Y1.
QLineSeries* AddMarker(QChart* Chart, const std::string& Title, double X, double Y0, double Y1,
                       const QColor& Colour);
// Attaches every series to the chart's two axes and sets their ranges and titles.
void SetAxes(QChart* Chart, double XMin, double XMax, double YMin, double YMax,
             const QString& XTitle, const QString& YTitle);
void SetXRange(QChart* Chart, double Min, double Max);
QValueAxis* XAxis(QChart* Chart);
QValueAxis* YAxis(QChart* Chart);
// The number of points of the first series inside the shown bottom-axis range (the envelope
// stands for the samples it covers).
int VisiblePoints(QChart* Chart, const TSeriesData& Data);

}  // namespace telvo
