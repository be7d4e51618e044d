/*
 * Decides whether two segments meet, pairs edges that run the same segment in opposite directions,
 * and finds a point inside a closed polygon. The sign of one cross product, taken in long double,
 * decides both the segment test and the polygon search. The two twin searches share one sweep and
 * differ in the key they make from the end points.
 */
#include "gridmaps/Edges2D.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <tuple>

namespace telvo {

namespace {

// Twice the signed area of the triangle: positive when C lies left of the way from A to B, zero
// when the three are collinear.
long double Orient(const TSPt2D& A, const TSPt2D& B, const TSPt2D& C) {
  return (static_cast<long double>(B.x) - A.x) * (static_cast<long double>(C.y) - A.y) -
         (static_cast<long double>(B.y) - A.y) * (static_cast<long double>(C.x) - A.x);
}

// C, collinear with A and B, lies within their box.
bool WithinRange(const TSPt2D& A, const TSPt2D& B, const TSPt2D& C) {
  return std::fmin(A.x, B.x) <= C.x && C.x <= std::fmax(A.x, B.x) && std::fmin(A.y, B.y) <= C.y &&
         C.y <= std::fmax(A.y, B.y);
}

using TEdgeKey = std::tuple<int64_t, int64_t, int64_t, int64_t>;

// Truncates towards zero to whole thousandths: 1.2345 gives 1234. Close values on two sides of a
// step still differ: 0.9999 gives 999, 1.0001 gives 1000.
int64_t Cut3(float V) { return static_cast<int64_t>(std::trunc(static_cast<double>(V) * 1000.0)); }

template <typename KeyOf>
std::vector<TIntersection> PairTwins(const std::vector<TEdge2D>& Edges,
                                     std::vector<int32_t>& Unpaired, KeyOf Key) {
  // Directed key of every edge still waiting for its twin -> its numbers in order.
  std::map<TEdgeKey, std::vector<int32_t>> Waiting;
  std::vector<TIntersection> Pairs;
  std::vector<bool> Paired(Edges.size(), false);
  for (std::size_t i = 0; i < Edges.size(); ++i) {
    const TEdge2D& E = Edges[i];
    // A twin has the end points swapped, hence the swapped key. Searching before the edge is
    // entered keeps a zero-length edge from pairing with itself.
    const auto Twin = Waiting.find(Key(E.SecondPoint, E.FirstPoint));
    if (Twin != Waiting.end() && !Twin->second.empty()) {
      // Equal edges queue up and the earliest is taken first, so each edge joins at most one pair
      // and the pair's first number is the smaller.
      const int32_t j = Twin->second.front();
      Twin->second.erase(Twin->second.begin());
      Pairs.push_back({j, static_cast<int32_t>(i)});
      Paired[static_cast<std::size_t>(j)] = Paired[i] = true;
    } else {
      Waiting[Key(E.FirstPoint, E.SecondPoint)].push_back(static_cast<int32_t>(i));
    }
  }
  Unpaired.clear();
  for (std::size_t i = 0; i < Edges.size(); ++i)
    if (!Paired[i]) Unpaired.push_back(static_cast<int32_t>(i));
  return Pairs;
}

}  // namespace

bool EdgesIntersect2D(const TEdge2D& Edge1, const TEdge2D& Edge2) {
  const TSPt2D &P1 = Edge1.FirstPoint, &P2 = Edge1.SecondPoint;
  const TSPt2D &P3 = Edge2.FirstPoint, &P4 = Edge2.SecondPoint;
  const long double d1 = Orient(P3, P4, P1), d2 = Orient(P3, P4, P2);
  const long double d3 = Orient(P1, P2, P3), d4 = Orient(P1, P2, P4);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
    return true;
  // Touching ends and collinear overlap count as meeting too; the range test is needed because a
  // zero only says the point is on the infinite line.
  return (d1 == 0 && WithinRange(P3, P4, P1)) || (d2 == 0 && WithinRange(P3, P4, P2)) ||
         (d3 == 0 && WithinRange(P1, P2, P3)) || (d4 == 0 && WithinRange(P1, P2, P4));
}

std::vector<TIntersection> FindTwinEdges2D(const std::vector<TEdge2D>& Edges,
                                           std::vector<int32_t>& Unpaired) {
  return PairTwins(Edges, Unpaired, [](const TSPt2D& A, const TSPt2D& B) {
    // Exact comparison: the bit patterns of the coordinates (0 and -0 as one).
    const auto Bits = [](float V) {
      // Adding 0.0f turns -0 into +0, whose bit patterns would otherwise differ.
      return static_cast<int64_t>(std::bit_cast<int32_t>(V + 0.0f));
    };
    return TEdgeKey{Bits(A.x), Bits(A.y), Bits(B.x), Bits(B.y)};
  });
}

std::vector<TIntersection> FindTwinEdges2DWithTolerance(const std::vector<TEdge2D>& Edges,
                                                        std::vector<int32_t>& Unpaired,
                                                        float /*Tolerance*/) {
  return PairTwins(Edges, Unpaired, [](const TSPt2D& A, const TSPt2D& B) {
    return TEdgeKey{Cut3(A.x), Cut3(A.y), Cut3(B.x), Cut3(B.y)};
  });
}

void InteriorPointOfPolygon2D(const std::vector<TSPt2D>& Polygon, int32_t Count, float& X,
                              uint8_t& Error, float& Y) {
  // Count includes the closing point, so 4 is a triangle. X and Y stay untouched whenever Error is
  // not 0.
  if (Count < 4 || static_cast<std::size_t>(Count) > Polygon.size()) {
    Error = 1;
    return;
  }
  const TSPt2D& First = Polygon[0];
  const TSPt2D& Last = Polygon[static_cast<std::size_t>(Count - 1)];
  if (std::fabs(First.x - Last.x) > 0.00001f || std::fabs(First.y - Last.y) > 0.00001f) {
    Error = 2;
    return;
  }
  const auto n = static_cast<std::size_t>(Count - 1);
  long double Area2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const TSPt2D &A = Polygon[i], &B = Polygon[(i + 1) % n];
    Area2 += static_cast<long double>(A.x) * B.y - static_cast<long double>(B.x) * A.y;
  }
  // Multiplying by the sense lets the tests below treat clockwise rings like counter-clockwise
  // ones.
  const long double Sense = Area2 > 0 ? 1 : -1;
  for (std::size_t i = 0; Area2 != 0 && i < n; ++i) {
    const TSPt2D &A = Polygon[(i + n - 1) % n], &B = Polygon[i], &C = Polygon[(i + 1) % n];
    if (Sense * Orient(A, B, C) <= 0) continue;
    bool Ear = true;
    for (std::size_t k = 0; Ear && k < n; ++k) {
      const TSPt2D& P = Polygon[k];
      // Points equal to a triangle corner are skipped by coordinates, since a ring may visit one
      // place twice.
      if ((P.x == A.x && P.y == A.y) || (P.x == B.x && P.y == B.y) || (P.x == C.x && P.y == C.y))
        continue;
      Ear = !(Sense * Orient(A, B, P) >= 0 && Sense * Orient(B, C, P) >= 0 &&
              Sense * Orient(C, A, P) >= 0);
    }
    if (!Ear) continue;
    const auto Len = [](const TSPt2D& P, const TSPt2D& Q) {
      return std::hypot(static_cast<long double>(P.x) - Q.x, static_cast<long double>(P.y) - Q.y);
    };
    // The incentre of the ear, each corner weighted by the opposite side's length. For the unit
    // square's corner (0,0) the lengths are 1, 1.414 and 1, giving about (0.293, 0.293).
    const long double a = Len(B, C), b = Len(C, A), c = Len(A, B);
    X = static_cast<float>((a * A.x + b * B.x + c * C.x) / (a + b + c));
    Y = static_cast<float>((a * A.y + b * B.y + c * C.y) / (a + b + c));
    Error = 0;
    return;
  }
  Error = 3;
}

}  // namespace telvo
