#pragma once
// A drop-down list that asks for fresh entries each time it opens: the items it offers (sources,
// devices) may have been added or renamed while its window was open.

#include <QComboBox>

#include <functional>

namespace telvo {

class TDropDownComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> OnDropDown;

  void showPopup() override {
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
  }
};

}  // namespace telvo
