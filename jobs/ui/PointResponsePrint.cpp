// The printing of the point-response window's chosen pages (to a printer or a PDF file) and its
// text exports: parameters, energy curves, early reflections and the binaural response.

#include "jobs/ui/PointResponseWindow.h"

#include <QChartView>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTabWidget>
#include <QToolButton>

#include <filesystem>

#include "audio/WaveObject.h"
#include "core/BufferedStream.h"
#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "core/ui/ChartWidgets.h"
#include "core/ui/PolarRoseChart.h"
#include "jobs/JobList.h"
#include "jobs/PointResponseExport.h"
#include "jobs/ResultText.h"
#include "jobs/ui/PointResponseWindowParts.h"
#include "jobs/ui/ReflectionPathView.h"
#include "parameters/ui/ParametersMemo.h"
#include "report/ui/ReportPrinter.h"
#include "room/RoomData.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"

namespace telvo {

using namespace point_window;

namespace {

// The print boxes: the first ten pages by their captions, then the calculation parameters.
constexpr int PrintBoxCount = 11;
// Both the number of page boxes and the index of the box after them. Page boxes use the page
// number as their index, so the printable pages must keep the numbers 0 to 9.
constexpr int AppendBox = 10;
// The order in which the chosen boxes are printed (the binaural response before the paths).
constexpr int PrintOrder[PrintBoxCount] = {
    TPointRespForm::pgParameterChart, TPointRespForm::pgPointParameters, TPointRespForm::pgDecayCurves,
    TPointRespForm::pgDecayRoses,     TPointRespForm::pgReflectionDensity, TPointRespForm::pgReflectogram,
    TPointRespForm::pgBRIR,           TPointRespForm::pgReflectionPaths,   TPointRespForm::pgDDC,
    TPointRespForm::pgDietsch,        AppendBox};

}  // namespace

// ---- printing ----------------------------------------------------------------------------

bool TPointRespForm::WMPrintForm() {
  // Raised for the whole run and lowered by the destructor of Printing, so that each of the
  // returns below clears it without further code.
  IsPrinting = true;
  struct TPrinting {
    bool& Flag;
    ~TPrinting() { Flag = false; }
  } Printing{IsPrinting};
  if (!PrintDialog || !PageSelection) return false;
  // The document is named after the caption without the warning about underived values.
  QString Title = windowTitle();
  // Has to be put together exactly as in the window caption, since it is cut off only if the
  // caption ends with it. With an empty error text the test is skipped, or a caption ending in " -
  // " would be shortened.
  const QString Warning = " - " + QString::fromStdString(ParametersMemo->Notebook.ErrorString());
  if (!ParametersMemo->Notebook.ErrorString().empty() && Title.endsWith(Warning)) Title.chop(Warning.size());
  // The device is asked for first and the pages second; a null device means that there is nothing
  // to print on, and the page selection is not shown.
  std::unique_ptr<QPagedPaintDevice> Device = PrintDialog(this, Title);
  if (!Device) return false;
  QStringList Captions;
  std::vector<bool> Checked(PrintBoxCount), Enabled(PrintBoxCount, true);
  // The current page is ticked beforehand. If it is one without a box, such as a spectrum page,
  // the calculation parameters alone start ticked.
  for (int b = 0; b < AppendBox; ++b) {
    Captions << QString::fromUtf8(PageInfo[b].Caption);
    Checked[static_cast<size_t>(b)] = b == ActivePage();
  }
  Captions << "Append calculation parameters";
  Checked[AppendBox] = true;
  // A page hidden for lack of its result file can be neither ticked nor chosen. The binaural page
  // is judged below by its file, because its tab is hidden by LoadBRIR and that may not have run
  // yet.
  for (const int p : {pgDecayRoses, pgReflectionDensity, pgReflectogram, pgDietsch})
    if (!PageShown(p)) Checked[static_cast<size_t>(p)] = Enabled[static_cast<size_t>(p)] = false;
  if (!FileOfKindExists(TFiles::WavBRIR, JobNoDisplayed)) Checked[pgBRIR] = Enabled[pgBRIR] = false;
  if (!PageSelection(this, Captions, Checked, Enabled)) return false;
  // Tests Enabled too, so a disabled box is not printed even if it comes back ticked from the
  // selection.
  const auto Chosen = [&](int b) { return Checked[static_cast<size_t>(b)] && Enabled[static_cast<size_t>(b)]; };
  bool Any = false;
  for (int b = 0; b < PrintBoxCount; ++b) Any = Any || Chosen(b);
  // Nothing chosen: the print job ends without a page.
  if (!Any) return false;

  // Remembered because PrintPage switches to the reflectogram and the reflection paths while it
  // draws them; the page is set back after the loop.
  const int WasPage = ActivePage();
  TReportPrinter Report(std::move(Device), JobNoDisplayed, true);
  if (!Report.PrintIt()) return false;
  for (const int b : PrintOrder) {
    if (!Chosen(b)) continue;
    // These two boxes are text that the report lays out itself, so they skip the canvas used for
    // the pictures. The point parameters are left out when the parser has no results.
    if (b == AppendBox) {
      Report->PrintRoomAndTraceInfo();
      Report->PrintPointRespInfo();
      Report->PrintSourceInfo();
      continue;
    }
    if (b == pgPointParameters) {
      const TParameterNotebook& N = ParametersMemo->Notebook;
      if (!N.Simulated.ParserResultsArr.empty()) {
        const TSFreqArr None{};
        const std::string Receiver =
            ReceiverList != nullptr && JobList != nullptr
                ? "Receiver Number: " +
                      TrimStr(ReceiverList->GetDescriptionStringRelUserNo(JobList->Jobs[JobNoDisplayed].PointReceiver))
                : std::string();
        Report->PrintAEnergyParamsSet(Receiver, N.Simulated.ParserResultsArr[0], N.View(), N.Extras, false, None, None,
                                      None, None, 0);
      }
      continue;
    }
    // A page of its own for each picture, under the head and above the foot.
    TGraphicsCanvasInfo Info;
    QPainter* P = Report.GetGraphicsCanvas(width(), height(), Info);
    // Without a canvas the remaining boxes are given up, but control still passes the line that
    // restores the page.
    if (P == nullptr) break;
    P->setPen(Qt::black);
    const int Line = P->fontMetrics().height();
    const QRect Page(0, 0, static_cast<int>(2 * Info.MiddleOfDeviceBoxX), static_cast<int>(2 * Info.MiddleOfDeviceBoxY));
    P->drawText(QRect(0, 0, Page.width(), Line), Qt::AlignLeft | Qt::AlignVCenter, Captions[b]);
    PrintPage(b, *P, QRect(0, 2 * Line, Page.width(), Page.height() - 2 * Line));
    Report.GraphicsImageOnPrinterCanvas();
  }
  if (ActivePage() != WasPage) SetPage(WasPage);
  return true;
}

// Draws one page's charts into Area, in the units of P. It may change the active page, which the
// caller has to restore, and boxes without a case here draw nothing.
void TPointRespForm::PrintPage(int Box, QPainter& P, const QRect& Area) {
  const int Half = Area.width() / 2;
  const QRect Left(Area.left(), Area.top(), Half, Area.height());
  // Takes what the halving leaves over: a width of 601 is split into 300 and 301, so no column is
  // lost.
  const QRect Right(Area.left() + Half, Area.top(), Area.width() - Half, Area.height());
  switch (Box) {
    case pgParameterChart: PaintChart(ParametersChart, P, Area); break;
    case pgDecayCurves:
      if (Toggle3DGeometryItem->isChecked()) {
        PaintChart(DecayCurvesChart, P, Left);
        DrawPictureFitted(P, _3DReflectionPaths->Picture(), Right);
      } else {
        PaintChart(DecayCurvesChart, P, Area);
      }
      break;
    case pgDecayRoses: {
      if (Area.height() > Area.width()) {
        // A tall page: the roses one above the other, each in a square as large as fits.
        const int Side = std::min(Area.width(), Area.height() / 2);
        const int x = Area.left() + (Area.width() - Side) / 2;
        PaintChart(DecayAzimuthChart, P, QRect(x, Area.top(), Side, Side));
        PaintChart(DecayElevationChart, P, QRect(x, Area.top() + Side, Side, Side));
        break;
      }
      // Side by side, the width is shared as on the screen: roses 300 and 400 wide get 300 and 400
      // of 700. The 1 guards the division when both widgets have no width. The heights are capped
      // at the widths, so the roses are not stretched upwards.
      const int Sum = std::max(1, DecayAzimuthChart->width() + DecayElevationChart->width());
      const int w = Area.width() * DecayAzimuthChart->width() / Sum;
      PaintChart(DecayAzimuthChart, P, QRect(Area.left(), Area.top(), w, std::min(w, Area.height())));
      PaintChart(DecayElevationChart, P,
                 QRect(Area.left() + w, Area.top(), Area.width() - w, std::min(Area.width() - w, Area.height())));
      break;
    }
    case pgReflectionDensity: PaintChart(DensityChart, P, Area); break;
    case pgReflectogram: {
      // Makes the reflectogram the active page before its charts are painted, as it may not have
      // been opened for this job.
      SetPage(pgReflectogram);
      const bool Beside = ReflToggle3DGeometryItem->isChecked();
      const QRect Own = Beside ? Left : Area;
      // Two thirds for the reflectogram, a third for the direction and spectrum charts: the
      // panel's own widths are those of a page that may never have been shown.
      const int ChartWidth = Own.width() * 2 / 3;
      PaintChart(ReflectogramChart, P, QRect(Own.left(), Own.top(), ChartWidth, Own.height()));
      const int x = Own.left() + ChartWidth, w = Own.width() - ChartWidth, h = Own.height() / 3;
      PaintChart(ElevationChart, P, QRect(x, Own.top(), w, h));
      PaintChart(AzimuthChart, P, QRect(x, Own.top() + h, w, h));
      PaintChart(FrequencyChart, P, QRect(x, Own.top() + 2 * h, w, Own.height() - 2 * h));
      if (Beside) DrawPictureFitted(P, _3DReflectionPaths->Picture(), Right);
      break;
    }
    case pgBRIR: {
      // The response is otherwise read when needed for its page; if it has been loaded already,
      // this returns at once.
      LoadBRIR();
      const int h = Area.height() / 2;
      PaintChart(BRIR_L_Chart, P, QRect(Area.left(), Area.top(), Area.width(), h));
      PaintChart(BRIR_R_Chart, P, QRect(Area.left(), Area.top() + h, Area.width(), Area.height() - h));
      break;
    }
    case pgReflectionPaths:
      SetPage(pgReflectionPaths);
      // Drawn anew in the page's proportions, so that the room fills the page.
      DrawPictureFitted(P, _3DReflectionPaths->PictureOfSize(Area.size().scaled(2000, 2000, Qt::KeepAspectRatio)), Area);
      break;
    case pgDDC: PaintChart(DynamicDiffusionCurveChart, P, Area); break;
    case pgDietsch: PaintChart(DietschChart, P, Area); break;
    default: break;
  }
}

// ---- text exports --------------------------------------------------------------------------

bool TPointRespForm::AskOverwrite(const std::string& FileName) const {
  // True means that writing may go on: the file is new, or the user said yes. Any other answer to
  // the question counts as no.
  return !std::filesystem::exists(FileName) ||
         ShowMessageDlg(FileName + ", already exists...overwrite ?", TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
}

void TPointRespForm::Announce(const std::string& FileName) const {
  AskToShowFileInEditor(FileName, FileName + " has been created.", TMsgDlgType::mtConfirmation, 0, 0, 0, true);
}

// Writes the binaural response as text. A file that does not exist, a bad header and a failed
// write are all thrown, so that one handler shows the message and Announce is reached after
// success alone.
void TPointRespForm::ASCIIoutput1Click() {
  if (!SaveName) return;
  const std::string Name = SaveName(this, ProposePointExportName(JobNoDisplayed, "", ".txt"));
  if (Name.empty() || !AskOverwrite(Name)) return;
  try {
    if (!FileOfKindExists(TFiles::WavBRIR, JobNoDisplayed))
      throw EReadError(RoomFileNameOfKind(TFiles::WavBRIR, JobNoDisplayed) + " does not exist");
    TWAveObject W(RoomFileNameOfKind(TFiles::WavBRIR, JobNoDisplayed), TbfsBufferedFileStream::fmOpenRead);
    if (!W.ReadHeader()) throw EReadError(RoomFileNameOfKind(TFiles::WavBRIR, JobNoDisplayed) + ": the header cannot be read");
    if (!W.WriteASCIIFile(Name)) throw EWriteError("The file \"" + Name + "\" could not be written.");
  } catch (const Exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return;
  }
  Announce(Name);
}

// Writes one of three exports. The parameters are written by WriteTextOutPut directly; the other
// two are first gathered as lines and then share the encoding, the writing and the announcement.
void TPointRespForm::ASCIIoutputClick(TExport Kind) {
  if (!SaveName) return;
  if (Kind == TExport::EnergyCurves && !FileOfKindExists(TFiles::Ene, JobNoDisplayed)) return;
  // Indexed by the value of Kind, so the stems must keep the order of TExport.
  static constexpr const char* Stems[] = {"Parameters", "EnergyCurves", "EarlyReflections"};
  const std::string Name = SaveName(this, ProposePointExportName(JobNoDisplayed, Stems[static_cast<int>(Kind)]));
  if (Name.empty() || !AskOverwrite(Name)) return;
  // Tested before JobList is dereferenced below; without these lists there is no job or receiver
  // to name in the export.
  if (SourceList == nullptr || ReceiverList == nullptr || JobList == nullptr) return;
  const TJobRec& Job = JobList->Jobs[JobNoDisplayed];
  try {
    if (Kind == TExport::Parameters) {
      WriteTextOutPut(ParametersMemo->Notebook, Name, TResultTextRoom{*SourceList, *ReceiverList, Job});
      return;
    }
    const TPointExportHeader H{
        JobNoDisplayed, Job.JobDescr, "Receiver Number: " + TrimStr(ReceiverList->GetDescriptionStringRelUserNo(Job.PointReceiver)),
        ReceiverList->GetAbsPositionString(ReceiverList->GetItemNo(Job.PointReceiver))};
    std::vector<std::string> Lines;
    if (Kind == TExport::EnergyCurves) {
      // A file that cannot be read whole is reported; no part of an export is written.
      const int64_t Slots = ResponseLastBin() + 1;
      TEnergyCurvesFile E;
      try {
        ReadPointResultFile(RoomFileNameOfKind(TFiles::Ene, JobNoDisplayed),
                            [&](TStream& F) { E = ReadEnergyCurvesFile(F, Slots); });
      } catch (const EReadError& Ex) {
        ShowMessageDlg("The energy file could not be read whole, so no energy curves were written: " +
                           std::string(Ex.what()),
                       TMsgDlgType::mtError, mbOK);
        return;
      }
      // Beyond the export this changes the window's state: LoadReflectionDensity subtracts the
      // same member from its times at its next load.
      ShortestSRTime = E.ShortestSRTime;
      Lines = EnergyCurvesExportLines(E, H, ResolutionMs(), ColumnSeparator());
    } else {
      // Takes the reflections held for the reflectogram display, so no result file is read here.
      Lines = EarlyReflectionsExportLines(EarlyReflsForTeeChartDisplay.EarlyReflsList, H, ColumnSeparator());
    }
    std::string Text;
    // Every line is closed with a carriage return and line feed, the last one included.
    for (const std::string& L : Lines) Text += L + "\r\n";
    std::string Error;
    // The text is complete in memory before the target is touched. Any result but Replaced is
    // thrown with its text, so the handler below reports it and the announcement is skipped.
    if (ReplaceFileAtomically(Name, EncodeText(Text, GetTextEncoding()), Error) != TReplaceFileResult::Replaced)
      throw EWriteError(Error);
  } catch (const Exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
    return;
  }
  Announce(Name);
}

}  // namespace telvo
