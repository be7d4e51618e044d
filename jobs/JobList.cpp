/*
 * Keeps the room's jobs in memory and in the job file, and removes result files that no longer
 * match a job's settings. A setter whose change makes results stale asks about them and erases
 * them before it saves; a refusal leaves the old setting in force. Construction reads or creates
 * the file and then hooks the object into the source code's callbacks, so that changes to sources
 * erase results through the same path. Job numbers run from 1 to MaxJobs and mostly go unchecked
 * into Jobs, so callers must keep to that range.
 */
#include "jobs/JobList.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/NumberFormat.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "platform/TextCodec.h"
#include "room/GridSurfaceLists.h"
#include "room/RoomModel.h"
#include "sources/SourceFiles.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

// The callback lives in a function so that it exists from its first use, whatever the order of
// static initialisation. The reference lets SetGridDefinitionWindowsCloser replace it in place.
TGridDefinitionWindowsCloser& GridDefinitionWindowsCloser() {
  static TGridDefinitionWindowsCloser Closer;
  return Closer;
}

SetOfTFiles MakeJobResultKinds() {
  SetOfTFiles S = PointResultKinds + MultiResultKinds + GridResultKinds;
  S.Include(TFiles::_3DMatrix);
  return S;
}

const TJobRec DefaultJob{};

// Count: the jobs up to the last one that differs from the default job.
int32_t UsedJobCount(const TJobArray& Jobs) {
  // Only default jobs at the end are left out. If job 3 alone was changed, jobs 1 to 3 are written
  // and a reader must supply the defaults from job 4 on.
  int32_t Count = MaxJobs;
  while (Count > 0 && Jobs[Count] == DefaultJob) --Count;
  return Count;
}

void WriteJob(TStream& F, const TJobRec& J) {
  WriteUnicodeString(F, J.JobDescr);
  F.WriteValue<int32_t>(J.ReceiverTowards);
  F.WriteValue<uint8_t>(J.GridOn ? 1 : 0);
  F.WriteValue<uint8_t>(J.MultiOn ? 1 : 0);
  F.WriteValue<int32_t>(J.PointReceiver);
  F.WriteValue<double>(J.Dummy1);
  F.WriteValue<double>(J.Dummy2);
}

void ReadJob(TStream& F, TJobRec& J) {
  J.JobDescr = ReadUnicodeString(F);
  J.ReceiverTowards = F.ReadValue<int32_t>();
  J.GridOn = F.ReadValue<uint8_t>() != 0;
  J.MultiOn = F.ReadValue<uint8_t>() != 0;
  J.PointReceiver = F.ReadValue<int32_t>();
  J.Dummy1 = F.ReadValue<double>();
  J.Dummy2 = F.ReadValue<double>();
}

// The record is read as one block of memory, so the layout of TOldJobRec is the old file format
// and must not change.
void ReadOldJob(TStream& F, TJobRec& J) {
  TOldJobRec R;
  F.ReadBuffer(&R, sizeof R);
  // A stored length beyond the field is cut to the field's size, so a damaged length cannot make
  // the string read past it.
  const size_t Length = R.DescrLength < sizeof R.Descr ? R.DescrLength : sizeof R.Descr;
  J.JobDescr = platform::Cp1252ToUtf8(std::string(R.Descr, Length));
  J.ReceiverTowards = R.ReceiverTowards;
  J.GridOn = R.GridOn != 0;
  J.MultiOn = R.MultiOn != 0;
  J.PointReceiver = R.PointReceiver;
  J.Dummy1 = 0;
  J.Dummy2 = 0;
}

// The auralisation waves built on the job, added to the count and the sum.
void AddJobWaveResults(int32_t JobNo, int32_t& Count, int64_t& Bytes) {
  int64_t Files = 0, Size = 0;
  CountJobWaveResults(JobNo, Files, Size);
  Count += static_cast<int32_t>(Files);
  Bytes += Size;
}

// The existing files of the job of Kinds, counted and summed.
void CountJobFiles(int32_t JobNo, const SetOfTFiles& Kinds, int32_t& Count, int64_t& Bytes) {
  // Walking the kinds by number relies on TFiles running without gaps from 0 to FileKindCount - 1.
  for (int K = 0; K < FileKindCount; ++K) {
    const auto Kind = static_cast<TFiles>(K);
    if (!Kinds.Contains(Kind) || !FileOfKindExists(Kind, JobNo)) continue;
    ++Count;
    Bytes += FileSizeOfKind(Kind, JobNo);
  }
}

// The files of the room's folder, looked up without case: a scan over all 1000 jobs asks once
// rather than once per job and kind.
class TRoomFolderFiles {
 public:
  // Takes a snapshot of the folder; files erased later are still counted by Count. An unreadable
  // folder raises nothing: the scan ends and the map holds what was found up to then, possibly
  // nothing.
  TRoomFolderFiles() {
    std::error_code Ec;
    const std::filesystem::path Folder =
        std::filesystem::path(platform::ResolveFileName(RoomFileNameOfKind(TFiles::PcJ, 0)))
            .parent_path();
    for (auto It = std::filesystem::directory_iterator(Folder, Ec);
         !Ec && It != std::filesystem::directory_iterator(); It.increment(Ec)) {
      std::error_code SizeEc;
      if (!It->is_regular_file(SizeEc)) continue;
      const auto Size = It->file_size(SizeEc);
      // A file whose size cannot be read still counts as a file, with 0 bytes, so the erase
      // question will include it.
      FSizes[AsciiLowerCase(It->path().filename().string())] = SizeEc ? 0 : static_cast<int64_t>(Size);
    }
  }
  void Count(int32_t JobNo, const SetOfTFiles& Kinds, int32_t& Count, int64_t& Bytes) const {
    for (int K = 0; K < FileKindCount; ++K) {
      const auto Kind = static_cast<TFiles>(K);
      if (!Kinds.Contains(Kind)) continue;
      const auto It = FSizes.find(
          AsciiLowerCase(std::filesystem::path(RoomFileNameOfKind(Kind, JobNo)).filename().string()));
      if (It == FSizes.end()) continue;
      ++Count;
      Bytes += It->second;
    }
  }

 private:
  std::map<std::string, int64_t> FSizes;
};

bool EraseJobFilesOfKinds(int32_t JobNo, const SetOfTFiles& Kinds) {
  bool Ok = true;
  for (int K = 0; K < FileKindCount; ++K) {
    const auto Kind = static_cast<TFiles>(K);
    // The erase call stands to the left of Ok on purpose: the other way round, the first failure
    // would stop all later files from being erased.
    if (Kinds.Contains(Kind) && FileOfKindExists(Kind, JobNo))
      Ok = EraseFileOfKind(Kind, JobNo) && Ok;
  }
  return Ok;
}

// The start every erase question shares, up to the size in brackets; LineEnd goes before it.
std::string EraseQuestion(int32_t Count, int64_t Bytes, const char* LineEnd = "") {
  return std::to_string(Count) + " Result file" + (Count == 1 ? "" : "s") + " will be erased " +
         LineEnd + "(" + FormatByteSize(static_cast<long double>(Bytes)) + ")";
}

}  // namespace

const SetOfTFiles PointResultKinds = {
    TFiles::Ene,      TFiles::DecayRose,  TFiles::Dietsch,  TFiles::Dns,   TFiles::Ely,
    TFiles::Spectrum, TFiles::DiffrLines, TFiles::ParOld,   TFiles::ParEx, TFiles::ST,
    TFiles::Binaural, TFiles::BFormat,    TFiles::SurRound, TFiles::IACC,  TFiles::LeftSim,
    TFiles::RightSim, TFiles::WavBRIR};
const SetOfTFiles MultiResultKinds = {TFiles::MPtOld, TFiles::MPtEx, TFiles::MSource};
const SetOfTFiles GridResultKinds = {TFiles::GrdOld, TFiles::GrdEx, TFiles::SPLDirect};
// This set must stay below the three sets it is built from. Objects at namespace scope in one
// source file are initialised in the order of their definitions, so higher up it would be made
// from sets not yet filled.
const SetOfTFiles JobResultKinds = MakeJobResultKinds();

const std::array<uint8_t, 16> OldJobListFormatTag = {
    0x9D, 0xAB, 0x91, 0xF9, 0x4B, 0x3B, 0xDC, 0x4D, 0xB3, 0x58, 0x2D, 0x3D, 0xFA, 0x2E, 0x50, 0xEF};

std::string BrokenJobListFileName() { return RoomFileNameOfKind(TFiles::PcJ, 0) + ".Bak"; }

void WriteJobList(TStream& F, const TJobArray& Jobs, bool GridColumnOff, bool MultiColumnOff,
                  bool SingleColumnOff) {
  F.WriteBuffer(RoomFileFormatTag.data(), 16);
  const int32_t Count = UsedJobCount(Jobs);
  F.WriteValue<int32_t>(Count);
  for (int32_t J = 1; J <= Count; ++J) WriteJob(F, Jobs[J]);
  F.WriteValue<uint8_t>(GridColumnOff ? 1 : 0);
  F.WriteValue<uint8_t>(MultiColumnOff ? 1 : 0);
  F.WriteValue<uint8_t>(SingleColumnOff ? 1 : 0);
}

// Three layouts are told apart by the first 16 bytes: the current tag, the old tag, or no tag.
// Jobs beyond the stored count and flags that are absent keep the caller's values, so the caller
// sets the defaults first. An error may leave Jobs partly filled.
void ReadJobList(TStream& F, TJobArray& Jobs, bool& GridColumnOff, bool& MultiColumnOff,
                 bool& SingleColumnOff) {
  std::array<uint8_t, 16> Tag{};
  const bool Whole = F.Read(Tag.data(), 16) == 16;
  const bool Current = Whole && Tag == RoomFileFormatTag;
  const bool Old = Whole && Tag == OldJobListFormatTag;
  // A file without a tag has no count either and is taken as 20 old records.
  int32_t Count = 20;
  if (Current || Old) {
    Count = F.ReadValue<int32_t>();
  } else {
    // Without a tag the bytes just read belong to the first job, so reading starts again from the
    // beginning.
    F.SetPosition(0);
  }
  // The list holds 1000 jobs; a larger count cannot be this program's file.
  if (Count < 0 || Count > MaxJobs)
    throw EReadError("job count " + std::to_string(Count) + " out of range");
  for (int32_t J = 1; J <= Count; ++J) {
    if (Current)
      ReadJob(F, Jobs[J]);
    else
      ReadOldJob(F, Jobs[J]);
  }
  if (!Current) return;
  // Files written before the flags existed end after the jobs. The flags are taken after a
  // Count of 0 as well, since the writer always writes them.
  const auto Flag = [&F](bool& Value) {
    // At the end of the file Read delivers no byte, and the flag keeps the value it came in with.
    uint8_t B = 0;
    if (F.Read(&B, 1) == 1) Value = B != 0;
  };
  Flag(GridColumnOff);
  Flag(MultiColumnOff);
  Flag(SingleColumnOff);
}

// With no files there is nothing to ask and the answer is yes. Unlike ErasePointFiles, this
// neither counts nor erases the auralisation waves.
bool ConfirmEraseJobFiles(int32_t JobNo, const SetOfTFiles& Kinds, const std::string& Question) {
  int32_t Count = 0;
  int64_t Bytes = 0;
  CountJobFiles(JobNo, Kinds, Count, Bytes);
  if (Count == 0) return true;
  if (ShowMessageDlg(EraseQuestion(Count, Bytes) + ", " + Question, TMsgDlgType::mtConfirmation,
                     mbYesNo) != mrYes)
    return false;
  EraseJobFilesOfKinds(JobNo, Kinds);
  return true;
}

// The callbacks are installed only after the jobs are loaded. They hold a pointer to this object,
// so the destructor has to put the earlier ones back; if several lists exist at once, the newest
// must go first.
TJobListObject::TJobListObject() {
  if (FileOfKindExists(TFiles::PcJ, 0)) {
    ReadFile();
  } else {
    SetDefaultJobFile();
    SaveFile();
  }
  // A change of a job's sources erases its results through this list (with its question).
  FPreviousEraser = SetJobFilesEraser([this](int32_t JobNo, const SetOfTFiles& Kinds, bool Ask) {
    return ErasePointFiles(JobNo, Kinds, Ask);
  });
  // The source list's housekeeping asks which source a job's receivers look towards.
  FPreviousReceiverTowards = SetJobReceiverTowards([this](int32_t JobNo) {
    // The number comes from other code, so it is checked before it indexes Jobs; outside the range
    // the answer is 0, not assigned.
    return JobNo >= 1 && JobNo <= MaxJobs ? GetReceiverTowardsNumb(JobNo) : 0;
  });
}

TJobListObject::~TJobListObject() {
  SetJobReceiverTowards(std::move(FPreviousReceiverTowards));
  SetJobFilesEraser(std::move(FPreviousEraser));
}

void TJobListObject::SetDefaultJobFile() {
  Jobs.Fill(DefaultJob);
  FGridColumnOff = false;
  FMultiColumnOff = false;
  FSingleColumnOff = false;
}

void TJobListObject::ReadFile() {
  // Without a source file the job settings and the results refer to nothing, so they are erased
  // with the job file and the defaults hold in memory. Nothing is saved here; the file comes back
  // with the next change that saves.
  if (!FileOfKindExists(TFiles::PcS, 0)) {
    SetOfTFiles Kinds = JobResultKinds;
    for (TFiles K :
         {TFiles::PcJ, TFiles::RaysAndTransitionOrder, TFiles::LocalSouDir, TFiles::His,
          TFiles::HisHit, TFiles::IMSTree, TFiles::Ill, TFiles::Est, TFiles::MFP, TFiles::QRv})
      Kinds.Include(K);
    EraseRoomFiles(Kinds);
    SetDefaultJobFile();
    return;
  }
  // The defaults must be in place before reading, since the file leaves out the default jobs at
  // its end.
  SetDefaultJobFile();
  bool Read = false;
  try {
    // The stream is local to the try block and so is closed before the rename further down, which
    // Windows would otherwise normally refuse.
    TFileStream F(platform::ResolveFileName(RoomFileNameOfKind(TFiles::PcJ, 0)),
                  TFileStream::fmOpenRead);
    ReadJobList(F, Jobs, FGridColumnOff, FMultiColumnOff, FSingleColumnOff);
    Read = true;
  } catch (const std::exception&) {
    Read = false;
  }
  if (!Read) {
    ShowMessageDlg(".PCJ file not compatible (old version) or corrupted, a new one is created.",
                   TMsgDlgType::mtError, mbOK);
    // The unreadable file is kept aside rather than erased: it may hold the user's only copy
    // of the jobs.
    std::error_code Ec;
    std::filesystem::rename(platform::ResolveFileName(RoomFileNameOfKind(TFiles::PcJ, 0)),
                            BrokenJobListFileName(), Ec);
    SetOfTFiles Kinds = JobResultKinds;
    for (TFiles K : {TFiles::PcJ, TFiles::Est, TFiles::MFP, TFiles::QRv}) Kinds.Include(K);
    if (SourceList)
      SourceList->EraseTelvoFiles(Kinds, 0);
    else
      EraseRoomFiles(Kinds);
    // Reading may have failed after some jobs were filled in, so all of them are set back again.
    SetDefaultJobFile();
    return;
  }
  // Without a receiver file the receiver numbers point to nothing. Point and multi-point results
  // and the convolved waves go with them; grid results do not depend on these receivers and stay.
  if (!FileOfKindExists(TFiles::PcR, 0)) {
    for (auto& J : Jobs) J.PointReceiver = 0;
    EraseRoomFiles(
        SetOfTFiles::Range(TFiles::ConvBinauralWavResult, TFiles::CombSurRoundWavResult) +
        PointResultKinds + MultiResultKinds);
  }
}

void TJobListObject::SaveFile() const {
  // Written beside the file and renamed over it, so that a failed write leaves the old list.
  const std::string Name = platform::ResolveFileNameForWriting(RoomFileNameOfKind(TFiles::PcJ, 0));
  // The temporary file lies in the same folder, so the rename stays on one volume and can replace
  // the old file in one step.
  const std::string Temp = Name + ".tmp";
  try {
    TFileStream F(Temp, TFileStream::fmCreate);
    WriteJobList(F, Jobs, FGridColumnOff, FMultiColumnOff, FSingleColumnOff);
  } catch (...) {
    // Removing the partial file reports through Ec, so a failure here cannot take the place of the
    // write error that is passed on.
    std::error_code Ec;
    std::filesystem::remove(Temp, Ec);
    throw;
  }
  // Reached only after the stream has been closed at the end of the try block, so the complete
  // file is what takes the old name.
  std::filesystem::rename(Temp, Name);
}

void TJobListObject::SetGridColumnOff(bool Value) {
  FGridColumnOff = Value;
  SaveFile();
}
void TJobListObject::SetMultiColumnOff(bool Value) {
  FMultiColumnOff = Value;
  SaveFile();
}
void TJobListObject::SetSingleColumnOff(bool Value) {
  FSingleColumnOff = Value;
  SaveFile();
}

// Cuts spaces and control characters from both ends and saves only if the text then differs. The
// cast to unsigned char matters for UTF-8: the bytes of a letter such as é are above 127 and, as
// signed values, would count as below a space and be cut off.
bool TJobListObject::SetJobDescr(int32_t JobNo, const std::string& Descr) {
  size_t First = 0;
  size_t Last = Descr.size();
  while (First < Last && static_cast<unsigned char>(Descr[First]) <= ' ') ++First;
  while (Last > First && static_cast<unsigned char>(Descr[Last - 1]) <= ' ') --Last;
  const std::string Trimmed = Descr.substr(First, Last - First);
  if (Trimmed != Jobs[JobNo].JobDescr) {
    Jobs[JobNo].JobDescr = Trimmed;
    SaveFile();
  }
  return true;
}

std::string TJobListObject::GetReceiverTowardsString(int32_t JobNo) const {
  const int32_t Number = Jobs[JobNo].ReceiverTowards;
  if (Number == 0) return "Not assigned";
  if (!SourceList) return {};
  return SourceList->GetShortDescriptionString(SourceList->GetItemNo(Number));
}

std::string TJobListObject::GetPointReceiverString(int32_t JobNo) const {
  const int32_t Number = Jobs[JobNo].PointReceiver;
  if (Number == 0) return "Not assigned";
  if (!ReceiverList) return {};
  return ReceiverList->GetDescriptionStringRelUserNo(Number);
}

// Changing the aim affects every kind of result, so EraseJobFiles asks about all of them. The
// results go before the new number is saved; an interruption in between leaves results missing
// rather than results that belong to another setting.
bool TJobListObject::SetReceiverTowardsNumb(int32_t JobNo, int32_t SourceNumber) {
  if (Jobs[JobNo].ReceiverTowards == SourceNumber) return true;
  const int32_t Old = Jobs[JobNo].ReceiverTowards;
  Jobs[JobNo].ReceiverTowards = SourceNumber;
  bool Result = EraseJobFiles(JobNo);
  if (Result)
    SaveFile();
  else
    Jobs[JobNo].ReceiverTowards = Old;
  // The views redraw the job's aiming.
  if (Result) NotifySourcesChanged();
  return Result;
}

// Returns the callback that was set before, so the caller can put it back when it is done.
TGridDefinitionWindowsCloser SetGridDefinitionWindowsCloser(TGridDefinitionWindowsCloser Closer) {
  return std::exchange(GridDefinitionWindowsCloser(), std::move(Closer));
}

// Switching on erases nothing but needs at least one grid surface. Switching off needs consent if
// grid results exist, and a refusal leaves the job as it was.
bool TJobListObject::SetGridOn(int32_t JobNo, bool OnOff) {
  if (Jobs[JobNo].GridOn == OnOff) return true;
  if (OnOff) {
    // Open Define Grid windows are closed first, so that their selections reach the grid
    // surfaces list.
    if (GridDefinitionWindowsCloser()) GridDefinitionWindowsCloser()();
    if (!GridSurfacesList || GridSurfacesList->Count() == 0) {
      ShowMessageDlg(
          "No grid receiver surfaces has been selected in the \r\n'Define grid' menu - so it "
          "makes no sense to turn on the grid option.",
          TMsgDlgType::mtError, mbOK);
      return false;
    }
  } else if (!ConfirmEraseJobFiles(JobNo, GridResultKinds,
                                   "Delete Grid Response and /or 3D Direct SPL?")) {
    return false;
  }
  Jobs[JobNo].GridOn = OnOff;
  SaveFile();
  return true;
}

bool TJobListObject::SetMultiOn(int32_t JobNo, bool OnOff) {
  if (Jobs[JobNo].MultiOn == OnOff) return true;
  if (!OnOff && !ConfirmEraseJobFiles(JobNo, MultiResultKinds, "Delete Multi Point Response ?"))
    return false;
  Jobs[JobNo].MultiOn = OnOff;
  SaveFile();
  return true;
}

bool TJobListObject::SetPointReceiver(int32_t JobNo, int32_t PointReceiverNo) {
  if (Jobs[JobNo].PointReceiver == PointReceiverNo) return true;
  const int32_t Towards = Jobs[JobNo].ReceiverTowards;
  // The distance can be checked only when both ends are assigned and both lists are loaded;
  // otherwise the receiver is taken without it.
  if (Towards != 0 && PointReceiverNo != 0 && SourceList && ReceiverList) {
    const int ReceiverItem = ReceiverList->GetItemNo(PointReceiverNo);
    const int SourceItem = SourceList->GetItemNo(Towards);
    if (ReceiverItem >= 0 && SourceItem >= 0 && ReceiverList->Receiver(ReceiverItem)) {
      TPt3D R;
      ReceiverList->GetRelReceiverPosition(ReceiverItem, R);
      const TPt3D S = SourceList->GetRelSourcePosition(SourceItem);
      const double Distance = std::sqrt((R.x - S.x) * (R.x - S.x) + (R.y - S.y) * (R.y - S.y) +
                                        (R.z - S.z) * (R.z - S.z));
      // Offsets of 0.05 m in x and y give about 0.07 m and are refused.
      if (Distance < 0.1) {
        ShowMessageDlg(std::string("Distance < 0") + DecimalSeparator() +
                           "10 m, between receiver: " + std::to_string(PointReceiverNo) +
                           " and source: " + std::to_string(Towards) + " (Towards point)",
                       TMsgDlgType::mtError, mbOK);
        return false;
      }
    }
  }
  // The new number is set before the question and taken back if the user refuses or the waves
  // cannot be erased, so memory and file agree again.
  const int32_t Old = Jobs[JobNo].PointReceiver;
  Jobs[JobNo].PointReceiver = PointReceiverNo;
  if (ErasePointFiles(JobNo, PointResultKinds, true)) {
    SaveFile();
    return true;
  }
  Jobs[JobNo].PointReceiver = Old;
  return false;
}

void TJobListObject::ResetJob(int32_t JobNo) {
  // Erasing without a question comes first: once these files are gone, the setters below find no
  // point, grid or multi-point results to ask about. Each setter saves its own change.
  ErasePointFiles(JobNo, PointResultKinds + GridResultKinds + MultiResultKinds, false);
  SetPointReceiver(JobNo, 0);
  SetReceiverTowardsNumb(JobNo, 0);
  SetMultiOn(JobNo, false);
  SetGridOn(JobNo, false);
  SetJobDescr(JobNo, DefaultJob.JobDescr);
}

// Each job that looks towards the source puts its own question, and a job whose question is
// refused keeps the number. The auralisation lists are cleaned once at the end, and only if some
// job changed.
void TJobListObject::InvalidateSource(int32_t UserNumber) {
  bool Changed = false;
  for (int32_t J = 1; J <= MaxJobs; ++J)
    if (Jobs[J].ReceiverTowards == UserNumber && SetReceiverTowardsNumb(J, 0)) Changed = true;
  if (Changed) CleanAuralisationLists();
}

// Asks one question for all jobs together. The folder snapshot taken at the start serves both the
// count and the choice of jobs to erase from, which spares a look at the disk for each job and
// kind.
bool TJobListObject::ConfirmOverWriteReceiver(int32_t ReceiverNo, bool ErasingIt) {
  int32_t Count = 0;
  int64_t Bytes = 0;
  const TRoomFolderFiles Files;
  for (int32_t J = 1; J <= MaxJobs; ++J) {
    if (Jobs[J].PointReceiver == ReceiverNo) {
      AddJobWaveResults(J, Count, Bytes);
      Files.Count(J, PointResultKinds, Count, Bytes);
    }
    // A multi-point result uses every receiver of the room.
    Files.Count(J, MultiResultKinds, Count, Bytes);
  }
  const std::string Question = ErasingIt ? "Delete receiver ?" : "Save receiver ?";
  bool Result = true;
  if (Count > 0)
    Result = ShowMessageDlg(EraseQuestion(Count, Bytes, "\r\n") + ", " + Question +
                                "\r\n    (Press F1 for help!)",
                            TMsgDlgType::mtConfirmation, mbYesNo, 1130) == mrYes;
  if (Result) {
    for (int32_t J = 1; J <= MaxJobs; ++J) {
      int32_t Found = 0;
      int64_t Unused = 0;
      Files.Count(J, MultiResultKinds, Found, Unused);
      if (Found > 0) EraseJobFilesOfKinds(J, MultiResultKinds);
      if (Jobs[J].PointReceiver == ReceiverNo) {
        // A wave that cannot be erased turns the result to false, but the loop goes on. The return
        // below then comes before any job loses its receiver number.
        if (!EraseJobWaveResults(J)) Result = false;
        EraseJobFilesOfKinds(J, PointResultKinds);
      }
    }
  }
  if (!Result) return false;
  if (ErasingIt) {
    // The numbers are cleared directly, not through SetPointReceiver, which would ask and save
    // again for each job although the results are already gone.
    for (auto& J : Jobs)
      if (J.PointReceiver == ReceiverNo) J.PointReceiver = 0;
    CleanAuralisationLists();
    SaveFile();
  }
  RefreshJobForms();
  return Result;
}

// The auralisation waves of the job are always included, whatever FilesToErase holds. Without
// PromtForAccept, or with nothing to erase, no question appears.
bool TJobListObject::ErasePointFiles(int32_t JobNo, const SetOfTFiles& FilesToErase,
                                     bool PromtForAccept) {
  int32_t Count = 0;
  int64_t Bytes = 0;
  AddJobWaveResults(JobNo, Count, Bytes);
  CountJobFiles(JobNo, FilesToErase, Count, Bytes);
  if (Count > 0 && PromtForAccept &&
      ShowMessageDlg(EraseQuestion(Count, Bytes) + ",accept changes?\r\n    (Press F1 for help!)",
                     TMsgDlgType::mtConfirmation, mbYesNo, 1130) != mrYes)
    return false;
  // The waves go first: if one cannot be removed, the function stops with the job's other files
  // still in place, and a setter that called it restores its old value.
  if (!EraseJobWaveResults(JobNo)) return false;
  EraseJobFilesOfKinds(JobNo, FilesToErase);
  return true;
}

// Works like ErasePointFiles for all result kinds, but cannot be told to skip the question, which
// names the job because callers such as InvalidateSource may go through several in a row.
bool TJobListObject::EraseJobFiles(int32_t JobNo) {
  int32_t Count = 0;
  int64_t Bytes = 0;
  AddJobWaveResults(JobNo, Count, Bytes);
  CountJobFiles(JobNo, JobResultKinds, Count, Bytes);
  if (Count > 0 &&
      ShowMessageDlg(EraseQuestion(Count, Bytes) + ", accept new point response settings for job " +
                         std::to_string(JobNo) + "?\r\n    (Press F1 for help!)",
                     TMsgDlgType::mtConfirmation, mbYesNo, 1130) != mrYes)
    return false;
  if (!EraseJobWaveResults(JobNo)) return false;
  EraseJobFilesOfKinds(JobNo, JobResultKinds);
  return true;
}

}  // namespace telvo
