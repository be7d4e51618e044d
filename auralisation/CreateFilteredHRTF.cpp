#include "auralisation/CreateFilteredHRTF.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <new>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "audio/WaveObject.h"
#include "auralisation/AsciiHRTFSet.h"
#include "auralisation/FilterDesign.h"
#include "auralisation/HRTFSetWriter.h"
#include "core/MessageDlg.h"
#include "core/MessagePump.h"
#include "core/TextEditor.h"
#include "parameters/SpectralRoutines.h"
#include "room/AcousticHelpers.h"

namespace telvo {

namespace {

constexpr double Pi = std::numbers::pi;

// The elevation and azimuth index of every direction, in the order of the set.
struct TDirection {
  int32_t Elevation = 0, Azimuth = 0;
};

std::vector<TDirection> Directions(const TAsciiHRTFSet& Set) {
  std::vector<TDirection> D;
  for (int32_t E = 0; E < Set.ElevDiv; ++E)
    for (int32_t A = 0; A < Set.AzDiv[static_cast<size_t>(E)]; ++A) D.push_back({E, A});
  return D;
}

// The diffuse-field weight of a direction of elevation E: its share of the sphere's surface.
// The poles count as a quarter step inside, where the cosine is not yet zero.
double DiffuseWeight(const TAsciiHRTFSet& Set, int32_t E) {
  const bool Pole = E == 0 || E == Set.ElevDiv - 1;
  const double Step = Pi / (Set.ElevDiv - 1);
  return std::cos(-Pi / 2 + Step * (Pole ? 0.25 : E)) / Set.AzDiv[static_cast<size_t>(E)];
}

// The spectra of all responses, each padded with zeros to J samples; one row per response.
TComplexMatrix ResponseSpectra(const std::vector<float>& Slots, int32_t NF, int32_t Pu, int32_t J) {
  TRealMatrix Padded = TRealMatrix::Zero(NF, J);
  for (int32_t F = 0; F < NF; ++F)
    std::copy_n(Slots.begin() + static_cast<std::ptrdiff_t>(F) * Pu, Pu, Padded.row(F).data());
  TComplexMatrix Spectra;
  ForwardRealFFT(Spectra, Padded);
  return Spectra;
}

// The diffuse-field magnitude D of the set and its minimum-phase response d: of unit energy
// first, then scaled to a largest magnitude of 1.
void DiffuseFieldResponse(const TComplexMatrix& Spectra, const std::vector<double>& Weights,
                          std::vector<double>& D, std::vector<double>& Response) {
  const Eigen::Index NF = Spectra.rows(), N = Spectra.cols();
  D.assign(static_cast<size_t>(N), 0.0);
  for (Eigen::Index F = 0; F < NF; ++F)
    for (Eigen::Index B = 0; B < N; ++B)
      D[static_cast<size_t>(B)] += Weights[static_cast<size_t>(F)] * std::norm(Spectra(F, B));
  TComplexMatrix Magnitude(1, N);
  for (Eigen::Index B = 0; B < N; ++B) {
    D[static_cast<size_t>(B)] = std::sqrt(D[static_cast<size_t>(B)] / static_cast<double>(NF));
    Magnitude(0, B) = D[static_cast<size_t>(B)];
  }
  TRealMatrix ZeroPhase, MinimumPhase;
  InverseRealFFT(ZeroPhase, Magnitude);
  MakeMinimumPhase(MinimumPhase, ZeroPhase);
  Response.assign(MinimumPhase.data(), MinimumPhase.data() + MinimumPhase.size());
  const double Energy = MinimumPhase.squaredNorm();
  if (Energy > 0)
    for (double& V : Response) V /= std::sqrt(Energy);
  double Peak = 0;
  for (double V : Response) Peak = std::max(Peak, std::fabs(V));
  if (Peak > 0)
    for (double& V : Response) V /= Peak;
}

// Writes the diffuse-field wave: mono, 32-bit float. Through a temporary name, so that no half
// written wave is left. Empty text on success.
std::string WriteDiffuseWave(const std::string& FileName, int32_t SampleRate,
                             const std::vector<double>& Response) {
  const std::string Temporary = FileName + ".tmp";
  try {
    TWAveObject W(Temporary, TWAveObject::fmCreate);
    bool Ok = W.WriteHeader(SampleRate, 1, static_cast<int64_t>(Response.size()), wav32IEEEfloat,
                            1.0f, false, 0);
    TOneSamplePerchannel Sample{};
    for (size_t I = 0; Ok && I < Response.size(); ++I) {
      Sample[0] = static_cast<float>(Response[I]);
      Ok = W.WriteSample(Sample);
    }
    if (Ok) W.Commit();
    if (!Ok) throw std::runtime_error("the wave could not be written");
  } catch (const std::exception& E) {
    std::error_code Ec;
    std::filesystem::remove(Temporary, Ec);
    return "The file " + FileName + " could not be written: " + E.what();
  }
  std::error_code Ec;
  std::filesystem::rename(Temporary, FileName, Ec);
  if (Ec) {
    std::filesystem::remove(Temporary, Ec);
    return "The file " + FileName + " could not be written.";
  }
  return {};
}

// The localisation enhancement's filter for the desired magnitude V (N bins from 0 Hz to half the
// rate): a linear-phase design of J + 2 taps by frequency sampling (V interpolated onto 2J + 1
// frequencies, Hann window), of which only the second half is kept, doubled; so the filter adds
// no delay of its own.
std::vector<double> EnhancementFilter(const std::vector<double>& V, int32_t J) {
  const int32_t N = J / 2 + 1, Grid = 2 * J + 1;
  TComplexMatrix Desired(1, Grid);
  for (int32_t I = 0; I < Grid; ++I) {
    const double F = static_cast<double>(I) / (Grid - 1);
    const double Pos = F * (N - 1);
    const int32_t B0 = std::min(static_cast<int32_t>(Pos), N - 1), B1 = std::min(B0 + 1, N - 1);
    const double Frac = Pos - B0;
    const double Magnitude =
        V[static_cast<size_t>(B0)] * (1 - Frac) + V[static_cast<size_t>(B1)] * Frac;
    Desired(0, I) = std::polar(Magnitude, -Pi * (J + 1) * F / 2);
  }
  TRealMatrix Impulse;
  InverseRealFFT(Impulse, Desired);
  std::vector<double> Fir(static_cast<size_t>(J + 2), 0.0);
  for (int32_t K = 0; K <= J / 2; ++K) {
    const int32_t Tap = J / 2 + 1 + K;
    const double Window = 0.5 - 0.5 * std::cos(2 * Pi * Tap / (J + 1));
    Fir[static_cast<size_t>(K)] = 2 * Impulse(0, Tap) * Window;
  }
  return Fir;
}

class TEnhancement {
 public:
  TEnhancement(const TAsciiHRTFSet& Set, int32_t J, float MFactor)
      : FSet(Set), FJ(J), FN(J / 2 + 1), FMFactor(MFactor) {
    const double Rate = Set.SampleRate;
    FAWeight.assign(static_cast<size_t>(FN), 0.0);
    for (int32_t B = 2; B <= FN - 3; ++B)
      FAWeight[static_cast<size_t>(B)] =
          std::pow(10.0, AWeighting(static_cast<float>(Rate * B / (2.0 * FN))) / 10);
    FTaper.resize(static_cast<size_t>(FN));
    for (int32_t B = 0; B < FN; ++B) {
      const double F = Rate * B / (2.0 * (FN - 1));
      double T = 1;
      if (F <= 500)
        T = (std::sin(Pi * F / 500 - Pi / 2) + 1) / 2;
      else if (F > 10000)
        T = (std::cos(Pi * (F - 10000) / (Rate / 2 - 10000)) + 1) / 2;
      FTaper[static_cast<size_t>(B)] = T;
    }
  }

  // The A-weighted energy of a spectrum (one row of N bins).
  template <typename TRow>
  double Energy(const TRow& X) const {
    double E = 0;
    for (int32_t B = 2; B <= FN - 3; ++B) E += FAWeight[static_cast<size_t>(B)] * std::norm(X(B));
    return E;
  }

  // The exponent of a direction: lateral directions are sharpened least. The azimuth counts
  // over the set's span, 180 or 360 degrees.
  double Exponent(const TDirection& D) const {
    const int32_t N = FSet.AzDiv[static_cast<size_t>(D.Elevation)];
    const double El = -Pi / 2 + Pi * D.Elevation / (FSet.ElevDiv - 1);
    const double Span = FSet.Symmetry ? Pi : 2 * Pi;
    const double Az = N == 1 ? 0.0 : Span * D.Azimuth / (N - 1);
    const double Lateral = std::cos(El) * std::sin(Az);
    return FMFactor * (0.25 + 0.75 * (1 - Lateral * Lateral));
  }

  // The response (J samples, Pu of them used) through its enhancement filter; the spectrum of
  // the J output samples. H is the response's spectrum.
  void Filter(const double* Response, int32_t Pu, const TComplexMatrix& H, Eigen::Index Row,
              double Exponent, TComplexMatrix& Y) const {
    double Peak = 0;
    for (int32_t B = 0; B < FN; ++B) Peak = std::max(Peak, std::abs(H(Row, B)));
    TRealMatrix Out = TRealMatrix::Zero(1, FJ);
    if (Peak > 0) {
      std::vector<double> V(static_cast<size_t>(FN));
      for (int32_t B = 0; B < FN; ++B) {
        const double M = std::abs(H(Row, B)) / Peak;
        const double T = FTaper[static_cast<size_t>(B)];
        V[static_cast<size_t>(B)] = T * std::pow(M, Exponent) + (1 - T) * M;
      }
      const std::vector<double> Fir = EnhancementFilter(V, FJ);
      // Only the first J/2 + 1 taps are non-zero.
      for (int32_t I = 0; I < FJ; ++I) {
        double Sum = 0;
        for (int32_t K = std::max(0, I - Pu + 1); K <= std::min(I, FJ / 2); ++K)
          Sum += Fir[static_cast<size_t>(K)] * Response[I - K];
        Out(0, I) = Sum;
      }
    }
    ForwardRealFFT(Y, Out);
  }

 private:
  const TAsciiHRTFSet& FSet;
  int32_t FJ, FN;
  float FMFactor;
  std::vector<double> FAWeight, FTaper;
};

// Scales row X to the A-weighted energy Target (a row without energy stays).
template <typename TRow>
void ScaleToEnergy(const TEnhancement& En, TRow&& X, double Target) {
  const double E = En.Energy(X);
  if (E > 0) X *= std::sqrt(Target / E);
}

// The enhancement of every response in place (two passes: sharpen and collect the new diffuse
// field; then equalise it back to the set's own, when DiffuseField).
void Enhance(const TAsciiHRTFSet& Set, int32_t J, int32_t Pu, float MFactor, bool DiffuseField,
             const TComplexMatrix& H, const std::vector<double>& Weights,
             const std::vector<double>& D, std::vector<float>& Slots) {
  const int32_t NF = static_cast<int32_t>(H.rows()), N = J / 2 + 1;
  const TEnhancement En(Set, J, MFactor);
  const std::vector<TDirection> Dirs = Directions(Set);
  TComplexMatrix Y(NF, N), One;
  std::vector<double> Response(static_cast<size_t>(J), 0.0), Pw(static_cast<size_t>(N), 0.0);
  for (int32_t F = 0; F < NF; ++F) {
    std::copy_n(Slots.begin() + static_cast<std::ptrdiff_t>(F) * Pu, Pu, Response.begin());
    En.Filter(Response.data(), Pu, H, F, En.Exponent(Dirs[static_cast<size_t>(F / 2)]), One);
    Y.row(F) = One.row(0);
    ScaleToEnergy(En, Y.row(F), En.Energy(H.row(F)));
    for (int32_t B = 0; B < N; ++B)
      Pw[static_cast<size_t>(B)] += Weights[static_cast<size_t>(F)] * std::norm(Y(F, B));
  }
  TComplexMatrix R(1, N), Q;
  for (int32_t B = 0; B < N; ++B) {
    const double Db = D[static_cast<size_t>(B)];
    R(0, B) = Db > 0 ? std::sqrt(Pw[static_cast<size_t>(B)] / NF) / Db : 0.0;
  }
  RegularizedInverse(Q, R, 0.01, 1.0);
  TRealMatrix Out;
  for (int32_t F = 0; F < NF; ++F) {
    TComplexMatrix Z = Y.row(F);
    if (DiffuseField) Z = Z.cwiseProduct(Q);
    ScaleToEnergy(En, Z.row(0), En.Energy(H.row(F)));
    InverseRealFFT(Out, Z);
    for (int32_t I = 0; I < Pu; ++I)
      Slots[static_cast<size_t>(F) * Pu + I] = static_cast<float>(Out(0, I));
  }
}

}  // namespace

THRTFConversion ConvertHRTFSet(const std::string& FileName, uint8_t BandOverLap,
                               bool ApplyEnhancement, float APass, float AStop, bool DiffuseField,
                               float MFactor, const std::atomic<bool>& Quit,
                               const THRTFProgress& BeforeResponse) {
  THRTFConversion C;
  TAsciiHRTFSet Set;
  TAsciiHRTFReadError ReadError;
  if (!ReadAsciiHRTFSet(FileName, Set, ReadError)) {
    C.ErrorText = ReadError.LineNo > 0 ? ReadError.ErrorText(FileName) : ReadError.Message;
    C.TextError = ReadError.LineNo > 0;
    C.ErrorLine = ReadError.LineNo;
    C.EmptyLinesText = ReadError.EmptyLinesText();
    return C;
  }
  // Settings the filters or the enhancement cannot work with.
  if (AStop >= 0 && BandOverLap == 0)
    C.ErrorText = "The overlap of the octave bands must be at least 1%.";
  else if (AStop >= 0 && !(APass > 0))
    C.ErrorText = "The pass-band ripple of the octave filters must be greater than 0 dB.";
  else if (ApplyEnhancement && !(MFactor >= 0))
    C.ErrorText = "The enhancement factor must not be negative.";
  if (!C.ErrorText.empty()) return C;

  int32_t J = 0, Pu = 0;
  HRTFWorkingSizes(Set.PointsPerHRTF, J, Pu);
  const int32_t NF = Set.NumberOfResponses();
  C.FilteredFile = FilteredHRTFFileName(FileName, ApplyEnhancement, MFactor, DiffuseField,
                                        Set.SampleRate, APass, AStop, BandOverLap, Pu);
  C.PlainFile =
      PlainHRTFFileName(FileName, ApplyEnhancement, MFactor, DiffuseField, Set.SampleRate, Pu);
  try {
    TOctFilters Filters;
    CreateOctaveBandFilters(Set.SampleRate, BandOverLap, Filters, AStop, APass);

    // Every response in a slot of Pu samples, zeros after the ones read.
    std::vector<float> Slots(static_cast<size_t>(NF) * static_cast<size_t>(Pu), 0.0f);
    const size_t P = static_cast<size_t>(Set.PointsPerHRTF);
    for (size_t F = 0; F < static_cast<size_t>(NF); ++F)
      std::copy_n(Set.Values.begin() + static_cast<std::ptrdiff_t>(F * P), P,
                  Slots.begin() + static_cast<std::ptrdiff_t>(F * static_cast<size_t>(Pu)));
    std::vector<float>().swap(Set.Values);

    // The sum response and the set's level.
    std::vector<double> Sum(static_cast<size_t>(Pu), 0.0);
    for (size_t F = 0; F < static_cast<size_t>(NF); ++F)
      for (size_t I = 0; I < static_cast<size_t>(Pu); ++I)
        Sum[I] += Slots[F * static_cast<size_t>(Pu) + I];
    double Total = 0;
    for (double V : Sum) Total += V;
    const double K = std::fabs(Total) / Pu;

    THRTFSetToWrite S;
    S.Set = &Set;
    S.Pu = Pu;
    S.APass = APass;
    S.AStop = AStop;
    S.BandOverLap = BandOverLap;
    S.Average.resize(static_cast<size_t>(Pu));
    if (J > 0) {
      std::vector<double> Weights(static_cast<size_t>(NF));
      const std::vector<TDirection> Dirs = Directions(Set);
      for (size_t F = 0; F < Weights.size(); ++F)
        Weights[F] = DiffuseWeight(Set, Dirs[F / 2].Elevation);
      const TComplexMatrix H = ResponseSpectra(Slots, NF, Pu, J);
      std::vector<double> D, Diffuse;
      DiffuseFieldResponse(H, Weights, D, Diffuse);
      C.DiffuseFile = DiffuseHRTFFileName(FileName);
      if (std::string Why = WriteDiffuseWave(C.DiffuseFile, Set.SampleRate, Diffuse);
          !Why.empty()) {
        C.ErrorText = Why;
        return C;
      }
      if (ApplyEnhancement) Enhance(Set, J, Pu, MFactor, DiffuseField, H, Weights, D, Slots);
      for (size_t I = 0; I < static_cast<size_t>(Pu); ++I)
        S.Average[I] = static_cast<float>(Diffuse[I] * K);
    } else {
      for (size_t I = 0; I < static_cast<size_t>(Pu); ++I)
        S.Average[I] = static_cast<float>(Sum[I] * K);
    }
    S.Responses = std::move(Slots);
    const std::string Why =
        WriteHRTFSetFiles(S, Filters, C.FilteredFile, C.PlainFile, Quit, BeforeResponse);
    if (Quit.load()) {
      C.Cancelled = true;
      return C;
    }
    C.ErrorText = Why;
    C.Converted = Why.empty();
  } catch (const std::bad_alloc&) {
    C.ErrorText = "There is not enough memory to convert the HRTF set " + FileName + ".";
  } catch (const std::exception& E) {
    C.ErrorText = "The HRTF set " + FileName + " could not be converted: " + E.what();
  }
  return C;
}

bool CreateFilteredHRTF(const std::string& FileName, uint8_t BandOverLap, bool ApplyEnhancement,
                        float APass, float AStop, bool DiffuseField, float MFactor,
                        std::atomic<bool>& Quit, const THRTFProgress& Progress) {
  const THRTFConversion C =
      ConvertHRTFSet(FileName, BandOverLap, ApplyEnhancement, APass, AStop, DiffuseField, MFactor,
                     Quit, [&Progress](int32_t Done, int32_t Total) {
                       if (Progress) Progress(Done, Total);
                       ProcessPendingMessages();
                     });
  ShowHRTFConversionFailure(FileName, C);
  return C.Converted;
}

void ShowHRTFConversionFailure(const std::string& FileName, const THRTFConversion& C) {
  if (C.ErrorText.empty()) return;
  std::error_code Ec;
  if (C.TextError && std::filesystem::exists(FileName, Ec))
    AskToShowFileInEditor(FileName, C.ErrorText, TMsgDlgType::mtError, 0, C.ErrorLine, 1, true);
  else
    ShowMessageDlg(C.ErrorText, TMsgDlgType::mtError, mbOK);
  if (!C.EmptyLinesText.empty()) ShowMessageDlg(C.EmptyLinesText, TMsgDlgType::mtInformation, mbOK);
}

}  // namespace telvo
