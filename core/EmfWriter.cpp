// Enhanced metafiles through libEMF, which offers the drawing calls of a metafile device context.
// The picture's pixels are logical units mapped onto the frame at 96 pixels an inch.

#include <libEMF/emf.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "core/Metafile.h"
#include "platform/TextCodec.h"

namespace telvo {

namespace {

std::u16string Wide(const std::string& Utf8) { return platform::Utf8ToUtf16(Utf8); }

// The pointer goes into S itself, so the string must outlive the call that uses it; callers hold
// the converted text in a named variable rather than a temporary.
const WCHAR* W16(const std::u16string& S) { return reinterpret_cast<const WCHAR*>(S.c_str()); }

// The device that libEMF's metafiles refer to: its size in pixels and in millimetres.
struct TReferenceDevice {
  // These defaults stand when the probe in ReferenceDevice fails. The long long type makes the
  // frame products in TEmfWriter 64-bit, so they are not cut off before the division.
  long long Width = 1024, Height = 768, MmWidth = 320, MmHeight = 240;
};

// Asks libEMF itself by opening a throwaway metafile on a temporary file and reading its device
// capabilities. The static initialiser runs once, so later pictures reuse the answer.
const TReferenceDevice& ReferenceDevice() {
  static const TReferenceDevice Device = [] {
    TReferenceDevice D;
    std::unique_ptr<FILE, int (*)(FILE*)> File(std::tmpfile(), &std::fclose);
    if (!File) return D;
    const RECT Frame{0, 0, 100, 100};
    const HDC Dc = CreateEnhMetaFileWithFILEW(0, File.get(), &Frame, nullptr);
    if (Dc == 0) return D;
    // All four values must be positive because the pixel sizes serve as divisors for the frame;
    // otherwise the defaults stay in D.
    if (GetDeviceCaps(Dc, HORZRES) > 0 && GetDeviceCaps(Dc, VERTRES) > 0 &&
        GetDeviceCaps(Dc, HORZSIZE) > 0 && GetDeviceCaps(Dc, VERTSIZE) > 0)
      D = {GetDeviceCaps(Dc, HORZRES), GetDeviceCaps(Dc, VERTRES), GetDeviceCaps(Dc, HORZSIZE),
           GetDeviceCaps(Dc, VERTSIZE)};
    const HENHMETAFILE Meta = CloseEnhMetaFileWithFILE(Dc);
    if (Meta != 0) DeleteEnhMetaFile(Meta);
    return D;
  }();
  return Device;
}

// The constructor opens the device context and sets the starting state; Run then replays the
// records and closes it, so Run may be called once per object. Picture is held by reference and
// must outlive the writer.
class TEmfWriter {
 public:
  TEmfWriter(const TMetafile& P, FILE* Out) : Picture(P) {
    // Logical units are the reference device's pixels; the frame, in hundredths of a
    // millimetre, covers the picture's pixels on that device.
    const TReferenceDevice& D = ReferenceDevice();
    // Pixels become hundredths of a millimetre: with the default device, a picture 512 pixels wide
    // gives 512 * 320 * 100 / 1024 = 16000, that is 160 mm.
    const RECT Frame{0, 0, static_cast<LONG>(P.Width * D.MmWidth * 100 / D.Width),
                     static_cast<LONG>(P.Height * D.MmHeight * 100 / D.Height)};
    // The description is the program's name and the picture's name, each closed by a zero.
    std::u16string Description = Wide(P.Description);
    Description.push_back(u'\0');
    Description.push_back(u'\0');
    Dc = CreateEnhMetaFileWithFILEW(0, Out, &Frame, W16(Description));
    if (Dc == 0) throw std::runtime_error("The metafile could not be started");
    // Transparent mode keeps text from painting a box behind its letters, and baseline alignment
    // makes a text's Y the line its letters stand on.
    SetBkMode(Dc, TRANSPARENT);
    SetTextAlign(Dc, TA_BASELINE);
    // Default pen, brush and font are selected up front, so a shape or text that comes before any
    // such record is drawn with our defaults, not with the stock objects.
    Draw(TMetaPen{});
    Draw(TMetaBrush{});
    Draw(TMetaFont{});
  }

  void Run() {
    // The type held in a record picks the Draw overload. Order matters: pens, brushes, fonts and
    // text colours change the state that the shapes and texts after them use.
    for (const TMetaRecord& R : Picture.Records) std::visit([this](const auto& X) { Draw(X); }, R);
    // The stock objects take the places of ours before these are deleted.
    SelectObject(Dc, GetStockObject(BLACK_PEN));
    SelectObject(Dc, GetStockObject(WHITE_BRUSH));
    SelectObject(Dc, GetStockObject(SYSTEM_FONT));
    // With a zero New, Replace selects nothing; it deletes the held object and clears the field.
    Replace(Pen, HPEN(0));
    Replace(Brush, HBRUSH(0));
    Replace(Font, HFONT(0));
    // Closing ends the metafile in the caller's FILE, which EmfBytes then reads. The handle
    // returned is of no further use and is deleted.
    HENHMETAFILE Meta = CloseEnhMetaFileWithFILE(Dc);
    if (Meta != 0) DeleteEnhMetaFile(Meta);
  }

 private:
  void Draw(const TMetaPen& P) {
    // The enum's value is the index into this table, so the table must follow the order of the pen
    // style enumerators and have an entry for each.
    static constexpr UINT Styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL};
    Replace(Pen, CreatePen(static_cast<INT>(Styles[static_cast<int>(P.Style)]), P.Width, P.Color));
  }
  void Draw(const TMetaBrush& B) {
    LOGBRUSH L{};
    L.lbStyle = B.Null ? BS_NULL : BS_SOLID;
    L.lbColor = B.Color;
    Replace(Brush, CreateBrushIndirect(&L));
  }
  void Draw(const TMetaFont& F) {
    LOGFONTW L{};
    // A negative height asks for the height of the characters without the internal leading. Zero
    // would mean a default size, so the least is 1: a Height of 0 gives -1, 12 gives -12.
    L.lfHeight = -std::max(1, F.Height);
    // Both angles are in tenths of a degree and are set alike, as the compatible graphics mode
    // expects; 900 turns the text upright.
    L.lfEscapement = F.Escapement;
    L.lfOrientation = F.Escapement;
    L.lfWeight = F.Weight;
    L.lfItalic = F.Italic;
    L.lfUnderline = F.Underline;
    L.lfStrikeOut = F.StrikeOut;
    L.lfCharSet = DEFAULT_CHARSET;
    const std::u16string Face = Wide(F.Face);
    // Copies at most LF_FACESIZE - 1 units, so the last one keeps the zero from L{} and a long
    // face name is cut but still terminated.
    for (size_t i = 0; i < Face.size() && i + 1 < LF_FACESIZE; ++i) L.lfFaceName[i] = Face[i];
    Replace(Font, CreateFontIndirectW(&L));
  }
  void Draw(const TMetaTextColor& C) { SetTextColor(Dc, C.Color); }
  void Draw(const TMetaPolyline& L) {
    if (L.Points.size() < 2) return;
    const std::vector<POINT> Points = Convert(L.Points);
    Polyline(Dc, Points.data(), static_cast<INT>(Points.size()));
  }
  void Draw(const TMetaPolygon& P) {
    // Points holds the rings end to end and Counts tells where they part: rings of 4, 2 and 3
    // points give 7 points and the counts 4 and 3, since a ring under three points encloses
    // nothing.
    std::vector<POINT> Points;
    std::vector<INT> Counts;
    for (const auto& Ring : P.Rings) {
      if (Ring.size() < 3) continue;
      const std::vector<POINT> R = Convert(Ring);
      Points.insert(Points.end(), R.begin(), R.end());
      Counts.push_back(static_cast<INT>(R.size()));
    }
    if (Counts.empty()) return;
    // The fill mode decides about overlapping rings: ALTERNATE leaves areas crossed an even number
    // of times empty, WINDING goes by the direction of the rings.
    SetPolyFillMode(Dc, P.Winding ? WINDING : ALTERNATE);
    if (Counts.size() == 1)
      Polygon(Dc, Points.data(), Counts[0]);
    else
      PolyPolygon(Dc, Points.data(), Counts.data(), static_cast<UINT>(Counts.size()));
  }
  void Draw(const TMetaText& T) {
    const std::u16string Text = Wide(T.Text);
    if (Text.empty()) return;
    // The length counts UTF-16 units, not characters; a character outside the basic plane counts
    // as two.
    ExtTextOutW(Dc, T.At.X, T.At.Y, 0, nullptr, W16(Text), static_cast<UINT>(Text.size()), nullptr);
  }
  void Draw(const TMetaImage& I) {
    // This test must stay the same as the one in PlaceImages. If one accepted an image that the
    // other skips, the following images would land in the wrong pixel records.
    if (I.Width <= 0 || I.Height <= 0 ||
        I.Pixels.size() < static_cast<size_t>(I.Width) * static_cast<size_t>(I.Height))
      return;
    // libEMF writes no bitmaps: a pixel record holds the image's place, and the finished file
    // gets the bitmap record there (see PlaceImages). The picture draws no pixels of its own.
    SetPixel(Dc, I.X, I.Y, 0);
  }

  static std::vector<POINT> Convert(const std::vector<TMetaPoint>& In) {
    std::vector<POINT> Out(In.size());
    for (size_t i = 0; i < In.size(); ++i) Out[i] = POINT{In[i].X, In[i].Y};
    return Out;
  }

  template <class T>
  void Replace(T& Current, T New) {
    // The new object is selected before the old one is deleted, because an object still selected
    // into a device context must not be deleted.
    if (New != 0) SelectObject(Dc, New);
    if (Current != 0) DeleteObject(Current);
    Current = New;
  }

  const TMetafile& Picture;
  // libEMF's handles are numbers; 0 is none.
  HDC Dc = 0;
  HPEN Pen = 0;
  HBRUSH Brush = 0;
  HFONT Font = 0;
};

// Puts the images of the picture, in their order, in the places of the pixel records.
std::vector<uint8_t> PlaceImages(const TMetafile& Picture, const std::vector<uint8_t>& In) {
  // Record type numbers of the EMF format: the pixel record that Draw leaves as a marker, and the
  // bitmap record that takes its place.
  constexpr uint32_t SetPixelRecord = 15, StretchDibRecord = 81;
  // EMF numbers are little-endian; reading and writing them byte by byte works on any host and at
  // any alignment.
  auto Get32 = [](const uint8_t* At) {
    return static_cast<uint32_t>(At[0]) | (static_cast<uint32_t>(At[1]) << 8) |
           (static_cast<uint32_t>(At[2]) << 16) | (static_cast<uint32_t>(At[3]) << 24);
  };
  auto Put32 = [](std::vector<uint8_t>& Out, uint32_t V) {
    for (int b = 0; b < 4; ++b) Out.push_back(static_cast<uint8_t>(V >> (8 * b)));
  };
  std::vector<const TMetaImage*> Images;
  for (const TMetaRecord& R : Picture.Records)
    if (const auto* I = std::get_if<TMetaImage>(&R);
        I != nullptr && I->Width > 0 && I->Height > 0 &&
        I->Pixels.size() >= static_cast<size_t>(I->Width) * static_cast<size_t>(I->Height))
      Images.push_back(I);
  // Without images there are no markers to swap, and the bytes stay as libEMF wrote them, header
  // included.
  if (Images.empty()) return In;
  std::vector<uint8_t> Out;
  size_t Next = 0;
  // Walks the records by their common start, four bytes of type and four of size, where the size
  // covers the whole record.
  for (size_t At = 0; At + 8 <= In.size();) {
    const uint32_t Type = Get32(&In[At]), Size = Get32(&In[At + 4]);
    // A size below 8 cannot hold that start, and a size of 0 would keep the loop on the same
    // record for good.
    if (Size < 8 || At + Size > In.size()) throw std::runtime_error("The metafile is broken");
    if (Type != SetPixelRecord || Next >= Images.size()) {
      Out.insert(Out.end(), In.begin() + static_cast<std::ptrdiff_t>(At),
                 In.begin() + static_cast<std::ptrdiff_t>(At + Size));
    } else {
      // Markers and images pair up by order alone. One record replaces one record, so the header's
      // record count still holds and just its byte count needs changing.
      const TMetaImage& I = *Images[Next++];
      const std::vector<uint8_t> Dib = DeviceIndependentBitmap(I);
      // The bitmap is a 40-byte header followed by the pixel bits; Bits is the length of the
      // second part.
      const uint32_t Bits = static_cast<uint32_t>(Dib.size() - 40);
      Put32(Out, StretchDibRecord);
      // The fixed part takes 80 bytes and the bitmap header 40, so 400 bytes of bits make a record
      // of 520.
      Put32(Out, 120 + Bits);
      // The bounds include their last pixel, hence the - 1: X = 10 with W = 100 ends at 109.
      for (int32_t V : {I.X, I.Y, I.X + I.W - 1, I.Y + I.H - 1}) Put32(Out, static_cast<uint32_t>(V));
      // Target corner, then source corner and source size. The target size W by H comes at the end
      // of the fixed part, and the two sizes may differ, which stretches the image.
      for (int32_t V : {I.X, I.Y, 0, 0, I.Width, I.Height}) Put32(Out, static_cast<uint32_t>(V));
      // Offset and length of the bitmap header, then offset and length of the bits, both offsets
      // counted from the record's start: 80, and 80 + 40 = 120.
      for (uint32_t V : {80u, 40u, 120u, Bits, 0u /* DIB_RGB_COLORS */, 0x00CC0020u /* SRCCOPY */})
        Put32(Out, V);
      Put32(Out, static_cast<uint32_t>(I.W));
      Put32(Out, static_cast<uint32_t>(I.H));
      Out.insert(Out.end(), Dib.begin(), Dib.end());
    }
    At += Size;
  }
  // The header's byte count.
  const uint32_t Total = static_cast<uint32_t>(Out.size());
  // The count sits at byte 48 of the EMF header and must match the new length, as the bitmap
  // records are longer than the markers they replaced.
  for (int b = 0; b < 4; ++b) Out[48 + static_cast<size_t>(b)] = static_cast<uint8_t>(Total >> (8 * b));
  return Out;
}

}  // namespace

// TEmfWriter writes the records to a temporary file, the file is read back into memory, and
// PlaceImages swaps the pixel markers for bitmaps. Failures to create, read back or parse the
// metafile are thrown as std::runtime_error.
std::vector<uint8_t> EmfBytes(const TMetafile& Picture) {
  std::unique_ptr<FILE, int (*)(FILE*)> File(std::tmpfile(), &std::fclose);
  if (!File) throw std::runtime_error("No temporary file for the metafile");
  TEmfWriter(Picture, File.get()).Run();
  std::fflush(File.get());
  // The size is the current position, so this must come straight after writing, before the rewind.
  const long Size = std::ftell(File.get());
  std::vector<uint8_t> Bytes(Size > 0 ? static_cast<size_t>(Size) : 0);
  std::rewind(File.get());
  if (!Bytes.empty() && std::fread(Bytes.data(), 1, Bytes.size(), File.get()) != Bytes.size())
    throw std::runtime_error("The metafile could not be read back");
  return PlaceImages(Picture, Bytes);
}

}  // namespace telvo
