/*
 * Converts a loudspeaker's CLF text file into a binary balloon table saved beside it under another
 * extension. TClfReader takes the text line by line: ReadLine hands a line to KeywordLine or,
 * while a data block is open, to DataLine, which copies the values to the meridians that
 * ClfLineMeridians names. The CLF1 or CLF2 keyword has to come early because it sizes the arrays,
 * and symmetry, arc order and sign have to precede the blocks they act on. After CheckCounts has
 * passed, Write lays out the table and saves it.
 */
#include "sources/ClfImport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>

#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "platform/FileResolver.h"
#include "sources/DirectivityBytes.h"
#include "sources/DirectivityFiles.h"

namespace telvo {

namespace {

// Fills the level and phase arrays, so it remains wherever no data line has given a value.
constexpr float NoData = -10000;
constexpr std::array<int32_t, 10> CLF1BandTable{31, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};
constexpr std::array<int32_t, 30> CLF2BandTable{
    25,   31,   40,   50,   63,   80,   100,  125,  160,  200,   250,   315,   400,   500,   630,
    800,  1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};

// Where the blocks lie in our own table form, with the 32-byte gaps.
constexpr size_t HeadAt = TableGap;
constexpr size_t InfoAt = HeadAt + TableHeadSize + TableGap;
constexpr size_t BandAt = GappedBandBlockAt;
// The part behind the phase block: three Singles at 0, a text at 12, two integers at 268 and a
// text at 276, 532 bytes in all. Write uses the same offsets.
constexpr size_t TailSize = 12 + 256 + 8 + 256;
static_assert(InfoAt == 116);

// Text fields of the information block: offset and size.
struct TTextField {
  const char* Keyword;
  size_t At, Size;
  // Bit set in Flags once the keyword is read; 0 where the field has none.
  uint32_t Flag;
};
constexpr std::array<TTextField, 14> TextFields{{
    {"MODELNAME", 260, 256, 0},          {"MANUFACTURER", 516, 256, 0},
    {"DESCRIPTION", 772, 256, 0},        {"COLORS", 1032, 256, 1},
    {"MOUNTING", 1288, 256, 2},          {"WEB-SITE", 1548, 256, 0},
    {"MEASUREMENT-CONTACT", 1804, 256, 0}, {"MEASUREMENT-EMAIL", 2060, 256, 0},
    {"MEASUREMENT-DATE", 2316, 48, 0},   {"MEASUREMENT-NOTE", 2364, 256, 4},
    {"MEASUREMENT-ENVIRONMENT", 2620, 256, 8}, {"SENSITIVITY-INFO", 3140, 256, 128},
    {"IMPEDANCE-INFO", 3396, 256, 256},  {"AXIAL-SPECTRUM-INFO", 4164, 256, 2048},
}};

// A number word that converts to no finite Single ("nan", "inf", 1e39): the file is refused.
struct TNotFinite {
  std::string Word;
};

// A number word: decimal comma or point; what does not convert reads as far as it goes.
float NumberWord(const std::string& Word) {
  std::string S = Word;
  std::replace(S.begin(), S.end(), ',', '.');
  // "12,5 kg" gives 12.5. A word without a number gives 0, and so does the empty text that stands
  // for a missing word.
  const double V = std::strtod(S.c_str(), nullptr);
  if (!std::isfinite(V) || std::fabs(V) > static_cast<double>(std::numeric_limits<float>::max()))
    throw TNotFinite{Word};
  return static_cast<float>(V);
}
int32_t IntegerWord(const std::string& Word) {
  return static_cast<int32_t>(std::strtol(Word.c_str(), nullptr, 10));
}

// The state of one file's reading and the table it builds.
class TClfReader {
 public:
  explicit TClfReader(std::string AInputFile) : InputFile(std::move(AInputFile)) {}
  // Write may follow only a Read that returned true, and one reader serves one file, since nothing
  // is reset in between.
  bool Read(const std::string& Text);
  bool Write(std::string& OutputFile);

 private:
  // One line of the text; False when the file is refused.
  bool ReadLine(const std::string& Raw);
  bool KeywordLine(const std::string& Line);
  bool DataLine(const std::string& Line);
  bool CheckCounts();
  // Only shows the message; the caller still has to return false to stop the reading.
  void Fail(const std::string& Msg, TMsgDlgType Type = TMsgDlgType::mtInformation) {
    ShowMessageDlg(Msg, Type, mbOK);
  }
  // The next <...> text of the rest of the line, taken off it.
  std::string TakeBracketed() {
    const size_t Open = Rest.find('<');
    if (Open == std::string::npos) return "";
    const size_t Close = Rest.find('>', Open + 1);
    if (Close == std::string::npos) return "";
    std::string X = Rest.substr(Open + 1, Close - Open - 1);
    // With the bracketed text gone, Words counts from what follows: "<RECTANGULAR>", tab, "10",
    // tab, "20" leaves "10" as word 1.
    Rest.erase(Open, Close - Open + 1);
    return X;
  }
  // The words of the rest of the line, split at tabs only.
  std::vector<std::string> Words() const {
    std::vector<std::string> W;
    size_t From = 0;
    while (From <= Rest.size()) {
      const size_t Tab = std::min(Rest.find('\t', From), Rest.size());
      // Empty words are dropped, so several tabs in a row part words like a single one, and blanks
      // inside a word stay.
      const std::string Word = TrimStr(Rest.substr(From, Tab - From));
      if (!Word.empty()) W.push_back(Word);
      From = Tab + 1;
    }
    return W;
  }
  // Words are numbered from 1. A number beyond the end gives an empty text, not an error.
  static std::string Word(const std::vector<std::string>& W, size_t N) {
    return N >= 1 && N <= W.size() ? W[N - 1] : std::string();
  }
  // Gives the place of a nominal frequency in the band table: 1000 is 5 in CLF1. An unlisted
  // frequency gives the band last found, which the caller keeps separately for each keyword.
  // Before the CLF1 or CLF2 keyword the table is empty and nothing is found.
  int32_t BandIndex(const std::string& Word, int32_t& LastFound) const {
    const int32_t F = IntegerWord(Word);
    for (size_t I = 0; I < BandTable.size(); ++I)
      if (BandTable[I] == F) LastFound = static_cast<int32_t>(I);
    return LastFound;
  }
  // At most Size - 1 bytes are copied, so the last byte of the field stays 0 and ends the text.
  void PutText(size_t At, size_t Size, const std::string& Text) {
    const size_t N = std::min(Text.size(), Size - 1);
    std::memcpy(&Info[At], Text.data(), N);
  }
  void PutI32(std::vector<uint8_t>& B, size_t At, int32_t V) { TByteSink(B).I32(At, V); }
  void PutF32(std::vector<uint8_t>& B, size_t At, float V) { TByteSink(B).F32(At, V); }
  // Word 1 belongs to MinBand, so MINBAND and MAXBAND must have been read. With bands 3 to 5,
  // words 1 to 3 go to 3, 4 and 5; further words are ignored, and bands without a word keep their
  // value.
  void PerBand(std::vector<float>& Values, const std::vector<std::string>& W) {
    const int32_t Count = MaxBand - MinBand + 1;
    for (int32_t N = 1; N <= Count && static_cast<size_t>(N) <= W.size(); ++N) {
      const int32_t Band = MinBand + N - 1;
      if (Band >= 0 && Band < static_cast<int32_t>(Values.size()))
        Values[static_cast<size_t>(Band)] = NumberWord(W[static_cast<size_t>(N - 1)]);
    }
  }
  // The number of data lines that completes a block, which is the part of the circle the symmetry
  // leaves to be given. With 72 meridians it is 19 for full, 37 for vertical or horizontal, 72 for
  // none, 1 for rotational and 4 for polar.
  int32_t ClosingCount() const {
    switch (Symmetry) {
      case clfFull: return Meridians / 4 + 1;
      case clfVertical:
      case clfHorizontal: return Meridians / 2 + 1;
      case clfNone: return Meridians;
      case clfRotational: return 1;
      default: return 4;
    }
  }
  // The values lie band by band, within a band meridian by meridian, and within a meridian point
  // by point.
  float* Balloon(std::vector<float>& B, int32_t Band) {
    return &B[static_cast<size_t>(Band) * static_cast<size_t>(Meridians) * static_cast<size_t>(Points)];
  }

  std::string InputFile;
  std::string Rest;
  bool Finished = false;  // the end keyword was read
  // Type and its constants (none until the version keyword).
  int32_t TypeCode = 0, Meridians = 0, Points = 0;
  bool CLF2 = false;
  std::vector<int32_t> BandTable;
  int32_t Symmetry = clfFull;
  bool Reversed = false;
  // Counted in meridians, not in degrees.
  int32_t Rotation = 0;
  // Levels are taken as they stand unless the reference says they are reversed.
  float Sign = 1;
  bool PhaseAnnounced = false, PhaseInRange = true;
  int32_t CurrentBand = 0, LastBandFound = 0, LastMinFound = 0, LastMaxFound = 0;
  // While a block is open each line is taken as data, whatever it contains.
  enum { NoBlock, BandBlock, PhaseBlock } Block = NoBlock;
  // Lines read so far in each band: the index of the next arc, and in the end what CheckCounts
  // compares.
  std::vector<int32_t> BandLines, PhaseLines;
  int32_t Kind = 0;  // TYPE: passive, active, powered
  // Output parts.
  int32_t Version = 0;
  uint32_t Flags = 0;
  std::vector<uint8_t> Info = std::vector<uint8_t>(TableInfoSize, 0);
  int32_t MinBand = 0, MaxBand = 0;
  std::vector<float> Voltage, Sensitivity, Impedance, Levels, Phases;
  std::array<float, 30> SensitivityPhase{};
  std::array<float, 3> CabinetMR{};
  std::string CabinetMRText, PartText;
  std::array<int32_t, 2> Part{};
};

bool TClfReader::Read(const std::string& Text) {
  size_t LineNo = 0;
  try {
    for (const std::string& Raw : SplitLines(Text)) {
      ++LineNo;
      if (!ReadLine(Raw)) return false;
      if (Finished) break;
    }
  } catch (const TNotFinite& E) {
    Fail("The value \"" + E.Word + "\" in line " + std::to_string(LineNo) + " of " + InputFile +
             " is not a finite number: no output created.",
         TMsgDlgType::mtError);
    return false;
  }
  return CheckCounts();
}

bool TClfReader::ReadLine(const std::string& Raw) {
  // This comes before blank lines and comments are skipped, so either of them inside a block fails
  // the count of entries in DataLine.
  if (Block != NoBlock) return DataLine(Raw);
  // The whole line is put in capitals, values included; this is why the names compared below are
  // all in capitals.
  const std::string Line = AsciiUpperCase(TrimLeftStr(Raw));
  if (Line.empty() || Line[0] == '#') return true;
  const size_t Open = Line.find('<');
  const size_t Close = Open == std::string::npos ? Open : Line.find('>', Open + 1);
  if (Close == std::string::npos) return true;
  const std::string Keyword = Line.substr(Open + 1, Close - Open - 1);
  if (Keyword == "CLF1END" || Keyword == "CLF2END") {
    Finished = true;
    return true;
  }
  Rest = Line.substr(Close + 1);
  return KeywordLine(Keyword);
}

bool TClfReader::KeywordLine(const std::string& K) {
  // All sizes follow from this keyword, and arrays and line counts start afresh with it. Phases
  // stays empty for CLF1, where PHASE blocks are refused. Until it is read TypeCode is 0, and the
  // keywords below that test are ignored.
  if (K == "CLF1" || K == "CLF2") {
    CLF2 = K == "CLF2";
    const TTableShape& S = CLF2 ? CF2Shape : CF1Shape;
    TypeCode = S.TypeCode;
    Meridians = S.Meridians;
    Points = S.Points;
    BandTable.assign(CLF2 ? CLF2BandTable.begin() : CLF1BandTable.begin(),
                     CLF2 ? CLF2BandTable.end() : CLF1BandTable.end());
    const size_t Bands = BandTable.size();
    Voltage.assign(Bands, 0);
    Sensitivity.assign(Bands, 0);
    Impedance.assign(Bands, 0);
    Levels.assign(S.BalloonSize() / 4, NoData);
    Phases.assign(CLF2 ? S.BalloonSize() / 4 : 0, NoData);
    BandLines.assign(Bands, 0);
    PhaseLines.assign(Bands, 0);
    return true;
  }
  if (K == "VERSION") {
    Version = IntegerWord(Word(Words(), 1));
    return true;
  }
  for (const TTextField& F : TextFields)
    if (K == F.Keyword) {
      PutText(F.At, F.Size, Word(Words(), 1));
      Flags |= F.Flag;
      return true;
    }
  if (K == "PART") {
    if (CLF2) {
      const auto W = Words();
      Part = {IntegerWord(Word(W, 1)), IntegerWord(Word(W, 3))};
      PartText = Word(W, 5);
    }
    return true;
  }
  if (K == "WEIGHT" || K == "MEASUREMENT-DISTANCE") {
    const bool Distance = K == "MEASUREMENT-DISTANCE";
    PutF32(Info, Distance ? 2876 : 1544, NumberWord(Word(Words(), 1)));
    if (Distance) Flags |= 16;
    return true;
  }
  if (K == "MINBAND") {
    MinBand = BandIndex(Word(Words(), 1), LastMinFound);
    return true;
  }
  if (K == "MAXBAND") {
    MaxBand = BandIndex(Word(Words(), 1), LastMaxFound);
    return true;
  }
  if (TypeCode == 0) return true;  // band data mean nothing before the version is known
  if (K == "PHASEDATA") {
    if (!CLF2) {
      Fail("<PHASE> blocks are only for CLF2");
      return false;
    }
    const std::string X = TakeBracketed();
    if (X == "YES") {
      PhaseAnnounced = true;
      Flags |= InfoFlagPhaseData;
      // Phase values and line counts read before this keyword are dropped, so PHASE blocks have to
      // come after it.
      std::fill(Phases.begin(), Phases.end(), NoData);
      std::fill(PhaseLines.begin(), PhaseLines.end(), 0);
      PhaseInRange = true;
    } else if (X == "NO") {
      PhaseAnnounced = false;
    }
    return true;
  }
  if (K == "MEASUREMENT-INPUTVOLTAGE") {
    Flags |= 32;
    const auto W = Words();
    if (Word(W, 1) != "#") PerBand(Voltage, W);
    return true;
  }
  if (K == "TYPE") {
    Flags |= 64;
    const std::string X = TakeBracketed();
    if (X == "PASSIVE") Kind = 0;
    else if (X == "ACTIVE") Kind = 1;
    else if (X == "POWERED") Kind = 2;
    PutI32(Info, 2880, Kind);
    return true;
  }
  if (K == "SENSITIVITY") {
    if (Kind == 2) {
      Fail("<SENSITIVITY> data is not permitted for <TYPE> POWERED ");
      return false;
    }
    PerBand(Sensitivity, Words());
    return true;
  }
  if (K == "SENSITIVITY-PHASE") {
    if (!CLF2) {
      Fail("<SENSITIVITY-PHASE> data is not permitted for CLF1");
      return false;
    }
    // PerBand takes a vector, so the array goes through a copy; bands without a word keep their
    // earlier value.
    std::vector<float> V(SensitivityPhase.begin(), SensitivityPhase.end());
    PerBand(V, Words());
    std::copy(V.begin(), V.end(), SensitivityPhase.begin());
    return true;
  }
  if (K == "IMPEDANCE") {
    PerBand(Impedance, Words());
    return true;
  }
  if (K == "TOTMAXINPUT") {
    Flags |= 512;
    const std::string X = TakeBracketed();
    if (X == "POWER") PutI32(Info, 3652, 0);
    else if (X == "VOLTAGE") PutI32(Info, 3652, 1);
    const auto W = Words();
    PutF32(Info, 3656, NumberWord(Word(W, 1)));
    // The brackets are still on the word, since TakeBracketed took off only the first pair.
    // "<IEC_268_1>" is stored as 1, and a name not listed as 3.
    std::string Standard = Word(W, 3);
    std::erase(Standard, '<');
    std::erase(Standard, '>');
    PutI32(Info, 3660, Standard == "AES2_1984" ? 0 : Standard == "IEC_268_1" ? 1
                     : Standard == "EIA_426_B" ? 2 : 3);
    return true;
  }
  if (K == "RADIATION") {
    const std::string X = TakeBracketed();
    if (X == "HALFSPHERE") PutI32(Info, 4420, 0);
    else if (X == "FULLSPHERE") PutI32(Info, 4420, 1);
    return true;
  }
  if (K == "AXIAL-SPECTRUM") {
    Flags |= InfoFlagAxialSpectrum;
    const auto W = Words();
    if (W.size() != 30) {
      Fail("<AXIAL-SPECTRUM> must contain 30 entries even for CLF1 format");
      return false;
    }
    for (size_t I = 0; I < 30; ++I)
      PutF32(Info, InfoAxialSpectrumAt + 4 * I,
             W[I] == "<NODATA>" ? NoData : NumberWord(W[I]));
    return true;
  }
  if (K == "BALLOON-SYMMETRY") {
    // The place in this list becomes the value of Symmetry, so the order must agree with the clf
    // constants. An unknown name leaves the symmetry as it was.
    static const std::array<const char*, 6> Names{"FULL", "VERTICAL", "HORIZONTAL",
                                                  "NONE", "ROTATIONAL", "POLAR"};
    const std::string X = TakeBracketed();
    for (size_t I = 0; I < Names.size(); ++I)
      if (X == Names[I]) Symmetry = static_cast<int32_t>(I);
    PutI32(Info, 4424, Symmetry);
    return true;
  }
  if (K == "BALLOON-ARC-ORDER") {
    const std::string Order = TakeBracketed();
    if (Order == "DEFAULT") Reversed = false;
    else if (Order == "REVERSED") Reversed = true;
    Rotation = 0;
    // Rotation is cleared above, so a line without this second bracketed word turns nothing. With
    // 72 meridians, 90 degrees become 90 * 72 / 360 = 18 meridians.
    if (TakeBracketed() == "ROTATE")
      Rotation = static_cast<int32_t>(
          std::nearbyint(IntegerWord(Word(Words(), 1)) * static_cast<double>(Meridians) / 360.0));
    return true;
  }
  if (K == "BALLOON-REF") {
    const std::string X = TakeBracketed();
    if (X == "ABSOLUTE") PutI32(Info, 4428, 0);
    else if (X == "RELATIVE") PutI32(Info, 4428, 1);
    else if (X == "ARBITRARY") PutI32(Info, 4428, 2);
    // The sign is applied while levels are read, so it acts only on the BAND blocks that follow.
    // Phases are not touched by it.
    const std::string S = Word(Words(), 2);
    if (S == "<ACTUAL>") Sign = 1;
    else if (S == "<REVERSED>") Sign = -1;
    return true;
  }
  if (K == "BAND") {
    CurrentBand = BandIndex(Word(Words(), 1), LastBandFound);
    Block = BandBlock;
    return true;
  }
  if (K == "PHASE") {
    if (!CLF2) {
      Fail("<PHASE> blocks are not permitted for CLF1");
      return false;
    }
    // A phase block names no band of its own; it belongs to the band of the last BAND keyword.
    Block = PhaseBlock;
    return true;
  }
  if (K == "CABINET-SYSTEM") {
    Flags |= 4096;
    return true;
  }
  if (K == "CABINET") {
    const std::string X = TakeBracketed();
    const auto W = Words();
    auto Number = [&](size_t N) { return NumberWord(Word(W, N)); };
    int32_t CabinetKind = 0;
    if (X == "RECTANGULAR") {
      CabinetKind = 1;
      // The text gives the limits in pairs, the table one corner and then the opposite one: 10,
      // 20, 30, 40, 50, 60 is stored as 10, 30, 50, 20, 40, 60.
      const std::array<size_t, 6> Order{1, 3, 5, 2, 4, 6};
      for (size_t I = 0; I < 6; ++I) PutF32(Info, InfoRectangularCabinetAt + 4 * I, Number(Order[I]));
    } else if (X == "TRAPEZOIDAL") {
      CabinetKind = 2;
      for (size_t I = 0; I < 10; ++I) PutF32(Info, InfoTrapezoidalCabinetAt + 4 * I, Number(I + 1));
    } else if (X == "EDGES") {
      CabinetKind = 4;
    } else if (X == "FACES") {
      CabinetKind = 8;
    } else if (X == "DXF") {
      CabinetKind = 16;
      static const std::array<const char*, 6> Units{"<MM>", "<CM>", "<DM>", "<M>", "<INCHES>", "<FEET>"};
      const auto Unit = std::find(Units.begin(), Units.end(), Word(W, 3));
      if (Unit == Units.end()) {
        Fail("wrong unit identifier in DXF Cabinet");
        return false;
      }
      PutI32(Info, 4500, static_cast<int32_t>(Unit - Units.begin()));
      for (size_t I = 0; I < 3; ++I) PutF32(Info, 4504 + 4 * I, Number(5 + I));
    }
    if (CabinetKind) PutI32(Info, InfoCabinetKindAt, CabinetKind);
    return true;
  }
  if (K == "CABINET-MR") {
    const auto W = Words();
    for (size_t I = 0; I < 3; ++I) CabinetMR[I] = NumberWord(Word(W, I + 1));
    CabinetMRText = Word(W, 5);
    return true;
  }
  return true;  // INFOFILE, FILTER and anything unknown keep nothing
}

bool TClfReader::DataLine(const std::string& Line) {
  Rest = Line;
  const auto W = Words();
  const bool Phase = Block == PhaseBlock;
  if (W.size() != static_cast<size_t>(Points)) {
    const std::string Count = std::to_string(Points);
    Fail(Phase ? "In <PHASE> blocks each line must contain " + Count +
                     " data entries separated by tab spacing."
               : std::string(CLF2 ? "In CLF2 files" : "In CLF1 files") +
                     ", <BAND> blocks each line must contain " + Count +
                     " data entries separated by tab spacing.");
    return false;
  }
  std::vector<int32_t>& Lines = Phase ? PhaseLines : BandLines;
  const size_t Band = static_cast<size_t>(CurrentBand);
  float* Matrix = Balloon(Phase ? Phases : Levels, CurrentBand);
  // One line is one arc; symmetry may send it to several meridians, and each gets the same values.
  for (const int32_t K : ClfLineMeridians(Symmetry, Reversed, Lines[Band], Meridians)) {
    // The second remainder brings a negative sum back into range: meridian 3 turned by -5 of 72
    // gives -2, then 70.
    const int32_t M = ((K + Rotation) % Meridians + Meridians) % Meridians;
    for (int32_t P = 0; P < Points; ++P) {
      const float V = NumberWord(W[static_cast<size_t>(P)]);
      // The reading goes on after such a value; Write looks at the flag and refuses the output,
      // provided that phases were announced.
      if (Phase && std::fabs(V) > 2 * std::numbers::pi) PhaseInRange = false;
      Matrix[static_cast<size_t>(M) * static_cast<size_t>(Points) + static_cast<size_t>(P)] =
          Phase ? V : V * Sign;
    }
  }
  // The block has no end mark: it closes by itself with the last line its symmetry asks for, and
  // the next line is a keyword line again. A polar block has its four arcs then, so the meridians
  // between can be filled.
  if (++Lines[Band] == ClosingCount()) {
    Block = NoBlock;
    if (Symmetry == clfPolar) InterpolatePolarBalloon(Matrix, Points, Meridians);
  }
  return true;
}

bool TClfReader::CheckCounts() {
  // Without a CLF1 or CLF2 keyword there is nothing to count; Write then returns false without a
  // message.
  if (TypeCode == 0) return true;
  const int32_t Closing = ClosingCount();
  for (int32_t B = std::max(MinBand, 0); B <= MaxBand && B < static_cast<int32_t>(BandTable.size()); ++B) {
    const size_t I = static_cast<size_t>(B);
    // Only bands from MinBand to MaxBand have to be complete, and phase lines count only for CLF2
    // after PHASEDATA announced them. The number needed follows from the symmetry in force at the
    // end of the file.
    if (BandLines[I] == Closing && (!CLF2 || !PhaseAnnounced || PhaseLines[I] == Closing)) continue;
    const std::string End = " lines of directivity data for each band, this is not the case for the " +
                            std::to_string(BandTable[I]);
    std::string Msg;
    switch (Symmetry) {
      case clfNone: Msg = "When BALLOON-SYMMETRY = <none>, there should be " + std::to_string(Closing) + End; break;
      case clfFull: Msg = "When BALLOON-SYMMETRY = <full>, there should be " + std::to_string(Closing) + End; break;
      case clfRotational:
        Msg = "When BALLOON-SYMMETRY = <rotational>, there should be just 1 line of directivity data "
              "for each band, this is not the case for the " + std::to_string(BandTable[I]);
        break;
      case clfPolar: Msg = "When BALLOON-SYMMETRY = <polar>, there should be 4" + End; break;
      default:
        Msg = std::string("When BALLOON-SYMMETRY = ") +
              (Symmetry == clfVertical ? "<vertical>" : "<horizontal>") + ", there should be " +
              std::to_string(Closing) + End;
    }
    Fail(Msg, TMsgDlgType::mtError);
    return false;
  }
  return true;
}

bool TClfReader::Write(std::string& OutputFile) {
  if (TypeCode == 0) return false;
  const TTableShape& S = CLF2 ? CF2Shape : CF1Shape;
  const bool WithPhase = CLF2 && PhaseAnnounced;
  const size_t PhaseAt = BandAt + S.BandBlockSize + TableGap;
  // The buffer starts as zeros, which fills the gaps between the blocks. The phase block and the
  // tail exist only with announced phases; without them the table ends with the band block.
  std::vector<uint8_t> B(WithPhase ? PhaseAt + CF2PhaseBlockSize + TailSize : BandAt + S.BandBlockSize, 0);
  TByteSink Out(B);
  Out.I32(HeadAt, TypeCode);
  Out.I32(HeadAt + 4, Version);
  // The bits are gathered during the whole reading, so they go into the information block only
  // now, just before it is copied.
  TByteSink(Info).I32(InfoFlagsAt, static_cast<int32_t>(Flags));
  std::copy(Info.begin(), Info.end(), B.begin() + static_cast<std::ptrdiff_t>(InfoAt));
  Out.I32(BandAt, MinBand);
  Out.I32(BandAt + 4, MaxBand);
  auto Floats = [&](size_t At, const auto& V) {
    for (size_t I = 0; I < V.size(); ++I) Out.F32(At + 4 * I, V[I]);
  };
  Floats(BandAt + S.VoltageAt, Voltage);
  Floats(BandAt + S.SensitivityAt, Sensitivity);
  Floats(BandAt + S.ImpedanceAt, Impedance);
  Floats(BandAt + S.BalloonAt, Levels);
  if (WithPhase) {
    Floats(PhaseAt + PhaseBalloonAt, Phases);
    Floats(PhaseAt + PhaseSensitivityAt, SensitivityPhase);
    const size_t TailAt = PhaseAt + CF2PhaseBlockSize;
    Floats(TailAt, CabinetMR);
    // At most 255 of the 256 bytes are used, so a 0 ends the text.
    std::memcpy(&B[TailAt + 12], CabinetMRText.data(), std::min<size_t>(CabinetMRText.size(), 255));
    Out.I32(TailAt + 268, Part[0]);
    Out.I32(TailAt + 272, Part[1]);
    std::memcpy(&B[TailAt + 276], PartText.data(), std::min<size_t>(PartText.size(), 255));
  }
  // The name is set before the checks that can still fail, so after false it may name a file that
  // was not written. Only the return value tells.
  OutputFile = WithExtension(InputFile, CLF2 ? ".SoCF2Tab" : ".SoCF1Tab");
  if (WithPhase && !PhaseInRange) {
    // Nothing is written, so a table converted earlier under this name stays as it was.
    Fail("values out of [-2pi,2pi] have been detected in <PHASE> Block in " + OutputFile + "\r\n" +
         " Entries In those blocks should be entered in radians not in degrees " + "\n\r" +
         " no output created!");
    return false;
  }
  std::string Error;
  if (!SaveDirectivityBytes(OutputFile, B, Error)) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    return false;
  }
  return true;
}

}  // namespace

std::vector<int32_t> ClfLineMeridians(int32_t Symmetry, bool Reversed, int32_t LineIndex,
                                      int32_t Meridians) {
  const int32_t M = Meridians;
  int32_t A = LineIndex;
  if (Reversed) {
    if (Symmetry == clfFull) A = M / 4 - A;
    else if (Symmetry == clfVertical || Symmetry == clfHorizontal) A = M / 2 - A;
    else if (Symmetry == clfNone) A = -A;
  }
  std::vector<int32_t> K;
  switch (Symmetry) {
    // Full symmetry mirrors the arc in both planes: with 72 meridians arc 5 goes to 5, 67, 41 and
    // 31. Arc 0 gives 0 and 36 twice each, which is why repeats are dropped below.
    case clfFull: K = {A, -A, M / 2 + A, M / 2 - A}; break;
    case clfVertical: K = {3 * M / 4 + A, 3 * M / 4 - A}; break;
    case clfHorizontal: K = {A, -A}; break;
    case clfNone: K = {A}; break;
    case clfRotational:
      for (int32_t I = 0; I < M; ++I) K.push_back(I);
      break;
    // The four lines lie a quarter apart: with 72 meridians at 0, 18, 36, 54, or reversed at 0,
    // 54, 36, 18.
    case clfPolar: K = {Reversed ? (4 - A) * M / 4 : A * M / 4}; break;
    default: break;
  }
  std::vector<int32_t> Unique;
  for (int32_t V : K) {
    // Brings negative values and those past the circle into 0 to M - 1, and avoids a division by
    // zero.
    V = M > 0 ? ((V % M) + M) % M : 0;
    if (std::find(Unique.begin(), Unique.end(), V) == Unique.end()) Unique.push_back(V);
  }
  return Unique;
}

void InterpolatePolarBalloon(float* Matrix, int32_t Points, int32_t Meridians) {
  const int32_t M = Meridians;
  if (M < 4) return;
  auto At = [&](int32_t K, int32_t P) -> float& {
    return Matrix[static_cast<size_t>(K) * static_cast<size_t>(Points) + static_cast<size_t>(P)];
  };
  const double Rad = std::numbers::pi / 180;
  for (int32_t P = 0; P < Points; ++P) {
    // The levels are raised by 1000 to serve as radii, and the 1000 is taken off again at the end.
    // If two neighbouring arcs both hold -6, the radii are 994 and each meridian between them gets
    // -6 again, within rounding.
    const double J = At(0, P) + 1000.0, L = At(M / 4, P) + 1000.0, N = At(M / 2, P) + 1000.0,
                 Q = At(3 * M / 4, P) + 1000.0;
    for (int32_t K = 1; K < M; ++K) {
      if (K == M / 4 || K == M / 2 || K == 3 * M / 4) continue;
      const double T = K * 360.0 / M;
      // The ellipse through the two measured meridians of the quarter.
      auto Ellipse = [](double A, double B, double SinPart, double CosPart) {
        // Two radii of 0 would give 0 / 0; a single one already settles the result at -1000.
        if (A == 0 || B == 0) return -1000.0;
        return A * B / std::sqrt(std::pow(A * SinPart, 2) + std::pow(B * CosPart, 2)) - 1000.0;
      };
      double V;
      if (K < M / 4) V = Ellipse(J, L, std::sin(T * Rad), std::cos(T * Rad));
      else if (K < M / 2) V = Ellipse(L, N, std::cos((90 - T) * Rad), std::sin((90 - T) * Rad));
      else if (K < 3 * M / 4) V = Ellipse(N, Q, std::cos((180 - T) * Rad), std::sin((180 - T) * Rad));
      else V = Ellipse(Q, J, std::cos((270 - T) * Rad), std::sin((270 - T) * Rad));
      At(K, P) = static_cast<float>(V);
    }
  }
}

bool ConvertClfTextFile(const std::string& InputFile, std::string& OutputFile) {
  OutputFile.clear();
  std::vector<uint8_t> Bytes;
  std::string Error;
  if (!LoadDirectivityBytes(InputFile, Bytes, Error)) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    return false;
  }
  // The text stays in its code page: texts go into the table as the ANSI bytes they are.
  TClfReader Reader(InputFile);
  // The order matters: Write runs only when Read has accepted the file.
  return Reader.Read(std::string(Bytes.begin(), Bytes.end())) && Reader.Write(OutputFile);
}

std::vector<std::string> ConvertClfTextFiles(const std::vector<std::string>& InputFiles) {
  std::vector<std::string> Outputs;
  for (const std::string& File : InputFiles) {
    // A missing file is passed over without a message, and a refused one is left out of the
    // result, so the outputs can be fewer than the inputs. The closing message appears only if
    // there is an output to name.
    if (!platform::FileExistsCI(File)) continue;
    std::string Output;
    if (ConvertClfTextFile(File, Output)) Outputs.push_back(Output);
  }
  if (!Outputs.empty()) {
    std::string Msg = "The following output files were created:\n\r\n\r";
    for (const std::string& O : Outputs) Msg += O + "\n\r";
    ShowMessageDlg(Msg, TMsgDlgType::mtInformation, mbOK);
  }
  return Outputs;
}

}  // namespace telvo
