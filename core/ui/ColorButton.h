#pragma once
// A push button that paints its own background and text in chosen colours and takes a third
// colour while the mouse is over it (the set-up dialogs colour their buttons with it).

#include <QColor>
#include <QPushButton>

namespace telvo {

class TColorButton : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(QColor BackColor READ BackColor WRITE SetBackColor)
  Q_PROPERTY(QColor ForeColor READ ForeColor WRITE SetForeColor)
  Q_PROPERTY(QColor HoverColor READ HoverColor WRITE SetHoverColor)

 public:
  explicit TColorButton(const QString& Text = {}, QWidget* Parent = nullptr);

  QColor BackColor() const { return FBackColor; }
  QColor ForeColor() const { return FForeColor; }
  QColor HoverColor() const { return FHoverColor; }
  // Each repaints the button when the value changes.
  void SetBackColor(const QColor& Value);
  void SetForeColor(const QColor& Value);
  void SetHoverColor(const QColor& Value);
  // The colour the face is painted in now (the hover colour while the mouse is over it).
  QColor FaceColor() const { return FBackColor; }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void enterEvent(QEnterEvent* Event) override;
  void leaveEvent(QEvent* Event) override;

 private:
  QColor FBackBeforeHoverColor;
  QColor FBackColor;
  QColor FForeColor;
  QColor FHoverColor;
  bool FHovering = false;
};

}  // namespace telvo
