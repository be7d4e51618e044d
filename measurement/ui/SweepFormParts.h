#pragma once
// What the two files of the sweep measurement window share.

#include <QSlider>

namespace telvo::sweepform {

constexpr int SliderScale = 100;  // slider units per dB

// A level slider (slider units of 1/100 dB): the wheel moves it one step per notch, up raising
// the level, within its range; the tool tip shows the level with two decimals. Under it a scale:
// with a = a fifteenth of the range rounded to whole dB, numbers at multiples of a and tick marks
// at multiples of a / 2; black while the window is idle, grey while it measures or tests.
class TLevelSlider : public QSlider {
 public:
  TLevelSlider();
  void SetIdle(bool Idle);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void wheelEvent(QWheelEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

 private:
  int NumberStep() const;  // a, in slider units
  int FWheel = 0;
};

}  // namespace telvo::sweepform
