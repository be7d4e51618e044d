#pragma once
// The two lists of the assigned room, SourceList and ReceiverList (room/RoomModel.h): numbered
// items in ascending order of their user numbers, each list kept in one room file (".PcS",
// ".PcR") through the object stream. The source list also answers which sources take part in a
// job and how strong, late and far they are.
//
// JobNo in every source-list query: AllSourcesJob means every source, 1..1000 a job (the
// sources whose flag for it is set), 0 or less the single source at list index -JobNo.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "setup/FileKinds.h"
#include "sources/SourceKinds.h"
#include "sources/Sourcedf.h"

namespace telvo {

class TNumberedItemList : public TyqObjStringList {
 public:
  static constexpr const char* StaticClassName = "TNumberedItemList";
  // An empty list over a list of its own, owning its items.
  TNumberedItemList() : TyqObjStringList(nullptr, true) {}

  std::string ClassName() const override { return StaticClassName; }
  bool InheritsFromClassOf(const TyqStreamable& Other) const override;

  // The lowest free user number; always True.
  bool GetUserNumberToAdd(int32_t& Number) const;
  // Inserts the item (the list takes it) where the ascending order of numbers stays.
  void AddNumberedItem(const std::string& Description, std::unique_ptr<TNumberedItemObj> Item);
  int GetItemNo(int32_t ANumber) const;
  int32_t GetUserNo(int ItemNo) const;
  TNumberedItemObj* GetItemWithThisNumber(int32_t ANumber) const;
  TNumberedItemObj* Item(int ItemNo) const;
  std::string GetBasicDescriptionString(int IndexNo) const;
  std::string GetDescriptionString(int IndexNo) const;
  std::string GetDescriptionStringRelUserNo(int32_t UserNo) const;
  // Stores the text without leading and trailing blanks and control characters.
  void SetDescription(int ItemNo, const std::string& Description);

 protected:
  // Reads the list from the room file of Kind into this list; nothing when there is no file.
  // A damaged file raises the stream's error and leaves the list empty.
  void ReadListFile(TFiles Kind);
  // Writes the list to the room file of Kind through a temporary file, so that a failed write
  // leaves the old file whole. False when it could not be written.
  bool SaveListFile(TFiles Kind) const;
};

class TReceiverList : public TNumberedItemList {
 public:
  static constexpr const char* StaticClassName = "TReceiverList";
  TReceiverList() = default;
  // The room's receiver list, read from its file.
  static std::unique_ptr<TReceiverList> Create();

  std::string ClassName() const override { return StaticClassName; }
  bool InheritsFromClassOf(const TyqStreamable& Other) const override;

  void Read();
  // False when the room has no base name or the file could not be written.
  bool Save() const;

  TReceiverPositionObj* Receiver(int ItemNo) const;
  bool GetMultiReceiverIsActive(int ReceiverLayerNumber, int ReceiverItemNo) const;
  void SetMultiReceiverIsActive(int ReceiverLayerNumber, int ReceiverItemNo, bool IsActive);
  bool InsideRoom(int ReceiverItemNo) const;
  // Position is left as it is when the item is no receiver.
  void GetRelReceiverPosition(int ItemNumber, TPt3D& Position) const;
  std::string GetAbsPositionString(int ItemNumber) const;
};

// How the source list has a job's result files erased when a change of its sources makes them
// stale: the job list, which lives above the source lists, installs this while it exists. It
// erases the job's files of Kinds, asking first when Ask is set; False when the user says No.
using TJobFilesEraser = std::function<bool(int32_t JobNo, const SetOfTFiles& Kinds, bool Ask)>;
// Installs Eraser (an empty function: none); returns the previous one.
TJobFilesEraser SetJobFilesEraser(TJobFilesEraser Eraser);

// Stops the external player and lets every open window go of the files it holds (the window
// hooks of the file housekeeping): done before the room's calculation or result files are
// counted, erased or changed.
void ReleaseRoomFiles();
// The notice that the sources or receivers changed, through the window hook of the file
// housekeeping; sent after the change is in the lists (and saved), so that the windows see it.
void NotifySourcesChanged();

// When ConfirmOverwriteCalcAndResultFiles asks before erasing: never; when there are files to
// erase; on any change, even with nothing to erase.
enum class TconfOvrWriteFiles : uint8_t { confNever, confOnFileErase, confOnAnyChange };

class TSourceList : public TNumberedItemList {
 public:
  static constexpr const char* StaticClassName = "TSourceList";
  TSourceList() = default;
  // The room's source list, read from its file, with stale surface numbers repaired (not saved).
  static std::unique_ptr<TSourceList> Create();

  std::string ClassName() const override { return StaticClassName; }
  bool InheritsFromClassOf(const TyqStreamable& Other) const override;

  void Read();
  // False when the room has no base name (after saying so) or the file could not be written.
  bool Save() const;
  // Surface sources whose surface the room does not know get the room's first surface; the
  // multi-surface sources lose such surfaces (keeping at least the first surface).
  void RepairSurfaceReferences();
  // Every surface number becomes the wall's internal number + 1; then Save.
  void SubstituteNumbers();

  TAbstractSourceObj* Source(int SourceItemNo) const;

  bool IsActive(int32_t JobNo, int SourceItemNo) const;
  bool IsAPointSource(int SourceItemNo) const;
  bool IsAnActivePointSource(int32_t JobNo, int SourceItemNo) const;
  int FirstActiveSource(int32_t JobNo) const;
  int ActiveSourcesThisJob(int32_t JobNo) const;
  int ActivePointSourcesThisJob(int32_t JobNo) const;
  int PointSourcesThisJob() const;
  std::string ActiveSourcesThisJobString(int32_t JobNo) const;
  bool ThisIsTheOnlyActiveSource(int32_t JobNo, int SourceItemNo) const;
  bool OnlyActivePointSourceAndPosition(int32_t JobNo, TPt3D& Position, TFreqArr& Power) const;
  bool IsOnlyActivePointSourceSourceThisType(int32_t JobNo, TFreqArr& PowerThisSource,
                                             const std::string& SourceTypeStr) const;
  // The list is not saved by these two.
  void MakeThisOnlyActiveSource(int32_t JobNo, int SourceItemNo);
  void DeactivateAllSourcesForJobs(int32_t JobNo);
  void ToggleSourceONOFFThisJob(int SouNum, int32_t JobNo, bool DoAllSources);

  // Stores the results in the source and saves the list.
  void SetTraceResult(int SourceItemNo, int32_t NoRaysUsed, int32_t NoRaysLost,
                      int32_t NoFlightsProcessed, float AMeanFreePath);
  void TotalRaysInfo(int32_t& TotRaysUsed, int32_t& TotRaysLost, int64_t& TotFlightsProcessed,
                     int32_t& ActiveSources, float& MeanFreePath, int32_t JobNo) const;
  void SourcesAndRaysThisJob(int32_t JobNo, int32_t& Sources, int32_t& Rays) const;
  void CalcTraceRayNoAndJumpFactor(int SourceItemNo, int32_t& NRays, int32_t& JumpFactor) const;
  // The source's own thinning of the reverberant tail; all results 0 for an unknown index.
  void CalcResponseRevReflJumpFactor(int SourceItemNo, int32_t DesiredRevReflDens,
                                     int32_t& RaysUsed, double& RevReflIntensityFactor,
                                     int32_t& RevJump) const;
  bool ListOfSourcesToTraceForListOfJobs(const std::vector<int32_t>& ListOfJobs,
                                         std::vector<int32_t>& SourceItemsList) const;
  bool ListOfSourcesToTraceForAllJobs(int32_t JobNo, std::vector<int32_t>& SourceItemsList) const;
  bool AnyThingToTraceThisJob(int32_t JobNo) const;
  bool DirectivityAssignedAndInsideRoom(int32_t JobNo) const;
  // The active point sources of JobNo whose directivity file is missing or cannot be read, a
  // line each naming the source and the file; empty when all can be used.
  std::string DirectivityProblems(int32_t JobNo) const;
  // Opening a room: names the point sources whose directivity file exists but cannot be read
  // (those jobs do not run), and offers to erase the results of the jobs made with them, which
  // are out of date. Nothing is said when every file reads.
  void RefuseUnusableDirectivityFiles() const;

  void GetMinMaxSpectrumScale(double& Min, double& Max) const;
  float dBAThisJob(int32_t JobNo, TFreqArr& SumPower, float& TotalSumPower) const;
  float FindApproximateSchroederFrequency(int32_t JobNo) const;

  TPt3D GetRelSourcePosition(int SourceItemNo) const;
  bool InsideRoom(int SourceItemNo) const;
  float GetDelay(int SourceItemNo) const;
  float GetMinDelay(int32_t JobNo) const;
  // Geometry as for TAbstractSourceObj::DistanceToSource.
  double MinSourceReceiverDelay(int32_t JobNo, const TPt3D& RelFromPoint, bool& UnObstructed,
                                const TRayGeometry* Geometry) const;

  std::unique_ptr<TAbstractSendObj> CreateSendDirObj(int SourceItemNo,
                                                     int32_t RaysRequested) const;
  std::unique_ptr<TAbstractSourceSpectrum> CreateSpectrumObj(int SourceItemNo) const;
  TAbstractSourceSpectrum* GetSpectrumObj(int SourceItemNo) const;

  std::string GetPlainDescriptionString(int IndexNo) const;
  std::string GetShortDescriptionString(int IndexNo) const;
  void GetPrintInfo(int ItemNo, TSourcePrintInfoArr& StringArr, int& NumberOfLines) const;
  void GetListOfDirectivityFileNames(std::vector<std::string>& StringList) const;

  // ---- the calculation and result files of the room (SourceFiles.cpp; main thread only) ----
  // SouNum: a source's user number, 0 for every source. The window hooks and the helpers of
  // the job and auralisation lists that these reach are in sources/SourceFiles.h.

  // Counts the existing files of the kinds, by class, in bytes and files.
  void GetTelvoFileSizes(const SetOfTFiles& FilesToSearch, int32_t SouNum,
                         int64_t& SizeOfRoomFiles, int32_t& NumbOfRoomFiles,
                         int64_t& SizeOfCalcFiles, int32_t& NumbOfCalcFiles,
                         int64_t& SizeOfResultFiles, int32_t& NumbOfResultFiles) const;
  // Erases the files of the kinds; False when one could not be erased (said to the user for a
  // file that would not go).
  bool EraseTelvoFiles(const SetOfTFiles& FilesToErase, int32_t SouNum) const;
  // Asks (as confOvrWriteFiles says) before erasing the files of the kinds that a change makes
  // stale: mrYes when they were erased, mrNo (or the answer given) when the change must not be
  // made, mrCancel when erasing failed.
  int ConfirmOverwriteCalcAndResultFiles(const SetOfTFiles& FilesToOverwrite, int32_t SouNum,
                                         const std::string& TextLine,
                                         TconfOvrWriteFiles confOvrWriteFiles) const;
  // Copies the files of the kinds to DestFileName (path and base name); Progress gets each
  // copied file's size, then CopyProgressFailed, CopyProgressCancelled or CopyProgressFinished.
  // IsCanceled is read before every file and between the blocks of a large one. The files are
  // those of the room SourceBase (empty: RoomBaseName), the source numbers those of this list.
  void CopyTelvoFiles(const SetOfTFiles& FilesToCopy, const std::string& DestFileName,
                      const TCopyProgress& Progress, const std::atomic<bool>& IsCanceled,
                      const std::string& SourceBase = {}) const;
  // Keeps a copy of each source's quick-estimate result, and puts the copies back.
  void BackUpQRvFiles() const;
  void RestoreQRvFiles() const;

 private:
  // The source's ray-strike file is missing.
  bool LacksRayStrikeFile(int SourceItemNo) const;
  // The source at list index -JobNo for a single-source JobNo.
  static bool IsSingleSource(int32_t JobNo) { return JobNo <= 0 && JobNo != AllSourcesJob; }
};

}  // namespace telvo
