/*
 * Expands a mid-frequency scattering coefficient into bands or band groups by interpolating fixed
 * tables, and derives the scattering of finite surfaces from their size, the path lengths and the
 * angle of incidence. FromRoomModel copies the room's globals into an object, and the const
 * methods afterwards take wall sizes, switch and sound speed from that copy. Path lengths become a
 * factor g, g and a wall dimension become a cut-off frequency, and a band below the cut-off keeps
 * only the share f / cut-off as specular. PathSizeFactors returns that share, the scatter methods
 * one minus it.
 */
#include "calc/BandScattering.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "calc/InteriorExterior.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"

namespace telvo {

// Index 0 stays 0, because bands count from 1.
TFreqArr InvBandFrequencies = [] {
  TFreqArr Inverse{};
  for (int b = 1; b <= 8; ++b) Inverse[b] = 1.0 / OctaveBandFrequencies[b];
  return Inverse;
}();

// Writes the same eight values again at run time, so a caller need not depend on the order in
// which static objects of different files are initialised.
void InitInverseBandFrequencies() {
  for (int b = 1; b <= 8; ++b) InvBandFrequencies[b] = 1.0 / OctaveBandFrequencies[b];
}

namespace {

// The mid-frequency coefficients at which the tables are given; 0 and 1 map to themselves.
constexpr std::array<double, 6> Breakpoints = {0.015, 0.06, 0.25, 0.55, 0.8, 0.9};

// Rows follow Breakpoints, columns are bands 1 to 8 counted from 0. Values never fall along a row
// or down a column, so more scattering at mid frequency never gives less in a band.
constexpr double EightBands[6][8] = {{0, 0.002, 0.005, 0.01, 0.02, 0.03, 0.05, 0.08},
                                     {0, 0.005, 0.01, 0.02, 0.1, 0.2, 0.25, 0.3},
                                     {0, 0.005, 0.02, 0.15, 0.35, 0.45, 0.5, 0.53},
                                     {0, 0.01, 0.1, 0.45, 0.65, 0.77, 0.83, 0.85},
                                     {0.01, 0.04, 0.3, 0.73, 0.87, 0.9, 0.92, 0.93},
                                     {0.02, 0.1, 0.7, 0.88, 0.92, 0.95, 0.97, 0.98}};
// Each entry is the mean of two neighbouring columns of EightBands, for example (0.02 + 0.15) / 2
// = 0.085 in the third row. A change there has to be carried over here.
constexpr double FourGroups[6][4] = {{0.001, 0.0075, 0.025, 0.065}, {0.0025, 0.015, 0.15, 0.275},
                                     {0.0025, 0.085, 0.4, 0.515},   {0.005, 0.275, 0.71, 0.84},
                                     {0.025, 0.515, 0.885, 0.925},  {0.06, 0.79, 0.935, 0.975}};
// Each entry is the mean of the middle two bands of its half, not of all four: in the first row
// (0.002 + 0.005) / 2 = 0.0035 and (0.03 + 0.05) / 2 = 0.04.
constexpr double TwoGroups[6][2] = {{0.0035, 0.04}, {0.0075, 0.225}, {0.0125, 0.475},
                                    {0.055, 0.8},   {0.17, 0.91},    {0.4, 0.96}};

// Linear interpolation in s through (0, 0), the six rows of column Column, and (1, 1).
template <std::size_t Columns>
double Interpolate(const double (&Table)[6][Columns], std::size_t Column, double s) {
  s = std::clamp(s, 0.0, 1.0);
  double LowS = 0, LowV = 0;
  // The pass after the last row supplies the end point (1, 1). For band 4 (column 3) and s = 0.4
  // the segment runs from (0.25, 0.15) to (0.55, 0.45) and gives 0.15 + 0.3 * 0.15 / 0.3 = 0.3.
  for (std::size_t Row = 0; Row <= Breakpoints.size(); ++Row) {
    const double HighS = Row < Breakpoints.size() ? Breakpoints[Row] : 1.0;
    const double HighV = Row < Breakpoints.size() ? Table[Row][Column] : 1.0;
    if (s <= HighS) return LowV + (HighV - LowV) * (s - LowS) / (HighS - LowS);
    LowS = HighS;
    LowV = HighV;
  }
  // After the clamp the last pass accepts every number up to 1, so only a NaN arrives here.
  return 1.0;
}

}  // namespace

double ScatteringForBandGroup(TScatterBandOption Option, int Group, float s) {
  switch (Option) {
    case TScatterBandOption::nsBand1:
      return s;
    case TScatterBandOption::nsBand2:
      // Group is clamped at both ends: a negative one reads the first column, one too high the
      // last.
      return Interpolate(TwoGroups, static_cast<std::size_t>(std::clamp(Group, 0, 1)), s);
    case TScatterBandOption::nsBand4:
      return Interpolate(FourGroups, static_cast<std::size_t>(std::clamp(Group, 0, 3)), s);
    case TScatterBandOption::nsBand8:
      break;
  }
  return Interpolate(EightBands, static_cast<std::size_t>(std::clamp(Group, 0, 7)), s);
}

void BandScatteringCoefficients(int First, int Last, TFreqArr& Values, float s) {
  // Bands count from 1 and columns from 0. Entries outside the narrowed range keep their values,
  // and a First above Last writes nothing.
  for (int b = std::max(First, 1); b <= std::min(Last, 8); ++b)
    Values[b] = Interpolate(EightBands, static_cast<std::size_t>(b - 1), s);
}

// ---- reflection-based scattering ----

TReflectionScattering TReflectionScattering::FromRoomModel() {
  TReflectionScattering R;
  R.FEnabled = RoomSetup != nullptr && RoomSetup->DiffractionSurfaces == 1;
  if (RoomData == nullptr) return R;
  const TRoomData& Room = *RoomData;
  if (Room.SpeedOfSound > 0) R.FSoundSpeed = Room.SpeedOfSound;
  // A LastWallIndex of -1 means no walls; the clamp keeps a negative number from turning into a
  // huge size.
  const std::size_t Walls = static_cast<std::size_t>(std::max(Room.LastWallIndex + 1, 0));
  R.FWalls.resize(Walls);
  for (std::size_t w = 0; w < Walls; ++w) {
    TWallSize& Size = R.FWalls[w];
    // A wall beyond the end of an array gets size 0, which later counts as an uncomputable
    // cut-off.
    const float WallWidth = w < WallWidths.size() ? WallWidths[w] : 0.0f;
    const float WallLength = w < WallLengths.size() ? WallLengths[w] : 0.0f;
    const int32_t Direction = w < WallPrincipalDirections.size() ? WallPrincipalDirections[w] : 0;
    // The room's extents across the wall's principal direction: the smaller is its width, the
    // larger its length, as for a wall.
    float RoomWidth = 0, RoomLength = 0;
    if (Direction >= 1 && Direction <= 3) {
      RoomWidth = Room.FractionalSpan[Direction].Smaller;
      RoomLength = Room.FractionalSpan[Direction].Larger;
    }
    // Fractional is tested before Interior below, so a wall that is both takes the room's extents.
    const bool Fractional = w < WallKinds.size() && WallKinds[w] == TWallKind::wkFractional;
    const bool Interior = SurfaceHighlightsOn && SurfaceIsInterior(static_cast<int32_t>(w));
    for (int b = 1; b <= 8; ++b) {
      if (Fractional) {
        Size.Width[b] = RoomWidth;
        Size.Length[b] = RoomLength;
      } else if (Interior) {
        Size.Width[b] = WallWidth;
        Size.Length[b] = WallLength;
      } else {
        // Blends the two sizes by the band's weights: with weights 0.25 and 0.75, a room width of
        // 20 and a wall width of 4 give 5 + 3 = 8.
        Size.Width[b] =
            RoomWidth * Room.BandFraction[b] + WallWidth * Room.BandFractionComplement[b];
        Size.Length[b] =
            RoomLength * Room.BandFraction[b] + WallLength * Room.BandFractionComplement[b];
      }
    }
    if (Fractional) {
      Size.FixedWidth = RoomWidth;
      Size.FixedLength = RoomLength;
    } else if (Interior) {
      Size.FixedWidth = WallWidth;
      Size.FixedLength = WallLength;
    } else {
      Size.FixedWidth =
          RoomWidth * Room.BandFraction16k + WallWidth * Room.BandFraction16kComplement;
      Size.FixedLength =
          RoomLength * Room.BandFraction16k + WallLength * Room.BandFraction16kComplement;
    }
  }
  return R;
}

void TReflectionScattering::SurfaceCutoffFrequencies(const TDiffractionPath& DiffData, int Index,
                                                     TFreqArr& FW, TFreqArr& FL) const {
  // Filled first, so that the early returns for a bad index or unknown wall leave defined values.
  // Index starts at 1 because the entry before it is read too.
  for (int b = 1; b <= 8; ++b) FW[b] = FL[b] = UncomputableCutoff;
  if (Index < 1 || static_cast<std::size_t>(Index) >= DiffData.size()) return;
  const TDiffractionData& Reflection = DiffData[static_cast<std::size_t>(Index)];
  const TWallSize* Size = SizeOf(Reflection.WallNum);
  if (Size == nullptr) return;
  // The segment before the reflection ends at it; the one after starts there.
  const float Da =
      static_cast<float>(DiffData[static_cast<std::size_t>(Index - 1)].WallRecDistance);
  const float Db = static_cast<float>(Reflection.WallRecDistance);
  double g = 0;
  const bool Computable = PathFactor(Da, Db, g);
  for (int b = 1; b <= 8; ++b) Cutoffs(*Size, b, Computable, g, Reflection.CosInc, FW[b], FL[b]);
}

void TReflectionScattering::PathSizeFactors(const TDiffractionPath& DiffData, int Index,
                                            TFreqArr& F) const {
  for (int b = 1; b <= 8; ++b) F[b] = 1.0;
  if (!FEnabled) return;
  TFreqArr FW{}, FL{};
  SurfaceCutoffFrequencies(DiffData, Index, FW, FL);
  for (int b = 1; b <= 8; ++b) {
    const double f = OctaveBandFrequencies[b];
    // The length is applied before the width test, so it still counts in the band where the loop
    // stops. With FW = 300 and FL = 600, 250 Hz gets 250/600 * 250/300 = 0.35, 500 Hz gets 500/600
    // = 0.83 and higher bands stay at 1.
    if (FL[b] > f) F[b] *= f / FL[b];
    // Above the first band that the width no longer limits, the surface is wide enough.
    if (!(FW[b] > f)) break;
    F[b] *= f / FW[b];
  }
}

float TReflectionScattering::DiffractionScatterCoefficient(int32_t Wall, float Frequency, float Da,
                                                           float Db, double Cos) const {
  if (!FEnabled) return 0.0f;
  const TWallSize* Size = SizeOf(Wall);
  // An unknown or sizeless wall scatters fully here, whereas ReflectorEdgeScattering gives 0 for
  // an unknown wall.
  if (Size == nullptr || Size->FixedWidth < 1e-10f || Size->FixedLength < 1e-10f) return 1.0f;
  // Cutoffs with the fixed width and length (every reflection of a ray comes here).
  double FW = UncomputableCutoff, FL = UncomputableCutoff, g = 0;
  // With Da = Db = 10 and a sound speed of 343, g is 1715. A width of 1 at Cos = 1 and a length of
  // 2 give cut-offs of 1715 and about 429, so 500 Hz scatters 1 - 500/1715, about 0.71.
  if (PathFactor(Da, Db, g)) {
    FW = Cutoff(g, Size->FixedWidth * std::fabs(Cos));
    FL = Cutoff(g, Size->FixedLength);
  }
  return static_cast<float>(1.0 - SpecularFactor(Frequency, FW, FL));
}

void TReflectionScattering::ReflectorEdgeScattering(int32_t Wall, uint8_t Kind, int First, float Da,
                                                    float Db, double Cos, int Last,
                                                    TSFreqArr& S) const {
  First = std::max(First, 1);
  Last = std::min(Last, 8);
  for (int b = First; b <= Last; ++b) S[b] = 0.0f;
  const TWallSize* Size = SizeOf(Wall);
  if (!FEnabled || Size == nullptr) return;
  // Kinds 4 and 7 drop the width term, 3 and 6 the length term. A dropped term is passed on as
  // cut-off 0, which lies below every band and so contributes a factor of 1.
  const bool UseWidth = Kind != 4 && Kind != 7;
  const bool UseLength = Kind != 3 && Kind != 6;
  // As a cut-off is g / x^2, a quarter of it equals that of a dimension twice as long. Kind 5 does
  // this to both terms.
  const double WidthScale = (Kind == 1 || Kind == 5) ? 0.25 : 1.0;
  const double LengthScale = (Kind == 2 || Kind == 5) ? 0.25 : 1.0;
  // The path's factor is the same in every band.
  double g = 0;
  const bool Computable = PathFactor(Da, Db, g);
  for (int b = First; b <= Last; ++b) {
    double FW = 0, FL = 0;
    Cutoffs(*Size, b, Computable, g, Cos, FW, FL);
    const double f = OctaveBandFrequencies[b];
    const double Factor =
        SpecularFactor(f, UseWidth ? FW * WidthScale : 0.0, UseLength ? FL * LengthScale : 0.0);
    S[b] = static_cast<float>(1.0 - Factor);
  }
}

}  // namespace telvo
