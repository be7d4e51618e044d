#include "bench/accuracy/MeasuredData.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include <fmt/format.h>

namespace telvo::accuracy {

namespace {

class TJsonReader {
 public:
  explicit TJsonReader(const std::string& Text) : FText(Text) {}

  bool ReadDocument(TJsonValue& Root, std::string& Error) {
    if (!ReadValue(Root, 0)) {
      Error = FError;
      return false;
    }
    SkipBlanks();
    if (FPos != FText.size()) {
      Error = fmt::format("unexpected text at offset {}", FPos);
      return false;
    }
    return true;
  }

 private:
  // Deep enough for any data file, shallow enough that a hostile file cannot exhaust the stack.
  static constexpr int MaxDepth = 64;

  bool Fail(const char* What) {
    FError = fmt::format("{} at offset {}", What, FPos);
    return false;
  }
  void SkipBlanks() {
    while (FPos < FText.size() && (FText[FPos] == ' ' || FText[FPos] == '\t' ||
                                   FText[FPos] == '\n' || FText[FPos] == '\r'))
      ++FPos;
  }
  bool Literal(const char* Word) {
    const std::string_view W(Word);
    if (FText.compare(FPos, W.size(), W) != 0) return Fail("unknown word");
    FPos += W.size();
    return true;
  }

  bool ReadString(std::string& Out) {
    ++FPos;  // the opening quote
    while (FPos < FText.size() && FText[FPos] != '"') {
      char C = FText[FPos++];
      if (C == '\\') {
        if (FPos >= FText.size()) break;
        const char E = FText[FPos++];
        switch (E) {
          case 'n':
            C = '\n';
            break;
          case 't':
            C = '\t';
            break;
          case 'r':
            C = '\r';
            break;
          case 'b':
            C = '\b';
            break;
          case 'f':
            C = '\f';
            break;
          case 'u':
            // Names and numbers are what we read; an escaped code point is kept as "?".
            if (FPos + 4 > FText.size()) return Fail("a broken \\u escape");
            FPos += 4;
            C = '?';
            break;
          default:
            C = E;
        }
      }
      Out += C;
    }
    if (FPos >= FText.size()) return Fail("an unterminated string");
    ++FPos;
    return true;
  }

  bool ReadValue(TJsonValue& V, int Depth) {
    if (Depth > MaxDepth) return Fail("nesting too deep");
    SkipBlanks();
    if (FPos >= FText.size()) return Fail("a value missing");
    const char C = FText[FPos];
    if (C == '{') {
      V.Kind = TJsonValue::Object;
      ++FPos;
      SkipBlanks();
      if (FPos < FText.size() && FText[FPos] == '}') return ++FPos, true;
      for (;;) {
        SkipBlanks();
        if (FPos >= FText.size() || FText[FPos] != '"') return Fail("a member name missing");
        std::pair<std::string, TJsonValue> M;
        if (!ReadString(M.first)) return false;
        SkipBlanks();
        if (FPos >= FText.size() || FText[FPos] != ':') return Fail("':' missing");
        ++FPos;
        if (!ReadValue(M.second, Depth + 1)) return false;
        V.Members.push_back(std::move(M));
        SkipBlanks();
        if (FPos < FText.size() && FText[FPos] == ',') {
          ++FPos;
          continue;
        }
        if (FPos < FText.size() && FText[FPos] == '}') return ++FPos, true;
        return Fail("',' or '}' missing");
      }
    }
    if (C == '[') {
      V.Kind = TJsonValue::Array;
      ++FPos;
      SkipBlanks();
      if (FPos < FText.size() && FText[FPos] == ']') return ++FPos, true;
      for (;;) {
        V.Elements.emplace_back();
        if (!ReadValue(V.Elements.back(), Depth + 1)) return false;
        SkipBlanks();
        if (FPos < FText.size() && FText[FPos] == ',') {
          ++FPos;
          continue;
        }
        if (FPos < FText.size() && FText[FPos] == ']') return ++FPos, true;
        return Fail("',' or ']' missing");
      }
    }
    if (C == '"') {
      V.Kind = TJsonValue::String;
      return ReadString(V.StringValue);
    }
    if (C == 'n') return V.Kind = TJsonValue::Null, Literal("null");
    if (C == 't') return V.Kind = TJsonValue::Bool, V.BoolValue = true, Literal("true");
    if (C == 'f') return V.Kind = TJsonValue::Bool, V.BoolValue = false, Literal("false");
    // A number: strtod on a copy that ends where JSON's number characters end.
    std::size_t End = FPos;
    while (End < FText.size() &&
           std::string_view("+-0123456789.eE").find(FText[End]) != std::string_view::npos)
      ++End;
    const std::string Number = FText.substr(FPos, End - FPos);
    char* Stop = nullptr;
    V.NumberValue = Number.empty() ? 0 : std::strtod(Number.c_str(), &Stop);
    if (Number.empty() || Stop != Number.c_str() + Number.size()) return Fail("not a number");
    V.Kind = TJsonValue::Number;
    FPos = End;
    return true;
  }

  const std::string& FText;
  std::size_t FPos = 0;
  std::string FError;
};

}  // namespace

const TJsonValue* TJsonValue::Find(const std::string& Key) const {
  for (const auto& [K, V] : Members)
    if (K == Key) return &V;
  return nullptr;
}

bool ParseJson(const std::string& Text, TJsonValue& Root, std::string& Error) {
  Root = TJsonValue{};
  return TJsonReader(Text).ReadDocument(Root, Error);
}

bool ReadMeasuredData(const std::string& FileName, TMeasuredData& Data, std::string& Error) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) {
    Error = "Cannot open " + FileName;
    return false;
  }
  std::stringstream Buffer;
  Buffer << In.rdbuf();
  TJsonValue Root;
  if (!ParseJson(Buffer.str(), Root, Error)) {
    Error = FileName + ": " + Error;
    return false;
  }
  const TJsonValue* Bands = Root.Find("bands_hz");
  const TJsonValue* Pairs = Root.Find("pairs");
  if (!Bands || Bands->Kind != TJsonValue::Array || !Pairs || Pairs->Kind != TJsonValue::Object) {
    Error = FileName + ": \"bands_hz\" or \"pairs\" missing";
    return false;
  }
  Data = TMeasuredData{};
  for (const TJsonValue& B : Bands->Elements) {
    if (B.Kind != TJsonValue::Number) {
      Error = FileName + ": a band of \"bands_hz\" is no number";
      return false;
    }
    Data.BandsHz.push_back(B.NumberValue);
  }
  for (const auto& [Pair, Parameters] : Pairs->Members) {
    auto& Out = Data.Pairs[Pair];
    for (const auto& [Name, Values] : Parameters.Members) {
      if (Values.Kind != TJsonValue::Array) continue;
      std::vector<double>& Row = Out[Name];
      for (const TJsonValue& V : Values.Elements)
        Row.push_back(V.Kind == TJsonValue::Number ? V.NumberValue
                                                   : std::numeric_limits<double>::quiet_NaN());
      if (Row.size() != Data.BandsHz.size()) {
        Error = fmt::format("{}: {} of {} has {} values for {} bands", FileName, Name, Pair,
                            Row.size(), Data.BandsHz.size());
        return false;
      }
    }
  }
  return true;
}

}  // namespace telvo::accuracy
