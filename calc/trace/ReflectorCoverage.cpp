/*
 * Traces the rays of one source, keeps those that strike a listed reflector first, and stores
 * their points in a binary file that the two readers load again. Calculate drives a three-stage
 * pipeline: a serial stage hands out numbered blocks in reusable slots, TraceBlock fills the slots
 * in parallel, and a serial in-order stage judges the lost rays and appends the records. A slot
 * belongs to one stage at a time, so only the list of free slots needs a lock. The output takes
 * its final name only after it has been closed without error.
 */
#include "calc/trace/ReflectorCoverage.h"

#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "calc/trace/RayTracer.h"
#include "core/Random.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SendObj.h"
#include "sources/SourceLists.h"

namespace telvo {

// Header words and records go to and from disk as raw memory without byte swapping, so a
// big-endian build has to stop here.
static_assert(std::endian::native == std::endian::little, "the coverage file is little-endian");

namespace {
// A segment shorter than this counts as no hit (the ray has left the room).
constexpr double ShortestCoverageSegment = 1e-5;

// Appends one record as raw bytes. Coordinates narrow to single precision only here; the trace
// itself goes on with doubles.
void PutHit(std::vector<uint8_t>& Out, const TPt3D& P, int32_t Reflector) {
  TReflectedHitData R;
  R.Pt = TSPt3D(P);
  R.ReflectorNum = Reflector;
  const std::size_t At = Out.size();
  Out.resize(At + sizeof R);
  std::memcpy(Out.data() + At, &R, sizeof R);
}
}  // namespace

std::string ReflCoverageFileName(int32_t UserNo) { return RoomFileNameOfKind(TFiles::Ill, UserNo); }

// Rays and Order keep their old values when the result is false.
bool ReadReflCoverageHeader(const std::string& FileName, int32_t& Rays, int32_t& Order) {
  std::ifstream In(FileName, std::ios::binary);
  int32_t H[2];
  if (!In.read(reinterpret_cast<char*>(H), sizeof H)) return false;
  Rays = H[0];
  Order = H[1];
  return true;
}

// File is emptied first. After a failed record read or a non-finite point the records are dropped,
// but Rays and Order still hold the header's values.
bool ReadReflCoverageFile(const std::string& FileName, TReflCoverageFile& File,
                          std::string& Error) {
  File = {};
  std::ifstream In(FileName, std::ios::binary | std::ios::ate);
  if (!In) {
    Error = "Cannot open " + FileName;
    return false;
  }
  const std::streamoff Size = In.tellg();
  In.seekg(0);
  int32_t H[2];
  if (Size < ReflCoverageHeaderSize || !In.read(reinterpret_cast<char*>(H), sizeof H)) {
    Error = FileName + " is shorter than its header.";
    return false;
  }
  File.Rays = H[0];
  File.Order = H[1];
  // Integer division drops a trailing part record: 50 bytes give (50 - 8) / 16 = 2 records, and
  // the last 10 bytes are ignored.
  const auto n = static_cast<std::size_t>((Size - ReflCoverageHeaderSize) / ReflCoverageRecordSize);
  File.Records.resize(n);
  // A file with a header and no records is valid, so nothing is read for n = 0.
  if (n > 0 && !In.read(reinterpret_cast<char*>(File.Records.data()),
                        static_cast<std::streamsize>(n * sizeof(TReflectedHitData)))) {
    Error = "Cannot read " + FileName;
    File.Records.clear();
    return false;
  }
  // The points are drawn on the reflectors: a damaged one that is no number is refused.
  for (const TReflectedHitData& R : File.Records)
    if (!std::isfinite(R.Pt.x) || !std::isfinite(R.Pt.y) || !std::isfinite(R.Pt.z)) {
      Error = FileName + " holds a point that is not a finite number.";
      File.Records.clear();
      return false;
    }
  return true;
}

// One block in work: rays First .. First + Count - 1 with the slot's own emitter and reflection
// object; its records and, per ray, whether it was lost.
struct TReflCoverageObj::TSlot {
  // SeekRay moves the emitter to a ray, so blocks traced at the same time cannot share one.
  std::unique_ptr<TAbstractSendObj> Emitter;
  int32_t First = 0, Count = 0;
  // Rays the emitter delivered; below Count when the block was cancelled or the emitter ran out.
  int32_t Started = 0;
  std::vector<uint8_t> Records;
  std::vector<int32_t> LostRays;  // ray numbers (from 0) that left the room, in order
};

TReflCoverageObj::TReflCoverageObj(std::shared_ptr<const TTraceRoom> ARoom, int32_t ASourceNo,
                                   std::vector<int32_t> AReflectorWalls, int32_t AMaxOrder,
                                   int32_t ARaysRequested)
    : SourceNo(ASourceNo),
      MaxOrder(AMaxOrder),
      RaysRequested(ARaysRequested),
      FRoom(std::move(ARoom)),
      FReflectorWalls(std::move(AReflectorWalls)) {
  if (SourceList != nullptr) UserSourceNumber = SourceList->GetUserNo(ASourceNo);
  FReflectorOfWall.assign(static_cast<std::size_t>(FRoom->Geometry.WallCount()), -1);
  // The first entry of a wall listed twice wins, as a search of the list would find it.
  for (std::size_t i = FReflectorWalls.size(); i-- > 0;) {
    // For the list {7, 3, 7}, wall 7 first gets index 2 and then 0. Numbers outside the room's
    // walls are skipped without shifting the other indexes.
    const int32_t W = FReflectorWalls[i];
    if (W >= 0 && W < static_cast<int32_t>(FReflectorOfWall.size()))
      FReflectorOfWall[static_cast<std::size_t>(W)] = static_cast<int32_t>(i);
  }
}

TReflCoverageObj::~TReflCoverageObj() = default;

int32_t TReflCoverageObj::ReflectorIndex(int32_t Wall) const {
  if (Wall < 0 || Wall >= static_cast<int32_t>(FReflectorOfWall.size())) return -1;
  return FReflectorOfWall[static_cast<std::size_t>(Wall)];
}

// Runs on several threads at once: it changes nothing but its own slot, which may still hold an
// earlier block and is therefore cleared first.
void TReflCoverageObj::TraceBlock(TSlot& Slot, const std::atomic<bool>& Cancel) const {
  Slot.Records.clear();
  Slot.LostRays.clear();
  Slot.Started = 0;
  const TRayGeometry& G = FRoom->Geometry;
  const auto Key = static_cast<uint32_t>(UserSourceNumber);
  for (int32_t i = 0; i < Slot.Count; ++i) {
    // Polled between rays, so a cancelled block still holds whole groups only.
    if (Cancel.load(std::memory_order_relaxed)) return;
    const int32_t Ray = Slot.First + i;
    // The seed depends on the source's user number and the ray number, not on block or thread,
    // which keeps the result independent of scheduling.
    Slot.Emitter->SeekRay(Ray, RayStreamSeed(TAbstractSendObj::ClassSeed, Key, 0,
                                              static_cast<uint32_t>(Ray)));
    TPt3D Start, Dir, Normal;
    bool Diffuse = false;
    int32_t Origin = -1;
    if (!Slot.Emitter->GetNext(Start, Dir, Normal, Diffuse, Origin)) return;
    ++Slot.Started;
    TDoubleReflPath Strike;
    double Dist = 0;
    const bool Hit = G.FindNextWallHit(-1, Start, Dir, Strike, Dist);
    // A miss, a too short segment and a wall that is no reflector all give -1. Such a ray counts
    // as started but not as lost, and writes no records.
    const int32_t k = Hit && Dist >= ShortestCoverageSegment ? ReflectorIndex(Strike.EndSurface) : -1;
    if (k < 0) continue;
    PutHit(Slot.Records, Start, -1);
    PutHit(Slot.Records, Strike.EndPt, k);
    // The bound is inclusive: MaxOrder 2 gives up to three landing points, so at most five records
    // with the start and the reflector point.
    for (int32_t Order = 0; Order <= MaxOrder; ++Order) {
      const TPt3D N = G.Normal(Strike.EndSurface);
      const double d = DotProduct(Dir, N);
      // Mirrors Dir at the wall, given a unit normal: (0.6, 0, -0.8) with N = (0, 0, 1) has d =
      // -0.8 and becomes (0.6, 0, 0.8). N enters twice, so its sign does not matter.
      Dir = TPt3D(Dir.x - 2 * d * N.x, Dir.y - 2 * d * N.y, Dir.z - 2 * d * N.z);
      const TPt3D From = Strike.EndPt;
      const int32_t Wall = Strike.EndSurface;
      if (!G.FindNextWallHit(Wall, From, Dir, Strike, Dist) || Dist < ShortestCoverageSegment) {
        // At most one entry per ray, in ascending order; Append relies on both.
        Slot.LostRays.push_back(Ray);
        break;
      }
      // k remains the index of the reflector struck first, whatever wall the ray lands on later.
      PutHit(Slot.Records, Strike.EndPt, k);
    }
  }
}

TReflCoverageOutcome TReflCoverageObj::Calculate(
    const std::atomic<bool>& Cancel, const std::function<void(int32_t, int32_t)>& Progress) {
  TReflCoverageOutcome Out;
  const std::string FileName = ReflCoverageFileName(UserSourceNumber);
  const std::string TempName = FileName + ".tmp";
  std::ofstream File(TempName, std::ios::binary | std::ios::trunc);
  const int32_t Header[2] = {RaysRequested, MaxOrder};
  if (!File || !File.write(reinterpret_cast<const char*>(Header), sizeof Header)) {
    Out.Error = "Cannot write " + TempName;
    return Out;
  }
  const int32_t Rays = std::max(RaysRequested, 0);
  // Rounds up: 1000 rays make 4 blocks, the last with 232 rays. No rays make no blocks, and the
  // file then holds just its header.
  const int32_t Blocks = (Rays + RaysPerBlock - 1) / RaysPerBlock;
  const int Threads = std::max(tbb::this_task_arena::max_concurrency(), 1);
  std::vector<std::unique_ptr<TSlot>> Slots;
  for (int i = 0; i < 2 * Threads; ++i) {
    auto S = std::make_unique<TSlot>();
    if (SourceList != nullptr) S->Emitter = SourceList->CreateSendDirObj(SourceNo, Rays);
    if (S->Emitter == nullptr) {
      Out.Error = "Source number " + std::to_string(UserSourceNumber) +
                  " sends no rays, canceling calculations.";
      File.close();
      std::remove(TempName.c_str());
      return Out;
    }
    Slots.push_back(std::move(S));
  }
  std::vector<TSlot*> Free;
  for (auto it = Slots.rbegin(); it != Slots.rend(); ++it) Free.push_back(it->get());
  std::mutex FreeLock;
  std::atomic<bool> Stop = false;  // the lost-ray rule or a write error
  bool Short = false;              // a block ended before its last ray
  // Needs no lock: only the serial first stage touches Next, as only the serial last stage touches
  // Short.
  int32_t Next = 0;
  const auto NextBlock = [&](tbb::flow_control& Flow) -> TSlot* {
    // Ends the supply only; blocks already under way still pass through the later stages.
    if (Next >= Blocks || Cancel.load() || Stop.load()) {
      Flow.stop();
      return nullptr;
    }
    TSlot* S;
    {
      const std::lock_guard<std::mutex> Lock(FreeLock);
      // Cannot be empty: the pipeline admits no more blocks at a time than there are slots, and
      // Append returns each slot.
      S = Free.back();
      Free.pop_back();
    }
    S->First = Next * RaysPerBlock;
    S->Count = std::min(RaysPerBlock, Rays - S->First);
    ++Next;
    return S;
  };
  const auto Trace = [&](TSlot* S) {
    // A skipped slot keeps the records of its previous block, but Append does not read them once
    // Stop is set.
    if (!Stop.load()) TraceBlock(*S, Cancel);
    return S;
  };
  // In ray order: the lost-ray rule is judged ray by ray, then the block goes to the file.
  const auto Append = [&](TSlot* S) {
    // Nothing is appended after a block that ended early, so later rays cannot follow a gap.
    if (!Stop.load() && !Cancel.load() && !Short) {
      std::size_t Lost = 0;
      for (int32_t i = 0; i < S->Started; ++i) {
        const int32_t Ray = S->First + i;
        ++Out.RaysTaken;
        if (Lost < S->LostRays.size() && S->LostRays[Lost] == Ray) {
          ++Lost;
          ++Out.LostRays;
          // With 101 lost rays, 1009 taken stop the run (101 > 100.9) while 1010 do not. Rays that
          // missed the reflectors count as taken too.
          if (Out.LostRays > LostRaysJudgedAbove && Out.LostRays > 0.1 * Out.RaysTaken) {
            Out.Error = "More than 10 % of rays - calculating reflector coverage for source: " +
                        std::to_string(UserSourceNumber) + "\r\n" + ", canceling calculations.";
            Stop = true;
            break;
          }
        }
      }
      if (!Stop.load()) {
        const auto Bytes = static_cast<std::streamsize>(S->Records.size());
        if (!File.write(reinterpret_cast<const char*>(S->Records.data()), Bytes)) {
          Out.Error = "Cannot write " + TempName;
          Stop = true;
        } else {
          Out.Records += Bytes / ReflCoverageRecordSize;
        }
        if (S->Started < S->Count) Short = true;
        if (Progress) Progress(S->First + S->Started, Rays);
      }
    }
    // Also done for blocks that were not written, or the first stage would run out of slots.
    const std::lock_guard<std::mutex> Lock(FreeLock);
    Free.push_back(S);
  };
  tbb::parallel_pipeline(
      Slots.size(), tbb::make_filter<void, TSlot*>(tbb::filter_mode::serial_in_order, NextBlock) &
                        tbb::make_filter<TSlot*, TSlot*>(tbb::filter_mode::parallel, Trace) &
                        tbb::make_filter<TSlot*, void>(tbb::filter_mode::serial_in_order, Append));
  // Closing flushes the buffer, so a write error may show only now; hence the fail() test below.
  File.close();
  // An error takes precedence over a cancel. A cancel that arrives after the last block still
  // discards the file.
  Out.Cancelled = Cancel.load() && Out.Error.empty();
  if (Out.Cancelled || !Out.Error.empty() || File.fail()) {
    if (Out.Error.empty() && !Out.Cancelled) Out.Error = "Cannot write " + TempName;
    std::remove(TempName.c_str());
    return Out;
  }
  std::error_code Ec;
  // Replaces an earlier coverage file of the same name, which has stayed untouched until now.
  std::filesystem::rename(TempName, FileName, Ec);
  if (Ec) {
    Out.Error = "Cannot write " + FileName + ": " + Ec.message();
    std::remove(TempName.c_str());
    return Out;
  }
  Out.Written = true;
  return Out;
}

}  // namespace telvo
