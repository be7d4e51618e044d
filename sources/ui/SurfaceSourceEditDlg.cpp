/*
 * Edits one surface source: the user selects a room surface in the list or in the 3-D view, and
 * the choice is drawn there at once. SetData loads the source into the fields, StoreFields writes
 * them back, and Classify compares the result with the original. A surface has two numbers here:
 * the source stores the user number, while the list lookup, picking and the plane normal go by the
 * wall number. Both ways of selecting end in the list's CurrentRowChanged signal, which redraws
 * the surface and recalculates the powers.
 */
#include "sources/ui/SurfaceSourceEditDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

#include "sources/SourceKinds.h"
#include "sources/ui/SourceEditView.h"
#include "sources/ui/SurfaceList.h"
#include "views/ui/SourcesEdit.h"

namespace telvo {

TSurfaceSourceEditDlg::TSurfaceSourceEditDlg(QWidget* Parent) : TLevelSourceEditor(Parent) {
  setObjectName(QStringLiteral("TSurfaceSourceEditDlg"));
  setWindowTitle(QStringLiteral("Surface source Editor"));
  QMenu* M = nullptr;
  QVBoxLayout* Box = NewSurfaceFrame(QStringLiteral("Surface Source Editor"), MenuBar, M);
  QAction* Search = M->addAction(QStringLiteral("Search for surface name"));
  Search->setObjectName(QStringLiteral("SearchAction"));
  Search->setShortcuts({QKeySequence(Qt::Key_F3), QKeySequence(Qt::CTRL | Qt::Key_F)});
  // The shortcuts work while the focus is in this editor or one of its children, which requires
  // the action to be added to the widget as well as to the menu.
  Search->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addAction(Search);

  auto* Top = new QHBoxLayout;
  Top->addWidget(new QLabel(QStringLiteral("Description"), this));
  DescriptionAdvEdit = new QLineEdit(this);
  Top->addWidget(DescriptionAdvEdit, 1);
  NormalInvertedCheckBox = new QCheckBox(QStringLiteral("Invert normal"), this);
  Top->addWidget(NormalInvertedCheckBox);
  Box->addLayout(Top);

  DescriptionAdvStringGrid = new TSurfaceList(
      {TSurfaceListModel::colNumber, TSurfaceListModel::colDescription, TSurfaceListModel::colArea}, false, this);
  DescriptionAdvStringGrid->Table->setMinimumHeight(60);
  DescriptionAdvStringGrid->Table->verticalHeader()->hide();
  Box->addWidget(DescriptionAdvStringGrid, 1);
  Box->addWidget(NewLevelGroup(this, QStringLiteral("dB /m\u00B2")));

  connect(Search, &QAction::triggered, this, [this] { DescriptionAdvStringGrid->ShowSearch(); });
  // Another row brings another area, which Spread depends on, so the powers are recalculated too.
  // Inverting the normal below leaves the area alone and needs just the drawing.
  connect(DescriptionAdvStringGrid, &TSurfaceList::CurrentRowChanged, this, [this] {
    SendDrawInfo();
    RecalcPower();
  });
  connect(NormalInvertedCheckBox, &QCheckBox::toggled, this, [this] { SendDrawInfo(); });
  // At 96 dots per inch, scaled to the screen's.
  resize(940 * logicalDpiX() / 96, 378 * logicalDpiY() / 96);
}

TSurfaceSourceEditDlg::~TSurfaceSourceEditDlg() = default;

TSurfaceSourceObj* TSurfaceSourceEditDlg::ASurfaceSourceObj() const {
  // The cast is unchecked and relies on SetData asking TakeSource for a surface source.
  return static_cast<TSurfaceSourceObj*>(SourceObj.get());
}

void TSurfaceSourceEditDlg::SetData(TSourceEditorOwner* AOwnerHandle, T_3DSourceEditView* A3dSourceHandle,
                                    int32_t SourceNumber, bool ASourceIsNew, TconfOvrWriteFiles AconfOvrWriteFiles) {
  KeepHandles(AOwnerHandle, A3dSourceHandle, ASourceIsNew, AconfOvrWriteFiles);
  // The view holds on to this callback, so it captures a QPointer, which turns null if the editor
  // is deleted first.
  if (_3DSourceHandle)
    _3DSourceHandle->SetSurfacePickHandle([E = QPointer<TSurfaceSourceEditDlg>(this)](int32_t Surface) {
      if (E) E->HighlightSurface(Surface);
    });
  const TSurfaceSourceObj& S = *TakeSource<TSurfaceSourceObj>(SourceNumber);
  setUpdatesEnabled(false);
  // The rows must be in place before the surface is looked up and selected.
  DescriptionAdvStringGrid->Model->SetRows(RoomSurfaceRows());
  // No surface yet, or one the room no longer has: the first.
  const int Row = DescriptionAdvStringGrid->Model->RowOfWall(WallOfUserSurface(S.SurfaceNo));
  DescriptionAdvStringGrid->SetCurrentRow(Row >= 0 ? Row : 0);
  NormalInvertedCheckBox->setChecked(S.NormalInverted);
  // Index 1 is spherical and index 0 stands for the rest; StoreFields uses the same mapping in
  // reverse.
  RadiationTypeComboBox->setCurrentIndex(S.RadiationType == rtSpherical ? 1 : 0);
  ShowLevelsInFields();
  setUpdatesEnabled(true);
  setWindowTitle(QStringLiteral("Surface Source Editor, source: ") + QString::number(SourceNumber));
  // While this is false SendDrawInfo returns at once, so signals raised by filling the fields draw
  // nothing half loaded. The call that follows then draws the finished state.
  DataIsSet = true;
  SendDrawInfo();
}

int32_t TSurfaceSourceEditDlg::SelectedWall() const {
  const int Row = DescriptionAdvStringGrid->CurrentRow();
  return Row >= 0 ? DescriptionAdvStringGrid->Model->Row(Row).Wall : -1;
}

void TSurfaceSourceEditDlg::HighlightSurface(int32_t Surface) {
  const int Row = DescriptionAdvStringGrid->Model->RowOfWall(Surface);
  // A wall that is not in the list leaves the selection as it is. Otherwise the row change
  // triggers the redraw through the connection made in the constructor.
  if (Row >= 0) DescriptionAdvStringGrid->SetCurrentRow(Row);
}

void TSurfaceSourceEditDlg::SendDrawInfo() {
  if (!DataIsSet || !SourceObj) return;
  const int Row = DescriptionAdvStringGrid->CurrentRow();
  if (Row < 0) return;
  const TSurfaceRow& R = DescriptionAdvStringGrid->Model->Row(Row);
  TSurfaceSourceDrawInfo Info;
  Info.SourceNumber = SourceObj->Number;
  Info.SurfaceNumber = R.UserNo;
  Info.SendVector = WallPlaneNormal(R.Wall);
  // Flips the arrow to the other face: (0, 0, 1) becomes (0, 0, -1).
  if (NormalInvertedCheckBox->isChecked()) Info.SendVector = Info.SendVector * -1.0;
  if (_3DSourceHandle) _3DSourceHandle->View().EditSurfaceSource(Info);
}

double TSurfaceSourceEditDlg::Spread() {
  const int Row = DescriptionAdvStringGrid->CurrentRow();
  // With no surface selected the area counts as 0.
  return AreaSpread(Row >= 0 ? DescriptionAdvStringGrid->Model->Row(Row).Area : 0.0);
}

void TSurfaceSourceEditDlg::StoreFields() {
  TSurfaceSourceObj& S = *ASurfaceSourceObj();
  const int Row = DescriptionAdvStringGrid->CurrentRow();
  // Without a current row the source keeps the surface number it had.
  if (Row >= 0) S.SurfaceNo = DescriptionAdvStringGrid->Model->Row(Row).UserNo;
  S.NormalInverted = NormalInvertedCheckBox->isChecked();
  S.RadiationType = RadiationTypeComboBox->currentIndex() == 1 ? rtSpherical : rtLambert;
  LevelsFromFields();
}

TPointSourceChange TSurfaceSourceEditDlg::Classify() const {
  return ClassifySurfaceSourceChange(*static_cast<const TSurfaceSourceObj*>(OriginalSourceObj),
                                     *ASurfaceSourceObj());
}

}  // namespace telvo
