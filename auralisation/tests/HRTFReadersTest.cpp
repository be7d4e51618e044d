/*
 * Writes small synthetic HRTF files, filtered and plain, and reads them back through the two
 * readers. Each stored value encodes its filter and tap number, so a wrong offset shows as a wrong
 * value. Two direction tables, one for a mirror-symmetric set and one for a full circle, serve
 * both readers and check which filter each ear gets. The remaining tests damage single header
 * fields, cut files short, probe only the sample rate and send headers through reading and
 * writing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <span>

#include "auralisation/HRTFFiles.h"
#include "auralisation/ReadFilteredHRTF.h"
#include "auralisation/ReadPlainHRTF.h"
#include "auralisation/tests/HRTFTestFiles.h"

using namespace telvo;
using namespace telvo::testing;

namespace {

// A direction owns two neighbouring filters, one per ear. FirstFilter counts filters, not values,
// so each test multiplies it by its own filter length.
struct TDirectionCase {
  float Azimuth, Elevation;
  int32_t FirstFilter;  // the direction's first filter
  bool LeftIsFirst;     // the mirror image: the left ear takes the first filter
};

// Symmetric set: elevations -90, 0, 90 degrees; at 0 degrees azimuths 0, 90, 180.
const TDirectionCase SymmetricCases[] = {
    {0.7f, -std::numbers::pi_v<float> / 2, 0, false},  // pole: azimuth index 0 whatever the azimuth
    {-2.0f, -std::numbers::pi_v<float> / 2, 0, true},  // pole, mirrored side
    {0.0f, 0.0f, 2, false},
    {std::numbers::pi_v<float> / 2, 0.0f, 4, false},
    {-std::numbers::pi_v<float> / 2, 0.0f, 4, true},  // same direction as +90 degrees, ears swapped
    {3.1f, 0.0f, 6, false},
    {-3.1f, 0.0f, 6, true},
    {0.9f, 0.3f, 4, false},  // rounds to the middle elevation and to 90 degrees
    {std::numbers::pi_v<float> / 2 + 2 * std::numbers::pi_v<float>, 0.0f, 4,
     false},  // wrapped into [-pi, pi]
    {0.3f, std::numbers::pi_v<float> / 2, 8, false},
};

// Full set: at 0 degrees elevation azimuths 0, 90, 180, 270 and 360 (the repeat of 0).
const TDirectionCase FullCases[] = {
    {0.0f, 0.0f, 2, false},
    {std::numbers::pi_v<float> / 2, 0.0f, 4, false},
    {-std::numbers::pi_v<float> / 2, 0.0f, 8, false},  // 270 degrees
    {-0.7f, 0.0f, 2, false},  // above 360 - 45 degrees: azimuth 0, never the repeated 360
    {-0.8f, 0.0f, 8, false},  // just below the wrap point: still 270 degrees
    {1.0f, std::numbers::pi_v<float> / 2, 12, false},
};

// Seven directions make 14 filters, and the elevations start at filters 0, 2 and 12. The fifth
// azimuth of the middle elevation is 360 degrees, which repeats 0.
THRTFTestSet FullSet() {
  THRTFTestSet T;
  T.Symmetry = false;
  T.Azimuths = {1, 5, 1};
  return T;
}

class HRTFReadersTest : public ::testing::Test {
 protected:
  TTempFolder Folder{"telvo-hrtf"};
};

TEST_F(HRTFReadersTest, FilteredFileLoadsWhole) {
  THRTFTestSet T;
  const std::string Name = Folder / "set.hrtfEx3";
  WriteBytes(Name, FilteredFileBytes(T));
  std::string Error;
  auto R = TReadFilteredHRTF::Create(Name, Error);
  ASSERT_TRUE(R) << Error;
  EXPECT_TRUE(Error.empty());
  EXPECT_EQ(R->FilterBankInfo.SampleRate, 44100);
  EXPECT_FLOAT_EQ(R->FilterBankInfo.AStop, 60.0f);
  EXPECT_EQ(R->FilterBankInfo.BandOverLap, 10);
  EXPECT_EQ(R->AzimuthResolution, (TAzimuthResolution{1, 3, 1}));
  // Offsets count filters, two per azimuth: 1 azimuth puts the next elevation at 2, and 3 more
  // azimuths put the last at 2 + 6 = 8.
  EXPECT_EQ(R->AzimuthOffset, (TAzimuthResolution{0, 2, 8}));
  EXPECT_EQ(R->BandShift, (TFilterNums{0, 0, 0, 0, 0, 0, 0, 0, 1}));
  const int32_t L = T.FilteredLength();
  ASSERT_EQ(R->FilterBank.size(), static_cast<size_t>(10 * L));
  EXPECT_EQ(R->FilterBank[0], 0.0);
  // Filter 7, value 5 is stored as 100 * 7 + 5, which proves that filters lie one after the other
  // in steps of L.
  EXPECT_EQ(R->FilterBank[static_cast<size_t>(7 * L + 5)], 705.0);
  EXPECT_EQ(R->FilterBank.back(), THRTFTestSet::Value(9, L - 1));
  EXPECT_EQ(GetFilteredHRTFSampleRate(Name), 44100);
}

// Checks all nine bands of one direction. A band's index is the filter number times the filter
// length plus the band's offset inside the filter. For +90 degrees in the symmetric set the right
// ear starts at 4 L and the left at 5 L, each plus that offset; the mirrored direction swaps them.
void CheckFiltered(const TReadFilteredHRTF& R, const TDirectionCase& C) {
  TFilterNums Left{}, Right{};
  R.SetFilterIndexes(C.Azimuth, C.Elevation, Left, Right);
  // Despite the name, this serves here as the step in values between two filters of the bank.
  const int32_t L = R.FilterBankInfo.BytesPerFilteredHTRF;
  for (int K = 0; K < 9; ++K) {
    const int32_t First = C.FirstFilter * L + R.FilterBankInfo.BandOffset[K];
    EXPECT_EQ(C.LeftIsFirst ? Left[K] : Right[K], First) << "band " << K;
    EXPECT_EQ(C.LeftIsFirst ? Right[K] : Left[K], First + L) << "band " << K;
  }
}

TEST_F(HRTFReadersTest, FilteredDirectionsOfASymmetricSet) {
  const std::string Name = Folder / "sym.hrtfEx3";
  WriteBytes(Name, FilteredFileBytes(THRTFTestSet{}));
  std::string Error;
  auto R = TReadFilteredHRTF::Create(Name, Error);
  ASSERT_TRUE(R) << Error;
  for (const auto& C : SymmetricCases) {
    SCOPED_TRACE(::testing::Message() << "azimuth " << C.Azimuth << " elevation " << C.Elevation);
    CheckFiltered(*R, C);
  }
  // The filter of +90 degrees starts with the mirror image's ear swapped.
  TFilterNums L1{}, R1{}, L2{}, R2{};
  // 1.2 rad is 69 degrees and rounds to 90; 0.1 rad of elevation rounds to 0. Only the side
  // differs between the two calls, so the ears must swap exactly.
  R->SetFilterIndexes(1.2f, 0.1f, L1, R1);
  R->SetFilterIndexes(-1.2f, 0.1f, L2, R2);
  EXPECT_EQ(L1, R2);
  EXPECT_EQ(R1, L2);
}

TEST_F(HRTFReadersTest, FilteredDirectionsOfAFullSet) {
  const std::string Name = Folder / "full.hrtfEx3";
  WriteBytes(Name, FilteredFileBytes(FullSet()));
  std::string Error;
  auto R = TReadFilteredHRTF::Create(Name, Error);
  ASSERT_TRUE(R) << Error;
  // The steps are 90 degrees, so -0.7 rad, or 319.9 degrees, rounds to 360 and must fold back to
  // azimuth 0, while -0.8 rad, or 314.2 degrees, rounds to 270. A full set has no mirroring, so
  // the ears keep their order for negative azimuths too.
  for (const auto& C : FullCases) {
    SCOPED_TRACE(::testing::Message() << "azimuth " << C.Azimuth << " elevation " << C.Elevation);
    CheckFiltered(*R, C);
  }
}

TEST_F(HRTFReadersTest, PlainFileAndDirections) {
  for (const bool Symmetric : {true, false}) {
    const THRTFTestSet T = Symmetric ? THRTFTestSet{} : FullSet();
    const std::string Name = Folder / (Symmetric ? "sym.plainhrtf" : "full.plainhrtf");
    WriteBytes(Name, PlainFileBytes(T));
    std::string Error;
    auto R = TReadPlainHRTF::Create(Name, Error);
    ASSERT_TRUE(R) << Error;
    EXPECT_EQ(R->UnfilteredBankInfo.SampleRate, 44100);
    EXPECT_EQ(R->FilterBank.size(), static_cast<size_t>(T.Filters() * 2));
    // Filter 3, tap 1 of the 2-tap filters: index 7 holds 100 * 3 + 1.
    EXPECT_EQ(R->FilterBank[static_cast<size_t>(2 * 3 + 1)], 301.0);
    EXPECT_EQ(R->AverageHRTF, (std::vector<double>{-1.0, -2.0}));
    EXPECT_EQ(GetPlainHRTFSampleRate(Name), 44100);
    // The two tables differ in length, so they are wrapped in spans; in a bare conditional the
    // arrays would decay to pointers and lose their sizes.
    for (const auto& C : Symmetric ? std::span<const TDirectionCase>(SymmetricCases)
                                   : std::span<const TDirectionCase>(FullCases)) {
      SCOPED_TRACE(::testing::Message() << "azimuth " << C.Azimuth << " elevation " << C.Elevation);
      // Unlike the filtered reader, which fills the caller's arrays, this one keeps the chosen
      // start indexes in its own members, so they must be read before the next call.
      R->SetFilterIndexes(C.Azimuth, C.Elevation);
      const int32_t First = C.FirstFilter * 2;
      EXPECT_EQ(C.LeftIsFirst ? R->FilterStartIndexLeftEar : R->FilterStartIndexRightEar, First);
      EXPECT_EQ(C.LeftIsFirst ? R->FilterStartIndexRightEar : R->FilterStartIndexLeftEar,
                First + 2);
    }
  }
}

// A named edit of a valid file. std::function gives the lambdas, which each have their own type,
// one common type to sit in an array.
struct TDamage {
  const char* What;
  std::function<void(std::vector<uint8_t>&)> Apply;
};

TEST_F(HRTFReadersTest, DamagedFilteredFilesGiveMessages) {
  // Each case breaks one thing in a file that otherwise loads, so the refusal can be traced to
  // that field. The header takes 2116 bytes and the 4-byte azimuth counts follow, which makes 2116
  // + 4 the middle elevation. Setting it to 4 gives 6 directions, which need 12 filters where the
  // file has 10. The huge filter count is even, so a check for filter pairs alone would not stop
  // it. The huge and negative counts must be refused before they size a buffer or bound a loop.
  const TDamage Cases[] = {
      {"empty", [](auto& B) { B.clear(); }},
      {"shorter than the header", [](auto& B) { B.resize(2000); }},
      {"bank one value short", [](auto& B) { B.resize(B.size() - 2); }},
      {"no elevations", [](auto& B) { PutI32(B, 0, 0); }},
      {"huge elevation count", [](auto& B) { PutI32(B, 0, 0x7FFFFFFF); }},
      {"negative elevation count", [](auto& B) { PutI32(B, 0, -3); }},
      {"filter count against azimuths", [](auto& B) { PutI32(B, 4, 12); }},
      {"huge filter count", [](auto& B) { PutI32(B, 4, 0x7FFFFFFE); }},
      {"band length", [](auto& B) { PutI32(B, 12, 0); }},
      {"band start", [](auto& B) { PutI32(B, 48 + 4, 5); }},
      {"filter length", [](auto& B) { PutI32(B, 8, 29); }},
      {"bank size", [](auto& B) { PutI32(B, 104, 300); }},
      {"negative bank size", [](auto& B) { PutI32(B, 104, -280); }},
      {"zero azimuths", [](auto& B) { PutI32(B, 2116 + 4, 0); }},
      {"azimuths against filters", [](auto& B) { PutI32(B, 2116 + 4, 4); }},
      {"negative azimuths", [](auto& B) { PutI32(B, 2116 + 4, -1); }},
      {"sample rate", [](auto& B) { PutI32(B, 84, 0); }},
  };
  const std::vector<uint8_t> Good = FilteredFileBytes(THRTFTestSet{});
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    // A fresh copy for each case keeps the damages from adding up.
    std::vector<uint8_t> B = Good;
    C.Apply(B);
    const std::string Name = Folder / "bad.hrtfEx3";
    WriteBytes(Name, B);
    std::string Error;
    EXPECT_FALSE(TReadFilteredHRTF::Create(Name, Error));
    // The message has to name the file, so that a user with several sets can tell which one
    // failed.
    EXPECT_NE(Error.find("bad.hrtfEx3"), std::string::npos) << Error;
  }
  std::string Error;
  EXPECT_FALSE(TReadFilteredHRTF::Create(Folder / "missing.hrtfEx3", Error));
  EXPECT_NE(Error.find("missing.hrtfEx3"), std::string::npos);
}

TEST_F(HRTFReadersTest, FullSetNeedsTwoAzimuthsOffThePoles) {
  THRTFTestSet T = FullSet();
  // A full circle needs both 0 degrees and its repeat at 360 at any elevation off the poles. With
  // one azimuth there is no step between them to round to. The poles themselves may have a single
  // azimuth, as the other full-set tests show.
  T.Azimuths = {1, 1, 1};
  const std::string Name = Folder / "one.plainhrtf";
  WriteBytes(Name, PlainFileBytes(T));
  std::string Error;
  EXPECT_FALSE(TReadPlainHRTF::Create(Name, Error));
  EXPECT_FALSE(Error.empty());
  // The same counts make a valid symmetric set: one azimuth is 0 degrees only.
  T.Symmetry = true;
  WriteBytes(Name, PlainFileBytes(T));
  auto R = TReadPlainHRTF::Create(Name, Error);
  ASSERT_TRUE(R) << Error;
  // With a single azimuth, 2.0 rad still picks azimuth 0. The lower pole uses filters 0 and 1, so
  // this elevation starts at filter 2, which is index 4 with two taps each.
  R->SetFilterIndexes(2.0f, 0.0f);
  EXPECT_EQ(R->FilterStartIndexRightEar, 4);
}

TEST_F(HRTFReadersTest, DamagedPlainFilesGiveMessages) {
  // The plain header is 2021 bytes, so the azimuth counts start at an odd offset. The elevation
  // count 0x40000000 times 4 bytes is 2^32, which wraps to 0 in 32 bits and would slip through a
  // size check done in that width. Nine filters cannot form pairs, and a bank size of 22
  // contradicts ten filters of two taps.
  const TDamage Cases[] = {
      {"shorter than the header", [](auto& B) { B.resize(2020); }},
      {"average one value short", [](auto& B) { B.resize(B.size() - 2); }},
      {"huge elevation count", [](auto& B) { PutI32(B, 0, 0x40000000); }},
      {"odd filter count", [](auto& B) { PutI32(B, 4, 9); }},
      {"filter count against azimuths", [](auto& B) { PutI32(B, 4, 12); }},
      {"HRTF length", [](auto& B) { PutI32(B, 12, 0); }},
      {"huge HRTF length", [](auto& B) { PutI32(B, 12, 0x7FFFFFFF); }},
      {"bank size", [](auto& B) { PutI32(B, 16, 22); }},
      {"azimuths against filters", [](auto& B) { PutI32(B, 2021, 2); }},
  };
  const std::vector<uint8_t> Good = PlainFileBytes(THRTFTestSet{});
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.What);
    std::vector<uint8_t> B = Good;
    C.Apply(B);
    const std::string Name = Folder / "bad.plainhrtf";
    WriteBytes(Name, B);
    std::string Error;
    EXPECT_FALSE(TReadPlainHRTF::Create(Name, Error));
    EXPECT_NE(Error.find("bad.plainhrtf"), std::string::npos) << Error;
  }
}

TEST_F(HRTFReadersTest, ProbesReadOnlyTheHeader) {
  // 48000 differs from the test set's usual 44100, so the probes must really take the rate from
  // the file.
  THRTFTestSet T;
  T.SampleRate = 48000;
  std::vector<uint8_t> F = FilteredFileBytes(T), P = PlainFileBytes(T);
  // Cut right after the headers, the files hold no azimuth table and no filters. The probes must
  // still succeed, while one byte less, like a missing file, gives the rate 0.
  F.resize(2116);
  P.resize(2021);
  WriteBytes(Folder / "a.hrtfEx3", F);
  WriteBytes(Folder / "a.plainhrtf", P);
  EXPECT_EQ(GetFilteredHRTFSampleRate(Folder / "a.hrtfEx3"), 48000);
  EXPECT_EQ(GetPlainHRTFSampleRate(Folder / "a.plainhrtf"), 48000);
  F.resize(2115);
  WriteBytes(Folder / "a.hrtfEx3", F);
  EXPECT_EQ(GetFilteredHRTFSampleRate(Folder / "a.hrtfEx3"), 0);
  EXPECT_EQ(GetPlainHRTFSampleRate(Folder / "none.plainhrtf"), 0);
}

}  // namespace

namespace {

// Reading a header and writing it again must reproduce it byte for byte. The output starts filled
// with 0xAA, so a gap that the writer skips shows up as a difference. The comparison runs over the
// output's length and thus covers the header alone, not the data after it.
TEST(HRTFHeaderTest, SerializersKeepEveryByte) {
  const std::vector<uint8_t> Filtered = FilteredFileBytes(THRTFTestSet{});
  std::vector<uint8_t> Out(2116, 0xAA);
  WriteFilterBankInfo(ReadFilterBankInfo(Filtered.data()), Out.data());
  EXPECT_TRUE(std::equal(Out.begin(), Out.end(), Filtered.begin()));
  // The full set is used here, so a header with the symmetry flag off goes through as well.
  const std::vector<uint8_t> Plain = PlainFileBytes(FullSet());
  Out.assign(2021, 0xAA);
  WriteUnfilteredBankInfo(ReadUnfilteredBankInfo(Plain.data()), Out.data());
  EXPECT_TRUE(std::equal(Out.begin(), Out.end(), Plain.begin()));
}

}  // namespace
