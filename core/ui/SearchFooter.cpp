/*
 * Turns typing, Return and the two direction buttons into one Find signal, whose flags give the
 * direction and whether the current row counts. The footer starts hidden and Open brings it up.
 * The close button and Escape both go through CloseFooter, which hides the footer before it emits
 * Closed.
 */
#include "core/ui/SearchFooter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace telvo {

TSearchFooter::TSearchFooter(QWidget* Parent) : QWidget(Parent) {
  auto* Row = new QHBoxLayout(this);
  Row->setContentsMargins(2, 2, 2, 2);
  FClose = new QPushButton(QStringLiteral("\u2715"), this);
  FClose->setFlat(true);
  FClose->setToolTip(QStringLiteral("Close"));
  FEdit = new QLineEdit(this);
  FEdit->setObjectName(QStringLiteral("SearchEdit"));
  FEdit->installEventFilter(this);
  FNext = new QPushButton(QStringLiteral("Find next"), this);
  FPrevious = new QPushButton(QStringLiteral("Find previous"), this);
  Row->addWidget(FClose);
  Row->addWidget(new QLabel(QStringLiteral("Search:"), this));
  Row->addWidget(FEdit, 1);
  Row->addWidget(FNext);
  Row->addWidget(FPrevious);
  // Hidden explicitly, so that showing the parent does not show the footer with it.
  hide();
  connect(FClose, &QPushButton::clicked, this, [this] { CloseFooter(); });
  // textEdited fires for the user's own edits and not for setText, so text put in by code starts
  // no search.
  connect(FEdit, &QLineEdit::textEdited, this,
          [this](const QString& Text) { emit Find(Text, true, true); });
  const auto FindFromNext = [this](bool Forward) { emit Find(FEdit->text(), Forward, false); };
  connect(FEdit, &QLineEdit::returnPressed, this, [FindFromNext] { FindFromNext(true); });
  connect(FNext, &QPushButton::clicked, this, [FindFromNext] { FindFromNext(true); });
  connect(FPrevious, &QPushButton::clicked, this, [FindFromNext] { FindFromNext(false); });
}

void TSearchFooter::Open() {
  show();
  FEdit->selectAll();
  FEdit->setFocus();
}

void TSearchFooter::CloseFooter() {
  hide();
  emit Closed();
}

bool TSearchFooter::eventFilter(QObject* Watched, QEvent* Event) {
  // Returning true swallows Escape, so that it does not travel on to a surrounding dialog and
  // close that too.
  if (Watched == FEdit && Event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Escape) {
    CloseFooter();
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

}  // namespace telvo
