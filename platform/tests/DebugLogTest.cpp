// The debug log hands its lines to an installed sink, and the previous sink comes back.

#include "platform/DebugLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telvo::platform {
namespace {

TEST(DebugLog, SinkSeesTheLinesUntilReplaced) {
  std::vector<std::string> First, Second;
  const TDebugLogSink Original =
      SetDebugLogSink([&](const std::string& Line) { First.push_back(Line); });
  DebugLog("one");
  const TDebugLogSink Previous =
      SetDebugLogSink([&](const std::string& Line) { Second.push_back(Line); });
  DebugLog("two");
  SetDebugLogSink(Previous);
  DebugLog("three");
  SetDebugLogSink(Original);
  EXPECT_EQ(First, (std::vector<std::string>{"one", "three"}));
  EXPECT_EQ(Second, (std::vector<std::string>{"two"}));
}

}  // namespace
}  // namespace telvo::platform
