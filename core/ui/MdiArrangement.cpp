#include "core/ui/MdiArrangement.h"

#include "core/ui/CommandKeys.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <vector>

namespace telvo {

void TileMdiChildren(QMdiArea* Area, Qt::Orientation Orientation) {
  std::vector<QMdiSubWindow*> Open;
  bool AnyMinimized = false;
  for (QMdiSubWindow* W : Area->subWindowList()) {
    if (W->isHidden()) continue;
    if (W->isMinimized())
      AnyMinimized = true;
    else
      Open.push_back(W);
  }
  if (Open.empty()) return;
  QRect Free = Area->viewport()->rect();
  if (AnyMinimized) {
    ArrangeMinimizedMdiChildren(Area);
    for (QMdiSubWindow* W : Area->subWindowList())
      if (W->isMinimized() && !W->isHidden()) Free.setBottom(std::min(Free.bottom(), W->y() - 1));
  }
  const int N = static_cast<int>(Open.size());
  const bool Rows = Orientation == Qt::Horizontal;
  const int Length = Rows ? Free.height() : Free.width();
  // Each tile gets at least what its window's layout needs along the tiling: squeezed below that,
  // the controls were drawn over each other or not at all.
  for (QMdiSubWindow* W : Open)
    if (W->isMaximized()) W->showNormal();
  std::vector<int> Need(Open.size());
  int Sum = 0;
  for (std::size_t I = 0; I < Open.size(); ++I) {
    const QSize M = Open[I]->minimumSizeHint().expandedTo(Open[I]->minimumSize());
    Need[I] = std::clamp(Rows ? M.height() : M.width(), 0, Length);
    Sum += Need[I];
  }
  std::vector<int> From(Open.size()), Size(Open.size());
  const bool Overlap = Sum > Length;
  bool Equal = true;
  for (int I = 0; I < N; ++I)
    Equal = Equal && Length * (I + 1) / N - Length * I / N >= Need[static_cast<std::size_t>(I)];
  if (Equal) {
    // All fit in equal shares: the plain tiling.
    for (int I = 0; I < N; ++I) {
      From[static_cast<std::size_t>(I)] = Length * I / N;
      Size[static_cast<std::size_t>(I)] = Length * (I + 1) / N - Length * I / N;
    }
  } else if (!Overlap) {
    // Each its need, and what is left shared out equally.
    int At = 0;
    const int Left = Length - Sum;
    for (int I = 0; I < N; ++I) {
      const std::size_t K = static_cast<std::size_t>(I);
      From[K] = At;
      Size[K] = Need[K] + Left * (I + 1) / N - Left * I / N;
      At += Size[K];
    }
  } else {
    // Not all fit: each gets its need and the tiles overlap, spread evenly over the area.
    const int LastFrom = Length - Need.back();
    for (int I = 0; I < N; ++I) {
      const std::size_t K = static_cast<std::size_t>(I);
      From[K] = N > 1 ? LastFrom * I / (N - 1) : 0;
    }
    // A tile reaches at least to the next one's start: no gap between them.
    for (std::size_t K = 0; K < Open.size(); ++K)
      Size[K] = K + 1 < Open.size() ? std::max(Need[K], From[K + 1] - From[K]) : Need[K];
  }
  for (int I = 0; I < N; ++I) {
    const std::size_t K = static_cast<std::size_t>(I);
    Open[K]->setGeometry(Rows ? QRect(Free.left(), Free.top() + From[K], Free.width(), Size[K])
                              : QRect(Free.left() + From[K], Free.top(), Size[K], Free.height()));
  }
  // Overlapping tiles lie each over the one before it, so that every tile shows its own title.
  if (Overlap)
    for (int I = N - 1; I >= 0; --I) Open[static_cast<std::size_t>(I)]->lower();
}

void ArrangeMinimizedMdiChildren(QMdiArea* Area) {
  const QRect Free = Area->viewport()->rect();
  int X = Free.left(), Bottom = Free.bottom() + 1, RowHeight = 0;
  for (QMdiSubWindow* W : Area->subWindowList()) {
    if (W->isHidden() || !W->isMinimized()) continue;
    const QSize S = W->size();
    if (X > Free.left() && X + S.width() > Free.right() + 1) {
      X = Free.left();
      Bottom -= RowHeight;
      RowHeight = 0;
    }
    W->move(X, Bottom - S.height());
    X += S.width();
    RowHeight = std::max(RowHeight, S.height());
  }
}

}  // namespace telvo

namespace telvo {

namespace {

bool Within(const QObject* Object, const QObject* Ancestor) {
  for (; Object != nullptr; Object = Object->parent())
    if (Object == Ancestor) return true;
  return false;
}

bool HasKey(const QAction* Action, const QKeySequence& Key) {
  if (!Action->isEnabled() || !Action->isVisible()) return false;
  for (const QKeySequence& S : Action->shortcuts())
    if (S == Key) return true;
  return false;
}

// Whether the action's key counts where the focus is, by its shortcut context.
bool KeyCountsAt(const QAction* Action, const QWidget* Focus) {
  const Qt::ShortcutContext Context = Action->shortcutContext();
  if (Context == Qt::WindowShortcut || Context == Qt::ApplicationShortcut) return true;
  for (const QObject* Object : Action->associatedObjects()) {
    const auto* Widget = qobject_cast<const QWidget*>(Object);
    if (Widget == nullptr) continue;
    if (Context == Qt::WidgetShortcut ? Focus == Widget : Within(Focus, Widget)) return true;
  }
  return false;
}

// Watches the keys of the area's window. On a key that the active child's command and one of
// the window's own commands share, it takes the key from Qt's shortcut handling (answering the
// override) and runs the child's command on the key press that follows.
class TSharedKeys : public TOverridingKeys {
 public:
  explicit TSharedKeys(QMdiArea* Area) : TOverridingKeys(Area), FArea(Area) {}

 protected:
  bool Watches(const QWidget* Target) const override {
    return Target->window() == FArea->window();
  }
  QAction* ActionFor(const QKeySequence& Key, const QWidget* Target) const override {
    QAction* Child = ChildAction(Key, Target);
    return Child != nullptr && FrameHasKey(Key) ? Child : nullptr;
  }

 private:
  QAction* ChildAction(const QKeySequence& Key, const QWidget* Focus) const {
    QMdiSubWindow* Sub = FArea->activeSubWindow();
    if (Sub == nullptr || Sub->widget() == nullptr) return nullptr;
    for (QAction* Action : Sub->findChildren<QAction*>())
      if (HasKey(Action, Key) && KeyCountsAt(Action, Focus)) return Action;
    for (QWidget* Widget : Sub->findChildren<QWidget*>())
      for (QAction* Action : Widget->actions())
        if (HasKey(Action, Key) && KeyCountsAt(Action, Focus)) return Action;
    return nullptr;
  }

  bool FrameHasKey(const QKeySequence& Key) const {
    for (const QAction* Action : FArea->window()->findChildren<QAction*>())
      if (!Within(Action, FArea) && HasKey(Action, Key) && !Action->associatedObjects().isEmpty())
        return true;
    return false;
  }

  QMdiArea* FArea;
};

}  // namespace

void GiveActiveChildTheSharedKeys(QMdiArea* Area) {
  if (Area != nullptr) new TSharedKeys(Area);
}

}  // namespace telvo
