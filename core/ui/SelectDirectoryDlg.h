#pragma once
// The folder chooser: a dialog of our own (not the desktop's), so that it looks the same
// everywhere and tests can drive it. A list of the mounted file systems and the folder tree of
// the chosen one; Directory is the chosen folder.

#include <QDialog>
#include <QString>

class QComboBox;
class QFileSystemModel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace telvo {

class TSelectDirectoryDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TSelectDirectoryDlg(QWidget* Parent = nullptr);

  // The chosen folder; setting it selects it in the tree (and its file system in the list).
  QString Directory() const;
  void SetDirectory(const QString& Folder);

  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QComboBox* DriveComboBox = nullptr;
  QTreeView* DirectoryOutline = nullptr;
  QLineEdit* PathEdit = nullptr;

 private:
  void DriveComboBoxChange();

  QFileSystemModel* FModel = nullptr;
  QString FDirectory;
};

}  // namespace telvo
