/*
 * Keeps the numbered lists of a room's receivers and sources: reads and writes them as list files
 * and answers questions about which sources take part in a job, their rays, levels and delays.
 * TSourceList::Create reads the file and then mends references to surfaces the room no longer has.
 * Most source queries go through IsActive, which gives one meaning to real job numbers,
 * single-source numbers and the all-sources job. Changing a source's part in a job makes result
 * files stale, so those methods go through EraseJobResultFiles and the shared eraser callback,
 * which must be installed before files can be erased.
 */
#include "sources/SourceLists.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <system_error>
#include <vector>

#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "room/AcousticHelpers.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "setup/FileKinds.h"
#include "sources/DirectivityFiles.h"
#include "sources/SourceSpectrum.h"

namespace telvo {

namespace {

const TyqClassRegistrar<TNumberedItemList> NumberedItemListRegistrar;
const TyqClassRegistrar<TReceiverList> ReceiverListRegistrar;
const TyqClassRegistrar<TSourceList> SourceListRegistrar;

// Empty until SetJobFilesEraser installs a callback. While it is empty, EraseJobResultFiles
// deletes nothing and only reports whether the job is free of result files.
TJobFilesEraser JobFilesEraser;

// The result files of a job (and its source-to-source matrix) that a change of its sources
// makes stale.
SetOfTFiles JobResultKinds() {
  SetOfTFiles Kinds = SetOfTFiles::Range(TFiles::Ene, TFiles::MPtEx);
  Kinds.Include(TFiles::MSource);
  for (int K = static_cast<int>(TFiles::ParOld); K <= static_cast<int>(TFiles::WavBRIR); ++K)
    Kinds.Include(static_cast<TFiles>(K));
  return Kinds;
}

bool AnyJobResultFile(int32_t JobNo) {
  // The matrix kind is added here and in EraseJobResultFiles rather than in JobResultKinds, so
  // both work on the same set; a kind in only one of them would be found but never erased, or the
  // reverse.
  SetOfTFiles Kinds = JobResultKinds();
  Kinds.Include(TFiles::_3DMatrix);
  for (int K = static_cast<int>(TFiles::Ene); K <= static_cast<int>(TFiles::WavBRIR); ++K)
    if (Kinds.Contains(static_cast<TFiles>(K)) && FileOfKindExists(static_cast<TFiles>(K), JobNo))
      return true;
  return false;
}

// Erases the job's result files through the job list, asking first when Ask is set. True when
// none is left.
bool EraseJobResultFiles(int32_t JobNo, bool Ask) {
  if (JobFilesEraser) {
    SetOfTFiles Kinds = JobResultKinds();
    Kinds.Include(TFiles::_3DMatrix);
    return JobFilesEraser(JobNo, Kinds, Ask);
  }
  // Without a job list the files stay, and a change that would make them stale is not made.
  return !AnyJobResultFile(JobNo);
}

}  // namespace

TJobFilesEraser SetJobFilesEraser(TJobFilesEraser Eraser) {
  // The swap leaves the previous eraser in the parameter, so the caller gets it back and can
  // install it again later.
  std::swap(JobFilesEraser, Eraser);
  return Eraser;
}

// ---- TNumberedItemList --------------------------------------------------------------------------

bool TNumberedItemList::InheritsFromClassOf(const TyqStreamable& Other) const {
  // True when Other's exact class is this one or one of its ancestors: each level tests its own
  // class and passes the question to its base. A derived list class needs its own override, or its
  // own class would not be matched.
  return typeid(Other) == typeid(TNumberedItemList) || TyqObjStringList::InheritsFromClassOf(Other);
}

// Null when the entry is not a numbered item. GetItemNo's -1 is passed straight in by the look-ups
// by user number, so AtIndex has to give null for an index outside the list.
TNumberedItemObj* TNumberedItemList::Item(int ItemNo) const {
  return dynamic_cast<TNumberedItemObj*>(AtIndex(ItemNo));
}

// Finds the lowest free user number, counting from 1. It relies on the items standing in ascending
// order of number: 1, 2, 4 gives 3, while 2, 3 gives 1 and 1, 2, 3 gives 4.
bool TNumberedItemList::GetUserNumberToAdd(int32_t& Number) const {
  const int N = GetCount();
  if (N == 0 || GetUserNo(0) >= 2) {
    Number = 1;
    return true;
  }
  for (int I = 0; I + 1 < N; ++I)
    if (GetUserNo(I + 1) > GetUserNo(I) + 1) {
      Number = GetUserNo(I) + 1;
      return true;
    }
  Number = GetUserNo(N - 1) + 1;
  return true;
}

// Inserts at the first gap, by the same search as GetUserNumberToAdd, and does not look at the
// item's own number. The list therefore stays sorted only when the item carries the number that
// method gave for the list as it is now. With 1, 2, 4 the item goes to index 2, between 2 and 4. A
// null item is ignored.
void TNumberedItemList::AddNumberedItem(const std::string& /*Description*/,
                                        std::unique_ptr<TNumberedItemObj> Item) {
  if (!Item) return;
  const int N = GetCount();
  int At = N;
  if (N == 0 || GetUserNo(0) >= 2) {
    At = 0;
  } else {
    for (int I = 0; I + 1 < N; ++I)
      if (GetUserNo(I + 1) > GetUserNo(I) + 1) {
        At = I + 1;
        break;
      }
  }
  Insert(At, Item.release());
}

int TNumberedItemList::GetItemNo(int32_t ANumber) const {
  for (int I = 0; I < GetCount(); ++I)
    if (const TNumberedItemObj* It = Item(I); It && It->Number == ANumber) return I;
  return -1;
}

// Returns -1 for an index without a numbered item, so a caller can tell this from the numbers
// GetUserNumberToAdd hands out, which start at 1.
int32_t TNumberedItemList::GetUserNo(int ItemNo) const {
  const TNumberedItemObj* It = Item(ItemNo);
  return It ? It->Number : -1;
}

TNumberedItemObj* TNumberedItemList::GetItemWithThisNumber(int32_t ANumber) const {
  return Item(GetItemNo(ANumber));
}

std::string TNumberedItemList::GetBasicDescriptionString(int IndexNo) const {
  const TNumberedItemObj* It = Item(IndexNo);
  return It ? It->Description : std::string();
}

std::string TNumberedItemList::GetDescriptionString(int IndexNo) const {
  const TNumberedItemObj* It = Item(IndexNo);
  return It ? It->GetDescriptionString() : std::string();
}

std::string TNumberedItemList::GetDescriptionStringRelUserNo(int32_t UserNo) const {
  return GetDescriptionString(GetItemNo(UserNo));
}

void TNumberedItemList::SetDescription(int ItemNo, const std::string& Description) {
  if (TNumberedItemObj* It = Item(ItemNo)) It->Description = TrimStr(Description);
}

// The list is emptied first, so a missing file simply means an empty list and is no error. A file
// that exists but cannot be read throws.
void TNumberedItemList::ReadListFile(TFiles Kind) {
  DeleteAll();
  if (!FileOfKindExists(Kind, 0)) return;
  TyqFileObjStream Stream(platform::ResolveFileName(RoomFileNameOfKind(Kind, 0)));
  try {
    Stream.OpenForInput();
    Stream.ReadObject(*this);
    Stream.Close();
  } catch (...) {
    // A failure half way may have left some items in the list; they are dropped before the
    // exception goes on, so the caller never sees part of a file.
    DeleteAll();
    throw;
  }
}

// Writes to a temporary file beside the target and renames it only after the stream is closed, so
// a failed write leaves the previous list file as it was. Failures derived from std::exception
// come back as false, not as an exception.
bool TNumberedItemList::SaveListFile(TFiles Kind) const {
  namespace fs = std::filesystem;
  const std::string Name = platform::ResolveFileNameForWriting(RoomFileNameOfKind(Kind, 0));
  const std::string Temporary = Name + ".new";
  try {
    {
      // The inner block destroys the stream before the rename, so the file is no longer held open
      // when it gets its final name.
      TyqFileObjStream Stream(Temporary);
      Stream.OpenForOutput();
      Stream.SaveObject(*this);
      Stream.Close();
    }
    fs::rename(Temporary, Name);
    return true;
  } catch (const std::exception&) {
    std::error_code Ec;
    // The error code form is used because remove must not throw here: the temporary file may not
    // even exist, and the answer is false in either case.
    fs::remove(Temporary, Ec);
    return false;
  }
}

// ---- TReceiverList ------------------------------------------------------------------------------

bool TReceiverList::InheritsFromClassOf(const TyqStreamable& Other) const {
  return typeid(Other) == typeid(TReceiverList) || TNumberedItemList::InheritsFromClassOf(Other);
}

std::unique_ptr<TReceiverList> TReceiverList::Create() {
  auto List = std::make_unique<TReceiverList>();
  List->Read();
  return List;
}

void TReceiverList::Read() { ReadListFile(TFiles::PcR); }

bool TReceiverList::Save() const {
  // Without a room the name would be the bare ending, a file in whatever folder is current.
  if (RoomBaseName.empty()) return false;
  return SaveListFile(TFiles::PcR);
}

TReceiverPositionObj* TReceiverList::Receiver(int ItemNo) const {
  return dynamic_cast<TReceiverPositionObj*>(AtIndex(ItemNo));
}

bool TReceiverList::GetMultiReceiverIsActive(int ReceiverLayerNumber, int ReceiverItemNo) const {
  const TReceiverPositionObj* R = Receiver(ReceiverItemNo);
  // The layer number indexes a fixed set of flags, so it is checked first; a layer outside 0 ..
  // ReceiverLayerCount - 1 counts as inactive, and the setter ignores it.
  return R && ReceiverLayerNumber >= 0 && ReceiverLayerNumber < ReceiverLayerCount &&
         R->ActiveInReceiverLayer[static_cast<size_t>(ReceiverLayerNumber)];
}

void TReceiverList::SetMultiReceiverIsActive(int ReceiverLayerNumber, int ReceiverItemNo,
                                             bool IsActive) {
  TReceiverPositionObj* R = Receiver(ReceiverItemNo);
  if (R && ReceiverLayerNumber >= 0 && ReceiverLayerNumber < ReceiverLayerCount)
    R->ActiveInReceiverLayer[static_cast<size_t>(ReceiverLayerNumber)] = IsActive;
}

bool TReceiverList::InsideRoom(int ReceiverItemNo) const {
  const TReceiverPositionObj* R = Receiver(ReceiverItemNo);
  return R && R->InsideRoom();
}

// Position keeps its old value when there is no such receiver, so the caller should set it
// beforehand.
void TReceiverList::GetRelReceiverPosition(int ItemNumber, TPt3D& Position) const {
  if (const TReceiverPositionObj* R = Receiver(ItemNumber)) Position = R->GetRelPosition();
}

std::string TReceiverList::GetAbsPositionString(int ItemNumber) const {
  const TReceiverPositionObj* R = Receiver(ItemNumber);
  if (R == nullptr) return {};
  std::string S = "ReceiverPosition in " + GetLongDimensionUnitName();
  // Positions are kept in metres, and UserUnitToMetres(1.0) is the length of one user unit in
  // metres, so dividing converts to the user's unit: 3.048 m with feet (0.3048) prints as 10.000.
  for (const double V : {R->AbsPosition.x, R->AbsPosition.y, R->AbsPosition.z})
    S.append("\t").append(FloatToStrFixed(3, V / UserUnitToMetres(1.0)));
  return S;
}

// ---- TSourceList: the file ----------------------------------------------------------------------

bool TSourceList::InheritsFromClassOf(const TyqStreamable& Other) const {
  return typeid(Other) == typeid(TSourceList) || TNumberedItemList::InheritsFromClassOf(Other);
}

std::unique_ptr<TSourceList> TSourceList::Create() {
  auto List = std::make_unique<TSourceList>();
  List->Read();
  // Must follow Read, since it works on the items just loaded. The repair changes only the list in
  // memory; the file keeps the old numbers until the next Save.
  List->RepairSurfaceReferences();
  return List;
}

void TSourceList::Read() { ReadListFile(TFiles::PcS); }

bool TSourceList::Save() const {
  if (RoomBaseName.empty()) {
    // Without a room the name would be the bare ending, a file in whatever folder is current:
    // say so and write nothing.
    ShowMessageDlg("Debug Error, trying to save source file when FileName is empty!",
                   TMsgDlgType::mtError, mbOK);
    return false;
  }
  return SaveListFile(TFiles::PcS);
}

// Surfaces are held by user number, and the room may have changed since the list was written. A
// surface source with an unknown number is moved to the room's first surface; a multi-surface
// source loses its unknown surfaces. Without a corner dictionary nothing can be checked and
// nothing is changed.
void TSourceList::RepairSurfaceReferences() {
  if (SurfaceStringHash == nullptr) return;
  const auto Known = [](int32_t UserNo) { return SurfaceStringHash->GetTelvoNumber(UserNo) >= 0; };
  const int32_t FirstSurface = SurfaceStringHash->GetUserNumber(0);
  for (int I = 0; I < GetCount(); ++I) {
    if (auto* S = dynamic_cast<TSurfaceSourceObj*>(AtIndex(I))) {
      if (!Known(S->SurfaceNo)) S->SurfaceNo = FirstSurface;
    } else if (auto* M = dynamic_cast<TMultiSurfaceSourceObj*>(AtIndex(I))) {
      std::erase_if(M->MultiSurfaces, [&](const TNumberAndInvertion& E) { return !Known(E.SurfaceNo); });
      // A multi-surface source keeps at least one surface, so when every entry was dropped the
      // first surface takes their place with the default orientation.
      if (M->MultiSurfaces.empty()) M->MultiSurfaces.push_back({FirstSurface, orientDefault});
      // The stored count has to follow the vector after the removals. The average points belong to
      // the old surfaces by position, so they are cleared, and GetDrawInfo computes them again
      // when their count does not match.
      M->NumberOfSurfaces = static_cast<int32_t>(M->MultiSurfaces.size());
      M->ArrOfAvPoints.clear();
    }
  }
}

// Replaces user surface numbers by the internal number plus 1 and saves the list, also when there
// was no dictionary to translate with. Internal number 4 becomes 5, and -1 for an unknown surface
// becomes 0, the value for no surface. It must run once only: a second run would take the new
// numbers for user numbers and translate them again.
void TSourceList::SubstituteNumbers() {
  if (SurfaceStringHash != nullptr) {
    const auto Internal = [](int32_t UserNo) { return SurfaceStringHash->GetTelvoNumber(UserNo) + 1; };
    for (int I = 0; I < GetCount(); ++I) {
      if (auto* S = dynamic_cast<TSurfaceSourceObj*>(AtIndex(I))) {
        S->SurfaceNo = Internal(S->SurfaceNo);
      } else if (auto* M = dynamic_cast<TMultiSurfaceSourceObj*>(AtIndex(I))) {
        for (auto& E : M->MultiSurfaces) E.SurfaceNo = Internal(E.SurfaceNo);
      }
    }
  }
  Save();
}

// ---- TSourceList: which sources take part -------------------------------------------------------

TAbstractSourceObj* TSourceList::Source(int SourceItemNo) const {
  return dynamic_cast<TAbstractSourceObj*>(AtIndex(SourceItemNo));
}

// The job number has three readings. AllSourcesJob accepts every index and is tested first, so
// that its value is not taken for either of the others. Zero or below names a single source by its
// negated item index: -3 means item 3, and 0 means item 0. From 1 to MaxJobs the source's own flag
// decides; above that nothing is active.
bool TSourceList::IsActive(int32_t JobNo, int SourceItemNo) const {
  if (JobNo == AllSourcesJob) return true;
  if (JobNo <= 0) return SourceItemNo == -JobNo;
  const TAbstractSourceObj* S = Source(SourceItemNo);
  return S && JobNo <= MaxJobs && S->Active[static_cast<size_t>(JobNo)];
}

bool TSourceList::IsAPointSource(int SourceItemNo) const {
  return dynamic_cast<TAPointSourceObj*>(AtIndex(SourceItemNo)) != nullptr;
}

bool TSourceList::IsAnActivePointSource(int32_t JobNo, int SourceItemNo) const {
  return IsActive(JobNo, SourceItemNo) && IsAPointSource(SourceItemNo);
}

int TSourceList::FirstActiveSource(int32_t JobNo) const {
  // For a single-source number the index is returned without checking that the list has such an
  // item, so callers must still expect a null source.
  if (IsSingleSource(JobNo)) return -JobNo;
  for (int I = 0; I < GetCount(); ++I)
    if (IsActive(JobNo, I)) return I;
  return -1;
}

int TSourceList::ActiveSourcesThisJob(int32_t JobNo) const {
  // Single-source numbers give 0 here, although IsActive accepts one item for them; the counts are
  // meant for real jobs.
  if (JobNo <= 0) return 0;
  int N = 0;
  for (int I = 0; I < GetCount(); ++I) N += IsActive(JobNo, I) ? 1 : 0;
  return N;
}

int TSourceList::ActivePointSourcesThisJob(int32_t JobNo) const {
  if (JobNo <= 0) return 0;
  int N = 0;
  for (int I = 0; I < GetCount(); ++I) N += IsAnActivePointSource(JobNo, I) ? 1 : 0;
  return N;
}

int TSourceList::PointSourcesThisJob() const {
  int N = 0;
  for (int I = 0; I < GetCount(); ++I) N += IsAPointSource(I) ? 1 : 0;
  return N;
}

std::string TSourceList::ActiveSourcesThisJobString(int32_t JobNo) const {
  std::string S;
  for (int I = 0; I < GetCount(); ++I)
    if (IsActive(JobNo, I)) S += (S.empty() ? "" : ", ") + std::to_string(GetUserNo(I));
  // With no active source the text says so rather than ending in a bare colon.
  return "Active source:" + (S.empty() ? std::string(" none") : S) + ".";
}

bool TSourceList::ThisIsTheOnlyActiveSource(int32_t JobNo, int SourceItemNo) const {
  int N = 0;
  for (int I = 0; I < GetCount(); ++I) N += IsActive(JobNo, I) ? 1 : 0;
  return N == 1 && IsActive(JobNo, SourceItemNo);
}

// Succeeds only when one source is active, it is a point source and its power can be read.
// Position is already set when the power is asked for, so it may have changed even though the
// result is false; this happens for an array, whose GetTotalPower returns false.
bool TSourceList::OnlyActivePointSourceAndPosition(int32_t JobNo, TPt3D& Position,
                                                   TFreqArr& Power) const {
  const int First = FirstActiveSource(JobNo);
  if (First < 0 || !ThisIsTheOnlyActiveSource(JobNo, First)) return false;
  const auto* P = dynamic_cast<const TAPointSourceObj*>(AtIndex(First));
  if (P == nullptr) return false;
  Position = P->GetRelPosition();
  return P->GetTotalPower(Power);
}

// The type matches when SourceTypeStr occurs anywhere in the source's type, ignoring case: "omni"
// matches "My_OMNI2". The search stops at a second match, because two matching sources already
// rule out a positive answer. PowerThisSource is written only on success.
bool TSourceList::IsOnlyActivePointSourceSourceThisType(int32_t JobNo, TFreqArr& PowerThisSource,
                                                        const std::string& SourceTypeStr) const {
  const std::string Wanted = AsciiUpperCase(SourceTypeStr);
  TPointSourceObj* Found = nullptr;
  int Count = 0;
  for (int I = 0; I < GetCount() && Count < 2; ++I) {
    auto* P = dynamic_cast<TPointSourceObj*>(AtIndex(I));
    if (P && IsActive(JobNo, I) && AsciiUpperCase(P->SourceType).find(Wanted) != std::string::npos) {
      Found = P;
      ++Count;
    }
  }
  if (Count != 1) return false;
  // Levels relative to this source's power need all of the job's sound to come from it: any
  // other active source, of whatever kind, adds energy that its power does not account for.
  for (int I = 0; I < GetCount(); ++I)
    if (IsActive(JobNo, I) && AtIndex(I) != Found) return false;
  PowerThisSource = Found->GetTotalSourcePower();
  return true;
}

// The flags of the other sources are cleared for this job, and the result files are offered for
// erasing only if some flag really changed. The list is not saved here, so a caller that wants to
// keep the change must call Save.
void TSourceList::MakeThisOnlyActiveSource(int32_t JobNo, int SourceItemNo) {
  if (JobNo < 1 || JobNo > MaxJobs) return;
  bool Changed = false;
  for (int I = 0; I < GetCount(); ++I) {
    TAbstractSourceObj* S = Source(I);
    if (S == nullptr) continue;
    const bool Want = I == SourceItemNo;
    Changed = Changed || S->Active[static_cast<size_t>(JobNo)] != Want;
    S->Active[static_cast<size_t>(JobNo)] = Want;
  }
  if (Changed) EraseJobResultFiles(JobNo, true);
}

void TSourceList::DeactivateAllSourcesForJobs(int32_t JobNo) {
  if (GetCount() == 0 || JobNo < 0 || JobNo > MaxJobs) return;
  // Here job 0 stands for all jobs from 1 to MaxJobs, unlike in IsActive, where 0 means item 0.
  // The result files are erased without asking, and the list is not saved.
  const int32_t First = JobNo == 0 ? 1 : JobNo, Last = JobNo == 0 ? MaxJobs : JobNo;
  for (int32_t J = First; J <= Last; ++J) {
    EraseJobResultFiles(J, false);
    for (int I = 0; I < GetCount(); ++I)
      if (TAbstractSourceObj* S = Source(I)) S->Active[static_cast<size_t>(J)] = false;
  }
}

void TSourceList::ToggleSourceONOFFThisJob(int SouNum, int32_t JobNo, bool DoAllSources) {
  ReleaseRoomFiles();
  TAbstractSourceObj* S = Source(SouNum);
  if (S == nullptr || JobNo < 1 || JobNo > MaxJobs) return;
  // The results go before the flag changes: if the user declines, or files remain, the method
  // stops with flags and files still matching each other.
  if (AnyJobResultFile(JobNo) && !EraseJobResultFiles(JobNo, true)) return;
  const auto J = static_cast<size_t>(JobNo);
  S->Active[J] = !S->Active[J];
  // The other sources take the new state of the chosen source rather than each being flipped, so
  // afterwards they all agree.
  if (DoAllSources)
    for (int I = 0; I < GetCount(); ++I)
      if (TAbstractSourceObj* Other = Source(I)) Other->Active[J] = S->Active[J];
  Save();
  NotifySourcesChanged();
}

// ---- TSourceList: tracing -----------------------------------------------------------------------

void TSourceList::SetTraceResult(int SourceItemNo, int32_t NoRaysUsed, int32_t NoRaysLost,
                                 int32_t NoFlightsProcessed, float AMeanFreePath) {
  // The list is saved after each result, so the ray counts of sources already traced are on disk
  // even if a later trace is broken off.
  if (TAbstractSourceObj* S = Source(SourceItemNo))
    S->SetTraceResult(NoRaysUsed, NoRaysLost, NoFlightsProcessed, AMeanFreePath);
  Save();
}

void TSourceList::TotalRaysInfo(int32_t& TotRaysUsed, int32_t& TotRaysLost,
                                int64_t& TotFlightsProcessed, int32_t& ActiveSources,
                                float& MeanFreePath, int32_t JobNo) const {
  TotRaysUsed = TotRaysLost = 0;
  TotFlightsProcessed = 0;
  ActiveSources = 0;
  MeanFreePath = 0;
  if (IsSingleSource(JobNo)) {
    if (const TAbstractSourceObj* S = Source(-JobNo)) {
      TotRaysUsed = S->RaysUsed;
      TotRaysLost = S->RaysLost;
      TotFlightsProcessed = S->FlightsProcessed;
      ActiveSources = 1;
      MeanFreePath = S->MeanFreePath;
    }
    return;
  }
  double PathSum = 0;
  for (int I = 0; I < GetCount(); ++I) {
    const TAbstractSourceObj* S = Source(I);
    // For the all-sources job only sources of class TPointSourceObj are summed, though IsActive
    // would accept every kind. Both branches are false for a null source, so S can be used without
    // a check below.
    const bool Counts = JobNo == AllSourcesJob ? dynamic_cast<const TPointSourceObj*>(S) != nullptr
                                               : S && IsActive(JobNo, I);
    if (!Counts) continue;
    TotRaysUsed += S->RaysUsed;
    TotRaysLost += S->RaysLost;
    TotFlightsProcessed += S->FlightsProcessed;
    PathSum += S->MeanFreePath;
    ++ActiveSources;
  }
  if (ActiveSources > 0)
    MeanFreePath = static_cast<float>(PathSum / ActiveSources);
}

void TSourceList::SourcesAndRaysThisJob(int32_t JobNo, int32_t& Sources, int32_t& Rays) const {
  Sources = 0;
  Rays = 0;
  if (IsSingleSource(JobNo)) {
    const TAbstractSourceObj* S = Source(-JobNo);
    // A single-source number counts as one source even if the list has no such item; only the rays
    // are then 0.
    Sources = 1;
    Rays = S ? S->RaysUsed : 0;
    return;
  }
  for (int I = 0; I < GetCount(); ++I)
    if (IsActive(JobNo, I)) {
      ++Sources;
      Rays += Source(I)->RaysUsed;
    }
}

void TSourceList::CalcTraceRayNoAndJumpFactor(int SourceItemNo, int32_t& NRays,
                                              int32_t& JumpFactor) const {
  if (const TAbstractSourceObj* S = Source(SourceItemNo))
    S->CalcTraceRayNoAndJumpFactor(NRays, JumpFactor);
}

void TSourceList::CalcResponseRevReflJumpFactor(int SourceItemNo, int32_t DesiredRevReflDens,
                                                int32_t& RaysUsed, double& RevReflIntensityFactor,
                                                int32_t& RevJump) const {
  // The results are cleared first, so a missing source gives zeros instead of whatever the
  // caller's variables held.
  RaysUsed = 0;
  RevReflIntensityFactor = 0;
  RevJump = 0;
  if (const TAbstractSourceObj* S = Source(SourceItemNo))
    S->CalcResponseRevReflJumpFactor(DesiredRevReflDens, RaysUsed, RevReflIntensityFactor, RevJump);
}

bool TSourceList::LacksRayStrikeFile(int SourceItemNo) const {
  // The file is looked up by the source's user number, not its index, because the index shifts
  // when items are inserted or removed before it.
  return !FileOfKindExists(TFiles::His, GetUserNo(SourceItemNo));
}

// Collects the item indices that still need a ray strike file; a source active in several of the
// jobs is listed once, since the outer loop runs over sources. AllSourcesJob counts only as the
// first entry and then selects point sources. The indices are appended, and the result tells
// whether the list is non-empty, so the caller should pass an empty one.
bool TSourceList::ListOfSourcesToTraceForListOfJobs(const std::vector<int32_t>& ListOfJobs,
                                                    std::vector<int32_t>& SourceItemsList) const {
  const bool All = !ListOfJobs.empty() && ListOfJobs.front() == AllSourcesJob;
  for (int I = 0; I < GetCount(); ++I) {
    bool Wanted = false;
    if (All) {
      Wanted = IsAPointSource(I);
    } else {
      for (const int32_t Job : ListOfJobs)
        if (Job >= 1 && IsActive(Job, I)) Wanted = true;
    }
    if (Wanted && LacksRayStrikeFile(I)) SourceItemsList.push_back(I);
  }
  return !SourceItemsList.empty();
}

bool TSourceList::ListOfSourcesToTraceForAllJobs(int32_t JobNo,
                                                 std::vector<int32_t>& SourceItemsList) const {
  std::vector<int32_t> Jobs;
  // Any number below 1 means all jobs here, not a single source as in IsActive.
  if (JobNo < 1) {
    for (int32_t J = 1; J <= MaxJobs; ++J) Jobs.push_back(J);
  } else {
    Jobs.push_back(JobNo);
  }
  return ListOfSourcesToTraceForListOfJobs(Jobs, SourceItemsList);
}

bool TSourceList::AnyThingToTraceThisJob(int32_t JobNo) const {
  if (IsSingleSource(JobNo)) return Source(-JobNo) != nullptr && LacksRayStrikeFile(-JobNo);
  for (int I = 0; I < GetCount(); ++I)
    if (IsActive(JobNo, I) && LacksRayStrikeFile(I)) return true;
  return false;
}

// Sources that are not of class TAPointSourceObj pass without a test, having no directivity to
// check here. An empty list fails, but a non-empty list passes when none of its sources is active
// in the job, so this does not show that the job has anything to run.
bool TSourceList::DirectivityAssignedAndInsideRoom(int32_t JobNo) const {
  const auto Fine = [this](int I) {
    const auto* P = dynamic_cast<const TAPointSourceObj*>(AtIndex(I));
    return P == nullptr || (P->InsideRoom() && P->DirectivityAssigned());
  };
  if (IsSingleSource(JobNo)) return Source(-JobNo) != nullptr && Fine(-JobNo);
  if (GetCount() == 0) return false;
  for (int I = 0; I < GetCount(); ++I)
    if (IsActive(JobNo, I) && !Fine(I)) return false;
  return true;
}

namespace {

// The directivity problem of a point source's file, or empty (also for other kinds).
std::string PointSourceDirectivityProblem(const TAbstractSourceObj* S) {
  const auto* P = dynamic_cast<const TPointSourceObj*>(S);
  return P ? DirectivityFileProblem(DirectivityFilePath(P->SourceType)) : std::string();
}

}  // namespace

std::string TSourceList::DirectivityProblems(int32_t JobNo) const {
  std::string Lines;
  for (int I = 0; I < GetCount(); ++I) {
    if (!IsActive(JobNo, I)) continue;
    if (const std::string Problem = PointSourceDirectivityProblem(Source(I)); !Problem.empty())
      Lines += "  Source " + std::to_string(Source(I)->Number) + ": " + Problem + "\r\n";
  }
  return Lines;
}

// Warns about sources whose directivity file exists but cannot be used, then finds the jobs that
// have such a source active and also have result files. Without such jobs it only shows the
// warning; otherwise it offers to erase their results.
void TSourceList::RefuseUnusableDirectivityFiles() const {
  std::string Lines;
  std::vector<int> Refused;
  for (int I = 0; I < GetCount(); ++I) {
    const auto* P = dynamic_cast<const TPointSourceObj*>(Source(I));
    // A missing file is the job run's to report; here only files that are there but unreadable.
    if (!P || !DirectivityFileExists(P->SourceType, false)) continue;
    if (const std::string Problem = PointSourceDirectivityProblem(P); !Problem.empty()) {
      Lines += "  Source " + std::to_string(P->Number) + ": " + Problem + "\r\n";
      Refused.push_back(I);
    }
  }
  if (Refused.empty()) return;
  // One listing of the room's folder instead of a look-up per job and kind.
  std::set<std::string> Names;
  // If the folder cannot be opened, the error code turns the listing into an empty one. No job
  // then counts as having results, and only the plain warning appears.
  std::error_code Ec;
  const std::filesystem::path Base(RoomBaseName);
  for (const auto& Entry : std::filesystem::directory_iterator(Base.parent_path(), Ec))
    Names.insert(AsciiLowerCase(Entry.path().filename().string()));
  // The stem and the endings are put in lower case like the listed names, so the comparison
  // ignores case.
  const std::string Stem = AsciiLowerCase(Base.filename().string());
  SetOfTFiles Kinds = JobResultKinds();
  Kinds.Include(TFiles::_3DMatrix);
  const auto HasResults = [&](int32_t JobNo) {
    for (int K = static_cast<int>(TFiles::Ene); K <= static_cast<int>(TFiles::WavBRIR); ++K)
      if (Kinds.Contains(static_cast<TFiles>(K)) &&
          Names.count(Stem + AsciiLowerCase(FileExtOfKind(static_cast<TFiles>(K), JobNo))) > 0)
        return true;
    return false;
  };
  std::vector<int32_t> Stale;
  for (int32_t JobNo = 1; JobNo <= MaxJobs; ++JobNo)
    if (std::any_of(Refused.begin(), Refused.end(), [&](int I) { return IsActive(JobNo, I); }) &&
        HasResults(JobNo))
      Stale.push_back(JobNo);
  const std::string Refusal = "These directivity files cannot be used:\r\n" + Lines +
                              "Jobs with these sources do not run until the file is mended or "
                              "another one is chosen.";
  if (Stale.empty()) {
    ShowMessageDlg(Refusal, TMsgDlgType::mtWarning, mbOK);
    return;
  }
  std::string Jobs;
  for (const int32_t JobNo : Stale) Jobs += (Jobs.empty() ? "" : ", ") + std::to_string(JobNo);
  if (ShowMessageDlg(Refusal + "\r\n\r\nThe results of job(s) " + Jobs +
                         " were made with these sources and are out of date. Erase them?",
                     TMsgDlgType::mtWarning, mbYesNo) != mrYes)
    return;
  // The user has just agreed for these jobs together, so the eraser is told not to ask again for
  // each one.
  for (const int32_t JobNo : Stale) EraseJobResultFiles(JobNo, false);
}

// ---- TSourceList: levels and times --------------------------------------------------------------

void TSourceList::GetMinMaxSpectrumScale(double& Min, double& Max) const {
  // The limits start reversed, so the first finite value sets both. If no source has a finite
  // power they stay reversed, with Min above Max, which the caller has to expect.
  Min = std::numeric_limits<double>::infinity();
  Max = -std::numeric_limits<double>::infinity();
  for (int I = 0; I < GetCount(); ++I) {
    const TFreqArr P = Source(I)->GetTotalSourcePower();
    for (int B = 1; B <= 8; ++B) {
      if (!std::isfinite(P[B])) continue;  // a source without power sets no scale
      Min = std::min(Min, P[B]);
      Max = std::max(Max, P[B]);
    }
  }
}

// Adds the active sources' powers as energies, not as decibels: two sources of 90 dB in a band
// give 93 dB. SumPower receives the level of each band, TotalSumPower the unweighted total, and
// the result is the A-weighted total. With no active source each of them is -999.
float TSourceList::dBAThisJob(int32_t JobNo, TFreqArr& SumPower, float& TotalSumPower) const {
  // Zero energy has no logarithm; a large negative number keeps minus infinity out of the results.
  const auto Lg = [](double X) { return X > 0 ? std::log10(X) : -999.0; };
  SumPower = TFreqArr{};
  int Active = 0;
  for (int I = 0; I < GetCount(); ++I) {
    if (!IsActive(JobNo, I)) continue;
    ++Active;
    const TFreqArr P = Source(I)->GetTotalSourcePower();
    for (int B = 1; B <= 8; ++B) SumPower[B] += std::pow(10.0, P[B] / 10);
  }
  if (Active == 0) {
    SumPower.Fill(-999);
    TotalSumPower = -999;
    return -999;
  }
  double Total = 0;
  // The total must be taken while SumPower still holds energies, because the next loop turns it
  // into decibels in place.
  for (int B = 1; B <= 8; ++B) Total += SumPower[B];
  TotalSumPower = static_cast<float>(10 * Lg(Total));
  float Weighted = 0;
  for (int B = 1; B <= 8; ++B) {
    SumPower[B] = 10 * Lg(SumPower[B]);
    Weighted += static_cast<float>(std::pow(10.0, (SumPower[B] + AWeightingTable[B]) / 10));
  }
  return static_cast<float>(10 * Lg(Weighted));
}

// Estimates the volume from the mean free path by V = l S / 4, takes the longest reverberation
// time over the bands and returns 2000 sqrt(T / V). A mean free path of 4 m and 200 m² of walls
// give 200 m³; with T = 1 s the result is about 141 Hz.
float TSourceList::FindApproximateSchroederFrequency(int32_t JobNo) const {
  // The large start value lets the shortest mean free path among the active sources win, and so
  // the smallest volume estimate.
  double MeanFree = 1e8;
  for (int I = 0; I < GetCount(); ++I)
    if (IsActive(JobNo, I)) MeanFree = std::min<double>(MeanFree, Source(I)->MeanFreePath);
  const double S = RoomData->TotalWallArea;
  const double V = MeanFree * S / 4;
  const double c = RoomData->SpeedOfSound;
  double TMax = 0;
  for (int B = 1; B <= 8; ++B) {
    // Sabine's time with the air's energy attenuation m per metre added as the quick estimate
    // does: 1/T += m c / 13.8.
    const double T0 = 55.2 * V / (c * S * RoomData->MeanAbsorption[B]);
    const double m = -10.0 * RoomData->AirAttenuation[B] / 4.343;
    // Decay rates add, not times: T0 = 2 s with m = 0.001 per metre and c = 343 m/s gives 1 /
    // (0.0249 + 0.5), about 1.91 s.
    const double T = 1.0 / (m * c / 13.8 + 1.0 / T0);
    // A band that gives no finite time (no absorption, no room) ends the search.
    if (!std::isfinite(T) || !std::isfinite(T0)) break;
    TMax = std::max(TMax, T);
  }
  // Tested before the division below, so a room without wall area or mean free path gives 0.
  if (V <= 0) return 0;
  return static_cast<float>(2000 * std::sqrt(TMax / V));
}

TPt3D TSourceList::GetRelSourcePosition(int SourceItemNo) const {
  if (const auto* P = dynamic_cast<const TAbstractPointSourceObj*>(AtIndex(SourceItemNo)))
    return P->GetRelPosition();
  return {};
}

bool TSourceList::InsideRoom(int SourceItemNo) const {
  if (const auto* P = dynamic_cast<const TAbstractPointSourceObj*>(AtIndex(SourceItemNo)))
    return P->InsideRoom();
  // Sources without a single position, and missing ones, count as inside, so only a point-like
  // source can fail this test.
  return true;
}

float TSourceList::GetDelay(int SourceItemNo) const {
  const TAbstractSourceObj* S = Source(SourceItemNo);
  // Delay is stored in milliseconds and returned in seconds: 20 becomes 0.02.
  return S ? static_cast<float>(S->Delay * 0.001) : 0.0f;
}

float TSourceList::GetMinDelay(int32_t JobNo) const {
  if (IsSingleSource(JobNo)) return GetDelay(-JobNo);
  // Also the result when no source is active, so 1000 s then means that there was nothing to
  // compare.
  float Min = 1000;
  for (int I = 0; I < GetCount(); ++I)
    if (IsActive(JobNo, I)) Min = std::min(Min, GetDelay(I));
  return Min;
}

// The earliest arrival in seconds, travel time plus the source's own delay: 34.3 m at 343 m/s with
// a 20 ms delay gives 0.12 s. A source in clear sight is preferred to an obstructed one even when
// it arrives later: clear at 0.05 s and obstructed at 0.03 s gives 0.05 s.
double TSourceList::MinSourceReceiverDelay(int32_t JobNo, const TPt3D& RelFromPoint,
                                           bool& UnObstructed, const TRayGeometry* Geometry) const {
  const double c = RoomData->SpeedOfSound;
  if (IsSingleSource(JobNo)) {
    const TAbstractSourceObj* S = Source(-JobNo);
    UnObstructed = false;
    if (S == nullptr) return 0;
    bool Clear = false;
    const double t = S->DistanceToSource(RelFromPoint, Clear, Geometry) / c + GetDelay(-JobNo);
    UnObstructed = Clear;
    return std::isfinite(t) ? t : 0;
  }
  double BestClear = 1e20, BestObstructed = std::numeric_limits<double>::max();
  UnObstructed = false;
  for (int I = 0; I < GetCount(); ++I) {
    if (!IsActive(JobNo, I)) continue;
    bool Clear = false;
    const double t = Source(I)->DistanceToSource(RelFromPoint, Clear, Geometry) / c + GetDelay(I);
    if (!std::isfinite(t)) return 0;
    if (Clear && t < BestClear) {
      BestClear = t;
      UnObstructed = true;
    } else if (!Clear && !UnObstructed) {
      BestObstructed = std::min(BestObstructed, t);
    }
  }
  return UnObstructed ? BestClear : BestObstructed;
}

// ---- TSourceList: factories and texts -----------------------------------------------------------

std::unique_ptr<TAbstractSendObj> TSourceList::CreateSendDirObj(int SourceItemNo,
                                                                int32_t RaysRequested) const {
  const TAbstractSourceObj* S = Source(SourceItemNo);
  return S ? S->CreateSendDirObj(RaysRequested) : nullptr;
}

std::unique_ptr<TAbstractSourceSpectrum> TSourceList::CreateSpectrumObj(int SourceItemNo) const {
  const TAbstractSourceObj* S = Source(SourceItemNo);
  return S ? S->CreateSpectrumObj() : nullptr;
}

TAbstractSourceSpectrum* TSourceList::GetSpectrumObj(int SourceItemNo) const {
  const TAbstractSourceObj* S = Source(SourceItemNo);
  // This is the source's own stored pointer and may be null, unlike CreateSpectrumObj, which hands
  // the caller a new object to own.
  return S ? S->SourceSpectrumObj : nullptr;
}

std::string TSourceList::GetPlainDescriptionString(int IndexNo) const {
  return IndexNo < 0 ? std::string() : GetBasicDescriptionString(IndexNo);
}

std::string TSourceList::GetShortDescriptionString(int IndexNo) const {
  // A negative index stands for no source chosen, so a fixed text is returned; an index beyond the
  // list gives an empty one.
  if (IndexNo < 0) return "Aiming towards direction -X";
  const TAbstractSourceObj* S = Source(IndexNo);
  return S ? S->GetShortDescriptionString() : std::string();
}

void TSourceList::GetPrintInfo(int ItemNo, TSourcePrintInfoArr& StringArr,
                               int& NumberOfLines) const {
  NumberOfLines = 0;
  if (const TAbstractSourceObj* S = Source(ItemNo)) S->GetPrintInfo(StringArr, NumberOfLines);
}

// Gathers the directivity names of point sources and of the transducers in arrays. Names differing
// only in case count as one, and the first spelling is kept. Entries already in StringList stay
// and take part in the comparison, so lists from several calls can be merged.
void TSourceList::GetListOfDirectivityFileNames(std::vector<std::string>& StringList) const {
  const auto AddOnce = [&StringList](const std::string& Name) {
    const std::string Upper = AsciiUpperCase(Name);
    for (const auto& Existing : StringList)
      if (AsciiUpperCase(Existing) == Upper) return;
    StringList.push_back(Name);
  };
  for (int I = 0; I < GetCount(); ++I) {
    if (const auto* P = dynamic_cast<const TPointSourceObj*>(AtIndex(I))) {
      AddOnce(P->SourceType);
    } else if (const auto* A = dynamic_cast<const TArraySourceObj*>(AtIndex(I))) {
      // The stored count and the vector may differ, so the smaller one limits the loop: a count of
      // 5 with 3 transducers reads 3. A negative count is raised to 0 before the cast, which would
      // otherwise make it a huge unsigned number.
      const auto N = std::min<size_t>(A->ArrayTransducerArray.size(),
                                      static_cast<size_t>(std::max(A->NumberOfTransducers, 0)));
      for (size_t T = 0; T < N; ++T) AddOnce(A->ArrayTransducerArray[T].SourceType);
    }
  }
}

}  // namespace telvo
