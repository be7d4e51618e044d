#pragma once
// The materials of the open room as the genetic material optimiser shows them: per material the
// coefficients read from the room's material file, the starting coefficients the user edits, the
// search range in percent, and the best coefficients found; the search-range limits derived from
// them; and the write-back of the table into the material file.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo {

struct TMaterial {
  int32_t Number = 0;  // material number in the library
  std::string Name;
  bool DoOptimize = false;
  alignas(float) TSFreqArr Original{};      // as read from the material file
  alignas(float) TSFreqArr Min{};           // half the coefficient below 0.5, else 1 - 2 (1 - a)
  alignas(float) TSFreqArr Max{};           // twice the coefficient below 0.5, else a + (1 - a) / 2
  alignas(float) TSFreqArr BestAbsSoFar{};  // the best candidate so far ("Optimized")
};
using TMaterialList = std::vector<TMaterial>;

// The limits of a band coefficient a for a search-range fraction F (0..1), in single precision:
// F = 0 gives a itself, F = 1 nearly 0 and nearly 1.
float LowerAbsorptionLimit(float F, float a);
float UpperAbsorptionLimit(float F, float a);

// A band value typed into the table: above 1 it is a percentage.
float TypedAbsorption(float Value);

class TGeneticMaterialTable {
 public:
  static constexpr int32_t DefaultSearchRange = 50;

  // ShowMaterials: the room material list of the room's material file, one row per material,
  // the band columns at the file's values. False, with Error, when the file cannot be read.
  bool ShowMaterials(std::string& Error);
  // Rows as they would come from a file (for callers that hold the materials already).
  void SetMaterials(TMaterialList Materials);

  int32_t NUM_MATERIALS() const { return static_cast<int32_t>(MaterialList.size()); }

  // AbsorptionLimits: the limits of the eight starting coefficients of material Counter.
  void AbsorptionLimits(int32_t Counter, TSFreqArr& AbsMinLimit, TSFreqArr& AbsMaxLimit,
                        float CurrentFactor) const;

  // The total area of the walls carrying material Row (0-based) in the assigned room.
  static double MaterialArea(int32_t Row);

  // The edit of a band cell is done: a value above 1 is a percentage; the starting coefficient
  // follows. Nothing while a fitting runs.
  void BandEditDone(int32_t Row, int Band, float Value, bool FittingRuns);
  // Leaving a row: its band values are cut to 0..1 and become the starting coefficients.
  void RowLeft(int32_t Row, bool FittingRuns);
  // "Restore Coefficients": one row (OnlyRow >= 0) or every row back to the file's values.
  void RestoreCoefficients(int32_t OnlyRow);
  // "Copy range to other materials".
  void CopyRange(int32_t FromRow);
  // The question of "Restore Coefficients" for row Row.
  std::string RestoreQuestion(int32_t Row) const;

  // On closing with Yes: writes every row's band values into the room's material file with the
  // new description, after a history copy of the old file. False when it could not be written
  // (the material file helper has said why).
  bool WriteToMaterialFile(const std::string& Description) const;

  TMaterialList MaterialList;
  std::vector<TSFreqArr> Bands;          // the table's band columns (63 .. 8000 Hz)
  std::vector<TSFreqArr> MaterialsEdited;  // the starting coefficients of a fitting
  std::vector<int32_t> SearchRange;       // percent, 0: not fitted
  std::array<bool, 9> BandTicked{};       // 1..8
};

}  // namespace telvo
