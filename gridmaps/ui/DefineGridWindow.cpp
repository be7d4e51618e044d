/*
 * Lets the user pick the room surfaces that carry receiver grids, set height, spacing, groups and
 * scaling, and preview the result in a 3D view. Two tables, candidates and selected surfaces, show
 * one TGridSurfacesList owned by the form; TGridSurfaceTableModel serves both and reads the
 * records through their tags. FillSurfaceGrids rebuilds both tables after the list changes, while
 * ShowGridSettings and StoreGridSettings carry the parameters between list and controls, with
 * FFilling muting the handlers while code sets controls. Edits that outdate the preview go through
 * KillPreview, and ShowGrid hands the list to the view. Closing the form saves the definition, and
 * OpenForm keeps OpenDefineGridWindow to one window at a time.
 */
#include "gridmaps/ui/DefineGridWindow.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/MessageDlg.h"
#include "core/ui/SearchFooter.h"
#include "core/ui/UiHelpers.h"
#include "gridmaps/GridDefinition.h"
#include "gridmaps/ui/GridMap.h"
#include "gridmaps/ui/GridView.h"
#include "jobs/JobList.h"
#include "materials/ui/MaterialForm.h"
#include "room/AcousticHelpers.h"
#include "room/CornerDictionary.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"

namespace telvo {

namespace {

// Text colour for a coloured cell: a background lightness of 141 or more gets black, 140 or less
// gets white.
QColor Contrasting(const QColor& C) { return C.lightness() > 140 ? Qt::black : Qt::white; }

// Falls back to white while either global list is missing, and for a layer whose colour is clNone,
// so the cell has a real colour to paint.
QColor LayerColor(int32_t Wall) {
  if (LayerList == nullptr || SurfaceStringHash == nullptr) return Qt::white;
  const TColor C = LayerList->GetColor(SurfaceStringHash->GetSurfaceRecord(Wall).LayerNo);
  return C == clNone ? QColor(Qt::white) : ToQColor(C);
}
// The layer number is checked against the list before it is used as an index; a number out of
// range gives an empty name.
QString LayerName(int32_t Wall) {
  if (LayerList == nullptr || SurfaceStringHash == nullptr) return {};
  const int32_t Layer = SurfaceStringHash->GetSurfaceRecord(Wall).LayerNo;
  return Layer >= 0 && Layer < LayerList->Count() ? QString::fromStdString(LayerList->Strings(Layer))
                                                  : QString();
}
// These letters are also what the orientation drop-down offers and what setData parses back, so
// display and editing must keep using the same text.
const char* AxisLetter(TGridCoordSys A) {
  return A == TGridCoordSys::gridCoordX ? "X" : (A == TGridCoordSys::gridCoordY ? "Y" : "Z");
}

// The one open form, or null. The constructor and OpenDefineGridWindow set it; closeEvent and the
// destructor clear it, each only when it still points at their own form.
TDefineGridForm* OpenForm = nullptr;

// The value a column is ordered by. It is the raw number where the cell shows formatted text, so
// 10.00 sorts after 9.00 rather than before it.
constexpr int SortKeyRole = Qt::UserRole;
// The wall number of a row, answered for each column, so that delegates and the form need not know
// which column holds it.
constexpr int WallRole = Qt::UserRole + 1;

}  // namespace

// The rows of either table: a candidate wall, or a record (by tag) of the window's list.
class TGridSurfaceTableModel : public QAbstractTableModel {
 public:
  enum TKind { Possible, Selected };
  // Candidate rows leave Tag at 0; only rows of the Selected table are tied to a record.
  struct TRow {
    int32_t Wall = 0;
    int32_t Tag = 0;
  };
  // Column positions in the Selected layout. They must agree with the header names in headerData
  // and with the table in Meaning.
  static constexpr int SelOrientation = 3, SelDistance = 4, SelGroup = 5, SelDepth = 9;
  static constexpr int PosDepth = 5;

  // List is kept by reference and must outlive the model. Group is asked on each use, so the group
  // column follows the form's current group without being told its number.
  TGridSurfaceTableModel(TKind Kind, TGridSurfacesList& List, std::function<int32_t()> Group,
                         QObject* Parent)
      : QAbstractTableModel(Parent), FKind(Kind), FList(List), FGroup(std::move(Group)) {}

  int DepthColumn() const { return FKind == Possible ? PosDepth : SelDepth; }
  // A reset drops the view's selection and current row, so callers that want to keep a position
  // note it beforehand.
  void SetRows(std::vector<TRow> NewRows) {
    beginResetModel();
    Rows = std::move(NewRows);
    endResetModel();
  }
  // Only the group column and its heading are announced as changed, which keeps the selection and
  // the row order that a reset would lose.
  void GroupChanged() {
    if (!Rows.empty())
      emit dataChanged(index(0, SelGroup), index(rowCount() - 1, SelGroup));
    emit headerDataChanged(Qt::Horizontal, SelGroup, SelGroup);
  }
  // Goes by tag, not by row number, because sorting reorders Rows but not the list. After records
  // are deleted the rows must be refilled before this is called for them.
  TGridRecord* Record(int Row) const {
    const int32_t i = FList.GetItemNumberForTaggedItem(Rows[static_cast<std::size_t>(Row)].Tag);
    return FList.Get(i);
  }

  int rowCount(const QModelIndex& P = {}) const override {
    return P.isValid() ? 0 : static_cast<int>(Rows.size());
  }
  int columnCount(const QModelIndex& P = {}) const override {
    return P.isValid() ? 0 : (FKind == Possible ? 6 : 10);
  }
  // The vertical header carries the current-row triangle in place of row numbers. MarkedRow is
  // tested first because the form assigns it only after construction.
  QVariant headerData(int Section, Qt::Orientation O, int Role) const override {
    if (Role != Qt::DisplayRole) return {};
    if (O == Qt::Vertical)
      return MarkedRow && Section == MarkedRow() ? QStringLiteral("\u25B6") : QString();
    if (FKind == Possible) {
      static const char* H[] = {"Number", "Item no", "Description", "Layer", "Area < m²>", "Depth"};
      return QString::fromUtf8(H[Section]);
    }
    // This heading is built at each request because it contains the current group number.
    if (Section == SelGroup) return QStringLiteral("Group %1").arg(FGroup());
    static const char* H[] = {"Number", "Description", "Layer",   "Orientation", "Distance",
                              "Group",  "Area < m²>",  "_tag_no", "TelvoNumber", "Depth"};
    return QString::fromUtf8(H[Section]);
  }
  // The column's meaning in the candidate layout (Selected columns mapped onto it), or the
  // columns only the Selected table has (100 + column).
  int Meaning(int Column) const {
    // Examples from the Selected layout: column 6 (area) becomes 4, column 8 (wall number) becomes
    // 1 and column 9 (depth) becomes 5, so data handles them with the candidate cases. Column 5
    // becomes 105, which only the Selected table has.
    if (FKind == Possible) return Column;
    static const int M[] = {0, 2, 3, 103, 104, 105, 4, 107, 1, 5};
    return M[Column];
  }
  QVariant data(const QModelIndex& I, int Role) const override {
    if (!I.isValid()) return {};
    const TRow& R = Rows[static_cast<std::size_t>(I.row())];
    const int w = R.Wall;
    const int M = Meaning(I.column());
    const TGridRecord* Rec = FKind == Selected ? Record(I.row()) : nullptr;
    if (Role == WallRole) return w;
    // The group cell has no text, only a check mark, taken from the record's flag for the group
    // that is current at this moment.
    if (Role == Qt::CheckStateRole && M == 105 && Rec != nullptr)
      return Rec->Data.Groups[FGroup()] ? Qt::Checked : Qt::Unchecked;
    if (M == 3 && Role == Qt::BackgroundRole) return LayerColor(w);
    if (M == 3 && Role == Qt::ForegroundRole) return Contrasting(LayerColor(w));
    // Columns without a numeric key sort by their display text. The group column has neither, so
    // its keys are all alike and sorting by it leaves the rows as they are.
    if (Role == SortKeyRole) {
      switch (M) {
        case 0: return SurfaceStringHash->GetUserNumber(w);
        case 1: return w;
        case 4: return static_cast<double>(WallAreas[static_cast<std::size_t>(w)]);
        case 5: return SurfaceDepthKey(w);
        case 104: return Rec ? static_cast<double>(Rec->Data.Height) : 0.0;
        case 107: return R.Tag;
        default: return data(I, Qt::DisplayRole);
      }
    }
    if (Role != Qt::DisplayRole && Role != Qt::EditRole) return {};
    switch (M) {
      case 0: return SurfaceStringHash->GetUserNumber(w);
      case 1: return w;
      case 2: return QString::fromStdString(SurfaceStringHash->GetSurfaceComment(w));
      case 3: return LayerName(w);
      case 4: return QString::asprintf("%5.2f", WallAreas[static_cast<std::size_t>(w)]);
      case 5: return QString::asprintf("%1.4f", SurfaceDepthKey(w));
      case 103: return Rec ? QString(AxisLetter(Rec->Data.Coordsys)) : QString();
      // The editor needs a plain number, while the cell gets text with the unit's decimals, padded
      // on the left to at least d + 2 characters. With d = 0, a distance of 5 is shown as a space
      // and 5.
      case 104: {
        const double Shown = Rec ? RoundToUserUnits(Rec->Data.Height) : 0.0;
        if (Role == Qt::EditRole) return Shown;
        const int d = DimensionDecimals();
        return QString::number(Shown, 'f', d).rightJustified(d + 2);
      }
      case 107: return R.Tag;
      default: return {};
    }
  }
  // Only the Selected table can be changed: orientation and distance through their delegates, the
  // group flag by its check box.
  Qt::ItemFlags flags(const QModelIndex& I) const override {
    Qt::ItemFlags F = QAbstractTableModel::flags(I);
    if (FKind == Selected && (I.column() == SelOrientation || I.column() == SelDistance))
      F |= Qt::ItemIsEditable;
    if (FKind == Selected && I.column() == SelGroup) F |= Qt::ItemIsUserCheckable;
    return F;
  }
  // Writes straight into the list's record. False means that nothing was stored: wrong table, no
  // record, a refused value or a column that cannot be edited.
  bool setData(const QModelIndex& I, const QVariant& V, int Role) override {
    if (FKind != Selected || !I.isValid()) return false;
    TGridRecord* Rec = Record(I.row());
    if (Rec == nullptr) return false;
    if (I.column() == SelOrientation && Role == Qt::EditRole) {
      // The text must name an axis and the surface must be usable for it; otherwise the record
      // keeps its old orientation.
      const auto Axis = StrToGridCoordSys(V.toString().toStdString());
      if (!Axis || !WallUsableForAxis(Rec->Data.SurfaceNumber, *Axis)) return false;
      Rec->Data.Coordsys = *Axis;
    } else if (I.column() == SelDistance && Role == Qt::EditRole) {
      // The length is taken into a copy, so a refused entry leaves the record's height untouched.
      float h = Rec->Data.Height;
      if (!AcceptUserLengthS(h, V.toDouble())) return false;
      Rec->Data.Height = h;
    } else if (I.column() == SelGroup && Role == Qt::CheckStateRole) {
      Rec->Data.Groups[FGroup()] = V.toInt() == Qt::Checked;
    } else {
      return false;
    }
    emit dataChanged(I, I);
    // The form hangs KillPreview on this, so an accepted edit takes down a preview that no longer
    // matches the list.
    if (OnEdited) OnEdited();
    return true;
  }
  // Reorders Rows only, never the list behind it; this is why a Selected row finds its record by
  // tag.
  void sort(int Column, Qt::SortOrder Order) override {
    emit layoutAboutToBeChanged();
    // Each key is worked out once before sorting, which spares the comparisons repeated record
    // look-ups and keeps Rows unchanged while data still reads it.
    std::vector<std::pair<QVariant, TRow>> Keyed;
    for (int r = 0; r < rowCount(); ++r)
      Keyed.emplace_back(data(index(r, Column), SortKeyRole), Rows[static_cast<std::size_t>(r)]);
    // Descending order tests for Greater instead of reversing the ascending result, so rows with
    // equal keys keep their previous order in both directions. Sorting by one column and then
    // another therefore leaves the first as the order within ties.
    std::stable_sort(Keyed.begin(), Keyed.end(), [Order](const auto& A, const auto& B) {
      const QPartialOrdering C = QVariant::compare(A.first, B.first);
      return Order == Qt::AscendingOrder ? C == QPartialOrdering::Less
                                         : C == QPartialOrdering::Greater;
    });
    for (std::size_t r = 0; r < Keyed.size(); ++r) Rows[r] = Keyed[r].second;
    emit layoutChanged();
  }

  std::vector<TRow> Rows;
  std::function<void()> OnEdited;
  // The row that carries the current-row mark, -1 for none.
  std::function<int()> MarkedRow;

 private:
  TKind FKind;
  TGridSurfacesList& FList;
  // Returns the one-based group number used as index into Data.Groups.
  std::function<int32_t()> FGroup;
};

namespace {

// The depth cell: its family's colour, a black line at the fraction of the room's extent.
class TDepthDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Paints the whole cell without the base class, so the selection has to be drawn here as well.
  void paint(QPainter* P, const QStyleOptionViewItem& O, const QModelIndex& I) const override {
    const double Key = SurfaceDepthKey(I.data(WallRole).toInt());
    const QColor C = ToQColor(DepthKeyColor(Key));
    P->save();
    P->fillRect(O.rect, C);
    // With a cell starting at 0 and 200 pixels wide, a fraction of 0.25 gives x = 50, and the
    // three-pixel bar covers 49 to 51.
    const int x = O.rect.left() + static_cast<int>(std::lround(DepthKeyFraction(Key) * O.rect.width()));
    P->fillRect(QRect(x - 1, O.rect.top(), 3, O.rect.height()), Qt::black);
    P->setPen(Contrasting(C));
    P->drawText(O.rect.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignRight,
                I.data(Qt::DisplayRole).toString());
    // The translucent tint goes on last, so the family colour, the bar and the text still show
    // through on a selected row.
    if (O.state & QStyle::State_Selected) P->fillRect(O.rect, QColor(0, 0, 128, 60));
    P->restore();
  }
};

// The orientation cell: a drop-down of the axes the surface may use.
class TOrientationDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Offers only the axes this wall can use, so a choice made here normally passes the same kind of
  // check in setData.
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&,
                        const QModelIndex& I) const override {
    auto* Combo = new QComboBox(Parent);
    for (TGridCoordSys A : UsableGridAxes(I.data(WallRole).toInt())) Combo->addItem(AxisLetter(A));
    return Combo;
  }
  void setEditorData(QWidget* Editor, const QModelIndex& I) const override {
    auto* Combo = static_cast<QComboBox*>(Editor);
    // findText gives -1 when the current axis is not among the usable ones; the first entry is
    // then shown instead of a blank box.
    Combo->setCurrentIndex(std::max(0, Combo->findText(I.data().toString())));
  }
  void setModelData(QWidget* Editor, QAbstractItemModel* M, const QModelIndex& I) const override {
    M->setData(I, static_cast<QComboBox*>(Editor)->currentText(), Qt::EditRole);
  }
};

// The distance cell: a spin edit in the user's unit.
class TDistanceDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&,
                        const QModelIndex&) const override {
    auto* Spin = new QDoubleSpinBox(Parent);
    Spin->setDecimals(DimensionDecimals());
    // The limits are -20 and 20 in the program's own length unit, converted to the user's, the
    // same as for the default height on the form.
    Spin->setRange(RoundToUserUnits(-20), RoundToUserUnits(20));
    return Spin;
  }
  void setEditorData(QWidget* Editor, const QModelIndex& I) const override {
    // EditRole supplies the bare number; the display text is padded and meant for reading only.
    static_cast<QDoubleSpinBox*>(Editor)->setValue(I.data(Qt::EditRole).toDouble());
  }
  void setModelData(QWidget* Editor, QAbstractItemModel* M, const QModelIndex& I) const override {
    M->setData(I, static_cast<QDoubleSpinBox*>(Editor)->value(), Qt::EditRole);
  }
};

double Magnitude(double x) { return x > 0 ? std::pow(10.0, std::floor(std::log10(x))) : 1.0; }

// Sorting by depth while the model is still empty sets the header's sort indicator, which
// FillSurfaceGrids reads later to order the real rows.
QTableView* NewTable(QWidget* Parent, TGridSurfaceTableModel* Model) {
  auto* T = new QTableView(Parent);
  T->setModel(Model);
  T->setSelectionBehavior(QAbstractItemView::SelectRows);
  T->setSelectionMode(QAbstractItemView::ExtendedSelection);
  T->setSortingEnabled(true);
  T->setItemDelegateForColumn(Model->DepthColumn(), new TDepthDelegate(T));
  T->verticalHeader()->setDefaultSectionSize(20);
  T->sortByColumn(Model->DepthColumn(), Qt::AscendingOrder);
  return T;
}

// The first of the two text columns (description and layer) after the number column.
int FirstTextColumn(const QTableView* T) {
  // The two layouts are told apart by their depth column. Description and layer are columns 2 and
  // 3 among the candidates, 1 and 2 in the Selected table.
  return static_cast<const TGridSurfaceTableModel*>(T->model())->DepthColumn() == TGridSurfaceTableModel::PosDepth
             ? 2
             : 1;
}

// The two text columns share the width the other columns leave, equally, at least 100 pixels each.
void FitTextColumns(QTableView* T) {
  // With a viewport of 500 pixels and 200 taken by other visible columns, each text column gets
  // 150. At 300 pixels the share would be 50, so the minimum of 100 applies and the table becomes
  // wider than its viewport.
  const int First = FirstTextColumn(T);
  int Others = 0;
  for (int c = 0; c < T->model()->columnCount(); ++c)
    if (c != First && c != First + 1 && !T->isColumnHidden(c)) Others += T->columnWidth(c);
  const int Each = std::max(100, (T->viewport()->width() - Others) / 2);
  T->setColumnWidth(First, Each);
  T->setColumnWidth(First + 1, Each);
}

// Row numbers in the order the selection model reports them, which need not be ascending. They
// hold only until the model is refilled or sorted.
std::vector<int> SelectedRows(QTableView* T) {
  std::vector<int> Rows;
  for (const QModelIndex& I : T->selectionModel()->selectedRows()) Rows.push_back(I.row());
  return Rows;
}

}  // namespace

// The order matters: the list exists before the models that refer to it, the models before the
// tables, and the tool bar and menu before BuildActions looks them up. Settings are shown before
// FillSurfaceGrids, and the first active table is set once everything is built.
TDefineGridForm::TDefineGridForm(QWidget* Parent) : QWidget(Parent) {
  setWindowTitle(QStringLiteral("Define Grid"));
  setObjectName(QStringLiteral("DefineGridForm"));
  LocalGridSurfacesList = std::make_unique<TGridSurfacesList>();
  const auto Group = [this] { return CurrentGroup(); };
  PossibleModel = new TGridSurfaceTableModel(TGridSurfaceTableModel::Possible,
                                             *LocalGridSurfacesList, Group, this);
  SelectedModel = new TGridSurfaceTableModel(TGridSurfaceTableModel::Selected,
                                             *LocalGridSurfacesList, Group, this);
  SelectedModel->OnEdited = [this] { KillPreview(); };
  PossibleModel->MarkedRow = [this] {
    return ActiveTable == PossibleTable ? PossibleTable->currentIndex().row() : -1;
  };
  SelectedModel->MarkedRow = [this] {
    return ActiveTable == SelectedTable ? SelectedTable->currentIndex().row() : -1;
  };
  BuildControls();
  BuildActions();
  SetCurrentGroup(1);
  ShowGridSettings();
  FillSurfaceGrids();
  SetActiveSurfaceGrid(PossibleTable);
  PossibleTable->setFocus();
  // An already registered form is kept, so constructing another one does not take its place.
  OpenForm = OpenForm == nullptr ? this : OpenForm;
}

TDefineGridForm::~TDefineGridForm() {
  if (OpenForm == this) OpenForm = nullptr;
  if (FGridView) FGridView->deleteLater();
  // The tables' models read this window's list and state: they go while both are whole, before
  // the tables, hidden as the window goes, would ask them once more.
  delete PossibleModel;
  delete SelectedModel;
}

// Builds the widgets and their connections. Handlers that touch ShowGridAction test it for null,
// because the action is only made afterwards in BuildActions.
void TDefineGridForm::BuildControls() {
  auto* Layout = new QVBoxLayout(this);
  auto* Bar = new QMenuBar(this);
  Bar->addMenu(QStringLiteral("Define grid"))->menuAction()->setObjectName(QStringLiteral("DefineGridMenu"));
  Layout->setMenuBar(Bar);
  auto* Tools = new QToolBar(this);
  Tools->setObjectName(QStringLiteral("DefineGridToolBar"));
  Layout->addWidget(Tools);

  auto* SettingsRow = new QWidget(this);
  SettingsRow->setObjectName(QStringLiteral("GridSettingsRow"));
  auto* Settings = new QGridLayout(SettingsRow);
  Settings->setContentsMargins(0, 0, 0, 0);
  const QString Unit = QString::fromStdString(GetLongDimensionUnitName());
  const int d = DimensionDecimals();
  ReceiverHeightSpin = new QDoubleSpinBox(this);
  ReceiverHeightSpin->setDecimals(d);
  ReceiverHeightSpin->setRange(RoundToUserUnits(-20), RoundToUserUnits(20));
  // The step is a round figure in the user's unit: if 0.1 shows as 0.33, one click moves by 0.1.
  ReceiverHeightSpin->setSingleStep(Magnitude(RoundToUserUnits(0.1)));
  ReceiverSpacingSpin = new QDoubleSpinBox(this);
  ReceiverSpacingSpin->setDecimals(d);
  // Receivers can be at most as far apart as the room's shortest side. A room of 12 by 8 by 3
  // limits the spacing to 3; without a room the limit is 100.
  double Smallest = 100;
  if (RoomData != nullptr)
    Smallest = std::min({RoomData->RoomExtent.x, RoomData->RoomExtent.y, RoomData->RoomExtent.z});
  // The inner maximum keeps the upper limit from falling below the lower one when an extent is
  // under 0.1, as in an empty room.
  ReceiverSpacingSpin->setRange(RoundToUserUnits(0.1), RoundToUserUnits(std::max(0.1, Smallest)));
  ReceiverSpacingSpin->setSingleStep(Magnitude(RoundToUserUnits(1)));
  Settings->addWidget(new QLabel("Default receivers height above surfaces", this), 0, 0);
  Settings->addWidget(ReceiverHeightSpin, 0, 1);
  Settings->addWidget(new QLabel(Unit, this), 0, 2);
  Settings->addWidget(new QLabel("Distance between receivers", this), 1, 0);
  Settings->addWidget(ReceiverSpacingSpin, 1, 1);
  Settings->addWidget(new QLabel(Unit, this), 1, 2);
  auto* Assign = new QPushButton("Assign default distance to selected surfaces:", this);
  Settings->addWidget(Assign, 2, 0, 1, 3);

  ExclusiveCheck = new QCheckBox("Exclusive surfaces", this);
  HorizontalCheck = new QCheckBox("Horizontal grid", this);
  VerticalXCheck = new QCheckBox("Vertical X grid", this);
  VerticalYCheck = new QCheckBox("Vertical Y grid", this);
  Settings->addWidget(ExclusiveCheck, 0, 3);
  Settings->addWidget(HorizontalCheck, 1, 3);
  Settings->addWidget(VerticalXCheck, 0, 4);
  Settings->addWidget(VerticalYCheck, 1, 4);

  auto* Display = new QGroupBox("Surfaces to display (grouping surfaces)", this);
  auto* DisplayLayout = new QGridLayout(Display);
  AllSurfacesRadio = new QRadioButton("All surfaces ", Display);
  SelectedGroupRadio = new QRadioButton("Selected group", Display);
  AllSurfacesRadio->setChecked(true);
  GroupCombo = new QComboBox(Display);
  // Item index g - 1 stands for group g; CurrentGroup and SetCurrentGroup rely on this offset of
  // one.
  for (int g = 1; g <= GridGroupCount; ++g) GroupCombo->addItem(QString::number(g));
  GroupNameEdit = new QLineEdit(Display);
  auto* FromLayers = new QPushButton("Define groups from layers", Display);
  FromLayers->setObjectName(QStringLiteral("DefineGroupsFromLayersButton"));
  DisplayLayout->addWidget(AllSurfacesRadio, 0, 0);
  DisplayLayout->addWidget(SelectedGroupRadio, 1, 0);
  DisplayLayout->addWidget(GroupCombo, 1, 1);
  DisplayLayout->addWidget(GroupNameEdit, 1, 2);
  DisplayLayout->addWidget(FromLayers, 0, 1, 1, 2);
  Settings->addWidget(Display, 0, 5, 3, 1);

  auto* Scaling = new QGroupBox("Auto scaling properties", this);
  auto* ScalingLayout = new QGridLayout(Scaling);
  FirstBandCombo = new QComboBox(Scaling);
  LastBandCombo = new QComboBox(Scaling);
  // The parameters store a band as its position plus one, so 63 is band 1 and 8000 is band 8.
  for (const char* Band : {"63", "125", "250", "500", "1000", "2000", "4000", "8000"}) {
    FirstBandCombo->addItem(Band);
    LastBandCombo->addItem(Band);
  }
  MinPercentSpin = new QSpinBox(Scaling);
  // The two percentage ranges, 1 to 25 and 26 to 99, do not overlap, so the minimum stays below
  // the maximum without a cross-check.
  MinPercentSpin->setRange(1, 25);
  MaxPercentSpin = new QSpinBox(Scaling);
  MaxPercentSpin->setRange(26, 99);
  MaxPercentSpin->setSingleStep(5);
  ScalingLayout->addWidget(new QLabel("First band", Scaling), 0, 0);
  ScalingLayout->addWidget(FirstBandCombo, 0, 1);
  ScalingLayout->addWidget(new QLabel("Last band", Scaling), 1, 0);
  ScalingLayout->addWidget(LastBandCombo, 1, 1);
  ScalingLayout->addWidget(new QLabel("Minimum", Scaling), 0, 2);
  ScalingLayout->addWidget(MinPercentSpin, 0, 3);
  ScalingLayout->addWidget(new QLabel("Maximum", Scaling), 1, 2);
  ScalingLayout->addWidget(MaxPercentSpin, 1, 3);
  Settings->addWidget(Scaling, 0, 6, 3, 1);
  // Wider than a small main window: the row scrolls sideways.
  Layout->addWidget(ScrollSidewaysWhenNarrow(SettingsRow, this));

  auto* Tables = new QHBoxLayout();
  auto* PossibleBox = new QGroupBox("Room surfaces", this);
  auto* SelectedBox = new QGroupBox("Selected surfaces", this);
  PossibleTable = NewTable(PossibleBox, PossibleModel);
  SelectedTable = NewTable(SelectedBox, SelectedModel);
  PossibleTable->setColumnHidden(1, true);
  // Hides the group flag, the tag and the wall number. DisplayModeChanged shows the group column
  // again when surfaces are displayed by group.
  for (int c : {5, 7, 8}) SelectedTable->setColumnHidden(c, true);
  SelectedTable->setItemDelegateForColumn(TGridSurfaceTableModel::SelOrientation,
                                          new TOrientationDelegate(SelectedTable));
  SelectedTable->setItemDelegateForColumn(TGridSurfaceTableModel::SelDistance,
                                          new TDistanceDelegate(SelectedTable));
  (new QVBoxLayout(PossibleBox))->addWidget(PossibleTable);
  (new QVBoxLayout(SelectedBox))->addWidget(SelectedTable);
  AddSearchFooter(PossibleTable);
  AddSearchFooter(SelectedTable);
  Tables->addWidget(PossibleBox, 1);
  Tables->addWidget(SelectedBox, 1);
  Layout->addLayout(Tables, 1);

  connect(Assign, &QPushButton::clicked, this, [this] { AssignDefaultDistance(); });
  connect(FromLayers, &QPushButton::clicked, this, [this] { DefineGroupsFromLayers(); });
  // These four settings are stored before the refill because CandidateGridSurfaces reads them from
  // the list, not from the check boxes.
  for (QCheckBox* Box : {ExclusiveCheck, HorizontalCheck, VerticalXCheck, VerticalYCheck})
    connect(Box, &QCheckBox::toggled, this, [this] {
      // ShowGridSettings and AutoGridDetection set the boxes under FFilling; without this test
      // each change would store half-filled settings and rebuild the tables.
      if (FFilling) return;
      StoreGridSettings();
      FillSurfaceGrids();
    });
  for (QDoubleSpinBox* Spin : {ReceiverHeightSpin, ReceiverSpacingSpin}) {
    // Each change of value takes the preview down at once; the value is written to the list later,
    // when editing has finished.
    connect(Spin, &QDoubleSpinBox::valueChanged, this, [this] {
      if (!FFilling) KillPreview();
    });
    connect(Spin, &QDoubleSpinBox::editingFinished, this, [this] {
      if (FFilling || ShowGridAction == nullptr) return;
      StoreGridSettings();
      if (!ShowGridAction->isChecked()) return;
      ShowGridAction->setChecked(true);
      ShowGrid();
    });
  }
  connect(GroupCombo, &QComboBox::currentIndexChanged, this, [this] { GroupChanged(); });
  // textEdited reports typing only. GroupChanged fills the box with setText, which therefore does
  // not write the name back to the list.
  connect(GroupNameEdit, &QLineEdit::textEdited, this, [this](const QString& Text) {
    LocalGridSurfacesList->SetGroupString(CurrentGroup(), Text.trimmed().toStdString());
  });
  // The two radio buttons exclude each other, so one of them reports the switch in both
  // directions.
  connect(SelectedGroupRadio, &QRadioButton::toggled, this, [this] { DisplayModeChanged(); });
  connect(FirstBandCombo, &QComboBox::currentIndexChanged, this, [this] { BandChanged(true); });
  connect(LastBandCombo, &QComboBox::currentIndexChanged, this, [this] { BandChanged(false); });
  for (QTableView* T : {PossibleTable, SelectedTable}) {
    connect(T->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this, T] {
      HighlightCurrent(T);
      RefreshRowMark(T);
    });
    // The table itself is watched for focus and its viewport for size changes; eventFilter tells
    // the two apart.
    T->installEventFilter(this);
    T->viewport()->installEventFilter(this);
    connect(T->verticalHeader(), &QHeaderView::sectionClicked, this,
            [this, T] { SetActiveSurfaceGrid(T); });
  }
  // Sets up visibility and column widths for the initial mode. The preview action is not made yet,
  // so the call ends before its drawing part.
  DisplayModeChanged();
}

// Relies on BuildControls having run, since the tool bar and the menu are fetched by their object
// names.
void TDefineGridForm::BuildActions() {
  auto* Tools = findChild<QToolBar*>(QStringLiteral("DefineGridToolBar"));
  QMenu* Menu = Action(QStringLiteral("DefineGridMenu"))->menu();
  const auto Add = [this, Tools, Menu](const char* Name, const char* Text, const QKeySequence& Key,
                                       std::function<void()> Run, bool OnBar) {
    auto* A = new QAction(QString::fromUtf8(Text), this);
    A->setObjectName(QString::fromUtf8(Name));
    A->setShortcut(Key);
    // The keys work only while focus is inside this window, so the same keys can serve other
    // windows in the program. This needs the action to be added to the form itself, which the next
    // line does.
    A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(A);
    Menu->addAction(A);
    if (OnBar) Tools->addAction(A);
    // triggered fires for the user's click or key but not for setChecked. Code that checks
    // ShowGridAction therefore has to call ShowGrid itself.
    connect(A, &QAction::triggered, this, [Run = std::move(Run)] { Run(); });
    return A;
  };
  Add("AutoGridAction", "Auto grid detection", QKeySequence(Qt::ALT | Qt::Key_A),
      [this] { AutoGridDetection(); }, true);
  Add("SelectAction", "Select receiver surface", QKeySequence(Qt::Key_Insert),
      [this] { SelectSurfaces(); }, true);
  Add("DeselectAction", "Deselect receiver surface", QKeySequence(Qt::CTRL | Qt::Key_Delete),
      [this] { DeselectSurfaces(); }, true);
  ShowGridAction = Add("ShowGridAction", "&Show grid", QKeySequence(Qt::CTRL | Qt::Key_G),
                       [this] { ShowGrid(); }, true);
  // On a click the check state flips before triggered is sent, so ShowGrid reads the new state to
  // decide between drawing and removing.
  ShowGridAction->setCheckable(true);
  Add("NextGroupAction", "Next group", QKeySequence(Qt::ALT | Qt::Key_G), [this] { NextGroup(); },
      true);
  Add("PreviousGroupAction", "Previous group", QKeySequence(Qt::SHIFT | Qt::Key_G),
      [this] { PreviousGroup(); }, true);
  // Only the group's number is remembered. Pasting takes the flags that group has by then,
  // including changes made after the copy.
  Add("CopyGroupColumnAction", "Copy group column", QKeySequence(), [this] { CopiedGroup = CurrentGroup(); },
      false);
  // The copied group's flags become the current group's.
  Add("PasteGroupColumnAction", "Paste group column", QKeySequence(), [this] {
    if (LocalGridSurfacesList->CopyGroupOnOffs(CopiedGroup, CurrentGroup())) GroupChanged();
  }, false);
  // The first row in the selection's order sets the flag for the rest. If its flag is on, all
  // selected rows are switched on; fewer than two rows do nothing.
  QAction* SetMultiple = Add("SetMultipleAction", "Set multiple grid group surfaces", QKeySequence(Qt::CTRL | Qt::Key_M),
      [this] {
        const std::vector<int> Rows = SelectedRows(SelectedTable);
        if (Rows.size() < 2) return;
        const int32_t g = CurrentGroup();
        const bool On = SelectedModel->Record(Rows.front())->Data.Groups[g];
        for (int r : Rows) SelectedModel->Record(r)->Data.Groups[g] = On;
        SelectedModel->GroupChanged();
      },
      false);
  // A hidden action would lose its key too: the menu leaves the item out instead.
  Menu->removeAction(SetMultiple);
  QAction* Search = Add("SearchAction", "Search for surface", QKeySequence(Qt::Key_F3),
                        [this] { ShowSearchFooter(); }, false);
  // setShortcuts replaces the key given to Add, so F3 has to be listed again beside Ctrl+F.
  Search->setShortcuts({QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_F)});
  Add("ToggleGroupAction", "Toggle group on/off", QKeySequence(Qt::ALT | Qt::Key_T), [this] {
    LocalGridSurfacesList->ToggleGroupOnOff(CurrentGroup());
    GroupChanged();
  }, true);
  Add("CloneGroupAction", "Create clone of group", QKeySequence(Qt::CTRL | Qt::Key_N), [this] {
    LocalGridSurfacesList->CreateCloneOfGroup(CurrentGroup());
    GroupChanged();
  }, true);
  Add("RemoveGroupAction", "Remove group", QKeySequence(Qt::CTRL | Qt::Key_R), [this] {
    LocalGridSurfacesList->RemoveGroup(CurrentGroup());
    GroupChanged();
  }, true);
}

QAction* TDefineGridForm::Action(const QString& ObjectName) const {
  return findChild<QAction*>(ObjectName);
}

// A combo without a current item reports -1 and counts as group 1; index 4 is group 5.
int32_t TDefineGridForm::CurrentGroup() const {
  return GroupCombo ? std::max(0, GroupCombo->currentIndex()) + 1 : 1;
}
// Setting the index it already has makes a combo send no signal, so GroupChanged is called
// directly then. Otherwise the signal runs it, and either way the name box and group column are
// refreshed once.
void TDefineGridForm::SetCurrentGroup(int32_t Group) {
  if (GroupCombo->currentIndex() == Group - 1)
    GroupChanged();
  else
    GroupCombo->setCurrentIndex(Group - 1);
}

// FFilling stays on throughout, otherwise the first control set would make its handler store the
// other controls' old values over the parameters still to be shown.
void TDefineGridForm::ShowGridSettings() {
  FFilling = true;
  const TGridResponseParams& P = LocalGridSurfacesList->Params;
  ReceiverHeightSpin->setValue(RoundToUserUnits(P.ReceiverHeight));
  ReceiverSpacingSpin->setValue(RoundToUserUnits(P.ReceiverSpacing));
  ExclusiveCheck->setChecked(P.ExcluesiveSurfaces);
  HorizontalCheck->setChecked(P.HorizontalGrid);
  VerticalXCheck->setChecked(P.VerticalGridX);
  VerticalYCheck->setChecked(P.VerticalGridY);
  // Stored bands are forced into 1 to 8 before becoming an index: 0 shows as the first band and 9
  // as the last.
  FirstBandCombo->setCurrentIndex(std::clamp(P.AutoScalingFirstBand, 1, 8) - 1);
  LastBandCombo->setCurrentIndex(std::clamp(P.AutoScalingLastBand, 1, 8) - 1);
  MinPercentSpin->setValue(static_cast<int>(std::lround(P.AutoScalingMinPercentage)));
  MaxPercentSpin->setValue(static_cast<int>(std::lround(P.AutoScalingMaxPercentage)));
  FFilling = false;
}

// The reverse of ShowGridSettings. The list lags behind the controls until this runs, so it is
// called before previewing, saving or rebuilding the candidates.
void TDefineGridForm::StoreGridSettings() {
  TGridResponseParams& P = LocalGridSurfacesList->Params;
  AcceptUserLength(P.ReceiverHeight, ReceiverHeightSpin->value());
  AcceptUserLength(P.ReceiverSpacing, ReceiverSpacingSpin->value());
  P.ExcluesiveSurfaces = ExclusiveCheck->isChecked();
  P.HorizontalGrid = HorizontalCheck->isChecked();
  P.VerticalGridX = VerticalXCheck->isChecked();
  P.VerticalGridY = VerticalYCheck->isChecked();
  P.AutoScalingFirstBand = FirstBandCombo->currentIndex() + 1;
  P.AutoScalingLastBand = LastBandCombo->currentIndex() + 1;
  P.AutoScalingMinPercentage = static_cast<float>(MinPercentSpin->value());
  P.AutoScalingMaxPercentage = static_cast<float>(MaxPercentSpin->value());
}

// Must follow each addition to or removal from the list, because the rows hold copies of wall
// numbers and tags. Both models are reset, so selections and current rows are lost.
void TDefineGridForm::FillSurfaceGrids() {
  std::vector<TGridSurfaceTableModel::TRow> Possible, Selected;
  for (int32_t w : CandidateGridSurfaces(*LocalGridSurfacesList)) Possible.push_back({w, 0});
  for (int32_t i = 0; i < LocalGridSurfacesList->Count(); ++i) {
    const TGridRecord* R = LocalGridSurfacesList->Get(i);
    Selected.push_back({R->Data.SurfaceNumber, R->_tag});
  }
  PossibleModel->SetRows(std::move(Possible));
  SelectedModel->SetRows(std::move(Selected));
  for (QTableView* T : {PossibleTable, SelectedTable}) {
    const QHeaderView* H = T->horizontalHeader();
    // Fresh rows arrive in list order; sorting by the header's indicator restores the order the
    // user last chose.
    T->model()->sort(H->sortIndicatorSection(), H->sortIndicatorOrder());
  }
}

// Unchecks the action and clears the grid but leaves the 3D window open. It does nothing when no
// preview is showing, so it is cheap to call before any change.
void TDefineGridForm::KillPreview() {
  if (ShowGridAction == nullptr || !ShowGridAction->isChecked()) return;
  ShowGridAction->setChecked(false);
  if (FGridView) FGridView->KillGrid();
}

// Creates the preview window on first use and again after it has been closed; callers that must
// not open it test FGridView instead.
T_3DGridView* TDefineGridForm::GridView() {
  if (!FGridView) {
    auto* View = new T_3DGridView();
    View->setAttribute(Qt::WA_DeleteOnClose);
    View->EnableModellingOptions(true);
    View->_3DGrid->SetSeperatedReceivers(true);
    // The callback may be called after the form is gone, so it holds a guarded pointer rather than
    // a bare one.
    View->_3DGrid->OnSurfaceClicked = [Self = QPointer<TDefineGridForm>(this)](int32_t Surface) {
      if (Self) Self->HighlightSurfaceRow(Surface);
    };
    View->PageControl1->setTabVisible(1, false);
    View->PageControl1->setTabVisible(2, false);
    QMdiArea* Area = nullptr;
    // The view joins the form's own MDI area; a form standing alone passes a null area.
    if (auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget())) Area = Sub->mdiArea();
    ShowInMdiArea(Area, View);
    FGridView = View;
  }
  return FGridView;
}

// Puts the preview in the upper half and this form in the lower half of the area. Without an MDI
// area it only brings the preview forward.
void TDefineGridForm::ArrangeWindows() {
  auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  QMdiArea* Area = Sub != nullptr ? Sub->mdiArea() : nullptr;
  if (Area == nullptr) {
    GridView()->raise();
    return;
  }
  // Painting is held back until both windows are placed, so the steps in between do not flicker.
  // It must be switched on again before returning.
  Area->setUpdatesEnabled(false);
  const int H = Area->viewport()->height();
  const int W = Area->viewport()->width();
  Sub->showNormal();
  // With a height of 601 the form starts at row 300 and is 301 high, while the view takes the 300
  // rows above, so they meet without overlap.
  Sub->setGeometry(0, H - H / 2 - 1, W, H - H / 2);
  Sub->raise();
  T_3DGridView* View = GridView();
  if (auto* ViewSub = qobject_cast<QMdiSubWindow*>(View->parentWidget())) {
    ViewSub->showNormal();
    ViewSub->setGeometry(0, 0, W, H - H / 2 - 1);
    ViewSub->raise();
  }
  // Showing the preview made it the active child; the commands' keys belong to this window.
  Area->setActiveSubWindow(Sub);
  Area->setUpdatesEnabled(true);
}

// Acts on the action's check state, so callers set that first. Unchecked clears the grid, checked
// with an empty list unchecks itself with a beep, and otherwise the stored settings and the list
// go to the view.
void TDefineGridForm::ShowGrid() {
  // Drawing can lead back here, for instance through events handled meanwhile; the counter turns
  // such a nested call away.
  if (DrawGridRefCount != 0) return;
  ++DrawGridRefCount;
  if (!ShowGridAction->isChecked()) {
    if (FGridView) FGridView->KillGrid();
  } else if (LocalGridSurfacesList->Count() == 0) {
    ShowGridAction->setChecked(false);
    SignalBeep("Please select at least one grid surface!");
  } else {
    StoreGridSettings();
    // Groups count from 1, which leaves 0 free to mean all surfaces.
    GridView()->PreviewGrid(AllSurfacesRadio->isChecked() ? 0 : CurrentGroup(),
                            *LocalGridSurfacesList);
  }
  --DrawGridRefCount;
}

// Marks the table's current surface in the 3D view, or passes -1 when there is no current row. It
// never opens the view.
void TDefineGridForm::HighlightCurrent(QTableView* Table) {
  if (!FGridView) return;
  const QModelIndex I = Table->currentIndex();
  FGridView->HighlightSurface(I.isValid() ? I.data(WallRole).toInt() : -1);
}

// The triangle depends on the current row and the active table, which the model does not watch, so
// the header must be told to ask again. An empty table has no valid row range to report.
void TDefineGridForm::RefreshRowMark(QTableView* Table) {
  const int Rows = Table->model()->rowCount();
  if (Rows > 0) emit Table->model()->headerDataChanged(Qt::Vertical, 0, Rows - 1);
}

void TDefineGridForm::SetActiveSurfaceGrid(QTableView* Table) {
  // Set before the loop because MarkedRow compares against it: the refresh then removes the
  // triangle from one table and shows it in the other.
  ActiveTable = Table;
  for (QTableView* T : {PossibleTable, SelectedTable}) {
    // The box's margin makes up for the frame, so that the tables do not jump.
    constexpr int Bevel = 7, Margin = 4;
    const bool Active = T == Table;
    T->setFrameStyle(Active ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    T->setLineWidth(Active ? Bevel : 0);
    // The active table has a margin of 4 and a frame of 7, the other a margin of 11 and no frame,
    // so both contents start 11 pixels in.
    const int m = Active ? Margin : Margin + Bevel;
    T->parentWidget()->layout()->setContentsMargins(m, m, m, m);
    RefreshRowMark(T);
  }
  HighlightCurrent(Table);
}

// Refits the text columns when a viewport changes size and makes a table active when it gains
// focus. Events are only observed and go on to the base class.
bool TDefineGridForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::Resize)
    for (QTableView* T : {PossibleTable, SelectedTable})
      if (Watched == T->viewport()) FitTextColumns(T);
  if (Event->type() == QEvent::FocusIn && Watched != ActiveTable &&
      (Watched == PossibleTable || Watched == SelectedTable))
    SetActiveSurfaceGrid(static_cast<QTableView*>(Watched));
  return QWidget::eventFilter(Watched, Event);
}

void TDefineGridForm::AddSearchFooter(QTableView* Table) {
  // Both footers are given the same SearchString. Their names are what SearchFooter looks them up
  // by, so the two places must match.
  AddTableSearchFooter(Table,
                       Table == PossibleTable ? QStringLiteral("PossibleSearchFooter")
                                              : QStringLiteral("SelectedSearchFooter"),
                       &SearchString);
}

TSearchFooter* TDefineGridForm::SearchFooter(QTableView* Table) const {
  return findChild<TSearchFooter*>(Table == PossibleTable ? QStringLiteral("PossibleSearchFooter")
                                                    : QStringLiteral("SelectedSearchFooter"));
}

QLineEdit* TDefineGridForm::SearchEdit(QTableView* Table) const {
  TSearchFooter* Bar = SearchFooter(Table);
  return Bar ? Bar->Edit() : nullptr;
}

void TDefineGridForm::ShowSearchFooter() {
  // The room table is searched unless the Selected table is the active one and the room table does
  // not have the focus.
  QTableView* Table = PossibleTable->hasFocus() || ActiveTable != SelectedTable ? PossibleTable
                                                                                 : SelectedTable;
  SearchEdit(Table)->setText(SearchString);
  SearchFooter(Table)->Open();
}

// Called when a surface is clicked in the 3D view. The selected surfaces are searched before the
// candidates and the first match wins; a surface in neither table leaves the current rows alone.
void TDefineGridForm::HighlightSurfaceRow(int32_t Surface) {
  HideSearchFooters();
  for (QTableView* T : {SelectedTable, PossibleTable}) {
    const QAbstractItemModel* M = T->model();
    for (int r = 0; r < M->rowCount(); ++r) {
      if (M->index(r, 0).data(WallRole).toInt() != Surface) continue;
      // Changing the current row also runs the currentRowChanged handler, which updates the
      // highlight in the view and the row mark.
      T->selectionModel()->setCurrentIndex(
          M->index(r, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      T->scrollTo(M->index(r, 0));
      SetActiveSurfaceGrid(T);
      T->setFocus();
      return;
    }
  }
}

void TDefineGridForm::HideSearchFooters() {
  for (QTableView* T : {PossibleTable, SelectedTable}) SearchFooter(T)->hide();
}

bool TDefineGridForm::FindSurface(QTableView* Table, const QString& Text, bool Forward,
                                  bool FromCurrent) {
  return FindTableRow(Table, Text, Forward, FromCurrent);
}

namespace {

// After rows were taken out of a table its current row stays where it was, or moves up by the
// rows taken when it fell off the end.
void KeepCurrentRow(QTableView* T, const QModelIndex& Was, int Taken) {
  const int Rows = T->model()->rowCount();
  if (Rows == 0 || !Was.isValid()) return;
  // Was dates from before the refill, so only its numbers are used. With row 9 current out of 10
  // and 3 rows taken, 7 remain and 9 - 3 = 6 is the new last row; the clamp covers what is still
  // out of range.
  int Row = Was.row();
  if (Row >= Rows) Row -= Taken;
  Row = std::clamp(Row, 0, Rows - 1);
  T->selectionModel()->setCurrentIndex(T->model()->index(Row, std::max(0, Was.column())),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

}  // namespace

// Adds the marked candidates to the list at the default height. The row numbers stay valid through
// the loop because the model is refilled only afterwards.
void TDefineGridForm::SelectSurfaces() {
  KillPreview();
  if (PossibleModel->rowCount() == 0) return;
  const double h = UserUnitToMetres(ReceiverHeightSpin->value());
  const std::vector<int> Chosen = SelectedRows(PossibleTable);
  // Noted before the refill, whose model reset clears the current row.
  const QModelIndex Was = PossibleTable->currentIndex();
  for (int r : Chosen)
    SelectGridSurface(*LocalGridSurfacesList, PossibleModel->Rows[static_cast<std::size_t>(r)].Wall,
                      h);
  StoreGridSettings();
  FillSurfaceGrids();
  KeepCurrentRow(PossibleTable, Was, static_cast<int>(Chosen.size()));
  // When no candidates are left, the focus moves to the other table so that the keyboard still has
  // rows to act on.
  QTableView* Active = PossibleModel->rowCount() == 0 ? SelectedTable : PossibleTable;
  SetActiveSurfaceGrid(Active);
  Active->setFocus();
}

void TDefineGridForm::DeselectSurfaces() {
  KillPreview();
  // Tags are collected before anything is deleted: Selected rows find their records by tag, and
  // deleting shifts the positions in the list.
  std::vector<int32_t> Tags;
  for (int r : SelectedRows(SelectedTable))
    Tags.push_back(SelectedModel->Rows[static_cast<std::size_t>(r)].Tag);
  const QModelIndex Was = SelectedTable->currentIndex();
  for (int32_t Tag : Tags) LocalGridSurfacesList->DeleteTaggedItem(Tag);
  StoreGridSettings();
  FillSurfaceGrids();
  KeepCurrentRow(SelectedTable, Was, static_cast<int>(Tags.size()));
  QTableView* Active = SelectedModel->rowCount() == 0 ? PossibleTable : SelectedTable;
  SetActiveSurfaceGrid(Active);
  Active->setFocus();
}

// Switches to an exclusive horizontal grid, then searches for surfaces and previews them. The
// settings are changed even when the search is refused because surfaces are already selected.
void TDefineGridForm::AutoGridDetection() {
  FFilling = true;
  HorizontalCheck->setChecked(true);
  ExclusiveCheck->setChecked(true);
  VerticalXCheck->setChecked(false);
  VerticalYCheck->setChecked(false);
  // With the handlers muted, the four boxes are stored and the tables rebuilt once below instead
  // of once for each box.
  FFilling = false;
  StoreGridSettings();
  FillSurfaceGrids();
  if (LocalGridSurfacesList->Count() > 0) {
    ShowMessageDlg(AutoGridMessage(TAutoGridResult::agrListNotEmpty), TMsgDlgType::mtError, mbOK);
    return;
  }
  KillPreview();
  // The source and receiver list and the material list are closed first, so that their changes
  // reach the room before the surfaces are looked for.
  CloseSourceListWindows();
  CloseMaterialWindows();
  // Collected only after the windows have closed, since their changes can alter which surfaces
  // qualify.
  std::vector<int32_t> Candidates = CandidateGridSurfaces(*LocalGridSurfacesList);
  const TAutoGridResult Result = AutoDetectGridSurfaces(
      *LocalGridSurfacesList, Candidates, UserUnitToMetres(ReceiverHeightSpin->value()));
  FillSurfaceGrids();
  SelectedTable->sortByColumn(TGridSurfaceTableModel::SelDepth, Qt::AscendingOrder);
  if (Result != TAutoGridResult::agrFound) {
    ShowMessageDlg(AutoGridMessage(Result), TMsgDlgType::mtError, mbOK);
    return;
  }
  // Checking the action by code does not run it, hence the explicit call that follows.
  ShowGridAction->setChecked(true);
  ShowGrid();
}

void TDefineGridForm::CloseSourceListWindows() {
  // The list lives in a library above this one: it is known by its class name. A list that
  // refuses to close (one of its dialogs is open) stays.
  std::vector<QPointer<QWidget>> Lists;
  for (QWidget* W : QApplication::allWidgets())
    if (W->inherits("telvo::TSourceListDlg")) Lists.emplace_back(W);
  // The lists are gathered first and held by guarded pointers, because closing one handles events
  // that may destroy others.
  for (const QPointer<QWidget>& W : Lists) {
    if (!W) continue;
    if (auto* Sub = qobject_cast<QMdiSubWindow*>(W->parentWidget()))
      Sub->close();
    else
      W->close();
    QApplication::processEvents();
  }
}

// SetCurrentGroup takes down a preview drawn for the old group and unchecks the action; when
// surfaces are shown by group it is therefore checked again and drawn for the new one.
void TDefineGridForm::StepGroup(int32_t Group) {
  SetCurrentGroup(Group);
  if (SelectedGroupRadio->isChecked()) {
    ShowGridAction->setChecked(true);
    ShowGrid();
  }
  SelectedTable->setFocus();
}

void TDefineGridForm::NextGroup() { StepGroup(NextGridGroup(CurrentGroup())); }
void TDefineGridForm::PreviousGroup() { StepGroup(PreviousGridGroup(CurrentGroup())); }

void TDefineGridForm::GroupChanged() {
  GroupNameEdit->setText(QString::fromStdString(LocalGridSurfacesList->GetGroupString(CurrentGroup())));
  // A preview of all surfaces does not depend on the current group, so it may stay.
  if (SelectedGroupRadio->isChecked()) KillPreview();
  SelectedModel->GroupChanged();
}

void TDefineGridForm::DisplayModeChanged() {
  const bool ByGroup = SelectedGroupRadio->isChecked();
  for (QWidget* W : std::initializer_list<QWidget*>{GroupCombo, GroupNameEdit}) {
    W->setVisible(ByGroup);
    W->setEnabled(ByGroup);
  }
  // Done before the widths are worked out below, since FitTextColumns counts visible columns only.
  SelectedTable->setColumnHidden(TGridSurfaceTableModel::SelGroup, !ByGroup);
  for (QTableView* T : {SelectedTable, PossibleTable}) {
    T->resizeColumnsToContents();
    FitTextColumns(T);
  }
  // Ends here while the window is being built, and with an empty list, for which ShowGrid would
  // beep. In all other cases switching the mode draws the preview, even if it was off.
  if (ShowGridAction == nullptr || LocalGridSurfacesList->Count() == 0) return;
  ShowGridAction->setChecked(true);
  ShowGrid();
}

void TDefineGridForm::DefineGroupsFromLayers() {
  // The qualifier selects the free function; the unqualified name would find this method. Nothing
  // is refreshed only when it returns 0 and there is at most one layer.
  if (telvo::DefineGroupsFromLayers(*LocalGridSurfacesList) == 0 &&
      (LayerList == nullptr || LayerList->Count() <= 1))
    return;
  AllSurfacesRadio->setChecked(true);
  GroupChanged();
}

// Writes to the records directly, past setData and its OnEdited call, so the preview is removed
// and the cells are announced as changed by hand.
void TDefineGridForm::AssignDefaultDistance() {
  KillPreview();
  const auto h = static_cast<float>(UserUnitToMetres(ReceiverHeightSpin->value()));
  for (int r : SelectedRows(SelectedTable)) SelectedModel->Record(r)->Data.Height = h;
  if (SelectedModel->rowCount() > 0)
    emit SelectedModel->dataChanged(SelectedModel->index(0, 0),
                                    SelectedModel->index(SelectedModel->rowCount() - 1, 9));
}

// Keeps the first band at or below the last by moving the one the user did not touch. With 250 as
// last band, choosing 1000 as first moves the last to 1000 too.
void TDefineGridForm::BandChanged(bool FirstChanged) {
  if (FFilling || FirstBandCombo->currentIndex() <= LastBandCombo->currentIndex()) return;
  // Moving the other combo sends its own signal, which would come back here; the flag ends that
  // call at once.
  FFilling = true;
  if (FirstChanged)
    LastBandCombo->setCurrentIndex(FirstBandCombo->currentIndex());
  else
    FirstBandCombo->setCurrentIndex(LastBandCombo->currentIndex());
  FFilling = false;
  SignalBeep("First band must not be above the last band");
}

bool TDefineGridForm::SaveIfChanged() {
  // The controls are stored first so that the comparison includes values the list has not received
  // yet.
  StoreGridSettings();
  return SaveGridDefinitionIfChanged(*LocalGridSurfacesList);
}

void TDefineGridForm::closeEvent(QCloseEvent* Event) {
  SaveIfChanged();
  // The preview's frame goes with it: closing the view alone left an empty frame in the area.
  if (FGridView) {
    if (auto* ViewSub = qobject_cast<QMdiSubWindow*>(FGridView->parentWidget()))
      ViewSub->close();
    else
      FGridView->close();
  }
  // Cleared already at closing, as the deletion may come later; until then OpenDefineGridWindow
  // would otherwise raise a form that is going away.
  if (OpenForm == this) OpenForm = nullptr;
  Event->accept();
}

TDefineGridForm* OpenDefineGridWindow(QMdiArea* Area) {
  // Registers the closing function each time, so other code can have this window closed without
  // knowing the form.
  SetGridDefinitionWindowsCloser(&CloseDefineGridWindows);
  if (OpenForm != nullptr) {
    OpenForm->raise();
    OpenForm->ArrangeWindows();
    return OpenForm;
  }
  auto* Form = new TDefineGridForm();
  Form->setAttribute(Qt::WA_DeleteOnClose);
  OpenForm = Form;
  // The form must be in its sub-window before it is arranged, because ArrangeWindows finds the
  // area through the form's parent.
  ShowInMdiArea(Area, Form, QSize(1000, 420));
  Form->ArrangeWindows();
  return Form;
}

void CloseDefineGridWindows() {
  if (OpenForm == nullptr) return;
  // A sub-window closes its form first, which saves.
  auto* Sub = qobject_cast<QMdiSubWindow*>(OpenForm->parentWidget());
  if (Sub != nullptr)
    Sub->close();
  else
    OpenForm->close();
  // Handles the events the closing has queued before the caller goes on.
  QApplication::processEvents();
}

}  // namespace telvo
