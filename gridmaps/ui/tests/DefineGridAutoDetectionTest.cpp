// Automatic grid detection in the Define Grid window closes the source and receiver list and the
// material list first, so that what they hold unsaved (here a material assignment) reaches the
// room before the surfaces are looked for.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTableView>

#include "core/MessageDlg.h"
#include "gridmaps/ui/DefineGridWindow.h"
#include "gridmaps/ui/tests/TestApplication.h"
#include "materials/SurfaceMaterials.h"
#include "materials/table/MaterialTable.h"
#include "materials/table/tests/MaterialTestRoom.h"
#include "materials/ui/MaterialForm.h"
#include "sources/ui/SourceListDlg.h"

namespace telvo {
namespace {

using testing::TMaterialTestRoom;

// The library number the room's material file gives the surface of user number User (-1 when
// the file holds none).
int32_t SavedMaterialOf(int32_t User) {
  TSurfMatDB DB;
  if (!DB.ReadFile()) return -1;
  return DB.GetMatLibNumber(TMaterialTestRoom::Wall(User));
}

bool AreaHolds(QMdiArea& Area, const char* ClassName) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QMdiSubWindow* Sub : Area.subWindowList())
    if (Sub->widget() != nullptr && Sub->widget()->inherits(ClassName)) return true;
  return false;
}

TEST(DefineGridAutoDetection, ClosesTheSourceListAndTheMaterialListFirst) {
  testing::TGridTestApplication App;
  TMessageRecorder::Scope Rec;
  TMaterialTestRoom Room;
  ASSERT_TRUE(Room.Opened());
  QMainWindow Main;
  auto* Area = new QMdiArea;
  Main.resize(1200, 800);
  Main.setCentralWidget(Area);
  Main.show();

  // Material 13 on the floor, typed into the material list but not saved.
  QPointer<TMaterialForm> Materials = OpenMaterialWindow(Area);
  ASSERT_TRUE(Materials);
  QAbstractItemModel* Model = Materials->SurfaceGrid()->model();
  int FloorRow = -1;
  for (int r = 0; r < Model->rowCount(); ++r)
    if (Model->index(r, 0).data().toInt() == 1) FloorRow = r;
  ASSERT_GE(FloorRow, 0);
  Materials->SetCurrentLibraryItem(Materials->Table().MaterialLibStringList.GetItemNumber(13));
  Materials->SurfaceGrid()->clearSelection();
  Materials->SetCurrentRow(FloorRow);
  Materials->AssignMaterial();
  ASSERT_EQ(Model->index(FloorRow, 1).data().toString(), "13");
  ASSERT_NE(SavedMaterialOf(1), 13);

  OpenSourceListDlg(Area);
  TDefineGridForm* Grid = OpenDefineGridWindow(Area);
  ASSERT_NE(Grid, nullptr);
  ASSERT_TRUE(AreaHolds(*Area, "telvo::TMaterialForm"));
  ASSERT_TRUE(AreaHolds(*Area, "telvo::TSourceListDlg"));

  Rec->Answers = {mrYes, mrYes, mrYes};  // whatever closing the lists asks is answered Yes
  Grid->Action("AutoGridAction")->trigger();
  EXPECT_FALSE(AreaHolds(*Area, "telvo::TMaterialForm"));
  EXPECT_FALSE(AreaHolds(*Area, "telvo::TSourceListDlg"));
  EXPECT_TRUE(AreaHolds(*Area, "telvo::TDefineGridForm"));
  EXPECT_EQ(SavedMaterialOf(1), 13);

  Rec->Answers = {mrNo, mrNo, mrNo};
  Area->closeAllSubWindows();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace
}  // namespace telvo
