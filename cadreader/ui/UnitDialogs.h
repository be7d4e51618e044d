#pragma once
// The two questions of a CAD import about units: the units dialog (a list of the 11 units and
// OK) and the model-size warning (OK only). Both are small modal dialogs of a fixed client width
// whose height and caption follow the question's case.

#include <QDialog>
#include <cstdint>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;

namespace telvo::cadreader {

class TUnitsQuestionDialog : public QDialog {
  Q_OBJECT
 public:
  // WithUnits: the units dialog with PresetIndex selected; otherwise the warning.
  TUnitsQuestionDialog(const std::string& Message, int32_t Case, bool WithUnits,
                       int32_t PresetIndex, QWidget* Parent = nullptr);
  QLabel* Label = nullptr;
  QComboBox* Units = nullptr;  // only in the units dialog
  QPushButton* OkButton = nullptr;
};

// The client height of the dialogs for Case 4, 7, 8, 9 and 10 (others as 10).
int ClientHeightForCase(int32_t Case);

// The units dialog: the picked index 0..10, or -1 when it was closed without OK.
int32_t AskForUnitsDialog(const std::string& Message, int32_t Case, int32_t PresetIndex);
// The warning: 1 on OK, -1 otherwise.
int32_t WarnGeometryDimensionsDialog(const std::string& Message, int32_t Case);

}  // namespace telvo::cadreader
