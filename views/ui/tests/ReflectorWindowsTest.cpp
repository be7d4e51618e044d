// The reflector coverage and definition windows on the example shoebox: the start without
// reflectors, a coverage calculated on the worker and shown, a changed order calculated again, a
// new window taking the file's own rays and order; the definition window's grids, its companion
// made anew, and saving only a changed list.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "assignment/RoomAssigner.h"
#include "calc/trace/ReflectorCoverage.h"
#include "core/MessageDlg.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/UiTestSupport.h"
#include "views/ui/tests/ShoeboxRunTest.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"
#include "views/ui/DefineReflectorsForm.h"
#include "views/ui/ReflCoverage3D.h"
#include "views/ui/ReflectorCoverageForm.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

class ReflectorWindowsTest : public testing::TShoeboxRunTest {
 protected:
  void SetRoomReflectors(std::initializer_list<int32_t> Walls) {
    ReflectorSurfacesList->Clear();
    for (int32_t W : Walls) ReflectorSurfacesList->Add(W);
  }
  int32_t FirstSourceUserNo() const { return SourceList->GetUserNo(0); }
  // Walls 2, 3 and 4 saved as the room's reflectors, and the definition window opened in Area.
  QPointer<TDefineReflectorsForm> OpenWithThreeReflectors(QMdiArea& Area) {
    Area.resize(1200, 800);
    Area.show();
    SetRoomReflectors({2, 3, 4});
    EXPECT_TRUE(ReflectorSurfacesList->Save(false));
    return OpenDefineReflectorsWindow(&Area);
  }
};

TEST_F(ReflectorWindowsTest, CoverageIsCalculatedShownAndTakenFromItsFile) {
  TMessageRecorder::Scope Messages;
  {
    TReflectorCoverageForm W(false);
    EXPECT_FALSE(W.InitCalculate(Hooks()));
  }
  ASSERT_EQ(Messages->Texts().size(), 1u);
  EXPECT_EQ(Messages->Texts()[0], "No reflectors defined, can't run Reflector coverage");
  EXPECT_EQ(Granted, Returned);

  SetRoomReflectors({0, 1});
  {
    TReflectorCoverageForm W(false);
    W.resize(1000, 700);
    W.show();
    ASSERT_TRUE(W.InitCalculate(Hooks()));
    EXPECT_EQ(W.NumberOfRaysSpin->value(), 25000);
    EXPECT_EQ(W.MaxOrderSpin->value(), 1);
    W.WaitForCalculation();
    const TReflCoverageModel& M = W.View().Model();
    ASSERT_GT(M.NumberOfDotsToDraw, 0);
    EXPECT_EQ(M.NumberOfDotsToDraw % 3, 0);  // order 1: start, reflector point, landing point
    W.DrawRaysRadio[1]->click();
    testing::SaveShot(&W, "reflector-coverage.png");
    // A changed order calculates again with the requested rays.
    W.MaxOrderSpin->setValue(3);
    W.WaitForCalculation();
    int32_t Rays = 0, Order = 0;
    ASSERT_TRUE(ReadReflCoverageHeader(ReflCoverageFileName(FirstSourceUserNo()), Rays, Order));
    EXPECT_EQ(Rays, 25000);
    EXPECT_EQ(Order, 2);
    EXPECT_EQ(W.View().Model().Legend(), "Reflector coverage: 25000 rays, 3. order reflections included");
  }
  EXPECT_EQ(Granted, Returned);
  // A new window shows the file's own settings in its spin edits and does not recalculate.
  const auto Before = fs::last_write_time(ReflCoverageFileName(FirstSourceUserNo()));
  {
    TReflectorCoverageForm W(false);
    ASSERT_TRUE(W.InitCalculate(Hooks()));
    EXPECT_FALSE(W.Calculating());
    EXPECT_EQ(W.MaxOrderSpin->value(), 3);
    EXPECT_EQ(W.NumberOfRaysSpin->value(), 25000);
  }
  EXPECT_EQ(fs::last_write_time(ReflCoverageFileName(FirstSourceUserNo())), Before);
  EXPECT_EQ(Granted, Returned);
  EXPECT_EQ(Messages->Texts().size(), 1u);
}

TEST_F(ReflectorWindowsTest, DefinitionGridsCompanionAndSaving) {
  TMessageRecorder::Scope Messages;
  QMdiArea Area;
  const int32_t Walls = RoomData->LastWallIndex + 1;
  QPointer<TDefineReflectorsForm> W = OpenWithThreeReflectors(Area);
  ASSERT_NE(W, nullptr);
  EXPECT_EQ(W->SelectedGrid->rowCount(), 3);
  EXPECT_EQ(W->PossibleGrid->rowCount(), Walls - 3);
  EXPECT_EQ(W->CollectSelection(), (std::vector<int32_t>{2, 3, 4}));

  // A closed companion is made anew when the window is brought forward.
  QPointer<TReflectorCoverageForm> First = W->Companion();
  ASSERT_NE(First, nullptr);
  qobject_cast<QMdiSubWindow*>(First->parentWidget())->close();
  ASSERT_TRUE(testing::WaitFor([&] { return First.isNull(); }, 5000));
  EXPECT_EQ(OpenDefineReflectorsWindow(&Area), W.data());
  ASSERT_NE(W->Companion(), nullptr);

  // Selecting every room surface leaves the possible grid empty.
  W->PossibleGrid->selectAll();
  W->SelectReflectors();
  EXPECT_EQ(W->PossibleGrid->rowCount(), 0);
  EXPECT_EQ(W->SelectedGrid->rowCount(), Walls);
  // And back: the list is unchanged again, so closing saves and asks nothing.
  W->SelectedGrid->clearSelection();
  for (int r = 0; r < W->SelectedGrid->rowCount(); ++r) {
    const int32_t S = W->SelectedGrid->item(r, 1)->data(Qt::DisplayRole).toInt();
    if (S < 2 || S > 4)
      W->SelectedGrid->selectionModel()->select(W->SelectedGrid->model()->index(r, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  W->DeselectReflectors();
  EXPECT_EQ(W->CollectSelection(), (std::vector<int32_t>{2, 3, 4}));
  const auto Before = fs::last_write_time(RoomFileNameOfKind(TFiles::PcL, 0));
  EXPECT_TRUE(W->SaveIfChanged());
  EXPECT_EQ(fs::last_write_time(RoomFileNameOfKind(TFiles::PcL, 0)), Before);
  EXPECT_TRUE(Messages->Texts().empty());

  // A changed list with a coverage file: asked, erased on Yes, and the room's list follows.
  std::ofstream(ReflCoverageFileName(FirstSourceUserNo()), std::ios::binary) << std::string(8, '\0');
  W->SelectedGrid->selectRow(0);
  W->DeselectReflectors();
  Messages->Answers.push_back(mrYes);
  ASSERT_TRUE(W->SaveIfChanged());
  EXPECT_EQ(Messages->Texts().size(), 1u);
  EXPECT_FALSE(fs::exists(ReflCoverageFileName(FirstSourceUserNo())));
  EXPECT_EQ(ReflectorSurfacesList->Items().size(), 2u);
  qobject_cast<QMdiSubWindow*>(W->parentWidget())->close();
  ASSERT_TRUE(testing::WaitFor([&] { return W.isNull(); }, 5000));
}

// "Search for surface" (F3, also Ctrl+F, the menu item and the tool button) opens the search
// footer of the grid with the focus; typing finds the surface; a surface picked in the companion
// closes the footers.
TEST_F(ReflectorWindowsTest, SearchForSurfaceOpensTheFooterOfTheGridInFront) {
  TMessageRecorder::Scope Messages;
  QMdiArea Area;
  Area.resize(1200, 800);
  Area.show();
  Area.activateWindow();
  SetRoomReflectors({2, 3, 4});
  ASSERT_TRUE(ReflectorSurfacesList->Save(false));
  QPointer<TDefineReflectorsForm> W = OpenDefineReflectorsWindow(&Area);
  ASSERT_NE(W, nullptr);
  QAction* Search = W->findChild<QAction*>(QStringLiteral("SearchAction"));
  ASSERT_NE(Search, nullptr);
  EXPECT_EQ(Search->text(), QStringLiteral("Search for surface"));
  EXPECT_EQ(Search->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::Key_F3),
                                                       QKeySequence(Qt::CTRL | Qt::Key_F)}));
  bool OnToolBar = false;
  for (QToolBar* Bar : W->findChildren<QToolBar*>()) OnToolBar = OnToolBar || Bar->actions().contains(Search);
  EXPECT_TRUE(OnToolBar);
  const auto Shown = [&W](const QTableWidget* Grid) { return W->SearchFooter(Grid)->isVisibleTo(W.data()); };
  EXPECT_FALSE(Shown(W->PossibleGrid));
  EXPECT_FALSE(Shown(W->SelectedGrid));

  Area.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Area));
  Area.setActiveSubWindow(qobject_cast<QMdiSubWindow*>(W->parentWidget()));
  W->PossibleGrid->setFocus();
  QTest::keyClick(W->PossibleGrid, Qt::Key_F3);
  ASSERT_TRUE(Shown(W->PossibleGrid));
  EXPECT_FALSE(Shown(W->SelectedGrid));
  auto* Edit = W->SearchFooter(W->PossibleGrid)->findChild<QLineEdit*>(QStringLiteral("SearchEdit"));
  ASSERT_NE(Edit, nullptr);
  EXPECT_TRUE(Edit->hasFocus());
  const int Last = W->PossibleGrid->rowCount() - 1;
  const QString Wanted = W->PossibleGrid->item(Last, 2)->text();
  ASSERT_FALSE(Wanted.isEmpty());
  QTest::keyClicks(Edit, Wanted);
  EXPECT_EQ(W->PossibleGrid->item(W->PossibleGrid->currentRow(), 2)->text(), Wanted);
  testing::SaveShot(&Area, "define-reflectors-search.png");

  W->SelectedGrid->setFocus();
  QTest::keyClick(W->SelectedGrid, Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(Shown(W->SelectedGrid));

  W->FindPickedSurface(3);
  EXPECT_FALSE(Shown(W->PossibleGrid));
  EXPECT_FALSE(Shown(W->SelectedGrid));
  EXPECT_TRUE(Messages->Texts().empty());
  qobject_cast<QMdiSubWindow*>(W->parentWidget())->close();
  ASSERT_TRUE(testing::WaitFor([&] { return W.isNull(); }, 5000));
}

// A corner picked with Alt and the left button in the companion highlights a surface using it;
// the definition window finds that surface in its grid (here a room surface, not a reflector).
TEST_F(ReflectorWindowsTest, ASurfacePickedInTheCompanionIsFoundInItsGrid) {
  TMessageRecorder::Scope Messages;
  QMdiArea Area;
  QPointer<TDefineReflectorsForm> W = OpenWithThreeReflectors(Area);
  ASSERT_NE(W, nullptr);
  QApplication::processEvents();
  T_3D& V = W->Companion()->View();
  V.Picture();  // lays out the device mapping
  ASSERT_FALSE(WallCornerNumbers.empty());
  const int32_t Corner = WallCornerNumbers[0][0];
  const TDevicePoint P = V.WorldToDevicePoint(Corners[static_cast<std::size_t>(Corner)]);
  // The corner is shared by three walls: the first (wall 0) is shown, the question about the
  // next one is answered No.
  Messages->Answers = {mrNo, mrNo};
  QTest::mouseClick(&V, Qt::LeftButton, Qt::AltModifier, QPoint(P.X, P.Y));
  EXPECT_EQ(V.NumberOfHighLightedSurface1, 0);
  const QTableWidget* G = W->PossibleGrid;
  ASSERT_GE(G->currentRow(), 0);
  EXPECT_EQ(G->item(G->currentRow(), 1)->data(Qt::DisplayRole).toInt(), 0);
  EXPECT_TRUE(G->item(G->currentRow(), 0)->isSelected());
  qobject_cast<QMdiSubWindow*>(W->parentWidget())->close();
  ASSERT_TRUE(testing::WaitFor([&] { return W.isNull(); }, 5000));
}

// Opening either drop-down of the coverage window reads the sources afresh: a source added and a
// source renamed meanwhile show up, the shown source stays chosen and nothing is calculated.
TEST_F(ReflectorWindowsTest, OpeningADropDownReadsTheSourcesAfresh) {
  TMessageRecorder::Scope Messages;
  SetRoomReflectors({0, 1});
  const auto AddSource = [] {
    SourceList->AddNumberedItem(
        "", TNumberedItemObj::createNew<TPointSourceObj>(SourceList->GetUserNo(SourceList->Count() - 1) + 1));
  };
  AddSource();
  const int Count = SourceList->Count();
  ASSERT_GE(Count, 2);
  TReflectorCoverageForm W(false);
  W.resize(1000, 700);
  W.show();
  ASSERT_TRUE(W.InitCalculate(Hooks()));
  W.WaitForCalculation();
  ASSERT_EQ(W.SourceComboBox->count(), Count);
  W.SourceComboBox->setFocus();
  QTest::keyClick(W.SourceComboBox, Qt::Key_Down);
  ASSERT_EQ(W.SourceComboBox->currentIndex(), 1);
  W.WaitForCalculation();
  ASSERT_EQ(W.View().Model().SourceNo, 1);
  const int32_t Dots = W.View().Model().NumberOfDotsToDraw;

  SourceList->SetDescription(0, "Renamed meanwhile");
  AddSource();
  for (QComboBox* Box : {W.SurfaceOrLayerComboBox, W.SourceComboBox}) {
    SCOPED_TRACE(Box == W.SourceComboBox ? "source" : "surface or layer");
    QTest::mouseClick(Box, Qt::LeftButton);
    Box->hidePopup();
    EXPECT_EQ(W.SourceComboBox->count(), Count + 1);
    EXPECT_TRUE(W.SourceComboBox->itemText(0).contains("Renamed meanwhile"));
    EXPECT_EQ(W.SourceComboBox->currentIndex(), 1);
    EXPECT_FALSE(W.Calculating());
    EXPECT_EQ(W.View().Model().SourceNo, 1);
    EXPECT_EQ(W.View().Model().NumberOfDotsToDraw, Dots);
  }
  EXPECT_TRUE(Messages->Texts().empty());
}

// The description and layer columns share what the number and area columns leave (at least 100
// pixels each), so the area stays in sight whatever the window's width; entering a grid shows
// its current surface in the companion.
TEST_F(ReflectorWindowsTest, DefinitionGridsKeepTheAreaInSightAndEnteringAGridHighlights) {
  TMessageRecorder::Scope Messages;
  QMdiArea Area;
  QPointer<TDefineReflectorsForm> W = OpenWithThreeReflectors(Area);
  ASSERT_NE(W, nullptr);
  auto* Frame = qobject_cast<QMdiSubWindow*>(W->parentWidget());
  ASSERT_NE(Frame, nullptr);
  // Both grids list their surfaces in internal order until a heading is clicked, also after a
  // move.
  const auto InternalOrder = [](const QTableWidget* G) {
    std::vector<int> Order;
    for (int r = 0; r < G->rowCount(); ++r) Order.push_back(G->item(r, 1)->data(Qt::DisplayRole).toInt());
    return Order;
  };
  EXPECT_EQ(InternalOrder(W->PossibleGrid), (std::vector<int>{0, 1, 5}));
  EXPECT_EQ(InternalOrder(W->SelectedGrid), (std::vector<int>{2, 3, 4}));
  // Insert selects, Delete deselects (keys of the window's actions, with a grid focused).
  Area.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Area));
  Area.setActiveSubWindow(Frame);
  W->PossibleGrid->setFocus();
  W->PossibleGrid->selectRow(0);
  QTest::keyClick(W->PossibleGrid, Qt::Key_Insert);
  EXPECT_EQ(InternalOrder(W->SelectedGrid), (std::vector<int>{0, 2, 3, 4}));
  QTest::mouseClick(W->SelectedGrid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                    QPoint(W->SelectedGrid->horizontalHeader()->sectionViewportPosition(0) + 5, 5));
  EXPECT_EQ(W->SelectedGrid->horizontalHeader()->sortIndicatorSection(), 0);
  W->SelectedGrid->setFocus();
  W->SelectedGrid->selectRow(0);
  QTest::keyClick(W->SelectedGrid, Qt::Key_Delete);
  EXPECT_EQ(InternalOrder(W->PossibleGrid), (std::vector<int>{0, 1, 5}));
  EXPECT_EQ(W->PossibleGrid->columnWidth(3), W->PossibleGrid->columnWidth(2));
  for (const int Width : {700, 1600, 1200}) {
    Frame->resize(Width, Frame->height());
    QCoreApplication::processEvents();
    // A narrow tool bar; the selected side takes half of the width and the bar.
    const QToolBar* Bar = W->findChild<QToolBar*>(QStringLiteral("ToolBar2"));
    ASSERT_NE(Bar, nullptr);
    EXPECT_LT(Bar->width(), 60);
    EXPECT_NEAR(W->SelectedGrid->parentWidget()->width(), (W->width() + Bar->width()) / 2, 3) << Width;
    for (QTableWidget* G : {W->PossibleGrid, W->SelectedGrid}) {
      SCOPED_TRACE(Width);
      EXPECT_EQ(G->columnWidth(2), G->columnWidth(3));
      EXPECT_GE(G->columnWidth(2), 100);
      if (G->width() > 64 + 75 + 200 + 40) {
        EXPECT_LE(G->columnViewportPosition(4) + G->columnWidth(4), G->viewport()->width());
      }
    }
  }
  testing::SaveShot(&Area, "define-reflectors-columns.png");

  // The selected grid's current row is the first; the possible grid's current row is shown.
  const auto Surface = [&W](QTableWidget* G) { return G->item(G->currentRow(), 1)->data(Qt::DisplayRole).toInt(); };
  const T_3D& View = W->Companion()->View();
  W->PossibleGrid->setFocus();
  W->PossibleGrid->setCurrentCell(0, 0);
  EXPECT_EQ(View.NumberOfHighLightedSurface1, Surface(W->PossibleGrid));
  QTest::mouseClick(W->SelectedGrid->viewport(), Qt::LeftButton, {},
                    W->SelectedGrid->visualItemRect(W->SelectedGrid->item(W->SelectedGrid->currentRow(), 0)).center());
  EXPECT_EQ(View.NumberOfHighLightedSurface1, Surface(W->SelectedGrid));
  // The active grid's panel is shaded, the other one is not.
  const auto Shade = [](const QTableWidget* G) { return G->parentWidget()->palette().color(QPalette::Window); };
  EXPECT_EQ(Shade(W->SelectedGrid), QApplication::palette().color(QPalette::Midlight));
  EXPECT_EQ(Shade(W->PossibleGrid), QApplication::palette().color(QPalette::Window));
  EXPECT_NE(Shade(W->SelectedGrid), Shade(W->PossibleGrid));
  EXPECT_TRUE(Messages->Texts().empty());
  Frame->close();
  ASSERT_TRUE(testing::WaitFor([&] { return W.isNull(); }, 5000));
}

}  // namespace
}  // namespace telvo
