#pragma once
// The measured room-acoustic parameters of a room folder (measured.json): per source-receiver
// pair ("<source> <listener>") and parameter ("edt", "t20", "c80", "d50", ...) one value per
// octave band of "bands_hz"; a band the analysis could not give is null. Read by a small JSON
// reader of our own that takes objects, arrays, numbers, strings, true, false and null.

#include <map>
#include <string>
#include <vector>

namespace telvo::accuracy {

struct TJsonValue {
  enum TKind { Null, Bool, Number, String, Array, Object } Kind = Null;
  double NumberValue = 0;
  bool BoolValue = false;
  std::string StringValue;
  std::vector<TJsonValue> Elements;
  std::vector<std::pair<std::string, TJsonValue>> Members;  // in file order

  const TJsonValue* Find(const std::string& Key) const;
};
// False with Error naming the offset of the fault; nothing may follow the value but blanks.
bool ParseJson(const std::string& Text, TJsonValue& Root, std::string& Error);

struct TMeasuredData {
  std::vector<double> BandsHz;
  // Pair -> parameter -> values per band (NaN where the file has null).
  std::map<std::string, std::map<std::string, std::vector<double>>> Pairs;
};
bool ReadMeasuredData(const std::string& FileName, TMeasuredData& Data, std::string& Error);

}  // namespace telvo::accuracy
