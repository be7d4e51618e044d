#pragma once
// The room of the walk-through's tests: a copy of the example room BalconyHall, assigned as the
// program assigns it, with a child area for the windows; and the walk-throughs open in an area.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <filesystem>
#include <memory>
#include <vector>

#include "assignment/RoomAssigner.h"
#include "core/MessageDlg.h"
#include "core/ui/tests/UiTestSupport.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "testsupport/TestSupport.h"
#include "views/ui/RenderForm3D.h"

namespace telvo::testing {

inline std::vector<TRenderForm3D*> WalkThroughsIn(const QMdiArea& Area) {
  std::vector<TRenderForm3D*> Found;
  for (QMdiSubWindow* Sub : Area.subWindowList())
    if (auto* W = qobject_cast<TRenderForm3D*>(Sub->widget())) Found.push_back(W);
  return Found;
}

class TWalkThroughTestRoom : public ::testing::Test {
 protected:
  explicit TWalkThroughTestRoom(const char* Prefix) : Dir(Prefix) {}

  void SetUp() override {
    EnsureApplication();
    ViewList = &Views;
    for (const auto& Entry : std::filesystem::directory_iterator(TELVO_EXAMPLES))
      if (Entry.path().stem() == "BalconyHall")
        std::filesystem::copy_file(Entry.path(), Dir / Entry.path().filename().string());
    RoomBaseName = Dir / "BalconyHall";
    ASSERT_TRUE(Assigner.AssignRoom(false, true));
    Area = std::make_unique<QMdiArea>();
    Area->resize(1000, 760);
    Area->show();
  }
  void TearDown() override {
    Area.reset();
    QApplication::processEvents();
    Assigner.DeAssignRoom();
    ViewList = nullptr;
    RoomBaseName.clear();
  }

  TTempFolder Dir;
  TEnvScope Temp{"TMPDIR", Dir.Path()};
  TMessageRecorder::Scope Rec;
  TViewList Views;
  TRoomAssigner Assigner;
  std::unique_ptr<QMdiArea> Area;
};

}  // namespace telvo::testing
