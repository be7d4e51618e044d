/*
 * Builds a complete small room in memory and publishes it through the program's global pointers.
 * The constructor remembers the globals it will replace, Open creates files and lists and
 * redirects the globals to them, and the destructor puts everything back. The lists belong to this
 * object, while the globals merely point at them.
 */
#pragma once
// The room of the mixer expert's tests: point sources 1..n in a row, two receivers, the job
// list, the auralisation lists (binaural only) and a signal folder with "violin", "cello" and
// "sub/flute" (stereo, 0.1 s at 8 kHz). The room's globals point at it while it lives.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "auralisation/AuralisationLists.h"
#include "auralisation/tests/WaveTestFiles.h"
#include "jobs/JobList.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"

namespace telvo::testing {

class TMixerTestRoom {
 public:
  explicit TMixerTestRoom(const char* Prefix) : Dir(Prefix) {}
  // Each global is cleared before the list behind it is freed, so it never points at a deleted
  // list. The sources and receivers are freed after this body, when their globals are already
  // null.
  ~TMixerTestRoom() {
    AuralisationLists = nullptr;
    Lists.reset();
    JobList = nullptr;
    Jobs.reset();
    ReceiverList = nullptr;
    SourceList = nullptr;
    RoomSetup = SavedSetup;
    RoomBaseName = SavedBase;
    SetupStrings.DefaultWaveSignalDir = SavedSignals;
  }
  // The globals point into this object, and a copy would restore them a second time.
  TMixerTestRoom(const TMixerTestRoom&) = delete;
  TMixerTestRoom& operator=(const TMixerTestRoom&) = delete;

  // Call it once per room: a second call would free lists that the globals still point at.
  void Open(int Sources) {
    RoomBaseName = Dir / "Hall";
    RoomSetup = &Setup;
    SetupStrings.DefaultWaveSignalDir = Dir / "signals";
    // Creates the signal folder along with its subfolder, and both must exist before the waves are
    // written.
    std::filesystem::create_directories(Dir / "signals/sub");
    for (const char* Name : {"violin", "cello", "sub/flute"})
      WriteTestWave(Dir / (std::string("signals/") + Name + ".wav"), 8000,
                    {std::vector<float>(800, 0.1f), std::vector<float>(800, 0.2f)});
    SourcesList = std::make_unique<TSourceList>();
    for (int i = 1; i <= Sources; ++i) {
      auto S = TNumberedItemObj::createNew<TPointSourceObj>(i);
      S->AbsPosition = {1.0 + 0.5 * i, 2, 1.5};
      // The list takes ownership and S is empty afterwards, so the description is set through the
      // list, whose index is one below the item's number.
      SourcesList->AddNumberedItem("", std::move(S));
      SourcesList->SetDescription(i - 1, "Source " + std::to_string(i));
    }
    SourceList = SourcesList.get();
    Receivers = std::make_unique<TReceiverList>();
    for (int32_t N : {1, 2}) {
      auto R = TNumberedItemObj::createNew<TReceiverPositionObj>(N);
      R->AbsPosition = {5.0 + N, 6, 1.2};
      Receivers->AddNumberedItem("", std::move(R));
      Receivers->SetDescription(N - 1, "Seat " + std::to_string(N));
    }
    ReceiverList = Receivers.get();
    Jobs = std::make_unique<TJobListObject>();
    JobList = Jobs.get();
    Lists = std::make_unique<TAuralisationListsObject>();
    Lists->ActiveFileFormats = {true, false, false};
    AuralisationLists = Lists.get();
  }
  std::string Signal(const std::string& Name) const { return Dir / ("signals/" + Name + ".wav"); }

  TTempFolder Dir;
  TRoomSetupRecord Setup;
  std::unique_ptr<TSourceList> SourcesList;
  std::unique_ptr<TReceiverList> Receivers;
  std::unique_ptr<TJobListObject> Jobs;
  std::unique_ptr<TAuralisationListsObject> Lists;

 private:
  // Initialised on construction, and therefore before Open overwrites the globals.
  TRoomSetupRecord* SavedSetup = RoomSetup;
  std::string SavedBase = RoomBaseName;
  std::string SavedSignals = SetupStrings.DefaultWaveSignalDir;
};

}  // namespace telvo::testing
