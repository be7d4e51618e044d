/*
 * Tests the building of animated GIFs: pictures go in as 32-bit pixels, gain delays and extension
 * blocks, merge when nearly equal, and stop at set limits. Most tests feed synthetic pictures
 * through one helper that adds a frame and then decorates it, and check the film in memory. One
 * test saves the film and decodes it with giflib, so the file is judged by an independent reader.
 * The remaining tests cover the proposed file name, the HTML page and refused frame sizes.
 */
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/ProgramVersion.h"
#include "setup/GifFilm.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::ReadTextFile;
using telvo::testing::TTempFolder;
using telvo::testing::WriteTextFile;

namespace {

// A window-like picture: a face colour, a frame and a band whose position moves with Shift.
std::vector<uint32_t> Picture(int W, int H, int Shift) {
  std::vector<uint32_t> P(static_cast<size_t>(W) * static_cast<size_t>(H), 0xFFF0F0F0u);
  for (int Y = 0; Y < H; ++Y)
    for (int X = 0; X < W; ++X) {
      // The band is painted after the frame, so it wins where they overlap. With W = 200, H = 100
      // and Shift = 0 it fills X 0 to 65 and Y 26 to 49, left edge included.
      uint32_t& C = P[static_cast<size_t>(Y) * static_cast<size_t>(W) + static_cast<size_t>(X)];
      if (X == 0 || Y == 0 || X == W - 1 || Y == H - 1) C = 0xFF204080u;
      if (Y > H / 4 && Y < H / 2 && X >= Shift && X < Shift + W / 3) C = 0xFFC03020u;
    }
  return P;
}

// The two intervals differ so that a delay shows which one was used: 200 ms gives 20 hundredths
// for a plain frame, 50 ms gives 5 for a sequence frame.
TAnimatedGifParameters Parameters() {
  TAnimatedGifParameters P;
  P.DelayPerFrameInMs = 200;
  P.SequenceInterval = 50;
  P.InfiniteLoop = true;
  P.MaxImagesInGIF = 100;
  P.MaxMegaBytesInGIF = 10;
  return P;
}

// The order matters: decoration applies to the last frame, so the picture must be added first.
void Add(TGifFilm& Film, const std::vector<uint32_t>& P, int W, int H, bool Sequence = false,
         const TAnimatedGifParameters& Par = Parameters()) {
  Film.AddFrame(P.data(), W, H, W);
  DecorateLastFrame(Film, Par, Sequence, "Room - 3D view");
}

// Decodes a whole GIF into memory and closes it on destruction. Gif stays null if opening or
// decoding fails, so a test must assert it before calling the other methods.
struct TGifReader {
  GifFileType* Gif = nullptr;
  explicit TGifReader(const std::string& Name) {
    int Error = 0;
    Gif = DGifOpenFileName(Name.c_str(), &Error);
    if (Gif && DGifSlurp(Gif) != GIF_OK) {
      DGifCloseFile(Gif, &Error);
      // Cleared so that the destructor does not close the same handle twice.
      Gif = nullptr;
    }
  }
  ~TGifReader() {
    int Error = 0;
    if (Gif) DGifCloseFile(Gif, &Error);
  }
  // Gives hundredths of a second, or -1 when the image has no graphics control block.
  int Delay(int I) const {
    GraphicsControlBlock Gcb{};
    return DGifSavedExtensionToGCB(Gif, I, &Gcb) == GIF_OK ? Gcb.DelayTime : -1;
  }
  // Looks the colour up in the image's own colour map, so each frame read here must carry one. X
  // and Y count from the frame's corner and are not range-checked; the result is 0xRRGGBB without
  // alpha.
  uint32_t Pixel(int I, int X, int Y) const {
    const SavedImage& Im = Gif->SavedImages[I];
    const GifColorType C =
        Im.ImageDesc.ColorMap->Colors[Im.RasterBits[Y * Im.ImageDesc.Width + X]];
    return (static_cast<uint32_t>(C.Red) << 16) | (static_cast<uint32_t>(C.Green) << 8) | C.Blue;
  }
  bool HasExtension(int I, int Function) const {
    const SavedImage& Im = Gif->SavedImages[I];
    for (int E = 0; E < Im.ExtensionBlockCount; ++E)
      if (Im.ExtensionBlocks[E].Function == Function) return true;
    return false;
  }
};

TEST(GifFilm, IdenticalFramesMergeTheirDelaysUpToTheMaximum) {
  TGifFilm Film;
  const auto P = Picture(120, 80, 10);
  Add(Film, P, 120, 80, true);  // 50 ms: 5 hundredths
  EXPECT_FALSE(MergeLastGifFrames(Film));
  EXPECT_EQ(Film.LastFrame().Delay, 5);
  TAnimatedGifParameters Par = Parameters();
  Par.SequenceInterval = 200;
  // Set by hand so that the next merge adds 20 + 20 = 40; the one after it would reach 40 + 990 =
  // 1030 and has to end at MaxDelay.
  Film.Frame(0).Delay = 20;
  Add(Film, P, 120, 80, true, Par);
  EXPECT_TRUE(MergeLastGifFrames(Film));
  ASSERT_EQ(Film.FrameCount(), 1);
  EXPECT_EQ(Film.Frame(0).Delay, 40);
  Par.SequenceInterval = 9900;  // 990 hundredths
  Add(Film, P, 120, 80, true, Par);
  EXPECT_TRUE(MergeLastGifFrames(Film));
  EXPECT_EQ(Film.Frame(0).Delay, TGifFilm::MaxDelay);
  // A changed picture stays a frame of its own.
  Add(Film, Picture(120, 80, 40), 120, 80, true, Par);
  EXPECT_FALSE(MergeLastGifFrames(Film));
  EXPECT_EQ(Film.FrameCount(), 2);
}

TEST(GifFilm, FramesOfEqualSizeMergeUpTo274DifferingBytes) {
  for (const int Differing : {0, 274, 275, 600}) {
    TGifFilm Film;
    const auto P = Picture(400, 300, 5);
    Add(Film, P, 400, 300);
    Add(Film, P, 400, 300);
    std::vector<uint8_t>& Data = Film.Frame(1).Data;
    ASSERT_GE(Data.size(), 700u);
    // Flipping one bit always changes the byte and keeps the size, so exactly Differing bytes
    // differ. The size check above keeps the largest index, 599, in range.
    for (int I = 0; I < Differing; ++I) Data[static_cast<size_t>(I)] ^= 0x01;
    EXPECT_EQ(MergeLastGifFrames(Film), Differing <= 274) << Differing;
  }
  // Data of different sizes are never compared.
  TGifFilm Film;
  Add(Film, Picture(400, 300, 5), 400, 300);
  Add(Film, Picture(400, 300, 5), 400, 300);
  Film.Frame(1).Data.push_back(0);
  EXPECT_FALSE(MergeLastGifFrames(Film));
}

TEST(GifFilm, LimitsCountFramesAndCompressedBytes) {
  TGifFilm Film;
  TAnimatedGifParameters P = Parameters();
  P.MaxImagesInGIF = 3;
  for (int I = 0; I < 3; ++I) {
    EXPECT_FALSE(GifLimitsReached(Film, P)) << I;
    Add(Film, Picture(64, 48, I * 10), 64, 48, true, P);
  }
  EXPECT_TRUE(GifLimitsReached(Film, P));
  P.MaxImagesInGIF = 100;
  // A megabyte counts as 1e6 bytes here, and a film exactly at the limit has already reached it;
  // one percent more room clears it.
  P.MaxMegaBytesInGIF = static_cast<float>(Film.CompressedBytes()) / 1e6f;
  EXPECT_TRUE(GifLimitsReached(Film, P));
  P.MaxMegaBytesInGIF *= 1.01f;
  EXPECT_FALSE(GifLimitsReached(Film, P));
}

TEST(GifFilm, SavedFilmReadsBackWithItsFramesAndExtensions) {
  InitVersionTexts(17, 10, 0, 1);
  TTempFolder Temp;
  TGifFilm Film;
  TAnimatedGifParameters Par = Parameters();
  Par.AddComments = true;
  Add(Film, Picture(200, 100, 0), 200, 100, false, Par);
  Add(Film, Picture(150, 120, 60), 150, 120, true, Par);
  // A picture of many colours is reduced to 256 and stays close to them.
  std::vector<uint32_t> Ramp(64u * 64u);
  for (int Y = 0; Y < 64; ++Y)
    for (int X = 0; X < 64; ++X)
      Ramp[static_cast<size_t>(Y * 64 + X)] =
          0xFF000000u | static_cast<uint32_t>(X * 4) << 16 | static_cast<uint32_t>(Y * 4) << 8 |
          static_cast<uint32_t>((X + Y) * 2);
  // The ramp holds 64 * 64 = 4096 distinct colours, far more than a GIF colour map can hold.
  Add(Film, Ramp, 64, 64, false, Par);
  // The film takes the largest width and the largest height separately, here from two different
  // frames, while each frame keeps its own size in the file.
  EXPECT_EQ(Film.Width(), 200);
  EXPECT_EQ(Film.Height(), 120);
  const std::string Name = Temp / "Room.00001.gif";
  Film.SaveToFile(Name);

  TGifReader R(Name);
  ASSERT_NE(R.Gif, nullptr);
  ASSERT_EQ(R.Gif->ImageCount, 3);
  EXPECT_EQ(R.Gif->SWidth, 200);
  EXPECT_EQ(R.Gif->SHeight, 120);
  EXPECT_EQ(R.Gif->SavedImages[1].ImageDesc.Width, 150);
  EXPECT_EQ(R.Gif->SavedImages[1].ImageDesc.Height, 120);
  EXPECT_EQ(R.Delay(0), 20);
  EXPECT_EQ(R.Delay(1), 5);
  EXPECT_TRUE(R.HasExtension(0, APPLICATION_EXT_FUNC_CODE));
  EXPECT_TRUE(R.HasExtension(0, COMMENT_EXT_FUNC_CODE));
  // Application and comment blocks are expected only before the first image, although both frames
  // were decorated with the same parameters.
  EXPECT_FALSE(R.HasExtension(1, APPLICATION_EXT_FUNC_CODE));
  EXPECT_FALSE(R.HasExtension(1, COMMENT_EXT_FUNC_CODE));
  EXPECT_TRUE(R.HasExtension(1, PLAINTEXT_EXT_FUNC_CODE));
  // Few colours come back exactly.
  EXPECT_EQ(R.Pixel(0, 0, 0), 0x204080u);
  EXPECT_EQ(R.Pixel(0, 10, 30), 0xC03020u);
  EXPECT_EQ(R.Pixel(0, 100, 90), 0xF0F0F0u);
  EXPECT_EQ(R.Pixel(1, 70, 40), 0xC03020u);
  for (const auto& [X, Y] : {std::pair{0, 0}, {63, 63}, {20, 40}, {50, 7}}) {
    const uint32_t C = R.Pixel(2, X, Y);
    const uint32_t O = Ramp[static_cast<size_t>(Y * 64 + X)];
    // Red, green and blue are compared one by one, each within 32 steps. The pixel at 20, 40, for
    // example, was put in as 80, 160, 120.
    for (int Shift : {16, 8, 0})
      EXPECT_LE(std::abs(static_cast<int>((C >> Shift) & 0xFF) -
                         static_cast<int>((O >> Shift) & 0xFF)),
                32)
          << X << "," << Y;
  }
}

TEST(GifFilm, ProposedNameTakesTheFirstFreeNumber) {
  TTempFolder Temp;
  const std::string Base = Temp / "Room";
  EXPECT_EQ(ProposedGifFileName(Base), Base + ".00001.gif");
  WriteTextFile(Base + ".00001.gif", "x");
  WriteTextFile(Base + ".00002.gif", "x");
  EXPECT_EQ(ProposedGifFileName(Base), Base + ".00003.gif");
}

TEST(GifFilm, HtmlPageShowsTheFilm) {
  InitVersionTexts(17, 10, 0, 1);
  const std::string Page = GifHtmlPage("Room.00001.gif", 640, 480, "17.12.2026", "05:10");
  EXPECT_EQ(Page,
            "<html>\r\n<head>\r\n<meta name=\"GENERATOR\" content=\"" + ProgramTitleText1 +
                "\">\r\n<title>Telvo GIF Animation</title>\r\n</head>\r\n"
                "<body bgcolor=\"#DFEBDE\">\r\n"
                "<h2 align=\"center\">Telvo GIF Animation<br></h2>\r\n"
                "<p align=\"center\"><img border=\"0\" src=\"Room.00001.gif\" width=\"640\" "
                "height=\"480\"><br>\r\n"
                "<b><i>Created: 17.12.2026 at: 05:10</i></b></p>\r\n</body>\r\n</html>\r\n\r\n");
}

TEST(GifFilm, EmptyOrHugeFramesAreRefused) {
  TGifFilm Film;
  const uint32_t Pixel = 0;
  EXPECT_THROW(Film.AddFrame(&Pixel, 0, 1, 1), EWriteError);
  // 70000 does not fit the 16-bit size fields of a GIF. The buffer holds a single pixel, so the
  // refusal must come before the picture is read, and no frame may remain.
  EXPECT_THROW(Film.AddFrame(&Pixel, 70000, 1, 1), EWriteError);
  EXPECT_EQ(Film.FrameCount(), 0);
}

}  // namespace
