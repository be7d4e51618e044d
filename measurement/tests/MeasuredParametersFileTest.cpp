/*
 * Tests how the results of one receiver become a block of text lines and how such a block gets
 * into a measurement file that holds several receivers. ReplaceReceiverBlock is tried on lines in
 * memory, AddToMeasurementFile on files in a temporary folder whose bytes are compared whole, and
 * CreateAsciiParameterLines on a results record filled by hand. The parser results of that record
 * start out undefined, so the few values set afterwards stand out from the marks for underived
 * ones.
 */
#include "measurement/MeasuredParametersFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/TextHelpers.h"
#include "measurement/MeasuredResponse.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ViewParameterSet.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

std::vector<std::string> Body(const std::string& Tag) { return {Tag + "\t1\t", Tag + "\t2\t"}; }

// Binary mode keeps the line ends as they are stored, so the tests can demand CR LF byte for byte.
std::string ReadAll(const std::string& FileName) {
  std::ifstream F(FileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(F), std::istreambuf_iterator<char>()};
}

TEST(MeasuredParametersFileTest, BlocksAreReplacedOrInsertedInAscendingOrder) {
  struct TCase {
    std::vector<std::string> Before;
    int Receiver;
    std::vector<std::string> After;
  };
  const std::vector<TCase> Cases = {
      // Into blocks 1, 2 and 5: before 5.
      {{"Receiver\t1", "a", "Receiver\t2", "b", "Receiver\t5", "e"},
       3,
       {"Receiver\t1", "a", "Receiver\t2", "b", "Receiver\t3", "N\t1\t", "N\t2\t", "Receiver\t5",
        "e"}},
      // The last block replaced: one block, still last.
      {{"Receiver\t1", "a", "Receiver 4", "old", "old"},
       4,
       {"Receiver\t1", "a", "Receiver\t4", "N\t1\t", "N\t2\t"}},
      // A first block replaced keeps its place; the head's keyword in any case.
      {{"RECEIVER\t2", "old", "Receiver\t7", "g"},
       2,
       {"Receiver\t2", "N\t1\t", "N\t2\t", "Receiver\t7", "g"}},
      // A head whose number is no number is never matched and its block stays.
      {{"Receiver\tx", "k"}, 3, {"Receiver\tx", "k", "Receiver\t3", "N\t1\t", "N\t2\t"}},
  };
  for (const TCase& C : Cases) {
    // The block is replaced in place, so each case works on a copy. The new head is always written
    // with a tab, even where the old one had a space, as in "Receiver 4".
    std::vector<std::string> Lines = C.Before;
    ReplaceReceiverBlock(Lines, C.Receiver, Body("N"));
    EXPECT_EQ(Lines, C.After) << C.Receiver;
  }
}

// The first call has no file yet and makes it. Order goes by number, since as text 12 would come
// before 3, and the second call for 12 replaces its block instead of adding another.
TEST(MeasuredParametersFileTest, TwoReceiversWrittenOutOfOrderAreStoredAscending) {
  testing::TTempFolder Temp{"telvo-mpf"};
  const std::string File = Temp / "Room.MeasuredEx1";
  AddToMeasurementFile(File, 12, Body("Twelve"));
  AddToMeasurementFile(File, 3, Body("Three"));
  AddToMeasurementFile(File, 12, Body("Again"));
  EXPECT_EQ(ReadAll(File),
            "Receiver\t3\r\nThree\t1\t\r\nThree\t2\t\r\n"
            "Receiver\t12\r\nAgain\t1\t\r\nAgain\t2\t\r\n");
}

TEST(MeasuredParametersFileTest, AnAnsiFileStaysAnsi) {
  testing::TTempFolder Temp{"telvo-mpf"};
  const std::string File = Temp / "Room.MeasuredEx2";
  // The lone byte E4 is not valid UTF-8 and would become two bytes if the file were converted. The
  // line ahead of the first head belongs to no receiver and must stay on top. The temporary stream
  // closes at the end of this statement, before the file is read.
  std::ofstream(File, std::ios::binary) << "; Saal \xE4\r\nReceiver\t5\r\nx\r\n";
  AddToMeasurementFile(File, 1, {"y"});
  EXPECT_EQ(ReadAll(File), "; Saal \xE4\r\nReceiver\t1\r\ny\r\nReceiver\t5\r\nx\r\n");
}

TEST(MeasuredParametersFileTest, BlockBodyMarksUnderivedValuesAndIACCComesWithTwoChannels) {
  testing::TTempFolder Temp{"telvo-mpf"};
  testing::TEnvScope DataHome{"XDG_DATA_HOME", Temp / "data"};
  TTelvoParametersDefinitions Defs(TParamParserState::ppsViewExtended, Temp / "Room.PcE");
  Defs.Init(TSetOfTPredefinedParams::All());
  const TViewParameterSet View(Defs);
  ASSERT_FALSE(View.ViewRoomAcouParameterArray.empty());
  TMeasuredResults Res;
  View.AllocAndInitRecord(Res.ParserResults, UndefinedResult);
  Res.ParserResults.FreqParameterResult[0][2] = 1.5f;
  Res.FDecayRange.Fill(50);
  Res.Distortion2NoiseBroad = -3.25f;
  // A cross value and an underived one: name, separator, value, and nothing behind the value.
  const auto& Cross = View.ViewRoomAcouCrossParameterArray;
  std::vector<std::size_t> Shown;
  // Parameters switched off for measured responses are passed over, as a line is expected for both
  // of the chosen ones.
  for (std::size_t K = 0; K < Cross.size() && Shown.size() < 2; ++K)
    if (!Cross[K].MeasuredOff) Shown.push_back(K);
  ASSERT_EQ(Shown.size(), 2u);
  // 0.625 is exact in a float, so the text matches the one formatted from the double below.
  Res.ParserResults.CrossParameterResult[Shown[0]] = 0.625f;
  TMeasuredBlockValues Values;
  Values.Separator = ';';
  const std::vector<std::string> Semicolons = CreateAsciiParameterLines(View, Res, Values);
  // The separator is part of the search, so a name that merely begins another is not taken for it.
  // A missing line gives an empty string, which fails the comparison.
  const auto Line = [&](const std::string& Name) {
    for (const std::string& L : Semicolons)
      if (L.rfind(Name + ";", 0) == 0) return L;
    return std::string();
  };
  EXPECT_EQ(Line(Cross[Shown[0]].Name),
            Cross[Shown[0]].Name + ";" + FloatToStrFixed(Cross[Shown[0]].NDec, 0.625));
  EXPECT_EQ(Line(Cross[Shown[1]].Name), Cross[Shown[1]].Name + ";-");
  EXPECT_EQ(Semicolons.back(), "Distortion/Noise;-3.2500;");
  Values.Separator = '\t';
  // The results stay the same in both rounds, so the IACC line can depend on the channel count
  // alone.
  for (const int Channels : {1, 2}) {
    Values.NChannels = Channels;
    const std::vector<std::string> Lines = CreateAsciiParameterLines(View, Res, Values);
    const TNameUnitNDec& First = View.ViewRoomAcouParameterArray[0];
    // Eight bands are printed, starting with index 1: the value set at index 2 stands in the
    // second column, and the seven others show the mark.
    EXPECT_EQ(Lines[0],
              First.Name + "\t-\t" + FloatToStrFixed(First.NDec, 1.5) + "\t-\t-\t-\t-\t-\t-\t");
    const auto Has = [&Lines](const std::string& Start) {
      for (const std::string& L : Lines)
        if (L.rfind(Start, 0) == 0) return true;
      return false;
    };
    EXPECT_EQ(Has("IACCearly\t"), Channels > 1);
    EXPECT_TRUE(Has("Decay range\t50.00\t"));
    EXPECT_EQ(Lines.back(), "Distortion/Noise\t-3.2500\t");
  }
}

}  // namespace
}  // namespace telvo
