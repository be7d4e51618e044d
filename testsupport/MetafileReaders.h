#pragma once
// Metafiles read back by readers made by others: Debian's emf2svg-conv turns an .emf file, libwmf's
// wmf2svg a .wmf file into SVG, whose text the tests search for the drawn elements.

#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <fstream>
#include <iterator>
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

// The description an .emf file keeps in its header (the program's name and the picture's name,
// each closed by a zero, here joined by a blank), as UTF-8; empty when there is none.
inline std::string EmfDescription(const std::string& File) {
  std::ifstream In(File, std::ios::binary);
  const std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  const auto U32 = [&](std::size_t At) {
    uint32_t V = 0;
    for (int i = 3; i >= 0; --i) V = (V << 8) | static_cast<uint8_t>(Bytes[At + static_cast<std::size_t>(i)]);
    return V;
  };
  if (Bytes.size() < 68) return {};
  const std::size_t Count = U32(60), Offset = U32(64);
  if (Offset + 2 * Count > Bytes.size()) return {};
  std::string Text;
  for (std::size_t i = 0; i < Count; ++i) {
    const unsigned C = static_cast<uint8_t>(Bytes[Offset + 2 * i]) |
                       static_cast<unsigned>(static_cast<uint8_t>(Bytes[Offset + 2 * i + 1])) << 8;
    if (C == 0) {
      Text += ' ';
    } else if (C < 0x80) {
      Text += static_cast<char>(C);
    } else if (C < 0x800) {
      Text += static_cast<char>(0xC0 | (C >> 6));
      Text += static_cast<char>(0x80 | (C & 0x3F));
    } else {
      Text += static_cast<char>(0xE0 | (C >> 12));
      Text += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
      Text += static_cast<char>(0x80 | (C & 0x3F));
    }
  }
  return Text;
}

}  // namespace telvo::testing
