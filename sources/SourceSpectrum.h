#pragma once
// How much energy a source sends, per octave band, in a given direction. Line and surface
// sources send the same everywhere (TSizedSourceSpectrum); a point source reads its directivity
// file into a balloon of values on an azimuth-elevation grid, turned to the source's
// orientation, and interpolates between the grid's directions (TPointSourceSpectrum).
//
// An object is built once and then only read, so one thread may use it while others use theirs.
// A spectrum that could not be built has OK False and says why in ErrorString; the caller shows
// that text (never the worker that built it).

#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"
#include "sources/DirectivityFiles.h"

namespace telvo {

// The unit of the balloon values: energy factors referred to 1 m, levels in dB, or levels in
// dB below the loudest direction.
enum TDirectivityScale { dsLinear, dsLogAbs, dsLogZero };
// What the file's levels are referred to: the acoustic power itself, an input of 1 W, or the
// loudspeaker-data sensitivity.
enum TdBRef { dBRefAcoustic, dBRef1W, dBRef1V };

class TAbstractSourceSpectrum {
 public:
  TAbstractSourceSpectrum();
  virtual ~TAbstractSourceSpectrum() = default;
  TAbstractSourceSpectrum(const TAbstractSourceSpectrum&) = delete;
  TAbstractSourceSpectrum& operator=(const TAbstractSourceSpectrum&) = delete;

  // The band values sent towards Dir (need not be a unit vector). The base sends nothing.
  virtual TSFreqArr Get(const TPt3D& Dir) const;
  virtual TSFreqArr GetWithDistance(const TPt3D& UnitDir, float Distance) const;

  std::string ErrorString;
  // Per-band factors that flatten a natural source's spectrum for auralisation.
  alignas(double) TFreqArr AuralCompensationForNaturalSources;
  bool OK = true;
};

class TSizedSourceSpectrum : public TAbstractSourceSpectrum {
 public:
  // Gain and EQ in dB: Spectrum[b] = 10^((Gain + EQ[b] - 10 lg 4 pi) / 10).
  TSizedSourceSpectrum(double Gain, const TFreqArr& EQ);
  TSFreqArr Get(const TPt3D& Dir) const override;

  alignas(float) TSFreqArr Spectrum{};
};

class TPointSourceSpectrum : public TAbstractSourceSpectrum {
 public:
  // Reads the file (a full path); Gain and EQ in dB, the angles in degrees.
  TPointSourceSpectrum(const std::string& DirectivityFileName, double Gain, const TFreqArr& EQ,
                       double Azimuth, double Elevation, double Rotation,
                       TDirectivityScale DirectivityScale);
  // From a record in memory, its values taken as they are (Gain and EQ are not applied).
  static std::unique_ptr<TPointSourceSpectrum> CreateFromMem(
      const TDirectionalSourceData& SourceData, double Gain, const TFreqArr& EQ, double Azimuth,
      double Elevation, double Rotation);

  // Bilinear between the four grid directions round Dir, in the balloon's own unit.
  TSFreqArr Get(const TPt3D& Dir) const override;
  TSFreqArr GetWithDistance(const TPt3D& UnitDir, float Distance) const override;
  float GetBand(const TPt3D& Dir, int Band) const;
  // For a balloon of energy factors: the largest and smallest value (with what the fields
  // hold already) as levels, and their difference.
  void UpdateMaxRange();

  bool SensitivityDataOK = true;
  int32_t SourceDirAzimuthResolution = 0;  // degrees
  int32_t SourceDirElevationResolution = 0;
  int32_t SourceAzSteps = 0;  // 180 / azimuth resolution
  int32_t SourceElSteps = 0;  // 90 / elevation resolution
  float MinLevelIndB = 1e20f;
  float MaxLevelIndB = -1e20f;
  float MaxRangeIndB = 0;
  bool IsVertical = false;
  bool IsNatural = false;
  TdBRef dBRef = dBRefAcoustic;
  // [azimuth -180 + a res][elevation -90 + e res][band 1..8]; rows 0 and 2 SourceAzSteps are
  // the same meridian.
  std::vector<std::vector<TSFreqArr>> DirDataArray;
  alignas(double) TMat3D SourceTransform{};

 private:
  TPointSourceSpectrum() = default;
  void SetGrid(int32_t Resolution);
  void Fail(const std::string& Error);
  void BuildFromRecord(const TDirectionalSourceData& Data, double Gain, const TFreqArr& EQ,
                       TDirectivityScale Scale);
  void BuildFromRoomLocal(const TRoomLocalBalloon& Balloon, TDirectivityScale Scale);
  void BuildFromTable(const TBalloonTable& Table, double Gain, const TFreqArr& EQ,
                      TDirectivityScale Scale);
  void SetNaturalCompensation(const TDirectionalSourceHeader& Header);
  // dB values: track their range; for dsLogZero refer them to the largest.
  void FinishLevels(TDirectivityScale Scale);
  void CheckValues(const std::string& FileName);
  void SetOrientation(double Azimuth, double Elevation, double Rotation);
};

// Where Dir falls on a balloon grid once turned by Transform: the cell below it (azimuth row A
// from -180 degrees, elevation column E from -90) and the fractions Fa, Fe into the cell.
void BalloonGridCell(const TMat3D& Transform, const TPt3D& Dir, int32_t AzimuthResolution,
                     int32_t ElevationResolution, int32_t AzSteps, int32_t ElSteps, size_t& A,
                     size_t& E, double& Fa, double& Fe);

// The level summary of a directivity file (a full path): the band power levels integrated over
// the sphere, the on-axis levels at 10 m, and how the levels are referred. False, with every
// level -999, when the file does not exist; False when it cannot be read.
bool GetDirectivityFileLevels(const std::string& FileName, TSFreqArr& Power, TSFreqArr& OnAxis,
                              bool& SensitivityDataOK, bool& IsNatural, std::string& DBRefText);

// Why the directivity file at Path (a full path) cannot serve a point source, naming the file:
// empty when it exists and reads as a balloon. The answer is kept until the file changes, so
// asking for every job costs one reading per file.
std::string DirectivityFileProblem(const std::string& Path);

}  // namespace telvo
