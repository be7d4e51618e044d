#pragma once
// Where the list window, its 3-D view and the editors stand: inside the main window's child area
// as its child windows, or on the screen when they have no area (as in tests).

#include <QRect>

class QMdiArea;
class QWidget;

namespace telvo {

// The window that frames W: its child window in the main window's area, or W itself.
QWidget* FrameOf(QWidget* W);
// The free area the frame lives in (the child area's viewport, or the screen's free area).
QRect FreeArea(QWidget* W);
// Closes W through its frame, so that a refused close keeps both.
bool CloseFrame(QWidget* W);
// Frame placed at the lower right of the free area and brought to front.
void PlaceLowerRight(QWidget* W);

// The main window's child area that Owner belongs to: the area of the child window around it or
// the child area of its main window; nullptr outside one.
QMdiArea* ChildAreaOf(QWidget* Owner);
// Window shown as a child window in ChildAreaOf(Owner), or as a window of its own without one.
void ShowAsChildOf(QWidget* Owner, QWidget* Window);

}  // namespace telvo
