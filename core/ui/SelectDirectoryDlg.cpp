/*
 * Keeps a list of file systems, a folder tree and a path edit in step around one value,
 * FDirectory. A change in any of the three ends in FDirectory and in the path edit. Directory
 * returns that value whether the dialog was accepted or cancelled, so the caller must look at the
 * dialog's result to know if it counts.
 */
#include "core/ui/SelectDirectoryDlg.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

namespace telvo {

TSelectDirectoryDlg::TSelectDirectoryDlg(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("SelectDirectoryDlg"));
  setWindowTitle(QStringLiteral("Select Directoory"));
  auto* Layout = new QVBoxLayout(this);
  auto* Bevel = new QFrame(this);
  Bevel->setFrameShape(QFrame::StyledPanel);
  auto* Inner = new QVBoxLayout(Bevel);
  DriveComboBox = new QComboBox(Bevel);
  DriveComboBox->setObjectName(QStringLiteral("DriveComboBox"));
  QStringList Roots;
  // Volumes that are not ready are left out, and a root path mounted twice is listed once.
  for (const QStorageInfo& Volume : QStorageInfo::mountedVolumes())
    if (Volume.isValid() && Volume.isReady()) Roots << Volume.rootPath();
  Roots.removeDuplicates();
  Roots.sort();
  DriveComboBox->addItems(Roots);
  Inner->addWidget(DriveComboBox);
  FModel = new QFileSystemModel(this);
  FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  FModel->setRootPath(QDir::rootPath());
  DirectoryOutline = new QTreeView(Bevel);
  DirectoryOutline->setObjectName(QStringLiteral("DirectoryOutline"));
  DirectoryOutline->setModel(FModel);
  for (int C = 1; C < FModel->columnCount(); ++C) DirectoryOutline->hideColumn(C);
  DirectoryOutline->header()->hide();
  Inner->addWidget(DirectoryOutline, 1);
  PathEdit = new QLineEdit(Bevel);
  PathEdit->setObjectName(QStringLiteral("PathEdit"));
  Inner->addWidget(PathEdit);
  Layout->addWidget(Bevel, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  Buttons->addWidget(OKBtn);
  Buttons->addWidget(CancelBtn);
  Layout->addLayout(Buttons);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Connected after the list is filled: addItems changes the current index, and
  // DriveComboBoxChange needs the model, the tree and the path edit to exist.
  connect(DriveComboBox, &QComboBox::currentIndexChanged, this,
          [this] { DriveComboBoxChange(); });
  // The selection model belongs to the model set above; setModel installs a new one, so this
  // connection has to follow it.
  connect(DirectoryOutline->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& Index) {
            if (Index.isValid()) {
              FDirectory = FModel->filePath(Index);
              PathEdit->setText(FDirectory);
            }
          });
  // Runs on Return or when the edit loses the focus. Text that names no existing folder leaves
  // FDirectory and the tree as they were.
  connect(PathEdit, &QLineEdit::editingFinished, this, [this] {
    if (QFileInfo(PathEdit->text()).isDir()) SetDirectory(PathEdit->text());
  });
  resize(420, 460);
  // Gives the dialog its starting folder, the root of the first file system listed.
  DriveComboBoxChange();
}

QString TSelectDirectoryDlg::Directory() const { return FDirectory; }

void TSelectDirectoryDlg::SetDirectory(const QString& Folder) {
  const QString Clean = QDir::cleanPath(Folder);
  // The file system that holds the folder: the longest mount point it lies below.
  int Best = -1;
  // With the roots "/" and "/home", "/home/docs" matches both and "/home" wins by length.
  // "/homework" matches "/" alone, because the comparison is made with "/home/".
  for (int I = 0; I < DriveComboBox->count(); ++I) {
    const QString Root = DriveComboBox->itemText(I);
    if ((Clean == Root || Clean.startsWith(Root.endsWith('/') ? Root : Root + '/')) &&
        (Best < 0 || Root.size() > DriveComboBox->itemText(Best).size()))
      Best = I;
  }
  // The blocked signal would run DriveComboBoxChange and make the root the chosen folder, so the
  // tree's root is set here instead.
  if (Best >= 0 && Best != DriveComboBox->currentIndex()) {
    const QSignalBlocker Block(DriveComboBox);
    DriveComboBox->setCurrentIndex(Best);
    DirectoryOutline->setRootIndex(FModel->index(DriveComboBox->currentText()));
  }
  const QModelIndex Index = FModel->index(Clean);
  // Selecting the index runs the currentChanged handler, which writes the model's path to
  // FDirectory; the assignments below must therefore come last. A folder without an index is still
  // taken as chosen.
  if (Index.isValid()) {
    DirectoryOutline->setCurrentIndex(Index);
    DirectoryOutline->scrollTo(Index);
  }
  // The tree's own spelling may differ (links); the folder asked for is the one chosen.
  FDirectory = Clean;
  PathEdit->setText(Clean);
}

void TSelectDirectoryDlg::DriveComboBoxChange() {
  // Without any listed file system the root path stands in. Choosing a file system also drops the
  // folder chosen before in favour of the new root.
  const QString Root = DriveComboBox->currentText().isEmpty() ? QDir::rootPath()
                                                              : DriveComboBox->currentText();
  DirectoryOutline->setRootIndex(FModel->index(Root));
  FDirectory = Root;
  PathEdit->setText(Root);
}

}  // namespace telvo
