// The controls of the sweep measurement window and their connections.

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QStyleOptionSlider>
#include <QStyle>
#include <QPainter>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/MessageDlg.h"
#include "core/ui/DropDownComboBox.h"
#include "measurement/ui/SweepForm.h"
#include "measurement/ui/SweepFormParts.h"
#include "setup/ProgramSetup.h"

namespace telvo {

using namespace sweepform;

namespace {

// Builds the sweep window's controls, lays them out in two columns and wires them to the form's
// handlers. Control passes from a user's edit through a Qt signal to a lambda or slot, which calls
// on to the form's other methods. BuildControls connects the form's handlers last, after the
// starting values are set, so none of them runs while controls are still missing. FUpdating is
// shared state: code that changes several fields sets it, and the lambdas that test it then skip
// their calculations. TLevelSlider is a slider in hundredths of a dB that paints its own number
// scale.
QSpinBox* IntSpin(int Min, int Max, int Step) {
  auto* S = new QSpinBox;
  S->setRange(Min, Max);
  S->setSingleStep(Step);
  return S;
}

}  // namespace

namespace {

// Runs a function after every resize of the watched widget.
class TOnResize : public QObject {
 public:
  // Parent owns this object, so it lives as long as the widget and needs no delete. It does not
  // install itself: the caller must pass it to installEventFilter.
  TOnResize(QObject* Parent, std::function<void()> OnResize)
      : QObject(Parent), FOnResize(std::move(OnResize)) {}
  bool eventFilter(QObject*, QEvent* Event) override {
    // A filter sees the event before the widget handles it, so the function must not count on the
    // new layout being in place yet.
    if (Event->type() == QEvent::Resize) FOnResize();
    // False lets the event go on to the widget. True would swallow it, and the widget would miss
    // its own resize.
    return false;
  }

 private:
  std::function<void()> FOnResize;
};

}  // namespace

// ---- level sliders ---------------------------------------------------------------------------

namespace sweepform {

// The connections come before any range is set from outside, so a later setRange updates the tick
// interval by itself.
TLevelSlider::TLevelSlider() : QSlider(Qt::Horizontal) {
  setTickPosition(QSlider::TicksBelow);
  SetIdle(true);
  // Slider units become dB with two decimals: a value of 1250 shows as 12.50.
  connect(this, &QSlider::valueChanged, this,
          [this](int V) { setToolTip(QString::asprintf("%.2f", V / double(SliderScale))); });
  // Ticks stand at each number and halfway between two. The lower limit of 1 covers narrow ranges,
  // where NumberStep is 0; to QSlider an interval of 0 means that it picks one itself.
  connect(this, &QSlider::rangeChanged, this,
          [this] { setTickInterval(std::max(1, NumberStep() / 2)); });
}

int TLevelSlider::NumberStep() const {
  // Aims at about 15 gaps between numbers, rounded to whole dB. For -4500 to 10000 that is 145 dB
  // / 15 = 9.67, so 10 dB or 1000 units. A range under 7.5 dB rounds to 0, which callers must
  // handle.
  return static_cast<int>(std::lround((maximum() - minimum()) / double(SliderScale) / 15)) * SliderScale;
}

// The colour goes into the palette because paintEvent takes its pen for the numbers from
// WindowText: black when idle, dark grey otherwise.
void TLevelSlider::SetIdle(bool Idle) {
  QPalette P = palette();
  P.setColor(QPalette::WindowText, Idle ? QColor(Qt::black) : QColor(0x5A, 0x5A, 0x5A));
  setPalette(P);
  update();
}

// One text line more than Qt asks for; paintEvent takes this strip at the bottom for the numbers.
QSize TLevelSlider::sizeHint() const {
  return QSlider::sizeHint() + QSize(0, fontMetrics().height());
}

// The minimum grows by the same line, so that a tight layout does not squeeze the numbers into the
// groove.
QSize TLevelSlider::minimumSizeHint() const {
  return QSlider::minimumSizeHint() + QSize(0, fontMetrics().height());
}

// Wheel movement is summed in FWheel, since fine wheels and touchpads send less than the 120 units
// of a notch at a time. Three events of 50 make 150: one notch is used and 30 stay for the next
// event. Sideways movement counts when there is no vertical one.
void TLevelSlider::wheelEvent(QWheelEvent* Event) {
  const QPoint D = Event->angleDelta();
  FWheel += D.y() != 0 ? D.y() : D.x();
  const int Notches = FWheel / 120;
  // Division truncates towards zero, so the rest keeps its sign: -150 gives one notch down and
  // leaves -30.
  FWheel -= Notches * 120;
  // A notch moves by singleStep. No handle is held down here, so the form's handler for the input
  // slider applies the new value at once.
  if (Notches != 0 && isEnabled())
    setValue(std::clamp(value() + Notches * singleStep(), minimum(), maximum()));
  // Accepted even when nothing moved, so a wheel turned over the slider does not scroll a parent
  // widget.
  Event->accept();
}

void TLevelSlider::paintEvent(QPaintEvent*) {
  // The slider above, its numbers in the strip below.
  QPainter P(this);
  const int TextHeight = fontMetrics().height();
  QStyleOptionSlider Opt;
  initStyleOption(&Opt);
  // The style draws into the part above the number strip. The limit of 1 keeps the height positive
  // when the widget is lower than a text line.
  Opt.rect.setHeight(std::max(1, height() - TextHeight));
  Opt.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle | QStyle::SC_SliderTickmarks;
  style()->drawComplexControl(QStyle::CC_Slider, &Opt, &P, this);
  const int A = NumberStep();
  // With a step of 0 the division below would have no valid result and the loop would not end.
  if (A <= 0 || maximum() <= minimum()) return;
  // Taken from the same shortened rectangle that was drawn, so that the numbers line up with the
  // handle.
  const int HandleWidth = style()->subControlRect(QStyle::CC_Slider, &Opt, QStyle::SC_SliderHandle, this).width();
  P.setPen(palette().color(QPalette::WindowText));
  // The first multiple of the step at or above the minimum: -4500 / 1000 = -4.5 rounds up to -4,
  // so numbering starts at -4000, shown as -40.
  const int First = static_cast<int>(std::ceil(minimum() / double(A))) * A;
  int FreeFrom = std::numeric_limits<int>::min();  // a number never covers the one before it
  for (int V = First; V <= maximum(); V += A) {
    const QString Text = QString::number(V / SliderScale);
    // The handle's centre travels over the width less one handle, from half a handle in. With a
    // width of 310, a handle of 20 and the range -4500 to 10000, the value 0 lies at 4500 / 14500
    // * 290 + 10 = 100.
    const int X = QStyle::sliderPositionFromValue(minimum(), maximum(), V, width() - HandleWidth) +
                  HandleWidth / 2;
    const int W = fontMetrics().horizontalAdvance(Text);
    // Keeps the numbers at both ends whole inside the widget. The inner maximum stops the upper
    // bound from falling below 0, which std::clamp does not allow, when a number is wider than the
    // widget.
    const int Left = std::clamp(X - W / 2, 0, std::max(0, width() - W));
    if (Left < FreeFrom) continue;
    P.drawText(QRect(Left, height() - TextHeight, W, TextHeight), Qt::AlignLeft | Qt::AlignTop, Text);
    // The next number must leave at least the width of a space.
    FreeFrom = Left + W + fontMetrics().horizontalAdvance(QLatin1Char(' '));
  }
}

}  // namespace sweepform

// ---- layout ----------------------------------------------------------------------------------

void TSweepForm::BuildControls() {
  // Created on the form, this layout makes the form the parent of the widgets added below it,
  // which is why most of them are created without one. The left column gets three parts of the
  // width, the right one two.
  auto* Main = new QHBoxLayout(this);
  auto* Left = new QVBoxLayout;
  auto* Right = new QVBoxLayout;
  Main->addLayout(Left, 3);
  Main->addLayout(Right, 2);

  // Levels: the meters and the two sliders.
  LevelChart = new QChart;
  LevelChart->setTitle(QStringLiteral("Input levels"));
  // The order of the appends sets the order of the bars: hold left of max. The series takes over
  // the sets, and the chart the series and the axes.
  HoldSet = new QBarSet(QStringLiteral("Hold"));
  MaxSet = new QBarSet(QStringLiteral("Max"));
  auto* Bars = new QBarSeries;
  Bars->append(HoldSet);
  Bars->append(MaxSet);
  LevelChart->addSeries(Bars);
  // Bars grow from their origin at the floor: they hold the height above it, and the axis
  // names the levels.
  auto* YAxis = new QCategoryAxis;
  // The axis runs in heights above the floor: a level Db stands at Db + MeterFloorDb, so 0 dB is
  // at the top. Bar values must be given in the same way.
  YAxis->setRange(0, MeterFloorDb);
  // Puts a label at its category's end value; by default it would be centred between two limits.
  YAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  YAxis->setStartValue(0);
  // Levels every 12 dB, or every 24 or 48 dB where the plot is too low for them to stand apart
  // (the axis would shorten them to "...").
  const auto LabelLevels = [YAxis, this](double PlotHeight) {
    // Room is the number of label lines, with 2 pixels between them, that fit the plot. From -96
    // to 0 a step of 12 needs 9 labels, 24 needs 5 and 48 needs 3, hence the limits 9 and 5.
    const double Room = PlotHeight / (QFontMetrics(YAxis->labelsFont()).height() + 2);
    const int Step = Room >= 9 ? 12 : Room >= 5 ? 24 : 48;
    // The axis carries the step it was last labelled with. Before the first call the property is
    // unset and reads as 0, which matches no step, so that call does label.
    if (YAxis->property("telvoStep").toInt() == Step) return;
    YAxis->setProperty("telvoStep", Step);
    // The old labels must go first: QCategoryAxis takes no label twice, and a new category must
    // end above the last one. The loop walks over a copy of the list, so removing inside it is
    // sound.
    for (const QString& L : YAxis->categoriesLabels()) YAxis->remove(L);
    for (int Db = -96; Db <= 0; Db += Step) YAxis->append(QString::number(Db), Db + MeterFloorDb);
  };
  // There is no plot height yet; 0 gives the widest step, so the axis has labels before the first
  // resize.
  LabelLevels(0);
  YAxis->setTitleText(QStringLiteral("dB"));
  LevelChart->addAxis(YAxis, Qt::AlignLeft);
  Bars->attachAxis(YAxis);
  auto* XAxis = new QBarCategoryAxis;
  LevelChart->addAxis(XAxis, Qt::AlignBottom);
  Bars->attachAxis(XAxis);
  auto* ChartView = new QChartView(LevelChart);
  ChartView->setMinimumSize(360, 240);
  // Labelled again whenever the view's size changes, once the chart has laid itself out.
  ChartView->installEventFilter(new TOnResize(ChartView, [this, LabelLevels] {
    // Queued, because the filter runs before the view has handled its resize and plotArea would
    // still be the old one. With the form as context, a call still waiting is dropped if the form
    // goes away.
    QMetaObject::invokeMethod(
        this, [this, LabelLevels] { LabelLevels(LevelChart->plotArea().height()); },
        Qt::QueuedConnection);
  }));
  Left->addWidget(ChartView, 1);

  auto* Levels = new QGroupBox(QStringLiteral("Levels"));
  auto* LevelsLayout = new QFormLayout(Levels);
  OutputLevelSlider = new TLevelSlider;
  InputLevelSlider = new TLevelSlider;
  OutputLevelLabel = new QLabel;
  InputLevelLabel = new QLabel;
  // A fixed width for the widest value a card's step gives: a label that widened with its
  // value would take the length, and so numbers of the scale, from its slider.
  for (QLabel* L : {OutputLevelLabel, InputLevelLabel}) {
    L->setFixedWidth(L->fontMetrics().horizontalAdvance(QStringLiteral("-888.88 dB")));
    L->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  for (QSlider* S : {OutputLevelSlider, InputLevelSlider}) {
    // In slider units this is -4500 to 10000, with steps of 300. Setting the range also sets the
    // tick interval, here 500 or 5 dB. The start value 0 lies inside it and stays.
    S->setRange(-45 * SliderScale, 100 * SliderScale);
    S->setSingleStep(3 * SliderScale);
    S->setPageStep(3 * SliderScale);
    S->setTickPosition(QSlider::TicksBelow);
  }
  auto* OutRow = new QHBoxLayout;
  OutRow->addWidget(OutputLevelSlider, 1);
  OutRow->addWidget(OutputLevelLabel);
  auto* InRow = new QHBoxLayout;
  InRow->addWidget(InputLevelSlider, 1);
  InRow->addWidget(InputLevelLabel);
  LevelsLayout->addRow(QStringLiteral("Output"), OutRow);
  LevelsLayout->addRow(QStringLiteral("Input"), InRow);
  MinusThreeDbButton = new QPushButton(QStringLiteral("-3 dB"));
  LevelsLayout->addRow(MinusThreeDbButton);
  Left->addWidget(Levels);

  auto* Buttons = new QHBoxLayout;
  TestButton = new QPushButton(QStringLiteral("Test"));
  StartButton = new QPushButton(QStringLiteral("Start"));
  StopButton = new QPushButton(QStringLiteral("Stop"));
  Buttons->addWidget(TestButton);
  Buttons->addWidget(StartButton);
  Buttons->addWidget(StopButton);
  Left->addLayout(Buttons);
  ProgressBar = new QProgressBar;
  ProgressBar->setRange(0, 100);
  Left->addWidget(ProgressBar);
  StatusLabel = new QLabel;
  Left->addWidget(StatusLabel);
  LogMemo = new QPlainTextEdit;
  LogMemo->setReadOnly(true);
  // Past 200 lines the oldest are dropped, so a long session does not let the log grow without
  // limit.
  LogMemo->setMaximumBlockCount(200);
  Left->addWidget(LogMemo, 1);

  // Devices.
  auto* Devices = new QGroupBox(QStringLiteral("Audio devices"));
  auto* DevicesLayout = new QFormLayout(Devices);
  // The device lists read the devices again each time they drop down, so that a device plugged
  // in since shows up.
  auto* In = new TDropDownComboBox;
  auto* Out = new TDropDownComboBox;
  InputDeviceComboBox = In;
  OutputDeviceComboBox = Out;
  // The text is read when the list drops down, not when this is set up, so the refill gets the
  // device that is chosen at that time.
  In->OnDropDown = [this] { FillDeviceComboBox(InputDeviceComboBox, InputDeviceComboBox->currentText().toStdString()); };
  Out->OnDropDown = [this] { FillDeviceComboBox(OutputDeviceComboBox, OutputDeviceComboBox->currentText().toStdString()); };
  InputSetupButton = new QPushButton(QStringLiteral("..."));
  OutputSetupButton = new QPushButton(QStringLiteral("..."));
  auto* InRowD = new QHBoxLayout;
  InRowD->addWidget(InputDeviceComboBox, 1);
  InRowD->addWidget(InputSetupButton);
  auto* OutRowD = new QHBoxLayout;
  OutRowD->addWidget(OutputDeviceComboBox, 1);
  OutRowD->addWidget(OutputSetupButton);
  DevicesLayout->addRow(QStringLiteral("Input device"), InRowD);
  DevicesLayout->addRow(QStringLiteral("Output device"), OutRowD);
  InputTypeComboBox = new QComboBox;
  // Fixed at 1 channel until the range is widened.
  NInputChannelsSpinEdit = IntSpin(1, 1, 1);
  DevicesLayout->addRow(QStringLiteral("Input type"), InputTypeComboBox);
  DevicesLayout->addRow(QStringLiteral("Channels"), NInputChannelsSpinEdit);
  OutputRateComboBox = new QComboBox;
  DevicesLayout->addRow(QStringLiteral("Sampling frequency [Hz]"), OutputRateComboBox);
  InPutFilterComboBox = new QComboBox;
  OutPutFilterComboBox = new QComboBox;
  DevicesLayout->addRow(QStringLiteral("Inverse input filter"), InPutFilterComboBox);
  DevicesLayout->addRow(QStringLiteral("Inverse output filter"), OutPutFilterComboBox);
  CalibrationFileComboBox = new QComboBox;
  DevicesLayout->addRow(QStringLiteral("Calibration file"), CalibrationFileComboBox);
  CalibrationWarningLabel = new QLabel;
  CalibrationWarningLabel->setWordWrap(true);
  DevicesLayout->addRow(CalibrationWarningLabel);
  Right->addWidget(Devices);

  // The sweep.
  auto* Sweep = new QGroupBox(QStringLiteral("Sweep"));
  auto* SweepLayout = new QFormLayout(Sweep);
  RangePresetComboBox = new QComboBox;
  for (const auto& P : RangePresets) RangePresetComboBox->addItem(QString::fromUtf8(P.Name));
  // Manual comes after the presets, so a list index below the number of RangePresets is also the
  // preset's index.
  RangePresetComboBox->addItem(QStringLiteral("Manual"));
  SweepLayout->addRow(QStringLiteral("Frequency range"), RangePresetComboBox);
  LowFreqComboBox = new QComboBox;
  for (int F : FirstBands) LowFreqComboBox->addItem(QString::number(F));
  HighFreqComboBox = new QComboBox;
  for (int F : LastBands) HighFreqComboBox->addItem(QString::number(F));
  // A filled list starts at its first entry, so the window opens with the first of FirstBands and
  // the last of LastBands.
  HighFreqComboBox->setCurrentIndex(HighFreqComboBox->count() - 1);
  BeginsAtLabel = new QLabel;
  EndsAtLabel = new QLabel;
  auto* LowRow = new QHBoxLayout;
  LowRow->addWidget(LowFreqComboBox);
  LowRow->addWidget(BeginsAtLabel);
  auto* HighRow = new QHBoxLayout;
  HighRow->addWidget(HighFreqComboBox);
  HighRow->addWidget(EndsAtLabel);
  SweepLayout->addRow(QStringLiteral("First band [Hz]"), LowRow);
  SweepLayout->addRow(QStringLiteral("Last band [Hz]"), HighRow);
  SlopePresetComboBox = new QComboBox;
  SlopePresetComboBox->addItems(
      {QStringLiteral("Pink (Exponential)"), QStringLiteral("White (Linear)"), QStringLiteral("Manual")});
  SlopeSpinEdit = new QDoubleSpinBox;
  SlopeSpinEdit->setRange(-6, 6);
  SlopeSpinEdit->setSingleStep(0.5);
  SlopeSpinEdit->setDecimals(1);
  SweepLayout->addRow(QStringLiteral("Slope"), SlopePresetComboBox);
  SweepLayout->addRow(QStringLiteral("Slope [dB/octave]"), SlopeSpinEdit);
  auto* CorrRow = new QHBoxLayout;
  for (std::size_t k = 0; k < 8; ++k) {
    // Field k belongs to CorrectionCentres[k]; the order in the row is the order of that table.
    CorrectionSpinEdits[k] = IntSpin(-60, 60, 1);
    // The 62.5 Hz band is shown by its usual name, 63 Hz.
    CorrectionSpinEdits[k]->setToolTip(QString::number(CorrectionCentres[k] == 62.5 ? 63 : CorrectionCentres[k]) + " Hz");
    CorrRow->addWidget(CorrectionSpinEdits[k]);
  }
  SweepLayout->addRow(QStringLiteral("Corrections [dB]"), CorrRow);
  CorrectionFromIRButton = new QPushButton(QStringLiteral("Calculate from impulse response"));
  ResetCorrectionButton = new QPushButton(QStringLiteral("Reset"));
  auto* CorrButtons = new QHBoxLayout;
  CorrButtons->addWidget(CorrectionFromIRButton);
  CorrButtons->addWidget(ResetCorrectionButton);
  SweepLayout->addRow(CorrButtons);
  SuggestedLabel = new QLabel;
  SweepLayout->addRow(SuggestedLabel);
  SweepDurationSpinEdit = IntSpin(500, 80000, 50);
  // Its limits fit the sweep duration's: the highest value, 80000, is one the duration can reach,
  // and the duration's lowest, 500, is one this field can take. The two handlers below that make
  // one follow the other depend on that.
  SilenceBeforeSpinEdit = IntSpin(10, 80000, 50);
  EscapeTimeSpinEdit = IntSpin(10, 10000, 50);
  SilenceAfterSpinEdit = IntSpin(500, 100000, 50);
  SweepLayout->addRow(QStringLiteral("Sweep duration [ms]"), SweepDurationSpinEdit);
  SweepLayout->addRow(QStringLiteral("Silence before [ms]"), SilenceBeforeSpinEdit);
  SweepLayout->addRow(QStringLiteral("Escape time [ms]"), EscapeTimeSpinEdit);
  SweepLayout->addRow(QStringLiteral("Impulse response length/silence after [ms]"), SilenceAfterSpinEdit);
  Right->addWidget(Sweep);

  auto* Conditions = new QGroupBox(QStringLiteral("Measurement conditions"));
  auto* CondLayout = new QFormLayout(Conditions);
  TemperatureSpinEdit = new QDoubleSpinBox;
  TemperatureSpinEdit->setRange(-1000, 1000);
  TemperatureSpinEdit->setDecimals(2);
  FahrenheitLabel = new QLabel;
  auto* TempRow = new QHBoxLayout;
  TempRow->addWidget(TemperatureSpinEdit);
  TempRow->addWidget(FahrenheitLabel);
  CondLayout->addRow(QStringLiteral("Temperature [°C]"), TempRow);
  HumiditySpinEdit = new QDoubleSpinBox;
  HumiditySpinEdit->setRange(0, 100);
  HumiditySpinEdit->setDecimals(2);
  CondLayout->addRow(QStringLiteral("Relative humidity [%]"), HumiditySpinEdit);
  AirConditionsCheckBox = new QCheckBox(QStringLiteral("Air conditions defined at measurement"));
  CondLayout->addRow(AirConditionsCheckBox);
  Right->addWidget(Conditions);
  Right->addStretch(1);

  // Both timers are only set up here, not started. SignalTimer repeats until it is stopped,
  // CancelMeasurementTimer fires once for each start.
  SignalTimer = new QTimer(this);
  SignalTimer->setInterval(200);
  CancelMeasurementTimer = new QTimer(this);
  CancelMeasurementTimer->setInterval(100);
  CancelMeasurementTimer->setSingleShot(true);

  connect(SignalTimer, &QTimer::timeout, this, &TSweepForm::SignalTimerTimer);
  connect(CancelMeasurementTimer, &QTimer::timeout, this, &TSweepForm::CancelMeasurementTimerTimer);
  connect(TestButton, &QPushButton::clicked, this, &TSweepForm::TestButtonClick);
  connect(StartButton, &QPushButton::clicked, this, &TSweepForm::StartButtonClick);
  connect(StopButton, &QPushButton::clicked, this, &TSweepForm::StopButtonClick);
  connect(MinusThreeDbButton, &QPushButton::clicked, this, &TSweepForm::MinusThreeDbClick);
  // The activated signal comes from a user's choice alone, so refilling the device list from code
  // does not run the change handler.
  connect(InputDeviceComboBox, &QComboBox::activated, this, [this] { InputDeviceComboBoxChange(); });
  connect(OutputDeviceComboBox, &QComboBox::activated, this, [this] { OutputDeviceComboBoxChange(); });
  // Unlike activated, currentIndexChanged also fires when code fills the list or sets its index.
  connect(InputTypeComboBox, &QComboBox::currentIndexChanged, this, [this] { InputTypeComboBoxChange(); });
  connect(NInputChannelsSpinEdit, &QSpinBox::valueChanged, this, [this] {
    if (!FUpdating) SetupLevelMeters();
  });
  connect(CalibrationFileComboBox, &QComboBox::activated, this, [this] { CalibrationFileComboBoxChange(); });
  // One handler serves both lists; Filter is captured by value, because the loop variable is gone
  // when the signal comes.
  for (QComboBox* Filter : {InPutFilterComboBox, OutPutFilterComboBox})
    connect(Filter, &QComboBox::activated, this, [this, Filter] {
      (Filter == InPutFilterComboBox ? SetupStrings.WaveInDeviceInverseFilter
                                     : SetupStrings.WaveOutDeviceInverseFilter) =
          Filter->currentText().toStdString();
      // Written at once, after the name is in the setup strings, so the choice is in the file even
      // if the window is never closed in the normal way.
      WriteSetupFile();
      CalibrationFileComboBoxChange();
    });
  // The output level follows the handle while it is being dragged.
  connect(OutputLevelSlider, &QSlider::valueChanged, this, [this] { ApplySliderVolume(true); });
  // The input level is applied when the handle is let go. The next connection covers wheel, keys
  // and code, where no handle is down, and skips the values in between during a drag.
  connect(InputLevelSlider, &QSlider::sliderReleased, this, [this] { ApplySliderVolume(false); });
  connect(InputLevelSlider, &QSlider::valueChanged, this, [this] {
    if (!InputLevelSlider->isSliderDown()) ApplySliderVolume(false);
  });
  connect(RangePresetComboBox, &QComboBox::currentIndexChanged, this, [this] { RangePresetChange(); });
  connect(LowFreqComboBox, &QComboBox::currentIndexChanged, this, [this] { BandChange(); });
  connect(HighFreqComboBox, &QComboBox::currentIndexChanged, this, [this] { BandChange(); });
  connect(SlopePresetComboBox, &QComboBox::currentIndexChanged, this, [this] { SlopeChange(); });
  connect(SlopeSpinEdit, &QDoubleSpinBox::valueChanged, this, [this] {
    // Slopes steeper than 4 dB per octave either way are marked: 4.0 stays plain, 4.5 and -4.5
    // turn yellow. The colour follows the value even while FUpdating is set; the power ratio does
    // not.
    SlopeSpinEdit->setStyleSheet(std::fabs(SlopeSpinEdit->value()) > 4 ? "background-color: yellow;" : "");
    if (!FUpdating) CalculatePowerRatio();
  });
  for (QSpinBox* C : CorrectionSpinEdits)
    connect(C, &QSpinBox::valueChanged, this, [this] {
      if (!FUpdating) UpdateSuggestedTime();
    });
  connect(CorrectionFromIRButton, &QPushButton::clicked, this, [this] { CorrectionFromIRButtonClick(); });
  connect(ResetCorrectionButton, &QPushButton::clicked, this, [this] {
    // Without the flag, each field that changes would start its own update of the suggested time.
    // This way there is one, after all eight are 0.
    FUpdating = true;
    for (QSpinBox* C : CorrectionSpinEdits) C->setValue(0);
    FUpdating = false;
    UpdateSuggestedTime();
  });
  // This and the next handler keep the silence before the sweep no longer than the sweep. With
  // both at 1000, a duration of 800 pulls the silence to 800; its handler then finds 800 not below
  // 800 and the exchange ends. A silence of 2000 would raise the duration to 2000 instead.
  connect(SweepDurationSpinEdit, &QSpinBox::valueChanged, this, [this](int V) {
    if (SilenceBeforeSpinEdit->value() > V) SilenceBeforeSpinEdit->setValue(V);
  });
  connect(SilenceBeforeSpinEdit, &QSpinBox::valueChanged, this, [this](int V) {
    if (SweepDurationSpinEdit->value() < V) SweepDurationSpinEdit->setValue(V);
  });
  connect(TemperatureSpinEdit, &QDoubleSpinBox::valueChanged, this, [this](double T) {
    // T is a double, so 9 / 5 loses nothing: 20 gives 68.00.
    FahrenheitLabel->setText(QString::fromStdString(fmt::format("({:.2f}°F)", T * 9 / 5 + 32)));
  });
  for (QPushButton* B : {InputSetupButton, OutputSetupButton})
    connect(B, &QPushButton::clicked, this, [] {
      // The sound server's own mixer window stands in for the system's sound settings.
      const QString Program = QStandardPaths::findExecutable(QStringLiteral("pavucontrol"));
      // The path is empty when the program is not installed, and startDetached returns false when
      // it cannot be started; both cases end in the same message. A started mixer runs on
      // independently of this program.
      if (Program.isEmpty() || !QProcess::startDetached(Program, {}))
        ShowMessageDlg("Failed to launch sound control/recording devices.", TMsgDlgType::mtError, mbOK);
    });
  // The temperature field already starts at 0, so no change signal has come to fill this label.
  FahrenheitLabel->setText(QStringLiteral("(32.00°F)"));
}

}  // namespace telvo
