// Telvo's CAD import dialog: the kind presets, the options file, and the call into a stand-in
// library that reports progress, a picked unit and its end, or is cancelled; the missing library;
// and one import through the real Plangate library.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cadreader/tests/DxfFixture.h"
#include "cadreader/ui/DxfParamsForm.h"
#include "core/MessageDlg.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/UiTestSupport.h"
#include "testsupport/TestSupport.h"

namespace telvo::testing {
namespace {


// Runs the dialog against a fake library whose behaviour is scripted by the drawing file itself.
// The library writes the arguments it received to a file beside the output, and the tests compare
// those lines with what the controls showed. Message boxes are answered from a recorder, so no
// test waits for a user.
class DxfParamsFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The shared application lives to the end of the process: one destroyed at exit would go
    // before the input device that mouse clicks create.
    testing::EnsureApplication();
    SetPlangateLibraryFile(FAKE_PLANGATE);
  }
  // The library name is kept outside the dialog, so it is set back here and a test that changed it
  // does not affect the next one.
  void TearDown() override { SetPlangateLibraryFile(""); }

  // A dialog on Drawing (a script for the stand-in library) that writes Room.Par.
  std::unique_ptr<TDxfParamsForm> Make(const std::string& Drawing, const std::string& Script) {
    // The file name picks the preset and the contents drive the library. A test that needs stored
    // options writes the options file before calling this.
    WriteTextFile(Dir / Drawing, Script);
    auto F = std::make_unique<TDxfParamsForm>(Dir.Path());
    F->SetData(Dir / Drawing, Par);
    F->show();
    return F;
  }
  std::string Args() const { return ReadTextFile(Par + ".args"); }
  // The newline is part of the search, so "scale=1" does not match a line such as "scale=1.5".
  bool Has(const std::string& Line) const { return Args().find(Line + "\n") != std::string::npos; }

  // Must stay above Par, whose initializer uses it; members are initialized in the order of
  // declaration.
  TTempFolder Dir{"telvo-dxfform"};
  std::string Par = Dir / "Room.Par";
  TMessageRecorder::Scope Rec;
};

TEST_F(DxfParamsFormTest, DxfPresetAndAFinishedImport) {
  auto F = Make("plan.dxf", "status 40 Reading layers\nwrite\n");
  EXPECT_EQ(F->windowTitle(), "Import DXF file.");
  EXPECT_TRUE(F->DXFGroupBox->isVisible());
  EXPECT_TRUE(F->EnforceUnitsCheckBox->isVisible());
  // Without an options file: the creation values.
  EXPECT_EQ(F->dxfCenterOrigioComboBox->currentIndex(), 1);
  EXPECT_TRUE(F->_3DPolyCheckBox->isChecked());
  // The unit list can be used only while "Enforce Units" is checked, and here it starts unchecked.
  EXPECT_FALSE(F->UnitComboBox->isEnabled());
  SaveShot(F.get(), "DxfParamsForm-dxf.png");
  // A minimum above its maximum is swapped before the call; an equal pair stays.
  F->MinXAdvSpinEdit->setValue(5);
  F->MaxXAdvSpinEdit->setValue(-2);
  F->MinZAdvSpinEdit->setValue(3);
  F->MaxZAdvSpinEdit->setValue(3);
  // Returns only after the import has ended, so the checks below need no waiting.
  F->BitBtn1Click();
  EXPECT_TRUE(std::filesystem::exists(Par));
  EXPECT_FALSE(F->isVisible());
  EXPECT_TRUE(Rec->Texts().empty()) << ::testing::PrintToString(Rec->Texts());
  EXPECT_EQ(F->StatusLabel->text(), "Reading layers");
  EXPECT_EQ(F->ProgressBar->value(), 40);
  EXPECT_EQ(F->MinXAdvSpinEdit->value(), -2);
  EXPECT_EQ(F->MaxXAdvSpinEdit->value(), 5);
  // The three minimums come first, then the three maximums. X was entered as 5 and -2 and arrives
  // as -2 and 5, Y keeps its initial -100 and 100, and Z stays 3 and 3.
  EXPECT_TRUE(Has("box=-2 -100 3 5 100 3"));
  EXPECT_TRUE(Has("scale=1"));
  EXPECT_TRUE(Has("enforce=0"));
  EXPECT_TRUE(Has("flat=1"));
  EXPECT_TRUE(Has("circle=96"));
  EXPECT_TRUE(Has("origo=1"));
  EXPECT_TRUE(Has("debug=0"));
  EXPECT_TRUE(Has("margin=0.01"));
  EXPECT_TRUE(Has("warp=0.005"));
  // The options file holds what the dialog showed.
  const std::string Ini = ReadTextFile(Dir / "DxfParamsForm.ini");
  // The swapped minimum is what gets stored, not the 5 that was typed in.
  EXPECT_NE(Ini.find("MinX=-2.000000\r\n"), std::string::npos);
  EXPECT_NE(Ini.find("OrigoOption=1\r\n"), std::string::npos);
}

TEST_F(DxfParamsFormTest, ObjPresetReachesTheLibraryButNotTheOptionsFile) {
  // Stores an axis order and a Y inversion that both differ from the OBJ preset, so the checks can
  // tell a preset value from a stored one.
  WriteTextFile(Dir / "DxfParamsForm.ini",
                "[CoordSys]\r\nAxisOrder=2\r\nInvertYAxisCheckBox=0\r\n[Units]\r\nUnit=3\r\n");
  auto F = Make("mesh.OBJ", "write\n");
  EXPECT_EQ(F->windowTitle(), "Import OBJ file.");
  EXPECT_FALSE(F->EntitiesGroupBox->isVisible());
  EXPECT_EQ(F->dxfCoordinateSystemComboBox->currentText(), "(z,x,y)");
  EXPECT_TRUE(F->InvertYAxisCheckBox->isChecked());
  // Units locked: a mesh is read in the unit the list shows.
  EXPECT_FALSE(F->EnforceUnitsCheckBox->isVisible());
  EXPECT_TRUE(F->EnforceUnitsCheckBox->isChecked());
  EXPECT_TRUE(F->UnitComboBox->isEnabled());
  // Origin from a file without the key.
  EXPECT_EQ(F->dxfCenterOrigioComboBox->currentIndex(), 0);
  SaveShot(F.get(), "DxfParamsForm-obj.png");
  F->BitBtn1Click();
  // The call gets the preset (order 4, Y inverted), while the unit still comes from the options
  // file: index 3 gives the scale 0.001.
  EXPECT_TRUE(Has("axes=4"));
  EXPECT_TRUE(Has("invert=010"));
  EXPECT_TRUE(Has("enforce=1"));
  EXPECT_TRUE(Has("scale=0.001"));
  const std::string Ini = ReadTextFile(Dir / "DxfParamsForm.ini");
  // The stored 2 and 0 must survive the import; if the preset were saved, a mesh import would
  // change the settings for the next drawing.
  EXPECT_NE(Ini.find("AxisOrder=2\r\n"), std::string::npos);
  EXPECT_NE(Ini.find("InvertYAxisCheckBox=0\r\n"), std::string::npos);
}

TEST_F(DxfParamsFormTest, OtherKindsGetTheirCaptionsAndPresets) {
  struct Case {
    const char* File;
    const char* Caption;
    bool UnitsLocked;
  };
  // The last entry has an extension without a preset and keeps the plain form caption.
  const Case Cases[] = {{"a.stl", "Import STL file.", true},   {"a.3ds", "Import 3DS file.", true},
                        {"a.ply", "Import PLY file.", true},   {"a.cad", "Import CAD file.", true},
                        {"a.step", "Import STEP file.", false}, {"a.igs", "Import IGS file.", false},
                        {"a.dwg", "Import DWG file.", false},  {"a.txt", "DxfParamsForm", false}};
  for (const Case& C : Cases) {
    auto F = Make(C.File, "");
    EXPECT_EQ(F->windowTitle().toStdString(), C.Caption);
    EXPECT_EQ(F->EnforceUnitsCheckBox->isVisible(), !C.UnitsLocked) << C.File;
    if (std::string(C.File) == "a.3ds") {
      EXPECT_EQ(F->ExcludeFrozenLayersCheckBox->text(), "Exclude frozen meshes");
    }
    if (std::string(C.File) == "a.cad") {
      EXPECT_EQ(F->dxfCoordinateSystemComboBox->currentIndex(), 2);
    }
  }
}

TEST_F(DxfParamsFormTest, PickedUnitIsShownAndTheNextImportStartsFromIt) {
  {
    // The script picks unit 7 as the library would. The inner scope destroys this dialog first, so
    // the next one can know the unit only from the options file.
    auto F = Make("plan.dxf", "unit 7\nwrite\n");
    F->BitBtn1Click();
    EXPECT_EQ(F->UnitComboBox->currentText(), "Inches (0.0254 metres)");
    EXPECT_TRUE(F->EnforceUnitsCheckBox->isChecked());
  }
  auto Next = Make("plan.dxf", "");
  EXPECT_EQ(Next->UnitComboBox->currentIndex(), 7);
  // Only the unit carries over; the enforcement set by the library's pick does not.
  EXPECT_FALSE(Next->EnforceUnitsCheckBox->isChecked());
}

TEST_F(DxfParamsFormTest, StoredUnitOutsideTheListSelectsMetres) {
  // The list has indexes 0 to 10, so 12 has no entry and falls back to 0, with the scale 1.
  WriteTextFile(Dir / "DxfParamsForm.ini", "[Units]\r\nUnit=12\r\n");
  auto F = Make("plan.dxf", "write\n");
  EXPECT_EQ(F->UnitComboBox->currentIndex(), 0);
  F->EnforceUnitsCheckBox->setChecked(true);
  F->BitBtn1Click();
  EXPECT_TRUE(Has("scale=1"));
}

TEST_F(DxfParamsFormTest, CancelDuringTheImportStopsItWithoutAQuestion) {
  auto F = Make("plan.dxf", "status 5 Reading\nwait\nwrite\n");
  bool WasCancelKind = false;
  // BitBtn1Click blocks until the import ends, so the click has to come from a timer that fires
  // while the script is in its "wait" step.
  QTimer::singleShot(50, F.get(), [&] {
    WasCancelKind = F->ButtonIsCancel();
    // The same button now acts as Cancel, so this click enters the handler a second time while the
    // first call is still running.
    F->BitBtn1->click();
    // Still on screen until the library is back.
    EXPECT_TRUE(F->isVisible());
  });
  F->BitBtn1Click();
  EXPECT_TRUE(WasCancelKind);
  EXPECT_EQ(F->Canceled, 1);
  // The "write" step follows the wait, so a missing file shows that the script stopped there.
  EXPECT_FALSE(std::filesystem::exists(Par));
  EXPECT_FALSE(F->isVisible());
  EXPECT_TRUE(Rec->Texts().empty());
}

TEST_F(DxfParamsFormTest, ClosingDuringTheImportWaitsForTheLibrary) {
  auto F = Make("plan.dxf", "status 5 Reading\nstatus 6 More\nwrite\n");
  // The timer is due at once but fires only when events are next processed, which places the close
  // inside the BitBtn1Click call.
  QTimer::singleShot(0, F.get(), [&] { F->close(); });
  F->BitBtn1Click();
  // The close did not cancel: the file is written and the dialog closed afterwards.
  EXPECT_EQ(F->Canceled, 0);
  EXPECT_TRUE(std::filesystem::exists(Par));
  EXPECT_FALSE(F->isVisible());
}

TEST_F(DxfParamsFormTest, LibraryFailureClosesOnItsEnd) {
  // Nobody presses Cancel here, so the Canceled value of 1 below comes from the library through
  // the address it was given.
  auto F = Make("plan.dxf", "ask Open the file in the editor?\nfail\nwrite\n");
  Rec->Answers = {mrNo};
  F->BitBtn1Click();
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Open the file in the editor?"});
  EXPECT_EQ(F->Canceled, 1);
  EXPECT_FALSE(std::filesystem::exists(Par));
  EXPECT_FALSE(F->isVisible());
}

TEST_F(DxfParamsFormTest, MissingLibraryAsksAndNoKeepsTheDialogOpen) {
  SetPlangateLibraryFile((Dir / "nowhere") + "/libplangate.so");
  auto F = Make("plan.dxf", "write\n");
  // Answers are used in order: OK for the load error, then No to the question about cancelling.
  Rec->Answers = {mrOk, mrNo};
  F->BitBtn1Click();
  EXPECT_EQ(Rec->Texts(),
            (std::vector<std::string>{"Unable to load Plangate library", "Cancel DXF file import?"}));
  EXPECT_TRUE(F->isVisible());
  // After No the dialog stays in its cancel state with the options disabled, so the import cannot
  // be started again from it.
  EXPECT_TRUE(F->ButtonIsCancel());
  EXPECT_FALSE(F->GeneralPanelPanel->isEnabled());
  // The next close goes without a question.
  F->close();
  EXPECT_FALSE(F->isVisible());
  EXPECT_EQ(Rec->Texts().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(Par));
  // A relative name is never loaded: it would go through the search path.
  SetPlangateLibraryFile("libplangate.so");
  auto G = Make("plan.dxf", "write\n");
  Rec->Answers = {mrOk, mrYes};
  G->BitBtn1Click();
  // The recorder keeps the two texts of the first dialog, so index 2 is the first message of this
  // one.
  EXPECT_EQ(Rec->Texts().at(2), "Unable to load Plangate library");
  EXPECT_FALSE(G->isVisible());
}

TEST_F(DxfParamsFormTest, ToleranceAndResetButtons) {
  auto F = Make("plan.dxf", "");
  // Finds buttons by caption. An unknown caption clicks nothing and shows up only in the checks
  // that follow.
  const auto Press = [&F](const char* Caption) {
    for (QPushButton* B : F->findChildren<QPushButton*>())
      if (B->text() == Caption) B->click();
  };
  // Large comes first because the medium values equal the initial ones; pressed first, Medium
  // would prove nothing.
  Press("Large tolerances (fewer polygons)");
  EXPECT_EQ(F->PointMarginAdvSpinEdit->value(), 0.02);
  EXPECT_EQ(F->MaxWarpAdvSpinEdit->value(), 0.02);
  Press("Medium tolerances");
  EXPECT_EQ(F->PointMarginAdvSpinEdit->value(), 0.01);
  EXPECT_EQ(F->MaxWarpAdvSpinEdit->value(), 0.005);
  Press("Small tolerances (for water tightness)");
  // QDoubleSpinBox rounds to its number of decimals, so this also shows that the margin keeps at
  // least four.
  EXPECT_EQ(F->PointMarginAdvSpinEdit->value(), 0.0001);
  EXPECT_EQ(F->MaxWarpAdvSpinEdit->value(), 0.001);
  F->InvertZAxisCheckBox->setChecked(true);
  F->dxfCoordinateSystemComboBox->setCurrentIndex(3);
  Press("Reset coordinate system");
  EXPECT_FALSE(F->InvertZAxisCheckBox->isChecked());
  EXPECT_EQ(F->dxfCoordinateSystemComboBox->currentIndex(), 0);
  // Reset selects 0 here, although a dialog without an options file starts with 1.
  EXPECT_EQ(F->dxfCenterOrigioComboBox->currentIndex(), 0);
  F->EnforceUnitsCheckBox->setChecked(true);
  EXPECT_TRUE(F->UnitComboBox->isEnabled());
}

// A click on the units group toggles "Enforce Units" (which enables the unit list) while the box may
// change; "Apply box clipping" turns its box yellow while it is checked.
TEST_F(DxfParamsFormTest, UnitsGroupClickAndTheClippingBoxColour) {
  auto F = Make("plan.dxf", "");
  // The search below needs the final sizes and positions of the children, so the window must be on
  // screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(F.get()));
  QPoint Free(-1, -1);
  // Looks from the bottom right corner for a point of the group that no child covers, since a
  // click on a child would not go to the group. The break leaves only the inner loop; the test on
  // Free.x() ends the outer one.
  for (int y = F->GroupBox1->height() - 2; y > 0 && Free.x() < 0; --y)
    for (int x = F->GroupBox1->width() - 2; x > 0; --x)
      if (F->GroupBox1->childAt(x, y) == nullptr) {
        Free = QPoint(x, y);
        break;
      }
  ASSERT_GE(Free.x(), 0);
  ASSERT_FALSE(F->EnforceUnitsCheckBox->isChecked());
  QTest::mouseClick(F->GroupBox1, Qt::LeftButton, Qt::NoModifier, Free);
  EXPECT_TRUE(F->EnforceUnitsCheckBox->isChecked());
  EXPECT_TRUE(F->UnitComboBox->isEnabled());
  QTest::mouseClick(F->GroupBox1, Qt::LeftButton, Qt::NoModifier, Free);
  EXPECT_FALSE(F->EnforceUnitsCheckBox->isChecked());
  EXPECT_FALSE(F->UnitComboBox->isEnabled());

  const auto Yellow = [&F] {
    // Counts pure yellow pixels in the rendered check box, so the test sees what is drawn and not
    // just a property. More than 100 are asked for, as the exact number depends on size and text.
    const QImage Picture = F->BoxClippingCheckBox->grab().toImage();
    int n = 0;
    for (int y = 0; y < Picture.height(); ++y)
      for (int x = 0; x < Picture.width(); ++x) n += Picture.pixel(x, y) == qRgb(255, 255, 0) ? 1 : 0;
    return n;
  };
  EXPECT_EQ(Yellow(), 0);
  F->BoxClippingCheckBox->click();
  EXPECT_GT(Yellow(), 100);
  F->BoxClippingCheckBox->click();
  EXPECT_EQ(Yellow(), 0);

  // A mesh locks the units: the group click changes nothing.
  auto Mesh = Make("part.stl", "");
  ASSERT_TRUE(Mesh->EnforceUnitsCheckBox->isChecked());
  QTest::mouseClick(Mesh->GroupBox1, Qt::LeftButton, Qt::NoModifier, QPoint(2, Mesh->GroupBox1->height() - 2));
  EXPECT_TRUE(Mesh->EnforceUnitsCheckBox->isChecked());
}

TEST_F(DxfParamsFormTest, RealLibraryImportsADrawing) {
  SetPlangateLibraryFile(PLANGATE_LIBRARY);
  WriteTextFile(Dir / "box.dxf", DxfDrawing(BoxOfFaces(4, 3, 2.5), 6));
  // Built directly, since Make would overwrite the drawing with a script.
  TDxfParamsForm F(Dir.Path());
  F.SetData(Dir / "box.dxf", Par);
  F.show();
  F.BitBtn1Click();
  EXPECT_TRUE(Rec->Texts().empty()) << ::testing::PrintToString(Rec->Texts());
  ASSERT_TRUE(std::filesystem::exists(Par));
  EXPECT_NE(ReadTextFile(Par).find("Surf"), std::string::npos);
  EXPECT_FALSE(F.isVisible());
}

}  // namespace
}  // namespace telvo::testing
