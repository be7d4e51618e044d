// The grid definition on the balcony hall example: the height sign rule, exclusive candidates,
// the usable axes, depth keys, groups from layers, automatic detection from the sources, and when
// closing saves with or without asking.

#include "gridmaps/GridDefinition.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/MessageDlg.h"
#include "gridmaps/tests/BalconyHallRoom.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

// Selects surfaces of a balcony hall into grid surface lists and checks the heights, candidates,
// depth keys, groups and saved state that follow. Walls are looked up by name, and
// SelectGridSurface returns a tag that leads to the stored record. A newly constructed list starts
// with the room's saved definition, so the tests call Clear() before they select anything. The
// closing test compares its local list with the shared GridSurfacesList, saves into it and needs
// its steps in the written order.
class GridDefinitionTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test looks up walls in a room
  // that did not open.
  void SetUp() override { ASSERT_TRUE(Room.Opened()); }
  static int32_t Wall(const std::string& Name) { return testing::TBalconyHallRoom::Wall(Name); }
  // Tag must come from a selection in the same L. It is an identity and not a position, so it is
  // turned into an item number before Get.
  static float HeightOf(const TGridSurfacesList& L, int32_t Tag) {
    return L.Get(L.GetItemNumberForTaggedItem(Tag))->Data.Height;
  }

  testing::TBalconyHallRoom Room;
};

TEST_F(GridDefinitionTest, HeightSignDoesNotHangOnTheSelectionOrder) {
  const int32_t Ceiling = Wall("Ceiling"), Floor = Wall("Floor"), Balcony = Wall("Balcony floor");
  // The default is 1.2 at each selection into this list, yet the ceiling gives -1.2 both before
  // and after the floor: the sign comes from the surface, not from the one selected before it.
  TGridSurfacesList L;
  L.Clear();
  EXPECT_FLOAT_EQ(HeightOf(L, SelectGridSurface(L, Ceiling, 1.2)), -1.2f);
  EXPECT_FLOAT_EQ(HeightOf(L, SelectGridSurface(L, Floor, 1.2)), 1.2f);
  EXPECT_FLOAT_EQ(HeightOf(L, SelectGridSurface(L, Ceiling, 1.2)), -1.2f);
  EXPECT_FLOAT_EQ(HeightOf(L, SelectGridSurface(L, Balcony, 1.2)), 1.2f);
  // Here the balcony floor is the very first selection, with no earlier record to take a sign
  // from.
  TGridSurfacesList Alone;
  Alone.Clear();
  EXPECT_FLOAT_EQ(HeightOf(Alone, SelectGridSurface(Alone, Balcony, 1.2)), 1.2f);
  // A negative default under a floor turns up again.
  EXPECT_FLOAT_EQ(HeightOf(Alone, SelectGridSurface(Alone, Floor, -1.2)), 1.2f);
  EXPECT_EQ(L.Get(0)->Data.Coordsys, TGridCoordSys::gridCoordZ);
}

TEST_F(GridDefinitionTest, CandidatesFollowOrientationsAndExclusiveness) {
  TGridSurfacesList L;
  L.Clear();
  const std::vector<int32_t> All = CandidateGridSurfaces(L);
  for (int32_t w : All) EXPECT_TRUE(WallFacesZAxis(w)) << w;
  const int32_t Floor = Wall("Floor");
  // Without this check the floor's absence after its selection would prove nothing.
  ASSERT_NE(std::find(All.begin(), All.end(), Floor), All.end());
  SelectGridSurface(L, Floor, 1.2);
  std::vector<int32_t> Now = CandidateGridSurfaces(L);
  EXPECT_EQ(std::find(Now.begin(), Now.end(), Floor), Now.end());
  // With exclusiveness off a selected surface is offered again. The vectors are compared whole, so
  // the order of the candidates has to match too.
  L.Params.ExcluesiveSurfaces = false;
  Now = CandidateGridSurfaces(L);
  EXPECT_EQ(Now, All);
  // The candidates depend on Params at the time of the call: allowing vertical x grids brings in
  // the stage wall, whose one usable axis is x.
  L.Params.VerticalGridX = true;
  Now = CandidateGridSurfaces(L);
  const int32_t Stage = Wall("Stage wall");
  EXPECT_NE(std::find(Now.begin(), Now.end(), Stage), Now.end());
  EXPECT_EQ(UsableGridAxes(Stage), std::vector<TGridCoordSys>{TGridCoordSys::gridCoordX});
  EXPECT_EQ(UsableGridAxes(Floor), std::vector<TGridCoordSys>{TGridCoordSys::gridCoordZ});
}

TEST_F(GridDefinitionTest, DepthKeysAndColours) {
  // Stage wall at x = 24 (f = 1), ceiling at z = 12 of 12, floor at 0, balcony at 5.5 / 12.
  EXPECT_NEAR(SurfaceDepthKey(Wall("Stage wall")), 21.0, 0.01);
  EXPECT_NEAR(SurfaceDepthKey(Wall("Ceiling")), 1.0, 0.01);
  EXPECT_NEAR(SurfaceDepthKey(Wall("Floor")), 0.0, 0.01);
  EXPECT_NEAR(SurfaceDepthKey(Wall("Balcony floor")), 5.5 / 12, 0.01);
  // The tens of a key tell the axis, 0 for z and 20 for x, and f is what remains. One colour byte
  // becomes 100 + 155 f, with red lowest and blue highest: key 20.5 has f = 0.5, and 177.5 rounds
  // to the even 178 in the blue byte. Key 35 leaves f = 15, beyond 1, and gives black.
  struct TCase {
    double Key, f;
    TColor Colour;
  };
  // 155 x 0.3 is 46.5: the half goes to the even 46.
  for (const TCase& C : {TCase{20.5, 0.5, 178u << 16}, TCase{10.0, 0.0, 100u << 8},
                         TCase{1.0, 1.0, 255u}, TCase{0.3, 0.3, 146u}, TCase{35.0, 15.0, 0u}}) {
    SCOPED_TRACE(C.Key);
    EXPECT_NEAR(DepthKeyFraction(C.Key), C.f, 1e-9);
    EXPECT_EQ(DepthKeyColor(C.Key), C.Colour);
  }
  EXPECT_EQ(DepthKeyColor(35.0), 0u);
}

TEST_F(GridDefinitionTest, GroupsWrapAndComeFromLayers) {
  EXPECT_EQ(NextGridGroup(50), 1);
  EXPECT_EQ(PreviousGridGroup(1), 50);
  EXPECT_EQ(NextGridGroup(7), 8);
  TGridSurfacesList L;
  L.Clear();
  // This name and the mark in group 40 below are leftovers that defining the groups from layers
  // must clear; group 9 is then called "9" again.
  L.SetGroupString(9, "old");
  // The balcony is selected first and still ends up in group 3, so the numbering does not follow
  // the order of selection.
  const int32_t Balcony = SelectGridSurface(L, Wall("Balcony floor"), 1.2);
  SelectGridSurface(L, Wall("Floor"), 1.2);
  SelectGridSurface(L, Wall("Ceiling"), 1.2);
  L.Get(0)->Data.Groups[40] = true;
  ASSERT_EQ(DefineGroupsFromLayers(L), 3);
  EXPECT_EQ(L.GetGroupString(1), "Floor");
  EXPECT_EQ(L.GetGroupString(2), "Ceiling");
  EXPECT_EQ(L.GetGroupString(3), "Balcony");
  for (int32_t g = 4; g <= 50; ++g) EXPECT_EQ(L.GetGroupString(g), std::to_string(g));
  const TGridFileRecord& B = L.Get(L.GetItemNumberForTaggedItem(Balcony))->Data;
  EXPECT_TRUE(B.Groups[3]);
  EXPECT_FALSE(B.Groups[1]);
  EXPECT_FALSE(B.Groups[40]);
}

TEST_F(GridDefinitionTest, AutoDetectionFindsSurfacesSeenFromTheSource) {
  TGridSurfacesList L;
  L.Clear();
  // The detection takes the surfaces it selects out of this vector, so the checks in the loop run
  // against the reduced candidates.
  std::vector<int32_t> Candidates = CandidateGridSurfaces(L);
  ASSERT_EQ(AutoDetectGridSurfaces(L, Candidates, 1.2), TAutoGridResult::agrFound);
  bool FloorFound = false;
  for (int32_t i = 0; i < L.Count(); ++i) {
    EXPECT_EQ(L.Get(i)->Data.Coordsys, TGridCoordSys::gridCoordZ);
    EXPECT_EQ(std::find(Candidates.begin(), Candidates.end(), L.Get(i)->Data.SurfaceNumber),
              Candidates.end());
    FloorFound = FloorFound || L.Get(i)->Data.SurfaceNumber == Wall("Floor");
  }
  EXPECT_TRUE(FloorFound);
  const int32_t Found = L.Count();
  // A second run is refused because the list is already filled, and it must not add to it.
  EXPECT_EQ(AutoDetectGridSurfaces(L, Candidates, 1.2), TAutoGridResult::agrListNotEmpty);
  EXPECT_EQ(L.Count(), Found);
  EXPECT_EQ(AutoGridMessage(TAutoGridResult::agrListNotEmpty),
            "To use this feature - the list of selected surfaces must be empty");
  // The list has to be empty here, or the refusal for a filled list would come up instead of the
  // missing candidates.
  TGridSurfacesList Empty;
  Empty.Clear();
  std::vector<int32_t> None;
  EXPECT_EQ(AutoDetectGridSurfaces(Empty, None, 1.2), TAutoGridResult::agrNoCandidates);
}

TEST_F(GridDefinitionTest, ClosingSavesSilentlyOrAsksFirst) {
  TGridSurfacesList Local;
  Local.Clear();
  SelectGridSurface(Local, Wall("Floor"), 1.2);
  // The kind only says that the change is one to confirm; the question itself also needs existing
  // grid results.
  EXPECT_EQ(GridSaveKind(Local, *GridSurfacesList), TGridSaveKind::gskConfirm);
  ASSERT_TRUE(SaveGridDefinitionIfChanged(Local));  // no grid results: no question
  EXPECT_EQ(GridSaveKind(Local, *GridSurfacesList), TGridSaveKind::gskNone);
  // This list is not cleared: it starts with what was just saved, so its match with Local shows
  // that the save reached the stored definition.
  TGridSurfacesList Reread;
  EXPECT_FALSE(GridSurfacesChanged(Reread, Local));
  EXPECT_FALSE(GridGroupsChanged(Reread, Local));

  Local.SetGroupString(2, "Stalls");
  EXPECT_EQ(GridSaveKind(Local, *GridSurfacesList), TGridSaveKind::gskSilent);
  // The temporary stream closes at the end of this statement, so the results file exists before
  // the next save.
  std::ofstream(RoomFileNameOfKind(TFiles::GrdEx, 1)) << "results";
  TMessageRecorder::Scope Recorder;
  // The silent save must leave this answer in the queue, where the changed spacing below picks it
  // up.
  Recorder->Answers.push_back(mrNo);
  EXPECT_TRUE(SaveGridDefinitionIfChanged(Local));
  EXPECT_TRUE(Recorder->Messages.empty());
  EXPECT_EQ(GridSurfacesList->GetGroupString(2), "Stalls");

  Local.Params.ReceiverSpacing = 3;
  EXPECT_EQ(GridSaveKind(Local, *GridSurfacesList), TGridSaveKind::gskConfirm);
  EXPECT_FALSE(SaveGridDefinitionIfChanged(Local));  // answered No
  ASSERT_EQ(Recorder->Messages.size(), 1u);
  EXPECT_NE(Recorder->Texts()[0].find("Save changes to grid-setup ?"), std::string::npos);
  // After No the saved spacing keeps its 2 although Local holds 3, and the results file stays.
  EXPECT_DOUBLE_EQ(GridSurfacesList->Params.ReceiverSpacing, 2.0);
  EXPECT_TRUE(fs::exists(RoomFileNameOfKind(TFiles::GrdEx, 1)));
}

}  // namespace
}  // namespace telvo
