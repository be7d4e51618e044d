/*
 * Builds the text of a box-shaped room sized to a number of responses, writes it as a geometry
 * file, and names and places the receivers in it. The group number links the functions:
 * StatisticsReceiverDescription appends it as the last word, and StatisticsGroupNumber reads it
 * back from there to number the following set.
 */
#include "measurement/StatisticsRoom.h"

#include <charconv>
#include <filesystem>

#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"

namespace fs = std::filesystem;

namespace telvo {

std::vector<std::string> StatisticsRoomLines(int NResponses) {
  // The far wall lies one metre beyond the last receiver: 5 responses put it at x = 6.
  const std::string X = std::to_string(NResponses + 1);
  return {"Dummy room starting at X=-1",
          "###",
          "BlockBegin Point section",
          ";Floor points",
          "Pt 1 0 2 0",
          "Pt 2 0 -2 0",
          "Pt 3 " + X + " -2 0",
          "Pt 4 " + X + " 2 0",
          ";Ceiling points",
          "Pt 5 0 2 3",
          "Pt 6 0 -2 3",
          "Pt 7 " + X + " -2 3",
          "Pt 8 " + X + " 2 3",
          "BlockEnd Point section",
          "BlockBegin Surface section",
          "Surf 1 Floor",
          "1>4",
          "MSurf 2 4 Floor",
          "2 6 7 3",
          "1 2 6 5",
          "1 5 8 4",
          "8 4 3 7",
          "Surf 6 Ceiling",
          "5>8",
          "BlockEnd Surface section",
          "###"};
}

void WriteStatisticsRoom(const std::string& Base, int NResponses) {
  WriteExportLines(Base + FileExtOfKind(TFiles::Parametric, 0), StatisticsRoomLines(NResponses),
                   std::nullopt);
}

int StatisticsGroupNumber(const std::string& LastDescription) {
  const auto Space = LastDescription.find_last_of(' ');
  // Only the last word counts, so spaces in a file name do no harm: "hall a #Job2" gives 3.
  const std::string Word =
      Space == std::string::npos ? LastDescription : LastDescription.substr(Space + 1);
  if (Word.rfind("#Job", 0) != 0) return 1;
  int N = 0;
  const char* B = Word.data() + 4;
  const char* E = Word.data() + Word.size();
  const auto [P, Ec] = std::from_chars(B, E, N);
  // The digits must fill the rest of the word, so "#Job7a" and a bare "#Job" both restart at 1.
  if (Ec != std::errc() || P != E || B == E) return 1;
  return N + 1;
}

std::string StatisticsReceiverDescription(const std::string& WaveFile, int Group) {
  return fs::path(WaveFile).stem().string() + " #Job" + std::to_string(Group);
}

std::array<double, 3> StatisticsReceiverPosition(int Number) {
  return {static_cast<double>(Number), 0, 1.2};
}

}  // namespace telvo
