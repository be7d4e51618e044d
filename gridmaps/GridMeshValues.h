#pragma once
// The values the interpolated grid map paints with: one value per mesh vertex, parameter and
// band (a receiver vertex shows its receiver, an extra vertex the one receiver it takes values
// from), and per parameter and band how each element is painted when some receivers have no
// value there (deactivated receivers): their vertices take the value of the nearest vertex that
// has one, an element left with one receiver is painted in its colour, an element or grid square
// with none is not painted, and the deactivated receivers' squares become holes.
//
// Parameters are numbered as in the map: the frequency parameters first (bands 1..8), then the
// cross parameters (band slot 1 only).

#include <cstdint>
#include <functional>
#include <vector>

#include "core/Records.h"
#include "gridmaps/MeshTables.h"
#include "parameters/ParameterDerivation.h"

namespace telvo {

class TMESHARRAYS {
 public:
  // Paint modes copied from ElemToSimplex for every parameter and band, no deactivated receiver.
  void Init(int32_t FreqParams, int32_t CrossParams, int32_t Elements, int32_t Receivers,
            const std::vector<TElemSimplex>& ElemToSimplex);
  void Free() { *this = TMESHARRAYS(); }

  bool isDeactivatedReceiver(int32_t r, int32_t p, int32_t Band) const;
  void SetDeactivatedReceiver(int32_t r, int32_t p, int32_t Band, bool Value);
  TElemSimplex ElemToSimplex(int32_t e, int32_t p, int32_t Band) const;
  void SetElemToSimplex(int32_t e, int32_t p, int32_t Band, TElemSimplex Value);
  const TIntList& ElemToDeactiveReceivers(int32_t e, int32_t p, int32_t Band) const;
  TIntList& ElemToDeactiveReceivers(int32_t e, int32_t p, int32_t Band);

  int32_t Params() const { return FFreq + FCross; }
  int32_t Elements() const { return FElements; }
  int32_t Receivers() const { return FReceivers; }
  // The band slots a parameter uses: 1..8 for a frequency parameter, 1 for a cross parameter.
  int32_t LastBand(int32_t p) const { return p < FFreq ? 8 : 1; }

 private:
  std::size_t Slot(int32_t p, int32_t Band) const;
  int32_t FFreq = 0, FCross = 0, FElements = 0, FReceivers = 0;
  std::vector<uint8_t> FDeactivated;                  // [r][slot]
  std::vector<std::vector<TElemSimplex>> FSimplex;    // [slot][e]
  std::vector<TIntList> FDeactive;                    // [e][slot]
};

// Values per vertex, parameter and band.
class TNodalValues {
 public:
  void Init(int32_t Vertices, int32_t FreqParams, int32_t CrossParams);
  float Get(int32_t v, int32_t p, int32_t Band) const { return FValues[Index(v, p, Band)]; }
  void Set(int32_t v, int32_t p, int32_t Band, float Value) { FValues[Index(v, p, Band)] = Value; }
  int32_t Vertices() const { return FVertices; }

 private:
  std::size_t Index(int32_t v, int32_t p, int32_t Band) const;
  int32_t FVertices = 0, FSlots = 0, FFreq = 0;
  std::vector<float> FValues;
};

// A receiver's stored value (negative infinity: none).
using TReceiverValue = std::function<float(int32_t r, int32_t p, int32_t Band)>;

// The receiver whose value vertex v shows: v itself for a receiver, else the first receiver of
// its TakeNodalValuesFrom entry; -1 when it has none.
int32_t SourceReceiverOfVertex(const TReducedMESHTABLES& Mesh, int32_t Receivers, int32_t v);

// Receiver vertices take their receiver's values, extra vertices those of their one receiver;
// other extra vertices keep 0.
void FillNodalResults(const TReducedMESHTABLES& Mesh, int32_t Receivers, int32_t FreqParams,
                      int32_t CrossParams, const TReceiverValue& Value, TNodalValues& Nodes);

// Marks the receivers without a value, then decides per parameter, band and grid square how its
// elements are painted and moves values onto the vertices of deactivated receivers. ViewPoints
// are the vertices in view coordinates (the nearest vertex is looked for there).
void PostProcessDeactivatedReceivers(const TReducedMESHTABLES& Mesh,
                                     const TTablesForDeactivatedReceiversPostProcess& Tables,
                                     int32_t Receivers, int32_t FreqParams, int32_t CrossParams,
                                     const TReceiverValue& Value,
                                     const std::vector<TSPt3D>& ViewPoints, TNodalValues& Nodes,
                                     TMESHARRAYS& Arrays);

// Without a mesh: only which receivers have no value (the receivers map leaves them out).
void MarkDeactivatedReceivers(int32_t Receivers, int32_t FreqParams, int32_t CrossParams,
                              const TReceiverValue& Value, TMESHARRAYS& Arrays);

}  // namespace telvo
