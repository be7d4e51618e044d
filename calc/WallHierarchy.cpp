// The wall hierarchy of TRayGeometry: a bounding-volume hierarchy over the walls that rays do
// not pass, searched by the line of sight. Each wall is tested with the cube walk's own
// arithmetic, so both find the same walls: a crossing that counts lies strictly inside its
// wall's box, and the node boxes hold those boxes with a margin that covers the rounding of the
// box test. (For the nearest hit the cube walk stays faster: it stops in the first cube with a
// hit, where the hierarchy has to rule out every nearer box.)

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "calc/RayProcs.h"

namespace telvo {

namespace {

constexpr double Infinite = std::numeric_limits<double>::infinity();
// Deeper than this a node is split at its median, which bounds the depth (and the search stack)
// whatever the walls' layout.
constexpr int MaxSahDepth = 40;
constexpr int StackSize = 96;
constexpr int32_t MaxLeafWalls = 4;

struct TItem {
  float Min[3], Max[3];
  double Centre[3];
  int32_t Wall;
};

// A wall test costs about this many box tests in the search.
constexpr double WallCost = 2;

void SortByCentre(std::vector<TItem>::iterator Begin, std::vector<TItem>::iterator End, int a) {
  std::sort(Begin, End, [a](const TItem& L, const TItem& R) {
    return L.Centre[a] < R.Centre[a] || (L.Centre[a] == R.Centre[a] && L.Wall < R.Wall);
  });
}

double HalfArea(const float* Min, const float* Max) {
  const double dx = Max[0] - Min[0], dy = Max[1] - Min[1], dz = Max[2] - Min[2];
  return dx * dy + dy * dz + dz * dx;
}

void Enclose(float* Min, float* Max, const TItem& I) {
  for (int a = 0; a < 3; ++a) {
    Min[a] = std::min(Min[a], I.Min[a]);
    Max[a] = std::max(Max[a], I.Max[a]);
  }
}

// A float at or below (Down) or at or above x.
float Outward(double x, bool Down) {
  float f = static_cast<float>(x);
  if (Down && static_cast<double>(f) > x) f = std::nextafter(f, -std::numeric_limits<float>::max());
  if (!Down && static_cast<double>(f) < x) f = std::nextafter(f, std::numeric_limits<float>::max());
  return f;
}

}  // namespace

TRayGeometry::THierarchyRay TRayGeometry::MakeHierarchyRay(const TPt3D& Start, const TPt3D& Dir,
                                                           int32_t SkipWall) {
  THierarchyRay R;
  R.Start = Start;
  R.Dir = Dir;
  R.SkipWall = SkipWall;
  const double S[3] = {Start.x, Start.y, Start.z}, D[3] = {Dir.x, Dir.y, Dir.z};
  for (int a = 0; a < 3; ++a) {
    // A component this small counts as this small: its inverse stays finite, and over any length
    // a ray travels the line moves far less than the margin of the boxes.
    R.Inv[a] = std::fabs(D[a]) < 1e-20 ? std::copysign(1e20, D[a]) : 1 / D[a];
    R.StartInv[a] = S[a] * R.Inv[a];
    R.Up[a] = R.Inv[a] >= 0;
  }
  return R;
}

void TRayGeometry::BuildHierarchy() {
  FNodes.clear();
  FNodeWalls.clear();
  std::vector<TItem> Items;
  for (std::size_t w = 0; w < FPlanes.size(); ++w) {
    if (FPassed[w] || FFlatStart[w] == FFlatStart[w + 1]) continue;
    TItem I;
    for (int a = 0; a < 3; ++a) {
      // A margin far above the rounding of the box test keeps every crossing inside.
      const double Lo = FBoxes[w].Min[a], Hi = FBoxes[w].Max[a];
      I.Min[a] = Outward(Lo - 1e-6 * (1 + std::fabs(Lo)), true);
      I.Max[a] = Outward(Hi + 1e-6 * (1 + std::fabs(Hi)), false);
      I.Centre[a] = 0.5 * (Lo + Hi);
    }
    I.Wall = static_cast<int32_t>(w);
    Items.push_back(I);
  }
  if (Items.empty()) return;
  // A binary tree by the surface-area heuristic first: per node its box, and its children (at
  // First and First + 1, Count 0) or Count walls from FNodeWalls[First] on.
  struct TBinary {
    float Min[3], Max[3];
    int32_t First = 0, Count = 0;
  };
  std::vector<TBinary> Tree(1);
  Tree.reserve(2 * Items.size());
  // Nodes to fill: node index, first item, item count, depth.
  struct TTask {
    int32_t Node, First, Count, Depth;
  };
  std::vector<TTask> Tasks{{0, 0, static_cast<int32_t>(Items.size()), 0}};
  std::vector<double> RightArea(Items.size());
  while (!Tasks.empty()) {
    const TTask T = Tasks.back();
    Tasks.pop_back();
    TBinary& Node = Tree[static_cast<std::size_t>(T.Node)];
    const auto Begin = Items.begin() + T.First;
    const auto End = Begin + T.Count;
    std::fill(Node.Min, Node.Min + 3, std::numeric_limits<float>::max());
    std::fill(Node.Max, Node.Max + 3, -std::numeric_limits<float>::max());
    for (auto i = Begin; i != End; ++i) Enclose(Node.Min, Node.Max, *i);
    const auto MakeLeaf = [&] {
      Node.First = static_cast<int32_t>(FNodeWalls.size());
      Node.Count = T.Count;
      for (auto i = Begin; i != End; ++i) FNodeWalls.push_back(i->Wall);
    };
    if (T.Count == 1) {
      MakeLeaf();
      continue;
    }
    // The split of least surface-area cost over the walls sorted by their centres on each axis.
    int BestAxis = -1;
    int32_t BestLeft = T.Count / 2;
    double BestCost = Infinite;
    for (int a = 0; a < 3 && T.Depth < MaxSahDepth; ++a) {
      SortByCentre(Begin, End, a);
      float Min[3], Max[3];
      std::fill(Min, Min + 3, std::numeric_limits<float>::max());
      std::fill(Max, Max + 3, -std::numeric_limits<float>::max());
      for (int32_t k = T.Count - 1; k > 0; --k) {
        Enclose(Min, Max, *(Begin + k));
        RightArea[static_cast<std::size_t>(k)] = HalfArea(Min, Max);
      }
      std::fill(Min, Min + 3, std::numeric_limits<float>::max());
      std::fill(Max, Max + 3, -std::numeric_limits<float>::max());
      for (int32_t k = 1; k < T.Count; ++k) {
        Enclose(Min, Max, *(Begin + k - 1));
        const double Cost =
            HalfArea(Min, Max) * k + RightArea[static_cast<std::size_t>(k)] * (T.Count - k);
        if (Cost < BestCost) {
          BestCost = Cost;
          BestAxis = a;
          BestLeft = k;
        }
      }
    }
    // Testing the walls of a small node beats splitting it when the split saves little; a wall
    // test costs about WallCost box tests.
    const double Area = HalfArea(Node.Min, Node.Max);
    if (T.Count <= MaxLeafWalls && BestAxis >= 0 &&
        (BestCost * WallCost + Area >= Area * T.Count * WallCost)) {
      MakeLeaf();
      continue;
    }
    SortByCentre(Begin, End, BestAxis >= 0 ? BestAxis : T.Depth % 3);
    const int32_t Children = static_cast<int32_t>(Tree.size());
    Node.First = Children;
    Node.Count = 0;
    Tree.emplace_back();
    Tree.emplace_back();
    Tasks.push_back({Children, T.First, BestLeft, T.Depth + 1});
    Tasks.push_back({Children + 1, T.First + BestLeft, T.Count - BestLeft, T.Depth + 1});
  }
  // Packed: every inner node of the tree becomes a node holding its children's boxes.
  const auto Put = [](TNode& N, int c, const TBinary* B, int32_t Child) {
    for (int a = 0; a < 3; ++a) {
      N.Lo[a][c] = B != nullptr ? B->Min[a] : std::numeric_limits<double>::max();
      N.Hi[a][c] = B != nullptr ? B->Max[a] : -std::numeric_limits<double>::max();
    }
    N.Child[c] = B == nullptr ? 0 : (B->Count > 0 ? B->First : Child);
    N.Count[c] = B == nullptr ? 1 : B->Count;
  };
  if (Tree[0].Count > 0) {
    FNodes.resize(1);
    Put(FNodes[0], 0, &Tree[0], 0);
    Put(FNodes[0], 1, nullptr, 0);
    return;
  }
  std::vector<int32_t> Packed(Tree.size(), -1);
  std::vector<int32_t> Order{0};
  Packed[0] = 0;
  for (std::size_t k = 0; k < Order.size(); ++k) {
    const TBinary& B = Tree[static_cast<std::size_t>(Order[k])];
    for (int c = 0; c < 2; ++c) {
      const std::size_t Child = static_cast<std::size_t>(B.First + c);
      if (Tree[Child].Count == 0) {
        Packed[Child] = static_cast<int32_t>(Order.size());
        Order.push_back(static_cast<int32_t>(Child));
      }
    }
  }
  FNodes.resize(Order.size());
  for (std::size_t k = 0; k < Order.size(); ++k) {
    const TBinary& B = Tree[static_cast<std::size_t>(Order[k])];
    for (int c = 0; c < 2; ++c) {
      const std::size_t Child = static_cast<std::size_t>(B.First + c);
      Put(FNodes[k], c, &Tree[Child], Packed[Child]);
    }
  }
}

// Two doubles, one per child of a node: GCC and Clang compile the box test of both children into
// the machine's vector instructions where it has them.
typedef double TPair __attribute__((vector_size(16)));

inline void TRayGeometry::EnterChildren(const TNode& N, const THierarchyRay& R, double Limit,
                                        double* Enter) {
  // Where the ray enters and leaves each slab: the near face is the low one for a rising
  // component. A box with Lo above Hi (an empty child) is never entered.
  TPair Near = {0, 0}, Far = {Limit, Limit};
  for (int a = 0; a < 3; ++a) {
    TPair NearFace, FarFace;
    std::memcpy(&NearFace, R.Up[a] ? N.Lo[a] : N.Hi[a], sizeof NearFace);
    std::memcpy(&FarFace, R.Up[a] ? N.Hi[a] : N.Lo[a], sizeof FarFace);
    const TPair n = NearFace * R.Inv[a] - R.StartInv[a];
    const TPair f = FarFace * R.Inv[a] - R.StartInv[a];
    Near = n > Near ? n : Near;
    Far = f < Far ? f : Far;
  }
  Enter[0] = Near[0] <= Far[0] ? Near[0] : Infinite;
  Enter[1] = Near[1] <= Far[1] ? Near[1] : Infinite;
}

bool TRayGeometry::WallCrossed(int32_t Wall, const THierarchyRay& R, double& T, TPt3D& P) const {
  // The plane crossing of the cube walks: P is the start itself within 1e-5 of it. A crossing
  // behind the start is known by the signs, before the division.
  const TPlane& N = FPlanes[static_cast<std::size_t>(Wall)];
  const double Den = N.A * R.Dir.x + N.B * R.Dir.y + N.C * R.Dir.z;
  const double Num = -(N.A * R.Start.x + N.B * R.Start.y + N.C * R.Start.z + N.D);
  if (std::fabs(Den) < 1e-5 || !(Num > 0 ? Den > 0 : Num < 0 && Den < 0)) return false;
  T = Num / Den;
  if (!(T > 1e-10)) return false;
  P = T > 1e-5 ? TPt3D(R.Start.x + T * R.Dir.x, R.Start.y + T * R.Dir.y, R.Start.z + T * R.Dir.z)
               : R.Start;
  return true;
}

bool TRayGeometry::HierarchyBlocked(const THierarchyRay& R, double Len) const {
  if (FNodes.empty()) return false;
  int32_t Stack[StackSize];
  int Top = 0;
  int32_t Node = 0;
  for (;;) {
    const TNode& N = FNodes[static_cast<std::size_t>(Node)];
    double Enter[2];
    EnterChildren(N, R, Len, Enter);
    int32_t Next = -1;
    for (int c = 0; c < 2; ++c) {
      if (Enter[c] == Infinite) continue;
      if (N.Count[c] > 0) {
        for (int32_t k = N.Child[c], End = N.Child[c] + N.Count[c]; k != End; ++k) {
          const int32_t w = FNodeWalls[static_cast<std::size_t>(k)];
          double T;
          TPt3D P;
          if (w != R.SkipWall && WallCrossed(w, R, T, P) && T < Len && PointInsideWall(P, w))
            return true;
        }
      } else if (Next < 0) {
        Next = N.Child[c];
      } else {
        Stack[Top++] = N.Child[c];
      }
    }
    if (Next >= 0) {
      Node = Next;
      continue;
    }
    if (Top == 0) return false;
    Node = Stack[--Top];
  }
}

}  // namespace telvo
