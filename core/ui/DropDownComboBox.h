#pragma once
// A drop-down list that asks for fresh entries each time it drops down (sources added or renamed,
// a device plugged in, while the window was open). With ChooseFirstOnLeave, the mouse leaving the
// box while nothing is chosen chooses the first entry, for lists whose refill drops the choice.

#include <QComboBox>

#include <functional>

namespace telvo {

class TDropDownComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // Runs just before the list opens.
  std::function<void()> OnDropDown;
  bool ChooseFirstOnLeave = false;

  void showPopup() override {
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
  }

 protected:
  void leaveEvent(QEvent* Event) override {
    if (ChooseFirstOnLeave && currentIndex() < 0 && count() > 0) setCurrentIndex(0);
    QComboBox::leaveEvent(Event);
  }
};

}  // namespace telvo
