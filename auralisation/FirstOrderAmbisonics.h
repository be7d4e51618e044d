#pragma once
// One first-order B-format impulse response (W, X, Y, Z): its intensity per sample, broadband or
// per octave band, the direction of its direct sound, rotation of the sound field (optionally
// realigned so that the direct sound comes from the front) and rendering to two ears with a
// plain HRTF set.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "auralisation/ReadPlainHRTF.h"

namespace telvo {

class TFirstOrderAmbisonics {
 public:
  // Null with ErrorText set when the four signals differ in length or the rate is too low for
  // the direct-sound band-pass (its upper pass edge is 5657 Hz).
  static std::unique_ptr<TFirstOrderAmbisonics> Create(
      std::span<const double> WSig, std::span<const double> XSig, std::span<const double> YSig,
      std::span<const double> ZSig, double ASamplingRate, int32_t Onset, int32_t Peak,
      bool ARealign, std::string& ErrorText);

  // Turns the reference field by azimuth, then elevation (radians); rotating by the direct
  // sound's own angles brings it onto the +x axis.
  void Rotate(double AzimuthS, double ElevationS);
  void SetRealign(bool Value);
  bool Realign() const { return FRealign; }
  double AzimuthDirect() const { return FAzimuthDirect; }
  double ElevationDirect() const { return FElevationDirect; }

  // Band 0: the broadband intensity; 1..8: the intensity of the octave band 62.5 .. 8000 Hz.
  void GetIntensityBand(int32_t Band, std::vector<double>& Itfx, std::vector<double>& Itfy,
                        std::vector<double>& Itfz) const;

  // The directional part of each sample through the HRTF of its intensity direction, the rest
  // through the set's diffuse-field average. Outputs are NSamples + the HRTF length long.
  void BFormatToBinaural(TReadPlainHRTF& ReadPlainHRTF, std::vector<double>& Binaural_Left,
                         std::vector<double>& Binaural_Right) const;

  std::vector<double> W, X, Y, Z;
  double SamplingRate = 0;
  std::vector<double> Itx, Ity, Itz;
  std::vector<double> Itnorm;
  int32_t NSamples = 0;
  int32_t PeakSampleNo = 0, OnsetSampleNo = 0;
  std::vector<double> XIni, YIni, ZIni;
  double CurrentAzimuth = 0, CurrentElevation = 0;

 private:
  void FindDirectSound();
  void UpdateIntensity();

  double FAzimuthDirect = 0, FElevationDirect = 0;
  bool FRealign = false;
};

}  // namespace telvo
