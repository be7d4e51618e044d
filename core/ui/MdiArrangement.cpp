#include "core/ui/MdiArrangement.h"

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
