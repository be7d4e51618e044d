/*
 * Runs commands in two steps from an application-wide event filter. A shortcut override stores the
 * matching action and its key; the key press that follows with the same key triggers it, and both
 * events are consumed before the focused widget gets them. The subclass limits this to one window
 * and looks the key up among the actions it was given.
 */
#include "core/ui/CommandKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace telvo {

TOverridingKeys::TOverridingKeys(QObject* Parent) : QObject(Parent) {
  qApp->installEventFilter(this);
}

bool TOverridingKeys::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type Type = Event->type();
  if (Type != QEvent::ShortcutOverride && Type != QEvent::KeyPress) return false;
  auto* Target = qobject_cast<QWidget*>(Watched);
  if (Target == nullptr || !Watches(Target)) return false;
  auto* Key = static_cast<QKeyEvent*>(Event);
  const QKeySequence Sequence(Key->keyCombination());
  if (Type == QEvent::KeyPress) {
    if (FPending.isNull() || Sequence != FPendingKey) return false;
    QPointer<QAction> Action = FPending;
    // Cleared before triggering, because an action may run its own event loop and new keys would
    // then pass through this filter.
    FPending.clear();
    Key->accept();
    Action->trigger();
    return true;
  }
  FPending.clear();
  QAction* Action = ActionFor(Sequence, Target);
  if (Action == nullptr) return false;
  FPending = Action;
  FPendingKey = Sequence;
  Key->accept();
  return true;
}

namespace {

// The commands' keys of one window over the editing keys of its fields.
class TCommandKeys : public TOverridingKeys {
 public:
  TCommandKeys(QWidget* Window, const QList<QAction*>& Actions)
      : TOverridingKeys(Window), FWindow(Window) {
    for (QAction* A : Actions) FActions.append(A);
  }

 protected:
  bool Watches(const QWidget* Target) const override {
    // isAncestorOf stops at window borders, so keys typed in a separate dialog opened over this
    // window are left alone.
    return Target == FWindow || FWindow->isAncestorOf(Target);
  }
  QAction* ActionFor(const QKeySequence& Key, const QWidget*) const override {
    for (QAction* A : FActions) {
      // Destroyed actions read as null; disabled ones leave the key to a later match or to the
      // field.
      if (A == nullptr || !A->isEnabled()) continue;
      for (const QKeySequence& S : A->shortcuts())
        if (S == Key) return A;
    }
    return nullptr;
  }

 private:
  QWidget* FWindow;
  QList<QPointer<QAction>> FActions;
};

}  // namespace

void GiveCommandsTheirKeys(QWidget* Window, const QList<QAction*>& Actions) {
  if (Window != nullptr && !Actions.isEmpty()) new TCommandKeys(Window, Actions);
}

}  // namespace telvo
