/*
 * Turns a typed text of levels into a directional source file. The reader drops comments, checks
 * two heading lines, takes 1, 4 or 36 arcs for each of eight bands and spreads them over 36
 * meridians of the level grid. The converter computes the band powers from the levels as typed,
 * asks for the calibration, shifts levels and powers by the same amount per band and writes the
 * file. The powers have to be computed before the grid is shifted, because the shift is added to
 * them separately.
 */
#include "room/RoomData.h"
#include "sources/AsciiDirectivity.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

#include "core/MathHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "room/AcousticHelpers.h"
#include "sources/DirectivityBytes.h"
#include "sources/DirectivityConversions.h"

namespace telvo {

namespace {

using TArc = std::array<double, 19>;

// Hands out the meaningful lines of the text: comments and comment blocks are left out.
class TMeaningfulLines {
 public:
  // Only a reference is kept, so the list of lines must outlive this object.
  explicit TMeaningfulLines(const std::vector<std::string>& ALines) : Lines(ALines) {}
  // The next meaningful line; False at the end of the text.
  bool Next(std::string& Line) {
    while (Index < Lines.size()) {
      // Index moves on before the line is judged, so skipped lines are counted too and LineNumber
      // gives the returned line's number, counted from 1.
      const std::string L = TrimLeftStr(Lines[Index++]);
      if (L.empty()) continue;
      if (L[0] == '}') {
        InBlock = false;
        if (TrimStr(L.substr(1)).empty()) continue;
        Line = L;
        return true;
      }
      if (InBlock) continue;
      // A block ends only at a line whose first non-blank character is a closing brace.
      if (L[0] == '{') {
        InBlock = true;
        continue;
      }
      if (L[0] == '*' || L[0] == ':' || L[0] == ';') continue;
      Line = L;
      return true;
    }
    return false;
  }
  int LineNumber() const { return static_cast<int>(Index); }

 private:
  const std::vector<std::string>& Lines;
  size_t Index = 0;
  bool InBlock = false;
};

// The comma parts words, so it cannot serve as a decimal sign here: "1,5" counts as two values.
const TCharSet& WordDelims() {
  static const TCharSet D = MakeCharSet(" \t,");
  return D;
}

bool ParseNumber(const std::string& Word, double& V) {
  char* End = nullptr;
  V = std::strtod(Word.c_str(), &End);
  // The whole word has to be used up, so "12dB" fails; strtod would also accept "inf" and "nan",
  // which isfinite refuses.
  return End != Word.c_str() && *End == 0 && std::isfinite(V);
}

}  // namespace

std::array<double, 8> EqAndLossResponse(const TSFreqArr& PowerInFile, bool Calibrated,
                                        const TEqAndLossValues& Values) {
  std::array<double, 8> R{};
  // PowerInFile counts its bands from 1 and the other arrays from 0, so R[4] is the 1000 Hz band.
  for (size_t B = 0; B < 8; ++B) R[B] = PowerInFile[static_cast<int>(B) + 1] + Values.EQ[B] - Values.Loss[B];
  if (Calibrated) {
    // Copied beforehand, because the loop sets R[4] itself to 0 and the bands after it would then
    // stay unshifted.
    const double At1k = R[4];
    for (double& V : R) V -= At1k;
  }
  return R;
}

bool ReadAsciiDirectivityText(const std::vector<std::string>& Lines, TDirectionalSourceData& Data,
                              int& LineNumber, std::string& Reason) {
  TMeaningfulLines Text(Lines);
  std::string Line;
  LineNumber = 0;
  auto Missing = [&] {
    LineNumber = Text.LineNumber();
    Reason = "Not enough meaningful lines in input.";
    return false;
  };
  if (!Text.Next(Line)) return Missing();
  // Only the first four letters count, in either case, so "Symmetric" and "SYMM" are the same.
  const std::string Form = AsciiUpperCase(ExtractWord(1, Line, WordDelims()).substr(0, 4));
  if (Form != "SYMM" && Form != "POLA" && Form != "FULL")
    Reason = "First line should start with 'SYMMETRIC','POLAR' or 'FULL':[" + Form + "].";
  if (!Text.Next(Line)) return Missing();
  const int Words = WordCount(Line, WordDelims());
  const std::string Natural = AsciiUpperCase(ExtractWord(1, Line, WordDelims()));
  // The flag is the last word of the line; words between it and the first are ignored.
  const std::string Flag = AsciiUpperCase(ExtractWord(Words, Line, WordDelims()));
  if (Words < 2 || Natural != "NATURAL" || (Flag != "TRUE" && Flag != "FALSE"))
    Reason = "Second line should start with 'NATURAL', and end with either 'FALSE' or 'TRUE'!";
  LineNumber = Text.LineNumber();
  // An empty Reason is the sign that both headings passed, so the caller must hand it in empty.
  if (!Reason.empty()) return false;

  const size_t ArcsPerBand = Form == "SYMM" ? 1 : Form == "POLA" ? 4 : 36;
  std::array<std::vector<TArc>, 8> Arcs;
  // Arcs are expected band after band, which makes 8, 32 or 288 lines for the three forms.
  for (size_t B = 0; B < 8; ++B)
    for (size_t I = 0; I < ArcsPerBand; ++I) {
      if (!Text.Next(Line)) return Missing();
      LineNumber = Text.LineNumber();
      if (WordCount(Line, WordDelims()) != 19) {
        Reason = "Wrong number of values in input: [" + Line + "].";
        return false;
      }
      TArc Arc{};
      for (int J = 0; J < 19; ++J)
        if (!ParseNumber(ExtractWord(J + 1, Line, WordDelims()), Arc[static_cast<size_t>(J)])) {
          Reason = "Faulty character: [" + Line + "]";
          return false;
        }
      Arcs[B].push_back(Arc);
    }

  // The arcs of a band meet in the two axis points, index 0 forward and 18 backward, so their
  // levels there must be exactly equal.
  for (size_t B = 0; B < 8; ++B)
    for (size_t End : {size_t{18}, size_t{0}})
      for (const TArc& Arc : Arcs[B])
        if (Arc[End] != Arcs[B][0][End]) {
          // No single line is at fault, and -1 makes the converter show a plain message instead of
          // opening the text in the editor.
          LineNumber = -1;
          Reason = std::string("Inconsistent input data (") + (End ? "backward" : "forward") +
                   " axis, " + std::to_string(OctaveBandFrequencies[B + 1]) + " Hz)";
          return false;
        }

  // Data is replaced only after all checks, so a faulty text leaves the caller's record as it was.
  Data = TDirectionalSourceData{};
  Data.Header.RefDistance = 1;
  Data.Header.IsNatural = Flag == "TRUE";
  for (size_t B = 0; B < 8; ++B) {
    // The 36 meridians round the axis, in 10-degree steps.
    std::array<TArc, 36> Meridians{};
    if (ArcsPerBand == 1) {
      Meridians.fill(Arcs[B][0]);
    } else if (ArcsPerBand == 36) {
      std::copy(Arcs[B].begin(), Arcs[B].end(), Meridians.begin());
    } else {
      for (size_t J = 0; J < 19; ++J) {
        double Smallest = 10000;
        for (const TArc& Arc : Arcs[B]) Smallest = std::min(Smallest, Arc[J]);
        // Lifts the smallest of the four levels to 100, so the squares below stay positive and the
        // division cannot meet a zero. R is taken off again at the end.
        const double R = 100 - Smallest;
        for (size_t I = 0; I < 4; ++I) {
          // Fills the quarter between two neighbouring arcs along an ellipse; % 4 joins the fourth
          // arc to the first. For levels 0 and -10, with -10 the smallest, R is 110 and the radii
          // are 110 and 100: S = 0 gives back 0, and S = 3 (30 degrees) gives about -2.8.
          const double A = std::pow(R + Arcs[B][I][J], 2), C = std::pow(R + Arcs[B][(I + 1) % 4][J], 2);
          for (size_t S = 0; S < 9; ++S) {
            const double Cos = std::cos(10.0 * static_cast<double>(S) * std::numbers::pi / 180);
            Meridians[9 * I + S][J] = std::sqrt(A * C / (A - (A - C) * Cos * Cos)) - R;
          }
        }
      }
    }
    for (int M = 0; M < 36; ++M)
      for (int J = 0; J < 19; ++J) {
        const float V = static_cast<float>(Meridians[static_cast<size_t>(M)][static_cast<size_t>(J)]);
        // Arcs run from forward to backward but the grid's elevation runs the other way, so the
        // forward level (J = 0) lands at index 18.
        GridLevel(Data, MeridianToAzimuthIndex(M), 18 - J, static_cast<int>(B) + 1) = V;
        // The meridian at 180 degrees is stored a second time in row 36, so both places hold the
        // same levels.
        if (M == 18) GridLevel(Data, 36, 18 - J, static_cast<int>(B) + 1) = V;
      }
  }
  return true;
}

bool ConvertAsciiDirectivityText(const std::string& InputFile, const std::string& OutputFile,
                                 const TEqAndLossDialog& Dialog) {
  std::vector<uint8_t> Bytes;
  std::string Error;
  if (!LoadDirectivityBytes(InputFile, Bytes, Error)) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    return false;
  }
  const std::vector<std::string> Lines = SplitLines(std::string(Bytes.begin(), Bytes.end()));
  TDirectionalSourceData Data{};
  int LineNumber = 0;
  std::string Reason;
  if (!ReadAsciiDirectivityText(Lines, Data, LineNumber, Reason)) {
    if (LineNumber < 0)
      ShowMessageDlg(Reason, TMsgDlgType::mtError, mbOK);
    else
      AskToShowFileInEditor(InputFile,
                            "Error in " + InputFile + " file at line " + std::to_string(LineNumber) +
                                "." + "\r\n" + Reason,
                            TMsgDlgType::mtError, 0, LineNumber, 0, true);
    return false;
  }
  const TSFreqArr PowerInFile = CalcBandPowers(Data);
  const bool Calibrated =
      ShowMessageDlg("Calibrated source (Sound Power Level = 0 dB re 10E-12 W at 1 kHz) ?\r\n"
                     "  - calcbrated sources are typically used for generic source types.\r\n"
                     "  - examples are the OMNI and SEMI directivities.",
                     TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
  // Without a dialog, sensitivity, equalisation and loss are all 0.
  const TEqAndLossValues V = Dialog ? Dialog(PowerInFile, Calibrated) : TEqAndLossValues{};

  TFreqArr Delta{};
  const int SensitivityBand = FrequencyToBand(V.SensitivityFrequency);
  // The typed level on the forward axis in the sensitivity band. With a sensitivity of 90 and a
  // typed level of -3, an uncalibrated source is raised by 93 before equalisation and loss.
  const double Forward = GridLevel(Data, 18, 18, SensitivityBand);
  for (int B = 1; B <= 8; ++B) {
    const size_t I = static_cast<size_t>(B - 1);
    // The loss is taken off, as the dialog's response row shows it.
    Delta[B] = Calibrated ? V.EQ[I] : V.Sensitivity - Forward + V.EQ[I] - V.Loss[I];
    Data.Header.Power[B] = static_cast<float>(PowerInFile[B] + Delta[B]);
  }
  if (Calibrated) {
    // Read before the loop, which changes band 5 as well. A 1000 Hz power of 94 takes 94 off all
    // bands, levels and powers alike, and leaves 0 in that band.
    const double P1k = Data.Header.Power[5];
    for (int B = 1; B <= 8; ++B) {
      Delta[B] -= P1k;
      Data.Header.Power[B] = static_cast<float>(Data.Header.Power[B] - P1k);
    }
  }
  for (int B = 1; B <= 8; ++B) {
    for (int A = 0; A < So8AzimuthRows; ++A)
      for (int E = 0; E < So8ElevationPoints; ++E)
        GridLevel(Data, A, E, B) = static_cast<float>(GridLevel(Data, A, E, B) + Delta[B]);
    // Uses the levels already shifted. The reader sets RefDistance to 1, so 20 dB come off: 90 on
    // the axis at 1 m is stored as 70 at 10 m.
    Data.Header.SPLOnAxisAt10m[B] = static_cast<float>(
        GridLevel(Data, 18, 18, B) - 20 * Log10OrFloorExt(10.0L / Data.Header.RefDistance));
  }
  if (!WriteDirectionalSourceFile(OutputFile, Data, Error)) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    return false;
  }
  return true;
}

}  // namespace telvo
