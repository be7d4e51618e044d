// "Print form" reaches the windows that print: each window is opened as the user opens it, made
// the active child, and the main window's print command writes its pages to a PDF file.

#include <gtest/gtest.h>

#include <QAction>
#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QPrinter>
#include <QTest>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "gridmaps/ui/GridMatrixView.h"
#include "materials/ui/MaterialForm.h"
#include "report/ui/PrinterCanvas.h"
#include "report/ui/tests/PdfText.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "gridmaps/ui/DirectSoundWindow.h"
#include "sources/ui/ArraySourceEditDlg.h"
#include "sources/ui/DirectivityBalloon.h"
#include "sources/ui/DirectivityBalloonForm.h"
#include "sources/ui/FrequencyForm.h"
#include "sources/ui/PointSourceEditDlg.h"
#include "sources/ui/SourceListDlg.h"
#include "shell/RunBracketing.h"
#include "shell/tests/MainWindowTestSupport.h"
#include "sources/SourceLists.h"
#include "views/ui/ItraceForm.h"
#include "views/ui/ReflectorCoverageForm.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

class PrintFormCommand : public testing::MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
    SetupStrings.MaterialDirectory = TELVO_EXAMPLES;
    // The print dialog confirmed with the PDF file of the test.
    PreviousDialog = SetReportPrintDialog(
        [this](QWidget*, const QString&) -> std::unique_ptr<QPrinter> { return PdfPrinter(); });
    const std::string Key = Rooms / "Shoebox";
    for (const char* Ext : {".Par", ".PcS", ".PcR", ".Pck", ".Mat", ".PcJ"})
      fs::copy_file(fs::path(TELVO_EXAMPLES) / ("Shoebox" + std::string(Ext)), Key + Ext);
    CreateMain();
    Main->MRUFilesClick(Key);
    ASSERT_TRUE(Opened(Key));
    ASSERT_TRUE(RoomData->AllWallsHaveMaterials);
    Rec->Messages.clear();  // the room's own remarks on opening
  }
  void TearDown() override {
    if (ReflectorSurfacesList != nullptr) ReflectorSurfacesList->Clear();
    SetReportPrintDialog(std::move(PreviousDialog));
    MainWindow::TearDown();
    SetupStrings = SavedSetup;
  }

  // What a confirmed print dialog gives: a printer that writes the test's PDF file.
  std::unique_ptr<QPrinter> PdfPrinter() {
    ++Dialogs;
    auto P = std::make_unique<QPrinter>(QPrinter::HighResolution);
    P->setOutputFormat(QPrinter::PdfFormat);
    P->setOutputFileName(QString::fromStdString(Pdf));
    return P;
  }

  // The child window of a class, made active.
  template <class T>
  T* Activate() {
    for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
      if (auto* W = qobject_cast<T*>(Sub->widget())) {
        Main->MdiArea->setActiveSubWindow(Sub);
        return W;
      }
    return nullptr;
  }

  // The main window's print command on the active child; the pages written to Name.
  int PrintActive(const std::string& Name) {
    Pdf = Rooms / Name;
    Main->Actions.PrintAction->trigger();
    if (!fs::exists(Pdf)) return 0;
    // Kept for a look in the folder that TELVO_SHOTS names.
    if (const QString Shots = qEnvironmentVariable("TELVO_SHOTS"); !Shots.isEmpty()) {
      fs::create_directories(Shots.toStdString());
      fs::copy_file(Pdf, fs::path(Shots.toStdString()) / Name, fs::copy_options::overwrite_existing);
    }
    return testing::PdfPageCount(Pdf);
  }

  std::string Pdf;
  int Dialogs = 0;
  TReportPrintDialog PreviousDialog;
  const TSetupStrings SavedSetup = SetupStrings;
};

// The Material list prints the materials report of the saved list.
TEST_F(PrintFormCommand, TheMaterialListPrintsTheMaterialsReport) {
  Main->Actions.MaterialAction->trigger();
  ASSERT_NE(Activate<TMaterialForm>(), nullptr);
  EXPECT_GE(PrintActive("materials.pdf"), 1);
  EXPECT_EQ(Dialogs, 1);
  const std::string Text = testing::PdfText(Pdf);
  EXPECT_NE(Text.find("Surface list"), std::string::npos) << Text;
  EXPECT_TRUE(Rec->Texts().empty()) << Rec->Texts().front();
}

// A changed list prints as saved; a save the user dismisses prints nothing (the file would not
// match the list shown).
TEST_F(PrintFormCommand, TheMaterialListPrintsOnlyWhatItSaved) {
  Main->Actions.MaterialAction->trigger();
  TMaterialForm* List = Activate<TMaterialForm>();
  ASSERT_NE(List, nullptr);
  // A library material that the room does not use yet (it has 40, 43, 44 and 71).
  const QAbstractItemModel* Library = List->LibraryGrid()->model();
  const auto NumberOf = [&](int Item) { return Library->index(Item, 0).data().toInt(); };
  int Item = 3;
  while (Item < Library->rowCount() && std::set<int>{40, 43, 44, 71}.contains(NumberOf(Item))) ++Item;
  ASSERT_LT(Item, Library->rowCount());
  const int Number = NumberOf(Item);
  List->SetCurrentRow(0);
  List->SetCurrentLibraryItem(Item);
  List->AssignMaterial();

  Rec->Answers = {mrCancel};
  EXPECT_EQ(PrintActive("dismissed.pdf"), 0);
  EXPECT_EQ(Dialogs, 0);
  EXPECT_EQ(Rec->Texts().size(), 1u) << "the save's question";

  Rec->Answers = {mrYes};
  EXPECT_GE(PrintActive("saved.pdf"), 1);
  const std::string Text = testing::PdfText(Pdf);
  const std::size_t LibraryAt = Text.find("Material Library for room");
  ASSERT_NE(LibraryAt, std::string::npos) << Text;
  EXPECT_TRUE(std::regex_search(Text.substr(LibraryAt),
                                std::regex("\\n\\s*" + std::to_string(Number) + "\\s+\\d\\.\\d{3}")))
      << Number << "\n" << Text;
}

// The ray investigation prints its view.
TEST_F(PrintFormCommand, TheRayInvestigationPrintsItsView) {
  Main->Actions.InvestigateTraceRaysAction->trigger();
  ASSERT_NE(Activate<TItraceForm>(), nullptr);
  EXPECT_EQ(PrintActive("rays.pdf"), 1);
  EXPECT_EQ(Dialogs, 1);
}

// The reflector coverage prints its view once the coverage is shown.
TEST_F(PrintFormCommand, TheReflectorCoveragePrintsItsView) {
  ReflectorSurfacesList->Clear();
  ReflectorSurfacesList->Add(0);
  Main->Actions.CalculateReflectorCoverageAction->trigger();
  TReflectorCoverageForm* Coverage = Activate<TReflectorCoverageForm>();
  ASSERT_NE(Coverage, nullptr) << ::testing::PrintToString(Rec->Texts());
  Coverage->WaitForCalculation();
  EXPECT_EQ(PrintActive("coverage.pdf"), 1);
  EXPECT_EQ(Dialogs, 1);
}

// The source-to-source matrix prints the pages it is asked for.
TEST_F(PrintFormCommand, TheSourceToSourceMatrixPrintsItsPages) {
  int32_t Number = 0;
  SourceList->GetUserNumberToAdd(Number);
  auto S = TNumberedItemObj::createNew<TPointSourceObj>(Number);
  S->AbsPosition = TPt3D(14, 5, 1.6);
  S->SourceType = "Talker.So8";
  SourceList->AddNumberedItem("", std::move(S));
  RoomSetup->NumberOfRays = 400;
  RoomSetup->ImpulseResponseLength = 400;
  Main->Actions.MatrixAction->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Activate<T_3DGridMatrixView>() != nullptr; }, 120000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Main->GetnumberOfRunners() == 0; }, 10000));
  T_3DGridMatrixView* Matrix = Activate<T_3DGridMatrixView>();
  Matrix->PrintDialog = [this](QWidget*) { return PdfPrinter(); };
  Matrix->PageSelection = [](const std::vector<std::string>& Boxes, const std::vector<bool>&) {
    return std::vector<bool>(Boxes.size(), true);
  };
  EXPECT_GE(PrintActive("matrix.pdf"), 3);
  EXPECT_EQ(Dialogs, 1);
}

// A new array source's editor prints the page it shows: here its direct sound.
TEST_F(PrintFormCommand, TheArraySourceEditorPrintsItsDirectSoundPage) {
  Main->Actions.SourceReceiverListAction->trigger();
  TSourceListDlg* List = Activate<TSourceListDlg>();
  ASSERT_NE(List, nullptr);
  List->Action(QStringLiteral("NewArraySourceAction"))->trigger();
  TArraySourceEditDlg* Editor = Activate<TArraySourceEditDlg>();
  ASSERT_NE(Editor, nullptr);
  Editor->Action(QStringLiteral("AddTransducerAction"))->trigger();
  Editor->PageControl1->setCurrentIndex(3);
  QApplication::processEvents();
  ASSERT_EQ(Editor->PageControl1->currentIndex(), 3) << ::testing::PrintToString(Rec->Texts());
  Editor->DirectPage->PrintDialog = [this](QWidget*) { return PdfPrinter(); };
  Activate<TArraySourceEditDlg>();
  EXPECT_EQ(PrintActive("array.pdf"), 1);
  EXPECT_EQ(Dialogs, 1);
}

// The point source editor prints the map of its "3D Direct" page, and nothing on its first page.
TEST_F(PrintFormCommand, ThePointSourceEditorPrintsItsDirectSoundPage) {
  Main->Actions.SourceReceiverListAction->trigger();
  TSourceListDlg* List = Activate<TSourceListDlg>();
  ASSERT_NE(List, nullptr);
  List->EditListItem(0, 0);
  TPointSourceEditDlg* Editor = Activate<TPointSourceEditDlg>();
  ASSERT_NE(Editor, nullptr) << ::testing::PrintToString(Rec->Texts());
  EXPECT_EQ(PrintActive("point-first.pdf"), 0);
  EXPECT_EQ(Dialogs, 0);
  Editor->PageControl1->setCurrentWidget(Editor->DirectPage);
  QApplication::processEvents();
  ASSERT_EQ(Editor->PageControl1->currentWidget(), Editor->DirectPage) << ::testing::PrintToString(Rec->Texts());
  Activate<TPointSourceEditDlg>();
  EXPECT_EQ(PrintActive("point.pdf"), 1);
  EXPECT_EQ(Dialogs, 1);
}

// The directivity balloon that the point source editor shows is a child window of the main
// window; it prints its view with the file it shows.
TEST_F(PrintFormCommand, TheDirectivityBalloonPrintsItsView) {
  Main->Actions.SourceReceiverListAction->trigger();
  TSourceListDlg* List = Activate<TSourceListDlg>();
  ASSERT_NE(List, nullptr);
  List->EditListItem(0, 0);
  TPointSourceEditDlg* Editor = Activate<TPointSourceEditDlg>();
  ASSERT_NE(Editor, nullptr);
  Editor->ShowDirec3dButton->click();
  T_3DDirectivityForm* Balloon = Activate<T_3DDirectivityForm>();
  ASSERT_NE(Balloon, nullptr) << ::testing::PrintToString(Rec->Texts());
  ASSERT_TRUE(Balloon->View->AllowDraw);
  const std::string File = fs::path(Balloon->FileName).filename().string();
  EXPECT_EQ(PrintActive("balloon.pdf"), 1);
  EXPECT_EQ(Dialogs, 1);
  const std::string Text = testing::PdfText(Pdf);
  EXPECT_NE(Text.find("View orientation:"), std::string::npos) << Text;
  EXPECT_NE(Text.find(File), std::string::npos) << File << "\n" << Text;
}

// The frequency response that the array source editor shows at the cursor is a child window of
// the main window; it prints its chart.
TEST_F(PrintFormCommand, TheFrequencyResponsePrintsItsChart) {
  Main->Actions.SourceReceiverListAction->trigger();
  TSourceListDlg* List = Activate<TSourceListDlg>();
  ASSERT_NE(List, nullptr);
  List->Action(QStringLiteral("NewArraySourceAction"))->trigger();
  TArraySourceEditDlg* Editor = Activate<TArraySourceEditDlg>();
  ASSERT_NE(Editor, nullptr);
  Editor->Action(QStringLiteral("AddTransducerAction"))->trigger();
  Editor->PageControl1->setCurrentIndex(3);
  QApplication::processEvents();
  ASSERT_EQ(Editor->PageControl1->currentIndex(), 3) << ::testing::PrintToString(Rec->Texts());
  ASSERT_TRUE(Editor->ShowResponseButton->isVisible());
  Editor->ShowResponseButton->click();
  TFrequencyForm* Response = Activate<TFrequencyForm>();
  ASSERT_NE(Response, nullptr) << ::testing::PrintToString(Rec->Texts());
  EXPECT_EQ(PrintActive("frequency.pdf"), 1);
  EXPECT_EQ(Dialogs, 1);
  const std::string Text = testing::PdfText(Pdf);
  EXPECT_NE(Text.find("Frequency (Hz)"), std::string::npos) << Text;
}

}  // namespace
}  // namespace telvo
