/*
 * Returns a callback that runs a modal number form and hands back whatever its spin box holds once
 * the form ends, however it was closed.
 */
#include "auralisation/ui/AttenuationDialog.h"

#include <QDoubleSpinBox>

#include "core/ui/GetFloatForm.h"

namespace telvo {

TAskAttenuation AskAttenuationByDialog(QWidget* Parent) {
  return [Parent](const std::string& Caption, double Lower, double Proposed) {
    TGetFloatForm Form(Parent);
    Form.setWindowTitle(QString::fromStdString(Caption));
    Form.AdvSpinEdit->setMinimum(Lower);
    Form.AdvSpinEdit->setValue(Proposed);
    Form.exec();
    return Form.AdvSpinEdit->value();
  };
}

}  // namespace telvo
