#pragma once
// T_3DRippleTank: the 3-D view of the "3D Billiard" window. It draws the room, the launching
// source and the billiard balls of its ripple tank (views/RippleTank.h) as dots coloured by
// reflection order or by level, with the legend and the path, time and dead-ball counters at the
// bottom. Balls are drawn into the view's back buffer with the room at each step.

#include <string>

#include "views/RippleTank.h"
#include "views/ui/SouRec3DWidget.h"

namespace telvo {

class T_3DRippleTank : public T_3DSourceAbstract {
  Q_OBJECT

 public:
  explicit T_3DRippleTank(QWidget* Parent = nullptr);

  // Each as the ripple tank's own, then a repaint.
  bool InitializeWaveFront(const TRippleTankLaunch& Launch, bool* PtrQuit);
  void DrawNextFront(int Threads = 0);
  void SetStrengthDisplay(int32_t AFreqAveraging, int32_t AFreqBand);
  void ReadColorFile(const std::string& ColorFileName);
  void SetShowAbsorption(bool Value);
  bool ShowAbsorption() const { return Tank.ShowAbsorption(); }
  void SetBallScale(float Value);
  float BallScale() const { return Tank.BallScale(); }
  void ToggleSetLowOrder();

  void Draw(QPainter& Canvas) override;

  TRippleTank Tank;

 private:
  void DrawBalls(QPainter& Canvas);
  void DrawLegend(QPainter& Canvas);

  QColor KeepColor;
};

}  // namespace telvo
