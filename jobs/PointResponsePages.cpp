/*
 * Computes the values that the further pages of the point-response window draw, with no window
 * code of its own. The file readers take a stream, keep the whole records or lines they find and
 * describe a shortfall in an Error text instead of failing. The other functions turn data already
 * in memory into levels, texts, bars and curves. Energies are summed or averaged as linear values
 * and changed to dB afterwards. The diffusivity part runs in two stages: the curves and fits are
 * made first, and the grid is then formatted from that result.
 */
#include "jobs/PointResponsePages.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/MathHelpers.h"
#include "core/Records.h"
#include "core/TextHelpers.h"
#include "room/RoomData.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace {

constexpr double Pi = 3.14159265358979323846;
// Marks a null chart point. NaN compares false with everything, so code that meets these points
// has to test them with isnan.
const double NullY = std::numeric_limits<double>::quiet_NaN();

// 10 log10 V, -9990 for V <= 0 (the level of nothing).
double LevelOf(double V) { return V > 0 ? 10 * std::log10(V) : -9990; }

int64_t Remaining(TStream& F) { return F.Size() - F.Position(); }

}  // namespace

// ---- reflectogram -----------------------------------------------------------------------

double ReflectionBandBarsLow(const TSFreqArr& Strength) {
  double Max = -std::numeric_limits<double>::infinity(), Min = std::numeric_limits<double>::infinity();
  for (int b = 1; b <= 8; ++b) {
    Max = std::max(Max, static_cast<double>(Strength[b]));
    Min = std::min(Min, static_cast<double>(Strength[b]));
  }
  // Strengths from -15 to -10 dB give max(-15.5, -30) = -15.5, while strengths from -30 to -10 dB
  // give max(-32, -30) = -30, so one very weak band cannot squeeze the others.
  return std::max(Min - 0.1 * (Max - Min), Max - 20);
}

std::vector<std::string> SelectedReflectionLines(const TSelectedReflDisplayData& D,
                                                 int32_t SelectedRefl, int32_t Band) {
  const auto F = [](double V) { return FloatToStrFixed(2, V); };
  return {"         Arrival time: " + F(D.Time) + " ms (" + F(D.TimeRelDirect) +
              " ms rel. direct or first reflection)",
          "         Level of: " + F(D.Strength[std::clamp(Band, 1, 8)]) + " dB (" + F(D.StrengthRelDirect) +
              " dB rel. direct)",
          "         Azimuth angle: " + F(D.Azimuth) + "\u00b0, elevation angle: " + F(D.Elevation) + "\u00b0",
          "         Reflection: " + std::to_string(D.Order) + ". order, " + std::to_string(SelectedRefl + 1) +
              ". reflection of " + std::to_string(D.TotalReflections) + ", source:" +
              std::to_string(D.UserSourceNum)};
}

// The angle is converted from radians to degrees and turned half a circle; the result is not
// wrapped, so an azimuth of Pi gives 360.
double ReflectionAzimuthAngle(const TReflDisplayData& D) { return D.Azimuth * 180 / Pi + 180; }
double ReflectionElevationAngle(const TReflDisplayData& D) { return -(D.Elevation * 180 / Pi + 180); }

// ---- decay roses ------------------------------------------------------------------------

TDecayRoseLevels MakeDecayRoseLevels(const TDecayRoses& R, int32_t Band, int32_t W) {
  TDecayRoseLevels L;
  // The clamps keep the block index in range and keep the division by W below from dividing by
  // zero.
  Band = std::clamp(Band, 1, 8);
  W = std::max(W, 1);
  L.Width = W;
  constexpr int S = DecayRoseSlices;
  // The band's values, cumulated over the slices.
  std::array<std::vector<double>, 2> V;
  const std::vector<float>* Blocks[2] = {&R.Azimuth, &R.Elevation};
  double m = -std::numeric_limits<double>::infinity();
  for (int r = 0; r < 2; ++r) {
    V[static_cast<size_t>(r)].assign(S * 360, 0.0);
    std::vector<double>& v = V[static_cast<size_t>(r)];
    for (int k = 0; k < S; ++k)
      for (int a = 0; a < 360; ++a) {
        double x = (*Blocks[r])[TDecayRoses::Index(Band, k, a)];
        // Slice k - 1 already holds its own running sum, so the slices have to be filled in
        // ascending order.
        if (k > 0) x += v[static_cast<size_t>((k - 1) * 360 + a)];
        v[static_cast<size_t>(k * 360 + a)] = x;
        m = std::max(m, x);
      }
  }
  L.TopLevel = m > 0 ? 10 * std::log10(m) : -9990;
  // The factor 10^-4.5 is 45 dB down. m is the largest value of both roses, which therefore share
  // one floor and one top level.
  const double Floor = std::pow(10.0, -4.5) * m;
  for (auto& v : V)
    for (double& x : v) x = std::max(x, Floor);
  for (int r = 0; r < 2; ++r) {
    const std::vector<double>& v = V[static_cast<size_t>(r)];
    std::vector<double>& Out = L.Levels[static_cast<size_t>(r)];
    Out.assign(S * 360, 0.0);
    for (int k = 0; k < S; ++k)
      for (int a = 0; a < 360; ++a) {
        double Sum = 0;
        // The window wraps around the circle: for a = 0 and W = 3 it takes the degrees 359, 0 and
        // 1. An even width leans to the lower side, so W = 6 covers a - 3 to a + 2. Adding 360
        // before the remainder keeps the index from going negative.
        for (int c = 0; c < W; ++c) Sum += v[static_cast<size_t>(k * 360 + (a + c - W / 2 + 360) % 360)];
        Out[static_cast<size_t>(k * 360 + a)] = LevelOf(Sum / W);
      }
  }
  // The slice limits are in seconds, so 0.05 becomes "50 ms"; slices past the last limit are
  // open-ended.
  for (int k = 0; k < S; ++k)
    L.Titles[static_cast<size_t>(k)] =
        k < DecayRoseSliceLimitCount
            ? std::to_string(std::llrint(R.SliceLimits[static_cast<size_t>(k)] * 1000.0)) + " ms"
            : " - infinity";
  return L;
}

// ---- reflection density -----------------------------------------------------------------

TDensityRead ReadDensityRecords(TStream& F) {
  TDensityRead D;
  std::array<uint8_t, 16> Tag{};
  const int64_t Start = F.Position();
  D.Tagged = F.Read(Tag.data(), 16) == 16 && Tag == RoomFileFormatTag;
  // Without the tag the bytes just read belong to the first record, so the stream goes back to
  // where it stood. This also covers a stream with fewer than 16 bytes left.
  if (!D.Tagged) F.SetPosition(Start);
  const int64_t RecordSize = D.Tagged ? 16 : 12;
  while (Remaining(F) >= RecordSize) {
    // Zeroed first, so the fourth count of an untagged 12-byte record is 0.
    TDensityBin B{};
    for (int K = 0; K < RecordSize / 4; ++K) B[static_cast<size_t>(K)] = F.ReadValue<int32_t>();
    D.Bins.push_back(B);
  }
  // The loop stops in front of a partial record. An untagged file of 40 bytes gives three bins and
  // an error for record 4, with 4 of 12 bytes.
  if (Remaining(F) > 0)
    D.Error = "Density file: it ends inside record " + std::to_string(D.Bins.size() + 1) + " (" +
              std::to_string(Remaining(F)) + " of " + std::to_string(RecordSize) + " bytes)";
  return D;
}

// ---- spectrum ---------------------------------------------------------------------------

TLineSpectrum ReadLineSpectrum(TStream& F) {
  TLineSpectrum S;
  // The header is two floats and one 32-bit count, 12 bytes in all.
  if (Remaining(F) < 12) {
    S.Error = "Spectrum file: " + std::to_string(Remaining(F)) + " bytes is shorter than its header";
    return S;
  }
  S.f0 = F.ReadValue<float>();
  S.df = F.ReadValue<float>();
  S.N = F.ReadValue<int32_t>();
  if (!std::isfinite(S.f0) || !std::isfinite(S.df)) {
    S.Error = "Spectrum file: a first frequency or line spacing that is not a number";
    return S;
  }
  if (S.N < 0) {
    S.Error = "Spectrum file: a negative number of lines (" + std::to_string(S.N) + ")";
    return S;
  }
  // The bytes really left limit the count before anything is allocated, so a huge N in the header
  // cannot ask for a huge buffer. With N = 1000 and 400 bytes left, 100 lines are read; S.N keeps
  // the 1000.
  const int64_t Whole = std::min<int64_t>(S.N, Remaining(F) / 4);
  S.Lines.resize(static_cast<size_t>(Whole));
  if (Whole > 0) F.ReadBuffer(S.Lines.data(), Whole * 4);
  if (Whole < S.N)
    S.Error = "Spectrum file: " + std::to_string(Whole) + " of its " + std::to_string(S.N) +
              " lines are in the file";
  return S;
}

// Writes the layout that ReadLineSpectrum expects: f0, df, the 32-bit line count, then the levels
// as floats. An empty list leaves a header with a count of 0.
void WriteLineSpectrum(TStream& F, float f0, float df, const std::vector<float>& Levels) {
  F.WriteValue(f0);
  F.WriteValue(df);
  F.WriteValue(static_cast<int32_t>(Levels.size()));
  if (!Levels.empty()) F.WriteBuffer(Levels.data(), static_cast<int64_t>(Levels.size() * 4));
}

std::vector<TBandBar> SynthesizeBands(const TLineSpectrum& S, int32_t D) {
  std::vector<TBandBar> Bars;
  const double Step = std::pow(2.0, 1.0 / D);
  // X is the upper edge of the band being summed. With f0 = 100, df = 1 and D = 1 it starts at
  // 200, and the line at 199 Hz closes the band after 100 lines; the next edge is 400.
  double X = S.f0 * Step, Sum = 0;
  for (size_t i = 0; i < S.Lines.size(); ++i) {
    const double f = static_cast<double>(i) * S.df + S.f0;
    Sum += std::pow(10.0, S.Lines[i] / 10.0);
    if (X <= f + S.df) {
      // Equally strong lines sum to 3 dB more each time X doubles, because the band then holds
      // twice as many lines. Subtracting 10 log10(X / 63) cancels that growth.
      Bars.push_back({LevelOf(Sum) - 10 * std::log10(X / 63),
                      static_cast<int32_t>(std::nearbyint(X * std::pow(2.0, 1.0 / (2 * D))))});
      X *= Step;
      Sum = 0;
    }
  }
  return Bars;
}

double BandBarsOrigin(const std::vector<TBandBar>& Bars) {
  if (Bars.empty()) return 0;
  double Max = Bars[0].Value, Min = Bars[0].Value;
  for (const TBandBar& B : Bars) Max = std::max(Max, B.Value), Min = std::min(Min, B.Value);
  // Values of -20 and -10 dB give an origin of -30, so the weakest bar is half as tall as the
  // strongest.
  return Max - 2 * (Max - Min);
}

// ---- dynamic diffusivity ----------------------------------------------------------------

TDiffusivityCurves MakeDiffusivityCurves(const TEnergyHistograms& E, const TDiffusivityInput& In) {
  TDiffusivityCurves C;
  C.NonLinearity.fill(-std::numeric_limits<float>::infinity());
  const size_t Slots = E.SumEnergyHistogram.size();
  // All five histograms must have the same non-zero length, since the loops below index them with
  // one slot number. Otherwise the result holds no curves and no fits.
  C.HasIntensity = Slots > 0 && E.X.size() == Slots && E.Y.size() == Slots && E.Z.size() == Slots &&
                   E.CorrectedEnergyHistogram.size() == Slots;
  if (!C.HasIntensity) return C;
  double YMax = -std::numeric_limits<double>::infinity(), XMin = std::numeric_limits<double>::infinity();
  for (size_t b = 0; b < 8; ++b) {
    std::vector<TChartPoint>& P = C.Curves[b];
    P.resize(Slots);
    const double L0 = E.SumEnergyHistogram[0][b];
    for (size_t i = 0; i < Slots; ++i) {
      const double L = E.SumEnergyHistogram[i][b];
      P[i].x = In.AbscissaInDb ? L - L0 : static_cast<double>(i) * In.ResolutionMs / 1000 - In.ShortestSRTime;
      // Holds the integrated level only for now; the backward loop reads it and then replaces it
      // with the diffusivity value.
      P[i].y = L;
    }
    // The fit range of the corrected decay: from 5 dB to 35 dB down.
    const double C0 = E.CorrectedEnergyHistogram[0][b];
    // i5 and i35 end as the last slots less than 5 and 35 dB down. A decay of exactly 1 dB per
    // slot gives slots 4 and 34. A band that never falls by 35 dB gets no fit.
    size_t i5 = 0, i35 = 0;
    for (size_t i = 0; i < Slots; ++i) {
      const double d = C0 - E.CorrectedEnergyHistogram[i][b];
      if (d < 5) i5 = i;
      if (d < 35) i35 = i;
      if (d >= 35) C.HasFit[b] = true;
    }
    // The intensity summed backwards from the end against the integrated energy.
    TPt3D V;
    // The components are summed as a vector, so intensities from opposite directions cancel and
    // Len stays small in a diffuse field. With L = 20 dB (energy 100) and Len = 25, A is 75 % or
    // about 6.02 dB.
    for (size_t i = Slots; i-- > 0;) {
      V.x += E.X[i][b];
      V.y += E.Y[i][b];
      V.z += E.Z[i][b];
      const double Len = std::sqrt(V.x * V.x + V.y * V.y + V.z * V.z);
      const double L = P[i].y;
      const double A = In.InPercent ? (std::pow(10.0, L / 10) - Len) / std::pow(10.0, L / 10) * 100
                                    : L - LevelOf(Len);
      // A zero vector gives exactly 100 % or, through LevelOf, a value near 10000 dB, and both
      // become null points. Written as A < 100, the test also turns a NaN into a null point.
      P[i].y = A < 100 ? A : NullY;
    }
    for (const TChartPoint& Q : P) {
      if (!std::isnan(Q.y)) YMax = std::max(YMax, Q.y);
      XMin = std::min(XMin, Q.x);
    }
    if (!C.HasFit[b]) continue;
    double n = 0, Sx = 0, Sy = 0, Sxx = 0, Sxy = 0, Su = 0, Sw = 0, Suu = 0, Sww = 0, Suw = 0;
    for (size_t j = i5; j <= i35; ++j) {
      const double x = P[j].x, y = P[j].y;
      if (std::isnan(y)) continue;  // a null point has no value to fit
      // The correlation is taken on axes turned by 45 degrees. On the plain axes a level line has
      // no spread in y and its correlation would be undefined; turned, it correlates fully and
      // gives a non-linearity of 0.
      const double u = (x - y) / std::sqrt(2.0), w = (x + y) / std::sqrt(2.0);
      n += 1, Sx += x, Sy += y, Sxx += x * x, Sxy += x * y;
      Su += u, Sw += w, Suu += u * u, Sww += w * w, Suw += u * w;
    }
    double s = 0, c = 0;
    // The denominator is zero when all x are equal; slope and intercept then stay 0.
    if (n > 0 && n * Sxx - Sx * Sx != 0) {
      s = (n * Sxy - Sx * Sy) / (n * Sxx - Sx * Sx);
      c = (Sy - Sx * s) / n;
    }
    if (n > 0) {
      const double Pv = (Suu / n - (Su / n) * (Su / n)) * (Sww / n - (Sw / n) * (Sw / n));
      const double Cv = Suw / n - (Su / n) * (Sw / n);
      // This is 1 - r^2 in per mille, 0 for a perfect line. A product of variances of 1e-5 or less
      // is not divided by, and the value stays negative infinity.
      if (Pv > 1e-5) C.NonLinearity[b] = static_cast<float>((1 - (Cv / std::sqrt(Pv)) * (Cv / std::sqrt(Pv))) * 1000);
    }
    C.Fit[b] = {TChartPoint{P[i5].x, s * P[i5].x + c}, TChartPoint{P[i35].x, s * P[i35].x + c}};
  }
  C.LeftMax = In.InPercent ? 100 : std::min(YMax, 30.0);
  if (In.AbscissaInDb) {
    C.BottomMin = std::max(XMin, -40.0);
    C.BottomMax = 0;
  } else {
    // The time axis does not depend on the band, so the first band's ends serve all eight.
    C.BottomMin = C.Curves[0].front().x;
    C.BottomMax = C.Curves[0].back().x;
  }
  return C;
}

std::vector<std::vector<std::string>> DiffusivityGrid(const TDiffusivityCurves& C, bool InPercent) {
  std::vector<std::vector<std::string>> Rows;
  if (InPercent)
    Rows.push_back({"Frequency", "Slope (%/dB)", "Dss (%)", "Average (%)", "Xi(diff) o/oo"});
  else
    Rows.push_back({"Frequency", "Slope (dB/dB)", "Dss (dB)", "Average (dB)", "Xi(diff) o/oo"});
  for (size_t b = 0; b < 8; ++b) {
    // The cells after the frequency stay empty for a band without a fit.
    std::vector<std::string> Row = {std::to_string(OctaveBandFrequencies[b + 1]), "", "", "", ""};
    if (C.HasFit[b]) {
      const double y0 = C.Fit[b][0].y, y1 = C.Fit[b][1].y;
      const double Dss = C.Curves[b].empty() ? NullY : C.Curves[b].front().y;
      // The fit runs from 5 to 35 dB of decay, hence the 30. Ends of 8 and 2 give a slope of 0.200
      // and an average of 5.000.
      Row[1] = FloatToStrFixed(3, (y0 - y1) / 30);
      Row[2] = FloatToStrFixed(3, Dss);
      Row[3] = FloatToStrFixed(3, y0 - (y0 - y1) / 2);
      Row[4] = FloatToStrFixed(3, C.NonLinearity[b]);
    }
    Rows.push_back(std::move(Row));
  }
  return Rows;
}

}  // namespace telvo
