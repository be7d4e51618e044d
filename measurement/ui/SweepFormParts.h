#pragma once
// What the two files of the sweep measurement window share.

#include <QComboBox>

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

}  // namespace telvo::sweepform
