#pragma once
// The "Near field" page of the array source editor: the colour map of the array's direct sound
// over a section in front of it, with rulers, a colour scale that can be zoomed, a status line
// and the frequency response at a point. The map is computed by TNearFieldMap on worker threads
// in three passes; the page shows each pass when it is done and stays usable. A new request stops
// the running computation and starts over; closing waits for the stop.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "core/Records.h"
#include "sources/NearFieldMap.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QRadioButton;
class QVBoxLayout;

namespace telvo {

class TArraySourceObj;
class TColorScaleObj;
class TFrequencyForm;

class TNearFieldPage : public QWidget {
  Q_OBJECT

 public:
  explicit TNearFieldPage(QWidget* Parent = nullptr);
  ~TNearFieldPage() override;

  // Commits the editor's fields and gives the working copy (called on the window thread).
  std::function<TArraySourceObj*()> CommitArray;

  // Starts the computation, or makes the running one start over.
  void CalculateNearFieldMap();
  // Asks a running computation to stop; True when none runs.
  bool StopCalculation();
  bool Calculating() const { return CalculatingBalloon; }
  // Waits until the worker has ended (tests; the window's destruction).
  void WaitForCalculation();
  // Recolours the map from the stored values (band, weighting or scale range changed).
  void Recolour();
  // The frequency box (shared with the "3D_Direct" page): its choices apply here.
  void AttachFrequencyBox(QGroupBox* Box, QComboBox* Frequency, QComboBox* Weighting, QComboBox* BandWidth,
                          QComboBox* ColourScale);
  void TakeFrequencyBox();
  void ReadBandSettings();
  void ColourScaleChanged();
  // The frequency response at a map point (array frame): a window owned by Owner.
  TFrequencyForm* ShowFrequencyResponse(const TPt3D& P, double Azimuth, double Elevation, double Rotation,
                                        const TPt3D& Arm, QWidget* Owner);
  // Mouse rules, also for tests.
  void MapDragged(int x1, int y1, int x2, int y2, bool RightButton);
  void ScaleDragged(int y1, int y2, bool RightButton);
  void MapMouseMoved(int x, int y);
  // The page's panel: rulers, scale and map as shown, on white (printing and pictures).
  void PaintPanel(QPainter& P, const QRect& Target);
  void CopyToClipboard(const std::string& Title);
  bool PrintPage(const std::string& PdfFileName = {});

  // Closing while the map is computed: the window closes itself once the computation stopped.
  bool InitShutDown = false;
  std::function<void()> CloseWindow;
  // Called when a pass has been shown (tests wait for it).
  std::function<void(int Pass)> PassShown;

  TNearFieldGeometry Geometry;
  std::vector<TSFreqArr> ImageData;
  QImage BitMap;
  double MaxMapValue = 140, SPLDynamicRange = 80;
  double Default_SPL_Max = 140, Default_DynamicRange = 80;
  bool InitScale = true, CalculatingBalloon = false, UpdateBalloon = false;
  bool ZoomingBalloon = false;
  int CurrentBand = 5, FirstMapBand = 5, LastMapBand = 5, BandWidth = 0;
  bool AWeighting = false;
  std::unique_ptr<TColorScaleObj> ColorScaleObj;
  int PassesDone = 0;
  // The map no longer matches the definition or the window's size.
  bool Outdated = true;
  // The transducers' positions in the array's own frame, marked on the map.
  std::vector<TPt3D> Marks;

  QWidget *BalloonPaintBox = nullptr, *H_RulerPaintBox = nullptr, *V_RulerPaintBox = nullptr,
          *ScalePaintBox = nullptr;
  QWidget* Panel = nullptr;
  QWidget* SettingsPanel = nullptr;
  QProgressBar* CalcProgressBar = nullptr;
  QLabel* StatusPanels[5] = {};
  QRadioButton *VerticalRadio = nullptr, *HorizontalRadio = nullptr;
  QComboBox *FrequencyComboBox = nullptr, *WeightingComboBox = nullptr, *BandWidthComboBox = nullptr,
            *ColorScaleAdvComboBox = nullptr;
  QGroupBox* FrequencyBox = nullptr;
  QWidget* FrequencyBoxHome = nullptr;

  void DrawMap(QPainter& P, const QRect& R);
  void DrawHRuler(QPainter& P, const QRect& R);
  void DrawVRuler(QPainter& P, const QRect& R);
  void DrawScale(QPainter& P, const QRect& R);

 signals:
  void StatusText(const QString& Text);

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void StartWorker();
  void PassDone(unsigned Run, int Pass, std::shared_ptr<const std::vector<TSFreqArr>> Values, double Max, bool Scaled);
  void WorkerEnded(unsigned Run);
  void RedrawAll();
  QRgb PixelColour(const TSFreqArr& V) const;
  std::jthread FWorker;
  std::atomic<bool> FStop{false};
  unsigned FRun = 0;
  double FLargestExtent = 20;
};

}  // namespace telvo
