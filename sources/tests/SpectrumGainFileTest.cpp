/*
 * Checks the spectrum gain library at three levels: parsing lines in memory, reading a file from
 * disk, and loading with an error dialog that can open the editor. A result holds either the
 * entries or the line, column and message of the first fault, and the same position is later
 * handed to the editor. Tests that change the global setup strings or the editor launcher put the
 * earlier value back before their assertions.
 */
#include "sources/SpectrumGainFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

std::vector<std::string> Entry(const std::string& Desc, const std::string& Values) {
  return {"DESCRIPTION \"" + Desc + "\"", "COMMENT \"c\"", "TYPE SPECTRUM", Values};
}

TEST(SpectrumGainFile, MissingFileGetsTheDefaultLibrary) {
  testing::TTempFolder Dir;
  // The library's file name is built from this global, so it is pointed at an empty folder for the
  // test.
  const TSetupStrings Saved = SetupStrings;
  SetupStrings.DirectivityDirectory = Dir.Path();
  const std::string Name = SpectrumGainFileName();
  EXPECT_EQ(Name, Dir.Path() + "/Source_Spectrum_Gain.txt");
  const TSpectrumEqReadResult R = ReadSpectrumGainFile(Name);
  // Restored before the first assertion, since a failed ASSERT leaves the test at once and would
  // keep the temporary folder in the setup.
  SetupStrings = Saved;
  ASSERT_TRUE(R.Ok) << R.Message;
  ASSERT_EQ(R.Entries.size(), 7u);
  // The first four rows are spectra, the last three are gains for rows 1 to 3 against row 0. In
  // the first band 48 - 45 = 3, 52 - 45 = 7 and again 7.
  const float Table[7][8] = {{45.0f, 55.0f, 65.3f, 69.0f, 63.0f, 55.8f, 49.8f, 44.5f},
                             {48.0f, 59.0f, 69.5f, 74.9f, 71.9f, 63.8f, 57.3f, 48.4f},
                             {52.0f, 63.0f, 72.1f, 79.6f, 80.2f, 72.9f, 65.9f, 54.8f},
                             {52.0f, 63.0f, 73.1f, 84.0f, 89.3f, 82.4f, 74.9f, 64.1f},
                             {3, 4, 4.2f, 5.9f, 8.9f, 8, 7.5f, 3.9f},
                             {7, 8, 6.8f, 10.6f, 17.2f, 17.1f, 16.1f, 10.3f},
                             {7, 8, 7.8f, 15, 26.3f, 26.6f, 25.1f, 19.6f}};
  for (int e = 0; e < 7; ++e) {
    const auto& Rec = R.Entries[static_cast<std::size_t>(e)].Rec;
    EXPECT_EQ(Rec.IsSpectrum, e < 4);
    EXPECT_NE(Rec.Comment.find("\n\r"), std::string::npos);
    // FreqArr counts its bands from 1, the table from 0.
    for (int b = 1; b <= 8; ++b) EXPECT_FLOAT_EQ(Rec.FreqArr[b], Table[e][b - 1]) << e << " " << b;
  }
  EXPECT_EQ(SpectrumEqCaption(R.Entries[0]), "SPECTRUM: Speech normal vocal effort");
  EXPECT_EQ(R.Entries[6].Description,
            "Speech shouted vocal effort  (attenuation factors to apply to normal vocal effort)");
  // The gains are the differences to the normal spectrum.
  for (int e = 1; e <= 3; ++e)
    for (int b = 1; b <= 8; ++b)
      EXPECT_NEAR(R.Entries[static_cast<std::size_t>(e)].Rec.FreqArr[b] - R.Entries[0].Rec.FreqArr[b],
                  R.Entries[static_cast<std::size_t>(e + 3)].Rec.FreqArr[b], 1e-4);
}

TEST(SpectrumGainFile, LooseSyntaxIsAccepted) {
  // Keywords may be in any case and indented, and comments or blank lines may stand inside an
  // entry. The description without quotes is accepted as empty. The last value follows a no-break
  // space in UTF-8; its literal is split because the hex escape would otherwise take the 8 as a
  // further digit.
  const std::vector<std::string> Lines = {
      "; head", "", "  description\t\"Low\"  ", "* a comment inside the entry", "", "/ another",
      "Comment \"first\\\\second\"", ": more", "type gain extra words", "1 2 3 4 5 6 7\xC2\xA0" "8",
      "DESCRIPTION no quotes", "COMMENT \"x\"", "TYPE SPECTRUM", "1 2 3 4 5 6 7 8",
      "DESCRIPTION \"cut short\"", "COMMENT \"\""};
  const TSpectrumEqReadResult R = ParseSpectrumGainLines(Lines, "f.txt");
  ASSERT_TRUE(R.Ok) << R.Message;
  ASSERT_EQ(R.Entries.size(), 2u);  // the unfinished third entry is dropped silently
  EXPECT_EQ(R.Entries[0].Description, "Low");
  EXPECT_FALSE(R.Entries[0].Rec.IsSpectrum);
  // The literal holds two backslashes in a row after escaping, and the parser turns that pair into
  // a line break.
  EXPECT_EQ(R.Entries[0].Rec.Comment, "first\n\rsecond");
  EXPECT_FLOAT_EQ(R.Entries[0].Rec.FreqArr[8], 8.0f);
  EXPECT_EQ(R.Entries[1].Description, "");
}

TEST(SpectrumGainFile, ErrorsNameTheLineAndTheProblem) {
  // Line and Column count from 1. The column is that of the offending character: the comma in 45,0
  // is the third, the x in the fourth value the seventh. A wrong number of values or a missing
  // keyword gives column 1.
  struct TCase {
    std::vector<std::string> Lines;
    int Line, Column;
    std::string Tail;
  };
  const std::string Eight = "error reading frequency values (8 floating point values expected)";
  const std::vector<TCase> Cases = {
      {Entry("a", "1 2 3 4 5 6 7"), 4, 1, Eight},
      {Entry("a", "1 2 3 4 5 6 7 8 9"), 4, 1, Eight},
      {Entry("a", "45,0 2 3 4 5 6 7 8"), 4, 3,
       "error reading 1. frequency band value (floating point value expected)"},
      {Entry("a", "1 2 3 x 5 6 7 8"), 4, 7, "error reading 4. frequency band value (floating point value expected)"},
      {{"COMMENT \"x\""}, 1, 1,
       "this line should start with the keyword DESCRIPTION followed by the description text delimmeted by "
       "quotes: \"\""},
      {{"DESCRIPTION\"x\""}, 1, 1,
       "this line should start with the keyword DESCRIPTION followed by the description text delimmeted by "
       "quotes: \"\""},
      {{"DESCRIPTION \"x\"", "TYPE GAIN"}, 2, 1,
       "this line should start with the keyword COMMENT followed by the comment text delimmeted by quotes: \"\""},
      {{"DESCRIPTION \"x\"", "COMMENT \"\"", "KIND GAIN"}, 3, 1,
       "this line should start with the keyword TYPE followed by either 'SPECTRUM' or GAIN'"},
      {{"DESCRIPTION \"x\"", "COMMENT \"\"", "TYPE LEVEL"}, 3, 1,
       "this line should containg the text 'SPECTRUM' or GAIN'"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Lines.back());
    const TSpectrumEqReadResult R = ParseSpectrumGainLines(C.Lines, "lib.txt");
    EXPECT_FALSE(R.Ok);
    // A failed parse hands out no entries.
    EXPECT_TRUE(R.Entries.empty());
    EXPECT_EQ(R.ErrorLine, C.Line);
    EXPECT_EQ(R.ErrorColumn, C.Column);
    // The message quotes the faulty line in full, hence the index one below the reported number.
    EXPECT_EQ(R.Message, "Error at line " + std::to_string(C.Line) + ": " + C.Lines[static_cast<std::size_t>(C.Line - 1)] +
                             "\n\r  reading: lib.txt\n\r  " + C.Tail);
  }
  // Nothing complete: the error lies behind the last line, with an empty problem.
  const TSpectrumEqReadResult R = ParseSpectrumGainLines({"; only", "DESCRIPTION \"x\""}, "lib.txt");
  // Two lines were given, so the reported line is 3, while the quoted text is still that of the
  // last line. An unfinished entry is dropped silently only if a complete one was read.
  EXPECT_FALSE(R.Ok);
  EXPECT_EQ(R.Message, "Error at line 3: DESCRIPTION \"x\"\n\r  reading: lib.txt\n\r  ");
}

TEST(SpectrumGainFile, ByteOrderMarksAndWindows1252) {
  testing::TTempFolder Dir;
  const std::string Body = "DESCRIPTION \"D\xE4mpfung\"\r\nCOMMENT \"\"\r\nTYPE GAIN\r\n1 2 3 4 5 6 7 8\r\n";
  {
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before they are read.
    std::ofstream(Dir / "ansi.txt", std::ios::binary) << Body;
    // The byte order mark is a literal of its own, because the D of DESCRIPTION is a hex digit and
    // would join the last escape.
    std::ofstream(Dir / "bom.txt", std::ios::binary) << "\xEF\xBB\xBF" "DESCRIPTION \"D\xC3\xA4mpfung\"\nCOMMENT \"\"\nTYPE GAIN\n1 2 3 4 5 6 7 8\n";
    std::string U16 = "\xFF\xFE";
    // In UTF-16 little endian each of these characters is its own code followed by a zero byte, so
    // E4 becomes E4 00. The unsigned type keeps that code from turning negative.
    for (unsigned char C : std::string("DESCRIPTION \"D\xE4mpfung\"\nCOMMENT \"\"\nTYPE GAIN\n1 2 3 4 5 6 7 8\n")) {
      U16 += static_cast<char>(C);
      U16 += '\0';
    }
    // Inserting a std::string writes its whole length, so the zero bytes do not end the output.
    std::ofstream(Dir / "u16.txt", std::ios::binary) << U16;
  }
  for (const char* F : {"ansi.txt", "bom.txt", "u16.txt"}) {
    const TSpectrumEqReadResult R = ReadSpectrumGainFile(Dir / F);
    ASSERT_TRUE(R.Ok) << F << R.Message;
    EXPECT_EQ(R.Entries[0].Description, "D\u00e4mpfung") << F;
  }
}

TEST(SpectrumGainFile, BrokenFileOffersTheEditorAtTheFaultyValue) {
  testing::TTempFolder Dir;
  std::ofstream(Dir / "Source_Spectrum_Gain.txt", std::ios::binary)
      << "DESCRIPTION \"a\"\r\nCOMMENT \"\"\r\nTYPE GAIN\r\n1 2 3 4 5 6 7 8x\r\n";
  std::vector<std::string> Argv;
  // Records the command line and reports success, so no editor is started.
  const TProgramLauncher Previous = SetEditorLauncher([&Argv](const std::vector<std::string>& A) {
    Argv = A;
    return true;
  });
  TMessageRecorder::Scope Rec;
  // The answer must be waiting before the load, which asks its question while it runs.
  Rec->Answers.push_back(mrYes);
  // The name differs from the stored file in case only; the command line below must carry the
  // spelling found on disk.
  const TSpectrumEqReadResult R = LoadSpectrumGainFile(Dir / "source_spectrum_gain.TXT");
  SetEditorLauncher(Previous);
  EXPECT_FALSE(R.Ok);
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].DlgType, TMsgDlgType::mtError);
  EXPECT_EQ(Rec->Messages[0].Buttons, mbYes | mbNo);
  EXPECT_NE(Rec->Messages[0].Msg.find("error reading 8. frequency band value"), std::string::npos);
  EXPECT_EQ(Argv, EditorCommandLine(Dir / "Source_Spectrum_Gain.txt", 4, 16, [&] {
              std::string M = R.Message;
              for (char& C : M) C = C == '\n' ? '|' : C == '\r' ? ' ' : C;
              return M;
            }()));
}

TEST(SpectrumGainFile, PopulationAddsTenLogN) {
  // 10 lg 100 = 20, so 45 becomes 65.
  EXPECT_FLOAT_EQ(SpectrumEqDbToAdd(45.0f, 100), 65.0f);
  // A population of 1 adds nothing, which leaves only the rounding of the level: 45.004 gives 45.
  EXPECT_FLOAT_EQ(SpectrumEqDbToAdd(45.004f, 1), 45.0f);
  // The added 10 lg 2 = 3.0103 keeps its decimals: a sum rounded to 6.91 would miss 6.9103 by more
  // than the tolerance.
  EXPECT_NEAR(SpectrumEqDbToAdd(3.9f, 2), 3.9f + 3.0103f, 1e-4);
}

}  // namespace
}  // namespace telvo
