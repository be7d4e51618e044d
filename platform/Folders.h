#pragma once
// The program's folders on this system: the per-user data folder that holds the set-up and the
// option files, the folder of the running program and of the data shipped with it, the install
// folder that the environment can override, the user's own Telvo folder, and the user's home and
// documents folders.
//
// Shipped data (the material library, the directivity files, the example rooms, the documents)
// stays where it is installed and is only ever read. Everything a user makes or changes lives
// below UserFolder(), ~/Documents/Telvo/ (in the XDG documents folder), where the set-up's
// default folders are: rooms/ (with a copy of the example rooms in rooms/Examples/), Materials/,
// DirFiles/, Measurements/, WaveSignals/ and HeadAndPhones/EE/. Visible folders, so that a user
// finds them in any file dialog.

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

// The install folder, where the shipped files are read: the folder named by the environment
// variable TELVO_HOME when it is set and not empty (a relative one taken against the current
// folder at program start), else ProgramDataFolder(). With a trailing "/"; not created here, and
// never written: an installed program cannot write there.
std::string InstallFolder();

// The user's own Telvo folder, the base of the set-up's default folders: DocumentsFolder() +
// "/Telvo/". With a trailing "/"; not created here.
std::string UserFolder();

// The user's home folder ($HOME, else the password database), without a trailing "/".
std::string HomeFolder();

// The user's documents folder (the XDG documents folder, normally ~/Documents), without a
// trailing "/". Not created here.
std::string DocumentsFolder();

// True when Folder is an existing folder in which this user can make files. Tried with a file
// made and erased at once: permission bits alone do not tell (read-only mounts, and root, whom
// the bits do not stop).
bool FolderIsWritable(const std::string& Folder);

}  // namespace telvo::platform
