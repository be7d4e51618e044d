#pragma once
// TJobListForm, the job window: edits the room's 1000 jobs in the job grid, shows which sources
// are active in the selected job with their sound power, and runs the calculations. It is the
// host of the run sequence: it brackets every run through the main window's hooks, runs the
// tracing and single-point batches in their progress windows (waiting in a local event loop, so
// that the program stays live), starts the multi-point and grid response windows, and queues the
// steps of the chain to itself. It refuses to close while a run goes. Beside it a companion 3-D
// view draws the selected job's sources and receivers; a click on a source there switches the
// source in the job. Its second page edits the auralisation lists (AuralisationPage.cpp).

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "jobs/run/JobRunSequence.h"

class QAction;
class QFileSystemWatcher;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMdiArea;
class QMenu;
class QMenuBar;
class QSplitter;
class QTabWidget;
class QToolBar;

namespace telvo {

class T_3DSourceView;
class TJobGrid;
class TMixerExpertForm;
class TRealConvolverForm;
class TSearchFooter;
enum TPlayBackMode : uint8_t;

// What the main window does for the job window.
struct TJobListHooks {
  // The bracket of every run (PrepareRun may refuse); none: always allowed.
  std::function<bool()> PrepareRun;
  std::function<void()> AfterRun;
};

class TJobListForm : public QWidget, public TJobRunHost {
  Q_OBJECT

 public:
  explicit TJobListForm(TJobListHooks AHooks, QWidget* Parent = nullptr);
  ~TJobListForm() override;

  // ---- the jobs page
  void UpdateJobForm();
  void FillJobGrid();
  void ShowJobSources(int32_t JobNo);
  void ShowJobPower();
  void PlaceAndShow();
  void FormActivate();
  void FitColumns();
  // The job of the selected row (0 none); the row (0-based) of the current cell.
  int32_t SelectedJob() const;
  // The list entry chosen in a towards-source (column 2) or receiver (column 5) cell.
  void ListEntryChosen(int Row, int Column, int Entry);
  // The switch of a source item in the check list changed (by the user or the 3-D view).
  void ActiveSourceClicked(int Item);
  // The 3-D view's click on the source at list index SourceIndex.
  void ToggleActiveSource(int SourceIndex);

  // ---- the commands
  void RunSelectedJobButtonClick();
  void RunAllJobsButtonClick();
  void PointRespBitBtnClick(bool NewDisplay);
  // Raises the open point-response window of the job, or opens one when its results exist.
  void ShowPointResponseOfJob(int32_t JobNo, bool NewDisplay);
  // The first open streaming convolution window, or nullptr.
  static TRealConvolverForm* FirstRealConvolver();
  void MultiPointRespBitBtnClick(bool NewDisplay);
  void GridRespBitBtnClick(bool NewDisplay);
  void OpenAllSinglePointJobsActionExecute();
  void Playsinglepointimpulseresponse1Click();
  void ToolButton9Click();
  void CalculateDirectSoundActionExecute();
  void OpenGLActionExecute(bool NewWindow);
  void CalculateDistanceActionExecute();
  void ExtractAttenuationFActorsFromImpulseResponsesAction1Execute();
  void ExportASCIIparameters_for_all_Multi_Point_jobsActionExecute();
  void CreateBinauralSimFilesActionExecute();
  void CopyRowActionExecute();
  void PasteColumnActionExecute(bool WholeRow);
  void DeleteActionExecute();
  void ToggleAllSourcesONOFFActionExecute();
  void ToggleSelectedReceiversMenuClick();
  void DeactivateAllSourcesForAllJobsActionExecute();
  void DeactivateallsourcesforselectedjobClick();
  void CopyFirstActiveSourceDescriptionToJobDescriptionActionExecute();
  void RepairBrokenWavLinksToolButtonClick();
  void Search1Click();
  void ToggleTabsActionExecute();
  // Ends any cell edit before a command works on the jobs.
  void CommitEdits();

  // ---- the auralisation page
  // Shows the other page (Next) when an auralisation format is on; with none on, leaves the
  // auralisation page for the jobs page and says why.
  void SwitchPage(bool Next);
  bool AuralisationPageShowing() const;
  void ShowPlayBackMode(TPlayBackMode Mode);
  void UpdateCaptions();
  void ApplyAuralisationDisplay();
  // Kind 1 convolutions, 2 mixes, 3 mix entries.
  void HighlightAuralisationGrid(int Kind);
  void FillConvolveGrid();
  void FillCombineGrid();
  // The entries of the mix shown in a row (0-based) of the mix grid.
  void FillWavInCombGrid(int MixRow);
  void ToggleBlayBackModeActionExecute();
  void ToggleAuralisationDisplaysActionExecute();
  void AuralisationExpertActionExecute();
  void PlayResultWaveActionExecute();
  // The chosen text of a list cell, a number or a text typed into a cell of an auralisation
  // grid (Kind as above, Row 0-based).
  void AuralisationCellEdited(int Kind, int Row, int Column, const QString& Text);
  // The entries of a list cell's drop-down, built before each edit; False: no list (or the
  // cell is locked).
  bool AuralisationListOf(int Kind, int Row, int Column, QStringList& Items);
  bool AuralisationEditLocked(int Kind, int Row, int Column) const;
  // The convolution (mix, entry) shown in a row of its grid; 0 outside.
  int32_t ConvOfRow(int Row) const;
  int32_t MixOfRow(int Row) const;
  int32_t EntryOfRow(int Row) const;
  // The mix whose entries the entry grid shows.
  int32_t EntriesMix() const { return FEntriesMix; }
  // A convolution is being made (a batch makes several), or a mix.
  bool ConvolutionRunning(int32_t ConvNo) const;
  bool MixRunning() const { return FMixRunning != 0; }

  // ---- TJobRunHost
  bool PrepareRun() override;
  void AfterRun() override;
  void SetRunCommandsEnabled(bool Enabled) override;
  int32_t JobOfRow(int32_t Row) const override;
  void SortByNumber() override;
  void Post(std::function<void()> Step) override;
  bool TraceJobs(const std::vector<int32_t>& Jobs) override;
  bool RunSinglePoints(const std::vector<int32_t>& Jobs) override;
  bool RunSinglePoint(int32_t JobNo, int32_t ReceiverNo, int32_t TowardsNo) override;
  void StartMultiPoint(int32_t JobNo) override;
  void StartGrid(int32_t JobNo) override;
  void ShowError(const std::string& Text, int32_t HelpContext) override;
  void ShowInformation(const std::string& Text) override;
  void Notify(const std::string& Title, const std::string& Text) override;
  void RowReached(int32_t Row, int32_t JobNo) override;
  void StoppedAt(TJobGridColumn Column) override;

  TJobRunSequence& Sequence() { return FSequence; }
  // A run (or a batch of it) is going: the window must stay.
  bool Running() const;

  // The fields of the window.
  bool TableReSize = true;
  int32_t CurrentJobNumber = 0;
  int32_t JobListJobToCopy = -1;
  std::vector<std::string> PointSourcesStringList;
  std::vector<int> SourceItemNumbInSourceList;
  std::vector<std::string> ReceiversStringList;
  // The last notification given (title, text), and how many.
  std::string LastNotificationTitle, LastNotificationText;
  int Notifications = 0;
  // The save dialog of the attenuation factors: proposal in, choice out; False cancelled.
  std::function<bool(std::string& FileName)> SaveTextDialog;
  // The threads of the runs (0: all); tests keep it small.
  int32_t MaxThreads = 0;

  QTabWidget* PageControl = nullptr;
  QWidget* JobsTabSheet = nullptr;
  QWidget* AuralisationTabSheet = nullptr;
  QMenuBar* MainMenu = nullptr;
  QMenu* JobListMenu = nullptr;
  QToolBar* ToolBar = nullptr;
  QSplitter* AdvSplitter1 = nullptr;
  QWidget* JobTopPanel = nullptr;
  QGroupBox* grpSourceGroupBox = nullptr;
  QListWidget* ActiveSourcesCheckListBox = nullptr;
  QWidget* SummaDBPanel = nullptr;
  std::array<QLabel*, 8> FreqencyLabel{};
  std::array<QLineEdit*, 8> SoundPower{};
  QLineEdit* TotaldBAdvEdit = nullptr;
  QLineEdit* dBAAdvEdit = nullptr;
  QWidget* PowerPaintBox = nullptr;
  TSearchFooter* SearchBar = nullptr;
  QLineEdit* SearchEdit = nullptr;
  TJobGrid* JobListAdvStringGrid = nullptr;
  // The line under the pages that says what the run does and, afterwards, how it ended: the
  // progress windows close themselves and a desktop notification may not be shown at all.
  QLabel* RunStatusLabel = nullptr;
  QPointer<T_3DSourceView> _3DView;
  QPointer<TMixerExpertForm> MixerExpertHandle;

  QAction* RunSelectedJobAction = nullptr;
  QAction* RunAllJobsAction = nullptr;
  QAction* ViewSinglePointResponseAction = nullptr;
  QAction* ViewMultiPointResponseAction = nullptr;
  QAction* ViewGridResponseAction = nullptr;
  QAction* CalculateDirectSoundAction = nullptr;
  QAction* PlaySinglePointImpulseResponseAction = nullptr;
  QAction* CreateBinauralSimFilesAction = nullptr;
  QAction* RealConvolutionAction = nullptr;
  QAction* CalculateDistanceAction = nullptr;
  QAction* ExtractAttenuationFActorsFromImpulseResponsesAction1 = nullptr;
  QAction* ExportASCIIparameters_for_all_Multi_Point_jobsAction = nullptr;
  QAction* CopyFirstActiveSourceDescriptionToJobDescriptionAction = nullptr;
  QAction* OpenGLAction = nullptr;
  QAction* PlayResultWaveAction = nullptr;
  QAction* ToggleTabsAction = nullptr;
  QAction* ToggleBlayBackModeAction = nullptr;
  QAction* CopyRowAction = nullptr;
  QAction* PasteColumnAction = nullptr;
  QAction* PasteRowAction = nullptr;
  QAction* SearchAction = nullptr;
  QAction* ToggleAllSourcesONOFFAction = nullptr;
  QAction* ToggleSelectedSourcesAction = nullptr;
  QAction* DeactivateAllSourcesForAllJobsAction = nullptr;
  QAction* DeActivarteAllSourcesForJobAction = nullptr;
  QAction* RepairBrokenWaveFileLinksAction = nullptr;
  QAction* DeleteAction = nullptr;
  QAction* OpenAllSinglePointJobsAction = nullptr;
  QAction* ToggleAuralisationDisplaysAction = nullptr;
  QAction* AuralisationExpertAction = nullptr;

  // The auralisation page.
  QWidget* AuralisationPanel = nullptr;
  QFrame* ConvolverPanel = nullptr;
  QLabel* ConvolverLabel = nullptr;
  QWidget* MixerPanel = nullptr;
  QFrame* MixerLeftPanel = nullptr;
  QFrame* WaveInCombPanel = nullptr;
  QLabel* WaveInCombCaption = nullptr;
  TJobGrid* ConvolveAdvStringGrid = nullptr;
  TJobGrid* CombineConvolvedAdvStringGrid = nullptr;
  TJobGrid* WavInCombAdvStringGrid = nullptr;
  // 13 split, 14 convolutions alone, 15 mixes alone.
  int AuralisationDisplayState = 13;
  // The grid last entered (1 convolutions, 2 mixes, 3 entries).
  int ActiveAuralisationGrid = 1;
  int32_t ConvolveConvNoToCopy = 0;
  int32_t CombineConvolvedCombNoToCopy = 0;
  int32_t WavInCombWavNoToCopy = 0;
  std::vector<std::string> ChannelsStringList, PossibleConvolvesStringList,
      InputSignalPathStringList, InputSignalStringList, BRIRStringList;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void CreateJobsPage();
  void CreateActions();
  void Create3DView();
  // Shows a new window in this window's document area (on its own without one).
  void ShowInArea(QWidget* Window) const;
  template <typename TForm, typename TEndSignal, typename TEnded>
  void StartResponseWindow(int32_t JobNo, TEndSignal EndSignal, TEnded Ended);
  void FillJobRow(int Row, int32_t JobNo);
  void PaintRowColours(int Row);
  void RebuildLists();
  int TowardsEntryOfJob(int32_t JobNo) const;
  int ReceiverEntryOfJob(int32_t JobNo) const;
  void JobItemChanged(int Row, int Column);
  void HeaderCheckClicked(int Section, bool Checked);
  void CurrentRowChanged();
  void LayoutJobsPage();
  // Makes the next (or previous) row that shows Text current; FromCurrent looks at the current
  // row first.
  bool FindJobRow(const QString& Text, bool Forward, bool FromCurrent);
  // The rows (0-based, ascending) whose cells are selected; the current row when none.
  std::vector<int> SelectedRows() const;
  std::vector<int> SelectedRowsOf(const TJobGrid* G) const;
  std::string ImpulseFileOfJob(int32_t JobNo) const;
  bool JobIsRunning(int32_t JobNo) const;
  bool EditLocked(int Row, int Column) const;
  // The auralisation page.
  void CreateAuralisationPage();
  bool AuralisationFormatOn() const;
  void LayoutJobsPageActions(bool JobsPage);
  void ApplyPageLayout();
  void FillConvRow(int Row, int32_t ConvNo);
  void FillMixRow(int Row, int32_t CombNo);
  void FillEntryRow(int Row, int32_t CombNo, int32_t Entry);
  void RefreshMixOfEntries();
  void AuralisationCheckChanged(int Kind, int Row, int Column);
  void ConvRowSelected(int Row);
  void MixRowSelected(int Row);
  void EntryRowSelected(int Row);
  void FitAuralisationColumns(TJobGrid* G);
  std::string AuralisationDragFile(int Kind, int Row, int Column) const;
  // Run single job on the auralisation page, by the grid last entered.
  void RunSelectedOnAuralisationPage();
  // A convolution (mix) of a batch has finished in a mode.
  void ConvolutionFinished(TPlayBackMode FinishedMode, int32_t ConvNo);
  void MixFinished(TPlayBackMode FinishedMode, int32_t CombNo);
  bool RunPageConvolution(int32_t ConvNo);
  bool RunPageMix(int32_t CombNo);
  // The job a command applies to on the auralisation page (0 none).
  int32_t AuralisationCommandJob() const;
  void CopyAuralisationRow();
  void PasteAuralisationRow(bool WholeRow);
  void ResetAuralisationRows();
  // Watches the wave-signal folder and its sub-folders: the convolution grid is refilled when
  // signals come or go there.
  void WatchSignalFolder();

  TJobListHooks Hooks;
  // The convolutions and mixes of the room's auralisation lists (none without lists).
  // Says on the status line what the run does now.
  void ShowRunStatus(const QString& Text);

  std::unique_ptr<TAuralisationRunner> FAuralisation;
  // The convolutions being made, each once per mode it is made in, and the mix runs going.
  std::multiset<int32_t> FConvolutionsRunning;
  int FMixRunning = 0;
  // The menu separator after the source commands (jobs page only).
  QAction* FSourceSeparator = nullptr;
  int32_t FEntriesMix = 1;
  QFileSystemWatcher* FSignalWatcher = nullptr;
  bool FSignalRefreshDue = false;
  friend class TPageAuralisationRunner;
  bool FRunNotified = false;
  TJobRunSequence FSequence;
  bool FFilling = false;
  QPointer<QWidget> FProgressWindow;
};

// Opens the job window in Area (one per main window: an open one is brought forward) and shows
// it; the window frees itself when closed.
TJobListForm* OpenJobListForm(QMdiArea* Area, const TJobListHooks& Hooks);
// Every open job window reads the job list again (the last one first).
void UpdateJobForms(QMdiArea* Area);

}  // namespace telvo
