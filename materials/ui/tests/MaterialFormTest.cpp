// The "Material list" window and its "3D Materials" companion on a box room, offscreen: typed
// cells, the read-only transparency of an exterior wall, assigning, the hint, the library toggle,
// picking in the 3-D window, its messages, and a close whose save question is dismissed.
// With TELVO_SHOTS set, pictures of both windows go to that folder.

#include "materials/ui/MaterialForm.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "assignment/RoomAssigner.h"
#include "core/MessageDlg.h"
#include "core/ui/tests/PictureProposal.h"
#include "materials/table/MaterialTable.h"
#include "materials/table/tests/MaterialTestRoom.h"
#include "materials/ui/Material3DForm.h"
#include "materials/ui/tests/TestApplication.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"
#include "views/ui/View3DWidget.h"

namespace telvo {
namespace {

using testing::TMaterialTestRoom;

using testing::TApp;

class MaterialFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Room.Opened());
    Main.resize(1200, 800);
    Main.setCentralWidget(Area);
    Main.show();
    Form = OpenMaterialWindow(Area);
    ASSERT_NE(Form, nullptr);
    QApplication::processEvents();
    Model = Form->SurfaceGrid()->model();
  }
  void TearDown() override {
    Rec->Answers = {mrNo, mrNo, mrNo};
    Area->closeAllSubWindows();
    QApplication::processEvents();
  }
  int RowOf(int32_t User) const {
    for (int r = 0; r < Model->rowCount(); ++r)
      if (Model->index(r, 0).data().toInt() == User) return r;
    return -1;
  }
  QString Cell(int32_t User, int Column) const { return Model->index(RowOf(User), Column).data().toString(); }

  TApp App;
  TMessageRecorder::Scope Rec;
  TMaterialTestRoom Room{{"Floor", "Side wall south", "Rear wall", "Side wall north", "Stage wall", "Ceiling"},
                         true,
                         {{1, 20}, {2, 11}, {3, 11}}};
  QMainWindow Main;
  QMdiArea* Area = new QMdiArea;
  TMaterialForm* Form = nullptr;
  QAbstractItemModel* Model = nullptr;
};

// The absorption picture saved to a file is proposed under the room's name in the room's folder,
// not as a bare name in the program's working folder.
TEST_F(MaterialFormTest, APictureSavedToAFileIsProposedInTheRoomsFolder) {
  EXPECT_EQ(testing::ProposedPictureName([this] { Form->Action("CopyAbsorptionThumbnail")->trigger(); }), RoomBaseName);
}

TEST_F(MaterialFormTest, TypedCellsAndReadOnlyTransparency) {
  // 50 typed into the scattering editor: a percentage.
  QTableView* G = Form->SurfaceGrid();
  const QModelIndex Scatter = Model->index(RowOf(4), 2);
  G->setCurrentIndex(Scatter);
  G->edit(Scatter);
  auto* Spin = G->findChild<QDoubleSpinBox*>();
  ASSERT_NE(Spin, nullptr);
  EXPECT_EQ(Spin->decimals(), 3);
  EXPECT_DOUBLE_EQ(Spin->maximum(), 100);
  EXPECT_DOUBLE_EQ(Spin->singleStep(), 0.01);
  Spin->setValue(50);
  QTest::keyClick(Spin, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(Cell(4, 2), "0.500");
  EXPECT_FLOAT_EQ(Form->Table().SurfMatDB().GetDiffusion(TMaterialTestRoom::Wall(4)), 0.5f);

  // 999 is no library number: the cell keeps its number, or " No Ref.".
  EXPECT_FALSE(Model->setData(Model->index(RowOf(1), 1), "999"));
  EXPECT_FALSE(Model->setData(Model->index(RowOf(5), 1), "999"));
  EXPECT_EQ(Cell(1, 1), "20");
  EXPECT_EQ(Cell(5, 1), " No Ref.");
  // A number it has: the library list moves to it.
  EXPECT_TRUE(Model->setData(Model->index(RowOf(5), 1), "12"));
  EXPECT_EQ(Cell(5, 1), "12");
  EXPECT_EQ(Form->Table().MaterialLibStringList.GetMatLibNumber(Form->CurrentLibraryItem()), 12);

  // The wall kind "Exterior" makes the transparency read-only.
  const QModelIndex Kind = Model->index(RowOf(6), 4);
  EXPECT_TRUE(Model->flags(Model->index(RowOf(6), 3)) & Qt::ItemIsEditable);
  ASSERT_TRUE(Model->setData(Kind, "Exterior"));
  EXPECT_EQ(Cell(6, 4), "Exterior");
  EXPECT_FALSE(Model->flags(Model->index(RowOf(6), 3)) & Qt::ItemIsEditable);
  EXPECT_FALSE(Model->setData(Model->index(RowOf(6), 3), 0.5));

  // The hint above transparency 0.95.
  ASSERT_TRUE(Model->setData(Model->index(RowOf(2), 3), 0.97));
  EXPECT_TRUE(Model->index(RowOf(2), 3).data(Qt::ToolTipRole).toString().startsWith("Consider using material=0"));
  EXPECT_TRUE(Model->index(RowOf(3), 3).data(Qt::ToolTipRole).isNull());
}

// The library side takes half of the window's width, also when the current surface's material
// has a long name (its caption then shows what fits, the whole name in its hint).
TEST_F(MaterialFormTest, TheLibraryTakesHalfTheWidth) {
  const QString Caption = Form->RoomMatGroupBox()->toolTip();
  EXPECT_TRUE(Caption.startsWith("Mat. 20: "));
  ASSERT_GT(QFontMetrics(Form->RoomMatGroupBox()->font()).horizontalAdvance(Caption), Form->width() / 2)
      << "the case needs a long material name";
  for (const int Width : {1200, 900, 1700}) {
    auto* Sub = qobject_cast<QMdiSubWindow*>(Form->parentWidget());
    ASSERT_NE(Sub, nullptr);
    Sub->resize(Width, Sub->height());
    QApplication::processEvents();
    const int Library = Form->LibraryGrid()->parentWidget()->width();
    const int Surfaces = Form->SurfaceGrid()->parentWidget()->width();
    EXPECT_NEAR(Library, Surfaces, 12) << Width;
    // The surface name and layer columns share what the others leave, at least 100 pixels each.
    QTableView* G = Form->SurfaceGrid();
    EXPECT_EQ(G->columnWidth(5), G->columnWidth(6));
    EXPECT_GE(G->columnWidth(6), 100);
    if (G->columnWidth(6) > 100) {
      EXPECT_NEAR(G->columnViewportPosition(7) + G->columnWidth(7) + G->horizontalScrollBar()->value(),
                  G->viewport()->width(), 2);
    }
    const QString Shown = Form->RoomMatGroupBox()->title();
    EXPECT_TRUE(Shown.startsWith("Mat. 20: ")) << Shown.toStdString();
    EXPECT_LE(QFontMetrics(Form->RoomMatGroupBox()->font()).horizontalAdvance(Shown),
              Form->RoomMatGroupBox()->width());
  }
  EXPECT_EQ(Form->RoomMatGroupBox()->toolTip(), Caption);
}

TEST_F(MaterialFormTest, AssignsToTheCurrentRowAndMovesOn) {
  Form->SetCurrentLibraryItem(Form->Table().MaterialLibStringList.GetItemNumber(13));
  Form->SurfaceGrid()->clearSelection();
  Form->SetCurrentRow(RowOf(4));
  Form->AssignMaterial();
  EXPECT_EQ(Cell(4, 1), "13");
  EXPECT_EQ(Form->CurrentRow(), RowOf(4) + 1);
  EXPECT_EQ(Form->RoomMatGroupBox()->title().left(8), "No mater");
  // Global replacement from a surface without material: every surface without one.
  Form->SetCurrentLibraryItem(Form->Table().MaterialLibStringList.GetItemNumber(10));
  Form->SetCurrentRow(RowOf(5));
  Form->GlobalReplacement(false);
  for (int32_t User : {5, 6, 7}) EXPECT_EQ(Cell(User, 1), "10") << User;
  EXPECT_EQ(Cell(4, 1), "13");
  EXPECT_EQ(Form->RoomAbsGrid()->item(0, 8)->text(), "0.05");
  EXPECT_TRUE(Form->RoomMatGroupBox()->title().startsWith("Mat. 10: "));
}

// "Edit transmission data for surface" is offered only for a transmission wall or a reflector;
// after the dialog the same surface is current and shown again.
TEST_F(MaterialFormTest, TransmissionDataKeepsTheCurrentSurface) {
  QAction* Edit = Form->Action(QStringLiteral("EditTransmissionAction"));
  ASSERT_NE(Edit, nullptr);
  QTableView* G = Form->SurfaceGrid();
  const auto Click = [&](int32_t User) {
    QTest::mouseClick(G->viewport(), Qt::LeftButton, {},
                      G->visualRect(Model->index(RowOf(User), 0)).center());
    QApplication::processEvents();
  };
  Click(1);
  EXPECT_FALSE(Edit->isEnabled()) << "a normal wall";
  ASSERT_TRUE(Model->setData(Model->index(RowOf(1), 4), "Transmission"));
  Click(2);
  Click(1);
  ASSERT_TRUE(Edit->isEnabled());
  const QString Title = Form->RoomMatGroupBox()->title();
  ASSERT_TRUE(Title.startsWith(QStringLiteral("Mat. 20: ")));
  bool Shown = false;
  QTimer::singleShot(0, [&Shown] {
    if (QWidget* Dialog = QApplication::activeModalWidget()) {
      Shown = true;
      Dialog->close();
    }
  });
  Edit->trigger();
  EXPECT_TRUE(Shown);
  EXPECT_EQ(Form->CurrentSurface(), TMaterialTestRoom::Wall(1));
  EXPECT_EQ(Form->CurrentRow(), RowOf(1));
  EXPECT_EQ(Form->RoomMatGroupBox()->title(), Title);
  // A row command after the dialog acts on that surface.
  Form->SetCurrentLibraryItem(Form->Table().MaterialLibStringList.GetItemNumber(13));
  Form->Action(QStringLiteral("AssignMaterialAction"))->trigger();
  EXPECT_EQ(Cell(1, 1), "13");
  Click(3);
  EXPECT_FALSE(Edit->isEnabled());
}

TEST_F(MaterialFormTest, LibraryToggleAndFilters) {
  EXPECT_EQ(Form->LibraryLabel()->text(), "Global material library (Material.Li8)");
  Rec->Answers = {mrYes};
  Form->ToggleLibraries();
  EXPECT_EQ(Form->LibraryLabel()->text(), "Room material library (Room.Li8)");
  Form->ToggleLibraries();
  EXPECT_EQ(Form->LibraryLabel()->text(), "Global material library (Material.Li8)");

  // Interior surfaces: the panel only; the 3-D window is told.
  Form->ToggleInteriorExterior();
  EXPECT_EQ(Model->rowCount(), 1);
  EXPECT_TRUE(Form->ThreeDWindow()->View().ShowInterior);
  EXPECT_FALSE(Form->ThreeDWindow()->View().ShowExterior);
  Form->ToggleInteriorExterior();
  EXPECT_EQ(Model->rowCount(), 6);
  EXPECT_FALSE(Form->ThreeDWindow()->View().ShowInterior);
  EXPECT_TRUE(Form->ThreeDWindow()->View().ShowExterior);
  Form->ToggleInteriorExterior();
  EXPECT_EQ(Model->rowCount(), 7);

  // The layer dialog: every layer off switches the filter off.
  Form->SetLayers();
  TSelectionsAdvGridForm* Layers = Form->SelectionsAdvGridForm();
  ASSERT_NE(Layers, nullptr);
  Layers->DeselectAll();
  Layers->UseSelectionsCheckBox->setChecked(true);
  QApplication::processEvents();
  EXPECT_FALSE(Form->Table().UseLayers);
  EXPECT_EQ(Model->rowCount(), 7);
  int WallsRow = -1;
  for (int r = 0; r < Layers->Grid->rowCount(); ++r)
    for (int c = 0; c < Layers->Grid->columnCount(); ++c)
      if (Layers->Grid->item(r, c) != nullptr && Layers->Grid->item(r, c)->text().startsWith("Walls")) WallsRow = r;
  ASSERT_GE(WallsRow, 0);
  Layers->Grid->item(WallsRow, 1)->setCheckState(Qt::Checked);
  QApplication::processEvents();
  EXPECT_TRUE(Form->Table().UseLayers);
  EXPECT_EQ(Model->rowCount(), 4);
  EXPECT_TRUE(Form->ThreeDWindow()->View().GetUseLayers());
  EXPECT_EQ(Form->AreaLabel()->text(), QString::fromUtf8("Visible Area = 512.00 m²"));
  Form->DisableLayers();
  EXPECT_EQ(Model->rowCount(), 7);
}

// Switching or reloading the library fills its list afresh: the first material after the three
// special ones becomes current again, whatever row the user had clicked in the other library.
TEST_F(MaterialFormTest, ToggledOrReloadedLibraryStartsAtItsFirstMaterial) {
  QTableView* Lib = Form->LibraryGrid();
  const int First = Form->Table().FirstLibraryItem();
  ASSERT_EQ(First, 3);
  const auto ClickRow = [&](int Row) {
    Lib->scrollTo(Lib->model()->index(Row, 1));
    QTest::mouseClick(Lib->viewport(), Qt::LeftButton, {}, Lib->visualRect(Lib->model()->index(Row, 1)).center());
    ASSERT_EQ(Form->CurrentLibraryItem(), Row);
  };
  const struct {
    const char* Action;
    std::deque<int> Answers;
  } Cases[] = {{"ToggleLibrariesAction", {mrYes}}, {"ToggleLibrariesAction", {}}, {"ReLoadMatLibAction", {}}};
  for (const auto& C : Cases) {
    ClickRow(7);
    Rec->Answers = C.Answers;
    Form->Action(C.Action)->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Form->CurrentLibraryItem(), First) << C.Action;
    EXPECT_EQ(Lib->currentIndex().row(), First) << C.Action;
  }
}

TEST_F(MaterialFormTest, ThreeDWindowMessagesAndPicking) {
  T_3DMatForm* View = Form->ThreeDWindow();
  ASSERT_NE(View, nullptr);
  EXPECT_TRUE(View->windowTitle().startsWith("3D Materials"));
  EXPECT_EQ(View->BringToFront(), 1);
  View->InteriorExteriorMode(1);
  EXPECT_TRUE(View->View().ShowInterior);
  EXPECT_FALSE(View->View().ShowExterior);
  View->InteriorExteriorMode(2);
  EXPECT_FALSE(View->View().ShowInterior);
  EXPECT_TRUE(View->View().ShowExterior);
  View->InteriorExteriorMode(0);
  // A surface picked in the view becomes the current row.
  Form->SetCurrentRow(0);
  View->View().OnHighlightSurface(TMaterialTestRoom::Wall(5));
  EXPECT_EQ(Form->CurrentRow(), RowOf(5));
  EXPECT_TRUE(Form->SurfaceGrid()->selectionModel()->selectedRows().isEmpty());
  Form->SetCurrentRow(RowOf(3));
  EXPECT_EQ(View->View().NumberOfHighLightedSurface1, TMaterialTestRoom::Wall(3));
  // The table finds the window gone and makes a new one.
  qobject_cast<QMdiSubWindow*>(View->parentWidget())->close();
  QApplication::processEvents();
  EXPECT_EQ(Form->ThreeDWindow(), nullptr);
  Form->Arrange();
  ASSERT_NE(Form->ThreeDWindow(), nullptr);
  EXPECT_EQ(Area->subWindowList().size(), 2);

  if (const char* Shots = std::getenv("TELVO_SHOTS")) {
    Form->SetCurrentRow(RowOf(2));
    Form->SetCurrentLibraryItem(Form->Table().MaterialLibStringList.GetItemNumber(12));
    QApplication::processEvents();
    Main.grab().save(QString::fromUtf8(Shots) + "/material-list-and-3d.png");
    Form->grab().save(QString::fromUtf8(Shots) + "/material-list.png");
    Form->ThreeDWindow()->grab().save(QString::fromUtf8(Shots) + "/material-3d.png");
  }
}

// Dismissing the closing question keeps the window with its edits and writes nothing.
TEST_F(MaterialFormTest, DismissedCloseQuestionKeepsTheWindow) {
  const std::vector<uint8_t> Opening = testing::ReadBinaryFile(RoomFileNameOfKind(TFiles::Mat, 0));
  ASSERT_TRUE(Model->setData(Model->index(RowOf(2), 2), 0.4));
  auto* Sub = qobject_cast<QMdiSubWindow*>(Form->parentWidget());
  ASSERT_NE(Sub, nullptr);
  Rec->Answers = {mrCancel};
  EXPECT_FALSE(Sub->close());
  QApplication::processEvents();
  EXPECT_TRUE(Sub->isVisible());
  EXPECT_EQ(Cell(2, 2), "0.400");
  EXPECT_NE(Form->ThreeDWindow(), nullptr);
  EXPECT_EQ(testing::ReadBinaryFile(RoomFileNameOfKind(TFiles::Mat, 0)), Opening);
  EXPECT_TRUE(FileOfKindExists(TFiles::MBk, 0));
  // Yes then saves and closes both windows.
  Rec->Answers = {mrYes};
  EXPECT_TRUE(Sub->close());
  QApplication::processEvents();
  EXPECT_EQ(Area->subWindowList().size(), 0);
  EXPECT_NE(testing::ReadBinaryFile(RoomFileNameOfKind(TFiles::Mat, 0)), Opening);
}

// "Quick Estimate" opens the estimate window on the window's materials, bracketed by the main
// window; a refused bracket closes it again, and the list stays.
TEST_F(MaterialFormTest, QuickEstimateOpensTheEstimateOnTheShownMaterials) {
  int Prepared = 0;
  Form->QuickEstimateHooks = {[&] { return ++Prepared, false; }, {}};
  Form->Action(QStringLiteral("QuickEstimateAction"))->trigger();
  QPointer<TQRvForm> Estimate = Form->QuickEstimateWindow();
  ASSERT_NE(Estimate, nullptr);
  EXPECT_EQ(Area->subWindowList().size(), 3);  // the list, its 3-D window and the estimate
  EXPECT_TRUE(Rec->Messages.empty());
  for (int i = 0; i < 20 && Estimate; ++i) QApplication::processEvents();
  EXPECT_EQ(Prepared, 1);
  EXPECT_TRUE(Estimate.isNull());
  EXPECT_EQ(OpenMaterialWindow(Area), Form);
}

TEST_F(MaterialFormTest, ACalculationClosesTheListAsItsOwnCloseDoes) {
  // Unchanged: it closes without a question, with its 3-D window.
  CloseMaterialWindows();
  EXPECT_EQ(Area->subWindowList().size(), 0);
  // Edited and the question dismissed: it stays open with its edit.
  Form = OpenMaterialWindow(Area);
  ASSERT_NE(Form, nullptr);
  Model = Form->SurfaceGrid()->model();
  ASSERT_TRUE(Model->setData(Model->index(RowOf(2), 2), 0.4));
  Rec->Answers = {mrCancel};
  CloseMaterialWindows();
  EXPECT_EQ(Cell(2, 2), "0.400");
}

// The shipped seminar room: its materials agree with its own library as the window opens, and
// switching to the global library and back changes neither the room nor its library, so that
// closing asks nothing and writes nothing.
TEST(MaterialFormSeminarRoom, RoomAndItsLibraryAgreeAndTheToggleChangesNothing) {
  namespace fs = std::filesystem;
  TApp App;
  TMessageRecorder::Scope Rec;
  testing::TTempFolder Dir{"telvo-seminar"};
  testing::TTempFolder Lib{"telvo-seminarlib"};
  const std::string Shipped = std::string(TELVO_EXAMPLES) + "/SeminarRoom";
  for (const char* Ext : {".Par", ".Li8", ".Mat", ".PcS", ".PcR", ".PcJ", ".Pck"})
    fs::copy_file(Shipped + Ext, Dir / ("SeminarRoom" + std::string(Ext)));
  fs::copy_file(std::string(TELVO_EXAMPLES) + "/Material.Li8", Lib / "Material.Li8");
  const std::string SavedMaterials = SetupStrings.MaterialDirectory;
  const std::string SavedDirectivity = SetupStrings.DirectivityDirectory;
  SetupStrings.MaterialDirectory = Lib.Path();
  SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
  TViewList Views;
  ViewList = &Views;
  TRoomAssigner Assigner;
  RoomBaseName = Dir / "SeminarRoom";
  ASSERT_TRUE(Assigner.AssignRoom(false, true)) << ::testing::PrintToString(Rec->Texts());
  const std::vector<uint8_t> Mat = testing::ReadBinaryFile(RoomFileNameOfKind(TFiles::Mat, 0));
  const std::vector<uint8_t> Li8 = testing::ReadBinaryFile(RoomFileNameOfKind(TFiles::Li8, 0));
  {
    QMainWindow Main;
    auto* Area = new QMdiArea;
    Main.resize(1200, 800);
    Main.setCentralWidget(Area);
    Main.show();
    TMaterialForm* Form = OpenMaterialWindow(Area);
    ASSERT_NE(Form, nullptr);
    QApplication::processEvents();
    QAction* Compare = Form->Action(QStringLiteral("DifferentMaterialsInLibAndRoomAction"));
    EXPECT_EQ(Compare->toolTip().toStdString(),
              "Definitions of materials in room corresponds with the material library");
    const std::string First = Form->SurfaceGrid()->model()->index(0, 1).data().toString().toStdString();
    Rec->Answers = {};
    Form->Action(QStringLiteral("ToggleLibrariesAction"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Form->LibraryLabel()->text(), "Global material library (Material.Li8)");
    Form->Action(QStringLiteral("ToggleLibrariesAction"))->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Form->LibraryLabel()->text(), "Room material library (SeminarRoom.Li8)");
    EXPECT_EQ(Compare->toolTip().toStdString(),
              "Definitions of materials in room corresponds with the material library");
    EXPECT_EQ(Form->SurfaceGrid()->model()->index(0, 1).data().toString().toStdString(), First);
    EXPECT_EQ(Form->Table().SurfMatDB().ARoomMaterialStringList.Count(), 5);
    Area->closeAllSubWindows();
    QApplication::processEvents();
    EXPECT_TRUE(Area->subWindowList().empty());
  }
  EXPECT_TRUE(Rec->Messages.empty()) << ::testing::PrintToString(Rec->Texts());
  EXPECT_TRUE(testing::ReadBinaryFile(RoomFileNameOfKind(TFiles::Mat, 0)) == Mat) << "the .Mat was rewritten";
  EXPECT_TRUE(testing::ReadBinaryFile(RoomFileNameOfKind(TFiles::Li8, 0)) == Li8) << "the .Li8 was rewritten";
  Assigner.DeAssignRoom();
  RoomBaseName.clear();
  ViewList = nullptr;
  SetupStrings.MaterialDirectory = SavedMaterials;
  SetupStrings.DirectivityDirectory = SavedDirectivity;
}

}  // namespace
}  // namespace telvo
