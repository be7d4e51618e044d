// The modeller's tables as editors: the cell editors of each column, what an edit or a check box
// changes in the model, the layer commands, the plane and height switches and the boxes' heights.

#include <QAbstractItemModel>
#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QItemSelectionModel>
#include <QTableView>

#include <algorithm>
#include <cmath>

#include "core/MessageDlg.h"
#include "formvale/ui/FormvaleIcons.h"
#include "formvale/ui/ModellerTableModel.h"
#include "formvale/ui/TelvoModellerUnit.h"
#include "core/ui/UiHelpers.h"

namespace telvo::formvale {

namespace {

// A spin box whose Page keys step by the page step rather than by ten steps.
class TPagedSpinBox : public QDoubleSpinBox {
 public:
  TPagedSpinBox(QWidget* Parent, double PageStep) : QDoubleSpinBox(Parent), FPageStep(PageStep) {}

 protected:
  void keyPressEvent(QKeyEvent* Event) override {
    const int Sign = Event->key() == Qt::Key_PageUp ? 1 : Event->key() == Qt::Key_PageDown ? -1 : 0;
    if (Sign == 0 || singleStep() <= 0) return QDoubleSpinBox::keyPressEvent(Event);
    // stepBy counts in single steps, so a page of 1 with steps of 0.1 becomes 10, and a page of 5
    // with steps of 1 becomes 5. Rounding keeps an inexact quotient from losing a step.
    stepBy(Sign * static_cast<int>(std::lround(FPageStep / singleStep())));
    Event->accept();
  }

 private:
  double FPageStep;
};

// The number spinners of the tables.
class TSpinDelegate : public QStyledItemDelegate {
 public:
  TSpinDelegate(QObject* Parent, int Decimals, double Min, double Max, double Step, double PageStep)
      : QStyledItemDelegate(Parent), FDecimals(Decimals), FMin(Min), FMax(Max), FStep(Step), FPage(PageStep) {}

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* E = new TPagedSpinBox(Parent, FPage);
    E->setDecimals(FDecimals);
    E->setRange(FMin, FMax);
    E->setSingleStep(FStep);
    E->setAlignment(Qt::AlignRight);
    E->setFrame(false);
    return E;
  }
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
    // A text that is no number reads as 0, and the box moves it into its range, so it becomes 1
    // where the minimum is 1.
    static_cast<QDoubleSpinBox*>(Editor)->setValue(Index.data().toString().toDouble());
  }
  void setModelData(QWidget* Editor, QAbstractItemModel* M, const QModelIndex& Index) const override {
    auto* E = static_cast<QDoubleSpinBox*>(Editor);
    // Takes in digits still being typed, without which value() could give the number from before
    // them.
    E->interpretText();
    M->setData(Index, QString::number(E->value(), 'f', FDecimals));
  }

 private:
  int FDecimals;
  double FMin, FMax, FStep, FPage;
};

// A drop-down list whose items are read each time it opens. With NoListOnDoubleClick a double
// click opens no list, as it has a command of its own there.
class TListDelegate : public QStyledItemDelegate {
 public:
  TListDelegate(QObject* Parent, std::function<QStringList()> Items, bool NoListOnDoubleClick = false)
      : QStyledItemDelegate(Parent), FItems(std::move(Items)), FNoListOnDoubleClick(NoListOnDoubleClick) {}

  bool editorEvent(QEvent* Event, QAbstractItemModel* M, const QStyleOptionViewItem& Option,
                   const QModelIndex& Index) override {
    if (FNoListOnDoubleClick && Event && Event->type() == QEvent::MouseButtonDblClick) return true;
    return QStyledItemDelegate::editorEvent(Event, M, Option, Index);
  }

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* E = new QComboBox(Parent);
    E->addItems(FItems());
    return E;
  }
  void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
    auto* E = static_cast<QComboBox*>(Editor);
    // findText gives -1 for a text not in the list, which would leave the box blank; the first
    // entry is chosen instead.
    E->setCurrentIndex(std::max(0, E->findText(Index.data().toString())));
  }
  void setModelData(QWidget* Editor, QAbstractItemModel* M, const QModelIndex& Index) const override {
    M->setData(Index, static_cast<QComboBox*>(Editor)->currentText());
  }

 private:
  std::function<QStringList()> FItems;
  bool FNoListOnDoubleClick;
};

// The order matters: LayerAdvStringGridEditCellDone uses a place up to 7 as an index into
// LayerColours and takes a higher one for the added last entry.
QStringList ColorList() {
  QStringList L;
  for (const TLayerColour& C : LayerColours) L << QString::fromUtf8(C.Name);
  return L << QStringLiteral("Costum");
}

TColor FromQColor(const QColor& C) {
  // Red goes in the lowest byte and blue in the third, so red 255, green 128 and blue 0 give 255 +
  // 128 * 256 = 33023. Transparency is dropped.
  return static_cast<TColor>(C.red()) | (static_cast<TColor>(C.green()) << 8) | (static_cast<TColor>(C.blue()) << 16);
}

}  // namespace

// The place in this list is the layer number stored in a surface. The leading number keeps entries
// apart when names repeat, as in "1 Wall" and "2 Wall", so a search by text finds the right layer.
QStringList SurfaceLayerStringList(const TExtrusionModel& Model) {
  QStringList L;
  for (std::size_t I = 0; I < Model.Layers.size(); ++I) L << QString::number(I + 1) + " " + Q(Model.Layers[I].Name);
  return L;
}

// Kind is 0 for surfaces, 1 for points and anything else for layers. The model is handed back
// through the reference and belongs to the form, while the table belongs to Owner.
QTableView* TForm1::MakeTable(QWidget* Owner, const char* Name, TModellerTableModel*& Model, int Kind) {
  using K = TModellerTableModel::TKind;
  Model = new TModellerTableModel(this, Kind == 0 ? K::Surfaces : Kind == 1 ? K::Points : K::Layers);
  auto* T = new QTableView(Owner);
  T->setObjectName(QString::fromUtf8(Name));
  T->setModel(Model);
  T->verticalHeader()->hide();
  T->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                     QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
  T->setSelectionMode(QAbstractItemView::SingleSelection);
  T->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  return T;
}

void TForm1::RefreshPointMarks() { PointModel->Refresh(); }

// Qt does not take ownership of column delegates, so each gets its table as parent. The column
// numbers here must match those of the model's readers and the edit handlers.
void TForm1::SetUpTableEditing() {
  auto* S = SurfaceAdvStringGrid;
  auto* Number = new TSpinDelegate(S, 2, -1000000, 1000000, 0.1, 1);
  auto* Whole = new TSpinDelegate(S, 0, 1, 100, 1, 5);
  for (int C : {3, 4, 8, 10, 12}) S->setItemDelegateForColumn(C, Number);
  for (int C : {7, 9, 11}) S->setItemDelegateForColumn(C, Whole);
  S->setItemDelegateForColumn(2, new TListDelegate(S, [this] { return SurfaceLayerStringList(Model); }));
  PointAdvStringGrid->setItemDelegateForColumn(2, new TSpinDelegate(PointAdvStringGrid, 3, -10000, 10000, 0.1, 1));
  // A double click on a colour opens the colour dialog rather than the list of names.
  LayerAdvStringGrid->setItemDelegateForColumn(4, new TListDelegate(LayerAdvStringGrid, ColorList, true));
  for (QTableView* T : {SurfaceAdvStringGrid, PointAdvStringGrid, LayerAdvStringGrid}) {
    // A click on a row number selects that row.
    connect(T, &QTableView::clicked, this, [T](const QModelIndex& Index) {
      if (Index.column() == 0) SetCurrentCell(T, Index.row(), 0);
    });
  }
  connect(LayerAdvStringGrid, &QTableView::doubleClicked, this, [this](const QModelIndex& Index) {
    if (Index.column() == 4) SelectColorActionExecute(Index.row());
  });
}

void TForm1::SelectColorActionExecute(int Row) {
  if (Row < 0 || static_cast<std::size_t>(Row) >= Model.Layers.size()) return;
  TLayer& Layer = Model.Layers[static_cast<std::size_t>(Row)];
  const QColor C = QColorDialog::getColor(ToQColor(Layer.Info.Color), this);
  if (!C.isValid()) return;
  Layer.Info.Color = FromQColor(C);
  FillLayerGrid();
  FillSurfaceGrid();
  Repaint();
}

int CurrentRow(const QTableView* T) { return T->currentIndex().row(); }

// Row counts from 0. One outside the table clears the current cell rather than moving to the
// nearest row, while a column is brought into range. Callers that want the nearest row clamp it
// first.
void SetCurrentCell(QTableView* T, int Row, int Col) {
  QAbstractItemModel* M = T->model();
  if (Row < 0 || Row >= M->rowCount()) {
    T->selectionModel()->clearCurrentIndex();
    return;
  }
  T->setCurrentIndex(M->index(Row, std::clamp(Col, 0, M->columnCount() - 1)));
}

void TForm1::FillLayerGrid() {
  // Blocks the selection model's signals so that putting the cell back is not taken for a move by
  // the user.
  const QSignalBlocker Block(LayerAdvStringGrid->selectionModel());
  LayerModel->Refresh();
  SetCurrentCell(LayerAdvStringGrid, std::clamp(static_cast<int>(Model.CurrentLayer), 0, LayerModel->rowCount() - 1), 0);
}

// The current cell is read before Refresh, which may reset the model and lose it. Signals are
// blocked only within the inner block, and the points are filled after it because they belong to
// the surface that is then selected.
void TForm1::FillSurfaceGrid() {
  auto* T = SurfaceAdvStringGrid;
  const int Current = CurrentRow(T);
  const int Col = std::max(0, T->currentIndex().column());
  {
    const QSignalBlocker Block(T->selectionModel());
    SurfaceModel->Refresh();
    const int Rows = SurfaceModel->rowCount();
    // Set for every row each time, since a row hidden earlier must come back once its layer is
    // active again.
    for (int R = 0; R < Rows; ++R) T->setRowHidden(R, !Model.IsSurfaceLayerActive(static_cast<std::size_t>(R)));
    SetCurrentCell(T, std::clamp(Current, 0, Rows - 1), Col);
  }
  FillPointGrid(SelectedSurface() + 1);
}

// SurfaceRow counts from 1 and is stored before Refresh, because the model finds its row count and
// values through it. The current row is kept where possible: row 5 with a new surface of 3 points
// ends on row 2, counted from 0, and no current row becomes row 0.
void TForm1::FillPointGrid(int SurfaceRow) {
  auto* T = PointAdvStringGrid;
  const QSignalBlocker Block(T->selectionModel());
  const int Current = CurrentRow(T);
  const int Col = std::max(0, T->currentIndex().column());
  PointGridSurface = SurfaceRow;
  PointModel->Refresh();
  SetCurrentCell(T, std::clamp(Current, 0, PointModel->rowCount() - 1), Col);
}

// Surface counts from 0 here, unlike the rows the edit handlers get. One count above 1 among the
// three is enough to show the action.
void TForm1::UpdateExplodeVisible(int Surface) {
  if (Surface < 0 || static_cast<std::size_t>(Surface) >= Model.Surfaces.size()) return;
  const TProperties& P = Model.Surfaces[static_cast<std::size_t>(Surface)].Properties;
  ExplodeAction->setVisible(P.N1 > 1 || P.N2 > 1 || P.N3 > 1);
}

// Row counts from 1. The text is parsed once for all columns, and the two helpers write only if
// that worked, so a wrong number leaves the field alone.
void TForm1::SurfaceAdvStringGridEditCellDone(int Row, int Col, const QString& Text) {
  if (Row < 1 || static_cast<std::size_t>(Row) > Model.Surfaces.size()) return;
  TSurface& S = Model.Surfaces[static_cast<std::size_t>(Row - 1)];
  TProperties& P = S.Properties;
  bool Ok = true;
  const double V = Text.toDouble(&Ok);
  const auto Whole = [&](int32_t& Field) {
    // Rounds and then limits: 2.6 becomes 3, 0 becomes 1 and 250 becomes 100.
    if (Ok) Field = std::clamp(static_cast<int32_t>(std::lround(V)), 1, 100);
  };
  const auto Number = [&](float& Field) {
    if (Ok) Field = static_cast<float>(V);
  };
  switch (Col) {
    case 1: S.Description = Text.toStdString(); break;
    case 2: {
      const auto I = SurfaceLayerStringList(Model).indexOf(Text);
      if (I >= 0) P.LayerNo = static_cast<int32_t>(I);
      break;
    }
    case 3: Number(P.Extrusion); break;
    case 4:
      if (Ok) SetHeightFromColumn(P, V, RelativeHeight);
      break;
    case 7: Whole(P.N1); break;
    case 8: Number(P.d1); break;
    case 9: Whole(P.N2); break;
    case 10: Number(P.d2); break;
    case 11: Whole(P.N3); break;
    case 12: Number(P.d3); break;
    default: return;
  }
  HasBeenModified = true;
  UpdateExplodeVisible(Row - 1);
  // The cell shows what the model now holds (a wrong number goes back to the old value).
  FillSurfaceGrid();
  if (Col != 1) Repaint();
}

void TForm1::SurfaceAdvStringGridCheckBoxClick(int Row, int Col, bool Checked) {
  if (Row < 1 || static_cast<std::size_t>(Row) > Model.Surfaces.size()) return;
  TSurface& S = Model.Surfaces[static_cast<std::size_t>(Row - 1)];
  switch (Col) {
    case 5: S.Properties.Bottom = Checked; break;
    case 6: S.Properties.Top = Checked; break;
    case 13:
      // A surface without points cannot be protected.
      if (!S.Points.empty() || !Checked) S.Properties.Locked = Checked;
      break;
    default: return;
  }
  HasBeenModified = true;
  FillSurfaceGrid();
  Repaint();
}

// Row counts from 1. A row outside the list, such as 0, skips the block but still reaches
// FillPointGrid, which then shows the empty row.
void TForm1::SurfaceRowChanged(int Row) {
  if (Row >= 1 && static_cast<std::size_t>(Row) <= Model.Surfaces.size()) {
    const TSurface& S = Model.Surfaces[static_cast<std::size_t>(Row - 1)];
    {
      const QSignalBlocker Block(LayerAdvStringGrid);
      SetCurrentCell(LayerAdvStringGrid, S.Properties.LayerNo, std::max(0, LayerAdvStringGrid->currentIndex().column()));
    }
    UpdateExplodeVisible(Row - 1);
    SetInEditMode(S.Points.size() <= 1);
    Repaint();
  }
  FillPointGrid(Row);
}

void TForm1::PointAdvStringGridEditCellDone(int Row, int Col, const QString& Text) {
  const int S = SelectedSurface();
  if (Model.Surfaces.empty()) return;
  auto& Pts = Model.Surfaces[static_cast<std::size_t>(S)].Points;
  if (Row < 1 || static_cast<std::size_t>(Row) > Pts.size() || (Col != 1 && Col != 2)) return;
  bool Ok = true;
  const float V = Text.toFloat(&Ok);
  if (Ok) {
    (Col == 1 ? Pts[static_cast<std::size_t>(Row - 1)].x : Pts[static_cast<std::size_t>(Row - 1)].y) = V;
    HasBeenModified = true;
  }
  FillPointGrid(S + 1);
  Repaint();
}

void TForm1::PointAdvStringGridCheckBoxClick(int Row, int Col, bool Checked) {
  const int S = SelectedSurface();
  if (Model.Surfaces.empty()) return;
  auto& Pts = Model.Surfaces[static_cast<std::size_t>(S)].Points;
  if (Col != 3 || Row < 1 || static_cast<std::size_t>(Row) > Pts.size()) return;
  Pts[static_cast<std::size_t>(Row - 1)].ExtrusionSurface = Checked;
  HasBeenModified = true;
  Repaint();
}

void TForm1::LayerAdvStringGridCheckBoxClick(int Row, int Col, bool Checked) {
  const int L = Row - 1;
  if (L < 0 || static_cast<std::size_t>(L) >= Model.Layers.size()) return;
  if (Col == 1) {
    // Clearing the box changes nothing in the model, and the refill checks it again: in this table
    // a layer stops being current only when another is chosen.
    if (Checked) {
      SetCurrentLayer(Model, L, SelectedSurface());
      HasBeenModified = true;
    }
    FillLayerGrid();
    FillSurfaceGrid();
    Repaint();
  } else if (Col == 3) {
    if (L == Model.CurrentLayer && !Checked) {
      FillLayerGrid();  // the box is checked again
      ShowMessageDlg(CannotDeactivateText, TMsgDlgType::mtError, mbOK);
      return;
    }
    Model.Layers[static_cast<std::size_t>(L)].Info.Active = Checked;
    HasBeenModified = true;
    FillSurfaceGrid();  // hides the rows of inactive layers
    Repaint();
  }
}

void TForm1::LayerAdvStringGridEditCellDone(int Row, int Col, const QString& Text) {
  const int L = Row - 1;
  if (L < 0 || static_cast<std::size_t>(L) >= Model.Layers.size()) return;
  TLayer& Layer = Model.Layers[static_cast<std::size_t>(L)];
  if (Col == 2) {
    Layer.Name = Text.toStdString();
    // While the model holds a single surface with at most one point, that surface takes the
    // layer's new name as its description.
    if (Model.Surfaces.size() == 1 && Model.Surfaces[0].Points.size() <= 1) Model.Surfaces[0].Description = Layer.Name;
  } else if (Col == 4) {
    const auto I = ColorList().indexOf(Text);
    // Past the table colours comes the entry that opens the dialog. Cancelling it keeps the old
    // colour, as does a text not found in the list.
    if (I > 7) {
      const QColor C = QColorDialog::getColor(ToQColor(Layer.Info.Color), this);
      if (C.isValid()) Layer.Info.Color = FromQColor(C);
    } else if (I >= 0) {
      Layer.Info.Color = LayerColours[static_cast<std::size_t>(I)].Color;
    }
  } else {
    return;
  }
  HasBeenModified = true;
  FillLayerGrid();
  FillSurfaceGrid();
  Repaint();
}

void TForm1::AddLayerActionExecute() {
  SetInEditMode(false);
  AddLayer(Model, SelectedSurface());
  HasBeenModified = true;
  FillLayerGrid();
  FillSurfaceGrid();
  // Comes after FillLayerGrid, which puts the cell on the current layer and would undo this move.
  SetCurrentCell(LayerAdvStringGrid, LayerModel->rowCount() - 1, 0);
  ResizeEditorPanels();
  SetInEditMode(true);
  Repaint();
}

void TForm1::DeleteLayerActionExecute() {
  // One more than the row, so that having no current cell gives 0 and is caught by the test below.
  const int R = CurrentRow(LayerAdvStringGrid) + 1;
  if (R < 1 || static_cast<std::size_t>(R) > Model.Layers.size()) return;
  // The question is asked only if there are several surfaces and some lie on this layer, for
  // instance "Layer 2 contains 3 surfaces". Any answer but yes leaves with the model untouched.
  if (Model.Surfaces.size() > 1) {
    const int J = SurfacesOnLayer(Model, R - 1);
    if (J > 0 && ShowMessageDlg("Layer " + std::to_string(R) + " contains " + std::to_string(J) +
                                    " surfaces which will be deleted with the layer - delete layer?",
                                TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
      return;
  }
  DeleteLayer(Model, R - 1);
  HasBeenModified = true;
  FillLayerGrid();
  FillSurfaceGrid();
  ResizeEditorPanels();
  Repaint();
}

// Also run by RelativeHeightActionExecute. FillSurfaceGrid goes on to FillPointGrid, so the
// headings of both tables are renewed.
void TForm1::CrossSectionRadioGroupClick() {
  // The models read their headings from the plane and the kind of heights.
  FillSurfaceGrid();
  AutoScaleDrawing(false);
  Repaint();
}

void TForm1::RelativeHeightActionExecute() {
  // Flipped first, because the icon, the headings and the height column all read the flag. The
  // stored surfaces are not changed here.
  RelativeHeight = !RelativeHeight;
  RelativeHeightAction->setIcon(ExtrusionIcon(RelativeHeight));
  CrossSectionRadioGroupClick();
}

void TForm1::ResizeEditorPanels() {
  // The tables show this many rows; their boxes follow with what else they hold.
  const auto Fit = [](QTableView* T, int Small, int Rows, int Cap) {
    const int H = T->verticalHeader()->defaultSectionSize();
    const int R = T->model()->rowCount() + 1;  // with the heading row
    // R includes the heading row. For the surface table, with 5, 3 and 6, two surfaces give R = 3
    // and the fixed 3 lines, four give R = 5 and 4 lines, and twenty are held at 6 - 1 = 5 lines.
    const int Lines = R < Small ? Rows : std::min(R, Cap) - 1;
    // Leaves room for the heading, both frame edges and a horizontal scroll bar, so that the bar
    // does not take the place of a row when it appears.
    const int Extra = T->horizontalHeader()->sizeHint().height() + 2 * T->frameWidth() +
                      T->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    T->setFixedHeight(H * Lines + Extra);
  };
  Fit(SurfaceAdvStringGrid, 5, 3, 6);
  Fit(PointAdvStringGrid, 3, 1, 5);
  Fit(LayerAdvStringGrid, 4, 2, 7);
}

}  // namespace telvo::formvale
