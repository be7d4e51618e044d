#pragma once
// The window "Generate grid colour scale file (*.clr)": picks a colour scale (the built-in
// "Geography" or a ".clr" file of the colour folder), which becomes the program's grid colour
// scale, resamples it to 3..100 colours, optionally inverted, shows the result as a strip and
// saves it as a new ".clr" file in the colour folder.

#include <QWidget>

#include <functional>
#include <string>

#include "setup/GridColorScale.h"

class QCheckBox;
class QComboBox;
class QMdiArea;
class QPushButton;
class QSpinBox;

namespace telvo {

class TGridScaleEditorForm : public QWidget {
  Q_OBJECT

 public:
  // Asks for the name of the new scale (without folder or extension); empty: cancelled.
  using TAskScaleName = std::function<std::string(QWidget* Parent)>;

  explicit TGridScaleEditorForm(QWidget* Parent = nullptr);

  // The scale of the drop-down into the program's grid colour scale.
  void LoadSelectedScale();
  // The saved scale: the chosen one resampled to the chosen count, inverted when asked.
  void BuildTempScale();
  // Saves the built scale under a name asked for; True when a file was written.
  bool SaveScale();
  // The colour folder and the file of scale Name in it.
  static std::string ColorFolder();
  static std::string ScaleFileName(const std::string& Name);

  TGridColorScaleEx TempGridColorScaleEx;
  QComboBox* ColorScaleCombo = nullptr;
  QSpinBox* NumberOfColorsSpin = nullptr;
  QCheckBox* InvertColorsCheck = nullptr;
  QWidget* ColorScalePaintBox = nullptr;
  QPushButton* SaveButton = nullptr;
  TAskScaleName AskScaleName;

 private:
  void FillScaleList();
  bool FLoading = false;
};

TGridScaleEditorForm* OpenGridScaleEditor(QMdiArea* Area);

}  // namespace telvo
