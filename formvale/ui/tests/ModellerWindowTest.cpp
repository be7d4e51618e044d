// The modeller's window off screen: the caption, Ctrl+L handing a saved project to Telvo (once in
// 3 seconds), the file commands' answers to No and Cancel, a damaged project refused, and the
// drawing of the worked room.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QElapsedTimer>
#include <QScreen>
#include <QButtonGroup>
#include <QMenu>
#include <QListView>
#include <QImage>
#include <QTimer>
#include <QFileDialog>
#include <QComboBox>
#include <QCheckBox>
#include <QRadioButton>
#include <QPushButton>
#include <QPointer>
#include <QLabel>
#include <QPainter>
#include <QMenuBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTest>
#include <QWheelEvent>
#include <QDoubleSpinBox>
#include <QTextBrowser>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "core/ui/tests/UiTestSupport.h"
#include "formvale/GeometryExport.h"
#include "formvale/KsxFile.h"
#include "formvale/ModellerTexts.h"
#include "formvale/ui/FormvaleIcons.h"
#include "formvale/ui/TelvoModellerUnit.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "shell/ProgramDocuments.h"
#include "testsupport/TestSupport.h"

namespace telvo::formvale {
namespace {

using telvo::testing::ReadTextFile;
using telvo::testing::TTempFolder;

TSurface Room() {
  TSurface S;
  S.Description = "Room";
  S.Properties.Height = 2.5f;
  for (const auto& [X, Y] : {std::pair{0.f, 0.f}, {4.f, 0.f}, {4.f, 3.f}, {0.f, 3.f}}) {
    TPt2D P;
    P.x = X;
    P.y = Y;
    S.Points.push_back(P);
  }
  return S;
}

class ModellerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    telvo::testing::EnsureApplication();
    Form = std::make_unique<TForm1>();
    Form->RunFileDialog = [this](bool Save) {
      Dialogs.push_back(Save);
      return DialogAnswer;
    };
    Form->StartProgram = [this](const std::vector<std::string>& Argv) {
      Started.push_back(Argv);
      return true;
    };
  }
  void UseWorkedRoom() {
    Form->Model.Surfaces = {Room()};
    Form->HasBeenModified = true;
    Form->FillSurfaceGrid();
  }

  TMessageRecorder::Scope Recorder;
  TTempFolder Dir{"formvale-ui"};
  std::unique_ptr<TForm1> Form;
  std::vector<bool> Dialogs;
  std::string DialogAnswer;
  std::vector<std::vector<std::string>> Started;
};

TEST_F(ModellerWindowTest, CtrlLSavesAndHandsTheRoomToTelvoOnceInThreeSeconds) {
  EXPECT_EQ(Form->windowTitle().toStdString(), "Telvo extrusion modeller version 4.03");
  UseWorkedRoom();
  DialogAnswer = Dir / "Hall.KSX";
  Form->show();
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  QTest::keyClick(Form.get(), Qt::Key_L, Qt::ControlModifier);

  ASSERT_EQ(Started.size(), 1u);
  const std::string Par = Dir / "Hall.par";
  EXPECT_EQ(Started[0], (std::vector<std::string>{platform::ProgramFolder() + "telvo", Par}));
  TExtrusionModel Expected;
  Expected.Surfaces = {Room()};
  const std::string Text = ExportGeometryText(Expected, {});
  EXPECT_EQ(ReadTextFile(Par), "###\r\n" + Text + "\r\n###\r\n");
  EXPECT_EQ(Form->windowTitle().toStdString(), "Telvo extrusion modeller version 4.03 - " + (Dir / "Hall.KSX"));
  EXPECT_FALSE(Form->HasBeenModified);
  EXPECT_EQ(Form->MRUfiles.Files().front(), Dir / "Hall.KSX");
  TExtrusionModel Saved;
  std::string Error;
  ASSERT_TRUE(ReadKsxFile(Dir / "Hall.KSX", Saved, Error)) << Error;
  EXPECT_EQ(Saved.Surfaces.size(), 1u);

  // At once again: nothing.
  QTest::keyClick(Form.get(), Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(Started.size(), 1u);
  EXPECT_EQ(Dialogs.size(), 1u);
  EXPECT_TRUE(Recorder->Texts().empty());
}

// The clipboard, fitting and list commands as the user reaches them: from the File and Edit menus
// and by their keys.
TEST_F(ModellerWindowTest, ClipboardFitAndListCommandsFromTheirMenusAndKeys) {
  UseWorkedRoom();
  Form->resize(1144, 778);
  Form->show();
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  const auto Item = [this](const char* Text) -> QAction* {
    for (QAction* M : Form->menuBar()->actions())
      if (M->menu())
        for (QAction* A : M->menu()->actions())
          if (A->text() == QString::fromUtf8(Text)) return A;
    ADD_FAILURE() << Text;
    return nullptr;
  };

  // File > "Copy surfaces to clipboard in emf format": a metafile of the plan.
  QApplication::clipboard()->clear();
  QAction* Emf = Item("Copy surfaces to clipboard in emf format");
  ASSERT_NE(Emf, nullptr);
  Emf->trigger();
  const QMimeData* Data = QApplication::clipboard()->mimeData();
  ASSERT_NE(Data, nullptr);
  EXPECT_FALSE(Data->data(QStringLiteral("image/x-emf")).isEmpty()) << Data->formats().join(' ').toStdString();

  // Ctrl+E: the geometry text.
  QTest::keyClick(Form.get(), Qt::Key_E, Qt::ControlModifier);
  TExtrusionModel Expected;
  Expected.Surfaces = {Room()};
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), ExportGeometryText(Expected, {}));

  // The export options as the user sets them: a unit, the MPt keyword, and MSurf only once
  // layers are off.
  auto* Units = Form->findChild<QComboBox*>(QStringLiteral("UnitComboBox"));
  ASSERT_NE(Units, nullptr);
  Units->setCurrentIndex(1);
  // On its box: a button stretched by the layout takes clicks on its box and text only.
  const auto ClickBox = [](QAbstractButton* B) { QTest::mouseClick(B, Qt::LeftButton, {}, QPoint(6, B->height() / 2)); };
  const auto Radio = [this](const char* Text) -> QRadioButton* {
    for (auto* B : Form->findChildren<QRadioButton*>())
      if (B->text() == QString::fromUtf8(Text)) return B;
    ADD_FAILURE() << Text;
    return nullptr;
  };
  ClickBox(Radio("MPt"));
  ClickBox(Radio("MSurf"));
  EXPECT_TRUE(Radio("Surf")->isChecked());  // layers are in use
  QTest::keyClick(Form.get(), Qt::Key_E, Qt::ControlModifier);
  Expected.Surfaces = {Room()};
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), ExportGeometryText(Expected, {1, true, false}));
  ClickBox(Form->UseLayersCheckBox);
  ASSERT_FALSE(Form->UseLayersCheckBox->isChecked());
  ClickBox(Radio("MSurf"));
  EXPECT_TRUE(Radio("MSurf")->isChecked());
  QTest::keyClick(Form.get(), Qt::Key_E, Qt::ControlModifier);
  Expected.Surfaces = {Room()};
  Expected.UseLayers = false;
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), ExportGeometryText(Expected, {1, true, true}));
  EXPECT_NE(QApplication::clipboard()->text().indexOf(QStringLiteral("MSurf")), -1);

  // Ctrl+S fits the view to the room again after a zoom.
  QTest::keyClick(Form.get(), Qt::Key_S, Qt::ControlModifier);
  const double Fitted = Form->View.Scale;
  Form->View.Scale = Fitted * 3;
  QTest::keyClick(Form.get(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(Form->View.Scale, Fitted);

  // Edit > "Move surface up in list" says it is disabled and changes nothing.
  QAction* Up = Item("Move surface up in list");
  ASSERT_NE(Up, nullptr);
  Up->trigger();
  EXPECT_EQ(Recorder->Texts(), std::vector<std::string>{"Disabled"});
  EXPECT_EQ(Form->Model.Surfaces.size(), 1u);
}

TEST_F(ModellerWindowTest, AFailedStartOfTelvoIsReported) {
  UseWorkedRoom();
  DialogAnswer = Dir / "Hall.KSX";
  Form->StartProgram = [](const std::vector<std::string>&) { return false; };
  Form->PrewievActionExecute();
  ASSERT_EQ(Recorder->Texts().size(), 1u);
  EXPECT_NE(Recorder->Texts()[0].find("Telvo could not be started"), std::string::npos);
}

TEST_F(ModellerWindowTest, NoToClearingKeepsUnsavedWorkAndCancelSavesNothing) {
  UseWorkedRoom();
  Recorder->Answers.push_back(mrNo);
  DialogAnswer = Dir / "Other.KSX";
  Form->Open1Click();
  EXPECT_EQ(Recorder->Texts(), std::vector<std::string>{ClearWithoutSavingText});
  EXPECT_TRUE(Dialogs.empty());
  EXPECT_EQ(Form->Model.Surfaces[0].Points.size(), 4u);

  // Save as on a project that has a file: Cancel writes nothing, the name stays.
  DialogAnswer = Dir / "Hall.KSX";
  Form->Save1Click(false);
  ASSERT_TRUE(std::filesystem::exists(Dir / "Hall.KSX"));
  std::filesystem::remove(Dir / "Hall.KSX");
  DialogAnswer.clear();
  Form->Save1Click(true);
  EXPECT_FALSE(std::filesystem::exists(Dir / "Hall.KSX"));
  EXPECT_EQ(Form->ProjectFileName, Dir / "Hall.KSX");
}

// File > "Clear workspace" asks before dropping unsaved work; File > "Save and clear workspace"
// writes the project, then starts afresh without a name and leaves the recent files alone.
TEST_F(ModellerWindowTest, ClearAndSaveAndClearFromTheFileMenu) {
  const auto Item = [this](const char* Text) -> QAction* {
    for (QAction* A : Form->menuBar()->actions().at(0)->menu()->actions())
      if (A->text() == QString::fromUtf8(Text)) return A;
    ADD_FAILURE() << Text;
    return nullptr;
  };
  UseWorkedRoom();
  Recorder->Answers.push_back(mrNo);
  Item("Clear workspace")->trigger();
  EXPECT_EQ(Recorder->Texts(), std::vector<std::string>{ClearWithoutSavingText});
  EXPECT_EQ(Form->Model.Surfaces[0].Points.size(), 4u);
  Recorder->Answers.push_back(mrYes);
  Item("Clear workspace")->trigger();
  ASSERT_EQ(Form->Model.Surfaces.size(), 1u);
  EXPECT_TRUE(Form->Model.Surfaces[0].Points.empty());

  UseWorkedRoom();
  DialogAnswer = Dir / "Kept.KSX";
  const std::size_t Recent = Form->MRUfiles.Files().size();
  Item("Save and clear workspace")->trigger();
  TExtrusionModel Saved;
  std::string Error;
  ASSERT_TRUE(ReadKsxFile(Dir / "Kept.KSX", Saved, Error)) << Error;
  EXPECT_EQ(Saved.Surfaces.size(), 1u);
  EXPECT_TRUE(Form->Model.Surfaces[0].Points.empty());
  EXPECT_TRUE(Form->ProjectFileName.empty());
  EXPECT_EQ(Form->windowTitle().toStdString(), "Telvo extrusion modeller version 4.03");
  EXPECT_EQ(Form->MRUfiles.Files().size(), Recent);
}

// File > "Open" in the program's own open dialog: choosing a project shows the picture beside it
// (its name with ".jpg") as the preview, and OK opens the project.
TEST_F(ModellerWindowTest, TheOpenDialogPreviewsTheProjectsPicture) {
  TExtrusionModel M;
  M.Surfaces = {Room()};
  std::string Error;
  ASSERT_EQ(WriteKsxFile(Dir / "Hall.KSX", M, false, Error), TKsxWrite::Written);
  QImage Picture(40, 30, QImage::Format_RGB32);
  Picture.fill(Qt::red);
  ASSERT_TRUE(Picture.save(QString::fromStdString(Dir / "Hall.jpg")));
  TForm1 Fresh;  // with the program's own file dialog
  Fresh.show();
  bool Previewed = false;
  QTimer::singleShot(0, [&] {
    auto* D = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(D, nullptr);
    D->setDirectory(QString::fromStdString(Dir.Path()));
    // The dialog lists the folder in the background: the choice is made once it is listed.
    const auto Shown = [&] {
      for (const QLabel* L : D->findChildren<QLabel*>())
        if (L->size() == QSize(200, 200) && !L->pixmap().isNull()) return true;
      return false;
    };
    QElapsedTimer T;
    T.start();
    auto* List = D->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(List, nullptr);
    while (!Shown() && T.elapsed() < 5000) {
      QTest::qWait(50);
      const QModelIndex Root = List->rootIndex();
      for (int R = 0; R < List->model()->rowCount(Root); ++R) {
        const QModelIndex I = List->model()->index(R, 0, Root);
        if (I.data().toString() == QStringLiteral("Hall.KSX"))
          QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualRect(I).center());
      }
    }
    Previewed = Shown();
    static_cast<QDialog*>(D)->accept();
  });
  QAction* Open = Fresh.menuBar()->actions().at(0)->menu()->actions().at(0);
  ASSERT_EQ(Open->text(), QStringLiteral("Open"));
  Open->trigger();
  EXPECT_TRUE(Previewed);
  ASSERT_EQ(Fresh.Model.Surfaces.size(), 1u);
  EXPECT_EQ(Fresh.Model.Surfaces[0].Points.size(), 4u);
  EXPECT_EQ(Fresh.ProjectFileName, Dir / "Hall.KSX");
}

TEST_F(ModellerWindowTest, AnExportThatRemovesEverySurfaceLeavesAnEmptyOne) {
  TSurface Snap;
  Snap.Points.resize(1);
  Form->Model.Surfaces = {Snap};
  Form->FillSurfaceGrid();
  EXPECT_EQ(Form->CopySurfacesToClipBoardButtonClick(), "");
  ASSERT_EQ(Form->Model.Surfaces.size(), 1u);
  EXPECT_TRUE(Form->Model.Surfaces[0].Points.empty());
  EXPECT_EQ(Form->SurfaceAdvStringGrid->model()->rowCount(), 1);
  Form->grab();  // draws without a selected point
}

TEST_F(ModellerWindowTest, ADamagedProjectIsRefusedAndTheModelKept) {
  UseWorkedRoom();
  Form->HasBeenModified = false;
  telvo::testing::WriteTextFile(Dir / "Bad.KSX", std::string("\x01\0\0\0\x05\0\0\0", 8));
  DialogAnswer = Dir / "Bad.KSX";
  Form->Open1Click();  // clears, then reads
  ASSERT_EQ(Recorder->Texts().size(), 1u);
  EXPECT_NE(Recorder->Texts()[0].find("is damaged"), std::string::npos);
  EXPECT_EQ(Form->Model.Layers.size(), 1u);
  EXPECT_EQ(Form->Model.Surfaces.size(), 1u);
}

// The window as the program opens it: covering the screen, the empty model's origin one centimetre
// from the left edge and halfway up the drawing area, and a project named on the command line
// (read before the window shows) fitted into the middle of the drawing area.
TEST_F(ModellerWindowTest, TheStartViewIsPlacedForTheShownDrawingArea) {
  Form->show();
  QApplication::processEvents();
  const QScreen* Screen = QGuiApplication::primaryScreen();
  ASSERT_NE(Screen, nullptr);
  EXPECT_EQ(Form->size(), Screen->availableGeometry().size());
  const int H = Form->PaintBox->height();
  EXPECT_EQ(Form->View.MetresToPixelX(0), std::lround(Form->View.OneCMInPixelsY));
  EXPECT_NEAR(Form->View.MetresToPixelY(0), H / 2, 1) << H;

  TExtrusionModel M;
  M.Surfaces = {Room()};
  M.Plane = mpXY;
  std::string Error;
  ASSERT_EQ(WriteKsxFile(Dir / "Hall.KSX", M, false, Error), TKsxWrite::Written);
  TForm1 Started;
  Started.OpenFromCommandLine(Dir / "Hall.KSX");
  Started.show();
  QApplication::processEvents();
  EXPECT_NEAR(Started.View.MetresToPixelX(2), Started.PaintBox->width() / 2, 1);
  EXPECT_NEAR(Started.View.MetresToPixelY(1.5), Started.PaintBox->height() / 2, 1);
  // The same view and grid as the project opened once the window is up.
  Form->OpenFromCommandLine(Dir / "Hall.KSX");
  EXPECT_EQ(Started.View.Scale, Form->View.Scale);
  EXPECT_EQ(Started.View.PixelOffSetX, Form->View.PixelOffSetX);
  EXPECT_EQ(Started.View.PixelOffSetY, Form->View.PixelOffSetY);
  EXPECT_EQ(Started.GridSpacingXAdvSpinEdit->value(), Form->GridSpacingXAdvSpinEdit->value());
}

TEST_F(ModellerWindowTest, AProjectReadFitsTheViewAndSelectsItsPlane) {
  TExtrusionModel M;
  M.Surfaces = {Room()};
  M.Plane = mpXZ;
  std::string Error;
  ASSERT_EQ(WriteKsxFile(Dir / "Hall.KSX", M, false, Error), TKsxWrite::Written);
  Form->resize(1144, 778);
  Form->show();
  QApplication::processEvents();
  Form->OpenFromCommandLine(Dir / "Hall.KSX");
  EXPECT_EQ(Form->CrossSectionRadioGroup->checkedId(), mpXZ);
  EXPECT_EQ(Form->SurfaceAdvStringGrid->model()->rowCount(), 1);
  EXPECT_EQ(Form->PointAdvStringGrid->model()->rowCount(), 4);
  EXPECT_GT(Form->View.Scale, 1);
  // The room's middle lies in the middle of the drawing area.
  EXPECT_NEAR(Form->View.MetresToPixelX(2), Form->PaintBox->width() / 2, 1);
  const QImage Shot = Form->grab().toImage();
  EXPECT_FALSE(Shot.isNull());
  if (const char* Folder = std::getenv("FORMVALE_SCREENSHOTS")) {
    Form->grab().save(QString::fromStdString(std::string(Folder) + "/formvale-worked-room.png"));
    Form->AboutMenuClick();
    QApplication::processEvents();
    for (QWidget* W : QApplication::topLevelWidgets())
      if (W->objectName() == "Form2") W->grab().save(QString::fromStdString(std::string(Folder) + "/formvale-about.png"));
  }
}

// Help > About shows the title, a picture and Close, in the middle of the screen; the modelling
// plane box shows its picture beside the choice.
TEST_F(ModellerWindowTest, AboutAndTheModellingPlaneBoxShowTheirPictures) {
  Form->resize(1144, 778);
  Form->show();
  QApplication::processEvents();
  auto* Plane = Form->findChild<QLabel*>(QStringLiteral("PlanePicture"));
  ASSERT_NE(Plane, nullptr);
  EXPECT_FALSE(Plane->pixmap().isNull());
  EXPECT_TRUE(Plane->isVisibleTo(Form.get()));

  QAction* About = nullptr;
  for (QAction* A : Form->menuBar()->actions().at(2)->menu()->actions())
    if (A->text() == QStringLiteral("About")) About = A;
  ASSERT_NE(About, nullptr);
  About->trigger();
  QApplication::processEvents();
  QWidget* Window = nullptr;
  for (QWidget* W : QApplication::topLevelWidgets())
    if (W->objectName() == "Form2" && W->isVisible()) Window = W;
  ASSERT_NE(Window, nullptr);
  EXPECT_EQ(Window->windowTitle(), QStringLiteral("About"));
  EXPECT_EQ(Window->findChild<QLabel*>(QStringLiteral("TitleLabel"))->text(), QString::fromStdString(AboutTitle));
  const auto* Picture = Window->findChild<QLabel*>(QStringLiteral("PictureLabel"));
  ASSERT_NE(Picture, nullptr);
  EXPECT_FALSE(Picture->pixmap().isNull());
  const QPoint Middle = Window->screen()->availableGeometry().center();
  EXPECT_LE((Window->frameGeometry().center() - Middle).manhattanLength(), 40);
  if (const char* Folder = std::getenv("FORMVALE_SCREENSHOTS")) {
    Window->grab().save(QString::fromStdString(std::string(Folder) + "/formvale-about-picture.png"));
    Plane->grab().save(QString::fromStdString(std::string(Folder) + "/formvale-plane-picture.png"));
  }
  QPointer<QWidget> Gone(Window);
  QTest::mouseClick(Window->findChild<QPushButton*>(QStringLiteral("CloseButton")), Qt::LeftButton);
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Gone.isNull());
}

// The boxes' tool bars show a picture for every command, the point box's button too, and the
// two commands that switch a state show the state they are in: point input by Insert and by
// reading a project, the extrusion heights by Ctrl+H.
TEST_F(ModellerWindowTest, CommandsShowPicturesAndTheStateCommandsTheirState) {
  const auto Picture = [](const QIcon& I) { return I.pixmap(24, 24).toImage(); };
  Form->resize(1144, 778);
  Form->show();
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  int Buttons = 0;
  for (const QToolBar* Bar : Form->findChildren<QToolBar*>())
    for (QAction* A : Bar->actions()) {
      SCOPED_TRACE(A->objectName().toStdString());
      const QWidget* Button = Bar->widgetForAction(A);
      ASSERT_NE(Button, nullptr);
      if (Button->objectName() != "DeletePointButton") {
        EXPECT_FALSE(Picture(A->icon()).isNull());
        EXPECT_EQ(Bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
      }
      // Every shown command has its button within the bar, none in an overflow menu.
      if (A->isVisible()) {
        EXPECT_TRUE(Button->isVisible());
        EXPECT_LE(Button->geometry().right(), Bar->width());
      }
      ++Buttons;
    }
  EXPECT_EQ(Buttons, 9 + 8 + 2 + 3);
  const auto* DeletePoint = Form->findChild<QToolButton*>(QStringLiteral("DeletePointButton"));
  ASSERT_NE(DeletePoint, nullptr);
  EXPECT_EQ(DeletePoint->text(), "Delete point");
  EXPECT_FALSE(Picture(DeletePoint->icon()).isNull());
  // The Edit menu shows the same pictures.
  QMenu* Edit = Form->menuBar()->actions().at(1)->menu();
  ASSERT_NE(Edit, nullptr);
  for (QAction* A : Edit->actions()) {
    if (A->isSeparator()) continue;
    EXPECT_FALSE(Picture(A->icon()).isNull()) << A->text().toStdString();
  }
  // Drawn pictures differ from one another: no command borrows another's.
  for (const auto& [A, B] : {std::pair{"MoveLeftAction", "MoveRightAction"}, {"MirrorAction", "MirrorCopyAction"},
                             {"AddLayerAction", "DeleteLayerAction"}, {"AddSurfaceAction", "DeleteSurfaceAction"}})
    EXPECT_NE(Picture(Form->Action(A)->icon()), Picture(Form->Action(B)->icon())) << A << " " << B;

  const QImage Enabled = Picture(PointInputIcon(true)), Locked = Picture(PointInputIcon(false));
  ASSERT_NE(Enabled, Locked);
  EXPECT_EQ(Picture(Form->InEditModeAction->icon()), Enabled);
  QTest::keyClick(Form.get(), Qt::Key_Insert);
  EXPECT_FALSE(Form->FInEditMode);
  EXPECT_EQ(Picture(Form->InEditModeAction->icon()), Locked);
  EXPECT_EQ(Form->InEditModeAction->toolTip(), "Enable mouse point input");
  QTest::keyClick(Form.get(), Qt::Key_Insert);
  EXPECT_EQ(Picture(Form->InEditModeAction->icon()), Enabled);

  const QImage Relative = Picture(ExtrusionIcon(true)), Absolute = Picture(ExtrusionIcon(false));
  ASSERT_NE(Relative, Absolute);
  EXPECT_EQ(Picture(Form->RelativeHeightAction->icon()), Relative);
  QTest::keyClick(Form.get(), Qt::Key_H, Qt::ControlModifier);
  EXPECT_EQ(Picture(Form->RelativeHeightAction->icon()), Absolute);
  QTest::keyClick(Form.get(), Qt::Key_H, Qt::ControlModifier);
  EXPECT_EQ(Picture(Form->RelativeHeightAction->icon()), Relative);

  // A project read switches point input off, and the picture says so.
  TExtrusionModel M;
  M.Surfaces = {Room()};
  std::string Error;
  ASSERT_EQ(WriteKsxFile(Dir / "Hall.KSX", M, false, Error), TKsxWrite::Written);
  Form->OpenFromCommandLine(Dir / "Hall.KSX");
  EXPECT_FALSE(Form->FInEditMode);
  EXPECT_EQ(Picture(Form->InEditModeAction->icon()), Locked);
  // With the explode command shown as well, the first bar still holds every button.
  Form->ExplodeAction->setVisible(true);
  QApplication::processEvents();
  for (QAction* A : Form->findChild<QToolBar*>(QStringLiteral("SurfaceToolBar"))->actions())
    EXPECT_TRUE(Form->findChild<QToolBar*>(QStringLiteral("SurfaceToolBar"))->widgetForAction(A)->isVisible())
        << A->objectName().toStdString();
  if (const char* Folder = std::getenv("FORMVALE_SCREENSHOTS")) {
    Form->grab().save(QString::fromStdString(std::string(Folder) + "/formvale-tool-bars.png"));
    // Every picture large, for a look at the drawing.
    std::vector<QIcon> Icons{PointInputIcon(true), PointInputIcon(false), ExtrusionIcon(true), ExtrusionIcon(false)};
    for (const QAction* A : Form->findChildren<QAction*>())
      if (!A->icon().isNull()) Icons.push_back(A->icon());
    QImage Sheet(8 * 52, static_cast<int>((Icons.size() + 7) / 8) * 52, QImage::Format_RGB32);
    Sheet.fill(Qt::white);
    QPainter P(&Sheet);
    for (std::size_t I = 0; I < Icons.size(); ++I)
      Icons[I].paint(&P, static_cast<int>(I % 8) * 52 + 2, static_cast<int>(I / 8) * 52 + 2, 48, 48);
    P.end();
    Sheet.save(QString::fromStdString(std::string(Folder) + "/formvale-pictures.png"));
  }
}

// With the real Telvo (FORMVALE_REAL_TELVO names it; run on a display, e.g. under xvfb-run with
// QT_QPA_PLATFORM=xcb): the hand-over starts it on the written room, and the screen shows it.
// F1 shows the Quick Start Guide in the guide window, as Telvo's help does.
// The wheel over the editor column is for scrolling it: a spin box the pointer passes over keeps
// its value (both snap sizes ended at 0.00 before); the one being edited takes the wheel.
TEST_F(ModellerWindowTest, TheWheelChangesOnlyTheSpinBoxBeingEdited) {
  Form->resize(1000, 400);
  Form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
  const auto Wheel = [](QWidget* Over, int Delta) {
    const QPointF At(Over->width() / 2.0, Over->height() / 2.0);
    QWheelEvent E(At, Over->mapToGlobal(At), {}, QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(Over, &E);
  };
  QDoubleSpinBox* SnapX = Form->SnapSizeXAdvSpinEdit;
  QDoubleSpinBox* SnapY = Form->SnapSizeYAdvSpinEdit;
  const double X = SnapX->value(), Y = SnapY->value();
  ASSERT_GT(X, 0);
  Form->PaintBox->setFocus();
  for (int i = 0; i < 5; ++i) {
    Wheel(SnapX, -120);
    Wheel(SnapY, -120);
  }
  EXPECT_EQ(SnapX->value(), X);
  EXPECT_EQ(SnapY->value(), Y);
  EXPECT_FALSE(SnapX->hasFocus()) << "the wheel gives no focus";
  SnapX->setFocus();
  Wheel(SnapX, 120);
  EXPECT_GT(SnapX->value(), X);
}

TEST_F(ModellerWindowTest, F1ShowsTheQuickStartGuide) {
  TTempFolder Installed{"formvale-install"};
  std::filesystem::copy_file(std::filesystem::path(TELVO_EXAMPLES).parent_path() / "docs" /
                                 QuickStartGuideHtmlFileName,
                             Installed / QuickStartGuideHtmlFileName);
  telvo::testing::TEnvScope Home{"TELVO_HOME", Installed.Path()};
  Form->show();
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  QTest::keyClick(Form.get(), Qt::Key_F1);
  EXPECT_TRUE(Recorder->Texts().empty()) << ::testing::PrintToString(Recorder->Texts());
  ASSERT_NE(GuideWindow(), nullptr);
  EXPECT_TRUE(GuideWindow()->isVisible());
  EXPECT_TRUE(GuideWindow()->toPlainText().startsWith("Telvo Quick Start Guide"));
  if (const char* Folder = std::getenv("FORMVALE_SCREENSHOTS"))
    GuideWindow()->grab().save(QString::fromStdString(std::string(Folder) + "/formvale-help-guide.png"));
  GuideWindow()->close();
}

TEST_F(ModellerWindowTest, TheRealTelvoOpensTheHandedOverRoom) {
  const char* Telvo = std::getenv("FORMVALE_REAL_TELVO");
  if (Telvo == nullptr) GTEST_SKIP() << "FORMVALE_REAL_TELVO is not set";
  UseWorkedRoom();
  DialogAnswer = Dir / "Hall.KSX";
  pid_t Pid = -1;
  Form->StartProgram = [&](std::vector<std::string> Argv) {
    Argv[0] = Telvo;
    Started.push_back(Argv);
    Pid = platform::StartProcess(Argv, true);
    return Pid > 0;
  };
  Form->PrewievActionExecute();
  ASSERT_GT(Pid, 0);
  QElapsedTimer T;
  T.start();
  while (T.elapsed() < 15000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(platform::WaitForProcess(Pid, 0)) << "Telvo ended";
  EXPECT_TRUE(std::filesystem::exists(Dir / "Hall.par"));
  if (const char* Folder = std::getenv("FORMVALE_SCREENSHOTS"))
    QApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(std::string(Folder) + "/telvo-room.png"));
  platform::TerminateProcess(Pid);
  platform::WaitForProcess(Pid, 5000);
}

}  // namespace
}  // namespace telvo::formvale
