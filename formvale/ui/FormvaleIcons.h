#pragma once
// The pictures of Formvale's commands: the surface, point and layer commands, the view and
// export commands and the hand-over to Telvo each show one; point input and the extrusion
// heights show their state.

#include <QIcon>

class QWidget;

namespace telvo::formvale {

// Gives every command of Window that has a picture its icon, found by the command's object
// name. Commands without a picture keep their text.
void GiveFormvaleIcons(QWidget* Window);

// Point input enabled (the command then locks it) or locked (the command enables it).
QIcon PointInputIcon(bool Enabled);
// Extrusion heights relative to the base or absolute.
QIcon ExtrusionIcon(bool Relative);

}  // namespace telvo::formvale
