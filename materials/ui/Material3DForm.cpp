/*
 * Wraps one 3-D view in a widget with its own menu bar and keeps the window caption in step with
 * it. Menu commands call the view directly; those that turn it or switch an option then rebuild
 * the caption from the form name, the angles and the draw method. A surface picked in the view
 * leaves through OnSurfacePicked, and the owner steers the view through HighlightSurface,
 * InteriorExteriorMode and UseLayers. The constructor creates the view before the menu, because
 * the check items read their first state from it.
 */
#include "materials/ui/Material3DForm.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "core/ui/UiHelpers.h"
#include "views/ui/View3DWidget.h"

namespace telvo {

T_3DMatForm::T_3DMatForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("T_3DMatForm"));
  auto* Outer = new QVBoxLayout(this);
  Outer->setContentsMargins(0, 0, 0, 0);
  MainMenu1 = new QMenuBar(this);
  Outer->setMenuBar(MainMenu1);
  _3DH = new T_3D(this);
  _3DH->FitRoomAtFirstSize = true;
  Outer->addWidget(_3DH, 1);

  QMenu* M = MainMenu1->addMenu(QStringLiteral("3D_Materials"));
  const auto Item = [&](const char* Name, const char* Caption, const QKeySequence& Key) {
    return AddNamedMenuItem(this, FActions, M, Name, Caption, Key);
  };
  const auto Operation = [&](const char* Name, const char* Caption, const QKeySequence& Key, TViewOperation Op) {
    // Op is captured by value because the slot runs long after the constructor has returned.
    connect(Item(Name, Caption, Key), &QAction::triggered, this, [this, Op] {
      _3DH->ChangeViewHere(Op);
      UpdateCaption();
    });
  };
  for (const TViewMenuItem& I : ViewMoveMenuItems()) Operation(I.Name, I.Caption, I.Key, I.Operation);
  M->addSeparator();
  Operation("ZoomOut", "Zoom Out", QKeySequence(Qt::CTRL | Qt::Key_U), TViewOperation::cvZoomOut);
  Operation("ZoomIn", "Zoom In", QKeySequence(Qt::CTRL | Qt::Key_I), TViewOperation::cvZoomIn);
  Operation("NextView", "Next View", QKeySequence(Qt::Key_Space), TViewOperation::cvNextView);
  Operation("PreviousView", "Previous View", QKeySequence(Qt::SHIFT | Qt::Key_Space), TViewOperation::cvPreviousView);
  M->addSeparator();
  const auto Check = [&](const char* Name, const char* Caption, const QKeySequence& Key, bool On,
                         std::function<void(bool)> Apply) {
    QAction* A = Item(Name, Caption, Key);
    A->setCheckable(true);
    // The state is set before toggled is connected, so building the menu does not call Apply.
    A->setChecked(On);
    connect(A, &QAction::toggled, this, [this, Apply = std::move(Apply)](bool Now) {
      Apply(Now);
      _3DH->Repaint();
      UpdateCaption();
    });
  };
  Check("SmallSteps", "Small steps", QKeySequence(Qt::Key_S), _3DH->GetSmallSteps(),
        [this](bool On) { _3DH->SetSmallSteps(On); });
  Check("Projection", "Perspective", QKeySequence(Qt::Key_P), _3DH->GetProjection(),
        [this](bool On) { _3DH->SetProjection(On); });
  // Comes before the item is made, since the item takes its first check mark from XYZ().
  _3DH->SetXYZ(true);
  Check("Showcoordinatesystem", "Show coordinate system", QKeySequence(Qt::Key_X), _3DH->XYZ(),
        [this](bool On) { _3DH->SetXYZ(On); });
  Check("ShowAllCorners", "Modelling options", QKeySequence(Qt::Key_M), _3DH->GetShowCoords(),
        [this](bool On) { _3DH->SetShowCoords(On); });
  M->addSeparator();
  connect(Item("InsertFirstInViewList", "Insert view first in list", QKeySequence(Qt::Key_Home)),
          &QAction::triggered, this, [this] { _3DH->UserInsertAsFirstViewParams(); });
  connect(Item("AddViewToList", "Add View to list", QKeySequence(Qt::Key_Insert)), &QAction::triggered,
          this, [this] { _3DH->UserAddViewParams(); });
  connect(Item("Deleteviewfromlist1", "Delete View from list", QKeySequence(Qt::Key_Delete)),
          &QAction::triggered, this, [this] {
            _3DH->UserDeleteViewParams();
            _3DH->Repaint();
          });
  connect(Item("Resetviewlist1", "Reset view list", QKeySequence(Qt::CTRL | Qt::Key_Delete)),
          &QAction::triggered, this, [this] {
            _3DH->ResetViewList();
            _3DH->Repaint();
          });
  M->addSeparator();
  connect(Item("MetaFileIt1", "Copy to clipboard", QKeySequence(Qt::CTRL | Qt::Key_C)), &QAction::triggered,
          this, [this] { _3DH->MetaFileIt(); });

  _3DH->OnHighlightSurface = [this](int32_t Surface) {
    // Tested at the time of the pick, so the owner may set the callback after construction or
    // leave it empty.
    if (OnSurfacePicked) OnSurfacePicked(Surface);
  };
  _3DH->OwnerCaption = [this] { return windowTitle().toStdString(); };
  resize(600, 300);
  SetFormName("3D Materials");
}

QAction* T_3DMatForm::Action(const QString& ObjectName) const { return FindNamedAction(FActions, ObjectName); }

void T_3DMatForm::SetFormName(const std::string& Value) {
  FFormName = Value;
  UpdateCaption();
}

void T_3DMatForm::UpdateCaption() {
  setWindowTitle(QString::fromStdString(FFormName + _3DH->GetAnglesCaption() + _3DH->GetDrawMethodString()));
}

int T_3DMatForm::BringToFront() {
  auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  // Inside an MDI area the parent is the sub-window, and that frame must be shown, sized and
  // raised. Standing alone, the form does this on itself and keeps its size.
  QMdiArea* Area = Sub != nullptr ? Sub->mdiArea() : nullptr;
  QWidget* Frame = Sub != nullptr ? static_cast<QWidget*>(Sub) : this;
  Frame->showNormal();
  if (Area != nullptr) {
    const int W = Area->viewport()->width();
    const int H = Area->viewport()->height();
    Sub->setGeometry(0, 0, W, H / 2);
  }
  Frame->raise();
  _3DH->Repaint();
  return 1;
}

void T_3DMatForm::HighlightSurface(int32_t Surface) { _3DH->HighLightedSurface1(Surface); }

void T_3DMatForm::InteriorExteriorMode(int Mode) {
  // Mode 0 gives (true, true), 1 gives (true, false) and 2 gives (false, true), so these modes
  // never switch both groups off.
  _3DH->ShowInteriorExteriorModeAndRepaint(Mode != 2, Mode != 1);
  _3DH->SetUseLayersAndRepaint(false);
  UpdateCaption();
}

void T_3DMatForm::UseLayers(bool On) { _3DH->SetUseLayersAndRepaint(On); }

void T_3DMatForm::PrintForm() { _3DH->GPrint(); }

}  // namespace telvo
