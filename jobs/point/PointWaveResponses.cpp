#include "jobs/point/PointWaveResponses.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "audio/WaveObject.h"
#include "auralisation/FftConvolution.h"
#include "auralisation/HeadphoneFilter.h"
#include "auralisation/SurroundLayout.h"
#include "core/Records.h"
#include "jobs/LinEq.h"
#include "jobs/WaveMatrix.h"
#include "parameters/QuvFilters.h"
#include "parameters/SignalRoutines.h"

namespace telvo {

namespace {

constexpr double Pi = std::numbers::pi;
constexpr uint32_t kWaveSeed = 23;
// The scale of the synthesised B-format before it is written, and the surround gain on top.
constexpr double kBFormatScale = 32767.0 * 5.0;
constexpr double kSurroundGain = 2.5;
// Samples whose |W| lies at or below this share of the peak carry no direction.
constexpr double kDirectionFloor = 0.001;
constexpr int kMaxSpeakers = 51;

double Sign(double X) { return X > 0 ? 1.0 : X < 0 ? -1.0 : 0.0; }

bool Quit(const TPointWaveInput& In) { return In.PtrUserQuit != nullptr && In.PtrUserQuit->load(); }

std::string FileName(const TPointWaveInput& In, TFiles Kind) {
  return In.FileNameOfKind ? In.FileNameOfKind(Kind) : RoomFileNameOfKind(Kind, In.JobNo);
}

// The largest |sample| of the first Length samples of the channels.
double Peak(std::span<const std::vector<double>* const> Channels, int32_t Length) {
  double P = 0;
  for (const auto* C : Channels) {
    const auto N = std::min<size_t>(C->size(), static_cast<size_t>(std::max(Length, 0)));
    for (size_t I = 0; I < N; ++I) P = std::max(P, std::fabs((*C)[I]));
  }
  return P;
}

// Length without the trailing samples at which every channel is at most Limit (at least one
// sample stays).
int32_t TrimmedLength(std::span<const std::vector<double>* const> Channels, int32_t Length,
                      double Limit) {
  const auto Quiet = [&](int32_t I) {
    return std::all_of(Channels.begin(), Channels.end(), [&](const std::vector<double>* C) {
      return static_cast<size_t>(I) >= C->size() ||
             std::fabs((*C)[static_cast<size_t>(I)]) <= Limit;
    });
  };
  while (Length > 1 && Quiet(Length - 1)) --Length;
  return Length;
}

// The first Length samples of each channel (zero past a channel's end) as the rows of a matrix.
TRealMatrix ToRows(std::span<const std::vector<double>* const> Channels, int32_t Length) {
  TRealMatrix M = TRealMatrix::Zero(static_cast<Eigen::Index>(Channels.size()), Length);
  for (size_t C = 0; C < Channels.size(); ++C) {
    const auto N = std::min<size_t>(Channels[C]->size(), static_cast<size_t>(Length));
    std::copy_n(Channels[C]->data(), N, M.row(static_cast<Eigen::Index>(C)).data());
  }
  return M;
}

// Adds Taps of Filter times the amplitudes A (one per sample position) into Out from Shift on:
// the sum over i of A[i] x Filter placed at i + Shift, as one convolution.
void AddFiltered(const std::vector<double>& A, const std::vector<double>& Filter, size_t Taps,
                 int32_t Shift, std::vector<double>& Out) {
  Taps = std::min(Taps, Filter.size());
  if (Taps == 0 || std::all_of(A.begin(), A.end(), [](double X) { return X == 0; })) return;
  const auto Y = FftConvolve(A, std::span<const double>(Filter.data(), Taps));
  const auto From = static_cast<size_t>(std::max(Shift, 0));
  for (size_t I = 0; I < Y.size() && From + I < Out.size(); ++I) Out[From + I] += Y[I];
}

// The channel weights of a direction: 1 for W and sqrt(|component|) of the unit vector for X,
// Y, Z (that is sqrt|cos az cos el|, sqrt|sin az cos el| and sqrt|sin el|), so that
// sqrt(|energy|) times the weight is the component's share of the amplitude. Taken from the
// unit vector itself, so that the faint energies of a late tail keep their direction.
std::array<double, 4> ChannelWeights(double X, double Y, double Z) {
  const double R = std::sqrt(X * X + Y * Y + Z * Z);
  if (!(R > 0)) return {1.0, 0.0, 0.0, 0.0};
  return {1.0, std::sqrt(std::fabs(X) / R), std::sqrt(std::fabs(Y) / R),
          std::sqrt(std::fabs(Z) / R)};
}

void WriteBinaural(TPointWaveInput& In, const TAuralisationSetup& Setup) {
  auto& L = In.SamplesArrLeftEar;
  auto& R = In.SamplesArrRightEar;
  L.resize(static_cast<size_t>(std::max(In.SamplesArrayLength, 0)));
  R.resize(L.size());
  ApplyHeadphoneInverseFilter(L, R, In.HeadphoneFileName);
  if (Setup.BinauralDCFilter) {
    const auto Fir = DCHighPassFir(In.HRTFSampleRate);
    L = FftConvolve(L, Fir);
    R = FftConvolve(R, Fir);
  }
  const std::vector<double>* Ears[] = {&L, &R};
  auto N = static_cast<int32_t>(std::min(L.size(), R.size()));
  const double P = Peak(Ears, N);
  const double Q = WaveQuantisationStep(Setup.WaveOutFormat, false);
  N = P > 0 ? TrimmedLength(Ears, N, Q * P) : 1;
  In.SamplesArrayLength = N;
  if (Quit(In)) return;
  WriteWaveResponse(FileName(In, TFiles::WavBRIR), ToRows(Ears, N), P,
                    static_cast<int32_t>(In.HRTFSampleRate), 0, Setup.WaveOutFormat);

  TIACCRecord IACC;
  if (P > 0 && CalcBinauralIACC(L, R, N, In.HRTFSampleRate, IACC) && !Quit(In))
    WritePointResultFile(FileName(In, TFiles::IACC), [&](TStream& F) { WriteIACCRecord(F, IACC); });
}

// The B-format file: Length samples of the scaled channels, trimmed, in the encoding's order.
void WriteBFormat(const TPointWaveInput& In, const TAuralisationSetup& Setup,
                  const std::array<std::vector<double>, 4>& B, int32_t Length) {
  const std::vector<double>* Channels[] = {&B[0], &B[1], &B[2], &B[3]};
  const double P = Peak(Channels, Length);
  if (!(P > 0) || Quit(In)) return;
  Length = TrimmedLength(Channels, Length, WaveQuantisationStep(Setup.WaveOutFormat, false));
  WriteWaveResponse(FileName(In, TFiles::BFormat),
                    BFormatFileChannels(B, Setup.BFormatEncoding, P, Length), P,
                    Setup.BFormatSamplerate, 0, Setup.WaveOutFormat);
}

void WriteSurround(const TPointWaveInput& In, const TAuralisationSetup& Setup,
                   std::array<std::vector<double>, 4>& B, int32_t Length,
                   TRandomGenerator& Random) {
  const TSurroundSound& S = Setup.SurroundSound;
  const int32_t Speakers = std::min(SurroundSpeakerCount(S), kMaxSpeakers);
  if (Speakers < 1) return;
  for (auto& C : B)
    for (double& X : C) X *= kSurroundGain;

  std::array<int32_t, kMaxSpeakers> Order{};
  bool LastIsLowFrequency = false;
  GetSurroundChannelOrder(S, LastIsLowFrequency,
                          std::span(Order.data(), static_cast<size_t>(Speakers)));
  std::array<int32_t, kMaxSpeakers> Delays{};
  int32_t MaxDelay = 0;
  // Without a speed of sound there is nothing to align: every delay is 0.
  const double InverseSpeed = In.SpeedOfSound > 0 ? 1.0 / In.SpeedOfSound : 0.0;
  GetSurroundDelays(S, Setup.BFormatSamplerate, InverseSpeed, MaxDelay,
                    std::span(Delays.data(), static_cast<size_t>(Speakers)));
  std::array<float, kMaxSpeakers> Levels{};
  GetSurroundLevelFactors(S, std::span(Levels.data(), static_cast<size_t>(Speakers)));
  const auto Mask = static_cast<uint32_t>(GetSurroundChannelMask(S));

  std::vector<double> LowPass;
  if (LastIsLowFrequency)
    DesignKaiserLowPassFir(Setup.BFormatSamplerate, LowPass, S.SubDeltaFallFreq, S.SubLowPassFreq,
                           S.SubAPass, S.SubAStop);
  const auto T = static_cast<int32_t>(LowPass.size());
  const int32_t L = T + Length + MaxDelay;
  std::vector<std::vector<double>> Feeds(static_cast<size_t>(Speakers),
                                         std::vector<double>(static_cast<size_t>(L), 0.0));
  const int32_t Decoding = LastIsLowFrequency ? Speakers - 1 : Speakers;

  if (LastIsLowFrequency) {
    const auto Sub = static_cast<size_t>(Speakers - 1);
    const auto Low =
        FftConvolve(std::span<const double>(B[bfW].data(),
                                            std::min(B[bfW].size(), static_cast<size_t>(Length))),
                    LowPass);
    const double Gain = std::numbers::sqrt2 * Levels[Sub];
    auto& Feed = Feeds[Sub];
    for (size_t I = 0; I < Low.size() && I + static_cast<size_t>(Delays[Sub]) < Feed.size(); ++I)
      Feed[I + static_cast<size_t>(Delays[Sub])] = Low[I] * Gain;
  }

  const bool SecondOrder = Setup.BFormatEncoding == TBFormatEncoding::bformatAmbiSonic2Order;
  std::vector<double> Theta(static_cast<size_t>(std::max(Decoding, 0)));
  for (int32_t H = 0; H < Decoding; ++H)
    Theta[static_cast<size_t>(H)] = std::atan2(static_cast<double>(S.Speakers[H].Position.y),
                                               static_cast<double>(S.Speakers[H].Position.x));
  const auto C = SurroundDecodingCoefficients(Theta, SecondOrder, S.DoParametrization, Random);
  for (int32_t H = 0; H < Decoding; ++H)
    DecodeSurroundSpeaker(B, Length, Theta[static_cast<size_t>(H)], Decoding, SecondOrder, C,
                          Levels[static_cast<size_t>(H)], Delays[static_cast<size_t>(H)],
                          Feeds[static_cast<size_t>(H)]);

  if (LastIsLowFrequency) {
    InvertFirToHighPass(LowPass);
    for (int32_t H = 0; H < Decoding; ++H) {
      auto High = FftConvolve(Feeds[static_cast<size_t>(H)], LowPass);
      High.resize(static_cast<size_t>(L));
      Feeds[static_cast<size_t>(H)].swap(High);
    }
  }

  std::vector<const std::vector<double>*> Channels(static_cast<size_t>(Speakers));
  for (int32_t K = 0; K < Speakers; ++K) {
    const auto Wave = static_cast<size_t>(Order[static_cast<size_t>(K)]);
    if (Wave >= Channels.size() || Channels[Wave] != nullptr)
      throw EWriteError("The surround layout gives two speakers the same wave channel");
    Channels[Wave] = &Feeds[static_cast<size_t>(K)];
  }
  const double P = Peak(Channels, L);
  if (!(P > 0) || Quit(In)) return;
  const int32_t N = TrimmedLength(Channels, L, WaveQuantisationStep(Setup.WaveOutFormat, false));
  WriteWaveResponse(FileName(In, TFiles::SurRound), ToRows(Channels, N), P, Setup.BFormatSamplerate,
                    Mask, Setup.WaveOutFormat);
}

}  // namespace

int32_t RoundEven(double X) { return static_cast<int32_t>(std::nearbyint(X)); }

std::vector<double> DCHighPassFir(double SampleRate) {
  std::vector<double> Fir;
  DesignKaiserLowPassFir(SampleRate, Fir, 10.0, 10.0, 0.5, 20.0);
  InvertFirToHighPass(Fir);
  return Fir;
}

bool CalcBinauralIACC(std::span<const double> Left, std::span<const double> Right, int32_t N,
                      double Rate, TIACCRecord& R) {
  N = std::min({N, static_cast<int32_t>(Left.size()), static_cast<int32_t>(Right.size())});
  if (N < 1 || !(Rate > 0)) return false;
  int PeakLeft = 0, PeakRight = 0;
  double ValueLeft = 0, ValueRight = 0;
  FindPeakInRange(Left, 0, N - 1, PeakLeft, ValueLeft);
  FindPeakInRange(Right, 0, N - 1, PeakRight, ValueRight);
  int O = 0;
  FindResponseOnset(Right, N, RoundEven(Rate * 0.05) + 1, 0, std::max(PeakLeft, PeakRight),
                    ValueRight, 32768.0, -40.0, O);
  const int32_t K = RoundEven(Rate * 0.08);
  // At least one sample must follow the early part, or there is no late part to correlate.
  if (N - K - O < 1) return false;

  static constexpr double Centres[8] = {63, 125, 250, 500, 1000, 2000, 4000, 8000};
  const auto Part = [](std::span<const double> Ear, int32_t From, int32_t Count) {
    return Ear.subspan(static_cast<size_t>(From), static_cast<size_t>(std::max(Count, 0)));
  };
  std::vector<double> FL, FR;
  const auto Filtered = [&](int32_t From, int32_t Count, int32_t Size, double Centre) {
    FL.assign(static_cast<size_t>(Size), 0.0);
    FR.assign(static_cast<size_t>(Size), 0.0);
    BandFilterSignal(Part(Left, From, Count), FL, true, Centre, Rate, 0.5);
    BandFilterSignal(Part(Right, From, Count), FR, true, Centre, Rate, 0.5);
  };
  for (int J = 0; J < 8; ++J) {
    const int32_t Margin = RoundEven(0.052267 / std::pow(2.0, J) * Rate);
    Filtered(O, K + 1, K + Margin, Centres[J]);
    R.Early[static_cast<size_t>(J)] = static_cast<float>(
        CalcIACC(FL, FR, 0, 0, 0.08 + (Margin - 1) / Rate, Rate, K + Margin - 1));
    const int32_t LateSize = N + Margin - K - O;
    Filtered(O + K + 1, N - K - O - 1, LateSize, Centres[J]);
    const int32_t LateLength = std::min(N - K, LateSize);
    R.Late[static_cast<size_t>(J)] =
        static_cast<float>(CalcIACC(FL, FR, 0, 0, LateLength / Rate, Rate, LateLength));
    Filtered(O, N - O, N + Margin, Centres[J]);
    R.total[static_cast<size_t>(J)] =
        static_cast<float>(CalcIACC(FL, FR, 0, 0, (N + Margin - 1) / Rate, Rate, N + Margin - 1));
  }
  return true;
}

std::array<std::vector<double>, 4> SynthesiseBFormat(const TPointWaveInput& In, bool DCFilter,
                                                     double SampleRate) {
  const auto Length = static_cast<size_t>(std::max(In.BFormatSamplesArrayLength, 0));
  const auto Positions =
      std::min<size_t>(static_cast<size_t>(std::max(In.MaxBFormatSamples, 0)), Length);
  const auto& E = In.EnergySamplesBFormatArray;
  const auto Energy = [&](int K, int Band, size_t I) -> double {
    const auto& V = E[static_cast<size_t>(K)][static_cast<size_t>(Band)];
    const double X = I < V.size() ? V[I] : 0.0;
    return std::isfinite(X) ? X : 0.0;
  };

  // One random sign per sample position, shared by all bands and channels.
  std::vector<double> Signs(Positions);
  TRandomGenerator Random(kWaveSeed);
  for (double& S : Signs) S = Sign(2 * Random.Next() - 1);

  std::array<std::vector<double>, 4> B;
  for (auto& Out : B) Out.assign(Length, 0.0);
  // Band by band (the ninth is 16 kHz): the signed amplitude of each channel at each sample
  // position, then filtered with the band's filter in one convolution per channel.
  std::array<std::vector<double>, 4> A;
  for (size_t J = 0; J < 9; ++J) {
    for (auto& Train : A) Train.assign(Positions, 0.0);
    for (size_t I = 0; I < Positions; ++I) {
      double Amplitude[4];
      if (J < 8) {
        const auto Band = static_cast<int>(J);
        const double e[4] = {Energy(0, Band, I), Energy(1, Band, I), Energy(2, Band, I),
                             Energy(3, Band, I)};
        const auto C = ChannelWeights(e[1], e[2], e[3]);
        for (size_t K = 0; K < 4; ++K)
          Amplitude[K] = Sign(e[K]) * std::sqrt(std::fabs(e[K])) * C[K];
      } else {
        // 16 kHz: the 8 kHz energy, reduced by the fall from 7 to 8 kHz when band 7 carries
        // energy, with the sign of the 8 kHz energy.
        double v[4], Signed[4];
        for (int K = 0; K < 4; ++K) {
          const double E8 = Energy(K, 7, I), E7 = Energy(K, 6, I);
          const double Share =
              std::fabs(E7) <= 1e-5 ? 1.0 : std::min(std::fabs(E8) / std::fabs(E7), 1.0);
          v[K] = Sign(E8) * std::sqrt(std::fabs(E8) * Share);
          // The energy the amplitude stands for, with its sign: the direction is taken from
          // these, as in the other bands, so that X, Y, Z keep the arrival's proportions.
          Signed[K] = v[K] * std::fabs(v[K]);
        }
        const auto C = ChannelWeights(Signed[1], Signed[2], Signed[3]);
        for (size_t K = 0; K < 4; ++K) Amplitude[K] = v[K] * C[K];
      }
      for (size_t K = 0; K < 4; ++K) A[K][I] = Signs[I] * Amplitude[K];
    }
    for (size_t K = 0; K < 4; ++K)
      AddFiltered(A[K], In.BFormatOctFilters[J],
                  static_cast<size_t>(std::max(In.BFormatFilterLengthMinusOne[J], 0)) + 1,
                  In.BFormatShiftStart[J], B[K]);
  }
  if (DCFilter) {
    const auto Fir = DCHighPassFir(SampleRate);
    for (auto& C : B) C = FftConvolve(C, Fir);
  }
  return B;
}

void LimitBFormatDirection(std::array<std::vector<double>, 4>& B) {
  const size_t N = std::min({B[0].size(), B[1].size(), B[2].size(), B[3].size()});
  for (size_t I = 0; I < N; ++I) {
    const double W = B[bfW][I];
    const double D =
        std::sqrt(B[bfX][I] * B[bfX][I] + B[bfY][I] * B[bfY][I] + B[bfZ][I] * B[bfZ][I]);
    if (W != 0 && D == 0) continue;
    const double R = W != 0 ? std::fabs(W) / D * 0.9999999 : 0.0;
    if (R < 1)
      for (int K = 1; K < 4; ++K) B[static_cast<size_t>(K)][I] *= R;
  }
}

TRealMatrix BFormatFileChannels(const std::array<std::vector<double>, 4>& B,
                                TBFormatEncoding Encoding, double P, int32_t Length) {
  Length = std::max(Length, 0);
  const auto Get = [&](int K, Eigen::Index I) {
    const auto& V = B[static_cast<size_t>(K)];
    return static_cast<size_t>(I) < V.size() ? V[static_cast<size_t>(I)] : 0.0;
  };
  if (Encoding == TBFormatEncoding::bformatAmbiSonic1Order) {
    TRealMatrix M(4, Length);
    for (Eigen::Index I = 0; I < Length; ++I) {
      M(0, I) = Get(bfW, I) * 0.7071067811865476;
      for (int K = 1; K < 4; ++K) M(K, I) = Get(K, I);
    }
    return M;
  }
  const bool Third = Encoding == TBFormatEncoding::bformatAmbiSonic3Order;
  TRealMatrix M = TRealMatrix::Zero(Third ? 16 : 9, Length);
  for (Eigen::Index I = 0; I < Length; ++I) {
    const double W = Get(bfW, I), X = Get(bfX, I), Y = Get(bfY, I), Z = Get(bfZ, I);
    M(0, I) = W;
    M(1, I) = Y;
    M(2, I) = Z;
    M(3, I) = X;
    const double D = std::sqrt(X * X + Y * Y + Z * Z);
    if (!(std::fabs(W) > P * kDirectionFloor) || D == 0) continue;
    // The sample is W times the harmonics of its arrival direction, which is (X, Y, Z) / D
    // turned by the sign of W (X, Y, Z follow W's sign), so that every order keeps W's sign.
    const double A = W, S = Sign(W), x = S * X / D, y = S * Y / D, z = S * Z / D;
    M(4, I) = std::sqrt(3.0) * x * y * A;
    M(5, I) = std::sqrt(3.0) * y * z * A;
    M(6, I) = (3 * z * z - 1) * 0.5 * A;
    M(7, I) = std::sqrt(3.0) * x * z * A;
    M(8, I) = std::sqrt(0.75) * (x * x - y * y) * A;
    if (!Third) continue;
    M(9, I) = std::sqrt(0.625) * y * (3 * x * x - y * y) * A;
    M(10, I) = std::sqrt(15.0) * x * y * z * A;
    M(11, I) = std::sqrt(0.375) * y * (5 * z * z - 1) * A;
    M(12, I) = (5 * z * z - 3) * 0.5 * z * A;
    M(13, I) = std::sqrt(0.375) * x * (5 * z * z - 1) * A;
    M(14, I) = std::sqrt(3.75) * z * (x * x - y * y) * A;
    M(15, I) = std::sqrt(0.625) * x * (x * x - 3 * y * y) * A;
  }
  return M;
}

std::array<double, 5> SurroundDecodingCoefficients(std::span<const double> Theta, bool SecondOrder,
                                                   bool Parametrise, TRandomGenerator& Random) {
  const auto Speakers = static_cast<int32_t>(Theta.size());
  std::array<double, 5> Equal{};
  Equal.fill(Speakers > 0 ? 1.0 / Speakers : 0.0);
  if (!Parametrise || Speakers <= 2) return Equal;
  const int32_t M = SecondOrder ? 5 : 3;
  std::array<double, 5> Sums{};
  int Solved = 0;
  for (int Trial = 0; Trial < 10; ++Trial) {
    const double Phi = 2 * Pi * Random.Next();
    const double CosPhi = std::cos(Phi), SinPhi = std::sin(Phi);
    const double Rhs[5] = {1, CosPhi, SinPhi, CosPhi * CosPhi - SinPhi * SinPhi,
                           2 * SinPhi * CosPhi};
    TLinEq Eq(M);
    for (int32_t Row = 0; Row < M; ++Row) Eq.setCitem(Row, Rhs[Row]);
    for (const double T : Theta) {
      const double b[5] = {1, std::cos(T), std::sin(T), std::cos(2 * T), std::sin(2 * T)};
      // Row r weighs the speaker's harmonic r against the look direction's.
      const double RowWeight[5] = {1, 2 * Rhs[1] * b[1], 2 * Rhs[2] * b[2], 2 * Rhs[3] * b[3],
                                   2 * Rhs[4] * b[4]};
      for (int32_t Row = 0; Row < M; ++Row)
        for (int32_t Col = 0; Col < M; ++Col)
          Eq.setMitem(Row, Col, Eq.getMitem(Row, Col) + RowWeight[Row] * b[Col]);
    }
    if (!Eq.solve()) continue;
    for (int32_t K = 0; K < M; ++K)
      Sums[static_cast<size_t>(K)] += static_cast<double>(Eq.getCitem(K));
    ++Solved;
  }
  if (Solved == 0) return Equal;
  std::array<double, 5> C = Equal;
  for (int32_t K = 0; K < M; ++K) C[static_cast<size_t>(K)] = Sums[static_cast<size_t>(K)] / Solved;
  return C;
}

void DecodeSurroundSpeaker(const std::array<std::vector<double>, 4>& B, int32_t Length,
                           double Theta, int32_t DecodingSpeakers, bool SecondOrder,
                           const std::array<double, 5>& C, double Level, int32_t Delay,
                           std::vector<double>& Out) {
  const auto N = std::min<size_t>({static_cast<size_t>(std::max(Length, 0)), B[0].size(),
                                   B[1].size(), B[2].size(), B[3].size()});
  const double U = DecodingSpeakers == 2 ? 0.0 : std::cos(Theta);
  const double V = DecodingSpeakers == 2 ? Sign(Theta) : std::sin(Theta);
  const double Cos2 = std::cos(2 * Theta), Sin2 = std::sin(2 * Theta);
  double MaxW = 0;
  for (size_t I = 0; I < N; ++I) MaxW = std::max(MaxW, std::fabs(B[bfW][I]));
  const auto From = static_cast<size_t>(std::max(Delay, 0));
  for (size_t I = 0; I < N && From + I < Out.size(); ++I) {
    const double W = B[bfW][I], X = B[bfX][I], Y = B[bfY][I], Z = B[bfZ][I];
    double F = C[0] * W + 2 * U * C[1] * X + 2 * V * C[2] * Y;
    const double D = std::sqrt(X * X + Y * Y + Z * Z);
    if (SecondOrder && std::fabs(W) > kDirectionFloor * MaxW && D > 0) {
      // Each second-order harmonic of the sample's direction meets the same harmonic of the
      // speaker's azimuth: (x² - y²) with cos 2θ, x y with sin 2θ; both are even in the
      // direction, so they follow W's sign as the first-order terms do.
      const double x = X / D, y = Y / D, A = W;
      F += 2 * C[3] * std::sqrt(0.75) * (x * x - y * y) * A * Cos2 +
           2 * C[4] * std::sqrt(3.0) * x * y * A * Sin2;
    }
    Out[From + I] = F * Level;
  }
}

void WritePointWaveResponses(TPointWaveInput& In, const TAuralisationSetup& Setup) {
  if (Setup.DoBinaural && !Quit(In)) WriteBinaural(In, Setup);
  In.SamplesArrLeftEar = {};
  In.SamplesArrRightEar = {};
  const bool CalcBFormat = Setup.DoBFormat || Setup.DoSurroundDecoding;
  if (!CalcBFormat || Quit(In)) return;

  auto B = SynthesiseBFormat(In, Setup.BFormatDCFilter, Setup.BFormatSamplerate);
  for (auto& Channel : In.EnergySamplesBFormatArray)
    for (auto& Band : Channel) Band = {};
  In.BFormatOctFilters = {};
  const int32_t Length = In.BFormatSamplesArrayLength;
  if (Setup.BFormatEncoding != TBFormatEncoding::bformatAmbiSonic1Order) LimitBFormatDirection(B);
  for (auto& C : B)
    for (double& X : C) X *= kBFormatScale;
  if (Setup.DoBFormat) WriteBFormat(In, Setup, B, Length);
  TRandomGenerator Random(kWaveSeed);
  if (Setup.DoSurroundDecoding && !Quit(In)) WriteSurround(In, Setup, B, Length, Random);
}

}  // namespace telvo
