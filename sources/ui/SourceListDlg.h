#pragma once
// TSourceListDlg ("Source-Receiver List"): the room's sources above and receivers below, with
// the commands to create, edit, copy, delete and switch them, and the editor 3-D view beside it
// in the upper half of the main window's area. It opens one item editor at a time and keeps its
// commands disabled meanwhile; the editor reports back through SourceEditorClosed or
// ReceiverEditorClosed. The view's clicks and pop-up menus arrive as the item commands below
// (items named by list index, or by item code: (index + 1) x 10, + 1 for a receiver).

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sources/SourceTabulation.h"
#include "sources/ui/SourceEditView.h"
#include "sources/ui/SourceItemEditor.h"

class QAction;
class QMdiArea;
class QMenuBar;
class QTableWidget;
class QToolBar;

namespace telvo {

class TNumberedItemObj;
class THAASForm;
class TSourceMacroDlg;
class TTabSourceForm;

class TSourceListDlg : public QWidget, public TSourceEditorOwner {
  Q_OBJECT

 public:
  // The view and the editors go into Area as its children (on the screen without one).
  explicit TSourceListDlg(QMdiArea* Area = nullptr, QWidget* Parent = nullptr);
  ~TSourceListDlg() override;

  // ---- what the editors and the view say ----
  void SourceEditorClosed(int32_t Number) override;
  void ReceiverEditorClosed(int32_t Number) override;
  // Kind 0 source, 1 receiver; Index the list index.
  void EditListItem(int Kind, int Index);
  void CopyListItem(int Kind, int Index);
  void DeleteListItem(int Kind, int Index);
  // Command 0 edit, 1 copy, 2 delete.
  void ListItemCommand(int Command, int32_t Code);
  // 1 receiver, 2 point, 3 array, 4 line, 5 multi-surface.
  void NewListItem(int Kind);
  void SelectListItem(int32_t Code);
  // The list in the lower half, the view in the upper half, the editor in front.
  void ArrangeWindows();
  // Coming to the front: the grids are filled again, the open editor comes along.
  void FormActivate();

  // ---- the commands ----
  void NewPointSource();
  void NewLineSource();
  void NewSurfaceSource();
  void NewMultiSurfaceSource();
  void NewReceiver();
  void EditSourceReceiver();
  void CopySourceReceiver();
  void DeleteSourceReceiver();
  void ToggleSourceONOFF(bool AllSources);
  void RepairBrokenDirLinks();
  // "Calculate HAAS delays and levels": the dialog, then the calculation for its job.
  void CalculateHaasDelays();
  // "Tabulate selected source or receiver": the grid dialog for the current item.
  void TabulateSourceOrReceiver();
  // "Source group editor": the dialog, then every selected source through its own editor.
  void RunSourceMacro();
  // The script and XML commands after their file dialogs (the tests call these directly).
  void ImportScriptFile(const std::string& FileName);
  void ExportScriptFile(const std::string& FileName);
  void ImportArrayXmlFiles(const std::vector<std::string>& FileNames);

  void FillSourceGrid();
  void FillReceiverGrid();
  void ActivateGrid(QTableWidget* Grid);
  void CalculateJobPowerAnddisplay();
  QAction* Action(const QString& ObjectName) const;
  T_3DSourceEditView* EditView() const { return _3DHandle; }
  TSourceItemEditor* Editor() const { return SourceReceiverHandle; }
  QTableWidget* ActiveGrid() const { return FActiveGrid; }

  QTableWidget* SourceAdvStringGrid = nullptr;
  QTableWidget* ReceiverAdvStringGrid = nullptr;
  double MinSpectrum = 0, MaxSpectrum = 0;
  int32_t SourceNumber = 0;
  bool EditingSourceReceiver = false;
  // The main window's bracket of the tabulation's run (it refuses a room whose surfaces lack
  // materials); unset: always allowed.
  std::function<bool()> PrepareSourcesRun;
  std::function<void()> AfterSourcesRun;
  TEditType TabEditType = TEditType::edUnknown;
  QPointer<TTabSourceForm> TabSourceForm;
  QPointer<THAASForm> HAASForm;
  QPointer<TSourceMacroDlg> SourceMacroDlg;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  void CreateEditView();
  void OpenEditor(TSourceItemEditor* Editor, int32_t Number, bool IsNew, bool Receiver);
  void OpenItemEditor();
  // Off while an editor is open.
  void SetCommandsEnabled(bool Enabled);
  int RowOfNumber(QTableWidget* Grid, int32_t Number) const;
  int32_t NumberInRow(QTableWidget* Grid, int Row) const;
  void SelectRow(QTableWidget* Grid, int Row);
  void RowSelected(QTableWidget* Grid);
  void AfterDeletion(QTableWidget* Grid, int OldRow, bool Several);
  void SourcesChanged();
  void GridDoubleClick(QTableWidget* Grid);
  bool SelectForCommand(int Kind, int Index);
  // The tabulation dialog closed with Result (mrYes makes the copies of item Number).
  void TabulationClosed(int Result, int32_t Number);

  QMdiArea* FArea = nullptr;
  QMenuBar* FMenuBar = nullptr;
  QToolBar* FToolBar = nullptr;
  QPointer<T_3DSourceEditView> _3DHandle;
  QPointer<TSourceItemEditor> SourceReceiverHandle;
  QTableWidget* FActiveGrid = nullptr;
  std::map<QString, QAction*> FActions;
  bool FFilling = false;
  // The group editor's hidden editors are closing: the commands stay off until it ends.
  bool FGroupRunning = false;
};

// A new editor for a source of Item's kind; nullptr for a kind without one.
TSourceItemEditor* SourceEditorFor(const TNumberedItemObj* Item);

// The main window's "Source Receiver List": the open list window brought forward, or a new one.
TSourceListDlg* OpenSourceListDlg(QMdiArea* Area);

}  // namespace telvo
