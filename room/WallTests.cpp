/*
 * Answers geometric questions about single walls and computes how strongly a wall reflects in a
 * band. The point test and the dimensions read the room model's per-wall arrays. The reflection
 * factor depends on tables that InitFractionalWallTables fills from each wall's characteristic
 * length, so that call must come after the walls, their kinds and the room's spans are known.
 * Until the tables exist, the factor falls back to plain reflection, one minus the absorption.
 */
#include "room/WallTests.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Exceptions.h"
#include "room/RoomModel.h"

namespace telvo {

const TSFreqArr FractionalWallBandFactors = {
    {1.04f, 1.04f, 1.35f, 1.53f, 1.62f, 1.64f, 1.64f, 1.64f}};

namespace {

constexpr float DefaultInteriorMargin = 0.1f;
// Below this characteristic wave number the fractional tables would divide by zero.
constexpr double SmallestKD = 0.00001;
// 1.2 pi.
constexpr double KDNumerator = 3.7699111843077517;

// Turns a bad wall number into an exception instead of a read outside the array. The reference
// points into the vector and is valid until that vector changes.
template <typename T>
const T& WallEntry(const std::vector<T>& Array, int32_t Wall) {
  if (Wall < 0 || static_cast<std::size_t>(Wall) >= Array.size())
    throw Exception(fmt::format("Wall {} is not in the room model", Wall));
  return Array[static_cast<std::size_t>(Wall)];
}

// The weight of the room's spans against the wall's own size in a band of nominal frequency F,
// for the frequency f0 whose half wavelength is the interior margin.
float BandFractionAt(double f0, double F) {
  // With f0 = 1715, a band at 2000 gives 0, one at 1000 gives 1 - 1000 / 1715 = 0.417, and one at
  // 250 gives 1, since 1715 is above 4 * 250. At f0 = 4 * F the weight jumps from just under 0.75
  // to 1.
  if (f0 < F) return 0.0f;
  if (f0 >= 4 * F) return 1.0f;
  return static_cast<float>(1 - F / f0);
}

bool IsFractional(int32_t Wall) {
  // A negative wall number becomes a huge size_t and fails the size test, so it counts as not
  // fractional.
  return static_cast<std::size_t>(Wall) < WallKinds.size() &&
         WallKinds[static_cast<std::size_t>(Wall)] == TWallKind::wkFractional;
}

}  // namespace

void SetBandFractions() {
  TRoomData& Room = *RoomData;
  // Read by value: the field is unaligned in the packed record.
  const double Margin =
      RoomSetup != nullptr ? static_cast<double>(RoomSetup->InteriorMargin) : DefaultInteriorMargin;
  // A speed of 343 and a margin of 0.1 give 343 / 0.2 = 1715. RoomData must exist, while a missing
  // RoomSetup just means the default margin.
  const double f0 = Room.SpeedOfSound / (2 * Margin);
  for (int Band = 1; Band <= 8; ++Band) {
    Room.BandFraction[Band] = BandFractionAt(f0, OctaveBandFrequencies[Band]);
    Room.BandFractionComplement[Band] = 1.0f - Room.BandFraction[Band];
  }
  Room.BandFraction16k = BandFractionAt(f0, OctaveBandFrequencies[9]);
  Room.BandFraction16kComplement = 1.0f - Room.BandFraction16k;
}

// Casts a ray along u in a 2-D projection and flips the answer at each edge crossed. A wall with
// an entry missing from one of the arrays contains no point.
bool PointInsideWall(const TPt3D& P, int32_t Wall) {
  if (Wall < 0) return false;
  const std::size_t w = static_cast<std::size_t>(Wall);
  if (w >= WallBoxes.size() || w >= WallFlatCorners.size() || w >= WallEdgeSlopes.size() ||
      w >= WallPrincipalDirections.size())
    return false;

  // A cheap rejection before the polygon test. The comparisons are strict, so a wall parallel to
  // an axis plane needs a box with some thickness, or no point on it would pass.
  const TSBOX3D& Box = WallBoxes[w];
  if (!(Box.min.x < P.x && P.x < Box.max.x && Box.min.y < P.y && P.y < Box.max.y &&
        Box.min.z < P.z && P.z < Box.max.z))
    return false;

  double u, v;
  // Drops the coordinate along the principal direction: x for 1, y for 2, otherwise z.
  // WallFlatCorners and WallEdgeSlopes have to be built with the same choice of axes.
  switch (WallPrincipalDirections[w]) {
    case 1:
      u = P.y;
      v = P.z;
      break;
    case 2:
      u = P.x;
      v = P.z;
      break;
    default:
      u = P.x;
      v = P.y;
      break;
  }

  const TFlatCorners& Flat = WallFlatCorners[w];
  const std::vector<double>& Slopes = WallEdgeSlopes[w];
  if (Flat.size() < 2) return false;
  // n - 1 corners (the last entry repeats the first); never read past either list.
  const std::size_t Edges = std::min(Flat.size() - 1, Slopes.size());
  bool Inside = false;
  // The last entry repeats corner 0, so the corner before corner 0 is the second to last entry:
  // index 3 for a square stored as 5 points.
  std::size_t Previous = Flat.size() - 2;
  for (std::size_t i = 0; i < Edges; Previous = i, ++i) {
    const TDPt2D& C = Flat[i];
    const TDPt2D& B = Flat[Previous];
    // Counts an edge when exactly one end lies at or below v, so a corner at height v is not
    // counted twice and edges parallel to u are skipped, whose slope would have no finite value.
    if ((C.y <= v) != (B.y <= v)) {
      const double EdgeU = C.x + Slopes[i] * (v - C.y);
      if (u < EdgeU) Inside = !Inside;
    }
  }
  return Inside;
}

bool CheckPointInsideWall(const TPt3D& P, int32_t Wall, bool& Inside) {
  Inside = PointInsideWall(P, Wall);
  return Inside;
}

// Also refreshes the band fractions in RoomData as a side effect, so RoomData must be set.
void GetWallDimensions(int32_t Wall, float& Width, float& Length, float& FourAreaByPerimeter) {
  SetBandFractions();

  TCornerArr Points;
  int32_t LastIndex = -1;
  GetWallCornerPoints(Wall, Points, LastIndex);
  double Perimeter = 0;
  for (std::size_t i = 1; i < Points.size(); ++i) Perimeter += Distance(Points[i - 1], Points[i]);

  const double Area = WallEntry(WallAreas, Wall);
  const TSBOX3D& Box = WallEntry(WallBoxes, Wall);
  const TNormArr& N = WallEntry(WallNorms, Wall);
  const int32_t Direction = WallEntry(WallPrincipalDirections, Wall);

  // A wall without extent has no perimeter to share its area over.
  FourAreaByPerimeter = Perimeter > 0 ? static_cast<float>(4 * Area / Perimeter) : 0.0f;

  // Dividing by the sine of the angle between the unit normal and an axis turns a box extent into
  // a length within the wall. For a normal (0.6, 0, 0.8), an x extent of 4 becomes 4 / 0.8 = 5.
  const double A2 = N.A_ * N.A_, B2 = N.B_ * N.B_, C2 = N.C_ * N.C_;
  const double ExtentX = Box.max.x - Box.min.x;
  const double ExtentY = Box.max.y - Box.min.y;
  const double ExtentZ = Box.max.z - Box.min.z;
  double u, v;
  switch (Direction) {
    case 1:
      u = ExtentY / std::sqrt(A2 + C2);
      v = ExtentZ / std::sqrt(A2 + B2);
      break;
    case 2:
      u = ExtentX / std::sqrt(B2 + C2);
      v = ExtentZ / std::sqrt(A2 + B2);
      break;
    default:
      u = ExtentX / std::sqrt(B2 + C2);
      v = ExtentY / std::sqrt(A2 + C2);
      break;
  }
  u -= 0.02;
  v -= 0.02;

  // A wall narrower than the box margin on both axes would get a negative width: it takes the
  // width its perimeter gives.
  const double Larger = std::max(u, v);
  const double ByExtent = Larger > 0 ? Area / Larger : FourAreaByPerimeter;
  // A wall of 5 by 2 has area 10 and perimeter 14: the extent gives 10 / 5 = 2, the perimeter 40 /
  // 14 = 2.86, so the width is 2 and the length 10 / 2 = 5. Width times length keeps the area.
  Width = static_cast<float>(std::min(ByExtent, static_cast<double>(FourAreaByPerimeter)));
  Length = Width >= 1e-5f ? static_cast<float>(Area / Width) : static_cast<float>(std::sqrt(Area));
}

float GetWallCharacteristicLength(int32_t Wall) {
  if (IsFractional(Wall)) {
    const int32_t Direction = WallEntry(WallPrincipalDirections, Wall);
    if (Direction < 1 || Direction > 3)
      throw Exception(fmt::format("Wall {} has no principal direction", Wall));
    // The spans are indexed 1..3, hence the check above. Spans of 10 and 6 give a length of 8,
    // whatever the wall's own size.
    const TSpanPair& Span = RoomData->FractionalSpan[Direction];
    return (Span.Larger + Span.Smaller) / 2;
  }
  return WallEntry(WallFourAreaByPerimeter, Wall);
}

void InitFractionalWallTables() {
  const std::size_t Walls = static_cast<std::size_t>(std::max(RoomData->LastWallIndex + 1, 0));
  // assign replaces old contents, so the tables can be rebuilt after the room changes.
  FractionalWallKD.assign(Walls, TFreqArr{});
  FractionalWallTerms.assign(Walls, TFreqArr{});
  for (std::size_t w = 0; w < Walls; ++w) {
    // Holds everything but the frequency: e times the band frequency is the wave number times the
    // length. Length 1, speed 343 and 1000 Hz give about 18.3.
    const float e = static_cast<float>(GetWallCharacteristicLength(static_cast<int32_t>(w)) * 2 *
                                       std::numbers::pi * RoomData->InverseSpeedOfSound);
    for (int Band = 1; Band <= 8; ++Band) {
      const double kd = std::max(OctaveBandFrequencies[Band] * static_cast<double>(e), SmallestKD);
      const double KD = KDNumerator / kd;
      FractionalWallKD[w][Band] = KD;
      FractionalWallTerms[w][Band] =
          std::numbers::pi * KD * KD + std::pow(2 * std::numbers::pi / (kd * kd), 4);
    }
  }
}

float GetFractionalWallFactor(int32_t Wall, int32_t Band, int32_t& Side, double x) {
  return GetFractionalWallFactorOf(WallMaterialAbsorption(Wall), Wall, Band, Side, x);
}

float GetFractionalWallFactorOf(const TSFreqArr* Material, int32_t Wall, int32_t Band,
                                int32_t& Side, double x) {
  if (Band < 1 || Band > 8) throw Exception(fmt::format("Band {} is not a calculation band", Band));
  WallEntry(WallMaterials, Wall);  // the wall must exist
  // Set before the early returns, so each plain reflection goes with side 1.
  Side = 1;
  const double Alpha = Material != nullptr ? (*Material)[Band] : 0.0;
  const float Plain = static_cast<float>(1 - Alpha);

  const int Method = RoomSetup != nullptr ? RoomSetup->AngularAbsorptionMethod : 0;
  if (Method != 1 && Method != 2) return Plain;
  // Without this, r would be 1 and the Z of a wall that is not absorbing would divide by 1 - r =
  // 0.
  if (Method == 1 && Alpha == 0) return 1.0f;
  // Without its tables (materials not yet assigned) the wall reflects as a plain wall.
  if (static_cast<std::size_t>(Wall) >= FractionalWallKD.size() ||
      static_cast<std::size_t>(Wall) >= FractionalWallTerms.size())
    return Plain;

  // The mean of bands 5 to 7 classifies the wall for all bands: 0.2, 0.4 and 0.6 give 0.4, so it
  // is absorbing even in a band where Alpha is low.
  const double MeanHigh =
      Material != nullptr
          ? ((*Material)[5] + static_cast<double>((*Material)[6]) + (*Material)[7]) / 3
          : 0.0;
  const bool Absorbing = MeanHigh >= 0.3;
  if (Method == 2 && !Absorbing) return Plain;

  const double v = 1 - Alpha;
  // Runs from 0 at Alpha 0.3 to 1 at Alpha 1 and blends from v to the computed term: at 0.65 it is
  // 0.5 and the result lies halfway between the two.
  const double s = (Alpha - 0.3) / 0.7;
  const double Q = FractionalWallBandFactors[Band];
  const double KD = FractionalWallKD[static_cast<std::size_t>(Wall)][Band];
  const double W = FractionalWallTerms[static_cast<std::size_t>(Wall)][Band];
  const double r = std::sqrt(1 - Alpha);
  const double Dip = x * x - KD;
  // Largest where x * x equals KD, where only W limits it; farther away it falls off.
  const double M = std::pow(Dip * Dip + W, -0.25);

  double Result;
  int32_t NewSide;
  if (Method == 2) {
    const double Z = (1 - r) * Q / (1 + r);
    // Is 0 when Z equals M and approaches 1 when one of them dominates; the side changes sign at
    // that same zero.
    const double P = std::pow((Z - M) / (M + Z), 2);
    Result = Alpha >= 0.3 ? v + s * (Alpha + P - 1) : v;
    NewSide = M >= Z ? -1 : 1;
  } else {
    const double Z = Absorbing ? (1 - r) * Q / (1 + r) : Q * (1 + r) / (1 - r);
    // Below 0.3 a wall that is not absorbing blends from m at Alpha 0 to v at 0.3, so Alpha 0.15
    // is halfway and there is no step at the limit.
    const float m = static_cast<float>(std::pow((Z - M) / (Z + M), 2));
    if (Absorbing)
      Result = Alpha >= 0.3 ? v + s * (Alpha + m - 1) : v;
    else
      Result = Alpha <= 0.3 ? m + (v - m) * Alpha / 0.3 : v;
    NewSide = Z <= M ? -1 : 1;
  }
  // Absorption beyond 1 or a wall without extent make the terms meaningless: plain reflection.
  if (!std::isfinite(Result)) return Plain;
  // Stored only after the finite check, so a fallback to Plain never returns with side -1.
  Side = NewSide;
  return static_cast<float>(Result);
}

}  // namespace telvo
