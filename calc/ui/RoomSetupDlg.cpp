/*
 * Builds the window in which the user edits the shared RoomSetup record, and keeps one copy of it
 * open at a time. Values go from RoomSetup into the controls through TransferToForm and come back
 * through FormRecord. The record itself is not written while the user edits; that is left to the
 * commit started from closeEvent. Suggestions, noise curves and quick-estimate results change only
 * the controls. FLoading is raised while code fills several controls, so that their change signals
 * do not act on a half-filled form. After such a fill the colours and totals that depend on it
 * have to be refreshed explicitly.
 */
#include "calc/ui/RoomSetupDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QCategoryAxis>
#include <QValueAxis>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>

#include "calc/InteriorExterior.h"
#include "calc/Readpck.h"
#include "calc/RoomSetupEdit.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "core/ui/UiHelpers.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "setup/GUIColors.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

// The attention colour is the user's first interface colour (set-up, user-interface colours).
QColor AttentionColor() { return ToQColor(GUIColors.InfoFont); }
// Used for the oblique Lambert mark instead of the user's attention colour. The yellow below is
// for a late ray count that is marked, but not at the attention level.
const QColor PureRed(255, 0, 0);
const QColor BelowSuggestionColor(255, 255, 0);

// The range also binds values set by code: a number outside it is silently moved to the nearest
// limit, and FormRecord then reads back the limited number. The box has no parent until a layout
// adopts it.
QSpinBox* IntEdit(int Min, int Max, int Step = 1) {
  auto* E = new QSpinBox;
  E->setRange(Min, Max);
  E->setSingleStep(Step);
  return E;
}

// The decimals are set first because the spin box rounds its limits, and later its values, to the
// decimals in force. With 3 decimals a step of 0.001 works; with the default of 2 it would be
// lost.
QDoubleSpinBox* FloatEdit(double Min, double Max, int Decimals, double Step) {
  auto* E = new QDoubleSpinBox;
  E->setDecimals(Decimals);
  E->setRange(Min, Max);
  E->setSingleStep(Step);
  return E;
}

// Paints a control in the attention colour or puts it back to normal. Both cases write the same
// palette roles, so a later call with Attention false fully undoes an earlier mark. Base, Button
// and Window are all set because edits, combo boxes and group boxes take their background from
// different roles.
void Mark(QWidget* W, bool Attention, const QColor& Normal = Qt::white,
          const QColor& Colour = AttentionColor()) {
  QPalette P = W->palette();
  const QColor C = Attention ? Colour : Normal;
  P.setColor(QPalette::Base, C);
  P.setColor(QPalette::Button, C);
  P.setColor(QPalette::Window, C);
  // The value stays readable on whatever colour the user chose.
  const TColor Back = static_cast<TColor>(C.red() | (C.green() << 8) | (C.blue() << 16));
  // Back holds red in the lowest byte, so yellow (255, 255, 0) becomes 0x00FFFF before the
  // contrast test chooses black or white.
  const QColor Text = ContrastTextColor(Back) == clBlack ? QColor(Qt::black) : QColor(Qt::white);
  // A disabled control keeps the greyed text that tells it cannot be edited.
  for (QPalette::ColorRole Role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText}) {
    // An unmarked control gets its text colour from the application's palette and not from its
    // own, which may still hold the contrast colour of an earlier mark.
    for (QPalette::ColorGroup Group : {QPalette::Active, QPalette::Inactive})
      P.setColor(Group, Role, Attention ? Text : QApplication::palette().color(Group, Role));
    P.setColor(QPalette::Disabled, Role, QApplication::palette().color(QPalette::Disabled, Role));
  }
  W->setPalette(P);
  // Without this, a widget that does not paint its own background, such as a check box, would not
  // show the colour.
  W->setAutoFillBackground(true);
}

// The position in this list is stored in the record by a cast to TScatterBandOption, for both late
// and early rays. Items must therefore keep the order of that enumeration.
QStringList ScatterBandItems() {
  return {"1 Band - Central", "2 bands - low and high", "4 bands", "8 bands"};
}

// Puts widgets side by side as one field of a form layout. The layout hands them to the new widget
// as children, and the stretch at the end keeps them together at the left.
QWidget* Row(std::initializer_list<QWidget*> Widgets) {
  auto* W = new QWidget;
  auto* L = new QHBoxLayout(W);
  L->setContentsMargins(0, 0, 0, 0);
  for (QWidget* Item : Widgets) L->addWidget(Item);
  L->addStretch();
  return W;
}

}  // namespace

// Creates all controls first, then connects them, and fills them last. TransferToForm touches
// controls of both pages, so it cannot run before both are built.
TRoomSetupTabbedNotebookDlg::TRoomSetupTabbedNotebookDlg(
    std::function<void(TRoomSetupTabbedNotebookDlg*)> AOpenQuickEstimate, QWidget* Parent)
    : QWidget(Parent), FOpenQuickEstimate(std::move(AOpenQuickEstimate)) {
  setWindowTitle("Room setup");
  auto* Tabs = new QTabWidget;
  auto* Top = new QVBoxLayout(this);
  Top->addWidget(Tabs);

  // ---- page 1
  auto* Page1 = new QWidget;
  auto* P1 = new QGridLayout(Page1);
  Tabs->addTab(Page1, "Calculation parameters");

  auto* SuggestGroup = new QGroupBox("Let TELVO suggest calculation setup for point responses");
  SurveyButton = new QPushButton("Survey");
  PrecisionButton = new QPushButton("Precision");
  EngineeringButton = new QPushButton("Engineering");
  auto* SL = new QHBoxLayout(SuggestGroup);
  SL->addWidget(SurveyButton);
  SL->addWidget(PrecisionButton);
  SL->addWidget(EngineeringButton);
  P1->addWidget(SuggestGroup, 0, 0);

  auto* General = new QGroupBox("General settings");
  auto* GL = new QFormLayout(General);
  // The limits of 50 and 200000 ms also apply to a length that comes from the quick estimate.
  ImpLengthAdvSpinEdit = IntEdit(50, 200000, 5);
  QuickEstimateButton = new QToolButton;
  QuickEstimateButton->setText("T?");
  QuickEstimateButton->setToolTip("Suggest impulse response length using Quick Estimate ");
  UpdatedByQuickLabel = new QLabel("(Updated by Quick Estimate)");
  // Its room is kept while hidden, so that showing it does not push the page's captions aside.
  QSizePolicy KeepRoom = UpdatedByQuickLabel->sizePolicy();
  KeepRoom.setRetainSizeWhenHidden(true);
  UpdatedByQuickLabel->setSizePolicy(KeepRoom);
  UpdatedByQuickLabel->hide();
  GL->addRow("Impulse Response Length",
             Row({ImpLengthAdvSpinEdit, new QLabel("ms"), QuickEstimateButton,
                  UpdatedByQuickLabel}));
  NumberOfRaysAdvSpinEdit = IntEdit(1, INT_MAX);
  SurgestLateLabel = new QLabel;
  GL->addRow("Number of late rays", Row({NumberOfRaysAdvSpinEdit, SurgestLateLabel}));
  RayLossInPercentAllowedAdvSpinEdit = FloatEdit(0, 100, 0, 1);
  GL->addRow("Ray loss allowed",
             Row({RayLossInPercentAllowedAdvSpinEdit,
                  new QLabel("% (use 100% for outdoor modelling)")}));
  P1->addWidget(General, 1, 0);

  auto* Single = new QGroupBox("Single point response");
  auto* SPL = new QFormLayout(Single);
  UpperLowFrequencyComboBox = new QComboBox;
  UpperLowFrequencyComboBox->addItem("Calculation disabled");
  // The item index is the stored value: 0 is disabled, 1 to 8 are the octave bands and 9 is
  // Schroeder. Inserting an item would change the meaning of stored set-ups.
  for (int B = 1; B <= 8; ++B)
    UpperLowFrequencyComboBox->addItem(QString::number(OctaveBandFrequencies[B]) + " Hz octave");
  UpperLowFrequencyComboBox->addItem("Schroeder");
  SPL->addRow("Detailed spectrum limit", UpperLowFrequencyComboBox);
  P1->addWidget(Single, 2, 0);

  auto* Specialist = new QGroupBox("Specialist settings");
  auto* SpL = new QFormLayout(Specialist);
  SpL->addRow(new QLabel("Select calculation methods"));
  AbsorptionMethodTypeComboBox = new QComboBox;
  // The index is stored as AngularAbsorptionMethod, so the order of these items is fixed.
  AbsorptionMethodTypeComboBox->addItems({"Disabled", "All materials", "Soft materials only"});
  SpL->addRow("Angular absorption", AbsorptionMethodTypeComboBox);
  ScreenDiffractionCheckBox = new QCheckBox("Screen diffraction ");
  SpL->addRow(ScreenDiffractionCheckBox);
  auto* Scatter = new QGroupBox("Scattering methods");
  auto* ScL = new QFormLayout(Scatter);
  UniformScatterAdvSpinEdit = FloatEdit(0, 1, 2, 0.01);
  ScL->addRow("Reflection scattering coefficients >",
              Row({UniformScatterAdvSpinEdit,
                   new QLabel("handled as uniform scatter (below as Lambert scatter)")}));
  ObliqueLambertCheckBox = new QCheckBox("Oblique Lambert");
  ScL->addRow(ObliqueLambertCheckBox);
  DiffusionBox = new QGroupBox("Surface scattering");
  // A button group is no widget and no layout adopts it, so the dialog is given as its parent to
  // own it.
  DiffusionRadioGroup = new QButtonGroup(this);
  auto* DL = new QHBoxLayout(DiffusionBox);
  int Id = 0;
  // The ids 0, 1 and 2 are the stored DiffusionMethod values. Id 1, "Actual", is the one choice
  // for which oblique Lambert can be edited.
  for (const char* Caption : {"None (s=0)", "Actual", "Full scatter (S=1)"}) {
    auto* B = new QRadioButton(Caption);
    DiffusionRadioGroup->addButton(B, Id++);
    DL->addWidget(B);
  }
  ScL->addRow(DiffusionBox);
  auto* Reflection = new QGroupBox("Reflection based scatter");
  auto* RL = new QFormLayout(Reflection);
  DiffractionSurfacesComboBox = new QComboBox;
  DiffractionSurfacesComboBox->addItems({"Disabled", "Enabled"});
  RL->addRow(DiffractionSurfacesComboBox);
  KeyDiffractionFreqAdvSpinEdit = IntEdit(63, 8000);
  RL->addRow("Key diffraction frequency", Row({KeyDiffractionFreqAdvSpinEdit, new QLabel("Hz")}));
  // The two lengths on this page are shown in the user's unit. A negative number of decimals is
  // raised to 0, which the spin boxes need.
  const int LengthDecimals = std::max(0, static_cast<int>(DimensionDecimals()));
  const QString Unit = QString::fromStdString(GetLongDimensionUnitName());
  InteriorAdvSpinEdit = FloatEdit(0, 20, LengthDecimals, 0.01);
  RL->addRow("Interior margin", Row({InteriorAdvSpinEdit, new QLabel(Unit)}));
  ScL->addRow(Reflection);
  SpL->addRow(Scatter);
  // Spans rows 0 to 3 of the right column, beside the four groups at the left. The early
  // reflections group then takes row 4 across both columns, so a new group at the left means
  // changing both.
  P1->addWidget(Specialist, 0, 1, 4, 1);

  auto* Details = new QGroupBox("Impulse response details");
  auto* DeL = new QFormLayout(Details);
  MaxRefleAdvSpinEdit = IntEdit(0, 10000);
  DeL->addRow("Max. reflection order", MaxRefleAdvSpinEdit);
  HistogramTimeStepAdvSpinEdit = FloatEdit(0.1, 50, 1, 0.1);
  DeL->addRow("Impulse response resolution",
              Row({HistogramTimeStepAdvSpinEdit, new QLabel("ms")}));
  MinReceiverWallDistanceAdvSpinEdit = FloatEdit(0.1, 50, LengthDecimals, 0.1);
  DeL->addRow("Min. distance to walls",
              Row({MinReceiverWallDistanceAdvSpinEdit, new QLabel(Unit)}));
  LateRaysScatterBandsComboBox = new QComboBox;
  LateRaysScatterBandsComboBox->addItems(ScatterBandItems());
  DeL->addRow("Late rays scatter bands", LateRaysScatterBandsComboBox);
  P1->addWidget(Details, 3, 0);

  auto* Early = new QGroupBox("Early reflections ");
  auto* EL = new QFormLayout(Early);
  TrOrderAdvSpinEdit = IntEdit(0, 10);
  EL->addRow("Transition Order", TrOrderAdvSpinEdit);
  NumberOfEarlyRaysCheckBox = new QCheckBox("Manual number of early  rays");
  NumberOfIMSRaysAdvSpinEdit = IntEdit(0, INT_MAX);
  EL->addRow(NumberOfEarlyRaysCheckBox, NumberOfIMSRaysAdvSpinEdit);
  NEarlyScatterRaysAdvSpinEdit = IntEdit(0, 1000000, 10);
  EL->addRow("Number of early scatter rays (per image source)", NEarlyScatterRaysAdvSpinEdit);
  EarlyRaysScatterBandsComboBox = new QComboBox;
  EarlyRaysScatterBandsComboBox->addItems(ScatterBandItems());
  EL->addRow("Early rays scatter bands", EarlyRaysScatterBandsComboBox);
  P1->addWidget(Early, 4, 0, 1, 2);

  // ---- page 2
  auto* Page2 = new QWidget;
  auto* P2 = new QGridLayout(Page2);
  Tabs->addTab(Page2, "Air conditions/STI parameters/model check");
  auto* Check = new QGroupBox("Model check");
  auto* CL = new QFormLayout(Check);
  MaxWarpAdvSpinEdit = FloatEdit(0, 0.2, 3, 0.001);
  CL->addRow("Max accept. Warp", Row({MaxWarpAdvSpinEdit, new QLabel("m")}));
  MaxWallOverLapAdvSpinEdit = FloatEdit(0, 0.2, 3, 0.001);
  CL->addRow("Max accept. wall overlap", Row({MaxWallOverLapAdvSpinEdit, new QLabel("m")}));
  P2->addWidget(Check, 0, 0);

  auto* Air = new QGroupBox("Air conditions");
  auto* AL = new QVBoxLayout(Air);
  DisableAirCAbsorptionCheckBox = new QCheckBox("Disable air absorption");
  AL->addWidget(DisableAirCAbsorptionCheckBox);
  AirPanel = new QWidget;
  auto* APL = new QFormLayout(AirPanel);
  TemperatureAdvSpinEdit = FloatEdit(-1000, 1000, 2, 0.1);
  FarenheitLabel = new QLabel;
  APL->addRow("Temperature", Row({TemperatureAdvSpinEdit, new QLabel("°C"), FarenheitLabel}));
  RHAdvSpinEdit = FloatEdit(0, 100, 2, 1);
  APL->addRow("Relative humidity", Row({RHAdvSpinEdit, new QLabel("%")}));
  AL->addWidget(AirPanel);
  P2->addWidget(Air, 1, 0);

  auto* Noise = new QGroupBox(
      "Background Noise for STI, U(nn) etc. (only 125-8000 Hz for STI calculations)");
  auto* NL = new QGridLayout(Noise);
  // Bands count from 1 in the record and the frequency table, but the array of edits counts from
  // 0, hence B - 1 here and wherever these edits are used.
  for (int B = 1; B <= 8; ++B) {
    NL->addWidget(new QLabel("Noise at " + QString::number(OctaveBandFrequencies[B]) +
                             " Hz octave band"),
                  B - 1, 0);
    auto* E = FloatEdit(-999.9, 200, 1, 1);
    BackGroundNoiseAdvSpinEdit[B - 1] = E;
    NL->addWidget(E, B - 1, 1);
    NL->addWidget(new QLabel("dB"), B - 1, 2);
    // This signal comes when the user finishes an entry, not when code calls setValue. Code that
    // fills the noise edits must therefore call CalcSTIPower itself.
    connect(E, &QDoubleSpinBox::editingFinished, this, [this] { CalcSTIPower(); });
  }
  TotaldBLabel = new QLabel;
  dBALabel = new QLabel;
  NL->addWidget(new QLabel("Total levels"), 8, 0);
  NL->addWidget(TotaldBLabel, 8, 1);
  NL->addWidget(new QLabel("Linear"), 8, 2);
  NL->addWidget(dBALabel, 9, 1);
  NL->addWidget(new QLabel("A-weighted"), 9, 2);
  FNoiseChart = new QChart;
  FNoiseChart->legend()->hide();
  FNoiseSeries = new QLineSeries;
  FNoiseChart->addSeries(FNoiseSeries);
  auto* XAxis = new QCategoryAxis;
  XAxis->setTitleText("Frequency (Hz)");
  XAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  // The band number is the x value and the frequency only its label, so the octaves stand at equal
  // distances. CalcSTIPower plots its points with the same numbers.
  for (int B = 1; B <= 8; ++B) XAxis->append(QString::number(OctaveBandFrequencies[B]), B);
  XAxis->setRange(1, 8);
  auto* YAxis = new QValueAxis;
  YAxis->setTitleText("SPL(dB)");
  FNoiseChart->addAxis(XAxis, Qt::AlignBottom);
  FNoiseChart->addAxis(YAxis, Qt::AlignLeft);
  // A series can be attached only to axes that already belong to its chart, so this follows the
  // two addAxis calls.
  FNoiseSeries->attachAxis(XAxis);
  FNoiseSeries->attachAxis(YAxis);
  auto* ChartView = new QChartView(FNoiseChart);
  // Wide enough that the eight band frequencies stand whole under their points.
  ChartView->setMinimumSize(420, 220);
  FNoiseChart->setMargins(QMargins(4, 4, 4, 4));
  // The rows keep their heights beside the chart; the height left over goes below them.
  NL->addWidget(ChartView, 0, 3, 11, 1);
  NL->setColumnStretch(3, 1);
  NL->setRowStretch(10, 1);
  NCCurveComboBox = new QComboBox;
  for (int I = 0; I < NCCurveCount; ++I)
    NCCurveComboBox->addItem(QString::fromStdString(NCCurveName(I)));
  auto* ApplyNC = new QPushButton("Apply NC curve");
  ApplyNC->setObjectName("ApplyNC");
  auto* NCRow = new QHBoxLayout;
  NCRow->addWidget(NCCurveComboBox);
  NCRow->addWidget(ApplyNC);
  // Each button adds its signed step through NCAdjust; the caption also serves as the object name
  // by which the button can be found.
  for (auto [Caption, Step] : {std::pair{"+1 dB", 1.0f}, std::pair{"-1 dB", -1.0f},
                               std::pair{"+0.1 dB", 0.1f}, std::pair{"-0.1 dB", -0.1f}}) {
    auto* B = new QPushButton(Caption);
    B->setObjectName(Caption);
    connect(B, &QPushButton::clicked, this, [this, S = Step] { NCAdjust(S); });
    NCRow->addWidget(B);
  }
  NL->addLayout(NCRow, 11, 0, 1, 4);
  P2->addWidget(Noise, 0, 1, 2, 1);
  connect(ApplyNC, &QPushButton::clicked, this, [this] { NCApplyClick(); });

  // ---- behaviour
  connect(SurveyButton, &QPushButton::clicked, this, [this] { Suggest(0); });
  connect(PrecisionButton, &QPushButton::clicked, this, [this] { Suggest(1); });
  connect(EngineeringButton, &QPushButton::clicked, this, [this] { Suggest(2); });
  connect(QuickEstimateButton, &QAbstractButton::clicked, this, [this] { SpeedButton1Click(); });
  // The note stays only while the shown length is the one from the quick estimate.
  // QuickEstimateLength sets the length with FLoading raised, so its own change does not remove
  // the note.
  auto HideUpdated = [this] {
    if (!FLoading) UpdatedByQuickLabel->hide();
  };
  connect(ImpLengthAdvSpinEdit, &QSpinBox::valueChanged, this, HideUpdated);
  connect(RayLossInPercentAllowedAdvSpinEdit, &QDoubleSpinBox::valueChanged, this, HideUpdated);
  // idClicked reports user clicks only. Checking a button from TransferToForm or Suggest does not
  // run DiffusionChanged, which could overwrite the number of early scatter rays just loaded.
  connect(DiffusionRadioGroup, &QButtonGroup::idClicked, this, [this] { DiffusionChanged(); });
  connect(NumberOfEarlyRaysCheckBox, &QCheckBox::clicked, this,
          [this] { SetEarlyRaysFromCheckBox(); });
  // The suggested number of early rays depends on the transition order, so a new order has to
  // renew it unless the number is manual.
  connect(TrOrderAdvSpinEdit, &QSpinBox::valueChanged, this, [this] {
    if (!FLoading) SetEarlyRaysFromCheckBox();
  });
  connect(DisableAirCAbsorptionCheckBox, &QCheckBox::toggled, AirPanel, &QWidget::setHidden);
  // For example, 20 °C gives 20 * 9 / 5 + 32 = 68 °F. The label is display only; the record keeps
  // the Celsius value.
  connect(TemperatureAdvSpinEdit, &QDoubleSpinBox::valueChanged, this, [this](double C) {
    FarenheitLabel->setText(QStringLiteral("(") +
                            QString::fromStdString(FloatToStrFixed(2, C * 9 / 5 + 32)) +
                            QStringLiteral("°F)"));
  });
  // SetRedColor reads the whole form, so it is held back during a fill and called once at the end
  // instead.
  auto Recolour = [this] {
    if (!FLoading) SetRedColor();
  };
  for (QSpinBox* E : {NumberOfRaysAdvSpinEdit, KeyDiffractionFreqAdvSpinEdit, MaxRefleAdvSpinEdit,
                      TrOrderAdvSpinEdit, NumberOfIMSRaysAdvSpinEdit,
                      NEarlyScatterRaysAdvSpinEdit})
    connect(E, &QSpinBox::valueChanged, this, Recolour);
  connect(HistogramTimeStepAdvSpinEdit, &QDoubleSpinBox::valueChanged, this, Recolour);
  connect(ScreenDiffractionCheckBox, &QCheckBox::toggled, this, Recolour);
  connect(ObliqueLambertCheckBox, &QCheckBox::toggled, this, Recolour);
  connect(DiffractionSurfacesComboBox, &QComboBox::currentIndexChanged, this, Recolour);

  TransferToForm();
}

// Shows the stored set-up in the controls, replacing whatever was edited there. Without a
// RoomSetup the controls keep their present contents.
void TRoomSetupTabbedNotebookDlg::TransferToForm() {
  if (RoomSetup == nullptr) return;
  const TRoomSetupRecord& R = *RoomSetup;
  FLoading = true;
  SurgestLateLabel->setText("(Recom. " + QString::number(SuggestedNumberOfLateRays()) + ")");
  ImpLengthAdvSpinEdit->setValue(R.ImpulseResponseLength);
  NumberOfRaysAdvSpinEdit->setValue(R.NumberOfRays);
  RayLossInPercentAllowedAdvSpinEdit->setValue(R.RayLossAllowed);
  // Stored choices are limited to the items that exist, so a value of 12 selects item 9. Otherwise
  // the combo box would end up with no selection, and FormRecord would read -1.
  UpperLowFrequencyComboBox->setCurrentIndex(std::clamp(R.DetailedSpectrumLimit, 0, 9));
  AbsorptionMethodTypeComboBox->setCurrentIndex(std::min<int>(R.AngularAbsorptionMethod, 2));
  ScreenDiffractionCheckBox->setChecked(R.ScreenDiffraction);
  UniformScatterAdvSpinEdit->setValue(R.UniformScatterLimit);
  ObliqueLambertCheckBox->setChecked(R.ObliqueLambert);
  if (auto* B = DiffusionRadioGroup->button(std::min<int>(R.DiffusionMethod, 2)))
    B->setChecked(true);
  ObliqueLambertCheckBox->setEnabled(R.DiffusionMethod == 1);
  DiffractionSurfacesComboBox->setCurrentIndex(std::min<int>(R.DiffractionSurfaces, 1));
  KeyDiffractionFreqAdvSpinEdit->setValue(R.KeyDiffractionFrequency);
  // The shown margin is rounded to the user's unit; FormRecord passes it to AcceptUserLengthS so
  // that this rounding alone does not change the stored value.
  InteriorAdvSpinEdit->setValue(RoundToUserUnits(R.InteriorMargin));
  MaxRefleAdvSpinEdit->setValue(R.MaxReflectionOrder);
  HistogramTimeStepAdvSpinEdit->setValue(R.ImpulseResponseResolution);
  MinReceiverWallDistanceAdvSpinEdit->setValue(RoundToUserUnits(R.MinReceiverWallDistance));
  LateRaysScatterBandsComboBox->setCurrentIndex(static_cast<int>(R.LateRaysScatterBands));
  // Setting the order before the check box is harmless because FLoading keeps
  // SetEarlyRaysFromCheckBox from running with the old check state.
  TrOrderAdvSpinEdit->setValue(R.TransitionOrder);
  NumberOfEarlyRaysCheckBox->setChecked(R.ManualNumberOfEarlyRays);
  NumberOfIMSRaysAdvSpinEdit->setEnabled(R.ManualNumberOfEarlyRays);
  // With an automatic number the stored one is ignored and the suggestion for the stored
  // transition order is shown. FormRecord later returns that shown number.
  NumberOfIMSRaysAdvSpinEdit->setValue(R.ManualNumberOfEarlyRays
                                           ? R.NumberOfEarlyRays
                                           : SuggestedNumberOfEarlyRays(R.TransitionOrder));
  NEarlyScatterRaysAdvSpinEdit->setValue(R.NumberOfEarlyScatterRays);
  EarlyRaysScatterBandsComboBox->setCurrentIndex(static_cast<int>(R.EarlyRaysScatterBands));
  MaxWarpAdvSpinEdit->setValue(R.MaxWarp);
  MaxWallOverLapAdvSpinEdit->setValue(R.MaxWallOverlap);
  DisableAirCAbsorptionCheckBox->setChecked(R.DisableAirAbsorption);
  // Set explicitly because toggled is not emitted when the check box already had the loaded state.
  AirPanel->setHidden(R.DisableAirAbsorption);
  TemperatureAdvSpinEdit->setValue(R.Temperature);
  RHAdvSpinEdit->setValue(R.RelativeHumidity);
  for (int B = 1; B <= 8; ++B) BackGroundNoiseAdvSpinEdit[B - 1]->setValue(R.BackgroundNoise[B]);
  // Lowered before the two refreshes below, which run once on the complete form.
  FLoading = false;
  CalcSTIPower();
  SetRedColor();
}

// Collects the form into a new record and leaves RoomSetup untouched. It starts from a copy of
// RoomSetup so that fields without a control here keep their stored values; without a RoomSetup it
// starts from the defaults. A new control needs a line both here and in TransferToForm.
TRoomSetupRecord TRoomSetupTabbedNotebookDlg::FormRecord() const {
  TRoomSetupRecord R = RoomSetup != nullptr ? *RoomSetup : TRoomSetupRecord{};
  R.ImpulseResponseLength = ImpLengthAdvSpinEdit->value();
  R.NumberOfRays = NumberOfRaysAdvSpinEdit->value();
  R.RayLossAllowed = static_cast<float>(RayLossInPercentAllowedAdvSpinEdit->value());
  R.DetailedSpectrumLimit = UpperLowFrequencyComboBox->currentIndex();
  R.AngularAbsorptionMethod = static_cast<uint8_t>(AbsorptionMethodTypeComboBox->currentIndex());
  R.ScreenDiffraction = ScreenDiffractionCheckBox->isChecked();
  R.UniformScatterLimit = static_cast<float>(UniformScatterAdvSpinEdit->value());
  R.ObliqueLambert = ObliqueLambertCheckBox->isChecked();
  // checkedId is -1 when no button is checked, which would become 255 in the unsigned byte; it is
  // stored as 0 instead.
  R.DiffusionMethod = static_cast<uint8_t>(std::max(0, DiffusionRadioGroup->checkedId()));
  R.DiffractionSurfaces = static_cast<uint8_t>(DiffractionSurfacesComboBox->currentIndex());
  R.KeyDiffractionFrequency = KeyDiffractionFreqAdvSpinEdit->value();
  // An unchanged shown length keeps the stored value's full precision.
  AcceptUserLengthS(R.InteriorMargin, InteriorAdvSpinEdit->value());
  R.MaxReflectionOrder = MaxRefleAdvSpinEdit->value();
  R.ImpulseResponseResolution = static_cast<float>(HistogramTimeStepAdvSpinEdit->value());
  AcceptUserLengthS(R.MinReceiverWallDistance, MinReceiverWallDistanceAdvSpinEdit->value());
  R.LateRaysScatterBands =
      static_cast<TScatterBandOption>(LateRaysScatterBandsComboBox->currentIndex());
  R.TransitionOrder = TrOrderAdvSpinEdit->value();
  R.ManualNumberOfEarlyRays = NumberOfEarlyRaysCheckBox->isChecked();
  R.NumberOfEarlyRays = NumberOfIMSRaysAdvSpinEdit->value();
  R.NumberOfEarlyScatterRays = NEarlyScatterRaysAdvSpinEdit->value();
  R.EarlyRaysScatterBands =
      static_cast<TScatterBandOption>(EarlyRaysScatterBandsComboBox->currentIndex());
  R.MaxWarp = static_cast<float>(MaxWarpAdvSpinEdit->value());
  R.MaxWallOverlap = static_cast<float>(MaxWallOverLapAdvSpinEdit->value());
  R.DisableAirAbsorption = DisableAirCAbsorptionCheckBox->isChecked();
  R.Temperature = static_cast<float>(TemperatureAdvSpinEdit->value());
  R.RelativeHumidity = static_cast<float>(RHAdvSpinEdit->value());
  for (int B = 1; B <= 8; ++B) R.BackgroundNoise[B] = BackGroundNoiseAdvSpinEdit[B - 1]->value();
  return R;
}

// Recolours the controls from the current form contents, not from the stored record.
// SetupAttentionMarks decides which values stand out, given the suggested ray counts; this method
// only translates its marks into colours.
void TRoomSetupTabbedNotebookDlg::SetRedColor() {
  const TRoomSetupRecord R = FormRecord();
  const TSetupMarks M =
      SetupAttentionMarks(R, SuggestedNumberOfLateRays(), SuggestedNumberOfEarlyRays(R.TransitionOrder));
  // The group box and the check box return to the normal button colour, since the default white of
  // the edits would stand out on the page.
  const QColor Face = palette().color(QPalette::Button);
  Mark(KeyDiffractionFreqAdvSpinEdit, M.KeyDiffractionFrequency);
  Mark(DiffusionBox, M.DiffusionMethod, Face);
  // A checked box keeps the colour it had.
  if (M.ScreenDiffraction) Mark(ScreenDiffractionCheckBox, true);
  Mark(DiffractionSurfacesComboBox, M.DiffractionSurfaces);
  Mark(ObliqueLambertCheckBox, M.ObliqueLambert, Face, PureRed);
  Mark(TrOrderAdvSpinEdit, M.TransitionOrder);
  Mark(NEarlyScatterRaysAdvSpinEdit, M.EarlyScatterRays);
  Mark(MaxRefleAdvSpinEdit, M.MaxReflectionOrder);
  Mark(HistogramTimeStepAdvSpinEdit, M.Resolution);
  // The late ray count has three states: white when normal, the user's colour at the attention
  // level, and yellow for the remaining mark.
  Mark(NumberOfRaysAdvSpinEdit, M.LateRays != TSetupMark::Normal, Qt::white,
       M.LateRays == TSetupMark::Attention ? AttentionColor() : BelowSuggestionColor);
  Mark(NumberOfIMSRaysAdvSpinEdit, M.EarlyRays);
}

// Recomputes the total levels and redraws the noise curve from the eight edits. It must follow any
// change made to them by code.
void TRoomSetupTabbedNotebookDlg::CalcSTIPower() {
  alignas(double) TFreqArr Noise{};
  for (int B = 1; B <= 8; ++B) Noise[B] = BackGroundNoiseAdvSpinEdit[B - 1]->value();
  double Total = 0, TotalA = 0;
  BackgroundNoiseTotals(Noise, Total, TotalA);
  TotaldBLabel->setText(QString::fromStdString(FloatToStrFixed(1, Total)) + " dB");
  dBALabel->setText(QString::fromStdString(FloatToStrFixed(1, TotalA)) + " dB(A)");
  FNoiseSeries->clear();
  // Both start from the first band and not from 0, so that a curve lying wholly above or below 0
  // dB still gets a fitting axis.
  double Min = Noise[1], Max = Noise[1];
  for (int B = 1; B <= 8; ++B) {
    FNoiseSeries->append(B, Noise[B]);
    Min = std::min(Min, Noise[B]);
    Max = std::max(Max, Noise[B]);
  }
  // The axis goes out to whole tens and then 5 dB further. Levels from 23 to 47 dB give 20 - 5 =
  // 15 up to 50 + 5 = 55. A flat curve at 30 dB gives 25 to 35, so the range never shrinks to
  // nothing.
  if (auto Axes = FNoiseChart->axes(Qt::Vertical); !Axes.isEmpty())
    Axes.first()->setRange(std::floor(Min / 10) * 10 - 5, std::ceil(Max / 10) * 10 + 5);
  for (QDoubleSpinBox* E : BackGroundNoiseAdvSpinEdit) Mark(E, false);
}

// Fills the form with a suggested set-up: Kind 0 is survey, 1 precision and any other value
// engineering. It starts from the form and not from RoomSetup, so unsaved edits, such as the
// transition order, count in the suggestion.
void TRoomSetupTabbedNotebookDlg::Suggest(int Kind) {
  TRoomSetupRecord R = FormRecord();
  const TSuggestedSetup K = Kind == 0   ? TSuggestedSetup::Survey
                            : Kind == 1 ? TSuggestedSetup::Precision
                                        : TSuggestedSetup::Engineering;
  ApplySuggestedSetup(R, K, SuggestedNumberOfLateRays(),
                      SuggestedNumberOfEarlyRays(R.TransitionOrder));
  // The values set below are the ones that reach the form; a further field taken from the
  // suggestion needs its own line here. FLoading holds back the recolouring until all of them are
  // in place.
  FLoading = true;
  DiffusionRadioGroup->button(1)->setChecked(true);
  ObliqueLambertCheckBox->setEnabled(true);
  NumberOfIMSRaysAdvSpinEdit->setValue(R.NumberOfEarlyRays);
  MaxRefleAdvSpinEdit->setValue(R.MaxReflectionOrder);
  HistogramTimeStepAdvSpinEdit->setValue(R.ImpulseResponseResolution);
  NumberOfRaysAdvSpinEdit->setValue(R.NumberOfRays);
  AbsorptionMethodTypeComboBox->setCurrentIndex(R.AngularAbsorptionMethod);
  NEarlyScatterRaysAdvSpinEdit->setValue(R.NumberOfEarlyScatterRays);
  FLoading = false;
  ImpLengthAdvSpinEdit->setFocus();
  SetRedColor();
}

// Keeps the early scatter rays in step with the scattering choice. "None" sets them to 0, and
// leaving "None" gives 100, while another number is kept. So 250 rays become 0 with "None" and
// then 100 with "Actual"; the 250 is not remembered.
void TRoomSetupTabbedNotebookDlg::DiffusionChanged() {
  const int Choice = DiffusionRadioGroup->checkedId();
  ObliqueLambertCheckBox->setEnabled(Choice == 1);
  if (Choice == 0)
    NEarlyScatterRaysAdvSpinEdit->setValue(0);
  else if (NEarlyScatterRaysAdvSpinEdit->value() == 0)
    NEarlyScatterRaysAdvSpinEdit->setValue(100);
  // Needed although the ray count also triggers recolouring, because an unchanged count emits no
  // signal while the scattering method itself may need another mark.
  SetRedColor();
}

// Makes the number of early rays editable when it is manual. Otherwise the suggestion for the
// shown transition order replaces it, so a number typed earlier is lost once the box is cleared.
void TRoomSetupTabbedNotebookDlg::SetEarlyRaysFromCheckBox() {
  const bool Manual = NumberOfEarlyRaysCheckBox->isChecked();
  NumberOfIMSRaysAdvSpinEdit->setEnabled(Manual);
  if (!Manual)
    NumberOfIMSRaysAdvSpinEdit->setValue(SuggestedNumberOfEarlyRays(TrOrderAdvSpinEdit->value()));
  SetRedColor();
}

// Replaces all eight noise levels by the chosen curve. The combo box was filled in curve order, so
// its index is the curve number. The running adjustment starts again at 0, since later steps count
// from this curve.
void TRoomSetupTabbedNotebookDlg::NCApplyClick() {
  alignas(double) const TFreqArr C = NCCurve(NCCurveComboBox->currentIndex());
  for (int B = 1; B <= 8; ++B) BackGroundNoiseAdvSpinEdit[B - 1]->setValue(C[B]);
  NCAdjustment = 0;
  CalcSTIPower();
}

// Shifts the noise levels by Step dB through a copy. When AdjustNCCurve refuses the step, the user
// gets a message and the edits stay as they were.
void TRoomSetupTabbedNotebookDlg::NCAdjust(float Step) {
  alignas(double) TFreqArr Noise{};
  for (int B = 1; B <= 8; ++B) Noise[B] = BackGroundNoiseAdvSpinEdit[B - 1]->value();
  if (!AdjustNCCurve(Noise, NCAdjustment, Step)) {
    ShowMessageDlg(NCAdjustError, TMsgDlgType::mtError, mbOK);
    return;
  }
  for (int B = 1; B <= 8; ++B) BackGroundNoiseAdvSpinEdit[B - 1]->setValue(Noise[B]);
  CalcSTIPower();
}

// Asks for the quick estimate only when at least one source exists, because the estimate is run
// for a chosen source.
void TRoomSetupTabbedNotebookDlg::SpeedButton1Click() {
  if (SourceList == nullptr || SourceList->GetCount() == 0) {
    ShowMessageDlg("No sources defined, can't run \"Quick Estimate\".", TMsgDlgType::mtError,
                   mbOK);
    return;
  }
  // The opener may be empty, in which case the button does nothing further. It receives this
  // dialog as the one whose QuickEstimateLength can take the result.
  if (FOpenQuickEstimate) FOpenQuickEstimate(this);
}

// Turns the reverberation time T, in seconds, into a suggested response length and shows the note
// beside it. This changes the form only; the length is stored when the dialog's edits are
// committed.
void TRoomSetupTabbedNotebookDlg::QuickEstimateLength(float T) {
  FLoading = true;
  ImpLengthAdvSpinEdit->setValue(ImpulseLengthFromQuickEstimate(T));
  FLoading = false;
  UpdatedByQuickLabel->show();
}

// Commits the edits and returns whether the window may close. CommitRoomSetup compares the edited
// record with the stored one and calls the hooks below for questions, erasing, rebuilding and
// saving. With no RoomSetup there is nothing to commit, so closing is allowed.
bool TRoomSetupTabbedNotebookDlg::ConsistencyCheck() {
  if (RoomSetup == nullptr) return true;
  const TRoomSetupRecord Edited = FormRecord();
  TSetupCommitHooks Hooks;
  // The dialog comes to the front only when stale files are involved. Without a source list there
  // is nobody to put the question, so a fixed answer is returned without asking.
  Hooks.Ask = [this](const SetOfTFiles& Stale, const std::string& Question) {
    if (!(Stale == SetOfTFiles{})) raise();
    if (SourceList == nullptr) return 6;
    return SourceList->ConfirmOverwriteCalcAndResultFiles(Stale, 0, Question,
                                                          TconfOvrWriteFiles::confOnFileErase);
  };
  // Drops the flags in memory as well as the file, so that neither keeps describing the former
  // set-up. The flags go even when there is no source list.
  Hooks.EraseInteriorExterior = [] {
    FreeInteriorExteriorFlags();
    if (SourceList != nullptr) SourceList->EraseTelvoFiles({TFiles::InteriorExterior}, 0);
  };
  Hooks.Rebuild = [] { BuildInteriorExteriorFlags(true); };
  // The sound speed and air absorption are updated before the file is saved. Neither call takes a
  // record, so both rely on the shared set-up being current when this hook runs.
  Hooks.Save = [] {
    UpdateSoundSpeedAndAirAbsorption();
    SaveRoomSetupFile();
  };
  // Only a cancel keeps the window open; any other result lets it close.
  return CommitRoomSetup(*RoomSetup, Edited, Hooks) != mrCancel;
}

// An ignored event leaves the window open with its edits intact, so the user can go on after
// cancelling.
void TRoomSetupTabbedNotebookDlg::closeEvent(QCloseEvent* Event) {
  if (ConsistencyCheck())
    Event->accept();
  else
    Event->ignore();
}

// Returns the room set-up window of Area, creating it only when none is open. An open one is
// activated and keeps the callback it was created with; the one passed now is dropped. Two windows
// at once would each commit their own copy of the record.
TRoomSetupTabbedNotebookDlg* OpenRoomSetupDlg(
    QMdiArea* Area, std::function<void(TRoomSetupTabbedNotebookDlg*)> OpenQuickEstimate) {
  if (Area != nullptr)
    for (QMdiSubWindow* Sub : Area->subWindowList())
      if (auto* Open = qobject_cast<TRoomSetupTabbedNotebookDlg*>(Sub->widget())) {
        Area->setActiveSubWindow(Sub);
        return Open;
      }
  auto* Dlg = new TRoomSetupTabbedNotebookDlg(std::move(OpenQuickEstimate));
  // The window deletes itself when its close is accepted, so a caller must not use the returned
  // pointer after that.
  Dlg->setAttribute(Qt::WA_DeleteOnClose);
  QMdiSubWindow* Sub = ShowInMdiArea(Area, Dlg);
  // A fixed frame, first placed in the middle of the main window's area.
  FixAndCentreInMdiArea(Sub);
  return Dlg;
}

}  // namespace telvo
