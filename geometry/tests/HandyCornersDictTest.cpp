/*
 * Exercises a dictionary that finds numbered 3D corners by position within a margin of 0.00002.
 * The first test fills one dictionary step by step, so its later lookups depend on the corners
 * added before them; the second fills one from corner lists.
 */
#include "geometry/HandyCornersDict.h"

#include <gtest/gtest.h>

#include "core/Exceptions.h"
#include "room/NumberLists.h"

namespace telvo {
namespace {

TEST(HandyCornersDict, FindsCornersWithinTheMargin) {
  THandyCornersDict Dict(0.00002f);
  Dict.AddPointKnowingItIsNotThere(4, {1.0f, 2.0f, 3.0f});
  int32_t No = -1;
  float Dist = -1;
  EXPECT_TRUE(Dict.isPt3DThere({1.00001f, 2.0f, 3.0f}, No, Dist));
  EXPECT_EQ(No, 4);
  EXPECT_FALSE(Dict.isPt3DThere({1.0f, 2.0f, 3.00004f}, No, Dist));
  EXPECT_FALSE(Dict.isPt3DThere({5.0f, 2.0f, 3.0f}, No, Dist));

  // At the origin the strict test counts: 0.00001 away is found, 0.00002 is not.
  Dict.AddPointKnowingItIsNotThere(7, {0, 0, 0});
  EXPECT_TRUE(Dict.isPt3DThere({0.00001f, 0, 0}, No, Dist));
  EXPECT_EQ(No, 7);
  EXPECT_FALSE(Dict.isPt3DThere({0.00002f, 0, 0}, No, Dist));

  // Rounding down: -0.000001 lies in cell -1.
  Dict.isPt3DThere({-0.000001f, 0, 0}, No, Dist);
  // Read straight after the lookup that sets it; truncating toward zero would give 0 here.
  EXPECT_EQ(Dict.TempTIntPt3D.x, -1);

  // Two stored corners in reach: the lower number wins.
  Dict.AddPointKnowingItIsNotThere(2, {0.000025f, 0, 0});
  // Corner 7 is nearer, 0.000012 against 0.000013 for corner 2, so distance does not decide.
  EXPECT_TRUE(Dict.isPt3DThere({0.000012f, 0, 0}, No, Dist));
  EXPECT_EQ(No, 2);

  EXPECT_THROW(Dict.AddPointKnowingItIsNotThere(2, {9, 9, 9}), EListError);
  // The number 8 is free, but the point lies 0.000001 from corner 7.
  EXPECT_THROW(Dict.AddPointKnowingItIsNotThere(8, {0.000001f, 0, 0}), EListError);
  EXPECT_EQ(Dict.getSortedListOfTelvoNo(), (std::vector<int32_t>{2, 4, 7}));
  EXPECT_THROW(Dict.GetPoint(99), Exception);
  EXPECT_FLOAT_EQ(Dict.GetPoint(4).y, 2.0f);
  Dict.Clear();
  EXPECT_TRUE(Dict.getSortedListOfTelvoNo().empty());
}

TEST(HandyCornersDict, BuildSkipsLoopSeparators) {
  THandyCornersDict Dict(0.00002f);
  const std::vector<TSPt3D> Corners = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Corners 0 and 2 occur in both lists but count once, leaving 0, 1, 2 and 3.
  Dict.Build({0, 1}, Corners, {{0, 1, 2}, {2, -30000, 3, 0}}, {1});
  EXPECT_EQ(Dict.FCount, 4);
}

}  // namespace
}  // namespace telvo
