/*
 * Counts, erases and copies the files of a room by walking the file kinds up to the lighting files
 * and sorting each kind into room files, per-source files or job results, which decides the
 * numbers it is looked for under. A source number of 0 selects all sources and jobs. Confirming an
 * overwrite chains the steps: count, ask, erase, then refresh the job windows. Job results leave
 * marks per job while the kinds are walked, and these marks decide afterwards which wave results
 * belong to the operation, so the wave pass has to come last. The hooks, the lists cleaner and the
 * erase wait limit are file-level variables that the setters swap.
 */
#include "sources/SourceFiles.h"

#include <array>
#include <exception>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "setup/ExternalPrograms.h"
#include "sources/SourceLists.h"

namespace telvo {

// The operations test this set before the per-source and job sets, so a kind that is in several
// sets is handled as a room file.
const SetOfTFiles TelvoRoomFileKinds = [] {
  SetOfTFiles S = SetOfTFiles::Range(TFiles::Sur, TFiles::Afx) +
                  SetOfTFiles{TFiles::RaysAndTransitionOrder, TFiles::MeasuredOld,
                              TFiles::MeasuredEx, TFiles::_3DMatrix, TFiles::Targets};
  // Taken out after the ranges are joined, so these two stay out whatever the range above spans.
  S.Exclude(TFiles::Bak);
  S.Exclude(TFiles::Unused10);
  return S;
}();
const SetOfTFiles SourceCalcFileKindsCounted = {TFiles::LocalSouDir, TFiles::His, TFiles::HisHit,
                                                TFiles::IMSTree, TFiles::Ill};
const SetOfTFiles SourceResultFileKindsCounted = {TFiles::Est, TFiles::MFP, TFiles::QRv};
// Serves the copying as well as the erasing: a kind added here is also copied for each source in
// the list.
const SetOfTFiles SourceFileKindsErased = {TFiles::Est,     TFiles::MFP, TFiles::His,
                                           TFiles::HisHit,  TFiles::IMSTree, TFiles::QRv,
                                           TFiles::Ill};
const SetOfTFiles JobResultFileKindsErased =
    SetOfTFiles::Range(TFiles::Ene, TFiles::MPtEx) + SetOfTFiles{TFiles::MSource} +
    SetOfTFiles::Range(TFiles::ParOld, TFiles::WavBRIR);
const SetOfTFiles AuralisationResultKinds =
    SetOfTFiles::Range(TFiles::ConvBinauralWavResult, TFiles::CombSurRoundWavResult);

namespace {

TSourceFileWindowHooks WindowHooks;
TJobReceiverTowards ReceiverTowards;
TJobWaveResultHooks WaveResultHooks;
std::function<void()> ListsCleaner;
std::chrono::milliseconds EraseWaitLimit{3000};

// The operations visit the kinds up to the lighting files; the targets are never touched here.
constexpr int LastKindVisited = static_cast<int>(TFiles::Ill);

// Job results of these kinds do not by themselves pull in the auralisation results of the job.
const SetOfTFiles KindsMarkingNoJob = {TFiles::BFormat, TFiles::SurRound, TFiles::LeftSim,
                                       TFiles::RightSim, TFiles::WavBRIR};

using TJobMarks = std::array<bool, MaxJobs + 1>;

// Which wave results go with a set of kinds. A set that names wave-result kinds (for all
// sources) takes those of every job, and of a job whose results go also the results of the
// formats whose responses go: a change of one format's output leaves the other formats' results
// good. A set that names none takes all wave results of the jobs whose results go.
class TWaveResultKinds {
 public:
  // A single source never names wave kinds: both sets stay empty, and OfJob then falls back to all
  // wave results of the marked jobs.
  TWaveResultKinds(const SetOfTFiles& Kinds, int32_t SouNum) {
    if (SouNum != 0) return;
    // Subtracting what is not a wave result leaves the intersection of Kinds with the wave-result
    // kinds.
    FNamed = Kinds - (Kinds - AuralisationResultKinds);
    if (FNamed == SetOfTFiles{}) return;
    const TFiles Formats[3][3] = {
        {TFiles::WavBRIR, TFiles::ConvBinauralWavResult, TFiles::CombBinauralWavResult},
        {TFiles::BFormat, TFiles::ConvBFormatWavResult, TFiles::CombBFormatWavResult},
        {TFiles::SurRound, TFiles::ConvSurRoundWavResult, TFiles::CombSurRoundWavResult}};
    // Example: Kinds holds WavBRIR and ConvBFormatWavResult. FNamed is then ConvBFormatWavResult
    // and FOfResponses the two binaural results, so an unmarked job gives up one kind and a marked
    // job three.
    for (const auto& F : Formats)
      if (Kinds.Contains(F[0])) FOfResponses = FOfResponses + SetOfTFiles{F[1], F[2]};
  }
  // JobMarked tells that the job has a result file of a marking kind in the operation. An empty
  // set as the answer means that the job is left alone.
  SetOfTFiles OfJob(bool JobMarked) const {
    if (FNamed == SetOfTFiles{}) return JobMarked ? AuralisationResultKinds : SetOfTFiles{};
    return JobMarked ? FNamed + FOfResponses : FNamed;
  }

 private:
  SetOfTFiles FNamed, FOfResponses;
};

// An empty std::function throws when it is called, so a hook that is not installed is skipped
// here.
void Call(const std::function<void()>& Hook) {
  if (Hook) Hook();
}

// The numbers under which a room-file kind is looked for; SouNum limits the history slots and
// leaves out the measurements.
std::vector<int> RoomFileNumbers(TFiles Kind, int32_t SouNum, bool AllNumbers) {
  std::vector<int> Numbers;
  if (Kind == TFiles::MatHistory) {
    // For the history SouNum is a slot number, not a source: 3 gives slot 3 alone, 0 gives all
    // slots, and a number above MaxMaterialHistory gives none. AllNumbers overrides it.
    for (int n = 1; n <= MaxMaterialHistory; ++n)
      if (AllNumbers || SouNum == 0 || n == SouNum) Numbers.push_back(n);
  } else if (Kind == TFiles::MeasuredOld || Kind == TFiles::MeasuredEx) {
    if (AllNumbers || SouNum == 0)
      for (int n = 1; n <= MaxFileNumber; ++n) Numbers.push_back(n);
  } else {
    // All other room files exist once, under number 0, and are selected even when SouNum names a
    // single source.
    Numbers.push_back(0);
  }
  return Numbers;
}

// The user numbers of the sources in list order that SouNum selects.
std::vector<int32_t> SelectedSources(const TSourceList& List, int32_t SouNum) {
  // A number that is not in the list gives an empty result, so the files of a source must be
  // handled while the source is still listed.
  std::vector<int32_t> Numbers;
  for (int i = 0; i < List.GetCount(); ++i) {
    const int32_t n = List.GetUserNo(i);
    if (SouNum == 0 || n == SouNum) Numbers.push_back(n);
  }
  return Numbers;
}

// Per job: the source numbered SouNum is active in it, or its receivers look towards it.
TJobMarks JobsConcerning(const TSourceList& List, int32_t SouNum) {
  // Job numbers start at 1, so the array has MaxJobs + 1 entries and entry 0 stays unused.
  TJobMarks Concerns{};
  // A negative index means that the number is not in the list; the test below then leaves only the
  // direction of the receivers to decide.
  const int Item = List.GetItemNo(SouNum);
  for (int32_t j = 1; j <= MaxJobs; ++j)
    Concerns[static_cast<size_t>(j)] = (Item >= 0 && List.IsActive(j, Item)) ||
                                       (ReceiverTowards && ReceiverTowards(j) == SouNum);
  return Concerns;
}

int64_t SizeOfFile(const std::string& Path) { return GetFileSizeByName(Path); }

// Erases the file and waits until it is gone; after the wait limit it gives up and tells the
// user which file stayed.
bool EraseAndWait(const std::string& Path) {
  // The result of the erase matters only while the file is still there: a refused erase is
  // reported at once, a successful one is given time until the deadline. A file that is gone
  // counts as erased either way.
  const bool Erased = EraseFileQuiet(Path);
  // The steady clock keeps the wait at its length when the system time is changed meanwhile.
  const auto Deadline = std::chrono::steady_clock::now() + EraseWaitLimit;
  while (platform::FileExistsCI(Path)) {
    if (!Erased || std::chrono::steady_clock::now() >= Deadline) {
      // The name the file is still there under (it may differ from Path in letter case).
      ShowMessageDlg(fmt::format("The file \"{}\" could not be erased; it may be in use by another "
                                 "program.",
                                 platform::ResolveFileName(Path)),
                     TMsgDlgType::mtError, mbOK);
      return false;
    }
    // The calling thread sleeps between the looks at the disk, so a long wait limit also blocks
    // the caller for that long.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The texts bring their own spaces, and the plural suffix is put straight behind Label, so Label
// has to end in the singular noun.
std::string CountLine(int64_t Count, const char* Label, const char* WillBeErased, int64_t Bytes,
                      const char* Close) {
  return fmt::format("{}{}{}{}({}){}\r\n", Count, Label, PluralSuffix(Count), WillBeErased,
                     FormatByteSize(static_cast<long double>(Bytes)), Close);
}

// Copies each source's file of kind From over its file of kind To.
void CopyEachSourceFile(const TSourceList& List, TFiles From, TFiles To) {
  // A source without a From file is passed over, and a To file it already has stays as it is.
  for (int i = 0; i < List.GetCount(); ++i) {
    const int32_t n = List.GetUserNo(i);
    if (FileOfKindExists(From, n))
      CopyFileReplacing(platform::ResolveFileName(RoomFileNameOfKind(From, n)),
                        platform::ResolveFileNameForWriting(RoomFileNameOfKind(To, n)));
  }
}

}  // namespace

// The swap leaves the former hooks in the parameter, which is returned, so a caller can keep them
// and put them back later. The other setters work the same way.
TSourceFileWindowHooks SetSourceFileWindowHooks(TSourceFileWindowHooks Hooks) {
  std::swap(WindowHooks, Hooks);
  return Hooks;
}

void RefreshJobForms() { Call(WindowHooks.UpdateJobForm); }

void NotifySourcesChanged() { Call(WindowHooks.SourcesChanged); }

TJobReceiverTowards SetJobReceiverTowards(TJobReceiverTowards Query) {
  std::swap(ReceiverTowards, Query);
  return Query;
}

TJobWaveResultHooks SetJobWaveResultHooks(TJobWaveResultHooks Hooks) {
  std::swap(WaveResultHooks, Hooks);
  return Hooks;
}

void CountJobWaveResults(int32_t JobNo, int64_t& NumbWavFiles, int64_t& NumbWavBytes) {
  NumbWavFiles = 0;
  NumbWavBytes = 0;
  if (WaveResultHooks.Count)
    WaveResultHooks.Count(JobNo, AuralisationResultKinds, NumbWavFiles, NumbWavBytes);
}

bool EraseJobWaveResults(int32_t JobNo) {
  // Without a hook there is nothing to erase, which counts as success, so callers need not ask
  // whether the auralisation lists exist.
  return WaveResultHooks.Erase ? WaveResultHooks.Erase(JobNo, AuralisationResultKinds) : true;
}

std::function<void()> SetAuralisationListsCleaner(std::function<void()> Cleaner) {
  std::swap(ListsCleaner, Cleaner);
  return Cleaner;
}

void CleanAuralisationLists() { Call(ListsCleaner); }

void ReleaseRoomFiles() {
  // The player is stopped before the windows are asked to let go. Counting and erasing both begin
  // here, so even a mere count ends a running playback.
  StopExternalPlayer();
  Call(WindowHooks.ReleaseFiles);
}

std::chrono::milliseconds SetFileEraseWaitLimit(std::chrono::milliseconds Limit) {
  std::swap(EraseWaitLimit, Limit);
  return Limit;
}

// ---- counting -------------------------------------------------------------------------------

void TSourceList::GetTelvoFileSizes(const SetOfTFiles& FilesToSearch, int32_t SouNum,
                                    int64_t& SizeOfRoomFiles, int32_t& NumbOfRoomFiles,
                                    int64_t& SizeOfCalcFiles, int32_t& NumbOfCalcFiles,
                                    int64_t& SizeOfResultFiles,
                                    int32_t& NumbOfResultFiles) const {
  // The totals are set to 0 here, so the caller need not clear them. Room files, calculation files
  // and results are summed apart because the question to the user names them on separate lines;
  // wave results are added to the results.
  ReleaseRoomFiles();
  SizeOfRoomFiles = SizeOfCalcFiles = SizeOfResultFiles = 0;
  NumbOfRoomFiles = NumbOfCalcFiles = NumbOfResultFiles = 0;
  TJobMarks Marked{};
  const TRoomFolder Folder(RoomBaseName);
  const std::vector<int32_t> Sources = SelectedSources(*this, SouNum);
  // With SouNum 0 the array stays all false and is not consulted, as the job loop tests SouNum
  // first.
  const TJobMarks Concerns = SouNum == 0 ? TJobMarks{} : JobsConcerning(*this, SouNum);
  // Returns whether the file is there, which the job branch needs to mark the job. A missing file
  // changes neither total.
  const auto CountFile = [&](TFiles Kind, int Number, int64_t& Size, int32_t& Count) {
    const std::string Path = Folder.FindFirst(FileExtOfKind(Kind, Number));
    if (Path.empty()) return false;
    Size += SizeOfFile(Path);
    ++Count;
    return true;
  };
  for (int K = 0; K <= LastKindVisited; ++K) {
    const TFiles Kind = static_cast<TFiles>(K);
    if (!FilesToSearch.Contains(Kind)) continue;
    if (TelvoRoomFileKinds.Contains(Kind)) {
      for (int n : RoomFileNumbers(Kind, SouNum, false))
        CountFile(Kind, n, SizeOfRoomFiles, NumbOfRoomFiles);
    } else if (SourceCalcFileKindsCounted.Contains(Kind)) {
      for (int32_t n : Sources) CountFile(Kind, n, SizeOfCalcFiles, NumbOfCalcFiles);
    } else if (SourceResultFileKindsCounted.Contains(Kind)) {
      for (int32_t n : Sources) CountFile(Kind, n, SizeOfResultFiles, NumbOfResultFiles);
    } else if (JobResultFileKindsErased.Contains(Kind)) {
      for (int32_t j = 1; j <= MaxJobs; ++j) {
        if (SouNum != 0 && !Concerns[static_cast<size_t>(j)]) continue;
        // CountFile has to stand first in this condition: with the operands swapped, the kinds
        // that mark no job would no longer be counted.
        if (CountFile(Kind, j, SizeOfResultFiles, NumbOfResultFiles) &&
            !KindsMarkingNoJob.Contains(Kind))
          Marked[static_cast<size_t>(j)] = true;
      }
    }
  }
  if (!WaveResultHooks.Count) return;
  // This runs after the loop over the kinds because a job may be marked by any of them.
  const TWaveResultKinds Waves(FilesToSearch, SouNum);
  for (int32_t j = 1; j <= MaxJobs; ++j) {
    const SetOfTFiles Kinds = Waves.OfJob(Marked[static_cast<size_t>(j)]);
    if (Kinds == SetOfTFiles{}) continue;
    // The hook reports into fresh variables for each job, which are then added; passing the totals
    // themselves would let it overwrite them.
    int64_t Files = 0, Bytes = 0;
    WaveResultHooks.Count(j, Kinds, Files, Bytes);
    NumbOfResultFiles += static_cast<int32_t>(Files);
    SizeOfResultFiles += Bytes;
  }
}

// ---- erasing --------------------------------------------------------------------------------

bool TSourceList::EraseTelvoFiles(const SetOfTFiles& FilesToErase, int32_t SouNum) const {
  // The per-source files go first, then room files and job results, then the wave results. A file
  // that stays makes the result False but does not stop the first two passes.
  ReleaseRoomFiles();
  bool Result = true;
  try {
    // Declared inside the try block together with the folder, so that an exception while the
    // room's files are looked up also ends in False instead of reaching the caller.
    TJobMarks Marked{};
    const TRoomFolder Folder(RoomBaseName);
    const std::vector<int32_t> Sources = SelectedSources(*this, SouNum);
    // Every file that is there is erased, even after one would not go: what stays is stale.
    for (int K = 0; K <= LastKindVisited; ++K) {
      const TFiles Kind = static_cast<TFiles>(K);
      if (!FilesToErase.Contains(Kind) || !SourceFileKindsErased.Contains(Kind)) continue;
      for (int32_t n : Sources) {
        const std::string Path = Folder.FindFirst(FileExtOfKind(Kind, n));
        if (!Path.empty() && !EraseAndWait(Path)) Result = false;
      }
    }
    // Asks the list which jobs the source is active in, so the source has to be in the list and
    // its job switches unchanged when the erase is called.
    const TJobMarks Concerns = SouNum == 0 ? TJobMarks{} : JobsConcerning(*this, SouNum);
    for (int K = 0; K <= LastKindVisited; ++K) {
      const TFiles Kind = static_cast<TFiles>(K);
      if (!FilesToErase.Contains(Kind)) continue;
      if (TelvoRoomFileKinds.Contains(Kind)) {
        for (int n : RoomFileNumbers(Kind, SouNum, false)) {
          const std::string Path = Folder.FindFirst(FileExtOfKind(Kind, n));
          if (Path.empty()) continue;
          const bool Gone = EraseAndWait(Path);
          if (!Gone) Result = false;
          // The window is closed only once its file is really gone; if the file stays, the window
          // stays too.
          if (Gone && Kind == TFiles::_3DMatrix) Call(WindowHooks.CloseMatrixWindow);
        }
      } else if (JobResultFileKindsErased.Contains(Kind)) {
        for (int32_t j = 1; j <= MaxJobs; ++j) {
          if (SouNum != 0 && !Concerns[static_cast<size_t>(j)]) continue;
          // The job is marked whether or not its file is there, unlike in the counting. Wave
          // results built on a job are thus also erased when the job's own file is already
          // missing.
          if (!KindsMarkingNoJob.Contains(Kind)) Marked[static_cast<size_t>(j)] = true;
          // The job-file eraser lets the windows go of the file first; it is only asked for a
          // file that is there, as it would look the missing name up again.
          if (!Folder.FindFirst(FileExtOfKind(Kind, j)).empty() && !EraseFileOfKind(Kind, j))
            Result = false;
        }
      }
    }
    // The wave results are kept when any file before them would not go, and the loop stops at the
    // first job whose wave results stay.
    if (Result && WaveResultHooks.Erase) {
      const TWaveResultKinds Waves(FilesToErase, SouNum);
      for (int32_t j = 1; j <= MaxJobs && Result; ++j) {
        const SetOfTFiles Kinds = Waves.OfJob(Marked[static_cast<size_t>(j)]);
        if (!(Kinds == SetOfTFiles{})) Result = WaveResultHooks.Erase(j, Kinds);
      }
    }
  } catch (const std::exception&) {
    Result = false;
  }
  return Result;
}

// ---- confirming -----------------------------------------------------------------------------

int TSourceList::ConfirmOverwriteCalcAndResultFiles(const SetOfTFiles& FilesToOverwrite,
                                                    int32_t SouNum, const std::string& TextLine,
                                                    TconfOvrWriteFiles confOvrWriteFiles) const {
  // Returns mrYes when the files are gone and the caller may go on, the user's own answer when it
  // was not Yes, and mrCancel when the erase failed after a Yes.
  static constexpr int HelpContext = 1130;
  static constexpr const char* HelpLine = "    (Press F1 for help!)";
  // Stays mrYes when no question is asked, so confNever erases without asking.
  int Answer = mrYes;
  if (confOvrWriteFiles != TconfOvrWriteFiles::confNever) {
    int64_t RoomBytes = 0, CalcBytes = 0, ResultBytes = 0;
    int32_t RoomCount = 0, CalcCount = 0, ResultCount = 0;
    GetTelvoFileSizes(FilesToOverwrite, SouNum, RoomBytes, RoomCount, CalcBytes, CalcCount,
                      ResultBytes, ResultCount);
    // When no file is found, confOnAnyChange still asks, with TextLine alone; the other modes go
    // on as if the user had agreed.
    if (RoomCount + CalcCount + ResultCount > 0) {
      std::string Question;
      if (RoomCount > 0)
        Question += CountLine(RoomCount, " Calculation file", " will be erased ", RoomBytes, ". ");
      if (CalcCount > 0)
        Question += CountLine(CalcCount, " Calculation file", " will be erased ", CalcBytes, ". ");
      if (ResultCount > 0)
        Question += CountLine(ResultCount, " Result file", " will be erased ", ResultBytes, ".");
      Question += "\r\n" + TextLine + "\r\n" + HelpLine;
      Answer = ShowMessageDlg(Question, TMsgDlgType::mtConfirmation, mbYesNo, HelpContext);
    } else if (confOvrWriteFiles == TconfOvrWriteFiles::confOnAnyChange) {
      Answer = ShowMessageDlg(TextLine + "\r\n" + HelpLine, TMsgDlgType::mtConfirmation, mbYesNo,
                              HelpContext);
    }
  }
  if (Answer != mrYes) return Answer;
  // The erase also runs when the count was 0 or was never made. The job windows are refreshed even
  // after a failure, since some files may already be gone.
  const bool Erased = EraseTelvoFiles(FilesToOverwrite, SouNum);
  RefreshJobForms();
  return Erased ? mrYes : mrCancel;
}

// ---- copying --------------------------------------------------------------------------------

void TSourceList::CopyTelvoFiles(const SetOfTFiles& FilesToCopy, const std::string& DestFileName,
                                 const TCopyProgress& Progress,
                                 const std::atomic<bool>& IsCanceled,
                                 const std::string& SourceBase) const {
  // Progress receives the size of each file as it is copied and one closing code at the end. Two
  // files of 100 and 250 bytes give 100, 250 and CopyProgressFinished.
  const auto Report = [&](int64_t Value) {
    if (Progress) Progress(Value);
  };
  // SourceBase changes only where the files are read from; the source numbers still come from this
  // list.
  const TRoomFolder Folder(SourceBase.empty() ? RoomBaseName : SourceBase);
  const std::string Dest = platform::NormalizeSeparators(DestFileName);
  bool Cancelled = false;
  // Copies the room's file of the kind and number when there is one: False only when it is
  // there and would not copy, or the copy was cancelled (Cancelled then says so).
  const auto CopyOne = [&](TFiles Kind, int Number, bool& Existed) {
    const std::string Ending = FileExtOfKind(Kind, Number);
    const std::string Source = Folder.FindFirst(Ending);
    Existed = !Source.empty();
    // A missing file is no failure, as a room seldom has a file for all numbers; Existed lets the
    // caller tell it from a copied one.
    if (!Existed) return true;
    const TCopyOutcome Outcome = CopyFileCancellable(Source, Dest + Ending, IsCanceled);
    // A cancelled copy also returns False, so the callers look at Cancelled before they report a
    // failure.
    Cancelled = Outcome == TCopyOutcome::Cancelled;
    if (Outcome != TCopyOutcome::Copied) return false;
    Report(SizeOfFile(Source));
    return true;
  };
  bool OK = true;
  bool AnyJobFile = false;
  for (int K = 0; K <= LastKindVisited; ++K) {
    const TFiles Kind = static_cast<TFiles>(K);
    if (!FilesToCopy.Contains(Kind)) continue;
    bool Existed = false;
    if (TelvoRoomFileKinds.Contains(Kind)) {
      for (int n : RoomFileNumbers(Kind, 0, true))
        if (!CopyOne(Kind, n, Existed)) {
          OK = false;
          // Room files stop at the first failure, while sources and jobs go on to the end of the
          // kind unless cancelled. In both cases the failure is reported before the next kind
          // starts.
          break;
        }
    } else if (SourceFileKindsErased.Contains(Kind)) {
      for (int i = 0; i < GetCount() && !Cancelled; ++i)
        if (!CopyOne(Kind, GetUserNo(i), Existed)) OK = false;
    } else if (JobResultFileKindsErased.Contains(Kind)) {
      for (int32_t j = 1; j <= MaxJobs && !Cancelled; ++j) {
        if (!CopyOne(Kind, j, Existed)) OK = false;
        // Gathers over all job kinds, because Existed is set anew by each copy.
        AnyJobFile = AnyJobFile || Existed;
      }
    }
    // Tested before OK, since a cancelled copy has set OK to False as well and would otherwise be
    // reported as failed. Files copied so far stay at the destination.
    if (Cancelled || IsCanceled.load()) return Report(CopyProgressCancelled);
    if (!OK) return Report(CopyProgressFailed);
  }
  if (AnyJobFile) {
    // The wave results built on the jobs go with them, whether or not they were asked for.
    for (int K = static_cast<int>(TFiles::ConvBinauralWavResult);
         K <= static_cast<int>(TFiles::CombSurRoundWavResult); ++K) {
      // These kinds are outside the loop above, which ends at the lighting files, so they are
      // copied here without a look at FilesToCopy.
      const TFiles Kind = static_cast<TFiles>(K);
      const bool Mix = Kind == TFiles::CombBinauralWavResult ||
                       Kind == TFiles::CombBFormatWavResult || Kind == TFiles::CombSurRoundWavResult;
      // Mixes and single results are numbered separately, each with its own upper limit.
      const int Last = Mix ? MaxMixNumber : MaxFileNumber;
      for (int n = 1; n <= Last; ++n) {
        bool Existed = false;
        const bool Copied = CopyOne(Kind, n, Existed);
        if (Cancelled || IsCanceled.load()) return Report(CopyProgressCancelled);
        if (!Copied) return Report(CopyProgressFailed);
      }
    }
  }
  Report(CopyProgressFinished);
}

// ---- the quick-estimate backup ----------------------------------------------------------------

void TSourceList::BackUpQRvFiles() const { CopyEachSourceFile(*this, TFiles::QRv, TFiles::QRvBackUp); }

// The backup files stay in place, so a restore can be repeated. A source without a backup keeps
// its present estimate.
void TSourceList::RestoreQRvFiles() const {
  CopyEachSourceFile(*this, TFiles::QRvBackUp, TFiles::QRv);
}

}  // namespace telvo
