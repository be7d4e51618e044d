/*
 * Implements hovering by swapping colours in one field: entering saves the current face colour and
 * puts the hover colour in its place, leaving puts the saved one back, and painting reads that
 * field without asking about the mouse. FHovering makes the two swaps strictly alternate. Setters
 * and swaps only request a repaint, so the drawing itself happens later in paintEvent.
 */
#include "core/ui/ColorButton.h"

#include <QEnterEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace telvo {

TColorButton::TColorButton(const QString& Text, QWidget* Parent)
    : QPushButton(Text, Parent),
      FBackColor(palette().color(QPalette::Button)),
      FForeColor(palette().color(QPalette::ButtonText)),
      FHoverColor(palette().color(QPalette::Button)) {
  FBackBeforeHoverColor = FBackColor;
}

void TColorButton::SetBackColor(const QColor& Value) {
  if (Value == FBackColor) return;
  FBackColor = Value;
  update();
}

void TColorButton::SetForeColor(const QColor& Value) {
  if (Value == FForeColor) return;
  FForeColor = Value;
  update();
}

void TColorButton::SetHoverColor(const QColor& Value) {
  if (Value == FHoverColor) return;
  FHoverColor = Value;
  update();
}

void TColorButton::enterEvent(QEnterEvent* Event) {
  // A second enter without a leave in between would save the hover colour as the normal one, and
  // the button would then stay in it.
  if (!FHovering) {
    FHovering = true;
    FBackBeforeHoverColor = FBackColor;
    FBackColor = FHoverColor;
    update();
  }
  QPushButton::enterEvent(Event);
}

void TColorButton::leaveEvent(QEvent* Event) {
  if (FHovering) {
    FHovering = false;
    FBackColor = FBackBeforeHoverColor;
    update();
  }
  QPushButton::leaveEvent(Event);
}

void TColorButton::paintEvent(QPaintEvent*) {
  QStylePainter P(this);
  QStyleOptionButton Option;
  initStyleOption(&Option);
  // The frame as the style draws it, then the face in our colour and the text on it.
  P.drawControl(QStyle::CE_PushButtonBevel, Option);
  QRect Face = style()->subElementRect(QStyle::SE_PushButtonContents, &Option, this);
  // While pressed, the face moves one pixel right and down, and the text goes with it because both
  // use Face.
  if (isDown()) Face.translate(1, 1);
  P.fillRect(Face, FBackColor);
  P.setPen(isEnabled() ? FForeColor : palette().color(QPalette::Disabled, QPalette::ButtonText));
  P.drawText(Face, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, text());
  if (hasFocus() || isDefault()) {
    QStyleOptionFocusRect Focus;
    Focus.initFrom(this);
    Focus.rect = rect().adjusted(4, 4, -4, -4);
    P.drawPrimitive(QStyle::PE_FrameFocusRect, Focus);
  }
}

}  // namespace telvo
