#pragma once
// What room assignment still needs from subsystems that are not built.

#include <cstdint>

namespace telvo {

// Not yet: ConvertResultFilesToVersion11 of the jobs subsystem (old result files of jobs
// 1..1000 are not converted).
void ConvertResultFilesToVersion11(int32_t StoredVersion);

}  // namespace telvo
