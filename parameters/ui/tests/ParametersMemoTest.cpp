#include "parameters/ui/ParametersMemo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QImage>
#include <QPalette>

#include "core/ui/tests/UiTestSupport.h"
#include "parameters/tests/DefinitionsFixture.h"

namespace telvo {
namespace {

class ParametersMemoTest : public DefinitionsFixture {};

TEST_F(ParametersMemoTest, RightClickCopiesTheTextAsTabbedCells) {
  testing::EnsureApplication();
  const auto Defs = Make(TParamParserState::ppsViewExtended);
  const TViewParameterSet View(*Defs);
  TParametersMemo Memo(View);
  EXPECT_TRUE(Memo.isReadOnly());
  TParserResults R;
  View.AllocAndInitRecord(R, 1.0f);
  Memo.Notebook.LoadPointParameters("Seat 12", R);
  Memo.ShowNotebook();
  QApplication::clipboard()->clear();
  QContextMenuEvent Event(QContextMenuEvent::Mouse, QPoint(5, 5), Memo.viewport()->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(Memo.viewport(), &Event);
  const QStringList Lines = QApplication::clipboard()->text().split('\n');
  ASSERT_GT(Lines.size(), 3);
  EXPECT_EQ(Lines[1].toStdString(), "Receiver\u00A0Number:\tSeat\u00A012");
  EXPECT_TRUE(Lines[3].startsWith("Band(Hz)\t63\t125\t")) << Lines[3].toStdString();
}

// The text stands on the button face in the window-text colour, like the window around it.
TEST_F(ParametersMemoTest, TextStandsOnTheButtonFace) {
  testing::EnsureApplication();
  const auto Defs = Make(TParamParserState::ppsViewExtended);
  const TViewParameterSet View(*Defs);
  TParametersMemo Memo(View);
  Memo.resize(400, 300);
  const QPalette App = QApplication::palette();
  ASSERT_NE(App.color(QPalette::Button), App.color(QPalette::Base));
  const QImage Shown = Memo.viewport()->grab().toImage();
  EXPECT_EQ(QColor(Shown.pixel(Shown.width() - 5, Shown.height() - 5)), App.color(QPalette::Button));
  EXPECT_EQ(Memo.palette().color(QPalette::Text), App.color(QPalette::WindowText));
}

// The unit column of a parameter without a unit held the notebook's empty-cell mark, a control
// character that the font shows as a box; every character shown must be one the font has, and
// the copy still gives that cell, empty.
TEST_F(ParametersMemoTest, ShowsNoCharacterTheFontLacksAndCopiesAnEmptyUnitAsAnEmptyCell) {
  testing::EnsureApplication();
  const auto Defs = Make(TParamParserState::ppsViewExtended);
  const TViewParameterSet View(*Defs);
  TParametersMemo Memo(View);
  TParserResults R;
  View.AllocAndInitRecord(R, 1.0f);
  Memo.Notebook.LoadPointParameters("Seat 12", R);
  Memo.ShowNotebook();
  const QString Text = Memo.toPlainText();
  const QFontMetrics Metrics(Memo.font());
  for (const QChar C : Text) {
    if (C == u'\n') continue;
    EXPECT_TRUE(Metrics.inFont(C)) << "U+" << std::hex << int(C.unicode());
  }
  const qsizetype D50 = Text.indexOf(QStringLiteral("\nD(50)"));
  ASSERT_GE(D50, 0);
  QApplication::clipboard()->clear();
  Memo.CopyToClipBoard();
  QString Row;
  for (const QString& L : QApplication::clipboard()->text().split('\n'))
    if (L.startsWith(QStringLiteral("D(50)\t"))) Row = L;
  EXPECT_TRUE(Row.startsWith(QStringLiteral("D(50)\t\t"))) << Row.toStdString();
}

}  // namespace
}  // namespace telvo
