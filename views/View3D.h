#pragma once
// The engine side of every drawn 3-D view of the room: the view shown and the saved views, the
// chain from stored room coordinates to device pixels (parallel or perspective), the twelve view
// operations with their steps and limits, dragging with the mouse, which surfaces and corners
// are shown, picking the corner nearest a point and the read-out texts. No windows here: the
// widget (views/ui/View3DWidget.h) paints and routes the mouse and keys to these operations.
//
// Stored coordinates are relative to the lower corner of the room box (RoomData->RoomBoxMin);
// the user sees the stored coordinates plus that corner. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"
#include "room/ViewLists.h"

namespace telvo {

enum class TViewOperation : uint8_t {
  cvMoveLeft,
  cvMoveRight,
  cvMoveUp,
  cvMoveDown,
  cvRotateLeft,
  cvRotateRight,
  cvRotateDown,
  cvRotateUp,
  cvZoomIn,
  cvZoomOut,
  cvNextView,
  cvPreviousView
};

// Which clipboard capture the last click made.
enum class TClpbrdOperation : uint8_t { none, LBM, CtrlLBM };

// Keys and buttons held during a mouse event.
enum TShiftFlag : uint8_t {
  ssShift = 1,
  ssAlt = 2,
  ssCtrl = 4,
  ssLeft = 8,
  ssRight = 16,
  ssMiddle = 32
};
using TShiftState = uint8_t;

struct TPlanePoint {
  float x = 0, y = 0;
};

struct TDevicePoint {
  int32_t X = 0, Y = 0;
  friend constexpr bool operator==(const TDevicePoint&, const TDevicePoint&) = default;
};

// The room's preview picture.
inline constexpr int32_t SnapShotWidth = 185;
inline constexpr int32_t SnapShotHeight = 282;

// Rounds to the nearest integer, halves to even.
int32_t RoundDevice(double V);

// The user number of an internal corner; above TelvoInternalPointLimit for a point the reader
// made itself and for an unknown corner.
int32_t UserCornerNumberOf(int32_t Corner);

class T_3DView {
 public:
  // Takes the room's extents when a room model is loaded (WallMaterials not empty); prepares the
  // limits, the first view from the saved view list and the projection.
  T_3DView();
  virtual ~T_3DView() = default;
  T_3DView(const T_3DView&) = delete;
  T_3DView& operator=(const T_3DView&) = delete;

  // The room's box and centre again (the room is present from now on); not its corners.
  void UpdateRoomSpec();
  bool RoomExists() const { return FRoomExists; }

  // Recomputes the projection; every change of CurrViewParams is followed by it.
  virtual void ViewChanged();
  // The screen mapping of a view of the given client size and screen resolution.
  void SetDeviceAsScreen(int32_t Width, int32_t Height, int32_t DpiX, int32_t DpiY);
  // The mapping into the room's preview picture of a view of the given width.
  void SetDeviceForSnapShot(int32_t ViewWidth);

  // One view operation; Cursor is the mouse position in client coordinates (zoom keeps the
  // point under it in place). Refused or clamped operations signal through SignalBeep.
  void ChangeView(TViewOperation Operation, int32_t CursorX, int32_t CursorY);
  void SetSmallSteps(bool Value);
  bool GetSmallSteps() const { return FSmallSteps; }
  void SetProjection(bool Value);
  bool GetProjection() const { return CurrViewParams.Projection; }
  void ZoomApprox1To100(int32_t DpiX);
  // The client area got a new size. The first real size (above 200 x 200) becomes the reference
  // of the window factor; with FitRoomAtFirstSize a room that would not fit in it is made smaller
  // until it does.
  void Resized(int32_t ClientWidth, int32_t ClientHeight);
  // The factor (at most 1) by which the room's corners, drawn in the current view, fit into a
  // client area of Width x Height with a small margin; 1 when they fit already, when there is no
  // room, or when the room has views of its own that the user saved.
  double RoomFitFactor(int32_t Width, int32_t Height) const;

  // Dragging: the start of a drag (every click), and a mouse move with keys and buttons held;
  // the screen size scales rotation and zoom. True when the view changed.
  void StartDrag(int32_t X, int32_t Y, TShiftState Shift);
  bool DragTo(int32_t X, int32_t Y, TShiftState Shift, int32_t ScreenWidth, int32_t ScreenHeight);

  // The saved view list (the program's ViewList).
  void UserAddViewParams();
  void UserInsertAsFirstViewParams();
  void UserDeleteViewParams();
  // Erases the room's saved-view file, starts the list afresh and shows its first view.
  void ResetViewList();

  // The coordinate chain.
  TSPt3D WorldToViewPoint(const TSPt3D& P) const;
  TPlanePoint ViewToPlanePoint(const TSPt3D& V) const;
  TPlanePoint WorldToPlanePoint(const TSPt3D& P) const { return ViewToPlanePoint(WorldToViewPoint(P)); }
  TDevicePoint PlaneToDevicePoint(const TPlanePoint& P) const;
  TDevicePoint PlaneToDevicePointScaled(const TPlanePoint& P, double Factor) const;
  TDevicePoint WorldToDevicePoint(const TSPt3D& P) const {
    return PlaneToDevicePoint(WorldToPlanePoint(P));
  }
  // An extra point drawn as a small circle.
  void AddDebugPoint(const TPt3D& P) { DebugPointList.push_back(TSPt3D(P)); }
  // The stored point of an absolute one.
  TSPt3D AbsoluteToStored(const TPt3D& P) const;

  // Shown surfaces and corners.
  virtual void SetShowCoords(bool Value);
  bool GetShowCoords() const { return FShowCoords; }
  bool GetDrawGeometryFirst() const { return FDrawGeometryFirst; }
  void SetUseLayers(bool Value);
  bool GetUseLayers() const { return FUseLayers; }
  void ShowInteriorExteriorMode(bool Interior, bool Exterior);
  void BuildActivePointList();
  bool SurfaceIsShown(int32_t Wall) const;
  // The wall's colour as drawn (layer colour, interior colour, or black).
  TColor GetSurfaceColour(int32_t Wall) const;
  // The wall is drawn dotted: every wall has a material and this one the transparent material.
  bool SurfaceIsDotted(int32_t Wall) const;
  std::string GetDrawMethodString() const;
  std::string GetAnglesCaption() const { return {}; }

  // Picking over the shown corners: the corner whose device point is nearest to (X, Y), by the
  // Euclidean or the largest-coordinate distance; the first of equals wins; 1 with no corner
  // shown.
  int32_t FindClosestPoint(int32_t X, int32_t Y) const;
  int32_t FindClosestPointInfinityNorm(int32_t X, int32_t Y) const;

  // Read-out texts.
  std::string CornerNumberField(int32_t Corner) const;
  std::string FindClosestPointString(int32_t PointNo, int32_t& LengthOfSubString1) const;
  std::string FindClosestPointString(int32_t X, int32_t Y, int32_t& LengthOfSubString1) const;
  std::string FindDistanceString(int32_t& LengthOfSubString1, int32_t& LengthOfSubString2,
                                 int32_t& LengthOfSubString3) const;
  // Makes the width templates of the read-out (with a room).
  void PrepareReadOutTemplates();

  // ---- state, readable by the drawing ----
  float ScreenZoomFac = 1;
  // The part of ScreenZoomFac that fitted the room into the first real size of the window; only
  // for the views that show the whole room (a grid map's view zooms on its grid on purpose).
  bool FitRoomAtFirstSize = false;
  float FitZoomFac = 1;
  int32_t WidthWas = 1, HeightWas = 1;
  TViewParams StartViewMouseViewoperation;
  TShiftState StartShift = 0;
  alignas(double) TMat3D ProjectionMatrix{};  // centred room to view coordinates, row by row, 1..9
  double ViewDistance = 1.4;
  TPt3D EyePoint;
  int32_t AngleStep = 10;
  double TranslateStep = 50, ZoomStep = 1.5;
  bool FHighlightUniqueEdges = false, FSmallSteps = false, FUseLayers = false;
  bool ShowExterior = true, ShowInterior = true;
  double MaxTransLate = 4, MinZoom = 1, MaxZoom = 1;
  int32_t NumberOfHighLightedSurface1 = -1, NumberOfHighLightedSurface2 = -1;
  int32_t NumberOfHighLightedNumbersSurface1 = -1, NumberOfHighLightedNumbersSurface2 = -1;
  int32_t NumberOfHighLightedCluster = -1;
  int32_t BluePointNo = -1;
  std::vector<bool> ActivePointList;
  std::vector<int32_t> PointsInRed;  // corners marked by clicks, in marking order
  TClpbrdOperation lastClpbrdOp = TClpbrdOperation::none;
  int32_t lastPointNoClicked = -1;
  std::string LongestDistSubString1, LongestDistSubString2, LongestDistSubString3;
  std::string LongestPointSubString1, LongestPointSubString2, LongestPointCoordinatesString;
  int32_t StartX = 0, StartY = 0;
  TDevicePoint CanvasCenter, CenterToStartCursorPos;
  bool FXYZ = false;
  int32_t FJobNumber = 0;
  bool FDrawGeometryFirst = false, FDebugEdges = false, FShowCoords = true, FClusterBorder = false;
  TPt3D ViewNormal;
  TSPt3D Centroid;
  TPt3D CubenetLower, CubeNetUpper;
  int32_t CornersInRoomMinus1 = -1;
  float RoomDiagonalLength = 1;
  int32_t CurrViewNo = -1;
  TViewParams CurrViewParams;
  bool FDrawRuler = false, isKeyBoard_R_Clicked = false, isFirstPointOfRulerSelected = false;
  int32_t rulerFirstPtNo = -1, rulerSecondPtNo = -1, LastClosestPoint = -1;
  std::vector<TSPt3D> DebugPointList;
  float MiddleOfDeviceBoxX = 0, MiddleOfDeviceBoxY = 0;
  float DeviceScaleFactorX = 1, DeviceScaleFactorY = 1;
  int32_t OneCMInPixelsX = 38, OneCMInPixelsY = 38;
  bool ToPrinter = false, BlackAndWhiteMapping = false;
  bool isModellingOptionAvailable = true, isDummyGridBeingDisplayed = false;

  // Pixels per metre on the device before the device scale: ZoomFactor x ScreenZoomFac.
  double Scale() const {
    return static_cast<double>(CurrViewParams.ZoomFactor) * static_cast<double>(ScreenZoomFac);
  }
  // Number of corners the view knows (0 without a room).
  int32_t CornerCount() const;

 private:
  void SetLimitsAndFirstView();
  bool FRoomExists = false;
};

}  // namespace telvo
