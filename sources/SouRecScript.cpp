/*
 * Turns the source and receiver lists into a line-based text script and back. On import, ReadLines
 * loads the whole file, TScriptReader hands out one statement at a time, and ReadStatement picks a
 * reader by keyword, which builds one object and adds it to SourceList or ReceiverList. The script
 * reader also carries the length factor, so a Unit line acts on the statements after it. A field
 * that does not read throws TScriptError, which unwinds to ImportSouRecScript. The export writes
 * its fields in the order in which the readers take them, so a change on one side needs its match
 * on the other.
 */
#include "sources/SouRecScript.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/TextHelpers.h"
#include "room/AcousticHelpers.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceKinds.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

// Empty while no renewer is installed, so it is tested before the call.
TRoomListsRenewer RoomListsRenewer;

constexpr const char* Q = "\"";
constexpr const char* CRLF = "\r\n";
constexpr int MaxSources = 1000;
// Used for the error text only: entry b names the band that is stored in EQ[b + 1].
constexpr std::array<int, 8> EqCentres = {63, 125, 250, 500, 1000, 2000, 4000, 8000};
// Indexed by the TRadiationType value on export, so the order has to follow that enum.
constexpr std::array<const char*, 2> RadiationNames = {"Lambert", "Spherical"};
// The index is cast to TNormalOrientation on import and taken from it on export: the order has to
// follow the enum.
constexpr std::array<const char*, 3> OrientationNames = {"Default", "Inverted", "Both"};

// A field that did not read: its message ends the import.
struct TScriptError {
  std::string Message;
};

// Puts the offending word in quotes on a line of its own below the label. It does not return,
// which is why ReadInt can end with it and needs no return value.
[[noreturn]] void Fail(const std::string& Label, const std::string& Word) {
  throw TScriptError{Label + CRLF + Q + Word + Q};
}

// Every comma reads as a point.
bool TryFloat(std::string Word, double& V) {
  std::replace(Word.begin(), Word.end(), ',', '.');
  if (Word.empty()) return false;
  std::istringstream S(Word);
  // The classic locale keeps the point as decimal sign whatever the program's own locale is.
  S.imbue(std::locale::classic());
  S >> V;
  // Extraction stops at the first character that does not fit, so without the end test "2m" would
  // pass as 2.
  return !S.fail() && S.eof();
}

// A missing word reads as an empty one and fails with the same label. Callers therefore test the
// word count first for optional fields and call this directly for required ones.
double ReadFloat(const std::vector<std::string>& W, std::size_t i, const std::string& Label) {
  const std::string Word = i < W.size() ? W[i] : std::string();
  double V = 0;
  if (!TryFloat(Word, V)) Fail(Label, Word);
  return V;
}

// Same contract as ReadFloat for whole numbers: a missing word fails too.
int32_t ReadInt(const std::vector<std::string>& W, std::size_t i, const std::string& Label) {
  const std::string Word = i < W.size() ? W[i] : std::string();
  try {
    std::size_t End = 0;
    const long V = std::stol(Word, &End);
    // stol accepts a leading number, so End must reach the end of the word: "12a" stops at 2 of 3
    // characters and is refused, as is "3.0". The range test matters where long has 64 bits.
    if (End == Word.size() && V >= INT32_MIN && V <= INT32_MAX) return static_cast<int32_t>(V);
  } catch (const std::exception&) {
  }
  Fail(Label, Word);
}

// Words split at tabs, blanks and no-break blanks.
std::vector<std::string> SplitWords(const std::string& Line) {
  // A no-break blank is U+00A0 in UTF-8 (C2 A0), or the lone byte A0 of an 8-bit text.
  std::string S;
  S.reserve(Line.size());
  for (std::size_t i = 0; i < Line.size(); ++i) {
    const char C = Line[i];
    // The pair is tested before the lone byte, otherwise the C2 would stay behind as part of a
    // word.
    if (C == '\xC2' && i + 1 < Line.size() && Line[i + 1] == '\xA0') {
      S += ' ';
      ++i;
    } else {
      S += C == '\t' || C == '\xA0' ? ' ' : C;
    }
  }
  std::vector<std::string> W;
  std::istringstream In(S);
  for (std::string Word; In >> Word;) W.push_back(Word);
  return W;
}

// The first double-quoted text of Rest: taken out with everything before it.
std::string TakeQuoted(std::string& Rest) {
  const std::size_t Open = Rest.find('"');
  if (Open == std::string::npos) return {};
  const std::size_t Close = Rest.find('"', Open + 1);
  // An unclosed quote takes the whole remainder as text and leaves nothing for later fields.
  if (Close == std::string::npos) {
    std::string Text = Rest.substr(Open + 1);
    Rest.clear();
    return Text;
  }
  std::string Text = Rest.substr(Open + 1, Close - Open - 1);
  Rest.erase(0, Close + 1);
  return Text;
}

// The eight equaliser values from W[First], clamped to +-200 dB.
void ReadEq(const std::vector<std::string>& W, std::size_t First, TFreqArr& EQ) {
  for (std::size_t b = 0; b < 8; ++b)
    EQ[b + 1] = std::clamp(ReadFloat(W, First + b, "Error reading Equalisation at " +
                                                      std::to_string(EqCentres[b]) + " Hz:"),
                           -200.0, 200.0);
}

[[noreturn]] void EqCountError() {
  throw TScriptError{std::string("Error reading Equalisation:") + CRLF + "  list " + "8" +
                     " EQ values or none at all!"};
}

// Any word but "spherical", in either case, means Lambert; a misspelt one raises no error.
TRadiationType RadiationOf(const std::string& Word) {
  return AsciiUpperCase(Word) == "SPHERICAL" ? rtSpherical : rtLambert;
}

// Without a surface table no surface exists, so each source that refers to one is refused.
bool SurfaceExists(int32_t UserNo) {
  return SurfaceStringHash != nullptr && SurfaceStringHash->GetTelvoNumber(UserNo) >= 0;
}

// Joins the six names for the error message with commas, and with "or" before the last.
std::string UnitNamesText() {
  std::string S;
  for (std::size_t i = 0; i < 6; ++i) {
    if (i == 5) S += " or ";
    else if (i > 0) S += ",";
    S += Q;
    S += MetricUnits[i].LongName;
    S += Q;
  }
  return S;
}

// Holds the script's lines and the state that lasts from one statement to the next. Statements
// that span several lines draw their further lines from the same object, so comments and line
// numbers work inside them as well.
class TScriptReader {
 public:
  explicit TScriptReader(std::vector<std::string> Lines) : FLines(std::move(Lines)) {}

  // The next line that is a statement; false at the end of the lines.
  bool NextStatement(std::string& Line) {
    while (FNext < FLines.size()) {
      const std::string T = TrimStr(FLines[FNext++]);
      // Counts blank and comment lines too, so that LineNo matches the line shown in the text
      // editor.
      ++FLineNo;
      if (FInComment) {
        if (!T.empty() && T[0] == '}') {
          FInComment = false;
          if (TrimStr(T.substr(1)).empty()) continue;
          Line = T;
          return true;
        }
        continue;
      }
      if (T.empty()) continue;
      if (T[0] == '{') {
        FInComment = true;
        continue;
      }
      // These three characters mark a single line as a remark.
      if (T[0] == '*' || T[0] == ':' || T[0] == ';') continue;
      Line = T;
      return true;
    }
    return false;
  }
  int LineNo() const { return FLineNo; }

  double Factor = 1;  // metres per script unit

 private:
  std::vector<std::string> FLines;
  std::size_t FNext = 0;
  int FLineNo = 0;
  bool FInComment = false;
};

// Sets the factor for the lengths that follow; a later Unit line replaces it. A number is tried
// first, then the unit names regardless of case.
void ReadUnit(const std::string& Line, TScriptReader& R) {
  const std::vector<std::string> W = SplitWords(Line);
  const std::string Word = W.size() > 1 ? W[1] : std::string();
  double V = 0;
  if (TryFloat(Word, V)) {
    if (V < 0.001 || V > 1)
      throw TScriptError{std::string("Error reading custom unit: ") + Q + Line + Q +
                         ", must be a value between 0.001 and 1."};
    // Custom units are kept to thousandths of a metre, the precision the export writes: 0.3048
    // becomes 304.8, then 305, and ends as 0.305.
    R.Factor = std::nearbyint(V * 1000) / 1000;
    return;
  }
  for (std::size_t i = 0; i < 6; ++i)
    if (AsciiUpperCase(Word) == AsciiUpperCase(MetricUnits[i].LongName)) {
      R.Factor = MetricUnits[i].Size;
      return;
    }
  throw TScriptError{std::string("Illegal unit type: ") + Q + AsciiUpperCase(Word) + Q +
                     ", must be one of the values " + UnitNamesText()};
}

// Needs the three coordinates as the first words and returns metres: with centimetres, a factor of
// 0.01, the word 250 gives 2.5.
TPt3D ReadPosition(const std::vector<std::string>& W, double Factor) {
  const double X = ReadFloat(W, 0, "Error reading X-coordinate:");
  const double Y = ReadFloat(W, 1, "Error reading Y-coordinate:");
  const double Z = ReadFloat(W, 2, "Error reading Z-coordinate:");
  return TPt3D(X * Factor, Y * Factor, Z * Factor);
}

void AddSource(std::unique_ptr<TAbstractSourceObj> S) {
  // The per-source files are numbered up to 1000: no source beyond that.
  if (SourceList->Count() >= MaxSources) return;
  // Copied first, because the order in which arguments are evaluated is not fixed and S could
  // already be moved from when its description is read.
  const std::string D = S->Description;
  SourceList->AddNumberedItem(D, std::move(S));
}

// Rest is taken by value because TakeQuoted cuts it. The position is required; the other fields
// may be left off from the end and then keep the defaults of the object.
void ReadPoint(int32_t Number, const std::string& Description, std::string Rest, double Factor) {
  auto P = std::make_unique<TPointSourceObj>();
  P->Number = Number;
  P->Description = Description;
  const std::vector<std::string> W = SplitWords(Rest);
  P->AbsPosition = ReadPosition(W, Factor);
  if (W.size() > 3) P->Azimuth = std::clamp(ReadFloat(W, 3, "Error reading Azimuth angle in line:"), -180.0, 180.0);
  if (W.size() > 4) P->Elevation = std::clamp(ReadFloat(W, 4, "Error reading Elevation angle in line:"), -90.0, 90.0);
  if (W.size() > 5) P->Rotation = std::clamp(ReadFloat(W, 5, "Error reading Rotation angle in line:"), -180.0, 180.0);
  // The directivity name may hold blanks, so word positions behind it are unknown. TakeQuoted
  // removes the name together with the six numbers before it, and the new split T starts at the
  // delay.
  if (W.size() > 6) {
    P->SourceType = TakeQuoted(Rest);
    const std::vector<std::string> T = SplitWords(Rest);
    if (!T.empty()) P->Delay = std::clamp(ReadFloat(T, 0, "Error reading delay:"), -10000.0, 10000.0);
    if (T.size() >= 2) P->Gain = std::clamp(ReadFloat(T, 1, "Error reading Gain in line:"), -100.0, 100.0);
    if (T.size() > 9) {
      // Delay, gain and eight bands make ten words.
      if (T.size() != 10) EqCountError();
      ReadEq(T, 2, P->EQ);
    }
  }
  AddSource(std::move(P));
}

// Takes no factor, as no field here is a length. Fields behind the surface number are optional
// from the end.
void ReadSurface(int32_t Number, const std::string& Description, const std::string& Rest) {
  auto S = std::make_unique<TSurfaceSourceObj>();
  S->Number = Number;
  S->Description = Description;
  const std::vector<std::string> W = SplitWords(Rest);
  S->SurfaceNo = ReadInt(W, 0, "Error surface number:");
  // W[0] exists at this point, since ReadInt has just read it.
  if (!SurfaceExists(S->SurfaceNo)) Fail("Referencing a surface number which is not defined:", W[0]);
  if (W.size() > 1) {
    // Unlike keywords and unit names, these two words must be in capitals.
    if (W[1] != "TRUE" && W[1] != "FALSE")
      throw TScriptError{std::string("Error: ") + Q + "Normal inverted" + Q +
                         " parameter can only take the values " + Q + "TRUE" + Q + " or " + Q + "FALSE" +
                         Q + ":" + CRLF + Q + W[1] + Q};
    S->NormalInverted = W[1] == "TRUE";
  }
  if (W.size() > 2) S->RadiationType = RadiationOf(W[2]);
  if (W.size() > 3) S->Delay = ReadFloat(W, 3, "Error reading delay:");
  if (W.size() > 4) S->Gain = ReadFloat(W, 4, "Error reading Gain in line:");
  if (W.size() > 5) {
    // Five fields and eight bands make thirteen words.
    if (W.size() != 13) EqCountError();
    ReadEq(W, 5, S->EQ);
  }
  AddSource(std::move(S));
}

// One header line, then a line with the number of surfaces, then that many lines of surface number
// and orientation. The object joins the list only when the last line has read, so an error on the
// way leaves no partial source.
void ReadMultiSurface(int32_t Number, const std::string& Description, const std::string& Rest,
                      TScriptReader& R) {
  auto M = std::make_unique<TMultiSurfaceSourceObj>();
  M->Number = Number;
  M->Description = Description;
  const std::vector<std::string> W = SplitWords(Rest);
  if (!W.empty()) M->RadiationType = RadiationOf(W[0]);
  if (W.size() > 1) M->Delay = ReadFloat(W, 1, "Error reading delay:");
  if (W.size() > 2) M->Gain = ReadFloat(W, 2, "Error reading Gain in line:");
  if (W.size() > 4) {
    // Three fields and eight bands make eleven words.
    if (W.size() != 11) EqCountError();
    ReadEq(W, 3, M->EQ);
  }
  std::string Line;
  // Line is reused from here on; the header's fields are already in M.
  if (!R.NextStatement(Line)) throw TScriptError{"Unexpected end of file 0 surfaces expected in multi surface.\r\n"};
  const std::vector<std::string> C = SplitWords(Line);
  const int32_t N = ReadInt(C, 0, "Error reading Number of surface in multi surface:");
  if (N <= 0) Fail("Error reading Number of surface in multi surface:", C[0]);
  for (int32_t k = 0; k < N; ++k) {
    if (!R.NextStatement(Line))
      throw TScriptError{"Unexpected end of file " + std::to_string(N) + " surfaces expected in multi surface." + CRLF};
    const std::vector<std::string> S = SplitWords(Line);
    TNumberAndInvertion E;
    E.SurfaceNo = ReadInt(S, 0, "Expecting a surface number for multi surface:");
    if (!SurfaceExists(E.SurfaceNo)) Fail("Referencing a surface number which is not defined:", S[0]);
    // The orientation is required: a missing word is empty, matches no name and raises the error
    // below.
    const std::string O = S.size() > 1 ? S[1] : std::string();
    std::size_t i = 0;
    while (i < OrientationNames.size() && AsciiUpperCase(O) != AsciiUpperCase(OrientationNames[i])) ++i;
    if (i == OrientationNames.size())
      throw TScriptError{std::string("Error: <Normal orientation> parameter can only take the values ") + Q +
                         "Default" + Q + CRLF + Q + "Inverted" + Q + CRLF + Q + "Both" + Q + ":" + CRLF + Q + O + Q};
    E.NormalOrientation = static_cast<TNormalOrientation>(i);
    M->MultiSurfaces.push_back(E);
  }
  M->NumberOfSurfaces = static_cast<int32_t>(M->MultiSurfaces.size());
  AddSource(std::move(M));
}

// The position and the length are required. Both are scaled by the factor; angles, delay and gain
// are not.
void ReadLine(int32_t Number, const std::string& Description, const std::string& Rest, double Factor) {
  auto L = std::make_unique<TLineSourceObj>();
  L->Number = Number;
  L->Description = Description;
  const std::vector<std::string> W = SplitWords(Rest);
  L->AbsPosition = ReadPosition(W, Factor);
  // In metres first, then within 0.1 m and the room's diagonal.
  const double Length = ReadFloat(W, 3, "Error reading length:") * Factor;
  // Without room data the length is its own upper bound, so only the lower one acts.
  const double Diagonal = RoomData ? RoomData->RoomDiagonal : Length;
  // The minimum is applied last, so 0.1 m wins even if the diagonal is smaller. A length of 30 m
  // in a room with a 20 m diagonal becomes 20 m.
  L->Length = std::max(std::min(Length, Diagonal), 0.1);
  if (W.size() > 4) L->Azimuth = std::clamp(ReadFloat(W, 4, "Error reading Azimuth angle:"), -180.0, 180.0);
  if (W.size() > 5) L->Elevation = std::clamp(ReadFloat(W, 5, "Error reading Elevation angle:"), -90.0, 90.0);
  if (W.size() > 6) L->RadiationType = RadiationOf(W[6]);
  if (W.size() > 7) L->Delay = ReadFloat(W, 7, "Error reading delay:");
  if (W.size() > 8) L->Gain = ReadFloat(W, 8, "Error reading Gain:");
  if (W.size() > 9) {
    // Nine fields and eight bands make seventeen words.
    if (W.size() != 17) EqCountError();
    ReadEq(W, 9, L->EQ);
  }
  AddSource(std::move(L));
}

// A new receiver is switched on in each layer. Words behind the three coordinates are ignored.
void ReadReceiver(const std::string& Description, const std::string& Rest, double Factor) {
  int32_t Number = 1;
  ReceiverList->GetUserNumberToAdd(Number);
  auto Rec = std::make_unique<TReceiverPositionObj>();
  Rec->Number = Number;
  Rec->Description = Description;
  Rec->ActiveInReceiverLayer.fill(true);
  Rec->AbsPosition = ReadPosition(SplitWords(Rest), Factor);
  const std::string D = Rec->Description;
  ReceiverList->AddNumberedItem(D, std::move(Rec));
}

// Handles one statement and compares its keyword regardless of case. Unit comes first because it
// adds nothing to a list and needs no number.
void ReadStatement(const std::string& Line, TScriptReader& R) {
  const std::vector<std::string> W = SplitWords(Line);
  const std::string Keyword = AsciiUpperCase(W.empty() ? std::string() : W[0]);
  if (Keyword == "UNIT") {
    ReadUnit(Line, R);
    return;
  }
  // The rest after the keyword, with the description taken out.
  std::string Rest = TrimLeftStr(Line.substr(Line.find(W[0]) + W[0].size()));
  std::string Description;
  // The first quoted text of the line counts as the description, so on a Point line it has to
  // stand before the directivity name, even when it is empty.
  if (Rest.find('"') != std::string::npos) Description = TakeQuoted(Rest);
  if (Keyword == "RECEIVER") {
    ReadReceiver(Description, Rest, R.Factor);
    return;
  }
  // Scripts hold no numbers: each source gets one from the list as it stands now, so it must be
  // added before the next statement asks.
  int32_t Number = 1;
  SourceList->GetUserNumberToAdd(Number);
  if (Keyword == "POINT") ReadPoint(Number, Description, Rest, R.Factor);
  else if (Keyword == "SURFACE") ReadSurface(Number, Description, Rest);
  else if (Keyword == "MULTISURFACE") ReadMultiSurface(Number, Description, Rest, R);
  else if (Keyword == "LINE") ReadLine(Number, Description, Rest, R.Factor);
  else throw TScriptError{std::string("Unknown Keyword:") + Q + W[0] + Q};
}

// A file that does not open gives no lines. Reading is binary, so the carriage return of each line
// is taken off by hand.
std::vector<std::string> ReadLines(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  std::string Text = S.str();
  // The mark would otherwise stick to the first word and spoil its keyword or comment sign.
  if (Text.starts_with("\xEF\xBB\xBF")) Text.erase(0, 3);
  std::vector<std::string> Lines;
  std::istringstream L(Text);
  for (std::string Line; std::getline(L, Line);) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    Lines.push_back(Line);
  }
  return Lines;
}

// The kinds erased before the lists change: appending makes the multi-point results stale,
// replacing every calculation and result file of the sources.
SetOfTFiles AppendKinds() { return {TFiles::MPtEx, TFiles::_3DMatrix, TFiles::MSource}; }
SetOfTFiles ReplaceKinds() {
  SetOfTFiles K{TFiles::RaysAndTransitionOrder, TFiles::LocalSouDir, TFiles::His, TFiles::HisHit,
                TFiles::IMSTree, TFiles::Ill, TFiles::QRv};
  // Both loops go by the numeric values of TFiles and leave out 51, so reordering that enum
  // changes what gets erased.
  for (int k = 35; k <= 50; ++k) K.Include(static_cast<TFiles>(k));
  for (int k = 52; k <= 61; ++k) K.Include(static_cast<TFiles>(k));
  return K;
}

// ---- export ----

std::string Num(int Decimals, double V) { return FloatToStrFixed(Decimals, V); }
// Lengths follow the user's unit and its decimals, which is why the export also writes a Unit
// line; other values have three fixed decimals.
std::string Length(double Metres) { return Num(DimensionDecimals(), RoundToUserUnits(Metres)); }

// The fields that end each source line, in the order the readers expect. The tab at the very end
// adds no word when the line is split again.
std::string Tail(const TAbstractSourceObj& S) {
  std::string T = Num(3, S.Delay) + "\t" + Num(3, S.Gain) + "\t";
  for (int b = 1; b <= 8; ++b) T += Num(3, S.EQ[static_cast<std::size_t>(b)]) + "\t";
  return T;
}

std::string Quoted(const std::string& S) { return std::string(Q) + S + Q; }

}  // namespace

// The swap leaves the previous renewer in the parameter, so the caller gets it back and can
// restore it later.
TRoomListsRenewer SetRoomListsRenewer(TRoomListsRenewer Renewer) {
  std::swap(RoomListsRenewer, Renewer);
  return Renewer;
}

void ExportSouRecScript(const std::string& FileName) {
  if (!SourceList || !ReceiverList) return;
  if (SourceList->Count() == 0 && ReceiverList->Count() == 0) {
    ShowMessageDlg("Source and receiver lists are empty - export canceled!", TMsgDlgType::mtError, mbOK);
    return;
  }
  std::error_code Ec;
  if (std::filesystem::exists(FileName, Ec) &&
      ShowMessageDlg(std::string("Specified file ") + Q + FileName + " already exists - overwrite ?",
                     TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
    return;
  // The braces make the import skip this block as a comment. No line inside may start with a
  // closing brace, or the comment would end there.
  std::vector<std::string> L = {
      "{",
      "Format description (.SouRecScript):",
      "1)Numbers must be integer values",
      "2)Floating points allow decimal point written as comma or point",
      "3)Texts must be in quotes (descriptions and filenames)",
      "4)Check marks can take the values TRUE for checked and FALSE for unchecked",
      "",
      std::string("Unit <Value> - value can be ") + Q + "metres" + Q + "," + Q + "centimetres" + Q + "," + Q +
          "millimetres" + Q + "," + Q + "Inches" + Q + "," + Q + "feet" + Q + "," + Q + "yards" + Q +
          " or a custom scale factor e.g. 0.0254 for inches. If omitted then metres is assumed.",
      std::string("Point ") + Q + "Description" + Q + "<X><Y><Z><Azimuth><Elevation><Rotation> " + Q +
          "Directivity file name" + Q + "<Delay><Gain><Eight Eq's>",
      "Array sources are not be included in this format!!!!!!!!",
      std::string("Surface ") + Q + "Description" + Q +
          "<Surface Number><Invert Normal><Scatter Coeff><Delay><Gain><Eight Eq's>",
      std::string("MultiSurface ") + Q + "Description" + Q + "<Scatter Coeff><Delay><Gain><Eight Eq's>",
      "\tseperate line: <NumberOfSurfacesInMultiSurface>",
      "\tfollowed by NumberOfSurfaces lines: <Surface Number><Invert Normal>",
      std::string("Line ") + Q + "Description" + Q +
          "<X><Y><Z><Length><Azimuth><Elevation><Scatter Coeff><Delay><Gain><Eight Eq's>",
      std::string("Receiver ") + Q + "Description" + Q + "<X><Y><Z>",
      "}",
      ""};
  const auto Unit = SetupParameters.SelectedDimensionType;
  // Metres need no line, because the reader starts with a factor of 1.
  if (Unit == TMetricScaleType::msCustom)
    L.push_back("Unit\t" + Num(3, SetupParameters.DimmensionUnitSize));
  else if (Unit != TMetricScaleType::msMetres)
    L.push_back(std::string("Unit\t") + MetricUnits[static_cast<std::size_t>(Unit)].LongName);
  for (int i = 0; i < SourceList->Count(); ++i) {
    const TAbstractSourceObj* S = SourceList->Source(i);
    // A source that matches none of the four types is left out without a message.
    if (const auto* P = dynamic_cast<const TPointSourceObj*>(S)) {
      L.push_back("Point\t" + Quoted(P->Description) + "\t" + Length(P->AbsPosition.x) + "\t" +
                  Length(P->AbsPosition.y) + "\t" + Length(P->AbsPosition.z) + "\t" + Num(3, P->Azimuth) + "\t" +
                  Num(3, P->Elevation) + "\t" + Num(3, P->Rotation) + "\t" + Quoted(P->SourceType) + "\t" + Tail(*P));
    } else if (const auto* U = dynamic_cast<const TSurfaceSourceObj*>(S)) {
      L.push_back("Surface\t" + Quoted(U->Description) + "\t" + std::to_string(U->SurfaceNo) + "\t" +
                  (U->NormalInverted ? "TRUE" : "FALSE") + "\t" + RadiationNames[U->RadiationType] + "\t" + Tail(*U));
    } else if (const auto* M = dynamic_cast<const TMultiSurfaceSourceObj*>(S)) {
      L.push_back("MultiSurface\t" + Quoted(M->Description) + "\t" + RadiationNames[M->RadiationType] + "\t" + Tail(*M));
      // The count comes from the list itself, so it agrees with the lines that follow it.
      L.push_back(std::to_string(M->MultiSurfaces.size()));
      for (const TNumberAndInvertion& E : M->MultiSurfaces)
        L.push_back(std::to_string(E.SurfaceNo) + "\t" + OrientationNames[std::min<std::size_t>(E.NormalOrientation, 2)]);
    } else if (const auto* N = dynamic_cast<const TLineSourceObj*>(S)) {
      L.push_back("Line\t" + Quoted(N->Description) + "\t" + Length(N->AbsPosition.x) + "\t" +
                  Length(N->AbsPosition.y) + "\t" + Length(N->AbsPosition.z) + "\t" + Length(N->Length) + "\t" +
                  Num(3, N->Azimuth) + "\t" + Num(3, N->Elevation) + "\t" + RadiationNames[N->RadiationType] + "\t" +
                  Tail(*N));
    }
  }
  for (int i = 0; i < ReceiverList->Count(); ++i) {
    const TReceiverPositionObj* R = ReceiverList->Receiver(i);
    if (!R) continue;
    L.push_back("Receiver\t" + Quoted(R->Description) + "\t" + Length(R->AbsPosition.x) + "\t" +
                Length(R->AbsPosition.y) + "\t" + Length(R->AbsPosition.z));
  }
  // Binary mode keeps the line ends as written, with no second carriage return added.
  std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
  Out << "\xEF\xBB\xBF";
  for (const std::string& Line : L) Out << Line << CRLF;
  // Closing flushes the buffer, so the test after it also catches errors that show up only then.
  Out.close();
  if (!Out) ShowMessageDlg("Could not write " + FileName, TMsgDlgType::mtError, mbOK);
}

// Asks all questions before the lists are touched: cancelling or declining leaves them as they
// were. The lists are saved only after the whole script has read, which is what lets an error fall
// back on their files.
bool ImportSouRecScript(const std::string& FileName) {
  if (!SourceList || !ReceiverList) return false;
  // A missing file is said before anything is asked or erased.
  std::error_code Ec;
  if (!std::filesystem::exists(FileName, Ec)) {
    ShowMessageDlg(std::string("Specified file ") + Q + FileName + " did not exist - import canceled",
                   TMsgDlgType::mtError, mbOK);
    return true;
  }
  // With both lists empty no question is asked and the import counts as a replacement.
  int Answer = mrNo;
  if (SourceList->Count() > 0 || ReceiverList->Count() > 0)
    Answer = ShowMessageDlg(std::string("Append contents of SouRecScript file to the existing lists of sources and receivers?") +
                                CRLF + "   (choose NO to clear lists before import)",
                            TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel);
  if (Answer == mrCancel) return false;
  const bool Replace = Answer != mrYes;
  // Appending names fewer kinds of files than replacing, so the answer above has to be known
  // first.
  if (SourceList->ConfirmOverwriteCalcAndResultFiles(Replace ? ReplaceKinds() : AppendKinds(), 0, "Erase files ?",
                                                     TconfOvrWriteFiles::confOnFileErase) != mrYes)
    return false;
  if (Replace) {
    SourceList->DeleteAll();
    ReceiverList->DeleteAll();
  }

  TScriptReader R(ReadLines(FileName));
  try {
    for (std::string Line; R.NextStatement(Line);) ReadStatement(Line, R);
  } catch (const TScriptError& E) {
    // The lists in memory may hold the sources and receivers read before the faulty line; reading
    // the files discards them.
    SourceList->Read();
    ReceiverList->Read();
    AskToShowFileInEditor(FileName,
                          "Error in " + FileName + " file at line " + std::to_string(R.LineNo()) + "." + CRLF + E.Message,
                          TMsgDlgType::mtError, 1000017, R.LineNo(), 1, true);
    return false;
  }
  // Runs only once the script has read to its end, and before the new lists are saved.
  if (Replace && RoomListsRenewer) RoomListsRenewer();
  SourceList->Save();
  ReceiverList->Save();
  NotifySourcesChanged();
  return true;
}

}  // namespace telvo
