#pragma once
// How the editor reads and writes its files. A file is read by its byte-order mark (UTF-8,
// UTF-16 either way round) and taken as UTF-8 without one, falling back to Windows-1252 for bytes
// that are no UTF-8, so that nothing is lost. Every file is saved as UTF-16 little-endian text
// with its byte-order mark, which every reader of the program knows; a save that fails leaves
// the old file as it was.

#include <cstdint>
#include <limits>
#include <string>

namespace telvo::notewell {

// The file's text as UTF-8; false, with Error set, when it cannot be read.
bool ReadEditorFile(const std::string& FileName, std::string& Text, std::string& Error);
// Replaces the file by Text (UTF-8) as UTF-16LE; false, with Error set and the old file kept,
// when it cannot be written.
bool WriteEditorFile(const std::string& FileName, const std::string& Text, std::string& Error);

// The file's age (its modification time, comparable between calls); NoFileAge when it does not
// exist.
inline constexpr int64_t NoFileAge = std::numeric_limits<int64_t>::max();
int64_t FileAge(const std::string& FileName);

// The room picture the open dialog previews for a chosen file: the ".Jpg" of the same name when
// a geometry file (".Par" or ".Sur") of that name is there (letter case aside); empty otherwise.
std::string OpenDialogPreviewPicture(const std::string& FileName);

}  // namespace telvo::notewell
