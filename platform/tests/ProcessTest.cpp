/*
 * Checks the process helpers: splitting a command text into words, and starting real programs,
 * waiting for them with a time limit and ending them. The second test runs touch and sleep, so
 * both must be on the search path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Process.h"

using namespace telvo::platform;

TEST(Process, SplitsCommandTextsIntoWords) {
  struct Case {
    const char* Text;
    std::vector<std::string> Words;
  };
  const Case Cases[] = {
      {"", {}},
      {"aplay", {"aplay"}},
      {"  mpv  --no-video  ", {"mpv", "--no-video"}},
      {"\"/opt/My Player/play\" -q", {"/opt/My Player/play", "-q"}},
      {"play \"\"", {"play", ""}},
  };
  for (const auto& C : Cases) EXPECT_EQ(SplitCommandLine(C.Text), C.Words) << C.Text;
}

TEST(Process, StartsWaitsAndTerminates) {
  EXPECT_TRUE(ProgramExists("sh"));
  EXPECT_FALSE(ProgramExists("no-such-program-here"));
  EXPECT_EQ(StartProcess({"no-such-program-here"}, false), -1);

  const auto Dir = std::filesystem::temp_directory_path() / "telvo-process-test";
  std::filesystem::create_directories(Dir);
  const auto Marker = Dir / "marker; rm -rf x";  // a name a shell would misread
  const pid_t Quick = StartProcess({"touch", Marker.string()}, false);
  ASSERT_GT(Quick, 0);
  EXPECT_TRUE(WaitForProcess(Quick, 5000));
  EXPECT_TRUE(std::filesystem::exists(Marker));

  const pid_t Slow = StartProcess({"sleep", "30"}, true);
  ASSERT_GT(Slow, 0);
  // A limit of 0 asks without waiting: sleep still has most of its 30 seconds to go, so the answer
  // is false and the process is left to be terminated.
  EXPECT_FALSE(WaitForProcess(Slow, 0));
  TerminateProcess(Slow);
  EXPECT_TRUE(WaitForProcess(Slow, 5000));
  std::filesystem::remove_all(Dir);
}
