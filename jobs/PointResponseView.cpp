/*
 * Prepares what the point-response window shows: parameter bar axes, decay and build-up curves,
 * intensity blocks, reflection paths and time scales. MakeDecayCurves sets the common time axis
 * and hands over to one of three builders, which add the series in a fixed order and may narrow
 * the axes. The one-band builder also fills normalised intensity magnitudes and their scale,
 * through which FindIntensity searches. BuildReflectionPath lays out the points and running
 * lengths of one reflection, while TReflectionStepper only keeps the position along such a path
 * and PathBoxLines puts a position into words. In both, step -1 is the source and the step equal
 * to the reflection order is the receiver.
 */
#include "jobs/PointResponseView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/MathHelpers.h"
#include "core/TextHelpers.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"

namespace telvo {

namespace {

// Marks a null bar, which has no value to scale the axis by.
constexpr float NegInf = -std::numeric_limits<float>::infinity();

// In the default rounding mode halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
double RoundEven(double V) { return std::nearbyint(V); }

std::string IntText(double V) { return std::to_string(static_cast<int64_t>(RoundEven(V))); }

}  // namespace

// Coarser resolutions use fewer table entries: 1 ms gives 6, 10 ms gives 3, and 100 ms gives 0,
// which is raised to 1. A resolution that is zero, negative or NaN uses the whole table.
int32_t LengthDecayReduceModTableFor(double ResolutionMs) {
  const int32_t Last = static_cast<int32_t>(DecayReduceModTable.size());
  if (!(ResolutionMs > 0)) return Last;
  const double L = RoundEven(6 - 3 * std::log10(ResolutionMs));
  return static_cast<int32_t>(std::clamp(L, 1.0, static_cast<double>(Last)));
}

// ---- parameter bars -----------------------------------------------------------------------

TParameterBarAxis ParameterBarAxis(const std::array<float, 8>& Values, const TNameUnitNDec& P,
                                   bool MinMaxFromList) {
  TParameterBarAxis A;
  // Names starting with "XI(" ignore the listed limits and get a range from their own values,
  // unless they use the origin.
  if (MinMaxFromList && !TrimStr(P.Name).starts_with("XI(")) {
    A.UseOrigin = P.UseYOrigin;
    A.Min = P.GridMin;
    A.Max = P.GridMax;
    return A;
  }
  if (P.UseYOrigin) {
    A.Automatic = true;
    A.UseOrigin = true;
    return A;
  }
  float Largest = NegInf, Smallest = std::numeric_limits<float>::infinity();
  for (const float V : Values)
    if (V != NegInf) {
      Largest = std::max(Largest, V);
      Smallest = std::min(Smallest, V);
    }
  if (Largest == NegInf) Largest = Smallest = 0;  // only null bars
  // Values from 40 to 50 have a span of 10, giving an axis from 39.5 to 50.5. The lower limit of
  // 0.1 keeps equal bars from making an empty axis; the upper limit of 30 lets bars more than 31.5
  // below the largest fall under the axis.
  const float Span = std::clamp(Largest - Smallest, 0.1f, 30.0f);
  A.Origin = Largest - 1.05f * Span;
  A.Min = A.Origin;
  A.Max = Largest + 0.05f * Span;
  return A;
}

std::string ParameterBarTitle(const TNameUnitNDec& P) {
  std::string T = P.Name + " ";
  if (!P._Unit.empty()) T += "(" + P._Unit + ")";
  return T;
}

std::string ParameterBarClickText(const std::string& AxisTitle, float Value, int32_t Frequency) {
  return AxisTitle + " = " + FloatToStrFixed(2, Value) + " at " + std::to_string(Frequency) + " Hz";
}

// ---- decay curves ------------------------------------------------------------------------

namespace {

double Db10(double V) { return 10 * Log10OrFloor(V); }

std::string BandText(int32_t Band) { return std::to_string(OctaveBandFrequencies[Band]); }

// The T(30) value of a band as the titles show it.
std::string T30Text(const TDecayCurveInput& In, int32_t Band, bool Trimmed) {
  // Bands count from 1 while the values are stored from 0. The untrimmed form keeps the padding of
  // the aligned number.
  const std::string V = FormatFloatAligned(5, In.T30.NDec, In.T30.NDec + 1,
                                           In.T30Values[static_cast<size_t>(Band - 1)]);
  return In.T30.Name + "=" + (Trimmed ? TrimStr(V) : V);
}

// The value of the band in display from a record's energies (bands 1..8 at 0..7).
double DecayBandValue(const std::array<double, 8>& E, int32_t Band) {
  // Bands 1 to 8 pick one value. Band 9 is the plain sum of all eight, and band 10 weights each
  // with its A-weighting turned from dB into a factor, so -10 dB counts as 0.1.
  if (Band >= 1 && Band <= 8) return E[static_cast<size_t>(Band - 1)];
  double Sum = 0;
  for (int32_t b = 1; b <= 8; ++b) {
    const double W =
        Band == 10 ? std::pow(10.0, AWeighting(static_cast<float>(OctaveBandFrequencies[b])) / 10.0)
                   : 1.0;
    Sum += W * E[static_cast<size_t>(b - 1)];
  }
  return Sum;
}

// Levels have to become energies before they can be added: 20 dB becomes 100. Only the bands that
// DecayBandValue will use are converted; the others stay 0.
std::array<double, 8> BandEnergiesFromLevels(const TBandSingles& L, int32_t Band) {
  std::array<double, 8> E{};
  for (int32_t b = 1; b <= 8; ++b)
    if (Band > 8 || b == Band) E[static_cast<size_t>(b - 1)] = std::pow(10.0, L[static_cast<size_t>(b - 1)] / 10.0);
  return E;
}

// The intensity components are linear and signed already, so they are only widened to double, not
// raised from dB.
std::array<double, 8> RawValues(const TBandSingles& L) {
  std::array<double, 8> E{};
  for (size_t b = 0; b < 8; ++b) E[b] = L[b];
  return E;
}

// One energy series of the one-band mode: the band values summed per block of f records.
TDecaySeries BlockSeries(const std::vector<TBandSingles>& Section, const TDecayCurveInput& In,
                         double SRTime, const char* Title, TDecaySeriesColour Colour,
                         bool Average, bool OnlyAboveMinus100) {
  TDecaySeries S;
  S.Title = Title;
  S.Colour = Colour;
  const int32_t f = In.BlockFactor;
  double Sum = 0;
  for (size_t k = 0; k < Section.size(); ++k) {
    Sum += DecayBandValue(BandEnergiesFromLevels(Section[k], In.Band), In.Band);
    // Only full blocks give a point; records left over after the last full block are dropped.
    // BlockFactor is the divisor here and must be at least 1.
    if ((static_cast<int64_t>(k) + 1) % f != 0) continue;
    // Energy per slot is summed over the block, whereas the integrated curves already hold totals
    // and are averaged instead.
    const double y = Db10(Average ? Sum / f : Sum);
    // The point sits at the start of its block: with f = 4 the first block closes at k = 3, and 3
    // - 4 + 1 gives 0.
    const double x = (static_cast<double>(k) - f + 1) * In.ResolutionMs / 1000 - SRTime;
    if (!OnlyAboveMinus100 || y > -100) S.Points.push_back({x, y});
    Sum = 0;
  }
  return S;
}

// The eight empty band series of the all-band and build-up modes, titled by Title(band).
void AddBandSeries(TDecayCurves& C, const std::function<std::string(int32_t)>& Title) {
  // Band b lands at index b - 1, which the callers rely on when they add points to Series[b].
  for (int32_t b = 1; b <= 8; ++b) {
    TDecaySeries S;
    S.Band = b;
    S.Title = Title(b);
    C.Series.push_back(std::move(S));
  }
}

void AllBandCurves(const TEnergyHistograms& E, const TDecayCurveInput& In, TDecayCurves& C) {
  const double r = In.ResolutionMs / 1000;
  const auto& H = E.CorrectedEnergyHistogram;
  C.Title = "Decay curves";
  AddBandSeries(C, [&](int32_t b) {
    return In.HasT30 ? T30Text(In, b, false) + " " + In.T30._Unit + " at " + BandText(b) + " Hz"
                     : "Decay at " + BandText(b) + " Hz";
  });
  // Each point sits in the middle of its time slot, hence the added 0.5.
  for (size_t k = 0; k < H.size(); ++k)
    for (size_t b = 0; b < 8; ++b)
      C.Series[b].Points.push_back({(static_cast<double>(k) + 0.5) * r - C.ShortestSRTime, H[k][b]});
  if (H.empty()) return;
  double Top = -std::numeric_limits<double>::infinity();
  for (const TDecaySeries& S : C.Series) Top = std::max(Top, S.Points[0].y);
  // The axis ends at the first slot whose loudest band lies more than 60 dB under the highest
  // starting level. If no slot falls that far, the loudest band of the last slot sets the bottom.
  double Bottom = 0;
  for (size_t k = 0; k < H.size(); ++k) {
    double M = -std::numeric_limits<double>::infinity();
    for (const TDecaySeries& S : C.Series) M = std::max(M, S.Points[k].y);
    Bottom = M;
    if (M < Top - 60) break;
  }
  C.HasAxes = true;
  C.LeftMin = Bottom;
  C.LeftMax = Top;
}

// The energy that has left the decay since its start is shown relative to the starting level. The
// differences telescope, so at slot k the sum is the first energy minus that of slot k - 1. Once
// half the energy has gone the curve stands at about -3 dB, and it climbs towards 0.
void BuildUpCurves(const TEnergyHistograms& E, const TDecayCurveInput& In, TDecayCurves& C) {
  const double r = In.ResolutionMs / 1000;
  const auto& H = E.CorrectedEnergyHistogram;
  C.Title = "Sound built-up curves";
  AddBandSeries(C, [](int32_t b) { return BandText(b) + " Hz"; });
  if (H.empty()) return;
  std::array<double, 8> L0{}, Prev{}, Cur{}, Sum{};
  for (size_t b = 0; b < 8; ++b) {
    L0[b] = H[0][b];
    // Starting with both equal makes the first difference zero, so the point of slot 1 is the
    // logarithm's floor value.
    Prev[b] = Cur[b] = std::pow(10.0, L0[b] / 10);
  }
  double RunningMax = -std::numeric_limits<double>::infinity();
  bool BottomFound = false;
  C.HasAxes = true;
  C.LeftMax = 1;
  for (size_t k = 1; k < H.size(); ++k) {
    for (size_t b = 0; b < 8; ++b) {
      Sum[b] += Prev[b] - Cur[b];
      const double y = Db10(Sum[b]) - L0[b];
      C.Series[b].Points.push_back({(static_cast<double>(k) + 0.5) * r - C.ShortestSRTime, y});
      RunningMax = std::max(RunningMax, y);
      Prev[b] = Cur[b];
      Cur[b] = std::pow(10.0, H[k][b] / 10.0);
    }
    // The lower end follows the running maximum until that first passes -99 dB and then stays,
    // which keeps the floor values of the empty start out of the axis.
    if (!BottomFound) C.LeftMin = RunningMax;
    if (RunningMax > -99) BottomFound = true;
  }
}

// Builds the five series of one band in a fixed order: simulated, integrated and corrected energy,
// then simulated and integrated intensity. The axis code below finds the corrected series by its
// index 2, so the order must stay. The two intensity series are added even when there is no
// intensity, and then have no points.
void OneBandCurves(const TEnergyHistograms& E, const TDecayCurveInput& In, TDecayCurves& C) {
  const int32_t f = In.BlockFactor;
  const double Block = f * In.ResolutionMs / 1000;
  const double S0 = C.ShortestSRTime;
  C.Title = OneBandDecayTitle(In, false, true);
  C.SubTitle = "(time resolution: " + FloatToStrTrimmed(3, f * In.ResolutionMs) +
               " ms (c x t = " + FloatToStrFixed(2, Block * In.SpeedOfSound) + " metres))";
  C.Series.push_back(BlockSeries(E.Log10EnergyHistogram, In, S0, "E, Simulated",
                                 TDecaySeriesColour::Energy, false, false));
  C.Series.push_back(BlockSeries(E.SumEnergyHistogram, In, S0, "E, Integrated",
                                 TDecaySeriesColour::Energy, true, false));
  C.Series.push_back(BlockSeries(E.CorrectedEnergyHistogram, In, S0, "E, Corrected",
                                 TDecaySeriesColour::Corrected, true, true));
  TDecaySeries IS, II;
  IS.Title = "I, Simulated";
  II.Title = "I, Integrated";
  IS.Colour = II.Colour = TDecaySeriesColour::Intensity;
  const size_t Records = E.X.size();
  // The three components are indexed together, so they count as present only when their lengths
  // agree.
  if (Records > 0 && E.Y.size() == Records && E.Z.size() == Records) {
    // The block count is rounded up: 10 records with f = 4 give 3 blocks. The third is never
    // completed and keeps its zero vector.
    const size_t B = (Records + static_cast<size_t>(f) - 1) / static_cast<size_t>(f);
    C.IntensityXYZ.assign(B, TPt3D());
    C.IntensityNorm.assign(B, 0.0);
    TPt3D Sum;
    for (size_t k = 0; k < Records; ++k) {
      Sum.x += DecayBandValue(RawValues(E.X[k]), In.Band);
      Sum.y += DecayBandValue(RawValues(E.Y[k]), In.Band);
      Sum.z += DecayBandValue(RawValues(E.Z[k]), In.Band);
      if ((k + 1) % static_cast<size_t>(f) != 0) continue;
      C.IntensityXYZ[k / static_cast<size_t>(f)] = Sum;
      // Each block starts from zero; the components are summed as vectors, so opposite directions
      // cancel within it.
      Sum = TPt3D();
    }
    double Max = -std::numeric_limits<double>::infinity();
    for (size_t j = 0; j < B; ++j) {
      const TPt3D& V = C.IntensityXYZ[j];
      C.IntensityNorm[j] = std::sqrt(V.x * V.x + V.y * V.y + V.z * V.z);
      Max = std::max(Max, C.IntensityNorm[j]);
      IS.Points.push_back({static_cast<double>(j) * Block - S0, C.IntensityNorm[j]});
    }
    // Keeps the scale that the normalisation below takes out. FindIntensity multiplies by it again
    // to give absolute levels.
    C.MaxIntensityValue = static_cast<float>(Max);
    // Without any intensity the magnitudes stay 0 (no block is present) rather than 0 / 0.
    if (Max > 0)
      for (double& N : C.IntensityNorm) N /= Max;
    // Running from the last block to the first, each point holds the length of the vector sum of
    // everything from its block to the end.
    II.Points.resize(B);
    TPt3D Running;
    for (size_t j = B; j-- > 0;) {
      Running.x += C.IntensityXYZ[j].x;
      Running.y += C.IntensityXYZ[j].y;
      Running.z += C.IntensityXYZ[j].z;
      II.Points[j] = {IS.Points[j].x,
                      std::sqrt(Running.x * Running.x + Running.y * Running.y + Running.z * Running.z)};
    }
    // The change to dB comes last, because the maximum and the vector sums need linear values.
    for (TDecaySeries* S : {&IS, &II})
      for (TChartPoint& P : S->Points) P.y = Db10(P.y);
  }
  C.Series.push_back(std::move(IS));
  C.Series.push_back(std::move(II));

  const std::vector<TChartPoint>& Corr = C.Series[2].Points;
  if (!Corr.empty()) {
    const double Top = Corr[0].y;
    // u becomes the first corrected point more than 60 dB under the start, or the number of points
    // when there is none; the axes are cut there.
    size_t u = 0;
    while (u < Corr.size() && !(Corr[u].y < Top - 60)) ++u;
    C.HasAxes = true;
    C.LeftMax = Top;
    C.LeftMin = u < Corr.size() ? Corr[u].y : Corr.back().y;
    // The axis starts a little before the first point, by 0.2 % of the shown length. With u = 100,
    // blocks of 0.01 s and S0 = 0 it runs from -0.002 to 1.
    C.BottomMin = -0.002 * static_cast<double>(u) * Block - S0;
    C.BottomMax = static_cast<double>(u) * Block - S0;
  }
  C.FirstValidIntensityIndex = C.CurrentIntensityIndex = 0;
  if (!C.IntensityNorm.empty()) {
    int32_t Index = 0;
    double Level = 0;
    // Mode 3 moves from block 0 to the next peak. Block 0 has no rise before it to be found by, so
    // it is compared with that peak and kept when it is stronger. The level returned here is not
    // used.
    FindIntensity(C.IntensityNorm, 0, Index, 3, Level, C.MaxIntensityValue);
    C.FirstValidIntensityIndex =
        C.IntensityNorm[0] > C.IntensityNorm[static_cast<size_t>(Index)] ? 0 : Index;
    C.CurrentIntensityIndex = C.FirstValidIntensityIndex;
  }
}

}  // namespace

// Bands 9 and 10 are weighted sums and have no reverberation time of their own, so their titles
// are fixed.
std::string OneBandDecayTitle(const TDecayCurveInput& In, bool Trimmed, bool WithTail) {
  if (In.Band == 9) return "Decay curves (Linear weighted)";
  if (In.Band == 10) return "Decay curves (A-weighted)";
  const std::string Head = "Decay curves at " + BandText(In.Band) + " Hz";
  if (!In.HasT30) return Head;
  std::string T = Head + ", " + T30Text(In, In.Band, Trimmed);
  if (WithTail) T += " " + In.T30._Unit + " at " + BandText(In.Band) + " Hz";
  return T;
}

TDecayCurves MakeDecayCurves(const TEnergyHistograms& E, const TDecayCurveInput& In) {
  TDecayCurves C;
  C.BottomTitle = In.RelativeTimeAxis ? "Time (seconds rel. direct sound)" : "Time (seconds)";
  C.ShortestSRTime = In.RelativeTimeAxis ? E.ShortestSRTime : 0;
  // The axis ends at the start of the last slot; an empty histogram gives N = -1, which the max
  // turns into a length of 0. The one-band builder replaces these limits when it has corrected
  // points.
  const int64_t N = static_cast<int64_t>(E.CorrectedEnergyHistogram.size()) - 1;
  C.BottomMin = 0;
  C.BottomMax = static_cast<double>(std::max<int64_t>(N, 0)) * In.ResolutionMs / 1000 - C.ShortestSRTime;
  switch (In.Mode) {
    case TDecayCurveTypeInDisplay::dctAllFreq: AllBandCurves(E, In, C); break;
    case TDecayCurveTypeInDisplay::dctDecayBuildUp: BuildUpCurves(E, In, C); break;
    case TDecayCurveTypeInDisplay::dctSelectedFreq: OneBandCurves(E, In, C); break;
  }
  return C;
}

void ZoomedDecayRange(const std::vector<TChartPoint>& P, const TZoomWindow& W, int32_t& First,
                      int32_t& Last) {
  First = Last = 0;
  const int32_t n = static_cast<int32_t>(P.size());
  if (n == 0) return;
  int32_t i = 0;
  while (i < n && !(P[static_cast<size_t>(i)].y >= W.YMin && P[static_cast<size_t>(i)].x >= W.XMin)) ++i;
  // With no point at or beyond both lower limits the last one is used; First and Last then
  // normally coincide, and ZoomedDecayTime gives 0 for such a range.
  if (i == n) i = n - 1;
  const auto At = [&](int32_t k) { return P[static_cast<size_t>(k)]; };
  int32_t d = i;
  // Only a start inside the window's time span is widened to a range. First moves on past points
  // above YMax, and Last then runs to the first point at or under YMin or at or past XMax, or to
  // the end of the curve.
  if (At(i).x >= W.XMin && At(i).x <= W.XMax && At(i).y >= W.YMin) {
    while (i < n - 1 && At(i).y > W.YMax) ++i;
    d = i;
    while (d < n - 1 && At(d).y > W.YMin && At(d).x < W.XMax) ++d;
  }
  First = i;
  Last = d;
}

double ZoomedDecayTime(const std::vector<TChartPoint>& P, int32_t First, int32_t Last,
                       double BlockSeconds) {
  const int32_t n = Last - First;
  // A range without length, or one reaching past the points, has no decay time.
  if (n <= 0 || Last >= static_cast<int32_t>(P.size())) return 0;
  double T = 0;
  // More than 25 steps are fitted by least squares; shorter ranges use their two end points. Ten
  // steps of 0.01 s that fall by 3 dB give 0.1 * 60 / 3 = 2 s.
  if (n > 25) {
    // Centred sums: an exactly flat part gives a slope of exactly 0.
    const double m = n + 1;
    double tm = 0, ym = 0;
    for (int32_t k = First; k <= Last; ++k) {
      tm += k * BlockSeconds;
      ym += P[static_cast<size_t>(k)].y;
    }
    tm /= m;
    ym /= m;
    double Stt = 0, Sty = 0;
    for (int32_t k = First; k <= Last; ++k) {
      const double dt = k * BlockSeconds - tm;
      Stt += dt * dt;
      Sty += dt * (P[static_cast<size_t>(k)].y - ym);
    }
    const double Slope = Stt > 0 ? Sty / Stt : 0;
    // The slope is in dB per second, so -30 gives 2 s. A level or rising range has no decay time
    // and stays 0.
    if (Slope < 0) T = -60 / Slope;
  } else {
    const double yi = P[static_cast<size_t>(First)].y, yd = P[static_cast<size_t>(Last)].y;
    if (yi != yd) T = n * BlockSeconds * 60 / (yi - yd);
  }
  return T > 0 ? T : 0;
}

std::string ZoomedDecayLine(double YFirst, double YLast, double T) {
  return "Zoomed decay T(" + FloatToStrTrimmed(2, YFirst) + ", " + FloatToStrTrimmed(2, YLast) +
         ")=" + FloatToStrFixed(2, T) + " s";
}

// ---- intensity --------------------------------------------------------------------------

namespace {
// The magnitudes are relative to the largest block, so the limit lies 60 dB under it. NaN counts
// as present.
bool Present(double V) { return std::isnan(V) || V > 1e-6; }
}  // namespace

// Mode 0: the nearest present block (block 0 never going down, the last never going up); 1 the
// first present block after Index, 2 before it; 3 the next peak, 4 the previous peak (flat, then
// falling, then rising, stopping before the fall).
bool FindIntensity(const std::vector<double>& A, int32_t FirstIndex, int32_t& Index, uint8_t Mode,
                   double& LevelDb, float Scale) {
  const int32_t n = static_cast<int32_t>(A.size());
  // These early returns leave both Index and LevelDb as they were, so a caller must not read the
  // level after them.
  if (n == 0 || Index < 0 || Index >= n) return false;
  if ((Mode == 2 || Mode == 4) && Index == 0) return false;
  if ((Mode == 1 || Mode == 3) && Index == n - 1) return false;
  const auto At = [&](int32_t k) { return A[static_cast<size_t>(k)]; };
  bool Found = false;
  if (Mode == 0) {
    // Searches outwards with the lower side first: from block 5 it tries 5, 4, 6, 3, 7. The
    // distance is limited to n / 2 - 1 blocks.
    for (int32_t i = 0; i <= n / 2 - 1 && !Found; ++i) {
      if (Index - i > 0 && Present(At(Index - i))) {
        Index -= i;
        Found = true;
      } else if (Index + i < n - 1 && Present(At(Index + i))) {
        Index += i;
        Found = true;
      }
    }
  } else if (Mode == 1) {
    for (int32_t k = Index + 1; k < n && !Found; ++k)
      if (Present(At(k))) Index = k, Found = true;
  } else if (Mode == 2) {
    for (int32_t k = Index - 1; k >= 0 && !Found; --k)
      if (Present(At(k))) Index = k, Found = true;
  } else if ((Mode == 3 || Mode == 4) && Index < n - 1) {
    const int32_t Dir = Mode == 3 ? 1 : -1;
    // The walk back may go one block before FirstIndex, so that a peak at FirstIndex can still be
    // recognised by the fall beyond it.
    const int32_t Low = std::max(FirstIndex - 1, 0);
    int32_t Pos = Index;
    double p = At(Pos), diff = 0;
    const auto CanStep = [&] { return Dir > 0 ? Pos < n - 1 : Pos > Low; };
    const auto Step = [&](bool Falling) {
      Pos += Dir;
      const double v = At(Pos);
      if (Present(v)) {
        diff = v - p;
        p = v;
      } else {
        // An absent block counts as a fall. While falling it also becomes the new reference level,
        // so the next present block shows as a rise; otherwise the last present level is kept.
        diff = -1;
        if (Falling) p = v;
      }
    };
    while (diff == 0 && CanStep()) Step(false);
    while (diff < 0 && CanStep()) Step(true);
    while (diff >= 0 && CanStep()) Step(false);
    // The walk goes one block past the peak to see the fall, so it steps back by one. For 1.0,
    // 0.4, 0.2, 0.6, 0.3 from block 0 it falls to block 2, rises to 3, sees the fall at 4 and
    // returns 3. A backward walk that reaches block 0 stays there.
    Index = (Pos == 0 && Dir < 0) ? 0 : Pos - Dir;
    Found = true;
  }
  // Applies whether or not a block was found, so Index may move even when the result is false. The
  // level is taken after this correction.
  if (Index < FirstIndex) Index = std::min(FirstIndex, n - 1);
  LevelDb = 10 * std::log10(static_cast<double>(Scale) * At(Index));
  return Found;
}

// Rotates a vector from a frame whose x axis points along Towards into room coordinates, first by
// the elevation and then by the azimuth. The input (1, 0, 0) becomes (ce * ca, ce * sa, se), the
// unit vector of those angles. The length of U is kept, apart from rounding.
TPt3D IntensityToRoom(const TPt3D& U, const TPt3D& Towards) {
  float az = 0, el = 0;
  VectorToAngles(Towards, az, el);
  const float ca = std::cos(az), sa = std::sin(az), ce = std::cos(el), se = std::sin(el);
  const float ux = static_cast<float>(U.x), uy = static_cast<float>(U.y), uz = static_cast<float>(U.z);
  return TPt3D(ux * ce * ca - uy * sa - uz * ca * se, ux * ce * sa + uy * ca - uz * sa * se,
               ux * se + uz * ce);
}

// ---- reflection paths ------------------------------------------------------------------

TReflectionPath BuildReflectionPath(const TFullEarlyReflDataWithSourceAndDiffData& Refl,
                                    int32_t Index, const TPt3D& SourcePos,
                                    const TPt3D& ReceiverPos, double DirectTime,
                                    const TWallPlanes& Walls) {
  TReflectionPath R;
  // Index 0 belongs to the source and index Order + 1 to the receiver. Neither is a wall, so their
  // entries keep -1, as do the unused ones.
  R.ReflSurfaces.fill(-1);
  R.IMS.IdNo = Index;
  R.CurrentSource = Refl.UserSourceNum;
  R.IMS.ReflPoints[0] = SourcePos;
  R.IMS.IMS_Time = Refl.Refl.Time;
  // Limits the walls followed to those the reflection record can hold; the stepping order is
  // limited with it.
  const int32_t Order = std::min<int32_t>(Refl.Refl.Order, MaxEarlyWalls);
  R.IMS.IMS_Order = R.MaxReflOrder = Order;
  TPt3D d(Refl.Refl.RadiatedDir.x, Refl.Refl.RadiatedDir.y, Refl.Refl.RadiatedDir.z);
  for (int32_t k = 0; k < Order; ++k) {
    const int32_t w = Refl.Walls[static_cast<size_t>(k)];
    TPt3D p;
    // The ray is traced forward from the source, wall by wall. Its parameter t is added as a path
    // length, which requires a direction of length 1; the mirroring below keeps that length.
    const double t = Walls.Intersect(R.IMS.ReflPoints[static_cast<size_t>(k)], d, w, p);
    const auto k1 = static_cast<size_t>(k + 1);
    R.IMS.ReflPoints[k1] = p;
    R.ReflSurfaces[k1] = w;
    R.SumReflPathLength[k1] = R.SumReflPathLength[k1 - 1] + static_cast<float>(t);
    const TPt3D n = Walls.Normal(w);
    const double nd = n.x * d.x + n.y * d.y + n.z * d.z;
    // Mirrors the direction at the wall by turning round its part along the unit normal: (0.6, 0,
    // -0.8) at the normal (0, 0, 1) becomes (0.6, 0, 0.8).
    d = TPt3D(d.x - 2 * nd * n.x, d.y - 2 * nd * n.y, d.z - 2 * nd * n.z);
  }
  R.IMS.DelayMoreThan50Ms = Refl.Refl.Time - DirectTime > 0.05;
  const auto o = static_cast<size_t>(Order);
  R.IMS.ReflPoints[o + 1] = ReceiverPos;
  const TPt3D& Last = R.IMS.ReflPoints[o];
  TPt3D u(Last.x - ReceiverPos.x, Last.y - ReceiverPos.y, Last.z - ReceiverPos.z);
  const double Dist = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
  R.SumReflPathLength[o + 1] = R.SumReflPathLength[o] + static_cast<float>(Dist);
  const double L = R.SumReflPathLength[o + 1];
  // The image source lies in the direction from which the sound reaches the receiver, at the full
  // path length. With no reflections this is the source position itself. When the last point
  // coincides with the receiver there is no direction, and the receiver's position is used.
  R.IMS.Pt = Dist > 0 ? TPt3D(ReceiverPos.x + u.x / Dist * L, ReceiverPos.y + u.y / Dist * L,
                              ReceiverPos.z + u.z / Dist * L)
                      : ReceiverPos;
  return R;
}

// Places the stepper for the new mode. The list mode and the mode for all reflections start at the
// receiver end of their last reflection, ready to be stepped back. The single mode clears the
// selection but leaves the order values alone, so these have to be set along with a selection.
void TReflectionStepper::SetMode(TReflectionMode Value) {
  Mode = Value;
  Signal.clear();
  switch (Value) {
    case TReflectionMode::rmNone: break;
    case TReflectionMode::rmSelectedReflection:
      ShowDiffraction = false;
      FCurrentSelectedRefl = -1;
      break;
    case TReflectionMode::rmSelectedReflections:
      ShowDiffraction = false;
      if (DisplayList.empty()) {
        FCurrentRefl = CurrentReflOrder = -1;
      } else {
        FCurrentRefl = static_cast<int32_t>(DisplayList.size()) - 1;
        CurrentReflOrder = MaxReflOrder = OrderOf(DisplayList.back());
      }
      break;
    case TReflectionMode::rmAllReflections:
      ShowDiffraction = true;
      if (ReflCount > 0) {
        FCurrentSelectedRefl = ReflCount - 1;
        CurrentReflOrder = MaxReflOrder = OrderOf(FCurrentSelectedRefl);
      }
      break;
  }
}

int32_t TReflectionStepper::Current() const {
  if (Mode != TReflectionMode::rmSelectedReflections) return FCurrentSelectedRefl;
  if (FCurrentRefl < 0 || DisplayList.empty()) return -1;
  return DisplayList[static_cast<size_t>(
      std::min(FCurrentRefl, static_cast<int32_t>(DisplayList.size()) - 1))];
}

// Goes one point towards the source and, at the source, on to the previous reflection. The result
// tells whether the path position changed; at the very start Signal gets the origin text instead.
bool TReflectionStepper::Back(bool AllReflPath) {
  Signal.clear();
  if (ReflCount <= 0) return false;
  bool Moved = false;
  switch (Mode) {
    case TReflectionMode::rmNone: break;
    case TReflectionMode::rmSelectedReflection:
      if (CurrentReflOrder <= -1) {
        Signal = OriginOfPathText;
      } else {
        --CurrentReflOrder;
        Moved = true;
      }
      break;
    case TReflectionMode::rmSelectedReflections:
      if (DisplayList.empty()) break;
      if (CurrentReflOrder > -1) {
        --CurrentReflOrder;
        Moved = true;
      } else if (FCurrentRefl > 0) {
        // The list may have become shorter since the last step, so the position is limited before
        // it is lowered: position 7 in a list of 5 becomes 4.
        FCurrentRefl = std::min(FCurrentRefl, static_cast<int32_t>(DisplayList.size())) - 1;
        MaxReflOrder = OrderOf(DisplayList[static_cast<size_t>(FCurrentRefl)]);
        // Starts one point before the receiver, so stepping back does not stop at the receiver
        // again. A direct path of order 0 starts at its source, -1.
        CurrentReflOrder = MaxReflOrder - 1;
        Moved = true;
      } else {
        Signal = OriginOfPathText;
      }
      break;
    case TReflectionMode::rmAllReflections:
      // Hiding the diffraction takes a step of its own, in which the path stays put and the result
      // is false.
      if (ShowDiffraction) {
        ShowDiffraction = false;
      } else if (CurrentReflOrder > -1) {
        --CurrentReflOrder;
        Moved = true;
      } else if (FCurrentSelectedRefl > 0) {
        --FCurrentSelectedRefl;
        MaxReflOrder = OrderOf(FCurrentSelectedRefl);
        CurrentReflOrder = MaxReflOrder - 1;
        Moved = true;
      } else {
        Signal = OriginOfPathText;
      }
      break;
  }
  // Jumps to the source of the path reached, even when the step itself did not move.
  if (AllReflPath) CurrentReflOrder = -1;
  return Moved;
}

// The counterpart of Back: first along the path to the receiver, then on to the next reflection,
// and the end text in Signal when nothing is left.
bool TReflectionStepper::Forward(bool AllReflPath) {
  Signal.clear();
  if (ReflCount <= 0) return false;
  bool Moved = false;
  switch (Mode) {
    case TReflectionMode::rmNone: break;
    case TReflectionMode::rmSelectedReflection:
      if (CurrentReflOrder < MaxReflOrder) {
        ++CurrentReflOrder;
        Moved = true;
      } else {
        Signal = EndOfPathText;
      }
      break;
    case TReflectionMode::rmSelectedReflections:
      if (DisplayList.empty()) break;
      if (CurrentReflOrder < MaxReflOrder) {
        ++CurrentReflOrder;
        Moved = true;
      } else if (FCurrentRefl < static_cast<int32_t>(DisplayList.size()) - 1) {
        ++FCurrentRefl;
        MaxReflOrder = OrderOf(DisplayList[static_cast<size_t>(FCurrentRefl)]);
        // Enters the next path at its first point after the source. That is already the receiver
        // when the order is 0.
        CurrentReflOrder = 0;
        Moved = true;
      } else {
        Signal = EndOfPathText;
      }
      break;
    case TReflectionMode::rmAllReflections:
      if (CurrentReflOrder < MaxReflOrder) {
        ++CurrentReflOrder;
        Moved = true;
      } else if (FCurrentSelectedRefl < ReflCount - 1) {
        ++FCurrentSelectedRefl;
        MaxReflOrder = OrderOf(FCurrentSelectedRefl);
        CurrentReflOrder = 0;
        Moved = true;
      } else if (!ShowDiffraction) {
        // Past the last reflection the diffraction is shown as one more step, again without
        // reporting a move.
        ShowDiffraction = true;
      } else {
        Signal = EndOfPathText;
      }
      break;
  }
  if (AllReflPath) CurrentReflOrder = MaxReflOrder;
  return Moved;
}

std::vector<std::pair<std::string, std::string>> PathBoxLines(
    const TReflectionPath& Path, int32_t Step, double DirectTime, double SpeedOfSound,
    const std::string& Unit, bool HideSurface, const std::function<int32_t(int32_t)>& SurfaceUserNo) {
  std::vector<std::pair<std::string, std::string>> L;
  L.emplace_back("Source:", std::to_string(Path.CurrentSource));
  // A step outside the path is shown as its nearest end.
  const int32_t s = std::clamp(Step, -1, Path.MaxReflOrder);
  if (!HideSurface) {
    std::string Surface;
    if (s < 0)
      Surface = "*Source*";
    else if (s == Path.MaxReflOrder)
      Surface = "*Receiver*";
    else
      Surface = std::to_string(SurfaceUserNo(Path.ReflSurfaces[static_cast<size_t>(s + 1)]));
    L.emplace_back("Surface:", Surface);
    L.emplace_back("Refl.: ", s >= 0 ? std::to_string(s) : std::string());
  }
  // Step s ends at point s + 1 of the path, because index 0 is the source.
  const double Len = s < 0 ? 0.0 : Path.SumReflPathLength[static_cast<size_t>(s + 1)];
  L.emplace_back("Path <" + Unit + ">: ", FloatToStrFixed(2, Len));
  const double t = SpeedOfSound > 0 ? Len / SpeedOfSound : 0;
  // The second number is relative to the direct sound. A path of 34.3 at a speed of 343 with the
  // direct sound at 0.02 s gives "100 (80)".
  L.emplace_back("Time <ms>: ", IntText(t * 1000) + " (" + IntText((t - DirectTime) * 1000) + ")");
  return L;
}

void ReflectogramTimeSteps(double DirectTime, double LastTime, float& StepSize, int32_t& Steps) {
  const double Span = LastTime - DirectTime + 1e-5;
  StepSize = 0;
  Steps = 1;
  // A span of 1 ms or less, or NaN, gets a step size of 0 and a single step.
  if (!(Span > 0.001)) return;
  for (int Divisions = 11; Divisions >= 1; --Divisions) {
    // NiceAxisRange changes its arguments, so each try starts from the plain span again. Fewer
    // divisions are tried until at most 11 steps result; if none fits, the values of the last try
    // remain.
    float Min = 0, Max = static_cast<float>(Span), Step = 0;
    NiceAxisRange(Min, Max, Step, Divisions);
    StepSize = Step;
    Steps = static_cast<int32_t>(RoundEven(Max / Step));
    if (Steps <= 11) return;
  }
}

std::vector<float> IntensityTimeSteps(float Resolution, float MaxTime, bool& Force) {
  std::vector<float> S;
  Force = true;
  if (!(Resolution > 0)) return S;
  // The resolution in seconds is expressed in milliseconds, rounded to a tenth.
  const double Ms = RoundEven(static_cast<double>(Resolution) * 10000) / 10;
  const double q = Ms > 0 ? 1 / Ms : 0.5;
  // False only when a whole number of slots fills one millisecond: 0.5 ms gives q = 2 and false,
  // while 0.3 ms and 2 ms give true.
  Force = q - std::floor(q) > 1e-6;
  float Step = Resolution;
  // Fine resolutions start at the whole multiple nearest to 2 ms, so 0.5 ms gives 4 slots.
  if (Resolution <= 0.002f) Step = Resolution * static_cast<float>(RoundEven(0.002 / Resolution));
  // Each step doubles the one before, up to 11 entries or until 1.8 times MaxTime is reached. A
  // first step of 0.002 and a MaxTime of 0.1 end at 0.256 with 8 entries.
  S.push_back(Step);
  while (S.size() < 11 && S.back() < 1.8f * MaxTime) S.push_back(S.back() * 2);
  return S;
}

namespace {
// Limits are the upper ends of the classes in seconds. The last class is open, so Labels and
// Colours each hold one entry more than Limits.
struct TFixedScale {
  std::vector<double> Limits;
  std::vector<const char*> Labels;
  std::vector<int32_t> Colours;
};
const TFixedScale& FixedScale(TIntensityTimeScale Scale) {
  static const TFixedScale Music{{0.002, 0.02, 0.08, 0.2},
                                 {"0-2 ms", "2-20 ms", "20-80 ms", "80-200 ms", "200-\u221e"},
                                 {0, 1, 2, 3, 4}};
  static const TFixedScale Speech{
      {0.002, 0.05, 0.08}, {"0-2 ms", "2-50 ms", "50-80 ms", "80-\u221e"}, {0, 2, 3, 4}};
  static const TFixedScale Studio{
      {0.002, 0.015, 0.05}, {"0-2 ms", "2-15 ms", "15-50 ms", "50-\u221e"}, {0, 1, 2, 3}};
  switch (Scale) {
    case TIntensityTimeScale::itsSpeech: return Speech;
    case TIntensityTimeScale::itsStudio: return Studio;
    // The automatic scale has no fixed table and falls back to the music one.
    default: return Music;
  }
}
}  // namespace

// A time equal to a limit belongs to the class after it: on the music scale 0.02 s is class 2,
// "20-80 ms". Times past the last limit get the open class.
TTimeClass TimeClassOf(TIntensityTimeScale Scale, double t) {
  const TFixedScale& S = FixedScale(Scale);
  size_t k = 0;
  while (k < S.Limits.size() && !(S.Limits[k] > t)) ++k;
  return {static_cast<int32_t>(k), S.Colours[k], S.Labels[k]};
}

// Lists the classes in the numbering that TimeClassOf returns, so a legend matches the coloured
// blocks.
std::vector<TTimeClass> TimeClasses(TIntensityTimeScale Scale) {
  const TFixedScale& S = FixedScale(Scale);
  std::vector<TTimeClass> C;
  for (size_t k = 0; k < S.Labels.size(); ++k) C.push_back({static_cast<int32_t>(k), S.Colours[k], S.Labels[k]});
  return C;
}

const char* IntensityTimeScaleName(TIntensityTimeScale Scale) {
  switch (Scale) {
    case TIntensityTimeScale::itsAuto: return "Auto";
    case TIntensityTimeScale::itsMusic: return "Music";
    case TIntensityTimeScale::itsSpeech: return "Speech";
    case TIntensityTimeScale::itsStudio: return "Studio";
  }
  return "";
}

// The colour is one more than the index of the last step not later than t, at most 10. With steps
// 0.002, 0.004 and 0.008, a time of 0.005 gives 2. Times before the second step, or an empty list,
// give 1.
int32_t AutoIntensityColourIndex(const std::vector<float>& Steps, double t) {
  int32_t k = 0;
  for (size_t i = 1; i < Steps.size(); ++i)
    if (Steps[i] <= t) k = static_cast<int32_t>(i);
  return std::min(k + 1, 10);
}

}  // namespace telvo
