#pragma once
// Metafiles read back by readers made by others: Debian's emf2svg-conv turns an .emf file, libwmf's
// wmf2svg a .wmf file into SVG, whose text the tests search for the drawn elements.

#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "testsupport/TestSupport.h"

namespace telvo::testing {

// The SVG text of the metafile File (chosen by its extension, .emf or .wmf); empty when the
// reader failed.
inline std::string MetafileAsSvg(const std::string& File) {
  const std::string Svg = File + ".svg";
  const bool Enhanced = File.size() > 4 && File.compare(File.size() - 4, 4, ".emf") == 0;
  std::vector<std::string> Args =
      Enhanced ? std::vector<std::string>{"emf2svg-conv", "-i", File, "-o", Svg}
               : std::vector<std::string>{"wmf2svg", "-o", Svg, File};
  std::vector<char*> Argv;
  for (std::string& A : Args) Argv.push_back(A.data());
  Argv.push_back(nullptr);
  pid_t Pid = 0;
  if (posix_spawnp(&Pid, Argv[0], nullptr, nullptr, Argv.data(), environ) != 0) return {};
  int Status = 0;
  if (waitpid(Pid, &Status, 0) != Pid || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) return {};
  return std::filesystem::exists(Svg) ? ReadTextFile(Svg) : std::string();
}

}  // namespace telvo::testing
