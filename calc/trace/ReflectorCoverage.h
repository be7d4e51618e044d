#pragma once
// Reflector coverage: where the sound that one source sends onto the room's reflectors lands. The
// source's rays are shot; every ray whose first hit is a reflector is followed by mirror
// reflection for a number of further reflections and its points are written to the source's
// coverage file (".ReflCov" + the source's user number):
//
//   Int32 rays requested, Int32 maximum order - 1, then 16-byte records (x, y, z as Singles and
//   the reflector's index in the reflector list, -1 for a ray's start point), one group per ray:
//   start, point on the reflector, landing points; a group ends early when the ray leaves the room.
//
// The rays run in fixed-size blocks on all threads of the caller's task arena, each ray with its
// own random stream, and the blocks are appended in ray order, so the file is the same byte for
// byte whatever the number of threads. It is written under a temporary name and renamed when
// complete: a stopped or failed run leaves no file.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo {

class TTraceRoom;

#pragma pack(push, 1)
struct TReflectedHitData {
  TSPt3D Pt;
  int32_t ReflectorNum = -1;  // -1: the start point of a ray
};
#pragma pack(pop)
static_assert(sizeof(TReflectedHitData) == 16);

inline constexpr int32_t ReflCoverageHeaderSize = 8;
inline constexpr int32_t ReflCoverageRecordSize = 16;

// The coverage file of the source with user number UserNo in the assigned room.
std::string ReflCoverageFileName(int32_t UserNo);

// A coverage file read whole.
struct TReflCoverageFile {
  int32_t Rays = 0;
  int32_t Order = 0;  // the maximum order - 1
  std::vector<TReflectedHitData> Records;
};
// False (with a reason) when the file cannot be read or is shorter than its header; a trailing
// part record is ignored.
bool ReadReflCoverageFile(const std::string& FileName, TReflCoverageFile& File, std::string& Error);
// Only the two header words.
bool ReadReflCoverageHeader(const std::string& FileName, int32_t& Rays, int32_t& Order);

// What a coverage run ended with.
struct TReflCoverageOutcome {
  bool Written = false;    // the complete file is in place
  bool Cancelled = false;  // stopped by the caller
  std::string Error;       // the lost-ray message or a file error
  int32_t RaysTaken = 0;
  int32_t LostRays = 0;
  int64_t Records = 0;
};

class TReflCoverageObj {
 public:
  static constexpr int32_t RaysPerBlock = 256;
  // More lost rays than this, and more than a tenth of the rays taken, stop the calculation.
  static constexpr int32_t LostRaysJudgedAbove = 100;

  // For source ASourceNo (list index): ARaysRequested rays; every ray that hits a reflector first
  // (AReflectorWalls: internal wall numbers, in the reflector list's order) is followed for
  // AMaxOrder + 1 further reflections.
  TReflCoverageObj(std::shared_ptr<const TTraceRoom> ARoom, int32_t ASourceNo,
                   std::vector<int32_t> AReflectorWalls, int32_t AMaxOrder, int32_t ARaysRequested);
  ~TReflCoverageObj();
  TReflCoverageObj(const TReflCoverageObj&) = delete;
  TReflCoverageObj& operator=(const TReflCoverageObj&) = delete;

  // Runs the whole calculation and writes the file. Progress (rays done, rays requested) comes
  // from a worker thread after each appended block. Cancel is polled per ray.
  TReflCoverageOutcome Calculate(const std::atomic<bool>& Cancel,
                                 const std::function<void(int32_t, int32_t)>& Progress = {});

  int32_t SourceNo;
  int32_t UserSourceNumber = 0;
  int32_t MaxOrder;
  int32_t RaysRequested;

 private:
  struct TSlot;
  void TraceBlock(TSlot& Slot, const std::atomic<bool>& Cancel) const;
  int32_t ReflectorIndex(int32_t Wall) const;

  std::shared_ptr<const TTraceRoom> FRoom;
  std::vector<int32_t> FReflectorWalls;
  std::vector<int32_t> FReflectorOfWall;  // per wall: its index in the reflector list, or -1
};

}  // namespace telvo
