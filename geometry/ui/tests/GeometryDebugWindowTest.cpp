// The debug window that the geometry reader's Debug statements open, as the program installs it.

#include "geometry/ui/GeometryDebugWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>

#include "core/ui/SmallForms.h"
#include "core/ui/tests/UiTestSupport.h"

namespace telvo {
namespace {

TEST(GeometryDebugWindow, OpensAChildWindowThatOutlivesTheReader) {
  testing::EnsureApplication();
  QMainWindow Main;
  auto* Area = new QMdiArea;
  Main.setCentralWidget(Area);
  Main.resize(1000, 700);
  Main.show();
  const TGeometryDebugSinkFactory Saved =
      SetGeometryDebugSinkFactory(GeometryDebugWindowFactory(Area));

  std::shared_ptr<TGeometryDebugSink> Sink = CreateGeometryDebugSink();
  ASSERT_EQ(Area->subWindowList().size(), 1);
  QMdiSubWindow* Sub = Area->subWindowList().front();
  QPointer<TDebugForm> Form = qobject_cast<TDebugForm*>(Sub->widget());
  ASSERT_NE(Form, nullptr);
  // Centred in the area.
  EXPECT_NEAR(Sub->geometry().center().x(), Area->viewport()->rect().center().x(), 2);
  EXPECT_NEAR(Sub->geometry().center().y(), Area->viewport()->rect().center().y(), 2);

  Sink->AddString("Debug: x = 3");
  Sink->UpdateDisplay();
  EXPECT_TRUE(Form->DebugRichEdit->toPlainText().endsWith("calculations!\nDebug: x = 3"));
  EXPECT_TRUE(Form->DebugRichEdit->isEnabled());
  // The reader goes, the window stays.
  Sink.reset();
  EXPECT_FALSE(Form.isNull());

  // A window the user closed while a reader still writes drops the lines.
  Sink = CreateGeometryDebugSink();
  ASSERT_EQ(Area->subWindowList().size(), 2);
  Area->subWindowList().back()->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Area->subWindowList().size(), 1);
  Sink->AddString("Debug: lost");
  Sink->UpdateDisplay();

  SetGeometryDebugSinkFactory(Saved);
  Area->closeAllSubWindows();
}

}  // namespace
}  // namespace telvo
