/*
 * Holds the saved views of a room in memory, mirrors them in the room's two view files, and
 * manages the layers that decide which surfaces are active. Both view lists go through the same
 * file helpers: one record reader or writer per type, a count in front, and a memory stream
 * between list and file. The User... methods change a list and save it at once, while the plain
 * add and delete methods touch memory alone. A layer statement is parsed into a name and a colour,
 * and its index is handed back to the caller. After layers are switched, ActiveSurfaces stays as
 * it was until BuildListOfActiveSurface runs again.
 */
#include "room/ViewLists.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>

#include "core/MessageDlg.h"
#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "setup/FileKinds.h"
#include "setup/GUIColors.h"

namespace telvo {

int32_t ViewScreenWidth = 1024;

namespace {

// Fields of packed records go by value: a reference to one may be misaligned.
template <typename T>
void Put(TStream& F, T Value) {
  F.WriteValue<T>(Value);
}

}  // namespace

// ---- records ---------------------------------------------------------------------------------

void WriteViewParams(TStream& F, const TViewParams& V) {
  // The order and widths must mirror ReadViewParams: five 4-byte fields, one byte for the flag and
  // three of padding make the 24 bytes that ReadViewFile divides the file size by.
  Put<int32_t>(F, V.ViewAzimuth);
  Put<int32_t>(F, V.ViewElevation);
  Put<float>(F, V.Xtranslation);
  Put<float>(F, V.YTranslation);
  Put<float>(F, V.ZoomFactor);
  F.WriteValue<uint8_t>(V.Projection ? 1 : 0);
  // Padding: whatever a file held there is not passed on.
  for (int i = 0; i < 3; ++i) F.WriteValue<uint8_t>(0);
}

TViewParams ReadViewParams(TStream& F) {
  TViewParams V;
  V.ViewAzimuth = F.ReadValue<int32_t>();
  V.ViewElevation = F.ReadValue<int32_t>();
  V.Xtranslation = F.ReadValue<float>();
  V.YTranslation = F.ReadValue<float>();
  V.ZoomFactor = F.ReadValue<float>();
  V.Projection = F.ReadValue<uint8_t>() != 0;
  // Kept rather than dropped, because SameViewParams compares these bytes too.
  for (uint8_t& B : V.AlignByte3) B = F.ReadValue<uint8_t>();
  return V;
}

void WriteOpenGLView(TStream& F, const TOpenGLView& V) {
  // Three doubles and six floats, 24 + 24 = 48 bytes, in the same order as ReadOpenGLView; a field
  // added to one must be added to the other and to OpenGLViewSize.
  Put<double>(F, V.Eye.x);
  Put<double>(F, V.Eye.y);
  Put<double>(F, V.Eye.z);
  Put<float>(F, V.RotationAngle);
  Put<float>(F, V.RotateLeftRight);
  Put<float>(F, V.RotateUpDown);
  Put<float>(F, V.ModelRotateLeftRight);
  Put<float>(F, V.ModelRotateUpDown);
  Put<float>(F, V.PerspectiveAngle);
}

TOpenGLView ReadOpenGLView(TStream& F) {
  TOpenGLView V;
  V.Eye.x = F.ReadValue<double>();
  V.Eye.y = F.ReadValue<double>();
  V.Eye.z = F.ReadValue<double>();
  V.RotationAngle = F.ReadValue<float>();
  V.RotateLeftRight = F.ReadValue<float>();
  V.RotateUpDown = F.ReadValue<float>();
  V.ModelRotateLeftRight = F.ReadValue<float>();
  V.ModelRotateUpDown = F.ReadValue<float>();
  V.PerspectiveAngle = F.ReadValue<float>();
  return V;
}

namespace {

// Serializes a record into memory so that two records can be compared as bytes. This is stricter
// than comparing floats: 0.0 and -0.0 differ, while a NaN equals another with the same bits.
template <typename T, typename W>
std::vector<uint8_t> BytesOf(const T& V, W Writer) {
  TMemoryStream M;
  Writer(M, V);
  return M.Bytes();
}

}  // namespace

bool SameViewParams(const TViewParams& A, const TViewParams& B) {
  // The record in memory, alignment bytes as read included.
  auto AllBytes = [](TStream& F, const TViewParams& V) {
    // The writer ends with three zero bytes; stepping back 3 overwrites them with the bytes the
    // record really holds, so the compared image is 24 bytes long again.
    WriteViewParams(F, V);
    F.Seek(-3, TSeekOrigin::soCurrent);
    for (uint8_t Byte : V.AlignByte3) F.WriteValue<uint8_t>(Byte);
  };
  return BytesOf(A, AllBytes) == BytesOf(B, AllBytes);
}

bool SameOpenGLView(const TOpenGLView& A, const TOpenGLView& B) {
  return BytesOf(A, WriteOpenGLView) == BytesOf(B, WriteOpenGLView);
}

// ---- the two view files ----------------------------------------------------------------------

namespace {

// Reads a count and as many records as the count says. Records are read only as far as the file
// holds them whole, so a broken count never makes us allocate or read past the end; a file
// shorter than its count (or with a negative count) is reported and gives False.
template <typename T>
bool ReadViewFile(TFiles Kind, std::size_t RecordSize, T (*ReadOne)(TStream&),
                  std::vector<T>& Out) {
  const std::string Name = platform::ResolveFileName(RoomFileNameOfKind(Kind, 0));
  bool Whole = false;
  try {
    TMemoryStream M;
    M.LoadFromFile(Name);
    if (M.Size() >= 4) {
      const int32_t N = M.ReadValue<int32_t>();
      // Whole records left after the 4-byte count. In a 100-byte file of 24-byte records that is
      // 96 / 24 = 4, so a count of 6 reads 4 records and the result is False.
      const int64_t Available = (M.Size() - M.Position()) / static_cast<int64_t>(RecordSize);
      const int64_t ToRead = N < 0 ? 0 : std::min<int64_t>(N, Available);
      Out.reserve(static_cast<std::size_t>(ToRead));
      for (int64_t I = 0; I < ToRead; ++I) Out.push_back(ReadOne(M));
      Whole = N >= 0 && ToRead == N;
    }
  } catch (const std::exception&) {
    // Views read before the exception stay in Out. A file that cannot be loaded ends in the same
    // message as one that is too short.
    Whole = false;
  }
  if (!Whole) ShowMessageDlg("Read beyond end of file: " + Name, TMsgDlgType::mtError, mbOK);
  return Whole;
}

template <typename T>
bool SaveViewFile(TFiles Kind, void (*WriteOne)(TStream&, const T&), const std::vector<T>& Views) {
  // File names are built from the room's base name, so without one there is nowhere to write.
  if (RoomBaseName.empty()) {
    ShowMessageDlg("Debug Error, trying to save pcv file when FileName is empty!",
                   TMsgDlgType::mtInformation, mbOK);
    return false;
  }
  // The complete image is built in memory first, so the file is touched by the single SaveToFile
  // call; an exception from it becomes a message and False.
  TMemoryStream M;
  M.WriteValue<int32_t>(static_cast<int32_t>(Views.size()));
  for (const T& V : Views) WriteOne(M, V);
  try {
    M.SaveToFile(platform::ResolveFileNameForWriting(RoomFileNameOfKind(Kind, 0)));
    return true;
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return false;
  }
}

// Index + 1 (Step 1) or Index - 1 (Step -1), wrapping round a list of Count > 0; an index that
// lies outside the list lands on its first (last) entry.
int32_t StepIndex(int32_t Index, int32_t Step, int32_t Count) {
  // Added in 64 bits, so an index at the top of the int32_t range cannot overflow. With Count 4,
  // index 3 steps forward to 0 and index 0 steps back to 3; a stray index 9 steps back to 8, which
  // is outside, and so lands on 3.
  const int64_t Next = static_cast<int64_t>(Index) + Step;
  if (Step > 0) return Next > Count - 1 || Next < 0 ? 0 : static_cast<int32_t>(Next);
  return Next < 0 || Next > Count - 1 ? Count - 1 : static_cast<int32_t>(Next);
}

// Proportional to the screen width: 280.8 at 1024 pixels, 561.6 at 2048.
float DefaultZoom() { return static_cast<float>(ViewScreenWidth / 1024.0 * 280.8); }

// The zoom divided by the size of the room; undivided while there is no room size to divide by.
float ZoomForRoomSize(double Z) {
  if (RoomData == nullptr) return static_cast<float>(Z);
  const double X = RoomData->HalfExtent.x, Y = RoomData->HalfExtent.y, H = RoomData->HalfExtent.z;
  // Half the room's diagonal, so larger rooms get a smaller zoom. Half extents 3, 4 and 0 give 5,
  // and a zoom of 280.8 becomes 56.16.
  const double Size = std::sqrt(X * X + Y * Y + H * H);
  return static_cast<float>(Size > 0 ? Z / Size : Z);
}

TViewParams MakeView(int32_t Azimuth, int32_t Elevation, float Zoom, bool Projection) {
  // The translations and the alignment bytes keep their zero initial values, so a generated view
  // is centred and compares equal to another made from the same arguments.
  TViewParams V;
  V.ViewAzimuth = Azimuth;
  V.ViewElevation = Elevation;
  V.ZoomFactor = Zoom;
  V.Projection = Projection;
  return V;
}

}  // namespace

// ---- TViewList -------------------------------------------------------------------------------

TViewList::TViewList() { Init(false); }

// Changes memory only; nothing is saved here. Without geometry the zoom stays undivided even if
// RoomData exists, because the flag and not the pointer chooses the formula.
void TViewList::Init(bool SomeGeometryExist_) {
  SomeGeometryExist = SomeGeometryExist_;
  FViews.clear();
  const double Z = SomeGeometryExist ? ZoomForRoomSize(DefaultZoom()) : DefaultZoom();
  // The perspective view is zoomed 1.5 times as far as the three parallel ones that follow.
  // GetDefaultView builds this same view for a list with geometry, so change both together.
  FViews.push_back(MakeView(30, 30, static_cast<float>(1.5 * Z), true));
  FViews.push_back(MakeView(90, 0, static_cast<float>(Z), false));
  FViews.push_back(MakeView(0, 0, static_cast<float>(Z), false));
  FViews.push_back(MakeView(90, 90, static_cast<float>(Z), false));
}

// Init(true) sets SomeGeometryExist even if it was false before, so a later Save is no longer
// stopped by the flag. A short file leaves the list with fewer views, not with the default ones.
bool TViewList::Read() {
  FViews.clear();
  if (SomeGeometryExist && FileOfKindExists(TFiles::Pcv, 0))
    return ReadViewFile(TFiles::Pcv, ViewParamsSize, ReadViewParams, FViews);
  Init(true);
  return true;
}

bool TViewList::Save() {
  // Returns False without a message: a list without geometry has nothing that belongs in a file.
  if (!SomeGeometryExist) return false;
  return SaveViewFile(TFiles::Pcv, WriteViewParams, FViews);
}

int32_t TViewList::AddViewParams(const TViewParams& View) {
  FViews.push_back(View);
  return Count() - 1;
}

// The result of Save is not passed on. If writing fails the user has seen the message, and the
// view still stays in the list.
void TViewList::UserAddViewParams(const TViewParams& View) {
  AddViewParams(View);
  Save();
}

void TViewList::UserInsertAsFirstViewParams(const TViewParams& View) {
  // Every existing view moves up by one, so an index the caller holds from before now names the
  // view in front of it.
  FViews.insert(FViews.begin(), View);
  Save();
}

void TViewList::Delete(int32_t Index) {
  if (Index >= 0 && Index < Count()) FViews.erase(FViews.begin() + Index);
}

void TViewList::UserDeleteViewParams(const TViewParams& View, int32_t Index) {
  if (Index < 0 || Index >= Count()) return;
  // The caller passes both the index and the view it believes is there. If the list has changed in
  // between, the bytes differ and nothing is deleted or saved.
  if (!SameViewParams(FViews[static_cast<std::size_t>(Index)], View)) return;
  Delete(Index);
  Save();
}

void TViewList::GetViewParams(int32_t Index, TViewParams& View) const {
  if (Index >= 0 && Index < Count()) View = FViews[static_cast<std::size_t>(Index)];
}

void TViewList::GetDefaultView(TViewParams& View) const {
  View = MakeView(30, 30, ZoomForRoomSize(1.5 * DefaultZoom()), true);
}

void TViewList::GetNextView(int32_t& Index, TViewParams& View) const {
  // StepIndex needs a Count above 0, so the empty list is answered first; Index is then left as
  // the caller passed it.
  if (FViews.empty()) {
    GetDefaultView(View);
    return;
  }
  Index = StepIndex(Index, 1, Count());
  GetViewParams(Index, View);
}

void TViewList::GetPreviousView(int32_t& Index, TViewParams& View) const {
  if (FViews.empty()) {
    GetDefaultView(View);
    return;
  }
  Index = StepIndex(Index, -1, Count());
  GetViewParams(Index, View);
}

// ---- TOpenGLViewList -------------------------------------------------------------------------

TOpenGLViewList::TOpenGLViewList() {
  // When the room has no such file, Init saves the empty list straight away, which creates a file
  // holding just the count 0. The room's base name must therefore be set before this object is
  // constructed.
  if (FileOfKindExists(TFiles::PcvOGL, 0))
    Read();
  else
    Init();
}

void TOpenGLViewList::Init() {
  FViews.clear();
  Save();
}

bool TOpenGLViewList::Read() {
  // Cleared first because ReadViewFile appends; without this a second Read would double the list.
  FViews.clear();
  return ReadViewFile(TFiles::PcvOGL, OpenGLViewSize, ReadOpenGLView, FViews);
}

bool TOpenGLViewList::Save() { return SaveViewFile(TFiles::PcvOGL, WriteOpenGLView, FViews); }

int32_t TOpenGLViewList::AddView(const TOpenGLView& View) {
  FViews.push_back(View);
  return Count() - 1;
}

void TOpenGLViewList::UserAddViewParams(const TOpenGLView& View) {
  AddView(View);
  Save();
}

void TOpenGLViewList::Delete(int32_t Index) {
  if (Index >= 0 && Index < Count()) FViews.erase(FViews.begin() + Index);
}

void TOpenGLViewList::UserDeleteViewParams(const TOpenGLView& View, int32_t Index) {
  if (Index < 0 || Index >= Count()) return;
  // As in TViewList, a stale index whose view no longer matches deletes nothing.
  if (!SameOpenGLView(FViews[static_cast<std::size_t>(Index)], View)) return;
  Delete(Index);
  Save();
}

void TOpenGLViewList::GetView(int32_t Index, TOpenGLView& View) const {
  if (Index >= 0 && Index < Count()) View = FViews[static_cast<std::size_t>(Index)];
}

void TOpenGLViewList::GetDefaultView(TOpenGLView& View) const {
  // Assigns a fresh record first, since the caller's View may still hold the values of another
  // view.
  View = TOpenGLView{};
  View.PerspectiveAngle = 70;
}

void TOpenGLViewList::GetNextView(int32_t& Index, TOpenGLView& View) const {
  if (FViews.empty()) {
    GetDefaultView(View);
    return;
  }
  Index = StepIndex(Index, 1, Count());
  GetView(Index, View);
}

void TOpenGLViewList::GetPreviousView(int32_t& Index, TOpenGLView& View) const {
  if (FViews.empty()) {
    GetDefaultView(View);
    return;
  }
  Index = StepIndex(Index, -1, Count());
  GetView(Index, View);
}

// ---- TLayerList ------------------------------------------------------------------------------

const char* const LayerColourNames[15] = {"Blue",   "Fuchsia",    "Gray",  "Green",  "Lime",
                                          "Maroon", "Navy",       "Olive", "Purple", "SkyBlue",
                                          "Teal",   "MoneyGreen", "Aqua",  "White",  "Cream"};

namespace {

// Layer and colour names compare with ASCII case folding, as the geometry files always did.
std::string UpperAscii(std::string S) {
  // Bytes outside a..z pass unchanged, so accented letters match only when written identically.
  for (char& C : S)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return S;
}

const std::string LayerSyntaxError =
    "Layers must follow the syntax: Layer <\"LayerName\"><Optional Color>";

}  // namespace

TLayerList::TLayerList() {
  // This layer has index 0, the one BuildListOfActiveSurface falls back on when there is no
  // SurfaceStringHash.
  TLayer Default;
  Default.Name = "DefaultLayer";
  Default.Record.LayerColour = GUIColors.LayerColours[0];
  Default.Record.LayerIsOn = true;
  FLayers.push_back(std::move(Default));
}

const std::string& TLayerList::Strings(int32_t ItemNo) const {
  // Static, so that the returned reference outlives the call. A reference to a real name is valid
  // only until the list is changed.
  static const std::string Empty;
  return Valid(ItemNo) ? FLayers[static_cast<std::size_t>(ItemNo)].Name : Empty;
}

// The colour is checked before the name is looked up, so a bad colour fails even for a layer that
// already exists. LayerItemNo is set only on success.
bool TLayerList::AddLayer(const std::string& LayerString, int32_t& LayerItemNo,
                          std::string& ErrorString) {
  const std::string S = TrimStr(LayerString);
  // A name must stand in double quotes; a statement without them is a syntax error.
  const std::size_t Open = S.find('"');
  // When there is no opening quote the search is skipped and Close is npos too, so one test covers
  // both a missing and an unclosed name.
  const std::size_t Close = Open == std::string::npos ? Open : S.find('"', Open + 1);
  if (S.empty() || Close == std::string::npos) {
    ErrorString = LayerSyntaxError;
    return false;
  }
  const std::string Name = S.substr(Open + 1, Close - Open - 1);
  const std::string Rest = S.substr(Close + 1);

  static const TCharSet Blanks = MakeCharSet("\t \u00A0");
  TColor Colour = GUIColors.LayerColours[0];
  std::string ColourWord;
  // Three words are tried as intensities; with any other number above zero the first word must be
  // a colour name and the rest is ignored. No word at all leaves the first layer colour.
  const int Words = WordCount(Rest, Blanks);
  if (Words == 3) {
    double W[3];
    bool AllNumbers = true;
    for (int I = 0; I < 3; ++I)
      AllNumbers = ExtractWordDouble(I + 1, Rest, Blanks, W[I]) && AllNumbers;
    if (AllNumbers) {
      // The negated range test also rejects NaN, which the plain comparisons V < 0 and V > 1 would
      // let through.
      for (double V : W)
        if (!(V >= 0 && V <= 1)) {
          ErrorString =
              "Colour intensity values must be within the range [0-1] <Optional Colour or 3 RGB "
              "values> in Layer statement: \"" +
              ColourWord + "\"";
          return false;
        }
      const auto Channel = [](double V) { return static_cast<TColor>(std::nearbyint(V * 255)); };
      // Red sits in the low byte, then green, then blue. Intensities 1, 0.5 and 0 become 255, 128
      // (127.5 rounds to the even neighbour) and 0, giving 255 + 256 * 128 = 33023.
      Colour = Channel(W[0]) + 256 * Channel(W[1]) + 65536 * Channel(W[2]);
    } else {
      Colour = clNone;
    }
  } else if (Words > 0) {
    ColourWord = UpperAscii(ExtractWord(1, Rest, Blanks));
    int Found = -1;
    // The index found here is used for LayerColourNames and GUIColors.LayerColours alike, so both
    // must keep the same order, and GUILayerColourCount must not exceed the 15 names.
    for (int I = 0; I < GUILayerColourCount && Found < 0; ++I)
      if (ColourWord == UpperAscii(LayerColourNames[I])) Found = I;
    if (Found < 0) {
      ErrorString =
          "Illegal colour name or intensity values <Optional Colour or 3 RGB values> in Layer "
          "statement: \"" +
          ColourWord + "\"";
      return false;
    }
    Colour = GUIColors.LayerColours[Found];
  }

  // "Roof" and "ROOF" are one layer, and the spelling of the first statement is kept.
  const std::string Upper = UpperAscii(Name);
  for (std::size_t I = 0; I < FLayers.size(); ++I)
    if (UpperAscii(FLayers[I].Name) == Upper) {
      LayerItemNo = static_cast<int32_t>(I);
      return true;
    }
  TLayer L;
  L.Name = Name;
  L.Record.LayerColour = Colour;
  L.Record.LayerIsOn = true;
  L.Record.LayerColorName = ColourWord;
  FLayers.push_back(std::move(L));
  LayerItemNo = Count() - 1;
  return true;
}

TColor TLayerList::GetColor(int32_t ItemNo) const {
  return Valid(ItemNo) ? FLayers[static_cast<std::size_t>(ItemNo)].Record.LayerColour : clNone;
}

bool TLayerList::GetLayerIsOn(int32_t ItemNo) const {
  return Valid(ItemNo) && FLayers[static_cast<std::size_t>(ItemNo)].Record.LayerIsOn;
}

// ActiveSurfaces does not follow this switch; the caller has to run BuildListOfActiveSurface
// afterwards.
void TLayerList::SetLayerIsOn(int32_t ItemNo, bool NewValue) {
  if (Valid(ItemNo)) FLayers[static_cast<std::size_t>(ItemNo)].Record.LayerIsOn = NewValue;
}

TLayerRecord TLayerList::GetLayerRecord(int32_t ItemNo) const {
  return Valid(ItemNo) ? FLayers[static_cast<std::size_t>(ItemNo)].Record : TLayerRecord{};
}

int32_t TLayerList::ActiveLayerCount() const {
  int32_t N = 0;
  for (const TLayer& L : FLayers)
    if (L.Record.LayerIsOn) ++N;
  return N;
}

void TLayerList::BuildListOfActiveSurface() {
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  localtime_r(&Now, &Local);
  // Whole seconds of local time over the seconds of a day: 06:00:00 gives 21600 / 86400 = 0.25.
  // The value starts again at midnight and carries no date.
  TimeStamp = (Local.tm_hour * 3600.0 + Local.tm_min * 60.0 + Local.tm_sec) / 86400.0;

  ActiveSurfaces.clear();
  // Without a room the last index is -1, so the loop does not run and the list is left empty.
  const int32_t Last = RoomData != nullptr ? RoomData->LastWallIndex : -1;
  for (int32_t S = 0; S <= Last; ++S) {
    // A surface whose layer the list does not hold counts as switched off.
    const int32_t Layer =
        SurfaceStringHash != nullptr ? SurfaceStringHash->GetSurfaceRecord(S).LayerNo : 0;
    // Without a SurfaceStringHash each surface counts as lying on layer 0, so that layer's switch
    // turns them all on or off.
    if (GetLayerIsOn(Layer)) ActiveSurfaces.push_back(S);
  }
}

std::string TLayerList::GetLayerNameAndColourString(int32_t ItemNo) const {
  if (!Valid(ItemNo)) return {};
  const TLayer& L = FLayers[static_cast<std::size_t>(ItemNo)];
  std::string S = L.Name + " - Colour: ";
  const TColor C = L.Record.LayerColour;
  // Compares values, so a layer given as three intensities is shown by name if it happens to equal
  // a palette colour; with equal palette entries the first name wins.
  for (int I = 0; I < GUILayerColourCount; ++I)
    if (GUIColors.LayerColours[I] == C) return S + " " + LayerColourNames[I];
  // Only the low byte counts, so shifting by 8 and 16 selects green and blue. The colour 33023
  // splits into 255, 128 and 0, which gives 1, about 0.502 and 0.
  const auto Channel = [](TColor V) { return FloatToStrFixed(3, (V & 0xFF) / 255.0); };
  return S + " RGB(" + Channel(C) + "," + Channel(C >> 8) + "," + Channel(C >> 16) + ")";
}

}  // namespace telvo
