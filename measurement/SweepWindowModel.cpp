/*
 * Computes what the sweep window shows or applies, in free functions that keep no state between
 * calls. The band functions share one convention: StartIdx and StopIdx are inclusive positions in
 * the 11-band table, and position b lies at b - 2 in the eight-element arrays, so 2 means 63 Hz
 * and 9 means 8000 Hz. PowerRatio turns a slope into power shares, on which the suggested length
 * and the corrections from measured responses are built. The rest covers presets, labels, levels,
 * slider gains and device choices.
 */
#include "measurement/SweepWindowModel.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace telvo {

std::string RangePresetOf(int Low, int High) {
  for (const auto& P : RangePresets)
    if (P.Low == Low && P.High == High) return P.Name;
  return "Manual";
}

std::optional<TRangePreset> FindRangePreset(const std::string& Name) {
  for (const auto& P : RangePresets)
    if (Name == P.Name) return P;
  return std::nullopt;
}

std::string SlopePresetOf(double Slope) {
  if (Slope == -3) return "Pink (Exponential)";
  if (Slope == 0) return "White (Linear)";
  return "Manual";
}

std::string BeginsAtLabel(int Band) {
  return fmt::format("(begins at {} Hz)", static_cast<long long>(std::nearbyint(Band * 0.707106781186547524)));
}

std::string EndsAtLabel(int Band) {
  return fmt::format("(ends at {} Hz)", static_cast<long long>(std::nearbyint(Band * 1.41421356237309505)));
}

// The first-band list starts at table position 0, the last-band list at position 6, hence the + 6
// below. Choosing 16 Hz gives max(2, 0) = 2, and choosing 16000 Hz gives min(9, 4 + 6) = 9.
int StartIdxOf(int FirstBandIndex) { return std::max(2, FirstBandIndex); }
int StopIdxOf(int LastBandIndex) { return std::min(9, LastBandIndex + 6); }

std::array<double, 8> PowerRatio(double Slope, int StartIdx, int StopIdx) {
  std::array<double, 8> Share{};
  const int N = StopIdx - StartIdx + 1;
  if (N <= 0) return Share;
  double Sum = 0;
  for (int b = StartIdx; b <= StopIdx; ++b) {
    const auto k = static_cast<std::size_t>(b - 2);
    // At slope 0 the exponent is 1, so the share doubles per octave: 1000 and 2000 Hz alone get
    // 1/3 and 2/3. At -3 the exponent would be 0, so equal shares are set directly and need no
    // division by Sum.
    Share[k] = Slope == -3 ? 1.0 / N : std::pow(CorrectionCentres[k], Slope / 3 + 1);
    Sum += Share[k];
  }
  if (Slope != -3)
    for (int b = StartIdx; b <= StopIdx; ++b) Share[static_cast<std::size_t>(b - 2)] /= Sum;
  return Share;
}

int MaxCorrection(double Share) {
  return static_cast<int>(std::nearbyint(-10 * std::log10(Share)));
}

double SuggestedSweepLength(const std::array<double, 8>& Share, std::array<double, 8>& Corr,
                            int StartIdx, int StopIdx) {
  const int N = StopIdx - StartIdx + 1;
  if (N <= 1) return 0;
  double Sum = 0;
  for (int b = StartIdx; b <= StopIdx; ++b) {
    const auto k = static_cast<std::size_t>(b - 2);
    Sum += Share[k] * std::pow(10.0, Corr[k] / 10);
  }
  const double Norm = 10 * std::log10(Sum);
  for (int b = StartIdx; b <= StopIdx; ++b) {
    const auto k = static_cast<std::size_t>(b - 2);
    // Staying 1 dB under the band's full-power limit keeps Share * G at or below 10^-0.1 = 0.79,
    // so the divisor of T2 stays above 0.
    Corr[k] = std::min(Corr[k] - Norm, -10 * std::log10(Share[k]) - 1);
  }
  const double MinTimes = MinTimePerBand * N;
  double Longest = 0;
  for (int b = StartIdx; b <= StopIdx; ++b) {
    const auto k = static_cast<std::size_t>(b - 2);
    const double G = std::pow(10.0, Corr[k] / 10);
    // A band receives Share * G of the sweep's time. T1 is the length that gives this band 0.025
    // s, T2 the length that leaves 0.025 s for each other band; eight equal shares without
    // corrections make both 0.2 s.
    const double T1 = MinTimePerBand * std::pow(10.0, -Corr[k] / 10) / Share[k];
    const double T2 = (MinTimes - MinTimePerBand) / (1 - Share[k] * G);
    Longest = std::max({Longest, T1, T2});
  }
  return Longest;
}

namespace {

// Values minus 10 lg of their power sum weighted by the shares, over the bands in range.
void Renormalise(std::array<double, 8>& Values, const std::array<double, 8>& Share, int StartIdx,
                 int StopIdx) {
  double Sum = 0;
  for (int b = StartIdx; b <= StopIdx; ++b) {
    const auto k = static_cast<std::size_t>(b - 2);
    Sum += Share[k] * std::pow(10.0, Values[k] / 10);
  }
  // Without any power the logarithm would be minus infinity, so Values stay unchanged; the negated
  // test also catches NaN.
  if (!(Sum > 0)) return;
  const double Norm = 10 * std::log10(Sum);
  for (int b = StartIdx; b <= StopIdx; ++b) Values[static_cast<std::size_t>(b - 2)] -= Norm;
}

}  // namespace

TCorrectionsFromResponses CorrectionsFromResponses(const std::vector<TMeasuredSweepFacts>& Responses,
                                                   double Slope, int StartIdx, int StopIdx,
                                                   double SweepSeconds) {
  TCorrectionsFromResponses Out;
  if (Responses.empty() || StartIdx > StopIdx) return Out;
  const std::array<double, 8> Share = PowerRatio(Slope, StartIdx, StopIdx);
  std::array<double, 8> Mean{};
  for (const TMeasuredSweepFacts& R : Responses) {
    const std::array<double, 8> C = PowerRatio(R.Slope, StartIdx, StopIdx);
    // The response's shares of the bands with a decay range, rescaled to sum 1.
    std::array<double, 8> Found{}, F{};
    double FoundSum = 0;
    for (int b = StartIdx; b <= StopIdx; ++b) {
      const auto k = static_cast<std::size_t>(b - 2);
      if (std::isfinite(R.DecayRange[k])) {
        // A band with a wide decay range needs less power, hence the minus sign. With two equal
        // shares and ranges of 50 and 40 dB, Norm is -42.6, which leaves -7.4 and +2.6 dB. A band
        // without a range keeps F = 0.
        F[k] = -R.DecayRange[k];
        Found[k] = C[k];
        FoundSum += C[k];
      }
    }
    if (FoundSum > 0) {
      for (double& V : Found) V /= FoundSum;
      double Sum = 0;
      for (int b = StartIdx; b <= StopIdx; ++b) {
        const auto k = static_cast<std::size_t>(b - 2);
        if (Found[k] > 0) Sum += Found[k] * std::pow(10.0, F[k] / 10);
      }
      const double Norm = 10 * std::log10(Sum);
      for (int b = StartIdx; b <= StopIdx; ++b) {
        const auto k = static_cast<std::size_t>(b - 2);
        if (Found[k] > 0) F[k] -= Norm;
      }
    }
    for (int b = StartIdx; b <= StopIdx; ++b) {
      const auto k = static_cast<std::size_t>(b - 2);
      // The quotient carries the level over to the new slope: a band that had 2/3 of the power and
      // now has 1/2 needs 10 lg(4/3) = +1.25 dB.
      Mean[k] += 10 * std::log10(C[k] / Share[k]) + R.Corrections[k] + F[k];
    }
  }
  for (double& V : Mean) V /= static_cast<double>(Responses.size());
  Renormalise(Mean, Share, StartIdx, StopIdx);
  const double MinTimes = MinTimePerBand * (StopIdx - StartIdx + 1);
  for (int b = StartIdx; b <= StopIdx; ++b) {
    const auto k = static_cast<std::size_t>(b - 2);
    // Lower leaves this band 0.025 s, Upper leaves that much for each other band: 1 s over eight
    // equal shares allows -7.0 to +8.2 dB.
    const double Lower = 10 * std::log10(MinTimePerBand / (SweepSeconds * Share[k]));
    const double Upper =
        10 * std::log10((MinTimePerBand + SweepSeconds - MinTimes) / (SweepSeconds * Share[k]));
    // A sweep shorter than MinTimes can put Upper below Lower, while std::clamp requires ordered
    // bounds.
    const double Limited = std::clamp(Mean[k], Lower, std::max(Upper, Lower));
    if (Limited != Mean[k]) Out.Truncated = true;
    Out.Corrections[k] = Limited;
  }
  return Out;
}

std::string SuggestedLengthLabel(double Seconds) {
  if (Seconds <= 80) return fmt::format("Suggested sweep length greater than {:.1f} s", Seconds);
  return "Caution! Large variations across bands!";
}

TSliderGains MinusThreeDbGains(double HighestHold, double OutputPosition, double OutputMax,
                               double InputPosition, double InputMax) {
  TSliderGains G;
  if (HighestHold >= -3) return G;
  double Gain = -HighestHold - 3;
  // A hold of -20 dB asks for 17 dB; with 10 dB of room the output takes 10 and the input is
  // offered 7. What neither slider can take is dropped.
  G.Output = std::clamp(OutputMax - OutputPosition, 0.0, Gain);
  Gain -= G.Output;
  G.Input = std::clamp(InputMax - InputPosition, 0.0, Gain);
  return G;
}

float LargestMagnitude(std::span<const float> Samples) {
  float M = 0;
  for (float S : Samples) M = std::max(M, std::fabs(S));
  return M;
}

double MeterLevel(std::span<const float> Samples) {
  const double Peak = LargestMagnitude(Samples);
  return Peak < 1e-10 ? -96 : 20 * std::log10(Peak);
}

std::string SelectBestHardwarePrecision(const std::vector<std::string>& Offered) {
  // The order is the ranking, so plain "32bit" is chosen only when no other listed name is
  // offered.
  for (const char* Name : {"32bit float", "24bit/32", "24bit", "20bit/32", "18bit/32", "16bit", "32bit"})
    if (std::find(Offered.begin(), Offered.end(), Name) != Offered.end()) return Name;
  return {};
}

bool IsFourChannelRecorder(const std::string& DeviceName) {
  const auto Open = DeviceName.find('(');
  if (Open == std::string::npos) return false;
  const auto Close = DeviceName.find(')', Open + 1);
  if (Close == std::string::npos) return false;
  const std::string Inner = DeviceName.substr(Open + 1, Close - Open - 1);
  return Inner == "ZOOM H Series Multi Track Audio" || Inner == "H3-VR";
}

std::vector<int> InputTypesFor(int Channels) {
  std::vector<int> Types;
  if (Channels >= 1) Types.push_back(0);
  if (Channels >= 2) {
    Types.push_back(1);
    Types.push_back(2);
  }
  if (Channels >= 4) Types.push_back(3);
  return Types;
}

std::string MeterLabel(int Type, int Channel) {
  static constexpr std::array<std::array<const char*, 4>, 3> Labels{
      {{"Omni", "Fig. 8", "", ""}, {"Left", "Right", "", ""}, {"W", "X", "Y", "Z"}}};
  // Type 0 has no row in Labels, so its channels are numbered from 1, and row Type - 1 serves the
  // others.
  if (Type <= 0 || Type > 3 || Channel < 0 || Channel > 3)
    return "In " + std::to_string(Channel + 1);
  return Labels[static_cast<std::size_t>(Type - 1)][static_cast<std::size_t>(Channel)];
}

}  // namespace telvo
