#pragma once
// Scattering per octave band: a surface's mid-frequency scattering coefficient expanded into the
// bands (or groups of bands) by a fixed table, and the size-dependent scattering of finite
// surfaces that reflect a path (reflection-based scattering): a small surface, seen from far, at
// a low frequency, reflects less of the sound specularly than a large one.
//
// TReflectionScattering packs what the size-dependent routines read of the room (the widths and
// lengths per wall and band, the switch of the room set-up, the speed of sound) once per run, so
// that worker threads read no global and the room model may change during the run.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "calc/RayProcs.h"
#include "core/Records.h"
#include "room/RoomData.h"
#include "room/RoomSetupRecord.h"

namespace telvo {

// 1 / the nominal frequency of bands 1..8 (63 .. 8000 Hz).
extern TFreqArr InvBandFrequencies;
void InitInverseBandFrequencies();

// The table value of band group Group (0-based) at the mid-frequency coefficient s: eight single
// bands, four pairs, two halves, or (nsBand1) s itself. A group outside the option's range
// counts as its last group.
double ScatteringForBandGroup(TScatterBandOption Option, int Group, float s);
// Values[b] for the bands b = First..Last (1..8) from the eight-band table.
void BandScatteringCoefficients(int First, int Last, TFreqArr& Values, float s);

// A cut-off frequency that cannot be computed (a surface of no width or length, a path of no
// length) counts as this high: the band is scattered as far as the other term allows.
inline constexpr double UncomputableCutoff = 2000000.0;

class TReflectionScattering {
 public:
  // Packs the assigned room's walls (kinds, principal directions, widths and lengths, the interior
  // flags), the room's band weights and the set-up's switch.
  static TReflectionScattering FromRoomModel();

  // Reflection-based scattering is switched on in the room set-up.
  bool Enabled() const { return FEnabled; }

  // The width and length cut-off frequencies of reflection Index of a path, per band.
  void SurfaceCutoffFrequencies(const TDiffractionPath& DiffData, int Index, TFreqArr& FW,
                                TFreqArr& FL) const;
  // The share of reflection Index of a path that stays specular, per band (1 when switched off).
  void PathSizeFactors(const TDiffractionPath& DiffData, int Index, TFreqArr& F) const;
  // The scattering coefficient of Wall at Frequency for paths of Da and Db metres before and after
  // the reflection, Cos the cosine of incidence (0 when switched off).
  float DiffractionScatterCoefficient(int32_t Wall, float Frequency, float Da, float Db,
                                      double Cos) const;
  // The same for the bands First..Last, in S; bands outside the range are left as they were.
  // Inline: the late rays ask it at nearly every strike.
  void ReflectionBasedScattering(int32_t Wall, int First, int Last, float Da, float Db, double Cos,
                                 TSFreqArr& S) const {
    First = std::max(First, 1);
    Last = std::min(Last, 8);
    const TWallSize* Size = SizeOf(Wall);
    if (!FEnabled || Size == nullptr) {
      for (int b = First; b <= Last; ++b) S[b] = 0.0f;
      return;
    }
    double g = 0;
    const bool Computable = PathFactor(Da, Db, g);
    for (int b = First; b <= Last; ++b) {
      const double f = OctaveBandFrequencies[b];
      // SpecularFactor of the two cut-offs, a term at a time.
      const double Factor = Computable ? SpecularTerm(f, g, Size->Width[b] * std::fabs(Cos)) *
                                             SpecularTerm(f, g, Size->Length[b])
                                       : SpecularFactor(f, UncomputableCutoff, UncomputableCutoff);
      S[b] = static_cast<float>(1.0 - Factor);
    }
  }
  // The same for a reflector panel whose edge kind Kind drops or weights one of the two terms.
  void ReflectorEdgeScattering(int32_t Wall, uint8_t Kind, int First, float Da, float Db,
                               double Cos, int Last, TSFreqArr& S) const;

 private:
  struct TWallSize {
    TSFreqArr Width{}, Length{};  // per band
    float FixedWidth = 0, FixedLength = 0;
  };
  // The factor g = c Da Db / (Da + Db) of a path of Da and Db metres; False when Da + Db is no
  // length.
  bool PathFactor(float Da, float Db, double& g) const {
    const double Sum = static_cast<double>(Da) + Db;
    if (!(Sum > 0)) return false;
    g = static_cast<double>(Da) * Db / Sum * FSoundSpeed;
    return true;
  }
  // The cut-off g / x^2, or UncomputableCutoff when x is no length.
  static double Cutoff(double g, double x) {
    const double Square = x * x;
    if (!(Square > 0) || !std::isfinite(g / Square)) return UncomputableCutoff;
    return g / Square;
  }
  // fw and fl of one band of one wall for the path's factor g (UncomputableCutoff where they
  // cannot be computed, or everywhere when the path is not Computable).
  static void Cutoffs(const TWallSize& Size, int Band, bool Computable, double g, double Cos,
                      double& FW, double& FL) {
    if (!Computable) {
      FW = FL = UncomputableCutoff;
      return;
    }
    FW = Cutoff(g, Size.Width[Band] * std::fabs(Cos));
    FL = Cutoff(g, Size.Length[Band]);
  }
  // The specular share of one band of frequency f: each term counts while its cut-off lies above
  // the band.
  static double SpecularFactor(double f, double FW, double FL) {
    return (FW > f ? f / FW : 1.0) * (FL > f ? f / FL : 1.0);
  }
  // One term of SpecularFactor, for the cut-off Cutoff(g, x). Most paths have their cut-offs far
  // below the band: where g lies below f x^2 by more than the rounding of the products, g / x^2
  // would round to f or less and the term is 1, the same number without the division.
  static double SpecularTerm(double f, double g, double x) {
    const double Square = x * x;
    // Above 1e-290 (and f >= 1) f x^2 is a normal number, each rounding at most 2^-53 relative.
    if (Square >= 1e-290 && f >= 1 && g <= f * Square * (1 - 1e-6)) return 1.0;
    const double F = Cutoff(g, x);
    return F > f ? f / F : 1.0;
  }
  const TWallSize* SizeOf(int32_t Wall) const {
    if (Wall < 0 || static_cast<std::size_t>(Wall) >= FWalls.size()) return nullptr;
    return &FWalls[static_cast<std::size_t>(Wall)];
  }

  bool FEnabled = false;
  double FSoundSpeed = 343.0;
  std::vector<TWallSize> FWalls;
};

}  // namespace telvo
