#pragma once
// TShowWaveConvolutionFrame, the "Play it!" panel of the measured-response window: the input
// signal, the output folder with its history, the HRTF set and headphone of binaural playback, the
// listener orientation with its gauges, and the buttons that play the signal, the response and
// the convolution. The work is TShowWaveConvolution's (measurement/PlayItFrame.h).

#include <QWidget>

#include <string>

#include "measurement/PlayItFrame.h"

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QPushButton;
class QToolButton;

namespace telvo {

// A round gauge: a needle at an angle over a full circle (starting at StartAngle degrees) or a
// half circle; clicks report their offset from the centre.
class TAngleGauge : public QWidget {
  Q_OBJECT
 public:
  TAngleGauge(bool FullCircle, QWidget* Parent = nullptr);
  void SetAngle(double Degrees);
  double Angle() const { return FAngle; }
  // The unit vector of the needle on the screen (y downwards).
  QPointF NeedleDirection() const;
 signals:
  void Clicked(double XOffset, double YOffset);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* Event) override;

 private:
  bool FFull;
  double FAngle = 0;
};

class TShowWaveConvolutionFrame : public QWidget {
  Q_OBJECT
 public:
  explicit TShowWaveConvolutionFrame(QWidget* Parent = nullptr);
  ~TShowWaveConvolutionFrame() override;

  void SetWaveFileNamePure(const std::string& Name) { Engine.SetWaveFileNamePure(Name); }
  void SetImpulseResponseType(TMicroPhoneReceiver Type);
  // The height the four groups need.
  int NeededHeight() const;
  // "Play Input Signal", "Play impulse response", "Play Convolution".
  void PlayInputSignal();
  void PlayResponse(bool Convolve);
  // The azimuth gauge clicked at an offset from its centre; the elevation gauge likewise.
  void AzimuthGaugeClick(double X, double Y);
  void ElevationGaugeClick(double X, double Y);
  void InverseFilterCreated(const std::string& FileName);

  TShowWaveConvolution Engine;
  QGroupBox *InputGroup = nullptr, *ConvolutionGroup = nullptr, *BinauralGroup = nullptr,
            *OrientationGroup = nullptr;
  QComboBox *PathComboBox = nullptr, *FileComboBox = nullptr, *WaveFileFolderCombo = nullptr,
            *HRTFTypeComboBox = nullptr, *HeadphoneComboBox = nullptr;
  QDoubleSpinBox *AzimuthSpinEdit = nullptr, *ElevationSpinEdit = nullptr;
  TAngleGauge *AzimuthGauge = nullptr, *ElevationGauge = nullptr;
  QPushButton *PlayInputButton = nullptr, *PlayConvolutionButton = nullptr,
              *PlayResponseButton = nullptr, *AlignButton = nullptr, *DirectSoundButton = nullptr,
              *FilterDesignButton = nullptr;
  QToolButton* FolderButton = nullptr;

 private:
  void ListSignalFolders();
  void ListSignalFiles();
  void ListHRTFs();
  void ListHeadphones();
  // The chosen plain HRTF set's file.
  std::string PlainHRTFFile() const;
  void UpdateEngine();
  void SaveFolderHistory() const;
  std::string IniFileName() const;
};

}  // namespace telvo
