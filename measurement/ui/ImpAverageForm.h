#pragma once
// "Impulse response averaging": loads several measured responses (each shown as it is read),
// aligns them on their peaks and writes their time-domain or power-spectrum average, which it
// then shows in place of the measured-response windows open before.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "measurement/ImpulseResponseTools.h"

class QComboBox;
class QLabel;
class QMdiArea;
class QPushButton;

namespace telvo {

class TQzrSpinEdit;

class TImpAverageForm : public QWidget {
  Q_OBJECT

 public:
  explicit TImpAverageForm(QWidget* Parent = nullptr);

  void LoadFilesBtnClick();
  void CalculateBtnClick();

  // Test hooks for the file dialogs: the files chosen in Folder (none = Cancel), and the name to
  // save under from Proposed (empty = Cancel).
  static std::function<std::vector<std::string>(const std::string& Folder)> AskOpenFiles;
  static std::function<std::string(const std::string& Proposed)> AskSaveFile;

  TImpAverage Average;
  std::string NewWaveFileName;

  QComboBox* TypeOfAvrCombox = nullptr;
  TQzrSpinEdit* WindowAdvSpinEdit = nullptr;
  QPushButton* LoadFilesBtn = nullptr;
  QPushButton* CalculateBtn = nullptr;
};

// Opens the window in Area (on its own without one).
TImpAverageForm* OpenImpAverageWindow(QMdiArea* Area);

}  // namespace telvo
