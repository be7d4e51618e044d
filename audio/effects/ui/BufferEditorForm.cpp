/*
 * Builds the audio effects window and drives its three kinds of run: playing, saving outputs and
 * working through .afx batch files. FChain holds the pages and effects, and the tabs are only a
 * picture of it: handlers change the chain first and then call SyncTabs. Signals go from ReadInput
 * into InputMatrix and Fs, through the chain into OutputMatrix, and to the chart through Draw.
 * Runs work on the GUI thread and call ProcessEvents to keep the window alive, so PreventClosing
 * holds off a close and BeginCloseProcess remembers it until EndRun.
 */
#include "audio/effects/ui/BufferEditorForm.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>
#include <filesystem>

#include "audio/WavePlayer.h"
#include "audio/effects/AfxBatch.h"
#include "audio/effects/ui/FxFrameWidget.h"
#include "auralisation/OfflineConvolution.h"
#include "auralisation/ui/SelectFilesForm.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "core/ui/UiHelpers.h"
#include "jobs/WaveMatrix.h"
#include "setup/ExternalPrograms.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace {

namespace fs = std::filesystem;

void ProcessEvents() { QApplication::processEvents(); }

const char* const NoEffectToSave =
    "No effect to apply: click the + tab to add an effect (and keep its tab checked), then save.";

std::string FileNameOnly(const std::string& Path) { return fs::path(Path).filename().string(); }

// The menu's items: caption, object name and effect.
struct TMenuItem {
  const char* Name;
  const char* Caption;
  TFxKind Kind;
  // False keeps the action in the menu but hidden and disabled, as for the One-Band EQ.
  bool Shown;
};
const TMenuItem MenuItems[] = {
    {"ItemExtendDuration", "Change duration", TFxKind::ExtendDuration, true},
    {"ItemPhaseVocoder", "Phase Vocoder", TFxKind::PhaseVocoder, true},
    {"ItemOneBandEQ", "One-Band EQ", TFxKind::OneBandEQ, false},
    {"ItemChorus", "Chorus", TFxKind::Chorus, true},
    {"ItemSpectrumizer", "Spectrumizer", TFxKind::Spectrumizer, true},
    {"ItemGain", "Gain", TFxKind::Gain, true},
    {"ItemAmplitudeModulation", "Amplitude Modulation", TFxKind::AmplitudeModulation, true},
};

}  // namespace

// Creates and fills the widgets first and connects the signals afterwards, so that adding the "+"
// tab or setting start values reaches no handler. The dialogs and the player are set last, as
// replaceable callables that their callers test for being empty.
TBufferEditorForm::TBufferEditorForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("BufferEditorForm"));
  setWindowTitle(QStringLiteral("Audio effects"));
  // One fixed file in the temporary folder takes the result of each "play output" run, so every
  // such run overwrites the one before.
  OutputFileName = (fs::temp_directory_path() / "BufferEditorTelvoTemp.wav").string();

  auto* Layout = new QVBoxLayout(this);
  auto* Top = new QHBoxLayout;
  OpenButton = new QPushButton(QStringLiteral("Open audio file"), this);
  OpenBatchProcessingFileButton1 = new QPushButton(QStringLiteral("Open batch file (.afx)"), this);
  PlayInputButton = new QPushButton(QStringLiteral("Play audio file"), this);
  Top->addWidget(OpenButton);
  Top->addWidget(OpenBatchProcessingFileButton1);
  Top->addWidget(PlayInputButton);
  Top->addStretch(1);
  Layout->addLayout(Top);

  auto* Chart = new QChart;
  SeriesInput = new QLineSeries;
  SeriesInput->setName(QStringLiteral("Input"));
  SeriesInput->setColor(Qt::blue);
  SeriesOutput = new QLineSeries;
  SeriesOutput->setName(QStringLiteral("Output"));
  SeriesOutput->setColor(QColor(220, 60, 20));
  Chart->addSeries(SeriesInput);
  Chart->addSeries(SeriesOutput);
  auto* X = new QValueAxis;
  X->setTitleText(QStringLiteral("s"));
  auto* Y = new QValueAxis;
  Chart->addAxis(X, Qt::AlignBottom);
  Chart->addAxis(Y, Qt::AlignLeft);
  for (QLineSeries* S : {SeriesInput, SeriesOutput}) {
    S->attachAxis(X);
    S->attachAxis(Y);
  }
  SignalChart = new QChartView(Chart, this);
  SignalChart->setObjectName(QStringLiteral("SignalChart"));
  // Room for the legend, the plot and the time labels with their title: less, and the chart
  // elides the labels to "...".
  SignalChart->setMinimumHeight(220);
  Layout->addWidget(SignalChart, 2);

  PagerLabel =
      new QLabel(QStringLiteral("Open file(s) - then click the + icon to add an effect"), this);
  Layout->addWidget(PagerLabel);
  AdvOfficePager = new QTabWidget(this);
  AdvOfficePager->setObjectName(QStringLiteral("AdvOfficePager"));
  AdvOfficePager->setTabsClosable(true);
  AdvOfficePager->setMovable(true);
  FInsertTab = new QWidget(AdvOfficePager);
  AdvOfficePager->addTab(FInsertTab, QStringLiteral("+"));
  AdvOfficePager->setTabToolTip(0, QStringLiteral("Add new effect"));
  AdvOfficePager->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
  // Effects can be added only once OpenButtonClick has read a file or RunBatch has files to
  // process. The insert handlers test isEnabled for the same reason.
  AdvOfficePager->setEnabled(false);
  Layout->addWidget(AdvOfficePager, 3);

  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(new QLabel(QStringLiteral("Number of output files"), this));
  NumberOfFilesAdvSpinEdit = new QSpinBox(this);
  NumberOfFilesAdvSpinEdit->setRange(TFxChain::MinFiles, TFxChain::MaxFiles);
  NumberOfFilesAdvSpinEdit->setValue(10);
  Bottom->addWidget(NumberOfFilesAdvSpinEdit);
  UpdateGraphForEachProcessedFileCheckBox =
      new QCheckBox(QStringLiteral("Update graph for each processed file"), this);
  UpdateGraphForEachProcessedFileCheckBox->setChecked(true);
  Bottom->addWidget(UpdateGraphForEachProcessedFileCheckBox);
  Bottom->addStretch(1);
  SaveButton = new QPushButton(QStringLiteral("Save"), this);
  SaveButton->setEnabled(false);
  PlayOutPutButton = new QPushButton(QStringLiteral("Play audio file"), this);
  Bottom->addWidget(SaveButton);
  Bottom->addWidget(PlayOutPutButton);
  Layout->addLayout(Bottom);
  AdvProgressBar = new QProgressBar(this);
  AdvProgressBar->setFormat(QStringLiteral("%p% (%v)"));
  // Its room is kept while it is hidden: the chart would lose the height of its time labels
  // whenever a run shows the bar.
  QSizePolicy KeepRoom = AdvProgressBar->sizePolicy();
  KeepRoom.setRetainSizeWhenHidden(true);
  AdvProgressBar->setSizePolicy(KeepRoom);
  AdvProgressBar->hide();
  Layout->addWidget(AdvProgressBar);
  PlayInputButton->setEnabled(false);
  PlayOutPutButton->setEnabled(false);

  PopupMenu = new QMenu(this);
  for (const TMenuItem& Item : MenuItems) {
    QAction* A = PopupMenu->addAction(QString::fromLatin1(Item.Caption));
    A->setObjectName(QString::fromLatin1(Item.Name));
    A->setVisible(Item.Shown);
    A->setEnabled(Item.Shown);
    const TFxKind Kind = Item.Kind;
    // The action acts on FCurPage, which InsertPage or PageContextMenu sets before the menu opens.
    // Kind is copied into the lambda because Item is gone once the loop moves on.
    connect(A, &QAction::triggered, this, [this, Kind] { ChooseEffect(FCurPage, Kind); });
    // Kept because SyncTabs hides this item while the chain already has a duration page.
    if (Item.Kind == TFxKind::ExtendDuration) ItemExtendDuration = A;
  }

  connect(OpenButton, &QPushButton::clicked, this, [this] { OpenButtonClick(); });
  connect(OpenBatchProcessingFileButton1, &QPushButton::clicked, this,
          [this] { OpenBatchProcessingFileButton1Click(); });
  connect(PlayInputButton, &QPushButton::clicked, this, [this] { PlayInputButtonClick(); });
  connect(PlayOutPutButton, &QPushButton::clicked, this, [this] { PlayOutPutButtonClick(); });
  connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
  connect(NumberOfFilesAdvSpinEdit, &QSpinBox::valueChanged, this,
          [this](int N) { SetNumberOfFiles(N); });
  // A click on "+" adds a page even when "+" is the current (the only) tab, which changes no
  // current index. The page is added once the click has been handled, so that the tab bar does
  // not select the "+" again behind the new page.
  connect(AdvOfficePager->tabBar(), &QTabBar::tabBarClicked, this, [this](int I) {
    if (I < 0 || AdvOfficePager->widget(I) != FInsertTab || !AdvOfficePager->isEnabled()) return;
    // A click that also makes "+" the current tab fires both this handler and the currentChanged
    // one. The flag makes them add a single page between them.
    if (FInsertQueued) return;
    FInsertQueued = true;
    QTimer::singleShot(0, this, [this] {
      FInsertQueued = false;
      if (AdvOfficePager->isEnabled()) InsertPage(true);
    });
  });
  // Reaching "+" from the keyboard adds a page too.
  connect(AdvOfficePager, &QTabWidget::currentChanged, this, [this](int I) {
    if (!FSyncing && !FInsertQueued && AdvOfficePager->widget(I) == FInsertTab &&
        AdvOfficePager->isEnabled())
      InsertPage(true);
  });
  // Qt only reports the click on the close button. The page is taken out of the chain here, and
  // SyncTabs then removes the tab and deletes its widget. The loop stops after RemovePage because
  // the later page indices have shifted.
  connect(AdvOfficePager, &QTabWidget::tabCloseRequested, this, [this](int I) {
    for (int P = 0; P < FChain.PageCount(); ++P)
      if (FPageWidgets[FChain.Page(P).Id] == AdvOfficePager->widget(I)) {
        FChain.RemovePage(P);
        break;
      }
    SyncTabs();
  });
  connect(AdvOfficePager->tabBar(), &QTabBar::tabMoved, this, [this](int, int) {
    // SyncTabs moves tabs itself, which raises this signal too. Without the test those moves would
    // be taken for a drag and start another sync inside the first.
    if (FSyncing) return;
    // The chain takes the order of the tabs; the insert tab stays last.
    std::vector<const TFxPage*> Order;
    // The "+" tab matches no page and so drops out of Order, wherever it was dragged. SyncTabs
    // puts it back at the end.
    for (int T = 0; T < AdvOfficePager->count(); ++T)
      for (int P = 0; P < FChain.PageCount(); ++P)
        if (FPageWidgets[FChain.Page(P).Id] == AdvOfficePager->widget(T))
          Order.push_back(&FChain.Page(P));
    for (int To = 0; To < static_cast<int>(Order.size()); ++To)
      for (int From = To; From < FChain.PageCount(); ++From)
        if (&FChain.Page(From) == Order[size_t(To)]) FChain.MovePage(From, To);
    SyncTabs();
  });

  SelectInputFiles = [this] {
    TSelectFilesForm Dialog(this);
    Dialog.SetFilter("*.wav");
    Dialog.LoadDirectory(SetupStrings.DefaultWaveSignalDir);
    return Dialog.ShowModal() == mrYes ? Dialog.SelectedFiles() : std::vector<std::string>{};
  };
  AskSaveFileName = [this](const std::string& Proposed, const std::string& Title, bool Numbered) {
    QFileDialog Dialog(this, QString::fromStdString(Title), QString::fromStdString(Proposed),
                       QStringLiteral("Wave file (*.wav)"));
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    // With several outputs the chosen name is only a stem: x.wav becomes x#1.wav, x#2.wav and so
    // on. Asking whether to overwrite x.wav itself would be about a file the run does not write.
    Dialog.setOption(QFileDialog::DontConfirmOverwrite, Numbered);
    Dialog.setDefaultSuffix(QStringLiteral("wav"));
    Dialog.selectFile(QString::fromStdString(Proposed));
    // An empty name stands for a cancelled dialog, and the save job then writes nothing for that
    // input.
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
      return std::string();
    return Dialog.selectedFiles().front().toStdString();
  };
  SelectAfxFiles = [this](const std::string& Preselected) {
    QFileDialog Dialog(this, QStringLiteral("Select audio input file"),
                       QString::fromStdString(SetupStrings.DefaultWaveSignalDir),
                       QStringLiteral("Audio Effects bacth processing file (*.afx)"));
    Dialog.setFileMode(QFileDialog::ExistingFiles);
    Dialog.setDefaultSuffix(QStringLiteral("afx"));
    if (!Preselected.empty()) {
      Dialog.setDirectory(QString::fromStdString(fs::path(Preselected).parent_path().string()));
      Dialog.selectFile(QString::fromStdString(Preselected));
    }
    std::vector<std::string> Files;
    if (Dialog.exec() == QDialog::Accepted)
      for (const QString& F : Dialog.selectedFiles()) Files.push_back(F.toStdString());
    return Files;
  };
  PlayWave = [](const std::string& FileName, const std::string& Title) {
    PlayWaveFile(FileName, Title, "");
  };
  resize(1000, 600);
}

TBufferEditorForm::~TBufferEditorForm() = default;

// Returns null for an index out of range, for a page without a tab yet and for a page that still
// shows only its hint, so callers must test the result. It uses find because operator[] would add
// an entry for an unknown Id. The casts are there to call the chain's accessors from a const
// method.
TFxFrameWidget* TBufferEditorForm::Frame(int Index) const {
  if (Index < 0 || Index >= const_cast<TFxChain&>(FChain).PageCount()) return nullptr;
  const auto It = FPageWidgets.find(const_cast<TFxChain&>(FChain).Page(Index).Id);
  return It == FPageWidgets.end() ? nullptr : It->second->findChild<TFxFrameWidget*>();
}

// Makes the tabs match the chain: creates missing page widgets, rebuilds outdated frames, puts the
// tabs in page order, drops those of removed pages and moves "+" to the end. Widgets are found by
// page Id, not by index, so they survive reordering. Call it after every change to the chain's
// pages. FSyncing is set throughout, since otherwise a removal that leaves "+" current would add a
// new page at once.
void TBufferEditorForm::SyncTabs() {
  FSyncing = true;
  QTabBar* Bar = AdvOfficePager->tabBar();
  std::map<uint64_t, QWidget*> Kept;
  for (int I = 0; I < FChain.PageCount(); ++I) {
    TFxPage& P = FChain.Page(I);
    // A reference into the map, so assigning W below also stores the new widget. The lambdas
    // capture W by value and thus hold the pointer itself, which stays good when the map is
    // replaced at the end.
    QWidget*& W = FPageWidgets[P.Id];
    if (!W) {
      W = new QWidget;
      W->setObjectName(QStringLiteral("Page"));
      auto* L = new QVBoxLayout(W);
      L->setContentsMargins(0, 0, 0, 0);
      auto* Hint = new QLabel(QStringLiteral("Right-click here to select an effect"), W);
      Hint->setObjectName(QStringLiteral("Hint"));
      Hint->setAlignment(Qt::AlignCenter);
      L->addWidget(Hint);
      W->setContextMenuPolicy(Qt::CustomContextMenu);
      // Looks the page up again at each click, because its index may have changed since the widget
      // was made.
      connect(W, &QWidget::customContextMenuRequested, this, [this, W](const QPoint& At) {
        for (int J = 0; J < FChain.PageCount(); ++J)
          if (FPageWidgets[FChain.Page(J).Id] == W) PageContextMenu(J, W->mapToGlobal(At));
      });
    }
    TFxFrameWidget* Frame = W->findChild<TFxFrameWidget*>();
    // A frame is built on one particular effect object. When another effect is chosen for the
    // page, EffectId differs from the one noted here and the frame must be replaced, or it would
    // go on working with the former effect.
    if (P.Effect && (!Frame || FFrameEffects[P.Id] != P.EffectId)) {
      FFrameEffects[P.Id] = P.EffectId;
      delete Frame;
      Frame = new TFxFrameWidget(*P.Effect, W);
      W->layout()->addWidget(Frame);
      if (auto* Hint = W->findChild<QLabel*>(QStringLiteral("Hint"))) Hint->hide();
    }
    const int At = AdvOfficePager->indexOf(W);
    if (At < 0)
      AdvOfficePager->insertTab(I, W, QString::fromStdString(P.Caption));
    else if (At != I)
      Bar->moveTab(At, I);
    AdvOfficePager->setTabText(I, QString::fromStdString(P.Caption));
    auto* Check = qobject_cast<QCheckBox*>(Bar->tabButton(I, QTabBar::LeftSide));
    if (!Check) {
      Check = new QCheckBox;
      Bar->setTabButton(I, QTabBar::LeftSide, Check);
      connect(Check, &QCheckBox::toggled, this, [this, W](bool On) {
        for (int J = 0; J < FChain.PageCount(); ++J)
          if (FPageWidgets[FChain.Page(J).Id] == W) FChain.Page(J).Checked = On;
      });
    }
    Check->setChecked(P.Checked);
    Kept[P.Id] = W;
  }
  // Pages that left the chain go with their frames.
  for (auto& [Id, W] : FPageWidgets)
    if (!Kept.count(Id) && W) {
      // removeTab takes the page out of the tab widget without deleting it, so the delete that
      // follows is needed. The map entry itself goes when Kept replaces the map.
      AdvOfficePager->removeTab(AdvOfficePager->indexOf(W));
      delete W;
      FFrameEffects.erase(Id);
    }
  FPageWidgets = std::move(Kept);
  const int Plus = AdvOfficePager->indexOf(FInsertTab);
  if (Plus != AdvOfficePager->count() - 1) Bar->moveTab(Plus, AdvOfficePager->count() - 1);
  for (int I = 0; I < FChain.PageCount(); ++I)
    if (TFxFrameWidget* F = Frame(I)) F->Refresh();
  ItemExtendDuration->setVisible(FChain.ExtendDurationAvailable());
  ItemExtendDuration->setEnabled(FChain.ExtendDurationAvailable());
  FSyncing = false;
}

// Adds a page to the chain, or takes the one still without an effect, and shows its tab. SyncTabs
// has to run before setCurrentIndex, as the tab may not exist until then. With FromUser the effect
// menu opens at the mouse, and its choice applies to this page through FCurPage.
int TBufferEditorForm::InsertPage(bool FromUser) {
  const int Index = FChain.InsertPage();
  SyncTabs();
  FCurPage = Index;
  FSyncing = true;
  AdvOfficePager->setCurrentIndex(Index);
  FSyncing = false;
  PlayInputButton->setEnabled(true);
  PlayOutPutButton->setEnabled(true);
  if (FromUser) PopupMenu->popup(QCursor::pos());
  return Index;
}

void TBufferEditorForm::PageContextMenu(int Index, const QPoint& GlobalPos) {
  FCurPage = Index;
  PopupMenu->popup(GlobalPos);
}

void TBufferEditorForm::ChooseEffect(int Index, TFxKind Kind) {
  if (Index < 0 || Index >= FChain.PageCount()) return;
  // Length of the opened signal in seconds, handed to the chain for the new effect: 88200 columns
  // at 44100 Hz give 2. Without a sample rate it is 1 second.
  const double Duration = Fs > 0 ? double(InputMatrix.cols()) / Fs : 1.0;
  FChain.ChooseEffect(Index, Kind, Duration);
  // Clears the menu's target, so that a later choice without a new target fails the range test
  // above and changes nothing.
  FCurPage = -1;
  SyncTabs();
}

// Keeps the spin box and the chain on the same number. A differing N goes to the spin box first,
// whose signal calls back with the value it accepted, and that second pass updates the chain. A
// number outside the box's range is therefore limited before the chain sees it.
void TBufferEditorForm::SetNumberOfFiles(int N) {
  if (NumberOfFilesAdvSpinEdit->value() != N) {
    NumberOfFilesAdvSpinEdit->setValue(N);  // comes back here through its signal
    return;
  }
  FChain.SetNumberOfFiles(N);
  // With a single output the box is hidden, so it is ticked first and cannot stay off unseen.
  if (N < 2) UpdateGraphForEachProcessedFileCheckBox->setChecked(true);
  UpdateGraphForEachProcessedFileCheckBox->setVisible(N >= 2);
  SyncTabs();
}

// Replaces the points of one series with the first channel of Signal and then fits both axes to
// both series. An empty signal or a rate of 0 leaves the series empty.
void TBufferEditorForm::Draw(QLineSeries* Series, const TRealMatrix& Signal, double Rate) {
  QList<QPointF> Points;
  const Eigen::Index N = Signal.cols();
  if (Signal.rows() > 0 && N > 0 && Rate > 0) {
    // At most about 4000 points: the smallest and largest sample of each stretch.
    const Eigen::Index Step = std::max<Eigen::Index>(1, N / 2000);
    for (Eigen::Index K = 0; K < N; K += Step) {
      const Eigen::Index E = std::min(N, K + Step);
      const double T = double(K) / Rate;
      Points.append({T, Signal.row(0).segment(K, E - K).minCoeff()});
      if (Step > 1) Points.append({T, Signal.row(0).segment(K, E - K).maxCoeff()});
    }
  }
  Series->replace(Points);
  // Both axes cover what the two series hold.
  double T1 = 0, Peak = 0;
  for (QLineSeries* S : {SeriesInput, SeriesOutput})
    for (const QPointF& P : S->points()) {
      T1 = std::max(T1, P.x());
      Peak = std::max(Peak, std::fabs(P.y()));
    }
  for (QAbstractAxis* A : SignalChart->chart()->axes()) {
    // An empty or silent chart falls back to 0..1 and -1..1, since an axis needs a range wider
    // than zero.
    if (A->alignment() == Qt::AlignBottom) A->setRange(0, T1 > 0 ? T1 : 1);
    if (A->alignment() == Qt::AlignLeft) A->setRange(-(Peak > 0 ? Peak : 1), Peak > 0 ? Peak : 1);
  }
}

void TBufferEditorForm::ReadInput(const std::string& FileName) {
  ReadWaveFileToMatrix(FileName, InputMatrix, Fs);
  SeriesInput->clear();
  // The old output goes as well: Draw fits the axes to both series, and a longer result of the
  // previous file would squeeze the new input.
  SeriesOutput->clear();
  Draw(SeriesInput, InputMatrix, Fs);
}

void TBufferEditorForm::OpenButtonClick() {
  const std::vector<std::string> Files =
      SelectInputFiles ? SelectInputFiles() : std::vector<std::string>{};
  if (Files.empty()) return;
  try {
    // Read before anything is stored, so a file that fails to load leaves SelectedFiles and
    // InputFileName as they were.
    ReadInput(Files.front());
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return;
  }
  SelectedFiles = Files;
  InputFileName = Files.front();
  PagerLabel->setText(QStringLiteral("Click the + icon to add an effect"));
  std::string Caption = "Audio Fx: " + FileNameOnly(InputFileName);
  if (Files.size() > 1) {
    Caption += " - " + std::to_string(Files.size() - 1) + " extra file" +
               PluralSuffix(static_cast<int64_t>(Files.size() - 1)) + ": ";
    for (size_t I = 1; I < Files.size(); ++I) Caption += FileNameOnly(Files[I]) + "/";
  }
  setWindowTitle(QString::fromStdString(Caption));
  SaveButton->setEnabled(true);
  PlayInputButton->setEnabled(true);
  AdvOfficePager->setEnabled(true);
}

// Builds the list of effects from the ticked pages and runs it on InputMatrix. SyncTabs follows
// the build because building may reorder the pages, for instance by sending the amplitude
// modulation to the end. The callback gets an index into ListOfEffects, which skips unticked
// pages, so the tab is found by comparing effect pointers.
void TBufferEditorForm::RunChain() {
  FChain.BuildDspChain();
  SyncTabs();
  OutputMatrix = FChain.PerformDspChain(InputMatrix, Fs, [this](int I) {
    // The page of the effect about to run comes to the front.
    const TFxEffect* E = FChain.ListOfEffects()[size_t(I)];
    for (int P = 0; P < FChain.PageCount(); ++P)
      if (FChain.Page(P).Effect.get() == E) {
        FSyncing = true;
        AdvOfficePager->setCurrentIndex(P);
        FSyncing = false;
      }
    ProcessEvents();
  });
  for (int P = 0; P < FChain.PageCount(); ++P)
    if (TFxFrameWidget* F = Frame(P)) F->Refresh();
}

// Which = 2 runs the chain and plays its result, any other value plays the opened file unchanged.
// Errors are shown here, so the buttons and the closing state are restored by EndRun either way.
void TBufferEditorForm::PlayFile(int Which) {
  // Nothing is run for a result nobody can hear.
  if (!SoundOutputReady(!SetupStrings.WavePlayerString.empty())) return;
  PreventClosing = true;
  PlayInputButton->setEnabled(false);
  PlayOutPutButton->setEnabled(false);
  try {
    if (Which == 2) {
      // The result goes to the same file as last time, so an external player is stopped before
      // that file is overwritten.
      StopExternalPlayer();
      RunChain();
      Draw(SeriesOutput, OutputMatrix, Fs);
      WriteMatrixToWaveFile(OutputFileName, OutputMatrix, true, Fs);
      if (PlayWave) PlayWave(OutputFileName, "Playing processed file.");
    } else if (PlayWave) {
      PlayWave(InputFileName, "Playing processed file.");
    }
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
  }
  PlayInputButton->setEnabled(true);
  PlayOutPutButton->setEnabled(true);
  EndRun(false);
}

// Common end of playing, saving and batch runs: hides the progress, clears the wait cursors,
// allows closing again and carries out a close asked for meanwhile. RunOpen is true for the runs
// that began with PrepareRun, and AfterRun is their counterpart.
void TBufferEditorForm::EndRun(bool RunOpen) {
  AdvProgressBar->reset();
  AdvProgressBar->hide();
  SaveButton->setEnabled(!InputFileName.empty());
  while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  PreventClosing = false;
  if (RunOpen && AfterRun) AfterRun();
  if (BeginCloseProcess) {
    // Closing waits for the event loop because callers are still inside this object's methods, and
    // a form opened with WA_DeleteOnClose is deleted by it. Inside an MDI area the surrounding
    // sub-window must be closed, not just its content.
    QTimer::singleShot(0, this, [this] {
      if (auto* Sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        Sub->close();
      else
        close();
    });
  }
}

void TBufferEditorForm::SaveButtonClick() {
  // Without an effect the outputs would only be normalised copies of the inputs.
  FChain.BuildDspChain();
  SyncTabs();
  if (FChain.ListOfEffects().empty()) {
    ShowMessageDlg(NoEffectToSave, TMsgDlgType::mtInformation, mbOK);
    return;
  }
  // Comes after the check for effects, so that a save with nothing to do needs no AfterRun. From
  // here on each way out has to call it, as the declined question below does.
  if (PrepareRun && !PrepareRun()) return;
  if (SelectedFiles.size() > 1 &&
      ShowMessageDlg("All " + std::to_string(SelectedFiles.size()) +
                         " selected input files will be processed and their outputs named "
                         "automatically. The processing cannot be interrupted. Continue?",
                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) {
    if (AfterRun) AfterRun();
    return;
  }
  PreventClosing = true;
  SaveButton->setEnabled(false);
  // Must be cleared before the job starts: StopRequested reads it, and a request left from an
  // earlier run would end this one early.
  BeginCloseProcess = false;
  AdvProgressBar->setRange(0, 100);
  AdvProgressBar->setValue(0);
  AdvProgressBar->show();
  const QString KeptCaption = windowTitle();
  const int N = FChain.NumberOfFiles();
  const size_t Inputs = SelectedFiles.size();
  try {
    TFxSaveJob Job;
    Job.Inputs = SelectedFiles;
    // Called with each input's index before its outputs are written. Inputs after the first are
    // read here so that the chart shows them. Several inputs take the proposed names, while a
    // single one asks the user.
    Job.OutputNameFor = [&](int I, const std::string& Proposed) {
      if (I > 0) {
        ReadInput(SelectedFiles[size_t(I)]);
        setWindowTitle(
            QString::fromStdString("Audio Fx: " + FileNameOnly(SelectedFiles[size_t(I)])));
      }
      // Each call leaves one wait cursor on Qt's stack, so five inputs leave five. EndRun pops
      // until none is left.
      QApplication::setOverrideCursor(Qt::WaitCursor);
      if (Inputs > 1) return Proposed;
      const std::string Title = N == 1 ? std::string("Save as")
                                       : "Save as (#<Number> will be appended to each of the " +
                                             std::to_string(N) + " output files)";
      QApplication::restoreOverrideCursor();
      const std::string Name = AskSaveFileName ? AskSaveFileName(Proposed, Title, N > 1) : Proposed;
      QApplication::setOverrideCursor(Qt::WaitCursor);
      return Name;
    };
    const std::string Caption = windowTitle().toStdString();
    Job.Progress = [&](int I, int C, const std::string& Out) {
      if (N > 1)
        setWindowTitle(
            QString::fromStdString((BeginCloseProcess ? "Shut down in progress - " : "") + Caption +
                                   " - processing output file #" + ShortenPath(Out, 60)));
      // Share of all outputs in percent: with 2 inputs and N = 5, I = 1 and C = 3 give 8 of 10, so
      // 80. The division is done in double, as integers would cut off the fraction.
      AdvProgressBar->setValue(
          static_cast<int>(std::nearbyint(double(N * I + C) * 100.0 / double(Inputs * size_t(N)))));
      ProcessEvents();
    };
    Job.Written = [&](const TRealMatrix& Output, double Rate) {
      OutputMatrix = Output;
      // A single output is drawn whatever the tick says, because the box is hidden then.
      if (N == 1 || UpdateGraphForEachProcessedFileCheckBox->isChecked())
        Draw(SeriesOutput, Output, Rate);
      for (int P = 0; P < FChain.PageCount(); ++P)
        if (TFxFrameWidget* F = Frame(P)) F->Refresh();
      ProcessEvents();
    };
    // The job asks between files, so the output in progress is still finished after a close
    // request.
    Job.StopRequested = [this] { return BeginCloseProcess; };
    SaveEffectOutputs(FChain, Job);
  } catch (const std::exception& E) {
    // Shown once; the run ends below as any other.
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
  }
  setWindowTitle(KeptCaption);
  PlayInputButton->setEnabled(true);
  PlayOutPutButton->setEnabled(true);
  EndRun(true);
}

void TBufferEditorForm::OpenBatchProcessingFileButton1Click(const std::string& Preselected) {
  if (PrepareRun && !PrepareRun()) return;
  // Batch runs start without drawing. Host.Drawn reads the box at each call, so ticking it during
  // the run turns the graphs on.
  UpdateGraphForEachProcessedFileCheckBox->setChecked(false);
  RunBatch(Preselected);
}

void TBufferEditorForm::RunBatch(const std::string& Preselected) {
  SeriesInput->clear();
  SeriesOutput->clear();
  FChain.Clear();
  // Follows Clear at once, since the frames were built on the effects that have just left the
  // chain.
  SyncTabs();
  const std::vector<std::string> Files =
      SelectAfxFiles ? SelectAfxFiles(Preselected) : std::vector<std::string>{};
  if (!Files.empty()) {
    AdvProgressBar->setRange(0, 100);
    AdvProgressBar->setValue(0);
    AdvProgressBar->show();
    PreventClosing = true;
    BeginCloseProcess = false;
    AdvOfficePager->setEnabled(true);
    const std::string Caption = windowTitle().toStdString();
    TAfxBatchHost Host;
    Host.SignalFolder = SetupStrings.DefaultWaveSignalDir;
    Host.CloseRequested = [this] { return BeginCloseProcess; };
    Host.PagesChanged = [this] { SyncTabs(); };
    Host.Progress = [this](int Percent) { AdvProgressBar->setValue(Percent); };
    Host.Processing = [&](const std::string& Out) {
      // The number comes from the chain here. Letting the signal through would call
      // SetNumberOfFiles and set it on the chain again in mid-batch, along with the effects'
      // random modes.
      NumberOfFilesAdvSpinEdit->blockSignals(true);
      NumberOfFilesAdvSpinEdit->setValue(FChain.NumberOfFiles());
      NumberOfFilesAdvSpinEdit->blockSignals(false);
      SyncTabs();
      setWindowTitle(QString::fromStdString((BeginCloseProcess ? "Shut down in progress - " : "") +
                                            Caption + " - processing output file #" +
                                            ShortenPath(Out, 60)));
      ProcessEvents();
    };
    Host.Drawn = [this](const TRealMatrix& Signal, double Rate, bool IsOutput) {
      if (!UpdateGraphForEachProcessedFileCheckBox->isChecked()) return;
      Draw(IsOutput ? SeriesOutput : SeriesInput, Signal, Rate);
      ProcessEvents();
    };
    Host.InputCalibrationGain = [](const std::string& Wave) {
      std::string Notice;
      return double(GetInputCalibrationGain(Wave, -1, Notice));
    };
    try {
      TAfxBatch Batch(FChain, Host);
      Batch.Run(Files);
    } catch (const std::exception& E) {
      ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    }
    setWindowTitle(QString::fromStdString(Caption));
    SyncTabs();
  }
  // The batch ends by closing the window, also when no file was chosen.
  BeginCloseProcess = true;
  EndRun(true);
}

// During a run the close is refused but noted. The save job or batch sees the flag and stops, and
// EndRun then closes the window.
void TBufferEditorForm::closeEvent(QCloseEvent* Event) {
  if (PreventClosing) {
    BeginCloseProcess = true;
    Event->ignore();
    return;
  }
  Event->accept();
}

// Shows the one editor of the MDI area, creating it if there is none. An editor already open is
// reused and gets the new PrepareRun and AfterRun in place of its own. The area owns the returned
// form, which is deleted when it is closed.
TBufferEditorForm* OpenBufferEditor(QMdiArea* Area, std::function<bool()> PrepareRun,
                                    std::function<void()> AfterRun, const std::string& AfxFile) {
  TBufferEditorForm* Form = nullptr;
  QMdiSubWindow* Sub = nullptr;
  for (QMdiSubWindow* S : Area->subWindowList())
    if (auto* F = qobject_cast<TBufferEditorForm*>(S->widget())) {
      Form = F;
      Sub = S;
    }
  if (!Form) {
    Form = new TBufferEditorForm;
    Form->setAttribute(Qt::WA_DeleteOnClose);
    Sub = ShowInMdiArea(Area, Form);
  }
  Form->PrepareRun = std::move(PrepareRun);
  Form->AfterRun = std::move(AfterRun);
  Sub->showNormal();
  Area->setActiveSubWindow(Sub);
  if (!AfxFile.empty())
    QTimer::singleShot(0, Form,
                       [Form, AfxFile] { Form->OpenBatchProcessingFileButton1Click(AfxFile); });
  return Form;
}

}  // namespace telvo
