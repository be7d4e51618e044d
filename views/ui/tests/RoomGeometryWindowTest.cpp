// The room geometry window on the example rooms, opened as the program opens them: the picture
// of each room against the one kept in tests/data, the preview snapshot, the interior/exterior
// modes with the grid's rows, picking, going to a surface, the corner list, the mouse wheel,
// printing to PDF and the view's captures to the clipboard.
//
// TELVO_UPDATE_PICTURES=1 writes the kept pictures afresh (look at them before keeping them).

#include "views/ui/RoomGeometryWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPrinter>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "report/ui/tests/PdfText.h"
#include "assignment/RoomAssigner.h"
#include "calc/InteriorExterior.h"
#include "core/MessageDlg.h"
#include "core/ui/GraphicsExport.h"
#include "core/ui/SelectionDialogs.h"
#include "core/ui/tests/UiTestSupport.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"
#include "views/ui/View3DWidget.h"
#include "views/ui/tests/PictureCompare.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

class RoomGeometryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    ViewList = &Views;
    for (const auto& Entry : fs::directory_iterator(TELVO_EXAMPLES)) {
      const std::string Ext = Entry.path().extension().string();
      if (Ext == ".Par") Rooms.push_back(Entry.path().stem().string());
      if (Ext == ".Par" || Ext == ".PcS" || Ext == ".PcR")
        fs::copy_file(Entry.path(), Dir / Entry.path().filename().string());
    }
    std::sort(Rooms.begin(), Rooms.end());
    TAssignmentHooks& H = Assigner.Hooks;
    H.CreateView = [this] {
      Window = std::make_unique<T_Form3d>();
      Window->resize(720, 540);
      Window->show();
    };
    H.UpdateRoomSpec = [this] {
      if (Window) Window->UpdateRoomSpec();
    };
    H.CreateSnapShot = [this] {
      if (Window) Window->CreateSnapShot();
    };
  }
  void TearDown() override {
    Window.reset();
    Assigner.DeAssignRoom();
    ViewList = nullptr;
    RoomBaseName.clear();
  }

  bool Open(const std::string& Room) {
    Window.reset();
    RoomBaseName = Dir / Room;
    const bool Ok = Assigner.AssignRoom(false, true);
    QApplication::processEvents();
    return Ok && Window != nullptr;
  }

  void Trigger(const char* Name) {
    QAction* A = Window->Action(QString::fromLatin1(Name));
    ASSERT_NE(A, nullptr) << Name;
    A->trigger();
  }

  testing::TTempFolder Dir{"telvo-view3d"};
  testing::TEnvScope Temp{"TMPDIR", Dir.Path()};
  TMessageRecorder::Scope Rec;
  TViewList Views;
  TRoomAssigner Assigner;
  std::vector<std::string> Rooms;
  std::unique_ptr<T_Form3d> Window;
};

TEST_F(RoomGeometryWindowTest, EveryExampleRoomLooksAsItsKeptPicture) {
  ASSERT_FALSE(Rooms.empty());
  for (const std::string& Room : Rooms) {
    ASSERT_TRUE(Open(Room)) << Room;
    EXPECT_EQ(Window->windowTitle().toStdString(), "3D View - Interior/Exterior mode");
    // The preview snapshot was saved while the room opened: 185 x 282, without axes.
    const QImage Snap(QString::fromStdString(Dir / (Room + ".JPG")));
    EXPECT_EQ(Snap.size(), QSize(SnapShotWidth, SnapShotHeight)) << Room;
    testing::ExpectLooksAsKeptPicture(Window->View().Picture(), Room);
  }
}

TEST_F(RoomGeometryWindowTest, FourPressesOfTReturnToAllSurfaces) {
  ASSERT_TRUE(Open("BalconyHall"));
  ASSERT_TRUE(SurfaceHighlightsOn);
  const int All = Window->RowCount();
  int Interior = 0;
  for (int32_t w = 0; w < All; ++w) Interior += SurfaceIsInterior(w) ? 1 : 0;
  struct Step {
    int Mode, Rows;
    bool CommandsOn;
    const char* Caption;
  };
  const Step Steps[] = {{1, Interior, true, "3D View - Interior mode"},
                        {2, All - Interior, true, "3D View - Exterior mode"},
                        {3, 0, false, "3D View - Showing no surfaces"},
                        {0, All, true, "3D View - Interior/Exterior mode"}};
  for (const Step& S : Steps) {
    Trigger("ToggleInteriorExterior");
    EXPECT_EQ(Window->ShowinteriorExteriorMode(), S.Mode);
    EXPECT_EQ(Window->RowCount(), S.Rows) << S.Mode;
    EXPECT_EQ(Window->Action(QStringLiteral("Gotosurfacenumber"))->isEnabled(), S.CommandsOn);
    EXPECT_EQ(Window->Action(QStringLiteral("ShowAllCorners"))->isEnabled(), S.CommandsOn);
    EXPECT_EQ(Window->windowTitle().toStdString(), S.Caption);
    // Interior surfaces (the balcony's underside and floor) in their own colour; in mode 0 the
    // exterior walls drawn after them cover their edges.
    const int Teal = testing::CountColour(Window->View().Picture(), qRgb(0, 128, 128));
    if (S.Mode > 0) {
      EXPECT_EQ(Teal > 0, S.Mode == 1) << S.Mode;
    }
    // Every row of an interior or exterior list names a surface of that kind.
    for (int r = 0; r < S.Rows && S.Mode > 0; ++r)
      ASSERT_EQ(SurfaceIsInterior(Window->RowToSurface(r)), S.Mode == 1) << r;
  }
}

TEST_F(RoomGeometryWindowTest, PickingAndGoingToASurfaceSelectItsRow) {
  ASSERT_TRUE(Open("BalconyHall"));
  const int32_t Exterior = [] {
    for (int32_t w = 0; w < static_cast<int32_t>(WallCornerNumbers.size()); ++w)
      if (!SurfaceIsInterior(w)) return w;
    return -1;
  }();
  const int32_t Interior = [] {
    for (int32_t w = static_cast<int32_t>(WallCornerNumbers.size()); w-- > 0;)
      if (SurfaceIsInterior(w)) return w;
    return -1;
  }();
  ASSERT_GE(Exterior, 0);
  ASSERT_GE(Interior, 0);
  // Interior list: a picked interior surface selects its row, an exterior one row 0.
  Trigger("ToggleInteriorExterior");
  Window->HighlightSurface(Interior);
  EXPECT_EQ(Window->RowToSurface(Window->CurrentRow()), Interior);
  EXPECT_EQ(Window->View().NumberOfHighLightedSurface1, Interior);
  Window->HighlightSurface(Exterior);
  EXPECT_EQ(Window->CurrentRow(), 0);
  // Going to a surface from exterior mode lists every surface again.
  Trigger("ToggleInteriorExterior");
  ASSERT_EQ(Window->ShowinteriorExteriorMode(), 2);
  Rec->InputAnswers.push_back({true, std::to_string(SurfaceStringHash->GetUserNumber(Interior))});
  Trigger("Gotosurfacenumber");
  EXPECT_EQ(Window->ShowinteriorExteriorMode(), 0);
  EXPECT_EQ(Window->RowCount(), static_cast<int>(WallCornerNumbers.size()));
  EXPECT_EQ(Window->CurrentRow(), Interior);
  EXPECT_TRUE(Window->DescriptionPanel()->isVisible());
  // An unknown number changes nothing.
  Rec->InputAnswers.push_back({true, "987654"});
  Trigger("Gotosurfacenumber");
  EXPECT_EQ(Window->CurrentRow(), Interior);
}

// F3's search footer: "Highlight" marks every cell that holds the typed text, "Match case" narrows
// it.
TEST_F(RoomGeometryWindowTest, TheSearchFooterHighlightsEveryMatch) {
  ASSERT_TRUE(Open("BalconyHall"));
  Trigger("SearchforsurfacewithnameMenuItem");
  QCheckBox* Highlight = nullptr;
  QCheckBox* MatchCase = nullptr;
  for (QCheckBox* B : Window->DescriptionPanel()->findChildren<QCheckBox*>()) {
    if (B->text() == QStringLiteral("Highlight")) Highlight = B;
    if (B->text() == QStringLiteral("Match case")) MatchCase = B;
  }
  ASSERT_NE(Highlight, nullptr);
  ASSERT_NE(MatchCase, nullptr);
  EXPECT_TRUE(Highlight->isVisible());
  auto* Grid = Window->DescriptionPanel()->findChild<QTableView*>();
  ASSERT_NE(Grid, nullptr);
  const QAbstractItemModel& M = *Grid->model();
  const QString Name = M.data(M.index(1, 1)).toString();
  ASSERT_FALSE(Name.isEmpty());
  const QString Typed = Name.left(Name.indexOf(QLatin1Char('#'))).trimmed().toLower();
  ASSERT_FALSE(Typed.isEmpty());
  QTest::keyClicks(QApplication::focusWidget(), Typed);
  const auto Marked = [&M](const QString& Text, Qt::CaseSensitivity Cs) {
    for (int r = 0; r < M.rowCount(); ++r)
      for (int c = 0; c < 2; ++c) {
        const bool Hit = M.data(M.index(r, c)).toString().contains(Text, Cs);
        if (M.data(M.index(r, c), Qt::BackgroundRole).isValid() != Hit) return false;
      }
    return true;
  };
  EXPECT_FALSE(M.data(M.index(1, 1), Qt::BackgroundRole).isValid())
      << "unmarked until Highlight is ticked";
  QTest::mouseClick(Highlight, Qt::LeftButton, {}, QPoint(5, Highlight->height() / 2));
  ASSERT_TRUE(Highlight->isChecked());
  EXPECT_TRUE(M.data(M.index(1, 1), Qt::BackgroundRole).isValid());
  EXPECT_TRUE(Marked(Typed, Qt::CaseInsensitive));
  QTest::mouseClick(MatchCase, Qt::LeftButton, {}, QPoint(5, MatchCase->height() / 2));
  EXPECT_TRUE(Marked(Typed, Qt::CaseSensitive));
}

TEST_F(RoomGeometryWindowTest, TheCornerListShowsTheRowsCornersAndAnchorsThem) {
  ASSERT_TRUE(Open("Shoebox"));
  Trigger("HighLightSurfaces1");
  Window->SelectRow(2);
  Trigger("ShowCornerNumbersMenu");
  QListWidget* List = Window->CornerListBox();
  ASSERT_TRUE(List->isVisible());
  const int32_t s = Window->RowToSurface(2);
  ASSERT_EQ(List->count(), static_cast<int>(WallCornerNumbers[static_cast<std::size_t>(s)].size()) + 1);
  EXPECT_EQ(List->item(0)->text().toStdString(),
            "Corners in surface no." + std::to_string(SurfaceStringHash->GetUserNumber(s)));
  const int32_t First = WallCornerNumbers[static_cast<std::size_t>(s)][0];
  EXPECT_TRUE(List->item(1)->text().startsWith(
      QString::number(UserCornerNumbers->GetNumber(First)) + QStringLiteral("  (x,y,z)")))
      << List->item(1)->text().toStdString();
  Window->CornerListClick(1);
  EXPECT_EQ(Window->View().BluePointNo, First);
  Window->CornerListClick(0);  // the heading passes -1
  EXPECT_EQ(Window->View().BluePointNo, -1);
}

// Coming back to a room window in the program's window area switches its cluster outline off.
TEST_F(RoomGeometryWindowTest, ActivationSwitchesTheClusterOutlineOff) {
  ASSERT_TRUE(Open("Shoebox"));
  Window.reset();
  QMdiArea Area;
  Area.resize(900, 700);
  Area.show();
  auto* First = new T_Form3d;
  auto* Second = new T_Form3d;
  QMdiSubWindow* FirstSub = Area.addSubWindow(First);
  QMdiSubWindow* SecondSub = Area.addSubWindow(Second);
  FirstSub->show();
  SecondSub->show();
  Area.setActiveSubWindow(FirstSub);
  QApplication::processEvents();
  QAction* Clusters = First->Action(QStringLiteral("VisualizationofClusters1"));
  Clusters->trigger();
  ASSERT_TRUE(Clusters->isChecked());
  Area.setActiveSubWindow(SecondSub);
  QApplication::processEvents();
  Area.setActiveSubWindow(FirstSub);
  QApplication::processEvents();
  EXPECT_FALSE(Clusters->isChecked());
}

TEST_F(RoomGeometryWindowTest, TheWheelZoomsOverTheView) {
  ASSERT_TRUE(Open("Shoebox"));
  T_3D& V = Window->View();
  const float Zoom = V.CurrViewParams.ZoomFactor;
  const QPointF At(V.width() / 2.0, V.height() / 2.0);
  for (const int Delta : {120, -120, -120}) {
    QWheelEvent E(At, V.mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&V, &E);
    EXPECT_TRUE(E.isAccepted());
  }
  EXPECT_NEAR(V.CurrViewParams.ZoomFactor, Zoom / 1.5f, 1e-3);
}

TEST_F(RoomGeometryWindowTest, ClicksCaptureCornersAsGeometryText) {
  ASSERT_TRUE(Open("Shoebox"));
  Trigger("ShowAllCorners");
  T_3D& V = Window->View();
  ASSERT_TRUE(V.GetShowCoords());
  V.Picture();  // lays out the device mapping
  QApplication::clipboard()->clear();
  const auto Click = [&](int32_t Corner, Qt::KeyboardModifiers Keys) {
    const TDevicePoint D = V.WorldToDevicePoint(Corners[static_cast<std::size_t>(Corner)]);
    QTest::mouseClick(&V, Qt::LeftButton, Keys, QPoint(D.X, D.Y));
  };
  const int32_t a = V.FindClosestPointInfinityNorm(0, 0);
  const int32_t b = V.FindClosestPointInfinityNorm(V.width(), V.height());
  ASSERT_NE(a, b);
  const std::string Ua = std::to_string(UserCornerNumbers->GetNumber(a));
  const std::string Ub = std::to_string(UserCornerNumbers->GetNumber(b));
  Click(a, Qt::NoModifier);
  Click(a, Qt::NoModifier);  // the same corner again is not added
  Click(b, Qt::NoModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            std::string(
                "NumbOffSet Auto PtAbsRef\r\nSurf 1 Surface pasted from 3DView\r\n\t") +
                Ua + "\t" + Ub);
  Click(a, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            std::string("NumbOffSet Auto PtAbsRef\r\nSurf 1 Surface pasted from 3DView\r\n\t") + Ub);
  Click(a, Qt::ControlModifier);
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith(
      QString::fromStdString("Pt\t?" + Ua + "?\t")));
  QTest::mouseClick(&V, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_TRUE(QApplication::clipboard()->text().isEmpty());
}

// "Layers" opens the layer window beside the room window; switching a layer off lists only the
// surfaces of the layers still on, and the corner list follows the surface of the selected row;
// "Layers" again closes the window.
TEST_F(RoomGeometryWindowTest, TheLayerWindowChoosesTheListedSurfaces) {
  ASSERT_TRUE(Open("BalconyHall"));
  ASSERT_GT(LayerList->Count(), 1);
  Trigger("SetLayers1");
  QPointer<TSelectionsAdvGridForm> Layers = Window->findChild<TSelectionsAdvGridForm*>();
  ASSERT_FALSE(Layers.isNull());
  EXPECT_TRUE(Layers->isVisible());
  EXPECT_EQ(Layers->windowTitle(), QStringLiteral("Select active layers"));
  EXPECT_EQ(Layers->UseSelectionsCheckBox->text(), QStringLiteral("Use layers"));
  ASSERT_EQ(Layers->Grid->rowCount(), LayerList->Count());
  EXPECT_TRUE(Window->Action(QStringLiteral("SetLayers1"))->isChecked());
  EXPECT_NE(Window->windowTitle().indexOf(QStringLiteral("- Selected layers")), -1);

  // The last layer off (a click on its box).
  const int Off = LayerList->Count() - 1;
  const QRect Box = Layers->Grid->visualItemRect(Layers->Grid->item(Off, 1));
  QTest::mouseClick(Layers->Grid->viewport(), Qt::LeftButton, Qt::NoModifier, Box.center());
  ASSERT_EQ(Layers->Grid->item(Off, 1)->checkState(), Qt::Unchecked);
  EXPECT_FALSE(LayerList->GetLayerIsOn(Off));
  const int Listed = static_cast<int>(LayerList->ActiveSurfaces.size());
  ASSERT_GT(Listed, 1);
  EXPECT_LT(Listed, static_cast<int>(WallCornerNumbers.size()));
  EXPECT_EQ(Window->RowCount(), Listed);
  for (int r = 0; r < Listed; ++r)
    ASSERT_NE(SurfaceStringHash->GetSurfaceRecord(Window->RowToSurface(r)).LayerNo, Off) << r;

  Trigger("HighLightSurfaces1");
  Trigger("ShowCornerNumbersMenu");
  Window->SelectRow(1);
  const int32_t s = Window->RowToSurface(1);
  EXPECT_EQ(s, LayerList->ActiveSurfaces[1]);
  EXPECT_EQ(Window->CornerListBox()->item(0)->text().toStdString(),
            "Corners in surface no." + std::to_string(SurfaceStringHash->GetUserNumber(s)));

  Trigger("SetLayers1");
  QApplication::processEvents();
  EXPECT_TRUE(Layers.isNull());
  EXPECT_FALSE(Window->View().GetUseLayers());
}

// With the modelling read-out on, R held and a click on a corner start the ruler there; moving to
// another corner draws the ruler and writes the distance (the view is wider than 1100 pixels);
// letting R go ends it.
TEST_F(RoomGeometryWindowTest, RHeldMeasuresTheDistanceBetweenTwoCorners) {
  ASSERT_TRUE(Open("Shoebox"));
  Window->resize(1400, 700);
  Trigger("ShowAllCorners");
  T_3D& V = Window->View();
  ASSERT_GT(V.width(), 1100);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&V));
  V.Picture();
  const int32_t a = V.FindClosestPointInfinityNorm(0, 0);
  const int32_t b = V.FindClosestPointInfinityNorm(V.width(), V.height());
  ASSERT_NE(a, b);
  const auto At = [&](int32_t c) {
    const TDevicePoint D = V.WorldToDevicePoint(Corners[static_cast<std::size_t>(c)]);
    return QPoint(D.X, D.Y);
  };
  QTest::keyPress(&V, Qt::Key_R);
  QTest::mouseClick(&V, Qt::LeftButton, Qt::NoModifier, At(a));
  QApplication::processEvents();  // the click's own repaint comes before its first point
  EXPECT_TRUE(V.isFirstPointOfRulerSelected);
  QTest::mouseMove(&V, At(b));
  QApplication::processEvents();
  EXPECT_TRUE(V.FDrawRuler);
  EXPECT_EQ(V.rulerFirstPtNo, a);
  EXPECT_EQ(V.rulerSecondPtNo, b);
  std::string Text;
  for (const auto& [x, Piece] : V.ReadOutPieces) Text += Piece;
  EXPECT_EQ(Text.rfind("Distance between corners ", 0), 0U) << Text;
  EXPECT_NE(Text.find("and " + std::to_string(UserCornerNumbers->GetNumber(b))), std::string::npos) << Text;
  // A key repeat that comes as a release and a press between two mouse moves changes nothing.
  QTest::keyRelease(&V, Qt::Key_R);
  QTest::keyPress(&V, Qt::Key_R);
  QTest::mouseMove(&V, At(b) + QPoint(1, 0));
  EXPECT_TRUE(V.isKeyBoard_R_Clicked);
  EXPECT_EQ(V.rulerFirstPtNo, a);
  EXPECT_TRUE(V.FDrawRuler);
  // R let go: the next move ends the ruler.
  QTest::keyRelease(&V, Qt::Key_R);
  QTest::mouseMove(&V, At(b));
  EXPECT_FALSE(V.isKeyBoard_R_Clicked);
  EXPECT_FALSE(V.FDrawRuler);
}

// Alt and a click on a corner finds the surfaces that use it, asking before each further one:
// No ends the search at the surface shown so far.
TEST_F(RoomGeometryWindowTest, AltClickOnASharedCornerAsksForEachFurtherSurface) {
  ASSERT_TRUE(Open("Shoebox"));
  Trigger("ShowAllCorners");
  T_3D& V = Window->View();
  V.Picture();
  const int32_t c = V.FindClosestPointInfinityNorm(0, 0);
  const TDevicePoint D = V.WorldToDevicePoint(Corners[static_cast<std::size_t>(c)]);
  const auto AltClick = [&] {
    Rec->Messages.clear();
    QTest::mouseClick(&V, Qt::LeftButton, Qt::AltModifier, QPoint(D.X, D.Y));
    return Rec->Texts();
  };
  const std::string Point = std::to_string(UserCornerNumbers->GetNumber(c));
  // Yes to every question: a box corner belongs to three surfaces.
  Rec->Answers = {mrYes, mrYes, mrYes};
  const std::vector<std::string> All = AltClick();
  ASSERT_EQ(All.size(), 2U);
  for (const std::string& Q : All) {
    EXPECT_EQ(Q.rfind("Selected surface number is: ", 0), 0U) << Q;
    EXPECT_NE(Q.find(" also use point number " + Point + ", show surface: "), std::string::npos) << Q;
  }
  const std::string Last = QApplication::clipboard()->text().toStdString();
  // No to the first question: the search ends at the first surface.
  Rec->Answers = {mrNo, mrYes};
  const std::vector<std::string> Stopped = AltClick();
  ASSERT_EQ(Stopped.size(), 1U);
  EXPECT_EQ(Stopped[0], All[0]);
  const std::string First = QApplication::clipboard()->text().toStdString();
  EXPECT_EQ(All[0].substr(28, First.size() + 4), First + "\r\n\r\n");
  EXPECT_NE(First, Last);
}

TEST_F(RoomGeometryWindowTest, PrintingMakesAPdfPageAndARoomWithoutLayersSaysSo) {
  ASSERT_TRUE(Open("Shoebox"));
  QPrinter Printer(QPrinter::HighResolution);
  Printer.setOutputFormat(QPrinter::PdfFormat);
  const std::string Pdf = Dir / "view.pdf";
  Printer.setOutputFileName(QString::fromStdString(Pdf));
  Window->View().PrintOn(Printer);
  ASSERT_TRUE(fs::exists(Pdf));
  EXPECT_EQ(testing::ReadTextFile(Pdf).substr(0, 5), "%PDF-");
  // A report page: the head with the room, the foot with the page number.
  const std::string Text = testing::PdfText(Pdf);
  for (const char* T : {"TELVO", "Room: ", "Page 1"}) EXPECT_NE(Text.find(T), std::string::npos) << T;
  EXPECT_EQ(testing::PdfPageCount(Pdf), 1);
  EXPECT_FALSE(Window->View().ToPrinter);
  // The shoebox declares its surfaces in the default layer only: layer display shows it.
  LayerList->Clear();
  Trigger("SetLayers1");
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"No layers defined!"});
}

// "Copy to clipboard" with pictures going to files: the first save dialog of a run proposes the
// room's name in the room's folder (not the working folder), and the picture lands there.
TEST_F(RoomGeometryWindowTest, APictureSavedFirstIsProposedInTheRoomsFolder) {
  ASSERT_TRUE(Open("Shoebox"));
  const TSetupParameters Saved = SetupParameters;
  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestFile;
  SetupParameters.GraphicsExchangeFormat = TGraphicsExchangeFormat::graphPng;
  LastExchangeFolder.clear();
  std::string Proposed;
  const TGraphicsSaveDialog Previous = SetGraphicsSaveDialog([&](TGraphicsSaveRequest& R) {
    Proposed = R.FileName;
    return true;  // the proposal as it stands
  });
  Trigger("MetaFileIt1");
  SetGraphicsSaveDialog(Previous);
  SetupParameters = Saved;
  LastExchangeFolder.clear();
  EXPECT_EQ(fs::path(Proposed), Dir / "Shoebox");
  EXPECT_TRUE(fs::exists(Dir / "Shoebox.png"));
}

}  // namespace
}  // namespace telvo
