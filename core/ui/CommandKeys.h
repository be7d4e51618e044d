#pragma once
// The keys of a window's commands over the editing keys of its fields.

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

namespace telvo {

// Takes a key from Qt's shortcut handling and from the focused field: on the key's shortcut
// override it asks ActionFor which command the key means where it was typed, answers the
// override for it, and runs that command on the key press that follows. Watches the whole
// application from the time it is made; a subclass says which widgets' keys it looks at.
class TOverridingKeys : public QObject {
 public:
  explicit TOverridingKeys(QObject* Parent);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  virtual bool Watches(const QWidget* Target) const = 0;
  virtual QAction* ActionFor(const QKeySequence& Key, const QWidget* Target) const = 0;

 private:
  QPointer<QAction> FPending;
  QKeySequence FPendingKey;
};

// While the focus is in Window, a key that one of Actions has runs that action, also where the
// focused field (a spin box, a line edit, a table's cell editor) would take the key for its own
// editing: the window's command is what the key means there. Lasts as long as Window.
void GiveCommandsTheirKeys(QWidget* Window, const QList<QAction*>& Actions);

}  // namespace telvo
