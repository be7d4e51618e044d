/*
 * Lets the user edit a time and level rectangle and previews it as a diagonal line. The spin edits
 * hold the working values; each change sets the axis range from them, and the line is then redrawn
 * from the axes. Two sets of values can refill the fields: the caller's limits, kept in the
 * dialog, and the remembered ones, which live outside it and are written back on closing.
 * SetDefaultValuesIfNotInitialized should be called before the dialog is shown, as it fills both
 * sets and the fields.
 */
#include "jobs/ui/ZoomDecayForm.h"

#include <QChart>
#include <QChartView>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>

namespace telvo {

// Created at the first call and kept until the program ends, so the values outlive each dialog.
// The reference lets callers change them in place.
TZoomDecayValues& ZoomDecayValues() {
  static TZoomDecayValues Values;
  return Values;
}

namespace {

QDoubleSpinBox* NewSpin(QWidget* Parent, double Min, double Max) {
  auto* S = new QDoubleSpinBox(Parent);
  S->setRange(Min, Max);
  // The fields round to two decimals, and the rounded value is what gets remembered: 123.456 ms
  // becomes 123.46.
  S->setDecimals(2);
  return S;
}

}  // namespace

TZoomDecayFormForm::TZoomDecayFormForm(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle("Select rectangle for zoomed decay");
  setModal(true);
  auto* Layout = new QVBoxLayout(this);
  auto* Form = new QFormLayout();
  MinTimeAdvSpinEdit = NewSpin(this, -1e6, 1e6);
  MaxTimeAdvSpinEdit = NewSpin(this, -1e6, 1e6);
  // The level fields reach up to 200000 dB.
  MaxdBAdvSpinEdit = NewSpin(this, -200000, 200000);
  // A range of at least 0 keeps the lower end of the level axis from rising above the upper.
  RangeInDBAdvSpinEdit = NewSpin(this, 0, 200000);
  Form->addRow("Min. time (ms)", MinTimeAdvSpinEdit);
  Form->addRow("Max. time (ms)", MaxTimeAdvSpinEdit);
  Form->addRow("Max (dB)", MaxdBAdvSpinEdit);
  Form->addRow("Range (dB)", RangeInDBAdvSpinEdit);
  auto* Top = new QHBoxLayout();
  Top->addLayout(Form);
  auto* C = new QChart();
  C->legend()->hide();
  Series1 = new QLineSeries();
  C->addSeries(Series1);
  FBottom = new QValueAxis();
  FLeft = new QValueAxis();
  FBottom->setTitleText("time in milliseconds");
  FLeft->setTitleText("dB");
  C->addAxis(FBottom, Qt::AlignBottom);
  C->addAxis(FLeft, Qt::AlignLeft);
  // Attaching works only after the series and both axes have been added to the chart; without it
  // the line would not follow the axis ranges.
  Series1->attachAxis(FBottom);
  Series1->attachAxis(FLeft);
  // The preview is not zoomed by the mouse.
  Chart = new QChartView(C, this);
  Chart->setRubberBand(QChartView::NoRubberBand);
  Chart->setMinimumSize(320, 220);
  Top->addWidget(Chart, 1);
  Layout->addLayout(Top);
  auto* Buttons = new QHBoxLayout();
  Button1 = new QPushButton("Set values from current decay curve", this);
  Button2 = new QPushButton("Set this zoom as default and Close", this);
  Button3 = new QPushButton("Button3", this);
  Buttons->addWidget(Button1);
  Buttons->addWidget(Button2);
  Buttons->addWidget(Button3);
  Layout->addLayout(Buttons);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  // accept() passes through done(), which stores the values, so nothing needs saving here.
  connect(Button2, &QPushButton::clicked, this, [this] { accept(); });
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  for (QDoubleSpinBox* S : {MinTimeAdvSpinEdit, MaxTimeAdvSpinEdit})
    connect(S, &QDoubleSpinBox::valueChanged, this, [this] { TimeAdvSpinEditChange(); });
  for (QDoubleSpinBox* S : {MaxdBAdvSpinEdit, RangeInDBAdvSpinEdit})
    connect(S, &QDoubleSpinBox::valueChanged, this, [this] { RangeInDBAdvSpinEditChange(); });
}

void TZoomDecayFormForm::SetDefaultValuesIfNotInitialized(float _DefauktMinTime, float _DefaultMaxTime,
                                                          float _DefaultMaxdB, float _DefaultRange) {
  // Seconds become milliseconds while levels stay as they are: limits of 0.05 s and 1.2 s are kept
  // as 50 and 1200. These fields are renewed at each call, the remembered values only when none
  // have been set.
  CurrentDefauktMinTime = _DefauktMinTime * 1000;
  CurrentDefaultMaxTime = _DefaultMaxTime * 1000;
  CurrentDefaultMaxdB = _DefaultMaxdB;
  CurrentDefaultRange = _DefaultRange;
  TZoomDecayValues& V = ZoomDecayValues();
  if (!V.Set) {
    V = {true, CurrentDefauktMinTime, CurrentDefaultMaxTime, CurrentDefaultMaxdB, CurrentDefaultRange};
  }
  // The preview shows the time fields' range (not a fixed one).
  Show(V.MinTime, V.MaxTime, V.MaxdB, V.Range);
}

// A spin edit signals only a real change, so fields that already hold the new values would leave
// the axes untouched. The two calls at the end set the axes in that case too, and from the
// complete set of values.
void TZoomDecayFormForm::Show(float MinTime, float MaxTime, float MaxdB, float Range) {
  MinTimeAdvSpinEdit->setValue(MinTime);
  MaxTimeAdvSpinEdit->setValue(MaxTime);
  MaxdBAdvSpinEdit->setValue(MaxdB);
  RangeInDBAdvSpinEdit->setValue(Range);
  TimeAdvSpinEditChange();
  RangeInDBAdvSpinEditChange();
}

void TZoomDecayFormForm::TimeAdvSpinEditChange() {
  FBottom->setRange(MinTimeAdvSpinEdit->value(), MaxTimeAdvSpinEdit->value());
  DrawPreviewLine();
}

void TZoomDecayFormForm::RangeInDBAdvSpinEditChange() {
  // The range reaches downwards from the top: a maximum of 80 and a range of 60 show 20 to 80 dB.
  FLeft->setRange(MaxdBAdvSpinEdit->value() - RangeInDBAdvSpinEdit->value(), MaxdBAdvSpinEdit->value());
  DrawPreviewLine();
}

// Reads the axes, not the fields, so the axis range must be set first. With 0 to 500 ms and 20 to
// 80 dB the line runs from (0, 80) to (500, 20).
void TZoomDecayFormForm::DrawPreviewLine() {
  Series1->replace(QList<QPointF>{{FBottom->min(), FLeft->max()}, {FBottom->max(), FLeft->min()}});
}

// Changes only the fields and the preview; the remembered values follow when the dialog closes.
void TZoomDecayFormForm::Button1Click() {
  Show(CurrentDefauktMinTime, CurrentDefaultMaxTime, CurrentDefaultMaxdB, CurrentDefaultRange);
}

// Drops the edits made since opening, because the remembered values do not change while the dialog
// is open.
void TZoomDecayFormForm::Button3Click() {
  const TZoomDecayValues& V = ZoomDecayValues();
  Show(V.MinTime, V.MaxTime, V.MaxdB, V.Range);
}

void TZoomDecayFormForm::done(int Result) {
  // Every way of closing keeps the values for the next opening.
  TZoomDecayValues& V = ZoomDecayValues();
  V.MinTime = static_cast<float>(MinTimeAdvSpinEdit->value());
  V.MaxTime = static_cast<float>(MaxTimeAdvSpinEdit->value());
  V.MaxdB = static_cast<float>(MaxdBAdvSpinEdit->value());
  V.Range = static_cast<float>(RangeInDBAdvSpinEdit->value());
  // Keeps a later SetDefaultValuesIfNotInitialized from replacing these values with the caller's
  // limits. They are stored before the base call, so whoever reacts to the dialog's end already
  // finds them.
  V.Set = true;
  QDialog::done(Result);
}

}  // namespace telvo
