/*
 * Exercises the material library from the outside: reading and writing its text file, the checks
 * on both, the number-ordered list, name search, links inside names and the import of old six-band
 * files. The tests share a fixture that gives each one a temporary folder and swaps the dialogs
 * and the editor launcher for recorders, so a test acts on a TMaterialLibStringList and then
 * compares recorded messages, launch arguments and raw file bytes. Files are compared as bytes
 * because line ends, the byte-order mark and the number of decimals belong to the format. Global
 * settings that a test changes have to be put back, since the tests run in one process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "core/TextEditor.h"
#include "materials/MaterialLibrary.h"
#include "room/tests/RoomTestSupport.h"
#include "setup/ProgramSetup.h"

using namespace telvo;
using telvo::testing::Bands;
using telvo::testing::Flat;
namespace fs = std::filesystem;

namespace {

// Fixtures under this folder are inputs shared by several tests. A test that saves a list read
// from here must first point the list at its temporary folder.
const std::string DataDir = TELVO_TEST_DATA;
const std::string ExampleLibrary = std::string(TELVO_EXAMPLES) + "/Material.Li8";

// Binary mode keeps CR LF and the byte-order mark as they are on disk. A file that cannot be
// opened gives an empty string, not an error, so callers that depend on a fixture check for that
// themselves.
std::string ReadBytes(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is closed at the end of the statement and the bytes can be read
// back as soon as this returns. Existing content is replaced.
void WriteBytes(const std::string& FileName, const std::string& Bytes) {
  std::ofstream(FileName, std::ios::binary) << Bytes;
}

// The three fixed materials as a library file holds them, followed by Rest.
std::string Library(const std::string& Rest = "", const std::string& Fixed = "") {
  return (Fixed.empty() ? "0 Transparent\n0 0 0 0 0 0 0 0\n"
                          "1 Absorbent\n1 1 1 1 1 1 1 1\n"
                          "2 Reflective\n0 0 0 0 0 0 0 0\n"
                        : Fixed) +
         Rest;
}

// Every test gets its own folder, a message recorder and an editor launcher that only records
// what it would have started.
class MaterialLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char Template[] = "/tmp/telvo-matlib-XXXXXX";
    ASSERT_NE(::mkdtemp(Template), nullptr);
    Dir = Template;
    // The launcher captures this fixture, so it must not outlive it; the previous one is kept for
    // TearDown. Returning true tells the caller that the editor started.
    PreviousLauncher = SetEditorLauncher([this](const std::vector<std::string>& Argv) {
      Editor.push_back(Argv);
      return true;
    });
    // Some tests redirect MaterialDirectory, a global, to their own folder. The whole structure is
    // saved so that later tests see the original settings.
    SavedStrings = SetupStrings;
    // No reply is queued at the start. A test that wants a dialog answered fills Answers itself,
    // as the broken-library test does with mrYes.
    Rec->Answers.clear();
  }
  // Runs even when an ASSERT has ended the test early, which is why the globals are restored here
  // and not at the end of each test.
  void TearDown() override {
    SetEditorLauncher(PreviousLauncher);
    SetupStrings = SavedStrings;
    // The link tests install openers that refer to their own local variables. Those variables are
    // gone by now, so the opener has to be dropped.
    SetWebLinkOpener({});
    // With an error code, remove_all reports a failed clean-up through Ec instead of throwing out
    // of TearDown.
    std::error_code Ec;
    fs::remove_all(Dir, Ec);
  }
  std::string Path(const std::string& Name) const { return (fs::path(Dir) / Name).string(); }
  // Gives an empty string when nothing was reported, so it can be streamed into a failure text
  // without checking first.
  std::string LastText() const { return Rec->Texts().empty() ? std::string() : Rec->Texts().back(); }

  std::string Dir;
  TMessageRecorder::Scope Rec;
  // One entry for each launch, holding the full argument list the editor would have received.
  std::vector<std::vector<std::string>> Editor;
  TProgramLauncher PreviousLauncher;
  TSetupStrings SavedStrings;
};

// ---- Reading and writing in every text encoding ----

TEST_F(MaterialLibraryTest, EveryEncodingReadsAndWritesTheCanonicalFile) {
  // This file is the reference for all the encodings below: whichever fixture is read, saving must
  // give exactly these bytes.
  const std::string Canonical = ReadBytes(DataDir + "/Canonical-UTF8.Li8");
  // Without this check a missing fixture would show up only later, as a confusing byte mismatch.
  ASSERT_FALSE(Canonical.empty());
  // Without a byte-order mark: UTF-8 as editors on this system write it, and Windows-1252.
  for (const char* Fixture : {"Canonical-UTF8.Li8", "Loose-UTF8.Li8", "Loose-UTF8-NoMark.Li8",
                              "Loose-UTF16LE.Li8", "Loose-UTF16BE.Li8", "Loose-ANSI.Li8"}) {
    SCOPED_TRACE(Fixture);
    TMaterialLibStringList L;
    ASSERT_TRUE(L.ReadLibaryFromFile(DataDir + "/" + Fixture)) << LastText();
    // The three fixed materials take positions 0 to 2, so the library's own materials start at
    // position 3.
    ASSERT_EQ(L.Count(), 7);
    EXPECT_EQ(L.Strings(3), "Glaswolle 50 mm \u2013 D\u00e4mmung \u00f8 48 kg/m\u00b3");
    // Position and material number are different things: position 3 holds material 10. Bands, by
    // contrast, count from 1 to 8 in GetOneAbsCoeff.
    EXPECT_EQ(L.GetMatLibNumber(3), 10);
    EXPECT_FLOAT_EQ(L.GetOneAbsCoeff(3, 2), 0.45f);
    EXPECT_EQ(L.Strings(4), "Calculated panel");
    EXPECT_EQ(L.GetFormula(4), "Plate(12 mm, 800 kg/m3); Air(50 mm); Rigid");
    EXPECT_FLOAT_EQ(L.GetOneAbsCoeff(4, 1), 0.35f);  // written 3.5E-1 in the loose files
    EXPECT_FLOAT_EQ(L.GetOneAbsCoeff(5, 8), 0.73f);  // words after the eighth value are ignored
    // The largest number a 32-bit signed material number can hold must survive reading.
    EXPECT_EQ(L.GetMatLibNumber(6), 2147483647);

    // Reading makes the file just read the target of the next save. Without this line the save
    // would overwrite the fixture.
    L.MatLibPathAndName = Path("Out.Li8");
    ASSERT_TRUE(L.WriteLibaryFile());
    EXPECT_EQ(ReadBytes(Path("Out.Li8")), Canonical);
  }
  // The recorder is not cleared inside the loop, so this covers the messages of all the fixtures.
  EXPECT_TRUE(Rec->Texts().empty());
}

TEST_F(MaterialLibraryTest, UnmarkedUtf8LibraryKeepsItsNamesThroughReadAndSave) {
  // The canonical library less its mark: saving gives back the same bytes with the mark.
  const std::string Canonical = ReadBytes(DataDir + "/Canonical-UTF8.Li8");
  // Makes sure that the three bytes cut off below are the mark and not the start of the first
  // material.
  ASSERT_EQ(Canonical.substr(0, 3), "\xEF\xBB\xBF");
  // Material 12 adds one more accented name in UTF-8 without a mark. It is deleted again before
  // saving so that the result can be compared with the canonical bytes.
  WriteBytes(Path("NoMark.Li8"),
             Canonical.substr(3) +
                 "12\tB\u00e9ton brut\r\n\t0.01\t0.01\t0.02\t0.02\t0.02\t0.03\t0.04\t0.05\r\n");
  TMaterialLibStringList L;
  ASSERT_TRUE(L.ReadLibaryFromFile(Path("NoMark.Li8"))) << LastText();
  EXPECT_EQ(L.Strings(3), "Glaswolle 50 mm \u2013 D\u00e4mmung \u00f8 48 kg/m\u00b3");
  const int Beton = L.GetItemNumber(12);
  // A number that is not found gives -1, which must not be used as a position in the lines below.
  ASSERT_GE(Beton, 0);
  EXPECT_EQ(L.Strings(Beton), "B\u00e9ton brut");
  L.Delete(Beton);
  // No path is set here: the save goes back to NoMark.Li8, the file that was read.
  ASSERT_TRUE(L.WriteLibaryFile());
  EXPECT_EQ(ReadBytes(Path("NoMark.Li8")), Canonical);
  EXPECT_TRUE(Rec->Texts().empty());
}

TEST_F(MaterialLibraryTest, WrittenLibraryKeepsNamesFormulasAndFiveDecimals) {
  TMaterialLibStringList L;
  // Materials 0, 1 and 2 are added first because reading the file back fails without them.
  L.AddStringMatNumberAndAbsCoeff("Air", 0, Flat(0));
  L.AddStringMatNumberAndAbsCoeff("Open", 1, Flat(1));
  L.AddStringMatNumberAndAbsCoeff("Hard", 2, Flat(0));
  // The blanks before the name, the tab before the marker and the semicolon after it are
  // separators and get dropped. The semicolon and tab inside the formula belong to it and must
  // stay.
  L.AddStringMatNumberAndAbsCoeff(std::string("  Panel\t") + MaterialCalculatorMarker + ";A;B\tC", 7,
                                  Bands({0.123456f, 0.5f, 0.999994f, 0.000004f, 1, 0, 0.25f, 0.75f}));
  L.MatLibPathAndName = Path("Lib.Li8");
  ASSERT_TRUE(L.WriteLibaryFile());
  const std::string Bytes = ReadBytes(L.MatLibPathAndName);
  EXPECT_EQ(Bytes.substr(0, 3), "\xEF\xBB\xBF");
  // Shows the layout of one entry: number, tab and text on the first line, then eight values each
  // led by a tab, then an empty line. Rounding to five decimals turns 0.123456 into 0.12346,
  // 0.999994 into 0.99999 and 0.000004 into 0.00000.
  EXPECT_NE(Bytes.find(std::string("7\tPanel\t") + MaterialCalculatorMarker + ";A;B\tC\r\n"
                       "\t0.12346\t0.50000\t0.99999\t0.00000\t1.00000\t0.00000\t0.25000\t0.75000\r\n\r\n"),
            std::string::npos);

  TMaterialLibStringList Back;
  ASSERT_TRUE(Back.ReadLibaryFromFile(L.MatLibPathAndName)) << LastText();
  EXPECT_EQ(Back.Strings(3), "Panel");
  EXPECT_EQ(Back.GetFormula(3), "A;B\tC");
  EXPECT_EQ(Back.GetMatFileString(3), L.GetMatFileString(3));
  // The value read back is the rounded one from the file, not the 0.123456 that the first list
  // still holds.
  EXPECT_FLOAT_EQ(Back.GetOneAbsCoeff(3, 1), 0.12346f);
}

TEST_F(MaterialLibraryTest, CoefficientsAreWrittenWithAPointWhateverTheDecimalSeparator) {
  // The separator is global to the program, so it is saved here and put back before the first
  // ASSERT; a failure there would otherwise leave the comma set for later tests.
  const char Saved = DecimalSeparator();
  SetDecimalSeparator(',');
  TMaterialLibStringList L;
  L.AddStringMatNumberAndAbsCoeff("Air", 0, Flat(0));
  L.AddStringMatNumberAndAbsCoeff("Open", 1, Flat(1));
  L.AddStringMatNumberAndAbsCoeff("Hard", 2, Flat(0));
  L.MatLibPathAndName = Path("Comma.Li8");
  // The result is kept in a variable and not asserted at once, so that the separator is restored
  // even when the save fails.
  const bool Written = L.WriteLibaryFile();
  SetDecimalSeparator(Saved);
  ASSERT_TRUE(Written);
  EXPECT_NE(ReadBytes(L.MatLibPathAndName).find("\t1.00000\t"), std::string::npos);
  TMaterialLibStringList Back;
  EXPECT_TRUE(Back.ReadLibaryFromFile(L.MatLibPathAndName)) << LastText();
}

// ---- Every check and its message ----

struct TBrokenCase {
  const char* Title;
  // Complete content of the library file, not only the faulty entry.
  std::string Text;
  std::string Message;  // the whole message, before the offer of the editor
  int Line;             // where the editor would open; -1 for the library checks
  // A value above 0 also adds the F1 hint to the expected message; 0 means there is no help topic.
  int HelpCtx;
};

TEST_F(MaterialLibraryTest, EveryBrokenLibraryGivesItsOneMessage) {
  const std::string P = Path("Broken.Li8");
  // Middle part shared by the messages that name a line. The faulty line follows in brackets
  // without its leading blanks, so "  1.0 Odd" appears as "1.0 Odd".
  const std::string In = " in " + P + ":\r\n[";
  const std::vector<TBrokenCase> Cases = {
      {"number with a point", Library("\n  1.0 Odd\n0 0 0 0 0 0 0 0\n"),
       "Error reading material number in line 8" + In + "1.0 Odd]\r\nThe value is not an integer.", 8, 0},
      {"number not a number", Library("abc\n0 0 0 0 0 0 0 0\n"),
       "Error reading material number in line 7" + In + "abc]\r\nThe value is not an integer.", 7, 0},
      {"number too large", Library("2147483648 Big\n0 0 0 0 0 0 0 0\n"),
       "Error in line 7" + In + "2147483648 Big]\r\nMaterial number outside [0-2147483647].", 7, 0},
      {"negative number", Library("-1 Neg\n0 0 0 0 0 0 0 0\n"),
       "Error in line 7" + In + "-1 Neg]\r\nMaterial number outside [0-2147483647].", 7, 0},
      {"coefficients missing", Library("9 Last\n\n  \n"),
       "Error in line 7" + In + "9 Last]\r\nAbs. coefficients are missing.", 7, 0},
      {"seven values", Library("9 Short\n0.1 0.1 0.1 0.1 0.1 0.1 0.1\n"),
       "Error in line 8" + In + "0.1 0.1 0.1 0.1 0.1 0.1 0.1]\r\nThe 8. abs. coeff. is not floating point.", 8, 0},
      {"decimal comma", Library("9 Comma\n0.1 0,5 0.1 0.1 0.1 0.1 0.1 0.1\n"),
       "Error in line 8" + In + "0.1 0,5 0.1 0.1 0.1 0.1 0.1 0.1]\r\nThe 2. abs. coeff. is not floating point.", 8, 0},
      {"value above 1", Library("9 High\n0.1 0.1 1.00001 0.1 0.1 0.1 0.1 0.1\n"),
       "Error in line 8" + In + "0.1 0.1 1.00001 0.1 0.1 0.1 0.1 0.1]\r\n3. Absorption coefficient outside [0-1].\r\n"
       " (the value is 1.00001)", 8, 0},
      {"negative value", Library("9 Low\n0 0 0 0 0 0 0 -0.5\n"),
       "Error in line 8" + In + "0 0 0 0 0 0 0 -0.5]\r\n8. Absorption coefficient outside [0-1].\r\n"
       " (the value is -0.50000)", 8, 0},
      {"empty library", "\r\n  \r\n", "Material library (" + P + ") holds no materials.", -1, 0},
      {"first entry is not 0", "3 Other\n0 0 0 0 0 0 0 0\n" + Library(),
       "Entry 0 in library is not material 0 (transparent)", -1, 10020},
      {"material 1 not absorbent", Library("", "0 T\n0 0 0 0 0 0 0 0\n1 A\n1 1 1 1 1 1 1 0.99\n2 R\n0 0 0 0 0 0 0 0\n"),
       "Material 1 in library is not 100% absorbent", -1, 10030},
      // A library whose second entry is fully absorbent but is not material 1 is caught too.
      {"second entry absorbent, material 1 not", Library("", "0 T\n0 0 0 0 0 0 0 0\n5 Open\n1 1 1 1 1 1 1 1\n"
                                                             "1 A\n0.5 1 1 1 1 1 1 1\n2 R\n0 0 0 0 0 0 0 0\n"),
       "Material 1 in library is not 100% absorbent", -1, 10030},
      {"material 1 missing", Library("", "0 T\n0 0 0 0 0 0 0 0\n2 R\n0 0 0 0 0 0 0 0\n"),
       "Material 1 in library is not 100% absorbent", -1, 10030},
      {"material 2 not reflective", Library("", "0 T\n0 0 0 0 0 0 0 0\n1 A\n1 1 1 1 1 1 1 1\n2 R\n0 0 0.01 0 0 0 0 0\n"),
       "Material 2 in library is not 100% reflective", -1, 0},
      {"material 2 missing", Library("", "0 T\n0 0 0 0 0 0 0 0\n1 A\n1 1 1 1 1 1 1 1\n"),
       "Material 2 in library is not 100% reflective", -1, 0},
      {"repeated number", Library("17 A\n0 0 0 0 0 0 0 0\n9 B\n0 0 0 0 0 0 0 0\n9 C\n0 0 0 0 0 0 0 0\n"
                                  "17 D\n0 0 0 0 0 0 0 0\n"),
       "Material type 17 in " + P + " is repeated", -1, 0},
  };
  for (const TBrokenCase& C : Cases) {
    SCOPED_TRACE(C.Title);
    WriteBytes(P, C.Text);
    Rec->Messages.clear();
    // Answers the offer to show the file with yes, which is what makes the launcher run. It is set
    // anew for each case, along with the cleared records.
    Rec->Answers = {mrYes};
    Editor.clear();
    TMaterialLibStringList L;
    EXPECT_FALSE(L.ReadLibaryFromFile(P));
    // A library with several possible complaints must still give a single message. This has to be
    // an ASSERT because the next line takes the first element.
    ASSERT_EQ(Rec->Messages.size(), 1u);
    const TMessageRequest& M = Rec->Messages[0];
    std::string Expected = C.Message + "\r\n\r\n Show file in Notewell?";
    if (C.HelpCtx > 0) Expected += "\r\n\r\n (Press F1 for help!)";
    EXPECT_EQ(M.Msg, Expected);
    EXPECT_EQ(M.DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(M.HelpCtx, C.HelpCtx);
    // Accepting the offer opens the library at the line of the fault.
    ASSERT_EQ(Editor.size(), 1u);
    // Checks on the whole library have no line, so both positions are passed as -1; a fault in a
    // line opens at column 1 of that line. Only the first four arguments are compared.
    const std::vector<std::string> Want = EditorCommandLine(P, C.Line, C.Line < 0 ? -1 : 1, "");
    ASSERT_GE(Editor[0].size(), 4u);
    EXPECT_EQ(std::vector<std::string>(Editor[0].begin(), Editor[0].begin() + 4),
              std::vector<std::string>(Want.begin(), Want.begin() + 4));
  }
}

// The same list object is used for the failed read and the good ones, so a failed read must not
// stop the object from being used again.
TEST_F(MaterialLibraryTest, MissingLibraryIsReportedAndAnyOrderOfTheFixedMaterialsIsAccepted) {
  TMaterialLibStringList L;
  EXPECT_FALSE(L.ReadLibaryFromFile(Path("None.Li8")));
  // There is nothing to show in an editor when the file does not exist, so the message comes
  // without the offer.
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Material library (" + Path("None.Li8") + ") not found."});
  EXPECT_TRUE(Editor.empty());

  // 0, 2, 1 in the file: the checks look at the materials by number, and the list is sorted.
  Rec->Messages.clear();
  // The literal is split after the mark because a hex escape takes in all the hex digits that
  // follow; joined together, the 0 of the first material would become part of the last escape.
  WriteBytes(Path("Order.Li8"), "\xEF\xBB\xBF" "0 T\r\n0 0 0 0 0 0 0 0\r\n12 X\r\n0 0 0 0 0 0 0 0\r\n"
                                "2 R\r\n0 0 0 0 0 0 0 0\r\n1 A\r\n1 1 1 1 1 1 1 1\r\n");
  ASSERT_TRUE(L.ReadLibaryFromFile(Path("Order.Li8"))) << LastText();
  // The file order is 0, 12, 2, 1; after reading, materials 1, 2 and 12 must be at positions 1, 2
  // and 3.
  EXPECT_EQ(L.GetMatLibNumber(1), 1);
  EXPECT_EQ(L.GetMatLibNumber(2), 2);
  EXPECT_EQ(L.GetMatLibNumber(3), 12);
  // The file is looked up without regard to case.
  EXPECT_TRUE(L.ReadLibaryFromFile(Path("ORDER.LI8")));
  EXPECT_TRUE(Rec->Texts().empty());
}

// ---- A save that fails leaves the old library as it was ----

TEST_F(MaterialLibraryTest, FailedSaveKeepsTheOldLibrary) {
  const std::string P = Path("Keep.Li8");
  fs::copy_file(DataDir + "/Canonical-UTF8.Li8", P);
  const std::string Before = ReadBytes(P);

  struct TCase {
    const char* Title;
    // Runs after a good read and just before the save. It spoils either the list in memory or the
    // folder, so the failure can come only from saving.
    std::function<void(TMaterialLibStringList&)> Break;
    std::string Contains;
  };
  // The case with the occupied temporary name has to stay last: its folder is not removed within
  // the loop and would make the saves after it fail too.
  const std::vector<TCase> Cases = {
      {"coefficient not a number",
       [](TMaterialLibStringList& L) { L.SetOneAbsCoeff(4, 3, std::numeric_limits<float>::quiet_NaN()); },
       "has the 3. absorption coefficient NAN, outside [0-1]"},
      {"coefficient above 1", [](TMaterialLibStringList& L) { L.SetOneAbsCoeff(5, 1, 1.5f); },
       "has the 1. absorption coefficient 1.50000, outside [0-1]"},
      {"line break in a name", [](TMaterialLibStringList& L) { L.SetStrings(3, "Two\nlines"); },
       "has a line break in its name or formula"},
      {"repeated number", [](TMaterialLibStringList& L) { L.Objects(5).MaterialNo = 10; },
       "has a number that another material has too"},
      {"negative number", [](TMaterialLibStringList& L) { L.Objects(6).MaterialNo = -4; }, "has a negative number"},
      // The temporary file cannot be made: its name is taken by a folder.
      {"temporary name taken",
       [P](TMaterialLibStringList&) { fs::create_directory(P + ".tmp"); }, P + ".tmp: "},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Title);
    Rec->Messages.clear();
    // A new list for each case, so the damage done by one does not carry over into the next.
    TMaterialLibStringList L;
    ASSERT_TRUE(L.ReadLibaryFromFile(P));
    // A valid change makes the list differ from the file. Without it, unchanged bytes would not
    // prove that the save had been held back.
    L.AddStringMatNumberAndAbsCoeff("New material", 99, Flat(0.5f));
    C.Break(L);
    EXPECT_FALSE(L.WriteLibaryFile());
    ASSERT_EQ(Rec->Texts().size(), 1u);
    EXPECT_NE(LastText().find(C.Contains), std::string::npos) << LastText();
    EXPECT_NE(LastText().find("The library file was not changed."), std::string::npos);
    EXPECT_EQ(ReadBytes(P), Before);
  }
  EXPECT_TRUE(fs::is_directory(P + ".tmp"));  // not ours to remove
  // The folder must go before the good save below, which needs that name for its temporary file.
  fs::remove(P + ".tmp");

  // A good save replaces the file, leaves no temporary file and keeps the file's permissions.
  fs::permissions(P, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  TMaterialLibStringList L;
  ASSERT_TRUE(L.ReadLibaryFromFile(P));
  L.InsertStringMatNumberAndAbsCoeff("New material", 99, Flat(0.5f));
  ASSERT_TRUE(L.WriteLibaryFile());
  EXPECT_NE(ReadBytes(P), Before);
  EXPECT_FALSE(fs::exists(P + ".tmp"));
  // Owner read and write plus group read is 0640. A replacement file created with default
  // permissions would usually differ from that, so the mode has to be carried over.
  EXPECT_EQ(fs::status(P).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(MaterialLibraryTest, SaveThroughALinkReplacesTheFileItPointsAt) {
  fs::copy_file(DataDir + "/Canonical-UTF8.Li8", Path("Real.Li8"));
  fs::create_symlink(Path("Real.Li8"), Path("Link.Li8"));
  TMaterialLibStringList L;
  ASSERT_TRUE(L.ReadLibaryFromFile(Path("Link.Li8")));
  L.InsertStringMatNumberAndAbsCoeff("Added", 11, Flat(0.2f));
  ASSERT_TRUE(L.WriteLibaryFile());
  // Renaming the new file over the link itself would turn the link into a plain file and leave
  // Real.Li8 with its old content. Both this and the next check are needed to rule that out.
  EXPECT_TRUE(fs::is_symlink(Path("Link.Li8")));
  EXPECT_NE(ReadBytes(Path("Real.Li8")).find("11\tAdded"), std::string::npos);
}

// ---- The list ----

TEST_F(MaterialLibraryTest, ListKeepsNumberOrderAndSplitsFormulas) {
  TMaterialLibStringList L;
  // Inserted as 10, 2, 20, 15, the materials end up as 2, 10, 15, 20 at positions 0 to 3. Blanks
  // around the name are trimmed on the way in.
  L.InsertStringMatNumberAndAbsCoeff("Ten", 10, Flat(0.1f));
  L.InsertStringMatNumberAndAbsCoeff("Two", 2, Flat(0));
  L.InsertStringMatNumberAndAbsCoeff("Twenty", 20, Flat(0.2f));
  L.InsertStringMatNumberAndAbsCoeff("  Fifteen  ", 15, Flat(0.15f));
  ASSERT_EQ(L.Count(), 4);
  EXPECT_EQ(L.Strings(0), "Two");
  EXPECT_EQ(L.Strings(2), "Fifteen");
  EXPECT_EQ(L.GetItemNumber(20), 3);
  EXPECT_EQ(L.GetItemNumber(21), -1);

  // 9 is outside the range of a coefficient, so finding it still in place shows that a failed
  // lookup leaves the caller's array alone.
  TSFreqArr A = Flat(9);
  EXPECT_FALSE(L.GetAbsCoeffsForLibId(21, A));
  EXPECT_EQ(A[1], 9.0f);
  EXPECT_TRUE(L.GetAbsCoeffsForLibId(15, A));
  EXPECT_EQ(A[8], 0.15f);
  L.SetOneAbsCoeff(1, 8, 0.7f);
  EXPECT_EQ(L.GetOneAbsCoeff(1, 8), 0.7f);
  // Bands end at 8 and positions at 3 here. Access beyond either end throws, while GetFormula
  // answers the same bad position 4 with an empty string.
  EXPECT_THROW(L.GetOneAbsCoeff(1, 9), Exception);
  EXPECT_THROW(L.Strings(4), Exception);
  EXPECT_EQ(L.GetFormula(4), "");

  // The first argument is a material number, not a position: material 10 is at position 1. Unlike
  // inserting, changing keeps the blanks around the name and removes only the separators at the
  // marker.
  ASSERT_TRUE(L.ChangeStringAndAbsCoeff(10, std::string(" Calc ") + "\t" + MaterialCalculatorMarker + ";F(1)", Flat(0.3f)));
  EXPECT_EQ(L.Strings(1), " Calc ");  // not trimmed
  std::string F;
  EXPECT_TRUE(L.GetFormulaForLibId(10, F));
  EXPECT_EQ(F, "F(1)");
  EXPECT_EQ(L.GetMatFileString(1), std::string(" Calc \t") + MaterialCalculatorMarker + ";F(1)");
  EXPECT_FALSE(L.ChangeStringAndAbsCoeff(11, "x", Flat(0)));

  // The separators around the marker are dropped whole, even when they are not single bytes.
  std::string Name;
  // C2 A0 is a no-break space and C3 A9 an accented letter, each two bytes in UTF-8. Dropping a
  // single byte would leave half a character in the name or formula. The literal is split because
  // F is a hex digit and would be taken into the escape.
  SplitMaterialText(std::string("Name\xC2\xA0") + MaterialCalculatorMarker + "\xC3\xA9" "Formula", true, Name, F);
  EXPECT_EQ(Name, "Name");
  EXPECT_EQ(F, "Formula");
  SplitMaterialText(MaterialCalculatorMarker, true, Name, F);
  EXPECT_EQ(Name, "");
  EXPECT_EQ(F, "");
}

TEST_F(MaterialLibraryTest, NextFreeNumberFillsGapsAndStaysInRange) {
  TMaterialLibStringList L;
  EXPECT_EQ(L.GetNextFreeLibraryNumber(0), 0);
  // Positions 0 to 5 hold the numbers 0, 1, 2, 5, 6 and 9. The argument of
  // GetNextFreeLibraryNumber is such a position, and the search for a gap starts right behind it.
  for (const int32_t N : {0, 1, 2, 5, 6, 9}) L.InsertStringMatNumberAndAbsCoeff("M", N, Flat(0));
  EXPECT_EQ(L.GetNextFreeLibraryNumber(5), 10);  // the last position
  EXPECT_EQ(L.GetNextFreeLibraryNumber(2), 3);   // 2 then 5: the gap's first number
  EXPECT_EQ(L.GetNextFreeLibraryNumber(3), 10);  // 5 then 6: no gap
  EXPECT_EQ(L.GetNextFreeLibraryNumber(4), 7);
  L.InsertStringMatNumberAndAbsCoeff("Top", MaxMaterialNo, Flat(0));
  // Position 6 is now the last and holds the largest number allowed, so adding one would overflow.
  // The answer falls back to the first gap in the list, 3, between 2 and 5.
  EXPECT_EQ(L.GetNextFreeLibraryNumber(6), 3);  // one above the largest number does not exist
}

// ---- Name search ----

TEST_F(MaterialLibraryTest, SearchMatchesNamesAsRegularExpressions) {
  TMaterialLibStringList L;
  const char* Names[] = {"Transparent", "Absorbent", "Reflective", "Brick wall", "Carpet 12 mm", "brick painted",
                         "Glass \u00e4"};
  // Material i is in row i + 1, because the search counts rows from 1: "Brick wall" is row 4 and
  // "brick painted" row 6.
  for (int i = 0; i < 7; ++i) L.AddStringMatNumberAndAbsCoeff(Names[i], i, Flat(0));

  // Rows count from 1: the search starts after the current row and wraps round.
  EXPECT_EQ(L.FindNextNumberThisString(1, "brick"), 4);
  EXPECT_EQ(L.FindNextNumberThisString(4, "brick"), 6);
  EXPECT_EQ(L.FindNextNumberThisString(6, "brick"), 4);
  EXPECT_EQ(L.FindNextNumberThisString(4, "^BRICK W"), 4);  // only itself matches: no move
  // Case is ignored by the matching, not by converting the pattern: in capitals, \d would become
  // \D, the opposite class, and "Carpet 12 mm" would no longer match.
  EXPECT_EQ(L.FindNextNumberThisString(1, "\\d+ mm"), 5);   // escapes keep their meaning
  EXPECT_EQ(L.FindNextNumberThisString(1, "GLASS \u00c4"), 7);
  EXPECT_EQ(L.FindNextNumberThisString(2, "x*"), 2);  // an empty match does not count
  EXPECT_EQ(L.FindNextNumberThisString(2, "zzz"), 2);
  // Start rows outside the list are accepted; from 100 and from -3 the search still reaches row 1.
  EXPECT_EQ(L.FindNextNumberThisString(100, "trans"), 1);
  EXPECT_EQ(L.FindNextNumberThisString(-3, "trans"), 1);
  EXPECT_TRUE(Rec->Texts().empty());

  // A bad pattern is reported, and the search stays where it was.
  for (const char* Bad : {"(brick", "[a-", "*", "a{2,1}", "\xFF"}) {
    SCOPED_TRACE(Bad);
    Rec->Messages.clear();
    // The start row comes back unchanged, the same result as for a valid pattern without a match.
    // Only the message tells the two apart.
    EXPECT_EQ(L.FindNextNumberThisString(3, Bad), 3);
    ASSERT_EQ(Rec->Texts().size(), 1u);
    // rfind with position 0 tests for a prefix. The text after it depends on the pattern and is
    // left open.
    EXPECT_EQ(LastText().rfind("The search text is not a valid regular expression:", 0), 0u);
  }
  // A pattern that backtracks endlessly gives up instead of hanging.
  L.AddStringMatNumberAndAbsCoeff(std::string(40, 'a') + "!", 7, Flat(0));
  // The "!" keeps $ from matching after the letters, and 40 letters can be split into groups in
  // 2^39 ways. Giving up returns the start row, like a search without a match.
  EXPECT_EQ(L.FindNextNumberThisString(1, "(a+)+$"), 1);
}

TEST_F(MaterialLibraryTest, SearchAsksForTheTextFirst) {
  TMaterialLibStringList L;
  // The count before each addition serves as the number, which gives 0 to 3 in order.
  for (const char* N : {"Air", "Open", "Hard", "Brick"}) L.AddStringMatNumberAndAbsCoeff(N, L.Count(), Flat(0));
  std::string Search = "old";
  EXPECT_EQ(L.GetNextNumberThisString(1, Search), 1);  // nobody answers: nothing happens
  EXPECT_EQ(Search, "old");

  // Drops the request from the unanswered call above, so that the size check counts only the next
  // one.
  Rec->Inputs.clear();
  // One reply for each of the three calls that follow, in order: a pattern accepted, an empty text
  // accepted, and a cancelled dialog.
  Rec->InputAnswers = {{true, "bri\\w"}, {true, ""}, {false, "air"}};
  EXPECT_EQ(L.GetNextNumberThisString(1, Search), 4);
  ASSERT_EQ(Rec->Inputs.size(), 1u);
  const TInputRequest& Asked = Rec->Inputs[0];
  // The previous search text is offered as the starting value, and the input is limited to 255
  // characters.
  EXPECT_EQ(Asked.Caption + "|" + std::to_string(Asked.MaxLength) + "|" + Asked.Value,
            "Material name to search for (or a part of it)|255|old");
  EXPECT_EQ(Search, "bri\\w");
  EXPECT_EQ(L.GetNextNumberThisString(2, Search), 2);
  EXPECT_EQ(L.GetNextNumberThisString(2, Search), 2);
  // Covers both calls above: the accepted empty text has replaced the pattern, and the "air" of
  // the cancelled dialog was not taken over.
  EXPECT_EQ(Search, "");
}

// ---- Links in names ----

TEST_F(MaterialLibraryTest, OnlyWebLinksAreOpened) {
  std::vector<std::string> Opened;
  bool Succeed = true;
  // Records the address and answers with Succeed, which the end of the test switches off to act
  // out a system that cannot open links. Both are captured by reference, so the change takes
  // effect without installing a new opener.
  SetWebLinkOpener([&](const std::string& Url) {
    Opened.push_back(Url);
    return Succeed;
  });
  TMaterialLibStringList L;
  L.AddStringMatNumberAndAbsCoeff("Plain", 0, Flat(0));
  L.AddStringMatNumberAndAbsCoeff("Maker href=\"https://example.org/a?b=1\" data", 1, Flat(0));
  L.AddStringMatNumberAndAbsCoeff("Local HREF=\"file:///etc/passwd\"", 2, Flat(0));
  L.AddStringMatNumberAndAbsCoeff("Bare HREF=\"www.example.org/x\"", 3, Flat(0));
  L.AddStringMatNumberAndAbsCoeff("Script HREF=\"javascript:alert(1)\"", 4, Flat(0));
  L.AddStringMatNumberAndAbsCoeff("Path HREF=\"/usr/bin/xterm\"", 5, Flat(0));
  L.AddStringMatNumberAndAbsCoeff("NoQuotes HREF=", 6, Flat(0));

  std::string Link = "unchanged";
  // Without a link in the name the result is false and the output string keeps its old value.
  EXPECT_FALSE(L.GetHTTP(0, Link, true));
  EXPECT_EQ(Link, "unchanged");
  // With false as the last argument the link is only extracted. The name has href in lower case,
  // so the attribute is found in either case.
  EXPECT_TRUE(L.GetHTTP(1, Link, false));
  EXPECT_EQ(Link, "https://example.org/a?b=1");
  EXPECT_TRUE(Opened.empty());

  EXPECT_TRUE(L.GetHTTP(1, Link, true));
  EXPECT_EQ(Opened, std::vector<std::string>{"https://example.org/a?b=1"});
  Opened.clear();
  EXPECT_TRUE(L.GetHTTP(3, Link, true));
  EXPECT_EQ(Opened, std::vector<std::string>{"http://www.example.org/x"});
  EXPECT_TRUE(Rec->Texts().empty());

  Opened.clear();
  for (int Item : {2, 4, 5, 6}) {
    SCOPED_TRACE(Item);
    Rec->Messages.clear();
    // True means that a link was found, not that it was opened: refused links also return true,
    // and the refusal shows only in the message.
    EXPECT_TRUE(L.GetHTTP(Item, Link, true));
    ASSERT_EQ(Rec->Texts().size(), 1u);
    EXPECT_EQ(LastText(), "Unable to open: " + Link + "\r\nOnly web addresses (http:// or https://) are opened.");
  }
  EXPECT_TRUE(Opened.empty());

  // Every attempt fails: the link itself, then with "http://" and "https://" in front.
  Succeed = false;
  Rec->Messages.clear();
  EXPECT_TRUE(L.GetHTTP(3, Link, true));
  EXPECT_EQ(Opened, (std::vector<std::string>{"http://www.example.org/x", "https://www.example.org/x"}));
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Unable to open: www.example.org/x"});
}

TEST_F(MaterialLibraryTest, WebAddressCheck) {
  // Accepted forms include a scheme in capitals, a port, an IPv6 host in brackets and a host
  // without dots.
  for (const char* Good : {"http://example.org", "HTTPS://Example.org:8443/a", "https://[2001:db8::1]/x",
                           "http://localhost:8080", "https://a-b.example.org/#top"})
    EXPECT_TRUE(IsWebAddress(Good)) << Good;
  // Refused are, among others, an empty host, a user name before the host, a port above 65535, a
  // host label that is empty or starts with a hyphen, and blanks, quotes or line breaks within the
  // address.
  for (const char* Bad : {"", "example.org", "ftp://example.org", "file:///etc/passwd", "http://", "http:///etc",
                          "https://exa mple.org", "https://user@example.org", "https://example.org:99999",
                          "https://-bad.org", "https://a..b", "http://example.org/\"x", "https://[zz]/",
                          "http://exam\nple.org"})
    EXPECT_FALSE(IsWebAddress(Bad)) << Bad;
  // "host:port" is a host, not a scheme.
  std::vector<std::string> Opened;
  SetWebLinkOpener([&](const std::string& Url) {
    Opened.push_back(Url);
    return true;
  });
  EXPECT_TRUE(OpenWebLink("intranet.example:8080/lib"));
  EXPECT_EQ(Opened, std::vector<std::string>{"http://intranet.example:8080/lib"});
  // A drive letter also stands before a colon, but what follows is no port, so the path is
  // refused.
  EXPECT_FALSE(OpenWebLink("C:\\Program Files\\x.exe"));
}

// ---- Old six-band libraries ----

TEST_F(MaterialLibraryTest, OldSixBandLibraryIsConverted) {
  // The import writes Material.Li8 into this global folder, so it has to point at the temporary
  // one before the call.
  SetupStrings.MaterialDirectory = Dir;
  ASSERT_TRUE(ImportOldMaterialLibrary(DataDir + "/OldSixBand.lib")) << LastText();
  const std::string Converted = ReadBytes(Path("Material.Li8"));
  // Six bands become eight by repeating the outer ones. The last material had 1, 0.5, 0.25, 0.125,
  // 0, 1 and gets a second 1 at each end. The converter writes four decimals in fixed columns,
  // unlike the five decimals and tabs of a saved library.
  EXPECT_EQ(Converted,
            "         5     Brick wall, unglazed\r\n"
            "         0.0300    0.0300    0.0300    0.0300    0.0400    0.0500    0.0700    0.0700\r\n"
            "        12     Carpet on concrete \xE9t\xE9\r\n"  // the old file's ANSI text stays ANSI
            "         0.0200    0.0200    0.0600    0.1400    0.3700    0.6000    0.6500    0.6500\r\n"
            "     99999     Last\r\n"
            "         1.0000    1.0000    0.5000    0.2500    0.1250    0.0000    1.0000    1.0000\r\n");
  EXPECT_TRUE(Rec->Texts().empty());

  // The converted file reads as a library once the fixed materials are in it.
  WriteBytes(Path("Full.Li8"), Library() + Converted);
  TMaterialLibStringList L;
  // The file mixes LF from Library with CR LF from the converter and holds bytes that are not
  // valid UTF-8. The reader must cope with both, and the names come out as UTF-8.
  ASSERT_TRUE(L.ReadLibaryFromFile(Path("Full.Li8"))) << LastText();
  EXPECT_EQ(L.Strings(4), "Carpet on concrete \u00e9t\u00e9");
  EXPECT_FLOAT_EQ(L.GetOneAbsCoeff(4, 1), 0.02f);  // 63 Hz from 125 Hz
  EXPECT_FLOAT_EQ(L.GetOneAbsCoeff(4, 8), 0.65f);  // 8000 Hz from 4000 Hz
}

TEST_F(MaterialLibraryTest, BrokenOldLibraryStopsTheConversionAndKeepsTheLibrary) {
  SetupStrings.MaterialDirectory = Dir;
  const std::string Target = Path("Material.Li8");
  // Placeholder content that no conversion could produce, so any write to the target during a
  // failed import would show.
  WriteBytes(Target, "previous library");
  const std::string Old = Path("Old.lib");
  const std::string Good = "1 A\r\n1 1 1 1 1 1\r\n";
  // Old libraries have their own limits: numbers end at 99999 and six values are expected. A value
  // that is missing is reported like one that is not a number, naming the first position that
  // could not be read.
  const std::vector<std::pair<std::string, std::string>> Cases = {
      {Good + "100000 Big\r\n0 0 0 0 0 0\r\n", "Material number outside [0-99999]. Found at line 3 in " + Old},
      {Good + "x Name\r\n0 0 0 0 0 0\r\n",
       "Error reading material number at line 3 in " + Old + " no integer value found."},
      {Good + "7 Name\r\n0 0 0 0,5 0 0\r\n",
       "Error reading abs. coeff. at line 4 in " + Old + " 4. value is not floating point value."},
      {Good + "7 Name\r\n0 0 0 0 0\r\n",
       "Error reading abs. coeff. at line 4 in " + Old + " 6. value is not floating point value."},
      {Good + "7 Name\r\n", "Error reading abs. coeff. at line 4 in " + Old + " 1. value is not floating point value."},
      {Good + "7 Name\r\n0 0 1.5 0 0 0\r\n", "Absorption coefficient outside [0-1]. Found in line 4 in " + Old},
      {"\r\n\r\n", "No materials found in " + Old},
  };
  for (const auto& [Text, Message] : Cases) {
    SCOPED_TRACE(Message);
    WriteBytes(Old, Text);
    Rec->Messages.clear();
    EXPECT_FALSE(ImportOldMaterialLibrary(Old));
    EXPECT_EQ(Rec->Texts(), std::vector<std::string>{Message});
    EXPECT_EQ(Rec->Messages[0].DlgType, TMsgDlgType::mtError);
    // The target is compared after each case, because one partial write would destroy the user's
    // current library.
    EXPECT_EQ(ReadBytes(Target), "previous library");
  }
  Rec->Messages.clear();
  EXPECT_FALSE(ImportOldMaterialLibrary(Path("Missing.lib")));
  // A missing old file is reported as a failure to read its first line.
  EXPECT_EQ(Rec->Texts(), std::vector<std::string>{"Error reading line 1 in " + Path("Missing.lib")});
}

// ---- The library shipped with the examples ----

TEST_F(MaterialLibraryTest, ExampleLibraryReadsAndWritesUnchanged) {
  TMaterialLibStringList L;
  ASSERT_TRUE(L.ReadLibaryFromFile(ExampleLibrary)) << LastText();
  EXPECT_TRUE(Rec->Texts().empty());
  ASSERT_GE(L.Count(), 27);
  EXPECT_EQ(L.Strings(0), "Transparent");
  EXPECT_EQ(L.GetAbsCoeffs(1), Flat(1));
  EXPECT_EQ(L.GetAbsCoeffs(2), Flat(0));
  // Starts behind the three fixed materials, which carry no source in their names and have the
  // numbers 0 to 2.
  for (int i = 3; i < L.Count(); ++i) {
    SCOPED_TRACE(L.Strings(i));
    EXPECT_NE(L.Strings(i).find("63 Hz"), std::string::npos);  // every material names its source
    EXPECT_GT(L.GetMatLibNumber(i), 2);
  }
  // Sends the save to the temporary folder; otherwise it would go to the shipped example itself.
  L.MatLibPathAndName = Path("Copy.Li8");
  ASSERT_TRUE(L.WriteLibaryFile());
  // The shipped file must stay in exactly the form the writer produces. An edit by hand with other
  // spacing, decimals or line ends breaks this test even if the file still reads well.
  EXPECT_EQ(ReadBytes(Path("Copy.Li8")), ReadBytes(ExampleLibrary));

  // Found as the global library of the material folder, whatever the letter case.
  fs::copy_file(ExampleLibrary, Path("Material.Li8"));
  SetupStrings.MaterialDirectory = Dir;
  EXPECT_EQ(GlobalMaterialLibraryPath(), Path("Material.Li8"));
}

}  // namespace
