#pragma once
// What the parameter list window does to a parameter set, without the window: the cells of its
// three tables (energy intervals of one receptor, frequency parameters, wide-band parameters)
// as text, the rules by which an edit is stored or refused, the list commands, the checks run
// before the set may be saved, and the layout of formulas for reading.
//
// Edits that change what is calculated set ChangedParameters; display-only edits set
// ChangedVisual. A refused edit leaves the set as it was and leaves its reason in Signal.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "parameters/ParameterDefinitions.h"

namespace telvo {

// Removes every tab, line feed, carriage return, blank and non-breaking space.
std::string StripFormulaWhitespace(const std::string& Text);
// Lays a formula out for reading: a line break after each "+" or "-" that follows ")", the next
// line indented to the opening parenthesis of its depth. Doubled "*", "+" and "/" collapse to
// one; a doubled "-" is kept, as x--5 (x minus -5) is not x-5. With Check the first problem
// (misplaced operator, unbalanced parentheses, a trailing operator) is returned in Error.
std::string FormatFormula(bool Check, const std::string& Text, std::string& Error);

// The colouring of formula text: one style per byte.
enum TFormulaStyle : int { fsDefault, fsNumber, fsName, fsOperator, fsParenthesis, FormulaStyleCount };
std::vector<int> FormulaStyles(const std::string& Text);

enum class TParamTable : uint8_t { ptEnergy, ptFrequency, ptCross };

// The columns of the frequency and wide-band tables.
enum TParamColumn : int {
  pcNumber, pcName, pcType, pcVisible, pcDecimals, pcYOrigin, pcUnit, pcManualGrid, pcMin, pcMax,
  pcColourScale, pcNColours, pcSmooth, pcJnd, pcJndInPercent, pcMeasured, pcReqCal, pcDescription,
  ParamColumnCount
};
extern const std::array<const char*, ParamColumnCount> ParamColumnCaptions;
extern const std::array<const char*, EnergyTypeCount> EnergyReceptorNames;
constexpr const char* FrequencyBoxCaption = "Room acoustic frequency parameters";
constexpr const char* CrossBoxCaption = "Room acoustic wide band parameters";
// "Energy intervals: " + the receptor's name + "-microphone".
std::string EnergyBoxCaption(TEnergyType Receptor);
// A check-box column.
bool IsCheckColumn(int Col);

// A finding of the checks: where it is (table, receptor of the energy table, 1-based row) and
// what it is.
struct TParameterFinding {
  bool Ok = true;
  std::string Message;
  TParamTable Table = TParamTable::ptFrequency;
  TEnergyType Receptor = TEnergyType::etOmni;
  int Row = 1;
};

class TParameterListEditor {
 public:
  // Edits Definitions (an edit-state set) that belongs to FileName.
  TParameterListEditor(std::unique_ptr<TTelvoParametersDefinitions> Definitions, std::string FileName);

  TTelvoParametersDefinitions& Definitions() { return *FDefs; }
  const std::string& ParamFileName() const { return FFileName; }
  // Replaces the whole set (loading another file or the program default); ChangedParameters.
  void ReplaceDefinitions(std::unique_ptr<TTelvoParametersDefinitions> Definitions);

  bool ChangedParameters = false;
  bool ChangedVisual = false;
  bool Collapsed = false;
  std::string Signal;  // why the last edit was refused

  // ---- energy table: row n is interval n - 1; row 1 (the first interval) is fixed ----
  int EnergyRows(TEnergyType Receptor) const;
  std::string EnergyCell(TEnergyType Receptor, int Row, int Col) const;
  bool EnergyCellEditable(int Row, int Col) const;
  bool SetEnergyCell(TEnergyType Receptor, int Row, int Col, const std::string& Text);

  // ---- parameter tables: row n is parameter n - 1 ----
  int ParameterRows(TParamTable Table) const;
  std::string ParameterCell(TParamTable Table, int Row, int Col) const;
  bool ParameterCellEditable(TParamTable Table, int Row, int Col) const;
  // Text of a check column is "1" or "0". False when refused (Signal says why, when it is said).
  bool SetParameterCell(TParamTable Table, int Row, int Col, const std::string& Text);
  // The type name list of a table.
  std::vector<std::string> TypeNames(TParamTable Table) const;
  // Stores a formula (formula memo of the row): False when unchanged.
  bool SetFormula(TParamTable Table, int Row, const std::string& Formula);
  std::string Formula(TParamTable Table, int Row) const;

  // ---- list commands on the selected row; the row selected afterwards ----
  int Add(TParamTable Table, TEnergyType Receptor, int Row);
  // -1 when refused (Signal, or Error for the energy table's first interval).
  int Delete(TParamTable Table, TEnergyType Receptor, int Row, std::string& Error);
  int MoveUp(TParamTable Table, TEnergyType Receptor, int Row);
  int MoveDown(TParamTable Table, TEnergyType Receptor, int Row);
  void LoadFactoryDefault();
  // Takes over, from another set, the grid scales of the parameters of the same name and type:
  // Y origin, range, manual grid and colour scale. Nothing else changes; ChangedVisual.
  void CopyGridScalesFrom(const TTelvoParametersDefinitions& Other);

  // The checks, in order, stopping at the first finding. AskToCorrect changes only the wording
  // of the clash between a frequency and a wide-band name.
  TParameterFinding ValidateParameters(bool AskToCorrect);
  // Saves when something changed: with ChangedParameters and a room, ConfirmErase must agree to
  // erasing the room's calculation and result files (False: nothing saved). EraseRays is called
  // after a save with ChangedVisual and a room. Raises EWriteError when the file cannot be written.
  bool Save(bool RoomAssigned, const std::function<bool()>& ConfirmErase,
            const std::function<void()>& EraseRays);

 private:
  std::unique_ptr<TTelvoParametersDefinitions> FDefs;
  std::string FFileName;
};

}  // namespace telvo
