#pragma once
// The measured room-acoustic parameters of a room folder (measured.json): per source-receiver
// pair ("<source> <listener>") and parameter ("edt", "t20", "c80", "d50", ...) one value per
// octave band of "bands_hz"; a band the analysis could not give is null.

#include <map>
#include <string>
#include <vector>

namespace telvo::accuracy {

struct TMeasuredData {
  std::vector<double> BandsHz;
  // Pair -> parameter -> values per band (NaN where the file has null).
  std::map<std::string, std::map<std::string, std::vector<double>>> Pairs;
};
// False with Error naming the file and the fault (the line and column of a JSON error).
bool ReadMeasuredData(const std::string& FileName, TMeasuredData& Data, std::string& Error);

}  // namespace telvo::accuracy
