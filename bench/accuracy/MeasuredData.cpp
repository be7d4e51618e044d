/*
 * Parses a JSON file of measured values into per-pair, per-parameter rows and refuses it at the
 * first malformed entry, so that after success each row has exactly one value per band.
 */
#include "bench/accuracy/MeasuredData.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace telvo::accuracy {

namespace {

using nlohmann::json;

bool DataOf(const json& Root, TMeasuredData& Data, std::string& Error) {
  const auto Bands = Root.find("bands_hz");
  const auto Pairs = Root.find("pairs");
  // On a root that is no object, find gives end(), so the lookups above are harmless before this
  // test.
  if (!Root.is_object() || Bands == Root.end() || !Bands->is_array() || Pairs == Root.end() ||
      !Pairs->is_object()) {
    Error = "\"bands_hz\" or \"pairs\" missing";
    return false;
  }
  for (const json& B : *Bands) {
    if (!B.is_number() || !std::isfinite(B.get<double>())) {
      Error = "a band of \"bands_hz\" is no number";
      return false;
    }
    Data.BandsHz.push_back(B.get<double>());
  }
  for (const auto& [Pair, Parameters] : Pairs->items()) {
    if (!Parameters.is_object()) {
      Error = fmt::format("the pair {} holds no parameters", Pair);
      return false;
    }
    // Creates the entry at once, so a pair without any array still appears, with an empty map.
    auto& Out = Data.Pairs[Pair];
    for (const auto& [Name, Values] : Parameters.items()) {
      // Entries that are not arrays are skipped without an error.
      if (!Values.is_array()) continue;
      std::vector<double>& Row = Out[Name];
      for (const json& V : Values) {
        if (!V.is_number() && !V.is_null()) {
          Error = fmt::format("{} of {} holds a value that is no number", Name, Pair);
          return false;
        }
        // A null keeps its place as NaN: [1.2, null, 0.9] gives three values, so later ones stay
        // with their bands.
        Row.push_back(V.is_number() ? V.get<double>() : std::numeric_limits<double>::quiet_NaN());
      }
      if (Row.size() != Data.BandsHz.size()) {
        Error = fmt::format("{} of {} has {} values for {} bands", Name, Pair, Row.size(),
                            Data.BandsHz.size());
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool ReadMeasuredData(const std::string& FileName, TMeasuredData& Data, std::string& Error) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) {
    Error = "Cannot open " + FileName;
    return false;
  }
  std::stringstream Buffer;
  Buffer << In.rdbuf();
  // DataOf appends, so old bands must go first; a failure below can leave Data partly filled.
  Data = TMeasuredData{};
  try {
    if (DataOf(json::parse(Buffer.str()), Data, Error)) return true;
  } catch (const json::exception& E) {
    // "[json.exception.parse_error.101] parse error at line L, column C: ..."
    Error = E.what();
  }
  // Reached by a refusal of DataOf and by a JSON exception alike.
  Error = FileName + ": " + Error;
  return false;
}

}  // namespace telvo::accuracy
