#pragma once
// The pictures of the main tool bar: every command shows an icon, its caption becomes the tooltip.

class QToolBar;

namespace telvo {

// Gives every command on Bar its icon (a freedesktop theme icon where the desktop's theme has
// one, else Telvo's own) and its caption as tooltip. Commands without a picture keep their text.
void GiveToolBarIcons(QToolBar* Bar);

}  // namespace telvo
