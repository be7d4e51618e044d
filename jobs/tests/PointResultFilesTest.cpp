/*
 * Checks the binary files that hold the results of one receiver point: byte layout, round trip,
 * and refusal of damaged input. Most tests fill a record, turn it into bytes with Written, compare
 * single values at fixed offsets, and read the bytes back. The good bytes then go to
 * ExpectEveryCutRefused, which feeds shortened views of them through TCutStream and expects
 * EReadError. Some formats carry no count of their own, so their readers take the expected counts
 * from the caller. The last two tests cover replacing files on disk and reading randomly altered
 * bytes.
 */
#include "jobs/PointResultFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/Stream.h"
#include "jobs/EarlyReflsList.h"
#include "jobs/tests/FileBytes.h"
#include "setup/FileKinds.h"
#include "testsupport/ByteMutator.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::Bytes;
using telvo::testing::Get;
using telvo::testing::ReadBinaryFile;
using telvo::testing::Set;
using telvo::testing::TTempFolder;
using telvo::testing::WriteBinaryFile;

namespace {

// Eight consecutive values, so a band stored in the wrong place shows up: Bands(7) runs from 7 to
// 14. With an infinite First all eight are equal.
TBandSingles Bands(float First) {
  TBandSingles B;
  for (size_t I = 0; I < 8; ++I) B[I] = First + static_cast<float>(I);
  return B;
}
// Runs a writer against a memory stream and hands back the bytes, so tests can check offsets
// without touching the disk.
Bytes Written(const std::function<void(TStream&)>& Write) {
  TMemoryStream S;
  Write(S);
  return S.Bytes();
}

// The first Length bytes of a file, read in place: a file cut at every offset without a copy
// per cut.
class TCutStream : public TStream {
 public:
  // Keeps a reference to File, which has to outlive the stream. Length must not exceed
  // File.size(), because Read limits itself by FLength alone.
  TCutStream(const Bytes& File, size_t Length)
      : FFile(File), FLength(static_cast<int64_t>(Length)) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    // Near the cut the count shrinks to what is left, and at the cut it is 0, as at the end of a
    // real file. The outer max turns a negative Count into 0.
    const int64_t N = std::max<int64_t>(0, std::min(Count, FLength - FPosition));
    if (N > 0) std::memcpy(Buffer, FFile.data() + FPosition, static_cast<size_t>(N));
    FPosition += N;
    return N;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
    const int64_t Base = Origin == TSeekOrigin::soBeginning ? 0
                         : Origin == TSeekOrigin::soCurrent ? FPosition
                                                            : FLength;
    // Clamping keeps FPosition within 0..FLength, which Read relies on for its pointer arithmetic.
    // A seek beyond the cut stops at the cut.
    FPosition = std::clamp<int64_t>(Base + Offset, 0, FLength);
    return FPosition;
  }
  void SetSize(int64_t) override {}
  int64_t Size() override { return FLength; }

 private:
  const Bytes& FFile;
  int64_t FLength;
  int64_t FPosition = 0;
};

// The file cut at every offset, and the file with one byte more, is refused.
template <typename TRead>
void ExpectEveryCutRefused(const Bytes& Good, TRead Read) {
  // After the fourth accepted cut the helper gives up, so a reader that misses a check does not
  // flood the log with one failure per offset.
  size_t Accepted = 0;
  for (size_t Cut = 0; Cut < Good.size(); ++Cut) {
    TCutStream S(Good, Cut);
    // Just EReadError counts as a refusal; any other exception leaves the helper and fails the
    // calling test.
    try {
      Read(S);
      ++Accepted;
      ADD_FAILURE() << "cut at " << Cut << " of " << Good.size() << " was read";
    } catch (const EReadError&) {}
    if (Accepted > 3) return;
  }
  // TCutStream can only shorten a file, so the lengthened one needs a real copy. A reader must
  // therefore also notice bytes left over after its last field.
  Bytes Long = Good;
  Long.push_back(0);
  TMemoryStream S(Long);
  EXPECT_THROW(Read(S), EReadError) << "one byte more";
}

TEST(PointResultFiles, EnergyFileOfATwoSecondResponse) {
  const size_t H = 2001;
  TEnergyHistograms E;
  E.ShortestSRTime = 0.0125;
  E.FirstLate = 0.08;
  E.LastEarly = 0.079;
  // Bands count from 1 here, so entries 0 and 9 of Last keep their defaults. The values 1991 to
  // 1998 stay below the 2001 bins, as the reader demands.
  for (int B = 1; B <= 8; ++B) E.Last[static_cast<size_t>(B)] = 1990 + B;
  for (auto* Block : {&E.Log10EnergyHistogram, &E.SumEnergyHistogram, &E.CorrectedEnergyHistogram,
                      &E.X, &E.Y, &E.Z})
    Block->assign(H, Bands(0));
  // The first bin of the first block and the last bin of the last block get their own values, so
  // the checks at offset 64 and at the final four bytes pin both ends of the data.
  E.Log10EnergyHistogram[0] = Bands(-9990);
  E.Z[H - 1] = Bands(7);
  const Bytes F = Written([&](TStream& S) { WriteEnergyHistograms(S, E); });
  // A 64-byte header, then six blocks of 2001 bins with eight 4-byte floats each: 64 + 384192 =
  // 384256 bytes.
  ASSERT_EQ(F.size(), 64u + 6 * 2001 * 32);
  EXPECT_EQ(Get<double>(F, 0), 0.0125);
  EXPECT_EQ(Get<double>(F, 16), 0.079);
  // Last starts at byte 24 with 4 bytes per entry, so Last[1] is at 24 + 4 = 28 and Last[8] at 24
  // + 32 = 56.
  EXPECT_EQ(Get<int32_t>(F, 28), 1991);  // Last[1]
  EXPECT_EQ(Get<int32_t>(F, 56), 1998);  // Last[8]
  EXPECT_EQ(Get<float>(F, 64), -9990.0f);
  EXPECT_EQ(Get<float>(F, F.size() - 4), 14.0f);  // Z, last bin, band 8
  TMemoryStream S(F);
  const TEnergyHistograms Back = ReadEnergyHistograms(S);
  EXPECT_EQ(Back.Z.size(), H);
  EXPECT_EQ(Back.Log10EnergyHistogram[0], Bands(-9990));
  EXPECT_EQ(Back.Z[H - 1], Bands(7));
  EXPECT_EQ(Back.Last, E.Last);

  Bytes BadLast = F;
  // Bins run from 0 to 2000, so 2001 is the smallest index that is out of range.
  Set<int32_t>(BadLast, 32, 2001);  // Last[2] past the last bin
  TMemoryStream Bad(BadLast);
  EXPECT_THROW(ReadEnergyHistograms(Bad), EReadError);
  // Dropping 32 bytes removes one bin from the Z block alone. The remaining 12005 bin rows do not
  // divide by six, so the reader can refuse without knowing the bin count.
  Bytes Partial(F.begin(), F.end() - 32);
  TMemoryStream Short(Partial);
  EXPECT_THROW(ReadEnergyHistograms(Short), EReadError);
  TMemoryStream Counted(F);
  EXPECT_THROW(ReadEnergyHistograms(Counted, 2000), EReadError);
  // Six blocks of unequal length could not be told apart on reading, so the writer has to refuse
  // them.
  E.Z.pop_back();
  TMemoryStream Out;
  EXPECT_THROW(WriteEnergyHistograms(Out, E), EWriteError);
}

// The file holds no bin count: a cut at a whole bin looks like a shorter response unless a
// band's last bin falls outside it, or the caller knows the response's bins.
TEST(PointResultFiles, EnergyFileCutAnywhereIsRefusedGivenTheResponsesBins) {
  const int64_t H = 4;
  TEnergyHistograms E;
  // Bands 2, 4, 5 and 8 end in bin 3, the last of the four. That is what makes the shorter files
  // in the loop below detectable without a bin count.
  E.Last = {0, 1, 3, 2, 3, 3, 0, 1, 3, 0};
  for (auto* Block : {&E.Log10EnergyHistogram, &E.SumEnergyHistogram, &E.CorrectedEnergyHistogram,
                      &E.X, &E.Y, &E.Z})
    Block->assign(H, Bands(1));
  const Bytes F = Written([&](TStream& S) { WriteEnergyHistograms(S, E); });
  ExpectEveryCutRefused(F, [&](TStream& S) { return ReadEnergyHistograms(S, H); });
  for (int64_t Bins = 1; Bins < H; ++Bins) {
    TCutStream Cut(F, static_cast<size_t>(EnergyHeaderSize + Bins * EnergyBinSize));
    EXPECT_THROW(ReadEnergyHistograms(Cut), EReadError) << "last bin 3 outside " << Bins;
  }
}

TEST(PointResultFiles, DecayRoseFileIsAlways161308Bytes) {
  TDecayRoses R;
  // The second and the very last value of a rose: Index(8, 6, 359) = 7 * 2520 + 6 * 360 + 359 =
  // 20159 of 20160 values. They land at bytes 28 + 4 and 161304.
  R.Azimuth[TDecayRoses::Index(1, 0, 1)] = 3;
  R.Elevation[TDecayRoses::Index(8, 6, 359)] = 5;
  const Bytes F = Written([&](TStream& S) { WriteDecayRoses(S, R); });
  // The count and six limits take 28 bytes; two roses of 8 bands, 7 slices and 360 degrees take 2
  // * 20160 * 4 = 161280.
  ASSERT_EQ(F.size(), 161308u);
  EXPECT_EQ(Get<int32_t>(F, 0), 6);
  const float Limits[6] = {0.005f, 0.03f, 0.05f, 0.08f, 0.1f, 2.5f};
  for (size_t I = 0; I < 6; ++I) EXPECT_EQ(Get<float>(F, 4 + 4 * I), Limits[I]) << I;
  EXPECT_EQ(Get<float>(F, 28 + 4), 3.0f);
  EXPECT_EQ(Get<float>(F, 161304), 5.0f);
  TMemoryStream S(F);
  const TDecayRoses Back = ReadDecayRoses(S);
  EXPECT_EQ(Back.Azimuth, R.Azimuth);
  EXPECT_EQ(Back.Elevation, R.Elevation);
  ExpectEveryCutRefused(F, ReadDecayRoses);
  Bytes BadCount = F;
  // The number of slice limits is stored but not free: anything other than 6 would shift the roses
  // behind it.
  Set<int32_t>(BadCount, 0, 5);
  TMemoryStream Bad(BadCount);
  EXPECT_THROW(ReadDecayRoses(Bad), EReadError);
}

TEST(PointResultFiles, DiffractionLines) {
  TDiffractionLines Lines(2);
  // The second line stays empty on purpose: it is stored as a bare count of 0, at byte 4 + 4 + 2 *
  // 16 = 40.
  Lines[0] = {{{1, 2, 3}, 7}, {{4, 5, 6}, 8}};
  const Bytes F = Written([&](TStream& S) { WriteDiffractionLines(S, Lines); });
  ASSERT_EQ(F.size(), 4u + 4 + 2 * 16 + 4);
  EXPECT_EQ(Get<int32_t>(F, 0), 2);
  EXPECT_EQ(Get<int32_t>(F, 4), 2);
  EXPECT_EQ(Get<float>(F, 8 + 16), 4.0f);
  EXPECT_EQ(Get<int32_t>(F, 8 + 16 + 12), 8);
  EXPECT_EQ(Get<int32_t>(F, 40), 0);
  TMemoryStream S(F);
  const TDiffractionLines Back = ReadDiffractionLines(S);
  ASSERT_EQ(Back.size(), 2u);
  EXPECT_EQ(Back[0][1].SourceSurfNumb, 8);
  EXPECT_TRUE(Back[1].empty());
  ExpectEveryCutRefused(F, ReadDiffractionLines);
  // Offset 0 holds the number of lines, offset 4 the number of points in the first. Three points
  // there would need 8 + 3 * 16 = 56 bytes where the file has 44, and a billion lines must be
  // refused from the file size.
  const std::vector<std::pair<size_t, int32_t>> BadCounts = {
      {0, 0}, {0, -1}, {0, 1000000000}, {4, -3}, {4, 3}};
  for (const auto& [At, Value] : BadCounts) {
    Bytes B = F;
    Set<int32_t>(B, At, Value);
    TMemoryStream Bad(B);
    EXPECT_THROW(ReadDiffractionLines(Bad), EReadError) << At << " " << Value;
  }
  TMemoryStream Out;
  // An empty line is allowed, an empty set of lines is not; this matches the reader, which refuses
  // a line count of 0.
  EXPECT_THROW(WriteDiffractionLines(Out, {}), EWriteError);
}

TEST(PointResultFiles, ParametersFollowTheDefinitionsCounts) {
  TParExResult R;
  // Minus infinity as a float has the same bits as the block marker, so this block proves that the
  // reader goes by position and does not mistake a value for a marker.
  R.FrequencyParameters = {Bands(1), Bands(-std::numeric_limits<float>::infinity())};
  R.CrossParameters = {0.5f};
  R.BooleanParameters = {true, false};
  const Bytes F = Written([&](TStream& S) { WriteParEx(S, R); });
  // Each frequency block is a marker, eight floats and a closing marker, 4 + 32 + 4 = 40 bytes.
  // One cross value and two single-byte flags bring the file to 86.
  ASSERT_EQ(F.size(), 2u * 40 + 4 + 2);
  EXPECT_EQ(Bytes(F.begin(), F.begin() + 4), (Bytes{0x00, 0x00, 0x80, 0xFF}));
  EXPECT_EQ(Get<float>(F, 4), 1.0f);
  EXPECT_EQ(Get<uint32_t>(F, 36), ParExMarkerBits);
  EXPECT_EQ(Get<float>(F, 80), 0.5f);
  EXPECT_EQ(F[84], 1);
  EXPECT_EQ(F[85], 0);
  TMemoryStream S(F);
  const TParExResult Back = ReadParEx(S, 2, 1, 2);
  EXPECT_EQ(Back.FrequencyParameters, R.FrequencyParameters);
  EXPECT_EQ(Back.CrossParameters, R.CrossParameters);
  EXPECT_EQ(Back.BooleanParameters, R.BooleanParameters);
  struct TCase {
    int32_t Freq, Cross, Bool;
  };
  // The file stores no counts, so wrong ones show through the size: 2, 1, 1 would need 85 bytes,
  // 2, 2, 2 would need 90 and 1, 1, 2 would need 46. A negative count is refused as well.
  for (const TCase& C : {TCase{2, 1, 1}, TCase{2, 2, 2}, TCase{1, 1, 2}, TCase{2, 1, -1}}) {
    TMemoryStream Bad(F);
    EXPECT_THROW(ReadParEx(Bad, C.Freq, C.Cross, C.Bool), EReadError);
  }
  Bytes NoMarker = F;
  // Byte 79 is the top byte of the marker; 0x7F instead of 0xFF flips only the sign bit, giving
  // plus infinity.
  NoMarker[40 + 39] = 0x7F;  // the closing marker of the second block
  TMemoryStream Bad(NoMarker);
  EXPECT_THROW(ReadParEx(Bad, 2, 1, 2), EReadError);
  ExpectEveryCutRefused(F, [](TStream& S) { return ReadParEx(S, 2, 1, 2); });
}

TEST(PointResultFiles, ReflectionDensityInBothLayouts) {
  const std::vector<TDensityBin> Bins = {{1, 0, 0, 0}, {2, 3, 4, 5}, {0, 0, 9, 1}};
  const Bytes F = Written([&](TStream& S) { WriteReflectionDensity(S, Bins); });
  ASSERT_EQ(F.size(), 16u + 3 * 16);
  EXPECT_TRUE(std::equal(RoomFileFormatTag.begin(), RoomFileFormatTag.end(), F.begin()));
  EXPECT_EQ(Get<int32_t>(F, 16 + 16 + 12), 5);
  TMemoryStream S(F);
  EXPECT_EQ(ReadReflectionDensity(S), Bins);

  // The older layout has no tag and three counts per bin, 12 bytes each. Reading it fills the
  // fourth count with 0.
  Bytes Old;
  for (const TDensityBin& B : Bins)
    Old.insert(Old.end(), reinterpret_cast<const uint8_t*>(B.data()),
               reinterpret_cast<const uint8_t*>(B.data()) + 12);
  TMemoryStream OldStream(Old);
  const std::vector<TDensityBin> Want = {{1, 0, 0, 0}, {2, 3, 4, 0}, {0, 0, 9, 0}};
  EXPECT_EQ(ReadReflectionDensity(OldStream), Want);
  // The tagged file less 4 bytes is 60 long, which would pass as five 12-byte records; the tag
  // demands 16-byte ones, and the 44 bytes after it are not a whole number of those.
  for (Bytes B : {Bytes(F.begin(), F.end() - 4), Bytes(Old.begin(), Old.end() - 1)}) {
    TMemoryStream Bad(B);
    EXPECT_THROW(ReadReflectionDensity(Bad), EReadError);
  }
  // Cut inside the tag the file would read as an older one but for its negative counts; cut at
  // a whole bin only the response's bin count tells.
  ExpectEveryCutRefused(F, [](TStream& S) { return ReadReflectionDensity(S, 3); });
  ExpectEveryCutRefused(Old, [](TStream& S) { return ReadReflectionDensity(S, 3); });
  // Cuts that must fail without a bin count: nothing at all, the tag alone, and 12, 24 and 36
  // bytes, which are whole multiples of the older record size.
  for (size_t Cut : {size_t{0}, size_t{12}, size_t{16}, size_t{24}, size_t{36}}) {
    TCutStream S(F, Cut);
    EXPECT_THROW(ReadReflectionDensity(S), EReadError) << Cut;
  }
  // Tag plus two whole bins is a valid shorter file, so without a count it is accepted.
  TCutStream TwoBins(F, 16 + 2 * 16);
  EXPECT_EQ(ReadReflectionDensity(TwoBins).size(), 2u);
}

TEST(PointResultFiles, DietschCurves) {
  TDietschCurves C{0.002f, {Bands(1), Bands(2)}};
  const Bytes F = Written([&](TStream& S) { WriteDietschCurves(S, C); });
  // A 4-byte step, a 4-byte point count and 32 bytes per point. As the count is in the file, the
  // reader finds every cut without help from the caller.
  ASSERT_EQ(F.size(), 8u + 2 * 32);
  EXPECT_EQ(Get<float>(F, 0), 0.002f);
  EXPECT_EQ(Get<int32_t>(F, 4), 2);
  EXPECT_EQ(Get<float>(F, 8 + 32), 2.0f);
  TMemoryStream S(F);
  const TDietschCurves Back = ReadDietschCurves(S);
  EXPECT_EQ(Back.Step, 0.002f);
  EXPECT_EQ(Back.Points, C.Points);
  ExpectEveryCutRefused(F, ReadDietschCurves);
}

TEST(PointResultFiles, StageSupportAndIACCAreOne96ByteRecord) {
  TSTRecord ST{Bands(-20), Bands(-15), Bands(99)};
  const Bytes F = Written([&](TStream& S) { WriteSTRecord(S, ST); });
  ASSERT_EQ(F.size(), 96u);
  EXPECT_EQ(Get<float>(F, 32), -15.0f);
  EXPECT_EQ(Get<float>(F, 64), 99.0f);
  TMemoryStream S(F);
  EXPECT_EQ(ReadSTRecord(S).STtotal, Bands(99));
  ExpectEveryCutRefused(F, ReadSTRecord);

  TIACCRecord I{Bands(0.25f), Bands(0.5f), Bands(0.75f)};
  const Bytes G = Written([&](TStream& S2) { WriteIACCRecord(S2, I); });
  ASSERT_EQ(G.size(), 96u);
  // The third group starts at byte 64 and its band 8 at 64 + 28 = 92, holding 0.75 + 7 = 7.75.
  EXPECT_EQ(Get<float>(G, 92), 7.75f);
  TMemoryStream S2(G);
  EXPECT_EQ(ReadIACCRecord(S2).Late, Bands(0.5f));
  ExpectEveryCutRefused(G, ReadIACCRecord);
}

TEST(PointResultFiles, AResultFileIsWrittenWholeOrNotAtAll) {
  TTempFolder Folder{"telvo-results"};
  const std::string Name = Folder / "Hall.ST01";
  WriteBinaryFile(Name, Bytes{1, 2, 3});
  EXPECT_THROW(WritePointResultFile(Name,
                                    [](TStream& S) {
                                      // The writer fails after four bytes have gone out. The old
                                      // three bytes must survive, so the named file may not be
                                      // touched before the callback has finished.
                                      S.WriteValue<int32_t>(5);
                                      throw EWriteError("disk full");
                                    }),
               EWriteError);
  EXPECT_EQ(ReadBinaryFile(Name), (Bytes{1, 2, 3}));
  const TSTRecord ST{Bands(-20), Bands(-15), Bands(99)};
  WritePointResultFile(Name, [&](TStream& S) { WriteSTRecord(S, ST); });
  EXPECT_EQ(ReadBinaryFile(Name).size(), 96u);
  // A single directory entry shows that neither the failed nor the successful write left a
  // temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()),
                          std::filesystem::directory_iterator()),
            1);
  TSTRecord Back;
  // The name differs from the stored one in upper and lower case, and the file must still be
  // found.
  ReadPointResultFile(Folder / "HALL.st01", [&](TStream& S) { Back = ReadSTRecord(S); });
  EXPECT_EQ(Back.STlate, Bands(-15));

  WriteBinaryFile(Name, Bytes(95, 0));
  try {
    ReadPointResultFile(Name, [](TStream& S) { ReadSTRecord(S); });
    FAIL() << "a short file was read";
  } catch (const EReadError& E) {
    // ReadSTRecord sees just a stream, so the file name in the message has to be added by
    // ReadPointResultFile, with the reason kept.
    const std::string Text = E.what();
    EXPECT_NE(Text.find(Name), std::string::npos) << Text;
    EXPECT_NE(Text.find("95 bytes instead of 96"), std::string::npos) << Text;
  }
  // The callbacks do nothing here: the missing file and the missing folder must raise the error by
  // themselves.
  EXPECT_THROW(ReadPointResultFile(Folder / "Hall.ST02", [](TStream&) {}), EReadError);
  EXPECT_THROW(WritePointResultFile(Folder / "no/Hall.ST01", [](TStream&) {}), EWriteError);
}

// Thousands of damaged copies of small good files: each read ends in its result or in a read
// error with a reason, never in a crash or another error.
TEST(PointResultFiles, DamagedFilesGiveAReasonNeverACrash) {
  struct TKind {
    const char* Name;
    Bytes Good;
    std::function<void(TStream&)> Read;
  };
  TDiffractionLines Lines = {{{{1, 2, 3}, 7}, {{4, 5, 6}, 8}}, {{{0, 0, 1}, 2}}};
  TParExResult Par{{Bands(1), Bands(2)}, {0.5f}, {true, false}};
  TEnergyHistograms E;
  // With three bins, indices up to 2 are valid, so the unaltered energy file reads without error
  // and a refusal comes from the damage.
  E.Last = {0, 1, 2, 2, 1, 0, 2, 1, 2, 0};
  for (auto* Block : {&E.Log10EnergyHistogram, &E.SumEnergyHistogram, &E.CorrectedEnergyHistogram,
                      &E.X, &E.Y, &E.Z})
    Block->assign(3, Bands(-3));
  TEarlyReflsList Early;
  TFullEarlyReflDataWithSourceAndDiffData R;
  R.Refl.Order = 2;
  R.Walls = {4, 9};
  Early.AddRefl(R);
  Early.AddRefl(R);
  const TKind Kinds[] = {
      {"diffraction lines", Written([&](TStream& S) { WriteDiffractionLines(S, Lines); }),
       [](TStream& S) { ReadDiffractionLines(S); }},
      {"parameters", Written([&](TStream& S) { WriteParEx(S, Par); }),
       [](TStream& S) { ReadParEx(S, 2, 1, 2); }},
      {"decay roses", Written([](TStream& S) { WriteDecayRoses(S, TDecayRoses{}); }),
       [](TStream& S) { ReadDecayRoses(S); }},
      {"Dietsch", Written([](TStream& S) {
         WriteDietschCurves(S, {0.01f, {Bands(1), Bands(2)}});
       }),
       [](TStream& S) { ReadDietschCurves(S); }},
      {"energy", Written([&](TStream& S) { WriteEnergyHistograms(S, E); }),
       [](TStream& S) { ReadEnergyHistograms(S); }},
      {"density", Written([](TStream& S) {
         WriteReflectionDensity(S, {{1, 2, 3, 4}, {0, 0, 5, 0}});
       }),
       [](TStream& S) { ReadReflectionDensity(S); }},
      {"stage support", Written([](TStream& S) { WriteSTRecord(S, {}); }),
       [](TStream& S) { ReadSTRecord(S); }},
      {"early reflections", Written([&](TStream& S) { Early.WriteToStream(S); }),
       [](TStream& S) { TEarlyReflsList().ReadFromStream(S); }},
  };
  telvo::testing::TByteMutator Mutator(9122);
  for (const TKind& K : Kinds) {
    SCOPED_TRACE(K.Name);
    for (int I = 0; I < 400; ++I) {
      // Each round starts from the good bytes again, so damage does not pile up over the 400
      // rounds.
      Bytes B = K.Good;
      Mutator.MutateSome(B);
      TMemoryStream S(B);
      // A successful read is no failure, since a changed data value can still leave a well-formed
      // file. Exceptions other than EReadError escape and fail the test, with SCOPED_TRACE naming
      // the kind of file for failures reported within its scope.
      try {
        K.Read(S);
      } catch (const EReadError&) {}
    }
  }
}

}  // namespace
