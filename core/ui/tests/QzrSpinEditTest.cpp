// The spin edit driven by keys, the wheel, the bar and the popup track bar.

#include "core/ui/QzrSpinEdit.h"

#include <gtest/gtest.h>

#include <QSlider>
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

}  // namespace
}  // namespace telvo
