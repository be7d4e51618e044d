// The units dialog and the model-size warning: size and caption by case, the unit list with its
// preset, everything inside the client area, and the answers of OK and of closing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>

#include "cadreader/ui/UnitDialogs.h"
#include "core/ui/tests/UiTestSupport.h"

using namespace telvo::cadreader;

namespace {

const char* const SmallMessage =
    "MODEL IS TOO SMALL!\r\n\r\nAll of the model fits inside a cube of size 5.00E-01 m\r\n\r\n"
    "Current units are   METRES    which has been read from geometry file.\r\nWe suggest you use "
    "a larger unit. If you want a change then select\r\nthe new units and click OK button";
const char* const NoUnitsMessage =
    "INPUT FILE CONTAINS NO UNITS INFORMATION!\r\n\r\nand no units have been enforced, please "
    "select one of the\r\nunits supported by Telvo and click OK button";
const char* const FarMessage =
    "MODEL IS TOO LARGE!\r\n\r\nThere are corners in the model further from the origin than 2.51E+03 "
    "m\r\nwhich exceeds Telvo's limit\r\n\r\nNote! If wrong unit e.g. meters instead millimetres "
    "was chosen, then\r\nthe model size would have been increased.\r\n\r\nCurrent units are   "
    "METRES    and we suggest you use a smaller unit.\r\nIf you want a change then select the new "
    "units and click OK button";

// Writes a picture only when TELVO_SCREENSHOTS names a directory, so an ordinary run leaves no
// files. The result of saving is not checked and cannot fail a test.
void Shot(QWidget& W, const char* Name) {
  if (const char* Dir = std::getenv("TELVO_SCREENSHOTS"))
    W.grab().save(QString::fromUtf8(Dir) + "/" + Name + ".png");
}

// geometry() is in the coordinates of the parent widget and rect() starts at 0, 0, so the
// comparison is meaningful only for a direct child of Parent. A child that touches the border
// still counts as inside.
void ExpectInside(const QWidget& Child, const QWidget& Parent, const char* What) {
  EXPECT_TRUE(Parent.rect().contains(Child.geometry())) << What;
}

}  // namespace

// Builds one dialog per row and reads its layout directly, without a modal loop. Case 10 appears
// twice, with and without the list, and has the same height of 225 both times.
TEST(UnitDialogsTest, SizeCaptionAndLayoutByCase) {
  telvo::testing::EnsureApplication();
  struct TCase {
    int32_t Case;
    bool WithUnits;
    const char* Message;
    const char* Caption;
    int Height;
    const char* Shot;
  };
  const TCase Cases[] = {
      {4, true, NoUnitsMessage, "Selection of units", 147, "units-case4"},
      {7, true, SmallMessage, "Confirmation of units", 185, "units-case7"},
      {8, false, SmallMessage, "Geometry dimensions warning", 197, "warning-case8"},
      {9, true, SmallMessage, "Confirmation of units", 210, "units-case9"},
      {10, true, FarMessage, "Confirmation of units", 225, "units-case10"},
      {10, false, FarMessage, "Geometry dimensions warning", 225, "warning-case10"}};
  for (const TCase& C : Cases) {
    // The preset 8 is an index into the list that starts with metres at 0 and ends with miles at
    // 10; it has to come up as feet below.
    TUnitsQuestionDialog D(C.Message, C.Case, C.WithUnits, 8);
    D.show();
    EXPECT_EQ(D.windowTitle().toStdString(), C.Caption) << C.Case;
    EXPECT_EQ(D.width(), 367) << C.Case;
    EXPECT_EQ(D.height(), C.Height) << C.Case;
    ExpectInside(*D.Label, D, "label");
    ExpectInside(*D.OkButton, D, "OK");
    EXPECT_TRUE(D.OkButton->isDefault());
    EXPECT_LE(D.Label->geometry().bottom(), D.OkButton->geometry().top());
    if (C.WithUnits) {
      // A failed ASSERT ends the whole test, remaining rows included, because the checks after it
      // read through Units and rely on its eleven entries.
      ASSERT_NE(D.Units, nullptr);
      ASSERT_EQ(D.Units->count(), 11);
      EXPECT_EQ(D.Units->itemText(0).toStdString(), "metres");
      EXPECT_EQ(D.Units->itemText(10).toStdString(), "miles");
      EXPECT_EQ(D.Units->currentText().toStdString(), "feet");
      EXPECT_EQ(D.Units->width(), 340);
      EXPECT_EQ(D.Units->x(), D.Label->x());
      EXPECT_EQ(D.OkButton->height(), D.Units->height() + 5);
      // Centred under the list.
      EXPECT_NEAR(D.OkButton->geometry().center().x(), D.Units->geometry().center().x(), 1);
      ExpectInside(*D.Units, D, "list");
    } else {
      EXPECT_EQ(D.Units, nullptr);
      EXPECT_EQ(D.OkButton->height(), 28);
      // Without a list the button is centred where the list would be: 170 is half of the list's
      // width of 340. One pixel of slack covers integer rounding.
      EXPECT_NEAR(D.OkButton->geometry().center().x(), D.Label->x() + 170, 1);
    }
    Shot(D, C.Shot);
  }
}

// The dialog functions block until their dialog is closed, so the answer is queued before the
// call. The zero timer fires once the dialog's event loop runs, and by then activeModalWidget()
// finds the dialog.
TEST(UnitDialogsTest, AnswersOfOkAndClosing) {
  telvo::testing::EnsureApplication();
  // OK after picking yards.
  QTimer::singleShot(0, [] {
    auto* D = qobject_cast<TUnitsQuestionDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(D, nullptr);
    // The preset is 0, so the answer 9 can only come from this pick.
    D->Units->setCurrentIndex(9);
    D->OkButton->click();
  });
  EXPECT_EQ(AskForUnitsDialog(SmallMessage, 7, 0), 9);
  // Closed without OK.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  // -1 is no list index, so closing cannot be mistaken for OK on the first unit.
  EXPECT_EQ(AskForUnitsDialog(SmallMessage, 7, 0), -1);
  QTimer::singleShot(0, [] {
    qobject_cast<TUnitsQuestionDialog*>(QApplication::activeModalWidget())->OkButton->click();
  });
  // The warning answers 1 for OK rather than a list index.
  EXPECT_EQ(WarnGeometryDimensionsDialog(FarMessage, 10), 1);
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  EXPECT_EQ(WarnGeometryDimensionsDialog(FarMessage, 10), -1);
}
