// The statement language of ".Par" files: cleaning of lines (";" comments, brace comments across
// lines, the end mark), the statement table and its dispatch, and the statements that name values
// and steer the reading: Const, Var, assignment, For/End, NumbOffSet, Layer, Version4, DebugIsOn,
// Debug, BlockBegin and BlockEnd.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/Exceptions.h"
#include "core/NumberFormat.h"
#include "core/TextHelpers.h"
#include "geometry/Parser.h"
#include "geometry/Points.h"
#include "geometry/ReadGeometry.h"
#include "geometry/Shapes.h"
#include "room/CornerDictionary.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"

namespace telvo {

// ---- Lines and words -------------------------------------------------------------------------

TLineKind CleanStatementLine(const std::string& Raw, bool& LongComment, std::string& Statement) {
  // Each cut starts the loop again, since the shortened text may be empty or begin with something
  // else. "Pt 1 {a} 2 ; x" first loses the part from the semicolon, then "{a}", and the last pass
  // returns what is left. The semicolon is cut before braces are looked at, so a "}" behind a
  // semicolon closes nothing.
  std::string S = Raw;
  for (;;) {
    const size_t Semicolon = S.find(';');
    if (Semicolon != std::string::npos) S.resize(Semicolon);
    S = TrimStr(S);
    if (S.empty()) return TLineKind::Skip;
    // Tested before LongComment, so the end mark ends the section even while a brace comment is
    // still open.
    if (S.starts_with("###")) return TLineKind::EndMark;
    if (S[0] == '*' || S[0] == '/' || S[0] == ':' || S[0] == ';') return TLineKind::Skip;

    const size_t Close = S.find('}');
    // Inside a comment from an earlier line, all text up to the first "}" is dropped. The
    // remainder goes round again, as it may hold a statement or another comment.
    if (LongComment) {
      if (Close == std::string::npos) return TLineKind::Skip;
      LongComment = false;
      S.erase(0, Close + 1);
      continue;
    }
    const size_t Open = S.find('{');
    if (Close != std::string::npos && (Open == std::string::npos || Close < Open)) {
      // A "}" that closes nothing: it and what follows it are taken as the tail of a comment
      // whose start was lost, so no remark after it is ever read as a statement.
      S.resize(Close);
      continue;
    }
    if (Open != std::string::npos) {
      if (Close != std::string::npos) {
        S.erase(Open, Close - Open + 1);
        continue;
      }
      // The comment runs on into the next lines, but the text before the brace still counts: "Pt 1
      // 0 0 0 { start" gives "Pt 1 0 0 0". S is trimmed, so Open above 0 means that there is
      // something to return.
      LongComment = true;
      if (Open == 0) return TLineKind::Skip;
      Statement = TrimStr(S.substr(0, Open));
      return TLineKind::Statement;
    }
    Statement = S;
    return TLineKind::Statement;
  }
}

namespace {

// Length of the word delimiter at Pos (tab, blank, no-break space in UTF-8), 0 for none.
size_t DelimiterAt(const std::string& S, size_t Pos) {
  const char C = S[Pos];
  if (C == ' ' || C == '\t') return 1;
  if (C == '\xC2' && Pos + 1 < S.size() && S[Pos + 1] == '\xA0') return 2;
  return 0;
}

// Never goes past S.size(), so the result can be handed to substr even at the end of the text.
size_t SkipDelimiters(const std::string& S, size_t Pos) {
  while (Pos < S.size()) {
    const size_t D = DelimiterAt(S, Pos);
    if (D == 0) break;
    Pos += D;
  }
  return Pos;
}

size_t SkipWord(const std::string& S, size_t Pos) {
  while (Pos < S.size() && DelimiterAt(S, Pos) == 0) ++Pos;
  return Pos;
}

}  // namespace

// A run of delimiters counts as one and leading ones are skipped, so no word is empty and the
// keyword is Words[0]. A blank line gives an empty list.
std::vector<std::string> SplitStatementWords(const std::string& Line) {
  std::vector<std::string> Words;
  size_t Pos = SkipDelimiters(Line, 0);
  while (Pos < Line.size()) {
    const size_t End = SkipWord(Line, Pos);
    Words.push_back(Line.substr(Pos, End - Pos));
    Pos = SkipDelimiters(Line, End);
  }
  return Words;
}

// Cuts from the original line instead of joining words, so the spacing inside a name survives:
// with N = 1, "Layer  Back  wall" gives "Back  wall". With N words or fewer in the line, Pos ends
// at its length and the result is empty.
std::string TextAfterWords(const std::string& Line, int N) {
  size_t Pos = SkipDelimiters(Line, 0);
  for (int I = 0; I < N && Pos < Line.size(); ++I) Pos = SkipDelimiters(Line, SkipWord(Line, Pos));
  return Line.substr(Pos);
}

std::string TextAfterFirstWord(const std::string& Line) { return TextAfterWords(Line, 1); }

// Writes up to 18 significant digits without trailing zeros. The value is printed in scientific
// form first, then its digits are laid out again by the exponent: plain for exponents -4 to 17,
// otherwise with "E". The separator comes from the caller.
std::string FormatGeneral18(long double Value, char DecimalSep) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value > 0 ? "INF" : "-INF";
  if (Value == 0) return "0";
  char Buf[64];
  std::snprintf(Buf, sizeof Buf, "%.17Le", Value);  // [-]d.ddddddddddddddddde[+-]x
  std::string Text = Buf;
  std::string Result;
  if (Text[0] == '-') {
    Result = "-";
    Text.erase(0, 1);
  }
  const size_t EPos = Text.find('e');
  const int Exp = std::atoi(Text.c_str() + EPos + 1);
  // Takes the digit at position 0 and continues at position 2, which leaves out the decimal point:
  // "1.2345...e+03" becomes the digits "12345" and Exp 3.
  std::string Digits = Text.substr(0, 1) + Text.substr(2, EPos - 2);
  while (Digits.size() > 1 && Digits.back() == '0') Digits.pop_back();

  // 1e18 has Exp 18 and comes out as "1E18". A positive exponent gets no plus sign, and a single
  // digit gets no separator.
  if (Exp < -4 || Exp >= 18) {
    Result += Digits[0];
    if (Digits.size() > 1) Result += DecimalSep + Digits.substr(1);
    Result += 'E';
    if (Exp < 0) Result += '-';
    Result += std::to_string(std::abs(Exp));
  } else if (Exp < 0) {
    // The first digit stands -Exp places behind the separator, so -Exp - 1 zeros go before it:
    // 0.0625 has Exp -2 and digits "625", which gives "0.0", then "625".
    Result += "0";
    Result += DecimalSep;
    Result += std::string(static_cast<size_t>(-Exp - 1), '0') + Digits;
  } else {
    // Exp + 1 digits belong before the separator. With Exp 3, "12345" is split into "1234" and
    // "5", while "12" is filled up with zeros to "1200" and gets no separator.
    const size_t IntDigits = static_cast<size_t>(Exp) + 1;
    if (Digits.size() <= IntDigits) {
      Result += Digits + std::string(IntDigits - Digits.size(), '0');
    } else {
      Result += Digits.substr(0, IntDigits);
      Result += DecimalSep;
      Result += Digits.substr(IntDigits);
    }
  }
  return Result;
}

// Result is left untouched when this returns false, which it does for NaN, infinities and values
// outside the 32-bit range.
bool RoundToInt32(long double Value, int32_t& Result) {
  if (!std::isfinite(Value)) return false;
  // rint rounds as nearbyint does (halves to even in the default mode) without saving and
  // restoring the floating-point state: it only sets the inexact flag, which nothing reads.
  const long double R = std::rint(Value);
  // The range is checked after rounding and before the cast, which is undefined for values that do
  // not fit. 2147483647.4 rounds down and is accepted; 2147483647.5 rounds to 2147483648 and is
  // refused.
  if (R < std::numeric_limits<int32_t>::min() || R > std::numeric_limits<int32_t>::max())
    return false;
  Result = static_cast<int32_t>(R);
  return true;
}

// ---- The statement table ---------------------------------------------------------------------

const std::string& TStatementCall::Arg(int I) const {
  // Arguments count from 1, since Words[0] is the keyword. An argument that is not there gives a
  // reference to this lasting empty text, so handlers may read optional ones without checking the
  // count.
  static const std::string Empty;
  return I >= 1 && I < static_cast<int>(Words.size()) ? Words[static_cast<size_t>(I)] : Empty;
}

namespace {

// The handler of a member of the reader.
TStatementHandler Member(bool (TReadGeometry::*Method)(const TStatementCall&)) {
  // Wraps the member pointer in a callable, so that member routines and free functions such as
  // StatementBox fit the same handler type in one table.
  return [Method](TReadGeometry& Reader, const TStatementCall& Call) {
    return (Reader.*Method)(Call);
  };
}

const char* const ElevSurfSyntax =
    "Elevation surface (ElevSurf) must follow the syntax:\r\nElevSurf "
    "<FirstSurfaceNumber><FirstPointNumber><SectionsInElevSurf><Height><Optional name>";

}  // namespace

// Keywords stand in upper case because the dispatch compares them with the upper-cased first word,
// and the first entry that fits wins. Prefix is used where the word itself carries a selector, as
// in PList0 or MRotateX; other keywords must match in full. The text and number of an entry are
// what SyntaxError reports for its statement.
std::vector<TStatementEntry> DefaultStatementTable() {
  using T = TReadGeometry;
  constexpr TKeywordMatch Exact = TKeywordMatch::Exact;
  constexpr TKeywordMatch Prefix = TKeywordMatch::Prefix;
  return {
      {"BLOCKBEGIN", Exact, "", 0, Member(&T::StatementSkip)},
      {"BLOCKEND", Exact, "", 0, Member(&T::StatementSkip)},
      {"PT", Exact,
       "Point (Pt) must follow the syntax:\r\nPt "
       "<Point Number><xMathExpression><YMathExpression><zMathExpression>\r\nHint! Spaces are not "
       "allowed in MathExpression",
       12040, StatementPt},
      {"SURF", Exact, "Incomplete SURF definition - parameters are missing!", 0, StatementSurf},
      {"BOX", Exact,
       "Box command must follow the syntax:\r\nBox "
       "<Number><Length><Width><Height><T/B/N><optional name>",
       1000014, StatementBox},
      {"BOUNDINGBOX", Exact,
       "BoundingBox command must follow the syntax:\r\nBoundingBox <Number><Scale (%)><optional "
       "parameter align to floor - Z>",
       169015, StatementBoundingBox},
      {"DEBUGISON", Exact,
       "DebugIsOn should be assigned one of the values \"TRUE\" or \"FALSE\" (default is false).",
       0, Member(&T::StatementDebugIsOn)},
      {"DEBUG", Exact, "", 0, Member(&T::StatementDebug)},
      {"VERSION4", Exact,
       "Version4 should be assigned one of the values \"TRUE\" or \"FALSE\" (default is false).", 0,
       Member(&T::StatementVersion4)},
      {"LAYER", Exact, "", 0, Member(&T::StatementLayer)},
      {"UNIT", Exact, "Unit statement (Unit) must follow the syntax: Unit <Unit to be used>",
       12050, Member(&T::StatementUnit)},
      {"COORDSYS", Exact,
       "CoordSys statement (CoordSys) must follow the syntax: CoordSys <X><Y><Z>", 0,
       Member(&T::StatementCoordSys)},
      {"CONST", Exact, "Constants must follow the syntax: Const <Name><MathExpression>", 12020,
       Member(&T::StatementConst)},
      {"VAR", Exact, "Variables (Var) must follow the syntax: Var <Name><Optional MathExpression>",
       12030, Member(&T::StatementVar)},
      {"COUNTPT", Exact,
       "Counter Points (CountPt) must follow the syntax:\r\nCountPt "
       "<FirstPointNo><MaxCount><xMathExpression><YMathExpression><zMathExpression>",
       12060, StatementCountPt},
      {"MPT", Exact,
       "Multi Point (MPt) must follow the syntax:\r\nMPt <First Point Number><Number  of "
       "Points>\r\nFollowed by \"Number of Points\" lines with coordinate sets: "
       "<xMathExpression><YMathExpression><zMathExpression>",
       0, StatementMPt},
      {"LSURF", Exact, "Incomplete LSURF definition - parameters are missing!", 0,
       StatementLSurf},
      {"MSURF", Exact, "Incomplete MSURF definition - parameters are missing!", 0,
       StatementMSurf},
      {"REVSURF", Exact,
       "Revolution surface (RevSurf) must follow the syntax:\r\nRevSurf "
       "<FirstSurfaceNumber><CurveStart1><CurveStart2><SectionsInRevSurf><Optional name>",
       12090, StatementRevSurf},
      {"ELEVSURF", Exact, ElevSurfSyntax, 0, StatementElevSurf},
      {"ELEVSURF2", Exact, ElevSurfSyntax, 0, StatementElevSurf2},
      {"COUNTSURF", Exact,
       "First line of Counter surface (CountSurf) must follow the syntax:\r\nCountSurf <First "
       "Surface Number><NumberOfSurfaces><Optional name>",
       12080, StatementCountSurf},
      {"CYLINDER", Exact,
       "Cylinder command must follow the syntax:\r\nCylinder "
       "<Number><NumberOfSurfaces><Radius><RevAngle><Length><T/B/N><optional name>",
       1000012, StatementCylinder},
      {"CYLINDER2", Exact,
       "Cylinder2 command must follow the syntax:\r\nCylinder2 "
       "<Number><NumberOfSurfaces><Width><Height><Length><T/B/N><optional name>",
       1000012, StatementCylinder2},
      {"CONE", Exact,
       "Cone command must follow the syntax:\r\nCone "
       "<Number><NumberOfSurfaces><Radius><RevAngle><Height><optional name>",
       1000013, StatementCone},
      {"DOME", Exact,
       "Dome command must follow the syntax:\r\nDome "
       "<Number><NumberOfSurfaces><Radius><RevAngle><optional name>",
       1000010, StatementDome},
      {"DOME2", Exact,
       "Dome2 command must follow the syntax:\r\nDome2 "
       "<Number><NumberOfSurfaces><Width><Height><RevAngle><optional name>",
       1000009, StatementDome2},
      {"SCALE", Exact,
       "Scale command (Scale) must follow the syntax:\r\nScale <ScaleX><ScaleY><ScaleZ>", 12130,
       Member(&T::StatementScale)},
      {"UCS", Exact,
       "UCS command must follow the syntax:\r\nUCS <TranslateX><TranslateY><TranslateZ><RotateZ>",
       12120, Member(&T::StatementUCS)},
      {"FOR", Exact,
       "For statement (For) must follow the syntax:\r\nFor <CounterName><CountFrom><CountTo>",
       12100, Member(&T::StatementFor)},
      {"END", Exact,
       "Error reading end statement (End).End statement (End) must follow the syntax:        End",
       12100, Member(&T::StatementEnd)},
      {"NUMBOFFSET", Exact,
       "NumbOffSet variable must follow the syntax:\r\nNumbOffSet <Number or Auto><Optional "
       "PtAbsRef flag>!",
       0, Member(&T::StatementNumbOffSet)},
      {"RESETPLIST", Prefix,
       "Error reading ResetPList statement (ResetPList).Statement is followed by a string "
       "ResetPList "
       "statement (ResetPList) must follow the syntax:        ResetPList",
       0, StatementResetPList},
      {"PLIST", Prefix,
       "Error reading PList statement (PList).Number indicating the PList must be in the range 0 "
       "to "
       "9 e.g. PList0",
       1000015, StatementPList},
      {"MROTATE", Prefix,
       "MRotate command must follow the syntax:\r\nMRotateX <Rotation angle> or\r\nMRotateY "
       "<Rotation angle> or\r\nMRotateZ <Rotation angle> or",
       1000008, Member(&T::StatementMRotate)},
      {"MRESET", Exact, "", 0, Member(&T::StatementMReset)},
      {"MPOP", Exact, "Error popping matrix stack (MPop) - stack is empty.", 1000008,
       Member(&T::StatementMPop)},
      {"MTRANSLATE", Exact,
       "MTranslate command must follow the syntax:\r\nMTranslate "
       "<TranslateX><TranslateY><TranslateZ>",
       1000008, Member(&T::StatementMTranslate)},
      {"MSCALE", Exact,
       "MScale command must follow the syntax:\r\nMScale <ScaleX><ScaleY><ScaleZ>", 1000008,
       Member(&T::StatementMScale)},
      {"CUBEFACTOR", Exact,
       "CubeFactor command (CubeFactor) must follow the syntax:\r\nCubeFactore <Factor>", 0,
       Member(&T::StatementCubeFactor)},
  };
}

// Looks for the keyword as the table spells it, also for Prefix entries: "MRotate" is found,
// "MRotateX" gives nullptr. The pointer leads into the reader's own table, so a change made
// through it affects the dispatch.
TStatementEntry* TReadGeometry::FindStatement(const std::string& Keyword) {
  const std::string Key = AsciiUpperCase(Keyword);
  for (TStatementEntry& E : Statements)
    if (E.Keyword == Key) return &E;
  return nullptr;
}

// ---- Running a statement file -----------------------------------------------------------------

bool TReadGeometry::ReadParFile() {
  // Clears what an earlier run may have left. The new parser further down drops all variables and
  // constants of that run as well.
  StatementList.clear();
  StatementIndex = 0;
  ForDepth = 0;
  for (TNumberList& L : PointLists) L.Clear();
  Parser = std::make_unique<TMyParser>();
  bool IsOK = true;
  // These three exist before the first statement runs, so a Const or Var with one of these names
  // fails as re-declared. StatementNumbOffSet relies on the last one, since AssignVariable refuses
  // a name that does not exist.
  Parser->SetVariable("PtCounter", 0, false, IsOK);
  Parser->SetVariable("ONVert", 0, false, IsOK);
  Parser->SetVariable("NumbOffSet", NumbOffset, false, IsOK);
  Transform.Reset();

  // All lines are collected before the first one runs: loops jump back by list index, and a file
  // without its end mark fails before any statement has had an effect.
  bool Result = CollectStatementLines() && RunStatements();
  // The unit factor must be applied before GenerateBoundingBox, so that the box is measured around
  // the converted corners.
  if (Result && Ver4Flag) ApplyUnitFactorToCorners();
  if (Result) Result = GenerateBoundingBox(*this);

  // Also reached when Result is false, so a failed read leaves no transformation, point list or
  // parser behind for the next one.
  Transform.MReset();
  for (TNumberList& L : PointLists) L.Clear();
  Parser.reset();
  StatementList.clear();
  return Result;
}

bool TReadGeometry::CollectStatementLines() {
  FileLineNumber = 0;
  LongComment = false;
  if (!SkipToStartMark()) {
    SetErrorAtLine(
        "Missing stopmark (#) indicating end of initial comment section in .Parametric file", 1115);
    return false;
  }
  for (;;) {
    std::string Line;
    bool IsEndMark = false;
    if (!NextStatementLine(Line, IsEndMark)) {
      SetError("Error: unexpected end of file in line " +
                   std::to_string(CompleteFileStringList.size() + 1) + " of .Parametric file." +
                   "\r\n" + "Data section specifying geometry must start with ### and end by ###.",
               10040);
      return false;
    }
    if (IsEndMark) return true;
    // The line number in the file is stored with the text, because skipped lines do not enter the
    // list and an index would not tell it. RunStatements restores it before each statement, so
    // errors name the right line.
    StatementList.push_back({std::move(Line), FileLineNumber, {}, -1, false});
  }
}

// Nothing here moves StatementIndex: each handler must do so, or the same line would run again
// without end. StatementEnd uses this freedom to jump back to the start of a loop body.
bool TReadGeometry::RunStatements() {
  StatementIndex = 0;
  ForDepth = 0;
  LoopSteps = 0;
  while (StatementIndex >= 0 && StatementIndex < static_cast<int32_t>(StatementList.size())) {
    FileLineNumber = StatementList[static_cast<size_t>(StatementIndex)].FileLine;
    if (!DispatchStatement()) return false;
  }
  // A For without its End can only be noticed here, when the list has run out while a level is
  // still open.
  if (ForDepth > 0) {
    SetErrorAtLine("Unterminated For statement - an End statement is missing.", 12100);
    return false;
  }
  return true;
}

bool TReadGeometry::DispatchStatement() {
  // The list does not change while it runs, so the line stays where it is while its handler
  // reads further lines.
  TStatementLine& S = StatementList[static_cast<size_t>(StatementIndex)];
  // Splitting and searching the table happen once per line. In a loop body the later steps reuse
  // Words and Entry; an Entry of -1 means that no keyword fits.
  if (!S.Dispatched) {
    S.Words = SplitStatementWords(S.Text);
    S.Entry = -1;
    if (!S.Words.empty()) {
      const std::string Key = AsciiUpperCase(S.Words[0]);
      for (size_t I = 0; I < Statements.size() && S.Entry < 0; ++I) {
        const TStatementEntry& E = Statements[I];
        if (E.Match == TKeywordMatch::Exact ? Key == E.Keyword : Key.starts_with(E.Keyword))
          S.Entry = static_cast<int32_t>(I);
      }
    }
    S.Dispatched = true;
  }
  // A line without a keyword is taken as an assignment, such as "Width 3*2". Keywords go first, so
  // a variable that has the name of a statement, or a name beginning with PList, cannot be
  // assigned this way.
  if (S.Entry < 0) return StatementAssignment(S.Text, S.Words);
  const TStatementEntry& E = Statements[static_cast<size_t>(S.Entry)];
  // For Prefix entries the rest of the word is passed on as written: "MRotateX" gives "X" and
  // "plista" gives "a". The case is kept, so whoever reads it must accept both cases.
  TStatementCall Call{S.Text, S.Words,
                      E.Match == TKeywordMatch::Prefix ? S.Words[0].substr(E.Keyword.size()) : "",
                      E};
  if (!E.Handler) return StatementNotAvailable(Call);
  return E.Handler(*this, Call);
}

bool TReadGeometry::StatementNotAvailable(const TStatementCall& Call) {
  SetErrorAtLine("The statement " + Call.Words[0] + " cannot be read by this version.", 0);
  return false;
}

// Returns false in every case, so that a handler can report and leave with a single return.
bool TReadGeometry::SyntaxError(const TStatementCall& Call) {
  SetErrorAtLine(Call.Entry.SyntaxText, Call.Entry.Context);
  return false;
}

// ---- Expressions -----------------------------------------------------------------------------

std::string TReadGeometry::ParserErrorSuffix() const {
  // The parser exists only while ReadParFile runs; without one, just the line breaks are returned.
  return "\r\n\r\n" + (Parser ? Parser->ErrorString : std::string());
}

bool TReadGeometry::CompileExpression(const std::string& Expression) {
  return Parser->ParseExpression(Expression);
}

bool TReadGeometry::EvaluateExpression(const std::string& Expression, const std::string& Label,
                                       int32_t Context, long double& Value) {
  // Parsing and calculating fail in different ways: ParseExpression returns false and leaves its
  // text in ErrorString, while Value throws. Both end as a reader error with the caller's context,
  // and the caller's Value changes only on success.
  if (!Parser->ParseExpression(Expression)) {
    SetErrorAtLine("Unable to parse value: " + Label + "\r\n" + "\r\n\r\n" + Parser->ErrorString,
                   Context);
    return false;
  }
  std::string Why;
  // The specific handlers must stay above the one for std::exception, which would otherwise catch
  // their errors too and report them all as unknown.
  try {
    Value = Parser->Value();
    return true;
  } catch (const EDivByZero&) {
    Why = ": Attempt to divide by zero.";
  } catch (const std::overflow_error&) {
    Why = ": Floating-point operation overflow.";
  } catch (const std::underflow_error&) {
    Why = ": Floating-point operation underflowed.";
  } catch (const std::domain_error&) {
    Why =
        ": Processor encountered an undefined instruction, invalid operation, or floating-point "
        "processor stack overflow.";
  } catch (const std::out_of_range&) {
    Why = ": A Parameter is out of range or makes the calculation impossible.";
  } catch (const std::exception&) {
    Why = ":Unknown error - could be an invalid point number reference.";
  }
  SetErrorAtLine(Label + Why, Context);
  return false;
}

bool TReadGeometry::EvaluateRounded(const std::string& Expression, const std::string& Label,
                                    int32_t Context, int32_t& Value) {
  // Works in two steps, so a fraction is no error: 2.6 is rounded to 3. Value stays as it was when
  // either step fails.
  long double V = 0;
  if (!EvaluateExpression(Expression, Label, Context, V)) return false;
  if (!RoundToInt32(V, Value)) {
    // Not a number, an infinity or too large for a whole number: the invalid operation of rounding.
    SetErrorAtLine(Label +
                       ": Processor encountered an undefined instruction, invalid operation, or "
                       "floating-point processor stack overflow.",
                   Context);
    return false;
  }
  return true;
}

// The name is checked before the expression is calculated, so an unknown name is reported first.
// The cell is written last, so the expression still sees the old value: with X at 4, "X X+1"
// stores 5.
bool TReadGeometry::AssignVariable(const std::string& Name, const std::string& Expression) {
  if (!Parser->VariableExists(Name)) {
    SetErrorAtLine("Assigning value to undefined variable: " + Name + "?", 12030);
    return false;
  }
  long double Value = 0;
  if (!EvaluateExpression(Expression, "Reassigning <Value> to Var statement", 12030, Value))
    return false;
  PParserFloat Cell = Parser->FindVariable(Name);
  // Loop counters are set as constants too, so this is also what keeps a loop body from changing
  // its own counter.
  if (Cell == nullptr || Cell->IsConst) {
    SetErrorAtLine("Assigning new value to a constant or a counter.", 12030);
    return false;
  }
  Cell->Val = Value;
  return true;
}

// The digits 0 to 9 lead to the list of the same index, A and B in either case to 10 and 11. Any
// other character gives nullptr, which callers have to check.
TNumberList* TReadGeometry::PointList(char Which) {
  if (Which >= '0' && Which <= '9') return &PointLists[static_cast<size_t>(Which - '0')];
  if (Which == 'A' || Which == 'a') return &PointLists[10];
  if (Which == 'B' || Which == 'b') return &PointLists[11];
  return nullptr;
}

// ---- Statements --------------------------------------------------------------------------------

bool TReadGeometry::StatementSkip(const TStatementCall&) {
  // Block lines have no effect here, and whether each begin has its end is not checked.
  ++StatementIndex;
  return true;
}

bool TReadGeometry::ReadTrueFalse(const TStatementCall& Call, const std::string& WrongWordText,
                                  bool& Flag) {
  // The index moves on before the check, so it is past the line on every way out. Flag changes
  // only when the single argument is TRUE or FALSE, in any case.
  ++StatementIndex;
  if (Call.ArgCount() != 1) return SyntaxError(Call);
  const std::string Word = AsciiUpperCase(Call.Arg(1));
  if (Word == "TRUE") {
    Flag = true;
  } else if (Word == "FALSE") {
    Flag = false;
  } else {
    SetErrorAtLine(WrongWordText, 0);
    return false;
  }
  return true;
}

bool TReadGeometry::StatementVersion4(const TStatementCall& Call) {
  // ReadParFile tests Ver4Flag after the last statement, so for its unit step the last Version4
  // line decides, wherever it stands in the file.
  return ReadTrueFalse(
      Call,
      "Version4 should be assigned one of the values \"TRUE\" or \"FALSE\" (default is \"FALSE\").",
      Ver4Flag);
}

bool TReadGeometry::StatementDebugIsOn(const TStatementCall& Call) {
  if (!ReadTrueFalse(
          Call,
          "DebugIsOn should be assigned one of the values \"TRUE\" or \"FALSE\" (default "
          "is \"FALSE\").",
          LogDebugMessages))
    return false;
  // The sink is created at the first TRUE and kept from then on. A later FALSE only stops the
  // output, and another TRUE goes on with the same sink.
  if (LogDebugMessages && !DebugForm) DebugForm = CreateGeometryDebugSink();
  return true;
}

bool TReadGeometry::StatementDebug(const TStatementCall& Call) {
  ++StatementIndex;
  if (!LogDebugMessages || Call.ArgCount() < 1 || !DebugForm) return true;
  std::string Text;
  for (int I = 1; I <= Call.ArgCount(); ++I) {
    const std::string& Item = Call.Arg(I);
    // Each item is tried as an expression first, then as the name of a point list, and is
    // otherwise shown as quoted text. An item that is a valid expression is thus never read as a
    // list name.
    if (Parser->ParseExpression(Item)) {
      try {
        const long double V = Parser->Value();
        Text += " " + Item + "=" + FormatGeneral18(V, DecimalSeparator());
      } catch (const std::exception&) {
        // A failing item shows nothing; the statement never fails.
      }
      continue;
    }
    const std::string Upper = AsciiUpperCase(Item);
    const TNumberList* List = nullptr;
    int32_t Subtract = 0;
    // Position 5 holds the list's letter or digit in both forms, "PLISTA" and "PLISTAOFFSET". The
    // second form takes off PointNumbOffSet: with an offset of 1000, a stored 1003 is shown as 3.
    // A letter without a list, as in "PListX", leaves List null and the word is shown as text.
    if (Upper.size() == 6 && Upper.starts_with("PLIST")) {
      List = PointList(Upper[5]);
    } else if (Upper == "PLISTAOFFSET" || Upper == "PLISTBOFFSET") {
      List = PointList(Upper[5]);
      Subtract = PointNumbOffSet;
    }
    if (List != nullptr) {
      Text += " " + Item + "=[";
      for (int32_t K = 0; K < List->Count(); ++K) {
        if (K > 0) Text += ", ";
        Text += std::to_string(static_cast<int64_t>(List->Get(K)) - Subtract);
      }
      Text += "]";
    } else {
      Text += " \"" + Item + "\"";
    }
  }
  if (!Text.empty()) DebugForm->AddString("Line " + std::to_string(FileLineNumber) + ":" + Text);
  return true;
}

bool TReadGeometry::StatementLayer(const TStatementCall& Call) {
  ++StatementIndex;
  if (LayerList == nullptr) throw Exception("The room has no layer list");
  int32_t LayerItemNo = 0;
  std::string Error;
  if (!LayerList->AddLayer(Call.Arguments(), LayerItemNo, Error)) {
    SetErrorAtLine(Error, 0);
    return false;
  }
  // Reached only when AddLayer succeeded, so a refused layer leaves the active one in force.
  ActiveLayerNo = LayerItemNo;
  return true;
}

bool TReadGeometry::StatementConst(const TStatementCall& Call) {
  ++StatementIndex;
  // The name and its expression are one word each; a blank inside the expression makes a third
  // argument and is refused.
  if (Call.ArgCount() != 2) return SyntaxError(Call);
  const std::string& Name = Call.Arg(1);
  if (Parser->VariableExists(Name)) {
    SetErrorAtLine(" Constant 'Const " + Name + "' re-declared.", 12020);
    return false;
  }
  long double Value = 0;
  if (!EvaluateExpression(Call.Arg(2), "<Value> in Const statement", 12020, Value)) return false;
  bool IsOK = false;
  // The true marks the value as constant, which makes AssignVariable refuse it later. Whether the
  // name itself is legal is decided by SetVariable and reported through IsOK.
  Parser->SetVariable(Name, Value, true, IsOK);
  if (!IsOK) {
    SetErrorAtLine("Illegal name for a constant." + ParserErrorSuffix(), 12020);
    return false;
  }
  return true;
}

bool TReadGeometry::StatementVar(const TStatementCall& Call) {
  ++StatementIndex;
  if (Call.ArgCount() != 1 && Call.ArgCount() != 2) return SyntaxError(Call);
  const std::string& Name = Call.Arg(1);
  if (Parser->VariableExists(Name)) {
    SetErrorAtLine("Variable 'Var " + Name + "' re-declared.", 12030);
    return false;
  }
  // A Var without an expression gets this value; the variable exists from here on and can be
  // assigned.
  long double Value = UndefinedVarValue;
  if (Call.ArgCount() == 2 &&
      !EvaluateExpression(Call.Arg(2), "<Value> in Var statement", 12030, Value))
    return false;
  bool IsOK = false;
  Parser->SetVariable(Name, Value, false, IsOK);
  if (!IsOK) {
    SetErrorAtLine("Illegal name for a variable!" + ParserErrorSuffix(), 12030);
    return false;
  }
  return true;
}

bool TReadGeometry::StatementAssignment(const std::string&, const std::vector<std::string>& Words) {
  ++StatementIndex;
  // Exactly a name and an expression without blanks: "X 5" is accepted, "X = 5" has three words
  // and fails. A misspelt keyword with one argument passes this test and is then reported by
  // AssignVariable as an undefined variable.
  if (Words.size() != 2) {
    SetErrorAtLine("Misspelled key-word variable ?", 12140);
    return false;
  }
  return AssignVariable(Words[0], Words[1]);
}

bool TReadGeometry::StatementFor(const TStatementCall& Call) {
  ++StatementIndex;
  // Counted before the checks, because the current level is always ForTable[ForDepth - 1]. A
  // failure does not take it back, as the run ends there and RunStatements sets it to 0 at the
  // start.
  ++ForDepth;
  if (ForDepth > MaxForLevels) {
    SetErrorAtLine("Max. " + std::to_string(MaxForLevels) + " For levels allowed", 12100);
    return false;
  }
  if (Call.ArgCount() != 3) return SyntaxError(Call);
  // A loop sets the texts of its body once per step: each compiles once.
  Parser->SetKeepCompiledExpressions(true);
  TFor& Level = ForTable[static_cast<size_t>(ForDepth - 1)];
  const std::string& Counter = Call.Arg(1);
  Level.CounterName = Counter;
  // StatementIndex has already moved past the For line, so this is the first line of the body.
  Level.FirstLine = StatementIndex;
  if (Parser->VariableExists(Counter)) {
    SetErrorAtLine("Counter variable >>" + Counter + "<< redefined.", 12100);
    return false;
  }
  int32_t From = 0;
  if (!EvaluateRounded(Call.Arg(2), "<FromCount> in For statement", 12100, From)) return false;
  bool IsOK = false;
  // The counter is set before the upper bound is calculated, so the bound may use it: "For I 2
  // I+3" runs from 2 to 5. It is a constant, so that only StatementEnd can move it.
  Parser->SetVariable(Counter, From, true, IsOK);
  if (!IsOK) {
    SetErrorAtLine("Illegal name for a counter!" + ParserErrorSuffix(), 12100);
    return false;
  }
  if (!EvaluateRounded(Call.Arg(3), "<ToCount> in For statement", 12100, Level.ToCount))
    return false;
  // A body runs at least once; a range that would give no step is an error and is not skipped.
  if (From > Level.ToCount) {
    SetErrorAtLine("<ToCount> less than <FromCount> value in For statement.", 12100);
    return false;
  }
  // The body runs To - From + 1 times (the counter is read-only); a loop, or an inner loop
  // started once more, that would pass the bound stops here instead of running for minutes.
  LoopSteps += static_cast<int64_t>(Level.ToCount) - From + 1;
  // LoopSteps adds up over the whole run, and an inner loop counts again each time it starts: 1 to
  // 3 around 1 to 10 makes 3 + 3 * 10 = 33 steps.
  if (LoopSteps > MaxLoopSteps) {
    SetErrorAtLine("Too many loop steps: max " + std::to_string(MaxLoopSteps) +
                       " steps of For loops allowed.",
                   12100);
    return false;
  }
  return true;
}

bool TReadGeometry::StatementEnd(const TStatementCall& Call) {
  // Unlike in most handlers the index is not moved first, because the two branches below set it
  // differently.
  if (Call.ArgCount() != 0) return SyntaxError(Call);
  if (ForDepth <= 0) {
    SetErrorAtLine("Using End statement without a preceding FOR statement.", 12100);
    return false;
  }
  const TFor& Level = ForTable[static_cast<size_t>(ForDepth - 1)];
  int32_t V = 0;
  // The counter is read-only to the file, so it always holds a whole number.
  RoundToInt32(Parser->GetVariable(Level.CounterName), V);
  // Tests whether the next value would pass the bound. For 1 to 3, the End at 1 and at 2 goes
  // back, and at 3 it leaves since 3 < 4. The sum is made in 64 bits, so a bound of 2147483647
  // does not overflow.
  if (static_cast<int64_t>(Level.ToCount) < static_cast<int64_t>(V) + 1) {
    // Removed, so that a later loop may use the same name.
    Parser->ClearVariable(Level.CounterName);
    ++StatementIndex;
    --ForDepth;
    // Only the outermost loop switches this off, since the body of an outer loop still repeats
    // after an inner one has ended.
    if (ForDepth == 0) Parser->SetKeepCompiledExpressions(false);
  } else {
    bool IsOK = false;
    Parser->SetVariable(Level.CounterName, static_cast<long double>(V) + 1, true, IsOK);
    // Goes back to the body and not to the For line, which would find its counter already declared
    // and fail.
    StatementIndex = Level.FirstLine;
  }
  return true;
}

namespace {

// Auto takes the highest number used so far. A value that begins with "?", "!" or "a" means it,
// whatever follows: editors write "?000" as a place holder, and "Auto" may be spelt in any way.
bool IsAutoOffset(const std::string& Value) {
  return !Value.empty() && (Value[0] == '?' || Value[0] == '!' || Value[0] == 'a' || Value[0] == 'A');
}

}  // namespace

bool TReadGeometry::StatementNumbOffSet(const TStatementCall& Call) {
  const std::vector<std::string>& Words = Call.Words;
  if (Words.size() < 2) return SyntaxError(Call);
  if (Words.size() == 3 && AsciiUpperCase(Words[2]) != "PTABSREF") {
    SetErrorAtLine("Optional parameter for NumbOffSet must be PtAbsRef!", 0);
    return false;
  }
  const bool PtAbsRef = Words.size() >= 3 && AsciiUpperCase(Words[2]) == "PTABSREF";
  std::string Value = Words[1];
  // Auto becomes plain text and takes the same way as a written number. The larger maximum is
  // used, so that new numbers lie above both kinds: with corners up to 120 and surfaces up to 250
  // it is 250.
  if (IsAutoOffset(Value))
    Value =
        std::to_string(std::max(UserCornerNumbers->GetMax(), SurfaceStringHash->GetMaxSurfaceNo()));
  ++StatementIndex;
  // The offset is also kept as a parser variable, so expressions in the file can use it. It holds
  // the exact value, while the members below get the rounded one.
  if (!AssignVariable("NumbOffSet", Value)) return false;
  int32_t Offset = 0;
  if (!RoundToInt32(Parser->GetVariable("NumbOffSet"), Offset)) {
    SetErrorAtLine(
        "Reassigning <Value> to Var statement: Processor encountered an undefined "
        "instruction, invalid operation, or floating-point processor stack overflow.",
        12030);
    return false;
  }
  NumbOffset = Offset;
  // With PtAbsRef only the point offset becomes 0, while NumbOffset still takes the new value.
  PointNumbOffSet = PtAbsRef ? 0 : Offset;
  return true;
}

}  // namespace telvo
