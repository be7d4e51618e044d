/*
 * Keeps the eye, gaze, pan and view plane of the OpenGL walk-through and changes them by commands,
 * mouse, saved views and jobs. Inside the room the eye moves and turns on the spot; outside it
 * circles the room centre on a sphere and looks at it. Eye moves end in OnChangeEyePoint, which
 * refuses a step into a wall and, when the eye leaves the room or comes close again, jumps it
 * across the gap and switches the mode through SetViewMode. Leaving may start a turning animation,
 * during which commands and mouse moves are refused until AnimationStep has finished it.
 */
#include "views/WalkThroughCamera.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/MessageDlg.h"
#include "jobs/JobList.h"
#include "room/RoomModel.h"
#include "sources/SourceLists.h"
#include "views/View3D.h"
#include "views/WalkThroughScene.h"

namespace telvo {

namespace {

constexpr double Rad = std::numbers::pi / 180.0;
// Just short of the pole: at 90 degrees the gaze would be parallel to the up vector that
// Projection sets without roll, and the picture would have no defined orientation.
constexpr float MaxElevation = 89.99999f;

// The view plane moves in hundredths: kept on them, so that steps there and back land on the
// minimum again instead of a rounding error beside it.
float ViewPlaneStep(float Factor, int Steps) {
  // From 0.02 one step back gives lround(2) - 1 = 1, so exactly 0.01f, which the comparisons with
  // 0.01f in Command and Projection rely on.
  return static_cast<float>(std::lround(Factor * 100.0f) + Steps) / 100.0f;
}

double Axis(const TPt3D& P, int k) { return k == 0 ? P.x : (k == 1 ? P.y : P.z); }

TPt3D Unit(TPt3D V) {
  NormalizeInPlace(V);
  return V;
}

// Round half to even, to the pixel.
int32_t RoundPx(double V) { return static_cast<int32_t>(std::nearbyint(V)); }

// A point on a face counts as inside. The jumps in OnChangeEyePoint therefore go 0.1 beyond the
// surface they aim at.
bool OutsideBox(const TPt3D& S, const TBOX3D& B) {
  for (int k = 0; k < 3; ++k)
    if (Axis(S, k) < Axis(B.min, k) || Axis(S, k) > Axis(B.max, k)) return true;
  return false;
}

// The rotation by Angle degrees about the unit axis U, row by row.
void AxisRotation(const TPt3D& U, double Angle, double R[9]) {
  const double c = std::cos(Angle * Rad), s = std::sin(Angle * Rad), t = 1 - c;
  R[0] = t * U.x * U.x + c, R[1] = t * U.x * U.y - s * U.z, R[2] = t * U.x * U.z + s * U.y;
  R[3] = t * U.x * U.y + s * U.z, R[4] = t * U.y * U.y + c, R[5] = t * U.y * U.z - s * U.x;
  R[6] = t * U.x * U.z - s * U.y, R[7] = t * U.y * U.z + s * U.x, R[8] = t * U.z * U.z + c;
}

// R is A times B, row by row. It must be another array than A and B, which are still read while R
// is being filled.
void Multiply(const double A[9], const double B[9], double R[9]) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      R[i * 3 + j] = A[i * 3] * B[j] + A[i * 3 + 1] * B[3 + j] + A[i * 3 + 2] * B[6 + j];
}

void AnglesInDegrees(const TPt3D& V, float& Az, float& El) {
  VectorToAngles(V, Az, El);
  Az = static_cast<float>(Az / Rad);
  El = static_cast<float>(El / Rad);
}

}  // namespace

// The unit vector, in room axes, for azimuth A and elevation E in degrees. The camera looks
// against it: with A = 0 and E = 0 this is (1, 0, 0) and the gaze goes along -x. Moving forwards
// therefore subtracts it.
TPt3D ViewDirection(double A, double E) {
  return {std::cos(E * Rad) * std::cos(A * Rad), std::cos(E * Rad) * std::sin(A * Rad),
          std::sin(E * Rad)};
}

// Wraps by whole periods of 2 * B rather than stopping at the limit: with B = 180, an angle of 190
// becomes -170. A B of zero is refused because the loops would make no progress.
float clipAngleToSymmetricInterval(bool Closed, float B, float Angle) {
  if (B <= 0) {
    ShowMessageDlg("TRenderForm3D.clipAngleToSymmetricInterval Error : b <= 0 not suppported",
                   TMsgDlgType::mtError, mbOK);
    return Angle;
  }
  while (Angle > B) Angle -= 2 * B;
  while (Angle < -B) Angle += 2 * B;
  // Keeps the result a hair inside the limits, so that an elevation wrapped with B = 90 does not
  // reach the pole.
  if (Closed) Angle = std::clamp(Angle, -B + 0.00001f, B - 0.00001f);
  return Angle;
}

TWalkThroughCamera::TWalkThroughCamera() {
  // The centre doubles as the half size of the room, so the box in the centred frame runs from
  // minus to plus the centre.
  FCentre = WalkRoomCentre();
  RoomBbox.max = ToGLOrder(FCentre);
  RoomBbox.min = -RoomBbox.max;
  const double Largest = std::max({RoomBbox.max.x, RoomBbox.max.y, RoomBbox.max.z});
  // Two radii keep the eye from flipping between the modes: it leaves to the outer sphere and
  // comes in again at the inner one. With half sizes 5, 4 and 1.5 they are 15 and 7.5.
  jumpOutRadio = 3 * Largest;
  jumpInRadio = 1.5 * Largest;
  nRange = VectorLength(FCentre);
  // Differs from both real modes, so that the first SetViewMode, reached through
  // InitViewParameters, is not skipped as no change.
  FViewMode = TViewMode::UnAssigned;
  InitViewParameters();
  // Has to follow InitViewParameters, which works out the NormalTranslateStep that is copied here.
  SetSmallSteps(false);
}

void TWalkThroughCamera::Changed() const {
  if (FHooks.ViewChanged) FHooks.ViewChanged();
}

void TWalkThroughCamera::ModelRotation(double R[9]) const {
  // The drawing turns about GL y first, then about (cos m, 0, sin m).
  const double m = OpenGLView.ModelRotateLeftRight;
  double R1[9], R2[9];
  AxisRotation({0, 1, 0}, m, R1);
  // The turn about y carries this axis onto GL x, so the tilt acts about the fixed x axis whatever
  // m is. At m = 90 the axis is (0, 0, 1), which R1 takes to (1, 0, 0).
  AxisRotation({std::cos(m * Rad), 0, std::sin(m * Rad)}, OpenGLView.ModelRotateUpDown, R2);
  Multiply(R1, R2, R);
}

// Turns a point of the centred room frame back by the model rotation. The box tests can then use
// the upright RoomBbox instead of a turned box.
TPt3D TWalkThroughCamera::ToModelFrame(const TPt3D& P) const {
  const TPt3D G = ToGLOrder(P);
  double R[9];
  ModelRotation(R);
  // The inverse of a rotation is its transpose.
  return {R[0] * G.x + R[3] * G.y + R[6] * G.z, R[1] * G.x + R[4] * G.y + R[7] * G.z,
          R[2] * G.x + R[5] * G.y + R[8] * G.z};
}

void TWalkThroughCamera::InitViewParameters() {
  // A tenth of the smallest half size: 0.15 for half sizes 5, 4 and 1.5.
  NormalTranslateStep = static_cast<float>(std::min({FCentre.x, FCentre.y, FCentre.z}) / 10);
  ViewPlaneFactor = 0.01f;
  CurrViewNo = -1;
  if (OpenGLViewList != nullptr)
    OpenGLViewList->GetNextView(CurrViewNo, OpenGLView);
  else {
    OpenGLView = TOpenGLView{};
    OpenGLView.PerspectiveAngle = 70;
  }
  ApplyView();
}

void TWalkThroughCamera::ApplyView() {
  // Sets the flags for the new eye before OnChangeEyePoint copies them as the old ones. Old and
  // new then agree, and a loaded view does not set off a jump between inside and outside.
  isEyePointOutsideRoomBbox = IsEyeOutsideRoomBox();
  OnChangeEyePoint(OpenGLView.Eye);
  // The view may bring another model rotation, so the walls are prepared again before the
  // collision state is read anew. A view that starts in a wall is thereby marked as colliding and
  // can be walked out of.
  BuildCollisionGeometry();
  if (FCollisionDetection) CollisionDetected = CameraManCollides();
  SetViewMode(isEyePointOutsideRoomBbox ? TViewMode::OutsideModel : TViewMode::InsideModel);
}

void TWalkThroughCamera::SetSmallSteps(bool Value) {
  FSmallSteps = Value;
  AngleStep = Value ? 1.0f : 5.0f;
  TranslateStep = Value ? NormalTranslateStep / 10 : NormalTranslateStep;
}

// Reads OpenGLView.Eye, which must be up to date, and sets the two sphere flags on the way; the
// box result is left to the caller to store. The spheres lie around the origin, so the model
// rotation matters for the box alone.
bool TWalkThroughCamera::IsEyeOutsideRoomBox() {
  const TPt3D& E = OpenGLView.Eye;
  const float Length = static_cast<float>(VectorLength(E));
  isEyePointOutsideJumpOutSphere = Length > jumpOutRadio;
  isEyePointOutsideJumpInSphere = Length > jumpInRadio;
  return OutsideBox(ToModelFrame(E), RoomBbox);
}

// Solves |P + t * Dir| = R. From outside it takes the nearer hit, from inside the one ahead. For P
// 20 from the centre, heading for it, and R = 7.5: b = -40, c = 343.75, Root = 15, t = 12.5. A
// line that misses the sphere gives NaN.
double TWalkThroughCamera::DistanceToSphere(const TPt3D& P, const TPt3D& Dir, double R) const {
  const double a = DotProduct(Dir, Dir), b = 2 * DotProduct(P, Dir), c = DotProduct(P, P) - R * R;
  const double Root = std::sqrt(static_cast<float>(b * b - 4 * a * c));
  return c >= 0 ? (-b - Root) / (2 * a) : (Root - b) / (2 * a);
}

double TWalkThroughCamera::DistanceToRoomBox(const TPt3D& P, const TPt3D& Dir) const {
  const TPt3D S = ToModelFrame(P);
  // The direction is the difference of two transformed points, so it undergoes the same axis
  // change and rotation as the position.
  const TPt3D u = Unit(ToModelFrame(P + Dir) - S);
  constexpr double Inf = std::numeric_limits<double>::infinity();
  if (OutsideBox(S, RoomBbox)) {
    double Entry = -Inf;
    for (int k = 0; k < 3; ++k) {
      const double uk = Axis(u, k);
      const double t1 = uk == 0 ? -Inf : (Axis(RoomBbox.max, k) - Axis(S, k)) / uk;
      const double t2 = uk == 0 ? Inf : (Axis(RoomBbox.min, k) - Axis(S, k)) / uk;
      // The ray is within the box once it has passed the nearer plane of each axis, so the latest
      // of these counts. With x = 8, a half size of 5 and direction -1, the planes lie at 3 and
      // 13, and 3 is taken. An axis the ray does not move along adds no limit.
      Entry = std::max(Entry, std::min(t1, t2));
    }
    return Entry;
  }
  double Exit = Inf;
  for (int k = 0; k < 3; ++k) {
    const double uk = Axis(u, k);
    if (uk == 0) continue;
    // From inside, the first plane reached ahead is the exit.
    Exit = std::min(Exit, ((uk > 0 ? Axis(RoomBbox.max, k) : Axis(RoomBbox.min, k)) - Axis(S, k)) / uk);
  }
  return Exit;
}

void TWalkThroughCamera::UpdateClipPlanes() {
  const TPt3D D = ViewDirection(OpenGLView.RotateLeftRight, OpenGLView.RotateUpDown);
  const TPt3D E = ToModelFrame(FEyePoint);
  const TPt3D u = Unit(ToModelFrame(FEyePoint - D) - E);
  const bool Outside = OutsideBox(E, RoomBbox);
  double Min = std::numeric_limits<double>::max(), Max = -std::numeric_limits<double>::infinity();
  for (int c = 0; c < 8; ++c) {
    const TPt3D K((c & 1) ? RoomBbox.max.x : RoomBbox.min.x, (c & 2) ? RoomBbox.max.y : RoomBbox.min.y,
                  (c & 4) ? RoomBbox.max.z : RoomBbox.min.z);
    const double Along = DotProduct(K - E, u);
    // With the eye in the room, corners behind it must not stretch the far distance, so they count
    // as minus infinity. Min is then of no use, and the near distance is set to 0 below.
    const double d = !Outside && Along < 0 ? -std::numeric_limits<double>::infinity() : std::fabs(Along);
    Min = std::min(Min, d);
    Max = std::max(Max, d);
  }
  ClipPlaneMinDist = Outside ? Min : 0;
  ClipPlaneMaxDist = Max;
}

TWalkProjection TWalkThroughCamera::Projection(int Width, int Height) {
  Width = std::max(Width, 1);
  Height = std::max(Height, 1);
  TWalkProjection P;
  // The pan as a share of half the window: 100 pixels in a width of 800 give 0.25.
  P.PanX = 2.0 * XTranslation / Width;
  P.PanY = 2.0 * YTranslation / Height;
  if (ViewPlaneFactor > 0.01f) {
    UpdateClipPlanes();
    // Above its minimum the view plane cuts between the nearest and the farthest corner along the
    // gaze: distances 0 and 12 with a factor of 0.25 put it at 3. At the minimum it depends on the
    // room size alone, not on the eye.
    P.Near = ClipPlaneMinDist + (ClipPlaneMaxDist - ClipPlaneMinDist) * ViewPlaneFactor;
  } else {
    P.Near = ViewPlaneFactor * nRange;
  }
  P.FovY = OpenGLView.PerspectiveAngle;
  P.Aspect = static_cast<double>(Width) / Height;
  const TPt3D D = ViewDirection(OpenGLView.RotateLeftRight, OpenGLView.RotateUpDown);
  P.Eye = ToGLOrder(OpenGLView.Eye);
  P.Centre = ToGLOrder(OpenGLView.Eye - D);
  const double r = OpenGLView.RotationAngle * Rad;
  P.Up = {std::sin(r), std::cos(r), 0};
  P.ModelRotateLeftRight = OpenGLView.ModelRotateLeftRight;
  P.ModelRotateUpDown = OpenGLView.ModelRotateUpDown;
  const double m = OpenGLView.ModelRotateLeftRight * Rad;
  P.RotateUpDownAxis = {std::cos(m), 0, std::sin(m)};
  isEyePointOutsideRoomBbox = IsEyeOutsideRoomBox();
  return P;
}

void TWalkThroughCamera::OnChangeEyePoint(const TPt3D& P) {
  // The old position and flags have to be kept before anything is overwritten: the comparison of
  // old and new further down decides on a jump, and a blocked step returns to them.
  OldEyePoint = FEyePoint;
  isOldEyePointOutsideRoomBbox = isEyePointOutsideRoomBbox;
  isOldEyePointOutsideJumpInSphere = isEyePointOutsideJumpInSphere;
  isOldEyePointOutsideJumpOutSphere = isEyePointOutsideJumpOutSphere;
  FEyePoint = P;
  if (FCollisionDetection) {
    // An eye already in a wall may move on, or it could never get out; as soon as it is free,
    // walls block again. From a free position a colliding step is undone and OpenGLView.Eye keeps
    // its value.
    if (CollisionDetected) {
      CollisionDetected = CameraManCollides();
    } else if (CameraManCollides()) {
      FEyePoint = OldEyePoint;
      CollisionDetected = false;
      return;
    }
  }
  OpenGLView.Eye = FEyePoint;
  isEyePointOutsideRoomBbox = IsEyeOutsideRoomBox();
  if (!isOldEyePointOutsideRoomBbox && isEyePointOutsideRoomBbox) {
    const TPt3D u = Unit(FEyePoint - OldEyePoint);
    const double t = DistanceToSphere(OldEyePoint, u, jumpOutRadio);
    // On leaving the room the eye goes straight on to the outer sphere and 0.1 beyond: from 4
    // along x with a radius of 15, t is 11 and the eye lands at 15.1.
    FEyePoint = OldEyePoint + u * t + 0.1 * u;
    OpenGLView.Eye = FEyePoint;
    isEyePointOutsideRoomBbox = IsEyeOutsideRoomBox();
    // Comes after the eye has its final place, because SetViewMode takes the orbit radius and
    // angles from FEyePoint.
    SetViewMode(TViewMode::OutsideModel);
  } else if (!isEyePointOutsideJumpInSphere && isOldEyePointOutsideJumpInSphere) {
    const TPt3D u = Unit(FEyePoint - OldEyePoint);
    const double t = DistanceToRoomBox(OldEyePoint, u);
    // Crossing the inner sphere inwards, the eye continues in its direction of movement to the
    // room box and 0.1 into it. The direction need not hit the box, hence the test that follows.
    FEyePoint = OldEyePoint + u * t + 0.1 * u;
    OpenGLView.Eye = FEyePoint;
    isEyePointOutsideRoomBbox = IsEyeOutsideRoomBox();
    if (isEyePointOutsideRoomBbox)
      ShowMessageDlg("TRenderForm3D.OnChangeEyePoint Warning : EyePoint outSide RoomBbox after JumpIn",
                     TMsgDlgType::mtWarning, mbOK);
    SetViewMode(TViewMode::InsideModel);
  }
}

void TWalkThroughCamera::SetViewMode(TViewMode Mode) {
  // Collision detection is thus not suspended or resumed a second time when the mode stays the
  // same.
  if (Mode == FViewMode) return;
  XTranslation = 0;
  YTranslation = 0;
  FViewMode = Mode;
  if (Mode == TViewMode::InsideModel) {
    ResumeCollisionDetection();
    return;
  }
  if (Mode != TViewMode::OutsideModel) return;
  EyePointRadio = VectorLength(FEyePoint);
  float Az = 0, El = 0;
  // The angles describe the direction from the eye to the centre; Orbit relies on this. An eye at
  // (0, 10, 0) gets a gaze azimuth a1 of 90, and looking against that direction shows the centre.
  if (EyePointRadio > 0) AnglesInDegrees(-FEyePoint / EyePointRadio, Az, El);
  EyePointElevation = std::clamp(El, -MaxElevation, MaxElevation);
  EyePointAzimuth = Az;
  SuspendCollisionDetection();
  const float a1 = clipAngleToSymmetricInterval(false, 180, Az + 180);
  const float e1 = -El;
  const float a0 = clipAngleToSymmetricInterval(false, 180, OpenGLView.RotateLeftRight);
  const float Diff = std::fabs(a1 - a0);
  const float t = e1 - OpenGLView.RotateUpDown;
  // A difference above 359 is really less than one degree across the wrap, so it needs no
  // animation either.
  if (isVideoInUse && ((Diff > 1 && Diff < 359) || std::fabs(t) > 1)) {
    // The short way round.
    float m = a1 - a0;
    // From -170 to 170 the plain difference is 340; it becomes -20, done in two steps of -10. A
    // step turns at most 10 degrees in either angle.
    if (Diff > 180) m = m > 0 ? m - 360 : m + 360;
    const int n = static_cast<int>(std::ceil(std::max(std::fabs(m), std::fabs(t)) / 10));
    if (n > 0) {
      FAnimationSteps = n;
      FAnimationDA = m / static_cast<float>(n);
      FAnimationDE = t / static_cast<float>(n);
      isVideoOn = true;
      return;  // the window steps the animation, then FinishViewMode
    }
  }
  FinishViewMode();
}

bool TWalkThroughCamera::AnimationStep() {
  if (!isVideoOn) return false;
  OpenGLView.RotateLeftRight =
      clipAngleToSymmetricInterval(false, 180, OpenGLView.RotateLeftRight + FAnimationDA);
  OpenGLView.RotateUpDown = clipAngleToSymmetricInterval(true, 90, OpenGLView.RotateUpDown + FAnimationDE);
  // The last step ends in FinishViewMode, which sets the target angles directly, so rounding in
  // the summed steps does not remain. The result tells the caller whether to go on stepping.
  if (--FAnimationSteps <= 0) {
    isVideoOn = false;
    FinishViewMode();
  }
  Changed();
  return isVideoOn;
}

void TWalkThroughCamera::FinishViewMode() {
  // The camera looks at the centre.
  OpenGLView.RotateLeftRight = static_cast<float>(EyePointAzimuth + 180);
  OpenGLView.RotateUpDown = static_cast<float>(-EyePointElevation);
  // A drag still going on continues from the new angles and pan, not from those before the mode
  // change.
  DragStart(StartX, StartY, StartShift);
}

// Puts the eye back on its sphere after a change of angle. The minus sign is there because the
// angles point from the eye to the centre. EyePointRadio must be current.
void TWalkThroughCamera::Orbit() {
  OnChangeEyePoint(-EyePointRadio * ViewDirection(EyePointAzimuth, EyePointElevation));
}

void TWalkThroughCamera::MoveEye(const TPt3D& d) {
  if (FCollisionDetection && FViewMode == TViewMode::InsideModel)
    MoveEyeBy(OpenGLView.Eye, d);
  else
    OnChangeEyePoint(OpenGLView.Eye + d);
}

// Splits a long move so that the camera box cannot leap over a thin wall. r is the move measured
// in box sizes: 1.5 along x is 2.5 widths, so n = 5 steps of 0.3, half a width each.
void TWalkThroughCamera::MoveEyeBy(const TPt3D& S, const TPt3D& d) {
  const double r = std::max({std::fabs(d.x) * CameraManAabbInvDx, std::fabs(d.y) * CameraManAabbInvDx,
                             std::fabs(d.z) * CameraManAabbInvDz});
  if (r <= 1) {
    OnChangeEyePoint(S + d);
    return;
  }
  const int n = static_cast<int>(std::ceil(2 * r));
  const TPt3D Step = d / static_cast<double>(n);
  OnChangeEyePoint(S + Step);
  // Continues from FEyePoint because a step may have been blocked or have jumped; S may also refer
  // to OpenGLView.Eye, which the first step has already changed.
  for (int i = 1; i < n; ++i) OnChangeEyePoint(FEyePoint + Step);
}

// Returns false just while the animation runs; a command that stops at a limit still returns true
// and redraws. Before a mode is assigned, the inside rules apply.
bool TWalkThroughCamera::Command(TWalkCommand Cmd) {
  if (isVideoOn) return false;
  TOpenGLView& V = OpenGLView;
  const double a = V.RotateLeftRight, e = V.RotateUpDown, s = TranslateStep, k = AngleStep;
  const TPt3D D = ViewDirection(a, e);
  const bool Inside = FViewMode != TViewMode::OutsideModel;
  const auto ShrinkPan = [](int32_t& T, double f) {
    T -= (T > 0 ? 1 : (T < 0 ? -1 : 0)) * RoundPx(std::abs(T) * f);
  };
  switch (Cmd) {
    case TWalkCommand::MoveForwards:
      if (!Inside) {
        const double g = DistanceToSphere(FEyePoint, -D, jumpInRadio);
        // Fades the pan out on the way in, so that the picture is centred at the inner sphere:
        // with g = 10, s = 1 and a pan of 100 it becomes 90, and 80 at the next step. A NaN
        // distance fails this test and leaves the pan alone.
        if (g >= s) {
          ShrinkPan(XTranslation, s / g);
          ShrinkPan(YTranslation, s / g);
        }
        // The radius must follow the eye, since Orbit later computes the eye from it.
        EyePointRadio -= s;
      }
      MoveEye(-s * D);
      break;
    case TWalkCommand::MoveBackwards:
      if (!Inside) EyePointRadio += s;
      MoveEye(s * D);
      break;
    case TWalkCommand::Left:
      if (Inside) MoveEye(-s * ViewDirection(a + 90, e));
      else XTranslation -= RoundPx(s);
      break;
    case TWalkCommand::Right:
      if (Inside) MoveEye(-s * ViewDirection(a - 90, e));
      else XTranslation += RoundPx(s);
      break;
    case TWalkCommand::Up:
      // Upwards at right angles to the gaze: vertical when e is 0, tilted along with the gaze
      // otherwise.
      if (Inside) MoveEye(s * ViewDirection(a, e + 90));
      else YTranslation += RoundPx(s);
      break;
    case TWalkCommand::Down:
      if (Inside) MoveEye(-s * ViewDirection(a, e + 90));
      else YTranslation -= RoundPx(s);
      break;
    case TWalkCommand::RotateLeft:
    case TWalkCommand::RotateModelLeft:
      if (Inside) {
        V.RotateLeftRight = static_cast<float>(a + k);
      } else {
        // Azimuth first, then the opposite gaze, then Orbit: this order keeps the room centre in
        // view while the eye circles.
        EyePointAzimuth = clipAngleToSymmetricInterval(false, 180, static_cast<float>(EyePointAzimuth + k));
        V.RotateLeftRight = clipAngleToSymmetricInterval(false, 180, static_cast<float>(EyePointAzimuth + 180));
        Orbit();
      }
      break;
    case TWalkCommand::RotateRight:
    case TWalkCommand::RotateModelRight:
      if (Inside) {
        V.RotateLeftRight = static_cast<float>(a - k);
      } else {
        EyePointAzimuth = clipAngleToSymmetricInterval(false, 180, static_cast<float>(EyePointAzimuth - k));
        V.RotateLeftRight = clipAngleToSymmetricInterval(false, 180, static_cast<float>(EyePointAzimuth + 180));
        Orbit();
      }
      break;
    case TWalkCommand::RotateUp:
    case TWalkCommand::RotateModelUp:
      if (Inside) {
        // Undoes the small offset of the limit, so that steps away from it give 85 and 80 instead
        // of 84.99999 and 79.99999.
        if (std::fabs(V.RotateUpDown - 90) < 0.000015f) V.RotateUpDown = 90;
        V.RotateUpDown -= static_cast<float>(k);
        if (V.RotateUpDown <= -90) {
          V.RotateUpDown = -MaxElevation;
          SignalBeep("Max. elevation!");
        }
      } else {
        EyePointElevation -= k;
        if (EyePointElevation < -MaxElevation) {
          EyePointElevation = -MaxElevation;
          SignalBeep("Max. rotation!");
        }
        V.RotateUpDown = static_cast<float>(-EyePointElevation);
        Orbit();
      }
      break;
    case TWalkCommand::RotateDown:
    case TWalkCommand::RotateModelDown:
      if (Inside) {
        if (std::fabs(V.RotateUpDown + 90) < 0.000015f) V.RotateUpDown = -90;
        V.RotateUpDown += static_cast<float>(k);
        if (V.RotateUpDown >= 90) {
          V.RotateUpDown = MaxElevation;
          SignalBeep("Min. elevation!");
        }
      } else {
        EyePointElevation += k;
        if (EyePointElevation > MaxElevation) {
          EyePointElevation = MaxElevation;
          SignalBeep("Min. rotation");
        }
        V.RotateUpDown = static_cast<float>(-EyePointElevation);
        Orbit();
      }
      break;
    case TWalkCommand::ZoomIn:
      V.PerspectiveAngle -= static_cast<float>(k);
      // A narrower angle magnifies. The range of 10 to 90 degrees is the same as for the mouse
      // zoom.
      if (V.PerspectiveAngle < 10) {
        V.PerspectiveAngle = 10;
        SignalBeep("Max. Zoom limit!");
      }
      break;
    case TWalkCommand::ZoomOut:
      V.PerspectiveAngle += static_cast<float>(k);
      if (V.PerspectiveAngle > 90) {
        V.PerspectiveAngle = 90;
        SignalBeep("Min. zoom limit!");
      }
      break;
    case TWalkCommand::MoveViewPlaneForward:
      ViewPlaneFactor = ViewPlaneStep(ViewPlaneFactor, 1);
      if (ViewPlaneFactor > 0.95f) {
        ViewPlaneFactor = 0.95f;
        SignalBeep("Max. view plane distance!");
      }
      // A view plane moved forward cuts walls away, so they no longer stop the eye. The condition
      // keeps a second step from storing the already switched-off state in WasCollisionDetection.
      if (FCollisionItemEnabled) SuspendCollisionDetection();
      break;
    case TWalkCommand::MoveViewPlaneBackwards:
      ViewPlaneFactor = ViewPlaneStep(ViewPlaneFactor, -1);
      if (ViewPlaneFactor < 0.01f) {
        ViewPlaneFactor = 0.01f;
        SignalBeep("Min. view plane distance!");
      }
      // Back at its minimum the view plane no longer hides the walls: collision detection comes
      // back as soon as it gets there, not only after a further step below.
      if (ViewPlaneFactor <= 0.01f && !FCollisionItemEnabled) ResumeCollisionDetection();
      break;
  }
  Changed();
  return true;
}

// ---- mouse ----------------------------------------------------------------------------------

void TWalkThroughCamera::DragStart(int X, int Y, uint8_t Shift) {
  StartX = X;
  StartY = Y;
  StartShift = Shift;
  // Mouse moves are computed from this snapshot and not from the previous event, so rounding does
  // not add up during a drag.
  StartViewMouseViewoperation = OpenGLView;
  OldXTranslation = XTranslation;
  OldYTranslation = YTranslation;
  StartEyePointAzimuth = static_cast<float>(EyePointAzimuth);
  StartEyePointElevation = static_cast<float>(EyePointElevation);
}

void TWalkThroughCamera::MouseDown(int X, int Y, uint8_t Shift) { DragStart(X, Y, Shift); }

bool TWalkThroughCamera::MouseMove(int X, int Y, uint8_t Shift, int W, int H) {
  if (isVideoOn) return false;
  // Pressing or releasing a key or button in mid-drag starts a new drag here, so the movement so
  // far is not reinterpreted as another operation.
  if (Shift != StartShift) DragStart(X, Y, Shift);
  if (X == StartX && Y == StartY) return false;
  W = std::max(W, 1);
  H = std::max(H, 1);
  TOpenGLView& V = OpenGLView;
  const TOpenGLView& S = StartViewMouseViewoperation;
  const bool Inside = FViewMode != TViewMode::OutsideModel;
  if ((Shift & ssLeft) != 0) {
    if ((Shift & ssAlt) != 0) {
      const double u = static_cast<double>(X - StartX) / W - static_cast<double>(Y - StartY) / H;
      // The two branches mirror each other: a u of 1 divides the angle by 10, a u of -1 multiplies
      // it by 10, before the clamp. From 60 degrees, u = 0.1 gives about 31.6.
      if (u > 0.00001) V.PerspectiveAngle = static_cast<float>(S.PerspectiveAngle / (9 * u + 1));
      else if (u < -0.00001) V.PerspectiveAngle = static_cast<float>(S.PerspectiveAngle * (1 - 9 * u));
      V.PerspectiveAngle = std::clamp(V.PerspectiveAngle, 10.0f, 90.0f);
    } else {
      const double dX = 2.0 * (X - StartX), dY = 2.0 * (Y - StartY);
      if (Inside) {
        // Half the window width is a full turn: 100 pixels of 800 give dX = 200 and 90 degrees.
        // The change is rounded to whole degrees.
        V.RotateLeftRight = static_cast<float>(S.RotateLeftRight - RoundPx(360 * dX / W));
        V.RotateUpDown = std::clamp(static_cast<float>(RoundPx(90 * dY / H) + S.RotateUpDown), -MaxElevation,
                                    MaxElevation);
      } else {
        EyePointAzimuth = clipAngleToSymmetricInterval(
            false, 180, static_cast<float>(StartEyePointAzimuth - RoundPx(360 * dX / W)));
        V.RotateLeftRight = clipAngleToSymmetricInterval(false, 180, static_cast<float>(EyePointAzimuth + 180));
        EyePointElevation = std::clamp(static_cast<double>(StartEyePointElevation - RoundPx(90 * dY / H)),
                                       -static_cast<double>(MaxElevation), static_cast<double>(MaxElevation));
        V.RotateUpDown = static_cast<float>(-EyePointElevation);
        Orbit();
      }
    }
    Changed();
    return true;
  }
  if ((Shift & ssRight) == 0) return false;
  // Dragging over the whole window height moves the eye by half the room diagonal: with 6 and a
  // height of 600, 100 pixels are 1.
  const double Half = RoomData != nullptr ? RoomData->RoomDiagonal / 2.0 : nRange;
  const double a = S.RotateLeftRight, e = S.RotateUpDown;
  TPt3D d{};
  if ((Shift & ssAlt) != 0) {
    d = (Y - StartY) * Half / H * ViewDirection(a, e);
  } else if (!Inside) {
    // Outside, the right button shifts the picture in pixels and leaves the eye alone. Y is
    // reversed because window coordinates grow downwards.
    XTranslation = X + OldXTranslation - StartX;
    YTranslation = OldYTranslation + StartY - Y;
    Changed();
    return true;
  } else {
    d = (Y - StartY) * Half / H * ViewDirection(a, e + 90) - (X - StartX) * Half / H * ViewDirection(a + 90, e);
  }
  if (FCollisionDetection) {
    // A wall may have stopped the eye short of the mouse, so the drag starts afresh from where the
    // eye really is. Otherwise the next event would again start from the old position with the
    // full distance.
    MoveEyeBy(S.Eye, d);
    DragStart(X, Y, Shift);
  } else {
    OnChangeEyePoint(S.Eye + d);
  }
  Changed();
  return true;
}

// The size of Delta does not matter: one event is one step, and 0 zooms in.
void TWalkThroughCamera::Wheel(int Delta) { Command(Delta < 0 ? TWalkCommand::ZoomOut : TWalkCommand::ZoomIn); }

// ---- saved views ------------------------------------------------------------------------------

void TWalkThroughCamera::GetNextView() {
  if (isVideoOn) return;
  if (OpenGLViewList != nullptr) OpenGLViewList->GetNextView(CurrViewNo, OpenGLView);
  ApplyView();
  Changed();
}

void TWalkThroughCamera::GetPreviousView() {
  if (isVideoOn) return;
  if (OpenGLViewList != nullptr) OpenGLViewList->GetPreviousView(CurrViewNo, OpenGLView);
  ApplyView();
  Changed();
}

void TWalkThroughCamera::AddViewToList() {
  if (isVideoOn || OpenGLViewList == nullptr) return;
  OpenGLViewList->UserAddViewParams(OpenGLView);
}

void TWalkThroughCamera::DeleteView() {
  if (isVideoOn || OpenGLViewList == nullptr) return;
  OpenGLViewList->UserDeleteViewParams(OpenGLView, CurrViewNo);
  // The number does not go below -1, the value InitViewParameters starts from.
  if (CurrViewNo >= 0) --CurrViewNo;
  GetNextView();
}

void TWalkThroughCamera::ResetViewList() {
  if (isVideoOn) return;
  if (OpenGLViewList != nullptr) OpenGLViewList->Init();
  InitViewParameters();
  Changed();
}

void TWalkThroughCamera::SetDefaultView() {
  if (isVideoOn) return;
  if (JobNoDisplayed < 1) {
    InitViewParameters();
    Changed();
  } else {
    SetJobNo(JobNoDisplayed, false);
  }
}

// ---- jobs and items -------------------------------------------------------------------------

std::string TWalkThroughCamera::JobCaption() const {
  if (JobNoDisplayed < 0) return "3D OpenGL ";
  if (JobNoDisplayed == 0) return "3D OpenGL  - All sources and receiver displayed";
  return "3D OpenGL Job " + std::to_string(JobNoDisplayed);
}

void TWalkThroughCamera::SetJobNo(int32_t AJobNo, bool HorizontalView) {
  JobNoDisplayed = AJobNo;
  // A negative number means no job: the caption changes through the hook, the camera stays.
  if (AJobNo < 0) {
    if (FHooks.JobChanged) FHooks.JobChanged();
    return;
  }
  const bool Job = AJobNo > 0 && AJobNo <= MaxJobs && JobList != nullptr;
  TPt3D P = C();
  if (Job && ReceiverList != nullptr) {
    const int i = ReceiverList->GetItemNo(JobList->GetPointReceiverNumb(AJobNo));
    if (i >= 0 && ReceiverList->Receiver(i) != nullptr) P = ReceiverList->Receiver(i)->GetDrawInfo().RelPosition;
  }
  TPt3D V{1, 0, 0};
  const int32_t Towards = Job ? JobList->GetReceiverTowardsNumb(AJobNo) : 0;
  if (Towards >= 1 && SourceList != nullptr) {
    TAbstractSourceObj* S = SourceList->Source(SourceList->GetItemNo(Towards));
    bool Found = false;
    TPt3D Sp;
    // The kinds are tried in turn. A null S fails every cast, so Found stays false and the default
    // direction remains.
    if (auto* Point = dynamic_cast<TPointSourceObj*>(S)) {
      Sp = Point->GetDrawInfo().RelPosition;
      Found = true;
    } else if (auto* Array = dynamic_cast<TArraySourceObj*>(S)) {
      Sp = Array->GetDrawInfo().RelPosition;
      Found = true;
    } else if (auto* Line = dynamic_cast<TLineSourceObj*>(S)) {
      // Other kinds aim at their middle.
      const TLineSourceDrawInfo I = Line->GetDrawInfo();
      Sp = 0.5 * (I.RelPoint1 + I.RelPoint2);
      Found = true;
    } else if (auto* Surface = dynamic_cast<TSurfaceSourceObj*>(S)) {
      Sp = Surface->GetDrawInfo().AvPoint;
      Found = true;
    }
    if (Found) {
      // Points from the source to the eye, since the camera looks against its direction vector:
      // receiver (5, 0, 1) and source (1, 0, 1) give (4, 0, 0) and a gaze along -x, towards the
      // source.
      V = P - Sp;
      if (HorizontalView) V.z = 0;
    }
  }
  OpenGLView.ModelRotateLeftRight = 0;
  OpenGLView.ModelRotateUpDown = 0;
  OpenGLView.RotationAngle = 0;
  float Az = 0, El = 0;
  // V is zero when receiver and source coincide, or lie above each other with HorizontalView; the
  // angles then stay 0.
  if (VectorLength(V) > 0) AnglesInDegrees(V, Az, El);
  OpenGLView.RotateLeftRight = Az;
  OpenGLView.RotateUpDown = El;
  OnChangeEyePoint(P - C());
  XTranslation = 0;
  YTranslation = 0;
  if (FHooks.JobChanged) FHooks.JobChanged();
  Changed();
}

void TWalkThroughCamera::SelectNextJob(bool Horizontal) {
  if (isVideoOn) return;
  int32_t n = JobNoDisplayed + 1;
  // The horizontal round runs from the last job to 1. The other one passes -1 and 0, no job and
  // everything, before job 1.
  if (Horizontal) {
    if (n > MaxJobs) n = 1;
  } else if (n > MaxJobs) {
    n = -1;
  }
  SetJobNo(n, Horizontal);
}

void TWalkThroughCamera::SelectPreviousJob(bool Horizontal) {
  if (isVideoOn) return;
  int32_t n = JobNoDisplayed - 1;
  // Going back skips 0 and -1 in both rounds: from job 1 the next is MaxJobs.
  if (n < 1) n = MaxJobs;
  SetJobNo(n, Horizontal);
}

std::string TWalkThroughCamera::ViewFromPointItem(const TPointSourceDrawInfo& Info) {
  OpenGLView.ModelRotateLeftRight = 0;
  OpenGLView.ModelRotateUpDown = 0;
  float Az = 0, El = 0;
  AnglesInDegrees(Info.Orientation, Az, El);
  // Half a turn and the negated elevation reverse the direction vector, so the camera looks along
  // the item's orientation instead of against it.
  OpenGLView.RotateLeftRight = Az + 180;
  OpenGLView.RotateUpDown = -El;
  OnChangeEyePoint(Info.RelPosition - C());
  OpenGLView.RotationAngle = -Info.RotationAngle;
  XTranslation = 0;
  YTranslation = 0;
  Changed();
  return Info.SourceNumber >= 1 ? "3D OpenGL  - view from source" : "3D OpenGL  - view from receiver";
}

std::string TWalkThroughCamera::ViewFromArraySource(const TArraySourceDrawInfo& Info) {
  TPointSourceDrawInfo P;
  P.SourceNumber = Info.SourceNumber;
  P.RelPosition = Info.RelPosition;
  P.Orientation = Info.Orientation;
  P.RotationAngle = Info.RotationAngle;
  return ViewFromPointItem(P);
}

// ---- collision detection ----------------------------------------------------------------------

void TWalkThroughCamera::BuildCollisionGeometry() {
  double R[9];
  ModelRotation(R);
  FCollision.BuildCollisionGeometry(R);
}

// Tests FEyePoint and not OpenGLView.Eye, which lets OnChangeEyePoint try a position before it
// takes it over.
bool TWalkThroughCamera::CameraManCollides() const {
  return FCollision.Collides(TWalkCollision::CameraBoxAt(FEyePoint), UseLayers);
}

void TWalkThroughCamera::SetCollisionDetection(bool Value) {
  FCollisionDetection = Value;
  // Switched on with the eye in a wall, this marks it as colliding, so the user can still walk
  // out.
  if (Value) CollisionDetected = CameraManCollides();
  if (FHooks.CollisionItem) FHooks.CollisionItem(FCollisionDetection, FCollisionItemEnabled);
}

void TWalkThroughCamera::SuspendCollisionDetection() {
  // Remembers the setting before it is switched off; ResumeCollisionDetection restores from it.
  WasCollisionDetection = FCollisionDetection;
  if (FCollisionDetection) ToggleCollisionDetection();
  FCollisionItemEnabled = false;
  if (FHooks.CollisionItem) FHooks.CollisionItem(FCollisionDetection, FCollisionItemEnabled);
}

void TWalkThroughCamera::ResumeCollisionDetection() {
  FCollisionItemEnabled = true;
  if (WasCollisionDetection) ToggleCollisionDetection();
  if (FHooks.CollisionItem) FHooks.CollisionItem(FCollisionDetection, FCollisionItemEnabled);
}

}  // namespace telvo
