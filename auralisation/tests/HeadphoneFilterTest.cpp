/*
 * Stores small inverse filters as wave files, applies them with ApplyHeadphoneInverseFilter and
 * compares the ears with convolutions worked out by hand. The filter is found by taking the
 * headphone file's name with the extension .invEx1, and the name comes either from the argument or
 * from the global setup and run strings. Since tests change those globals, the fixture saves them
 * before each test and puts them back after it.
 */
#include "auralisation/HeadphoneFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/WaveObject.h"
#include "core/Exceptions.h"
#include "room/RoomSetupRecord.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::TTempFolder;

namespace {

// An inverse filter stored as the designer stores it: samples times the attenuation factor.
void WriteFilter(const std::string& Name, const std::vector<std::vector<double>>& Channels,
                 float Attenuation) {
  // The header carries the factor that the samples are multiplied by: with 0.5, a tap of -0.5 is
  // stored as -0.25 and has to act as -0.5 again when applied. The channels must be equally long,
  // as the first one sets the length.
  TWAveObject W(Name, TWAveObject::fmCreate);
  ASSERT_TRUE(W.WriteHeader(48000, static_cast<int>(Channels.size()),
                            static_cast<int64_t>(Channels[0].size()), wav32IEEEfloat, Attenuation,
                            false, 0));
  TOneSamplePerchannel Frame{};
  for (size_t N = 0; N < Channels[0].size(); ++N) {
    for (size_t C = 0; C < Channels.size(); ++C)
      Frame[C] = static_cast<float>(Channels[C][N] * Attenuation);
    ASSERT_TRUE(W.WriteSample(Frame));
  }
  W.Commit();
}

void ExpectSamples(const std::vector<double>& Got, const std::vector<double>& Want) {
  ASSERT_EQ(Got.size(), Want.size());
  for (size_t I = 0; I < Got.size(); ++I) EXPECT_NEAR(Got[I], Want[I], 1e-6) << I;
}

class HeadphoneFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Saved = SetupStrings;
    SavedRun = RunStrings;
  }
  // Runs also after a failed ASSERT, so a test that stops early does not pass its names on to the
  // next one.
  void TearDown() override {
    SetupStrings = Saved;
    RunStrings = SavedRun;
  }
  TTempFolder Folder;
  TSetupStrings Saved;
  TRunStrings SavedRun;
};

TEST_F(HeadphoneFilterTest, OneChannelFiltersBothEarsTwoChannelsEachTheirOwn) {
  const std::string Phones = Folder.Path() + "/Phones.wav";
  WriteFilter(Folder.Path() + "/Phones.invEx1", {{1.0, -0.5, 0.25}}, 0.5f);
  std::vector<double> Left{1, 0}, Right{0, 2};
  // Both ears grow to 2 + 3 - 1 = 4 samples. The right one is {0, 2} through {1, -0.5, 0.25},
  // which gives 0, 2, -1, 0.5.
  EXPECT_TRUE(ApplyHeadphoneInverseFilter(Left, Right, Phones));
  ExpectSamples(Left, {1, -0.5, 0.25, 0});
  ExpectSamples(Right, {0, 2, -1, 0.5});

  // Two channels, and the run's headphone file when no name is given.
  WriteFilter(Folder.Path() + "/Stereo.invEx1", {{0.5, 0.5}, {0, -1}}, 0.25f);
  SetupStrings.DefaultDummyHeadAndHeadPhonesDir = Folder.Path();
  RunStrings.HeadPhoneFileName = "Stereo.hph";
  Left = {1};
  Right = {1};
  EXPECT_TRUE(ApplyHeadphoneInverseFilter(Left, Right));
  ExpectSamples(Left, {0.5, 0.5});
  ExpectSamples(Right, {0, -1});
}

TEST_F(HeadphoneFilterTest, NoHeadphoneFileOrNoUsableFilterLeavesTheEars) {
  RunStrings.HeadPhoneFileName.clear();
  std::vector<double> Left{1, 2}, Right{3, 4};
  // Having no headphone file is a normal case and returns false, while a named file without a
  // usable filter throws.
  EXPECT_FALSE(ApplyHeadphoneInverseFilter(Left, Right));
  EXPECT_THROW(ApplyHeadphoneInverseFilter(Left, Right, Folder.Path() + "/Missing.wav"),
               EReadError);
  // A filter of zeros would wipe out the response.
  WriteFilter(Folder.Path() + "/Silent.invEx1", {{0.0, 0.0}}, 1.0f);
  EXPECT_THROW(ApplyHeadphoneInverseFilter(Left, Right, Folder.Path() + "/Silent.wav"), EReadError);
  // Checked after all three calls, so neither the false return nor the exceptions may have touched
  // the ears.
  EXPECT_EQ(Left, (std::vector<double>{1, 2}));
  EXPECT_EQ(Right, (std::vector<double>{3, 4}));
}

}  // namespace
