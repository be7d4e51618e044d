/*
 * Carries early reflections between memory and the job's file and turns their strengths into dB.
 * WriteToStream converts a copy of each record from energies to amplitudes and from wall indexes
 * to wall numbers; ReadFromStream undoes the wall shift but leaves the strengths as amplitudes.
 * MakeItdB is then a single last step after reading, since neither the writer nor a second
 * conversion can work from dB values. The two record functions below share one field order, which
 * is the file format itself.
 */
#include "jobs/EarlyReflsList.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

#include "core/Exceptions.h"
#include "core/MathHelpers.h"
#include "jobs/PointResultFiles.h"

namespace telvo {

namespace {

// The element type alone fixes how many bytes each value takes in the file, so changing the type
// or length of an array in the record changes the format.
template <typename TArray>
void WriteAll(TStream& F, const TArray& Values) {
  for (const auto& V : Values) F.WriteValue(V);
}
template <typename TArray>
void ReadAll(TStream& F, TArray& Values) {
  // V is a reference here, so the reference is stripped to get the plain value type that the
  // stream has to read.
  for (auto& V : Values) V = F.ReadValue<std::remove_reference_t<decltype(V)>>();
}

void Need(bool Ok, const std::string& Why) {
  if (!Ok) throw EReadError("Early reflections file: " + Why);
}

}  // namespace

// The fields must add up to EarlyReflRecordSize, because the reader checks the file length against
// it: 64 bytes up to Walls, 40 for ten walls, 64 for the eight diffraction factors and 4 for the
// source number make 172.
void WriteEarlyReflRecord(TStream& F, const TFullEarlyReflDataWithSourceAndDiffData& R) {
  const TReflData& D = R.Refl;
  F.WriteValue<float>(D.Time);
  WriteAll(F, D.Strength);
  F.WriteValue<float>(D.Azimuth);
  F.WriteValue<float>(D.Elevation);
  F.WriteValue<uint8_t>(D.Order);
  WriteAll(F, D.AlignByte);
  F.WriteValue<int32_t>(D.RayNum);
  F.WriteValue<float>(D.RadiatedDir.x);
  F.WriteValue<float>(D.RadiatedDir.y);
  F.WriteValue<float>(D.RadiatedDir.z);
  WriteAll(F, R.Walls);
  WriteAll(F, R.DiffFactors);
  F.WriteValue<int32_t>(R.UserSourceNum);
}

TFullEarlyReflDataWithSourceAndDiffData ReadEarlyReflRecord(TStream& F) {
  TFullEarlyReflDataWithSourceAndDiffData R;
  TReflData& D = R.Refl;
  D.Time = F.ReadValue<float>();
  ReadAll(F, D.Strength);
  D.Azimuth = F.ReadValue<float>();
  D.Elevation = F.ReadValue<float>();
  D.Order = F.ReadValue<uint8_t>();
  ReadAll(F, D.AlignByte);
  D.RayNum = F.ReadValue<int32_t>();
  D.RadiatedDir.x = F.ReadValue<float>();
  D.RadiatedDir.y = F.ReadValue<float>();
  D.RadiatedDir.z = F.ReadValue<float>();
  ReadAll(F, R.Walls);
  ReadAll(F, R.DiffFactors);
  R.UserSourceNum = F.ReadValue<int32_t>();
  return R;
}

const TFullEarlyReflDataWithSourceAndDiffData& TEarlyReflsList::Item(int32_t AnItemNo) const {
  if (AnItemNo < 0 || AnItemNo >= Count())
    throw Exception("Early reflection " + std::to_string(AnItemNo) + " is not in the list of " +
                    std::to_string(Count()));
  return FItems[static_cast<size_t>(AnItemNo)];
}

// Only the records move; FirstTime, FirstStrength and the other extremes are set by ReadFromStream
// and are not refreshed here.
void TEarlyReflsList::SortReflsByTime() {
  std::stable_sort(
      FItems.begin(), FItems.end(),
      [](const TFullEarlyReflDataWithSourceAndDiffData& A,
         const TFullEarlyReflDataWithSourceAndDiffData& B) { return A.Refl.Time < B.Refl.Time; });
}

void TEarlyReflsList::WriteToStream(TStream& F) const {
  F.WriteValue<int32_t>(Count());
  // R is a copy of the record, which is what leaves the list unchanged. An energy of 0.25 goes out
  // as 0.5 and wall 0 as 1. Unused wall entries are shifted too, which does no harm as the reader
  // sets them to 0.
  for (TFullEarlyReflDataWithSourceAndDiffData R : FItems) {
    for (float& S : R.Refl.Strength) S = std::sqrt(S);
    for (int32_t& W : R.Walls) ++W;
    WriteEarlyReflRecord(F, R);
  }
}

void TEarlyReflsList::WriteToFile(const std::string& AFileName) const {
  if (FItems.empty()) return;
  WritePointResultFile(AFileName, [this](TStream& F) { WriteToStream(F); });
}

void TEarlyReflsList::ReadFromStream(TStream& F, int32_t WallCount) {
  const int64_t Size = F.Size() - F.Position();
  Need(Size >= 4, "no count of reflections");
  const int32_t N = F.ReadValue<int32_t>();
  // The count is checked against the bytes that follow before anything is taken for it.
  Need(N >= 0 && static_cast<int64_t>(N) * EarlyReflRecordSize == Size - 4,
       std::to_string(N) + " reflections where " + std::to_string(Size - 4) + " bytes follow");
  // Records are collected here first, so an error in a late record is raised before FItems is
  // touched.
  std::vector<TFullEarlyReflDataWithSourceAndDiffData> Read(static_cast<size_t>(N));
  for (TFullEarlyReflDataWithSourceAndDiffData& R : Read) {
    R = ReadEarlyReflRecord(F);
    // The walls of a path are indexed up to its order.
    Need(R.Refl.Order <= MaxEarlyWalls, "reflection order " + std::to_string(R.Refl.Order) +
                                            " above " + std::to_string(MaxEarlyWalls));
    // The display walks the list in time order and draws levels and directions: none may be
    // undefined.
    bool Finite = std::isfinite(R.Refl.Time) && std::isfinite(R.Refl.Azimuth) &&
                  std::isfinite(R.Refl.Elevation);
    for (int B = 1; B <= 8; ++B) Finite = Finite && std::isfinite(R.Refl.Strength[B]);
    Need(Finite, "a reflection without a finite time, level or direction");
    for (int K = 0; K < MaxEarlyWalls; ++K) {
      int32_t& W = R.Walls[static_cast<size_t>(K)];
      if (K >= R.Refl.Order) {
        W = 0;  // beyond the order the entries mean nothing
        continue;
      }
      // With WallCount 6 the file may hold 1 to 6, which become 0 to 5; a 7 is refused. A negative
      // WallCount drops only the upper limit.
      Need(W >= 1 && (WallCount < 0 || W <= WallCount),
           "wall number " + std::to_string(W) + " is not a wall of the room");
      --W;
    }
  }
  FItems.insert(FItems.end(), Read.begin(), Read.end());
  if (FItems.empty()) return;
  // The extremes are taken anew over the whole list, including records held before this read.
  // Those should still be amplitudes: appending to a list already in dB would mix the two units.
  LastTime = -1e20f;
  FirstOrder = 2147483647;
  LastOrder = -2147483647;
  MaxStrength.Fill(-1e20f);
  for (const TFullEarlyReflDataWithSourceAndDiffData& R : FItems) {
    LastTime = std::max(LastTime, R.Refl.Time);
    FirstOrder = std::min<int32_t>(FirstOrder, R.Refl.Order);
    LastOrder = std::max<int32_t>(LastOrder, R.Refl.Order);
    for (int B = 1; B <= 8; ++B) MaxStrength[B] = std::max(MaxStrength[B], R.Refl.Strength[B]);
  }
  FirstTime = FItems.front().Refl.Time;
  FirstStrength = FItems.front().Refl.Strength;
}

void TEarlyReflsList::ReadFromFile(const std::string& AFileName, int32_t WallCount) {
  ReadPointResultFile(AFileName, [this, WallCount](TStream& F) { ReadFromStream(F, WallCount); });
}

// The factor 20 fits amplitudes: 0.5 becomes about -6.02 dB. MaxStrength can be converted by
// itself because the logarithm keeps the order of non-negative amplitudes.
void TEarlyReflsList::MakeItdB() {
  const auto dB = [](float& X) {
    X = static_cast<float>(20.0 * Log10OrFloor(std::fabs(static_cast<double>(X))));
  };
  for (TFullEarlyReflDataWithSourceAndDiffData& R : FItems)
    for (float& S : R.Refl.Strength) dB(S);
  for (float& S : MaxStrength) dB(S);
  for (float& S : FirstStrength) dB(S);
}

}  // namespace telvo
