#include <gtest/gtest.h>

#include "platform/TextCodec.h"

TEST(TextCodec, PlaceHolder) { EXPECT_EQ(telvo::platform::Cp1252ToUtf8("a"), "a"); }
