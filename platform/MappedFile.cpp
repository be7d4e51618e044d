/*
 * Maps a whole file for reading and unmaps it in the destructor. Open returns an object only when
 * every step has worked, and Release hands pages back to the system while the mapping stays in
 * place.
 */
#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace telvo {

std::unique_ptr<TMappedFile> TMappedFile::Open(const std::string& FileName, std::string& Error) {
  const int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) {
    Error = "Cannot open \"" + FileName + "\": " + std::strerror(errno);
    return nullptr;
  }
  struct stat St {};
  if (::fstat(Fd, &St) != 0) {
    // The text is built before close, which may change errno.
    Error = "Cannot read the size of \"" + FileName + "\": " + std::strerror(errno);
    ::close(Fd);
    return nullptr;
  }
  std::unique_ptr<TMappedFile> Result(new TMappedFile());
  Result->FFileName = FileName;
  Result->FSize = static_cast<std::size_t>(St.st_size);
  // mmap refuses a length of 0, so an empty file keeps a null FData, which Release and the
  // destructor check.
  if (Result->FSize > 0) {
    void* P = ::mmap(nullptr, Result->FSize, PROT_READ, MAP_PRIVATE, Fd, 0);
    if (P == MAP_FAILED) {
      Error = "Cannot map \"" + FileName + "\": " + std::strerror(errno);
      ::close(Fd);
      return nullptr;
    }
    ::madvise(P, Result->FSize, MADV_WILLNEED);
    Result->FData = static_cast<const uint8_t*>(P);
  }
  ::close(Fd);
  // The mapping stays valid after its descriptor is closed.
  return Result;
}

void TMappedFile::Release(std::size_t From, std::size_t To) const {
  if (FData == nullptr) return;
  To = std::min(To, FSize);
  const auto Page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // The mapping starts on a page; a partial page is given back only at the file's end.
  const std::size_t Begin = (From + Page - 1) / Page * Page;
  // With pages of 4096, bytes 100 to 9000 of a 20000-byte file release only 4096 to 8192.
  const std::size_t End = To == FSize ? To : To / Page * Page;
  if (End > Begin) ::madvise(const_cast<uint8_t*>(FData) + Begin, End - Begin, MADV_DONTNEED);
}

TMappedFile::~TMappedFile() {
  if (FData != nullptr) ::munmap(const_cast<uint8_t*>(FData), FSize);
}

}  // namespace telvo
