/*
 * Exercises the check box dialog and the layer grid dialog through their public widgets, mostly
 * without showing them, since sizes, positions and check states can be read from hidden forms.
 * Button clicks go through the forms' own handlers, and the resulting check marks are read back
 * from the boxes or the grid. The modal helper runs under its own event loop, so a callback is set
 * up before each call to answer the dialog from inside that loop. The grid form is shown only for
 * the mouse clicks that need real cell geometry.
 */
#include "core/ui/SelectionDialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTableWidget>

#include "core/ui/tests/UiTestSupport.h"

namespace telvo {
namespace {

// By the formula for few boxes, 80 boxes would need (80 + 5) * 17 + 45 = 1490 pixels, so the
// height must be held at 600 and the box list has to scroll.
TEST(SelectionsForm, EightyBoxesOnA900PixelScreenGiveA600PixelScrollingDialog) {
  testing::EnsureApplication();
  TSelectionsForm F;
  EXPECT_EQ(F.windowTitle(), "SelectionsForm");
  F.SetNumberOfCheckBoxes(80, 900);
  ASSERT_EQ(F.CheckBoxArray.size(), 80u);
  EXPECT_EQ(F.height(), 600);
  EXPECT_EQ(F.CheckBoxArray[3]->y(), 8 + 3 * 17);
  EXPECT_EQ(F.CheckBoxArray[3]->height(), 17);
  EXPECT_GT(F.ScrollBox->widget()->height(), F.ScrollBox->viewport()->height());
  // Few boxes: (N + 5) box heights and the button panel.
  F.SetNumberOfCheckBoxes(4, 900);
  // A second call replaces the earlier boxes: 4 remain, not 84.
  EXPECT_EQ(F.CheckBoxArray.size(), 4u);
  EXPECT_EQ(F.height(), 9 * 17 + 45);
}

TEST(SelectionsForm, SetWidthKeepsFourButtonWidthsAndSpreadsTheButtons) {
  testing::EnsureApplication();
  TSelectionsForm F;
  ASSERT_EQ(F.BitBtn1->width(), 75);
  // 100 is less than four button widths, so the form takes 4 * 75 = 300. The gap is (300 - 3 * 75)
  // / 4 = 18.75, rounded to 19, and each later button adds up the rounded gap.
  F.SetWidth(100);
  EXPECT_EQ(F.width(), 300);
  EXPECT_EQ(F.BitBtn1->x(), 19);
  EXPECT_EQ(F.BitBtn2->x(), 19 + 75 + 19);
  EXPECT_EQ(F.BitBtn3->x(), 2 * (19 + 75) + 19);
  F.SetWidth(500);
  EXPECT_EQ(F.width(), 500);
  EXPECT_EQ(F.BitBtn1->x(), 69);  // Round(275 / 4)
}

TEST(SelectionsForm, SelectAllSkipsDisabledBoxesAndDeselectAllCanKeepTheLast) {
  testing::EnsureApplication();
  TSelectionsForm F;
  F.SetNumberOfCheckBoxes(3);
  F.CheckBoxArray[1]->setEnabled(false);
  EXPECT_FALSE(F.AnySelected());
  F.BitBtn1->click();
  EXPECT_TRUE(F.CheckBoxArray[0]->isChecked());
  EXPECT_FALSE(F.CheckBoxArray[1]->isChecked());
  EXPECT_TRUE(F.CheckBoxArray[2]->isChecked());
  // Set only after everything was selected, so the last box is still checked and AnySelected has
  // to count it.
  F.ExcludeLastCheckFromSelectAndDeselect = true;
  F.BitBtn2->click();
  EXPECT_FALSE(F.CheckBoxArray[0]->isChecked());
  EXPECT_TRUE(F.CheckBoxArray[2]->isChecked());
  EXPECT_TRUE(F.AnySelected());
}

TEST(SelectionsForm, AskSelectionsReturnsTheBoxesOnOkOnly) {
  testing::EnsureApplication();
  std::vector<bool> Checked = {true, false, false};
  // Both input and output: A stays checked from here, B is checked in the callback, and C is
  // disabled by the last argument.
  testing::WhenModalOpens([](QWidget* D) {
    auto* F = qobject_cast<TSelectionsForm*>(D);
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->windowTitle(), "Select pages to print");
    EXPECT_FALSE(F->CheckBoxArray[2]->isEnabled());
    F->CheckBoxArray[1]->setChecked(true);
    F->BitBtn3->click();
  });
  EXPECT_TRUE(AskSelections(nullptr, "Select pages to print", 300, {"A", "B", "C"}, Checked,
                            {true, true, false}));
  EXPECT_EQ(Checked, (std::vector<bool>{true, true, false}));
  testing::WhenModalOpens([](QWidget* D) { static_cast<QDialog*>(D)->reject(); });
  EXPECT_FALSE(AskSelections(nullptr, "Select pages to print", 300, {"A", "B", "C"}, Checked));
}

TEST(SelectionsAdvGridForm, DeselectAllLeavesUseSelectionsCheckedAndReportsOnce) {
  testing::EnsureApplication();
  auto* F = new TSelectionsAdvGridForm;
  EXPECT_FALSE(F->isVisible());
  F->SetRowCount(4);
  // The row count passed in is one more than the grid's data rows.
  EXPECT_EQ(F->Grid->rowCount(), 3);
  EXPECT_EQ(F->height(), 22 * 5 + 70 + 10);
  for (int r = 0; r < 3; ++r) F->SetItem(r, r + 1, r == 1, QString("Layer %1").arg(r + 1), 0x000000);
  EXPECT_EQ(F->Grid->item(0, 2)->foreground().color(), QColor(Qt::white));
  EXPECT_TRUE(F->AnySelected());
  // Cleared first, so that finding it checked after the click proves that deselecting sets it
  // again.
  F->UseSelectionsCheckBox->setChecked(false);
  QSignalSpy Changed(F->Grid, &QTableWidget::itemChanged);
  F->DeselectAllBitBtn->click();
  EXPECT_EQ(Changed.count(), 1);
  EXPECT_FALSE(F->AnySelected());
  EXPECT_TRUE(F->UseSelectionsCheckBox->isChecked());
  F->SelectAllBitBtn->click();
  // Three rows turn on here, yet the count rises by only one, from 1 to 2.
  EXPECT_EQ(Changed.count(), 2);
  EXPECT_TRUE(F->ItemChecked(0) && F->ItemChecked(1) && F->ItemChecked(2));
  F->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(F));
  // The check box stands in the middle of its cell; a click there turns it over, one at the cell's
  // edge does not.
  const QRect Cell = F->Grid->visualItemRect(F->Grid->item(1, 1));
  QTest::mouseClick(F->Grid->viewport(), Qt::LeftButton, Qt::NoModifier, Cell.center());
  EXPECT_FALSE(F->ItemChecked(1));
  EXPECT_EQ(Changed.count(), 3);
  QTest::mouseClick(F->Grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(Cell.left() + 2, Cell.center().y()));
  EXPECT_FALSE(F->ItemChecked(1));
  QTest::mouseClick(F->Grid->viewport(), Qt::LeftButton, Qt::NoModifier, Cell.center());
  EXPECT_TRUE(F->ItemChecked(1));
  F->resize(100, F->height());
  EXPECT_EQ(F->width(), 300);
  EXPECT_EQ(F->SelectAllBitBtn->x(), 19);
  delete F;
}

}  // namespace
}  // namespace telvo
