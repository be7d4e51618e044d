/*
 * Exercises the containers that translate a user's corner and surface numbers into dense internal
 * numbers counted from 0, together with the AVL tree, number list and point list. The surface
 * dictionary files the internal numbers of equal names in one tree per upper-cased name, so the
 * name search tests lean on the same tree that is tested by itself further down. Tree tests
 * compare against a std::set holding the same keys and walk the nodes to recompute links and
 * heights. Failing calls go through a helper that turns the list exception into its text. Tests
 * build their own objects and share no state, so they can run in any order.
 */
#include "room/CornerDictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/AVLTree.h"
#include "core/MessageDlg.h"
#include "room/NumberLists.h"

namespace telvo {
namespace {

// Runs Call and returns the text of the EListError it raises. A call that returns normally yields
// a marker text, so a missing exception shows up as a readable mismatch. Exceptions of other types
// are not caught here and fail the test through the framework.
template <typename F>
std::string ListErrorText(F&& Call) {
  try {
    Call();
  } catch (const EListError& E) {
    return E.what();
  }
  return "<no error>";
}

// ---------------------------------------------------------------------------------------------
// Corner numbers

TEST(UserCornerNumbDoubleDict, MapsBothWaysWithInternalPointsAndSentinels) {
  TUserCornerNumbDoubleDict D;
  EXPECT_EQ(D.GetMax(), 0);  // empty
  EXPECT_EQ(D.count(), 0);

  EXPECT_TRUE(D.AddNumber(5));
  EXPECT_TRUE(D.AddNumber(2000000001));
  EXPECT_TRUE(D.AddNumber(3));
  EXPECT_TRUE(D.AddNumber(-12));
  EXPECT_FALSE(D.AddNumber(5));  // already known: no new internal number
  EXPECT_EQ(D.count(), 4);
  // CurrentIndex is the last internal number handed out, one less than the count: four accepted
  // numbers give 3. The refused duplicate must not advance it.
  EXPECT_EQ(D.CurrentIndex, 3);

  EXPECT_EQ(D.GetTelvoNumber(5), 0);
  EXPECT_EQ(D.GetTelvoNumber(2000000001), 1);
  EXPECT_EQ(D.GetTelvoNumber(3), 2);
  EXPECT_EQ(D.GetTelvoNumber(-12), 3);
  // An unknown user number answers with the sentinel -30000, whereas an internal number out of
  // range raises EListError. A plain negative test would not do as a check for "unknown", because
  // user numbers such as -12 are valid.
  EXPECT_EQ(D.GetTelvoNumber(7), -30000);
  EXPECT_EQ(D.GetNumber(1), 2000000001);
  EXPECT_EQ(D.GetNumber(3), -12);
  EXPECT_EQ(ListErrorText([&] { D.GetNumber(4); }), "Item not found");
  EXPECT_EQ(ListErrorText([&] { D.GetNumber(-1); }), "Item not found");

  // The maximum skips 2000000001, which lies above the limit of 2000000000 and is counted as an
  // internal point instead. Of the remaining 5, 3 and -12 the largest is 5.
  EXPECT_EQ(D.GetMax(), 5);
  EXPECT_EQ(D.TelvoInternalPointsNo, 1);

  D.clear();
  EXPECT_EQ(D.count(), 0);
  EXPECT_EQ(D.GetMax(), 0);
  // The stored maximum goes back to its start value -30000, yet GetMax above answers 0: an empty
  // dictionary is reported differently from the raw field.
  EXPECT_EQ(D.MaxUserNo, -30000);
  EXPECT_EQ(D.TelvoInternalPointsNo, 0);
  EXPECT_TRUE(D.AddNumber(5));  // numbering starts again at 0
  EXPECT_EQ(D.GetTelvoNumber(5), 0);
}

TEST(UserCornerNumbDoubleDict, OnlyInternalPointsGiveNoMaximum) {
  TUserCornerNumbDoubleDict D;
  D.AddNumber(2000000000);  // the limit itself is an ordinary user number
  EXPECT_EQ(D.GetMax(), 2000000000);
  EXPECT_EQ(D.TelvoInternalPointsNo, 0);
  D.clear();
  D.AddNumber(2000000001);
  D.AddNumber(2147483647);
  // The dictionary is not empty here, so the 0 for "no entries" does not apply and the start value
  // -30000 comes through. Code that derives a new number from GetMax has to expect both results.
  EXPECT_EQ(D.GetMax(), -30000);
  EXPECT_EQ(D.TelvoInternalPointsNo, 2);
}

// ---------------------------------------------------------------------------------------------
// Surface numbers and names

TEST(SurfaceStringHash, NumbersRecordsAndSentinels) {
  TSurfaceStringHash H;
  EXPECT_EQ(H.GetMaxSurfaceNo(), 0);
  // The blanks and the tab around the name are dropped on storing, as the comparison with "North
  // wall" below shows.
  EXPECT_TRUE(H.AddStringAndUserAndLayerNumber("  North wall\t", 17, 2));
  EXPECT_TRUE(H.AddStringAndUserAndLayerNumber("Floor", -4, 0));
  // Uniqueness goes by the user number alone: a different name and layer do not make 17 a new
  // surface. The record read below still has layer 2.
  EXPECT_FALSE(H.AddStringAndUserAndLayerNumber("Other", 17, 9));  // keeps the first
  EXPECT_EQ(H.Count(), 2);

  EXPECT_EQ(H.GetTelvoNumber(17), 0);
  EXPECT_EQ(H.GetTelvoNumber(-4), 1);
  EXPECT_EQ(H.GetTelvoNumber(99), -30000);
  EXPECT_EQ(H.GetUserNumber(1), -4);
  // The two directions use different sentinels: -1 for an internal number out of range, -30000 for
  // an unknown user number.
  EXPECT_EQ(H.GetUserNumber(2), -1);
  EXPECT_EQ(H.GetSurfaceComment(0), "North wall");
  EXPECT_EQ(H.Strings(1), "Floor");
  EXPECT_EQ(ListErrorText([&] { H.GetSurfaceComment(2); }), "Item not found");

  const TSurfaceRecord R = H.GetSurfaceRecord(0);
  EXPECT_EQ(R.SurfaceNo, 17);
  EXPECT_EQ(R.LayerNo, 2);
  // A missing record comes back zeroed instead of raising, unlike GetSurfaceComment with a bad
  // index. A result of zeros therefore does not prove that the surface exists.
  const TSurfaceRecord Missing = H.GetSurfaceRecord(5);
  EXPECT_EQ(Missing.SurfaceNo, 0);
  EXPECT_EQ(Missing.LayerNo, 0);

  EXPECT_EQ(H.GetMaxSurfaceNo(), 17);
  H.Clear();
  EXPECT_EQ(H.Count(), 0);
  EXPECT_EQ(H.CurrentIndex, -1);
  EXPECT_EQ(H.GetMaxSurfaceNo(), 0);
  EXPECT_TRUE(H.DictOfUpperCaseSurfCommentToTreeOfSurfTelvoNo.empty());
  EXPECT_TRUE(H.AddStringAndUserAndLayerNumber("x", -8, 0));
  EXPECT_EQ(H.GetMaxSurfaceNo(), 0);  // never below 0
  EXPECT_EQ(H.GetTelvoNumber(-8), 0);
}

// Reads the internal numbers filed under a name, in ascending order. UpperName must already be
// folded the way the dictionary folds its keys; an unknown name gives an empty list, and find adds
// no entry to the map.
std::vector<int32_t> NameSet(const TSurfaceStringHash& H, const std::string& UpperName) {
  std::vector<int32_t> Keys;
  const auto It = H.DictOfUpperCaseSurfCommentToTreeOfSurfTelvoNo.find(UpperName);
  if (It == H.DictOfUpperCaseSurfCommentToTreeOfSurfTelvoNo.end()) return Keys;
  for (const TAVLTreeNode* N : It->second->getSortedListOfNodes()) Keys.push_back(N->key);
  return Keys;
}

TEST(SurfaceStringHash, NextSurfaceWithName) {
  TSurfaceStringHash H;
  H.AddStringAndUserAndLayerNumber("Wall", 10, 0);        // 0
  H.AddStringAndUserAndLayerNumber("Floor", 20, 0);       // 1
  H.AddStringAndUserAndLayerNumber("  wall  ", 30, 1);    // 2
  H.AddStringAndUserAndLayerNumber("Ceiling", 40, 0);     // 3
  H.AddStringAndUserAndLayerNumber("WALL", 50, 1);        // 4
  H.AddStringAndUserAndLayerNumber("\tWall\r\n", 60, 0);  // 5
  H.AddStringAndUserAndLayerNumber("Wände", 70, 0);       // 6: only a-z fold
  H.AddStringAndUserAndLayerNumber("Wall 2", 80, 0);      // 7

  struct TCase {
    int32_t Current;
    const char* Search;
    int32_t Expected;
  };
  const TCase Cases[] = {
      {-1, "wall", 0},     {0, "wall", 2},      {2, "Wall", 4},   {4, "WALL", 5},
      {5, "wall", 0},      // wraps around
      {3, "wall", 4},      // between two members
      {1, "wall", 2},      {100, "wall", 0},    {-50, "wAlL", 0},
      {2, "wall ", 2},     // the search text is not trimmed
      {2, " wall", 2},     {6, "", 6},          {3, "unknown", 3},
      {0, "floor", 1},     {1, "floor", 1},     // a single member wraps to itself
      {0, "WäNDE", 6},     {0, "WÄNDE", 0},     // non-ASCII letters are not folded
      {0, "wall 2", 7},
  };
  // The search returns the smallest member above Current, else the first member, and Current
  // itself when no such name exists. With the members 0, 2, 4, 5, a start at 3 gives 4 and a start
  // at 5 or 100 wraps to 0. "wall " with its trailing blank matches no key, so 2 stays 2.
  for (const TCase& C : Cases)
    EXPECT_EQ(H.GetNextNumberThisString(C.Current, C.Search), C.Expected)
        << "current " << C.Current << ", search \"" << C.Search << "\"";

  EXPECT_EQ(NameSet(H, "WALL"), (std::vector<int32_t>{0, 2, 4, 5}));  // unchanged by searching
  EXPECT_EQ(NameSet(H, "WäNDE"), (std::vector<int32_t>{6}));
  // Folding affects the lookup key, not the stored name: the comment keeps its own case and loses
  // just the surrounding white space.
  EXPECT_EQ(H.GetSurfaceComment(5), "Wall");
  // Eight surfaces share five keys: WALL, FLOOR, CEILING, WäNDE and WALL 2.
  EXPECT_EQ(H.DictOfUpperCaseSurfCommentToTreeOfSurfTelvoNo.size(), 5u);

  // Cycling from the first member visits every member in ascending order and comes back.
  std::vector<int32_t> Visited;
  // The size limit in the loop condition ends the test with a failed comparison, rather than a
  // hang, should the search ever cycle without returning to 0.
  int32_t N = 0;
  do {
    Visited.push_back(N);
    N = H.GetNextNumberThisString(N, "wall");
  } while (N != 0 && Visited.size() < 10);
  EXPECT_EQ(Visited, (std::vector<int32_t>{0, 2, 4, 5}));
}

// ---------------------------------------------------------------------------------------------
// AVL tree

// Checks links, ordering, stored heights and balance below Node; returns the height.
int32_t CheckSubtree(const TAVLTreeNode* Node, const TAVLTreeNode* Parent, int32_t& Count) {
  // An empty subtree has height -1, which makes a leaf 1 + max(-1, -1) = 0, the convention the
  // stored heights follow.
  if (!Node) return -1;
  ++Count;
  EXPECT_EQ(Node->parent, Parent);
  if (Node->left) {
    // This compares a node with its direct children only; a key misplaced deeper down is found by
    // the sorted-list comparison in CheckTree. The comparison function must return exactly -1 or 1
    // here, not just any negative or positive value.
    EXPECT_EQ(Node->compare(Node->left->key, Node->key), -1);
  }
  if (Node->right) {
    EXPECT_EQ(Node->compare(Node->right->key, Node->key), 1);
  }
  const int32_t L = CheckSubtree(Node->left, Node, Count);
  const int32_t R = CheckSubtree(Node->right, Node, Count);
  // Balance is judged from the heights recomputed on the way up, not from the stored ones, so a
  // stale height cannot hide an unbalanced node.
  EXPECT_LE(std::abs(L - R), 1) << "unbalanced at " << Node->key;
  EXPECT_EQ(Node->height, 1 + std::max(L, R)) << "stale height at " << Node->key;
  return 1 + std::max(L, R);
}

// Compares the whole tree with the keys it should hold. A failed ASSERT leaves only this function,
// not the calling test, so a caller that loops has to look at HasFatalFailure itself.
void CheckTree(const TAVLTree& T, const std::set<int32_t>& Expected) {
  int32_t Count = 0;
  const int32_t Height = CheckSubtree(T.root, nullptr, Count);
  ASSERT_EQ(Count, static_cast<int32_t>(Expected.size()));
  ASSERT_EQ(T.FCount, Count);
  // An AVL tree of n nodes is at most about 1.44 log2(n + 2) high.
  EXPECT_LE(Height, 1.45 * std::log2(Count + 2.0));
  std::vector<int32_t> Keys;
  for (const TAVLTreeNode* N : T.getSortedListOfNodes()) Keys.push_back(N->key);
  // The in-order list must equal the set element by element, which proves the ordering across the
  // whole tree and the absence of lost or doubled keys.
  EXPECT_TRUE(std::equal(Keys.begin(), Keys.end(), Expected.begin(), Expected.end()));
}

TEST(AVLTree, RandomInsertDeleteAgainstSet) {
  // The fixed seed makes a failure repeatable. The engine's sequence is laid down by the standard
  // but the distribution's mapping is not, so another standard library may run through different
  // keys.
  std::mt19937 Rng(20240611);
  // With just 601 possible keys, inserts of present keys and deletes of absent ones come up often,
  // so both refusals get tested as well.
  std::uniform_int_distribution<int32_t> KeyDist(-300, 300);
  TAVLTree T;
  std::set<int32_t> S;
  for (int Step = 0; Step < 4000; ++Step) {
    const int32_t K = KeyDist(Rng);
    // Mostly inserts in the first half, mostly deletes in the second, so the tree grows and
    // shrinks back to empty through every shape.
    const bool DoInsert = (Rng() % 100) < (Step < 2000 ? 70u : 25u);
    if (DoInsert) {
      // Data is derived from the key (true for odd), so the check after a delete can tell whether
      // key and data stayed together without a second model. insert must report "new" exactly when
      // the set does.
      EXPECT_EQ(T.insert(K, (K & 1) != 0), S.insert(K).second);
    } else {
      // Delete hands ownership of the detached node to the caller, and null for an absent key. The
      // node's links must be cleared, since the neighbours they named still belong to the tree.
      std::unique_ptr<TAVLTreeNode> Removed = T.Delete(K);
      const bool WasThere = S.erase(K) == 1;
      ASSERT_EQ(Removed != nullptr, WasThere);
      if (Removed) {
        EXPECT_EQ(Removed->key, K);
        EXPECT_EQ(Removed->Data, (K & 1) != 0);
        EXPECT_EQ(Removed->parent, nullptr);
        EXPECT_EQ(Removed->left, nullptr);
        EXPECT_EQ(Removed->right, nullptr);
      }
    }
    // A full check visits all nodes, so it runs on every 50th step and on each of the last 99,
    // where the tree has been through the most deletes.
    if (Step % 50 == 0 || Step > 3900) CheckTree(T, S);
    if (::testing::Test::HasFatalFailure()) return;

    // Neighbours of a probe key against the set.
    const int32_t P = KeyDist(Rng);
    const auto Above = S.upper_bound(P);
    // The successor is strictly greater than the probe whether or not the probe is in the tree,
    // which is what upper_bound gives.
    const TAVLTreeNode* Succ = T.SucessorToNotContainedKey(P);
    ASSERT_EQ(Succ != nullptr, Above != S.end());
    if (Succ) {
      EXPECT_EQ(Succ->key, *Above);
    }
    if (S.count(P)) {
      const TAVLTreeNode* Next = T.successor(P);
      const TAVLTreeNode* Prev = T.predecessor(P);
      const auto It = S.find(P);
      ASSERT_EQ(Next != nullptr, std::next(It) != S.end());
      if (Next) {
        EXPECT_EQ(Next->key, *std::next(It));
      }
      ASSERT_EQ(Prev != nullptr, It != S.begin());
      if (Prev) {
        EXPECT_EQ(Prev->key, *std::prev(It));
      }
      EXPECT_EQ(T.find(P)->key, P);
    } else {
      EXPECT_EQ(T.find(P), nullptr);
      // successor and predecessor start from a present key: for an absent one they return null
      // even if larger or smaller keys exist. SucessorToNotContainedKey serves that case.
      EXPECT_EQ(T.successor(P), nullptr);
      EXPECT_EQ(T.predecessor(P), nullptr);
    }
  }
  CheckTree(T, S);
  // The random run may leave keys behind or not, and begin() of an empty set must not be
  // dereferenced.
  if (!S.empty()) {
    EXPECT_EQ(T.find_min()->key, *S.begin());
    EXPECT_EQ(T.find_max()->key, *S.rbegin());
  }
}

TEST(AVLTree, AscendingInsertsStayBalancedAndEmptyByDeletingRoot) {
  TAVLTree T;
  std::set<int32_t> S;
  for (int32_t K = 1; K <= 1023; ++K) {
    T.insert(K, true);
    S.insert(K);
  }
  CheckTree(T, S);
  EXPECT_EQ(T.root->height, 9);  // 2^10 - 1 keys in order give a perfect tree
  // Deleting the root mostly hits the case of a node with two children, where another node has to
  // take its place and the balance is restored from below.
  while (T.root) {
    // The key is copied first because the owner returned by Delete is a temporary: the node is
    // destroyed at the end of that statement.
    const int32_t K = T.root->key;
    ASSERT_EQ(T.Delete(K)->key, K);
    S.erase(K);
    if (S.size() % 64 == 0) CheckTree(T, S);
  }
  EXPECT_EQ(T.FCount, 0);
  EXPECT_EQ(T.find_min(), nullptr);
  EXPECT_EQ(T.Delete(5), nullptr);
}

TEST(AVLTree, PresentKeysNodesSwapAndCustomOrder) {
  TAVLTree T;
  EXPECT_TRUE(T.insert(10, false));
  EXPECT_FALSE(T.insert(10, true));  // without a handler the node takes the new data
  EXPECT_EQ(T.FCount, 1);
  EXPECT_TRUE(T.find(10)->Data);
  int Calls = 0;
  // A handler on the node replaces the default overwrite. It leaves Data alone, so the node still
  // holds true although the insert passed false.
  T.find(10)->WhatIfEquality = [&](TAVLTreeNode& Existing, int32_t Key, bool Data) {
    ++Calls;
    EXPECT_EQ(Existing.key, Key);
    EXPECT_FALSE(Data);
  };
  EXPECT_FALSE(T.insert(10, false));
  EXPECT_EQ(Calls, 1);
  EXPECT_TRUE(T.find(10)->Data);

  // A caller-made node is filled and taken over; one with a present key is handed back.
  auto Node = std::make_unique<TAVLTreeNode>();
  Node->left = Node.get();  // stale links must be cleared by the insert
  // The node is passed by reference to its owner: a successful insert empties the pointer, a
  // refused one leaves it with the caller. An uncleared self link would send CheckTree below into
  // endless recursion.
  EXPECT_TRUE(T.insert(20, true, Node));
  EXPECT_EQ(Node, nullptr);
  Node = std::make_unique<TAVLTreeNode>();
  EXPECT_FALSE(T.insert(20, false, Node));
  EXPECT_NE(Node, nullptr);
  CheckTree(T, {10, 20});

  // Swapping exchanges keys and data in place (the caller keeps the order sound).
  TAVLTree W;
  // Inserting 15 first makes it the root with 10 and 20 as children, without a rotation, so the
  // checks can address nodes by their links.
  W.insert(15, false);
  W.insert(10, false);
  W.insert(20, true);
  W.swap(10, 99);  // absent: nothing happens
  EXPECT_EQ(W.root->left->key, 10);
  // Afterwards 20 sits left of 15 and 10 right of it, which breaks the search order. From here on
  // the test follows links instead of calling find.
  W.swap(10, 20);
  EXPECT_EQ(W.root->key, 15);
  EXPECT_EQ(W.root->left->key, 20);
  EXPECT_TRUE(W.root->left->Data);
  EXPECT_EQ(W.root->right->key, 10);
  EXPECT_FALSE(W.root->right->Data);

  // A reversed comparison orders the keys from large to small.
  TAVLTree R([](int32_t A, int32_t B) { return IntegerCompare(B, A); });
  for (int32_t K : {3, 9, 1, 7, 5}) R.insert(K, false);
  std::vector<int32_t> Keys;
  for (const TAVLTreeNode* N : R.getSortedListOfNodes()) Keys.push_back(N->key);
  EXPECT_EQ(Keys, (std::vector<int32_t>{9, 7, 5, 3, 1}));
  // Successor and minimum follow the tree's own comparison: in the order 9, 7, 5, 3, 1 the key
  // after 6 is 5, and the "minimum" is the first key, 9.
  EXPECT_EQ(R.SucessorToNotContainedKey(6)->key, 5);
  EXPECT_EQ(R.find_min()->key, 9);
}

TEST(AVLTree, SortedListsAroundProbe) {
  TMessageRecorder::Scope Rec;
  TAVLTree T;
  for (int32_t K : {50, 20, 80, 10, 30, 70, 90, 25, 35, 65}) T.insert(K, false);
  auto Keys = [](const TAVLNodeList& L) {
    std::vector<int32_t> V;
    for (const TAVLTreeNode* N : L) V.push_back(N->key);
    return V;
  };
  using V = std::vector<int32_t>;
  EXPECT_EQ(Keys(T.getSortedListOfNodes(TsortingDirection::descend)),
            (V{90, 80, 70, 65, 50, 35, 30, 25, 20, 10}));

  struct TCase {
    int32_t Probe;
    V NotBelow;
    V Below;
  };
  const TCase Cases[] = {
      {30, {30, 35, 50, 65, 70, 80, 90}, {10, 20, 25}},
      {31, {35, 50, 65, 70, 80, 90}, {10, 20, 25, 30}},
      {5, {10, 20, 25, 30, 35, 50, 65, 70, 80, 90}, {}},
      {95, {}, {10, 20, 25, 30, 35, 50, 65, 70, 80, 90}},
      {50, {50, 65, 70, 80, 90}, {10, 20, 25, 30, 35}},
  };
  // Starting with a node already in the list makes a call that merely appends fail at the first
  // comparison.
  TAVLNodeList L{T.root};  // the calls replace what the list held
  for (const TCase& C : Cases) {
    // Despite its name this list includes the probe when it is a key: 30 yields 30, 35 and so on.
    // The LT list is strict, so the two together hold each key exactly once.
    T.getSortedListOfNodesGTkey(C.Probe, L);
    EXPECT_EQ(Keys(L), C.NotBelow) << C.Probe;
    T.getSortedListOfNodesGTkey(C.Probe, L, TsortingDirection::descend);
    EXPECT_EQ(Keys(L), V(C.NotBelow.rbegin(), C.NotBelow.rend())) << C.Probe;
    T.getSortedListOfNodesLTkey(C.Probe, L);
    EXPECT_EQ(Keys(L), C.Below) << C.Probe;
    T.getSortedListOfNodesLTkey(C.Probe, L, TsortingDirection::descend);
    EXPECT_EQ(Keys(L), V(C.Below.rbegin(), C.Below.rend())) << C.Probe;
  }
  EXPECT_TRUE(Rec->Texts().empty());  // the order check never complains on a sound tree
}

TEST(AVLTree, TextDump) {
  TAVLTree T;
  EXPECT_EQ(T.TextDump(), (std::vector<std::string>{"<empty tree>"}));
  T.insert(2, false);
  T.insert(1, false);
  T.insert(3, false);
  // Key rows alternate with branch rows. Leaves get their branches drawn too, so the last row
  // hangs below nodes without children.
  EXPECT_EQ(T.TextDump(), (std::vector<std::string>{
                              "  2  ",
                              " / \\ ",
                              "1  3 ",
                              "/\\ /\\",
                          }));

  TAVLTree Big;
  for (int32_t K : {40, 7, 100, 3, 12, 250}) Big.insert(K, false);
  // Node 100 has no left child: its left branch is still drawn and the place below it stays blank.
  EXPECT_EQ(Big.TextDump(), (std::vector<std::string>{
                                "   .40     ",
                                "  /   \\    ",
                                "  7   100  ",
                                " / \\  / \\  ",
                                "3  12   250",
                                "/\\ /\\   / \\",
                            }));
  // keyString belongs to a single node, so 12 changes its label while 3 beside it does not.
  // Comparing just the first seven characters leaves the spacing of the rest of the row open.
  Big.find(12)->keyString = [](int32_t K) { return std::string(1, 'k').append(std::to_string(K)); };
  EXPECT_EQ(Big.TextDump()[4].substr(0, 7), "3  k12 ");
}

// ---------------------------------------------------------------------------------------------
// Number and point lists

TEST(NumberList, InsertNumberIfNotThereKeepsOrder) {
  struct TCase {
    std::vector<int32_t> Before;
    int32_t Number;
    int32_t Index;
    std::vector<int32_t> After;
  };
  const TCase Cases[] = {
      {{}, 7, 0, {7}},
      {{1, 3, 5}, 4, 2, {1, 3, 4, 5}},
      {{1, 3, 5}, 0, 0, {0, 1, 3, 5}},
      {{1, 3, 5}, 2, 1, {1, 2, 3, 5}},
      {{1, 3, 5}, 9, 3, {1, 3, 5, 9}},
      {{1, 3, 5}, 3, 1, {1, 3, 5}},  // already there: unchanged
      {{1, 3, 5}, 1, 0, {1, 3, 5}},
      {{1, 3, 5}, 5, 2, {1, 3, 5}},
  };
  for (const TCase& C : Cases) {
    TNumberList L;
    for (int32_t N : C.Before) L.Add(N);
    // The result is the number's position whether it was inserted or already there: 4 goes into
    // {1, 3, 5} at index 2, and 3 is found at index 1. A caller who needs to know if the list grew
    // must compare Count.
    EXPECT_EQ(L.InsertNumberIfNotThere(C.Number), C.Index) << C.Number;
    EXPECT_EQ(L.Items(), C.After) << C.Number;
  }
}

TEST(NumberList, IndexedAccessAndErrors) {
  TNumberList L;
  EXPECT_EQ(L.Add(4), 0);
  EXPECT_EQ(L.Add(8), 1);
  L.Insert(0, 2);
  // An insert position equal to the count appends: the list is {2, 4, 8} here and 9 goes to index
  // 3. Below, with three items again, index 5 is refused.
  L.Insert(3, 9);
  L.ChangeNumber(1, 5);
  EXPECT_EQ(L.Items(), (std::vector<int32_t>{2, 5, 8, 9}));
  EXPECT_EQ(L.ItemNo(8), 2);
  EXPECT_EQ(L.ItemNo(4), -1);
  L.Delete(0);
  EXPECT_EQ(L.Get(0), 5);
  EXPECT_EQ(ListErrorText([&] { L.Get(3); }), "List index out of bounds (3)");
  EXPECT_EQ(ListErrorText([&] { L.Put(-1, 0); }), "List index out of bounds (-1)");
  EXPECT_EQ(ListErrorText([&] { L.Insert(5, 0); }), "List index out of bounds (5)");
  EXPECT_EQ(ListErrorText([&] { L.Delete(3); }), "List index out of bounds (3)");
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
}

TEST(PointList, KeepsCopiesAtFixedAddresses) {
  TPointList L;
  TSPt3D P(1, 2, 3);
  L.AddPoint(P);
  // The pointer is taken before the list grows. Storing the points by value in one growing array
  // would move them during the 100 additions and leave it dangling.
  TSPt3D* First = L.Items(0);
  P.x = 9;  // the list holds a copy
  for (int i = 0; i < 100; ++i) L.AddPoint(TSPt3D(float(i), 0, 0));
  EXPECT_EQ(L.Items(0), First);  // growing the list does not move the points
  EXPECT_EQ(*First, TSPt3D(1, 2, 3));
  EXPECT_EQ(L.Count(), 101);
  EXPECT_EQ(ListErrorText([&] { L.Items(101); }), "List index out of bounds (101)");
  L.Clear();
  EXPECT_EQ(L.Count(), 0);
}

}  // namespace
}  // namespace telvo
