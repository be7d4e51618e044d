#pragma once
// Answering a modal dialog that a test opens: the action runs once the dialog is on the screen.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace telvo::testing {

// Runs Action on the next modal dialog once it is open.
inline void WhenModalOpens(std::function<void(QWidget*)> Action) {
  auto* Poll = new QTimer;
  Poll->setInterval(5);
  QObject::connect(Poll, &QTimer::timeout, Poll, [Poll, Action = std::move(Action)] {
    QWidget* Dialog = QApplication::activeModalWidget();
    if (!Dialog || !Dialog->isVisible()) return;
    Poll->stop();
    Poll->deleteLater();
    Action(Dialog);
  });
  Poll->start();
}

}  // namespace telvo::testing
