// The page "Simulated versus Measured and Targets" of the results window and its text exports.

#include <QAction>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QFileDialog>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QScatterSeries>
#include <QValueAxis>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/GraphicsExport.h"
#include "jobs/JobList.h"
#include "jobs/ResultText.h"
#include "parameters/ui/ParametersMemo.h"
#include "parameters/ui/StringGridForm.h"
#include "platform/FileResolver.h"
#include "results/MeasuredComparison.h"
#include "results/ParameterFileExport.h"
#include "results/ui/ParametersWindow.h"
#include "room/AcousticHelpers.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "views/ui/ClickableSouRec.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

namespace {

// The comparison colours: simulated, measured, targets.
const QColor ComparisonColours[3] = {Qt::red, Qt::blue, QColor(0, 128, 0)};
// Indexed like the series. The lower targets have no title because both target series share one
// legend entry, "Targets".
const char* const SeriesTitles[4] = {"Simulated", "Measured", "", "Targets"};

// removeAllSeries deletes the series, but removeAxis hands the axis back to the caller, so it has
// to be deleted here. axes() returns a list of its own, which the removals do not disturb.
void ClearChart(QChart* C) {
  C->removeAllSeries();
  for (QAbstractAxis* A : C->axes()) {
    C->removeAxis(A);
    delete A;
  }
}

// Draws the four series of one chart: points for the simulated and measured values, lines for
// the targets, broken where a value is not available. The bottom axis labels the points.
void FillComparisonChart(QChart* C, const std::array<TComparisonSeries, 4>& Series, double Min, double Max,
                         const std::string& Title, const std::string& LeftTitle, const std::string& BottomTitle,
                         bool ShowTargetLegend, const std::function<void(int Series, QPointF At)>& Clicked) {
  // Each call builds new series and axes. Connections made to the old ones end with them, so a
  // caller has to connect to the new value axis after every call.
  ClearChart(C);
  C->setTitle(Q(Title));
  auto* X = new QCategoryAxis;
  X->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  X->setTitleText(Q(BottomTitle));
  auto* Y = new QValueAxis;
  Y->setRange(Min, Max);
  Y->setTitleText(Q(LeftTitle));
  C->addAxis(X, Qt::AlignBottom);
  C->addAxis(Y, Qt::AlignLeft);
  // This range stands when there are no simulated points.
  double XMin = 0, XMax = 1;
  bool First = true;
  // Range and labels come from the simulated series alone. Null points count as well, so a
  // receiver without a value still has its place on the axis.
  for (const TComparisonPoint& P : Series[csSimulated]) {
    XMin = First ? P.X : std::min(XMin, P.X);
    XMax = First ? P.X : std::max(XMax, P.X);
    First = false;
    // A category axis takes a label once and ignores a repeated one. It also wants rising values,
    // so the points have to come in order of X.
    if (!X->categoriesLabels().contains(Q(TrimStr(P.Label))) && !P.Label.empty())
      X->append(Q(TrimStr(P.Label)), P.X);
  }
  // Half a step on either side keeps the outer points off the frame: bands 1 to 8 give 0.5 to 8.5.
  X->setRange(XMin - 0.5, XMax + 0.5);
  // Receiver labels ("R3 at 2.45 m") stand upright: side by side they were cut to "R3 at ...".
  if (BottomTitle != "Frequency (Hz)") X->setLabelsAngle(-90);
  for (int s = 0; s < 4; ++s) {
    // Series 2 and 3, the lower and upper targets, share the third colour.
    const QColor Colour = ComparisonColours[std::min(s, 2)];
    if (s < 2) {
      auto* Points = new QScatterSeries;
      Points->setName(SeriesTitles[s]);
      Points->setColor(Colour);
      // The simulated circle is larger than the measured square drawn after it, so both can be
      // seen when the values coincide.
      Points->setMarkerSize(s == 0 ? 11 : 8);
      if (s == 1) Points->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
      // Null points are left out, so an index into the drawn series would not fit the data; the
      // click handler is therefore given the position.
      for (const TComparisonPoint& P : Series[static_cast<std::size_t>(s)])
        if (!P.Null) Points->append(P.X, P.Y);
      // Clicked and s are captured by value because the handler runs long after this function has
      // returned.
      QObject::connect(Points, &QXYSeries::clicked, Points, [Clicked, s](const QPointF& At) { Clicked(s, At); });
      // The series must be in the chart before it can be attached to the axes, and its legend
      // markers exist only from then on.
      C->addSeries(Points);
      Points->attachAxis(X);
      Points->attachAxis(Y);
      // The simulated and measured points stand out while the mouse is over them or over their
      // legend entry; the target lines (connected to nothing here) never do.
      const qreal Size = Points->markerSize();
      // Size is the normal size, taken once, so repeated hover signals cannot make the points grow
      // step by step.
      const auto Highlight = [Points, Size](bool On) { Points->setMarkerSize(On ? Size + 4 : Size); };
      QObject::connect(Points, &QXYSeries::hovered, Points, [Highlight](const QPointF&, bool On) { Highlight(On); });
      for (QLegendMarker* M : C->legend()->markers(Points)) QObject::connect(M, &QLegendMarker::hovered, Points, Highlight);
      continue;
    }
    // Targets: one line per run of available points; only the first carries the legend entry.
    QLineSeries* Line = nullptr;
    bool Named = false;
    // A null point ends the current line and the next available one starts a new series. With
    // values at bands 1, 2 and 4 and null points between 2 and 4, there is a line through 1 and 2
    // and another that begins at 4.
    for (const TComparisonPoint& P : Series[static_cast<std::size_t>(s)]) {
      if (P.Null) {
        Line = nullptr;
        continue;
      }
      if (!Line) {
        Line = new QLineSeries;
        Line->setColor(Colour);
        QPen Pen(Colour);
        Pen.setWidth(2);
        Line->setPen(Pen);
        C->addSeries(Line);
        Line->attachAxis(X);
        Line->attachAxis(Y);
        // The first run of the upper targets carries the entry. The markers of the other runs are
        // hidden, as each would otherwise add an unnamed entry to the legend.
        const bool Legend = s == csMaxTarget && !Named && ShowTargetLegend;
        if (Legend) Line->setName(SeriesTitles[s]);
        for (QLegendMarker* M : C->legend()->markers(Line)) M->setVisible(Legend);
        Named = Named || Legend;
      }
      Line->append(P.X, P.Y);
    }
    // The added series has no points and draws nothing; it is there for its legend marker.
    if (s == csMaxTarget && ShowTargetLegend && !Named) {
      // Only lower targets: the legend still names the target lines.
      auto* Legend = new QLineSeries;
      Legend->setName(SeriesTitles[s]);
      Legend->setColor(Colour);
      C->addSeries(Legend);
      Legend->attachAxis(X);
      Legend->attachAxis(Y);
    }
  }
}

}  // namespace

// Fills the menu of the comparison page and adds the copy and export entries to the other pages'
// menus. The stepping entries change one of the Current... members and redraw; the drawing and the
// tables read the same members, so they agree on what is selected.
void TParameters::BuildMeasuredMenu() {
  QMenu* M = FPageMenus[pgMeasured];
  const auto Band = [this](int Step) {
    // Bands run from 1 to 8, so the step is done on 0 to 7. From 8 one step forward gives (7 + 1 +
    // 8) % 8 + 1 = 1; from 1 one step back gives 8.
    CurrentMeasuredBand = (CurrentMeasuredBand - 1 + Step + 8) % 8 + 1;
    UpdateMeasuredCharts();
  };
  AddAction(M, "NextMeasuredMenuItemMenuItem", "Select next frequency band", [=] { Band(1); });
  AddAction(M, "PreviousMeasuredFrequencyBandMenuItem", "Select previous frequency band", [=] { Band(-1); });
  const auto Parameter = [this](int Step) {
    // One index runs over the ordinary parameters and then the cross parameters.
    const int n = static_cast<int>(FView->ViewRoomAcouParameterArray.size() + FView->ViewRoomAcouCrossParameterArray.size());
    // In C++ the remainder of a negative number is negative, so n is added and the remainder taken
    // again: with n = 5, stepping back from 0 gives -1, then 4. Without parameters the index stays
    // as it is, which avoids a division by zero.
    if (n > 0) CurrentMeasuredParameter = ((CurrentMeasuredParameter + Step) % n + n) % n;
    // The new parameter may have no values per band, so which charts are visible has to be settled
    // again as well.
    ArrangeMeasuredCharts();
    UpdateMeasuredCharts();
  };
  AddAction(M, "SelectNextMEasuredParameterReceiverMenuItem", "Next Parameter", [=] { Parameter(1); });
  AddAction(M, "SelectPreviousMeasuredReceiverMenuItem", "Previous Parameter", [=] { Parameter(-1); });
  AddAction(M, "MinandMaxMeasuredMenu", "Min and Max from Room Acoustics Parameter List", [this] { UpdateMeasuredCharts(); },
            true);
  const auto Receiver = [this](int Step) {
    // At least 1, so that the remainder is defined when no receiver is held.
    const int n = std::max(1, ParametersMemo->Notebook.ReceiverInMem);
    CurrentMeasuredReceiver = ((CurrentMeasuredReceiver + Step) % n + n) % n;
    UpdateMeasuredCharts();
  };
  AddAction(M, "NextMeasuredReceiverMenuItemMenu", "Next receiver", [=] { Receiver(1); });
  AddAction(M, "PreviousMeasuredReceiverMenuItemMenuItem", "Previous receiver", [=] { Receiver(-1); });
  AddAction(M, "Showtableforfrequencies1", "Show table for frequencies", [this] { ShowMeasuredFrequencyTable(); });
  AddAction(M, "Showtableforreceivers1", "Show table for receivers", [this] { ShowMeasuredReceiverTable(); });
  AddAction(M, "Showfrequencytable1", "Toggle/hide graphs", [this] {
    // Goes from both charts to the receiver chart, to the frequency chart and back to both. The
    // contents do not change, so the charts are arranged again but not redrawn.
    MeasuredGraph = MeasuredGraph == TMeasuredGraph::measuredGraphBoth       ? TMeasuredGraph::measuredGraphReceiver
                    : MeasuredGraph == TMeasuredGraph::measuredGraphReceiver ? TMeasuredGraph::measuredGraphFrequency
                                                                             : TMeasuredGraph::measuredGraphBoth;
    ArrangeMeasuredCharts();
  });
  AddAction(M, "EditMeasureddataFile", "Open/Edit measured data file", [this] {
    try {
      // The file is created from a template if it is missing or blank, so the editor has something
      // to open. Failures arrive as exceptions and are shown to the user.
      StartTextEditor(EnsureMeasuredDataFile(JobNoDisplayed), -1, -1, "");
    } catch (const Exception& E) {
      ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    }
  });
  AddAction(M, "OpenEdittargetsdatafile1", "Open/Edit target data file", [this] {
    try {
      StartTextEditor(EnsureTargetFile(*FView), -1, -1, "");
    } catch (const Exception& E) {
      ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    }
  });
  AddAction(M, "Reloadmeasureddata1", "Reload target/measured data", [this] {
    MultiPointParameters_OK = false;
    LoadMultiPointParameters(JobNoDisplayed, true);
  });
  AddAction(M, "ExportASCIItextfile1", "Export ASCII text file", [this] { AsciiOutClick(false); });
  AddAction(M, "MenuItem22", "Copy to clipboard", [this] { Copytoclipboard1Click(); });
  // These pages share one handler, which looks at the current page to decide what to copy.
  for (int Page : {pgNotebook, pgBars1, pgBars2, pgVersusDistance, pgStatistics, pgDL2, pgSTI, pgNoiseControl})
    AddAction(FPageMenus[static_cast<std::size_t>(Page)], "Copytoclipboard1", "Copy to clipboard",
              [this] { Copytoclipboard1Click(); });
  AddAction(FPageMenus[pgDL2], "ASCIIoutput3", "ASCII output", [this] { ASCIIoutput3Click(); });
  AddAction(FPageMenus[pgNoiseControl], "ASCIIoutputNoiseControlMenuItem", "ASCII output",
            [this] { ASCIIoutputNoiseControlMenuItemClick(); });
}

// Redraws both comparison charts from the notebook. BuildMeasuredCharts works out the points,
// titles and common value range; FillComparisonChart draws them; at the end the new value axes are
// linked to each other. Without a view there is nothing to draw.
void TParameters::UpdateMeasuredCharts() {
  if (!FView) return;
  const TParameterNotebook& N = ParametersMemo->Notebook;
  const int n = std::max(1, N.ReceiverInMem);
  // Fewer receivers may be held now than when this one was selected, so the index is brought back
  // into range.
  CurrentMeasuredReceiver = std::clamp(CurrentMeasuredReceiver, 0, n - 1);
  const QAction* MinMax = Action("MinandMaxMeasuredMenu");
  const TMeasuredCharts C = BuildMeasuredCharts(N, CurrentMeasuredParameter, CurrentMeasuredBand, CurrentMeasuredReceiver,
                                                MinMax && MinMax->isChecked(), SetupParameters.SortMeasuredByDistance);
  // The click handlers share this copy, so a click is answered from the data that was drawn even
  // after FMeasuredCharts has moved on to a newer set.
  auto Shown = std::make_shared<const TMeasuredCharts>(C);
  FMeasuredCharts = Shown;
  const TComparedParameter P = ComparedParameter(*FView, CurrentMeasuredParameter);
  // Without a parameter entry the unit is empty.
  const std::string Unit = P.Entry ? P.Entry->_Unit : std::string();
  const bool TargetsRead = N.DidReadTargetsResults;
  const bool ByDistance = !C.AtFrequencyBottomIsReceiver;
  // Both charts get the same limits, so equal values stand at equal heights side by side.
  FillComparisonChart(MeasuredParameterAtAFrequencyChart->chart(), C.AtFrequency, C.AxisMin, C.AxisMax,
                      C.AtFrequencyTitle, C.LeftAxisTitle, ByDistance ? "Distance order" : "Receiver", C.Targets,
                      [this, Shown, Unit](int Series, QPointF At) {
                        // The point of the series nearest to the click.
                        const auto& S = Shown->AtFrequency[static_cast<std::size_t>(Series)];
                        // Null points are passed over, as they are not drawn and cannot have been
                        // clicked. The index found is that of the data, which is what the click
                        // text needs.
                        std::size_t Best = 0;
                        for (std::size_t i = 0; i < S.size(); ++i)
                          if (!S[i].Null && std::abs(S[i].X - At.x()) < std::abs(S[Best].X - At.x())) Best = i;
                        ShowMessageDlgPos(AtFrequencyClickText(*Shown, Series, Best, Unit), TMsgDlgType::mtInformation,
                                          mbOK, QCursor::pos().x(), QCursor::pos().y());
                      });
  FillComparisonChart(MeasuredParameterAtAReceiverChart->chart(), C.AtReceiver, C.AxisMin, C.AxisMax, C.AtReceiverTitle,
                      C.LeftAxisTitle, "Frequency (Hz)", C.Targets, [Shown, TargetsRead](int Series, QPointF At) {
                        // X is the band number here, so rounding leads from a click to its band:
                        // 4.97 becomes 5, which is 1000 Hz.
                        ShowMessageDlgPos(AtReceiverClickText(*Shown, Series, std::round(At.x()), TargetsRead),
                                          TMsgDlgType::mtInformation, mbOK, QCursor::pos().x(), QCursor::pos().y());
                      });
  // A zoom or scroll of either chart's value axis carries over to the other chart.
  for (QChartView* From : {MeasuredParameterAtAFrequencyChart, MeasuredParameterAtAReceiverChart})
    if (QValueAxis* Y = MeasuredValueAxis(From))
      connect(Y, &QValueAxis::rangeChanged, this, [this, From] { CopyAxisRange(From); });
}

// Null when the chart has no vertical axis, as before the first drawing, or when that axis is not
// a value axis.
QValueAxis* TParameters::MeasuredValueAxis(QChartView* Chart) {
  const auto Axes = Chart->chart()->axes(Qt::Vertical);
  return Axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(Axes.first());
}

// Runs on each rangeChanged of either value axis. Setting the other axis raises the same signal
// there, which would call this function in the opposite direction; the flag makes that inner call
// return at once.
void TParameters::CopyAxisRange(QChartView* From) {
  if (FCopyingAxisRange) return;
  QChartView* To =
      From == MeasuredParameterAtAFrequencyChart ? MeasuredParameterAtAReceiverChart : MeasuredParameterAtAFrequencyChart;
  QValueAxis* Source = MeasuredValueAxis(From);
  QValueAxis* Target = MeasuredValueAxis(To);
  // Either chart may be without its axis while it is being rebuilt, and then there is no range to
  // carry over.
  if (!Source || !Target) return;
  FCopyingAxisRange = true;
  Target->setRange(Source->min(), Source->max());
  FCopyingAxisRange = false;
}

// zoomReset takes back zooming but not scrolling, so the range is also set to the limits last
// drawn. Setting it on one chart is enough, because rangeChanged carries it to the other.
void TParameters::MeasuredUndoZoom(QChartView* Chart) {
  Chart->chart()->zoomReset();
  // The value axis back to what the page drew, in both charts.
  if (QValueAxis* Y = MeasuredValueAxis(Chart); Y && FMeasuredCharts)
    Y->setRange(FMeasuredCharts->AxisMin, FMeasuredCharts->AxisMax);
}

// Decides which of the two charts is visible. The chart at a receiver runs over the bands, so it
// is hidden for a cross parameter or when there is no entry, whatever MeasuredGraph says; the
// chart at a frequency then stands alone. Needs FView to be set.
void TParameters::ArrangeMeasuredCharts() {
  const bool Frequency = ComparedParameter(*FView, CurrentMeasuredParameter).Cross == false &&
                         ComparedParameter(*FView, CurrentMeasuredParameter).Entry != nullptr;
  const bool ReceiverOnly = Frequency && MeasuredGraph == TMeasuredGraph::measuredGraphReceiver;
  const bool Both = Frequency && MeasuredGraph == TMeasuredGraph::measuredGraphBoth;
  MeasuredParameterAtAReceiverChart->setVisible(ReceiverOnly || Both);
  MeasuredParameterAtAFrequencyChart->setVisible(!ReceiverOnly);
  // With both charts visible, the legend of the other one serves for the two.
  MeasuredParameterAtAFrequencyChart->chart()->legend()->setVisible(!Both);
}

// Shows a finished table in a grid window that has this window as its parent. The inner loop goes
// by the length of each row, so a row shorter than Cols just leaves cells empty; a longer one must
// not occur.
void TParameters::ShowComparisonTable(const TComparisonTable& T, int Cols) {
  auto* Form = new TStringGridForm(this);
  Form->setWindowIcon(windowIcon());
  const int Rows = static_cast<int>(T.Cells.size());
  Form->SetGridForm(80, 80, Cols, Rows, T.Caption, "Measured v. simulated grid");
  if (T.LastRowSilver) Form->FLastRowColor = QColor(192, 192, 192);
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < static_cast<int>(T.Cells[static_cast<std::size_t>(r)].size()); ++c)
      Form->SetCell(c, r, T.Cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
  Form->ShowInMainWindow();
}

void TParameters::ShowMeasuredFrequencyTable() {
  const TParameterNotebook& N = ParametersMemo->Notebook;
  // The title is taken from the chart, so the caption names the receiver exactly as the page does.
  const std::string Title = MeasuredParameterAtAReceiverChart->chart()->title().toStdString();
  const TComparisonTable T = MeasuredFrequencyTable(N, JobNoDisplayed, CurrentMeasuredParameter, CurrentMeasuredReceiver, Title);
  // Empty for a parameter without values per band, such as STI; the beep tells the user that the
  // command had no effect.
  if (T.Cells.empty()) {
    SignalBeep("");
    return;
  }
  ShowComparisonTable(T, static_cast<int>(T.Cells.front().size()));
}

void TParameters::ShowMeasuredReceiverTable() {
  const TComparisonTable T =
      MeasuredReceiverTable(ParametersMemo->Notebook, JobNoDisplayed, CurrentMeasuredParameter, CurrentMeasuredBand);
  // Five columns: receiver, measured, simulated, difference and JNDs. An empty table opens no
  // window.
  if (!T.Cells.empty()) ShowComparisonTable(T, 5);
}

// Asks for the name of an export file and proposes the next free one in the room's folder.
// JobDigits is the width of the job number in the proposal: for job 3, Job03 or Job0003. An empty
// result means that the user cancelled or would not overwrite, and callers must then write
// nothing.
std::string TParameters::ChooseExportFile(int JobDigits) {
  const std::string Folder = std::filesystem::path(RoomBaseName).parent_path().string();
  const std::string Proposal = ProposedExportFileName(JobNoDisplayed, JobDigits);
  // A dialog function that has been set takes the place of the standard file dialog.
  std::string FileName = AsciiSaveDialog
                             ? AsciiSaveDialog(this, Folder, Proposal)
                             : GetSaveFileNameAskingNothing(
                                   this, QString(), Q(Folder + "/" + Proposal), "text file (*.txt)")
                                   .toStdString();
  if (FileName.empty()) return {};
  // Added before the test for an existing file, so that the question is about the name that will
  // really be written.
  if (std::filesystem::path(FileName).extension().empty()) FileName += ".txt";
  if (platform::FileExistsCI(FileName) &&
      ShowMessageDlg(FileName + ", already exists...overwrite ?", TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return {};
  return FileName;
}

// Writes an export's lines and offers the file in the editor; the name, or empty on a failure.
static std::string WriteExport(const std::string& FileName, const std::vector<std::string>& Lines, bool Encoded,
                               bool Ask) {
  try {
    // Without Encoded no encoding is passed on; the parameter export is the one that asks for it.
    WriteExportLines(FileName, Lines, Encoded ? std::optional(GetTextEncoding()) : std::nullopt);
  } catch (const Exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    // The empty name tells the caller that nothing usable was written; the message has already
    // been shown.
    return {};
  }
  AskToShowFileInEditor(FileName, "Textfile has been generated.",
                        Ask ? TMsgDlgType::mtConfirmation : TMsgDlgType::mtInformation, 0, -1, -1, Ask);
  return FileName;
}

// Exports the room parameters of the displayed job. A batch run uses a fixed name and asks
// nothing, while the menu command lets the user choose. Returns the name written, or an empty one
// when data are lacking, the user cancels or the writing fails.
std::string TParameters::AsciiOutClick(bool Batch) {
  if (!SourceList || !ReceiverList || JobNoDisplayed <= 0) return {};
  const std::string FileName = Batch ? BatchExportFileName(JobNoDisplayed) : ChooseExportFile(4);
  if (FileName.empty()) return {};
  const TParameterNotebook& N = ParametersMemo->Notebook;
  // Without a job list the export goes on with a default job record.
  const TJobRec Job = JobList ? JobList->Jobs[JobNoDisplayed] : TJobRec{};
  const TResultTextRoom Room{*SourceList, *ReceiverList, Job};
  TParameterFileOptions Options;
  const char16_t S = SetupParameters.ASCIIseperator;
  // The setting is a 16-bit character but the file takes a single byte, so anything outside 1 to
  // 127 is replaced by a tab: ';' is kept, 0 is not.
  Options.Separator = S > 0 && S < 0x80 ? static_cast<char>(S) : '\t';
  Options.SortByDistance = SetupParameters.SortMeasuredByDistance;
  TPt3D Position;
  TFreqArr Power{};
  // The call also returns a position and a power, which are not needed here; what counts is
  // whether there is a single active point source.
  Options.SinglePointSource = SourceList->OnlyActivePointSourceAndPosition(JobNoDisplayed, Position, Power);
  Options.BackgroundNoiseA = RoomSetup ? static_cast<float>(AWeightedLevelSum(RoomSetup->BackgroundNoise, 2, 8)) : 0;
  const std::string Written = WriteExport(FileName, ParameterFileLines(N, Room, Options), true, false);
  // A batch run closes the window when it is done. After a failure the window stays open and the
  // caller gets the empty name.
  if (Batch && !Written.empty()) close();
  return Written;
}

// Exports the spatial decay curves of the chart band shown on the page. Differs from the parameter
// export in its two-digit job number, in passing no encoding and in asking whether to open the
// file.
std::string TParameters::ASCIIoutput3Click() {
  if (!SourceList || JobNoDisplayed <= 0) return {};
  const std::string FileName = ChooseExportFile(2);
  if (FileName.empty()) return {};
  const char16_t S = SetupParameters.ASCIIseperator;
  TPt3D Position;
  TFreqArr Power{};
  const bool Single = SourceList->OnlyActivePointSourceAndPosition(JobNoDisplayed, Position, Power);
  return WriteExport(FileName,
                     SpatialDecayFileLines(ParametersMemo->Notebook, CurrentDL2ChartBand, Single,
                                           SetupParameters.SortMeasuredByDistance,
                                           S > 0 && S < 0x80 ? static_cast<char>(S) : '\t'),
                     false, true);
}

// Exports the level of each source at the held receivers, without encoding and with the question
// about the editor.
std::string TParameters::ASCIIoutputNoiseControlMenuItemClick() {
  if (!ReceiverList || JobNoDisplayed <= 0) return {};
  const std::string FileName = ChooseExportFile(2);
  if (FileName.empty()) return {};
  const TParameterNotebook& N = ParametersMemo->Notebook;
  std::vector<std::string> Positions;
  // Built in the order of the held receivers, so that each position stands at the same index as
  // its number in ReceiverUserNumbers.
  for (int Item : N.ReceiverItemNumbers) Positions.push_back(ReceiverList->GetAbsPositionString(Item));
  return WriteExport(FileName,
                     NoiseControlFileLines(SourceEnergyArray, SourceCount, N.ReceiverUserNumbers, Positions, AWeightingTable),
                     false, true);
}

void TParameters::Copytoclipboard3Click() {
  // The picture takes the user's window width when one is set; the view gets it for the
  // export only and goes back to its place in the page afterwards.
  const QSize Shown = _3DSourcesDefined->size();
  // The height is left as it is; a width of 0 counts as not set.
  if (SetupParameters.UseUserSpecMDIDimensions && SetupParameters.UserSpecMDIWidth > 0)
    _3DSourcesDefined->resize(SetupParameters.UserSpecMDIWidth, Shown.height());
  _3DSourcesDefined->MetaFileIt();
  _3DSourcesDefined->resize(Shown);
}

// Copies what the current page shows. The notebook page copies itself; for the chart pages the
// charts are gathered with their places, the picture is sized to hold them, and they are painted
// into it one by one.
void TParameters::Copytoclipboard1Click() {
  const int Page = CurrentPage();
  if (Page == pgNotebook) {
    ParametersMemo->CopyToClipBoard();
    return;
  }
  // The charts of the page and where each goes in the picture.
  std::vector<std::pair<QWidget*, QRect>> Parts;
  // An empty rectangle stands for the top left corner at the chart's own size and is filled in
  // further down.
  switch (Page) {
    case pgBars1: Parts = {{ParametersChart, {}}}; break;
    case pgBars2: Parts = {{FrequencyIndependentChart, {}}}; break;
    case pgVersusDistance: Parts = {{ParametersVersusDistanceChart, {}}}; break;
    case pgStatistics: Parts = {{StatisticsChart, {}}}; break;
    case pgDL2: Parts = {{DL2Chart, {}}}; break;
    case pgSTI: Parts = {{STIChart, {}}}; break;
    case pgNoiseControl:
      // The two charts go one below the other, so the second starts at the height of the first.
      Parts = {{SourceEnergyChart, {}}, {SourceSPLChart, QRect(0, SourceEnergyChart->height(), SourceSPLChart->width(),
                                                                SourceSPLChart->height())}};
      break;
    case pgMeasured: {
      // The picture follows what is visible on the page. With both charts the second starts where
      // the first ends; with the first hidden, X is 0 and no gap is left.
      const bool Left = MeasuredParameterAtAFrequencyChart->isVisible();
      const int X = Left ? MeasuredParameterAtAFrequencyChart->width() : 0;
      if (Left) Parts.push_back({MeasuredParameterAtAFrequencyChart, {}});
      if (MeasuredParameterAtAReceiverChart->isVisible())
        Parts.push_back({MeasuredParameterAtAReceiverChart,
                         QRect(X, 0, MeasuredParameterAtAReceiverChart->width(), MeasuredParameterAtAReceiverChart->height())});
      break;
    }
    // Pages without a chart to copy leave the destination untouched.
    default: return;
  }
  int W = 0, H = 0;
  for (auto& [Chart, At] : Parts) {
    // At is a reference, so the filled-in rectangle is kept for the painting below.
    if (At.isNull()) At = QRect(0, 0, Chart->width(), Chart->height());
    // QRect::right() is the last column inside, left + width - 1: a chart 400 wide placed at 600
    // has right() = 999, and the picture must be 1000 wide. The same goes for bottom().
    W = std::max(W, At.right() + 1);
    H = std::max(H, At.bottom() + 1);
  }
  // Charts without any size give no picture.
  if (W <= 0 || H <= 0) return;
  // The whole base name: a picture saved to a file is proposed in the room's folder.
  TExchangeGraphics G(W, H, SetupParameters.GraphicsDestination, SetupParameters.GraphicsExchangeFormat, RoomBaseName, "",
                      windowTitle().toStdString(), false);
  if (G.Ok) {
    // Charts of different sizes do not cover the whole picture; the rest has to be white.
    G.Canvas().fillRect(QRect(0, 0, W, H), Qt::white);
    for (const auto& [Chart, At] : Parts) PaintChart(Chart, G.Canvas(), At);
  }
  // Called whether or not Ok was set; only the painting depends on it.
  G.Finish();
}

}  // namespace telvo
