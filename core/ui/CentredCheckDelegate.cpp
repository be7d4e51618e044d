#include "core/ui/CentredCheckDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace telvo {

namespace {

QStyle* StyleOf(const QStyleOptionViewItem& Option) {
  return Option.widget != nullptr ? Option.widget->style() : QApplication::style();
}

}  // namespace

QRect TCentredCheckDelegate::CentredCheckRect(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  QStyleOptionViewItem O(Option);
  initStyleOption(&O, Index);
  if (!(O.features & QStyleOptionViewItem::HasCheckIndicator) || !O.text.isEmpty()) return {};
  QRect R = StyleOf(O)->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &O, O.widget);
  R.moveCenter(O.rect.center());
  return R;
}

void TCentredCheckDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                                  const QModelIndex& Index) const {
  const QRect Check = CentredCheckRect(Option, Index);
  if (Check.isEmpty()) {
    QStyledItemDelegate::paint(Painter, Option, Index);
    return;
  }
  QStyleOptionViewItem O(Option);
  initStyleOption(&O, Index);
  QStyle* S = StyleOf(O);
  // The cell without its box, then the box in the middle.
  QStyleOptionViewItem Cell(O);
  Cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
  S->drawControl(QStyle::CE_ItemViewItem, &Cell, Painter, O.widget);
  QStyleOptionViewItem Box(O);
  Box.rect = Check;
  Box.state &= ~QStyle::State_HasFocus;
  // The tick is drawn in the text colour, but on the box's own light face: the cell's text
  // colour (white on a dark cell) would hide it.
  const QPalette& Plain = O.widget != nullptr ? O.widget->palette() : QApplication::palette();
  for (QPalette::ColorGroup G : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    Box.palette.setBrush(G, QPalette::Text, Plain.brush(G, QPalette::Text));
  Box.state |= O.checkState == Qt::Checked         ? QStyle::State_On
               : O.checkState == Qt::PartiallyChecked ? QStyle::State_NoChange
                                                     : QStyle::State_Off;
  S->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &Box, Painter, O.widget);
}

bool TCentredCheckDelegate::editorEvent(QEvent* Event, QAbstractItemModel* Model, const QStyleOptionViewItem& Option,
                                        const QModelIndex& Index) {
  const QRect Check = CentredCheckRect(Option, Index);
  if (Check.isEmpty()) return QStyledItemDelegate::editorEvent(Event, Model, Option, Index);
  // The plain delegate finds the box at the cell's left: move the cell so that its box lies
  // where this one draws it.
  QStyleOptionViewItem O(Option);
  initStyleOption(&O, Index);
  const QRect Left = StyleOf(O)->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &O, O.widget);
  QStyleOptionViewItem Moved(Option);
  Moved.rect.translate(Check.center() - Left.center());
  return QStyledItemDelegate::editorEvent(Event, Model, Moved, Index);
}

}  // namespace telvo
