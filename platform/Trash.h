#pragma once
// Deleting with a way back: files go to the user's trash can (the freedesktop trash).

#include <string>

namespace telvo::platform {

// Moves the file or folder to the trash; True when it is there.
bool MoveToTrash(const std::string& FileName);

}  // namespace telvo::platform
