/*
 * Checks the list of recently used rooms by itself, without the main window: its order and limit,
 * the menu items it keeps after a given item, its clicks, and its text file, ini and settings
 * forms. Each test makes its own TMRUFiles, changes it and compares the entries, newest first, or
 * the captions of a small menu built by the fixture. The last test goes through the program's own
 * list file, whose path lies outside the temporary folder, and removes that file again.
 */
#include "shell/RecentFiles.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "shell/BugWindow.h"
#include "shell/tests/ShellTestSupport.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using testing::EnsureApplication;
using testing::ReadTextFile;
using testing::WriteTextFile;

using TList = std::vector<std::string>;

class RecentFiles : public ::testing::Test {
 protected:
  // The fixture holds a QMenu, a widget, which needs the application to exist before the fixture
  // object is made.
  static void SetUpTestSuite() { EnsureApplication(); }
  void SetUp() override {
    ASSERT_TRUE(Temp.isValid());
    Folder = Temp.path().toStdString();
    Menu.addAction("Open");
    // The recent entries are inserted behind this item and before "Exit", so the tests see both
    // that they land in the middle and that the fixed items survive a rebuild.
    Anchor = Menu.addAction("Clear Most Recent Used List");
    Menu.addAction("Exit");
  }

  // The captions of the menu, "-" for a separator.
  TList Captions() const {
    // Texts are taken as the actions store them, so "&" marks and doubled ampersands show up in
    // the comparisons.
    TList Result;
    for (QAction* A : Menu.actions())
      Result.push_back(A->isSeparator() ? "-" : A->text().toStdString());
    return Result;
  }

  QTemporaryDir Temp;
  std::string Folder;
  QMenu Menu;
  QAction* Anchor = nullptr;
};

TEST_F(RecentFiles, AddMovesToTheTopInTheNewSpellingAndKeepsNine) {
  TMRUFiles Files;
  EXPECT_EQ(Files.MaxEntries(), 9);
  Files.Add("");
  EXPECT_EQ(Files.Count(), 0);
  for (int I = 1; I <= 9; ++I) Files.Add("/r/Room" + std::to_string(I));
  // Names are compared without regard to letter case: this is the third room again, so the count
  // stays 9 and the order becomes ROOM3, Room9, Room8 down to Room4, then Room2, Room1.
  Files.Add("/R/ROOM3");
  EXPECT_EQ(Files.Count(), 9);
  EXPECT_EQ(Files.Files().front(), "/R/ROOM3");
  EXPECT_EQ(Files.Files()[1], "/r/Room9");

  Files.Add("/r/Room10");  // a tenth distinct entry drops the oldest
  EXPECT_EQ(Files.Count(), 9);
  EXPECT_EQ(Files.Files().front(), "/r/Room10");
  EXPECT_EQ(Files.Files().back(), "/r/Room2");

  // Removal ignores case too, and an unknown name changes nothing: 9 entries become 8.
  Files.Remove("/r/room10");
  Files.Remove("/r/Missing");
  EXPECT_EQ(Files.Files().front(), "/R/ROOM3");
  EXPECT_EQ(Files.Count(), 8);

  // Rename keeps the place; the empty names add or remove.
  Files.Rename("/r/room3", "/r/Hall");
  EXPECT_EQ(Files.Files().front(), "/r/Hall");
  // An empty old name adds the new one at the top (8 entries become 9); an empty new name below
  // removes the old one (8 again). Renaming an unknown entry adds nothing.
  Files.Rename("", "/r/New");
  EXPECT_EQ(Files.Files().front(), "/r/New");
  Files.Rename("/r/New", "");
  EXPECT_EQ(Files.Files().front(), "/r/Hall");
  Files.Rename("/r/Nowhere", "/r/Else");
  EXPECT_EQ(Files.Count(), 8);

  Files.SetMaxEntries(3);  // keeps the three most recent
  EXPECT_EQ(Files.Files(), (TList{"/r/Hall", "/r/Room9", "/r/Room8"}));
  // A limit of zero empties the list and keeps it empty, even after Add.
  Files.SetMaxEntries(0);
  Files.Add("/r/Any");
  EXPECT_EQ(Files.Count(), 0);
}

TEST_F(RecentFiles, TheMenuListsTheEntriesAfterItsItem) {
  TMRUFiles Files;
  Files.SetMenuItem(Anchor);
  // An empty list adds nothing to the menu, not even the separator.
  EXPECT_EQ(Captions(), (TList{"Open", "Clear Most Recent Used List", "Exit"}));
  Files.Add("/rooms/B&W Studio");
  Files.Add("/rooms/Hall");
  // A single "&" in a menu text marks the shortcut key, so the one in the room's name is doubled
  // to be shown as itself.
  EXPECT_EQ(Captions(), (TList{"Open", "Clear Most Recent Used List", "-", "&1 /rooms/Hall",
                               "&2 /rooms/B&&W Studio", "Exit"}));
  // The separator counts as well: one separator and two entries.
  EXPECT_EQ(Files.MenuItemCount(), 3);
  EXPECT_EQ(Menu.actions()[3]->statusTip().toStdString(), "Opens /rooms/Hall");

  Files.SetFullPath(false);
  Files.SetNumbered(false);
  EXPECT_EQ(Captions(), (TList{"Open", "Clear Most Recent Used List", "-", "Hall", "B&&W Studio",
                               "Exit"}));
  Files.Clear();
  EXPECT_EQ(Captions(), (TList{"Open", "Clear Most Recent Used List", "Exit"}));

  // Twelve loaded lines give twelve items; the eleventh and twelfth carry no number.
  std::string Text;
  // More lines than the limit of 9, to show that loading does not cut the list; only the numbering
  // stops after ten.
  for (int I = 1; I <= 12; ++I) Text += "/r/R" + std::to_string(I) + "\n";
  WriteTextFile(Folder + "/twelve.mru", Text);
  Files.SetNumbered(true);
  Files.SetFullPath(true);
  ASSERT_TRUE(Files.LoadFromFile(Folder + "/twelve.mru"));
  const TList Items = Captions();
  // Three fixed items, the separator and twelve entries make 16. The first entry is at index 3, so
  // entry 10 is at index 12.
  ASSERT_EQ(Items.size(), 3u + 1 + 12);
  EXPECT_EQ(Items[3], "&1 /r/R1");
  EXPECT_EQ(Items[12], "&10 /r/R10");
  EXPECT_EQ(Items[13], "  /r/R11");
  EXPECT_EQ(Items[14], "  /r/R12");
  EXPECT_EQ(Items.back(), "Exit");
}

TEST_F(RecentFiles, AClickReportsItsEntryEvenWhenTheHandlerChangesTheList) {
  TMRUFiles Files;
  Files.SetMenuItem(Anchor);
  Files.Add("/r/A");
  Files.Add("/r/B");
  std::vector<int> Hooked;
  // Set after two entries were added, so only the rebuild by the third Add is recorded. The hook
  // gets each entry's index, the last entry first.
  Files.OnMenuItem = [&](TMRUFiles*, int Index, QAction* Item) {
    Hooked.push_back(Index);
    Item->setObjectName("Recent" + QString::number(Index));
  };
  TList Clicked;
  // The owner opens the room, which moves it to the top (and rebuilds the menu in the click).
  Files.OnClick = [&](TMRUFiles* Sender, const std::string& FileName) {
    Clicked.push_back(FileName);
    Sender->Add(FileName);
  };
  Files.Add("/r/C");
  EXPECT_EQ(Hooked, (std::vector<int>{2, 1, 0}));
  // Index 5 is the oldest entry: Open, Clear, separator, C, B, A.
  ASSERT_EQ(Menu.actions()[5]->text().toStdString(), "&3 /r/A");
  EXPECT_EQ(Menu.actions()[5]->objectName().toStdString(), "Recent2");
  Menu.actions()[5]->trigger();
  // Runs the deletions still pending from the rebuild inside the click, so that an item deleted
  // too early or twice would show here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(Clicked, TList{"/r/A"});
  EXPECT_EQ(Files.Files(), (TList{"/r/A", "/r/C", "/r/B"}));
  EXPECT_EQ(Captions()[3], "&1 /r/A");
}

TEST_F(RecentFiles, TheListIsSavedAndReadBack) {
  TMRUFiles Files;
  Files.Add("/r/Æble & Hall");
  Files.Add("/r/Studio");
  const std::string Path = Folder + "/list.mru";
  ASSERT_TRUE(Files.SaveToFile(Path));
  // One entry per line, newest first, in UTF-8, with a line end after the last one too.
  EXPECT_EQ(ReadTextFile(Path), "/r/Studio\n/r/Æble & Hall\n");
  TMRUFiles Back;
  ASSERT_TRUE(Back.LoadFromFile(Path));
  EXPECT_EQ(Back.Files(), Files.Files());

  // Either line end, blank lines skipped, Windows-1252 text of an older list.
  WriteTextFile(Path, "C:\\r\\Hall\r\n\r\n/r/\xC6" "ble\r\n");
  // The byte C6 followed by "b" is not valid UTF-8, so the text is read as Windows-1252, where C6
  // is "Æ". The literal is split because "b" would otherwise be taken as a further hex digit.
  ASSERT_TRUE(Back.LoadFromFile(Path));
  EXPECT_EQ(Back.Files(), (TList{"C:\\r\\Hall", "/r/Æble"}));

  // A failed load also empties the list, which held two entries before.
  EXPECT_FALSE(Back.LoadFromFile(Folder + "/missing.mru"));
  EXPECT_EQ(Back.Count(), 0);

  // Recording starts here to catch the one message that a failed save gives.
  TMessageRecorder::Scope Rec;
  EXPECT_FALSE(Files.SaveToFile(Folder + "/no/such/folder/list.mru"));
  EXPECT_EQ(Rec->MainFormTexts().size(), 1u);
}

TEST_F(RecentFiles, IniAndSettingsFormsKeepTheEntriesInOrder) {
  TMRUFiles Files;
  Files.Add("/r/One");
  Files.Add("/r/Two");
  const std::string Ini = Folder + "/Editor.ini";
  Files.SaveToIni(Ini, "MRU");
  TMRUFiles Back;
  Back.LoadFromIni(Ini, "MRU");
  EXPECT_EQ(Back.Files(), Files.Files());

  Files.SaveToRegistry("Software\\Telvo\\EditorMRU");
  // Emptied first, so that the entries compared next can only come from the settings.
  Back.Clear();
  Back.LoadFromRegistry("Software\\Telvo\\EditorMRU");
  EXPECT_EQ(Back.Files(), Files.Files());
  Back.LoadFromRegistry("Software\\Telvo\\NoSuchKey");
  EXPECT_EQ(Back.Count(), 0);
}

TEST_F(RecentFiles, TheProgramsListDropsRoomsWithoutGeometryAtStart) {
  EXPECT_EQ(MruFileName, "Telvo17Tuvan.mru");
  WriteTextFile(Folder + "/Hall.Par", "x");
  WriteTextFile(Folder + "/Studio.SUR", "x");  // found in any letter case
  TMRUFiles Files;
  // Added oldest first, so the saved order is Hall, Studio, Gone. At the start Gone is dropped for
  // having no geometry file, and the other two keep their order.
  Files.Add(Folder + "/Gone");
  Files.Add(Folder + "/Studio");
  Files.Add(Folder + "/Hall");
  ASSERT_TRUE(Files.SaveToFile(MruFilePath()));

  TMRUFiles Start;
  LoadProgramRecentFiles(Start);
  EXPECT_EQ(Start.Files(), (TList{Folder + "/Hall", Folder + "/Studio"}));

  // After the statistics room went: only entries with a ".Par" file stay.
  EXPECT_TRUE(RemoveRecentRoomsWithoutParFile(Start));
  EXPECT_EQ(Start.Files(), TList{Folder + "/Hall"});
  EXPECT_FALSE(RemoveRecentRoomsWithoutParFile(Start));
  // Removed so that the next load finds no file, and no later test finds these rooms.
  QFile::remove(QString::fromStdString(MruFilePath()));

  TMRUFiles Empty;
  LoadProgramRecentFiles(Empty);  // no file: an empty list
  EXPECT_EQ(Empty.Count(), 0);
}

}  // namespace
}  // namespace telvo
