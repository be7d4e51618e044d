#pragma once
// What the source-power estimation window does with the room, without the window: the list of
// jobs that can be estimated, the sources and receivers of a run, the measured and simulated
// levels, the sources and receivers left out for lack of response, the powers stored, zeroed,
// restored and written, and the files of the added-SPL run. Works on the room's SourceList and
// ReceiverList.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "optimisation/sourcepower/SourcePowerModel.h"

namespace telvo {

// One usable job of the job list.
struct TSpJobItem {
  int32_t JobNo = -1;
  std::string Caption;
  std::vector<bool> ActiveReceivers;  // per receiver of the room: it has a measured level
};

class TSourcePowerSession {
 public:
  // The jobs 1..1000 with active sources and measured levels; the placeholder item when none.
  std::vector<TSpJobItem> BuildJobList();
  // The measured levels of the job: the receivers with a level, in list order. False when the
  // reader found no value.
  bool LoadMeasuredLevels(int32_t JobNo);
  // The sources active in the job, in list order.
  void CollectActiveSources(int32_t JobNo);
  // Every receiver of the room, without measured levels (the added-SPL run).
  void TakeAllReceivers();
  // The job's per-source energies into Estimate.SouRecSPL0; the error text, or empty.
  std::string ReadSimulatedLevels(int32_t JobNo);
  // Leaves out the sources and receivers without any response; the text that tells the user,
  // empty when none was left out.
  std::string ExcludeBlocked(int32_t JobNo);
  void StoreInitialPowers();
  void ZeroSourcePowers();
  void RestoreInitialPowers();
  // Gain 0 and the rounded estimates into the sources of the estimation (the level from before
  // the run in a band without an estimate).
  void ApplyOptimalPowersToSources();
  // The steps from read levels to the band problems (after ExcludeBlocked): store and zero the
  // powers, normalise, assemble.
  void PrepareEstimation();
  // After the solver: powers, margins, prediction, the reference powers file, the balance.
  void FinishEstimation(const TArrOfTStateRec& Recs, int32_t JobNo);
  // The added-SPL run's files; returns the message that names them.
  std::string WriteAddedSPLFiles(int32_t JobNo);
  // The text naming the bands whose solve failed; empty when none did.
  std::string FailedBandsText() const;

  std::vector<int32_t> SourceUserNos() const;
  std::vector<int32_t> ReceiverUserNos() const;

  TSourcePowerEstimate Estimate;
  std::vector<int32_t> ListOfSourceCounters, ListOfReceiverCounters;
  std::map<int32_t, int32_t> DictOfSourceCountersToPos, DictOfReceiverCountersToPos;
  std::vector<int32_t> ListOfBlockedSourceCounters, ListOfBlockedReceiverCounters;
  std::vector<double> InitGains;
  std::vector<TFreqArr> InitSourcesPowers;  // the sources' EQ as they were, to restore exactly
  TArrOfSPL OriginalSourcePower;
  bool isOriginalPowerSourcesFile = false;
  bool IsComputingAddedSPLs = false;
  bool InitialPowersStored = false;

 private:
  void RebuildPositions();
};

}  // namespace telvo
