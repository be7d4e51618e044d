/*
 * Builds the job window and keeps its job grid, source check list, power panel and 3D view showing
 * the same job, while also serving as the host that the run sequence calls for progress windows,
 * messages and row changes. A user's change goes from a widget signal to JobList or SourceList,
 * and the row or check list is then filled again from there, so the window shows what was stored.
 * Code that fills widgets holds FFilling, which makes the change handlers ignore the signals this
 * raises. Drop-down entries are plain positions in lists made by RebuildLists, so those lists must
 * be current before a row is filled or a choice is read. A run is framed by
 * SetRunCommandsEnabled(false) and SetRunCommandsEnabled(true). In between, some steps wait in a
 * local event loop and others return at once and report their end by signal.
 */
#include "jobs/ui/JobListForm.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <filesystem>
#include <utility>

#include "auralisation/AuralisationLists.h"
#include "auralisation/ui/MixerExpertForm.h"
#include "calc/ui/CTStatus.h"
#include "calc/ui/StatusBoxes.h"
#include "calc/ui/ThreadedResponseForm.h"
#include "core/MessageDlg.h"
#include "core/Records.h"
#include "core/TextHelpers.h"
#include "core/ui/SearchFooter.h"
#include "core/ui/UiHelpers.h"
#include "jobs/JobList.h"
#include "jobs/run/AuralisationRunner.h"
#include "jobs/ui/JobGrid.h"
#include "jobs/ui/JobListLayout.h"
#include "jobs/ui/ResponseStatusWindow.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"
#include "views/ui/ClickableSouRec.h"
#include "views/ui/SourceReceiverWindow.h"
#include "views/ui/View3DWidget.h"

namespace telvo {

// Called from the constructor's initialiser list, before a single widget exists. The form
// reference may be kept there, but the window's controls cannot be used yet.
std::unique_ptr<TAuralisationRunner> MakePageAuralisationRunner(TJobListForm& Form);

namespace {

namespace fs = std::filesystem;

// The colour of a cell whose result file exists.
const QColor ResultColour = ColourOf(clMoneyGreen);
const QColor HeaderLightBlue = ColourOf(HeaderLightBlueColour);

// True for an existing file with at least one byte. When file_size fails it returns the largest
// possible value, which would pass the test for more than 0, so the error code has to be checked
// after it.
bool ResultFileFilled(TFiles Kind, int32_t JobNo) {
  std::error_code Ec;
  const std::string Name = RoomFileNameOfKind(Kind, JobNo);
  return fs::exists(Name, Ec) && fs::file_size(Name, Ec) > 0 && !Ec;
}

// The bars of the job's band powers.
class TPowerPaintBox : public QWidget {
 public:
  using QWidget::QWidget;
  // ShowJobPower writes both fields, with -999 for a level that does not exist, and then asks for
  // a repaint.
  std::array<double, 8> Bands{};
  double Total = -999;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    P.setPen(Qt::NoPen);
    P.setBrush(Qt::blue);
    // Right and Bottom are one past the bar, while a QRect made from two points includes both of
    // them. A bar from Left 10 to Right 20 thus covers pixels 10 to 19, which is 10 wide. An empty
    // entry draws nothing.
    for (const auto& Bar : PowerBars(Bands, Total, width(), height()))
      if (Bar) P.drawRect(QRect(QPoint(Bar->Left, Bar->Top), QPoint(Bar->Right - 1, Bar->Bottom - 1)));
  }
};

// Starts a progress window's run and waits, pumping events, until its end signal says how it
// ended.
template <typename TWindow, typename TSignal, typename TStart>
bool WaitForEnd(TWindow* Window, TSignal Signal, TStart Start) {
  QEventLoop Loop;
  bool Done = false;
  bool Result = false;
  // Connected before Start is called, so an end that is reported during the start is not lost.
  const QMetaObject::Connection C = QObject::connect(Window, Signal, &Loop, [&](bool R) {
    Result = R;
    Done = true;
    Loop.quit();
  });
  Start();
  // Start may have raised the signal already. quit() does nothing to a loop that is not yet
  // running, so entering exec() then would wait for a signal that has already gone by.
  if (!Done) Loop.exec();
  // The handler writes to locals of this function, so its connection must not outlast the call.
  QObject::disconnect(C);
  return Result;
}

}  // namespace

// ---- creation -------------------------------------------------------------------------------------

TJobListForm::TJobListForm(TJobListHooks AHooks, QWidget* Parent)
    : QWidget(Parent),
      Hooks(std::move(AHooks)),
      FAuralisation(MakePageAuralisationRunner(*this)),
      FSequence(*this, *FAuralisation) {
  setObjectName(QStringLiteral("JobListForm"));
  setWindowTitle(QStringLiteral("Job list"));
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  MainMenu = new QMenuBar(this);
  Layout->setMenuBar(MainMenu);
  PageControl = new QTabWidget(this);
  KeepToShownTabs(PageControl);
  PageControl->setTabPosition(QTabWidget::East);
  Layout->addWidget(PageControl);
  RunStatusLabel = new QLabel(this);
  RunStatusLabel->setObjectName(QStringLiteral("RunStatusLabel"));
  RunStatusLabel->setContentsMargins(4, 2, 4, 2);
  Layout->addWidget(RunStatusLabel);
  // The pages and actions must all exist before UpdateJobForm runs below, because it switches the
  // play action, shows or hides the second tab and fills the job, convolution and combine grids.
  CreateJobsPage();
  AuralisationTabSheet = new QWidget(PageControl);
  // This page must be added second: UpdateJobForm shows and hides it as tab number 1.
  PageControl->addTab(AuralisationTabSheet, QStringLiteral("Auralisations"));
  CreateActions();
  CreateAuralisationPage();

  JobListJobToCopy = -1;
  RebuildLists();
  // Made ahead of the first UpdateJobForm, so that the job selected there can already be shown in
  // the view.
  Create3DView();
  UpdateJobForm();
  CurrentJobNumber = 1;
  if (_3DView) _3DView->ShowJob(0, 1);
  FormActivate();
  JobListAdvStringGrid->setFocus();
}

// The 3D view is a window of its own and no child of this form. Closing it is enough, since it has
// WA_DeleteOnClose set.
TJobListForm::~TJobListForm() {
  if (_3DView) _3DView->close();
}

// Builds the widgets and connects them, but loads no job data. The rows come later from
// FillJobGrid and the source list from FormActivate.
void TJobListForm::CreateJobsPage() {
  JobsTabSheet = new QWidget(PageControl);
  PageControl->addTab(JobsTabSheet, QStringLiteral("Jobs"));
  auto* PageLayout = new QHBoxLayout(JobsTabSheet);
  PageLayout->setContentsMargins(0, 0, 0, 0);
  AdvSplitter1 = new QSplitter(Qt::Vertical, JobsTabSheet);
  PageLayout->addWidget(AdvSplitter1, 1);
  ToolBar = new QToolBar(JobsTabSheet);
  ToolBar->setOrientation(Qt::Vertical);
  PageLayout->addWidget(ToolBar);

  JobTopPanel = new QWidget(AdvSplitter1);
  auto* TopLayout = new QHBoxLayout(JobTopPanel);
  TopLayout->setContentsMargins(0, 0, 0, 0);
  grpSourceGroupBox =
      new QGroupBox(QStringLiteral("Active sources for the selected job"), JobTopPanel);
  auto* GroupLayout = new QVBoxLayout(grpSourceGroupBox);
  ActiveSourcesCheckListBox = new QListWidget(grpSourceGroupBox);
  ActiveSourcesCheckListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ActiveSourcesCheckListBox->setFlow(QListView::TopToBottom);
  ActiveSourcesCheckListBox->setWrapping(true);
  ActiveSourcesCheckListBox->setResizeMode(QListView::Adjust);
  GroupLayout->addWidget(ActiveSourcesCheckListBox);
  TopLayout->addWidget(grpSourceGroupBox, 1);
  // itemChanged is raised by setCheckState in code as well as by a click. Without the FFilling
  // test, showing a job's sources would be taken for the user switching them.
  connect(ActiveSourcesCheckListBox, &QListWidget::itemChanged, this, [this](QListWidgetItem* I) {
    if (!FFilling) ActiveSourceClicked(ActiveSourcesCheckListBox->row(I));
  });

  // The power panel: the band levels, the totals and their bars.
  SummaDBPanel = new QWidget(JobTopPanel);
  SummaDBPanel->setFixedWidth(105);
  auto* PowerLayout = new QVBoxLayout(SummaDBPanel);
  PowerLayout->setContentsMargins(0, 0, 0, 0);
  auto* BandGroup = new QGroupBox(QStringLiteral("Power /Band"), SummaDBPanel);
  // Narrow margins: in the panel's fixed width the boxes must still show "not set" whole.
  auto* Bands = new QGridLayout(BandGroup);
  Bands->setContentsMargins(2, 2, 2, 2);
  Bands->setHorizontalSpacing(2);
  Bands->setVerticalSpacing(1);
  Bands->addWidget(new QLabel(QStringLiteral("Freq"), BandGroup), 0, 0);
  Bands->addWidget(new QLabel(QStringLiteral("dB"), BandGroup), 0, 1, Qt::AlignRight);
  const auto MakeEdit = [](QWidget* Parent) {
    auto* E = new QLineEdit(Parent);
    E->setReadOnly(true);
    E->setFrame(false);
    E->setFocusPolicy(Qt::NoFocus);
    E->setAlignment(Qt::AlignRight);
    E->setStyleSheet(QStringLiteral("QLineEdit { color: blue; background: palette(button); }"));
    return E;
  };
  // The frequency table counts from 1 and the widget arrays from 0, while layout row 0 holds the
  // headings. So I = 0 takes OctaveBandFrequencies[1] and goes into layout row 1.
  for (int I = 0; I < 8; ++I) {
    FreqencyLabel[static_cast<size_t>(I)] = new QLabel(
        QString::number(OctaveBandFrequencies[I + 1]), BandGroup);
    FreqencyLabel[static_cast<size_t>(I)]->setAlignment(Qt::AlignRight);
    FreqencyLabel[static_cast<size_t>(I)]->setStyleSheet(QStringLiteral("QLabel { color: blue; }"));
    FreqencyLabel[static_cast<size_t>(I)]->setFixedHeight(13);
    SoundPower[static_cast<size_t>(I)] = MakeEdit(BandGroup);
    SoundPower[static_cast<size_t>(I)]->setFixedWidth(60);
    Bands->addWidget(FreqencyLabel[static_cast<size_t>(I)], I + 1, 0);
    Bands->addWidget(SoundPower[static_cast<size_t>(I)], I + 1, 1);
  }
  PowerLayout->addWidget(BandGroup);
  auto* TotalGroup = new QGroupBox(QStringLiteral("Total power "), SummaDBPanel);
  auto* Totals = new QGridLayout(TotalGroup);
  Totals->setContentsMargins(2, 2, 2, 2);
  Totals->setHorizontalSpacing(2);
  TotaldBAdvEdit = MakeEdit(TotalGroup);
  dBAAdvEdit = MakeEdit(TotalGroup);
  Totals->addWidget(TotaldBAdvEdit, 0, 0);
  Totals->addWidget(new QLabel(QStringLiteral("dB"), TotalGroup), 0, 1);
  Totals->addWidget(dBAAdvEdit, 1, 0);
  Totals->addWidget(new QLabel(QStringLiteral("dB(A)"), TotalGroup), 1, 1);
  PowerLayout->addWidget(TotalGroup);
  // The member is a plain QWidget pointer, and ShowJobPower casts it back to TPowerPaintBox
  // without a check. An object of another class must not be put here.
  PowerPaintBox = new TPowerPaintBox(SummaDBPanel);
  PowerPaintBox->setObjectName(QStringLiteral("PowerPaintBox"));
  PowerPaintBox->setMinimumHeight(40);
  PowerLayout->addWidget(PowerPaintBox, 1);
  TopLayout->addWidget(SummaDBPanel);
  // Hidden at first. LayoutJobsPage shows the panel once the window is wider than 1500 pixels.
  SummaDBPanel->hide();

  // The job grid with its search footer under it.
  auto* GridPanel = new QWidget(AdvSplitter1);
  auto* GridLayout = new QVBoxLayout(GridPanel);
  GridLayout->setContentsMargins(0, 0, 0, 0);
  JobListAdvStringGrid = new TJobGrid(GridPanel);
  GridLayout->addWidget(JobListAdvStringGrid, 1);
  SearchBar = new TSearchFooter(GridPanel);
  SearchEdit = SearchBar->Edit();
  connect(SearchBar, &TSearchFooter::Find, this,
          [this](const QString& Text, bool Forward, bool FromCurrent) {
            FindJobRow(Text, Forward, FromCurrent);
          });
  connect(SearchBar, &TSearchFooter::Closed, this, [this] { JobListAdvStringGrid->setFocus(); });
  GridLayout->addWidget(SearchBar);
  // The splitter numbers its children in the order they were made, so 1 is the grid panel. Extra
  // space goes to the grid and not to the source list.
  AdvSplitter1->setStretchFactor(1, 1);

  TJobGrid* G = JobListAdvStringGrid;
  G->setColumnCount(6);
  G->setRowCount(MaxJobs);
  const char* Headers[6] = {"Job",  "Job description", "Receiver pointing towards source",
                            "Grid", "Multi",           "Single point response receiver"};
  for (int C = 0; C < 6; ++C) {
    auto* H = new QTableWidgetItem(QString::fromUtf8(Headers[C]));
    // The leading spaces keep the caption clear of the check box drawn in the same section.
    if (G->Header()->HasCheckBox(C)) H->setText(QStringLiteral("     ") + H->text());
    if (C == 0 || C == 1 || C == 5) H->setBackground(HeaderLightBlue);
    H->setData(Qt::InitialSortOrderRole, static_cast<int>(Qt::DescendingOrder));
    G->setHorizontalHeaderItem(C, H);
    G->setColumnWidth(C, JobGridColumnWidths[static_cast<size_t>(C)]);
  }
  // The lists are rebuilt just before they are offered, so that the entry number later passed to
  // ListEntryChosen matches SourceItemNumbInSourceList and ReceiversStringList. Sources that were
  // added or removed since the last fill are then taken into account.
  G->Delegate()->ListOf = [this](int Row, int Column, QStringList& Items) {
    if (EditLocked(Row, Column)) return false;
    RebuildLists();
    for (const std::string& S : Column == 2 ? PointSourcesStringList : ReceiversStringList)
      Items << QString::fromStdString(S);
    return true;
  };
  G->Delegate()->Chosen = [this](int Row, int Column, int Entry) {
    ListEntryChosen(Row, Column, Entry);
  };
  // Only the receiver column has a file to drag. For the other columns the empty string means that
  // there is none.
  G->DragFileOf = [this](int Row, int Column) {
    return Column == 5 ? ImpulseFileOfJob(JobListAdvStringGrid->JobOfRow(Row)) : std::string();
  };
  connect(G, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* I) {
    if (!FFilling) JobItemChanged(I->row(), I->column());
  });
  connect(G->Header(), &TJobGridHeader::CheckBoxClicked, this, &TJobListForm::HeaderCheckClicked);
  // Moving sideways within a row keeps the same job, so sources, power and 3D view are reloaded
  // only when the row changes.
  connect(G, &QTableWidget::currentCellChanged, this,
          [this](int Row, int, int PreviousRow, int) {
            if (Row != PreviousRow) CurrentRowChanged();
          });
  // A click on the number column selects its row.
  connect(G, &QTableWidget::cellClicked, this, [G](int Row, int Column) {
    if (Column == 0) G->selectRow(Row);
  });
  // The filter sees the grid's own resize events, which also come when the splitter moves and the
  // window keeps its size. FitColumns then adjusts the last column.
  G->installEventFilter(this);
}

// Used by the constructor and again by PlaceAndShow when the view has been closed, so each new
// view needs its connection made here. A click on a source in the view comes back through
// ToggleActiveSource.
void TJobListForm::Create3DView() {
  auto* View = new T_3DSourceView();
  View->setAttribute(Qt::WA_DeleteOnClose);
  View->setWindowIcon(windowIcon());
  View->View().SetAreClickableSources(true);
  connect(&View->View(), &T_3DClickableSou::ToggleActiveSource, this,
          &TJobListForm::ToggleActiveSource);
  _3DView = View;
  ShowInArea(View);
  View->BringToFront();
}

// Finds the MDI area through the frame that is this form's parent. Without such a frame a null
// area is passed on.
void TJobListForm::ShowInArea(QWidget* Window) const {
  auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget());
  ShowInMdiArea(Sub != nullptr ? Sub->mdiArea() : nullptr, Window);
}

// ---- filling ----------------------------------------------------------------------------------------

void TJobListForm::RebuildLists() {
  // The two vectors run in parallel: entry E of the drop-down list stands for source index
  // SourceItemNumbInSourceList[E]. If sources 0 and 2 are point sources and 1 is not, the indexes
  // become {-1, 0, 2}. Entry 0 is the main axis, which has no source, hence -1.
  PointSourcesStringList = {"Direction towards main axis, -X"};
  SourceItemNumbInSourceList = {-1};
  if (SourceList != nullptr)
    for (int I = 0; I < SourceList->GetCount(); ++I)
      if (SourceList->IsAPointSource(I)) {
        PointSourcesStringList.push_back(SourceList->GetShortDescriptionString(I));
        SourceItemNumbInSourceList.push_back(I);
      }
  // Every receiver is listed, so no index table is needed: entry E is receiver E - 1, and entry 0
  // means none.
  ReceiversStringList = {"(none)"};
  if (ReceiverList != nullptr)
    for (int I = 0; I < ReceiverList->GetCount(); ++I)
      ReceiversStringList.push_back(ReceiverList->GetDescriptionString(I));
}

// Goes from the stored source number to its index in the source list, and from there to the
// drop-down entry. A number whose source is not among the listed point sources gives 0, the main
// axis, so the result is always a valid entry.
int TJobListForm::TowardsEntryOfJob(int32_t JobNo) const {
  const int32_t Towards = JobList != nullptr ? JobList->GetReceiverTowardsNumb(JobNo) : 0;
  if (Towards == 0 || SourceList == nullptr) return 0;
  const int Index = SourceList->GetItemNo(Towards);
  // Starts at 1 because entry 0 holds -1 and not a source index.
  for (size_t E = 1; E < SourceItemNumbInSourceList.size(); ++E)
    if (SourceItemNumbInSourceList[E] == Index) return static_cast<int>(E);
  return 0;
}

int TJobListForm::ReceiverEntryOfJob(int32_t JobNo) const {
  const int32_t Receiver = JobList != nullptr ? JobList->GetPointReceiverNumb(JobNo) : 0;
  if (Receiver == 0 || ReceiverList == nullptr) return 0;
  const int Index = ReceiverList->GetItemNo(Receiver);
  // The upper bound covers a receiver list that has grown since RebuildLists. With "(none)" and
  // two receivers there are 3 strings; index 1 gives entry 2, but index 2 would give entry 3 and
  // falls back to 0.
  return Index >= 0 && Index + 1 < static_cast<int>(ReceiversStringList.size()) ? Index + 1 : 0;
}

// Writes one job into one row and creates the cells the first time. The callers hold FFilling,
// because each setText or setCheckState raises itemChanged and would be stored as a user's edit.
// RebuildLists must have run before, since the entry numbers index straight into its strings.
void TJobListForm::FillJobRow(int Row, int32_t JobNo) {
  TJobGrid* G = JobListAdvStringGrid;
  const auto Cell = [G, Row](int Column) {
    QTableWidgetItem* I = G->item(Row, Column);
    if (I == nullptr) {
      I = new QTableWidgetItem;
      G->setItem(Row, Column, I);
    }
    return I;
  };
  QTableWidgetItem* No = Cell(0);
  // Stored as a number and not as text, so that sorting puts job 2 before job 10.
  No->setData(Qt::DisplayRole, JobNo);
  No->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  No->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  if (JobList == nullptr) return;
  Cell(1)->setText(QString::fromStdString(JobList->GetJobDescr(JobNo)));
  Cell(2)->setText(QString::fromStdString(PointSourcesStringList[static_cast<size_t>(TowardsEntryOfJob(JobNo))]));
  for (const int C : {3, 4}) {
    QTableWidgetItem* I = Cell(C);
    // These flags leave out ItemIsEditable: the cell can be ticked, but its text cannot be edited.
    I->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    I->setCheckState((C == 3 ? JobList->GetGridOn(JobNo) : JobList->GetMultiOn(JobNo)) ? Qt::Checked
                                                                                        : Qt::Unchecked);
  }
  Cell(5)->setText(QString::fromStdString(ReceiversStringList[static_cast<size_t>(ReceiverEntryOfJob(JobNo))]));
  PaintRowColours(Row);
}

// Looks up the job through the row, so it stays right after sorting. Setting a background can
// raise itemChanged too, which is why SetRunCommandsEnabled holds FFilling round its loop over all
// rows.
void TJobListForm::PaintRowColours(int Row) {
  TJobGrid* G = JobListAdvStringGrid;
  const int32_t JobNo = G->JobOfRow(Row);
  const auto Paint = [&](int Column, bool Result) {
    if (QTableWidgetItem* I = G->item(Row, Column))
      I->setBackground(Result ? QBrush(ResultColour) : QBrush());
  };
  // Grid and multi results count only when their files have content, while the single-point column
  // below is coloured as soon as its file exists.
  Paint(3, ResultFileFilled(TFiles::GrdEx, JobNo));
  Paint(4, ResultFileFilled(TFiles::MPtEx, JobNo));
  Paint(5, fs::exists(RoomFileNameOfKind(TFiles::ParEx, JobNo)));
}

// Puts job R + 1 into row R, which undoes any sorting, and moves to the first row. UpdateJobForm
// therefore saves sort order and position before the call and restores them after it. The old
// value of FFilling is put back at the end, so a caller that is itself filling stays protected.
void TJobListForm::FillJobGrid() {
  TJobGrid* G = JobListAdvStringGrid;
  const bool WasFilling = FFilling;
  FFilling = true;
  G->setUpdatesEnabled(false);
  if (JobList != nullptr) {
    // The job list stores whether a column is off, while the header box shows whether it is on,
    // hence the negations. HeaderCheckClicked turns the value round the same way.
    G->Header()->SetChecked(3, !JobList->GridColumnOff());
    G->Header()->SetChecked(4, !JobList->MultiColumnOff());
    G->Header()->SetChecked(5, !JobList->SingleColumnOff());
  }
  G->setRowCount(MaxJobs);
  RebuildLists();
  for (int R = 0; R < MaxJobs; ++R) FillJobRow(R, R + 1);
  G->setCurrentCell(0, std::max(0, G->currentColumn()));
  // CurrentRowChanged returns early while FFilling is set, so the job number has to be set by hand
  // here.
  CurrentJobNumber = G->JobOfRow(0);
  G->setUpdatesEnabled(true);
  FFilling = WasFilling;
  ShowJobPower();
}

void TJobListForm::UpdateJobForm() {
  const bool Aural = AuralisationFormatOn();
  PlaySinglePointImpulseResponseAction->setVisible(Aural);
  PlaySinglePointImpulseResponseAction->setEnabled(Aural);
  // Leaves the auralisation page before its tab is hidden, so that the jobs page is chosen here
  // and not by the tab widget.
  if (!Aural && AuralisationPageShowing()) {
    FFilling = true;
    PageControl->setCurrentWidget(JobsTabSheet);
    FFilling = false;
    ApplyPageLayout();
  }
  PageControl->setTabVisible(1, Aural);
  PageControl->setTabEnabled(1, Aural);
  // Streaming convolution belongs to the jobs page, Play Result Wave to the auralisation page.
  LayoutJobsPageActions(!AuralisationPageShowing());
  TJobGrid* G = JobListAdvStringGrid;
  // Read before FillJobGrid resets them. What is kept is the row number and not the job: if the
  // sorted order has changed, the same row may now show another job.
  const int Row = G->currentRow();
  const int Column = G->currentColumn();
  const bool Sorted = G->Header()->isSortIndicatorShown();
  const int SortColumn = G->Header()->sortIndicatorSection();
  const Qt::SortOrder Order = G->Header()->sortIndicatorOrder();
  FillJobGrid();
  if (Sorted) G->SortBy(SortColumn, Order);
  if (Row >= 0) G->setCurrentCell(Row, std::max(0, Column));
  if (AuralisationLists != nullptr) AuralisationLists->InitActiveModes();
  FillConvolveGrid();
  FillCombineGrid();
  UpdateCaptions();
  // Called directly because the signal comes only when the row differs from the one before, and is
  // ignored during the fill. Restoring row 0 would otherwise leave the sources of the earlier
  // state on show.
  CurrentRowChanged();
  QCoreApplication::processEvents();
}

// Gives 0 when no row is current, as JobOfRow does for row -1. The callers test for a job number
// below 1.
int32_t TJobListForm::SelectedJob() const {
  return JobListAdvStringGrid->JobOfRow(JobListAdvStringGrid->currentRow());
}

std::vector<int> TJobListForm::SelectedRows() const { return SelectedRowsOf(JobListAdvStringGrid); }

// ---- sources and power --------------------------------------------------------------------------

void TJobListForm::FormActivate() {
  // Builds the source check list anew with all boxes clear, then lets ShowJobSources tick those
  // that are active in the job. It runs on activation, after a run, and when ShowJobSources finds
  // that the list no longer fits the sources.
  if (MixerExpertHandle) MixerExpertHandle->BringToFront();
  const bool WasFilling = FFilling;
  FFilling = true;
  ActiveSourcesCheckListBox->clear();
  if (SourceList != nullptr)
    for (int I = 0; I < SourceList->GetCount(); ++I) {
      auto* Item = new QListWidgetItem(
          QString::fromStdString(SourceList->GetShortDescriptionString(I)),
          ActiveSourcesCheckListBox);
      Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
      Item->setCheckState(Qt::Unchecked);
    }
  if (ActiveSourcesCheckListBox->count() > 0) ActiveSourcesCheckListBox->setCurrentRow(0);
  FFilling = WasFilling;
  if (AuralisationPageShowing()) {
    // The job of the selected convolution.
    ConvRowSelected(ConvolveAdvStringGrid->currentRow());
    ShowJobSources(CurrentJobNumber);
    ApplyAuralisationDisplay();
    return;
  }
  // On the jobs page the selected grid row decides the job. The auralisation page above uses
  // CurrentJobNumber instead, after its convolution row has been selected.
  ShowJobSources(SelectedJob());
  LayoutJobsPage();
}

// Copies the active sources of a job into the check boxes and then updates power, 3D view and
// title. It changes no job data, so it also serves to put a refused tick back.
void TJobListForm::ShowJobSources(int32_t JobNo) {
  if (JobNo <= 0) return;
  const bool WasFilling = FFilling;
  FFilling = true;
  ActiveSourcesCheckListBox->setEnabled(false);
  // A different count means that sources were added or removed since the list was built.
  // FormActivate rebuilds it and calls this method again; the counts then agree, so the calls do
  // not go round in circles.
  if (SourceList != nullptr && ActiveSourcesCheckListBox->count() != SourceList->GetCount()) {
    FFilling = WasFilling;
    FormActivate();
    return;
  }
  for (int I = 0; I < ActiveSourcesCheckListBox->count(); ++I)
    ActiveSourcesCheckListBox->item(I)->setCheckState(
        SourceList != nullptr && SourceList->IsActive(JobNo, I) ? Qt::Checked : Qt::Unchecked);
  ActiveSourcesCheckListBox->setEnabled(true);
  FFilling = WasFilling;
  ShowJobPower();
  if (_3DView && JobList != nullptr) _3DView->ShowJob(JobList->GetPointReceiverNumb(JobNo), JobNo);
  // Only the narrow layout lays the sources out in columns; the wide one has no grid size. With a
  // viewport of 600 pixels and 4 columns each cell is 150 wide, while 20 columns would give 30 and
  // are held at 40.
  if (AdvSplitter1->orientation() == Qt::Vertical) {
    const int Columns = JobSourceColumns(ActiveSourcesCheckListBox->count(),
                                         ActiveSourcesCheckListBox->width());
    if (Columns > 0)
      ActiveSourcesCheckListBox->setGridSize(
          QSize(std::max(40, ActiveSourcesCheckListBox->viewport()->width() / Columns),
                ActiveSourcesCheckListBox->fontMetrics().height() + 4));
  }
  grpSourceGroupBox->setTitle(QStringLiteral("Active sources for job: %1").arg(JobNo));
}

void TJobListForm::ShowJobPower() {
  auto* Box = static_cast<TPowerPaintBox*>(PowerPaintBox);
  const int32_t JobNo = SelectedJob();
  // Set first, so that without a job or a source list the old bars do not stay on show.
  Box->Bands.fill(-999);
  Box->Total = -999;
  if (JobNo >= 1 && SourceList != nullptr) {
    TFreqArr Sum;
    float Total = 0;
    const float DBA = SourceList->dBAThisJob(JobNo, Sum, Total);
    const auto Show = [](QLineEdit* E, double V) {
      // -999 stands for no power at all (no active source): a level no user should read.
      E->setText(V <= -998.5 ? QStringLiteral("not set") : QString::fromStdString(FloatToStrFixed(1, V)));
      // The value -999 passes this test, so "not set" remains visible. Only levels of -9990 and
      // below hide the box.
      E->setVisible(V > -9990);
    };
    Show(dBAAdvEdit, DBA);
    Show(TotaldBAdvEdit, Total);
    // The sum counts its bands from 1 and the widgets from 0: Sum[1] goes to SoundPower[0] and to
    // the first bar.
    for (int B = 1; B <= 8; ++B) {
      Show(SoundPower[static_cast<size_t>(B - 1)], Sum[B]);
      Box->Bands[static_cast<size_t>(B - 1)] = Sum[B];
    }
    Box->Total = Total;
  }
  Box->update();
}

bool TJobListForm::JobIsRunning(int32_t JobNo) const {
  return FSequence.Running() && FSequence.RunningJob() == JobNo;
}

// Handles a tick from the check list and, through ToggleActiveSource, one from the 3D view. The
// tick is already on screen at this point and is either carried over to SourceList or taken back.
void TJobListForm::ActiveSourceClicked(int Item) {
  const int32_t JobNo = SelectedJob();
  const TJobTask Task = FSequence.JobTask();
  // While a run over all jobs traces rays or computes single points, the sources of every job are
  // locked. Outside that case only the running job is.
  const bool AllBusy = FSequence.Running() && FSequence.RunAllMode() &&
                       (Task == TJobTask::jtRayTracing || Task == TJobTask::jtPoint);
  if (JobNo < 1 || SourceList == nullptr) return;
  if (JobIsRunning(JobNo) || AllBusy) {
    SignalBeep("Job calculation in progress - changes not allowed!");
    // Shows the stored state again, which removes the tick that was just refused.
    ShowJobSources(JobNo);
    return;
  }
  const Qt::KeyboardModifiers Keys = QApplication::keyboardModifiers();
  const bool All = (Keys & (Qt::ControlModifier | Qt::AltModifier)) != 0;
  // Finds the clicked source by comparison and not by Item. With ticks {on, on, off} and stored
  // states {on, off, off}, source 1 differs, is toggled, and the loop ends. If nothing differs,
  // nothing is toggled.
  for (int I = 0; I < ActiveSourcesCheckListBox->count(); ++I) {
    const bool Ticked = ActiveSourcesCheckListBox->item(I)->checkState() == Qt::Checked;
    if (Ticked != SourceList->IsActive(JobNo, I)) {
      SourceList->ToggleSourceONOFFThisJob(I, JobNo, All);
      break;
    }
  }
  (void)Item;
  ShowJobSources(JobNo);
  PaintRowColours(JobListAdvStringGrid->currentRow());
  JobListAdvStringGrid->viewport()->update();
  if (PageControl->currentWidget() == JobsTabSheet) ActiveSourcesCheckListBox->setFocus();
}

// Does what a click on the check box would do. The tick is turned under FFilling and the handler
// is then called once by hand; otherwise itemChanged would call it as well. An index outside the
// list has no item and is ignored.
void TJobListForm::ToggleActiveSource(int SourceIndex) {
  QListWidgetItem* I = ActiveSourcesCheckListBox->item(SourceIndex);
  if (I == nullptr) return;
  const bool WasFilling = FFilling;
  FFilling = true;
  I->setCheckState(I->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
  FFilling = WasFilling;
  ActiveSourceClicked(SourceIndex);
}

// ---- editing --------------------------------------------------------------------------------------

bool TJobListForm::EditLocked(int Row, int Column) const {
  // Column 2 is locked for the running job, and for all jobs while a run over all of them traces
  // or computes single points. The grid and multi switches are locked only while that very result
  // is being computed. Column 5 is not locked here: its list still opens, but ListEntryChosen
  // drops the choice if the job is running.
  const int32_t JobNo = JobListAdvStringGrid->JobOfRow(Row);
  const TJobTask Task = FSequence.JobTask();
  switch (Column) {
    case 2:
      return JobIsRunning(JobNo) ||
             (FSequence.Running() && FSequence.RunAllMode() &&
              (Task == TJobTask::jtRayTracing || Task == TJobTask::jtPoint));
    case 3:
      return JobIsRunning(JobNo) && Task == TJobTask::jtGrid;
    case 4:
      return JobIsRunning(JobNo) && Task == TJobTask::jtMulti;
    default:
      return false;
  }
}

// Stores a typed description or a switch, then fills the row again from the job list. A switch of
// the running job is not stored, so the refill turns its box back. FFilling keeps that refill from
// calling this method again.
void TJobListForm::JobItemChanged(int Row, int Column) {
  TJobGrid* G = JobListAdvStringGrid;
  const int32_t JobNo = G->JobOfRow(Row);
  if (JobList == nullptr || JobNo < 1) return;
  QTableWidgetItem* I = G->item(Row, Column);
  if (Column == 1) {
    JobList->SetJobDescr(JobNo, I->text().toStdString());
  } else if (Column == 3 || Column == 4) {
    const bool On = I->checkState() == Qt::Checked;
    if (!JobIsRunning(JobNo)) {
      if (Column == 3)
        JobList->SetGridOn(JobNo, On);
      else
        JobList->SetMultiOn(JobNo, On);
    }
  } else {
    return;
  }
  // The cell shows what the job list holds, also after a refusal.
  FFilling = true;
  FillJobRow(Row, JobNo);
  FFilling = false;
}

// Turns the position in the drop-down list back into a source or receiver number and stores it.
// Negative entries and those past the end of the lists change nothing.
void TJobListForm::ListEntryChosen(int Row, int Column, int Entry) {
  TJobGrid* G = JobListAdvStringGrid;
  const int32_t JobNo = G->JobOfRow(Row);
  if (JobList == nullptr || JobNo < 1 || Entry < 0) return;
  if (Column == 2 && !EditLocked(Row, Column) &&
      Entry < static_cast<int>(SourceItemNumbInSourceList.size())) {
    // With source indexes {-1, 0, 2}, entry 2 gives index 2 and from it that source's number.
    // Entry 0 gives -1, which must not reach SourceList, so Number is set to 0 without a lookup.
    const int Index = SourceItemNumbInSourceList[static_cast<size_t>(Entry)];
    const int32_t Number = Entry == 0 || SourceList == nullptr ? 0 : SourceList->GetUserNo(Index);
    // The order of the tests matters: Number is 0 both without a source list and for the main
    // axis, so the later calls on SourceList never see a null pointer or index -1. The question
    // comes only when the chosen source is inactive and the job has no active point source at all.
    if (JobList->SetReceiverTowardsNumb(JobNo, Number) && Number != 0 &&
        !SourceList->IsActive(JobNo, Index) && SourceList->ActivePointSourcesThisJob(JobNo) == 0 &&
        ShowMessageDlg("Source " + std::to_string(Number) +
                           " (Receiver pointing towards source) is not active in this job - make "
                           "it an active source?",
                       TMsgDlgType::mtConfirmation, mbYesNo) == mrYes)
      SourceList->ToggleSourceONOFFThisJob(Index, JobNo, false);
  } else if (Column == 5 && !JobIsRunning(JobNo) && ReceiverList != nullptr &&
             Entry < static_cast<int>(ReceiversStringList.size())) {
    // Entry 0 is "(none)" and is stored as 0. Entry 3 is the receiver with index 2, whose user
    // number is stored.
    JobList->SetPointReceiver(JobNo, Entry == 0 ? 0 : ReceiverList->GetUserNo(Entry - 1));
  }
  FFilling = true;
  FillJobRow(Row, JobNo);
  FFilling = false;
  // The answer above may have switched a source on, so check boxes, power and 3D view are brought
  // up to date.
  ShowJobSources(JobNo);
}

void TJobListForm::HeaderCheckClicked(int Section, bool Checked) {
  if (JobList == nullptr) return;
  if (Section == 3) JobList->SetGridColumnOff(!Checked);
  if (Section == 4) JobList->SetMultiColumnOff(!Checked);
  if (Section == 5) JobList->SetSingleColumnOff(!Checked);
}

// During a fill the current row moves without the user choosing a job. Those moves are ignored,
// and the filling code sets the job itself.
void TJobListForm::CurrentRowChanged() {
  if (FFilling) return;
  CurrentJobNumber = SelectedJob();
  ShowJobSources(CurrentJobNumber);
}

// ---- layout ---------------------------------------------------------------------------------------

void TJobListForm::LayoutJobsPage() {
  const QFontMetrics Metrics(ActiveSourcesCheckListBox->font());
  int Longest = 0;
  for (int I = 0; I < ActiveSourcesCheckListBox->count(); ++I)
    Longest = std::max(Longest, Metrics.horizontalAdvance(ActiveSourcesCheckListBox->item(I)->text()));
  // The longest source name plus 40 pixels for what surrounds the text; an empty list counts as
  // 100, giving 140.
  const int W = (ActiveSourcesCheckListBox->count() == 0 ? 100 : Longest) + 40;
  const int N = ActiveSourcesCheckListBox->count();
  if (width() > 1500) {
    SummaDBPanel->show();
    AdvSplitter1->setOrientation(Qt::Horizontal);
    // The source panel gets at most a third of the splitter. With a width of 1600, names needing
    // 240 give 240 and 1360, while names needing 700 are cut to 533 and leave 1067.
    const int PanelWidth = std::min(W, AdvSplitter1->width() / 3);
    AdvSplitter1->setSizes({PanelWidth, std::max(1, AdvSplitter1->width() - PanelWidth)});
    // An invalid size switches the fixed cell grid off, so that each source takes its natural size
    // in a single column.
    ActiveSourcesCheckListBox->setGridSize(QSize());
    ActiveSourcesCheckListBox->setWrapping(false);
  } else {
    SummaDBPanel->hide();
    AdvSplitter1->setOrientation(Qt::Vertical);
    AdvSplitter1->setSizes({80, std::max(1, AdvSplitter1->height() - 80)});
    ActiveSourcesCheckListBox->setWrapping(true);
    const int PanelWidth = width() - ToolBar->width();
    const int Columns = NarrowCheckListColumns(N, PanelWidth, 80, Metrics.height(), W);
    // A cell is never narrower than W. With 900 pixels, 3 columns and W = 240 it becomes 300 wide.
    // The inner max keeps a column count of 0 from dividing by zero.
    ActiveSourcesCheckListBox->setGridSize(
        QSize(std::max(W, PanelWidth / std::max(1, Columns)), Metrics.height() + 2));
  }
  FitColumns();
}

// Gives the last column what the first five leave over, but passes over one fit after the user has
// dragged a border. The drag clears TableReSize, the next test sets it again and returns, and the
// call after that fits the column as usual.
void TJobListForm::FitColumns() {
  TJobGrid* G = JobListAdvStringGrid;
  if (G->ColumnDragged) {
    G->ColumnDragged = false;
    TableReSize = false;
  }
  if (!TableReSize) {
    TableReSize = true;
    return;
  }
  int S = 0;
  for (int C = 0; C < 5; ++C) S += G->columnWidth(C);
  G->setColumnWidth(5, JobGridLastColumnWidth(S, G->width(), VertScrollBarWidth(G)));
}

void TJobListForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  if (PageControl->currentWidget() == JobsTabSheet)
    LayoutJobsPage();
  else
    ApplyAuralisationDisplay();
}

bool TJobListForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == JobListAdvStringGrid && Event->type() == QEvent::Resize) FitColumns();
  // A widget without the property gives 0 and is passed over. The cast below has no check of its
  // own, so a positive value may be set only on a TJobGrid.
  if (const int Kind = Watched->property("AuralisationGrid").toInt(); Kind > 0) {
    if (Event->type() == QEvent::FocusIn) HighlightAuralisationGrid(Kind);
    if (Event->type() == QEvent::Resize) FitAuralisationColumns(static_cast<TJobGrid*>(Watched));
  }
  return QWidget::eventFilter(Watched, Event);
}

void TJobListForm::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  // The event comes both when the window gains and when it loses activation, so isActiveWindow
  // picks out the gain. During a run the source list is left alone.
  if (Event->type() == QEvent::ActivationChange && isActiveWindow() && !Running()) FormActivate();
}

void TJobListForm::PlaceAndShow() {
  if (auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget()); Sub && Sub->mdiArea()) {
    const QSize Area = Sub->mdiArea()->viewport()->size();
    const int H = Area.height();
    Sub->showNormal();
    // Takes the lower half of the area. With a height of 800 the window starts at 399 and is 400
    // high.
    Sub->setGeometry(0, H - H / 2 - 1, Area.width(), H - H / 2);
    Sub->mdiArea()->setActiveSubWindow(Sub);
  } else {
    showNormal();
    raise();
  }
  // The user may have closed the view on its own; it is then made again for the current job.
  if (!_3DView) {
    Create3DView();
    _3DView->ShowJob(0, CurrentJobNumber);
  } else {
    _3DView->BringToFront();
  }
  // Raised last, so that the steps above do not leave the progress window hidden.
  if (FProgressWindow) {
    FProgressWindow->raise();
    QCoreApplication::processEvents();
  }
}

// Refuses to close during a run and brings the window forward instead. Otherwise it ends open
// edits, saves the auralisation lists and closes the 3D view, in that order.
void TJobListForm::closeEvent(QCloseEvent* Event) {
  if (Running()) {
    PlaceAndShow();
    Event->ignore();
    return;
  }
  // An open cell editor hands its text over when it loses the focus. This has to happen before
  // SaveFile, or the last entry would be missing from the file.
  if (QWidget* F = focusWidget()) F->clearFocus();
  QCoreApplication::processEvents();
  if (AuralisationLists != nullptr) AuralisationLists->SaveFile();
  if (_3DView) {
    // Inside an area it is the frame that has to be closed; closing only the view could leave an
    // empty frame behind.
    if (auto* Sub = qobject_cast<QMdiSubWindow*>(_3DView->parentWidget()))
      Sub->close();
    else
      _3DView->close();
  }
  Event->accept();
}

// A disabled run command counts as a run too, so the time between SetRunCommandsEnabled(false) and
// the sequence's own start is covered.
bool TJobListForm::Running() const {
  return !RunSelectedJobAction->isEnabled() || FSequence.Running();
}

// ---- the host of the run sequence -----------------------------------------------------------------

bool TJobListForm::PrepareRun() { return Hooks.PrepareRun ? Hooks.PrepareRun() : true; }

// The hooks are optional, and calling an empty std::function throws, hence the test. Without a
// PrepareRun hook the run may go ahead.
void TJobListForm::AfterRun() {
  if (Hooks.AfterRun) Hooks.AfterRun();
}

void TJobListForm::ShowRunStatus(const QString& Text) {
  RunStatusLabel->setText(Text);
  // Paints at once; update() would only queue the painting, and the calculation that follows may
  // keep the event loop waiting.
  RunStatusLabel->repaint();
}

void TJobListForm::SetRunCommandsEnabled(bool Enabled) {
  if (!Enabled) {
    FRunNotified = false;
    ShowRunStatus(QStringLiteral("Calculating... (started ") +
                  QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + ")");
  } else {
    // A run that finished says so through Notify, which follows at once; any other end is a
    // cancel or a failure that its own message has explained.
    const QString At = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    // Queued, so that a Notify in the same call chain has set FRunNotified before the test is
    // made. The time is taken beforehand and names the end of the run, not the moment the step is
    // reached.
    Post([this, At] {
      if (!FRunNotified && !Running()) ShowRunStatus("Calculation stopped (" + At + ")");
    });
  }
  RunAllJobsAction->setEnabled(Enabled);
  RunSelectedJobAction->setEnabled(Enabled);
  ToggleBlayBackModeAction->setEnabled(Enabled && ToggleBlayBackModeAction->isVisible());
  if (Enabled) UpdateCaptions();
  TJobGrid* G = JobListAdvStringGrid;
  // Sorting while the chain walks the rows would move the jobs under it.
  G->Header()->setSectionsClickable(Enabled);
  if (Enabled) {
    G->Header()->setSortIndicatorShown(G->Header()->property("Sorted").toBool());
    FormActivate();
    FFilling = true;
    for (int R = 0; R < G->rowCount(); ++R) PaintRowColours(R);
    FFilling = false;
    G->clearSelection();
    G->viewport()->update();
  } else {
    // The state must be saved before the next line hides the indicator. The branch above puts it
    // back when the run ends, and a value that was never saved reads as false.
    G->Header()->setProperty("Sorted", G->Header()->isSortIndicatorShown());
    G->Header()->setSortIndicatorShown(false);
  }
}

// The run sequence counts rows from 1 and the grid from 0: its row 1 is grid row 0. RowReached
// makes the same shift.
int32_t TJobListForm::JobOfRow(int32_t Row) const { return JobListAdvStringGrid->JobOfRow(Row - 1); }

void TJobListForm::SortByNumber() {
  // Row r then shows job (convolution, mix) r in every grid.
  for (TJobGrid* G : {JobListAdvStringGrid, ConvolveAdvStringGrid, CombineConvolvedAdvStringGrid}) {
    G->Header()->setSortIndicatorShown(true);
    G->SortBy(0, Qt::AscendingOrder);
  }
}

// The step runs from the event loop after the present call has returned, even though it stays in
// the same thread. Since the form is the receiver, a step still waiting when the form is destroyed
// is dropped.
void TJobListForm::Post(std::function<void()> Step) {
  QMetaObject::invokeMethod(this, [S = std::move(Step)] { S(); }, Qt::QueuedConnection);
}

bool TJobListForm::TraceJobs(const std::vector<int32_t>& Jobs) {
  ShowRunStatus(Jobs.size() == 1 ? "Tracing rays for job " + QString::number(Jobs.front()) + "..."
                                 : QStringLiteral("Tracing rays for the jobs..."));
  // The window may be deleted while the wait below handles events. The QPointer then becomes null,
  // and the delete after the wait does nothing.
  QPointer<TCTStatus1> W = new TCTStatus1();
  W->MaxThreads = MaxThreads;
  FProgressWindow = W.data();
  ShowStatusWindow(W.data());
  const bool Result = WaitForEnd(W.data(), &TCTStatus1::TracingFinished,
                                 [&] { W->TraceSourcesForListOfJobs(Jobs); });
  delete W.data();
  return Result;
}

bool TJobListForm::RunSinglePoints(const std::vector<int32_t>& Jobs) {
  ShowRunStatus(QStringLiteral("Calculating the single point responses..."));
  auto* W = new TResponseStatusWindow();
  W->MaxThreads = MaxThreads;
  FProgressWindow = W;
  connect(W, &TResponseStatusWindow::JobFinished, this, [this](int32_t JobNo) {
    const int Row = JobListAdvStringGrid->RowOfJob(JobNo);
    // The selection follows the finished jobs only while the jobs page is in front and the job has
    // a row.
    if (PageControl->currentWidget() != JobsTabSheet || Row < 0) return;
    JobListAdvStringGrid->setCurrentCell(Row, 5);
    PaintRowColours(Row);
  });
  ShowStatusWindow(W);
  return WaitForEnd(W, &TResponseStatusWindow::RunFinished,
                    [&] { W->DoSourcesForListOfJobs(Jobs); });
}

bool TJobListForm::RunSinglePoint(int32_t JobNo, int32_t ReceiverNo, int32_t TowardsNo) {
  PageControl->setCurrentWidget(JobsTabSheet);
  ShowRunStatus("Calculating the single point response of job " + QString::number(JobNo) + "...");
  auto* W = new TResponseStatusWindow();
  W->MaxThreads = MaxThreads;
  FProgressWindow = W;
  ShowStatusWindow(W);
  const bool Result = WaitForEnd(W, &TResponseStatusWindow::RunFinished,
                                 [&] { W->DoSources(JobNo, ReceiverNo, TowardsNo); });
  // The row is looked up after the wait and not before, since events handled meanwhile may have
  // changed the order of the rows.
  const int Row = JobListAdvStringGrid->RowOfJob(JobNo);
  if (Row >= 0) PaintRowColours(Row);
  QCoreApplication::processEvents();
  return Result;
}

// The response window of a job: owned by this window, started at once; its end continues the
// chain.
template <typename TForm, typename TEndSignal, typename TEnded>
void TJobListForm::StartResponseWindow(int32_t JobNo, TEndSignal EndSignal, TEnded Ended) {
  // Unlike the runs that use WaitForEnd, this one does not wait for the result. The end signal
  // calls the given member function of FSequence, which receives whether the run was completed and
  // for which job.
  PageControl->setCurrentWidget(JobsTabSheet);
  JobListAdvStringGrid->viewport()->update();
  auto* W = new TForm(this);
  // A widget with a parent would be drawn inside this form. The flag makes it a window of its own
  // while the form still owns it.
  W->setWindowFlag(Qt::Window);
  W->NCores = MaxThreads;
  FProgressWindow = W;
  connect(W, EndSignal, this, [this, Ended](bool Completed, int32_t Job) {
    (FSequence.*Ended)(Completed, Job);
  });
  ShowStatusWindow(W);
  W->Runjob(JobNo);
}

void TJobListForm::StartMultiPoint(int32_t JobNo) {
  ShowRunStatus("Calculating the multi point response of job " + QString::number(JobNo) + "...");
  // The end signal of the multi-point window is named RunGridStep; here it leads to
  // MultiPointEnded. StartGrid uses RunNextJob in the same way for GridEnded.
  StartResponseWindow<TNewThreadedMultiResponseForm>(JobNo, &TNewThreadedResponseForm::RunGridStep,
                                                     &TJobRunSequence::MultiPointEnded);
}

void TJobListForm::StartGrid(int32_t JobNo) {
  ShowRunStatus("Calculating the grid response of job " + QString::number(JobNo) + "...");
  StartResponseWindow<TNewThreadedGridResponseForm>(JobNo, &TNewThreadedResponseForm::RunNextJob,
                                                    &TJobRunSequence::GridEnded);
}

void TJobListForm::ShowError(const std::string& Text, int32_t HelpContext) {
  ShowMessageDlg(Text, TMsgDlgType::mtError, mbOK, HelpContext);
}

void TJobListForm::ShowInformation(const std::string& Text) {
  ShowMessageDlg(Text, TMsgDlgType::mtInformation, mbOK);
}

void TJobListForm::Notify(const std::string& Title, const std::string& Text) {
  LastNotificationTitle = Title;
  LastNotificationText = Text;
  ++Notifications;
  // Keeps the step posted by SetRunCommandsEnabled from replacing this text with "Calculation
  // stopped".
  FRunNotified = true;
  ShowRunStatus(QString::fromStdString(Text) + " (" +
                QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + ")");
  QApplication::alert(this);
  // A desktop without a tray gets no notification; the run has ended all the same.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  // The icon is found again by its object name, so later runs reuse the first one instead of
  // adding another to the tray.
  auto* Tray = findChild<QSystemTrayIcon*>(QStringLiteral("Notification"));
  if (Tray == nullptr) {
    Tray = new QSystemTrayIcon(windowIcon(), this);
    Tray->setObjectName(QStringLiteral("Notification"));
  }
  Tray->show();
  Tray->showMessage(QString::fromStdString(Title), QString::fromStdString(Text),
                    QSystemTrayIcon::NoIcon);
}

void TJobListForm::RowReached(int32_t Row, int32_t JobNo) {
  TJobGrid* G = JobListAdvStringGrid;
  G->setCurrentCell(Row - 1, std::max(0, G->currentColumn()));
  CurrentJobNumber = JobNo;
  // Moving to a new row already reloads the sources through CurrentRowChanged. This call covers a
  // row that was current before, and is left out while a job is being computed.
  if (FSequence.RunningJob() == 0) ShowJobSources(JobNo);
  QCoreApplication::processEvents();
}

void TJobListForm::StoppedAt(TJobGridColumn Column) {
  // The receiver and multi columns are named, and any other value leads to the grid column. A
  // missing current row counts as the first row.
  const int C = Column == TJobGridColumn::Receiver ? 5 : Column == TJobGridColumn::Multi ? 4 : 3;
  JobListAdvStringGrid->setCurrentCell(std::max(0, JobListAdvStringGrid->currentRow()), C);
}

// ---- opening ------------------------------------------------------------------------------------------

TJobListForm* OpenJobListForm(QMdiArea* Area, const TJobListHooks& Hooks) {
  // An area holds one job window: an existing one is brought forward and keeps the hooks it was
  // made with, so the Hooks of this call are then not used. Without an area each call makes a new
  // free-standing window.
  if (Area != nullptr)
    for (QMdiSubWindow* Sub : Area->subWindowList())
      if (auto* Open = qobject_cast<TJobListForm*>(Sub->widget())) {
        Open->PlaceAndShow();
        return Open;
      }
  if (Area == nullptr) {
    auto* Form = new TJobListForm(Hooks);
    Form->setAttribute(Qt::WA_DeleteOnClose);
    Form->show();
    Form->PlaceAndShow();
    return Form;
  }
  auto* Sub = new QMdiSubWindow;
  Sub->setAttribute(Qt::WA_DeleteOnClose);
  // The frame must be in the area, and be the form's parent, before the form is made: the
  // constructor opens the 3D view through ShowInArea, which finds the area by way of the parent.
  Area->addSubWindow(Sub);
  auto* Form = new TJobListForm(Hooks, Sub);
  Form->setAttribute(Qt::WA_DeleteOnClose);
  Sub->setWidget(Form);
  CloseFrameWithWindow(Sub);
  Sub->show();
  Form->PlaceAndShow();
  // With Form as the receiver the connection ends together with the form, so the handler does not
  // use it after its deletion.
  QObject::connect(Area, &QMdiArea::subWindowActivated, Form, [Form, Sub](QMdiSubWindow* W) {
    if (W != Sub) return;
    if (!Form->Running()) Form->FormActivate();
    // The expert stays in front of the job window, also while a run holds the window back;
    // raised once the area has finished raising the job window.
    QTimer::singleShot(0, Form, [Form] {
      if (Form->MixerExpertHandle) Form->MixerExpertHandle->BringToFront();
    });
  });
  return Form;
}

void UpdateJobForms(QMdiArea* Area) {
  // Windows of other kinds in the area fail the cast and are passed over.
  if (Area == nullptr) return;
  const QList<QMdiSubWindow*> Children = Area->subWindowList();
  for (auto It = Children.rbegin(); It != Children.rend(); ++It)
    if (auto* Form = qobject_cast<TJobListForm*>((*It)->widget())) Form->UpdateJobForm();
}

}  // namespace telvo
