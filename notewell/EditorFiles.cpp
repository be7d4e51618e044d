/*
 * Moves text between the disk and the editor's UTF-8 strings. Reading loads the raw bytes and
 * decodes them in one step; writing encodes the whole text first and only then replaces the file.
 * Both report failure by false plus Error, while the age and picture queries answer with a special
 * value instead. No state is kept between calls.
 */
#include "notewell/EditorFiles.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/FileHelpers.h"
#include "platform/FileResolver.h"
#include "platform/TextCodec.h"

namespace telvo::notewell {

bool ReadEditorFile(const std::string& FileName, std::string& Text, std::string& Error) {
  std::error_code Ec;
  if (!std::filesystem::is_regular_file(FileName, Ec)) {
    Error = "Cannot open file \"" + FileName + "\"";
    return false;
  }
  std::ifstream In(FileName, std::ios::binary);
  std::string Bytes{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  // A failed open leaves the stream failed without end of file; an empty file leaves it good and
  // is read as empty text.
  if (!In && !In.eof()) {
    Error = "Cannot read file \"" + FileName + "\"";
    return false;
  }
  Text = platform::TextFileBytesToUtf8(Bytes);
  return true;
}

bool WriteEditorFile(const std::string& FileName, const std::string& Text, std::string& Error) {
  const std::u16string Units = platform::Utf8ToUtf16(Text);
  std::string Bytes = "\xFF\xFE";
  Bytes.reserve(2 + 2 * Units.size());
  for (const char16_t U : Units) {
    // Low byte first: the text "A" is saved as FF FE 41 00.
    Bytes.push_back(static_cast<char>(U & 0xFF));
    Bytes.push_back(static_cast<char>(U >> 8));
  }
  return ReplaceFileAtomically(FileName, Bytes, Error) == TReplaceFileResult::Replaced;
}

int64_t FileAge(const std::string& FileName) {
  std::error_code Ec;
  const auto Time = std::filesystem::last_write_time(FileName, Ec);
  // Every error gives NoFileAge, not only a missing file.
  if (Ec) return NoFileAge;
  return static_cast<int64_t>(Time.time_since_epoch().count());
}

std::string OpenDialogPreviewPicture(const std::string& FileName) {
  if (FileName.empty()) return {};
  const std::string Base = std::filesystem::path(FileName).replace_extension().string();
  if (!platform::FileExistsCI(Base + ".Par") && !platform::FileExistsCI(Base + ".Sur")) return {};
  if (!platform::FileExistsCI(Base + ".Jpg")) return {};
  return platform::ResolveFileName(Base + ".Jpg");
}

}  // namespace telvo::notewell
