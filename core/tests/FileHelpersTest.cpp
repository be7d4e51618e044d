/*
 * Runs the file helpers on real files, mostly in a temporary folder that a test makes for itself.
 * The tests write names in mixed case, call a helper with another spelling, then read the disk
 * back to see what changed and what was left alone. A recorder catches the messages, and an
 * environment variable moves the recycle bin into the temporary folder. Within a test the order
 * counts, since later calls work on the files and lists that earlier ones left.
 */
#include "core/FileHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

using testing::ReadTextFile;
using testing::TEnvScope;
using testing::TTempFolder;
using testing::WriteTextFile;

TEST(FileHelpers, ListFolderFilesInNaturalOrderWithTheMasksExtension) {
  TTempFolder T("telvo-files");
  WriteTextFile(T / "Rooms/Hall10.par", "x");
  WriteTextFile(T / "Rooms/Hall2.PAR", "x");
  WriteTextFile(T / "Rooms/hall1.Par", "x");
  WriteTextFile(T / "Rooms/notes.txt", "x");
  fs::create_directories(T / "Rooms/Folder.par");  // folders are not listed

  // The folder is found although its case differs, and the fourth argument, true, empties the list
  // first, so "kept" goes. Each name takes the extension as the mask spells it: Hall2.PAR is
  // listed as Hall2.par. Digit runs compare as numbers, hence 2 before 10.
  Strings L{"kept"};
  ListFolderFiles(T / "ROOMS", "*.par", false, true, L);
  EXPECT_EQ(L, (Strings{"hall1.par", "Hall2.par", "Hall10.par"}));

  // The third argument, true, drops the extension, and the fourth, false, adds the names after
  // what the list already holds.
  L = {"kept"};
  ListFolderFiles(T / "Rooms", "*.PAR", true, false, L);
  EXPECT_EQ(L, (Strings{"kept", "hall1", "Hall2", "Hall10"}));

  // A mask whose extension is a wildcard, or absent, lists names as they are.
  ListFolderFiles(T / "Rooms", "*.*", false, true, L);
  EXPECT_EQ(L, (Strings{"hall1.Par", "Hall2.PAR", "Hall10.par", "notes.txt"}));
  ListFolderFiles(T / "Rooms", "Hall?.*", false, true, L);
  EXPECT_EQ(L, (Strings{"hall1.Par", "Hall2.PAR"}));

  // Plain character order with case ignored: Hall10 comes before Hall2 because 1 sorts before 2,
  // and hall1 leads in spite of its small h.
  ListFolderFilesSorted(T / "Rooms", "*.par", true, L);
  EXPECT_EQ(L, (Strings{"hall1", "Hall10", "Hall2"}));

  ListFolderFiles(T / "Missing", "*.par", false, true, L);
  EXPECT_TRUE(L.empty());
}

TEST(FileHelpers, ListSubFoldersWithFiles) {
  TTempFolder T("telvo-files");
  WriteTextFile(T / "Signals/root.wav", "x");
  WriteTextFile(T / "Signals/Music/x.wav", "x");
  WriteTextFile(T / "Signals/Music/Old/readme.txt", "x");
  WriteTextFile(T / "Signals/Speech/y.WAV", "x");  // the extension is compared as written
  fs::create_directories(T / "Signals/Empty");

  Strings L{"old entry"};
  // The empty string stands for the top folder itself; the others are paths relative to it with a
  // slash at the end. Speech is left out because .WAV is not .wav, and Old because it holds only a
  // text file.
  ListSubFoldersWithFiles(T / "signals", ".wav", L);
  EXPECT_EQ(L, (Strings{"", "Music/"}));
  ListSubFoldersWithFiles(T / "Signals", ".*", L);
  EXPECT_EQ(L, (Strings{"", "Music/", "Music/Old/", "Speech/"}));
  ListSubFoldersWithFiles(T / "Nowhere", ".*", L);
  EXPECT_EQ(L, (Strings{""}));
}

TEST(FileHelpers, FindFileInTreeIgnoresCaseAndSurvivesLoops) {
  TTempFolder T("telvo-files");
  WriteTextFile(T / "Dir/A/b/Target.WAV", "x");
  WriteTextFile(T / "Dir/Z/target.wav", "x");
  // A link back to the top must not make the walk go round for ever.
  fs::create_directory_symlink(T / "Dir", T / "Dir/A/loop");

  // Both A/b and Z hold a match, and the one under A is expected. The path comes back as spelt on
  // disk, not as in the call.
  EXPECT_EQ(FindFileInTree(T / "dir", "TARGET.wav"), T / "Dir/A/b/Target.WAV");
  EXPECT_EQ(FindFileInTree(T / "Dir/Z", "Target.WAV"), T / "Dir/Z/target.wav");
  EXPECT_EQ(FindFileInTree(T / "Dir", "b"), "");  // a folder is not a file
  EXPECT_EQ(FindFileInTree(T / "Dir", "other.wav"), "");
  EXPECT_EQ(FindFileInTree(T / "Nowhere", "target.wav"), "");
}

TEST(FileHelpers, CopyEraseAndReplace) {
  TTempFolder T("telvo-files");
  WriteTextFile(T / "Source.par", "new text");
  // Thirty hours back, so that a copy stamped with the current time would fail the comparison
  // below.
  const auto Then = fs::last_write_time(T / "Source.par") - std::chrono::hours(30);
  fs::last_write_time(T / "Source.par", Then);

  EXPECT_TRUE(CopyFileTo(T / "source.PAR", T / "Copy.par"));
  EXPECT_EQ(ReadTextFile(T / "Copy.par"), "new text");
  EXPECT_EQ(fs::last_write_time(T / "Copy.par"), Then);

  WriteTextFile(T / "Old.par", "old text");
  EXPECT_FALSE(CopyFileTo(T / "Source.par", T / "Old.par"));  // does not replace
  EXPECT_EQ(ReadTextFile(T / "Old.par"), "old text");
  // The new text lands in the existing Old.par. Where the file system tells case apart, a plain
  // copy would have made a second file OLD.par beside it.
  EXPECT_TRUE(CopyFileReplacing(T / "Source.par", T / "OLD.par"));
  EXPECT_EQ(ReadTextFile(T / "Old.par"), "new text");
  EXPECT_FALSE(fs::exists(T / "OLD.par"));

  // Nothing to copy, or the file onto itself: the destination is kept.
  WriteTextFile(T / "Keep.par", "keep");
  EXPECT_FALSE(CopyFileReplacing(T / "Missing.par", T / "Keep.par"));
  // keep.PAR leads to Keep.par itself. Clearing the destination before such a copy would destroy
  // the only source, hence the refusal.
  EXPECT_FALSE(CopyFileReplacing(T / "Keep.par", T / "keep.PAR"));
  EXPECT_EQ(ReadTextFile(T / "Keep.par"), "keep");
  EXPECT_FALSE(CopyFileTo(T / "Missing.par", T / "Other.par"));
  EXPECT_FALSE(fs::exists(T / "Other.par"));

  EXPECT_TRUE(EraseFileQuiet(T / "COPY.PAR"));
  EXPECT_FALSE(fs::exists(T / "Copy.par"));
  EXPECT_FALSE(EraseFileQuiet(T / "Copy.par"));
  fs::create_directories(T / "Folder");
  EXPECT_FALSE(EraseFileQuiet(T / "Folder"));
  EXPECT_TRUE(fs::exists(T / "Folder"));

  // No temporary copies are left behind.
  int Count = 0;
  for (const auto& E : fs::directory_iterator(T.Path())) Count += E.is_regular_file() ? 1 : 0;
  EXPECT_EQ(Count, 3);  // Source.par, Old.par, Keep.par
}

TEST(FileHelpers, CopyFileReplacingOntoADestinationThatCannotBeErased) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "runs as root, whom a read-only folder does not stop from erasing";
  TTempFolder T("telvo-files");
  WriteTextFile(T / "Source.par", "new text");
  WriteTextFile(T / "Locked/Dest.par", "old text");
  // Without write permission on the folder its entries can be neither added nor removed, but the
  // file in it can still be read, which the check of the old text relies on.
  fs::permissions(T / "Locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(CopyFileReplacing(T / "Source.par", T / "Locked/Dest.par"));
  EXPECT_EQ(ReadTextFile(T / "Locked/Dest.par"), "old text");
  EXPECT_FALSE(FolderIsWritable(T / "Locked"));
}

TEST(FileHelpers, CheckDestinationFolderMessages) {
  TTempFolder T("telvo-files");
  TMessageRecorder::Scope Rec;
  EXPECT_FALSE(CheckDestinationFolder(T / "Gone"));
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_EQ(Rec->Texts()[0],
            "Sorry the directory: \"" + (T / "Gone") + "\" does not exist - renamed or deleted?");
  EXPECT_EQ(Rec->Messages[0].DlgType, TMsgDlgType::mtError);

  // A folder that takes no new file: a read-only one; as root, whom permissions do not stop,
  // the process file system, which takes no files from anybody.
  std::string Locked = "/proc";
  if (::geteuid() != 0) {
    Locked = T / "Locked";
    fs::create_directories(Locked);
    fs::permissions(Locked, fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_FALSE(CheckDestinationFolder(Locked));
  ASSERT_EQ(Rec->Texts().size(), 2u);
  EXPECT_EQ(Rec->Texts()[1],
            "Sorry unable to write file to destination path: " + Locked +
                "\r\nThis error may occur:\r\n"
                "  -if you do not have permission to write files to this location,\r\n"
                "  -if external disk is has power failure\r\n"
                "  -due to problems with network drive.");

  fs::create_directories(T / "Rooms");
  EXPECT_TRUE(CheckDestinationFolder(T / "ROOMS"));
  EXPECT_TRUE(FolderIsWritable(T / "Rooms"));
  EXPECT_TRUE(fs::is_empty(T / "Rooms"));  // the trial file is gone
  EXPECT_EQ(Rec->Texts().size(), 2u);
}

TEST(FileHelpers, ClusterSizeDiskSpaceAndFileSize) {
  TTempFolder T("telvo-files");
  // Ok is set to the opposite of the expected result before each call, to show that the call
  // writes it. A path that starts with two slashes of either kind gives 1024 and false.
  bool Ok = true;
  EXPECT_EQ(GetClusterSize("\\\\server\\share\\Hall.par", Ok), 1024);
  EXPECT_FALSE(Ok);
  Ok = true;
  EXPECT_EQ(GetClusterSize("//server/share/Hall.par", Ok), 1024);
  EXPECT_FALSE(Ok);
  const int Cluster = GetClusterSize(T / "Hall.par", Ok);
  EXPECT_TRUE(Ok);
  EXPECT_GE(Cluster, 512);
  // Only a power of two passes, given the bound above: 4096 & 4095 is 0, while 4097 & 4096 is not.
  EXPECT_EQ(Cluster & (Cluster - 1), 0);

  int64_t Free = -1;
  int64_t Total = -1;
  GetDiskSpace(T / "not yet/Hall.par", Free, Total);
  EXPECT_GT(Total, 0);
  EXPECT_GE(Free, 0);
  EXPECT_LE(Free, Total);

  // A sparse file beyond 4 GiB takes no disk space but must report its full size.
  const int64_t Big = (int64_t{5} << 30) + 123;
  WriteTextFile(T / "Big.dat", "");
  fs::resize_file(T / "Big.dat", static_cast<uintmax_t>(Big));
  // Cut to 32 bits, the size would come out as 1073741947 instead of 5368709243.
  EXPECT_EQ(GetFileSizeByName(T / "big.DAT"), Big);
  EXPECT_EQ(GetFileSizeByName(T / "none.dat"), 0);
  EXPECT_EQ(GetFileSizeByName(T.Path()), 0);
}

TEST(FileHelpers, DeleteFolderTreeRemovesLinksNotTheirTargets) {
  TTempFolder T("telvo-files");
  WriteTextFile(T / "Tree/a.par", "x");
  WriteTextFile(T / "Tree/Sub/Deeper/b.par", "x");
  fs::create_directories(T / "Tree/Empty");
  WriteTextFile(T / "Outside/precious.par", "keep");
  fs::create_directory_symlink(T / "Outside", T / "Tree/Sub/link");

  // The link inside Sub has to be removed as an entry; walking into it would delete the file in
  // Outside.
  DeleteFolderTree(T / "TREE");
  EXPECT_FALSE(fs::exists(T / "Tree"));
  EXPECT_EQ(ReadTextFile(T / "Outside/precious.par"), "keep");

  // A link to a folder given as the tree is not followed.
  fs::create_directory_symlink(T / "Outside", T / "Alias");
  DeleteFolderTree(T / "Alias");
  EXPECT_EQ(ReadTextFile(T / "Outside/precious.par"), "keep");
  DeleteFolderTree(T / "Missing");  // quietly nothing
}

TEST(FileHelpers, FileDateTimeAndRecycleBin) {
  TTempFolder T("telvo-files");
  WriteTextFile(T / "Hall.par", "x");
  const auto When = std::chrono::sys_days{std::chrono::year{2011} / 3 / 14} + std::chrono::hours{9};
  EXPECT_TRUE(SetFileDateTime(T / "HALL.PAR", When));
  EXPECT_EQ(fs::file_time_type::clock::to_sys(fs::last_write_time(T / "Hall.par")), When);
  EXPECT_FALSE(SetFileDateTime(T / "Missing.par", When));

  fs::create_directories(T / "xdg");
  // Has to be set before the move: it puts the Trash folder inside the temporary folder, where the
  // checks below look. The file goes in under its name on disk, Hall.par, although the call says
  // hall.PAR.
  TEnvScope DataHome("XDG_DATA_HOME", T / "xdg");
  EXPECT_TRUE(MoveFileToRecycleBin(T / "hall.PAR"));
  EXPECT_FALSE(fs::exists(T / "Hall.par"));
  EXPECT_TRUE(fs::exists(T / "xdg/Trash/files/Hall.par"));
  EXPECT_FALSE(MoveFileToRecycleBin(T / "Hall.par"));
}

TEST(FileHelpers, HttpGetTextRefusesOtherSchemes) {
  // The old text shows that a refused call clears the response too.
  std::string Response = "stale";
  EXPECT_FALSE(HttpGetText("file:///etc/hostname", Response));
  EXPECT_EQ(Response, "");
}

}  // namespace
}  // namespace telvo
