/*
 * Reads the recent-rooms list and prunes entries whose geometry files are gone; both functions
 * change only the list in memory, and saving it is left to the caller.
 */
#include "shell/RecentFiles.h"

#include "core/ProgramVersion.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"

namespace telvo {

const std::string MruFileName = GetProductRegistryName() + ".mru";

std::string MruFilePath() { return GetCommonDataFolder() + "/" + MruFileName; }

void LoadProgramRecentFiles(TMRUFiles& Files) {
  const std::string FileName = MruFilePath();
  if (platform::FileExistsCI(FileName)) Files.LoadFromFile(FileName);
  const std::string Sur = FileExtOfKind(TFiles::Sur, 0);
  const std::string Par = FileExtOfKind(TFiles::Parametric, 0);
  // Iterates over a copy because Remove changes the list.
  const std::vector<std::string> Entries = Files.Files();
  for (auto It = Entries.rbegin(); It != Entries.rend(); ++It) {
    // A blank entry stays in the list and is not tested as a bare extension.
    if (TrimStr(*It).empty()) continue;
    if (!platform::FileExistsCI(*It + Sur) && !platform::FileExistsCI(*It + Par)) Files.Remove(*It);
  }
}

// Stricter than the pruning at load: a room with only a ".Sur" file survives there but is removed
// here.
bool RemoveRecentRoomsWithoutParFile(TMRUFiles& Files) {
  const std::string Par = FileExtOfKind(TFiles::Parametric, 0);
  bool Removed = false;
  const std::vector<std::string> Entries = Files.Files();
  for (const std::string& Entry : Entries) {
    if (platform::FileExistsCI(Entry + Par)) continue;
    Files.Remove(Entry);
    Removed = true;
  }
  return Removed;
}

}  // namespace telvo
