/*
 * Keeps the camera of a 3-D view of the room and takes stored coordinates to device pixels:
 * centred on the room, optionally put in perspective, rotated, moved and scaled, and last placed
 * on the device. User operations and drags change CurrViewParams, after which ViewChanged must
 * run, because the matrix, view normal and eye point used by the projection are derived there. A
 * second group of methods decides which surfaces and corners are shown, with layers taking
 * precedence over the interior and exterior modes. The resulting ActivePointList limits the search
 * for the corner nearest to the mouse, whose number and coordinates go into the read-out texts.
 */
#include "views/View3D.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <system_error>

#include "calc/InteriorExterior.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "room/AcousticHelpers.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/GUIColors.h"

namespace telvo {

namespace {

constexpr float DegToRad = 0.017453292519943295f;

double Length(const TPt3D& P) { return std::sqrt(P.x * P.x + P.y * P.y + P.z * P.z); }

// The list the program keeps, or the defaults of a list of our own while there is none (a view
// in a test without a program).
TViewList& Views() {
  // Created on first use and shared by all views that find no ViewList, so they also share the
  // views added to it.
  static TViewList Fallback;
  return ViewList != nullptr ? *ViewList : Fallback;
}

// Text that is already wider than Width comes back whole; nothing is cut off.
std::string PadRight(std::string S, std::size_t Width) {
  if (S.size() < Width) S.append(Width - S.size(), ' ');
  return S;
}

bool ValidCorner(int32_t c) { return c >= 0 && static_cast<std::size_t>(c) < Corners.size(); }

bool InteriorFlagsComputed() {
  return SurfaceHighlightsOn && !InteriorExteriorFlags.empty();
}

}  // namespace

// Gives a defined result for every input: 2.5 becomes 2 and 3.5 becomes 4, infinity and NaN become
// 0, and larger values stop at the int32_t limits. The limits are tested before the cast, since
// converting an out-of-range double to an integer is undefined in C++.
int32_t RoundDevice(double V) {
  if (!std::isfinite(V)) return 0;
  const double R = std::nearbyint(V);  // the default rounding mode: halves to even
  if (R > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (R < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(R);
}

// ---- creation ------------------------------------------------------------------------------

T_3DView::T_3DView() {
  if (!WallMaterials.empty() && RoomData != nullptr) {
    FRoomExists = true;
    // Comes before PrepareReadOutTemplates, which adds CubenetLower to the corners, and before
    // SetLimitsAndFirstView, which derives its limits from Centroid.
    UpdateRoomSpec();
    CornersInRoomMinus1 = static_cast<int32_t>(Corners.size()) - 1;
    RoomDiagonalLength = RoomData->RoomDiagonal > 0 ? RoomData->RoomDiagonal : 1.0f;
    PrepareReadOutTemplates();
  }
  SetShowCoords(false);
  SetLimitsAndFirstView();
  SetSmallSteps(false);
  // Must follow SetLimitsAndFirstView, which fetches the first view's parameters but leaves the
  // projection values for the caller to renew.
  ViewChanged();
}

void T_3DView::UpdateRoomSpec() {
  if (RoomData == nullptr) return;
  FRoomExists = true;
  CubenetLower = RoomData->RoomBoxMin;
  CubeNetUpper = RoomData->RoomBoxMax;
  // Half the size of the box, not its absolute middle, because stored coordinates are measured
  // from the lower corner. A box from x = 2 to x = 10 is stored as 0 to 8, so its centre is at 4.
  Centroid = TSPt3D(static_cast<float>((CubeNetUpper.x - CubenetLower.x) / 2),
                    static_cast<float>((CubeNetUpper.y - CubenetLower.y) / 2),
                    static_cast<float>((CubeNetUpper.z - CubenetLower.z) / 2));
}

int32_t T_3DView::CornerCount() const {
  // The smaller of the count noted at creation and the present size, so that loops over it stay
  // inside Corners if the list has become shorter.
  return std::min<int32_t>(CornersInRoomMinus1 + 1, static_cast<int32_t>(Corners.size()));
}

void T_3DView::SetLimitsAndFirstView() {
  const double C = Length(TPt3D(Centroid.x, Centroid.y, Centroid.z));
  // The limits follow the size of the room. A centre 5 units from the stored origin gives
  // MaxTransLate 20, MaxZoom 3.2e6 / 80 = 40000 and MinZoom 8.
  MaxTransLate = FRoomExists && C > 0 ? 4 * C : 4.0;
  MaxZoom = 3.2e6 / (4 * MaxTransLate);
  MinZoom = MaxZoom / 5000;
  CurrViewNo = -1;
  Views().GetNextView(CurrViewNo, CurrViewParams);
}

// ---- projection ----------------------------------------------------------------------------

void T_3DView::ViewChanged() {
  // Runs after each change of angles, projection or room. It resets BluePointNo and derives what
  // WorldToViewPoint needs, so that projecting a point takes no trigonometry.
  BluePointNo = -1;
  const float A = static_cast<float>(CurrViewParams.ViewAzimuth) * DegToRad;
  const float E = static_cast<float>(CurrViewParams.ViewElevation) * DegToRad;
  const float E2 = static_cast<float>(CurrViewParams.ViewElevation + 180) * DegToRad;
  const double cA = std::cos(A), sA = std::sin(A), cE2 = std::cos(E2), sE2 = std::sin(E2);
  // Three rows of a rotation. With azimuth and elevation 0 they are about (-1, 0, 0), (0, 1, 0)
  // and (0, 0, -1): a point's y goes to the right and its z is negated, which draws it upwards
  // because device y grows downwards.
  ProjectionMatrix[1] = cE2 * cA;
  ProjectionMatrix[2] = cE2 * sA;
  ProjectionMatrix[3] = sE2;
  ProjectionMatrix[4] = -sA;
  ProjectionMatrix[5] = cA;
  ProjectionMatrix[6] = 0;
  ProjectionMatrix[7] = -sE2 * cA;
  ProjectionMatrix[8] = -sE2 * sA;
  ProjectionMatrix[9] = cE2;
  TPt3D Towards;
  AnglesToVector(Towards, A, E);
  ViewNormal = TPt3D(-Towards.x, -Towards.y, -Towards.z);
  // Without perspective EyePoint and ViewDistance keep their old values; WorldToViewPoint reads
  // them only when Projection is set.
  if (!CurrViewParams.Projection) return;
  const double C = Length(TPt3D(Centroid.x, Centroid.y, Centroid.z));
  ViewDistance = FRoomExists ? 1.4 * C : 1.4;
  // The deepest corner: the one nearest to a point far along the viewing direction.
  double l = 1;
  const int32_t n = CornerCount();
  if (n > 0) {
    const TPt3D Far(ViewNormal.x * 1e6, ViewNormal.y * 1e6, ViewNormal.z * 1e6);
    // Larger than the distance of about 1e6 from Far to a corner of the room, so the first corner
    // examined replaces it.
    double Best = 1e7;
    int32_t Deepest = -1;
    for (int32_t i = 0; i < n; ++i) {
      const TSPt3D& P = Corners[static_cast<std::size_t>(i)];
      const double d = Length(TPt3D(P.x - Far.x, P.y - Far.y, P.z - Far.z));
      if (d < Best) {
        Best = d;
        Deepest = i;
      }
    }
    if (Deepest >= 0) {
      const TSPt3D& P = Corners[static_cast<std::size_t>(Deepest)];
      l = Length(TPt3D(P.x - Centroid.x, P.y - Centroid.y, P.z - Centroid.z));
    }
  }
  // The eye is given relative to Centroid and stands l + ViewDistance in front of it. With l = 5
  // and ViewDistance = 7 it is 12 away, so a corner up to 5 in front of the centre is still at
  // least 7 deep and the division in WorldToViewPoint stays well above zero.
  EyePoint = TPt3D(-ViewNormal.x * (l + ViewDistance), -ViewNormal.y * (l + ViewDistance),
                   -ViewNormal.z * (l + ViewDistance));
}

TSPt3D T_3DView::WorldToViewPoint(const TSPt3D& P) const {
  double dx = static_cast<double>(P.x) - Centroid.x, dy = static_cast<double>(P.y) - Centroid.y,
         dz = static_cast<double>(P.z) - Centroid.z;
  if (CurrViewParams.Projection) {
    const double ex = dx - EyePoint.x, ey = dy - EyePoint.y, ez = dz - EyePoint.z;
    // The divisor is the depth of the point along the viewing direction. The point slides along
    // its ray to the plane at ViewDistance from the eye: at depth 14 with ViewDistance 7, e is 0.5
    // and its sideways offset is halved.
    const double e = ViewDistance / (ex * ViewNormal.x + ey * ViewNormal.y + ez * ViewNormal.z);
    dx = EyePoint.x + e * ex;
    dy = EyePoint.y + e * ey;
    dz = EyePoint.z + e * ez;
  }
  const TMat3D& m = ProjectionMatrix;
  return TSPt3D(static_cast<float>(m[1] * dx + m[2] * dy + m[3] * dz),
                static_cast<float>(m[4] * dx + m[5] * dy + m[6] * dz),
                static_cast<float>(m[7] * dx + m[8] * dy + m[9] * dz));
}

TPlanePoint T_3DView::ViewToPlanePoint(const TSPt3D& V) const {
  // The picture lies in the y and z of view coordinates; x is the depth and is dropped. The
  // translation is added before scaling, so it is in room units: y = 2, translation 1 and scale 50
  // give 150.
  const double s = Scale();
  return {static_cast<float>((static_cast<double>(V.y) + CurrViewParams.Xtranslation) * s),
          static_cast<float>((static_cast<double>(V.z) + CurrViewParams.YTranslation) * s)};
}

TDevicePoint T_3DView::PlaneToDevicePoint(const TPlanePoint& P) const {
  return {RoundDevice(static_cast<double>(P.x) * DeviceScaleFactorX + MiddleOfDeviceBoxX),
          RoundDevice(static_cast<double>(P.y) * DeviceScaleFactorY + MiddleOfDeviceBoxY)};
}

TDevicePoint T_3DView::PlaneToDevicePointScaled(const TPlanePoint& P, double Factor) const {
  // The factor is applied before rounding and so keeps fractions of a pixel: 10.3 with factor 10
  // gives 103, where scaling the rounded value would give 100.
  return {RoundDevice((static_cast<double>(P.x) * DeviceScaleFactorX + MiddleOfDeviceBoxX) * Factor),
          RoundDevice((static_cast<double>(P.y) * DeviceScaleFactorY + MiddleOfDeviceBoxY) * Factor)};
}

TSPt3D T_3DView::AbsoluteToStored(const TPt3D& P) const {
  // The inverse of what CoordinateText does when it adds CubenetLower to show absolute
  // coordinates.
  return TSPt3D(TPt3D(P.x - CubenetLower.x, P.y - CubenetLower.y, P.z - CubenetLower.z));
}

// ---- device mapping ------------------------------------------------------------------------

void T_3DView::SetDeviceAsScreen(int32_t Width, int32_t Height, int32_t DpiX, int32_t DpiY) {
  // Halves go to the even number: a width of 801 gives 400 and one of 803 gives 402. At 96 dots
  // per inch a centimetre becomes 38 pixels.
  MiddleOfDeviceBoxX = static_cast<float>(RoundDevice(Width / 2.0));
  MiddleOfDeviceBoxY = static_cast<float>(RoundDevice(Height / 2.0));
  OneCMInPixelsX = RoundDevice(DpiX / 2.54);
  OneCMInPixelsY = RoundDevice(DpiY / 2.54);
  BlackAndWhiteMapping = false;
  ToPrinter = false;
  DeviceScaleFactorX = DeviceScaleFactorY = 1;
  // The origin for cursor positions in ChangeView and StartDrag. SetDeviceForSnapShot does not
  // touch it, so it goes on describing the window.
  CanvasCenter = {static_cast<int32_t>(MiddleOfDeviceBoxX), static_cast<int32_t>(MiddleOfDeviceBoxY)};
}

void T_3DView::SetDeviceForSnapShot(int32_t ViewWidth) {
  // Scales lengths with the picture: if the snapshot is twice as wide as the view, the factor is
  // 2. A width of 0 counts as 1 to avoid dividing by zero.
  DeviceScaleFactorX = DeviceScaleFactorY =
      static_cast<float>(SnapShotWidth) / static_cast<float>(std::max(1, ViewWidth));
  MiddleOfDeviceBoxX = SnapShotWidth / 2;
  MiddleOfDeviceBoxY = SnapShotHeight / 2;
}

void T_3DView::Resized(int32_t ClientWidth, int32_t ClientHeight) {
  // Later sizes are compared with the first one, not with the previous one, so repeated resizing
  // does not drift. From 800 x 600 to 1600 x 900 the ratios are 2 and 1.5, and the smaller one
  // keeps the picture inside.
  if (WidthWas > 1 && HeightWas > 1)
    ScreenZoomFac =
        FitZoomFac * std::min(static_cast<float>(ClientWidth) / static_cast<float>(WidthWas),
                              static_cast<float>(ClientHeight) / static_cast<float>(HeightWas));
  // A stored size of 1 x 1 means that no usable size has come yet. Sizes up to 200 are passed
  // over, so a tiny size during layout does not become the reference.
  if (WidthWas == 1 && HeightWas == 1 && ClientWidth > 200 && ClientHeight > 200) {
    WidthWas = ClientWidth;
    HeightWas = ClientHeight;
    // The first views' zoom follows the screen's width, not the window's: in a window smaller
    // than the screen the room would be cut off.
    FitZoomFac = FitRoomAtFirstSize ? static_cast<float>(RoomFitFactor(ClientWidth, ClientHeight))
                                    : 1.0f;
    ScreenZoomFac = FitZoomFac;
  }
}

double T_3DView::RoomFitFactor(int32_t Width, int32_t Height) const {
  const int32_t n = CornerCount();
  const double s = Scale();
  if (!FRoomExists || n <= 0 || s <= 0 || Width <= 0 || Height <= 0) return 1;
  // Views the user saved for the room show as they were saved.
  if (FileOfKindExists(TFiles::Pcv, 0)) return 1;
  double X = 0, Y = 0;
  for (int32_t i = 0; i < n; ++i) {
    // Depends on the current view, so its parameters and projection must be set first. Plane
    // coordinates start at the middle of the device, hence the comparison with half its size.
    const TPlanePoint P = WorldToPlanePoint(Corners[static_cast<std::size_t>(i)]);
    X = std::max(X, std::abs(static_cast<double>(P.x)));
    Y = std::max(Y, std::abs(static_cast<double>(P.y)));
  }
  const double Half = 0.5;
  // With a width of 800 and a corner at 500, this gives 400 / 500 = 0.8, and the result is 0.9 *
  // 0.8 = 0.72. A direction without extent does not limit the fit.
  const double Fit = std::min(X > 0 ? Half * Width / X : 1.0, Y > 0 ? Half * Height / Y : 1.0);
  // Made smaller only, and then with a margin of 5 % on every side.
  return Fit >= 1 ? 1.0 : 0.9 * Fit;
}

// ---- view operations -----------------------------------------------------------------------

void T_3DView::SetSmallSteps(bool Value) {
  FSmallSteps = Value;
  AngleStep = Value ? 1 : 10;
  // Pixels rather than room units: ChangeView divides the step by the zoom, so a move looks
  // equally large at different zooms.
  TranslateStep = Value ? 5 : 50;
  ZoomStep = Value ? 1.05 : 1.5;
}

void T_3DView::SetProjection(bool Value) {
  // Needed because the zoom is multiplied below: setting the same value twice would enlarge the
  // picture twice. The two factors cancel, so a zoom of 40 goes to 60 and back to 40.
  if (Value == CurrViewParams.Projection) return;
  CurrViewParams.Projection = Value;
  CurrViewParams.ZoomFactor = Value ? CurrViewParams.ZoomFactor * 1.5f
                                    : CurrViewParams.ZoomFactor * 2.0f / 3.0f;
  ViewChanged();
}

void T_3DView::ZoomApprox1To100(int32_t DpiX) {
  CurrViewParams.ZoomFactor = static_cast<float>(RoundDevice(DpiX / 2.54)) * ScreenZoomFac;
  ViewChanged();
}

void T_3DView::ChangeView(TViewOperation Operation, int32_t CursorX, int32_t CursorY) {
  SetSmallSteps(FSmallSteps);
  TViewParams& V = CurrViewParams;
  const double s = Scale();
  // Keeps the point under the cursor in place. It is moved to the centre with the old scale and
  // back with the new one: 100 pixels off centre, going from scale 50 to 75, the translation
  // changes by -2 + 1.33. At a limit the scale stays the same and the two moves cancel.
  const auto Zoom = [&](bool In) {
    const double cx = CursorX - CanvasCenter.X, cy = CursorY - CanvasCenter.Y;
    V.Xtranslation = static_cast<float>(V.Xtranslation - cx / Scale());
    V.YTranslation = static_cast<float>(V.YTranslation - cy / Scale());
    ViewChanged();
    const bool AtLimit = In ? s >= MaxZoom : MinZoom >= s;
    if (AtLimit)
      SignalBeep("Zoom limit");
    else
      V.ZoomFactor = static_cast<float>(In ? V.ZoomFactor * ZoomStep : V.ZoomFactor / ZoomStep);
    ViewChanged();
    V.Xtranslation = static_cast<float>(V.Xtranslation + cx / Scale());
    V.YTranslation = static_cast<float>(V.YTranslation + cy / Scale());
  };
  // A step that would reach the limit is refused as a whole, with a beep, and not shortened to
  // fit.
  const auto MoveDown = [&](float& T) {  // towards -MaxTransLate
    if (T - TranslateStep / s <= -MaxTransLate)
      SignalBeep("Move limit");
    else
      T = static_cast<float>(T - TranslateStep / V.ZoomFactor);
  };
  const auto MoveUp = [&](float& T) {
    if (!(MaxTransLate > T + TranslateStep / s))
      SignalBeep("Move limit");
    else
      T = static_cast<float>(T + TranslateStep / V.ZoomFactor);
  };
  switch (Operation) {
    case TViewOperation::cvMoveLeft: MoveDown(V.Xtranslation); break;
    case TViewOperation::cvMoveRight: MoveUp(V.Xtranslation); break;
    case TViewOperation::cvMoveUp: MoveDown(V.YTranslation); break;
    case TViewOperation::cvMoveDown: MoveUp(V.YTranslation); break;
    case TViewOperation::cvRotateLeft:
      V.ViewAzimuth += AngleStep;
      // Keeps the azimuth from -180 to 180: 175 + 10 = 185 becomes -175. One correction is enough
      // because a step is at most 10 degrees.
      if (V.ViewAzimuth > 180) V.ViewAzimuth -= 360;
      break;
    case TViewOperation::cvRotateRight:
      V.ViewAzimuth -= AngleStep;
      if (V.ViewAzimuth < -180) V.ViewAzimuth += 360;
      break;
    case TViewOperation::cvRotateDown:
      V.ViewElevation -= AngleStep;
      // Elevation stops at straight down or up instead of wrapping round, so the picture never
      // turns over; 85 + 10 ends at 90 with a beep.
      if (V.ViewElevation < -90) {
        V.ViewElevation = -90;
        SignalBeep("Min. elevation");
      }
      break;
    case TViewOperation::cvRotateUp:
      V.ViewElevation += AngleStep;
      if (V.ViewElevation > 90) {
        V.ViewElevation = 90;
        SignalBeep("Max. elevation");
      }
      break;
    case TViewOperation::cvZoomIn: Zoom(true); break;
    case TViewOperation::cvZoomOut: Zoom(false); break;
    case TViewOperation::cvNextView: Views().GetNextView(CurrViewNo, V); break;
    case TViewOperation::cvPreviousView: Views().GetPreviousView(CurrViewNo, V); break;
  }
  ViewChanged();
}

// Saves the view as it is when the drag begins. DragTo works from this copy and the total mouse
// movement, so rounding errors do not add up from one move to the next.
void T_3DView::StartDrag(int32_t X, int32_t Y, TShiftState Shift) {
  StartX = X;
  StartY = Y;
  StartViewMouseViewoperation = CurrViewParams;
  StartShift = Shift;
  CenterToStartCursorPos = {X - CanvasCenter.X, Y - CanvasCenter.Y};
}

bool T_3DView::DragTo(int32_t X, int32_t Y, TShiftState Shift, int32_t ScreenWidth,
                      int32_t ScreenHeight) {
  // Pressing or releasing a button or key during a drag starts a new one from here. Otherwise the
  // movement so far would suddenly be applied to another operation.
  if (Shift != StartShift) {
    StartDrag(X, Y, Shift);
    return false;
  }
  if (X == StartX && Y == StartY) return false;
  const TViewParams& S = StartViewMouseViewoperation;
  TViewParams& V = CurrViewParams;
  const double sw = std::max(1, ScreenWidth), sh = std::max(1, ScreenHeight);
  if ((Shift & ssLeft) != 0 && (Shift & ssAlt) == 0) {
    // Half the screen's width turns the room by 360 degrees and half its height tilts it by 90. On
    // a screen 1920 wide, 480 pixels give 480 * 2 / 1920 * 360 = 180 degrees.
    V.ViewAzimuth = S.ViewAzimuth - RoundDevice((X - StartX) * 2 / sw * 360);
    V.ViewElevation = S.ViewElevation + RoundDevice((Y - StartY) * 2 / sh * 90);
    if (V.ViewAzimuth > 180) V.ViewAzimuth -= 360;
    if (V.ViewAzimuth < -180) V.ViewAzimuth += 360;
    V.ViewElevation = std::clamp(V.ViewElevation, -90, 90);
  } else if ((Shift & ssLeft) != 0) {
    // Zooming by drag is anchored where the button went down: that point is moved to the centre at
    // the starting zoom and moved back below at the new zoom.
    V.Xtranslation = static_cast<float>(S.Xtranslation -
                                        CenterToStartCursorPos.X / (ScreenZoomFac * S.ZoomFactor));
    V.YTranslation = static_cast<float>(S.YTranslation -
                                        CenterToStartCursorPos.Y / (ScreenZoomFac * S.ZoomFactor));
    ViewChanged();
    // Right and up enlarge, left and down reduce. The two formulas mirror each other: d = 0.5
    // multiplies the zoom by 5.5 and d = -0.5 divides it by 5.5.
    const double d = (X - StartX) / sw - (Y - StartY) / sh;
    double Z = S.ZoomFactor;
    if (d > 1e-5)
      Z = S.ZoomFactor * (1 + 9 * d);
    else if (d < -1e-5)
      Z = S.ZoomFactor / (1 - 9 * d);
    V.ZoomFactor = static_cast<float>(std::clamp(Z, MinZoom, MaxZoom));
    ViewChanged();
    V.Xtranslation = static_cast<float>(V.Xtranslation +
                                        CenterToStartCursorPos.X / (V.ZoomFactor * ScreenZoomFac));
    V.YTranslation = static_cast<float>(V.YTranslation +
                                        CenterToStartCursorPos.Y / (V.ZoomFactor * ScreenZoomFac));
  } else if ((Shift & ssRight) != 0) {
    const double s = Scale();
    // The picture follows the mouse: 100 pixels at scale 50 move it by 2 room units. Beyond the
    // limit the translation is clamped, unlike the refused steps of ChangeView.
    V.Xtranslation =
        static_cast<float>(std::clamp(S.Xtranslation + (X - StartX) / s, -MaxTransLate, MaxTransLate));
    V.YTranslation =
        static_cast<float>(std::clamp(S.YTranslation + (Y - StartY) / s, -MaxTransLate, MaxTransLate));
  } else {
    return false;
  }
  ViewChanged();
  return true;
}

// ---- saved views ---------------------------------------------------------------------------

void T_3DView::UserAddViewParams() { Views().UserAddViewParams(CurrViewParams); }

void T_3DView::UserInsertAsFirstViewParams() {
  Views().UserInsertAsFirstViewParams(CurrViewParams);
}

void T_3DView::UserDeleteViewParams() {
  Views().UserDeleteViewParams(CurrViewParams, CurrViewNo);
  // Steps back one place, at the lowest to -1, before asking for the next view, because an entry
  // has just been taken out of the list.
  if (CurrViewNo >= 0) --CurrViewNo;
  Views().GetNextView(CurrViewNo, CurrViewParams);
  ViewChanged();
}

void T_3DView::ResetViewList() {
  if (RoomAssigned) {
    std::error_code Ec;
    // The error code keeps remove from throwing, so a file that does not exist or cannot be
    // deleted does not stop the reset. It goes before Init, which sets the list up anew.
    std::filesystem::remove(RoomFileNameOfKind(TFiles::Pcv, 0), Ec);
  }
  Views().Init(RoomAssigned);
  SetLimitsAndFirstView();
  ViewChanged();
}

// ---- shown surfaces and corners -------------------------------------------------------------

void T_3DView::SetShowCoords(bool Value) {
  // Setting the value it already has leaves a ruler measurement in progress alone; a real change
  // drops it together with BluePointNo.
  if (Value == FShowCoords) return;
  BluePointNo = -1;
  FShowCoords = Value;
  BuildActivePointList();
  isKeyBoard_R_Clicked = false;
  isFirstPointOfRulerSelected = false;
}

void T_3DView::SetUseLayers(bool Value) {
  FUseLayers = Value;
  BuildActivePointList();
}

void T_3DView::ShowInteriorExteriorMode(bool Interior, bool Exterior) {
  ShowInterior = Interior;
  ShowExterior = Exterior;
  BuildActivePointList();
}

// Must run again whenever one of the display switches changes, as the setters above do. While
// coordinates are hidden the list stays empty and no corner can be picked.
void T_3DView::BuildActivePointList() {
  ActivePointList.clear();
  if (!FShowCoords) return;
  const int32_t n = static_cast<int32_t>(Corners.size());
  ActivePointList.assign(static_cast<std::size_t>(n), true);
  if (FUseLayers) {
    // Starts with everything off and switches on the corners of the active surfaces. A corner
    // shared by several walls is thus shown as soon as one of them is active.
    std::fill(ActivePointList.begin(), ActivePointList.end(), false);
    if (LayerList != nullptr)
      for (const int32_t w : LayerList->ActiveSurfaces)
        if (w >= 0 && static_cast<std::size_t>(w) < WallCornerNumbers.size())
          for (const int32_t c : WallCornerNumbers[static_cast<std::size_t>(w)])
            if (ValidCorner(c)) ActivePointList[static_cast<std::size_t>(c)] = true;
    return;
  }
  // Without computed flags, or with both modes on, nothing is filtered and the corners all stay
  // active.
  if (!InteriorFlagsComputed() || (ShowInterior && ShowExterior)) return;
  for (int32_t c = 0; c < n; ++c) {
    // A corner without an entry counts as 0 and is hidden. One that has both bits is shown in
    // either mode.
    const uint8_t F = static_cast<std::size_t>(c) < CornerInteriorExteriorFlags.size()
                          ? CornerInteriorExteriorFlags[static_cast<std::size_t>(c)]
                          : 0;
    ActivePointList[static_cast<std::size_t>(c)] =
        (ShowInterior && (F & CornerOnInteriorWall) != 0) ||
        (ShowExterior && (F & CornerOnExteriorWall) != 0);
  }
}

namespace {
bool LayerOfWallIsOn(int32_t Wall) {
  if (LayerList == nullptr || SurfaceStringHash == nullptr) return false;
  return LayerList->GetLayerIsOn(SurfaceStringHash->GetSurfaceRecord(Wall).LayerNo);
}
}  // namespace

bool T_3DView::SurfaceIsShown(int32_t Wall) const {
  if (FUseLayers) return LayerOfWallIsOn(Wall);
  if (!InteriorFlagsComputed()) return true;
  return SurfaceIsInterior(Wall) ? ShowInterior : ShowExterior;
}

TColor T_3DView::GetSurfaceColour(int32_t Wall) const {
  if (FUseLayers) {
    if (!LayerOfWallIsOn(Wall)) return clBlack;
    // LayerOfWallIsOn has returned true here, which means that LayerList and SurfaceStringHash are
    // both non-null.
    return LayerList->GetColor(SurfaceStringHash->GetSurfaceRecord(Wall).LayerNo);
  }
  if (InteriorFlagsComputed() && SurfaceIsInterior(Wall)) return GUIColors.InteriorSurface;
  return clBlack;
}

bool T_3DView::SurfaceIsDotted(int32_t Wall) const {
  // The index is checked before WallMaterials is read, and nothing is dotted until the walls all
  // have materials.
  return RoomData != nullptr && RoomData->AllWallsHaveMaterials && Wall >= 0 &&
         static_cast<std::size_t>(Wall) < WallMaterials.size() &&
         WallMaterials[static_cast<std::size_t>(Wall)] == TransparentMaterial;
}

std::string T_3DView::GetDrawMethodString() const {
  std::string S = FUseLayers ? "- Selected layers" : "";
  if (ShowInterior && ShowExterior)
    S += " - Interior/Exterior mode";
  else if (ShowExterior)
    S += " - Exterior mode";
  else if (ShowInterior)
    S += " - Interior mode";
  else
    S += " - Showing no surfaces";
  return S;
}

// ---- picking and read-out ------------------------------------------------------------------

namespace {
template <typename Distance>
int32_t ClosestShownCorner(const T_3DView& View, int32_t X, int32_t Y, Distance Dist) {
  // Returned when no corner is active, so callers must check it against Corners before use. Among
  // equal distances the lowest index wins.
  int32_t Best = 1;
  int64_t BestDist = std::numeric_limits<int64_t>::max();
  const std::size_t n = std::min(View.ActivePointList.size(), Corners.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (!View.ActivePointList[i]) continue;
    const TDevicePoint D = View.WorldToDevicePoint(Corners[i]);
    // Widened to 64 bits before subtracting, since RoundDevice can return the int32_t limits and
    // the difference would then overflow.
    const int64_t d = Dist(static_cast<int64_t>(D.X) - X, static_cast<int64_t>(D.Y) - Y);
    if (d < BestDist) {
      BestDist = d;
      Best = static_cast<int32_t>(i);
    }
  }
  return Best;
}
}  // namespace

int32_t T_3DView::FindClosestPoint(int32_t X, int32_t Y) const {
  // The square root is left out: squared distances have the same order.
  return ClosestShownCorner(*this, X, Y, [](int64_t dx, int64_t dy) { return dx * dx + dy * dy; });
}

int32_t T_3DView::FindClosestPointInfinityNorm(int32_t X, int32_t Y) const {
  // The larger of the two differences decides, so a corner at offset (4, 4) beats one at (5, 0),
  // while FindClosestPoint prefers the second.
  return ClosestShownCorner(*this, X, Y,
                            [](int64_t dx, int64_t dy) { return std::max(std::llabs(dx), std::llabs(dy)); });
}

int32_t UserCornerNumberOf(int32_t Corner) {
  if (UserCornerNumbers != nullptr) {
    try {
      return UserCornerNumbers->GetNumber(Corner);
    } catch (const std::exception&) {
    }
  }
  // One above the limit is how a corner without a user number is reported, also when GetNumber
  // throws; CornerNumberField then writes the internal text.
  return TelvoInternalPointLimit + 1;
}

std::string T_3DView::CornerNumberField(int32_t Corner) const {
  const int32_t User = UserCornerNumberOf(Corner);
  // This text is 15 characters long, the width to which numbers are padded, so the read-out keeps
  // its length as the mouse moves.
  if (User > TelvoInternalPointLimit) return "Internal point ";
  return PadRight(std::to_string(User), 15);
}

namespace {
std::string CoordinateText(const TPt3D& Lower, const TSPt3D& P) {
  return PointToStr(DimensionDecimals(), RoundToUserUnits(P.x + Lower.x),
                    RoundToUserUnits(P.y + Lower.y), RoundToUserUnits(P.z + Lower.z));
}
}  // namespace

std::string T_3DView::FindClosestPointString(int32_t PointNo, int32_t& LengthOfSubString1) const {
  std::string S = "Corner closest to mouse pointer (" + GetLongDimensionUnitName() +
                  "): " + CornerNumberField(PointNo);
  // Marks where the fixed text ends and the coordinates begin. For an invalid corner the text
  // stops here.
  LengthOfSubString1 = static_cast<int32_t>(S.size());
  if (ValidCorner(PointNo))
    S += PadRight(CoordinateText(CubenetLower, Corners[static_cast<std::size_t>(PointNo)]),
                  LongestPointCoordinatesString.size());
  return S;
}

std::string T_3DView::FindClosestPointString(int32_t X, int32_t Y,
                                             int32_t& LengthOfSubString1) const {
  return FindClosestPointString(FindClosestPointInfinityNorm(X, Y), LengthOfSubString1);
}

std::string T_3DView::FindDistanceString(int32_t& LengthOfSubString1, int32_t& LengthOfSubString2,
                                         int32_t& LengthOfSubString3) const {
  std::string S = "Distance between corners " + CornerNumberField(rulerFirstPtNo);
  LengthOfSubString1 = static_cast<int32_t>(S.size());
  const std::string Second = "and " + CornerNumberField(rulerSecondPtNo);
  // Each length covers its own part only, so the second and third parts are found by adding up the
  // lengths before them. The unit at the end belongs to none of the three.
  LengthOfSubString2 = static_cast<int32_t>(Second.size());
  // Stays 0 when either end of the ruler is not a valid corner.
  double Dist = 0;
  if (ValidCorner(rulerFirstPtNo) && ValidCorner(rulerSecondPtNo)) {
    const TSPt3D& A = Corners[static_cast<std::size_t>(rulerFirstPtNo)];
    const TSPt3D& B = Corners[static_cast<std::size_t>(rulerSecondPtNo)];
    Dist = Length(TPt3D(static_cast<double>(A.x) - B.x, static_cast<double>(A.y) - B.y,
                        static_cast<double>(A.z) - B.z));
  }
  const int Dec = DimensionDecimals();
  // Padded to the width of the room's diagonal, so that shorter distances take up the same space.
  const std::string Third =
      "is " + PadRight(FloatToStrFixed(Dec, RoundToUserUnits(Dist)),
                       FloatToStrFixed(Dec, RoundToUserUnits(RoomDiagonalLength)).size());
  LengthOfSubString3 = static_cast<int32_t>(Third.size());
  return S + Second + Third + " " + GetLongDimensionUnitName();
}

void T_3DView::PrepareReadOutTemplates() {
  // Rebuilds the longest coordinate text, to whose width FindClosestPointString pads. It needs
  // CubenetLower, and must be repeated if the corners change.
  LongestPointCoordinatesString.clear();
  for (const TSPt3D& P : Corners) {
    std::string T = CoordinateText(CubenetLower, P);
    if (T.size() > LongestPointCoordinatesString.size()) LongestPointCoordinatesString = std::move(T);
  }
  LongestPointSubString1 =
      "Corner closest to mouse pointer (" + GetLongDimensionUnitName() + "): Internal Telvo ";
  LongestPointSubString2 = LongestPointCoordinatesString;
  LongestDistSubString1 = "Distance between corners Internal Telvo ";
  LongestDistSubString2 = "and Internal Telvo ";
  LongestDistSubString3 = "is " + FloatToStrTrimmed(6, RoundToUserUnits(RoomDiagonalLength));
}

}  // namespace telvo
