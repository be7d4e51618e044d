/*
 * Shows one measured impulse response on ten tab pages and lets the user edit its onset and
 * truncation. LoadFile fills Model, ShowBandCurves takes the current band's curves from it into
 * Curves, and the drawing, click and zoom methods work from that copy. An edit changes the model,
 * calls AfterEdit to mark what is out of date, derives the results again and then redraws.
 * PageControlChange draws the other pages when they are opened, with flags for the costly ones.
 * Menu items are found by caption, and each page lists the captions it offers.
 */
#include "measurement/ui/ShowWaveForm.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QCursor>
#include <QToolTip>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "audio/WavePlayer.h"
#include "auralisation/HeadphoneInverseFilter.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/UiHelpers.h"
#include "jobs/JobList.h"
#include "jobs/PointResponseView.h"
#include "jobs/ui/ReflectionPathView.h"
#include "measurement/ui/ShowWaveConvolutionFrame.h"
#include "measurement/ui/ShowWaveFormCharts.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/ExternalPrograms.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"

namespace telvo {
namespace fs = std::filesystem;

std::function<std::string(const std::string&, const std::string&, const std::string&)>
    TShowWaveForm::AskSaveFileName;
std::function<bool(std::vector<bool>&)> TShowWaveForm::AskPrintPages;
std::function<bool(TAddMeasuredParametersForm&)> TShowWaveForm::RunAddParametersDialog;
std::function<int(const QStringList&)> TShowWaveForm::AskImpulseResponseType;

namespace {

// The order must match the Pages array in the constructor, the lists in PageMenus and the pg
// constants, since one index serves them all. ShowBandCurves later replaces the first three
// captions with titles for the current band.
const char* const PageCaptions[] = {"Raw impulse response", "Raw decay curve", "Decay curves",
                                    "Decay curves (all bands)", "Energy parameters",
                                    "Parameter bars", "Frequency Response", "Cepstrum",
                                    "Spectrogram", "Play it!"};

}  // namespace

TShowWaveForm::TShowWaveForm(QWidget* Parent) : QWidget(Parent) {
  // Closing destroys the window, so code that closes it from inside a method must do so from the
  // event loop, as LoadFile does.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Measured response"));
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  MenuBar = new QMenuBar(this);
  MenuBar->setNativeMenuBar(false);
  Layout->addWidget(MenuBar);
  PageControl = new QTabWidget(this);
  Layout->addWidget(PageControl, 1);

  ImpulseChart = NewChartView("Time (seconds)", "p (%)");
  ImpulseSqrChart = NewChartView("Time (seconds)", "Level (dB)");
  // Cropping, "Invert zoom" and the onset snap work on the zoomed part of the raw charts.
  // A click without a drag picks a time (onset, truncation) instead of zooming.
  SetZoomRubberBand(ImpulseChart, [this](QPointF P) { RawChartClicked(P.x()); });
  SetZoomRubberBand(ImpulseSqrChart, [this](QPointF P) { RawChartClicked(P.x()); });
  ImpulseSqrTruncChart = NewChartView("Time (seconds)", "SPL(dB)");
  SetZoomRubberBand(ImpulseSqrTruncChart, [this](QPointF P) { ImpulseSqrTruncChartClickSeries(P); });
  DecayCurvesChart = NewChartView("Time (seconds)", "Level (dB)");
  DecayCurvesChart->setRubberBand(QChartView::RectangleRubberBand);
  SpectrumChart = NewChartView("Frequency (Hz)", "Level (dB)", true);
  CepstrumChart = NewChartView("Quefrency (ms)", "Amplitude");
  ParametersMemo = new QPlainTextEdit;
  ParametersMemo->setReadOnly(true);
  ParametersMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The program's fixed-pitch font keeps the columns of the parameter table.
  QFont Mono(FixedPitchFontName, 10);
  Mono.setStyleHint(QFont::Monospace);
  ParametersMemo->setFont(Mono);
  ParametersChart = new TBarChart;
  ParametersChart->BottomAxisTitle = QStringLiteral("Frequency (Hz)");
  ParametersChart->LegendVisible = false;
  SpectrogramChart = new TColourGrid;
  SpectrogramChart->MidBalance = 0.85;
  SpectrogramChart->LegendItems = 20;
  SpectrogramChart->Title = QStringLiteral("Spectrogram");
  SpectrogramChart->BottomAxisTitle = QStringLiteral("Time (seconds)");
  SpectrogramChart->LeftAxisTitle = QStringLiteral("Frequency (Hz)");
  SpectrogramProgress = new QLabel;

  // The decay page: the chart beside the hedgehog panel, which shows the 3-D view when on.
  auto* DecayPage = new QWidget;
  auto* DecayLayout = new QVBoxLayout(DecayPage);
  DecayLayout->setContentsMargins(0, 0, 0, 0);
  auto* DecayBar = new QHBoxLayout;
  Toggle3DButton = new QToolButton;
  Toggle3DButton->setText(QStringLiteral("3D"));
  Toggle3DButton->setToolTip(QStringLiteral("Show decay curve next to selected 3D reflection path"));
  JobComboBox = new QComboBox;
  DecayBar->addWidget(Toggle3DButton);
  DecayBar->addWidget(JobComboBox, 1);
  DecayLayout->addLayout(DecayBar);
  DecaySplitter = new QSplitter(Qt::Horizontal);
  DecaySplitter->addWidget(ImpulseSqrTruncChart);
  HedgeHogPanel = new QWidget;
  new QVBoxLayout(HedgeHogPanel);
  HedgeHogPanel->hide();
  DecaySplitter->addWidget(HedgeHogPanel);
  DecayLayout->addWidget(DecaySplitter, 1);
  // The job choice of the 3-D view.
  if (!RoomAssigned || JobList == nullptr) {
    JobComboBox->hide();
  } else {
    // The item data carries the job number, because rows and numbers differ once jobs are skipped.
    // If only jobs 1 and 7 have point receivers, rows 1 and 2 hold the data 1 and 7; 0 stands for
    // no job.
    JobComboBox->addItem(QStringLiteral("Select job to display room"), 0);
    for (int J = 1; J <= 1000; ++J) {
      const int Receiver = JobList->GetPointReceiverNumb(J);
      if (Receiver <= 0) continue;
      JobComboBox->addItem(QString::fromStdString(
                               "Job:" + std::to_string(J) + " " + JobList->GetJobDescr(J) +
                               ", Receiver:" + std::to_string(Receiver) + " " +
                               JobList->GetPointReceiverString(J) + ",looking at: " +
                               JobList->GetReceiverTowardsString(J)),
                           J);
    }
  }
  connect(Toggle3DButton, &QToolButton::clicked, this, [this] { Toggle3D(); });

  auto* SpectrogramPage = new QWidget;
  auto* SL = new QVBoxLayout(SpectrogramPage);
  SL->addWidget(SpectrogramChart, 1);
  SL->addWidget(SpectrogramProgress);

  Playit = new TShowWaveConvolutionFrame;
  Playit->setObjectName(QStringLiteral("Playit"));
  auto* PlayPage = new QWidget;
  auto* PL = new QVBoxLayout(PlayPage);
  PL->setContentsMargins(5, 5, 5, 5);
  PL->addWidget(Playit);
  PL->addStretch(1);

  QWidget* Pages[] = {ImpulseChart,  ImpulseSqrChart, DecayPage,     DecayCurvesChart,
                      ParametersMemo, ParametersChart, SpectrumChart, CepstrumChart,
                      SpectrogramPage, PlayPage};
  // Adding the first tab makes it current, which sends currentChanged. The connection is made
  // further down, so PageControlChange does not run before the actions it uses exist.
  for (int i = 0; i < PageCount; ++i) PageControl->addTab(Pages[i], QString::fromUtf8(PageCaptions[i]));

  // Must come before the connection to PageControlChange and before InstallPageMenu, which use the
  // actions and lists made here.
  BuildMenus();
  // Each start begins the 200 ms again, so a run of quick zoom changes leads to one update after
  // the last of them.
  HedgeHogUpdateTimer = new QTimer(this);
  HedgeHogUpdateTimer->setSingleShot(true);
  HedgeHogUpdateTimer->setInterval(200);
  connect(HedgeHogUpdateTimer, &QTimer::timeout, this, [this] { UpdateHedgeHog(); });
  connect(PageControl, &QTabWidget::currentChanged, this, [this](int P) { PageControlChange(P); });
  // Queued, so that the label is changed in the window's own thread whichever thread sends the
  // signal. The same holds for SpectrogramDone below.
  connect(this, &TShowWaveForm::SpectrogramProgressed, this,
          [this](int Percent) {
            SpectrogramProgress->setText(QStringLiteral("Spectrogram %1 %").arg(Percent));
          },
          Qt::QueuedConnection);
  connect(this, &TShowWaveForm::SpectrogramDone, this, [this] { ShowSpectrogram(); },
          Qt::QueuedConnection);
  if (SetupParameters.UseUserSpecMDIDimensions && SetupParameters.UserSpecMDIWidth > 0)
    resize(SetupParameters.UserSpecMDIWidth, SetupParameters.UserSpecMDIHeight);
  else
    resize(900, 620);
  // No page change is signalled for the first page, so its menu is installed by hand.
  InstallPageMenu(pgRaw);
}

// The calculation is stopped while the members are still alive.
TShowWaveForm::~TShowWaveForm() { StopSpectrogram(); }

QAction* TShowWaveForm::Action(const QString& Caption) const {
  return FindNamedAction(Actions, Caption);
}

void TShowWaveForm::Trigger(const QString& Caption) {
  // A caption that is not found and a disabled item are both ignored.
  if (QAction* A = Action(Caption); A && A->isEnabled()) A->trigger();
}

void TShowWaveForm::BuildMenus() {
  // The items live in one menu of the window; the page menus list them.
  auto* Holder = new QMenu(this);
  // The caption is also the key under which the action is found. It must be spelled the same in
  // the page lists below, down to the double blank in "Previous  view", because InstallPageMenu
  // silently leaves out what it cannot find.
  auto Add = [&](const char* Caption, std::function<void()> Handler, bool Checkable = false) {
    QAction* A = AddNamedMenuItem(this, Actions, Holder, Caption, Caption, QKeySequence());
    A->setCheckable(Checkable);
    // The handler hangs on triggered, which setChecked does not send. Code can therefore switch an
    // item on or off without running its handler. Items without a handler only hold a state that
    // other methods read.
    if (Handler) connect(A, &QAction::triggered, this, [Handler = std::move(Handler)] { Handler(); });
    return A;
  };
  // The results are derived before the curves are taken from the model. ShowBandCurves redraws
  // both raw pages itself, so PageControlChange is needed only for the others.
  const auto Redraw = [this] {
    Model.Derive();
    ShowBandCurves();
    if (CurrentPage() != pgRaw && CurrentPage() != pgRawDecay) PageControlChange(CurrentPage());
  };
  Add("Invert zoom", [this] { InvertZoom(); });
  Add("Crop Impulse Response", [this] { SaveImpulseResponse(true); });
  Add("Delete this impulse response file", [this] { DeleteFileClick(); });
  // The setting takes effect while a file is loaded, hence the reload. The lambda reads
  // RetrievalAction through the window when it runs, by which time the assignment has been made.
  RetrievalAction = Add("Intensity retrival (experimental)", [this] {
    Model.IntensityRetrieval = RetrievalAction->isChecked();
    Reload();
  }, true);
  // Onset and truncation picking exclude each other, since a click on a raw chart can mean only
  // one of them. Switching one on clears the other without running its handler; switching one off
  // redraws the curves.
  ManualOnsetAction = Add("Manual onset time", [this] {
    if (ManualOnsetAction->isChecked()) ManualTruncAction->setChecked(false);
    else ShowBandCurves();
  }, true);
  SnapAction = Add("Onset snap window", {}, true);
  ManualTruncAction = Add("Manual truncation time", [this] {
    if (ManualTruncAction->isChecked()) ManualOnsetAction->setChecked(false);
    else ShowBandCurves();
  }, true);
  // While a time is picked by a click the raw charts show a cross.
  for (QAction* Manual : {ManualOnsetAction, ManualTruncAction})
    connect(Manual, &QAction::toggled, this, [this] {
      const bool Picking = ManualOnsetAction->isChecked() || ManualTruncAction->isChecked();
      for (QChartView* V : {ImpulseChart, ImpulseSqrChart}) {
        if (Picking) V->viewport()->setCursor(Qt::CrossCursor);
        else V->viewport()->unsetCursor();
      }
    });
  // The order counts: the model is edited, AfterEdit then marks the save item and the old charts,
  // and Redraw comes last so that it draws the outdated ones anew.
  Add("Select complete signal", [this, Redraw] {
    Model.SelectCompleteSignal();
    AfterEdit();
    Redraw();
  });
  Add("Restore automatic truncation times", [this, Redraw] {
    // On the raw decay page the item restores onset and truncation.
    if (CurrentPage() == pgRawDecay) Model.RestoreAutomaticOnsetAndTruncationTimes();
    else Model.RestoreAutomaticTruncationTimes();
    AfterEdit();
    Redraw();
  });
  Add("Restore automatic onset and truncation times", [this, Redraw] {
    Model.RestoreAutomaticOnsetAndTruncationTimes();
    AfterEdit();
    Redraw();
  });
  SaveAction = Add("Save impulse response", [this] { SaveImpulseResponse(false); });
  FrontAlignAction = Add("Front align ambisonics impulse response", [this] {
    Model.FrontAlign = FrontAlignAction->isChecked();
    Reload();
  }, true);
  Add("Play Impulse Response file", [this] {
    if (SoundOutputReady(!SetupStrings.WavePlayerString.empty()))
      PlayWaveFile(Model.WaveFileName, "Playing Impulse Response", "");
  });
  Add("Auralisation", [this] { ShowPage(pgPlayIt); });
  // An open 3-D view is switched off before the curves of the new band are shown. The items for
  // the previous and the broad band do the same.
  Add("Next frequency band", [this] {
    Model.NextBand();
    if (ReflectionPaths) Toggle3D();
    ShowBandCurves();
  });
  Add("Previous frequency band", [this] {
    Model.PreviousBand();
    if (ReflectionPaths) Toggle3D();
    ShowBandCurves();
  });
  Add("Broad band", [this] {
    Model.BroadBand();
    if (ReflectionPaths) Toggle3D();
    ShowBandCurves();
  });
  ThirdOctaveAction = Add("Third octave bands", [this] {
    Model.ThirdOctaves = ThirdOctaveAction->isChecked();
  }, true);
  Add("Copy to clipboard", [this] { CopyToClipboard(); });
  // The page lists use both spellings, "ASCII Output" and "ASCII output", so an action is
  // registered for each with the same work behind it.
  Add("ASCII Output", [this] { AsciiOutput(CurrentPage()); });
  Add("ASCII output", [this] { AsciiOutput(CurrentPage()); });
  Toggle3DAction = Add("Toggle 3D", [this] { Toggle3D(); }, true);
  Add("Zoom rect", [this] { ZoomRect(); });
  Add("Zoom decay rectangle", [this] { ZoomRect(); });
  PeakDetectionAction = Add("Peak detection", {}, true);
  PeakDetectionAction->setChecked(true);
  Add("Select next intensity peak/slice", [this] { StepIntensity(1); });
  Add("Select previous intensity peak/slice", [this] { StepIntensity(-1); });
  ShowHedgeHogAction = Add("Show hedgehog", [this] { UpdateHedgeHog(); }, true);
  ShowHedgeHogAction->setChecked(true);
  Add("Increase resolution", [this] {
    Model.IncreaseResolution();
    ShowBandCurves();
    UpdateHedgeHog();
  });
  Add("Decrease resolution", [this] {
    Model.DecreaseResolution();
    ShowBandCurves();
    UpdateHedgeHog();
  });
  Add("Toggle scale type", [this] {
    if (ReflectionPaths) ReflectionPaths->IncIntensityTimeScale();
  });
  // The saved views of the room, in the 3-D view beside the decay chart.
  Add("Next view", [this] {
    if (ReflectionPaths) ReflectionPaths->ChangeViewHere(TViewOperation::cvNextView);
  });
  Add("Previous  view", [this] {
    if (ReflectionPaths) ReflectionPaths->ChangeViewHere(TViewOperation::cvPreviousView);
  });
  Add("Next parameter", [this] {
    ++CurrentGraphParam;
    ShowParameterBars();
  });
  Add("Previous parameter", [this] {
    --CurrentGraphParam;
    ShowParameterBars();
  });
  NormalizedAction = Add("Normalized (dB)", [this] {
    MaxNormalized = NormalizedAction->isChecked();
    ShowFrequencyResponse();
  }, true);
  Add("Add measured Parameters to Multi point job", [this] { AddMeasuredParameters(false); });
  Add("Add measured Parameters to Multi point job and close",
      [this] { AddMeasuredParameters(true); });
  Add("Change impulse response type", [this] { ChangeImpulseResponseType(); });
  // Stays off until AfterEdit takes over the model's SaveEnabled state; closeEvent reads this
  // state to decide whether to ask about saving.
  SaveAction->setEnabled(false);

  const std::vector<QString> Common{"Add measured Parameters to Multi point job",
                                    "Add measured Parameters to Multi point job and close",
                                    "Change impulse response type"};
  std::vector<QString> Raw{"Invert zoom", "Crop Impulse Response",
                           "Delete this impulse response file", "Intensity retrival (experimental)",
                           "Manual onset time", "Onset snap window", "Manual truncation time",
                           "Select complete signal", "Restore automatic truncation times",
                           "Restore automatic onset and truncation times", "Save impulse response",
                           "Front align ambisonics impulse response", "Play Impulse Response file",
                           "Auralisation", "Next frequency band", "Previous frequency band",
                           "Broad band", "Third octave bands", "Copy to clipboard", "ASCII Output"};
  std::vector<QString> RawDecay;
  // The raw decay page offers what the raw page does except these two items. The copy is made
  // before Common is appended, otherwise RawDecay would get those entries twice.
  for (const QString& C : Raw)
    if (C != "Intensity retrival (experimental)" && C != "Front align ambisonics impulse response")
      RawDecay.push_back(C);
  std::vector<QString> Decay{"Next frequency band", "Previous frequency band", "Toggle 3D",
                             "Zoom rect", "Peak detection", "Select next intensity peak/slice",
                             "Select previous intensity peak/slice", "Show hedgehog",
                             "Increase resolution", "Decrease resolution", "Toggle scale type",
                             "Front align ambisonics impulse response", "Next view",
                             "Previous  view", "Copy to clipboard", "ASCII Output"};
  std::vector<QString> All{"Next frequency band", "Previous frequency band",
                           "Zoom decay rectangle", "Copy to clipboard", "ASCII Output"};
  std::vector<QString> Energy{"ASCII output", "Copy to clipboard"};
  std::vector<QString> Bars{"Next parameter", "Previous parameter", "ASCII output",
                            "Copy to clipboard"};
  for (auto* M : {&Raw, &RawDecay, &Decay, &All, &Energy, &Bars}) M->insert(M->end(), Common.begin(), Common.end());
  // One list for each page in tab order. The last is empty, so the play page has no menu.
  PageMenus = {Raw, RawDecay, Decay, All, Energy, Bars,
               {"Copy to clipboard", "Normalized (dB)", "ASCII output"},
               {"Copy to clipboard"}, {"Copy to clipboard"}, {}};
}

void TShowWaveForm::InstallPageMenu(int Page) {
  MenuBar->clear();
  // The index is tested because a tab widget reports -1 when it has no current page.
  if (Page < 0 || Page >= PageCount || PageMenus[static_cast<std::size_t>(Page)].empty()) return;
  // The menu takes its name from the tab, so it has to be installed again whenever a tab text
  // changes.
  QMenu* M = MenuBar->addMenu(PageControl->tabText(Page));
  for (const QString& C : PageMenus[static_cast<std::size_t>(Page)])
    if (QAction* A = Action(C)) M->addAction(A);
}

int TShowWaveForm::CurrentPage() const { return PageControl->currentIndex(); }

void TShowWaveForm::ShowPage(int Page) {
  // Selecting the page that is already current sends no signal, so its handler is called directly
  // to draw it again.
  if (Page == CurrentPage()) PageControlChange(Page);
  else PageControl->setCurrentIndex(Page);
}

void TShowWaveForm::PageControlChange(int Page) {
  // Picking a time ends with the page change. As setChecked does not send triggered, the two
  // handlers do not run and no extra redraw follows.
  ManualOnsetAction->setChecked(false);
  ManualTruncAction->setChecked(false);
  // The caption kept on entering the frequency page comes back when another page opens. Clearing
  // the copy afterwards keeps an old caption from being restored later over a newer one.
  if (Page != pgSpectrum && !KeepCaption.empty()) {
    setWindowTitle(QString::fromStdString(KeepCaption));
    KeepCaption.clear();
  }
  InstallPageMenu(Page);
  // The menu is installed even without a response, but there is nothing to draw. The two raw pages
  // need no case below, since ShowBandCurves has drawn them already.
  if (Model.R.NSamples <= 0) return;
  switch (Page) {
    case pgDecay:
      DrawDecayChart();
      break;
    case pgAllBands:
      Model.Derive();
      ShowAllBands();
      break;
    case pgEnergy:
      Model.Derive();
      ShowEnergyParameters();
      break;
    case pgBars:
      Model.Derive();
      ShowParameterBars();
      break;
    case pgSpectrum:
      KeepCaption = windowTitle().toStdString();
      // The chart is drawn on the first visit and kept until LoadFile or AfterEdit clears the
      // flag. The cepstrum and spectrogram pages work the same way with their own flags.
      if (!FrequencyResponseActivated) {
        MaxNormalized = true;
        NormalizedAction->setChecked(true);
        ShowFrequencyResponse();
      }
      break;
    case pgCepstrum:
      if (!CepstrumActivated) ShowCepstrum();
      break;
    case pgSpectrogram:
      if (!SpectrogramActivated) ShowSpectrogram();
      break;
    case pgPlayIt:
      ShowPlayIt();
      break;
    default:
      break;
  }
}

void TShowWaveForm::LoadFile(const std::string& WaveFileName,
                             const std::string& RoomAcousticsParametersFile, TGate GateDirectSound,
                             double IMSRTime, float SRDistance, bool IgnoreCalibration,
                             int& NumberOfChannels, bool DoStaticticsRoom) {
  // The calculation is stopped before the model's data is replaced, so it does not go on working
  // for the old response.
  StopSpectrogram();
  if (ReflectionPaths) Toggle3D();
  TShowWaveModel::TLoadResult Result{};
  try {
    Result = Model.LoadFile(WaveFileName, RoomAcousticsParametersFile, GateDirectSound, IMSRTime,
                            SRDistance, IgnoreCalibration, DoStaticticsRoom,
                            TShowWaveSettings::Current(!DoStaticticsRoom));
  } catch (const std::exception& E) {
    // A damaged file leaves a shown response as it was; an empty window has nothing to show.
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    if (Model.R.NSamples <= 0) {
      // Closing suppresses the question about saving in closeEvent, as there is no response to
      // save.
      Closing = true;
      // The close waits for the event loop. Closing at once could destroy the window while this
      // method and its caller still use it; OpenMeasuredResponseWindow, for one, returns the
      // pointer afterwards.
      QTimer::singleShot(0, this, [this] { close(); });
    }
    return;
  }
  // A missing file changes neither the charts nor the caption, and NumberOfChannels keeps the
  // caller's value.
  if (Result == TShowWaveModel::TLoadResult::Missing) return;
  CutWaveFileName = ShortenPath(WaveFileName, 70);
  NumberOfChannels = Model.NChannels;
  if (Result == TShowWaveModel::TLoadResult::NoSamples) {
    ShowMessageDlg("Corrupted Wave file - contains no samples!", TMsgDlgType::mtError, mbOK);
    Closing = true;
    QTimer::singleShot(0, this, [this] { close(); });
    return;
  }
  // All three charts belong to the previous response and must be calculated again when their pages
  // are next opened.
  FrequencyResponseActivated = CepstrumActivated = SpectrogramActivated = false;
  SaveAction->setEnabled(false);
  const bool WithRoom = Model.Settings.RoomSettings;
  for (const char* C : {"Add measured Parameters to Multi point job",
                        "Add measured Parameters to Multi point job and close"}) {
    // Action is used without a test for null here and below, so each of these captions must be
    // registered in BuildMenus.
    Action(C)->setVisible(WithRoom);
    Action(C)->setEnabled(WithRoom);
  }
  Action("Change impulse response type")->setVisible(Model.NChannels > 1);
  const bool Ambi = Model.IsAmbisonic();
  for (const char* C : {"Front align ambisonics impulse response", "Peak detection", "Toggle 3D",
                        "Select next intensity peak/slice", "Select previous intensity peak/slice",
                        "Increase resolution", "Decrease resolution", "Toggle scale type",
                        "Show hedgehog", "Intensity retrival (experimental)"})
    Action(C)->setEnabled(Ambi);
  // The loop above has just switched these two by the ambisonic test. They are enabled again for
  // all responses, because their handlers also redraw the ordinary band curves.
  Action("Increase resolution")->setEnabled(true);
  Action("Decrease resolution")->setEnabled(true);
  Toggle3DButton->setEnabled(Ambi);
  DecayCurvesChart->chart()->setTitle(QStringLiteral("Decay curves"));
  ShowBandCurves();
  // Waiting paint events are handled here, so the new curves can appear before the current page
  // does its own, possibly longer, work.
  QApplication::processEvents();
  UpdateCaption();
  if (CurrentPage() != pgRaw && CurrentPage() != pgRawDecay) PageControlChange(CurrentPage());
}

void TShowWaveForm::Reload() {
  int N = 0;
  // The strings are passed by reference and are the model's own members. LoadFile must therefore
  // not clear or replace them before it has finished reading its parameters.
  LoadFile(Model.WaveFileName, Model.RoomAcousticsParametersFile, Model.GateDirectSound,
           Model.IMSRTime, Model.SRDistance, Model.IgnoreCalibration, N, Model.DoStaticticsRoom);
}

void TShowWaveForm::UpdateCaption() {
  setWindowTitle(QString::fromStdString(Model.CaptionWarnings() + "Measured response - " +
                                        CutWaveFileName));
}

// Called after each change of onset or truncation and before the redraw. PageControlChange then
// finds the flags cleared and calculates the frequency response or spectrogram again.
void TShowWaveForm::AfterEdit() {
  SaveAction->setEnabled(Model.SaveEnabled);
  FrequencyResponseActivated = SpectrogramActivated = false;
}

void TShowWaveForm::ShowBandCurves() {
  // The raw charts take no mouse input while their curves are being replaced, so a click cannot be
  // matched against half-exchanged data.
  ImpulseChart->setEnabled(false);
  ImpulseSqrChart->setEnabled(false);
  Curves = Model.CurrentBandCurves();
  DrawRawCharts();
  // The decay page is drawn here only while it is showing; otherwise PageControlChange draws it
  // from the same Curves when it is opened.
  if (CurrentPage() == pgDecay) DrawDecayChart();
  ImpulseChart->setEnabled(true);
  ImpulseSqrChart->setEnabled(true);
  PageControl->setTabText(pgRaw, QString::fromStdString(Curves.RawTitle));
  PageControl->setTabText(pgRawDecay, QString::fromStdString(Curves.RawDecayTitle));
  PageControl->setTabText(pgDecay, QString::fromStdString(Curves.DecayTitle));
  // The tab texts have just changed and the menu title is taken from them, so this has to come
  // last.
  InstallPageMenu(CurrentPage());
}

void TShowWaveForm::DrawRawCharts() {
  const TBandCurves& C = Curves;
  const QString Sub = QString::fromStdString(
      CutWaveFileName + (C.ManualLine.empty() ? "" : "\n" + C.ManualLine));
  // Without any data the axis runs from 0 to 1, which avoids reading a first curve that is not
  // there.
  const double T0 = C.Raw.empty() ? 0 : C.Raw[0].X0;
  const double T1 = C.Raw.empty() ? 1 : C.Raw[0].X(C.Raw[0].Y.size() - 1);
  // The raw response, one series a channel.
  QChart* Chart = ImpulseChart->chart();
  ClearChart(Chart);
  SetChartTitle(Chart, QString::fromStdString(C.RawTitle), Sub);
  static const QColor ChannelColours[] = {Qt::blue, Qt::red, QColor(0, 128, 0), QColor(128, 0, 128)};
  for (std::size_t k = 0; k < C.Raw.size(); ++k) {
    // The four colours repeat, so a fifth channel is blue again like the first.
    QLineSeries* S = AddEnvelopeSeries(Chart, C.Raw[k], T0, T1, ChannelColours[k % 4]);
    if (k == 0) AddMarksTip(S);
  }
  // Times on the raw charts count from the onset, so its marker stands at 0 and samples before it
  // have negative times.
  AddMarker(Chart, "Onset time", 0, -C.MaxImpulseChart, C.MaxImpulseChart, Qt::magenta);
  AddMarker(Chart, C.TruncationTitle, C.TruncationTime, -C.MaxImpulseChart, C.MaxImpulseChart,
            Qt::red);
  SetAxes(Chart, T0, T1, -C.MaxImpulseChart * 1.05, C.MaxImpulseChart * 1.05, "Time (seconds)",
          QString::fromStdString(C.ValueAxisTitle));
  // A gated response is shown zoomed around the direct sound. With the peak at sample 1000,
  // truncation at 5800 and 48000 samples a second, Span is 4800 / 48000 = 0.1 s. The lower limit
  // max(-0.05, 0) is 0 and the upper is 0.15 s.
  if (Model.GateDirectSound != GateNone) {
    const double Span = (C.Truncation - Model.R._peak_SampleNo) / double(Model.R.SampleRate);
    SetXRange(Chart, std::max(Span * -0.5, 0.0), Span * 1.5);
  }
  // The raw decay.
  Chart = ImpulseSqrChart->chart();
  ClearChart(Chart);
  SetChartTitle(Chart, QString::fromStdString(C.RawDecayTitle), Sub);
  AddMarksTip(AddEnvelopeSeries(Chart, C.RawDecay, T0, T1, Qt::blue));
  AddMarker(Chart, "Onset time", 0, C.FloorLevel, C.PeakLevel, Qt::magenta);
  AddMarker(Chart, C.TruncationTitle, C.TruncationTime, C.FloorLevel, C.PeakLevel, Qt::red);
  // The level must be finite to be drawn, since an infinite value or NaN has no place on the axis.
  // The line runs from the truncation to the end of the response.
  if (C.NoiseFound && std::isfinite(C.NoiseLevel)) {
    auto* Noise = AddLine(Chart, "Noise floor", {{C.TruncationTime, C.NoiseLevel}, {C.EndTime, C.NoiseLevel}},
                          QColor(0, 128, 0), 2, false);
    (void)Noise;
  }
  // Shows the top 60 dB: with a peak at 95 dB the axis runs from 35 to 95, and whatever lies lower
  // falls outside the view.
  SetAxes(Chart, T0, T1, C.PeakLevel - 60, C.PeakLevel, "Time (seconds)", "Level (dB)");
}

// The tip shows the point under the cursor with four significant digits, so 0.123456 reads 0.1235,
// and disappears when the cursor leaves the curve.
void TShowWaveForm::AddMarksTip(QLineSeries* Series) {
  connect(Series, &QXYSeries::hovered, this, [](const QPointF& P, bool Over) {
    if (!Over) {
      QToolTip::hideText();
      return;
    }
    QToolTip::showText(QCursor::pos(), QStringLiteral("Pressure = ") + QString::number(P.y(), 'g', 4) +
                                           QStringLiteral(" dB ") + QStringLiteral(" at ") +
                                           QString::number(P.x(), 'g', 4) + QStringLiteral(" seconds "));
  });
}

void TShowWaveForm::DrawDecayChart() {
  // Intensity curves are worked out only while Curves holds exactly three decay curves.
  // ShowBandCurves fetches Curves afresh, which restores the starting point for another band or
  // edit.
  if (Model.IsAmbisonic() && Curves.Decay.size() == 3) {
    Intensity = Model.IntensityBins(Model.FrequencyBand);
    Model.AddIntensityCurves(Curves, Intensity);
  }
  const TBandCurves& C = Curves;
  QChart* Chart = ImpulseSqrTruncChart->chart();
  ClearChart(Chart);
  SetChartTitle(Chart, QString::fromStdString(C.DecayTitle),
                QString::fromStdString(C.DecaySubTitle + "\n" + CutWaveFileName +
                                       (C.ManualLine.empty() ? "" : " - " + C.ManualLine) +
                                       (C.SubFooter.empty() ? "" : "\n" + C.SubFooter)));
  // Kept without a zoom line, so that DecayZoomed builds each new title from this one and does not
  // add line after line to its own result.
  DecayTitleBase = Chart->title();
  PageControl->setTabText(pgDecay, QString::fromStdString(C.DecayTitle));
  static const QColor Colours[] = {Qt::blue, Qt::red, Qt::black, QColor(0, 160, 0), QColor(200, 120, 0)};
  for (std::size_t k = 0; k < C.Decay.size(); ++k)
    AddEnvelopeSeries(Chart, C.Decay[k], 0, C.TimeMax, Colours[k % 5]);
  // The lower bound of 1e-3 keeps the time axis from shrinking to nothing. The test for the full
  // view below must use the same expression, or an unzoomed chart would count as zoomed.
  SetAxes(Chart, 0, std::max(C.TimeMax, 1e-3), C.LevelMin, C.LevelMax, "Time (seconds)", "SPL(dB)");
  // A rubber band changes the time axis before the level axis: either change estimates again
  // from both, so that the last one sees the zoomed window.
  QValueAxis* X = XAxis(Chart);
  QValueAxis* Y = YAxis(Chart);
  if (!X || !Y) return;
  const auto Zoomed = [this, X, Y] {
    const double Lo = X->min(), Hi = X->max();
    // Only the time axis decides whether the whole curve is in view; the tolerance absorbs
    // rounding in the axis limits.
    const bool Full = std::fabs(Lo) < 1e-9 && std::fabs(Hi - std::max(Curves.TimeMax, 1e-3)) < 1e-9;
    DecayZoomed(Lo, Hi, Y->min(), Y->max(), Full);
  };
  for (QValueAxis* A : {X, Y}) {
    // An earlier connection is removed first. Otherwise an axis that outlives a redraw would
    // gather one more handler each time and repeat the estimate for every change.
    disconnect(A, &QValueAxis::rangeChanged, this, nullptr);
    connect(A, &QValueAxis::rangeChanged, this, Zoomed);
  }
  UpdateIntensityCursor();
}

void TShowWaveForm::DecayZoomed(double TimeMin, double TimeMax, double LevelMin, double LevelMax,
                                bool Full) {
  QChart* Chart = ImpulseSqrTruncChart->chart();
  // In the full view, or without the third curve that the estimate is made from, the plain title
  // comes back and any zoom line disappears.
  if (Full || Curves.Decay.size() < 3) {
    Chart->setTitle(DecayTitleBase);
    return;
  }
  double Li = 0, Lj = 0;
  const auto T = ZoomedDecayTime(Curves.Decay[2].Y, Curves.Decay[2].DX, TimeMin, TimeMax,
                                 LevelMin, LevelMax, Li, Lj);
  // Without an estimate for this window the title is left as it stands.
  if (!T) return;
  // The zoom line follows the title line, in the title's style.
  const int Cut = DecayTitleBase.indexOf("<br>");
  // For the title "Decay<br>file" Cut is 5, so the zoom line goes between "Decay" and "<br>file".
  // With no break Cut is -1; left(-1) then returns the whole title and nothing follows the zoom
  // line.
  Chart->setTitle(DecayTitleBase.left(Cut) +
                  "<br><span style='font-size:12pt;color:black'>" +
                  QString::fromStdString(ZoomedDecayLine(Li, Lj, *T)).toHtmlEscaped() + "</span>" +
                  (Cut >= 0 ? DecayTitleBase.mid(Cut) : QString()));
  // Both axis changes of one zoom come through here, but the restarted timer turns them into a
  // single hedgehog update.
  if (ReflectionPaths) HedgeHogUpdateTimer->start();
}

void TShowWaveForm::RawChartClicked(double Time) {
  const bool Onset = ManualOnsetAction->isChecked(), Trunc = ManualTruncAction->isChecked();
  if (!Onset && !Trunc) return;
  // The chart's time is relative to the onset, so the onset sample is added. With the onset at
  // 4800 and 48000 samples a second, a click at 0.25 s gives 4800 + 12000 = 16800, and one at
  // -0.01 s gives 4320, before the onset.
  const int Sample = Curves.Onset + static_cast<int>(std::lround(Time * Model.R.SampleRate));
  QChart* Chart = (CurrentPage() == pgRawDecay ? ImpulseSqrChart : ImpulseChart)->chart();
  // The number of samples in view is passed to the onset search, so the result can depend on how
  // far the chart is zoomed in.
  const int Visible = Curves.Raw.empty() ? 0 : VisiblePoints(Chart, Curves.Raw[0]);
  if (Onset) {
    // A refused onset changes nothing and is not reported, while a refused truncation is explained
    // in a message.
    if (!Model.ManualOnset(Sample, SnapAction->isChecked(), Visible)) return;
  } else if (!Model.ManualTruncation(Sample)) {
    ShowMessageDlg("Truncation time cannot be earlier than onset time!",
                   TMsgDlgType::mtInformation, mbOK);
    return;
  } else if (Model.FrequencyBand == 0) {
    // In band 0 one accepted click ends the picking. In the other bands the item stays on, so
    // further clicks can go on setting the time.
    ManualTruncAction->setChecked(false);
  }
  AfterEdit();
  Model.Derive();
  ShowBandCurves();
}

void TShowWaveForm::InvertZoom() {
  QChart* Chart = (CurrentPage() == pgRawDecay ? ImpulseSqrChart : ImpulseChart)->chart();
  QValueAxis* X = XAxis(Chart);
  if (!X || Curves.Raw.empty()) return;
  const double Start = Curves.Raw[0].X0, End = Curves.Raw[0].X(Curves.Raw[0].Y.size() - 1);
  // A view that begins before the onset is swapped for the part after it, any other view for the
  // part before it. With data from -0.1 to 2 s, the view -0.1 to 0.3 becomes 0.3 to 2, and a
  // second call leads back to -0.1 to 0.3.
  if (X->min() < 0) SetXRange(Chart, X->max(), End);
  else SetXRange(Chart, Start, X->min());
}

void TShowWaveForm::closeEvent(QCloseEvent* Event) {
  // The question is put only when an edit is waiting and the window is not closing because of a
  // failed load. Answering no discards the edit but does not keep the window open, since the event
  // is accepted below.
  if (!Closing && SaveAction->isEnabled() &&
      ShowMessageDlg("Onset or truncation time has been edited - save file?",
                     TMsgDlgType::mtConfirmation, mbYesNo) == mrYes)
    SaveImpulseResponse(false);
  StopSpectrogram();
  // The 3-D view is open exactly when ReflectionPaths is set, and the test keeps the toggle from
  // opening it during the close.
  if (ReflectionPaths) Toggle3D();
  Model.Results.FSPL.Fill(UndefinedResult);
  Model.Results.FT30.Fill(UndefinedResult);
  Event->accept();
}

// ---- opening ---------------------------------------------------------------------------------

TShowWaveForm* OpenMeasuredResponseWindow(const std::string& WaveFileName,
                                          const std::string& ParameterFile) {
  auto* W = new TShowWaveForm;
  QMdiArea* Area = nullptr;
  if (QWidget* Main = MainWindowWidget()) Area = Main->findChild<QMdiArea*>();
  // The window is placed before the file is loaded, so a load that fails can close it in the
  // ordinary way. Without a main window Area stays null.
  ShowInMdiArea(Area, W);
  int N = 0;
  W->LoadFile(WaveFileName, ParameterFile, GateNone, 0, 0, false, N, false);
  // The pointer is valid on return even after a failed load, because the close waits for the event
  // loop. From then on the window deletes itself when closed, so callers must not hold on to the
  // pointer unguarded.
  return W;
}

void InstallMeasuredResponseOpener() {
  SetMeasuredResponseOpener([](const std::string& Wave, const std::string& Parameters) {
    // Engines may call from any thread: the window opens on the main thread.
    QMetaObject::invokeMethod(qApp, [Wave, Parameters] {
      // An empty parameter file name is replaced by the room's own energy file if a room is
      // assigned. This is decided when the window opens, not when the request was made.
      OpenMeasuredResponseWindow(Wave, Parameters.empty() && RoomAssigned
                                           ? RoomFileNameOfKind(TFiles::PcEnergy, 0)
                                           : Parameters);
    }, Qt::QueuedConnection);
  });
}

}  // namespace telvo
