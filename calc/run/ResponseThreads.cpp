/*
 * Computes the responses of many receivers in parallel and keeps parameters, energies and outcomes
 * in vectors that share the receiver index. Preparation fills the positions first, then the
 * definitions, the pack and the empty slots. Run hands the indices to RunResponsesInLanes, whose
 * lanes build a TResponseThread per receiver that writes only to the slots of its own index, so
 * the slots need no lock. One atomic flag stops lanes and receivers alike and stays set until the
 * next preparation or repeat. WriteResults comes last and reads the slots.
 */
#include "calc/run/ResponseThreads.h"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <exception>
#include <mutex>

#include "core/MessageDlg.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"

namespace telvo {

// ---- One receiver ----

void TResponseThread::SetBeforeResume(const std::atomic<bool>* APtrUserQuit,
                                      const TPt3D& ARelReceiverPosition,
                                      int32_t ARelPointOfInterestNo,
                                      TParserResults* APtrParserResults,
                                      TSourceEnergyArray* ASourceEnergyArray) {
  // The flag and the two result slots are kept as pointers, so they must outlive Execute; the
  // position is copied.
  PtrUserQuit = APtrUserQuit;
  RelReceiverPosition = ARelReceiverPosition;
  RelPointOfInterestNo = ARelPointOfInterestNo;
  PtrParserResults = APtrParserResults;
  SourceEnergyArray = ASourceEnergyArray;
}

TResponseOutcome TResponseThread::Execute(const std::shared_ptr<const TResponseRun>& Run,
                                          TParameterDerivation& Derivation,
                                          const std::function<void(int32_t Rays)>& RaysRead) const {
  // Failures end here as an outcome: an exception that went on into the lane would end the whole
  // parallel loop, not just this receiver.
  try {
    TReceiverResponse Response(Run, RelPointOfInterestNo);
    Response.RelReceiverPosition = RelReceiverPosition;
    Response.PtrUserQuit = PtrUserQuit;
    Response.ExcludeDirectSound = ExcludeDirectSound;
    Response.OnRaysRead = RaysRead;
    Response.ArrivalAngles = false;  // only parameters come out: nothing reads the angles
    const TResponseOutcome Outcome = Response.DoAReceiver(Derivation, SourceEnergyArray);
    // The copy has to happen now, since the lane's next receiver reuses the same Derivation.
    if (Outcome.Derived() && PtrParserResults) *PtrParserResults = Derivation.ParserResults();
    return Outcome;
  } catch (const std::exception& E) {
    return {TResponseStatus::rsFailed, E.what()};
  }
}

int64_t RaysPerReceiverAndSource(const TResponseRun& Pack) {
  int64_t Groups = 1;
  switch (Pack.LateRaysScatterBands) {
    case TScatterBandOption::nsBand1:
      Groups = 1;
      break;
    case TScatterBandOption::nsBand2:
      Groups = 2;
      break;
    case TScatterBandOption::nsBand4:
      Groups = 4;
      break;
    case TScatterBandOption::nsBand8:
      Groups = 8;
      break;
  }
  // Widened before the multiplication, so the product is formed in 64 bits: 500,000 rays with
  // nsBand8 give 4,000,000.
  return int64_t{Pack.NumberOfRays} * Groups;
}

// ---- The run ----

TThreadedResponseRun::TThreadedResponseRun(TResponseRunEvents AEvents, int32_t AMaxThreads)
    : Events(std::move(AEvents)), FMaxThreads(AMaxThreads) {}

TThreadedResponseRun::~TThreadedResponseRun() = default;

int32_t TThreadedResponseRun::Threads() const {
  // A positive limit is taken as it is, even above the processor count. The result is at least 1,
  // which the clamp in ReceiversInWork needs as its upper bound.
  return FMaxThreads > 0 ? FMaxThreads : std::max(1, GetNumberOfProcessors());
}

int32_t TThreadedResponseRun::ReceiversInWork() const {
  std::size_t InWork = static_cast<std::size_t>(Threads());
  if (FPack) {
    // Bounded up front: a receiver in work never waits for memory that another one holds.
    const std::size_t Each = std::max<std::size_t>(1, FPack->BytesPerResponse());
    // With 8 threads, 1,000,000,000 bytes per response leave 3 receivers in work; 5,000,000,000
    // bytes divide to 0 and are raised to 1, so an oversized response still gets its turn.
    InWork = std::clamp<std::size_t>(MemoryBudget / Each, 1, InWork);
  }
  return static_cast<int32_t>(
      std::min<std::size_t>(InWork, std::max<std::size_t>(1, FPositions.size())));
}

// FPositions must be filled before this call, because the ray total and the number of slots come
// from its size.
bool TThreadedResponseRun::Prepare(int32_t AJobNo, int32_t ReceiverTowards, TParamParserState State,
                                   TResponseOutcome& Outcome) {
  FJobNo = AJobNo;
  FReceiverTowards = ReceiverTowards;
  FQuit.store(false);
  Outcome = {};
  try {
    FDefinitions = std::make_shared<const TTelvoParametersDefinitions>(
        State, RoomFileNameOfKind(TFiles::PcEnergy, 0));
  } catch (const std::exception& E) {
    Outcome = {TResponseStatus::rsFailed, E.what()};
    return false;
  }
  FPack = TResponseRun::FromRoomModel(AJobNo, Outcome);
  FPreparedPack = FPack;
  if (!FPack) {
    // A null pack must not leave with an outcome that still reads as derived, or the caller would
    // get false without a failure status.
    if (Outcome.Derived()) Outcome.Status = TResponseStatus::rsFailed;
    return false;
  }
  // 3 positions, 2,000 rays in 4 groups and 2 sources give 3 x 8,000 x 2 = 48,000.
  FTotalRays2Do = static_cast<int64_t>(FPositions.size()) * RaysPerReceiverAndSource(*FPack) *
                  static_cast<int64_t>(FPack->Sources.size());
  FResults.assign(FPositions.size(), TParserResults{});
  FOutcomes.assign(FPositions.size(), TResponseOutcome{});
  return true;
}

bool TThreadedResponseRun::PrepareMultiPoint(int32_t AJobNo, int32_t ReceiverTowards,
                                             TResponseOutcome& Outcome) {
  FGrid = false;
  FPositions.clear();
  if (ReceiverList)
    for (int i = 0; i < ReceiverList->GetCount(); ++i) {
      TPt3D P;
      ReceiverList->GetRelReceiverPosition(i, P);
      FPositions.push_back(P);
    }
  if (!Prepare(AJobNo, ReceiverTowards, TParamParserState::ppsCalculateExtended, Outcome))
    return false;
  // One entry per active source of the job, in list order, for every receiver.
  TSourceEnergyArray Entries;
  for (const TResponseSource& S : FPack->Sources) Entries.push_back({S.UserNo, {}});
  FEnergies.assign(FPositions.size(), Entries);
  return true;
}

bool TThreadedResponseRun::PrepareGrid(int32_t AJobNo, int32_t ReceiverTowards,
                                       const std::vector<TSPt3D>& Points,
                                       TResponseOutcome& Outcome) {
  FGrid = true;
  FPositions.clear();
  // An empty FEnergies is what makes Run pass a null energy slot for grid points.
  FEnergies.clear();
  if (Points.empty()) {
    Outcome = {TResponseStatus::rsFailed,
               "No grid-receivers found, \r\n\r\n  - no selected surfaces \r\n  - or "
               "grid-receiver distance too big."};
    return false;
  }
  if (static_cast<int64_t>(Points.size()) > MaxGridPoints) {
    Outcome = {TResponseStatus::rsFailed,
               "Distance between receivers too small, too many receivers\r\nUnable calculate "
               "grid.\r\n    (Press F1 for help!)"};
    return false;
  }
  FPositions.reserve(Points.size());
  for (const TSPt3D& P : Points) FPositions.emplace_back(P.x, P.y, P.z);
  return Prepare(AJobNo, ReceiverTowards, TParamParserState::ppsCalculateCompact, Outcome);
}

void TThreadedResponseRun::RepeatWithMaterialAbsorption(const std::vector<TSFreqArr>& Absorption) {
  if (!FPreparedPack) return;
  // Starts from FPreparedPack each time, so the absorption of one repeat does not carry over into
  // the next.
  FPack = Absorption.empty() ? FPreparedPack : FPreparedPack->WithMaterialAbsorption(Absorption);
  FResults.assign(FPositions.size(), TParserResults{});
  FOutcomes.assign(FPositions.size(), TResponseOutcome{});
  // Only the energies are reset; the user numbers entered by PrepareMultiPoint stay.
  for (TSourceEnergyArray& E : FEnergies)
    for (auto& Entry : E) Entry.Energy = {};
  FQuit.store(false);
}

TResponseOutcome RunResponsesInLanes(
    int32_t Threads, int32_t Lanes, std::size_t Count, const std::atomic<bool>& Quit,
    const TTelvoParametersDefinitions& Definitions,
    const std::function<void(std::size_t Item)>& Starting,
    const std::function<void(TParameterDerivation& Derivation, std::size_t Item)>& Compute) {
  // A thread that waits inside an item's blocks may take up another lane meanwhile, never its
  // own, so no derivation is used twice at once. An item is taken and announced under one
  // lock, so that the announcements come in the items' order.
  std::mutex Taking;
  std::size_t Next = 0;
  // Each lane writes only its own element, and the vector is read after all lanes have ended, so
  // it needs no lock. The max keeps a negative Lanes from turning into a huge size.
  std::vector<TResponseOutcome> LaneFailure(static_cast<std::size_t>(std::max(Lanes, 0)));
  tbb::task_arena Arena(std::max(1, Threads));
  // The call returns when the loop inside has ended, so the lambdas can hold the locals by
  // reference.
  Arena.execute([&] {
    tbb::parallel_for(0, Lanes, [&](int32_t Lane) {
      std::unique_ptr<TParameterDerivation> Derivation;
      try {
        Derivation = std::make_unique<TParameterDerivation>(Definitions);
      } catch (const std::exception& E) {
        // This lane takes no items; lanes that did start share them, and the failure is reported
        // once they are done.
        LaneFailure[static_cast<std::size_t>(Lane)] = {TResponseStatus::rsFailed, E.what()};
        return;
      }
      for (;;) {
        // Looked at between items only: an item already taken goes on to Compute, which has to
        // watch the flag itself.
        if (Quit.load()) return;
        std::size_t i = 0;
        {
          std::scoped_lock Lock(Taking);
          if (Next >= Count) return;
          i = Next++;
          if (Starting) Starting(i);
        }
        Compute(*Derivation, i);
      }
    });
  });
  // A cancel outranks a lane failure, and it counts even when it is set after the last item was
  // taken.
  if (Quit.load()) return {TResponseStatus::rsCancelled, {}};
  for (const TResponseOutcome& F : LaneFailure)
    if (F.Status == TResponseStatus::rsFailed) return F;
  return {};
}

TResponseOutcome TThreadedResponseRun::Run() {
  if (!FPack || !FDefinitions) return {TResponseStatus::rsFailed, "The run was not prepared."};
  const auto RaysRead = [this](int32_t Rays) {
    if (Events.RaysRead) Events.RaysRead(Rays);
  };
  // Each lane works through receivers one after the other.
  return RunResponsesInLanes(
      Threads(), ReceiversInWork(), FPositions.size(), FQuit, *FDefinitions,
      [&](std::size_t i) {
        if (Events.ReceiverStarted) Events.ReceiverStarted(static_cast<int32_t>(i));
      },
      [&](TParameterDerivation& Derivation, std::size_t i) {
        TResponseThread Thread;
        Thread.SetBeforeResume(&FQuit, FPositions[i], FReceiverTowards, &FResults[i],
                               FEnergies.empty() ? nullptr : &FEnergies[i]);
        // The slot pointers hold because Run does not resize the vectors. A failed receiver is
        // recorded here only, and the lane goes on with the next one.
        FOutcomes[i] = Thread.Execute(FPack, Derivation, RaysRead);
      });
}

// WriteResults picks the names by position, so the order matters: parameters first, source
// energies second.
std::vector<std::string> TThreadedResponseRun::ResultFileNames() const {
  if (FGrid) return {RoomFileNameOfKind(TFiles::GrdEx, FJobNo)};
  return {RoomFileNameOfKind(TFiles::MPtEx, FJobNo), RoomFileNameOfKind(TFiles::MSource, FJobNo)};
}

bool TThreadedResponseRun::WriteResults(std::string& Error) const {
  if (FQuit.load() || !FDefinitions) return false;
  const std::vector<std::string> Names = ResultFileNames();
  if (FGrid) return WriteGridResultFile(Names[0], *FDefinitions, FResults, Error);
  if (!WriteMultiPointResultFile(Names[0], *FDefinitions, FResults, Error)) return false;
  TSourceEnergies Energies;
  Energies.ActiveSources = FPack ? static_cast<int32_t>(FPack->Sources.size()) : 0;
  Energies.Receivers = FEnergies;
  return WriteSourceEnergyFile(Names[1], Energies, Error);
}

}  // namespace telvo
