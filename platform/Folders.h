#pragma once
// The program's folders on this system: the per-user data folder that holds the set-up and the
// option files, the folder of the running program and of the data shipped with it, the install
// folder that the environment can override, and the user's home and documents folders.

#include <string>

namespace telvo::platform {

// $XDG_DATA_HOME/Telvo, or ~/.local/share/Telvo when XDG_DATA_HOME is unset or not an absolute
// path. Created (with its parents) when missing; errors are ignored. No trailing "/".
std::string CommonAppDataFolder();

// The folder of the running program file, with a trailing "/".
std::string ProgramFolder();

// The folder of the files shipped with the program: <prefix>/share/telvo/ when the program lies
// in <prefix>/bin and that folder exists (an installed program), else ProgramFolder().
// With a trailing "/".
std::string ProgramDataFolder();

// The install folder: the folder named by the environment variable TELVO_HOME when it is set and
// not empty (a relative one taken against the current folder at program start), else
// ProgramDataFolder(). With a trailing "/"; not created here.
std::string InstallFolder();

// The user's home folder ($HOME, else the password database), without a trailing "/".
std::string HomeFolder();

// The user's documents folder (the XDG documents folder, normally ~/Documents), without a
// trailing "/". Not created here.
std::string DocumentsFolder();

}  // namespace telvo::platform
