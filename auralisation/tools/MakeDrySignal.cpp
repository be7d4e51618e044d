// Writes the dry signal that ships with the program into the folder given as the argument.
// The build runs it to stage the signal beside the programs; it is installed with the data.

#include <cstdio>
#include <string>

#include "auralisation/DrySignal.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string Why =
      telvo::WriteDrySignal(std::string(argv[1]) + "/" + telvo::DrySignalFileName);
  if (!Why.empty()) {
    std::fprintf(stderr, "%s\n", Why.c_str());
    return 1;
  }
  return 0;
}
