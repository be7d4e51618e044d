#include "parameters/ui/ParametersMemo.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>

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

}  // namespace
}  // namespace telvo
