/*
 * Uses a job's sources as receivers too and computes the response of every signal source at every
 * source position, n x n pairs for n sources. Preparation makes one pack per source and fills user
 * numbers and positions in the same order, so one index addresses them all. Run spreads the pairs
 * over lanes, where pair s * n + r writes row s, column r of the results, and WriteMatrix then
 * joins the rows in that order.
 */
#include "calc/run/SouToSouRun.h"

#include <algorithm>
#include <exception>

#include "calc/run/ResponseThreads.h"
#include "core/MessageDlg.h"
#include "gridmaps/SouToSouMatrix.h"
#include "parameters/ParameterResultFiles.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"

namespace telvo {

TSouToSouRun::TSouToSouRun(TSouToSouRunEvents AEvents, int32_t AMaxThreads)
    : Events(std::move(AEvents)), FMaxThreads(AMaxThreads) {}

TSouToSouRun::~TSouToSouRun() = default;

int32_t TSouToSouRun::Threads() const {
  return FMaxThreads > 0 ? FMaxThreads : std::max(1, GetNumberOfProcessors());
}

int32_t TSouToSouRun::PairsInWork() const {
  std::size_t InWork = static_cast<std::size_t>(Threads());
  std::size_t Each = 1;
  // Lanes may hold pairs of different packs at once, so the largest response sets the bound;
  // starting at 1 avoids a division by zero.
  for (const auto& Pack : FPacks) Each = std::max(Each, Pack->BytesPerResponse());
  InWork = std::clamp<std::size_t>(TThreadedResponseRun::MemoryBudget / Each, 1, InWork);
  return static_cast<int32_t>(std::min(InWork, std::max<std::size_t>(1, FOutcomes.size())));
}

std::string TSouToSouRun::MatrixFileName() { return RoomFileNameOfKind(TFiles::_3DMatrix, 0); }

bool TSouToSouRun::Prepare(int32_t AJobNo, TResponseOutcome& Outcome) {
  FJobNo = AJobNo;
  FQuit.store(false);
  Outcome = {};
  FCounters = SourceToSourceCounters(AJobNo);
  FPacks.clear();
  FUserNos.clear();
  FPositions.clear();
  try {
    FDefinitions = std::make_shared<const TTelvoParametersDefinitions>(
        TParamParserState::ppsCalculateExtended, RoomFileNameOfKind(TFiles::PcEnergy, 0));
  } catch (const std::exception& E) {
    Outcome = {TResponseStatus::rsFailed, E.what()};
    return false;
  }
  FTotalRays2Do = 0;
  for (const int32_t Item : FCounters) {
    // The negative list index makes this source the only active one.
    auto Pack = TResponseRun::FromRoomModel(-Item, Outcome);
    if (!Pack) {
      if (Outcome.Derived()) Outcome.Status = TResponseStatus::rsFailed;
      return false;
    }
    // Summed over the signal sources here and multiplied by the n receivers after the loop: 4,000
    // and 8,000 rays give 12,000 x 2 = 24,000.
    FTotalRays2Do += RaysPerReceiverAndSource(*Pack);
    FPacks.push_back(std::move(Pack));
    FUserNos.push_back(SourceList->GetUserNo(Item));
    FPositions.push_back(SourceList->GetRelSourcePosition(Item));
  }
  const std::size_t n = FCounters.size();
  FTotalRays2Do *= static_cast<int64_t>(n);
  FResults.assign(n, TParserResultsArr(n));
  FOutcomes.assign(n * n, TResponseOutcome{});
  return true;
}

TResponseOutcome TSouToSouRun::Run() {
  if (!FDefinitions) return {TResponseStatus::rsFailed, "The run was not prepared."};
  const std::size_t n = FCounters.size();
  // A job without sources counts as a completed run with nothing computed, not as a failure.
  if (n == 0) return {};
  const auto RaysRead = [this](int32_t Rays) {
    if (Events.RaysRead) Events.RaysRead(Rays);
  };
  // Pairs in order: signal source outer, receiver source inner.
  return RunResponsesInLanes(
      Threads(), PairsInWork(), n * n, FQuit, *FDefinitions,
      [&](std::size_t Pair) {
        if (Events.PairStarted)
          Events.PairStarted(static_cast<int32_t>(Pair / n), static_cast<int32_t>(Pair % n));
      },
      [&](TParameterDerivation& Derivation, std::size_t Pair) {
        // With n = 3, pair 5 is signal source 1 at receiver source 2.
        const std::size_t s = Pair / n, r = Pair % n;
        const auto S = static_cast<int32_t>(s), R = static_cast<int32_t>(r);
        TResponseThread Thread;
        // The receiver faces the signal source.
        Thread.SetBeforeResume(&FQuit, FPositions[r], FUserNos[s], &FResults[s][r], nullptr);
        Thread.ExcludeDirectSound = s == r;
        FOutcomes[Pair] = Thread.Execute(FPacks[s], Derivation, RaysRead);
        // Comes after the outcome is stored, also for a pair that failed or was stopped. Pairs can
        // end in another order than they started.
        if (Events.PairEnded) Events.PairEnded(S, R);
      });
}

bool TSouToSouRun::WriteMatrix(std::string& Error) const {
  // Cleared first, so a false for a cancelled, unprepared or empty run comes with an empty Error.
  Error.clear();
  if (FQuit.load() || !FDefinitions || FCounters.empty()) return false;
  TParserResultsArr Pairs;
  Pairs.reserve(FCounters.size() * FCounters.size());
  for (const TParserResultsArr& Row : FResults) Pairs.insert(Pairs.end(), Row.begin(), Row.end());
  return WriteSourceToSourceMatrixFile(MatrixFileName(), *FDefinitions, Pairs, Error);
}

}  // namespace telvo
