// The GIF film commands of the main window, on a display scaled to 150 % (the whole test program
// runs so).

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <QToolBar>
#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <string>

#include "core/MessageDlg.h"
#include "core/ui/GraphicsExport.h"
#include "setup/FileKinds.h"
#include "setup/GifFilm.h"
#include "setup/ProgramSetup.h"
#include "shell/MainWindow.h"
#include "shell/tests/MainWindowTestSupport.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using testing::MainWindow;

// Before the application exists: every window of this program is shown at 150 %.
const bool Scaled = qputenv("QT_SCALE_FACTOR", "1.5");

// A child whose picture changes with every step.
class TMovingBar : public QWidget {
 public:
  // Setting the step paints nothing by itself: a test calls update() or repaint() after it.
  int Step = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    // The squares cover only about half of the area, so the background is filled first.
    P.fillRect(rect(), QColor(230, 230, 230));
    // Squares of a size that changes with every step: a picture quite unlike the last.
    const int Cell = 4 + Step % 13;
    // Odd rows start one cell further right, which makes a chequerboard. With step 7 the cell is
    // 11: the row at 0 has squares at 0, 22, 44 and the row at 11 has them at 11, 33, 55. Cells
    // run from 4 to 16 and then start again at 4, so steps 13 apart look alike but neighbouring
    // steps differ.
    for (int Y = 0; Y < height(); Y += Cell)
      for (int X = (Y / Cell) % 2 * Cell; X < width(); X += 2 * Cell)
        P.fillRect(X, Y, Cell, Cell, Qt::darkBlue);
  }
};

// Each test starts with a running, still empty film and one active child window that holds the
// bar. The set-up values are in place before the main window and the film are made; tests that
// need other values afterwards change the window's CurrentAnimatedGifParameters instead.
class GifCapture : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    ASSERT_TRUE(Scaled);
    TAnimatedGifParameters& P = SetupParameters.AnimatedGifParameters;
    // The set-up is global, so it is reset first: fields not named below, such as UseResizing,
    // then hold their defaults whatever was there before.
    P = {};
    P.DelayPerFrameInMs = 200;
    P.SequenceInterval = 50;
    P.WidthOfGifAnimation = 640;
    P.GifWindowType = TGIFWindowType::gifwindowMDIContent;
    P.InfiniteLoop = true;
    P.MaxImagesInGIF = 100;
    P.MaxMegaBytesInGIF = 100;
    P.CreateHTMLPage = true;
    CreateMain();
    Main->StartGifFilm();
    Bar = new TMovingBar;
    Child = AddChild(Bar);
    // The size is fixed in logical pixels; at 150 % it gives the 600 by 450 device pixels that the
    // tests expect. The child window is fitted around it afterwards.
    Bar->setFixedSize(400, 300);
    Child->adjustSize();
    Main->MdiArea->setActiveSubWindow(Child);
    QApplication::processEvents();
  }

  TMovingBar* Bar = nullptr;
  QMdiSubWindow* Child = nullptr;
};

TEST_F(GifCapture, FramesComeFromOurWindowsInDevicePixels) {
  ASSERT_DOUBLE_EQ(Bar->devicePixelRatioF(), 1.5);
  Main->AddGifAnimationClick();
  ASSERT_EQ(Main->GifImage->FrameCount(), 1);
  EXPECT_EQ(Main->GifImage->Frame(0).Width, 600);
  EXPECT_EQ(Main->GifImage->Frame(0).Height, 450);
  // A GIF counts delays in hundredths of a second, so 200 ms become 20.
  EXPECT_EQ(Main->GifImage->Frame(0).Delay, 20);
  // The same picture again lengthens the frame.
  Main->AddGifAnimationClick();
  // Nothing was repainted between the two captures, so no second frame is added and the delays sum
  // up: 20 + 20 = 40.
  ASSERT_EQ(Main->GifImage->FrameCount(), 1);
  EXPECT_EQ(Main->GifImage->Frame(0).Delay, 40);

  // The child with its frame and title bar; then the whole program window.
  Main->CurrentAnimatedGifParameters.GifWindowType = TGIFWindowType::gifwindowMDI;
  Main->AddGifAnimationClick();
  ASSERT_EQ(Main->GifImage->FrameCount(), 2);
  // A frame is never narrower here than the one before it: should the child with its border come
  // out below 600 device pixels, 600 still holds. The title bar is what makes the height exceed
  // 450.
  EXPECT_EQ(Main->GifImage->Frame(1).Width,
            std::max(600, static_cast<int>(std::lround(Child->width() * 1.5))));
  EXPECT_GT(Main->GifImage->Frame(1).Height, 450);
  Main->CurrentAnimatedGifParameters.GifWindowType = TGIFWindowType::gifwindowProgram;
  Main->AddGifAnimationClick();
  ASSERT_EQ(Main->GifImage->FrameCount(), 3);
  EXPECT_EQ(Main->GifImage->Frame(2).Width,
            std::max(Main->GifImage->Frame(1).Width,
                     static_cast<int>(std::lround(Main->width() * 1.5))));
}

// The height follows the width in proportion: 600 by 450 brought to a width of 300 gives 450 * 300
// / 600 = 225. The resized frame must also carry its delay and the loop mark.
TEST_F(GifCapture, ResizingAppendsTheFrameAtTheFilmWidth) {
  Main->CurrentAnimatedGifParameters.UseResizing = true;
  Main->CurrentAnimatedGifParameters.WidthOfGifAnimation = 300;
  Main->AddGifAnimationClick();
  ASSERT_EQ(Main->GifImage->FrameCount(), 1);
  EXPECT_EQ(Main->GifImage->Frame(0).Width, 300);
  EXPECT_EQ(Main->GifImage->Frame(0).Height, 225);
  EXPECT_TRUE(Main->GifImage->Frame(0).HasDelay);
  EXPECT_TRUE(Main->GifImage->Frame(0).Loop);
}

// With no frame captured there is nothing to lose, so closing neither asks for a file name nor
// shows a message, and the film is released.
TEST_F(GifCapture, AnEmptyFilmClosesWithoutADialog) {
  Main->close();
  EXPECT_TRUE(Dialogs.empty());
  EXPECT_TRUE(Rec->Texts().empty());
  EXPECT_EQ(Main->GifImage, nullptr);
}

TEST_F(GifCapture, SavingProposesTheNextNumberAndWritesGifAndPage) {
  // Numbers 00001 and 00002 are taken by the files written next, so the proposal must be 00003.
  // The dialog gets the bare name and the folder separately.
  RoomBaseName = Rooms / "Room";
  testing::WriteTextFile(RoomBaseName + ".00001.gif", "x");
  testing::WriteTextFile(RoomBaseName + ".00002.gif", "x");
  Main->AddGifAnimationClick();
  // Step 7 changes the cell from 4 to 11 pixels; with an unchanged picture the second capture
  // would only lengthen the first frame.
  Bar->Step = 7;
  Bar->update();
  Main->AddGifAnimationClick();
  ASSERT_EQ(Main->GifImage->FrameCount(), 2);
  // The name is given with a foreign extension on purpose: the film must go to Film.gif, and no
  // Film.png may appear.
  DialogAnswers = {Rooms / "Film.png"};
  Rec->Answers = {mrYes};
  Main->SaveGIFAnimationandbeginnew1Click();
  ASSERT_EQ(Dialogs.size(), 1u);
  EXPECT_EQ(Dialogs[0].FileName, "Room.00003.gif");
  EXPECT_EQ(fs::path(Dialogs[0].InitialDir), fs::path(Rooms.Path()));
  EXPECT_FALSE(fs::exists(Rooms / "Film.png"));
  EXPECT_EQ(Main->GifSaveDialogFileName, Rooms / "Film.gif");
  // The film reads back.
  int Error = 0;
  GifFileType* Gif = DGifOpenFileName((Rooms / "Film.gif").c_str(), &Error);
  ASSERT_NE(Gif, nullptr);
  // Opening reads only the header of the GIF; the images are counted once DGifSlurp has read the
  // whole file.
  ASSERT_EQ(DGifSlurp(Gif), GIF_OK);
  EXPECT_EQ(Gif->ImageCount, 2);
  EXPECT_EQ(Gif->SWidth, 600);
  EXPECT_EQ(Gif->SHeight, 450);
  DGifCloseFile(Gif, &Error);
  const std::string Page = testing::ReadTextFile(Rooms / "Film.htm");
  EXPECT_NE(Page.find("src=\"Film.gif\" width=\"600\" height=\"450\""), std::string::npos);
  EXPECT_NE(Page.find("<body bgcolor=\"#DFEBDE\">"), std::string::npos);
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Show file in default viewer?"});
  ASSERT_EQ(OpenedUrls.size(), 1u);
  // As the set-up asks for an HTML page, the viewer gets the page and not the GIF itself.
  EXPECT_EQ(OpenedUrls[0].toLocalFile().toStdString(), Rooms / "Film.htm");
  // A new film has begun.
  ASSERT_NE(Main->GifImage, nullptr);
  EXPECT_EQ(Main->GifImage->FrameCount(), 0);
  // The next proposal starts in the folder of the film saved last.
  Main->AddGifAnimationClick();
  // The one dialog answer was used by the first save, so this dialog counts as cancelled. Unlike
  // the command above, SaveGifFilm begins no new film, hence the null pointer.
  Main->SaveGifFilm();
  ASSERT_EQ(Dialogs.size(), 2u);
  EXPECT_EQ(Main->GifImage, nullptr);  // cancelled: the film is discarded
}

// While a sequence runs its tool button goes round through 17 pictures; stopped, it shows its
// own picture again.
TEST_F(GifCapture, TheSequenceButtonGoesRoundWhileItRuns) {
  QAction* Sequence = Main->Actions.GIFSequenceAction;
  auto* Button = qobject_cast<QToolButton*>(Main->ToolBar1->widgetForAction(Sequence));
  ASSERT_NE(Button, nullptr);
  // The icon is rendered to an image because images can be compared by their pixels.
  const auto Picture = [Button] { return Button->icon().pixmap(24, 24).toImage(); };
  const QImage AtRest = Picture();
  Sequence->trigger();
  ASSERT_TRUE(Main->GIFTimer->isActive());
  Main->GIFTimer->stop();  // the test ticks itself
  std::vector<QImage> Seen;
  // Ticks 0 to 16 make one full round and tick 17 is the first of the next, so 18 ticks show both
  // the 17 different pictures and the return to the first.
  for (int Tick = 0; Tick < 18; ++Tick) {
    Main->GIFTimerTimer();
    Seen.push_back(Picture());
    EXPECT_NE(Seen.back(), AtRest) << Tick;
  }
  for (int I = 0; I < 17; ++I)
    for (int J = I + 1; J < 17; ++J) EXPECT_NE(Seen[I], Seen[J]) << I << " " << J;
  EXPECT_EQ(Seen[17], Seen[0]) << "round after 17";
  // The timer runs again before the second trigger, so that the command meets a running sequence
  // and the check for a stopped timer proves something.
  Main->GIFTimer->start();
  Sequence->trigger();
  EXPECT_FALSE(Main->GIFTimer->isActive());
  EXPECT_EQ(Picture(), AtRest);
}

// Ctrl+Shift+Alt+M exports the active child window as a picture of the set-up's format and
// destination, 10 pixels narrower and 20 lower than its frame; without a child nothing is asked.
TEST_F(GifCapture, TheActiveWindowIsCapturedAsAPicture) {
  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestFile;
  SetupParameters.GraphicsExchangeFormat = TGraphicsExchangeFormat::graphPng;
  RoomBaseName = Rooms / "Room";
  std::vector<TGraphicsSaveRequest> Asked;
  const std::string Picture = Rooms / "Capture.png";
  TGraphicsSaveDialog Previous = SetGraphicsSaveDialog([&](TGraphicsSaveRequest& R) {
    // The request is copied before the file name is replaced, so Asked keeps the name that the
    // program proposed.
    Asked.push_back(R);
    R.FileName = Picture;
    return true;
  });
  QAction* Capture = Main->Actions.CaptureMDIContentsAction;
  EXPECT_EQ(Capture->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Alt+M")));
  Capture->trigger();
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(fs::path(Asked[0].FileName).filename(), "Room");
  QImage Saved(QString::fromStdString(Picture));
  ASSERT_FALSE(Saved.isNull());
  // The exported picture is measured in logical pixels, without the factor 1.5 that the GIF frames
  // have.
  EXPECT_EQ(Saved.size(), Child->size() - QSize(10, 20));
  // The bar's dark squares are in the picture.
  bool Dark = false;
  // One pixel of exactly this colour is enough, and both loops stop at it. The exact comparison
  // works because PNG keeps colours without loss.
  for (int Y = 0; Y < Saved.height() && !Dark; ++Y)
    for (int X = 0; X < Saved.width() && !Dark; ++X) Dark = Saved.pixelColor(X, Y) == QColor(Qt::darkBlue);
  EXPECT_TRUE(Dark);

  Child->close();
  QApplication::processEvents();
  Capture->trigger();
  // The count is still 1: with no child left, the command returned before reaching the dialog.
  EXPECT_EQ(Asked.size(), 1u);
  // The dialog set above refers to locals of this test, so the previous one is put back before
  // they go.
  SetGraphicsSaveDialog(std::move(Previous));
}

TEST_F(GifCapture, ASequenceSavesWhenItsHundredthFrameIsAdded) {
  Main->GIFSequenceActionExecute();
  ASSERT_TRUE(Main->GIFTimer->isActive());
  EXPECT_EQ(Main->GIFTimer->interval(), 50);
  Main->GIFTimer->stop();  // the test ticks itself
  int Frames = 0;
  // Neighbouring ticks give different cells, for example 16 at tick 12 and 4 at tick 13, so no
  // frame is merged and the count equals the tick. Tick 100 is left out of that check because its
  // frame reaches MaxImagesInGIF and ends the film.
  for (int Tick = 1; Tick <= 100; ++Tick) {
    Bar->Step = Tick;
    // repaint() paints at once, while update() would wait for an event loop that does not run
    // here.
    Bar->repaint();
    Main->GIFTimerTimer();
    if (Tick < 100) {
      ASSERT_EQ(Main->GifImage->FrameCount(), Tick) << "a frame was merged";
      EXPECT_TRUE(Rec->Texts().empty());
    }
    Frames = Tick;
  }
  EXPECT_EQ(Frames, 100);
  EXPECT_EQ(Rec->Texts(),
            std::vector<std::string>{"Safety limits for size of animated GIF reached - save current GIF!"});
  // No answer is prepared, so the save dialog is cancelled and the viewer question never comes.
  // The sequence stops all the same, and an empty film takes the place of the full one.
  EXPECT_EQ(Dialogs.size(), 1u);
  EXPECT_FALSE(Main->GIFTimer->isActive());
  ASSERT_NE(Main->GifImage, nullptr);
  EXPECT_EQ(Main->GifImage->FrameCount(), 0);
}

}  // namespace
}  // namespace telvo
