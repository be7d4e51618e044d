#pragma once
// The layout check of a PLY file before the mesh library reads it: the library sizes its arrays
// by the header's element counts and by every list count of the body, so a few damaged bytes
// could ask for gigabytes or keep it looping for minutes. The check walks the file as the header
// describes it and refuses counts that the file's bytes cannot hold.

#include <string>
#include <string_view>

namespace telvo::cadreader {

// Empty when Bytes (a whole PLY file) are laid out as its header says, in a form that the check
// reads as the mesh library does; otherwise what is wrong, for the user.
std::string PlyLayoutProblem(std::string_view Bytes);

}  // namespace telvo::cadreader
