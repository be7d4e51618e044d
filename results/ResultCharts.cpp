/*
 * Computes what the result charts show: axis ranges from the plotted values, the next parameter or
 * curve set to display, the spatial-decay series with their titles, and click texts. The functions
 * keep no state, so the caller holds the current selection and passes it in. A default-constructed
 * TAxisChoice is how the axis functions say that the axis stays as it was.
 */
#include "results/ResultCharts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/TextHelpers.h"

namespace telvo {

namespace {

constexpr float NotAvailable = -std::numeric_limits<float>::infinity();

// Smallest and largest available values; False when there is none.
bool AvailableRange(const std::vector<float>& Values, double& Min, double& Max) {
  // Starting from reversed infinities leaves Min above Max when nothing is available, which makes
  // the final comparison return false.
  Min = std::numeric_limits<double>::infinity();
  Max = -Min;
  for (float V : Values)
    if (V != NotAvailable && !std::isnan(V)) {
      Min = std::min<double>(Min, V);
      Max = std::max<double>(Max, V);
    }
  return Min <= Max;
}

// The whole text must be consumed: "63" passes, "A" and "63 Hz" do not. A number too large for int
// still passes, because ptr then also stands after the digits.
bool IsInteger(const std::string& S) {
  int V = 0;
  const auto* End = S.data() + S.size();
  return !S.empty() && std::from_chars(S.data(), End, V).ptr == End;
}

}  // namespace

std::string ChartNumber(double Value) { return TrimStr(FormatFloatAligned(10, 2, 2, Value)); }

std::string ParameterAxisTitle(const TNameUnitNDec& P) {
  return P.Name + " " + (P._Unit.empty() ? std::string() : "(" + P._Unit + ")");
}

TAxisChoice FrequencyBarsAxis(const std::vector<float>& Values, const TNameUnitNDec& P, bool UseListRange) {
  // rfind from position 0 can match just at the start, so it is a prefix test.
  if (UseListRange && TrimStr(P.Name).rfind("XI(", 0) != 0) return {TAxisMode::Fixed, P.GridMin, P.GridMax, 0};
  double Min = 0, Max = 0;
  if (!AvailableRange(Values, Min, Max)) return {};
  // Values from 10 to 90 are cut to 30 .. 90, giving s = 60 and an axis of 27 .. 93. s is taken
  // before the widening, so the test below judges the span of the data itself.
  if (Max - Min > 60) Min = Max - 60;
  const double s = Max - Min;
  Min -= 0.05 * s;
  Max += 0.05 * s;
  if (s <= 1e-5) return {};
  return {TAxisMode::Fixed, P.UseYOrigin ? 0.0 : Min, Max, 0};
}

TAxisChoice BroadBandAxis(const std::vector<float>& Values, const TNameUnitNDec& P, bool UseListRange) {
  if (UseListRange) return {TAxisMode::Fixed, P.GridMin, P.GridMax, P.GridMin};
  TAxisChoice C{TAxisMode::Automatic, 0, 0, 0};
  double Min = 0, Max = 0;
  if (P.UseYOrigin || !AvailableRange(Values, Min, Max)) return C;
  // Bars from 40 to 60 put the origin at 39, just below the smallest. Equal bars at 50 use the
  // minimum span and get 49.895, so they keep a visible height.
  double s = Max - Min;
  if (s < 0.1) s = 0.1;
  C.Origin = Max - 1.05 * s;
  return C;
}

TAxisChoice VersusDistanceAxis(const std::vector<float>& Values, const TNameUnitNDec& P, bool UseListRange) {
  // The start values are those of a Single, as the ranges have always been kept.
  double Max = -1e20f, Min = 1e20f;
  for (float V : Values)
    if (V != NotAvailable && !std::isnan(V)) {
      Max = std::max<double>(Max, V);
      Min = std::min<double>(Min, V);
    }
  if (UseListRange) {
    Max = P.GridMax;
    Min = P.GridMin;
  }
  const double s = Max - Min;
  // h keeps the axis from collapsing when the values are equal: a lone value of 5 gives 4.895 ..
  // 5.005. The Y-origin case uses the plain s, as its bottom is 0 anyway.
  const double h = s < 0.1 ? 0.1 : s;
  if (P.UseYOrigin) return {TAxisMode::Fixed, 0, Max + 0.05 * s, 0};
  return {TAxisMode::Fixed, Max - 1.05 * h, Max + 0.05 * h, 0};
}

TAxisChoice StatisticsAxis(const std::vector<float>& Maxima, const TNameUnitNDec& P, bool UseListRange) {
  if (UseListRange) return {TAxisMode::Fixed, P.GridMin, P.GridMax, 0};
  if (!P.UseYOrigin) return {TAxisMode::Automatic, 0, 0, 0};
  // With the bottom fixed at 0, just the largest of the maxima matters; Min is discarded.
  double Min = 0, Max = 0;
  if (!AvailableRange(Maxima, Min, Max)) return {};
  return {TAxisMode::Fixed, 0, Max, 0};
}

int NextChartParameter(int Current, int Count, int Step, bool MeasuredMode,
                       const std::function<bool(int)>& MeasuredOff) {
  if (Count <= 0) return Current;
  for (int i = 1; i <= Count; ++i) {
    // The remainder of a negative number is negative in C++, so Count is added before the second
    // one: from 0 with Step -1 and Count 5, -1 becomes 4. At i = Count the candidate is Current
    // again.
    const int c = (((Current + i * Step) % Count) + Count) % Count;
    if (!MeasuredMode || !MeasuredOff || !MeasuredOff(c)) return c;
  }
  return Current;
}

int NextDL2CurveSet(int Set, bool HasSTI, bool Forward) {
  if (Forward) {
    // Set 2 is skipped in both directions, 1 to 3 here and 3 to 1 below. The ends wrap between 9
    // and 0.
    if (!HasSTI && Set == 1) return 3;
    return Set >= 9 ? 0 : Set + 1;
  }
  if (!HasSTI && Set == 3) return 1;
  return Set <= 0 ? 9 : Set - 1;
}

TDL2ChartSet DL2ChartSet(const TDL2_STI_Curves& C, int Set, const std::string& SimulatedOrMeasured) {
  TDL2ChartSet R;
  const std::string& S = SimulatedOrMeasured;
  // Each entry adds one value to all three series, so they stay parallel by index.
  for (const DL2Entry& E : C.DL2Array) {
    double Points = 0, Line = 0, Free = 0;
    switch (Set) {
      case 0:
        Points = E.SPL_ACurve, Line = E.DL2_ACurve, Free = E.SPL_AFreeFieldCurve;
        break;
      case 1:
        Points = E.SPL_LinCurve, Line = E.DL2_LinCurve, Free = E.SPL_LinFreeFieldCurve;
        break;
      case 2:
        Points = E.SPL_A8KhzCurve, Line = E.DL2_A8KhzCurve, Free = E.SPL_A8KhzFreeFieldCurve;
        break;
      default: {
        // Sets 3 .. 9 map to bands 2 .. 8, so set 3 reads band 2. The clamp keeps the index within
        // these bands for any other set number.
        const int b = std::clamp(Set - 1, 2, 8);
        Points = E.SPLCurve[b], Line = E.DL2Curve[b], Free = E.SPLFreeFieldCurve[b];
      }
    }
    R.Points.push_back(Points);
    R.Line.push_back(Line);
    R.FreeField.push_back(Free);
  }
  switch (Set) {
    case 0:
      R.Title = {S + " spatial decay, DL2(A) (125 - 4000 Hz) = " + ChartNumber(C.DL2A) + " dB"};
      break;
    case 1:
      R.Title = {S + " spatial decay, DL2(Lin) (125 - 4000 Hz) = " + ChartNumber(C.DL2Lin) + " dB"};
      break;
    // This set replaces the default axis and line titles and has a second title line.
    case 2:
      R.Title = {S + " spatial decay, D2,S = " + ChartNumber(C.DL2A8kHz) + " dB",
                 "Lp,A,S, 4 m = " + ChartNumber(C.LpA8kHz_S4m) + " dB," + "rC = " +
                     ChartNumber(C.ComfortDistance) + " metres"};
      R.LeftAxisTitle = "Lp (dB)";
      R.LineTitle = "D2,S curve";
      break;
    default: {
      const int b = std::clamp(Set - 1, 2, 8);
      // Indexed by the same b as the curve values above, so title and data name the same band: set
      // 5 gives b = 4 and 500 Hz.
      static constexpr int Hz[9] = {0, 63, 125, 250, 500, 1000, 2000, 4000, 8000};
      R.Title = {S + " spatial decay, DL2 at " + std::to_string(Hz[b]) + " Hz = " + ChartNumber(C.DL2[b]) + " dB"};
    }
  }
  return R;
}

std::string BarClickText(const std::string& SeriesTitle, const std::string& AxisTitle, double Y,
                         const std::string& Label) {
  // Label "1000" gives " at 1000 Hz", label "A" gives " (A-weighted)".
  const std::string Suffix = IsInteger(Label) ? " at " + Label + " Hz" : " (" + Label + "-weighted)";
  return SeriesTitle + "\r\n" + " " + AxisTitle + " = " + FloatToStrFixed(2, Y) + Suffix;
}

std::string LabelClickText(const std::string& Label, const std::string& AxisTitle, double Y) {
  return Label + "\r\n" + " " + AxisTitle + " = " + FloatToStrFixed(2, Y);
}

std::string DL2ClickText(const std::string& Label, const std::string& SeriesTitle, double Y) {
  return Label + "\r\n" + SeriesTitle + " = " + FloatToStrFixed(2, Y) + " dB";
}

}  // namespace telvo
