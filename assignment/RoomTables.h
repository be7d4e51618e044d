#pragma once
// Room assignment's step that brings old rooms' job results up to date.

#include <cstdint>

namespace telvo {

// Converts the result files of a room saved before file version 11 (StoredVersion: the version
// of its set-up file as read) into the current files; files that could not be converted are
// named in one message.
void ConvertResultFilesToVersion11(int32_t StoredVersion);

}  // namespace telvo
