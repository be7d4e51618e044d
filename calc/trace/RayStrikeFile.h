#pragma once
// The ray-strike file of a source (room base name + ".RayHst" + the source's user number): every
// strike of every ray that the calculation traced, from which the receiver responses are later
// computed for any receiver. A plain sequence of 21-byte records, little-endian, without header
// or count; the rays of the first band group come first, then those of the second, and so on.
//
// Records of one ray, in order: the normal record (-1, the emitting element's normal), the start
// record (-1, the start point), one strike record per wall hit after which the ray goes on, the
// termination record (-2, the point where the ray stopped or, for a ray that left the model, its
// last point plus one metre along it), and the end record (-1, the origin). A ray whose next hit
// lies closer than 1e-5 m has no termination record.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo {

// One record as the file holds it.
#pragma pack(push, 1)
struct TReflPathRecord {
  int32_t EndSurface;
  float EndPt[3];
  uint8_t WasTransmitted;
  float CosIncidence;
};
#pragma pack(pop)
static_assert(sizeof(TReflPathRecord) == 21);
static_assert(offsetof(TReflPathRecord, EndPt) == 4 &&
              offsetof(TReflPathRecord, WasTransmitted) == 16 &&
              offsetof(TReflPathRecord, CosIncidence) == 17);

// One record in memory.
struct TReflPath {
  int32_t EndSurface = -1;     // wall (0-based); -1 normal, start and end records; -2 termination
  TSPt3D EndPt;                // the point; the emitting element's normal in the normal record
  uint8_t WasTransmitted = 0;  // 1: the ray passed the wall of the previous strike to get here
  float CosIncidence = 0;      // wall normal . incoming direction (negated when passing through)
};

inline constexpr std::size_t ReflPathSize = sizeof(TReflPathRecord);
// EndSurface of the records that are no strike.
inline constexpr int32_t RayMarkRecord = -1;
inline constexpr int32_t TerminationRecord = -2;

// A record into the file's 21 bytes, and back.
void PutReflPath(uint8_t* Out, const TReflPath& R);
TReflPath GetReflPath(const uint8_t* In);

// The ray-strike file of the source with user number UserNo.
std::string RayStrikeFileName(int32_t UserNo);

// The records of a ray-strike file in memory. False, with Error saying why, when the bytes are no
// whole number of records.
bool ParseRayStrikeRecords(const uint8_t* Bytes, std::size_t Size, std::vector<TReflPath>& Records,
                           std::string& Error);
// The same for a file; False with Error also when it cannot be read.
bool ReadRayStrikeFile(const std::string& FileName, std::vector<TReflPath>& Records,
                       std::string& Error);

// One ray of a ray-strike file: its records from the normal record to the end record.
struct TRayStrikeRay {
  std::size_t First = 0;  // index of the normal record
  std::size_t Count = 0;  // records, the end record included
};
// Splits Records into rays. False, with Error, when they do not form whole rays (a ray that does
// not begin with a normal and a start record or does not end with an end record).
bool SplitRayStrikeRays(const std::vector<TReflPath>& Records, std::vector<TRayStrikeRay>& Rays,
                        std::string& Error);

}  // namespace telvo
