// The spin edit driven by keys, the wheel, the bar and the popup track bar.

#include "core/ui/QzrSpinEdit.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QApplication>
#include <QMouseEvent>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QTest>
#include <QWheelEvent>

#include "core/ui/tests/UiTestSupport.h"

namespace telvo {
namespace {

class QzrSpinEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Edit.resize(140, 30);
    Edit.show();
    QObject::connect(&Edit, &TQzrSpinEdit::Changed, &Edit, [this] { ++Changes; });
  }
  bool App = (testing::EnsureApplication(), true);
  TQzrSpinEdit Edit;
  int Changes = 0;
};

TEST_F(QzrSpinEditTest, TypingStepsAndTheWheelKeepTheTextFormatted) {
  Edit.SetPrecision(3);
  Edit.SetValueUnit(QStringLiteral("m"));
  Edit.SetMinValue(0);
  Edit.SetMaxValue(10);
  Edit.SetValue(2);
  EXPECT_EQ(Edit.text(), QStringLiteral("2.000 m"));
  Edit.setFocus();
  Edit.setCursorPosition(2);
  Changes = 0;
  QTest::keyClick(&Edit, Qt::Key_5);
  EXPECT_EQ(Edit.text(), QStringLiteral("2.500 m"));
  EXPECT_EQ(Edit.cursorPosition(), 3);
  EXPECT_GT(Changes, 0);
  Edit.setCursorPosition(0);
  QTest::keyClick(&Edit, Qt::Key_Period);  // no second separator: the caret jumps behind the first
  EXPECT_EQ(Edit.text(), QStringLiteral("2.500 m"));
  EXPECT_EQ(Edit.cursorPosition(), 2);
  QTest::keyClick(&Edit, Qt::Key_Minus);  // below the minimum: read as 0
  EXPECT_DOUBLE_EQ(Edit.Value(), 0);

  Edit.SetValue(3);
  Edit.SetPageIncrement(10);
  Edit.SetMaxValue(100);
  QWheelEvent Wheel(QPointF(5, 5), Edit.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 240), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&Edit, &Wheel);
  EXPECT_EQ(Edit.text(), QStringLiteral("20.000 m"));
  Edit.SetIncrement(0.05);
  Edit.SetValue(0.123);
  QTest::keyClick(&Edit, Qt::Key_Up);
  EXPECT_DOUBLE_EQ(Edit.Value(), 0.15);
  QTest::keyClick(&Edit, Qt::Key_Down);
  EXPECT_DOUBLE_EQ(Edit.Value(), 0.1);
  QTest::keyClick(&Edit, Qt::Key_PageUp);
  EXPECT_DOUBLE_EQ(Edit.Value(), 10);
}

// A number typed over the whole text, as after Tab into the box or a selection of all, or into
// the emptied box, in the settings the program's boxes use: the value while typing is the typed number, Enter or Tab
// commit it formatted, and the edit stays where Enter left it.
TEST_F(QzrSpinEditTest, TypedNumbersAreTakenAsTyped) {
  struct TCase {
    int Precision;
    double Min, Max, Start;
    const char* Unit;
    const char* Keys;
    double Value;         // while typing, before any commit
    const char* Committed;
  };
  const TCase Cases[] = {
      {1, 0, 1e12, 1, "", "2.5", 2.5, "2.5"},                     // a decimal into one decimal
      {0, 0, 1e12, 10000, "", "10000", 10000, "10000"},           // many digits
      {0, 0, 1e12, 10000, "", "25000.7", 25000, "25000"},         // decimals beyond the precision
      {2, 0, 1, 0.5, "", ".25", 0.25, "0.25"},                    // a leading separator
      {3, -100, 100, 1.2, "m", "-3.25", -3.25, "-3.250 m"},       // a leading minus with a unit
      {1, -200, 200, 0, "dB", "-12", -12, "-12.0 dB"},
      {0, 1000, 1e6, 5000, "", "2500", 2500, "2500"},             // through values below the minimum
      {1, 0, 90, 0, "", "95", 9, "9.0"},                          // the range still holds
      {-1, 0, 1e6, 1, "", "0.125", 0.125, "0.125"},               // general format
      {2, -1e6, 1e6, 7, "", "-0", 0, "0.00"},
  };
  for (const bool ByTab : {false, true}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(C.Keys) + (ByTab ? " then Tab" : " then Enter"));
      TQzrSpinEdit E;
      QLineEdit Next;
      auto* Box = new QWidget;
      E.setParent(Box);
      Next.setParent(Box);
      E.move(0, 0);
      Next.move(0, 40);
      Box->resize(200, 80);
      Box->show();
      Box->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(Box));
      E.resize(140, 30);
      E.SetPrecision(C.Precision);
      E.SetValueUnit(QString::fromLatin1(C.Unit));
      E.SetMinValue(C.Min);
      E.SetMaxValue(C.Max);
      E.SetValue(C.Start);
      E.setFocus();
      E.selectAll();
      int Changed = 0;
      QObject::connect(&E, &TQzrSpinEdit::Changed, &E, [&] { ++Changed; });
      // Typed over the selection, or into the box emptied first.
      if (ByTab) QTest::keyClick(&E, Qt::Key_Backspace);
      QTest::keyClicks(&E, QString::fromLatin1(C.Keys));
      EXPECT_DOUBLE_EQ(E.Value(), C.Value) << E.text().toStdString();
      EXPECT_GT(Changed, 0);
      QTest::keyClick(&E, ByTab ? Qt::Key_Tab : Qt::Key_Return);
      // Tab moves on; leaving the box commits as Enter does.
      if (ByTab) {
        EXPECT_TRUE(Next.hasFocus());
      }
      EXPECT_EQ(E.text().toStdString(), C.Committed);
      EXPECT_DOUBLE_EQ(E.Value(), C.Value);
      E.setParent(nullptr);
      Next.setParent(nullptr);
      delete Box;
    }
  }
}

TEST_F(QzrSpinEditTest, LockedEditorTakesStepsButNoTyping) {
  Edit.SetMinValue(-5);
  Edit.SetMaxValue(5);
  Edit.SetValue(1);
  Edit.EditorEnabled = false;
  Edit.setFocus();
  Edit.setCursorPosition(0);
  QTest::keyClick(&Edit, Qt::Key_3);
  EXPECT_EQ(Edit.text(), QStringLiteral("1.00"));
  QTest::keyClick(&Edit, Qt::Key_Up);
  EXPECT_EQ(Edit.text(), QStringLiteral("2.00"));
}

TEST_F(QzrSpinEditTest, ThePopupTrackBarAndTheBarSetTheValueInTheRange) {
  Edit.SetMinValue(0);
  Edit.SetMaxValue(200);
  Edit.SetValue(50);
  Edit.ShowPopup();
  EXPECT_TRUE(Edit.Popup()->isVisible());
  EXPECT_EQ(Edit.TrackBar()->value(), 250);
  Edit.IncrementGauge = 5;
  Edit.DragTrackBar(0.512);
  EXPECT_DOUBLE_EQ(Edit.Value(), 100);  // 102.4 snapped to the gauge's step
  EXPECT_EQ(Edit.TrackBar()->value(), 500);
  Edit.HidePopup();
  EXPECT_FALSE(Edit.Popup()->isVisible());
  // Clicking at the bar's right end sets the maximum.
  QTest::mouseClick(&Edit, Qt::LeftButton, Qt::NoModifier, QPoint(Edit.width() - 3, Edit.height() - 3));
  EXPECT_DOUBLE_EQ(Edit.Value(), 200);
}

// The drop button works in one gesture: pressing it opens the track bar with its thumb under the
// pointer, dragging sets the value along the track, releasing closes the popup.
TEST_F(QzrSpinEditTest, TheDropButtonOpensTheTrackBarUnderThePointerForOneDrag) {
  Edit.SetMinValue(0);
  Edit.SetMaxValue(200);
  Edit.SetValue(50);
  QToolButton* Drop = Edit.DropButton();
  const QPoint Pressed = Drop->mapToGlobal(Drop->rect().center());
  QTest::mousePress(Drop, Qt::LeftButton, Qt::NoModifier, Drop->rect().center());
  ASSERT_TRUE(Edit.Popup()->isVisible());
  QSlider* Track = Edit.TrackBar();
  const auto MoveTo = [Track](const QPoint& Global) {
    QMouseEvent Move(QEvent::MouseMove, QPointF(Track->mapFromGlobal(Global)), QPointF(Global), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Track, &Move);
  };
  // The thumb lies under the pointer: a move that stays there keeps the value.
  MoveTo(Pressed);
  EXPECT_NEAR(Edit.Value(), 50, 2);
  // Half the track's usable length to the right adds half the range.
  const int Handle = Track->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, Track);
  MoveTo(Pressed + QPoint((Track->width() - Handle) / 2, 0));
  EXPECT_NEAR(Edit.Value(), 150, 2);
  EXPECT_TRUE(Edit.Popup()->isVisible());
  const double Dragged = Edit.Value();
  QMouseEvent Release(QEvent::MouseButtonRelease, QPointF(Track->mapFromGlobal(Pressed)), QPointF(Pressed),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Track, &Release);
  EXPECT_FALSE(Edit.Popup()->isVisible());
  EXPECT_FALSE(Drop->isDown());
  EXPECT_DOUBLE_EQ(Edit.Value(), Dragged);
}

}  // namespace
}  // namespace telvo
