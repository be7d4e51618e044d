#include "geometry/ui/GeometryDebugWindow.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <algorithm>

#include "core/ui/SmallForms.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

namespace {

class TDebugWindowSink : public TGeometryDebugSink {
 public:
  explicit TDebugWindowSink(TDebugForm* Form) : FForm(Form) {}
  void AddString(const std::string& AString) override {
    if (FForm) FForm->AddString(AString);
  }
  void UpdateDisplay() override {
    if (FForm) FForm->UpdateDisplay();
  }

 private:
  QPointer<TDebugForm> FForm;
};

}  // namespace

TGeometryDebugSinkFactory GeometryDebugWindowFactory(QMdiArea* Area) {
  return [Area = QPointer<QMdiArea>(Area)]() -> std::shared_ptr<TGeometryDebugSink> {
    auto* Form = new TDebugForm;
    if (QMdiSubWindow* Sub = ShowInMdiArea(Area, Form)) {
      const QRect Free = Area->viewport()->rect();
      Sub->move(std::max(0, (Free.width() - Sub->width()) / 2),
                std::max(0, (Free.height() - Sub->height()) / 2));
    }
    return std::make_shared<TDebugWindowSink>(Form);
  };
}

}  // namespace telvo
