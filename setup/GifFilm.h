#pragma once
// The animated GIF film that the main window fills with pictures of its windows. Each frame is
// reduced to at most 256 colours and LZW-compressed as it is added, so the film holds compressed
// data only: nearly identical consecutive frames are found by comparing their compressed bytes,
// and the safety limits count them. Saving writes the frames' data as they are, behind the
// extensions of each frame.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "setup/ProgramSetup.h"

namespace telvo {

struct TGifFrame {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> ColorMap;  // RGB triples, a power of two of them
  int CodeSize = 0;               // LZW minimum code size
  std::vector<uint8_t> Data;      // the LZW data as sub-blocks (length byte, bytes), no terminator
  int Delay = 0;                  // hundredths of a second (graphic control extension)
  bool HasDelay = false;
  bool Loop = false;              // application extension that repeats the film endlessly
  std::string Comment;            // comment extension, empty: none
  std::string PlainText;          // plain-text extension, empty: none
};

class TGifFilm {
 public:
  // The longest delay a frame may have, in hundredths of a second.
  static constexpr int MaxDelay = 1000;

  // Appends a frame of Width x Height pixels, each 0xAARRGGBB (alpha ignored), rows Stride
  // pixels apart. Colours beyond 256 are reduced by median cut. Raises EWriteError when the
  // encoder fails.
  void AddFrame(const uint32_t* Pixels, int Width, int Height, int Stride);
  int FrameCount() const { return static_cast<int>(FFrames.size()); }
  TGifFrame& Frame(int I) { return FFrames[static_cast<size_t>(I)]; }
  const TGifFrame& Frame(int I) const { return FFrames[static_cast<size_t>(I)]; }
  TGifFrame& LastFrame() { return FFrames.back(); }
  void DeleteLastFrame() { FFrames.pop_back(); }
  // The film's size: the largest width and height of its frames.
  int Width() const;
  int Height() const;
  // The compressed data of all frames, in bytes.
  size_t CompressedBytes() const;

  // The whole file as bytes; SaveToFile replaces FileName by them at once. Raise EWriteError.
  std::string Encode() const;
  void SaveToFile(const std::string& FileName) const;

 private:
  std::vector<TGifFrame> FFrames;
};

// What one "Add frame" puts into the film besides the picture: the loop extension on the first
// frame when the film loops, the delay of the last frame (round(D / 10) hundredths, D the
// sequence interval for a sequence frame, else the single-frame delay), the owner text as comment
// of the first frame, and Caption as plain text when comments are asked for.
void DecorateLastFrame(TGifFilm& Film, const TAnimatedGifParameters& P, bool Sequence,
                       const std::string& Caption);
// The program's text in the comment of a film's first frame.
inline constexpr char GifOwnerText[] = "Created by Telvo";

// Merges the last two frames when their compressed data have equal size and differ in at most
// MaxDifferingBytes bytes: the second-to-last keeps the sum of both delays (at most MaxDelay)
// and the last is deleted. True when merged.
bool MergeLastGifFrames(TGifFilm& Film, int MaxDifferingBytes = 274);

// True when a sequence must stop and save: MaxImagesInGIF frames, or MaxMegaBytesInGIF million
// bytes of compressed data.
bool GifLimitsReached(const TGifFilm& Film, const TAnimatedGifParameters& P);

// Whether two films would be made alike (every option equal).
bool SameGifParameters(const TAnimatedGifParameters& A, const TAnimatedGifParameters& B);

// RoomBaseName + "." + n + ".gif", n = 1, 2, ... in five digits, the first whose file does not
// exist.
std::string ProposedGifFileName(const std::string& RoomBaseName);

// The HTML page shown beside a saved film: GifName (without folder) in a page of the program.
std::string GifHtmlPage(const std::string& GifName, int Width, int Height,
                        const std::string& Date, const std::string& Time);

}  // namespace telvo
