#pragma once
// Where the list window, its 3-D view and the editors stand: inside the main window's child area
// as its child windows, or on the screen when they have no area (as in tests).

#include <QRect>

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

}  // namespace telvo
