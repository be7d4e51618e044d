#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
    Error = "Cannot read the size of \"" + FileName + "\": " + std::strerror(errno);
    ::close(Fd);
    return nullptr;
  }
  std::unique_ptr<TMappedFile> Result(new TMappedFile());
  Result->FFileName = FileName;
  Result->FSize = static_cast<std::size_t>(St.st_size);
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
  return Result;
}

TMappedFile::~TMappedFile() {
  if (FData != nullptr) ::munmap(const_cast<uint8_t*>(FData), FSize);
}

}  // namespace telvo
