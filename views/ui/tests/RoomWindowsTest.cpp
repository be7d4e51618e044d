// The geometry check window and the room's notes and information windows on small rooms of our
// own, off screen. TELVO_SHOTS=folder keeps a picture of the geometry check window there.

#include "views/ui/DebugGeometryForm.h"
#include "views/ui/RoomWindows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPrinter>

#include <filesystem>
#include <fstream>
#include <memory>

#include "report/ui/tests/PdfText.h"
#include "calc/tests/PolygonRoom.h"
#include "core/MessageDlg.h"
#include "core/ui/tests/UiTestSupport.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"
#include "views/GeometryCheck.h"
#include "views/RoomInformation.h"
#include "views/ui/View3DWidget.h"

namespace telvo {
namespace {

class RoomWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    ViewList = &Views;
    RoomBaseName = Dir / "Room";
    RoomGeometryExt = ".Par";
    std::ofstream(RoomBaseName + ".Par") << "geometry\n";
  }
  void TearDown() override {
    ViewList = nullptr;
    RoomBaseName.clear();
  }
  // A 6 x 4 x 3 m box (or one of the given size); with Patch, a patch lying on the floor.
  void Open(bool Patch, double X = 6, double Y = 4, double Z = 3) {
    std::vector<testing::TPolygon> Walls = testing::BoxWalls(X, Y, Z);
    if (Patch) Walls.push_back({{1, 1, 0}, {1, 2.5, 0}, {3, 2.5, 0}, {3, 1, 0}});
    ASSERT_TRUE(testing::OpenPolygonRoom(Model, Walls));
    for (std::size_t c = 0; c < Corners.size(); ++c) UserCornerNumbers->AddNumber(static_cast<int32_t>(c) + 1);
    WallMaterials.assign(Walls.size(), 1);
  }
  static void Shot(QWidget& W, const char* Name) {
    const QByteArray Folder = qgetenv("TELVO_SHOTS");
    if (!Folder.isEmpty()) W.grab().save(QString::fromUtf8(Folder) + "/" + Name);
  }

  testing::TTempFolder Dir{"telvo-roomwin"};
  TViewList Views;
  TMessageRecorder::Scope Messages;
  std::unique_ptr<TRoomModel> Model;
};

TEST_F(RoomWindows, GeometryCheckOfACleanRoomShowsOneLineAndSelectsNothing) {
  Open(false);
  auto* W = new TDebugGeometryForm;
  W->show();
  QApplication::processEvents();
  ASSERT_EQ(W->BugListBox->count(), 1);
  EXPECT_EQ(W->BugListBox->item(0)->text().toStdString(), NoGeometryErrorsText);
  EXPECT_EQ(W->Number1, -1);
  W->BugListBox->setCurrentRow(0);
  EXPECT_EQ(W->Number1, -1);
  EXPECT_EQ(W->Number2, -1);
  EXPECT_TRUE(W->windowTitle().startsWith("3D Geometry debugger "));
  W->close();
}

TEST_F(RoomWindows, GeometryCheckSelectsItsFirstFindingAndListsTheCorners) {
  Open(true);
  auto* W = new TDebugGeometryForm;
  W->resize(700, 500);
  W->show();
  QApplication::processEvents();
  ASSERT_EQ(W->BugListBox->count(), 1);
  EXPECT_EQ(W->BugListBox->item(0)->text(), "<7,1>Warning: Surface number 7 overlaps Surface number 1");
  EXPECT_EQ(W->Number1, 6);
  EXPECT_EQ(W->Number2, 0);
  ASSERT_TRUE(W->CornerListBox->isVisible());
  ASSERT_EQ(W->CornerListBox->count(), 11);
  EXPECT_EQ(W->CornerListBox->item(0)->text(), "Corners in surface no. 7");
  W->CornerListBox->setCurrentRow(2);
  emit W->CornerListBox->itemClicked(W->CornerListBox->item(2));
  QApplication::processEvents();
  Shot(*W, "geometry-check.png");
  // "Show corner numbers" off hides the list.
  W->Action("Showcornernumbers")->trigger();
  EXPECT_FALSE(W->CornerListBox->isVisible());
  W->close();
}

// The check window opens at its design size with the whole room in its view, so that the
// surfaces a finding names can be seen.
TEST_F(RoomWindows, GeometryCheckShowsTheWholeRoomAtItsDesignSize) {
  // The first views zoom as for a wide screen.
  const int32_t SavedWidth = ViewScreenWidth;
  ViewScreenWidth = 1920;
  Views.Init(true);
  Open(false, 20, 12, 8);
  auto* W = new TDebugGeometryForm;
  W->show();
  QApplication::processEvents();
  T_3D& V = W->View();
  ASSERT_GT(V.height(), 200);
  V.Picture();  // lays out the device mapping
  for (const TSPt3D& C : Corners) {
    const TDevicePoint P = V.WorldToDevicePoint(C);
    EXPECT_TRUE(P.X >= 0 && P.X <= V.width() && P.Y >= 0 && P.Y <= V.height())
        << P.X << ", " << P.Y << " in " << V.width() << " x " << V.height();
  }
  Shot(*W, "geometry-check-whole-room.png");
  W->close();
  ViewScreenWidth = SavedWidth;
}

TEST_F(RoomWindows, NotesAreReadInTheirEncodingAndRewrittenAtEveryClose) {
  Open(false);
  const std::string Name = RoomNotesFileName();
  std::ofstream(Name, std::ios::binary) << "Caf\xe9 au lait";  // Windows-1252
  auto* W = new TTextForm;
  EXPECT_EQ(W->Memo1->toPlainText(), QString::fromUtf8("Café au lait"));
  W->close();
  EXPECT_EQ(testing::ReadTextFile(Name), "Caf\xc3\xa9 au lait");
  // Closing without a change still writes the file.
  std::filesystem::remove(Name);
  W = new TTextForm;
  EXPECT_TRUE(W->Memo1->toPlainText().isEmpty());
  W->close();
  EXPECT_TRUE(std::filesystem::exists(Name));
}

// The pages of a PDF file that QPrinter wrote.
int PdfPages(const std::string& Name) {
  const std::string Pdf = testing::ReadTextFile(Name);
  int Pages = 0;
  for (std::size_t p = Pdf.find("/Type /Page"); p != std::string::npos; p = Pdf.find("/Type /Page", p + 1))
    Pages += Pdf.compare(p, 12, "/Type /Pages") != 0;
  return Pages;
}

TEST_F(RoomWindows, NotesPrintTheirLinesOverAsManyPagesAsTheyNeed) {
  Open(false);
  auto* W = new TTextForm;
  QString Text;
  for (int i = 1; i <= 200; ++i) Text += QString("Line %1 of the notes\n").arg(i);
  W->Memo1->setPlainText(Text);
  QPrinter Printer(QPrinter::HighResolution);
  Printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string Pdf = Dir / "Notes.pdf";
  Printer.setOutputFileName(QString::fromStdString(Pdf));
  W->PrintOn(Printer);
  EXPECT_GE(PdfPages(Pdf), 2);
  const std::string Printed = testing::PdfText(Pdf);
  for (const char* T : {"Line 200 of the notes", "Continued........", "Page 2", "TELVO"})
    EXPECT_NE(Printed.find(T), std::string::npos) << T;
  W->close();
}

TEST_F(RoomWindows, RoomInformationShowsCountsExtentsAndRevisions) {
  Open(false);
  RoomSetup->GeometryVersion = 7;
  RoomSetup->SourceVersion = 3;
  auto* W = new TRoomInformationForm;
  EXPECT_EQ(W->windowTitle(), "Room information");
  EXPECT_EQ(W->NCornersLabel->text(), "24");
  EXPECT_EQ(W->NWallsLabel->text(), "6");
  EXPECT_EQ(W->GeometryLabel->text(), "7");
  EXPECT_EQ(W->SourceLabel->text(), "3");
  EXPECT_EQ(W->MaterialLabel->text(), "0");
  EXPECT_EQ(W->AreaLabel->text().toStdString(), GetRoomInformation().Area);
  EXPECT_EQ(W->VolumeLabel->text(), "72.00");  // 6 x 4 x 3 m
  W->close();
  // A volume set in the room set-up is the one the calculation uses, and so the one shown.
  RoomSetup->VolumeIsSetByUser = true;
  RoomSetup->UserDefinedVolume = 80.5;
  auto* U = new TRoomInformationForm;
  EXPECT_EQ(U->VolumeLabel->text(), "80.50");
  U->close();
}

// The walls are two-sided and the box's corner orders disagree; a loose panel on the floor
// encloses nothing, and a box without its ceiling encloses nothing either.
TEST_F(RoomWindows, TheEnclosedVolumeTakesOnlyAClosedSurface) {
  Open(true);
  EXPECT_NEAR(EnclosedRoomVolume(), 72.0, 1e-4);
  std::vector<testing::TPolygon> Walls = testing::BoxWalls(6, 4, 3);
  Walls.erase(Walls.begin() + 1);
  ASSERT_TRUE(testing::OpenPolygonRoom(Model, Walls));
  EXPECT_EQ(EnclosedRoomVolume(), 0.0);
  auto* W = new TRoomInformationForm;
  EXPECT_EQ(W->VolumeLabel->text(), "-");
  W->close();
}

}  // namespace
}  // namespace telvo
