#include "core/ui/CommandKeys.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace telvo {

namespace {

// Answers the shortcut override of a field inside the window for the commands' keys (so that
// the field does not take the key), and runs the command on the key press that follows.
class TCommandKeys : public QObject {
 public:
  TCommandKeys(QWidget* Window, const QList<QAction*>& Actions) : QObject(Window), FWindow(Window) {
    for (QAction* A : Actions) FActions.append(A);
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    const QEvent::Type Type = Event->type();
    if (Type != QEvent::ShortcutOverride && Type != QEvent::KeyPress) return false;
    auto* Target = qobject_cast<QWidget*>(Watched);
    if (Target == nullptr || (Target != FWindow && !FWindow->isAncestorOf(Target))) return false;
    auto* Key = static_cast<QKeyEvent*>(Event);
    const QKeySequence Sequence(Key->keyCombination());
    if (Type == QEvent::KeyPress) {
      if (FPending.isNull() || Sequence != FPendingKey) return false;
      QPointer<QAction> Action = FPending;
      FPending.clear();
      Key->accept();
      Action->trigger();
      return true;
    }
    FPending.clear();
    QAction* Action = ActionOf(Sequence);
    if (Action == nullptr) return false;
    FPending = Action;
    FPendingKey = Sequence;
    Key->accept();
    return true;
  }

 private:
  QAction* ActionOf(const QKeySequence& Key) const {
    for (QAction* A : FActions) {
      if (A == nullptr || !A->isEnabled()) continue;
      for (const QKeySequence& S : A->shortcuts())
        if (S == Key) return A;
    }
    return nullptr;
  }

  QWidget* FWindow;
  QList<QPointer<QAction>> FActions;
  QPointer<QAction> FPending;
  QKeySequence FPendingKey;
};

}  // namespace

void GiveCommandsTheirKeys(QWidget* Window, const QList<QAction*>& Actions) {
  if (Window != nullptr && !Actions.isEmpty()) new TCommandKeys(Window, Actions);
}

}  // namespace telvo
