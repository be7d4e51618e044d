// The file selection dialog off screen: folders first and only matching files, folders that
// refuse selection, the selection in the order it was made, closing without a selection after
// the question, and erasing selected files (one of them gone already).

#include "auralisation/ui/SelectFilesForm.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "core/ui/tests/UiTestSupport.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

class SelectFilesFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::EnsureApplication(); }
  void SetUp() override {
    for (const char* Name : {"b.wav", "A.WAV", "notes.txt", "sub/c.wav"}) {
      fs::create_directories(fs::path(Dir / Name).parent_path());
      std::ofstream(Dir / Name) << "x";
    }
    fs::create_directories(Dir / "empty");
    Form.SetFilter("*.wav");
    Form.LoadDirectory(Dir.Path());
  }
  QTreeWidgetItem* Node(const std::string& Path) {
    QTreeWidgetItemIterator It(Form.AdvDirectoryTreeView1);
    for (; *It; ++It)
      if (TSelectFilesForm::NodePath(*It) == Path) return *It;
    ADD_FAILURE() << "no node " << Path;
    return nullptr;
  }
  void Click(const std::string& Path) {
    QTreeWidget* Tree = Form.AdvDirectoryTreeView1;
    QTreeWidgetItem* N = Node(Path);
    Tree->scrollToItem(N);
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, Tree->visualItemRect(N).center());
  }
  std::string Full(const std::string& Name) const { return (fs::path(Dir.Path()) / Name).string(); }

  testing::TTempFolder Dir{"telvo-select-files"};
  TMessageRecorder::Scope Recorder;
  TSelectFilesForm Form;
};

TEST_F(SelectFilesFormTest, FoldersComeFirstAndOnlyFilesAreSelectedInClickOrder) {
  Form.show();
  QTreeWidget* Tree = Form.AdvDirectoryTreeView1;
  ASSERT_EQ(Tree->topLevelItemCount(), 4);
  const std::vector<std::string> Top = {"empty", "sub", "A.WAV", "b.wav"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Tree->topLevelItem(i)->text(0).toStdString(), Top[i]);
  EXPECT_EQ(TSelectFilesForm::NodePath(Tree->topLevelItem(1)), Full("sub") + "/");
  Tree->expandAll();
  Click(Full("b.wav"));
  Click(Full("sub") + "/");
  Click(Full("sub/c.wav"));
  Click(Full("A.WAV"));
  EXPECT_EQ(Form.SelectedFiles(),
            (std::vector<std::string>{Full("b.wav"), Full("sub/c.wav"), Full("A.WAV")}));
  // A second click takes a file out again.
  Click(Full("sub/c.wav"));
  EXPECT_EQ(Form.SelectedFiles(), (std::vector<std::string>{Full("b.wav"), Full("A.WAV")}));
}

TEST_F(SelectFilesFormTest, ClosingWithoutASelectionAsksFirst) {
  // No keeps the dialog open; a file and the button close it with Yes.
  Recorder->Answers = {mrNo};
  QTimer::singleShot(0, &Form, [this] {
    Form.SelectBitBtn->click();
    EXPECT_TRUE(Form.isVisible());
    Click(Full("b.wav"));
    Form.SelectBitBtn->click();
  });
  EXPECT_EQ(Form.ShowModal(), mrYes);
  EXPECT_EQ(Form.SelectedFiles(), std::vector<std::string>{Full("b.wav")});
  EXPECT_EQ(Recorder->Texts(),
            std::vector<std::string>{"No files selected - close this dialog anyway?"});

  // Shown again the selection is cleared; Yes closes with nothing chosen.
  Recorder->Messages.clear();
  Recorder->Answers = {mrYes};
  QTimer::singleShot(0, &Form, [this] { Form.SelectBitBtn->click(); });
  EXPECT_EQ(Form.ShowModal(), mrYes);
  EXPECT_TRUE(Form.SelectedFiles().empty());
  EXPECT_EQ(Recorder->Messages.size(), 1u);

  QTimer::singleShot(0, &Form, [this] { Form.BitBtn1->click(); });
  EXPECT_EQ(Form.ShowModal(), mrCancel);
}

TEST_F(SelectFilesFormTest, DeletingErasesTheSelectedFilesAndTheirNodes) {
  Form.show();
  Click(Full("b.wav"));
  Click(Full("A.WAV"));
  // Another program has removed one of them meanwhile.
  fs::remove(Full("A.WAV"));
  Recorder->Answers = {mrNo, mrYes};
  Form.DeleteFiles();
  EXPECT_TRUE(fs::exists(Full("b.wav")));
  EXPECT_EQ(Form.SelectedFiles().size(), 2u);
  Form.DeleteFiles();
  EXPECT_EQ(Recorder->Texts(),
            (std::vector<std::string>{"Erase selected files?", "Erase selected files?"}));
  EXPECT_FALSE(fs::exists(Full("b.wav")));
  EXPECT_TRUE(fs::exists(Full("notes.txt")));
  EXPECT_TRUE(Form.SelectedFiles().empty());
  EXPECT_EQ(Form.AdvDirectoryTreeView1->topLevelItemCount(), 2);  // the two folders
  // Nothing selected: nothing asked.
  Form.DeleteFiles();
  EXPECT_EQ(Recorder->Messages.size(), 2u);
}

}  // namespace
}  // namespace telvo
