/*
 * Holds the editing logic for the energy interval lists, one per receptor, and for the frequency
 * and cross parameter tables, exchanging plain cell text for values in one owned definitions
 * object. Row 0 is the header, so row r stands for list entry r - 1. A cell edit is checked for
 * permission, parsed, applied and then recorded in ChangedParameters or ChangedVisual; a refusal
 * returns false, in some cases with a text in Signal. Save looks at those two flags and writes
 * nothing when both are clear. It does not validate, so a caller that wants names and derivations
 * checked runs ValidateParameters first.
 */
#include "parameters/ParameterListEditor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>
#include <utility>

#include "core/TextHelpers.h"
#include "parameters/BuiltInParameters.h"
#include "parameters/ParameterDerivation.h"
#include "setup/ColorScales.h"
#include "setup/ProgramSetup.h"

namespace telvo {

// Listed in the same order as the cases in CellOf. If ParamColumnCount grows without a new caption
// here, the last entry is a null pointer.
const std::array<const char*, ParamColumnCount> ParamColumnCaptions = {
    "Number", "Name", "Type", "Visible", "Decimals", "Y-Origin", "Unit", "Manual grid", "Min",
    "Max", "Colour scale", "N colours", "Smooth colours", "Jnd", "Jnd in%", "Measured", "Req.Cal",
    "Description"};
// EnergyBoxCaption indexes this with the numeric value of TEnergyType, so the order must follow
// that enum.
const std::array<const char*, EnergyTypeCount> EnergyReceptorNames = {
    "Omni", "Figure8y", "Figure8x", "Figure8z", "Figure8yC", "Figure8xC", "Figure8zC",
    "Figure8yI", "Figure8xI", "Figure8zI", "Figure8yCI", "Figure8xCI", "Figure8zCI"};

namespace {

constexpr float Infinity = std::numeric_limits<float>::infinity();
// A stop time from here on means "to the end of the response".
constexpr float InfiniteStopFrom = 200000;

// The power sign is not in this set, so FormatFormula neither collapses nor reports it, although
// FormulaStyles colours it as an operator.
bool IsOperator(char C) { return C == '*' || C == '+' || C == '-' || C == '/'; }

// Folds ASCII letters only; bytes of multi-byte characters pass through unchanged, so accented
// names still compare case-sensitively.
std::string Upper(std::string S) {
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return S;
}

std::string Number2(float V) { return FormatFloatAligned(5, 2, 2, V); }

// Succeeds only if the whole trimmed text is a number: "1.5" passes, while "1.5 ms" stops early
// and fails. Empty and out-of-range text make stof throw, which also becomes false. V may already
// be overwritten when trailing characters cause the failure, so callers must use it only after
// true.
bool ParseFloat(const std::string& Text, float& V) {
  try {
    std::size_t End = 0;
    const std::string T = TrimStr(Text);
    V = std::stof(T, &End);
    return End == T.size();
  } catch (const std::exception&) {
    return false;
  }
}

// Same contract as ParseFloat: "12" passes, but "12.5" fails because stoi stops after two of its
// four characters.
bool ParseInt(const std::string& Text, int& V) {
  try {
    std::size_t End = 0;
    const std::string T = TrimStr(Text);
    V = std::stoi(T, &End);
    return End == T.size();
  } catch (const std::exception&) {
    return false;
  }
}

// The fields both kinds of parameter share, for code that serves both tables.
template <typename TParam>
std::string CellOf(const TParam& P, int Index, int Col, const std::string& TypeName) {
  const TVisualPar& V = P.VisualPar;
  switch (Col) {
    case pcNumber: return std::to_string(Index + 1);
    case pcName: return P.Name;
    case pcType: return TypeName;
    case pcVisible: return V.Visible ? "1" : "0";
    case pcDecimals: return std::to_string(V.DecInDisplay);
    case pcYOrigin: return V.UseYOrigin ? "1" : "0";
    case pcUnit: return P.AUnit;
    case pcManualGrid: return V.ManualScale ? "1" : "0";
    case pcMin: return FloatToStrFixed(2, V.GridMin);
    case pcMax: return FloatToStrFixed(2, V.GridMax);
    case pcColourScale: return V.GridColorScaleEx.Name;
    case pcNColours: return std::to_string(V.GridColorScaleEx.Colors.size());
    case pcSmooth: return V.GridColorScaleEx.SmoothColor ? "1" : "0";
    case pcJnd: return FloatToStrFixed(2, V.Jnd);
    case pcJndInPercent: return V.JndInPercent ? "1" : "0";
    // The stored flag is the inverse of the column, so a parameter with MeasuredOff set shows "0".
    // SetVisualCell inverts it back.
    case pcMeasured: return P.MeasuredOff ? "0" : "1";
    case pcReqCal: return P.RequiereCalibration ? "1" : "0";
    case pcDescription: return P.Description;
    default: return {};
  }
}

// The display columns both tables edit alike; Col is not Name, Type or Visible.
template <typename TParam>
bool SetVisualCell(TParam& P, int Col, const std::string& Text, bool CrossTable, std::string& Signal) {
  TVisualPar& V = P.VisualPar;
  // Check columns accept exactly "1" as on; any other text, including an empty one, switches them
  // off.
  const bool On = TrimStr(Text) == "1";
  float F = 0;
  int I = 0;
  switch (Col) {
    case pcDecimals:
      if (!ParseInt(Text, I)) return false;
      V.DecInDisplay = I;
      return true;
    case pcYOrigin:
      V.UseYOrigin = On;
      // Only the cross table corrects the minimum at once; for the frequency table a negative
      // minimum stays until ValidateParameters calls FixYOrigin.
      if (CrossTable && On && V.GridMin < 0) V.GridMin = 0;
      return true;
    case pcUnit: P.AUnit = TrimStr(Text); return true;
    case pcManualGrid: V.ManualScale = On; return true;
    case pcMin:
      // Minimum and maximum must stay strictly apart, so with a maximum of 10 an entry of 10 is
      // refused. The negated comparison also refuses NaN. To shift a range upwards past its old
      // maximum, the maximum has to be entered first.
      if (!ParseFloat(Text, F) || !(F < V.GridMax)) return false;
      V.GridMin = F;
      return true;
    case pcMax:
      if (!ParseFloat(Text, F) || !(F > V.GridMin)) return false;
      V.GridMax = F;
      return true;
    case pcColourScale: {
      TGridColorScaleEx& S = V.GridColorScaleEx;
      const std::string Name = TrimStr(Text);
      // An empty name or a file that cannot be read ends in the reset below, and the cell still
      // counts as edited.
      if (!Name.empty() && ReadGridColorFile(GetCommonDataFolder() + "/" + Name + ".clr", S)) {
        S.Name = Name;
        // A file with a real label range dictates the grid: its limits replace the current ones,
        // the manual grid is switched on and smoothing off. The small margin keeps an empty or
        // reversed range from overwriting the limits.
        if (S.LabelRangeHigh > S.LabelRangeLow + 1e-5f) {
          V.GridMin = S.LabelRangeLow;
          V.GridMax = S.LabelRangeHigh;
          V.ManualScale = true;
          S.SmoothColor = false;
        }
      } else {
        ResetGridColorScale(S);
      }
      return true;
    }
    case pcNColours: {
      if (!ParseInt(Text, I)) return false;
      // Counts below three, negative ones included, are all treated as 0 before the comparison
      // with the current size.
      if (I < 3) I = 0;
      TGridColorScaleEx& S = V.GridColorScaleEx;
      if (I != static_cast<int>(S.Colors.size())) {
        // Resampling starts from the colours in the file where possible, so going from 20 to 5 and
        // back to 20 does not build on the 5 that were left. Reading into a copy keeps the current
        // scale intact if the read fails.
        TGridColorScaleEx Read = S;
        const bool Ok = !S.Name.empty() && ReadGridColorFile(GetCommonDataFolder() + "/" + S.Name + ".clr", Read);
        if (Ok) S = Read;
        // Without a readable file, a named scale with at least two colours is resampled from what
        // it holds now. Scales whose label option is not gloNumbers keep their own number of
        // colours.
        if ((Ok || (!S.Name.empty() && S.Colors.size() > 1)) && S.GridLabelOption == TGridLabelOption::gloNumbers)
          ResampleGridColorScale(S, I, S);
      }
      return true;
    }
    case pcSmooth: V.GridColorScaleEx.SmoothColor = On; return true;
    case pcJnd:
      if (!ParseFloat(Text, F)) return false;
      V.Jnd = F;
      return true;
    case pcJndInPercent: V.JndInPercent = On; return true;
    case pcMeasured: P.MeasuredOff = !On; return true;
    case pcReqCal: P.RequiereCalibration = On; return true;
    case pcDescription: P.Description = TrimStr(Text); return true;
    default:
      Signal.clear();
      return false;
  }
}

// The name column: trimmed; False when unchanged.
template <typename TParam>
bool SetNameCell(TParam& P, const std::string& Text) {
  const std::string Name = TrimStr(Text);
  if (Name == P.Name) return false;
  P.Name = Name;
  return true;
}

// The type column: a type that may not repeat is refused when another parameter has it
// (Signal); otherwise the parameter takes the new type's defaults. False when refused or unchanged.
template <typename TParam, typename TType, std::size_t N>
bool SetTypeCell(std::vector<TParam>& L, std::size_t i, TType TParam::*Field, const std::array<const char*, N>& Names,
                 const std::string& Text, bool (*Repeatable)(TType), const char* Refusal, std::string& Signal,
                 void (*Defaults)(TParam&, TType)) {
  // The position in Names is taken as the enum value, so the name arrays must follow the order of
  // their enums. Text that matches no name is refused without a Signal.
  const auto It = std::find(Names.begin(), Names.end(), TrimStr(Text));
  if (It == Names.end()) return false;
  const auto T = static_cast<TType>(It - Names.begin());
  // This has to come before the search for duplicates, which also visits entry i; past this point
  // that entry cannot match T, so a hit is truly another parameter.
  if (T == L[i].*Field) return false;
  if (!Repeatable(T) && std::any_of(L.begin(), L.end(), [&](const TParam& Q) { return Q.*Field == T; })) {
    Signal = Refusal;
    return false;
  }
  // Works in place without resizing the list, so a reference the caller holds to this entry stays
  // valid.
  Defaults(L[i], T);
  return true;
}

// Types listed here may occur several times in the frequency table; SetTypeCell refuses a second
// entry of any other type.
bool FrequencyTypeRepeats(TParameterType T) {
  return T == TParameterType::ptReverberation || T == TParameterType::ptFormula;
}
bool CrossTypeRepeats(TCrossParameterType T) { return T == TCrossParameterType::cptFormula; }

// Takes zero-based indexes and returns the new index of the moved entry; the callers add 1 to turn
// it back into a row. There is no range check here.
template <typename TList>
int Swap(TList& L, int Index, int With) {
  std::swap(L[static_cast<std::size_t>(Index)], L[static_cast<std::size_t>(With)]);
  return With;
}

// Y origin: a negative minimum becomes 0, then a maximum not above it becomes minimum + 1.
template <typename TParam>
void FixYOrigin(TParam& P) {
  TVisualPar& V = P.VisualPar;
  if (!V.UseYOrigin) return;
  if (V.GridMin < 0) V.GridMin = 0;
  // A range of -5 to -2 becomes 0 to 1: the minimum is raised first, and the maximum is then no
  // longer above it.
  if (!(V.GridMax > V.GridMin)) V.GridMax = V.GridMin + 1;
}

// Compares names without regard to ASCII case and returns one-based rows, First being the smaller.
// The outer loop runs over the later entry, so the pair that is completed earliest wins: for A, b,
// B, a it reports rows 2 and 3, not 1 and 4. Two empty names count as a repeat. The outputs are
// left untouched when it returns false.
template <typename TList>
bool RepeatedName(const TList& L, int& First, int& Second, std::string& Name) {
  for (std::size_t j = 0; j < L.size(); ++j)
    for (std::size_t i = 0; i < j; ++i)
      if (Upper(L[i].Name) == Upper(L[j].Name)) {
        First = static_cast<int>(i) + 1;
        Second = static_cast<int>(j) + 1;
        Name = Upper(L[j].Name);
        return true;
      }
  return false;
}

}  // namespace

std::string EnergyBoxCaption(TEnergyType Receptor) {
  return std::string("Energy intervals: ") + EnergyReceptorNames[static_cast<std::size_t>(Receptor)] + "-microphone";
}

// These are the columns CellOf renders as "0" or "1". A new flag column has to be added in both
// places and in SetVisualCell.
bool IsCheckColumn(int Col) {
  return Col == pcVisible || Col == pcYOrigin || Col == pcManualGrid || Col == pcSmooth ||
         Col == pcJndInPercent || Col == pcMeasured || Col == pcReqCal;
}

// Also removes line breaks, so a formula already laid out by FormatFormula can be formatted again
// without its old breaks and indents piling up.
std::string StripFormulaWhitespace(const std::string& Text) {
  std::string Out;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char C = Text[i];
    if (C == '\t' || C == '\n' || C == '\r' || C == ' ') continue;
    // The non-breaking space, in UTF-8.
    if (C == '\xC2' && i + 1 < Text.size() && Text[i + 1] == '\xA0') {
      ++i;
      continue;
    }
    Out += C;
  }
  return Out;
}

// Returns one style per byte, not per character, so the result lines up with Text.size(). Each
// pass takes one token from i up to j, and j is at least i + 1, so the loop advances even on bytes
// it does not recognise; those keep fsDefault.
std::vector<int> FormulaStyles(const std::string& Text) {
  std::vector<int> Styles(Text.size(), fsDefault);
  const auto Alpha = [](char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || C == '_'; };
  const auto Digit = [](char C) { return C >= '0' && C <= '9'; };
  for (std::size_t i = 0; i < Text.size();) {
    const char C = Text[i];
    std::size_t j = i + 1;
    int Style = fsDefault;
    if (Alpha(C)) {
      while (j < Text.size() && (Alpha(Text[j]) || Digit(Text[j]))) ++j;
      Style = fsName;
    } else if (Digit(C) || (C == '.' && j < Text.size() && Digit(Text[j]))) {
      while (j < Text.size() && (Digit(Text[j]) || Text[j] == '.')) ++j;
      if (j < Text.size() && (Text[j] == 'e' || Text[j] == 'E')) {
        // An exponent belongs to the number only if a digit follows, after an optional sign.
        // "1.5e-3" is one number, whereas "2em" gives the number "2" and then the name "em".
        std::size_t k = j + 1;
        if (k < Text.size() && (Text[k] == '+' || Text[k] == '-')) ++k;
        if (k < Text.size() && Digit(Text[k])) {
          j = k;
          while (j < Text.size() && Digit(Text[j])) ++j;
        }
      }
      Style = fsNumber;
    } else if (C == '(' || C == ')') {
      Style = fsParenthesis;
    } else if (std::string_view("+-*/^<>=,").find(C) != std::string_view::npos) {
      Style = fsOperator;
    }
    std::fill(Styles.begin() + static_cast<std::ptrdiff_t>(i), Styles.begin() + static_cast<std::ptrdiff_t>(j), Style);
    i = j;
  }
  return Styles;
}

// Rebuilds the formula without whitespace and breaks the line after a plus or minus that follows a
// closing parenthesis, indenting to the enclosing opening one. "((A)+(B))" becomes "((A)+", then
// one space and "(B))". The text is returned whether or not an error is found; with Check set,
// Error receives the first problem only, since later reports are ignored.
std::string FormatFormula(bool Check, const std::string& Text, std::string& Error) {
  Error.clear();
  const auto Report = [&](const std::string& M) {
    if (Check && Error.empty()) Error = M;
  };
  char p = ' ';
  int Depth = 0, Column = 0, Line = 1;
  // Maps each nesting depth to the column of its opening parenthesis. Depth 0 is seeded with
  // column 0, so breaks outside parentheses are not indented.
  std::map<int, int> Opening{{0, 0}};
  std::string Out;
  for (char C : StripFormulaWhitespace(Text)) {
    // Collapses a repeated operator, so "A**B" and "A* *B" both become "A*B". A double minus is
    // kept, as the second one can be a sign. Skipped characters do not count towards Column.
    if (C == p && IsOperator(p) && p != '-') continue;
    ++Column;
    if (C == ')' && IsOperator(p))
      Report("Error on line " + std::to_string(Line) + ", illegal position of operator before closing parantesis: " +
             std::string(1, p) + ")");
    if (C == '(') {
      Opening[++Depth] = Column;
    } else if (C == ')') {
      // An extra closing parenthesis stays in the output, but the depth returns to 0 so that the
      // lookups in Opening remain valid for the rest of the text.
      if (--Depth < 0) {
        Report("Error on line " + std::to_string(Line) + ", - to many closing parantesis!");
        Depth = 0;
      }
    }
    Out += C;
    if ((C == '+' || C == '-') && p == ')') {
      // Depth was already lowered by the closing parenthesis in p, so Opening[Depth] is the
      // parenthesis around the finished group. Setting Column to the indent keeps later openings
      // on this line at their true position. Line counts output lines, and the error messages use
      // it.
      ++Line;
      Column = Opening[Depth];
      Out += '\n';
      Out.append(static_cast<std::size_t>(Column), ' ');
    }
    p = C;
  }
  // These can only be judged once the whole text is read. The missing parentheses take precedence
  // over a trailing operator.
  if (Depth > 0)
    Report("Formula has unterminated parantesis - missing " + std::to_string(Depth) + " \")\" !");
  else if (IsOperator(p))
    Report("Error: Formula terminates with an operator: " + std::string(1, p) + "!");
  return Out;
}

// Takes ownership of the definitions. The table methods dereference the pointer without a check,
// so it must not be null by the time they are called.
TParameterListEditor::TParameterListEditor(std::unique_ptr<TTelvoParametersDefinitions> Definitions,
                                           std::string FileName)
    : FDefs(std::move(Definitions)), FFileName(std::move(FileName)) {}

// Frees the previous definitions, so references into them become invalid. The file name stays, and
// the flag makes the next Save write the new set to that file.
void TParameterListEditor::ReplaceDefinitions(std::unique_ptr<TTelvoParametersDefinitions> Definitions) {
  FDefs = std::move(Definitions);
  ChangedParameters = true;
}

// ---- energy table ----

int TParameterListEditor::EnergyRows(TEnergyType Receptor) const {
  return static_cast<int>(FDefs->EnergyOf(Receptor).size()) + 1;
}

std::string TParameterListEditor::EnergyCell(TEnergyType Receptor, int Row, int Col) const {
  const TEnergyArray& E = FDefs->EnergyOf(Receptor);
  // The header and rows past the end give an empty text.
  if (Row < 1 || Row > static_cast<int>(E.size())) return {};
  const TEnergy& I = E[static_cast<std::size_t>(Row - 1)];
  switch (Col) {
    case 0: return std::to_string(Row);
    case 1: return I.Name;
    case 2: return Number2(I.TimeStart);
    default: return std::isinf(I.TimeStop) ? "INF" : Number2(I.TimeStop);
  }
}

// Row 1, the first interval, is fixed, and so is the number column. There is no upper limit on Row
// here; SetEnergyCell checks that itself.
bool TParameterListEditor::EnergyCellEditable(int Row, int Col) const { return !Collapsed && Row >= 2 && Col >= 1; }

// Returns true only if a value was stored. Column 1 is the name, 2 the start time, and any higher
// one the stop time.
bool TParameterListEditor::SetEnergyCell(TEnergyType Receptor, int Row, int Col, const std::string& Text) {
  TEnergyArray& E = FDefs->EnergyOf(Receptor);
  if (!EnergyCellEditable(Row, Col) || Row > static_cast<int>(E.size())) return false;
  TEnergy& I = E[static_cast<std::size_t>(Row - 1)];
  if (Col == 1) {
    const std::string Name = TrimStr(Text);
    if (Name == I.Name) return false;
    I.Name = Name;
    ChangedParameters = true;
    return true;
  }
  float V = 0;
  // The upper limit also refuses a typed "INF", which stof parses as infinity.
  if (!ParseFloat(Text, V) || V < 0 || V > 1000000) return false;
  if (Col == 2) {
    if (V == I.TimeStart) return false;
    I.TimeStart = V;
    // Keeps start no later than stop by dragging the other end along: with 0 to 50, a start of 80
    // gives 80 to 80, and a stop of 20 after that gives 20 to 20.
    if (I.TimeStop < V) I.TimeStop = V;
  } else if (V < InfiniteStopFrom || std::isinf(I.TimeStop)) {
    if (V == I.TimeStop) return false;
    I.TimeStop = V;
    if (I.TimeStart > V) I.TimeStart = V;
  } else {
    // Reached when a finite stop gets a value from InfiniteStopFrom upwards, so typing 250000 over
    // 80 stores infinity, which EnergyCell shows as "INF".
    I.TimeStop = Infinity;
  }
  ChangedParameters = true;
  return true;
}

// ---- parameter tables ----

int TParameterListEditor::ParameterRows(TParamTable Table) const {
  // Counts the header, so valid rows run from 1 to the result minus 1. Any table other than
  // ptFrequency is answered from the cross list, here and in the cell methods.
  return 1 + static_cast<int>(Table == TParamTable::ptFrequency ? FDefs->RoomAcouParameterArray.size()
                                                                : FDefs->RoomAcouCrossParameterArray.size());
}

std::string TParameterListEditor::ParameterCell(TParamTable Table, int Row, int Col) const {
  const int i = Row - 1;
  if (i < 0 || Row >= ParameterRows(Table)) return {};
  if (Table == TParamTable::ptFrequency) {
    const TRoomAcouParameter& P = FDefs->RoomAcouParameterArray[static_cast<std::size_t>(i)];
    return CellOf(P, i, Col, ParameterTypeName(P.ParameterType));
  }
  const TRoomAcouCrossParameter& P = FDefs->RoomAcouCrossParameterArray[static_cast<std::size_t>(i)];
  return CellOf(P, i, Col, CrossParameterTypeName(P.CrossParameterType));
}

// T30 and SPL keep their name and type, though their display columns remain editable. The range
// check must come first, because the type lookup indexes the list with Row - 1.
bool TParameterListEditor::ParameterCellEditable(TParamTable Table, int Row, int Col) const {
  if (Collapsed || Row < 1 || Row >= ParameterRows(Table) || Col == pcNumber) return false;
  if (Table == TParamTable::ptFrequency && (Col == pcName || Col == pcType)) {
    const TParameterType T = FDefs->RoomAcouParameterArray[static_cast<std::size_t>(Row - 1)].ParameterType;
    if (T == TParameterType::ptT30 || T == TParameterType::ptSPL) return false;
  }
  return true;
}

std::vector<std::string> TParameterListEditor::TypeNames(TParamTable Table) const {
  if (Table == TParamTable::ptFrequency) return {ParameterTypeNames.begin(), ParameterTypeNames.end()};
  return {CrossParameterTypeNames.begin(), CrossParameterTypeNames.end()};
}

// Name and type edits set ChangedParameters, and only when something changed; the other columns
// set ChangedVisual even if the same value is entered again. Signal is cleared first, so a text
// found there afterwards belongs to this call.
bool TParameterListEditor::SetParameterCell(TParamTable Table, int Row, int Col, const std::string& Text) {
  Signal.clear();
  if (!ParameterCellEditable(Table, Row, Col)) return false;
  const auto i = static_cast<std::size_t>(Row - 1);
  if (Table == TParamTable::ptFrequency) {
    auto& L = FDefs->RoomAcouParameterArray;
    TRoomAcouParameter& P = L[i];
    // A formula parameter named exactly "SPL" is locked in every column, which goes further than
    // the lock on the name and type of the built-in types.
    if (P.ParameterType == TParameterType::ptFormula && P.Name == "SPL") {
      Signal = "The SPL parameter cannot be changed - it is used for the DL2 calculation in Multi point responses!";
      return false;
    }
    if (Col == pcName || Col == pcType) {
      const bool Changed =
          Col == pcName ? SetNameCell(P, Text)
                        : SetTypeCell(L, i, &TRoomAcouParameter::ParameterType, ParameterTypeNames, Text,
                                      FrequencyTypeRepeats, "Predefined parameter is already in list!", Signal,
                                      SetFrequencyParameterDefaults);
      ChangedParameters = ChangedParameters || Changed;
      return Changed;
    }
    if (Col == pcVisible) {
      const bool On = TrimStr(Text) == "1";
      // Refuses to hide the last visible frequency parameter. The test on the current state
      // matters: hiding one that is already hidden must not be refused just because a single other
      // one is visible. The cross table has no such minimum.
      if (!On && P.VisualPar.Visible &&
          std::count_if(L.begin(), L.end(), [](const TRoomAcouParameter& Q) { return Q.VisualPar.Visible; }) == 1) {
        Signal = "Sorry can't do that!\n\r  At least one room acoustics frequency paramter must be visible!";
        return false;
      }
      P.VisualPar.Visible = On;
      ChangedVisual = true;
      return true;
    }
    if (!SetVisualCell(P, Col, Text, false, Signal)) return false;
    ChangedVisual = true;
    return true;
  }
  auto& L = FDefs->RoomAcouCrossParameterArray;
  TRoomAcouCrossParameter& P = L[i];
  if (Col == pcName || Col == pcType) {
    const bool Changed =
        Col == pcName ? SetNameCell(P, Text)
                      : SetTypeCell(L, i, &TRoomAcouCrossParameter::CrossParameterType, CrossParameterTypeNames, Text,
                                    CrossTypeRepeats, "Predefined parameter is already in the list!", Signal,
                                    SetCrossParameterDefaults);
    ChangedParameters = ChangedParameters || Changed;
    return Changed;
  }
  if (Col == pcVisible) {
    P.VisualPar.Visible = TrimStr(Text) == "1";
    ChangedVisual = true;
    return true;
  }
  if (!SetVisualCell(P, Col, Text, true, Signal)) return false;
  ChangedVisual = true;
  return true;
}

// Stores the text exactly as given, without formatting or checking it; false means an invalid row
// or an unchanged formula.
bool TParameterListEditor::SetFormula(TParamTable Table, int Row, const std::string& Formula) {
  const auto i = static_cast<std::size_t>(Row - 1);
  if (Row < 1 || Row >= ParameterRows(Table)) return false;
  std::string& F = Table == TParamTable::ptFrequency ? FDefs->RoomAcouParameterArray[i].Formula
                                                       : FDefs->RoomAcouCrossParameterArray[i].Formula;
  if (F == Formula) return false;
  F = Formula;
  ChangedParameters = true;
  return true;
}

std::string TParameterListEditor::Formula(TParamTable Table, int Row) const {
  const auto i = static_cast<std::size_t>(Row - 1);
  if (Row < 1 || Row >= ParameterRows(Table)) return {};
  return Table == TParamTable::ptFrequency ? FDefs->RoomAcouParameterArray[i].Formula
                                           : FDefs->RoomAcouCrossParameterArray[i].Formula;
}

// ---- list commands ----

int TParameterListEditor::Add(TParamTable Table, TEnergyType Receptor, int Row) {
  // Returns the row to select next: one further down after a clone was added, or the unchanged row
  // when Row is out of range. The caller can tell by that whether anything was added.
  if (Row < 1) return Row;
  if (Table == TParamTable::ptEnergy) {
    if (Row >= EnergyRows(Receptor)) return Row;
    FDefs->AddEnergyClone(Receptor, Row - 1);
  } else if (Table == TParamTable::ptFrequency) {
    if (Row >= ParameterRows(Table)) return Row;
    FDefs->AddRoomAcouParameterClone(Row - 1);
  } else {
    if (Row >= ParameterRows(Table)) return Row;
    FDefs->AddRoomAcouCrossParameterClone(Row - 1);
  }
  ChangedParameters = true;
  return Row + 1;
}

// Returns the row to select afterwards, or -1 if nothing was deleted. A refusal leaves its text in
// Error for energy intervals and in Signal for T30 and SPL; an invalid row or a last remaining
// parameter gives -1 with no text.
int TParameterListEditor::Delete(TParamTable Table, TEnergyType Receptor, int Row, std::string& Error) {
  Signal.clear();
  Error.clear();
  if (Table == TParamTable::ptEnergy) {
    const TEnergyArray& E = FDefs->EnergyOf(Receptor);
    if (Row <= 1 || Row >= EnergyRows(Receptor)) {
      Error = (E.empty() ? std::string() : E.front().Name) + " cannot be edited, copied nor deleted!";
      return -1;
    }
    FDefs->DeleteEnergy(Receptor, Row - 1);
  } else {
    // Fewer than three rows means the header and at most one parameter, so a parameter table
    // cannot be emptied.
    if (Row < 1 || Row >= ParameterRows(Table) || ParameterRows(Table) < 3) return -1;
    if (Table == TParamTable::ptFrequency) {
      const TParameterType T = FDefs->RoomAcouParameterArray[static_cast<std::size_t>(Row - 1)].ParameterType;
      if (T == TParameterType::ptT30 || T == TParameterType::ptSPL) {
        Signal = "The T30 and SPL parameter cannot be deleted!";
        return -1;
      }
      FDefs->DeleteRoomAcouParameter(Row - 1);
    } else {
      FDefs->DeleteRoomAcouCrossParameter(Row - 1);
    }
  }
  ChangedParameters = true;
  // Selects the row above the deleted one, but never the header: deleting row 4 gives 3, deleting
  // row 1 gives 1.
  return Row - 1 <= 1 ? 1 : Row - 1;
}

// Returns the row where the entry now stands, or Row if it cannot move. Energy intervals need at
// least row 3, because the first interval keeps its place. Moving row 3 swaps indexes 2 and 1 and
// returns 2.
int TParameterListEditor::MoveUp(TParamTable Table, TEnergyType Receptor, int Row) {
  int Result = Row;
  if (Table == TParamTable::ptEnergy) {
    if (Row < 3 || Row >= EnergyRows(Receptor)) return Row;
    Result = Swap(FDefs->EnergyOf(Receptor), Row - 1, Row - 2) + 1;
  } else if (Row >= 2 && Row < ParameterRows(Table)) {
    Result = Table == TParamTable::ptFrequency ? Swap(FDefs->RoomAcouParameterArray, Row - 1, Row - 2) + 1
                                               : Swap(FDefs->RoomAcouCrossParameterArray, Row - 1, Row - 2) + 1;
  } else {
    return Row;
  }
  ChangedParameters = true;
  return Result;
}

// Mirror of MoveUp: the first energy interval cannot move down either, and the last row stays put.
// With four intervals EnergyRows is 5, so row 3 is the last that can move.
int TParameterListEditor::MoveDown(TParamTable Table, TEnergyType Receptor, int Row) {
  int Result = Row;
  if (Table == TParamTable::ptEnergy) {
    if (Row < 2 || Row >= EnergyRows(Receptor) - 1) return Row;
    Result = Swap(FDefs->EnergyOf(Receptor), Row - 1, Row) + 1;
  } else if (Row >= 1 && Row < ParameterRows(Table) - 1) {
    Result = Table == TParamTable::ptFrequency ? Swap(FDefs->RoomAcouParameterArray, Row - 1, Row) + 1
                                               : Swap(FDefs->RoomAcouCrossParameterArray, Row - 1, Row) + 1;
  } else {
    return Row;
  }
  ChangedParameters = true;
  return Result;
}

void TParameterListEditor::LoadFactoryDefault() {
  FDefs->Init(TSetOfTPredefinedParams::All());
  ChangedParameters = true;
}

// Entries are paired by exact, case-sensitive name and type, and the first match in Other wins.
// Parameters without a partner keep their scales. Decimals, visibility and Jnd settings are not
// copied.
void TParameterListEditor::CopyGridScalesFrom(const TTelvoParametersDefinitions& Other) {
  const auto Copy = [](auto& To, const auto& From) {
    To.VisualPar.UseYOrigin = From.VisualPar.UseYOrigin;
    To.VisualPar.GridMax = From.VisualPar.GridMax;
    To.VisualPar.GridMin = From.VisualPar.GridMin;
    To.VisualPar.ManualScale = From.VisualPar.ManualScale;
    To.VisualPar.GridColorScaleEx = From.VisualPar.GridColorScaleEx;
  };
  for (TRoomAcouParameter& P : FDefs->RoomAcouParameterArray)
    for (const TRoomAcouParameter& O : Other.RoomAcouParameterArray)
      if (O.Name == P.Name && O.ParameterType == P.ParameterType) {
        Copy(P, O);
        break;
      }
  for (TRoomAcouCrossParameter& P : FDefs->RoomAcouCrossParameterArray)
    for (const TRoomAcouCrossParameter& O : Other.RoomAcouCrossParameterArray)
      if (O.Name == P.Name && O.CrossParameterType == P.CrossParameterType) {
        Copy(P, O);
        break;
      }
  ChangedVisual = true;
}

// ---- checks and saving ----

TParameterFinding TParameterListEditor::ValidateParameters(bool AskToCorrect) {
  // Filled through Found, which returns a copy; anything else the finding should carry, such as
  // the receptor, must be set before Found is called.
  TParameterFinding F;
  const auto Found = [&](TParamTable Table, int Row, std::string Message) {
    F.Ok = false;
    F.Table = Table;
    F.Row = Row;
    F.Message = std::move(Message);
    return F;
  };
  int i = 0, j = 0;
  std::string Name;
  for (int k = 0; k < EnergyTypeCount; ++k) {
    const auto Receptor = static_cast<TEnergyType>(k);
    const TEnergyArray& E = FDefs->EnergyOf(Receptor);
    if (E.size() >= 3 && RepeatedName(E, i, j, Name)) {
      F.Receptor = Receptor;
      return Found(TParamTable::ptEnergy, i, EnergyBoxCaption(Receptor) + " name: " + Name + " is repeated in line " +
                                                 std::to_string(i) + " and line " + std::to_string(j) + "!");
    }
  }
  // Validation can alter the definitions: grid limits that conflict with the Y origin are
  // corrected here rather than reported. A repeated energy name returns earlier and leaves them as
  // they were.
  for (TRoomAcouParameter& P : FDefs->RoomAcouParameterArray) FixYOrigin(P);
  for (TRoomAcouCrossParameter& P : FDefs->RoomAcouCrossParameterArray) FixYOrigin(P);
  const auto& FP = FDefs->RoomAcouParameterArray;
  const auto& CP = FDefs->RoomAcouCrossParameterArray;
  for (std::size_t k = 0; k < FP.size(); ++k) {
    // The whole name must match, in either case: "aw_" is refused but "AW_1" is not.
    const std::string U = Upper(FP[k].Name);
    if (U == "AW_" || U == "CW_" || U == "NL_")
      return Found(TParamTable::ptFrequency, static_cast<int>(k) + 1,
                   std::string(FrequencyBoxCaption) + " Name: " + U + " in line " + std::to_string(k + 1) +
                       " is reserved for the program!");
  }
  // Reads i, j and Name by reference at the time of the call, so they must be filled in before it
  // is used.
  const auto Repeated = [&](const char* Caption) {
    return std::string(Caption) + " Name: " + Name + " is repeated in line " + std::to_string(i) + " and line " +
           std::to_string(j) + "!";
  };
  if (RepeatedName(FP, i, j, Name)) return Found(TParamTable::ptFrequency, i, Repeated(FrequencyBoxCaption));
  if (RepeatedName(CP, i, j, Name)) return Found(TParamTable::ptCross, i, Repeated(CrossBoxCaption));
  // Names must also be unique across both tables. The finding points to the cross table row, while
  // i holds the frequency row for the message.
  for (std::size_t a = 0; a < FP.size(); ++a)
    for (std::size_t b = 0; b < CP.size(); ++b)
      if (Upper(FP[a].Name) == Upper(CP[b].Name)) {
        i = static_cast<int>(a) + 1;
        j = static_cast<int>(b) + 1;
        Name = Upper(FP[a].Name);
        return Found(TParamTable::ptCross, j,
                     AskToCorrect ? std::string(FrequencyBoxCaption) + ": " + Name + " in frequency parameter table at line " +
                                        std::to_string(i) + " is repeated in wide band parameter table at line " +
                                        std::to_string(j) + "!"
                                  : Repeated(CrossBoxCaption));
      }
  std::string Error;
  int Table = 0, Line = 0;
  // Runs last, once the names are known to be unique. Line comes back zero-based and is turned
  // into a row; Table 0 is reported as the energy table, 1 as the frequency table and anything
  // else as the cross table.
  if (!TestDeriveParams(*FDefs, Error, Table, Line)) {
    if (Table == 0) F.Receptor = TEnergyType::etOmni;
    return Found(Table == 0 ? TParamTable::ptEnergy : Table == 1 ? TParamTable::ptFrequency : TParamTable::ptCross,
                 Line + 1, Error);
  }
  return F;
}

// Returns false only when the user declines, in which case nothing is written and both flags stay
// set for a later attempt. Having nothing to save counts as success.
bool TParameterListEditor::Save(bool RoomAssigned, const std::function<bool()>& ConfirmErase,
                                const std::function<void()>& EraseRays) {
  if (!ChangedParameters && !ChangedVisual) return true;
  // An empty ConfirmErase counts as consent, so the call goes on without asking.
  if (ChangedParameters && RoomAssigned && ConfirmErase && !ConfirmErase()) return false;
  FDefs->SaveToFile(FFileName);
  if (ChangedVisual && RoomAssigned && EraseRays) EraseRays();
  // Cleared only after SaveToFile and EraseRays have returned, so an exception from either leaves
  // the changes marked as unsaved.
  ChangedParameters = ChangedVisual = false;
  return true;
}

}  // namespace telvo
