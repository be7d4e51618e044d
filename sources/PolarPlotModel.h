#pragma once
// What the directivity plot editor edits: per octave band a horizontal (azimuth) and a vertical
// (elevation) polar cut of 36 levels in 10-degree steps, index 0 the front and 18 the back,
// shared by both cuts. Typed points are fixed; the points between fixed ones follow straight
// lines in dB round the circle. The cuts become a full .So8 balloon by elliptic interpolation
// between the four half-plane cuts.

#include <array>
#include <string>

#include "core/Records.h"
#include "sources/DirectivityFiles.h"

namespace telvo {

inline constexpr int PolarCutPoints = 36;

class TPolarPlotModel {
 public:
  TPolarPlotModel();

  // Levels and fixed flags; K 0 .. 35 (the angle 10 K), B 1 .. 8.
  double Azimuth(int K, int B) const { return A[Band(B)][Idx(K)]; }
  double Elevation(int K, int B) const { return E[Band(B)][Idx(K)]; }
  bool AzimuthFixed(int K, int B) const { return AF[Band(B)][Idx(K)]; }
  bool ElevationFixed(int K, int B) const { return EF[Band(B)][Idx(K)]; }

  void InterpolateAzimuthCut(int B);
  void InterpolateElevationCut(int B);

  // A value typed into the azimuth grid (K 0 .. 35) or the elevation grid (K 1 .. 35), and a
  // click on a Fixed box; each fixes or frees the point and re-draws the lines between.
  void SetAzimuthValue(int K, int B, double Value);
  void SetAzimuthFixed(int K, int B, bool Fixed);
  void SetElevationValue(int K, int B, double Value);
  void SetElevationFixed(int K, int B, bool Fixed);

  // The mirror commands, for every band.
  void LeftToRight();
  void RightToLeft();
  void BottomToTop();
  void TopToBottom();
  void FrontToBack();
  void BackToFront();
  void TopToLeft();
  void RevolveLeft();
  // The flips, for every band.
  void FlipLeftRight();
  void FlipUpDown();
  void FlipFrontBack();
  // Copies band Source to band Dest (0: every band) and re-draws the lines there.
  void CopyBand(int Source, int Dest);

  // The full balloon the cuts imply, at 1 m.
  TDirectionalSourceData BuildDirectivityData(bool IsVertical, bool IsNatural) const;
  // The record a file is written from: the balloon with its powers and on-axis levels at 10 m.
  TDirectionalSourceData FileRecord(bool IsVertical, bool IsNatural) const;
  // Takes the cuts from a record (levels referred to 1 m), every point fixed.
  void LoadRecord(const TDirectionalSourceData& Data);

  // Shifts each band so that its front reads Values[B] at RefDistance metres.
  void CalibrateOnAxis(const TSFreqArr& Values, double RefDistance);
  // Shifts each band so that its sound power level reads Values[B].
  void CalibrateTotalPower(const TSFreqArr& Values, bool IsVertical, bool IsNatural);

  // The largest level of both cuts over the bands marked in Bands (1 .. 8); -1e20 for none.
  double LargestLevel(const std::array<bool, 9>& Bands) const;

 private:
  using TCut = std::array<double, PolarCutPoints>;
  using TFlags = std::array<bool, PolarCutPoints>;
  static size_t Band(int B) { return static_cast<size_t>(B - 1); }
  static size_t Idx(int K) { return static_cast<size_t>(((K % 36) + 36) % 36); }
  static void Interpolate(TCut& Cut, const TFlags& Fixed, bool Elevation);
  // The front and the back belong to both cuts: the elevation cut follows the azimuth cut.
  void ShareFrontAndBack(size_t B);
  void Shift(size_t B, double By);

  std::array<TCut, 8> A{}, E{};
  std::array<TFlags, 8> AF{}, EF{};
};

}  // namespace telvo
