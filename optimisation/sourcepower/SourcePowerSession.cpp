/*
 * Carries a source-power run between the room's source and receiver lists and the Estimate object.
 * Room counters are packed into positions, so the lists, the dictionaries and the arrays in
 * Estimate must change together. A run loads the measured levels, collects the active sources,
 * reads the simulated levels, leaves out what is blocked and prepares the problems; after the
 * solver it finishes and can apply the result. Between ZeroSourcePowers and RestoreInitialPowers
 * the room's sources hold zeroed powers, and the source list must keep its order meanwhile.
 */
#include "optimisation/sourcepower/SourcePowerSession.h"

#include <fmt/format.h>

#include <cmath>

#include "core/TextHelpers.h"
#include "optimisation/sourcepower/SourcePowerFiles.h"
#include "parameters/MeasuredData.h"
#include "platform/FileResolver.h"
#include "room/RoomModel.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

int32_t RoomReceivers() { return ReceiverList ? ReceiverList->GetCount() : 0; }

TReceiverItemNoOf ReceiverItemNoOf() {
  return [](int32_t UserNo) { return ReceiverList ? ReceiverList->GetItemNo(UserNo) : -1; };
}

std::string JoinUserNos(const std::vector<int32_t>& Counters, const TNumberedItemList& List) {
  std::string S;
  for (size_t k = 0; k < Counters.size(); ++k)
    S += (k > 0 ? ", " : "") + std::to_string(List.GetUserNo(Counters[k]));
  return S;
}

}  // namespace

// Loads candidate jobs through LoadMeasuredLevels, which overwrites the receiver lists and the
// measured levels in Estimate. The job chosen afterwards must therefore be loaded again.
std::vector<TSpJobItem> TSourcePowerSession::BuildJobList() {
  std::vector<TSpJobItem> Items;
  for (int32_t k = 1; k <= 1000 && SourceList; ++k) {
    const int n = SourceList->ActiveSourcesThisJob(k);
    // These two tests come first, so that no measurement file is read for a job without active
    // sources.
    if (n <= 0 || !FileOfKindExists(TFiles::MeasuredEx, k)) continue;
    if (!LoadMeasuredLevels(k) || Estimate.ReceiversNo == 0) continue;
    TSpJobItem It;
    It.JobNo = k;
    It.Caption = IntToStrWidth(k, 3) + " " + " -> " + std::to_string(n) +
                 (n < 2 ? " source, " : " sources, ") + std::to_string(Estimate.ReceiversNo) +
                 (Estimate.ReceiversNo == 1 ? " receiver" : " receivers");
    It.ActiveReceivers.assign(static_cast<size_t>(RoomReceivers()), false);
    for (const int32_t r : ListOfReceiverCounters)
      It.ActiveReceivers[static_cast<size_t>(r)] = true;
    Items.push_back(std::move(It));
  }
  if (Items.empty())
    Items.push_back({-1,
                     "No Job available for Optimal Source Power Analysis (Receivers, active "
                     "sources, measured SPL's)",
                     std::vector<bool>(static_cast<size_t>(RoomReceivers()), true)});
  return Items;
}

// Reads into one slot per room receiver, then packs the receivers that have a level. With levels
// at receivers 2 and 5 alone, the list becomes {2, 5} and their measured rows are 0 and 1. After a
// failed read the receiver list is empty and ReceiversNo is 0.
bool TSourcePowerSession::LoadMeasuredLevels(int32_t JobNo) {
  const int32_t R = RoomReceivers();
  std::vector<int> Indexes(static_cast<size_t>(R));
  for (int32_t r = 0; r < R; ++r) Indexes[static_cast<size_t>(r)] = r;
  std::vector<TSFreqArr> Levels(static_cast<size_t>(R), NoLevels());
  const bool Ok = ReadMeasuredSPL(JobNo, ReceiverItemNoOf(),
                                  std::vector<bool>(static_cast<size_t>(R), true), Indexes, Levels);
  ListOfReceiverCounters.clear();
  Estimate.MeasuredSPLatReceivers.clear();
  if (Ok)
    for (int32_t r = 0; r < R; ++r) {
      bool Any = false;
      for (const float L : Levels[static_cast<size_t>(r)]) Any = Any || !IsNoLevel(L);
      if (!Any) continue;
      ListOfReceiverCounters.push_back(r);
      Estimate.MeasuredSPLatReceivers.push_back(Levels[static_cast<size_t>(r)]);
    }
  RebuildPositions();
  return Ok;
}

void TSourcePowerSession::CollectActiveSources(int32_t JobNo) {
  ListOfSourceCounters.clear();
  for (int i = 0; SourceList && i < SourceList->GetCount(); ++i)
    if (SourceList->IsActive(JobNo, i)) ListOfSourceCounters.push_back(i);
  RebuildPositions();
}

// The rows without levels keep MeasuredSPLatReceivers as long as the receiver list, so that both
// can be packed by one index.
void TSourcePowerSession::TakeAllReceivers() {
  ListOfReceiverCounters.clear();
  for (int32_t r = 0; r < RoomReceivers(); ++r) ListOfReceiverCounters.push_back(r);
  Estimate.MeasuredSPLatReceivers.assign(ListOfReceiverCounters.size(), NoLevels());
  RebuildPositions();
}

// Must follow a change of either list: it rebuilds the reverse lookups and the two counts that
// bound the loops in Estimate. A list {2, 5} maps 2 to 0 and 5 to 1.
void TSourcePowerSession::RebuildPositions() {
  DictOfSourceCountersToPos.clear();
  DictOfReceiverCountersToPos.clear();
  for (size_t k = 0; k < ListOfSourceCounters.size(); ++k)
    DictOfSourceCountersToPos[ListOfSourceCounters[k]] = static_cast<int32_t>(k);
  for (size_t k = 0; k < ListOfReceiverCounters.size(); ++k)
    DictOfReceiverCountersToPos[ListOfReceiverCounters[k]] = static_cast<int32_t>(k);
  Estimate.SourcesNo = static_cast<int32_t>(ListOfSourceCounters.size());
  Estimate.ReceiversNo = static_cast<int32_t>(ListOfReceiverCounters.size());
}

std::vector<int32_t> TSourcePowerSession::SourceUserNos() const {
  std::vector<int32_t> U;
  for (const int32_t i : ListOfSourceCounters) U.push_back(SourceList->GetUserNo(i));
  return U;
}

std::vector<int32_t> TSourcePowerSession::ReceiverUserNos() const {
  std::vector<int32_t> U;
  for (const int32_t r : ListOfReceiverCounters) U.push_back(ReceiverList->GetUserNo(r));
  return U;
}

std::string TSourcePowerSession::ReadSimulatedLevels(int32_t JobNo) {
  TSouRecSimulatedSPL SPL(ListOfSourceCounters.size(),
                          std::vector<TSFreqArr>(ListOfReceiverCounters.size(), NoLevels()));
  // Receivers outside the run keep −1, which tells them apart from position 0.
  std::vector<int32_t> Pos(static_cast<size_t>(RoomReceivers()), -1);
  for (const auto& [r, p] : DictOfReceiverCountersToPos) Pos[static_cast<size_t>(r)] = p;
  const std::string Error = ReadSouRecSPL0File(RoomBaseName + FileExtOfKind(TFiles::MSource, JobNo),
                                               RoomReceivers(), SourceUserNos(), Pos, SPL);
  // The levels are handed over after a read without error, so a failed read leaves the former
  // SouRecSPL0 in place.
  if (Error.empty()) Estimate.SouRecSPL0 = std::move(SPL);
  return Error;
}

// Needs SouRecSPL0 read for the present lists, because it indexes the array by their sizes. One
// level in one band is enough to keep both the source and the receiver it belongs to.
std::string TSourcePowerSession::ExcludeBlocked(int32_t JobNo) {
  auto& SPL = Estimate.SouRecSPL0;
  const size_t S = ListOfSourceCounters.size(), R = ListOfReceiverCounters.size();
  std::vector<bool> SourceBlocked(S, true), ReceiverBlocked(R, true);
  for (size_t i = 0; i < S; ++i)
    for (size_t j = 0; j < R; ++j)
      for (const float L : SPL[i][j])
        if (!IsNoLevel(L)) SourceBlocked[i] = ReceiverBlocked[j] = false;
  // The blocked lists hold room counters, so they still name the right items after the positions
  // are renumbered.
  ListOfBlockedSourceCounters.clear();
  ListOfBlockedReceiverCounters.clear();
  for (size_t i = 0; i < S; ++i)
    if (SourceBlocked[i]) ListOfBlockedSourceCounters.push_back(ListOfSourceCounters[i]);
  for (size_t j = 0; j < R; ++j)
    if (ReceiverBlocked[j]) ListOfBlockedReceiverCounters.push_back(ListOfReceiverCounters[j]);
  const size_t BS = ListOfBlockedSourceCounters.size(), BR = ListOfBlockedReceiverCounters.size();
  if (BS + BR == 0) return {};
  std::string Msg;
  if (BS > 0)
    Msg += (BS > 1 ? "Sources : " : "Source : ") +
           JoinUserNos(ListOfBlockedSourceCounters, *SourceList) + "\r\n" +
           (BS > 1 ? "Does " : "Do ") + "not produce a response in any of the receivers of Job " +
           std::to_string(JobNo) + "\r\n\r\n";
  if (BR > 0)
    Msg += (BR > 1 ? "Receivers : " : "Receiver : ") +
           JoinUserNos(ListOfBlockedReceiverCounters, *ReceiverList) + "\r\n" +
           (BR > 1 ? "Does " : "Do ") +
           "not register any response from any of the Active sources of Job " +
           std::to_string(JobNo) + "\r\n\r\n";
  Msg += std::string(BS + BR == 1 ? "It " : "They ") +
         "will be excluded from optimal source power estimation";
  // Keep the others in order.
  TSouRecSimulatedSPL Kept;
  std::vector<int32_t> KeptSources, KeptReceivers;
  TArrOfSPL KeptMeasured;
  // Receivers, measured rows and the inner rows of SPL are packed by the same test, so that
  // position j means the same receiver in all three.
  for (size_t j = 0; j < R; ++j)
    if (!ReceiverBlocked[j]) {
      KeptReceivers.push_back(ListOfReceiverCounters[j]);
      if (j < Estimate.MeasuredSPLatReceivers.size())
        KeptMeasured.push_back(Estimate.MeasuredSPLatReceivers[j]);
    }
  for (size_t i = 0; i < S; ++i) {
    if (SourceBlocked[i]) continue;
    KeptSources.push_back(ListOfSourceCounters[i]);
    std::vector<TSFreqArr> Row;
    for (size_t j = 0; j < R; ++j)
      if (!ReceiverBlocked[j]) Row.push_back(SPL[i][j]);
    Kept.push_back(std::move(Row));
  }
  ListOfSourceCounters = std::move(KeptSources);
  ListOfReceiverCounters = std::move(KeptReceivers);
  Estimate.MeasuredSPLatReceivers = std::move(KeptMeasured);
  SPL = std::move(Kept);
  RebuildPositions();
  return Msg;
}

// Must run before ZeroSourcePowers, which overwrites what is saved here. The copies are stored by
// list position, so ListOfSourceCounters must stay as it is until they have been given back.
// Sources already left out by ExcludeBlocked are not touched.
void TSourcePowerSession::StoreInitialPowers() {
  InitGains.clear();
  InitSourcesPowers.clear();
  for (const int32_t i : ListOfSourceCounters) {
    const TAbstractSourceObj* S = SourceList->Source(i);
    InitGains.push_back(S->Gain);
    InitSourcesPowers.push_back(S->EQ);
  }
  InitialPowersStored = true;
}

void TSourcePowerSession::ZeroSourcePowers() {
  for (const int32_t i : ListOfSourceCounters) {
    TAbstractSourceObj* S = SourceList->Source(i);
    S->Gain = 0;
    S->EQ.Fill(0.0);
  }
  Estimate.StartSourcesPowers.assign(ListOfSourceCounters.size(), TSFreqArr{});
}

void TSourcePowerSession::RestoreInitialPowers() {
  // Once given back, the powers are the sources' own again: a later call (the window freed after
  // the room, say) has nothing to restore and must not reach for a source list that may be gone.
  if (!InitialPowersStored || SourceList == nullptr) return;
  InitialPowersStored = false;
  for (size_t k = 0; k < ListOfSourceCounters.size() && k < InitGains.size(); ++k) {
    TAbstractSourceObj* S = SourceList->Source(ListOfSourceCounters[k]);
    S->Gain = InitGains[k];
    S->EQ = InitSourcesPowers[k];
  }
}

// Reads the saved gains and EQ, so it needs StoreInitialPowers and a finished estimate. In a band
// without an estimate a gain of 3 and an EQ of 90 are written as 93, and the zero gain then keeps
// the total unchanged.
void TSourcePowerSession::ApplyOptimalPowersToSources() {
  for (size_t k = 0; k < ListOfSourceCounters.size(); ++k) {
    TAbstractSourceObj* S = SourceList->Source(ListOfSourceCounters[k]);
    S->EQ = Estimate.EQToWrite(static_cast<int32_t>(k), InitGains[k], InitSourcesPowers[k]);
    S->Gain = 0;
  }
}

// The powers are saved before they are zeroed, and the saved values are what the normalisation
// subtracts. Another run needs freshly read simulated levels, since these are shifted in place.
// ReferenceValue must be set before AssembleProblems, which derives the band shifts from it.
void TSourcePowerSession::PrepareEstimation() {
  StoreInitialPowers();
  ZeroSourcePowers();
  Estimate.NormaliseSimulatedLevels(InitGains, InitSourcesPowers);
  Estimate.ReferenceValue = 0;
  Estimate.AssembleProblems();
}

void TSourcePowerSession::FinishEstimation(const TArrOfTStateRec& Recs, int32_t JobNo) {
  // A margin ends where the objective has changed by about a tenth of its value at the solution.
  Estimate.SA_LimitErrorInObjective = 0.1;
  Estimate.TakeSolutions(Recs, true);
  Estimate.FreeProblems();
  // The remaining steps work on the arrays in Estimate, so the sources can have their powers back
  // before the prediction.
  RestoreInitialPowers();
  Estimate.PredictReceiverLevels(Estimate.OptimalSourcePower, Estimate.OptimalSimulSPLatReceivers);
  const std::string PowersFile = SourcesPowersFileName(JobNo);
  isOriginalPowerSourcesFile = platform::FileExistsCI(PowersFile);
  if (isOriginalPowerSourcesFile)
    OriginalSourcePower =
        ReadSourcesPowersFile(PowersFile, Estimate.SourcesNo, [this](int32_t UserNo) {
          // Turns a user number into a position of this run; a source that takes no part in it
          // gives −1.
          const int Item = SourceList->GetItemNo(UserNo);
          const auto It = DictOfSourceCountersToPos.find(Item);
          return It == DictOfSourceCountersToPos.end() ? -1 : It->second;
        });
  else
    OriginalSourcePower.clear();
  // Follows the prediction, because it moves the powers and the predicted levels by one common
  // amount per band.
  Estimate.BalanceTotalEnergy(Estimate.OptimalSourcePower, Estimate.OptimalSimulSPLatReceivers);
}

// User numbers and levels are passed in the same list order, so a number and its levels match by
// position.
std::string TSourcePowerSession::WriteAddedSPLFiles(int32_t JobNo) {
  WriteFakeMeasurementFile(FakeMeasurementFileName(JobNo), ReceiverUserNos(), Estimate.SouRecSPL0);
  TArrOfSPL Levels;
  for (const int32_t i : ListOfSourceCounters) {
    const TAbstractSourceObj* S = SourceList->Source(i);
    TSFreqArr L;
    // Gain and EQ add up in dB to the level the source has in the band: 3 and 90 are written as
    // 93.
    for (int b = 1; b <= SourcePowerBands; ++b) L[b] = static_cast<float>(S->Gain + S->EQ[b]);
    Levels.push_back(L);
  }
  WriteSourcesPowersFile(SourcesPowersFileName(JobNo), SourceUserNos(), Levels);
  return "AddedSPL values on receivers have been succesfully computed for the given sources "
         "powers\r\n\r\na fake meassurements file :\r\n" +
         FakeMeasurementFileName(JobNo) + "\r\n\r\n" +
         "and a text file with original sources powers :" + "\r\n" + SourcesPowersFileName(JobNo) +
         "\r\n\r\n" + "have been created";
}

std::string TSourcePowerSession::FailedBandsText() const {
  static const char* const BandNames[] = {"63 Hz",   "125 Hz",  "250 Hz",  "500 Hz",
                                          "1000 Hz", "2000 Hz", "4000 Hz", "8000 Hz"};
  std::string S;
  // Bands count from 1, so band 3 takes BandNames[2], 250 Hz.
  for (const auto& [Band, Text] : Estimate.FailedBands)
    S += fmt::format("{}: {}\r\n", BandNames[Band - 1], Text);
  if (S.empty()) return S;
  return "The estimation failed in these bands; they show no powers and keep the sources' "
         "levels:\r\n" +
         S;
}

}  // namespace telvo
