#pragma once
// The views a room remembers and its layers. TViewList keeps the saved views of the 3-D room
// view (room file ".Pcv"), TOpenGLViewList those of the OpenGL walk-through (".PcvOGL"); both
// files are a 32-bit count followed by that many records. TLayerList holds the named, coloured
// layers that the geometry file declares and that the views switch on and off.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "setup/ColorScales.h"  // TColor, clNone

namespace telvo {

class TStream;

// The width of the screen in pixels, which scales the default zoom of the views. The windows
// set it from the primary screen at start; engine code and tests see the reference width.
extern int32_t ViewScreenWidth;

// ---- records as the files hold them ----------------------------------------------------------

// Aligned as a whole, so that references to the fields (which every const T& parameter makes)
// are aligned too; the layout inside stays packed.
#pragma pack(push, 1)
struct alignas(4) TViewParams {
  int32_t ViewAzimuth = 0;    // degrees
  int32_t ViewElevation = 0;  // degrees
  float Xtranslation = 0;
  float YTranslation = 0;
  float ZoomFactor = 0;
  bool Projection = false;            // perspective on
  uint8_t AlignByte3[3] = {0, 0, 0};  // kept as read, 0 in new views; written as 0
};

struct alignas(8) TOpenGLView {
  TPt3D Eye;
  float RotationAngle = 0;
  float RotateLeftRight = 0;
  float RotateUpDown = 0;
  float ModelRotateLeftRight = 0;
  float ModelRotateUpDown = 0;
  float PerspectiveAngle = 0;  // degrees
};
#pragma pack(pop)

constexpr std::size_t ViewParamsSize = 24;
constexpr std::size_t OpenGLViewSize = 48;
static_assert(sizeof(TViewParams) == ViewParamsSize);
static_assert(offsetof(TViewParams, ViewElevation) == 4 &&
              offsetof(TViewParams, Xtranslation) == 8);
static_assert(offsetof(TViewParams, YTranslation) == 12 && offsetof(TViewParams, ZoomFactor) == 16);
static_assert(offsetof(TViewParams, Projection) == 20 && offsetof(TViewParams, AlignByte3) == 21);
static_assert(sizeof(TOpenGLView) == OpenGLViewSize);
static_assert(offsetof(TOpenGLView, RotationAngle) == 24 &&
              offsetof(TOpenGLView, RotateLeftRight) == 28);
static_assert(offsetof(TOpenGLView, RotateUpDown) == 32 &&
              offsetof(TOpenGLView, ModelRotateLeftRight) == 36);
static_assert(offsetof(TOpenGLView, ModelRotateUpDown) == 40 &&
              offsetof(TOpenGLView, PerspectiveAngle) == 44);

// One record per serializer, little-endian, at the stream's position. A Boolean byte other than
// 0 reads as True; the alignment bytes of a view are written as 0.
void WriteViewParams(TStream& F, const TViewParams& V);
TViewParams ReadViewParams(TStream& F);
void WriteOpenGLView(TStream& F, const TOpenGLView& V);
TOpenGLView ReadOpenGLView(TStream& F);
// The same byte for byte (alignment bytes included).
bool SameViewParams(const TViewParams& A, const TViewParams& B);
bool SameOpenGLView(const TOpenGLView& A, const TOpenGLView& B);

// ---- the saved views of the room view --------------------------------------------------------

class TViewList {
 public:
  // The four default views of a list without geometry.
  TViewList();
  TViewList(const TViewList&) = delete;
  TViewList& operator=(const TViewList&) = delete;

  // Stores the flag and replaces every view by the four default views.
  void Init(bool SomeGeometryExist_);
  // The room's views file when a geometry exists and the file does; otherwise Init(True). A file
  // shorter than its count keeps the views it holds whole and is reported; returns False then.
  bool Read();
  // Writes the list to the views file when a geometry exists; False when nothing could be
  // written (no room, a write error, both reported).
  bool Save();

  int32_t Count() const { return static_cast<int32_t>(FViews.size()); }
  int32_t AddViewParams(const TViewParams& View);
  void UserAddViewParams(const TViewParams& View);
  void UserInsertAsFirstViewParams(const TViewParams& View);
  void Delete(int32_t Index);
  // Deletes and saves when the view at Index equals View in all 24 bytes.
  void UserDeleteViewParams(const TViewParams& View, int32_t Index);
  // Leaves View unchanged when Index names no view.
  void GetViewParams(int32_t Index, TViewParams& View) const;
  void GetDefaultView(TViewParams& View) const;
  // The view after (before) Index, wrapping round; the default view of an empty list.
  void GetNextView(int32_t& Index, TViewParams& View) const;
  void GetPreviousView(int32_t& Index, TViewParams& View) const;
  void Clear() { FViews.clear(); }

  bool SomeGeometryExist = false;

 private:
  std::vector<TViewParams> FViews;
};

// ---- the saved views of the OpenGL walk-through ----------------------------------------------

class TOpenGLViewList {
 public:
  // Reads the room's OpenGL views file when it exists, else Init.
  TOpenGLViewList();
  TOpenGLViewList(const TOpenGLViewList&) = delete;
  TOpenGLViewList& operator=(const TOpenGLViewList&) = delete;

  // Frees every view and saves the empty list.
  void Init();
  // Replaces the list by the file's views; as TViewList::Read for a short file.
  bool Read();
  bool Save();

  int32_t Count() const { return static_cast<int32_t>(FViews.size()); }
  int32_t AddView(const TOpenGLView& View);
  void UserAddViewParams(const TOpenGLView& View);
  void Delete(int32_t Index);
  // Deletes and saves when the view at Index equals View in all 48 bytes.
  void UserDeleteViewParams(const TOpenGLView& View, int32_t Index);
  void GetView(int32_t Index, TOpenGLView& View) const;
  // Every field 0, the perspective angle 70.
  void GetDefaultView(TOpenGLView& View) const;
  void GetNextView(int32_t& Index, TOpenGLView& View) const;
  void GetPreviousView(int32_t& Index, TOpenGLView& View) const;
  void Clear() { FViews.clear(); }

 private:
  std::vector<TOpenGLView> FViews;
};

// ---- layers ----------------------------------------------------------------------------------

struct TLayerRecord {
  TColor LayerColour = clNone;
  bool LayerIsOn = true;
  std::string LayerColorName;  // the colour word of the statement, upper-cased; else empty
};

// The names of the layer colours, in the order of the user-interface colour settings.
extern const char* const LayerColourNames[15];

class TLayerList {
 public:
  // One layer "DefaultLayer" in the first layer colour, switched on.
  TLayerList();

  // Empties the list (ActiveSurfaces stays).
  void Clear() { FLayers.clear(); }
  int32_t Count() const { return static_cast<int32_t>(FLayers.size()); }
  // The layer's name as written in the geometry file.
  const std::string& Strings(int32_t ItemNo) const;

  // Adds the layer of a layer statement (the text after the keyword: a name in double quotes
  // and an optional colour, a colour name or three intensities 0..1). A layer of the same name
  // (compared upper-cased) is not added again: LayerItemNo is its index and its colour stays.
  // False with ErrorString set for a statement the reader must report.
  bool AddLayer(const std::string& LayerString, int32_t& LayerItemNo, std::string& ErrorString);

  // For an index that names no layer: clNone, False, nothing, a default record.
  TColor GetColor(int32_t ItemNo) const;
  bool GetLayerIsOn(int32_t ItemNo) const;
  void SetLayerIsOn(int32_t ItemNo, bool NewValue);
  TLayerRecord GetLayerRecord(int32_t ItemNo) const;
  int32_t ActiveLayerCount() const;

  // The surfaces 0 .. LastWallIndex whose layer is on, ascending; stamps the time of day.
  void BuildListOfActiveSurface();
  // "<name> - Colour:  <colour name>" or "<name> - Colour:  RGB(r,g,b)" with 0..1 intensities.
  std::string GetLayerNameAndColourString(int32_t ItemNo) const;

  std::vector<int32_t> ActiveSurfaces;
  double TimeStamp = 0;  // fraction of the day when ActiveSurfaces was built

 private:
  struct TLayer {
    std::string Name;
    TLayerRecord Record;
  };
  bool Valid(int32_t ItemNo) const { return ItemNo >= 0 && ItemNo < Count(); }
  std::vector<TLayer> FLayers;
};

}  // namespace telvo
