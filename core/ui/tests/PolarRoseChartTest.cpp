// The polar rose chart: where angles and radii land (range bottom at the centre, top on the rim,
// rotation and turning direction), clicks on points and on legend boxes.

#include "core/ui/PolarRoseChart.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "core/ui/tests/UiTestSupport.h"

namespace telvo {
namespace {

TEST(PolarRoseChart, AnglesAndRadiiLandOnTheRoseAsTurned) {
  testing::EnsureApplication();
  TPolarRoseChart C;
  C.resize(400, 300);
  C.SetRadiusRange(-60, 0);
  const QRect A = C.rect();
  const QPointF Centre = C.PointPosition(A, 0, -60);
  EXPECT_EQ(C.PointPosition(A, 77, -80), Centre);  // below the range: at the centre
  const QPointF East = C.PointPosition(A, 0, 0);
  const QPointF North = C.PointPosition(A, 90, 0);
  EXPECT_GT(East.x(), Centre.x());
  EXPECT_NEAR(East.y(), Centre.y(), 1e-9);
  EXPECT_LT(North.y(), Centre.y());
  const double R = East.x() - Centre.x();
  EXPECT_NEAR(C.PointPosition(A, 0, -30).x() - Centre.x(), R / 2, 1e-9);
  C.RotationAngle = 180;
  EXPECT_NEAR(C.PointPosition(A, 0, 0).x(), Centre.x() - R, 1e-9);
  C.RotationAngle = 0;
  C.ClockWise = true;
  EXPECT_NEAR(C.PointPosition(A, 90, 0).y(), Centre.y() + R, 1e-9);  // 90 clockwise: down
}

// Titles left and right of the rose are written in a strip of their own that the rose and its
// angle labels leave free.
TEST(PolarRoseChart, SideTitlesStandBesideTheRose) {
  testing::EnsureApplication();
  TPolarRoseChart C;
  C.resize(450, 300);
  C.SetRadiusRange(0, 10);
  const auto Picture = [&C] {
    QImage I(C.size(), QImage::Format_ARGB32);
    I.fill(Qt::white);
    QPainter Painter(&I);
    C.Render(Painter, I.rect());
    return I;
  };
  const auto InkIn = [](const QImage& I, int x0, int x1) {
    int Ink = 0;
    for (int y = I.height() / 2 - 10; y < I.height() / 2 + 10; ++y)
      for (int x = x0; x < x1; ++x) Ink += qGray(I.pixel(x, y)) < 128;
    return Ink;
  };
  // Outside the rim and its angle labels.
  const int Labels = QFontMetrics(C.font()).horizontalAdvance(QStringLiteral("3600")) + 4;
  const auto InkBeside = [&](const QImage& I) {
    const int Left = static_cast<int>(C.PointPosition(C.rect(), 180, 10).x()) - Labels;
    const int Right = static_cast<int>(C.PointPosition(C.rect(), 0, 10).x()) + Labels;
    return std::pair{InkIn(I, 0, Left), InkIn(I, Right, I.width())};
  };
  EXPECT_EQ(InkBeside(Picture()), std::pair(0, 0));
  C.LeftTitle = QStringLiteral("Front");
  C.RightTitle = QStringLiteral("Back");
  const auto [Left, Right] = InkBeside(Picture());
  EXPECT_GT(Left, 0);
  EXPECT_GT(Right, 0);
}

TEST(PolarRoseChart, ClicksOnPointsAndLegendBoxes) {
  testing::EnsureApplication();
  TPolarRoseChart C;
  C.resize(400, 300);
  C.SetRadiusRange(0, 10);
  C.LegendVisible = true;
  C.Head = TPolarRoseChart::THead::Top;
  C.Title = "Rose";
  for (int s = 0; s < 2; ++s) {
    const int i = C.AddSeries(QString("S%1").arg(s), Qt::blue);
    C.Series(i).Points = {{45.0 + 90 * s, 8, {}, false}, {0, 0, {}, false}, {0, 0, {}, true}};
  }
  C.show();
  QSignalSpy Points(&C, &TPolarRoseChart::PointClicked);
  QTest::mouseClick(&C, Qt::LeftButton, {}, C.PointPosition(C.rect(), 135, 8).toPoint());
  ASSERT_EQ(Points.size(), 1);
  EXPECT_EQ(Points[0][0].toInt(), 1);
  EXPECT_EQ(Points[0][1].toInt(), 0);
  // The second legend entry: switched off, reported with the button and the keys held.
  QSignalSpy Legend(&C, &TPolarRoseChart::LegendClicked);
  QPoint Entry;
  for (int y = 0; y < C.height() && Entry.isNull(); ++y)
    if (C.LegendEntryAt(QPoint(C.width() - 50, y)) == 1) Entry = QPoint(C.width() - 50, y + 2);
  QTest::mouseClick(&C, Qt::LeftButton, Qt::ShiftModifier, Entry);
  ASSERT_EQ(Legend.size(), 1);
  EXPECT_EQ(Legend[0][0].toInt(), 1);
  EXPECT_EQ(Legend[0][2].value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);
  EXPECT_FALSE(C.Series(1).Active);
  int s = 0, p = 0;
  EXPECT_FALSE(C.PointAt(C.PointPosition(C.rect(), 135, 8).toPoint(), s, p));  // hidden now
  QImage I(400, 300, QImage::Format_ARGB32);
  QPainter Painter(&I);
  C.Render(Painter, I.rect());  // draws without a screen
}

}  // namespace
}  // namespace telvo
