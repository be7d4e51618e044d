/*
 * Reads and writes directivity files as whole byte vectors and takes file extensions apart.
 * Loading resolves the name, checks that it is a regular file of acceptable size and only then
 * allocates and reads. Decoding the bytes is left to the callers.
 */
#include "sources/DirectivityBytes.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/FileHelpers.h"
#include "platform/FileResolver.h"

namespace telvo {

bool LoadDirectivityBytes(const std::string& FileName, std::vector<uint8_t>& Bytes,
                          std::string& Error, int64_t MaxSize) {
  // Cleared first, so that each failing return leaves Bytes empty and no old content can be taken
  // for the file's.
  Bytes.clear();
  const std::string Name = platform::ResolveFileName(FileName);
  std::error_code Ec;
  if (!std::filesystem::is_regular_file(Name, Ec)) {
    Error = "The file " + FileName + " does not exist.";
    return false;
  }
  const auto Size = std::filesystem::file_size(Name, Ec);
  if (Ec) {
    Error = "Cannot read the file " + FileName + ".";
    return false;
  }
  if (static_cast<uint64_t>(MaxSize) < Size) {
    Error = "The file " + FileName + " is too large (" + std::to_string(Size) +
            " bytes) to be a directivity file.";
    return false;
  }
  std::ifstream In(Name, std::ios::binary);
  Bytes.resize(static_cast<size_t>(Size));
  // A read that ends before Size bytes counts as a failure, for instance when the file shrank
  // after its size was taken. An empty file loads successfully with no bytes, so callers must
  // check the size before decoding.
  if (!In || !In.read(reinterpret_cast<char*>(Bytes.data()), static_cast<std::streamsize>(Size))) {
    Bytes.clear();
    Error = "Cannot read the file " + FileName + ".";
    return false;
  }
  return true;
}

bool SaveDirectivityBytes(const std::string& FileName, const std::vector<uint8_t>& Bytes,
                          std::string& Error) {
  return ReplaceFileAtomically(platform::ResolveFileNameForWriting(FileName), Bytes, Error) ==
         TReplaceFileResult::Replaced;
}

std::string UpperExtension(const std::string& FileName) {
  const std::string Name = std::filesystem::path(platform::NormalizeSeparators(FileName))
                               .filename()
                               .string();
  const size_t Dot = Name.rfind('.');
  // A name that only starts with a dot has no extension; "Box.v2.so8" gives ".SO8".
  if (Dot == std::string::npos || Dot == 0) return {};
  std::string Ext = Name.substr(Dot);
  // The character goes through unsigned char because toupper is undefined for negative values.
  std::transform(Ext.begin(), Ext.end(), Ext.begin(),
                 [](unsigned char C) { return static_cast<char>(std::toupper(C)); });
  return Ext;
}

std::string WithExtension(const std::string& FileName, const std::string& NewExt) {
  const std::string Norm = platform::NormalizeSeparators(FileName);
  const size_t Slash = Norm.rfind('/');
  const size_t Dot = Norm.rfind('.');
  // A dot in a folder name must not count: "a.b/Horn" with ".So8" becomes "a.b/Horn.So8", not
  // "a.So8".
  const bool HasExt =
      Dot != std::string::npos && (Slash == std::string::npos || Dot > Slash + 1);
  return (HasExt ? Norm.substr(0, Dot) : Norm) + NewExt;
}

}  // namespace telvo
