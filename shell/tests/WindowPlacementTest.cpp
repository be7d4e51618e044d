// Every window that the main window's menus open, on a screen of 1280 x 800 (the whole test
// program runs so): each opens wholly on the screen, at least at the size its layout asks for;
// the quick estimate stays inside the area and goes with its frame; a grid map opens at a size
// that shows the map; headings, labels and check boxes hold their texts; windows tiled by the
// Window menu keep their boxes whole.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTableView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QSaveFile>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/ui/SelectionDialogs.h"
#include "core/ui/UiHelpers.h"
#include "core/ui/tests/WhenModalOpens.h"
#include "sources/ui/SourceListDlg.h"
#include "gridmaps/ui/GridView.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomModel.h"
#include "setup/ProgramSetup.h"
#include "shell/MainWindow.h"
#include "shell/RunBracketing.h"
#include "shell/tests/MainWindowTestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using testing::MainWindow;

// Before the application exists: one screen of 1280 x 800.
const bool SmallScreen = [] {
  const QString Config = QDir::tempPath() + QStringLiteral("/telvo-screen-1280x800.json");
  // Test processes run side by side and read the same file: it is replaced whole, never seen
  // half written.
  QSaveFile F(Config);
  if (!F.open(QIODevice::WriteOnly)) return false;
  F.write(R"({"screens":[{"name":"Screen","x":0,"y":0,"width":1280,"height":800,"logicalDpi":96}]})");
  if (!F.commit()) return false;
  return qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + Config).toUtf8());
}();

struct TOpened {
  std::string Command;
  std::string Class;
  QRect Frame;        // in screen coordinates
  QSize Client;       // the window's own size
  QSize Hint, MinHint;
  QRect Allowed;      // where it must lie: the screen, or the document area on it
};

class WindowPlacement : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    ASSERT_TRUE(SmallScreen);
  }

  static QRect OnScreen(const QWidget* W) {
    return QRect(W->mapToGlobal(QPoint(0, 0)), W->size());
  }

  // What Do opened: new children of the document area and new top-level windows; a modal
  // window is measured while it runs and then closed.
  std::vector<TOpened> Open(const std::string& Command, const std::function<void()>& Do) {
    std::vector<TOpened> Found;
    std::set<QWidget*> Before;
    for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList()) Before.insert(Sub);
    for (QWidget* W : QApplication::topLevelWidgets())
      if (W->isVisible()) Before.insert(W);
    const QRect Screen = Main->screen()->availableGeometry();
    const auto Measure = [&](QWidget* Frame, QWidget* Client, const QRect& Allowed) {
      QWidget* Content = Client ? Client : Frame;
      Found.push_back({Command, Content->metaObject()->className(),
                       Frame->isWindow() ? Frame->frameGeometry() : OnScreen(Frame),
                       Content->size(), Content->sizeHint(), Content->minimumSizeHint(), Allowed});
    };
    QTimer Closer;
    QObject::connect(&Closer, &QTimer::timeout, [&] {
      if (QWidget* M = QApplication::activeModalWidget(); M && !Before.count(M)) {
        Before.insert(M);
        Measure(M, nullptr, Screen);
        if (auto* D = qobject_cast<QDialog*>(M))
          D->reject();
        else
          M->close();
      }
    });
    Closer.start(20);
    Do();
    QTest::qWait(100);
    Closer.stop();
    const QRect Area = OnScreen(Main->MdiArea->viewport());
    for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
      if (!Before.count(Sub) && Sub->isVisible() && Sub->widget())
        Measure(Sub, Sub->widget(), Area);
    for (QWidget* W : QApplication::topLevelWidgets())
      if (!Before.count(W) && W->isVisible() && !qobject_cast<QMenu*>(W)) Measure(W, nullptr, Screen);
    return Found;
  }
};

// What a window's frame must do: lie wholly where it is shown (the screen, or the document area
// for a child) and give the window at least the size its layout needs, as far as that fits. A
// window whose layout needs more than the place holds keeps its top left corner (its title bar)
// there and fills the place.
void ExpectPlaced(const TOpened& O) {
  SCOPED_TRACE(O.Command + ": " + O.Class);
  const QSize Border = O.Frame.size() - O.Client;
  const QSize Room = O.Allowed.size() - Border;
  const QSize Need = O.MinHint.isValid() ? O.MinHint : QSize(0, 0);
  const bool Fits = Need.width() <= Room.width() && Need.height() <= Room.height();
  if (Fits)
    EXPECT_TRUE(O.Allowed.contains(O.Frame))
        << "frame " << O.Frame.x() << "," << O.Frame.y() << " " << O.Frame.width() << "x"
        << O.Frame.height() << " outside " << O.Allowed.x() << "," << O.Allowed.y() << " "
        << O.Allowed.width() << "x" << O.Allowed.height();
  else
    EXPECT_TRUE(O.Allowed.contains(O.Frame.topLeft()));
  EXPECT_GE(O.Client.width(), std::min(Need.width(), Room.width()));
  EXPECT_GE(O.Client.height(), std::min(Need.height(), Room.height()));
}

TEST_F(WindowPlacement, EveryWindowOpensOnTheScreenAtTheSizeItsLayoutAsks) {
  // The example shoebox with its materials, sources, receivers and jobs.
  const std::string Key = Rooms / "Room";
  for (const char* Ext : {".Par", ".Mat", ".PcS", ".PcR", ".PcJ", ".Pck"})
    fs::copy_file(fs::path(TELVO_EXAMPLES) / (std::string("Shoebox") + Ext), Key + Ext);
  struct TFolderScope {
    std::string Saved = SetupStrings.MaterialDirectory;
    ~TFolderScope() { SetupStrings.MaterialDirectory = Saved; }
  } MaterialFolder;
  SetupStrings.MaterialDirectory = (fs::path(TELVO_SHIPPED_DATA) / "Materials").string();
  CreateMain();
  ASSERT_EQ(Main->screen()->geometry(), QRect(0, 0, 1280, 800));
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));

  // Every command of the tool, option and help menus that opens a window, in menu order; each
  // window stays open while the next ones open (as a user leaves them).
  std::vector<QAction*> Items;
  const std::function<void(QMenu*)> Walk = [&](QMenu* M) {
    for (QAction* A : M->actions()) {
      if (A->isSeparator() || !A->isVisible() || !A->isEnabled()) continue;
      if (A->menu())
        Walk(A->menu());
      else
        Items.push_back(A);
    }
  };
  for (QAction* A : Main->menuBar()->actions())
    if (const QString T = A->text(); T == "Toolbar" || T == "Tools" || T == "Options" || T == "&Help")
      Walk(A->menu());
  // Not windows of their own: folders and documents for the desktop, calculations that run at
  // once, the OpenGL view (no OpenGL offscreen).
  static const std::set<std::string> NoWindow = {"OpenGlAction", "MatrixAction",
                                                 "SimulateAddedSPLs1"};
  std::set<std::string> Classes;
  for (QAction* A : Items) {
    const std::string Name =
        (A->objectName().isEmpty() ? A->text() : A->objectName()).toStdString();
    if (NoWindow.count(Name) || Name.rfind("Explore", 0) == 0) continue;
    for (const TOpened& O : Open(Name, [A] { A->trigger(); })) {
      Classes.insert(O.Class);
      ExpectPlaced(O);
    }
  }
  // The main windows of the room and of the tools are among them.
  for (const char* Class :
       {"telvo::TRoomInformationForm", "telvo::TDebugGeometryForm", "telvo::TTextForm",
        "telvo::TSourceListDlg", "telvo::TMaterialForm", "telvo::TRoomSetupTabbedNotebookDlg",
        "telvo::TRoomAcousticsParametersForm", "telvo::TDefineGridForm",
        "telvo::TAuralisationSetupForm", "telvo::TGlobalEstimateForm", "telvo::TJobListForm",
        "telvo::T_Form3d", "telvo::T_3DSourceView", "telvo::TSweepForm",
        "telvo::TDefaultSettingsDlg", "telvo::TBufferEditorForm", "telvo::TCalculatorForm",
        "telvo::TPolarPlotsForm", "telvo::TAboutBox"})
    EXPECT_TRUE(Classes.count(Class)) << Class;
  // The windows and the runs they started end before the room goes.
  Main->MdiArea->closeAllSubWindows();
  QTest::qWait(200);
}

// The quick estimate opens beside the room set-up, which sits in the middle of the area: the two
// side by side are wider than a small screen, and the estimate stays inside the area.
TEST_F(WindowPlacement, TheQuickEstimateOpensInsideTheArea) {
  const std::string Key = Rooms / "Room";
  for (const char* Ext : {".Par", ".Mat", ".PcS", ".PcR", ".PcJ", ".Pck"})
    fs::copy_file(fs::path(TELVO_EXAMPLES) / (std::string("Shoebox") + Ext), Key + Ext);
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  Main->Actions.RoomSetupAction->trigger();
  QToolButton* Estimate = nullptr;
  for (QToolButton* B : Main->MdiArea->findChildren<QToolButton*>())
    if (B->text() == "T?") Estimate = B;
  ASSERT_NE(Estimate, nullptr);
  const std::vector<TOpened> Found = Open("QuickEstimate", [Estimate] { Estimate->click(); });
  ASSERT_FALSE(Found.empty());
  for (const TOpened& O : Found) ExpectPlaced(O);

  // It goes with the room set-up, frame and all: no frame is left with only its caption.
  const auto Frames = [this](const char* Class) {
    int N = 0;
    for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
      N += Sub->isVisible() && (!Sub->widget() || IsWindowOfClass(Sub->widget(), Class));
    return N;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return Frames("TQRvForm") == 1; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Main->GetnumberOfRunners() == 0; }, 30000));
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
    if (IsWindowOfClass(Sub->widget(), "TRoomSetupTabbedNotebookDlg")) Sub->close();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Frames("TQRvForm") == 0; }, 5000));

  // Opened again, it closes when another window becomes active.
  Main->Actions.RoomSetupAction->trigger();
  for (QToolButton* B : Main->MdiArea->findChildren<QToolButton*>())
    if (B->text() == "T?") B->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Frames("TQRvForm") == 1; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([this] { return Main->GetnumberOfRunners() == 0; }, 30000));
  Main->Actions.RoomInformationAction->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return Frames("TQRvForm") == 0; }, 5000));
  Rec->Messages.clear();
}

// The room information opens in the middle of the main window with a frame the user cannot size,
// wherever the other windows stand; its command again brings it to the front where it is.
TEST_F(WindowPlacement, TheRoomInformationOpensInTheMiddleWithAFixedFrame) {
  const std::string Key = Rooms / "Room";
  for (const char* Ext : {".Par", ".Mat", ".PcS", ".PcR", ".PcJ", ".Pck"})
    fs::copy_file(fs::path(TELVO_EXAMPLES) / (std::string("Shoebox") + Ext), Key + Ext);
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  QTest::keyClick(Main.get(), Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
  QMdiSubWindow* Info = nullptr;
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
    if (IsWindowOfClass(Sub->widget(), "TRoomInformationForm")) Info = Sub;
  ASSERT_NE(Info, nullptr);
  const QSize Room = Main->MdiArea->viewport()->size();
  EXPECT_NEAR(Info->geometry().center().x(), Room.width() / 2, 1);
  EXPECT_NEAR(Info->geometry().center().y(), Room.height() / 2, 1);
  EXPECT_EQ(Info->minimumSize(), Info->maximumSize());
  Info->move(3, 4);
  Main->Actions.RoomInformationAction->trigger();
  EXPECT_EQ(Info->pos(), QPoint(3, 4));
  EXPECT_EQ(Main->MdiArea->activeSubWindow(), Info);
  Main->MdiArea->closeAllSubWindows();
}

// A grid map opens as the job window opens it: at a size that shows the map, not at the size of
// its bare controls.
TEST_F(WindowPlacement, AGridMapOpensAtASizeThatShowsTheMap) {
  CreateMain();
  // Without a room the map shows the default parameter definitions and writes no file of them
  // in the working folder.
  const fs::path Stray = fs::current_path() / ".PcE";
  fs::remove(Stray);
  auto* Map = new T_3DGridView();
  EXPECT_FALSE(fs::exists(Stray));
  Map->setAttribute(Qt::WA_DeleteOnClose);
  QMdiSubWindow* Sub = ShowInMdiArea(Main->MdiArea, Map);
  ASSERT_NE(Sub, nullptr);
  EXPECT_GE(Map->width(), 640);
  EXPECT_GE(Map->height(), 480);
  EXPECT_TRUE(QRect(QPoint(0, 0), Main->MdiArea->viewport()->size()).contains(Sub->geometry()));
}

// The captions that were cut off in small windows: each widget is at least as wide as its text,
// as its own font measures it (with the margins its style draws around the text).
TEST_F(WindowPlacement, HeadingsLabelsAndBoxesHoldTheirTexts) {
  const std::string Key = Rooms / "Room";
  for (const char* Ext : {".Par", ".Mat", ".PcS", ".PcR", ".PcJ", ".Pck"})
    fs::copy_file(fs::path(TELVO_EXAMPLES) / (std::string("Shoebox") + Ext), Key + Ext);
  struct TFolderScope {
    std::string Saved = SetupStrings.MaterialDirectory;
    ~TFolderScope() { SetupStrings.MaterialDirectory = Saved; }
  } MaterialFolder;
  SetupStrings.MaterialDirectory = (fs::path(TELVO_SHIPPED_DATA) / "Materials").string();
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  Main->Actions.MaterialAction->trigger();
  Main->Actions.RoomSetupAction->trigger();
  Main->Actions.SourceReceiverListAction->trigger();
  QApplication::processEvents();
  TSourceListDlg* Sources = Main->MdiArea->findChild<TSourceListDlg*>();
  ASSERT_NE(Sources, nullptr);
  Sources->EditListItem(0, 0);  // the first source: the example's point source
  QApplication::processEvents();

  const auto Text = [](const QFontMetrics& F, const QString& T) { return F.horizontalAdvance(T); };
  // Labels: the whole caption within the label.
  struct TLabelCase {
    const char* Caption;
  };
  for (const TLabelCase C : {TLabelCase{"Reflection scattering coefficients >"},
                             TLabelCase{"Avr. octave SPL at 10m"}}) {
    SCOPED_TRACE(C.Caption);
    QLabel* Found = nullptr;
    for (QLabel* L : Main->findChildren<QLabel*>())
      if (L->text() == QString::fromUtf8(C.Caption) && L->isVisible()) Found = L;
    ASSERT_NE(Found, nullptr);
    EXPECT_GE(Found->contentsRect().width(), Text(Found->fontMetrics(), Found->text()));
  }
  // Table headings of the material list: every column heading and the row numbers.
  QMdiSubWindow* MaterialSub = nullptr;
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
    if (IsWindowOfClass(Sub->widget(), "TMaterialForm")) MaterialSub = Sub;
  ASSERT_NE(MaterialSub, nullptr);
  int Tables = 0;
  for (QTableView* T : MaterialSub->widget()->findChildren<QTableView*>()) {
    if (!T->isVisible()) continue;
    ++Tables;
    const QHeaderView* H = T->horizontalHeader();
    const int Margin = 2 * H->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, H);
    for (int C = 0; C < H->count(); ++C) {
      if (H->isSectionHidden(C) || H->sectionResizeMode(C) != QHeaderView::Interactive) continue;
      const QString Heading = T->model()->headerData(C, Qt::Horizontal).toString();
      SCOPED_TRACE(Heading.toStdString());
      EXPECT_GE(H->sectionSize(C), Text(H->fontMetrics(), Heading) + Margin);
    }
    const QHeaderView* V = T->verticalHeader();
    if (V->isVisible() && T->model()->rowCount() > 0) {
      const QString Last = T->model()->headerData(T->model()->rowCount() - 1, Qt::Vertical).toString();
      EXPECT_GE(V->width(), Text(V->fontMetrics(), Last) + Margin) << Last.toStdString();
    }
  }
  EXPECT_GE(Tables, 2);

  // The check boxes of a page selection: each caption in full, inside the dialog.
  const QStringList Pages = {"Parameter bars", "Energy parameters", "Decay curves",
                             "Reflectogram", "Decay roses"};
  testing::WhenModalOpens([&](QWidget* Dialog) {
    for (QCheckBox* B : Dialog->findChildren<QCheckBox*>()) {
      if (!Pages.contains(B->text())) continue;
      SCOPED_TRACE(B->text().toStdString());
      const int Indicator = B->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, B) +
                            B->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, B);
      EXPECT_GE(B->width(), Indicator + Text(B->fontMetrics(), B->text()));
      EXPECT_LE(B->mapTo(Dialog, QPoint(Indicator + Text(B->fontMetrics(), B->text()), 0)).x(),
                Dialog->width());
    }
    static_cast<QDialog*>(Dialog)->reject();
  });
  std::vector<bool> Checked(Pages.size(), true);
  AskSelections(Main.get(), "Select pages to print", 120, Pages, Checked);
  Main->MdiArea->closeAllSubWindows();
  Rec->Messages.clear();
}

// Tiled with the room's view in the main window of a small screen, the grid definition, the
// reflector coverage, the ray investigation and the billiard keep every box, read-out, list,
// button and check box at the size its text needs: a row of settings scrolls sideways where the
// main window is narrower than the row, a column of settings scrolls where the tile is lower than
// the settings, with its buttons in reach.
TEST_F(WindowPlacement, TiledWindowsKeepTheirBoxesWhole) {
  const std::string Key = Rooms / "Room";
  for (const char* Ext : {".Par", ".Mat", ".PcS", ".PcR", ".PcJ", ".Pck"})
    fs::copy_file(fs::path(TELVO_EXAMPLES) / (std::string("Shoebox") + Ext), Key + Ext);
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));

  // Each box at least its own least size, and where the user can reach it: inside its window, or
  // inside a scrolling column that is.
  const auto ExpectWhole = [](QWidget* Window) {
    SCOPED_TRACE(Window->metaObject()->className());
    for (QWidget* Box : Window->findChildren<QWidget*>()) {
      if (!Box->isVisible() ||
          !(qobject_cast<QAbstractSpinBox*>(Box) || qobject_cast<QLineEdit*>(Box) ||
            qobject_cast<QComboBox*>(Box) || qobject_cast<QAbstractButton*>(Box)))
        continue;
      if (qobject_cast<QAbstractSpinBox*>(Box->parentWidget()) ||
          qobject_cast<QComboBox*>(Box->parentWidget()))
        continue;  // the editor inside a box
      const QSize Least = Box->minimumSizeHint();
      EXPECT_GE(Box->height(), Least.height()) << Box->objectName().toStdString();
      // A list shows its long entries whole when it drops down.
      const bool List = qobject_cast<QComboBox*>(Box) != nullptr;
      EXPECT_GE(Box->width(), List ? std::min(Least.width(), 100) : Least.width())
          << Box->objectName().toStdString();
      QWidget* Holder = Window;
      for (QWidget* P = Box->parentWidget(); P != Window; P = P->parentWidget())
        if (auto* Scroll = qobject_cast<QScrollArea*>(P)) {
          Holder = Scroll->widget();
          EXPECT_TRUE(QRect(Scroll->mapTo(Window, QPoint(0, 0)), Scroll->size())
                          .intersects(Window->rect()));
          break;
        }
      EXPECT_TRUE(Holder->rect().contains(QRect(Box->mapTo(Holder, QPoint(0, 0)), Box->size())))
          << Box->objectName().toStdString();
    }
  };
  const auto TileAndCheck = [&] {
    for (const QSize S : {QSize(1280, 800), QSize(1024, 768), QSize(1024, 600)})
      for (const char* Command : {"ilehorizontal1", "Tile1"}) {
        SCOPED_TRACE(std::to_string(S.width()) + "x" + std::to_string(S.height()) + " " + Command);
        Main->resize(S);
        QApplication::processEvents();
        Main->MenuItem(Command)->trigger();
        QApplication::processEvents();
        for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
          if (!IsWindowOfClass(Sub->widget(), "T_Form3d")) ExpectWhole(Sub->widget());
      }
  };
  // The grid definition with its row of settings (it closes when a run starts).
  QTest::keyClick(Main.get(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
  const QList<QMdiSubWindow*> Children = Main->MdiArea->subWindowList();
  ASSERT_TRUE(std::any_of(Children.begin(), Children.end(), [](QMdiSubWindow* Sub) {
    return IsWindowOfClass(Sub->widget(), "TDefineGridForm");
  }));
  TileAndCheck();
  // The reflector coverage with its row of settings under the view, on two of the room's walls.
  ReflectorSurfacesList->Clear();
  ReflectorSurfacesList->Add(0);
  ReflectorSurfacesList->Add(1);
  ASSERT_TRUE(ReflectorSurfacesList->Save(false));
  QTest::keyClick(Main.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(Main.get(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(Main.get(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
  QWidget* Rays = nullptr;
  int Coverage = 0;
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList()) {
    if (IsWindowOfClass(Sub->widget(), "TItraceForm")) Rays = Sub->widget();
    Coverage += IsWindowOfClass(Sub->widget(), "TReflectorCoverageForm");
  }
  ASSERT_NE(Rays, nullptr);
  ASSERT_EQ(Coverage, 1);
  TileAndCheck();
  // The read-outs and run buttons of a trace started in a low tile likewise: the window grows to
  // them.
  Main->MenuItem("ilehorizontal1")->trigger();
  QPushButton* Ok = Rays->findChild<QPushButton*>(QStringLiteral("OkBitBtn"));
  ASSERT_NE(Ok, nullptr);
  Main->MdiArea->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(Rays->parentWidget()));
  QTest::mouseClick(Ok, Qt::LeftButton);
  QWidget* RunPanel = Rays->findChild<QWidget*>(QStringLiteral("RunPanel"));
  ASSERT_TRUE(RunPanel->isVisible());
  QApplication::processEvents();
  ExpectWhole(Rays);
  TileAndCheck();
  QTest::mouseClick(Rays->findChild<QPushButton*>(QStringLiteral("AbortBitBtn")), Qt::LeftButton);
  EXPECT_FALSE(RunPanel->isVisible());
  Main->MdiArea->closeAllSubWindows();
  QTest::qWait(200);
}

}  // namespace
}  // namespace telvo

