/*
 * Builds an animated GIF with giflib, compressing each frame just once. AddFrame reduces a picture
 * to a palette, encodes it alone into a GIF in memory and cuts out the compressed sub-blocks,
 * which the film keeps with the colour map. Encode later writes these blocks unchanged, together
 * with the loop, comment, caption and delay of each frame. DecorateLastFrame sets those extras, so
 * it belongs after the AddFrame of its frame and before the next one, and before
 * MergeLastGifFrames, which adds up the delays. Merging and the size limit work on the compressed
 * data, so neither needs the pixels again.
 */
#include "setup/GifFilm.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/ProgramVersion.h"
#include "core/TextHelpers.h"

namespace telvo {

namespace {

// Writes the encoder's output into a string.
int WriteToString(GifFileType* Gif, const GifByteType* Bytes, int Count) {
  // UserData is the string given to EGifOpen. giflib takes a returned count other than the
  // requested one as a write error.
  static_cast<std::string*>(Gif->UserData)->append(reinterpret_cast<const char*>(Bytes),
                                                  static_cast<size_t>(Count));
  return Count;
}

// Closes the encoder when an exception leaves a function early, ignoring further errors. Closing
// still writes to the output string, so the string must be declared before the writer and outlive
// it.
struct TGifCloser {
  void operator()(GifFileType* Gif) const {
    if (Gif) EGifCloseFile(Gif, nullptr);
  }
};
using TGifWriter = std::unique_ptr<GifFileType, TGifCloser>;

TGifWriter OpenWriter(std::string& Out) {
  int Error = 0;
  TGifWriter Gif(EGifOpen(&Out, WriteToString, &Error));
  if (!Gif) throw EWriteError(std::string("GIF encoder: ") + GifErrorString(Error));
  return Gif;
}

// The message is built from Gif->Error before the throw unwinds the stack and the owner frees Gif.
[[noreturn]] void Fail(GifFileType* Gif) {
  throw EWriteError(std::string("GIF encoder: ") + GifErrorString(Gif->Error));
}

struct TColorMapDeleter {
  void operator()(ColorMapObject* M) const { GifFreeMapObject(M); }
};
using TColorMap = std::unique_ptr<ColorMapObject, TColorMapDeleter>;

// The indexed picture: at most 256 colours.
struct TIndexed {
  std::vector<GifByteType> Pixels;
  std::vector<GifColorType> Colors;
};

// The exact palette when the picture has at most 256 colours (screen pictures of windows mostly
// do); False when it has more.
bool ExactPalette(const uint32_t* Pixels, int Width, int Height, int Stride, TIndexed& Out) {
  // Open addressing over 1024 slots; runs of one colour hit the cache.
  constexpr uint32_t Empty = 0xFFFFFFFFu;
  // A colour is masked to 24 bits and so can't equal the Empty key. At most 256 of the 1024 slots
  // get filled, so the probing below always meets the colour or an empty slot.
  std::array<uint32_t, 1024> Keys;
  std::array<uint8_t, 1024> Values{};
  Keys.fill(Empty);
  Out.Pixels.resize(static_cast<size_t>(Width) * static_cast<size_t>(Height));
  Out.Colors.clear();
  uint32_t LastColor = Empty;
  uint8_t LastIndex = 0;
  GifByteType* Dest = Out.Pixels.data();
  for (int Y = 0; Y < Height; ++Y) {
    const uint32_t* Row = Pixels + static_cast<ptrdiff_t>(Y) * Stride;
    for (int X = 0; X < Width; ++X) {
      const uint32_t C = Row[X] & 0xFFFFFFu;
      if (C != LastColor) {
        // The product wraps at 32 bits and its top 10 bits give a slot from 0 to 1023: colour 1
        // goes to slot 632, colour 2 to slot 241.
        uint32_t Slot = (C * 2654435761u) >> 22;
        while (Keys[Slot] != Empty && Keys[Slot] != C) Slot = (Slot + 1) & 1023u;
        if (Keys[Slot] == Empty) {
          // This is the 257th colour. Out stays half filled, which does no harm because
          // QuantizedPalette sets both of its vectors anew.
          if (Out.Colors.size() == 256) return false;
          Keys[Slot] = C;
          // The size before push_back is the new colour's index, at most 255. Indices follow first
          // appearance, so the top left pixel has index 0.
          Values[Slot] = static_cast<uint8_t>(Out.Colors.size());
          Out.Colors.push_back({static_cast<GifByteType>(C >> 16),
                                static_cast<GifByteType>((C >> 8) & 0xFF),
                                static_cast<GifByteType>(C & 0xFF)});
        }
        LastColor = C;
        LastIndex = Values[Slot];
      }
      *Dest++ = LastIndex;
    }
  }
  return true;
}

// More than 256 colours: median cut of the library.
void QuantizedPalette(const uint32_t* Pixels, int Width, int Height, int Stride, TIndexed& Out) {
  // giflib wants the three channels as separate arrays without row gaps, so the rows are copied
  // together here; Stride counts pixels, not bytes.
  const size_t N = static_cast<size_t>(Width) * static_cast<size_t>(Height);
  std::vector<GifByteType> R(N), G(N), B(N);
  size_t I = 0;
  for (int Y = 0; Y < Height; ++Y) {
    const uint32_t* Row = Pixels + static_cast<ptrdiff_t>(Y) * Stride;
    for (int X = 0; X < Width; ++X, ++I) {
      R[I] = static_cast<GifByteType>(Row[X] >> 16);
      G[I] = static_cast<GifByteType>(Row[X] >> 8);
      B[I] = static_cast<GifByteType>(Row[X]);
    }
  }
  int Size = 256;
  Out.Colors.assign(256, GifColorType{0, 0, 0});
  Out.Pixels.resize(N);
  if (GifQuantizeBuffer(static_cast<unsigned>(Width), static_cast<unsigned>(Height), &Size,
                        R.data(), G.data(), B.data(), Out.Pixels.data(),
                        Out.Colors.data()) != GIF_OK)
    throw EWriteError("GIF encoder: the colours cannot be reduced");
  // giflib has put the number of colours it really used into Size.
  Out.Colors.resize(static_cast<size_t>(std::max(Size, 1)));
}

// A colour map of a power of two entries (at least two) holding Colors.
TColorMap MakeColorMap(const std::vector<GifColorType>& Colors) {
  // A GIF colour table has a power of two entries, and giflib refuses other counts. Five colours
  // give Bits = 3 and a map of 8, the last three black; a single colour gives a map of 2.
  int Bits = 1;
  while ((1 << Bits) < static_cast<int>(Colors.size())) ++Bits;
  std::vector<GifColorType> Full(static_cast<size_t>(1) << Bits, GifColorType{0, 0, 0});
  std::copy(Colors.begin(), Colors.end(), Full.begin());
  TColorMap Map(GifMakeMapObject(1 << Bits, Full.data()));
  if (!Map) throw EWriteError("GIF encoder: out of memory");
  return Map;
}

// A sub-block's length is one byte, hence the pieces of 255: 600 characters go out as 255, 255 and
// 90. Empty text writes nothing.
void PutBlocks(GifFileType* Gif, const std::string& Text) {
  for (size_t At = 0; At < Text.size(); At += 255) {
    const size_t N = std::min<size_t>(255, Text.size() - At);
    if (EGifPutExtensionBlock(Gif, static_cast<int>(N), Text.data() + At) != GIF_OK) Fail(Gif);
  }
}

}  // namespace

// Width and Height must fit the 16-bit fields of the format. The frame joins the film in the last
// step, so an exception before that leaves the film as it was.
void TGifFilm::AddFrame(const uint32_t* Pixels, int Width, int Height, int Stride) {
  if (Width <= 0 || Height <= 0 || Width > 65535 || Height > 65535)
    throw EWriteError("GIF encoder: a frame of " + std::to_string(Width) + " x " +
                      std::to_string(Height) + " pixels cannot be stored");
  TIndexed Indexed;
  if (!ExactPalette(Pixels, Width, Height, Stride, Indexed))
    QuantizedPalette(Pixels, Width, Height, Stride, Indexed);
  TColorMap Map = MakeColorMap(Indexed.Colors);

  // One picture alone in a file in memory, whose image data are then cut out.
  std::string Out;
  Out.reserve(Indexed.Pixels.size() / 4 + 1024);
  {
    TGifWriter Gif = OpenWriter(Out);
    // No global colour map: the frame's own map then follows the image descriptor, at the place
    // the offsets below count on.
    if (EGifPutScreenDesc(Gif.get(), Width, Height, 8, 0, nullptr) != GIF_OK) Fail(Gif.get());
    if (EGifPutImageDesc(Gif.get(), 0, 0, Width, Height, false, Map.get()) != GIF_OK)
      Fail(Gif.get());
    if (EGifPutLine(Gif.get(), Indexed.Pixels.data(), static_cast<int>(Indexed.Pixels.size())) !=
        GIF_OK)
      Fail(Gif.get());
    int Error = 0;
    // release() keeps the closer from closing a second time, and the explicit call reports an
    // error that the closer would swallow.
    if (EGifCloseFile(Gif.release(), &Error) != GIF_OK)
      throw EWriteError(std::string("GIF encoder: ") + GifErrorString(Error));
  }
  // Header (6), screen descriptor (7), image descriptor (10), the local colour map, then the
  // code size and the sub-blocks up to the empty one.
  const size_t MapBytes = 3u * static_cast<size_t>(Map->ColorCount);
  // With 5 colours the map has 8 entries, 24 bytes, so At is 47: the code size stands there and
  // the first sub-block begins at 48.
  size_t At = 6 + 7 + 10 + MapBytes;
  // Without a global map or extensions, the image separator 0x2C must come right after the first
  // 13 bytes; anything else means that the fixed offsets don't hold.
  if (Out.size() < At + 2 || static_cast<uint8_t>(Out[13]) != 0x2C)
    throw EWriteError("GIF encoder: unexpected output");
  TGifFrame F;
  F.Width = Width;
  F.Height = Height;
  F.CodeSize = static_cast<uint8_t>(Out[At++]);
  const size_t DataStart = At;
  while (At < Out.size() && Out[At] != 0) At += 1 + static_cast<uint8_t>(Out[At]);
  if (At >= Out.size()) throw EWriteError("GIF encoder: unexpected output");
  // The closing empty block is left out; Encode writes it again.
  F.Data.assign(Out.begin() + static_cast<ptrdiff_t>(DataStart),
                Out.begin() + static_cast<ptrdiff_t>(At));
  F.ColorMap.reserve(MapBytes);
  for (int I = 0; I < Map->ColorCount; ++I) {
    F.ColorMap.push_back(Map->Colors[I].Red);
    F.ColorMap.push_back(Map->Colors[I].Green);
    F.ColorMap.push_back(Map->Colors[I].Blue);
  }
  FFrames.push_back(std::move(F));
}

// The largest width, not the first: every frame sits at the top left corner, so frames of 640 x
// 400 and 500 x 480 need a screen of 640 x 480.
int TGifFilm::Width() const {
  int W = 0;
  for (const TGifFrame& F : FFrames) W = std::max(W, F.Width);
  return W;
}

int TGifFilm::Height() const {
  int H = 0;
  for (const TGifFrame& F : FFrames) H = std::max(H, F.Height);
  return H;
}

// Image data only; colour maps, captions and headers come on top in the finished file.
size_t TGifFilm::CompressedBytes() const {
  size_t N = 0;
  for (const TGifFrame& F : FFrames) N += F.Data.size();
  return N;
}

std::string TGifFilm::Encode() const {
  std::string Out;
  Out.reserve(CompressedBytes() + FFrames.size() * 1024 + 64);
  TGifWriter Gif = OpenWriter(Out);
  // The extensions below belong to GIF89a. The version must be set before the screen descriptor,
  // because that call writes the file header.
  EGifSetGifVersion(Gif.get(), true);
  // A film without frames still gets a screen of 1 x 1.
  if (EGifPutScreenDesc(Gif.get(), std::max(Width(), 1), std::max(Height(), 1), 8, 0, nullptr) !=
      GIF_OK)
    Fail(Gif.get());
  for (const TGifFrame& F : FFrames) {
    if (F.Loop) {
      if (EGifPutExtensionLeader(Gif.get(), APPLICATION_EXT_FUNC_CODE) != GIF_OK) Fail(Gif.get());
      PutBlocks(Gif.get(), "NETSCAPE2.0");
      const char Repeat[3] = {1, 0, 0};  // 0 repetitions: endless
      if (EGifPutExtensionBlock(Gif.get(), 3, Repeat) != GIF_OK) Fail(Gif.get());
      if (EGifPutExtensionTrailer(Gif.get()) != GIF_OK) Fail(Gif.get());
    }
    if (!F.Comment.empty()) {
      if (EGifPutExtensionLeader(Gif.get(), COMMENT_EXT_FUNC_CODE) != GIF_OK) Fail(Gif.get());
      PutBlocks(Gif.get(), F.Comment);
      if (EGifPutExtensionTrailer(Gif.get()) != GIF_OK) Fail(Gif.get());
    }
    if (!F.PlainText.empty()) {
      // Text grid over the frame in cells of 8 x 16, foreground colour 0, background 1.
      const uint8_t Header[12] = {0,
                                  0,
                                  0,
                                  0,
                                  static_cast<uint8_t>(F.Width & 0xFF),
                                  static_cast<uint8_t>(F.Width >> 8),
                                  static_cast<uint8_t>(F.Height & 0xFF),
                                  static_cast<uint8_t>(F.Height >> 8),
                                  8,
                                  16,
                                  0,
                                  1};
      // The header holds sizes low byte first: a width of 640, 0x0280, is stored as 0x80, 0x02.
      // Background index 1 exists even for a picture of one colour, since MakeColorMap makes at
      // least two entries.
      if (EGifPutExtensionLeader(Gif.get(), PLAINTEXT_EXT_FUNC_CODE) != GIF_OK) Fail(Gif.get());
      if (EGifPutExtensionBlock(Gif.get(), 12, Header) != GIF_OK) Fail(Gif.get());
      PutBlocks(Gif.get(), F.PlainText);
      if (EGifPutExtensionTrailer(Gif.get()) != GIF_OK) Fail(Gif.get());
    }
    // Last, so that it belongs to the picture and not to the plain text.
    if (F.HasDelay) {
      GraphicsControlBlock Gcb{};
      Gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
      Gcb.UserInputFlag = false;
      Gcb.DelayTime = F.Delay;
      Gcb.TransparentColor = NO_TRANSPARENT_COLOR;
      GifByteType Bytes[4];
      const size_t N = EGifGCBToExtension(&Gcb, Bytes);
      if (EGifPutExtension(Gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(N), Bytes) !=
          GIF_OK)
        Fail(Gif.get());
    }
    std::vector<GifColorType> Colors(F.ColorMap.size() / 3);
    for (size_t I = 0; I < Colors.size(); ++I)
      Colors[I] = {F.ColorMap[3 * I], F.ColorMap[3 * I + 1], F.ColorMap[3 * I + 2]};
    // The stored map is already padded to a power of two. Its size also makes giflib announce the
    // code size that the stored data were compressed with, so it must not be trimmed.
    TColorMap Map(GifMakeMapObject(static_cast<int>(Colors.size()), Colors.data()));
    if (!Map) throw EWriteError("GIF encoder: out of memory");
    if (EGifPutImageDesc(Gif.get(), 0, 0, F.Width, F.Height, false, Map.get()) != GIF_OK)
      Fail(Gif.get());
    // The stored sub-blocks as they are.
    size_t At = 0;
    bool First = true;
    while (At < F.Data.size()) {
      // Each block starts with its length, which giflib reads from there; a block of length 255
      // moves At by 256.
      const GifByteType* Block = F.Data.data() + At;
      if (First ? EGifPutCode(Gif.get(), F.CodeSize, Block) != GIF_OK
                : EGifPutCodeNext(Gif.get(), Block) != GIF_OK)
        Fail(Gif.get());
      First = false;
      At += 1u + Block[0];
    }
    if (First) {
      // No data at all: an empty code stream.
      const GifByteType Empty[1] = {0};
      if (EGifPutCode(Gif.get(), F.CodeSize, Empty) != GIF_OK) Fail(Gif.get());
    } else if (EGifPutCodeNext(Gif.get(), nullptr) != GIF_OK) {
      Fail(Gif.get());
    }
  }
  int Error = 0;
  if (EGifCloseFile(Gif.release(), &Error) != GIF_OK)
    throw EWriteError(std::string("GIF encoder: ") + GifErrorString(Error));
  return Out;
}

// Encode runs first, so an encoder error is thrown before the file is touched.
void TGifFilm::SaveToFile(const std::string& FileName) const {
  const std::string Bytes = Encode();
  std::string Error;
  if (ReplaceFileAtomically(FileName, Bytes, Error) != TReplaceFileResult::Replaced)
    throw EWriteError(Error.empty() ? "Cannot write " + FileName : Error);
}

// The loop mark and the owner comment are set only while the film has a single frame, so this must
// be called for the first frame too, before a second is added.
void DecorateLastFrame(TGifFilm& Film, const TAnimatedGifParameters& P, bool Sequence,
                       const std::string& Caption) {
  if (Film.FrameCount() == 0) return;
  TGifFrame& Last = Film.LastFrame();
  if (P.InfiniteLoop && Film.FrameCount() == 1) Last.Loop = true;
  const int D = Sequence ? P.SequenceInterval : P.DelayPerFrameInMs;
  Last.HasDelay = true;
  // GIF delays are 16-bit counts of 1/100 s, so 100 ms becomes 10. Halves go to the even number in
  // the default rounding mode: 25 ms gives 2, 35 ms gives 4.
  Last.Delay = std::clamp(static_cast<int>(std::nearbyint(D / 10.0)), 0, 65535);
  if (Film.FrameCount() == 1) Last.Comment = GifOwnerText;
  if (P.AddComments) Last.PlainText = Caption;
}

// Folds the last frame into the one before when their compressed data have equal length and differ
// in at most MaxDifferingBytes bytes; with 3, the fourth difference ends the comparison. The
// earlier frame keeps its picture and caption and is shown for both delays, 10 and 10 giving 20,
// up to MaxDelay.
bool MergeLastGifFrames(TGifFilm& Film, int MaxDifferingBytes) {
  const int N = Film.FrameCount();
  if (N < 2) return false;
  TGifFrame& A = Film.Frame(N - 2);
  const TGifFrame& B = Film.Frame(N - 1);
  if (A.Data.size() != B.Data.size()) return false;
  int Differing = 0;
  for (size_t I = 0; I < A.Data.size(); ++I)
    if (A.Data[I] != B.Data[I] && ++Differing > MaxDifferingBytes) return false;
  A.Delay = std::min(A.Delay + B.Delay, TGifFilm::MaxDelay);
  A.HasDelay = true;
  Film.DeleteLastFrame();
  return true;
}

// Either limit is enough, and reaching it counts: with MaxImagesInGIF at 100 this is True once the
// hundredth frame is in. A megabyte is 1,000,000 bytes here.
bool GifLimitsReached(const TGifFilm& Film, const TAnimatedGifParameters& P) {
  return Film.FrameCount() >= P.MaxImagesInGIF ||
         static_cast<double>(Film.CompressedBytes()) / 1000000.0 >= P.MaxMegaBytesInGIF;
}

// A field added to the parameters must be compared here as well, or a change to it goes unnoticed.
bool SameGifParameters(const TAnimatedGifParameters& A, const TAnimatedGifParameters& B) {
  return A.CreateHTMLPage == B.CreateHTMLPage && A.DelayPerFrameInMs == B.DelayPerFrameInMs &&
         A.WidthOfGifAnimation == B.WidthOfGifAnimation && A.UseResizing == B.UseResizing &&
         A.ResizeFilter == B.ResizeFilter && A.AddComments == B.AddComments &&
         A.GifWindowType == B.GifWindowType && A.InfiniteLoop == B.InfiniteLoop &&
         A.SequenceInterval == B.SequenceInterval && A.MaxImagesInGIF == B.MaxImagesInGIF &&
         A.MaxMegaBytesInGIF == B.MaxMegaBytesInGIF;
}

// Takes the first number whose file does not exist: with 1 and 2 in use it proposes 3. At 99999
// the name is returned even if taken, which ends the loop. The error code overload keeps exists
// from throwing; on an error the name counts as free.
std::string ProposedGifFileName(const std::string& RoomBaseName) {
  std::error_code Ec;
  for (int N = 1;; ++N) {
    std::string Name = RoomBaseName + "." + IntToStrZero(N, 5) + ".gif";
    if (!std::filesystem::exists(Name, Ec) || N >= 99999) return Name;
  }
}

std::string GifHtmlPage(const std::string& GifName, int Width, int Height,
                        const std::string& Date, const std::string& Time) {
  const std::string E = "\r\n";
  return "<html>" + E + "<head>" + E + "<meta name=\"GENERATOR\" content=\"" + ProgramTitleText1 +
         "\">" + E + "<title>Telvo GIF Animation</title>" + E + "</head>" + E +
         "<body bgcolor=\"#DFEBDE\">" + E +
         "<h2 align=\"center\">Telvo GIF Animation<br></h2>" + E +
         "<p align=\"center\"><img border=\"0\" src=\"" + GifName + "\" width=\"" +
         std::to_string(Width) + "\" height=\"" + std::to_string(Height) + "\"><br>" + E +
         "<b><i>Created: " + Date + " at: " + Time + "</i></b></p>" + E + "</body>" + E +
         "</html>" + E + E;
}

}  // namespace telvo
