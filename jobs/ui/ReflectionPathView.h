#pragma once
// T_3DReflectionPaths: the 3-D view of a job's early reflections. Over the room and the job's
// sources and receivers it draws the reflection paths from the source over the reflecting walls
// to the receiver with their image sources, the job's diffraction lines and a read-out box of the
// path; the user steps through a path, or through all paths, one reflection at a time. Instead
// of the paths it can show the intensity vector of one time block at the receiver, with a
// hedgehog of vectors of the zoomed time range. The paths, their stepping and the time classes
// are computed in jobs/PointResponseView.h; this widget draws them.

#include <memory>
#include <vector>

#include "jobs/PointResponseView.h"
#include "jobs/PointResultFiles.h"
#include "setup/GUIColors.h"
#include "views/ui/SouRec3DWidget.h"

namespace telvo {

class TEarlyReflsForTeeChartDisplay;
class TRayGeometry;

struct TPointerVector {
  TPt3D Pt;  // already scaled by the caller
  float Time = 0;
  int32_t Number = 0;
};

class T_3DReflectionPaths : public T_3DSourcesDefined {
  Q_OBJECT

 public:
  explicit T_3DReflectionPaths(QWidget* Parent = nullptr);
  ~T_3DReflectionPaths() override;

  void ChangeJobNo(int32_t JobNo) override;
  // The job, its early reflections (owned by the caller) and its diffraction lines.
  void SetPointResponseData(int32_t JobNo, const TEarlyReflsForTeeChartDisplay* AEarlyReflsForDisplay);

  void SetReflectionMode(TReflectionMode Value);
  TReflectionMode ReflectionMode() const { return Stepper.Mode; }
  int32_t GetCurrentSelectedRefl() const;
  void SetShowImageSources(bool Value);
  bool ShowImageSources() const { return FShowImageSources; }
  void ToggleReflectogramColorMode();
  TReflectogramColorMode ReflectogramColorMode() const { return FReflectogramColorMode; }
  void IncIntensityTimeScale();
  TIntensityTimeScale IntensityTimeScale() const { return FIntensityTimeScale; }
  void SetIntensityResolutionAndMaxTime(float _Resolution, float _MaxTime);

  // One step back or forward (AllReflPath: a whole path); False when nothing moved.
  bool OperateOnePathBack(bool AllReflPath);
  bool OperateOnePathForward(bool AllReflPath);

  void ShowPointerVector(const TPt3D& APointerVector, float Time);
  bool PointerVectorIsOn() const { return FPointerVectorIsOn; }
  const TPointerVector& ShownPointerVector() const { return PointerVector; }
  void ClearHedgeHog() { HedgeHogVectors.clear(); }
  void AddToHedgeHog(const TPt3D& APointerVector, float Time, int32_t Number);
  const std::vector<TPointerVector>& HedgeHog() const { return HedgeHogVectors; }

  int32_t GetReflectionTimeAsOrder(float ReflTimeInSec) const;
  TColor GetReflectionColor(int32_t Order, float Time) const;

  void Draw(QPainter& Canvas) override;

  // The path last built and the stepping state (read by the window and its tests).
  TReflectionPath Path;
  TReflectionStepper Stepper;
  // The lines of the read-out box as last drawn.
  std::vector<std::pair<std::string, std::string>> PathBox;
  bool FIntensityPeakDetection = true;
  bool HideSurfaceString = false;
  int32_t CurrentBand = 5;
  float DirectTime = 0;
  float TimeReflectogramStepSize = 0;
  int32_t NReflectogramTimeSteps = 1;
  int32_t SelectedReceiverItem = -1;

 private:
  void BuildPath(int32_t ReflIndex);
  void DrawPathSegments(QPainter& Canvas, int32_t From, int32_t To);
  void DrawReflections(QPainter& Canvas);
  void DrawDiffractionLines(QPainter& Canvas);
  void DrawPathBox(QPainter& Canvas);
  void DrawPointerVectors(QPainter& Canvas);
  void DrawBox(QPainter& Canvas, const std::vector<std::pair<std::string, std::string>>& Lines,
               const std::vector<std::pair<TColor, std::string>>& Legend,
               const std::vector<std::string>& Titles);
  TColor TimeColour(float t) const;
  TPt3D ReceiverPosition() const;
  float RoomExtent() const;

  const TEarlyReflsForTeeChartDisplay* EarlyReflsForDisplay = nullptr;
  std::unique_ptr<TRayGeometry> Geometry;
  TDiffractionLines ListsOfdiffractionLinePoints;
  TReflectogramColorMode FReflectogramColorMode;
  TIntensityTimeScale FIntensityTimeScale = TIntensityTimeScale::itsMusic;
  bool FForceIntensityAutoScale = false;
  std::vector<float> IntensityScale;
  float Resolution = 0.001f;
  bool FShowImageSources = true;
  bool FPointerVectorIsOn = false;
  TPointerVector PointerVector;
  std::vector<TPointerVector> HedgeHogVectors;
};

}  // namespace telvo
