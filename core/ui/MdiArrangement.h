#pragma once
// The window commands of a multi-document frame: tiling its children and lining up the
// minimised ones; and the keys that a child and the frame's window both claim.

#include <Qt>

class QMdiArea;

namespace telvo {

// The open (not minimised) children tiled over the area: in rows one above the other, each as wide
// as the area (Qt::Horizontal), or in columns side by side, each as high as the area. The
// minimised children keep their row at the bottom.
void TileMdiChildren(QMdiArea* Area, Qt::Orientation Orientation);
// The minimised children lined up from the left along the bottom of the area, a new row above
// when one is full; the others stay where they are.
void ArrangeMinimizedMdiChildren(QMdiArea* Area);
// A key that a command of the active child and a command of the frame's own window both have
// (Qt finds the two ambiguous and runs neither) goes to the child's command. Lasts as long as the
// area.
void GiveActiveChildTheSharedKeys(QMdiArea* Area);

}  // namespace telvo
