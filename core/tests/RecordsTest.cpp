#include <gtest/gtest.h>

#include "core/Records.h"

using namespace telvo;

TEST(Records, PlaceHolder) { EXPECT_EQ(sizeof(TPt3D), 24u); }
