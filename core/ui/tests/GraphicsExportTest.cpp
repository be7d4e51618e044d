// Pictures to files and the clipboard: the format follows the file name's extension, the save
// dialog proposes the last folder, a cancelled dialog writes nothing, the stamp is drawn only
// when it fits, and every format writes a picture that reads back.

#include "core/ui/GraphicsExport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include <filesystem>
#include <optional>
#include <string>

#include "core/MessageDlg.h"
#include "core/ui/tests/UiTestSupport.h"
#include "testsupport/MetafileReaders.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using F = TGraphicsExchangeFormat;

// Puts a scripted answer in place of the save dialog: the function set in SetUp notes each
// request, then returns the file name in Answer, or false, as Cancel does, while Answer is empty.
// A test sets Answer before it creates a TExchangeGraphics.
class GraphicsExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    // The folder is a global that outlives a test; left filled, it would change the name that the
    // next test's dialog proposes.
    LastExchangeFolder.clear();
    Previous = SetGraphicsSaveDialog([this](TGraphicsSaveRequest& R) {
      // The copy is taken before FileName is overwritten, so Requests holds what was proposed, not
      // what was chosen.
      Requests.push_back(R);
      if (!Answer) return false;
      R.FileName = *Answer;
      return true;
    });
  }
  void TearDown() override {
    // The installed function captures this fixture, so it has to go before the fixture does.
    SetGraphicsSaveDialog(Previous);
    LastExchangeFolder.clear();
  }

  // A red square on white, exported.
  static void DrawSquare(TExchangeGraphics& G) {
    // Covers the pixels 10 to 29 in both directions: (20, 20) lies inside and (50, 5) outside, the
    // two points that the read-back test samples.
    if (G.Ok) G.Canvas().fillRect(10, 10, 20, 20, Qt::red);
  }

  testing::TTempFolder Dir{"telvo-graphics"};
  TMessageRecorder::Scope Rec;
  TGraphicsSaveDialog Previous;
  std::vector<TGraphicsSaveRequest> Requests;
  std::optional<std::string> Answer;
};

TEST_F(GraphicsExportTest, FormatsFollowTheExtensionAndReadBack) {
  // 41 characters reach to the first word of the second entry, which fixes the order of the first
  // two and the layout of name, bar, pattern, bar.
  EXPECT_EQ(GraphicsExportFilter().substr(0, 41), "Enhanced Meta Files (*.emf)|*.emf|Windows");
  struct Case {
    const char* Chosen;
    F Wanted;
    const char* Written;
    const char* QtFormat;  // nullptr: a metafile
  };
  const Case Cases[] = {
      {"a.png", F::graphBitmap, "a.png", "png"},  // the name's extension wins over the setting
      {"b.bmp", F::graphPng, "b.bmp", "bmp"},
      {"c.jpg", F::graphPng, "c.jpg", "jpeg"},
      {"d.gif", F::graphPng, "d.gif", "gif"},
      {"e.tif", F::graphPng, "e.tif", "tiff"},
      {"f", F::graphPng, "f.png", "png"},  // no extension: the proposed format's
      {"g.emf", F::graphPng, "g.emf", nullptr},
      {"h.wmf", F::graphPng, "h.wmf", nullptr},
  };
  for (const Case& C : Cases) {
    Answer = Dir / C.Chosen;
    {
      TExchangeGraphics G(60, 40, TGraphicsDestination::graphdestFile, C.Wanted, "", "", "", false);
      ASSERT_TRUE(G.Ok);
      DrawSquare(G);
      EXPECT_TRUE(G.Finish());
    }
    const std::string Written = Dir / C.Written;
    ASSERT_TRUE(fs::exists(Written)) << C.Chosen;
    if (C.QtFormat == nullptr) {
      // The red square, as the metafile's reader draws it (libwmf names the colour).
      const std::string Svg = testing::MetafileAsSvg(Written);
      EXPECT_TRUE(Svg.find("#FF0000") != std::string::npos || Svg.find("fill:red") != std::string::npos)
          << C.Chosen << "\n" << Svg;
      continue;
    }
    const QImage Back(QString::fromStdString(Written), C.QtFormat);
    ASSERT_FALSE(Back.isNull()) << C.Chosen;
    EXPECT_EQ(Back.size(), QSize(60, 40));
    const QColor Inside = Back.pixelColor(20, 20), Outside = Back.pixelColor(50, 5);
    // The limits are wide because JPEG does not keep colours exactly. Green tells the two points
    // apart: pure red has 0 and white has 255, while red is 255 in both.
    EXPECT_GT(Inside.red(), 200) << C.Chosen;
    EXPECT_LT(Inside.green(), 60) << C.Chosen;
    EXPECT_GT(Outside.green(), 200) << C.Chosen;
  }
}

// What a chart draws: a clipped curve, filled bars, turned and plain labels and a bitmap.
TEST_F(GraphicsExportTest, MetafilesHoldLinesAreasTextsAndPicturesInsideTheClip) {
  // Blue and Red are the spellings to look for in the SVG, which differ by metafile kind:
  // hexadecimal for EMF, by name for WMF.
  struct Case {
    const char* Name;
    const char* Blue;
    const char* Red;
  };
  for (const Case& C : {Case{"chart.emf", "#0000FF", "#FF0000"}, Case{"chart.wmf", "fill:blue", "stroke:red"}}) {
    const char* Name = C.Name;
    Answer = Dir / Name;
    {
      TExchangeGraphics G(300, 200, TGraphicsDestination::graphdestFile, F::graphPng, "",
                          "Telvo stamp", "Room - chart", true);
      ASSERT_TRUE(G.Ok);
      QPainter& P = G.Canvas();
      P.fillRect(QRect(20, 20, 40, 100), QColor(0, 0, 255));
      P.setClipRect(QRect(0, 0, 150, 200));
      P.setPen(QPen(QColor(255, 0, 0), 2));
      P.drawLine(QPointF(10, 150), QPointF(290, 150));  // leaves the clip at x = 150
      // The picture at x = 200 to 239 lies right of the clip's edge at 150 and would be lost if
      // the clip stayed on.
      P.setClipping(false);
      P.setPen(QColor(0, 128, 0));
      P.drawText(QPointF(100, 50), QStringLiteral("Decay (dB)"));
      P.save();
      P.translate(12, 180);
      P.rotate(-90);
      P.drawText(QPointF(0, 0), QStringLiteral("Level"));
      P.restore();
      QImage Image(4, 4, QImage::Format_RGB32);
      Image.fill(QColor(255, 255, 0));
      P.drawImage(QRect(200, 20, 40, 40), Image);
      EXPECT_TRUE(G.Finish());
    }
    const std::string Svg = testing::MetafileAsSvg(Dir / Name);
    ASSERT_FALSE(Svg.empty()) << Name;
    for (const char* Part : {"Decay (dB)", "Level", "Telvo stamp", C.Blue, C.Red, "<image"})
      EXPECT_NE(Svg.find(Part), std::string::npos) << Name << ": " << Part << "\n" << Svg;
    // The red line ends at the clip's edge, not at 290.
    EXPECT_EQ(Svg.find("290"), std::string::npos) << Name << "\n" << Svg;
  }
}

TEST_F(GraphicsExportTest, TheDialogProposesTheNameThenTheLastFolder) {
  Answer = Dir / "first.bmp";
  {
    TExchangeGraphics G(10, 10, TGraphicsDestination::graphdestFile, F::graphPng, "/x/room.png",
                        "", "", false);
    EXPECT_EQ(G.SelectedGraphicsExchangeFormat, F::graphBitmap);
  }
  ASSERT_EQ(Requests.size(), 1u);
  // The request still describes the PNG asked for, not the BMP chosen afterwards; the extension is
  // split off the name and passed as DefaultExt.
  EXPECT_EQ(Requests[0].FileName, "/x/room");
  EXPECT_EQ(Requests[0].DefaultExt, ".png");
  EXPECT_EQ(Requests[0].FilterIndex, 5);
  EXPECT_EQ(LastExchangeFolder, Dir.Path());
  Answer = Dir / "second.png";
  { TExchangeGraphics G(10, 10, TGraphicsDestination::graphdestFile, F::graphPng, "", "", "", false); }
  // With no name given, a stock name is joined to the folder of first.bmp, again without an
  // extension.
  EXPECT_EQ(Requests[1].FileName, Dir / "GraphicsCopy");
}

TEST_F(GraphicsExportTest, ACancelledDialogWritesNothing) {
  Answer.reset();
  TExchangeGraphics G(10, 10, TGraphicsDestination::graphdestFile, F::graphPng, Dir / "n.png", "",
                      "", false);
  EXPECT_FALSE(G.Ok);
  // Cancelling does not count as a failure: Ok is false, yet Finish returns true.
  EXPECT_TRUE(G.Finish());
  EXPECT_TRUE(fs::is_empty(Dir.Path()));
}

TEST_F(GraphicsExportTest, TheClipboardNeedsNoDialogAndTheStampOnlyWhenItFits) {
  // The stamp fits into 300 pixels but not into 20. The extra line is added either way: 30 + 10 =
  // 40.
  for (const int Width : {300, 20}) {
    TExchangeGraphics G(Width, 30, TGraphicsDestination::graphdestClipboard, F::graphPng, "",
                        "Telvo stamp text", "", true);
    EXPECT_TRUE(G.Ok);
    EXPECT_EQ(G.Height(), 40) << "the stamp line adds 10 pixels";
    G.Finish();
    const QImage Clip = QApplication::clipboard()->image();
    ASSERT_EQ(Clip.size(), QSize(Width, 40));
    // Nothing is drawn on the canvas, so a blue pixel can only come from the stamp; white has red
    // 255 and fails the second condition. The scan takes the lower 20 of the 40 rows.
    bool Blue = false;
    for (int y = 20; y < 40; ++y)
      for (int x = 0; x < Width; ++x)
        if (Clip.pixelColor(x, y).blue() > 200 && Clip.pixelColor(x, y).red() < 100) Blue = true;
    EXPECT_EQ(Blue, Width == 300) << Width;
  }
  EXPECT_TRUE(Requests.empty());
}

}  // namespace
}  // namespace telvo
