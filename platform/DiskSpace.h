#pragma once
// Size questions about the file system that holds a path.

#include <cstdint>
#include <string>

namespace telvo::platform {

// Free bytes available to this user and total bytes of the file system holding Path (or its
// nearest existing parent folder). False, with both 0, when nothing could be asked.
bool GetFileSystemSpace(const std::string& Path, int64_t& FreeBytes, int64_t& TotalBytes);

// The allocation unit (fundamental block size) of the file system holding Path (or its nearest
// existing parent folder); 0 when it could not be asked.
int64_t GetFileSystemBlockSize(const std::string& Path);

}  // namespace telvo::platform
