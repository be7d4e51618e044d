#pragma once
// A shipped example room opened as the program opens it, for the tests that check the ray
// geometry's searches against each other on real rooms, with random points of the cube grid's
// space and random directions.

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "assignment/RoomAssigner.h"
#include "core/MessageDlg.h"
#include "core/Records.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "testsupport/TestSupport.h"

namespace telvo {

// The parameter names the example room.
class TExampleRoomTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    for (const auto& Entry : std::filesystem::directory_iterator(TELVO_EXAMPLES))
      if (Entry.path().stem() == GetParam())
        std::filesystem::copy_file(Entry.path(), Dir / Entry.path().filename().string());
    ViewList = &Views;
    RoomBaseName = Dir / GetParam();
  }
  void TearDown() override {
    Assigner.DeAssignRoom();
    ViewList = nullptr;
    RoomBaseName.clear();
  }

  double Unit() { return Uniform(Random); }
  // A point of the cube grid's space, once the room is assigned.
  TPt3D Anywhere() {
    const TRoomData& R = *RoomData;
    const double x = Unit() * R.CubeCount.x * R.CubeEdge.x;
    const double y = Unit() * R.CubeCount.y * R.CubeEdge.y;
    return TPt3D(x, y, Unit() * R.CubeCount.z * R.CubeEdge.z);
  }
  TPt3D AnyDirection() {
    TPt3D D;
    do {
      const double x = 2 * Unit() - 1;
      const double y = 2 * Unit() - 1;
      D = TPt3D(x, y, 2 * Unit() - 1);
    } while (!NormalizeInPlace(D));
    return D;
  }

  testing::TTempFolder Dir{"telvo-sight"};
  TMessageRecorder::Scope Rec;
  TViewList Views;
  TRoomAssigner Assigner;
  std::mt19937_64 Random;
  std::uniform_real_distribution<double> Uniform{0, 1};
};

}  // namespace telvo
