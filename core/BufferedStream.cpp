/*
 * Gives a file descriptor a single write-back page, so that small reads and writes mostly become
 * memory copies. The logical position is bhsPageStart + bhsPosInPage, and Read, Write and Seek
 * keep it independent of the descriptor's own offset. A bhsByteCount of 0 marks the page as not
 * loaded, and loading waits until data is needed. A modified page must reach the file before the
 * stream moves to another page, and bhsSize already counts bytes that are still only in the page.
 * The file variant adds opening by name and owns its handle.
 */
#include "core/BufferedStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include "core/Exceptions.h"

namespace telvo {

namespace {

constexpr int64_t kPageUnit = 1024;
constexpr int64_t kMaxPageSize = 32768;

[[noreturn]] void Fail(const char* Text) { throw Exception(Text); }

// Each page transfer seeks to an absolute place first, so the offset left behind by earlier calls
// does not matter.
bool SeekHandle(int Handle, int64_t Pos) {
  return ::lseek(Handle, static_cast<off_t>(Pos), SEEK_SET) == static_cast<off_t>(Pos);
}

// Flushing fails harmlessly on handles that cannot be synchronised (pipes, some special
// files); only a real loss of written data is an error.
bool FlushHandle(int Handle) {
  if (::fsync(Handle) == 0) return true;
  return errno != EIO && errno != ENOSPC && errno != EDQUOT;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TbhsBufferedHandleStream

int64_t TbhsBufferedHandleStream::PageSizeFor(int64_t aBufSize) {
  // Testing the upper limit first also keeps the rounding below from overflowing. A request for
  // 1500 gives (1500 + 1023) / 1024 = 2 units, or 2048 bytes.
  if (aBufSize >= kMaxPageSize) return kMaxPageSize;
  if (aBufSize < 1) return kPageUnit;
  return (aBufSize + kPageUnit - 1) / kPageUnit * kPageUnit;
}

TbhsBufferedHandleStream::TbhsBufferedHandleStream(int aHandle, int64_t aBufSize)
    : bhsHandle(aHandle) {
  Init(aBufSize);
}

TbhsBufferedHandleStream::TbhsBufferedHandleStream(int aHandle, int64_t aBufSize, bool aOwnsHandle)
    : bhsHandle(aHandle), bhsOwnsHandle(aOwnsHandle) {
  // The destructor does not run for an object whose constructor throws, so an owned handle has to
  // be closed here.
  try {
    Init(aBufSize);
  } catch (...) {
    if (bhsOwnsHandle && bhsHandle >= 0) ::close(bhsHandle);
    throw;
  }
}

void TbhsBufferedHandleStream::Init(int64_t aBufSize) {
  bhsPageSize = PageSizeFor(aBufSize);
  bhsPage.assign(static_cast<size_t>(bhsPageSize), 0);
  // Seeking to the end yields the size and rejects handles that cannot seek. The stream's own
  // position still starts at 0.
  const off_t End = ::lseek(bhsHandle, 0, SEEK_END);
  if (End < 0) Fail("TbhsBufferedHandleStream.Create: seek EOF failed");
  bhsSize = End;
}

TbhsBufferedHandleStream::~TbhsBufferedHandleStream() {
  // An exception leaving a destructor would end the program, so it is swallowed here and the
  // handle is still closed.
  try {
    Commit();
  } catch (...) {
    // A destructor cannot report; Commit beforehand when the outcome matters.
  }
  if (bhsOwnsHandle && bhsHandle >= 0) ::close(bhsHandle);
}

void TbhsBufferedHandleStream::bhsReadBuffer() {
  if (!SeekHandle(bhsHandle, bhsPageStart))
    Fail("TbhsBufferedHandleStream.bhsReadBuffer: seek failed");
  int64_t Got = 0;
  // read may deliver less than asked, so the loop runs until the page is full or the file ends.
  // With 1024-byte pages, the third page of a 2500-byte file stops at 452 bytes.
  while (Got < bhsPageSize) {
    const ssize_t N =
        ::read(bhsHandle, bhsPage.data() + Got, static_cast<size_t>(bhsPageSize - Got));
    if (N < 0 && errno == EINTR) continue;
    if (N < 0) Fail("TbhsBufferedHandleStream.bhsReadBuffer: read failed");
    if (N == 0) break;
    Got += N;
  }
  // Callers load a page only when it starts before bhsSize, so getting no bytes at all is an
  // error. bhsByteCount is then still 0 and the page counts as not loaded.
  if (Got == 0) Fail("TbhsBufferedHandleStream.bhsReadBuffer: read failed");
  bhsByteCount = Got;
}

void TbhsBufferedHandleStream::bhsWriteBuffer() {
  if (!SeekHandle(bhsHandle, bhsPageStart))
    Fail("TbhsBufferedHandleStream.bhsWriteBuffer: seek failed");
  int64_t Put = 0;
  // Only the valid bytes are written, so a short last page does not pad the file to a page
  // boundary.
  while (Put < bhsByteCount) {
    const ssize_t N =
        ::write(bhsHandle, bhsPage.data() + Put, static_cast<size_t>(bhsByteCount - Put));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) Fail("TbhsBufferedHandleStream.bhsWriteBuffer: write failed");
    Put += N;
  }
  // Reached only after the whole page was written; a failure above leaves the page marked as
  // modified.
  bhsDirty = false;
  bhsUnflushed = true;
  if (bhsMustFlush) {
    if (!FlushHandle(bhsHandle)) Fail("TbhsBufferedHandleStream.bhsWriteBuffer: write failed");
    bhsUnflushed = false;
  }
}

void TbhsBufferedHandleStream::bhsNextPage() {
  // The caller must have written a modified page already, because its bytes are given up here.
  bhsPageStart += bhsPageSize;
  bhsPosInPage = 0;
  bhsByteCount = 0;
}

void TbhsBufferedHandleStream::Commit() {
  if (bhsDirty) bhsWriteBuffer();
  // Tested apart from bhsDirty, since earlier page changes or SetSize may have altered the file
  // while the current page is unmodified.
  if (bhsUnflushed) {
    if (!FlushHandle(bhsHandle)) Fail("TbhsBufferedHandleStream.bhsWriteBuffer: write failed");
    bhsUnflushed = false;
  }
}

int64_t TbhsBufferedHandleStream::Read(void* Buffer, int64_t Count) {
  // Limiting Count to what is left makes a read at the end return 0 and one across the end return
  // a short count.
  const int64_t Left = bhsSize - (bhsPageStart + bhsPosInPage);
  Count = std::min(Count, Left);
  if (Count <= 0) return 0;
  auto* Out = static_cast<uint8_t*>(Buffer);
  int64_t Done = 0;
  while (Done < Count) {
    if (bhsByteCount == 0) bhsReadBuffer();
    const int64_t Avail = bhsByteCount - bhsPosInPage;
    // Only a file cut behind the stream's back ends before bhsSize.
    if (Avail <= 0) break;
    const int64_t N = std::min(Avail, Count - Done);
    std::memcpy(Out + Done, bhsPage.data() + bhsPosInPage, static_cast<size_t>(N));
    Done += N;
    bhsPosInPage += N;
    // Moving on at once keeps bhsPosInPage below bhsPageSize between calls. With 1024-byte pages,
    // reading 100 bytes from position 1000 copies 24, steps to the page at 1024 and copies 76
    // there.
    if (bhsPosInPage == bhsPageSize) {
      if (bhsDirty) bhsWriteBuffer();
      bhsNextPage();
    }
  }
  return Done;
}

int64_t TbhsBufferedHandleStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  const auto* In = static_cast<const uint8_t*>(Buffer);
  int64_t Done = 0;
  while (Done < Count) {
    // A page that the file already holds is loaded first, so that a partly overwritten page
    // keeps the file's other bytes.
    if (bhsByteCount == 0 && bhsPageStart < bhsSize) bhsReadBuffer();
    const int64_t N = std::min(bhsPageSize - bhsPosInPage, Count - Done);
    std::memcpy(bhsPage.data() + bhsPosInPage, In + Done, static_cast<size_t>(N));
    bhsDirty = true;
    Done += N;
    bhsPosInPage += N;
    // Overwriting the middle of a loaded page must not shorten its valid part, so the count only
    // grows.
    bhsByteCount = std::max(bhsByteCount, bhsPosInPage);
    bhsSize = std::max(bhsSize, bhsPageStart + bhsByteCount);
    if (bhsPosInPage == bhsPageSize) {
      bhsWriteBuffer();
      bhsNextPage();
    }
  }
  // Failures throw, so a normal return means that all bytes were accepted, though the last ones
  // may still be only in the page.
  return Count;
}

int64_t TbhsBufferedHandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t Base = 0;
  switch (Origin) {
    case TSeekOrigin::soBeginning: Base = 0; break;
    case TSeekOrigin::soCurrent: Base = bhsPageStart + bhsPosInPage; break;
    case TSeekOrigin::soEnd: Base = bhsSize; break;
    default: Fail("TbhsBufferedHandleStream.Seek: invalid origin");
  }
  int64_t NewPos = 0;
  // The end itself is a valid position, but nothing beyond it is, so a later write cannot leave a
  // gap. A refused seek changes nothing.
  if (__builtin_add_overflow(Base, Offset, &NewPos) || NewPos < 0 || NewPos > bhsSize)
    Fail("TbhsBufferedHandleStream.Seek: invalid new position");
  const int64_t NewStart = PageStartOf(NewPos);
  if (NewStart != bhsPageStart) {
    // This has to come before bhsPageStart changes, since bhsWriteBuffer writes to that place. A
    // seek within the same page keeps the buffer as it is.
    if (bhsDirty) bhsWriteBuffer();
    bhsPageStart = NewStart;
    bhsByteCount = 0;
  }
  bhsPosInPage = NewPos - bhsPageStart;
  return NewPos;
}

void TbhsBufferedHandleStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) Fail("BUFFSTRM.FileTruncate: set end of file failed");
  // The page goes to the file before the cut and is dropped after it, so that no later write of
  // it can carry the file past its new end, and a grown file is read from the file again.
  if (bhsDirty) bhsWriteBuffer();
  if (!SeekHandle(bhsHandle, NewSize)) Fail("BUFFSTRM.FileTruncate: seek failed");
  if (::ftruncate(bhsHandle, static_cast<off_t>(NewSize)) != 0)
    Fail("BUFFSTRM.FileTruncate: set end of file failed");
  // The new length also has to be flushed, even if nothing more is written before the next Commit.
  bhsUnflushed = true;
  bhsSize = NewSize;
  // Cutting a file to 3000 bytes with the position at 5000 and 1024-byte pages gives page start
  // 2048 and offset 952.
  const int64_t Pos = std::min(bhsPageStart + bhsPosInPage, NewSize);
  bhsPageStart = PageStartOf(Pos);
  bhsPosInPage = Pos - bhsPageStart;
  bhsByteCount = 0;
}

// ---------------------------------------------------------------------------------------------
// TbfsBufferedFileStream

int TbfsBufferedFileStream::OpenHandle(const std::string& aFileName, uint16_t aOpenMode) {
  // Tested before the access bits, because the low bits of fmCreate are 0 and would pass for
  // fmOpenRead.
  if ((aOpenMode & fmCreate) == fmCreate) {
    const int Handle = ::open(aFileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (Handle < 0) Fail("TbfsBufferedFileStream.Create: cannot create file");
    return Handle;
  }
  int Handle = -1;
  switch (aOpenMode & 0x3) {
    case fmOpenRead: Handle = ::open(aFileName.c_str(), O_RDONLY | O_CLOEXEC); break;
    case fmOpenWrite:
      // A partly overwritten page is read first, so write access reads too where it may.
      Handle = ::open(aFileName.c_str(), O_RDWR | O_CLOEXEC);
      // On a write-only handle bhsReadBuffer throws, so only writes to pages that need no loading
      // succeed.
      if (Handle < 0 && errno == EACCES) Handle = ::open(aFileName.c_str(), O_WRONLY | O_CLOEXEC);
      break;
    case fmOpenReadWrite: Handle = ::open(aFileName.c_str(), O_RDWR | O_CLOEXEC); break;
    // Access value 3 matches no mode; Handle stays -1 and the check below throws.
    default: break;
  }
  if (Handle < 0) Fail("TbfsBufferedFileStream.Create: cannot open file");
  struct stat St {};
  // Opening a directory for reading succeeds on POSIX systems, so it has to be ruled out here. No
  // stream owns the handle yet, hence the explicit close.
  if (::fstat(Handle, &St) != 0 || S_ISDIR(St.st_mode)) {
    ::close(Handle);
    Fail("TbfsBufferedFileStream.Create: cannot open file");
  }
  return Handle;
}

TbfsBufferedFileStream::TbfsBufferedFileStream(const std::string& aFileName, int64_t aBufSize,
                                               uint16_t aOpenMode)
    : TbhsBufferedHandleStream(OpenHandle(aFileName, aOpenMode), aBufSize, true) {
  std::error_code Ec;
  // The name is made absolute now, so a later change of the working directory does not affect it.
  // If that fails, the name is kept as given.
  const std::filesystem::path Full = std::filesystem::absolute(aFileName, Ec);
  bfsFileName = Ec ? aFileName : Full.lexically_normal().string();
}

}  // namespace telvo
