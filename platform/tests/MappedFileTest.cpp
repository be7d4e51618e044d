// A mapped file shows the file's bytes; an empty file maps to none; a missing file says why.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/MappedFile.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

TEST(MappedFile, MapsTheBytesAnEmptyFileAndRefusesAMissingOne) {
  testing::TTempFolder Dir("telvo-mapped");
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

}  // namespace
}  // namespace telvo
