#include "jobs/PointResultFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/Exceptions.h"
#include "core/Stream.h"
#include "setup/FileKinds.h"

using namespace telvo;
using Bytes = std::vector<uint8_t>;

namespace {

template <typename T>
T Get(const Bytes& B, size_t At) {
  T V{};
  std::memcpy(&V, B.data() + At, sizeof V);
  return V;
}
template <typename T>
void Set(Bytes& B, size_t At, T V) {
  std::memcpy(B.data() + At, &V, sizeof V);
}
TBandSingles Bands(float First) {
  TBandSingles B;
  for (size_t I = 0; I < 8; ++I) B[I] = First + static_cast<float>(I);
  return B;
}
Bytes Written(const std::function<void(TStream&)>& Write) {
  TMemoryStream S;
  Write(S);
  return S.Bytes();
}

// Every proper prefix of a good file, and the file with one byte more, is refused.
template <typename TRead>
void ExpectShortAndLongRefused(const Bytes& Good, TRead Read) {
  for (size_t Cut : {size_t{0}, size_t{3}, Good.size() / 2, Good.size() - 1}) {
    TMemoryStream S(Bytes(Good.begin(), Good.begin() + static_cast<std::ptrdiff_t>(Cut)));
    EXPECT_THROW(Read(S), EReadError) << Cut;
  }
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
  for (int B = 1; B <= 8; ++B) E.Last[static_cast<size_t>(B)] = 1990 + B;
  for (auto* Block : {&E.Log10EnergyHistogram, &E.SumEnergyHistogram, &E.CorrectedEnergyHistogram,
                      &E.X, &E.Y, &E.Z})
    Block->assign(H, Bands(0));
  E.Log10EnergyHistogram[0] = Bands(-9990);
  E.Z[H - 1] = Bands(7);
  const Bytes F = Written([&](TStream& S) { WriteEnergyHistograms(S, E); });
  ASSERT_EQ(F.size(), 64u + 6 * 2001 * 32);
  EXPECT_EQ(Get<double>(F, 0), 0.0125);
  EXPECT_EQ(Get<double>(F, 16), 0.079);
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
  Set<int32_t>(BadLast, 32, 2001);  // Last[2] past the last bin
  TMemoryStream Bad(BadLast);
  EXPECT_THROW(ReadEnergyHistograms(Bad), EReadError);
  Bytes Partial(F.begin(), F.end() - 32);
  TMemoryStream Short(Partial);
  EXPECT_THROW(ReadEnergyHistograms(Short), EReadError);
  E.Z.pop_back();
  TMemoryStream Out;
  EXPECT_THROW(WriteEnergyHistograms(Out, E), EWriteError);
}

TEST(PointResultFiles, DecayRoseFileIsAlways161308Bytes) {
  TDecayRoses R;
  R.Azimuth[TDecayRoses::Index(1, 0, 1)] = 3;
  R.Elevation[TDecayRoses::Index(8, 6, 359)] = 5;
  const Bytes F = Written([&](TStream& S) { WriteDecayRoses(S, R); });
  ASSERT_EQ(F.size(), 161308u);
  EXPECT_EQ(Get<int32_t>(F, 0), 6);
  EXPECT_EQ(Get<float>(F, 4), 0.005f);
  EXPECT_EQ(Get<float>(F, 24), 2.5f);
  EXPECT_EQ(Get<float>(F, 28 + 4), 3.0f);
  EXPECT_EQ(Get<float>(F, 161304), 5.0f);
  TMemoryStream S(F);
  const TDecayRoses Back = ReadDecayRoses(S);
  EXPECT_EQ(Back.Azimuth, R.Azimuth);
  EXPECT_EQ(Back.Elevation, R.Elevation);
  ExpectShortAndLongRefused(F, ReadDecayRoses);
  Bytes BadCount = F;
  Set<int32_t>(BadCount, 0, 5);
  TMemoryStream Bad(BadCount);
  EXPECT_THROW(ReadDecayRoses(Bad), EReadError);
}

TEST(PointResultFiles, DiffractionLines) {
  TDiffractionLines Lines(2);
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
  ExpectShortAndLongRefused(F, ReadDiffractionLines);
  const std::vector<std::pair<size_t, int32_t>> BadCounts = {
      {0, 0}, {0, -1}, {0, 1000000000}, {4, -3}, {4, 3}};
  for (const auto& [At, Value] : BadCounts) {
    Bytes B = F;
    Set<int32_t>(B, At, Value);
    TMemoryStream Bad(B);
    EXPECT_THROW(ReadDiffractionLines(Bad), EReadError) << At << " " << Value;
  }
  TMemoryStream Out;
  EXPECT_THROW(WriteDiffractionLines(Out, {}), EWriteError);
}

TEST(PointResultFiles, ParametersFollowTheDefinitionsCounts) {
  TParExResult R;
  R.FrequencyParameters = {Bands(1), Bands(-std::numeric_limits<float>::infinity())};
  R.CrossParameters = {0.5f};
  R.BooleanParameters = {true, false};
  const Bytes F = Written([&](TStream& S) { WriteParEx(S, R); });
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
  for (const TCase& C : {TCase{2, 1, 1}, TCase{2, 2, 2}, TCase{1, 1, 2}, TCase{2, 1, -1}}) {
    TMemoryStream Bad(F);
    EXPECT_THROW(ReadParEx(Bad, C.Freq, C.Cross, C.Bool), EReadError);
  }
  Bytes NoMarker = F;
  NoMarker[40 + 39] = 0x7F;  // the closing marker of the second block
  TMemoryStream Bad(NoMarker);
  EXPECT_THROW(ReadParEx(Bad, 2, 1, 2), EReadError);
}

TEST(PointResultFiles, ReflectionDensityInBothLayouts) {
  const std::vector<TDensityBin> Bins = {{1, 0, 0, 0}, {2, 3, 4, 5}, {0, 0, 9, 1}};
  const Bytes F = Written([&](TStream& S) { WriteReflectionDensity(S, Bins); });
  ASSERT_EQ(F.size(), 16u + 3 * 16);
  EXPECT_TRUE(std::equal(RoomFileFormatTag.begin(), RoomFileFormatTag.end(), F.begin()));
  EXPECT_EQ(Get<int32_t>(F, 16 + 16 + 12), 5);
  TMemoryStream S(F);
  EXPECT_EQ(ReadReflectionDensity(S), Bins);

  Bytes Old;
  for (const TDensityBin& B : Bins)
    Old.insert(Old.end(), reinterpret_cast<const uint8_t*>(B.data()),
               reinterpret_cast<const uint8_t*>(B.data()) + 12);
  TMemoryStream OldStream(Old);
  const std::vector<TDensityBin> Want = {{1, 0, 0, 0}, {2, 3, 4, 0}, {0, 0, 9, 0}};
  EXPECT_EQ(ReadReflectionDensity(OldStream), Want);
  for (Bytes B : {Bytes(F.begin(), F.end() - 4), Bytes(Old.begin(), Old.end() - 1)}) {
    TMemoryStream Bad(B);
    EXPECT_THROW(ReadReflectionDensity(Bad), EReadError);
  }
}

TEST(PointResultFiles, DietschCurves) {
  TDietschCurves C{0.002f, {Bands(1), Bands(2)}};
  const Bytes F = Written([&](TStream& S) { WriteDietschCurves(S, C); });
  ASSERT_EQ(F.size(), 8u + 2 * 32);
  EXPECT_EQ(Get<float>(F, 0), 0.002f);
  EXPECT_EQ(Get<int32_t>(F, 4), 2);
  EXPECT_EQ(Get<float>(F, 8 + 32), 2.0f);
  TMemoryStream S(F);
  const TDietschCurves Back = ReadDietschCurves(S);
  EXPECT_EQ(Back.Step, 0.002f);
  EXPECT_EQ(Back.Points, C.Points);
  ExpectShortAndLongRefused(F, ReadDietschCurves);
}

TEST(PointResultFiles, StageSupportAndIACCAreOne96ByteRecord) {
  TSTRecord ST{Bands(-20), Bands(-15), Bands(99)};
  const Bytes F = Written([&](TStream& S) { WriteSTRecord(S, ST); });
  ASSERT_EQ(F.size(), 96u);
  EXPECT_EQ(Get<float>(F, 32), -15.0f);
  EXPECT_EQ(Get<float>(F, 64), 99.0f);
  TMemoryStream S(F);
  EXPECT_EQ(ReadSTRecord(S).STtotal, Bands(99));
  ExpectShortAndLongRefused(F, ReadSTRecord);

  TIACCRecord I{Bands(0.25f), Bands(0.5f), Bands(0.75f)};
  const Bytes G = Written([&](TStream& S2) { WriteIACCRecord(S2, I); });
  ASSERT_EQ(G.size(), 96u);
  EXPECT_EQ(Get<float>(G, 92), 7.75f);
  TMemoryStream S2(G);
  EXPECT_EQ(ReadIACCRecord(S2).Late, Bands(0.5f));
  ExpectShortAndLongRefused(G, ReadIACCRecord);
}

}  // namespace
