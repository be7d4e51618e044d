#pragma once
// What the "Material list" window does to the room's materials, without the window: the library
// in use (global or the room's own), the listed surfaces with their filters, the assignment
// commands, the completion of same-named surfaces, the comparison of room and library, saving
// with the question about calculation results, and the ASCII export. The window shows this object
// and forwards the user's actions to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "materials/MaterialLibrary.h"
#include "materials/SurfaceMaterials.h"

namespace telvo {

// The outcome of saving: the file now holds the edits, the opening's file was put back, there was
// nothing to save, or the question was dismissed (nothing written: the window stays open).
enum class TMaterialSaveResult { Saved, Restored, Unchanged, Cancelled };

class TMaterialTable {
 public:
  // Reads nothing yet: call Open.
  TMaterialTable();
  TMaterialTable(const TMaterialTable&) = delete;
  TMaterialTable& operator=(const TMaterialTable&) = delete;

  // Chooses the library (the room's own, else the global one), reads it and the room's
  // assignment; on success backs up the quick-estimate results, lists every wall, completes
  // same-named surfaces and compares room and library. False when either could not be read (the
  // reader has said why): the window then closes.
  bool Open();

  TMaterialLibStringList MaterialLibStringList;
  TSurfMatDB& SurfMatDB() { return *FSurfMatDB; }
  const TSurfMatDB& SurfMatDB() const { return *FSurfMatDB; }
  bool LocalLibrary = false;
  std::string MaterialLibFile;
  // "Room material library (<file>)" or "Global material library (<file>)".
  std::string LibraryLabel;
  bool MaterialOnAllSurfacesUponEnteringMatTabel = false;
  bool MatDefsAreEqual = true;
  std::string DifferenceString;

  // ---- the listed surfaces ----
  // Internal surface numbers of the rows (without the header row), in shown order.
  std::vector<int32_t> Rows;
  int ShowinteriorExteriorMode = 0;  // 0 all, 1 interior only, 2 exterior only
  bool UseLayers = false;
  // All walls, or those of the current filter, in internal order.
  void FillRows();
  // Advances the interior/exterior mode (switching the layer filter off); False, changing
  // nothing, when no wall is flagged interior.
  bool ToggleInteriorExterior();
  // Applies the layer dialog: the filter on as asked (never without layers), the active surfaces
  // rebuilt; no active surface switches the filter off. Then the rows are rebuilt.
  void ApplyLayerSelection(bool UseLayersChecked);
  // Rebuilds the rows for the layer filter (also when the layers changed elsewhere).
  void RebuildForLayers();
  // Sum of the areas of the listed walls.
  double VisibleArea() const;

  // ---- texts of the surface grid ----
  // The material cell: the library number, or " No Ref.".
  std::string MaterialCellText(int32_t Surface) const;
  // "%3.3f".
  static std::string CoefficientText(float Value);
  // The hint of a row whose transparency is above 0.95 and whose material is not 0; else empty.
  std::string RowHint(int32_t Surface) const;
  // The exterior wall's transparency cannot be edited.
  bool TransparencyEditable(int32_t Surface) const;

  // ---- editing ----
  // A library number typed into the material cell: True when the library has it and the surface
  // got it; False (nothing changed) otherwise.
  bool SetMaterialNumberText(int32_t Surface, const std::string& Text);
  // Gives the surface the library material at position LibItem.
  void AssignLibraryMaterial(int32_t Surface, int LibItem);
  // The selected rows (0-based; the current row when none) get the library material at LibItem.
  // Returns the row to make current: the one after the last processed, or the last processed
  // when that was the last row.
  int AssignToRows(std::vector<int> SelectedRows, int CurrentRow, int LibItem);
  // Every listed row whose material cell (ByLayer: layer) equals that of CurrentRow gets the
  // library material at LibItem.
  void GlobalReplacement(int CurrentRow, bool ByLayer, int LibItem);
  // Repeats the last used scattering, transparency or wall kind on the rows; returns the row to
  // make current as AssignToRows does.
  enum class TRepeat { Scattering, Transparency, WallKind };
  int RepeatOnRows(TRepeat What, std::vector<int> SelectedRows, int CurrentRow);
  // Sets the current row's scattering on every listed row.
  void ScatteringToAllRows(int CurrentRow);
  // Gives surfaces without a material that share a non-empty name with surfaces of one single
  // library number that surface's material, scattering, transparency and kind; only when not
  // every wall has a material and the room's marker file exists (which goes afterwards).
  void CompleteSameNamedSurfaces();

  // ---- libraries ----
  // Switches between the global and the room library (asking to create the room library).
  void ToggleLibraries();
  // Fills MatDefsAreEqual and DifferenceString.
  void CompareRoomAndLibrary();
  std::string CompareHint() const;
  std::string CompareMessage() const;
  // Deletes the library material at position LibItem after asking; the special materials 0 .. 2
  // are refused with a message. True when deleted (and the library written).
  bool DeleteLibraryMaterial(int LibItem);
  // Whether a material may be added after, or edited at, position LibItem: not for the special
  // materials 0 .. 2 (said with a message).
  bool AddAllowed(int LibItem) const;
  bool EditAllowed(int LibItem) const;
  // The library material of that number was edited: offers to update the room's copy.
  void LibraryMaterialEdited(int32_t LibNo);
  // The row a library list starts on: 3 with fewer than 5 rows (header included), else 4; as a
  // 0-based position without the header row.
  int FirstLibraryItem() const;

  // ---- saving ----
  // Saves as the window does before closing, printing, archiving and exporting. Arrange is called
  // before a question may be asked (the window comes to front).
  TMaterialSaveResult Save(const std::function<void()>& Arrange = {});

  // The room's material file read afresh (the archive may have restored an earlier one), under
  // Description.
  void ReadAfresh(const std::string& Description);

  // ---- quick estimate ----
  // Readies the room for the quick estimate of the shown materials: False after a message when
  // the room has no sources or the assignment could not be written. A changed scattering or
  // transparency makes the stored estimates stale, so they go; the assignment is then written
  // (which reloads the room model) so that the estimate traces what the window shows.
  bool PrepareQuickEstimate();

  // ---- ASCII export ----
  // "<room file>.Materials.<00001>.txt" in the room's folder: the first number not in use.
  std::string ProposedExportFileName() const;
  // The export's lines (the object is read afresh from the file first).
  std::vector<std::string> ExportLines();
  // Writes the lines to FileName in the set-up's text encoding with CR LF. False after a message.
  bool WriteExport(const std::string& FileName);

 private:
  bool ReadLibrary(const std::string& Path, bool Local);
  std::string MaterialKey(int Row, bool ByLayer) const;
  int NextRow(int LastProcessed) const;

  std::unique_ptr<TSurfMatDB> FSurfMatDB;
};

// The weighted coefficient with its shape letters, and the class, as the grids show them.
std::string AlphaWCell(const TSFreqArr& AbsCoeffs);
std::string AbsorptionClassCell(const TSFreqArr& AbsCoeffs);

}  // namespace telvo
