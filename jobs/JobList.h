#pragma once
// The job list of the assigned room (the global JobList of room/RoomModel.h): 1000 jobs, each
// naming its single-point receiver, the source its receivers look towards, whether multi-point
// and grid responses are wanted, and a description. Kept in the room's ".PcJ" file, rewritten
// after every change. The setters erase the result files that a change makes stale, asking the
// user first, and refuse the change when the user declines.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/BandArray.h"
#include "core/Stream.h"
#include "setup/FileKinds.h"
#include "sources/SourceFiles.h"
#include "sources/SourceLists.h"
#include "sources/Sourcedf.h"  // MaxJobs

namespace telvo {

// Closes the open grid definition windows, so that their changes reach the room's grid surfaces
// list before a job's grid is switched on; installed by the windows layer. Returns the one
// installed before.
using TGridDefinitionWindowsCloser = std::function<void()>;
TGridDefinitionWindowsCloser SetGridDefinitionWindowsCloser(TGridDefinitionWindowsCloser Closer);

struct TJobRec {
  std::string JobDescr = "No description";
  int32_t ReceiverTowards = 0;  // user number of a source; 0 none
  bool GridOn = false;
  bool MultiOn = false;
  int32_t PointReceiver = 0;  // user number of a receiver; 0 none
  double Dummy1 = 0;
  double Dummy2 = 0;

  bool operator==(const TJobRec&) const = default;
};

// The 76-byte job record of the older job list files.
#pragma pack(push, 1)
struct TOldJobRec {
  uint8_t DescrLength = 0;
  char Descr[63] = {};
  int32_t ReceiverTowards = 0;
  uint8_t GridOn = 0;
  uint8_t MultiOn = 0;
  uint8_t Padding[2] = {};
  int32_t PointReceiver = 0;
};
#pragma pack(pop)
static_assert(sizeof(TOldJobRec) == 76);
static_assert(offsetof(TOldJobRec, ReceiverTowards) == 64 && offsetof(TOldJobRec, GridOn) == 68 &&
              offsetof(TOldJobRec, MultiOn) == 69 && offsetof(TOldJobRec, PointReceiver) == 72);

// Jobs 1..1000.
using TJobArray = TIndexedArray<TJobRec, 1, MaxJobs>;

// The kinds of result files, all numbered by job.
extern const SetOfTFiles PointResultKinds;
extern const SetOfTFiles MultiResultKinds;
extern const SetOfTFiles GridResultKinds;
extern const SetOfTFiles JobResultKinds;

// The tag of the older job list files (76-byte records), bytes in file order.
extern const std::array<uint8_t, 16> OldJobListFormatTag;

// Where a job list file that cannot be read is kept, so that the user's jobs are not lost.
std::string BrokenJobListFileName();

// The job list file: the current layout (tag, Count, Count records, the three column flags).
// Count leaves out the trailing jobs that equal the default job.
void WriteJobList(TStream& F, const TJobArray& Jobs, bool GridColumnOff, bool MultiColumnOff,
                  bool SingleColumnOff);
// Reads any of the three layouts into Jobs (which the caller has set to default jobs) and the
// flags. Raises EReadError on a short file or a Count outside 0..1000.
void ReadJobList(TStream& F, TJobArray& Jobs, bool& GridColumnOff, bool& MultiColumnOff,
                 bool& SingleColumnOff);

class TJobListObject {
 public:
  // Reads the room's job list file, or makes and saves the default list when there is none.
  TJobListObject();
  // Hands the source list's eraser back.
  ~TJobListObject();
  TJobListObject(const TJobListObject&) = delete;
  TJobListObject& operator=(const TJobListObject&) = delete;

  TJobArray Jobs;

  void ReadFile();
  // Raises the file-system error when the file cannot be written.
  void SaveFile() const;
  // The default list in memory only.
  void SetDefaultJobFile();

  bool GridColumnOff() const { return FGridColumnOff; }
  bool MultiColumnOff() const { return FMultiColumnOff; }
  bool SingleColumnOff() const { return FSingleColumnOff; }
  void SetGridColumnOff(bool Value);
  void SetMultiColumnOff(bool Value);
  void SetSingleColumnOff(bool Value);

  std::string GetJobDescr(int32_t JobNo) const { return Jobs[JobNo].JobDescr; }
  bool SetJobDescr(int32_t JobNo, const std::string& Descr);
  int32_t GetReceiverTowardsNumb(int32_t JobNo) const { return Jobs[JobNo].ReceiverTowards; }
  std::string GetReceiverTowardsString(int32_t JobNo) const;
  bool SetReceiverTowardsNumb(int32_t JobNo, int32_t SourceNumber);
  bool GetGridOn(int32_t JobNo) const { return Jobs[JobNo].GridOn; }
  bool GetMultiOn(int32_t JobNo) const { return Jobs[JobNo].MultiOn; }
  bool SetGridOn(int32_t JobNo, bool OnOff);
  bool SetMultiOn(int32_t JobNo, bool OnOff);
  int32_t GetPointReceiverNumb(int32_t JobNo) const { return Jobs[JobNo].PointReceiver; }
  std::string GetPointReceiverString(int32_t JobNo) const;
  bool SetPointReceiver(int32_t JobNo, int32_t PointReceiverNo);
  void ResetJob(int32_t JobNo);
  // A source was deleted: every job looking towards it looks nowhere (which may ask per job).
  void InvalidateSource(int32_t UserNumber);
  // Before a receiver is saved (ErasingIt False) or deleted: asks before erasing the point
  // results of the jobs that use it and the multi-point results of every job. False: the
  // change must not be made.
  bool ConfirmOverWriteReceiver(int32_t ReceiverNo, bool ErasingIt);

  bool ErasePointFiles(int32_t JobNo, const SetOfTFiles& FilesToErase, bool PromtForAccept);
  bool EraseJobFiles(int32_t JobNo);

 private:
  bool FGridColumnOff = false;
  bool FMultiColumnOff = false;
  bool FSingleColumnOff = false;
  TJobFilesEraser FPreviousEraser;
  TJobReceiverTowards FPreviousReceiverTowards;
};

// Asks before erasing job JobNo's existing files of Kinds (Question ends the text); True when
// there was nothing to erase or the user agreed and the files are gone.
bool ConfirmEraseJobFiles(int32_t JobNo, const SetOfTFiles& Kinds, const std::string& Question);

}  // namespace telvo
