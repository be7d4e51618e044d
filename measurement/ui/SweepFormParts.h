#pragma once
// What the two files of the sweep measurement window share.

#include <QComboBox>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>

namespace telvo::sweepform {

constexpr int SliderScale = 100;  // slider units per dB

// A device list that reads the devices again each time it drops down, so that a device plugged
// in since shows up.
class TDeviceComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> OnDropDown;
  void showPopup() override {
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
  }
};

// A level slider (slider units of 1/100 dB): the wheel moves it one step per notch, up raising
// the level, within its range; the tool tip shows the level with two decimals; a tick mark
// stands at every half of a fifteenth of the range (rounded to whole dB).
class TLevelSlider : public QSlider {
 public:
  TLevelSlider() : QSlider(Qt::Horizontal) {
    connect(this, &QSlider::valueChanged, this, [this](int V) {
      setToolTip(QString::asprintf("%.2f", V / double(SliderScale)));
    });
    connect(this, &QSlider::rangeChanged, this, [this](int Min, int Max) {
      const long A = std::lround((Max - Min) / double(SliderScale) / 15);
      setTickInterval(std::max(1, static_cast<int>(A * SliderScale / 2)));
    });
  }

 protected:
  void wheelEvent(QWheelEvent* Event) override {
    const QPoint D = Event->angleDelta();
    FWheel += D.y() != 0 ? D.y() : D.x();
    const int Notches = FWheel / 120;
    FWheel -= Notches * 120;
    if (Notches != 0 && isEnabled())
      setValue(std::clamp(value() + Notches * singleStep(), minimum(), maximum()));
    Event->accept();
  }

 private:
  int FWheel = 0;
};

}  // namespace telvo::sweepform
