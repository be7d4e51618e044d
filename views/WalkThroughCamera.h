#pragma once
// The camera of the OpenGL walk-through: the view state, the projection it makes, the step
// commands, mouse dragging and the wheel, walking inside the room and orbiting it from outside
// with the jumps between the two, saved views, the views of a job's receiver or of an edited
// item, and collision detection while walking. No OpenGL here: the window asks Projection() for
// what to hand to gluPerspective and gluLookAt, and runs a view animation by calling
// AnimationStep every 100 ms while VideoOn() (commands and mouse moves are ignored meanwhile).
//
// The eye and every point are in the centred frame (room coordinates minus the room centre).
// Main thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "core/Records.h"
#include "room/ViewLists.h"
#include "sources/SourceKinds.h"
#include "sources/Sourcedf.h"
#include "views/WalkCollision.h"

namespace telvo {

enum class TViewMode : uint8_t { UnAssigned, InsideModel, OutsideModel };

enum class TWalkCommand : uint8_t {
  MoveForwards,
  MoveBackwards,
  Left,
  Right,
  Up,
  Down,
  RotateLeft,
  RotateRight,
  RotateUp,
  RotateDown,
  RotateModelLeft,
  RotateModelRight,
  RotateModelUp,
  RotateModelDown,
  ZoomIn,
  ZoomOut,
  MoveViewPlaneForward,
  MoveViewPlaneBackwards
};

// What UpdateView hands to OpenGL, all in GL axis order.
struct TWalkProjection {
  double PanX = 0, PanY = 0;  // translation in normalised device units
  double FovY = 70, Aspect = 1, Near = 0.01, Far = 100000.0;
  TPt3D Eye, Centre, Up;
  double ModelRotateLeftRight = 0;  // degrees about (0, 1, 0)
  double ModelRotateUpDown = 0;     // degrees about RotateUpDownAxis
  TPt3D RotateUpDownAxis;
};

// The unit vector of azimuth A and elevation E (degrees): the camera looks along its opposite.
TPt3D ViewDirection(double A, double E);
// Brings Angle into [-B, B]; Closed keeps it 0.00001 inside. B <= 0 is reported and Angle kept.
float clipAngleToSymmetricInterval(bool Closed, float B, float Angle);

class TWalkThroughCamera {
 public:
  // Window hooks: the view changed (repaint), the caption or the shown job changed (rebuild
  // the scene), the collision detection item's check, enabled and visible states.
  struct THooks {
    std::function<void()> ViewChanged;
    std::function<void()> JobChanged;
    std::function<void(bool Checked, bool Enabled)> CollisionItem;
  };

  // Takes the room's box from the assigned room and applies the first saved view.
  TWalkThroughCamera();
  void SetHooks(THooks Hooks) { FHooks = std::move(Hooks); }

  void InitViewParameters();
  void ApplyView();
  void SetViewMode(TViewMode Mode);
  void SetSmallSteps(bool Value);
  void OnChangeEyePoint(const TPt3D& P);
  // A move through collision detection while walking inside, else a plain eye change.
  void MoveEye(const TPt3D& Displacement);
  void MoveEyeBy(const TPt3D& Start, const TPt3D& Displacement);
  void UpdateClipPlanes();
  bool IsEyeOutsideRoomBox();
  TPt3D ToModelFrame(const TPt3D& P) const;
  double DistanceToSphere(const TPt3D& P, const TPt3D& Dir, double Radius) const;
  double DistanceToRoomBox(const TPt3D& P, const TPt3D& Dir) const;
  TWalkProjection Projection(int Width, int Height);

  // False when ignored (a view animation runs).
  bool Command(TWalkCommand C);
  // One step of the view animation; False when it has ended (or none ran).
  bool AnimationStep();
  bool VideoOn() const { return isVideoOn; }

  // Mouse: Shift holds TShiftFlag bits of views/View3D.h. ScreenW and ScreenH are the screen's
  // size in pixels. MouseMove returns True when the view changed.
  void MouseDown(int X, int Y, uint8_t Shift);
  bool MouseMove(int X, int Y, uint8_t Shift, int ScreenW, int ScreenH);
  void Wheel(int Delta);

  // Saved views; all ignored while a view animation runs.
  void GetNextView();
  void GetPreviousView();
  void AddViewToList();
  void DeleteView();
  void ResetViewList();
  void SetDefaultView();

  void SetJobNo(int32_t AJobNo, bool HorizontalView);
  void SelectNextJob(bool Horizontal);
  void SelectPreviousJob(bool Horizontal);
  // "3D OpenGL " with no job, ... - All sources and receiver displayed, "3D OpenGL Job n".
  std::string JobCaption() const;
  // Returns the caption the view sets.
  std::string ViewFromPointItem(const TPointSourceDrawInfo& Info);
  std::string ViewFromArraySource(const TArraySourceDrawInfo& Info);

  // Collision detection.
  void SetCollisionDetection(bool Value);
  void ToggleCollisionDetection() { SetCollisionDetection(!FCollisionDetection); }
  void SuspendCollisionDetection();
  void ResumeCollisionDetection();
  bool CameraManCollides() const;
  bool CollisionDetection() const { return FCollisionDetection; }
  bool CollisionItemEnabled() const { return FCollisionItemEnabled; }
  void BuildCollisionGeometry();
  // Walls on hidden layers do not stop the camera while the window colours by layers.
  bool UseLayers = false;

  TOpenGLView OpenGLView{};
  TPt3D FEyePoint, OldEyePoint;
  TBOX3D RoomBbox;
  double jumpOutRadio = 0, jumpInRadio = 0, nRange = 0;
  float NormalTranslateStep = 0, TranslateStep = 0, AngleStep = 5;
  bool FSmallSteps = false;
  float ViewPlaneFactor = 0.01f;
  double ClipPlaneMinDist = 0, ClipPlaneMaxDist = 0;
  int32_t XTranslation = 0, YTranslation = 0, OldXTranslation = 0, OldYTranslation = 0;
  TViewMode FViewMode = TViewMode::UnAssigned;
  double EyePointAzimuth = 0, EyePointElevation = 0, EyePointRadio = 0;
  bool isEyePointOutsideRoomBbox = false, isOldEyePointOutsideRoomBbox = false;
  bool isEyePointOutsideJumpOutSphere = false, isEyePointOutsideJumpInSphere = false,
       isOldEyePointOutsideJumpInSphere = false, isOldEyePointOutsideJumpOutSphere = false;
  bool isVideoInUse = true;
  int32_t CurrViewNo = -1;
  int32_t JobNoDisplayed = -1;
  bool CollisionDetected = false;

 private:
  void Changed() const;
  void Orbit();
  void DragStart(int X, int Y, uint8_t Shift);
  void FinishViewMode();
  void ModelRotation(double R[9]) const;
  TPt3D C() const { return FCentre; }

  THooks FHooks;
  TPt3D FCentre;
  bool isVideoOn = false;
  // The view animation: steps left and the change per step.
  int FAnimationSteps = 0;
  float FAnimationDA = 0, FAnimationDE = 0;
  // Drag start.
  int StartX = 0, StartY = 0;
  uint8_t StartShift = 0;
  TOpenGLView StartViewMouseViewoperation{};
  float StartEyePointAzimuth = 0, StartEyePointElevation = 0;
  // Collision detection.
  TWalkCollision FCollision;
  bool FCollisionDetection = false, FCollisionItemEnabled = true;
  bool WasCollisionDetection = false;
};

}  // namespace telvo
