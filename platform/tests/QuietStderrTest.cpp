// The quiet stretch around PortAudio's probing: what is written to the error stream there does
// not reach it unless TELVO_AUDIO_DEBUG asks for it; afterwards the stream is as before.

#include "platform/QuietStderr.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/AudioDevices.h"
#include "testsupport/TestSupport.h"

namespace telvo::platform {
namespace {

// Sends the process's error stream to a file for the test's length.
class CapturedStderr : public ::testing::Test {
 protected:
  void SetUp() override {
    std::fflush(stderr);
    FSaved = ::dup(STDERR_FILENO);
    const int File = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(File, 0);
    ASSERT_GE(::dup2(File, STDERR_FILENO), 0);
    ::close(File);
    const char* Debug = std::getenv("TELVO_AUDIO_DEBUG");
    FDebug = Debug ? Debug : "";
    FHadDebug = Debug != nullptr;
    ::unsetenv("TELVO_AUDIO_DEBUG");
  }
  void TearDown() override {
    std::fflush(stderr);
    ::dup2(FSaved, STDERR_FILENO);
    ::close(FSaved);
    if (FHadDebug) ::setenv("TELVO_AUDIO_DEBUG", FDebug.c_str(), 1);
    else ::unsetenv("TELVO_AUDIO_DEBUG");
  }
  std::string Captured() const {
    std::fflush(stderr);
    std::ifstream In(FPath);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  }
  static void Say(const char* Text) {
    std::fprintf(stderr, "%s\n", Text);
    (void)!::write(STDERR_FILENO, "raw\n", 4);
  }

  testing::TTempFolder Dir{"telvo-quiet"};
  std::string FPath = Dir / "stderr.txt";
  int FSaved = -1;
  std::string FDebug;
  bool FHadDebug = false;
};

TEST_F(CapturedStderr, TheProbingStretchIsQuietUnlessDebugIsAsked) {
  {
    const TQuietStderr Quiet;
    EXPECT_TRUE(Quiet.Quiet());
    Say("hidden");
  }
  Say("after");
  EXPECT_EQ(Captured(), "after\nraw\n");

  for (const char* Value : {"1", "yes"}) {
    ::setenv("TELVO_AUDIO_DEBUG", Value, 1);
    const TQuietStderr Loud;
    EXPECT_FALSE(Loud.Quiet()) << Value;
  }
  ::setenv("TELVO_AUDIO_DEBUG", "0", 1);
  EXPECT_TRUE(TQuietStderr().Quiet());
}

// Starting the sound system and listing its devices prints nothing on the terminal.
TEST_F(CapturedStderr, ListingTheSoundDevicesPrintsNothing) {
  (void)ListAudioDevices();
  EXPECT_EQ(Captured(), "");
}

}  // namespace
}  // namespace telvo::platform
