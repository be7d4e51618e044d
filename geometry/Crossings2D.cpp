/*
 * Answers geometric questions about edges in the plane and point sets in space. The turning sense
 * of three points decides whether two segments meet. A sweep over edge ends sorted by x holds the
 * edges between their left and right ends in an active list and pairs those that run against each
 * other. A point inside a polygon is found by trying the corners in turn until one is an ear. The
 * principal axis box goes from the centroid over covariance sums and eigenvectors to three shifted
 * planes, whose common point is the corner.
 */
#include "geometry/Crossings2D.h"

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/MessageDlg.h"

namespace telvo {

int Orientation2D(const TSPt2D& p, const TSPt2D& q, const TSPt2D& r) {
  // Differences and products are taken in double and rounded to float once at the end. For p
  // (0,0), q (1,0), r (1,1) v is 0 * 0 - 1 * 1 = -1, so a left turn with y pointing up gives 1.
  const auto v = static_cast<float>(
      (static_cast<double>(q.y) - p.y) * (static_cast<double>(r.x) - q.x) -
      (static_cast<double>(q.x) - p.x) * (static_cast<double>(r.y) - q.y));
  if (v == 0) return 2;
  return v > 0 ? 0 : 1;
}

bool OnSegment2D(const TSPt2D& Point, const TEdge2D& Edge) {
  // Copies: the packed points' fields may not be bound to references.
  const float ax = Edge.FirstPoint.x, ay = Edge.FirstPoint.y;
  const float bx = Edge.SecondPoint.x, by = Edge.SecondPoint.y;
  const float x = Point.x, y = Point.y;
  return std::min(ax, bx) <= x && x <= std::max(ax, bx) && std::min(ay, by) <= y &&
         y <= std::max(ay, by);
}

bool EdgesIntersect2D(const TEdge2D& A, const TEdge2D& B) {
  const TSPt2D &p1 = A.FirstPoint, &q1 = A.SecondPoint, &p2 = B.FirstPoint, &q2 = B.SecondPoint;
  const int o1 = Orientation2D(p1, q1, p2), o2 = Orientation2D(p1, q1, q2);
  const int o3 = Orientation2D(p2, q2, p1), o4 = Orientation2D(p2, q2, q1);
  // Each segment's line has the other's ends on different sides. A collinear end (2) differs from
  // 0 and 1 as well, so an end touching the inside of the other segment also passes here.
  if (o1 != o2 && o3 != o4) return true;
  // An orientation of 2 puts the point on the line already, so the box test is enough to place it
  // on the segment.
  return (o1 == 2 && OnSegment2D(p2, A)) || (o2 == 2 && OnSegment2D(q2, A)) ||
         (o3 == 2 && OnSegment2D(p1, B)) || (o4 == 2 && OnSegment2D(q1, B));
}

bool EdgesAreReversed2D(const TEdge2D& A, const TEdge2D& B) {
  return A.FirstPoint.x == B.SecondPoint.x && A.FirstPoint.y == B.SecondPoint.y &&
         A.SecondPoint.x == B.FirstPoint.x && A.SecondPoint.y == B.FirstPoint.y;
}

bool EdgesAreReversedWithTolerance2D(const TEdge2D& A, const TEdge2D& B, float Tolerance) {
  return std::fabs(A.FirstPoint.x - B.SecondPoint.x) < Tolerance &&
         std::fabs(A.FirstPoint.y - B.SecondPoint.y) < Tolerance &&
         std::fabs(A.SecondPoint.x - B.FirstPoint.x) < Tolerance &&
         std::fabs(A.SecondPoint.y - B.FirstPoint.y) < Tolerance;
}

std::vector<TEvent> BuildSweepEvents(const std::vector<TEdge2D>& Edges) {
  struct TComponentEvent {
    float Component;
    TEvent Event;
  };
  std::vector<TComponentEvent> Items;
  Items.reserve(Edges.size() * 2);
  for (std::size_t i = 0; i < Edges.size(); ++i) {
    const TEdge2D& E = Edges[i];
    // On a vertical edge both ends have the same x and the first point counts as left, so every
    // edge gets exactly one left and one right event.
    const bool Left = E.FirstPoint.x <= E.SecondPoint.x;
    Items.push_back({E.FirstPoint.x, {static_cast<int32_t>(i), Left}});
    Items.push_back({E.SecondPoint.x, {static_cast<int32_t>(i), !Left}});
  }
  // Left ends must come first at equal x: a vertical edge then enters the active list before it
  // leaves, and two vertical twins are active together. The stable sort keeps remaining ties in
  // edge order.
  std::stable_sort(Items.begin(), Items.end(), [](const auto& A, const auto& B) {
    if (A.Component != B.Component) return A.Component < B.Component;
    return A.Event.isLeftMost && !B.Event.isLeftMost;
  });
  std::vector<TEvent> Events;
  Events.reserve(Items.size());
  for (const auto& Item : Items) Events.push_back(Item.Event);
  return Events;
}

namespace {

// An edge is active from its left event until its right event or until a twin is found. For edge 0
// from (0,0) to (1,0) and edge 1 from (1,0) to (0,0) the events are 0 left, 1 left, 0 right, 1
// right. The second event finds edge 0 active and records the pair (1, 0); both right events then
// find nothing, and Unpaired stays empty.
template <typename Reversed>
std::vector<TIntersection> SweepTwins(const std::vector<TEdge2D>& Edges,
                                      const std::vector<TEvent>& Events,
                                      std::vector<int32_t>& Unpaired, Reversed AreReversed) {
  std::vector<TIntersection> Pairs;
  std::vector<int32_t> Active;  // ascending
  Unpaired.clear();
  for (const TEvent& Ev : Events) {
    const int32_t a = Ev.EdgeNumber;
    if (Ev.isLeftMost) {
      bool Paired = false;
      for (auto It = Active.begin(); It != Active.end(); ++It) {
        if (!AreReversed(Edges[static_cast<std::size_t>(a)], Edges[static_cast<std::size_t>(*It)]))
          continue;
        Pairs.push_back({a, *It});
        // Removing the partner keeps it from being paired a second time. It is invalid afterwards,
        // so the loop has to end.
        Active.erase(It);
        Paired = true;
        break;
      }
      // Inserting in ascending order allows the binary search at the right end, and makes the
      // search above take the lowest-numbered of several possible twins.
      if (!Paired) Active.insert(std::lower_bound(Active.begin(), Active.end(), a), a);
    } else {
      const auto It = std::lower_bound(Active.begin(), Active.end(), a);
      // A paired edge is no longer active, so its right end reports nothing; an edge still found
      // here met no twin.
      if (It != Active.end() && *It == a) {
        Unpaired.push_back(a);
        Active.erase(It);
      }
    }
  }
  return Pairs;
}

}  // namespace

std::vector<TIntersection> FindTwinEdges2D(const std::vector<TEdge2D>& Edges,
                                           std::vector<int32_t>& Unpaired) {
  return SweepTwins(Edges, BuildSweepEvents(Edges), Unpaired, EdgesAreReversed2D);
}

std::vector<TIntersection> FindTwinEdges2DWithTolerance(const std::vector<TEdge2D>& Edges,
                                                        std::vector<int32_t>& Unpaired,
                                                        float Tolerance) {
  // Ends that differ only beyond the third decimal share their event x.
  std::vector<TEdge2D> Cut = Edges;
  for (TEdge2D& E : Cut)
    for (TSPt2D* P : {&E.FirstPoint, &E.SecondPoint}) {
      P->x = TruncateDecimals(3, P->x);
      P->y = TruncateDecimals(3, P->y);
    }
  // Cut decides only the order of the events. The twin test reads the uncut Edges, which works
  // because both lists number the edges alike.
  return SweepTwins(Edges, BuildSweepEvents(Cut), Unpaired,
                    [Tolerance](const TEdge2D& A, const TEdge2D& B) {
                      return EdgesAreReversedWithTolerance2D(A, B, Tolerance);
                    });
}

float TruncateDecimals(int Digits, float Value) {
  const double Scale = std::pow(10.0, Digits);
  // With three digits -1.2345 is scaled to -1234.5, cut to -1234 and returned as -1.234.
  return static_cast<float>(std::trunc(static_cast<double>(Value) * Scale) / Scale);
}

namespace {

// Direction runs from the start to the end of the edge and is not normalised, so parameter 0 is
// the start and parameter 1 the end.
struct TPolyEdge {
  TSPt2D Start;
  TSPt2D Direction;
  double Angle = 0;
};

double EdgeAngle2D(double dx, double dy) {
  constexpr double Pi = std::numbers::pi;
  // Handled apart because the slope below divides by dx. An edge of zero length also ends here and
  // gets 3 * Pi / 2.
  if (dx == 0) return dy > 0 ? Pi / 2 : 3 * Pi / 2;
  double a = std::atan(dy / dx);
  // atan covers only the right half plane, so directions to the left are turned by Pi: (-1,-1)
  // gives Pi / 4 + Pi. Negative angles then go up by a full turn: (1,-1) gives 7 * Pi / 4.
  if (dx < 0) a += Pi;
  if (a < 0) a += 2 * Pi;
  return a;
}

double Cross2(double ux, double uy, double vx, double vy) { return ux * vy - uy * vx; }

// s along line A and t along line B at their crossing; false for parallel lines.
bool LineParameters2D(const TSPt2D& Pa, const TSPt2D& Da, const TSPt2D& Pb, const TSPt2D& Db,
                      double& s, double& t) {
  const double det = static_cast<double>(Da.x) * Db.y - static_cast<double>(Da.y) * Db.x;
  if (det == 0) return false;
  const double wx = static_cast<double>(Pb.x) - Pa.x, wy = static_cast<double>(Pb.y) - Pa.y;
  // From Pa + s Da = Pb + t Db, the cross product with Db removes t and the one with Da removes s.
  // For Pa (0,0), Da (2,0), Pb (1,-1), Db (0,2) det is 4 and both s and t are 0.5.
  s = Cross2(wx, wy, Db.x, Db.y) / det;
  t = Cross2(wx, wy, Da.x, Da.y) / det;
  // The callers compare with 0 and 1 exactly, so values within 1e-5 of them are set to them;
  // otherwise rounding could count a shared corner as a crossing.
  const auto Snap = [](double& v) {
    if (std::fabs(v) < 1e-5) v = 0;
    else if (std::fabs(v - 1) < 1e-5) v = 1;
  };
  Snap(s);
  Snap(t);
  return true;
}

// The ray beyond the end of edge i leaves the polygon without a net crossing.
bool IsConvexCorner2D(const std::vector<TPolyEdge>& Edges, std::size_t i) {
  constexpr double Pi = std::numbers::pi;
  int Sum = 0;
  for (const TPolyEdge& P : Edges) {
    double s = 0, t = 0;
    if (!LineParameters2D(Edges[i].Start, Edges[i].Direction, P.Start, P.Direction, s, t)) continue;
    // s = 1 is the end of edge i itself, where the next edge starts; only crossings beyond it
    // count.
    if (!(s > 1)) continue;
    double d = P.Angle - Edges[i].Angle;
    while (d < 0) d += 2 * Pi;
    while (d >= 2 * Pi) d -= 2 * Pi;
    int w = 0;
    // A corner on the ray is met by both edges that join there, so each counts half of a full
    // crossing. Passing through the corner sums to 1 + 1 = 2, while only grazing it gives 1 - 1 =
    // 0.
    if (t == 0 || t == 1) w = 1;
    else if (t > 0 && t < 1) w = 2;
    if (d < Pi) Sum += w;
    else if (d > Pi) Sum -= w;
  }
  return Sum == 0;
}

// No other corner lies in the triangle (i, c, d) or on its diagonal i-d.
bool IsEarTriangle2D(const std::vector<TPolyEdge>& Edges, std::size_t i, std::size_t c,
                     std::size_t d) {
  const TSPt2D &Pi_ = Edges[i].Start, &Pc = Edges[c].Start, &Pd = Edges[d].Start;
  const TSPt2D Diagonal{Pd.x - Pi_.x, Pd.y - Pi_.y};
  for (std::size_t p = 0; p < Edges.size(); ++p) {
    if (p == i || p == c || p == d) continue;
    const TSPt2D& Pp = Edges[p].Start;
    double s = 0, t = 0;
    if (!LineParameters2D(Pi_, Diagonal, Pc, TSPt2D{Pp.x - Pc.x, Pp.y - Pc.y}, s, t)) continue;
    // The line from corner c through p meets the diagonal at t. With i (0,0), c (2,0), d (2,2) and
    // p (1.5,0.5) it does so at (1,1), where t = 2 and s = 0.5: p lies before the diagonal and so
    // inside the triangle.
    if (t >= 1 && s > 0 && s < 1) return false;
  }
  return true;
}

}  // namespace

void InteriorPointOfPolygon2D(const std::vector<TSPt2D>& Polygon, int32_t Count, float& X,
                              uint8_t& Error, float& Y) {
  // A negative Count fails the first test, before the cast to an unsigned type could make it huge.
  if (Count < 4 || static_cast<std::size_t>(Count) > Polygon.size()) {
    Error = 1;
    return;
  }
  const TSPt2D& First = Polygon[0];
  const TSPt2D& Last = Polygon[static_cast<std::size_t>(Count - 1)];
  if (std::fabs(First.x - Last.x) > 1e-5f || std::fabs(First.y - Last.y) > 1e-5f) {
    Error = 2;
    return;
  }
  // Edge k (from 0) runs from entry k to entry k + 1.
  const auto E = static_cast<std::size_t>(Count - 1);
  std::vector<TPolyEdge> Edges(E);
  for (std::size_t k = 0; k < E; ++k) {
    const TSPt2D &A = Polygon[k], &B = Polygon[k + 1];
    Edges[k].Start = A;
    Edges[k].Direction = TSPt2D{B.x - A.x, B.y - A.y};
    Edges[k].Angle = EdgeAngle2D(Edges[k].Direction.x, Edges[k].Direction.y);
  }
  for (std::size_t i = 0; i < E; ++i) {
    const std::size_t c = (i + 1) % E, d = (c + 1) % E;
    if (!IsConvexCorner2D(Edges, i) || !IsEarTriangle2D(Edges, i, c, d)) continue;
    const TSPt2D &A = Edges[i].Start, &B = Edges[c].Start, &C = Edges[d].Start;
    const auto Len = [](const TSPt2D& P, const TSPt2D& Q) {
      return std::hypot(static_cast<double>(P.x) - Q.x, static_cast<double>(P.y) - Q.y);
    };
    // A flat ear (three corners on one line) has no inside point.
    if (Orientation2D(A, B, C) == 2) continue;
    const double a = Len(B, C), b = Len(C, A), cc = Len(A, B), Perimeter = a + b + cc;
    // The incentre weights each corner with the length of the opposite side. For A (0,0), B (4,0),
    // C (0,3) the sides are a = 5, b = 3, cc = 4, and the point is (12 / 12, 12 / 12) = (1, 1).
    X = static_cast<float>((a * A.x + b * B.x + cc * C.x) / Perimeter);
    Y = static_cast<float>((a * A.y + b * B.y + cc * C.y) / Perimeter);
    Error = 0;
    return;
  }
  Error = 3;
}

// The sums are not divided by the number of points; a common factor would scale the eigenvalues
// but leave the axes as they are.
TCovarianceSums CovarianceSums(const std::vector<TSPt3D>& Points, const TSPt3D& Centre) {
  TCovarianceSums S;
  for (const TSPt3D& P : Points) {
    const double dx = static_cast<double>(P.x) - Centre.x, dy = static_cast<double>(P.y) - Centre.y,
                 dz = static_cast<double>(P.z) - Centre.z;
    S.Sxx += dx * dx;
    S.Syy += dy * dy;
    S.Szz += dz * dz;
    S.Sxy += dx * dy;
    S.Sxz += dx * dz;
    S.Syz += dy * dz;
  }
  return S;
}

void PrincipalAxes(const TCovarianceSums& S, TSPt3D& Axis1, TSPt3D& Axis2, TSPt3D& Axis3) {
  Eigen::Matrix3d M;
  M << S.Sxx, S.Sxy, S.Sxz, S.Sxy, S.Syy, S.Syz, S.Sxz, S.Syz, S.Szz;
  const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> Solver(M);
  const Eigen::Vector3d& Values = Solver.eigenvalues();
  const auto Axis = [&](int k) {
    const Eigen::Vector3d V = Solver.eigenvectors().col(k);
    return TSPt3D{static_cast<float>(V.x()), static_cast<float>(V.y()), static_cast<float>(V.z())};
  };
  const double Largest = Values.maxCoeff();
  std::vector<int> Differ;
  int v = -1;
  for (int k = 0; k < 3; ++k) {
    if (Values[k] != Largest) Differ.push_back(k);
    else if (v < 0) v = k;
  }
  // The largest eigenvalue occurs once: its axis goes last and the other two keep the solver's
  // ascending order.
  if (Differ.size() == 2) {
    Axis1 = Axis(Differ[0]);
    Axis2 = Axis(Differ[1]);
    Axis3 = Axis(v);
  } else {
    // The largest value occurs more than once, so the columns are taken in turn from its first
    // occurrence: for the values 1, 5, 5 the order is 1, 2, 0.
    Axis1 = Axis(v);
    Axis2 = Axis((v + 1) % 3);
    Axis3 = Axis((v + 2) % 3);
  }
}

bool IntersectThreePlanes(const TPlane3D& P1, const TPlane3D& P2, const TPlane3D& P3,
                          TSPt3D& Point) {
  const Eigen::Vector3d N1(P1.Normal.x, P1.Normal.y, P1.Normal.z);
  const Eigen::Vector3d N2(P2.Normal.x, P2.Normal.y, P2.Normal.z);
  const Eigen::Vector3d N3(P3.Normal.x, P3.Normal.y, P3.Normal.z);
  const auto det = static_cast<float>(N1.dot(N2.cross(N3)));
  // A small determinant means that the normals almost lie in one plane. Leaving here keeps the
  // division below away from zero and Point unchanged.
  if (std::fabs(det) < 5e-4f) return false;
  // With the three coordinate directions as normals and d = -1, -2, -3 this gives the point (1, 2,
  // 3).
  const Eigen::Vector3d X = -(static_cast<double>(P1.d) * N2.cross(N3) +
                              static_cast<double>(P2.d) * N3.cross(N1) +
                              static_cast<double>(P3.d) * N1.cross(N2)) /
                            static_cast<double>(det);
  Point = TSPt3D{static_cast<float>(X.x()), static_cast<float>(X.y()), static_cast<float>(X.z())};
  return true;
}

TPrincipalAxisBox PrincipalAxisBox(const std::vector<TSPt3D>& Points) {
  TPrincipalAxisBox Box;
  if (Points.empty()) return Box;
  double cx = 0, cy = 0, cz = 0;
  for (const TSPt3D& P : Points) {
    cx += P.x;
    cy += P.y;
    cz += P.z;
  }
  const double n = static_cast<double>(Points.size());
  const TSPt3D Centre{static_cast<float>(cx / n), static_cast<float>(cy / n),
                      static_cast<float>(cz / n)};
  std::array<TSPt3D, 3> Axes;
  PrincipalAxes(CovarianceSums(Points, Centre), Axes[0], Axes[1], Axes[2]);
  std::array<TPlane3D, 3> Shifted;
  for (std::size_t k = 0; k < 3; ++k) {
    const TSPt3D& e = Axes[k];
    // Puts the plane through the centroid, so the distances below are signed offsets from it.
    const float d = -(e.x * Centre.x + e.y * Centre.y + e.z * Centre.z);
    float Largest = -10000, Smallest = 10000;
    for (const TSPt3D& P : Points) {
      const float Dist = e.x * P.x + e.y * P.y + e.z * P.z + d;
      if (Dist >= 0) Largest = std::max(Largest, Dist);
      else Smallest = std::min(Smallest, Dist);
    }
    // A side on which no point lies still holds its start value; the cut to 0 replaces that by the
    // plane through the centroid.
    Smallest = std::min(0.0f, Smallest);
    Largest = std::max(0.0f, Largest);
    Box.Sizes[k] = Largest - Smallest;
    // Moves the plane to the lowest point. For offsets from -2 to 3 the size is 5 and the plane
    // constant becomes d + 2.
    Shifted[k] = TPlane3D{e, d - Smallest};
    Box.Edges[k] = TSPt3D{e.x * Box.Sizes[k], e.y * Box.Sizes[k], e.z * Box.Sizes[k]};
  }
  if (!IntersectThreePlanes(Shifted[0], Shifted[1], Shifted[2], Box.Corner))
    ShowMessageDlg("PCABBox with problems", TMsgDlgType::mtInformation, mbOK, 0);
  return Box;
}

}  // namespace telvo
