#pragma once
// Directivity with phase. A transducer of a loudspeaker array has a balloon of levels and phases
// per sub-band (TPointComplexSourceSpectrum); the array (TArraySourceSpectrum) adds the pressures
// of its transducers as complex values, with their delays and travel times, so that interference
// and near-field effects appear. For the far field the array writes its summed balloon once into
// the room-local balloon file and reads it back as an ordinary point balloon.
//
// Sub-band indexing: with N sub-bands per octave band every per-sub-band array has 10 N entries;
// entry o N + i is sub-band i of octave band o (o = 0..9 for 31.5 .. 16000 Hz).

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"
#include "sources/ArrayPressureSum.h"
#include "sources/ArrayTransducer.h"
#include "sources/SourceSpectrum.h"

namespace telvo {

// ---- complex numbers ----------------------------------------------------------------------------

#pragma pack(push, 1)
// Form 0: A magnitude, B angle in radians; form 1: A real, B imaginary part.
struct TComplexRec {
  uint8_t Form = 1;
  double A = 0;
  double B = 0;
};
#pragma pack(pop)

void SetComplex(TComplexRec& Z, uint8_t Form, double A, double B);
// 0 when |X| < 1e-14, else X.
double ZeroIfTiny(double X);
void TidyComplex(TComplexRec& Z);
// To the given form (0 polar, 1 rectangular), then tidied.
void ConvertComplex(TComplexRec& Z, uint8_t Form);
double ComplexMagnitude(const TComplexRec& Z);
double Log10Double(double X);

// A phase brought into (-2 pi, 2 pi) by removing whole turns, so that its sign of pressure stays.
float ReduceWholeTurns(float Phase);

// ---- one transducer ---------------------------------------------------------------------------

class TPointComplexSourceSpectrum : public TAbstractSourceSpectrum {
 public:
  // DirectivityFileName a full path (.So8 or a CF1 / CF2 balloon table); TotGainAndEQ in dB;
  // angles in degrees; bands 1..8; Filter 10 N (real, imaginary) values.
  TPointComplexSourceSpectrum(const std::string& DirectivityFileName, bool UsePhaseCF2,
                              const TSFreqArr& TotGainAndEQ, double Azimuth, double Elevation,
                              double Rotation, int32_t aFirstBand, int32_t aLastBand,
                              int32_t AnSubBands, bool InvertPhase,
                              const TSingleComplexArray& Filter);

  // Per sub-band (amplitude, phase) towards Dir; only FirstBand N .. (LastBand + 1) N - 1 are
  // written. Get fills the object's own buffer; GetInto the caller's (10 N entries), so that
  // threads may share the object.
  const TSingleComplexArray& GetComplex(const TPt3D& Dir);
  void GetInto(const TPt3D& Dir, TSingleComplexArray& Out) const;

  int32_t SourceDirAzimuthResolution = 0, SourceDirElevationResolution = 0;
  int32_t SourceAzSteps = 0, SourceElSteps = 0;
  bool IsVertical = false;
  TSingleComplexArray RETURNSingleComplexArray;
  std::vector<TPolarComplex> PolarFilter;
  // [azimuth][elevation][10 N]: level in dB and phase.
  std::vector<std::vector<std::vector<TPolarComplex>>> DirDataArray;
  alignas(double) TMat3D SourceTransform{};
  uint32_t FirstBand = 1, LastBand = 8, NSubBands = 1;

 private:
  void SetGrid(int32_t Resolution, size_t Entries);
  void ReadSo8(const std::string& FileName, const TSFreqArr& TotGainAndEQ);
  void ReadTable(const std::string& FileName, bool UsePhaseCF2, const TSFreqArr& TotGainAndEQ);
  void SmoothSubBands(bool AddFilter);
  void CheckValues(const std::string& FileName);
  void Fail(const std::string& Error);
};

// ---- the array ----------------------------------------------------------------------------------

class TArraySourceSpectrum : public TAbstractSourceSpectrum {
 public:
  TArraySourceSpectrum(bool AutoCreateBalloon, int32_t Number, float AFarFieldDist,
                       int32_t AFarFieldResolution, int32_t ANumberOfSubBands,
                       int32_t ANumberOfTransducers, const TPt3D& ATransducerArm,
                       const TArrayTransducerArray& AnArrayTransducerArray, double Gain,
                       const TFreqArr& EQ, double Azimuth, double Elevation, double Rotation);

  // Energy per octave band towards UnitDir at Distance, referred to 1 m.
  TSFreqArr GetWithDistance(const TPt3D& UnitDir, float Distance) const override;
  // 10 N levels in dB.
  std::vector<float> GetFullSpectrumWithDistance(const TPt3D& UnitDir, float Distance) const;
  // The far-field balloon's value; nothing without it.
  TSFreqArr Get(const TPt3D& Dir) const override;

  // The summed balloon written to FileName (energy factors at the far-field distance), its
  // directions computed in parallel; the same bytes whatever the number of threads.
  bool WriteFarFieldBalloon(const std::string& FileName, std::string& Error) const;
  // The distance of the far field: FarFieldDist, or when negative (transition order + 1) times
  // the room box's largest extent.
  double FarFieldDistance() const;

  // How long a creator waits for another one writing the same balloon file.
  static inline std::chrono::milliseconds BalloonWaitLimit{std::chrono::minutes(5)};

  int32_t SourceDirAzimuthResolution = 0, SourceDirElevationResolution = 0;
  int32_t SourceAzSteps = 0, SourceElSteps = 0;
  std::vector<float> FreqLookup;
  int32_t GlobalFirstBand = 1, GlobalLastBand = 8;
  std::unique_ptr<TPointSourceSpectrum> FarFieldBalloon;
  float FarFieldDist = -1;
  int32_t FarFieldResolution = 2;
  int32_t NumberOfSubBands = 6, NumberOfTransducers = 0;
  TPt3D TransducerArm;
  TArrayTransducerArray ArrayTransducerArray;
  // One per transducer; equal transducers share one object.
  std::vector<std::shared_ptr<TPointComplexSourceSpectrum>> PointComplexSourceSpectrumArray;
  alignas(double) TMat3D SourceTransform{};

 private:
  // The complex pressure per sub-band (10 N entries), real and imaginary parts apart so that the
  // sum vectorises; Turns is the sum's own scratch.
  struct TSubBandSum {
    std::vector<float> Re, Im, Turns;
  };
  // The complex sum at Distance along V, a direction in the array's own frame.
  void SumInArrayFrame(const TPt3D& V, double Distance, TSubBandSum& Sum) const;
  TSFreqArr BandEnergy(const TSubBandSum& Sum, double Distance) const;
  void CreateFarFieldBalloon(int32_t Number, double Azimuth, double Elevation, double Rotation);
};

// The lock that lets one creator at a time write a room-local balloon file. Held while the file is
// checked and written; others wait for it up to a limit.
class TBalloonFileLock {
 public:
  // False when another holder did not let go within Limit.
  static bool Acquire(const std::string& FileName, std::chrono::milliseconds Limit);
  static void Release(const std::string& FileName);
};

// ---- transducer filter of a CF2 table ----------------------------------------------------------

using TTransducerInfo = std::array<uint8_t, 532>;
// Reads a transducer's complex filter from a ".SoCF2Tab" table. True when the table carries a
// filter section (CF2, version 2, phase flag); HasFilter tells whether Filter was filled from a
// filter of kind 1. Kind 0 gives the flat filter. Kinds this program cannot use leave HasFilter
// False and put the text for the user in Warning.
bool ReadCF2TransducerFilter(const std::string& FileName, bool& HasFilter, int32_t NSubBands,
                             TSingleComplexArray& Filter, TTransducerInfo& TransducerInfo,
                             std::string& Warning);

}  // namespace telvo
