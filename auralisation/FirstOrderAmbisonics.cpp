/*
 * Finds where the direct sound of a four-channel B-format response arrives from, turns the sound
 * field and renders it for two ears. Create checks the input, runs FindDirectSound on band-passed
 * copies and, if asked, realigns the field to the direction found. Rotate computes X, Y and Z from
 * the reference signals XIni, YIni and ZIni, then refreshes Itx, Ity and Itz, their products with
 * W. BFormatToBinaural takes each sample's direction from these products, so they must match the
 * current X, Y and Z.
 */
#include "auralisation/FirstOrderAmbisonics.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "parameters/QuvFilters.h"

namespace telvo {

namespace {

using Ext = long double;

constexpr double kBandCentres[9] = {0, 62.5, 125, 250, 500, 1000, 2000, 4000, 8000};
constexpr double kDirectLowEdge = 500 / std::numbers::sqrt2;    // Hz
constexpr double kDirectHighEdge = 4000 * std::numbers::sqrt2;  // Hz

// The direct-sound finder's Chebyshev type I band-pass (0.15 dB ripple, 62 dB attenuation,
// stop edges 62.5 Hz and min(rate / 2, 32 kHz)) as sections of the sine-based low-pass to
// band-pass mapping, the odd order's second-order section first.
std::vector<TBandSection> DesignDirectSoundBandPass(double SampleRate) {
  const Ext Pi = std::numbers::pi_v<Ext>;
  const Ext EpsP = std::sqrt(std::pow(10.0L, 0.15L / 10) - 1);
  const Ext EpsS = std::sqrt(std::pow(10.0L, 62.0L / 10) - 1);
  auto Omega = [&](Ext F) { return 2 * Pi * F / SampleRate; };
  const Ext W1 = Omega(kDirectLowEdge), W2 = Omega(kDirectHighEdge);
  const Ext WS1 = Omega(62.5L);
  const Ext WS2 = Omega(std::min<Ext>(SampleRate / 2, 32000));
  // This Alpha gives both pass-band edges the same prototype frequency apart from sign, so W2
  // alone fixes OmegaP below.
  const Ext Alpha = std::sin(W1 + W2) / (std::sin(W1) + std::sin(W2));
  auto Prototype = [&](Ext W) {
    // The prototype frequency grows without bound towards 0 and half the rate, where the sine
    // vanishes. At rates up to 64 kHz WS2 sits at half the rate and gets 1e12, so WS1 decides
    // OmegaS.
    const Ext S = std::sin(W);
    return std::fabs(S) < 1e-12L ? 1e12L : std::fabs((Alpha - std::cos(W)) / S);
  };
  const Ext OmegaP = Prototype(W2);
  const Ext OmegaS = std::min(Prototype(WS1), Prototype(WS2));
  // At 48 kHz OmegaS / OmegaP is about 6.0, so 9.51 / 2.48 = 3.83 rounds up to order 4.
  const int Order = std::max(
      1, static_cast<int>(std::ceil(std::acosh(EpsS / EpsP) / std::acosh(OmegaS / OmegaP))));
  const Ext K = OmegaP * std::sinh(std::asinh(1 / EpsP) / Order);
  std::vector<TBandSection> Sections;
  TBandSection First;
  if (Order % 2 == 1) {
    const Ext G = K / (1 + K);
    First.B[0] = G;
    First.B[2] = -G;
    First.A[1] = -2 * Alpha / (1 + K);
    First.A[2] = (1 - K) / (1 + K);
  } else {
    First.B[0] = std::sqrt(1 / (1 + EpsP * EpsP));  // an even prototype peaks at 1 + ripple
  }
  Sections.push_back(First);
  for (int i = 1; i <= Order / 2; ++i) {
    // Each i stands for one conjugate pole pair. Theta lies between 90 and 180 degrees (112.5 and
    // 157.5 for order 4), so KCos is negative, which keeps the poles stable and Den above 1.
    const Ext Theta = Pi * (Order - 1 + 2 * i) / (2 * Order);
    const Ext KCos = K * std::cos(Theta);
    const Ext Q2 = K * K + std::pow(OmegaP * std::sin(Theta), 2);
    const Ext Den = 1 - 2 * KCos + Q2;
    const Ext G = Q2 / Den;
    TBandSection S;
    S.B[0] = G;
    S.B[2] = -2 * G;
    S.B[4] = G;
    S.A[1] = 4 * Alpha * (KCos - 1) / Den;
    S.A[2] = 2 * (1 + 2 * Alpha * Alpha - Q2) / Den;
    S.A[3] = -4 * Alpha * (KCos + 1) / Den;
    S.A[4] = (1 + 2 * KCos + Q2) / Den;
    Sections.push_back(S);
  }
  return Sections;
}

void RunSections(std::vector<Ext>& Signal, const std::vector<TBandSection>& Sections) {
  for (const TBandSection& S : Sections) {
    // Each section starts from silence and filters the output of the one before it in place; these
    // are its last four internal values, newest first.
    Ext W1 = 0, W2 = 0, W3 = 0, W4 = 0;
    for (Ext& V : Signal) {
      const Ext W = V - S.A[1] * W1 - S.A[2] * W2 - S.A[3] * W3 - S.A[4] * W4;
      V = S.B[0] * W + S.B[1] * W1 + S.B[2] * W2 + S.B[3] * W3 + S.B[4] * W4;
      W4 = W3;
      W3 = W2;
      W2 = W1;
      W1 = W;
    }
  }
}

// Backwards, then forwards: the phase cancels.
std::vector<double> ZeroPhaseBandPass(const std::vector<double>& Src,
                                      const std::vector<TBandSection>& Sections) {
  // The signal goes in reversed and is turned back before the second pass, so it comes out in its
  // original order. Two passes square the gain, so 62 dB of attenuation becomes 124 dB.
  std::vector<Ext> Work(Src.rbegin(), Src.rend());
  RunSections(Work, Sections);
  std::reverse(Work.begin(), Work.end());
  RunSections(Work, Sections);
  return std::vector<double>(Work.begin(), Work.end());
}

}  // namespace

std::unique_ptr<TFirstOrderAmbisonics> TFirstOrderAmbisonics::Create(
    std::span<const double> WSig, std::span<const double> XSig, std::span<const double> YSig,
    std::span<const double> ZSig, double ASamplingRate, int32_t Onset, int32_t Peak, bool ARealign,
    std::string& ErrorText) {
  ErrorText.clear();
  if (XSig.size() != WSig.size() || YSig.size() != WSig.size() || ZSig.size() != WSig.size()) {
    ErrorText = "The four B-format signals differ in length.";
    return nullptr;
  }
  // The band's upper edge, 5657 Hz, must lie below half the rate: 11025 Hz is refused, 16000 Hz
  // accepted. The negated test refuses NaN too.
  if (!(ASamplingRate > 2 * kDirectHighEdge)) {
    ErrorText = "The B-format sampling rate is too low to find the direct sound's direction.";
    return nullptr;
  }
  auto F = std::make_unique<TFirstOrderAmbisonics>();
  F->W.assign(WSig.begin(), WSig.end());
  F->XIni.assign(XSig.begin(), XSig.end());
  F->YIni.assign(YSig.begin(), YSig.end());
  F->ZIni.assign(ZSig.begin(), ZSig.end());
  F->SamplingRate = ASamplingRate;
  F->NSamples = static_cast<int32_t>(F->W.size());
  F->X.assign(F->W.size(), 0);
  F->Y.assign(F->W.size(), 0);
  F->Z.assign(F->W.size(), 0);
  F->PeakSampleNo = Peak;
  F->OnsetSampleNo = Onset;
  // Needs the signals, the rate, NSamples and OnsetSampleNo set above; SetRealign below needs the
  // angles it finds.
  F->FindDirectSound();
  F->Itnorm.assign(F->W.size(), 0);
  F->X = F->XIni;
  F->Y = F->YIni;
  F->Z = F->ZIni;
  F->UpdateIntensity();
  F->SetRealign(ARealign);
  // Rotate may have left the direct-sound angles here; after realigning, the turned signals are
  // the reference, so the field counts as unrotated.
  F->CurrentAzimuth = 0;
  F->CurrentElevation = 0;
  return F;
}

void TFirstOrderAmbisonics::FindDirectSound() {
  const auto Sections = DesignDirectSoundBandPass(SamplingRate);
  const std::vector<double> Wb = ZeroPhaseBandPass(W, Sections),
                            Xb = ZeroPhaseBandPass(XIni, Sections),
                            Yb = ZeroPhaseBandPass(YIni, Sections),
                            Zb = ZeroPhaseBandPass(ZIni, Sections);
  const int64_t Window = static_cast<int64_t>(std::nearbyint(SamplingRate * 0.001));
  // An onset outside the signal reads only what lies inside it.
  const int64_t From = std::clamp<int64_t>(OnsetSampleNo, 0, NSamples);
  const int64_t To = std::min<int64_t>(From + Window, NSamples);
  double Ix = 0, Iy = 0, Iz = 0;
  for (int64_t I = From; I < To; ++I) {
    Ix += Wb[static_cast<size_t>(I)] * Xb[static_cast<size_t>(I)];
    Iy += Wb[static_cast<size_t>(I)] * Yb[static_cast<size_t>(I)];
    Iz += Wb[static_cast<size_t>(I)] * Zb[static_cast<size_t>(I)];
  }
  const double N = std::sqrt(Ix * Ix + Iy * Iy + Iz * Iz);
  FAzimuthDirect = std::atan2(Iy, Ix);
  // Rounding can take S just past 1 or -1, where asin would give NaN. A window with no signal
  // makes S 0 / 0: the azimuth is then 0 and the elevation -90 degrees.
  const double S = Iz / N;
  constexpr double HalfPi = std::numbers::pi / 2;
  FElevationDirect = S > 1 ? HalfPi : (S >= -1 ? std::asin(S) : -HalfPi);
  if (std::isnan(S)) FElevationDirect = -HalfPi;
}

void TFirstOrderAmbisonics::UpdateIntensity() {
  Itx.resize(W.size());
  Ity.resize(W.size());
  Itz.resize(W.size());
  for (size_t I = 0; I < W.size(); ++I) {
    Itx[I] = W[I] * X[I];
    Ity[I] = W[I] * Y[I];
    Itz[I] = W[I] * Z[I];
  }
}

// Turns the field so that a source at the given angles ends up on the positive X axis: for azimuth
// 90 degrees and elevation 0, X becomes YIni and Y becomes -XIni. It starts from the reference
// signals, so repeated calls replace one another instead of adding up.
void TFirstOrderAmbisonics::Rotate(double AzimuthS, double ElevationS) {
  const double Ca = std::cos(AzimuthS), Sa = std::sin(AzimuthS);
  const double Ce = std::cos(ElevationS), Se = std::sin(ElevationS);
  for (size_t I = 0; I < W.size(); ++I) {
    const double Xi = XIni[I], Yi = YIni[I], Zi = ZIni[I];
    X[I] = Ca * Ce * Xi + Sa * Ce * Yi + Se * Zi;
    Y[I] = -Sa * Xi + Ca * Yi;
    Z[I] = -Ca * Se * Xi - Sa * Se * Yi + Ce * Zi;
  }
  UpdateIntensity();
  CurrentAzimuth = AzimuthS;
  CurrentElevation = ElevationS;
}

void TFirstOrderAmbisonics::SetRealign(bool Value) {
  FRealign = Value;
  if (Value) {
    Rotate(FAzimuthDirect, FElevationDirect);
    // The turned signals become the reference, so later Rotate angles are relative to the direct
    // sound.
    XIni = X;
    YIni = Y;
    ZIni = Z;
  } else {
    X = XIni;
    Y = YIni;
    Z = ZIni;
  }
}

void TFirstOrderAmbisonics::GetIntensityBand(int32_t Band, std::vector<double>& Itfx,
                                             std::vector<double>& Itfy,
                                             std::vector<double>& Itfz) const {
  if (Band <= 0 || Band > 8) {
    Itfx = Itx;
    Itfy = Ity;
    Itfz = Itz;
    return;
  }
  // The four channels run side by side through the filter.
  const std::span<const double> Src[4] = {W, X, Y, Z};
  std::vector<std::vector<double>> Bands(4, std::vector<double>(W.size()));
  BandFilterSignals(Src, Bands, false, kBandCentres[Band], SamplingRate);
  const std::vector<double>& Wb = Bands[0];
  const std::vector<double>& Xb = Bands[1];
  const std::vector<double>& Yb = Bands[2];
  const std::vector<double>& Zb = Bands[3];
  Itfx.resize(W.size());
  Itfy.resize(W.size());
  Itfz.resize(W.size());
  // The products are taken after filtering, since filtering the broadband products would not give
  // the band's own intensity.
  for (size_t I = 0; I < W.size(); ++I) {
    Itfx[I] = Wb[I] * Xb[I];
    Itfy[I] = Wb[I] * Yb[I];
    Itfz[I] = Wb[I] * Zb[I];
  }
}

void TFirstOrderAmbisonics::BFormatToBinaural(TReadPlainHRTF& ReadPlainHRTF,
                                              std::vector<double>& Binaural_Left,
                                              std::vector<double>& Binaural_Right) const {
  const size_t Points =
      static_cast<size_t>(ReadPlainHRTF.UnfilteredBankInfo.PointsPerInputHRTFUsed);
  Binaural_Left.assign(W.size() + Points, 0);
  Binaural_Right.assign(W.size() + Points, 0);
  const std::vector<double>& Bank = ReadPlainHRTF.FilterBank;
  const std::vector<double>& Average = ReadPlainHRTF.AverageHRTF;
  for (size_t N = 0; N < W.size(); ++N) {
    if (W[N] == 0) continue;  // nothing to render from this sample
    const double Ix = Itx[N], Iy = Ity[N], Iz = Itz[N];
    const double Magnitude = std::sqrt(Ix * Ix + Iy * Iy + Iz * Iz);
    // D is 1 when X^2 + Y^2 + Z^2 = 2 W^2: for W = 1 and X = sqrt(2), Magnitude is sqrt(2), Den is
    // 2 and D = 2 / 2. It is 0 when X, Y and Z are all zero.
    const double Den = (X[N] * X[N] + Y[N] * Y[N] + Z[N] * Z[N]) * 0.5 + W[N] * W[N];
    const double D = std::clamp(Den > 0 ? std::numbers::sqrt2 * Magnitude / Den : 0.0, 0.0, 1.0);
    // The square roots keep the energy: D = 0.64 gives 0.8 W and 0.6 W, whose squares add up to
    // W^2.
    const double Directional = W[N] * std::sqrt(D), Diffuse = W[N] * std::sqrt(1 - D);
    if (Directional != 0) {
      // Directional is nonzero only if Magnitude is, so this division is defined.
      const double Elevation = std::asin(std::clamp(Iz / Magnitude, -1.0, 1.0));
      ReadPlainHRTF.SetFilterIndexes(static_cast<float>(std::atan2(Iy, Ix)),
                                     static_cast<float>(Elevation));
      const size_t L = static_cast<size_t>(ReadPlainHRTF.FilterStartIndexLeftEar);
      const size_t R = static_cast<size_t>(ReadPlainHRTF.FilterStartIndexRightEar);
      for (size_t K = 0; K < Points; ++K) {
        Binaural_Left[N + K] += Directional * Bank[L + K];
        Binaural_Right[N + K] += Directional * Bank[R + K];
      }
    }
    if (Diffuse != 0)
      for (size_t K = 0; K < Points; ++K) {
        // The diffuse part has no direction, so both ears get the same average response.
        Binaural_Left[N + K] += Diffuse * Average[K];
        Binaural_Right[N + K] += Diffuse * Average[K];
      }
  }
}

}  // namespace telvo
