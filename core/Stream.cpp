/*
 * Byte streams over memory and over files. The base class builds its helpers on Read, Write and
 * Seek, which both stream classes supply. Those report a short transfer by their count; ReadBuffer
 * and WriteBuffer turn it into an exception, and CopyFrom relies on that to stop.
 */
#include "core/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/Exceptions.h"

namespace telvo {

// Finds the end by seeking there, so the position must be saved first and put back afterwards.
int64_t TStream::Size() {
  const int64_t Pos = Seek(0, TSeekOrigin::soCurrent);
  const int64_t End = Seek(0, TSeekOrigin::soEnd);
  Seek(Pos, TSeekOrigin::soBeginning);
  return End;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

// A Count of 0 means the whole source from its start; any other Count copies from the source's
// current position. 150000 bytes go in pieces of 65536, 65536 and 18928.
int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  std::vector<uint8_t> Chunk(static_cast<size_t>(std::min<int64_t>(Count, 65536)));
  int64_t Left = Count;
  while (Left > 0) {
    const int64_t N = std::min<int64_t>(Left, static_cast<int64_t>(Chunk.size()));
    Source.ReadBuffer(Chunk.data(), N);
    WriteBuffer(Chunk.data(), N);
    Left -= N;
  }
  return Count;
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  const int64_t Left = Size() - FPosition;
  if (Count <= 0 || Left <= 0) return 0;
  const int64_t N = std::min(Count, Left);
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

// Overwrites in place and grows only past the end: 5 bytes written at position 8 of 10 replace two
// and make the size 13.
int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  const int64_t End = FPosition + Count;
  if (End > Size()) FData.resize(static_cast<size_t>(End));
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = End;
  return Count;
}

// A position before the start becomes 0; one past the end is kept, and Read then returns 0.
int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case TSeekOrigin::soBeginning: FPosition = Offset; break;
    case TSeekOrigin::soCurrent: FPosition += Offset; break;
    case TSeekOrigin::soEnd: FPosition = Size() + Offset; break;
  }
  if (FPosition < 0) FPosition = 0;
  return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  FData.resize(static_cast<size_t>(std::max<int64_t>(NewSize, 0)));
  FPosition = std::min(FPosition, Size());
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  // Checked before FData is touched, so the old contents survive a file that cannot be opened.
  if (!In) throw EReadError("Cannot open file \"" + FileName + "\"");
  FData.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
  FPosition = 0;
}

void TMemoryStream::SaveToFile(const std::string& FileName) const {
  TFileStream Out(FileName, TFileStream::fmCreate);
  Out.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

TFileStream::TFileStream(const std::string& FileName, TMode Mode) : FFileName(FileName) {
  int Flags = O_CLOEXEC;
  switch (Mode) {
    case fmOpenRead: Flags |= O_RDONLY; break;
    case fmOpenWrite: Flags |= O_WRONLY; break;
    case fmOpenReadWrite: Flags |= O_RDWR; break;
    case fmCreate: Flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  FHandle = ::open(FileName.c_str(), Flags, 0666);
  if (FHandle < 0) {
    // Taken first, because building the message could change errno.
    const std::string Why = std::strerror(errno);
    if (Mode == fmCreate) throw Exception("Cannot create file \"" + FileName + "\". " + Why);
    throw Exception("Cannot open file \"" + FileName + "\". " + Why);
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

// One read call may deliver less than asked, so it repeats until Count is reached, retrying after
// a signal. End of file and an error both end the loop, and the caller sees only the smaller
// count.
int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  int64_t Done = 0;
  auto* P = static_cast<uint8_t*>(Buffer);
  while (Done < Count) {
    const ssize_t N = ::read(FHandle, P + Done, static_cast<size_t>(Count - Done));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  int64_t Done = 0;
  const auto* P = static_cast<const uint8_t*>(Buffer);
  while (Done < Count) {
    const ssize_t N = ::write(FHandle, P + Done, static_cast<size_t>(Count - Done));
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Done += N;
  }
  return Done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int Whence = SEEK_SET;
  if (Origin == TSeekOrigin::soCurrent) Whence = SEEK_CUR;
  if (Origin == TSeekOrigin::soEnd) Whence = SEEK_END;
  // Unlike the memory stream, nothing is clamped: a refused seek returns -1 and leaves the
  // position where it was.
  return ::lseek(FHandle, Offset, Whence);
}

void TFileStream::SetSize(int64_t NewSize) {
  if (::ftruncate(FHandle, NewSize) != 0) throw EWriteError("Stream write error");
  // ftruncate does not move the file position; left past the new end, the next write would leave a
  // gap of zeros.
  if (Position() > NewSize) Seek(NewSize, TSeekOrigin::soBeginning);
}

}  // namespace telvo
