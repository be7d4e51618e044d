/*
 * Tests for the statement reader that turns a room's text file into corners, surfaces and layers,
 * and for the binary cache that it writes beside the text. The first tests call the line and
 * number helpers directly. The later ones either feed statements to a TReadGeometry through
 * RunStatements or write files and call ReadFile, then look at the error text, the context number
 * and the room model. That model (Corners, RoomData, LayerList, UserCornerNumbers,
 * SurfaceStringHash) is shared and not owned by a reader, and constructing a reader starts it
 * afresh, so a test that fills the model by hand must do so after its reader exists. Most tests
 * run a table of cases with a new reader for each one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "core/Stream.h"
#include "core/TextHelpers.h"
#include "geometry/Parser.h"
#include "geometry/ReadGeometry.h"
#include "geometry/tests/ReaderTestSupport.h"

using namespace telvo;
using telvo::testing::ReaderTest;

namespace {

// "Probe name ...": records the current values of the names.
void InstallProbe(TReadGeometry& R, std::vector<long double>& Values) {
  // The handler keeps a reference to Values, so the vector must outlive the last run of the
  // reader. The entry matches the whole word PROBE and takes no parameter from the keyword.
  R.Statements.push_back({"PROBE", TKeywordMatch::Exact, "", 0,
                          [&Values](TReadGeometry& Reader, const TStatementCall& Call) {
                            // A handler has to step past its own statement; the other handlers
                            // written in these tests begin the same way.
                            ++Reader.StatementIndex;
                            // Arguments are numbered from 1, and the last one is Arg(ArgCount()).
                            for (int I = 1; I <= Call.ArgCount(); ++I)
                              Values.push_back(Reader.Parser->GetVariable(Call.Arg(I)));
                            return true;
                          }});
}

}  // namespace

// ---- Lines ------------------------------------------------------------------------------------

TEST(StatementLines, CleaningOfLinesAndComments) {
  struct Step {
    std::string Raw;
    TLineKind Kind;
    std::string Statement;  // when Kind is Statement
    // The state handed on to the next line: true while a brace comment is still open at the end of
    // this one.
    bool CommentOpenAfter;
  };
  struct Case {
    const char* Name;
    std::vector<Step> Steps;
  };
  const TLineKind S = TLineKind::Statement, Skip = TLineKind::Skip, End = TLineKind::EndMark;
  // A removed brace pair leaves the blanks on both sides, so "Pt 1 {a remark} 0 0 0" keeps two
  // blanks after the 1. A closing brace that closes nothing ends the statement like a remark: in
  // "a } b { c" only "a" is left, and the later opening brace does not start a comment.
  const Case Cases[] = {
      {"semicolon remark", {{"Pt 1 0 0 0; the first corner", S, "Pt 1 0 0 0", false}}},
      {"blanks and control characters", {{"\t Pt 1 0 0 0 \x01", S, "Pt 1 0 0 0", false}}},
      {"empty", {{"   \t", Skip, "", false}}},
      {"end mark", {{"### report follows", End, "", false}, {"  ###", End, "", false}}},
      {"comment lines",
       {{"* a", Skip, "", false},
        {"/ b", Skip, "", false},
        {": c", Skip, "", false},
        {"; d", Skip, "", false}}},
      {"brace pair inside a line", {{"Pt 1 {a remark} 0 0 0", S, "Pt 1  0 0 0", false}}},
      {"two brace pairs", {{"a {x} b {y} c", S, "a  b  c", false}}},
      {"statement before an opening brace",
       {{"Pt 1 0 0 0 { remark", S, "Pt 1 0 0 0", true},
        {"Pt 2 0 0 0", Skip, "", true},
        {"end of remark } Pt 3 0 0 0", S, "Pt 3 0 0 0", false}}},
      {"line that opens a comment",
       {{"{ remark", Skip, "", true},
        {"}", Skip, "", false},
        {"Pt 4 0 0 0", S, "Pt 4 0 0 0", false}}},
      {"closing brace followed by a remark",
       {{"{", Skip, "", true}, {"} ; more", Skip, "", false}}},
      {"closing brace that closes nothing", {{"Pt 5 0 0 0 } tail", S, "Pt 5 0 0 0", false}}},
      {"stray closing brace before an opening one", {{"a } b { c", S, "a", false}}},
      {"quoted names are kept as written",
       {{"Layer \"North  walls\" Teal", S, "Layer \"North  walls\" Teal", false},
        {"Surf 5 \"Stage floor\" ; remark", S, "Surf 5 \"Stage floor\"", false}}},
  };
  for (const Case& C : Cases) {
    // Each case starts outside a comment. The flag is then passed from step to step, which is what
    // lets a case span several lines.
    bool LongComment = false;
    for (const Step& St : C.Steps) {
      std::string Statement;
      EXPECT_EQ(CleanStatementLine(St.Raw, LongComment, Statement), St.Kind)
          << C.Name << ": " << St.Raw;
      // The text is compared for statements alone; for skipped lines and end marks the table makes
      // no promise about what the output string holds.
      if (St.Kind == S) {
        EXPECT_EQ(Statement, St.Statement) << C.Name;
      }
      EXPECT_EQ(LongComment, St.CommentOpenAfter) << C.Name << ": " << St.Raw;
    }
  }
}

TEST(StatementLines, WordsSplitAtTabsBlanksAndNoBreakSpaces) {
  // The bytes C2 A0 are a no-break space in UTF-8. The literal is broken before the 2 because a
  // hex escape takes in all hex digits that follow it, and \xA0 directly before 2 would be read as
  // one number too large for a char.
  const std::string Line =
      "  Pt\t1\xC2\xA0\xC2\xA0"
      "2   3 \"Caf\xC3\xA9\"";
  // Runs of separators count as one and make no empty words. The two-byte letter in the last word
  // has to come through whole, so the split must look for the pair C2 A0 and not for single high
  // bytes.
  EXPECT_EQ(SplitStatementWords(Line),
            (std::vector<std::string>{"Pt", "1", "2", "3", "\"Caf\xC3\xA9\""}));
  // Only the blanks between the first word and the rest are dropped. The double blank inside the
  // quotes stays, which layer names rely on.
  EXPECT_EQ(TextAfterFirstWord("Layer  \"A  B\" 1 0 0"), "\"A  B\" 1 0 0");
  EXPECT_EQ(TextAfterWords("Surf 5   North wall", 2), "North wall");
  EXPECT_TRUE(SplitStatementWords(" \t ").empty());
}

TEST(StatementLines, GeneralFormatWith18Digits) {
  struct Case {
    long double Value;
    const char* Text;
  };
  // Plain notation holds down to 0.0001 and up to 18 digits before the point. 0.00001 and 1e18,
  // which would need 19 digits, change to the exponent form, written without a plus sign or
  // leading zeros.
  const Case Cases[] = {
      {5, "5"},
      {-2.5L, "-2.5"},
      {0.1L, "0.1"},
      {1.0L / 3, "0.333333333333333333"},
      {0.0001L, "0.0001"},
      {0.00001L, "1E-5"},
      {123456789012345678.0L, "123456789012345678"},
      {1e18L, "1E18"},
      {-1.5e20L, "-1.5E20"},
      {0, "0"},
      {std::numeric_limits<long double>::quiet_NaN(), "NAN"},
      {-std::numeric_limits<long double>::infinity(), "-INF"},
  };
  for (const Case& C : Cases) EXPECT_EQ(FormatGeneral18(C.Value), C.Text);
  // The second argument replaces the decimal point.
  EXPECT_EQ(FormatGeneral18(2.5L, ','), "2,5");
}

TEST(StatementLines, RoundingToWholeNumbers) {
  int32_t V = 0;
  // Halves go to the even neighbour: 2.5 gives 2 and -3.5 gives -4. Rounding halves away from zero
  // would give 3 for the first.
  EXPECT_TRUE(RoundToInt32(2.5L, V));
  EXPECT_EQ(V, 2);
  EXPECT_TRUE(RoundToInt32(-3.5L, V));
  EXPECT_EQ(V, -4);
  // 3e9 is above the largest 32-bit value, 2147483647, and NaN has no whole number at all. Both
  // are reported through the result, so a caller must test it before using V.
  EXPECT_FALSE(RoundToInt32(3e9L, V));
  EXPECT_FALSE(RoundToInt32(std::numeric_limits<long double>::quiet_NaN(), V));
}

// ---- Layout of the file -------------------------------------------------------------------------

TEST_F(ReaderTest, InitialSectionAndEndOfData) {
  TReadGeometry R;
  // A blank before ### is no start mark; "#" followed by anything is.
  R.CompleteFileStringList = {"Room", " ### not yet", "#--- data", "Var a 1", "###", "garbage"};
  // The line after ### is not read as a statement, so the word there does no harm.
  EXPECT_TRUE(R.ReadParFile()) << R.ErrorString;

  TReadGeometry NoMark;
  NoMark.CompleteFileStringList = {"Room", " #", "Var a 1"};
  EXPECT_FALSE(NoMark.ReadParFile());
  // The line named is the third and last, the point where the search for the mark gave up.
  EXPECT_EQ(
      NoMark.ErrorString,
      AtLine(3,
             "Missing stopmark (#) indicating end of initial comment section in .Parametric file"));
  EXPECT_EQ(NoMark.ErrorContextNo, 1115);

  TReadGeometry NoEnd;
  NoEnd.CompleteFileStringList = {"Room", "#", "Var a 1", "{ ###", "}"};
  EXPECT_FALSE(NoEnd.ReadParFile());
  EXPECT_EQ(
      NoEnd.ErrorString,
      "Error: unexpected end of file in line 6 of .Parametric file.\r\nData section specifying "
      "geometry must start with ### and end by ###.");
  EXPECT_EQ(NoEnd.ErrorContextNo, 10040);
}

// ---- Dispatch
// -------------------------------------------------------------------------------------

TEST_F(ReaderTest, DispatchByKeyword) {
  TReadGeometry R;
  std::vector<std::string> Seen;
  const auto Record = [&Seen](TReadGeometry& Reader, const TStatementCall& Call) {
    ++Reader.StatementIndex;
    Seen.push_back(Call.Entry.Keyword + "(" + Call.Parameter + ")" +
                   std::to_string(Call.ArgCount()));
    return true;
  };
  // Only the handlers are exchanged. The keywords and their match rules stay those of the reader,
  // so the test sees how a word is split into keyword and parameter without running the real
  // statements.
  for (const char* K : {"PList", "ResetPList", "Pt", "DebugIsOn", "Debug"})
    R.FindStatement(K)->Handler = Record;
  // Matching ignores case, and "pLiSt3 1 2 3" arrives as keyword PLIST with parameter 3 and three
  // arguments. DebugIsOn must not be taken for Debug with a rest. The two block lines may carry
  // free text and record nothing, while the statements between them run as usual.
  EXPECT_TRUE(RunStatements(
      R, {"pLiSt3 1 2 3", "ResetPList7", "PListX 5", "pt 1 0 0 0", "BlockBegin free text { } here",
          "debugison x", "DEBUG a b", "BlockEnd more text"}))
      << R.ErrorString;
  // The keyword's prefix words keep their rest; a name beginning with PList is never assigned.
  EXPECT_EQ(Seen, (std::vector<std::string>{"PLIST(3)3", "RESETPLIST(7)0", "PLIST(X)1", "PT()4",
                                            "DEBUGISON()1", "DEBUG()2"}));
}

TEST_F(ReaderTest, DispatchErrors) {
  struct Case {
    std::vector<std::string> Statements;
    std::string Error;
    int32_t Context;
  };
  // A word that is no keyword is tried as an assignment, and "a b c" has one argument too many for
  // that even though a is declared. For the two flags, a wrong number of arguments and a wrong
  // value give messages that differ only in the quotes around the default.
  const Case Cases[] = {
      {{"Var a", "a b c"}, AtLine(4, "Misspelled key-word variable ?"), 12140},
      {{"Pt 1 0 0"}, AtLine(3, "The statement Pt cannot be read by this version."), 0},
      {{"Version4"},
       AtLine(3,
              "Version4 should be assigned one of the values \"TRUE\" or \"FALSE\" (default is "
              "false)."),
       0},
      {{"Version4 yes"},
       AtLine(3,
              "Version4 should be assigned one of the values \"TRUE\" or \"FALSE\" (default is "
              "\"FALSE\")."),
       0},
      {{"DebugIsOn TRUE FALSE"},
       AtLine(3,
              "DebugIsOn should be assigned one of the values \"TRUE\" or \"FALSE\" (default is "
              "false)."),
       0},
      {{"DebugIsOn 1"},
       AtLine(3,
              "DebugIsOn should be assigned one of the values \"TRUE\" or \"FALSE\" (default is "
              "\"FALSE\")."),
       0},
  };
  for (const Case& C : Cases) {
    TReadGeometry R;
    // The entry stays in the table without a handler, so the keyword is still recognised and the
    // message differs from the one for a misspelled word.
    R.FindStatement("Pt")->Handler = nullptr;  // a statement this reader cannot read
    EXPECT_FALSE(RunStatements(R, C.Statements));
    EXPECT_EQ(R.ErrorString, C.Error);
    EXPECT_EQ(R.ErrorContextNo, C.Context) << C.Error;
  }
}

TEST_F(ReaderTest, Version4Flag) {
  TReadGeometry R;
  // One reader runs twice to show that the flag can be cleared again and not just set. The value
  // is read without regard to case.
  EXPECT_TRUE(RunStatements(R, {"Version4 true"}));
  EXPECT_TRUE(R.Ver4Flag);
  EXPECT_TRUE(RunStatements(R, {"VERSION4 False"}));
  EXPECT_FALSE(R.Ver4Flag);
}

// ---- Names
// ----------------------------------------------------------------------------------------

TEST_F(ReaderTest, ConstVarAndAssignment) {
  TReadGeometry R;
  std::vector<long double> Values;
  InstallProbe(R, Values);
  // A variable declared without a value holds -9999999 until it is assigned. After that a is 5, c
  // is 2+3 = 5, v starts as 5*5 = 25 and "v v+1" uses the old value to reach 26.
  EXPECT_TRUE(RunStatements(R, {"Var a", "Probe a", "a 5", "Const c 2+3", "Var v c*a", "v v+1",
                                "Probe a c v", "Var aOff"}))
      << R.ErrorString;
  EXPECT_EQ(Values, (std::vector<long double>{-9999999, 5, 5, 26}));
}

TEST_F(ReaderTest, NameErrors) {
  struct Case {
    std::vector<std::string> Statements;
    std::string Error;  // after the line prefix; the start of the text when Prefix is set
    int32_t Context;
    // Set where the message goes on with text from the expression parser, which the test leaves
    // open.
    bool Prefix = false;
  };
  // Expressions may not contain blanks: "2 + 3" counts as three arguments. Names ignore case and
  // constants and variables share one set of names, so "Const C" clashes with "Const c" and "Const
  // v" with "Var v".
  const Case Cases[] = {
      {{"b 5"}, "Assigning value to undefined variable: b?", 12030},
      {{"Const c 2 + 3"}, "Constants must follow the syntax: Const <Name><MathExpression>", 12020},
      {{"Const c 2", "c 4"}, "Assigning new value to a constant or a counter.", 12030},
      {{"Const c 1", "Const C 2"}, " Constant 'Const C' re-declared.", 12020},
      {{"Var v", "Const v 2"}, " Constant 'Const v' re-declared.", 12020},
      {{"Var v", "Var V 2"}, "Variable 'Var V' re-declared.", 12030},
      {{"Var"},
       "Variables (Var) must follow the syntax: Var <Name><Optional MathExpression>",
       12030},
      {{"Var v 1 2"},
       "Variables (Var) must follow the syntax: Var <Name><Optional MathExpression>",
       12030},
      {{"Const 1a 5"}, "Illegal name for a constant.\r\n\r\n", 12020, true},
      {{"Var x-y 5"}, "Illegal name for a variable!\r\n\r\n", 12030, true},
      {{"Const c (1"}, "Unable to parse value: <Value> in Const statement\r\n\r\n\r\n", 12020, true},
      {{"Var v", "v 1/"},
       "Unable to parse value: Reassigning <Value> to Var statement\r\n\r\n\r\n",
       12030,
       true},
      // X of a corner that does not exist raises while evaluating.
      {{"Var v X(5)"},
       "<Value> in Var statement:Unknown error - could be an invalid point number reference.",
       12030},
  };
  for (const Case& C : Cases) {
    TReadGeometry R;
    EXPECT_FALSE(RunStatements(R, C.Statements));
    const std::string Expected = AtLine(2 + static_cast<int>(C.Statements.size()), C.Error);
    if (C.Prefix)
      EXPECT_TRUE(R.ErrorString.starts_with(Expected)) << R.ErrorString;
    else
      EXPECT_EQ(R.ErrorString, Expected);
    EXPECT_EQ(R.ErrorContextNo, C.Context) << C.Error;
  }
}

// ---- Loops
// ----------------------------------------------------------------------------------------

TEST_F(ReaderTest, ForLoopsRunTheirBodies) {
  TReadGeometry R;
  std::vector<long double> Values;
  InstallProbe(R, Values);
  // Both ends of a range are included, so "For k 4 4" runs once. The bounds 0.6 and 2.5 become 1
  // and 2, and the nested loops therefore record the pairs (1,1), (1,2), (2,1) and (2,2).
  EXPECT_TRUE(
      RunStatements(R, {"For i 1 3", "Probe i", "End", "For i 1 2", "For j 0.6 2.5", "Probe i j",
                        "End", "End", "For k 4 4", "Probe k", "End", "Var i 9", "Probe i"}))
      << R.ErrorString;
  // 2.5 rounds to 2 (halves to even); the counters are removed after their loops.
  EXPECT_EQ(Values, (std::vector<long double>{1, 2, 3, 1, 1, 1, 2, 2, 1, 2, 2, 4, 9}));
}

TEST_F(ReaderTest, ForLoopErrors) {
  struct Case {
    std::vector<std::string> Statements;
    // Given for each case, since the failing statement may be followed by others, such as the End
    // after a bad For.
    int Line;
    std::string Error;
  };
  // A counter may not take the name of a variable or of an outer counter, whatever its case, and a
  // loop body may not assign to it. A loop that is never closed is reported at the last statement
  // of the data, not at its For.
  const Case Cases[] = {
      {{"For i 3 1", "End"}, 3, "<ToCount> less than <FromCount> value in For statement."},
      {{"For i 1 3", "i 2", "End"}, 4, "Assigning new value to a constant or a counter."},
      {{"End"}, 3, "Using End statement without a preceding FOR statement."},
      {{"For i 1 2", "Var a"}, 4, "Unterminated For statement - an End statement is missing."},
      {{"For i 1"},
       3,
       "For statement (For) must follow the syntax:\r\nFor <CounterName><CountFrom><CountTo>"},
      {{"For i 1 2", "End now"},
       4,
       "Error reading end statement (End).End statement (End) must follow the syntax:        End"},
      {{"Var i", "For i 1 2"}, 4, "Counter variable >>i<< redefined."},
      {{"For i 1 2", "For I 1 2"}, 4, "Counter variable >>I<< redefined."},
      {{"For i 1/0 2"},
       3,
       "<FromCount> in For statement: Processor encountered an undefined instruction, invalid "
       "operation, or floating-point processor stack overflow."},
  };
  for (const Case& C : Cases) {
    TReadGeometry R;
    EXPECT_FALSE(RunStatements(R, C.Statements));
    EXPECT_EQ(R.ErrorString, AtLine(C.Line, C.Error));
    // Writing to the counter fails in the assignment and carries that statement's context number;
    // the other cases carry the one for loops.
    EXPECT_EQ(R.ErrorContextNo, C.Line == 4 && C.Error.starts_with("Assigning") ? 12030 : 12100)
        << C.Error;
  }
}

// Loops that would run past the bound stop at the line of the For that passes it: a single loop
// at once, nested loops when the inner loop's steps add up past it.
TEST_F(ReaderTest, LoopsStopPastTheirBound) {
  const std::string Error = "Too many loop steps: max 10000000 steps of For loops allowed.";
  struct Case {
    std::vector<std::string> Statements;
    int Line;
  };
  // The range from -2147483647 to 2147483647 has 4294967295 steps, more than a signed 32-bit count
  // can hold, so the steps must be counted in a wider type. In the nested case the second run of
  // the inner loop would bring the total to 10000002.
  const Case Cases[] = {
      {{"For k 1 2147483647", "End"}, 3},
      {{"For k -2147483647 2147483647", "End"}, 3},
      // The inner loop's first run fits (2 + 5000000 steps), its second does not.
      {{"Var a 0", "For i 1 2", "For j 1 5000000", "End", "End"}, 5},
  };
  for (const Case& C : Cases) {
    TReadGeometry R;
    EXPECT_FALSE(RunStatements(R, C.Statements));
    EXPECT_EQ(R.ErrorString, AtLine(C.Line, Error));
    EXPECT_EQ(R.ErrorContextNo, 12100);
  }
}

TEST_F(ReaderTest, ALaterStepFailsWithItsOwnMessageAndLine) {
  // The texts of a loop body compile once; a step that fails still names its own cause.
  struct Case {
    std::vector<std::string> Statements;
    int Line;
    std::string Error;
    int32_t Corners;  // made before the failing step
  };
  // In the first case Y(1) exists on the first pass, but Y(4) does not on the second, after
  // corners 1, 11 and 2 were made. In the second, PtCounter runs from 0, so the fourth point
  // divides by 3-3. In the third, the constant made on the first pass still exists on the second,
  // since a loop body has no names of its own.
  const Case Cases[] = {
      {{"For i 1 3", "Pt i 0 0 0", "Pt 10+i Y(i*i) 0 0", "End"},
       5,
       "<X-coordinate> in Pt statement:Unknown error - could be an invalid point number "
       "reference.",
       3},
      {{"CountPt 1 5 1/(3-PtCounter) 0 0"},
       3,
       "Point number: 4 has a coordinate that is not a finite number.\r\n   (Relative point "
       "number: 4)",
       3},
      {{"Var k 1", "For i 1 2", "Pt i k 0 0", "Const c i", "End"},
       6,
       " Constant 'Const c' re-declared.",
       2},
  };
  for (const Case& C : Cases) {
    TReadGeometry R;
    EXPECT_FALSE(RunStatements(R, C.Statements));
    EXPECT_EQ(R.ErrorString, AtLine(C.Line, C.Error));
    // LastCornerIndex counts from 0 and is -1 for a room without corners, so adding 1 gives the
    // number of corners made before the failure.
    EXPECT_EQ(RoomData->LastCornerIndex + 1, C.Corners) << C.Error;
  }
}

TEST_F(ReaderTest, HundredNestedLoopsAndNoMore) {
  for (int Levels : {100, 101}) {
    std::vector<std::string> Statements;
    // The counters need different names, because an inner loop may not reuse an outer one. The
    // range 1 1 gives a single pass, which keeps the step count far from its own bound.
    for (int I = 0; I < Levels; ++I) Statements.push_back("For c" + std::to_string(I) + " 1 1");
    for (int I = 0; I < Levels; ++I) Statements.push_back("End");
    TReadGeometry R;
    const bool Ok = RunStatements(R, Statements);
    if (Levels == 100) {
      EXPECT_TRUE(Ok) << R.ErrorString;
    } else {
      EXPECT_FALSE(Ok);
      EXPECT_EQ(R.ErrorString, AtLine(2 + 101, "Max. 100 For levels allowed"));
      EXPECT_EQ(R.ErrorContextNo, 12100);
    }
  }
}

// ---- NumbOffSet
// -----------------------------------------------------------------------------------

TEST_F(ReaderTest, NumbOffSetValues) {
  struct Case {
    std::vector<std::string> Statements;
    // The first is the offset of the statement itself; the second is the one for point references,
    // which PtAbsRef sets to 0 while the first keeps its value.
    int32_t NumbOffset, PointNumbOffSet;
  };
  const Case Cases[] = {
      {{"NumbOffSet Auto"}, 120, 120},
      {{"NumbOffSet auto PtAbsRef"}, 120, 0},
      {{"NumbOffSet ?"}, 120, 120},
      {{"NumbOffSet !"}, 120, 120},
      {{"NumbOffSet 1000 PtAbsRef"}, 1000, 0},
      {{"NumbOffSet 2*5"}, 10, 10},
      {{"NumbOffSet 7 ptabsref and a remark"}, 7, 0},
      {{"NumbOffSet 7 remark and more"}, 7, 7},
      // Any value that begins with "?", "!" or "a" is Auto, even a variable's name.
      {{"NumbOffSet ?000"}, 120, 120},
      {{"NumbOffSet aValue"}, 120, 120},
      {{"NumbOffSet A"}, 120, 120},
      {{"NumbOffSet !x PtAbsRef"}, 120, 0},
      {{"Var aOff 42", "NumbOffSet aOff"}, 120, 120},
      {{"Var Bmount 3", "NumbOffSet Bmount*2 PtAbsRef"}, 6, 0},
      {{"NumbOffSet 2.5"}, 2, 2},
  };
  for (const Case& C : Cases) {
    TReadGeometry R;  // empties the dictionaries
    // The numbers are added after the reader is constructed, as it would otherwise remove them.
    // With corners numbered up to 120 and surfaces up to 35, Auto has to give 120.
    for (int32_t N = 1; N <= 120; ++N) UserCornerNumbers->AddNumber(N);
    for (int32_t N = 1; N <= 35; ++N) SurfaceStringHash->AddStringAndUserAndLayerNumber("", N, 0);
    std::vector<long double> Values;
    InstallProbe(R, Values);
    std::vector<std::string> Statements = C.Statements;
    // The offset can also be read as a name in expressions, and the probe checks that this name
    // follows the statement.
    Statements.push_back("Probe NumbOffSet");
    EXPECT_TRUE(RunStatements(R, Statements)) << R.ErrorString;
    EXPECT_EQ(R.NumbOffset, C.NumbOffset) << C.Statements.back();
    EXPECT_EQ(R.PointNumbOffSet, C.PointNumbOffSet) << C.Statements.back();
    ASSERT_EQ(Values.size(), 1u);
    // Rounded before the comparison, so that for "NumbOffSet 2.5" the name may hold either 2.5 or
    // 2.
    EXPECT_EQ(std::nearbyint(Values[0]), C.NumbOffset);
  }
}

TEST_F(ReaderTest, NumbOffSetErrors) {
  struct Case {
    std::vector<std::string> Statements;
    std::string Error;
  };
  // A single extra word must be PtAbsRef, whereas the longer remark in "7 remark and more" is
  // passed over by the test above. bValue does not begin with a, so it is evaluated as an
  // expression and fails as an unknown name.
  const Case Cases[] = {
      {{"NumbOffSet"},
       "NumbOffSet variable must follow the syntax:\r\nNumbOffSet <Number or Auto><Optional "
       "PtAbsRef flag>!"},
      {{"NumbOffSet 10 absolute"}, "Optional parameter for NumbOffSet must be PtAbsRef!"},
      {{"NumbOffSet bValue"},
       "Unable to parse value: Reassigning <Value> to Var statement\r\n\r\n\r\n"},
  };
  for (const Case& C : Cases) {
    TReadGeometry R;
    EXPECT_FALSE(RunStatements(R, C.Statements));
    EXPECT_TRUE(R.ErrorString.starts_with(AtLine(3, C.Error))) << R.ErrorString;
  }
}

// A room whose second storey is numbered on from the first opens with each way of writing Auto,
// the editor's place holder "?000" among them.
TEST_F(ReaderTest, RoomsWithAnAutoNumbOffSetOpen) {
  for (const char* Value : {"?000", "!", "aValue", "A", "Auto"}) {
    // The cache left by the previous value would otherwise be read in place of the new text.
    std::filesystem::remove(RoomBaseName + ".BinaryEx4");
    WritePar({"Pt 1 0 0 0", "Pt 2 4 0 0", "Pt 3 0 3 0", "Surf 1 Floor", "1 2 3",
              std::string("NumbOffSet ") + Value, "Pt 1 0 0 2.5", "Pt 2 4 0 2.5", "Pt 3 0 3 2.5",
              "Surf 1 Roof", "3 2 1"});
    TReadGeometry R;
    ASSERT_TRUE(R.ReadFile()) << Value << ": " << R.ErrorString;
    EXPECT_TRUE(Rec->Texts().empty()) << Value;
    // The first storey uses the numbers up to 3, so the offset is 3. The second "Surf 1" becomes
    // surface 4, and its line "3 2 1" refers to the corners 6, 5 and 4.
    EXPECT_EQ(telvo::testing::SurfaceCorners(4), (std::vector<int32_t>{6, 5, 4})) << Value;
  }
}

// ---- Layers, blocks and debugging ---------------------------------------------------------------

TEST_F(ReaderTest, LayerStatements) {
  TReadGeometry R;
  EXPECT_TRUE(RunStatements(
      R, {"Layer \"Walls\" 1 0 0", "Layer \"Ceiling  tiles\" Teal", "Layer \"walls\""}))
      << R.ErrorString;
  // Layer 0 is the default layer, which exists before any statement. The third statement matches
  // the first without regard to case and adds no layer, so the count stays at 3.
  ASSERT_EQ(LayerList->Count(), 3);
  EXPECT_EQ(LayerList->Strings(2), "Ceiling  tiles");
  // Red lies in the low byte of a colour, so the intensities 1 0 0 give 0x0000FF.
  EXPECT_EQ(LayerList->GetColor(1), 0x0000FFu);
  EXPECT_EQ(R.ActiveLayerNo, 1);  // the existing layer of the same name

  TReadGeometry Bad;
  EXPECT_FALSE(RunStatements(Bad, {"Layer"}));
  EXPECT_EQ(Bad.ErrorString,
            AtLine(3, "Layers must follow the syntax: Layer <\"LayerName\"><Optional Color>"));
  EXPECT_FALSE(RunStatements(Bad, {"Layer \"X\" red"}));
  EXPECT_EQ(Bad.ErrorString,
            AtLine(3,
                   "Illegal colour name or intensity values <Optional Colour or 3 RGB values> in "
                   "Layer statement: \"RED\""));
  EXPECT_EQ(Bad.ErrorContextNo, 0);
}

TEST_F(ReaderTest, DebugStatements) {
  TReadGeometry R;
  // Debug needs a list with something in it, so this statement fills list A with a positive and a
  // negative number.
  R.Statements.push_back(
      {"FILLA", TKeywordMatch::Exact, "", 0, [](TReadGeometry& Reader, const TStatementCall&) {
         ++Reader.StatementIndex;
         Reader.PointList('A')->Add(15);
         Reader.PointList('A')->Add(-17);
         return true;
       }});
  // Debug prints nothing while it is switched off, nor without arguments. The offset is subtracted
  // from the signed value: with 10, the entries 15 and -17 become 5 and -27. Words that cannot be
  // evaluated are echoed in quotes and do not stop the read, so 1/ is no error here.
  EXPECT_TRUE(
      RunStatements(R, {"Debug nothing happens while off", "DebugIsOn TRUE", "Var a 2.5", "FillA",
                        "NumbOffSet 10", "Debug a a*2 PList0 PListA PListAOffset PListC zz 1/",
                        "Debug", "DebugIsOn FALSE", "Debug a"}))
      << R.ErrorString;
  ASSERT_EQ(DebugSinks.size(), 1u);
  EXPECT_EQ(DebugSinks[0]->Lines,
            (std::vector<std::string>{"Line 8: a=2.5 a*2=5 PList0=[] PListA=[15, -17] "
                                      "PListAOffset=[5, -27] \"PListC\" \"zz\" \"1/\""}));
}

// ---- Reading a room
// -------------------------------------------------------------------------------

namespace {

const std::vector<std::string> SmallRoom = {
    "Layer \"Walls\" 0 0 1",  "Pt 1 0 0 0", "Pt 2 4 0 0", "Pt 3 4 3 0", "Pt 4 0 3 2.5",
    "Surf 10 Floor and wall", "1 2 3 4",    "Surf -3",    "4 3 2"};

}  // namespace

TEST_F(ReaderTest, TextReadWritesTheCacheAndMovesTheRoom) {
  WritePar(SmallRoom);
  {
    TReadGeometry R;
    telvo::testing::InstallTestPointStatements(R);
    ASSERT_TRUE(R.ReadFile()) << R.ErrorString;
  }
  EXPECT_TRUE(Rec->Texts().empty());
  EXPECT_EQ(RoomGeometryExt, ".Par");
  ASSERT_EQ(Corners.size(), 4u);
  // Corners are stored relative to RoomBoxMin, which lies RoomBoxOffset above the smallest
  // coordinate. A corner at 0 therefore ends up at minus that offset and not at 0.
  const float E = static_cast<float>(-RoomBoxOffset);
  EXPECT_EQ(Corners[0], TSPt3D(E, E, E));
  EXPECT_NEAR(Corners[3].z, 2.5f, 1e-5f);
  EXPECT_DOUBLE_EQ(RoomData->RoomExtent.x, 4);
  EXPECT_DOUBLE_EQ(RoomData->RoomBoxMin.x, RoomBoxOffset);
  EXPECT_FLOAT_EQ(RoomData->HalfExtent.y, 1.5f);
  EXPECT_FLOAT_EQ(RoomData->LargestExtent, 4);
  EXPECT_FLOAT_EQ(RoomData->SmallestExtent, 2.5f);
  EXPECT_FLOAT_EQ(RoomData->SmallerHorizontalExtent, 3);
  EXPECT_FLOAT_EQ(RoomData->RoomDiagonal, std::sqrt(16 + 9 + 6.25f));
  // The entry for an axis holds the two extents across it: index 1, for x, has 3 and 2.5, and
  // index 3, for z, has 4 as the larger.
  EXPECT_FLOAT_EQ(RoomData->FractionalSpan[1].Larger, 3);
  EXPECT_FLOAT_EQ(RoomData->FractionalSpan[1].Smaller, 2.5f);
  EXPECT_FLOAT_EQ(RoomData->FractionalSpan[3].Larger, 4);
  ASSERT_TRUE(std::filesystem::exists(RoomBaseName + ".BinaryEx4"));

  // The cache holds the coordinates before the move and reads back to the same room.
  const std::vector<uint8_t> Bytes = telvo::testing::ReadBinaryFile(RoomBaseName + ".BinaryEx4");
  float X1 = 0;
  // The header takes 28 bytes: a tag of 16, two last indices of 4 each and the scale. A corner
  // takes 16, its user number and then x, y and z, so byte 48 is the x of the second corner.
  std::memcpy(&X1, Bytes.data() + 28 + 16 + 4, 4);
  EXPECT_EQ(X1, 4.0f);
  const std::vector<TSPt3D> TextCorners = Corners;
  {
    TReadGeometry R;
    ASSERT_TRUE(R.ReadFile()) << R.ErrorString;
  }
  EXPECT_EQ(Corners, TextCorners);
  EXPECT_EQ(RoomGeometryExt, ".Par");
  ASSERT_EQ(RoomData->LastWallIndex, 1);
  EXPECT_EQ(SurfaceStringHash->GetSurfaceComment(0), "Floor and wall");
  EXPECT_EQ(SurfaceStringHash->GetSurfaceRecord(0).LayerNo, 1);
  EXPECT_EQ(SurfaceStringHash->GetSurfaceRecord(1).SurfaceNo, -3);
  // Surfaces hold positions counted from 0 and not user numbers, so the text's "4 3 2" is kept as
  // 3, 2, 1.
  EXPECT_EQ(WallCornerNumbers[1], (TWallCornerNumbers{3, 2, 1}));
  EXPECT_EQ(UserCornerNumbers->GetTelvoNumber(4), 3);
  ASSERT_EQ(LayerList->Count(), 2);
  EXPECT_EQ(LayerList->Strings(1), "Walls");
  EXPECT_EQ(LayerList->GetColor(1), 0xFF0000u);
}

TEST_F(ReaderTest, CacheBytesAsStored) {
  // A room set up by hand, written and compared byte for byte.
  TReadGeometry R;  // starts the room model afresh
  Corners = {TSPt3D(1, 2, 3), TSPt3D(-1, 0.5f, 0), TSPt3D(0, 0, 7)};
  // A negative number and one above two thousand million show that user numbers are stored as they
  // are and need not follow the order of the corners.
  for (int32_t N : {5, -5, 2000000001}) UserCornerNumbers->AddNumber(N);
  SurfaceStringHash->AddStringAndUserAndLayerNumber("\xC3\xA9t\xC3\xA9", 9, 1);
  WallCornerNumbers = {{0, 1, 2}};
  RoomData->LastCornerIndex = 2;
  RoomData->LastWallIndex = 0;
  RoomData->GeometryScale = 2.0f;
  int32_t LayerNo = 0;
  std::string Error;
  ASSERT_TRUE(LayerList->AddLayer("\"L\" teal", LayerNo, Error));
  LayerList->SetLayerIsOn(1, false);

  ASSERT_TRUE(R.WriteGeometryCache());
  TMemoryStream Expected;
  for (uint8_t B : {0x93, 0x32, 0xCC, 0x71, 0x58, 0xBB, 0x92, 0x41, 0x9D, 0x38, 0xCB, 0x00, 0x62,
                    0x13, 0xA1, 0x5C})
    Expected.WriteValue<uint8_t>(B);
  // The header holds the last indices, not the counts: 2 stands for three corners and 0 for one
  // surface.
  Expected.WriteValue<int32_t>(2);
  Expected.WriteValue<int32_t>(0);
  Expected.WriteValue<float>(2.0f);
  const int32_t Users[] = {5, -5, 2000000001};
  for (int I = 0; I < 3; ++I) {
    Expected.WriteValue<int32_t>(Users[I]);
    Expected.WriteValue<float>(Corners[static_cast<size_t>(I)].x);
    Expected.WriteValue<float>(Corners[static_cast<size_t>(I)].y);
    Expected.WriteValue<float>(Corners[static_cast<size_t>(I)].z);
  }
  // A surface is stored as user number, layer, comment length, comment, corner count and corner
  // positions. The length counts UTF-16 units, so this comment has 3 although it takes 5 bytes in
  // UTF-8.
  Expected.WriteValue<int32_t>(9);
  Expected.WriteValue<int32_t>(1);
  Expected.WriteValue<int32_t>(3);
  for (char16_t U : std::u16string(u"\u00e9t\u00e9")) Expected.WriteValue<char16_t>(U);
  Expected.WriteValue<int32_t>(3);
  for (int32_t N : {0, 1, 2}) Expected.WriteValue<int32_t>(N);
  // Layers, unlike corners and surfaces, are preceded by a true count, and the default layer is
  // among them.
  Expected.WriteValue<int32_t>(2);
  for (int I = 0; I < 2; ++I) {
    const TLayerRecord L = LayerList->GetLayerRecord(I);
    WriteUnicodeString(Expected, LayerList->Strings(I));
    Expected.WriteValue<uint32_t>(L.LayerColour);
    Expected.WriteValue<uint8_t>(L.LayerIsOn ? 1 : 0);
    WriteUnicodeString(Expected, L.LayerColorName);
  }
  EXPECT_EQ(telvo::testing::ReadBinaryFile(RoomBaseName + ".BinaryEx4"), Expected.Bytes());

  // Read back without a text file: the room is ready, its ending ".Sur".
  const std::vector<TSPt3D> Stored = Corners;
  TReadGeometry Back;
  ASSERT_TRUE(Back.ReadFile()) << Back.ErrorString;
  EXPECT_EQ(RoomGeometryExt, ".Sur");
  ASSERT_EQ(Corners.size(), 3u);
  for (size_t I = 0; I < 3; ++I)
    EXPECT_FLOAT_EQ(Corners[I].y, static_cast<float>(Stored[I].y - RoomData->RoomBoxMin.y));
  EXPECT_EQ(UserCornerNumbers->GetTelvoNumber(2000000001), 2);
  EXPECT_EQ(SurfaceStringHash->GetSurfaceComment(0), "\xC3\xA9t\xC3\xA9");
  EXPECT_FLOAT_EQ(RoomData->GeometryScale, 2.0f);
  ASSERT_EQ(LayerList->Count(), 2);
  EXPECT_EQ(LayerList->GetLayerRecord(1).LayerColorName, "TEAL");
  // The test switched this layer off by hand before writing, so its state can only have come from
  // the cache.
  EXPECT_FALSE(LayerList->GetLayerIsOn(1));
  // Written again from what was read, with the corners as they were stored, the cache is the same.
  Corners = Stored;
  ASSERT_TRUE(Back.WriteGeometryCache());
  EXPECT_EQ(telvo::testing::ReadBinaryFile(RoomBaseName + ".BinaryEx4"), Expected.Bytes());
}

TEST_F(ReaderTest, StaleOrBrokenCacheIsRebuiltFromTheText) {
  WritePar(SmallRoom);
  {
    TReadGeometry R;
    telvo::testing::InstallTestPointStatements(R);
    ASSERT_TRUE(R.ReadFile());
  }
  const std::string Cache = RoomBaseName + ".BinaryEx4";
  const std::vector<uint8_t> Good = telvo::testing::ReadBinaryFile(Cache);
  const std::vector<TSPt3D> GoodCorners = Corners;

  std::vector<std::vector<uint8_t>> Broken;
  // One broken file for each shorter length, from empty to one byte short, so the cache is cut
  // once inside or before each of its fields.
  for (size_t N = 0; N < Good.size(); ++N)
    Broken.emplace_back(Good.begin(), Good.begin() + static_cast<long>(N));
  auto OtherTag = Good;
  OtherTag[3] ^= 0xFF;
  Broken.push_back(OtherTag);
  auto HugeCount = Good;
  // Bytes 16 to 19 hold the last corner index, low byte first. This makes it 2147483647, for which
  // the count, one more, no longer fits a signed 32-bit number.
  HugeCount[16] = HugeCount[17] = HugeCount[18] = 0xFF;
  HugeCount[19] = 0x7F;
  Broken.push_back(HugeCount);
  auto BadCorner = Good;
  const size_t FirstSurface = 28 + 4 * 16;
  // From the start of the surface come 12 bytes of number, layer and length, then 14 characters of
  // two bytes for "Floor and wall", then 4 bytes of corner count. That leads to byte 136, the low
  // byte of the first position.
  BadCorner[FirstSurface + 12 + 2 * 14 + 4] = 9;  // the first corner of surface 10: no corner 9
  Broken.push_back(BadCorner);

  for (const auto& Bytes : Broken) {
    telvo::testing::WriteBinaryFile(Cache, Bytes);
    {
      // A cache the reader refuses leaves nothing behind: the text read starts from nothing and
      // the Surf statement alone makes no room.
      TReadGeometry R;
      // Without a handler for Pt the text read stops at its first corner. Corners or numbers found
      // afterwards could only be left over from the refused cache.
      R.FindStatement("Surf")->Handler = telvo::testing::TestSurfStatement;
      R.FindStatement("Pt")->Handler = nullptr;
      EXPECT_FALSE(R.ReadFile()) << Bytes.size();
      EXPECT_EQ(R.ErrorString, AtLine(4, "The statement Pt cannot be read by this version."));
      EXPECT_EQ(RoomData->LastCornerIndex, -1);
      EXPECT_EQ(UserCornerNumbers->count(), 0);
      EXPECT_EQ(LayerList->Count(), 2);  // DefaultLayer, then the text's own layer
    }
    // With the handlers in place the same broken cache must not prevent a full read, and the cache
    // written from the text has to match the first one byte for byte.
    TReadGeometry R;
    telvo::testing::InstallTestPointStatements(R);
    ASSERT_TRUE(R.ReadFile()) << Bytes.size();
    EXPECT_EQ(telvo::testing::ReadBinaryFile(Cache), Good) << Bytes.size();
    EXPECT_EQ(Corners, GoodCorners);
  }
}

TEST_F(ReaderTest, CacheOlderThanTheTextIsStale) {
  namespace fs = std::filesystem;
  WritePar(SmallRoom);
  {
    TReadGeometry R;
    telvo::testing::InstallTestPointStatements(R);
    ASSERT_TRUE(R.ReadFile());
  }
  const fs::path Cache = RoomBaseName + ".BinaryEx4", Par = RoomBaseName + ".Par";
  const auto CacheTime = fs::last_write_time(Cache);
  std::vector<std::string> Moved = SmallRoom;
  Moved[2] = "Pt 2 5 0 0";
  struct Case {
    int SecondsAfterCache;
    float X;  // of corner 2 after the read
  };
  // The order matters. A text dated 5 seconds before the cache is ignored, so corner 2 keeps x = 4
  // and the cache stays as it was; dated 5 seconds after it, the same text is read and gives 5.
  for (const Case& C : {Case{-5, 4}, Case{5, 5}}) {
    WritePar(Moved);
    // Set after writing, because writing the file gives it the current time.
    fs::last_write_time(Par, CacheTime + std::chrono::seconds(C.SecondsAfterCache));
    TReadGeometry R;
    telvo::testing::InstallTestPointStatements(R);
    ASSERT_TRUE(R.ReadFile()) << R.ErrorString;
    EXPECT_NEAR(Corners[1].x, C.X, 1e-5) << C.SecondsAfterCache;
  }
  EXPECT_GT(fs::last_write_time(Cache), CacheTime);  // written anew from the edited text
}

TEST_F(ReaderTest, TextFilesOfTheRoom) {
  // Both texts and no cache: the conflict, as a plain message.
  WritePar(SmallRoom);
  // The name is in lower case while the room is called Room, so the search for its files must
  // ignore case even where the file system does not.
  telvo::testing::WriteTextFile(Dir / "room.sur", "#\r\n###\r\n");
  {
    TReadGeometry R;
    EXPECT_FALSE(R.ReadFile());
    ASSERT_EQ(Rec->Messages.size(), 1u);
    EXPECT_EQ(Rec->Messages[0].Msg,
              "Conflicting files:room.sur and Room.Par\r\nOne of the files will have to be "
              "re-named or deleted.");
    EXPECT_EQ(Rec->Messages[0].DlgType, TMsgDlgType::mtError);
    EXPECT_EQ(Rec->Messages[0].Buttons, mbOK);
    // With two texts there is no single file to show, so the editor is not offered.
    EXPECT_TRUE(Editor.empty());
  }
  std::filesystem::remove(Dir / "room.sur");
  std::filesystem::remove(Dir / "Room.Par");
  {
    TReadGeometry R;
    EXPECT_FALSE(R.ReadFile());
    // The recorder keeps its messages from one read to the next, so this is the second entry.
    ASSERT_EQ(Rec->Messages.size(), 2u);
    EXPECT_EQ(Rec->Messages[1].Msg, "File not found or invalid room file name:\r\n" + RoomBaseName);
  }
}

TEST_F(ReaderTest, FailureOffersTheEditorAtTheLine) {
  // Windows-1252 text with bare CR line ends, found under another spelling.
  telvo::testing::WriteTextFile(Dir / "ROOM.par",
                                "Room\r#\rLayer \"Caf\xE9\"\r\rPt 1 0 0 0\r###\r");
  // The answer is queued before the read, as the question comes up inside ReadFile.
  Rec->Answers.push_back(mrYes);
  TReadGeometry R;
  telvo::testing::InstallTestPointStatements(R);
  EXPECT_FALSE(R.ReadFile());
  // A corner without any surface makes no room, so the read fails although no statement was wrong.
  EXPECT_EQ(R.ErrorString, "No geometry defined!");
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_EQ(Rec->Messages[0].Msg, "No geometry defined!\r\n\r\n Show file in Notewell?");
  EXPECT_EQ(Rec->Messages[0].Buttons, mbYes | mbNo);
  ASSERT_EQ(Editor.size(), 1u);
  EXPECT_EQ(Editor[0][1], Dir / "ROOM.par");
  EXPECT_EQ(Editor[0][2], "5");  // the last statement read
  EXPECT_EQ(Editor[0][3], "1");
  EXPECT_EQ(LayerList->Strings(1), "Caf\xC3\xA9");
  EXPECT_FALSE(std::filesystem::exists(RoomBaseName + ".BinaryEx4"));
}

TEST_F(ReaderTest, EncodingsByByteOrderMark) {
  std::string Utf16 = "\xFF\xFE";
  // The text is written low byte first, in agreement with the mark FF FE at its start.
  for (char16_t U : std::u16string(u"Room\r\n#\r\nLayer \"Caf\u00e9\"\r\n###")) {
    Utf16 += static_cast<char>(U & 0xFF);
    Utf16 += static_cast<char>(U >> 8);
  }
  // Both texts lack surfaces and fail, but the layer name shows how the bytes were decoded. The
  // layer list is replaced before each read, so that a count of 2 can only mean the default layer
  // and this one.
  for (const std::string& Text :
       {std::string("\xEF\xBB\xBFRoom\n#\nLayer \"Caf\xC3\xA9\"\n###\n"), Utf16}) {
    telvo::testing::WriteTextFile(RoomBaseName + ".Par", Text);
    *LayerList = TLayerList();
    TReadGeometry R;
    EXPECT_FALSE(R.ReadFile());
    EXPECT_EQ(R.ErrorString, "No geometry defined!");
    ASSERT_EQ(LayerList->Count(), 2);
    EXPECT_EQ(LayerList->Strings(1), "Caf\xC3\xA9");
  }
}

TEST_F(ReaderTest, RoomSizeLimit) {
  struct Case {
    const char* Length;
    bool Ok;
  };
  // The limit itself is allowed. Corner 4 belongs to no surface and still gives the height of 1.50
  // in the message, so the size is taken over all corners.
  for (const Case& C : {Case{"2000.0", true}, Case{"2000.01", false}}) {
    std::filesystem::remove(RoomBaseName + ".BinaryEx4");
    WritePar({"Pt 1 0 0 0", "Pt 2 3 0 0", std::string("Pt 3 0 ") + C.Length + " 0", "Pt 4 0 0 1.5",
              "Surf 1", "1 2 3"});
    TReadGeometry R;
    telvo::testing::InstallTestPointStatements(R);
    EXPECT_EQ(R.ReadFile(), C.Ok) << R.ErrorString;
    if (!C.Ok) {
      EXPECT_EQ(
          R.ErrorString,
          "Max dimensions allowed dimensions of room geometry: 2000 metres!  - but dimensions of "
          "current geometry are: (X,Y,Z)=(3.00,2000.01,1.50)\r\n\r\nHint!\r\nThis message will "
          "typically appear if attempting to import a .dxf file with a wrong choice of unit, e.g. "
          "metres instead of millimetres.");
    }
  }
}

TEST_F(ReaderTest, CornersThatTheUnitMakesNonFiniteAreRefused) {
  // Under Version4 the unit applies after every corner was read and checked.
  for (const char* Unit : {"0/0", "1E30"}) {
    std::filesystem::remove(RoomBaseName + ".BinaryEx4");
    WritePar({"Version4 TRUE", std::string("Unit ") + Unit, "Pt 1 1 0 0", "Pt 2 1E10 0 0",
              "Pt 3 0 1 0", "Surf 1", "1 2 3"});
    TReadGeometry R;
    EXPECT_FALSE(R.ReadFile()) << Unit;
    EXPECT_EQ(R.ErrorString, std::string("Point number: ") + (Unit[0] == '0' ? "1" : "2") +
                                 " has a coordinate that is not a finite number.");
  }
}

TEST_F(ReaderTest, DebugOutputKeepsTheRoomUnassigned) {
  WritePar({"DebugIsOn TRUE", "Var a 3", "Debug a", "Pt 1 0 0 0", "Pt 2 1 0 0", "Pt 3 0 1 0",
            "Surf 1", "1 2 3"});
  // Saved views of the room, which must be gone after a read that produced debug output.
  telvo::testing::WriteTextFile(RoomBaseName + ".Pcv", "views");
  telvo::testing::WriteTextFile(RoomBaseName + ".PcvOGL", "views");
  {
    TReadGeometry R;
    telvo::testing::InstallTestPointStatements(R);
    // The statements describe a complete room, yet the debug output alone makes the read return
    // false. No message is shown for it, as the empty recorder below confirms.
    EXPECT_FALSE(R.ReadFile());
  }
  EXPECT_TRUE(Rec->Messages.empty());
  ASSERT_EQ(DebugSinks.size(), 1u);
  EXPECT_EQ(DebugSinks[0]->Lines, (std::vector<std::string>{"Line 5: a=3"}));
  // Counted after the block above has closed, since the refresh happens when the reader is
  // destroyed.
  EXPECT_EQ(DebugSinks[0]->Updates, 1);  // refreshed when the reader goes
  EXPECT_FALSE(std::filesystem::exists(RoomBaseName + ".Pcv"));
  EXPECT_FALSE(std::filesystem::exists(RoomBaseName + ".PcvOGL"));
}
