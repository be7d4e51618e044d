/*
 * Turns tab-separated face lines into numbered corner and surface statements. Faces are first read
 * one at a time into a shared reader, which repairs their loops and gathers the kept faces, the
 * notes on dropped ones and the surface numbers that became free. Only when reading is over are
 * freed numbers handed out and the corners of all kept faces welded, since both steps need the
 * full set. The weld writes its results back by position in the face list, so the sort by surface
 * number has to come after it. The text is written last, from the welded corner numbers.
 */
#include "geometry/PreProcessedGeometry.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "geometry/Crossings2D.h"

namespace telvo {

namespace {

// All three are in the unit of the parsed coordinates. The two coarser ones clean a single loop
// while it is read; the finest one welds corners across all faces afterwards.
constexpr float RepeatedTolerance = 0.0001f;
constexpr float SpikeTolerance = 0.0015f;
constexpr float WeldTolerance = 0.00001f;

// Exact comparison without tolerance. Edge walking relies on shared corners having identical
// coordinates, so nearly equal corners count as different here.
bool Same(const TSPt3D& A, const TSPt3D& B) { return A.x == B.x && A.y == B.y && A.z == B.z; }

// Skips leading spaces, then cuts at tabs only, so a word may contain spaces and two tabs in a row
// give an empty word. Callers count on this, as header fields are found by their position. A line
// that is empty or holds only spaces gives no words.
std::vector<std::string> Words(const std::string& Line) {
  const std::size_t Start = Line.find_first_not_of(' ');
  std::vector<std::string> Result;
  if (Start == std::string::npos) return Result;
  std::size_t From = Start;
  while (true) {
    const std::size_t Tab = Line.find('\t', From);
    Result.push_back(Line.substr(From, Tab == std::string::npos ? std::string::npos : Tab - From));
    if (Tab == std::string::npos) break;
    From = Tab + 1;
  }
  // A line end left by a file written on another system is no part of the last word.
  if (!Result.empty() && !Result.back().empty() && Result.back().back() == '\r')
    Result.back().pop_back();
  return Result;
}

// The whole text must be one number: "12a" fails, as does a value outside 32 bits. Value can be
// changed even when the result is false, so use it only on success.
bool ParseInt(const std::string& Text, int32_t& Value) {
  const std::string T = TrimStr(Text);
  if (T.empty()) return false;
  // from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over.
  const char* Begin = T.data() + (T[0] == '+' ? 1 : 0);
  const auto [End, Ec] = std::from_chars(Begin, T.data() + T.size(), Value);
  return Ec == std::errc() && End == T.data() + T.size();
}

bool ParseCorner(const std::string& Word, TSPt3D& Pt) {
  double x = 0, y = 0, z = 0;
  if (!ParseInchTripletComponent(1, Word, x) || !ParseInchTripletComponent(2, Word, y) ||
      !ParseInchTripletComponent(3, Word, z))
    return false;
  // Pt is written only when all three components parsed, so a failed call leaves it as it was.
  Pt = TSPt3D{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  return true;
}

// The number a face's description carries after its first five characters, when it does.
bool DescriptionNumber(const std::string& Description, int32_t& Number) {
  // For "Face 12" the text from index 5 on is "12", which gives 12. A description of five
  // characters or fewer has no number.
  return Description.size() > 5 && ParseInt(Description.substr(5), Number);
}

bool HasRepeatedPoints(const TLoop& Loop) {
  for (std::size_t i = 0; i < Loop.size(); ++i)
    for (std::size_t j = i + 1; j < Loop.size(); ++j)
      if (Same(Loop[i].Pt, Loop[j].Pt)) return true;
  return false;
}

// The last edge runs from the last corner back to the first, so n corners give n edges and the
// loop is closed.
std::vector<TEdge> LoopEdges(const TLoop& Loop) {
  std::vector<TEdge> Edges;
  for (std::size_t i = 0; i < Loop.size(); ++i)
    Edges.push_back({Loop[i], Loop[(i + 1) % Loop.size()]});
  return Edges;
}

// One distinct corner of an edge set. The multiplicity counts edge ends and the list holds edge
// indices, so an edge with both ends here adds two to the count but appears once in the list.
struct TPointInEdgesList {
  TSPt3D Pt;
  int32_t multiplicity = 0;
  std::vector<int32_t> EdgesPtBelongsTo;
};

std::vector<TPointInEdgesList> PointsInEdges(const std::vector<TEdge>& Edges) {
  // Keyed by the exact coordinates, so the groups come out ordered by x, y and z whatever the
  // order of the edges.
  std::map<std::tuple<float, float, float>, TPointInEdgesList> Groups;
  for (std::size_t e = 0; e < Edges.size(); ++e)
    for (const TSPt3DRec* End : {&Edges[e].FirstPoint, &Edges[e].SecondPoint}) {
      TPointInEdgesList& G = Groups[{End->Pt.x, End->Pt.y, End->Pt.z}];
      G.Pt = End->Pt;
      ++G.multiplicity;
      // Edges are visited in index order, so comparing with the last entry is enough to keep an
      // edge from being listed twice.
      if (G.EdgesPtBelongsTo.empty() || G.EdgesPtBelongsTo.back() != static_cast<int32_t>(e))
        G.EdgesPtBelongsTo.push_back(static_cast<int32_t>(e));
    }
  std::vector<TPointInEdgesList> Result;
  for (auto& [Key, G] : Groups) Result.push_back(std::move(G));
  return Result;
}

// A point strictly inside the loop's projection along its dominant normal axis.
bool PointOutsideLoop(const TSPt3D& P, const TLoop& Loop) {
  const std::vector<TSPt3D> Pts = LoopPoints(Loop);
  TSPt3D N;
  AveragedLoopNormal(Pts, N);
  const float ax = std::fabs(N.x), ay = std::fabs(N.y), az = std::fabs(N.z);
  // Drops the axis along which the normal is longest, which keeps the projected loop from
  // collapsing to a line. When no axis is strictly longest, x and y are kept.
  const auto Project = [&](const TSPt3D& Q) -> std::pair<float, float> {
    if (ax > ay && ax > az) return {Q.y, Q.z};
    if (ay > ax && ay > az) return {Q.z, Q.x};
    return {Q.x, Q.y};
  };
  const auto [u, v] = Project(P);
  float MinU = 1e30f, MaxU = -1e30f, MinV = 1e30f, MaxV = -1e30f;
  std::vector<std::pair<float, float>> Q;
  for (const TSPt3D& Pt : Pts) {
    Q.push_back(Project(Pt));
    MinU = std::min(MinU, Q.back().first);
    MaxU = std::max(MaxU, Q.back().first);
    MinV = std::min(MinV, Q.back().second);
    MaxV = std::max(MaxV, Q.back().second);
  }
  // A point on or beyond the bounding rectangle is settled here, without counting crossings.
  if (!(u > MinU && u < MaxU && v > MinV && v < MaxV)) return true;
  int Crossings = 0;
  for (std::size_t i = 0; i < Q.size(); ++i) {
    const auto& A = Q[i];
    const auto& B = Q[(i + 1) % Q.size()];
    // The half-open test counts a corner lying exactly at height v for one side only, so a ray
    // through it is not counted twice. It also skips level edges, for which the division below
    // would be by zero.
    if ((v >= A.second) == (v >= B.second)) continue;
    // Where the edge meets height v. From (0, 0) to (4, 2) with v = 1 this gives 0 + 1 * 4 / 2 =
    // 2, so a point with u = 1 counts a crossing to its right.
    const float Cross = A.first + (v - A.second) * (B.first - A.first) / (B.second - A.second);
    if (u < Cross) ++Crossings;
  }
  return Crossings % 2 == 0;
}

// One closed loop from pinch corner X over unused edges; Used marks the edges taken.
bool TraceSubLoop(const std::vector<TEdge>& Edges, std::vector<bool>& Used, const TSPt3D& X,
                  std::vector<int32_t>& Candidates, TLoop& Loop) {
  // Candidates is used up across calls: the caller repeats the call with the same list until it is
  // empty, and edges already taken by an earlier loop are passed over.
  while (!Candidates.empty()) {
    const int32_t Start = Candidates.back();
    Candidates.pop_back();
    if (Used[static_cast<std::size_t>(Start)]) continue;
    const TEdge& S = Edges[static_cast<std::size_t>(Start)];
    const bool Forward = Same(S.FirstPoint.Pt, X);
    Loop = {Forward ? S.FirstPoint : S.SecondPoint};
    TSPt3DRec Current = Forward ? S.SecondPoint : S.FirstPoint;
    std::vector<int32_t> Taken{Start};
    // The walk marks edges in a copy, so an attempt that fails leaves Used untouched and its edges
    // free for another start.
    std::vector<bool> Trial = Used;
    Trial[static_cast<std::size_t>(Start)] = true;
    bool Closed = false;
    while (Taken.size() <= Edges.size()) {
      // Tested before the search for a next edge, because several unused edges may still meet at X
      // and would look like a branch. X is not added again at the end of the loop.
      if (Same(Current.Pt, X)) {
        Closed = true;
        break;
      }
      Loop.push_back(Current);
      int32_t Next = -1, Ends = 0;
      for (std::size_t e = 0; e < Edges.size(); ++e) {
        if (Trial[e]) continue;
        const int Here = (Same(Edges[e].FirstPoint.Pt, Current.Pt) ? 1 : 0) +
                         (Same(Edges[e].SecondPoint.Pt, Current.Pt) ? 1 : 0);
        if (Here > 0 && Next < 0) Next = static_cast<int32_t>(e);
        Ends += Here;
      }
      // Stops at a dead end, or where more than one unused edge end meets and the way on is
      // ambiguous. Such a corner may become passable once other loops have taken their edges.
      if (Next < 0 || Ends > 1) break;
      const TEdge& E = Edges[static_cast<std::size_t>(Next)];
      Current = Same(E.FirstPoint.Pt, Current.Pt) ? E.SecondPoint : E.FirstPoint;
      Trial[static_cast<std::size_t>(Next)] = true;
      Taken.push_back(Next);
    }
    if (!Closed) continue;
    Used = std::move(Trial);
    return true;
  }
  return false;
}

// Pending must not be empty. Joins the sub-loops one by one at shared corners; the result visits a
// shared corner once per loop joined there.
bool JoinSubLoops(std::vector<TLoop> Pending, TLoop& Result) {
  Result = Pending.front();
  Pending.erase(Pending.begin());
  // The loop that the next one is compared with for side and sense. It is the last one joined, not
  // the growing result, whose orientation would mix several loops.
  TLoop Reference = Result;
  while (!Pending.empty()) {
    bool Joined = false;
    for (std::size_t p = 0; p < Pending.size() && !Joined; ++p) {
      TLoop& Sub = Pending[p];
      std::size_t r = 0, s = 0;
      bool Found = false;
      for (r = 0; r < Result.size() && !Found; ++r)
        for (s = 0; s < Sub.size(); ++s)
          if (Same(Result[r].Pt, Sub[s].Pt)) {
            Found = true;
            break;
          }
      if (!Found) continue;
      // The outer loop still advances r once after the match, so this steps back to the matching
      // corner.
      --r;
      const TSPt3D S = Sub[s].Pt;
      const std::size_t n = Sub.size();
      // Looks for a corner of the sub-loop that differs from the shared one in x or y, to test
      // which side it lies on. If there is none, t reaches n and the index wraps to the shared
      // corner itself.
      std::size_t t = 1;
      while (t < n && Sub[(s + t) % n].Pt.x == S.x && Sub[(s + t) % n].Pt.y == S.y) ++t;
      const bool Outside = PointOutsideLoop(Sub[(s + t) % n].Pt, Reference);
      float Area = 0;
      // A loop lying outside the reference needs the same sense, one lying inside needs the
      // opposite. For example, outside with opposite senses is reversed, and so is inside with
      // equal senses.
      const bool SameSense = LoopOrientation(LoopPoints(Reference), Area) ==
                             LoopOrientation(LoopPoints(Sub), Area);
      // Reversed so that the joined loop keeps one sense of turning through the shared corner.
      const bool Reverse = Outside != SameSense;
      TLoop Ordered;
      // Both directions start at the shared corner s. With n = 4 and s = 1 the reversed order is
      // 1, 0, 3, 2.
      for (std::size_t k = 0; k < n; ++k) Ordered.push_back(Sub[(Reverse ? s + n - k : s + k) % n]);
      // The result must begin at the shared corner, so that its closing side returns there before
      // the appended loop starts from the same corner. Two triangles meeting at X become X, a, b,
      // X, c, d.
      std::rotate(Result.begin(), Result.begin() + static_cast<std::ptrdiff_t>(r), Result.end());
      Result.insert(Result.end(), Ordered.begin(), Ordered.end());
      Reference = Ordered;
      // Sub refers into Pending, so it is erased only after its last use; Joined then ends the
      // search.
      Pending.erase(Pending.begin() + static_cast<std::ptrdiff_t>(p));
      Joined = true;
    }
    // A full pass without a join means that the remaining loops share no corner with the result.
    if (!Joined) return false;
  }
  return true;
}

}  // namespace

const char* PlainLayerColour(int32_t Index) {
  static constexpr const char* Colours[12] = {"Blue",   "Fuchsia", "Gray", "Green",
                                              "Lime",   "Maroon",  "Navy", "Olive",
                                              "Purple", "SkyBlue", "Teal", "MoneyGreen"};
  // The double remainder keeps negative indices in range: 12 gives 0 and -1 gives 11.
  return Colours[((Index % 12) + 12) % 12];
}

// 2 goes from "2.0000000" over "2." to "2", and 1.5 becomes "1.5". A tiny negative value rounds to
// "-0.0000000" and is written as "0".
std::string StatementCoordinate(double Value) {
  std::string S = fmt::format("{:.7f}", Value);
  while (S.back() == '0') S.pop_back();
  if (S.back() == '.') S.pop_back();
  return S == "-0" ? "0" : S;
}

std::string StatementSafeName(std::string Name) {
  std::replace_if(
      Name.begin(), Name.end(), [](char c) { return c == ';' || c == '{' || c == '}'; }, '_');
  return Name;
}

// Compares each corner with the one two places on, around the end of the loop as well. It stops at
// two corners, so callers must check whether a usable loop is left.
bool RemoveSpikePoints(TLoop& Loop, float Tolerance) {
  bool Removed = false;
  std::size_t i = 0;
  while (Loop.size() > 2 && i < Loop.size()) {
    const TSPt3D& A = Loop[i].Pt;
    const TSPt3D& C = Loop[(i + 2) % Loop.size()].Pt;
    const float dx = A.x - C.x, dy = A.y - C.y, dz = A.z - C.z;
    if (std::sqrt(dx * dx + dy * dy + dz * dz) < Tolerance) {
      const std::size_t Middle = (i + 1) % Loop.size();
      Loop.erase(Loop.begin() + static_cast<std::ptrdiff_t>(Middle));
      // Past the end of the list the middle corner sits before i, and the erase shifts corner i
      // down by one. With five corners and i = 4, index 0 goes and the same corner is now at 3. In
      // both cases i stays on it, so that its new neighbours are tested too.
      if (Middle < i) --i;
      Removed = true;
    } else {
      ++i;
    }
  }
  return Removed;
}

bool AssembleLoopFromEdges(const std::vector<TEdge>& Edges, TLoop& Loop, int32_t& Multiplicity) {
  Loop.clear();
  Multiplicity = 0;
  if (Edges.empty()) return false;
  const std::vector<TPointInEdgesList> Groups = PointsInEdges(Edges);
  for (const TPointInEdgesList& G : Groups) {
    // In closed loops each corner is entered as often as it is left, so an odd number of edge ends
    // means a gap.
    if (G.multiplicity % 2 != 0) return false;
    Multiplicity = std::max(Multiplicity, G.multiplicity);
  }
  std::vector<bool> Used(Edges.size(), false);
  // With two edge ends at each corner the way on is never ambiguous, and a simple walk from the
  // first edge is enough.
  if (Multiplicity <= 2) {
    Loop = {Edges[0].FirstPoint, Edges[0].SecondPoint};
    Used[0] = true;
    std::size_t Unused = Edges.size() - 1;
    // The last edge is left out because it leads back to the first corner, already in the loop. A
    // triangle starts with two corners, adds the third from one edge and stops with one unused.
    while (Unused > 1) {
      bool Found = false;
      for (std::size_t e = 0; e < Edges.size() && !Found; ++e) {
        if (Used[e]) continue;
        if (Same(Edges[e].FirstPoint.Pt, Loop.back().Pt)) {
          Loop.push_back(Edges[e].SecondPoint);
          Found = true;
        } else if (Same(Edges[e].SecondPoint.Pt, Loop.back().Pt)) {
          Loop.push_back(Edges[e].FirstPoint);
          Found = true;
        }
        if (Found) Used[e] = true;
      }
      // Edges are left but none continues the walk, as when they form two separate loops.
      if (!Found) return false;
      --Unused;
    }
    return true;
  }
  std::vector<TLoop> SubLoops;
  for (const TPointInEdgesList& G : Groups) {
    if (G.multiplicity <= 2) continue;
    std::vector<int32_t> Candidates = G.EdgesPtBelongsTo;
    TLoop Sub;
    while (TraceSubLoop(Edges, Used, G.Pt, Candidates, Sub)) SubLoops.push_back(Sub);
  }
  // An edge that no sub-loop took would be lost from the face, so the assembly fails instead.
  if (SubLoops.empty() || std::find(Used.begin(), Used.end(), false) != Used.end()) return false;
  return JoinSubLoops(std::move(SubLoops), Loop);
}

namespace {

// The state shared by all faces of one conversion. Rejected faces leave nothing in Surfaces; their
// only traces are the freed numbers and the notes.
struct TFaceReader {
  std::vector<TSurfRec> Surfaces;
  std::vector<std::string> NeglectLines;
  std::set<int32_t> SeenNumbers;
  std::set<int32_t> FreedNumbers;
  int32_t NextGpn = 0;

  TLoop ReadCorners(const std::vector<std::string>& W, std::size_t Count, bool& Ok) {
    TLoop Loop;
    Ok = true;
    for (std::size_t k = 0; k < Count; ++k) {
      TSPt3DRec C;
      if (!ParseCorner(W[k], C.Pt)) Ok = false;
      // A provisional number, different for each corner read. The weld later replaces it with the
      // index in the common corner list.
      C.gpn = NextGpn++;
      Loop.push_back(C);
    }
    return Loop;
  }

  std::vector<TEdge> ReadEdges(const std::vector<std::string>& W, bool& Ok) {
    std::vector<TEdge> Edges;
    Ok = true;
    // Takes the words in pairs; an odd last word is ignored, so six and seven words both give
    // three edges.
    for (std::size_t k = 0; k + 1 < W.size(); k += 2) {
      TEdge E;
      if (!ParseCorner(W[k], E.FirstPoint.Pt) || !ParseCorner(W[k + 1], E.SecondPoint.Pt)) Ok = false;
      E.FirstPoint.gpn = NextGpn++;
      E.SecondPoint.gpn = NextGpn++;
      Edges.push_back(E);
    }
    return Edges;
  }

  // Frees the surface number only when the description names that same number, so that another
  // face with this number in its description can take it over.
  void Neglect(const TSurfRec& Face) {
    int32_t Number = 0;
    if (DescriptionNumber(Face.description, Number) && Number == Face.surfNo)
      FreedNumbers.insert(Number);
  }

  void SimpleFace(TSurfRec Face, const std::string& Line) {
    const std::vector<std::string> W = Words(Line);
    // The last word is not read as a corner, so four words are the least that give three corners.
    if (W.size() < 4) return Neglect(Face);
    bool Ok = true;
    TLoop Loop = ReadCorners(W, W.size() - 1, Ok);
    if (!Ok) return Neglect(Face);
    RemoveRepeatedLoopPoints(Loop, RepeatedTolerance);
    // Corners still repeated after neighbouring repeats were removed mean that the loop touches
    // itself. It is then rebuilt from its edges; if that fails, the loop is kept as read.
    if (HasRepeatedPoints(Loop)) {
      TLoop Assembled;
      int32_t Multiplicity = 0;
      if (AssembleLoopFromEdges(LoopEdges(Loop), Assembled, Multiplicity)) Loop = Assembled;
    } else {
      RemoveSpikePoints(Loop, SpikeTolerance);
    }
    if (Loop.size() < 3) return Neglect(Face);
    const std::vector<TSPt3D> Pts = LoopPoints(Loop);
    if (LoopArea(Pts) < 1e-5f) return Neglect(Face);
    const TPrincipalAxisBox Box = PrincipalAxisBox(Pts);
    // Counts the box sides that are nearly zero. A flat face of 3 by 2 by 0 has one and stays; a
    // sliver of 3 by 0.001 by 0 has two and is dropped.
    const int Thin = (Box.Sizes[0] < 0.002f) + (Box.Sizes[1] < 0.002f) + (Box.Sizes[2] < 0.002f);
    if (Thin >= 2) return Neglect(Face);
    Face.ptsRec = std::move(Loop);
    Face.isSimpleSurface = true;
    Surfaces.push_back(std::move(Face));
  }

  // True when the loop is usable; Pinch tells whether the edges touched themselves.
  bool LoopFromLine(const std::string& Line, TLoop& Loop, bool& Pinch, bool& Assembled) {
    const std::vector<std::string> W = Words(Line);
    Assembled = false;
    if (W.size() < 5) return false;
    bool Ok = true;
    const std::vector<TEdge> Edges = ReadEdges(W, Ok);
    int32_t Multiplicity = 0;
    if (!Ok || !AssembleLoopFromEdges(Edges, Loop, Multiplicity)) return false;
    Assembled = true;
    Pinch = Multiplicity > 2;
    RemoveRepeatedLoopPoints(Loop, RepeatedTolerance);
    return true;
  }
};

}  // namespace

// A malformed header ends the whole conversion with an exception, whereas a face with bad loops is
// dropped or reduced and reading goes on.
std::vector<std::string> ConvertPreProcessedFile(const std::vector<std::string>& Lines) {
  TFaceReader R;
  std::size_t i = 1;
  while (i < Lines.size()) {
    const std::vector<std::string> W = Words(Lines[i]);
    if (W.empty() || AsciiUpperCase(W[0]) != "SURFACE") {
      ++i;
      continue;
    }
    const std::size_t Header = i++;
    TSurfRec Face;
    int32_t LoopCount = 0;
    if (W.size() < 6 || !ParseInt(W[1], Face.surfNo) || !ParseInt(W[3], LoopCount))
      throw Exception(fmt::format("Invalid surface header at line {}", Header));
    Face.layerName = W[5];
    if (W.size() >= 8) Face.description = W[7];
    if (!R.SeenNumbers.insert(Face.surfNo).second) {
      ShowMessageDlg(fmt::format("Repeated surface number {} at line {}", Face.surfNo, Header),
                     TMsgDlgType::mtWarning, mbOK, 0);
      // The skipped face's loop lines are passed over too; a negative count must not move the
      // position back.
      i += static_cast<std::size_t>(std::max(LoopCount, 0));
      continue;
    }
    if (LoopCount <= 1) {
      if (i < Lines.size()) R.SimpleFace(std::move(Face), Lines[i]);
      ++i;
      continue;
    }
    // The outer loop, then the holes.
    Face.isSimpleSurface = false;
    // The loop count comes from the file and may promise more lines than there are.
    const std::size_t End = std::min(Lines.size(), i + static_cast<std::size_t>(LoopCount));
    TLoop Outer;
    bool Pinch = false, Assembled = false;
    const bool OuterOk = R.LoopFromLine(Lines[i], Outer, Pinch, Assembled);
    if (!OuterOk) {
      if (!Assembled && Words(Lines[i]).size() >= 5)
        R.NeglectLines.push_back("# Neglected LoopSurface in layer " + Face.layerName +
                                 " -> BrokenOuterLoop");
      else
        R.Neglect(Face);
      // Resume at the next face or at the end marker.
      ++i;
      // After a broken outer loop the count is not used to skip ahead; the search goes to the next
      // header or marker instead.
      while (i < Lines.size()) {
        const std::vector<std::string> N = Words(Lines[i]);
        if (!N.empty() && (AsciiUpperCase(N[0]) == "SURFACE" || N[0] == "###")) break;
        ++i;
      }
      continue;
    }
    if (!Pinch && RemoveSpikePoints(Outer, SpikeTolerance) && Outer.size() < 3) {
      R.NeglectLines.push_back("# Neglected LoopSurface in layer " + Face.layerName +
                               " -> degenerated outer loop");
      i = End;
      continue;
    }
    int32_t Broken = 0;
    for (std::size_t h = i + 1; h < End; ++h) {
      TLoop Hole;
      bool HolePinch = false, HoleAssembled = false;
      if (!R.LoopFromLine(Lines[h], Hole, HolePinch, HoleAssembled)) {
        // A broken hole costs only itself, and the face is kept with a note. Lines with fewer than
        // five words are not counted as broken.
        if (!HoleAssembled && Words(Lines[h]).size() >= 5) ++Broken;
        continue;
      }
      if (!HolePinch) RemoveSpikePoints(Hole, SpikeTolerance);
      // Holes without real extent are left out without being counted in the note.
      if (Hole.size() < 3 || LoopArea(LoopPoints(Hole)) <= 1e-5f) continue;
      Face.loopptsRec.push_back(std::move(Hole));
    }
    if (Broken == 1) Face.info = "1 BrokenInnerLoop not included";
    else if (Broken > 1) Face.info = std::to_string(Broken) + " BrokenInnerLoops not included";
    Face.ptsRec = std::move(Outer);
    R.Surfaces.push_back(std::move(Face));
    i = End;
  }

  // A face whose description names a number freed by a neglected face takes that number.
  for (TSurfRec& Face : R.Surfaces) {
    int32_t Number = 0;
    if (!DescriptionNumber(Face.description, Number)) continue;
    // The erase hands a freed number out once only, to the first face that names it. If face 12,
    // described as "Face 12", was neglected, face 40 with the same description becomes 12.
    if (R.FreedNumbers.erase(Number) > 0) Face.surfNo = Number;
  }

  // Weld corners closer than the tolerance on every axis: one sort by x, then a sweep that
  // compares each representative only with the corners that follow it within the tolerance.
  struct TPtAndLocation {
    // SurfNo is the index in the face list, not the surface number, and loopNo is 0 for the outer
    // loop with holes from 1. posInList starts as the corner's own place in reading order and
    // becomes that of its representative.
    TSPt3D Pt;
    int32_t SurfNo, loopNo, ptNo, posInList;
  };
  std::vector<TPtAndLocation> All;
  for (std::size_t s = 0; s < R.Surfaces.size(); ++s) {
    const TSurfRec& F = R.Surfaces[s];
    for (int32_t l = 0; l <= static_cast<int32_t>(F.loopptsRec.size()); ++l) {
      const TLoop& Loop = l == 0 ? F.ptsRec : F.loopptsRec[static_cast<std::size_t>(l - 1)];
      for (std::size_t p = 0; p < Loop.size(); ++p)
        All.push_back({Loop[p].Pt, static_cast<int32_t>(s), l, static_cast<int32_t>(p),
                       static_cast<int32_t>(All.size())});
    }
  }
  std::vector<std::size_t> ByX(All.size());
  for (std::size_t k = 0; k < ByX.size(); ++k) ByX[k] = k;
  std::stable_sort(ByX.begin(), ByX.end(),
                   [&All](std::size_t a, std::size_t b) { return All[a].Pt.x < All[b].Pt.x; });
  std::vector<bool> Done(All.size(), false);
  for (std::size_t k = 0; k < ByX.size(); ++k) {
    TPtAndLocation& Rep = All[ByX[k]];
    if (Done[ByX[k]]) continue;
    Done[ByX[k]] = true;
    // The corners are sorted by x, so the sweep can end at the first one too far away in x.
    for (std::size_t m = k + 1; m < ByX.size() && All[ByX[m]].Pt.x - Rep.Pt.x < WeldTolerance; ++m) {
      TPtAndLocation& C = All[ByX[m]];
      if (Done[ByX[m]] || std::fabs(C.Pt.y - Rep.Pt.y) >= WeldTolerance ||
          std::fabs(C.Pt.z - Rep.Pt.z) >= WeldTolerance)
        continue;
      // Corners are compared with the representative, not with each other, so welds do not chain:
      // of x = 0, 0.000008 and 0.000016, the first two weld and the third stands alone. The copied
      // x is never larger than the old one, so it cannot end a later sweep early.
      C.Pt = Rep.Pt;
      C.posInList = Rep.posInList;
      Done[ByX[m]] = true;
    }
  }
  std::vector<std::size_t> ByPos(All.size());
  for (std::size_t k = 0; k < ByPos.size(); ++k) ByPos[k] = k;
  // Brings welded corners together and orders the groups by their representative's place in
  // reading order.
  std::stable_sort(ByPos.begin(), ByPos.end(), [&All](std::size_t a, std::size_t b) {
    return All[a].posInList < All[b].posInList;
  });
  std::vector<TSPt3D> CornerList;
  int32_t Last = -1;
  for (const std::size_t k : ByPos) {
    const TPtAndLocation& C = All[k];
    // A new position opens a new corner. Positions 0, 1, 0, 3 are sorted to 0, 0, 1, 3 and yield
    // three corners.
    if (C.posInList != Last) {
      CornerList.push_back(C.Pt);
      Last = C.posInList;
    }
    TSurfRec& F = R.Surfaces[static_cast<std::size_t>(C.SurfNo)];
    TLoop& Loop = C.loopNo == 0 ? F.ptsRec : F.loopptsRec[static_cast<std::size_t>(C.loopNo - 1)];
    TSPt3DRec& Corner = Loop[static_cast<std::size_t>(C.ptNo)];
    Corner.Pt = C.Pt;
    // Counted from 0 here; one is added wherever the number is written.
    Corner.gpn = static_cast<int32_t>(CornerList.size()) - 1;
  }

  std::vector<std::string> Out = {"SketchUpSafe", "###", "BlockBegin Corner section"};
  for (std::size_t n = 0; n < CornerList.size(); ++n) {
    const TSPt3D& P = CornerList[n];
    Out.push_back(fmt::format("Pt {}\t{}\t{}\t{}", n + 1, StatementCoordinate(P.x),
                              StatementCoordinate(P.y), StatementCoordinate(P.z)));
  }
  Out.push_back("BlockEnd Corner section");
  Out.push_back("BlockBegin Surface section");

  // Safe only now that the weld has finished with indices into this list.
  std::stable_sort(R.Surfaces.begin(), R.Surfaces.end(),
                   [](const TSurfRec& A, const TSurfRec& B) { return A.surfNo < B.surfNo; });
  std::vector<std::string> LayerOrder;
  for (std::size_t s = 0; s < R.Surfaces.size();) {
    const std::string& Layer = R.Surfaces[s].layerName;
    auto It = std::find(LayerOrder.begin(), LayerOrder.end(), Layer);
    // Only neighbouring faces share a layer block, so a layer can open several. Faces 1, 2, 3 in
    // layers A, B, A give three blocks, and the third takes A's first colour again.
    if (It == LayerOrder.end()) It = LayerOrder.insert(LayerOrder.end(), Layer);
    const auto Colour = static_cast<int32_t>(It - LayerOrder.begin());
    const std::string Name = StatementSafeName(Layer);
    Out.push_back("BlockBegin Layer " + Name);
    Out.push_back("Layer \"" + Name + "\" " + PlainLayerColour(Colour));
    // This loop moves s forward for the outer one. It compares the raw layer names, as different
    // names may look alike once made safe for writing.
    for (; s < R.Surfaces.size() && R.Surfaces[s].layerName == Layer; ++s) {
      const TSurfRec& F = R.Surfaces[s];
      Out.push_back(fmt::format("LSurf {} {} {} {}", F.surfNo, F.loopptsRec.size() + 1,
                                StatementSafeName(F.description), F.info));
      for (std::size_t l = 0; l <= F.loopptsRec.size(); ++l) {
        const TLoop& Loop = l == 0 ? F.ptsRec : F.loopptsRec[l - 1];
        std::string Line = std::to_string(Loop[0].gpn + 1);
        for (std::size_t p = 1; p < Loop.size(); ++p) {
          const int32_t No = Loop[p].gpn, Before = Loop[p - 1].gpn;
          // Welding can make neighbouring corners equal, so repeats are left out, as is a last
          // corner equal to the first. Indices 4, 4, 7, 9, 4 are written as "5 8 10". A corner met
          // again further along the loop stays.
          if (No == Before || (p + 1 == Loop.size() && No == Loop[0].gpn)) continue;
          Line += ' ';
          Line += std::to_string(No + 1);
        }
        Out.push_back(Line);
      }
    }
    Out.push_back("BlockEnd Layer " + Name);
  }
  Out.push_back("BlockEnd Surface section");
  Out.push_back("###");
  // The notes on neglected faces go after the end marker, outside the statement blocks.
  Out.insert(Out.end(), R.NeglectLines.begin(), R.NeglectLines.end());
  return Out;
}

}  // namespace telvo
