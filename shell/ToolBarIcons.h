#pragma once
// The pictures of the main tool bar: every command shows an icon, its caption becomes the tooltip.

class QIcon;
class QToolBar;

namespace telvo {

// Gives every command on Bar its icon (a freedesktop theme icon where the desktop's theme has
// one, else Telvo's own) and its caption as tooltip. Commands without a picture keep their text.
void GiveToolBarIcons(QToolBar* Bar);

// Frame Frame (0 .. GifSequenceFrames - 1) of the running sequence button: Base with a dot that
// goes round its lower right corner, one step a frame.
constexpr int GifSequenceFrames = 17;
QIcon GifSequenceFrame(const QIcon& Base, int Frame);

}  // namespace telvo
