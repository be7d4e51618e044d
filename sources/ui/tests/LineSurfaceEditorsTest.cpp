// The line, surface and multi-surface source editors opened from the list window on example
// rooms: sources created, edited, copied and deleted and the list file read back, the drawing
// records the 3-D view gets, the live level table, the questions on closing, the surface lists
// and surfaces picked in the view; and pictures of the editors beside the view (written to
// $TELVO_SHOT_DIR when it is set).

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMainWindow>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QLineEdit>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>

#include <algorithm>
#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "core/ui/QzrSpinEdit.h"
#include "core/ui/UiHelpers.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "room/RoomSetupRecord.h"
#include "sources/LineSurfaceEditing.h"
#include "sources/ui/LevelTable.h"
#include "sources/SourceKinds.h"
#include "sources/ui/LineSourceEditDlg.h"
#include "sources/ui/MultiSurfaceSourceEditDlg.h"
#include "sources/ui/SourceEditView.h"
#include "sources/ui/SurfaceList.h"
#include "sources/ui/SurfaceSourceEditDlg.h"
#include "sources/ui/tests/SourceListTestFixture.h"
#include "views/ui/SourcesEdit.h"

namespace telvo {
namespace {

class LineSurfaceEditorsTest : public SourceListDlgTest {
 protected:
  template <class T>
  T* EditorAs() {
    return dynamic_cast<T*>(Dlg->Editor());
  }
  // Picture of the editor below the view, as they stand in the main window's area.
  void ShotBesideView(QWidget* Editor, const char* Name) {
    if (qgetenv("TELVO_SHOT_DIR").isEmpty()) return;
    T_3DSourceEditView* V = Dlg->EditView();
    V->resize(Editor->width(), 380);
    V->show();
    V->View().Repaint();
    QApplication::processEvents();
    const QImage Top = V->grab().toImage(), Bottom = Editor->grab().toImage();
    QImage Both(std::max(Top.width(), Bottom.width()), Top.height() + Bottom.height(), QImage::Format_RGB32);
    Both.fill(Qt::white);
    QPainter P(&Both);
    P.drawImage(0, 0, Top);
    P.drawImage(0, Top.height(), Bottom);
    P.end();
    Both.save(QString::fromUtf8(qgetenv("TELVO_SHOT_DIR")) + QStringLiteral("/") + QString::fromLatin1(Name));
  }
  int32_t Added(const std::function<void()>& New) {
    int32_t Number = 0;
    SourceList->GetUserNumberToAdd(Number);
    New();
    return Number;
  }
  void DeleteSources(std::initializer_list<int32_t> Numbers) {
    for (int32_t N : Numbers) {
      SelectSource(N);
      Rec->Answers = {mrYes};
      Dlg->DeleteSourceReceiver();
    }
  }
  // Bands 1..8 of the bar graph filled to the top: the top pixel row of each bar's middle.
  static int FullBars(QWidget* Bars) {
    const QImage I = Bars->grab().toImage();
    const int w = Bars->width() / 8;
    int Full = 0;
    for (int i = 0; i < 8; ++i) Full += QColor(I.pixel(w * i + w / 2, 0)) == QColor(Qt::red) ? 1 : 0;
    return Full;
  }
};

TEST_F(LineSurfaceEditorsTest, LineSourceCreatedDrawnEditedCopiedAndDeleted) {
  const int Sources = SourceList->GetCount();
  const TPt3D Lower = RoomData->RoomBoxMin;
  const int32_t No = Added([this] { Dlg->NewLineSource(); });
  auto* L = EditorAs<TLineSourceEditDlg>();
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(L->windowTitle(), QStringLiteral("Line Source Editor, source: ") + QString::number(No));
  // 2 m at azimuth 90 from (1, 1, 1): the view draws the line to (1, 3, 1).
  L->DisableMinMaxCoords();
  L->PositionPicked(2, TPt3D(1, 1, 1));
  L->LengthQzrSpinEdit->SetValue(RoundToUserUnits(2));
  L->ElevationQzrSpinEdit->SetValue(0);
  L->AzimuthQzrSpinEdit->SetValue(90);
  T_3DSourcesEdit& V = Dlg->EditView()->View();
  EXPECT_EQ(V.EditSourceReceiverType, TSourceReceiverTypes::Line);
  const TLineSourceDrawInfo& D = V.LineSourceEditDrawInfo;
  EXPECT_EQ(D.SourceNumber, No);
  EXPECT_TRUE(D._Description.empty());
  EXPECT_NEAR(D.RelPoint1.x + Lower.x, 1, 1e-9);
  EXPECT_NEAR(D.RelPoint2.x + Lower.x, 1, 1e-9);
  EXPECT_NEAR(D.RelPoint2.y + Lower.y, 3, 1e-9);
  EXPECT_NEAR(D.RelPoint2.z + Lower.z, 1, 1e-9);
  // Gain 0 and no EQ: every band 0.0, 9.0 dB in all, and over 10 m -10.0 dB per metre; equal
  // bands fill every bar.
  L->GaindBAdvSpinEdit->setValue(0);
  for (QDoubleSpinBox* E : L->Equalization) E->setValue(0);
  L->LengthQzrSpinEdit->SetValue(RoundToUserUnits(10));
  for (QLineEdit* P : L->SoundPower) EXPECT_EQ(P->text(), QStringLiteral("0.0"));
  EXPECT_EQ(L->TotaldBAdvEdit->text(), QStringLiteral("9.0"));
  EXPECT_EQ(L->GainPerUnitAdvEdit->text(), QStringLiteral("-10.0"));
  EXPECT_EQ(L->GainPerUnitLabel->text(), QStringLiteral("dB/") + QString::fromStdString(GetShortDimensionUnitName()));
  L->resize(900, 420);
  L->show();
  QApplication::processEvents();
  EXPECT_EQ(FullBars(L->PowerPaintBox), 8);
  L->Equalization[3]->setValue(-30);
  L->PowerPaintBox->repaint();
  EXPECT_EQ(FullBars(L->PowerPaintBox), 7);
  Type(L->DescriptionAdvEdit, QStringLiteral("Ceiling strip"));
  L->RadiationTypeComboBox->setCurrentIndex(1);
  ShotBesideView(L, "LineSourceEditor.png");
  // A new line source is added without a question.
  const int32_t Version = RoomSetup->SourceVersion;
  CloseEditor();
  EXPECT_TRUE(Rec->Messages.empty());
  EXPECT_EQ(RoomSetup->SourceVersion, Version + 1);
  EXPECT_EQ(Dlg->SourceAdvStringGrid->rowCount(), Sources + 1);
  {
    TSourceList Read;
    Read.Read();
    const auto* R = dynamic_cast<const TLineSourceObj*>(Read.GetItemWithThisNumber(No));
    ASSERT_NE(R, nullptr);
    EXPECT_EQ(R->Description, "Ceiling strip");
    EXPECT_NEAR(R->Length, 10, 1e-6);
    EXPECT_DOUBLE_EQ(R->Azimuth, 90);
    EXPECT_EQ(R->RadiationType, rtSpherical);
    EXPECT_DOUBLE_EQ(R->EQ[4], -30);
  }

  // The delay alone asks about the results, not the ray files; declined, it stays.
  MakeFile(TFiles::His, No);
  MakeFile(TFiles::Est, No);
  const int Index = SourceList->GetItemNo(No);
  Dlg->EditListItem(0, Index);
  ASSERT_NE(EditorAs<TLineSourceEditDlg>(), nullptr);
  EditorAs<TLineSourceEditDlg>()->DelayAdvSpinEdit->setValue(25);
  Rec->Answers = {mrNo};
  CloseEditor();
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_NE(Rec->Messages[0].Msg.find("Result file"), std::string::npos);
  EXPECT_EQ(Rec->Messages[0].Msg.find("Calculation file"), std::string::npos);
  EXPECT_NE(Rec->Messages[0].Msg.find("Save modifications to source " + std::to_string(No) + "?"), std::string::npos);
  auto* Stored = dynamic_cast<TLineSourceObj*>(SourceList->GetItemWithThisNumber(No));
  EXPECT_DOUBLE_EQ(Stored->Delay, 0);
  // A longer line asks about the ray files too.
  Rec->Messages.clear();
  Dlg->EditListItem(0, Index);
  EditorAs<TLineSourceEditDlg>()->LengthQzrSpinEdit->SetValue(RoundToUserUnits(4));
  Rec->Answers = {mrYes};
  CloseEditor();
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_NE(Rec->Messages[0].Msg.find("Calculation file"), std::string::npos);
  EXPECT_NEAR(Stored->Length, 4, 1e-6);
  // The description alone is stored without a question.
  Rec->Messages.clear();
  Dlg->EditListItem(0, Index);
  Type(EditorAs<TLineSourceEditDlg>()->DescriptionAdvEdit, QStringLiteral("Renamed"));
  CloseEditor();
  EXPECT_TRUE(Rec->Messages.empty());
  EXPECT_EQ(Stored->Description, "Renamed");

  // A copy opens in the line editor under the lowest free number; then both go.
  const int32_t Copy = Added([&] {
    SelectSource(No);
    Dlg->CopySourceReceiver();
  });
  ASSERT_NE(EditorAs<TLineSourceEditDlg>(), nullptr);
  EXPECT_EQ(Dlg->Editor()->ItemNumber(), Copy);
  CloseEditor();
  ASSERT_NE(dynamic_cast<TLineSourceObj*>(SourceList->GetItemWithThisNumber(Copy)), nullptr);
  DeleteSources({Copy, No});
  TSourceList Read;
  Read.Read();
  EXPECT_EQ(Read.GetCount(), Sources);
  EXPECT_EQ(Read.GetItemWithThisNumber(No), nullptr);
}

TEST_F(LineSurfaceEditorsTest, LineHeightAboveTheFloor) {
  // "New" from the view's pop-up menu: kind 4 is a line source.
  emit Dlg->EditView()->View().NewSourceReceiver(4);
  auto* L = EditorAs<TLineSourceEditDlg>();
  ASSERT_NE(L, nullptr);
  L->PositionPicked(2, TPt3D(2, 1, 4));
  OnNextModal<QDialog>([](QDialog* W) {
    EXPECT_TRUE(W->windowTitle().startsWith(QStringLiteral("Source height above floor <")));
    W->findChild<QDoubleSpinBox*>()->setValue(RoundToUserUnits(1.5));
    W->accept();
  });
  L->HeightButton->click();
  // The example hall's floor lies at z = 0.
  EXPECT_NEAR(UserUnitToMetres(L->PositionFields[2]->Value()), 1.5, 1e-6);
  CloseEditor();
}

TEST_F(LineSurfaceEditorsTest, SurfaceSourceEditedAndCopied) {
  // A surface source of the room that names no surface yet.
  int32_t No = 0;
  SourceList->GetUserNumberToAdd(No);
  SourceList->AddNumberedItem("Panel", TNumberedItemObj::createNew<TSurfaceSourceObj>(No));
  SourceList->Save();
  Dlg->FillSourceGrid();
  EXPECT_FALSE(Dlg->Action(QStringLiteral("NewSurfaceSourceAction"))->isEnabled());
  EXPECT_FALSE(Dlg->Action(QStringLiteral("NewSurfaceSourceAction"))->isVisible());
  MakeFile(TFiles::His, No);

  Dlg->EditListItem(0, SourceList->GetItemNo(No));
  auto* S = EditorAs<TSurfaceSourceEditDlg>();
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->size(), QSize(940 * S->logicalDpiX() / 96, 378 * S->logicalDpiY() / 96));
  // No surface yet: the first one is chosen.
  EXPECT_EQ(S->DescriptionAdvStringGrid->CurrentRow(), 0);
  T_3DSourcesEdit& V = Dlg->EditView()->View();
  const TSurfaceRow First = S->DescriptionAdvStringGrid->Model->Row(0);
  EXPECT_EQ(V.SurfaceSourceEditDrawInfo.SurfaceNumber, First.UserNo);
  const TPt3D Normal = V.SurfaceSourceEditDrawInfo.SendVector;
  EXPECT_GT(VectorLength(Normal), 0.5);
  // Inverting turns the arrow at once.
  S->NormalInvertedCheckBox->setChecked(true);
  EXPECT_EQ(V.SurfaceSourceEditDrawInfo.SendVector, Normal * -1.0);
  // The gain per m² follows the chosen surface's area.
  S->GaindBAdvSpinEdit->setValue(10);
  EXPECT_EQ(S->GainPerUnitAdvEdit->text(),
            QString::fromStdString(fmt::format("{:.1f}", 10 - 10 * std::log10(First.Area))));
  ShotBesideView(S, "SurfaceSourceEditor.png");
  {
    // The name column takes the width that the number and area columns leave.
    QTableView* T = S->DescriptionAdvStringGrid->Table;
    QHeaderView* H = T->horizontalHeader();
    int Used = 0;
    for (int c = 0; c < H->count(); ++c)
      if (!T->isColumnHidden(c)) Used += H->sectionSize(c);
    EXPECT_GE(Used + T->verticalScrollBar()->sizeHint().width() + 10, T->width());
  }
  // The normal changed: the calculation files are asked about.
  Rec->Answers = {mrYes};
  CloseEditor();
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_NE(Rec->Messages[0].Msg.find("Calculation file"), std::string::npos);
  auto* Stored = dynamic_cast<TSurfaceSourceObj*>(SourceList->GetItemWithThisNumber(No));
  EXPECT_EQ(Stored->SurfaceNo, First.UserNo);
  EXPECT_TRUE(Stored->NormalInverted);

  // A surface picked in the view becomes the chosen row; the description alone needs no question.
  Rec->Messages.clear();
  Dlg->EditListItem(0, SourceList->GetItemNo(No));
  S = EditorAs<TSurfaceSourceEditDlg>();
  S->DescriptionAdvStringGrid->ShowSearch();
  ASSERT_TRUE(S->DescriptionAdvStringGrid->FindSurface(QStringLiteral("balcony floor"), 0));
  const int32_t Picked = S->SelectedWall();
  S->DescriptionAdvStringGrid->SetCurrentRow(0);
  V.OnHighlightSurface(Picked);
  EXPECT_EQ(S->SelectedWall(), Picked);
  S->DescriptionAdvStringGrid->SetCurrentRow(0);
  Type(S->DescriptionAdvEdit, QStringLiteral("Panel 2"));
  CloseEditor();
  EXPECT_TRUE(Rec->Messages.empty());
  EXPECT_EQ(Stored->Description, "Panel 2");

  // A copy opens in the surface editor.
  int32_t Copy = 0;
  SourceList->GetUserNumberToAdd(Copy);
  SelectSource(No);
  Dlg->CopySourceReceiver();
  ASSERT_NE(EditorAs<TSurfaceSourceEditDlg>(), nullptr);
  EXPECT_EQ(Dlg->Editor()->ItemNumber(), Copy);
  CloseEditor();
  TSourceList Read;
  Read.Read();
  const auto* R = dynamic_cast<const TSurfaceSourceObj*>(Read.GetItemWithThisNumber(Copy));
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->SurfaceNo, First.UserNo);
  EXPECT_TRUE(R->NormalInverted);
}

// The measured seminar room: surfaces numbered 1 to 457 on several layers.
class MultiSurfaceEditorTest : public LineSurfaceEditorsTest {
 protected:
  std::string RoomName() const override { return "SeminarRoom"; }
  TMultiSurfaceSourceEditDlg* M() { return EditorAs<TMultiSurfaceSourceEditDlg>(); }
  // Chooses the rows of these user numbers in a list.
  static void Choose(TSurfaceList* L, std::initializer_list<int32_t> Numbers) {
    L->Table->clearSelection();
    for (int r = 0; r < L->Model->rowCount(); ++r)
      if (std::find(Numbers.begin(), Numbers.end(), L->Model->Row(r).UserNo) != Numbers.end())
        L->Table->selectionModel()->select(L->Model->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  static std::vector<int32_t> Numbers(TSurfaceList* L) {
    std::vector<int32_t> N;
    for (const TSurfaceRow& R : L->Model->Rows()) N.push_back(R.UserNo);
    return N;
  }
};

// A surface source of a surface far down the list: the editor opens with its row in view.
TEST_F(MultiSurfaceEditorTest, TheSurfaceEditorOpensWithTheSourcesRowInView) {
  int32_t No = 0;
  SourceList->GetUserNumberToAdd(No);
  auto Panel = TNumberedItemObj::createNew<TSurfaceSourceObj>(No);
  const int32_t Last = SurfaceStringHash->GetUserNumber(RoomData->LastWallIndex);
  dynamic_cast<TSurfaceSourceObj&>(*Panel).SurfaceNo = Last;
  SourceList->AddNumberedItem("Panel", std::move(Panel));
  SourceList->Save();
  // In the main window's area, as the program opens it.
  QMainWindow Main;
  auto* Area = new QMdiArea;
  Main.setCentralWidget(Area);
  Main.resize(1400, 900);
  Main.show();
  auto* List = new TSourceListDlg(Area);
  ShowInMdiArea(Area, List);
  List->EditListItem(0, SourceList->GetItemNo(No));
  auto* S = dynamic_cast<TSurfaceSourceEditDlg*>(List->Editor());
  ASSERT_NE(S, nullptr);
  QApplication::processEvents();
  QTableView* T = S->DescriptionAdvStringGrid->Table;
  const int Row = S->DescriptionAdvStringGrid->CurrentRow();
  ASSERT_EQ(S->DescriptionAdvStringGrid->Model->Row(Row).UserNo, Last);
  ASSERT_GT(T->verticalScrollBar()->maximum(), 0) << "the list is longer than the table";
  EXPECT_TRUE(T->viewport()->rect().intersects(T->visualRect(T->model()->index(Row, 0))));
  Rec->Answers = {mrNo};
  List->Editor()->close();
  List->close();
  Settle();
}

TEST_F(MultiSurfaceEditorTest, EmptySelectionStoresTheFirstSurface) {
  // Kind 5 of the view's pop-up menu.
  const int32_t No = Added([this] { emit Dlg->EditView()->View().NewSourceReceiver(5); });
  ASSERT_NE(M(), nullptr);
  EXPECT_EQ(M()->SelectedAdvStringGrid->Model->rowCount(), 0);
  EXPECT_EQ(M()->PossibleAdvStringGrid->Model->rowCount(), RoomData->LastWallIndex + 1);
  EXPECT_EQ(M()->GainPerUnitAdvEdit->text(), QStringLiteral("-99.0"));
  CloseEditor();
  EXPECT_TRUE(Rec->Messages.empty());
  TSourceList Read;
  Read.Read();
  const auto* R = dynamic_cast<const TMultiSurfaceSourceObj*>(Read.GetItemWithThisNumber(No));
  ASSERT_NE(R, nullptr);
  ASSERT_EQ(R->NumberOfSurfaces, 1);
  EXPECT_EQ(R->MultiSurfaces[0].SurfaceNo, SurfaceStringHash->GetUserNumber(0));
  EXPECT_EQ(R->MultiSurfaces[0].NormalOrientation, orientDefault);
}

TEST_F(MultiSurfaceEditorTest, SelectInvertReopenPickAndDelete) {
  const int32_t No = Added([this] { Dlg->NewMultiSurfaceSource(); });
  ASSERT_NE(M(), nullptr);
  TSurfaceList *Room = M()->PossibleAdvStringGrid, *Chosen = M()->SelectedAdvStringGrid;
  const int AllRows = Room->Model->rowCount();
  Choose(Room, {9, 3, 4, 5});
  M()->SelectSurfaceAction->trigger();
  EXPECT_EQ(Numbers(Chosen).size(), 4u);
  EXPECT_EQ(Room->Model->rowCount(), AllRows - 4);
  EXPECT_EQ(M()->ActiveSide(), Room);
  EXPECT_EQ(Chosen->CurrentRow(), 3);
  T_3DSourcesEdit& V = Dlg->EditView()->View();
  EXPECT_EQ(V.EditSourceReceiverType, TSourceReceiverTypes::MultiSurface);
  EXPECT_EQ(V.MultiSurfaceSourceEditDrawInfo.NumberOfSurf, 4);

  // Ctrl+I steps the orientation: three presses return to Default; Both counts twice.
  const double Area = RadiatingArea(Chosen->Model->Rows());
  Chosen->SetCurrentRow(0);
  const double First = Chosen->Model->Row(0).Area;
  M()->GaindBAdvSpinEdit->setValue(0);
  const QString Default = M()->GainPerUnitAdvEdit->text();
  EXPECT_EQ(Default, QString::fromStdString(fmt::format("{:.1f}", -10 * std::log10(Area))));
  M()->show();
  M()->activateWindow();
  const bool Active = QTest::qWaitForWindowActive(M());
  Chosen->Table->setFocus();
  // Ctrl+I as typed where the platform activates windows, else its action.
  const auto CtrlI = [&] {
    if (Active)
      QTest::keyClick(Chosen->Table, Qt::Key_I, Qt::ControlModifier);
    else
      M()->InvertNormalAction->trigger();
  };
  for (const TNormalOrientation Expected : {orientInverted, OrientBoth}) {
    CtrlI();
    EXPECT_EQ(Chosen->Model->Row(0).Orientation, Expected);
  }
  EXPECT_EQ(M()->GainPerUnitAdvEdit->text(),
            QString::fromStdString(fmt::format("{:.1f}", -10 * std::log10(Area + First))));
  EXPECT_EQ(V.MultiSurfaceSourceEditDrawInfo.SurfaceDrawInfo[0].NormalOrientation, OrientBoth);
  CtrlI();
  EXPECT_EQ(Chosen->Model->Row(0).Orientation, orientDefault);
  EXPECT_EQ(M()->GainPerUnitAdvEdit->text(), Default);
  M()->InvertNormalActionExecute();
  // Sorting by a column keeps each surface's orientation with it.
  emit Chosen->Table->horizontalHeader()->sectionClicked(0);
  emit Chosen->Table->horizontalHeader()->sectionClicked(0);
  EXPECT_EQ(Numbers(Chosen), (std::vector<int32_t>{9, 5, 4, 3}));
  EXPECT_EQ(Chosen->Model->Row(3).Orientation, orientInverted);
  // Both lists show their headings whole; names and layers keep at least 100 pixels.
  for (TSurfaceList* L : {Room, Chosen}) {
    QHeaderView* H = L->Table->horizontalHeader();
    for (int c = 0; c < L->Model->columnCount(); ++c) {
      if (L->Table->isColumnHidden(c)) continue;
      const TSurfaceListModel::TColumn Kind = L->Model->ColumnAt(c);
      if (Kind == TSurfaceListModel::colDescription || Kind == TSurfaceListModel::colLayer)
        EXPECT_GE(H->sectionSize(c), 100) << c;
      else
        EXPECT_GE(H->sectionSize(c), H->sectionSizeHint(c)) << c;
    }
  }
  ShotBesideView(M(), "MultiSurfaceSourceEditor.png");
  CloseEditor();

  // Reopened: "Room surfaces" holds every surface but exactly those four.
  Dlg->EditListItem(0, SourceList->GetItemNo(No));
  ASSERT_NE(M(), nullptr);
  Room = M()->PossibleAdvStringGrid;
  Chosen = M()->SelectedAdvStringGrid;
  EXPECT_EQ(Numbers(Chosen), (std::vector<int32_t>{3, 4, 5, 9}));
  EXPECT_EQ(Chosen->Model->Row(0).Orientation, orientInverted);
  const std::vector<int32_t> Left = Numbers(Room);
  EXPECT_EQ(static_cast<int>(Left.size()), AllRows - 4);
  for (int32_t n : {3, 4, 5, 9}) EXPECT_EQ(std::count(Left.begin(), Left.end(), n), 0) << n;
  EXPECT_EQ(std::count(Left.begin(), Left.end(), 6), 1);

  // A surface picked in the view: the list that holds it becomes active with its row current.
  V.OnHighlightSurface(WallOfUserSurface(4));
  EXPECT_EQ(M()->ActiveSide(), Chosen);
  EXPECT_EQ(Chosen->Model->Row(Chosen->CurrentRow()).UserNo, 4);
  EXPECT_EQ(V.NumberOfHighLightedSurface1, WallOfUserSurface(4));
  V.OnHighlightSurface(WallOfUserSurface(100));
  EXPECT_EQ(M()->ActiveSide(), Room);
  EXPECT_EQ(Room->Model->Row(Room->CurrentRow()).UserNo, 100);

  // Deselecting surface 9 changes the surfaces: the calculation files are asked about.
  Choose(Chosen, {9});
  M()->DeselectSurfaceActionExecute();
  EXPECT_EQ(Numbers(Chosen), (std::vector<int32_t>{3, 4, 5}));
  EXPECT_EQ(Room->Model->rowCount(), AllRows - 3);
  MakeFile(TFiles::His, No);
  Rec->Answers = {mrYes};
  CloseEditor();
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_NE(Rec->Messages[0].Msg.find("Calculation file"), std::string::npos);
  EXPECT_EQ(V.NumberOfHighLightedSurface1, -1);
  const auto* Stored = dynamic_cast<TMultiSurfaceSourceObj*>(SourceList->GetItemWithThisNumber(No));
  ASSERT_NE(Stored, nullptr);
  EXPECT_EQ(Stored->NumberOfSurfaces, 3);

  // Copied and deleted from the list window.
  const int32_t Copy = Added([&] {
    SelectSource(No);
    Dlg->CopySourceReceiver();
  });
  ASSERT_NE(M(), nullptr);
  CloseEditor();
  DeleteSources({Copy, No});
  TSourceList Read;
  Read.Read();
  EXPECT_EQ(Read.GetItemWithThisNumber(No), nullptr);
  EXPECT_EQ(Read.GetItemWithThisNumber(Copy), nullptr);
}

TEST_F(MultiSurfaceEditorTest, AStoredSurfaceTheRoomNoLongerHasIsLeftOut) {
  int32_t No = 0;
  SourceList->GetUserNumberToAdd(No);
  auto S = TNumberedItemObj::createNew<TMultiSurfaceSourceObj>(No);
  S->MultiSurfaces = {{2, OrientBoth}, {99999, orientDefault}};
  S->NumberOfSurfaces = 2;
  SourceList->AddNumberedItem("Old", std::move(S));
  Dlg->FillSourceGrid();
  Dlg->EditListItem(0, SourceList->GetItemNo(No));
  ASSERT_NE(M(), nullptr);
  EXPECT_EQ(Numbers(M()->SelectedAdvStringGrid), (std::vector<int32_t>{2}));
  EXPECT_EQ(M()->PossibleAdvStringGrid->Model->rowCount(), RoomData->LastWallIndex);
  Rec->Answers = {mrYes};
  CloseEditor();
  const auto* Stored = dynamic_cast<TMultiSurfaceSourceObj*>(SourceList->GetItemWithThisNumber(No));
  ASSERT_EQ(Stored->NumberOfSurfaces, 1);
  EXPECT_EQ(Stored->MultiSurfaces[0].NormalOrientation, OrientBoth);
}

}  // namespace
}  // namespace telvo

namespace telvo {
// A level that rounds to zero from below reads as zero, without a minus sign.
TEST(LevelTable, LevelTextRoundsWithoutANegativeZero) {
  EXPECT_EQ(LevelText(-0.04), "0.0");
  EXPECT_EQ(LevelText(-0.06), "-0.1");
  EXPECT_EQ(LevelText(93.26), "93.3");
}
}  // namespace telvo
