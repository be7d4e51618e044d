#pragma once
// The view menu of the ray investigation and reflector coverage windows: moves, turns and zoom,
// small steps, perspective, the coordinate system, interior/exterior modes, the saved views,
// copying the picture and drawing the geometry first. Each command acts on the view and then
// calls AfterChange (the window's caption names the view's angles).

#include <QKeySequence>

#include <functional>

class QAction;
class QMenu;

namespace telvo {

class T_3D;

struct TRayViewMenu {
  QAction* SmallSteps = nullptr;
  QAction* Projection = nullptr;
  QAction* CoordinateSystem = nullptr;
  QAction* ToggleInteriorExterior = nullptr;
  QAction* DrawGeometryFirst = nullptr;
  int InteriorExteriorMode = 0;  // 0 both, 1 interior, 2 exterior, 3 none
};

// A named menu item with a short-cut.
QAction* AddRayMenuItem(QMenu* Menu, const char* Name, const char* Caption,
                        const QKeySequence& Key = {});
// Fills Menu; ProjectionCaption is "Projection" or "Perspective".
void BuildRayViewMenu(QMenu* Menu, T_3D* View, TRayViewMenu& Items, const char* ProjectionCaption,
                      std::function<void()> AfterChange);

}  // namespace telvo
