// A mapped file shows the file's bytes; an empty file maps to none; a missing file says why.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>

#include "platform/MappedFile.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

TEST(MappedFile, MapsTheBytesAnEmptyFileAndRefusesAMissingOne) {
  testing::TTempFolder Dir("telvo-mapped");
  // The length is given because a plain C string would end at the zero byte, leaving 2 of the 5
  // bytes. The temporary stream is destroyed at the end of the statement, which flushes and closes
  // the file before Open sees it.
  std::ofstream(Dir / "data.bin", std::ios::binary) << std::string("ab\0cd", 5);
  std::ofstream(Dir / "empty.bin", std::ios::binary);
  std::string Error;

  const auto Data = TMappedFile::Open(Dir / "data.bin", Error);
  ASSERT_NE(Data, nullptr) << Error;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Data->Data()), Data->Size()),
            std::string("ab\0cd", 5));

  const auto Empty = TMappedFile::Open(Dir / "empty.bin", Error);
  ASSERT_NE(Empty, nullptr) << Error;
  EXPECT_EQ(Empty->Size(), 0u);

  EXPECT_EQ(TMappedFile::Open(Dir / "missing.bin", Error), nullptr);
  EXPECT_NE(Error.find("missing.bin"), std::string::npos);
}

TEST(MappedFile, ReleasedPagesReadTheFileAgain) {
  testing::TTempFolder Dir("telvo-mapped");
  std::string Bytes(3 * 65536 + 100, '\0');
  // The pattern repeats every 251 bytes, which does not divide a page size. With 4096-byte pages,
  // each page starts 80 bytes further into the pattern (4096 = 16 * 251 + 80), so a page read back
  // from a neighbour's place would show.
  for (std::size_t i = 0; i < Bytes.size(); ++i) Bytes[i] = static_cast<char>(i * 7 % 251);
  std::ofstream(Dir / "data.bin", std::ios::binary) << Bytes;
  std::string Error;
  const auto Data = TMappedFile::Open(Dir / "data.bin", Error);
  ASSERT_NE(Data, nullptr) << Error;
  const auto Shown = [&] {
    return std::string(reinterpret_cast<const char*>(Data->Data()), Data->Size());
  };
  ASSERT_EQ(Shown(), Bytes);
  // Ranges inside a page, across pages, to the end and beyond it.
  for (const auto& [From, To] : {std::pair<std::size_t, std::size_t>{10, 20},
                                 {100, 2 * 65536 + 5}, {65536, Bytes.size()}, {0, 1u << 30}}) {
    // Shown has just read every byte, so each range is released from pages already in use.
    Data->Release(From, To);
    EXPECT_EQ(Shown(), Bytes) << From << " .. " << To;
  }
}

}  // namespace
}  // namespace telvo
