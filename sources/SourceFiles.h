#pragma once
// The calculation and result files of the room that the source list counts, erases, copies and
// backs up (TSourceList, sources/SourceLists.h). Most are numbered by a source's user number or
// a job number, and only the source list knows which sources exist and which jobs concern them.
//
// What these operations need from above the source model comes through hooks that the windows,
// the job list and the auralisation lists install while they exist; without them nothing is
// released or closed, no job's receivers look towards a source and no job has wave results.

#include <chrono>
#include <cstdint>
#include <functional>

#include "setup/FileKinds.h"

namespace telvo {

// The kinds by what the operations do with them. Room files are numbered 0, the history slots
// 1..10 and the measurements 1..1000; per-source files by the sources' user numbers; job
// results by job 1..1000. No class holds Bak, MSourceActive and QRvBackUp.
extern const SetOfTFiles TelvoRoomFileKinds;
extern const SetOfTFiles SourceCalcFileKindsCounted;    // counted as calculation files
extern const SetOfTFiles SourceResultFileKindsCounted;  // counted as result files
extern const SetOfTFiles SourceFileKindsErased;         // erased and copied
extern const SetOfTFiles JobResultFileKindsErased;
extern const SetOfTFiles AuralisationResultKinds;

// What the windows do for the housekeeping; the shell installs these.
struct TSourceFileWindowHooks {
  // Every open child window lets go of the files it holds (before counting or erasing).
  std::function<void()> ReleaseFiles;
  // The source-to-source matrix window closes: its file was erased.
  std::function<void()> CloseMatrixWindow;
  // The job window reads its files again (after an erase the user agreed to).
  std::function<void()> UpdateJobForm;
  // Every open window that shows sources or receivers redraws them: the lists or a job's
  // aiming changed (NotifySourcesChanged, sources/SourceLists.h).
  std::function<void()> SourcesChanged;
};
// Installs Hooks and returns the ones installed before.
TSourceFileWindowHooks SetSourceFileWindowHooks(TSourceFileWindowHooks Hooks);
// The open job windows read their files again, through the installed hook.
void RefreshJobForms();

// The job list's answer to which source a job's receivers look towards (a user number, 0 for
// none). Installs Query (an empty function: none) and returns the previous one.
using TJobReceiverTowards = std::function<int32_t(int32_t JobNo)>;
TJobReceiverTowards SetJobReceiverTowards(TJobReceiverTowards Query);

// The auralisation lists' wave results of Kinds built on a job: how many and how large, and
// erasing them (False as soon as one would not go). The auralisation lists install these while
// they exist; without them no job has wave results.
struct TJobWaveResultHooks {
  std::function<void(int32_t JobNo, const SetOfTFiles& Kinds, int64_t& NumbWavFiles,
                     int64_t& NumbWavBytes)>
      Count;
  std::function<bool(int32_t JobNo, const SetOfTFiles& Kinds)> Erase;
};
TJobWaveResultHooks SetJobWaveResultHooks(TJobWaveResultHooks Hooks);
// The cleaning of the auralisation lists after jobs lost their receivers, installed by the
// lists while they exist. Installs Cleaner (empty: none) and returns the previous one.
std::function<void()> SetAuralisationListsCleaner(std::function<void()> Cleaner);
// Through the installed hooks: the counts start from 0 and stay there without hooks; the erase
// is True without hooks; the cleaning does nothing without them.
void CountJobWaveResults(int32_t JobNo, int64_t& NumbWavFiles, int64_t& NumbWavBytes);
bool EraseJobWaveResults(int32_t JobNo);
void CleanAuralisationLists();

// How long the erase waits for an erased file to disappear before it gives up and says so.
// Returns the previous limit.
std::chrono::milliseconds SetFileEraseWaitLimit(std::chrono::milliseconds Limit);

}  // namespace telvo
