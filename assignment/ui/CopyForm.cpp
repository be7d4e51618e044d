/*
 * Asks which files of a room go along, copies or archives them on a worker thread and tells the
 * owner how that ended. SetDestination fixes the target and the byte counts, the button leads to
 * StartCopy or StartArchive, and the worker posts its progress back as queued calls, so the
 * widgets are touched on the window's thread alone. WorkerDone joins the worker, shows any message
 * and hands over to End, which calls the owner back and closes the window. FIsCanceled is the flag
 * the worker is given for stopping early. A window serves one run.
 */
#include "assignment/ui/CopyForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "assignment/RoomArchive.h"
#include "auralisation/AuralisationLists.h"
#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "room/RoomModel.h"
#include "setup/ProgramSetup.h"
#include "sources/DirectivityFiles.h"
#include "sources/SourceLists.h"
#include "sources/Sourcedf.h"

namespace telvo {

namespace fs = std::filesystem;

namespace {
// A copy cut short is removed whole, the ray files too: it is ours, not the user's.
void ErasePartialCopy(const std::string& Destination) {
  EraseRoomFilesAt(Destination, AllFileKinds + SetOfTFiles{TFiles::RaysAndTransitionOrder});
}
}  // namespace

// Builds the widgets but leaves the three choices without text, so SetDestination has to follow
// before the window is shown. Sources is kept as a plain pointer and not owned. Qt::Window makes
// this a window of its own although it has a parent, and it is still destroyed with that parent.
TCopyForm::TCopyForm(QWidget* Owner, const TSourceList* Sources, std::string SourceBase,
                     std::function<void(TCopyEnd)> Ended)
    : QWidget(Owner, Qt::Window),
      FSources(Sources),
      FSourceBase(std::move(SourceBase)),
      FEnded(std::move(Ended)) {
  setObjectName(QStringLiteral("CopyForm"));
  setWindowTitle(QStringLiteral("Copy room files"));
  // Closing also frees the window, so whoever holds a pointer past the end needs a QPointer, as
  // End does for itself.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* Layout = new QVBoxLayout(this);
  Label1 = new QLabel(QStringLiteral("progress"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Layout->addWidget(Label1);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  Layout->addWidget(ProgressBar);
  CopyRadioGroup = new QGroupBox(QStringLiteral("Files to copy"), this);
  CopyRadioGroup->setObjectName(QStringLiteral("CopyRadioGroup"));
  auto* Choices = new QVBoxLayout(CopyRadioGroup);
  for (QRadioButton*& Choice : CopyChoices) {
    Choice = new QRadioButton(CopyRadioGroup);
    Choices->addWidget(Choice);
  }
  // One choice is set from the start, so a start without any click on the group means item 0.
  CopyChoices[0]->setChecked(true);
  Layout->addWidget(CopyRadioGroup);
  LibraryFilesGroupBox = new QGroupBox(QStringLiteral("Library/input files"), this);
  LibraryFilesGroupBox->setObjectName(QStringLiteral("LibraryFilesGroupBox"));
  auto* Library = new QVBoxLayout(LibraryFilesGroupBox);
  IncludeWaveFilesCheckBox = new QCheckBox(
      QStringLiteral("Include wave files (may take up considerable space)"), LibraryFilesGroupBox);
  IncludeDiretivityHeadphoneColorFilesCheckBox = new QCheckBox(
      QStringLiteral("Include directivity, headphone and grid color files"), LibraryFilesGroupBox);
  Library->addWidget(IncludeWaveFilesCheckBox);
  Library->addWidget(IncludeDiretivityHeadphoneColorFilesCheckBox);
  Layout->addWidget(LibraryFilesGroupBox);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  StartStopBitBtn = new QPushButton(QStringLiteral("Start"), this);
  StartStopBitBtn->setObjectName(QStringLiteral("StartStopBitBtn"));
  Buttons->addWidget(StartStopBitBtn);
  Layout->addLayout(Buttons);
  connect(StartStopBitBtn, &QPushButton::clicked, this, [this] { StartStopBitBtnClick(); });
  resize(520, sizeHint().height());
}

// Only when the owner goes while a copy runs (the program ends): the owner is half gone, so it
// is not told; the copy is stopped and what it left is removed.
TCopyForm::~TCopyForm() {
  // The order matters: flag, join, then erase. The worker uses members of this object and may
  // still be writing, so nothing can be removed or freed before it has returned. End clears
  // FCopying, which keeps a finished copy from being erased here.
  FIsCanceled = true;
  if (FWorker.joinable()) FWorker.join();
  if (FCopying && !FZip) ErasePartialCopy(FDestination);
}

void TCopyForm::SetDestination(const std::string& FilenameWithOutExt, bool CopyToZipArc) {
  FDestination = FilenameWithOutExt;
  FZip = CopyToZipArc;
  // FZip must be set by now, as the counts depend on it. The same counts later give the total for
  // the progress bar and the disk space check.
  FCounts = CountCopyFiles(FSourceBase, FZip);
  const std::vector<std::string> Texts = CopyChoiceTexts(FCounts);
  for (int I = 0; I < 3; ++I) CopyChoices[I]->setText(QString::fromStdString(Texts[I]));
  LibraryFilesGroupBox->setVisible(FZip);
  setWindowTitle(FZip ? QStringLiteral("Archive room files") : QStringLiteral("Copying room files"));
  adjustSize();
  // The library group may just have been shown or hidden, so the height is fitted again while the
  // width stays at 520.
  resize(520, sizeHint().height());
}

int TCopyForm::ChosenItem() const {
  for (int I = 0; I < 3; ++I)
    if (CopyChoices[I]->isChecked()) return I;
  return 0;
}

bool TCopyForm::AskCancel() {
  return ShowMessageDlg(FZip ? "Cancel file archiving" : "Cancel file copying",
                        TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
}

// Only asks the worker to stop; the run ends when its last report reaches WorkerDone, or in
// closeEvent. The window is disabled meanwhile so that the button cannot ask again. Nothing sets
// the flag back.
void TCopyForm::Cancel() {
  FIsCanceled = true;
  setEnabled(false);
}

void TCopyForm::StartStopBitBtnClick() {
  if (FCopying) {
    if (AskCancel()) Cancel();
    return;
  }
  // The destination has no extension, so its last part is the room name: "Out/Hall2" gives
  // "Hall2".
  const std::string Name = fs::path(FDestination).filename().string();
  setWindowTitle(QString::fromStdString(
      FZip ? "Archiving files in " + Name + RoomArchiveExt : "Copying files to " + Name));
  StartStopBitBtn->setText(QStringLiteral("Abort"));
  CopyRadioGroup->setEnabled(false);
  LibraryFilesGroupBox->setEnabled(false);
  const int Item = ChosenItem();
  const SetOfTFiles Kinds = CopyChoiceKinds(Item, FZip);
  const int64_t Total = CopyChoiceBytes(Item, FCounts);
  if (FZip)
    StartArchive(Kinds, Total);
  else
    StartCopy(Kinds, Total);
}

// Value is the number of bytes added since the last report, not a running sum. With a total of 17
// bytes, a first report of 8 gives 800 / 17 = 47 percent. An empty total shows 100 instead of
// dividing by zero, and the bar stays at 100 if more bytes are reported than were counted.
void TCopyForm::Progress(int64_t Value) {
  FCopiedBytes += Value;
  const int64_t Percent = FTotal > 0 ? FCopiedBytes * 100 / FTotal : 100;
  ProgressBar->setValue(static_cast<int>(std::min<int64_t>(Percent, 100)));
}

void TCopyForm::StartCopy(const SetOfTFiles& Kinds, int64_t Total) {
  // Files of the chosen kinds already at the destination go first, so the space they took counts
  // as free in the check below.
  EraseRoomFilesAt(FDestination, Kinds);
  int64_t Free = 0, Size = 0;
  DiskSpaceReader(fs::path(FDestination).parent_path().string(), Free, Size);
  // A file system that does not answer is not taken for a full one.
  if (Size > 0 && Free < Total) {
    ShowMessageDlg("Insufficient diskspace on traget drive !", TMsgDlgType::mtError, mbOK);
    End(TCopyEnd::Failed);
    return;
  }
  FTotal = Total;
  // Set before the worker exists, so that a click or a close from here on is treated as one during
  // a run.
  FCopying = true;
  QPointer<TCopyForm> Self(this);
  // Called on the worker thread; the queued call moves the value to the window's thread. One
  // channel carries both meanings: zero or more is a byte count, a negative value is the code for
  // how the run ended.
  const auto Report = [Self](int64_t Value) {
    QMetaObject::invokeMethod(
        Self.data(),
        [Self, Value] {
          if (!Self) return;
          if (Value >= 0)
            Self->Progress(Value);
          else
            Self->WorkerDone(Value);
        },
        Qt::QueuedConnection);
  };
  // The worker reads FDestination, FSourceBase and the source list in place, without copies, so
  // these must stay unchanged and alive until it is joined.
  FWorker = std::jthread([this, Kinds, Report] {
    if (FSources)
      FSources->CopyTelvoFiles(Kinds, FDestination, Report, FIsCanceled, FSourceBase);
    else
      CopyRoomFiles(Kinds, FSourceBase, FDestination, Report, FIsCanceled);
  });
}

namespace {

bool SameTextNoCase(const std::string& A, const std::string& B) {
  return AsciiLowerCase(A) == AsciiLowerCase(B);
}

// A loudspeaker-data file (".lob") is read with its partners of the same base name (".spk"): the
// archive takes every file of that base name from its folder, each with its path relative to the
// directivity folder.
void AddDirectivityFiles(const std::string& SourceType, const std::string& Room,
                         std::vector<TArchiveLibraryFile>& Files) {
  const fs::path Relative(SourceType);
  if (!SameTextNoCase(Relative.extension().string(), ".lob")) {
    Files.push_back({DirectivityFilePath(SourceType), ArchiveFolderOfDirectivityFiles(Room),
                     SourceType, " directivity file: "});
    return;
  }
  // For "Spk/Box.lob" this is the Spk folder below the directivity folder, and the base name
  // looked for is "Box", in any case. Box.lob and Box.spk are both taken, and each keeps "Spk/" in
  // its archive path.
  const fs::path Folder = fs::path(DirectivityFilePath(SourceType)).parent_path();
  const std::string Stem = Relative.stem().string();
  std::vector<std::string> Names;
  // With an error code a folder that cannot be opened just ends the loop instead of throwing, and
  // the name list stays empty for the fallback below.
  std::error_code Ec;
  for (fs::directory_iterator It(Folder, Ec); !Ec && It != fs::directory_iterator();
       It.increment(Ec))
    if (It->is_regular_file(Ec) && SameTextNoCase(It->path().stem().string(), Stem))
      Names.push_back(It->path().filename().string());
  // A pair that is not there is still named in the message about missing files.
  if (Names.empty()) Names.push_back(Relative.filename().string());
  // A directory is read in no fixed order; sorting makes the order in the archive repeatable.
  std::sort(Names.begin(), Names.end());
  for (const std::string& Name : Names) {
    // Forward slashes on every platform, so that the archive path does not depend on where it was
    // written.
    const std::string Sub = (Relative.parent_path() / Name).generic_string();
    Files.push_back({(Folder / Name).string(), ArchiveFolderOfDirectivityFiles(Room), Sub,
                     " directivity file: "});
  }
}

}  // namespace

// Collects what the two check boxes ask for, without looking whether the files exist, apart from
// the partners of a ".lob" file. It reads widgets and global settings, so it runs on the window's
// thread before the worker starts.
std::vector<TArchiveLibraryFile> TCopyForm::LibraryFiles() const {
  std::vector<TArchiveLibraryFile> Files;
  const std::string Room = fs::path(FDestination).filename().string();
  if (IncludeDiretivityHeadphoneColorFilesCheckBox->isChecked()) {
    // The built-in Geography scale has no file of its own.
    const std::string Scale = GridColorScale.Name;
    if (!Scale.empty() && !SameTextNoCase(Scale, "Geography"))
      Files.push_back({GetCommonDataFolder() + "/" + Scale + ".clr",
                       ArchiveFolderOfColorFiles(Room), Scale + ".clr",
                       " grid colour scale file: "});
    const std::string Phones = SetupStrings.HeadPhoneFileName;
    if (!Phones.empty()) {
      const std::string Folder = SetupStrings.DefaultDummyHeadAndHeadPhonesDir + "/";
      // Only the file name of the setting counts; the folder is the default one. The file of the
      // same base name with ".Ini" goes along as a second entry.
      const std::string Name = fs::path(Phones).filename().string();
      Files.push_back({Folder + Name, ArchiveFolderOfHeadphoneFiles(Room), Name, " headphone file: "});
      const std::string Ini = fs::path(Name).replace_extension(".Ini").string();
      Files.push_back({Folder + Ini, ArchiveFolderOfHeadphoneFiles(Room), Ini, " headphone file: "});
    }
    if (FSources) {
      // The files of the point sources and of the array sources' transducers, each once.
      std::vector<std::string> Used;
      FSources->GetListOfDirectivityFileNames(Used);
      for (const std::string& Type : Used)
        if (!Type.empty()) AddDirectivityFiles(Type, Room, Files);
    }
  }
  // The input signals of the room's auralisation lists (known only with the room assigned).
  if (IncludeWaveFilesCheckBox->isChecked() && FSources && AuralisationLists) {
    std::vector<std::string> Names;
    AuralisationLists->GetListOfWaveFileNames(Names);
    for (const std::string& Name : Names)
      Files.push_back({SetupStrings.DefaultWaveSignalDir + "/" + Name,
                       ArchiveFolderOfWaveFiles(Room), Name, " wave file: "});
  }
  return Files;
}

// Everything the archive needs is gathered in the request here and moved into the worker, which
// therefore does not touch the source list or the global settings through this window.
void TCopyForm::StartArchive(const SetOfTFiles& Kinds, int64_t Total) {
  TRoomArchiveRequest Request;
  Request.SourceBase = FSourceBase;
  Request.Destination = FDestination;
  Request.Kinds = Kinds;
  if (FSources)
    for (int I = 0; I < FSources->GetCount(); ++I)
      Request.SourceNumbers.push_back(FSources->GetUserNo(I));
  Request.Library = LibraryFiles();
  FTotal = Total;
  FCopying = true;
  QPointer<TCopyForm> Self(this);
  FWorker = std::jthread([this, Request = std::move(Request), Self] {
    std::string Missing;
    // Unlike the plain copy, where the end comes through Report, the end code is worked out here:
    // finished unless the writer says cancelled or throws.
    int64_t Final = CopyProgressFinished;
    const auto Report = [Self](int64_t Value) {
      QMetaObject::invokeMethod(
          Self.data(), [Self, Value] { if (Self) Self->Progress(Value); }, Qt::QueuedConnection);
    };
    // An exception leaving the thread function would terminate the program, so it is turned into
    // an end code.
    try {
      if (WriteRoomArchive(Request, Report, FIsCanceled, Missing) == TArchiveOutcome::Cancelled)
        Final = CopyProgressCancelled;
    } catch (const std::exception&) {
      Final = CopyProgressFailed;
    }
    // Missing travels by value with the last call, so FMissing is written on the window's thread
    // and needs no lock. Being queued last, it comes after the progress reports.
    QMetaObject::invokeMethod(
        Self.data(),
        [Self, Final, Missing] {
          if (!Self) return;
          Self->FMissing = Missing;
          Self->WorkerDone(Final);
        },
        Qt::QueuedConnection);
  });
}

void TCopyForm::WorkerDone(int64_t Final) {
  // The join comes before any erasing, so no file is still being written. closeEvent has already
  // joined when it calls this, hence the test.
  if (FWorker.joinable()) FWorker.join();
  // After a close during the run, the worker's own last report may still be in the queue and
  // arrive here; the end has been handled by then.
  if (FEndedOnce) return;
  if (Final == CopyProgressFinished) {
    if (FZip && !FMissing.empty())
      ShowMessageDlg("Unable to include files:\n\r" + FMissing, TMsgDlgType::mtError, mbOK);
    End(TCopyEnd::Finished);
    return;
  }
  if (Final == CopyProgressFailed)
    ShowMessageDlg(FZip ? "Error during file archiving!" : "Error during file copying",
                   TMsgDlgType::mtError, mbOK);
  // An archive cut short was never written.
  if (!FZip) ErasePartialCopy(FDestination);
  End(Final == CopyProgressFailed ? TCopyEnd::Failed : TCopyEnd::Cancelled);
}

void TCopyForm::End(TCopyEnd How) {
  // Cleared first: otherwise close() below would ask about cancelling, and the destructor would
  // erase the copy.
  FCopying = false;
  // The callback may open the copy as the new room, which closes and frees this window: it runs
  // from a copy of its own, and the window is closed only if it is still there.
  QPointer<TCopyForm> Self(this);
  if (!FEndedOnce) {
    FEndedOnce = true;
    if (const std::function<void(TCopyEnd)> Ended = FEnded) Ended(How);
  }
  if (Self) close();
}

// Three cases: during a run it asks, and No keeps the window open; before a start it reports
// NotStarted; after End it just lets the window go, as the owner has been told.
void TCopyForm::closeEvent(QCloseEvent* Event) {
  if (FCopying) {
    if (!AskCancel()) {
      Event->ignore();
      return;
    }
    Cancel();
    FWorker.join();
    // The worker's last report is dropped with the window: its end is handled here.
    WorkerDone(CopyProgressCancelled);
    return;
  }
  if (!FEndedOnce) {
    FEndedOnce = true;
    if (FEnded) FEnded(TCopyEnd::NotStarted);
  }
  Event->accept();
}

}  // namespace telvo
