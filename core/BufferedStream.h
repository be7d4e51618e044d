#pragma once
// Streams over an operating-system file handle with one page-sized buffer between the many small
// reads and writes of the large binary files (wave files, ray strikes, responses) and the file,
// so that the file is touched once per page.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Stream.h"

namespace telvo {

// A buffered stream on a POSIX file descriptor that the caller keeps open for the stream's life.
class TbhsBufferedHandleStream : public TStream {
 public:
  // aBufSize is rounded up to a multiple of 1024, at least 1024 and at most 32768 bytes.
  TbhsBufferedHandleStream(int aHandle, int64_t aBufSize);
  // Commits; an error on this last write cannot be reported here, so callers that must know
  // call Commit first.
  ~TbhsBufferedHandleStream() override;
  TbhsBufferedHandleStream(const TbhsBufferedHandleStream&) = delete;
  TbhsBufferedHandleStream& operator=(const TbhsBufferedHandleStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  // Cuts or extends the file; the position moves to the new end when it lies beyond it.
  void SetSize(int64_t NewSize) override;
  int64_t Size() override { return bhsSize; }

  // Writes a modified page and flushes the file's system buffers.
  void Commit();

  bool MustFlush() const { return bhsMustFlush; }
  void SetMustFlush(bool Value) { bhsMustFlush = Value; }
  int64_t PageSize() const { return bhsPageSize; }

  // The page size for a requested buffer size.
  static int64_t PageSizeFor(int64_t aBufSize);

 protected:
  // For owners of the handle: it is closed when the stream is destroyed, or when this
  // constructor fails.
  TbhsBufferedHandleStream(int aHandle, int64_t aBufSize, bool aOwnsHandle);

  int bhsHandle = -1;

 private:
  void Init(int64_t aBufSize);

  void bhsReadBuffer();
  void bhsWriteBuffer();
  void bhsNextPage();
  int64_t PageStartOf(int64_t Pos) const { return Pos - Pos % bhsPageSize; }

  std::vector<uint8_t> bhsPage;
  int64_t bhsPageSize = 0;
  int64_t bhsPageStart = 0;
  int64_t bhsPosInPage = 0;
  int64_t bhsByteCount = 0;
  int64_t bhsSize = 0;
  bool bhsDirty = false;
  bool bhsUnflushed = false;  // written since the last flush of the system's buffers
  bool bhsMustFlush = false;
  bool bhsOwnsHandle = false;
};

// A buffered stream on a named file that it opens or creates and closes again.
class TbfsBufferedFileStream : public TbhsBufferedHandleStream {
 public:
  // Open modes. The low bits choose the access; the sharing bits are accepted for callers that
  // pass them and have no effect here. A mode whose high byte is 0xFF creates or empties the file.
  static constexpr uint16_t fmOpenRead = 0x0000;
  static constexpr uint16_t fmOpenWrite = 0x0001;
  static constexpr uint16_t fmOpenReadWrite = 0x0002;
  static constexpr uint16_t fmShareExclusive = 0x0010;
  static constexpr uint16_t fmShareDenyWrite = 0x0020;
  static constexpr uint16_t fmShareDenyNone = 0x0040;
  static constexpr uint16_t fmCreate = 0xFF00;

  TbfsBufferedFileStream(const std::string& aFileName, int64_t aBufSize, uint16_t aOpenMode);

  // The full, expanded file name.
  const std::string& FileName() const { return bfsFileName; }

 private:
  static int OpenHandle(const std::string& aFileName, uint16_t aOpenMode);

  std::string bfsFileName;
};

}  // namespace telvo
