#pragma once
// "Select files": a modal dialog for choosing several files at once in a directory tree, folders
// first, then the files that match the filter. Its user sets the filter, loads a folder into the
// tree once, shows the dialog as often as needed and reads the selected files, each with its
// full path, in the order they were selected. Folders cannot be selected. The dialog can also
// erase the selected files ("Delete files", key Del).

#include <QDialog>

#include <string>
#include <vector>

class QAction;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace telvo {

class TSelectFilesForm : public QDialog {
  Q_OBJECT

 public:
  explicit TSelectFilesForm(QWidget* Parent = nullptr);

  // The name pattern of the files shown, for example "*.wav" (letter case does not matter).
  void SetFilter(const std::string& Pattern) { FFilter = Pattern; }
  // Fills the tree with Folder's sub-folders and matching files, all levels down.
  void LoadDirectory(const std::string& Folder);

  // Clears the selection, then shows the dialog modally; its result: mrYes or mrCancel.
  int ShowModal();
  // The selected files, full paths, in selection order.
  std::vector<std::string> SelectedFiles() const;

  // "Select signal files", a double click and a click on the background: with files selected
  // the dialog closes with Yes; without, it asks whether to close anyway.
  void SelectClick();
  // "Delete files": asks, erases every selected file that exists and removes its node.
  void DeleteFiles();

  QTreeWidget* AdvDirectoryTreeView1 = nullptr;
  QPushButton* SelectBitBtn = nullptr;
  QPushButton* BitBtn1 = nullptr;  // "Cancel"
  QAction* DeleteFilesAction = nullptr;

  // The full path a node stands for; a folder's ends with '/'.
  static std::string NodePath(const QTreeWidgetItem* Node);

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  void AddFolder(QTreeWidgetItem* Parent, const std::string& Folder);
  void NoteSelection();

  std::string FFilter = "*";
  std::vector<QTreeWidgetItem*> FOrder;  // the selected file nodes, in selection order
};

}  // namespace telvo
