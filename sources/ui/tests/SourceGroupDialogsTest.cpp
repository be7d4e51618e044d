// The list window's commands on many items, driven on a copy of an example room: tabulation of a
// receiver and a point source over a grid, Haas delays and levels for a job of two point sources,
// and the source group editor working through the hidden item editors; the list files are read
// back. Pictures of the three dialogs go to $TELVO_SHOT_DIR when it is set.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <memory>

#include "calc/RayProcs.h"
#include "core/MathHelpers.h"
#include "core/ui/QzrSpinEdit.h"
#include "jobs/HaasDelays.h"
#include "room/RoomData.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "sources/SourceTabulation.h"
#include "sources/ui/DirectivityBalloonForm.h"
#include "sources/ui/HAASForm.h"
#include "sources/ui/SourceItemEditor.h"
#include "sources/ui/SourceMacroDlg.h"
#include "sources/ui/TabSourceForm.h"
#include "sources/ui/tests/SourceListTestFixture.h"
#include "views/ui/SourcesEdit.h"

namespace telvo {
namespace {

class SourceGroupDialogsTest : public SourceListDlgTest {
 protected:
  TPointSourceObj* Point(int32_t Number) {
    return dynamic_cast<TPointSourceObj*>(SourceList->GetItemWithThisNumber(Number));
  }
  // The lists as saved.
  template <class TList>
  std::unique_ptr<TList> ReadBack() {
    auto Back = std::make_unique<TList>();
    Back->Read();
    return Back;
  }
  void SelectSources(std::initializer_list<int> Rows) {
    QTableWidget* G = Dlg->SourceAdvStringGrid;
    Dlg->ActivateGrid(G);
    G->clearSelection();
    for (int r : Rows)
      G->selectionModel()->select(G->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Runs the group editor; Set changes the dialog before it closes with Answer.
  template <class F>
  void RunMacro(int Answer, F Set) {
    Rec->Answers = {Answer};
    OnNextModal<TSourceMacroDlg>([Set](TSourceMacroDlg* D) {
      Set(D);
      D->close();
    });
    Dlg->RunSourceMacro();
    Settle();
  }
};

TEST_F(SourceGroupDialogsTest, TabulationCopiesAReceiverAndAPointSourceOverAGrid) {
  int Prepared = 0, Ended = 0;
  Dlg->PrepareSourcesRun = [&Prepared] { return ++Prepared > 0; };
  Dlg->AfterSourcesRun = [&Ended] { ++Ended; };
  const int Receivers = ReceiverList->GetCount();
  Dlg->ActivateGrid(Dlg->ReceiverAdvStringGrid);
  Dlg->ReceiverAdvStringGrid->setCurrentCell(0, 0);
  Dlg->TabulateSourceOrReceiver();
  TTabSourceForm* F = Dlg->TabSourceForm;
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(Prepared, 1);
  EXPECT_TRUE(Dlg->EditingSourceReceiver);
  EXPECT_FALSE(Dlg->Action(QStringLiteral("SourceMacroAction"))->isEnabled());
  EXPECT_EQ(F->windowTitle(), QStringLiteral("Tabulate receiver 1."));
  const TPt3D O = ReceiverList->Receiver(0)->AbsPosition;
  EXPECT_NEAR(F->OriginalHeight,
              HeightAboveSurfaceBelow(TRayGeometry::FromRoomModel(), RoomData->RoomBoxMin, O), 1e-9);
  // Nx 3, offset 0, spacing 1 m, angles 0; then the item in the middle cell.
  F->NxAdvSpinEdit->setValue(3);
  ASSERT_EQ(F->Points().size(), 3u);
  EXPECT_NEAR(F->Points()[1].x, O.x + 1, 1e-9);
  EXPECT_NEAR(F->Points()[2].x, O.x + 2, 1e-9);
  F->NXOffsetAdvSpinEdit->setValue(1);
  ASSERT_EQ(F->Points().size(), 3u);
  EXPECT_NEAR(F->Points()[1].x, O.x - 1, 1e-9);
  EXPECT_NEAR(F->Points()[2].x, O.x + 1, 1e-9);
  EXPECT_EQ(F->NXOffsetAdvSpinEdit->maximum(), 2);
  EXPECT_EQ(Dlg->EditView()->View().TabulatePointsEditDrawInfo.PointArray.size(), 3u);
  // The horizontal grid keeps its elevation within 60 degrees.
  F->FlatProjectionRadioGroup->button(1)->click();
  F->ElevationAdvSpinEdit->setValue(80);
  F->FlatProjectionRadioGroup->button(0)->click();
  EXPECT_DOUBLE_EQ(F->ElevationAdvSpinEdit->value(), 60);
  F->ElevationAdvSpinEdit->setValue(0);
  Shot(F, "tabulation-dialog.png");
  Shot(Dlg->EditView(), "tabulation-points.png");

  Rec->Answers = {mrYes};
  F->close();
  Settle();
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].Msg, "Generate specified tabulations from receiver 1?");
  EXPECT_EQ(Ended, 1);
  EXPECT_EQ(Dlg->TabSourceForm, nullptr);
  EXPECT_FALSE(Dlg->EditingSourceReceiver);
  {
    const auto Back = ReadBack<TReceiverList>();
    ASSERT_EQ(Back->GetCount(), Receivers + 2);
    const std::string Description = Back->Receiver(0)->Description;
    const TReceiverPositionObj* A = Back->Receiver(Receivers);
    const TReceiverPositionObj* B = Back->Receiver(Receivers + 1);
    EXPECT_EQ(A->Description, Description + "#1");
    EXPECT_EQ(B->Description, Description + "#2");
    EXPECT_NEAR(A->AbsPosition.x, O.x - 1, 1e-9);
    EXPECT_NEAR(B->AbsPosition.x, O.x + 1, 1e-9);
    EXPECT_NEAR(B->AbsPosition.z, O.z, 1e-9);
  }

  // A point source over 2 x 2 towards smaller x: three copies, off in every job.
  Rec->Messages.clear();
  const int Sources = SourceList->GetCount();
  SelectSource(2);
  Dlg->TabulateSourceOrReceiver();
  F = Dlg->TabSourceForm;
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->MaxPointsAllowed, 1000 - Sources);
  F->NyAdvSpinEdit->setValue(2);
  F->XQzrSpinEdit->SetValue(-1);
  ASSERT_EQ(F->Points().size(), 4u);
  Rec->Answers = {mrYes};
  F->close();
  Settle();
  {
    const auto Back = ReadBack<TSourceList>();
    ASSERT_EQ(Back->GetCount(), Sources + 3);
    for (int i = Sources; i < Sources + 3; ++i) {
      const TAbstractSourceObj* C = Back->Source(i);
      EXPECT_EQ(C->Description, "Loudspeaker on stage#" + std::to_string(i - Sources + 1));
      for (int J = 1; J <= 3; ++J) EXPECT_FALSE(C->Active[static_cast<std::size_t>(J)]);
    }
    EXPECT_NEAR(dynamic_cast<const TPointSourceObj*>(Back->Source(Sources + 2))->AbsPosition.x, 20, 1e-9);
  }

  // Both spacings 0: closing makes nothing and asks nothing; the run still ends.
  Rec->Messages.clear();
  SelectSource(2);
  Dlg->TabulateSourceOrReceiver();
  F = Dlg->TabSourceForm;
  ASSERT_NE(F, nullptr);
  F->XQzrSpinEdit->SetValue(0);
  F->YQzrSpinEdit->SetValue(0);
  F->close();
  Settle();
  EXPECT_TRUE(Rec->Messages.empty());
  EXPECT_EQ(SourceList->GetCount(), Sources + 3);
  EXPECT_EQ(Ended, 3);

  // A refused run opens no dialog and ends nothing.
  Dlg->PrepareSourcesRun = [] { return false; };
  Dlg->TabulateSourceOrReceiver();
  EXPECT_EQ(Dlg->TabSourceForm, nullptr);
  EXPECT_FALSE(Dlg->EditingSourceReceiver);
  EXPECT_EQ(Ended, 3);
  // A line source cannot be tabulated.
  Dlg->PrepareSourcesRun = {};
  Dlg->ActivateGrid(Dlg->SourceAdvStringGrid);
  Dlg->SourceAdvStringGrid->setCurrentCell(-1, 0);
  Dlg->TabulateSourceOrReceiver();
  ASSERT_FALSE(Rec->Signals.empty());
  EXPECT_EQ(Rec->Signals.back().Text.rfind("Unable to tabulate any item", 0), 0u);
}

TEST_F(SourceGroupDialogsTest, HaasDelaysForAJobOfTwoPointSources) {
  const int Receivers = ReceiverList->GetCount();
  // Job 2 holds both point sources of the room.
  ASSERT_EQ(HaasEligibleJobs(*SourceList), std::vector<int32_t>{2});
  OnNextModal<THAASForm>([this](THAASForm* F) {
    EXPECT_EQ(F->JobNumberAdvComboBox->count(), 1);
    EXPECT_EQ(F->GetJobNumber(), 2);
    EXPECT_EQ(F->PrimarySourceNumberAdvComboBox->count(), 2);
    EXPECT_EQ(F->FreqComboBox->currentText(), QStringLiteral("1000"));
    F->HAASReceiversCheckBox->setChecked(true);
    Shot(F, "haas-dialog.png");
    F->close();
  });
  Rec->Answers = {mrYes};
  Dlg->CalculateHaasDelays();
  Settle();
  ASSERT_GE(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].Msg, "Calculate HAAS delays?");
  EXPECT_EQ(Dlg->HAASForm, nullptr);

  const auto Sources = ReadBack<TSourceList>();
  const auto Back = ReadBack<TReceiverList>();
  ASSERT_EQ(Back->GetCount(), Receivers + 1);
  const TReceiverPositionObj* R = Back->Receiver(Receivers);
  EXPECT_EQ(R->Description, "HAAS receiver in front of source number <2>");
  // The listening point 2 m in front of source 2 (aimed at -x), 1.2 m above the floor below it.
  const auto* P = dynamic_cast<const TPointSourceObj*>(Sources->Source(0));
  const auto* S = dynamic_cast<const TPointSourceObj*>(Sources->Source(1));
  EXPECT_NEAR(R->AbsPosition.x, S->AbsPosition.x - 2, 1e-3);
  EXPECT_NEAR(HeightAboveSurfaceBelow(TRayGeometry::FromRoomModel(), RoomData->RoomBoxMin, R->AbsPosition), 1.2,
              1e-3);
  const double Expected =
      (Distance(R->AbsPosition, P->AbsPosition) - Distance(R->AbsPosition, S->AbsPosition)) * 1000 /
          RoomData->SpeedOfSound +
      15 + P->Delay;
  EXPECT_NEAR(S->Delay, Expected, 0.01);
  EXPECT_DOUBLE_EQ(Dlg->SourceAdvStringGrid->item(1, 3)->text().toDouble(), std::round(S->Delay * 100) / 100);

  // Without an eligible job the command says so and opens nothing.
  for (int i = 0; i < SourceList->GetCount(); ++i) SourceList->Source(i)->Active[2] = false;
  Rec->Messages.clear();
  Dlg->CalculateHaasDelays();
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].Msg, HaasNoEligibleJob);
}

TEST_F(SourceGroupDialogsTest, GroupEditorChangesTheSelectedSourcesThroughTheirEditors) {
  Point(1)->Azimuth = -30;
  Point(2)->Azimuth = 30;
  Point(2)->Elevation = 85;
  SourceList->Save();
  Dlg->FillSourceGrid();
  const TPt3D P1 = Point(1)->AbsPosition, P2 = Point(2)->AbsPosition;
  const double Gain1 = Point(1)->Gain;

  // +10 degrees azimuth and elevation on both: the elevation past 90 stays and is reported.
  SelectSources({0, 1});
  RunMacro(mrYes, [this](TSourceMacroDlg* D) {
    EXPECT_EQ(D->windowTitle(), QStringLiteral("Source group editor - 2 sources selected"));
    D->SourceOrientationAzimuthQzrSpinEdit->SetValue(10);
    D->SourceOrientationElevationQzrSpinEdit->SetValue(10);
    D->GaindBDBAdvSpinEdit->setValue(2);
    for (QToolButton* B : D->CategoryButtons) B->setChecked(true);
    Shot(D, "source-group-editor.png");
  });
  {
    const auto Back = ReadBack<TSourceList>();
    const auto* A = dynamic_cast<const TPointSourceObj*>(Back->Source(0));
    const auto* B = dynamic_cast<const TPointSourceObj*>(Back->Source(1));
    EXPECT_NEAR(A->Azimuth, -40, 1e-9);
    EXPECT_NEAR(B->Azimuth, 40, 1e-9);
    EXPECT_NEAR(A->Elevation, 10, 1e-9);
    EXPECT_NEAR(B->Elevation, 85, 1e-9);
    EXPECT_NEAR(A->Gain, Gain1 + 2, 1e-9);
    EXPECT_NEAR(A->AbsPosition.x, P1.x, 1e-9);
  }
  ASSERT_EQ(Rec->Messages.size(), 1u);  // only the dialog's own question
  EXPECT_EQ(Rec->Messages[0].Msg.rfind("Make changes to selected sources?", 0), 0u);
  ASSERT_FALSE(Rec->Signals.empty());
  EXPECT_EQ(Rec->Signals.back().Text.rfind("Unable to carry out some coordinate or angle adjustments", 0), 0u);
  EXPECT_FALSE(Dlg->EditingSourceReceiver);

  // The defaults change nothing (180 reads -180).
  Point(2)->Azimuth = 180;
  SourceList->Save();
  Rec->Messages.clear();
  Rec->Signals.clear();
  SelectSources({1});
  RunMacro(mrYes, [](TSourceMacroDlg* D) {
    EXPECT_EQ(D->windowTitle(), QStringLiteral("Source group editor - 1 source selected"));
  });
  EXPECT_DOUBLE_EQ(Point(2)->Azimuth, -180);
  EXPECT_NEAR(Point(2)->Elevation, 85, 1e-9);
  EXPECT_NEAR(Point(2)->AbsPosition.x, P2.x, 1e-9);
  EXPECT_TRUE(Rec->Signals.empty());

  // Scale X 2 about the origin (the user's own reference point) doubles x.
  SelectSources({1});
  RunMacro(mrYes, [](TSourceMacroDlg* D) {
    D->ReferencePointComboBox->setCurrentIndex(D->ReferencePointComboBox->count() - 1);
    for (TQzrSpinEdit* F : D->ReferenceFields) {
      EXPECT_TRUE(F->isEnabled());
      F->SetValue(0);
    }
    D->ScaleX_egYCheckBox->setChecked(false);
    D->ScaleFactorXAdvSpinEdit->setValue(2);
    EXPECT_TRUE(D->DoSourceRotationAroundReferencePointCheckBox->isChecked());
  });
  EXPECT_NEAR(Point(2)->AbsPosition.x, 2 * P2.x, 1e-9);
  EXPECT_NEAR(Point(2)->AbsPosition.y, P2.y, 1e-9);

  // Alignment along Z puts source 1 1.2 m above the surface below it.
  SelectSources({0});
  RunMacro(mrYes, [](TSourceMacroDlg* D) { D->PositionRadioGroup->button(1)->click(); });
  EXPECT_NEAR(HeightAboveSurfaceBelow(TRayGeometry::FromRoomModel(), RoomData->RoomBoxMin, Point(1)->AbsPosition),
              1.2, 1e-6);

  // A line source with a point source: the relative shift moves each once.
  int32_t LineNumber = 0;
  SourceList->GetUserNumberToAdd(LineNumber);
  const int LineRow = SourceList->GetCount();
  auto Line = TNumberedItemObj::createNew<TLineSourceObj>(LineNumber);
  Line->AbsPosition = TPt3D(10, 0, 2);
  Line->Length = 2;
  SourceList->AddNumberedItem("", std::move(Line));
  SourceList->Save();
  Dlg->FillSourceGrid();
  const TPt3D Q1 = Point(1)->AbsPosition;
  SelectSources({0, LineRow});
  RunMacro(mrYes, [](TSourceMacroDlg* D) { D->ShiftFields[0]->SetValue(1); });
  {
    const auto Back = ReadBack<TSourceList>();
    EXPECT_NEAR(dynamic_cast<const TPointSourceObj*>(Back->Source(0))->AbsPosition.x, Q1.x + 1, 1e-9);
    const auto* L = dynamic_cast<const TLineSourceObj*>(Back->Source(LineRow));
    ASSERT_NE(L, nullptr);
    EXPECT_NEAR(L->AbsPosition.x, 11, 1e-9);
    EXPECT_NEAR(L->AbsPosition.z, 2, 1e-9);
  }

  // A grid that the user sorted by descending number is sorted by ascending number for the
  // group work, its selection kept; No changes nothing and gives the commands back.
  QTableWidget* G = Dlg->SourceAdvStringGrid;
  QHeaderView* H = G->horizontalHeader();
  const QPoint NoHeading(H->sectionViewportPosition(0) + H->sectionSize(0) / 2, H->height() / 2);
  QTest::mouseClick(H->viewport(), Qt::LeftButton, {}, NoHeading);
  ASSERT_GT(G->item(0, 0)->text().toInt(), G->item(G->rowCount() - 1, 0)->text().toInt());
  const double Before = Point(1)->Azimuth;
  SelectSources({G->rowCount() - 1});
  ASSERT_EQ(G->item(G->rowCount() - 1, 0)->text().toInt(), 1);
  RunMacro(mrNo, [](TSourceMacroDlg* D) {
    EXPECT_EQ(D->windowTitle(), QStringLiteral("Source group editor - 1 source selected"));
    D->SourceOrientationAzimuthQzrSpinEdit->SetValue(25);
  });
  EXPECT_DOUBLE_EQ(Point(1)->Azimuth, Before);
  for (int r = 1; r < G->rowCount(); ++r)
    EXPECT_LT(G->item(r - 1, 0)->text().toInt(), G->item(r, 0)->text().toInt());
  EXPECT_FALSE(Dlg->EditingSourceReceiver);
  EXPECT_TRUE(Dlg->Action(QStringLiteral("EditSourceReceiverAction"))->isEnabled());
  EXPECT_EQ(Dlg->SourceMacroDlg, nullptr);
}

TEST_F(SourceGroupDialogsTest, AimingWithoutReceiversKeepsTheAngleFields) {
  while (ReceiverList->GetCount() > 0) ReceiverList->DeleteIdx(0);
  TSourceMacroDlg D(Dlg);
  D.OrientationRadioGroup->button(2)->click();
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].Msg, "Cannot aim at a receiver point - no receivers defined!");
  EXPECT_EQ(D.OrientationRadioGroup->checkedId(), 0);
  EXPECT_FALSE(D.AnglePanel->isHidden());
  EXPECT_TRUE(D.ReceiverComboBox->isHidden());
}

TEST_F(SourceGroupDialogsTest, GroupEditorNeedsSourcesAndTheSourceList) {
  Dlg->ActivateGrid(Dlg->ReceiverAdvStringGrid);
  Dlg->RunSourceMacro();
  ASSERT_FALSE(Rec->Signals.empty());
  EXPECT_EQ(Rec->Signals.back().Text, "Source list must be selected in order to run macro!");
  while (SourceList->GetCount() > 0) SourceList->DeleteIdx(0);
  Dlg->RunSourceMacro();
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].Msg, "No sources defined - nothing to do for the source macro");
}

// The tool-bar button of an action, as the user clicks it.
void ClickToolButton(TSourceListDlg* Dlg, const char* ActionName) {
  QToolBar* Bar = Dlg->findChild<QToolBar*>();
  ASSERT_NE(Bar, nullptr);
  QWidget* Button = Bar->widgetForAction(Dlg->Action(QString::fromLatin1(ActionName)));
  ASSERT_NE(Button, nullptr);
  QTest::mouseClick(Button, Qt::LeftButton);
}

// All commands but the single toggle are on when the window opens; while the Haas dialog or the
// group editor is open the list does not close, says why and brings the dialog forward.
TEST_F(SourceGroupDialogsTest, CommandsOnAtOpeningAndTheListStaysWhileItsDialogsAreOpen) {
  for (const char* Name : {"CalclateHAASAction", "ArrayOfPointOrArraySourcesAction", "SourceMacroAction",
                           "NewPointSourceAction", "ImportMultipleArraySourcesInXMLAction"})
    EXPECT_TRUE(Dlg->Action(QString::fromLatin1(Name))->isEnabled()) << Name;
  EXPECT_FALSE(Dlg->Action(QStringLiteral("ToggleSourceONOFFAction"))->isEnabled());

  struct {
    const char* Action;
    const char* Refusal;
  } const Cases[] = {{"CalclateHAASAction", "Source list can not close before closing Haas dialog!"},
                     {"SourceMacroAction", "Source list can not close before closing the source group editor!"}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Action);
    Rec->Messages.clear();
    Rec->Answers = {mrOk, mrNo};  // the refusal; then the dialog's own question, declined
    Dlg->ActivateGrid(Dlg->SourceAdvStringGrid);
    bool Refused = false, InFront = false;
    // As soon as the dialog is up, the list window is closed as its close button does.
    std::function<void()> WhenOpen = [this, &Refused, &InFront, &WhenOpen] {
      QWidget* Open = QApplication::activeModalWidget();
      if (Open == nullptr) {
        QTimer::singleShot(10, WhenOpen);
        return;
      }
      Refused = !Dlg->close();
      QApplication::processEvents();
      InFront = Open->isVisible() && QApplication::activeWindow() == Open;
      Open->close();
    };
    QTimer::singleShot(0, WhenOpen);
    ClickToolButton(Dlg, C.Action);
    Settle();
    EXPECT_TRUE(Refused);
    EXPECT_TRUE(InFront);
    ASSERT_NE(Dlg, nullptr);
    EXPECT_TRUE(Dlg->isVisible());
    ASSERT_GE(Rec->Messages.size(), 1u);
    EXPECT_EQ(Rec->Messages[0].Msg, C.Refusal);
    EXPECT_EQ(Rec->Messages[0].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(Dlg->HAASForm, nullptr);
    EXPECT_EQ(Dlg->SourceMacroDlg, nullptr);
  }
  // With the dialogs gone the window closes.
  EXPECT_TRUE(Dlg->close());
}

// The group editor's directivity buttons: the balloon of the chosen file (one window per file),
// a message for a file that is gone, and the viewer for files other than native records.
TEST_F(SourceGroupDialogsTest, GroupEditorShowsTheBalloonAndOpensTheViewerOfTheChosenFile) {
  testing::TTempFolder Folder{"telvo-groupdir"};
  fs::copy_file(std::string(TELVO_EXAMPLES) + "/DirFiles/Speaker.So8", Folder / "Speaker.So8");
  testing::WriteBinaryFile(Folder / "Box.CF1", std::vector<uint8_t>(33792, 0));
  SetupStrings.DirectivityDirectory = Folder.Path();
  std::vector<std::string> Viewed;
  const TClfViewerOpener Previous = SetClfViewerOpener([&Viewed](const std::string& File) {
    Viewed.push_back(File);
    return false;  // no viewer installed
  });
  {
    TSourceMacroDlg D(Dlg);
    D.show();
    QApplication::processEvents();
    // The directivity buttons are in the first category, which opens on its header.
    QTest::mouseClick(D.CategoryButtons[0], Qt::LeftButton);
    ASSERT_TRUE(D.ShowDirec3dButton->isVisible());
    const auto Choose = [&D](const char* File) {
      D.SourceTypeComboBox->setCurrentIndex(D.SourceTypeComboBox->findText(QString::fromLatin1(File)));
    };
    EXPECT_FALSE(D.ShowDirec3dButton->isEnabled()) << "no file chosen";
    Choose("Speaker.So8");
    EXPECT_TRUE(D.OpenCLFViewerButton->isHidden()) << "no viewer for a native record";
    QTest::mouseClick(D.ShowDirec3dButton, Qt::LeftButton);
    QTest::mouseClick(D.ShowDirec3dButton, Qt::LeftButton);
    std::vector<T_3DDirectivityForm*> Balloons;
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* F = qobject_cast<T_3DDirectivityForm*>(W)) Balloons.push_back(F);
    ASSERT_EQ(Balloons.size(), 1u);
    EXPECT_TRUE(Balloons[0]->windowTitle().startsWith(QStringLiteral("Speaker.So8 at ")));
    Shot(&D, "source-group-editor-directivity.png");

    Choose("Box.CF1");
    EXPECT_FALSE(D.OpenCLFViewerButton->isHidden());
    QTest::mouseClick(D.OpenCLFViewerButton, Qt::LeftButton);
    ASSERT_EQ(Viewed.size(), 1u);
    EXPECT_EQ(Viewed[0], Folder / "Box.CF1");
    ASSERT_EQ(Rec->Messages.size(), 1u);
    EXPECT_EQ(Rec->Messages[0].Msg.rfind("Unable to open viewer program for Common Loudspeaker Format!", 0), 0u);

    fs::remove(Folder / "Speaker.So8");
    Choose("Speaker.So8");
    Rec->Messages.clear();
    QTest::mouseClick(D.ShowDirec3dButton, Qt::LeftButton);
    ASSERT_EQ(Rec->Messages.size(), 1u);
    EXPECT_EQ(Rec->Messages[0].Msg, "Directivity file not found:" + Folder.Path() + "/Speaker.So8");
    Rec->Answers = {mrNo};
    D.close();
  }
  SetClfViewerOpener(Previous);
  Settle();
}

}  // namespace
}  // namespace telvo
