/*
 * Checks the saved view lists and the layer list against exact results, including the bytes of the
 * files they write. The view tests point the global room name into a temporary folder, so that
 * reading and saving go to files there, and compare those files with byte arrays written out by
 * hand. Messages raised on the way are recorded and compared too. The layer tests use no files:
 * they feed statements to a layer list and look at the numbers, colours, error texts and active
 * surfaces that result. Both fixtures save a global before each test and restore it afterwards.
 */
#include "room/ViewLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "room/CornerDictionary.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/GUIColors.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::ConcatBytes;
using telvo::testing::ReadBinaryFile;
using telvo::testing::TTempFolder;
using telvo::testing::WriteBinaryFile;

namespace {

// A room of half extent (3, 4, 12): its size, which divides the default zoom, is 13.
class ViewListTest : public ::testing::Test {
 protected:
  // The file names used here follow from the global RoomBaseName, so it must be set before a list
  // is read or saved. A width of 1024 is the one that goes with the base zoom of 280.8 expected
  // below.
  void SetUp() override {
    FSavedBase = RoomBaseName;
    RoomBaseName = T / "Hall";
    Model.Data().HalfExtent = {3, 4, 12};
    ViewScreenWidth = 1024;
  }
  // DefaultViewsWithAndWithoutGeometry leaves the width at 2048, so it is set back here as well as
  // the room name; otherwise the zooms expected by later tests would double.
  void TearDown() override {
    RoomBaseName = FSavedBase;
    ViewScreenWidth = 1024;
  }
  std::string File(TFiles Kind) const { return RoomFileNameOfKind(Kind, 0); }

  TTempFolder T{"telvo-views"};
  TRoomModel Model;
  // Collects the messages raised during one test; the tests read them through Rec->Texts().
  TMessageRecorder::Scope Rec;

 private:
  std::string FSavedBase;
};

// One view, pinned byte by byte: azimuth 45, elevation -10, shifts 1.5 and -2, zoom 0.25,
// perspective, alignment bytes 7 8 9.
const std::vector<uint8_t> OneViewFile = {
    0x01, 0x00, 0x00, 0x00,                          // count
    0x2D, 0x00, 0x00, 0x00, 0xF6, 0xFF, 0xFF, 0xFF,  // azimuth, elevation
    0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0xC0,  // shifts
    0x00, 0x00, 0x80, 0x3E, 0x01, 0x07, 0x08, 0x09,  // zoom, projection, alignment
};

// One OpenGL view: eye (1, 2, 3), angles 10, 20, 30, 40, 50 and perspective 60.
const std::vector<uint8_t> OneOpenGLViewFile = {
    0x01, 0x00, 0x00, 0x00,                          // count
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F,  // 1.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40,  // 2.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x40,  // 3.0
    0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0xA0, 0x41,  // 10, 20
    0x00, 0x00, 0xF0, 0x41, 0x00, 0x00, 0x20, 0x42,  // 30, 40
    0x00, 0x00, 0x48, 0x42, 0x00, 0x00, 0x70, 0x42,  // 50, 60
};

}  // namespace

// Follows the four built-in views through three states: no geometry (plain zoom), geometry in a
// room of size 13 (280.8 / 13 = 21.6, and 1.5 times that, 32.4, for the perspective view), and a
// screen twice as wide, which doubles the zoom to 43.2.
TEST_F(ViewListTest, DefaultViewsWithAndWithoutGeometry) {
  TViewList L;
  ASSERT_EQ(L.Count(), 4);
  const float Z = 280.8f;
  const struct {
    int32_t Azimuth, Elevation;
    float Zoom;
    bool Projection;
  } Expected[] = {
      {30, 30, 1.5f * Z, true}, {90, 0, Z, false}, {0, 0, Z, false}, {90, 90, Z, false}};
  for (int I = 0; I < 4; ++I) {
    TViewParams V;
    L.GetViewParams(I, V);
    EXPECT_EQ(V.ViewAzimuth, Expected[I].Azimuth);
    EXPECT_EQ(V.ViewElevation, Expected[I].Elevation);
    EXPECT_FLOAT_EQ(V.ZoomFactor, Expected[I].Zoom);
    EXPECT_EQ(V.Projection, Expected[I].Projection);
    EXPECT_EQ(V.Xtranslation, 0.0f);
  }
  // Without geometry nothing is written.
  EXPECT_FALSE(L.Save());
  EXPECT_FALSE(FileOfKindExists(TFiles::Pcv, 0));

  // Read without a file sets the geometry flag and divides the zoom by the room size.
  EXPECT_TRUE(L.Read());
  EXPECT_TRUE(L.SomeGeometryExist);
  TViewParams V;
  L.GetViewParams(1, V);
  EXPECT_FLOAT_EQ(V.ZoomFactor, Z / 13);
  L.GetDefaultView(V);
  EXPECT_FLOAT_EQ(V.ZoomFactor, 1.5f * Z / 13);
  EXPECT_EQ(V.ViewAzimuth, 30);
  EXPECT_TRUE(V.Projection);

  // Init must be called again after the width changes, because the views already in the list keep
  // the zoom they were built with.
  ViewScreenWidth = 2048;
  L.Init(true);
  L.GetViewParams(2, V);
  EXPECT_FLOAT_EQ(V.ZoomFactor, 2 * Z / 13);
  EXPECT_TRUE(Rec->Texts().empty());
}

// Reads a hand-written file, saves it, adds a view at each end and reads the result back,
// comparing bytes at each stage so that a change of field order or size shows up.
TEST_F(ViewListTest, ViewsFileRoundTrip) {
  WriteBinaryFile(File(TFiles::Pcv), OneViewFile);
  TViewList L;
  // Save returns false and writes no file while this flag is false, as the first test shows, so it
  // is set by hand.
  L.SomeGeometryExist = true;
  ASSERT_TRUE(L.Read());
  ASSERT_EQ(L.Count(), 1);
  TViewParams V;
  L.GetViewParams(0, V);
  EXPECT_EQ(V.ViewAzimuth, 45);
  EXPECT_EQ(V.ViewElevation, -10);
  EXPECT_EQ(V.Xtranslation, 1.5f);
  EXPECT_EQ(V.YTranslation, -2.0f);
  EXPECT_EQ(V.ZoomFactor, 0.25f);
  EXPECT_TRUE(V.Projection);
  // Reading keeps the alignment bytes in memory; it is the saving below that turns them into
  // zeros.
  EXPECT_EQ(V.AlignByte3[2], 9);

  // Saved again with the alignment bytes as zeros.
  ASSERT_TRUE(L.Save());
  std::vector<uint8_t> Saved = OneViewFile;
  std::fill(Saved.end() - 3, Saved.end(), 0);
  EXPECT_EQ(ReadBinaryFile(File(TFiles::Pcv)), Saved);

  // Added views are saved at once; the file holds them in list order.
  TViewParams W;
  W.ViewAzimuth = -5;
  L.UserInsertAsFirstViewParams(W);
  L.UserAddViewParams(W);
  const std::vector<uint8_t> Three = ReadBinaryFile(File(TFiles::Pcv));
  // Four bytes of count and three records of 24 bytes make 76. Bytes 28 to 51 are the second
  // record, so the view read from the file must now stand between the two copies of W.
  ASSERT_EQ(Three.size(), 4u + 3 * 24);
  EXPECT_EQ(Three[0], 3);
  EXPECT_EQ(std::vector<uint8_t>(Three.begin() + 28, Three.begin() + 52),
            std::vector<uint8_t>(Saved.begin() + 4, Saved.end()));
  TViewList Again;
  Again.SomeGeometryExist = true;
  ASSERT_TRUE(Again.Read());
  // Saving what was just read must give the same bytes, which shows that no field of the added
  // views is lost on the way.
  ASSERT_TRUE(Again.Save());
  EXPECT_EQ(ReadBinaryFile(File(TFiles::Pcv)), Three);
}

// This list reads its file in the constructor, so the file has to be written before the list is
// created and no call of Read is needed. The inner block ends the first list before the second
// file is put in place.
TEST_F(ViewListTest, OpenGLViewsFileRoundTrip) {
  {
    // Without a file the list starts empty and writes the empty file.
    TOpenGLViewList Empty;
    EXPECT_EQ(Empty.Count(), 0);
    EXPECT_EQ(ReadBinaryFile(File(TFiles::PcvOGL)), std::vector<uint8_t>(4, 0));
    TOpenGLView D;
    Empty.GetDefaultView(D);
    EXPECT_EQ(D.PerspectiveAngle, 70.0f);
    EXPECT_EQ(D.Eye.x, 0.0);
    EXPECT_EQ(D.ModelRotateUpDown, 0.0f);
  }
  WriteBinaryFile(File(TFiles::PcvOGL), OneOpenGLViewFile);
  TOpenGLViewList L;
  ASSERT_EQ(L.Count(), 1);
  TOpenGLView V;
  L.GetView(0, V);
  EXPECT_EQ(V.Eye.y, 2.0);
  EXPECT_EQ(V.RotationAngle, 10.0f);
  EXPECT_EQ(V.ModelRotateUpDown, 50.0f);
  EXPECT_EQ(V.PerspectiveAngle, 60.0f);
  ASSERT_TRUE(L.Save());
  EXPECT_EQ(ReadBinaryFile(File(TFiles::PcvOGL)), OneOpenGLViewFile);

  // Deleting compares all 48 bytes.
  TOpenGLView Other = V;
  // The difference of 1e-10 exists in a double but would vanish in a float, so this also shows
  // that the eye is not compared in single precision.
  Other.Eye.z = 3.0000000001;
  L.UserDeleteViewParams(Other, 0);
  EXPECT_EQ(L.Count(), 1);
  // With the exact record the delete goes through and the file is rewritten at once, leaving just
  // a count of zero.
  L.UserDeleteViewParams(V, 0);
  EXPECT_EQ(L.Count(), 0);
  EXPECT_EQ(ReadBinaryFile(File(TFiles::PcvOGL)), std::vector<uint8_t>(4, 0));
}

// A file shorter than its count keeps the views it holds whole and is reported; nothing is
// allocated for a count that the file cannot hold.
TEST_F(ViewListTest, BrokenViewFilesAreReported) {
  // The records without their four count bytes, so that the cases can put counts of their own in
  // front of them.
  const std::vector<uint8_t> Record(OneViewFile.begin() + 4, OneViewFile.end());
  const std::vector<uint8_t> GLRecord(OneOpenGLViewFile.begin() + 4, OneOpenGLViewFile.end());
  // The huge count is 2147483647 with one record behind it, so one view is kept. The negative
  // count is -2 and keeps none, although a whole record follows. In the last case the second
  // record is cut after 10 of 24 bytes, or after 47 of 48.
  const struct {
    const char* Name;
    std::vector<uint8_t> Views, GLViews;
    int Kept;
  } Cases[] = {
      {"empty", {}, {}, 0},
      {"short count", {0x01, 0x00}, {0x01, 0x00}, 0},
      {"count 3, two records", ConcatBytes({{3, 0, 0, 0}, Record, Record}),
       ConcatBytes({{3, 0, 0, 0}, GLRecord, GLRecord}), 2},
      {"huge count", ConcatBytes({{0xFF, 0xFF, 0xFF, 0x7F}, Record}),
       ConcatBytes({{0xFF, 0xFF, 0xFF, 0x7F}, GLRecord}), 1},
      {"negative count", ConcatBytes({{0xFE, 0xFF, 0xFF, 0xFF}, Record}),
       ConcatBytes({{0xFE, 0xFF, 0xFF, 0xFF}, GLRecord}), 0},
      {"cut record", ConcatBytes({{2, 0, 0, 0}, Record, {Record.begin(), Record.begin() + 10}}),
       ConcatBytes({{2, 0, 0, 0}, GLRecord, {GLRecord.begin(), GLRecord.begin() + 47}}), 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The recorder lives as long as the fixture, so the messages of the previous case must go
    // before two new ones can be counted.
    Rec->Messages.clear();
    WriteBinaryFile(File(TFiles::Pcv), C.Views);
    WriteBinaryFile(File(TFiles::PcvOGL), C.GLViews);
    TViewList L;
    L.SomeGeometryExist = true;
    EXPECT_FALSE(L.Read());
    EXPECT_EQ(L.Count(), C.Kept);
    // Constructing the list reads the file, so its message comes second, after the one from
    // L.Read.
    TOpenGLViewList G;
    EXPECT_EQ(G.Count(), C.Kept);
    ASSERT_EQ(Rec->Texts().size(), 2u);
    EXPECT_EQ(Rec->Texts()[0], "Read beyond end of file: " + File(TFiles::Pcv));
    EXPECT_EQ(Rec->Texts()[1], "Read beyond end of file: " + File(TFiles::PcvOGL));
    // The broken file stays as it was.
    EXPECT_EQ(ReadBinaryFile(File(TFiles::PcvOGL)), C.GLViews);
  }
}

// Stepping past either end of the list comes out at the other end, and a delete by the user takes
// effect only when the index is valid and the view passed in equals the stored one in every byte.
TEST_F(ViewListTest, StepsWrapRoundAndDeletesCompareAllBytes) {
  TViewList L;
  // Leaves three views with azimuths 30, 90 and 0, so that 2 is the last index.
  L.Delete(3);
  ASSERT_EQ(L.Count(), 3);
  int32_t Index = 2;
  TViewParams V;
  L.GetNextView(Index, V);
  EXPECT_EQ(Index, 0);
  EXPECT_EQ(V.ViewAzimuth, 30);
  L.GetPreviousView(Index, V);
  EXPECT_EQ(Index, 2);
  EXPECT_EQ(V.ViewAzimuth, 0);
  L.GetPreviousView(Index, V);
  EXPECT_EQ(Index, 1);
  // Stepping back from an index beyond the list lands on the last view, here 2, and not on 6.
  Index = 7;  // outside the list
  L.GetPreviousView(Index, V);
  EXPECT_EQ(Index, 2);

  // An empty list gives the default view and keeps the index.
  TViewList E;
  E.Clear();
  Index = 5;
  E.GetNextView(Index, V);
  EXPECT_EQ(Index, 5);
  EXPECT_EQ(V.ViewElevation, 30);
  // The default view has its zoom divided by the room size, 421.2 / 13 = 32.4, even though Read
  // was not called on this list.
  EXPECT_FLOAT_EQ(V.ZoomFactor, 1.5f * 280.8f / 13);

  // Set so that the successful delete further down can write the file, whose size is checked at
  // the end.
  L.SomeGeometryExist = true;
  L.GetViewParams(1, V);
  TViewParams Aligned = V;
  Aligned.AlignByte3[1] = 1;
  L.UserDeleteViewParams(Aligned, 1);
  EXPECT_EQ(L.Count(), 3);
  // Here V does match the view at index 1, so it is the index alone that stops these deletes: -1
  // lies before the list and 3 just past its last view.
  L.UserDeleteViewParams(V, -1);
  L.UserDeleteViewParams(V, 3);
  EXPECT_EQ(L.Count(), 3);
  L.UserDeleteViewParams(V, 1);
  EXPECT_EQ(L.Count(), 2);
  EXPECT_EQ(ReadBinaryFile(File(TFiles::Pcv)).size(), 4u + 2 * 24);
}

TEST_F(ViewListTest, SaveWithoutARoomIsReported) {
  TViewList L;
  L.SomeGeometryExist = true;
  // Cleared after the list is made, so that only Save meets the empty name. TearDown restores the
  // global.
  RoomBaseName.clear();
  EXPECT_FALSE(L.Save());
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{
                              "Debug Error, trying to save pcv file when FileName is empty!"});
}

// ---- layers ------------------------------------------------------------------------------------

namespace {

// Keeps a copy of the user-interface colours around each test, because a test below overwrites
// entries of the global that the layer colours are taken from.
class LayerListTest : public ::testing::Test {
 protected:
  void SetUp() override { FSaved = GUIColors; }
  void TearDown() override { GUIColors = FSaved; }

 private:
  TGUIColors FSaved{};
};

const std::string IntensityError =
    "Colour intensity values must be within the range [0-1] <Optional Colour or 3 RGB values> in "
    "Layer statement: \"\"";
const std::string SyntaxError =
    "Layers must follow the syntax: Layer <\"LayerName\"><Optional Color>";

}  // namespace

TEST_F(LayerListTest, LayerStatements) {
  const struct {
    const char* Statement;
    bool Ok;
    TColor Colour;
    const char* ColourWord;
    std::string Error;
  } Cases[] = {
      {"\"A\"", true, 0xFF0000, "", ""},
      {"  \"A\" \t", true, 0xFF0000, "", ""},
      {"\"A\" 1 0 0", true, 0x0000FF, "", ""},
      {"\"A\" 0.5 0.5 1", true, 128 + 256 * 128 + 65536 * 255, "", ""},
      {"\"A\"\t0\u00A00 0.5", true, 128 * 65536, "", ""},
      {"\"A\" 0.5 2 0", false, 0, "", IntensityError},
      {"\"A\" -0.1 0 0", false, 0, "", IntensityError},
      {"\"A\" red", false, 0, "",
       "Illegal colour name or intensity values <Optional Colour or 3 RGB values> in Layer "
       "statement: \"RED\""},
      {"\"A\" teal extra", true, 0x808000, "TEAL", ""},
      {"\"A\" MoneyGreen", true, 0xC0DCC0, "MONEYGREEN", ""},
      {"\"A\" x y z", true, clNone, "", ""},
      {"\"A\" 1 2", false, 0, "",
       "Illegal colour name or intensity values <Optional Colour or 3 RGB values> in Layer "
       "statement: \"1\""},
      {"", false, 0, "", SyntaxError},
      {"Walls blue", false, 0, "", SyntaxError},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Statement);
    TLayerList L;
    int32_t No = -5;
    std::string Error;
    EXPECT_EQ(L.AddLayer(C.Statement, No, Error), C.Ok);
    EXPECT_EQ(Error, C.Error);
    if (!C.Ok) {
      // A refused statement adds nothing, so only the default layer is left.
      EXPECT_EQ(L.Count(), 1);
      continue;
    }
    ASSERT_EQ(No, 1);
    EXPECT_EQ(L.Strings(1), "A");
    EXPECT_EQ(L.GetColor(1), C.Colour);
    EXPECT_TRUE(L.GetLayerIsOn(1));
    EXPECT_EQ(L.GetLayerRecord(1).LayerColorName, C.ColourWord);
  }
}

// Names are compared without regard to case. A repeated name succeeds and returns the number of
// the existing layer, whose colour stays: "a" in lime still gives layer 1 in red. The default
// layer is found by name in the same way, as number 0.
TEST_F(LayerListTest, SameNameKeepsTheFirstLayer) {
  TLayerList L;
  int32_t No = 0;
  std::string Error;
  ASSERT_TRUE(L.AddLayer("\"A\" 1 0 0", No, Error));
  ASSERT_TRUE(L.AddLayer("\"Walls\" teal", No, Error));
  EXPECT_EQ(No, 2);
  ASSERT_TRUE(L.AddLayer("\"a\" lime", No, Error));
  EXPECT_EQ(No, 1);
  EXPECT_EQ(L.Count(), 3);
  EXPECT_EQ(L.GetColor(1), 0x0000FFu);
  ASSERT_TRUE(L.AddLayer("\"DEFAULTLAYER\"", No, Error));
  EXPECT_EQ(No, 0);
}

// The layer colours are the user-interface colours of the moment, also in the layer's text.
TEST_F(LayerListTest, ColoursComeFromTheUserInterfaceColours) {
  GUIColors.LayerColours[0] = 0x112233;
  GUIColors.LayerColours[10] = 0x445566;
  TLayerList L;
  EXPECT_EQ(L.Strings(0), "DefaultLayer");
  EXPECT_EQ(L.GetColor(0), 0x112233u);
  int32_t No = 0;
  std::string Error;
  ASSERT_TRUE(L.AddLayer("\"Walls\" Teal", No, Error));
  EXPECT_EQ(L.GetColor(No), 0x445566u);
  EXPECT_EQ(L.GetLayerNameAndColourString(No), "Walls - Colour:  Teal");
  // The text still says Blue although entry 0 was changed above: the name goes with the entry, not
  // with the colour value in it.
  EXPECT_EQ(L.GetLayerNameAndColourString(0), "DefaultLayer - Colour:  Blue");
  ASSERT_TRUE(L.AddLayer("\"Glass\" 1 0 0.5", No, Error));
  // The separator depends on the settings in force, so it is built into the expected text. The
  // last value is 0.502 and not 0.500 because the colour is stored in whole steps: 0.5 becomes
  // 128, and 128 / 255 = 0.502.
  const std::string Sep(1, DecimalSeparator());
  EXPECT_EQ(L.GetLayerNameAndColourString(No),
            "Glass - Colour:  RGB(1" + Sep + "000,0" + Sep + "000,0" + Sep + "502)");
  EXPECT_EQ(L.GetColor(99), clNone);
  EXPECT_EQ(L.GetLayerNameAndColourString(99), "");
}

// A surface is active when its layer exists and is switched on. With all layers on, surfaces 0 to
// 3 are listed and surface 4, on layer 7, is not; switching off layer 1 takes out surfaces 1 and
// 2.
TEST_F(LayerListTest, ActiveSurfacesFollowTheLayersSwitchedOn) {
  TRoomModel Model;
  const int32_t Layers[] = {0, 1, 1, 2, 7};  // layer 7 does not exist
  for (int32_t S = 0; S < 5; ++S)
    SurfaceStringHash->AddStringAndUserAndLayerNumber("S", 100 + S, Layers[S]);
  Model.Data().LastWallIndex = 4;
  TLayerList L;
  int32_t No = 0;
  std::string Error;
  ASSERT_TRUE(L.AddLayer("\"One\"", No, Error));
  ASSERT_TRUE(L.AddLayer("\"Two\"", No, Error));
  EXPECT_EQ(L.ActiveLayerCount(), 3);
  L.BuildListOfActiveSurface();
  EXPECT_EQ(L.ActiveSurfaces, (std::vector<int32_t>{0, 1, 2, 3}));
  L.SetLayerIsOn(1, false);
  // Switching a layer number that does not exist must change nothing, so the count below drops by
  // one only.
  L.SetLayerIsOn(42, false);
  EXPECT_EQ(L.ActiveLayerCount(), 2);
  // The list of surfaces is built on request, so it has to be built again after a layer is
  // switched.
  L.BuildListOfActiveSurface();
  EXPECT_EQ(L.ActiveSurfaces, (std::vector<int32_t>{0, 3}));
  EXPECT_GE(L.TimeStamp, 0.0);
  EXPECT_LT(L.TimeStamp, 1.0);
}
