#pragma once
// The sources and receivers of the assigned room as they are drawn over the room in a 3-D view.
// Every kind of item (point, array, line, surface and multi-surface source, receiver) becomes a
// short list of shapes in device units: symbols, direction lines, outlines and labels. The
// widget side (views/ui/SouRec3DWidget.h) paints the shapes; here they are only computed, so
// that what is drawn where can be checked without a window.
//
// TSourceReceiverDrawing works for one view (its projection, device scale and job) and draws
// either one record at a time (the Buf... records, filled by the caller) or the sources and
// receivers of the view's job from SourceList and ReceiverList. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "sources/SourceKinds.h"
#include "sources/Sourcedf.h"
#include "views/View3D.h"

namespace telvo {

// One piece of a drawing. Sizes are device units, already multiplied by the device scale.
struct TSouRecShape {
  enum TKind : uint8_t {
    skLine,     // A to B
    skCircle,   // centre A, radius Size
    skSquare,   // centre A, half side Size
    skCross,    // centre A, half size Size: the horizontal stroke, then the vertical one
    skText,     // Text at A
    skOutline,  // the outline of the internal wall Wall
  };
  enum TFill : uint8_t {
    fillNone,        // hollow
    fillColour,      // filled with Fill
    fillBackground,  // filled with the view's background
  };
  enum TTextPlace : uint8_t {
    textTopLeft,          // left-aligned, its top at A
    textBottomAfterP,     // bottom-aligned, moved right by the width of "P"
  };

  TKind Kind = skLine;
  TDevicePoint A, B;
  float Size = 0;
  TColor Pen = 0;
  int32_t PenWidth = 1;
  TFill FillKind = fillNone;
  TColor Fill = 0;
  std::string Text;
  TTextPlace TextPlace = textTopLeft;
  int32_t Wall = -1;
};
using TSouRecShapes = std::vector<TSouRecShape>;

// The labels: a kind letter and the user number, the description after a blank when
// descriptions are shown. Receivers have the bare number.
std::string SourceLabel(char Kind, int32_t Number, const std::string& Description,
                        bool WithDescription);

class TSourceReceiverDrawing {
 public:
  explicit TSourceReceiverDrawing(T_3DView& View) : FView(View) {}
  virtual ~TSourceReceiverDrawing() = default;
  TSourceReceiverDrawing(const TSourceReceiverDrawing&) = delete;
  TSourceReceiverDrawing& operator=(const TSourceReceiverDrawing&) = delete;

  // ---- one item, from its buffer ----

  // The world length of 60 pixels at window factor 1: the length of the direction lines.
  float GetSymbolScale() const;
  // The device point moved by fx centimetres right and fy centimetres down.
  TDevicePoint OffsetByCm(const TDevicePoint& P, double fx, double fy) const;
  TDevicePoint DevicePoint(const TPt3D& P) const;

  // Each appends the shapes of the item in its buffer. Inactive items have no surface
  // outlines and no direction lines, and hollow symbols.
  void DrawPointSource(TSouRecShapes& Canvas, TColor Colour, bool Inactive) const;
  void DrawArraySource(TSouRecShapes& Canvas, TColor Colour, bool Inactive) const;
  void DrawLineSource(TSouRecShapes& Canvas, TColor Colour, bool Inactive) const;
  void DrawSurfaceSource(TSouRecShapes& Canvas, TColor Colour, bool Inactive) const;
  void DrawMultiSurfaceSource(TSouRecShapes& Canvas, TColor Colour, bool Inactive) const;
  void DrawReceiver(TSouRecShapes& Canvas, TColor Colour, bool Inactive) const;
  // The aiming cross of a point or array source.
  void DrawPointSourceCross(TSouRecShapes& Canvas, TColor Colour) const;
  void DrawArraySourceCross(TSouRecShapes& Canvas, TColor Colour) const;

  bool FDoDrawDescriptions = false;
  TPointSourceDrawInfo BufPointSourceDrawInfo;
  TArraySourceDrawInfo BufArraySourceDrawInfo;
  TLineSourceDrawInfo BufLineSourceDrawInfo;
  TSurfaceSourceDrawInfo BufSurfaceSourceDrawInfo;
  TMultiSurfaceSourceDrawInfo BufMultiSurfaceSourceDrawInfo;
  TReceiverDrawInfo BufReceiverDrawInfo;

  // ---- the sources and receivers of the view's job (FJobNumber: -1 none, 0 all sources) ----

  // The source at list index Idx through the buffer of its kind.
  void DrawSourceAtIndex(int Idx, TSouRecShapes& Canvas, bool Inactive, TColor Colour);
  void DrawSources(TSouRecShapes& Canvas);
  void DrawInactiveSources(TSouRecShapes& Canvas);
  void DrawReceivers(TSouRecShapes& Canvas);
  void DrawInactiveReceivers(TSouRecShapes& Canvas);
  void DrawJobTowardsPoint(TSouRecShapes& Canvas);
  void DrawSelectedTowardsPoint(TSouRecShapes& Canvas);
  // Everything drawn over the room, in drawing order.
  void DrawSourcesAndReceivers(TSouRecShapes& Canvas);
  // The click hints shown under the drawing: receivers, then sources; empty when none.
  std::vector<std::string> HintLines() const;

  // The source list index is active in the view's job (ActiveSources when filled).
  bool SourceIsActive(int Idx) const;
  // The user number of the source the receivers aim at (selected, else the job's), 0 none.
  int32_t AimingSource() const;
  // Its position when it is a point or array source.
  bool AimingPoint(TPt3D& Point) const;

  bool FDoDrawSources = true;
  int32_t FSelectedTowardsPoint = 0;
  int32_t OmitDrawingSourceNo = 0, OmitDrawingReceiverNo = 0;
  bool FDoDrawReceivers = true;
  bool FDoDrawInactiveReceivers = false, FDoDrawInactiveSources = false;
  bool FDoDrawTowardsPoints = false;
  bool FDoDrawHintBox = true;
  int32_t FSelectedSource = 0, FSelectedReceiver = 0;
  // Per list index, set by descendants; empty: the job decides.
  std::vector<bool> ActiveReceivers, ActiveSources;

 protected:
  T_3DView& FView;

 private:
  int32_t JobNumber() const { return FView.FJobNumber; }
  float Scaled(float Size) const { return Size * FView.DeviceScaleFactorX; }
  void AddCircle(TSouRecShapes& Canvas, const TDevicePoint& C, float Radius, TColor Pen,
                 TSouRecShape::TFill Fill, TColor FillColour) const;
  void AddLine(TSouRecShapes& Canvas, const TDevicePoint& A, const TDevicePoint& B, TColor Pen,
               int32_t Width = 1) const;
  void AddText(TSouRecShapes& Canvas, const TDevicePoint& At, const std::string& Text,
               TColor Colour) const;
  // A line from P along the direction D (made a unit vector) of Factor symbol lengths.
  void AddDirection(TSouRecShapes& Canvas, const TPt3D& P, const TPt3D& D, double Factor,
                    TColor Pen, int32_t Width) const;
  void AddLoudspeaker(TSouRecShapes& Canvas, const TLSP_Drawing& Drawing, TColor Colour) const;
  void AddOutline(TSouRecShapes& Canvas, int32_t Wall, TColor Colour) const;
  void AddSurfaceSymbol(TSouRecShapes& Canvas, const TDevicePoint& C, TColor Colour,
                        bool Inactive) const;
  void AddCross(TSouRecShapes& Canvas, const TPt3D& At, TColor Colour,
                const std::string& Label) const;
  // The receivers the job uses (or, Inactive, those it does not use); with the used ones also
  // the selected receiver.
  void DrawReceiverSet(TSouRecShapes& Canvas, bool Inactive);
  // The receiver at list index Idx aimed at the aiming point when the job aims its receivers.
  void LoadReceiver(int Idx, bool JobAims, bool HaveAim, const TPt3D& Aim);
};

}  // namespace telvo
