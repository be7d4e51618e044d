/*
 * Checks how the auralisation lists are stored, edited and tied to the job list and the wave files
 * on disk. A lists object reads the room's list file when it is built and writes it when it is
 * destroyed with SaveData set, so many tests put the object in an inner block and look at the file
 * after it. The fixture points the global room name, signal folder and job list at a temporary
 * room with three jobs and puts them back afterwards. Older file layouts are built byte by byte
 * with the helpers below, and recorded message boxes take their answers from the test.
 */
#include "auralisation/AuralisationLists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "auralisation/tests/WaveTestFiles.h"
#include "core/MessageDlg.h"
#include "jobs/tests/FileBytes.h"
#include "jobs/JobList.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceFiles.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using namespace telvo::testing;

namespace {

using TBytes = std::vector<uint8_t>;

// Appends the bytes of V as they lie in memory. T sets the width in the file, which is why the
// callers spell it out, as in Put<int32_t>.
template <typename T>
void Put(TBytes& B, T V) {
  const auto* P = reinterpret_cast<const uint8_t*>(&V);
  B.insert(B.end(), P, P + sizeof V);
}
// A short string of Size bytes: the length byte, then the characters.
void PutShort(TBytes& B, const std::string& S, size_t Size) {
  // S must have at most Size - 1 characters, since the unsigned padding count below would wrap
  // otherwise. "Old mix" in 64 bytes is one length byte, 7 characters and 56 zeros.
  B.push_back(static_cast<uint8_t>(S.size()));
  B.insert(B.end(), S.begin(), S.end());
  B.insert(B.end(), Size - 1 - S.size(), 0);
}
void PutFormats(TBytes& B, float Binaural, float BFormat, float Surround) {
  // Each format takes 8 bytes: a flag byte of 1, three filling bytes and the level. The three
  // together are 24 bytes.
  for (const float L : {Binaural, BFormat, Surround}) {
    Put<uint8_t>(B, 1);
    B.insert(B.end(), 3, 0);
    Put<float>(B, L);
  }
}
// The three figures take 12 bytes and zeros fill the rest, so Size must be at least 12. The oldest
// layout passes 20 instead of 32.
void PutEntry(TBytes& B, int32_t Conv, float Level, float Delay, size_t Size = 32) {
  Put<int32_t>(B, Conv);
  Put<float>(B, Level);
  Put<float>(B, Delay);
  B.insert(B.end(), Size - 12, 0);
}

class AuralisationListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the calls of RoomFileNameOfKind, so that the files written here belong to
    // the temporary room.
    RoomBaseName = Dir / "Hall";
    WriteBinaryFile(RoomFileNameOfKind(TFiles::PcS, 0), TBytes(10, 7));
    WriteBinaryFile(RoomFileNameOfKind(TFiles::PcR, 0), TBytes(10, 7));
    SetupStrings.DefaultWaveSignalDir = Dir / "signals";
    std::filesystem::create_directories(Dir / "signals/sub");
    Jobs = std::make_unique<TJobListObject>();
    JobList = Jobs.get();
    // Jobs 1 and 2 listen at receiver 1 towards source 4, job 3 at receiver 2.
    for (const auto& [J, R] : {std::pair{1, 1}, std::pair{2, 1}, std::pair{3, 2}}) {
      Jobs->Jobs[J].PointReceiver = R;
      Jobs->Jobs[J].ReceiverTowards = 4;
    }
  }
  void TearDown() override {
    // The global pointer is cleared before the object it points to is destroyed.
    JobList = nullptr;
    Jobs.reset();
    RoomBaseName = SavedBase;
    SetupStrings.DefaultWaveSignalDir = SavedSignals;
  }
  static TBytes ListFile() { return ReadBinaryFile(RoomFileNameOfKind(TFiles::PcA, 0)); }
  static void SetListFile(const TBytes& B) {
    WriteBinaryFile(RoomFileNameOfKind(TFiles::PcA, 0), B);
  }
  // The wave has 1000 samples per second, so Samples counts milliseconds. A folder in Name must
  // exist already; SetUp makes "sub".
  void Signal(const std::string& Name, size_t Samples, int Channels = 1) {
    WriteTestWave(Dir / ("signals/" + Name + ".wav"), 1000,
                  TChannels(static_cast<size_t>(Channels), std::vector<float>(Samples, 0.1f)));
  }

  TTempFolder Dir{"telvo-lists"};
  // The two saved strings are taken while the fixture is constructed, before SetUp changes the
  // globals.
  std::string SavedBase = RoomBaseName;
  std::string SavedSignals = SetupStrings.DefaultWaveSignalDir;
  std::unique_ptr<TJobListObject> Jobs;
  TMessageRecorder::Scope Recorder;
};

TEST_F(AuralisationListsTest, NewRoomHasDefaultListsAndWritesNothing) {
  {
    TAuralisationListsObject L;
    // Looks at the first row, one in the middle and the last; the mixes are sampled at 1 and 50 in
    // the same way.
    for (int32_t i : {1, 500, 1000}) {
      EXPECT_EQ(L.GetInputSignalPathAndFileName(i), "(none)");
      EXPECT_EQ(L.GetConvolveImpulseJobNoString(i), "(none)");
      EXPECT_TRUE(L.GetDoConvolveForTable(playSurRound, i));
      EXPECT_EQ(L.GetConvolveMaxLevel(playBFormat, i), -99);
    }
    for (int32_t m : {1, 50}) {
      EXPECT_EQ(L.GetCombinedDescription(m), "No description");
      EXPECT_TRUE(L.GetDoCombineForTable(playBinaural, m));
      EXPECT_EQ(L.GetCombinedConvolveMaxLevel(playBinaural, m), -99);
    }
    EXPECT_EQ(CombinedConvolveSize, 9644u);
    EXPECT_FALSE(L.SaveData);
  }
  // The object is gone by now, so this shows that its destruction writes no file while SaveData is
  // false.
  EXPECT_FALSE(FileOfKindExists(TFiles::PcA, 0));
  EXPECT_TRUE(Recorder->Messages.empty());
}

TEST_F(AuralisationListsTest, CurrentLayoutRoundTripsAndCountsStopAtTheLastUsed) {
  Signal("sub/song", 2500, 2);
  {
    TAuralisationListsObject L;
    TConvolvesRec& R = L.ConvolvesArray[7];
    R.InputSignalFileName = "sub/song";
    R.BRIRNo = 1;
    R.LevelAdjustmentIndB = -3.5f;
    R.SelectedChannel = 2;
    R.DoInputCalibration = true;
    R.ConvFormatArray[playBFormat] = {false, {}, -12.0f};
    L.ConvolvesArray[8].InputSignalFileName = "sub/song";
    L.ConvolvesArray[8].BRIRNo = 2;
    L.CombinedConvolvesListArray[2].Spec.Description = "Stage";
    L.CombinedConvolvesListArray[2].Convolves[3] = {8, -6, 0.25f, {}};
    L.CombinedConvolvesListArray[5].Spec.Description = "only a description";
    // The fields above were set directly, so the flag is raised by hand. The file is written when
    // L leaves this block.
    L.SaveData = true;
  }
  const TBytes F = ListFile();
  EXPECT_TRUE(std::equal(RoomFileFormatTag.begin(), RoomFileFormatTag.end(), F.begin()));
  // The count stands behind the 16 bytes of the tag. Rows 1 to 6 are counted although they are
  // unused, because a row is known by its position.
  EXPECT_EQ(Get<int32_t>(F, 16), 8);  // rows up to the last used one
  TAuralisationListsObject L;
  EXPECT_FALSE(L.SaveData);
  // The stored name is split after its last slash: "sub/song" gives "sub/" and "song".
  EXPECT_EQ(L.GetInputSignalFilePath(7), "sub/");
  EXPECT_EQ(L.GetInputSignalFileName(7), "song");
  EXPECT_EQ(L.GetConvolveImpulseJobNo(7), 1);
  EXPECT_EQ(L.GetConvolveLevelAdjustment(7), -3.5f);
  EXPECT_EQ(L.GetConvolveInputSignalSelectedChannelString(7), "2");
  EXPECT_TRUE(L.GetConvolveDoInputLevelAdjustment(7));
  EXPECT_FALSE(L.GetDoConvolveForTable(playBFormat, 7));
  EXPECT_EQ(L.GetConvolveMaxLevel(playBFormat, 7), -12.0f);
  // The signal's header refreshes its length and channels.
  EXPECT_EQ(L.GetConvolveInputSignalChannelsAvailable(7), 2);
  // 2500 samples at 1000 per second are 2.5 s, shown as 2 seconds and 50 hundredths.
  EXPECT_EQ(L.GetConvolveInputSignalLengthInSecString(7), "0:02'50");
  EXPECT_EQ(L.GetCombinedDescription(2), "Stage");
  // Entry 3 is the one in use; the empty entries before it leave no mark in the string.
  EXPECT_EQ(L.GetCombinedConvolveNumbersString(2), "8/");
  EXPECT_EQ(L.GetCombinedDelay(2, 3), 0.25f);
  // The receiver is found through the chain: mix 2 uses row 8, row 8 uses job 2, and job 2 listens
  // at receiver 1.
  EXPECT_EQ(L.GetCombinedReceiver(2), 1);
  // A mix with a description alone is not kept.
  EXPECT_EQ(L.GetCombinedDescription(5), "No description");
  std::vector<std::string> Names;
  // Rows 7 and 8 use the same signal, yet it is listed once.
  L.GetListOfWaveFileNames(Names);
  EXPECT_EQ(Names, std::vector<std::string>{"sub/song.wav"});
}

TEST_F(AuralisationListsTest, OlderLayoutsAreReadAndRewrittenInTheCurrentOne) {
  // The layout before the current one: its tag, 320-byte rows and 104-byte mix headers.
  TBytes Old(OldAuralisationListTag.begin(), OldAuralisationListTag.end());
  Put<int32_t>(Old, 2);
  for (int32_t Row = 1; Row <= 2; ++Row) {
    // The byte E9 is an accented e in the single-byte code of the old files. The reader must turn
    // it into the two UTF-8 bytes C3 A9 expected further down.
    PutShort(Old, Row == 1 ? "Caf\xe9" : "sub/song", 256);
    Put<float>(Old, 1.5f);
    Put<int32_t>(Old, 1);
    Put<int32_t>(Old, 0);
    Put<int32_t>(Old, Row);  // jobs 1 and 2
    Put<float>(Old, -2.0f);
    PutFormats(Old, -20, -99, -99);
    Put<double>(Old, 0);
    // Completes the row: 256 for the name, 20 for five numbers, 24 for the formats, 8 for the
    // double and 12 zeros make 320 bytes.
    Old.insert(Old.end(), 12, 0);
  }
  Put<int32_t>(Old, 1);
  PutShort(Old, "Old mix", 64);
  PutFormats(Old, -10, -99, -99);
  Old.insert(Old.end(), 16, 0);
  // This layout stores a count in front of the entries, while the older ones without a tag have a
  // fixed number of them.
  Put<int32_t>(Old, 2);
  PutEntry(Old, 1, -1, 0.5f);
  PutEntry(Old, 2, -2, 0.0f);
  SetListFile(Old);
  {
    TAuralisationListsObject L;
    EXPECT_EQ(L.GetInputSignalPathAndFileName(1), "Caf\xc3\xa9");
    EXPECT_EQ(L.GetConvolveImpulseJobNo(2), 2);
    EXPECT_EQ(L.GetConvolveMaxLevel(playBinaural, 1), -20.0f);
    EXPECT_EQ(L.GetCombinedDescription(1), "Old mix");
    EXPECT_EQ(L.GetCombinedConvolveNumbersString(1), "1/2/");
    EXPECT_EQ(L.GetCombinedDelay(1, 1), 0.5f);
    // Reading an older layout raises the flag, and so the end of this block rewrites the file in
    // the current one.
    EXPECT_TRUE(L.SaveData);
  }
  TBytes F = ListFile();
  EXPECT_TRUE(std::equal(RoomFileFormatTag.begin(), RoomFileFormatTag.end(), F.begin()));

  // 61200 bytes without a tag: 50 rows of 320 bytes and 50 mixes of 25 entries.
  TBytes Mid;
  for (int32_t Row = 1; Row <= 50; ++Row) {
    PutShort(Mid, Row == 3 ? "sub/song" : "(none)", 256);
    Put<float>(Mid, 0);
    Put<int32_t>(Mid, 0);
    Put<int32_t>(Mid, 0);
    Put<int32_t>(Mid, Row == 3 ? 3 : 0);
    Put<float>(Mid, Row == 3 ? 4.0f : 0.0f);
    PutFormats(Mid, -99, -99, -99);
    Put<double>(Mid, 0);
    Mid.insert(Mid.end(), 12, 0);
  }
  for (int32_t M = 1; M <= 50; ++M) {
    PutShort(Mid, M == 1 ? "Mid mix" : "No description", 64);
    PutFormats(Mid, -99, -99, -99);
    Mid.insert(Mid.end(), 16, 0);
    // The one entry in use is the very last of mix 1, so a wrong entry size or count in the reader
    // would miss it.
    for (int32_t E = 1; E <= 25; ++E) PutEntry(Mid, M == 1 && E == 25 ? 3 : 0, -1, 1.0f);
  }
  // 50 * 320 + 50 * (104 + 25 * 32) = 61200. Without a tag the layout is known by the file size,
  // so the sum must be exact.
  ASSERT_EQ(Mid.size(), 61200u);
  SetListFile(Mid);
  {
    TAuralisationListsObject L;
    EXPECT_EQ(L.GetConvolveImpulseJobNo(3), 3);
    EXPECT_EQ(L.GetConvolveLevelAdjustment(3), 4.0f);
    EXPECT_EQ(L.GetCombinedConvolveNumber(1, 25), 3);
    EXPECT_EQ(L.GetCombinedDescription(1), "Mid mix");
  }
  F = ListFile();
  EXPECT_TRUE(std::equal(RoomFileFormatTag.begin(), RoomFileFormatTag.end(), F.begin()));

  // 28201 bytes: the oldest rows of 288 bytes, mixes of ten 20-byte entries, and the jobs'
  // legacy responses become wave responses at full scale 1.
  TBytes Oldest;
  for (int32_t Row = 1; Row <= 50; ++Row) {
    PutShort(Oldest, Row == 1 ? "sub/song" : "(none)", 256);
    Put<float>(Oldest, 0);
    Put<int32_t>(Oldest, 0);
    Put<int32_t>(Oldest, 0);
    // Level and job stand in the opposite order to the 320-byte rows, where the job comes first.
    Put<float>(Oldest, Row == 1 ? -5.0f : 0.0f);  // level at 268, job at 272
    Put<int32_t>(Oldest, Row == 1 ? 2 : 0);
    Put<float>(Oldest, Row == 1 ? -7.0f : -99.0f);
    Oldest.insert(Oldest.end(), 8, 0);
  }
  for (int32_t M = 1; M <= 50; ++M) {
    PutShort(Oldest, "", 64);
    Put<float>(Oldest, -99);
    Oldest.insert(Oldest.end(), 8, 0);
    for (int32_t E = 1; E <= 10; ++E) PutEntry(Oldest, M == 2 && E == 1 ? 1 : 0, -3, 0, 20);
  }
  // The rows take 50 * 288 = 14400 bytes and the mixes 50 * (64 + 12 + 200) = 13800; this last
  // byte brings the file to 28201.
  Oldest.push_back(0);
  ASSERT_EQ(Oldest.size(), 28201u);
  SetListFile(Oldest);
  TBytes Legacy;
  Put<uint32_t>(Legacy, 8000);
  Put<uint8_t>(Legacy, 2);
  Put<float>(Legacy, 0.5f);
  Put<int32_t>(Legacy, 2);
  // The samples alternate between the channels: 0.5 and 0.125 are the left ones, -0.25 and 0 the
  // right ones.
  for (const float V : {0.5f, -0.25f, 0.125f, 0.0f}) Put<float>(Legacy, V);
  WriteBinaryFile(RoomFileNameOfKind(TFiles::Binaural, 2), Legacy);
  {
    TAuralisationListsObject L;
    EXPECT_EQ(L.GetConvolveImpulseJobNo(1), 2);
    EXPECT_EQ(L.GetConvolveLevelAdjustment(1), -5.0f);
    EXPECT_EQ(L.GetConvolveMaxLevel(playBinaural, 1), -7.0f);
    EXPECT_EQ(L.GetCombinedConvolveNumber(2, 1), 1);
    EXPECT_EQ(L.GetCombinedLevel(2, 1), -3.0f);
  }
  // The legacy response is removed once its wave version has been written.
  EXPECT_FALSE(FileOfKindExists(TFiles::Binaural, 2));
  int32_t Rate = 0;
  float Attn = 0;
  const TChannels W = ReadTestWave(RoomFileNameOfKind(TFiles::WavBRIR, 2), &Rate, &Attn);
  EXPECT_EQ(Rate, 8000);
  // 65534 is 32767 / 0.5. The samples are doubled to match, so 0.5 becomes 1, -0.25 becomes -0.5
  // and 0.125 becomes 0.25.
  EXPECT_FLOAT_EQ(Attn, 65534.0f);
  ASSERT_EQ(W.size(), 2u);
  EXPECT_NEAR(W[0][0], 1.0f, 1e-4);
  EXPECT_NEAR(W[1][0], -0.5f, 1e-4);
  EXPECT_NEAR(W[0][1], 0.25f, 1e-4);
  EXPECT_TRUE(Recorder->Messages.empty());
}

TEST_F(AuralisationListsTest, CountsAreCheckedAgainstLimitsAndBytesLeft) {
  auto Current = [](int32_t Rows) {
    TBytes B(RoomFileFormatTag.begin(), RoomFileFormatTag.end());
    Put<int32_t>(B, Rows);
    return B;
  };
  // A row in the current layout: the name is a character count followed by 16-bit characters, so
  // the length of a row depends on its name, unlike the fixed rows of the older layouts.
  auto Row = [](TBytes& B, int32_t Job) {
    const std::u16string Name = u"sub/song";
    Put<int32_t>(B, static_cast<int32_t>(Name.size()));
    for (const char16_t C : Name) Put<uint16_t>(B, static_cast<uint16_t>(C));
    Put<float>(B, 0);
    Put<int32_t>(B, 0);
    Put<int32_t>(B, 0);
    Put<int32_t>(B, Job);
    Put<float>(B, 0);
    PutFormats(B, -99, -99, -99);
    Put<double>(B, 0);
    B.insert(B.end(), 8, 0);
  };
  // One row more than the 1000 the lists hold, and no row data behind the count.
  TBytes TooMany = Current(1001);
  TBytes Short = Current(2);  // two rows announced, the second cut short
  Row(Short, 1);
  Row(Short, 2);
  Short.resize(Short.size() - 20);
  TBytes Entries = Current(1);
  Row(Entries, 1);
  Put<int32_t>(Entries, 1);
  Put<int32_t>(Entries, 0);  // an empty description
  PutFormats(Entries, -99, -99, -99);
  Entries.insert(Entries.end(), 16, 0);
  // The count announces 301 entries, but the file ends right after it.
  Put<int32_t>(Entries, 301);
  const TBytes* Files[] = {&TooMany, &Short, &Entries};
  for (const TBytes* File : Files) {
    SetListFile(*File);
    // Cleared on each pass, so that the single message expected below belongs to this file.
    Recorder->Messages.clear();
    TAuralisationListsObject L;
    ASSERT_EQ(Recorder->Texts(),
              std::vector<std::string>{
                  ".PCA file not compatible (old version) or corrupted, a new one is created."});
    // The flag makes the destructor put a new file in the place of the faulty one.
    EXPECT_TRUE(L.SaveData);
    // What was read before the fault stays.
    EXPECT_EQ(L.GetConvolveImpulseJobNo(1), File == &TooMany ? 0 : 1);
    EXPECT_FALSE(L.GetCombinedConvolvesSelected(1));
  }
  // Any other size without a tag: the defaults, and no word about it.
  SetListFile(TBytes(1234, 1));
  Recorder->Messages.clear();
  TAuralisationListsObject L;
  EXPECT_TRUE(Recorder->Messages.empty());
  // A file of unknown size is not marked for rewriting, so building and destroying the lists
  // leaves it as it is.
  EXPECT_FALSE(L.SaveData);
}

TEST_F(AuralisationListsTest, ChangesEraseStaleResultsAfterAsking) {
  TAuralisationListsObject L;
  L.ConvolvesArray[1].InputSignalFileName = "sub/song";
  L.ConvolvesArray[1].BRIRNo = 1;
  L.ConvolvesArray[2].InputSignalFileName = "sub/song";
  L.ConvolvesArray[2].BRIRNo = 3;  // another receiver
  // Mix 1 now uses convolution 1, so a change to row 1 makes the files of both stale.
  L.CombinedConvolvesListArray[1].Convolves[1].ConvolveNumber = 1;
  const std::string Conv = L.ConvolvedFileName(playBinaural, 1);
  const std::string Mix = L.CombinedFileName(playBinaural, 1);
  WriteBinaryFile(Conv, TBytes(100, 1));
  WriteBinaryFile(Mix, TBytes(50, 1));
  // Gives the row a level other than the default -99, so that its reset after the erasing can be
  // seen.
  L.SetConvolveMaxLevel(playBinaural, 1, -3);

  // With No as the answer the setter must give False and leave the level and both files as they
  // were.
  Recorder->Answers = {mrNo};
  EXPECT_FALSE(L.SetConvolveLevelAdjustment(1, 2.0f));
  ASSERT_EQ(Recorder->Texts().size(), 1u);
  // The total is 100 + 50 = 150 bytes. The first 33 characters end just before the unit.
  EXPECT_EQ(Recorder->Texts()[0].substr(0, 33), "2 Wave files will be erased (150 ");
  EXPECT_EQ(L.GetConvolveLevelAdjustment(1), 0.0f);
  EXPECT_TRUE(std::filesystem::exists(Conv) && std::filesystem::exists(Mix));

  Recorder->Answers = {mrYes};
  EXPECT_TRUE(L.SetConvolveLevelAdjustment(1, 2.0f));
  EXPECT_EQ(L.GetConvolveLevelAdjustment(1), 2.0f);
  EXPECT_EQ(L.GetConvolveMaxLevel(playBinaural, 1), -99);
  EXPECT_FALSE(std::filesystem::exists(Conv) || std::filesystem::exists(Mix));

  // A convolution at another receiver is refused in the mix; "0" clears after erasing.
  EXPECT_FALSE(L.SetCombinedConvolveNumberString(1, 2, "2"));
  // Row 2 uses job 3 at receiver 2, while the mix already holds a convolution at receiver 1.
  EXPECT_EQ(L.GetCombinedConvolveNumber(1, 2), 0);
  std::vector<std::string> Possible;
  L.GetListOfPossibleConvolves(1, Possible);
  EXPECT_EQ(Possible, (std::vector<std::string>{"(none)", "1"}));
  WriteBinaryFile(Mix, TBytes(50, 1));
  EXPECT_TRUE(L.SetCombinedConvolveNumberString(1, 1, "0"));
  EXPECT_FALSE(std::filesystem::exists(Mix));
  EXPECT_FALSE(L.GetCombinedConvolvesSelected(1));
  // With the mix empty any convolution may start it.
  EXPECT_TRUE(L.SetCombinedConvolveNumberString(1, 4, "2"));
  // Convolution 2 has just tied the mix to receiver 2, so convolution 1, at receiver 1, is now the
  // one refused.
  EXPECT_FALSE(L.SetCombinedConvolveNumberString(1, 5, "1"));
}

TEST_F(AuralisationListsTest, ModesToggleThroughTheActiveFormats) {
  TAuralisationListsObject L;
  // The flags stand for binaural, B-format and surround. Toggling passes over the inactive
  // B-format and wraps from surround to binaural.
  L.ActiveFileFormats = {true, false, true};
  std::vector<TPlayBackMode> Seen;
  for (int i = 0; i < 3; ++i) {
    Seen.push_back(L.PlayBackMode());
    L.TogglePlayBackMode();
  }
  EXPECT_EQ(Seen, (std::vector<TPlayBackMode>{playBinaural, playSurRound, playBinaural}));
  L.ActiveFileFormats = {false, false, false};
  L.TogglePlayBackMode();
  EXPECT_EQ(L.PlayBackMode(), playSurRound);  // stays
  L.SetPlayBackMode(playBFormat);
  // Setting a mode directly works even though its format is inactive, and the result file kind and
  // the file names follow it.
  EXPECT_TRUE(L.ConvResult.Contains(TFiles::ConvBFormatWavResult));
  EXPECT_NE(L.ActiveConvolvedFileName(3).find(".ConvBFormatAural"), std::string::npos);
}

TEST_F(AuralisationListsTest, JobListReachesTheListsThroughTheHooks) {
  // Held by pointer so that the lists can be destroyed halfway through the test while the job list
  // lives on.
  auto L = std::make_unique<TAuralisationListsObject>();
  L->ConvolvesArray[1].InputSignalFileName = "sub/song";
  L->ConvolvesArray[1].BRIRNo = 1;
  L->ConvolvesArray[2].InputSignalFileName = "sub/song";
  L->ConvolvesArray[2].BRIRNo = 2;
  L->CombinedConvolvesListArray[1].Convolves[1].ConvolveNumber = 1;
  L->CombinedConvolvesListArray[1].Convolves[2].ConvolveNumber = 2;
  WriteBinaryFile(L->ConvolvedFileName(playBinaural, 1), TBytes(100, 1));
  WriteBinaryFile(L->ConvolvedFileName(playSurRound, 1), TBytes(10, 1));
  WriteBinaryFile(L->CombinedFileName(playBinaural, 1), TBytes(50, 1));
  int64_t Files = 0, Bytes = 0;
  CountJobWaveResults(1, Files, Bytes);
  // Row 1 has a binaural and a surround wave, and the mix built on that row counts as well: 100 +
  // 10 + 50 = 160 bytes.
  EXPECT_EQ(Files, 3);
  EXPECT_EQ(Bytes, 160);
  // A job's point results go with the waves built on it.
  Recorder->Answers = {mrYes};
  EXPECT_TRUE(Jobs->ErasePointFiles(1, {}, true));
  CountJobWaveResults(1, Files, Bytes);
  EXPECT_EQ(Files, 0);
  // Job 2 loses its receiver: its row is reset and leaves the mix.
  Jobs->Jobs[2].PointReceiver = 0;
  // Works on the living lists object, whose rows and mixes are checked right after.
  CleanAuralisationLists();
  EXPECT_EQ(L->GetInputSignalPathAndFileName(2), "(none)");
  EXPECT_EQ(L->GetCombinedConvolveNumbersString(1), "1/");
  L.reset();
  // Without the lists no job has wave results.
  CountJobWaveResults(1, Files, Bytes);
  EXPECT_EQ(Files, 0);
  // With no lists object there is nothing to erase, and that counts as success.
  EXPECT_TRUE(EraseJobWaveResults(1));
}

TEST_F(AuralisationListsTest, MixOfTheListsSaysWhatIsMissing) {
  TAuralisationListsObject L;
  TMixOutcome O = L.CombinedConvolves(playBinaural, 1, {}, nullptr);
  EXPECT_FALSE(O.Ok);
  EXPECT_EQ(O.ErrorString, MixNoEntriesMessage(L.CombinedFileName(playBinaural, 1)));
  L.ConvolvesArray[1].BRIRNo = 1;
  L.ConvolvesArray[2].BRIRNo = 2;
  L.CombinedConvolvesListArray[1].Convolves[3] = {2, 0, 0.5f, {}};
  L.CombinedConvolvesListArray[1].Convolves[5] = {1, -6.0206f, 0.0f, {}};
  // At 4 samples per second the delay of 0.5 s is two samples. The wave of convolution 1 is still
  // absent, so the next mix must fail and name that file.
  WriteTestWave(L.ConvolvedFileName(playBinaural, 2), 4, {{0.1f, 0.2f}, {0.3f, 0.4f}});
  O = L.CombinedConvolves(playBinaural, 1, {}, nullptr);
  EXPECT_EQ(O.ErrorString, MixMissingInputMessage(L.ConvolvedFileName(playBinaural, 1)));
  WriteTestWave(L.ConvolvedFileName(playBinaural, 1), 4, {{0.8f, 0.8f}, {0.2f, 0.2f}});
  O = L.CombinedConvolves(playBinaural, 1, {}, nullptr);
  ASSERT_TRUE(O.Ok) << O.ErrorString;
  const TChannels Y = ReadTestWave(L.CombinedFileName(playBinaural, 1));
  // Convolution 2 starts two samples after convolution 1, which is halved.
  ASSERT_EQ(Y[0].size(), 4u);
  // The two inputs do not overlap: the left channel is 0.8 * 0.5 twice, then 0.1 and 0.2
  // unchanged, which makes 2 + 2 = 4 samples.
  const std::vector<float> Left{0.4f, 0.4f, 0.1f, 0.2f}, Right{0.1f, 0.1f, 0.3f, 0.4f};
  for (size_t n = 0; n < 4; ++n) {
    // A 16-bit step is about 3.05e-5, so rounding to the nearest step stays within 2e-5.
    EXPECT_NEAR(Y[0][n], Left[n], 2e-5);  // 16-bit
    EXPECT_NEAR(Y[1][n], Right[n], 2e-5);
  }
}

}  // namespace
