#pragma once
// What the tests of room opening share: copies of the example shoebox with a fault halfway, for
// checking that a room that fails leaves nothing behind (engine and windows alike).

#include <string>
#include <utility>
#include <vector>

namespace telvo::testing {

struct TFaultyRoom {
  const char* Name;
  std::string Text;     // the geometry file
  const char* Message;  // what the first message says
};

// Shoebox is the text of the example shoebox.
inline std::vector<TFaultyRoom> FaultyShoeboxes(const std::string& Shoebox) {
  const auto Changed = [&](const std::vector<std::pair<std::string, std::string>>& Edits) {
    std::string Text = Shoebox;
    for (const auto& [Good, Bad] : Edits) Text.replace(Text.find(Good), Good.size(), Bad);
    return Text;
  };
  return {
      {"Undefined", Changed({{"3 7 8 4", "3 7 99 4"}}),
       "Corner number 99 in Surface 4 not defined."},
      // Read in full, but two corners of a surface lie on one point: the surface check fails
      // after the room's view was made.
      {"Coincident", Changed({{"Pt 8 0 W H", "Pt 8 0 W H\nPt 9 L W H"}, {"3 7 8 4", "3 7 9 4"}}),
       "Surface: 4: point 2 and 3 are equal."},
  };
}

}  // namespace telvo::testing
