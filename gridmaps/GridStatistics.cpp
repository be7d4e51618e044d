/*
 * Turns the values at a grid map's receivers into a sorted distribution, fractiles per band and
 * the texts that show or export them. ActiveValidValues collects the values, MakeGridDistribution
 * summarises one set, and MakeFractileTable summarises eight bands that it fetches through a
 * callback. The axis, caption, foot line and export functions only read those structures, so one
 * must be built first. Fractiles need at least two values, while a single value still gives its
 * band an average.
 */
#include "gridmaps/GridStatistics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/TextHelpers.h"
#include "gridmaps/GridMapBase.h"
#include "parameters/ViewParameterSet.h"

namespace telvo {

namespace {

// Export numbers: seven significant digits, seven decimals.
std::string ExportNumber(double X) { return FloatToStrFixedPrec(7, 7, X); }

// Sorted must be ascending. The result keeps the order of GridFractilePercentages, so X[0] is the
// 5 % value, X[3] the median and X[6] the 95 % value; the functions below rely on these positions.
std::array<float, 7> FractilesOf(const std::vector<float>& Sorted) {
  std::array<float, 7> X{};
  for (std::size_t k = 0; k < X.size(); ++k)
    X[k] = FractileOfSorted(Sorted, static_cast<float>(GridFractilePercentages[k]));
  return X;
}

// V must not be empty, or the division is 0 / 0; both callers check this first. The sum runs in
// double so that small values are not lost against a large total.
float MeanOf(const std::vector<float>& V) {
  double Sum = 0;
  for (const float x : V) Sum += x;
  return static_cast<float>(Sum / static_cast<double>(V.size()));
}

}  // namespace

std::vector<float> ActiveValidValues(const TGridMapBase& Map, int32_t Param, int32_t ABand) {
  std::vector<float> Values;
  for (int32_t r = 0; r < static_cast<int32_t>(Map.ParserResultsArr.size()); ++r) {
    if (!Map.ReceiverIsActive(r)) continue;
    // GetValue reports through this flag whether the value counts. It is cleared for each
    // receiver, so a true from an earlier one cannot carry over.
    bool InScale = false;
    const float V = Map.GetValue(r, Param, ABand, InScale);
    if (InScale) Values.push_back(V);
  }
  return Values;
}

// Values is a copy or a moved-in vector, so the sort does not disturb the caller's receiver order.
// It must hold no NaN, which would break the ordering std::sort depends on.
TGridDistribution MakeGridDistribution(std::vector<float> Values) {
  TGridDistribution D;
  std::sort(Values.begin(), Values.end());
  D.Values = std::move(Values);
  const auto n = D.Values.size();
  D.Percent.resize(n);
  // Four values get 25, 50, 75 and 100 %. Equal values keep separate points, which makes a
  // vertical step in the curve.
  for (std::size_t i = 0; i < n; ++i)
    D.Percent[i] = static_cast<float>(static_cast<double>(i + 1) / static_cast<double>(n) * 100.0);
  // A single value has its point at 100 %, but the summary fields then stay zero.
  if (D.Available()) {
    D.X = FractilesOf(D.Values);
    D.Mean = MeanOf(D.Values);
    D.Min = D.Values.front();
    D.Max = D.Values.back();
  }
  return D;
}

TDistributionAxes DistributionAxes(const TGridDistribution& D, int32_t ZoomOption) {
  TDistributionAxes A;
  if (!D.Available()) return A;
  // Each percentage range is paired with the fractiles at its ends, such as X[1] and X[5] for 10
  // and 90 %. Option 1 and unknown options take the default.
  switch (ZoomOption) {
    case 2:
      A = {10, 90, D.X[1], D.X[5]};
      break;
    case 3:
      A = {25, 75, D.X[2], D.X[4]};
      break;
    case 4:
      // The lowest point of the curve lies at 100 / n percent, so with 20 values the axis starts
      // at 5 rather than 0.
      A = {static_cast<float>(100.0 / static_cast<double>(D.Values.size())), 100, D.Min, D.Max};
      break;
    default:
      A = {5, 95, D.X[0], D.X[6]};
  }
  return A;
}

std::vector<std::string> DistributionFootLines(const TGridDistribution& D, int32_t NDecimals) {
  if (!D.Available()) return {"Graph not available - insufficient number of data points!"};
  const auto N = [&](float V) { return FloatToStrFixed(NDecimals, V); };
  const auto& X = D.X;
  return {"X(5,95) = (" + N(X[0]) + ", " + N(X[6]) + ")  X(10,90) = (" + N(X[1]) + ", " +
              N(X[5]) + ")  X(25,75) = (" + N(X[2]) + ", " + N(X[4]) + ")  X(50) = (" + N(X[3]) +
              ")" + "  " + "Average = " + N(D.Mean) + "  Min = " + N(D.Min) + "  Max = " +
              N(D.Max),
          "X(95)-X(5) = " + N(X[6] - X[0]) + "  X(90)-X(10) = " + N(X[5] - X[1]) +
              "  X(75)-X(25) = " + N(X[4] - X[2])};
}

int32_t TFractileTable::BandsWithFractiles() const {
  return static_cast<int32_t>(
      std::count_if(Bands.begin(), Bands.end(), [](const TBandFractiles& B) { return B.HasFractiles; }));
}

TFractileTable MakeFractileTable(const std::function<std::vector<float>(int32_t)>& ValuesOfBand) {
  TFractileTable T;
  // The extremes start at the far ends so that the first band replaces them. The lowest float is
  // -max(); min() would be the smallest positive one.
  T.MinCount = std::numeric_limits<int32_t>::max();
  T.MaxCount = 0;
  T.Largest95 = -std::numeric_limits<float>::max();
  T.Smallest5 = std::numeric_limits<float>::max();
  for (int32_t b = 1; b <= 8; ++b) {
    std::vector<float> V = ValuesOfBand(b);
    TBandFractiles& B = T.Bands[static_cast<std::size_t>(b - 1)];
    B.Count = static_cast<int32_t>(V.size());
    if (!V.empty()) B.Average = MeanOf(V);
    if (V.size() >= 2) {
      std::sort(V.begin(), V.end());
      B.HasFractiles = true;
      B.X = FractilesOf(V);
      T.AnyFractiles = true;
      T.Largest95 = std::max(T.Largest95, B.X[6]);
      T.Smallest5 = std::min(T.Smallest5, B.X[0]);
    }
    T.MinCount = std::min(T.MinCount, B.Count);
    T.MaxCount = std::max(T.MaxCount, B.Count);
  }
  // Otherwise the start values of the search would reach FractileAxisRange as limits.
  if (!T.AnyFractiles) T.Largest95 = T.Smallest5 = 0;
  return T;
}

std::string FractileExtraCaption(const TFractileTable& T, int32_t Receivers) {
  // One short band is enough for a caption. Counts from 8 to 10 with 10 receivers give " (Between
  // 8 and 10 of 10 receivers included)".
  if (T.MinCount >= Receivers) return {};
  const std::string Number = T.MinCount == T.MaxCount
                                 ? std::to_string(T.MinCount)
                                 : "Between " + std::to_string(T.MinCount) + " and " +
                                       std::to_string(T.MaxCount);
  return " (" + Number + " of " + std::to_string(Receivers) + " receivers included)";
}

// The first rule that applies wins, so a manual scale overrides the zero origin. In the last case
// Smallest5 = 20 and Largest95 = 90 span 70, and the axis runs from 30 to 90.
void FractileAxisRange(const TFractileTable& T, const TNameUnitNDec& Param, float& Min,
                       float& Max) {
  if (Param.ManualScale) {
    Min = Param.GridMin;
    Max = Param.GridMax;
  } else if (Param.UseYOrigin) {
    Min = 0;
    Max = T.Largest95;
  } else if (T.Largest95 - T.Smallest5 < 60) {
    Min = T.Smallest5;
    Max = T.Largest95;
  } else {
    Min = T.Largest95 - 60;
    Max = T.Largest95;
  }
}

std::vector<std::string> DistributionExportLines(const TGridDistribution& D,
                                                 const std::string& RoomBase,
                                                 const std::string& ParamText,
                                                 const std::string& UnitText,
                                                 const std::string& FreqText, char S) {
  std::vector<std::string> L{"Room file: " + RoomBase,
                             "Number of samples:\t" + std::to_string(D.Values.size()),
                             "Cumulative distribution function (%), " + ParamText + UnitText +
                                 FreqText,
                             " \t", ParamText + UnitText + S + "(%)" + "\t"};
  for (std::size_t i = 0; i < D.Values.size(); ++i)
    L.push_back(ExportNumber(D.Values[i]) + S + ExportNumber(D.Percent[i]) + "\t");
  return L;
}

std::vector<std::string> FractileExportLines(const TFractileTable& T, const std::string& RoomBase,
                                             const std::string& ParamName,
                                             const std::string& Unit, char S) {
  std::vector<std::string> L{"Room file: " + RoomBase,
                             "Number of Octaves:\t" + std::to_string(T.BandsWithFractiles()),
                             "Fractiles, " + ParamName + " (" + Unit + ")", " \t"};
  // The std::string is needed: adding a char to a bare literal would move the pointer instead of
  // appending.
  std::string Header = std::string("Band (Hz)") + S;
  for (const int32_t p : GridFractilePercentages) Header += std::to_string(p) + " " + "(%)" + S;
  L.push_back(Header + "Average" + "\t");
  for (std::size_t b = 0; b < T.Bands.size(); ++b) {
    const TBandFractiles& B = T.Bands[b];
    // BandsWithFractiles uses the same test, so the number of rows agrees with the octave count
    // written above them.
    if (!B.HasFractiles) continue;
    std::string Row = std::string(GridBandLabels[b]) + S;
    for (const float x : B.X) Row += ExportNumber(x) + S;
    L.push_back(Row + ExportNumber(B.Average.value_or(0)) + S + "\t");
  }
  return L;
}

std::string FractileClickText(const std::string& SeriesTitle, const std::string& LeftAxisTitle,
                              double Value, const std::string& Label) {
  // A label made only of digits is a frequency: "500" gives " at 500 Hz", while "A" gives "
  // (A-weighted)". The cast is needed because std::isdigit is undefined for negative char values.
  const bool Whole = !Label.empty() && std::all_of(Label.begin(), Label.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
  });
  const std::string BandText = Whole ? " at " + Label + " Hz" : " (" + Label + "-weighted)";
  return SeriesTitle + " fractile \r\n" + " " + LeftAxisTitle + " = " + FloatToStrFixed(2, Value) +
         BandText;
}

std::string DistributionClickText(const std::string& Title, const std::string& BottomAxisTitle,
                                  double Value, double Percent) {
  // The value stands in the brackets and its percentage follows, the reverse of the foot lines,
  // where X(5) is the value at 5 %.
  return Title + "\r\n" + " " + BottomAxisTitle + "\r\n" + "X(" + FloatToStrFixed(3, Value) +
         ") = " + FloatToStrFixed(3, Percent) + " %";
}

std::array<float, 8> BackgroundNoiseFromAverages(const TFractileTable& T) {
  std::array<float, 8> Noise{};
  for (std::size_t b = 0; b < 8; ++b) {
    const std::optional<float>& A = T.Bands[b].Average;
    // A band with one value counts here although it has no fractiles. The presence test must come
    // before the dereference.
    Noise[b] = A && std::isfinite(*A) ? *A : -99.0F;
  }
  return Noise;
}

}  // namespace telvo
