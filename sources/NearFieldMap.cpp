/*
 * Computes a picture of band energies around a loudspeaker array and the numbers needed to show
 * it. A geometry maps pixels to points in metres; each point is evaluated through the source
 * spectrum with distance and air loss, and the result lands in ImageData. Passes 1 and 2 fill
 * blocks from their centres, and pass 3 refines the remaining pixels, reusing the centres of pass
 * 2, so the passes must run in order on one map with unchanged geometry. Levels are formed from
 * the stored energies afterwards, so band choice and weighting need no new run. Zooming only
 * changes the geometry or the colour scale.
 */
#include "sources/NearFieldMap.h"

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "room/RoomData.h"
#include "sources/ComplexDirectivity.h"
#include "sources/SourceKinds.h"

namespace telvo {

// The vertical extent follows from the width, keeping the scale equal on both axes for odd H. With
// W = 101, H = 51, X1 = 0 and X2 = 10, the height is 5 m and row 0 lies 2.5 m above Y_Mid, so both
// pixel steps are 0.1 m. Row CentreRow() is exactly Y_Mid. The guards avoid dividing by zero on a
// map one pixel wide or high.
TPt3D TNearFieldGeometry::Point(int Column, int Row) const {
  const double D = X2 - X1;
  const double x = W > 1 ? X1 + D * Column / (W - 1) : X1;
  const int n = CentreRow();
  const double o = W > 1 ? static_cast<double>(H - 1) / (W - 1) * D : 0;
  const double s = n > 0 ? Y_Mid + 0.5 * o * (n - Row) / n : Y_Mid;
  return Horizontal ? TPt3D(x, s, 0) : TPt3D(x, 0, s);
}

void DefaultExtent(TNearFieldGeometry& G, const TArraySourceObj& Array, double L) {
  double E = 0;
  for (const TArrayTransducer& T : Array.ArrayTransducerArray)
    E = std::max(E, std::fabs(G.Horizontal ? T.Position.y : T.Position.z));
  G.X1 = -0.2 * L;
  // With W = 300, H = 200 and E = 2 this gives 1200 / 240 = 5 m. Y_Mid is left as it is.
  G.X2 = E > 0 && G.H > 0 ? 2.0 * G.W * E / (1.2 * G.H) : L;
}

void CheckExtent(TNearFieldGeometry& G, const TArraySourceObj& Array, double L) {
  // The narrow case is tested first: an extent reversed by less than 1 m is widened from X1, and
  // only a larger reversal, such as the initial 1000 / -1000, takes the default.
  if (std::fabs(G.X2 - G.X1) < 1)
    G.X2 = G.X1 + 1;
  else if (G.X1 > G.X2)
    DefaultExtent(G, Array, L);
  // A default extent of a room without size still has to be a width.
  if (G.X2 - G.X1 < 1) G.X2 = G.X1 + 1;
}

std::unique_ptr<TArraySourceSpectrum> NearFieldSpectrum(const TArraySourceObj& A, double Azimuth, double Elevation,
                                                        double Rotation, const TPt3D& Arm) {
  return std::make_unique<TArraySourceSpectrum>(false, A.Number, A.FarFieldDistance, A.FarFieldResolution,
                                                A.NumberOfSubBands, A.NumberOfTransducers, Arm,
                                                A.ArrayTransducerArray, A.Gain, A.EQ, Azimuth, Elevation, Rotation);
}

// Value stays untouched when the result is false. The distance test also protects the divisions by
// d and d². The air coefficients enter as powers of ten per metre, so a loss needs a negative one:
// -0.01 over 100 m gives a factor of 0.1.
bool NearFieldValue(const TAbstractSourceSpectrum& S, const TSFreqArr& Air, const TPt3D& P, TSFreqArr& Value) {
  const double d = std::sqrt(P.x * P.x + P.y * P.y + P.z * P.z);
  if (d <= 0.00001) return false;
  const TSFreqArr V = S.GetWithDistance(P / d, static_cast<float>(d));
  for (int b = 1; b <= 8; ++b)
    Value[b] = static_cast<float>(V[b] / (d * d) * std::pow(10.0, static_cast<double>(Air[b]) * d));
  return true;
}

double InitialMaxMapValue(const TAbstractSourceSpectrum& S, const TNearFieldGeometry& G) {
  const double r = 0.05 * (G.X2 - G.X1);
  double m = 0;
  for (int i = 0; i <= 9; ++i) {
    const double t = i * 2 * std::numbers::pi / 10;
    const TPt3D Dir = G.Horizontal ? TPt3D(std::cos(t), std::sin(t), 0) : TPt3D(std::cos(t), 0, std::sin(t));
    const TSFreqArr V = S.GetWithDistance(Dir, static_cast<float>(r));
    double Sum = 0;
    for (int b = 1; b <= 8; ++b) Sum += V[b];
    m = std::max(m, Sum);
  }
  // No energy or an extent without positive width yields 0 instead of an undefined logarithm.
  // Otherwise m / r = 2e7 is 73.01 dB, which rounds up to 80.
  if (!(m > 0) || !(r > 0)) return 0;
  return std::ceil(10 * std::log10(m / r) / 10) * 10;
}

// At the edges the range is shifted, not shortened, so the number of bands stays the same: three
// bands around band 1 become 1 to 3, and two from band 8 become 7 and 8.
void MapBandRange(int BandWidth, int CB, int& First, int& Last) {
  switch (BandWidth) {
    case 1:
      First = CB, Last = CB + 1;
      if (CB < 1) First = 1, Last = 2;
      if (CB + 1 > 8) First = 7, Last = 8;
      break;
    case 2:
      First = CB - 1, Last = CB + 1;
      if (First < 1) First = 1, Last = 3;
      if (Last > 8) First = 6, Last = 8;
      break;
    case 3:
      First = 1, Last = 8;
      break;
    default:
      First = Last = std::clamp(CB, 1, 8);
  }
}

// The weighting is applied to the energies before summing. Pixels that never received a value hold
// zeros and so come out as -1000.
double MapBandLevel(const TSFreqArr& V, int First, int Last, bool AWeighting) {
  double Sum = 0;
  for (int b = std::max(First, 1); b <= std::min(Last, 8); ++b)
    Sum += AWeighting ? V[b] * std::pow(10.0, AWeightingTable[b] / 10) : V[b];
  return Sum == 0 ? -1000 : 10 * std::log10(Sum);
}

// ---- the passes ----

TNearFieldMap::TNearFieldMap(const TNearFieldGeometry& G, const TAbstractSourceSpectrum& Spectrum,
                             const TSFreqArr& AirAttenuation)
    : Geometry(G), FSpectrum(Spectrum), FAir(AirAttenuation) {
  // The array starts with zeros, and negative sizes give an empty one. The spectrum is held by
  // reference, so it must outlive the map; the passes call it from several threads at once.
  ImageData.assign(static_cast<size_t>(std::max(G.W, 0)) * static_cast<size_t>(std::max(G.H, 0)), TSFreqArr{});
}

// Step 13 with limit 30 gives 6 and 19. The list is empty when the limit is below Step / 2.
std::vector<int> TNearFieldMap::BlockCentres(int Step, int Limit) {
  std::vector<int> C;
  for (int i = Step / 2; i <= Limit; i += Step) C.push_back(i);
  return C;
}

bool TNearFieldMap::Run(const std::atomic<bool>& Stop, const TProgress& Progress) {
  for (int Pass = 1; Pass <= 3; ++Pass)
    if (!RunPass(Pass, Stop, Progress)) return false;
  return true;
}

bool TNearFieldMap::RunPass(int Pass, const std::atomic<bool>& Stop, const TProgress& Progress) {
  if (Geometry.W <= 0 || Geometry.H <= 0) return !Stop;
  // Pass 3 skips the pixels that pass 2 computed, so running it alone would leave those at their
  // earlier values.
  if (Pass == 3)
    FullPass(Stop, Progress);
  else
    BlockPass(Pass == 1 ? 13 : 3, Stop, Progress, Pass);
  return !Stop;
}

void TNearFieldMap::BlockPass(int Step, const std::atomic<bool>& Stop, const TProgress& Progress, int Pass) {
  const int W = Geometry.W, H = Geometry.H, n = Geometry.CentreRow(), Half = Step / 2;
  const std::vector<int> Rows = BlockCentres(Step, n), Cols = BlockCentres(Step, W - 1);
  // Per centre row: above and below for every centre column, and whether each has a value.
  struct TCentre {
    alignas(float) TSFreqArr Value{};
    bool Valid = false;
  };
  // Each centre and side has its own slot, so the tasks can fill the table without locking.
  std::vector<TCentre> Centres(Rows.size() * Cols.size() * 2);
  std::atomic<int> Done{0};
  tbb::parallel_for(tbb::blocked_range<size_t>(0, Rows.size(), 1), [&](const tbb::blocked_range<size_t>& R) {
    for (size_t ri = R.begin(); ri != R.end(); ++ri) {
      if (Stop) return;
      const int v = Rows[ri];
      for (size_t ci = 0; ci < Cols.size(); ++ci)
        for (int Side = 0; Side < 2; ++Side) {
          TCentre& C = Centres[(ri * Cols.size() + ci) * 2 + static_cast<size_t>(Side)];
          C.Valid = NearFieldValue(FSpectrum, FAir, Geometry.Point(Cols[ci], Side == 0 ? n - v : n + v), C.Value);
        }
      const int d = ++Done;
      // Called from the worker threads, possibly several at a time and not in rising order, so the
      // callback must cope with both.
      if (Progress) Progress(Pass, static_cast<int>(std::lround(100.0 * d / static_cast<double>(Rows.size()))));
    }
  });
  // After a stop some slots may be unfilled. Leaving before the writing keeps the picture of the
  // previous pass whole.
  if (Stop) return;
  // Blocks overlap: they are written in the order of the rows and columns, above before below.
  for (size_t ri = 0; ri < Rows.size(); ++ri)
    for (size_t ci = 0; ci < Cols.size(); ++ci)
      for (int Side = 0; Side < 2; ++Side) {
        const TCentre& C = Centres[(ri * Cols.size() + ci) * 2 + static_cast<size_t>(Side)];
        if (!C.Valid) continue;
        const int Row = Side == 0 ? n - Rows[ri] : n + Rows[ri];
        // Clipping is needed at the edges: with H = 8 the centre row is 4, and distance 4 gives
        // row 8, just outside, whose block still covers row 7.
        for (int r = std::max(Row - Half, 0); r <= std::min(Row + Half, H - 1); ++r)
          for (int c = std::max(Cols[ci] - Half, 0); c <= std::min(Cols[ci] + Half, W - 1); ++c)
            ImageData[static_cast<size_t>(r) * static_cast<size_t>(W) + static_cast<size_t>(c)] = C.Value;
      }
}

void TNearFieldMap::FullPass(const std::atomic<bool>& Stop, const TProgress& Progress) {
  const int W = Geometry.W, H = Geometry.H, n = Geometry.CentreRow();
  std::atomic<int> Done{0};
  // Every pixel belongs to one j (rows n - j and n + j): the tasks write apart.
  tbb::parallel_for(tbb::blocked_range<int>(0, n + 1, 1), [&](const tbb::blocked_range<int>& R) {
    for (int j = R.begin(); j != R.end(); ++j) {
      if (Stop) return;
      for (int Row : {n - j, n + j}) {
        if (Row < 0 || Row >= H || (j == 0 && Row != n - j)) continue;
        for (int k = 0; k < W; ++k) {
          // These are the block centres of pass 2 (columns and row distances 1, 4, 7, ...). Its
          // blocks overlap only in the centre row, which is no block centre, so these pixels
          // already hold their own exact values. This must stay in step with BlockCentres(3, ...).
          if ((k + 2) % 3 == 0 && (j + 2) % 3 == 0) continue;
          TSFreqArr V{};
          if (NearFieldValue(FSpectrum, FAir, Geometry.Point(k, Row), V))
            ImageData[static_cast<size_t>(Row) * static_cast<size_t>(W) + static_cast<size_t>(k)] = V;
        }
      }
      const int d = ++Done;
      if (Progress) Progress(3, static_cast<int>(std::lround(100.0 * d / static_cast<double>(n + 1))));
    }
  });
}

// ---- zooming ----

bool ZoomNearFieldMap(TNearFieldGeometry& G, int x1, int y1, int x2, int y2, bool RightButton) {
  if (std::abs(x2 - x1) < 5 && std::abs(y2 - y1) < 5) return false;
  const double W = std::max(G.W, 1), H = std::max(G.H, 1), D = G.X2 - G.X1;
  if (RightButton) {
    // Panning makes the picture follow the pointer: dragging down raises the middle, since row 0
    // is the top. With D = 10 and W = 200, 20 pixels are 1 m in either direction.
    G.Y_Mid += (y2 - y1) / H * D * H / W;
    G.X1 -= (x2 - x1) / W * D;
    G.X2 -= (x2 - x1) / W * D;
  } else if (x1 < x2) {
    const double OldX1 = G.X1;
    // D and OldX1 keep the old extent while X1 is overwritten. From 0 to 10 m over 100 pixels, a
    // drag from 20 to 60 gives 2 to 6 m. Vertically only the middle of the drag counts, as the
    // height follows from the new width.
    G.X1 = OldX1 + D * x1 / W;
    G.X2 = std::max(OldX1 + D * x2 / W, G.X1 + 1);
    G.Y_Mid += (0.5 - std::abs(y1 + y2) * 0.5 / H) * D * H / W;
  } else {
    // A reversed extent: the next computation takes the default one.
    G.X1 = 1000;
    G.X2 = -1000;
    G.Y_Mid = 0;
  }
  return true;
}

void ZoomColourScale(double& Max, double& Range, int y1, int y2, int h, bool RightButton, double DefaultMax,
                     double DefaultRange) {
  const double hh = std::max(h, 1);
  const auto Two = [](double v) { return std::nearbyint(v * 100) / 100; };
  if (RightButton) {
    // A downward drag raises the top: 40 of 200 pixels at a range of 50 add 10.
    Max = Two(std::clamp(std::ceil(Max - (y1 - y2) / hh * Range), -300.0, 500.0));
  } else if (y1 < y2) {
    const double OldRange = Range;
    // Max is the upper end, with the range counted downwards. From Max 100 and range 50 over 200
    // pixels, a drag from 40 to 120 gives a top of 90 and a range of 20.
    Max = Two(std::ceil(std::clamp(Max - OldRange * y1 / hh, -300.0, 500.0)));
    Range = std::clamp(std::ceil(OldRange * (y2 - y1) / hh), 2.0, 200.0);
  } else {
    Max = DefaultMax;
    Range = DefaultRange;
  }
  // This also rounds up the defaults and a range that the right drag left alone.
  Max = std::ceil(Max);
  Range = std::max(std::ceil(Range), 2.0);
}

// ---- frequency response ----

std::vector<TFrequencyPoint> FrequencyResponsePoints(const std::vector<float>& F, const std::vector<float>& L) {
  std::vector<TFrequencyPoint> P;
  const size_t N = std::min(F.size(), L.size());
  for (size_t i = 0; i < N; ++i) {
    // Written as a negation so that a NaN level is dropped as well.
    if (!(L[i] > -999)) continue;
    P.push_back({F[i], L[i], {}});
    if (i + 1 >= N || !(L[i + 1] > -999)) continue;
    for (int b = 0; b <= 9; ++b) {
      const double Octave = OctaveBandFrequencies[b];
      // Strictly between, so an octave frequency equal to a sub-band's adds no second point.
      // Levels of 70 at 900 Hz and 80 at 1100 Hz add 75 at 1000 Hz; several octaves in one gap
      // share the same mean.
      if (Octave > F[i] && Octave < F[i + 1])
        P.push_back({Octave, (static_cast<double>(L[i]) + L[i + 1]) / 2, std::to_string(OctaveBandFrequencies[b])});
    }
  }
  return P;
}

std::string FrequencyHintText(double Level, double MaxLevel, double Frequency) {
  return fmt::format("{:.2f} dB ({:.2f}dB re. max) at {:.0f} Hz", Level, Level - MaxLevel, Frequency);
}

}  // namespace telvo
