#pragma once
// The geometry reader: fills the room model (corners, the corner lists of the surfaces, the two
// number dictionaries, the surfaces' names and layers, the layer list and the geometric values of
// RoomData) from the room's binary geometry cache, else from its statement file ".Par" or its
// older corner-and-surface file ".Sur". After a text read it writes the cache; a cache that is
// broken, or older than the geometry file, is stale and is written anew. Every failure stops
// the read and is reported once, with the file's line number and an offer to open the editor there.
//
// The statement language is run by a table of statements (one entry per keyword) in the order in
// which keywords are tested; a statement's handler is a member of the reader or any callable.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"
#include "geometry/Transforms.h"
#include "room/NumberLists.h"

namespace telvo {

class TMyParser;
class TReadGeometry;

// ---- The geometry debug window ----------------------------------------------------------------

// Where the user's Debug statements write: the geometry debug window. The window outlives the
// reader that made it.
class TGeometryDebugSink {
 public:
  virtual ~TGeometryDebugSink() = default;
  virtual void AddString(const std::string& AString) = 0;
  // Shows what was added so far.
  virtual void UpdateDisplay() = 0;
};
// Opens a new debug window. The windows side installs one that opens the debug form; without one
// the lines go to the main window's bug window.
using TGeometryDebugSinkFactory = std::function<std::shared_ptr<TGeometryDebugSink>()>;
// Installs Factory (an empty one restores the fall-back); returns the previous one.
TGeometryDebugSinkFactory SetGeometryDebugSinkFactory(TGeometryDebugSinkFactory Factory);
// A new debug window from the installed factory (or the fall-back).
std::shared_ptr<TGeometryDebugSink> CreateGeometryDebugSink();

// ---- Lines and words of the statement language -----------------------------------------------

enum class TLineKind : uint8_t {
  Skip,       // empty, a comment, or inside a brace comment
  EndMark,    // begins with "###"
  Statement,  // Statement holds the cleaned text
};

// Cleans one raw line: cuts the ";" comment, trims, and removes brace comments, which may run
// across lines (LongComment carries an open brace comment from line to line).
TLineKind CleanStatementLine(const std::string& Raw, bool& LongComment, std::string& Statement);

// The words of a line, split at tab, blank and no-break space; runs of these separate one word.
std::vector<std::string> SplitStatementWords(const std::string& Line);
// The line from its second word on, as written.
std::string TextAfterFirstWord(const std::string& Line);
// The line from its (N+1)-th word on, as written.
std::string TextAfterWords(const std::string& Line, int N);

// A value in the general format with 18 significant digits: fixed notation unless the exponent is
// below -4 or 18 and above, then d.dddE<exp>; no trailing zeros. NAN, INF and -INF for the others.
std::string FormatGeneral18(long double Value, char DecimalSep = '.');

// Round half to even into an Integer; False for a value that is not finite or does not fit.
bool RoundToInt32(long double Value, int32_t& Result);

// ---- The statement table -----------------------------------------------------------------------

enum class TKeywordMatch : uint8_t {
  Exact,   // the first word, upper-cased, equals the keyword
  Prefix,  // the first word begins with the keyword; the rest of the word is a parameter
};

struct TStatementEntry;

// One statement as its handler receives it.
struct TStatementCall {
  const std::string& Line;                // the cleaned statement line
  const std::vector<std::string>& Words;  // its words; Words[0] holds the keyword
  std::string Parameter;                  // the rest of the first word after a prefix keyword
  const TStatementEntry& Entry;

  int ArgCount() const { return static_cast<int>(Words.size()) - 1; }
  // Argument I, counted from 1; empty when there are fewer.
  const std::string& Arg(int I) const;
  // The line from its second word on.
  std::string Arguments() const { return TextAfterFirstWord(Line); }
};

// Returns True to go on; False after it has set the error. It advances the statement index past
// the lines it consumed.
using TStatementHandler = std::function<bool(TReadGeometry& Reader, const TStatementCall& Call)>;

struct TStatementEntry {
  std::string Keyword;  // upper case
  TKeywordMatch Match = TKeywordMatch::Exact;
  std::string SyntaxText;  // shown for a wrong argument count
  int32_t Context = 0;     // its help context
  TStatementHandler Handler;
};

// The statements in the order in which their keywords are tested. A first word that matches none
// is an assignment.
std::vector<TStatementEntry> DefaultStatementTable();

// ---- The reader
// ----------------------------------------------------------------------------------

// One statement line of the data section.
struct TStatementLine {
  std::string Text;
  int32_t FileLine = 0;  // 1-based
  // Its words and its entry of the statement table (-1: an assignment), found when the line is
  // first run, so that a loop body is split and looked up once.
  std::vector<std::string> Words;
  int32_t Entry = -1;
  bool Dispatched = false;
};

// One level of the FOR table.
struct TFor {
  std::string CounterName;
  int32_t ToCount = 0;
  int32_t FirstLine = 0;  // statement index of the first line of the body
};

constexpr int32_t MaxForLevels = 100;
// The loop bodies a room file may run in all: twice the corners a room may have, so that no room
// within the limits needs more, while a file that counts towards 2147483647 stops at once.
constexpr int64_t MaxLoopSteps = 10000000;
// The limits of a room.
constexpr int32_t MaxRoomCorners = 5000000;
constexpr int32_t MaxRoomSurfaces = 1000000;
constexpr double MaxRoomDimension = 2000.0;  // metres
// The range of a CubeFactor statement's factor (the room's GeometryScale).
constexpr long double MinCubeFactor = 0.1L;
constexpr long double MaxCubeFactor = 10.0L;
// Added to the smallest corner coordinates, so that no corner lies exactly on the room box.
constexpr double RoomBoxOffset = 1.237830940925872e-6;
// The variable value of a Var statement without an expression.
constexpr long double UndefinedVarValue = -9999999;

class TReadGeometry {
 public:
  // Empties UserCornerNumbers and SurfaceStringHash and starts RoomData's geometry afresh.
  TReadGeometry();
  // Refreshes the debug window when one was made; the window stays open.
  ~TReadGeometry();
  TReadGeometry(const TReadGeometry&) = delete;
  TReadGeometry& operator=(const TReadGeometry&) = delete;

  // Reads the room RoomBaseName into the room model (LayerList must exist). True when the room is
  // ready; a failure has been reported to the user.
  bool ReadFile();

  // ---- fields ----
  int32_t TelvoInternalUserNumber = 2147483647;  // next user number of a corner the reader makes
  bool BoundingBox = false;
  bool AlignFloor = false;
  std::string BoundBoxline;
  float BoundBoxScale = 1.0f;
  int32_t FileLineNumber = 0;
  std::unique_ptr<TMyParser> Parser;
  bool LongComment = false;
  std::string ErrorString;
  int32_t ErrorContextNo = 0;
  int32_t NumbOffset = 0;
  int32_t PointNumbOffSet = 0;
  int32_t ActiveLayerNo = 0;
  bool LogDebugMessages = false;
  std::shared_ptr<TGeometryDebugSink> DebugForm;
  bool Ver4Flag = false;
  std::vector<std::string> CompleteFileStringList;

  // ---- the interpreter's state during a statement-file read ----
  std::vector<TStatementLine> StatementList;
  int32_t StatementIndex = 0;
  std::array<TFor, MaxForLevels> ForTable;  // level d is ForTable[d - 1]
  int32_t ForDepth = 0;
  // Loop bodies the For statements read so far will run, counted when each loop starts.
  int64_t LoopSteps = 0;
  // PList0 .. PList9, PListA, PListB.
  std::array<TNumberList, 12> PointLists;
  TGeometryTransform Transform;
  // The statements by keyword; a copy of DefaultStatementTable() made by the constructor.
  std::vector<TStatementEntry> Statements;

  // ---- errors ----
  void SetError(const std::string& Text, int32_t Context);
  // "Error in <ext> file at line <n>." and the text on the next line.
  void SetErrorAtLine(const std::string& Text, int32_t Context);
  // Sets the entry's syntax text at the line; returns False.
  bool SyntaxError(const TStatementCall& Call);
  std::string RelativePointNumberText(int32_t N) const;
  std::string RelativeSurfaceNumberText(int32_t N) const;
  // "\r\n\r\n" and the evaluator's message.
  std::string ParserErrorSuffix() const;

  // ---- files ----
  // Line FileLineNumber (from 0) of CompleteFileStringList; False past the end. The caller counts
  // FileLineNumber up after each call.
  bool GetFileLine(std::string& Line);
  // Reads on to the line after the first line whose first character is "#"; False without one.
  bool SkipToStartMark();
  // The next cleaned line that is a statement or the end mark; False at the end of the file.
  bool NextStatementLine(std::string& Line, bool& IsEndMark);
  bool WriteGeometryCache();
  bool ReadGeometryCache();
  bool CheckRoomSize();
  // CornerMin and CornerMax over the finite corners read.
  void SetCornerBounds();
  // The room's box and extents from CornerMin and CornerMax; the corners move into the box.
  void SetRoomExtents();
  // A read that failed gives what it read the box and extents of a room, so that a view of it
  // shows where the error lies.
  void FrameWhatWasRead();

  // ---- the statement file ----
  // Runs the statement interpreter on CompleteFileStringList.
  bool ReadParFile();
  // Collects the data section of CompleteFileStringList into StatementList.
  bool CollectStatementLines();
  // Runs StatementList from its start.
  bool RunStatements();
  // Runs the statement at StatementIndex.
  bool DispatchStatement();
  TStatementEntry* FindStatement(const std::string& Keyword);

  // ---- expressions ----
  // Compiles and evaluates; sets the error (with the label and Context) and returns False when
  // the expression does not compile or its evaluation fails.
  bool EvaluateExpression(const std::string& Expression, const std::string& Label, int32_t Context,
                          long double& Value);
  // The same, rounded (halves to even) into an Integer.
  bool EvaluateRounded(const std::string& Expression, const std::string& Label, int32_t Context,
                       int32_t& Value);
  // True when the expression compiles; the message is then in the evaluator's ErrorString.
  bool CompileExpression(const std::string& Expression);
  // Sets an existing variable that is not a constant or a counter (the assignment statement).
  bool AssignVariable(const std::string& Name, const std::string& Expression);

  // ---- point lists and transformation ----
  // '0'..'9', 'A', 'B' (either case); nullptr for any other character.
  TNumberList* PointList(char Which);
  TSPt3D TransformPoint(const TPt3D& P) const { return Transform.TransformPoint(P, Ver4Flag); }
  // The Version4 unit rule: every corner times the unit factor in force at the end of the file.
  void ApplyUnitFactorToCorners();

  // ---- statements of the language itself ----
  bool StatementSkip(const TStatementCall& Call);
  bool StatementDebugIsOn(const TStatementCall& Call);
  bool StatementDebug(const TStatementCall& Call);
  bool StatementVersion4(const TStatementCall& Call);
  bool StatementLayer(const TStatementCall& Call);
  bool StatementConst(const TStatementCall& Call);
  bool StatementVar(const TStatementCall& Call);
  bool StatementFor(const TStatementCall& Call);
  bool StatementEnd(const TStatementCall& Call);
  bool StatementNumbOffSet(const TStatementCall& Call);
  // A line whose first word is no keyword.
  bool StatementAssignment(const std::string& Line, const std::vector<std::string>& Words);

  // ---- coordinate systems and transforms ----
  bool StatementUnit(const TStatementCall& Call);
  bool StatementCoordSys(const TStatementCall& Call);
  bool StatementScale(const TStatementCall& Call);
  bool StatementUCS(const TStatementCall& Call);
  bool StatementMReset(const TStatementCall& Call);
  bool StatementMPop(const TStatementCall& Call);
  bool StatementMRotate(const TStatementCall& Call);
  bool StatementMTranslate(const TStatementCall& Call);
  bool StatementMScale(const TStatementCall& Call);
  bool StatementCubeFactor(const TStatementCall& Call);

 private:
  // Empties the room model that a read fills.
  void ClearRoomGeometry();
  // Loads the file's lines into CompleteFileStringList.
  void LoadTextLines(const std::string& FileName);
  bool ReadTextGeometry(bool ParExists, bool SurExists);
  // True when a geometry file that exists was written after the cache.
  bool GeometryTextIsNewerThanCache(bool ParExists, bool SurExists) const;
  // A statement of the table that has no handler yet.
  bool StatementNotAvailable(const TStatementCall& Call);
  // Sets the On flag of Version4 and DebugIsOn.
  bool ReadTrueFalse(const TStatementCall& Call, const std::string& WrongWordText, bool& Flag);
};

}  // namespace telvo
