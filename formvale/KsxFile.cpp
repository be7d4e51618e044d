/*
 * Turns an extrusion model into the bytes of a project file and back again. Saving builds the
 * whole byte string in memory and then has the file replaced in one step; loading reads the file
 * into a string and parses it into a fresh model, which takes the caller's place only after the
 * checks have passed. The format carries no field names or record sizes, so each Put function and
 * its Get partner must go through the same fields in the same order and widths. Parse errors
 * travel as std::runtime_error up to ReadKsxBytes, which turns them into its Error text.
 */
#include "formvale/KsxFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/FileHelpers.h"
#include "core/LittleEndian.h"
#include "platform/TextCodec.h"

namespace telvo::formvale {

namespace {

using TTag = std::array<uint8_t, 16>;
// {0FC2E54E-6745-4259-96EB-B30BBA6AA7C2} and {44961478-889F-45F0-8A12-FE3DFE489A24} in GUID byte
// order.
constexpr TTag BackgroundTag = {0x4E, 0xE5, 0xC2, 0x0F, 0x45, 0x67, 0x59, 0x42,
                                0x96, 0xEB, 0xB3, 0x0B, 0xBA, 0x6A, 0xA7, 0xC2};
// Both tags are written raw and compared as whole 16-byte arrays, so a reader knows a block by an
// exact match at its start.
constexpr TTag LayerTag = {0x78, 0x14, 0x96, 0x44, 0x9F, 0x88, 0xF0, 0x45,
                           0x8A, 0x12, 0xFE, 0x3D, 0xFE, 0x48, 0x9A, 0x24};

constexpr std::size_t MaxStringBytes = 255;

class TWriter {
 public:
  std::string Bytes;
  // The width on file is the size of the argument's type. That is why sizes are cast to int32_t
  // before the call: a plain size_t could put 8 bytes where the reader takes 4.
  template <typename T>
  void Put(T V) {
    uint8_t B[sizeof(T)];
    PutLittleEndian(B, V);
    Bytes.append(reinterpret_cast<const char*>(B), sizeof(T));
  }
  void PutRaw(const uint8_t* P, std::size_t N) { Bytes.append(reinterpret_cast<const char*>(P), N); }
  void PutString(const std::string& Text) {
    std::string A = platform::Utf8ToCp1252(Text);
    // The cut comes after the conversion to Windows-1252, where a character is one byte, so it
    // cannot split a character as a cut in UTF-8 could.
    if (A.size() > MaxStringBytes) A.resize(MaxStringBytes);
    Put(static_cast<int32_t>(A.size()));
    Bytes += A;
  }
};

// Walks once through the bytes from front to back. It keeps only a reference, so the string must
// outlive the reader, and so must the pointers Take gives out, which point into that string.
class TReader {
 public:
  explicit TReader(const std::string& Bytes) : FBytes(Bytes) {}
  std::size_t Left() const { return FBytes.size() - FPos; }
  bool AtEnd() const { return FPos >= FBytes.size(); }
  const uint8_t* Take(std::size_t N) {
    // Comparing with what is left, instead of adding N to the position, cannot overflow. The other
    // reads go through here, so a file that is cut short ends in this exception and not in a read
    // past the end.
    if (N > Left()) throw std::runtime_error("the file ends inside a record");
    const auto* P = reinterpret_cast<const uint8_t*>(FBytes.data()) + FPos;
    FPos += N;
    return P;
  }
  template <typename T>
  T Get() {
    return GetLittleEndian<T>(Take(sizeof(T)));
  }
  // A count of records of at least MinBytes each that the rest of the file must hold.
  int32_t GetCount(std::size_t MinBytes, const char* What) {
    const auto N = Get<int32_t>();
    // Dividing the rest avoids the overflow a multiplication could have. With 100 bytes left and
    // records of at least 12, a count of 8 passes and 9 is refused, before the caller sizes a
    // vector by it.
    if (N < 0 || static_cast<std::size_t>(N) > Left() / MinBytes)
      throw std::runtime_error(std::string("the number of ") + What + " (" + std::to_string(N) +
                               ") does not fit the file");
    return N;
  }
  std::string GetString() {
    const auto N = Get<int32_t>();
    // The cut-short test comes first and decides the message: a length of 300 with 100 bytes left
    // is reported as the file ending, with 400 bytes left as a bad text length.
    if (N >= 0 && static_cast<std::size_t>(N) > Left()) throw std::runtime_error("the file ends inside a record");
    if (N < 0 || static_cast<std::size_t>(N) > MaxStringBytes)
      throw std::runtime_error("a text length of " + std::to_string(N) + " bytes");
    const uint8_t* P = Take(static_cast<std::size_t>(N));
    return platform::Cp1252ToUtf8(std::string(reinterpret_cast<const char*>(P), static_cast<std::size_t>(N)));
  }

 private:
  const std::string& FBytes;
  std::size_t FPos = 0;
};

void PutPoint(TWriter& W, const TPt2D& P) {
  W.Put(P.x);
  W.Put(P.y);
  W.Put(P.ExtrusionSurface);
  W.PutRaw(P.Fill, 3);
}

// Takes 12 bytes: two floats, the surface flag and three filler bytes, which are kept so that
// saving gives them back unchanged.
TPt2D GetPoint(TReader& R) {
  TPt2D P;
  P.x = R.Get<float>();
  P.y = R.Get<float>();
  P.ExtrusionSurface = R.Get<uint8_t>();
  std::memcpy(P.Fill, R.Take(3), 3);
  return P;
}

// The widths written follow from the field types in TProperties, while GetProperties names them
// explicitly. A changed field type must therefore be changed there too, or the two no longer
// agree. The dummy fields are written as well, since the reader counts on their place.
void PutProperties(TWriter& W, const TProperties& P) {
  W.Put(P.Extrusion);
  W.Put(P.Height);
  W.Put(P.Bottom);
  W.Put(P.Top);
  W.Put(P.Polar);
  W.Put(P.Fill);
  W.Put(P.N1);
  W.Put(P.N2);
  W.Put(P.N3);
  W.Put(P.d1);
  W.Put(P.d2);
  W.Put(P.d3);
  W.Put(P.Locked);
  W.Put(P.DummyB1);
  W.Put(P.DummyB2);
  W.Put(P.DummyB3);
  W.Put(P.LayerNo);
  W.Put(P.Dummy2);
  W.Put(P.Dummy3);
}

// Reads 52 bytes in all: two floats, four bytes, three integers, three floats, four bytes and
// three integers.
TProperties GetProperties(TReader& R) {
  TProperties P;
  P.Extrusion = R.Get<float>();
  P.Height = R.Get<float>();
  P.Bottom = R.Get<uint8_t>();
  P.Top = R.Get<uint8_t>();
  P.Polar = R.Get<uint8_t>();
  P.Fill = R.Get<uint8_t>();
  P.N1 = R.Get<int32_t>();
  P.N2 = R.Get<int32_t>();
  P.N3 = R.Get<int32_t>();
  P.d1 = R.Get<float>();
  P.d2 = R.Get<float>();
  P.d3 = R.Get<float>();
  P.Locked = R.Get<uint8_t>();
  P.DummyB1 = R.Get<uint8_t>();
  P.DummyB2 = R.Get<uint8_t>();
  P.DummyB3 = R.Get<uint8_t>();
  P.LayerNo = R.Get<int32_t>();
  P.Dummy2 = R.Get<int32_t>();
  P.Dummy3 = R.Get<int32_t>();
  return P;
}

void PutLayerInfo(TWriter& W, const TLayerInfo& L) {
  W.Put(L.Color);
  W.Put(L.Reserved);
  W.Put(L.Active);
  W.PutRaw(L.Reserved2, sizeof L.Reserved2);
  W.PutRaw(L.Reserved3, sizeof L.Reserved3);
}

TLayerInfo GetLayerInfo(TReader& R) {
  TLayerInfo L;
  L.Color = R.Get<uint32_t>();
  L.Reserved = R.Get<uint8_t>();
  L.Active = R.Get<uint8_t>();
  std::memcpy(L.Reserved2, R.Take(sizeof L.Reserved2), sizeof L.Reserved2);
  std::memcpy(L.Reserved3, R.Take(sizeof L.Reserved3), sizeof L.Reserved3);
  return L;
}

void PutDrawingInfo(TWriter& W, const TDrawingInfo& D) {
  W.Put(D.X1InMetres);
  W.Put(D.X2InMetres);
  W.Put(D.Y1InMetres);
  W.Put(D.Y2InMetres);
  W.Put(D.HasBeenInit);
  W.Put(D.Visible);
  W.Put(D.DummyWord);
  // By index: the packed record gives no aligned reference to its fields.
  for (std::size_t I = 0; I < 4; ++I) W.Put(D.InitDrawingPixels[I]);
  W.PutRaw(D.Dummyes, sizeof D.Dummyes);
}

TDrawingInfo GetDrawingInfo(TReader& R) {
  TDrawingInfo D;
  D.X1InMetres = R.Get<float>();
  D.X2InMetres = R.Get<float>();
  D.Y1InMetres = R.Get<float>();
  D.Y2InMetres = R.Get<float>();
  D.HasBeenInit = R.Get<uint8_t>();
  D.Visible = R.Get<uint8_t>();
  D.DummyWord = R.Get<uint16_t>();
  for (std::size_t I = 0; I < 4; ++I) D.InitDrawingPixels[I] = R.Get<int32_t>();
  std::memcpy(D.Dummyes, R.Take(sizeof D.Dummyes), sizeof D.Dummyes);
  return D;
}

// The copy counts the surface table's spinners allow; a count beyond them would make the
// export and the drawing loop for hours.
constexpr int32_t MaxCopies = 100;

// Infinities are refused as well as NaN, since std::isfinite is false for both.
void CheckFinite(float V, const std::string& What) {
  if (!std::isfinite(V)) throw std::runtime_error(What + " is not a number");
}

// Refuses what Formvale's own editing cannot make: a coordinate, height or spacing that is not
// a finite number, or a copy count outside the spinners' limits.
void CheckSurface(const TSurface& S, std::size_t Index) {
  const std::string Name = "surface " + std::to_string(Index + 1);
  const TProperties& P = S.Properties;
  CheckFinite(P.Extrusion, "the extrusion of " + Name);
  CheckFinite(P.Height, "the height of " + Name);
  // The counts and spacings are paired by axis, so index 0 stands for N1 and d1 and the messages
  // add one.
  const int32_t Counts[3] = {P.N1, P.N2, P.N3};
  const float Spacings[3] = {P.d1, P.d2, P.d3};
  for (int A = 0; A < 3; ++A) {
    const std::string N = std::to_string(A + 1);
    if (Counts[A] < 1 || Counts[A] > MaxCopies)
      throw std::runtime_error("the copy count N" + N + " of " + Name + " is " +
                               std::to_string(Counts[A]) + " (1 to " + std::to_string(MaxCopies) +
                               " allowed)");
    CheckFinite(Spacings[A], "the spacing d" + N + " of " + Name);
  }
  for (std::size_t I = 0; I < S.Points.size(); ++I) {
    CheckFinite(S.Points[I].x, "point " + std::to_string(I + 1) + " of " + Name);
    CheckFinite(S.Points[I].y, "point " + std::to_string(I + 1) + " of " + Name);
  }
}

// The picture's rectangle is where Formvale fitted it into the drawing area: on a screen, and
// not turned over. Pixel sums of anything else would leave the range of the view's arithmetic.
constexpr int32_t MaxPicturePixel = 1000000;
void CheckPictureRectangle(const TDrawingInfo& D) {
  int32_t R[4];
  // The record is packed, so its values go into an ordinary array before the algorithm takes
  // references to them.
  for (std::size_t I = 0; I < 4; ++I) R[I] = D.InitDrawingPixels[I];
  const bool OnScreen = std::all_of(std::begin(R), std::end(R), [](int32_t V) {
    return V >= -MaxPicturePixel && V <= MaxPicturePixel;
  });
  // The order is left, top, right, bottom as compared here: index 0 against 2 and 1 against 3.
  // Equal edges pass, so a rectangle of 0, 0, 0, 0 is accepted.
  if (!OnScreen || R[0] > R[2] || R[1] > R[3])
    throw std::runtime_error("the background drawing's pixel rectangle (" + std::to_string(R[0]) +
                             ", " + std::to_string(R[1]) + ", " + std::to_string(R[2]) + ", " +
                             std::to_string(R[3]) + ") does not lie on a screen of at most " +
                             std::to_string(MaxPicturePixel) + " pixels");
}

// Smallest sizes on file: a surface record without points, a layer entry with an empty name.
constexpr std::size_t MinSurfaceBytes = 4 + sizeof(TProperties) + 4;
constexpr std::size_t MinLayerBytes = sizeof(TLayerInfo) + 4;

// Reads the plane and the surfaces, then tagged blocks up to the end of the bytes. Layer numbers
// can be checked only after that loop, because the layers follow the surfaces that refer to them.
// It throws at the first fault and may leave M half filled, so callers must pass a model they can
// throw away.
void ReadModel(const std::string& Bytes, TExtrusionModel& M) {
  TReader R(Bytes);
  M.Plane = R.Get<int32_t>();
  if (M.Plane < mpYZ || M.Plane > mpXZ)
    throw std::runtime_error("the modelling plane " + std::to_string(M.Plane) + " is unknown");
  const int32_t S = R.GetCount(MinSurfaceBytes, "surfaces");
  M.Surfaces.resize(static_cast<std::size_t>(S));
  for (TSurface& Surf : M.Surfaces) {
    Surf.Description = R.GetString();
    Surf.Properties = GetProperties(R);
    const int32_t P = R.GetCount(sizeof(TPt2D), "points");
    Surf.Points.resize(static_cast<std::size_t>(P));
    for (TPt2D& Pt : Surf.Points) Pt = GetPoint(R);
    // The position within the vector gives the index from 0; CheckSurface adds one for its
    // messages.
    CheckSurface(Surf, static_cast<std::size_t>(&Surf - M.Surfaces.data()));
  }
  bool LayersRead = false;
  while (!R.AtEnd()) {
    TTag Tag;
    // A tail of 1 to 15 bytes makes Take throw, so the bytes must end exactly where a block or a
    // passed-over tag ends.
    std::memcpy(Tag.data(), R.Take(Tag.size()), Tag.size());
    if (Tag == BackgroundTag) {
      M.DrawingInfo = GetDrawingInfo(R);
      for (const float V : {M.DrawingInfo.X1InMetres, M.DrawingInfo.X2InMetres,
                            M.DrawingInfo.Y1InMetres, M.DrawingInfo.Y2InMetres})
        CheckFinite(V, "the background drawing's placement");
      CheckPictureRectangle(M.DrawingInfo);
      M.PictureFileName = R.GetString();
    } else if (Tag == LayerTag) {
      // Only a rough check, at one byte per layer, because the current layer and the flag still
      // stand between the count and the entries. The exact check follows once those 5 bytes are
      // read.
      const int32_t L = R.GetCount(1, "layers");
      M.CurrentLayer = R.Get<int32_t>();
      M.UseLayers = R.Get<uint8_t>() != 0;
      if (static_cast<std::size_t>(L) > R.Left() / MinLayerBytes)
        throw std::runtime_error("the number of layers (" + std::to_string(L) + ") does not fit the file");
      for (int32_t I = 0; I < L; ++I) {
        TLayer Layer;
        Layer.Info = GetLayerInfo(R);
        Layer.Name = R.GetString();
        M.Layers.push_back(std::move(Layer));
      }
      LayersRead = true;
    }
    // Any other 16 bytes are passed over.
  }
  // A layer block with a count of 0 is treated like no block at all. The surfaces' own layer
  // numbers are then dropped for 0, the index of the single default layer, so the range checks
  // below hold.
  if (!LayersRead || M.Layers.empty()) {
    M.Layers.clear();
    M.AddDefaultLayer();
    M.CurrentLayer = 0;
    for (TSurface& Surf : M.Surfaces) Surf.Properties.LayerNo = 0;
  }
  const auto Layers = static_cast<int32_t>(M.Layers.size());
  for (std::size_t I = 0; I < M.Surfaces.size(); ++I) {
    const int32_t L = M.Surfaces[I].Properties.LayerNo;
    if (L < 0 || L >= Layers)
      throw std::runtime_error("surface " + std::to_string(I + 1) + " lies on layer " +
                               std::to_string(L) + ", which the file does not hold");
  }
  if (M.CurrentLayer < 0 || M.CurrentLayer >= Layers)
    throw std::runtime_error("the current layer " + std::to_string(M.CurrentLayer) + " is not in the file");
  // The window always holds one surface at least.
  if (M.Surfaces.empty()) M.AppendSurface();
}

}  // namespace

// Surfaces with fewer than two points are left out of the file.
std::string KsxBytes(const TExtrusionModel& Model, bool WithBackground) {
  const int Count = Model.DrawnSurfaceCount();
  if (Count == 0) return {};
  TWriter W;
  W.Put(Model.Plane);
  // The count precedes the records and must equal the number of surfaces the loop below lets
  // through. For surfaces of 5, 1 and 2 points it has to be 2, or the reader would take the next
  // block for a surface.
  W.Put(static_cast<int32_t>(Count));
  for (const TSurface& S : Model.Surfaces) {
    if (S.Points.size() < 2) continue;
    W.PutString(S.Description);
    PutProperties(W, S.Properties);
    W.Put(static_cast<int32_t>(S.Points.size()));
    for (const TPt2D& P : S.Points) PutPoint(W, P);
  }
  if (WithBackground) {
    W.PutRaw(BackgroundTag.data(), BackgroundTag.size());
    // A copy is changed because the model is const: the file marks the drawing as initialised
    // whatever the model's own flag says.
    TDrawingInfo D = Model.DrawingInfo;
    D.HasBeenInit = 1;
    PutDrawingInfo(W, D);
    W.PutString(Model.PictureFileName);
  }
  // The block depends on there being layers, not on their being in use; UseLayers is stored as a
  // flag, so layers that are switched off survive a save.
  if (!Model.Layers.empty()) {
    W.PutRaw(LayerTag.data(), LayerTag.size());
    W.Put(static_cast<int32_t>(Model.Layers.size()));
    W.Put(Model.CurrentLayer);
    W.Put(static_cast<uint8_t>(Model.UseLayers ? 1 : 0));
    for (const TLayer& L : Model.Layers) {
      PutLayerInfo(W, L.Info);
      W.PutString(L.Name);
    }
  }
  // Returning a member of a local object would copy it; the move hands over the buffer.
  return std::move(W.Bytes);
}

// Error is not touched when there is nothing to write, so callers should go by the result and not
// by the text.
TKsxWrite WriteKsxFile(const std::string& FileName, const TExtrusionModel& Model,
                       bool WithBackground, std::string& Error) {
  const std::string Bytes = KsxBytes(Model, WithBackground);
  if (Bytes.empty()) return TKsxWrite::NothingToWrite;
  return ReplaceFileAtomically(FileName, Bytes, Error) == TReplaceFileResult::Replaced
             ? TKsxWrite::Written
             : TKsxWrite::Failed;
}

bool ReadKsxBytes(const std::string& Bytes, TExtrusionModel& Model, std::string& Error) {
  TExtrusionModel Read;
  // ReadModel appends layers to the list, so anything a new model starts with must go first.
  Read.Layers.clear();
  Read.Surfaces.clear();
  Read.DrawingInfo = TDrawingInfo{};
  try {
    // Only std::runtime_error is caught; another exception, such as a failed allocation, passes on
    // to the caller, with Model still unchanged.
    ReadModel(Bytes, Read);
  } catch (const std::runtime_error& E) {
    Error = E.what();
    return false;
  }
  Model = std::move(Read);
  return true;
}

bool ReadKsxFile(const std::string& FileName, TExtrusionModel& Model, std::string& Error) {
  std::ifstream F(FileName, std::ios::binary);
  std::string Bytes;
  if (F) Bytes.assign(std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>());
  // This catches a file that could not be opened. An empty file gets past it and is then reported
  // as damaged, because the plane number is missing.
  if (!F && !F.eof()) {
    Error = "The project file " + FileName + " cannot be read.";
    return false;
  }
  if (!ReadKsxBytes(Bytes, Model, Error)) {
    // The inner message becomes the middle of this sentence, which is why the texts thrown above
    // start in lower case and have no full stop.
    Error = "The project file " + FileName + " is damaged: " + Error + ".";
    return false;
  }
  return true;
}

// Only the last extension goes: "a/b.c.ksx" gives "b.c".
std::string FileNameWithoutExt(const std::string& Path) {
  return std::filesystem::path(Path).stem().string();
}

}  // namespace telvo::formvale
