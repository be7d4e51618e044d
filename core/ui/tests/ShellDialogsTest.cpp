// The folder chooser, the read-only table window and the colour button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <filesystem>

#include "core/ui/AdvStringGridForm.h"
#include "core/ui/ColorButton.h"
#include "core/ui/SelectDirectoryDlg.h"
#include "core/ui/tests/UiTestSupport.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

// The path set ends in "Sub/..", and the folder returned is the plain "Rooms", so the dots are
// resolved. Sub is created on disk so that every step of that path exists.
TEST(SelectDirectoryDlg, ReturnsTheFolderChosenAndNothingWhenCancelled) {
  testing::EnsureApplication();
  testing::TTempFolder Temp{"telvo-folder-dlg"};
  std::filesystem::create_directories(Temp / "Rooms/Sub");
  TSelectDirectoryDlg Dlg;
  EXPECT_EQ(Dlg.windowTitle(), "Select Directoory");
  EXPECT_GT(Dlg.DriveComboBox->count(), 0);
  Dlg.SetDirectory(QString::fromStdString(Temp / "Rooms/Sub/.."));
  // Must be set up before exec, which blocks until the dialog closes.
  testing::WhenModalOpens([](QWidget* W) {
    QTest::mouseClick(static_cast<TSelectDirectoryDlg*>(W)->OKBtn, Qt::LeftButton);
  });
  EXPECT_EQ(Dlg.exec(), QDialog::Accepted);
  EXPECT_EQ(Dlg.Directory().toStdString(), Temp / "Rooms");
  // The same dialog object is run a second time, now to be cancelled.
  testing::WhenModalOpens([](QWidget* W) {
    QTest::mouseClick(static_cast<TSelectDirectoryDlg*>(W)->CancelBtn, Qt::LeftButton);
  });
  EXPECT_EQ(Dlg.exec(), QDialog::Rejected);
}

TEST(AdvStringGridForm, RefusesEveryEditAndStylesItsRows) {
  testing::EnsureApplication();
  // Made with new because closing the form deletes it; an object on the stack would be destroyed
  // twice.
  auto* F = new TAdvStringGridForm;
  F->SetRowCount(3);
  EXPECT_EQ(F->ColCount(), 17);
  F->SetCell(0, 0, "Band");
  F->SetFloat(1, 2, 1.005);
  // Stored as text with two decimals: 12.3456 reads back as 12.35.
  F->SetFloat(2, 2, 12.3456);
  F->SetLastRowColor(QColor(Qt::yellow));
  F->show();
  auto* Model = qobject_cast<QStandardItemModel*>(F->AdvStringGrid1->model());
  ASSERT_NE(Model, nullptr);
  EXPECT_EQ(F->Cell(2, 2), "12.35");
  for (int R = 0; R < 3; ++R)
    for (int C = 0; C < 17; ++C) {
      const QModelIndex I = Model->index(R, C);
      EXPECT_FALSE(Model->flags(I) & Qt::ItemIsEditable) << R << "," << C;
      // Calling edit directly goes past the view's edit triggers, so it is the missing editable
      // flag of the item that has to refuse. An opened editor would show up as an index widget or
      // as a line edit below the grid.
      F->AdvStringGrid1->edit(I);
      EXPECT_EQ(F->AdvStringGrid1->indexWidget(I), nullptr);
      EXPECT_EQ(F->AdvStringGrid1->findChild<QLineEdit*>(), nullptr);
    }
  EXPECT_TRUE(Model->item(1, 3)->font().italic());
  EXPECT_FALSE(Model->item(2, 3)->font().italic());
  // Masked, because the alignment may also carry a vertical flag; the centred column is compared
  // whole.
  EXPECT_EQ(Model->item(0, 0)->textAlignment() & Qt::AlignLeft, Qt::AlignLeft);
  EXPECT_EQ(Model->item(0, 5)->textAlignment(), Qt::AlignCenter);
  EXPECT_EQ(Model->item(2, 4)->background().color(), QColor(Qt::yellow));
  // The colour belongs to the last row alone: the row before it has no brush at all.
  EXPECT_EQ(Model->item(1, 4)->background().style(), Qt::NoBrush);
  EXPECT_TRUE(F->AllText().startsWith("Band\t"));
  F->close();  // frees itself
}

TEST(ColorButton, PaintsItsColoursAndHovers) {
  testing::EnsureApplication();
  TColorButton B("Go");
  B.resize(80, 30);
  B.SetBackColor(QColor(Qt::blue));
  B.SetForeColor(QColor(Qt::white));
  B.SetHoverColor(QColor(Qt::green));
  B.show();
  const QImage Face = B.grab().toImage();
  // An exact colour match needs a pixel that the caption does not touch, hence one near the left
  // edge at half height.
  EXPECT_EQ(Face.pixelColor(10, B.height() / 2), QColor(Qt::blue));
  // The hover events are made by hand and sent synchronously, so the test does not depend on where
  // the real pointer is. sendEvent does not take ownership, which lets the same Enter event be
  // sent again below.
  QEnterEvent Enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&B, &Enter);
  EXPECT_EQ(B.FaceColor(), QColor(Qt::green));
  EXPECT_EQ(B.grab().toImage().pixelColor(10, B.height() / 2), QColor(Qt::green));
  QEvent Leave(QEvent::Leave);
  QApplication::sendEvent(&B, &Leave);
  EXPECT_EQ(B.FaceColor(), QColor(Qt::blue));
  // A hover colour equal to the background shows no change.
  B.SetHoverColor(QColor(Qt::blue));
  QApplication::sendEvent(&B, &Enter);
  EXPECT_EQ(B.grab().toImage().pixelColor(10, B.height() / 2), QColor(Qt::blue));
}

}  // namespace
}  // namespace telvo
