/*
 * Hands a UTF-8 path to Qt's trash function, returning false for an empty name.
 */
#include "Trash.h"

#include <QFile>
#include <QString>

namespace telvo::platform {

bool MoveToTrash(const std::string& FileName) {
  if (FileName.empty()) return false;
  return QFile::moveToTrash(
      QString::fromUtf8(FileName.data(), static_cast<qsizetype>(FileName.size())));
}

}  // namespace telvo::platform
