// The measured-response window's other pages and commands: all bands, energy parameters,
// parameter bars, frequency response, cepstrum, spectrogram, "Play it!", the hedgehog, saving,
// exports, the clipboard, printing and adding the parameters to a job.

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "calc/Readpck.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/GraphicsExport.h"
#include "core/ui/SelectionDialogs.h"
#include "core/ui/UiHelpers.h"
#include "jobs/JobList.h"
#include "jobs/ui/ReflectionPathView.h"
#include "jobs/ui/ZoomDecayForm.h"
#include "measurement/MeasuredParametersFile.h"
#include "measurement/MeasuredResponse.h"
#include "measurement/PlayItFrame.h"
#include "measurement/ui/AddMeasuredParametersForm.h"
#include "measurement/ui/ShowWaveConvolutionFrame.h"
#include "measurement/ui/ShowWaveForm.h"
#include "measurement/ui/ShowWaveFormCharts.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ViewParameterSet.h"
#include "report/ui/PrinterCanvas.h"
#include "report/ui/ReportPrinter.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"

namespace telvo {
namespace fs = std::filesystem;
namespace {

// Indexed by the band number itself, while the decay curves are indexed by the band number minus
// one. Band 8 takes the last entry, so a higher band needs a longer table.
const QColor BandColours[9] = {Qt::black,        QColor(128, 0, 0), Qt::red,
                               QColor(255, 128, 0), QColor(160, 160, 0), QColor(0, 160, 0),
                               Qt::blue,         QColor(128, 0, 128), Qt::darkGray};

}  // namespace

// ---- all bands, energy parameters, bars -------------------------------------------------------

void TShowWaveForm::ShowAllBands() {
  QChart* Chart = DecayCurvesChart->chart();
  ClearChart(Chart);
  SetChartTitle(Chart, QStringLiteral("Decay curves"), QString::fromStdString(CutWaveFileName));
  // The time axis keeps a width even without curves, and -1000 marks that no level has been found
  // yet; it is turned into 0 after the loop.
  double TMax = 0.001, LMin = 0, LMax = -1000;
  for (int b = Model.R.FirstBand; b <= Model.R.LastBand; ++b) {
    const std::vector<float>& C = Model.Results.DecayCurves[static_cast<std::size_t>(b - 1)];
    TSeriesData D{Model.Results.CurveTitles[static_cast<std::size_t>(b - 1)], 0,
                  Model.R.BinWidth, C};
    // The range up to 1e9 seconds is cut to the curve's last sample, so each curve starts with all
    // its samples. SetAxes below ends at the longest curve, which leaves that sample range as it
    // is.
    AddEnvelopeSeries(Chart, D, 0, 1e9, BandColours[b]);
    if (!C.empty()) {
      TMax = std::max(TMax, D.X(C.size() - 1));
      // The top of the axis comes from the first value of each curve, not from a search through
      // it. A highest first value of 85 gives an axis from 25 to 85 dB.
      LMax = std::max(LMax, static_cast<double>(C.front()));
    }
  }
  if (LMax < -999) LMax = 0;
  LMin = LMax - 60;
  SetAxes(Chart, 0, TMax, LMin, LMax, "Time (seconds)", "Level (dB)");
}

void TShowWaveForm::ShowEnergyParameters() {
  // Kept in a member because PrintPages prints these same lines after it has shown the page.
  MemoText = Model.MemoLines(RememberLineForPrintOut);
  // The mark that keeps an empty or unit column a cell of its own is a control character that
  // no font prints (it showed as a box before the units): shown and printed as a no-break space,
  // which a tab copy keeps in its cell.
  for (std::string& L : MemoText)
    for (std::size_t At = L.find('\x1D'); At != std::string::npos; At = L.find('\x1D', At))
      L.replace(At, 1, "\xC2\xA0");
  QString Text;
  for (const std::string& L : MemoText) Text += QString::fromStdString(L) + '\n';
  ParametersMemo->setPlainText(Text);
  ParametersMemo->moveCursor(QTextCursor::Start);
  UpdateCaption();
}

void TShowWaveForm::ShowParameterBars() {
  const TTelvoParametersDefinitions* Defs = Model.ViewDefinitions();
  if (!Defs) return;
  const TViewParameterSet View(*Defs);
  const auto& Entries = View.ViewRoomAcouParameterArray;
  const auto& Values = Model.Results.ParserResults.FreqParameterResult;
  // Maps a position among the shown parameters to the index in the definitions, since switched-off
  // parameters leave gaps. The loop stops at the shorter of definitions and results, so that both
  // can be read with one index.
  std::vector<int> Shown;
  for (std::size_t P = 0; P < Entries.size() && P < Values.size(); ++P)
    if (!Entries[P].MeasuredOff) Shown.push_back(static_cast<int>(P));
  if (Shown.empty()) return;
  const int N = static_cast<int>(Shown.size());
  // Wraps a step past either end. With 5 parameters, -1 becomes 4 and 5 becomes 0; the second
  // modulo is needed because C++ gives a negative remainder for a negative number. The early
  // return above keeps N from being zero.
  CurrentGraphParam = ((CurrentGraphParam % N) + N) % N;
  const auto P = static_cast<std::size_t>(Shown[static_cast<std::size_t>(CurrentGraphParam)]);
  const QString Name = QString::fromStdString(Entries[P].Name + " " + "(" + Entries[P]._Unit + ")");
  QStringList Labels;
  std::vector<double> V;
  // Bands count from 1 in the results, but the labels, V and the chart's bars count from 0.
  for (int b = 1; b <= 8; ++b) {
    Labels << QString::number(OctaveBandFrequencies[b]);
    V.push_back(Values[P][b]);
  }
  ParametersChart->ClearSeries();
  ParametersChart->SetLabels(Labels);
  const int S = ParametersChart->AddSeries(Name, QColor(0, 0, 200));
  // Infinite values are handed over as NaN too, so the chart meets only one kind of missing value.
  for (int b = 0; b < 8; ++b)
    ParametersChart->SetValue(S, b, std::isfinite(V[static_cast<std::size_t>(b)]) ? V[static_cast<std::size_t>(b)] : std::nan(""));
  ParametersChart->BarWidthPercent = 70;
  ParametersChart->Title = QStringList{QStringLiteral("Energy Parameters")};
  ParametersChart->LeftAxisTitle = Name;
  const TBarsAxis A = ParameterBarsAxis(V, Entries[P].UseYOrigin);
  // Both branches set the origin, because the chart is reused and would otherwise keep the origin
  // of the parameter shown before.
  if (A.Automatic) {
    ParametersChart->SetAutomaticAxis();
    ParametersChart->YOrigin = 0.0;
  } else {
    ParametersChart->SetAxisRange(A.Min, A.Max);
    ParametersChart->YOrigin = A.Origin;
  }
  ParametersChart->update();
}

// ---- spectra ----------------------------------------------------------------------------------

void TShowWaveForm::ShowFrequencyResponse() {
  FrequencyResponseActivated = true;
  // Kept in a member since the drawing below reads its frequencies and AsciiOutput exports it
  // later.
  Spectrum = ComputeFrequencyResponse(Model.R.ReSampsSrc[0], Model.R.SampleRate, MaxNormalized);
  QChart* Chart = SpectrumChart->chart();
  ClearChart(Chart);
  SetChartTitle(Chart, QStringLiteral("Frequency Response"), QString::fromStdString(CutWaveFileName));
  // On the logarithmic axis a point per 1/96 octave shows every detail the screen can.
  auto Thin = [this](const std::vector<float>& Y, const QString& Title, const QColor& C, int W) {
    auto* S = new QLineSeries;
    S->setName(Title);
    S->setPen(QPen(C, W));
    double Next = 0;
    for (std::size_t i = 0; i < Y.size(); ++i) {
      const double F = Spectrum.Frequencies[i];
      // The bin at 0 Hz has no logarithm and is left out. At low frequencies, where the bins lie
      // further apart than the step, each one is drawn.
      if (F < Next || F <= 0) continue;
      // The step is a ratio, not a fixed distance: after a point at 1000 Hz the next one is the
      // first bin at or above about 1007.2 Hz.
      Next = F * std::pow(2.0, 1.0 / 96);
      // A silent bin can have a level of minus infinity, which cannot be plotted; it is drawn at
      // -300 dB, far below the shown range.
      S->append(OctaveAxisValue(F), std::max(Y[i], -300.0f));
    }
    SpectrumChart->chart()->addSeries(S);
  };
  Thin(Spectrum.High, QStringLiteral("Spectrum"), Qt::blue, 1);
  Thin(Spectrum.Third, QStringLiteral("1/3 Octave band Smoothing"), Qt::red, 2);
  Thin(Spectrum.Octave, QStringLiteral("1/1 Octave band Smoothing"), Qt::black, 2);
  const auto H = Chart->axes(Qt::Horizontal), V = Chart->axes(Qt::Vertical);
  for (QAbstractSeries* S : Chart->series()) {
    // SetAxes is not used here, as it would set plain numeric ranges, while this axis needs its
    // range in octaves. Both axes must already exist, since first() may not be called on an empty
    // list.
    S->attachAxis(H.first());
    S->attachAxis(V.first());
  }
  // The labels go on to half the sample rate, though the axis first ends at 16000 Hz. At 48000 Hz
  // the limit is 24000, so the last label stands at 16384 Hz and reads 16000.
  SetOctaveFrequencyAxis(Chart, 16, 16000, Model.R.SampleRate / 2.0);
  double Top = 0;
  if (!MaxNormalized)
    for (const float L : Spectrum.High) Top = std::max(Top, static_cast<double>(L));
  // A normalised spectrum is shown from -60 to 0 dB. Otherwise the axis covers the 60 dB below the
  // highest level, so 72 gives 12 to 72. Top starts at 0, so a spectrum wholly below 0 dB still
  // gets -60 to 0.
  V.first()->setRange(MaxNormalized ? -60 : Top - 60, MaxNormalized ? 0 : Top);
}

void TShowWaveForm::ShowCepstrum() {
  CepstrumActivated = true;
  const TCepstrum C = ComputeCepstrum(Model.R.ReSampsSrc[0], Model.R.SampleRate);
  QChart* Chart = CepstrumChart->chart();
  ClearChart(Chart);
  SetChartTitle(Chart, QStringLiteral("Cepstrum"), QString::fromStdString(CutWaveFileName));
  std::vector<QPointF> P;
  // Starting both at 0 keeps the zero line in the picture. All points count, also those left of
  // the 0.5 ms where the axis begins.
  double Lo = 0, Hi = 0;
  for (std::size_t i = 0; i < C.TimesMs.size(); ++i) {
    P.emplace_back(C.TimesMs[i], C.Values[i]);
    Lo = std::min(Lo, C.Values[i]);
    Hi = std::max(Hi, C.Values[i]);
  }
  AddLine(Chart, QStringLiteral("Cepstrum"), P, Qt::blue, 1, false);
  SetAxes(Chart, 0.5, 35, Lo, Hi, "Quefrency (ms)", "Amplitude");
}

void TShowWaveForm::StopSpectrogram() {
  // The flag must be set before the join, or the join would last until the whole computation is
  // done. After the join no worker is running, so a new one can be started.
  if (SpectrogramCancel) SpectrogramCancel->store(true);
  if (SpectrogramThread.joinable()) SpectrogramThread.join();
  SpectrogramCancel.reset();
}

void TShowWaveForm::ShowSpectrogram() {
  // The function runs twice for each spectrogram. The first call finds no data and starts the
  // worker; the worker's queued call stores the result and calls again, and this branch then draws
  // it.
  if (SpectrogramData && SpectrogramActivated) {
    const TSpectrogram& S = *SpectrogramData;
    SpectrogramChart->SetData(S.Frames, S.Bins, S.Values, 0, S.TimeStep, 0, S.FrequencyStep);
    const double Rate = Model.R.SampleRate;
    const double From = Model.Onset() / Rate;
    double To = Model.Results.IndexTruncBroad / Rate;
    // When the truncation point does not lie after the onset, the picture runs to the end of the
    // signal instead.
    if (To <= From) To = (Model.R.NSamples - 1) / Rate;
    SpectrogramChart->SetXRange(From, To);
    SpectrogramChart->SetYRange(0, Rate / 2);
    SpectrogramProgress->setText(QString());
    return;
  }
  // The worker reads its own copy; a reload or close cancels it and waits the few milliseconds
  // until it sees the flag.
  StopSpectrogram();
  SpectrogramData.reset();
  SpectrogramActivated = true;
  SpectrogramChart->Clear();
  SpectrogramProgress->setText(QStringLiteral("Spectrogram 0 %"));
  // Window and worker share the flag, so the worker's flag stays valid after StopSpectrogram has
  // dropped the window's pointer to it.
  auto Cancel = std::make_shared<std::atomic<bool>>(false);
  SpectrogramCancel = Cancel;
  QPointer<TShowWaveForm> Self(this);
  SpectrogramThread = std::jthread([this, Self, Cancel, Signal = Model.R.ReSampsSrc[0],
                                    Rate = Model.R.SampleRate] {
    auto Result = ComputeSpectrogram(Signal, Rate, *Cancel, [this, Cancel](int Percent) {
      if (!Cancel->load()) emit SpectrogramProgressed(Percent);
    });
    if (!Result || Cancel->load()) return;
    // Handed over on the window's thread; a window closing meanwhile has cancelled first.
    QMetaObject::invokeMethod(
        this,
        [this, Self, Data = std::move(*Result)]() mutable {
          if (!Self) return;
          SpectrogramData = std::move(Data);
          ShowSpectrogram();
        },
        Qt::QueuedConnection);
  });
}

// ---- "Play it!" -----------------------------------------------------------------------------------

void TShowWaveForm::ShowPlayIt() {
  if (Model.R.NoSignal) return;
  // The file goes into the temporary folder under the wave's own name: Hall1.wav gives
  // Hall1Pure.wav.
  const std::string Pure = (fs::path(PerUserTemporaryFolder()) /
                            (fs::path(Model.WaveFileName).stem().string() + "Pure" + ".wav"))
                               .string();
  try {
    // When there is nothing to write the function ends without a message, and an exception is
    // shown. In both cases the player keeps the file it had.
    if (!Model.WritePureImpulseResponse(Pure)) return;
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return;
  }
  Playit->SetWaveFileNamePure(Pure);
  // A type picked in ChangeImpulseResponseType wins over the one the response was loaded with.
  Playit->SetImpulseResponseType(Model.ReceiverTypeDefault ? Model.R.IRType
                                                           : Model.UserDefinedReceiverType);
  // The window grows by exactly what the page lacks and never shrinks here. With 500 needed and a
  // page of 420 it gets 80 pixels higher. The margin of 20 pixels is for 96 dpi and becomes 40 at
  // 192 dpi.
  if (Model.R.IRType == mrFirstOrderAmbisonics) {
    const int Need = Playit->NeededHeight() + static_cast<int>(std::lround(20 * logicalDpiY() / 96.0));
    if (PageControl->widget(pgPlayIt)->height() < Need)
      resize(width(), height() + Need - PageControl->widget(pgPlayIt)->height());
  }
}

// ---- hedgehog -------------------------------------------------------------------------------------

void TShowWaveForm::Toggle3D() {
  // The pointer itself is the on/off state: the other hedgehog methods test it and do nothing, or
  // only tidy up, when it is null.
  if (ReflectionPaths) {
    HedgeHogUpdateTimer->stop();
    // Deleting the view also ends the job box connection made below, which has the view as its
    // context; opening it again therefore does not stack a second one. The pointer must be null
    // before UpdateIntensityCursor runs, as that is how it knows to remove the cursor line.
    delete ReflectionPaths;
    ReflectionPaths = nullptr;
    HedgeHogPanel->hide();
    Toggle3DAction->setChecked(false);
    Toggle3DButton->setToolTip(QStringLiteral("Show decay curve next to selected 3D reflection path"));
    UpdateIntensityCursor();
    return;
  }
  // Only first-order ambisonic responses carry intensity.
  if (!Model.Ambisonics()) {
    Toggle3DAction->setChecked(false);
    return;
  }
  // Computed once for the band shown now; drawing, stepping and clicking all read this member. It
  // must be filled before UpdateHedgeHog runs.
  Intensity = Model.IntensityBins(Model.FrequencyBand);
  ReflectionPaths = new T_3DReflectionPaths(HedgeHogPanel);
  ReflectionPaths->SetReflectionMode(TReflectionMode::rmNone);
  HedgeHogPanel->layout()->addWidget(ReflectionPaths);
  HedgeHogPanel->show();
  DecaySplitter->setSizes({width() / 2, width() / 2});
  // Entry 0 of the box stands for no job; the job number is in the entry's data, not in its
  // position.
  if (JobComboBox->currentIndex() > 0) ReflectionPaths->ChangeJobNo(JobComboBox->currentData().toInt());
  // Another job shows its room and turns the vectors to its receiver - source direction.
  connect(JobComboBox, &QComboBox::currentIndexChanged, ReflectionPaths, [this](int Index) {
    if (Index > 0) ReflectionPaths->ChangeJobNo(JobComboBox->currentData().toInt());
    UpdateHedgeHog();
  });
  Toggle3DAction->setChecked(true);
  Toggle3DButton->setToolTip(QStringLiteral("Show decay curve exclusively"));
  CurrentIntensityIndex = Intensity.FirstValid;
  UpdateHedgeHog();
}

namespace {
// The measured front turned to the chosen job's receiver - source direction; along x without a
// job, its point receiver or a single active point source.
std::array<double, 3> HedgeHogViewDirection(const QComboBox* Jobs) {
  const int JobNo = Jobs->currentIndex() > 0 ? Jobs->currentData().toInt() : 0;
  if (JobNo <= 0 || !RoomAssigned || JobList == nullptr || SourceList == nullptr ||
      ReceiverList == nullptr)
    return {1, 0, 0};
  // The job holds a receiver number, while the position is asked for by list index; a negative
  // index counts as no receiver.
  const int Receiver = ReceiverList->GetItemNo(JobList->GetPointReceiverNumb(JobNo));
  TPt3D Source, At;
  TFreqArr Power{};
  if (Receiver < 0 || !SourceList->OnlyActivePointSourceAndPosition(JobNo, Source, Power))
    return {1, 0, 0};
  ReceiverList->GetRelReceiverPosition(Receiver, At);
  // Points from the source to the receiver and is not scaled to length 1. A source at (1, 2, 1)
  // and a receiver at (4, 6, 1) give (3, 4, 0).
  return {At.x - Source.x, At.y - Source.y, At.z - Source.z};
}
}  // namespace

void TShowWaveForm::UpdateHedgeHog() {
  if (!ReflectionPaths) return;
  ReflectionPaths->ClearHedgeHog();
  QValueAxis* X = XAxis(ImpulseSqrTruncChart->chart());
  QValueAxis* Y = YAxis(ImpulseSqrTruncChart->chart());
  const double Bin = Model.SingleBandBinWidth();
  // The vectors follow the zoom of the decay chart. With bins of 0.001 s, an axis starting at
  // 0.0503 s gives bin 50. Bins before the first valid one are left out even when the axis shows
  // them.
  const int From = std::max(X ? static_cast<int>(X->min() / Bin) : 0, Intensity.FirstValid);
  const int To = X ? static_cast<int>(X->max() / Bin) : static_cast<int>(Intensity.Norm.size()) - 1;
  const double Floor = Y ? Y->min() : -60;
  const double Top = Curves.LevelMax;
  if (ShowHedgeHogAction->isChecked())
    for (int k = From; k <= To && k < static_cast<int>(Intensity.Norm.size()); ++k) {
      if (PeakDetectionAction->isChecked() && !IsIntensityPeak(k)) continue;
      // Turns the intensity into a level below the curve's maximum: a norm of 0.01 lies 20 dB
      // under Top. Zero has no logarithm and gets a level that the next test always drops.
      const double L = Intensity.Norm[static_cast<std::size_t>(k)] > 0
                           ? Top + 10 * std::log10(Intensity.Norm[static_cast<std::size_t>(k)])
                           : -1e9;
      // What lies at or below the bottom of the level axis gets no vector, so zooming the levels
      // thins the hedgehog as well.
      if (L <= Floor) continue;
      if (auto V = Model.IntensityVectorAt(Intensity, k, HedgeHogViewDirection(JobComboBox)))
        ReflectionPaths->AddToHedgeHog(TPt3D{(*V)[0], (*V)[1], (*V)[2]}, static_cast<float>(k * Bin), k);
    }
  // Moves the cursor to the first bin of the shown range. The step of 0 then draws cursor and
  // pointer there without searching for a peak.
  CurrentIntensityIndex = std::max(From, 0);
  StepIntensity(0);
}

bool TShowWaveForm::IsIntensityPeak(int Bin) const {
  const std::vector<double>& N = Intensity.Norm;
  const auto k = static_cast<std::size_t>(Bin);
  // The first and last bins never count, as they lack a neighbour. Equal neighbours are allowed,
  // so in 0.2, 0.5, 0.5, 0.1 both middle bins are peaks.
  return Bin > 0 && k + 1 < N.size() && N[k] > 0 && N[k] >= N[k - 1] && N[k] >= N[k + 1];
}

void TShowWaveForm::StepIntensity(int Direction) {
  if (!ReflectionPaths || Intensity.Norm.empty()) return;
  const int N = static_cast<int>(Intensity.Norm.size());
  int k = std::clamp(CurrentIntensityIndex + Direction, 0, N - 1);
  // A step goes to the next peak with "Peak detection", else to the next bin with intensity.
  const bool Peaks = PeakDetectionAction->isChecked();
  // The test on Direction is essential: with 0 the index would not move and the loop would not
  // end. The search also stops at the first or last bin, which is then taken even if it is no
  // peak.
  while (Direction != 0 && k > 0 && k < N - 1 &&
         (Peaks ? !IsIntensityPeak(k) : Intensity.Norm[static_cast<std::size_t>(k)] <= 0))
    k += Direction;
  CurrentIntensityIndex = k;
  UpdateIntensityCursor();
  // The cursor has moved already; a bin without a vector gets no new pointer in the 3D view.
  if (auto V = Model.IntensityVectorAt(Intensity, k, HedgeHogViewDirection(JobComboBox)))
    ReflectionPaths->ShowPointerVector(TPt3D{(*V)[0], (*V)[1], (*V)[2]},
                                       static_cast<float>(k * Model.SingleBandBinWidth()));
  ReflectionPaths->update();
}

void TShowWaveForm::ImpulseSqrTruncChartClickSeries(QPointF At) {
  // The curve clicked on is the fourth one, so fewer than four curves leave nothing to compare
  // with.
  if (Intensity.Norm.empty() || Curves.Decay.size() < 4) return;
  const TSeriesData& Curve = Curves.Decay[3];  // "I, Measured"
  const double Bin = Model.SingleBandBinWidth();
  const int N = static_cast<int>(std::min(Intensity.Norm.size(), Curve.Y.size()));
  // Rounds to the nearest bin: 0.0237 s with bins of 0.01 s gives bin 2.
  const int k = static_cast<int>(std::lround(At.x() / Bin));
  if (N == 0 || k < 0 || k >= N) return;
  // Only a click on the curve counts: within a few pixels of its point in the clicked bin.
  QChart* Chart = ImpulseSqrTruncChart->chart();
  // The distance is measured in pixels, because the two axes have different units and the
  // tolerance should stay the same at any zoom.
  const QPointF Clicked = Chart->mapToPosition(At);
  const QPointF OnCurve =
      Chart->mapToPosition(QPointF(k * Bin, Curve.Y[static_cast<std::size_t>(k)]));
  if (std::fabs(Clicked.y() - OnCurve.y()) > 8) return;
  int Chosen = k;
  if (PeakDetectionAction->isChecked() && !IsIntensityPeak(k)) {
    // Searches outwards on both sides and takes the nearer peak, the earlier one on a tie: from
    // bin 10 with peaks at 7 and 13 it takes 7. If neither side has a peak, the clicked bin stays.
    int Before = k - 1, After = k + 1;
    while (Before > 0 && !IsIntensityPeak(Before)) --Before;
    while (After < N - 1 && !IsIntensityPeak(After)) ++After;
    const bool HasBefore = Before > 0 && IsIntensityPeak(Before);
    const bool HasAfter = After < N - 1 && IsIntensityPeak(After);
    if (HasBefore && (!HasAfter || k - Before <= After - k))
      Chosen = Before;
    else if (HasAfter)
      Chosen = After;
  }
  CurrentIntensityIndex = Chosen;
  UpdateIntensityCursor();
  // A step of 0 stays at the chosen bin and turns the pointer in the 3D view to it.
  StepIntensity(0);
}

void TShowWaveForm::UpdateIntensityCursor() {
  QChart* Chart = ImpulseSqrTruncChart->chart();
  QLineSeries* Cursor = nullptr;
  // The line is looked up by its name each time, because ClearChart deletes all series and a
  // stored pointer could outlive it.
  for (QAbstractSeries* S : Chart->series())
    if (S->name() == QStringLiteral("I cursor")) Cursor = qobject_cast<QLineSeries*>(S);
  if (!ReflectionPaths) {
    if (Cursor) {
      // Removing a series hands it back to the caller, so it must be deleted here.
      Chart->removeSeries(Cursor);
      delete Cursor;
    }
    return;
  }
  QValueAxis* X = XAxis(Chart);
  QValueAxis* Y = YAxis(Chart);
  if (!X || !Y) return;
  if (!Cursor) {
    // Attached by hand to both axes, since SetAxes would also reset the ranges and lose the user's
    // zoom.
    Cursor = AddLine(Chart, QStringLiteral("I cursor"), {}, Qt::darkCyan, 5, false);
    Cursor->attachAxis(X);
    Cursor->attachAxis(Y);
  }
  // A band over the whole level range at the bin's time.
  const double T = CurrentIntensityIndex * Model.SingleBandBinWidth();
  // Reaching 1000 dB beyond both levels lets the line cross the whole plot however the level axis
  // is zoomed.
  Cursor->replace(QList<QPointF>{{T, Curves.LevelMin - 1000}, {T, Curves.LevelMax + 1000}});
}

// ---- saving, deleting, zooming ------------------------------------------------------------------

std::string TShowWaveForm::AskName(const std::string& Proposed, const std::string& Filter) {
  const std::string Folder = fs::path(Model.WaveFileName).parent_path().string();
  // A callback, when set, answers in place of the dialog. The callers take an empty name as a
  // cancel.
  if (AskSaveFileName) return AskSaveFileName(Folder, Proposed, Filter);
  // The dialog opens in the wave's folder; the name is the user's choice.
  return GetSaveFileNameAskingNothing(
             this, QString(), QString::fromStdString((fs::path(Folder) / Proposed).string()),
             QString::fromStdString(Filter))
      .toStdString();
}

void TShowWaveForm::SaveImpulseResponse(bool Crop) {
  // Without cropping both stay at -1, and the model gets no sample range.
  int From = -1, To = -1;
  if (Crop) {
    QChart* Chart = (CurrentPage() == pgRawDecay ? ImpulseSqrChart : ImpulseChart)->chart();
    QValueAxis* X = XAxis(Chart);
    if (!X || Curves.Raw.empty() || VisiblePoints(Chart, Curves.Raw[0]) < 2) return;
    const double Rate = Model.R.SampleRate;
    // The axis counts time from the onset, so the onset is added to get a sample number. With
    // onset 1000, a start at 0.5 s and 48000 Hz this gives 25000. Start and end round inwards, so
    // that only samples inside the shown range are kept, and the result is held within the signal.
    From = std::max(0, Curves.Onset + static_cast<int>(std::ceil(X->min() * Rate)));
    To = std::min(Model.R.NSamples - 1, Curves.Onset + static_cast<int>(std::floor(X->max() * Rate)));
    if (To - From < 1) return;
  }
  const std::string Name =
      AskName(fs::path(Model.WaveFileName).filename().string(), "Wave file (*.wav)");
  if (Name.empty()) return;
  try {
    Model.SaveResponse(Name, From, To);
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return;
  }
  Reload();
}

void TShowWaveForm::DeleteFileClick() {
  const std::string& Name = Model.WaveFileName;
  if (!fs::exists(Name)) {
    ShowMessageDlg("File in window " + Name + " does not exist anymore.", TMsgDlgType::mtInformation, mbOK);
    return;
  }
  // Any answer but Yes leaves both file and window as they are.
  if (ShowMessageDlg("Delete this impulse response/wave file: \n\r" + Name,
                     TMsgDlgType::mtConfirmation, mbYes | mbCancel) != mrYes)
    return;
  Model.DeleteFile();
  SaveAction->setEnabled(false);
  // Must be set before close(), because Qt runs the window's close handling inside that call.
  Closing = true;
  close();
}

void TShowWaveForm::ZoomRect() {
  QChart* Chart = (CurrentPage() == pgAllBands ? DecayCurvesChart : ImpulseSqrTruncChart)->chart();
  QValueAxis* X = XAxis(Chart);
  QValueAxis* Y = YAxis(Chart);
  if (!X || !Y) return;
  TZoomDecayFormForm Dialog(this);
  Dialog.SetDefaultValuesIfNotInitialized(static_cast<float>(X->min()), static_cast<float>(X->max()),
                                          static_cast<float>(Y->max()),
                                          static_cast<float>(Y->max() - Y->min()));
  if (Dialog.exec() != QDialog::Accepted) return;
  // The dialog gives milliseconds and the axis counts seconds: 250 becomes 0.25.
  const double MinTime = Dialog.MinTimeAdvSpinEdit->value() / 1000.0;
  const double MaxTime = Dialog.MaxTimeAdvSpinEdit->value() / 1000.0;
  const double Top = Dialog.MaxdBAdvSpinEdit->value(), Range = Dialog.RangeInDBAdvSpinEdit->value();
  // Written as negated comparisons so that a NaN is turned away as well; the chart then keeps its
  // ranges.
  if (!(MaxTime > MinTime) || !(Range > 0)) return;
  // The level axis first: the time axis's change reads it for the zoomed decay line.
  Y->setRange(Top - Range, Top);
  X->setRange(MinTime, MaxTime);
}

// ---- exports, clipboard, printing -------------------------------------------------------------

void TShowWaveForm::AsciiOutput(int Page) {
  const std::string Wave = Model.WaveFileName;
  const std::string Folder = fs::path(Wave).parent_path().string();
  const char Sep = Model.Settings.Separator;
  // A band outside 1 to 8 is exported as band 0.
  const int Band = Model.FrequencyBand >= 1 && Model.FrequencyBand <= 8 ? Model.FrequencyBand : 0;
  const std::string F = std::to_string(ExportBandFrequency(Band));
  std::string Suffix;
  switch (Page) {
    case pgSpectrum: Suffix = "Frequency Response.txt"; break;
    case pgEnergy: case pgBars: Suffix = ".txt"; break;
    case pgRaw: Suffix = "ImpulseResp" + F + "Hz" + ".txt"; break;
    case pgRawDecay: Suffix = "ImpulseRespSqr" + F + "Hz" + ".txt"; break;
    case pgDecay: case pgAllBands: Suffix = "DecayCurves.txt"; break;
    // Pages without a text export end here, before a name is asked for.
    default: return;
  }
  // The proposed name is tested in the dialog's start folder.
  const std::string Name = AskName(ProposedExportName(Wave, Suffix, Folder), "text file (*.txt)");
  if (Name.empty()) return;
  const bool Parameters = Page == pgEnergy || Page == pgBars;
  if (Parameters) Model.Derive();
  // Asked only once the name is known; any answer but Yes writes nothing.
  if (fs::exists(Name) && ShowMessageDlg(Name + ", already exists...overwrite ?",
                                         TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  std::vector<std::string> Lines;
  switch (Page) {
    case pgSpectrum: Lines = FrequencyResponseExportLines(Wave, Spectrum, Sep); break;
    case pgEnergy: case pgBars: Lines = Model.CreateAsciiParameterLines(); break;
    case pgRaw: Lines = RawImpulseExportLines(Wave, Model.NChannels, Model.R.SampleRate, Band, Curves.Raw, Sep); break;
    case pgRawDecay: Lines = RawSquaredExportLines(Wave, Model.R.SampleRate, Band, Curves.RawDecay, Sep); break;
    case pgDecay: Lines = DecayCurvesExportLines(Wave, Curves.Decay, Sep); break;
    case pgAllBands: {
      // Bands and C are filled together, so that entry i of one belongs to entry i of the other
      // even when the first band is not 1.
      std::vector<int> Bands;
      std::vector<std::vector<float>> C;
      for (int b = Model.R.FirstBand; b <= Model.R.LastBand; ++b) {
        Bands.push_back(b);
        C.push_back(Model.Results.DecayCurves[static_cast<std::size_t>(b - 1)]);
      }
      Lines = AllBandsExportLines(Wave, Bands, C, Model.R.BinWidth, Sep);
      break;
    }
    default: break;
  }
  try {
    // The raw impulse is written as ASCII whatever the set-up says; the other exports use the
    // encoding chosen there.
    WriteExportLines(Name, Lines, Page == pgRaw ? TTextEncoding::ASCII : GetTextEncoding());
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return;
  }
  AskToShowFileInEditor(Name, Parameters ? "Textfile has been generated." : Name + " has been created.",
                        TMsgDlgType::mtInformation, 0, 0, 0, true);
}

namespace {
// Null means that the page has no chart: CopyToClipboard then does nothing, and PrintPages goes on
// to the next page.
QWidget* PageChart(TShowWaveForm& W, int Page) {
  switch (Page) {
    case TShowWaveForm::pgRaw: return W.ImpulseChart;
    case TShowWaveForm::pgRawDecay: return W.ImpulseSqrChart;
    case TShowWaveForm::pgDecay: return W.ImpulseSqrTruncChart;
    case TShowWaveForm::pgAllBands: return W.DecayCurvesChart;
    case TShowWaveForm::pgBars: return W.ParametersChart;
    case TShowWaveForm::pgSpectrum: return W.SpectrumChart;
    case TShowWaveForm::pgCepstrum: return W.CepstrumChart;
    case TShowWaveForm::pgSpectrogram: return W.SpectrogramChart;
    default: return nullptr;
  }
}
}  // namespace

void TShowWaveForm::CopyToClipboard() {
  if (CurrentPage() == pgEnergy) {
    CopyMemoAsTabText(ParametersMemo);
    return;
  }
  QWidget* Chart = PageChart(*this, CurrentPage());
  if (!Chart) return;
  // With the hedgehog open, the decay page is copied as the whole splitter, so the picture holds
  // the curve and the 3D view side by side.
  QWidget* Shown = CurrentPage() == pgDecay && ReflectionPaths ? static_cast<QWidget*>(DecaySplitter) : Chart;
  TExchangeGraphics X(Shown->width(), Shown->height(), SetupParameters.GraphicsDestination,
                      SetupParameters.GraphicsExchangeFormat,
                      // in the wave's folder, when saved to a file
                      fs::path(Model.WaveFileName).replace_extension().string(), "",
                      windowTitle().toStdString(), false);
  if (!X.Ok) return;
  // The picture on white; the decay chart's levels below the axis are drawn at its bottom.
  PaintChart(Shown, X.Canvas(), QRect(0, 0, Shown->width(), Shown->height()));
  X.Finish();
}

void TShowWaveForm::PrintPages(QPagedPaintDevice& Printer, const std::vector<bool>& Pages) {
  if (std::none_of(Pages.begin(), Pages.end(), [](bool B) { return B; })) return;
  // Printing switches the window from page to page, so the page shown before is remembered and
  // brought back at the end.
  const int Before = CurrentPage();
  Model.Derive();
  // Framed report pages; a measured response belongs to no job.
  TReportPrinter Report(Printer, 0, false);
  if (!Report.PrintIt()) return;
  const std::string Heading = "Measured response: " + CutWaveFileName;
  for (int i = 0; i < pgPlayIt && i < static_cast<int>(Pages.size()); ++i) {
    if (!Pages[static_cast<std::size_t>(i)]) continue;
    ShowPage(i);  // a page shown for printing is computed first
    // The worker hands over its result by a queued call, which can run only while events are
    // processed here. The count bounds the wait; without data by then the chart is printed as it
    // stands.
    if (i == pgSpectrogram)
      for (int k = 0; k < 3000 && !SpectrogramData; ++k) QApplication::processEvents(QEventLoop::AllEvents, 5);
    if (i == pgEnergy) {
      if (const TTelvoParametersDefinitions* Defs = Model.ViewDefinitions()) {
        const TViewParameterSet View(*Defs);
        const TMeasuredResults& R = Model.Results;
        TStageSupportAndIACC Extras;
        // The binaural values need two channels; with one, the extras stay as constructed.
        if (Model.R.ReSampsSrc.size() >= 2) {
          TSFreqArr Early{}, Late{}, Total{};
          CalcBinauralIACC(Model.R, R.IndexTruncMax, Early, Late, Total);
          Extras.IACCAVailable = true;
          for (std::size_t b = 0; b < 8; ++b) {
            // The computed arrays count the bands from 1, the report's from 0.
            Extras.IACCearly[b] = Early[b + 1];
            Extras.IACClate[b] = Late[b + 1];
            Extras.IACCtotal[b] = Total[b + 1];
          }
        }
        Report->PrintAEnergyParamsSet(Heading, R.ParserResults, View, Extras, true, R.Peak2Noise, R.SPL2Noise,
                                      R.FDecayRange, R.NoiseLevel, R.Distortion2NoiseBroad);
      }
      PrintLines(Report, "Measured energy parameters", MemoText);
      continue;
    }
    QWidget* Chart = PageChart(*this, i);
    if (Chart == nullptr) continue;
    // A page of its own for each chart, under the head and above the foot.
    TGraphicsCanvasInfo Info;
    QPainter* P = Report.GetGraphicsCanvas(Chart->width(), Chart->height(), Info);
    // Leaves the loop rather than the function, so that the page shown before is still restored.
    if (P == nullptr) break;
    P->setPen(Qt::black);
    const int Line = P->fontMetrics().height();
    // The box is known by its middle, so doubling gives its size: a middle at 400 means a width of
    // 800.
    const QRect Page(0, 0, static_cast<int>(2 * Info.MiddleOfDeviceBoxX), static_cast<int>(2 * Info.MiddleOfDeviceBoxY));
    P->drawText(QRect(0, 0, Page.width(), Line), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(Heading));
    // Starts two text lines down, one for the heading and one left empty.
    PaintChart(Chart, *P, QRect(0, 2 * Line, Page.width(), Page.height() - 2 * Line));
    Report.GraphicsImageOnPrinterCanvas();
  }
  ShowPage(Before);
}

void TShowWaveForm::PrintForm() {
  // The page on screen is ticked beforehand; the pages from "Play it!" on cannot be printed and
  // have no entry.
  std::vector<bool> Pages(pgPlayIt, false);
  if (CurrentPage() < pgPlayIt) Pages[static_cast<std::size_t>(CurrentPage())] = true;
  if (AskPrintPages) {
    if (!AskPrintPages(Pages)) return;
  } else {
    QStringList Captions;
    for (int i = 0; i < pgPlayIt; ++i) Captions << PageControl->tabText(i);
    if (!AskSelections(this, QStringLiteral("Select pages to print"), 300, Captions, Pages)) return;
  }
  // With nothing ticked the printer dialog is not opened at all.
  if (std::none_of(Pages.begin(), Pages.end(), [](bool B) { return B; })) return;
  // The device belongs to this function and lasts until printing is done; a null one prints
  // nothing.
  std::unique_ptr<QPagedPaintDevice> Device(RunReportPrintDialog(this, windowTitle()));
  if (Device) PrintPages(*Device, Pages);
}

// ---- parameters into a job, response type -------------------------------------------------------

void TShowWaveForm::AddMeasuredParameters(bool AndClose) {
  Model.Derive();
  if (!RoomAssigned || RoomSetup == nullptr || Model.DoStaticticsRoom || ReceiverList == nullptr ||
      ReceiverList->Count() == 0) {
    ShowMessageDlg("In order to add measured data to a Job/receiver:\n\r  -a room must be loaded\n\r  "
                   "-at least one receiver must be defined defined!",
                   TMsgDlgType::mtError, mbOK);
    return;
  }
  TAddMeasuredParametersForm Form(QString::fromStdString(Model.WaveFileName), this);
  // The receiver is proposed from the wave's file name and the job from the last choice kept with
  // the room.
  Form.SelectReceiver(ReceiverNumberFromWaveName(Model.WaveFileName));
  Form.SelectJob(RoomSetup->MeasuredParametersJob);
  const bool Ok = RunAddParametersDialog ? RunAddParametersDialog(Form) : Form.exec() == QDialog::Accepted;
  // Whatever the answer, the room's set-up keeps the job chosen for the next time.
  if (Form.Job() > 0 && Form.Job() != RoomSetup->MeasuredParametersJob) {
    RoomSetup->MeasuredParametersJob = Form.Job();
    SaveRoomSetupFile();
  }
  if (!Ok) return;
  // An accepted form can still lack a choice. Job 0 is refused, but receiver number 0 is let
  // through.
  if (Form.Job() <= 0 || Form.ReceiverNumber() < 0) {
    ShowMessageDlg("An undefined job or receiver number was selected can't add data to Mullti point response!",
                   TMsgDlgType::mtInformation, mbOK);
    return;
  }
  try {
    // The job number is part of the file's choice, so each job has its own measurement file.
    AddToMeasurementFile(RoomFileNameOfKind(TFiles::MeasuredEx, Form.Job()), Form.ReceiverNumber(),
                         Model.CreateAsciiParameterLines());
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return;
  }
  // Reached only after the parameters are written; on an error or a cancel the window stays open.
  if (AndClose) close();
}

void TShowWaveForm::ChangeImpulseResponseType() {
  QStringList Items;
  std::vector<TMicroPhoneReceiver> Types;
  // Runs parallel to Items: the position of the chosen text picks the type, so both lists must
  // keep the same order. With two channels, choice 1 is mrBinaural.
  if (Model.NChannels == 2) {
    Items << QStringLiteral("Omni and Figure of 8") << QStringLiteral("Binaural")
          << QStringLiteral("First channel only");
    Types = {mrOmniAnd8, mrBinaural, mrOmni};
  } else if (Model.NChannels == 4) {
    Items << QStringLiteral("First Order Ambisonics") << QStringLiteral("First channel only");
    Types = {mrFirstOrderAmbisonics, mrOmni};
  } else {
    return;
  }
  int Choice = -1;
  if (AskImpulseResponseType) {
    Choice = AskImpulseResponseType(Items);
  } else {
    bool Ok = false;
    const QString Item = QInputDialog::getItem(this, QStringLiteral("Select impulse response type"),
                                               QString(), Items, 0, false, &Ok);
    Choice = Ok ? static_cast<int>(Items.indexOf(Item)) : -1;
  }
  // Covers a cancelled dialog as well as an out-of-range answer from the callback.
  if (Choice < 0 || Choice >= static_cast<int>(Types.size())) return;
  // Both members must be set before the reload, which comes last; ShowPlayIt reads them too, and
  // without clearing the default it would go on using the response's own type.
  Model.ReceiverTypeDefault = false;
  Model.UserDefinedReceiverType = Types[static_cast<std::size_t>(Choice)];
  Reload();
}

}  // namespace telvo
