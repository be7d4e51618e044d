#include "core/ui/UiHelpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRect>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QWheelEvent>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/ui/MdiArrangement.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/UiTestSupport.h"
#include "core/ui/tests/WhenModalOpens.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

class UiHelpersTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }
};

// A child window opens at the size it gave itself, or that its content asks for; never at the few
// pixels the frame's layout alone gives it, and never larger than the area.
TEST_F(UiHelpersTest, ChildWindowsOpenAtTheSizeOfTheirContent) {
  QMdiArea Area;
  Area.resize(1200, 800);
  Area.show();
  const QSize Room = Area.viewport()->size();
  struct TCase {
    QSize Own;     // what the window resized itself to (invalid: nothing)
    QSize Asked;   // what the caller asks for (invalid: nothing)
    QSize Client;  // the client area expected
  } Cases[] = {
      {{904, 457}, {}, {904, 457}},    // the point-response window's design size
      {{427, 273}, {}, {427, 273}},    // the source and receiver view's
      {{427, 273}, {640, 480}, {640, 480}},
      {{3000, 2000}, {}, {}},          // bounded by the area
  };
  // Windows the area has placed already push the next one's cascade position down and right.
  for (int I = 0; I < 6; ++I) ShowInMdiArea(&Area, new QLabel(QStringLiteral("earlier")), {300, 200});
  for (const TCase& C : Cases) {
    auto* Window = new QLabel(QStringLiteral("content"));
    if (C.Own.isValid()) Window->resize(C.Own);
    QMdiSubWindow* Sub = C.Asked.isValid() ? ShowInMdiArea(&Area, Window, C.Asked)
                                           : ShowInMdiArea(&Area, Window);
    ASSERT_NE(Sub, nullptr);
    EXPECT_TRUE(Sub->isVisible());
    EXPECT_TRUE(Sub->testAttribute(Qt::WA_DeleteOnClose));
    if (C.Client.isValid())
      EXPECT_EQ(Window->size(), C.Client);
    else
      EXPECT_EQ(Sub->size(), Room);
    // Wholly inside the area, wherever the area would have cascaded it.
    EXPECT_TRUE(QRect(QPoint(0, 0), Room).contains(Sub->geometry())) << Sub->x() << ", " << Sub->y();
    Sub->close();
  }
  // A window that gave itself no size gets what its content asks for.
  auto* Text = new QLabel(QString(60, u'x'));
  ShowInMdiArea(&Area, Text);
  EXPECT_GE(Text->width(), Text->sizeHint().width());
  EXPECT_GE(Text->height(), Text->sizeHint().height());
}

// A window opened while another is maximised comes up maximised as well, filling the area with
// its frame; restored, it has its own size.
TEST_F(UiHelpersTest, AChildOpenedBesideAMaximisedOneFillsTheArea) {
  QMdiArea Area;
  Area.resize(1200, 800);
  Area.show();
  ShowInMdiArea(&Area, new QLabel(QStringLiteral("first")), {300, 200})->showMaximized();
  auto* Notes = new QLabel(QStringLiteral("notes"));
  Notes->resize(632, 453);
  QMdiSubWindow* Sub = ShowInMdiArea(&Area, Notes);
  QApplication::processEvents();
  EXPECT_TRUE(Sub->isMaximized());
  EXPECT_EQ(Sub->geometry(), QRect(QPoint(0, 0), Area.viewport()->size()));
  EXPECT_LT(Notes->height(), Sub->height());  // with its title bar
  testing::SaveShot(&Area, "child-beside-maximised.png");
  Sub->showNormal();
  QApplication::processEvents();
  EXPECT_EQ(Notes->size(), QSize(632, 453));
}

// Tiling gives every window at least what its layout needs along the tiling; windows that need
// more than the area together overlap, each showing its top; where all fit the tiles are equal.
TEST_F(UiHelpersTest, TilingKeepsEveryWindowAtTheSizeItsLayoutNeeds) {
  QMdiArea Area;
  Area.resize(600, 500);
  Area.show();
  const auto Child = [&Area](int MinHeight) {
    auto* W = new QLabel(QStringLiteral("child"));
    W->setMinimumHeight(MinHeight);
    return ShowInMdiArea(&Area, W, QSize(200, MinHeight));
  };
  struct TCase {
    std::vector<int> Needs;
  };
  const int H = Area.viewport()->height();
  for (const TCase& C : {TCase{{50, 50}}, TCase{{300, 40, 40}}, TCase{{300, 300, 300}}, TCase{{40, 300, 40, 300}}}) {
    for (QMdiSubWindow* Sub : Area.subWindowList()) delete Sub;
    std::vector<QMdiSubWindow*> Subs;
    for (const int Need : C.Needs) Subs.push_back(Child(Need));
    TileMdiChildren(&Area, Qt::Horizontal);
    int Sum = 0;
    for (QMdiSubWindow* Sub : Subs) Sum += Sub->minimumSizeHint().height();
    for (std::size_t I = 0; I < Subs.size(); ++I) {
      SCOPED_TRACE(I);
      const QRect G = Subs[I]->geometry();
      // The frame holds the window at its layout's minimum (a smaller frame cut it off).
      EXPECT_GE(G.height(), Subs[I]->minimumSizeHint().height());
      EXPECT_GE(Subs[I]->minimumSizeHint().height(), C.Needs[I]);
      EXPECT_GE(G.top(), 0);
      EXPECT_LE(G.bottom(), H - 1);
      EXPECT_EQ(G.width(), Area.viewport()->width());
      if (Sum <= H && I + 1 < Subs.size()) {
        EXPECT_EQ(Subs[I + 1]->geometry().top(), G.bottom() + 1);
      }
    }
    if (Sum <= H) {
      EXPECT_EQ(Subs.back()->geometry().bottom(), H - 1);
    }
    // No gap between tiles, overlapping or not.
    for (std::size_t I = 0; I + 1 < Subs.size(); ++I)
      EXPECT_GE(Subs[I]->geometry().bottom() + 1, Subs[I + 1]->geometry().top());
  }
}

TEST_F(UiHelpersTest, RemoveMissingFolders) {
  const testing::TTempFolder Temp("telvo-ui");
  const QString T = QString::fromStdString(Temp.Path());
  fs::create_directories(Temp / "Rooms");
  std::ofstream(Temp / "file.txt") << "x";

  QComboBox Combo;
  Combo.addItems({T + "/Rooms", T + "/Gone", T + "/ROOMS", QString(), T + "/file.txt",
                  T + "\\Rooms\\"});
  RemoveMissingFolders(&Combo);
  ASSERT_EQ(Combo.count(), 3);
  EXPECT_EQ(Combo.itemText(0), T + "/Rooms");
  EXPECT_EQ(Combo.itemText(1), T + "/ROOMS");  // the same folder in other letters: kept
  EXPECT_EQ(Combo.itemText(2), T + "\\Rooms\\");
  RemoveMissingFolders(nullptr);
}

// A colour of the program is red in its low byte; one whose high byte marks a system colour (as
// the default of "3D reflection path - selected surface") is the desktop's colour of that kind.
TEST_F(UiHelpersTest, ToQColorResolvesSystemColours) {
  const QPalette P = QApplication::palette();
  const struct {
    TColor Colour;
    QColor Expected;
  } Cases[] = {
      {0x0000FF, QColor(255, 0, 0)},
      {0x804020, QColor(0x20, 0x40, 0x80)},
      {0xFF00001A, P.color(QPalette::Link)},       // hot light
      {0xFF00000D, P.color(QPalette::Highlight)},  // highlight
      {0xFF00000F, P.color(QPalette::Button)},     // button face
      {0xFF000008, P.color(QPalette::Text)},       // window text
  };
  for (const auto& C : Cases) EXPECT_EQ(ToQColor(C.Colour), C.Expected) << std::hex << C.Colour;
}

TEST_F(UiHelpersTest, SelectComboText) {
  QComboBox Combo;
  Combo.addItems({"Geography", "Rainbow", "Grey"});
  EXPECT_TRUE(SelectComboText("Rainbow", &Combo, false));
  EXPECT_EQ(Combo.currentIndex(), 1);

  EXPECT_FALSE(SelectComboText("Sunset", &Combo, false));
  EXPECT_EQ(Combo.currentIndex(), 1);  // the previous selection stays
  EXPECT_EQ(Combo.count(), 3);

  EXPECT_FALSE(SelectComboText("grey", &Combo, false));  // equal means equal
  EXPECT_EQ(Combo.currentIndex(), 1);

  EXPECT_FALSE(SelectComboText("Sunset", &Combo, true));
  EXPECT_EQ(Combo.count(), 4);
  EXPECT_EQ(Combo.currentText(), "Sunset");
  EXPECT_TRUE(SelectComboText("Sunset", &Combo, true));
  EXPECT_EQ(Combo.count(), 4);
}

TEST_F(UiHelpersTest, CopyMemoAsTabText) {
  struct TCase {
    const char* Text;
    int SelStart;
    int SelEnd;
    const char* Expected;
  };
  const char* Table =
      "Band   T30    EDT\n  125   1.20   1.10\n  250   1.05  0.98\n  500  0.90 0.85";
  const TCase Cases[] = {
      // No selection, or one word: the whole text.
      {Table, 0, 0, "Band\tT30\tEDT\n125\t1.20\t1.10\n250\t1.05\t0.98\n500\t0.90\t0.85"},
      {Table, 7, 10, "Band\tT30\tEDT\n125\t1.20\t1.10\n250\t1.05\t0.98\n500\t0.90\t0.85"},
      // Part of two lines: both lines in full.
      {Table, 23, 42, "125\t1.20\t1.10\n250\t1.05\t0.98"},
      // Ends at the start of a line: that line is not taken.
      {Table, 18, 38, "125\t1.20\t1.10"},
      {"a b  \n\n  c\t d", 0, 0, "a\tb\n\nc\td"},
  };
  for (const TCase& C : Cases) {
    QPlainTextEdit Memo;
    Memo.setPlainText(QString::fromUtf8(C.Text));
    QTextCursor Cursor = Memo.textCursor();
    Cursor.setPosition(C.SelStart);
    Cursor.setPosition(C.SelEnd, QTextCursor::KeepAnchor);
    Memo.setTextCursor(Cursor);
    CopyMemoAsTabText(&Memo);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), C.Expected)
        << C.SelStart << ".." << C.SelEnd;
    EXPECT_FALSE(Memo.textCursor().hasSelection());
    EXPECT_EQ(Memo.toPlainText(), QString::fromUtf8(C.Text));  // the memo is not changed
  }
}

TEST_F(UiHelpersTest, SelectFixedPitchFont) {
  SelectFixedPitchFont();
  ASSERT_FALSE(FixedPitchFontName.isEmpty());
  if (FixedPitchFontName == "Lucida Sans Typewriter") {
    EXPECT_FALSE(FixedPitchFontIsFallback);
  } else {
    EXPECT_TRUE(FixedPitchFontIsFallback);
  }
  EXPECT_TRUE(QFontInfo(QFont(FixedPitchFontName)).fixedPitch())
      << FixedPitchFontName.toStdString();
}

TEST_F(UiHelpersTest, CanvasFontSizeFollowsTheDeviceResolution) {
  const auto HeightAt = [](int Dpi) {
    QImage Image(50, 50, QImage::Format_RGB32);
    Image.setDotsPerMeterX(qRound(Dpi / 0.0254));
    Image.setDotsPerMeterY(qRound(Dpi / 0.0254));
    QPainter P(&Image);
    SetCanvasFontSize(P, 12);
    EXPECT_EQ(P.font().pointSize(), 12);
    return P.fontMetrics().height();
  };
  const double Screen = HeightAt(96);
  const double Printer = HeightAt(600);
  ASSERT_GT(Screen, 0);
  EXPECT_NEAR(Printer / Screen, 600.0 / 96.0, 600.0 / 96.0 * 0.2);
}

TEST_F(UiHelpersTest, ClipRectReplacesTheClipUntilRestored) {
  QImage Image(20, 20, QImage::Format_RGB32);
  Image.fill(Qt::white);
  QPainter P(&Image);
  P.setClipRect(QRect(0, 0, 5, 5));  // replaced, not narrowed
  SelectClipRect(P, 2, 3, 10, 8);
  P.fillRect(Image.rect(), Qt::black);
  RestoreAndDeleteObject(P);
  P.fillRect(QRect(15, 15, 5, 5), Qt::red);  // the old clip is back: nothing drawn here
  P.setClipping(false);
  P.fillRect(QRect(19, 0, 1, 1), Qt::blue);
  P.end();

  const QRgb Black = qRgb(0, 0, 0);
  const QRgb White = qRgb(255, 255, 255);
  EXPECT_EQ(Image.pixel(2, 3), Black);
  EXPECT_EQ(Image.pixel(9, 7), Black);
  EXPECT_EQ(Image.pixel(10, 7), White);  // right and bottom edges are outside
  EXPECT_EQ(Image.pixel(9, 8), White);
  EXPECT_EQ(Image.pixel(1, 3), White);
  EXPECT_EQ(Image.pixel(16, 16), White);
  EXPECT_EQ(Image.pixel(19, 0), qRgb(0, 0, 255));
}

}  // namespace
}  // namespace telvo

namespace telvo {
namespace {

// Keys and the wheel never show a page the window has hidden: they step over it, and stop at the
// last shown page; Ctrl+Tab goes round.
TEST(KeepToShownTabs, KeysAndTheWheelStepOverHiddenPages) {
  testing::EnsureApplication();
  QTabWidget Tabs;
  auto* Edit = new QLineEdit;
  Tabs.addTab(Edit, "0");
  for (int p = 1; p < 6; ++p) Tabs.addTab(new QWidget, QString::number(p));
  KeepToShownTabs(&Tabs);
  std::vector<int> Seen;
  QObject::connect(&Tabs, &QTabWidget::currentChanged, [&](int i) { Seen.push_back(i); });
  Tabs.setTabVisible(2, false);
  Tabs.setTabVisible(3, false);
  Tabs.setTabVisible(5, false);
  Tabs.resize(500, 200);
  Tabs.show();
  Tabs.setCurrentIndex(1);
  Seen.clear();
  QTabBar* Bar = Tabs.tabBar();
  QTest::keyClick(Bar, Qt::Key_Right);
  EXPECT_EQ(Tabs.currentIndex(), 4);
  QTest::keyClick(Bar, Qt::Key_Right);  // only hidden pages beyond
  EXPECT_EQ(Tabs.currentIndex(), 4);
  QTest::keyClick(Bar, Qt::Key_Left);
  EXPECT_EQ(Tabs.currentIndex(), 1);
  const auto Wheel = [&](int Delta) {
    QWheelEvent E(QPointF(10, 10), Bar->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, Delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Bar, &E);
  };
  Wheel(-120);
  EXPECT_EQ(Tabs.currentIndex(), 4);
  Wheel(120);
  EXPECT_EQ(Tabs.currentIndex(), 1);
  // Ctrl+Tab from a control on the page: round the end to the first page.
  Tabs.setCurrentIndex(4);
  QTest::keyClick(&Tabs, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(Tabs.currentIndex(), 0);
  QTest::keyClick(Edit, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Tabs.currentIndex(), 4);
  QTest::keyClick(&Tabs, Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(Tabs.currentIndex(), 1);
  QTest::keyClick(&Tabs, Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(Tabs.currentIndex(), 4);
  for (const int i : Seen) EXPECT_TRUE(i == 0 || i == 1 || i == 4) << i;
}

// A window that asks about an existing file itself gets the chosen name from the save dialog
// without a question of the dialog's own: the user is asked once.
TEST_F(UiHelpersTest, TheSaveDialogLeavesTheOverwriteQuestionToTheWindow) {
  testing::TTempFolder Folder{"telvo-save"};
  const std::string Existing = Folder / "Grid.txt";
  std::ofstream(Existing) << "kept";
  int Questions = 0;
  QTimer Guard;
  Guard.setInterval(5);
  QObject::connect(&Guard, &QTimer::timeout, [&Questions] {
    if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++Questions;
      if (QAbstractButton* Yes = Box->button(QMessageBox::Yes)) Yes->click();
    }
  });
  Guard.start();
  testing::WhenModalOpens([](QWidget* Dialog) {
    auto* Edit = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (Edit == nullptr) {
      Dialog->close();
      return;
    }
    QTest::keyClick(Edit, Qt::Key_Return);
  });
  const QString Chosen = GetSaveFileNameAskingNothing(nullptr, QStringLiteral("Save"),
                                                      QString::fromStdString(Existing),
                                                      QStringLiteral("Text (*.txt)"));
  EXPECT_EQ(Chosen.toStdString(), Existing);
  EXPECT_EQ(Questions, 0);
}

}  // namespace
}  // namespace telvo
