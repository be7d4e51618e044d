/*
 * Builds the view menu that the ray windows share and wires its items to a T_3D view. Moves, zoom
 * and stepping through the views go through one helper that changes the view and then runs the
 * caller's callback, while the check items pass their state to the view alone. The caller gets
 * some of the actions back in a TRayViewMenu, which also keeps the interior/exterior mode between
 * key presses, so it must live as long as the menu is in use.
 */
#include "views/ui/RayViewMenu.h"

#include <QAction>
#include <QMenu>

#include "views/ui/View3DWidget.h"

namespace telvo {

// The short-cut acts only while a widget holding the action, or one of its children, has the
// focus. Several open windows can thus use the same plain keys, but a window has to add the
// actions to itself for them to work beyond its menu bar.
QAction* AddRayMenuItem(QMenu* Menu, const char* Name, const char* Caption,
                        const QKeySequence& Key) {
  QAction* A = Menu->addAction(QString::fromUtf8(Caption));
  A->setObjectName(QString::fromLatin1(Name));
  A->setShortcut(Key);
  A->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  return A;
}

void BuildRayViewMenu(QMenu* Menu, T_3D* View, TRayViewMenu& Items, const char* ProjectionCaption,
                      std::function<void()> AfterChange) {
  // Both lambdas copy what they use, as the connection outlives this call. An empty AfterChange is
  // skipped.
  const auto Op = [=](const char* Name, const char* Caption, const QKeySequence& Key,
                      TViewOperation Operation) {
    QAction* A = AddRayMenuItem(Menu, Name, Caption, Key);
    QObject::connect(A, &QAction::triggered, View, [=] {
      View->ChangeViewHere(Operation);
      if (AfterChange) AfterChange();
    });
  };
  for (const TViewMenuItem& I : ViewMoveMenuItems()) Op(I.Name, I.Caption, I.Key, I.Operation);
  Op("ZoomOut", "Zoom Out", QKeySequence(Qt::CTRL | Qt::Key_U), TViewOperation::cvZoomOut);
  Op("ZoomIn", "Zoom In", QKeySequence(Qt::CTRL | Qt::Key_I), TViewOperation::cvZoomIn);
  Menu->addSeparator();
  // The state is set before the caller connects to toggled, so building the menu sends no change
  // to the view.
  const auto Check = [&](const char* Name, const char* Caption, const QKeySequence& Key, bool On) {
    QAction* A = AddRayMenuItem(Menu, Name, Caption, Key);
    A->setCheckable(true);
    A->setChecked(On);
    return A;
  };
  Items.SmallSteps = Check("SmallSteps", "Small steps", QKeySequence(Qt::Key_S), View->GetSmallSteps());
  QObject::connect(Items.SmallSteps, &QAction::toggled, View, [View](bool On) { View->SetSmallSteps(On); });
  Items.Projection = Check("Projection", ProjectionCaption, QKeySequence(Qt::Key_P), View->GetProjection());
  QObject::connect(Items.Projection, &QAction::toggled, View, [View](bool On) {
    View->SetProjection(On);
    View->Repaint();
  });
  Items.CoordinateSystem =
      Check("Showcoordinatesystem", "Show coordinate system", QKeySequence(Qt::Key_X), View->XYZ());
  QObject::connect(Items.CoordinateSystem, &QAction::toggled, View, [View](bool On) { View->SetXYZ(On); });
  Items.ToggleInteriorExterior = AddRayMenuItem(Menu, "ToggleInteriorExterior",
                                                "Toggle Interior/Exterior.....", QKeySequence(Qt::Key_T));
  // The handler keeps a pointer to the caller's struct, so that must stay at its address.
  TRayViewMenu* P = &Items;
  QObject::connect(Items.ToggleInteriorExterior, &QAction::triggered, View, [View, P] {
    // The mode wraps after 3: from 0 a press gives 1, which passes (true, false), then 2 with
    // (false, true), 3 with (false, false), and 0 again with (true, true).
    P->InteriorExteriorMode = (P->InteriorExteriorMode + 1) % 4;
    const int M = P->InteriorExteriorMode;
    View->ShowInteriorExteriorModeAndRepaint(M == 0 || M == 1, M == 0 || M == 2);
  });
  Menu->addSeparator();
  Op("NextView", "Next View", QKeySequence(Qt::Key_Space), TViewOperation::cvNextView);
  Op("PreviousView", "Previous View", QKeySequence(Qt::SHIFT | Qt::Key_Space), TViewOperation::cvPreviousView);
  QAction* InsertFirst = AddRayMenuItem(Menu, "Insertviewfirstinlist1", "Insert view first in list", QKeySequence(Qt::Key_Home));
  QAction* Add = AddRayMenuItem(Menu, "AddViewtolist1", "Add View to list", QKeySequence(Qt::Key_Insert));
  QAction* Delete = AddRayMenuItem(Menu, "Deleteviewfromlist1", "Delete view from list", QKeySequence(Qt::Key_Delete));
  QAction* Reset = AddRayMenuItem(Menu, "Resetviewlist1", "Reset view list", QKeySequence(Qt::CTRL | Qt::Key_Delete));
  ConnectViewListActions(View, [View] { return View; }, InsertFirst, Add, Delete, Reset, AfterChange);
  Menu->addSeparator();
  QAction* Copy = AddRayMenuItem(Menu, "Copytoclipboard1", "Copy to clipboard", QKeySequence(Qt::CTRL | Qt::Key_C));
  QObject::connect(Copy, &QAction::triggered, View, [View] { View->MetaFileIt(); });
  Items.DrawGeometryFirst = Check("Drawgeomtryfirst1", "Draw geometry first", QKeySequence(Qt::Key_D), false);
  QObject::connect(Items.DrawGeometryFirst, &QAction::toggled, View, [View](bool On) { View->SetDrawGeometryFirst(On); });
}

}  // namespace telvo
