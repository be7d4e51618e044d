#pragma once
// The file name that a window's picture export proposes when pictures go to files: the set-up is
// switched to files for the command, the save dialog is answered with Cancel, and all is put
// back afterwards.

#include <functional>
#include <string>

#include "core/ui/GraphicsExport.h"
#include "setup/ProgramSetup.h"

namespace telvo::testing {

// The proposal of the first save dialog that Command opens (empty when none opens). As at the
// program's start, no picture has been saved before.
inline std::string ProposedPictureName(const std::function<void()>& Command) {
  const TGraphicsDestination Destination = SetupParameters.GraphicsDestination;
  const std::string Last = LastExchangeFolder;
  SetupParameters.GraphicsDestination = TGraphicsDestination::graphdestFile;
  LastExchangeFolder.clear();
  std::string Proposed;
  const TGraphicsSaveDialog Previous = SetGraphicsSaveDialog([&Proposed](TGraphicsSaveRequest& R) {
    if (Proposed.empty()) Proposed = R.FileName;
    return false;
  });
  Command();
  SetGraphicsSaveDialog(Previous);
  SetupParameters.GraphicsDestination = Destination;
  LastExchangeFolder = Last;
  return Proposed;
}

}  // namespace telvo::testing
