/*
 * Values are stored back to back (4 + 8 bytes), return after a rewind, and reading further throws.
 */
#include <gtest/gtest.h>

#include "core/Stream.h"

using namespace telvo;

TEST(MemoryStream, WritesReadsAndSeeks) {
  TMemoryStream S;
  S.WriteValue<int32_t>(7);
  S.WriteValue<double>(2.5);
  EXPECT_EQ(S.Size(), 12);
  S.SetPosition(0);
  EXPECT_EQ(S.ReadValue<int32_t>(), 7);
  EXPECT_EQ(S.ReadValue<double>(), 2.5);
  EXPECT_THROW(S.ReadValue<int32_t>(), std::exception);
}
