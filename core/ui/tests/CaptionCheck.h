#pragma once
// A check the window tests share: the captions of a window's commands are words for the user,
// never a command's internal name (its object name, or an identifier ending in "Action") nor a
// placeholder name that no user knows.

#include <QAction>
#include <QObject>
#include <QRegularExpression>

#include <string>
#include <vector>

namespace telvo::testing {

// The captions under Root that break the rule, each with its object name.
inline std::vector<std::string> InternalCaptions(const QObject& Root) {
  static const QRegularExpression Identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*Action[0-9]*$"));
  static const char* const Unknown[] = {"3REzadOR", "Zozovarad", "Uvorude"};
  std::vector<std::string> Found;
  for (const QAction* A : Root.findChildren<QAction*>()) {
    const QString Text = A->text();
    if (Text.isEmpty()) continue;
    bool Bad = Identifier.match(Text).hasMatch() ||
               (Text == A->objectName() && A->objectName().contains(QStringLiteral("Action")));
    for (const char* U : Unknown) Bad = Bad || Text.contains(QLatin1String(U), Qt::CaseInsensitive);
    if (Bad) Found.push_back(A->objectName().toStdString() + ": " + Text.toStdString());
  }
  return Found;
}

}  // namespace telvo::testing
