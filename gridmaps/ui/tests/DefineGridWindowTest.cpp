// The Define Grid window on the balcony hall example: heights of surfaces selected together and
// alone, exclusive surfaces, deselecting, group stepping and groups from layers, automatic
// detection, and what closing saves; with a picture of the window and its preview.

#include "gridmaps/ui/DefineGridWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QDoubleSpinBox>
#include <QImage>
#include <QItemSelectionModel>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/MessageDlg.h"
#include "core/ui/SearchFooter.h"
#include "gridmaps/GridDefinition.h"
#include "gridmaps/tests/BalconyHallRoom.h"
#include "gridmaps/ui/GridMap.h"
#include "gridmaps/ui/GridView.h"
#include "gridmaps/ui/tests/TestApplication.h"
#include "jobs/JobList.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

class DefineGridWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Room.Opened());
    Form = std::make_unique<TDefineGridForm>();
    Form->resize(1100, 420);
    Form->show();
    QApplication::processEvents();
  }
  void TearDown() override { Form.reset(); }
  static int32_t Wall(const std::string& Name) { return testing::TBalconyHallRoom::Wall(Name); }
  // The row of the surface in a table, -1 when it has none.
  static int RowOf(QTableView* T, int32_t w) {
    for (int r = 0; r < T->model()->rowCount(); ++r)
      if (T->model()->index(r, 0).data(Qt::UserRole + 1).toInt() == w) return r;
    return -1;
  }
  static void Choose(QTableView* T, std::initializer_list<std::string> Names) {
    T->selectionModel()->clearSelection();
    for (const std::string& N : Names) {
      const int r = RowOf(T, Wall(N));
      ASSERT_GE(r, 0) << N;
      T->selectionModel()->select(T->model()->index(r, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }
  float Height(const std::string& Name) const {
    const TGridSurfacesList& L = Form->LocalList();
    for (int32_t i = 0; i < L.Count(); ++i)
      if (L.Get(i)->Data.SurfaceNumber == Wall(Name)) return L.Get(i)->Data.Height;
    ADD_FAILURE() << Name;
    return 0;
  }

  testing::TGridTestApplication App;
  testing::TBalconyHallRoom Room;
  std::unique_ptr<TDefineGridForm> Form;
};

TEST_F(DefineGridWindowTest, HeightsDoNotHangOnTheSelectionOrder) {
  ASSERT_EQ(Form->ReceiverHeightSpin->value(), 1.2);
  Choose(Form->PossibleTable, {"Ceiling", "Balcony floor", "Floor"});
  Form->SelectSurfaces();
  EXPECT_FLOAT_EQ(Height("Ceiling"), -1.2f);
  EXPECT_FLOAT_EQ(Height("Balcony floor"), 1.2f);
  EXPECT_FLOAT_EQ(Height("Floor"), 1.2f);
  // Exclusive: the chosen surfaces left the room surfaces and fill the selected ones.
  for (const char* N : {"Ceiling", "Balcony floor", "Floor"}) {
    EXPECT_EQ(RowOf(Form->PossibleTable, Wall(N)), -1) << N;
    EXPECT_GE(RowOf(Form->SelectedTable, Wall(N)), 0) << N;
  }
  EXPECT_EQ(Form->SelectedTable->model()->rowCount(), 3);
  // Sorted by depth: the floor (key near 0) first, the ceiling (near 1) last.
  EXPECT_EQ(RowOf(Form->SelectedTable, Wall("Floor")), 0);
  EXPECT_EQ(RowOf(Form->SelectedTable, Wall("Ceiling")), 2);

  // Not exclusive: a surface can be chosen twice.
  Form->ExclusiveCheck->setChecked(false);
  Choose(Form->PossibleTable, {"Floor"});
  Form->SelectSurfaces();
  EXPECT_EQ(Form->LocalList().Count(), 4);
}

// Insert and Ctrl+Del take the clicked row out of its table; the table keeps a current row
// there (or at its new end), marked and highlighted, so that the keys can be pressed again.
TEST_F(DefineGridWindowTest, SelectAndDeselectKeepTheCurrentRow) {
  QApplication::setActiveWindow(Form.get());
  const auto Click = [](QTableView* T, int Row) {
    QTest::mouseClick(T->viewport(), Qt::LeftButton, {}, T->visualRect(T->model()->index(Row, 2)).center());
  };
  QTableView* P = Form->PossibleTable;
  const int N = P->model()->rowCount();
  ASSERT_GE(N, 4);
  const int32_t Third = P->model()->index(2, 0).data(Qt::UserRole + 1).toInt();
  Click(P, 1);
  QTest::keyClick(P, Qt::Key_Insert);
  ASSERT_EQ(Form->LocalList().Count(), 1);
  ASSERT_EQ(P->model()->rowCount(), N - 1);
  EXPECT_EQ(P->currentIndex().row(), 1);
  EXPECT_EQ(P->currentIndex().data(Qt::UserRole + 1).toInt(), Third);
  QTest::keyClick(P, Qt::Key_Insert);
  EXPECT_EQ(Form->LocalList().Count(), 2);
  EXPECT_GE(RowOf(Form->SelectedTable, Third), 0);
  // The last row: the current row moves up to the new end.
  Click(P, N - 3);
  QTest::keyClick(P, Qt::Key_Insert);
  EXPECT_EQ(P->currentIndex().row(), N - 4);

  QTableView* S = Form->SelectedTable;
  Click(S, 0);
  QTest::keyClick(S, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Form->LocalList().Count(), 2);
  EXPECT_EQ(S->currentIndex().row(), 0);
  QTest::keyClick(S, Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(Form->LocalList().Count(), 1);
}

TEST_F(DefineGridWindowTest, DeselectReturnsOnlyUsableSurfaces) {
  Form->VerticalXCheck->setChecked(true);
  Choose(Form->PossibleTable, {"Stage wall", "Floor"});
  Form->SelectSurfaces();
  Form->VerticalXCheck->setChecked(false);
  ASSERT_EQ(Form->LocalList().Count(), 2);
  Choose(Form->SelectedTable, {"Stage wall", "Floor"});
  Form->DeselectSurfaces();
  EXPECT_EQ(Form->LocalList().Count(), 0);
  EXPECT_GE(RowOf(Form->PossibleTable, Wall("Floor")), 0);
  EXPECT_EQ(RowOf(Form->PossibleTable, Wall("Stage wall")), -1);
}

TEST_F(DefineGridWindowTest, GroupsStepRoundAndComeFromLayers) {
  Form->SetCurrentGroup(50);
  Form->Action("NextGroupAction")->trigger();
  EXPECT_EQ(Form->CurrentGroup(), 1);
  Form->Action("PreviousGroupAction")->trigger();
  EXPECT_EQ(Form->CurrentGroup(), 50);

  Choose(Form->PossibleTable, {"Ceiling", "Balcony floor", "Floor"});
  Form->SelectSurfaces();
  Form->findChild<QPushButton*>("DefineGroupsFromLayersButton")->click();
  const TGridSurfacesList& L = Form->LocalList();
  EXPECT_EQ(L.GetGroupString(1), "Floor");
  EXPECT_EQ(L.GetGroupString(2), "Ceiling");
  EXPECT_EQ(L.GetGroupString(3), "Balcony");
  for (int32_t g = 4; g <= 50; ++g) EXPECT_EQ(L.GetGroupString(g), std::to_string(g));
  Form->SetCurrentGroup(3);
  EXPECT_EQ(Form->GroupNameEdit->text(), "Balcony");
}

TEST_F(DefineGridWindowTest, SetMultipleCopiesTheFirstChosenRowsGroupFlag) {
  QAction* SetMultiple = Form->Action("SetMultipleAction");
  ASSERT_NE(SetMultiple, nullptr);
  EXPECT_EQ(SetMultiple->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
  Choose(Form->PossibleTable, {"Ceiling", "Balcony floor", "Floor"});
  Form->SelectSurfaces();
  Form->SelectedGroupRadio->setChecked(true);
  Form->SetCurrentGroup(7);
  const auto Flag = [this](const std::string& Name) {
    const TGridSurfacesList& L = Form->LocalList();
    for (int32_t i = 0; i < L.Count(); ++i)
      if (L.Get(i)->Data.SurfaceNumber == Wall(Name)) return static_cast<bool>(L.Get(i)->Data.Groups[7]);
    ADD_FAILURE() << Name;
    return false;
  };
  const auto CheckBox = [this](const std::string& Name) {
    return Form->SelectedTable->model()
        ->index(RowOf(Form->SelectedTable, Wall(Name)), 5)
        .data(Qt::CheckStateRole)
        .toInt();
  };
  // Switch the balcony on through its check box, then spread it from the balcony's row.
  QAbstractItemModel* M = Form->SelectedTable->model();
  ASSERT_TRUE(M->setData(M->index(RowOf(Form->SelectedTable, Wall("Balcony floor")), 5), Qt::Checked,
                         Qt::CheckStateRole));
  Choose(Form->SelectedTable, {"Balcony floor", "Ceiling"});
  SetMultiple->trigger();
  EXPECT_TRUE(Flag("Ceiling"));
  EXPECT_TRUE(Flag("Balcony floor"));
  EXPECT_FALSE(Flag("Floor"));  // not chosen
  EXPECT_EQ(CheckBox("Ceiling"), Qt::Checked);
  // The first chosen row's flag wins, off as well as on.
  Choose(Form->SelectedTable, {"Floor", "Ceiling", "Balcony floor"});
  SetMultiple->trigger();
  for (const char* N : {"Ceiling", "Balcony floor", "Floor"}) {
    EXPECT_FALSE(Flag(N)) << N;
    EXPECT_EQ(CheckBox(N), Qt::Unchecked) << N;
  }
  // One chosen row does nothing.
  ASSERT_TRUE(M->setData(M->index(RowOf(Form->SelectedTable, Wall("Floor")), 5), Qt::Checked,
                         Qt::CheckStateRole));
  Choose(Form->SelectedTable, {"Floor"});
  SetMultiple->trigger();
  EXPECT_TRUE(Flag("Floor"));
  EXPECT_FALSE(Flag("Ceiling"));
}

TEST_F(DefineGridWindowTest, TheActiveTableMarksItsCurrentRowAndIsSunken) {
  QTableView* Possible = Form->PossibleTable;
  QTableView* Selected = Form->SelectedTable;
  const auto Mark = [](QTableView* T, int Row) {
    return T->model()->headerData(Row, Qt::Vertical, Qt::DisplayRole).toString();
  };
  const auto IsActiveLook = [](QTableView* T) {
    return T->frameShadow() == QFrame::Sunken && T->frameShape() == QFrame::Panel;
  };
  EXPECT_EQ(Form->ActiveSurfaceGrid(), Possible);
  Possible->setCurrentIndex(Possible->model()->index(1, 0));
  EXPECT_EQ(Mark(Possible, 1), QString::fromUtf8("\u25B6"));
  EXPECT_EQ(Mark(Possible, 0), "");
  EXPECT_TRUE(IsActiveLook(Possible));
  EXPECT_FALSE(IsActiveLook(Selected));
  // Both tables keep their outer size whichever is active.
  const auto Outer = [](QTableView* T) {
    return T->frameWidth() + T->parentWidget()->layout()->contentsMargins().left();
  };
  EXPECT_EQ(Outer(Possible), Outer(Selected));

  Choose(Possible, {"Floor", "Ceiling"});
  Form->SelectSurfaces();
  EXPECT_EQ(Form->ActiveSurfaceGrid(), Possible);  // rows left there: it stays active
  // A click on the row-number cell of the other table makes that one active.
  Selected->setCurrentIndex(Selected->model()->index(1, 0));
  emit Selected->verticalHeader()->sectionClicked(1);
  EXPECT_EQ(Form->ActiveSurfaceGrid(), Selected);
  EXPECT_EQ(Mark(Selected, 1), QString::fromUtf8("\u25B6"));
  for (int r = 0; r < Possible->model()->rowCount(); ++r) EXPECT_EQ(Mark(Possible, r), "") << r;
  EXPECT_TRUE(IsActiveLook(Selected));
  EXPECT_FALSE(IsActiveLook(Possible));
  // The mark follows the current row.
  Selected->setCurrentIndex(Selected->model()->index(0, 0));
  EXPECT_EQ(Mark(Selected, 0), QString::fromUtf8("\u25B6"));
  EXPECT_EQ(Mark(Selected, 1), "");

  // Deselecting everything hands the activity back to the room surfaces.
  Choose(Selected, {"Floor", "Ceiling"});
  Form->DeselectSurfaces();
  EXPECT_EQ(Form->ActiveSurfaceGrid(), Possible);
  EXPECT_TRUE(IsActiveLook(Possible));
}

// In each table the description and layer columns share the width the other columns leave,
// equally and at least 100 pixels; a wider window widens them, not the depth column.
TEST_F(DefineGridWindowTest, TextColumnsShareTheWidthTheOthersLeave) {
  Choose(Form->PossibleTable, {"Floor", "Ceiling"});
  Form->SelectSurfaces();
  const auto Check = [](QTableView* T, int First, int Depth) {
    SCOPED_TRACE(First);
    const int Each = T->columnWidth(First);
    EXPECT_EQ(T->columnWidth(First + 1), Each);
    EXPECT_GE(Each, 100);
    int All = 0;
    for (int c = 0; c < T->model()->columnCount(); ++c)
      if (!T->isColumnHidden(c)) All += T->columnWidth(c);
    if (Each > 100) {
      EXPECT_NEAR(All, T->viewport()->width(), 2);
    }
    EXPECT_LT(T->columnWidth(Depth), Each);
    return std::pair(Each, T->columnWidth(Depth));
  };
  Form->resize(1400, 420);
  QApplication::processEvents();
  const auto P = Check(Form->PossibleTable, 2, 5);
  const auto S = Check(Form->SelectedTable, 1, 9);
  Form->resize(1800, 420);
  QApplication::processEvents();
  const auto P2 = Check(Form->PossibleTable, 2, 5);
  const auto S2 = Check(Form->SelectedTable, 1, 9);
  EXPECT_GT(P2.first, P.first);
  EXPECT_GT(S2.first, S.first);
  EXPECT_EQ(P2.second, P.second);
  EXPECT_EQ(S2.second, S.second);
}

TEST_F(DefineGridWindowTest, SearchFooterFindsSurfacesInTheActiveTable) {
  QAction* Search = Form->Action("SearchAction");
  ASSERT_NE(Search, nullptr);
  EXPECT_TRUE(Search->shortcuts().contains(QKeySequence(Qt::Key_F3)));
  EXPECT_TRUE(Search->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_F)));
  QTableView* Possible = Form->PossibleTable;
  EXPECT_FALSE(Form->SearchFooter(Possible)->isVisibleTo(Form.get()));
  Search->trigger();
  EXPECT_TRUE(Form->SearchFooter(Possible)->isVisibleTo(Form.get()));
  EXPECT_FALSE(Form->SearchFooter(Form->SelectedTable)->isVisibleTo(Form.get()));

  // Typing finds as it goes, in any case.
  QTest::keyClicks(Form->SearchEdit(Possible), "BALCONY F");
  EXPECT_EQ(Possible->currentIndex().row(), RowOf(Possible, Wall("Balcony floor")));
  EXPECT_EQ(Possible->selectionModel()->selectedRows().size(), 1);
  // Nothing found: the current row stays.
  EXPECT_FALSE(Form->FindSurface(Possible, "no such surface", true, false));
  EXPECT_EQ(Possible->currentIndex().row(), RowOf(Possible, Wall("Balcony floor")));
  // Next and previous go round the ends.
  const int Last = Possible->model()->rowCount() - 1;
  const auto Text = [Possible](int Row) { return Possible->model()->index(Row, 2).data().toString(); };
  Possible->setCurrentIndex(Possible->model()->index(Last, 0));
  EXPECT_TRUE(Form->FindSurface(Possible, Text(0), true, false));
  EXPECT_EQ(Possible->currentIndex().row(), 0);
  EXPECT_TRUE(Form->FindSurface(Possible, Text(Last), false, false));
  EXPECT_EQ(Possible->currentIndex().row(), Last);

  // The selected surfaces' footer when that table is the active one; the text is kept.
  Choose(Possible, {"Floor"});
  Form->SelectSurfaces();
  Form->SelectedTable->setFocus();
  ASSERT_EQ(Form->ActiveSurfaceGrid(), Form->SelectedTable);  // entering a table activates it
  Form->HideSearchFooters();
  Search->trigger();
  EXPECT_TRUE(Form->SearchFooter(Form->SelectedTable)->isVisibleTo(Form.get()));
  EXPECT_FALSE(Form->SearchFooter(Possible)->isVisibleTo(Form.get()));
  EXPECT_EQ(Form->SearchEdit(Form->SelectedTable)->text(), "BALCONY F");
  // Escape puts the footer away and gives its table the focus again.
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  Form->SearchEdit(Form->SelectedTable)->setFocus();
  QTest::keyClick(Form->SearchEdit(Form->SelectedTable), Qt::Key_Escape);
  EXPECT_FALSE(Form->SearchFooter(Form->SelectedTable)->isVisibleTo(Form.get()));
  EXPECT_TRUE(Form->SelectedTable->hasFocus());
}

TEST_F(DefineGridWindowTest, ClickingASurfaceInThePreviewSelectsItsRow) {
  Choose(Form->PossibleTable, {"Floor", "Balcony floor"});
  Form->SelectSurfaces();
  Form->ShowGridAction->setChecked(true);
  Form->ShowGrid();
  T_3DGridView* View = Form->GridView();
  View->resize(700, 450);
  View->show();
  QApplication::processEvents();
  (void)View->grab();  // lays the receiver squares out as drawn
  T_3DGrid* Map = View->_3DGrid;
  // A receiver of the balcony seen at its own centre.
  const TGridReceiverPointList* Points = Map->ReceiverPoints();
  ASSERT_NE(Points, nullptr);
  QPoint At(-1, -1);
  for (int32_t r = 0; r < Points->Count() && At.x() < 0; ++r) {
    if (Points->GetSurfNumber(r) != Wall("Balcony floor")) continue;
    const TDevicePoint D = Map->WorldToDevicePoint(Points->GetPoint(r));
    if (Map->SurfaceAt(D.X, D.Y) == Wall("Balcony floor")) At = QPoint(D.X, D.Y);
  }
  ASSERT_GE(At.x(), 0) << "no balcony receiver in sight";

  Form->PossibleTable->setFocus();
  Form->ShowSearchFooter();
  QTest::mouseClick(Map, Qt::LeftButton, Qt::NoModifier, At);
  QTableView* Selected = Form->SelectedTable;
  EXPECT_EQ(Form->ActiveSurfaceGrid(), Selected);
  EXPECT_EQ(Selected->currentIndex().row(), RowOf(Selected, Wall("Balcony floor")));
  EXPECT_FALSE(Form->SearchFooter(Form->PossibleTable)->isVisibleTo(Form.get()));
  // Nowhere near a receiver: nothing changes.
  EXPECT_EQ(Map->SurfaceAt(-50, -50), -1);

  // A surface that is only a candidate: its room surfaces row.
  Form->HighlightSurfaceRow(Wall("Ceiling"));
  EXPECT_EQ(Form->ActiveSurfaceGrid(), Form->PossibleTable);
  EXPECT_EQ(Form->PossibleTable->currentIndex().row(), RowOf(Form->PossibleTable, Wall("Ceiling")));
}

TEST_F(DefineGridWindowTest, AutoDetectionAddsSeenSurfacesOnlyIntoAnEmptyList) {
  TMessageRecorder::Scope Recorder;
  Form->Action("AutoGridAction")->trigger();
  ASSERT_GT(Form->LocalList().Count(), 0);
  EXPECT_GE(RowOf(Form->SelectedTable, Wall("Floor")), 0);
  EXPECT_TRUE(Recorder->Messages.empty());
  const int32_t Found = Form->LocalList().Count();
  Form->Action("AutoGridAction")->trigger();
  EXPECT_EQ(Form->LocalList().Count(), Found);
  ASSERT_EQ(Recorder->Texts().size(), 1u);
  EXPECT_EQ(Recorder->Texts()[0], "To use this feature - the list of selected surfaces must be empty");
}

TEST_F(DefineGridWindowTest, ClosingSavesGroupsSilentlyAndAsksForSpacing) {
  Choose(Form->PossibleTable, {"Floor", "Balcony floor"});
  Form->SelectSurfaces();
  TMessageRecorder::Scope Recorder;
  ASSERT_TRUE(Form->SaveIfChanged());  // no grid results yet: saved without a question
  EXPECT_TRUE(Recorder->Messages.empty());
  std::ofstream(RoomFileNameOfKind(TFiles::GrdEx, 1)) << "results";

  // A group name only: saved without a question when the window closes.
  Form->SelectedGroupRadio->setChecked(true);
  Form->SetCurrentGroup(2);
  Form->GroupNameEdit->setText("Stalls");
  emit Form->GroupNameEdit->textEdited("Stalls ");
  Form->close();
  EXPECT_TRUE(Recorder->Messages.empty());
  EXPECT_EQ(GridSurfacesList->GetGroupString(2), "Stalls");

  // The spacing: asked first; No keeps the room's list and the results.
  Form = std::make_unique<TDefineGridForm>();
  Form->ReceiverSpacingSpin->setValue(3);
  Recorder->Answers.push_back(mrNo);
  Form->close();
  ASSERT_EQ(Recorder->Messages.size(), 1u);
  EXPECT_NE(Recorder->Texts()[0].find("Save changes to grid-setup ?"), std::string::npos);
  EXPECT_DOUBLE_EQ(GridSurfacesList->Params.ReceiverSpacing, 2.0);
  EXPECT_TRUE(fs::exists(RoomFileNameOfKind(TFiles::GrdEx, 1)));

  // Yes saves, and the file read again equals the window's list.
  Form = std::make_unique<TDefineGridForm>();
  Form->ReceiverSpacingSpin->setValue(3);
  Recorder->Answers.push_back(mrYes);
  Form->close();
  TGridSurfacesList Reread;
  EXPECT_FALSE(GridSurfacesChanged(Reread, Form->LocalList()));
  EXPECT_FALSE(GridGroupsChanged(Reread, Form->LocalList()));
  EXPECT_EQ(GridSaveKind(Form->LocalList(), Reread), TGridSaveKind::gskNone);
  EXPECT_DOUBLE_EQ(Reread.Params.ReceiverSpacing, 3.0);
  EXPECT_FALSE(fs::exists(RoomFileNameOfKind(TFiles::GrdEx, 1)));
}

// Taking the last surface out and closing leaves the room without grid surfaces: the file of the
// empty list is gone, and the room's list is empty with the default settings, without a message.
TEST_F(DefineGridWindowTest, ClosingWithNoSurfaceSelectedEmptiesTheRoomsGrid) {
  QApplication::setActiveWindow(Form.get());
  const auto Click = [](QTableView* T, int Row) {
    QTest::mouseClick(T->viewport(), Qt::LeftButton, {}, T->visualRect(T->model()->index(Row, 2)).center());
  };
  Click(Form->PossibleTable, RowOf(Form->PossibleTable, Wall("Floor")));
  QTest::keyClick(Form->PossibleTable, Qt::Key_Insert);
  ASSERT_EQ(Form->LocalList().Count(), 1);
  TMessageRecorder::Scope Recorder;
  Form->close();
  ASSERT_TRUE(fs::exists(RoomFileNameOfKind(TFiles::PcG, 0)));
  ASSERT_EQ(GridSurfacesList->Count(), 1);

  Form = std::make_unique<TDefineGridForm>();
  Form->show();
  QApplication::processEvents();
  QApplication::setActiveWindow(Form.get());
  Click(Form->SelectedTable, 0);
  QTest::keyClick(Form->SelectedTable, Qt::Key_Delete, Qt::ControlModifier);
  ASSERT_EQ(Form->LocalList().Count(), 0);
  Form->ReceiverSpacingSpin->setFocus();
  Form->ReceiverSpacingSpin->selectAll();
  QTest::keyClicks(Form->ReceiverSpacingSpin, "3");
  QTest::keyClick(Form->ReceiverSpacingSpin, Qt::Key_Tab);
  ASSERT_DOUBLE_EQ(Form->ReceiverSpacingSpin->value(), 3.0);
  Form->close();
  EXPECT_TRUE(Recorder->Messages.empty()) << ::testing::PrintToString(Recorder->Texts());
  EXPECT_FALSE(fs::exists(RoomFileNameOfKind(TFiles::PcG, 0)));
  ASSERT_NE(GridSurfacesList, nullptr);
  EXPECT_EQ(GridSurfacesList->Count(), 0);
  EXPECT_DOUBLE_EQ(GridSurfacesList->Params.ReceiverSpacing, 2.0);
}

TEST_F(DefineGridWindowTest, SwitchingAJobsGridOnClosesTheOpenWindowFirst) {
  Form.reset();
  TDefineGridForm* Open = OpenDefineGridWindow(nullptr);
  ASSERT_NE(Open, nullptr);
  EXPECT_EQ(OpenDefineGridWindow(nullptr), Open);
  Choose(Open->PossibleTable, {"Floor"});
  Open->SelectSurfaces();
  ASSERT_EQ(GridSurfacesList->Count(), 0);
  ASSERT_NE(JobList, nullptr);
  TMessageRecorder::Scope Recorder;
  EXPECT_TRUE(JobList->SetGridOn(1, true));
  EXPECT_EQ(GridSurfacesList->Count(), 1);
  EXPECT_TRUE(Recorder->Messages.empty());
}

TEST_F(DefineGridWindowTest, WindowsShareTheAreaAndThePreviewComesBack) {
  Form.reset();
  QMdiArea Area;
  Area.resize(900, 641);
  Area.show();
  QApplication::processEvents();
  const int H = Area.viewport()->height(), W = Area.viewport()->width();
  TDefineGridForm* Open = OpenDefineGridWindow(&Area);
  ASSERT_NE(Open, nullptr);
  const auto Frames = [&] {
    auto* FormSub = qobject_cast<QMdiSubWindow*>(Open->parentWidget());
    auto* ViewSub = qobject_cast<QMdiSubWindow*>(Open->GridView()->parentWidget());
    EXPECT_NE(FormSub, nullptr);
    EXPECT_NE(ViewSub, nullptr);
    return std::pair{FormSub ? FormSub->geometry() : QRect(), ViewSub ? ViewSub->geometry() : QRect()};
  };
  EXPECT_EQ(Frames().first, QRect(0, H - H / 2 - 1, W, H - H / 2));
  EXPECT_EQ(Frames().second, QRect(0, 0, W, H - H / 2 - 1));
  // The window is the active one, so that its keys work at once.
  EXPECT_EQ(Area.activeSubWindow(), Open->parentWidget());

  // The user closes the preview and moves the window; opening again restores both halves.
  T_3DGridView* Old = Open->GridView();
  Old->parentWidget()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  qobject_cast<QMdiSubWindow*>(Open->parentWidget())->setGeometry(30, 40, 300, 200);
  EXPECT_EQ(OpenDefineGridWindow(&Area), Open);
  EXPECT_EQ(Area.subWindowList().size(), 2);
  EXPECT_EQ(Frames().first, QRect(0, H - H / 2 - 1, W, H - H / 2));
  EXPECT_EQ(Frames().second, QRect(0, 0, W, H - H / 2 - 1));
  EXPECT_EQ(Area.activeSubWindow(), Open->parentWidget());
  CloseDefineGridWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Area.subWindowList().empty());
}

TEST_F(DefineGridWindowTest, PreviewShowsTheChosenSurfaces) {
  Choose(Form->PossibleTable, {"Floor", "Balcony floor"});
  Form->SelectSurfaces();
  TMessageRecorder::Scope Recorder;
  Form->ShowGridAction->setChecked(true);
  Form->ShowGrid();
  T_3DGridView* View = Form->GridView();
  View->resize(700, 450);
  QApplication::processEvents();
  EXPECT_TRUE(Recorder->Messages.empty());
  EXPECT_TRUE(View->_3DGrid->DrawGrid());
  const char* Shots = std::getenv("TELVO_SHOTS");
  if (Shots != nullptr) {
    Form->grab().save(QString::fromUtf8(Shots) + "/define-grid.png");
    View->grab().save(QString::fromUtf8(Shots) + "/define-grid-preview.png");
  }
  // An empty list shows no preview and says why.
  Choose(Form->SelectedTable, {"Floor", "Balcony floor"});
  Form->DeselectSurfaces();
  EXPECT_FALSE(Form->ShowGridAction->isChecked());
  Form->ShowGridAction->setChecked(true);
  Form->ShowGrid();
  EXPECT_FALSE(Form->ShowGridAction->isChecked());
  ASSERT_EQ(Recorder->Signals.size(), 1u);
  EXPECT_EQ(Recorder->Signals[0].Text, "Please select at least one grid surface!");
}

// The window's "Define grid" menu shows its commands; "Set multiple grid group surfaces" stays
// out of it but its key works, like the search keys, when sent to the window.
TEST_F(DefineGridWindowTest, TheDefineGridMenuAndTheKeysOfItsCommands) {
  auto* Bar = Form->findChild<QMenuBar*>();
  ASSERT_NE(Bar, nullptr);
  ASSERT_EQ(Bar->actions().size(), 1);
  QMenu* Menu = Bar->actions()[0]->menu();
  ASSERT_NE(Menu, nullptr);
  EXPECT_EQ(Menu->title(), "Define grid");
  QStringList Items;
  for (const QAction* A : Menu->actions()) Items << A->text();
  for (const char* T : {"Auto grid detection", "Select receiver surface", "Deselect receiver surface", "&Show grid",
                        "Next group", "Previous group", "Toggle group on/off", "Create clone of group",
                        "Remove group", "Search for surface", "Copy group column", "Paste group column"})
    EXPECT_TRUE(Items.contains(T)) << T;
  EXPECT_FALSE(Items.contains("Set multiple grid group surfaces"));

  Choose(Form->PossibleTable, {"Ceiling", "Balcony floor", "Floor"});
  Form->SelectSurfaces();
  Form->SelectedGroupRadio->setChecked(true);
  Form->SetCurrentGroup(7);
  QAbstractItemModel* M = Form->SelectedTable->model();
  ASSERT_TRUE(M->setData(M->index(RowOf(Form->SelectedTable, Wall("Balcony floor")), 5), Qt::Checked,
                         Qt::CheckStateRole));
  Choose(Form->SelectedTable, {"Balcony floor", "Ceiling"});
  QApplication::setActiveWindow(Form.get());
  Form->SelectedTable->setFocus();
  QTest::keyClick(Form->SelectedTable, Qt::Key_M, Qt::ControlModifier);
  const TGridSurfacesList& L = Form->LocalList();
  EXPECT_TRUE(L.Get(L.GetItemNo(Wall("Ceiling")))->Data.Groups[7]);
  EXPECT_FALSE(L.Get(L.GetItemNo(Wall("Floor")))->Data.Groups[7]);
  QTest::keyClick(Form->SelectedTable, Qt::Key_F3);
  EXPECT_TRUE(Form->SearchFooter(Form->SelectedTable)->isVisibleTo(Form.get()));
  Form->HideSearchFooters();
  QTest::keyClick(Form->SelectedTable, Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(Form->SearchFooter(Form->SelectedTable)->isVisibleTo(Form.get()));
}

// "Copy group column" takes the current group; "Paste group column" gives its flags to the
// group then current, and the table's boxes show them.
TEST_F(DefineGridWindowTest, PasteGroupColumnCopiesTheFlagsOfTheCopiedGroup) {
  Choose(Form->PossibleTable, {"Ceiling", "Balcony floor", "Floor"});
  Form->SelectSurfaces();
  Form->SelectedGroupRadio->setChecked(true);
  TGridSurfacesList& L = Form->LocalList();
  const auto Flag = [&](const std::string& Name, int32_t g) {
    return static_cast<bool>(L.Get(L.GetItemNo(Wall(Name)))->Data.Groups[g]);
  };
  L.Get(L.GetItemNo(Wall("Ceiling")))->Data.Groups[2] = true;
  L.Get(L.GetItemNo(Wall("Floor")))->Data.Groups[5] = true;
  // Nothing copied yet: pasting changes nothing.
  Form->SetCurrentGroup(5);
  Form->Action("PasteGroupColumnAction")->trigger();
  EXPECT_TRUE(Flag("Floor", 5));
  Form->SetCurrentGroup(2);
  Form->Action("CopyGroupColumnAction")->trigger();
  Form->SetCurrentGroup(5);
  Form->Action("PasteGroupColumnAction")->trigger();
  for (const char* N : {"Ceiling", "Balcony floor", "Floor"}) {
    EXPECT_EQ(Flag(N, 5), Flag(N, 2)) << N;
    EXPECT_EQ(Form->SelectedTable->model()->index(RowOf(Form->SelectedTable, Wall(N)), 5).data(Qt::CheckStateRole).toInt(),
              Flag(N, 2) ? Qt::Checked : Qt::Unchecked)
        << N;
  }
  EXPECT_TRUE(Flag("Ceiling", 2));
}

// The preview offers "Modelling options" (the view's corner coordinates).
TEST_F(DefineGridWindowTest, ThePreviewOffersModellingOptions) {
  T_3DGridView* View = Form->GridView();
  QAction* Modelling = View->Action("ModellingOptions");
  ASSERT_NE(Modelling, nullptr);
  EXPECT_TRUE(Modelling->isVisible());
  EXPECT_TRUE(Modelling->isEnabled());
  const bool Before = View->_3DGrid->GetShowCoords();
  Modelling->trigger();
  EXPECT_NE(View->_3DGrid->GetShowCoords(), Before);
}

}  // namespace
}  // namespace telvo
