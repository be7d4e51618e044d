#pragma once
// TShowWaveForm, the "Measured response" window: a measured impulse response analysed band by
// band on ten pages (raw response, raw decay, decay curves with the hedgehog of first-order
// ambisonic responses, all bands, energy parameters, parameter bars, frequency response,
// cepstrum, spectrogram and "Play it!"), with the editing of onset and truncation, saving,
// cropping, exports, copying and printing. What it computes lives in measurement/ShowWaveModel.h;
// this window draws it and forwards the user's actions.

#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/ui/UiHelpers.h"
#include "measurement/MeasuredSpectra.h"
#include "measurement/ShowWaveModel.h"

class QAction;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineSeries;
class QMenuBar;
class QPagedPaintDevice;
class QPlainTextEdit;
class QPrinter;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
class QValueAxis;

namespace telvo {

class TBarChart;
class TColourGrid;
class TShowWaveConvolutionFrame;
class T_3DReflectionPaths;

class TShowWaveForm : public QWidget {
  Q_OBJECT

 public:
  explicit TShowWaveForm(QWidget* Parent = nullptr);
  ~TShowWaveForm() override;

  // Loads and analyses a file; NumberOfChannels receives its channel count. A file without samples
  // shows "Corrupted Wave file - contains no samples!" and closes the window; a missing file
  // leaves the window as it was.
  void LoadFile(const std::string& WaveFileName, const std::string& RoomAcousticsParametersFile,
                TGate GateDirectSound, double IMSRTime, float SRDistance, bool IgnoreCalibration,
                int& NumberOfChannels, bool DoStaticticsRoom);
  // The page indexes, in order.
  enum TPage {
    pgRaw, pgRawDecay, pgDecay, pgAllBands, pgEnergy, pgBars, pgSpectrum, pgCepstrum,
    pgSpectrogram, pgPlayIt, PageCount
  };
  void ShowPage(int Page);
  int CurrentPage() const;

  // The commands by the captions of their menu items (object names are the captions).
  QAction* Action(const QString& Caption) const;
  void Trigger(const QString& Caption);

  // A click on a raw chart at a time from the onset (seconds).
  void RawChartClicked(double Time);
  // A click on the decay chart at a point of its axes: on the intensity curve it selects that
  // bin (with "Peak detection" the nearer neighbouring peak of a lower bin).
  void ImpulseSqrTruncChartClickSeries(QPointF At);
  // The decay chart shows this time and level range (a zoom or scroll); Full: the zoom was undone.
  void DecayZoomed(double TimeMin, double TimeMax, double LevelMin, double LevelMax, bool Full);
  // Prints the chosen pages (one flag per page but "Play it!") on Printer.
  void PrintPages(QPagedPaintDevice& Printer, const std::vector<bool>& Pages);
  // The print command of the main window: asks for the pages and the printer.
  void PrintForm();

  TShowWaveModel Model;
  // Test hooks: the save dialogs (Folder, proposed name, filter; the chosen name or empty), the
  // page choice of printing, the add-parameters dialog (fills the job and receiver, true on OK).
  static std::function<std::string(const std::string& Folder, const std::string& Proposed,
                                   const std::string& Filter)>
      AskSaveFileName;
  static std::function<bool(std::vector<bool>& Pages)> AskPrintPages;
  static std::function<bool(class TAddMeasuredParametersForm& Form)> RunAddParametersDialog;
  // The pick dialog of "Change impulse response type": the index chosen, -1 for none.
  static std::function<int(const QStringList& Items)> AskImpulseResponseType;

  // Widgets (read by the tests).
  QTabWidget* PageControl = nullptr;
  QMenuBar* MenuBar = nullptr;
  QChartView *ImpulseChart = nullptr, *ImpulseSqrChart = nullptr, *ImpulseSqrTruncChart = nullptr,
             *DecayCurvesChart = nullptr, *SpectrumChart = nullptr, *CepstrumChart = nullptr;
  QPlainTextEdit* ParametersMemo = nullptr;
  TBarChart* ParametersChart = nullptr;
  TColourGrid* SpectrogramChart = nullptr;
  QLabel* SpectrogramProgress = nullptr;
  TShowWaveConvolutionFrame* Playit = nullptr;
  QWidget* HedgeHogPanel = nullptr;
  QSplitter* DecaySplitter = nullptr;
  QComboBox* JobComboBox = nullptr;
  QToolButton* Toggle3DButton = nullptr;
  T_3DReflectionPaths* ReflectionPaths = nullptr;
  TBandCurves Curves;
  TSpectrumLines Spectrum;
  std::optional<TSpectrogram> SpectrogramData;
  std::vector<std::string> MemoText;
  int RememberLineForPrintOut = 0;
  int CurrentGraphParam = 0;
  bool MaxNormalized = true;
  bool FrequencyResponseActivated = false, CepstrumActivated = false,
       SpectrogramActivated = false;
  std::string CutWaveFileName, KeepCaption;
  TShowWaveModel::TIntensityBins Intensity;
  int CurrentIntensityIndex = 0;

 signals:
  void SpectrogramProgressed(int Percent);
  void SpectrogramDone();

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildMenus();
  void InstallPageMenu(int Page);
  void PageControlChange(int Page);
  void ShowBandCurves();
  void DrawRawCharts();
  // The marks tip of a raw chart: the value and time of the point under the mouse.
  void AddMarksTip(QLineSeries* Series);
  void DrawDecayChart();
  void ShowAllBands();
  void ShowEnergyParameters();
  void ShowParameterBars();
  void ShowFrequencyResponse();
  void ShowCepstrum();
  void ShowSpectrogram();
  void StopSpectrogram();
  void ShowPlayIt();
  void Reload();
  void UpdateCaption();
  void AfterEdit();
  // Commands.
  void SaveImpulseResponse(bool Crop);
  void DeleteFileClick();
  void InvertZoom();
  void ZoomRect();
  void AsciiOutput(int Page);
  void CopyToClipboard();
  void AddMeasuredParameters(bool AndClose);
  void ChangeImpulseResponseType();
  void Toggle3D();
  void UpdateHedgeHog();
  void StepIntensity(int Direction);
  bool IsIntensityPeak(int Bin) const;
  // The "I cursor" series that marks the current intensity bin while the 3-D view is on.
  void UpdateIntensityCursor();
  std::string AskName(const std::string& Proposed, const std::string& Filter);

  TNamedActions Actions;
  std::vector<std::vector<QString>> PageMenus;
  QAction *ManualOnsetAction = nullptr, *ManualTruncAction = nullptr, *SnapAction = nullptr,
          *SaveAction = nullptr, *NormalizedAction = nullptr, *PeakDetectionAction = nullptr,
          *ShowHedgeHogAction = nullptr, *Toggle3DAction = nullptr, *ThirdOctaveAction = nullptr,
          *FrontAlignAction = nullptr, *RetrievalAction = nullptr;
  QString DecayTitleBase;
  QTimer* HedgeHogUpdateTimer = nullptr;
  // The spectrogram worker: a cancel flag it polls, and the thread.
  std::shared_ptr<std::atomic<bool>> SpectrogramCancel;
  std::jthread SpectrogramThread;
  bool Closing = false;
};

// Opens one measured-response window per file in the main window's child area (or on its own).
// ParameterFile: the room's parameter-definition file, empty without a room.
TShowWaveForm* OpenMeasuredResponseWindow(const std::string& WaveFileName,
                                          const std::string& ParameterFile);
// Makes OpenMeasuredResponse (auralisation/HeadphoneInverseFilter.h) open these windows.
void InstallMeasuredResponseOpener();

}  // namespace telvo
