// The stored global estimate read field by field from a file laid out by hand: every value of
// the record, the decay rows and the free-path histogram distinct, so that a value taken from a
// neighbouring position shows.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "calc/estimate/GlobalEstimateResults.h"

namespace telvo {
namespace {

template <typename T>
void AppendRaw(std::vector<char>& Bytes, T Value) {
  char Raw[sizeof(T)];
  std::memcpy(Raw, &Value, sizeof(T));  // little-endian, as the files are
  Bytes.insert(Bytes.end(), Raw, Raw + sizeof(T));
}

void WriteRaw(const std::string& Name, const std::vector<char>& Bytes) {
  std::ofstream Out(Name, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

TEST(StoredGlobalEstimate, EveryFieldComesFromItsOwnPosition) {
  const std::string Folder = ::testing::TempDir();
  const std::string Est = Folder + "/StoredEstimateChecks.Est1";
  const std::string Mfp = Folder + "/StoredEstimateChecks.Mfp1";
  const int32_t N = 3;
  std::vector<char> Bytes;
  // Mean free path 3.25 m, volume 0, 4321 rays, T20 1.125 .. 2.0 s, T30 3.25 .. 5.0 s.
  AppendRaw(Bytes, 3.25);
  AppendRaw(Bytes, 0.0);
  AppendRaw(Bytes, int32_t{4321});
  for (int b = 1; b <= 8; ++b) AppendRaw(Bytes, 1.0f + 0.125f * b);
  for (int b = 1; b <= 8; ++b) AppendRaw(Bytes, 3.0f + 0.25f * b);
  ASSERT_EQ(Bytes.size(), 84u);
  for (int k = 0; k <= N; ++k)
    for (int b = 1; b <= 8; ++b) AppendRaw(Bytes, -10.0f * k - b);
  WriteRaw(Est, Bytes);
  Bytes.clear();
  AppendRaw(Bytes, int32_t{3});
  AppendRaw(Bytes, 0.5f);
  for (int32_t Hits : {7, 11, 13}) AppendRaw(Bytes, Hits);
  WriteRaw(Mfp, Bytes);

  TGlobalEstimateResult R;
  std::string Why;
  ASSERT_EQ(ReadStoredEstimate(Est, Mfp, N, R, Why), TStoredEstimate::Read) << Why;
  EXPECT_EQ(R.Data.MeanFreePath, 3.25);
  EXPECT_EQ(R.Data.Volume, 0.0);
  EXPECT_EQ(R.Data.RayNumber, 4321);
  for (int b = 1; b <= 8; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(R.Data.GlobalRT20[b], 1.0f + 0.125f * b);
    EXPECT_EQ(R.Data.GlobalRT30[b], 3.0f + 0.25f * b);
    for (int k = 0; k <= N; ++k) EXPECT_EQ(R.Level(k, b), -10.0f * k - b) << "step " << k;
  }
  EXPECT_TRUE(R.HasFreePaths);
  EXPECT_EQ(R.BinWidth, 0.5f);
  EXPECT_EQ(R.Hits, (std::vector<int32_t>{7, 11, 13}));
  std::filesystem::remove(Est);
  std::filesystem::remove(Mfp);
}

}  // namespace
}  // namespace telvo
