/*
 * Supplies a factory that opens a fresh debug form in the MDI area on each call and returns a sink
 * forwarding to it. Form and sink have independent lifetimes.
 */
#include "geometry/ui/GeometryDebugWindow.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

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
  // Becomes null when the form is deleted, which turns the forwarding calls into no-ops.
  QPointer<TDebugForm> FForm;
};

}  // namespace

TGeometryDebugSinkFactory GeometryDebugWindowFactory(QMdiArea* Area) {
  return [Area = QPointer<QMdiArea>(Area)]() -> std::shared_ptr<TGeometryDebugSink> {
    auto* Form = new TDebugForm;
    CentreInMdiArea(ShowInMdiArea(Area, Form));
    return std::make_shared<TDebugWindowSink>(Form);
  };
}

}  // namespace telvo
