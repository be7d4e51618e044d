/*
 * Builds the controls of one effect from its parameter list and keeps the two in step. The
 * constructor makes a combo box or spin edit per parameter, connects it to Edited, and ends with
 * Refresh to fill in the values. Edited carries a user's change into the parameter; Refresh
 * carries values the other way and decides which rows and boxes show. The widget holds a reference
 * to the effect and pointers to its parameters, so the effect must outlive it.
 */
#include "audio/effects/ui/FxFrameWidget.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

#include "audio/effects/FxEffects.h"
#include "core/ui/QzrSpinEdit.h"

namespace telvo {

namespace {

bool Shown(const TFxParam& P, bool Random) {
  switch (P.Show) {
    case TFxShow::Always:
      return true;
    case TFxShow::Fixed:
      return !Random;
    case TFxShow::Random:
      return Random;
    case TFxShow::Hidden:
      return false;
  }
  return false;
}

}  // namespace

TFxFrameWidget::TFxFrameWidget(TFxEffect& Effect, QWidget* Parent)
    : QWidget(Parent), FEffect(Effect) {
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(5, 5, 5, 5);
  std::map<std::string, QFormLayout*> Groups;
  for (TFxParam* P : Effect.Params()) {
    // A reference to the map's slot: a group name met for the first time gives a null pointer, and
    // the box made here is stored for later parameters of that group. Boxes therefore stand in the
    // order in which their groups first occur.
    QFormLayout*& Form = Groups[P->Group];
    if (!Form) {
      auto* Box = new QGroupBox(QString::fromStdString(P->Group), this);
      Box->setFlat(P->Group.empty());
      Form = new QFormLayout(Box);
      Layout->addWidget(Box);
    }
    QWidget* Control = nullptr;
    if (P->IsCombo()) {
      auto* Combo = new QComboBox(this);
      for (const std::string& Item : P->Items) Combo->addItem(QString::fromStdString(Item));
      // Connected after the items are in: the first addItem moves the index from -1 to 0, which
      // would otherwise overwrite the parameter with 0.
      connect(Combo, &QComboBox::currentIndexChanged, this, [this, P](int I) { Edited(*P, I); });
      Control = Combo;
    } else {
      auto* Spin = new TQzrSpinEdit(this);
      Spin->SetPrecision(P->Decimals);
      // A bound of 1e300 or beyond, either way, counts as no limit and is not passed on.
      if (P->Max < 1e300) Spin->SetMaxValue(P->Max);
      if (P->Min > -1e300) Spin->SetMinValue(P->Min);
      Spin->SetIncrement(P->Step);
      Spin->SetValueUnit(QString::fromStdString(P->Unit));
      connect(Spin, &TQzrSpinEdit::Changed, this, [this, P, Spin] { Edited(*P, Spin->Value()); });
      Control = Spin;
    }
    Control->setObjectName(QString::fromStdString(P->Name));
    auto* Label = new QLabel(QString::fromStdString(P->Caption), this);
    Form->addRow(Label, Control);
    FControls[P] = Control;
    FRows[P] = Label;
  }
  if (Effect.Kind() == TFxKind::Spectrumizer) {
    auto* Chart = new QChart;
    Chart->legend()->hide();
    FSpectrumSeries = new QLineSeries;
    FSpectrumSeries->setObjectName(QStringLiteral("SpectrumSeries"));
    Chart->addSeries(FSpectrumSeries);
    auto* X = new QLogValueAxis;
    X->setRange(20, 20000);
    X->setTitleText(QStringLiteral("Hz"));
    X->setLabelFormat(QStringLiteral("%g"));
    auto* Y = new QValueAxis;
    Y->setTitleText(QStringLiteral("dB"));
    Chart->addAxis(X, Qt::AlignBottom);
    Chart->addAxis(Y, Qt::AlignLeft);
    FSpectrumSeries->attachAxis(X);
    FSpectrumSeries->attachAxis(Y);
    FChart = new QChartView(Chart, this);
    FChart->setObjectName(QStringLiteral("SpectrumChart"));
    FChart->setMinimumHeight(160);
    Layout->addWidget(FChart, 1);
  } else {
    Layout->addStretch(1);
  }
  Refresh();
}

void TFxFrameWidget::Edited(TFxParam& P, double Value) {
  if (FRefreshing) return;
  P.Set(Value);
  // The vocoder's ranges stay ordered: the other end follows.
  if (auto* V = dynamic_cast<TFxPhaseVocoder*>(&FEffect)) {
    V->OrderRanges(P);
    Refresh();
  }
}

void TFxFrameWidget::Refresh() {
  // Setting a control can fire its change signal. The flag makes Edited ignore it; otherwise
  // half-refreshed values would flow back and the vocoder's branch would call Refresh again from
  // inside itself.
  FRefreshing = true;
  const bool Random = FEffect.DoRandom();
  for (auto& [P, Control] : FControls) {
    if (auto* Combo = qobject_cast<QComboBox*>(Control))
      Combo->setCurrentIndex(static_cast<int>(P->Value));
    else if (auto* Spin = qobject_cast<TQzrSpinEdit*>(Control))
      Spin->SetValue(P->Value);
    const bool Show = Shown(*P, Random);
    Control->setVisible(Show);
    FRows[P]->setVisible(Show);
  }
  // A box whose controls are all hidden goes with them.
  for (QGroupBox* Box : findChildren<QGroupBox*>()) {
    // Asks Shown instead of isVisible, which is false for every control while the page itself is
    // not on screen.
    bool Any = false;
    for (auto& [P, Control] : FControls)
      if (Control->parentWidget() == Box && Shown(*P, Random)) Any = true;
    Box->setVisible(Any);
  }
  if (FSpectrumSeries) {
    auto& S = static_cast<TFxSpectrumizer&>(FEffect);
    QList<QPointF> Points;
    // Starting from 0 keeps the 0 dB line in the chart: levels from -12 to 5 give an axis from -13
    // to 6, and no points give -1 to 1.
    double Lo = 0, Hi = 0;
    for (size_t K = 0; K < S.ChartFrequency.size(); ++K) {
      // The logarithmic axis has no place for zero or negative frequencies.
      if (S.ChartFrequency[K] <= 0) continue;
      Points.append({S.ChartFrequency[K], S.ChartLevel[K]});
      Lo = std::min(Lo, S.ChartLevel[K]);
      Hi = std::max(Hi, S.ChartLevel[K]);
    }
    FSpectrumSeries->replace(Points);
    const auto Axes = FSpectrumSeries->attachedAxes();
    for (QAbstractAxis* A : Axes)
      if (A->alignment() == Qt::AlignLeft) A->setRange(Lo - 1, Hi + 1);
  }
  FRefreshing = false;
}

TQzrSpinEdit* TFxFrameWidget::SpinEdit(const std::string& Name) const {
  return findChild<TQzrSpinEdit*>(QString::fromStdString(Name));
}

QComboBox* TFxFrameWidget::ComboBox(const std::string& Name) const {
  return findChild<QComboBox*>(QString::fromStdString(Name));
}

}  // namespace telvo
