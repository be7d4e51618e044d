// The main window's GIF film: frames grabbed from our own windows (never from the desktop), kept
// compressed in the film, and the film saved with its HTML page.

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/ui/GraphicsExport.h"
#include "platform/FileResolver.h"
#include "platform/Folders.h"
#include "setup/FileKinds.h"
#include "shell/ToolBarIcons.h"
#include "setup/GifFilm.h"
#include "setup/ProgramSetup.h"
#include "shell/MainWindow.h"
#include "shell/ProgramDocuments.h"
#include "shell/StartUp.h"

namespace telvo {

namespace fs = std::filesystem;

namespace {

// The widget's picture in device pixels: a window shown at a scale of 150 % gives a picture half
// as large again as its logical size.
QImage Grab(QWidget* W) {
  // RGB32 has one 32-bit word per pixel, which AddGifFrame relies on when it hands the bits to the
  // film as uint32_t.
  return W->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

void TMainForm::StartGifFilm() {
  // The film works with its own copy of the parameters, so a change in the set-up takes effect
  // with the next film and not between two frames.
  CurrentAnimatedGifParameters = SetupParameters.AnimatedGifParameters;
  // An earlier film is destroyed by this assignment, so it has to be saved first if it is wanted.
  GifImage = std::make_unique<TGifFilm>();
}

// Grabs the window chosen in the parameters, scales it, pads it and adds it to the film, which is
// started if there is none. Sequence tells a frame of the timer from one added by hand and only
// matters to DecorateLastFrame.
void TMainForm::AddGifFrame(bool Sequence) {
  // A call that comes in while a frame is being made is dropped, not queued.
  if (BusyAddingPictureAnimatedGIF) return;
  if (!GifImage) StartGifFilm();
  if (!isMaximized()) showMaximized();
  repaint();
  BusyAddingPictureAnimatedGIF = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TAnimatedGifParameters& P = CurrentAnimatedGifParameters;
  QMdiSubWindow* Child = MdiArea->activeSubWindow();
  // Qt names no active subwindow while the program itself is not active; the current one is then
  // used.
  if (!Child) Child = MdiArea->currentSubWindow();
  QImage B;
  // Without a child window the first two cases leave B null, and the test below then adds no
  // frame.
  switch (P.GifWindowType) {
    case TGIFWindowType::gifwindowMDIContent:
      if (Child && Child->widget()) B = Grab(Child->widget());
      break;
    case TGIFWindowType::gifwindowMDI:
      if (Child) B = Grab(Child);
      break;
    case TGIFWindowType::gifwindowProgram:
      B = Grab(this);
      break;
  }
  try {
    if (!B.isNull() && B.width() > 0 && B.height() > 0) {
      // Only the width is given and the height follows: at a width of 640 a picture of 1600 x 900
      // becomes 640 x 360. This is done before the padding, which compares with the size of the
      // film.
      if (P.UseResizing && P.WidthOfGifAnimation > 0 && B.width() != P.WidthOfGifAnimation)
        B = B.scaledToWidth(P.WidthOfGifAnimation, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
      // At least the film's size, so that a smaller frame does not leave the last one showing
      // around it; the rest in the button face colour.
      const int W = std::max(B.width(), GifImage->Width());
      const int H = std::max(B.height(), GifImage->Height());
      // In a film of 800 x 600, a frame of 640 x 480 becomes 800 x 600 with the picture at the top
      // left. A larger frame passes unpadded.
      if (W != B.width() || H != B.height()) {
        QImage Padded(W, H, QImage::Format_RGB32);
        Padded.fill(palette().color(QPalette::Button));
        QPainter Painter(&Padded);
        Painter.drawImage(0, 0, B);
        // The painter must let go of Padded before the image is moved into B.
        Painter.end();
        B = std::move(Padded);
      }
      // The last argument is the row length in pixels, not bytes, since a row in memory may be
      // longer than the picture is wide.
      GifImage->AddFrame(reinterpret_cast<const uint32_t*>(B.constBits()), B.width(), B.height(),
                         static_cast<int>(B.bytesPerLine() / 4));
      const std::string Caption =
          (Child ? Child->windowTitle() : windowTitle()).toStdString();
      // Both this and the merge work on the last frame in the film, so they have to follow
      // AddFrame.
      DecorateLastFrame(*GifImage, P, Sequence, Caption);
      MergeLastGifFrames(*GifImage);
    }
  } catch (const Exception& E) {
    // A failed frame is only reported as text, without a message box that would hold up a running
    // sequence. Cursor and busy flag are put back below in this case too.
    SendTextToMainForm(std::string("GIF frame: ") + E.what());
  }
  QApplication::restoreOverrideCursor();
  BusyAddingPictureAnimatedGIF = false;
}

void TMainForm::AddGifAnimationClick() {
  if (const QScreen* Screen = QGuiApplication::primaryScreen())
    setGeometry(Screen->availableGeometry());
  AddGifFrame(false);
}

void TMainForm::GIFSequenceActionExecute() {
  // The same command starts and stops the sequence.
  if (GIFTimer->isActive()) {
    StopGifSequence();
    return;
  }
  showMaximized();
  // At least 1 ms, because a QTimer with interval 0 fires whenever the event loop is idle.
  GIFTimer->setInterval(std::max(1, SetupParameters.AnimatedGifParameters.SequenceInterval));
  GIFTimer->start();
}

void TMainForm::GIFTimerTimer() {
  // The timer rests while the frame is made, so slow grabbing cannot pile up ticks; the interval
  // counts anew from the restart. Running keeps a call made with the timer off from starting it.
  const bool Running = GIFTimer->isActive();
  GIFTimer->stop();
  // The button goes round while the sequence runs.
  QAction* Button = Actions.GIFSequenceAction;
  // The button's own icon is saved at the first tick only; later ticks would save a turned one.
  // StopGifSequence puts it back.
  if (GifSequenceIcon.isNull()) GifSequenceIcon = Button->icon();
  // Counts down while GifIndex counts up: index 0 shows the last picture, index 1 the one before
  // it, and after picture 0 it begins again.
  Button->setIcon(GifSequenceFrame(GifSequenceIcon, GifSequenceFrames - 1 - GifIndex));
  GifIndex = (GifIndex + 1) % GifSequenceFrames;
  const int F = GifImage ? GifImage->FrameCount() : 0;
  AddGifFrame(true);
  if (Running) GIFTimer->start();
  // The frame count has not changed, so the limits need no new check.
  if (!GifImage || GifImage->FrameCount() == F) return;
  if (GifLimitsReached(*GifImage, CurrentAnimatedGifParameters)) {
    // Stopped before the message, whose event loop would otherwise let ticks add more frames to a
    // film that is already full.
    GIFTimer->stop();
    ShowMessageDlg("Safety limits for size of animated GIF reached - save current GIF!",
                   TMsgDlgType::mtInformation, mbOK);
    SaveGifFilm();
    // A fresh film is ready, but the sequence does not go on by itself, since SaveGifFilm has
    // stopped it.
    StartGifFilm();
  }
}

void TMainForm::StopGifSequence() {
  GIFTimer->stop();
  if (!GifSequenceIcon.isNull()) {
    Actions.GIFSequenceAction->setIcon(GifSequenceIcon);
    // A null icon means that none is saved, so the next sequence takes the button's icon afresh.
    GifSequenceIcon = QIcon();
  }
}

void TMainForm::SaveGIFAnimationandbeginnew1Click() {
  SaveGifFilm();
  StartGifFilm();
}

void TMainForm::SaveGifFilm() {
  // Comes first so that no tick adds a frame while the dialogs are open.
  StopGifSequence();
  if (GifImage && GifImage->FrameCount() > 0) {
    Status("Saving GIF image - please wait!");
    const std::string Base =
        RoomBaseName.empty() ? SetupStrings.RoomDirectory + "/Telvo" : RoomBaseName;
    const fs::path Proposed = ProposedGifFileName(Base);
    TFileDialogRequest Request;
    Request.Save = true;
    Request.Title = "Save GIF animation";
    Request.Filter = "GIF image|*.gif";
    Request.DefaultExt = "gif";
    std::error_code Ec;
    const fs::path Previous = fs::path(GifSaveDialogFileName).parent_path();
    // The folder of the last saved film is used if it still exists, else that of the proposed
    // name. The form with Ec reports a bad path as false instead of throwing.
    Request.InitialDir = !GifSaveDialogFileName.empty() && fs::is_directory(Previous, Ec)
                             ? Previous.string()
                             : Proposed.parent_path().string();
    Request.FileName = Proposed.filename().string();
    if (ExecuteFileDialog(Request) && !Request.FileName.empty()) {
      fs::path G = Request.FileName;
      // A bare name such as "walk" is placed in the folder the dialog started in; with the
      // extension set below it becomes "walk.gif" there.
      if (G.is_relative()) G = fs::path(Request.InitialDir) / G;
      G.replace_extension(".gif");
      // Also read by OpenGifEditActionExecute, which passes this film to the editor.
      GifSaveDialogFileName = G.string();
      std::string Html;
      try {
        GifImage->SaveToFile(G.string());
        if (CurrentAnimatedGifParameters.CreateHTMLPage) {
          fs::path Page = G;
          // The page lies beside the film, "walk.htm" next to "walk.gif", and is given the film's
          // name without a folder, so the two have to be moved together.
          Page.replace_extension(".htm");
          const auto Now = std::chrono::system_clock::now();
          const std::string Text =
              GifHtmlPage(G.filename().string(), GifImage->Width(), GifImage->Height(),
                          ShortDateText(Now), ShortTimeText(Now));
          std::string Error;
          // A failed replacement is turned into an exception so that film and page share one error
          // path.
          if (ReplaceFileAtomically(Page.string(), Text, Error) != TReplaceFileResult::Replaced)
            throw EWriteError(Error);
          Html = Page.string();
        }
      } catch (const Exception& E) {
        // The film stays, to be saved elsewhere.
        ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
        Status("");
        return;
      }
      if (fs::exists(G, Ec) &&
          ShowMessageDlg("Show file in default viewer?", TMsgDlgType::mtConfirmation, mbYesNo) ==
              mrYes)
        OpenUrl(QUrl::fromLocalFile(QString::fromStdString(Html.empty() ? G.string() : Html)));
    }
  }
  Status("");
  // With no film left, the next AddGifFrame starts a new one with the parameters then in the
  // set-up.
  GifImage.reset();
}

void TMainForm::OpenGifEditActionExecute() {
  const std::string Folder = platform::ProgramFolder();
  // Tried with ".exe" first and then without, in any letter case; if neither is there the command
  // does nothing.
  std::string Program = Folder + "Glidwin.exe";
  if (!platform::FileExistsCI(Program)) Program = Folder + "Glidwin";
  if (!platform::FileExistsCI(Program)) return;
  std::vector<std::string> Argv{platform::ResolveFileName(Program)};
  // The last saved film is passed along only if it still exists; otherwise the editor starts
  // without a file.
  if (!GifSaveDialogFileName.empty() && platform::FileExistsCI(GifSaveDialogFileName))
    Argv.push_back(platform::ResolveFileName(GifSaveDialogFileName));
  if (InstanceLauncher) InstanceLauncher(Argv);
}

void TMainForm::CaptureMDIContentsActionExecute() {
  QMdiSubWindow* Child = MdiArea->activeSubWindow();
  if (!Child) Child = MdiArea->currentSubWindow();
  if (!Child) return;
  const QImage Picture = Grab(Child);
  // The canvas is 10 narrower and 20 lower than the window, and at least 1 each way: a window of
  // 810 x 620 gives 800 x 600.
  TExchangeGraphics G(std::max(1, Child->width() - 10), std::max(1, Child->height() - 20),
                      SetupParameters.GraphicsDestination, SetupParameters.GraphicsExchangeFormat,
                      RoomBaseName, GifOwnerText, windowTitle().toStdString(), false);
  // Drawn at the window's full logical size from the top left, so the right and bottom edges fall
  // outside the smaller canvas. The target rectangle also brings a picture grabbed at 150 %, 1215
  // x 930, back to 810 x 620.
  if (G.Ok) G.Canvas().drawImage(QRect(0, 0, Child->width(), Child->height()), Picture);
  G.Finish();
}

}  // namespace telvo
