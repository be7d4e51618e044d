// The directivity file readers against files put together byte by byte at the layouts' offsets.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/MessageDlg.h"
#include "sources/DirectivityFiles.h"
#include "sources/EaseFiles.h"
#include "sources/tests/DirectivityTestFiles.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

using testing::Bytes;
using testing::MakeSo8;
using testing::MakeTable;
using testing::ReadBinaryFile;
using testing::TTableSpec;
using testing::WriteBinaryFile;

// Spells the indices out in the value, so that swapped indices or a wrong stride show up: (5, 3,
// 2) gives 205.03. B counts from 0 here.
float GridLevel(int A, int E, int B) { return static_cast<float>(A) + 0.01f * E + 100.0f * B; }

TEST(DirectivityFiles, NativeRecordIsWrittenAndReadAtItsOffsets) {
  testing::TTempFolder Dir{"telvo-so8"};
  TDirectionalSourceData D{};
  SetDirectionalSourceName(D.Header, "Rückseite");  // cut to 8 ANSI characters
  D.Header.IsVertical = true;
  D.Header.RefDistance = 2.5f;
  // The header arrays count bands from 1, while DirData and the file count from 0. Power[3] = 93
  // is therefore expected at 16 + 4 * 2, and SPLOnAxisAt10m[8] = 52 at 48 + 4 * 7.
  for (int B = 1; B <= 8; ++B) {
    D.Header.Power[B] = 90.0f + static_cast<float>(B);
    D.Header.SPLOnAxisAt10m[B] = 60.0f - static_cast<float>(B);
  }
  for (int A = 0; A < 37; ++A)
    for (int E = 0; E < 19; ++E)
      for (int B = 0; B < 8; ++B) D.DirData[A][E][B] = GridLevel(A, E, B);
  std::string Error;
  ASSERT_TRUE(WriteDirectionalSourceFile(Dir / "a.So8", D, Error)) << Error;

  const Bytes File = ReadBinaryFile(Dir / "a.So8");
  // 80 bytes of header and 37 meridians of 608 bytes, each 19 points of 8 floats: 80 + 22496 =
  // 22576.
  ASSERT_EQ(File.size(), 22576u);
  // The name is stored as a length byte and up to 8 characters, which puts the flags at bytes 9
  // and 10.
  EXPECT_EQ(File[0], 8);
  EXPECT_EQ(File[1], 'R');
  EXPECT_EQ(File[2], 0xFC);  // u umlaut in the ANSI code page
  EXPECT_EQ(File[9], 1);
  EXPECT_EQ(File[10], 0);
  EXPECT_EQ(testing::GetF32(File, 12), 2.5f);
  EXPECT_EQ(testing::GetF32(File, 16 + 4 * 2), 93.0f);
  EXPECT_EQ(testing::GetF32(File, 48 + 4 * 7), 52.0f);
  // The last float of the file, ending exactly at byte 22576.
  EXPECT_EQ(testing::GetF32(File, 80 + 608 * 36 + 32 * 18 + 4 * 7), GridLevel(36, 18, 7));
  EXPECT_EQ(testing::GetF32(File, 80 + 608 * 5 + 32 * 3 + 4 * 2), GridLevel(5, 3, 2));

  // A record put together by hand reads into the same fields.
  WriteBinaryFile(Dir / "b.so8", MakeSo8(GridLevel, 4, false, true));
  TDirectionalSourceData R;
  // Written as b.so8 and asked for as B.SO8: the reader finds the file whatever the case of its
  // name.
  ASSERT_TRUE(ReadDirectionalSourceFile(Dir / "B.SO8", R, Error)) << Error;
  EXPECT_EQ(DirectionalSourceName(R.Header), "Box");
  EXPECT_FALSE(R.Header.IsVertical);
  EXPECT_TRUE(R.Header.IsNatural);
  EXPECT_EQ(R.Header.RefDistance, 4.0f);
  EXPECT_EQ(R.DirData[12][7][3], GridLevel(12, 7, 3));
}

TEST(DirectivityFiles, NativeRecordOfAnotherSizeOrWithoutNumbersIsRefused) {
  testing::TTempFolder Dir{"telvo-so8"};
  Bytes Good = MakeSo8(GridLevel);
  Bytes NotANumber = Good;
  // The first level of meridian 3. The size stays right, so the refusal has to come from looking
  // at the values.
  testing::PutF32(NotANumber, 80 + 608 * 3, std::nanf(""));
  // The size must match exactly, so a byte too many is refused like one too few. Says is just a
  // part of the message; for sizes it is the expected 22576.
  const struct {
    const char* What;
    Bytes File;
    const char* Says;
  } Cases[] = {
      {"one byte short", Bytes(Good.begin(), Good.end() - 1), "22576"},
      {"one byte long", [&] { Bytes B = Good; B.push_back(0); return B; }(), "22576"},
      {"empty", Bytes{}, "22576"},
      {"a level that is not a number", NotANumber, "not finite numbers"},
  };
  for (const auto& C : Cases) {
    WriteBinaryFile(Dir / "x.So8", C.File);
    TDirectionalSourceData R;
    std::string Error;
    EXPECT_FALSE(ReadDirectionalSourceFile(Dir / "x.So8", R, Error)) << C.What;
    EXPECT_NE(Error.find(C.Says), std::string::npos) << C.What << ": " << Error;
  }
  std::string Error;
  TDirectionalSourceData R;
  // A missing file is reported through Error like the other failures.
  EXPECT_FALSE(ReadDirectionalSourceFile(Dir / "missing.So8", R, Error));
  EXPECT_NE(Error.find("does not exist"), std::string::npos);
}

TEST(DirectivityFiles, RoomLocalBalloonCopiesTheFirstRowToPlus180) {
  testing::TTempFolder Dir{"telvo-local"};
  // Resolution 5: 72 rows of 37 points.
  Bytes B(4 + 72 * 37 * 32, 0);
  ASSERT_EQ(B.size(), 85252u);
  // The resolution in degrees is the whole header; the rows start at byte 4. Each point holds 8
  // floats, so the file takes 4 + 72 * 37 * 32 = 85252 bytes.
  testing::PutI32(B, 0, 5);
  for (size_t A = 0; A < 72; ++A)
    for (size_t E = 0; E < 37; ++E)
      for (size_t Band = 0; Band < 8; ++Band)
        testing::PutF32(B, 4 + 32 * (A * 37 + E) + 4 * Band, static_cast<float>(A * 1000 + E * 10 + Band));
  WriteBinaryFile(Dir / "Hall.LocalSouDir3", B);
  TRoomLocalBalloon L;
  std::string Error;
  ASSERT_TRUE(ReadRoomLocalBalloon(Dir / "Hall.LocalSouDir3", L, Error)) << Error;
  EXPECT_EQ(L.Resolution, 5);
  // In memory there are 360 / 5 + 1 = 73 rows of 180 / 5 + 1 = 37 points. The file stores 72, and
  // row 72 is a copy of row 0 so that both ends of the circle are present.
  ASSERT_EQ(L.Values.size(), 73u);
  ASSERT_EQ(L.Values[0].size(), 37u);
  // Values counts bands from 1, so index 8 holds the file's band 7.
  EXPECT_EQ(L.Values[71][36][8], 71000.0f + 360.0f + 7.0f);
  EXPECT_EQ(L.Values[72][5][1], L.Values[0][5][1]);

  // Written back, the same bytes.
  ASSERT_TRUE(WriteRoomLocalBalloon(Dir / "copy.LocalSouDir3", L, Error)) << Error;
  // The writer has to leave out the added row, or the copy would be 37 * 32 = 1184 bytes longer.
  EXPECT_EQ(ReadBinaryFile(Dir / "copy.LocalSouDir3"), B);

  // A resolution the grid cannot be built on, or a size that does not fit it.
  for (const int32_t R : {0, -5, 7, 100, 5}) {
    // For 0, -5, 7 and 100 only the number at byte 0 changes. 5 is a valid resolution, so there
    // the file loses one point of 32 bytes instead.
    Bytes Bad = B;
    testing::PutI32(Bad, 0, R);
    if (R == 5) Bad.resize(Bad.size() - 32);
    WriteBinaryFile(Dir / "bad.LocalSouDir1", Bad);
    EXPECT_FALSE(ReadRoomLocalBalloon(Dir / "bad.LocalSouDir1", L, Error)) << R;
    EXPECT_FALSE(Error.empty());
  }
}

TEST(DirectivityFiles, BalloonTablesAreReadRawAndWithGaps) {
  testing::TTempFolder Dir{"telvo-table"};
  // Covers the four layouts under their extensions: .CF1, .CF2, .SoCF1Tab and .SoCF2Tab.
  for (const bool CF2 : {false, true})
    for (const bool Gaps : {false, true}) {
      TTableSpec S;
      S.CF2 = CF2;
      S.Gaps = Gaps;
      S.FirstBand = 2;
      S.LastBand = 7;
      // Band, meridian and point take separate digits: -30201 is band 3, meridian 2, point 1. All
      // these whole numbers are exact in a float, so they can be compared for equality.
      S.Level = [](int T, int M, int P) { return -static_cast<float>(T * 10000 + M * 100 + P); };
      S.Sensitivity = [](int T) { return 80.0f + static_cast<float>(T); };
      const Bytes B = MakeTable(S);
      const std::string Name = Dir / (std::string("t") + (Gaps ? ".SoCF" : ".CF") +
                                      (CF2 ? "2" : "1") + (Gaps ? "Tab" : ""));
      WriteBinaryFile(Name, B);
      const std::string What = Name.substr(Name.rfind('.'));
      // A meridian of 37 floats takes 148 bytes and a band of 72 meridians 10656. Band 3, meridian
      // 2, point 1 then lies at 14328 + 31968 + 296 + 4 = 46596.
      if (CF2 && Gaps) {
        // The first balloon value of band 0, meridian 0, point 0 lies at 4720 + 9608.
        EXPECT_EQ(testing::GetF32(B, 4720 + 9608 + 10656 * 3 + 148 * 2 + 4), -30201.0f);
      }
      TBalloonTable T;
      std::string Error;
      ASSERT_TRUE(ReadBalloonTable(Name, T, Error)) << What << ": " << Error;
      EXPECT_EQ(T.TypeCode, CF2 ? CF2TypeCode : CF1TypeCode) << What;
      EXPECT_EQ(T.Shape.Resolution, CF2 ? 5 : 10) << What;
      EXPECT_EQ(T.FirstBand, 2) << What;
      EXPECT_EQ(T.LastBand, 7) << What;
      EXPECT_EQ(T.Sensitivity[4], 84.0f) << What;
      // CF2 has 30 bands of 72 by 37 points, CF1 10 bands of 36 by 19, with no extra meridian
      // closing the circle. The last band lies beyond LastBand = 7, so levels outside the valid
      // range are read as well.
      const int LastM = CF2 ? 71 : 35, LastP = CF2 ? 36 : 18, LastT = CF2 ? 29 : 9;
      EXPECT_EQ(T.Level(LastT, LastM, LastP), -static_cast<float>(LastT * 10000 + LastM * 100 + LastP))
          << What;
      EXPECT_EQ(T.Level(3, 2, 1), -30201.0f) << What;
    }
}

TEST(DirectivityFiles, BalloonTablesOfUnknownKindOrShortAreRefused) {
  testing::TTempFolder Dir{"telvo-table"};
  TTableSpec S;
  Bytes Unknown = MakeTable(S);
  testing::PutI32(Unknown, 0, 703810);
  Bytes Type3 = MakeTable([&] { TTableSpec T; T.InfoType = 3; return T; }());
  Bytes Short = MakeTable(S);
  Short.resize(Short.size() - 1);
  const struct {
    const char* What;
    Bytes File;
    std::string Says;
  } Cases[] = {
      {"unknown type", Unknown, "Unknown directivity balloon type neither CF1 or CF2"},
      {"information type 3", Type3, "type 3"},
      {"one byte short", Short, "too short"},
      {"head only", Bytes(S.CF2 ? 10 : 52, 0), "too short"},
  };
  for (const auto& C : Cases) {
    // The file name is the same for all cases, so the refusal depends on the bytes alone.
    WriteBinaryFile(Dir / "x.CF1", C.File);
    TBalloonTable T;
    std::string Error;
    EXPECT_FALSE(ReadBalloonTable(Dir / "x.CF1", T, Error)) << C.What;
    EXPECT_NE(Error.find(C.Says), std::string::npos) << C.What << ": " << Error;
  }
}

TEST(DirectivityFiles, PhaseBlockAndSeparatePhaseFile) {
  testing::TTempFolder Dir{"telvo-phase"};
  TTableSpec S;
  S.CF2 = true;
  S.Gaps = true;
  S.Version = 2;
  S.Flags = 0x2000 | 0x400;
  // 32 bytes, then a block of 320332: 532 bytes ahead of the phases, 30 bands of 10656 bytes, and
  // 30 sensitivity phases of 4 bytes from offset 320212.
  S.PhaseBlock = 32 + 320332;
  Bytes B = MakeTable(S);
  // Start of the 320332 bytes: head and balloon part of the table with gaps, then the 32 bytes in
  // front, 334160 in all.
  const size_t Phase = 4720 + 329408 + 32;
  testing::PutF32(B, Phase + 532 + 10656 * 4 + 148 * 5 + 4 * 6, 1.25f);
  testing::PutF32(B, Phase + 320212 + 4 * 29, -0.5f);
  WriteBinaryFile(Dir / "p.SoCF2Tab", B);
  TBalloonTable T;
  TCF2PhaseData P;
  bool HasPhase = false;
  std::string Error;
  ASSERT_TRUE(ReadBalloonTableWithPhase(Dir / "p.SoCF2Tab", T, P, HasPhase, Error)) << Error;
  ASSERT_TRUE(HasPhase);
  // The phases are one flat array, band first, then meridian, then point: (4 * 72 + 5) * 37 + 6 =
  // 10847, the value put in above.
  EXPECT_EQ(P.Phase[(4 * 72 + 5) * 37 + 6], 1.25f);
  EXPECT_EQ(P.SensitivityPhase[29], -0.5f);
  // The quick test reads the head from the first byte, so a table with gaps does not pass it.
  EXPECT_FALSE(HasCF2PhaseData(Dir / "p.SoCF2Tab"));

  // A flagged table whose phase block is cut short.
  B.resize(B.size() - 4);
  // The 4 bytes gone are the last sensitivity phase. The read fails as a whole and does not fall
  // back to a table without phases.
  WriteBinaryFile(Dir / "cut.SoCF2Tab", B);
  EXPECT_FALSE(ReadBalloonTableWithPhase(Dir / "cut.SoCF2Tab", T, P, HasPhase, Error));
  EXPECT_NE(Error.find("too short"), std::string::npos);

  // The separate phase file: a raw CF2 table whose balloon holds the phases.
  TTableSpec R;
  R.CF2 = true;
  R.Version = 2;
  R.Flags = 0x2000;
  // A single value that is not zero, so finding it at the same indices proves the order of the
  // axes.
  R.Level = [](int T, int M, int P) { return T == 16 && M == 3 && P == 2 ? 0.75f : 0.0f; };
  WriteBinaryFile(Dir / "p.phaseCF2", MakeTable(R));
  EXPECT_TRUE(HasCF2PhaseData(Dir / "p.phaseCF2"));
  TBalloonTable Phases;
  ASSERT_TRUE(ReadSeparatePhaseFile(Dir / "p.phaseCF2", Phases, Error)) << Error;
  EXPECT_EQ(Phases.Level(16, 3, 2), 0.75f);
  // One byte less than 4624 + 329408.
  WriteBinaryFile(Dir / "short.phaseCF2", Bytes(4624 + 329407, 0));
  EXPECT_FALSE(ReadSeparatePhaseFile(Dir / "short.phaseCF2", Phases, Error));
}

// Attenuation in hundredths of a dB; the table takes it times -0.01. (2, 18, 5) is 200 + 54 + 5 =
// 259, which becomes -2.59.
int16_t EaseValue(int K, int M, int P) { return static_cast<int16_t>(K * 100 + M * 3 + P % 7); }

TEST(DirectivityFiles, EasePairInTheOlderLayout) {
  testing::TTempFolder Dir{"telvo-ease"};
  WriteBinaryFile(Dir / "box.lob", testing::MakeLob(21, false, EaseValue));
  WriteBinaryFile(Dir / "box.spk", testing::MakeSpk(21, [](int K) { return 90.0f + static_cast<float>(K); }));
  // With true the .spk must be there too, as the check after its removal shows.
  EXPECT_TRUE(DirectivityFileExists(Dir / "box.lob", true));
  TEaseDirectivityData D;
  bool SensitivityOK = false;
  std::string Error;
  ASSERT_TRUE(ReadEasePair(Dir / "box.lob", D, SensitivityOK, Error)) << Error;
  EXPECT_TRUE(SensitivityOK);
  EXPECT_EQ(D.version, 3);
  EXPECT_TRUE(D.isOk);
  EXPECT_EQ(D.balloonsNo, 21);
  EXPECT_EQ(D.ModelName, "BOX-1");
  EXPECT_EQ(D.ManufacturerName, "Maker");
  EXPECT_EQ(D.ModelDescription, "A small box");
  ASSERT_EQ(D.BalloonData.size(), 21u);
  EXPECT_EQ(D.BalloonData[20].sensitivity, 110.0f);
  EXPECT_EQ(D.BalloonData[20].impedance, 28.0f);
  EXPECT_EQ(D.BalloonData[3].Q, 2.5f);
  // Balloon values lie meridian by meridian with 37 points in each.
  EXPECT_EQ(D.BalloonData[20].directivityData[10 * 37 + 4], EaseValue(20, 10, 4));

  // As a CF2 table: 21 balloons are the third octaves 100 Hz (index 6) to 10000 Hz (26).
  TBalloonTable T;
  EaseToBalloonTable(D, T);
  EXPECT_EQ(T.FirstBand, 6);
  EXPECT_EQ(T.LastBand, 26);
  EXPECT_EQ(T.Sensitivity[26], 110.0f);
  // The meridians are turned by a quarter circle and run the other way: table meridian 0 comes
  // from 18, and 30 from 18 - 30 + 72 = 60.
  EXPECT_FLOAT_EQ(T.Level(6 + 2, 0, 5), -0.01f * EaseValue(2, 18, 5));
  EXPECT_FLOAT_EQ(T.Level(6 + 2, 30, 5), -0.01f * EaseValue(2, 60, 5));
  // Point 36 is one direction whatever the meridian, but the test data differ there, from 201 to
  // 414. The table takes the mean, 307.5 or -3.075 dB, and gives it to the meridians alike.
  double Pole = 0;
  for (int M = 0; M < 72; ++M) Pole += -0.01 * EaseValue(2, M, 36);
  EXPECT_NEAR(T.Level(8, 0, 36), Pole / 72, 1e-4);
  EXPECT_EQ(T.Level(8, 0, 36), T.Level(8, 71, 36));

  // Without the .spk the pair is not there; a .spk that ends early gives no sensitivities.
  std::filesystem::remove(Dir / "box.spk");
  EXPECT_FALSE(DirectivityFileExists(Dir / "box.lob", true));
  Bytes Spk = testing::MakeSpk(21, [](int) { return 90.0f; });
  Spk.resize(Spk.size() - 10);
  WriteBinaryFile(Dir / "box.spk", Spk);
  // A damaged .spk does not fail the pair; the balloons are still usable. D already held
  // sensitivities from the first read, so the zeros also show that old values do not survive.
  ASSERT_TRUE(ReadEasePair(Dir / "box.lob", D, SensitivityOK, Error));
  EXPECT_FALSE(SensitivityOK);
  for (const TBalloonData& B : D.BalloonData) EXPECT_EQ(B.sensitivity, 0.0f);
}

TEST(DirectivityFiles, EasePairOfVersion4FindsTheSensitivitiesByName) {
  testing::TTempFolder Dir{"telvo-ease"};
  auto Sens = [](int K) { return 70.0f + 0.5f * static_cast<float>(K); };
  WriteBinaryFile(Dir / "v4.lob", testing::MakeLob(21, true, EaseValue));
  WriteBinaryFile(Dir / "v4.spk", testing::MakeSpkVersion4(Sens));
  TEaseDirectivityData D;
  bool SensitivityOK = false;
  std::string Error;
  ASSERT_TRUE(ReadEasePair(Dir / "v4.lob", D, SensitivityOK, Error)) << Error;
  EXPECT_EQ(D.version, 4);
  ASSERT_TRUE(SensitivityOK);
  for (int K = 0; K < 21; ++K) EXPECT_EQ(D.BalloonData[static_cast<size_t>(K)].sensitivity, Sens(K)) << K;
  EXPECT_EQ(D.BalloonData[7].directivityData[71 * 37 + 36], EaseValue(7, 71, 36));

  // Over 32767 bytes, or a .lob of fewer than 21 balloons: no sensitivities.
  WriteBinaryFile(Dir / "v4.spk", testing::MakeSpkVersion4(Sens, 32768));
  // Again the pair is read and just the sensitivities are missing, although D still had them from
  // the read before.
  ASSERT_TRUE(ReadEasePair(Dir / "v4.lob", D, SensitivityOK, Error));
  EXPECT_FALSE(SensitivityOK);
  for (const TBalloonData& B : D.BalloonData) EXPECT_EQ(B.sensitivity, 0.0f);
  // The good .spk is put back, so that the 20 balloons are the only reason left for missing
  // sensitivities.
  WriteBinaryFile(Dir / "v4.spk", testing::MakeSpkVersion4(Sens));
  WriteBinaryFile(Dir / "v4.lob", testing::MakeLob(20, true, EaseValue));
  ASSERT_TRUE(ReadEasePair(Dir / "v4.lob", D, SensitivityOK, Error));
  EXPECT_FALSE(SensitivityOK);

  // A balloon count the table has no bands for, and a .lob cut inside its balloons.
  WriteBinaryFile(Dir / "v4.lob", testing::MakeLob(25, true, EaseValue));
  // Unlike 20 balloons, which merely lose their sensitivities, 25 make the whole read fail, and
  // the message names the count.
  EXPECT_FALSE(ReadEasePair(Dir / "v4.lob", D, SensitivityOK, Error));
  EXPECT_NE(Error.find("25 balloons"), std::string::npos) << Error;
  Bytes Cut = testing::MakeLob(21, true, EaseValue);
  // One missing byte in the last balloon is enough to refuse the file.
  Cut.resize(Cut.size() - 1);
  WriteBinaryFile(Dir / "v4.lob", Cut);
  EXPECT_FALSE(ReadEasePair(Dir / "v4.lob", D, SensitivityOK, Error));
  EXPECT_NE(Error.find("ends before"), std::string::npos) << Error;
}

}  // namespace
}  // namespace telvo
