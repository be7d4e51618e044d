#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPagedPaintDevice>
#include <QPdfWriter>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QImage>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "auralisation/AuralisationLists.h"
#include "core/ui/ChartWidgets.h"
#include "core/NumberFormat.h"
#include "core/ui/tests/CaptionCheck.h"
#include "core/ui/tests/WhenModalOpens.h"
#include "jobs/ui/PointResponseWindow.h"
#include "parameters/ui/ParametersMemo.h"
#include "report/ui/ReportPrinter.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "shell/AboutBox.h"
#include "shell/DefaultSettingsDlg.h"
#include "calc/ui/QEstForm.h"
#include "platform/Folders.h"
#include "shell/StartUp.h"
#include "shell/tests/MainWindowTestSupport.h"
#include "views/ui/ClickableSouRec.h"
#include "views/ui/RoomGeometryWindow.h"
#include "views/ui/SourceReceiverWindow.h"
#include "setup/GUIColors.h"
#include "core/ui/UiHelpers.h"
#include "sources/SourceLists.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

using testing::Contains;
using testing::MainWindow;

// How a command follows the room: always usable, never (its window does not exist yet), only
// with a room, shown only with a room, or never shown.
enum class TState { On, Off, Room, ShownWithRoom, Hidden };

struct TExpected {
  const char* Key;  // the item's name; empty for the items without one
  const char* Text;
  const char* Shortcut;
  TState State;
};

using enum TState;

// Every entry of the main menu, in menu order (the recent files after the last File entry are
// not walked).
const std::vector<TExpected> MainMenu = {
    {"File1", "&File", "", On},
    {"OpenRoomAction", "&Open Room", "Ctrl+O", On},
    {"Openroomandrepair1", "Open room and repair", "", On},
    {"OpenEditorAction", "Open Notewell", "", On},
    {"Explorecurrentroomdirectory1", "Explore current room folder", "", On},
    {"Showwavefiles1", "Show wave files", "", Hidden},
    {"TelvoInstanceAction1", "Open another instance of TELVO", "", On},
    {"ImportsettingfromanotherroomMenuItem", "Import settings from another room", "", Room},
    {"CopyFilesAction", "&Copy Files", "", On},
    {"RenameFilesMenu", "Rename Files", "", On},
    {"DeletefilesMenuItem", "&Delete files", "", On},
    {"DeleteCalculationAndResultFilesAction", "Delete calculation and result files", "", Room},
    {"CalculationfilesMenuItem", "Delete calculation files", "", Room},
    {"DeleteselectedresultsMenuItem", "Delete selected results", "", On},
    {"Gridresults1MenuItem", "Grid results", "", ShownWithRoom},
    {"MultiresultsMenuItem", "Multi results", "", ShownWithRoom},
    {"SinglePointResultsMenuItem", "Single Point /Auralisation Results", "", ShownWithRoom},
    {"Wavefiles1", "Wave files", "Ctrl+Shift+Del", On},
    {"QuickGlobalEstimateresultsMenuItem", "Quick /Global Estimate results", "", ShownWithRoom},
    {"Allfiles1", "All files (remove room completely)", "", Room},
    {"Zip1", "&Zip", "", On},
    {"Createarchive", "Create &Archive", "", Room},
    {"UnzipArchiveAction", "&Unzip Archive", "", On},
    {"Cleandisk1", "Tidy directory", "", On},
    {"ImportDXFfiles1", "&Import room from file (dxf, dwg, 3ds, stl, obj, ply, cad, step, iges)",
     "", On},
    {"NormalizeFflesForImportIintoSketchup", "Make .par file (and model) compatible with Sketchup",
     "", On},
    {"Otherformats1", "Export to file...", "", On},
    {"ExportToDXFFile", "Export Telvo room to DXF file (AutoCAD etc.)", "", On},
    {"ExporttoVRMLfile1", "Export to VRML file", "", Hidden},
    {"ExportTelvoroomtoCADformatCATTformat1",
     "Export Telvo room to CAD geometry format (CATT format)", "", On},
    {"ExportTelvoroomtoGEOgeometryformatCATTformat1",
     "Export Telvo room to GEO geometry format (CATT format)", "", On},
    {"Printform1", "&Print", "", On},
    {"CloseAll1", "Close All", "", On},
    {"ExitAction", "&Exit TELVO", "", On},
    {"ClearMostRecentUsedList", "Clear Most Recent Used List", "", On},

    {"Toolbar1", "Toolbar", "", On},
    {"RoomInformationAction", "&Room Information", "Ctrl+Shift+R", Room},
    {"WarpAndOverlapAction", "3D Geometry debugger", "Ctrl+Shift+W", Room},
    {"NotesOnTheRoomAction", "&Notes on the room", "Ctrl+Shift+N", Room},
    {"SourceReceiverListAction", "&Source Receiver List", "Ctrl+Shift+S", Room},
    {"MaterialAction", "&Material List", "Ctrl+Shift+M", Room},
    {"RoomSetupAction", "Room setup", "Ctrl+Shift+P", Room},
    {"DefineRoomAcousticsParametersAction", "Room acoustic parameter list", "Ctrl+Shift+T", On},
    {"DefineGridAction", "Define &grid", "Ctrl+Shift+G", Room},
    {"AuralisationSetupAction", "&Auralisation setup", "Ctrl+Shift+A", Room},
    {"GlobalEstimateAction", "&Global estimate", "Ctrl+Shift+E", Room},
    {"MatrixAction", "3DMatrix", "Ctrl+Shift+X", Room},
    {"JobListAction", "&Job list", "Ctrl+Shift+J", Room},
    {"DefineReflectorSurfacesAction", "De&fine reflector surfaces", "Ctrl+Shift+F", Room},
    {"CalculateReflectorCoverageAction", "3D Reflector coverage", "Ctrl+Shift+C", Room},
    {"InvestigateTraceRaysAction", "&3D Investigate Rays", "Ctrl+Shift+I", Room},
    {"_3DBillardAction", "3D_Billard", "Ctrl+Shift+B", Room},
    {"View3DAction", "&3D View", "Ctrl+Shift+3", Room},
    {"View3DSouRecAction", "3D Source Receiver &View", "Ctrl+Shift+V", Room},
    {"OpenGlAction", "3D OpenGL", "Ctrl+Shift+O", Room},
    {"MeasureIRSweepAction", "Measure IR (sinusoidal sweep)", "Ctrl+Shift+D", On},
    {"LoadImpulseResponseAction", "Load impulse response", "Ctrl+Shift+L", On},
    {"GeneticAlgorithm1", "&Genetic Algorithm", "Ctrl+Shift+Q", Room},

    {"Options1", "Options", "", On},
    {"DefaultSettings", "Program setup", "", On},
    {"ExploreApplicationfolder1", "Explore Application data folder (for backup..)", "", On},
    {"ExploreMaterialfilesfoldertoinstall1", "Explore Material files folder (to install...)", "",
     On},
    {"Exploredirectivityfilesfolder1", "Explore Directivity files folder (to install...)", "", On},
    {"ExploreHeadphoneandHRTFdirectory1", "Explore Headphone and HRTF folder (to install...)", "",
     On},
    {"ExploreMeasureMentfolder", "Explore Measurement folder (to copy..)", "", On},
    {"ExploreWavefilesfolder1", "Explore Wave files folder (to install files for auralisation)", "",
     On},

    {"Window1", "&Window", "", On},
    {"NextWindow", "&Next Window", "", On},
    {"PreviousWindow1", "&Previous Window", "", On},
    {"Closenoneacctivewindows1", "Close none active windows", "Ctrl+Shift+F2", On},
    {"Fullscreen1", "Hide toolbar", "Ctrl+Shift+F3", On},
    {"ilehorizontal1", "Tile horizontal", "Ctrl+Shift+F4", On},
    {"Tile1", "&Tile vertical", "Ctrl+Shift+F5", On},
    {"Cascade1", "&Cascade", "", On},

    {"ools1", "Tools", "", On},
    {"Directivitypatterns1", "Directivity patterns", "", On},
    {"", "Create directivity pattern in plot editor", "", On},
    {"", "Edit existing directivity plot in plot editor", "", On},
    {"", "Create ASCII file (.ASC)  from .SO8 file", "", On},
    {"", "Create (.SO8) file from ASCII file (.DAT)", "", On},
    {"", "Create directivity file from CLF TAB file", "", On},
    {"", "View directivity file in 3D", "", On},
    {"", "Mark .So8 file as natural directivity", "", On},
    {"", "Translate 6 band into 8 band", "", On},
    {"Exploredirectivityfilesdirectory1",
     "Explore directivity files directory (installation or backup)", "", On},
    {"CreatefilteredHRTF1", "Create filtered HRTF", "", On},
    {"AudioFxMEnuItem", "Audio FX", "", On},
    {"ImpulseResponseaverageMenu", "Create average of multiple impulse responses (.wav)", "", On},
    {"ImpulseResponsefromSpectrumMenu", "Create impulse response file (.wav) from spectrum (.txt)",
     "", On},
    {"InverseFilteringMenu", "Create inverse filter (.wav)", "", On},
    {"SweepIt", "Measure IR (sinusoidal sweep)", "Ctrl+Shift+D", On},
    {"loadimpulseresponse1", "Load impulse response", "Ctrl+Shift+L", On},
    {"CalibMeasurementsMenu", "Measurement Calibration", "", On},
    {"", "Diffuse-field", "", On},
    {"", "One  step (requires fixed signal chain)", "", On},
    {"", "Two step (requires in-situ correction)", "", On},
    {"", "Free-field", "", On},
    {"", "One step (requires fixed signal chain)", "", On},
    {"", "Two step (requires in-situ correction)", "", On},
    {"", "In-situ correction", "", On},
    {"", "Assign calibration to existing measurements", "", On},
    {"", "Remove calibration from existing measurements", "", On},
    {"Figureof8MicrophoneCalibration1", "Figure of 8 Microphone Calibration", "", On},
    {"SPLCalibration1", "SPL Calibration", "", Hidden},
    {"Generategridcolourscalefile1", "Generate grid colour scale file (*.clr)", "", On},
    {"InvestigateSimulationParametersAction", "Investigation of simulation parameters", "", Room},
    {"heDiagonalwithoutdirectsound1", "The Diagonal (without direct sound)", "", Hidden},
    {"Calculator1", "Calculator", "", On},
    {"SimulateAddedSPLs1", "Simulate AddedSPLs", "", On},
    {"BugWindow", "Bug Window", "Ctrl+Shift+U", Hidden},
    {"AddAnimatedGIFImageAction", "Add frame to current GIF animation", "Ctrl+Shift+Ins", On},
    {"SaveGIFAnimationAndBeginANewAction", "Insert new GIF film (Save GIF /begin new)",
     "Ctrl+Shift+End", On},
    {"GIFSequenceAction", "Add GIF Sequence", "Ctrl+Shift+Return", On},
    // Shown only when the GIF editor lies beside the program.
    {"OpenGifEditAction", "Open GIF editor", "", Hidden},
    {"SetGraphicsOptionsAction", "Set graphics options", "Ctrl+Shift+H", On},
    {"ImportoldmaterialLibrary1", "Import old Material Library (ver 2.6 or earlier)", "", On},

    {"Help1", "&Help", "", On},
    {"Contents", "Help - introduction", "", On},
    {"ContextHelp1", "Context Help", "F1", On},
    {"QuickStartGuideAction", "Quick start guide", "Ctrl+F1", On},
    {"QuickReferenceCardAction", "Quick reference card (Common shortcuts etc.)", "F2", On},
    {"Viewmanual1", "User's manual", "Shift+F1", On},
    {"VideoTutorialsAction", "Video tutorials", "Ctrl+Shift+F1", On},
    {"LearnOnlineMenuItem", "Learn TELVO online", "Alt+F1", On},
    {"DownloadZipArchivesMenuItem", "Download TelvoZipArchives with anechoic files", "Ctrl+F3",
     On},
    {"About", "&About...", "", On},
};

void Walk(const QList<QAction*>& Items, std::vector<QAction*>& Out) {
  for (QAction* Item : Items) {
    if (Item->isSeparator()) continue;
    Out.push_back(Item);
    if (Item->objectName() == QStringLiteral("ClearMostRecentUsedList")) return;
    if (Item->menu()) Walk(Item->menu()->actions(), Out);
  }
}

std::string KeyOf(const QAction* Item) {
  return (Item->objectName().isEmpty() ? Item->text() : Item->objectName()).toStdString();
}

class MainMenus : public MainWindow {
 protected:
  // The folders of the set-up come back whatever a test does to them.
  struct TSetupScope {
    TSetupStrings Saved = SetupStrings;
    ~TSetupScope() { SetupStrings = Saved; }
  };

  // Walks the menu bar and compares every entry with the table, with a room assigned or not.
  void ExpectMenus(bool WithRoom) {
    std::vector<QAction*> Items;
    Walk(Main->menuBar()->actions(), Items);
    std::vector<std::string> Keys;
    for (const QAction* Item : Items) Keys.push_back(KeyOf(Item));
    std::vector<std::string> Expected;
    for (const TExpected& E : MainMenu) Expected.push_back(*E.Key ? E.Key : E.Text);
    ASSERT_EQ(Keys, Expected);
    for (std::size_t i = 0; i < Items.size(); ++i) {
      const QAction* Item = Items[i];
      const TExpected& E = MainMenu[i];
      SCOPED_TRACE(Keys[i] + (WithRoom ? " with a room" : " without a room"));
      EXPECT_EQ(Item->text().toStdString(), E.Text);
      EXPECT_EQ(Item->shortcut(), QKeySequence(QString::fromUtf8(E.Shortcut)));
      const bool Shown = E.State != Hidden && (E.State != ShownWithRoom || WithRoom);
      const bool Usable =
          E.State == On || (WithRoom && (E.State == Room || E.State == ShownWithRoom));
      EXPECT_EQ(Item->isVisible(), Shown);
      if (Shown) {
        EXPECT_EQ(Item->isEnabled(), Usable);
      }
    }
  }

  // The example shoebox with its sources, receivers, jobs and set-up: the billiard plays only
  // in a room that has sources.
  std::string MakeRoomWithSources(const std::string& Name) {
    const std::string Key = Rooms / Name;
    for (const char* Ext : {".Par", ".Mat", ".PcS", ".PcR", ".PcJ", ".Pck"})
      fs::copy_file(fs::path(TELVO_EXAMPLES) / (std::string("Shoebox") + Ext), Key + Ext);
    return Key;
  }

  int Children(const char* ClassName) const {
    int N = 0;
    for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
      N += IsWindowOfClass(Sub->widget(), ClassName) && !Sub->isHidden();
    return N;
  }

  void Trigger(const char* Name) {
    QAction* Item = Main->MenuItem(Name);
    ASSERT_NE(Item, nullptr) << Name;
    Item->trigger();
  }
};

TEST_F(MainMenus, EveryCommandIsThereAndFollowsTheRoom) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  std::vector<std::string> Titles;
  for (const QAction* Menu : Main->menuBar()->actions())
    Titles.push_back(Menu->text().toStdString());
  EXPECT_EQ(Titles,
            (std::vector<std::string>{"&File", "Toolbar", "Options", "&Window", "Tools", "&Help"}));
  ExpectMenus(false);

  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  ExpectMenus(true);
  // A run switches commands off; its end gives back what the room allows, no more.
  RoomData->AllWallsHaveMaterials = true;
  ASSERT_TRUE(Main->PrepareRun(TPrepRun::prepRunOther));
  EXPECT_FALSE(Main->MenuItem("CalculationfilesMenuItem")->isEnabled());
  Main->AfterRun();
  ExpectMenus(true);

  ASSERT_TRUE(Main->DeAssignRoom());
  ExpectMenus(false);
  EXPECT_TRUE(Rec->Texts().empty()) << Rec->Texts().front();

  // The commands in no menu.
  const TMainActions& A = Main->Actions;
  EXPECT_EQ(A.CaptureMDIContentsAction->shortcut(), QKeySequence("Ctrl+Shift+Alt+M"));
  EXPECT_TRUE(A.CaptureMDIContentsAction->isEnabled());
  EXPECT_EQ(A.EstimateSourcePoversAction->shortcut(), QKeySequence("Ctrl+Shift+Z"));
  EXPECT_FALSE(A.EstimateSourcePoversAction->isEnabled());
  EXPECT_FALSE(A.SketchupAction->isVisible());
  EXPECT_EQ(A.ArrangeRightAction->toolTip().toStdString(), "Toggle Right /Full");
}

// Every command of the main window and of the room's windows (the job window among them) is
// captioned for the user: no internal action name, no name that no user knows.
TEST_F(MainMenus, NoCaptionIsAnInternalName) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  Main->Actions.JobListAction->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Children("TJobListForm") == 1; }, 5000));
  EXPECT_EQ(testing::InternalCaptions(*Main), std::vector<std::string>{});
  const TMainActions& A = Main->Actions;
  EXPECT_EQ(A.EstimateSourcePoversAction->text().toStdString(), "Estimate source power");
  EXPECT_EQ(Main->findChild<QAction*>("OpenGLAction")->text().toStdString(), "3D OpenGL");
}

// The tool bar shows its commands as pictures in their order, all of them within 1600 pixels;
// the caption of each is its tooltip.
TEST_F(MainMenus, TheToolBarShowsEveryCommandAsAPictureWithinTheWindow) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  Main->resize(1600, 900);
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  QToolBar* Bar = Main->ToolBar1;
  std::vector<std::string> Order;
  for (const QAction* A : Bar->actions()) Order.push_back(A->isSeparator() ? "|" : KeyOf(A));
  EXPECT_EQ(Order,
            (std::vector<std::string>{
                "OpenRoomAction", "OpenEditorAction", "SketchupAction", "PrintAction", "|",
                "AddAnimatedGIFImageAction", "GIFSequenceAction",
                "SaveGIFAnimationAndBeginANewAction", "OpenGifEditAction",
                "SetGraphicsOptionsAction", "|", "RoomInformationAction", "WarpAndOverlapAction",
                "NotesOnTheRoomAction", "SourceReceiverListAction", "MaterialAction",
                "RoomSetupAction", "DefineRoomAcousticsParametersAction", "DefineGridAction",
                "AuralisationSetupAction", "|", "GlobalEstimateAction", "MatrixAction",
                "JobListAction", "|", "DefineReflectorSurfacesAction",
                "CalculateReflectorCoverageAction", "|", "InvestigateTraceRaysAction",
                "_3DBillardAction", "|", "View3DAction", "View3DSouRecAction", "OpenGlAction", "|",
                "MeasureIRSweepAction", "LoadImpulseResponseAction", "GeneticAlgorithmAction",
                "EstimateSourcePoversAction", "|", "VideoTutorialsAction", "UpdateInfoAction"}));
  // Shown updates make the update command visible too: every command then fits.
  Main->Actions.UpdateInfoAction->setVisible(true);
  Main->Actions.SketchupAction->setVisible(true);
  QApplication::processEvents();
  int Buttons = 0;
  for (QAction* A : Bar->actions()) {
    if (A->isSeparator()) continue;
    SCOPED_TRACE(KeyOf(A));
    EXPECT_FALSE(A->icon().isNull());
    EXPECT_FALSE(A->icon().pixmap(24, 24).isNull());
    if (A != Main->Actions.UpdateInfoAction) {
      EXPECT_EQ(A->toolTip(), QString(A->text()).remove(u'&').trimmed());
    }
    ++Buttons;
    if (!A->isVisible()) continue;
    const QWidget* Button = Bar->widgetForAction(A);
    ASSERT_NE(Button, nullptr);
    // Not in the overflow menu.
    EXPECT_TRUE(Button->isVisible());
    EXPECT_LE(Button->geometry().right(), Bar->width());
  }
  EXPECT_EQ(Buttons, 34);
  EXPECT_EQ(Bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
}

// "Close All" with a room open asks first: No keeps the room and its windows, Yes closes both.
TEST_F(MainMenus, CloseAllAsksBeforeFinishingTheRoom) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  const int Windows = static_cast<int>(Main->MdiArea->subWindowList().size());
  ASSERT_GT(Windows, 0);
  Rec->Answers = {mrNo};
  Trigger("CloseAll1");
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Finish room in memory?"});
  EXPECT_TRUE(RoomAssigned);
  EXPECT_EQ(static_cast<int>(Main->MdiArea->subWindowList().size()), Windows);
  Rec->Messages.clear();
  Rec->Answers = {mrYes};
  Trigger("CloseAll1");
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Finish room in memory?"});
  EXPECT_FALSE(RoomAssigned);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Main->MdiArea->subWindowList().isEmpty());
  // Without a room nothing is asked.
  Rec->Messages.clear();
  Trigger("CloseAll1");
  EXPECT_TRUE(Rec->Texts().empty());
}

// "Close All" while a task runs names the windows whose tasks run; a study window that only waits
// for the user holds its run until it closes but is neither named nor counted: once the working
// window is closed, Close All closes the study with the rest.
TEST_F(MainMenus, CloseAllNamesTheWindowsAtWorkAndPassesOverIdleOnes) {
  const std::string Key = MakeRoomWithSources("Room");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  RoomData->AllWallsHaveMaterials = true;  // else the runs are refused
  Main->Actions.InvestigateSimulationParametersAction->trigger();
  Main->Actions._3DBillardAction->trigger();
  QApplication::processEvents();
  ASSERT_EQ(Children("TTestRaysAndTransitionOrderMultipleJobsForm"), 1);
  ASSERT_EQ(Children("T_FormRippleTank3d"), 1);
  ASSERT_EQ(Main->GetnumberOfRunners(), 2);
  QPointer<QMdiSubWindow> Billiard;
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
    if (IsWindowOfClass(Sub->widget(), "T_FormRippleTank3d")) Billiard = Sub;
  ASSERT_TRUE(Billiard);
  Rec->Messages.clear();
  Trigger("CloseAll1");
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{
                              "Active processes!\r\n  please end these tasks closing all windows.\r\n"
                              "  Running in:\r\n    \"" +
                              Billiard->widget()->windowTitle().toStdString() +
                              "\"\r\n    (Press F1 for help!)"});
  EXPECT_TRUE(RoomAssigned);

  // The billiard stops its steps and closes a moment later.
  Billiard->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Children("T_FormRippleTank3d") == 0; }, 5000));
  EXPECT_EQ(Main->GetnumberOfRunners(), 1);
  Rec->Messages.clear();
  Rec->Answers = {mrYes};
  Trigger("CloseAll1");
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Finish room in memory?"});
  EXPECT_FALSE(RoomAssigned);
  EXPECT_EQ(Main->GetnumberOfRunners(), 0);
  EXPECT_EQ(OpenWindows(), 0);
}

// Opening another room is refused the same way, naming the window at work; a study that only
// waits for the user does not keep another room from opening: it closes with its room.
TEST_F(MainMenus, OpeningARoomNamesTheWindowsAtWorkAndPassesOverIdleOnes) {
  const std::string Key = MakeRoomWithSources("Room");
  const std::string Other = MakeRoom("Other");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  RoomData->AllWallsHaveMaterials = true;  // else the runs are refused
  Main->Actions.InvestigateSimulationParametersAction->trigger();
  Main->Actions._3DBillardAction->trigger();
  QApplication::processEvents();
  ASSERT_EQ(Main->GetnumberOfRunners(), 2);
  QPointer<QMdiSubWindow> Billiard;
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
    if (IsWindowOfClass(Sub->widget(), "T_FormRippleTank3d")) Billiard = Sub;
  ASSERT_TRUE(Billiard);
  Rec->Messages.clear();
  Main->activateWindow();
  QTest::keyClick(Main.get(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{
                              "Active processes!\r\n  please end these tasks before loading new room"
                              "\r\n  Running in:\r\n    \"" +
                              Billiard->widget()->windowTitle().toStdString() +
                              "\"\r\n    (Press F1 for help!)"});
  EXPECT_TRUE(Dialogs.empty());

  Billiard->close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Children("T_FormRippleTank3d") == 0; }, 5000));
  Rec->Messages.clear();
  Rec->Answers = {mrYes};  // "Finish room in memory and load new room ?"
  DialogAnswers = {Other + ".Par"};
  QTest::keyClick(Main.get(), Qt::Key_O, Qt::ControlModifier);
  EXPECT_TRUE(Opened(Other));
  EXPECT_EQ(Children("TTestRaysAndTransitionOrderMultipleJobsForm"), 0);
  EXPECT_EQ(Main->GetnumberOfRunners(), 0);
}

// The job window opens in the lower half of the frame; the command again, while it is minimised,
// puts the same window back there.
TEST_F(MainMenus, TheJobWindowTakesTheLowerHalf) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  Main->resize(1000, 800);
  Main->show();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  const auto JobWindow = [this]() -> QMdiSubWindow* {
    for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
      if (IsWindowOfClass(Sub->widget(), "TJobListForm")) return Sub;
    return nullptr;
  };
  const QSize Area = Main->MdiArea->viewport()->size();
  const int H = Area.height();
  const QRect LowerHalf(0, H - H / 2 - 1, Area.width(), H - H / 2);
  Main->Actions.JobListAction->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return JobWindow() != nullptr; }, 5000));
  QMdiSubWindow* Sub = JobWindow();
  EXPECT_EQ(Sub->geometry(), LowerHalf);
  Sub->showMinimized();
  Main->Actions.JobListAction->trigger();
  EXPECT_EQ(Children("TJobListForm"), 1);
  EXPECT_EQ(JobWindow(), Sub);
  EXPECT_FALSE(Sub->isMinimized());
  EXPECT_EQ(Sub->geometry(), LowerHalf);
}

// Ctrl+Shift+J while a window is maximised: the job list comes up in front in its lower half, not
// maximised under its 3-D view.
TEST_F(MainMenus, TheJobListComesUpInFrontOfAMaximisedWindow) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  Main->resize(1000, 800);
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  QMdiSubWindow* Result = Main->MdiArea->subWindowList().front();
  Result->showMaximized();
  Main->MdiArea->setActiveSubWindow(Result);
  Main->activateWindow();
  QTest::keyClick(Main.get(), Qt::Key_J, Qt::ControlModifier | Qt::ShiftModifier);
  QMdiSubWindow* Jobs = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
      if (IsWindowOfClass(Sub->widget(), "TJobListForm")) Jobs = Sub;
    return Jobs != nullptr;
  }, 5000));
  QApplication::processEvents();
  EXPECT_EQ(Main->MdiArea->activeSubWindow(), Jobs);
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList()) EXPECT_FALSE(Sub->isMaximized());
  const QSize Area = Main->MdiArea->viewport()->size();
  const int H = Area.height();
  EXPECT_EQ(Jobs->geometry(), QRect(0, H - H / 2 - 1, Area.width(), H - H / 2));
  // In front: no other window lies over it.
  const QList<QMdiSubWindow*> Stack = Main->MdiArea->subWindowList(QMdiArea::StackingOrder);
  EXPECT_EQ(Stack.back(), Jobs);
}

TEST_F(MainMenus, TheWindowCommandsArrangeAndCloseTheChildren) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  Main->resize(900, 700);
  Main->show();
  // The room's view opens with the room; the 3-D view command opens one more on every call.
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  Main->Actions.View3DAction->trigger();
  Main->Actions.View3DAction->trigger();
  ASSERT_EQ(Children("T_Form3d"), 3);
  // The sources and receivers of the room in a window of their own, one more on every call.
  Main->Actions.View3DSouRecAction->trigger();
  EXPECT_EQ(Children("T_3DSourceView"), 1);
  const QSize Area = Main->MdiArea->viewport()->size();

  for (const bool Horizontal : {true, false}) {
    SCOPED_TRACE(Horizontal ? "horizontal" : "vertical");
    Trigger(Horizontal ? "ilehorizontal1" : "Tile1");
    std::vector<QRect> Places;
    for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList()) Places.push_back(Sub->geometry());
    std::sort(Places.begin(), Places.end(),
              [](const QRect& a, const QRect& b) { return a.x() + a.y() < b.x() + b.y(); });
    int Next = 0;
    for (const QRect& R : Places) {
      EXPECT_EQ(Horizontal ? R.top() : R.left(), Next);
      EXPECT_EQ(Horizontal ? R.width() : R.height(), Horizontal ? Area.width() : Area.height());
      Next = (Horizontal ? R.bottom() : R.right()) + 1;
    }
    EXPECT_EQ(Next, Horizontal ? Area.height() : Area.width());
  }

  // "Hide toolbar" toggles its check mark, and the tool bar shows exactly when it is off.
  Trigger("Fullscreen1");
  EXPECT_TRUE(Main->Fullscreen1->isChecked());
  EXPECT_TRUE(Main->ToolBar1->isHidden());
  Trigger("Fullscreen1");
  EXPECT_FALSE(Main->ToolBar1->isHidden());

  // From the whole screen to its right half and back.
  const QRect Screen = Main->screen()->geometry();
  Main->move(Screen.topLeft());
  Main->resize(Screen.size());
  Main->Actions.ArrangeRightAction->trigger();
  EXPECT_EQ(Main->frameGeometry().left(), Screen.width() / 2);
  Main->Actions.ArrangeRightAction->trigger();
  EXPECT_EQ(Main->frameGeometry().left(), Screen.left());
  EXPECT_EQ(Main->width(), Screen.width());

  // "Close none active windows" closes all three, the active one too; the room stays.
  Trigger("Closenoneacctivewindows1");
  EXPECT_EQ(OpenWindows(), 0);
  EXPECT_TRUE(RoomAssigned);
}

// A window that closes gives the activation back to the window that was active before it, not
// to the oldest window (the room's 3-D view, which came to the front after every dialog).
TEST_F(MainMenus, AClosingWindowGivesTheFrontBackToTheOneBeforeIt) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  const auto Active = [this]() -> std::string {
    QMdiSubWindow* Sub = Main->MdiArea->activeSubWindow();
    return Sub && Sub->widget() ? Sub->widget()->metaObject()->className() : "none";
  };
  Main->Actions.RoomInformationAction->trigger();
  Main->Actions.NotesOnTheRoomAction->trigger();
  ASSERT_EQ(Active(), "telvo::TTextForm");
  Main->Actions.RoomSetupAction->trigger();
  ASSERT_EQ(Active(), "telvo::TRoomSetupTabbedNotebookDlg");
  Main->MdiArea->activeSubWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Active(), "telvo::TTextForm");
  // And when that one closes, the one before it.
  Main->MdiArea->activeSubWindow()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Active(), "telvo::TRoomInformationForm");
  Rec->Messages.clear();
}

// The main window's "3D Source Receiver View" shows all sources and receivers of the room (job 0),
// each a disc of its colour at its projected position; the room's "3D View" shows the room only.
TEST_F(MainMenus, TheSourceReceiverViewDrawsTheRoomsSourcesAndReceivers) {
  const std::string Key = Rooms / "Drawn";
  for (const char* Ext : {".Par", ".Mat", ".PcS", ".PcR", ".PcJ", ".Pck"})
    fs::copy_file(fs::path(TELVO_EXAMPLES) / (std::string("Shoebox") + Ext), Key + Ext);
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  Main->Actions.View3DSouRecAction->trigger();
  T_3DSourceView* Window = nullptr;
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
    if (auto* W = qobject_cast<T_3DSourceView*>(Sub->widget())) Window = W;
  ASSERT_NE(Window, nullptr);
  EXPECT_TRUE(Window->windowTitle().endsWith(" - All sources"));
  T_3DClickableSou& View = Window->View();
  const QImage Picture = View.grab().toImage();
  // Pixels of Colour within 4 pixels of the projection of Position.
  const auto Near = [&](const TPt3D& Position, TColor Colour) {
    const TDevicePoint D = View.WorldToDevicePoint(TSPt3D(Position));
    const QRgb Wanted = ToQColor(Colour).rgb();
    int N = 0;
    for (int Y = D.Y - 4; Y <= D.Y + 4; ++Y)
      for (int X = D.X - 4; X <= D.X + 4; ++X)
        N += Picture.valid(X, Y) && (Picture.pixel(X, Y) & 0xFFFFFF) == (Wanted & 0xFFFFFF);
    return N;
  };
  ASSERT_GT(SourceList->GetCount(), 0);
  int Sources = 0, Receivers = 0;
  for (int I = 0; I < SourceList->GetCount(); ++I) {
    TSourceReceiverTypes Type{};
    std::vector<TPt3D> Positions;
    if (!View.getSouListOfPosAndType(I, Type, Positions) || Positions.empty()) continue;
    ++Sources;
    EXPECT_GE(Near(Positions.front(), GUIColors.Source), 20) << "source " << I;
  }
  for (TPt3D P; View.getRecRelPosition(Receivers, P);) {
    EXPECT_GE(Near(P, GUIColors.Receiver), 20) << "receiver " << Receivers;
    ++Receivers;
  }
  EXPECT_GE(Sources, 1);
  EXPECT_GE(Receivers, 1);
}

// "Print form" reaches the active point-response window, which asks for its printer.
TEST_F(MainMenus, PrintFormReachesThePointResponseWindow) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  Main->show();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  auto* Point = new TPointRespForm();
  int Asked = 0;
  Point->PrintDialog = [&](QWidget*, const QString&) -> std::unique_ptr<QPagedPaintDevice> {
    ++Asked;
    return nullptr;
  };
  QMdiSubWindow* Sub = Main->MdiArea->addSubWindow(Point);
  Sub->show();
  Main->MdiArea->setActiveSubWindow(Sub);
  // While a report is printing the command only signals.
  {
    testing::TTempFolder Pages{"telvo-busy"};
    QPdfWriter Pdf(QString::fromStdString(Pages / "busy.pdf"));
    TReportPrinter Busy(Pdf, 0, false);
    Main->Actions.PrintAction->trigger();
    EXPECT_EQ(Asked, 0);
    ASSERT_EQ(Rec->Signals.size(), 1u);
    EXPECT_EQ(Rec->Signals[0].Text, "Busy - wait!");
  }
  Main->Actions.PrintAction->trigger();
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(Rec->Signals.size(), 1u);
  EXPECT_FALSE(Point->IsPrinting);
}

// The room folder goes to the file manager once it holds wave files; before, a message says
// where they come from.
TEST_F(MainMenus, ShowWaveFilesOpensTheRoomFolderWithWaves) {
  CreateMain();
  Rec->Messages.clear();
  const std::string Folder = Rooms / "rooms";
  fs::create_directories(Folder);
  Main->OpenRoomDialogInitialDir = Folder;
  Main->Showwavefiles1Click();
  EXPECT_TRUE(OpenedUrls.empty());
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].DlgType, TMsgDlgType::mtInformation);
  EXPECT_EQ(Rec->Texts()[0].rfind("No .wav files have been created yet!", 0), 0u);

  testing::WriteTextFile(fs::path(Folder) / "Hall_J1.WAV", "x");
  Main->Showwavefiles1Click();
  EXPECT_EQ(Rec->Messages.size(), 1u);
  ASSERT_EQ(OpenedUrls.size(), 1u);
  EXPECT_EQ(OpenedUrls[0].toLocalFile().toStdString(), Folder);
}

TEST_F(MainMenus, TheHelpFolderAndProgramCommandsAskTheDesktop) {
  CreateMain();
  Rec->Messages.clear();
  Main->OpenRoomDialogInitialDir = Rooms / "rooms";
  {
    const TSetupScope Setup;
    SetupStrings.MaterialDirectory = Rooms / "materials";
    SetupStrings.DirectivityDirectory = Rooms / "directivity";
    SetupStrings.DefaultDummyHeadAndHeadPhonesDir = Rooms / "hrtf";
    SetupStrings.MeasurementsDirectory = Rooms / "measurements";
    SetupStrings.DefaultWaveSignalDir = Rooms / "waves";
    for (const auto& [Item, Folder] : std::vector<std::pair<const char*, std::string>>{
             {"ExploreApplicationfolder1", GetCommonDataFolder()},
             {"ExploreMaterialfilesfoldertoinstall1", Rooms / "materials"},
             {"Exploredirectivityfilesfolder1", Rooms / "directivity"},
             {"Exploredirectivityfilesdirectory1", Rooms / "directivity"},
             {"ExploreHeadphoneandHRTFdirectory1", Rooms / "hrtf"},
             {"ExploreMeasureMentfolder", Rooms / "measurements"},
             {"ExploreWavefilesfolder1", Rooms / "waves"},
             // No room yet: where rooms are opened from.
             {"Explorecurrentroomdirectory1", Rooms / "rooms"}}) {
      OpenedUrls.clear();
      Trigger(Item);
      ASSERT_EQ(OpenedUrls.size(), 1u) << Item;
      EXPECT_EQ(OpenedUrls[0].toLocalFile().toStdString(), Folder) << Item;
    }
  }

  // No help file ships: the introduction and context help without a child window show the
  // Quick Start Guide in its window. F2 shows the shipped quick reference card the same way, in
  // a window of its own, also where no program shows PDF documents; without its HTML the desktop
  // shows the PDF card; a card missing from the program folder is only signalled.
  OpenedUrls.clear();
  for (const char* Item : {"Contents", "ContextHelp1"}) {
    Trigger(Item);
    ASSERT_NE(GuideWindow(), nullptr) << Item;
    EXPECT_TRUE(GuideWindow()->isVisible()) << Item;
    GuideWindow()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(Rec->Messages.empty()) << Rec->Texts().front();
  Main->activateWindow();
  QTest::keyClick(Main.get(), Qt::Key_F2);
  ASSERT_EQ(Rec->Signals.size(), 1u);
  EXPECT_EQ(Rec->Signals[0].Text,
            "Telvo could not locate " + Installed / "TELVO_QuickReferenceCard.pdf");
  EXPECT_TRUE(OpenedUrls.empty());
  for (const std::string& Card : {QuickReferenceCardFileName, QuickReferenceCardHtmlFileName})
    fs::copy_file(fs::path(TELVO_SHIPPED_DATA) / Card, Installed / Card);
  DesktopOpens = false;
  QTest::keyClick(Main.get(), Qt::Key_F2);
  QTextBrowser* Card = QuickReferenceCardWindow();
  ASSERT_NE(Card, nullptr);
  EXPECT_TRUE(Card->isVisible());
  EXPECT_EQ(Card->windowTitle(), "Telvo Quick Reference Card");
  EXPECT_TRUE(Card->toPlainText().startsWith("Telvo Quick Reference Card"));
  EXPECT_NE(Card->toPlainText().indexOf("Ctrl+Shift+J"), -1);
  testing::SaveShot(Card, "quick-reference-card.png");
  EXPECT_TRUE(OpenedUrls.empty());
  EXPECT_TRUE(Rec->Messages.empty()) << Rec->Texts().front();
  Main->activateWindow();
  QTest::keyClick(Main.get(), Qt::Key_F2);
  EXPECT_EQ(QuickReferenceCardWindow(), Card);
  Card->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  DesktopOpens = true;
  fs::remove(Installed / QuickReferenceCardHtmlFileName);
  Main->activateWindow();
  QTest::keyClick(Main.get(), Qt::Key_F2);
  ASSERT_EQ(OpenedUrls.size(), 1u);
  EXPECT_EQ(OpenedUrls[0].toLocalFile().toStdString(), Installed / "TELVO_QuickReferenceCard.pdf");
  EXPECT_TRUE(Rec->Messages.empty()) << Rec->Texts().front();
  OpenedUrls.clear();
  // The manual item runs the manual's command: the guide, until a manual ships.
  Trigger("Viewmanual1");
  EXPECT_TRUE(OpenedUrls.empty());
  ASSERT_NE(GuideWindow(), nullptr);
  EXPECT_TRUE(GuideWindow()->isVisible());

  // Another instance: the program itself, started and not waited for.
  std::vector<std::vector<std::string>> Started;
  Main->InstanceLauncher = [&Started](const std::vector<std::string>& Argv) {
    Started.push_back(Argv);
    return false;
  };
  Trigger("TelvoInstanceAction1");
  ASSERT_EQ(Started.size(), 1u);
  EXPECT_EQ(Started[0],
            std::vector<std::string>{QCoreApplication::applicationFilePath().toStdString()});
  EXPECT_TRUE(Rec->Messages.empty()) << "a failed start is not reported";

  // The about box opens once however often it is asked for.
  Trigger("About");
  Trigger("About");
  EXPECT_EQ(Main->findChildren<TAboutBox*>().size(), 1);
}

TEST_F(MainMenus, DeletingFilesAsksOnlyWhenThereAreFilesAndErasesOnlyThose) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));

  // Nothing to erase: nothing asked.
  const std::size_t Before = Rec->Texts().size();
  Trigger("CalculationfilesMenuItem");
  Trigger("Wavefiles1");
  EXPECT_EQ(Rec->Texts().size(), Before);

  // A calculation file of the room: asked, and erased on Yes.
  const std::string Rays = RoomFileNameOfKind(TFiles::RaysAndTransitionOrder, 0);
  testing::WriteTextFile(Rays, "rays");
  Rec->Answers = {mrNo};
  Trigger("CalculationfilesMenuItem");
  ASSERT_EQ(Rec->Texts().size(), Before + 1);
  EXPECT_NE(Rec->Texts().back().find("Erase files ?"), std::string::npos) << Rec->Texts().back();
  EXPECT_TRUE(fs::exists(Rays));
  Rec->Answers = {mrYes};
  Trigger("CalculationfilesMenuItem");
  EXPECT_FALSE(fs::exists(Rays));

  // Wave results: convolutions up to 1000 and mixes up to 300 are the room's, later numbers not.
  const std::vector<std::string> Counted = {RoomFileNameOfKind(TFiles::ConvBinauralWavResult, 1),
                                            RoomFileNameOfKind(TFiles::ConvSurRoundWavResult, 1000),
                                            RoomFileNameOfKind(TFiles::CombBFormatWavResult, 300)};
  const std::vector<std::string> Kept = {RoomFileNameOfKind(TFiles::ConvBinauralWavResult, 1001),
                                         RoomFileNameOfKind(TFiles::CombBinauralWavResult, 301)};
  for (const std::string& File : Counted) testing::WriteTextFile(File, "RIFF");
  for (const std::string& File : Kept) testing::WriteTextFile(File, "RIFF");
  ASSERT_NE(AuralisationLists, nullptr);
  AuralisationLists->SetConvolveMaxLevel(playBinaural, 1, -3.5f);
  Rec->Answers = {mrYes};
  Trigger("Wavefiles1");
  EXPECT_EQ(Rec->Texts().back(), "Erase 3 wave files?");
  for (const std::string& File : Counted) EXPECT_FALSE(fs::exists(File)) << File;
  for (const std::string& File : Kept) EXPECT_TRUE(fs::exists(File)) << File;
  // The stored output levels went with the files.
  EXPECT_EQ(AuralisationLists->GetConvolveMaxLevel(playBinaural, 1), NotMadeLevel);
}

TEST_F(MainMenus, AJobsResultWindowClosesBeforeItsFilesGo) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  QPointer<TPointRespForm> Form = new TPointRespForm();
  Form->setAttribute(Qt::WA_DeleteOnClose);
  Form->ParametersMemo->Notebook.JobDisplayed = 3;
  Form->show();
  testing::WriteTextFile(RoomFileNameOfKind(TFiles::ParEx, 4), "other job");
  testing::WriteTextFile(RoomFileNameOfKind(TFiles::ParEx, 3), "job 3");
  EXPECT_TRUE(EraseFileOfKind(TFiles::ParEx, 4));
  EXPECT_TRUE(Form && Form->isVisible());
  EXPECT_TRUE(EraseFileOfKind(TFiles::ParEx, 3));
  EXPECT_FALSE(Form && Form->isVisible());
}

TEST_F(MainMenus, TheRoomsSketchupModelOpensOnTheDesktop) {
  const std::string Key = MakeRoom("Room");
  const std::string Model = Key + FileExtOfKind(TFiles::Skp, 0);
  CreateMain();
  const TMainActions& A = Main->Actions;
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  EXPECT_FALSE(A.SketchupAction->isVisible()) << "no model beside the room";
  ASSERT_TRUE(Main->DeAssignRoom());

  testing::WriteTextFile(Model, "model");
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  EXPECT_TRUE(A.SketchupAction->isVisible());
  EXPECT_TRUE(A.SketchupAction->isEnabled());
  OpenedUrls.clear();
  A.SketchupAction->trigger();
  ASSERT_EQ(OpenedUrls.size(), 1u);
  EXPECT_EQ(OpenedUrls[0].toLocalFile().toStdString(), Model);
  EXPECT_TRUE(Rec->Texts().empty());

  // Nothing on the desktop opens it: said.
  DesktopOpens = false;
  A.SketchupAction->trigger();
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Unable to open Sketchup!\r\n  Sketchup may "
                                                   "not be installed on your system."});
}

TEST_F(MainMenus, AllFilesRemovesTheRoomAndItsRecentEntry) {
  const std::string Other = MakeRoom("Other");
  const std::string Key = MakeRoom("Room");
  testing::WriteTextFile(Rooms / "Keep.txt", "not the room's");
  CreateMain();
  Main->MRUFilesClick(Other);
  ASSERT_TRUE(Opened(Other));
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));

  // No keeps all.
  Rec->Answers = {mrNo};
  Trigger("Allfiles1");
  EXPECT_EQ(Rec->Texts().back(), "Erase ALL Room files? \r\n(including geometry file)");
  EXPECT_TRUE(RoomAssigned);
  EXPECT_TRUE(fs::exists(Key + ".Par"));

  Rec->Answers = {mrYes};
  Trigger("Allfiles1");
  EXPECT_FALSE(RoomAssigned);
  EXPECT_FALSE(fs::exists(Key + ".Par"));
  EXPECT_TRUE(fs::exists(Other + ".Par"));
  EXPECT_TRUE(fs::exists(Rooms / "Keep.txt"));
  EXPECT_EQ(Main->MRUFiles->Files(), std::vector<std::string>{Other});
  EXPECT_TRUE(Contains(Captions, "Erasing files ...please wait!"));
  EXPECT_EQ(Main->windowTitle().toStdString(), "TELVO 17.10 Tuvan  -  <No Room Assigned>");
}

// The web commands open the addresses that the program's settings give them; without an
// address they do nothing, and say nothing.
TEST_F(MainMenus, TheWebCommandsOpenTheirPagesFromTheSettings) {
  const std::string Settings = Rooms / "Telvo.conf";
  testing::WriteTextFile(Settings,
                         "[WebAddresses]\n"
                         "VideoTutorials=https://example.org/videos\n"
                         "LearnOnline=\"https://example.org/learn?topic=\\\"rooms\\\"\"\n"
                         "AnechoicArchives=https://example.org/archives\n");
  ReadWebAddresses(Settings);
  CreateMain();
  OpenedUrls.clear();
  Trigger("VideoTutorialsAction");
  Trigger("LearnOnlineMenuItem");
  Trigger("DownloadZipArchivesMenuItem");
  std::vector<std::string> Opened;
  for (const QUrl& Url : OpenedUrls) Opened.push_back(Url.toString().toStdString());
  EXPECT_EQ(Opened, (std::vector<std::string>{"https://example.org/videos",
                                              "https://example.org/learn?topic=%22rooms%22",
                                              "https://example.org/archives"}));
  ReadWebAddresses(Rooms / "missing.conf");
  OpenedUrls.clear();
  Trigger("LearnOnlineMenuItem");
  EXPECT_TRUE(OpenedUrls.empty());
  EXPECT_TRUE(Rec->Messages.empty()) << Rec->Texts().front();
}

// With the GIF editor beside the program its command shows, and starts the editor on the film
// saved last when that is there; nothing is said when the start fails.
TEST_F(MainMenus, TheGifEditorBesideTheProgramStartsOnTheLastFilm) {
  const std::string Editor = platform::ProgramFolder() + "Glidwin";
  testing::WriteTextFile(Editor, "#!/bin/sh\n");
  struct TRemove {
    std::string Path;
    ~TRemove() { fs::remove(Path); }
  } Remove{Editor};
  CreateMain();
  std::vector<std::vector<std::string>> Started;
  Main->InstanceLauncher = [&Started](const std::vector<std::string>& Argv) {
    Started.push_back(Argv);
    return false;
  };
  QAction* Command = Main->Actions.OpenGifEditAction;
  EXPECT_TRUE(Command->isVisible());
  ASSERT_TRUE(Command->isEnabled());
  Main->GifSaveDialogFileName = Rooms / "Film.gif";
  Command->trigger();  // no film saved yet
  testing::WriteTextFile(Rooms / "Film.gif", "GIF89a");
  Command->trigger();
  EXPECT_EQ(Started, (std::vector<std::vector<std::string>>{
                         {Editor}, {Editor, Rooms / "Film.gif"}}));
  EXPECT_TRUE(Rec->Messages.empty()) << Rec->Texts().front();
}

// The quick estimate from the room set-up's "T?" shows the room's materials as the one from the
// material list does: the overview, and no absorption to add for the room's own time.
TEST_F(MainMenus, TheQuickEstimateOfTheRoomSetupShowsTheRoomsMaterials) {
  const std::string Key = Rooms / "Room";
  for (const char* Ext : {".Par", ".Mat", ".PcS", ".PcR", ".PcJ", ".Pck"})
    fs::copy_file(fs::path(TELVO_EXAMPLES) / (std::string("Shoebox") + Ext), Key + Ext);
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  Trigger("RoomSetupAction");
  QToolButton* Estimate = nullptr;
  for (QToolButton* B : Main->MdiArea->findChildren<QToolButton*>())
    if (B->text() == "T?") Estimate = B;
  ASSERT_NE(Estimate, nullptr);
  QTest::mouseClick(Estimate, Qt::LeftButton);
  TQRvForm* Form = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (Form = Main->MdiArea->findChild<TQRvForm*>()) != nullptr; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Main->GetnumberOfRunners() == 0; }, 30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->IsCalculating(); }, 30000));
  EXPECT_GT(Form->AbsorptionChart->SeriesCount(), 0);
  EXPECT_GT(Form->StatisticsMemo->toPlainText().count(QLatin1Char('\n')), 4);
  ASSERT_TRUE(Form->PercentRadio->isChecked());
  for (int B = 0; B < 8; ++B) {
    Form->InPutInPercentAdvSpinEdit[static_cast<std::size_t>(B)]->setValue(100);
    EXPECT_LT(std::fabs(Form->OutputAreaAdvEdit[static_cast<std::size_t>(B)]->text().toDouble()), 1.0)
        << "band " << B + 1 << ": " << Form->OutputAreaAdvEdit[static_cast<std::size_t>(B)]->text().toStdString();
  }
  Main->MdiArea->closeAllSubWindows();
  QTest::qWait(100);
  Rec->Messages.clear();
}

TEST_F(MainMenus, AClearedRecentListStaysClearedAtTheNextStart) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  ASSERT_EQ(Main->MRUFiles->Files(), std::vector<std::string>{Key});
  Trigger("ClearMostRecentUsedList");
  EXPECT_TRUE(Main->MRUFiles->Files().empty());
  ASSERT_TRUE(Main->DeAssignRoom());
  Main.reset();
  CreateMain();
  EXPECT_TRUE(Main->MRUFiles->Files().empty());
}

// "Open room and repair" erases what a broken run leaves behind (room files shorter than 8 bytes)
// and the geometry caches before it opens the room; the plain open keeps them.
TEST_F(MainMenus, OpenRoomAndRepairErasesStubsAndTheGeometryCache) {
  const std::string Key = MakeRoom("Room");
  const std::string Stub = Key + FileExtOfKind(TFiles::Notes, 0);
  const std::string Cache = Key + FileExtOfKind(TFiles::InteriorExterior, 0);
  CreateMain();
  // The first opening makes the room's own files.
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  const auto Open = [&](const char* Item) {
    ASSERT_TRUE(Main->DeAssignRoom());
    testing::WriteTextFile(Stub, "7 bytes");
    DialogAnswers = {Key + ".Par"};
    Trigger(Item);
    ASSERT_TRUE(Opened(Key)) << Item;
    EXPECT_EQ(Dialogs.back().Title, "Assign Room Name");
  };

  Open("OpenRoomAction");
  EXPECT_TRUE(fs::exists(Stub));
  testing::WriteTextFile(Cache, "not this room's cache");
  Open("Openroomandrepair1");
  EXPECT_FALSE(fs::exists(Stub));
  EXPECT_NE(testing::ReadTextFile(Cache), "not this room's cache");
  EXPECT_TRUE(Rec->Texts().empty()) << Rec->Texts().front();
}

TEST_F(MainMenus, AnOldMaterialLibraryIsImportedAfterABackup) {
  CreateMain();
  const TSetupScope Setup;
  fs::create_directory(Rooms / "materials");
  SetupStrings.MaterialDirectory = Rooms / "materials";
  const std::string Library = Rooms / "materials/Material.Li8";
  const std::string Old = Rooms / "Old.lib";
  testing::WriteTextFile(Library, "previous library");
  testing::WriteTextFile(Old, "1 A\r\n1 1 1 1 1 1\r\n");

  // A name that is no file: said, nothing changed.
  Rec->Answers = {mrYes};
  DialogAnswers = {Rooms / "Missing.lib"};
  Trigger("ImportoldmaterialLibrary1");
  EXPECT_EQ(Rec->Texts().back(), "No legal file selected");
  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0].Title, "Select Material Library File");
  EXPECT_EQ(Dialogs[0].Filter, "Material Library|*.Lib");

  // A backup that cannot be written keeps the library as it is.
  fs::create_directory(Library + ".bak");
  Rec->Answers = {mrYes, mrOk};
  DialogAnswers = {Old};
  Trigger("ImportoldmaterialLibrary1");
  EXPECT_EQ(Rec->Messages.back().DlgType, TMsgDlgType::mtError);
  EXPECT_EQ(testing::ReadTextFile(Library), "previous library");
  fs::remove(Library + ".bak");

  Rec->Messages.clear();
  Rec->Answers = {mrYes, mrOk, mrOk};
  DialogAnswers = {Old};
  Trigger("ImportoldmaterialLibrary1");
  ASSERT_EQ(Rec->Texts().size(), 3u);
  EXPECT_EQ(Rec->Texts()[0],
            "This operation will overwrite the existing material library continue anyway?");
  EXPECT_EQ(Rec->Texts()[1], "The current material library:\r\n " + Library +
                                 "\r\n will be replaced by the imported library.\r\n a backup is "
                                 "created:\r\n " +
                                 Library + ".bak");
  EXPECT_EQ(Rec->Texts()[2], Library + " has been created");
  EXPECT_EQ(testing::ReadTextFile(Library + ".bak"), "previous library");
  EXPECT_EQ(testing::ReadTextFile(Library).rfind("         1     A\r\n", 0), 0u);
}

// The impulse-response tools open as child windows of a fixed size.
TEST_F(MainMenus, ImpulseResponseToolsOpenAsFixedChildWindows) {
  CreateMain();
  for (const auto& [Item, Class] : {std::pair{"ImpulseResponseaverageMenu", "TImpAverageForm"},
                                    std::pair{"ImpulseResponsefromSpectrumMenu", "TIRFromSpectrumForm"},
                                    std::pair{"InverseFilteringMenu", "TInverseFilterForm"}}) {
    Trigger(Item);
    ASSERT_EQ(Children(Class), 1) << Class;
  }
  // The border is fixed once the frames have grown to their controls, after the first events.
  QApplication::processEvents();
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
    EXPECT_EQ(Sub->minimumSize(), Sub->maximumSize());
}

// The sweep measurement window exists once: the command restores and raises the open one.
TEST_F(MainMenus, TheSweepWindowOpensOnceAndComesBackFromItsIcon) {
  CreateMain();
  Trigger("SweepIt");
  ASSERT_EQ(Children("TSweepForm"), 1);
  QMdiSubWindow* Sweep = Main->MdiArea->activeSubWindow();
  ASSERT_NE(Sweep, nullptr);
  Trigger("Calculator1");
  ASSERT_NE(Main->MdiArea->activeSubWindow(), Sweep);
  Sweep->showMinimized();
  Main->Actions.MeasureIRSweepAction->trigger();
  EXPECT_EQ(Children("TSweepForm"), 1);
  EXPECT_FALSE(Sweep->isMinimized());
  EXPECT_EQ(Main->MdiArea->activeSubWindow(), Sweep);
}

// "Program setup": a changed decimal separator closes every window, with a signal only when the
// old one was not the system's own ("*"); the sweep window closes whatever changed; "Set graphics
// options" opens the dialog on its graphics page.
TEST_F(MainMenus, ProgramSetupClosesTheWindowsThatShowItsValues) {
  testing::TTempFolder Data{"telvo-setup-data"};
  testing::TEnvScope DataHome{"XDG_DATA_HOME", Data.Path()};
  // The dialog makes every folder it shows: they lie in the test's own folder.
  for (std::string* Folder :
       {&SetupStrings.RoomDirectory, &SetupStrings.MaterialDirectory,
        &SetupStrings.DirectivityDirectory, &SetupStrings.DefaultDummyHeadAndHeadPhonesDir,
        &SetupStrings.DefaultWaveSignalDir, &SetupStrings.MeasurementsDirectory})
    *Folder = Data / "Folders";
  const char Separator = DecimalSeparator();
  CreateMain();
  // Runs the dialog: picks a decimal separator (nullptr: none) and saves.
  const auto Setup = [this](QAction* Command, const char* DecimalText, int* Page) {
    testing::WhenModalOpens([DecimalText, Page](QWidget* W) {
      auto* Dlg = qobject_cast<TDefaultSettingsDlg*>(W);
      ASSERT_NE(Dlg, nullptr);
      if (Page) *Page = Dlg->PageControl->currentIndex();
      if (DecimalText) {
        const int I = Dlg->DecimalSeparatorComboBox->findText(QString::fromLatin1(DecimalText));
        ASSERT_GE(I, 0) << DecimalText;
        Dlg->DecimalSeparatorComboBox->setCurrentIndex(I);
      }
      Dlg->close();
    });
    Rec->Answers.push_back(mrYes);  // "Save new default values ?"
    Command->trigger();
  };

  SetupParameters.ProgramDecimalSeperator = u'*';
  Trigger("Calculator1");
  Trigger("SweepIt");
  int Page = -1;
  Setup(Main->Actions.SetGraphicsOptionsAction, nullptr, &Page);
  EXPECT_EQ(Page, 2) << "Graphics exchange";
  EXPECT_EQ(Children("TCalculatorForm"), 1);
  EXPECT_EQ(Children("TSweepForm"), 0);

  Setup(Main->MenuItem("DefaultSettings"), "Decimal comma", &Page);
  EXPECT_EQ(Page, 0) << "Paths";
  EXPECT_EQ(SetupParameters.ProgramDecimalSeperator, u',');
  EXPECT_EQ(Children("TCalculatorForm"), 0);
  EXPECT_TRUE(Rec->Signals.empty()) << "from the system's own separator no signal";
  EXPECT_EQ(DecimalSeparator(), ',');

  SetupParameters.ProgramDecimalSeperator = u'.';
  SetDecimalSeparator('.');
  Trigger("Calculator1");
  Setup(Main->MenuItem("DefaultSettings"), "Regional setting", nullptr);
  EXPECT_EQ(Children("TCalculatorForm"), 0);
  ASSERT_EQ(Rec->Signals.size(), 1u);
  EXPECT_EQ(Rec->Signals[0].Text,
            "Display setting has been changed (decimal seperator) - closing all windows!");
  EXPECT_EQ(DecimalSeparator(), '.') << "the system's own takes effect at the next start";
  SetDecimalSeparator(Separator);
}

// The 3-D billiard is a run of the main window: a room whose surfaces lack materials refuses the
// run, and the window goes again without ending a run.
TEST_F(MainMenus, TheBilliardIsARunThatTheRoomMayRefuse) {
  const std::string Key = MakeRoom("Room");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  ASSERT_TRUE(Main->Actions._3DBillardAction->isEnabled());
  Rec->Messages.clear();  // the room's own remarks on opening
  Main->Actions._3DBillardAction->trigger();
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Materials not assigned to all surfaces!"});
  ASSERT_TRUE(QTest::qWaitFor([&] { return Children("T_FormRippleTank3d") == 0; }, 5000));
  EXPECT_EQ(Main->GetnumberOfRunners(), 0);
  EXPECT_TRUE(Main->Actions._3DBillardAction->isEnabled());
}

// The status bar warns of a disk with less than 5 GiB free under the room, read every ten
// seconds while a room is open; at the limit itself, or without a room, the warning goes.
TEST_F(MainMenus, TheStatusBarWarnsOfLowDiskSpaceBelowFiveGiB) {
  constexpr int64_t Limit = 5368709120LL;
  const std::string Key = MakeRoom("Room");
  CreateMain();
  int64_t FreeBytes = Limit - 1;
  std::vector<std::string> Folders;
  Main->DiskSpaceReader = [&](const std::string& Folder, int64_t& Free, int64_t& Total) {
    Folders.push_back(Folder);
    Free = FreeBytes;
    Total = 4 * Limit;
  };
  EXPECT_EQ(Main->BytesTimer->interval(), 10000);
  EXPECT_TRUE(Main->BytesTimer->isActive());
  // The timer's own ticks, only sooner.
  Main->BytesTimer->setInterval(10);
  const auto Ticks = [&](std::size_t N) {
    const std::size_t Before = Folders.size();
    return QTest::qWaitFor([&] { return Folders.size() >= Before + N; }, 5000);
  };
  QTest::qWait(100);
  EXPECT_TRUE(Folders.empty()) << "no room, no reading";
  EXPECT_FALSE(Main->FreeDiskLabel->isVisible());

  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  const struct {
    int64_t Free;
    bool Shown;
  } Cases[] = {{Limit - 1, true}, {Limit, false}, {Limit + 1, false}, {1048576, true}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Free);
    FreeBytes = C.Free;
    ASSERT_TRUE(Ticks(2));
    EXPECT_EQ(Main->FreeDiskLabel->isVisible(), C.Shown);
    EXPECT_EQ(Folders.back(), Rooms.Path());
  }
  FreeBytes = Limit - 1;
  ASSERT_TRUE(Ticks(2));
  EXPECT_EQ(Main->FreeDiskLabel->text().toStdString(),
            "WARNING, low disk space on " + Rooms.Path() + ": 5120 MB");

  ASSERT_TRUE(Main->DeAssignRoom());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Main->FreeDiskLabel->isVisible(); }, 5000));
}

// A tool tip, here a tool-bar button's, stays seven seconds; a widget with a duration of its own
// keeps it.
TEST_F(MainMenus, ToolTipsStaySevenSeconds) {
  CreateMain();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  QWidget* Button = Main->ToolBar1->widgetForAction(Main->Actions.OpenRoomAction);
  ASSERT_NE(Button, nullptr);
  const auto Hover = [](QWidget* W) {
    const QPoint At = W->rect().center();
    QHelpEvent Event(QEvent::ToolTip, At, W->mapToGlobal(At));
    QApplication::sendEvent(W, &Event);
  };
  EXPECT_EQ(Button->toolTipDuration(), -1);
  Hover(Button);
  EXPECT_EQ(Button->toolTipDuration(), 7000);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_EQ(QToolTip::text(), Main->Actions.OpenRoomAction->toolTip());
  QToolTip::hideText();

  QWidget* Own = Main->ToolBar1->widgetForAction(Main->Actions.PrintAction);
  ASSERT_NE(Own, nullptr);
  Own->setToolTipDuration(2000);
  Hover(Own);
  EXPECT_EQ(Own->toolTipDuration(), 2000);
  QToolTip::hideText();
}


// The added-level simulation asks for a job only in a room with receivers, and refuses a text
// that is no job number and a job without active sources before any window opens.
TEST_F(MainMenus, SimulateAddedSPLsChecksTheRoomAndTheJobNumber) {
  CreateMain();
  QAction* Item = Main->MenuItem("SimulateAddedSPLs1");
  ASSERT_NE(Item, nullptr);
  Item->trigger();
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{
                              "No room assigned - open the room to analyse optimal powers of sources"});
  EXPECT_TRUE(Rec->Inputs.empty());

  // A room of walls only.
  const std::string Bare = MakeRoom("Bare");
  Main->MRUFilesClick(Bare);
  ASSERT_TRUE(Opened(Bare));
  Rec->Messages.clear();
  Item->trigger();
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"No receiver is defined in the room!"});
  EXPECT_TRUE(Rec->Inputs.empty());

  // The shoebox with its sources, receivers and jobs.
  const std::string Key = MakeRoom("Room");
  for (const char* Ending : {".PcS", ".PcR", ".PcJ", ".Mat"})
    fs::copy_file(fs::path(TELVO_EXAMPLES) / (std::string("Shoebox") + Ending), Key + Ending);
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  struct TCase {
    std::string Typed;
    std::string Message;
  };
  const std::vector<TCase> Cases = {{"1x", "1x is not a valid JobNo"},
                                    {"", " is not a valid JobNo"},
                                    {"999", "Selected Job 999 has no active sources"},
                                    {" 0 ", "Selected Job 0 has no active sources"}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Typed);
    Rec->Messages.clear();
    Rec->Inputs.clear();
    Rec->InputAnswers = {{true, C.Typed}};
    Item->trigger();
    ASSERT_EQ(Rec->Inputs.size(), 1u) << (Rec->Texts().empty() ? "" : Rec->Texts().front());
    EXPECT_EQ(Rec->Inputs[0].Caption, "Simulate Added SPLs");
    EXPECT_EQ(Rec->Inputs[0].Prompt, "type JobNo");
    EXPECT_EQ(Rec->Inputs[0].Value, "1");
    EXPECT_EQ(Rec->Texts(), std::vector<std::string>{C.Message});
    EXPECT_EQ(Children("TSourcePowerEstimateForm"), 0);
  }
  // Cancelled: nothing happens.
  Rec->Messages.clear();
  Item->trigger();
  EXPECT_TRUE(Rec->Texts().empty());
  EXPECT_EQ(Children("TSourcePowerEstimateForm"), 0);
}

}  // namespace
}  // namespace telvo
