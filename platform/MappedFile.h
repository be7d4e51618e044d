#pragma once
// A file mapped read-only into memory: any number of threads may read its bytes at once. The
// mapping lives as long as the object; an empty file maps to no bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace telvo {

class TMappedFile {
 public:
  // Maps FileName. Null, with Error saying why, when it cannot be opened or mapped.
  static std::unique_ptr<TMappedFile> Open(const std::string& FileName, std::string& Error);
  ~TMappedFile();
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  const uint8_t* Data() const { return FData; }
  std::size_t Size() const { return FSize; }
  const std::string& FileName() const { return FFileName; }
  // Gives back the memory that the whole pages within bytes From .. To hold: they stay readable
  // and are read from the file again when next touched, so a large file read once from end to
  // end need not stay resident.
  void Release(std::size_t From, std::size_t To) const;

 private:
  TMappedFile() = default;
  const uint8_t* FData = nullptr;
  std::size_t FSize = 0;
  std::string FFileName;
};

}  // namespace telvo
