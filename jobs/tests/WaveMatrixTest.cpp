/*
 * Tests how a matrix with one row per channel is written as a wave file and read back, and what
 * either direction refuses. The tests write through WriteMatrixToWaveFile or WriteWaveResponse,
 * inspect header fields and samples at fixed byte positions, and read the file again with
 * ReadWaveFileToMatrix. Samples are stored relative to a peak, and a factor in the attn chunk
 * carries that peak, so reading can restore the scale. Each test has its own temporary folder,
 * which also lets two of them check that no other file is left.
 */
#include "jobs/WaveMatrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "jobs/tests/FileBytes.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::Bytes;
using telvo::testing::Get;
using telvo::testing::ReadBinaryFile;
using telvo::testing::TTempFolder;
using telvo::testing::WriteBinaryFile;

namespace {

// A chunk name is four bytes without a closing zero, so the length has to be given.
std::string Id(const Bytes& B, size_t At) {
  return std::string(reinterpret_cast<const char*>(B.data() + At), 4);
}
// The first row sets the number of columns, so there must be at least one row and the rows must be
// equally long.
TRealMatrix Rows(std::initializer_list<std::initializer_list<double>> Values) {
  TRealMatrix M(static_cast<Eigen::Index>(Values.size()),
                static_cast<Eigen::Index>(Values.begin()->size()));
  Eigen::Index R = 0;
  for (const auto& Row : Values) {
    Eigen::Index C = 0;
    for (double V : Row) M(R, C++) = V;
    ++R;
  }
  return M;
}
// Nothing but the named files in the folder: no temporary file is left behind.
std::vector<std::string> Names(const TTempFolder& Folder) {
  std::vector<std::string> Result;
  for (const auto& E : std::filesystem::directory_iterator(Folder.Path()))
    Result.push_back(E.path().filename().string());
  // The order of a directory listing is unspecified, so the names are sorted before they are
  // compared.
  std::sort(Result.begin(), Result.end());
  return Result;
}

// Plain 16-bit PCM with an attenuation chunk: the samples start at byte 56.
constexpr size_t Samples16 = 56;

TEST(WaveMatrix, MatrixToWaveFileAndBack) {
  TTempFolder Folder{"telvo-wave"};
  const std::string Name = Folder / "Set_diffuse.wav";
  const TRealMatrix M = Rows({{0.5, -1, 0.25}, {2, 0, -0.5}});
  EXPECT_EQ(MatrixPeak(M), 2.0);
  WriteMatrixToWaveFile(Name, M, false, 48000.9);
  const Bytes F = ReadBinaryFile(Name);
  // 3 frames of 2 channels at 2 bytes are 12 bytes of samples. The 56 before them are 12 for RIFF,
  // 24 for fmt, 12 for attn and 8 for the data header.
  ASSERT_EQ(F.size(), Samples16 + 3 * 2 * 2);
  EXPECT_EQ(Id(F, 0), "RIFF");
  // The RIFF size does not count its own name and size field, which are the first 8 bytes.
  EXPECT_EQ(Get<uint32_t>(F, 4), F.size() - 8);
  EXPECT_EQ(Id(F, 12), "fmt ");
  EXPECT_EQ(Get<uint16_t>(F, 20), 1);  // PCM
  EXPECT_EQ(Get<uint16_t>(F, 22), 2);
  // The fraction of 48000.9 is cut off, not rounded up.
  EXPECT_EQ(Get<uint32_t>(F, 24), 48000u);
  EXPECT_EQ(Get<uint16_t>(F, 34), 16);
  EXPECT_EQ(Id(F, 36), "attn");
  EXPECT_EQ(Get<float>(F, 44), 0.5f);  // 1 / peak
  EXPECT_EQ(Id(F, 48), "data");
  EXPECT_EQ(Get<uint32_t>(F, 52), 12u);
  // Frame by frame, the values over the peak at full scale 32767, ties to even.
  const int16_t Want[] = {8192, 32767, -16384, 0, 4096, -8192};
  for (size_t I = 0; I < 6; ++I) EXPECT_EQ(Get<int16_t>(F, Samples16 + 2 * I), Want[I]) << I;

  TRealMatrix Back;
  double Rate = 0;
  // The name is given in another letter case on purpose: the reader must find the file on
  // case-sensitive systems too.
  ReadWaveFileToMatrix(Folder / "SET_DIFFUSE.WAV", Back, Rate);
  EXPECT_EQ(Rate, 48000.0);
  ASSERT_EQ(Back.rows(), 2);
  ASSERT_EQ(Back.cols(), 3);
  // The tolerance is one 16-bit step scaled by the peak of 2.
  for (Eigen::Index R = 0; R < 2; ++R)
    for (Eigen::Index C = 0; C < 3; ++C) EXPECT_NEAR(Back(R, C), M(R, C), 2.0 / 32767) << R << C;
  EXPECT_EQ(Names(Folder), std::vector<std::string>{"Set_diffuse.wav"});
}

TEST(WaveMatrix, SilenceIsWrittenAndReadAsSilence) {
  TTempFolder Folder{"telvo-wave"};
  const std::string Name = Folder / "Quiet.wav";
  // The peak is 0 here, so a plain division by it would put values that are not numbers into the
  // file.
  WriteMatrixToWaveFile(Name, TRealMatrix::Zero(1, 4), false, 44100);
  TRealMatrix Back;
  double Rate = 0;
  ReadWaveFileToMatrix(Name, Back, Rate);
  EXPECT_EQ(Back, TRealMatrix::Zero(1, 4));

  // A silent response is stored with the factor 0; it still reads as numbers.
  WriteWaveResponse(Name, TRealMatrix::Zero(2, 1), 0, 44100, 0, wav16bitPCM);
  const Bytes F = ReadBinaryFile(Name);
  EXPECT_EQ(Id(F, 36), "attn");
  EXPECT_EQ(Get<float>(F, 44), 0.0f);
  // Undoing a factor of 0 would mean dividing by it, so the reader has to give zeros instead.
  ReadWaveFileToMatrix(Name, Back, Rate);
  EXPECT_EQ(Back, TRealMatrix::Zero(2, 1));
}

TEST(WaveMatrix, WhatCannotBeWrittenLeavesNoFile) {
  TTempFolder Folder{"telvo-wave"};
  const std::string Name = Folder / "Out.wav";
  // A NaN fails every ordered comparison, so a check such as Rate <= 0 would let it through. It
  // needs a case of its own.
  const double Nan = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    const char* What;
    TRealMatrix M;
    double Rate;
  };
  const TCase Cases[] = {{"no channel", TRealMatrix(0, 5), 44100},
                         {"257 channels", TRealMatrix::Ones(257, 2), 44100},
                         {"rate 0", TRealMatrix::Ones(1, 2), 0},
                         {"rate not a number", TRealMatrix::Ones(1, 2), Nan},
                         {"rate beyond 32 bits", TRealMatrix::Ones(1, 2), 1e10}};
  for (const TCase& C : Cases) {
    EXPECT_THROW(WriteMatrixToWaveFile(Name, C.M, false, C.Rate), EWriteError) << C.What;
    EXPECT_TRUE(Names(Folder).empty()) << C.What;
  }
  EXPECT_THROW(WriteWaveResponse(Folder / "missing/Hall.J01.Wav", TRealMatrix::Ones(2, 2), 1, 44100,
                                 0, wav16bitPCM),
               EWriteError);
}

// The peak is the caller's: a first-order B-format response is normalised by its largest W, X,
// Y or Z before W is scaled by 1 / sqrt(2).
TEST(WaveMatrix, WaveResponsesCarryThePeakInTheirAttenuationFactor) {
  TTempFolder Folder{"telvo-wave"};
  const std::string Name = Folder / "Hall.BFormat01.Wav";
  const double W = 4000, X = -2000;
  // W is already scaled here while the peak passed below is the unscaled 4000, so the first sample
  // is 0.7071 * 32767 = 23170 and not full scale.
  const TRealMatrix Channels = Rows({{W * 0.7071067811865476, 0}, {X, 1000}, {0, 0}, {0, 0}});
  WriteWaveResponse(Name, Channels, W, 48000, 0, wav16bitPCM);
  const Bytes F = ReadBinaryFile(Name);
  EXPECT_EQ(Get<uint16_t>(F, 22), 4);
  EXPECT_FLOAT_EQ(Get<float>(F, 44), static_cast<float>(32767 / W));
  EXPECT_EQ(Get<int16_t>(F, Samples16), 23170);       // 0.7071 at full scale
  // -2000 / 4000 * 32767 = -16383.5, again a tie that goes to the even value.
  EXPECT_EQ(Get<int16_t>(F, Samples16 + 2), -16384);  // X / W
  TRealMatrix Back;
  double Rate = 0;
  ReadWaveFileToMatrix(Name, Back, Rate);
  // Read back, a response comes out on the 16-bit scale of its values.
  EXPECT_NEAR(Back(1, 0) * 32767, X, 0.5);
  EXPECT_NEAR(Back(1, 1) * 32767, 1000, 0.5);

  // Surround: the layout's channel mask makes the file extensible.
  WriteWaveResponse(Name, Rows({{1, 0}, {0, -1}, {0.5, 0.5}}), 1, 48000, 0x7, wav24bitPCM);
  const Bytes S = ReadBinaryFile(Name);
  // 0xFFFE is the format tag of an extensible wave file, which has room for the channel mask. Mask
  // 0x7 names front left, front right and front centre, one for each of the three rows.
  EXPECT_EQ(Get<uint16_t>(S, 20), 0xFFFE);
  EXPECT_EQ(Get<uint32_t>(S, 40), 0x7u);
  EXPECT_EQ(Get<uint16_t>(S, 34), 24);
}

TEST(WaveMatrix, AFileCutInItsHeaderIsRefusedAndInItsSamplesReadsWholeFrames) {
  TTempFolder Folder{"telvo-wave"};
  const std::string Name = Folder / "Cut.wav";
  const TRealMatrix M = Rows({{0.5, -1, 0.25}, {2, 0, -0.5}});
  WriteMatrixToWaveFile(Name, M, false, 44100);
  const Bytes Good = ReadBinaryFile(Name);
  TMessageRecorder::Scope Recorder;  // the header reader's own messages
  // The odd value 7 shows whether a failed read has touched the caller's matrix.
  const TRealMatrix Untouched = TRealMatrix::Constant(1, 1, 7);
  // Cut is the number of bytes kept, from an empty file to one that lacks its last byte.
  for (size_t Cut = 0; Cut < Good.size(); ++Cut) {
    WriteBinaryFile(Name, Bytes(Good.begin(), Good.begin() + static_cast<std::ptrdiff_t>(Cut)));
    TRealMatrix Back = Untouched;
    double Rate = 0;
    if (Cut < Samples16) {
      EXPECT_THROW(ReadWaveFileToMatrix(Name, Back, Rate), EReadError) << Cut;
      EXPECT_EQ(Back, Untouched);
    } else {
      ReadWaveFileToMatrix(Name, Back, Rate);
      // A frame is 4 bytes. With 61 bytes kept, 5 follow the header: one whole frame is read and
      // the last byte is dropped.
      EXPECT_EQ(Back.cols(), static_cast<Eigen::Index>((Cut - Samples16) / 4)) << Cut;
    }
  }
  Bytes NanFactor = Good;
  const float Nan = std::numeric_limits<float>::quiet_NaN();
  // The factor applies to the whole file, so one that is not a number would spoil each sample.
  // Such a file is refused.
  std::memcpy(NanFactor.data() + 44, &Nan, 4);
  WriteBinaryFile(Name, NanFactor);
  TRealMatrix Back;
  double Rate = 0;
  EXPECT_THROW(ReadWaveFileToMatrix(Name, Back, Rate), EReadError);
  EXPECT_THROW(ReadWaveFileToMatrix(Folder / "None.wav", Back, Rate), EReadError);
}

}  // namespace
