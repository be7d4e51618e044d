// The printed report on a PDF file: a computed example room with every section, the head and
// foot of every page, pictures on the pages and the installed print dialog.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

#include "assignment/RoomAssigner.h"
#include "calc/estimate/QEstObj.h"
#include "calc/estimate/RTGlobal.h"
#include "core/MessageDlg.h"
#include "core/Stream.h"
#include "core/ui/SmallForms.h"
#include "jobs/JobList.h"
#include "jobs/PointResultFiles.h"
#include "jobs/run/JobRunSequence.h"
#include "jobs/run/tests/RecordingHost.h"
#include "materials/RoomMaterialFile.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterNotebook.h"
#include "parameters/ParameterResultFiles.h"
#include "parameters/SpatialDecay.h"
#include "parameters/ViewParameterSet.h"
#include "report/ui/PrinterCanvas.h"
#include "report/ui/ReportPrinter.h"
#include "report/ui/tests/PdfText.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

// QApplication keeps references to these arguments, so they must live as long as it does and can't
// be locals of SetUpTestSuite.
int Argc = 1;
char Name[] = "report_ui_tests";
char* Argv[] = {Name, nullptr};

// Replaces the print dialog by one that prints to a PDF in a temporary folder, and fixes the
// margins, pen width and band range of the setup. Both are globals of the program, so the
// destructor puts them back for the next test.
class ReportPrinterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt allows one application object per process, so an existing one is kept.
    if (!qApp) new QApplication(Argc, Argv);
  }
  ReportPrinterTest() {
    // The lambda captures this fixture, which is why the previous dialog must be back before the
    // fixture is gone.
    Previous = SetReportPrintDialog([this](QWidget*, const QString& DocName) -> std::unique_ptr<QPrinter> {
      ++Dialogs;
      Proposed = DocName.toStdString();
      // Counted and recorded before this point, so a cancelled dialog shows up in Dialogs and
      // Proposed as well.
      if (Cancel) return nullptr;
      auto P = std::make_unique<QPrinter>(QPrinter::HighResolution);
      P->setOutputFormat(QPrinter::PdfFormat);
      P->setOutputFileName(QString::fromStdString(Pdf));
      P->setDocName(DocName);
      return P;
    });
    SetupParameters.LeftMargin = SetupParameters.TopMargin = SetupParameters.RightMargin =
        SetupParameters.ButtonMargin = 1;
    SetupParameters.PenWidth = 4;
    SetupParameters.FirstBandToPrint = 1;
    SetupParameters.LastBandToPrint = 8;
  }
  ~ReportPrinterTest() override {
    SetReportPrintDialog(Previous);
    SetupParameters = Saved;
  }

  // Declared before Temp and Pdf, which use its path, and therefore destroyed after them.
  testing::TTempFolder Dir{"telvo-report-ui"};
  testing::TEnvScope Temp{"TMPDIR", Dir.Path()};
  const std::string Pdf = Dir / "Report.pdf";
  TReportPrintDialog Previous;
  // A test sets this to make the dialog answer as if the user had cancelled.
  bool Cancel = false;
  int Dialogs = 0;
  std::string Proposed;  // the document name the last dialog got
  // Default member initialisers run before the constructor's body, so this copy holds the setup
  // from before the margins and bands were changed.
  const TSetupParameters Saved = SetupParameters;
};

// The corner stays and only the size is scaled: 100 becomes 150, and 51 * 1.5 = 76.5 is expected
// as 76, not rounded up.
TEST(ScaleRectToDesktopResolution, UndoesTheDisplayScaling) {
  EXPECT_EQ(ScaleRectToDesktopResolution(QRect(10, 20, 100, 51), 1.5), QRect(10, 20, 150, 76));
  EXPECT_EQ(ScaleRectToDesktopResolution(QRect(10, 20, 100, 51), 1.0), QRect(10, 20, 100, 51));
}

// The print dialog proposes the document name as the PDF's file name, cutting it at its last
// point: a caption's numbers and folder separators must not cut or misplace it.
TEST(PrintDocumentName, KeepsTheWholeCaptionAsAFileName) {
  struct TCase {
    const char* Caption;
    const char* Name;
  };
  // The cases cover a decimal point, blanks at both ends, both kinds of folder separator, and a
  // caption that stays as it is. The colon in the first case is kept.
  for (const TCase& C : {TCase{"Point response - Job 1: T(30) 1.94 s", "Point response - Job 1: T(30) 1,94 s"},
                         TCase{" Room.Par ", "Room,Par"},
                         TCase{"Rooms/Hall\\A 2.5 m", "Rooms-Hall-A 2,5 m"},
                         TCase{"Parameters", "Parameters"}})
    EXPECT_EQ(PrintDocumentName(QString::fromUtf8(C.Caption)).toStdString(), C.Name) << C.Caption;
}

// Printing calls must do no harm without a canvas: the title call goes through a report that has
// none.
TEST_F(ReportPrinterTest, ACancelledDialogPrintsNothing) {
  Cancel = true;
  {
    TReportPrinter R(nullptr, 0, false, "one", "two", "three");
    EXPECT_FALSE(R.PrintIt());
    R->PrintTitle("Nothing");
    EXPECT_EQ(R.Painter(), nullptr);
  }
  // One dialog for the whole report; the calls after a cancelled one don't ask again.
  EXPECT_EQ(Dialogs, 1);
  EXPECT_FALSE(fs::exists(Pdf));
}

// The print dialog proposes its document name as the PDF's file name: the room's name (the
// program's without a room), not the job title with its points turned to commas; the printed
// file still carries the job title.
TEST_F(ReportPrinterTest, TheDialogProposesTheRoomsNameForAFile) {
  struct TCase {
    std::string Room;
    const char* Proposed;
  };
  // The first room name is a full path, of which just the last part may be proposed; the empty one
  // stands for no room.
  for (const TCase& C : {TCase{Dir / "Seminar room", "Seminar room"}, TCase{"", "Telvo"}}) {
    SCOPED_TRACE(C.Proposed);
    RoomBaseName = C.Room;
    {
      // The inner scope matters: the PDF is complete only once the report's destructor has ended
      // the document, so it is read after the brace.
      TReportPrinter R(nullptr, 0, true);
      ASSERT_TRUE(R.PrintIt());
      R->PrintTitle("Notes");
    }
    EXPECT_EQ(Proposed, C.Proposed);
    // The proposed name must pass the clean-up for file names unchanged.
    EXPECT_EQ(PrintDocumentName(QString::fromStdString(Proposed)).toStdString(), C.Proposed);
    // Job number 0 gives the title without a number; the computed example below expects one with
    // it.
    EXPECT_EQ(testing::PdfTitle(Pdf), "Telvo Printing...");
  }
  // A global that later tests would otherwise see.
  RoomBaseName.clear();
}

TEST_F(ReportPrinterTest, PagesHaveTheHeadAndFootAndHoldPictures) {
  {
    TReportPrinter R(nullptr, 0, false, "First heading", "Second heading", "Third heading");
    ASSERT_TRUE(R.PrintIt());
    R->PrintTitle("Notes");
    // Enough lines to overflow a page, which brings out the "Continued" title looked for below.
    for (int i = 1; i <= 120; ++i) R->PrintThisLine("Notes", "Line " + std::to_string(i) + " of the notes");
    QImage Picture(400, 300, QImage::Format_RGB32);
    Picture.fill(Qt::red);
    R.PrintPicture(Picture);
    TGraphicsCanvasInfo Info;
    // The window's page comes between these two calls: this one hands out the painter, and
    // GraphicsImageOnPrinterCanvas must follow once the drawing is done.
    QPainter* P = R.GetGraphicsCanvas(400, 300, Info);
    ASSERT_NE(P, nullptr);
    P->drawText(100, 100, "Drawn by the window");
    R.GraphicsImageOnPrinterCanvas();
  }
  const std::string Text = testing::PdfText(Pdf);
  const int Pages = testing::PdfPageCount(Pdf);
  // At least two pages for the lines and one for the window's drawing.
  EXPECT_GE(Pages, 3);
  EXPECT_EQ(testing::PdfTitle(Pdf), "Telvo Printing...");
  for (int Page = 1; Page <= Pages; ++Page)
    EXPECT_NE(Text.find("Page " + std::to_string(Page)), std::string::npos) << Page;
  for (const char* T : {"TELVO", "Printed: ", "First heading", "Third heading", "Line 120 of the notes",
                        "Continued........Notes", "Drawn by the window"})
    EXPECT_NE(Text.find(T), std::string::npos) << T;
  // The report was opened with AnAppendRoomInfo false, so no job number may appear on its pages.
  EXPECT_EQ(Text.find("Job number"), std::string::npos);
}

TEST_F(ReportPrinterTest, TheDebugWindowPrintsFramedPagesOnceInstalled) {
  // Installs static hooks of TDebugForm, which outlive the form and are cleared again below.
  InstallReportPrinting();
  auto* Form = new TDebugForm;
  // Leads the form's own dialog to the installed one, so the fixture's PDF printer is used.
  Form->PrintDialog1 = [this](QWidget* Parent, const QString& Title) -> std::unique_ptr<QPagedPaintDevice> {
    return RunReportPrintDialog(Parent, Title);
  };
  for (int i = 1; i <= 3; ++i) Form->AddString("Debug line " + std::to_string(i));
  EXPECT_TRUE(Form->PrintForm());
  delete Form;
  TDebugForm::SetDefaultPrintDialog({});
  TDebugForm::SetLinePrinter({});
  const std::string Text = testing::PdfText(Pdf);
  for (const char* T : {"Debug window", "Debug line 3", "Page 1", "TELVO"}) EXPECT_NE(Text.find(T), std::string::npos) << T;
}

// Shoebox.Par computed as Run All Jobs computes it, then every section of the report printed.
TEST_F(ReportPrinterTest, AComputedExampleJobPrintsEverySection) {
  // The example's files are copied because the calculation writes its results beside the room;
  // stem() drops the extension, so each kind of file named Shoebox comes along.
  for (const auto& Entry : fs::directory_iterator(TELVO_EXAMPLES))
    if (Entry.path().stem() == "Shoebox") fs::copy_file(Entry.path(), Dir / Entry.path().filename().string());
  const std::string SavedDirectivity = SetupStrings.DirectivityDirectory;
  SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
  TMessageRecorder::Scope Rec;
  TViewList Views;
  // The global points to a local object and is set back to nullptr before that object dies.
  ViewList = &Views;
  RoomBaseName = Dir / "Shoebox";
  TRoomAssigner Assigner;
  testing::TRecordingHost Host;
  TAuralisationRunner NoAuralisation;
  TJobRunSequence Sequence{Host, NoAuralisation};
  // Host and sequence need each other: the sequence takes the host when built, so the host gets
  // its pointer afterwards.
  Host.Sequence = &Sequence;
  ASSERT_TRUE(Assigner.AssignRoom(false, true));
  // A cap on the rays shortens the calculation; a smaller number in the example is kept.
  RoomSetup->NumberOfRays = std::min(RoomSetup->NumberOfRays, 2000);
  RoomSetup->AuralisationSetup.DoBinaural = false;
  RoomSetup->AuralisationSetup.DoBFormat = false;
  RoomSetup->AuralisationSetup.DoSurroundDecoding = false;
  Sequence.RunAllJobs();
  Host.Drain();

  // A material whose description is longer than the page is wide: it goes on over lines.
  {
    // The material file is changed only after the jobs have run, so the long text affects the
    // printing alone.
    const std::string Mat = RoomFileNameOfKind(TFiles::Mat, 0);
    TRoomMaterialFile File;
    std::string Error;
    ASSERT_TRUE(ReadRoomMaterialFile(Mat, File, Error)) << Error;
    ASSERT_FALSE(File.Materials.empty());
    File.Materials[0].Text = "Gypsum board on studs with mineral wool in the cavity, painted twice, fixed with "
                             "screws every thirty centimetres, joints filled and sanded, Lastword";
    // The inner scope closes this stream before the report is printed.
    TFileStream F(Mat, TFileStream::fmCreate);
    WriteRoomMaterialFile(F, File);
  }

  int32_t Job = 0;
  // Takes the first job that has an active source and multi-point calculation switched on; the
  // loop stops as soon as Job is no longer 0.
  for (int32_t j = 1; j <= MaxJobs && Job == 0; ++j)
    if (SourceList->ActiveSourcesThisJob(j) > 0 && JobList->GetMultiOn(j)) Job = j;
  ASSERT_GT(Job, 0) << "no multi-point job";
  const TTelvoParametersDefinitions Definitions(TParamParserState::ppsViewExtended,
                                                RoomFileNameOfKind(TFiles::PcEnergy, 0));
  const TViewParameterSet View(Definitions);
  TParamDataAndStatistics Set;
  Set.ParserResultsArr = ReadMultiPointResultFile(RoomFileNameOfKind(TFiles::MPtEx, Job), View);
  const int Receivers = static_cast<int>(Set.ParserResultsArr.size());
  ASSERT_GT(Receivers, 0);
  CalculateStatistics(Set, Receivers);
  // A minimum that could not be derived prints as the screen shows it.
  constexpr float NotDerived = -std::numeric_limits<float>::infinity();
  ASSERT_FALSE(Set.MinParserResults.FreqParameterResult.empty());
  // Index 2 is the second band, as bands count from 1. Minus infinity marks a missing value and
  // must print as "*.*", not as an infinity.
  Set.MinParserResults.FreqParameterResult[0][2] = NotDerived;
  if (!Set.MinParserResults.CrossParameterResult.empty()) Set.MinParserResults.CrossParameterResult[0] = NotDerived;
  std::vector<int32_t> Numbers;
  // Collected in the order of the receiver list, so that entry r names the receiver of result r.
  for (int r = 0; r < Receivers; ++r) Numbers.push_back(ReceiverList->Item(r)->Number);
  TDL2_STI_Curves DL2;
  // The curve and the estimates below hold made-up numbers (here 3.6 to 4.3), since the test looks
  // for their headings and not for their values.
  for (int b = 1; b <= 8; ++b) {
    DL2.DL2[b] = 3.5 + 0.1 * b;
    DL2.DL2Correlation[b] = 0.9;
  }
  DL2.DL2A = 4.25;
  DL2.STI_Nearest = 0.61f;
  TQuickRTResult Quick;
  Quick.TSab.Fill(1.25f);
  Quick.EstimatedRoomVolume = 240;
  TGlobalRTData Global;
  Global.GlobalRT20.Fill(1.125f);
  Global.MeanFreePath = 4;
  Global.Volume = 240;
  {
    TReportPrinter R(nullptr, Job, true);
    ASSERT_TRUE(R.PrintIt());
    R->PrintSourceInfo();
    R->PrintMaterials();
    R->PrintRoomAndTraceInfo();
    R->PrintPointRespInfo();
    R->PrintGridRespInfo();
    R->PrintParametersOrderedByReceiver(Set.ParserResultsArr, View, Numbers);
    TStageSupportAndIACC Extras;
    const TSFreqArr None{};
    for (int r = 0; r < Receivers; ++r)
      R->PrintAEnergyParamsSet("Receiver " + std::to_string(Numbers[static_cast<std::size_t>(r)]),
                               Set.ParserResultsArr[static_cast<std::size_t>(r)], View, Extras, false, None, None,
                               None, None, 0);
    R->PrintMinAvrMax(View, Set.MinParserResults, Set.AvrParserResults, Set.MaxParserResults,
                      Set.StdDevParserResults);
    R->PrintDL2Result(DL2, 35, true);
    R->PrintGlobalEst(Global, 0);
    R->PrintQuickEst(Quick, 0);
  }
  Assigner.DeAssignRoom();
  ViewList = nullptr;
  RoomBaseName.clear();
  SetupStrings.DirectivityDirectory = SavedDirectivity;

  const std::string Text = testing::PdfText(Pdf);
  const int Pages = testing::PdfPageCount(Pdf);
  ASSERT_GE(Pages, 3);
  // rfind with start 0 tests for a prefix; whatever follows the job number in the title is left
  // open.
  EXPECT_EQ(testing::PdfTitle(Pdf).rfind("Telvo Printing, job number: " + std::to_string(Job), 0), 0u);
  for (const char* T : {"Active sources", "Surface list", "Material Library for room", "Room conditions",
                        "Calculation parameters", "Point response settings", "Grid response settings",
                        "Parameters ordered by receiver", "Broad band parameters ordered by receiver",
                        "Simulated energy parameters", "Standard deviation", "DL2 parameters",
                        "ISO 3382-3 parameters", "Global Estimate Reverberation", "Quick Estimate Reverberation",
                        "Source description", "Job number: ", "Room: ", "Geometry/Material/Source version: ",
                        "Number of rays used", "T Arau-Puchades (modifed)"})
    EXPECT_NE(Text.find(T), std::string::npos) << T;
  for (int Page = 1; Page <= Pages; ++Page)
    EXPECT_NE(Text.find("Page " + std::to_string(Page)), std::string::npos) << Page;
  EXPECT_EQ(Text.find("INF"), std::string::npos);
  // The last word of the long material text proves that it was continued on further lines and not
  // cut.
  EXPECT_NE(Text.find("Lastword"), std::string::npos);
  EXPECT_NE(Text.find("*.*"), std::string::npos);
  // TELVO_KEEP_REPORT names a file to keep the report in, for a look at the pages.
  if (const char* Keep = std::getenv("TELVO_KEEP_REPORT")) fs::copy_file(Pdf, Keep, fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace telvo
