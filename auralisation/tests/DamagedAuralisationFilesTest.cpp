// Auralisation files damaged where their values become gains: a response whose attenuation
// factor is no number, speaker rigs whose levels or filter values are no numbers. Each is
// refused with a text, and what the caller had stays as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "auralisation/BinauralExport.h"
#include "auralisation/OfflineConvolution.h"
#include "auralisation/SpeakerRig.h"
#include "auralisation/StreamingConvolver.h"
#include "auralisation/tests/WaveTestFiles.h"
#include "core/MessageDlg.h"
#include "setup/FileKinds.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

// Comparisons such as NaN <= 0 or NaN > limit are false, so a plain range test written that way
// does not catch it.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(DamagedAuralisationFiles, ResponsesWithAFactorThatIsNoNumberOrAnAbsurdRateAreRefused) {
  testing::TTempFolder Dir;
  const std::string Name = Dir / "ir.wav";
  const std::vector<float> X = {0.0F, 0.5F, -0.25F, 0.125F};
  TStreamingResponse R;
  std::string Error;
  // 1.4e-40 is a positive, finite, subnormal float, yet 32767 divided by it is about 2.3e44,
  // beyond the largest float of about 3.4e38. A test for zero or infinity alone would let it
  // through.
  for (const float Factor : {NaN, std::numeric_limits<float>::infinity(), 1.4e-40F}) {
    // Written anew in each round, so only the factor under test is damaged.
    testing::WriteTestWave(Name, 48000, {X, X}, 0.5F);
    std::vector<uint8_t> B = testing::ReadBinaryFile(Name);
    const std::string Text(B.begin(), B.end());
    const size_t At = Text.find("attn");
    ASSERT_NE(At, std::string::npos);
    // A chunk starts with a 4-byte name and a 4-byte size, so its value lies 8 bytes after the
    // name.
    std::memcpy(B.data() + At + 8, &Factor, 4);
    testing::WriteBinaryFile(Name, B);
    EXPECT_FALSE(ReadStreamingResponse(Name, R, Error)) << Factor;
    EXPECT_NE(Error.find("attenuation factor"), std::string::npos) << Error;
    // R is shared by all the calls, so this also shows that a refused file leaves no samples
    // behind.
    EXPECT_TRUE(R.L.empty()) << Factor;
  }
  // A rate of no sound card is refused, naming the file.
  testing::WriteTestWave(Name, 48000, {X, X}, 0.5F);
  testing::PatchWaveSampleRate(Name, 2147483647u);
  EXPECT_FALSE(ReadStreamingResponse(Name, R, Error));
  EXPECT_NE(Error.find(Name), std::string::npos) << Error;
  EXPECT_NE(Error.find("2147483647 Hz"), std::string::npos) << Error;
  EXPECT_TRUE(R.L.empty());
  // The sound file reads, its samples times 32767 / the factor.
  testing::WriteTestWave(Name, 48000, {X, X}, 0.5F);
  ASSERT_TRUE(ReadStreamingResponse(Name, R, Error)) << Error;
  ASSERT_EQ(R.L.size(), 4u);
  // 0.5 * 32767 / 0.5 = 32767: the factor written with the wave is divided out again.
  EXPECT_DOUBLE_EQ(R.L[1], 0.5 * 32767 / 0.5);
}

// The offline convolution and the export of simulator files divide by the attenuation factor
// and write at the rate: a damaged one is refused and nothing is written.
TEST(DamagedAuralisationFiles, ConvolutionAndSimExportRefuseDamagedRatesAndFactors) {
  testing::TTempFolder Dir;
  const std::string Signal = Dir / "dry.wav", Impulse = Dir / "ir.wav", Out = Dir / "out.wav";
  const std::vector<float> X = {0.0F, 0.5F, -0.25F, 0.125F};
  const std::string SavedBase = RoomBaseName;
  // Must be set before the name of the response is built, since that name depends on it; the old
  // value is put back at the end.
  RoomBaseName = Dir / "Hall";
  const std::string Brir = RoomFileNameOfKind(TFiles::WavBRIR, 3);
  const struct {
    const char* What;
    uint32_t Rate;
    // 0.5 marks the cases with a damaged rate. NaN and infinity compare unequal to it, which
    // selects the other expected message below.
    float Factor;
  } Cases[] = {{"a rate of 0", 0, 0.5F},
               {"a rate no sound card has", 2147483647u, 0.5F},
               {"a factor that is no number", 48000, NaN},
               {"an infinite factor", 48000, std::numeric_limits<float>::infinity()}};
  for (const auto& C : Cases) {
    for (const bool DamagedSignal : {false, true}) {
      // Both files are written intact in each round, so no damage carries over from the round
      // before.
      testing::WriteTestWave(Signal, 48000, {X}, 0.5F);
      testing::WriteTestWave(Impulse, 48000, {X, X}, 0.5F);
      const std::string& Damaged = DamagedSignal ? Signal : Impulse;
      testing::PatchWaveSampleRate(Damaged, C.Rate);
      testing::PatchWaveAttenuation(Damaged, C.Factor);
      // A rate of 0 goes into both files, so the expected message names the signal whichever file
      // is marked as damaged.
      if (C.Rate == 0) testing::PatchWaveSampleRate(DamagedSignal ? Impulse : Signal, 0);
      TConvolutionRequest R;
      R.WaveInSignalFile = Signal;
      R.WaveOutFileName = Out;
      R.BinauralFileName = Impulse;
      const TConvolutionOutcome O = ConvolveSignalWithImpulseResponse(R, {}, nullptr);
      EXPECT_FALSE(O.Ok) << C.What << (DamagedSignal ? " in the signal" : " in the response");
      // A rate is named with its file (both files have the rate 0: the signal, read first); a
      // factor makes the format unsupported.
      if (C.Factor == 0.5F)
        EXPECT_EQ(O.ErrorString, "Cancelling convolution process - " +
                                     UnusableSampleRateMessage(C.Rate == 0 ? Signal : Damaged, C.Rate));
      else
        EXPECT_EQ(O.ErrorString, "Cancelling convolution process - unsupported wave file format.");
      // A refused run must not leave even an empty output file.
      EXPECT_FALSE(std::filesystem::exists(Out)) << C.What;
    }
    testing::WriteTestWave(Brir, 48000, {X, X}, 0.5F);
    testing::PatchWaveSampleRate(Brir, C.Rate);
    testing::PatchWaveAttenuation(Brir, C.Factor);
    // Lives for one case only, so each case has to produce exactly one message of its own.
    TMessageRecorder::Scope Recorder;
    // The callback returns a usable 0 dB, so the refusal must come from the file and not from the
    // answer.
    EXPECT_FALSE(CreateBinauralSimFiles(3, "G", "C", -99, [](const std::string&, double, double) {
      return 0.0;
    })) << C.What;
    ASSERT_EQ(Recorder->Texts().size(), 1u) << C.What;
    EXPECT_EQ(Recorder->Texts()[0], "Error reading wave file header - unsupported file format!");
    EXPECT_FALSE(FileOfKindExists(TFiles::LeftSim, 3)) << C.What;
  }
  RoomBaseName = SavedBase;
}

TEST(DamagedAuralisationFiles, RigsWithLevelsOrFiltersThatAreNoNumbersAreRefused) {
  testing::TTempFolder Dir;
  TSurroundSound Rig;
  TSpeakerRigEditor E;
  E.SetSpeakers(Rig.Speakers, Rig.NumberOfSpeakers);
  E.ApplyPreset(PolygonRigPresets()[1]);  // 5.1
  E.Close();
  Rig.SubLowPassFreq = 120;
  Rig.SubDeltaFallFreq = 60;
  Rig.SubAPass = 0.5F;
  Rig.SubAStop = 20;
  const std::string Good = Dir / "Good.SurroundSound", Bad = Dir / "Bad.SurroundSound";
  WriteSpeakerRigFile(Good, Rig);
  TSurroundSound Back;
  // The undamaged rig must be accepted, or the refusals below would prove nothing. Back then
  // serves as the state a caller already holds.
  ASSERT_EQ(ReadSpeakerRigFile(Good, Back), "");

  const struct {
    const char* What;
    // A pointer to member lets one table damage different fields. It is null in the speaker cases,
    // where the loop takes the other branch and never uses it.
    float TSurroundSound::*Field;
    int Speaker;  // >= 0: that speaker's level instead of Field
    float Value;
  } Cases[] = {
      {"a level that is no number", nullptr, 2, NaN},
      {"an infinite level of an unused speaker", nullptr, 40, std::numeric_limits<float>::infinity()},
      {"a sub-woofer cut-off that is no number", &TSurroundSound::SubLowPassFreq, -1, NaN},
      {"a sub-woofer attenuation that is infinite", &TSurroundSound::SubAStop, -1,
       -std::numeric_limits<float>::infinity()},
      {"a high-frequency ripple that is no number", &TSurroundSound::HighFreqModelAPass, -1, NaN},
      {"a recording level that is no number", &TSurroundSound::WavWavSurroundAttenuationIndB, -1, NaN},
  };
  for (const auto& C : Cases) {
    // A fresh copy of the good rig, so each file contains a single damaged value.
    TSurroundSound Damaged = Rig;
    if (C.Speaker >= 0) Damaged.Speakers[C.Speaker].DeltaSPL = C.Value;
    else Damaged.*C.Field = C.Value;
    WriteSpeakerRigFile(Bad, Damaged);
    // Starts equal to Back, so any field taken over before the refusal would show as a difference.
    TSurroundSound Kept = Back;
    const std::string Error = ReadSpeakerRigFile(Bad, Kept);
    EXPECT_NE(Error.find("not a number"), std::string::npos) << C.What << ": " << Error;
    EXPECT_NE(Error.find("The speaker rig was not changed."), std::string::npos) << C.What;
    // Speaker 2 is the one damaged in the first case; a reader that stored levels before checking
    // them would be caught here.
    EXPECT_EQ(std::memcmp(&Kept.Speakers[2], &Back.Speakers[2], sizeof(TSpeaker)), 0) << C.What;
    EXPECT_EQ(Kept.SubLowPassFreq, 120) << C.What;
  }
}

}  // namespace
}  // namespace telvo
