// The colour scale painted beside a map: the blocks of a closed scale in their colours, the last
// colour on top.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "gridmaps/ui/GridMapWidget.h"

namespace telvo {
namespace {

class TTestMapView : public T_3DGridBaseClass {
 public:
  bool ReceiverIsActive(int32_t) const override { return true; }
};

TEST(GridMapWidgetTest, ScaleBlocksArePaintedInTheirColours) {
  int Argc = 1;
  char Name[] = "gridmaps_ui_tests";
  char* Argv[] = {Name};
  QApplication App(Argc, Argv);
  TTestMapView View;
  View.Initiallize();
  View.ChangeJobNo(1);
  EXPECT_FALSE(View.DoDrawReceivers());
  View.NumberOfReceivers = 4;
  View.LocalGridColorScaleEx.Colors = {0x0000FF, 0x00FF00, 0xFF0000};  // red, green, blue
  View.MinValues = 0;
  View.MaxValues = 3;
  View.StepValues = 1;
  View.OneCMInPixelsX = 40;
  QImage Image(600, 400, QImage::Format_RGB32);
  Image.fill(Qt::white);
  {
    QPainter P(&Image);
    View.DrawScaleFreqAndPar(P, 300, 200);
  }
  EXPECT_EQ(Image.pixelColor(590, 60), QColor(Qt::blue));
  EXPECT_EQ(Image.pixelColor(590, 200), QColor(Qt::green));
  EXPECT_EQ(Image.pixelColor(590, 370), QColor(Qt::red));
  EXPECT_EQ(Image.pixelColor(560, 200), QColor(Qt::white));
}

}  // namespace
}  // namespace telvo
