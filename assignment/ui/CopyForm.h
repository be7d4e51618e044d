#pragma once
// The copy window: copies the files of a room under a new name, or packs them into a room archive,
// after the user chose which files go along. The copy runs on a worker that reports each file
// by queued calls, so the window stays live and its button can cancel; the window tells its
// owner once when it has ended (finished, failed, cancelled or closed without starting).

#include <QWidget>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "assignment/RoomHousekeeping.h"
#include "core/FileHelpers.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace telvo {

class TSourceList;

// How a copy window ended.
enum class TCopyEnd : uint8_t { NotStarted, Finished, Failed, Cancelled };

class TCopyForm : public QWidget {
  Q_OBJECT

 public:
  // Sources: the assigned room's source list (nullptr without a room); SourceBase: the room to
  // copy, kept for the whole run whatever RoomBaseName does meanwhile. Ended is called once,
  // when the window closes (not when its owner destroys it).
  TCopyForm(QWidget* Owner, const TSourceList* Sources, std::string SourceBase,
            std::function<void(TCopyEnd)> Ended);
  ~TCopyForm() override;

  // The destination D (folder and name, no extension) and whether to archive; counts the files.
  void SetDestination(const std::string& FilenameWithOutExt, bool CopyToZipArc);

  // The button: starts, or while copying asks to cancel.
  void StartStopBitBtnClick();

  const std::string& DestinationFileName() const { return FDestination; }
  bool ZipIt() const { return FZip; }
  bool Copying() const { return FCopying; }
  const TCopyCounts& Counts() const { return FCounts; }

  // Reads the free and total bytes of the file system of a folder (tests give their own).
  std::function<void(const std::string& Folder, int64_t& FreeBytes, int64_t& TotalBytes)>
      DiskSpaceReader = GetDiskSpace;

  QLabel* Label1 = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QGroupBox* CopyRadioGroup = nullptr;
  QRadioButton* CopyChoices[3] = {};
  QPushButton* StartStopBitBtn = nullptr;
  QGroupBox* LibraryFilesGroupBox = nullptr;
  QCheckBox* IncludeWaveFilesCheckBox = nullptr;
  QCheckBox* IncludeDiretivityHeadphoneColorFilesCheckBox = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  int ChosenItem() const;
  bool AskCancel();
  void Cancel();
  void StartCopy(const SetOfTFiles& Kinds, int64_t Total);
  void StartArchive(const SetOfTFiles& Kinds, int64_t Total);
  void Progress(int64_t Value);
  void WorkerDone(int64_t Final);
  void End(TCopyEnd How);
  std::vector<TArchiveLibraryFile> LibraryFiles() const;

  const TSourceList* FSources;
  std::string FSourceBase;
  std::function<void(TCopyEnd)> FEnded;
  std::string FDestination;
  bool FZip = false;
  bool FCopying = false;
  bool FEndedOnce = false;
  std::atomic<bool> FIsCanceled{false};
  int64_t FCopiedBytes = 0;
  int64_t FTotal = 0;
  TCopyCounts FCounts;
  std::string FMissing;  // library files not found, for the message at the end
  std::jthread FWorker;
};

}  // namespace telvo
