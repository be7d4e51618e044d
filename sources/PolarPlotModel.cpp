/*
 * Keeps two polar cuts of levels per band, redraws the free points after an edit, and converts
 * between the cuts and a full balloon record. Interpolate reads the fixed flags and changes only
 * free points, so the setters store value and flag before it runs. The mirror commands copy levels
 * together with flags and then redraw, while the flips just swap both. LoadRecord reads the cuts
 * at the same grid azimuths where BuildDirectivityData places them.
 */
#include "sources/PolarPlotModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "core/MathHelpers.h"
#include "sources/DirectivityConversions.h"

namespace telvo {

TPolarPlotModel::TPolarPlotModel() {
  for (TFlags& F : EF) F[0] = F[18] = true;
}

// K collects the fixed indices in rising order, plus a closing one 36 higher, and neighbours in K
// are joined by straight lines. An elevation cut with a free front gets no closing entry, so
// points before its first and after its last fixed one keep their levels.
void TPolarPlotModel::Interpolate(TCut& Cut, const TFlags& Fixed, bool Elevation) {
  std::vector<int> K;
  for (int I = 0; I < 36; ++I)
    if (Fixed[static_cast<size_t>(I)]) K.push_back(I);
  if (Elevation) {
    // The front closes the circle of the elevation cut.
    if (Fixed[0]) K.push_back(36);
    if (K.size() < 2) return;
  } else {
    if (K.empty() || K.size() == 36) return;
    if (K.size() == 1) {
      Cut.fill(Cut[static_cast<size_t>(K[0])]);
      return;
    }
    K.push_back(K[0] + 36);
  }
  for (size_t I = 0; I + 1 < K.size(); ++I) {
    const int D = K[I], C = K[I + 1];
    const double From = Cut[static_cast<size_t>(D % 36)], To = Cut[static_cast<size_t>(C % 36)];
    // With azimuth points 6 and 30 fixed at 0 and -6 dB, K is 6, 30, 42. Between 30 and 42, P = 36
    // writes point 0 with -6 + 6 * 6 / 12 = -3 dB.
    for (int P = D + 1; P < C; ++P)
      Cut[static_cast<size_t>(P % 36)] = From + (To - From) * (P - D) / (C - D);
  }
}

void TPolarPlotModel::InterpolateAzimuthCut(int B) { Interpolate(A[Band(B)], AF[Band(B)], false); }
void TPolarPlotModel::InterpolateElevationCut(int B) { Interpolate(E[Band(B)], EF[Band(B)], true); }

void TPolarPlotModel::ShareFrontAndBack(size_t B) {
  E[B][0] = A[B][0];
  E[B][18] = A[B][18];
}

void TPolarPlotModel::SetAzimuthValue(int K, int B, double Value) {
  A[Band(B)][Idx(K)] = Value;
  SetAzimuthFixed(K, B, true);
}

// The azimuth cut is redrawn first because that may move its front and back, which the elevation
// cut then takes over before its own lines are drawn.
void TPolarPlotModel::SetAzimuthFixed(int K, int B, bool Fixed) {
  AF[Band(B)][Idx(K)] = Fixed;
  InterpolateAzimuthCut(B);
  ShareFrontAndBack(Band(B));
  InterpolateElevationCut(B);
}

void TPolarPlotModel::SetElevationValue(int K, int B, double Value) {
  E[Band(B)][Idx(K)] = Value;
  EF[Band(B)][Idx(K)] = true;
  InterpolateElevationCut(B);
  if (Idx(K) == 18) {
    A[Band(B)][18] = E[Band(B)][18];
    AF[Band(B)][18] = true;
    InterpolateAzimuthCut(B);
  }
}

void TPolarPlotModel::SetElevationFixed(int K, int B, bool Fixed) {
  EF[Band(B)][Idx(K)] = Fixed;
  if (Idx(K) == 18) {
    AF[Band(B)][18] = Fixed;
    A[Band(B)][18] = E[Band(B)][18];
    InterpolateAzimuthCut(B);
  }
  InterpolateElevationCut(B);
}

namespace {

// k -> j: value and fixed flag of k copied to j.
template <class TCut, class TFlags>
void CopyPoint(TCut& Cut, TFlags& Flags, int From, int To) {
  Cut[static_cast<size_t>(To)] = Cut[static_cast<size_t>(From)];
  Flags[static_cast<size_t>(To)] = Flags[static_cast<size_t>(From)];
}
template <class TCut, class TFlags>
void SwapPoints(TCut& Cut, TFlags& Flags, int K, int J) {
  std::swap(Cut[static_cast<size_t>(K)], Cut[static_cast<size_t>(J)]);
  std::swap(Flags[static_cast<size_t>(K)], Flags[static_cast<size_t>(J)]);
}
// Front half onto the back half: k -> 18-k (k = 0..9), 36-j -> 18+j (j = 1..9).
template <class TCut, class TFlags>
void FrontOntoBack(TCut& Cut, TFlags& Flags) {
  for (int K = 0; K <= 9; ++K) CopyPoint(Cut, Flags, K, 18 - K);
  for (int J = 1; J <= 9; ++J) CopyPoint(Cut, Flags, 36 - J, 18 + J);
}
template <class TCut, class TFlags>
void FrontBackSwap(TCut& Cut, TFlags& Flags) {
  // The loops stop short of the sides, points 9 and 27; running on past them would swap the pairs
  // back.
  for (int K = 0; K <= 8; ++K) SwapPoints(Cut, Flags, K, 18 - K);
  for (int K = 19; K <= 26; ++K) SwapPoints(Cut, Flags, K, 54 - K);
}

}  // namespace

void TPolarPlotModel::LeftToRight() {
  for (size_t B = 0; B < 8; ++B) {
    for (int K = 1; K <= 18; ++K) CopyPoint(A[B], AF[B], K, 36 - K);
    Interpolate(A[B], AF[B], false);
  }
}

void TPolarPlotModel::RightToLeft() {
  // After the flip the right half's levels stand on the left, and LeftToRight copies them back;
  // the old left half is lost.
  FlipLeftRight();
  LeftToRight();
}

void TPolarPlotModel::BottomToTop() {
  for (size_t B = 0; B < 8; ++B) {
    for (int K = 1; K <= 18; ++K) CopyPoint(E[B], EF[B], 36 - K, K);
    Interpolate(E[B], EF[B], true);
  }
}

void TPolarPlotModel::TopToBottom() {
  FlipUpDown();
  BottomToTop();
}

void TPolarPlotModel::FrontToBack() {
  for (size_t B = 0; B < 8; ++B) {
    // Fixed first, since FrontOntoBack copies the front's flag to the back; a free front could be
    // moved by the azimuth redraw while the elevation cut kept its level.
    AF[B][0] = AF[B][18] = true;
    FrontOntoBack(A[B], AF[B]);
    Interpolate(A[B], AF[B], false);
    FrontOntoBack(E[B], EF[B]);
    Interpolate(E[B], EF[B], true);
  }
}

void TPolarPlotModel::BackToFront() {
  FlipFrontBack();
  FrontToBack();
}

void TPolarPlotModel::TopToLeft() {
  for (size_t B = 0; B < 8; ++B) {
    for (int K = 1; K <= 18; ++K) {
      A[B][static_cast<size_t>(K)] = E[B][static_cast<size_t>(K)];
      AF[B][static_cast<size_t>(K)] = EF[B][static_cast<size_t>(K)];
    }
    Interpolate(A[B], AF[B], false);
  }
}

void TPolarPlotModel::RevolveLeft() {
  // The left half goes onto the bottom, then the two mirrors fill the right and the top: A point 3
  // reaches E point 33, then A 33 and E 3.
  for (size_t B = 0; B < 8; ++B)
    for (int K = 1; K <= 18; ++K) {
      E[B][static_cast<size_t>(36 - K)] = A[B][static_cast<size_t>(K)];
      EF[B][static_cast<size_t>(36 - K)] = AF[B][static_cast<size_t>(K)];
    }
  LeftToRight();
  BottomToTop();
}

void TPolarPlotModel::FlipLeftRight() {
  for (size_t B = 0; B < 8; ++B)
    for (int K = 1; K <= 17; ++K) SwapPoints(A[B], AF[B], K, 36 - K);
}

void TPolarPlotModel::FlipUpDown() {
  for (size_t B = 0; B < 8; ++B)
    for (int K = 1; K <= 17; ++K) SwapPoints(E[B], EF[B], K, 36 - K);
}

void TPolarPlotModel::FlipFrontBack() {
  for (size_t B = 0; B < 8; ++B) {
    FrontBackSwap(A[B], AF[B]);
    FrontBackSwap(E[B], EF[B]);
  }
}

// With Dest 0 the source band passes through the loop as well. Levels are rounded to single
// precision, and the flags come along so that the redraw uses the source's fixed points.
void TPolarPlotModel::CopyBand(int Source, int Dest) {
  const size_t S = Band(Source);
  for (int D = 1; D <= 8; ++D) {
    if (Dest != 0 && D != Dest) continue;
    const size_t T = Band(D);
    for (size_t K = 0; K < 36; ++K) {
      A[T][K] = static_cast<float>(A[S][K]);
      E[T][K] = static_cast<float>(E[S][K]);
      AF[T][K] = AF[S][K];
      EF[T][K] = EF[S][K];
    }
    InterpolateAzimuthCut(D);
    InterpolateElevationCut(D);
  }
}

TDirectionalSourceData TPolarPlotModel::BuildDirectivityData(bool IsVertical, bool IsNatural) const {
  TDirectionalSourceData D{};
  D.Header.RefDistance = 1;
  D.Header.IsVertical = IsVertical;
  D.Header.IsNatural = IsNatural;
  const double Rad = std::numbers::pi / 180;
  for (size_t B = 0; B < 8; ++B)
    for (int V = 0; V <= 18; ++V) {
      const size_t Front = static_cast<size_t>(V), Back = static_cast<size_t>(36 - V);
      // The four half-plane cuts at the grid azimuths -180, -90, 0 and +90.
      const std::array<double, 4> L =
          V == 0 ? std::array<double, 4>{A[B][0], A[B][0], A[B][0], A[B][0]}
                 : std::array<double, 4>{E[B][Back % 36], A[B][Back % 36], E[B][Front], A[B][Front]};
      // R lifts the lowest of the four levels to a radius of 99, so the ellipse below works on
      // positive radii even for negative levels.
      const double R = 99 - std::min({10000.0, L[0], L[1], L[2], L[3]});
      for (size_t I = 0; I < 4; ++I) {
        // P and Q are the squared half-axes of a quarter ellipse: J = 0 returns the first level, J
        // = 9 the second. For levels 0 and -10, with -10 the lowest, R = 109, P = 11881, Q = 9801,
        // and J = 3 gives about 106.22 - 109 = -2.78 dB.
        const double P = std::pow(R + L[I], 2), Q = std::pow(R + L[(I + 1) % 4], 2);
        for (int J = 0; J <= 9; ++J) {
          const double Cos = std::cos(10 * J * Rad);
          D.DirData[9 * I + static_cast<size_t>(J)][18 - V][B] =
              static_cast<float>(std::sqrt(P * Q / (P - (P - Q) * Cos * Cos)) - R);
        }
      }
    }
  return D;
}

TDirectionalSourceData TPolarPlotModel::FileRecord(bool IsVertical, bool IsNatural) const {
  TDirectionalSourceData D = BuildDirectivityData(IsVertical, IsNatural);
  D.Header.Power = CalcBandPowers(D);
  for (int B = 1; B <= 8; ++B) D.Header.SPLOnAxisAt10m[B] = GridLevel(D, 18, 18, B) - 20;
  return D;
}

void TPolarPlotModel::LoadRecord(const TDirectionalSourceData& Data) {
  // A record referred to 10 m gains 20 dB here; RefDistance must be above zero.
  const double Shift = 20 * std::log10(static_cast<double>(Data.Header.RefDistance));
  for (size_t B = 0; B < 8; ++B) {
    // L(azimuth index, elevation index) at 1 m.
    auto L = [&](int Az, int El) { return Data.DirData[Az][El][B] + Shift; };
    for (int V = 1; V <= 18; ++V) {
      const int El = 18 - V;
      E[B][static_cast<size_t>(V)] = L(18, El);
      A[B][static_cast<size_t>(36 - V) % 36] = L(9, El);
      E[B][static_cast<size_t>(36 - V) % 36] = L(36, El);
      A[B][static_cast<size_t>(V)] = L(27, El);
    }
    A[B][0] = E[B][0] = L(9, 18);
    AF[B].fill(true);
    EF[B].fill(true);
  }
}

void TPolarPlotModel::Shift(size_t B, double By) {
  for (size_t K = 0; K < 36; ++K) {
    A[B][K] += static_cast<float>(By);
    E[B][K] += static_cast<float>(By);
  }
}

void TPolarPlotModel::CalibrateOnAxis(const TSFreqArr& Values, double RefDistance) {
  // For 90 dB wanted at 10 m and a front of 100 dB at 1 m, the shift is 20 + 90 - 100 = 10 dB.
  for (int B = 1; B <= 8; ++B)
    Shift(Band(B), 20 * Log10OrFloor(RefDistance) + Values[B] - A[Band(B)][0]);
}

void TPolarPlotModel::CalibrateTotalPower(const TSFreqArr& Values, bool IsVertical, bool IsNatural) {
  // One pass is enough: a uniform shift leaves R + L in the balloon unchanged, so the power level
  // moves by the same number of decibels.
  const TSFreqArr Power = CalcBandPowers(BuildDirectivityData(IsVertical, IsNatural));
  for (int B = 1; B <= 8; ++B) Shift(Band(B), static_cast<double>(Values[B]) - Power[B]);
}

double TPolarPlotModel::LargestLevel(const std::array<bool, 9>& Bands) const {
  double Top = -1e20;
  for (int B = 1; B <= 8; ++B)
    if (Bands[static_cast<size_t>(B)])
      for (size_t K = 0; K < 36; ++K) Top = std::max({Top, A[Band(B)][K], E[Band(B)][K]});
  return Top;
}

}  // namespace telvo
