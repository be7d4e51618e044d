/*
 * Holds the state behind a table of room surfaces and their materials. Open must come first: it
 * reads a material library and the room's assignments, then fills Rows with the surfaces to show.
 * Editing methods take either a surface index or a row, which Rows translates into a surface, and
 * change FSurfMatDB in memory. Save asks about results that the edits make stale and then writes
 * or discards them. Whenever the room's or the library's definitions may have parted,
 * CompareRoomAndLibrary refreshes the texts that report it.
 */
#include "materials/table/MaterialTable.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "calc/InteriorExterior.h"
#include "calc/Readpck.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "materials/AbsorptionRating.h"
#include "platform/FileResolver.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace fs = std::filesystem;

namespace {

constexpr char NoRefText[] = " No Ref.";
constexpr char TransparencyHint[] =
    "Consider using material=0, using transparency close 1.0 does not remove the surface from the "
    "calculation!\n\r  a) Sound passing through the surface will be scattered according to "
    "scattering coefficient.\n\r  b) Surface will be present in diffraction calculation and may "
    "e.g. block diffracted sound.";
// Centre frequencies in Hz for the export's column headings; their order must match bands 1 to 8
// of the coefficient arrays.
constexpr int BandFrequencies[8] = {63, 125, 250, 500, 1000, 2000, 4000, 8000};

// The room stores the index of its last wall, so the count is one more; a room without walls, or
// no room at all, gives 0.
int32_t RoomWalls() { return RoomData != nullptr ? std::max(RoomData->LastWallIndex + 1, 0) : 0; }

std::string FileNameOnly(const std::string& Path) { return fs::path(Path).filename().string(); }

// Pads with spaces for column alignment but never cuts: "0.250" at width 10 gets five spaces,
// while longer text passes unchanged.
std::string PadLeft(const std::string& S, std::size_t Width) {
  return S.size() >= Width ? S : std::string(Width - S.size(), ' ') + S;
}

std::string WithPoint(std::string S) {
  std::replace(S.begin(), S.end(), ',', '.');
  return S;
}

void EraseKind(TFiles Kind) { EraseRoomFilesThroughEraser(SetOfTFiles{Kind}, 0); }

// The backups of the quick-estimate results, one per source (the source list's eraser leaves them).
void EraseQRvBackUps() {
  if (SourceList == nullptr) return;
  for (int i = 0; i < SourceList->GetCount(); ++i) EraseFileOfKind(TFiles::QRvBackUp, SourceList->GetUserNo(i));
}

// Asks the source list whether the files of Kinds may go; a room without a source list asks
// the same question itself (nothing to erase then).
int ConfirmOverwrite(const SetOfTFiles& Kinds, const std::string& Question) {
  if (SourceList != nullptr)
    return SourceList->ConfirmOverwriteCalcAndResultFiles(Kinds, 0, Question,
                                                          TconfOvrWriteFiles::confOnAnyChange);
  return ShowMessageDlg(Question, TMsgDlgType::mtConfirmation, mbYesNo);
}

// Surfaces without a valid layer get an empty name. MaterialKey uses this name for comparing, so
// such surfaces count as one group in a replacement by layer.
std::string LayerNameOf(int32_t Wall) {
  if (LayerList == nullptr || SurfaceStringHash == nullptr) return {};
  const int32_t Layer = SurfaceStringHash->GetSurfaceRecord(Wall).LayerNo;
  return Layer >= 0 && Layer < LayerList->Count() ? LayerList->Strings(Layer) : std::string();
}

std::string SurfaceName(int32_t Wall) {
  return SurfaceStringHash != nullptr ? SurfaceStringHash->GetSurfaceComment(Wall) : std::string();
}

}  // namespace

std::string AlphaWCell(const TSFreqArr& AbsCoeffs) { return AlphaWText(WeightedAbsorption(AbsCoeffs)); }
std::string AbsorptionClassCell(const TSFreqArr& AbsCoeffs) {
  return AbsorptionClass(WeightedAbsorption(AbsCoeffs).AlphaW);
}

// Created at once because the other methods use FSurfMatDB without testing for null. ReadAfresh
// and ExportLines replace the object, so references into it must not be kept across those calls.
TMaterialTable::TMaterialTable() : FSurfMatDB(std::make_unique<TSurfMatDB>()) {}

// The path and label are set before reading and stay set if the read fails. Local affects the
// label only; callers keep LocalLibrary in step themselves.
bool TMaterialTable::ReadLibrary(const std::string& Path, bool Local) {
  MaterialLibFile = Path;
  LibraryLabel = std::string(Local ? "Room" : "Global") + " material library (" + FileNameOnly(Path) + ")";
  return MaterialLibStringList.ReadLibaryFromFile(Path);
}

bool TMaterialTable::Open() {
  MaterialOnAllSurfacesUponEnteringMatTabel = RoomData != nullptr && RoomData->AllWallsHaveMaterials;
  bool LibraryRead = false;
  const std::string Global = GlobalMaterialLibraryPath();
  // The room's own library takes precedence over the global one. With neither present the reader
  // still gets the cleared name, and its answer decides whether Open can go on.
  if (FileOfKindExists(TFiles::Li8, 0)) {
    LocalLibrary = true;
    LibraryRead = ReadLibrary(platform::ResolveFileName(RoomFileNameOfKind(TFiles::Li8, 0)), true);
  } else if (fs::exists(Global)) {
    LocalLibrary = false;
    LibraryRead = ReadLibrary(Global, false);
  } else {
    MaterialLibFile.clear();
    LibraryRead = MaterialLibStringList.ReadLibaryFromFile(MaterialLibFile);
  }
  const bool AssignmentRead = FSurfMatDB->ReadFile();
  if (!LibraryRead || !AssignmentRead) return false;
  // The copies must be made before any edit, because Save goes back to them when the user answers
  // No.
  if (SourceList != nullptr) SourceList->BackUpQRvFiles();
  FillRows();
  // Works on Rows, so it needs FillRows first; the comparison comes last because this step can
  // change the room's assignments.
  CompleteSameNamedSurfaces();
  CompareRoomAndLibrary();
  return true;
}

// ---- the listed surfaces ------------------------------------------------------------------

void TMaterialTable::FillRows() {
  Rows.clear();
  // The smaller count keeps each index valid for both the room and the assignments, even if the
  // two files disagree about the number of walls.
  const int32_t Walls = std::min(RoomWalls(), FSurfMatDB->WallCount());
  if (UseLayers && LayerList != nullptr) {
    // With layers in use the interior/exterior mode has no effect, and the rows follow the order
    // of the active list.
    for (int32_t w : LayerList->ActiveSurfaces)
      if (w >= 0 && w < Walls) Rows.push_back(w);
    return;
  }
  Rows.reserve(static_cast<std::size_t>(Walls));
  // Mode 0 lists all surfaces, 1 the interior ones and 2 the rest.
  for (int32_t w = 0; w < Walls; ++w)
    if (ShowinteriorExteriorMode == 0 || SurfaceIsInterior(w) == (ShowinteriorExteriorMode == 1))
      Rows.push_back(w);
}

bool TMaterialTable::ToggleInteriorExterior() {
  // A room without interior surfaces would give an empty table in mode 1, so the mode is then left
  // alone and the caller gets false.
  bool AnyInterior = false;
  for (int32_t w = 0; w < RoomWalls() && !AnyInterior; ++w) AnyInterior = SurfaceIsInterior(w);
  if (!AnyInterior) return false;
  // Layers must be off, since FillRows would otherwise return before it looks at the mode. The
  // mode then cycles 0, 1, 2, 0.
  UseLayers = false;
  ShowinteriorExteriorMode = (ShowinteriorExteriorMode + 1) % 3;
  FillRows();
  return true;
}

void TMaterialTable::ApplyLayerSelection(bool UseLayersChecked) {
  UseLayers = UseLayersChecked && LayerList != nullptr && LayerList->Count() > 0;
  if (LayerList != nullptr) {
    LayerList->BuildListOfActiveSurface();
    // Turning the flag off here means that RebuildForLayers falls back to all surfaces without
    // showing its error message.
    if (LayerList->ActiveSurfaces.empty()) UseLayers = false;
  }
  RebuildForLayers();
}

void TMaterialTable::RebuildForLayers() {
  if (UseLayers && (LayerList == nullptr || LayerList->ActiveSurfaces.empty())) {
    ShowMessageDlg("No layer information  - 1 or less layer defined!", TMsgDlgType::mtError, mbOK);
    UseLayers = false;
  }
  // The interior/exterior choice is reset as well, so leaving the layer view brings back the whole
  // room.
  if (!UseLayers) ShowinteriorExteriorMode = 0;
  FillRows();
}

double TMaterialTable::VisibleArea() const {
  double Sum = 0;
  for (int32_t w : Rows)
    if (static_cast<std::size_t>(w) < WallAreas.size()) Sum += WallAreas[static_cast<std::size_t>(w)];
  return Sum;
}

// ---- texts ----------------------------------------------------------------------------------

std::string TMaterialTable::MaterialCellText(int32_t Surface) const {
  const int32_t No = FSurfMatDB->GetMatLibNumber(Surface);
  return No == NoMaterial ? std::string(NoRefText) : std::to_string(No);
}

std::string TMaterialTable::CoefficientText(float Value) { return FloatToStrFixed(3, Value); }

std::string TMaterialTable::RowHint(int32_t Surface) const {
  // Surfaces that already have the transparent material need no advice. The limit is strict, so a
  // coefficient of exactly 0.95f gives no hint.
  return FSurfMatDB->GetTransCoeff(Surface) > 0.95f &&
                 FSurfMatDB->GetMatLibNumber(Surface) != TransparentMaterialNo
             ? std::string(TransparencyHint)
             : std::string();
}

bool TMaterialTable::TransparencyEditable(int32_t Surface) const {
  return FSurfMatDB->GetWallKind(Surface) != TWallKind::wkExterior;
}

// ---- editing --------------------------------------------------------------------------------

void TMaterialTable::AssignLibraryMaterial(int32_t Surface, int LibItem) {
  const TMaterialLibStringList& L = MaterialLibStringList;
  // LibItem is a position in the library list, not a material number, and isn't checked here;
  // callers must pass a valid one.
  FSurfMatDB->InsertMaterial(Surface, L.GetMatFileString(LibItem), L.GetMatLibNumber(LibItem),
                             L.GetAbsCoeffs(LibItem));
}

bool TMaterialTable::SetMaterialNumberText(int32_t Surface, const std::string& Text) {
  const std::string T = TrimStr(Text);
  // Eleven characters are enough for the longest 32-bit value, "-2147483648", and few enough that
  // the 64-bit conversion can't overflow.
  if (T.empty() || T.size() > 11) return false;
  std::size_t Used = 0;
  long long No = 0;
  try {
    No = std::stoll(T, &Used);
  } catch (const std::exception&) {
    return false;
  }
  // stoll stops at the first character it can't use, so "12a" would pass as 12 without comparing
  // the used length.
  if (Used != T.size() || No < INT32_MIN || No > INT32_MAX) return false;
  const int Item = MaterialLibStringList.GetItemNumber(static_cast<int32_t>(No));
  if (Item < 0) return false;
  AssignLibraryMaterial(Surface, Item);
  return true;
}

// Gives the row to select after an edit, stopping at the end: with five rows, 3 leads to 4 and 4
// stays 4.
int TMaterialTable::NextRow(int LastProcessed) const {
  return LastProcessed < static_cast<int>(Rows.size()) - 1 ? LastProcessed + 1 : LastProcessed;
}

int TMaterialTable::AssignToRows(std::vector<int> SelectedRows, int CurrentRow, int LibItem) {
  if (SelectedRows.empty()) SelectedRows.push_back(CurrentRow);
  // Sorting makes Last the lowest processed row on screen, so the selection moves on below the
  // whole block. If no selected row is valid, it moves on from CurrentRow.
  std::sort(SelectedRows.begin(), SelectedRows.end());
  int Last = CurrentRow;
  for (int r : SelectedRows) {
    if (r < 0 || r >= static_cast<int>(Rows.size())) continue;
    AssignLibraryMaterial(Rows[static_cast<std::size_t>(r)], LibItem);
    Last = r;
  }
  return NextRow(Last);
}

// Row must be valid. Without ByLayer the key is the displayed material, so surfaces with no
// material share one key and are replaced together.
std::string TMaterialTable::MaterialKey(int Row, bool ByLayer) const {
  const int32_t w = Rows[static_cast<std::size_t>(Row)];
  return ByLayer ? LayerNameOf(w) : MaterialCellText(w);
}

void TMaterialTable::GlobalReplacement(int CurrentRow, bool ByLayer, int LibItem) {
  if (CurrentRow < 0 || CurrentRow >= static_cast<int>(Rows.size())) return;
  const std::string Key = MaterialKey(CurrentRow, ByLayer);
  // The keys first: assigning changes the material cells being compared.
  std::vector<int32_t> Matching;
  // Only listed surfaces are compared; those hidden by the layer or interior/exterior choice keep
  // their material.
  for (int r = 0; r < static_cast<int>(Rows.size()); ++r)
    if (MaterialKey(r, ByLayer) == Key) Matching.push_back(Rows[static_cast<std::size_t>(r)]);
  for (int32_t w : Matching) AssignLibraryMaterial(w, LibItem);
}

int TMaterialTable::RepeatOnRows(TRepeat What, std::vector<int> SelectedRows, int CurrentRow) {
  if (SelectedRows.empty()) SelectedRows.push_back(CurrentRow);
  std::sort(SelectedRows.begin(), SelectedRows.end());
  int Last = CurrentRow;
  for (int r : SelectedRows) {
    if (r < 0 || r >= static_cast<int>(Rows.size())) continue;
    const int32_t w = Rows[static_cast<std::size_t>(r)];
    switch (What) {
      case TRepeat::Scattering: FSurfMatDB->RepeatSetDiffusion(w); break;
      case TRepeat::Transparency:
        // Exterior surfaces are passed over, as their transparency can't be edited, yet they still
        // count as processed when the next row is chosen.
        if (TransparencyEditable(w)) FSurfMatDB->RepeatSetTransperancy(w);
        break;
      case TRepeat::WallKind: FSurfMatDB->RepeatSetWallKind(w); break;
    }
    Last = r;
  }
  return NextRow(Last);
}

void TMaterialTable::ScatteringToAllRows(int CurrentRow) {
  if (CurrentRow < 0 || CurrentRow >= static_cast<int>(Rows.size())) return;
  const int32_t Current = Rows[static_cast<std::size_t>(CurrentRow)];
  // Setting the current value onto itself makes it the one that the repeat calls below hand to the
  // other rows.
  FSurfMatDB->SetDiffusion(Current, FSurfMatDB->GetDiffusion(Current));
  for (int32_t w : Rows) FSurfMatDB->RepeatSetDiffusion(w);
}

// Runs only while some wall lacks a material and the UpdateMaterials file exists. That file acts
// as a one-time request: it is erased at the end, so later openings skip this work until it
// appears again.
void TMaterialTable::CompleteSameNamedSurfaces() {
  if (RoomData == nullptr || RoomData->AllWallsHaveMaterials ||
      !FileOfKindExists(TFiles::UpdateMaterials, 0))
    return;
  std::vector<int32_t> ByName = Rows;
  // Indexed by surface, not by row; FillRows keeps the rows below WallCount, so each lookup fits.
  std::vector<std::string> Names(static_cast<std::size_t>(FSurfMatDB->WallCount()));
  for (int32_t w : ByName) Names[static_cast<std::size_t>(w)] = SurfaceName(w);
  // Surfaces with equal names become neighbours, and the stable sort keeps their row order, so the
  // first one with a material is the source.
  std::stable_sort(ByName.begin(), ByName.end(), [&](int32_t a, int32_t b) {
    return Names[static_cast<std::size_t>(a)] < Names[static_cast<std::size_t>(b)];
  });
  TSurfMatDB& DB = *FSurfMatDB;
  for (std::size_t First = 0; First < ByName.size();) {
    std::size_t End = First + 1;
    const std::string& Name = Names[static_cast<std::size_t>(ByName[First])];
    while (End < ByName.size() && Names[static_cast<std::size_t>(ByName[End])] == Name) ++End;
    // A group needs two surfaces to copy between, and surfaces without a name aren't treated as
    // alike.
    if (End - First >= 2 && !Name.empty()) {
      bool AnyWithout = false;
      std::set<int32_t> Numbers;
      int32_t From = -1;
      for (std::size_t i = First; i < End; ++i) {
        const int32_t No = DB.GetMatLibNumber(ByName[i]);
        if (No == NoMaterial) {
          AnyWithout = true;
        } else {
          Numbers.insert(No);
          if (From < 0) From = ByName[i];
        }
      }
      // Filling needs exactly one material number in the group: 4, none, 4 is completed with 4,
      // while 4, none, 7 is ambiguous and stays as it is.
      if (AnyWithout && Numbers.size() == 1) {
        // Local copies are taken before the loop, because inserting materials changes the database
        // they come from.
        const TSurfMatIndexRecordEx Source = DB.Record(From);
        const int32_t LibNo = DB.GetMatLibNumber(From);
        // The record's index counts from 1 and the list from 0, so index 3 reads item 2; an index
        // below 1 has no text.
        const std::string Text =
            Source.Index >= 1 ? DB.ARoomMaterialStringList.GetMatFileString(Source.Index - 1) : std::string();
        const TSFreqArr Coeffs = DB.GetAbsCoeffs(From);
        // Wall kinds beyond wkFractional aren't passed on to other surfaces; those become normal.
        const TWallKind Kind =
            Source.WallKind > TWallKind::wkFractional ? TWallKind::wkNormal : Source.WallKind;
        for (std::size_t i = First; i < End; ++i) {
          const int32_t w = ByName[i];
          // The whole group takes over the source's scattering, transparency and kind, including
          // surfaces that already had the same material.
          if (w == From) continue;
          DB.InsertMaterial(w, Text, LibNo, Coeffs);
          DB.SetDiffusion(w, Source.DiffCoeff);
          DB.SetTransCoeff(w, Source.TransCoeff);
          DB.SetWallKind(w, Kind);
        }
      }
    }
    First = End;
  }
  EraseKind(TFiles::UpdateMaterials);
  FillRows();
}

// ---- libraries ------------------------------------------------------------------------------

int TMaterialTable::FirstLibraryItem() const {
  const int Items = MaterialLibStringList.Count();
  // Prefers the fourth item, the first after special materials 0 to 2, and else the last there is:
  // 10 items give 3, 3 give 2, 2 give 1. An empty library gives 0, which is then no valid item.
  return std::min(Items + 1 < 5 ? 2 : 3, std::max(Items - 1, 0));
}

void TMaterialTable::ToggleLibraries() {
  // The flag is switched first, and each branch below switches it back if the other library can't
  // be shown.
  LocalLibrary = !LocalLibrary;
  const std::string Global = GlobalMaterialLibraryPath();
  if (!LocalLibrary) {
    if (fs::exists(Global))
      ReadLibrary(Global, false);
    else
      LocalLibrary = true;  // the room library stays on screen
  } else {
    if (!FileOfKindExists(TFiles::Li8, 0) && fs::exists(Global) &&
        ShowMessageDlg("Create a local material library for the room ?", TMsgDlgType::mtConfirmation,
                       mbYesNo) == mrYes)
      CopyFileTo(Global, platform::ResolveFileNameForWriting(RoomFileNameOfKind(TFiles::Li8, 0)));
    // Tested again because the copy may have been declined or may have failed; without a room
    // library the view stays with the global one.
    if (FileOfKindExists(TFiles::Li8, 0)) {
      ReadLibrary(platform::ResolveFileName(RoomFileNameOfKind(TFiles::Li8, 0)), true);
      // The room's materials join its library; a number the library holds with another
      // definition moves the room material to a fresh number.
      TMaterialLibStringList& L = MaterialLibStringList;
      TRoomMaterialStringList& R = FSurfMatDB->ARoomMaterialStringList;
      bool Inserted = false;
      for (int i = 0; i < R.Count(); ++i) {
        const int32_t No = R.GetMatLibNumber(i);
        const int Pos = L.GetItemNumber(No);
        // Positions above 0 are compared and a missing number is added; a material found at
        // position 0 falls in neither branch and is left alone.
        if (Pos > 0) {
          // The library file keeps 5 decimals: a room value with more is the same material.
          if (L.GetMatFileString(Pos) != R.GetMatFileString(i) ||
              !SameAtLibraryPrecision(L.GetAbsCoeffs(Pos), R.GetAbsCoeffs(i))) {
            // Starts after the last library number and counts on until neither list uses it: with
            // 120 last in the library and 121 taken in the room, the material becomes 122. An
            // empty library starts at 3, above the special materials.
            int32_t NewNo = L.Count() > 0 ? L.GetMatLibNumber(L.Count() - 1) + 1 : 3;
            while (R.DoesLibraryNumberExist(NewNo) || L.DoesLibraryNumberExist(NewNo)) ++NewNo;
            L.InsertStringMatNumberAndAbsCoeff(R.GetMatFileString(i), NewNo, R.GetAbsCoeffs(i));
            // The room must follow the new number, or its surfaces would still point to the
            // library's different definition.
            FSurfMatDB->ChangeMatLibNumber(i, NewNo);
            Inserted = true;
          }
        } else if (Pos < 0) {
          L.InsertStringMatNumberAndAbsCoeff(R.GetMatFileString(i), No, R.GetAbsCoeffs(i));
          Inserted = true;
        }
        if (Inserted) L.WriteLibaryFile();
      }
    } else {
      LocalLibrary = false;  // the library on screen stays
    }
  }
  CompareRoomAndLibrary();
}

void TMaterialTable::CompareRoomAndLibrary() {
  MatDefsAreEqual = true;
  DifferenceString.clear();
  const TRoomMaterialStringList& R = FSurfMatDB->ARoomMaterialStringList;
  for (int i = 0; i < R.Count(); ++i) {
    const int32_t No = R.GetMatLibNumber(i);
    const int Pos = MaterialLibStringList.GetItemNumber(No);
    // Only coefficients are compared, at the library's precision; a differing description isn't
    // reported. A number missing from the library counts as a difference, while a match at
    // position 0 isn't examined.
    if (Pos < 0 || (Pos > 0 && !SameAtLibraryPrecision(MaterialLibStringList.GetAbsCoeffs(Pos), R.GetAbsCoeffs(i)))) {
      DifferenceString += std::to_string(No) + ", ";
      MatDefsAreEqual = false;
    }
  }
}

std::string TMaterialTable::CompareHint() const {
  return MatDefsAreEqual
             ? "Definitions of materials in room corresponds with the material library"
             : "The following materials have different definitions in the material library and room:\r\n" +
                   DifferenceString;
}

std::string TMaterialTable::CompareMessage() const {
  return MatDefsAreEqual ? "The materials used the room are in perfect agreement with the material library."
                         : CompareHint();
}

bool TMaterialTable::DeleteLibraryMaterial(int LibItem) {
  TMaterialLibStringList& L = MaterialLibStringList;
  if (LibItem < 0 || LibItem >= L.Count()) return false;
  // This tests the position, so it relies on the special materials being the first three items;
  // AddAllowed and EditAllowed test the number instead.
  if (LibItem <= 2) {
    ShowMessageDlg("Material 0 - 2 are special materials which may not be deleted!", TMsgDlgType::mtError, mbOK);
    return false;
  }
  if (ShowMessageDlg("Delete " + std::to_string(L.GetMatLibNumber(LibItem)) + " " + L.Strings(LibItem) + " ?",
                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return false;
  L.Delete(LibItem);
  // The library file is rewritten immediately, independent of Save, so cancelling the table later
  // doesn't bring the material back.
  L.WriteLibaryFile();
  return true;
}

bool TMaterialTable::AddAllowed(int LibItem) const {
  // New materials go in front of LibItem, so refusing numbers up to 2 keeps the special ones
  // together at the start.
  if (MaterialLibStringList.GetMatLibNumber(LibItem) > 2) return true;
  ShowMessageDlg("It is not allowed to insert materials infront of material 0 - 2 which are special materials!",
                 TMsgDlgType::mtError, mbOK);
  return false;
}

bool TMaterialTable::EditAllowed(int LibItem) const {
  const int32_t No = MaterialLibStringList.GetMatLibNumber(LibItem);
  if (No < 0 || No > 2) return true;
  ShowMessageDlg("It is not allowed to edit material 0 - 2 which are special materials!", TMsgDlgType::mtError, mbOK);
  return false;
}

void TMaterialTable::LibraryMaterialEdited(int32_t LibNo) {
  TRoomMaterialStringList& R = FSurfMatDB->ARoomMaterialStringList;
  const int RoomItem = R.GetItemNumber(LibNo);
  const int LibItem = MaterialLibStringList.GetItemNumber(LibNo);
  // Nothing needs updating if the room doesn't use the material.
  if (RoomItem < 0 || LibItem < 0) return;
  const TSFreqArr Coeffs = MaterialLibStringList.GetAbsCoeffs(LibItem);
  // A changed description alone raises no question; the coefficients must differ at the library's
  // precision.
  if (SameAtLibraryPrecision(R.GetAbsCoeffs(RoomItem), Coeffs)) return;
  if (ShowMessageDlg("Material " + std::to_string(LibNo) + " has changed!\r\n" +
                         "  - do you wish to update this material in the current room ?",
                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  R.ChangeStringAndAbsCoeff(LibNo, MaterialLibStringList.Strings(LibItem), Coeffs);
  // Marks the room as modified, so that Save doesn't take the early exit for unchanged materials.
  FSurfMatDB->MaterialsChanged = true;
}

// ---- saving ---------------------------------------------------------------------------------

TMaterialSaveResult TMaterialTable::Save(const std::function<void()>& Arrange) {
  TSurfMatDB& DB = *FSurfMatDB;
  if (!DB.DiffusionOrTransparancyChanged && !DB.MaterialsChanged) {
    // Cosmetic changes are written without a question, as no results are erased for them.
    if (!DB.CosmeticChangeToRoomMaterials) return TMaterialSaveResult::Unchanged;
    return DB.WriteAndFinish(true) ? TMaterialSaveResult::Saved : TMaterialSaveResult::Cancelled;
  }
  if (Arrange) Arrange();
  std::string Question = "Save modifications to MAT-file";
  if (!DB.MatFileDescription().empty()) Question += " (" + DB.MatFileDescription() + ")";
  const bool HasMatFile = FileOfKindExists(TFiles::Mat, 0);
  // Quick-estimate results are taken out of the question's file kinds because they are erased or
  // restored separately below.
  SetOfTFiles NoQRv;
  NoQRv.Include(TFiles::QRv);
  // Yes is assumed when no material file exists yet, since there is nothing to overwrite.
  int Answer = mrYes;
  // Changed scattering or transparency puts the source calculation files at stake as well as the
  // job results; changed materials alone concern only the job results.
  if (DB.DiffusionOrTransparancyChanged) {
    if (HasMatFile) Answer = ConfirmOverwrite(SourceCalculationFileKinds + JobResultFileKinds - NoQRv, Question);
    if (Answer == mrYes) {
      EraseQRvBackUps();
      if (DB.TEMPDiffusionOrTransparancyChanged) EraseKind(TFiles::QRv);
    } else if (Answer == mrNo) {
      // The order matters: estimates made during editing go first, then the copies from Open
      // return, and only then may those copies be erased.
      EraseKind(TFiles::QRv);
      if (SourceList != nullptr) SourceList->RestoreQRvFiles();
      EraseQRvBackUps();
    }
  } else {
    if (HasMatFile) Answer = ConfirmOverwrite(JobResultFileKinds - NoQRv, Question);
    if (Answer == mrYes || Answer == mrNo) EraseQRvBackUps();
  }
  // A dismissed question (or files that would not go) leaves every file as it is and the edits
  // in the window, which stays open.
  if (Answer != mrYes && Answer != mrNo) return TMaterialSaveResult::Cancelled;
  if (Answer == mrNo) {
    // The description may have been edited too, so answering No must also put the original one
    // back.
    DB.SetMatFileDescription(DB.OriginalMAtFileDescription());
    return DB.WriteAndFinish(false) ? TMaterialSaveResult::Restored : TMaterialSaveResult::Cancelled;
  }
  // Must run before the write, while the material file still holds the earlier state; it is
  // therefore filed under its original description.
  SaveMaterialHistory(DB.OriginalMAtFileDescription());
  if (!DB.WriteAndFinish(true)) return TMaterialSaveResult::Cancelled;
  // The setup record changes only after a successful write, so a cancelled save doesn't count up
  // the material version.
  if (RoomSetup != nullptr) {
    RoomSetup->RunMarker = false;
    ++RoomSetup->MaterialVersion;
    SaveRoomSetupFile();
  }
  return TMaterialSaveResult::Saved;
}

// Drops the edits in memory by starting from a new object. The description is set after reading so
// that the given one stands. Rows isn't rebuilt here.
void TMaterialTable::ReadAfresh(const std::string& Description) {
  FSurfMatDB = std::make_unique<TSurfMatDB>();
  FSurfMatDB->ReadFile();
  FSurfMatDB->SetMatFileDescription(Description);
}

// ---- quick estimate -----------------------------------------------------------------------

bool TMaterialTable::PrepareQuickEstimate() {
  if (SourceList == nullptr || SourceList->GetCount() == 0) {
    ShowMessageDlg("No sources defined, can't run \"Quick Estimate\".", TMsgDlgType::mtError, mbOK);
    return false;
  }
  // Old estimates are removed before the current assignments are written, under the same flag that
  // Save tests when the user answers Yes.
  if (FSurfMatDB->TEMPDiffusionOrTransparancyChanged) EraseKind(TFiles::QRv);
  return FSurfMatDB->WriteFile();
}

// ---- ASCII export ---------------------------------------------------------------------------

std::string TMaterialTable::ProposedExportFileName() const {
  const fs::path Base(RoomBaseName);
  for (int n = 1;; ++n) {
    const fs::path Name =
        Base.parent_path() / (Base.filename().string() + ".Materials." + IntToStrZero(n, 5) + ".txt");
    // Takes the first free number, such as "Hall.Materials.00001.txt" for a room "Hall". At 99999
    // the search ends and that name is proposed even if it is taken, which keeps the loop finite.
    if (!fs::exists(platform::ResolveFileName(Name.string())) || n >= 99999) return Name.string();
  }
}

// Reads the assignments from file into a new object, so the export shows the saved state, and
// edits held only in memory are gone afterwards. Callers should save first.
std::vector<std::string> TMaterialTable::ExportLines() {
  FSurfMatDB = std::make_unique<TSurfMatDB>();
  FSurfMatDB->ReadFile();
  const TSurfMatDB& DB = *FSurfMatDB;
  const std::string S(1, ColumnSeparator());
  const auto Fixed = [](int Decimals, double V) { return PadLeft(FloatToStrFixed(Decimals, V), 10); };
  std::vector<std::string> L = {
      "First part of this file contains a surface list. Second part in the file contains material data for the room.",
      "File format first part /first line/ Surface number, Surface description.",
      "File format first part /second line; Material reference number, scattering coefficient, type, transperancy coefficient, area.",
      "File format second part /first line/ Material reference number, Material describtion.",
      "File format second part /second line; Absorption coefficients, one for each frequency band.",
      "",
      ""};
  for (int32_t w = 0; w < DB.WallCount(); ++w) {
    // Without the dictionary the surfaces are numbered from 1 in wall order.
    const int32_t User = SurfaceStringHash != nullptr ? SurfaceStringHash->GetUserNumber(w) : w + 1;
    L.push_back(std::to_string(User) + S + SurfaceName(w));
    const double Area = static_cast<std::size_t>(w) < WallAreas.size() ? WallAreas[static_cast<std::size_t>(w)] : 0.0;
    L.push_back(MaterialCellText(w) + Fixed(2, DB.GetDiffusion(w)) + S + Fixed(2, DB.GetTransCoeff(w)) + S +
                WallKindName(DB.GetWallKind(w)) + S + Fixed(2, Area));
  }
  const TRoomMaterialStringList& R = DB.ARoomMaterialStringList;
  if (R.Count() > 0) {
    L.insert(L.end(), {"", "Material Library for room",
                       "Note: Absorbtion coefficients are always exported with decimal point.",
                       "  this allows incorperation in material library without substituting ',' with a '.'", ""});
    std::string Bands;
    for (int f : BandFrequencies) Bands += std::to_string(f) + S;
    L.push_back(Bands + "a(w)" + S + "Absorption class" + S);
    L.push_back("");
    for (int i = 0; i < R.Count(); ++i) {
      L.push_back(std::to_string(R.GetMatLibNumber(i)) + S + R.Strings(i));
      const TSFreqArr A = R.GetAbsCoeffs(i);
      std::string Line;
      // Bands run from 1 to 8, so element 0 isn't exported. Padding comes before the comma is
      // replaced, which is harmless because the length stays the same.
      for (int b = 1; b <= 8; ++b) Line += WithPoint(Fixed(3, A[b])) + S;
      const TAbsorptionRating Rating = WeightedAbsorption(A);
      // The shape letters follow the rating directly, as part of the same column.
      Line += WithPoint(FloatToStrFixed(2, Rating.AlphaW)) + Rating.Shape + S + AbsorptionClass(Rating.AlphaW) + S;
      L.push_back(Line);
    }
  }
  return L;
}

bool TMaterialTable::WriteExport(const std::string& FileName) {
  std::string Text;
  for (const std::string& Line : ExportLines()) Text += Line + "\r\n";
  std::string Error;
  // The text is encoded as a whole and then replaces the file in one step, so a failed export
  // doesn't leave a half-written one.
  if (ReplaceFileAtomically(FileName, EncodeText(Text, GetTextEncoding()), Error) != TReplaceFileResult::Replaced) {
    ShowMessageDlg("Unable to write " + FileName + (Error.empty() ? "" : ": " + Error), TMsgDlgType::mtError, mbOK);
    return false;
  }
  AskToShowFileInEditor(FileName, FileName + " has been created.", TMsgDlgType::mtConfirmation, 0, -1, -1, true);
  return true;
}

}  // namespace telvo
