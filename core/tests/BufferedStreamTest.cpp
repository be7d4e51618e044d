/*
 * Checks the paged file streams against real files in a temporary folder. Written bytes may wait
 * in a modified page until a page change, Commit or the destructor puts them into the file, so
 * several tests free the stream in an inner block before they compare the file. One test runs
 * thousands of random operations against a byte vector; the others pin down single rules on page
 * edges, seeking, resizing and failures, the last by message text.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/BufferedStream.h"
#include "core/Exceptions.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::ReadBinaryFile;
using testing::WriteBinaryFile;
using TMode = TbfsBufferedFileStream;

class BufferedStreamTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& Name) const { return Dir / Name; }
  // The values repeat only after 256 bytes and neighbours differ, so a shift by a single byte
  // shows. Salt 3 starts 3, 10, 17; another salt gives other content at the same place.
  static Bytes Pattern(size_t N, uint8_t Salt) {
    Bytes B(N);
    for (size_t i = 0; i < N; ++i) B[i] = static_cast<uint8_t>(i * 7 + Salt);
    return B;
  }

  testing::TTempFolder Dir{"telvo-bufstream"};
};

// Returns the message of the Exception, or an empty string when nothing was thrown, so a
// comparison with an expected text also fails when the error is absent. Other exception types pass
// through.
template <typename F>
std::string ErrorText(F&& Fn) {
  try {
    Fn();
  } catch (const Exception& E) {
    return E.what();
  }
  return "";
}

TEST(BufferedStreamPageSize, RoundsUpToWholeKilobytesAndCapsAt32K) {
  // Zero still gives one kilobyte, 1025 needs a second one, and 33792 is 33 whole kilobytes, cut
  // to 32.
  const std::pair<int64_t, int64_t> Cases[] = {{0, 1024},      {100, 1024},    {1024, 1024},
                                               {1025, 2048},   {3000, 3072},   {32768, 32768},
                                               {32769, 32768}, {33792, 32768}, {100000, 32768}};
  for (const auto& [Request, Page] : Cases)
    EXPECT_EQ(TbhsBufferedHandleStream::PageSizeFor(Request), Page) << Request;
}

// Random reads, writes, seeks and size changes checked against a plain byte vector; every so
// often the file itself is compared after a commit.
TEST_F(BufferedStreamTest, RandomOperationsMatchAnInMemoryModel) {
  for (const int64_t Request : {1024, 3000, 4096}) {
    const std::string Name = Path("model-" + std::to_string(Request));
    WriteBinaryFile(Name, Pattern(2500, 3));
    Bytes Model = Pattern(2500, 3);
    int64_t Pos = 0;
    // Seeding with the request makes a failing run repeatable, so the op number in a message leads
    // to the same step again.
    std::mt19937 Rnd(static_cast<uint32_t>(Request));
    auto Below = [&Rnd](int64_t N) {
      return static_cast<int64_t>(Rnd() % static_cast<uint32_t>(N));
    };
    {
      TbfsBufferedFileStream S(Name, Request, TMode::fmOpenReadWrite);
      const int64_t Page = S.PageSize();
      for (int Op = 0; Op < 3000; ++Op) {
        // Out of 100: 35 writes, 35 reads, 18 seeks, 5 size changes, 3 seeks that must fail and 4
        // commits.
        const int Kind = static_cast<int>(Below(100));
        if (Kind < 35) {
          const int64_t N = Below(3 * Page);
          const Bytes B = Pattern(static_cast<size_t>(N), static_cast<uint8_t>(Op));
          ASSERT_EQ(S.Write(B.data(), N), N);
          // A write past the end extends the file. Pos is never beyond the size, so no gap arises.
          if (Pos + N > static_cast<int64_t>(Model.size()))
            Model.resize(static_cast<size_t>(Pos + N));
          std::copy(B.begin(), B.end(), Model.begin() + Pos);
          Pos += N;
        } else if (Kind < 70) {
          const int64_t N = Below(3 * Page);
          Bytes Got(static_cast<size_t>(N));
          // Near the end a read is short: at 2400 of 2500 bytes, asking for 1024 gives 100.
          const int64_t Expected = std::min<int64_t>(N, static_cast<int64_t>(Model.size()) - Pos);
          ASSERT_EQ(S.Read(Got.data(), N), Expected) << "op " << Op;
          ASSERT_TRUE(std::equal(Got.begin(), Got.begin() + Expected, Model.begin() + Pos))
              << "op " << Op;
          Pos += Expected;
        } else if (Kind < 88) {
          const int64_t Size = static_cast<int64_t>(Model.size());
          // Page edges and their neighbours are the interesting targets.
          int64_t Target = Below(Size + 1);
          // Half of the targets are rounded down to a page start and moved by -1, 0 or 1: 2500
          // with 1024-byte pages gives 2047, 2048 or 2049. The clamp keeps them inside the file.
          if (Below(2) == 0)
            Target = std::clamp<int64_t>(Target / Page * Page + Below(3) - 1, 0, Size);
          switch (Below(3)) {
            case 0: ASSERT_EQ(S.Seek(Target, TSeekOrigin::soBeginning), Target); break;
            case 1: ASSERT_EQ(S.Seek(Target - Pos, TSeekOrigin::soCurrent), Target); break;
            default: ASSERT_EQ(S.Seek(Target - Size, TSeekOrigin::soEnd), Target); break;
          }
          Pos = Target;
        } else if (Kind < 93) {
          const int64_t NewSize = Below(static_cast<int64_t>(Model.size()) + 2 * Page + 1);
          S.SetSize(NewSize);
          // Added bytes must read as zeros, and a position beyond the new end moves back to it.
          Model.resize(static_cast<size_t>(NewSize), 0);
          Pos = std::min(Pos, NewSize);
        } else if (Kind < 96) {
          // One byte past the end is rejected wherever Pos stands; the checks after the branches
          // show that position and size did not change.
          EXPECT_EQ(ErrorText([&] {
                      S.Seek(static_cast<int64_t>(Model.size()) + 1 - Pos, TSeekOrigin::soCurrent);
                    }),
                    "TbhsBufferedHandleStream.Seek: invalid new position");
        } else {
          S.Commit();
          ASSERT_EQ(ReadBinaryFile(Name), Model) << "op " << Op;
        }
        ASSERT_EQ(S.Position(), Pos) << "op " << Op;
        ASSERT_EQ(S.Size(), static_cast<int64_t>(Model.size())) << "op " << Op;
      }
    }
    EXPECT_EQ(ReadBinaryFile(Name), Model) << Request;
  }
}

TEST_F(BufferedStreamTest, ReadingAtTheEndReturnsNothingWithoutTouchingTheFile) {
  const std::string Name = Path("end");
  WriteBinaryFile(Name, Pattern(1500, 0));
  // A write-only handle fails any page load, so a read that loads nothing passes.
  const int Fd = ::open(Name.c_str(), O_WRONLY);
  ASSERT_GE(Fd, 0);
  {
    TbhsBufferedHandleStream S(Fd, 1024);
    // The end lies 476 bytes into the second page, so a read that did not check the size first
    // would have to load that page.
    S.Seek(0, TSeekOrigin::soEnd);
    uint8_t B[8];
    EXPECT_EQ(S.Read(B, 8), 0);
    EXPECT_EQ(S.Position(), 1500);
    // The counterpart: the same read from the start needs a page and fails, which proves that the
    // handle does refuse loads.
    EXPECT_EQ(ErrorText([&] { S.Seek(0, TSeekOrigin::soBeginning), S.Read(B, 8); }),
              "TbhsBufferedHandleStream.bhsReadBuffer: read failed");
  }
  ::close(Fd);
}

TEST_F(BufferedStreamTest, ReadEndingAtAPageEdgeWritesTheModifiedPageAndMovesOn) {
  const std::string Name = Path("edge");
  WriteBinaryFile(Name, Pattern(3000, 0));
  TbfsBufferedFileStream S(Name, 1024, TMode::fmOpenReadWrite);
  const uint8_t Mark[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  S.Seek(100, TSeekOrigin::soBeginning);
  S.WriteBuffer(Mark, 4);
  // The write ended at 104, so 920 more bytes reach the page edge exactly.
  Bytes Rest(1024 - 104);
  S.ReadBuffer(Rest.data(), static_cast<int64_t>(Rest.size()));
  EXPECT_EQ(S.Position(), 1024);
  // The page left behind is in the file already, before any commit.
  const Bytes OnDisk = ReadBinaryFile(Name);
  EXPECT_TRUE(std::equal(Mark, Mark + 4, OnDisk.begin() + 100));
  uint8_t Next = 0;
  S.ReadBuffer(&Next, 1);
  EXPECT_EQ(Next, Pattern(3000, 0)[1024]);
}

TEST_F(BufferedStreamTest, WritingInsideAFileKeepsTheRestOfThePage) {
  const std::string Name = Path("middle");
  Bytes Expected = Pattern(5000, 9);
  WriteBinaryFile(Name, Expected);
  {
    // The write covers only ten bytes of the 4096-byte page, so the rest of the page has to come
    // from the file or it would be lost.
    TbfsBufferedFileStream S(Name, 4096, TMode::fmOpenReadWrite);
    const Bytes Ten(10, 0xAA);
    S.Seek(2000, TSeekOrigin::soBeginning);
    S.WriteBuffer(Ten.data(), 10);
    std::fill(Expected.begin() + 2000, Expected.begin() + 2010, 0xAA);
  }
  EXPECT_EQ(ReadBinaryFile(Name), Expected);
}

TEST_F(BufferedStreamTest, SeekLimitsAndOrigins) {
  const std::string Name = Path("seek");
  WriteBinaryFile(Name, Pattern(2000, 0));
  TbfsBufferedFileStream S(Name, 1024, TMode::fmOpenRead);
  EXPECT_EQ(S.Seek(0, TSeekOrigin::soEnd), 2000);
  EXPECT_EQ(S.Seek(-2000, TSeekOrigin::soCurrent), 0);
  const std::string Invalid = "TbhsBufferedHandleStream.Seek: invalid new position";
  EXPECT_EQ(ErrorText([&] { S.Seek(2001, TSeekOrigin::soBeginning); }), Invalid);
  EXPECT_EQ(ErrorText([&] { S.Seek(-1, TSeekOrigin::soBeginning); }), Invalid);
  // Adding 2000 to INT64_MAX does not fit in 64 bits; this too must end in the ordinary error.
  EXPECT_EQ(ErrorText([&] { S.Seek(INT64_MAX, TSeekOrigin::soEnd); }), Invalid);
  EXPECT_EQ(ErrorText([&] { S.Seek(0, static_cast<TSeekOrigin>(7)); }),
            "TbhsBufferedHandleStream.Seek: invalid origin");
  EXPECT_EQ(S.Position(), 0);
}

TEST_F(BufferedStreamTest, FreeingCommitsTheLastPartialPage) {
  const std::string Name = Path("create");
  WriteBinaryFile(Name, Pattern(9000, 1));  // emptied by the create mode
  const Bytes B = Pattern(2500, 5);
  {
    TbfsBufferedFileStream S(Name, 1024, TMode::fmCreate | TMode::fmShareDenyWrite);
    // Two full pages and 452 bytes. There is no Commit, so the destructor has to write the rest.
    S.WriteBuffer(B.data(), 2500);
  }
  EXPECT_EQ(ReadBinaryFile(Name), B);
}

// A shrunk file must keep its new size although its last page was modified and still pending.
TEST_F(BufferedStreamTest, SetSizeIsNotUndoneByThePendingPage) {
  const std::string Name = Path("shrink");
  const Bytes B = Pattern(5000, 2);
  {
    TbfsBufferedFileStream S(Name, 1024, TMode::fmCreate);
    S.WriteBuffer(B.data(), 5000);
    // Four pages are full and 904 bytes lie in the fifth, of which 104 remain; the position, 5000
    // before, moves to the new end.
    S.SetSize(4200);
    EXPECT_EQ(S.Position(), 4200);
    S.Seek(100, TSeekOrigin::soBeginning);
    const uint8_t X = 0x55;
    // Modifies the first page at byte 100, which the next call cuts off. Writing the page back
    // whole would make the file longer than 50 bytes again.
    S.WriteBuffer(&X, 1);
    S.SetSize(50);  // the modified page lies partly beyond the new end
  }
  EXPECT_EQ(ReadBinaryFile(Name), Bytes(B.begin(), B.begin() + 50));

  {
    TbfsBufferedFileStream S(Name, 1024, TMode::fmOpenReadWrite);
    S.Seek(0, TSeekOrigin::soEnd);
    S.SetSize(3000);  // grown: the new bytes read as zeros, the old ones stay
    // Bytes 40 to 49 are old content; the other 90 lie in the grown part.
    S.Seek(40, TSeekOrigin::soBeginning);
    Bytes Got(100);
    S.ReadBuffer(Got.data(), 100);
    EXPECT_TRUE(std::equal(Got.begin(), Got.begin() + 10, B.begin() + 40));
    EXPECT_TRUE(std::all_of(Got.begin() + 10, Got.end(), [](uint8_t V) { return V == 0; }));
  }
  EXPECT_EQ(ReadBinaryFile(Name).size(), 3000u);
}

TEST_F(BufferedStreamTest, OpenAndWriteFailuresRaiseTheirTexts) {
  EXPECT_EQ(ErrorText([&] { TbfsBufferedFileStream S(Path("missing"), 1024, TMode::fmOpenRead); }),
            "TbfsBufferedFileStream.Create: cannot open file");
  // The system's open() accepts a directory for reading, so the stream itself has to reject it.
  EXPECT_EQ(ErrorText([&] { TbfsBufferedFileStream S(Dir.Path(), 1024, TMode::fmOpenRead); }),
            "TbfsBufferedFileStream.Create: cannot open file");
  EXPECT_EQ(
      ErrorText([&] { TbfsBufferedFileStream S(Path("no/such/dir"), 1024, TMode::fmCreate); }),
      "TbfsBufferedFileStream.Create: cannot create file");

  // A pipe cannot seek, so the constructor's seek to the end fails.
  int Pipe[2];
  ASSERT_EQ(::pipe(Pipe), 0);
  EXPECT_EQ(ErrorText([&] { TbhsBufferedHandleStream S(Pipe[0], 1024); }),
            "TbhsBufferedHandleStream.Create: seek EOF failed");
  ::close(Pipe[0]);
  ::close(Pipe[1]);

  // Writes to a read-only file fail when the page goes to the file, and Commit says so.
  const std::string Name = Path("readonly");
  WriteBinaryFile(Name, Pattern(10, 0));
  TbfsBufferedFileStream S(Name, 1024, TMode::fmOpenRead);
  const uint8_t X = 1;
  S.WriteBuffer(&X, 1);
  EXPECT_EQ(ErrorText([&] { S.Commit(); }),
            "TbhsBufferedHandleStream.bhsWriteBuffer: write failed");
}

TEST_F(BufferedStreamTest, FileNameIsExpanded) {
  const std::string Name = Path("named");
  WriteBinaryFile(Name, {});
  // The folder must exist, or the system could not resolve "sub/.." in the unexpanded path.
  fs::create_directory(Dir / "sub");
  TbfsBufferedFileStream S(Path("sub/../named"), 1024, TMode::fmOpenRead);
  EXPECT_EQ(S.FileName(), Name);
}

}  // namespace
}  // namespace telvo
