/*
 * Drives one calculator form with simulated mouse and key input through a success, a stale result,
 * a second success and a parse error. The steps share the form and the clipboard, so their order
 * matters.
 */
#include "geometry/ui/CalculatorForm.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "core/MessageDlg.h"
#include "core/ui/tests/UiTestSupport.h"

namespace telvo {
namespace {

bool ResultIsRed(const TCalculatorForm& F) {
  return F.ResultEdit->palette().color(QPalette::Base) == QColor(Qt::red);
}

TEST(CalculatorForm, CalculatesCopiesAndMarksStaleResults) {
  testing::EnsureApplication();
  TMessageRecorder::Scope Rec;
  TCalculatorForm F;
  F.show();
  EXPECT_EQ(F.windowTitle(), "Calculator");
  EXPECT_TRUE(ResultIsRed(F));

  // Cleaning drops the leading plus and writes the text back, so the clipboard gets the cleaned
  // expression.
  F.InPutEditMemo->setPlainText("+2*3");
  QTest::mouseClick(F.BitBtn1, Qt::LeftButton);
  EXPECT_EQ(F.InPutEditMemo->toPlainText(), "2*3");
  EXPECT_EQ(F.ResultEdit->text(), "6");
  EXPECT_FALSE(ResultIsRed(F));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "2*3=6");
  // A picture is saved only when TELVO_SHOTS names a directory.
  if (const QByteArray Dir = qgetenv("TELVO_SHOTS"); !Dir.isEmpty()) {
    QDir().mkpath(QString::fromUtf8(Dir));
    F.grab().save(QString::fromUtf8(Dir) + "/calculator.png");
  }

  // Typing marks the result stale and empties the clipboard.
  F.InPutEditMemo->setFocus();
  // The cursor stands behind the old "2*3", so the typed characters are appended to it; the whole
  // text is replaced below before calculating.
  QTest::keyClicks(F.InPutEditMemo, "0.5*2^3");
  EXPECT_TRUE(F.ResultEdit->text().isEmpty());
  EXPECT_TRUE(ResultIsRed(F));
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
  F.InPutEditMemo->setPlainText("0.5*2^3");
  // Space calculates in the input instead of typing a blank.
  QTest::keyClick(F.InPutEditMemo, Qt::Key_Space);
  // The zero before the point is dropped, and .5 * 2^3 = .5 * 8 = 4.
  EXPECT_EQ(F.InPutEditMemo->toPlainText(), ".5*2^3");
  EXPECT_EQ(F.ResultEdit->text(), "4");

  F.InPutEditMemo->setPlainText("2*(");
  QTest::keyClick(F.InPutEditMemo, Qt::Key_Return);
  // Exactly one message also proves that the two successful calculations showed none.
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_EQ(Rec->Texts()[0], "Error parsing:\r\n  2*(");
  EXPECT_TRUE(F.ResultEdit->text().isEmpty());
  EXPECT_TRUE(ResultIsRed(F));
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
}

}  // namespace
}  // namespace telvo
