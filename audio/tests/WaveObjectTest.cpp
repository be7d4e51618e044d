/*
 * Sends sound through real wave files and checks both ends: the bytes the writer leaves on disk
 * and the values the reader gives back. Many tests take one path: an object in an inner block
 * writes a header and then its frames, the end of the block destroys it, and a second object opens
 * the same file, reads the header and only then the frames. Files that the writer would not
 * produce are assembled from byte vectors or come from the test data folder. The fixture supplies
 * a temporary folder and a message recorder, so a silent refusal can be told from a reported one.
 * The dither tests drive the quantiser directly, mostly without a file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "audio/WaveObject.h"
#include "core/MessageDlg.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::ReadBinaryFile;
using testing::WriteBinaryFile;

// Flags for opening an existing file to read. The tests let the writing object go out of scope
// before they open its file with these.
constexpr uint16_t kRead = TWAveObject::fmOpenRead | TWAveObject::fmShareDenyWrite;

// GoogleTest builds a new fixture for each TEST_F, so a file name has to be distinct only within
// its own test, and recorded messages do not carry over.
class WaveObjectTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& Name) const { return Dir / Name; }

  // Writes the frames in one file; each frame is one value per channel.
  static void WriteFrames(TWAveObject& W, const std::vector<std::vector<float>>& Frames) {
    // Entries beyond a frame's own channels stay zero. The array is reused from frame to frame, so
    // this holds as long as the frames are equally long.
    TOneSamplePerchannel F{};
    for (const auto& Fr : Frames) {
      std::copy(Fr.begin(), Fr.end(), F.begin());
      // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
      // on with a file that is too short.
      ASSERT_TRUE(W.WriteSample(F));
    }
  }
  // Reads on from the object's current position, so after SeekSample it starts at that frame.
  // ReadHeader has to come first, because NChannels decides how much of the large sample array is
  // kept for each frame.
  static std::vector<std::vector<float>> ReadFrames(TWAveObject& W, int64_t N) {
    std::vector<std::vector<float>> Out;
    TOneSamplePerchannel F{};
    for (int64_t i = 0; i < N; ++i) {
      W.ReadSample(F);
      Out.emplace_back(F.begin(), F.begin() + W.NChannels());
    }
    return Out;
  }

  // Declared before the folder and therefore destroyed after it: messages are still recorded while
  // the folder is being removed.
  TMessageRecorder::Scope Rec;
  testing::TTempFolder Dir{"telvo-wave"};
};

uint32_t Le32(const Bytes& B, size_t At) {
  // A byte is promoted to int before it is shifted. The lower three fit, but a top byte of 0x80 or
  // more would reach the sign bit, hence the cast. The caller must make sure that At + 3 lies
  // inside B.
  return B[At] | (B[At + 1] << 8) | (B[At + 2] << 16) | (static_cast<uint32_t>(B[At + 3]) << 24);
}
// The cast restores the sign: the bytes 0x18 0xFC make 0xFC18, which is -1000.
int16_t Le16(const Bytes& B, size_t At) { return static_cast<int16_t>(B[At] | (B[At + 1] << 8)); }

// A RIFF/WAVE file put together by hand: the format body, the chunks between it and the data
// chunk, and the data.
Bytes MakeWave(const Bytes& FmtBody, const Bytes& Between, const Bytes& Data) {
  Bytes B;
  // Copies exactly four characters; the terminating zero of the literal stays out of the file.
  auto Id = [&B](const char* S) { B.insert(B.end(), S, S + 4); };
  auto U32 = [&B](uint32_t V) {
    for (int i = 0; i < 4; ++i) B.push_back(static_cast<uint8_t>(V >> (8 * i)));
  };
  Id("RIFF");
  // The RIFF size counts everything after its own field: 4 for "WAVE" and 8 for each chunk header
  // besides the bodies. With a 16-byte format and 8 data bytes it is 4 + 8 + 16 + 8 + 8 = 44, in a
  // file of 52 bytes.
  U32(static_cast<uint32_t>(4 + 8 + FmtBody.size() + Between.size() + 8 + Data.size()));
  Id("WAVE");
  Id("fmt ");
  U32(static_cast<uint32_t>(FmtBody.size()));
  B.insert(B.end(), FmtBody.begin(), FmtBody.end());
  // Copied as it stands: the caller supplies complete chunks, with their headers and, after an odd
  // size, their pad byte.
  B.insert(B.end(), Between.begin(), Between.end());
  Id("data");
  U32(static_cast<uint32_t>(Data.size()));
  B.insert(B.end(), Data.begin(), Data.end());
  return B;
}

// Gives 16 bytes for a plain header and 40 for an extensible one. The tag is independent of
// Extensible, so a caller wanting a consistent extensible header passes 0xFFFE as well as true.
// ValidBits and SubFormatCode count only in the extensible case.
Bytes FmtBody(uint16_t Tag, uint16_t Channels, uint16_t Bits, bool Extensible = false,
              uint16_t ValidBits = 0, uint8_t SubFormatCode = 1) {
  Bytes B;
  auto U16 = [&B](uint32_t V) {
    B.push_back(static_cast<uint8_t>(V));
    B.push_back(static_cast<uint8_t>(V >> 8));
  };
  const uint32_t Rate = 8000;
  // Bytes per frame, from which the byte rate follows: 16-bit mono gives 2, and 8000 * 2 = 16000
  // bytes a second. The 32-bit fields are written as two halves, low half first, which gives
  // little-endian order.
  const uint32_t Align = Channels * Bits / 8;
  U16(Tag);
  U16(Channels);
  U16(Rate & 0xFFFF);
  U16(Rate >> 16);
  U16((Rate * Align) & 0xFFFF);
  U16((Rate * Align) >> 16);
  U16(Align);
  U16(Bits);
  if (Extensible) {
    // The length of what follows this field: 2 bytes of valid bits, 4 of channel mask (left zero)
    // and 16 of sub-format, whose first byte carries SubFormatCode.
    U16(22);
    U16(ValidBits);
    U16(0);
    U16(0);
    const uint8_t Guid[16] = {SubFormatCode, 0, 0, 0,    0, 0,    0x10, 0,
                              0x80,          0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    B.insert(B.end(), Guid, Guid + 16);
  }
  return B;
}

// Sets values in many places of the record, because the round trip compares it as one block of
// memory and a shifted or lost field then shows. ManualSettingsInitialized keeps its default; with
// false, the manual values set here would come back as -1.
TCalibRecord SampleCalibRecord() {
  TCalibRecord R;
  R.SPLRefs[3] = 94.5;
  R.ReceiverTypeNo = 2;
  R.SweepLengthInSamples = 65536;
  R.ExternalGainAtMeasurement = -6.5f;
  R.Manual_t_Zero_SampleNo = 123;
  R.IndexTruncManual[8] = 77;
  R.PredecayInSamples = 12;
  R.CalibG = false;
  R.CalibFigure8 = true;
  R.SPLFig8Refs[7] = -1.25;
  R.SweepBandCorrection[2] = 0.5f;
  R.FirstBandFreq = 63;
  R.LastBandFreq = 8000;
  R.MeasurementConditionsTemperature = 21.5;
  R.AirConditionsDefinedAtMeasurement = true;
  R.DummyBytes[5] = 9;  // reserved: written as zero
  return R;
}

// The largest difference a round trip may make, by format.
double Tolerance(TTelvoWaveFormat F) {
  switch (F) {
    case wav24bitPCM:
    // One step of 2^-23 and a little over. A sample of 1.0 would need 8388608, is clipped to
    // 8388607 and so comes back exactly one step too low.
    case wavExtensible24bitPCM: return std::ldexp(1.0, -23) * 1.01;
    case wav32IEEEfloat:
    case wavExtensible32IEEEfloat: return 0;
    // Set by the float samples, not by the stored integer: just below 1 a float resolves about
    // 6e-8, while a 32-bit step is about 5e-10.
    case wavExtensible32bitPCM: return 2e-7;
    // One whole step of the scale the writer uses. The plain 32-bit PCM format lands here too, as
    // it is stored on the 16-bit scale.
    default: return 1.0 / WaveFormatWriteScale(F);
  }
}

// Each format is written twice: plain, and scrambled with calibration and an attenuation of 0.25.
// The factor is only recorded in the header and the samples are stored unscaled, so both variants
// are held to the same tolerance.
TEST_F(WaveObjectTest, EveryFormatRoundTripsWithAndWithoutTheProgramsChunks) {
  const int Channels = 3;
  std::vector<std::vector<float>> Frames;
  for (int i = 0; i < 1500; ++i) {
    std::vector<float> Fr;
    for (int c = 0; c < Channels; ++c)
      Fr.push_back(static_cast<float>(0.95 * std::sin(0.013 * i * (c + 1) + c)));
    Frames.push_back(Fr);
  }
  // Puts both ends of full scale and zero among the frames; the sine alone stays within 0.95.
  Frames[7] = {1.0f, -1.0f, 0.0f};
  const TCalibRecord Calib = SampleCalibRecord();

  for (int f = 0; f < TelvoWaveFormatCount; ++f) {
    const auto Format = static_cast<TTelvoWaveFormat>(f);
    for (const bool OwnChunks : {false, true}) {
      SCOPED_TRACE(std::string(WaveFormatText(Format)) + (OwnChunks ? " with own chunks" : ""));
      const std::string Name = Path("rt" + std::to_string(f) + (OwnChunks ? "c" : "") + ".wav");
      uint16_t Magic = 0;
      {
        std::unique_ptr<TWAveObject> W =
            OwnChunks ? TWAveObject::CreateEncrypted(Name)
                      : std::make_unique<TWAveObject>(Name, TWAveObject::fmCreate);
        if (OwnChunks) {
          // Kept from the writer so that the reader can be shown to recover the same key from the
          // file.
          Magic = W->Encryption.MagicWord;
          // Everything from here to the device names must be set before WriteHeader, which puts it
          // into the file ahead of the samples.
          W->CalibRecordExists = true;
          W->CalibRecord = Calib;
          // The dash and the Ø lie outside ASCII, so this text also shows that characters of
          // several bytes survive storage.
          W->CommentString = "Messung im Saal – Ø";
          W->CalibFileName = "/cal/mic.cal";
          W->WaveInDevice = "Interface In";
          W->WaveInDeviceInverseFilter = "inv.flt";
          W->WaveOutDevice = "Out";
        }
        ASSERT_TRUE(W->WriteHeader(48000, Channels, static_cast<int64_t>(Frames.size()), Format,
                                   OwnChunks ? 0.25f : 1.0f, false, 0));
        WriteFrames(*W, Frames);
      }
      TWAveObject R(Name, kRead);
      ASSERT_TRUE(R.ReadHeader());
      EXPECT_EQ(R.TelvoWaveFormat(), Format);
      EXPECT_EQ(R.NChannels(), Channels);
      EXPECT_EQ(R.SampleRate(), 48000);
      EXPECT_EQ(R.NSamples(), static_cast<int64_t>(Frames.size()));
      // The file ends with the last frame. Even at 8 bits no pad byte is due, as 1500 frames of 3
      // bytes make an even 4500.
      EXPECT_EQ(R.Size(), R.HeaderSize + R.NSamples() * R.NBlockAlign());
      EXPECT_EQ(R.AttenuationFactor, OwnChunks ? 0.25f : 1.0f);
      EXPECT_EQ(R.CalibRecordExists, OwnChunks);
      EXPECT_EQ(R.Encryption.Method, OwnChunks ? encryptTelvoDefault : encryptNone);
      if (OwnChunks) {
        // The braces copy the field into a temporary, because EXPECT_EQ binds its arguments by
        // reference.
        EXPECT_EQ(uint16_t{R.Encryption.MagicWord}, Magic);
        // The writer fills in the version and the text count and clears the reserved bytes, so the
        // expected record differs from the input there. The count is 4 for six fields, since a
        // device and its inverse filter share one text.
        TCalibRecord Expected = Calib;
        Expected.VersionOfCalibRecord = 1;
        Expected.NumberOfStrings = 4;
        Expected.DummyBytes[5] = 0;
        // Comparing raw memory works because the record is packed and has no padding bytes with
        // undefined contents.
        EXPECT_EQ(std::memcmp(&R.CalibRecord, &Expected, sizeof Expected), 0);
        EXPECT_EQ(R.CommentString, "Messung im Saal – Ø");
        EXPECT_EQ(R.CalibFileName, "/cal/mic.cal");
        EXPECT_EQ(R.WaveInDevice, "Interface In");
        EXPECT_EQ(R.WaveInDeviceInverseFilter, "inv.flt");
        EXPECT_EQ(R.WaveOutDevice, "Out");
        EXPECT_EQ(R.WaveOutDeviceInverseFilter, "");
      }
      const auto Got = ReadFrames(R, R.NSamples());
      // Zero for the float formats: these must come back exactly, also after scrambling.
      const double Tol = Tolerance(Format);
      for (size_t i = 0; i < Frames.size(); ++i)
        for (int c = 0; c < Channels; ++c)
          ASSERT_LE(std::fabs(Got[i][c] - Frames[i][c]), Tol) << "frame " << i << " channel " << c;
    }
  }
}

TEST_F(WaveObjectTest, HeaderSizesAndTheAttenuationChunk) {
  // A plain header takes 12 bytes for RIFF and WAVE, 24 for the format chunk and 8 for the data
  // chunk's head, 44 in all. An "attn" chunk with just the factor adds 8 + 4. A factor as close to
  // 1 as 1.000001 counts as 1 and gets no chunk.
  const std::pair<float, int64_t> Cases[] = {{1.0f, 44}, {1.000001f, 44}, {0.5f, 56}};
  for (const auto& [Factor, HeaderSize] : Cases) {
    const std::string Name = Path("hdr.wav");
    {
      TWAveObject W(Name, TWAveObject::fmCreate);
      ASSERT_TRUE(W.WriteHeader(44100, 1, 10, wav16bitPCM, Factor, false, 0));
      EXPECT_EQ(W.HeaderSize, HeaderSize);
      WriteFrames(W, std::vector<std::vector<float>>(10, {0.1f}));
    }
    const Bytes B = ReadBinaryFile(Name);
    // Ten mono frames of 2 bytes follow the header.
    ASSERT_EQ(B.size(), static_cast<size_t>(HeaderSize + 20));
    EXPECT_EQ(Le32(B, 4), B.size() - 8);                           // the RIFF size
    // The data size is the last field of the header, so it sits 4 bytes before the samples
    // whatever chunks come earlier.
    EXPECT_EQ(Le32(B, static_cast<size_t>(HeaderSize) - 4), 20u);  // the data size
    if (HeaderSize == 56) {
      EXPECT_EQ(std::string(B.begin() + 36, B.begin() + 40), "attn");
      EXPECT_EQ(Le32(B, 40), 4u);
      float F = 0;
      std::memcpy(&F, B.data() + 44, 4);
      EXPECT_EQ(F, 0.5f);
    }
  }
}

TEST_F(WaveObjectTest, ChannelMaskMakesTheHeaderExtensible) {
  struct Case {
    TTelvoWaveFormat Format;
    int Channels;
    uint32_t Mask;
    TTelvoWaveFormat Stored;
    uint32_t StoredMask;
  };
  // A mask turns plain PCM into the extensible format of the same width, except that 32-bit PCM
  // becomes extensible float. Plain float keeps its short header and drops the mask. An extensible
  // format without a mask gets 4 for mono and 3 for stereo, while three channels keep 0.
  const Case Cases[] = {
      {wav16bitPCM, 2, 0x33, wavExtensible16bitPCM, 0x33},
      {wav8bitPCM, 1, 4, wavExtensible8bitPCM, 4},
      {wav24bitPCM, 2, 3, wavExtensible24bitPCM, 3},
      {wav32bitPCM, 1, 4, wavExtensible32IEEEfloat, 4},
      {wav32IEEEfloat, 2, 3, wav32IEEEfloat, 0},
      {wavExtensible24bitPCM, 2, 0, wavExtensible24bitPCM, 3},
      {wavExtensible24bitPCM, 1, 0, wavExtensible24bitPCM, 4},
      {wavExtensible32bitPCM, 3, 0, wavExtensible32bitPCM, 0},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(WaveFormatText(C.Format));
    const std::string Name = Path("mask.wav");
    {
      TWAveObject W(Name, TWAveObject::fmCreate);
      ASSERT_TRUE(W.WriteHeader(8000, C.Channels, 0, C.Format, 1.0f, false, C.Mask));
    }
    const Bytes B = ReadBinaryFile(Name);
    const bool Extensible = C.Stored != wav32IEEEfloat;
    // Byte 16 holds the size of the format chunk: 40 for an extensible header, 16 for a plain one.
    EXPECT_EQ(Le32(B, 16), Extensible ? 40u : 16u);
    TWAveObject R(Name, kRead);
    ASSERT_TRUE(R.ReadHeader());
    EXPECT_EQ(R.TelvoWaveFormat(), C.Stored);
    EXPECT_EQ(R.ChannelMask(), C.StoredMask);
  }
}

TEST_F(WaveObjectTest, SampleValuesAtFullScaleAndBeyondAreClipped) {
  const std::string Name16 = Path("clip16.wav");
  const float NaN = std::nanf("");
  const std::vector<float> In16 = {1.0f, -1.0f, 1.5f, -1.5f, NaN, 0.5f};
  {
    TWAveObject W(Name16, TWAveObject::fmCreate);
    ASSERT_TRUE(W.WriteHeader(8000, 1, 6, wav16bitPCM, 1.0f, false, 0));
    for (float X : In16) WriteFrames(W, {{X}});
  }
  const Bytes B16 = ReadBinaryFile(Name16);
  // The scale is 32767, so -1.0 gives -32767 and only a value beyond full scale reaches -32768.
  // NaN is stored as 0, and 0.5 gives 16383.5, which rounds to the even 16384.
  const int16_t Raw16[] = {32767, -32767, 32767, -32768, 0, 16384};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(Le16(B16, 44 + 2 * i), Raw16[i]) << i;
  {
    TWAveObject R(Name16, kRead);
    ASSERT_TRUE(R.ReadHeader());
    EXPECT_EQ(ReadFrames(R, 1)[0][0], 1.0f);
  }

  const std::string Name8 = Path("clip8.wav");
  {
    TWAveObject W(Name8, TWAveObject::fmCreate);
    ASSERT_TRUE(W.WriteHeader(8000, 1, 5, wav8bitPCM, 1.0f, false, 0));
    for (float X : {1.0f, -1.0f, 2.0f, -2.0f, 0.0f}) WriteFrames(W, {{X}});
  }
  const Bytes B8 = ReadBinaryFile(Name8);
  // 8-bit samples are unsigned around 128 with a scale of 127: 1.0 gives 255, -1.0 gives 1, and
  // only the clipped -2.0 reaches 0.
  EXPECT_EQ(Bytes(B8.begin() + 44, B8.end()), (Bytes{255, 1, 255, 0, 128}));

  // 24 bits are rounded at their own step, 2^23, and clipped to what three bytes hold; the two
  // values just above a whole step show rounding, not truncation.
  const std::string Name24 = Path("clip24.wav");
  const double Step24 = 0x1p-23;
  const std::vector<float> In24 = {1.0f,
                                   -1.0f,
                                   1.5f,
                                   static_cast<float>(1000.75 * Step24),
                                   static_cast<float>(-1000.75 * Step24),
                                   static_cast<float>(1000.25 * Step24)};
  // At 2^23 steps the range is lopsided: -1.0 fits exactly as -8388608, while 1.0 is clipped to
  // 8388607.
  const int32_t Raw24[] = {8388607, -8388608, 8388607, 1001, -1001, 1000};
  {
    TWAveObject W(Name24, TWAveObject::fmCreate);
    ASSERT_TRUE(W.WriteHeader(8000, 1, 6, wav24bitPCM, 1.0f, false, 0));
    for (float X : In24) WriteFrames(W, {{X}});
  }
  const Bytes B24 = ReadBinaryFile(Name24);
  TWAveObject R24(Name24, kRead);
  ASSERT_TRUE(R24.ReadHeader());
  const auto Back = ReadFrames(R24, 6);
  for (size_t i = 0; i < In24.size(); ++i) {
    // Unsigned, so that the shifts pick out the two's complement bytes: -1001 is 0xFFFFFC17 and is
    // stored as 0x17, 0xFC, 0xFF.
    const auto U = static_cast<uint32_t>(Raw24[i]);
    const size_t At = 44 + 3 * i;
    EXPECT_EQ(B24[At], static_cast<uint8_t>(U)) << i;
    EXPECT_EQ(B24[At + 1], static_cast<uint8_t>(U >> 8)) << i;
    EXPECT_EQ(B24[At + 2], static_cast<uint8_t>(U >> 16)) << i;
    // Reading uses the same step of 2^-23, so a clipped 1.0 comes back slightly below 1. At 16
    // bits, where 32767 is the scale itself, it comes back as exactly 1.
    EXPECT_EQ(Back[i][0], static_cast<float>(Raw24[i] * Step24)) << i;
  }
}

// Ordinary files carry chunks of odd size (LIST/INFO texts) followed by a pad byte.
// odd_list_chunk.wav: mono, 16 bits, 8000 Hz; a LIST chunk of 17 bytes and its pad byte, an
// "attn" chunk holding 0.5, then the samples 1000, -1000, 32767 and -32768.
TEST_F(WaveObjectTest, OddSizedChunkIsSkippedWithItsPadByte) {
  TWAveObject R(std::string(TELVO_TEST_DATA) + "/odd_list_chunk.wav", kRead);
  ASSERT_TRUE(R.ReadHeader());
  EXPECT_EQ(R.TelvoWaveFormat(), wav16bitPCM);
  EXPECT_EQ(R.SampleRate(), 8000);
  // Proves the skipping: if the pad byte were not passed over, the search for the next chunk would
  // start one byte off, and "attn" would not be recognised.
  EXPECT_EQ(R.AttenuationFactor, 0.5f);
  ASSERT_EQ(R.NSamples(), 4);
  const auto Got = ReadFrames(R, 4);
  // The divisor is 32767 in both directions, so -32768 reads a little below -1.
  const float Expected[] = {1000 / 32767.0f, -1000 / 32767.0f, 1.0f, -32768 / 32767.0f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(Got[i][0], Expected[i]);
  EXPECT_TRUE(Rec->Texts().empty());
}

TEST_F(WaveObjectTest, BrokenHeadersAreRefused) {
  // Four mono samples of 16 bits behind a 44-byte header. The patches below rely on its layout:
  // RIFF size at 4, "WAVE" at 8, format tag at 20, channels at 22, bits at 34, and the data chunk
  // from 36.
  const Bytes Good = MakeWave(FmtBody(1, 1, 16), {}, Bytes(8, 0));
  // Overwrites bytes in a copy without changing its length; At plus the patch must stay within the
  // 52 bytes.
  auto Patched = [&Good](size_t At, const Bytes& With) {
    Bytes B = Good;
    std::copy(With.begin(), With.end(), B.begin() + static_cast<long>(At));
    return B;
  };
  struct Case {
    const char* What;
    Bytes File;
    bool Ok;
    std::string Message;  // after "Error in <file>\r\n"
  };
  // Damage to the RIFF and WAVE marks, or a file ending before them, is reported. An unusable
  // format or an absent data chunk is refused without a message. A wrong RIFF size alone does no
  // harm, and all four samples are still found.
  const Case Cases[] = {
      {"not RIFF", Patched(0, {'R', 'I', 'F', 'X'}), false, " RIFF section not found"},
      {"not WAVE", Patched(8, {'W', 'A', 'V', 'X'}), false, " WAVE section not found"},
      {"eight bytes", Bytes{'R', 'I', 'F', 'F', 100, 0, 0, 0}, false,
       " bytes not properly accounted for!"},
      {"empty", Bytes{}, false, " RIFF section not found"},
      {"unknown tag", Patched(20, {2, 0}), false, ""},
      {"12 bits", Patched(34, {12, 0}), false, ""},
      {"no channels", Patched(22, {0, 0}), false, ""},
      {"no data chunk", Bytes(Good.begin(), Good.begin() + 36), false, ""},
      {"wrong RIFF size", Patched(4, {0, 0, 0, 0}), true, ""},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Name = Path("broken.wav");
    WriteBinaryFile(Name, C.File);
    // The recorder lasts for the whole test, so messages of the previous case would otherwise be
    // counted again.
    Rec->Messages.clear();
    TWAveObject R(Name, kRead);
    EXPECT_EQ(R.ReadHeader(), C.Ok);
    if (C.Message.empty()) {
      EXPECT_TRUE(Rec->Texts().empty());
    } else {
      ASSERT_EQ(Rec->Texts().size(), 1u);
      EXPECT_EQ(Rec->Texts()[0], "Error in " + Name + "\r\n" + C.Message);
      EXPECT_EQ(Rec->Messages[0].DlgType, TMsgDlgType::mtError);
    }
    if (C.Ok) {
      EXPECT_EQ(R.NSamples(), 4);
    }
  }
}

// An "attn" chunk longer than the factor but without a whole calibration keeps the factor,
// is otherwise passed over, and the samples after it stay readable.
TEST_F(WaveObjectTest, ShortOrOverrunCalibrationIsPassedOver) {
  auto Attn = [](const Bytes& Body) {
    Bytes B = {'a', 't', 't', 'n'};
    // The size field leaves out the pad byte, which is added only after an odd body.
    for (int i = 0; i < 4; ++i) B.push_back(static_cast<uint8_t>(Body.size() >> (8 * i)));
    B.insert(B.end(), Body.begin(), Body.end());
    if (Body.size() & 1) B.push_back(0);
    return B;
  };
  const Bytes Half = {0, 0, 0, 0x3F};  // 0.5f
  Bytes Short = Half;
  // The factor and 9 more bytes, too few for a calibration record.
  Short.resize(4 + 9, 7);  // odd size: a pad byte follows
  Bytes Overrun = Half;
  Overrun.resize(4 + sizeof(TCalibRecord), 0);
  // The count of 3 announces 6 bytes of text, as a unit takes two, but only 4 are left in the
  // chunk.
  Overrun.insert(Overrun.end(), {3, 0, 0, 0, 'a', 0, 'b', 0});  // 3 units, 2 present
  Bytes Huge = Half;
  Huge.resize(4 + sizeof(TCalibRecord), 0);
  // The count reads as 0x7FFFFF00, or 2147483392 units. Twice that no longer fits a signed 32-bit
  // integer, so a length check has to work with a wider type or compare before doubling.
  Huge.insert(Huge.end(), {0, 0xFF, 0xFF, 0x7F, 'a', 0});  // two billion units, 1 present
  struct Case {
    const char* What;
    Bytes Body;
  };
  const Case Cases[] = {{"short record", Short},
                        {"string runs past the chunk", Overrun},
                        {"count of two billion", Huge}};
  const Bytes Data = {0xE8, 0x03, 0x18, 0xFC};  // 1000, -1000
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Name = Path("attn.wav");
    WriteBinaryFile(Name, MakeWave(FmtBody(1, 1, 16), Attn(C.Body), Data));
    TWAveObject R(Name, kRead);
    // Set before reading, to show that a calibration which is not complete leaves the existing
    // texts alone.
    R.CommentString = "kept";
    ASSERT_TRUE(R.ReadHeader());
    EXPECT_EQ(R.AttenuationFactor, 0.5f);
    EXPECT_FALSE(R.CalibRecordExists);
    EXPECT_EQ(R.CommentString, "kept");
    ASSERT_EQ(R.NSamples(), 2);
    const auto Got = ReadFrames(R, 2);
    EXPECT_FLOAT_EQ(Got[0][0], 1000 / 32767.0f);
    EXPECT_FLOAT_EQ(Got[1][0], -1000 / 32767.0f);
    EXPECT_TRUE(Rec->Texts().empty());
  }
}

// wave-float-nonfinite.wav: mono 32-bit float holding NaN, +infinity, -infinity, 0.5 and -2. A
// damaged float is no sample and reads as silence; finite values, also beyond full scale, stay.
TEST_F(WaveObjectTest, NonFiniteFloatSamplesReadAsSilence) {
  TWAveObject R(std::string(TELVO_TEST_DATA) + "/wave-float-nonfinite.wav", kRead);
  ASSERT_TRUE(R.ReadHeader());
  // A damaged sample is replaced, not dropped, so the frame count and the positions of the others
  // stay the same.
  ASSERT_EQ(R.NSamples(), 5);
  const auto Got = ReadFrames(R, 5);
  const float Expected[] = {0.0f, 0.0f, 0.0f, 0.5f, -2.0f};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Got[i][0], Expected[i]) << i;
}

// A foreign 32-bit extensible file with 24 valid bits holds them at the top of each sample.
TEST_F(WaveObjectTest, FewerValidBitsAreReadAtTheContainersScale) {
  // Little-endian 0x7FFFFF00 and 0xC0000000. Divided by 2^31 they give about 0.9999999 and -0.5; a
  // scale taken from the 24 valid bits would make them 256 times too large.
  const Bytes Data = {0x00, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0xC0};
  const std::string Name = Path("valid24.wav");
  WriteBinaryFile(Name, MakeWave(FmtBody(0xFFFE, 1, 32, true, 24), {}, Data));
  TWAveObject R(Name, kRead);
  ASSERT_TRUE(R.ReadHeader());
  EXPECT_EQ(R.TelvoWaveFormat(), wavExtensible32bitPCM);
  EXPECT_EQ(R.GetFileInfoString(), "1 channel 32 bit PCM, Extensible - valid bits per sample: 24");
  const auto Got = ReadFrames(R, 2);
  EXPECT_NEAR(Got[0][0], 1.0, 1e-6);
  EXPECT_NEAR(Got[1][0], -0.5, 1e-6);
}

TEST_F(WaveObjectTest, DeviceTextsSplitAtTheFirstStar) {
  const std::string Name = Path("devices.wav");
  {
    TWAveObject W(Name, TWAveObject::fmCreate);
    W.CalibRecordExists = true;
    W.WaveInDevice = "";
    W.WaveInDeviceInverseFilter = "only filter";
    W.WaveOutDevice = "Speaker";
    // Device and filter are stored as one text with a star between them. Splitting "Speaker*a*b"
    // at the first star leaves "a*b" whole, so a filter name may contain a star, but a device name
    // with one would come back cut.
    W.WaveOutDeviceInverseFilter = "a*b";
    ASSERT_TRUE(W.WriteHeader(8000, 1, 0, wav16bitPCM, 1.0f, false, 0));
  }
  TWAveObject R(Name, kRead);
  R.CommentString = "kept";  // an empty stored text leaves the field as it was
  ASSERT_TRUE(R.ReadHeader());
  EXPECT_EQ(R.CommentString, "kept");
  EXPECT_EQ(R.WaveInDevice, "");
  EXPECT_EQ(R.WaveInDeviceInverseFilter, "only filter");
  EXPECT_EQ(R.WaveOutDevice, "Speaker");
  EXPECT_EQ(R.WaveOutDeviceInverseFilter, "a*b");
}

TEST_F(WaveObjectTest, ManualSettingsAreResetWhenNotInitialised) {
  const std::string Name = Path("manual.wav");
  {
    TWAveObject W(Name, TWAveObject::fmCreate);
    W.CalibRecordExists = true;
    // With the flag false, the 55 and the 9 set below count as meaningless. After the round trip
    // the flag is true and all manual values are -1.
    W.CalibRecord.ManualSettingsInitialized = false;
    W.CalibRecord.Manual_t_Zero_SampleNo = 55;
    W.CalibRecord.IndexTruncManual[4] = 9;
    ASSERT_TRUE(W.WriteHeader(8000, 1, 0, wav16bitPCM, 1.0f, false, 0));
  }
  TWAveObject R(Name, kRead);
  ASSERT_TRUE(R.ReadHeader());
  // The record is packed: its fields are copied out, not bound.
  EXPECT_TRUE(R.CalibRecord.ManualSettingsInitialized);
  EXPECT_EQ(int32_t{R.CalibRecord.Manual_t_Zero_SampleNo}, -1);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(int32_t{R.CalibRecord.IndexTruncManual[i]}, -1) << i;
}

TEST_F(WaveObjectTest, ScrambledSamplesReadTheSameFromAnySeekPoint) {
  const std::string Plain = Path("plain.wav");
  const std::string Scrambled = Path("scrambled.wav");
  std::vector<std::vector<float>> Frames;
  // One rising channel and one constant one; the constant makes a scramble that repeated itself
  // from frame to frame easy to see in the stored bytes.
  for (int i = 0; i < 700; ++i) Frames.push_back({static_cast<float>(i) / 1000.0f, -0.25f});
  {
    TWAveObject W(Plain, TWAveObject::fmCreate);
    ASSERT_TRUE(W.WriteHeader(8000, 2, 700, wavExtensible16bitPCM, 1.0f, false, 0));
    WriteFrames(W, Frames);
  }
  {
    auto W = TWAveObject::CreateEncrypted(Scrambled);
    ASSERT_TRUE(W->WriteHeader(8000, 2, 700, wavExtensible16bitPCM, 1.0f, false, 0));
    WriteFrames(*W, Frames);
  }
  // The stored samples differ from the plain ones.
  const Bytes P = ReadBinaryFile(Plain);
  const Bytes S = ReadBinaryFile(Scrambled);
  // Scrambling adds 12 bytes of header here; the samples take the same room as in the plain file.
  ASSERT_EQ(S.size(), P.size() + 12);
  int Same = 0;
  // 700 frames of two 16-bit channels fill the last 2800 bytes. Counting from the end lines the
  // samples up although the headers differ in length.
  for (size_t i = 0; i + 1 < 2800; i += 2)
    Same += Le16(P, P.size() - 2800 + i) == Le16(S, S.size() - 2800 + i);
  // Of 1400 stored values a few may agree by chance, so the test asks for few matches instead of
  // none.
  EXPECT_LT(Same, 30);

  TWAveObject R(Scrambled, kRead);
  ASSERT_TRUE(R.ReadHeader());
  const auto All = ReadFrames(R, 700);
  for (size_t i = 0; i < 700; ++i) ASSERT_NEAR(All[i][0], Frames[i][0], 1.0 / 32767) << i;
  // Goes back to the first frame after the whole file was read, then forward by short and long
  // jumps to the last frame. A seek has to bring the unscrambling to the same frame as the file
  // position, or the values would differ from those read in sequence.
  for (const int64_t N : {0, 1, 250, 699}) {
    R.SeekSample(N);
    EXPECT_EQ(ReadFrames(R, 1)[0], All[static_cast<size_t>(N)]) << N;
  }
}

// Every prefix and many single-byte corruptions of a file with all the program's chunks: the
// header is refused or read, and the frames it offers can all be read.
TEST_F(WaveObjectTest, DamagedFilesNeverReadOutsideTheFile) {
  const std::string Name = Path("whole.wav");
  {
    auto W = TWAveObject::CreateEncrypted(Name);
    W->CalibRecordExists = true;
    W->CommentString = "comment";
    W->WaveOutDevice = "dev";
    W->WaveOutDeviceInverseFilter = "f";
    ASSERT_TRUE(W->WriteHeader(8000, 2, 40, wav16bitPCM, 0.5f, false, 0));
    WriteFrames(*W, std::vector<std::vector<float>>(40, {0.5f, -0.5f}));
  }
  const Bytes Whole = ReadBinaryFile(Name);
  const std::string Damaged = Path("damaged.wav");
  // The frame count is taken from the damaged header itself, so a count larger than the data would
  // show as an exception from ReadSample. An ASSERT in here ends only the lambda, and the next
  // damaged copy is still tried.
  auto Check = [&](const Bytes& B, const std::string& What) {
    WriteBinaryFile(Damaged, B);
    TWAveObject R(Damaged, kRead);
    if (R.ReadHeader()) {
      ASSERT_GE(R.NSamples(), 0) << What;
      TOneSamplePerchannel F{};
      for (int64_t i = 0; i < R.NSamples(); ++i) ASSERT_NO_THROW(R.ReadSample(F)) << What;
    }
  };
  // Both ends are included, from the empty file to the undamaged one, so that every boundary
  // between header fields is cut once.
  for (size_t L = 0; L <= Whole.size(); ++L)
    Check(Bytes(Whole.begin(), Whole.begin() + static_cast<long>(L)),
          "prefix " + std::to_string(L));
  // A fixed seed and a plain remainder give the same positions and values on every platform; the
  // standard distributions may differ between libraries.
  std::mt19937 Rnd(11);
  for (int i = 0; i < 400; ++i) {
    Bytes B = Whole;
    // Indexing a vector is not checked, so the whole file has to be at least 700 bytes long.
    const size_t At = Rnd() % 700;  // the header and the first samples
    B[At] = static_cast<uint8_t>(Rnd());
    Check(B, "byte " + std::to_string(At));
  }
}

TEST_F(WaveObjectTest, AsciiFileListsTheFrames) {
  const std::string Name = Path("ascii.wav");
  {
    TWAveObject W(Name, TWAveObject::fmCreate);
    // The factor of 2 appears in the text's heading, but the samples are listed as stored: 0.5
    // stays 0.5.
    ASSERT_TRUE(W.WriteHeader(8000, 2, 2, wav32IEEEfloat, 2.0f, false, 0));
    WriteFrames(W, {{0.5f, -0.25f}, {1e-6f, 0.1f}});
  }
  TWAveObject R(Name, kRead);
  ASSERT_TRUE(R.ReadHeader());
  const std::string Text = Path("ascii.txt");
  ASSERT_TRUE(R.WriteASCIIFile(Text));
  const Bytes B = ReadBinaryFile(Text);
  // Samples are printed with up to 18 significant digits, enough to show that 1e-6f and 0.1f are
  // not exactly those decimals. Each frame is one line with a tab before each channel.
  EXPECT_EQ(std::string(B.begin(), B.end()),
            "Source file: " + Name + "\r\n" +
                "Number of channels:\t2\r\n"
                "Number of samples:\t2\r\n"
                "Attenuation factor (divide samples by this factor to obtain 'correct' "
                "attenuation - denormalization): 2\r\n"
                "\t0.5\t-0.25\r\n"
                "\t9.99999997475242708E-7\t0.100000001490116119\r\n");
}

TEST_F(WaveObjectTest, InfoStringAndSampleRateOfAFile) {
  const std::string Name = Path("info.wav");
  {
    TWAveObject W(Name, TWAveObject::fmCreate);
    ASSERT_TRUE(W.WriteHeader(96000, 3, 0, wavExtensible24bitPCM, 1.0f, false, 0));
    EXPECT_EQ(W.GetFileInfoString(),
              "3 channel 24 bit PCM, Extensible - valid bits per sample: 24");
  }
  // The rate comes from the header alone; this file holds no frames. A file that is absent or
  // empty gives 0 instead.
  EXPECT_EQ(GetWaveFileSampleRate(Name), 96000);
  EXPECT_EQ(GetWaveFileSampleRate(Path("missing.wav")), 0);
  WriteBinaryFile(Path("empty.wav"), {});
  EXPECT_EQ(GetWaveFileSampleRate(Path("empty.wav")), 0);
}

// ---------------------------------------------------------------------------------------------
// Dither

TEST(NoiseShapedDither, WithoutDitherRoundsHalfToEvenAndClips) {
  TNoiseShapedDither D(2, false, 100);
  TOneSamplePerchannel In{};
  TOneIntegerSamplePerchannel Out{};
  In[0] = 0.005f;  // just below half a step
  In[1] = 0.016f;
  D.QuantizizeSample(In, Out);
  EXPECT_EQ(Out[0], 0);
  EXPECT_EQ(Out[1], 2);
  // With a range of 2 the products 0.5 and 1.5 are exact. Half to even gives 0 and 2, where
  // rounding halves away from zero would give 1 and 2.
  TNoiseShapedDither Two(2, false, 2);
  In[0] = 0.25f;  // exactly half a step
  In[1] = 0.75f;  // exactly one and a half
  Two.QuantizizeSample(In, Out);
  EXPECT_EQ(Out[0], 0);
  EXPECT_EQ(Out[1], 2);
  In[0] = 2.0f;
  In[1] = -2.0f;
  // 200 and -200 are clipped. Without explicit limits the lower one lies one step beyond the
  // range, as with two's complement integers: 100 and -101.
  D.QuantizizeSample(In, Out);
  EXPECT_EQ(Out[0], 100);
  EXPECT_EQ(Out[1], -101);
}

TEST(NoiseShapedDither, RepeatsFromASeedAndStaysWithinTheDitherOfEachValue) {
  // The arguments after the range are the lowest and highest output and the seed; equal seeds must
  // give equal output.
  TNoiseShapedDither A(2, true, 32767, -32768, 32767, 7);
  TNoiseShapedDither B(2, true, 32767, -32768, 32767, 7);
  // Dithering gives up 8 steps of range, 32767 - 8, so that noise on top of a full-scale signal
  // has room.
  EXPECT_EQ(A.OutPutRange, 32759);
  TOneSamplePerchannel In{};
  TOneIntegerSamplePerchannel Qa{}, Qb{};
  for (int i = 0; i < 2000; ++i) {
    In[0] = static_cast<float>(0.5 * std::sin(0.05 * i));
    // Rises to 6e-5, just under 2 steps, so this channel is mostly dither while the other carries
    // a real signal.
    In[1] = static_cast<float>(i % 7) * 1e-5f;
    A.QuantizizeSample(In, Qa);
    B.QuantizizeSample(In, Qb);
    ASSERT_EQ(Qa[0], Qb[0]);
    ASSERT_EQ(Qa[1], Qb[1]);
    // Triangular dither moves a value by at most one step and rounding by at most half a step
    // more.
    for (int c = 0; c < 2; ++c) ASSERT_LE(std::fabs(Qa[c] - A.AnotherSample[c]), 1.5f) << i;
  }
}

// The error-feedback filter moves the noise up: far more of it at the top of the band than at
// the bottom.
TEST(NoiseShapedDither, NoiseIsShapedTowardsHighFrequencies) {
  TNoiseShapedDither D(1, true, 32767, -32768, 32767, 3);
  const int N = 4096;
  std::vector<double> Noise(N);
  TOneSamplePerchannel In{};
  TOneIntegerSamplePerchannel Q{};
  // With a constant input, whatever varies in the output is noise.
  In[0] = 0.2f;
  for (int i = 0; i < N; ++i) {
    D.QuantizizeSample(In, Q);
    Noise[static_cast<size_t>(i)] = Q[0] - static_cast<double>(D.OutPutRange) * In[0];
  }
  // Mean power of the bins From to To - 1, by a direct Fourier sum. Dividing by the number of bins
  // lets bands of different width be compared.
  auto BandPower = [&](int From, int To) {
    double Sum = 0;
    for (int k = From; k < To; ++k) {
      std::complex<double> X = 0;
      for (int n = 0; n < N; ++n)
        X += Noise[static_cast<size_t>(n)] * std::polar(1.0, -2 * std::numbers::pi * k * n / N);
      Sum += std::norm(X);
    }
    return Sum / (To - From);
  };
  // Starts at bin 1, because bin 0 holds only the constant offset. This is bins 1 to 255; the band
  // below is 1536 to 2047, the top quarter up to half the sample rate.
  const double Low = BandPower(1, N / 16);
  const double High = BandPower(3 * N / 8, N / 2);
  EXPECT_GT(High, 20 * Low);
}

// A run of over-range samples is clipped, never wrapped, and the shaping settles afterwards.
TEST(NoiseShapedDither, OverRangeRunIsClippedAndTheFilterRecovers) {
  TNoiseShapedDither D(1, true, 32767, -32768, 32767, 5);
  TOneSamplePerchannel In{};
  TOneIntegerSamplePerchannel Q{};
  // Asks for 1.5 * 32759, about 49138, some 16000 steps above the highest output.
  In[0] = 1.5f;
  for (int i = 0; i < 300; ++i) {
    D.QuantizizeSample(In, Q);
    ASSERT_GE(Q[0], 32700);
    ASSERT_LE(Q[0], 32767);
  }
  In[0] = 0;
  for (int i = 0; i < 300; ++i) {
    D.QuantizizeSample(In, Q);
    // Checked from the first silent sample on: the filter must not carry the clipping error of
    // some 16000 steps into later samples, or the output would swing far beyond 40.
    ASSERT_LE(std::abs(Q[0]), 40) << i;
  }
}

TEST(NoiseShapedDither, SwitchingDitherClearsTheHistory) {
  TNoiseShapedDither D(1, true, 32767, -32768, 32767, 9);
  TOneSamplePerchannel In{};
  TOneIntegerSamplePerchannel Q{};
  In[0] = 0.3f;
  // Fills the error history, so that the zeros found below come from the switch and not from a
  // fresh object.
  for (int i = 0; i < 10; ++i) D.QuantizizeSample(In, Q);
  D.QuantizizeSampleAllowChangeInOtion(In, false, Q);
  EXPECT_FALSE(D.ApplyDither);
  for (const auto& H : D.HistoryError)
    for (float E : H) EXPECT_EQ(E, 0.0f);
  // The range stays at 32759, set at construction, although dither is now off: 0.3 gives 9827.7
  // and so 9828, where 32767 would give 9830.
  EXPECT_EQ(Q[0], static_cast<int32_t>(std::nearbyint(32759 * static_cast<double>(0.3f))));
}

TEST_F(WaveObjectTest, DitheredFileStaysNearTheSignal) {
  const std::string Name = Path("dither.wav");
  std::vector<std::vector<float>> Frames;
  for (int i = 0; i < 3000; ++i) Frames.push_back({static_cast<float>(0.4 * std::sin(0.02 * i))});
  {
    TWAveObject W(Name, TWAveObject::fmCreate);
    W.DitherSeed = 1;
    ASSERT_TRUE(W.WriteHeader(8000, 1, 3000, wav16bitPCM, 1.0f, true, 0));
    WriteFrames(W, Frames);
  }
  TWAveObject R(Name, kRead);
  ASSERT_TRUE(R.ReadHeader());
  const auto Got = ReadFrames(R, 3000);
  // Shaped noise swings a few steps about the signal, scaled by the dither's headroom.
  double Mean = 0;
  for (size_t i = 0; i < Frames.size(); ++i) {
    // Multiplying by 32767 recovers the stored integer, but the dithering writer scaled by 32759.
    // Comparing at one scale would add up to 3.2 steps at the peak of 0.4.
    const double Err = Got[i][0] * 32767.0 - Frames[i][0] * 32759.0;
    ASSERT_LE(std::fabs(Err), 40) << i;
    Mean += Err;
  }
  EXPECT_LT(std::fabs(Mean / 3000), 0.5);
}

// Every integer format rounds at the step it stores, dithered at that step: a sine comes back
// without bias, its error at most half a step without dither, and with dither at the noise floor
// of triangular dither through the shaping filter, (1 + sum of squared coefficients) / 4 steps^2.
// A quantiser working at a finer scale and cutting low bits off afterwards shows a bias of half
// a step and a floor far below that.
TEST_F(WaveObjectTest, IntegerFormatsQuantiseAtTheirOwnStepWithoutBias) {
  struct Case {
    TTelvoWaveFormat Format;
    double FullScale;  // the stored integer of a sample of 1
  };
  // Plain 32-bit PCM stores on the 16-bit scale and extensible 32-bit PCM on its full one; for the
  // others both headers of a width share a scale.
  const Case Cases[] = {
      {wav8bitPCM, 127},     {wavExtensible8bitPCM, 127},
      {wav16bitPCM, 32767},  {wavExtensible16bitPCM, 32767},
      {wav24bitPCM, 0x1p23}, {wavExtensible24bitPCM, 0x1p23},
      {wav32bitPCM, 32767},  {wavExtensible32bitPCM, 2147483647},
  };
  const int N = 8192;
  std::vector<std::vector<float>> Frames;
  for (int i = 0; i < N; ++i)  // whole periods: the signal's own mean is zero
    Frames.push_back({static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 37 * i / N))});
  double SumC2 = 0;
  // Taken from the quantiser itself, so the expected noise follows the filter if its coefficients
  // change.
  for (float C : TNoiseShapedDither(1, true, 100).ErrorCoeff) SumC2 += static_cast<double>(C) * C;
  // Triangular dither has a variance of 1/6 step^2 and rounding adds 1/12, together 1/4. The
  // filter passes that error on once directly and once through each coefficient, which multiplies
  // the power by 1 + SumC2.
  const double DitherRms = std::sqrt((1 + SumC2) / 4);

  for (const Case& C : Cases) {
    for (const bool Dither : {false, true}) {
      SCOPED_TRACE(std::string(WaveFormatText(C.Format)) + (Dither ? ", dithered" : ""));
      const std::string Name = Path("quant.wav");
      int64_t HeaderSize = 0;
      {
        TWAveObject W(Name, TWAveObject::fmCreate);
        W.DitherSeed = 4;
        ASSERT_TRUE(W.WriteHeader(48000, 1, N, C.Format, 1.0f, Dither, 0));
        HeaderSize = W.HeaderSize;
        WriteFrames(W, Frames);
      }
      // The error in stored steps, against the signal scaled as the quantiser scales it
      // (dithering keeps 8 steps of headroom).
      const Bytes B = ReadBinaryFile(Name);
      const int Width = WaveFormatBits(C.Format) / 8;
      ASSERT_EQ(B.size(), static_cast<size_t>(HeaderSize + int64_t{N} * Width));
      const double Scale = C.FullScale - (Dither ? 8 : 0);
      double Sum = 0, Sum2 = 0, Max = 0;
      for (int i = 0; i < N; ++i) {
        const size_t At = static_cast<size_t>(HeaderSize) + static_cast<size_t>(i * Width);
        uint32_t U = 0;
        for (int b = 0; b < Width; ++b) U |= static_cast<uint32_t>(B[At + b]) << (8 * b);
        // Undoes each storage form: 8 bits lose their offset of 128, 16 and 32 bits are
        // reinterpreted as signed, and 24 bits are moved to the top and back so that the sign bit
        // spreads. For example 0xFFFC17 becomes 0xFFFC1700 and then -1001.
        const int64_t Stored = Width == 1   ? int64_t{B[At]} - 128
                               : Width == 2 ? int64_t{static_cast<int16_t>(U)}
                               : Width == 3 ? int64_t{static_cast<int32_t>(U << 8) >> 8}
                                            : int64_t{static_cast<int32_t>(U)};
        const double Err = static_cast<double>(Stored) - Frames[i][0] * Scale;
        Sum += Err;
        Sum2 += Err * Err;
        Max = std::max(Max, std::fabs(Err));
      }
      EXPECT_LT(std::fabs(Sum / N), 0.05);
      if (Dither) {
        EXPECT_NEAR(std::sqrt(Sum2 / N), DitherRms, 0.1 * DitherRms);
      } else {
        // The small margin covers the arithmetic of the check: at 32 bits the products come near
        // 2^30, where a double resolves about 1e-7.
        EXPECT_LE(Max, 0.5 + 1e-6);
      }

      // Read back at full scale 1 the mean error stays below a tenth of a step (or of what a
      // Single resolves near full scale).
      TWAveObject R(Name, kRead);
      ASSERT_TRUE(R.ReadHeader());
      const auto Got = ReadFrames(R, N);
      double ReadSum = 0;
      for (int i = 0; i < N; ++i) ReadSum += static_cast<double>(Got[i][0]) - Frames[i][0];
      // The headroom of dithering only shrinks the sine, whose mean is zero, so it does not show
      // up as a bias here.
      EXPECT_LT(std::fabs(ReadSum / N), 0.1 * std::max(1 / C.FullScale, 0x1p-24));
    }
  }
}

// A damaged "attn" chunk that claims four gigabytes in a file of 644 bytes, with a text count of
// two billion units inside that claim: the chunk runs past the end of the file, so nothing of it
// is taken and the header is refused at once, without reading or allocating for the text.
TEST_F(WaveObjectTest, ChunkRunningPastTheFileIsRefusedWithoutReadingIt) {
  const std::string Name = std::string(TELVO_TEST_DATA) + "/wave-attn-overrun.wav";
  // Makes sure the stored test file is the expected one; the claimed chunk size only overruns the
  // file if the file is this short.
  ASSERT_EQ(ReadBinaryFile(Name).size(), 644u);
  TWAveObject R(Name, kRead);
  EXPECT_FALSE(R.ReadHeader());
  EXPECT_FALSE(R.CalibRecordExists);
  // Even the factor keeps its default of 1. An "attn" chunk that fits in the file but holds a
  // broken calibration is different: its factor is used and the file stays readable.
  EXPECT_EQ(R.AttenuationFactor, 1.0f);
  EXPECT_TRUE(Rec->Texts().empty());
}

}  // namespace
}  // namespace telvo
