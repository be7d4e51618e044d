/*
 * Turns a source's directivity data into a grid of eight octave-band values over azimuth and
 * elevation and interpolates in it for a given direction. The constructor picks a reader by file
 * extension, and the matching Build method fills the grid as energy factors or as levels. The
 * values are then checked and the orientation is stored as a transform, so a direction is turned
 * into the grid's axes at each lookup while the grid stays as read. A failed read leaves an error
 * text and an empty grid, which lookups test for. Two free functions build such objects to
 * summarise a file's levels and to tell whether it can be used.
 */
#include "sources/SourceSpectrum.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <numbers>
#include <tuple>

#include "core/MathHelpers.h"
#include "room/AcousticHelpers.h"
#include "platform/FileResolver.h"
#include "room/RoomData.h"
#include "sources/DirectivityFiles.h"
#include "sources/EaseFiles.h"
#include "sources/Orientation.h"

namespace telvo {

namespace {

constexpr double Pi = std::numbers::pi;

// Energy factor to dB: 100 gives 20. The helper stands in for a plain logarithm because bands
// without data arrive here as 0.
double Level(double EnergyFactor) { return 10 * Log10OrFloor(EnergyFactor); }

}  // namespace

// ---- base and sized source ----------------------------------------------------------------------

TAbstractSourceSpectrum::TAbstractSourceSpectrum() { AuralCompensationForNaturalSources.Fill(1.0); }

// A spectrum class that does not override this yields a value-initialised array for every
// direction.
TSFreqArr TAbstractSourceSpectrum::Get(const TPt3D&) const { return {}; }

TSFreqArr TAbstractSourceSpectrum::GetWithDistance(const TPt3D&, float) const { return {}; }

TSizedSourceSpectrum::TSizedSourceSpectrum(double Gain, const TFreqArr& EQ) {
  // The energy is spread evenly over the 4 pi of the sphere, so with gain and equalisation at 0 dB
  // each band holds 1 / 12.57 = 0.0796, and summing that over all directions gives 1 again.
  for (int B = 1; B <= 8; ++B)
    Spectrum[B] = static_cast<float>(DBToEnergy(Gain + EQ[B] - 10 * std::log10(4 * Pi)));
}

TSFreqArr TSizedSourceSpectrum::Get(const TPt3D&) const { return Spectrum; }

// ---- point source: reading -----------------------------------------------------------------------

TPointSourceSpectrum::TPointSourceSpectrum(const std::string& DirectivityFileName, double Gain,
                                           const TFreqArr& EQ, double Azimuth, double Elevation,
                                           double Rotation, TDirectivityScale DirectivityScale) {
  // Compared in upper case, so the case of the extension in the file name does not matter. An
  // extension not named below is read as a balloon table.
  const std::string Ext = UpperExtension(DirectivityFileName);
  std::string Error;
  if (Ext == ".SO8") {
    TDirectionalSourceData Data;
    if (!ReadDirectionalSourceFile(DirectivityFileName, Data, Error)) {
      Fail(Error);
      return;
    }
    BuildFromRecord(Data, Gain, EQ, DirectivityScale);
  } else if (Ext.starts_with(".LOCALSOUDIR")) {
    TRoomLocalBalloon Balloon;
    if (!ReadRoomLocalBalloon(DirectivityFileName, Balloon, Error)) {
      Fail(Error);
      return;
    }
    BuildFromRoomLocal(Balloon, DirectivityScale);
  } else if (Ext == ".LOB") {
    TEaseDirectivityData Ease;
    // The reader also sets SensitivityDataOK, which the level summary later passes on to its
    // caller.
    if (!ReadEasePair(DirectivityFileName, Ease, SensitivityDataOK, Error)) {
      Fail(Error);
      return;
    }
    TBalloonTable Table;
    EaseToBalloonTable(Ease, Table);
    BuildFromTable(Table, Gain, EQ, DirectivityScale);
  } else {
    TBalloonTable Table;
    if (!ReadBalloonTable(DirectivityFileName, Table, Error)) {
      Fail(Error);
      return;
    }
    BuildFromTable(Table, Gain, EQ, DirectivityScale);
  }
  // Needs the finished grid, since the conversion to float while building can itself overflow. If
  // it fails, the grid is emptied and setting the orientation afterwards does no harm.
  CheckValues(DirectivityFileName);
  SetOrientation(Azimuth, Elevation, Rotation);
}

// Copies the record's levels as they stand: gain and equalisation are not used, and no reference
// distance is applied, unlike in BuildFromRecord. The grid therefore holds dB values, not energy
// factors.
std::unique_ptr<TPointSourceSpectrum> TPointSourceSpectrum::CreateFromMem(
    const TDirectionalSourceData& SourceData, double, const TFreqArr&, double Azimuth,
    double Elevation, double Rotation) {
  std::unique_ptr<TPointSourceSpectrum> S(new TPointSourceSpectrum());
  S->SetGrid(10);
  S->IsVertical = SourceData.Header.IsVertical;
  S->IsNatural = SourceData.Header.IsNatural;
  S->dBRef = S->IsNatural ? dBRefAcoustic : dBRef1W;
  for (size_t A = 0; A < So8AzimuthRows; ++A)
    for (size_t E = 0; E < So8ElevationPoints; ++E)
      for (int B = 1; B <= 8; ++B) {
        const float V = SourceData.DirData[A][E][B - 1];
        S->DirDataArray[A][E][B] = V;
        S->MinLevelIndB = std::min(S->MinLevelIndB, V);
        S->MaxLevelIndB = std::max(S->MaxLevelIndB, V);
      }
  S->MaxRangeIndB = S->MaxLevelIndB - S->MinLevelIndB;
  // The first and last rows are -180 and +180 degrees, the same direction. Making them equal
  // avoids a step when interpolating across that seam.
  S->DirDataArray.back() = S->DirDataArray.front();
  S->SetOrientation(Azimuth, Elevation, Rotation);
  return S;
}

// Emptying the grid matters as much as the flag: Get recognises a failed source by it.
void TPointSourceSpectrum::Fail(const std::string& Error) {
  OK = false;
  ErrorString = Error;
  DirDataArray.clear();
}

// Rows run from -180 to +180 degrees and points from -90 to +90, both ends included: 10 degrees
// gives 37 rows of 19 points. Resolution must be above 0 and divide 90 evenly, or the integer
// divisions would leave the grid short of its ends.
void TPointSourceSpectrum::SetGrid(int32_t Resolution) {
  SourceDirAzimuthResolution = SourceDirElevationResolution = Resolution;
  SourceAzSteps = 180 / Resolution;
  SourceElSteps = 90 / Resolution;
  DirDataArray.assign(static_cast<size_t>(2 * SourceAzSteps + 1),
                      std::vector<TSFreqArr>(static_cast<size_t>(2 * SourceElSteps + 1)));
}

// Flattens the on-axis spectrum to its 1000 Hz level without changing the total A-weighted power.
// A band 6 dB below the 1000 Hz band gets C = 6; if the weighted total would rise from 90 to 94
// dB, the band's factor becomes 6 + 90 - 94 = 2 dB, or about 1.58.
void TPointSourceSpectrum::SetNaturalCompensation(const TDirectionalSourceHeader& H) {
  const int K = FrequencyToBand(1000);
  double SumA = 0, SumB = 0;
  TFreqArr C{};
  for (int B = 1; B <= 8; ++B) {
    C[B] = static_cast<double>(H.SPLOnAxisAt10m[K]) - H.SPLOnAxisAt10m[B];
    SumA += DBToEnergy(H.Power[B] + AWeightingTable[B]);
    SumB += DBToEnergy(H.Power[B] + C[B] + AWeightingTable[B]);
  }
  const double LA = Level(SumA), LB = Level(SumB);
  for (int B = 1; B <= 8; ++B) AuralCompensationForNaturalSources[B] = DBToEnergy(C[B] + LA - LB);
}

void TPointSourceSpectrum::BuildFromRecord(const TDirectionalSourceData& Data, double Gain,
                                           const TFreqArr& EQ, TDirectivityScale Scale) {
  SetGrid(10);
  IsVertical = Data.Header.IsVertical;
  IsNatural = Data.Header.IsNatural;
  dBRef = IsNatural ? dBRefAcoustic : dBRef1W;
  if (IsNatural) SetNaturalCompensation(Data.Header);
  // Multiplying by the squared distance refers the values to 1 m: data given at 10 m gain a factor
  // of 100, or 20 dB. Gain and equalisation enter only the linear scale; the level scales show the
  // data without them.
  const double R2 = static_cast<double>(Data.Header.RefDistance) * Data.Header.RefDistance;
  for (size_t A = 0; A < So8AzimuthRows; ++A)
    for (size_t E = 0; E < So8ElevationPoints; ++E)
      for (int B = 1; B <= 8; ++B) {
        const double L = Data.DirData[A][E][B - 1];
        DirDataArray[A][E][B] = static_cast<float>(
            Scale == dsLinear ? DBToEnergy(L + Gain + EQ[B]) * R2 : L + Level(R2));
      }
  if (Scale != dsLinear) FinishLevels(Scale);
}

void TPointSourceSpectrum::BuildFromRoomLocal(const TRoomLocalBalloon& Balloon,
                                              TDirectivityScale Scale) {
  SetGrid(Balloon.Resolution);
  // The writer has applied gain and equalisation already.
  for (size_t A = 0; A < DirDataArray.size(); ++A)
    for (size_t E = 0; E < DirDataArray[A].size(); ++E)
      for (int B = 1; B <= 8; ++B) {
        // The stored values are energy factors, so the linear scale takes them directly and only
        // the level scales convert.
        const double V = Balloon.Values[A][E][B];
        DirDataArray[A][E][B] = static_cast<float>(Scale == dsLinear ? V : Level(V));
      }
  if (Scale != dsLinear) FinishLevels(Scale);
}

void TPointSourceSpectrum::BuildFromTable(const TBalloonTable& T, double Gain, const TFreqArr& EQ,
                                          TDirectivityScale Scale) {
  dBRef = dBRef1V;
  const TTableShape& S = T.Shape;
  SetGrid(S.Resolution);
  const bool Axial = T.InfoType == 2 && (T.InfoFlags & InfoFlagAxialSpectrum) != 0;
  const bool ThirdOctaves = T.TypeCode == CF2TypeCode;
  // The sensitivity of a table band (third octave for CF2, octave for CF1).
  auto Sensitivity = [&](int32_t Band) -> double {
    if (ThirdOctaves) return Axial ? T.AxialSpectrum[static_cast<size_t>(Band)]
                                   : T.Sensitivity[static_cast<size_t>(Band)];
    if (!Axial) return T.Sensitivity[static_cast<size_t>(Band)];
    // The axial spectrum is kept in third octaves, so an octave table takes the energy mean of the
    // three that make up its band.
    double Sum = 0;
    for (int32_t I = 3 * Band; I <= 3 * Band + 2; ++I)
      Sum += DBToEnergy(T.AxialSpectrum[static_cast<size_t>(I)]);
    return Level(Sum / 3);
  };
  for (int32_t A = 0; A <= 2 * SourceAzSteps; ++A) {
    // Row SourceAzSteps is azimuth 0 and maps to meridian 0. Adding S.Meridians keeps the
    // remainder from going negative: with 36 meridians, row 0 gives -18 and so 18, the same
    // meridian as row 36, which closes the circle.
    const int32_t Meridian = ((A - SourceAzSteps) % S.Meridians + S.Meridians) % S.Meridians;
    for (int32_t E = 0; E <= 2 * SourceElSteps; ++E) {
      // The table's points run opposite to the grid's: at 10 degrees, grid point 0 takes table
      // point 18 and grid point 18 takes table point 0.
      const int32_t Point = SourceElSteps - (E - SourceElSteps);
      TSFreqArr& V = DirDataArray[static_cast<size_t>(A)][static_cast<size_t>(E)];
      for (int B = 1; B <= 8; ++B) {
        double Sum = 0;
        // Octave B is the energy mean of thirds 3B to 3B + 2, so band 1 uses 3, 4 and 5. The
        // divisor stays 3 when a third is out of range: two thirds at 90 dB give about 88.2 dB.
        if (ThirdOctaves) {
          for (int32_t Tb = 3 * B; Tb <= 3 * B + 2; ++Tb)
            if (T.InRange(Tb)) Sum += DBToEnergy(T.Level(Tb, Meridian, Point) + Sensitivity(Tb)) / 3;
        } else if (T.InRange(B)) {
          Sum = DBToEnergy(T.Level(B, Meridian, Point) + Sensitivity(B));
        }
        V[B] = static_cast<float>(Scale == dsLinear ? Sum * DBToEnergy(EQ[B] + Gain) : Level(Sum));
      }
    }
  }
  if (Scale != dsLinear) FinishLevels(Scale);
}

// Finds the extremes of a grid that already holds levels; it must not be run on energy factors.
void TPointSourceSpectrum::FinishLevels(TDirectivityScale Scale) {
  for (const auto& Row : DirDataArray)
    for (const TSFreqArr& P : Row)
      for (const float V : P) {
        MinLevelIndB = std::min(MinLevelIndB, V);
        MaxLevelIndB = std::max(MaxLevelIndB, V);
      }
  MaxRangeIndB = MaxLevelIndB - MinLevelIndB;
  if (Scale != dsLogZero) return;
  // Referred to the loudest value of the whole balloon, which becomes 0 dB.
  for (auto& Row : DirDataArray)
    for (TSFreqArr& P : Row)
      for (float& V : P) V -= MaxLevelIndB;
  // The minimum has to be shifted before the maximum is reset. With extremes of 60 and 95 dB they
  // become -35 and 0, and the range of 35 dB computed above stays valid.
  MinLevelIndB -= MaxLevelIndB;
  MaxLevelIndB = 0;
}

// Fail empties the very grid these loops walk through, so the return must follow it at once.
void TPointSourceSpectrum::CheckValues(const std::string& FileName) {
  for (const auto& Row : DirDataArray)
    for (const TSFreqArr& P : Row)
      for (const float V : P)
        if (!std::isfinite(V))
          return Fail("The directivity file " + FileName +
                      " gives levels too large or not numbers; it cannot be used.");
}

// IsVertical must already be set from the data, because it goes into the transform; hence this
// comes after the grid is built.
void TPointSourceSpectrum::SetOrientation(double Azimuth, double Elevation, double Rotation) {
  SourceTransform = BalloonTransform(Azimuth, Elevation, Rotation, IsVertical);
}

// ---- point source: directions ---------------------------------------------------------------------

namespace {

// The grid cell below C (in steps from -180 or -90 degrees) and the fraction into it.
void GridCell(double C, int32_t Steps, size_t& Index, double& Fraction) {
  if (!(C > 0)) {  // also a direction without angles (NaN)
    Index = 0;
    Fraction = 0;
  } else if (C >= 2 * Steps) {
    // The upper end is taken as the end of the last cell, so that Index + 1 is still inside the
    // grid: with 18 steps, C = 36 gives cell 35 and fraction 1. This also catches float angles
    // that round slightly past 180 degrees.
    Index = static_cast<size_t>(2 * Steps - 1);
    Fraction = 1;
  } else {
    Index = static_cast<size_t>(C);
    Fraction = C - static_cast<double>(Index);
  }
}

}  // namespace

void BalloonGridCell(const TMat3D& Transform, const TPt3D& Dir, int32_t AzimuthResolution,
                     int32_t ElevationResolution, int32_t AzSteps, int32_t ElSteps, size_t& A,
                     size_t& E, double& Fa, double& Fe) {
  TPt3D V;
  MatMulPt3D(Dir, Transform, V);
  float Az = 0, El = 0;
  VectorToAngles(V, Az, El);
  constexpr double Deg = 180 / Pi;
  // On a 10 degree grid an azimuth of 25 degrees becomes 2.5 + 18 = 20.5, which is cell 20 and
  // fraction 0.5.
  GridCell(Az * Deg / AzimuthResolution + AzSteps, AzSteps, A, Fa);
  GridCell(El * Deg / ElevationResolution + ElSteps, ElSteps, E, Fe);
}

// Interpolates between the four surrounding grid points, first along elevation and then along
// azimuth. It works on whatever scale the grid was built in, so a linear grid blends energies and
// a level grid blends dB values.
TSFreqArr TPointSourceSpectrum::Get(const TPt3D& Dir) const {
  TSFreqArr R{};
  if (DirDataArray.empty()) return R;
  size_t A = 0, E = 0;
  double Fa = 0, Fe = 0;
  BalloonGridCell(SourceTransform, Dir, SourceDirAzimuthResolution, SourceDirElevationResolution,
                  SourceAzSteps, SourceElSteps, A, E, Fa, Fe);
  const TSFreqArr &D00 = DirDataArray[A][E], &D01 = DirDataArray[A][E + 1],
                  &D10 = DirDataArray[A + 1][E], &D11 = DirDataArray[A + 1][E + 1];
  for (int B = 1; B <= 8; ++B)
    R[B] = static_cast<float>(((1 - Fe) * D00[B] + Fe * D01[B]) * (1 - Fa) +
                              ((1 - Fe) * D10[B] + Fe * D11[B]) * Fa);
  return R;
}

// The distance has no influence; the balloon is the same at every range.
TSFreqArr TPointSourceSpectrum::GetWithDistance(const TPt3D& UnitDir, float) const {
  return Get(UnitDir);
}

// Interpolates all eight bands to return one, so a caller that needs several does better with a
// single Get. A band outside 1 to 8 gives 0.
float TPointSourceSpectrum::GetBand(const TPt3D& Dir, int Band) const {
  return Band >= 1 && Band <= 8 ? Get(Dir)[Band] : 0.0f;
}

// Takes a grid of energy factors: the extremes are found on the raw values and only then turned
// into levels, which leaves the grid itself linear.
void TPointSourceSpectrum::UpdateMaxRange() {
  for (const auto& Row : DirDataArray)
    for (const TSFreqArr& P : Row)
      for (const float V : P) {
        MaxLevelIndB = std::max(MaxLevelIndB, V);
        MinLevelIndB = std::min(MinLevelIndB, V);
      }
  MaxLevelIndB = static_cast<float>(Level(MaxLevelIndB));
  MinLevelIndB = static_cast<float>(Level(MinLevelIndB));
  MaxRangeIndB = MaxLevelIndB - MinLevelIndB;
}

// ---- level summary --------------------------------------------------------------------------------

bool GetDirectivityFileLevels(const std::string& FileName, TSFreqArr& Power, TSFreqArr& OnAxis,
                              bool& SensitivityDataOK, bool& IsNatural, std::string& DBRefText) {
  if (!DirectivityFileExists(FileName, true)) {
    // -999 marks a level that is not available. The other results keep the caller's values on this
    // path.
    Power.Fill(-999);
    OnAxis.Fill(-999);
    return false;
  }
  TFreqArr ZeroEQ{};
  // Gain, equalisation and angles are all 0 so that the figures describe the file alone, and the
  // linear scale lets energies be summed directly.
  const TPointSourceSpectrum S(FileName, 0, ZeroEQ, 0, 0, 0, dsLinear);
  DBRefText = S.dBRef == dBRef1W ? "re. 1W" : S.dBRef == dBRef1V ? "re. CLF" : "";
  if (!S.OK) {
    // No levels rather than the caller's "not read yet" marker.
    Power.Fill(-999);
    OnAxis.Fill(-999);
    return false;
  }
  SensitivityDataOK = S.SensitivityDataOK;
  IsNatural = S.IsNatural;
  const double Res = S.SourceDirElevationResolution * Pi / 180, H = Res / 2;
  TFreqArr Sum{};
  for (int32_t E = -S.SourceElSteps; E <= S.SourceElSteps; ++E) {
    const double El = E * Res;
    // Height of the sphere zone around this elevation, half a step to either side; at the poles
    // only a cap remains. At 10 degrees the equator zone is 0.174 and a cap 0.0038. All zones add
    // up to 2, so the weights total 4 pi and an even 1 / (4 pi) gives a power of 0 dB.
    const double Band = std::abs(E) == S.SourceElSteps
                            ? 1 - std::sin(Pi / 2 - H)
                            : std::sin(El + H) - std::sin(El - H);
    const double Weight = Band * 2 * Pi / (2 * S.SourceAzSteps);
    // Stops short of +180 degrees, which is the same direction as -180 and would be counted twice.
    for (int32_t A = -S.SourceAzSteps; A < S.SourceAzSteps; ++A) {
      TPt3D Dir;
      AnglesToVector(Dir, static_cast<float>(A * S.SourceDirAzimuthResolution * Pi / 180),
                     static_cast<float>(El));
      const TSFreqArr V = S.Get(Dir);
      for (int B = 1; B <= 8; ++B) Sum[B] += V[B] * Weight;
    }
  }
  const TSFreqArr Axis = S.Get(TPt3D(1, 0, 0));
  for (int B = 1; B <= 8; ++B) {
    Power[B] = static_cast<float>(Level(Sum[B]));
    // The 20 dB taken off is a factor of 100 in energy, the spreading loss from 1 m to 10 m.
    OnAxis[B] = static_cast<float>(Level(Axis[B]) - 20);
  }
  return true;
}

// An empty result means the file can be used. Results, good ones included, are remembered, so
// repeated questions about an unchanged file do not read it again.
std::string DirectivityFileProblem(const std::string& Path) {
  if (!DirectivityFileExists(Path, true))
    return "The directivity file " + Path + " was not found.";
  const std::string Name = platform::ResolveFileName(Path);
  namespace fs = std::filesystem;
  // The error code forms do not throw if the file disappears after the check above; they return
  // fixed error values, and the read below then reports the failure.
  std::error_code Ec;
  const auto Size = fs::file_size(Name, Ec);
  const auto Time = fs::last_write_time(Name, Ec);
  using TKey = std::tuple<std::string, std::uintmax_t, fs::file_time_type>;
  static std::mutex Lock;
  static std::map<TKey, std::string> Known;
  // Size and time belong to the key so that a file replaced under the same name is read anew.
  const TKey Key{Name, Size, Time};
  {
    const std::lock_guard<std::mutex> Guard(Lock);
    if (const auto It = Known.find(Key); It != Known.end()) return It->second;
  }
  // The lock is not held while reading, so a slow file does not block other threads. Two threads
  // may then read the same file, and the later one simply stores its answer over the first.
  TFreqArr ZeroEQ{};
  const TPointSourceSpectrum S(Name, 0, ZeroEQ, 0, 0, 0, dsLinear);
  std::string Problem;
  // The reader's message is used as it is when it names the file in either form; otherwise the
  // path is put in front so that the user can tell which file is meant.
  if (!S.OK)
    Problem = S.ErrorString.find(Path) != std::string::npos ||
                      S.ErrorString.find(Name) != std::string::npos
                  ? S.ErrorString
                  : "The directivity file " + Path + " cannot be read: " + S.ErrorString;
  const std::lock_guard<std::mutex> Guard(Lock);
  Known[Key] = Problem;
  return Problem;
}

}  // namespace telvo
