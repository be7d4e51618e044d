/*
 * Wraps one clickable 3-D source view in a window with a menu, and lets other windows steer which
 * job, source and receiver it shows. The view holds the state; the menu handlers and the public
 * methods change it there and call UpdateCaption when the job or the viewing angles may have
 * changed. The constructor copies the view's switches into the check marks and then connects the
 * handlers. OpenSourceReceiverWindow builds such a window, moves it to its first job number and
 * places it in the MDI area.
 */
#include "views/ui/SourceReceiverWindow.h"

#include <QAction>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

#include "core/ui/UiHelpers.h"
#include "setup/ProgramSetup.h"
#include "sources/Sourcedf.h"
#include "views/ui/ClickableSouRec.h"

namespace telvo {

// Passes FActions along, the same map that Action() searches, so Name is the key by which an item
// is found later.
QAction* T_3DSourceView::AddItem(QMenu* Menu, const char* Name, const char* Caption,
                                 const QKeySequence& Key) {
  return AddNamedMenuItem(this, FActions, Menu, Name, Caption, Key);
}

QAction* T_3DSourceView::AddCheck(QMenu* Menu, const char* Name, const char* Caption,
                                  const QKeySequence& Key) {
  QAction* A = AddItem(Menu, Name, Caption, Key);
  A->setCheckable(true);
  return A;
}

QAction* T_3DSourceView::Action(const QString& ObjectName) const {
  return FindNamedAction(FActions, ObjectName);
}

T_3DSourceView::T_3DSourceView(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("_3DSourceView"));
  setWindowTitle(QStringLiteral("3D source view"));
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  MainMenu = new QMenuBar(this);
  Layout->setMenuBar(MainMenu);
  _3DSources = new T_3DClickableSou(this);
  _3DSources->FitRoomAtFirstSize = true;
  // The default for a window built directly; OpenSourceReceiverWindow switches it off again.
  _3DSources->SetAreClickableSources(true);
  // Reads the title at the time of the call, so the view gets the current caption although
  // UpdateCaption keeps changing it.
  _3DSources->OwnerCaption = [this] { return windowTitle().toStdString(); };
  Layout->addWidget(_3DSources, 1);
  // Must be set before the UpdateCaption call below, which starts the title with it.
  FormName = "3D Source Receiver view";

  QMenu* M = MainMenu->addMenu(QStringLiteral("3D_Source"));
  // One row per view command. The rows enter the menu in array order, and SeparatorAfter closes a
  // group, as after "Rotate Up" and "Zoom In".
  struct TViewItem {
    const char* Name;
    const char* Caption;
    QKeySequence Key;
    TViewOperation Operation;
    bool SeparatorAfter;
  };
  using Op = TViewOperation;
  const TViewItem ViewItems[] = {
      {"LeftMenu", "Left", QKeySequence(Qt::ALT | Qt::Key_Left), Op::cvMoveLeft, false},
      {"right", "Right", QKeySequence(Qt::ALT | Qt::Key_Right), Op::cvMoveRight, false},
      {"Up", "Up", QKeySequence(Qt::ALT | Qt::Key_Up), Op::cvMoveUp, false},
      {"Down", "Down", QKeySequence(Qt::ALT | Qt::Key_Down), Op::cvMoveDown, false},
      {"RotateLeft", "Rotate Left", QKeySequence(Qt::CTRL | Qt::Key_Left), Op::cvRotateLeft, false},
      {"RotateRight", "Rotate Right", QKeySequence(Qt::CTRL | Qt::Key_Right), Op::cvRotateRight, false},
      {"RotateDown", "Rotate Down", QKeySequence(Qt::CTRL | Qt::Key_Down), Op::cvRotateDown, false},
      {"RotateUp", "Rotate Up", QKeySequence(Qt::CTRL | Qt::Key_Up), Op::cvRotateUp, true},
      {"ZoomOut", "Zoom Out", QKeySequence(Qt::CTRL | Qt::Key_U), Op::cvZoomOut, false},
      {"ZoomIn", "Zoom In", QKeySequence(Qt::CTRL | Qt::Key_I), Op::cvZoomIn, true},
  };
  // The view operations share one handler: the operation at the cursor, then the caption.
  const auto AddViewItem = [&](const TViewItem& I) {
    QAction* A = AddItem(M, I.Name, I.Caption, I.Key);
    connect(A, &QAction::triggered, this, [this, Op = I.Operation] {
      _3DSources->ChangeViewHere(Op);
      UpdateCaption();
    });
    if (I.SeparatorAfter) M->addSeparator();
  };
  for (const TViewItem& I : ViewItems) AddViewItem(I);
  QAction* Small = AddCheck(M, "SmallSteps", "Small steps", QKeySequence(Qt::Key_S));
  M->addSeparator();
  QAction* Persp = AddCheck(M, "Projection", "Perspective", QKeySequence(Qt::Key_P));
  QAction* Axes = AddCheck(M, "Showcoordinatesystem", "Show coordinate system", QKeySequence(Qt::Key_X));
  M->addSeparator();
  AddViewItem({"Nextview", "Next view", QKeySequence(Qt::Key_Space), Op::cvNextView, false});
  AddViewItem({"PreviousView", "Previous View", QKeySequence(Qt::SHIFT | Qt::Key_Space),
               Op::cvPreviousView, false});
  QAction* InsertFirst =
      AddItem(M, "Insertviewfirstinlist1", "Insert view first in list", QKeySequence(Qt::Key_Home));
  QAction* Add = AddItem(M, "AddViewtolist1", "Add View to list", QKeySequence(Qt::Key_Insert));
  QAction* Delete = AddItem(M, "DeleteViewfromlist1", "Delete View from list", QKeySequence(Qt::Key_Delete));
  QAction* Reset = AddItem(M, "Resetviewlist1", "Reset view list", QKeySequence(Qt::CTRL | Qt::Key_Delete));
  M->addSeparator();
  QAction* Up = AddItem(M, "JobNo", "Increase Job Number ", QKeySequence(Qt::Key_J));
  QAction* Down = AddItem(M, "DecreaseJobNumber1", "Decrease Job Number", QKeySequence(Qt::SHIFT | Qt::Key_J));
  QAction* Sources = AddCheck(M, "Sources", "Sources", QKeySequence(Qt::SHIFT | Qt::Key_S));
  QAction* Receivers = AddCheck(M, "Receivers", "Receivers", QKeySequence(Qt::SHIFT | Qt::Key_R));
  QAction* Descriptions = AddCheck(M, "ShowSourceREceiverDescriptionsMenu",
                                   "Show source and receiver descriptions",
                                   QKeySequence(Qt::SHIFT | Qt::Key_D));
  M->addSeparator();
  QAction* Copy = AddItem(M, "Copytoclipboard1", "Copy to clipboard", QKeySequence(Qt::CTRL | Qt::Key_C));

  // The marks start from the view's own state. setChecked does not emit triggered, the signal the
  // handlers below listen to, so this would not change the view even if they were already
  // connected.
  Small->setChecked(_3DSources->GetSmallSteps());
  Sources->setChecked(_3DSources->DoDrawSources());
  Receivers->setChecked(_3DSources->DoDrawReceivers());
  Persp->setChecked(_3DSources->GetProjection());
  Descriptions->setChecked(_3DSources->DoDrawDescriptions());
  Axes->setChecked(_3DSources->XYZ());
  UpdateCaption();
  // The user's MDI size applies when that option is on; otherwise the window opens at 427 by 273.
  if (SetupParameters.UseUserSpecMDIDimensions)
    resize(SetupParameters.UserSpecMDIWidth, SetupParameters.UserSpecMDIHeight);
  else
    resize(427, 273);

  connect(Small, &QAction::triggered, this, [this](bool On) { _3DSources->SetSmallSteps(On); });
  // This handler asks for the repaint itself; the source, receiver and description setters used
  // below already do so.
  connect(Persp, &QAction::triggered, this, [this](bool On) {
    _3DSources->SetProjection(On);
    _3DSources->Repaint();
    UpdateCaption();
  });
  connect(Axes, &QAction::triggered, this, [this](bool On) { _3DSources->SetXYZ(On); });
  // The four actions have the same type, so the compiler does not notice a swap: keep the order
  // insert first, add, delete, reset.
  ConnectViewListActions(this, [this] { return _3DSources; }, InsertFirst, Add, Delete, Reset,
                         [this] { UpdateCaption(); });
  connect(Up, &QAction::triggered, this, [this] { IncreaseJobNumber(); });
  connect(Down, &QAction::triggered, this, [this] { DecreaseJobNumber(); });
  connect(Sources, &QAction::triggered, this, [this](bool On) { _3DSources->ChangeFDoDrawSources(On); });
  connect(Receivers, &QAction::triggered, this,
          [this](bool On) { _3DSources->ChangeFDoDrawReceivers(On); });
  connect(Descriptions, &QAction::triggered, this,
          [this](bool On) { _3DSources->SetDoDrawDescriptions(On); });
  connect(Copy, &QAction::triggered, this, [this] { _3DSources->MetaFileIt(); });
}

// ---- jobs and caption ----------------------------------------------------------------------

void T_3DSourceView::UpdateCaption() {
  // Job numbers of 0 and below, including the initial -1, read " - All sources"; job 3 gives " -
  // Job 3". The number is read from the view, so call this after the change, not before.
  const int32_t Job = _3DSources->FJobNumber;
  const std::string Suffix = Job <= 0 ? std::string(" - All sources") : " - Job " + std::to_string(Job);
  setWindowTitle(QString::fromStdString(FormName + _3DSources->GetAnglesCaption() + Suffix));
}

// Sets receiver and job together. The receiver is stored first because the view's ChangeJobNo
// repaints, and that picture should already have the new receiver.
void T_3DSourceView::ChangeJobNo(int32_t SelectedReceiver, int32_t JobNo) {
  _3DSources->FSelectedReceiver = SelectedReceiver;
  _3DSources->ChangeJobNo(JobNo);
  update();
  UpdateCaption();
}

// Steps through 0 to MaxJobs and wraps: from MaxJobs it goes to 0, which stands for all sources,
// and from the initial -1 also to 0.
void T_3DSourceView::IncreaseJobNumber() {
  const int32_t Job = _3DSources->FJobNumber;
  _3DSources->ChangeJobNo(Job >= MaxJobs ? 0 : Job + 1);
  UpdateCaption();
}

// The reverse cycle: 1 goes to 0, while 0 and the initial -1 go to MaxJobs.
void T_3DSourceView::DecreaseJobNumber() {
  const int32_t Job = _3DSources->FJobNumber;
  _3DSources->ChangeJobNo(Job <= 0 ? MaxJobs : Job - 1);
  UpdateCaption();
}

// ---- requests of other windows -------------------------------------------------------------

void T_3DSourceView::DrawSourcesOnOff(bool Value) { _3DSources->ChangeFDoDrawSources(Value); }

// Selects by source alone. The other two selections are reset to 0 so that an earlier one does not
// linger, and one Repaint follows once all three are set.
void T_3DSourceView::SelectSourceReceiver(int32_t SelectedSource) {
  _3DSources->FSelectedSource = SelectedSource;
  _3DSources->FSelectedTowardsPoint = 0;
  _3DSources->FSelectedReceiver = 0;
  _3DSources->Repaint();
}

void T_3DSourceView::SelectSourceReceiver(const TSourceReceiverSelection& Selection) {
  _3DSources->FSelectedSource = Selection.Source;
  _3DSources->FSelectedTowardsPoint = Selection.TowardsSource;
  _3DSources->FSelectedReceiver = Selection.Receiver;
  _3DSources->Repaint();
}

// Restores the window, moves it to the upper half of the available area and raises it. Returns
// true on every path.
bool T_3DSourceView::BringToFront() {
  auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  // Inside an MDI area the frame to move is the sub-window around this widget; without one the
  // widget is its own frame.
  QWidget* Frame = Sub != nullptr ? static_cast<QWidget*>(Sub) : this;
  QRect Area;
  if (Sub != nullptr && Sub->mdiArea() != nullptr) {
    const QSize S = Sub->mdiArea()->viewport()->size();
    // Viewport coordinates, less 4 pixels each way: a viewport of 1000 by 704 gives an area of 996
    // by 700 and a window of 996 by 350.
    Area = QRect(0, 0, S.width() - 4, S.height() - 4);
  } else if (const QScreen* Screen = screen() ? screen() : QGuiApplication::primaryScreen()) {
    Area = Screen->availableGeometry();
  }
  // Painting is held back so that restoring, moving and raising show as one step; it has to be
  // switched on again below or the frame stays frozen.
  Frame->setUpdatesEnabled(false);
  // Comes before setGeometry because a minimised or maximised window must first return to its
  // normal state to take the new rectangle.
  Frame->showNormal();
  Frame->setGeometry(Area.left(), Area.top(), Area.width(), Area.height() / 2);
  Frame->raise();
  Frame->setUpdatesEnabled(true);
  Frame->update();
  return true;
}

void T_3DSourceView::ShowJob(int32_t SelectedReceiver, int32_t JobNo) { ChangeJobNo(SelectedReceiver, JobNo); }

void T_3DSourceView::JobSourcesChanged(int32_t JobNo) {
  // Ignores jobs that are not on show: with job 2 displayed, a change to job 3 does nothing. The
  // selected receiver is kept.
  if (JobNo == _3DSources->FJobNumber) ChangeJobNo(_3DSources->FSelectedReceiver, JobNo);
}

// Passes the current values back in; the point is the repaint and caption update that ChangeJobNo
// brings.
void T_3DSourceView::SourcesChanged() { ChangeJobNo(_3DSources->FSelectedReceiver, _3DSources->FJobNumber); }

void T_3DSourceView::PrintForm() { _3DSources->GPrint(); }

T_3DSourceView* OpenSourceReceiverWindow(QMdiArea* Area) {
  auto* Window = new T_3DSourceView();
  // Set here and not in the constructor, so only windows opened this way delete themselves on
  // closing. The returned pointer is invalid after that.
  Window->setAttribute(Qt::WA_DeleteOnClose);
  Window->View().SetAreClickableSources(false);
  // Takes a view still at its initial -1 to job 0, so the window opens on all sources with a
  // matching caption before it is shown.
  Window->IncreaseJobNumber();
  ShowInMdiArea(Area, Window);
  return Window;
}

}  // namespace telvo
