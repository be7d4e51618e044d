#include "measurement/ui/ImpulseToolWindows.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <vector>

#include "auralisation/HeadphoneInverseFilter.h"
#include "core/ui/UiHelpers.h"
#include "measurement/ui/ShowWaveForm.h"
#include "setup/ProgramSetup.h"

namespace telvo {

QMdiSubWindow* ShowFixedChildWindow(QMdiArea* Area, QWidget* Form) {
  Form->setAttribute(Qt::WA_DeleteOnClose);
  QMdiSubWindow* Sub = ShowInMdiArea(Area, Form);
  QWidget* Frame = Sub != nullptr ? static_cast<QWidget*>(Sub) : Form;
  if (Sub != nullptr)
    Sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                        Qt::WindowCloseButtonHint);
  Frame->show();
  // The area grows the frame to what the form needs after the first events; the border is fixed
  // once it has, so that the controls keep their room.
  QTimer::singleShot(0, Frame, [Frame] { Frame->setFixedSize(Frame->size()); });
  return Sub;
}

void BringToolToFront(QWidget* Form) {
  // The measured-response windows open after the current event: the form follows them.
  QTimer::singleShot(0, Form, [Form] { BringFrameToFront(Form); });
}

void CloseChildWindow(QWidget* Form) {
  if (auto* Sub = qobject_cast<QMdiSubWindow*>(Form->parentWidget()))
    Sub->close();
  else
    Form->close();
}

std::string ToolMeasurementsFolder() {
  std::error_code Ec;
  std::filesystem::create_directories(SetupStrings.MeasurementsDirectory, Ec);
  return SetupStrings.MeasurementsDirectory;
}

void ShowOnlyMeasuredResponse(const std::string& File) {
  std::vector<QPointer<TShowWaveForm>> Open;
  for (QWidget* W : QApplication::allWidgets())
    if (auto* Form = qobject_cast<TShowWaveForm*>(W)) Open.emplace_back(Form);
  for (const auto& Form : Open) {
    if (Form == nullptr) continue;
    CloseChildWindow(Form);
    QApplication::processEvents();
  }
  OpenMeasuredResponse(File, std::string());
}

TToolHourglass::TToolHourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
TToolHourglass::~TToolHourglass() { QApplication::restoreOverrideCursor(); }

}  // namespace telvo
