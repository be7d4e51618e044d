// Damaged wave files never crash the reader: thousands of mutated copies of small files written
// by the wave object itself each end in the reader's error or in a sound header whose frames can
// all be read.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/WaveObject.h"
#include "core/MessageDlg.h"
#include "testsupport/ByteMutator.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ReadBinaryFile;
using testing::WriteBinaryFile;

struct TSourceWave {
  std::string What;
  Bytes File;
};

// What a source file holds besides its samples.
struct TSourceSpec {
  const char* What;
  TTelvoWaveFormat Format;
  int Channels;
  uint32_t ChannelMask;
  float AttenuationFactor;
  bool Calibration;
  bool Scrambled;
  bool Dither;
  enum { NoList, ListBeforeFmt, ListBeforeData } List;
};

void PutU32(Bytes& B, size_t At, uint32_t V) {
  for (int i = 0; i < 4; ++i) B[At + i] = static_cast<uint8_t>(V >> (8 * i));
}

// Puts a LIST chunk of odd size, with its pad byte, at At and mends the RIFF size.
void InsertOddListChunk(Bytes& B, size_t At) {
  using namespace std::string_literals;
  const std::string Body = "INFOISFT\x09\0\0\0Telvo\0\0\0\0"s;  // 21 bytes, odd
  Bytes Chunk = {'L', 'I', 'S', 'T', 0, 0, 0, 0};
  PutU32(Chunk, 4, static_cast<uint32_t>(Body.size()));
  Chunk.insert(Chunk.end(), Body.begin(), Body.end());
  Chunk.push_back(0);
  B.insert(B.begin() + static_cast<std::ptrdiff_t>(At), Chunk.begin(), Chunk.end());
  PutU32(B, 4, static_cast<uint32_t>(B.size() - 8));
}

Bytes WriteSource(const std::string& Name, const TSourceSpec& S) {
  const int Frames = 40;
  int64_t HeaderSize = 0;
  {
    std::unique_ptr<TWAveObject> W =
        S.Scrambled ? TWAveObject::CreateEncrypted(Name)
                    : std::make_unique<TWAveObject>(Name, TWAveObject::fmCreate);
    // The same files on every run: a fixed scramble key and dither.
    W->Encryption.MagicWord = 4321;
    W->EncryptSampleNo = 4321;
    W->DitherSeed = 17;
    if (S.Calibration) {
      W->CalibRecordExists = true;
      W->CalibRecord.SweepLengthInSamples = 4096;
      W->CommentString = "Hall, row 12";
      W->CalibFileName = "mic.cal";
      W->WaveInDevice = "In 1";
      W->WaveInDeviceInverseFilter = "inv";
      W->WaveOutDevice = "Out";
    }
    EXPECT_TRUE(W->WriteHeader(44100, S.Channels, Frames, S.Format, S.AttenuationFactor, S.Dither,
                               S.ChannelMask));
    TOneSamplePerchannel F{};
    for (int i = 0; i < Frames; ++i) {
      for (int c = 0; c < S.Channels; ++c) F[c] = static_cast<float>(0.9 * std::sin(0.3 * i + c));
      EXPECT_TRUE(W->WriteSample(F));
    }
    HeaderSize = W->HeaderSize;
  }
  Bytes B = ReadBinaryFile(Name);
  if (S.List == TSourceSpec::ListBeforeFmt) InsertOddListChunk(B, 12);
  if (S.List == TSourceSpec::ListBeforeData)
    InsertOddListChunk(B, static_cast<size_t>(HeaderSize) - 8);
  return B;
}

// A header that was read holds together: a format the program knows, a frame of whole samples,
// and no more frames than the file holds; every frame reads as finite values, within full scale
// for the integer formats, and the calibration texts are no longer than the file.
void ExpectSoundWave(TWAveObject& R, int64_t FileSize, const std::string& Context) {
  ASSERT_LT(static_cast<int>(R.TelvoWaveFormat()), TelvoWaveFormatCount) << Context;
  const int Bits = WaveFormatBits(R.TelvoWaveFormat());
  ASSERT_EQ(R.wBitsPerSample(), Bits) << Context;
  ASSERT_GE(R.NChannels(), 1) << Context;
  ASSERT_LE(R.NChannels(), MaxWaveChannels) << Context;
  ASSERT_EQ(R.NBlockAlign(), R.NChannels() * Bits / 8) << Context;
  ASSERT_GE(R.NSamples(), 0) << Context;
  ASSERT_GE(R.HeaderSize, 20) << Context;
  ASSERT_LE(R.HeaderSize + R.NSamples() * R.NBlockAlign(), FileSize) << Context;
  for (const std::string* Text :
       {&R.CommentString, &R.CalibFileName, &R.WaveInDevice, &R.WaveInDeviceInverseFilter,
        &R.WaveOutDevice, &R.WaveOutDeviceInverseFilter})
    ASSERT_LE(static_cast<int64_t>(Text->size()), 2 * FileSize) << Context;

  // The most negative integer lies a little beyond -1; 32-bit integers on the 16-bit scale reach
  // 2^31 / 32767. Floats may hold anything finite.
  const TTelvoWaveFormat Format = R.TelvoWaveFormat();
  const bool IsFloat = Format == wav32IEEEfloat || Format == wavExtensible32IEEEfloat;
  const float Largest = Format == wav32bitPCM ? 65540.0f : 1.01f;
  TOneSamplePerchannel F{};
  for (int64_t i = 0; i < R.NSamples(); ++i) {
    ASSERT_NO_THROW(R.ReadSample(F)) << Context << ", frame " << i;
    for (int c = 0; c < R.NChannels(); ++c) {
      ASSERT_TRUE(std::isfinite(F[c])) << Context << ", frame " << i;
      if (!IsFloat) {
        ASSERT_LE(std::fabs(F[c]), Largest) << Context << ", frame " << i;
      }
    }
  }
}

TEST(WaveMutation, MutatedWaveFilesGiveAnErrorOrASoundHeader) {
  TMessageRecorder::Scope Rec;
  testing::TTempFolder Dir{"telvo-wavemut"};

  const TSourceSpec Specs[] = {
      {"16-bit mono", wav16bitPCM, 1, 0, 1.0f, false, false, false, TSourceSpec::NoList},
      {"8-bit mono, odd LIST before fmt", wav8bitPCM, 1, 0, 1.0f, false, false, true,
       TSourceSpec::ListBeforeFmt},
      {"24-bit stereo extensible, calibration", wav24bitPCM, 2, 3, 0.25f, true, false, true,
       TSourceSpec::NoList},
      {"scrambled 16-bit stereo, calibration, odd LIST before data", wavExtensible16bitPCM, 2, 0,
       1.0f, true, true, false, TSourceSpec::ListBeforeData},
      {"float, three channels, attenuation, odd LIST before data", wav32IEEEfloat, 3, 0, 0.5f,
       false, false, false, TSourceSpec::ListBeforeData},
      {"32-bit PCM extensible, calibration", wavExtensible32bitPCM, 2, 0, 1.0f, true, false, false,
       TSourceSpec::NoList},
      {"32-bit PCM on the 16-bit scale", wav32bitPCM, 1, 0, 2.0f, false, false, true,
       TSourceSpec::NoList},
      {"float extensible mono, calibration", wavExtensible32IEEEfloat, 1, 0, 1.0f, true, false,
       false, TSourceSpec::NoList},
  };
  std::vector<TSourceWave> Sources;
  for (const TSourceSpec& S : Specs) {
    Sources.push_back({S.What, WriteSource(Dir / "source.wav", S)});
    // Each source reads whole before it is damaged.
    WriteBinaryFile(Dir / "check.wav", Sources.back().File);
    TWAveObject R(Dir / "check.wav", TWAveObject::fmOpenRead | TWAveObject::fmShareDenyWrite);
    ASSERT_TRUE(R.ReadHeader()) << S.What;
    ASSERT_EQ(R.NSamples(), 40) << S.What;
    ASSERT_EQ(R.CalibRecordExists, S.Calibration) << S.What;
  }
  ASSERT_TRUE(Rec->Messages.empty());

  constexpr int Rounds = 3000;
  telvo::testing::TByteMutator Mutator(20240917);
  const std::string Damaged = Dir / "damaged.wav";
  int Sound = 0, Errors = 0;
  for (int Round = 0; Round < Rounds; ++Round) {
    const TSourceWave& Source = Sources[Mutator.Below(Sources.size())];
    Bytes B = Source.File;
    Mutator.MutateSome(B);
    WriteBinaryFile(Damaged, B);
    const std::string Context = "round " + std::to_string(Round) + " of " + Source.What;
    const size_t MessagesBefore = Rec->Messages.size();

    TWAveObject R(Damaged, TWAveObject::fmOpenRead | TWAveObject::fmShareDenyWrite);
    bool Ok = false;
    ASSERT_NO_THROW(Ok = R.ReadHeader()) << Context;
    if (Ok) {
      ++Sound;
      ASSERT_EQ(Rec->Messages.size(), MessagesBefore) << Context;
      ExpectSoundWave(R, static_cast<int64_t>(B.size()), Context);
    } else {
      ++Errors;
      // Unknown formats are refused silently; a broken structure says what is wrong.
      ASSERT_LE(Rec->Messages.size(), MessagesBefore + 1) << Context;
      if (Rec->Messages.size() > MessagesBefore) {
        ASSERT_EQ(Rec->Messages.back().Msg.rfind("Error in " + Damaged + "\r\n", 0), 0u) << Context;
      }
    }
    if (HasFatalFailure()) return;
  }
  // Both outcomes occur, so the damage neither breaks everything nor nothing.
  EXPECT_GT(Sound, Rounds / 5);
  EXPECT_GT(Errors, Rounds / 5);
}

}  // namespace
}  // namespace telvo
