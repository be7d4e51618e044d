/*
 * Produces the statement text that the editor inserts or starts a file with, and looks up words
 * and hints in a line. The functions work on plain strings and line lists and leave the editor
 * itself to the caller; ArraySelectedLines and TakeNoNameNumber change what they are given, the
 * others return new text. Generated fields are separated by tabs, and whole lines of the block and
 * file templates end in TemplateLineEnd. The fixed lists are built on first use and then shared.
 */
#include "notewell/Templates.h"

#include <algorithm>
#include <array>
#include <map>

#include "core/TextHelpers.h"

namespace telvo::notewell {

namespace {

// Holds the same two characters as IsBlank. Change both together, or FirstWord and CurrentWord
// will disagree on where a word ends.
const TCharSet& Blanks() {
  static const TCharSet Delims = MakeCharSet("\t ");
  return Delims;
}

bool IsBlank(char C) { return C == '\t' || C == ' '; }

// A negative count gives an empty string; converted to size_t unchecked, it would ask for an
// enormous one.
std::string Tabs(int N) { return std::string(static_cast<std::size_t>(std::max(N, 0)), '\t'); }

// Scales a channel from 0..255 to 0..1, so 0 gives 0 and 255 gives 1.
std::string Fraction(uint8_t Channel) {
  return FloatToStrTrimmed(3, static_cast<long double>(Channel) / 255.0L);
}

}  // namespace

// The second string is empty for items outside the two groups. The first and third may differ in
// spelling, as "NumbOffset" and "NumbOffSet" do.
const std::vector<TKeywordMenuItem>& KeywordMenuItems() {
  static const std::vector<TKeywordMenuItem> Items = {
      {"Const", "", "Const"},
      {"Var", "", "Var"},
      {"NumbOffset", "", "NumbOffSet"},
      {"PtCounter", "", "PtCounter"},
      {"Pt", "", "Pt"},
      {"MPt", "", "MPt"},
      {"CountPt", "", "CountPt"},
      {"Surf", "", "Surf"},
      {"MSurf", "", "MSurf"},
      {"LSurf", "", "LSurf"},
      {"RevSurf", "", "RevSurf"},
      {"ElevSurf", "", "ElevSurf"},
      {"CountSurf", "", "CountSurf"},
      {"Box", "Hybrid statements", "Box"},
      {"BoundingBox", "Hybrid statements", "BoundingBox"},
      {"Cylinder", "Hybrid statements", "Cylinder"},
      {"Cyinder2", "Hybrid statements", "Cylinder2"},
      {"Cone", "Hybrid statements", "Cone"},
      {"Dome", "Hybrid statements", "Dome"},
      {"Dome2", "Hybrid statements", "Dome2"},
      {"MReset", "Coordinate manipulation", "MReset"},
      {"MTranslate", "Coordinate manipulation", "MTranslate"},
      {"MPop", "Coordinate manipulation", "MPop"},
      {"MRotateX", "Coordinate manipulation", "MRotateX"},
      {"MRotateY", "Coordinate manipulation", "MRotateY"},
      {"MRotateZ", "Coordinate manipulation", "MRotateZ"},
      {"MScale", "Coordinate manipulation", "MScale"},
      {"For", "", "For"},
      {"End", "", "End"},
      {"BlockBegin", "", "BlockBegin"},
      {"BlockEnd", "", "BlockEnd"},
  };
  return Items;
}

// A comma in the formatted number becomes a point, so ColourCodeText and ArraySelectedLines write
// a point even where the formatting uses a decimal comma.
std::string ThreeDecimalText(double Value) {
  return ReplaceChar(FloatToStrTrimmed(3, Value), U',', U'.');
}

// The number offset and the layer name are left as question marks; only the colour is filled in.
// The row of 60 stars stands before and after the block.
std::string LayerBlockText(uint8_t Red, uint8_t Green, uint8_t Blue) {
  const std::string Stars(60, '*');
  const std::string E = TemplateLineEnd;
  return Stars + E + "MReset" + E + "NumbOffSet ?000" + E + "Layer\t\"?\"\t" + Fraction(Red) +
         "\t" + Fraction(Green) + "\t" + Fraction(Blue) + E + Stars + E;
}

// Gives the three values alone, without a line end, so that they can go into the middle of a line.
std::string ColourCodeText(uint8_t Red, uint8_t Green, uint8_t Blue) {
  const auto Part = [](uint8_t C) { return ThreeDecimalText(C / 255.0); };
  return Part(Red) + "\t" + Part(Green) + "\t" + Part(Blue);
}

// Gives the lowest free number and marks it in Used: with 1, 2 and 4 taken it returns 3. Number 0
// is never given out. When all of 1 to 255 are taken it returns 1 again, so the result is then not
// unique.
int TakeNoNameNumber(TNoNameSet& Used) {
  for (int N = 1; N <= 255; ++N) {
    if (!Used.test(static_cast<std::size_t>(N))) {
      Used.set(static_cast<std::size_t>(N));
      return N;
    }
  }
  return 1;
}

// The position decides the layer number in a new file: Blue is "#1", Cream is "#15".
// NewParametricFileText reads 15 entries by index, so the list must not become shorter than its
// block count.
const std::vector<std::string>& DefaultLayerColours() {
  static const std::vector<std::string> Colours = {
      "Blue", "Fuchsia", "Gray",    "Green", "Lime",       "Maroon", "Navy", "Olive",
      "Purple", "SkyBlue", "Teal", "MoneyGreen", "Aqua", "White", "Cream"};
  return Colours;
}

// In the order in which NewParametricFileText tests its flags, which is not the order of the lines
// it writes: the Layer line comes last in a block.
const std::vector<std::string>& NewFileItemCaptions() {
  static const std::vector<std::string> Captions = {"Default layers", "NumbOffSet", "MReset",
                                                    "MTranslate",     "Unit",       "CoordSys"};
  return Captions;
}

std::string NewParametricFileText(const TNewFileItems& Items) {
  const std::string E = TemplateLineEnd;
  std::string Text = "###" + E;
  const bool Any = Items.DefaultLayers || Items.NumbOffSet || Items.MReset || Items.MTranslate ||
                   Items.Unit || Items.CoordSys;
  if (Any) {
    // One block per default colour, or a single block when only other items are chosen. The third
    // block (J = 2) gets the offset 20000 and the layer "#3" in Gray; a single block gets the
    // offset 0 and no Layer line.
    const int Blocks = Items.DefaultLayers ? 15 : 1;
    for (int J = 0; J < Blocks; ++J) {
      Text += E + "BlockBegin\t" + E;
      if (Items.NumbOffSet) Text += "NumbOffSet\t" + std::to_string(J * 10000) + E;
      if (Items.MReset) Text += "MReset" + E;
      if (Items.MTranslate) Text += "MTranslate\t0\t0\t0" + E;
      if (Items.Unit) Text += "Unit\tMetres" + E;
      if (Items.CoordSys) Text += "CoordSys\tX\tY\tZ" + E;
      if (Items.DefaultLayers)
        Text += "Layer\t\"#" + std::to_string(J + 1) + "\"\t" +
                DefaultLayerColours()[static_cast<std::size_t>(J)] + E;
      Text += E + "BlockEnd\t" + E;
    }
  } else {
    // With nothing chosen, the two markers enclose just an empty line.
    Text += E;
  }
  return Text + "###" + E;
}

// Wraps the selected lines in one "for" loop per repeated axis, with X outermost and Z innermost.
// Each pass moves the coordinate system by counter times distance, runs the lines and pops the
// move again. First and Last are both included and count from 0.
TArrayResult ArraySelectedLines(std::vector<std::string>& Lines, int First, int Last,
                                const TArraySettings& S) {
  struct TAxis {
    const char* Counter;
    int Count;
    double Distance;
  };
  const std::array<TAxis, 3> Axes = {TAxis{"CntX", S.XCount, S.XDistance},
                                     TAxis{"CntY", S.YCount, S.YDistance},
                                     TAxis{"CntZ", S.ZCount, S.ZDistance}};
  // An axis takes part only with a count above 1. When none does, the function returns before it
  // touches Lines.
  const int N = static_cast<int>(
      std::count_if(Axes.begin(), Axes.end(), [](const TAxis& A) { return A.Count > 1; }));
  if (N == 0) return TArrayResult::NothingToRepeat;
  const int Size = static_cast<int>(Lines.size());
  // Out-of-range selections are pulled into the text, and a Last before First becomes First. An
  // empty text gives 0 for both, which is valid once the empty line below has been added.
  First = std::clamp(First, 0, std::max(Size - 1, 0));
  Last = std::clamp(Last, First, std::max(Size - 1, 0));
  if (Lines.empty()) Lines.emplace_back();

  // The body stands inside N loops and is indented by as many tabs.
  const std::string I = Tabs(N);
  for (int L = First; L <= Last; ++L) Lines[static_cast<std::size_t>(L)].insert(0, I);

  // The closing lines, innermost first. For two axes these are NumbOffSet and MPop with two tabs,
  // "End" with one tab and "End" with none, matching the indents of the "for" lines.
  std::vector<std::string> After = {I + "NumbOffSet\tAuto", I + "MPop"};
  for (int K = 1; K <= N; ++K) After.push_back(Tabs(N - K) + "End");
  // The lines after the selection go in before those in front of it: inserting at First would
  // shift the selection and make Last point to the wrong line.
  Lines.insert(Lines.begin() + Last + 1, After.begin(), After.end());

  std::vector<std::string> Before;
  // Stands before the loops and so moves the array as a whole, once. It is left out when all three
  // coordinates are zero.
  if (S.X != 0 || S.Y != 0 || S.Z != 0)
    Before.push_back("MTranslate\t" + ThreeDecimalText(S.X) + "\t" + ThreeDecimalText(S.Y) + "\t" +
                     ThreeDecimalText(S.Z) + "\t;Insertion point of array");
  int Loops = 0;
  for (const TAxis& A : Axes) {
    if (A.Count <= 1) continue;
    // The counter starts at 0, so the first copy stays at the insertion point. A count of 3 gives
    // the bounds 0 and 2.
    Before.push_back(Tabs(Loops) + "for " + A.Counter + "\t0\t" + std::to_string(A.Count - 1));
    ++Loops;
  }
  // This line needs all three coordinates, so an axis that is not repeated contributes 0. With
  // copies along X only, it holds CntX times the distance, then 0 and 0.
  std::string Step = I + "MTranslate\t";
  for (std::size_t K = 0; K < Axes.size(); ++K) {
    const TAxis& A = Axes[K];
    const bool LastAxis = K + 1 == Axes.size();
    if (A.Count < 2)
      Step += LastAxis ? "0" : "0\t";
    else
      Step += std::string(A.Counter) + "*" + ThreeDecimalText(A.Distance) + "\t";
  }
  Before.push_back(Step);
  Lines.insert(Lines.begin() + First, Before.begin(), Before.end());
  return TArrayResult::Done;
}

// Only tabs and spaces separate words, so a word keeps punctuation that touches it: "Box;" is not
// "Box".
std::string FirstWord(const std::string& Line) { return ExtractWord(1, Line, Blanks()); }

// The keys must be in upper case, since the line's first word is upper-cased before the lookup.
// The whole word has to match: "mrotatex" finds its hint, while "MRotate" alone gets the general
// text.
std::string KeywordHint(const std::string& Line) {
  static const std::map<std::string, std::string> Hints = {
      {"DEBUGISON", "DebugIsOn <Boolean - TRUE or FALSE>"},
      {"DEBUG", "Debug <Copy of line to investigate>"},
      {"VERSION4", "Version4 <Boolean - TRUE or FALSE>"},
      {"UNIT",
       "Unit <Unit> - Metres, Centimetres, Millimetres, Inches, Feets, Yards or a numeric value"},
      {"COORDSYS", "CoordSys <X><Y><Z>"},
      {"CONST", "Const<Name><Value>"},
      {"VAR", "Var<Name><Value>"},
      {"PT", "Pt <Point Number><XMathExpression><YMathExpression><ZMathExpression>"},
      {"MPT",
       "MPt <Point Number><NumberOfPoints> | <NumberOfPoints> lines of "
       "<XMathExpression><YMathExpression><ZMathExpression>"},
      {"COUNTPT",
       "CountPt<FirstPointNo><MaxCount><xMathExpression><yMathExpression><zMathExpression>"},
      {"SURF", "Surf <SurfaceNumber><Optional Description> | <ListOfPointNumbers>"},
      {"MSURF",
       "MSurf <SurfaceNumber><NumberOfSurfaces><Optional Description> | <NumberOfSurfaces> "
       "lines of <ListOfPointNumbers>"},
      {"LSURF",
       "LSurf <SurfaceNumber><NumberOfSurfaces><Optional Description> | <NumberOfSurfaces> "
       "lines of <ListOfPointNumbers>"},
      {"REVSURF",
       "RevSurf <FirstSurfaceNumber><CurveStart1><CurveStart2><SectionsInRevSurf><Optional "
       "name>"},
      {"ELEVSURF",
       "ElevSurf <FirstSurfaceNumber><FirstPointNumber><SectionsInElevSurf><Height><Optional "
       "name>"},
      {"ELEVSURF2",
       "ElevSurf2 "
       "<FirstSurfaceNumber><FirstPointNumber><SectionsInElevSurf><Height><T/B/N><Optional "
       "name>"},
      {"COUNTSURF",
       "CountSurf <First Surface Number><NumberOfSurfaces><Optional name> | "
       "<ListOfPointNumbers>"},
      {"BOX", "Box <Number><Length><Width><Height><T/B/N><optional name>"},
      {"BOUNDINGBOX",
       "BoundingBox <Number><Scale (%)><optional parameter: enter Z here to align to floor>"},
      {"CYLINDER",
       "Cylinder<Number><NumberOfSurfaces><Radius><RevAngle><Length><T/B/N><optional name>"},
      {"CYLINDER2",
       "Cylinder2<Number><NumberOfSurfaces><Width><Height><Length><T/B/N><optional name>"},
      {"CONE", "Cone <Number><NumberOfSurfaces><Radius><RevAngle><Height><optional name>"},
      {"DOME", "Dome<Number><NumberOfSurfaces><Radius><RevAngle><optional name>"},
      {"DOME2", "Dome2<Number><NumberOfSurfaces><Width><Height><RevAngle><optional name>"},
      {"SCALE", "Scale <ScaleX><ScaleY><ScaleZ>"},
      {"UCS", "UCS <TranslateX><TranslateY><TranslateZ><RotateZ>"},
      {"FOR", "For <CounterName><CountFrom><CountTo>"},
      {"NUMBOFFSET", "NumbOffSet <Offset size /or Auto>  <PtAbsRef - optional flag>"},
      {"MROTATEX", "MRotateX <Rotation angle>"},
      {"MROTATEY", "MRotateY <Rotation angle>"},
      {"MROTATEZ", "MRotateZ <Rotation angle>"},
      {"MTRANSLATE", "MTranslate <TranslateX><TranslateY><TranslateZ>"},
      {"MSCALE", "MScale <ScaleX><ScaleY><ScaleZ>"},
      {"LAYER",
       "Layer <\"Layer name in quotes\"><3 RGB intensities - or colour name - no colour specs>"},
      {"BLOCKBEGIN", "BlockBegin <optional comment>"},
      {"BLOCKEND", "BlockEnd <optional comment>"},
  };
  const auto It = Hints.find(AsciiUpperCase(FirstWord(Line)));
  return It == Hints.end() ? "Press F1 for help" : It->second;
}

// Column counts bytes from 0 and is pulled into the line when it lies outside. The word grows from
// there in both directions: in "Box 12 3", column 5 gives "12", and column 3, just behind "Box",
// still gives "Box". Between two blanks the result is empty.
std::string CurrentWord(const std::string& Line, int Column) {
  const std::size_t Col = std::min(static_cast<std::size_t>(std::max(Column, 0)), Line.size());
  std::size_t Start = Col;
  while (Start > 0 && !IsBlank(Line[Start - 1])) --Start;
  std::size_t End = Col;
  while (End < Line.size() && !IsBlank(Line[End])) ++End;
  return Line.substr(Start, End - Start);
}

// The tabs on both sides keep the inserted text apart from its neighbours: "X" at column 2 of "Pt
// 1" gives "Pt", tab, "X", tab, " 1". A column past the end appends to the line without filling
// the gap.
std::string InsertedInLine(const std::string& Line, int Column, const std::string& Text) {
  const std::size_t Col = std::min(static_cast<std::size_t>(std::max(Column, 0)), Line.size());
  return Line.substr(0, Col) + "\t" + Text + "\t" + Line.substr(Col);
}

}  // namespace telvo::notewell
