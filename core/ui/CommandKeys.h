#pragma once
// The keys of a window's commands over the editing keys of its fields.

#include <QList>

class QAction;
class QWidget;

namespace telvo {

// While the focus is in Window, a key that one of Actions has runs that action, also where the
// focused field (a spin box, a line edit, a table's cell editor) would take the key for its own
// editing: the window's command is what the key means there. Lasts as long as Window.
void GiveCommandsTheirKeys(QWidget* Window, const QList<QAction*>& Actions);

}  // namespace telvo
