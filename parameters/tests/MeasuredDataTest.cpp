/*
 * Checks the readers that bring measured values, target limits and measured SPL levels from text
 * files into view records or band arrays. A reading test writes its text to the temporary folder,
 * fills the results with -infinity or zero, runs a reader and then compares the results, the
 * messages caught by TMessageRecorder, or both. FileName ties the two halves together: it must
 * hold the path of the file just read before Prefix builds an expected message. The captions that
 * the texts use come from the view made in SetUp.
 */
#include "parameters/MeasuredData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "parameters/ViewParameterSet.h"
#include "parameters/tests/LevelViewFixture.h"

namespace telvo {
namespace {

// The cross parameter is STI; the receiver list holds user numbers 3, 7 and 12 at positions 0, 1
// and 2.
class MeasuredDataTest : public LevelViewFixture {
 protected:
  void SetUp() override { MakeView("STI"); }

  // Binary mode keeps line ends and UTF-16 bytes exactly as the test spells them. The stream is a
  // temporary, so the file is flushed and closed before its name reaches a reader.
  std::string Write(const std::string& Text, const std::string& Name = "Room.MeasuredEx01") {
    const std::string FileName = Temp / Name;
    std::ofstream(FileName, std::ios::binary) << Text;
    return FileName;
  }

  // Reads Text for the requested receivers 3 and 12 into two records pre-filled with -infinity.
  bool ReadMeasured(const std::string& Text, std::vector<TParserResults>& Measured) {
    Measured.assign(2, {});
    // A cell that no line of the text fills keeps its -infinity and so can be told from a measured
    // one.
    for (TParserResults& R : Measured) View->AllocAndInitRecord(R, -INFINITY);
    // The last list maps records to receiver positions: Measured[0] takes position 0 (user number
    // 3), Measured[1] takes position 2 (user number 12). Assigning FileName inside the call keeps
    // the path for Prefix.
    return ReadMeasuredParameters(*View, FileName = Write(Text), ItemNoOf, {true, true, true},
                                  Measured, {0, 2});
  }

  // Reads FileName at the time of the call, so an expected message can be built only after the
  // file was written.
  std::string Prefix(int Line) const {
    return "Error reading \"" + FileName + "\" line " + std::to_string(Line);
  }

  // Gives the position in the receiver list, or -1 for a user number that is not in it, such as
  // 99.
  static int ItemNoOf(int32_t UserNumber) {
    return UserNumber == 3 ? 0 : UserNumber == 7 ? 1 : UserNumber == 12 ? 2 : -1;
  }

  std::string FileName;
};

// Bands count from 1, so the first value goes to A[1]. Callers pass eight values, one for each
// band.
TSFreqArr BandList(std::initializer_list<float> Values) {
  TSFreqArr A;
  int B = 1;
  for (float V : Values) A[B++] = V;
  return A;
}

// The first non-blank character decides, except that a closing brace must stand alone: "  }" is
// skipped, "} more" is not.
TEST(MeasuredCommentLine, CommentsAndBlankLinesAreSkipped) {
  const std::pair<const char*, bool> Cases[] = {
      {"", true},   {"  \t", true}, {"{ note", true},  {" * star", true}, {":x", true},
      {";x", true}, {"  }", true},  {"} more", false}, {"T(30) 1", false}};
  for (const auto& [Line, Comment] : Cases) EXPECT_EQ(IsMeasuredCommentLine(Line), Comment) << Line;
}

// One text mixes the accepted spellings: decimal point or comma, keyword and captions in any case,
// a blank, a tab or a non-breaking space (bytes C2 A0) between words, and extra words after a
// cross value.
TEST_F(MeasuredDataTest, ValuesLandInTheRequestedReceiversRecords) {
  TMessageRecorder::Scope Rec;
  std::vector<TParserResults> M;
  ASSERT_TRUE(
      ReadMeasured("{ measured}\r\n"
                   "RECEIVER 3\r\n"
                   "T(30) 1.2 - - 1,5 1.4 1.3 1.1 1.0\r\n"
                   "sti 0,62 extra words\r\n"
                   "receiver 12\r\n"
                   "SPL\xC2\xA0"
                   "60\t61 62 63 64 65 66 67\r\n",
                   M));
  EXPECT_TRUE(Rec->MainFormTexts().empty());
  // The dashes for bands 2 and 3 leave the -infinity of the pre-filled record in place.
  EXPECT_EQ(M[0].FreqParameterResult[0],
            BandList({1.2f, -INFINITY, -INFINITY, 1.5f, 1.4f, 1.3f, 1.1f, 1.0f}));
  EXPECT_EQ(M[0].FreqParameterResult[1], BandList({-INFINITY, -INFINITY, -INFINITY, -INFINITY,
                                                   -INFINITY, -INFINITY, -INFINITY, -INFINITY}));
  EXPECT_FLOAT_EQ(M[0].CrossParameterResult[0], 0.62f);
  EXPECT_EQ(M[1].FreqParameterResult[1], BandList({60, 61, 62, 63, 64, 65, 66, 67}));
  EXPECT_EQ(M[1].CrossParameterResult[0], -INFINITY);
}

TEST_F(MeasuredDataTest, CommentsOnlyOrNoFileGiveFalseSilently) {
  TMessageRecorder::Scope Rec;
  std::vector<TParserResults> M;
  EXPECT_FALSE(ReadMeasured("; nothing\r\n{ here }\r\n}\r\n", M));
  EXPECT_FALSE(ReadMeasuredParameters(*View, Temp / "missing", ItemNoOf, {true}, M, {0}));
  EXPECT_TRUE(Rec->MainFormTexts().empty());
}

// Line numbers in the messages count from 1. In these cases the result is true when at least one
// value was stored, even if a later line stops the reading, and false when none was.
TEST_F(MeasuredDataTest, ErrorsNameFileAndLineAndStopOrGoOn) {
  const std::string Unknown =
      "\r\nUnknown parameter:EDT - might be that this parameter is not in the list of parameters "
      "currently defined in Room setup!";
  // Also expected for values below a receiver that is unknown or not requested, since those lines
  // have no record to go to.
  const std::string NoReceiver =
      "\r\nRECEIVER keyword expected!\r\n(non-comment line was found before a receiver was "
      "defined)";
  struct TCase {
    std::string Text;
    std::vector<std::pair<int, std::string>> Messages;
    bool Result;
    float Sti3, T30Band1Of3, Sti12;
  };
  // Element numbers count the caption as the first word, so in "T(30) 1.5 x 3" the x is element 3
  // although it stands for band 2.
  const TCase Cases[] = {
      // Before any receiver, an unknown caption, then a stop on a RECEIVER line of three words.
      {"STI 0.5\nRECEIVER 3\nEDT 1 2 3 4 5 6 7 8\nSTI 0.5\nRECEIVER 12 x\nSTI 0.7\n",
       {{1, NoReceiver}, {3, Unknown}, {5, " , RECEIVER and one Integer expected."}},
       true,
       0.5f,
       -INFINITY,
       -INFINITY},
      {"RECEIVER three\nSTI 0.5\n",
       {{1, " RECEIVER - a number was expected!"}},
       false,
       -INFINITY,
       -INFINITY,
       -INFINITY},
      // Seven values stop reading; the earlier value stays.
      {"RECEIVER 3\nSTI 0.5\nT(30) 1 2 3 4 5 6 7\nSTI 0.9\n",
       {{3, "\r\nT(30) - eight floating points expected!"}},
       true,
       0.5f,
       -INFINITY,
       -INFINITY},
      // A bad element: the rest of its line is still read, reading stops after it.
      {"RECEIVER 3\nT(30) 1.5 x 3 4 5 6 7 y\nSTI 0.9\n",
       {{2, "\r\nx - element no. 3 is not a floating point !"},
        {2, "\r\ny - element no. 9 is not a floating point !"}},
       true,
       -INFINITY,
       1.5f,
       -INFINITY},
      // Receiver 7 exists but is not requested, receiver 99 does not exist.
      {"RECEIVER 7\nSTI 0.1\nRECEIVER 99\nSTI 0.2\nRECEIVER 12\nSTI 0.3\n",
       {{2, NoReceiver}, {4, NoReceiver}},
       true,
       -INFINITY,
       -INFINITY,
       0.3f},
  };
  for (const TCase& C : Cases) {
    TMessageRecorder::Scope Rec;
    std::vector<TParserResults> M;
    EXPECT_EQ(ReadMeasured(C.Text, M), C.Result) << C.Text;
    std::vector<std::string> Expected;
    for (const auto& [Line, Text] : C.Messages) Expected.push_back(Prefix(Line) + Text);
    EXPECT_EQ(Rec->MainFormTexts(), Expected) << C.Text;
    // -infinity compares equal to itself, so EXPECT_EQ also works for values that were left
    // untouched.
    EXPECT_EQ(M[0].CrossParameterResult[0], C.Sti3) << C.Text;
    EXPECT_EQ(M[0].FreqParameterResult[0][1], C.T30Band1Of3) << C.Text;
    EXPECT_EQ(M[1].CrossParameterResult[0], C.Sti12) << C.Text;
  }
}

TEST_F(MeasuredDataTest, TargetsMatchCaptionWithSuffixInAnyCase) {
  TMessageRecorder::Scope Rec;
  TParserResults Min, Max;
  View->AllocAndInitRecord(Min, -INFINITY);
  View->AllocAndInitRecord(Max, -INFINITY);
  FileName = Write(
      "; targets\nt(30)_max 2 2 2 2 2 2 2 -\nT(30)_MIN 1 1 1 1 1 1 1 1\n"
      "Sti_Min 0,6\nT(30) 1 1 1 1 1 1 1 1\n",
      "Room.Targets");
  EXPECT_TRUE(ReadParameterTargets(*View, FileName, Min, Max));
  EXPECT_EQ(Max.FreqParameterResult[0], BandList({2, 2, 2, 2, 2, 2, 2, -INFINITY}));
  EXPECT_EQ(Min.FreqParameterResult[0], BandList({1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_FLOAT_EQ(Min.CrossParameterResult[0], 0.6f);
  EXPECT_EQ(Max.CrossParameterResult[0], -INFINITY);
  EXPECT_EQ(Rec->MainFormTexts(),
            std::vector<std::string>{Prefix(5) +
                                     "\r\nUnknown parameter:T(30) - might be that this parameter "
                                     "is not in the list of parameters currently defined in Room "
                                     "setup!"});
}

// The T(30) line with only two values and the unknown caption bring no message, as lines other
// than SPL are passed over. An SPL line before the first receiver is still reported, and reading
// goes on after it.
TEST_F(MeasuredDataTest, SplReaderTakesOnlySplLinesFromUtf16Files) {
  TMessageRecorder::Scope Rec;
  const std::string Text =
      "SPL 1 1 1 1 1 1 1 1\r\nRECEIVER 12\r\nT(30) 1 2\r\nspl 50 51 52 53 "
      "54 55 56 -\r\nunknown 1\r\n";
  // FF FE is the byte order mark of little-endian UTF-16. The text is plain ASCII, so each
  // character becomes its own byte and a zero byte: 'S' gives 53 00.
  std::string Utf16 = "\xFF\xFE";
  for (char Ch : Text) Utf16 += std::string{Ch, '\0'};
  FileName = Write(Utf16);
  // Starting from zero shows that the dash in band 8 leaves the old level as it was.
  std::vector<TSFreqArr> Levels(2, BandList({0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(ReadMeasuredSPL(FileName, ItemNoOf, {true, false, true}, {0, 2}, Levels));
  EXPECT_EQ(Levels[0], BandList({0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Levels[1], BandList({50, 51, 52, 53, 54, 55, 56, 0}));
  EXPECT_EQ(
      Rec->MainFormTexts(),
      std::vector<std::string>{
          Prefix(1) + "\r\nRECEIVER keyword expected!\r\n(non-comment line was found before a "
                      "receiver was defined)"});
}

}  // namespace
}  // namespace telvo
