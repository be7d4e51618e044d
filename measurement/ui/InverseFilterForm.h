#pragma once
// "Create Inverse Filter": a measured response of a headphone or of the measuring chain is
// handed to the inverse filter designer in wave mode; the filter it saves can then be copied
// into the input or output inverse-filter folder that the sweep window lists, or into the
// dummy-head and headphone folder.

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <string>

class QMdiArea;
class QPushButton;

namespace telvo {

class THeadphoneEQForm;

class TInverseFilterForm : public QWidget {
  Q_OBJECT

 public:
  explicit TInverseFilterForm(QWidget* Parent = nullptr);

  void LoadFilesBtnClick();
  void InverseFilterBtnClick();
  // The designer has closed; File is the filter it wrote (empty when none).
  void DesignFinished(const std::string& File);
  // Target 0: the input inverse filters, 1: the output ones, 2: the headphone folder.
  void CopyClick(int Target);
  std::string TargetFolder(int Target) const;

  // Test hook for the open dialog: the response chosen in Folder; empty = Cancel.
  static std::function<std::string(const std::string& Folder)> AskOpenFile;

  std::string WaveFileName;
  bool FileLoaded = false;
  bool HeadphoneEQExecuted = false;
  QPointer<THeadphoneEQForm> HeadphoneForm;
  std::string SaveDialogFileName;
  int64_t Nsamples = 0;
  int Nchannels = 0;

  QPushButton* LoadFilesBtn = nullptr;
  QPushButton* InverseFilterBtn = nullptr;
  // CopyToInputInverseFiltersButton, CopyToOutputInverseFiltersButton,
  // CopyToHeadphoneInverseFiltersButton.
  std::array<QPushButton*, 3> CopyButtons{};
  QPushButton* SaveInverseFilter = nullptr;

 private:
  void EnableCopyButtons(bool Enabled);
};

TInverseFilterForm* OpenInverseFilterWindow(QMdiArea* Area);

}  // namespace telvo
