// The page printer on a recording canvas: margins against the unprintable strips, the current
// line, continued pages, numbers aligned on their separators and the areas for pictures.

#include <gtest/gtest.h>

#include <cmath>

#include "report/CostumPrint.h"
#include "report/tests/RecordingCanvas.h"

namespace telvo {
namespace {

using testing::TDrawnText;
using testing::TRecordingCanvas;

// A page printer with an empty head and foot.
class TPlainPrint : public TCostumPrint {
 public:
  using TCostumPrint::TCostumPrint;
  // The empty head and foot draw nothing, so the tests can count the texts on the canvas exactly.
  // A base constructor cannot reach these overrides, which is why the tests call StartPage
  // themselves after construction.
  void PrintPageHeader() override {}
  void PrintPageFooter() override {}
};

TEST(CostumPrintTest, MarginsStopAtTheUnprintableStripsAndFrameEveryPage) {
  struct TCase {
    float Left, Top, Right, Bottom;
    int L, T, R, B;
  };
  // 600 dpi: 236.22 pixels a centimetre; the strips are 100 pixels (0.4233 cm) wide.
  for (const TCase& C : {TCase{0.2f, 0.1f, 0.3f, 0.0f, 0, 0, 4759, 6815},
                         TCase{2, 2, 1, 1, 372, 372, 4759 - 136, 6815 - 136}}) {
    TRecordingCanvas Canvas;
    TPlainPrint P(&Canvas, C.Left, C.Top, C.Right, C.Bottom, 3);
    ASSERT_TRUE(P.PrintIt);
    // Margins count from the sheet's edge, positions from the printable area's corner: 2 cm is 472
    // pixels, less the 100-pixel strip gives 372. A margin narrower than the strip, such as 0.2 cm
    // or 47 pixels, ends at the first or last printable pixel.
    EXPECT_EQ(P.FLeftMarginInPixels, C.L);
    EXPECT_EQ(P.FTopMarginInPixels, C.T);
    EXPECT_EQ(P.FRightMarginInPixels, C.R);
    EXPECT_EQ(P.FBottomMarginInPixels, C.B);
    EXPECT_EQ(Canvas.Pen, 3);
    // StartPage draws the frame on the margins and then moves them inwards, so the outer values
    // have to be checked before this call.
    P.StartPage();
    ASSERT_EQ(Canvas.Frames.size(), 1u);
    EXPECT_EQ(Canvas.Frames[0], (TPageRect{C.L, C.T, C.R, C.B}));
    // The writable area lies 2 pixels inside the frame.
    EXPECT_EQ(P.FLeftMarginInPixels, C.L + 2);
    EXPECT_EQ(P.FBottomMarginInPixels, C.B - 2);
  }
}

TEST(CostumPrintTest, ColumnsLinesAndLetters) {
  TRecordingCanvas Canvas;
  TPlainPrint P(&Canvas, 1, 1, 1, 1, 1);
  P.StartPage();
  EXPECT_EQ(P.Margin1, P.FLeftMarginInPixels + 35);
  EXPECT_EQ(P.Margin2, P.Margin1 + Canvas.TextWidth("00000000000000000000000000:"));
  const int h = P.LineHeight();
  // The recording canvas makes a cell 10 pixels high for each point, so 80 means that the body
  // font of 8 points is in use.
  ASSERT_EQ(h, 80);
  const int y = P.FReachedThisFarYInPixels;
  P.NextLine();
  // The step is the cell plus 4 pixels, 84 in all, while LinesPerPage below divides by the bare
  // cell of 80. It is therefore a measure of the page, not an exact count of NextLine steps.
  EXPECT_EQ(P.FReachedThisFarYInPixels, y + h + 4);
  EXPECT_EQ(P.LinesPerPage(), (P.FBottomMarginInPixels - P.FTopMarginInPixels) / h);
  // The letters on a line follow the font in use.
  const int Body = P.GetMaxLettersOnLine();
  P.SetPrintFont(16, {}, TTextAlign::taLeft);
  // A plain letter is 5 pixels wide for each point here, so 16 points give the 80 in the divisor,
  // against 40 for the body font.
  EXPECT_EQ(P.GetMaxLettersOnLine(), (P.FRightMarginInPixels - P.FLeftMarginInPixels) / 80);
  EXPECT_LT(P.GetMaxLettersOnLine(), Body);
}

TEST(CostumPrintTest, ALineOnAFullPageStartsAFramedPageUnderTheContinuedTitle) {
  TRecordingCanvas Canvas;
  TPlainPrint P(&Canvas, 1, 1, 1, 1, 1);
  P.StartPage();
  P.PrintThisLine("Notes", "first");
  EXPECT_EQ(Canvas.Page, 1);
  // Putting the current line on the bottom margin leaves no room for another, so the next print
  // call has to break the page before it draws.
  P.FReachedThisFarYInPixels = P.FBottomMarginInPixels;
  P.PrintThisLine("Notes", "second");
  EXPECT_EQ(Canvas.Page, 2);
  EXPECT_EQ(Canvas.Frames.size(), 2u);
  const auto Title = Canvas.Find("Continued........Notes");
  ASSERT_EQ(Title.size(), 1u);
  EXPECT_EQ(Title[0].Page, 2);
  EXPECT_EQ(Title[0].Align, TTextAlign::taCenter);
  EXPECT_EQ(Title[0].X, P.FPageCenterX);
  EXPECT_TRUE(Title[0].Style.Bold && Title[0].Style.Underline);
  EXPECT_EQ(Title[0].Points, 10);
  const auto Line = Canvas.Find("second");
  ASSERT_EQ(Line.size(), 1u);
  EXPECT_EQ(Line[0].Page, 2);
  EXPECT_GT(Line[0].Y, Title[0].Y);
  EXPECT_EQ(Line[0].X, P.Margin1);
}

TEST(CostumPrintTest, NumbersLineUpOnTheirSeparator) {
  TRecordingCanvas Canvas;
  TPlainPrint P(&Canvas, 1, 1, 1, 1, 1);
  P.StartPage();
  const int X = 2000, y = P.FReachedThisFarYInPixels;
  P.PrintNumberAt(X, 8, "12.345", 2, {});
  ASSERT_EQ(Canvas.Texts.size(), 2u);
  // Two decimals reserve the width of three characters, 3 x 40 = 120 pixels, which puts the
  // separator at 2000 - 120 = 1880.
  const int w = Canvas.TextWidth(",00");
  const TDrawnText& Whole = Canvas.Texts[0];
  EXPECT_EQ(Whole.Text, "12");
  EXPECT_EQ(Whole.Align, TTextAlign::taRight);
  EXPECT_EQ(Whole.X, X - w);
  EXPECT_EQ(Whole.Clip, (TPageRect{X - w - Canvas.TextWidth("12"), y, X - w, y + 80}));
  const TDrawnText& Fraction = Canvas.Texts[1];
  EXPECT_EQ(Fraction.Text, ".345");
  EXPECT_EQ(Fraction.Align, TTextAlign::taLeft);
  EXPECT_EQ(Fraction.X, X - w);
  // The fraction is cut by the clip, not rounded: ".345" would run from 1880 to 2040, and the clip
  // at 2000 leaves ".34" visible.
  EXPECT_EQ(Fraction.Clip.Right, X);
  // The current line stays where it is, so several columns can be printed on one row before
  // NextLine is called.
  EXPECT_EQ(P.FReachedThisFarYInPixels, y);

  Canvas.Texts.clear();
  P.PrintNumberAt(X, 8, "12.345", 0, {});
  ASSERT_EQ(Canvas.Texts.size(), 1u);
  EXPECT_EQ(Canvas.Texts[0].Text, "12");
  // Without decimals there is no separator to reserve room for, so the whole part ends at X
  // itself.
  EXPECT_EQ(Canvas.Texts[0].X, X);
  // A comma is a separator too.
  Canvas.Texts.clear();
  P.PrintNumberAt(X, 8, "7,5", 1, {});
  EXPECT_EQ(Canvas.Texts[0].Text, "7");
  EXPECT_EQ(Canvas.Texts[1].Text, ",5");
}

TEST(CostumPrintTest, AWholePageForAWindowStartsANewPageOnlyAfterText) {
  TRecordingCanvas Canvas;
  TPlainPrint P(&Canvas, 1, 1, 1, 1, 1);
  P.StartPage();
  // The writable width of 4483 pixels allows a scale of 4483 / 800 = 5.6 and the height would
  // allow about 16. The smaller one is taken for both directions, else the picture would leave the
  // page.
  TGraphicsCanvasInfo I = P.GetGraphicsCanvas(800, 400, false);
  EXPECT_EQ(Canvas.Page, 1);
  EXPECT_EQ(Canvas.Clips, 1);
  // The picture uses up the page: with the current line at the bottom margin, text that follows
  // goes to a new one.
  EXPECT_EQ(P.FReachedThisFarYInPixels, P.FBottomMarginInPixels);
  // A wide window fills the width and keeps its proportions.
  EXPECT_FLOAT_EQ(I.DeviceScaleFactorX, static_cast<float>(P.FRightMarginInPixels - P.FLeftMarginInPixels) / 800);
  EXPECT_FLOAT_EQ(I.DeviceScaleFactorY, I.DeviceScaleFactorX);
  EXPECT_EQ(I.OneCMInPixelsX, 236);
  EXPECT_FALSE(I.BlackAndWhiteMapping);
  P.GraphicsImageOnPrinterCanvas();
  EXPECT_EQ(Canvas.Clips, 0);

  TRecordingCanvas Text;
  TPlainPrint Q(&Text, 1, 1, 1, 1, 1);
  Q.StartPage();
  Q.PrintThisLine("", "a line");
  // The colours are changed after the page has started, so this also checks that they are read
  // when the picture is asked for, not at construction.
  Text.G.NumColors = 2;
  I = Q.GetGraphicsCanvas(100, 800, false);
  EXPECT_EQ(Text.Page, 2);
  EXPECT_TRUE(I.BlackAndWhiteMapping);
  // A tall window fills the height.
  EXPECT_FLOAT_EQ(I.DeviceScaleFactorY, static_cast<float>(Q.FBottomMarginInPixels - Q.FTopMarginInPixels) / 800);
}

TEST(CostumPrintTest, PortraitPagesHoldTwoPicturesLandscapePagesOne) {
  TRecordingCanvas Canvas;
  TPlainPrint P(&Canvas, 1, 1, 1, 1, 2);
  P.StartPage();
  const TPageRect A = P.GetGraphicArea();
  const TPageRect B = P.GetGraphicArea();
  EXPECT_EQ(Canvas.Page, 1);
  EXPECT_EQ(B.Top, A.Bottom + 2);
  // A picture is two thirds as high as the writable width, here 2989 pixels for 4483. Two of them
  // with the gap of 2 fit in the height of about 6540, a third does not.
  const int h = static_cast<int>(std::nearbyint(2.0 * (P.FRightMarginInPixels - P.FLeftMarginInPixels) / 3));
  EXPECT_EQ(A.Bottom - A.Top, h);
  EXPECT_EQ(A.Left, P.FLeftMarginInPixels + 2 * 2 + 10);
  EXPECT_EQ(A.Right, P.FRightMarginInPixels - 3 * 2 - 10);
  P.GetGraphicArea();
  EXPECT_EQ(Canvas.Page, 2);

  TRecordingCanvas Wide;
  Wide.G = {600, 600, 6816, 4760, 100, 100, 7016, 4960, 256};
  TPlainPrint L(&Wide, 1, 1, 1, 1, 2);
  L.StartPage();
  // On the turned sheet one picture reaches down to the bottom margin, which leaves nothing for a
  // second.
  const TPageRect First = L.GetGraphicArea();
  EXPECT_EQ(Wide.Page, 1);
  EXPECT_EQ(First.Bottom, L.FBottomMarginInPixels);
  L.GetGraphicArea();
  EXPECT_EQ(Wide.Page, 2);
}

TEST(CostumPrintTest, ACancelledDialogPrintsNothing) {
  // A null canvas stands for the cancelled dialog. It clears PrintIt, and the calls below have to
  // return before they touch the canvas.
  TPlainPrint P(nullptr, 1, 1, 1, 1, 1);
  EXPECT_FALSE(P.PrintIt);
  P.StartPage();
  P.PrintThisLine("T", "x");
  P.PrintTitle("T");
  EXPECT_EQ(P.GetGraphicArea(), TPageRect{});
}

TEST(CostumPrintTest, TheEmblemPutsThePenBack) {
  TRecordingCanvas Canvas;
  TPlainPrint P(&Canvas, 1, 1, 1, 1, 5);
  P.StartPage();
  P.DrawEmblem(100, 1, 354, 100);
  EXPECT_EQ(Canvas.Arcs, 4);
  EXPECT_EQ(Canvas.Lines, 4);
  // A pen width left over from the emblem would change the lines drawn after it.
  EXPECT_EQ(Canvas.Pen, 5);
  ASSERT_EQ(Canvas.Find("TELVO").size(), 1u);
  EXPECT_EQ(Canvas.Find("TELVO")[0].X, 100 + 177);
  // The rectangle 20 units wide, Size high.
  EXPECT_EQ(Canvas.Frames.back(), (TPageRect{277 - 180, 100, 277 + 180, 454}));
}

}  // namespace
}  // namespace telvo
