/*
 * Keeps int32_t keys in a height-balanced binary search tree whose order comes from a comparison
 * function. The tree class searches, links and unlinks through node methods that know nothing of
 * balance, then walks from the changed place up to the root to refresh heights and rotate where
 * needed. Nodes are joined by raw pointers and freed by the tree, so search results and sorted
 * lists only borrow them, while deletion hands the unlinked node to the caller. Range lists and
 * the text dump are recursive walks over the same links.
 */
#include "core/AVLTree.h"

#include <algorithm>
#include <utility>

#include "core/MessageDlg.h"

namespace telvo {

// Comparing instead of subtracting avoids overflow for keys far apart. The results are exactly 1,
// -1 and 0, which the order check in getSortedListOfNodesGTkey depends on.
int IntegerCompare(int32_t A, int32_t B) {
  if (A > B) return 1;
  if (A < B) return -1;
  return 0;
}

namespace {

// Counting an absent child as -1 gives a leaf 1 + max(-1, -1) = 0 and lets callers pass a null
// link.
int32_t HeightOf(const TAVLTreeNode* Node) { return Node ? Node->height : -1; }

void UpdateHeight(TAVLTreeNode* Node) {
  Node->height = 1 + std::max(HeightOf(Node->left), HeightOf(Node->right));
}

// A negative N gives an empty string; without the clamp the cast to size_t would turn it into an
// enormous length.
std::string Spaces(int N) { return std::string(static_cast<size_t>(std::max(N, 0)), ' '); }

// Centres S in Width characters padded with Fill; an odd pad character goes to the left only when
// Width is odd, which keeps the labels of a parent and its children lined up.
std::string Center(const std::string& S, int Width, char Fill) {
  const int Len = static_cast<int>(S.size());
  if (Len >= Width) return S;
  const int Marg = Width - Len;
  // The last term is 1 only when Marg and Width are both odd. Width 5 with 2 characters gives Marg
  // 3, split 2 left and 1 right; Width 4 with 1 character also gives Marg 3, split 1 left and 2
  // right.
  const int Left = Marg / 2 + (Marg & Width & 1);
  return std::string(static_cast<size_t>(Left), Fill) + S +
         std::string(static_cast<size_t>(Marg - Left), Fill);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Nodes

void TAVLTreeNode::initNode(int32_t Key, bool AData, TAVLCompare Compare, TAVLTreeNode* Parent) {
  // WhatIfEquality and keyString are not touched, so handlers set on a node before its insertion
  // stay in force.
  key = Key;
  Data = AData;
  compare = Compare;
  parent = Parent;
  left = nullptr;
  right = nullptr;
  height = 0;
}

TAVLTreeNode* TAVLTreeNode::find(int32_t Key) {
  TAVLTreeNode* Node = this;
  while (Node) {
    // This node's compare serves the whole descent. A positive result means the visited key lies
    // after Key, so the search turns left.
    const int C = compare(Node->key, Key);
    if (C == 0) return Node;
    Node = C > 0 ? Node->left : Node->right;
  }
  return nullptr;
}

TAVLTreeNode* TAVLTreeNode::find_min() {
  TAVLTreeNode* Node = this;
  while (Node->left) Node = Node->left;
  return Node;
}

TAVLTreeNode* TAVLTreeNode::find_max() {
  TAVLTreeNode* Node = this;
  while (Node->right) Node = Node->right;
  return Node;
}

// With a right subtree, the next node is its minimum. Otherwise the climb goes on while it arrives
// from a right child, and the first ancestor reached from its left follows. With 20 over 10 and
// 30, 10 yields 20, while 30 climbs to the root and yields nullptr.
TAVLTreeNode* TAVLTreeNode::successor() {
  if (right) return right->find_min();
  TAVLTreeNode* Node = this;
  while (Node->parent && Node == Node->parent->right) Node = Node->parent;
  return Node->parent;
}

TAVLTreeNode* TAVLTreeNode::predecessor() {
  if (left) return left->find_max();
  TAVLTreeNode* Node = this;
  while (Node->parent && Node == Node->parent->left) Node = Node->parent;
  return Node->parent;
}

bool TAVLTreeNode::insert(TAVLTreeNode* Node) {
  TAVLTreeNode* Current = this;
  for (;;) {
    const int C = compare(Current->key, Node->key);
    if (C == 0) {
      // The handler consulted is that of the node already in the tree; one set on the new node
      // plays no part here.
      if (Current->WhatIfEquality)
        Current->WhatIfEquality(*Current, Node->key, Node->Data);
      else
        Current->Data = Node->Data;
      return false;
    }
    // Child refers to the link itself, so assigning to it changes the tree. Heights above the new
    // leaf are out of date until the tree calls Rebalance.
    TAVLTreeNode*& Child = C > 0 ? Current->left : Current->right;
    if (!Child) {
      Child = Node;
      Node->parent = Current;
      return true;
    }
    Current = Child;
  }
}

TAVLTreeNode* TAVLTreeNode::Delete() {
  if (!left || !right) {
    TAVLTreeNode* Child = left ? left : right;
    if (parent->left == this)
      parent->left = Child;
    else
      parent->right = Child;
    if (Child) Child->parent = parent;
    // The unlinked node keeps its parent pointer, which TAVLTree::Delete needs as the starting
    // point for rebalancing.
    return this;
  }
  // Two children: the successor has no left child, so it is the node that can be unlinked.
  TAVLTreeNode* Next = successor();
  // Only key and Data move, so a pointer to this node now finds the successor's key there. The
  // order is broken for a moment, until Next, which holds the key to be removed, is unlinked.
  std::swap(key, Next->key);
  std::swap(Data, Next->Data);
  return Next->Delete();
}

void TAVLTreeNode::inOrderTraversalAscend(TAVLNodeList& sortedList) {
  if (left) left->inOrderTraversalAscend(sortedList);
  sortedList.push_back(this);
  if (right) right->inOrderTraversalAscend(sortedList);
}

void TAVLTreeNode::inOrderTraversalDescend(TAVLNodeList& sortedList) {
  if (right) right->inOrderTraversalDescend(sortedList);
  sortedList.push_back(this);
  if (left) left->inOrderTraversalDescend(sortedList);
}

// One subtree drawn as a rectangular block: each line is Width characters long, and Pos is the
// offset near which the subtree's label is centred, used by the parent to place its branches.
struct TAVLTreeNode::TDumpPart {
  std::vector<std::string> Lines;
  int Pos = 0;
  int Width = 0;
};

TAVLTreeNode::TDumpPart TAVLTreeNode::Dump() const {
  std::string Label = keyString ? keyString(key) : std::to_string(key);
  TDumpPart L, R;
  if (left) L = left->Dump();
  if (right) R = right->Dump();
  const int LabelLen = static_cast<int>(Label.size());
  // Middle is the span of the label and of the branches under it, wide enough to reach from the
  // left child's centre to the right one's. Two leaves with one-digit keys each have Pos 1 and
  // Width 2, so their parent gets Middle 1 + 2 - 1 + 1 = 3, Pos 1 + 1 = 2 and Width 1 + 3 + 2 - 1
  // = 5.
  const int Middle = std::max({R.Pos + L.Width - L.Pos + 1, LabelLen, 2});
  TDumpPart Result;
  Result.Pos = L.Pos + Middle / 2;
  Result.Width = L.Pos + Middle + R.Width - R.Pos;
  while (L.Lines.size() < R.Lines.size()) L.Lines.push_back(Spaces(L.Width));
  while (R.Lines.size() < L.Lines.size()) R.Lines.push_back(Spaces(R.Width));
  // A left child leans its label to the left so that both children of a node sit symmetrically.
  if ((Middle - LabelLen) % 2 == 1 && parent && parent->left == this && LabelLen < Middle)
    Label += '.';
  Label = Center(Label, Middle, '.');
  // Blanking an outermost dot keeps neighbouring labels on a line apart. Middle is at least 2, so
  // Label is not empty here.
  if (Label.front() == '.') Label.front() = ' ';
  if (Label.back() == '.') Label.back() = ' ';
  Result.Lines.push_back(Spaces(L.Pos) + Label + Spaces(R.Width - R.Pos));
  Result.Lines.push_back(Spaces(L.Pos) + "/" + Spaces(Middle - 2) + "\\" + Spaces(R.Width - R.Pos));
  for (size_t i = 0; i < L.Lines.size(); ++i)
    Result.Lines.push_back(L.Lines[i] + Spaces(Result.Width - L.Width - R.Width) + R.Lines[i]);
  return Result;
}

std::vector<std::string> TAVLTreeNode::TextDump() const { return Dump().Lines; }

// ---------------------------------------------------------------------------------------------
// Tree

TAVLTree::TAVLTree(TAVLCompare compare_) : compare(compare_ ? compare_ : IntegerCompare) {}

TAVLTree::~TAVLTree() { Clear(); }

void TAVLTree::Clear() {
  // Frees bottom-up without recursion: always descend to a leaf, free it, go back up.
  TAVLTreeNode* Node = root;
  while (Node) {
    if (Node->left) {
      Node = Node->left;
    } else if (Node->right) {
      Node = Node->right;
    } else {
      TAVLTreeNode* Parent = Node->parent;
      // The parent's link must be cleared before the node is freed, or the next pass would descend
      // into freed memory.
      if (Parent) (Parent->left == Node ? Parent->left : Parent->right) = nullptr;
      delete Node;
      Node = Parent;
    }
  }
  root = nullptr;
  FCount = 0;
}

bool TAVLTree::insert(int32_t Key, bool Data) {
  auto Node = std::make_unique<TAVLTreeNode>();
  // For a duplicate key the local unique_ptr still owns the new node and frees it on return.
  return insert(Key, Data, Node);
}

bool TAVLTree::insert(int32_t Key, bool Data, std::unique_ptr<TAVLTreeNode>& Node) {
  if (!Node) Node = std::make_unique<TAVLTreeNode>();
  Node->initNode(Key, Data, compare, nullptr);
  if (!root) {
    root = Node.release();
  } else {
    // Ownership passes to the tree only after linking has succeeded, so a duplicate leaves the
    // node with the caller.
    if (!root->insert(Node.get())) return false;
    TAVLTreeNode* Linked = Node.release();
    Rebalance(Linked);
  }
  ++FCount;
  return true;
}

std::unique_ptr<TAVLTreeNode> TAVLTree::Delete(int32_t Key) {
  TAVLTreeNode* Node = find(Key);
  if (!Node) return nullptr;
  TAVLTreeNode* Removed;
  if (Node == root) {
    // The node operation unlinks from a parent; the root gets a temporary one.
    TAVLTreeNode PseudoRoot;
    PseudoRoot.left = root;
    root->parent = &PseudoRoot;
    Removed = Node->Delete();
    // Read the root back from the temporary parent, since a root with fewer than two children has
    // been replaced by its child or by nullptr. The temporary must be detached before Rebalance
    // runs, because the rotations recognise the root by its null parent.
    root = PseudoRoot.left;
    if (root) root->parent = nullptr;
    if (Removed->parent == &PseudoRoot) Removed->parent = nullptr;
  } else {
    Removed = Node->Delete();
  }
  // Start at the parent of the node that was really unlinked, which may lie far below the node
  // that held Key. A null parent means the old root itself went, and what remains is already
  // balanced.
  if (Removed->parent) Rebalance(Removed->parent);
  Removed->parent = Removed->left = Removed->right = nullptr;
  Removed->height = 0;
  --FCount;
  return std::unique_ptr<TAVLTreeNode>(Removed);
}

TAVLTreeNode* TAVLTree::find(int32_t Key) const { return root ? root->find(Key) : nullptr; }

TAVLTreeNode* TAVLTree::find_min() const { return root ? root->find_min() : nullptr; }

TAVLTreeNode* TAVLTree::find_max() const { return root ? root->find_max() : nullptr; }

TAVLTreeNode* TAVLTree::successor(int32_t Key) const {
  TAVLTreeNode* Node = find(Key);
  return Node ? Node->successor() : nullptr;
}

TAVLTreeNode* TAVLTree::predecessor(int32_t Key) const {
  TAVLTreeNode* Node = find(Key);
  return Node ? Node->predecessor() : nullptr;
}

TAVLTreeNode* TAVLTree::SucessorToNotContainedKey(int32_t Key) const {
  // A plain descent: the best candidate is the last node at which the search turned left.
  TAVLTreeNode* Best = nullptr;
  for (TAVLTreeNode* Node = root; Node;) {
    // An equal key also sends the search right, so the result is strictly greater. With 20 over 10
    // and 30, Key 15 notes 20, goes left to 10, then right to nothing, and returns 20.
    if (compare(Node->key, Key) > 0) {
      Best = Node;
      Node = Node->left;
    } else {
      Node = Node->right;
    }
  }
  return Best;
}

void TAVLTree::swap(int32_t Key1, int32_t Key2) {
  TAVLTreeNode* A = find(Key1);
  TAVLTreeNode* B = find(Key2);
  if (!A || !B) return;
  // Both nodes are looked up before anything changes, because find relies on the keys being in
  // order. Links and heights stay as they are.
  std::swap(A->key, B->key);
  std::swap(A->Data, B->Data);
}

TAVLNodeList TAVLTree::getSortedListOfNodes(TsortingDirection dir) const {
  TAVLNodeList List;
  List.reserve(static_cast<size_t>(FCount));
  if (root) {
    if (dir == TsortingDirection::ascend)
      root->inOrderTraversalAscend(List);
    else
      root->inOrderTraversalDescend(List);
  }
  return List;
}

void TAVLTree::getSortedListOfNodesGTkey(int32_t Probe, TAVLNodeList& SortedList,
                                         TsortingDirection dir) const {
  SortedList.clear();
  const bool Ascend = dir == TsortingDirection::ascend;
  // Descending: right subtrees first; every key right of a node not below Probe is not below it.
  std::function<void(TAVLTreeNode*)> Visit = [&](TAVLTreeNode* Node) {
    if (!Node) return;
    // A node that qualifies brings its whole right subtree along without further comparisons, so
    // only one path needs testing. With 20 over 10 and 30, Probe 15 keeps 20 and 30 and rejects
    // 10.
    if (compare(Node->key, Probe) >= 0) {
      if (Ascend) {
        Visit(Node->left);
        SortedList.push_back(Node);
        if (Node->right) Node->right->inOrderTraversalAscend(SortedList);
      } else {
        if (Node->right) Node->right->inOrderTraversalDescend(SortedList);
        SortedList.push_back(Node);
        Visit(Node->left);
      }
    } else {
      Visit(Node->right);
    }
  };
  Visit(root);
  // Consistency check of the order in the direction asked for.
  const int Expected = Ascend ? 1 : -1;
  for (size_t i = 1; i < SortedList.size(); ++i) {
    // The result must be exactly 1 or -1, not merely of the right sign. The first mismatch ends
    // the loop, so at most one message appears, and the list stays as filled.
    if (compare(SortedList[i]->key, SortedList[0]->key) != Expected) {
      ShowMessageDlg("sortedList is not ascent sorted", TMsgDlgType::mtError, mbOK);
      break;
    }
  }
}

void TAVLTree::getSortedListOfNodesLTkey(int32_t Probe, TAVLNodeList& SortedList,
                                         TsortingDirection dir) const {
  SortedList.clear();
  const bool Ascend = dir == TsortingDirection::ascend;
  std::function<void(TAVLTreeNode*)> Visit = [&](TAVLTreeNode* Node) {
    if (!Node) return;
    // A key equal to Probe is left out here and taken by getSortedListOfNodesGTkey, so the two
    // lists split the tree without overlap.
    if (compare(Node->key, Probe) < 0) {
      if (Ascend) {
        if (Node->left) Node->left->inOrderTraversalAscend(SortedList);
        SortedList.push_back(Node);
        Visit(Node->right);
      } else {
        Visit(Node->right);
        SortedList.push_back(Node);
        if (Node->left) Node->left->inOrderTraversalDescend(SortedList);
      }
    } else {
      Visit(Node->left);
    }
  };
  Visit(root);
}

std::vector<std::string> TAVLTree::TextDump() const {
  if (!root) return {"<empty tree>"};
  return root->TextDump();
}

// Lifts X's right child Y, which must exist, into X's place. Y's left subtree holds keys between X
// and Y, so it becomes X's right subtree and the order is kept.
void TAVLTree::RotateLeft(TAVLTreeNode* X) {
  TAVLTreeNode* Y = X->right;
  Y->parent = X->parent;
  if (!Y->parent)
    root = Y;
  else if (Y->parent->left == X)
    Y->parent->left = Y;
  else
    Y->parent->right = Y;
  X->right = Y->left;
  if (X->right) X->right->parent = X;
  Y->left = X;
  X->parent = Y;
  // X now lies below Y, so its height has to be computed first.
  UpdateHeight(X);
  UpdateHeight(Y);
}

void TAVLTree::RotateRight(TAVLTreeNode* X) {
  TAVLTreeNode* Y = X->left;
  Y->parent = X->parent;
  if (!Y->parent)
    root = Y;
  else if (Y->parent->left == X)
    Y->parent->left = Y;
  else
    Y->parent->right = Y;
  X->left = Y->right;
  if (X->left) X->left->parent = X;
  Y->right = X;
  X->parent = Y;
  UpdateHeight(X);
  UpdateHeight(Y);
}

// Expects both subtrees of Node to be balanced with correct heights, and climbs to the root
// without stopping early.
void TAVLTree::Rebalance(TAVLTreeNode* Node) {
  while (Node) {
    UpdateHeight(Node);
    if (HeightOf(Node->left) >= 2 + HeightOf(Node->right)) {
      // When the inner grandchild is the taller one, a single rotation would only move the excess
      // to the other side. Inserting 3, 1, 2 turns 1 left first, giving 3 over 2 over 1, and then
      // turns 3 right, leaving 2 over 1 and 3.
      if (HeightOf(Node->left->right) > HeightOf(Node->left->left)) RotateLeft(Node->left);
      RotateRight(Node);
    } else if (HeightOf(Node->right) >= 2 + HeightOf(Node->left)) {
      if (HeightOf(Node->right->left) > HeightOf(Node->right->right)) RotateRight(Node->right);
      RotateLeft(Node);
    }
    // After a rotation this parent is the node just lifted, so the climb continues from the top of
    // the rotated subtree.
    Node = Node->parent;
  }
}

}  // namespace telvo
