#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>
#include <QDockWidget>
#include <QMdiSubWindow>
#include <QTreeWidget>

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciscintilla.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/MessageDlg.h"
#include "notewell/ParLexer.h"
#include "notewell/ui/EditingDialogs.h"
#include "notewell/ui/EditorDialogs.h"
#include "notewell/ui/EditorForm.h"
#include "notewell/ui/LexerDialogs.h"
#include "notewell/ui/MDIMain.h"
#include "shell/tests/ShellTestSupport.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using namespace telvo::notewell;
using telvo::testing::ReadTextFile;
using telvo::testing::TTempFolder;
using telvo::testing::WriteTextFile;

namespace {

// The main window on a settings folder of its own, shown, so that its tool bar can be clicked.
class EditingWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    telvo::testing::EnsureApplication();
    // The settings files go to the test's own folder (after the application has set its own).
    Data.emplace("XDG_DATA_HOME", Dir.Path());
    Array = std::make_unique<TArrayDialogForm>();
    MakeWindow();
  }
  void TearDown() override { CloseWindow(); }

  void MakeWindow() {
    Main = std::make_unique<TMDIMain>(Array.get());
    Main->Launcher = [](const std::vector<std::string>&) { return true; };
    Main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Main.get()));
  }
  void CloseWindow() {
    if (!Main) return;
    // The texts typed here are not to be saved: the window closes without asking.
    for (TEditorForm* C : Main->EditorChildren()) {
      C->CloseWithoutQuestion = true;
      C->Editor->setModified(false);
    }
    EXPECT_TRUE(Main->close());
    Main.reset();
  }

  QsciScintilla* Open(const std::string& Name, const std::string& Text) {
    WriteTextFile(Dir / Name, Text);
    Main->OpenFileAtPosition(Dir / Name, "", 1, "", "");
    TEditorForm* C = Main->ActiveEditorChild();
    EXPECT_NE(C, nullptr);
    return C ? C->Editor : nullptr;
  }
  static std::string TextOf(QsciScintilla* E) { return E->text().toStdString(); }

  // A click on the tool bar's button of a command.
  void ClickToolButton(const char* ActionName) {
    auto* A = Main->findChild<QAction*>(QString::fromLatin1(ActionName));
    ASSERT_NE(A, nullptr) << ActionName;
    auto* Bar = Main->findChild<QToolBar*>(QStringLiteral("ToolBar"));
    auto* Button = qobject_cast<QToolButton*>(Bar->widgetForAction(A));
    ASSERT_NE(Button, nullptr) << ActionName;
    EXPECT_FALSE(A->icon().isNull()) << ActionName;
    QTest::mouseClick(Button, Qt::LeftButton);
  }
  // A menu command by its caption.
  void Choose(const char* Caption) {
    for (QAction* A : Main->findChildren<QAction*>())
      if (A->text() == QString::fromUtf8(Caption)) {
        A->trigger();
        return;
      }
    FAIL() << "no command " << Caption;
  }
  // The dialog, shown as the user sees it (modeless here, so that the test can drive it).
  template <typename T>
  static T* As(QDialog& D) {
    auto* Dialog = dynamic_cast<T*>(&D);
    EXPECT_NE(Dialog, nullptr);
    D.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&D));
    return Dialog;
  }
  // A click on a check box or a choice: on its box, at the left, as a user clicks it.
  static void Tick(QAbstractButton* B) {
    QTest::mouseClick(B, Qt::LeftButton, {}, QPoint(6, B->height() / 2));
  }
  // A cell of a table edited as the user does: its editor opened, the text typed, Return.
  static void EditCell(QTableWidget* T, int Row, int Column, const QString& Text, bool Append) {
    T->setCurrentCell(Row, Column);
    T->editItem(T->item(Row, Column));
    auto* Edit = T->findChild<QLineEdit*>();
    ASSERT_NE(Edit, nullptr);
    if (Append)
      Edit->end(false);
    else
      Edit->selectAll();
    QTest::keyClicks(Edit, Text);
    QTest::keyClick(Edit, Qt::Key_Return);
  }
  static int StyleAt(QsciScintilla* E, int Position) {
    return static_cast<int>(E->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, static_cast<unsigned long>(Position)));
  }
  static void ClickOk(QDialog& D) {
    QTest::mouseClick(D.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
  }

  TTempFolder Dir{"notewell-editing"};
  std::optional<telvo::testing::TEnvScope> Data;
  std::unique_ptr<TArrayDialogForm> Array;
  std::unique_ptr<TMDIMain> Main;
};

}  // namespace

TEST_F(EditingWindow, ReplaceWithTheFindDialogsOptions) {
  const std::string Original = "Pt 1\r\npt 2\r\nPtCounter 3\r\n";
  QsciScintilla* E = Open("Hall.Par", Original);
  ASSERT_NE(E, nullptr);
  E->setCursorPosition(1, 0);
  // Whole words, any case, over the entire text although the caret is on the second line.
  Main->RunDialog = [](QDialog& D) {
    auto* R = As<TFindReplaceDialog>(D);
    QTest::keyClicks(R->FindEdit, "pt");
    QTest::keyClicks(R->ReplaceEdit, "MPt");
    Tick(R->WholeWordsBox);
    Tick(R->EntireScopeButton);
    QTest::mouseClick(R->ReplaceAllButton, Qt::LeftButton);
    return D.result();
  };
  {
    telvo::TMessageRecorder::Scope Rec;
    ClickToolButton("actReplace");
    EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"2 occurrences replaced."});
  }
  EXPECT_EQ(TextOf(E), "MPt 1\r\nMPt 2\r\nPtCounter 3\r\n");
  // All of it is one undo step.
  E->undo();
  EXPECT_EQ(TextOf(E), Original);

  // One at a time from the caret, with case: the dialog keeps the last texts and options.
  E->setCursorPosition(0, 1);
  Main->RunDialog = [](QDialog& D) {
    auto* R = As<TFindReplaceDialog>(D);
    EXPECT_EQ(R->FindEdit->text(), QStringLiteral("pt"));
    EXPECT_TRUE(R->WholeWordsBox->isChecked());
    R->FindEdit->setText(QStringLiteral("Pt"));
    Tick(R->WholeWordsBox);
    Tick(R->CaseSensitiveBox);
    Tick(R->FromCursorButton);
    QTest::mouseClick(R->ReplaceButton, Qt::LeftButton);
    return D.result();
  };
  Choose("&Replace ...");
  EXPECT_EQ(TextOf(E), "Pt 1\r\npt 2\r\nMPtCounter 3\r\n");
  EXPECT_EQ(E->selectedText(), QStringLiteral("MPt"));

  // Search Again (F3) goes on with the same options, from the top after a move of the caret.
  E->setCursorPosition(0, 0);
  Main->activateWindow();
  E->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
  QTest::keyClick(E, Qt::Key_F3);
  int Line = 0, Index = 0;
  E->getCursorPosition(&Line, &Index);
  EXPECT_EQ(E->selectedText(), QStringLiteral("Pt"));
  EXPECT_EQ(Line, 0);

  // Nothing found: said so, nothing changed.
  telvo::TMessageRecorder::Scope Rec;
  Main->RunDialog = [](QDialog& D) {
    auto* R = As<TFindReplaceDialog>(D);
    R->FindEdit->setText(QStringLiteral("Surf"));
    QTest::mouseClick(R->ReplaceAllButton, Qt::LeftButton);
    return D.result();
  };
  Choose("&Replace ...");
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Search string 'Surf' not found"});
  EXPECT_EQ(TextOf(E), "Pt 1\r\npt 2\r\nMPtCounter 3\r\n");

  // Find with a regular expression, backward from the end.
  E->setCursorPosition(3, 0);
  Main->RunDialog = [](QDialog& D) {
    auto* R = As<TFindReplaceDialog>(D);
    EXPECT_EQ(R->ReplaceEdit, nullptr);
    R->FindEdit->setText(QStringLiteral("^p\\w"));
    Tick(R->CaseSensitiveBox);  // off again
    Tick(R->RegularExpressionBox);
    Tick(R->BackwardButton);
    QTest::mouseClick(R->OkButton, Qt::LeftButton);
    return D.result();
  };
  ClickToolButton("actFind");
  E->getCursorPosition(&Line, &Index);
  EXPECT_EQ(E->selectedText(), QStringLiteral("pt"));
  EXPECT_EQ(Line, 1);
}

TEST_F(EditingWindow, IndentAndUnindentTheSelectedLines) {
  const std::string Original = "Pt 1\r\nPt 2\r\nPt 3\r\n";
  QsciScintilla* E = Open("Hall.Par", Original);
  ASSERT_NE(E, nullptr);
  // A selection that ends at the start of the third line leaves that line alone.
  E->setSelection(0, 2, 2, 0);
  ClickToolButton("actIndent");
  EXPECT_EQ(TextOf(E), "\tPt 1\r\n\tPt 2\r\nPt 3\r\n");
  ClickToolButton("actIndent");
  EXPECT_EQ(TextOf(E), "\t\tPt 1\r\n\t\tPt 2\r\nPt 3\r\n");
  ClickToolButton("actUnindent");
  ClickToolButton("actUnindent");
  EXPECT_EQ(TextOf(E), Original);
  // Without a selection: the caret line.
  E->setCursorPosition(2, 1);
  ClickToolButton("actIndent");
  EXPECT_EQ(TextOf(E), "Pt 1\r\nPt 2\r\n\tPt 3\r\n");
  ClickToolButton("actUnindent");
  ClickToolButton("actUnindent");  // nothing left to take away
  EXPECT_EQ(TextOf(E), Original);
}

TEST_F(EditingWindow, WordWrapAndNonPrintedCharactersPerChild) {
  QsciScintilla* First = Open("A.Par", "Pt 1\r\n");
  QsciScintilla* Second = Open("B.Par", "Pt 2\r\n");
  ASSERT_NE(Second, nullptr);
  auto* Wrap = Main->findChild<QAction*>(QStringLiteral("actWordWrap"));
  auto* NonPrinted = Main->findChild<QAction*>(QStringLiteral("actShowNonPrinted"));
  ClickToolButton("actWordWrap");
  ClickToolButton("actShowNonPrinted");
  EXPECT_EQ(Second->wrapMode(), QsciScintilla::WrapWord);
  EXPECT_EQ(Second->whitespaceVisibility(), QsciScintilla::WsVisible);
  EXPECT_TRUE(Second->eolVisibility());
  EXPECT_TRUE(Wrap->isChecked());
  EXPECT_TRUE(NonPrinted->isChecked());
  EXPECT_EQ(First->wrapMode(), QsciScintilla::WrapNone);
  // The buttons show the state of the active child.
  Main->FocusChild(Dir / "A.Par");
  EXPECT_FALSE(Wrap->isChecked());
  EXPECT_FALSE(NonPrinted->isChecked());
  Main->FocusChild(Dir / "B.Par");
  EXPECT_TRUE(Wrap->isChecked());
  ClickToolButton("actWordWrap");
  ClickToolButton("actShowNonPrinted");
  EXPECT_EQ(Second->wrapMode(), QsciScintilla::WrapNone);
  EXPECT_EQ(Second->whitespaceVisibility(), QsciScintilla::WsInvisible);
  EXPECT_FALSE(Second->eolVisibility());
}

TEST_F(EditingWindow, AutoReplaceAsTheUserTypesAndItsListIsKept) {
  QsciScintilla* E = Open("Notes.txt", "");
  ASSERT_NE(E, nullptr);
  E->setFocus();
  QTest::keyClicks(E, "thsi is bad;ad,gte");
  QTest::keyClick(E, Qt::Key_Return);
  EXPECT_EQ(TextOf(E), "this is bad;add,get\r\n");
  // The caret stays behind what was typed.
  int Line = 0, Index = 0;
  E->getCursorPosition(&Line, &Index);
  EXPECT_EQ(Line, 1);
  // An abbreviation still being typed is left alone.
  QTest::keyClicks(E, "gte");
  EXPECT_EQ(TextOf(E), "this is bad;add,get\r\ngte");

  // The list's dialog: "teh" added, "ad" deleted.
  Main->RunDialog = [](QDialog& D) {
    auto* A = As<TAutoReplaceDialog>(D);
    EXPECT_EQ(A->Table->rowCount(), 3);
    QTest::keyClicks(A->AbbreviationEdit, "teh");
    QTest::keyClicks(A->ReplacementEdit, "the");
    QTest::mouseClick(A->AddButton, Qt::LeftButton);
    // A word with a blank is no abbreviation.
    QTest::keyClicks(A->AbbreviationEdit, "a b");
    QTest::keyClicks(A->ReplacementEdit, "x");
    QTest::mouseClick(A->AddButton, Qt::LeftButton);
    EXPECT_EQ(A->Table->rowCount(), 4);
    A->Table->setCurrentCell(0, 0);
    QTest::mouseClick(A->DeleteButton, Qt::LeftButton);
    ClickOk(D);
    return D.result();
  };
  Choose("&Auto Replace");
  E->setText(QString());
  QTest::keyClicks(E, "teh ad ");
  EXPECT_EQ(TextOf(E), "the ad ");

  // Kept beside the other settings when the window closes, and read by the next one.
  CloseWindow();
  const std::string Ari = Dir / "Telvo/Notewell.ari";
  EXPECT_EQ(ReadTextFile(Ari), "thsi=this\r\ngte=get\r\nteh=the\r\n");
  MakeWindow();
  EXPECT_EQ(Main->AutoReplaceList().Replacement("teh"), "the");
  EXPECT_EQ(Main->AutoReplaceList().Replacement("ad"), std::nullopt);
}

TEST_F(EditingWindow, EditorOptionsApplyToEveryChildAndAreKept) {
  QsciScintilla* First = Open("A.Par", "Pt\t1\r\n");
  QsciScintilla* Second = Open("B.txt", "text\r\n");
  ASSERT_NE(Second, nullptr);
  EXPECT_EQ(First->tabWidth(), 4);
  Main->RunDialog = [](QDialog& D) {
    auto* O = As<TEditorOptionsDialog>(D);
    O->TabWidthBox->selectAll();
    QTest::keyClicks(O->TabWidthBox, "8");
    Tick(O->WordWrapBox);
    Tick(O->WhitespaceBox);
    ClickOk(D);
    return D.result();
  };
  Choose("&Editor Options");
  for (QsciScintilla* E : {First, Second}) {
    EXPECT_EQ(E->tabWidth(), 8);
    EXPECT_EQ(E->wrapMode(), QsciScintilla::WrapWord);
    EXPECT_EQ(E->whitespaceVisibility(), QsciScintilla::WsVisible);
  }
  EXPECT_TRUE(Main->findChild<QAction*>(QStringLiteral("actWordWrap"))->isChecked());
  // Cancel changes nothing.
  Main->RunDialog = [](QDialog& D) {
    auto* O = As<TEditorOptionsDialog>(D);
    O->TabWidthBox->setValue(2);
    D.reject();
    return D.result();
  };
  Choose("&Editor Options");
  EXPECT_EQ(First->tabWidth(), 8);

  // A child opened later, and the next window, get the same options.
  EXPECT_EQ(Open("C.Par", "")->tabWidth(), 8);
  CloseWindow();
  MakeWindow();
  EXPECT_EQ(Main->EditorOptions().TabWidth, 8);
  EXPECT_TRUE(Main->EditorOptions().WordWrap);
  QsciScintilla* Again = Open("A.Par", "Pt\t1\r\n");
  EXPECT_EQ(Again->tabWidth(), 8);
  EXPECT_EQ(Again->wrapMode(), QsciScintilla::WrapWord);
}

TEST_F(EditingWindow, ColoursOfTheStylesAndTheLexerMenu) {
  QsciScintilla* E = Open("Hall.Par", "Pt 1 ; corner\r\n");
  ASSERT_NE(E, nullptr);
  const int Comment = static_cast<int>(TParStyle::Comment);
  Main->RunDialog = [](QDialog& D) {
    auto* S = As<TStylesDialog>(D);
    const auto Items = S->StyleList->findItems(QStringLiteral("Comment"), Qt::MatchExactly);
    EXPECT_EQ(Items.size(), 1);
    S->StyleList->setCurrentItem(Items.value(0));
    S->AskColour = [](const QColor&) { return std::optional<QColor>(QColor(0, 0, 255)); };
    QTest::mouseClick(S->TextColourButton, Qt::LeftButton);
    Tick(S->BoldBox);
    ClickOk(D);
    return D.result();
  };
  Choose("&Syntax-Highlighting");
  EXPECT_EQ(E->lexer()->color(Comment), QColor(0, 0, 255));
  EXPECT_TRUE(E->lexer()->font(Comment).bold());
  EXPECT_TRUE(E->lexer()->font(Comment).italic());

  // The editor's own styles: the caret line's background.
  Main->RunDialog = [](QDialog& D) {
    auto* S = As<TStylesDialog>(D);
    EXPECT_FALSE(S->BoldBox->isVisible());
    S->StyleList->setCurrentRow(0);
    S->AskColour = [](const QColor&) { return std::optional<QColor>(QColor(1, 2, 3)); };
    QTest::mouseClick(S->BackgroundButton, Qt::LeftButton);
    ClickOk(D);
    return D.result();
  };
  Choose("&User Styles");
  // The text control keeps colours as blue, green, red bytes.
  EXPECT_EQ(E->SendScintilla(QsciScintillaBase::SCI_GETCARETLINEBACK), 0x030201);

  // Lexer menu: the file's colouring is checked; Plain Text takes it away, and back.
  const auto LexerAction = [this](const char* Name) {
    for (QAction* A : Main->findChildren<QAction*>())
      if (A->isCheckable() && A->text() == QString::fromLatin1(Name)) return A;
    return static_cast<QAction*>(nullptr);
  };
  ASSERT_NE(LexerAction("Telvo par format"), nullptr);
  EXPECT_TRUE(LexerAction("Telvo par format")->isChecked());
  LexerAction("Plain Text")->trigger();
  EXPECT_EQ(E->lexer(), nullptr);
  LexerAction("Telvo par format")->trigger();
  ASSERT_NE(E->lexer(), nullptr);
  // The user's colours come back with the colouring, and are kept for the next window.
  EXPECT_EQ(E->lexer()->color(Comment), QColor(0, 0, 255));
  CloseWindow();
  MakeWindow();
  EXPECT_EQ(Open("Hall.Par", "")->lexer()->color(Comment), QColor(0, 0, 255));
  // Without a child the Lexer menu is off.
  for (TEditorForm* C : Main->EditorChildren()) C->parentWidget()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (const QMenu* M : Main->findChildren<QMenu*>())
    if (M->title() == QStringLiteral("Lexer")) {
      EXPECT_FALSE(M->isEnabled());
    }
}

TEST_F(EditingWindow, CopyAsRtfAndCollapsedLines) {
  QsciScintilla* E = Open("Hall.Par", "Pt 1\r\nPt 2\r\nPt 3\r\nPt 4\r\n");
  ASSERT_NE(E, nullptr);
  E->setSelection(0, 0, 0, 2);
  Choose("Copy As RTF");
  const QMimeData* Data = QApplication::clipboard()->mimeData();
  ASSERT_NE(Data, nullptr);
  const std::string Rtf = Data->data(QStringLiteral("text/rtf")).toStdString();
  // "Pt" is a statement keyword: navy and bold.
  EXPECT_TRUE(Rtf.starts_with("{\\rtf1")) << Rtf;
  EXPECT_NE(Rtf.find("\\red0\\green0\\blue128;"), std::string::npos) << Rtf;
  EXPECT_NE(Rtf.find("\\b Pt}"), std::string::npos) << Rtf;
  EXPECT_EQ(Data->text(), QStringLiteral("Pt"));

  // Lines 2 and 3 collapse under line 1; Full Expand shows them again.
  const auto Visible = [E](int Line) {
    return E->SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, static_cast<unsigned long>(Line)) != 0;
  };
  E->setSelection(1, 1, 3, 2);
  Choose("Collapse Selected Lines");
  EXPECT_TRUE(Visible(1));
  EXPECT_FALSE(Visible(2));
  EXPECT_FALSE(Visible(3));
  EXPECT_TRUE(Visible(4));
  Choose("Full Expand");
  EXPECT_TRUE(Visible(2));
  EXPECT_TRUE(Visible(3));
}

TEST_F(EditingWindow, KeyMappingGivesCommandsOtherKeys) {
  QsciScintilla* E = Open("Hall.Par", "Pt 1\r\nPt 2\r\nPt 3\r\n");
  ASSERT_NE(E, nullptr);
  const auto CommandOf = [](QsciScintilla* Editor, QsciCommand::Command Id) {
    for (QsciCommand* C : Editor->standardCommands()->commands())
      if (C->command() == Id) return C;
    return static_cast<QsciCommand*>(nullptr);
  };
  const QString LineDelete = CommandOf(E, QsciCommand::LineDelete)->description();
  const int CtrlShiftK = (Qt::CTRL | Qt::SHIFT | Qt::Key_K).toCombined();
  const int CtrlY = (Qt::CTRL | Qt::Key_Y).toCombined();
  ASSERT_EQ(CommandOf(E, QsciCommand::Redo)->key(), CtrlY);
  Main->RunDialog = [&](QDialog& D) {
    auto* K = As<TKeyMappingDialog>(D);
    const auto Rows = K->Table->findItems(LineDelete, Qt::MatchExactly);
    EXPECT_EQ(Rows.size(), 1);
    K->Table->setCurrentCell(Rows.value(0)->row(), 0);
    QTest::keyClick(K->KeyEdit, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    // A key of another command is taken from it.
    QTest::keyClick(K->AlternateKeyEdit, Qt::Key_Y, Qt::ControlModifier);
    ClickOk(D);
    return D.result();
  };
  Choose("&Key Mapping");
  EXPECT_EQ(CommandOf(E, QsciCommand::LineDelete)->key(), CtrlShiftK);
  EXPECT_EQ(CommandOf(E, QsciCommand::LineDelete)->alternateKey(), CtrlY);
  EXPECT_EQ(CommandOf(E, QsciCommand::Redo)->key(), 0);
  E->setFocus();
  E->setCursorPosition(0, 1);
  QTest::keyClick(E, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(TextOf(E), "Pt 2\r\nPt 3\r\n");
  // The old key does not delete any more.
  QTest::keyClick(E, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(TextOf(E), "Pt 2\r\nPt 3\r\n");

  // Kept for the next window's children.
  CloseWindow();
  MakeWindow();
  QsciScintilla* Again = Open("Hall.Par", "Pt 1\r\n");
  EXPECT_EQ(CommandOf(Again, QsciCommand::LineDelete)->key(), CtrlShiftK);
  EXPECT_EQ(CommandOf(Again, QsciCommand::Redo)->key(), 0);
}

// A settings file that is there but cannot be read keeps what it holds: the window does not write
// its built-in list over it.
TEST_F(EditingWindow, ASettingsFileThatCannotBeReadIsNotWrittenOver) {
  CloseWindow();
  const std::string Ari = Dir / "Telvo/Notewell.ari";
  std::filesystem::remove(Ari);
  std::filesystem::create_directories(Ari);
  MakeWindow();
  EXPECT_EQ(Main->AutoReplaceList().Replacement("thsi"), "this");
  telvo::TMessageRecorder::Scope Rec;
  CloseWindow();
  EXPECT_TRUE(Rec->Messages.empty());
  EXPECT_TRUE(std::filesystem::is_directory(Ari));
  EXPECT_TRUE(std::filesystem::is_regular_file(Dir / "Telvo/Notewell.options"));
}

TEST_F(EditingWindow, TheLexerLibraryChangesTheRulesAndIsKeptOnExit) {
  QsciScintilla* E = Open("Hall.Par", "Corner 1 2\r\n");
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(StyleAt(E, 0), static_cast<int>(TParStyle::Identifier));
  // "Corner" added to the statement keywords in the library's dialog.
  Main->RunDialog = [](QDialog& D) {
    auto* L = As<TLexerLibraryDialog>(D);
    QListWidgetItem* Par = L->LexerList->findItems(QStringLiteral("Telvo par format"), Qt::MatchExactly).value(0);
    EXPECT_NE(Par, nullptr);
    QTest::mouseClick(L->LexerList->viewport(), Qt::LeftButton, {}, L->LexerList->visualItemRect(Par).center());
    EXPECT_EQ(L->ExtensionsEdit->text(), QStringLiteral("par"));
    EXPECT_EQ(L->TokenTable->item(0, 3)->text(), QStringLiteral("[a-z_]\\w*"));
    EXPECT_EQ(L->WordTable->item(0, 0)->text(), QStringLiteral("Key words"));
    L->Pages->setCurrentIndex(1);
    EditCell(L->WordTable, 0, 2, QStringLiteral(" Corner"), true);
    if (std::getenv("NOTEWELL_SCREENSHOTS")) L->grab().save(QStringLiteral("/tmp/notewell-lexer-library.png"));
    ClickOk(D);
    return D.result();
  };
  Choose("&Lexer Library");
  EXPECT_TRUE(Main->LexerLibraryChanged());
  EXPECT_EQ(StyleAt(E, 0), static_cast<int>(TParStyle::ReservedWord));

  // On exit the library is offered for saving; Cancel keeps the window open.
  {
    TMessageRecorder::Scope Rec;
    Rec->Answers = {mrCancel};
    for (TEditorForm* C : Main->EditorChildren()) C->Editor->setModified(false);
    EXPECT_FALSE(Main->close());
    EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Save changes to NotewellLexLib.lxl?"});
    Rec->Answers = {mrYes};
    CloseWindow();
  }
  const std::string Kept = ReadTextFile(TMDIMain::LexerLibraryPath());
  EXPECT_NE(Kept.find("[Telvo par format]"), std::string::npos);
  EXPECT_NE(Kept.find(" Corner"), std::string::npos);

  // The next window reads the library when it shows, in place of the built-in rules: here a
  // library whose numbers are comments.
  WriteTextFile(TMDIMain::LexerLibraryPath(),
                "[Telvo par format]\nExtensions=par\nStyle=Default|||\nStyle=Comment|#ff0000||I\n"
                "Token=Digits|comment|Comment|\\d+\n");
  MakeWindow();
  E = Open("Hall.Par", "Corner 1 2\r\n");
  ASSERT_NE(E, nullptr);
  E->recolor();
  EXPECT_EQ(StyleAt(E, 0), 0);
  EXPECT_EQ(StyleAt(E, 7), 1);
  EXPECT_EQ(E->lexer()->description(1), QStringLiteral("Comment"));
  EXPECT_FALSE(Main->LexerLibraryChanged());
}

TEST_F(EditingWindow, LexerPropertiesApplyToEveryChildOfTheLexer) {
  QsciScintilla* A = Open("A.xml", "<a>\r\n<b/>\r\n</a>\r\n");
  QsciScintilla* B = Open("B.xml", "<x/>\r\n");
  QsciScintilla* Par = Open("Hall.Par", "for i 1 2\r\n Pt 1 0 0 0\r\nend\r\n");
  ASSERT_TRUE(A && B && Par);
  const auto Property = [](QsciScintilla* E, const char* Key) {
    QByteArray Value(64, '\0');
    const long N = E->SendScintilla(QsciScintillaBase::SCI_GETPROPERTY, Key, Value.data());
    Value.truncate(static_cast<int>(N));
    return Value.toStdString();
  };
  // The XML lexer's own properties, with their descriptions; one changed on the first child.
  Main->ClientArea()->setActiveSubWindow(Main->ClientArea()->subWindowList().front());
  Main->RunDialog = [](QDialog& D) {
    auto* P = As<TLexerPropertiesDialog>(D);
    EXPECT_EQ(D.windowTitle(), QStringLiteral("Lexer Properties - XML"));
    const auto Found = P->PropertyTable->findItems(QStringLiteral("html.tags.case.sensitive"), Qt::MatchExactly);
    EXPECT_EQ(Found.size(), 1);
    if (Found.isEmpty()) return 0;
    EXPECT_FALSE(P->PropertyTable->item(Found.front()->row(), 2)->text().isEmpty());
    EditCell(P->PropertyTable, Found.front()->row(), 1, QStringLiteral("1"), false);
    ClickOk(D);
    return D.result();
  };
  Choose("&Lexer Properties");
  EXPECT_EQ(Property(A, "html.tags.case.sensitive"), "1");
  EXPECT_EQ(Property(B, "html.tags.case.sensitive"), "1");
  EXPECT_TRUE(Main->LexerLibraryChanged());

  // The geometry files' folding switched off: the For line is no fold header any more.
  Main->ClientArea()->setActiveSubWindow(Main->ClientArea()->subWindowList().back());
  const auto IsHeader = [](QsciScintilla* E) {
    return (E->SendScintilla(QsciScintillaBase::SCI_GETFOLDLEVEL, 0UL) & QsciScintillaBase::SC_FOLDLEVELHEADERFLAG) != 0;
  };
  EXPECT_TRUE(IsHeader(Par));
  Main->RunDialog = [](QDialog& D) {
    auto* P = As<TLexerPropertiesDialog>(D);
    EXPECT_EQ(P->PropertyTable->item(0, 0)->text(), QStringLiteral("fold"));
    EditCell(P->PropertyTable, 0, 1, QStringLiteral("0"), false);
    ClickOk(D);
    return D.result();
  };
  Choose("&Lexer Properties");
  Par = Main->ActiveEditorChild()->Editor;
  Par->recolor();
  EXPECT_FALSE(IsHeader(Par));
  TMessageRecorder::Scope Rec;
  Rec->Answers = {mrNo};
  CloseWindow();
  EXPECT_FALSE(std::filesystem::exists(TMDIMain::LexerLibraryPath()));
}

TEST_F(EditingWindow, ReservedWordsInTitleCaseTheCaretsForBlockAndTypedEnd) {
  QsciScintilla* E = Open("Hall.Par", "for i 1 3\r\n pt 1 0 0 0\r\nend\r\nbox 1\r\n");
  ASSERT_NE(E, nullptr);
  const int Reserved = static_cast<int>(TParStyle::ReservedWord);
  const int Block = static_cast<int>(TParStyle::CurrentBlock);
  EXPECT_EQ(E->SendScintilla(QsciScintillaBase::SCI_STYLEGETCASE, static_cast<unsigned long>(Reserved)),
            QsciScintillaBase::SC_CASE_CAMEL);
  // Inside the For range its bounds show in the current block's style; outside they do not.
  const int EndLine = static_cast<int>(E->positionFromLineIndex(2, 0));
  E->setFocus();
  E->setCursorPosition(1, 2);
  // The caret's move is reported as the control repaints.
  (void)QTest::qWaitFor([&] { return StyleAt(E, 0) == Block; }, 2000);
  EXPECT_EQ(StyleAt(E, 0), Block);
  EXPECT_EQ(StyleAt(E, EndLine), Block);
  EXPECT_EQ(StyleAt(E, static_cast<int>(E->positionFromLineIndex(1, 1))), Reserved);
  QTest::keyClick(E, Qt::Key_Down);
  QTest::keyClick(E, Qt::Key_Down);
  (void)QTest::qWaitFor([&] { return StyleAt(E, 0) == Reserved; }, 2000);
  EXPECT_EQ(StyleAt(E, 0), Reserved);
  EXPECT_EQ(StyleAt(E, EndLine), Reserved);

  // Typing a For line and Return closes the range with "end".
  QsciScintilla* N = Open("New.Par", "");
  ASSERT_NE(N, nullptr);
  N->setFocus();
  QTest::keyClicks(N, "For j 1 2");
  QTest::keyClick(N, Qt::Key_Return);
  QTest::keyClicks(N, "Pt");
  EXPECT_EQ(TextOf(N), "For j 1 2\r\nPt\r\nend");
  // A closed range gets no second end.
  N->setCursorPosition(0, 9);
  QTest::keyClick(N, Qt::Key_Return);
  EXPECT_EQ(TextOf(N), "For j 1 2\r\n\r\nPt\r\nend");
}

TEST_F(EditingWindow, TheSyntaxTreeShowsTheRangesAndFollowsTheCaret) {
  QsciScintilla* E = Open("Hall.Par",
                          "Unit m\r\nBlockBegin walls\r\nfor i 1 3\r\n Pt i 0 0 0\r\nend\r\n"
                          "BlockEnd\r\nfor j 1 2\r\n Pt j 1 1 1\r\nend\r\n");
  ASSERT_NE(E, nullptr);
  // Hidden at start; the View menu shows it, with the tree of the active child.
  EXPECT_FALSE(Main->SyntaxTreePanel()->isVisible());
  Choose("Syntax Tree");
  ASSERT_TRUE(Main->SyntaxTreePanel()->isVisible());
  QTreeWidget* T = Main->SyntaxTree();
  ASSERT_EQ(T->topLevelItemCount(), 2);
  EXPECT_EQ(T->topLevelItem(0)->text(0), QStringLiteral("BlockBegin walls"));
  ASSERT_EQ(T->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(T->topLevelItem(0)->child(0)->text(0), QStringLiteral("for i 1 3"));
  EXPECT_EQ(T->topLevelItem(1)->text(0), QStringLiteral("for j 1 2"));
  // Synchronize Tree selects the node of the caret's range.
  E->setCursorPosition(3, 2);
  Choose("Synchronize Tree");
  EXPECT_EQ(T->currentItem(), T->topLevelItem(0)->child(0));
  if (std::getenv("NOTEWELL_SCREENSHOTS")) Main->grab().save(QStringLiteral("/tmp/notewell-syntax-tree.png"));
  // A click on a node takes the caret to its line.
  QTest::mouseClick(T->viewport(), Qt::LeftButton, {}, T->visualItemRect(T->topLevelItem(1)).center());
  int Line = 0, Index = 0;
  E->getCursorPosition(&Line, &Index);
  EXPECT_EQ(Line, 6);
  // Another child: the tree follows it, and its edits.
  QsciScintilla* Other = Open("Other.Par", "Pt 1 0 0 0\r\n");
  ASSERT_NE(Other, nullptr);
  EXPECT_EQ(T->topLevelItemCount(), 0);
  Other->append(QStringLiteral("for k 1 2\r\nend\r\n"));
  EXPECT_EQ(T->topLevelItemCount(), 1);
  // Closing the child it shows: the tree goes back to the other one.
  Other->setModified(false);
  Main->ClientArea()->subWindowList().back()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(Main->EditorChildren().size(), 1u);
  Choose("Synchronize Tree");
  EXPECT_EQ(T->topLevelItemCount(), 2);
}

TEST_F(EditingWindow, UserRangesFromTheToolBar) {
  QsciScintilla* E = Open("Notes.txt", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n");
  ASSERT_NE(E, nullptr);
  const auto Visible = [E](int Line) {
    return E->SendScintilla(QsciScintillaBase::SCI_GETLINEVISIBLE, static_cast<unsigned long>(Line)) != 0;
  };
  // Two ranges made from selections: lines 1 to 3 and 4 to 5.
  E->setSelection(1, 0, 3, 1);
  ClickToolButton("actUserRangeMake");
  E->setSelection(4, 0, 5, 1);
  ClickToolButton("actUserRangeMake");
  // Collapse and expand the caret's range.
  E->setCursorPosition(2, 0);
  ClickToolButton("actUserRangeCollapse");
  EXPECT_TRUE(Visible(1));
  EXPECT_FALSE(Visible(2));
  EXPECT_FALSE(Visible(3));
  EXPECT_TRUE(Visible(4));
  ClickToolButton("actUserRangeExpand");
  EXPECT_TRUE(Visible(2) && Visible(3));
  // All of them at once, and back.
  ClickToolButton("actUserRangeAll");
  EXPECT_FALSE(Visible(2) || Visible(3) || Visible(5));
  ClickToolButton("actUserRangeAll");
  EXPECT_TRUE(Visible(2) && Visible(3) && Visible(5));
  // The range moves with the text; removing it leaves the other.
  E->insertAt(QStringLiteral("new\r\n"), 0, 0);
  E->setCursorPosition(5, 0);
  ClickToolButton("actUserRangeRemove");
  E->setCursorPosition(3, 0);
  ClickToolButton("actUserRangeCollapse");
  EXPECT_FALSE(Visible(3) || Visible(4));
  E->setCursorPosition(5, 0);
  ClickToolButton("actUserRangeCollapse");
  EXPECT_TRUE(Visible(6));
  EXPECT_EQ(TextOf(E), "new\r\na\r\nb\r\nc\r\nd\r\ne\r\nf\r\n");
}

TEST_F(EditingWindow, TheToolBarShowsPreviewPrintAndIncrementalSearchDisabled) {
  auto* Bar = Main->findChild<QToolBar*>(QStringLiteral("ToolBar"));
  QStringList Captions;
  for (QAction* A : Bar->actions())
    if (!A->isSeparator()) Captions << A->text();
  EXPECT_EQ(Captions.indexOf(QStringLiteral("Preview...")), Captions.indexOf(QStringLiteral("&Save")) + 1);
  EXPECT_EQ(Captions.indexOf(QStringLiteral("&Print")), Captions.indexOf(QStringLiteral("&Save")) + 2);
  EXPECT_EQ(Captions.indexOf(QStringLiteral("Incremental Search")), Captions.indexOf(QStringLiteral("&Replace ...")) + 1);
  for (const char* Name : {"actPreview", "actPrint", "actIncrementalSearch"}) {
    auto* A = Main->findChild<QAction*>(QString::fromLatin1(Name));
    ASSERT_NE(A, nullptr) << Name;
    EXPECT_FALSE(A->isEnabled()) << Name;
    EXPECT_FALSE(A->icon().isNull()) << Name;
    EXPECT_FALSE(Bar->widgetForAction(A)->isEnabled()) << Name;
  }
}

TEST_F(EditingWindow, IncrementalSearchShowsItsTextInTheStatusBar) {
  QsciScintilla* E = Open("Hall.Par", "Pt 1\r\npt 2\r\nPt 3\r\n");
  ASSERT_NE(E, nullptr);
  auto* Inc = Main->findChild<QAction*>(QStringLiteral("IncrementalSearchAction"));
  ASSERT_NE(Inc, nullptr);
  EXPECT_EQ(Inc->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
  auto* Panel = Main->statusBar()->findChildren<QLabel*>().value(0);
  ASSERT_NE(Panel, nullptr);
  E->setCursorPosition(0, 2);
  Choose("Incremental search");
  EXPECT_TRUE(Main->IncrementalSearchRunning());
  EXPECT_EQ(Main->StatusMessage(), QStringLiteral("Search for: "));
  QTest::keyClicks(E, "pt");
  EXPECT_EQ(Main->StatusMessage(), QStringLiteral("Search for: pt"));
  EXPECT_FALSE(Panel->isVisible());
  // Without regard to case (the find dialog's case option is off): the next "pt" after the caret.
  EXPECT_EQ(E->selectedText(), QStringLiteral("pt"));
  int L1 = 0, I1 = 0, L2 = 0, I2 = 0;
  E->getSelection(&L1, &I1, &L2, &I2);
  EXPECT_EQ(L1, 1);
  QTest::keyClicks(E, " 3");
  E->getSelection(&L1, &I1, &L2, &I2);
  EXPECT_EQ(L1, 2);
  QTest::keyClick(E, Qt::Key_Escape);
  EXPECT_FALSE(Main->IncrementalSearchRunning());
  EXPECT_TRUE(Main->StatusMessage().isEmpty());
  EXPECT_TRUE(Panel->isVisible());
  EXPECT_EQ(TextOf(E), "Pt 1\r\npt 2\r\nPt 3\r\n");

  // The find dialog searched backwards with case: so does the next incremental search.
  Main->RunDialog = [](QDialog& D) {
    auto* F = As<TFindReplaceDialog>(D);
    F->FindEdit->setText(QStringLiteral("Pt"));
    Tick(F->CaseSensitiveBox);
    Tick(F->BackwardButton);
    ClickOk(D);
    return D.result();
  };
  E->setCursorPosition(2, 4);
  Choose("&Find...");
  E->setCursorPosition(2, 0);
  Choose("Incremental search");
  QTest::keyClicks(E, "Pt");
  E->getSelection(&L1, &I1, &L2, &I2);
  EXPECT_EQ(L1, 0);
  QTest::keyClick(E, Qt::Key_Return);
  EXPECT_FALSE(Main->IncrementalSearchRunning());
}
