#include "auralisation/SphericalHead.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/FileHelpers.h"
#include "parameters/QuvFilters.h"
#include "parameters/SpectralRoutines.h"

namespace telvo {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr std::complex<double> I1{0, 1};

// Above this share of half the rate the responses fade out, as behind a measurement's
// anti-aliasing filter; a hard edge at half the rate would ring before the onset.
constexpr double BandLimitStart = 18000.0 / 22050.0;

// Where the azimuth and elevation of a text set point: x to the front, y to the left ear, z up.
void SourceDirection(double Azimuth, double Elevation, double& X, double& Y, double& Z) {
  const double Az = Azimuth * Pi / 180, El = Elevation * Pi / 180;
  X = std::cos(El) * std::cos(Az);
  Y = -std::cos(El) * std::sin(Az);
  Z = std::sin(El);
}

std::string KeywordLines(bool Symmetry, int32_t SampleRate, int32_t Points,
                         const std::vector<int32_t>& Azimuths) {
  std::string S = fmt::format("Symmetry {}\r\nSampleRate {}\r\nPointsPerHRTF {}\r\nElevDiv {}\r\n",
                              Symmetry ? "YES" : "NO", SampleRate, Points, Azimuths.size());
  for (size_t E = 0; E < Azimuths.size(); ++E)
    S += fmt::format("Elev{}AzDiv {}\r\n", E + 1, Azimuths[E]);
  return S + "PointsInHeadPhoneFilter 0\r\n";
}

std::string WriteText(const std::string& FileName, const std::string& Text) {
  std::string Error;
  if (ReplaceFileAtomically(FileName, Text, Error) != TReplaceFileResult::Replaced)
    return "The HRTF set " + FileName + " could not be written: " + Error;
  return {};
}

}  // namespace

std::complex<double> SphereSurfacePressure(double KA, double CosTheta) {
  if (!(KA > 0)) return 1.0;
  // Time dependence e^(-i w t) inside: the surface pressure is
  // i / (ka)^2 x sum over m of i^m (2m + 1) P_m(cos g) / h_m'(ka), g the angle between the
  // wave's travel and the point (cos g = -CosTheta), h_m the outgoing spherical Hankel function.
  const double X = KA, C = -CosTheta;
  const std::complex<double> E = std::exp(I1 * X);
  std::complex<double> HPrev = -I1 * E / X;                // h_0
  std::complex<double> H = -E * (1.0 / X + I1 / (X * X));  // h_1
  double PPrev = 1, P = C;                                 // P_0, P_1
  std::complex<double> Sum = 1.0 / -H;                     // m = 0: P_0 / h_0', h_0' = -h_1
  std::complex<double> IPower = 1;
  for (int M = 1; M < 100000; ++M) {
    IPower *= I1;
    const std::complex<double> Derivative = HPrev - (M + 1.0) / X * H;  // h_m'
    const std::complex<double> Term = IPower * (2.0 * M + 1) * P / Derivative;
    if (!std::isfinite(Term.real()) || !std::isfinite(Term.imag())) break;
    Sum += Term;
    // Beyond m = ka the terms fall faster than geometrically.
    if (M > X + 2 && std::abs(Term) < 1e-15 * std::abs(Sum)) break;
    const std::complex<double> HNext = (2.0 * M + 1) / X * H - HPrev;
    HPrev = H;
    H = HNext;
    const double PNext = ((2.0 * M + 1) * C * P - M * PPrev) / (M + 1);
    PPrev = P;
    P = PNext;
  }
  // Into the FFT's convention, e^(+i w t).
  return std::conj(I1 / (X * X) * Sum);
}

void SphericalHeadResponses(const TSphericalHead& Head, double Azimuth, double Elevation,
                            std::vector<double>& Left, std::vector<double>& Right) {
  int Exponent = 0;
  const int32_t L = GetNextPowerOf2(std::max(64, 4 * Head.Points), Exponent);
  const int32_t Bins = L / 2 + 1;
  double X = 0, Y = 0, Z = 0;
  SourceDirection(Azimuth, Elevation, X, Y, Z);
  // The ears lie on the y axis: the cosine of the angle between an ear and the source is +-y.
  const double CosTheta[2] = {Y, -Y};
  TComplexMatrix Spectra(2, Bins);
  for (int32_t B = 0; B < Bins; ++B) {
    const double F = static_cast<double>(B) * Head.SampleRate / L;
    const double KA = 2 * Pi * F / Head.SoundSpeed * Head.Radius;
    const double Share = static_cast<double>(B) / (Bins - 1);
    const double Fade =
        Share <= BandLimitStart
            ? 1.0
            : 0.5 + 0.5 * std::cos(Pi * (Share - BandLimitStart) / (1 - BandLimitStart));
    const std::complex<double> Delay = std::polar(Fade, -2 * Pi * F * Head.Delay);
    for (int Ear = 0; Ear < 2; ++Ear)
      Spectra(Ear, B) = SphereSurfacePressure(KA, CosTheta[Ear]) * Delay;
  }
  TRealMatrix Responses;
  InverseRealFFT(Responses, Spectra);
  // A short fade at the end of the kept samples, where only the last of the creeping waves is.
  const int32_t FadeLength = std::max(1, Head.Points / 10);
  for (int Ear = 0; Ear < 2; ++Ear) {
    std::vector<double>& Out = Ear == 0 ? Left : Right;
    Out.assign(Responses.row(Ear).data(), Responses.row(Ear).data() + Head.Points);
    for (int32_t I = 0; I < FadeLength; ++I)
      Out[static_cast<size_t>(Head.Points - 1 - I)] *=
          0.5 - 0.5 * std::cos(Pi * (I + 0.5) / FadeLength);
  }
}

std::string WriteSphericalHeadSet(const std::string& FileName, const TSphericalHead& Head,
                                  int32_t StepDegrees) {
  if (StepDegrees < 1 || 90 % StepDegrees != 0)
    return "The step of the HRTF set must divide 90 degrees.";
  const int32_t Elevations = 180 / StepDegrees + 1, Azimuths = 180 / StepDegrees + 1;
  std::vector<int32_t> Counts(static_cast<size_t>(Elevations), Azimuths);
  Counts.front() = Counts.back() = 1;
  std::string Text = fmt::format(
      "* HRTF set of a rigid spherical head, radius {:.2f} cm, ears at +-90 degrees, sound speed "
      "{:.0f} m/s, far source.\r\n* No pinnae, no torso: no elevation and no front-back cues.\r\n"
      "* Every {} degrees; azimuth from the front towards the right ear; channel 0 left ear, "
      "channel 1 right ear.\r\n",
      Head.Radius * 100, Head.SoundSpeed, StepDegrees);
  Text += KeywordLines(true, Head.SampleRate, Head.Points, Counts);
  std::vector<double> Left, Right;
  fmt::memory_buffer Values;
  for (int32_t E = 0; E < Elevations; ++E)
    for (int32_t A = 0; A < Counts[static_cast<size_t>(E)]; ++A) {
      SphericalHeadResponses(Head, A * StepDegrees, -90 + E * StepDegrees, Left, Right);
      for (const std::vector<double>* Ear : {&Left, &Right})
        for (double V : *Ear) fmt::format_to(std::back_inserter(Values), "{:.9f}\r\n", V);
    }
  Text.append(Values.data(), Values.size());
  return WriteText(FileName, Text);
}

std::string WriteDefaultHRTFSets(const std::string& Folder) {
  const std::string Base = Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/";
  TSphericalHead Head;
  for (const auto& [Name, Step] : {std::pair<const char*, int32_t>{DefaultHRTFSet10, 10},
                                   std::pair<const char*, int32_t>{DefaultHRTFSet5, 5}})
    if (std::string Why = WriteSphericalHeadSet(Base + Name, Head, Step); !Why.empty()) return Why;
  return WriteUnityHRTFSet(Base + UnityHRTFSet, Head.SampleRate);
}

std::string WriteUnityHRTFSet(const std::string& FileName, int32_t SampleRate) {
  std::string Text = "* HRTF set that changes nothing: every response is one sample of 1.\r\n" +
                     KeywordLines(true, SampleRate, 1, {1, 1, 1});
  for (int I = 0; I < 6; ++I) Text += "1.0\r\n";
  return WriteText(FileName, Text);
}

}  // namespace telvo
