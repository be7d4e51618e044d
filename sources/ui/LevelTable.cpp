/*
 * Supplies the small widgets of the level tables. The bar graph keeps no levels of its own and
 * asks its callback for the eight bands at each repaint, so a plain update() shows new values. The
 * other functions build fields owned by the parent passed in.
 */
#include "sources/ui/LevelTable.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "core/TextHelpers.h"

namespace telvo {

TBandBars::TBandBars(QWidget* Parent, QColor Colour, std::function<TSFreqArr()> Values)
    : QWidget(Parent), FColour(Colour), FValues(std::move(Values)) {
  setMinimumHeight(40);
}

void TBandBars::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.fillRect(rect(), palette().color(QPalette::Window));
  const TSFreqArr V = FValues();
  float M = V[1];
  for (int i = 2; i <= 8; ++i) M = std::max(M, V[i]);
  const int w = width() / 8, h = height();
  for (int i = 1; i <= 8; ++i) {
    // Levels more than 20 dB under the largest are raised to M - 20 and show as a bar one pixel
    // high. With h = 41 and M = 80, a level of 70 gives Top = 20, and 60 or less gives Top = 40.
    const double v = std::max<double>(V[i], M - 20);
    const int Top = static_cast<int>(std::nearbyint((h - 1) * (1 - (v - (M - 20)) / 20)));
    P.fillRect(QRect(w * (i - 1), Top, w - 1, h - Top), FColour);
  }
}

QDoubleSpinBox* DbSpin(QWidget* Parent, int Decimals, double Min, double Max, double Step, const QString& Suffix) {
  auto* S = new QDoubleSpinBox(Parent);
  S->setDecimals(Decimals);
  S->setRange(Min, Max);
  S->setSingleStep(Step);
  S->setSuffix(Suffix);
  S->setAlignment(Qt::AlignRight);
  return S;
}

QLineEdit* BandField(QWidget* Parent, QColor Text) {
  auto* E = new QLineEdit(Parent);
  E->setReadOnly(true);
  E->setFrame(false);
  E->setAlignment(Qt::AlignRight);
  E->setFixedWidth(62);
  QPalette P = E->palette();
  P.setColor(QPalette::Base, Parent->palette().color(QPalette::Window));
  P.setColor(QPalette::Text, Text);
  E->setPalette(P);
  return E;
}

// A level that rounds to zero reads "0.0", never "-0.0".
QString LevelText(double V) { return QString::fromStdString(FloatToStrFixed(1, V)); }

}  // namespace telvo
