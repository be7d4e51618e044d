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
  for (int I = 0; I < N; ++I) {
    const int From = Length * I / N, To = Length * (I + 1) / N;
    QMdiSubWindow* W = Open[static_cast<std::size_t>(I)];
    if (W->isMaximized()) W->showNormal();
    W->setGeometry(Rows ? QRect(Free.left(), Free.top() + From, Free.width(), To - From)
                        : QRect(Free.left() + From, Free.top(), To - From, Free.height()));
  }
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
