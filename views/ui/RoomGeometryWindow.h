#pragma once
// T_Form3d: the room geometry window. It holds one T_3D view filling its client area, the
// "3D_View" menu of view commands, a description grid (hidden at start) that lists the room's
// surfaces by number and name, and a corner list (hidden at start) with the corners of the
// selected surface. Interior/exterior modes, layers with their selection window, going to a
// surface by number and searching surfaces by name. Several may be open at once.

#include <QAbstractTableModel>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "core/ui/SelectionDialogs.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QTableView;
class QTableWidget;

namespace telvo {

class T_3D;
class T_Form3d;

// The description grid's rows, produced on display: column 0 the user surface number, column 1
// the surface's name followed by " #" and the row number.
class TSurfaceRowsModel : public QAbstractTableModel {
 public:
  explicit TSurfaceRowsModel(T_Form3d& Window) : FWindow(Window) {}
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  void SetRowCount(int Rows);

 private:
  T_Form3d& FWindow;
  int FRows = 0;
};

class T_Form3d : public QWidget {
  Q_OBJECT

 public:
  explicit T_Form3d(QWidget* Parent = nullptr);
  ~T_Form3d() override;

  T_3D& View() { return *_3DH; }
  // The view takes the room's box again (room assignment calls this once the room is ready).
  void UpdateRoomSpec();
  void CreateSnapShot();

  // What the window shows; for the window's own handlers and for tests.
  int ShowinteriorExteriorMode() const { return FMode; }
  int32_t RowToSurface(int Row) const;
  int RowCount() const;
  int CurrentRow() const;
  void SelectRow(int Row);
  QAction* Action(const QString& ObjectName) const;
  // True when the search footer's "Highlight" marks a cell with this text.
  bool IsHighlightedBySearch(const QString& CellText) const;
  QListWidget* CornerListBox() const { return FCornerList; }
  QWidget* DescriptionPanel() const { return FPanel; }
  TSelectionsAdvGridForm* SelectionsAdvGridForm() const { return FLayerForm; }

  // The menu commands.
  void ToggleInteriorExterior();
  void HighLightSurfacesClick();
  void ShowCornerNumbersClick();
  void GotosurfacenumberClick();
  void SearchforsurfacewithnameClick();
  void SetLayersClick();
  void DisableLayersClick();
  void UpdateCaption();
  // A surface picked in the view (internal number).
  void HighlightSurface(int32_t Surface);
  // The main window's print command.
  void PrintForm();
  // A click on line Line of the corner list.
  void CornerListClick(int Line);
  void LayerSelectionChanged();

  std::string FormName = "3D View";
  std::string LastSearchString;

 private:
  // Each activation: the cluster outline off.
  void FormActivate();
  QAction* AddItem(QMenu* Menu, const char* Name, const char* Caption, const QKeySequence& Key);
  void ChangeView(QAction* Sender);
  void HighLightSurfacesOn();
  void HighLightSurfacesOff();
  void FillCornerList(int Row);
  void ResetDisplayModes();
  void SetSurfaceRowsToAll();
  void RowChanged(int Row);
  void SetSurfaceCommandsEnabled(bool Enabled);
  void FindInGrid(bool Forward);

  T_3D* _3DH = nullptr;
  QMenuBar* MainMenu1 = nullptr;
  QWidget* FPanel = nullptr;
  QTableView* FGrid = nullptr;
  TSurfaceRowsModel* FRows = nullptr;
  QWidget* FSearchFooter = nullptr;
  QLineEdit* FSearchEdit = nullptr;
  QCheckBox* FHighlight = nullptr;
  QCheckBox* FMatchCase = nullptr;
  QLabel* FSearchResult = nullptr;
  QListWidget* FCornerList = nullptr;
  QPointer<TSelectionsAdvGridForm> FLayerForm;
  std::map<QString, QAction*> FActions;
  std::map<QAction*, int> FViewOperations;
  int FMode = 0;
};

// The layer window of a 3-D window ("Select active layers"): a row per layer of the room, shown
// beside Owner's frame where the main window has room. Every change of a row calls Changed.
TSelectionsAdvGridForm* OpenLayerWindow(QWidget* Owner, const std::function<void()>& Changed);
// Switches the room's layers as the window's rows say and rebuilds the list of active surfaces;
// False when no surface is left on.
bool ApplyLayerSelection(const TSelectionsAdvGridForm& Form);

}  // namespace telvo
