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

// The description an enhanced metafile keeps in its header (UTF-16 characters below 128 only; the
// zeros between its two parts become blanks); empty when File is no such metafile.
inline std::string MetafileDescription(const std::string& File) {
  const std::vector<uint8_t> B = ReadBinaryFile(File);
  auto Get32 = [&B](size_t At) {
    return At + 4 <= B.size() ? static_cast<uint32_t>(B[At]) | (static_cast<uint32_t>(B[At + 1]) << 8) |
                                    (static_cast<uint32_t>(B[At + 2]) << 16) |
                                    (static_cast<uint32_t>(B[At + 3]) << 24)
                              : 0u;
  };
  if (B.size() < 88 || Get32(0) != 1 || Get32(40) != 0x464D4520) return {};
  const uint32_t Count = Get32(60), Offset = Get32(64);
  std::string Text;
  for (uint32_t i = 0; i < Count && Offset + 2 * i + 1 < B.size(); ++i) {
    const unsigned C = B[Offset + 2 * i] | (B[Offset + 2 * i + 1] << 8);
    Text.push_back(C == 0 ? ' ' : (C < 128 ? static_cast<char>(C) : '?'));
  }
  return Text;
}

}  // namespace telvo::testing
