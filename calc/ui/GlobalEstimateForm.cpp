/*
 * Runs the global reverberation estimate of one source on a worker and draws its decay curves,
 * reverberation times and free paths. ShowOrRun is the hub: it reads the source's stored estimate
 * and hands it to ShowStored, or starts FRun, whose callbacks are posted to the window's thread as
 * AddRunningCurve and RunFinished. RunFinished joins the worker and goes back to ShowOrRun, so a
 * finished run is displayed by way of its files and not from memory. Calculating separates the two
 * modes: while it is set, the button, the source box and closing raise flags in FRun, and the
 * window acts on them once RunFinished arrives.
 */
#include "calc/ui/GlobalEstimateForm.h"

#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/GraphicsExport.h"
#include "core/ui/SelectionDialogs.h"
#include "platform/TextCodec.h"
#include "report/ui/ReportPrinter.h"
#include "room/AcousticHelpers.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/GUIColors.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

namespace {

// TColor keeps red in its lowest byte, then green, then blue: 0x0080FF becomes red 255, green 128,
// blue 0. Bits above the third byte are dropped.
QColor ColourValue(TColor C) {
  return QColor(static_cast<int>(C & 0xFF), static_cast<int>((C >> 8) & 0xFF),
                static_cast<int>((C >> 16) & 0xFF));
}

// The view takes ownership of the chart, so deleting the view, or its parent, is enough.
QChartView* MakeChart(const QString& Title, QWidget* Parent) {
  auto* Chart = new QChart;
  Chart->setTitle(Title);
  auto* View = new QChartView(Chart, Parent);
  View->setRenderHint(QPainter::Antialiasing);
  return View;
}

// The chart owns the axis from here on. A series still has to be attached to it, and that works
// only after the series was added to the same chart.
QValueAxis* AddAxis(QChart* Chart, Qt::Alignment Where, const QString& Title) {
  auto* A = new QValueAxis;
  A->setTitleText(Title);
  Chart->addAxis(A, Where);
  return A;
}

// The setting is one UTF-16 unit and may lie outside ASCII, hence the conversion to UTF-8. Zero
// means that none is set, and a tab is used.
std::string SeparatorText() {
  const char16_t S = SetupParameters.ASCIIseperator;
  return S != 0 ? platform::Utf16ToUtf8(std::u16string(1, S)) : std::string("\t");
}

}  // namespace

// Builds all widgets first and only then asks PrepareRun and looks at the sources, so an early
// return leaves a window whose handlers find their widgets. Only Curves stays empty then, which
// AddRunningCurve checks. PrePareIsOk and SourceIsOk record how far it got, and showEvent and
// closeEvent go by them.
TGlobalEstimateForm::TGlobalEstimateForm(TGlobalEstimateHooks Hooks, QWidget* Parent)
    : QWidget(Parent), FHooks(std::move(Hooks)), FRun(std::make_unique<TGlobalEstimateRun>()) {
  setObjectName(QStringLiteral("GlobalEstimateForm"));
  setWindowTitle(QStringLiteral("Global RT"));
  // An accepted close deletes the window, which is why calls queued by the worker hold a QPointer
  // to it.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(417, 442);
  auto* L = new QVBoxLayout(this);
  L->setContentsMargins(0, 0, 0, 0);
  auto* Bar = new QMenuBar(this);
  L->setMenuBar(Bar);
  QMenu* M = Bar->addMenu(QStringLiteral("Global Estimate"));
  M->addAction(QStringLiteral("Next Frequency Band"), QKeySequence(Qt::Key_Up), this,
               &TGlobalEstimateForm::NextFrequencyBand);
  M->addAction(QStringLiteral("Previous Frequency Band"), QKeySequence(Qt::Key_Down), this,
               &TGlobalEstimateForm::PreviousFrequencyBand);
  M->addAction(QStringLiteral("Copy to clipboard"), QKeySequence(Qt::CTRL | Qt::Key_C), this,
               &TGlobalEstimateForm::Copytoclipboard1Click);
  M->addAction(QStringLiteral("ASCII output"), QKeySequence(Qt::CTRL | Qt::Key_A), this,
               &TGlobalEstimateForm::ASCIIoutput1Click);
  // With the actions on the window as well, their shortcuts belong to the window and not just to
  // the menu bar.
  for (QAction* A : M->actions()) addAction(A);

  auto* Group = new QGroupBox(QStringLiteral("Source"), this);
  auto* G = new QHBoxLayout(Group);
  SourceComboBox1 = new QComboBox(Group);
  // A long source description must not widen the window beyond its own size.
  SourceComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  SourceComboBox1->setMinimumContentsLength(12);
  RunOrDeriveBitBtn = new QPushButton(QStringLiteral("ReCalculate"), Group);
  G->addWidget(SourceComboBox1, 1);
  G->addWidget(RunOrDeriveBitBtn);
  L->addWidget(Group);
  PageControl1 = new QTabWidget(this);
  KeepToShownTabs(PageControl1);
  L->addWidget(PageControl1, 1);

  // Energy curves.
  RTCurvesChart = MakeChart(QStringLiteral("Estimated RT"), this);
  QChart* C = RTCurvesChart->chart();
  FCurveTime = AddAxis(C, Qt::AlignBottom, QStringLiteral("Time (seconds)"));
  FCurveLevel = AddAxis(C, Qt::AlignLeft, QStringLiteral("SPL (dB)"));
  EnergyCurvesTabSheet = RTCurvesChart;
  PageControl1->addTab(RTCurvesChart, QStringLiteral("Energy  curves"));
  // Reverberation times.
  RevTimesChart = MakeChart(QStringLiteral("Estimate reverberation times"), this);
  FBars = new QBarSeries;
  FBars->setBarWidth(0.5);
  Series1 = new QBarSet(QStringLiteral("T30"));
  Series1->setColor(Qt::red);
  Series2 = new QBarSet(QStringLiteral("T20"));
  Series2->setColor(Qt::yellow);
  FBars->append(Series1);
  FBars->append(Series2);
  RevTimesChart->chart()->addSeries(FBars);
  FBands = new QBarCategoryAxis;
  FBands->setTitleText(QStringLiteral("Frequency (Hertz)"));
  // The band table is read from 1 to 8, so category b - 1 on the axis is band b.
  for (int b = 1; b <= 8; ++b) FBands->append(QString::number(EstimateBandFrequencies[b]));
  RevTimesChart->chart()->addAxis(FBands, Qt::AlignBottom);
  FBars->attachAxis(FBands);
  QValueAxis* Seconds = AddAxis(RevTimesChart->chart(), Qt::AlignLeft, QStringLiteral("Reverberation time (s)"));
  FBars->attachAxis(Seconds);
  // At the window's own size: the short legend beside the bars leaves the axis title its height,
  // and band labels wider than their bars stand upright rather than being cut.
  RevTimesChart->chart()->legend()->setAlignment(Qt::AlignRight);
  // The axis is the context object, so the connection ends with it. Each band gets an equal slot
  // of the plot: 320 pixels over 8 bands give 40, and with "8000" measuring 28 pixels the limit is
  // 42, so the labels turn upright. The lower bound of 1 avoids a division by zero for an axis
  // without categories.
  connect(RevTimesChart->chart(), &QChart::plotAreaChanged, FBands, [this](const QRectF& Plot) {
    const double Slot = Plot.width() / std::max<qsizetype>(1, FBands->count());
    FBands->setLabelsAngle(Slot < QFontMetricsF(FBands->labelsFont()).horizontalAdvance("8000") + 14 ? -90 : 0);
  });
  EstimatedRevTimesTabSheet = RevTimesChart;
  PageControl1->addTab(RevTimesChart, QStringLiteral("Estimated reverberation times "));
  // Bars count from 0 and bands from 1. An empty read-out means that the band has no estimate, and
  // then no message appears.
  connect(FBars, &QBarSeries::clicked, this, [this](int Index, QBarSet* Set) {
    const std::string T = RevTimesReadout(Index + 1, Set == Series1);
    if (!T.empty()) {
      const QPoint P = QCursor::pos();
      ShowMessageDlgPos(T, TMsgDlgType::mtInformation, mbOK, P.x(), P.y());
    }
  });
  // Free paths.
  MFPChart = MakeChart(QStringLiteral("Free path distribution"), this);
  MFPChart->chart()->legend()->hide();
  FFreePathX = AddAxis(MFPChart->chart(), Qt::AlignBottom, Q(GetLongDimensionUnitName()));
  FFreePathHits = AddAxis(MFPChart->chart(), Qt::AlignLeft, QStringLiteral("Hits"));
  // Only an upper line is given, so the area is filled down to the lower edge of the plot.
  // ShowStored replaces the points of that line.
  Series3 = new QAreaSeries(new QLineSeries);
  MFPChart->chart()->addSeries(Series3);
  Series3->attachAxis(FFreePathX);
  Series3->attachAxis(FFreePathHits);
  connect(Series3, &QAreaSeries::clicked, this, [this](const QPointF& P) {
    const QPoint At = QCursor::pos();
    ShowMessageDlgPos(FreePathClick(P.x()), TMsgDlgType::mtInformation, mbOK, At.x(), At.y());
  });
  MFPTabSheet = MFPChart;
  PageControl1->addTab(MFPChart, QStringLiteral("Free path distribution "));

  // Closing deletes the window, so it is put off to the event loop instead of being done inside
  // the constructor or a handler that still uses the window. Being single-shot, a second start
  // merely restarts the wait.
  CloseTimer = new QTimer(this);
  CloseTimer->setInterval(50);
  CloseTimer->setSingleShot(true);
  connect(CloseTimer, &QTimer::timeout, this, &QWidget::close);
  connect(RunOrDeriveBitBtn, &QPushButton::clicked, this, &TGlobalEstimateForm::RunOrDeriveBitBtnClick);
  // The activated signal comes from a choice by the user and not from setCurrentIndex, so filling
  // the list starts no run.
  connect(SourceComboBox1, &QComboBox::activated, this, &TGlobalEstimateForm::SourceComboBox1Change);

  // This is the index of the last time step: a full curve has SumHistogramLength + 1 points, from
  // 0 up to and including this value.
  SumHistogramLength = EstimateHistogramLength();
  // A missing hook counts as consent.
  PrePareIsOk = !FHooks.PrepareRun || FHooks.PrepareRun();
  // Without a run or a source the window goes again by itself, also when it is never shown.
  if (!PrePareIsOk) {
    CloseTimer->start();
    return;
  }
  if (SourceList == nullptr || SourceList->Count() == 0) {
    ShowMessageDlg("No sources defined, can't run \"Estimate RT\".", TMsgDlgType::mtError, mbOK);
    CloseTimer->start();
    return;
  }
  SourceIsOk = true;
  const double Step = EstimateTimeStepSeconds();
  // The axis ends one step after the last point: with a length of 100 and steps of 0.01 s the
  // curve ends at 1.00 s and the axis at 1.01 s.
  FCurveTime->setRange(0, (SumHistogramLength + 1) * Step);
  // The eight series serve two purposes. During a run they are a ring of the latest curves of one
  // band; for a stored result, entry i is band i + 1. Each is added to the chart before it is
  // attached to the axes.
  for (int i = 0; i < 8; ++i) {
    auto* S = new QLineSeries;
    S->setColor(ColourValue(GUIColors.BandColours[i]));
    S->setName(QStringLiteral("-"));
    C->addSeries(S);
    S->attachAxis(FCurveTime);
    S->attachAxis(FCurveLevel);
    Curves.push_back(S);
  }
  // The running curves' titles ("Ray: n, T20=t s") are wider than the room a legend beside the
  // chart gets at the window's own size, where they were cut before the T20: under the chart
  // they take its width.
  SetLegendRowsBelow(C, QStringLiteral("Ray: 999999, T20=9.99 s"));
  FillSourceList();
  RunOrDeriveBitBtn->setFocus();
  if (SetupParameters.UseUserSpecMDIDimensions)
    resize(SetupParameters.UserSpecMDIWidth, SetupParameters.UserSpecMDIHeight + Group->sizeHint().height());
}

// Done in the body, while the QObject part still exists, because the worker posts its calls to
// this object. Calls still queued when the window goes are dropped by Qt.
TGlobalEstimateForm::~TGlobalEstimateForm() {
  // The run (if any) stops and is waited for before the window goes.
  FRun.reset();
}

// Entries follow the order of SourceList, so the index in the box is also the index in the list.
// SourceIndex relies on that.
void TGlobalEstimateForm::FillSourceList() {
  SourceComboBox1->clear();
  if (SourceList == nullptr || SourceList->Count() == 0) {
    SignalBeep("No sources defined!");
    return;
  }
  for (int i = 0; i < SourceList->Count(); ++i)
    SourceComboBox1->addItem(Q(SourceList->GetShortDescriptionString(i)));
  SourceComboBox1->setCurrentIndex(0);
}

// No selection (-1) is taken as the first source, so callers must make sure themselves that the
// list is not empty.
int32_t TGlobalEstimateForm::SourceIndex() const { return std::max(0, SourceComboBox1->currentIndex()); }

// The user number, unlike the index, picks the result files in ShowOrRun. It is 0 when there is no
// source.
int32_t TGlobalEstimateForm::SourceUserNumber() const {
  return SourceList != nullptr && SourceList->Count() > 0 ? SourceList->GetUserNo(SourceIndex()) : 0;
}

// The first show starts the work, later ones (after minimising, for example) do not. The zero
// timer lets the show event finish before ShowOrRun opens a message or starts the worker.
void TGlobalEstimateForm::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (!SourceIsOk) {
    CloseTimer->start();
    return;
  }
  if (HasBeenActivated) return;
  HasBeenActivated = true;
  QTimer::singleShot(0, this, [this] { ShowOrRun(false); });
}

// Tabs 1 and 2 hold the reverberation times and the free paths, which have nothing to show during
// a run. Tab 0 is left alone, as the running curves appear there.
void TGlobalEstimateForm::SetResultPagesVisible(bool Visible) {
  PageControl1->setTabVisible(1, Visible);
  PageControl1->setTabVisible(2, Visible);
}

// Shows the stored estimate of the chosen source or starts a new run. ForceRun skips the stored
// files. Unusable files are reported with their reason and then lead to a run; when there are
// none, the run starts without a message. Must not be entered while a run goes: RunFinished joins
// the old one before it comes here.
void TGlobalEstimateForm::ShowOrRun(bool ForceRun) {
  // ShowStored appends eight values to each set, so the old ones have to go first or the bars
  // would add up to sixteen.
  Series1->remove(0, Series1->count());
  Series2->remove(0, Series2->count());
  SourceHasChanged = false;
  const int32_t User = SourceUserNumber();
  if (!ForceRun) {
    std::string Why;
    const TStoredEstimate State =
        ReadStoredEstimate(RoomFileNameOfKind(TFiles::Est, User), RoomFileNameOfKind(TFiles::MFP, User),
                           SumHistogramLength, Stored, Why);
    if (State == TStoredEstimate::Read) {
      ShowStored();
      return;
    }
    if (State == TStoredEstimate::Unusable) ShowMessageDlg(Why, TMsgDlgType::mtInformation, mbOK);
  }
  SetResultPagesVisible(false);
  RunOrDeriveBitBtn->setFocus();
  // A running curve is drawn on a fixed scale of 100 dB; ShowStored later fits both axes to the
  // data.
  FCurveLevel->setRange(-100, 0);
  FCurveTime->setRange(0, (SumHistogramLength + 1) * EstimateTimeStepSeconds());
  RunOrDeriveBitBtn->setText(QStringLiteral("Finish Calculations Derive Results"));
  setWindowTitle(QStringLiteral("Estimating Global RT - Energy curve at %1 Hz")
                     .arg(EstimateBandFrequencies[CurrentFrequencyBand]));
  // From here on AddRunningCurve accepts curves, and the button, the source box and closing
  // address the run instead of acting at once.
  Calculating = true;
  SetWrappedChartTitle(RTCurvesChart->chart(), {Q(RunningEstimateTitle(User))});
  PageControl1->setCurrentIndex(0);
  ClearCurves();
  // The same field passes on later changes of the band, while the run goes.
  FRun->CurrentBand = CurrentFrequencyBand;
  QPointer<TGlobalEstimateForm> Self(this);
  // Both callbacks only queue a call to the window's thread, with the curve or the error text
  // moved into it, so the two threads share no curve. The QPointer is tested again on delivery,
  // because the window may have gone in between.
  FRun->Start(
      SourceIndex(),
      [Self](int32_t Ray, int32_t T20, std::vector<float> Curve) {
        QMetaObject::invokeMethod(
            Self.data(), [Self, Ray, T20, Curve = std::move(Curve)] {
              if (Self) Self->AddRunningCurve(Ray, T20, Curve);
            },
            Qt::QueuedConnection);
      },
      [Self](TEstimateOutcome Outcome, std::string Error) {
        QMetaObject::invokeMethod(
            Self.data(), [Self, Outcome, Error = std::move(Error)] {
              if (Self) Self->RunFinished(Outcome, Error);
            },
            Qt::QueuedConnection);
      });
}

// Fills the three pages from Stored, which ShowOrRun must have read just before, and needs the
// eight entries of Curves.
void TGlobalEstimateForm::ShowStored() {
  Calculating = false;
  RunOrDeriveBitBtn->setText(QStringLiteral("ReCalculate"));
  setWindowTitle(QStringLiteral("Global RT"));
  SetResultPagesVisible(true);
  GlobalRtData = Stored.Data;
  const int32_t User = SourceUserNumber();
  // Nine entries let the band number 1 to 8 index directly; entry 0 is unused. An infinite time
  // marks a band without an estimate, for which RevTimesReadout returns nothing.
  NullT30.assign(9, false);
  NullT20.assign(9, false);
  for (int b = 1; b <= 8; ++b) {
    Curves[static_cast<std::size_t>(b - 1)]->setName(Q(StoredCurveTitle(b, GlobalRtData.GlobalRT30[b])));
    NullT30[static_cast<std::size_t>(b)] = std::isinf(GlobalRtData.GlobalRT30[b]);
    NullT20[static_cast<std::size_t>(b)] = std::isinf(GlobalRtData.GlobalRT20[b]);
    // A band without an estimate gets an empty bar.
    Series1->append(NullT30[static_cast<std::size_t>(b)] ? 0.0 : GlobalRtData.GlobalRT30[b]);
    Series2->append(NullT20[static_cast<std::size_t>(b)] ? 0.0 : GlobalRtData.GlobalRT20[b]);
  }
  // The start value of 0.1 s keeps the axis from collapsing when all bars are empty. A highest bar
  // of 2.0 s gives an axis from 0 to 2.2 s.
  double Highest = 0.1;
  for (int b = 1; b <= 8; ++b) Highest = std::max({Highest, Series1->at(b - 1), Series2->at(b - 1)});
  for (QAbstractAxis* A : RevTimesChart->chart()->axes(Qt::Vertical))
    static_cast<QValueAxis*>(A)->setRange(0, Highest * 1.1);
  const QString Title = Q(StoredEstimateTitle(User, GlobalRtData.RayNumber));
  // Titles longer than the window is wide are broken into lines, not cut.
  SetWrappedChartTitle(RTCurvesChart->chart(), {Title});
  SetWrappedChartTitle(RevTimesChart->chart(), {Title});

  const double Step = EstimateTimeStepSeconds();
  const TCurveAxes A = StoredCurveAxes(Stored, SumHistogramLength, Step);
  FCurveLevel->setRange(A.LevelMin, A.LevelMax);
  FCurveTime->setRange(0, A.TimeMax);
  // The points are collected first and handed over in one replace, so the chart updates once per
  // band and not once per point.
  for (int b = 1; b <= 8; ++b) {
    QList<QPointF> P;
    P.reserve(SumHistogramLength + 1);
    for (int32_t k = 0; k <= SumHistogramLength; ++k) P.append(QPointF(k * Step, Stored.Level(k, b)));
    Curves[static_cast<std::size_t>(b - 1)]->replace(P);
  }

  const QColor BarColour = ColourValue(GUIColors.Series1);
  Series3->setBrush(BarColour);
  Series3->setPen(QPen(BarColour.lighter(150), 1));
  QList<QPointF> Steps;
  double MaxHits = 1, MaxX = 1;
  const std::vector<TFreePathBar> Bars = FreePathBars(Stored);
  // Bars are given by their centre, so half a bin in the user's unit leads to either edge. With
  // centre 1.5, half 0.5 and 7 hits the four points are (1, 0), (1, 7), (2, 7) and (2, 0): the
  // outline returns to zero after each bar.
  const double Half = RoundToUserUnits(Stored.BinWidth) / 2;
  for (const TFreePathBar& B : Bars) {
    Steps << QPointF(B.X - Half, 0) << QPointF(B.X - Half, B.Hits) << QPointF(B.X + Half, B.Hits)
          << QPointF(B.X + Half, 0);
    MaxHits = std::max<double>(MaxHits, B.Hits);
    MaxX = std::max(MaxX, B.X + Half);
  }
  Series3->upperSeries()->replace(Steps);
  FFreePathX->setRange(0, MaxX);
  // Hits are counted: whole steps, written as whole numbers.
  double HitStep = 1;  // 1, 2, 5, 10, 20, 50 ... for at most about five steps
  // The factors 2, 2.5 and 2 repeat, which yields the series above. For 130 hits the axis must
  // reach 136.5: the step grows to 50, the first one for which five steps suffice, and the axis
  // ends at 150.
  for (int k = 0; HitStep * 5 < MaxHits * 1.05; ++k) HitStep *= k % 3 == 1 ? 2.5 : 2;
  FFreePathHits->setRange(0, std::ceil(MaxHits * 1.05 / HitStep) * HitStep);
  // Dynamic ticks anchored at 0 fall on multiples of HitStep, whereas a fixed tick count would
  // merely divide the range.
  FFreePathHits->setTickType(QValueAxis::TicksDynamic);
  FFreePathHits->setTickAnchor(0);
  FFreePathHits->setTickInterval(HitStep);
  FFreePathHits->setLabelFormat(QStringLiteral("%.0f"));
  SetWrappedChartTitle(MFPChart->chart(), {Q(FreePathTitle(GlobalRtData, User))});
}

// Lays all eight series flat at zero and resets their names. Needed at the start of a run and on a
// change of band, since curves of the old band would otherwise stay among the new ones.
void TGlobalEstimateForm::ClearCurves() {
  QList<QPointF> Zero;
  const double Step = EstimateTimeStepSeconds();
  for (int32_t k = 0; k <= SumHistogramLength; ++k) Zero.append(QPointF(k * Step, 0));
  for (QLineSeries* S : Curves) {
    S->replace(Zero);
    S->setName(QStringLiteral("-"));
  }
}

// A curve queued before the run ended can still arrive afterwards; Calculating is false by then
// and the curve must not overwrite the stored ones.
void TGlobalEstimateForm::AddRunningCurve(int32_t Ray, int32_t T20, const std::vector<float>& Curve) {
  if (!Calculating || Curves.empty()) return;
  CurrentRay = Ray;
  setWindowTitle(QStringLiteral("Calculating, current ray: %1, frequency = %2 Hz")
                     .arg(Ray)
                     .arg(EstimateBandFrequencies[CurrentFrequencyBand]));
  // The index moves on before it is used, so from its initial 0 the first curve goes to series 1,
  // the seventh to 7 and the eighth to 0. The ninth replaces the first.
  CurrenctGraphForDisplay = (CurrenctGraphForDisplay + 1) % 8;
  QLineSeries* S = Curves[static_cast<std::size_t>(CurrenctGraphForDisplay)];
  QList<QPointF> P;
  const double Step = EstimateTimeStepSeconds();
  for (std::size_t k = 0; k < Curve.size(); ++k) P.append(QPointF(static_cast<double>(k) * Step, Curve[k]));
  S->replace(P);
  S->setName(Q(RunningCurveTitle(CurrentRay, RunningCurveT20(T20))));
}

// Runs in the window's thread after the worker's last report and waits for the thread before
// anything else, since ShowOrRun may start the next run. What follows depends on the flags: a
// stopped run goes on with the new source or closes the window, a failed one waits for the user, a
// finished one is read from its files.
void TGlobalEstimateForm::RunFinished(TEstimateOutcome Outcome, const std::string& Error) {
  FRun->Join();
  Calculating = false;
  if (FRun->Quit.load()) {
    // The box already shows the new source, so ShowOrRun picks up its files or starts its run.
    if (SourceHasChanged) {
      ShowOrRun(false);
      return;
    }
    CloseTimer->start();
    return;
  }
  if (Outcome != TEstimateOutcome::Finished) {
    // No result was written: say why and wait for the user, rather than run again at once.
    RunOrDeriveBitBtn->setText(QStringLiteral("ReCalculate"));
    setWindowTitle(QStringLiteral("Global RT"));
    ShowMessageDlg(Error.empty() ? std::string("The estimate ended without results.") : Error,
                   TMsgDlgType::mtError, mbOK);
    return;
  }
  ShowOrRun(false);
}

// The button has two meanings, told apart by Calculating: end the run and derive its results, or
// calculate anew despite a stored result.
void TGlobalEstimateForm::RunOrDeriveBitBtnClick() {
  if (Calculating) {
    if (ShowMessageDlg("Derive results ?", TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
      // This only asks the run to come to its end. Calculating stays set and the results appear
      // when RunFinished is called.
      FRun->Finished = true;
      SetResultPagesVisible(true);
    }
    return;
  }
  if (ShowMessageDlg("Recalculate estimates ?", TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
    SetResultPagesVisible(false);
    ShowOrRun(true);
  }
}

void TGlobalEstimateForm::SourceComboBox1Change(int) {
  RunOrDeriveBitBtn->setFocus();
  if (!Calculating) {
    ShowOrRun(false);
    return;
  }
  // Without this flag RunFinished would take the stopped run as a wish to close the window.
  SourceHasChanged = true;
  FRun->Quit = true;
}

void TGlobalEstimateForm::NextFrequencyBand() {
  if (!Calculating) return;
  // The namespace must be named: inside the class the plain name is the member function, which
  // takes no argument.
  CurrentFrequencyBand = telvo::NextFrequencyBand(CurrentFrequencyBand);
  FRun->CurrentBand = CurrentFrequencyBand;
  ClearCurves();
}

void TGlobalEstimateForm::PreviousFrequencyBand() {
  if (!Calculating) return;
  CurrentFrequencyBand = telvo::PreviousFrequencyBand(CurrentFrequencyBand);
  FRun->CurrentBand = CurrentFrequencyBand;
  ClearCurves();
}

// Bands outside 1 to 8 return before the vectors are indexed. For the others ShowStored must have
// run, as it gives NullT30 and NullT20 their entries.
std::string TGlobalEstimateForm::RevTimesReadout(int Band, bool T30) const {
  if (Band < 1 || Band > 8) return {};
  const bool Null = T30 ? NullT30[static_cast<std::size_t>(Band)] : NullT20[static_cast<std::size_t>(Band)];
  if (Null) return {};
  return RevTimeReadout(T30 ? "T30" : "T20", T30 ? GlobalRtData.GlobalRT30[Band] : GlobalRtData.GlobalRT20[Band],
                        std::to_string(EstimateBandFrequencies[Band]));
}

std::string TGlobalEstimateForm::FreePathClick(double X) const {
  // The read-out names the bar's centre.
  const double Width = RoundToUserUnits(Stored.BinWidth);
  // With bins of 0.5 a click at 1.3 falls into bin 2 and becomes 2.5 * 0.5 = 1.25. Without a bin
  // width X stays as clicked.
  if (Width > 0) X = (std::floor(X / Width) + 0.5) * Width;
  return FreePathReadout(X);
}

// The cast holds because each tab added in the constructor is itself a QChartView; a page of
// another kind would need a test here.
QChartView* TGlobalEstimateForm::ActiveChart() const {
  return static_cast<QChartView*>(PageControl1->currentWidget());
}

void TGlobalEstimateForm::Copytoclipboard1Click() {
  QChartView* Chart = ActiveChart();
  QWidget* Main = window();
  TExchangeGraphics G(Chart->width(), Chart->height(), SetupParameters.GraphicsDestination,
                      SetupParameters.GraphicsExchangeFormat,
                      RoomBaseName, "",  // the whole base name: proposed in the room's folder
                      Main != nullptr ? Main->windowTitle().toStdString() : std::string(),
                      Chart != RevTimesChart);
  if (G.Ok) {
    // The copy is drawn on white, and the window's own background is put back right after. Finish
    // is called whether or not the canvas could be made.
    const QBrush Old = Chart->chart()->backgroundBrush();
    Chart->chart()->setBackgroundBrush(Qt::white);
    Chart->render(&G.Canvas());
    Chart->chart()->setBackgroundBrush(Old);
  }
  G.Finish();
}

// Asks for the printer first and for the pages second, with the shown page ticked beforehand.
// Cancelling, or leaving all boxes empty, prints nothing. The fourth entry is the calculation
// info, which has no tab.
void TGlobalEstimateForm::PrintPages() {
  TReportPrinter Report(this, 0, true);
  if (!Report.PrintIt()) return;
  std::vector<bool> Pages(4, false);
  Pages[static_cast<std::size_t>(PageControl1->currentIndex())] = true;
  if (!AskSelections(this, "Select pages to print", 300,
                     {PageControl1->tabText(0), PageControl1->tabText(1), PageControl1->tabText(2),
                      QStringLiteral("Calculation info")},
                     Pages) ||
      std::none_of(Pages.begin(), Pages.end(), [](bool b) { return b; }))
    return;
  PrintChartsOn(Report, Pages);
}

void TGlobalEstimateForm::PrintChartsOn(QPagedPaintDevice& Printer, const std::vector<bool>& Pages) {
  TReportPrinter Report(Printer, 0, true);
  if (Report.PrintIt()) PrintChartsOn(Report, Pages);
}

// Both other print methods end here. Pages may be shorter than four entries; missing ones count as
// not chosen.
void TGlobalEstimateForm::PrintChartsOn(TReportPrinter& Report, const std::vector<bool>& Pages) {
  QChartView* Charts[3] = {RTCurvesChart, RevTimesChart, MFPChart};
  for (int i = 0; i < 3; ++i) {
    if (i >= static_cast<int>(Pages.size()) || !Pages[static_cast<std::size_t>(i)]) continue;
    // Laid out for the page: a chart whose page was never shown has no layout of its own.
    PaintChart(Charts[i], *Report.Painter(), Report.GetGraphicArea());
  }
  if (Pages.size() > 3 && Pages[3]) Report->PrintGlobalEst(GlobalRtData, SourceIndex());
}

void TGlobalEstimateForm::ASCIIoutput1Click() {
  const std::string Proposed = ProposeEstimateAsciiName(RoomBaseName);
  std::string Name;
  // When the hook is set it replaces the dialog. Either way an empty name means that the user
  // chose none, and the question about an existing file is asked below, once.
  if (AskAsciiFileName) {
    Name = AskAsciiFileName(Proposed);
  } else {
    const QString Chosen = GetSaveFileNameAskingNothing(
        this, QString(), Q(Proposed), QStringLiteral("Text documents (*.txt);;All files (*.*)"));
    Name = Chosen.toStdString();
  }
  if (Name.empty()) return;
  if (std::filesystem::exists(Name) &&
      ShowMessageDlg(Name + ", already exists...overwrite ?", TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  std::string Text;
  for (const std::string& L : GlobalEstimateAsciiLines(SourceComboBox1->currentText().toStdString(),
                                                      GlobalRtData, FreePathBars(Stored), SeparatorText()))
    Text += L + "\r\n";
  std::string Error;
  // Any result but Replaced is shown as an error and ends here, so the offer to open the file is
  // made only for a written one.
  if (ReplaceFileAtomically(Name, EncodeText(Text, GetTextEncoding()), Error) != TReplaceFileResult::Replaced) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    return;
  }
  AskToShowFileInEditor(Name, Name + " has been created.", TMsgDlgType::mtConfirmation, 0, 0, 0, true);
}

// Three cases: a window whose PrepareRun was refused closes at once and without AfterRun; during a
// run the close is ignored and at most turned into a request to stop, after which RunFinished
// closes by timer; otherwise AfterRun ends the bracket and the window goes.
void TGlobalEstimateForm::closeEvent(QCloseEvent* Event) {
  if (!PrePareIsOk) {
    Event->accept();
    return;
  }
  if (Calculating) {
    Event->ignore();
    raise();
    activateWindow();
    if (ShowMessageDlg("Cancel estimate reverberation ?", TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
      // An earlier change of source would make RunFinished go on with the new source instead of
      // closing.
      SourceHasChanged = false;
      FRun->Quit = true;
    }
    return;
  }
  // FAfterRunDone keeps a repeated close event from ending the bracket twice.
  if (!FAfterRunDone && FHooks.AfterRun) FHooks.AfterRun();
  FAfterRunDone = true;
  Event->accept();
}

}  // namespace telvo
