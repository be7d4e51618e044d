// The source and receiver list window with its 3-D view and editors, on a copy of an example
// room: items made by typing and by Ctrl + click on the view's grid, copied, switched, deleted,
// and the list files read back; the editors' questions on closing; and pictures of the windows
// (written to $TELVO_SHOT_DIR when it is set).

#include "core/ui/UiHelpers.h"
#include "sources/ui/SourceListDlg.h"
#include "sources/ui/tests/SourceListTestFixture.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTableWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assignment/RoomAssigner.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "room/RoomData.h"
#include "sources/SourceKinds.h"
#include "core/ui/QzrSpinEdit.h"
#include "core/ui/SelectionDialogs.h"
#include "core/ui/tests/UiTestSupport.h"
#include "gridmaps/ui/DirectSoundWindow.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "room/AcousticHelpers.h"
#include "sources/SourceEditing.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "sources/ui/PointSourceEditDlg.h"
#include "calc/RayProcs.h"
#include "sources/CoordinateAlignment.h"
#include "sources/ui/DirectivityBalloonForm.h"
#include "sources/ui/GetXYZOffsetForm.h"
#include "sources/ui/ReceiverEditDlg.h"
#include "sources/ui/RelativeToPointAlignExpertForm.h"
#include "sources/ui/SelectSpectrumOrEqForm.h"
#include "sources/ui/SourceEditView.h"
#include "testsupport/TestSupport.h"
#include "views/SourceEditGrid.h"
#include "views/ui/SourcesEdit.h"

namespace telvo {
namespace {

TEST_F(SourceListDlgTest, CreateCopyToggleAndDeleteThenReadTheListsBack) {
  const int Sources = SourceList->GetCount(), Receivers = ReceiverList->GetCount();
  ASSERT_GE(Sources, 2);
  EXPECT_EQ(Dlg->SourceAdvStringGrid->rowCount(), Sources);
  EXPECT_EQ(Dlg->ReceiverAdvStringGrid->rowCount(), Receivers);
  EXPECT_DOUBLE_EQ(Dlg->MinSpectrum, Dlg->MaxSpectrum - 40);
  ASSERT_NE(Dlg->EditView(), nullptr);

  // A new point source, placed by typing; the .3DMatrix file makes the question show.
  MakeFile(TFiles::_3DMatrix, 0);
  MakeFile(TFiles::His, 1);  // another source's file: not counted for a new source
  Dlg->NewPointSource();
  TPointSourceEditDlg* P = PointEditor();
  ASSERT_NE(P, nullptr);
  EXPECT_TRUE(Dlg->EditingSourceReceiver);
  const int32_t New = P->ItemNumber();
  Type(P->DescriptionAdvEdit, QStringLiteral("Typed"));
  Type(P->PositionFields[0], QStringLiteral("7"));
  Type(P->PositionFields[2], QStringLiteral("2"));
  EXPECT_EQ(Dlg->EditView()->View().EditSourceReceiverType, TSourceReceiverTypes::Point);
  Rec->Answers = {mrYes};
  CloseEditor();
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_NE(Rec->Messages[0].Msg.find("Save new source: " + std::to_string(New) + "?"), std::string::npos);
  EXPECT_EQ(Rec->Messages[0].Msg.find("2 "), std::string::npos);  // one file counted
  EXPECT_FALSE(Dlg->EditingSourceReceiver);
  auto* Made = dynamic_cast<TPointSourceObj*>(SourceList->GetItemWithThisNumber(New));
  ASSERT_NE(Made, nullptr);
  EXPECT_EQ(Made->Description, "Typed");
  EXPECT_DOUBLE_EQ(Made->AbsPosition.x, 7);
  EXPECT_DOUBLE_EQ(Made->AbsPosition.z, 2);
  EXPECT_EQ(Dlg->SourceAdvStringGrid->rowCount(), Sources + 1);

  // A new receiver, placed by Ctrl + click on the view's grid: no multi-point results, no question.
  Rec->Messages.clear();
  Dlg->NewReceiver();
  TReceiverEditDlg* R = ReceiverEditor();
  ASSERT_NE(R, nullptr);
  T_3DSourcesEdit& V = Dlg->EditView()->View();
  V.resize(720, 540);
  V.show();
  V.Repaint();
  (void)V.Picture();
  QPoint Out;
  for (int y = 2; y < V.height() && Out.isNull(); y += 7)
    for (int x = 2; x < V.width(); x += 7)
      if (!PointInOuterSquare(V.OuterSquare, x, y)) {
        Out = QPoint(x, y);
        break;
      }
  ASSERT_FALSE(Out.isNull());
  const int Updates = R->PositionUpdates;
  QTest::mouseClick(&V, Qt::LeftButton, Qt::ControlModifier, Out);
  EXPECT_EQ(R->PositionUpdates, Updates + 1);
  const TPt3D Placed = V.ReceiverEditDrawInfo.RelPosition;
  const int32_t NewReceiver = R->ItemNumber();
  CloseEditor();
  EXPECT_TRUE(Rec->Messages.empty());
  auto* MadeR = dynamic_cast<TReceiverPositionObj*>(ReceiverList->GetItemWithThisNumber(NewReceiver));
  ASSERT_NE(MadeR, nullptr);
  EXPECT_NEAR(MadeR->GetRelPosition().x, Placed.x, 0.01);
  EXPECT_NEAR(MadeR->GetRelPosition().y, Placed.y, 0.01);
  EXPECT_EQ(Dlg->ReceiverAdvStringGrid->rowCount(), Receivers + 1);

  // A copy takes the lowest free number and is off in every job.
  int32_t Free = 0;
  SourceList->GetUserNumberToAdd(Free);
  SourceList->Source(0)->Active.fill(true);
  SelectSource(SourceList->GetUserNo(0));
  Dlg->CopySourceReceiver();
  ASSERT_NE(PointEditor(), nullptr);
  EXPECT_EQ(PointEditor()->ItemNumber(), Free);
  CloseEditor();
  const TAbstractSourceObj* Copy = dynamic_cast<TAbstractSourceObj*>(SourceList->GetItemWithThisNumber(Free));
  ASSERT_NE(Copy, nullptr);
  for (int j = 1; j <= MaxJobs; ++j) ASSERT_FALSE(Copy->Active[static_cast<std::size_t>(j)]) << j;

  // The toggle switches the current source in the room's current job.
  const int32_t Job = RoomSetup->CurrentJob > 0 ? RoomSetup->CurrentJob : 1;
  RoomSetup->CurrentJob = Job;
  SelectSource(Free);
  Dlg->ToggleSourceONOFF(false);
  EXPECT_TRUE(Copy->Active[static_cast<std::size_t>(Job)]);

  // What the window saved reads back.
  TSourceList ReadS;
  ReadS.Read();
  TReceiverList ReadR;
  ReadR.Read();
  ASSERT_EQ(ReadS.GetCount(), Sources + 2);
  EXPECT_EQ(ReadR.GetCount(), Receivers + 1);
  EXPECT_EQ(ReadS.GetItemWithThisNumber(New)->Description, "Typed");
  const auto* ReadCopy = dynamic_cast<TAbstractSourceObj*>(ReadS.GetItemWithThisNumber(Free));
  ASSERT_NE(ReadCopy, nullptr);
  EXPECT_TRUE(ReadCopy->Active[static_cast<std::size_t>(Job)]);
  EXPECT_FALSE(ReadCopy->Active[static_cast<std::size_t>(Job == 1 ? 2 : 1)]);

  // The last of several rows deleted: the row above becomes current.
  const int Rows = Dlg->SourceAdvStringGrid->rowCount();
  Dlg->SourceAdvStringGrid->setCurrentCell(Rows - 1, 0);
  Dlg->ActivateGrid(Dlg->SourceAdvStringGrid);
  const int32_t Above = Dlg->SourceAdvStringGrid->item(Rows - 2, 0)->text().toInt();
  Rec->Answers = {mrYes};
  Dlg->DeleteSourceReceiver();
  EXPECT_EQ(Dlg->SourceAdvStringGrid->rowCount(), Rows - 1);
  EXPECT_EQ(Dlg->SourceAdvStringGrid->currentRow(), Rows - 2);
  EXPECT_EQ(V.FSelectedSource, Above);

  TSourceList AfterDelete;
  AfterDelete.Read();
  EXPECT_EQ(AfterDelete.GetCount(), Sources + 1);

  // Down to the only source, then that one: the view is told 0.
  while (SourceList->GetCount() > 1) {
    Dlg->SourceAdvStringGrid->setCurrentCell(0, 0);
    Rec->Answers = {mrYes};
    Dlg->DeleteSourceReceiver();
  }
  V.FSelectedSource = 99;
  Rec->Answers = {mrYes};
  Dlg->DeleteSourceReceiver();
  EXPECT_EQ(SourceList->GetCount(), 0);
  EXPECT_EQ(V.FSelectedSource, 0);
  Rec->Signals.clear();
  Dlg->DeleteSourceReceiver();
  ASSERT_EQ(Rec->Signals.size(), 1u);
  EXPECT_EQ(Rec->Signals[0].Text, "No sources to delete!");
}

TEST_F(SourceListDlgTest, ItemCommandsFromTheViewUseTheItemCode) {
  ASSERT_GE(ReceiverList->GetCount(), 2);
  // Code 21: the receiver at list index 1, copied (its question is answered No).
  Rec->Answers = {mrNo};
  MakeFile(TFiles::MPtEx, 1);
  emit Dlg->EditView()->View().SourceReceiverAction(1, 21);
  EXPECT_EQ(Dlg->ActiveGrid(), Dlg->ReceiverAdvStringGrid);
  EXPECT_EQ(Dlg->ReceiverAdvStringGrid->item(Dlg->ReceiverAdvStringGrid->currentRow(), 0)->text().toInt(),
            ReceiverList->GetUserNo(1));
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_NE(Rec->Messages[0].Msg.find("Add copy of receiver " + std::to_string(ReceiverList->GetUserNo(1)) + "?"),
            std::string::npos);
  EXPECT_FALSE(Dlg->EditingSourceReceiver);  // declined: back to browsing
  // Code 10 edits the source at list index 0.
  emit Dlg->EditView()->View().SourceReceiverAction(0, 10);
  ASSERT_NE(PointEditor(), nullptr);
  EXPECT_EQ(PointEditor()->ItemNumber(), SourceList->GetUserNo(0));
  CloseEditor();
  // An index without a row does nothing.
  Dlg->EditListItem(0, 500);
  EXPECT_EQ(Dlg->Editor(), nullptr);
}

TEST_F(SourceListDlgTest, NoMoreThan1000Sources) {
  int32_t n = 0;
  while (SourceList->GetCount() < MaxSources) {
    SourceList->GetUserNumberToAdd(n);
    SourceList->AddNumberedItem("", TNumberedItemObj::createNew<TPointSourceObj>(n));
  }
  Dlg->FillSourceGrid();
  SelectSource(1);
  Dlg->NewPointSource();
  Dlg->CopySourceReceiver();
  EXPECT_EQ(Dlg->Editor(), nullptr);
  ASSERT_EQ(Rec->Texts().size(), 2u);
  EXPECT_EQ(Rec->Texts()[0], "Can't add more than 1000 sources");
}

TEST_F(SourceListDlgTest, PointEditorQuestionsOnClosing) {
  auto* S = dynamic_cast<TPointSourceObj*>(SourceList->Source(0));
  ASSERT_NE(S, nullptr);
  const int32_t No = S->Number;
  MakeFile(TFiles::His, No);  // a calculation file of this source

  // Unchanged: the number comes back, nothing is asked, nothing stored.
  const int32_t Version = RoomSetup->SourceVersion;
  Dlg->EditListItem(0, 0);
  ASSERT_NE(PointEditor(), nullptr);
  CloseEditor();
  EXPECT_TRUE(Rec->Messages.empty());
  EXPECT_EQ(RoomSetup->SourceVersion, Version);

  // The description alone is stored without a question.
  Dlg->EditListItem(0, 0);
  Type(PointEditor()->DescriptionAdvEdit, QStringLiteral("Renamed"));
  CloseEditor();
  EXPECT_TRUE(Rec->Messages.empty());
  EXPECT_EQ(S->Description, "Renamed");
  EXPECT_EQ(RoomSetup->SourceVersion, Version + 1);

  // The gain asks over job results only: the calculation file is no reason to ask.
  Dlg->EditListItem(0, 0);
  PointEditor()->GaindBAdvSpinEdit->setValue(S->Gain + 3);
  CloseEditor();
  EXPECT_TRUE(Rec->Messages.empty());

  // A move asks over the calculation files too; declined, the source stays.
  const TPt3D Before = S->AbsPosition;
  Dlg->EditListItem(0, 0);
  Type(PointEditor()->PositionFields[1], QStringLiteral("3"));
  Rec->Answers = {mrNo};
  CloseEditor();
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_NE(Rec->Messages[0].Msg.find("Save modifications to source " + std::to_string(No) + "?"), std::string::npos);
  EXPECT_EQ(S->AbsPosition, Before);

  // Before SetData the editor refuses to close.
  auto* Bare = new TPointSourceEditDlg;
  EXPECT_FALSE(Bare->close());
  Bare->SetData(nullptr, nullptr, No, false, TconfOvrWriteFiles::confOnFileErase);
  EXPECT_TRUE(Bare->close());
  Settle();
}

TEST_F(SourceListDlgTest, PointEditorLevelsAndDirectSoundBands) {
  Dlg->EditListItem(0, 0);
  TPointSourceEditDlg* P = PointEditor();
  ASSERT_NE(P, nullptr);
  // A file that is not there: every band -99, the average over 8 bands.
  P->SourceTypeComboBox->addItem(QStringLiteral("Missing.So8"));
  P->SourceTypeComboBox->setCurrentIndex(P->SourceTypeComboBox->count() - 1);
  P->GaindBAdvSpinEdit->setValue(0);
  for (QDoubleSpinBox* E : P->Equalization) E->setValue(0);
  P->SourceTypeComboBoxExit();
  EXPECT_EQ(P->SoundPowerFile[3]->text(), QStringLiteral("-99.0"));
  EXPECT_NEAR(P->Levels.AverageSpl, P->Levels.SplOnAxis[1] + 0.0, 1.0);
  // "2 Octave" at 8000 Hz maps bands 7 and 8.
  T_3DSPL_Form* D = P->DirectPage;
  D->FrequencyComboBox->setCurrentIndex(7);
  D->FrequencyComboBoxClick();
  D->BandWidthComboBox->setCurrentIndex(1);
  D->BandWidthComboBoxClick();
  EXPECT_EQ(D->FirstMapBand, 7);
  EXPECT_EQ(D->LastMapBand, 8);
  // The page's text export is named after the source.
  std::string Proposed;
  D->SaveName = [&Proposed](const std::string& Name) {
    Proposed = Name;
    return std::string();
  };
  D->Action(QStringLiteral("ASCIIoutputallgridparameters1"))->trigger();
  EXPECT_EQ(Proposed, RoomBaseName + ".00001AllGridReceiversForSource" + std::to_string(P->ItemNumber()) + ".Txt");
  Rec->Answers = {mrYes};
  CloseEditor();
}

TEST_F(SourceListDlgTest, ReceiverEditorKeepsOrReportsNothing) {
  const auto* R = ReceiverList->Receiver(0);
  const int32_t No = R->Number;
  const TPt3D Before = R->AbsPosition;
  Dlg->EditListItem(1, 0);
  ASSERT_NE(ReceiverEditor(), nullptr);
  CloseEditor();
  EXPECT_TRUE(Rec->Messages.empty());
  EXPECT_EQ(Dlg->ReceiverAdvStringGrid->item(Dlg->ReceiverAdvStringGrid->currentRow(), 0)->text().toInt(), No);

  // Moved with multi-point results on disk, the question declined: the receiver stays.
  MakeFile(TFiles::MPtEx, 1);
  Dlg->EditListItem(1, 0);
  TReceiverEditDlg* E = ReceiverEditor();
  const int Updates = E->PositionUpdates;
  E->PositionPicked(1, TPt3D(Before.x + 1, Before.y + 1, Before.z));
  EXPECT_EQ(E->PositionUpdates, Updates + 1);
  EXPECT_NE(E->PositionFields[1]->palette().color(QPalette::Base), E->PositionFields[0]->palette().color(QPalette::Base));
  Rec->Answers = {mrNo};
  CloseEditor();
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(ReceiverList->Receiver(0)->AbsPosition, Before);
  EXPECT_EQ(Dlg->ReceiverAdvStringGrid->currentRow(), 0);

  // Group work lets a coordinate leave the room.
  auto* Free = new TReceiverEditDlg;
  Free->SetData(nullptr, nullptr, No, false);
  Free->DisableMinMaxCoords();
  Free->PositionFields[0]->SetValue(50000);
  EXPECT_DOUBLE_EQ(Free->PositionFields[0]->Value(), 50000);
  Rec->Answers = {mrNo};
  Free->close();
  Settle();
}

TEST_F(SourceListDlgTest, ClosingTheListClosesTheEditorThroughItsQuestion) {
  auto* S = SourceList->Source(0);
  Dlg->EditListItem(0, 0);
  Type(PointEditor()->DescriptionAdvEdit, QStringLiteral("Kept on close"));
  QPointer<T_3DSourceEditView> View = Dlg->EditView();
  Dlg->close();
  Settle();
  EXPECT_EQ(S->Description, "Kept on close");
  EXPECT_TRUE(View.isNull());
}

TEST_F(SourceListDlgTest, ViewWindowModesAndPictures) {
  T_3DSourceEditView* V = Dlg->EditView();
  // The view's menu: the moves, then the turns left, up, right, down, then the zooms.
  auto* Bar = V->findChild<QMenuBar*>();
  ASSERT_NE(Bar, nullptr);
  ASSERT_FALSE(Bar->actions().isEmpty());
  QStringList Items;
  for (const QAction* A : Bar->actions()[0]->menu()->actions()) Items << A->text();
  EXPECT_EQ(Items.mid(0, 10).join(", ").toStdString(),
            "Left, Right, Up, Down, Rotate Left, Rotate Up, Rotate Right, Rotate Down, Zoom Out, Zoom In");
  for (int i = 0; i < 4; ++i) V->ToggleInteriorExterior();
  EXPECT_EQ(V->ShowinteriorExteriorMode(), 0);
  V->ToggleInteriorExterior();
  EXPECT_EQ(V->ShowinteriorExteriorMode(), 1);
  V->ToggleInteriorExterior();
  V->ToggleInteriorExterior();
  V->ToggleInteriorExterior();
  if (LayerList == nullptr || LayerList->Count() == 0) {
    V->Action(QStringLiteral("Layers"))->setChecked(true);
    V->SetLayersClick();
    EXPECT_FALSE(V->Action(QStringLiteral("Layers"))->isChecked());
    EXPECT_EQ(Rec->Texts().back(), "No layers defined!");
  }
  V->Action(QStringLiteral("ModellingOptions"))->setChecked(true);
  V->EditDone();
  EXPECT_FALSE(V->Action(QStringLiteral("ModellingOptions"))->isChecked());

  V->resize(1000, 420);
  V->show();
  Dlg->SourceAdvStringGrid->setCurrentCell(0, 0);
  Dlg->ActivateGrid(Dlg->SourceAdvStringGrid);
  V->SelectEditSource(SourceList->GetUserNo(0));
  QApplication::processEvents();
  Shot(V, "edit-view.png");
  Shot(Dlg, "source-list.png");
  Dlg->EditListItem(0, 0);
  PointEditor()->resize(900, 470);
  PointEditor()->show();
  QApplication::processEvents();
  Shot(PointEditor(), "point-source-editor.png");
  Shot(V, "edit-view-point-source.png");
  CloseEditor();
  Dlg->EditListItem(1, 0);
  ReceiverEditor()->show();
  QApplication::processEvents();
  Shot(ReceiverEditor(), "receiver-editor.png");
  CloseEditor();
}

}  // namespace
}  // namespace telvo

namespace telvo {
namespace {

TEST_F(SourceListDlgTest, OneListInTheMainAreaBelowItsView) {
  Dlg->close();
  Settle();
  QMdiArea Area;
  Area.resize(1100, 820);
  Area.show();
  TSourceListDlg* First = OpenSourceListDlg(&Area);
  EXPECT_EQ(OpenSourceListDlg(&Area), First);
  QApplication::processEvents();
  const QRect List = FrameOf(First)->geometry(), View = FrameOf(First->EditView())->geometry();
  EXPECT_EQ(View.top(), 0);
  EXPECT_EQ(View.width(), Area.viewport()->width());
  EXPECT_LE(View.bottom(), List.top());
  EXPECT_NEAR(List.bottom(), Area.viewport()->height() - 2, 1);
  First->SourceAdvStringGrid->setCurrentCell(1, 0);
  First->ActivateGrid(First->SourceAdvStringGrid);
  First->EditListItem(1, 0);
  QApplication::processEvents();
  Shot(&Area, "list-view-and-receiver-editor.png");
  FrameOf(First)->close();
  Settle();
  EXPECT_TRUE(Area.subWindowList().isEmpty());
}

// In the main window's area the editors' keys act only in the editor that has the focus: Enter
// in the list window or in the 3-D view leaves the receiver editor open, Enter in its description
// closes it; the point editor's Alt+Z does nothing from the list window.
TEST_F(SourceListDlgTest, EditorKeysActOnlyInTheEditor) {
  Dlg->close();
  Settle();
  QMdiArea Area;
  Area.resize(1100, 820);
  Area.show();
  QApplication::setActiveWindow(&Area);
  TSourceListDlg* List = OpenSourceListDlg(&Area);
  QApplication::processEvents();
  List->ReceiverAdvStringGrid->setCurrentCell(0, 0);
  List->ActivateGrid(List->ReceiverAdvStringGrid);
  List->EditListItem(1, 0);
  QApplication::processEvents();
  QPointer<TSourceItemEditor> Editor = List->Editor();
  ASSERT_NE(dynamic_cast<TReceiverEditDlg*>(Editor.data()), nullptr);
  Area.setActiveSubWindow(qobject_cast<QMdiSubWindow*>(FrameOf(List)));
  List->SourceAdvStringGrid->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(List->SourceAdvStringGrid->hasFocus());
  QTest::keyClick(List->SourceAdvStringGrid, Qt::Key_Return);
  QTest::qWait(300);  // a button's key clicks it after a short press
  Settle();
  ASSERT_FALSE(Editor.isNull());
  EXPECT_EQ(List->Editor(), Editor.data());
  {
    QWidget* V = &List->EditView()->View();
    V->setFocusPolicy(Qt::StrongFocus);
    V->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(V->hasFocus());
    QTest::keyClick(V, Qt::Key_Return);
    QTest::qWait(300);
    Settle();
    ASSERT_FALSE(Editor.isNull());
  }
  auto* Receiver = dynamic_cast<TReceiverEditDlg*>(Editor.data());
  Receiver->DescriptionAdvEdit->setFocus();
  QApplication::processEvents();
  QTest::keyClick(Receiver->DescriptionAdvEdit, Qt::Key_Return);
  QTest::qWait(300);
  Settle();
  EXPECT_TRUE(Editor.isNull());
  EXPECT_EQ(List->Editor(), nullptr);

  // The point editor's "Align X, Y or Z" (Alt+Z) from the list window: no question shows.
  List->SourceAdvStringGrid->setCurrentCell(0, 0);
  List->ActivateGrid(List->SourceAdvStringGrid);
  List->EditListItem(0, 0);
  QApplication::processEvents();
  ASSERT_NE(dynamic_cast<TPointSourceEditDlg*>(List->Editor()), nullptr);
  List->SourceAdvStringGrid->setFocus();
  QApplication::processEvents();
  Rec->Messages.clear();
  bool Opened = false;
  QTimer::singleShot(0, [&Opened] {
    if (QWidget* M = QApplication::activeModalWidget()) {
      Opened = true;
      M->close();
    }
  });
  QTest::keyClick(List->SourceAdvStringGrid, Qt::Key_Z, Qt::AltModifier);
  QTest::qWait(300);
  Settle();
  EXPECT_FALSE(Opened);
  EXPECT_TRUE(Rec->Messages.empty());
  // The same key in the editor opens its alignment.
  auto* Point = dynamic_cast<TPointSourceEditDlg*>(List->Editor());
  Point->DescriptionAdvEdit->setFocus();
  QApplication::processEvents();
  QTimer::singleShot(200, [&Opened] {
    if (QWidget* M = QApplication::activeModalWidget()) {
      Opened = true;
      M->close();
    }
  });
  QTest::keyClick(Point->DescriptionAdvEdit, Qt::Key_Z, Qt::AltModifier);
  QTest::qWait(400);
  Settle();
  EXPECT_TRUE(Opened || !Rec->Messages.empty());
  FrameOf(List)->close();
  Settle();
}

// "Layers" in the 3-D view's menu opens the layer window as a child of the main window's area at
// the view's top, right-aligned with the view that takes the whole width; unticking every layer
// switches "Layers" off; the window goes with the view.
TEST_F(SourceListDlgTest, LayerWindowIsAChildWindowBesideTheView) {
  ASSERT_NE(LayerList, nullptr);
  ASSERT_GT(LayerList->Count(), 0);
  Dlg->close();
  Settle();
  QMdiArea Area;
  Area.resize(1100, 820);
  Area.show();
  TSourceListDlg* List = OpenSourceListDlg(&Area);
  QApplication::processEvents();
  T_3DSourceEditView* V = List->EditView();
  QAction* Layers = V->Action(QStringLiteral("Layers"));
  Layers->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(Layers->isChecked());
  QPointer<TSelectionsAdvGridForm> Form = V->SelectionsAdvGridForm();
  ASSERT_FALSE(Form.isNull());
  EXPECT_EQ(Form->windowTitle(), "Select active layers");
  auto* Frame = qobject_cast<QMdiSubWindow*>(Form->parentWidget());
  ASSERT_NE(Frame, nullptr);
  EXPECT_TRUE(Area.subWindowList().contains(Frame));
  const QRect ViewFrame = FrameOf(V)->geometry();
  EXPECT_EQ(Frame->geometry().top(), ViewFrame.top());
  EXPECT_EQ(Frame->geometry().right(), ViewFrame.right());
  EXPECT_EQ(Form->Grid->rowCount(), LayerList->Count());
  Shot(&Area, "edit-view-layers.png");

  for (int r = 0; r < Form->Grid->rowCount(); ++r) Form->Grid->item(r, 1)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(Layers->isChecked());
  for (int r = 0; r < Form->Grid->rowCount(); ++r) Form->Grid->item(r, 1)->setCheckState(Qt::Checked);
  Layers->trigger();
  Settle();
  EXPECT_TRUE(Form.isNull());
  Layers->trigger();
  Settle();
  Form = V->SelectionsAdvGridForm();
  ASSERT_FALSE(Form.isNull());
  FrameOf(V)->close();
  Settle();
  EXPECT_TRUE(Form.isNull());
  FrameOf(List)->close();
  Settle();
  EXPECT_TRUE(Area.subWindowList().isEmpty());
}

// The descriptions take what the other columns leave, and never less than 188 pixels in the source
// list (which then scrolls sideways) or the X column's width in the receiver list.
TEST_F(SourceListDlgTest, DescriptionColumnsTakeTheRestOnResize) {
  QTableWidget* S = Dlg->SourceAdvStringGrid;
  QTableWidget* R = Dlg->ReceiverAdvStringGrid;
  const auto Left = [](QTableWidget* G) {
    int Others = 0;
    for (int c : {0, 2, 3, 4}) Others += G->columnWidth(c);
    return G->width() - 2 * G->frameWidth() - Others - G->verticalScrollBar()->sizeHint().width();
  };
  for (int Width : {1400, 1000, 520}) {
    Dlg->resize(Width, 380);
    QApplication::processEvents();
    EXPECT_EQ(S->columnWidth(1), std::max(188, Left(S) / 2 - 2)) << Width;
    EXPECT_EQ(S->columnWidth(5), S->columnWidth(1)) << Width;
    EXPECT_EQ(R->columnWidth(1), std::max(R->columnWidth(2), Left(R) - 5)) << Width;
  }
  EXPECT_EQ(S->columnWidth(1), 188);
  EXPECT_TRUE(S->horizontalScrollBar()->maximum() > 0);
}

// With more rows than the grid shows, the active grid (thicker frame) scrolls down but not
// sideways: the description columns leave room for the vertical scroll bar inside the frame.
TEST_F(SourceListDlgTest, LongListsScrollDownButNotSideways) {
  for (int i = 0; i < 30; ++i) {
    auto R = std::make_unique<TReceiverPositionObj>();
    R->Assign(*ReceiverList->Receiver(0));
    R->Number = 100 + i;
    // The name is read before the item moves into the list.
    const std::string ReceiverName = R->Description;
    ReceiverList->AddNumberedItem(ReceiverName, std::move(R));
    auto S = std::make_unique<TPointSourceObj>();
    S->Assign(*SourceList->Source(0));
    S->Number = 100 + i;
    const std::string SourceName = S->Description;
    SourceList->AddNumberedItem(SourceName, std::move(S));
  }
  Dlg->FillSourceGrid();
  Dlg->FillReceiverGrid();
  for (QTableWidget* G : {Dlg->ReceiverAdvStringGrid, Dlg->SourceAdvStringGrid}) {
    QTest::mouseClick(G->viewport(), Qt::LeftButton, {}, G->visualItemRect(G->item(0, 2)).center());
    for (int Width : {1400, 1000}) {
      Dlg->resize(Width, 380);
      QApplication::processEvents();
      EXPECT_TRUE(G->verticalScrollBar()->isVisible()) << Width;
      EXPECT_EQ(G->horizontalScrollBar()->maximum(), 0) << Width;
    }
  }
}

// Every caption of both lists' headers is shown whole ("Sound power" was cut at its design width).
TEST_F(SourceListDlgTest, HeadersShowTheirWholeCaptions) {
  for (QTableWidget* G : {Dlg->SourceAdvStringGrid, Dlg->ReceiverAdvStringGrid}) {
    QHeaderView* H = G->horizontalHeader();
    for (int c = 0; c < G->columnCount(); ++c) {
      if (H->sectionResizeMode(c) == QHeaderView::Stretch) continue;
      EXPECT_GE(G->columnWidth(c), H->sectionSizeHint(c)) << G->horizontalHeaderItem(c)->text().toStdString();
    }
  }
}

// A click on a heading sorts that column by its numbers, descending first and reversed by the
// next click; a copy made and closed afterwards (the grid is filled anew) keeps the order.
TEST_F(SourceListDlgTest, HeadingClicksSortByNumbersAndTheSortStays) {
  ASSERT_GE(SourceList->GetCount(), 2);
  // Gains whose text order differs from their number order ("2" after "10").
  const double Gains[] = {2, 10, -5};
  for (int i = 0; i < SourceList->GetCount(); ++i) SourceList->Source(i)->Gain = Gains[i % 3];
  Dlg->FillSourceGrid();
  QTableWidget* G = Dlg->SourceAdvStringGrid;
  const auto Column = [G](int c) {
    std::vector<double> V;
    for (int r = 0; r < G->rowCount(); ++r) V.push_back(G->item(r, c)->text().toDouble());
    return V;
  };
  const auto ClickHeading = [G](int c) {
    QHeaderView* H = G->horizontalHeader();
    QTest::mouseClick(H->viewport(), Qt::LeftButton, {},
                      QPoint(H->sectionViewportPosition(c) + H->sectionSize(c) / 2, H->height() / 2));
    QApplication::processEvents();
  };
  const auto Sorted = [](std::vector<double> V, bool Descending) {
    std::stable_sort(V.begin(), V.end());
    if (Descending) std::reverse(V.begin(), V.end());
    return V;
  };
  // List order until a heading is clicked.
  EXPECT_EQ(Column(0), Sorted(Column(0), false));
  ClickHeading(2);
  EXPECT_EQ(Column(2), Sorted(Column(2), true));
  ClickHeading(2);
  EXPECT_EQ(Column(2), Sorted(Column(2), false));
  ClickHeading(0);
  EXPECT_EQ(Column(0), Sorted(Column(0), true));

  // A copy of the first row's source: the grid is filled twice, the sort stays.
  G->setCurrentCell(0, 0);
  Dlg->ActivateGrid(G);
  Dlg->Action(QStringLiteral("CopySourceRecieverAction"))->trigger();
  ASSERT_NE(Dlg->Editor(), nullptr);
  EXPECT_EQ(Column(0), Sorted(Column(0), true));
  CloseEditor();
  EXPECT_EQ(G->rowCount(), SourceList->GetCount());
  EXPECT_EQ(Column(0), Sorted(Column(0), true));

  // The receivers sort by their coordinates as numbers.
  QTableWidget* R = Dlg->ReceiverAdvStringGrid;
  if (R->rowCount() >= 2) {
    QHeaderView* H = R->horizontalHeader();
    QTest::mouseClick(H->viewport(), Qt::LeftButton, {},
                      QPoint(H->sectionViewportPosition(2) + H->sectionSize(2) / 2, H->height() / 2));
    std::vector<double> X;
    for (int r = 0; r < R->rowCount(); ++r) X.push_back(R->item(r, 2)->text().toDouble());
    EXPECT_EQ(X, Sorted(X, true));
  }
}

// The spectrum and gain library lives in a directivity folder of the test's own.
class SourceEditorToolsTest : public SourceListDlgTest {
 protected:
  void SetUp() override {
    SourceListDlgTest::SetUp();
    fs::create_directory(Dir / "DirFiles");
    for (const auto& E : fs::directory_iterator(fs::path(TELVO_EXAMPLES) / "DirFiles"))
      fs::copy_file(E.path(), fs::path(Dir / "DirFiles") / E.path().filename());
    SetupStrings.DirectivityDirectory = Dir / "DirFiles";
  }
  std::string Library() const { return Dir / "DirFiles/Source_Spectrum_Gain.txt"; }
};

TEST_F(SourceEditorToolsTest, SpectrumDialogShowsEntriesAndPopulation) {
  {
    TSelectSpectrumOrEqForm F;
    ASSERT_EQ(F.ModalResult(), mrNone);
    EXPECT_TRUE(fs::exists(Library()));
    ASSERT_EQ(F.SpectrumEQAdvComboBox->count(), 7);
    EXPECT_EQ(F.SpectrumEQAdvComboBox->currentIndex(), 0);
    EXPECT_EQ(F.SpectrumEQAdvComboBox->itemText(4).left(6), QStringLiteral("GAIN: "));
    EXPECT_EQ(F.SpectrumAdvStringGrid->item(1, 1)->text(), QStringLiteral("45.00"));
    F.PopulationAdvSpinEdit->setValue(100);
    for (int b = 1; b <= 8; ++b) EXPECT_EQ(F.SpectrumAdvStringGrid->item(2, b)->text(), QStringLiteral("20.00"));
    EXPECT_EQ(F.SpectrumAdvStringGrid->item(3, 1)->text(), QStringLiteral("65.00"));
    EXPECT_FLOAT_EQ(F.dBToAdd(1), 65.0f);
    EXPECT_TRUE(F.IsSpectrum());
    F.SpectrumEQAdvComboBox->setCurrentIndex(5);
    EXPECT_EQ(F.SpectrumAdvStringGrid->item(1, 0)->text(), QStringLiteral("Gain"));
    EXPECT_FALSE(F.IsSpectrum());
    // Logarithmic steps of the population.
    F.PopulationAdvSpinEdit->setValue(1);
    F.PopulationAdvSpinEdit->stepBy(10);
    EXPECT_EQ(F.PopulationAdvSpinEdit->value(), 20);
    F.PopulationAdvSpinEdit->stepBy(-11);
    EXPECT_EQ(F.PopulationAdvSpinEdit->value(), 1);
    F.SpectrumEQAdvComboBox->setCurrentIndex(0);
    F.show();
    QApplication::processEvents();
    Shot(&F, "spectrum-dialog.png");
  }
  // Two backslashes break the comment's line.
  std::ofstream(Library(), std::ios::trunc) << "DESCRIPTION \"a\"\nCOMMENT \"one\\\\two\"\nTYPE GAIN\n1 2 3 4 5 6 7 8\n";
  TSelectSpectrumOrEqForm F;
  EXPECT_EQ(F.CommentAdvMemo->toPlainText(), QStringLiteral("one\ntwo"));
  // Reloading a broken file closes the shown dialog with Cancel.
  std::ofstream(Library(), std::ios::trunc) << "DESCRIPTION \"a\"\nCOMMENT \"\"\nTYPE GAIN\n1 2 3\n";
  Rec->Answers = {mrNo};
  OnNextModal<TSelectSpectrumOrEqForm>([](TSelectSpectrumOrEqForm* W) { W->ReloadFileAction->trigger(); });
  EXPECT_EQ(F.exec(), QDialog::Rejected);
  EXPECT_EQ(F.ModalResult(), mrCancel);
  ASSERT_FALSE(Rec->Messages.empty());
  EXPECT_NE(Rec->Messages.back().Msg.find("Error at line 4: 1 2 3"), std::string::npos);
  // Read on creation, the same file leaves the dialog unshown.
  TSelectSpectrumOrEqForm Broken;
  EXPECT_EQ(Broken.ModalResult(), mrCancel);
}

TEST_F(SourceEditorToolsTest, PointEditorAppliesSpectraAndGains) {
  Dlg->NewPointSource();
  TPointSourceEditDlg* P = PointEditor();
  ASSERT_NE(P, nullptr);
  ASSERT_EQ(P->SourceTypeComboBox->currentText(), QStringLiteral("Omni.So8"));
  ASSERT_NEAR(P->FilePower[3], 0.0f, 1e-4);
  // A spectrum on a flat file: straight into the EQ, through the reduced dialog.
  OnNextModal<TSelectSpectrumOrEqForm>([](TSelectSpectrumOrEqForm* W) {
    EXPECT_EQ(W->SpectrumAdvStringGrid->rowCount(), 2);
    EXPECT_FALSE(W->PopulationPanel->isVisible());
    W->accept();
  });
  P->BitBtn1->click();
  EXPECT_DOUBLE_EQ(P->Equalization[2]->value(), 65.3);
  EXPECT_TRUE(Rec->Messages.empty());
  // A gain over a set EQ: No adds it.
  OnNextModal<TSelectSpectrumOrEqForm>([](TSelectSpectrumOrEqForm* W) {
    W->SpectrumEQAdvComboBox->setCurrentIndex(4);
    W->accept();
  });
  Rec->Answers = {mrNo};
  P->BitBtn1->click();
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].Msg.rfind("Equalization is not Zero", 0), 0u);
  EXPECT_NEAR(P->Equalization[2]->value(), 69.5, 1e-9);
  // A spectrum over a loudspeaker file: Yes resets it to omni and the gain to 0.
  P->SourceTypeComboBox->setCurrentIndex(P->SourceTypeComboBox->findText(QStringLiteral("Speaker.So8")));
  P->SourceTypeComboBoxExit();
  P->GaindBAdvSpinEdit->setValue(5);
  OnNextModal<TSelectSpectrumOrEqForm>([](TSelectSpectrumOrEqForm* W) {
    W->SpectrumEQAdvComboBox->setCurrentIndex(1);
    W->accept();
  });
  Rec->Messages.clear();
  Rec->Answers = {mrYes};
  P->BitBtn1->click();
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].Msg.rfind("Assigning a spectrum", 0), 0u);
  EXPECT_EQ(P->SourceTypeComboBox->currentText(), QStringLiteral("Omni.So8"));
  EXPECT_DOUBLE_EQ(P->GaindBAdvSpinEdit->value(), 0);
  EXPECT_DOUBLE_EQ(P->Equalization[0]->value(), 48);
  Rec->Answers = {mrNo};
  CloseEditor();
}


// The example shoebox lowered to 3 m: floor at z = 0, ceiling at z = 3.
class AlignToSurfaceTest : public SourceListDlgTest {
 protected:
  std::string RoomName() const override { return "Shoebox"; }
  void PrepareRoom() override {
    std::ifstream In(Dir / "Shoebox.Par");
    std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    const auto At = Text.find("Const H 8");
    ASSERT_NE(At, std::string::npos);
    Text.replace(At, 9, "Const H 3");
    In.close();
    std::ofstream(Dir / "Shoebox.Par", std::ios::trunc) << Text;
    fs::remove(Dir / "Shoebox.Pck");
  }
};

TEST_F(AlignToSurfaceTest, OffsetsFromFloorAndCeiling) {
  ASSERT_NEAR(RoomData->RoomBoxMax.z - RoomData->RoomBoxMin.z, 3.0, 0.1);  // the box has a small margin
  const TRayGeometry G = TRayGeometry::FromRoomModel();
  const TPt3D P(5, 5, 2.0);
  struct TCase {
    int Axis;
    double Offset;
    TAxisAlignOutcome Outcome;
    double Coordinate;
  } Cases[] = {{2, 1.2, TAxisAlignOutcome::Aligned, 1.2},   {2, -0.5, TAxisAlignOutcome::Aligned, 2.5},
               {2, 0.0, TAxisAlignOutcome::Aligned, 0.0},   {2, 4.0, TAxisAlignOutcome::OutsideRoom, 0},
               {0, 1.0, TAxisAlignOutcome::Aligned, 1.0},   {1, -2.0, TAxisAlignOutcome::Aligned, 10.0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Offset);
    const TAxisAlignResult R = AlignCoordinateToSurface(G, RoomData->RoomBoxMin, RoomData->RoomBoxMax, P, C.Axis, C.Offset);
    EXPECT_EQ(R.Outcome, C.Outcome);
    if (C.Outcome == TAxisAlignOutcome::Aligned) {
      EXPECT_NEAR(R.Coordinate, C.Coordinate, 1e-6);
    }
  }
  EXPECT_EQ(AxisAlignmentError(TAxisAlignOutcome::OutsideRoom, 1, "source"), "Estimated Y-coordinate outside room!");
  EXPECT_EQ(AxisAlignmentError(TAxisAlignOutcome::NoSurface, 2, "receiver"),
            "No surface (with material assigned) was found below this receiver\r\n  - coordinate was not computed!");

  // Driven from the receiver editor.
  Dlg->EditListItem(1, 0);
  TReceiverEditDlg* E = ReceiverEditor();
  ASSERT_NE(E, nullptr);
  E->PositionFields[2]->SetValue(2.0);
  const double X = E->PositionFields[0]->Value();
  const auto Align = [E](double Offset) {
    OnNextModal<TGetXYZOffsetForm>([Offset](TGetXYZOffsetForm* F) {
      EXPECT_EQ(F->Axis(), 2);
      EXPECT_DOUBLE_EQ(F->Value(), 1.2);
      F->SetValue(Offset);
      F->accept();
    });
    E->Z_UtilButton->click();
  };
  Align(1.2);
  EXPECT_DOUBLE_EQ(E->PositionFields[2]->Value(), 1.2);
  E->PositionFields[2]->SetValue(2.0);
  Align(-0.5);
  EXPECT_DOUBLE_EQ(E->PositionFields[2]->Value(), 2.5);
  E->PositionFields[2]->SetValue(2.0);
  Align(4.0);
  EXPECT_DOUBLE_EQ(E->PositionFields[2]->Value(), 2.0);
  ASSERT_FALSE(Rec->Messages.empty());
  EXPECT_EQ(Rec->Messages.back().Msg, "Estimated Z-coordinate outside room!");
  EXPECT_EQ(Rec->Messages.back().DlgType, TMsgDlgType::mtError);
  EXPECT_DOUBLE_EQ(E->PositionFields[0]->Value(), X);
  OnNextModal<TGetXYZOffsetForm>([this](TGetXYZOffsetForm* F) {
    F->SetAxis(0);
    Shot(F, "offset-dialog.png");
    F->accept();
  });
  E->Z_UtilButton->click();
  Rec->Answers = {mrNo};
  CloseEditor();
  // The point source editor runs the same command.
  Dlg->EditListItem(0, 0);
  ASSERT_NE(PointEditor(), nullptr);
  PointEditor()->PositionFields[2]->SetValue(2.0);
  OnNextModal<TGetXYZOffsetForm>([](TGetXYZOffsetForm* F) { F->accept(); });
  PointEditor()->Z_UtilButton->click();
  EXPECT_DOUBLE_EQ(PointEditor()->PositionFields[2]->Value(), 1.2);
  Rec->Answers = {mrNo};
  CloseEditor();
}


// In the program the alignment window is a child window of the main window's area, like the
// editor that opens it, and goes when the editor goes.
TEST_F(SourceListDlgTest, TheAlignmentWindowIsAChildWindowOfTheMainArea) {
  QMainWindow Main;
  auto* Area = new QMdiArea;
  Main.setCentralWidget(Area);
  Main.resize(1400, 900);
  Main.show();
  auto* List = new TSourceListDlg(Area);
  ShowInMdiArea(Area, List);
  List->EditListItem(1, 0);
  auto* E = dynamic_cast<TReceiverEditDlg*>(List->Editor());
  ASSERT_NE(E, nullptr);
  QTest::mouseClick(E->AlignRelativeButton, Qt::LeftButton);
  const QPointer<TRelativeToPointAlignExpertForm> A = E->RelativeToPointAlignExpertForm;
  ASSERT_NE(A, nullptr);
  EXPECT_FALSE(A->isWindow());
  auto* Sub = qobject_cast<QMdiSubWindow*>(A->parentWidget());
  ASSERT_NE(Sub, nullptr);
  EXPECT_EQ(Sub->mdiArea(), Area);
  EXPECT_TRUE(Sub->isVisible());
  EXPECT_EQ(Area->activeSubWindow(), Sub);
  Rec->Answers = {mrNo};
  List->Editor()->close();
  Settle();
  EXPECT_TRUE(A.isNull());
  List->close();
  Settle();
}

TEST_F(SourceListDlgTest, AlignmentToAnotherSourceOrReceiver) {
  const TReceiverPositionObj* Self = ReceiverList->Receiver(0);
  const TPt3D Own = Self->AbsPosition;
  Dlg->EditListItem(1, 0);
  TReceiverEditDlg* E = ReceiverEditor();
  ASSERT_NE(E, nullptr);
  E->AlignRelativeButton->click();
  QPointer<TRelativeToPointAlignExpertForm> A = E->RelativeToPointAlignExpertForm;
  ASSERT_NE(A, nullptr);
  ASSERT_EQ(static_cast<int>(A->PositionList.size()), A->PositionAdvComboBox1->count());
  EXPECT_EQ(A->PositionList[static_cast<std::size_t>(A->PositionAdvComboBox1->currentIndex())].TypeString, "Receiver");
  EXPECT_TRUE(A->Polar());
  EXPECT_NE(A->PositionAdvComboBox1->currentText().indexOf(QStringLiteral("Receiver: ")), -1);
  // The item itself with zero Cartesian offsets stays where it is.
  A->SetPolar(false);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(E->PositionFields[static_cast<std::size_t>(i)]->Value(), RoundToUserUnits(i == 0 ? Own.x : i == 1 ? Own.y : Own.z), 1e-9);

  // Polar: 2 m towards azimuth 90 from the first source is 2 m along +y.
  A->SetPolar(true);
  A->PositionAdvComboBox1->setCurrentIndex(0);
  const TPositionInfo Ref = A->PositionList[0];
  A->AzimuthQzrSpinEdit->SetValue(90);
  A->ElevationQzrSpinEdit->SetValue(0);
  A->DistanceQzrSpinEdit->SetValue(2);
  A->SendAlignedPosition();
  EXPECT_NEAR(E->PositionFields[0]->Value(), Ref.Position.x, 1e-9);
  EXPECT_NEAR(E->PositionFields[1]->Value(), Ref.Position.y + 2, 1e-9);
  EXPECT_NEAR(E->PositionFields[2]->Value(), Ref.Position.z, 1e-9);
  // The Cartesian offsets reach the room box and no further.
  for (int i = 0; i < 3; ++i) {
    TQzrSpinEdit* F = A->CartesianFields[static_cast<std::size_t>(i)];
    const double R = i == 0 ? Ref.Position.x : i == 1 ? Ref.Position.y : Ref.Position.z;
    const double Lo = RoundToUserUnits(i == 0 ? RoomData->RoomBoxMin.x : i == 1 ? RoomData->RoomBoxMin.y : RoomData->RoomBoxMin.z);
    EXPECT_NEAR(F->MinValue(), Lo - R, 1e-9);
    EXPECT_DOUBLE_EQ(F->Value(), 0);
  }
  A->SetPolar(false);
  A->CartesianFields[0]->SetValue(-1e6);
  A->SendAlignedPosition();
  EXPECT_NEAR(E->PositionFields[0]->Value(), RoundToUserUnits(RoomData->RoomBoxMin.x), 1e-9);
  A->show();
  QApplication::processEvents();
  Shot(A, "alignment-window.png");
  Rec->Answers = {mrNo};
  CloseEditor();
  EXPECT_TRUE(A.isNull());  // closed with its editor

  // Only surface sources and no receivers: nothing to align to.
  TSourceList Surfaces;
  Surfaces.AddNumberedItem("Panel", TNumberedItemObj::createNew<TSurfaceSourceObj>(1));
  TReceiverList NoReceivers;
  TSourceList* KeptSources = SourceList;
  TReceiverList* KeptReceivers = ReceiverList;
  SourceList = &Surfaces;
  ReceiverList = &NoReceivers;
  Rec->Messages.clear();
  {
    TRelativeToPointAlignExpertForm Empty;
    QApplication::processEvents();
    EXPECT_EQ(Empty.PositionAdvComboBox1->count(), 0);
  }
  SourceList = KeptSources;
  ReceiverList = KeptReceivers;
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].Msg, NoAlignmentReferences);
}


TEST_F(SourceListDlgTest, PointEditorShowsTheBalloonOfItsFile) {
  Dlg->EditListItem(0, 0);
  TPointSourceEditDlg* P = PointEditor();
  ASSERT_NE(P, nullptr);
  P->SourceTypeComboBox->setCurrentIndex(P->SourceTypeComboBox->findText(QStringLiteral("Speaker.So8")));
  P->SourceTypeComboBoxExit();
  P->ShowDirec3dButton->click();
  QPointer<T_3DDirectivityForm> First;
  for (QWidget* W : QApplication::topLevelWidgets())
    if (auto* F = qobject_cast<T_3DDirectivityForm*>(W)) First = F;
  ASSERT_NE(First, nullptr);
  EXPECT_TRUE(First->windowTitle().startsWith(QStringLiteral("Speaker.So8 at ")));
  P->ShowDirec3dButton->click();
  int Count = 0;
  for (QWidget* W : QApplication::topLevelWidgets()) Count += qobject_cast<T_3DDirectivityForm*>(W) != nullptr;
  EXPECT_EQ(Count, 1);
  // A file that is not there.
  P->SourceTypeComboBox->addItem(QStringLiteral("Missing.So8"));
  P->SourceTypeComboBox->setCurrentIndex(P->SourceTypeComboBox->count() - 1);
  Rec->Messages.clear();
  P->ShowDirec3dButton->click();
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].Msg.rfind("Directivity file not found:", 0), 0u);
  Rec->Answers = {mrNo, mrNo};
  CloseEditor();
  if (First) First->close();
  Settle();
}

}  // namespace
}  // namespace telvo

namespace telvo {
namespace {

// The script export opens the file in the editor; the import appends; several XML files become
// array sources, placed inside the room box.
TEST_F(SourceListDlgTest, ScriptsAndArrayDocumentsFromTheListWindow) {
  std::vector<std::string> Started;
  const TProgramLauncher Previous =
      SetEditorLauncher([&Started](const std::vector<std::string>& Argv) {
        Started.push_back(Argv.size() > 1 ? Argv[1] : std::string());
        return true;
      });
  const int Sources = SourceList->GetCount(), Receivers = ReceiverList->GetCount();
  const std::string Script = Dir / "List.SouRecScript";
  Dlg->ExportScriptFile(Script);
  ASSERT_TRUE(fs::exists(Script));
  EXPECT_EQ(Started, std::vector<std::string>{Script});

  Rec->Answers = {mrYes, mrYes};  // append; erase the files
  Dlg->ImportScriptFile(Script);
  EXPECT_EQ(ReceiverList->GetCount(), 2 * Receivers);
  EXPECT_EQ(Dlg->ReceiverAdvStringGrid->rowCount(), 2 * Receivers);

  TArraySourceObj Array;
  Array.AbsPosition = TPt3D(-500, 1, 1);
  const std::string A = Dir / "A.xml", B = Dir / "B.xml";
  Array.XMLWriteNodeFile(A);
  Array.Description = "Second";
  Array.XMLWriteNodeFile(B);
  const int Before = SourceList->GetCount();
  Dlg->ImportArrayXmlFiles({A, B, Dir / "missing.xml"});
  ASSERT_EQ(SourceList->GetCount(), Before + 2);
  EXPECT_EQ(Dlg->SourceAdvStringGrid->rowCount(), Before + 2);
  int Arrays = 0;
  for (int i = 0; i < SourceList->GetCount(); ++i)
    if (const auto* S = dynamic_cast<const TArraySourceObj*>(SourceList->Source(i))) {
      ++Arrays;
      EXPECT_NEAR(S->AbsPosition.x, (RoomData->RoomBoxMin.x + RoomData->RoomBoxMax.x) / 2, 1e-9)
          << "outside the box: the middle of the box";
    }
  EXPECT_GE(Arrays, 2);
  EXPECT_GE(Sources, 1);
  SetEditorLauncher(Previous);
}

// A file that does not read as an array (broken, or with another root element) adds no source and
// writes nothing; a good one beside them is added.
TEST_F(SourceListDlgTest, ArrayDocumentsThatDoNotReadAddNoSource) {
  const int Before = SourceList->GetCount();
  const std::string ListFile = RoomBaseName + ".PcS";
  const std::vector<uint8_t> Saved = testing::ReadBinaryFile(ListFile);
  const std::string Broken = Dir / "Broken.xml", Other = Dir / "Other.xml", Good = Dir / "Good.xml";
  testing::WriteTextFile(Broken, R"(<ArraySource Description="Cut)");
  testing::WriteTextFile(Other, R"(<Loudspeaker Description="Not an array"/>)");
  Dlg->ImportArrayXmlFiles({Broken, Other});
  EXPECT_EQ(SourceList->GetCount(), Before);
  EXPECT_EQ(Dlg->SourceAdvStringGrid->rowCount(), Before);
  EXPECT_EQ(testing::ReadBinaryFile(ListFile), Saved) << "nothing written";
  ASSERT_EQ(Rec->Messages.size(), 2u) << "each file's reader says why";
  EXPECT_NE(Rec->Messages[0].Msg.find("unexpected error reading the array XML file"), std::string::npos);
  EXPECT_NE(Rec->Messages[1].Msg.find("holds no array source"), std::string::npos);

  TArraySourceObj Array;
  Array.Description = "Good";
  Array.XMLWriteNodeFile(Good);
  Dlg->ImportArrayXmlFiles({Broken, Good, Other});
  ASSERT_EQ(SourceList->GetCount(), Before + 1);
  TSourceList Back;
  Back.Read();
  ASSERT_EQ(Back.GetCount(), Before + 1);
  int Arrays = 0;
  for (int i = 0; i < Back.GetCount(); ++i)
    if (const auto* A = dynamic_cast<const TArraySourceObj*>(Back.Source(i))) {
      ++Arrays;
      EXPECT_EQ(A->Description, "Good");
    }
  EXPECT_EQ(Arrays, 1);
}

}  // namespace
}  // namespace telvo
