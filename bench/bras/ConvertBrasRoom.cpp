// Writes a measured room of the BRAS benchmark as a Telvo room, and says how many degenerate
// faces of its model were left out.
//
// Usage: convert_bras_room <output folder> [<room name> [<room folder>]]
// The room name defaults to BRAS_CR2, the room folder to bench/bras/data/CR2 of the source tree.
// The shipped seminar room is made with: convert_bras_room examples SeminarRoom

#include <cstdio>
#include <string>

#include "bench/bras/BrasRoom.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "Usage: convert_bras_room <output folder> [<room name> [<room folder>]]\n");
    return 2;
  }
  const std::string Room = argc > 2 ? argv[2] : "BRAS_CR2";
  const std::string Folder = argc > 3 ? argv[3] : telvo::bras::DefaultDataFolder() + "/CR2";
  telvo::bras::TBrasConversion Conversion;
  std::string Error;
  if (!telvo::bras::ConvertBrasRoom(Folder, argv[1], Room, Conversion, Error)) {
    std::fprintf(stderr, "convert_bras_room: %s\n", Error.c_str());
    return 1;
  }
  std::printf("%s/%s.Par: %d surfaces, %d degenerate faces left out\n", argv[1], Room.c_str(),
              Conversion.Faces, Conversion.DroppedFaces);
  return 0;
}
