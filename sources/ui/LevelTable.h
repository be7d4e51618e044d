#pragma once
// The pieces of the source editors' level tables: the bar graph of the eight band levels, the dB
// spin edits and the read-only band fields.

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

#include "core/Records.h"

class QDoubleSpinBox;
class QLineEdit;

namespace telvo {

// Eight bars side by side over the 20 dB below the largest band.
class TBandBars : public QWidget {
 public:
  TBandBars(QWidget* Parent, QColor Colour, std::function<TSFreqArr()> Values);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QColor FColour;
  std::function<TSFreqArr()> FValues;
};

QDoubleSpinBox* DbSpin(QWidget* Parent, int Decimals, double Min, double Max, double Step, const QString& Suffix);
// Read-only and borderless on the panel colour.
QLineEdit* BandField(QWidget* Parent, QColor Text);
// A level with one decimal, as the band fields show it.
QString LevelText(double V);

}  // namespace telvo
