#pragma once
// Pictures of the windows under test, for looking at them by eye: saved only when TELVO_SHOTS
// names a folder.

#include <QByteArray>
#include <QString>
#include <QTest>
#include <QWidget>

#include <filesystem>

namespace telvo::testing {

inline void SaveShot(QWidget* W, const char* Name) {
  const QByteArray Dir = qgetenv("TELVO_SHOTS");
  if (Dir.isEmpty()) return;
  QTest::qWait(300);  // lets the layouts and the charts settle
  std::filesystem::create_directories(Dir.toStdString());
  W->grab().save(QString::fromUtf8(Dir) + "/" + Name);
}

}  // namespace telvo::testing
