#pragma once
// "Audio effects": a chain of effects on wave files. The user opens wave files, adds effects one
// page at a time (each page one effect, checked pages run in tab order), listens to the input and
// the result, and saves one output per input or a number of randomised outputs per input. The
// same window runs batch effect files (".afx"). Everything runs on the window's thread; long
// loops process events between files, and a close asked meanwhile ends them after the current
// output file.

#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "audio/effects/FxChain.h"

class QCheckBox;
class QChartView;
class QLabel;
class QMdiArea;
class QLineSeries;
class QMenu;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace telvo {

class TFxFrameWidget;

class TBufferEditorForm : public QWidget {
  Q_OBJECT

 public:
  explicit TBufferEditorForm(QWidget* Parent = nullptr);
  ~TBufferEditorForm() override;

  // ---- what the window asks of the user and of the main window (replaced by tests) ----
  // The wave files to open (empty: cancelled).
  std::function<std::vector<std::string>()> SelectInputFiles;
  // The save name for Proposed under Title (empty: cancelled). Numbered: the name is only the
  // stem of the numbered files written, so an existing file of that name is no reason to ask.
  std::function<std::string(const std::string& Proposed, const std::string& Title, bool Numbered)>
      AskSaveFileName;
  // The batch files to run (empty: cancelled); Preselected is offered first.
  std::function<std::vector<std::string>(const std::string& Preselected)> SelectAfxFiles;
  // The run bracket of the main window (a run without a room); unset: always allowed.
  std::function<bool()> PrepareRun;
  std::function<void()> AfterRun;
  // Plays a wave file with the external player.
  std::function<void(const std::string& FileName, const std::string& Title)> PlayWave;

  // ---- commands ----
  void OpenButtonClick();
  void SaveButtonClick();
  void PlayInputButtonClick() { PlayFile(1); }
  void PlayOutPutButtonClick() { PlayFile(2); }
  void OpenBatchProcessingFileButton1Click(const std::string& Preselected = {});
  // Adds a page (the pager's insert tab); FromUser pops the effect menu up.
  int InsertPage(bool FromUser);
  // Puts the effect of Kind on page Index (the effect menu's handler).
  void ChooseEffect(int Index, TFxKind Kind);
  void SetNumberOfFiles(int N);

  TFxChain& Chain() { return FChain; }
  TFxFrameWidget* Frame(int Index) const;

  // ---- state ----
  std::string InputFileName;
  std::string OutputFileName;
  std::vector<std::string> SelectedFiles;
  TRealMatrix InputMatrix, OutputMatrix;
  double Fs = 0;
  bool PreventClosing = false;
  bool BeginCloseProcess = false;

  // ---- controls ----
  QPushButton* OpenButton = nullptr;
  QPushButton* OpenBatchProcessingFileButton1 = nullptr;
  QPushButton* PlayInputButton = nullptr;
  QPushButton* SaveButton = nullptr;
  QPushButton* PlayOutPutButton = nullptr;
  QChartView* SignalChart = nullptr;
  QLineSeries* SeriesInput = nullptr;
  QLineSeries* SeriesOutput = nullptr;
  QTabWidget* AdvOfficePager = nullptr;
  QLabel* PagerLabel = nullptr;
  QSpinBox* NumberOfFilesAdvSpinEdit = nullptr;
  QCheckBox* UpdateGraphForEachProcessedFileCheckBox = nullptr;
  QProgressBar* AdvProgressBar = nullptr;
  QMenu* PopupMenu = nullptr;
  QAction* ItemExtendDuration = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void PlayFile(int Which);
  void ReadInput(const std::string& FileName);
  void Draw(QLineSeries* Series, const TRealMatrix& Signal, double Rate);
  // The tabs in the chain's page order, with a widget and a frame for every page.
  void SyncTabs();
  void PageContextMenu(int Index, const QPoint& GlobalPos);
  void RunChain();
  // Ends a run: restores what a run changed (also after an error) and closes the window when a
  // close was asked meanwhile.
  void EndRun(bool RunOpen);
  void RunBatch(const std::string& Preselected);

  TFxChain FChain;
  // The widget of each page, by page Id.
  std::map<uint64_t, QWidget*> FPageWidgets;
  // The effect Id each page's frame shows.
  std::map<uint64_t, uint64_t> FFrameEffects;
  int FCurPage = -1;
  bool FSyncing = false;
  // A click on "+" whose page is still to be added.
  bool FInsertQueued = false;
  QWidget* FInsertTab = nullptr;
};

// Opens the window in Area (one at a time); with AfxFile, runs that batch file's dialog at once
// (the batch closes the window when it ends).
TBufferEditorForm* OpenBufferEditor(QMdiArea* Area, std::function<bool()> PrepareRun,
                                    std::function<void()> AfterRun,
                                    const std::string& AfxFile = {});

}  // namespace telvo
