/*
 * Checks a priority heap and a priority queue that hold untyped pointers with float priorities.
 * The items stay with the caller, so results are compared by address. A helper verifies the heap
 * order and the stored positions after additions, deletions, changed priorities and a reversed
 * order.
 */
#include "optimisation/PriorityHeap.h"

#include <gtest/gtest.h>

#include <random>

#include "core/Exceptions.h"

namespace telvo {
namespace {

// Every parent beats or equals its children.
bool InHeapOrder(const TFloatHeap& H) {
  // The parent of slot i is (i - 1) / 2, so slots 3 and 4 hang under slot 1; equal priorities pass
  // in either order.
  for (int32_t i = 1; i < H.Count(); ++i) {
    const float Parent = H.Element((i - 1) / 2).Priority, Child = H.Element(i).Priority;
    if (H.Order() == THeapOrder::hpIncreasing ? Child < Parent : Child > Parent) return false;
    if (H.Element(i).Position != i) return false;
  }
  return true;
}

TEST(PriorityHeapTest, QueueGivesTheBestFirst) {
  int Items[3] = {3, 1, 2};
  TFloatPriorityQueue Q;
  for (int& I : Items) Q.Push(&I, static_cast<float>(I));
  // The lowest number comes out first: 1, then 2.
  EXPECT_EQ(Q.Peek(), &Items[1]);
  EXPECT_EQ(Q.Pop(), &Items[1]);
  EXPECT_EQ(Q.Peek(), &Items[2]);
  Q.Clear();
  try {
    Q.Peek();
    FAIL() << "no exception";
  } catch (const Exception& E) {
    EXPECT_STREQ(E.what(), "Queue is empty");
  }
  EXPECT_THROW(Q.Pop(), std::out_of_range);
}

TEST(PriorityHeapTest, StorageIsInHeapOrderNotSorted) {
  int Items[5] = {10, 50, 40, 30, 20};
  TFloatHeap H;
  H.SetOrder(THeapOrder::hpDecreasing);
  for (int& I : Items) H.Add(&I, static_cast<float>(I));
  EXPECT_EQ(H.GetItem(0), &Items[1]);
  EXPECT_TRUE(InHeapOrder(H));
  // Turning the order round rearranges the storage.
  H.SetOrder(THeapOrder::hpIncreasing);
  EXPECT_EQ(H.GetItem(0), &Items[0]);
  EXPECT_TRUE(InHeapOrder(H));
}

TEST(PriorityHeapTest, DeletingAndReprioritisingKeepHeapOrder) {
  std::mt19937 Gen(3);
  std::uniform_real_distribution<float> U(0, 100);
  std::vector<int> Items(200);
  for (const THeapOrder Order : {THeapOrder::hpIncreasing, THeapOrder::hpDecreasing}) {
    TFloatHeap H;
    H.SetOrder(Order);
    for (int& I : Items) H.Add(&I, U(Gen));
    for (int k = 0; k < 60; ++k) {
      const auto At = static_cast<int32_t>(Gen() % static_cast<unsigned>(H.Count()));
      if (k % 2) {
        void* Item = H.GetItem(At);
        EXPECT_EQ(H.Delete(At), Item);
      } else {
        // Changing a priority can move the element, so the returned slot is the one to use
        // afterwards.
        const int32_t NewAt = H.ModifyPriority(H.Element(At), U(Gen));
        EXPECT_EQ(H.Element(NewAt).Position, NewAt);
      }
      ASSERT_TRUE(InHeapOrder(H)) << "step " << k;
    }
    // Odd steps delete: 30 of the 60 steps take the 200 items down to 170.
    EXPECT_EQ(H.Count(), 170);
  }
}

TEST(PriorityHeapTest, SearchByPriorityAndItem) {
  int A = 0, B = 0;
  TFloatHeap H;
  H.Add(&A, 5);
  H.Add(&B, 0);
  EXPECT_EQ(H.IndexOf(&A), -1) << "the item form looks for priority 0";
  // B was added last but has the lower priority, so it holds slot 0 and pushes A to slot 1.
  EXPECT_EQ(H.IndexOf(&B), 0);
  EXPECT_EQ(H.IndexOf(&A, 5.0f), 1);
  EXPECT_EQ(H.IndexOf(7.0f), -1);
  TFloatHeap Copy;
  Copy.Assign(H);
  EXPECT_EQ(Copy.Count(), 2);
  EXPECT_EQ(Copy.GetItem(1), &A);
}

}  // namespace
}  // namespace telvo
