#pragma once
// TCentredCheckDelegate: an item delegate that draws the check box of a cell without text in the
// middle of the cell, as the grids' check-box columns show it, and toggles it on a click there.
// Cells with text are drawn and edited as the plain delegate does.

#include <QStyledItemDelegate>

namespace telvo {

class TCentredCheckDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  bool editorEvent(QEvent* Event, QAbstractItemModel* Model, const QStyleOptionViewItem& Option,
                   const QModelIndex& Index) override;
  // Where the check box of a text-less cell is drawn (an empty rectangle for other cells).
  QRect CentredCheckRect(const QStyleOptionViewItem& Option, const QModelIndex& Index) const;
};

}  // namespace telvo
