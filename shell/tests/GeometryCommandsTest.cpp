// Geometry in and out through the main window: the CAD import with the import dialog and a
// stand-in Plangate library (and the real one for a DWG drawing), the exports of the open room,
// and files dropped on the window.

#include <QMimeData>
#include <QUrl>

#include <atomic>
#include <filesystem>
#include <thread>

#include "cadreader/ReadDxf.h"
#include "cadreader/ui/DxfParamsForm.h"
#include "shell/tests/MainWindowTestSupport.h"

#include <QCheckBox>

namespace telvo::testing {
namespace {

class GeometryCommands : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    SetPlangateLibraryFile(FAKE_PLANGATE);
    CreateMain();
    // The import dialog runs at once: OK pressed, SketchUp normalisation as the test says.
    Main->DxfDialogRunner = [this](TDxfParamsForm& F) {
      ++DialogRuns;
      F.SketchUpCompatibleParFileCheckBox->setChecked(SketchUp);
      F.show();
      F.BitBtn1Click();
      return F.result();
    };
    Main->OpenDirectivityView = [this](const std::string& F) { Directivity.push_back(F); };
    Main->LoadMeasuredResponses = [this](const std::vector<std::string>& W) { Waves.push_back(W); };
  }
  void TearDown() override {
    SetPlangateLibraryFile("");
    MainWindow::TearDown();
  }
  // A drawing that the stand-in library turns into the example shoebox.
  std::string ShoeboxDrawing(const std::string& Name) {
    const std::string F = Rooms / Name;
    WriteTextFile(F, "status 50 Reading\ncopy " + ShoeboxSource() + "\n");
    return F;
  }
  std::string Touch(const std::string& Name) {
    WriteTextFile(Rooms / Name, "x");
    return Rooms / Name;
  }

  int DialogRuns = 0;
  bool SketchUp = false;
  std::vector<std::string> Directivity;
  std::vector<std::vector<std::string>> Waves;
};

// Every directivity kind that a drop accepts reaches the directivity view, which checks the file.
TEST_F(MainWindow, DirectivityFilesOfEveryKindOpenTheView) {
  CreateMain();
  for (const char* Ext : {".So8", ".SoCF1Tab", ".SoCF2Tab", ".CF1", ".CF2", ".LOB"})
    Main->OpenDirectivityView(Rooms / (std::string("Missing") + Ext));
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>(6, "Illegal file name"));
}

TEST_F(GeometryCommands, ImportFromTheMenuMakesANewRoom) {
  const std::string Drawing = ShoeboxDrawing("Hall.dxf");
  DialogAnswers = {Drawing, Rooms / "Imported.Par"};
  Main->MenuItem("ImportDXFfiles1")->trigger();
  ASSERT_TRUE(Opened(Rooms / "Imported")) << ::testing::PrintToString(Rec->Texts());
  EXPECT_EQ(DialogRuns, 1);
  ASSERT_EQ(Dialogs.size(), 2u);
  EXPECT_EQ(Dialogs[0].Title, "Select DXF, DWG, 3DS, STL, OBJ, PLY, CAD, STEP or IGES file...");
  EXPECT_EQ(Dialogs[1].Title, "Save parametric file as...");
  EXPECT_EQ(Dialogs[1].FileName, "Hall.Par");
  EXPECT_EQ(Dialogs[1].Filter, "Parametric files (*.Par)|*.Par");
  EXPECT_TRUE(Rec->Texts().empty()) << ::testing::PrintToString(Rec->Texts());

  // A second import over the same room file: the room in memory and the file are asked about.
  Rec->Answers = {mrYes, mrYes};
  SketchUp = true;
  DialogAnswers = {Drawing, Rooms / "Imported.Par"};
  Main->ImportDXFfiles1Click(true);
  ASSERT_TRUE(Opened(Rooms / "Imported"));
  ASSERT_GE(Rec->Texts().size(), 2u);
  EXPECT_EQ(Rec->Texts()[0],
            "Finish room in memory and create surface file from DXF, DWG, 3DS, STL, OBJ, PLY, CAD, "
            "STEP or IGES input ?");
  EXPECT_EQ(Rec->Texts()[1], Rooms / "Imported.Par already exists, overwrite ?");
  // The SketchUp normalisation ran without its question: the file is rewritten.
  EXPECT_EQ(ReadTextFile(Rooms / "Imported.Par").substr(0, 8), "\xEF\xBB\xBF###\r\n");
}

TEST_F(GeometryCommands, ImportRefusesOtherFilesAndEndsWithoutRoomOnFailure) {
  Main->OpenDXFDialogFileName = Touch("notes.txt");
  Main->ImportDXFfiles1Click(false);
  EXPECT_EQ(Rec->Texts(),
            std::vector<std::string>{"Invalid extension of file: " + (Rooms / "notes.txt") +
                                     "\r\n  file must have extension .DXF, .DWG, .3DS, .STL, .OBJ, "
                                     ".PLY, .CAD, .STEP, .STP, .IGES or .IGS"});
  // A DWG drawing through the real library: its message, and no room.
  SetPlangateLibraryFile(PLANGATE_LIBRARY);
  Rec->Messages.clear();
  Main->OpenDXFDialogFileName = Touch("plan.dwg");
  DialogAnswers = {Rooms / "Plan.Par"};
  Main->ImportDXFfiles1Click(false);
  EXPECT_FALSE(RoomAssigned);
  EXPECT_FALSE(std::filesystem::exists(Rooms / "Plan.Par"));
  ASSERT_FALSE(Rec->Texts().empty());
  EXPECT_NE(Rec->Texts()[0].find("DWG"), std::string::npos) << Rec->Texts()[0];
}

// An import that stops without a room gives the key held before it back: the Telvo without a room
// is idle again, and another Telvo importing a drawing of the same name from the same folder goes
// on with its own import instead of handing it over and ending.
TEST_F(GeometryCommands, AnImportThatStopsWithoutARoomGivesItsKeyBack) {
  TInstanceHandOver HandOver;
  SetProgramHandOver(&HandOver);
  ASSERT_TRUE(HandOver.runInstanceHandOver("", false));
  const std::string Drawing = ShoeboxDrawing("Hall.dxf");
  // The import dialog closed with Escape.
  Main->DxfDialogRunner = [](TDxfParamsForm& F) {
    F.show();
    QTest::keyClick(&F, Qt::Key_Escape);
    return F.result();
  };
  const std::vector<std::pair<const char*, std::vector<std::string>>> Cases = {
      {"import dialog cancelled", {Drawing, Rooms / "Hall.Par"}},
      {"save dialog cancelled", {Drawing}},
  };
  for (const auto& [Name, Answers] : Cases) {
    SCOPED_TRACE(Name);
    DialogAnswers = Answers;
    Main->MenuItem("ImportDXFfiles1")->trigger();
    EXPECT_FALSE(RoomAssigned);
    EXPECT_FALSE(std::filesystem::exists(Rooms / "Hall.Par"));
    EXPECT_EQ(HandOver.HeldKey(), "");
    EXPECT_TRUE(HandOver.IsListening());
    std::atomic<bool> Done = false, Ended = false, Holds = false;
    std::thread Other([&] {
      TInstanceHandOver B;
      B.EndProcess = [&] { Ended = true; };
      Holds = B.runInstanceHandOver(Rooms / "Hall", false);
      Done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return Done.load(); }, 20000));
    Other.join();
    EXPECT_TRUE(Holds);
    EXPECT_FALSE(Ended);
  }
}

// A DWG drawing is refused when it is chosen, saying why and what to do, before the room file is
// asked for: a room of the same name keeps its files.
TEST_F(GeometryCommands, ADwgDrawingIsRefusedBeforeAnythingIsErased) {
  const std::string Kept = MakeRoom("Plan");
  const std::string Before = ReadTextFile(Kept + ".Par");
  DialogAnswers = {Touch("plan.dwg"), Kept + ".Par"};
  Rec->Answers = {mrYes};  // were the room file asked about
  Main->MenuItem("ImportDXFfiles1")->trigger();
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Cannot import " + (Rooms / "plan.dwg") + ":\r\n  " +
                                                   cadreader::DwgNotReadableMessage});
  EXPECT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(ReadTextFile(Kept + ".Par"), Before);
  EXPECT_EQ(DialogRuns, 0);
  EXPECT_FALSE(RoomAssigned);
}

TEST_F(GeometryCommands, ExportsOfTheOpenRoom) {
  Main->ExportTelvoRoomToDXFFileClick();
  Main->ExporttoVRMLfile1Click();
  EXPECT_EQ(Rec->Texts(), (std::vector<std::string>{
                              "No room assigned - open the room to be converted ",
                              "No room assigned - nothing to export"}));
  const std::string Key = MakeRoom("Box");
  DialogAnswers = {Key + ".Par"};
  Main->OpenRoomClick(TOpenRoomSender::OpenRoomAction);
  ASSERT_TRUE(Opened(Key));
  Rec->Messages.clear();
  Rec->Answers = {mrOk, mrNo, mrNo};
  Main->MenuItem("ExportToDXFFile")->trigger();
  Main->MenuItem("ExportTelvoroomtoCADformatCATTformat1")->trigger();
  Main->MenuItem("ExportTelvoroomtoGEOgeometryformatCATTformat1")->trigger();
  ASSERT_EQ(Rec->Texts().size(), 3u);
  EXPECT_EQ(Rec->Texts()[0], Key + ".DXF has been created.\n\r");
  EXPECT_EQ(Rec->Texts()[1].rfind(Key + ".CAD has been created.", 0), 0u);
  EXPECT_EQ(Rec->Texts()[2].rfind(Key + ".geo has been created.", 0), 0u);
  EXPECT_NE(ReadTextFile(Key + ".DXF").find("3DFACE"), std::string::npos);
  EXPECT_NE(ReadTextFile(Key + ".CAD").find("%PLANES"), std::string::npos);
  EXPECT_NE(ReadTextFile(Key + ".geo").find("DummyMaterial"), std::string::npos);
}

TEST_F(GeometryCommands, DropLimitsItsFilesAsTheUserSays) {
  std::vector<std::string> Files;
  for (int I = 0; I < 12; ++I) Files.push_back(Touch("Speaker" + std::to_string(I) + ".So8"));
  const std::pair<int, size_t> Cases[] = {{mrYes, 10}, {mrNo, 12}, {mrCancel, 0}};
  for (const auto& [Answer, Opened] : Cases) {
    if (!Directivity.empty()) {
      EXPECT_EQ(Directivity.front(), Files.front());
    }
    Directivity.clear();
    Rec->Messages.clear();
    Rec->Answers = {Answer};
    Main->DropFiles(Files);
    EXPECT_EQ(Directivity.size(), Opened) << Answer;
    EXPECT_EQ(Rec->Texts(), std::vector<std::string>{
                                "12 files were dropped on Telvo - limit files to open to 10 of those?"});
    EXPECT_TRUE(Main->AcceptDrag);
  }
}

TEST_F(GeometryCommands, DroppedDrawingsWavesAndSignals) {
  // Two drawings: the first is imported, the second only looked at as a room.
  DialogAnswers = {Rooms / "First.Par"};
  Main->DropFiles({ShoeboxDrawing("First.dxf"), ShoeboxDrawing("Second.dxf"), Touch("None.xyz"),
                   Rooms / "missing.So8"});
  ASSERT_TRUE(Opened(Rooms / "First"));
  EXPECT_EQ(DialogRuns, 1);
  EXPECT_TRUE(Directivity.empty());

  // A wave of the open room with another: both loaded as measured responses, no question.
  const std::string Own = Touch("First.wav"), Other = Touch("Other.wav");
  Rec->Messages.clear();
  Main->DropFiles({Own, Other, Touch("Balloon.SO8")});
  EXPECT_TRUE(Rec->Texts().empty()) << ::testing::PrintToString(Rec->Texts());
  EXPECT_EQ(Waves, (std::vector<std::vector<std::string>>{{Own, Other}}));
  EXPECT_EQ(Directivity, std::vector<std::string>{Rooms / "Balloon.SO8"});

  // A wave in the default signal folder does nothing, even beside a room.
  std::filesystem::create_directories(Rooms / "signals");
  SetupStrings.DefaultWaveSignalDir = Rooms / "signals";
  MakeRoom("signals/Sweep");
  Waves.clear();
  Main->DropFiles({Touch("signals/Sweep.wav")});
  EXPECT_TRUE(Waves.empty());
  EXPECT_TRUE(Opened(Rooms / "First"));
  SetupStrings.DefaultWaveSignalDir.clear();

  // A wave beside another room: asked, and "Room" opens that room.
  const std::string Key = MakeRoom("Other");
  Rec->Answers = {mrNo, mrYes};
  Main->DropFiles({Other});
  EXPECT_TRUE(Opened(Key));
  ASSERT_FALSE(Rec->Messages.empty());
  EXPECT_EQ(Rec->Messages[0].Caption, "?Signal(s) or room");
}

// A wave beside a room saved with another letter case ("hall.PAR") still finds its room.
TEST_F(GeometryCommands, AWaveFindsItsRoomInAnyLetterCase) {
  const std::string Key = MakeRoom("hall");
  std::filesystem::rename(Key + ".Par", Key + ".PAR");
  Rec->Answers = {mrNo};  // "Room"
  Main->DropFiles({Touch("hall.wav")});
  ASSERT_FALSE(Rec->Messages.empty());
  EXPECT_EQ(Rec->Messages[0].Caption, "?Signal(s) or room");
  EXPECT_TRUE(Opened(Key));
  EXPECT_TRUE(Waves.empty());
}

// The waves that an auralisation of the open room wrote are its results, not measured responses:
// a drop leaves them out of the loading, whatever the letter case; names that only look like
// them are loaded.
TEST_F(GeometryCommands, TheRoomsResultWavesAreNotLoadedAsResponses) {
  const std::string Key = MakeRoom("Hall");
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  const std::string Take = Touch("Take.wav");
  struct TCase {
    const char* Dropped;
    bool Loaded;
  };
  const TCase Cases[] = {
      {"Hall.ConvAural01.wav", false},       {"Hall.MixAural07.Wav", false},
      {"Hall.CONVBFORMATAURAL12.WAV", false}, {"Hall.MixSurRoundAural300.wav", false},
      {"Hall.ConvSurRoundAural01000.wav", false},
      // Not results: no job number, a number written short, another kind, no kind at all.
      {"Hall.ConvAural.wav", true},         {"Hall.ConvAural1.wav", true},
      {"Hall.Sweep01.wav", true},           {"Hall.wav", true},
  };
  for (const TCase& C : Cases) {
    const std::string Dropped = Touch(C.Dropped);
    Waves.clear();
    Rec->Messages.clear();
    Main->DropFiles({Dropped, Take});
    const std::vector<std::string> Expected =
        C.Loaded ? std::vector<std::string>{Dropped, Take} : std::vector<std::string>{Take};
    EXPECT_EQ(Waves, std::vector<std::vector<std::string>>{Expected}) << C.Dropped;
    EXPECT_TRUE(Rec->Texts().empty()) << C.Dropped;
    EXPECT_TRUE(Opened(Key)) << C.Dropped;
  }
}

TEST_F(GeometryCommands, DropEventsCarryLocalFilesOnlyAndWaitForTheLastDrop) {
  const std::string File = Touch("Horn.So8");
  const auto Drop = [this](const QList<QUrl>& Urls) {
    QMimeData Data;
    Data.setUrls(Urls);
    // As a drag brings them: the enter, then the drop.
    QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Main.get(), &Enter);
    QDropEvent Event(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Main.get(), &Event);
    QTest::qWait(20);
    return Event.isAccepted();
  };
  Main->AcceptDrag = false;
  Drop({QUrl::fromLocalFile(QString::fromStdString(File))});
  EXPECT_TRUE(Directivity.empty());
  Main->AcceptDrag = true;
  EXPECT_FALSE(Drop({QUrl(QStringLiteral("https://example.org/Horn.So8"))}));
  EXPECT_TRUE(Directivity.empty());
  EXPECT_TRUE(Drop({QUrl::fromLocalFile(QString::fromStdString(File))}));
  EXPECT_EQ(Directivity, std::vector<std::string>{File});
}

}  // namespace
}  // namespace telvo::testing
