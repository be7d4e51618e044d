// "Print form" on the OpenGL walk-through, under Xvfb: the main window's print command reaches
// the walk-through, which prints its picture on one page.

#include <gtest/gtest.h>

#include <QAction>
#include <QMdiSubWindow>
#include <QPrinter>
#include <QTest>

#include <filesystem>
#include <memory>
#include <string>

#include "report/ui/PrinterCanvas.h"
#include "report/ui/tests/PdfText.h"
#include "room/RoomModel.h"
#include "shell/tests/MainWindowTestSupport.h"
#include "views/ui/RenderForm3D.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

using PrintFormWalkThrough = testing::MainWindow;

TEST_F(PrintFormWalkThrough, TheWalkThroughPrintsItsPicture) {
  // MakeRoom copies the example room into the test's own folder; the returned key has no
  // extension, which is the form that MRUFilesClick takes and that Opened compares with
  // RoomBaseName.
  const std::string Key = MakeRoom("Shoebox");
  CreateMain();
  Main->MRUFilesClick(Key);
  ASSERT_TRUE(Opened(Key));
  Main->Actions.OpenGlAction->trigger();
  TRenderForm3D* Walk = nullptr;
  // The print command works on the active child, so the walk-through has to be made active as well
  // as found. If no child has this class, Walk stays null and the assertion below prints the
  // recorded messages.
  for (QMdiSubWindow* Sub : Main->MdiArea->subWindowList())
    if (auto* W = qobject_cast<TRenderForm3D*>(Sub->widget())) {
      Walk = W;
      Main->MdiArea->setActiveSubWindow(Sub);
    }
  ASSERT_NE(Walk, nullptr) << ::testing::PrintToString(Rec->Texts());
  // The window must be on the screen before it prints, because its picture is drawn with OpenGL.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Walk));

  const std::string Pdf = Rooms / "walk.pdf";
  // Counts the calls of the print dialog; inside this test it hides the fixture's list of file
  // dialogs of the same name.
  int Dialogs = 0;
  // The replacement answers at once with a printer that writes the PDF file, so no dialog waits
  // for a user.
  const TReportPrintDialog Previous = SetReportPrintDialog([&](QWidget*, const QString&) {
    ++Dialogs;
    auto P = std::make_unique<QPrinter>(QPrinter::HighResolution);
    P->setOutputFormat(QPrinter::PdfFormat);
    P->setOutputFileName(QString::fromStdString(Pdf));
    return P;
  });
  Main->Actions.PrintAction->trigger();
  // Restored before the checks: the replacement refers to local variables of this test, and a
  // failed ASSERT would leave the function with it still installed.
  SetReportPrintDialog(Previous);
  EXPECT_EQ(Dialogs, 1);
  ASSERT_TRUE(fs::exists(Pdf));
  EXPECT_EQ(testing::PdfPageCount(Pdf), 1);
  // Kept for a look in the folder that TELVO_SHOTS names.
  if (const QString Shots = qEnvironmentVariable("TELVO_SHOTS"); !Shots.isEmpty()) {
    fs::create_directories(Shots.toStdString());
    fs::copy_file(Pdf, fs::path(Shots.toStdString()) / "walk.pdf", fs::copy_options::overwrite_existing);
  }
}

}  // namespace
}  // namespace telvo
