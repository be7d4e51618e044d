/*
 * Edits a multi-surface source as two lists, one of the surfaces it radiates from and one of the
 * rest. MoveRows shifts rows between them, and a move, a data change in the selected list or a new
 * radiation type leads to SendDrawInfo, which rebuilds the draw data from the selected rows,
 * recalculates the power and updates the 3-D view. FActiveSide is the list that carries the row
 * arrow, and ActivateSide keeps frames, headers and arrows in step with it. The lists are the
 * working state; StoreFields writes them back to the source.
 */
#include "sources/ui/MultiSurfaceSourceEditDlg.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

#include "core/ui/UiHelpers.h"
#include "sources/SourceKinds.h"
#include "sources/ui/EditorFrames.h"
#include "sources/ui/SourceEditView.h"
#include "sources/ui/SurfaceList.h"
#include "views/ui/SourcesEdit.h"

namespace telvo {

TMultiSurfaceSourceEditDlg::TMultiSurfaceSourceEditDlg(QWidget* Parent) : TLevelSourceEditor(Parent) {
  setObjectName(QStringLiteral("TMultiSurfaceSourceEditDlg"));
  setWindowTitle(QStringLiteral("Multi surface source Editor"));
  QMenu* M = nullptr;
  QVBoxLayout* Box = NewSurfaceFrame(QStringLiteral("Multi surface Source Editor"), MenuBar, M);
  ToolBar = new QToolBar(this);
  ToolBar->setOrientation(Qt::Vertical);
  std::map<QString, QAction*> Named;
  // One action serves both the menu and the tool bar, so its shortcut, tool tip and handler are
  // set in one place.
  const auto Add = [this, M, &Named](const char* Name, const char* Caption, const QKeySequence& Key, auto Handler) {
    QAction* A = AddNamedMenuItem(this, Named, M, Name, Caption, Key);
    connect(A, &QAction::triggered, this, Handler);
    ToolBar->addAction(A);
    return A;
  };
  SelectSurfaceAction = Add("SelectSurfaceAction", "Select surface", QKeySequence(Qt::Key_Insert),
                            [this] { SelectSurfaceActionExecute(); });
  DeselectSurfaceAction = Add("DeselectSurfaceAction", "Deselect surface", QKeySequence(Qt::Key_Delete),
                              [this] { DeselectSurfaceActionExecute(); });
  InvertNormalAction = Add("InvertNormalAction", "Invert Normal", QKeySequence(Qt::CTRL | Qt::Key_I),
                           [this] { InvertNormalActionExecute(); });
  InvertNormalAction->setToolTip(QStringLiteral("Invert normal"));
  SearchAction = Add("SearchAction", "Search for surface", QKeySequence(Qt::Key_F3), [this] { SearchActionExecute(); });
  // setShortcuts replaces the key given to Add, so F3 has to be listed again next to Ctrl+F.
  SearchAction->setShortcuts({QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_F)});

  auto* Top = new QHBoxLayout;
  Top->addWidget(new QLabel(QStringLiteral("Description"), this));
  DescriptionAdvEdit = new QLineEdit(this);
  Top->addWidget(DescriptionAdvEdit, 1);
  Box->addLayout(Top);

  auto* Lists = new QHBoxLayout;
  Lists->addWidget(ToolBar);
  auto* Split = new QSplitter(Qt::Horizontal, this);
  Lists->addWidget(Split, 1);
  Box->addLayout(Lists, 1);
  const auto Panel = [Split](const char* Caption, TSurfaceList* List) {
    auto* F = new QFrame(Split);
    auto* L = new QVBoxLayout(F);
    L->setContentsMargins(2, 2, 2, 2);
    L->addWidget(new QLabel(QString::fromLatin1(Caption), F));
    // The lists are created with the dialog as parent and move into their frame here. The frames
    // are children of the splitter, so the order of the two Panel calls decides which list stands
    // on the left.
    List->setParent(F);
    List->Table->setMinimumHeight(60);
    L->addWidget(List, 1);
    return F;
  };
  using C = TSurfaceListModel;
  PossibleAdvStringGrid =
      new TSurfaceList({C::colNumber, C::colItemNo, C::colDescription, C::colLayer, C::colArea}, true, this);
  SelectedAdvStringGrid = new TSurfaceList(
      {C::colNumber, C::colItemNo, C::colDescription, C::colLayer, C::colOrientation, C::colArea}, true, this);
  FPossiblePanel = Panel("Room surfaces", PossibleAdvStringGrid);
  FSelectedPanel = Panel("Selected surfaces", SelectedAdvStringGrid);
  Box->addWidget(NewLevelGroup(this, QStringLiteral("dB /m\u00B2")));
  // The reverse of the surface source editor's steps.
  GaindBAdvSpinEdit->setSingleStep(10);

  for (TSurfaceList* L : {PossibleAdvStringGrid, SelectedAdvStringGrid}) {
    connect(L, &TSurfaceList::Entered, this, [this, L] {
      if (FActiveSide != L) ActivateSide(L);
    });
    connect(L, &TSurfaceList::CurrentRowChanged, this, [this, L](int Row) {
      // Row -1 takes the arrow away, so the inactive list shows none even when its cursor moves.
      // The highlight in the view follows a cursor move in either list.
      L->Model->SetArrowRow(L == FActiveSide ? Row : -1);
      if (Row >= 0) HighlightCurrent(L);
    });
  }
  connect(SelectedAdvStringGrid->Model, &QAbstractItemModel::dataChanged, this, [this] { SendDrawInfo(); });
  connect(RadiationTypeComboBox, &QComboBox::activated, this, [this] { SendDrawInfo(); });
  ActivateSide(PossibleAdvStringGrid);
  resize(900, 430);
}

TMultiSurfaceSourceEditDlg::~TMultiSurfaceSourceEditDlg() = default;

TMultiSurfaceSourceObj* TMultiSurfaceSourceEditDlg::AMultiSurfaceSourceObj() const {
  return static_cast<TMultiSurfaceSourceObj*>(SourceObj.get());
}

void TMultiSurfaceSourceEditDlg::SetData(TSourceEditorOwner* AOwnerHandle, T_3DSourceEditView* A3dSourceHandle,
                                         int32_t SourceNumber, bool ASourceIsNew,
                                         TconfOvrWriteFiles AconfOvrWriteFiles) {
  KeepHandles(AOwnerHandle, A3dSourceHandle, ASourceIsNew, AconfOvrWriteFiles);
  if (_3DSourceHandle)
    _3DSourceHandle->SetSurfacePickHandle([E = QPointer<TMultiSurfaceSourceEditDlg>(this)](int32_t Surface) {
      if (E) E->HighlightSurface(Surface);
    });
  const TMultiSurfaceSourceObj& S = *TakeSource<TMultiSurfaceSourceObj>(SourceNumber);
  setUpdatesEnabled(false);
  std::vector<TSurfaceRow> Selected = SelectedSurfaceRows(S.MultiSurfaces);
  // The room list is worked out from Selected, so this has to run before the next line moves that
  // vector away.
  PossibleAdvStringGrid->Model->SetRows(UnselectedSurfaceRows(Selected));
  SelectedAdvStringGrid->Model->SetRows(std::move(Selected));
  PossibleAdvStringGrid->SetCurrentRow(0);
  SelectedAdvStringGrid->SetCurrentRow(0);
  RadiationTypeComboBox->setCurrentIndex(S.RadiationType == rtSpherical ? 1 : 0);
  ShowLevelsInFields();
  setUpdatesEnabled(true);
  setWindowTitle(QStringLiteral("Multi surface source editor, source: ") + QString::number(SourceNumber));
  // Must be true before SendDrawInfo below, which would otherwise end the edit in the view instead
  // of drawing the source.
  DataIsSet = true;
  PossibleAdvStringGrid->Table->setFocus();
  ActivateSide(PossibleAdvStringGrid);
  SendDrawInfo();
}

void TMultiSurfaceSourceEditDlg::BringToFront() {
  QWidget* Frame = FrameOf(this);
  // The width stays as it is. A free height of 1000 gives a frame 499 high.
  Frame->resize(Frame->width(), FreeArea(this).height() / 2 - 1);
  PlaceLowerRight(this);
}

// ---- the two lists ---------------------------------------------------------------------------

void TMultiSurfaceSourceEditDlg::HighlightCurrent(TSurfaceList* List) {
  const int Row = List->CurrentRow();
  if (Row >= 0 && _3DSourceHandle) _3DSourceHandle->HighlightSurface(List->Model->Row(Row).Wall);
}

void TMultiSurfaceSourceEditDlg::ActivateSide(TSurfaceList* Side) {
  FActiveSide = Side;
  // Both sides are set on each call, so the old side loses its sunken frame, row header and arrow
  // as the new one gains them.
  for (auto [Panel, List] : {std::pair{FPossiblePanel, PossibleAdvStringGrid},
                             std::pair{FSelectedPanel, SelectedAdvStringGrid}}) {
    const bool Active = List == Side;
    Panel->setFrameStyle(Active ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    Panel->setLineWidth(Active ? 7 : 1);
    List->Table->verticalHeader()->setVisible(Active);
    List->Model->SetArrowRow(Active ? List->CurrentRow() : -1);
  }
  HighlightCurrent(Side);
}

void TMultiSurfaceSourceEditDlg::MoveRows(TSurfaceList* From, TSurfaceList* To) {
  const std::vector<int> Chosen = From->ChosenRows();
  if (From->Model->rowCount() == 0 || Chosen.empty()) return;
  // Read before TakeRows, which removes rows and may shift the cursor.
  const int OldRow = From->CurrentRow();
  setUpdatesEnabled(false);
  std::vector<TSurfaceRow> Moved = From->Model->TakeRows(Chosen);
  // The orientation goes back to the default in both directions, so a surface that is deselected
  // and selected again does not keep its inversion.
  for (TSurfaceRow& R : Moved) R.Orientation = orientDefault;
  To->Model->AppendRows(Moved);
  To->Model->Resort();
  setUpdatesEnabled(true);
  // Sent after both lists are complete, because the drawing and the radiating area are read from
  // the selected list.
  SendDrawInfo();
  // An emptied list has no row to stand on, so the other side becomes active.
  if (From->Model->rowCount() == 0) {
    ActivateSide(To);
  } else {
    const int Left = From->Model->rowCount();
    // The same index is kept while it exists, so the next row slides under the cursor. Otherwise
    // the cursor steps back by the number of rows moved: with 10 rows, the cursor at 9 and rows 8
    // and 9 moved, 8 rows are left and it goes to 7, the last one. The clamp also turns a missing
    // cursor (-1) into row 0.
    From->SetCurrentRow(OldRow >= 0 && OldRow < Left
                            ? OldRow
                            : std::clamp(OldRow - static_cast<int>(Moved.size()), 0, Left - 1));
    ActivateSide(From);
  }
  SelectedAdvStringGrid->SetCurrentRow(SelectedAdvStringGrid->Model->rowCount() - 1);
}

void TMultiSurfaceSourceEditDlg::SelectSurfaceActionExecute() { MoveRows(PossibleAdvStringGrid, SelectedAdvStringGrid); }

void TMultiSurfaceSourceEditDlg::DeselectSurfaceActionExecute() {
  MoveRows(SelectedAdvStringGrid, PossibleAdvStringGrid);
}

void TMultiSurfaceSourceEditDlg::InvertNormalActionExecute() {
  const int Current = SelectedAdvStringGrid->CurrentRow();
  if (Current < 0) return;
  // The next orientation is taken from the current row and given to the chosen rows alike, so rows
  // that differed before end up the same.
  const TNormalOrientation Next = NextOrientation(SelectedAdvStringGrid->Model->Row(Current).Orientation);
  for (int R : SelectedAdvStringGrid->ChosenRows()) SelectedAdvStringGrid->Model->SetOrientation(R, Next);
  SelectedAdvStringGrid->Table->viewport()->update();
}

void TMultiSurfaceSourceEditDlg::SearchActionExecute() {
  if (FActiveSide) FActiveSide->ShowSearch();
}

void TMultiSurfaceSourceEditDlg::HighlightSurface(int32_t Surface) {
  PossibleAdvStringGrid->HideSearch();
  SelectedAdvStringGrid->HideSearch();
  for (TSurfaceList* L : {SelectedAdvStringGrid, PossibleAdvStringGrid}) {
    // RowOfWall is negative when the list lacks the surface. If neither list has it, the cursors
    // and the active side stay as they were.
    const int Row = L->Model->RowOfWall(Surface);
    if (Row < 0) continue;
    L->Table->setFocus();
    // The row is made current before ActivateSide, which reads CurrentRow for the arrow and the
    // highlight.
    L->SetCurrentRow(Row);
    ActivateSide(L);
    return;
  }
}

void TMultiSurfaceSourceEditDlg::SendDrawInfo() {
  if (!_3DSourceHandle) return;
  // Without a source there is nothing to draw, so the first room surface is highlighted, if there
  // is one, and the edit in the view is ended.
  if (!DataIsSet || !SourceObj) {
    if (PossibleAdvStringGrid->Model->rowCount() > 0)
      _3DSourceHandle->HighlightSurface(PossibleAdvStringGrid->Model->Row(0).Wall);
    _3DSourceHandle->EditDone();
    return;
  }
  TMultiSurfaceSourceDrawInfo Info;
  Info.SourceNumber = SourceObj->Number;
  for (const TSurfaceRow& R : SelectedAdvStringGrid->Model->Rows()) {
    TSurfaceDrawInfo D;
    // The draw data names a surface by its user number, whereas highlighting and WallPlaneNormal
    // take the internal number in Wall.
    D.SurfaceNumber = R.UserNo;
    D.NormalOrientation = R.Orientation;
    D.SendVector = WallPlaneNormal(R.Wall);
    Info.SurfaceDrawInfo.push_back(D);
  }
  Info.NumberOfSurf = static_cast<int32_t>(Info.SurfaceDrawInfo.size());
  // The radiating area follows from the selected rows, so the power is renewed with each change
  // that is drawn.
  RecalcPower();
  _3DSourceHandle->View().EditMultiSurfaceSource(Info);
}

// ---- levels and storing ----------------------------------------------------------------------

double TMultiSurfaceSourceEditDlg::Spread() {
  // Counts the rows now in the list, not the surfaces last stored, so a moved surface changes the
  // gain per m² at once.
  return RadiatingAreaSpread(RadiatingArea(SelectedAdvStringGrid->Model->Rows()));
}

void TMultiSurfaceSourceEditDlg::StoreFields() {
  TMultiSurfaceSourceObj& S = *AMultiSurfaceSourceObj();
  S.RadiationType = RadiationTypeComboBox->currentIndex() == 1 ? rtSpherical : rtLambert;
  S.MultiSurfaces = SurfacesToStore(SelectedAdvStringGrid->Model->Rows());
  // Derived from the stored vector, so that the count and the contents cannot differ.
  S.NumberOfSurfaces = static_cast<int32_t>(S.MultiSurfaces.size());
  S.ArrOfAvPoints.clear();
  LevelsFromFields();
}

TPointSourceChange TMultiSurfaceSourceEditDlg::Classify() const {
  return ClassifyMultiSurfaceSourceChange(*static_cast<const TMultiSurfaceSourceObj*>(OriginalSourceObj),
                                          *AMultiSurfaceSourceObj());
}

bool TMultiSurfaceSourceEditDlg::CloseQuery() {
  // Read before the base call, so the decision rests on the value at entry. A forced close leaves
  // the highlight alone; a normal one clears it with -1 once the base class has agreed to close.
  const bool Closing = !ForceClose;
  if (!TLevelSourceEditor::CloseQuery()) return false;
  if (Closing && _3DSourceHandle) _3DSourceHandle->HighlightSurface(-1);
  return true;
}

}  // namespace telvo
