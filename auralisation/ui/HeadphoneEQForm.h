#pragma once
// "Inverse filter design": the headphone (or measuring-chain) response, its spectrum, the
// regularised inverse and the equalised result in six charts; the start of the analysed slice
// is a cursor dragged on the response, the filter length a drop-down. Closing saves the design
// (THeadphoneEQ::Save): in inverse-file mode beside the response in the dummy-head and headphone
// folder, in wave mode as a wave the user names, shown in a measured-response window.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

#include "auralisation/HeadphoneInverseFilter.h"

class QCheckBox;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineSeries;
class QPushButton;

namespace telvo {

class THeadphoneEQForm : public QWidget {
  Q_OBJECT

 public:
  explicit THeadphoneEQForm(QWidget* Parent = nullptr);
  ~THeadphoneEQForm() override;

  // Reads the response and its settings (or computes them) and draws everything. Handle: the
  // window brought to the front after a save in wave mode. Raises EReadError.
  void loadWaveFileAndSettings(TSaveFile GetSaveFileType, const std::string& Filename, QWidget* Handle);
  // The save of closing; false when nothing was written.
  bool saveWavefileAndSettings();
  // The cursor released at Seconds on the response chart.
  void MoveStartCursor(double Seconds);

  // Told the response's name (target + its extension) after every save.
  std::function<void(const std::string&)> FInverseFileCreated;
  // Told on closing, after the save, the wave written in wave mode (empty when none was).
  std::function<void(const std::string&)> FDesignFinished;
  // Asks for the wave to write in wave mode: the proposed full name; empty = Cancel. Tests set it.
  static std::function<std::string(QWidget* Parent, const std::string& Proposed)> AskSaveFile;

  THeadphoneEQ& Design() { return HeadphoneEQ; }
  int32_t ChannelPlot = 0;
  bool SaveInv = false;
  std::string OutputFile;

  QChartView *IRHeadphonesChart = nullptr, *IRInverseChart = nullptr, *IRConvolutionChart = nullptr,
             *FRHeadphonesChart = nullptr, *FRInverseChart = nullptr, *FRMultiplicationChart = nullptr;
  QComboBox* FilterLengthComboBox = nullptr;
  QComboBox* ChannelComboBox = nullptr;
  QLabel* ChannelLabel = nullptr;
  QPushButton* AutomaticButton = nullptr;
  QPushButton* IniButton = nullptr;
  QCheckBox* LogScaleCheckBox = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void ShowLength();
  void Redraw();
  void DrawStartCursor();

  THeadphoneEQ HeadphoneEQ;
  QPointer<QWidget> OwnerHandle;
  QLineSeries* StartCursor = nullptr;
  bool Saved = false;
  bool Dragging = false;
};

}  // namespace telvo
