// Editing in the modeller's window off screen, through mouse events on the drawing area, the
// tables' cells and the window's actions: clicks with snapping, moving points and surfaces, zoom
// limits, the table edits and layer commands, the surface tools with the number dialog, the
// background picture's fitting, scaling and lightening, and a new user's room from a picture to
// Telvo.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assignment/RoomAssigner.h"
#include "core/MessageDlg.h"
#include "core/ui/GetFloatForm.h"
#include "core/ui/UiHelpers.h"
#include "core/ui/tests/UiTestSupport.h"
#include "formvale/KsxFile.h"
#include "formvale/ModellerTexts.h"
#include "formvale/tests/RoomMeasures.h"
#include "formvale/tests/TestModels.h"
#include "formvale/ui/TelvoModellerUnit.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

namespace telvo::formvale {
namespace {

using telvo::testing::TTempFolder;
using TXY = std::vector<std::pair<float, float>>;

TSurface Surface(const std::string& Name, std::initializer_list<std::pair<float, float>> Points, int32_t Layer = 0) {
  return testing::MakeSurface(Name, Points, 0, Layer);
}

TXY Coords(const TSurface& S) {
  TXY Out;
  for (const TPt2D& P : S.Points) Out.emplace_back(std::round(P.x * 1000) / 1000 + 0.0f, std::round(P.y * 1000) / 1000 + 0.0f);
  return Out;
}

class ModellerEditingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    telvo::testing::EnsureApplication();
    Form = std::make_unique<TForm1>();
    Form->RunFileDialog = [this](bool) { return DialogAnswer; };
    Form->RunPictureDialog = [this] { return PictureAnswer; };
    Form->AskNumber = [this](const TNumberQuestion& Q) {
      Questions.push_back(Q.Caption);
      return NumberAnswer;
    };
    Form->StartProgram = [this](const std::vector<std::string>& Argv) {
      Started.push_back(Argv);
      return true;
    };
    Form->resize(1144, 778);
    Form->show();
    QApplication::processEvents();
  }
  // 100 pixels a metre, the origin 50 pixels in from the bottom-left corner.
  void CentimetrePixels() {
    Form->View.OneCMInPixelsX = Form->View.OneCMInPixelsY = 100;
    Form->View.Scale = 1;
    Form->View.PixelOffSetX = 50;
    Form->View.PixelOffSetY = -50;
  }
  void UseModel(std::vector<TSurface> Surfaces) {
    Form->Model.Surfaces = std::move(Surfaces);
    Form->FillLayerGrid();
    Form->FillSurfaceGrid();
    Form->SelectSurfaceRow(1);
    Form->SurfaceRowChanged(1);  // also when row 1 was selected before
  }
  QPoint Px(double X, double Y) const { return {Form->View.MetresToPixelX(X), Form->View.MetresToPixelY(Y)}; }
  void Mouse(QEvent::Type T, QPoint P, Qt::MouseButton B, Qt::MouseButtons Held, Qt::KeyboardModifiers M = {}) {
    QWidget* W = Form->PaintBox;
    QMouseEvent E(T, QPointF(P), W->mapToGlobal(QPointF(P)), B, Held, M);
    QApplication::sendEvent(W, &E);
  }
  void Click(QPoint P, Qt::KeyboardModifiers M = {}) {
    Mouse(QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton, M);
    Mouse(QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton, M);
  }
  void DoubleClick(QPoint P) {
    Click(P);
    Mouse(QEvent::MouseButtonDblClick, P, Qt::LeftButton, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton);
  }
  // The plan picture loaded and scaled in the two steps, 6 m between its (100, 900) and its
  // (700, 900), which the picture shown at 0.36 puts at (76, 494) and (292, 494).
  void LoadAndScaleThePlan();
  void Drag(QPoint From, QPoint To, Qt::KeyboardModifiers M, Qt::MouseButton B = Qt::LeftButton) {
    Mouse(QEvent::MouseButtonPress, From, B, B, M);
    Mouse(QEvent::MouseMove, To, Qt::NoButton, B, M);
    Mouse(QEvent::MouseButtonRelease, To, B, Qt::NoButton, M);
  }
  bool Wheel(QPoint P, int Delta) {
    QWheelEvent E(QPointF(P), Form->PaintBox->mapToGlobal(QPointF(P)), QPoint(), QPoint(0, Delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Form->PaintBox, &E);
    return E.isAccepted();
  }
  QAction* MenuAction(const char* Text) const {
    for (QAction* A : Form->findChildren<QAction*>())
      if (A->text() == QString::fromUtf8(Text)) return A;
    ADD_FAILURE() << Text;
    return nullptr;
  }
  void Trigger(const char* Name) {
    QAction* A = Form->Action(Name);
    ASSERT_NE(A, nullptr) << Name;
    A->trigger();
  }
  // The tables as a user types into them and clicks their boxes.
  static void EditCell(QTableView* T, int Row, int Col, const QString& Text) {
    ASSERT_TRUE(T->model()->flags(T->model()->index(Row, Col)) & Qt::ItemIsEditable) << Row << " " << Col;
    T->model()->setData(T->model()->index(Row, Col), Text, Qt::EditRole);
    QApplication::processEvents();
  }
  static void Check(QTableView* T, int Row, int Col, Qt::CheckState State) {
    ASSERT_TRUE(T->model()->flags(T->model()->index(Row, Col)) & Qt::ItemIsUserCheckable) << Row << " " << Col;
    T->model()->setData(T->model()->index(Row, Col), State, Qt::CheckStateRole);
  }
  static QVariant Data(QTableView* T, int Row, int Col, int Role) { return T->model()->index(Row, Col).data(Role); }
  static QString Text(QTableView* T, int Row, int Col) { return Data(T, Row, Col, Qt::DisplayRole).toString(); }
  static Qt::CheckState CheckState(QTableView* T, int Row, int Col) {
    return static_cast<Qt::CheckState>(Data(T, Row, Col, Qt::CheckStateRole).toInt());
  }
  static QColor TextColour(QTableView* T, int Row, int Col) {
    return Data(T, Row, Col, Qt::ForegroundRole).value<QBrush>().color();
  }
  static QString Heading(QTableView* T, int Col) { return T->model()->headerData(Col, Qt::Horizontal).toString(); }
  TSurface& S(std::size_t I) { return Form->Model.Surfaces[I]; }

  TMessageRecorder::Scope Recorder;
  TTempFolder Dir{"formvale-edit"};
  std::unique_ptr<TForm1> Form;
  std::string DialogAnswer, PictureAnswer;
  std::optional<double> NumberAnswer;
  std::vector<std::string> Questions;
  std::vector<std::vector<std::string>> Started;
};

TEST_F(ModellerEditingTest, ClicksInsertSnappedPointsAndTheBandIsPaintedOverThePlan) {
  CentimetrePixels();
  UseModel({Surface("Snap", {{1.13f, 2.07f}}), Surface("New", {})});
  Form->SelectSurfaceRow(2);
  ASSERT_TRUE(Form->FInEditMode);
  Click(Px(0.52, 0.49));  // the grid: (0.5, 0.5)
  Click(Px(1.1, 0.52));   // x from the point (1.13) rather than the grid's 1.0
  Click(Px(1.13, 0.5));   // equal to the last point: not inserted
  Click(Px(0.5, 0.5));    // equal to another point: inserted
  EXPECT_EQ(Coords(S(1)), (TXY{{0.5f, 0.5f}, {1.13f, 0.5f}, {0.5f, 0.5f}}));
  EXPECT_TRUE(Form->HasBeenModified);
  EXPECT_EQ(CurrentRow(Form->PointAdvStringGrid), 2);

  // With the grid size 0 coordinates do not snap either.
  Form->SnapSizeXAdvSpinEdit->setValue(0);
  SetCurrentCell(Form->PointAdvStringGrid, 0, 0);
  Click(Px(1.1, 1.5));
  EXPECT_NEAR(S(1).Points[1].x, 1.1, 1e-6);

  // The band follows the cursor until a key alone is held.
  Mouse(QEvent::MouseMove, Px(2, 2), Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(Form->LinesToHide);
  EXPECT_NEAR(Form->TempPtX, 2, 1e-9);
  EXPECT_EQ(Form->StatusPanels[0]->text(), QStringLiteral("X = 2.00 metres"));
  EXPECT_FALSE(Form->grab().isNull());
  Mouse(QEvent::MouseMove, Px(2, 2), Qt::NoButton, Qt::NoButton, Qt::ControlModifier);
  EXPECT_FALSE(Form->LinesToHide);

  // Leaving the window with the band shown and coming back drops the band.
  Mouse(QEvent::MouseMove, Px(2, 2), Qt::NoButton, Qt::NoButton);
  ASSERT_TRUE(Form->LinesToHide);
  QWidget Other;
  Other.show();
  Other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Other));
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  EXPECT_FALSE(Form->LinesToHide);
}

TEST_F(ModellerEditingTest, DragsMovePointsAndSurfacesAndCtrlClickSelects) {
  CentimetrePixels();
  Form->Model.AddDefaultLayer();
  Form->Model.AddDefaultLayer();
  Form->Model.Layers[2].Info.Active = 0;
  UseModel({Surface("A", {{0, 0}, {4, 0}, {4, 3}}, 0), Surface("B", {{4, 0}, {6, 0}}, 1),
            Surface("Hidden", {{4, 0}, {5, 5}}, 2)});
  EXPECT_FALSE(Form->FInEditMode);  // a drawn surface is selected
  Form->LockPointsCheckBox->setChecked(true);
  Drag(Px(4, 0), Px(5.02, 1.01), Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(Coords(S(0))[1], (std::pair{5.f, 1.f}));
  EXPECT_EQ(Coords(S(1))[0], (std::pair{5.f, 1.f}));
  EXPECT_EQ(Coords(S(2))[0], (std::pair{4.f, 0.f}));  // inactive layer

  // Shift+drag moves the surface by the snapped offset from the picked point.
  const TXY Before = Coords(S(1));
  Form->SelectSurfaceRow(2);
  Drag(Px(6, 0), Px(6.01, 0.02), Qt::ShiftModifier);  // snaps back onto itself: unchanged
  EXPECT_EQ(Coords(S(1)), Before);
  Drag(Px(6, 0), Px(7.01, 0.49), Qt::ShiftModifier);
  EXPECT_EQ(Coords(S(1)), (TXY{{6, 1.5f}, {7, 0.5f}}));

  // Ctrl+click selects the nearest point of the selected surface and changes nothing.
  Form->HasBeenModified = false;
  Form->SelectSurfaceRow(1);
  Click(Px(4.05, 2.9), Qt::ControlModifier);
  EXPECT_EQ(CurrentRow(Form->PointAdvStringGrid), 2);
  EXPECT_FALSE(Form->HasBeenModified);
  // A plain release with input locked marks the model modified from the third point on.
  Click(Px(4.05, 2.9));
  EXPECT_TRUE(Form->HasBeenModified);
}

// The "Grid and snap options" box as the user ticks and types in it: ortho snap, the two snaps
// off, "Move all objects on layer", and "Lock H and V snap" pairing the sizes and spacings.
TEST_F(ModellerEditingTest, TheSnapOptionsBoxAsTickedAndTyped) {
  const auto ClickBox = [](QAbstractButton* B) { QTest::mouseClick(B, Qt::LeftButton, {}, QPoint(6, B->height() / 2)); };
  const auto Type = [](QDoubleSpinBox* S, const char* Text) {
    S->selectAll();
    QTest::keyClicks(S, QString::fromUtf8(Text));
    QTest::keyClick(S, Qt::Key_Return);
  };
  CentimetrePixels();
  UseModel({Surface("A", {{1, 1}}), Surface("B", {{6, 6}, {7, 6}})});
  Form->SelectSurfaceRow(1);
  ASSERT_TRUE(Form->FInEditMode);

  ClickBox(Form->OrthoCheckBox);
  ASSERT_TRUE(Form->OrthoCheckBox->isChecked());
  Click(Px(3.1, 1.4));  // nearer the selected point's row: onto it, x on the grid
  EXPECT_EQ(Coords(S(0)), (TXY{{1, 1}, {3, 1}}));
  ClickBox(Form->OrthoCheckBox);
  ClickBox(Form->SnapToGridCheckBox);
  ClickBox(Form->SnapToCoordsCheckBox);
  Click(Px(4.13, 2.07));  // neither the grid nor the points pull
  ASSERT_EQ(S(0).Points.size(), 3u);
  EXPECT_NEAR(S(0).Points[2].x, 4.13, 1e-4);
  EXPECT_NEAR(S(0).Points[2].y, 2.07, 1e-4);
  ClickBox(Form->SnapToGridCheckBox);
  ClickBox(Form->SnapToCoordsCheckBox);

  // Shift+drag with "Move all objects on layer" moves both surfaces of the layer.
  ClickBox(Form->SelectAllObjectsOnLayerCheckBox);
  Form->SelectSurfaceRow(2);
  Drag(Px(6, 6), Px(6.01, 5.02), Qt::ShiftModifier);
  EXPECT_EQ(Coords(S(1)), (TXY{{6, 5}, {7, 5}}));
  EXPECT_EQ(Coords(S(0))[0], (std::pair{1.f, 0.f}));

  // Locked, a typed size or spacing is copied to its twin; unlocked it is not.
  Type(Form->SnapSizeXAdvSpinEdit, "0.5");
  EXPECT_DOUBLE_EQ(Form->SnapSizeYAdvSpinEdit->value(), 0.5);
  Type(Form->GridSpacingYAdvSpinEdit, "2");
  EXPECT_DOUBLE_EQ(Form->GridSpacingXAdvSpinEdit->value(), 2);
  ClickBox(Form->LockHVCheckBox);
  ASSERT_FALSE(Form->LockHVCheckBox->isChecked());
  Type(Form->SnapSizeYAdvSpinEdit, "0.1");
  EXPECT_DOUBLE_EQ(Form->SnapSizeXAdvSpinEdit->value(), 0.5);
  Type(Form->GridSpacingXAdvSpinEdit, "3");
  EXPECT_DOUBLE_EQ(Form->GridSpacingYAdvSpinEdit->value(), 2);
}

// Without a picture being scaled, a double click on the plan and Esc switch point input.
TEST_F(ModellerEditingTest, ADoubleClickOrEscSwitchesPointInput) {
  CentimetrePixels();
  UseModel({Surface("A", {{0, 0}, {4, 0}})});
  ASSERT_FALSE(Form->FInEditMode);
  DoubleClick(Px(2, 2));
  EXPECT_TRUE(Form->FInEditMode);
  EXPECT_EQ(Form->StatusPanels[2]->text(), QStringLiteral("Point input: Enabled"));
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  QTest::keyClick(Form.get(), Qt::Key_Escape);
  EXPECT_FALSE(Form->FInEditMode);
  EXPECT_EQ(Form->StatusPanels[2]->text(), QStringLiteral("Point input: Locked"));
  // Any other key, also one that a table takes, shows "Mouse:" in that panel.
  Form->SurfaceAdvStringGrid->setFocus();
  QTest::keyClick(Form->SurfaceAdvStringGrid, Qt::Key_Down);
  EXPECT_EQ(Form->StatusPanels[2]->text(), QStringLiteral("Mouse:"));
}

// A click on a surface's row number selects the surface: its points fill the point table, and a
// click on a point's number selects the point.
TEST_F(ModellerEditingTest, AClickOnARowNumberSelectsThatRow) {
  UseModel({Surface("A", {{0, 0}, {4, 0}}), Surface("B", {{1, 1}, {2, 1}, {2, 2}})});
  QTableView* T = Form->SurfaceAdvStringGrid;
  QTest::mouseClick(T->viewport(), Qt::LeftButton, {}, T->visualRect(T->model()->index(1, 0)).center());
  EXPECT_EQ(Form->SelectedSurface(), 1);
  EXPECT_EQ(CurrentRow(T), 1);
  QTableView* P = Form->PointAdvStringGrid;
  ASSERT_EQ(P->model()->rowCount(), 3);
  EXPECT_EQ(Text(P, 2, 1), QStringLiteral("2.000"));
  QTest::mouseClick(P->viewport(), Qt::LeftButton, {}, P->visualRect(P->model()->index(2, 0)).center());
  EXPECT_EQ(Form->SelectedPoint(), 2);
}

TEST_F(ModellerEditingTest, ZoomStopsAtFiftyAndAtTwoHundredths) {
  const QPoint Mid(Form->PaintBox->width() / 2, Form->PaintBox->height() / 2);
  Form->View.Scale = 0.019f;
  EXPECT_FALSE(Wheel(Mid, -120));
  EXPECT_FLOAT_EQ(Form->View.Scale, 0.019f);
  Form->View.Scale = 0.02f;
  EXPECT_TRUE(Wheel(Mid, -120));
  EXPECT_NEAR(Form->View.Scale, 0.019, 1e-4);
  EXPECT_TRUE(Wheel(Mid, 120));
  EXPECT_FALSE(Wheel(QPoint(0, Mid.y()), 120));  // on the edge: not in the drawing area

  Form->View.Scale = 50;
  const int Ox = Form->View.PixelOffSetX;
  Drag(Mid, Mid + QPoint(40, 0), Qt::AltModifier);
  EXPECT_EQ(Form->View.Scale, 50);
  EXPECT_EQ(Form->View.PixelOffSetX, Ox);
  Form->View.Scale = 1;
  Drag(Mid, Mid + QPoint(40, 0), Qt::AltModifier);
  EXPECT_GT(Form->View.Scale, 1);
  // The right button pans.
  const int Before = Form->View.PixelOffSetX;
  Drag(Mid, Mid + QPoint(30, 0), {}, Qt::RightButton);
  EXPECT_EQ(Form->View.PixelOffSetX, Before + 30);

  // Shift and the right button drag the mirror line: sideways the vertical one, up the other.
  CentimetrePixels();
  Drag(Px(0, 0), Px(2, 0.3), Qt::ShiftModifier, Qt::RightButton);
  EXPECT_EQ(Form->MirrorRadioGroup->checkedId(), 0);
  EXPECT_NEAR(Form->VMirrorDistAdvSpinEdit->value(), 2, 1e-9);
  Drag(Px(0, 0), Px(0.1, 6), Qt::ShiftModifier, Qt::RightButton);
  EXPECT_EQ(Form->MirrorRadioGroup->checkedId(), 1);
  EXPECT_NEAR(Form->HMirrorDistAdvSpinEdit->value(), 6, 1e-9);
}

TEST_F(ModellerEditingTest, TableEditsAndTheirHeadings) {
  UseModel({Surface("Room", {{0, 0}, {4, 0}, {4, 3}})});
  auto* T = Form->SurfaceAdvStringGrid;
  EditCell(T, 0, 3, "2.00");
  EditCell(T, 0, 4, "5.00");
  EXPECT_EQ(S(0).Properties.Height, 5);
  EXPECT_EQ(Heading(T, 4), QStringLiteral("\u0394Z"));
  Trigger("RelativeHeightAction");
  EXPECT_EQ(Heading(T, 4), QStringLiteral("Z2"));
  EXPECT_EQ(Text(T, 0, 4), QStringLiteral("7.00"));
  EditCell(T, 0, 4, "5");
  EXPECT_EQ(S(0).Properties.Height, 3);
  EXPECT_EQ(Text(T, 0, 4), QStringLiteral("5.00"));
  EXPECT_TRUE(Form->HasBeenModified);

  // The repeats show "Explode surface".
  EditCell(T, 0, 7, "3");
  EXPECT_TRUE(Form->ExplodeAction->isVisible());
  EditCell(T, 0, 7, "1");
  EXPECT_FALSE(Form->ExplodeAction->isVisible());
  // Typed through the table's own editor: a number spinner whose Page key steps by 1.
  const QModelIndex Extrusion = T->model()->index(0, 3);
  T->setCurrentIndex(Extrusion);
  T->edit(Extrusion);
  auto* Editor = T->findChild<QDoubleSpinBox*>();
  ASSERT_NE(Editor, nullptr);
  EXPECT_EQ(Editor->decimals(), 2);
  EXPECT_EQ(Editor->minimum(), -1000000);
  EXPECT_EQ(Editor->singleStep(), 0.1);
  QTest::keyClick(Editor, Qt::Key_PageUp);
  QTest::keyClick(Editor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(S(0).Properties.Extrusion, 3);
  EXPECT_EQ(S(0).Properties.Height, 3);
  EXPECT_EQ(Text(T, 0, 4), QStringLiteral("6.00"));  // the top moves with the base
  // A spinner's limits: the whole-number columns keep 1 to 100.
  EditCell(T, 0, 9, "500");
  EXPECT_EQ(S(0).Properties.N2, 100);

  // The XZ plane with absolute heights.
  Form->CrossSectionRadioGroup->button(mpXZ)->click();
  QStringList Headings;
  for (int C = 3; C < 13; ++C) Headings << Heading(T, C);
  EXPECT_EQ(Headings, (QStringList{"Y1", "Y2", "Bottom", "Top", "NX", "DistX", "NZ", "DistZ", "NY", "DistY"}));
  EXPECT_EQ(Heading(Form->PointAdvStringGrid, 2), QStringLiteral("Z"));

  // A point typed in; an empty surface cannot be protected.
  EditCell(Form->PointAdvStringGrid, 1, 1, "4.5");
  EXPECT_EQ(S(0).Points[1].x, 4.5f);
  Form->Model.Surfaces.push_back(Surface("Empty", {}));
  Form->FillSurfaceGrid();
  Check(T, 1, 13, Qt::Checked);
  EXPECT_EQ(S(1).Properties.Locked, 0);
  Check(T, 0, 13, Qt::Checked);
  EXPECT_EQ(S(0).Properties.Locked, 1);
}

TEST_F(ModellerEditingTest, LayersNeverRunOutAndTheCurrentOneStaysActive) {
  for (int I = 0; I < 2; ++I) Trigger("AddLayerAction");
  ASSERT_EQ(Form->Model.Layers.size(), 3u);
  EXPECT_EQ(Form->LayerAdvStringGrid->model()->rowCount(), 3);
  EXPECT_EQ(Form->Model.Layers[2].Name, "Lime layer");
  EXPECT_EQ(TextColour(Form->LayerAdvStringGrid, 2, 4), QColor(Qt::black));  // on lime
  EXPECT_EQ(TextColour(Form->LayerAdvStringGrid, 0, 4), QColor(Qt::white));  // on blue
  if (const char* Folder = std::getenv("FORMVALE_SCREENSHOTS"))
    Form->LayerAdvStringGrid->parentWidget()->parentWidget()->grab().save(
        QString::fromStdString(std::string(Folder) + "/formvale-layers.png"));

  // Making a layer current takes the empty selected surface along; a colour is chosen by name.
  Check(Form->LayerAdvStringGrid, 0, 1, Qt::Checked);
  EXPECT_EQ(Form->Model.CurrentLayer, 0);
  EXPECT_EQ(S(0).Properties.LayerNo, 0);
  EXPECT_EQ(S(0).Description, "Blue layer");
  EXPECT_EQ(CheckState(Form->LayerAdvStringGrid, 2, 1), Qt::Unchecked);
  EditCell(Form->LayerAdvStringGrid, 1, 4, "Maroon");
  EXPECT_EQ(Form->Model.Layers[1].Info.Color, LayerColours[3].Color);
  EditCell(Form->LayerAdvStringGrid, 1, 2, "Walls");
  EXPECT_EQ(Form->Model.Layers[1].Name, "Walls");
  EXPECT_EQ(S(0).Description, "Walls");  // the lone empty surface takes a renamed layer's name

  // The current layer cannot be deactivated.
  const int Current = Form->Model.CurrentLayer;
  Check(Form->LayerAdvStringGrid, Current, 3, Qt::Unchecked);
  EXPECT_EQ(Recorder->Texts(), std::vector<std::string>{"Can't deactivate current layer!"});
  EXPECT_EQ(CheckState(Form->LayerAdvStringGrid, Current, 3), Qt::Checked);
  EXPECT_EQ(Form->Model.Layers[static_cast<std::size_t>(Current)].Info.Active, 1);

  // Deleting a layer with 2 of 5 surfaces: No keeps all, Yes leaves three in order.
  UseModel({Surface("a", {{0, 0}, {1, 0}}, 0), Surface("b", {{0, 0}, {1, 0}}, 1), Surface("c", {{0, 0}, {1, 0}}, 2),
            Surface("d", {{0, 0}, {1, 0}}, 1), Surface("e", {{0, 0}, {1, 0}}, 2)});
  SetCurrentCell(Form->LayerAdvStringGrid, 1, 0);
  Recorder->Answers = {mrNo};
  Trigger("DeleteLayerAction");
  EXPECT_EQ(Recorder->Texts().back(), "Layer 2 contains 2 surfaces which will be deleted with the layer - delete layer?");
  EXPECT_EQ(Form->Model.Surfaces.size(), 5u);
  EXPECT_EQ(Form->Model.Layers.size(), 3u);
  SetCurrentCell(Form->LayerAdvStringGrid, 1, 0);
  Recorder->Answers = {mrYes};
  Trigger("DeleteLayerAction");
  ASSERT_EQ(Form->Model.Surfaces.size(), 3u);
  EXPECT_EQ(S(0).Description + S(1).Description + S(2).Description, "ace");
  EXPECT_EQ(S(2).Properties.LayerNo, 1);
  EXPECT_EQ(Form->SurfaceAdvStringGrid->model()->rowCount(), 3);

  // Deleting every layer leaves the Blue layer; every repaint still finds each surface's layer.
  for (int I = 0; I < 3; ++I) {
    SetCurrentCell(Form->LayerAdvStringGrid, 0, 0);
    Recorder->Answers = {mrYes};
    Trigger("DeleteLayerAction");
    Form->grab();
  }
  ASSERT_EQ(Form->Model.Layers.size(), 1u);
  EXPECT_EQ(Form->Model.Layers[0].Name, "Blue layer");
  for (const TSurface& Each : Form->Model.Surfaces) EXPECT_EQ(Each.Properties.LayerNo, 0);
}

// The colour dialog of a layer, reached three ways: a double click on its Color cell, the layer
// box's colour tool, and "Costum" chosen in the cell's list. OK sets the colour; Cancel keeps it.
TEST_F(ModellerEditingTest, ALayerColourIsPickedInTheColourDialog) {
  Trigger("AddLayerAction");
  ASSERT_EQ(Form->Model.Layers.size(), 2u);
  // Answers the colour dialog once it shows, with OK and Colour or with Cancel.
  const auto AnswerDialog = [](std::optional<QColor> Colour) {
    QTimer::singleShot(0, [Colour] {
      auto* D = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(D, nullptr);
      if (Colour) {
        D->setCurrentColor(*Colour);
        D->accept();
      } else {
        D->reject();
      }
    });
  };
  QTableView* T = Form->LayerAdvStringGrid;
  const QRect Cell = T->visualRect(T->model()->index(1, 4));
  AnswerDialog(QColor(10, 200, 30));
  QTest::mouseClick(T->viewport(), Qt::LeftButton, {}, Cell.center());
  QTest::mousePress(T->viewport(), Qt::LeftButton, {}, Cell.center());
  QTest::mouseDClick(T->viewport(), Qt::LeftButton, {}, Cell.center());
  QTest::mouseRelease(T->viewport(), Qt::LeftButton, {}, Cell.center());
  EXPECT_EQ(ToQColor(Form->Model.Layers[1].Info.Color), QColor(10, 200, 30));
  EXPECT_EQ(Text(T, 1, 4), QStringLiteral("Costum"));
  QApplication::processEvents();
  const auto* List = T->viewport()->findChild<QComboBox*>();
  EXPECT_TRUE(List == nullptr || !List->isVisible());  // no list left open over the cell

  SetCurrentCell(T, 0, 0);
  AnswerDialog(QColor(250, 20, 90));
  Trigger("SelectColorAction");
  EXPECT_EQ(ToQColor(Form->Model.Layers[0].Info.Color), QColor(250, 20, 90));
  AnswerDialog(std::nullopt);
  Trigger("SelectColorAction");
  EXPECT_EQ(ToQColor(Form->Model.Layers[0].Info.Color), QColor(250, 20, 90));

  EditCell(T, 1, 4, "Maroon");
  AnswerDialog(QColor(1, 2, 3));
  EditCell(T, 1, 4, "Costum");
  EXPECT_EQ(ToQColor(Form->Model.Layers[1].Info.Color), QColor(1, 2, 3));
}

TEST_F(ModellerEditingTest, SurfaceToolsThroughTheirActions) {
  UseModel({Surface("Half", {{0, 0}, {2, 0}, {2, 3}})});
  SetCurrentCell(Form->PointAdvStringGrid, 0, 0);
  Trigger("MirrorAction");
  EXPECT_EQ(Coords(S(0)), (TXY{{2, 0}, {2, 3}, {0, 0}, {0, 0}, {-2, 3}, {-2, 0}}));

  UseModel({Surface("Rep", {{1, 0}, {2, 0}, {2, 1}})});
  S(0).Properties.N1 = 3;
  S(0).Properties.d1 = 2;
  Form->VMirrorDistAdvSpinEdit->setValue(5);
  Trigger("MirrorCopyAction");
  ASSERT_EQ(Form->Model.Surfaces.size(), 2u);
  EXPECT_EQ(S(1).Properties.d1, -2);

  // The number dialog closed without OK changes nothing.
  UseModel({Surface("Turn", {{1, 1}, {2, 1}})});
  SetCurrentCell(Form->PointAdvStringGrid, 0, 0);
  NumberAnswer.reset();
  Trigger("RotateSurfaceAction");
  EXPECT_EQ(Coords(S(0)), (TXY{{1, 1}, {2, 1}}));
  Trigger("CreateScaledCopyAction");
  EXPECT_EQ(Form->Model.Surfaces.size(), 1u);
  UseModel({Surface("Circle", {{0, 0}, {0, 2}})});
  Trigger("CircleAction");
  EXPECT_EQ(S(0).Points.size(), 2u);
  EXPECT_EQ(Questions, (std::vector<std::string>{"Enter counter clockwise angle in degrees!", "Enter scaling factor.",
                                                 "Number of points on the circle /ellipse!"}));

  NumberAnswer = 4;
  Trigger("CircleAction");
  EXPECT_EQ(Coords(S(0)), (TXY{{0, 2}, {-2, 0}, {0, -2}, {2, 0}}));
  UseModel({Surface("Ellipse", {{0, 0}, {3, 0}, {0, 1}})});
  Trigger("CircleAction");
  EXPECT_EQ(Coords(S(0)), (TXY{{3, 0}, {0, 1}, {-3, 0}, {0, -1}}));
  Recorder->Messages.clear();
  UseModel({Surface("One", {{0, 0}})});
  Trigger("CircleAction");
  ASSERT_EQ(Recorder->Texts().size(), 1u);
  EXPECT_EQ(Recorder->Texts()[0], CircleInstructionsText);

  UseModel({Surface("Turn", {{1, 1}, {2, 1}})});
  SetCurrentCell(Form->PointAdvStringGrid, 0, 0);
  NumberAnswer = 90;
  Trigger("RotateSurfaceAction");
  EXPECT_EQ(Coords(S(0)), (TXY{{1, 1}, {1, 2}}));

  UseModel({Surface("Block", {{0, 0}, {1, 0}, {1, 1}})});
  for (const auto& [Col, Text] : {std::pair{7, "2"}, {11, "3"}, {8, "4"}, {12, "2.5"}})
    EditCell(Form->SurfaceAdvStringGrid, 0, Col, Text);
  ASSERT_TRUE(Form->ExplodeAction->isVisible());
  Trigger("ExplodeAction");
  ASSERT_EQ(Form->Model.Surfaces.size(), 6u);
  EXPECT_EQ(S(2).Properties.Extrusion, 5);
  EXPECT_EQ(S(3).Points[0].x, 4);
  EXPECT_EQ(Form->SurfaceAdvStringGrid->model()->rowCount(), 6);

  // A copy of a protected surface is not protected; Ctrl+C's copy is moved by the snap sizes.
  UseModel({Surface("Locked", {{0, 0}, {1, 0}})});
  S(0).Properties.Locked = 1;
  Trigger("CopySurfaceAction");
  ASSERT_EQ(Form->Model.Surfaces.size(), 2u);
  EXPECT_EQ(S(1).Properties.Locked, 0);
  EXPECT_EQ(Coords(S(1)), (TXY{{0.25f, 0.25f}, {1.25f, 0.25f}}));
  // A protected surface asks before a tool changes it; No leaves it.
  Recorder->Answers = {mrNo};
  Form->SelectSurfaceRow(1);
  Trigger("MoveRightAction");
  EXPECT_EQ(Coords(S(0)), (TXY{{0, 0}, {1, 0}}));
  Recorder->Answers = {mrYes};
  Trigger("MoveRightAction");
  EXPECT_EQ(Coords(S(0)), (TXY{{0.25f, 0}, {1.25f, 0}}));
}

TEST_F(ModellerEditingTest, TheRealNumberDialogClosedWithoutOkGivesNothing) {
  TForm1 Plain;
  telvo::testing::WhenModalOpens([](QWidget* D) { static_cast<TGetFloatForm*>(D)->reject(); });
  EXPECT_FALSE(Plain.AskNumber({"Enter counter clockwise angle in degrees!", 0, -360, 360, 1, 10, 2}).has_value());
  telvo::testing::WhenModalOpens([](QWidget* D) {
    auto* F = static_cast<TGetFloatForm*>(D);
    F->AdvSpinEdit->setValue(45);
    F->BitBtn1->click();
  });
  EXPECT_EQ(Plain.AskNumber({"Enter counter clockwise angle in degrees!", 0, -360, 360, 1, 10, 2}), 45);
}

// A picture with black on the left half and white on the right, and the L-shaped room's outline
// drawn at 100 pixels a metre from (100, 900) (its lower-left corner) on the right.
std::string WritePicture(const std::string& Name) {
  QImage Picture(2000, 1000, QImage::Format_RGB32);
  Picture.fill(Qt::white);
  QPainter P(&Picture);
  P.fillRect(0, 0, 50, 1000, Qt::black);
  P.setPen(QPen(Qt::darkGray, 3));
  P.setBrush(QBrush(QColor(255, 200, 120), Qt::BDiagPattern));
  const QPolygon L({QPoint(100, 900), QPoint(700, 900), QPoint(700, 600), QPoint(400, 600), QPoint(400, 400),
                    QPoint(100, 400)});
  P.drawPolygon(L);
  P.end();
  Picture.save(QString::fromStdString(Name));
  return Name;
}

void ModellerEditingTest::LoadAndScaleThePlan() {
  PictureAnswer = WritePicture(Dir / "Plan.png");
  Trigger("loadBackgroundDrawing");
  ASSERT_TRUE(Form->PictureLoaded());
  NumberAnswer = 6;
  DoubleClick({76, 494});
  DoubleClick({292, 494});
  ASSERT_TRUE(Form->PictureLocked());
}

TEST_F(ModellerEditingTest, ABackgroundPictureIsFittedScaledInTwoStepsAndLightened) {
  UseModel({Surface("Drawn", {{0, 0}, {1, 0}})});
  Trigger("loadBackgroundDrawing");
  EXPECT_EQ(Recorder->Texts(), std::vector<std::string>{BackgroundOnlyInEmptyDrawingText});
  EXPECT_FALSE(Form->PictureLoaded());

  UseModel({Surface("", {})});
  Form->PaintBox->setFixedSize(800, 700);
  QApplication::processEvents();
  Form->View.OneCMInPixelsX = 38;
  PictureAnswer = WritePicture(Dir / "Plan.png");
  Recorder->Messages.clear();
  Trigger("loadBackgroundDrawing");
  ASSERT_TRUE(Form->PictureLoaded());
  const int32_t* R = Form->Model.DrawingInfo.InitDrawingPixels;
  EXPECT_EQ((std::vector<int32_t>(R, R + 4)), (std::vector<int32_t>{40, 170, 760, 530}));
  EXPECT_EQ(Recorder->Texts(), std::vector<std::string>{ScalingStep1Text});
  EXPECT_EQ(Form->windowTitle().toStdString(), ScalingStep1Caption);
  EXPECT_TRUE(Form->Action("RemoveBackgrounddrawing")->isVisible());
  if (const char* Folder = std::getenv("FORMVALE_SCREENSHOTS"))
    Form->grab().save(QString::fromStdString(std::string(Folder) + "/formvale-scaling-step1.png"));

  const bool EditMode = Form->FInEditMode;
  DoubleClick({100, 500});
  EXPECT_EQ(Form->DrawingLockCount, TDrawingLockCount::dlcWaitForSecondClick);
  EXPECT_EQ(Form->windowTitle().toStdString(), ScalingStep2Caption);
  EXPECT_EQ(Recorder->Texts().back(), ScalingStep2Text);
  DoubleClick({100, 300});  // straight above: refused
  EXPECT_EQ(Recorder->Texts().back(), NoHorizontalDistanceText);
  NumberAnswer.reset();
  DoubleClick({400, 500});  // the distance asked and not given: still waiting
  EXPECT_EQ(Form->DrawingLockCount, TDrawingLockCount::dlcWaitForSecondClick);
  EXPECT_EQ(Form->View.Scale, 1);
  ASSERT_FALSE(Questions.empty());
  EXPECT_EQ(Questions.back(), ScalingDistanceCaption);
  NumberAnswer = 10;
  Form->View.PixelOffSetX = 100;
  DoubleClick({400, 500});
  EXPECT_EQ(Form->DrawingLockCount, TDrawingLockCount::dlcNone);
  EXPECT_TRUE(Form->PictureLocked());
  EXPECT_EQ(Form->FInEditMode, EditMode);  // the scaling's double clicks did not toggle input
  EXPECT_NEAR(Form->Model.DrawingInfo.X2InMetres - Form->Model.DrawingInfo.X1InMetres, 720 / 38.0 / 0.789, 0.05);

  // Lighter: black 0 -> 62 -> 109; white 255 -> 253.
  Trigger("MakeBackgroundDrawingLighter");
  EXPECT_EQ(qRed(Form->Image.pixel(10, 10)), 62);
  EXPECT_EQ(qRed(Form->Image.pixel(1900, 10)), 253);
  Trigger("MakeBackgroundDrawingLighter");
  EXPECT_EQ(qGreen(Form->Image.pixel(10, 10)), 109);
  Trigger("ReloadLoadImage");
  EXPECT_EQ(qRed(Form->Image.pixel(10, 10)), 0);

  // "Visible background drawing" hides the picture and shows it again.
  QAction* Visible = Form->Action("VisibleBackgroundDrawing");
  ASSERT_TRUE(Visible->isVisible());
  ASSERT_TRUE(Visible->isChecked());
  const QImage Shown = Form->PaintBox->grab().toImage();
  Visible->trigger();
  EXPECT_EQ(Form->Model.DrawingInfo.Visible, 0);
  EXPECT_NE(Form->PaintBox->grab().toImage(), Shown);
  Visible->trigger();
  EXPECT_EQ(Form->Model.DrawingInfo.Visible, 1);
  EXPECT_EQ(Form->PaintBox->grab().toImage(), Shown);

  // Unlocking asks for the origin again.
  Trigger("LockBackgroundDrawing");
  EXPECT_EQ(Form->DrawingLockCount, TDrawingLockCount::dlcWaitForOrigiClick);
  Recorder->Answers = {mrNo};
  Trigger("RemoveBackgrounddrawing");
  EXPECT_EQ(Recorder->Texts().back(), RemoveBackgroundText);
  EXPECT_TRUE(Form->PictureLoaded());
  Recorder->Answers = {mrYes};
  Trigger("RemoveBackgrounddrawing");
  EXPECT_FALSE(Form->PictureLoaded());
  EXPECT_FALSE(Form->Action("RemoveBackgrounddrawing")->isVisible());
}

// A picture scaled in this session is saved with the project and shown when it is opened again;
// filling the screen for the picture keeps the title bar on the screen.
TEST_F(ModellerEditingTest, ALockedPictureIsSavedWithTheProjectAndReopened) {
  Form->PaintBox->setFixedSize(800, 700);
  QApplication::processEvents();
  PictureAnswer = WritePicture(Dir / "Plan.png");
  Trigger("loadBackgroundDrawing");
  ASSERT_TRUE(Form->PictureLoaded());
  const QRect Free = Form->screen()->availableGeometry();
  EXPECT_GE(Form->frameGeometry().top(), Free.top());
  EXPECT_GE(Form->frameGeometry().left(), Free.left());
  NumberAnswer = 6;
  DoubleClick({76, 494});
  DoubleClick({292, 494});
  ASSERT_TRUE(Form->PictureLocked());
  for (const auto& [X, Y] : {std::pair{0.0, 0.0}, {4.0, 0.0}, {4.0, 3.0}}) Click(Px(X, Y));
  ASSERT_GE(S(0).Points.size(), 2u);

  DialogAnswer = Dir / "Hall.KSX";
  MenuAction("Save as")->trigger();
  TExtrusionModel Saved;
  std::string Error;
  ASSERT_TRUE(ReadKsxFile(Dir / "Hall.KSX", Saved, Error)) << Error;
  EXPECT_EQ(Saved.PictureFileName, PictureAnswer);
  EXPECT_EQ(Saved.DrawingInfo.HasBeenInit, 1);

  TForm1 Reopened;
  Reopened.OpenFromCommandLine(Dir / "Hall.KSX");
  EXPECT_TRUE(Reopened.PictureLoaded());
  EXPECT_TRUE(Reopened.PictureLocked());
}

// A project whose picture has gone asks to locate it: Yes takes the chosen picture, No keeps the
// project's picture data, Cancel drops it so that the next save writes none. A project may not be
// named like its picture.
TEST_F(ModellerEditingTest, AMissingPictureIsAskedForAndAProjectNamedLikeItsPictureIsRefused) {
  Form->PaintBox->setFixedSize(800, 700);
  QApplication::processEvents();
  ASSERT_NO_FATAL_FAILURE(LoadAndScaleThePlan());
  for (const auto& [X, Y] : {std::pair{0.0, 0.0}, {4.0, 0.0}, {4.0, 3.0}}) Click(Px(X, Y));

  // Named like the picture, in another letter case: refused, nothing written.
  Recorder->Messages.clear();
  DialogAnswer = Dir / "PLAN.KSX";
  MenuAction("Save as")->trigger();
  EXPECT_EQ(Recorder->Texts(), std::vector<std::string>{SameNameAsPictureText("PLAN")});
  EXPECT_FALSE(std::filesystem::exists(Dir / "PLAN.KSX"));
  DialogAnswer = Dir / "Hall.KSX";
  MenuAction("Save as")->trigger();
  ASSERT_TRUE(std::filesystem::exists(Dir / "Hall.KSX"));
  std::filesystem::rename(Dir / "Plan.png", Dir / "Moved.png");

  struct TCase {
    int Answer;
    std::string Located;
    bool Loaded;
    int32_t KeptInit;
  } Cases[] = {{mrYes, Dir / "Moved.png", true, 1}, {mrNo, "", false, 1}, {mrCancel, "", false, 0}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Answer);
    TForm1 Reopened;
    Reopened.RunPictureDialog = [&C] { return C.Located; };
    Recorder->Messages.clear();
    Recorder->Answers = {C.Answer};
    Reopened.OpenFromCommandLine(Dir / "Hall.KSX");
    EXPECT_EQ(Recorder->Texts(), std::vector<std::string>{PictureNotFoundText()});
    EXPECT_EQ(Reopened.PictureLoaded(), C.Loaded);
    EXPECT_EQ(Reopened.PictureLocked(), C.Loaded);
    EXPECT_EQ(Reopened.Model.DrawingInfo.HasBeenInit, C.KeptInit);
    EXPECT_EQ(Reopened.Model.Surfaces.size(), 1u);
  }
}

// The recent files live in "Formvale.mru" of the settings folder: entries whose file is gone are
// left out at start, a project named on the command line enters the list even when it does not
// exist, and the list is written when the window closes.
TEST_F(ModellerEditingTest, TheRecentFilesAreKeptInTheSettingsFolder) {
  telvo::testing::TEnvScope Data("XDG_DATA_HOME", Dir / "data");
  const std::string Mru = Dir / "data/Telvo/Formvale.mru";
  std::filesystem::create_directories(Dir / "data/Telvo");
  const std::string Hall = Dir / "Hall.KSX", Gone = Dir / "Gone.KSX", Missing = Dir / "New.KSX";
  std::ofstream(Hall) << "x";
  std::ofstream(Mru) << Gone << "\n" << Hall << "\n";
  {
    TForm1 Window;
    EXPECT_EQ(Window.MRUfiles.Files(), std::vector<std::string>{Hall});
    Window.OpenFromCommandLine(Missing);
    EXPECT_EQ(Window.MRUfiles.Files(), (std::vector<std::string>{Missing, Hall}));
    EXPECT_EQ(Window.Model.Surfaces.size(), 1u) << "the empty model";
    EXPECT_TRUE(Window.close());
  }
  std::ifstream Written(Mru);
  std::string First, Second;
  std::getline(Written, First);
  std::getline(Written, Second);
  EXPECT_EQ(First, Missing);
  EXPECT_EQ(Second, Hall);
}

// Every change to the model marks the project as changed: Exit then asks before the work goes.
TEST_F(ModellerEditingTest, EveryToolMarksTheProjectChangedAndExitAsks) {
  NumberAnswer = 2;
  for (const char* Tool :
       {"AddSurfaceAction", "DeleteSurfaceAction", "DeletePointAction", "CopySurfaceAction", "CreateScaledCopyAction",
        "MirrorAction", "MirrorCopyAction", "RotateSurfaceAction", "ExplodeAction", "CircleAction", "MoveLeftAction",
        "MoveRightAction", "MoveUpAction", "MoveDownAction", "ProtectSurfaceAction", "AddLayerAction", "point cell",
        "plane", "use layers"}) {
    SCOPED_TRACE(Tool);
    // The tools work on the second surface; the first keeps the drawn room.
    UseModel({Surface("Room", {{0, 0}, {4, 0}, {4, 3}}), Surface("Column", {{1, 1}, {2, 1}, {2, 2}})});
    S(1).Properties.N1 = 2;
    Form->SelectSurfaceRow(2);
    SetCurrentCell(Form->PointAdvStringGrid, 0, 0);
    Form->HasBeenModified = false;  // as after saving
    if (std::string(Tool) == "point cell")
      EditCell(Form->PointAdvStringGrid, 0, 1, "1.5");
    else if (std::string(Tool) == "plane")
      Form->CrossSectionRadioGroup->button(mpYZ)->click();
    else if (std::string(Tool) == "use layers")
      Form->findChild<QCheckBox*>(QStringLiteral("UseLayersCheckBox"))->click();
    else
      Trigger(Tool);
    Recorder->Messages.clear();
    Recorder->Answers = {mrNo};
    EXPECT_FALSE(Form->close());
    EXPECT_EQ(Recorder->Texts(), std::vector<std::string>{CloseWithoutSavingText});
  }
}

TEST_F(ModellerEditingTest, ARecentFileAsksOnceBeforeReplacingUnsavedWork) {
  TExtrusionModel Other;
  Other.Surfaces = {Surface("Other", {{0, 0}, {2, 0}, {2, 2}})};
  std::string Error;
  ASSERT_EQ(WriteKsxFile(Dir / "Other.KSX", Other, false, Error), TKsxWrite::Written);
  UseModel({Surface("Work", {{0, 0}, {1, 0}})});
  Form->HasBeenModified = true;
  Recorder->Answers = {mrNo};
  Form->MRUfiles.OnClick(&Form->MRUfiles, Dir / "Other.KSX");
  EXPECT_EQ(S(0).Description, "Work");
  Recorder->Answers = {mrYes};
  Form->MRUfiles.OnClick(&Form->MRUfiles, Dir / "Other.KSX");
  EXPECT_EQ(S(0).Description, "Other");
  EXPECT_EQ(Recorder->Texts(), (std::vector<std::string>(2, "Open another room without saving current work?")));
}

TEST_F(ModellerEditingTest, PrintAndCopyOfTheWindow) {
  Form->RunPrintDialog = [this](QPrinter& Printer) {
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(QString::fromStdString(Dir / "Window.pdf"));
    return true;
  };
  Trigger("print1");
  EXPECT_GT(std::filesystem::file_size(Dir / "Window.pdf"), 1000u);
  Trigger("Copyformtoclipboard1");
  EXPECT_EQ(QApplication::clipboard()->image().size(), Form->size());
}

// A new user: loads a picture of the L-shaped room, scales it, traces it with snapped clicks,
// sets the height in the table, saves and hands it to Telvo, whose room reader finds 24 m2 of
// floor and of ceiling, 55 m2 of walls and 60 m3.
TEST_F(ModellerEditingTest, ANewUserTracesARoomOverAPictureAndHandsItToTelvo) {
  Form->PaintBox->setFixedSize(800, 700);
  QApplication::processEvents();
  ASSERT_NO_FATAL_FAILURE(LoadAndScaleThePlan());
  // Trace the outline where the picture shows it, a little off: snapping puts the corners right.
  const auto OnPicture = [this](double U, double V) {
    const TDrawingInfo& D = Form->Model.DrawingInfo;
    const double X = D.X1InMetres + (D.X2InMetres - D.X1InMetres) * U / 2000;
    const double Y = D.Y1InMetres + (D.Y2InMetres - D.Y1InMetres) * V / 1000;
    return Px(X + 0.04, Y - 0.03);
  };
  const QPoint Outline[] = {OnPicture(100, 900), OnPicture(700, 900), OnPicture(700, 600),
                            OnPicture(400, 600), OnPicture(400, 400), OnPicture(100, 400)};
  ASSERT_TRUE(Form->FInEditMode);
  for (const QPoint& C : Outline) Click(C);
  EXPECT_EQ(Coords(S(0)), (TXY{{0, 0}, {6, 0}, {6, 3}, {3, 3}, {3, 5}, {0, 5}}));
  if (const char* Folder = std::getenv("FORMVALE_SCREENSHOTS")) {
    QApplication::processEvents();
    Form->grab().save(QString::fromStdString(std::string(Folder) + "/formvale-traced-plan.png"));
  }
  EditCell(Form->SurfaceAdvStringGrid, 0, 4, "2.50");
  ASSERT_EQ(S(0).Properties.Height, 2.5f);

  telvo::testing::TEnvScope Temp("TMPDIR", Dir.Path());
  DialogAnswer = Dir / "Lroom.KSX";
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  QTest::keyClick(Form.get(), Qt::Key_L, Qt::ControlModifier);
  ASSERT_EQ(Started.size(), 1u);
  ASSERT_TRUE(std::filesystem::exists(Dir / "Lroom.KSX"));

  TViewList Views;
  ViewList = &Views;
  TRoomAssigner Assigner;
  Assigner.Hooks.ClaimRoom = [](const std::string&) { return true; };
  RoomBaseName = Dir / "Lroom";
  ASSERT_TRUE(Assigner.AssignRoom(false, false)) << ::testing::PrintToString(Recorder->Texts());
  const testing::TRoomMeasures Measured = testing::MeasureOpenedRoom();
  double Floors = 0, Walls = 0;
  for (std::size_t W = 0; W < Measured.Areas.size(); ++W) (Measured.Level[W] ? Floors : Walls) += Measured.Areas[W];
  EXPECT_NEAR(Floors, 48, 1e-3);  // floor and ceiling
  EXPECT_NEAR(Walls, 55, 1e-3);
  EXPECT_NEAR(Measured.Volume, 60, 1e-3);
  Assigner.DeAssignRoom();
  ViewList = nullptr;
  RoomBaseName.clear();
}

}  // namespace
}  // namespace telvo::formvale
