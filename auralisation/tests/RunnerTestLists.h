#pragma once
// What the runner tests share: auralisation lists in a temporary room whose results stay well
// below full scale (responses at the program's reference scale), only the binaural format
// active, a signal folder, and one point source active in the jobs given.

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "auralisation/AuralisationLists.h"
#include "auralisation/tests/WaveTestFiles.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"

namespace telvo::testing {

class TRunnerTestLists {
 public:
  TRunnerTestLists(const char* Prefix, std::initializer_list<int32_t> ActiveJobs) : Dir(Prefix) {
    RoomBaseName = Dir / "Hall";
    Setup.AuralisationSetup.ApplyFFTNormalization = true;
    RoomSetup = &Setup;
    SetupStrings.DefaultWaveSignalDir = Dir / "signals";
    std::filesystem::create_directories(Dir / "signals");
    Sources = std::make_unique<TSourceList>();
    auto S = TNumberedItemObj::createNew<TPointSourceObj>(1);
    for (const int32_t Job : ActiveJobs) S->Active[Job] = true;
    Sources->AddNumberedItem("", std::move(S));
    SourceList = Sources.get();
    Lists = std::make_unique<TAuralisationListsObject>();
    Lists->ActiveFileFormats = {true, false, false};
  }
  ~TRunnerTestLists() {
    Lists.reset();
    SourceList = nullptr;
    RoomSetup = SavedSetup;
    RoomBaseName = SavedBase;
    SetupStrings.DefaultWaveSignalDir = SavedSignals;
  }
  TRunnerTestLists(const TRunnerTestLists&) = delete;
  TRunnerTestLists& operator=(const TRunnerTestLists&) = delete;

  // Convolution Row plays the signal "dry" through Job's response.
  void PlayDry(int32_t Row, int32_t Job) {
    Lists->ConvolvesArray[Row].InputSignalFileName = "dry";
    Lists->ConvolvesArray[Row].BRIRNo = Job;
  }
  // The signal "dry": a sine of Samples samples.
  void WriteDry(int32_t Rate, size_t Samples) const {
    std::vector<float> X(Samples);
    for (size_t n = 0; n < Samples; ++n) X[n] = 0.3f * static_cast<float>(std::sin(0.01 * n));
    WriteTestWave(Dir / "signals/dry.wav", Rate, {X});
  }
  // Job's binaural response: a tap at the start in both ears, then silence.
  static void WriteImpulse(int32_t Job, int32_t Rate, size_t Samples) {
    std::vector<float> H(Samples, 0.0f);
    H[0] = 0.05f;
    WriteTestWave(RoomFileNameOfKind(TFiles::WavBRIR, Job), Rate, {H, H});
  }

  TTempFolder Dir;
  TRoomSetupRecord Setup;
  std::unique_ptr<TSourceList> Sources;
  std::unique_ptr<TAuralisationListsObject> Lists;

 private:
  TRoomSetupRecord* SavedSetup = RoomSetup;
  std::string SavedBase = RoomBaseName;
  std::string SavedSignals = SetupStrings.DefaultWaveSignalDir;
};

}  // namespace telvo::testing
