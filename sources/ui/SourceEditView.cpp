/*
 * Puts a menu and a title around the editing view and passes messages between that view and the
 * open editor. Editors push their item in through the Edit and Select methods, and picks travel
 * back through two replaceable handlers that may be empty. The title is rebuilt from the view's
 * angles and job, so commands that change these call SetCaption afterwards. Layer display involves
 * three parties, the Layers action, the separate layer window and LayerList, and
 * ApplyLayerSelection brings them into agreement.
 */
#include "sources/ui/SourceEditView.h"

#include <QAction>
#include <QCheckBox>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <vector>

#include "core/MessageDlg.h"
#include "core/ui/UiHelpers.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "sources/Sourcedf.h"
#include "sources/ui/EditorFrames.h"
#include "views/ui/RoomGeometryWindow.h"
#include "views/ui/SourcesEdit.h"

namespace telvo {

T_3DSourceEditView::T_3DSourceEditView(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("T_3DSourceEditView"));
  // Closing destroys the window and the view inside it, so whoever keeps a pointer to it needs one
  // that notices.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* Box = new QVBoxLayout(this);
  Box->setContentsMargins(0, 0, 0, 0);
  Box->setSpacing(0);
  FMenuBar = new QMenuBar(this);
  Box->setMenuBar(FMenuBar);
  _3DSources = new T_3DSourcesEdit(this);
  _3DSources->FitRoomAtFirstSize = true;
  Box->addWidget(_3DSources, 1);
  // The handler is looked up at each pick, so it can be exchanged or emptied at any time without
  // connecting again.
  connect(_3DSources, &T_3DSourcesEdit::PickedPosition, this, [this](int Axis, float X, float Y, float Z) {
    if (FPickEditor) FPickEditor(Axis, TPt3D(X, Y, Z));
  });
  _3DSources->OnHighlightSurface = [this](int32_t Surface) {
    SetCaption();
    if (FSurfacePickEditor) FSurfacePickEditor(Surface);
  };

  QMenu* M = FMenuBar->addMenu(QStringLiteral("3D_Edit_Source_Receiver"));
  // Each action is filed in FActions under its Name. "Layers" and "ModellingOptions" are looked up
  // by that text later, so renaming them here means changing those lookups too.
  auto Item = [this, M](const char* Name, const char* Caption, const QKeySequence& Key) {
    QAction* A = AddNamedMenuItem(this, FActions, M, Name, Caption, Key);
    return A;
  };
  auto Operation = [this, Item](const char* Name, const char* Caption, const QKeySequence& Key, TViewOperation Op) {
    connect(Item(Name, Caption, Key), &QAction::triggered, this, [this, Op] {
      _3DSources->ChangeViewHere(Op);
      SetCaption();
    });
  };
  // This menu turns left, up, right, down.
  std::vector<TViewMenuItem> Moves(ViewMoveMenuItems().begin(), ViewMoveMenuItems().end());
  // Returns a copy, so the entry survives the erase below. The result of the search is not tested:
  // ViewMoveMenuItems() has to contain all four rotations.
  const auto Turn = [&Moves](TViewOperation Op) {
    return *std::find_if(Moves.begin(), Moves.end(), [Op](const TViewMenuItem& I) { return I.Operation == Op; });
  };
  const std::array<TViewMenuItem, 4> Turns = {Turn(TViewOperation::cvRotateLeft), Turn(TViewOperation::cvRotateUp),
                                              Turn(TViewOperation::cvRotateRight), Turn(TViewOperation::cvRotateDown)};
  std::erase_if(Moves, [&Turns](const TViewMenuItem& I) {
    return std::any_of(Turns.begin(), Turns.end(), [&I](const TViewMenuItem& T) { return T.Operation == I.Operation; });
  });
  // The other moves keep their order and the turns go to the end: a list of A, up, left, down,
  // right, B becomes A, B, left, up, right, down.
  Moves.insert(Moves.end(), Turns.begin(), Turns.end());
  for (const TViewMenuItem& V : Moves) Operation(V.Name, V.Caption, V.Key, V.Operation);
  Operation("ZoomOut", "Zoom Out", QKeySequence(Qt::CTRL | Qt::Key_U), TViewOperation::cvZoomOut);
  Operation("ZoomIn", "Zoom In", QKeySequence(Qt::CTRL | Qt::Key_I), TViewOperation::cvZoomIn);
  M->addSeparator();
  auto Check = [Item](const char* Name, const char* Caption, const QKeySequence& Key, bool On) {
    QAction* A = Item(Name, Caption, Key);
    A->setCheckable(true);
    A->setChecked(On);
    return A;
  };
  // The check marks start from the view's own state. They are set before the toggled signals are
  // connected, so building the menu does not switch anything in the view.
  QAction* Small = Check("SmallSteps", "Small steps", QKeySequence(Qt::Key_S), _3DSources->GetSmallSteps());
  QAction* Persp = Check("Perspective", "Perspective", QKeySequence(Qt::Key_P), _3DSources->GetProjection());
  QAction* Modelling = Check("ModellingOptions", "Modelling options", QKeySequence(Qt::Key_M), false);
  QAction* Toggle = Item("ToggleInteriorExterior", "Toggle Interior/Exterior.....", QKeySequence(Qt::Key_T));
  QAction* Layers = Check("Layers", "Layers", QKeySequence(Qt::CTRL | Qt::Key_L), false);
  QAction* Axes = Check("ShowCoordinateSystem", "Show coordinate system", QKeySequence(Qt::Key_X), _3DSources->XYZ());
  QAction* Descr = Check("ShowDescriptions", "Show source and receiver descriptions", QKeySequence(Qt::SHIFT | Qt::Key_D),
                         _3DSources->DoDrawDescriptions());
  M->addSeparator();
  Operation("NextView", "Next View", QKeySequence(Qt::Key_Space), TViewOperation::cvNextView);
  Operation("PreviousView", "Previous View", QKeySequence(Qt::SHIFT | Qt::Key_Space), TViewOperation::cvPreviousView);
  QAction* First = Item("InsertViewFirst", "Insert view first in list", QKeySequence(Qt::Key_Home));
  QAction* Add = Item("AddViewToList", "Add View to list", QKeySequence(Qt::Key_Insert));
  QAction* Delete = Item("DeleteViewFromList", "Delete view to list", QKeySequence(Qt::Key_Delete));
  QAction* Reset = Item("ResetViewList", "Reset view list", QKeySequence(Qt::CTRL | Qt::Key_Delete));
  M->addSeparator();
  QAction* Copy = Item("CopyToClipboard", "Copy to clipboard", QKeySequence(Qt::CTRL | Qt::Key_C));

  connect(Small, &QAction::toggled, this, [this](bool On) { _3DSources->SetSmallSteps(On); });
  connect(Persp, &QAction::toggled, this, [this](bool On) {
    _3DSources->SetProjection(On);
    _3DSources->Repaint();
  });
  // Reacts to toggled, which setChecked also emits: that is how EditDone switches the coordinates
  // off by unticking the action.
  connect(Modelling, &QAction::toggled, this, [this](bool On) { _3DSources->SetShowCoords(On); });
  connect(Toggle, &QAction::triggered, this, [this] { ToggleInteriorExterior(); });
  // Layers reacts to triggered, which a user's click emits but setChecked does not. The code below
  // can therefore correct the check mark without running SetLayersClick again.
  connect(Layers, &QAction::triggered, this, [this] { SetLayersClick(); });
  connect(Axes, &QAction::toggled, this, [this](bool On) { _3DSources->SetXYZ(On); });
  connect(Descr, &QAction::toggled, this, [this](bool On) { _3DSources->SetDoDrawDescriptions(On); });
  ConnectViewListActions(this, [this] { return _3DSources; }, First, Add, Delete, Reset);
  connect(Copy, &QAction::triggered, this, [this] { _3DSources->MetaFileIt(); });
  SetCaption();
  resize(900, 420);
}

T_3DSourceEditView::~T_3DSourceEditView() {
  // Deleted here, while the members still exist: the destroyed handler set in SetLayersClick uses
  // FLayerForm and FActions, which are gone once this destructor body and the members are done.
  if (FLayerForm) delete FLayerForm.data();
}

QAction* T_3DSourceEditView::Action(const QString& ObjectName) const { return FindNamedAction(FActions, ObjectName); }

// A tail takes the place of the job: with job 3 and no tail the title ends in " - Job 3", with a
// tail it ends in that tail, and job 0 adds nothing.
void T_3DSourceEditView::SetCaption(const std::string& Tail) {
  std::string C = FormName + _3DSources->GetAnglesCaption() + Tail;
  if (Tail.empty() && _3DSources->FJobNumber > 0) C += " - Job " + std::to_string(_3DSources->FJobNumber);
  setWindowTitle(QString::fromStdString(C));
}

// ---- what the list window and the editors say ------------------------------------------------

void T_3DSourceEditView::EditPointSource(const TPointSourceDrawInfo& Info) { _3DSources->EditPointSource(Info); }

void T_3DSourceEditView::EditReceiver(const TReceiverDrawInfo& Info) { _3DSources->EditReceiver(Info); }

void T_3DSourceEditView::EditDone() {
  _3DSources->EditSourceReceiverDone();
  if (QAction* M = Action(QStringLiteral("ModellingOptions")); M->isChecked()) M->setChecked(false);
}

// Refreshes by setting the job number that is already set, so ChangeJobNo must do its work for an
// unchanged number too.
void T_3DSourceEditView::SourcesChanged() {
  _3DSources->ChangeJobNo(_3DSources->FJobNumber);
  SetCaption();
}

void T_3DSourceEditView::HighlightSurface(int32_t Surface) {
  _3DSources->HighLightedSurface1(Surface);
  _3DSources->Repaint();
}

void T_3DSourceEditView::ShowJob(int32_t JobNo) {
  _3DSources->ChangeJobNo(JobNo);
  SetCaption();
}

// Replaces the previous editor's handler; an empty function stops the picks from going anywhere.
// Both selected numbers are cleared first, so a new editor starts without the mark of the last
// item.
void T_3DSourceEditView::SetEditorHandle(TPickHandler Editor) {
  _3DSources->FSelectedSource = _3DSources->FSelectedReceiver = 0;
  FPickEditor = std::move(Editor);
  _3DSources->Repaint();
}

void T_3DSourceEditView::SetPickHandle(TPickHandler Editor) { FPickEditor = std::move(Editor); }

// Source and receiver exclude each other: setting one number zeroes the other, here and in
// SelectEditSource, so at most one item is marked.
void T_3DSourceEditView::SelectEditReceiver(int32_t Number) {
  _3DSources->FSelectedSource = 0;
  _3DSources->FSelectedReceiver = Number;
  _3DSources->Repaint();
}

void T_3DSourceEditView::SelectEditSource(int32_t Number) {
  _3DSources->FSelectedReceiver = 0;
  _3DSources->FSelectedSource = Number;
  _3DSources->Repaint();
}

bool T_3DSourceEditView::BringToFront() {
  QWidget* Frame = FrameOf(this);
  const QRect Area = FreeArea(this);
  // Back to the normal state first, since a maximised or minimised frame would not take up the new
  // geometry. A free area 800 high gives a frame 400 high.
  Frame->showNormal();
  Frame->setGeometry(Area.left(), Area.top(), Area.width(), Area.height() / 2);
  Frame->raise();
  update();
  return true;
}

void T_3DSourceEditView::PrintForm() { _3DSources->GPrint(); }

void T_3DSourceEditView::wheelEvent(QWheelEvent* Event) {
  _3DSources->ChangeViewHere(Event->angleDelta().y() > 0 ? TViewOperation::cvZoomIn : TViewOperation::cvZoomOut);
  SetCaption();
  // Accepting the event keeps the wheel from also scrolling the widget around this window.
  Event->accept();
}

// ---- interior, exterior and layers -----------------------------------------------------------

void T_3DSourceEditView::ToggleInteriorExterior() {
  // Goes round four states, starting from mode 0 with both switches on: the first call leaves the
  // first switch on, the second call the second one, the third neither, and the fourth returns to
  // both.
  FMode = (FMode + 1) % 4;
  static constexpr bool Switches[4][2] = {{true, true}, {true, false}, {false, true}, {false, false}};
  _3DSources->ShowInteriorExteriorModeAndRepaint(Switches[FMode][0], Switches[FMode][1]);
  SetCaption();
}

// Qt flips the check mark before it emits triggered, so isChecked() is already the state the user
// asks for. Unticking closes the layer window; ticking opens it, or raises the one already open.
void T_3DSourceEditView::SetLayersClick() {
  QAction* L = Action(QStringLiteral("Layers"));
  _3DSources->SetUseLayersAndRepaint(L->isChecked());
  if (!L->isChecked()) {
    if (FLayerForm) FLayerForm->close();
    SetCaption(_3DSources->GetDrawMethodString());
    return;
  }
  if (FLayerForm) {
    FLayerForm->raise();
    return;
  }
  if (LayerList == nullptr || LayerList->Count() == 0) {
    ShowMessageDlg("No layers defined!", TMsgDlgType::mtInformation, mbOK);
    // The view was switched to layers at the top, so both the mark and the view have to be set
    // back.
    L->setChecked(false);
    _3DSources->SetUseLayersAndRepaint(false);
    return;
  }
  auto* F = OpenLayerWindow(this, [this] { ApplyLayerSelection(); });
  FLayerForm = F;
  F->ExcludeLastCheckFromSelectAndDeselect = true;
  connect(F->UseSelectionsCheckBox, &QCheckBox::toggled, this, [this] { ApplyLayerSelection(); });
  // Covers the user closing the layer window by hand: the next click on Layers then opens a new
  // one instead of raising a dead one.
  connect(F, &QObject::destroyed, this, [this] {
    FLayerForm = nullptr;
    if (QAction* A = Action(QStringLiteral("Layers"))) A->setChecked(false);
  });
  ApplyLayerSelection();
}

// Runs on each change in the layer window and once after it opens. The check mark of Layers serves
// as the working result: it starts from the window's own check box, is cleared if there is nothing
// to show, and finally decides what the view does.
void T_3DSourceEditView::ApplyLayerSelection() {
  QAction* L = Action(QStringLiteral("Layers"));
  if (!FLayerForm) return;
  L->setChecked(FLayerForm->UseSelectionsCheckBox->isChecked());
  if (L->isChecked()) {
    if (LayerList == nullptr || LayerList->Count() == 0) {
      L->setChecked(false);
    } else {
      QTableWidget* G = FLayerForm->Grid;
      // The grid shows layer numbers from 1 while LayerList counts from 0, so a row reading "3"
      // switches layer 2. Rows lacking either cell are passed over.
      for (int r = 0; r < G->rowCount(); ++r)
        if (G->item(r, 0) && G->item(r, 1))
          LayerList->SetLayerIsOn(G->item(r, 0)->text().toInt() - 1, G->item(r, 1)->checkState() == Qt::Checked);
      // The surface list has to be rebuilt after all layers are set and before it is tested. If no
      // surface is active, layer mode goes off.
      LayerList->BuildListOfActiveSurface();
      if (LayerList->ActiveSurfaces.empty()) L->setChecked(false);
    }
  }
  _3DSources->SetUseLayersAndRepaint(L->isChecked());
  SetCaption(_3DSources->GetDrawMethodString());
}

}  // namespace telvo
