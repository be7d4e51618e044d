/*
 * Lets the user tune an inverse filter and see its effect in six charts. The THeadphoneEQ member
 * holds the data and does the design; the controls change it and then call Redraw, which rebuilds
 * the charts from its matrices for the channel in ChannelPlot. loadWaveFileAndSettings has to come
 * first, since the drawing, dragging and saving do nothing while the design has no channels.
 * Dragging the cursor previews the slice start and sets it on release, and the first close
 * triggers the save.
 */
#include "auralisation/ui/HeadphoneEQForm.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "auralisation/FftConvolution.h"
#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "platform/FileResolver.h"

namespace telvo {

namespace {

namespace fs = std::filesystem;

// The position in this list is also the index in the drop-down, which the change handler uses to
// look up the length.
const int FilterLengths[] = {1024, 2048, 4096, 8192, 16384, 32768};

QChartView* MakeChart(const char* Name, const char* Title) {
  auto* Chart = new QChart();
  Chart->setTitle(QString::fromUtf8(Title));
  Chart->legend()->hide();
  Chart->setMargins(QMargins(2, 2, 2, 2));
  auto* View = new QChartView(Chart);
  View->setObjectName(QString::fromUtf8(Name));
  View->setRenderHint(QPainter::Antialiasing);
  View->setMinimumSize(300, 180);
  return View;
}

// Replaces the chart's content by one curve on the given axes.
QLineSeries* Plot(QChartView* View, const QList<QPointF>& Points, bool LogX, double X0, double X1, double Y0,
                  double Y1, const char* XTitle, const char* YTitle, const char* SeriesName = "") {
  QChart* C = View->chart();
  C->removeAllSeries();
  // The axes are removed along with the curve because Plot makes new ones on each call. removeAxis
  // hands ownership back to the caller, hence the delete.
  for (QAbstractAxis* A : C->axes()) {
    C->removeAxis(A);
    delete A;
  }
  auto* S = new QLineSeries();
  S->setName(QString::fromUtf8(SeriesName));
  S->replace(Points);
  C->addSeries(S);
  QAbstractAxis* X = nullptr;
  if (LogX) {
    auto* L = new QLogValueAxis();
    L->setLabelFormat("%g");
    L->setMinorTickCount(8);
    L->setRange(X0, X1);
    X = L;
  } else {
    auto* V = new QValueAxis();
    V->setRange(X0, X1);
    X = V;
  }
  X->setTitleText(QString::fromUtf8(XTitle));
  auto* Y = new QValueAxis();
  Y->setTitleText(QString::fromUtf8(YTitle));
  // An empty or reversed range is widened to one unit, so the axis has a height to draw.
  if (!(Y1 > Y0)) Y1 = Y0 + 1;
  Y->setRange(Y0, Y1);
  C->addAxis(X, Qt::AlignBottom);
  C->addAxis(Y, Qt::AlignLeft);
  // A series can be attached only to axes of its own chart, so both the series and the axes are
  // added before this.
  S->attachAxis(X);
  S->attachAxis(Y);
  return S;
}

// The largest absolute value, or 1 for an empty or all-zero signal, so that an axis scaled by it
// does not collapse.
double PeakOf(const std::vector<double>& V) {
  double P = 0;
  for (double x : V) P = std::max(P, std::abs(x));
  return P > 0 ? P : 1;
}

std::vector<double> RowOf(const TRealMatrix& M, int Row) {
  std::vector<double> V(static_cast<size_t>(M.cols()));
  for (Eigen::Index k = 0; k < M.cols(); ++k) V[static_cast<size_t>(k)] = M(Row, k);
  return V;
}

}  // namespace

// Shared by all forms of this class. While it is unset, the save falls back to the file dialog.
std::function<std::string(QWidget*, const std::string&)> THeadphoneEQForm::AskSaveFile;

THeadphoneEQForm::THeadphoneEQForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("HeadphoneEQForm"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Inverse filter design"));
  IRHeadphonesChart = MakeChart("IRHeadphonesChart", "Impulse response");
  FRHeadphonesChart = MakeChart("FRHeadphonesChart", "Frequency response");
  FRInverseChart = MakeChart("FRInverseChart", "Inverse frequency response");
  IRInverseChart = MakeChart("IRInverseChart", "Inverse impulse response");
  FRMultiplicationChart = MakeChart("FRMultiplicationChart", "Equalised frequency response");
  IRConvolutionChart = MakeChart("IRConvolutionChart", "Equalised impulse response");
  // A chart view gets its mouse events on its viewport, so the filter for dragging is installed
  // there and not on the view.
  IRHeadphonesChart->viewport()->installEventFilter(this);
  IRHeadphonesChart->setToolTip(QStringLiteral("Drag the start of the analysed slice"));

  FilterLengthComboBox = new QComboBox;
  FilterLengthComboBox->setObjectName(QStringLiteral("FilterLengthComboBox"));
  for (int L : FilterLengths) FilterLengthComboBox->addItem(QString::number(L));
  ChannelComboBox = new QComboBox;
  ChannelComboBox->setObjectName(QStringLiteral("ChannelComboBox"));
  ChannelLabel = new QLabel(QStringLiteral("Channel"));
  ChannelComboBox->hide();
  ChannelLabel->hide();
  AutomaticButton = new QPushButton(QStringLiteral("Automatic Settings"));
  IniButton = new QPushButton(QStringLiteral("Settings from ini File"));
  IniButton->hide();
  LogScaleCheckBox = new QCheckBox(QStringLiteral("Log scale"));
  LogScaleCheckBox->setObjectName(QStringLiteral("LogScaleCheckBox"));
  LogScaleCheckBox->setChecked(true);

  auto* Bar = new QHBoxLayout;
  Bar->addWidget(new QLabel(QStringLiteral("Filter length [samples]")));
  Bar->addWidget(FilterLengthComboBox);
  Bar->addSpacing(12);
  Bar->addWidget(AutomaticButton);
  Bar->addWidget(IniButton);
  Bar->addSpacing(12);
  Bar->addWidget(ChannelLabel);
  Bar->addWidget(ChannelComboBox);
  Bar->addStretch(1);
  Bar->addWidget(LogScaleCheckBox);
  auto* Grid = new QGridLayout;
  Grid->addWidget(IRHeadphonesChart, 0, 0);
  Grid->addWidget(FRHeadphonesChart, 0, 1);
  Grid->addWidget(IRInverseChart, 1, 0);
  Grid->addWidget(FRInverseChart, 1, 1);
  Grid->addWidget(IRConvolutionChart, 2, 0);
  Grid->addWidget(FRMultiplicationChart, 2, 1);
  auto* Main = new QVBoxLayout(this);
  Main->addLayout(Bar);
  Main->addLayout(Grid, 1);
  resize(1000, 760);

  // The controls are connected after they have been filled and preset, so no handler runs during
  // construction.
  connect(FilterLengthComboBox, &QComboBox::currentIndexChanged, this, [this](int I) {
    // The index is -1 when nothing is selected, which would read outside FilterLengths.
    if (I < 0 || HeadphoneEQ.Channels == 0) return;
    HeadphoneEQ.SetFilterLength(FilterLengths[I]);
    Redraw();
  });
  connect(AutomaticButton, &QPushButton::clicked, this, [this] {
    HeadphoneEQ.AutomaticSettings();
    HeadphoneEQ.Compute();
    ShowLength();
    Redraw();
  });
  connect(IniButton, &QPushButton::clicked, this, [this] {
    // Without usable settings the design is not computed again; length and charts are still
    // brought in line with it.
    if (HeadphoneEQ.SettingsFromIniFile()) HeadphoneEQ.Compute();
    ShowLength();
    Redraw();
  });
  connect(ChannelComboBox, &QComboBox::currentIndexChanged, this, [this](int I) {
    ChannelPlot = std::max(I, 0);
    Redraw();
  });
  connect(LogScaleCheckBox, &QCheckBox::toggled, this, [this] { Redraw(); });
}

THeadphoneEQForm::~THeadphoneEQForm() = default;

void THeadphoneEQForm::loadWaveFileAndSettings(TSaveFile GetSaveFileType, const std::string& Filename,
                                               QWidget* Handle) {
  SaveInv = GetSaveFileType == SaveFile_asInvEx;
  setWindowTitle(QString::fromStdString((SaveInv ? "Headphone filter design" : "Inverse filter design") +
                                        std::string(" - ") + Filename));
  OwnerHandle = Handle;
  HeadphoneEQ.LoadWaveFileAndSettings(Filename);
  // The member is looked up when the call comes, so an owner may set FInverseFileCreated after
  // loading.
  HeadphoneEQ.InverseFileCreated = [this](const std::string& Name) {
    if (FInverseFileCreated) FInverseFileCreated(Name);
  };
  const bool Several = HeadphoneEQ.Channels > 1;
  // Clearing and refilling would otherwise report index changes and redraw for each of them. One
  // Redraw at the end covers it.
  ChannelComboBox->blockSignals(true);
  ChannelComboBox->clear();
  for (int c = 1; c <= HeadphoneEQ.Channels; ++c) ChannelComboBox->addItem(QString::number(c));
  ChannelComboBox->setCurrentIndex(0);
  ChannelComboBox->blockSignals(false);
  ChannelComboBox->setVisible(Several);
  ChannelLabel->setVisible(Several);
  ChannelPlot = 0;
  // The ini file is looked for under the response's name with .ini added, and its button shows
  // only if it is there.
  IniButton->setVisible(fs::exists(HeadphoneEQ.Filename + ".ini"));
  ShowLength();
  Redraw();
}

void THeadphoneEQForm::ShowLength() {
  // Only the display follows the design here. Without the blocker the change handler would pass
  // the length back to SetFilterLength.
  const QSignalBlocker Block(FilterLengthComboBox);
  FilterLengthComboBox->setCurrentIndex(
      FilterLengthComboBox->findText(QString::number(HeadphoneEQ.FFTLengthInSamples)));
}

void THeadphoneEQForm::Redraw() {
  THeadphoneEQ& E = HeadphoneEQ;
  if (E.Channels == 0 || E.FrequencyResponse.size() == 0) return;
  // ChannelPlot is public and may be out of range for the loaded response, so it is limited before
  // it picks a matrix row.
  const int c = std::clamp(ChannelPlot, 0, E.Channels - 1);
  const bool LogX = LogScaleCheckBox->isChecked();
  const double Fs = E.Fs, N = E.FFTLengthInSamples;
  // The frequency axis starts at the first bin above zero, as a log axis cannot show 0 Hz, and
  // ends 10 % above half the sample rate. With 48000 Hz and 4096 samples that is 11.7 Hz to 26400
  // Hz.
  const double F0 = Fs / N, F1 = 1.1 * Fs / 2;

  // Time charts.
  const auto TimePlot = [&](QChartView* View, const std::vector<double>& V, double T0) {
    QList<QPointF> P;
    P.reserve(static_cast<qsizetype>(V.size()));
    for (size_t n = 0; n < V.size(); ++n) P.append(QPointF(T0 + n / Fs, V[n]));
    // Symmetric about zero with 5 % headroom: a peak of 0.8 gives an axis from -0.84 to 0.84.
    const double Peak = 1.05 * PeakOf(V);
    return Plot(View, P, false, T0, T0 + std::max<double>(1, static_cast<double>(V.size())) / Fs, -Peak, Peak,
                "Time [s]", "Amplitude");
  };
  TimePlot(IRHeadphonesChart, RowOf(E.ImpulseResponse, c), 0);
  // Plot has just deleted the series of this chart, the cursor among them. The pointer must be
  // cleared so that DrawStartCursor makes a new one instead of using the deleted one.
  StartCursor = nullptr;
  DrawStartCursor();
  const std::vector<double> Inverse = RowOf(E.InverseImpulseResponse, c);
  TimePlot(IRInverseChart, Inverse, 0);
  // The equalised response is the analysed slice convolved with the inverse, not the whole
  // response shown in the first chart.
  TimePlot(IRConvolutionChart, FftConvolve(RowOf(E.ImpulseResponseSlice, c), Inverse), 0);

  // Spectra: from the first bin on.
  const auto SpectrumPlot = [&](QChartView* View, const std::vector<double>& dB, bool Equalised,
                                const char* Name) {
    QList<QPointF> P;
    double Lo = 1e300, Hi = -1e300;
    // Bin 0 is left out of the curve and of the level range.
    for (size_t k = 1; k < dB.size(); ++k) {
      P.append(QPointF(k * Fs / N, dB[k]));
      Lo = std::min(Lo, dB[k]);
      Hi = std::max(Hi, dB[k]);
    }
    // With no bins to plot, the limits would stay at their huge start values.
    if (P.isEmpty()) Lo = Hi = 0;
    // The equalised chart shows a fixed 40 dB window tied to its peak, so a deep notch does not
    // flatten the rest: a peak of 0 dB gives -35 to 5 dB. The others span their whole range plus
    // 2.5 dB on either side.
    Plot(View, P, LogX, F0, F1, Equalised ? Hi - 35 : Lo - 2.5, Equalised ? Hi + 5 : Hi + 2.5, "Frequency [Hz]",
         "Level [dB]", Name);
  };
  const Eigen::Index Bins = E.FrequencyResponse.cols();
  std::vector<double> H(static_cast<size_t>(Bins)), Inv(H.size()), Product(H.size());
  // The floor keeps the logarithm finite: an amplitude of 0 becomes -300 dB.
  const auto dB = [](double A) { return 20 * std::log10(std::max(A, 1e-15)); };
  for (Eigen::Index k = 0; k < Bins; ++k) {
    H[static_cast<size_t>(k)] = dB(std::abs(E.FrequencyResponse(c, k)));
    Inv[static_cast<size_t>(k)] = dB(std::abs(E.InverseFrequencyResponse(c, k)));
    // Multiplying the complex spectra is the frequency counterpart of the convolution above.
    Product[static_cast<size_t>(k)] = dB(std::abs(E.FrequencyResponse(c, k) * E.InverseFrequencyResponse(c, k)));
  }
  SpectrumPlot(FRHeadphonesChart, H, false, "Raw");
  SpectrumPlot(FRInverseChart, Inv, false, "");
  SpectrumPlot(FRMultiplicationChart, Product, true, "");
}

void THeadphoneEQForm::DrawStartCursor() {
  QChart* C = IRHeadphonesChart->chart();
  // Before the first plot the chart has no axes to place a cursor on.
  if (C->axes().size() < 2) return;
  auto* Y = qobject_cast<QValueAxis*>(C->axes(Qt::Vertical).value(0));
  if (Y == nullptr) return;
  if (StartCursor == nullptr) {
    StartCursor = new QLineSeries();
    StartCursor->setName(QStringLiteral("StartCursorChartTool"));
    StartCursor->setPen(QPen(Qt::red, 2));
    C->addSeries(StartCursor);
    // Sharing the response's axes keeps the cursor aligned with the curve.
    StartCursor->attachAxis(C->axes(Qt::Horizontal).value(0));
    StartCursor->attachAxis(Y);
  }
  const double T = HeadphoneEQ.FFTStartInSamples / HeadphoneEQ.Fs;
  StartCursor->replace(QList<QPointF>{QPointF(T, Y->min()), QPointF(T, Y->max())});
}

void THeadphoneEQForm::MoveStartCursor(double Seconds) {
  if (HeadphoneEQ.Channels == 0) return;
  // Seconds become the nearest sample: 0.01 s at 48000 Hz is sample 480.
  HeadphoneEQ.SetStart(static_cast<int32_t>(std::nearbyint(Seconds * HeadphoneEQ.Fs)), ChannelPlot);
  Redraw();
}

bool THeadphoneEQForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == IRHeadphonesChart->viewport() && HeadphoneEQ.Channels > 0) {
    // Turns the mouse position from viewport pixels through the scene into a time on the chart's
    // axis.
    const auto Time = [this](QMouseEvent* M) {
      return IRHeadphonesChart->chart()->mapToValue(IRHeadphonesChart->mapToScene(M->position().toPoint())).x();
    };
    switch (Event->type()) {
      case QEvent::MouseButtonPress:
        // Only the left button starts a drag. Presses of other buttons are passed on.
        Dragging = static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton;
        return Dragging;
      case QEvent::MouseMove:
        if (Dragging && StartCursor != nullptr) {
          const double T = std::max(0.0, Time(static_cast<QMouseEvent*>(Event)));
          const QList<QPointF> P = StartCursor->points();
          // While dragging, only the line moves and keeps its height. The design is left alone
          // until the button is released.
          if (P.size() == 2) StartCursor->replace(QList<QPointF>{QPointF(T, P[0].y()), QPointF(T, P[1].y())});
          return true;
        }
        break;
      case QEvent::MouseButtonRelease:
        if (Dragging) {
          Dragging = false;
          // Positions left of the axis count as time 0.
          MoveStartCursor(std::max(0.0, Time(static_cast<QMouseEvent*>(Event))));
          return true;
        }
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

bool THeadphoneEQForm::saveWavefileAndSettings() {
  THeadphoneEQ& E = HeadphoneEQ;
  if (E.Channels == 0) return false;
  // An unchanged design whose inverse file already exists is not written again.
  if (!E.HasBeenUpdated && platform::FileExistsCI(E.Filename + ".invEx1")) return false;
  const fs::path Response(E.Filename + E.FileExt);
  std::string Target = E.InverseFileTarget();
  if (!SaveInv) {
    // The proposal lies beside the response: hp.wav gives InverseSpectrumhp.wav in the same
    // folder.
    const std::string Proposed = (Response.parent_path() / ("InverseSpectrum" + Response.filename().string())).string();
    std::string Chosen;
    if (AskSaveFile) {
      Chosen = AskSaveFile(this, Proposed);
    } else {
      Chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Save headphone impulse response file"),
                                            QString::fromStdString(Proposed),
                                            QStringLiteral("Waves (*.wav);;hph (*.hph)"))
                   .toStdString();
    }
    if (Chosen.empty()) return false;
    const fs::path C(Chosen);
    // The chosen extension is cut off, so out/my.wav becomes out/my. The name Save returns is the
    // one kept in OutputFile.
    Target = (C.parent_path() / C.stem()).string();
  }
  try {
    const std::string Written = E.Save(Target, SaveInv ? SaveFile_asInvEx : SaveFile_asWav);
    if (!SaveInv) {
      OutputFile = Written;
      // The guarded pointer turns null if the owner window has been destroyed in the meantime.
      if (OwnerHandle) OwnerHandle->raise();
    }
  } catch (const Exception& Ex) {
    ShowMessageDlg(Ex.what(), TMsgDlgType::mtError, mbOK);
    return false;
  }
  return true;
}

void THeadphoneEQForm::closeEvent(QCloseEvent* Event) {
  if (!Saved) {
    // Set before the save, because its dialogs run an event loop in which another close could
    // arrive and start a second save.
    Saved = true;
    saveWavefileAndSettings();
    // Told even if the save was cancelled or failed; the window closes in those cases too.
    if (FDesignFinished) FDesignFinished(SaveInv ? std::string() : OutputFile);
  }
  Event->accept();
}

}  // namespace telvo
