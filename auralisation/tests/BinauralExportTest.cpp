/*
 * Checks the export of a binaural room response to one simulator file per ear, and the conversion
 * of a legacy binary response to a playable wave. The fixture points the global RoomBaseName into
 * a temporary folder, so files named by kind and job number land there, and it records shown
 * messages and the questions the export asks. The tests write small inputs with known values, run
 * a conversion and compare bytes, samples and message texts with results worked out by hand.
 */
#include "auralisation/BinauralExport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "auralisation/tests/WaveTestFiles.h"
#include "core/MessageDlg.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using namespace telvo::testing;

namespace {

class BinauralExportTest : public ::testing::Test {
 protected:
  void SetUp() override { RoomBaseName = Dir / "Hall"; }
  // RoomBaseName is global, so without this later tests in the process would build names in a
  // folder that is gone.
  void TearDown() override { RoomBaseName = SavedBase; }

  // Answers the attenuation question with Answer and keeps what was asked.
  TAskAttenuation Ask(double Answer) {
    // The lambda writes into the fixture's members through this, so it must not outlive the test.
    return [this, Answer](const std::string& Caption, double Lower, double Proposed) {
      Captions.push_back(Caption);
      Lowers.push_back(Lower);
      Proposals.push_back(Proposed);
      return Answer;
    };
  }

  TTempFolder Dir{"telvo-sim"};
  // Initialised at construction, before SetUp replaces RoomBaseName, so it holds the name from
  // before the test.
  std::string SavedBase = RoomBaseName;
  TMessageRecorder::Scope Recorder;
  std::vector<std::string> Captions;
  std::vector<double> Lowers, Proposals;
};

TEST_F(BinauralExportTest, SimFilesHoldTheHeaderAndIntegersAtThe24BitScale) {
  WriteTestWave(RoomFileNameOfKind(TFiles::WavBRIR, 300), 8000, {{0.5f, 0.25f}, {-0.25f, 0.0f}},
                0.01f);
  ASSERT_TRUE(CreateBinauralSimFiles(300, "Gen 1", "Maker", -99, Ask(-40)));
  EXPECT_EQ(Captions, std::vector<std::string>{
                          "Attenuate the Sim files from job number: 300. (Value in dB)"});
  EXPECT_EQ(Lowers, std::vector<double>{-200});
  EXPECT_EQ(Proposals, std::vector<double>{-40});  // -ceil(20 lg(1 / 0.01))
  const std::string LeftName = RoomFileNameOfKind(TFiles::LeftSim, 300);
  EXPECT_EQ(LeftName.substr(LeftName.size() - 13), ".J300Left.Sim");
  const std::string Header =
      ";Generator: Gen 1\r\n;Maker\r\n;Left ear\r\n(\r\n(dtype bit24)\r\n(mode binary)\r\n"
      "(vsize 2)\r\n(samplerate 8000)\r\n(dmode stream)\r\n(struct real)\r\n)\r\n";
  // f = 10^(-40/20) / 0.01 = 1: the samples at 2^23.
  for (const auto& [Kind, Ear, Values] :
       {std::tuple{TFiles::LeftSim, "Left", std::vector<int32_t>{4194304, 2097152}},
        std::tuple{TFiles::RightSim, "Right", std::vector<int32_t>{-2097152, 0}}}) {
    const std::vector<uint8_t> F = ReadBinaryFile(RoomFileNameOfKind(Kind, 300));
    std::string Want = Header;
    // The first "Left" is the one in the ";Left ear" line, the only text in which the two headers
    // differ.
    Want.replace(Want.find("Left"), 4, Ear);
    ASSERT_EQ(F.size(), Want.size() + 8) << Ear;
    EXPECT_EQ(std::string(F.begin(), F.begin() + static_cast<long>(Want.size())), Want);
    for (size_t i = 0; i < 2; ++i) {
      int32_t V = 0;
      // Copied rather than cast, since the samples follow text of odd length and may not be
      // aligned.
      std::memcpy(&V, F.data() + Want.size() + 4 * i, 4);
      EXPECT_EQ(V, Values[i]) << Ear << i;
    }
  }
  // Both there: nothing is asked or written.
  Captions.clear();
  EXPECT_TRUE(CreateBinauralSimFiles(300, "Gen 1", "Maker", -99, Ask(-40)));
  EXPECT_TRUE(Captions.empty());
  EXPECT_TRUE(Recorder->Messages.empty());
}

TEST_F(BinauralExportTest, ProposalOverloadAndMissingResponse) {
  EXPECT_EQ(ProposedSimAttenuation(0.01f, -99), -40);
  // The third-from-last argument of the export acts as a floor here: -40 would fit the factor, but
  // -20 is higher and wins.
  EXPECT_EQ(ProposedSimAttenuation(0.01f, -20), -20);
  EXPECT_FALSE(CreateBinauralSimFiles(4, "G", "C", -99, Ask(0)));
  ASSERT_EQ(Recorder->Texts().size(), 1u);
  EXPECT_EQ(Recorder->Texts()[0].substr(0, 35), "Unexpected error (well someone thou");
  // 20 dB up from full scale does not fit 24 bits: both files go.
  WriteTestWave(RoomFileNameOfKind(TFiles::WavBRIR, 4), 8000, {{0.5f}, {0.5f}}, 1.0f);
  // The factor is 10^(20/20) / 1 = 10, so 0.5 becomes 5 * 2^23 = 41943040, far above the 24-bit
  // limit of 8388607.
  EXPECT_FALSE(CreateBinauralSimFiles(4, "G", "C", -99, Ask(20)));
  EXPECT_EQ(Recorder->Texts().back(), "Cancelling convolution process due to overload !");
  EXPECT_FALSE(FileOfKindExists(TFiles::LeftSim, 4));
  EXPECT_FALSE(FileOfKindExists(TFiles::RightSim, 4));

  // A header line of more than 255 characters is written whole.
  TMemoryStream S;
  WriteSimHeaderLine(S, std::string(300, 'x') + "\xc3\xa9");
  // 300 letters, one byte for the accented letter (two in UTF-8, one in Latin-1) and CR LF make
  // 303.
  EXPECT_EQ(S.Bytes().size(), 303u);
  EXPECT_EQ(S.Bytes()[300], 0xE9);
}

TEST_F(BinauralExportTest, LegacyResponseBecomesAPlayableWaveOrNothing) {
  // Values of up to 4 at a largest magnitude of 4: attenuation 32767 / 4, samples at full scale.
  std::vector<uint8_t> B(13);
  const uint32_t Rate = 22050;
  const float Max = 4;
  const int32_t N = 3;
  std::memcpy(B.data(), &Rate, 4);
  B[4] = 1;
  std::memcpy(B.data() + 5, &Max, 4);
  std::memcpy(B.data() + 9, &N, 4);
  for (const float V : {4.0f, -2.0f, 1.0f}) {
    B.resize(B.size() + 4);
    std::memcpy(B.data() + B.size() - 4, &V, 4);
  }
  WriteBinaryFile(RoomFileNameOfKind(TFiles::Binaural, 9), B);
  CreatePlayableImpulseResponse(9, wav16bitPCM, false);
  float Attn = 0;
  const TChannels W = ReadTestWave(RoomFileNameOfKind(TFiles::WavBRIR, 9), nullptr, &Attn);
  EXPECT_FLOAT_EQ(Attn, 32767.0f / 4);
  ASSERT_EQ(W.size(), 1u);
  // The tolerance is about three steps of a 16-bit sample (1 / 32768).
  EXPECT_NEAR(W[0][0], 1.0f, 1e-4);
  EXPECT_NEAR(W[0][1], -0.5f, 1e-4);
  EXPECT_NEAR(W[0][2], 0.25f, 1e-4);
  EXPECT_TRUE(Recorder->Messages.empty());

  // A file that announces more samples than it holds is not converted.
  B.resize(B.size() - 4);
  WriteBinaryFile(RoomFileNameOfKind(TFiles::Binaural, 10), B);
  CreatePlayableImpulseResponse(10, wav16bitPCM, false);
  EXPECT_FALSE(FileOfKindExists(TFiles::WavBRIR, 10));
  EXPECT_EQ(Recorder->Texts().size(), 1u);
}

}  // namespace
