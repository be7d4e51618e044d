#pragma once
// The early reflections of a job's point response: the direct sound and the image-source
// reflections that reach the single-point receiver, each with its arrival time, band strengths,
// direction, the walls it met and its source. The point-response calculation fills the list and
// writes it as the job's ".Ely" file; the point-response window and the reflection-path view
// read it back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "calc/ReflData.h"
#include "core/Records.h"
#include "core/Stream.h"

namespace telvo {

// The records keep the file's offsets; their serializers below read and write them field by
// field, so that in memory every value lies at its natural alignment.

// The walls a reflection met, in order; the first Order entries are used.
constexpr int MaxEarlyWalls = 10;
using TEarlyWallList = std::array<int32_t, MaxEarlyWalls>;

struct TFullEarlyReflDataWithSourceAndDiffData {
  // Strength: energy while the calculation adds, amplitude in the file, dB after MakeItdB.
  TReflData Refl;
  // Internal wall numbers in memory, wall number + 1 in the file.
  TEarlyWallList Walls{};
  alignas(double) TFreqArr DiffFactors{};  // per band, the diffraction factors of this path
  int32_t UserSourceNum = 0;
};
static_assert(offsetof(TFullEarlyReflDataWithSourceAndDiffData, Walls) == 64 &&
              offsetof(TFullEarlyReflDataWithSourceAndDiffData, DiffFactors) == 104 &&
              offsetof(TFullEarlyReflDataWithSourceAndDiffData, UserSourceNum) == 168);

// The record in the file: up to and with UserSourceNum, without the padding behind it.
constexpr int64_t EarlyReflRecordSize = 172;
static_assert(offsetof(TFullEarlyReflDataWithSourceAndDiffData, UserSourceNum) + 4 ==
              EarlyReflRecordSize);

// One record as the file holds it, field by field; the caller converts strengths and walls.
void WriteEarlyReflRecord(TStream& F, const TFullEarlyReflDataWithSourceAndDiffData& R);
TFullEarlyReflDataWithSourceAndDiffData ReadEarlyReflRecord(TStream& F);

class TEarlyReflsList {
 public:
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  void Clear() { FItems.clear(); }
  void AddRefl(
      const TFullEarlyReflDataWithSourceAndDiffData& AFullEarlyReflDataWithSourceAndDiffData) {
    FItems.push_back(AFullEarlyReflDataWithSourceAndDiffData);
  }
  // A copy of record AnItemNo, and the record in place; both raise for an index outside the
  // list.
  TFullEarlyReflDataWithSourceAndDiffData GetRefl(int32_t AnItemNo) const { return Item(AnItemNo); }
  const TFullEarlyReflDataWithSourceAndDiffData& Item(int32_t AnItemNo) const;
  // Ascending time; reflections of equal time keep their order.
  void SortReflsByTime();

  // Writes nothing for an empty list. The file holds the count and the records with amplitudes
  // (square roots of the energies) and wall numbers + 1; the list is left as it is. The file
  // appears whole or not at all; raises EWriteError when it cannot be written.
  void WriteToFile(const std::string& AFileName) const;
  void WriteToStream(TStream& F) const;
  // Appends the file's records (walls back to internal numbers) and takes the list's extremes.
  // A file whose count or size does not fit, or with a time, level or direction that is not
  // finite, or a wall of a path that is not one of the room's WallCount walls (any wall from 0
  // when WallCount < 0) raises EReadError with the reason, and the list keeps what it held.
  // Wall entries beyond a path's order are read as 0. A count of 0 appends nothing.
  void ReadFromFile(const std::string& AFileName, int32_t WallCount = -1);
  void ReadFromStream(TStream& F, int32_t WallCount = -1);
  // Every strength, and the list's first and largest strengths, become 20 log10 |value| dB
  // (-19980 for 0).
  void MakeItdB();

  int32_t FirstOrder = 0;
  int32_t LastOrder = 0;
  float FirstTime = 0;  // s
  float LastTime = 0;   // s
  TSFreqArr FirstStrength{};
  TSFreqArr MaxStrength{};
  int32_t SelectedRefl = 0;

 private:
  std::vector<TFullEarlyReflDataWithSourceAndDiffData> FItems;
};

}  // namespace telvo
