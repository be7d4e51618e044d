/*
 * Builds the 3-D room window: a menu, the view, a list of corner coordinates and a searchable grid
 * of surfaces. Menu actions change the view, and the caption is then rebuilt from its angles and
 * draw method. The grid stores no surfaces: its model knows a row count and asks the window,
 * through RowToSurface, which surface a row stands for. That answer depends on FMode and on
 * whether layers are in use, so both must be set before the row count is changed and a row is
 * selected. Selecting a row passes through RowChanged, which highlights the surface and refills
 * the corner list.
 */
#include "views/ui/RoomGeometryWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "calc/InteriorExterior.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "room/AcousticHelpers.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "core/ui/UiHelpers.h"
#include "setup/ProgramSetup.h"
#include "views/ui/View3DWidget.h"

namespace telvo {

namespace {

// WallCornerNumbers has one entry per surface, so its size is the upper limit for the surface
// indices used here.
int32_t SurfaceCount() { return static_cast<int32_t>(WallCornerNumbers.size()); }

// The surfaces whose interior flag is Interior, counted.
int32_t CountInterior(bool Interior) {
  int32_t n = 0;
  for (int32_t w = 0; w < SurfaceCount(); ++w)
    if (SurfaceIsInterior(w) == Interior) ++n;
  return n;
}

// Turns an internal surface index into the number shown to the user. Without the hash the index
// itself is shown.
int32_t UserSurface(int32_t w) { return SurfaceStringHash ? SurfaceStringHash->GetUserNumber(w) : w; }

}  // namespace

// ---- the description grid's rows ------------------------------------------------------------

int TSurfaceRowsModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : FRows; }
// The grid is flat, so a valid parent has neither rows nor columns.
int TSurfaceRowsModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : 2; }

// The background branch asks for the display text of the same cell, so the yellow mark is judged
// on what the user reads. That inner call has another role and cannot recurse further.
QVariant TSurfaceRowsModel::data(const QModelIndex& Index, int Role) const {
  if (Role == Qt::BackgroundRole && Index.isValid()) {
    if (FWindow.IsHighlightedBySearch(data(Index, Qt::DisplayRole).toString()))
      return QColor(Qt::yellow);
    return {};
  }
  if (Role != Qt::DisplayRole || !Index.isValid()) return {};
  // The surface is looked up anew at each request, so a change of mode or layers needs no copying
  // of data, just a new row count. A row without a surface gives an empty cell.
  const int32_t s = FWindow.RowToSurface(Index.row());
  if (s < 0) return {};
  if (Index.column() == 0) return UserSurface(s);
  std::string Name;
  if (SurfaceStringHash != nullptr) {
    // A failed lookup leaves the name empty, and the row still shows its number.
    try {
      Name = SurfaceStringHash->GetSurfaceComment(s);
    } catch (const std::exception&) {
    }
  }
  // The number after the name is the grid row, not the user's surface number: a surface "Wall" in
  // row 5 reads "Wall #5". The search sees this text too.
  return QString::fromStdString(Name + " #" + std::to_string(Index.row()));
}

// The reset makes the grid drop its current row. Callers therefore follow with SelectRow, which
// then counts as a real change and reaches RowChanged. A negative count is taken as 0.
void TSurfaceRowsModel::SetRowCount(int Rows) {
  beginResetModel();
  FRows = std::max(0, Rows);
  endResetModel();
}

// ---- the window ----------------------------------------------------------------------------

QAction* T_Form3d::AddItem(QMenu* Menu, const char* Name, const char* Caption,
                           const QKeySequence& Key) {
  // FActions goes along because Action() later finds the items there by object name.
  return AddNamedMenuItem(this, FActions, Menu, Name, Caption, Key);
}

QAction* T_Form3d::Action(const QString& ObjectName) const {
  return FindNamedAction(FActions, ObjectName);
}

// Creates the menu and the widgets first, then puts the view and the check marks into their
// starting state, and connects most menu handlers at the end. Handlers hang on triggered, which
// setChecked does not emit, so code may correct a check mark without running the command behind
// it.
T_Form3d::T_Form3d(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("Form3d"));
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  Outer->setSpacing(0);
  MainMenu1 = new QMenuBar(this);
  Outer->setMenuBar(MainMenu1);
  auto* Top = new QHBoxLayout;
  Top->setSpacing(0);
  Outer->addLayout(Top, 1);

  // The menu.
  QMenu* M = MainMenu1->addMenu(QStringLiteral("3D_View"));
  // The view commands share one handler. FViewOperations maps the action to its operation, and
  // ChangeView looks it up there.
  for (const TViewMenuItem& I : ViewMoveMenuItems()) {
    QAction* A = AddItem(M, I.Name, I.Caption, I.Key);
    FViewOperations[A] = static_cast<int>(I.Operation);
    connect(A, &QAction::triggered, this, [this, A] { ChangeView(A); });
  }
  M->addSeparator();
  // Does the same for single items outside that list. Despite its name it also serves Next View
  // and Previous View.
  const auto Zoom = [&](const char* Name, const char* Caption, const QKeySequence& Key, TViewOperation Op) {
    QAction* A = AddItem(M, Name, Caption, Key);
    FViewOperations[A] = static_cast<int>(Op);
    connect(A, &QAction::triggered, this, [this, A] { ChangeView(A); });
  };
  Zoom("ZoomOut", "Zoom Out", QKeySequence(Qt::CTRL | Qt::Key_U), TViewOperation::cvZoomOut);
  Zoom("ZoomIn", "Zoom In", QKeySequence(Qt::CTRL | Qt::Key_I), TViewOperation::cvZoomIn);
  QAction* Z100 = AddItem(M, "Zoomapprox11001", "Zoom approx. 1:100", QKeySequence(Qt::Key_1));
  // Hidden and disabled together: a disabled action does not react to its shortcut either, so the
  // key 1 does nothing here.
  Z100->setVisible(false);
  Z100->setEnabled(false);
  M->addSeparator();
  const auto Check = [&](const char* Name, const char* Caption, const QKeySequence& Key) {
    QAction* A = AddItem(M, Name, Caption, Key);
    A->setCheckable(true);
    return A;
  };
  QAction* Small = Check("SmallSteps", "Small steps", QKeySequence(Qt::Key_S));
  M->addSeparator();
  QAction* Persp = Check("Projection", "Perspective", QKeySequence(Qt::Key_P));
  QAction* Axes = Check("Showcoordinatesystem", "Show coordinate system", QKeySequence(Qt::Key_X));
  Axes->setToolTip(QStringLiteral("show x, y and z axis"));
  M->addSeparator();
  QAction* Debug = Check("DebugEdges", "Debug edges", QKeySequence(Qt::Key_D));
  QAction* Unique = Check("UniqueEdges", "Unique Edges", QKeySequence(Qt::Key_E));
  QAction* Clusters = Check("VisualizationofClusters1", "Visualization of Clusters", QKeySequence(Qt::Key_C));
  QAction* Modelling = Check("ShowAllCorners", "Modelling options", QKeySequence(Qt::Key_M));
  QAction* Toggle = AddItem(M, "ToggleInteriorExterior", "Toggle Interior/Exterior.....", QKeySequence(Qt::Key_T));
  QAction* Layers = Check("SetLayers1", "Layers", QKeySequence(Qt::CTRL | Qt::Key_L));
  QAction* NoLayers = AddItem(M, "DisableLayersMenuItem", "Disable Layers", QKeySequence(Qt::CTRL | Qt::Key_D));
  // As with the 1:100 zoom, disabling also silences the shortcut.
  NoLayers->setVisible(false);
  NoLayers->setEnabled(false);
  M->addSeparator();
  QAction* HighLight = Check("HighLightSurfaces1", "HighLight Surfaces", QKeySequence(Qt::Key_H));
  QAction* CornerNumbers = Check("ShowCornerNumbersMenu", "Show corner numbers and coords", QKeySequence(Qt::Key_N));
  QAction* Goto = AddItem(M, "Gotosurfacenumber", "Goto surface number", QKeySequence(Qt::CTRL | Qt::Key_F3));
  QAction* Search = AddItem(M, "SearchforsurfacewithnameMenuItem", "Search for surface with name...",
                            QKeySequence(Qt::Key_F3));
  M->addSeparator();
  Zoom("NextView", "Next View", QKeySequence(Qt::Key_Space), TViewOperation::cvNextView);
  Zoom("PreviousView", "Previous View", QKeySequence(Qt::SHIFT | Qt::Key_Space), TViewOperation::cvPreviousView);
  QAction* InsertFirst = AddItem(M, "InsertFirstInViewList", "Insert view first in list", QKeySequence(Qt::Key_Home));
  QAction* Add = AddItem(M, "AddViewToList", "Add View to list", QKeySequence(Qt::Key_Insert));
  QAction* Delete = AddItem(M, "Deleteviewfromlist1", "Delete view from list", QKeySequence(Qt::Key_Delete));
  QAction* Reset = AddItem(M, "Resetviewlist1", "Reset view list", QKeySequence(Qt::CTRL | Qt::Key_Delete));
  M->addSeparator();
  QAction* Copy = AddItem(M, "MetaFileIt1", "Copy to clipboard", QKeySequence(Qt::CTRL | Qt::Key_C));
  M->addSeparator();
  QAction* Snap = AddItem(M, "CreateThumbnailforpreview1", "Create snapshot for preview", QKeySequence(Qt::Key_W));

  // The view and the side list.
  _3DH = new T_3D(this);
  _3DH->FitRoomAtFirstSize = true;
  Top->addWidget(_3DH, 1);
  FCornerList = new QListWidget(this);
  FCornerList->setObjectName(QStringLiteral("CornerListBox"));
  // A starting width. FillCornerList sets one that fits the coordinates of the room.
  FCornerList->setFixedWidth(89);
  // Clicking a corner must not take the keyboard focus from the widget that has it.
  FCornerList->setFocusPolicy(Qt::NoFocus);
  QPalette Red = FCornerList->palette();
  Red.setColor(QPalette::Text, Qt::red);
  FCornerList->setPalette(Red);
  FCornerList->hide();
  Top->addWidget(FCornerList);
  connect(FCornerList, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* It) { CornerListClick(FCornerList->row(It)); });

  // The description panel with its grid and search footer.
  FPanel = new QWidget(this);
  FPanel->setObjectName(QStringLiteral("DescriptionPanel"));
  auto* PL = new QVBoxLayout(FPanel);
  PL->setContentsMargins(0, 0, 0, 0);
  PL->setSpacing(0);
  FGrid = new QTableView(FPanel);
  FGrid->setObjectName(QStringLiteral("DescriptionAdvStringGrid"));
  FRows = new TSurfaceRowsModel(*this);
  // The grid's selection model comes into being here, so the currentRowChanged connection further
  // down has to come after it. Setting another model later would replace the selection model and
  // lose that connection.
  FGrid->setModel(FRows);
  FGrid->horizontalHeader()->hide();
  FGrid->verticalHeader()->hide();
  FGrid->verticalHeader()->setDefaultSectionSize(16);
  FGrid->setColumnWidth(0, 70);
  FGrid->horizontalHeader()->setStretchLastSection(true);
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  PL->addWidget(FGrid);
  FSearchFooter = new QWidget(FPanel);
  auto* SL = new QHBoxLayout(FSearchFooter);
  SL->setContentsMargins(2, 2, 2, 2);
  FSearchEdit = new QLineEdit(FSearchFooter);
  auto* Next = new QPushButton(QStringLiteral("Find &next"), FSearchFooter);
  auto* Prev = new QPushButton(QStringLiteral("Find &previous"), FSearchFooter);
  FHighlight = new QCheckBox(QStringLiteral("Highlight"), FSearchFooter);
  FMatchCase = new QCheckBox(QStringLiteral("Match case"), FSearchFooter);
  FSearchResult = new QLabel(FSearchFooter);
  auto* Close = new QPushButton(QStringLiteral("x"), FSearchFooter);
  SL->addWidget(Close);
  SL->addWidget(FSearchEdit, 1);
  SL->addWidget(Next);
  SL->addWidget(Prev);
  SL->addWidget(FHighlight);
  SL->addWidget(FMatchCase);
  SL->addWidget(FSearchResult);
  PL->addWidget(FSearchFooter);
  FSearchFooter->hide();
  connect(Next, &QPushButton::clicked, this, [this] { FindInGrid(true); });
  connect(Prev, &QPushButton::clicked, this, [this] { FindInGrid(false); });
  connect(FSearchEdit, &QLineEdit::returnPressed, this, [this] { FindInGrid(true); });
  // The marks follow the search text and its options as they change.
  const auto Remark = [this] { FGrid->viewport()->update(); };
  connect(FSearchEdit, &QLineEdit::textChanged, this, Remark);
  connect(FHighlight, &QCheckBox::toggled, this, Remark);
  connect(FMatchCase, &QCheckBox::toggled, this, Remark);
  // Undoes what SearchforsurfacewithnameClick did: the menu works again and the shortcuts fire
  // from the child widgets too. The repaint removes the yellow marks, which count just while the
  // footer is shown.
  connect(Close, &QPushButton::clicked, this, [this] {
    FSearchFooter->hide();
    FGrid->viewport()->update();
    MainMenu1->setEnabled(true);
    for (auto& [Name, A] : FActions) A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  });
  FPanel->setFixedHeight(90);
  FPanel->hide();
  Outer->addWidget(FPanel);
  // Reacts to mouse, keyboard and code alike, since they all change the current row.
  connect(FGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& Now) { RowChanged(Now.row()); });
  // A click on the row that is already current changes nothing for the selection model. Going
  // through SelectRow applies the highlight again in that case.
  connect(FGrid, &QTableView::clicked, this, [this](const QModelIndex& I) {
    if (I.column() == 0 && I.row() != 0) SelectRow(I.row());
  });

  // Every activation switches the cluster outline off.
  OnWindowActivated(this, [this] { FormActivate(); });

  // Creation.
  Clusters->setVisible(true);
  Clusters->setEnabled(true);
  // An empty room starts with the modelling display on, and the commands that need a surface to
  // work with are disabled.
  const bool NoSurfaces = SurfaceCount() == 0;
  if (NoSurfaces) {
    _3DH->SetShowCoords(true);
    HighLightSurfacesOff();
    CornerNumbers->setEnabled(false);
    Goto->setEnabled(false);
    Search->setEnabled(false);
  } else {
    _3DH->SetShowCoords(false);
  }
  // The marks are read back from the view, so the menu starts out showing the view's own settings.
  Modelling->setChecked(_3DH->GetShowCoords());
  Debug->setChecked(_3DH->FDebugEdges);
  Small->setChecked(_3DH->GetSmallSteps());
  Unique->setChecked(_3DH->HighLightUniqueEdges());
  Persp->setChecked(_3DH->GetProjection());
  _3DH->OnHighlightSurface = [this](int32_t s) { HighlightSurface(s); };
  // The title is read when the view asks for it, so later calls of UpdateCaption are seen.
  _3DH->OwnerCaption = [this] { return windowTitle().toStdString(); };
  _3DH->SetXYZ(true);
  Axes->setChecked(_3DH->XYZ());
  FMode = 0;
  _3DH->ShowInteriorExteriorModeAndRepaint(true, true);
  UpdateCaption();
  // The description panel is still hidden here, so RowChanged returns early: row 0 becomes current
  // without being highlighted.
  if (!NoSurfaces) {
    FRows->SetRowCount(SurfaceCount());
    SelectRow(0);
  }
  if (SetupParameters.UseUserSpecMDIDimensions)
    resize(SetupParameters.UserSpecMDIWidth, SetupParameters.UserSpecMDIHeight);
  else
    resize(425, 349);

  // The handlers.
  connect(Z100, &QAction::triggered, this, [this, Persp] {
    _3DH->ZoomApprox1To100(_3DH->logicalDpiX());
    Persp->setChecked(true);
    _3DH->SetProjection(true);
    _3DH->Repaint();
  });
  connect(Small, &QAction::triggered, this, [this](bool On) { _3DH->SetSmallSteps(On); });
  connect(Persp, &QAction::triggered, this, [this](bool On) {
    _3DH->SetProjection(On);
    _3DH->Repaint();
    UpdateCaption();
  });
  connect(Axes, &QAction::triggered, this, [this](bool On) { _3DH->SetXYZ(On); });
  connect(Debug, &QAction::triggered, this, [this](bool On) { _3DH->SetDebugEdges(On); });
  connect(Unique, &QAction::triggered, this, [this](bool On) {
    _3DH->SetHighLightUniqueEdges(On);
    // FMode goes to 0 before the rows are refilled, because selecting row 0 already maps it to a
    // surface through RowToSurface.
    FMode = 0;
    _3DH->ShowInteriorExteriorModeAndRepaint(true, true);
    SetSurfaceRowsToAll();
    UpdateCaption();
  });
  connect(Clusters, &QAction::triggered, this, [this](bool On) { _3DH->SetClusterBorder(On); });
  connect(Modelling, &QAction::triggered, this, [this](bool On) { _3DH->SetShowCoords(On); });
  connect(Toggle, &QAction::triggered, this, [this] { ToggleInteriorExterior(); });
  connect(Layers, &QAction::triggered, this, [this] { SetLayersClick(); });
  connect(NoLayers, &QAction::triggered, this, [this] { DisableLayersClick(); });
  connect(HighLight, &QAction::triggered, this, [this] { HighLightSurfacesClick(); });
  connect(CornerNumbers, &QAction::triggered, this, [this] { ShowCornerNumbersClick(); });
  connect(Goto, &QAction::triggered, this, [this] { GotosurfacenumberClick(); });
  connect(Search, &QAction::triggered, this, [this] { SearchforsurfacewithnameClick(); });
  ConnectViewListActions(this, [this] { return _3DH; }, InsertFirst, Add, Delete, Reset);
  connect(Copy, &QAction::triggered, this, [this] { _3DH->MetaFileIt(); });
  connect(Snap, &QAction::triggered, this, [this] { _3DH->CreateSnapShot(); });
}

// The layer window is deleted while this object is still whole, since its destroyed signal runs a
// handler that writes FLayerForm. OpenLayerWindow also ties the window to this one's destroyed
// signal, but that connection ends with the layer window, so it is not deleted twice.
T_Form3d::~T_Form3d() {
  if (FLayerForm) delete FLayerForm.data();
}

void T_Form3d::UpdateRoomSpec() {
  _3DH->UpdateRoomSpec();
  _3DH->Repaint();
}

void T_Form3d::CreateSnapShot() { _3DH->CreateSnapShot(); }

// An action without an entry in FViewOperations is ignored. The caption is renewed because the
// operation may have changed the angles it shows.
void T_Form3d::ChangeView(QAction* Sender) {
  const auto It = FViewOperations.find(Sender);
  if (It == FViewOperations.end()) return;
  _3DH->ChangeViewHere(static_cast<TViewOperation>(It->second));
  UpdateCaption();
}

// The title is put together from the view's state at this moment, so code that changes the angles
// or the draw method has to call this afterwards.
void T_Form3d::UpdateCaption() {
  setWindowTitle(QString::fromStdString(FormName + _3DH->GetAnglesCaption() +
                                        _3DH->GetDrawMethodString()));
}

// Clearing the mark does not run the command, so the view is told separately.
void T_Form3d::FormActivate() {
  if (QAction* C = Action(QStringLiteral("VisualizationofClusters1"))) C->setChecked(false);
  _3DH->SetClusterBorder(false);
  update();
}

void T_Form3d::PrintForm() { _3DH->GPrint(); }

// ---- rows ----------------------------------------------------------------------------------

int32_t T_Form3d::RowToSurface(int Row) const {
  // Gives the surface a grid row stands for, or -1 for none. Layers come first: while they are in
  // use the row indexes ActiveSurfaces and FMode has no say. Otherwise FMode decides: 0 lists all
  // surfaces, 1 the interior ones, 2 the exterior ones and 3 none.
  if (Row < 0) return -1;
  if (_3DH->GetUseLayers()) {
    if (LayerList == nullptr || static_cast<std::size_t>(Row) >= LayerList->ActiveSurfaces.size()) return -1;
    return LayerList->ActiveSurfaces[static_cast<std::size_t>(Row)];
  }
  // With all surfaces listed, row and surface index are the same. The commands that jump to a
  // surface build on this.
  if (FMode == 0) return Row < SurfaceCount() ? Row : -1;
  if (FMode == 3) return -1;
  const bool Interior = FMode == 1;
  // Seen advances just on surfaces of the wanted kind. With interior flags yes, no, yes, yes in
  // mode 1, row 1 passes surface 0 (Seen becomes 1), skips surface 1 and returns surface 2. The
  // cost grows with the number of surfaces, at each call.
  int Seen = 0;
  for (int32_t w = 0; w < SurfaceCount(); ++w)
    if (SurfaceIsInterior(w) == Interior && Seen++ == Row) return w;
  return -1;
}

int T_Form3d::RowCount() const { return FRows->rowCount(); }

// Without a current row this answers 0, so callers can pass the result on without a check. With an
// empty grid RowToSurface has to catch that row.
int T_Form3d::CurrentRow() const { return FGrid->currentIndex().isValid() ? FGrid->currentIndex().row() : 0; }

// A row outside the grid is ignored. If the row is current already, Qt would send no signal, so
// RowChanged is called directly to renew the highlight.
void T_Form3d::SelectRow(int Row) {
  if (Row < 0 || Row >= RowCount()) return;
  if (FGrid->currentIndex().row() == Row) {
    RowChanged(Row);
    return;
  }
  FGrid->setCurrentIndex(FRows->index(Row, 0));
}

// Fits mode 0 without layers. In other states RowToSurface would give -1 for the surplus rows, and
// they would stay blank.
void T_Form3d::SetSurfaceRowsToAll() {
  FRows->SetRowCount(SurfaceCount());
  SelectRow(0);
}

// Does nothing while the panel is hidden, so code that wants a highlight has to show the panel
// before it selects a row.
void T_Form3d::RowChanged(int Row) {
  if (Row < 0 || Row >= RowCount() || !FPanel->isVisible()) return;
  const int32_t s = RowToSurface(Row);
  _3DH->HighLightedSurface1(s);
  if (FCornerList->isVisible()) _3DH->HighLightASurfacePoints1(s);
  FillCornerList(Row);
}

// ---- highlighting and the corner list ------------------------------------------------------

void T_Form3d::HighLightSurfacesOn() {
  // The check mark is the on/off state: if it is set, the call does nothing, so other methods can
  // call this freely. The highlight is set directly because showing the panel does not change the
  // current row and so sends no signal.
  QAction* H = Action(QStringLiteral("HighLightSurfaces1"));
  if (H->isChecked()) return;
  FPanel->show();
  H->setChecked(true);
  _3DH->HighLightedSurface1(RowToSurface(CurrentRow()));
}

// The counterpart of HighLightSurfacesOn, with the same early return. It also hides the corner
// list, which belongs to the highlighted surface, and passes -1 for no surface.
void T_Form3d::HighLightSurfacesOff() {
  QAction* H = Action(QStringLiteral("HighLightSurfaces1"));
  if (!H->isChecked()) return;
  FPanel->hide();
  FCornerList->hide();
  H->setChecked(false);
  _3DH->HighLightedSurface1(-1);
}

// The panel, not the check mark, tells which way to switch, because Qt has flipped the mark before
// this runs. On and Off return early when the mark already has their target state, so it is first
// put back to the old state in both branches.
void T_Form3d::HighLightSurfacesClick() {
  QAction* H = Action(QStringLiteral("HighLightSurfaces1"));
  if (FPanel->isVisible()) {
    H->setChecked(true);  // the trigger flipped it; Off decides
    HighLightSurfacesOff();
    return;
  }
  H->setChecked(false);
  FPanel->setEnabled(true);
  HighLightSurfacesOn();
  FGrid->setFocus();
  // Comes after HighLightSurfacesOn, since RowChanged needs the visible panel.
  SelectRow(0);
}

// The list's own visibility is the state to toggle, and the menu mark is copied from it. Showing
// must come before filling, because FillCornerList returns at once for a hidden list.
void T_Form3d::ShowCornerNumbersClick() {
  FCornerList->setVisible(!FCornerList->isVisible());
  Action(QStringLiteral("ShowCornerNumbersMenu"))->setChecked(FCornerList->isVisible());
  FillCornerList(CurrentRow());
  if (FCornerList->isVisible())
    _3DH->HighLightASurfacePoints1(RowToSurface(CurrentRow()));
  else
    _3DH->Repaint();
}

// Rebuilds the list for the surface in Row. An open corner list brings the surface highlight with
// it, hence the call that switches it on.
void T_Form3d::FillCornerList(int Row) {
  if (FCornerList->isHidden()) return;
  HighLightSurfacesOn();
  FCornerList->clear();
  const int32_t s = RowToSurface(Row);
  // Leaves the list empty for a row without a surface, as in mode 3.
  if (s < 0 || s >= SurfaceCount()) return;
  const int32_t User = UserSurface(s);
  FCornerList->addItem(QStringLiteral("Corners in surface no.") + QString::number(User));
  const int Dec = DimensionDecimals();
  // Corners are stored relative to the lower corner of the room's box, so adding it gives the
  // room's own coordinates: a stored x of 1.5 with a lower x of -2 is -0.5 before conversion to
  // the user's units.
  const TPt3D Lower = RoomData ? RoomData->RoomBoxMin : TPt3D();
  for (const int32_t c : WallCornerNumbers[static_cast<std::size_t>(s)]) {
    if (c < 0 || static_cast<std::size_t>(c) >= Corners.size()) continue;
    const int32_t Number = UserCornerNumberOf(c);
    // Numbers up to and including TelvoInternalPointLimit are shown as they are. Higher ones get a
    // text in place of the number.
    const std::string Head =
        Number < TelvoInternalPointLimit + 1 ? std::to_string(Number) + "  " : "Internal point ";
    const TSPt3D& P = Corners[static_cast<std::size_t>(c)];
    FCornerList->addItem(QString::fromStdString(
        Head + PointToStr(Dec, RoundToUserUnits(P.x + Lower.x), RoundToUserUnits(P.y + Lower.y),
                          RoundToUserUnits(P.z + Lower.z))));
  }
  // As wide as the widest coordinates of the room's box need.
  const QFontMetrics M(FCornerList->font());
  // The sample text covers the fixed part and the loop adds the widest number per axis. Both ends
  // of the box are measured because the smaller value can be the longer text: "-10.00" needs more
  // room than "5.00".
  int Width = M.horizontalAdvance(QStringLiteral("Internal point (x,y,z) = (    )        "));
  if (RoomData != nullptr)
    for (int a = 0; a < 3; ++a) {
      const double Lo = a == 0 ? RoomData->RoomBoxMin.x : a == 1 ? RoomData->RoomBoxMin.y : RoomData->RoomBoxMin.z;
      const double Hi = a == 0 ? RoomData->RoomBoxMax.x : a == 1 ? RoomData->RoomBoxMax.y : RoomData->RoomBoxMax.z;
      Width += std::max(M.horizontalAdvance(QString::fromStdString(FloatToStrFixed(Dec, RoundToUserUnits(Lo)))),
                        M.horizontalAdvance(QString::fromStdString(FloatToStrFixed(Dec, RoundToUserUnits(Hi)))));
    }
  FCornerList->setFixedWidth(Width);
  FCornerList->show();
  _3DH->Repaint();
}

void T_Form3d::CornerListClick(int Line) {
  _3DH->ChangeBluePoint(RowToSurface(CurrentRow()), Line - 1);
}

// ---- interior and exterior -----------------------------------------------------------------

void T_Form3d::SetSurfaceCommandsEnabled(bool Enabled) {
  // The lookup result is used unchecked, so these names must match the ones given to AddItem in
  // the constructor.
  for (const char* Name : {"HighLightSurfaces1", "ShowCornerNumbersMenu", "Gotosurfacenumber",
                           "SearchforsurfacewithnameMenuItem", "SetLayers1", "ShowAllCorners"})
    Action(QString::fromLatin1(Name))->setEnabled(Enabled);
}

// Steps through the modes 0, 1, 2, 3 and back to 0. The columns of Switches are interior and
// exterior, so mode 1 passes true and false. With layers in use the grid keeps its layer rows and
// just the view changes.
void T_Form3d::ToggleInteriorExterior() {
  FMode = (FMode + 1) % 4;
  static constexpr bool Switches[4][2] = {{true, true}, {true, false}, {false, true}, {false, false}};
  _3DH->ShowInteriorExteriorModeAndRepaint(Switches[FMode][0], Switches[FMode][1]);
  if (!_3DH->GetUseLayers()) {
    // In mode 1 the argument is true and interior surfaces are counted, in mode 2 it is false and
    // the exterior ones are. The count is not used in mode 3.
    const int Rows = FMode == 0 ? SurfaceCount() : CountInterior(FMode == 1);
    if (FMode > 0) FCornerList->hide();
    // With neither kind shown there is no surface to pick, so the grid is emptied and the surface
    // commands are disabled until the next mode brings them back.
    if (FMode == 3) {
      FRows->SetRowCount(0);
      HighLightSurfacesOff();
      SetSurfaceCommandsEnabled(false);
    } else {
      FRows->SetRowCount(Rows);
      SelectRow(0);
      SetSurfaceCommandsEnabled(true);
    }
    FCornerList->clear();
    // Set directly because SelectRow does nothing on an empty grid. In mode 2 for a room without
    // exterior surfaces, row 0 maps to -1 and the old highlight goes away.
    _3DH->HighLightedSurface1(FPanel->isVisible() ? RowToSurface(CurrentRow()) : -1);
  }
  Action(QStringLiteral("UniqueEdges"))->setChecked(_3DH->HighLightUniqueEdges());
  update();
  UpdateCaption();
}

// ---- going to and finding surfaces ---------------------------------------------------------

void T_Form3d::ResetDisplayModes() {
  // Returns to mode 0 without layers, where a row number equals the surface index. FMode is
  // cleared before the rows are refilled, as RowToSurface reads it during the selection.
  _3DH->SetUseLayersAndRepaint(false);
  Action(QStringLiteral("SetLayers1"))->setChecked(false);
  if (FMode > 0) {
    FMode = 0;
    SetSurfaceRowsToAll();
    _3DH->ShowInteriorExteriorModeAndRepaint(true, true);
    SetSurfaceCommandsEnabled(true);
  }
}

// Resets the modes first so that the surface index found can serve directly as the row. The panel
// is opened before the question, so a cancelled input still leaves the grid open.
void T_Form3d::GotosurfacenumberClick() {
  ResetDisplayModes();
  HighLightSurfacesOn();
  int32_t Number = 0;
  if (InputQueryInt("Goto surface number", "", Number)) {
    // The user types their own surface number, which has to be turned into the internal index. A
    // negative result means no such surface, and the selection stays.
    const int32_t s = SurfaceStringHash ? SurfaceStringHash->GetTelvoNumber(Number) : NoTelvoNumber;
    if (s >= 0) SelectRow(s);
  }
  UpdateCaption();
}

void T_Form3d::SearchforsurfacewithnameClick() {
  HighLightSurfacesOn();
  // The one-key commands would take the typed letters.
  MainMenu1->setEnabled(false);
  // With WidgetShortcut an action reacts just when its own widget has the focus, not a child such
  // as the search field. The footer's "x" button sets the wider context again.
  for (auto& [Name, A] : FActions) A->setShortcutContext(Qt::WidgetShortcut);
  FSearchFooter->show();
  FSearchEdit->setFocus();
}

// Asked by the model for the cells being painted. The Highlight box can stay checked while the
// footer is closed, so the footer is tested too. Empty text is ruled out because it is contained
// in every string and would mark the whole grid.
bool T_Form3d::IsHighlightedBySearch(const QString& CellText) const {
  if (FHighlight == nullptr || !FHighlight->isChecked() || FSearchFooter->isHidden()) return false;
  const QString Text = FSearchEdit->text();
  return !Text.isEmpty() &&
         CellText.contains(Text, FMatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

// Gathers the matching rows in rising order and then picks the nearest one beyond the current row,
// wrapping round at the ends. The texts come from the model, so the search covers just the rows of
// the present mode or layers.
void T_Form3d::FindInGrid(bool Forward) {
  const QString Text = FSearchEdit->text();
  const int n = RowCount();
  if (Text.isEmpty() || n == 0) return;
  const Qt::CaseSensitivity Cs = FMatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
  std::vector<int> Hits;
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < 2; ++c)
      if (FRows->data(FRows->index(r, c), Qt::DisplayRole).toString().contains(Text, Cs)) {
        Hits.push_back(r);
        // One hit per row is enough. A second entry for the same row would upset the count shown
        // and the step to the next hit.
        break;
      }
  if (Hits.empty()) {
    FSearchResult->setText(QStringLiteral("(0 of 0)"));
    return;
  }
  const int Now = CurrentRow();
  std::size_t k = 0;
  if (Forward) {
    // upper_bound skips the current row itself. With hits 2, 5 and 9 and row 5 current, it gives
    // index 2, so row 9 is selected and the label reads "(3 of 3)". From row 9 it reaches the end
    // and wraps to row 2.
    k = static_cast<std::size_t>(std::upper_bound(Hits.begin(), Hits.end(), Now) - Hits.begin());
    if (k == Hits.size()) k = 0;
  } else {
    // lower_bound finds the first hit at or after the current row, and the one before it is
    // wanted. With hits 2, 5 and 9 and row 5 current that is row 2. From row 2 there is none
    // before, so it wraps to row 9.
    const auto It = std::lower_bound(Hits.begin(), Hits.end(), Now);
    k = It == Hits.begin() ? Hits.size() - 1 : static_cast<std::size_t>(It - Hits.begin()) - 1;
  }
  SelectRow(Hits[k]);
  FSearchResult->setText(QStringLiteral("(%1 of %2)").arg(k + 1).arg(Hits.size()));
}

// The view calls this through OnHighlightSurface. In modes 1 to 3 the row is found by comparing
// user numbers, and row 0 is taken if none matches. In mode 0 the grid is set back to the full
// list, where the surface index is the row.
void T_Form3d::HighlightSurface(int32_t Surface) {
  int Target = 0;
  if (FMode > 0) {
    const int32_t User = UserSurface(Surface);
    for (int r = 0; r < RowCount(); ++r)
      if (UserSurface(RowToSurface(r)) == User) {
        Target = r;
        break;
      }
    _3DH->SetUseLayersAndRepaint(false);
    Action(QStringLiteral("SetLayers1"))->setChecked(false);
    UpdateCaption();
  } else {
    _3DH->SetUseLayersAndRepaint(false);
    Action(QStringLiteral("SetLayers1"))->setChecked(false);
    SetSurfaceRowsToAll();
    Target = Surface;
  }
  // Shows the panel first, as RowChanged ignores selections while it is hidden.
  HighLightSurfacesOn();
  SelectRow(Target);
}

// ---- layers --------------------------------------------------------------------------------

void T_Form3d::SetLayersClick() {
  // Qt has already flipped the mark, so it holds the state the user wants.
  QAction* L = Action(QStringLiteral("SetLayers1"));
  _3DH->SetUseLayersAndRepaint(L->isChecked());
  if (!L->isChecked()) {
    if (FLayerForm) FLayerForm->close();
    UpdateCaption();
    return;
  }
  // One layer window per 3-D window: if it is open, it is brought to the front.
  if (FLayerForm) {
    FLayerForm->raise();
    FLayerForm->activateWindow();
    return;
  }
  if (LayerList == nullptr || LayerList->Count() == 0) {
    ShowMessageDlg("No layers defined!", TMsgDlgType::mtInformation, mbOK);
    return;
  }
  FLayerForm = OpenLayerWindow(this, [this] { LayerSelectionChanged(); });
  // Clears the pointer when the layer window goes, so that the next call opens a new one.
  connect(FLayerForm, &QObject::destroyed, this, [this] { FLayerForm = nullptr; });
  // Applies the starting selection once by hand, because the grid was filled before its change
  // signal was connected.
  LayerSelectionChanged();
}

// Creates the layer window, fills it from LayerList and places it next to Owner. LayerList must
// exist, which SetLayersClick checks beforehand. Changed runs whenever a grid item changes.
TSelectionsAdvGridForm* OpenLayerWindow(QWidget* Owner, const std::function<void()>& Changed) {
  auto* F = new TSelectionsAdvGridForm(Owner);
  F->setWindowTitle(QStringLiteral("Select active layers"));
  F->setWindowIcon(Owner->windowIcon());
  F->SetRowCount(LayerList->Count() + 1);
  F->resize(600, F->height());
  F->UseSelectionsCheckBox->setText(QStringLiteral("Use layers"));
  // The shown layer number is the index plus 1, and ApplyLayerSelection takes the 1 off again.
  for (int32_t i = 0; i < LayerList->Count(); ++i)
    F->SetItem(i, i + 1, LayerList->GetLayerIsOn(i),
               QString::fromStdString(LayerList->GetLayerNameAndColourString(i)), LayerList->GetColor(i));
  // Connected after the rows are filled, so that filling them does not call Changed. Owner as the
  // context ends the connection when Owner goes.
  QObject::connect(F->Grid, &QTableWidget::itemChanged, Owner, Changed);
  // The layer window goes with its 3-D window.
  QObject::connect(Owner, &QObject::destroyed, F, [F] { delete F; });
  // Beside the owner at its top, on the side where the main window has more room: a child
  // window of the main window like the owner where it is one.
  const QWidget* Host = Owner->parentWidget() ? Owner->parentWidget() : Owner;
  const QRect Me = Host->geometry();
  // Without a surrounding window there is no width to compare with, so one is assumed that extends
  // past the right edge by the width of the layer window.
  const int MainWidth = Host->parentWidget() ? Host->parentWidget()->width() : Me.right() + F->width();
  // Example with a main window 1000 wide: an owner at 100 with width 400 has 500 free on the
  // right, so a window 300 wide goes to 501. An owner at 600 with width 300 has more room on the
  // left, so it goes to 300. On the left the position stops at 0; on the right a window that is
  // too wide overlaps the owner, flush with its right edge.
  const auto LeftFor = [&](int Width) {
    if (MainWidth - Me.left() - Me.width() < Me.left()) return Me.left() - Width >= 0 ? Me.left() - Width : 0;
    return Width < MainWidth - Me.left() - Me.width() ? Me.left() + Me.width() + 1 : Me.left() + Me.width() - Width;
  };
  const auto* OwnerFrame = qobject_cast<const QMdiSubWindow*>(Owner->parentWidget());
  if (QMdiArea* Area = OwnerFrame != nullptr ? OwnerFrame->mdiArea() : nullptr) {
    QMdiSubWindow* Frame = ShowInMdiArea(Area, F);
    Frame->setWindowIcon(OwnerFrame->windowIcon());
    // Uses the frame's width, because in the MDI area it is the frame that is placed, with its
    // borders.
    Frame->move(LeftFor(Frame->width()), Me.top());
    Area->setActiveSubWindow(Frame);
    return F;
  }
  const int Left = LeftFor(F->width());
  // Left counts in the coordinates Host lies in. Taking off Me.left() leaves the offset from the
  // owner, which mapToGlobal turns into a screen position for a separate window.
  F->move(Owner->mapToGlobal(QPoint(Left - Me.left(), 0)));
  F->show();
  return F;
}

// Copies the check boxes of the grid into LayerList and tells whether the chosen layers hold at
// least one surface.
bool ApplyLayerSelection(const TSelectionsAdvGridForm& Form) {
  const QTableWidget* G = Form.Grid;
  for (int r = 0; r < G->rowCount(); ++r) {
    if (G->item(r, 0) == nullptr || G->item(r, 1) == nullptr) continue;
    // The layer comes from the number in column 0, not from the row: "3" switches layer index 2.
    LayerList->SetLayerIsOn(G->item(r, 0)->text().toInt() - 1, G->item(r, 1)->checkState() == Qt::Checked);
  }
  // Has to follow the loop, since the list of active surfaces is built from the flags set there.
  // RowToSurface reads this list while layers are in use.
  LayerList->BuildListOfActiveSurface();
  return !LayerList->ActiveSurfaces.empty();
}

void T_Form3d::DisableLayersClick() {
  Action(QStringLiteral("SetLayers1"))->setChecked(false);
  _3DH->SetUseLayersAndRepaint(false);
  UpdateCaption();
}

// Carries the "Use layers" box over to the menu mark, the view and the grid. If there are no
// layers, or the chosen ones hold no surface, the mark is cleared and the full room is used
// instead of an empty one.
void T_Form3d::LayerSelectionChanged() {
  QAction* L = Action(QStringLiteral("SetLayers1"));
  if (!FLayerForm) return;
  L->setChecked(FLayerForm->UseSelectionsCheckBox->isChecked());
  if (L->isChecked()) {
    if (LayerList == nullptr || LayerList->Count() == 0) {
      L->setChecked(false);
    } else if (!ApplyLayerSelection(*FLayerForm)) {
      L->setChecked(false);
    }
  }
  // The view is switched before the rows change, because RowToSurface asks it whether layers are
  // in use. With active surfaces 4 and 7 the grid then gets two rows, and row 1 stands for surface
  // 7.
  _3DH->SetUseLayersAndRepaint(L->isChecked());
  FRows->SetRowCount(L->isChecked() && LayerList ? static_cast<int>(LayerList->ActiveSurfaces.size())
                                                : SurfaceCount());
  SelectRow(0);
  UpdateCaption();
}

}  // namespace telvo
