/*
 * Supplies the values the mesh is painted with, for each parameter and band, and adapts elements
 * whose receivers have no result. FillNodalResults gives every vertex the value of its receiver;
 * PostProcessDeactivatedReceivers then marks the receivers without a value, replaces what their
 * vertices show and sets how each affected element is painted. The fill has to come first, because
 * it resets the nodal values that the second step corrects. TMESHARRAYS and TNodalValues keep
 * their data in flat arrays, addressed by item and by a slot for parameter and band.
 */
#include "gridmaps/GridMeshValues.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace telvo {

namespace {
// The result of a receiver that has no value. It equals itself, so a plain comparison finds it.
constexpr float NoValue = -std::numeric_limits<float>::infinity();
}  // namespace

// A frequency parameter takes eight slots, one per band, and the cross parameters follow with one
// each. With three frequency parameters, parameter 1 in band 5 is slot 12 and cross parameter 4 is
// slot 25.
std::size_t TMESHARRAYS::Slot(int32_t p, int32_t Band) const {
  if (p < 0 || p >= Params() || Band < 1 || Band > LastBand(p))
    throw std::out_of_range("Mesh arrays: no parameter " + std::to_string(p) + " band " +
                            std::to_string(Band));
  return p < FFreq ? static_cast<std::size_t>(p * 8 + Band - 1)
                   : static_cast<std::size_t>(FFreq * 8 + (p - FFreq));
}

void TMESHARRAYS::Init(int32_t FreqParams, int32_t CrossParams, int32_t Elements,
                       int32_t Receivers, const std::vector<TElemSimplex>& ElemToSimplex) {
  FFreq = std::max(0, FreqParams);
  FCross = std::max(0, CrossParams);
  FElements = std::max(0, Elements);
  FReceivers = std::max(0, Receivers);
  const auto Slots = static_cast<std::size_t>(FFreq * 8 + FCross);
  // Elements without an entry in ElemToSimplex are painted as Polygon, and surplus entries are
  // ignored.
  std::vector<TElemSimplex> Modes(static_cast<std::size_t>(FElements), TElemSimplex::Polygon);
  for (std::size_t e = 0; e < Modes.size() && e < ElemToSimplex.size(); ++e)
    Modes[e] = ElemToSimplex[e];
  // Every slot gets its own copy of the modes, so changing an element for one band leaves the
  // others as they are.
  FSimplex.assign(Slots, Modes);
  FDeactivated.assign(static_cast<std::size_t>(FReceivers) * Slots, 0);
  FDeactive.assign(static_cast<std::size_t>(FElements) * Slots, {});
}

bool TMESHARRAYS::isDeactivatedReceiver(int32_t r, int32_t p, int32_t Band) const {
  // An unknown receiver, such as the -1 of a vertex without a source, counts as not deactivated; a
  // wrong parameter or band still raises.
  if (r < 0 || r >= FReceivers) return false;
  return FDeactivated[static_cast<std::size_t>(r) * static_cast<std::size_t>(FFreq * 8 + FCross) +
                      Slot(p, Band)] != 0;
}

void TMESHARRAYS::SetDeactivatedReceiver(int32_t r, int32_t p, int32_t Band, bool Value) {
  // Unlike the query, this raises for a receiver outside the range.
  FDeactivated.at(static_cast<std::size_t>(r) * static_cast<std::size_t>(FFreq * 8 + FCross) +
                  Slot(p, Band)) = Value ? 1 : 0;
}

TElemSimplex TMESHARRAYS::ElemToSimplex(int32_t e, int32_t p, int32_t Band) const {
  return FSimplex[Slot(p, Band)].at(static_cast<std::size_t>(e));
}

void TMESHARRAYS::SetElemToSimplex(int32_t e, int32_t p, int32_t Band, TElemSimplex Value) {
  FSimplex[Slot(p, Band)].at(static_cast<std::size_t>(e)) = Value;
}

const TIntList& TMESHARRAYS::ElemToDeactiveReceivers(int32_t e, int32_t p, int32_t Band) const {
  return FDeactive.at(static_cast<std::size_t>(e) * static_cast<std::size_t>(FFreq * 8 + FCross) +
                      Slot(p, Band));
}

TIntList& TMESHARRAYS::ElemToDeactiveReceivers(int32_t e, int32_t p, int32_t Band) {
  // The reference stays valid until the next Init.
  return FDeactive.at(static_cast<std::size_t>(e) * static_cast<std::size_t>(FFreq * 8 + FCross) +
                      Slot(p, Band));
}

void TNodalValues::Init(int32_t Vertices, int32_t FreqParams, int32_t CrossParams) {
  FVertices = std::max(0, Vertices);
  FFreq = std::max(0, FreqParams);
  FSlots = FFreq * 8 + std::max(0, CrossParams);
  // A vertex that is never set shows 0.
  FValues.assign(static_cast<std::size_t>(FVertices) * static_cast<std::size_t>(FSlots), 0.0F);
}

std::size_t TNodalValues::Index(int32_t v, int32_t p, int32_t Band) const {
  const int32_t s = p < FFreq ? p * 8 + Band - 1 : FFreq * 8 + (p - FFreq);
  // The band needs its own check, because a wrong one can still land on a valid slot: parameter 0
  // in band 9 would give slot 8, which is parameter 1 in band 1. For a cross parameter the band
  // does not change the slot.
  if (v < 0 || v >= FVertices || s < 0 || s >= FSlots || Band < 1 || Band > 8)
    throw std::out_of_range("Nodal values: no vertex " + std::to_string(v));
  return static_cast<std::size_t>(v) * static_cast<std::size_t>(FSlots) +
         static_cast<std::size_t>(s);
}

// A receiver vertex is its own source, and an extra vertex takes the first receiver listed for it;
// -1 means that there is none.
int32_t SourceReceiverOfVertex(const TReducedMESHTABLES& Mesh, int32_t Receivers, int32_t v) {
  if (v < Receivers) return v;
  const auto k = static_cast<std::size_t>(v - Receivers);
  if (k >= Mesh.TakeNodalValuesFrom.size() || Mesh.TakeNodalValuesFrom[k].empty()) return -1;
  return Mesh.TakeNodalValuesFrom[k].front();
}

namespace {
// Two frequency parameters and one cross parameter give 17 calls: bands 1 to 8 for each of the
// first two, then band 1.
void ForEachSlot(int32_t FreqParams, int32_t CrossParams,
                 const std::function<void(int32_t, int32_t)>& F) {
  for (int32_t p = 0; p < FreqParams + CrossParams; ++p)
    for (int32_t b = 1; b <= (p < FreqParams ? 8 : 1); ++b) F(p, b);
}
}  // namespace

void FillNodalResults(const TReducedMESHTABLES& Mesh, int32_t Receivers, int32_t FreqParams,
                      int32_t CrossParams, const TReceiverValue& Value, TNodalValues& Nodes) {
  const auto N = static_cast<int32_t>(Mesh.pv.size());
  Nodes.Init(N, FreqParams, CrossParams);
  for (int32_t v = 0; v < N; ++v) {
    int32_t r = v;
    if (v >= Receivers) {
      const auto k = static_cast<std::size_t>(v - Receivers);
      // Only a vertex with exactly one listed receiver takes its value here; with none or several
      // it keeps the 0 from Init.
      r = k < Mesh.TakeNodalValuesFrom.size() && Mesh.TakeNodalValuesFrom[k].size() == 1
              ? Mesh.TakeNodalValuesFrom[k].front()
              : -1;
    }
    if (r < 0 || r >= Receivers) continue;
    ForEachSlot(FreqParams, CrossParams,
                [&](int32_t p, int32_t b) { Nodes.Set(v, p, b, Value(r, p, b)); });
  }
}

void MarkDeactivatedReceivers(int32_t Receivers, int32_t FreqParams, int32_t CrossParams,
                              const TReceiverValue& Value, TMESHARRAYS& Arrays) {
  for (int32_t r = 0; r < Receivers; ++r)
    ForEachSlot(FreqParams, CrossParams, [&](int32_t p, int32_t b) {
      // Decided slot by slot, so a receiver can be missing in one band and take part in the
      // others. Arrays must have been initialised with the same counts.
      Arrays.SetDeactivatedReceiver(r, p, b, Value(r, p, b) == NoValue);
    });
}

void PostProcessDeactivatedReceivers(const TReducedMESHTABLES& Mesh,
                                     const TTablesForDeactivatedReceiversPostProcess& Tables,
                                     int32_t Receivers, int32_t FreqParams, int32_t CrossParams,
                                     const TReceiverValue& Value,
                                     const std::vector<TSPt3D>& ViewPoints, TNodalValues& Nodes,
                                     TMESHARRAYS& Arrays) {
  // Init also restores the mesh's own paint modes, so elements changed by an earlier run start
  // afresh.
  Arrays.Init(FreqParams, CrossParams, Tables.ElementsNo, Receivers, Mesh.ElemToSimplex);
  MarkDeactivatedReceivers(Receivers, FreqParams, CrossParams, Value, Arrays);
  // The squared distance is enough to find the nearest vertex. ViewPoints is indexed by vertex
  // number and must cover the extra vertices too.
  const auto Dist2 = [&](int32_t a, int32_t b) {
    const TSPt3D& A = ViewPoints.at(static_cast<std::size_t>(a));
    const TSPt3D& B = ViewPoints.at(static_cast<std::size_t>(b));
    return (A.x - B.x) * (A.x - B.x) + (A.y - B.y) * (A.y - B.y) + (A.z - B.z) * (A.z - B.z);
  };
  ForEachSlot(FreqParams, CrossParams, [&](int32_t p, int32_t b) {
    for (std::size_t k = 0; k < Tables.InitialElementsToReceivers.size(); ++k) {
      TIntList D;
      for (const int32_t r : Tables.InitialElementsToReceivers[k])
        if (Arrays.isDeactivatedReceiver(r, p, b)) D.push_back(r);
      // With all its receivers present, the square keeps its modes and nodal values.
      if (D.empty()) continue;
      // A square without an entry gives an empty list. The conditional yields a temporary, which
      // the const reference keeps alive.
      const TIntList& Elements = k < Tables.InitialElementsToElements.size()
                                     ? Tables.InitialElementsToElements[k]
                                     : TIntList{};
      const bool AllOff = D.size() == Tables.InitialElementsToReceivers[k].size();
      const auto InD = [&](int32_t r) { return std::find(D.begin(), D.end(), r) != D.end(); };
      for (const int32_t q : Elements) {
        if (AllOff) {
          Arrays.SetElemToSimplex(q, p, b, TElemSimplex::DontPaint);
          continue;
        }
        const TIntList& Ring = Mesh.EToV.at(static_cast<std::size_t>(q));
        TIntList V, S;
        for (const int32_t v : Ring) {
          const int32_t s = SourceReceiverOfVertex(Mesh, Receivers, v);
          // Keeps the vertices whose value is still there. A source of -1 is never in D and is
          // kept as well; the test on From below stops it from being read as a receiver.
          if (!InD(s)) {
            V.push_back(v);
            S.push_back(s);
          }
        }
        if (V.empty()) {
          Arrays.SetElemToSimplex(q, p, b, TElemSimplex::DontPaint);
          continue;
        }
        // Ring {7, 120, 8, 121} with sources 7, 8, 8, 9 and receiver 8 off leaves V = {7, 121} and
        // S = {7, 9}, so two receivers remain and the element is still shaded. Were the last
        // source 7 too, S would be {7, 7}, and the whole element would take the one value of
        // receiver 7.
        const bool Several = std::any_of(S.begin(), S.end(), [&](int32_t s) { return s != S[0]; });
        for (const int32_t v : Ring) {
          const int32_t s = SourceReceiverOfVertex(Mesh, Receivers, v);
          int32_t From = -1;
          if (Several && InD(s)) {
            std::size_t m = 0;
            // The strict comparison lets the vertex that comes first in the ring win a tie.
            for (std::size_t i = 1; i < V.size(); ++i)
              if (Dist2(v, V[i]) < Dist2(v, V[m])) m = i;
            From = S[m];
          } else if (!Several && s != S[0]) {
            From = S[0];
          }
          // Reads the receiver's own result, not a nodal value, so vertices already replaced
          // cannot influence later ones.
          if (From >= 0) Nodes.Set(v, p, b, Value(From, p, b));
        }
        Arrays.SetElemToSimplex(q, p, b,
                                Several ? TElemSimplex::Polygon : TElemSimplex::PolygonInPlaneColor);
        TIntList& Off = Arrays.ElemToDeactiveReceivers(q, p, b);
        Off.insert(Off.end(), D.begin(), D.end());
      }
    }
    // Comes after the squares, so that DontPaint overrides a mode set above.
    if (Tables.AreElementsOutOfInitialElements)
      for (const int32_t e : Tables.ElementsOutOfInitialElementDomain)
        Arrays.SetElemToSimplex(e, p, b, TElemSimplex::DontPaint);
  });
}

}  // namespace telvo
