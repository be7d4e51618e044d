/*
 * Finds the frame and the area a widget lives in, and moves, closes or shows it there. What
 * decides is whether the widget's parent is a QMdiSubWindow: if so, that child window is handled,
 * otherwise the widget itself. Callers need not know which case applies.
 */
#include "sources/ui/EditorFrames.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

#include "core/ui/UiHelpers.h"

namespace telvo {

QWidget* FrameOf(QWidget* W) {
  if (auto* Sub = qobject_cast<QMdiSubWindow*>(W->parentWidget())) return Sub;
  return W;
}

QRect FreeArea(QWidget* W) {
  if (auto* Sub = qobject_cast<QMdiSubWindow*>(W->parentWidget()))
    if (QMdiArea* Area = Sub->mdiArea()) return QRect(QPoint(0, 0), Area->viewport()->size());
  if (const QScreen* Screen = QGuiApplication::primaryScreen()) return Screen->availableGeometry();
  return QRect(0, 0, 1024, 768);
}

bool CloseFrame(QWidget* W) { return FrameOf(W)->close(); }

void PlaceLowerRight(QWidget* W) {
  QWidget* Frame = FrameOf(W);
  const QRect Area = FreeArea(W);
  const QSize Size = Frame->frameGeometry().size();
  // Leaves one pixel free: in an area 1000 wide starting at 0, a frame 300 wide gets x = 1000 -
  // 300 - 1 = 699.
  Frame->move(Area.left() + Area.width() - Size.width() - 1, Area.top() + Area.height() - Size.height() - 1);
  Frame->showNormal();
  Frame->raise();
}

QMdiArea* ChildAreaOf(QWidget* Owner) {
  if (Owner == nullptr) return nullptr;
  for (QWidget* W = Owner; W != nullptr; W = W->parentWidget())
    if (auto* Sub = qobject_cast<QMdiSubWindow*>(W)) return Sub->mdiArea();
  if (auto* Main = qobject_cast<QMainWindow*>(Owner->window())) return qobject_cast<QMdiArea*>(Main->centralWidget());
  return nullptr;
}

void ShowAsChildOf(QWidget* Owner, QWidget* Window) {
  if (QMdiArea* Area = ChildAreaOf(Owner)) {
    ShowInMdiArea(Area, Window);
    // The child window can be looked up only now, after Window has been put into the area.
    if (auto* Sub = qobject_cast<QMdiSubWindow*>(Window->parentWidget())) Area->setActiveSubWindow(Sub);
  } else {
    Window->show();
  }
}
}  // namespace telvo
