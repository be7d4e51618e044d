#pragma once
// A vector picture as a list of drawing records in pixels (origin top left), written as an
// enhanced metafile (EMF) or a Windows metafile (WMF) with a placeable header. The windows record
// into it through a paint device of their own; the writers know nothing of the windows.
//
// Colours are 0x00BBGGRR, as the metafile formats keep them. Texts are UTF-8; the WMF writer
// stores them in the Windows-1252 code page, the EMF writer as UTF-16.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace telvo {

struct TMetaPoint {
  int32_t X = 0, Y = 0;
};

enum class TMetaPenStyle : uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Null };

struct TMetaPen {
  uint32_t Color = 0;
  int32_t Width = 1;  // pixels; 0 draws one pixel wide
  TMetaPenStyle Style = TMetaPenStyle::Solid;
};

struct TMetaBrush {
  uint32_t Color = 0xFFFFFF;
  bool Null = false;  // no filling
};

struct TMetaFont {
  std::string Face = "Arial";
  int32_t Height = 12;  // the height of the characters in pixels, without the internal leading
  int32_t Weight = 400;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  int32_t Escapement = 0;  // tenths of degrees, counter-clockwise from the x axis
};

struct TMetaTextColor {
  uint32_t Color = 0;
};

struct TMetaPolyline {
  std::vector<TMetaPoint> Points;
};

// Each ring is closed by the filling; Winding chooses the non-zero rule over the even-odd one.
struct TMetaPolygon {
  std::vector<std::vector<TMetaPoint>> Rings;
  bool Winding = false;
};

// A text whose baseline starts at the point.
struct TMetaText {
  TMetaPoint At;
  std::string Text;
};

// A picture stretched into a rectangle; pixels 0xAARRGGBB, top row first (alpha is dropped).
struct TMetaImage {
  int32_t X = 0, Y = 0, W = 0, H = 0;
  int32_t Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
};

using TMetaRecord = std::variant<TMetaPen, TMetaBrush, TMetaFont, TMetaTextColor, TMetaPolyline,
                                 TMetaPolygon, TMetaText, TMetaImage>;

struct TMetafile {
  int32_t Width = 0, Height = 0;  // the picture's size in pixels
  std::string Description;        // kept in the file's header (EMF) or as a comment (WMF)
  std::vector<TMetaRecord> Records;
};

// The file's bytes. Coordinates beyond the 16-bit range of WMF are clamped to it; pictures wider
// or taller than that range are not meant for WMF.
std::vector<uint8_t> WmfBytes(const TMetafile& Picture);
// Raises std::runtime_error when the metafile library cannot write.
std::vector<uint8_t> EmfBytes(const TMetafile& Picture);

// The image as a device-independent bitmap: its 40-byte header, then 24-bit rows bottom up, each
// padded to 4 bytes. The image must hold Width x Height pixels.
std::vector<uint8_t> DeviceIndependentBitmap(const TMetaImage& Image);

// Colour from red, green and blue.
constexpr uint32_t MetaRgb(int R, int G, int B) {
  return static_cast<uint32_t>(R & 0xFF) | (static_cast<uint32_t>(G & 0xFF) << 8) |
         (static_cast<uint32_t>(B & 0xFF) << 16);
}

}  // namespace telvo
