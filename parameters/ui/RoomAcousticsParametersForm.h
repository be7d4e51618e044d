#pragma once
// The parameter list window: edits the open room's parameter definitions (or the program's
// default set when no room is open): the energy intervals per receptor, the frequency and the
// wide-band parameters with their display settings and formulas. The rules live in
// TParameterListEditor; this window shows the three tables and forwards the user's edits.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "parameters/ParameterListEditor.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QDialog;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QStackedWidget;
class QTableView;
class QToolBar;
class QsciScintilla;

namespace telvo {

class TParamTableModel;

class TRoomAcousticsParametersForm : public QWidget {
  Q_OBJECT

 public:
  // The file dialog of the load and save commands: title, start folder, proposed name, whether
  // it saves; the chosen file or empty. Tests replace it.
  using TFileDialog = std::function<std::string(QWidget* Parent, const QString& Title, const std::string& Folder,
                                                const std::string& Name, bool Save)>;

  explicit TRoomAcousticsParametersForm(QWidget* Parent = nullptr);
  ~TRoomAcousticsParametersForm() override;

  TParameterListEditor& Editor() { return *FEditor; }
  TEnergyType Receptor() const { return FReceptor; }
  void SetReceptor(TEnergyType Receptor);

  void FillAllTables();
  // False when the checks found something (then nothing else changed).
  bool ApplyTableView(bool Initial);
  // Runs the checks; with AskToCorrect offers to correct or discard and saves a valid set.
  // True when the window may go on (close, collapse or save).
  bool ValidateParameters(bool AskToCorrect);
  // The table the tool-bar commands act on, and the selected row of a table (1-based).
  void SetActiveTable(TParamTable Table);
  TParamTable ActiveTable() const { return FActiveTable; }
  int SelectedRow(TParamTable Table) const;
  void SelectRow(TParamTable Table, int Row);
  // Opens the pop-up of a formula memo; Modal waits for it to close.
  QDialog* OpenFormulaPopup(QsciScintilla* Memo, bool Modal);

  TFileDialog FileDialog;

  QTableView* EnergyGrid = nullptr;
  QTableView* ParameterGrid = nullptr;
  QTableView* CrossParameterGrid = nullptr;
  QButtonGroup* EnergyReceptorGroup = nullptr;
  QGroupBox* EnergyBox = nullptr;
  QGroupBox* FrequencyBox = nullptr;
  QGroupBox* TypeSpecificBox = nullptr;
  QGroupBox* CrossBox = nullptr;
  QGroupBox* CrossFormulaBox = nullptr;
  QWidget* EnergyPanel = nullptr;
  QStackedWidget* TypeSpecificPages = nullptr;
  QsciScintilla* FormulaMemo = nullptr;
  QsciScintilla* CrossFormulaMemo = nullptr;
  QDoubleSpinBox* DecayStart = nullptr;
  QDoubleSpinBox* DecayStop = nullptr;
  QCheckBox* XICheck = nullptr;
  QAction* CollapseAction = nullptr;
  QAction* AddParameterAction = nullptr;
  QAction* DeleteParameterAction = nullptr;
  QAction* UpAction = nullptr;
  QAction* DownAction = nullptr;
  QAction* FactoryDefaultAction = nullptr;
  QAction* SaveToProgramFolderAction = nullptr;
  QAction* ProgramDefaultAction = nullptr;
  QAction* FromProgramFolderAction = nullptr;
  QAction* GridScalesProgramFolderAction = nullptr;
  QAction* GridScalesRoomAction = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildControls();
  void BuildToolBar(QToolBar* Bar);
  void CommitEditors();
  void LeaveFrequencyRow(int Row);
  void EnterFrequencyRow(int Row);
  void LeaveCrossRow(int Row);
  void EnterCrossRow(int Row);
  void Refill();
  void UpdateHints();
  void ListCommand(int Command);
  // NameOnly: a save dialog that keeps to Folder (its folder controls hidden).
  std::string ChooseFile(const QString& Title, const std::string& Folder, const std::string& Name, bool Save,
                         bool NameOnly = false);
  void LoadFromProgramFolder(bool AnotherRoom);
  void LoadGridScales(const std::string& Folder, const QString& Title);
  void SaveToProgramFolder();
  bool RoomAssigned() const;

  std::unique_ptr<TParameterListEditor> FEditor;
  TParamTableModel* FEnergyModel = nullptr;
  TParamTableModel* FParameterModel = nullptr;
  TParamTableModel* FCrossModel = nullptr;
  TEnergyType FReceptor = TEnergyType::etOmni;
  TParamTable FActiveTable = TParamTable::ptFrequency;
  int FFrequencyRow = 0;
  int FCrossRow = 0;
  bool FFilling = false;
};

}  // namespace telvo
