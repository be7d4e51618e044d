// Writes the measured seminar room CR2 of the BRAS benchmark as a Telvo room.
//
// Usage: convert_bras_room <output folder> [<room name> [<data folder>]]
// The room name defaults to BRAS_CR2, the data folder to bench/bras/data of the source tree.

#include <cstdio>
#include <string>

#include "bench/bras/BrasRoom.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "Usage: convert_bras_room <output folder> [<room name> [<data folder>]]\n");
    return 2;
  }
  const std::string Room = argc > 2 ? argv[2] : "BRAS_CR2";
  const std::string Data = argc > 3 ? argv[3] : telvo::bras::DefaultDataFolder();
  std::string Error;
  if (!telvo::bras::ConvertBrasRoom(Data, argv[1], Room, Error)) {
    std::fprintf(stderr, "convert_bras_room: %s\n", Error.c_str());
    return 1;
  }
  std::printf("%s/%s.Par\n", argv[1], Room.c_str());
  return 0;
}
