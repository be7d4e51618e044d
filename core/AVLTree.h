#pragma once
// Ordered set of Integer keys with a Boolean per key, kept balanced (AVL). The surface-name index
// keeps one per distinct name so that "find the next surface with this name" is a short walk.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace telvo {

// Key comparison: 1 when A > B, -1 when A < B, 0 when equal (in the tree's own order).
using TAVLCompare = int (*)(int32_t A, int32_t B);

// The plain integer order.
int IntegerCompare(int32_t A, int32_t B);

enum class TsortingDirection { ascend, descend };

class TAVLTreeNode;
using TAVLNodeList = std::vector<TAVLTreeNode*>;

class TAVLTreeNode {
 public:
  // Called with the node already in the tree when an inserted key compares equal to its key.
  // Without a handler the existing node takes the new Data.
  using TWhatIfEquality = std::function<void(TAVLTreeNode& Existing, int32_t Key, bool Data)>;
  // Turns a key into text for the text dump; without one the key is written in decimal.
  using TKeyString = std::function<std::string(int32_t Key)>;

  TAVLTreeNode* parent = nullptr;
  TAVLTreeNode* left = nullptr;
  TAVLTreeNode* right = nullptr;
  int32_t key = 0;
  bool Data = false;
  TAVLCompare compare = IntegerCompare;
  TWhatIfEquality WhatIfEquality;
  TKeyString keyString;
  int32_t height = 0;  // a leaf has height 0, an absent child counts -1

  TAVLTreeNode() = default;
  TAVLTreeNode(const TAVLTreeNode&) = delete;
  TAVLTreeNode& operator=(const TAVLTreeNode&) = delete;

  // Fills the node for linking: no children, height 0.
  void initNode(int32_t Key, bool AData, TAVLCompare Compare, TAVLTreeNode* Parent);

  // Searches in the subtree below this node.
  TAVLTreeNode* find(int32_t Key);
  TAVLTreeNode* find_min();
  TAVLTreeNode* find_max();
  // In-order neighbours of this node in the whole tree (nullptr at the ends).
  TAVLTreeNode* successor();
  TAVLTreeNode* predecessor();
  // Links Node into the subtree below this node (no rebalancing). Returns false, leaving Node
  // unlinked, when Node's key is already present (the WhatIfEquality handling has then run).
  bool insert(TAVLTreeNode* Node);
  // Unlinks this node or, when it has two children, its in-order successor after exchanging keys
  // and data with it; returns the node that was unlinked (it holds this node's former key and
  // data). This node must have a parent: the tree deletes its root through a temporary parent.
  TAVLTreeNode* Delete();
  void inOrderTraversalAscend(TAVLNodeList& sortedList);
  void inOrderTraversalDescend(TAVLNodeList& sortedList);
  // The subtree as text lines: each key over its two subtrees, centred with "." padding and joined
  // by "/" and "\" branches.
  std::vector<std::string> TextDump() const;

 private:
  friend class TAVLTree;
  struct TDumpPart;
  TDumpPart Dump() const;
};

class TAVLTree {
 public:
  explicit TAVLTree(TAVLCompare compare_ = IntegerCompare);
  ~TAVLTree();
  TAVLTree(const TAVLTree&) = delete;
  TAVLTree& operator=(const TAVLTree&) = delete;

  // Creates a node for the key and links it in; false (nothing changes but the equality handling)
  // when the key is present.
  bool insert(int32_t Key, bool Data);
  // Fills the given node (key, Data, the tree's comparison, no links) and links it in; the tree
  // owns it from then on. When the key is present the node is given back through Node.
  bool insert(int32_t Key, bool Data, std::unique_ptr<TAVLTreeNode>& Node);
  // Unlinks the node holding the key and hands it to the caller; nullptr when the key is absent.
  std::unique_ptr<TAVLTreeNode> Delete(int32_t Key);
  // Deletes and frees every node.
  void Clear();

  TAVLTreeNode* find(int32_t Key) const;
  TAVLTreeNode* find_min() const;
  TAVLTreeNode* find_max() const;
  // Next larger / smaller key after a key that is in the tree; nullptr when absent or at the end.
  TAVLTreeNode* successor(int32_t Key) const;
  TAVLTreeNode* predecessor(int32_t Key) const;
  // Smallest key greater than Key, which need not be in the tree; the tree is not changed.
  TAVLTreeNode* SucessorToNotContainedKey(int32_t Key) const;
  // Exchanges keys and data of the nodes holding the two keys (nothing when one is absent).
  void swap(int32_t Key1, int32_t Key2);

  TAVLNodeList getSortedListOfNodes(TsortingDirection dir = TsortingDirection::ascend) const;
  // Nodes whose keys are not below Probe.
  void getSortedListOfNodesGTkey(int32_t Probe, TAVLNodeList& SortedList,
                                 TsortingDirection dir = TsortingDirection::ascend) const;
  // Nodes whose keys are below Probe.
  void getSortedListOfNodesLTkey(int32_t Probe, TAVLNodeList& SortedList,
                                 TsortingDirection dir = TsortingDirection::ascend) const;

  // The tree as text lines; "<empty tree>" for an empty tree.
  std::vector<std::string> TextDump() const;

  TAVLTreeNode* root = nullptr;
  TAVLCompare compare;
  int32_t FCount = 0;
  int32_t Count() const { return FCount; }

 private:
  void Rebalance(TAVLTreeNode* Node);
  void RotateLeft(TAVLTreeNode* X);
  void RotateRight(TAVLTreeNode* X);
};

}  // namespace telvo
