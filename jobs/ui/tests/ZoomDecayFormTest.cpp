// The decay zoom dialog alone: the caller's defaults at the first opening (times in ms), the
// values of the last closing at the next one, "Set values from current decay curve", the
// preview's axes and diagonal, and a range of 0.

#include "jobs/ui/ZoomDecayForm.h"

#include <QDoubleSpinBox>
#include <QLineSeries>
#include <QPushButton>
#include <QValueAxis>

#include <gtest/gtest.h>

#include "core/ui/tests/UiTestSupport.h"

namespace telvo {
namespace {

TEST(ZoomDecayForm, OffersTheLastClosedValuesOnTheNextOpening) {
  testing::EnsureApplication();
  ZoomDecayValues() = {};
  {
    TZoomDecayFormForm F;
    F.SetDefaultValuesIfNotInitialized(0.01f, 0.5f, 80, 60);
    EXPECT_DOUBLE_EQ(F.MinTimeAdvSpinEdit->value(), 10);
    EXPECT_DOUBLE_EQ(F.MaxTimeAdvSpinEdit->value(), 500);
    EXPECT_DOUBLE_EQ(F.LeftAxis()->min(), 20);
    EXPECT_DOUBLE_EQ(F.LeftAxis()->max(), 80);
    ASSERT_EQ(F.Series1->count(), 2);
    EXPECT_EQ(F.Series1->at(0), QPointF(10, 80));
    EXPECT_EQ(F.Series1->at(1), QPointF(500, 20));
    F.MinTimeAdvSpinEdit->setValue(20);
    F.MaxTimeAdvSpinEdit->setValue(200);
    F.RangeInDBAdvSpinEdit->setValue(0);  // the left axis from Max to Max
    EXPECT_DOUBLE_EQ(F.LeftAxis()->min(), 80);
    EXPECT_DOUBLE_EQ(F.BottomAxis()->max(), 200);
    F.Button2->click();  // "Set this zoom as default and Close"
  }
  // Another job's chart: the dialog starts from the rectangle last used.
  TZoomDecayFormForm G;
  G.SetDefaultValuesIfNotInitialized(0, 1, 70, 50);
  EXPECT_DOUBLE_EQ(G.MinTimeAdvSpinEdit->value(), 20);
  EXPECT_DOUBLE_EQ(G.MaxTimeAdvSpinEdit->value(), 200);
  EXPECT_DOUBLE_EQ(G.RangeInDBAdvSpinEdit->value(), 0);
  G.Button1->click();  // the current decay curve's limits
  EXPECT_DOUBLE_EQ(G.MaxTimeAdvSpinEdit->value(), 1000);
  EXPECT_DOUBLE_EQ(G.MaxdBAdvSpinEdit->value(), 70);
  G.Button3->click();  // back to the remembered ones
  EXPECT_DOUBLE_EQ(G.MaxTimeAdvSpinEdit->value(), 200);
  G.reject();  // closing in any way remembers
  EXPECT_FLOAT_EQ(ZoomDecayValues().MaxTime, 200);
}

}  // namespace
}  // namespace telvo
