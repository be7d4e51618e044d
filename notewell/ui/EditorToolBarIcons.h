#pragma once
// The pictures of the editor's tool bar: every command shows an icon, its caption becomes the
// tooltip.

class QToolBar;

namespace telvo::notewell {

// Gives every command on Bar its icon (a freedesktop theme icon where the desktop's theme has
// one, else Notewell's own). Commands without a picture keep their text.
void GiveEditorToolBarIcons(QToolBar* Bar);

}  // namespace telvo::notewell
