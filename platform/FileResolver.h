#pragma once
// File names without regard to letter case, as the program's rooms, libraries and data files were
// always named: every look-up of an existing file goes through ResolveFileName, so "ROOM.PAR" finds
// "Room.par". Input paths may use "\" as well as "/" between folders.

#include <string>

namespace telvo::platform {

// Path with every "\" turned into "/".
std::string NormalizeSeparators(const std::string& Path);

// The existing path whose components equal those of Path ignoring case; a component that exists
// with the exact spelling is preferred. When no existing path matches, Path is returned with its
// separators normalised and otherwise unchanged.
std::string ResolveFileName(const std::string& Path);

// Like ResolveFileName, for a file about to be written: the existing file when there is one (any
// spelling), else the resolved folder followed by the name as given.
std::string ResolveFileNameForWriting(const std::string& Path);

// True when Path (ignoring case) names an existing file (anything that is not a folder).
bool FileExistsCI(const std::string& Path);
// True when Path (ignoring case) names an existing folder.
bool DirectoryExistsCI(const std::string& Path);

}  // namespace telvo::platform
