#pragma once
// T_3DDirectivity: a source's directivity for one octave band as a 3-D wire balloon (each
// direction at its level above the lowest level shown), with axes, an origin mark and, in
// parallel projection, a dB scale with level rings. A plain widget with its own projection, so
// that the directivity editor can embed it and load data from memory.

#include <QWidget>

#include <memory>
#include <string>

#include "core/Records.h"

class QPainter;

namespace telvo {

class TPointSourceSpectrum;
struct TDirectionalSourceData;

enum TDirectivityViewOperation {
  cv_D_MoveLeft, cv_D_MoveRight, cv_D_MoveUp, cv_D_MoveDown, cv_D_RotateLeft, cv_D_RotateRight,
  cv_D_RotateDown, cv_D_RotateUp, cv_D_ZoomIn, cv_D_ZoomOut, cv_D_Side, cv_D_Top, cv_D_Front,
  cv_3030, cv_ToggleView
};

class T_3DDirectivity : public QWidget {
  Q_OBJECT

 public:
  // The balloon's own view. A member type, so that it is not mistaken for the saved views'
  // TViewParams of the room (room/ViewLists.h), a different layout under the same name.
  struct TViewParams {
    int ViewAzimuth = 30, ViewElevation = 30;  // degrees
    float Xtranslation = 0, YTranslation = 0, ZoomFactor = 1;
  };

  explicit T_3DDirectivity(QWidget* Parent = nullptr);
  ~T_3DDirectivity() override;

  bool LoadDirectivityFile(const std::string& DirectivityFileName);
  bool LoadDirectivityData(const TDirectionalSourceData& SourceData);
  void SetMaxRange(float RangeIndB);
  float MaxRange() const { return FMaxRange; }
  void SetCurrentBand(int Band);
  int CurrentBand() const { return FBand; }
  void IncFreq();
  void DecFreq();
  void SetSmallSteps(bool Small);
  bool SmallSteps() const { return FSmallSteps; }
  void SetProjection(bool Perspective);
  bool Projection() const { return FProjection; }
  void ChangeView(TDirectivityViewOperation Operation);
  std::string GetFrequencyCaption() const;
  std::string GetAnglesCaption() const;
  // Prints a page with the view's orientation and the file name into a PDF file (or, without
  // one, to the default printer). False when nothing could be printed.
  bool GPrint(const std::string& Description, const std::string& PdfFileName = std::string());
  // The balloon through the graphics exchange (file or clipboard, as set up).
  bool MetaFileIt();
  // Draws the balloon and the scale on any painter of the given size.
  void DrawOnCanvas(QPainter& P, int Width, int Height, double PixelsPerCm);

  std::unique_ptr<TPointSourceSpectrum> PointSourceSpectrum;
  std::string FileName;
  bool AllowDraw = false;
  bool InitView = true;
  float MinRange = 1, CentroidDist = 0, MinLevelIndB = 0;
  TViewParams CurrViewParams;
  int View3030SideTopFront = 0;
  double MaxTransLate = 0, MaxZoom = 0, MinZoom = 0;
  float ScreenZoomFac = 1;

 signals:
  // After a change of the view by the mouse: the holding window refreshes its caption.
  void DirectivityViewChanged();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;

 private:
  bool Loaded(std::unique_ptr<TPointSourceSpectrum> Spectrum);
  void SetInitialView();
  void UpdateProjection();
  TPt3D BalloonPoint(int h, int k) const;
  QPoint ProjectPoint(TPt3D p) const;
  void DrawBalloon(QPainter& P, double PixelsPerCm);
  void DrawLevelScale(QPainter& P, int Width, double PixelsPerCm);

  int FBand = 5;
  float FMaxRange = 40;
  bool FProjection = false, FSmallSteps = false;
  int AngleStep = 5;
  double TranslateStep = 50, ZoomStep = 1.5;
  TPt3D Row1, Row2, Row3, ViewNormal, EyePoint;
  double ViewDistance = 0;
  double MiddleX = 0, MiddleY = 0;
  int WidthWas = 1, HeightWas = 1;
  bool SizeStored = false;
  QPoint StartPos;
  TViewParams StartView;
};

}  // namespace telvo
