// Speed of a single-point job as the job window runs it: the job's sources traced, then its point
// response with every result file and wave response the room's set-up asks for. The room is a
// room file (a copy: its result and ray-strike files are written beside it); job 1 is run with the
// room's own band groups and response length and the given total of rays, on each thread count
// in turn. One line per thread count: the whole job's seconds (the HRTF set's loading included),
// the trace's, the point response's calculation (the arrivals, their booking and the parameters),
// the binaural booking within it (the time its chunks took, which partly runs beside the rest of
// the booking), the result files (wave responses included), the process's CPU time, and whether
// the result files are those of the first thread count. Then the result files' digests, to
// compare with another build's.
//
// The binaural response uses the program's default HRTF set (the 5 degree set, converted into a
// temporary folder from the text set the build makes), with its diffuse-field response as the
// headphone response.
//
//   SinglePointBench ROOM RAYS THREADS...

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "assignment/RoomAssigner.h"
#include "auralisation/CreateFilteredHRTF.h"
#include "calc/trace/SourceTracing.h"
#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/StopWatch.h"
#include "jobs/JobList.h"
#include "jobs/run/SinglePointRun.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace telvo;
namespace fs = std::filesystem;

double Since(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// The kinds of a job's point-response files.
constexpr TFiles ResultKinds[] = {TFiles::DiffrLines, TFiles::ParEx,   TFiles::DecayRose,
                                  TFiles::Dietsch,    TFiles::Ene,     TFiles::Dns,
                                  TFiles::Ely,        TFiles::ST,      TFiles::WavBRIR,
                                  TFiles::IACC,       TFiles::BFormat, TFiles::SurRound};

// The program's default HRTF set converted in Folder; False (with Error) when it cannot be.
bool MakeHRTFSet(const fs::path& Folder, std::string& Error) {
  const fs::path Text = Folder / "Subject_021Res5deg.ascii_hrtf";
  std::error_code Ec;
  fs::copy_file(fs::path(TELVO_HRTF_STAGE) / Text.filename(), Text, Ec);
  if (Ec) {
    Error = "Cannot copy the HRTF text set: " + Ec.message();
    return false;
  }
  const std::atomic<bool> Quit{false};
  const THRTFConversion C = ConvertHRTFSet(Text.string(), 100, true, 0.5f, 40.0f, true, 3, Quit);
  if (!C.Converted) {
    Error = "Cannot convert the HRTF set: " + C.ErrorText;
    return false;
  }
  SetupStrings.DefaultDummyHeadAndHeadPhonesDir = Folder.string();
  RunStrings.HRTFFile = fs::path(C.FilteredFile).stem().string();
  RunStrings.HeadPhoneFileName =
      C.DiffuseFile.empty() ? "" : fs::path(C.DiffuseFile).filename().string();
  return true;
}

int Run(const fs::path& Room, int64_t Rays, const std::vector<int32_t>& Threads) {
  constexpr int32_t Job = 1;
  TMessageRecorder::Scope Messages;
  testing::TTempFolder Work{"telvo-single-point-bench"};
  const std::string SavedDirectivityDirectory = SetupStrings.DirectivityDirectory;
  SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
  TViewList Views;
  ViewList = &Views;
  RoomBaseName = (Room.parent_path() / Room.stem()).string();
  RoomGeometryExt = Room.extension().string();
  TRoomAssigner Assigner;
  struct TRestore {
    TRoomAssigner& A;
    bool Assigned = false;
    std::string Directivity;
    ~TRestore() {
      if (Assigned) A.DeAssignRoom();
      ViewList = nullptr;
      RoomBaseName.clear();
      SetupStrings.DirectivityDirectory = Directivity;
    }
  } Restore{Assigner, false, SavedDirectivityDirectory};
  Restore.Assigned = Assigner.AssignRoom(false, true);
  if (!Restore.Assigned) {
    std::fprintf(stderr, "The room %s cannot be opened\n", Room.string().c_str());
    for (const std::string& T : Messages->Texts()) std::fprintf(stderr, "  %s\n", T.c_str());
    return 1;
  }
  std::string Error;
  if (RoomSetup->AuralisationSetup.DoBinaural && !MakeHRTFSet(Work.Path(), Error)) {
    std::fprintf(stderr, "%s\n", Error.c_str());
    return 1;
  }
  const int32_t Receiver = JobList->GetPointReceiverNumb(Job);
  const int32_t Towards = JobList->GetReceiverTowardsNumb(Job);
  const int32_t Groups = 1 << static_cast<int>(RoomSetup->LateRaysScatterBands);
  RoomSetup->NumberOfRays = static_cast<int32_t>(Rays / Groups);
  const TAuralisationSetup& A = RoomSetup->AuralisationSetup;
  std::printf(
      "Room %s, job %d: receiver %d, %d sources, %d rays x %d band groups, %d ms; "
      "binaural %s, B-format %s, surround %s\n",
      Room.filename().string().c_str(), Job, Receiver, SourceList->ActiveSourcesThisJob(Job),
      RoomSetup->NumberOfRays, Groups, RoomSetup->ImpulseResponseLength,
      A.DoBinaural ? "on" : "off", A.DoBFormat ? "on" : "off", A.DoSurroundDecoding ? "on" : "off");
  std::printf("%8s %10s %10s %14s %12s %10s %10s %10s\n", "threads", "job s", "trace s",
              "calculation s", "binaural s", "files s", "CPU s", "same files");
  std::vector<std::string> First, Names;
  for (const int32_t T : Threads) {
    for (int i = 0; i < SourceList->GetCount(); ++i)
      if (SourceList->IsActive(Job, i)) {
        EraseFileQuiet(RoomFileNameOfKind(TFiles::His, SourceList->GetUserNo(i)));
        EraseFileQuiet(RoomFileNameOfKind(TFiles::IMSTree, SourceList->GetUserNo(i)));
      }
    for (const TFiles Kind : ResultKinds) EraseFileQuiet(RoomFileNameOfKind(Kind, Job));
    const double Cpu = ProcessCpuSeconds();
    const auto Start = std::chrono::steady_clock::now();
    TTracingRun Trace({}, T);
    if (!Trace.TraceSourcesForListOfJobs({Job})) {
      std::fprintf(stderr, "The trace failed: %s\n", Trace.ErrorText().c_str());
      return 1;
    }
    const double TraceSeconds = Since(Start);
    TSinglePointRun Point({}, T);
    if (!Point.DoSources(Job, Receiver, Towards) || Point.Timings().size() != 1) {
      std::fprintf(stderr, "The point response failed: %s\n", Point.ErrorText().c_str());
      return 1;
    }
    const double JobSeconds = Since(Start);
    const double CpuSeconds = ProcessCpuSeconds() - Cpu;
    const TPointTimings& P = Point.Timings()[0];
    std::vector<std::string> Files, FileNames;
    for (const TFiles Kind : ResultKinds) {
      const std::string Name = RoomFileNameOfKind(Kind, Job);
      if (!fs::exists(Name)) continue;
      FileNames.push_back(fs::path(Name).filename().string());
      Files.push_back(FileSHA1Hex(Name));
    }
    if (First.empty()) {
      First = Files;
      Names = FileNames;
    }
    std::printf("%8d %10.3f %10.3f %14.3f %12.3f %10.3f %10.2f %10s\n", T, JobSeconds, TraceSeconds,
                P.Calculation, P.Binaural, P.Files, CpuSeconds,
                Files == First && FileNames == Names ? "yes" : "no");
    std::fflush(stdout);
  }
  for (std::size_t k = 0; k < Names.size() && k < First.size(); ++k)
    std::printf("%s  %s\n", First[k].c_str(), Names[k].c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "SinglePointBench ROOM RAYS THREADS...\n");
    return 2;
  }
  std::vector<int32_t> Threads;
  for (int i = 3; i < argc; ++i) Threads.push_back(std::atoi(argv[i]));
  return Run(fs::absolute(argv[1]), std::atoll(argv[2]), Threads);
}
