// The list window's commands on many items at once: the Haas delays and levels, the tabulation
// over a grid and the source group editor.

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableWidget>

#include <vector>

#include "calc/RayProcs.h"
#include "core/MessageDlg.h"
#include "core/ui/UiHelpers.h"
#include "jobs/HaasDelays.h"
#include "jobs/JobList.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "sources/SourceEditing.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "sources/SourceTabulation.h"
#include "sources/ui/EditorFrames.h"
#include "sources/ui/HAASForm.h"
#include "sources/ui/LevelSourceEditor.h"
#include "sources/ui/SourceListDlg.h"
#include "sources/ui/SourceMacroDlg.h"
#include "sources/ui/ArraySourceEditDlg.h"
#include "sources/ui/PointSourceEditDlg.h"
#include "sources/ui/TabSourceForm.h"

namespace telvo {

namespace {

// Appends Tail to the window's caption for the length of a run.
class TCaptionTail {
 public:
  // Takes the caption as it stands at construction and puts exactly that text back in the
  // destructor, so every way out of the scope restores it. The window must outlive this object,
  // and a caption set in between is lost.
  TCaptionTail(QWidget* W, const char* Tail) : FWindow(W), FCaption(W->windowTitle()) {
    W->setWindowTitle(FCaption + QString::fromLatin1(Tail));
  }
  ~TCaptionTail() { FWindow->setWindowTitle(FCaption); }
  // A copy would put the caption back when it is destroyed, while the original's run is still
  // going on.
  TCaptionTail(const TCaptionTail&) = delete;
  TCaptionTail& operator=(const TCaptionTail&) = delete;

 private:
  QWidget* FWindow;
  QString FCaption;
};

}  // namespace

// ---- Haas delays and levels ---------------------------------------------------------------------

void TSourceListDlg::CalculateHaasDelays() {
  if (EditingSourceReceiver || SourceList == nullptr) return;
  if (RoomData == nullptr || !RoomData->AllWallsHaveMaterials) {
    ShowMessageDlg(HaasNoMaterials, TMsgDlgType::mtError, mbOK);
    return;
  }
  if (HaasEligibleJobs(*SourceList).empty()) {
    ShowMessageDlg(HaasNoEligibleJob, TMsgDlgType::mtError, mbOK);
    return;
  }
  // The form works on Data through a pointer, so Data is declared first and is destroyed after the
  // form.
  THAASData Data;
  THAASForm Form(this);
  HAASForm = &Form;
  Form.SetHAASDataPtr(&Data);
  // Accepting alone is not enough: with a negative source number, say -1, nothing is calculated.
  if (Form.exec() == QDialog::Accepted && Form.GetSourceNumber() >= 0) {
    // The tail stays until the end of this block, so it also covers the refilling of the grids.
    // The wait cursor is taken back earlier, right after the calculation.
    const TCaptionTail Caption(this, " - Calculating HAAS Delays and Levels ...please wait!");
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool Done = RunHaasCalculation(Data, Form.GetJobNumber(), Form.GetSourceNumber());
    QGuiApplication::restoreOverrideCursor();
    // A run that returns false leaves grids, view and job power as they were.
    if (Done) {
      FillSourceGrid();
      FillReceiverGrid();
      if (_3DHandle) _3DHandle->SourcesChanged();
      CalculateJobPowerAnddisplay();
    }
  }
  HAASForm = nullptr;
}

// ---- tabulation ---------------------------------------------------------------------------------

void TSourceListDlg::TabulateSourceOrReceiver() {
  // The tabulation form stays open after this method returns, so a set TabSourceForm is what stops
  // a second one.
  if (EditingSourceReceiver || TabSourceForm || SourceList == nullptr || ReceiverList == nullptr) return;
  // edUnknown marks "nothing usable". It survives when no row is current, when the number is not
  // found (dynamic_cast of null gives null) and when the source is neither array nor point; all of
  // these end in the message below.
  TabEditType = TEditType::edUnknown;
  int32_t Number = 0;
  TPt3D Position;
  QTableWidget* G = FActiveGrid;
  if (G == SourceAdvStringGrid && SourceList->GetCount() > 0 && G->currentRow() >= 0) {
    Number = NumberInRow(G, G->currentRow());
    const TNumberedItemObj* Item = SourceList->GetItemWithThisNumber(Number);
    if (const auto* A = dynamic_cast<const TArraySourceObj*>(Item)) {
      TabEditType = TEditType::edArray;
      Position = A->AbsPosition;
    } else if (const auto* P = dynamic_cast<const TPointSourceObj*>(Item)) {
      TabEditType = TEditType::edPoint;
      Position = P->AbsPosition;
    }
  } else if (G == ReceiverAdvStringGrid && ReceiverList->GetCount() > 0 && G->currentRow() >= 0) {
    Number = NumberInRow(G, G->currentRow());
    if (const auto* R = dynamic_cast<const TReceiverPositionObj*>(ReceiverList->GetItemWithThisNumber(Number))) {
      TabEditType = TEditType::edReceiver;
      Position = R->AbsPosition;
    }
  }
  if (TabEditType == TEditType::edUnknown || RoomData == nullptr) {
    SignalBeep("Unable to tabulate any item, select a receiver or a point /array source in source or receiver list!");
    return;
  }
  // The run refuses a room whose surfaces lack materials: then the dialog does not open.
  if (PrepareSourcesRun && !PrepareSourcesRun()) return;
  // PrepareSourcesRun has succeeded by now and AfterSourcesRun is handed over only in SetData, so
  // a return added between the two would leave the bracket open.
  const double Height =
      HeightAboveSurfaceBelow(TRayGeometry::FromRoomModel(), RoomData->RoomBoxMin, Position);
  // The commands stay off beyond the end of this method; TabulationClosed turns them on again.
  SetCommandsEnabled(false);
  auto* Form = new TTabSourceForm;
  TabSourceForm = Form;
  // Number is captured by value, so the copies are made from the item chosen here even if another
  // row becomes current meanwhile. The kind is not captured: TabulationClosed reads it from
  // TabEditType.
  Form->SetData([this, Number](int Result) { TabulationClosed(Result, Number); }, _3DHandle,
                TabulationItemString(TabEditType, Number), Height, Position,
                MaxTabulationPoints(TabEditType, SourceList->GetCount()), AfterSourcesRun);
  if (_3DHandle) _3DHandle->SetEditorHandle({});
  ShowInMdiArea(FArea, Form);
  Form->BringToFront();
}

// Each result takes the same path from the reset of TabSourceForm onwards. Only mrYes, confirmed
// once more in the overwrite question, adds copies before it.
void TSourceListDlg::TabulationClosed(int Result, int32_t Number) {
  TTabSourceForm* Form = TabSourceForm;
  if (Result == mrYes && Form != nullptr) {
    const bool Receiver = TabEditType == TEditType::edReceiver;
    if (SourceList->ConfirmOverwriteCalcAndResultFiles(Receiver ? MultiResultKinds : MatrixKinds(), 0,
                                                       "Generate new " + Form->ItemString + "s?",
                                                       TconfOvrWriteFiles::confOnFileErase) == mrYes)
      AddTabulatedCopies(TabEditType, Number, Form->Points());
  }
  // Must be cleared, or the guard in TabulateSourceOrReceiver would refuse the next tabulation.
  TabSourceForm = nullptr;
  // The grids are filled before the view is told its source, because the number is read from the
  // refilled grid's current row.
  FillReceiverGrid();
  FillSourceGrid();
  if (_3DHandle && SourceAdvStringGrid->currentRow() >= 0)
    _3DHandle->SelectEditSource(NumberInRow(SourceAdvStringGrid, SourceAdvStringGrid->currentRow()));
  SourcesChanged();
  SetCommandsEnabled(true);
  // Both lists are saved whatever the result was, also when no copies were made.
  ReceiverList->Save();
  SourceList->Save();
  CalculateJobPowerAnddisplay();
}

// ---- source group editor ------------------------------------------------------------------------

void TSourceListDlg::RunSourceMacro() {
  if (EditingSourceReceiver || SourceMacroDlg || SourceList == nullptr) return;
  if (SourceList->GetCount() == 0) {
    ShowMessageDlg("No sources defined - nothing to do for the source macro", TMsgDlgType::mtError, mbOK);
    return;
  }
  QTableWidget* G = SourceAdvStringGrid;
  if (FActiveGrid != G) {
    SignalBeep("Source list must be selected in order to run macro!");
    return;
  }
  // The sources are worked in ascending number: the grid is sorted so (the selection follows).
  G->horizontalHeader()->setSortIndicatorShown(true);
  G->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
  G->sortItems(0, Qt::AscendingOrder);
  SetCommandsEnabled(false);
  bool RangeViolation = false;
  // Only fully selected rows count, so a lone current cell is widened to its row. With no current
  // row either, Selected stays empty and the loop below does nothing.
  if (G->selectionModel()->selectedRows().isEmpty() && G->currentRow() >= 0) G->selectRow(G->currentRow());
  // Numbers are kept instead of rows; RowOfNumber looks the row up again for each source, so rows
  // may move during the run.
  std::vector<int32_t> Selected;
  for (int r = 0; r < G->rowCount(); ++r)
    if (G->selectionModel()->isRowSelected(r, QModelIndex())) Selected.push_back(NumberInRow(G, r));
  TSourceMacroDlg Dlg(this);
  SourceMacroDlg = &Dlg;
  // The count goes into the caption: 1 gives " - 1 source selected", 3 gives " - 3 sources
  // selected" and 0 also takes the plural.
  const std::size_t N = Selected.size();
  Dlg.setWindowTitle(Dlg.windowTitle() + QStringLiteral(" - ") + QString::number(N) + QStringLiteral(" source") +
                     (N == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" selected"));
  if (Dlg.exec() == QDialog::Accepted) {
    raise();
    ActivateGrid(G);
    // Settings and geometry are read once, so each source in the group is worked with the same
    // values.
    const TSourceGroupSettings Settings = Dlg.Settings();
    const TRayGeometry Geometry = TRayGeometry::FromRoomModel();
    const TCaptionTail Caption(this, " - processing source group.");
    QApplication::processEvents();
    // Raised around the whole loop, since an editor can report its closing here while later
    // sources are still waiting.
    FGroupRunning = true;
    for (int32_t No : Selected) {
      SelectRow(G, RowOfNumber(G, No));
      TSourceItemEditor* Editor = SourceEditorFor(SourceList->GetItemWithThisNumber(No));
      // A source without an editor is passed over and the rest of the group goes on.
      if (Editor == nullptr) continue;
      // Group mode: hidden, without the room's limits, erasing stale files without a question.
      SourceReceiverHandle = Editor;
      // An editor without position fields has no limits to lift. For the others this comes before
      // SetData loads the source.
      if (Editor->PositionFields[0] != nullptr) Editor->DisableMinMaxCoords();
      if (auto* Point = dynamic_cast<TPointSourceEditDlg*>(Editor))
        Point->SetData(this, nullptr, No, false, TconfOvrWriteFiles::confNever);
      else if (auto* Array = dynamic_cast<TArraySourceEditDlg*>(Editor))
        Array->SetData(this, nullptr, No, false, TconfOvrWriteFiles::confNever);
      else if (auto* Levels = dynamic_cast<TLevelSourceEditor*>(Editor))
        Levels->SetData(this, nullptr, No, false, TconfOvrWriteFiles::confNever);
      // Needs the source already loaded by SetData, as the changes are made in the editor and
      // stored when it closes. Violations are gathered in RangeViolation and reported once, after
      // the loop.
      ApplySourceGroupToEditor(Dlg, Settings, *Editor, Geometry, RangeViolation);
      // The close query stores the source and reports before the next source opens.
      Editor->close();
      // The loop owns the editor. SourceReceiverHandle is a QPointer and turns null by itself
      // here.
      delete Editor;
    }
    FGroupRunning = false;
    SourceReceiverHandle = nullptr;
    QApplication::processEvents();
  }
  SourceMacroDlg = nullptr;
  if (RangeViolation)
    SignalBeep("Unable to carry out some coordinate or angle adjustments due to range violation!\n\r- check source "
               "and receiver positions\r\n- check source orientations!");
  // From here on a cancelled dialog takes the same path, which is needed to turn the commands back
  // on.
  FillSourceGrid();
  if (_3DHandle && G->currentRow() >= 0) _3DHandle->SelectEditSource(NumberInRow(G, G->currentRow()));
  SourcesChanged();
  // Waiting events are delivered while the commands are still off.
  QApplication::processEvents();
  SetCommandsEnabled(true);
  CalculateJobPowerAnddisplay();
}

}  // namespace telvo
