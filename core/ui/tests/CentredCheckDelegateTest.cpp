// The centred check box of a grid cell: drawn in the middle of the cell and toggled by a click
// there, not at the cell's left edge; cells with text keep the plain behaviour.

#include "core/ui/CentredCheckDelegate.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "core/ui/tests/UiTestSupport.h"

namespace telvo {
namespace {

TEST(CentredCheckDelegate, TheBoxSitsAndTogglesInTheMiddleOfItsCell) {
  testing::EnsureApplication();
  QTableWidget G(1, 2);
  G.verticalHeader()->hide();
  G.setColumnWidth(0, 80);
  G.setColumnWidth(1, 80);
  auto* Box = new QTableWidgetItem;
  Box->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  Box->setCheckState(Qt::Unchecked);
  G.setItem(0, 0, Box);
  auto* Text = new QTableWidgetItem(QStringLiteral("text"));
  Text->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  Text->setCheckState(Qt::Unchecked);
  G.setItem(0, 1, Text);
  auto* Delegate = new TCentredCheckDelegate(&G);
  G.setItemDelegate(Delegate);
  G.resize(200, 80);
  G.show();
  QApplication::processEvents();

  const QRect Cell = G.visualItemRect(Box);
  QStyleOptionViewItem O;
  O.initFrom(G.viewport());
  O.rect = Cell;
  O.widget = &G;
  const QRect Check = Delegate->CentredCheckRect(O, G.model()->index(0, 0));
  ASSERT_FALSE(Check.isEmpty());
  EXPECT_LE(std::abs(Check.center().x() - Cell.center().x()), 1);
  O.rect = G.visualItemRect(Text);
  EXPECT_TRUE(Delegate->CentredCheckRect(O, G.model()->index(0, 1)).isEmpty());

  // Drawn where it toggles: the middle changes with the state, the left edge does not.
  const auto Picture = [&G] { return G.viewport()->grab().toImage(); };
  const QImage Off = Picture();
  QTest::mouseClick(G.viewport(), Qt::LeftButton, {}, QPoint(Cell.left() + 5, Cell.center().y()));
  EXPECT_EQ(Box->checkState(), Qt::Unchecked);
  QTest::mouseClick(G.viewport(), Qt::LeftButton, {}, Cell.center());
  EXPECT_EQ(Box->checkState(), Qt::Checked);
  const QImage On = Picture();
  const auto Differs = [&](QRect R) {
    for (int y = R.top(); y <= R.bottom(); ++y)
      for (int x = R.left(); x <= R.right(); ++x)
        if (Off.pixel(x, y) != On.pixel(x, y)) return true;
    return false;
  };
  EXPECT_TRUE(Differs(Check));
  EXPECT_FALSE(Differs(QRect(Cell.left() + 1, Cell.top() + 1, Check.left() - Cell.left() - 2, Cell.height() - 2)));
}

}  // namespace
}  // namespace telvo
