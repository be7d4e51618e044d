/*
 * Lets the user pick files in a directory tree and remembers the order of picking. LoadDirectory
 * fills the tree recursively, each node carrying its full path as item data, and every change of
 * the selection goes through NoteSelection into FOrder. FOrder, not the tree's own selection, is
 * what gets returned, tested for emptiness and erased. It holds plain pointers to nodes the tree
 * owns, so whoever deletes nodes must also clear it. The filter is read while the tree is filled
 * and so has to be set before loading.
 */
#include "auralisation/ui/SelectFilesForm.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/MessageDlg.h"

namespace telvo {

namespace {
// The item data role of the full path; the visible text is the bare name.
constexpr int PathRole = Qt::UserRole;
}

TSelectFilesForm::TSelectFilesForm(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("SelectFilesForm"));
  setWindowTitle(QStringLiteral("Select files"));
  AdvDirectoryTreeView1 = new QTreeWidget(this);
  AdvDirectoryTreeView1->setObjectName(QStringLiteral("AdvDirectoryTreeView1"));
  AdvDirectoryTreeView1->setHeaderHidden(true);
  // In this mode a plain click toggles one item and leaves the others selected, without a modifier
  // key.
  AdvDirectoryTreeView1->setSelectionMode(QAbstractItemView::MultiSelection);
  AdvDirectoryTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  AdvDirectoryTreeView1->header()->setStretchLastSection(true);
  AdvDirectoryTreeView1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  SelectBitBtn = new QPushButton(QStringLiteral("Select signal files"), this);
  SelectBitBtn->setObjectName(QStringLiteral("SelectBitBtn"));
  BitBtn1 = new QPushButton(QStringLiteral("Cancel"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  DeleteFilesAction = new QAction(QStringLiteral("Delete files"), this);
  DeleteFilesAction->setObjectName(QStringLiteral("DeleteFilesAction"));
  DeleteFilesAction->setToolTip(QStringLiteral("Delete selected files"));
  DeleteFilesAction->setShortcut(QKeySequence(Qt::Key_Delete));
  // The shortcut works wherever the focus is in this window, but only because addAction ties the
  // action to the dialog. It starts disabled and changeEvent switches it.
  DeleteFilesAction->setShortcutContext(Qt::WindowShortcut);
  DeleteFilesAction->setEnabled(false);
  addAction(DeleteFilesAction);

  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(SelectBitBtn);
  Buttons->addWidget(BitBtn1);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(AdvDirectoryTreeView1);
  Layout->addLayout(Buttons);
  resize(480, 420);

  connect(SelectBitBtn, &QPushButton::clicked, this, [this] { SelectClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(AdvDirectoryTreeView1, &QTreeWidget::itemDoubleClicked, this,
          [this](QTreeWidgetItem*, int) { SelectClick(); });
  connect(AdvDirectoryTreeView1, &QTreeWidget::itemSelectionChanged, this,
          [this] { NoteSelection(); });
  connect(DeleteFilesAction, &QAction::triggered, this, [this] { DeleteFiles(); });
}

std::string TSelectFilesForm::NodePath(const QTreeWidgetItem* Node) {
  return Node->data(0, PathRole).toString().toStdString();
}

// Clearing the tree deletes its nodes, so the pointers in FOrder must go with them.
void TSelectFilesForm::LoadDirectory(const std::string& Folder) {
  AdvDirectoryTreeView1->clear();
  FOrder.clear();
  AddFolder(nullptr, Folder);
}

// A null Parent means the top level. Each sub-folder is added and filled before the next, and the
// folder's own files follow. For "/s" with folder "a" holding "x.wav" and a file "b.wav", the
// nodes are "/s/a/", below it "/s/a/x.wav", then "/s/b.wav". A folder without matching files still
// gets its node, as the filter applies to files only.
void TSelectFilesForm::AddFolder(QTreeWidgetItem* Parent, const std::string& Folder) {
  const QDir D(QString::fromStdString(Folder));
  const auto Add = [&](const QFileInfo& F, bool IsFolder) {
    auto* Node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(AdvDirectoryTreeView1);
    Node->setText(0, F.fileName());
    const QString Path = F.absoluteFilePath() + (IsFolder ? QStringLiteral("/") : QString());
    Node->setData(0, PathRole, Path);
    // Folders refuse selection: only files are returned.
    if (IsFolder) Node->setFlags(Node->flags() & ~Qt::ItemIsSelectable);
    return Node;
  };
  for (const QFileInfo& F :
       D.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
    AddFolder(Add(F, true), F.absoluteFilePath().toStdString());
  for (const QFileInfo& F : D.entryInfoList({QString::fromStdString(FFilter)}, QDir::Files,
                                            QDir::Name | QDir::IgnoreCase))
    Add(F, false);
}

// The tree does not report the order of selection, so it is built from the differences: deselected
// nodes drop out, new ones go to the end. With A and B noted, deselecting A and selecting C leaves
// B, C.
void TSelectFilesForm::NoteSelection() {
  const QList<QTreeWidgetItem*> Now = AdvDirectoryTreeView1->selectedItems();
  std::erase_if(FOrder, [&](QTreeWidgetItem* N) { return !Now.contains(N); });
  for (QTreeWidgetItem* N : Now)
    if (std::find(FOrder.begin(), FOrder.end(), N) == FOrder.end()) FOrder.push_back(N);
}

std::vector<std::string> TSelectFilesForm::SelectedFiles() const {
  std::vector<std::string> Names;
  for (const QTreeWidgetItem* N : FOrder) Names.push_back(NodePath(N));
  return Names;
}

// The tree stays loaded between showings; only the selection starts afresh.
int TSelectFilesForm::ShowModal() {
  AdvDirectoryTreeView1->clearSelection();
  FOrder.clear();
  return exec();
}

// Confirming with nothing selected also ends with mrYes, so a caller must be ready for an empty
// list from SelectedFiles.
void TSelectFilesForm::SelectClick() {
  if (!FOrder.empty() ||
      ShowMessageDlg("No files selected - close this dialog anyway?",
                     TMsgDlgType::mtConfirmation, mbYesNo) == mrYes)
    done(mrYes);
}

void TSelectFilesForm::DeleteFiles() {
  if (FOrder.empty() ||
      ShowMessageDlg("Erase selected files?", TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  // The loop works on a copy because FOrder must be empty before its nodes are deleted. Folders
  // cannot be selected, so no node in the list is the parent of another.
  const std::vector<QTreeWidgetItem*> Nodes = FOrder;
  FOrder.clear();
  // Deleting a selected node changes the selection; with the tree's signals blocked, NoteSelection
  // does not run in the middle of the loop.
  const QSignalBlocker Quiet(AdvDirectoryTreeView1);
  for (QTreeWidgetItem* N : Nodes) {
    std::error_code Ec;
    // A file that is gone already, or cannot be erased, is passed by; its node goes anyway.
    std::filesystem::remove(NodePath(N), Ec);
    delete N;
  }
}

// Child widgets handle their own clicks, so only a press they leave unhandled, such as one on the
// margin, arrives here.
void TSelectFilesForm::mousePressEvent(QMouseEvent* Event) {
  QDialog::mousePressEvent(Event);
  if (Event->button() == Qt::LeftButton) SelectClick();
}

// Delete files is available only while this window is the active one.
void TSelectFilesForm::changeEvent(QEvent* Event) {
  QDialog::changeEvent(Event);
  if (Event->type() == QEvent::ActivationChange) DeleteFilesAction->setEnabled(isActiveWindow());
}

}  // namespace telvo
