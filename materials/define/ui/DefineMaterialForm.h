#pragma once
// TDefineMaterialForm: the modal dialog in which one library material is added or edited (its
// number, name and eight octave-band coefficients, with αw, class, a thumbnail and warnings shown
// while typing), or made by mixing library materials, by their band-wise maximum, by pasting many
// materials from a spreadsheet, or with the embedded wall-construction calculator. On closing it
// writes the library file and tells its owner through MaterialLibraryChanged (and, after an edit,
// LibraryMaterialEdited). Escape and the close box run the closing steps.

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "materials/MaterialLibrary.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRect;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace telvo {

class TMaterialCalculatorForm;
class TMaterialThumbnail;

// ---- The spreadsheet paste, without the window ----

// One material read from a pasted line: its library name and coefficients.
struct TPastedMaterial {
  std::string Name;
  TSFreqArr AbsCoeffs{};
};

// Reads the pasted lines (line 0 the captions, then one material per line; lines of one
// character or starting with "#" are skipped). Numbers never go through the locale. False with
// the message text in Error at the first bad line.
bool ParsePastedMaterials(const std::vector<std::string>& Lines, std::vector<TPastedMaterial>& Materials,
                          std::string& Error);
// True when the numbers First .. First + Count - 1 are all free in the library (and all within
// the largest library number).
bool PastedNumbersFree(const TMaterialStringList& Library, int64_t First, int64_t Count);
// The eight bars of the thumbnail in a box of W x H pixels.
std::array<QRect, 8> ThumbnailBars(const TSFreqArr& AbsCoeffs, int W, int H);

class TDefineMaterialForm : public QDialog {
  Q_OBJECT

 public:
  explicit TDefineMaterialForm(QWidget* Parent = nullptr);
  ~TDefineMaterialForm() override;

  // Fills the dialog for the material AMatLibNo of the caller's library: edit it, or add a new
  // material after it.
  void SetMaterialData(TMaterialLibStringList& AMaterialLibStringList, int32_t AMatLibNo, bool AnEdit);
  // Raises the dialog; always 1 (the dialog exists).
  int BringToFront();
  // Takes over the calculator's result; False when it could not be taken (nothing changed).
  bool TransferCalculatedMaterial();

  // The buttons' commands.
  void CalculateMixedMaterial();
  void CalculateMaxMaterial();
  void AddPastedMaterials();
  void RemoveConstruction();
  // A choice in the drop-down of the mix grid (column 2) or the maximum grid (column 1): Entry is
  // the position in the material choices, 0 "(none)".
  void SelectMixMaterial(int Row, int Entry);
  void SelectMaxMaterial(int Row, int Entry);
  // A coefficient typed into band Band (0..7) of the absorption grid.
  void SetCoefficientText(int Band, const QString& Text);

  // The coefficients as the absorption grid holds them.
  TSFreqArr GridCoeffs() const;
  const std::string& Formula() const { return FormulaString; }
  bool Editing() const { return Edit; }
  QStringList MaterialChoices() const { return SelectMaterialsStringList; }

  QTabWidget* AdvPageControl = nullptr;
  QWidget *DefineAMaterialAdvTabSheet = nullptr, *MixMaterialAdvTabSheet = nullptr, *MaxOfAdvTabSheet = nullptr,
          *PasteMaterialsFromExcelAdvTabSheet = nullptr, *MaterialCalculatorTabSheet = nullptr;
  QGroupBox* MaterialGroupBox = nullptr;
  QSpinBox* MatNumberAdvSpinEdit = nullptr;
  QSpinBox* FirstMaterialinSequenceAdvSpinEdit = nullptr;
  QLineEdit* MaterialDescriptionAdvEdit = nullptr;
  QTableWidget* AbsAdvStringGrid = nullptr;
  QTableWidget* MixMaterialsAdvStringGrid = nullptr;
  QTableWidget* MaxOfAdvStringGrid = nullptr;
  QPlainTextEdit* PasteMaterialsFromExcelMemo = nullptr;
  TMaterialThumbnail* SurfMatPaintBox = nullptr;
  QLabel *LowAbsWarningLabel = nullptr, *HighAbsWarningLabel = nullptr, *ManualEditWarningLabel = nullptr;
  QWidget* RemoveConstructionPanel = nullptr;
  QPushButton *CalculateBitBtn = nullptr, *MaxOfBitBtn = nullptr, *AddPastedMaterialsButton = nullptr,
              *RemoveConstructionButton = nullptr;
  QMenu* Addoreditamaterial1 = nullptr;
  QAction *Copygraph = nullptr, *CopyAbsorptionGraphToClipBoardMenu = nullptr, *N1 = nullptr,
          *Exportvalues1 = nullptr, *Exportthirdoctavevalues1 = nullptr;
  TMaterialCalculatorForm* MaterialCalculator() const { return _MaterialCalculatorForm; }
  int HelpContext() const { return FHelpContext; }

 signals:
  void MaterialLibraryChanged(int32_t LibNo);
  void LibraryMaterialEdited(int32_t LibNo);

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildControls();
  void BuildMenu();
  void PageChanged();
  void SetGridCoeffs(const TSFreqArr& A);
  void RefreshRating();
  void EvaluateWarnings();
  void AfterMixOrMax();
  void CommitEdits();
  bool NumberCheck();
  bool FormCloseQuery();
  // Saves the material under the spin edit's number; False (library as it was, reported) when
  // it could not be written.
  bool SaveMaterial();
  void CopyThumbnail();
  void CopySelectedGraph();

  TMaterialCalculatorForm* _MaterialCalculatorForm = nullptr;
  QStringList SelectMaterialsStringList;
  TMaterialLibStringList* MaterialLibStringList = nullptr;
  bool Edit = false;
  int32_t MatLibNo = 0;
  bool DataAcceptable = true;
  std::string FormulaString;
  int FHelpContext = 1000007;
  bool FFilling = false;
  bool FClosed = false;
};

}  // namespace telvo
