/*
 * Reads a text HRTF set into memory and builds the file names and sizes used when it is converted.
 * The file is loaded whole, cut into lines, and passed through a reader that drops blank and
 * comment lines while counting them, so that an error can name the line. Keywords are expected in
 * one fixed order, since each read consumes a line whether it matches or not. The counts they give
 * then decide how many value lines must follow.
 */
#include "auralisation/AsciiHRTFSet.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "auralisation/HRTFFiles.h"
#include "core/TextHelpers.h"

namespace telvo {

namespace {

// The comma separates words, so values need a decimal point: "0,5" splits into "0" and "5", and
// only the first word is used.
const TCharSet& Delims() {
  static const TCharSet D = MakeCharSet(" \t,");
  return D;
}

// Compares without regard to case. Sizes are checked first because std::equal takes no end for B,
// and the casts matter because tolower is undefined for negative char values.
bool SameKey(const std::string& A, const std::string& B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) ==
                  std::tolower(static_cast<unsigned char>(Y));
         });
}

// Hands out the lines that carry something, skipping empty and comment lines.
class TLineReader {
 public:
  // Keeps a reference to EmptyLines, which must outlive the reader.
  TLineReader(std::vector<std::string> Lines, std::vector<int32_t>& EmptyLines)
      : FLines(std::move(Lines)), FEmpty(EmptyLines) {}
  bool Next(std::string& Line) {
    while (FPos < FLines.size()) {
      const std::string& L = FLines[FPos++];
      const std::string T = TrimLeftStr(L);
      if (TrimStr(L).empty()) {
        // FPos has already moved on, so it is the 1-based number of the blank line.
        FEmpty.push_back(static_cast<int32_t>(FPos));
        continue;
      }
      if (T[0] == '*' || T[0] == ':' || T[0] == ';') continue;
      Line = T;
      return true;
    }
    return false;
  }
  // Counts blank and comment lines too, so after a failed read it is the number of the last line
  // consumed as an editor shows it.
  int32_t LinesRead() const { return static_cast<int32_t>(FPos); }

 private:
  std::vector<std::string> FLines;
  std::vector<int32_t>& FEmpty;
  size_t FPos = 0;
};

std::string CommaDecimals(int Digits, double X) {
  std::string S = FloatToStrFixed(Digits, X);
  std::replace(S.begin(), S.end(), '.', ',');
  return S;
}

// Drops the last extension only: "a.b.txt" becomes "a.b".
std::string Base(const std::string& FileName) {
  std::filesystem::path P(FileName);
  return P.replace_extension().string();
}

}  // namespace

int32_t TAsciiHRTFSet::NumberOfResponses() const {
  int64_t Sum = 0;
  // Two responses, left and right, per azimuth: counts of 1, 12 and 1 give 28.
  for (int32_t N : AzDiv) Sum += N;
  return static_cast<int32_t>(2 * Sum);
}

std::string TAsciiHRTFReadError::ErrorText(const std::string& FileName) const {
  return "Error in " + FileName + " file at line " + std::to_string(LineNo) + ".\n\r" + Message;
}

std::string TAsciiHRTFReadError::EmptyLinesText() const {
  if (EmptyLines.empty()) return {};
  std::string S = "The following lines were empty:\r\n";
  // The separator follows each number, the last one included: "3, 7, ".
  for (int32_t N : EmptyLines) S += std::to_string(N) + ", ";
  return S;
}

bool ReadAsciiHRTFSet(const std::string& FileName, TAsciiHRTFSet& Set, TAsciiHRTFReadError& Error) {
  // Both results are cleared first, so nothing of an earlier set survives. After a failure the
  // header fields read so far stay in Set; only a true result makes Set usable.
  Set = TAsciiHRTFSet{};
  Error = TAsciiHRTFReadError{};
  std::vector<uint8_t> Bytes;
  if (std::string Why = ReadWholeHRTFFile(FileName, Bytes); !Why.empty()) {
    Error.Message = Why;
    return false;
  }
  TLineReader Reader(SplitLines(std::string(Bytes.begin(), Bytes.end())), Error.EmptyLines);
  // Returns false so that a caller can report and leave in one statement.
  auto Fail = [&](std::string Message) {
    Error.Message = std::move(Message);
    Error.LineNo = Reader.LinesRead();
    return false;
  };
  std::string Line;
  // Takes the next line, which must hold the expected key and a whole number; further words on the
  // line are ignored.
  auto ReadInt = [&](const std::string& Key, int32_t& Value) {
    int Code = 0;
    return Reader.Next(Line) && WordCount(Line, Delims()) >= 2 &&
           SameKey(ExtractWord(1, Line, Delims()), Key) &&
           ExtractWordInt(2, Line, Delims(), Value, Code);
  };

  if (!Reader.Next(Line) || WordCount(Line, Delims()) < 2 ||
      !SameKey(ExtractWord(1, Line, Delims()), "Symmetry"))
    return Fail("Unable to read Symmetry (Only allowed value are YES or NO!).");
  const std::string Sym = ExtractWord(2, Line, Delims());
  if (SameKey(Sym, "YES"))
    Set.Symmetry = true;
  else if (!SameKey(Sym, "NO"))
    return Fail("Unable to read Symmetry (Only allowed value are YES or NO!).");
  if (!ReadInt("SampleRate", Set.SampleRate)) return Fail("Unable to read SampleRate.");
  if (Set.SampleRate <= 0) return Fail("SampleRate must be greater than 0.");
  if (!ReadInt("PointsPerHRTF", Set.PointsPerHRTF)) return Fail("Unable to read PointsPerHRTF.");
  if (Set.PointsPerHRTF < 1) return Fail("PointsPerHRTF must be greater or equal to 1.");
  if (!ReadInt("ElevDiv", Set.ElevDiv)) return Fail("Unable to read ElevDiv.");
  if (Set.ElevDiv < 1) return Fail("ElevDiv must be greater or equal to 1.");
  // The elevation step is 180 / (ElevDiv - 1) degrees: one elevation leaves it undefined.
  if (Set.ElevDiv == 1)
    return Fail("A set with one elevation only (ElevDiv = 1) cannot be converted.");
  // Bounds the counts a file can ask for before the loops below rely on them.
  const int32_t MaxCount = 100000;
  if (Set.ElevDiv > MaxCount)
    return Fail("ElevDiv must not exceed " + std::to_string(MaxCount) + ".");
  for (int32_t E = 1; E <= Set.ElevDiv; ++E) {
    const std::string Key = "Elev" + std::to_string(E) + "AzDiv";
    int32_t N = 0;
    if (!ReadInt(Key, N)) return Fail("Unable to read " + Key + ".");
    // The lowest and highest elevations are single points, so one azimuth is enough there. Between
    // them a set without symmetry needs at least two.
    const bool Pole = E == 1 || E == Set.ElevDiv;
    if (N < 1 || N > MaxCount || (!Set.Symmetry && !Pole && N < 2))
      return Fail(Key + " must be at least " + std::string(!Set.Symmetry && !Pole ? "2" : "1") +
                  ".");
    Set.AzDiv.push_back(N);
  }
  if (!ReadInt("PointsInHeadPhoneFilter", Set.PointsInHeadPhoneFilter))
    return Fail("Unable to read PointsInHeadPhoneFilter.");
  if (Set.PointsInHeadPhoneFilter != 0)
    return Fail(
        "Error reading PointsInHeadPhoneFilter size.\n\rat current headphone correction is not "
        "supported - thus its size must be zero.");

  // Azimuths include both ends of the span: 5 azimuths lie 45 degrees apart with symmetry and 90
  // without, from A * Span / (N - 1).
  const double Span = Set.Symmetry ? 180 : 360;
  int64_t Count = 0;
  bool AnyNonZero = false;
  for (int32_t E = 0; E < Set.ElevDiv; ++E) {
    const int32_t N = Set.AzDiv[static_cast<size_t>(E)];
    for (int32_t A = 0; A < N; ++A)
      for (int32_t Ch = 0; Ch < 2; ++Ch)
        for (int32_t P = 0; P < Set.PointsPerHRTF; ++P) {
          double V = 0;
          if (!Reader.Next(Line) || !ExtractWordDouble(1, Line, Delims(), V)) {
            // Partial values are dropped so that Values never holds an incomplete set after a
            // failure. ElevDiv is at least 2 here, so the elevation in the message has no zero
            // divisor.
            Set.Values.clear();
            return Fail(
                "Unable to read filter value. " + std::to_string(Count + 1) + "\r\n  Channel " +
                std::to_string(Ch) +
                " (0 is left channel and 1 means right channel)\r\n  Azimuth " +
                FloatToStrFixed(2, N > 1 ? A * Span / (N - 1) : 0.0) +
                "\xC2\xB0\r\n  Elevation angle:" +
                FloatToStrFixed(2, E * 180.0 / (Set.ElevDiv - 1)) +
                "\xC2\xB0\r\n  Number of the point that could not be read in this filter: " +
                std::to_string(P + 1) + "/" + std::to_string(Set.PointsPerHRTF));
          }
          Set.Values.push_back(static_cast<float>(V));
          AnyNonZero = AnyNonZero || V != 0;
          ++Count;
        }
  }
  if (!AnyNonZero) {
    Set.Values.clear();
    return Fail("All values of the set are zero; it cannot be scaled.");
  }
  return true;
}

void HRTFWorkingSizes(int32_t PointsPerHRTF, int32_t& J, int32_t& Pu) {
  // J is the smallest power of two that is at least twice the response length, and Pu is half of
  // it. 128 points give J = 256 and Pu = 128; 100 points give the same, so Pu can exceed the
  // points in the file.
  if (PointsPerHRTF > 23) {
    J = 2;
    while (J < 2 * PointsPerHRTF) J *= 2;
    Pu = J / 2;
  } else {
    J = 0;
    Pu = PointsPerHRTF;
  }
}

std::string EnhancementTag(bool ApplyEnhancement, float MFactor, bool DiffuseField) {
  if (!ApplyEnhancement) return {};
  // A factor of 1.5 gives "_M1,5" with the diffuse field and "_M1,5A" without.
  return "_M" + CommaDecimals(1, MFactor) + (DiffuseField ? "" : "A");
}

std::string FilteredHRTFFileName(const std::string& FileName, bool ApplyEnhancement, float MFactor,
                                 bool DiffuseField, int32_t SampleRate, float APass, float AStop,
                                 uint8_t BandOverLap, int32_t Pu) {
  // For example "set_M1,5_SRate44100_Apass0,50_Astop40,00_BOvrLap50%_PPrHRTF128.hrtfEx3". Decimal
  // commas keep the numbers from adding dots to the name.
  return Base(FileName) + EnhancementTag(ApplyEnhancement, MFactor, DiffuseField) + "_SRate" +
         std::to_string(SampleRate) + "_Apass" + CommaDecimals(2, APass) + "_Astop" +
         CommaDecimals(2, AStop) + "_BOvrLap" + std::to_string(BandOverLap) + "%_PPrHRTF" +
         std::to_string(Pu) + ".hrtfEx3";
}

std::string PlainHRTFFileName(const std::string& FileName, bool ApplyEnhancement, float MFactor,
                              bool DiffuseField, int32_t SampleRate, int32_t Pu) {
  return Base(FileName) + EnhancementTag(ApplyEnhancement, MFactor, DiffuseField) + "_SRate" +
         std::to_string(SampleRate) + "_PPrHRTF" + std::to_string(Pu) + ".plainhrtf";
}

std::string DiffuseHRTFFileName(const std::string& FileName) {
  return Base(FileName) + "_diffuse.wav";
}

}  // namespace telvo
