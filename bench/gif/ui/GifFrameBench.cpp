// Adding one frame of a 1280 x 800 window to the GIF film, as "Add frame" and the sequence timer
// do: the window's picture, the colour reduction, the LZW compression and the comparison with the
// frame before. The window is the program set-up dialog at that size, its pages turning so that
// every frame differs. A second run films a picture of many colours (a photograph-like gradient),
// where the colours must be reduced by median cut. Goal: under 40 ms a frame, so that the default
// sequence interval of 50 ms holds.
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/gif/ui/telvo_gif_frame_bench

#include <QApplication>
#include <QImage>
#include <QTabWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "setup/GifFilm.h"
#include "shell/DefaultSettingsDlg.h"

int main(int argc, char** argv) {
  using namespace telvo;
  using Clock = std::chrono::steady_clock;
  QApplication App(argc, argv);
  TDefaultSettingsDlg Window;
  Window.resize(1280, 800);
  Window.show();
  // Each page laid out once, as a user's window is before it is filmed.
  for (int I = 0; I < 8; ++I) {
    Window.PageControl->setCurrentIndex(I);
    (void)Window.grab();
  }
  QApplication::processEvents();

  TAnimatedGifParameters P;
  P.SequenceInterval = 50;
  P.InfiniteLoop = true;
  const auto Run = [&](const char* What, auto Picture) {
    TGifFilm Film;
    std::vector<double> Ms, Encode;
    for (int I = 0; I < 40; ++I) {
      const auto T0 = Clock::now();
      const QImage B = Picture(I);
      const auto T1 = Clock::now();
      Film.AddFrame(reinterpret_cast<const uint32_t*>(B.constBits()), B.width(), B.height(),
                    static_cast<int>(B.bytesPerLine() / 4));
      DecorateLastFrame(Film, P, true, "Program setup");
      MergeLastGifFrames(Film);
      Ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - T0).count());
      Encode.push_back(std::chrono::duration<double, std::milli>(Clock::now() - T1).count());
    }
    std::sort(Ms.begin(), Ms.end());
    std::sort(Encode.begin(), Encode.end());
    std::printf("%-34s median %6.1f ms, 90 %% %6.1f ms, worst %6.1f ms, %d frames, %.2f MB\n",
                What, Ms[Ms.size() / 2], Ms[Ms.size() * 9 / 10], Ms.back(), Film.FrameCount(),
                static_cast<double>(Film.CompressedBytes()) / 1e6);
    std::printf("%-34s median %6.1f ms, 90 %% %6.1f ms, worst %6.1f ms\n",
                "  of which reduction and encoding", Encode[Encode.size() / 2],
                Encode[Encode.size() * 9 / 10], Encode.back());
  };
  Run("window 1280 x 800 (grab included)", [&](int I) {
    Window.PageControl->setCurrentIndex(I % 8);
    return Window.grab().toImage().convertToFormat(QImage::Format_RGB32);
  });
  QImage Gradient(1280, 800, QImage::Format_RGB32);
  Run("gradient 1280 x 800 (median cut)", [&](int I) {
    for (int Y = 0; Y < 800; ++Y) {
      auto* Row = reinterpret_cast<QRgb*>(Gradient.scanLine(Y));
      for (int X = 0; X < 1280; ++X)
        Row[X] = qRgb((X + I * 7) & 0xFF, (Y + I * 3) & 0xFF, ((X ^ Y) + I) & 0xFF);
    }
    return Gradient;
  });
  return 0;
}
