#pragma once
// The calculation trace of one source: its image-source tree first (point sources), then every ray
// of every band group written to the source's ray-strike file, the share of lost rays and the disk
// judged, and the source's trace statistics stored in the source list.
//
// The rays run on all threads of the caller's task arena: the source's rays are split into blocks
// of a fixed number of rays; any thread traces a block into a buffer of its own, with the ray's
// own random streams; the blocks are appended to the file in ray order. So the file is the same
// byte for byte whatever the number of threads. The file is written under a temporary name and
// takes its own name only when the source has succeeded: a cancelled or failed source leaves
// neither its ray-strike file nor its image-source file.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "calc/trace/RayTracer.h"
#include "core/Records.h"

namespace telvo {

// Guards TSourceList::SetTraceResult, the one thing the tracing tasks share.
extern std::mutex TraceResultLock;

// Rays finished since the previous report and the lost ones among them.
using TRaysTracedEvent = std::function<void(int32_t LostRays, int32_t Rays)>;

class TFileStream;

class TCompleteTraceRaysObj {
 public:
  // Rays per block: a block is traced by one thread and appended to the file in one piece.
  static constexpr int32_t RaysPerBlock = 64;

  // Reads what the trace needs of the source at RunningSource in the source list (its user
  // number, kind, position, delay and its emitters) on the calling thread, so that the trace
  // itself reads no global. Slots blocks may be in work at a time.
  TCompleteTraceRaysObj(std::shared_ptr<const TTraceRoom> ARoom, int32_t RunningSource,
                        int32_t Slots);
  ~TCompleteTraceRaysObj();
  TCompleteTraceRaysObj(const TCompleteTraceRaysObj&) = delete;
  TCompleteTraceRaysObj& operator=(const TCompleteTraceRaysObj&) = delete;

  // Builds (or reads) a point source's image-source tree and creates the ray-strike file under its
  // temporary name. Cancel, once set, stops the tree.
  void StartTraceOneSource(const std::atomic<bool>& Cancel);
  // Every ray of every band group, group after group. Returns when all rays are written, the disk
  // failed or Cancel was set (the rays in work are finished first). Progress gets every written
  // block.
  void TraceRays(const std::atomic<bool>& Cancel, const TRaysTracedEvent& Progress);
  // Closes the file and judges the trace. True when it succeeded: the file takes its name and the
  // source list gets the statistics. Otherwise (Quit, a disk failure, too many lost rays) the
  // source's files are erased and ErrorString says why (empty when only Quit was set).
  bool StopTraceOneSource(bool Quit);
  // Erases the source's ray-strike and image-source files (the temporary one included).
  void CancelOperation();

  // Records written so far (any thread may read it).
  std::atomic<int64_t> TotalDataReady{0};
  float MaxLostRayFraction = 0.1f;
  int32_t HisFileNo = 0;  // the source's user number
  int32_t SourceNo = 0;   // item index
  bool DiskOk = true;
  std::string ErrorString;

  // The trace's statistics: rays started in the last band group, lost rays of all groups, reported
  // flights and the summed path length of the finished rays; wall searches made.
  int32_t RayNumber = 0;
  int32_t LostRaysThisSource = 0;
  int32_t FligthsThisSource = 0;
  double PathThisSource = 0;
  int64_t Segments = 0;

 private:
  struct TSlot;
  void TraceBlock(TSlot& Slot, const std::atomic<bool>& Cancel) const;
  void AppendBlock(const TSlot& Slot, const TRaysTracedEvent& Progress);

  std::shared_ptr<const TTraceRoom> FRoom;
  double FMaxPathLength = 0;
  bool FPointSource = false;
  TPt3D FPosition;
  float FDelay = 0;  // s
  std::unique_ptr<TAbstractSendObj> FTreeEmitter;
  std::vector<std::unique_ptr<TSlot>> FSlots;
  std::unique_ptr<TFileStream> FFile;
  std::string FFileName, FTempName;
  bool FStartFailed = false;  // no emitter, or the image-source tree failed: ErrorString says so
  std::atomic<bool> FDiskOk{true};
};

}  // namespace telvo
