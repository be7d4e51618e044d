/*
 * Turns loudspeaker directivity files into grids of level and phase per direction and sub-band,
 * and adds transducers as complex pressures to find what an array radiates in each octave band. A
 * TPointComplexSourceSpectrum reads one file in its constructor, folds gain, equaliser and filter
 * into its grid, and afterwards interpolates that grid. A TArraySourceSpectrum holds one such
 * spectrum per transducer, shared where settings agree; SumInArrayFrame adds their pressures and
 * BandEnergy squares them per band. On request its constructor also writes a far-field balloon to
 * a room file, guarded by TBalloonFileLock, and loads it for Get. Failures are left in OK and
 * ErrorString, so test these after construction.
 */
#include "sources/ComplexDirectivity.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <numbers>
#include <set>

#include "core/MathHelpers.h"
#include "platform/FileResolver.h"
#include "room/RoomData.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "sources/ArrayPressureSum.h"
#include "sources/DirectivityBytes.h"
#include "sources/DirectivityFiles.h"
#include "sources/Orientation.h"

namespace telvo {

namespace {

constexpr double Pi = std::numbers::pi;

// Sub-bands lie band after band, N to each: with N = 3, sub-band 2 of band 4 is entry 14. Arrays
// have 10 * N entries although bands 1 to 8 are used, so the band number serves as index without
// an offset.
size_t Index(uint32_t Band, uint32_t N, uint32_t I) { return static_cast<size_t>(Band) * N + I; }

// The rule of InterpolateLevelsDB (linear for levels within 0.5 dB, by energy within 20 dB, else
// the louder one) in double precision with exp and log: the extended-precision powers of the
// general helper were four fifths of the time of a far-field balloon.
constexpr double Ln10 = 2.302585092994045684;
// The weights count only while the levels are less than 20 dB apart. For 60 and 50 dB weighted by
// half each, E is 550000 and the result 57.4 dB, not the 55 dB of a linear mean.
float LevelBetween(float W1, float W2, float L1, float L2) {
  const double D = static_cast<double>(L1) - L2;
  if (std::fabs(D) < 0.5) return static_cast<float>(static_cast<double>(W1) * L1 + static_cast<double>(W2) * L2);
  if (std::fabs(D) < 20) {
    const double E = W1 * std::exp(L1 * Ln10 / 10) + W2 * std::exp(L2 * Ln10 / 10);
    return static_cast<float>(10 * Log10OrFloor(E));
  }
  return std::max(L1, L2);
}

}  // namespace

// ---- complex numbers ----------------------------------------------------------------------------

void SetComplex(TComplexRec& Z, uint8_t Form, double A, double B) {
  Z.Form = Form;
  // A form above 1 is recorded but leaves A and B as they were.
  if (Form > 1) return;
  Z.A = A;
  Z.B = B;
}

// Removes rounding residue, such as the 6e-17 that cos(pi / 2) gives, so that the tests against
// zero in the conversions work.
double ZeroIfTiny(double X) { return std::abs(X) < 1e-14 ? 0.0 : X; }

// Form 0 holds magnitude in A and angle in B, form 1 the real and imaginary parts. A polar number
// of zero magnitude gets angle 0, so every zero has the same representation.
void TidyComplex(TComplexRec& Z) {
  if (Z.Form == 0) {
    Z.A = ZeroIfTiny(Z.A);
    Z.B = Z.A == 0 ? 0.0 : ZeroIfTiny(Z.B);
  } else {
    Z.A = ZeroIfTiny(Z.A);
    Z.B = ZeroIfTiny(Z.B);
  }
}

// Works in place and tidies the result even when the form already fits. The polar angle is found
// from atan, which covers only half a circle, so a negative real part needs half a turn more: (-1,
// -1) gives atan(1) = pi/4, less pi, which is -3pi/4.
void ConvertComplex(TComplexRec& Z, uint8_t Form) {
  if (Z.Form != Form) {
    if (Form == 1) {
      const double M = Z.A, T = Z.B;
      SetComplex(Z, 1, M * std::cos(T), M * std::sin(T));
    } else {
      const double X = Z.A, Y = Z.B;
      // Testing X first keeps the division below from meeting zero; a number on the imaginary axis
      // gets plus or minus pi/2 directly.
      if (ZeroIfTiny(X) != 0) {
        double T = std::atan(Y / X);
        if (X < 0) T += Y >= 0 ? Pi : -Pi;
        SetComplex(Z, 0, std::sqrt(X * X + Y * Y), T);
      } else if (ZeroIfTiny(Y) != 0) {
        SetComplex(Z, 0, std::abs(Y), Y > 0 ? Pi / 2 : -Pi / 2);
      } else {
        SetComplex(Z, 0, 0, 0);
      }
    }
  }
  TidyComplex(Z);
}

double ComplexMagnitude(const TComplexRec& Z) {
  return Z.Form == 0 ? Z.A : std::sqrt(Z.A * Z.A + Z.B * Z.B);
}

double Log10Double(double X) { return std::log(X) / std::log(10.0); }

// Truncation goes towards zero, so the sign is kept and the result lies within one turn either
// side of zero, not within half a turn: 7 becomes about 0.717 and -7 about -0.717. Callers needing
// -pi to pi must wrap it themselves.
float ReduceWholeTurns(float Phase) {
  const double Turn = 2 * Pi;
  return static_cast<float>(Phase - std::trunc(Phase / Turn) * Turn);
}

// ---- one transducer ---------------------------------------------------------------------------

TPointComplexSourceSpectrum::TPointComplexSourceSpectrum(
    const std::string& DirectivityFileName, bool UsePhaseCF2, const TSFreqArr& TotGainAndEQ,
    double Azimuth, double Elevation, double Rotation, int32_t aFirstBand, int32_t aLastBand,
    int32_t AnSubBands, bool InvertPhase, const TSingleComplexArray& Filter) {
  // FirstBand stays at 1 or above, whereas LastBand may become 0; that leaves an empty range, and
  // the loops over bands then do nothing.
  FirstBand = static_cast<uint32_t>(std::clamp(aFirstBand, 1, 8));
  LastBand = static_cast<uint32_t>(std::clamp(aLastBand, 0, 8));
  NSubBands = static_cast<uint32_t>(std::max(AnSubBands, 1));
  const size_t Entries = 10 * static_cast<size_t>(NSubBands);
  RETURNSingleComplexArray.assign(Entries, {});
  PolarFilter.assign(Entries, {});
  for (size_t I = 0; I < Entries; ++I) {
    // A filter shorter than the table is filled up with default entries rather than read past its
    // end. Inverting negates both parts, which is a turn of pi at every frequency.
    const TSingleComplex F = I < Filter.size() ? Filter[I] : TSingleComplex{};
    TComplexRec Z;
    SetComplex(Z, 1, InvertPhase ? -F.Re : F.Re, InvertPhase ? -F.Im : F.Im);
    ConvertComplex(Z, 0);
    // The filter is kept as decibels and radians because the readers apply it by adding it to
    // levels and angles.
    PolarFilter[I] = {static_cast<float>(20 * Log10OrFloor(Z.A)), static_cast<float>(Z.B)};
  }
  if (UpperExtension(DirectivityFileName) == ".SO8")
    ReadSo8(DirectivityFileName, TotGainAndEQ);
  else
    ReadTable(DirectivityFileName, UsePhaseCF2, TotGainAndEQ);
  // Fail has emptied the grid by now, so the access to its first and last row below must not be
  // reached.
  if (!OK) return;
  CheckValues(DirectivityFileName);
  if (!OK) return;
  // The meridian at -180 degrees is the one at +180.
  DirDataArray.front() = DirDataArray.back();
  SourceTransform = BalloonTransform(Azimuth, Elevation, Rotation, IsVertical);
}

// Silent entries at -999 dB pass, since their pressure merely becomes 0 as a float; levels above
// roughly 770 dB overflow and are refused. Fail clears the very grid these loops run over, so the
// function has to return at once after calling it.
void TPointComplexSourceSpectrum::CheckValues(const std::string& FileName) {
  // Every level must give a finite pressure, as GetInto sends it, and every phase a number.
  for (const auto& Row : DirDataArray)
    for (const std::vector<TPolarComplex>& P : Row)
      for (const TPolarComplex& V : P)
        if (!std::isfinite(static_cast<float>(std::exp(V.Pressure * Ln10 / 20))) ||
            !std::isfinite(V.Angle))
          return Fail("The directivity file " + FileName +
                      " gives levels too large or not numbers; it cannot be used.");
}

// An empty grid is the sign that GetInto and SumInArrayFrame recognise as a source that sends
// nothing, so clearing it matters as much as setting OK.
void TPointComplexSourceSpectrum::Fail(const std::string& Error) {
  OK = false;
  ErrorString = Error;
  DirDataArray.clear();
}

// Rows run from -180 to +180 degrees and points from -90 to +90, both ends included: a resolution
// of 10 gives 37 rows of 19 points. The extra row at the end lets interpolation read row A + 1
// without wrapping round. Resolution must not be zero.
void TPointComplexSourceSpectrum::SetGrid(int32_t Resolution, size_t Entries) {
  SourceDirAzimuthResolution = SourceDirElevationResolution = Resolution;
  SourceAzSteps = 180 / Resolution;
  SourceElSteps = 90 / Resolution;
  DirDataArray.assign(
      static_cast<size_t>(2 * SourceAzSteps + 1),
      std::vector<std::vector<TPolarComplex>>(static_cast<size_t>(2 * SourceElSteps + 1),
                                              std::vector<TPolarComplex>(Entries)));
}

void TPointComplexSourceSpectrum::ReadSo8(const std::string& FileName,
                                          const TSFreqArr& TotGainAndEQ) {
  TDirectionalSourceData Data;
  std::string Error;
  if (!ReadDirectionalSourceFile(FileName, Data, Error)) return Fail(Error);
  const uint32_t N = NSubBands;
  SetGrid(10, 10 * static_cast<size_t>(N));
  IsVertical = Data.Header.IsVertical;
  // Twenty times the logarithm of the distance, which refers the levels to 1 m: data taken at 2 m
  // are raised by 6.02 dB.
  const double Ref = 10 * std::log10(static_cast<double>(Data.Header.RefDistance) *
                                     Data.Header.RefDistance);
  for (size_t A = 0; A < So8AzimuthRows; ++A)
    for (size_t E = 0; E < So8ElevationPoints; ++E) {
      std::vector<TPolarComplex>& P = DirDataArray[A][E];
      for (uint32_t B = 1; B <= 8; ++B) {
        // The file counts its octave bands from 0, the grid and the gains from 1.
        const double Level = Data.DirData[A][E][B - 1] + TotGainAndEQ[static_cast<int>(B)] + Ref;
        for (uint32_t I = 0; I < N; ++I) {
          const TPolarComplex& F = PolarFilter[Index(B, N, I)];
          // The level is the same for all sub-bands of the octave apart from the filter, and the
          // angle comes from the filter alone. SmoothSubBands(false) then evens out the steps
          // without adding the filter a second time.
          P[Index(B, N, I)] = {static_cast<float>(Level + F.Pressure), F.Angle};
        }
      }
    }
  if (N > 1) SmoothSubBands(false);
}

// Replaces the steps between octaves by straight lines in decibels from one band centre to the
// next. The part of band 1 below its centre and the part of band 8 above its centre have no
// neighbour to lean on and keep their values. With AddFilter the filter level is added after
// interpolating, so the centres must not contain it yet.
void TPointComplexSourceSpectrum::SmoothSubBands(bool AddFilter) {
  const uint32_t N = NSubBands, Mid = N / 2;
  for (auto& Row : DirDataArray)
    for (std::vector<TPolarComplex>& P : Row) {
      // Every band's centre first: with an even N the next band's centre is overwritten below.
      std::array<double, 9> Centre{};
      for (uint32_t B = 1; B <= 8; ++B)
        Centre[B] = N % 2 == 1 ? P[Index(B, N, Mid)].Pressure
                               : (static_cast<double>(P[Index(B, N, Mid - 1)].Pressure) +
                                  P[Index(B, N, Mid)].Pressure) / 2;
      for (uint32_t B = 1; B <= 7; ++B)
        for (uint32_t K = 0; K < N; ++K) {
          const size_t At = Index(B, N, Mid + K);
          // With N = 3 and centres of 60 and 66 dB, K = 1 gives (2 * 60 + 66) / 3 = 62 dB. Mid + K
          // may run past the end of band B, and the index then falls into band B + 1 as intended.
          const double L = ((N - K) * Centre[B] + K * Centre[B + 1]) / N;
          P[At].Pressure = static_cast<float>(L + (AddFilter ? PolarFilter[At].Pressure : 0.0));
        }
    }
}

// Fills the grid from a balloon table by one of two ways: octave tables are spread over their
// sub-bands and smoothed, while CF2 tables are interpolated between third-octave centres and may
// bring measured phase. Gain, equaliser and filter are included in both.
void TPointComplexSourceSpectrum::ReadTable(const std::string& FileName, bool UsePhaseCF2,
                                            const TSFreqArr& TotGainAndEQ) {
  TBalloonTable T;
  TCF2PhaseData Phase;
  bool HasPhase = false;
  std::string Error;
  if (!ReadBalloonTableWithPhase(FileName, T, Phase, HasPhase, Error)) return Fail(Error);
  const TTableShape& S = T.Shape;
  const uint32_t N = NSubBands;
  const size_t Entries = 10 * static_cast<size_t>(N);
  SetGrid(S.Resolution, Entries);
  // Grid row 0 is -180 degrees, table meridian 0 is azimuth 0. At 5 degrees with 72 meridians, row
  // 0 gives -36 and hence meridian 36, and row 36 gives meridian 0. The second remainder is needed
  // because % keeps the sign of a negative number.
  const auto Meridian = [&](int32_t A) {
    return ((A - SourceAzSteps) % S.Meridians + S.Meridians) % S.Meridians;
  };
  // The table counts its points the opposite way to the grid, so the last grid point reads table
  // point 0.
  const auto Point = [&](int32_t E) { return 2 * SourceElSteps - E; };

  if (T.TypeCode != CF2TypeCode) {
    // Octave bands; the sub-bands between two band centres are smoothed with their filter.
    for (int32_t A = 0; A <= 2 * SourceAzSteps; ++A)
      for (int32_t E = 0; E <= 2 * SourceElSteps; ++E) {
        std::vector<TPolarComplex>& P = DirDataArray[static_cast<size_t>(A)][static_cast<size_t>(E)];
        for (uint32_t I = 0; I < Entries; ++I) P[I].Angle = PolarFilter[I].Angle;
        for (int32_t B = 1; B <= 8; ++B) {
          if (!T.InRange(B)) continue;
          // No filter level goes in here, because smoothing takes these values as band centres and
          // adds the filter itself.
          const float L = T.Level(B, Meridian(A), Point(E)) + T.Sensitivity[static_cast<size_t>(B)] +
                          TotGainAndEQ[B];
          for (uint32_t I = 0; I < N; ++I) P[Index(static_cast<uint32_t>(B), N, I)].Pressure = L;
        }
      }
    SmoothSubBands(true);
    return;
  }

  const bool Axial = T.InfoType == 2 && (T.InfoFlags & InfoFlagAxialSpectrum) != 0;
  TBalloonTable PhaseFile;
  bool HasPhaseFile = false;
  // A separate phase file is consulted only when the table has no phase of its own and the caller
  // asked for phase. If it is missing or unreadable the balloon is still used, without measured
  // phase, and no error is reported.
  if (!HasPhase && UsePhaseCF2) {
    const std::string PhaseName = WithExtension(FileName, ".phaseCF2");
    std::string Ignored;
    HasPhaseFile = platform::FileExistsCI(PhaseName) &&
                   ReadSeparatePhaseFile(PhaseName, PhaseFile, Ignored);
  }
  // Tb / 3 leads from a third-octave band to its octave: 3 to 5 belong to octave 1 and 24 to 26 to
  // octave 8. The clamp keeps the bands beyond either end on the nearest octave's gain.
  const auto Level = [&](int32_t Tb, int32_t M, int32_t Pt) {
    const float Sens = Axial ? T.AxialSpectrum[static_cast<size_t>(Tb)]
                             : T.Sensitivity[static_cast<size_t>(Tb)];
    // The third-octave bands below the 63 Hz octave take its gain and equalisation.
    return T.Level(Tb, M, Pt) + Sens + TotGainAndEQ[std::clamp(Tb / 3, 1, 8)];
  };
  // Phase in the table itself comes first, then the separate file, whose values have 100
  // subtracted. With neither, each band and direction gets the same constant, which reduces to
  // about -5.75 rad and so makes no difference between directions.
  const auto PhaseOf = [&](int32_t Tb, int32_t M, int32_t Pt) {
    float Ph = -100;
    if (HasPhase)
      Ph = Phase.Phase[(static_cast<size_t>(Tb) * static_cast<size_t>(S.Meridians) +
                        static_cast<size_t>(M)) *
                           static_cast<size_t>(S.Points) +
                       static_cast<size_t>(Pt)] +
           Phase.SensitivityPhase[static_cast<size_t>(Tb)];
    else if (HasPhaseFile)
      Ph = PhaseFile.Level(Tb, M, Pt) + PhaseFile.Sensitivity[static_cast<size_t>(Tb)] - 100;
    return ReduceWholeTurns(Ph);
  };
  // The number of sub-bands in one third-octave band; with N = 12 it is 4.
  const int32_t s = static_cast<int32_t>(N / 3);
  // The limits are clamped because Level and PhaseOf index the table with them directly.
  const int32_t First = std::clamp(T.FirstBand, 0, S.Bands - 1);
  const int32_t Last = std::clamp(T.LastBand, -1, S.Bands - 1);
  for (int32_t A = 0; A <= 2 * SourceAzSteps; ++A)
    for (int32_t E = 0; E <= 2 * SourceElSteps; ++E) {
      std::vector<TPolarComplex>& P = DirDataArray[static_cast<size_t>(A)][static_cast<size_t>(E)];
      const int32_t M = Meridian(A), Pt = Point(E);
      float PrevL = Level(First, M, Pt), PrevP = PhaseOf(First, M, Pt);
      // Each step U fills the stretch from the centre of band U - 1 to that of band U. With s = 4,
      // U = 6 writes entries 22 to 25, weighted 0.875 to 0.125 for the lower band. Steps 3 to 27
      // are needed to reach both ends of octaves 1 to 8.
      for (int32_t U = 3; U <= 27; ++U) {
        // One step past the last band is still inside: there the last value is held, so the upper
        // half of that band is filled. Beyond it the entries are set to -999 dB.
        const bool Outside = U < First || U > Last + 1;
        const float CurL = Outside || U > Last ? PrevL : Level(U, M, Pt);
        const float CurP = Outside || U > Last ? PrevP : PhaseOf(U, M, Pt);
        for (int32_t J = 0; J < s; ++J) {
          const int32_t At = U * s - s / 2 + J;
          if (At < 0 || static_cast<size_t>(At) >= Entries) continue;
          TPolarComplex& V = P[static_cast<size_t>(At)];
          if (Outside) {
            V = {-999, 0};
            continue;
          }
          const float W1 = (static_cast<float>(s - J) - 0.5f) / static_cast<float>(s);
          const float W2 = (static_cast<float>(J) + 0.5f) / static_cast<float>(s);
          const TPolarComplex& F = PolarFilter[static_cast<size_t>(At)];
          V.Pressure = InterpolateLevelsDB(W1, W2, PrevL, CurL) + F.Pressure;
          V.Angle = WrapAngleRadSingle(InterpolateAnglesRad(W1, W2, PrevP, CurP) + F.Angle);
        }
        // The previous value moves on only within the range, so the first band's value is still
        // there when the loop reaches that band.
        if (!Outside) {
          PrevL = CurL;
          PrevP = CurP;
        }
      }
    }
}

// Interpolates between the four grid points around Dir, first in elevation on both meridians, then
// in azimuth. Each result holds an amplitude and an angle in radians, not real and imaginary
// parts. Only entries of FirstBand to LastBand that fit into Out are written; others keep what the
// caller had there. The object itself is not changed.
void TPointComplexSourceSpectrum::GetInto(const TPt3D& Dir, TSingleComplexArray& Out) const {
  const size_t From = Index(FirstBand, NSubBands, 0), To = Index(LastBand + 1, NSubBands, 0);
  if (DirDataArray.empty()) {
    // Without a balloon nothing is sent (and nothing of an earlier call stays in Out).
    for (size_t K = From; K < To && K < Out.size(); ++K) Out[K] = {};
    return;
  }
  size_t A = 0, E = 0;
  double Fa = 0, Fe = 0;
  // The cell must lie at least one step before the end of the grid in both directions, because A +
  // 1 and E + 1 are read below.
  BalloonGridCell(SourceTransform, Dir, SourceDirAzimuthResolution, SourceDirElevationResolution,
                  SourceAzSteps, SourceElSteps, A, E, Fa, Fe);
  const float fa = static_cast<float>(Fa), fe = static_cast<float>(Fe);
  const std::vector<TPolarComplex>&D00 = DirDataArray[A][E], &D01 = DirDataArray[A][E + 1],
                                &D10 = DirDataArray[A + 1][E], &D11 = DirDataArray[A + 1][E + 1];
  for (size_t K = From; K < To && K < Out.size(); ++K) {
    const float L0 = LevelBetween(1 - fe, fe, D00[K].Pressure, D01[K].Pressure);
    const float L1 = LevelBetween(1 - fe, fe, D10[K].Pressure, D11[K].Pressure);
    const float P0 = InterpolateAnglesRad(1 - fe, fe, D00[K].Angle, D01[K].Angle);
    const float P1 = InterpolateAnglesRad(1 - fe, fe, D10[K].Angle, D11[K].Angle);
    Out[K] = {static_cast<float>(std::exp(LevelBetween(1 - fa, fa, L0, L1) * Ln10 / 20)),
              InterpolateAnglesRad(1 - fa, fa, P0, P1)};
  }
}

// The reference points to a buffer of this object that the next call overwrites, so copy the
// result to keep it, and use GetInto with separate buffers when several threads share one
// spectrum.
const TSingleComplexArray& TPointComplexSourceSpectrum::GetComplex(const TPt3D& Dir) {
  GetInto(Dir, RETURNSingleComplexArray);
  return RETURNSingleComplexArray;
}

// ---- the balloon file's lock --------------------------------------------------------------------

namespace {

// These three are shared by all arrays in the process: the set names the balloon files being
// worked on and is touched only with the mutex held. Names are compared as plain strings, so both
// sides must spell a file alike.
std::mutex BalloonLockMutex;
std::condition_variable BalloonLockFreed;
std::set<std::string> BalloonFilesHeld;

}  // namespace

// Returns at once if the name is free, otherwise waits up to Limit. Finding the name free and
// entering it happen under one lock, so two callers cannot both succeed. After false the caller
// holds nothing and must not call Release.
bool TBalloonFileLock::Acquire(const std::string& FileName, std::chrono::milliseconds Limit) {
  std::unique_lock Lock(BalloonLockMutex);
  if (!BalloonLockFreed.wait_for(Lock, Limit,
                                 [&] { return !BalloonFilesHeld.contains(FileName); }))
    return false;
  BalloonFilesHeld.insert(FileName);
  return true;
}

void TBalloonFileLock::Release(const std::string& FileName) {
  {
    const std::lock_guard Lock(BalloonLockMutex);
    BalloonFilesHeld.erase(FileName);
  }
  // Waiters may be waiting for different files, so all are woken; waking just one might pick a
  // thread whose file is still held.
  BalloonLockFreed.notify_all();
}

// ---- the array ----------------------------------------------------------------------------------

namespace {

// Position and Delay are left out on purpose of sharing, as SumInArrayFrame applies them per
// transducer, and the caller has already matched SourceType. Filters are compared byte by byte, so
// 0.0 and -0.0 differ; that costs one more spectrum but changes no result.
bool SameTransducerSettings(const TArrayTransducer& A, const TArrayTransducer& B) {
  return A.Gain == B.Gain && A.EQ == B.EQ && A.PhaseCF2 == B.PhaseCF2 && A.Azimuth == B.Azimuth &&
         A.Elevation == B.Elevation && A.Rotation == B.Rotation && A.FirstBand == B.FirstBand &&
         A.LastBand == B.LastBand && A.InvertPhase == B.InvertPhase &&
         A.Filter.size() == B.Filter.size() &&
         (A.Filter.empty() ||
          std::memcmp(A.Filter.data(), B.Filter.data(), A.Filter.size() * sizeof(TSingleComplex)) ==
              0);
}

}  // namespace

TArraySourceSpectrum::TArraySourceSpectrum(
    bool AutoCreateBalloon, int32_t Number, float AFarFieldDist, int32_t AFarFieldResolution,
    int32_t ANumberOfSubBands, int32_t ANumberOfTransducers, const TPt3D& ATransducerArm,
    const TArrayTransducerArray& AnArrayTransducerArray, double Gain, const TFreqArr& EQ,
    double Azimuth, double Elevation, double Rotation)
    : FarFieldDist(AFarFieldDist),
      FarFieldResolution(AFarFieldResolution),
      NumberOfSubBands(std::max(ANumberOfSubBands, 1)),
      NumberOfTransducers(std::clamp(ANumberOfTransducers, 0,
                                     static_cast<int32_t>(AnArrayTransducerArray.size()))),
      TransducerArm(ATransducerArm),
      ArrayTransducerArray(AnArrayTransducerArray) {
  // From here on the list has just the transducers in use, and its size governs the loops.
  ArrayTransducerArray.resize(static_cast<size_t>(NumberOfTransducers));
  // The bands the array sends in: those whose equaliser is not below -99 dB.
  GlobalFirstBand = 8;
  for (int B = 1; B <= 8; ++B)
    if (EQ[B] >= -99) {
      GlobalFirstBand = B;
      break;
    }
  GlobalLastBand = 8;
  while (GlobalLastBand >= 1 && EQ[GlobalLastBand] < -99) --GlobalLastBand;
  // If every band is below -99 dB, the searches end at 8 and 0, and the full range 1 to 8 is taken
  // instead.
  if (GlobalLastBand < GlobalFirstBand) GlobalFirstBand = 1, GlobalLastBand = 8;

  const size_t N = static_cast<size_t>(NumberOfSubBands);
  for (size_t I = 0; I < ArrayTransducerArray.size(); ++I) {
    const TArrayTransducer& T = ArrayTransducerArray[I];
    std::shared_ptr<TPointComplexSourceSpectrum> Shared;
    // Searches backwards and stops at the nearest earlier transducer with the same directivity
    // file, whether its settings agree or not. A match further back is not found; the file is then
    // read again, with the same outcome.
    for (size_t J = I; J-- > 0;)
      if (ArrayTransducerArray[J].SourceType == T.SourceType) {
        if (SameTransducerSettings(ArrayTransducerArray[J], T))
          Shared = PointComplexSourceSpectrumArray[J];
        break;
      }
    if (!Shared) {
      TSFreqArr Tot{};
      for (int B = 1; B <= 8; ++B)
        Tot[B] = static_cast<float>(Gain + EQ[B] + T.Gain + T.EQ[B]);
      Shared = std::make_shared<TPointComplexSourceSpectrum>(
          DirectivityFilePath(T.SourceType), T.PhaseCF2, Tot, T.Azimuth, T.Elevation, T.Rotation,
          std::max(T.FirstBand, GlobalFirstBand), std::min(T.LastBand, GlobalLastBand),
          NumberOfSubBands, T.InvertPhase, T.Filter);
      // Only the first failure is reported, but the loop goes on and the failed spectrum is stored
      // too, since both arrays must stay aligned: SumInArrayFrame uses one index for both.
      if (!Shared->OK && OK) {
        OK = false;
        ErrorString = "Transducer " + std::to_string(I + 1) + " (" + T.SourceType +
                      "): " + Shared->ErrorString;
      }
    }
    PointComplexSourceSpectrumArray.push_back(std::move(Shared));
  }

  FreqLookup.assign(10 * N, 0.0f);
  for (size_t B = 1; B <= 8; ++B) {
    // The middle frequencies of N equal logarithmic steps within the octave. For a centre of 1000
    // Hz and N = 3, the octave starts at 707 Hz and the sub-bands lie at about 794, 1000 and 1260
    // Hz.
    double F = std::pow(2.0, 1.0 / (2.0 * static_cast<double>(N))) * OctaveBandFrequencies[B] /
               std::sqrt(2.0);
    for (size_t I = 0; I < N; ++I, F *= std::pow(2.0, 1.0 / static_cast<double>(N)))
      FreqLookup[B * N + I] = static_cast<float>(F);
  }
  SourceTransform = TransposedMatrix(SourceOrientationMatrix(Azimuth, Elevation, Rotation));
  // A balloon summed from transducers that could not be read would be kept as if it were sound.
  if (AutoCreateBalloon && OK) CreateFarFieldBalloon(Number, Azimuth, Elevation, Rotation);
}

// Adds the complex pressure of all transducers at the point V * Distance, V being a unit direction
// in the array's own frame. Re and Im are reset first, so a buffer can be reused between calls and
// arrays. Changes nothing but Sum, which lets threads call it side by side, each with its own
// buffer.
void TArraySourceSpectrum::SumInArrayFrame(const TPt3D& V, double Distance,
                                           TSubBandSum& Sum) const {
  const size_t N = static_cast<size_t>(NumberOfSubBands), Entries = 10 * N;
  Sum.Re.assign(Entries, 0.0f);
  Sum.Im.assign(Entries, 0.0f);
  Sum.Turns.resize(Entries);
  float* const Re = Sum.Re.data();
  float* const Im = Sum.Im.data();
  float* const Turns = Sum.Turns.data();
  const float* const Freq = FreqLookup.data();
  const TPt3D P = V * Distance + TransducerArm;
  const double InvC = RoomData ? RoomData->InverseSpeedOfSound : 1 / 343.0;
  for (size_t J = 0; J < ArrayTransducerArray.size(); ++J) {
    const TArrayTransducer& T = ArrayTransducerArray[J];
    const TPointComplexSourceSpectrum& S = *PointComplexSourceSpectrumArray[J];
    const TPt3D D = P - T.Position;
    const double R = VectorLength(D);
    // A receiving point on a transducer has no direction to it; callers keep away from them.
    // A transducer without a balloon sends nothing.
    if (!(R > 0) || S.DirDataArray.empty()) continue;
    // The range is the overlap of the transducer's bands, the array's bands and those of the
    // spectrum; an empty overlap skips the transducer.
    const size_t From =
        std::max<size_t>(static_cast<size_t>(std::max({T.FirstBand, GlobalFirstBand, 1})) * N,
                         static_cast<size_t>(S.FirstBand) * N);
    const size_t To =
        std::min({static_cast<size_t>(std::min({T.LastBand, GlobalLastBand, 8}) + 1) * N,
                  static_cast<size_t>(S.LastBand + 1) * N, Entries});
    if (From >= To) continue;
    // Travel and electronic delay in seconds: 2 ms and 3.43 m at 343 m/s give 0.012 s. R is each
    // transducer's own distance, and these differences produce the interference of the array.
    const double Tau = T.Delay / 1000 + R * InvC;
    TransducerTurns(Tau, Freq, From, To, Turns);
    size_t A = 0, E = 0;
    double Fa = 0, Fe = 0;
    BalloonGridCell(S.SourceTransform, D / R, S.SourceDirAzimuthResolution,
                    S.SourceDirElevationResolution, S.SourceAzSteps, S.SourceElSteps, A, E, Fa, Fe);
    const std::vector<std::vector<TPolarComplex>>&Row = S.DirDataArray[A],
          &Next = S.DirDataArray[A + 1];
    AddTransducerPressure(Row[E].data(), Row[E + 1].data(), Next[E].data(), Next[E + 1].data(),
                          static_cast<float>(Fa), static_cast<float>(Fe), static_cast<float>(1 / R),
                          Turns, Re, Im, From, To);
  }
}

// Pressures were added with phase within a sub-band; across sub-bands only energies are added.
// Multiplying by the squared distance cancels the 1/R decay and refers the result to 1 m, so a far
// and a near point can be compared. The result is energy, not decibels, and element 0 stays 0.
TSFreqArr TArraySourceSpectrum::BandEnergy(const TSubBandSum& Sum, double Distance) const {
  const size_t N = static_cast<size_t>(NumberOfSubBands);
  TSFreqArr R{};
  for (size_t B = 1; B <= 8; ++B) {
    double E = 0;
    for (size_t I = B * N; I < (B + 1) * N; ++I)
      E += static_cast<double>(Sum.Re[I]) * Sum.Re[I] + static_cast<double>(Sum.Im[I]) * Sum.Im[I];
    R[static_cast<int>(B)] = static_cast<float>(E * Distance * Distance);
  }
  return R;
}

TSFreqArr TArraySourceSpectrum::GetWithDistance(const TPt3D& UnitDir, float Distance) const {
  TPt3D V;
  MatMulPt3D(UnitDir, SourceTransform, V);
  // Kept per thread: a map asks for hundreds of thousands of points.
  thread_local TSubBandSum Sum;
  SumInArrayFrame(V, Distance, Sum);
  return BandEnergy(Sum, Distance);
}

// Gives decibels per sub-band at the point itself: unlike GetWithDistance, the distance is not
// taken out again. Entries outside the array's bands read -999.
std::vector<float> TArraySourceSpectrum::GetFullSpectrumWithDistance(const TPt3D& UnitDir,
                                                                     float Distance) const {
  TPt3D V;
  MatMulPt3D(UnitDir, SourceTransform, V);
  TSubBandSum Sum;
  SumInArrayFrame(V, Distance, Sum);
  const size_t N = static_cast<size_t>(NumberOfSubBands);
  std::vector<float> R(10 * N, -999.0f);
  for (size_t K = static_cast<size_t>(GlobalFirstBand) * N;
       K < static_cast<size_t>(GlobalLastBand + 1) * N; ++K)
    R[K] = static_cast<float>(10 * Log10OrFloor(static_cast<double>(Sum.Re[K]) * Sum.Re[K] +
                                                static_cast<double>(Sum.Im[K]) * Sum.Im[K]));
  return R;
}

// Needs the far-field balloon; without one the result is all default values, not a sum over the
// transducers.
TSFreqArr TArraySourceSpectrum::Get(const TPt3D& Dir) const {
  return FarFieldBalloon ? FarFieldBalloon->Get(Dir) : TSFreqArr{};
}

// A distance of zero or more is taken as set; a negative one asks for an estimate from the room,
// its longest side times the transition order plus one. Order 2 in a room of 30 x 20 x 8 m gives
// 90 m.
double TArraySourceSpectrum::FarFieldDistance() const {
  if (FarFieldDist >= 0) return FarFieldDist;
  const int32_t Order = RoomSetup ? RoomSetup->TransitionOrder : 0;
  double Extent = 0;
  if (RoomData) {
    const TPt3D Size = RoomData->RoomBoxMax - RoomData->RoomBoxMin;
    Extent = std::max({Size.x, Size.y, Size.z});
  }
  return (Order + 1) * Extent;
}

bool TArraySourceSpectrum::WriteFarFieldBalloon(const std::string& FileName,
                                                std::string& Error) const {
  const int32_t R = FarFieldResolution;
  if (!RoomLocalResolutionIsValid(R)) {
    Error = "The far-field resolution of an array source must divide 90 degrees; " +
            std::to_string(R) + " degrees does not.";
    return false;
  }
  // The division is exact because the resolution was checked above. At 5 degrees the file gets 72
  // meridians, +180 not being repeated, with 37 points each.
  const int32_t AzSteps = 180 / R, ElSteps = 90 / R;
  const double Dist = FarFieldDistance();
  TRoomLocalBalloon Balloon;
  Balloon.Resolution = R;
  Balloon.Values.assign(static_cast<size_t>(2 * AzSteps),
                        std::vector<TSFreqArr>(static_cast<size_t>(2 * ElSteps + 1)));
  // Every direction on its own: the file is the same whatever the number of threads.
  tbb::parallel_for(tbb::blocked_range<size_t>(0, Balloon.Values.size()),
                    [&](const tbb::blocked_range<size_t>& Rows) {
                      // One buffer per block of rows avoids allocating for every direction. Each
                      // task writes only its own rows, so no lock is needed.
                      TSubBandSum Sum;
                      for (size_t A = Rows.begin(); A != Rows.end(); ++A)
                        for (int32_t E = -ElSteps; E <= ElSteps; ++E) {
                          TPt3D Dir;
                          AnglesToVector(
                              Dir,
                              static_cast<float>((static_cast<int32_t>(A) - AzSteps) * R * Pi / 180),
                              static_cast<float>(E * R * Pi / 180));
                          // The file's pole is the array's main axis.
                          SumInArrayFrame(TPt3D(Dir.z, Dir.y, Dir.x), Dist, Sum);
                          Balloon.Values[A][static_cast<size_t>(E + ElSteps)] =
                              BandEnergy(Sum, Dist);
                        }
                    });
  return WriteRoomLocalBalloon(FileName, Balloon, Error);
}

// Makes sure the balloon file of this Number exists, then loads it for Get. An existing file is
// taken as it is, without summing again.
void TArraySourceSpectrum::CreateFarFieldBalloon(int32_t Number, double Azimuth,
                                                 double Elevation, double Rotation) {
  SourceDirAzimuthResolution = SourceDirElevationResolution = FarFieldResolution;
  // A resolution of zero or less is not divided by here; WriteFarFieldBalloon turns it into an
  // error message.
  SourceAzSteps = FarFieldResolution > 0 ? 180 / FarFieldResolution : 0;
  SourceElSteps = FarFieldResolution > 0 ? 90 / FarFieldResolution : 0;
  const std::string FileName = RoomFileNameOfKind(TFiles::LocalSouDir, Number);
  if (!TBalloonFileLock::Acquire(FileName, BalloonWaitLimit)) {
    OK = false;
    ErrorString = "The far-field balloon " + FileName +
                  " is still being written by another calculation; try again when it has "
                  "finished.";
    return;
  }
  std::string Error;
  // Must be asked while holding the lock: a second calculation that waited here finds the finished
  // file and skips the writing instead of reading a half-written one.
  const bool Written = platform::FileExistsCI(FileName) || WriteFarFieldBalloon(FileName, Error);
  TBalloonFileLock::Release(FileName);
  if (!Written) {
    OK = false;
    ErrorString = Error;
    return;
  }
  const TFreqArr ZeroEQ{};
  // Gain and equaliser are zero because each transducer's levels already include the array's own.
  // The orientation does have to be given, since the balloon was summed in the array's unrotated
  // frame.
  FarFieldBalloon = std::make_unique<TPointSourceSpectrum>(FileName, 0, ZeroEQ, Azimuth, Elevation,
                                                           Rotation, dsLinear);
  if (!FarFieldBalloon->OK) {
    OK = false;
    ErrorString = FarFieldBalloon->ErrorString;
  }
}

// ---- transducer filter of a CF2 table ----------------------------------------------------------

bool ReadCF2TransducerFilter(const std::string& FileName, bool& HasFilter, int32_t NSubBands,
                             TSingleComplexArray& Filter, TTransducerInfo& TransducerInfo,
                             std::string& Warning) {
  // True means that the filter section was reached, not that a filter was read: HasFilter tells
  // that. False with an empty Warning means that the file is of another kind, false with a text
  // that reading failed.
  HasFilter = false;
  Warning.clear();
  if (UpperExtension(FileName) != ".SOCF2TAB") return false;
  std::vector<uint8_t> Bytes;
  TBalloonTable Table;
  const bool Gaps = TableFileHasGaps(FileName);
  if (!LoadDirectivityBytes(FileName, Bytes, Warning) ||
      !ParseBalloonTable(TByteView(Bytes), Gaps, FileName, Table, Warning))
    return false;
  if (Table.TypeCode != CF2TypeCode || Table.Version != 2 ||
      (Table.InfoFlags & InfoFlagPhaseData) == 0)
    return false;
  const TByteView In(Bytes);
  const size_t PhaseAt = CF2PhaseBlockAt(Gaps), KindAt = PhaseAt + CF2PhaseBlockSize;
  // Checking up to the end of the kind field also covers the phase block before it, from whose
  // start TransducerInfo is copied.
  if (!In.Fits(KindAt, 4)) {
    Warning = "The directivity file " + FileName + " ends before its filter section.";
    return false;
  }
  std::copy_n(Bytes.begin() + static_cast<std::ptrdiff_t>(PhaseAt), TransducerInfo.size(),
              TransducerInfo.begin());
  const int32_t N = std::max(NSubBands, 1);
  const size_t Entries = 10 * static_cast<size_t>(N);
  const int32_t Kind = In.I32(KindAt);
  if (Kind == 0) {
    // No filter, but the octave's energy is still shared out: N sub-bands of amplitude 1/sqrt(N)
    // add up to an energy of 1, for N = 3 three times 0.577 squared.
    Filter.assign(Entries, {static_cast<float>(1 / std::sqrt(static_cast<double>(N))), 0.0f});
  } else if (Kind == 1) {
    // Thirty real parts of 4 bytes followed by thirty imaginary parts, hence 240 bytes and the
    // second offset of 124 behind the kind field.
    if (!In.Fits(KindAt + 4, 240)) {
      Warning = "The directivity file " + FileName + " ends inside its filter.";
      return false;
    }
    HasFilter = true;
    std::array<float, 30> Level{}, Phase{};
    for (int32_t T = 0; T < 30; ++T) {
      float X = In.F32(KindAt + 4 + 4 * static_cast<size_t>(T));
      float Y = In.F32(KindAt + 124 + 4 * static_cast<size_t>(T));
      if (!Table.InRange(T)) X = Y = 0;
      TComplexRec Z;
      SetComplex(Z, 1, X, Y);
      ConvertComplex(Z, 0);
      // The same share per sub-band as for a flat filter, here within the level: N = 3 lowers each
      // by 4.77 dB.
      Level[static_cast<size_t>(T)] =
          static_cast<float>(20 * Log10OrFloor(Z.A / std::sqrt(static_cast<double>(N))));
      Phase[static_cast<size_t>(T)] = static_cast<float>(Z.B);
    }
    // The sub-bands between two third-octave centres interpolate them; which ones were set is
    // kept apart from the level, so that a filter of exactly 0 dB stays.
    std::vector<TPolarComplex> Values(Entries);
    std::vector<bool> Set(Entries, false);
    // Indices outside the table are dropped, so the loops below need no limits of their own at its
    // edges.
    const auto Put = [&](int64_t At, float L, float P) {
      if (At < 0 || static_cast<size_t>(At) >= Entries) return;
      Values[static_cast<size_t>(At)] = {L, P};
      Set[static_cast<size_t>(At)] = true;
    };
    const int64_t m = N / 3, Half = m / 2;
    const int32_t First = std::clamp(Table.FirstBand, 0, 29), Last = std::clamp(Table.LastBand, 0, 29);
    // Below the centre of the first band there is nothing to interpolate with, so its value is
    // held. With N = 12, m is 4 and a first band 3 fills entries 12 and 13 here; interpolation
    // towards band 4 then continues with 14 to 17.
    for (int64_t K = 0; K < Half; ++K)
      Put(m * First + K, Level[static_cast<size_t>(First)], Phase[static_cast<size_t>(First)]);
    for (int32_t T = First; T < Last; ++T)
      for (int64_t K = 0; K < m; ++K) {
        const float W1 = static_cast<float>((static_cast<double>(m - K) - 0.5) / static_cast<double>(m));
        const float W2 = static_cast<float>((static_cast<double>(K) + 0.5) / static_cast<double>(m));
        const size_t A = static_cast<size_t>(T), B = A + 1;
        Put(Half + m * T + K, InterpolateLevelsDB(W1, W2, Level[A], Level[B]),
            WrapAngleRadSingle(InterpolateAnglesRad(W1, W2, Phase[A], Phase[B])));
      }
    for (int64_t K = 0; K < Half; ++K)
      Put(Half + m * Last + K, Level[static_cast<size_t>(Last)], Phase[static_cast<size_t>(Last)]);
    // Sub-bands that were never set stay zero and so pass nothing.
    Filter.assign(Entries, {});
    for (size_t I = 0; I < Entries; ++I)
      if (Set[I]) {
        // Back to real and imaginary parts, the form in which the constructor of
        // TPointComplexSourceSpectrum takes its filter.
        const double A = DBToAmplitude(Values[I].Pressure);
        Filter[I] = {static_cast<float>(A * std::cos(Values[I].Angle)),
                     static_cast<float>(A * std::sin(Values[I].Angle))};
      }
  } else if (Kind == 2) {
    // For this kind and the next, Filter keeps what the caller passed in and HasFilter stays
    // false; the function still returns true, so the caller must look at Warning as well.
    Warning =
        "This directivity file includes a fir based filter which is not yet supported by Telvo.";
  } else if (Kind == 3) {
    Warning =
        "This directivity file has the filtertype set to pending, this directivity file should "
        "only be used with a XML file that includes the filters needed!";
  }
  return true;
}

}  // namespace telvo
