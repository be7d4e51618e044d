// Windows metafiles: a placeable header, the standard header and one record per drawing call.
// Pens, brushes and fonts are objects created when the picture changes them, selected and deleted
// again when they are replaced, so the object table never holds more than three.

#include <algorithm>
#include <array>
#include <cstring>

#include "core/Metafile.h"
#include "platform/TextCodec.h"

namespace telvo {

namespace {

enum : uint16_t {
  META_EOF = 0x0000,
  META_SETBKMODE = 0x0102,
  META_SETPOLYFILLMODE = 0x0106,
  META_SETTEXTALIGN = 0x012E,
  META_SELECTOBJECT = 0x012D,
  META_DELETEOBJECT = 0x01F0,
  META_SETWINDOWORG = 0x020B,
  META_SETWINDOWEXT = 0x020C,
  META_SETTEXTCOLOR = 0x0209,
  META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB,
  META_CREATEBRUSHINDIRECT = 0x02FC,
  META_POLYGON = 0x0324,
  META_POLYLINE = 0x0325,
  META_POLYPOLYGON = 0x0538,
  META_ESCAPE = 0x0626,
  META_EXTTEXTOUT = 0x0A32,
  META_STRETCHDIB = 0x0F43,
};

constexpr uint16_t MFCOMMENT = 15;
constexpr uint16_t TRANSPARENT_MODE = 1;
constexpr uint16_t ALTERNATE = 1, WINDING = 2;
constexpr uint16_t TA_BASELINE = 24;
constexpr uint32_t SRCCOPY = 0x00CC0020;
constexpr uint16_t PS_NULL = 5;
constexpr uint16_t BS_SOLID = 0, BS_NULL = 1;

// Saturates instead of wrapping, since the format stores coordinates in signed 16-bit words: 40000
// becomes 32767, where a plain cast would give -25536.
int16_t Clamp16(int32_t V) { return static_cast<int16_t>(std::clamp<int32_t>(V, -32768, 32767)); }

// Collects one record as 16-bit words, the function number first. The appending methods return the
// record itself, so parameters chain in file order. The size field is left to Emit.
class TRecord {
 public:
  explicit TRecord(uint16_t Function) { Words.push_back(Function); }
  TRecord& W(uint16_t V) {
    Words.push_back(V);
    return *this;
  }
  TRecord& S(int32_t V) { return W(static_cast<uint16_t>(Clamp16(V))); }
  TRecord& D(uint32_t V) { return W(static_cast<uint16_t>(V & 0xFFFF)).W(static_cast<uint16_t>(V >> 16)); }
  // Bytes packed two to a word, low byte first; an odd count is padded with a zero.
  TRecord& Bytes(const uint8_t* Data, size_t Count) {
    for (size_t i = 0; i < Count; i += 2)
      W(static_cast<uint16_t>(Data[i] | ((i + 1 < Count ? Data[i + 1] : 0) << 8)));
    return *this;
  }
  std::vector<uint16_t> Words;  // the function and the parameters
};

// Emit appends records to Body while Used and MaxRecord gather totals for the header, so Assemble
// can run only after the last record. Write adds to this state without resetting it, hence one
// writer serves one call, and the picture must outlive it.
class TWmfWriter {
 public:
  explicit TWmfWriter(const TMetafile& P) : Picture(P) {}

  std::vector<uint8_t> Write() {
    Emit(TRecord(META_SETWINDOWORG).S(0).S(0));
    Emit(TRecord(META_SETWINDOWEXT).S(Picture.Height).S(Picture.Width));
    Emit(TRecord(META_SETBKMODE).W(TRANSPARENT_MODE));
    Emit(TRecord(META_SETTEXTALIGN).W(TA_BASELINE));
    if (!Picture.Description.empty()) {
      const std::string Text = platform::Utf8ToCp1252(Picture.Description);
      Emit(TRecord(META_ESCAPE)
               .W(MFCOMMENT)
               .W(static_cast<uint16_t>(Text.size()))
               .Bytes(reinterpret_cast<const uint8_t*>(Text.data()), Text.size()));
    }
    // The picture starts with a black one-pixel pen, a white brush and the default font, as a
    // fresh device context has them.
    Select(PenSlot, CreatePen(TMetaPen{}));
    Select(BrushSlot, CreateBrush(TMetaBrush{}));
    Select(FontSlot, CreateFont(TMetaFont{}));
    // std::visit picks the Draw overload by the type of the record. Picture order is kept, because
    // a pen, brush or font applies to the drawing records behind it.
    for (const TMetaRecord& R : Picture.Records) std::visit([this](const auto& X) { Draw(X); }, R);
    Emit(TRecord(META_EOF));
    return Assemble();
  }

 private:
  // The new object is created while the old one still holds its slot. If the first change is a
  // pen, it takes slot 3 and frees slot 0, which the next new object reuses.
  void Draw(const TMetaPen& P) { Select(PenSlot, CreatePen(P)); }
  void Draw(const TMetaBrush& B) { Select(BrushSlot, CreateBrush(B)); }
  void Draw(const TMetaFont& F) { Select(FontSlot, CreateFont(F)); }
  void Draw(const TMetaTextColor& C) { Emit(TRecord(META_SETTEXTCOLOR).D(C.Color)); }
  void Draw(const TMetaPolyline& L) {
    if (L.Points.size() < 2) return;
    TRecord R(META_POLYLINE);
    // The count is a signed 16-bit field, hence the cap of 32767. The loop below stops at the same
    // limit, because the count must agree with the points that follow.
    R.W(static_cast<uint16_t>(std::min<size_t>(L.Points.size(), 0x7FFF)));
    for (size_t i = 0; i < L.Points.size() && i < 0x7FFF; ++i) R.S(L.Points[i].X).S(L.Points[i].Y);
    Emit(R);
  }
  void Draw(const TMetaPolygon& P) {
    // Rings with fewer than three points enclose no area and are dropped before anything is
    // counted.
    std::vector<const std::vector<TMetaPoint>*> Rings;
    for (const auto& Ring : P.Rings)
      if (Ring.size() >= 3) Rings.push_back(&Ring);
    if (Rings.empty()) return;
    // The mode is written only when it changes. FillWinding starts false, matching the alternate
    // mode of a fresh device context.
    if (P.Winding != FillWinding) {
      FillWinding = P.Winding;
      Emit(TRecord(META_SETPOLYFILLMODE).W(P.Winding ? WINDING : ALTERNATE));
    }
    if (Rings.size() == 1) {
      TRecord R(META_POLYGON);
      const size_t N = std::min<size_t>(Rings[0]->size(), 0x7FFF);
      R.W(static_cast<uint16_t>(N));
      for (size_t i = 0; i < N; ++i) R.S((*Rings[0])[i].X).S((*Rings[0])[i].Y);
      Emit(R);
      return;
    }
    TRecord R(META_POLYPOLYGON);
    // The ring sizes come before the points. Rings of 4 and 3 points give the words 2, 4, 3 and
    // then seven x, y pairs.
    R.W(static_cast<uint16_t>(std::min<size_t>(Rings.size(), 0x7FFF)));
    for (const auto* Ring : Rings) R.W(static_cast<uint16_t>(std::min<size_t>(Ring->size(), 0x7FFF)));
    for (const auto* Ring : Rings)
      for (size_t i = 0; i < Ring->size() && i < 0x7FFF; ++i) R.S((*Ring)[i].X).S((*Ring)[i].Y);
    Emit(R);
  }
  void Draw(const TMetaText& T) {
    const std::string Text = platform::Utf8ToCp1252(T.Text);
    if (Text.empty()) return;
    const size_t N = std::min<size_t>(Text.size(), 0x7FFF);
    // Y precedes X. The zero word after the length holds the options and means that no rectangle
    // stands before the text.
    Emit(TRecord(META_EXTTEXTOUT)
             .S(T.At.Y)
             .S(T.At.X)
             .W(static_cast<uint16_t>(N))
             .W(0)
             .Bytes(reinterpret_cast<const uint8_t*>(Text.data()), N));
  }
  void Draw(const TMetaImage& I) {
    // The bitmap conversion reads Width * Height pixels without checking. The casts keep the
    // product from overflowing int.
    if (I.Width <= 0 || I.Height <= 0 ||
        I.Pixels.size() < static_cast<size_t>(I.Width) * static_cast<size_t>(I.Height))
      return;
    const std::vector<uint8_t> Dib = DeviceIndependentBitmap(I);
    // The source rectangle, here the whole bitmap from 0,0, precedes the destination rectangle;
    // both run height, width, y, x.
    Emit(TRecord(META_STRETCHDIB)
             .D(SRCCOPY)
             .W(0)  // the colours are in the pixels
             .S(I.Height)
             .S(I.Width)
             .S(0)
             .S(0)
             .S(I.H)
             .S(I.W)
             .S(I.Y)
             .S(I.X)
             .Bytes(Dib.data(), Dib.size()));
  }

  int CreatePen(const TMetaPen& P) {
    // Indexed by the pen style, so the enumeration must keep this order and stay within six
    // values; the last one draws nothing.
    static constexpr std::array<uint16_t, 6> Styles{0, 1, 2, 3, 4, PS_NULL};
    return Create(TRecord(META_CREATEPENINDIRECT)
                      .W(Styles[static_cast<size_t>(P.Style)])
                      .S(P.Width)
                      .S(0)
                      .D(P.Color));
  }
  int CreateBrush(const TMetaBrush& B) {
    return Create(TRecord(META_CREATEBRUSHINDIRECT).W(B.Null ? BS_NULL : BS_SOLID).D(B.Color).W(0));
  }
  int CreateFont(const TMetaFont& F) {
    std::array<uint8_t, 32> Face{};
    const std::string Name = platform::Utf8ToCp1252(F.Face);
    // At most 31 bytes are copied into the zeroed array, so the name keeps a terminating zero. A
    // longer name is cut.
    std::memcpy(Face.data(), Name.data(), std::min<size_t>(Name.size(), Face.size() - 1));
    TRecord R(META_CREATEFONTINDIRECT);
    // A height of 0 would ask for a default size, so the value is raised to at least 1 before the
    // sign changes: 12 gives -12, 0 gives -1.
    R.S(-std::max(1, F.Height))  // a negative height is the height of the characters
        .S(0)
        .S(F.Escapement)
        .S(F.Escapement)
        .S(F.Weight);
    const uint8_t Flags[8] = {static_cast<uint8_t>(F.Italic), static_cast<uint8_t>(F.Underline),
                              static_cast<uint8_t>(F.StrikeOut), 0 /* ANSI */, 0, 0, 0, 0};
    R.Bytes(Flags, 8).Bytes(Face.data(), Face.size());
    return Create(R);
  }

  // Creates the object in the lowest free slot of the table and returns that slot.
  int Create(const TRecord& R) {
    // The record carries no slot number: a player assigns the lowest free one itself. The search
    // below has to follow the same rule, or later select and delete records would name the wrong
    // objects.
    Emit(R);
    auto Free = std::find(Used.begin(), Used.end(), false);
    const int Slot = static_cast<int>(Free - Used.begin());
    if (Free == Used.end())
      Used.push_back(true);
    else
      *Free = true;
    return Slot;
  }
  // Selects the new object and deletes the one it replaces.
  void Select(int& Current, int New) {
    // The new object is selected before the old one is deleted, since an object should not be
    // deleted while a device context has it selected.
    Emit(TRecord(META_SELECTOBJECT).W(static_cast<uint16_t>(New)));
    if (Current >= 0) {
      Emit(TRecord(META_DELETEOBJECT).W(static_cast<uint16_t>(Current)));
      // Clearing the flag keeps the length of Used, which is therefore the highest number of slots
      // taken at once, as the header needs it.
      Used[static_cast<size_t>(Current)] = false;
    }
    Current = New;
  }

  void Emit(const TRecord& R) {
    // The size counts words and includes its own two, so the end record, with no parameters, has
    // size 3.
    const uint32_t Size = static_cast<uint32_t>(R.Words.size() + 2);
    Body.push_back(static_cast<uint16_t>(Size & 0xFFFF));
    Body.push_back(static_cast<uint16_t>(Size >> 16));
    Body.insert(Body.end(), R.Words.begin(), R.Words.end());
    MaxRecord = std::max(MaxRecord, Size);
  }

  std::vector<uint8_t> Assemble() const {
    std::vector<uint16_t> Out;
    // The placeable header: key, handle, bounds, units per inch, reserved, checksum.
    const uint16_t Placeable[10] = {0xCDD7, 0x9AC6, 0, 0, 0,
                                    static_cast<uint16_t>(Clamp16(Picture.Width)),
                                    static_cast<uint16_t>(Clamp16(Picture.Height)), 96, 0, 0};
    uint16_t Sum = 0;
    for (uint16_t W : Placeable) Sum ^= W;
    Out.assign(Placeable, Placeable + 10);
    Out.push_back(Sum);
    // Counts the nine header words and the records, but not the placeable header.
    const uint32_t Total = static_cast<uint32_t>(9 + Body.size());
    const uint16_t Header[9] = {1,  // in memory
                                9,  // header words
                                0x0300,
                                static_cast<uint16_t>(Total & 0xFFFF),
                                static_cast<uint16_t>(Total >> 16),
                                static_cast<uint16_t>(Used.size()),
                                static_cast<uint16_t>(MaxRecord & 0xFFFF),
                                static_cast<uint16_t>(MaxRecord >> 16),
                                0};
    Out.insert(Out.end(), Header, Header + 9);
    Out.insert(Out.end(), Body.begin(), Body.end());
    std::vector<uint8_t> Bytes(Out.size() * 2);
    for (size_t i = 0; i < Out.size(); ++i) {
      Bytes[2 * i] = static_cast<uint8_t>(Out[i]);
      Bytes[2 * i + 1] = static_cast<uint8_t>(Out[i] >> 8);
    }
    return Bytes;
  }

  const TMetafile& Picture;
  std::vector<uint16_t> Body;
  std::vector<bool> Used;
  uint32_t MaxRecord = 0;
  int PenSlot = -1, BrushSlot = -1, FontSlot = -1;
  bool FillWinding = false;
};

}  // namespace

// A 40-byte header followed by 24-bit rows. Width and Height must be positive and Pixels large
// enough, as Draw checks before calling.
std::vector<uint8_t> DeviceIndependentBitmap(const TMetaImage& I) {
  // Rows are padded to a multiple of four bytes: a width of 5 needs 15 and takes 16.
  const size_t Row = (static_cast<size_t>(I.Width) * 3 + 3) & ~size_t(3);
  std::vector<uint8_t> Dib(40 + Row * static_cast<size_t>(I.Height), 0);
  auto Put32 = [&Dib](size_t At, uint32_t V) {
    for (size_t b = 0; b < 4; ++b) Dib[At + b] = static_cast<uint8_t>(V >> (8 * b));
  };
  Put32(0, 40);
  Put32(4, static_cast<uint32_t>(I.Width));
  Put32(8, static_cast<uint32_t>(I.Height));
  Dib[12] = 1;   // planes
  Dib[14] = 24;  // bits per pixel
  Put32(20, static_cast<uint32_t>(Row * static_cast<size_t>(I.Height)));
  for (int y = 0; y < I.Height; ++y) {
    // The positive height in the header declares the rows as stored bottom up, so the top row goes
    // last: with three rows, y = 0 lands in row 2.
    uint8_t* Out = Dib.data() + 40 + Row * static_cast<size_t>(I.Height - 1 - y);
    const uint32_t* In = I.Pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(I.Width);
    for (size_t x = 0; x < static_cast<size_t>(I.Width); ++x) {
      // The low byte of a pixel is stored first, as blue, and the top byte is dropped: 0x00112233
      // becomes 33 22 11.
      Out[3 * x] = static_cast<uint8_t>(In[x]);
      Out[3 * x + 1] = static_cast<uint8_t>(In[x] >> 8);
      Out[3 * x + 2] = static_cast<uint8_t>(In[x] >> 16);
    }
  }
  return Dib;
}

std::vector<uint8_t> WmfBytes(const TMetafile& Picture) { return TWmfWriter(Picture).Write(); }

}  // namespace telvo
