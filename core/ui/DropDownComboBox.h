#pragma once
// A drop-down list that fills itself again each time it opens: its entries (files of a folder,
// sound devices, the room's sources) may have changed while its window was open.

#include <QComboBox>

#include <functional>

namespace telvo {

class TDropDownComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // Runs just before the list opens.
  std::function<void()> OnDropDown;

  void showPopup() override {
    if (OnDropDown) OnDropDown();
    QComboBox::showPopup();
  }
};

}  // namespace telvo
