// Writes the text HRTF sets that ship with the program into the folder given as the argument.
// The build runs it to stage the sets beside the programs; they are installed with the data.

#include <cstdio>
#include <string>

#include "auralisation/SphericalHead.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string Why = telvo::WriteDefaultHRTFSets(argv[1]);
  if (!Why.empty()) {
    std::fprintf(stderr, "%s\n", Why.c_str());
    return 1;
  }
  return 0;
}
