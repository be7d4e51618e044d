// The walk-through on a Qt platform that cannot show OpenGL widgets (the offscreen platform of
// the window tests): the window says OpenGL cannot be loaded and does not open, where a widget
// on that platform would crash the first flush of its window.

#include <gtest/gtest.h>

#include <QMdiArea>

#include "core/MessageDlg.h"
#include "core/ui/tests/UiTestSupport.h"
#include "views/ui/RenderForm3D.h"

namespace telvo {
namespace {

TEST(WalkThroughOnAPlatformWithoutOpenGLWidgets, SaysOpenGLCannotBeLoaded) {
  testing::EnsureApplication();
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
  EXPECT_FALSE(TRenderForm3D::PlatformHostsOpenGLWidgets());

  TMessageRecorder::Scope Rec;
  QMdiArea Area;
  Area.resize(800, 600);
  Area.show();
  EXPECT_EQ(OpenRenderForm3D(&Area, -1), nullptr);
  EXPECT_TRUE(Area.subWindowList().isEmpty());
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Can not run the rendering display - unable to load "
                                                   "OpenGL,\r\nmaybe OpengGL is not installed on this computer!"});
}

}  // namespace
}  // namespace telvo
