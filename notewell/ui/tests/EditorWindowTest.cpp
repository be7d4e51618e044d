#include <gtest/gtest.h>

#include <QAction>
#include <QHelpEvent>
#include <QToolTip>
#include <QCheckBox>
#include <QPushButton>
#include <QMenu>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QUrl>
#include <QMimeData>
#include <QLineEdit>
#include <QComboBox>
#include <QApplication>
#include <QLockFile>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTextBrowser>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>
#include <QListView>
#include <QDialogButtonBox>
#include <QToolBar>
#include <QImage>

#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/LexerLibrary.h"
#include "core/MessageDlg.h"
#include "core/ui/SelectionDialogs.h"
#include "core/ui/tests/CaptionCheck.h"
#include "notewell/EditorFiles.h"
#include "notewell/ParLexer.h"
#include "notewell/Templates.h"
#include "notewell/ui/EditorDialogs.h"
#include "notewell/ui/EditorForm.h"
#include "notewell/ui/EditorInstance.h"
#include "notewell/ui/MDIMain.h"
#include "setup/WebAddresses.h"
#include "shell/InstanceHandOver.h"
#include "shell/ProgramDocuments.h"
#include "shell/RecentFiles.h"
#include "shell/tests/ShellTestSupport.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using namespace telvo::notewell;
using telvo::testing::ReadTextFile;
using telvo::testing::TTempFolder;
using telvo::testing::WriteTextFile;

namespace {

std::string Lines(int N) {
  std::string Text;
  for (int I = 1; I <= N; ++I) Text += "Pt " + std::to_string(I) + " 0 0 0\r\n";
  return Text;
}

class EditorWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    telvo::testing::EnsureApplication();
    // The settings that the window keeps go to the test's own folder.
    Data.emplace("XDG_DATA_HOME", Dir.Path());
    Array = std::make_unique<TArrayDialogForm>();
    Main = std::make_unique<TMDIMain>(Array.get());
    Main->Launcher = [this](const std::vector<std::string>& Argv) {
      Started.push_back(Argv);
      return true;
    };
    File = Dir / "Hall.Par";
    WriteTextFile(File, Lines(20));
  }
  void TearDown() override {
    for (TEditorForm* C : Main->EditorChildren()) C->CloseWithoutQuestion = true;
    Main.reset();
    Array.reset();
  }

  std::string EditorText(TEditorForm* C) const { return C->Editor->text().toStdString(); }
  // The command as the user finds it: by its caption, in a menu or on the tool bar.
  void Trigger(const char* Caption) {
    for (QAction* A : Main->findChildren<QAction*>())
      if (A->text() == QString::fromUtf8(Caption)) {
        A->trigger();
        return;
      }
    FAIL() << "no command " << Caption;
  }

  TTempFolder Dir{"notewell-window"};
  std::optional<telvo::testing::TEnvScope> Data;
  std::unique_ptr<TArrayDialogForm> Array;
  std::unique_ptr<TMDIMain> Main;
  std::string File;
  std::vector<std::vector<std::string>> Started;
};

}  // namespace

TEST_F(EditorWindow, TheStartArgumentsPutTheCaretOnTheFaultyLineAndShowTheMessage) {
  Main->show();
  Main->OpenStartupArguments({File, "12", "5", "Surface", "3", "is", "warped"});
  ASSERT_TRUE(QTest::qWaitFor([this] { return Main->ActiveEditorChild() != nullptr; }, 5000));
  // The message stays while the window shows itself and the caret stays on the line.
  QTest::qWait(100);
  TEditorForm* C = Main->ActiveEditorChild();
  EXPECT_EQ(C->FileName(), File);
  // The child opens at most of the frame's size, not at the few pixels its frame gives it.
  const QSize Area = Main->ClientArea()->viewport()->size();
  EXPECT_GE(C->width(), std::min(640, Area.width() * 3 / 4));
  EXPECT_GE(C->height(), std::min(400, Area.height() * 3 / 4));
  EXPECT_EQ(C->windowTitle().toStdString(), File);
  EXPECT_EQ(C->GetCaretLineAndColumn(), std::make_pair(11, 4));
  EXPECT_EQ(Main->LastErrorString(), " Surface 3 is warped");
  EXPECT_EQ(Main->StatusPanelText(3).toStdString(), "Last error:  Surface 3 is warped");
  EXPECT_EQ(Main->RecentFiles().Files().front(), File);

  // The same file handed over again: focused, not opened twice; a negative line keeps the caret.
  Main->OpenFromCommandLine("\"/usr/bin/notewell\" \"" + File + "\" -1 3 other");
  EXPECT_EQ(Main->EditorChildren().size(), 1u);
  EXPECT_EQ(C->GetCaretLineAndColumn(), std::make_pair(11, 4));
  EXPECT_EQ(Main->LastErrorString(), " Surface 3 is warped");
  Main->OpenFromCommandLine("\"/usr/bin/notewell\" \"" + File + "\" 3 2 Two words");
  EXPECT_EQ(C->GetCaretLineAndColumn(), std::make_pair(2, 1));
  EXPECT_EQ(Main->LastErrorString(), "Two words");
  // The keyword hint follows the caret.
  C->SetCaret(5, 0);
  EXPECT_EQ(Main->StatusPanelText(3).toStdString(), KeywordHint("Pt 6 0 0 0"));
  EXPECT_EQ(Main->StatusPanelText(0).toStdString(), "  1: 6");
}

TEST_F(EditorWindow, ASecondStartHandsItsCommandLineToTheFirst) {
  const std::string Server = EditorServerName();
  TEditorInstance First;
  ASSERT_EQ(First.Start("\"notewell\"", Server), TEditorInstance::TStart::FirstInstance);
  First.SetReceiver([this](const std::string& Text) { Main->OpenFromCommandLine(Text); });

  // The program itself, started as a user would, with a relative file name.
  QProcess Second;
  Second.setWorkingDirectory(QString::fromStdString(Dir.Path()));
  Second.start(QStringLiteral(NOTEWELL_PROGRAM),
               {QStringLiteral("Hall.Par"), QStringLiteral("12"), QStringLiteral("5"),
                QStringLiteral("Surface 3 is warped")});
  // The second start waits for the first's answer, which comes from this event loop.
  ASSERT_TRUE(QTest::qWaitFor([&Second] { return Second.state() == QProcess::NotRunning; }, 15000));
  EXPECT_EQ(Second.exitCode(), 0);
  ASSERT_TRUE(QTest::qWaitFor([this] { return Main->ActiveEditorChild() != nullptr; }, 5000));
  EXPECT_EQ(Main->ActiveEditorChild()->FileName(), File);
  EXPECT_EQ(Main->ActiveEditorChild()->GetCaretLineAndColumn(), std::make_pair(11, 4));
  EXPECT_EQ(Main->LastErrorString(), "Surface 3 is warped");

  // A start that cannot get its turn (another start holds the lock) gives up.
  QLockFile Busy(QString::fromStdString(Server + ".lock"));
  std::thread Holder([&Busy] { Busy.lock(); });
  Holder.join();
  TEditorInstance Late;
  EXPECT_EQ(Late.Start("\"notewell\"", Server, 100), TEditorInstance::TStart::GaveUp);
  Busy.unlock();
}

TEST_F(EditorWindow, ArraySelectedBlock) {
  WriteTextFile(File, "Pt 1 0 0 0\r\nSurf 1\r\n");
  Main->OpenFileAtPosition(File, "", 1, "", "");
  TEditorForm* C = Main->ActiveEditorChild();
  ASSERT_NE(C, nullptr);
  TMessageRecorder::Scope Rec;
  Main->ArraySelectedBlock();
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{NoBlockSelectedText});

  TArraySettings S;
  S.XCount = 2;
  S.XDistance = 2.5;
  Main->ShowArrayDialog = [&S](TArrayDialogForm& D) {
    D.SetSettings(S);
    return true;
  };
  C->Editor->setSelection(0, 2, 0, 5);
  Main->ArraySelectedBlock();
  EXPECT_EQ(EditorText(C),
            "for CntX\t0\t1\r\n\tMTranslate\tCntX*2.5\t0\t0\r\n\tPt 1 0 0 0\r\n\tNumbOffSet\tAuto\r\n"
            "\tMPop\r\nEnd\r\nSurf 1\r\n");
  C->Editor->undo();
  EXPECT_EQ(EditorText(C), "Pt 1 0 0 0\r\nSurf 1\r\n");

  S.XCount = 1;
  C->Editor->setSelection(0, 0, 1, 2);
  Main->ArraySelectedBlock();
  EXPECT_EQ(Rec->Texts().back(), NoCountAboveOneText);
  EXPECT_EQ(EditorText(C), "Pt 1 0 0 0\r\nSurf 1\r\n");
}

TEST_F(EditorWindow, ColoursKeywordsNumbersAndComments) {
  WriteTextFile(File, "Pt 12 1.5 0 ; corner\r\n// note\r\nMTranslate 1 0 0\r\nLayer \"a\" Navy\r\n");
  Main->OpenFileAtPosition(File, "", 1, "", "");
  TEditorForm* C = Main->ActiveEditorChild();
  ASSERT_NE(C, nullptr);
  QsciScintilla* E = C->Editor;
  E->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
  const std::string Text = EditorText(C);
  const auto StyleAt = [&](const std::string& Fragment) {
    const std::size_t Pos = Text.find(Fragment);
    EXPECT_NE(Pos, std::string::npos) << Fragment;
    return static_cast<TParStyle>(
        E->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(Pos)));
  };
  EXPECT_EQ(StyleAt("Pt"), TParStyle::ReservedWord);
  EXPECT_EQ(StyleAt("12"), TParStyle::Number);
  EXPECT_EQ(StyleAt("1.5"), TParStyle::Number);
  EXPECT_EQ(StyleAt("; corner"), TParStyle::Comment);
  EXPECT_EQ(StyleAt("corner"), TParStyle::Comment);
  EXPECT_EQ(StyleAt("note"), TParStyle::Comment);
  EXPECT_EQ(StyleAt("MTranslate"), TParStyle::Translations);
  EXPECT_EQ(StyleAt("Navy"), TParStyle::Navy);
  EXPECT_EQ(E->lexer()->color(static_cast<int>(TParStyle::Comment)), QColor(255, 0, 0));
  EXPECT_TRUE(E->lexer()->font(static_cast<int>(TParStyle::Comment)).italic());
}

TEST_F(EditorWindow, SavesAsUtf16AndOffersToReloadAChangedFile) {
  Main->OpenFileAtPosition(File, "", 1, "", "");
  TEditorForm* C = Main->ActiveEditorChild();
  ASSERT_NE(C, nullptr);
  C->Editor->setText(QStringLiteral("Pt 1 0 0 0\r\n"));
  Main->actSaveExecute();
  std::string Text, Error;
  EXPECT_EQ(ReadTextFile(File).substr(0, 4), std::string("\xFF\xFEP\0", 4));
  ASSERT_TRUE(ReadEditorFile(File, Text, Error));
  EXPECT_EQ(Text, "Pt 1 0 0 0\r\n");

  // Changed by another program: Yes reloads; after No the question does not come again.
  const auto Later = std::filesystem::last_write_time(File) + std::chrono::seconds(5);
  WriteTextFile(File, "Surf 2\r\n");
  std::filesystem::last_write_time(File, Later);
  TMessageRecorder::Scope Rec;
  Rec->Answers = {mrYes};
  C->CheckFileChanged();
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].Msg, "Date of file:\n\r" + File + "\n\r has changed reload file ?");
  EXPECT_EQ(EditorText(C), "Surf 2\r\n");
  std::filesystem::last_write_time(File, Later + std::chrono::seconds(5));
  Rec->Answers = {mrNo};
  C->CheckFileChanged();
  C->CheckFileChanged();
  EXPECT_EQ(Rec->Messages.size(), 2u);
  EXPECT_EQ(EditorText(C), "Surf 2\r\n");

  // Save as with a name whose type the filters do not know keeps its extension.
  Main->AskSaveFileName = [this](const std::string& Proposed, int Filter) {
    EXPECT_EQ(Proposed, File);
    EXPECT_EQ(Filter, 0);
    return std::optional<std::string>(Dir / "copy.par");
  };
  Main->actSaveAsExecute();
  EXPECT_EQ(C->FileName(), Dir / "copy.Par");
  EXPECT_TRUE(std::filesystem::exists(Dir / "copy.Par"));
}

TEST_F(EditorWindow, SaveAndReloadStartsTelvoOnGeometryFilesOnly) {
  Main->OpenFileAtPosition(File, "", 1, "", "");
  TMessageRecorder::Scope Rec;
  Rec->Answers = {mrYes, mrYes};
  Main->SaveAndReloadActionExecute();
  Main->SaveAndReloadActionExecute();  // within 3 seconds: ignored
  ASSERT_EQ(Started.size(), 1u);
  ASSERT_EQ(Started[0].size(), 2u);
  EXPECT_TRUE(Started[0][0].ends_with("telvo"));
  EXPECT_EQ(Started[0][1], File);
  EXPECT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].Msg,
            "Save file before loading in Telvo?\r\n\r\n - ALL RESULTS WILL BE LOST!!!");
}

// The library goes only once it is saved: answering No keeps the child and its unsaved edits.
TEST_F(EditorWindow, SaveAndReloadClosesTheMaterialLibraryOnlyAfterSaving) {
  const std::string Library = Dir / "Material.Li8";
  for (const int Answer : {mrNo, mrYes}) {
    SCOPED_TRACE(Answer == mrYes ? "Yes" : "No");
    WriteTextFile(Library, "Concrete 0.01\r\n");
    // A window of its own each time: the command ignores a second click within 3 seconds.
    Main.reset();
    Main = std::make_unique<TMDIMain>(Array.get());
    Main->Launcher = [this](const std::vector<std::string>& Argv) {
      Started.push_back(Argv);
      return true;
    };
    Main->OpenFileAtPosition(Library, "", 1, "", "");
    QPointer<TEditorForm> C = Main->ActiveEditorChild();
    ASSERT_FALSE(C.isNull());
    C->Editor->setText(QStringLiteral("Glass 0.03\r\n"));
    TMessageRecorder::Scope Rec;
    Rec->Answers = {Answer};
    Trigger("Save and reload in Telvo");
    EXPECT_EQ(Rec->Messages.size(), 1u);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::string Text, Error;
    ASSERT_TRUE(ReadEditorFile(Library, Text, Error));
    if (Answer == mrNo) {
      ASSERT_FALSE(C.isNull());
      EXPECT_EQ(Main->EditorChildren().size(), 1u);
      EXPECT_EQ(EditorText(C), "Glass 0.03\r\n");
      EXPECT_TRUE(C->Editor->isModified());
      EXPECT_EQ(Text, "Concrete 0.01\r\n");
    } else {
      EXPECT_TRUE(C.isNull());
      EXPECT_TRUE(Main->EditorChildren().empty());
      EXPECT_EQ(Text, "Glass 0.03\r\n");
    }
  }
  EXPECT_TRUE(Started.empty());
}

// Each window command has its own arrangement: rows, columns, and the minimised ones in a row at
// the bottom.
TEST_F(EditorWindow, TheWindowCommandsTileInRowsOrColumnsAndArrangeTheMinimised) {
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  for (const char* Name : {"A.Par", "B.Par", "C.Par"}) {
    WriteTextFile(Dir / Name, Lines(3));
    Main->OpenFileAtPosition(Dir / Name, "", 1, "", "");
  }
  const QRect Area = Main->ClientArea()->viewport()->rect();
  const auto Frames = [this] {
    std::vector<QRect> R;
    for (QMdiSubWindow* W : Main->ClientArea()->subWindowList()) R.push_back(W->geometry());
    return R;
  };
  for (const bool Rows : {true, false}) {
    SCOPED_TRACE(Rows ? "horizontal" : "vertical");
    Trigger(Rows ? "Tile &Horizontally" : "&Tile Vertically");
    const std::vector<QRect> R = Frames();
    ASSERT_EQ(R.size(), 3u);
    // One after the other, each across the whole area.
    int Next = Rows ? Area.top() : Area.left();
    for (const QRect& F : R) {
      EXPECT_EQ(Rows ? F.left() : F.top(), Rows ? Area.left() : Area.top());
      EXPECT_EQ(Rows ? F.width() : F.height(), Rows ? Area.width() : Area.height());
      EXPECT_EQ(Rows ? F.top() : F.left(), Next);
      Next = (Rows ? F.bottom() : F.right()) + 1;
    }
    EXPECT_EQ(Next, (Rows ? Area.bottom() : Area.right()) + 1);
  }

  // A minimised child moved away goes back to the bottom row; the others stay where they are.
  QMdiSubWindow* Minimised = Main->ClientArea()->subWindowList().at(1);
  Minimised->showMinimized();
  Minimised->move(40, 40);
  const std::vector<QRect> Before = Frames();
  Trigger("&Arrange");
  const std::vector<QRect> R = Frames();
  EXPECT_EQ(Minimised->geometry().bottom(), Area.bottom());
  EXPECT_EQ(Minimised->x(), Area.left());
  EXPECT_EQ(R[0], Before[0]);
  EXPECT_EQ(R[2], Before[2]);
  // Tiling then leaves the minimised row free.
  Trigger("Tile &Horizontally");
  EXPECT_LT(Main->ClientArea()->subWindowList().at(2)->geometry().bottom(), Minimised->y());
}

// With Telvo running (here on another room), the room goes to it and no second Telvo starts.
TEST_F(EditorWindow, SaveAndReloadHandsTheRoomToTheRunningTelvo) {
  telvo::TInstanceHandOver Running;
  std::vector<std::string> Received;
  Running.OnHandOver = [&](const std::string& Room) { Received.push_back(Room); };
  ASSERT_TRUE(Running.runInstanceHandOver(Dir / "Other", false));
  // The hand-over waits for the running Telvo's answer, which comes from this event loop.
  Main->HandRoomToTelvo = [](const std::string& Room) {
    std::atomic<bool> Done = false, Taken = false;
    std::thread Sender([&] {
      Taken = telvo::HandRoomToRunningTelvo(Room);
      Done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return Done.load(); }, 15000));
    Sender.join();
    return Taken.load();
  };
  Main->OpenFileAtPosition(File, "", 1, "", "");
  TMessageRecorder::Scope Rec;
  Rec->Answers = {mrNo};
  Main->SaveAndReloadActionExecute();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Received.empty(); }, 10000));
  EXPECT_EQ(Received, std::vector<std::string>{File});
  EXPECT_TRUE(Started.empty());
}

// The commands name Telvo's companions as users know them.
TEST_F(EditorWindow, CaptionsNameTheProgramsUsersKnow) {
  EXPECT_EQ(telvo::testing::InternalCaptions(*Main), std::vector<std::string>{});
  bool Formvale = false;
  for (const QAction* A : Main->findChildren<QAction*>())
    Formvale = Formvale || A->text() == QStringLiteral("Open Formvale");
  EXPECT_TRUE(Formvale);
}

TEST_F(EditorWindow, NewParametricFileAndInsertedKeywords) {
  Main->AskNewFileItems = [](TNewFileItems& Items) {
    Items.DefaultLayers = true;
    return true;
  };
  Main->NewPArFileActionExecute();
  TEditorForm* C = Main->ActiveEditorChild();
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->windowTitle().toStdString(), "NONAME1.Par");
  TNewFileItems Layers;
  Layers.DefaultLayers = true;
  EXPECT_EQ(EditorText(C), NewParametricFileText(Layers));
  EXPECT_EQ(C->GetCaretLineAndColumn(), std::make_pair(1, 0));

  // Bookmarks: one line each; toggling on its own line removes it.
  C->SetCaret(4, 0);
  C->ToggleBookmark(3);
  C->SetCaret(1, 0);
  C->ToggleBookmark(3);
  EXPECT_EQ(C->BookmarkLine(3), 1);
  C->SetCaret(6, 0);
  C->GotoBookmark(3);
  EXPECT_EQ(C->GetCaretLineAndColumn().first, 1);
  C->ToggleBookmark(3);
  EXPECT_EQ(C->BookmarkLine(3), -1);

  C->Editor->setText(QString());
  Main->KeyWordMenuClick("BoundingBox");
  Main->AskColour = [] { return std::optional<QColor>(QColor(255, 0, 0)); };
  Main->Insertcolourcode1Click();
  EXPECT_EQ(EditorText(C), "BoundingBox\t1\t0\t0");
  EXPECT_EQ(C->GetCaretLineAndColumn().second, static_cast<int>(EditorText(C).size()));
  Main->NewPArFileActionExecute();
  EXPECT_EQ(Main->ActiveEditorChild()->windowTitle().toStdString(), "NONAME2.Par");
}

TEST_F(EditorWindow, ClosingAsksAndKeepsUnsavedText) {
  Main->NewActionExecute();
  TEditorForm* C = Main->ActiveEditorChild();
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->windowTitle().toStdString(), "NONAME1");
  C->Editor->setText(QStringLiteral("Pt 1 0 0 0"));
  int Asked = 0;
  std::optional<std::string> Answer;
  Main->AskSaveFileName = [&](const std::string&, int) {
    ++Asked;
    return Answer;
  };
  TMessageRecorder::Scope Rec;
  // A new untitled child goes straight to Save as; cancelling it keeps the child and its text.
  QPointer<QWidget> Sub = C->parentWidget();
  Sub->close();
  EXPECT_EQ(Asked, 1);
  EXPECT_TRUE(Rec->Messages.empty());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(Sub.isNull());
  EXPECT_EQ(Main->EditorChildren().size(), 1u);

  // The main window asks for every modified child; Cancel stops the closing.
  Rec->Answers = {mrCancel};
  EXPECT_FALSE(Main->close());
  ASSERT_EQ(Rec->Texts(), std::vector<std::string>{"Save changes to NONAME1?"});
  Answer = Dir / "Saved.Par";
  Rec->Answers = {mrYes};
  EXPECT_TRUE(Main->close());
  EXPECT_EQ(Asked, 2);
  std::string Text, Error;
  ASSERT_TRUE(ReadEditorFile(Dir / "Saved.Par", Text, Error));
  EXPECT_EQ(Text, "Pt 1 0 0 0");
}

// The help commands show the Quick Start Guide in Telvo's own guide window: no PDF viewer needed.
TEST_F(EditorWindow, HelpShowsTheGuideInItsOwnWindow) {
  TTempFolder Installed{"notewell-install"};
  std::filesystem::copy_file(std::filesystem::path(TELVO_EXAMPLES).parent_path() / "docs" /
                                 QuickStartGuideHtmlFileName,
                             Installed / QuickStartGuideHtmlFileName);
  telvo::testing::TEnvScope Home{"TELVO_HOME", Installed.Path()};
  Main->show();
  QAction* Contents = nullptr;
  for (QAction* Menu : Main->menuBar()->actions())
    if (Menu->menu() != nullptr)
      for (QAction* A : Menu->menu()->actions())
        if (A->text() == QStringLiteral("&Contents")) Contents = A;
  ASSERT_NE(Contents, nullptr);
  Contents->trigger();
  ASSERT_NE(GuideWindow(), nullptr);
  EXPECT_TRUE(GuideWindow()->isVisible());
  EXPECT_TRUE(GuideWindow()->toPlainText().startsWith("Telvo Quick Start Guide"));
  GuideWindow()->close();
}

// The open dialog shows a room's picture beside the file list.
TEST_F(EditorWindow, TheOpenDialogPreviewsTheRoomsPicture) {
  QImage Picture(40, 30, QImage::Format_RGB32);
  Picture.fill(Qt::red);
  ASSERT_TRUE(Picture.save(QString::fromStdString(Dir / "Hall.Jpg"), "JPG"));
  WriteTextFile(Dir / "Notes.txt", "x");
  ASSERT_TRUE(Picture.save(QString::fromStdString(Dir / "Notes.Jpg"), "JPG"));
  Main->show();
  bool Shown = false, NoneForText = false;
  QTimer::singleShot(0, [&] {
    auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(Dialog, nullptr);
    auto* Preview = Dialog->findChild<QLabel*>(QStringLiteral("PicturePreview"));
    ASSERT_NE(Preview, nullptr);
    Dialog->setDirectory(QString::fromStdString(Dir.Path()));
    Dialog->selectNameFilter(QStringLiteral("All files (*.*)"));
    // A click on a file of the list, once the list has filled.
    auto* View = Dialog->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(View, nullptr);
    const auto ClickFile = [View](const QString& Name) {
      QModelIndex At;
      (void)QTest::qWaitFor([&] {
        const QModelIndexList Found = View->model()->match(View->model()->index(0, 0, View->rootIndex()),
                                                           Qt::DisplayRole, Name, 1, Qt::MatchExactly);
        At = Found.value(0);
        return At.isValid();
      }, 5000);
      QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, View->visualRect(At).center());
    };
    ClickFile(QStringLiteral("Hall.Par"));
    Shown = !Preview->pixmap().isNull();
    // Only a geometry file's picture: a text file's picture of the same name is no room's.
    ClickFile(QStringLiteral("Notes.txt"));
    NoneForText = Preview->pixmap().isNull();
    ClickFile(QStringLiteral("Hall.Par"));
    auto* Buttons = Dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(Buttons, nullptr);
    QTest::mouseClick(Buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
  });
  Trigger("&Open ...");
  EXPECT_TRUE(NoneForText);
  EXPECT_TRUE(Shown);
  ASSERT_NE(Main->ActiveEditorChild(), nullptr);
  EXPECT_EQ(Main->ActiveEditorChild()->FileName(), File);
}

// The logo is drawn above the grey strip only when it is the expected picture.
TEST_F(EditorWindow, TheBackgroundShowsTheLogoOnlyWhenItIsTheExpectedOne) {
  const std::string Shipped =
      (std::filesystem::path(TELVO_EXAMPLES).parent_path() / "notewell" / "ui" / TClientArea::LogoFileName).string();
  const std::string Logo = Dir / TClientArea::LogoFileName;
  std::filesystem::copy_file(Shipped, Logo);
  Main->ClientArea()->LogoFile = Logo;
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  const auto Pixel = [this](int X, int FromBottom) {
    QWidget* V = Main->ClientArea()->viewport();
    const QImage Shot = V->grab().toImage();
    const int T = Main->findChild<QToolBar*>(QStringLiteral("ToolBar"))->height();
    return QColor(Shot.pixel(X, V->height() - T - FromBottom));
  };
  // The logo's bar at 10, 10 from its top left is white; its picture is 40 pixels high.
  EXPECT_EQ(Pixel(10, 40 - 10), QColor(255, 255, 255));
  // Another picture under that name: the strip stays plain grey.
  {
    std::string Bytes = ReadTextFile(Logo);
    Bytes.back() ^= 1;
    WriteTextFile(Logo, Bytes);
  }
  Main->ClientArea()->viewport()->update();
  EXPECT_EQ(Pixel(10, 40 - 10) == QColor(255, 255, 255), false);
  EXPECT_EQ(Pixel(10, 0), QColor(105, 105, 105));
}

TEST_F(EditorWindow, TheAboutBoxLinksToTheWebSite) {
  struct TAddress {
    ~TAddress() { SetWebAddress(TWebPage::WebSite, ""); }
  } Restore;
  for (const std::string Url : {"https://example.org/telvo", ""}) {
    SetWebAddress(TWebPage::WebSite, Url);
    bool Checked = false;
    Main->RunDialog = [&](QDialog& D) {
      auto* About = dynamic_cast<TMdiAbout*>(&D);
      EXPECT_NE(About, nullptr);
      if (!About) return 0;
      D.show();
      EXPECT_EQ(About->WebSiteLink->isVisible(), !Url.empty()) << Url;
      EXPECT_TRUE(About->WebSiteLink->openExternalLinks());
      if (!Url.empty()) {
        EXPECT_TRUE(About->WebSiteLink->text().contains(QStringLiteral("href=\"") + QString::fromStdString(Url)));
      }
      Checked = true;
      return 0;
    };
    Trigger("About ...");
    EXPECT_TRUE(Checked);
  }
}

namespace {

// The File menu's item of a recent file: the entry whose text holds the file's name.
QAction* RecentItem(TMDIMain& Main, const std::string& Name) {
  for (QAction* A : Main.RecentFiles().MenuItems())
    if (!A->isSeparator() && A->text().contains(QString::fromStdString(Name))) return A;
  return nullptr;
}

}  // namespace

// Recent files: entries whose file is gone are left out at start, a click on an entry opens the
// file or focuses its child, "Clear most recently used files" empties the list, and the list is
// kept on closing. Dropped files open (or are focused) without entering the list.
TEST_F(EditorWindow, RecentAndDroppedFilesOpenOrFocusTheirChild) {
  const std::string Gone = Dir / "Gone.Par";
  std::filesystem::create_directories(std::filesystem::path(TMDIMain::RecentFilesPath()).parent_path());
  WriteTextFile(TMDIMain::RecentFilesPath(), Gone + "\n" + File + "\n");
  TMDIMain Second(Array.get());
  EXPECT_EQ(Second.RecentFiles().Files(), std::vector<std::string>{File});
  EXPECT_EQ(RecentItem(Second, "Gone.Par"), nullptr);
  QAction* Entry = RecentItem(Second, File);
  ASSERT_NE(Entry, nullptr);
  Entry->trigger();
  ASSERT_EQ(Second.EditorChildren().size(), 1u);
  EXPECT_EQ(Second.ActiveEditorChild()->FileName(), File);
  RecentItem(Second, File)->trigger();
  EXPECT_EQ(Second.EditorChildren().size(), 1u) << "the open file is focused, not opened again";

  // A drop of two files: the open one is focused, the other opens; neither enters the list.
  const std::string Other = Dir / "Other.Sur";
  WriteTextFile(Other, "1 2 3\r\n");
  QMimeData Data;
  Data.setUrls({QUrl::fromLocalFile(QString::fromStdString(File)), QUrl::fromLocalFile(QString::fromStdString(Other))});
  QDragEnterEvent Enter(QPoint(50, 50), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Second, &Enter);
  EXPECT_TRUE(Enter.isAccepted());
  QDropEvent Drop(QPointF(50, 50), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&Second, &Drop);
  ASSERT_EQ(Second.EditorChildren().size(), 2u);
  EXPECT_EQ(Second.ActiveEditorChild()->FileName(), Other);
  EXPECT_EQ(Second.RecentFiles().Files(), std::vector<std::string>{File});

  // Cleared and kept so.
  bool Cleared = false;
  for (QAction* A : Second.findChildren<QAction*>())
    if (A->text() == QStringLiteral("Clear most recently used files")) {
      A->trigger();
      Cleared = true;
    }
  ASSERT_TRUE(Cleared);
  EXPECT_EQ(Second.RecentFiles().Count(), 0);
  EXPECT_EQ(RecentItem(Second, File), nullptr);
  for (TEditorForm* C : Second.EditorChildren()) C->CloseWithoutQuestion = true;
  EXPECT_TRUE(Second.close());
  EXPECT_EQ(ReadTextFile(TMDIMain::RecentFilesPath()), "");
}

// The pointer on a tool-bar button shows the command's hint in the fourth status panel; the
// running search in the status bar is not covered by it.
TEST_F(EditorWindow, AToolBarButtonsHintShowsInTheHintPanel) {
  Main->show();
  Main->OpenFileAtPosition(File, "", 1, "", "");
  auto* Bar = Main->findChild<QToolBar*>(QStringLiteral("ToolBar"));
  ASSERT_NE(Bar, nullptr);
  QAction* Reload = Main->findChild<QAction*>(QStringLiteral("SaveAndReloadAction"));
  ASSERT_NE(Reload, nullptr);
  QWidget* Button = Bar->widgetForAction(Reload);
  ASSERT_NE(Button, nullptr);
  // The pointer comes onto the button and leaves it again.
  const QPointF At = Button->rect().center();
  QEnterEvent Onto(At, At, Button->mapToGlobal(At));
  QApplication::sendEvent(Button, &Onto);
  EXPECT_EQ(Main->StatusPanelText(3), QStringLiteral("Save and reload in Telvo"));
  QEvent Off(QEvent::Leave);
  QApplication::sendEvent(Button, &Off);
  EXPECT_EQ(Main->StatusPanelText(3), QString());
  // A running incremental search keeps its line while the pointer passes over the tool bar.
  Main->findChild<QAction*>(QStringLiteral("IncrementalSearchAction"))->trigger();
  QTest::keyClicks(Main->ActiveEditorChild()->Editor, "Pt");
  ASSERT_EQ(Main->StatusMessage(), QStringLiteral("Search for: Pt"));
  QApplication::sendEvent(Button, &Onto);
  EXPECT_EQ(Main->StatusMessage(), QStringLiteral("Search for: Pt"));
  EXPECT_EQ(Main->StatusPanelText(3), QStringLiteral("Save and reload in Telvo"));
}

// The editor's pop-up menu sets and finds bookmarks; it ticks the bookmarks that are set.
TEST_F(EditorWindow, BookmarksFromTheEditorsPopupMenu) {
  Main->show();
  Main->OpenFileAtPosition(File, "", 1, "", "");
  TEditorForm* C = Main->ActiveEditorChild();
  ASSERT_NE(C, nullptr);
  // Opens the pop-up menu as a right click does and runs Check on it before picking Item of Submenu.
  const auto Popup = [C](const char* Submenu, const char* Item, const std::function<void(QMenu*)>& Check) {
    bool Picked = false;
    QTimer::singleShot(0, [&] {
      auto* Menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(Menu, nullptr);
      for (QAction* A : Menu->actions())
        if (A->menu() && A->text() == QString::fromUtf8(Submenu)) {
          Check(A->menu());
          for (QAction* B : A->menu()->actions())
            if (B->text() == QString::fromUtf8(Item)) {
              B->trigger();
              Picked = true;
            }
        }
      Menu->close();
    });
    const QPoint At(60, 10);
    QContextMenuEvent Right(QContextMenuEvent::Mouse, At, C->Editor->viewport()->mapToGlobal(At));
    QApplication::sendEvent(C->Editor->viewport(), &Right);
    EXPECT_TRUE(Picked) << Submenu << " > " << Item;
  };
  const auto Ticked = [](QMenu* M, const char* Item) {
    for (QAction* A : M->actions())
      if (A->text() == QString::fromUtf8(Item)) return A->isChecked();
    return false;
  };
  C->SetCaret(4, 0);
  Popup("Toggle bookmarks", "Bookmark 3", [&](QMenu* M) { EXPECT_FALSE(Ticked(M, "Bookmark 3")); });
  EXPECT_EQ(C->BookmarkLine(3), 4);
  // The pointer resting on the bookmark's picture in the gutter shows its hint; elsewhere none.
  const auto HintAt = [C](int Line, int X) {
    QsciScintilla* E = C->Editor;
    const long Start = E->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(Line));
    const int Y = static_cast<int>(E->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, Start)) +
                  E->textHeight(Line) / 2;
    const QPoint At(X, Y);
    QHelpEvent Rest(QEvent::ToolTip, At, E->viewport()->mapToGlobal(At));
    QApplication::sendEvent(E->viewport(), &Rest);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(HintAt(4, 45), QStringLiteral("Bookmark 3"));
  HintAt(5, 45);
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000)) << "no hint without a bookmark";
  C->SetCaret(9, 2);
  Popup("Goto bookmarks", "Bookmark 3", [&](QMenu* M) {
    EXPECT_TRUE(Ticked(M, "Bookmark 3"));
    EXPECT_FALSE(Ticked(M, "Bookmark 4"));
  });
  EXPECT_EQ(C->GetCaretLineAndColumn().first, 4);
  Popup("Toggle bookmarks", "Bookmark 3", [&](QMenu* M) { EXPECT_TRUE(Ticked(M, "Bookmark 3")); });
  EXPECT_EQ(C->BookmarkLine(3), -1);
}

// Choosing another type in the save dialog changes the proposed name's extension; "All files"
// takes it away.
TEST_F(EditorWindow, TheSaveDialogsTypeChangesTheProposedExtension) {
  Main->show();
  Main->OpenFileAtPosition(File, "", 1, "", "");
  std::vector<QString> Proposed;
  QString FirstFilter;
  QTimer::singleShot(0, [&] {
    auto* Dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(Dialog, nullptr);
    FirstFilter = Dialog->selectedNameFilter();
    auto* Types = Dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    auto* Name = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(Types, nullptr);
    ASSERT_NE(Name, nullptr);
    Types->setFocus();
    for (const int Key : {int(Qt::Key_End), int(Qt::Key_Up)}) {
      QTest::keyClick(Types, static_cast<Qt::Key>(Key));
      Proposed.push_back(Name->text());
    }
    QTest::keyClick(Dialog, Qt::Key_Escape);
  });
  Trigger("S&ave as ...");
  EXPECT_EQ(FirstFilter, QStringLiteral("Parametric files (*.Par)"));
  EXPECT_EQ(Proposed, (std::vector<QString>{QStringLiteral("Hall"), QStringLiteral("Hall.txt")}));
  EXPECT_EQ(Main->ActiveEditorChild()->FileName(), File) << "cancelled: nothing saved";
}

// "&Save" is enabled only while the active child's text is modified; "S&ave as ..." always.
TEST_F(EditorWindow, SaveIsEnabledOnlyForAModifiedChild) {
  Main->show();
  Main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
  const auto Command = [this](const char* Caption) -> QAction* {
    for (QAction* Menu : Main->menuBar()->actions())
      if (Menu->menu())
        for (QAction* A : Menu->menu()->actions())
          if (A->text() == QString::fromUtf8(Caption)) return A;
    return nullptr;
  };
  QAction* Save = Command("&Save");
  QAction* SaveAs = Command("S&ave as ...");
  ASSERT_NE(Save, nullptr);
  ASSERT_NE(SaveAs, nullptr);
  EXPECT_FALSE(Save->isEnabled()) << "no child";
  EXPECT_TRUE(SaveAs->isEnabled());
  Main->OpenFileAtPosition(File, "", 1, "", "");
  TEditorForm* C = Main->ActiveEditorChild();
  ASSERT_NE(C, nullptr);
  EXPECT_FALSE(Save->isEnabled()) << "unchanged";
  C->Editor->setFocus();
  QTest::keyClicks(C->Editor, "X");
  EXPECT_TRUE(Save->isEnabled());
  QTest::keyClick(C->Editor, Qt::Key_S, Qt::ControlModifier);
  EXPECT_FALSE(Save->isEnabled()) << "saved";
  EXPECT_TRUE(SaveAs->isEnabled());
  std::string Text, Error;
  ASSERT_TRUE(ReadEditorFile(File, Text, Error)) << Error;
  EXPECT_EQ(Text.substr(0, 4), "XPt ");
}

// "Array selected block" from the Keyword menu with the array dialog as the user fills it: closing
// the dialog in any way goes on with the values shown, and the dialog keeps them for the next use.
TEST_F(EditorWindow, TheArrayDialogKeepsItsValuesAndAnyCloseGoesOn) {
  WriteTextFile(File, "Pt 1 0 0 0\r\nSurf 1\r\n");
  Main->show();
  Main->OpenFileAtPosition(File, "", 1, "", "");
  TEditorForm* C = Main->ActiveEditorChild();
  ASSERT_NE(C, nullptr);
  const auto Fill = [](QAbstractSpinBox* Box, const char* Text) {
    Box->setFocus();
    Box->selectAll();
    QTest::keyClicks(Box, Text);
  };
  int ShownXCount = 0;
  QTimer::singleShot(0, [&] {
    auto* D = qobject_cast<TArrayDialogForm*>(QApplication::activeModalWidget());
    ASSERT_NE(D, nullptr);
    EXPECT_EQ(D->windowTitle(), QStringLiteral("Array dialog"));
    ShownXCount = D->XCountAdvSpinEdit->value();
    Fill(D->XCountAdvSpinEdit, "2");
    Fill(D->XDistanceAdvSpinEdit, "2.5");
    QTest::keyClick(D, Qt::Key_Escape);
  });
  C->Editor->setSelection(0, 2, 0, 5);
  Trigger("Array selected block");
  EXPECT_EQ(ShownXCount, 5);
  EXPECT_EQ(EditorText(C),
            "for CntX\t0\t1\r\n\tMTranslate\tCntX*2.5\t0\t0\r\n\tPt 1 0 0 0\r\n\tNumbOffSet\tAuto\r\n"
            "\tMPop\r\nEnd\r\nSurf 1\r\n");

  C->Editor->undo();
  QTimer::singleShot(0, [&] {
    auto* D = qobject_cast<TArrayDialogForm*>(QApplication::activeModalWidget());
    ASSERT_NE(D, nullptr);
    ShownXCount = D->XCountAdvSpinEdit->value();
    Fill(D->ZCountAdvSpinEdit, "3");
    for (QPushButton* B : D->findChildren<QPushButton*>())
      if (B->text() == QStringLiteral("OK")) QTest::mouseClick(B, Qt::LeftButton);
  });
  C->Editor->setSelection(1, 0, 1, 2);
  Trigger("Array selected block");
  EXPECT_EQ(ShownXCount, 2) << "the values of the last use";
  EXPECT_EQ(EditorText(C),
            "Pt 1 0 0 0\r\nfor CntX\t0\t1\r\n\tfor CntZ\t0\t2\r\n\t\tMTranslate\tCntX*2.5\t0\tCntZ*5\t\r\n"
            "\t\tSurf 1\r\n\t\tNumbOffSet\tAuto\r\n\t\tMPop\r\n\tEnd\r\nEnd\r\n");
}

// The tool bar's "New Parametric file" with its template dialog as the user ticks it.
TEST_F(EditorWindow, TheNewParametricFileButtonAsksWhichItemsToInclude) {
  Main->show();
  auto* Bar = Main->findChild<QToolBar*>(QStringLiteral("ToolBar"));
  ASSERT_NE(Bar, nullptr);
  QAction* NewPar = Main->findChild<QAction*>(QStringLiteral("NewParFileAction"));
  ASSERT_NE(NewPar, nullptr);
  std::vector<std::string> Captions;
  bool AnyTicked = true;
  int Width = 0;
  QString Title;
  QTimer::singleShot(0, [&] {
    auto* D = qobject_cast<TSelectionsForm*>(QApplication::activeModalWidget());
    ASSERT_NE(D, nullptr);
    Title = D->windowTitle();
    Width = D->width();
    AnyTicked = D->AnySelected();
    for (QCheckBox* B : D->CheckBoxArray) Captions.push_back(B->text().toStdString());
    for (QCheckBox* B : D->CheckBoxArray)
      if (B->text() == QStringLiteral("Default layers") || B->text() == QStringLiteral("NumbOffSet"))
        QTest::mouseClick(B, Qt::LeftButton, {}, QPoint(4, B->height() / 2));
    QTest::mouseClick(D->BitBtn3, Qt::LeftButton);
  });
  QTest::mouseClick(Bar->widgetForAction(NewPar), Qt::LeftButton);
  EXPECT_EQ(Title, QStringLiteral("Template: Items to include in the .par file."));
  EXPECT_GE(Width, 500);
  EXPECT_FALSE(AnyTicked) << "all boxes clear at first";
  EXPECT_EQ(Captions, (std::vector<std::string>{"Default layers", "NumbOffSet", "MReset", "MTranslate", "Unit",
                                                "CoordSys"}));
  TEditorForm* C = Main->ActiveEditorChild();
  ASSERT_NE(C, nullptr);
  EXPECT_EQ(C->windowTitle(), QStringLiteral("NONAME1.Par"));
  const std::string Text = EditorText(C);
  EXPECT_NE(Text.find("BlockBegin\t\r\nNumbOffSet\t140000\r\nLayer\t\"#15\"\tCream\r\n\r\nBlockEnd\t\r\n###\r\n"),
            std::string::npos)
      << Text;
  EXPECT_EQ(Text.find("MReset"), std::string::npos);
  EXPECT_EQ(C->GetCaretLineAndColumn(), std::make_pair(1, 0));
}

// Closing a changed child asks to save it: Cancel keeps it, No closes it unsaved, Yes goes through
// Save as. The last-error command says when Telvo reported none.
TEST_F(EditorWindow, ClosingAChangedChildAsksAndTheLastErrorCommandSaysWhenThereIsNone) {
  TMessageRecorder::Scope Rec;
  Trigger("Show last error reported by Telvo");
  EXPECT_EQ(Main->StatusPanelText(3), QStringLiteral("No errors reported from Telvo."));

  const std::string Original = ReadTextFile(File);
  std::vector<std::string> Proposed;
  Main->AskSaveFileName = [&](const std::string& Name, int) -> std::optional<std::string> {
    Proposed.push_back(Name);
    return Dir / "Copy.Par";
  };
  for (const int Answer : {mrCancel, mrNo, mrYes}) {
    SCOPED_TRACE(Answer);
    Main->OpenFileAtPosition(File, "", 1, "", "");
    TEditorForm* C = Main->ActiveEditorChild();
    ASSERT_NE(C, nullptr);
    QTest::keyClicks(C->Editor, "X");
    Rec->Messages.clear();
    Rec->Answers = {Answer};
    QPointer<QWidget> Sub = C->parentWidget();
    Sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Rec->Texts(), std::vector<std::string>{File + " has changed, do you wish to save?"});
    EXPECT_EQ(Sub.isNull(), Answer != mrCancel);
    if (Answer == mrCancel) {
      C->CloseWithoutQuestion = true;
      Sub->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  EXPECT_EQ(ReadTextFile(File), Original) << "No and Cancel save nothing; Yes saves as";
  ASSERT_EQ(Proposed, std::vector<std::string>{File});
  std::string Text, Error;
  ASSERT_TRUE(ReadEditorFile(Dir / "Copy.Par", Text, Error)) << Error;
  EXPECT_EQ(Text.substr(0, 4), "XPt ");
}

namespace {

// What the editor shows for a text styled whole: the rules' styles, the first words of the bounds
// of the innermost closed For range around the caret's line in the current block's style, and the
// fold levels of the ranges.
struct TWholeColouring {
  std::vector<int> Styles;
  std::vector<int> Levels;
};

TWholeColouring WholeColouring(const std::string& Text, int CaretLine) {
  const TLexerDefinition& D = BuiltInParDefinition();
  TWholeColouring W{TRuleStyler(D).Styles(Text), {}};
  std::vector<std::size_t> Starts{0};
  for (std::size_t I = 0; I < Text.size(); ++I)
    if (Text[I] == '\n') Starts.push_back(I + 1);
  int First = -1, Last = -1;
  for (const TTextRange& R : TextRanges(D, Text))
    if (D.Ranges[static_cast<std::size_t>(R.Rule)].Style == "Current block" && R.Last >= 0 && R.First <= CaretLine &&
        CaretLine <= R.Last) {
      First = R.First;
      Last = R.Last;
    }
  for (int L : {First, Last}) {
    if (L < 0) continue;
    std::size_t B = Starts[static_cast<std::size_t>(L)];
    while (B < Text.size() && (Text[B] == ' ' || Text[B] == '\t')) ++B;
    for (; B < Text.size() && !std::isspace(static_cast<unsigned char>(Text[B])); ++B)
      W.Styles[B] = static_cast<int>(TParStyle::CurrentBlock);
  }
  std::vector<bool> Open;
  int Depth = 0;
  for (std::size_t L = 0; L < Starts.size(); ++L) {
    const std::size_t E = L + 1 < Starts.size() ? Starts[L + 1] - 1 : Text.size();
    const int Change = LineRangeChange(D, std::string_view(Text).substr(Starts[L], E - Starts[L]), Open).Change;
    W.Levels.push_back((QsciScintillaBase::SC_FOLDLEVELBASE + Depth) | (Change > 0 ? QsciScintillaBase::SC_FOLDLEVELHEADERFLAG : 0));
    Depth = std::max(0, Depth + Change);
  }
  return W;
}

TWholeColouring ShownColouring(QsciScintilla* E) {
  TWholeColouring W;
  const long Length = E->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
  for (long P = 0; P < Length; ++P)
    W.Styles.push_back(static_cast<int>(E->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(P))));
  for (int L = 0; L < E->lines(); ++L)
    W.Levels.push_back(static_cast<int>(E->SendScintilla(QsciScintillaBase::SCI_GETFOLDLEVEL, static_cast<unsigned long>(L)) &
                                        (QsciScintillaBase::SC_FOLDLEVELNUMBERMASK | QsciScintillaBase::SC_FOLDLEVELHEADERFLAG)));
  return W;
}

}  // namespace

TEST_F(EditorWindow, TypingRestylesTheShippedRoomsAsAWholeRestyleWould) {
  Main->show();
  const auto Compare = [&](TEditorForm* C, const std::string& What) {
    QsciScintilla* E = C->Editor;
    int Line = 0, Index = 0;
    E->getCursorPosition(&Line, &Index);
    const std::string Text = EditorText(C);
    const TWholeColouring Expected = WholeColouring(Text, Line);
    // The caret's line is reported as the control repaints.
    (void)QTest::qWaitFor([&] { return ShownColouring(E).Styles == Expected.Styles; }, 2000);
    const TWholeColouring Shown = ShownColouring(E);
    ASSERT_EQ(Shown.Styles.size(), Expected.Styles.size());
    const auto Differs = std::mismatch(Shown.Styles.begin(), Shown.Styles.end(), Expected.Styles.begin());
    ASSERT_TRUE(Differs.first == Shown.Styles.end())
        << What << ": first difference at byte " << (Differs.first - Shown.Styles.begin()) << ": "
        << Text.substr(static_cast<std::size_t>(Differs.first - Shown.Styles.begin()), 40);
    EXPECT_EQ(Shown.Levels, Expected.Levels) << What;
  };

  // The bounds of the For range around the caret, and no longer once a line above has moved them
  // and the caret has left.
  WriteTextFile(File, "Unit m\r\nfor i 1 3\r\n Pt i 0 0 0\r\nend\r\nBox 1\r\n");
  Main->OpenFileAtPosition(File, "", 1, "", "");
  TEditorForm* Small = Main->ActiveEditorChild();
  ASSERT_NE(Small, nullptr);
  Small->Editor->setFocus();
  Small->Editor->setCursorPosition(2, 2);
  Compare(Small, "caret in the range");
  Small->Editor->setCursorPosition(0, 0);
  QTest::keyClick(Small->Editor, Qt::Key_Return);
  Compare(Small, "line above the range");
  // The caret on the range's first line; lines put in and taken out before it, the caret staying
  // in the range: the bounds move with their lines.
  QTest::keyClick(Small->Editor, Qt::Key_Down);
  Compare(Small, "caret on the range's first line");
  QTest::keyClick(Small->Editor, Qt::Key_Return);
  Compare(Small, "line put in above the range, the caret in it");
  QTest::keyClick(Small->Editor, Qt::Key_Backspace);
  Compare(Small, "line taken out above the range, the caret in it");
  QTest::keyClick(Small->Editor, Qt::Key_Up);
  Compare(Small, "caret gone up out of the range");
  Small->CloseWithoutQuestion = true;
  Small->close();

  std::vector<std::filesystem::path> Rooms;
  for (const auto& F : std::filesystem::directory_iterator(TELVO_EXAMPLES))
    if (F.path().extension() == ".Par") Rooms.push_back(F.path());
  std::sort(Rooms.begin(), Rooms.end());
  ASSERT_GE(Rooms.size(), 7u);
  // Keys as a user types them, each at its place in the text (a part of its length).
  const struct {
    double Where;
    const char* Typed;  // "\b" a backspace, "\x7f" a delete, "\n" a line break
  } Edits[] = {{0.5, "{"}, {0.1, "x1"}, {0.8, "}"}, {0.3, ";"}, {0.3, "\b\b"}, {0.6, "\nfor i 1 2\n"},
               {0.2, "\x7f\x7f\x7f"}, {0.9, " // "}, {0.05, "\n\n  /"}, {0.7, "###\n"}, {0.45, "\b"}};
  for (const auto& Room : Rooms) {
    const std::filesystem::path Copy = Dir / Room.filename();
    std::filesystem::copy_file(Room, Copy);
    Main->OpenFileAtPosition(Copy.string(), "", 1, "", "");
    TEditorForm* C = Main->ActiveEditorChild();
    ASSERT_NE(C, nullptr) << Room;
    QsciScintilla* E = C->Editor;
    E->setFocus();
    E->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    for (const auto& Edit : Edits) {
      const long Length = E->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
      E->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(Edit.Where * static_cast<double>(Length)));
      for (const char* K = Edit.Typed; *K; ++K) {
        if (*K == '\b')
          QTest::keyClick(E, Qt::Key_Backspace);
        else if (*K == '\x7f')
          QTest::keyClick(E, Qt::Key_Delete);
        else if (*K == '\n')
          QTest::keyClick(E, Qt::Key_Return);
        else
          QTest::keyClicks(E, QString(QChar(*K)));
      }
      // Styled as the control asks: first as far as the screen shows, later the rest.
      const long Styled = E->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
      const long Shown = E->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) / 2;
      E->SendScintilla(QsciScintillaBase::SCI_COLOURISE, static_cast<unsigned long>(Styled), std::max(Styled, Shown));
      QApplication::processEvents();
      const long Rest = E->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
      E->SendScintilla(QsciScintillaBase::SCI_COLOURISE, static_cast<unsigned long>(Rest), -1L);
      Compare(C, Room.filename().string() + " after \"" + Edit.Typed + "\"");
    }
    C->CloseWithoutQuestion = true;
    C->close();
  }
}
