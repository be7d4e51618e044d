#pragma once
// A 20 x 12 x 8 m box opened in a temporary folder for the materials table tests: surfaces 1..6
// (floor, four walls, ceiling) on the layers "Floor", "Walls" and "Ceiling", optionally a free
// panel 7 inside (the one interior surface) and further points and surfaces of the test's own, the shoebox example's sources and receivers, and
// the example library as the global library of a material folder of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "assignment/RoomAssigner.h"
#include "materials/MaterialLibrary.h"
#include "materials/SurfaceMaterials.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

namespace telvo::testing {

class TMaterialTestRoom {
 public:
  // Names of surfaces 1..6 (fewer names: fewer surfaces); Materials: user number -> library number given before opening.
  explicit TMaterialTestRoom(const std::vector<std::string>& Names = DefaultNames(), bool Panel = false,
                             const std::map<int32_t, int32_t>& Materials = {}, const std::string& Extra = {}) {
    namespace fs = std::filesystem;
    FSavedMaterialDirectory = SetupStrings.MaterialDirectory;
    fs::create_directory(FLib.Path() + "/Lib");
    fs::copy_file(fs::path(TELVO_EXAMPLES) / "Material.Li8", FLib.Path() + "/Lib/Material.Li8");
    SetupStrings.MaterialDirectory = FLib.Path() + "/Lib";
    for (const char* Ext : {".PcS", ".PcR"})
      fs::copy_file(fs::path(TELVO_EXAMPLES) / ("Shoebox" + std::string(Ext)), FDir / ("Room" + std::string(Ext)));
    std::ofstream Par(FDir / "Room.Par");
    Par << "Materials test room\n#-----\nConst L 20\nConst W 12\nConst H 8\n"
           "Pt 1 0 0 0\nPt 2 L 0 0\nPt 3 L W 0\nPt 4 0 W 0\nPt 5 0 0 H\nPt 6 L 0 H\nPt 7 L W H\nPt 8 0 W H\n"
           "Pt 9 10 2 2\nPt 10 10 6 2\nPt 11 10 6 5\nPt 12 10 2 5\n"
        ;
    static const char* const Layers[6] = {"Layer \"Floor\" Olive\n", "Layer \"Walls\" Teal\n", "", "", "",
                                          "Layer \"Ceiling\" Gray\n"};
    static const char* const Corners[6] = {"1 2 3 4", "1 5 6 2", "2 6 7 3", "3 7 8 4", "4 8 5 1", "5 8 7 6"};
    for (std::size_t i = 0; i < Names.size() && i < 6; ++i)
      Par << Layers[i] << "Surf " << i + 1 << " " << Names[i] << "\n" << Corners[i] << "\n";
    if (Panel) Par << "Layer \"Panel\" Maroon\nSurf 7 Panel\n9 10 11 12\n";
    Par << Extra;
    Par << "###\n";
    Par.close();
    ViewList = &FViews;
    RoomBaseName = FDir / "Room";
    if (!Materials.empty()) {
      // The assignment is written with a first opening, then the room is opened afresh.
      FOpened = FAssigner.AssignRoom(false, true);
      if (FOpened) WriteMaterials(Materials);
      FAssigner.DeAssignRoom();
      RoomBaseName = FDir / "Room";
    }
    FOpened = FAssigner.AssignRoom(false, true);
  }
  ~TMaterialTestRoom() {
    FAssigner.DeAssignRoom();
    RoomBaseName.clear();
    ViewList = nullptr;
    SetupStrings.MaterialDirectory = FSavedMaterialDirectory;
  }
  TMaterialTestRoom(const TMaterialTestRoom&) = delete;
  TMaterialTestRoom& operator=(const TMaterialTestRoom&) = delete;

  static std::vector<std::string> DefaultNames() {
    return {"Floor", "Side wall south", "Rear wall", "Side wall north", "Stage wall", "Ceiling"};
  }
  bool Opened() const { return FOpened; }
  const std::string& Dir() const { return FDir.Path(); }
  std::string GlobalLibrary() const { return FLib.Path() + "/Lib/Material.Li8"; }
  // The internal number of a user surface number.
  static int32_t Wall(int32_t User) { return SurfaceStringHash->GetTelvoNumber(User); }

  // Writes the room's material file: each user surface the library material of that number.
  static void WriteMaterials(const std::map<int32_t, int32_t>& Materials) {
    TMaterialLibStringList Lib;
    ASSERT_TRUE(Lib.ReadLibaryFromFile(GlobalMaterialLibraryPath()));
    TSurfMatDB DB;
    ASSERT_TRUE(DB.ReadFile());
    for (const auto& [User, No] : Materials) {
      const int Item = Lib.GetItemNumber(No);
      ASSERT_GE(Item, 0) << No;
      DB.InsertMaterial(Wall(User), Lib.GetMatFileString(Item), No, Lib.GetAbsCoeffs(Item));
    }
    ASSERT_TRUE(DB.WriteAndFinish(true));
  }

 private:
  TViewList FViews;
  TTempFolder FDir{"telvo-materialroom"};
  TTempFolder FLib{"telvo-materiallib"};
  TRoomAssigner FAssigner;
  std::string FSavedMaterialDirectory;
  bool FOpened = false;
};

// Short for TMaterialTestRoom::Wall, for tests that name many surfaces.
inline int32_t W(int32_t User) { return TMaterialTestRoom::Wall(User); }

}  // namespace telvo::testing
