// The array source editor on a copy of an example room: a new array built row by row and
// stored, the closing questions of an existing array, the read-only table of a beam-steered
// array, the table's cells, the page change with a missing file, the near-field map computed on
// workers (shown per pass, stopped by closing) and the frequency window with its hint and print.
// Pictures of the pages go to $TELVO_SHOT_DIR when it is set.

#include "sources/ui/ArraySourceEditDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QChartView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "assignment/RoomAssigner.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/ui/GraphicsExport.h"
#include "core/ui/QzrSpinEdit.h"
#include "core/ui/tests/UiTestSupport.h"
#include "gridmaps/ui/DirectSoundWindow.h"
#include "room/RoomData.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/ArrayTransducerTable.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "core/ui/tests/PictureProposal.h"
#include "sources/ui/FrequencyForm.h"
#include "sources/ui/NearFieldPage.h"
#include "sources/ui/SourceListDlg.h"
#include "sources/ui/TransducerTableModel.h"
#include "testsupport/MetafileReaders.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

class ArraySourceEditDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    ViewList = &Views;
    for (const char* Ext : {".Par", ".PcS", ".PcR", ".PcJ", ".Pck", ".Mat"})
      fs::copy_file(fs::path(TELVO_EXAMPLES) / (std::string("BalconyHall") + Ext), Dir / (std::string("BalconyHall") + Ext));
    SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
    RoomBaseName = Dir / "BalconyHall";
    ASSERT_TRUE(Assigner.AssignRoom(false, true));
    Rec->Messages.clear();
    Dlg = new TSourceListDlg;
    Dlg->resize(1000, 380);
    Dlg->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    if (Dlg) Dlg->close();
    Settle();
    Assigner.DeAssignRoom();
    ViewList = nullptr;
    RoomBaseName.clear();
    SetupStrings.DirectivityDirectory = SavedDirectory;
  }
  static void Settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  TArraySourceEditDlg* Editor() { return dynamic_cast<TArraySourceEditDlg*>(Dlg->Editor()); }
  void CloseEditor() {
    ASSERT_NE(Dlg->Editor(), nullptr);
    Dlg->Editor()->close();
    Settle();
  }
  void Trigger(const char* Name) {
    QAction* A = Editor()->Action(QString::fromLatin1(Name));
    ASSERT_NE(A, nullptr) << Name;
    A->trigger();
    QApplication::processEvents();
  }
  // A new array of three transducers, stored as source Number.
  int32_t MakeArray() {
    MakeFile(TFiles::_3DMatrix, 0);  // so that storing the new source asks
    Dlg->Action(QStringLiteral("NewArraySourceAction"))->trigger();
    TArraySourceEditDlg* E = Editor();
    EXPECT_NE(E, nullptr);
    if (E == nullptr) return 0;
    const int32_t Number = E->ItemNumber();
    E->DescriptionAdvEdit->setText(QStringLiteral("Column"));
    Trigger("AddTransducerAction");
    Trigger("AddTransducerAction");
    Rec->Answers = {mrYes};
    CloseEditor();
    return Number;
  }
  void Shot(QWidget* W, const char* Name) {
    const QByteArray Folder = qgetenv("TELVO_SHOT_DIR");
    if (Folder.isEmpty()) return;
    W->grab().save(QString::fromUtf8(Folder) + QStringLiteral("/") + QString::fromLatin1(Name));
  }
  void MakeFile(TFiles Kind, int Number) { std::ofstream(RoomFileNameOfKind(Kind, Number)) << "x"; }
  TArraySourceObj* Stored(int32_t Number) {
    return dynamic_cast<TArraySourceObj*>(SourceList->GetItemWithThisNumber(Number));
  }

  telvo::testing::TTempFolder Dir{"telvo-arrayeditor"};
  telvo::testing::TEnvScope Temp{"TMPDIR", Dir.Path()};
  TMessageRecorder::Scope Rec;
  TViewList Views;
  TRoomAssigner Assigner;
  const std::string SavedDirectory = SetupStrings.DirectivityDirectory;
  QPointer<TSourceListDlg> Dlg;
};

TEST_F(ArraySourceEditDlgTest, NewArrayIsBuiltRowByRowAndStored) {
  const int Sources = SourceList->GetCount();
  const int32_t Number = MakeArray();
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_NE(Rec->Messages[0].Msg.find("Save new source: " + std::to_string(Number) + "?"), std::string::npos);
  EXPECT_EQ(SourceList->GetCount(), Sources + 1);
  TArraySourceObj* A = Stored(Number);
  ASSERT_NE(A, nullptr);
  EXPECT_EQ(A->Description, "Column");
  ASSERT_EQ(A->NumberOfTransducers, 3);
  EXPECT_EQ(A->ArrayTransducerArray[2].Position.z, -2);
  EXPECT_EQ(A->ArrayTransducerArray[0].SourceType, "Omni.So8");
}

TEST_F(ArraySourceEditDlgTest, ClosingAsksOnlyWhatTheChangeNeeds) {
  const int32_t Number = MakeArray();
  MakeFile(TFiles::His, Number);  // a ray file of this source
  const auto Open = [&] {
    Rec->Messages.clear();
    Dlg->EditListItem(0, SourceList->GetItemNo(Number));
    return Editor();
  };
  // Unchanged: no question.
  ASSERT_NE(Open(), nullptr);
  CloseEditor();
  EXPECT_TRUE(Rec->Messages.empty());

  // One transducer renamed through its cell: stored without a question.
  TArraySourceEditDlg* E = Open();
  ASSERT_NE(E, nullptr);
  ASSERT_TRUE(E->TransducerModel->setData(E->TransducerModel->index(1, tcComment), QStringLiteral("Middle"), Qt::EditRole));
  CloseEditor();
  EXPECT_TRUE(Rec->Messages.empty());
  EXPECT_EQ(Stored(Number)->ArrayTransducerArray[1].Description, "Middle");

  // Turned: the ray file does not count, so no question either, and the turn is kept.
  E = Open();
  E->AzimuthQzrSpinEdit->SetValue(45);
  CloseEditor();
  EXPECT_TRUE(Rec->Messages.empty());
  EXPECT_EQ(Stored(Number)->Azimuth, 45);

  // Moved: asked about the ray file; No keeps the stored source.
  const TPt3D Before = Stored(Number)->AbsPosition;
  E = Open();
  E->PositionFields[0]->SetValue(E->PositionFields[0]->Value() + 1);
  Rec->Answers = {mrNo};
  CloseEditor();
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_NE(Rec->Messages[0].Msg.find("Save modifications to source " + std::to_string(Number) + "?"),
            std::string::npos);
  EXPECT_EQ(Stored(Number)->AbsPosition.x, Before.x);
}

TEST_F(ArraySourceEditDlgTest, TableCellsAndBeamSteeredArrays) {
  const int32_t Number = MakeArray();
  Dlg->EditListItem(0, SourceList->GetItemNo(Number));
  TArraySourceEditDlg* E = Editor();
  ASSERT_NE(E, nullptr);
  TTransducerTableModel* M = E->TransducerModel;
  EXPECT_EQ(M->columnCount(), 22);
  EXPECT_EQ(M->headerData(13, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Eq63"));
  // A comma works as the decimal separator in the cell editor.
  QWidget* Editor = E->TransducerDelegate->createEditor(E->TransducerAdvStringGrid->viewport(), {}, M->index(0, tcGain));
  auto* Spin = qobject_cast<QDoubleSpinBox*>(Editor);
  ASSERT_NE(Spin, nullptr);
  Spin->selectAll();
  QTest::keyClicks(Spin, QStringLiteral("2,5"));
  E->TransducerDelegate->setModelData(Spin, M, M->index(0, tcGain));
  delete Editor;
  EXPECT_EQ(M->index(0, tcGain).data().toString(), QStringLiteral("2.50"));
  // The system "Rel. standing" re-orders: the lowest transducer stands at 0.
  E->ArrayCoordsRadioGroup->button(static_cast<int>(aStanding))->click();
  QApplication::processEvents();
  EXPECT_EQ(M->index(2, tcZ).data().toString().trimmed().toDouble(), 0);
  EXPECT_EQ(M->index(0, tcZ).data().toString().trimmed().toDouble(), 2);
  // Paste onto the marked row does nothing; Eq63 pasted copies one band.
  E->SelectRow(1);
  Trigger("CopyRowAction");
  EXPECT_EQ(E->RowToCopy, 1);
  Trigger("PasteRowAction");
  E->ArraySourceObj->ArrayTransducerArray[0].EQ[1] = 4;
  E->TransducerAdvStringGrid->setCurrentIndex(M->index(1, 13));
  Trigger("PasteColumnAction");
  EXPECT_EQ(E->ArraySourceObj->ArrayTransducerArray[1].EQ[1], 4);
  // Deleting every transducer leaves the default one.
  for (int i = 0; i < 3; ++i) Trigger("DeleteTransducerAction");
  ASSERT_EQ(E->ArraySourceObj->ArrayTransducerArray.size(), 1u);
  EXPECT_EQ(E->ArraySourceObj->ArrayTransducerArray[0].SourceType, "Omni.So8");
  Shot(E, "array-define.png");

  E->ArraySourceObj->BeamSteeredArray = true;
  E->UpdateArrayKind();
  EXPECT_FALSE(M->flags(M->index(0, tcGain)) & Qt::ItemIsEditable);
  EXPECT_FALSE(E->Action(QStringLiteral("AddTransducerAction"))->isVisible());
  EXPECT_FALSE(E->ArrayCoordsBox->isEnabled());
  EXPECT_EQ(E->TypeOfArrayLabel->text(), QStringLiteral("Beem steered array - table can not be edited!   "));
  Rec->Answers = {mrYes, mrYes};
  CloseEditor();
}

// The row commands' keys as the user presses them in the table: Ctrl+C marks the row, Ctrl+V
// pastes it whole onto another row, Alt+V one column; Ctrl+C on the near-field page copies the map.
TEST_F(ArraySourceEditDlgTest, RowKeysInTheTable) {
  const int32_t Number = MakeArray();
  Dlg->EditListItem(0, SourceList->GetItemNo(Number));
  TArraySourceEditDlg* E = Editor();
  ASSERT_NE(E, nullptr);
  QApplication::setActiveWindow(E->window());
  TTransducerTableModel* M = E->TransducerModel;
  QTableView* T = E->TransducerAdvStringGrid;
  const auto Key = [T](Qt::Key K, Qt::KeyboardModifiers Mods) {
    T->setFocus();
    QApplication::processEvents();
    QTest::keyClick(T, K, Mods);
    QApplication::processEvents();
  };
  E->ArraySourceObj->ArrayTransducerArray[0].Gain = 7;
  E->ArraySourceObj->ArrayTransducerArray[0].EQ[1] = 4;
  E->ShowTransducers();
  T->setCurrentIndex(M->index(0, tcGain));
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(E->RowToCopy, 1);
  T->setCurrentIndex(M->index(1, tcGain));
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(E->ArraySourceObj->ArrayTransducerArray[1].Gain, 7);
  EXPECT_EQ(E->ArraySourceObj->ArrayTransducerArray[1].EQ[1], 4);
  T->setCurrentIndex(M->index(2, 13));
  Key(Qt::Key_V, Qt::AltModifier);
  EXPECT_EQ(E->ArraySourceObj->ArrayTransducerArray[2].EQ[1], 4);
  EXPECT_NE(E->ArraySourceObj->ArrayTransducerArray[2].Gain, 7);

  // On the near-field page the same Ctrl+C copies the map and marks no row.
  E->RowToCopy = -1;
  E->PageControl1->setCurrentIndex(1);
  QApplication::processEvents();
  for (int i = 0; i < 500 && E->NearFieldPage->Calculating(); ++i) QTest::qWait(20);
  int Asked = 0;
  const TGraphicsSaveDialog Previous = SetGraphicsSaveDialog([&Asked](TGraphicsSaveRequest&) {
    ++Asked;
    return false;
  });
  const TSetupParameters Saved = SetupParameters;
  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestFile;
  E->NearFieldPage->setFocus();
  QApplication::processEvents();
  QTest::keyClick(E->NearFieldPage, Qt::Key_C, Qt::ControlModifier);
  QApplication::processEvents();
  SetupParameters = Saved;
  SetGraphicsSaveDialog(Previous);
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(E->RowToCopy, -1);
  E->PageControl1->setCurrentIndex(0);
  QApplication::processEvents();
  Rec->Answers = {mrYes, mrYes};
  CloseEditor();
}

TEST_F(ArraySourceEditDlgTest, PagesNearFieldMapAndFrequencyWindow) {
  const int32_t Number = MakeArray();
  Dlg->EditListItem(0, SourceList->GetItemNo(Number));
  TArraySourceEditDlg* E = Editor();
  ASSERT_NE(E, nullptr);
  E->resize(1000, 640);
  E->show();
  // A missing file sends the editor back to its row.
  E->ArraySourceObj->ArrayTransducerArray[1].SourceType = "Missing.So8";
  Rec->Signals.clear();
  E->PageControl1->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_EQ(E->PageControl1->currentIndex(), 0);
  EXPECT_EQ(E->SelectedRow(), 2);
  ASSERT_EQ(Rec->Signals.size(), 1u);
  EXPECT_EQ(Rec->Signals[0].Text, "Transducer number 2 needs a valid directivity!");
  E->ArraySourceObj->ArrayTransducerArray[1].SourceType = "Omni.So8";

  // The map: each pass is shown as it ends, the window stays usable meanwhile.
  TNearFieldPage* N = E->NearFieldPage;
  int Shown = 0;
  N->PassShown = [&Shown](int Pass) { Shown = Pass; };
  E->PageControl1->setCurrentIndex(1);
  QElapsedTimer T;
  T.start();
  while (Shown < 3 && T.elapsed() < 60000) QTest::qWait(20);
  ASSERT_EQ(Shown, 3);
  QTest::qWait(50);
  EXPECT_FALSE(N->Calculating());
  ASSERT_FALSE(N->ImageData.empty());
  EXPECT_EQ(std::fmod(N->MaxMapValue, 10.0), 0);
  EXPECT_EQ(N->StatusPanels[4]->text(), QStringLiteral("Mapping completed."));
  Shot(E, "array-nearfield.png");
  // The ruler's texts, "metres (front)" too, stay within the ruler.
  {
    const QRect R = N->H_RulerPaintBox->rect();
    QImage Ruler(R.width() + 200, R.height(), QImage::Format_RGB32);
    Ruler.fill(Qt::white);
    QPainter P(&Ruler);
    P.setFont(N->H_RulerPaintBox->font());
    N->DrawHRuler(P, R);
    P.end();
    int Beyond = 0;
    for (int y = 0; y < Ruler.height(); ++y)
      for (int x = R.right() + 1; x < Ruler.width(); ++x) Beyond += Ruler.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_EQ(Beyond, 0);
  }
  // The settings beside the map show their captions and choices whole.
  for (QWidget* W : N->SettingsPanel->findChildren<QWidget*>()) {
    if (!W->isVisible() || (!qobject_cast<QLabel*>(W) && !qobject_cast<QComboBox*>(W))) continue;
    EXPECT_GE(W->width(), W->sizeHint().width()) << W->objectName().toStdString();
  }

  // A zoom of a few pixels does nothing; the frequency response at a point.
  const double X1 = N->Geometry.X1;
  N->MapDragged(10, 10, 13, 13, false);
  EXPECT_EQ(N->Geometry.X1, X1);
  TFrequencyForm* F = N->ShowFrequencyResponse(TPt3D(5, 0, -1), 0, 0, 0, {}, E);
  ASSERT_NE(F, nullptr);
  EXPECT_GT(F->Series1->count(), 10);
  EXPECT_TRUE(F->FrequencyChart->chart()->title().startsWith(QStringLiteral("Frequency response at (x,y,z)= (5.00; 0.00; -1.00)")));
  QApplication::processEvents();
  Shot(F, "array-frequency.png");
  // The response's and the map's pictures saved to a file are proposed under the room's name in
  // the room's folder, not in the program's working folder.
  {
    QAction* Copy = nullptr;
    for (QAction* A : F->findChildren<QAction*>())
      if (A->text() == "Copy to clipboard") Copy = A;
    ASSERT_NE(Copy, nullptr);
    EXPECT_EQ(testing::ProposedPictureName([Copy] { Copy->trigger(); }), RoomBaseName);
    EXPECT_EQ(testing::ProposedPictureName([E] { E->Action(QStringLiteral("NearFieldCopyAction"))->trigger(); }),
              RoomBaseName);
  }
  const std::string Pdf = Dir / "frequency.pdf";
  ASSERT_TRUE(F->PrintForm(Pdf));
  ASSERT_TRUE(N->PrintPage(Dir / "nearfield.pdf"));
  for (const std::string& File : {Pdf, Dir / "nearfield.pdf"}) {
    if (!qgetenv("TELVO_SHOT_DIR").isEmpty())
      fs::copy_file(File, fs::path(qgetenv("TELVO_SHOT_DIR").toStdString()) / fs::path(File).filename(),
                    fs::copy_options::overwrite_existing);
    std::string Text;
    if (FILE* P = ::popen(("pdftotext '" + File + "' -").c_str(), "r")) {
      char Buf[512];
      while (size_t n = std::fread(Buf, 1, sizeof Buf, P)) Text.append(Buf, n);
      ::pclose(P);
    }
    EXPECT_NE(Text.find(File == Pdf ? "Frequency (Hz)" : "(Front)"), std::string::npos) << File;
  }
  F->close();
  // The page as a vector picture: rulers and scale keep their texts.
  const TGraphicsSaveDialog Previous = SetGraphicsSaveDialog([&](TGraphicsSaveRequest& R) {
    R.FileName = Dir / "nearfield.svg";
    return true;
  });
  const TSetupParameters Saved = SetupParameters;
  SetupParameters.GraphicsExchangeFormat = TGraphicsExchangeFormat::graphEMF;
  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestFile;
  E->Action(QStringLiteral("NearFieldCopyAction"))->trigger();
  SetupParameters = Saved;
  SetGraphicsSaveDialog(Previous);
  const std::string Body = testing::MetafileAsSvg(
      Dir / ("nearfield" + std::string(GraphicsFormatInfo(TGraphicsExchangeFormat::graphEMF).Extension)));
  EXPECT_NE(Body.find("metres (front)"), std::string::npos);

  E->PageControl1->setCurrentIndex(2);
  QApplication::processEvents();
  EXPECT_TRUE(fs::exists(RoomFileNameOfKind(TFiles::LocalSouDir, Number)));
  Shot(E, "array-farfield.png");
  E->PageControl1->setCurrentIndex(3);
  QApplication::processEvents();
  Shot(E, "array-direct.png");
  // The page's menu shows the response at the highlighted receiver, as its button does.
  QAction* ShowResponse = nullptr;
  for (QAction* A : E->DirectPage->DirectMenu->actions())
    if (A->text() == QStringLiteral("Show frequency response")) ShowResponse = A;
  ASSERT_NE(ShowResponse, nullptr);
  // Its text export proposes a name after the source, in the room's folder.
  std::string Proposed;
  E->DirectPage->SaveName = [&Proposed](const std::string& P) {
    Proposed = P;
    return std::string();
  };
  for (QAction* A : E->DirectPage->DirectMenu->actions())
    if (A->text() == QStringLiteral("ASCII output all grid parameters")) A->trigger();
  EXPECT_EQ(Proposed, RoomBaseName + ".00001AllGridReceiversForSource" + std::to_string(Number) + ".Txt");
  ShowResponse->trigger();
  QApplication::processEvents();
  TFrequencyForm* Response = nullptr;
  for (QWidget* W : QApplication::allWidgets())
    if (auto* R = qobject_cast<TFrequencyForm*>(W); R != nullptr && R->isVisible()) Response = R;
  ASSERT_NE(Response, nullptr);
  EXPECT_TRUE(Response->FrequencyChart->chart()->title().startsWith(
      QStringLiteral("Frequency response at (x,y,z)=")));
  Response->close();

  // Closing while pass 3 runs stops the computation first, then closes.
  E->PageControl1->setCurrentIndex(1);
  Shown = 0;
  N->InitScale = true;
  N->CalculateNearFieldMap();
  T.restart();
  while (Shown < 2 && T.elapsed() < 60000) QTest::qWait(5);
  ASSERT_EQ(Shown, 2);
  ASSERT_TRUE(N->Calculating());
  QPointer<TArraySourceEditDlg> Guard = E;
  E->close();
  EXPECT_TRUE(Guard);  // refused while the computation runs
  Rec->Answers = {mrYes};
  T.restart();
  while (Guard && T.elapsed() < 30000) {
    QTest::qWait(20);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_FALSE(Guard);
  EXPECT_EQ(Dlg->Editor(), nullptr);
}

TEST(FrequencyForm, HintOfTheNearestPoint) {
  testing::EnsureApplication();
  TFrequencyForm F;
  F.AddPoint(500, 80);
  F.AddPoint(1000, 75, "1000");
  F.AddPoint(2000, 70);
  F.resize(640, 420);
  F.show();
  QApplication::processEvents();
  const QPointF At = F.FrequencyChart->mapFromScene(F.FrequencyChart->chart()->mapToPosition(QPointF(1000, 75), F.Series1));
  EXPECT_EQ(F.HintAt(At.toPoint()), "75.00 dB (-5.00dB re. max) at 1000 Hz");
  // The picture is a vector one with the chart's texts; the background is the same afterwards.
  telvo::testing::TTempFolder Dir("telvo-frequencyform");
  const TGraphicsSaveDialog Previous = SetGraphicsSaveDialog([&](TGraphicsSaveRequest& R) {
    R.FileName = Dir / "response.svg";
    return true;
  });
  const TSetupParameters Saved = SetupParameters;
  SetupParameters.GraphicsExchangeFormat = TGraphicsExchangeFormat::graphEMF;
  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestFile;
  const QColor Before = F.FrequencyChart->chart()->backgroundBrush().color();
  F.CopyToClipboard();
  SetupParameters = Saved;
  SetGraphicsSaveDialog(Previous);
  EXPECT_EQ(F.FrequencyChart->chart()->backgroundBrush().color(), Before);
  const std::string Body = testing::MetafileAsSvg(
      Dir / ("response" + std::string(GraphicsFormatInfo(TGraphicsExchangeFormat::graphEMF).Extension)));
  EXPECT_NE(Body.find("<svg"), std::string::npos);
  EXPECT_NE(Body.find("Direct SPL (dB)"), std::string::npos);
}

}  // namespace
}  // namespace telvo

namespace telvo {
namespace {

// The editor writes its array as a document and reads one back into its working copy; a document
// that fails to read leaves the working copy and the fields as they were.
TEST_F(ArraySourceEditDlgTest, XmlExportAndImport) {
  const TProgramLauncher Previous = SetEditorLauncher([](const std::vector<std::string>&) { return true; });
  const int32_t Number = MakeArray();
  Dlg->EditListItem(0, SourceList->GetItemNo(Number));
  TArraySourceEditDlg* E = Editor();
  ASSERT_NE(E, nullptr);
  const std::string File = Dir / "Column.xml";
  Rec->Answers = {mrNo};  // not shown in the editor
  E->ExportXml(File);
  ASSERT_TRUE(fs::exists(File));
  EXPECT_EQ(Rec->Messages.back().Msg.substr(0, 28), "Textfile has been generated.");

  // Another description and a mounting point outside the room box in the document.
  std::ifstream In(File);
  std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  Text.replace(Text.find("Description=\"Column\""), 20, "Description=\"Imported\"");
  const std::size_t X = Text.find("<Position X=\"");
  Text.replace(X, 13, "<Position X=\"-900\" Old=\"");
  std::ofstream(File) << Text;
  ASSERT_TRUE(E->ImportXml(File));
  EXPECT_EQ(E->DescriptionAdvEdit->text(), QStringLiteral("Imported"));
  EXPECT_EQ(E->ItemNumber(), Number);

  std::ofstream(Dir / "Bad.xml") << "<ArraySource Gain=\"loud\"/>";
  Rec->Messages.clear();
  EXPECT_FALSE(E->ImportXml(Dir / "Bad.xml"));
  EXPECT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(E->DescriptionAdvEdit->text(), QStringLiteral("Imported")) << "the failed read changed nothing";
  Rec->Answers = {mrYes, mrYes, mrYes};
  CloseEditor();
  EXPECT_EQ(Stored(Number)->Description, "Imported");
  EXPECT_EQ(Stored(Number)->ArrayTransducerArray.size(), 3u);
  EXPECT_NEAR(Stored(Number)->AbsPosition.x, (RoomData->RoomBoxMin.x + RoomData->RoomBoxMax.x) / 2, 1e-9);
  SetEditorLauncher(Previous);
}

}  // namespace
}  // namespace telvo
