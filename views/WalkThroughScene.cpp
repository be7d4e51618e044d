/*
 * Turns the loaded room and the job's sources and receivers into plain lists of coloured polygons,
 * spheres and lines, without calling OpenGL itself. For walls, a colour table is built first and
 * each drawn wall then looks up its entry by layer number or material row, unless random colours
 * are asked for. Symbols go through a small builder that appends to the result list. Both paths
 * reorder room axes into GL order. Input comes from shared global lists, and each call builds its
 * result afresh, so a change in those lists shows only after another call.
 */
#include "views/WalkThroughScene.h"

#include <algorithm>
#include <cmath>

#include "core/Random.h"
#include "jobs/JobList.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/GUIColors.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

// The lowest byte is red, then green, then blue: 0x0000FF gives {1, 0, 0}.
std::array<float, 3> ChannelsOf(TColor C) {
  const auto Byte = [C](int Shift) { return static_cast<float>((C >> Shift) & 0xFF) / 255.0f; };
  return {Byte(0), Byte(8), Byte(16)};
}

// Source and receiver colours are never quite black, so that the symbols stay visible.
std::array<float, 3> SymbolColour(TColor C) {
  std::array<float, 3> Rgb = ChannelsOf(C);
  for (float& c : Rgb) c = std::max(c, 0.1f);
  return Rgb;
}

// Room y, z, x become GL x, y, z, so room height is GL's upward axis. The permutation is cyclic,
// so it mirrors nothing and keeps the winding of polygons.
TPt3D GL(const TSPt3D& P) { return {P.y, P.z, P.x}; }

std::size_t WallCount() { return WallCornerNumbers.size(); }

// A negative or too large index gives Default, so callers can pass on wall or material numbers
// that the tables may not cover.
template <typename T>
T At(const std::vector<T>& V, int32_t i, T Default) {
  return i >= 0 && static_cast<std::size_t>(i) < V.size() ? V[static_cast<std::size_t>(i)] : Default;
}

}  // namespace

TPt3D WalkRoomCentre() {
  if (RoomData == nullptr) return {};
  return {RoomData->HalfExtent.x, RoomData->HalfExtent.y, RoomData->HalfExtent.z};
}

// With no layer list or surface records every wall counts as hidden, so colouring by layers then
// draws no walls.
bool WalkWallLayerIsOn(int32_t Wall) {
  if (LayerList == nullptr || SurfaceStringHash == nullptr) return false;
  return LayerList->GetLayerIsOn(SurfaceStringHash->GetSurfaceRecord(Wall).LayerNo);
}

// A wall without a material entry counts as transparent, but one without a transparency entry
// counts as opaque.
bool WalkWallIsSolid(int32_t Wall) {
  return At(WallMaterials, Wall, TransparentMaterial) != TransparentMaterial &&
         At(WallTransparencies, Wall, 0.0f) < 1.0f;
}

// Spreads bands 1 to 8 over red, green and blue, low bands to red; bands 3 and 6 are split between
// neighbours. The weights of each channel add up to 8/3, which 0.375 scales to 1, so absorption 0
// everywhere gives white and 1 gives black. With 0.3 in bands 1 to 3, red is 1 - 0.375 * 0.8 =
// 0.7.
TWallColor MaterialColour(const TSFreqArr& a) {
  return {1.0f - 0.375f * (a[1] + a[2] + 2.0f / 3.0f * a[3]),
          1.0f - 0.375f * (a[3] / 3.0f + a[4] + a[5] + a[6] / 3.0f),
          1.0f - 0.375f * (2.0f / 3.0f * a[6] + a[7] + a[8]), 1.0f};
}

// Stretches the colours over the full range using one minimum and maximum for all three channels,
// which keeps their order across channels. Used is either empty, meaning all entries count, or as
// long as Table. Unused entries don't affect the range but are still rescaled, so they may land
// outside 0 to 1.
void OptimizeColourSpan(std::vector<TWallColor>& Table, const std::vector<bool>& Used) {
  float Max = -1e20f, Min = 1e20f;
  for (std::size_t i = 0; i < Table.size(); ++i) {
    if (!Used.empty() && !Used[i]) continue;
    for (int c = 0; c < 3; ++c) {
      Max = std::max(Max, Table[i][static_cast<std::size_t>(c)]);
      Min = std::min(Min, Table[i][static_cast<std::size_t>(c)]);
    }
  }
  for (TWallColor& Entry : Table)
    for (int c = 0; c < 3; ++c) {
      float& v = Entry[static_cast<std::size_t>(c)];
      // Equal extremes would divide by zero, so a table of one single value becomes mid grey.
      if (Max == Min) {
        v = 0.5f;
        continue;
      }
      v = (v - Min) / (Max - Min);
      // Keeps a light table from reaching black: values from 0.4 to 0.8 first become 0 to 1, then
      // about 0.23 to 1.
      if (Min > 0.3f) v = (v + 0.3f) / 1.3f;
    }
}

std::vector<TWallColor> BuildWallColourTable(const TWalkColourOptions& Options) {
  std::vector<TWallColor> Table;
  std::vector<bool> Used;
  if (Options.RandomColours) return Table;
  if (Options.Layers) {
    const int32_t n = LayerList != nullptr ? LayerList->Count() : 0;
    for (int32_t i = 0; i < n; ++i) {
      const std::array<float, 3> c = ChannelsOf(LayerList->GetColor(i));
      Table.push_back({c[0], c[1], c[2], 1.0f});
      // Hidden layers stay in the table so that its index remains the layer number; the flag only
      // keeps them out of the colour span.
      Used.push_back(LayerList->GetLayerIsOn(i));
    }
  } else {
    const int32_t Rows = RoomData != nullptr ? RoomData->MaterialRowCount : 0;
    // Rows count from 1 but are stored from 0, so material k ends up at entry k - 1.
    for (int32_t k = 1; k <= Rows && static_cast<std::size_t>(k) <= MaterialAbsorption.size(); ++k)
      Table.push_back(MaterialColour(MaterialAbsorption[static_cast<std::size_t>(k - 1)]));
  }
  if (Options.OptimizeColourSpan) OptimizeColourSpan(Table, Used);
  return Table;
}

std::vector<TWalkWall> BuildWalkWalls(const TWalkColourOptions& Options, TRandomGenerator& Random) {
  const std::vector<TWallColor> Table = BuildWallColourTable(Options);
  std::vector<TWalkWall> Walls;
  for (std::size_t i = 0; i < WallCount(); ++i) {
    const int32_t w = static_cast<int32_t>(i);
    // Non-solid walls are left out only when colouring by material; random and layer colouring
    // show them too.
    if (!(WalkWallIsSolid(w) || Options.RandomColours || Options.Layers)) continue;
    if (Options.Layers && !WalkWallLayerIsOn(w)) continue;
    TWalkWall W;
    W.Wall = w;
    // Random colours win over layer colours, though the layer filter above still applies. Each
    // drawn wall takes three numbers, so the colours depend on the generator's state and on which
    // walls are drawn.
    if (Options.RandomColours) {
      W.Colour = {static_cast<float>(Random.Next()), static_cast<float>(Random.Next()),
                  static_cast<float>(Random.Next()), 1.0f};
    } else {
      // A layer number or material row the table lacks is drawn grey rather than read out of it.
      const int32_t Entry = Options.Layers && SurfaceStringHash != nullptr
                                ? SurfaceStringHash->GetSurfaceRecord(w).LayerNo
                                : At(WallMaterials, w, 0) - 1;
      W.Colour = At(Table, Entry, TWallColor{0.5f, 0.5f, 0.5f, 1.0f});
      W.Colour[3] = 1.0f - At(WallTransparencies, w, 0.0f);
    }
    W.Blend = W.Colour[3] > 0;
    // Scattering 0.25 gives 32, and 1 gives 128, the highest shininess OpenGL accepts.
    W.Shininess = static_cast<int32_t>(std::nearbyint(128.0 * At(WallScattering, w, 0.0f)));
    // The normal needs the same axis order as the points, or lighting would not match the polygon.
    const TNormArr N = At(WallNorms, w, TNormArr{});
    W.Normal = TSPt3D(static_cast<float>(N.B_), static_cast<float>(N.C_), static_cast<float>(N.A_));
    for (int32_t c : WallCornerNumbers[i])
      if (c >= 0 && static_cast<std::size_t>(c) < Corners.size()) W.Points.push_back(GL(Corners[static_cast<std::size_t>(c)]));
    Walls.push_back(std::move(W));
  }
  return Walls;
}

namespace {

// Appends symbols to the caller's list, which must outlive the builder. FLineWidth is copied into
// each symbol as it is made, so it has to be set before the call. A step of 0.2 gives L = 0.6 and
// R = 0.3; from a third upwards L stays at 1.
class TSymbolBuilder {
 public:
  TSymbolBuilder(std::vector<TWalkSymbol>& Out, float NormalTranslateStep)
      : FOut(Out), L(std::min(3.0f * NormalTranslateStep, 1.0f)), R(L / 2) {}

  void Sphere(const TPt3D& At, double Radius, const std::array<float, 3>& Colour) {
    TWalkSymbol S;
    S.At = ToGLOrder(At);
    S.Radius = Radius;
    S.Colour = Colour;
    S.LineWidth = FLineWidth;
    FOut.push_back(std::move(S));
  }
  // Ends are taken in pairs, one segment each, as offsets from At; an empty At makes them plain
  // positions.
  void Lines(const TPt3D& At, std::vector<TPt3D> Ends, const std::array<float, 3>& Colour) {
    TWalkSymbol S;
    S.Kind = TWalkSymbol::skLines;
    S.At = ToGLOrder(At);
    for (TPt3D& e : Ends) e = ToGLOrder(e);
    S.Points = std::move(Ends);
    S.Colour = Colour;
    S.LineWidth = FLineWidth;
    FOut.push_back(std::move(S));
  }
  // The drawing of a loudspeaker cabinet; False when it has nothing to draw.
  bool Loudspeaker(const TLSP_Drawing& D) {
    if (D.LSP_Faces.empty()) {
      for (const TLSP_Edge& E : D.LSP_Edges) Lines({}, {P(E.Pt1), P(E.Pt2)}, ChannelsOf(E.Color));
      return !D.LSP_Edges.empty();
    }
    for (const TLSP_Face& F : D.LSP_Faces) {
      TWalkSymbol S;
      S.Kind = TWalkSymbol::skFace;
      S.Colour = ChannelsOf(F.Color);
      S.LineWidth = FLineWidth;
      if (F.Pts.size() >= 3) {
        TSPt3D n;
        CrossProductS(TSPt3D(F.Pts[2].x - F.Pts[0].x, F.Pts[2].y - F.Pts[0].y, F.Pts[2].z - F.Pts[0].z),
                      TSPt3D(F.Pts[1].x - F.Pts[0].x, F.Pts[1].y - F.Pts[0].y, F.Pts[1].z - F.Pts[0].z), n);
        S.Normal = TSPt3D(n.y, n.z, n.x);
      }
      for (const TSPt3D& q : F.Pts) S.Points.push_back(GL(q));
      FOut.push_back(std::move(S));
    }
    if (!D.LSP_Edges.empty()) {
      FLineWidth = 2;
      for (const TLSP_Edge& E : D.LSP_FaceEdges) Lines({}, {P(E.Pt1), P(E.Pt2)}, ChannelsOf(E.Color));
      // Leaves the width at 1 whatever it was before, so a caller needing another width must set
      // it again.
      FLineWidth = 1;
    }
    return true;
  }

  std::vector<TWalkSymbol>& FOut;
  float FLineWidth = 5;
  // R is computed from L, so L must stay declared first.
  const float L, R;

 private:
  static TPt3D P(const TSPt3D& S) { return {S.x, S.y, S.z}; }
};

TPt3D Unit(TPt3D V) {
  NormalizeInPlace(V);
  return V;
}

}  // namespace

// A negative job number gives no symbols, 0 shows all sources, and a positive one only the sources
// active in that job. Receivers are shown in full for 0 and above, even without a source list.
std::vector<TWalkSymbol> BuildWalkSymbols(int32_t JobNoDisplayed, float NormalTranslateStep) {
  std::vector<TWalkSymbol> Out;
  if (JobNoDisplayed < 0) return Out;
  TSymbolBuilder B(Out, NormalTranslateStep);
  const std::array<float, 3> SourceC = SymbolColour(GUIColors.Source);
  if (ReceiverList != nullptr)
    for (int i = 0; i < ReceiverList->GetCount(); ++i)
      if (const TReceiverPositionObj* R = ReceiverList->Receiver(i))
        B.Sphere(R->GetDrawInfo().RelPosition, 0.3 * B.R, SymbolColour(GUIColors.Receiver));
  if (SourceList == nullptr) return Out;
  for (int i = 0; i < SourceList->GetCount(); ++i) {
    if (JobNoDisplayed > 0 && !SourceList->IsActive(JobNoDisplayed, i)) continue;
    B.FLineWidth = 5;
    TAbstractSourceObj* S = SourceList->Source(i);
    if (auto* Point = dynamic_cast<TPointSourceObj*>(S)) {
      const TPointSourceDrawInfo I = Point->GetDrawInfo();
      B.FLineWidth = 1;
      // A drawn cabinet replaces the line and sphere of a point source.
      if (B.Loudspeaker(I.LSP_Drawing)) continue;
      B.FLineWidth = 5;
      B.Lines(I.RelPosition, {{}, B.L * I.Orientation}, SourceC);
      B.Sphere(I.RelPosition, B.R, SourceC);
    } else if (auto* Array = dynamic_cast<TArraySourceObj*>(S)) {
      const TArraySourceDrawInfo& I = Array->GetDrawInfo();
      if (I.TransducerCoords.empty()) continue;
      // Here the cabinet replaces only the direction line; the transducers and the chain joining
      // them are still drawn.
      if (!B.Loudspeaker(I.LSP_Drawing)) {
        B.FLineWidth = 5;
        B.Lines(I.RelPosition, {{}, B.L * I.Orientation}, SourceC);
      }
      for (const TPt3D& T : I.TransducerCoords) B.Sphere(T, B.R / 4, SourceC);
      std::vector<TPt3D> Chain;
      // Three transducers give the pairs 0-1 and 1-2, a single one gives none. Writing k + 1 on
      // the left avoids the unsigned wrap of size() - 1.
      for (std::size_t k = 0; k + 1 < I.TransducerCoords.size(); ++k) {
        Chain.push_back(I.TransducerCoords[k]);
        Chain.push_back(I.TransducerCoords[k + 1]);
      }
      if (!Chain.empty()) B.Lines({}, std::move(Chain), SourceC);
    } else if (auto* Line = dynamic_cast<TLineSourceObj*>(S)) {
      const TLineSourceDrawInfo I = Line->GetDrawInfo();
      B.Lines({}, {I.RelPoint1, I.RelPoint2}, SourceC);
    } else if (auto* Surface = dynamic_cast<TSurfaceSourceObj*>(S)) {
      const TSurfaceSourceDrawInfo I = Surface->GetDrawInfo();
      if (I.SurfaceNumber == 0 || SurfaceStringHash == nullptr) continue;
      const int32_t w = SurfaceStringHash->GetTelvoNumber(I.SurfaceNumber);
      if (w < 0 || static_cast<std::size_t>(w) >= WallCount()) continue;
      std::vector<TPt3D> Outline, Ends;
      for (int32_t c : WallCornerNumbers[static_cast<std::size_t>(w)])
        if (c >= 0 && static_cast<std::size_t>(c) < Corners.size()) {
          const TSPt3D& q = Corners[static_cast<std::size_t>(c)];
          Outline.emplace_back(q.x, q.y, q.z);
        }
      if (Outline.empty()) continue;
      TPt3D M{};
      for (std::size_t k = 0; k < Outline.size(); ++k) {
        M = M + Outline[k];
        Ends.push_back(Outline[k]);
        // The modulo closes the outline: with four corners the last segment runs from corner 3 to
        // 0.
        Ends.push_back(Outline[(k + 1) % Outline.size()]);
      }
      // The mean of the corners, not the centre of area, so it shifts towards the side with more
      // corners.
      M = M / static_cast<double>(Outline.size());
      B.Lines({}, std::move(Ends), SourceC);
      B.Lines(M, {{}, B.L * Unit(I.SendVector)}, SourceC);
      B.Sphere(M, B.R, SourceC);
    }
    // Multi-surface sources are not drawn.
  }
  return Out;
}

}  // namespace telvo
