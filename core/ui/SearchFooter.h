#pragma once
// The search footer under a table: a close button, the text to look for, "Find next" and "Find
// previous". The window does the looking; the footer only says what to look for. Escape in the
// text closes the footer as its close button does, so that a footer once shown can be put away.

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace telvo {

class TSearchFooter : public QWidget {
  Q_OBJECT

 public:
  explicit TSearchFooter(QWidget* Parent);

  QLineEdit* Edit() const { return FEdit; }
  QPushButton* CloseButton() const { return FClose; }
  QPushButton* NextButton() const { return FNext; }
  QPushButton* PreviousButton() const { return FPrevious; }

  // Shows the footer with its text selected and the focus in it.
  void Open();

 signals:
  // Typing looks from the current row on (FromCurrent), so that a longer text stays on the row
  // it found; Return and the buttons look from the next row in their direction.
  void Find(const QString& Text, bool Forward, bool FromCurrent);
  void Closed();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CloseFooter();

  QLineEdit* FEdit = nullptr;
  QPushButton* FClose = nullptr;
  QPushButton* FNext = nullptr;
  QPushButton* FPrevious = nullptr;
};

}  // namespace telvo
