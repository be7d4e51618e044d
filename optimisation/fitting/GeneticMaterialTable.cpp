/*
 * Keeps each material's absorption coefficients in three states and derives the search limits from
 * them. Original is what was loaded, Bands is what is shown and saved, and MaterialsEdited is the
 * basis of the limits. User edits go to both Bands and MaterialsEdited, so results written to
 * Bands alone leave the limits where they were. SetMaterials sizes the parallel lists together,
 * and rows are matched by position throughout.
 */
#include "optimisation/fitting/GeneticMaterialTable.h"

#include <algorithm>
#include <cmath>

#include "materials/RoomMaterialFile.h"
#include "materials/SurfaceMaterials.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace {

// The spread term of the limits: g = 1 - F, kept off 0 so that its logarithm exists.
float SpreadBase(float F) {
  const float g = 1.0f - F;
  return g == 0.0f ? 0.00001f : g;
}

float F4(float F) { return F * F * F * F; }

}  // namespace

// Blends a linear limit f with a logarithmic one o, weighted by the fourth power of F, so the
// linear part rules small ranges. F = 0 gives a itself; F = 0.5 and a = 0.2 give f = 0.1, o =
// 0.1102 and a limit of about 0.1006.
float LowerAbsorptionLimit(float F, float a) {
  // Without the case for F = 1, a = 0.8 would stop at 0.6 instead of opening the range down to 0.
  const float f = F == 1.0f ? 0.0f : (a < 0.5f ? a * (1.0f - F) : a - F * (1.0f - a));
  const float g = SpreadBase(F);
  const float o = std::max(0.0f, g * (a + 1.7f * std::fabs(std::log10(g)) * a * a));
  return (1.0f - F4(F)) * f + F4(F) * o;
}

float UpperAbsorptionLimit(float F, float a) {
  const float f = F == 1.0f ? 1.0f : (a < 0.5f ? (1.0f + F) * a : a + F * (1.0f - a));
  const float g = SpreadBase(F);
  const float b = 1.0f - a;
  const float h = std::min(1.0f, 1.0f - g * (b + 1.7f * std::fabs(std::log10(g)) * b * b));
  return (1.0f - F4(F)) * f + F4(F) * h;
}

// Entries above 1 are read as percent: 35 becomes 0.35, while 1 stays full absorption. Negative
// entries pass through until RowLeft clamps them.
float TypedAbsorption(float Value) { return Value > 1.0f ? Value / 100.0f : Value; }

bool TGeneticMaterialTable::ShowMaterials(std::string& Error) {
  TRoomMaterialFile File;
  // A failed read returns before the table is touched.
  if (!ReadRoomMaterialFile(RoomFileNameOfKind(TFiles::Mat, 0), File, Error)) return false;
  TMaterialList List;
  for (const TRoomMaterialFileMaterial& M : File.Materials) {
    TMaterial T;
    T.Number = M.MaterialNo;
    // Without a tab, find returns npos and the whole text becomes the name.
    T.Name = M.Text.substr(0, M.Text.find('\t'));
    T.Original = M.AbsCoeffs;
    List.push_back(std::move(T));
  }
  SetMaterials(std::move(List));
  return true;
}

void TGeneticMaterialTable::SetMaterials(TMaterialList Materials) {
  MaterialList = std::move(Materials);
  for (TMaterial& M : MaterialList) {
    for (int b = 1; b <= 8; ++b) {
      const float a = M.Original[b];
      // Halves or doubles the distance to the nearer end of the scale: 0.2 gives 0.1 to 0.4, and
      // 0.8 gives 0.6 to 0.9.
      M.Min[b] = a < 0.5f ? a / 2 : 1 - 2 * (1 - a);
      M.Max[b] = a < 0.5f ? 2 * a : a + (1 - a) / 2;
    }
    M.BestAbsSoFar = M.Original;
  }
  const std::size_t n = MaterialList.size();
  Bands.resize(n);
  for (std::size_t i = 0; i < n; ++i) Bands[i] = MaterialList[i].Original;
  MaterialsEdited = Bands;
  SearchRange.assign(n, DefaultSearchRange);
}

void TGeneticMaterialTable::AbsorptionLimits(int32_t Counter, TSFreqArr& AbsMinLimit,
                                             TSFreqArr& AbsMaxLimit, float CurrentFactor) const {
  const TSFreqArr& A = MaterialsEdited.at(static_cast<std::size_t>(Counter));
  for (int b = 1; b <= 8; ++b) {
    AbsMinLimit[b] = LowerAbsorptionLimit(CurrentFactor, A[b]);
    AbsMaxLimit[b] = UpperAbsorptionLimit(CurrentFactor, A[b]);
  }
}

double TGeneticMaterialTable::MaterialArea(int32_t Row) {
  double Area = 0;
  // Wall material numbers count from 1 and rows from 0.
  for (std::size_t w = 0; w < WallMaterials.size() && w < WallAreas.size(); ++w)
    if (WallMaterials[w] == Row + 1) Area += WallAreas[w];
  return Area;
}

void TGeneticMaterialTable::BandEditDone(int32_t Row, int Band, float Value, bool FittingRuns) {
  if (FittingRuns) return;
  const std::size_t r = static_cast<std::size_t>(Row);
  Bands.at(r)[Band] = TypedAbsorption(Value);
  MaterialsEdited.at(r)[Band] = Bands[r][Band];
}

void TGeneticMaterialTable::RowLeft(int32_t Row, bool FittingRuns) {
  if (FittingRuns) return;
  const std::size_t r = static_cast<std::size_t>(Row);
  for (int b = 1; b <= 8; ++b) Bands.at(r)[b] = std::clamp(Bands[r][b], 0.0f, 1.0f);
  MaterialsEdited.at(r) = Bands[r];
}

// A negative OnlyRow restores all rows. MaterialsEdited is left alone.
void TGeneticMaterialTable::RestoreCoefficients(int32_t OnlyRow) {
  for (std::size_t r = 0; r < MaterialList.size(); ++r)
    if (OnlyRow < 0 || static_cast<std::size_t>(OnlyRow) == r) Bands[r] = MaterialList[r].Original;
}

void TGeneticMaterialTable::CopyRange(int32_t FromRow) {
  // Copied by value, because assign overwrites the element it came from.
  const int32_t Range = SearchRange.at(static_cast<std::size_t>(FromRow));
  SearchRange.assign(SearchRange.size(), Range);
}

std::string TGeneticMaterialTable::RestoreQuestion(int32_t Row) const {
  const TMaterial& M = MaterialList.at(static_cast<std::size_t>(Row));
  return "Only restore materials for selected material #" + std::to_string(Row + 1) + ":" +
         std::to_string(M.Number) + " " + M.Name + "?" + "\r\n" + "(no to restore all materials)";
}

bool TGeneticMaterialTable::WriteToMaterialFile(const std::string& Description) const {
  TSurfMatDB Db;
  if (!Db.ReadFile()) return false;
  SaveMaterialHistory("Saved from Genetic material optimizer.");
  // The shorter of the two lists sets the count, so surplus rows on either side are left out.
  const int Count = std::min<int>(Db.ARoomMaterialStringList.Count(), NUM_MATERIALS());
  for (int i = 0; i < Count; ++i)
    for (int b = 1; b <= 8; ++b)
      Db.ARoomMaterialStringList.SetOneAbsCoeff(i, b, Bands[static_cast<std::size_t>(i)][b]);
  Db.MaterialsChanged = true;
  Db.SetMatFileDescription(Description);
  return Db.WriteAndFinish(true);
}

}  // namespace telvo
