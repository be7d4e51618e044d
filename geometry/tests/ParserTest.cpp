/*
 * Checks the expression evaluator from text to number: which texts compile, how they split into
 * operations, what these compute and what remains after a failure. A typical test sets variables,
 * calls ParseExpression and reads Value(), which works on the present contents of the variable
 * cells, so a cell can change without a new compile. Errors come at two stages: a refused text
 * sets ErrorString and leaves no operations, while a modulus by zero or an unknown point throws
 * from Value(). The point functions also read the shared corner list and its number dictionary,
 * which their test fills itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "core/NumberFormat.h"
#include "geometry/Parser.h"
#include "room/CornerDictionary.h"
#include "room/NumberLists.h"
#include "room/RoomModel.h"

using namespace telvo;

namespace {

constexpr long double Pi = std::numbers::pi_v<long double>;
const long double Inf = std::numeric_limits<long double>::infinity();

// An evaluator with A = 2, B = 3, C = 5.
struct TParserWithABC {
  TMyParser P;
  TParserWithABC() {
    bool IsOK = false;
    P.SetVariable("A", 2, false, IsOK);
    P.SetVariable("B", 3, false, IsOK);
    P.SetVariable("C", 5, false, IsOK);
  }
};

// Count is the number of terms, so there is one operator fewer: Repeat("A", "+", 3) gives "A+A+A".
// A Count below 1 still gives one term.
std::string Repeat(const std::string& Term, const std::string& Sign, int Count) {
  std::string S = Term;
  for (int I = 1; I < Count; ++I) S += Sign + Term;
  return S;
}

// A tree of products six levels deep (32 nodes at level 5, 64 at level 6), of which the first
// OperatorsAtLevel6 nodes at level 6 are products too: that many operations at depth 7.
std::string WideExpression(int OperatorsAtLevel6, int Level = 0, int Index = 0) {
  // Index runs from 0 to 63 here. With OperatorsAtLevel6 = 50, nodes 0 to 49 become products and
  // nodes 50 to 63 stay a plain A.
  if (Level == 6) return Index < OperatorsAtLevel6 ? "(A*A)" : "A";
  // The children of node Index are 2 * Index and 2 * Index + 1, which numbers each level from left
  // to right. The brackets fix the shape of the tree; a bare chain of factors would nest far
  // deeper.
  return "(" + WideExpression(OperatorsAtLevel6, Level + 1, 2 * Index) + ")*(" +
         WideExpression(OperatorsAtLevel6, Level + 1, 2 * Index + 1) + ")";
}

// Keeps the stored order, which is the order of execution, so a test can compare both the kind and
// the sequence of operations.
std::vector<TToken> Tokens(const TCustomParser& P) {
  std::vector<TToken> Result;
  for (const TOperation& Op : P.Operations()) Result.push_back(Op.Token);
  return Result;
}

}  // namespace

// ---- Grammar ----

TEST(Parser, GrammarValues) {
  struct Case {
    const char* Text;
    long double Expected;
  };
  // A sign right after the E belongs to the number: A-1E-5 splits at its first minus and gives 2 -
  // 0.00001. In 0.5E-4999*1E4000 the left number is already 0 before the product is formed, so the
  // large factor cannot bring it back.
  const Case Cases[] = {
      {"2+3*4", 14},
      {"-2^2", -4},  // the minus applies to the power
      {"7/2", 3.5L},
      {"((A))", 2},
      {"A*-2", -4},  // a minus after an operator before a number
      {"A*(-B)", -6},
      {"+5", 5},
      {"-5", -5},
      {"A-B-C", -6},
      {"A/B/C", 2.0L / 3 / 5},  // (A/B)/C
      {"A/B*C", 2.0L / 3 * 5},  // (A/B)*C
      {"(A+B)*C", 25},
      {"-(A+B)", -5},
      {"-A", -2},
      {"-A^2", -4},
      {"-SIN(PI/2)", -1},
      {"A^-2", 0.25L},
      {"A^B", 8},
      {"(A+1)^(B-1)", 9},
      {"A^0.5", std::sqrt(2.0L)},
      {"2*PI", 2 * Pi},
      {"-PI", -Pi},
      {"PI", Pi},
      {"1E-5", 1e-5L},
      {"A-1E-5", 2 - 1e-5L},
      {"1E+2+A", 102},
      {"1e2", 100},
      {".5", 0.5L},
      {"5.", 5},
      {"1E-5000", 0},  // too small for an extended
      {"0.5E-4999*1E4000", 0},
      {"  A+1 ", 3},  // blanks around the text are no blanks inside
      {"sin(pi/2)+Cos(0)", 2},
      {"MAX(A,B)", 3},
      {"MAX((A),B*C)", 15},
      {"MIN(MAX(A,B),C)+MAX(1,2)", 5},
      {"ROOT(3,8)+SQR(3)", 11},
      {"SQR(-A)", 4},
      {"a+b*c", 17},  // names in any case
  };
  for (const Case& C : Cases) {
    TParserWithABC T;
    ASSERT_TRUE(T.P.ParseExpression(C.Text)) << C.Text << ": " << T.P.ErrorString;
    EXPECT_FALSE(T.P.ParserError());
    // The tolerance is absolute. From 8 upwards neighbouring doubles lie more than 1e-15 apart, so
    // there both sides must round to the same double.
    EXPECT_NEAR(static_cast<double>(T.P.Value()), static_cast<double>(C.Expected), 1e-15) << C.Text;
  }
}

// Operators group as the text is split, which rounding and overflow make visible.
TEST(Parser, GroupingOfChains) {
  TMyParser P;
  bool IsOK = false;
  // Next to 1e30 a 1 is lost in an extended, which holds about 19 digits. (A+B)-C would therefore
  // give 0, while A+(B-C) keeps the 1. In the same way B-(C+A) would give 0 for the second text.
  PParserFloat A = P.SetVariable("A", 1, false, IsOK), B = P.SetVariable("B", 1e30L, false, IsOK),
               C = P.SetVariable("C", 1e30L, false, IsOK);
  ASSERT_TRUE(P.ParseExpression("A+B-C"));  // A+(B-C)
  EXPECT_EQ(P.Value(), 1);
  ASSERT_TRUE(P.ParseExpression("B-C+A"));  // (B-C)+A
  EXPECT_EQ(P.Value(), 1);
  // From here on the product A*B would be 1e8000, past the extended limit of about 1.19e4932,
  // while B*C is about 1. The finite result shows that the right-hand pair is multiplied first.
  A->Val = 1e4000L;
  B->Val = 1e4000L;
  C->Val = 1e-4000L;
  ASSERT_TRUE(P.ParseExpression("A*B*C"));  // A*(B*C): no overflow on the way
  EXPECT_NEAR(static_cast<double>(P.Value() / 1e4000L), 1, 1e-15);
}

TEST(Parser, SyntaxErrorsAndTheirTexts) {
  struct Case {
    const char* Text;
    const char* Message;
  };
  // Two parts after the heading are the sides of a split, with the operator itself left out: A+-B
  // was cut at the minus, leaving "A+" and "B". A text shown in one piece is reported whole.
  // Bracket and blank errors have their own messages and do not quote the text.
  const Case Cases[] = {
      {"+5+A", "Error parsing expression:\r+5+A"},  // a leading plus only on a lone number
      {"2^3^2", "Error parsing expression:\r2^3\r2"},
      {"A*-B", "Error parsing expression:\rA\r-B"},  // the last split tried
      {"A+-B", "Error parsing expression:\rA+\rB"},
      {"A--B", "Error parsing expression:\rA-\rB"},
      {"A^-B", "Error parsing expression:\rA\r-B"},
      {"--A", "Error parsing expression:\r-\rA"},
      {"5A", "Error parsing expression:\r5A"},
      {"A+", "Error parsing expression:\rA+"},
      {"A+*B", "Error parsing expression:\rA+\rB"},
      {"FOO(1)", "Error parsing expression:\rFOO(1)"},
      {"SIN(1,2)", "Error parsing expression:\rSIN(1,2)"},  // SIN takes one argument
      {"MAX(1)", "Error parsing expression:\rMAX(1)"},
      {"SIN()", "Error parsing expression:\rSIN()"},
      {"()", "Error parsing expression:\r()"},
      {"1.5.2", "Error parsing expression:\r1.5.2"},
      {"PIE", "Error parsing expression:\rPIE"},
      {"+PI", "Error parsing expression:\r+PI"},
      {"1E", "Error parsing expression:\r1E"},
      {"1E5000", "Error parsing expression:\r1E5000"},  // too large for an extended
      {"   ", "Error parsing expression:\r"},
      {"SIN (X)", "Expression has blanks"},
      {"A +B", "Expression has blanks"},
      {"(A", "Missing brackets in expression \")\""},
      {"SIN((A)", "Missing brackets in expression \")\""},
      {"A)", "Missing brackets in expression \"(\""},
      {"sin(a", "Missing brackets in expression \")\""},
  };
  for (const Case& C : Cases) {
    TParserWithABC T;
    // A valid text is compiled first, so that the failure has something to remove: if the old form
    // survived, Value() would still return 2.
    ASSERT_TRUE(T.P.ParseExpression("A"));
    EXPECT_FALSE(T.P.ParseExpression(C.Text)) << C.Text;
    EXPECT_TRUE(T.P.ParserError()) << C.Text;
    EXPECT_EQ(T.P.ErrorString, C.Message) << C.Text;
    EXPECT_EQ(T.P.Expression(), C.Text);  // kept also when it failed
    EXPECT_TRUE(T.P.Operations().empty());
    EXPECT_EQ(T.P.Value(), 0) << C.Text;  // nothing is left compiled
  }
}

// ---- Limits ----

TEST(Parser, NestingLimitOfFortyLevels) {
  for (const char* Sign : {"+", "-", "*", "/"}) {
    // A chain of 41 terms has 40 operators, each one level deeper than the one before. The 42nd
    // term needs level 41 and is refused, whichever operator is used.
    TParserWithABC T;
    EXPECT_TRUE(T.P.ParseExpression(Repeat("A", Sign, 41))) << Sign << " " << T.P.ErrorString;
    EXPECT_FALSE(T.P.ParseExpression(Repeat("A", Sign, 42))) << Sign;
    EXPECT_EQ(T.P.ErrorString, "Expression contains too many nestings") << Sign;
  }
  TParserWithABC T;
  // Numbers count towards the limit as variables do, although the whole sum is a constant.
  ASSERT_TRUE(T.P.ParseExpression(Repeat("1", "+", 41)));
  EXPECT_EQ(T.P.Value(), 41);
  // Function calls nest too; brackets alone do not.
  std::string Calls = "A";
  // Builds 40 nested calls, just within the limit; one more ABS around them makes 41.
  for (int I = 0; I < 40; ++I) Calls = "ABS(" + Calls + ")";
  EXPECT_TRUE(T.P.ParseExpression(Calls)) << T.P.ErrorString;
  EXPECT_FALSE(T.P.ParseExpression("ABS(" + Calls + ")"));
  EXPECT_EQ(T.P.ErrorString, "Expression contains too many nestings");
  const std::string Brackets = std::string(500, '(') + "A+B" + std::string(500, ')');
  ASSERT_TRUE(T.P.ParseExpression(Brackets)) << T.P.ErrorString;
  EXPECT_EQ(T.P.Value(), 5);
}

TEST(Parser, FiftyOperationsPerLevel) {
  TParserWithABC T;
  ASSERT_TRUE(T.P.ParseExpression(WideExpression(50))) << T.P.ErrorString;
  // The 64 nodes at level 6 give 64 factors of 2, and each of the 50 nodes written as (A*A) adds
  // one more. Powers of two are exact in binary, so no tolerance is needed.
  EXPECT_EQ(T.P.Value(), std::pow(2.0L, 64 + 50));
  EXPECT_FALSE(T.P.ParseExpression(WideExpression(51)));
  EXPECT_EQ(T.P.ErrorString, "Expression is too complex");
}

TEST(Parser, AbsurdTextsFailWithoutExhaustingTheStack) {
  TParserWithABC T;
  // The nesting test accepts 500 pairs of brackets, but 5000 are refused with the nesting message:
  // brackets cost no operation level, yet their depth is bounded too.
  EXPECT_FALSE(T.P.ParseExpression(std::string(5000, '(') + "A" + std::string(5000, ')')));
  EXPECT_EQ(T.P.ErrorString, "Expression contains too many nestings");
  // A long failing chain is rejected in reasonable time (the recogniser remembers its parts).
  EXPECT_FALSE(T.P.ParseExpression(Repeat("A", "-", 300) + "+"));
  // The grammar allows this text; it fails because its 299 divisions go far beyond 40 levels.
  EXPECT_FALSE(T.P.ParseExpression(Repeat("A", "/", 300)));
  EXPECT_EQ(T.P.ErrorString, "Expression contains too many nestings");
}

// ---- Compiled form ----

TEST(Parser, ConstantExponentsChooseTheirOperation) {
  struct Case {
    const char* Text;
    TToken Token;
    long double Expected;  // with A = 2, B = 3
  };
  // The value of a bare number decides, not its spelling: 2.0 and 2 both give square. Whole
  // numbers without an operation of their own, such as 5, 0 and -1, use integerpower. A variable,
  // PI or a bracketed (2) is not a bare number and gives realpower, even where its value is whole.
  const Case Cases[] = {
      {"A^2.0", TToken::square, 4},      {"A^2", TToken::square, 4},
      {"A^3", TToken::third, 8},         {"A^4", TToken::fourth, 16},
      {"A^5", TToken::integerpower, 32}, {"A^-1", TToken::integerpower, 0.5L},
      {"A^0", TToken::integerpower, 1},  {"A^2.5", TToken::realpower, std::pow(2.0L, 2.5L)},
      {"A^B", TToken::realpower, 8},     {"A^(2)", TToken::realpower, 4},
      {"A^PI", TToken::realpower, std::pow(2.0L, Pi)},
  };
  for (const Case& C : Cases) {
    TParserWithABC T;
    ASSERT_TRUE(T.P.ParseExpression(C.Text)) << C.Text;
    // Exactly one operation is expected, so the exponent must not add one of its own.
    EXPECT_EQ(Tokens(T.P), std::vector<TToken>{C.Token}) << C.Text;
    EXPECT_NEAR(static_cast<double>(T.P.Value()), static_cast<double>(C.Expected), 1e-15) << C.Text;
  }
}

TEST(Parser, OperationsRunDeepestFirstAndConstantsAreComputedOnce) {
  TParserWithABC T;
  ASSERT_TRUE(T.P.ParseExpression("A+B*C"));
  // The product must come first because the sum reads its result.
  EXPECT_EQ(Tokens(T.P), (std::vector<TToken>{TToken::prod, TToken::sum}));
  ASSERT_TRUE(T.P.ParseExpression("A-B-C"));
  EXPECT_EQ(Tokens(T.P), (std::vector<TToken>{TToken::diff, TToken::diff}));
  ASSERT_TRUE(T.P.ParseExpression("2*3+A*COS(0)+SQRT(16)"));
  // 2*3, COS(0) and SQRT(16) are worked out while compiling, as 6, 1 and 4. The product of A with
  // the constant 1 stays because A may change, and so do the two sums: 6 + 2*1 + 4 = 12.
  EXPECT_EQ(Tokens(T.P), (std::vector<TToken>{TToken::prod, TToken::sum, TToken::sum}));
  EXPECT_EQ(T.P.Value(), 12);
  ASSERT_TRUE(T.P.ParseExpression("2*(3+4)-SIN(0)"));
  EXPECT_TRUE(T.P.Operations().empty());
  EXPECT_EQ(T.P.Value(), 14);
  // A single number or variable has no operation.
  ASSERT_TRUE(T.P.ParseExpression("((7))"));
  EXPECT_TRUE(T.P.Operations().empty());
  EXPECT_EQ(T.P.Value(), 7);
}

// ---- Variables ----

TEST(Parser, VariablesAreBoundByReference) {
  TMyParser P;
  bool IsOK = false;
  P.SetVariable("A", 2, false, IsOK);
  // The name is entered in lower case and used as B below, since names are looked up in upper
  // case. The returned pointer leads to the cell that compiled expressions read.
  PParserFloat B = P.SetVariable("b", 3, false, IsOK);
  ASSERT_TRUE(IsOK);
  ASSERT_TRUE(P.ParseExpression("A*B"));
  EXPECT_EQ(P.Value(), 6);
  EXPECT_EQ(P.SetVariable("B", 10, false, IsOK), B);  // the same cell
  EXPECT_EQ(P.Value(), 20);
  B->Val = -1;
  EXPECT_EQ(P.Value(), -2);
  EXPECT_EQ(P.Value(), -2);  // evaluating again changes nothing

  ASSERT_TRUE(P.ParseExpression("b"));  // a lone variable follows it too
  B->Val = 4;
  EXPECT_EQ(P.Value(), 4);

  ASSERT_TRUE(P.ParseExpression("A*B"));
  // Removing a variable drops the compiled form as well, because its operations refer to the
  // removed cell. Value() then gives 0 instead of reading it.
  P.ClearVariable("a");
  EXPECT_FALSE(P.VariableExists("A"));
  EXPECT_TRUE(P.Operations().empty());
  EXPECT_EQ(P.Value(), 0);
  EXPECT_FALSE(P.ParseExpression("A*B"));  // A is gone

  ASSERT_TRUE(P.ParseExpression("B+1"));
  P.ClearVariables();
  EXPECT_EQ(P.Value(), 0);
  EXPECT_FALSE(P.VariableExists("B"));
}

TEST(Parser, VariableNamesAndConstants) {
  TMyParser P;
  struct Case {
    const char* Name;
    bool Accepted;
  };
  // A single character may serve as a name even if it is a digit or %, but not if it is an
  // operator. Longer names may begin with a letter or an underscore, while a leading digit, a
  // blank, a minus or a point inside is refused.
  const Case Cases[] = {{"Height", true}, {"_x1", true}, {"%", true},  {"5", true},   {"Højde", true},
                        {"1A", false},    {"+", false},  {"-", false}, {"*", false},  {"/", false},
                        {"^", false},     {"", false},   {"A B", false}, {"A-B", false}, {"A.B", false}};
  for (const Case& C : Cases) {
    // Starts at the opposite of the expected outcome, so the check fails if SetVariable leaves the
    // flag untouched.
    bool IsOK = !C.Accepted;
    PParserFloat Cell = P.SetVariable(C.Name, 1, false, IsOK);
    EXPECT_EQ(IsOK, C.Accepted) << C.Name;
    EXPECT_EQ(Cell != nullptr, C.Accepted) << C.Name;
    if (!C.Accepted) {
      EXPECT_EQ(P.ErrorString, C.Name) << C.Name;
    }
  }
  bool IsOK = false;
  P.SetVariable("1a", 1, false, IsOK);
  EXPECT_EQ(P.ErrorString, "1A");  // the name as looked up, upper case

  // A constant keeps its flag when its value is set again.
  PParserFloat K = P.SetVariable("Width", 4, true, IsOK);
  EXPECT_TRUE(K->IsConst);
  P.SetVariable("WIDTH", 6, false, IsOK);
  EXPECT_TRUE(IsOK);
  EXPECT_TRUE(K->IsConst);
  EXPECT_EQ(P.GetVariable("width"), 6);
  // An unknown name gives 0 and no error, so GetVariable alone cannot tell a missing variable from
  // one that holds 0; VariableExists can.
  EXPECT_EQ(P.GetVariable("Nothing"), 0);

  // "PI" is read before variables; a variable % is usable.
  P.SetVariable("PI", 3, false, IsOK);
  ASSERT_TRUE(P.ParseExpression("PI"));
  EXPECT_EQ(P.Value(), Pi);
  ASSERT_TRUE(P.ParseExpression("%*2+height+højde"));
  // %, Height and Højde were each set to 1 in the loop above, so the sum is 1*2 + 1 + 1 = 4.
  EXPECT_EQ(P.Value(), 4);
}

TEST(Parser, KeptExpressionsGiveTheOutcomesOfAFreshCompile) {
  // The same steps on an evaluator that compiles every text and on one that keeps what it
  // compiled: every outcome, message and value agrees, also across added and removed names.
  TMyCostumParser Fresh, Keeping;
  // The one difference between the two evaluators; from here both are given the same steps.
  Keeping.SetKeepCompiledExpressions(true);
  enum TKind { Text, Set, Clear, ClearFunction };
  struct Step {
    TKind Kind;
    const char* S;
    long double V = 0;
  };
  // A*B is tried before B exists, after B is added, after A is removed and after A returns, so
  // neither a kept success nor a kept failure may outlast a change of names. SIN(C)+B does the
  // same for a removed function. With C = 1 the divisor in MOD(B,C-1) is 0, which brings the
  // exception into the comparison.
  const Step Steps[] = {
      {Set, "A", 2},      {Text, "A*B"},        {Text, "A+"},       {Text, "A*B"},
      {Set, "B", 3},      {Text, "A*B"},        {Set, "B", 4},      {Text, "A+"},
      {Text, "A*B"},      {Set, "C", 1},        {Clear, "A"},       {Text, "A*B"},
      {Set, "A", 5},      {Text, "A*B"},        {Text, "SIN(C)+B"}, {ClearFunction, "SIN"},
      {Text, "SIN(C)+B"}, {Text, "MOD(B,C-1)"}, {Set, "C", 1},      {Text, "MOD(B,C-1)"},
      {Text, ""},         {Text, "(A"},         {Text, "A+"},       {Text, "(A"},
      {Text, "2*(3+4)"}};
  for (size_t I = 0; I < std::size(Steps); ++I) {
    const Step& St = Steps[I];
    for (TCustomParser* P : {&Fresh, &Keeping}) {
      bool IsOK = false;
      switch (St.Kind) {
        case Text:
          P->ParseExpression(St.S);
          break;
        case Set:
          P->SetVariable(St.S, St.V, false, IsOK);
          break;
        case Clear:
          P->ClearVariable(St.S);
          break;
        case ClearFunction:
          P->ClearFunction(St.S);
          break;
      }
    }
    EXPECT_EQ(Keeping.ParserError(), Fresh.ParserError()) << "step " << I;
    EXPECT_EQ(Keeping.ErrorString, Fresh.ErrorString) << "step " << I;
    EXPECT_EQ(Keeping.Expression(), Fresh.Expression()) << "step " << I;
    EXPECT_EQ(Tokens(Keeping), Tokens(Fresh)) << "step " << I;
    long double Values[2] = {0, 0};
    bool Raised[2] = {false, false};
    int K = 0;
    for (TCustomParser* P : {&Fresh, &Keeping}) {
      // Value() may throw for either evaluator. The flag records this and the value stays 0, so an
      // exception on one side alone shows up in the comparison of Raised.
      try {
        Values[K] = P->Value();
      } catch (const EDivByZero&) {
        Raised[K] = true;
      }
      ++K;
    }
    EXPECT_EQ(Raised[1], Raised[0]) << "step " << I;
    EXPECT_EQ(Values[1], Values[0]) << "step " << I;
  }
  EXPECT_EQ(Fresh.Value(), 14);  // the steps end on a valid text, so the values were compared

  // A text set again takes the form compiled before, until a name is added.
  bool IsOK = false;
  ASSERT_TRUE(Keeping.ParseExpression("A*B+C"));
  // The address of the operations serves as the mark of a compiled form. Getting the same address
  // back after another text was set shows that the first form was taken up again and not rebuilt.
  const TOperation* First = Keeping.Operations().data();
  ASSERT_TRUE(Keeping.ParseExpression("A-B"));
  ASSERT_TRUE(Keeping.ParseExpression("A*B+C"));
  EXPECT_EQ(Keeping.Operations().data(), First);
  EXPECT_EQ(Keeping.Value(), 5 * 4 + 1);
  // A new name may change the outcome of kept texts, but the operations in use must survive it,
  // since Value() still runs them: A = 5, B = 4 and C = 1 give 21.
  Keeping.SetVariable("D", 1, false, IsOK);
  EXPECT_EQ(Keeping.Value(), 5 * 4 + 1);  // the text set last stays compiled
}

TEST(Parser, EmptyTextFreesOnly) {
  TParserWithABC T;
  EXPECT_EQ(T.P.Value(), 0);  // nothing compiled yet
  ASSERT_TRUE(T.P.ParseExpression("A+B"));
  EXPECT_FALSE(T.P.ParseExpression(""));
  EXPECT_EQ(T.P.Value(), 0);
  EXPECT_FALSE(T.P.ParserError());  // the outcome of the last non-empty text
  EXPECT_EQ(T.P.Expression(), "A+B");
  // SetExpression is used here without a result of its own; the outcome is read from
  // ParserError(). The empty text that follows must leave this failure standing.
  T.P.SetExpression("A^");
  EXPECT_TRUE(T.P.ParserError());
  EXPECT_FALSE(T.P.ParseExpression(""));
  EXPECT_TRUE(T.P.ParserError());
}

// ---- Functions ----

TEST(Parser, BuiltInFunctionValues) {
  struct Case {
    const char* Text;
    long double Expected;
  };
  // ROUND takes halves to the even neighbour: 2.5 gives 2 and 3.5 gives 4. INTPOWER and MOD cut
  // their fractions off first, so MOD(7.9,2.9) is 7 mod 2 = 1, and the remainder takes the sign of
  // the dividend. ROOT and LOGN take the degree or base first. ARCTAN2 and ARG take x before y,
  // the reverse of std::atan2, and continue past 180 degrees: (-1,-1) gives 225, while (1,-1)
  // gives -45.
  const Case Cases[] = {
      {"FLOOR(-2.5)", -3},     {"FLOOR(2.5)", 2},      {"FLOOR(-3)", -3},
      {"CEIL(-2.5)", -2},      {"CEIL(2.5)", 3},       {"CEIL(3)", 3},
      {"ROUND(2.5)", 2},       {"ROUND(3.5)", 4},      {"ROUND(-2.5)", -2},
      {"ROUND(2.51)", 3},      {"FRAC(-2.75)", -0.75L}, {"TRUNC(-2.7)", -2},
      {"INT(2.7)", 2},         {"ABS(-3)", 3},         {"SIGN(0)", 0},
      {"SIGN(-0.1)", -1},      {"SIGN(7)", 1},         {"ZERO(0)", 0},
      {"ZERO(5)", 1},          {"SQR(1.5)", 2.25L},    {"SQRT(2)", std::sqrt(2.0L)},
      {"EXP(1)", std::exp(1.0L)}, {"LN(EXP(2))", 2},   {"LOG10(1000)", 3},
      {"LOG2(1024)", 10},      {"SIN(PI/6)", 0.5L},    {"COS(PI/3)", 0.5L},
      {"TAN(PI/4)", 1},        {"COTAN(PI/4)", 1},     {"SIND(30)", 0.5L},
      {"COSD(60)", 0.5L},      {"TAND(45)", 1},        {"COTAND(45)", 1},
      {"ARCTAN(1)", Pi / 4},   {"ARCTAND(1)", 45},     {"ARCSIN(0.5)", Pi / 6},
      {"ARCSIND(0.5)", 30},    {"ARCSIND(-1)", -90},   {"ARCCOS(0.5)", Pi / 3},
      {"ARCCOSD(0.5)", 60},    {"ARCCOSD(0)", 90},     {"SINH(1)", std::sinh(1.0L)},
      {"COSH(1)", std::cosh(1.0L)}, {"ROOT(3,8)", 2},  {"ROOT(2,9)", 3},
      {"POWER(2,10)", 1024},   {"INTPOWER(2,-2)", 0.25L}, {"INTPOWER(2,3.9)", 8},
      {"LOGN(2,8)", 3},        {"MOD(7,2)", 1},        {"MOD(-7,2)", -1},
      {"MOD(7.9,2.9)", 1},     {"MOD(7,-2)", 1},       {"MAX(1,2)", 2},
      {"MIN(1,2)", 1},         {"MAX(-1,-2)", -1},     {"RADIUS(3,4)", 5},
      {"ARCTAN2(1,1)", Pi / 4}, {"ARG(-1,0)", Pi},     {"ARCTAN2(0,2)", Pi / 2},
      {"ARCTAN2(0,0)", -Pi / 2}, {"ARGD(0,0)", -90},   {"ARGD(-1,-1)", 225},
      {"ARCTAN2D(0,1)", 90},   {"ARGD(1,-1)", -45},    {"ARCTAN2D(-1,1)", 135},
  };
  for (const Case& C : Cases) {
    TMyCostumParser P;
    ASSERT_TRUE(P.ParseExpression(C.Text)) << C.Text << ": " << P.ErrorString;
    EXPECT_NEAR(static_cast<double>(P.Value()), static_cast<double>(C.Expected), 1e-14) << C.Text;
  }
}

// Arc cosine gives the principal value in [0, pi]: the obtuse angle for negative arguments.
TEST(Parser, ArcCosOfNegativeArgumentsIsObtuse) {
  TMyCostumParser P;
  bool IsOK = false;
  // The test moves this cell through the range of arguments; each text is compiled once and
  // evaluated again for each value.
  PParserFloat X = P.SetVariable("X", -0.5L, false, IsOK);
  ASSERT_TRUE(P.ParseExpression("ARCCOS(X)"));
  EXPECT_NEAR(static_cast<double>(P.Value()), 2.0943951023931955, 1e-15);
  X->Val = -1;
  EXPECT_NEAR(static_cast<double>(P.Value()), std::numbers::pi, 1e-15);
  X->Val = std::sqrt(0.5L);
  EXPECT_NEAR(static_cast<double>(P.Value()), std::numbers::pi / 4, 1e-15);
  ASSERT_TRUE(P.ParseExpression("ARCCOSD(X)"));
  for (const auto& [Arg, Degrees] : {std::pair{-0.5L, 120.0}, {-1.0L, 180.0}, {-0.8660254037844386L, 150.0},
                                     {0.0L, 90.0}, {1.0L, 0.0}}) {
    X->Val = Arg;
    EXPECT_NEAR(static_cast<double>(P.Value()), Degrees, 1e-9) << static_cast<double>(Arg);
  }
  // Outside [-1, 1] there is no angle, and the result is NaN, not an exception.
  X->Val = 1.5L;
  EXPECT_TRUE(std::isnan(P.Value()));
}

TEST(Parser, FloatingPointConditionsGiveInfinityOrNaN) {
  struct Case {
    const char* Text;
    long double Expected;  // NaN expected when this is NaN
  };
  const long double NaN = std::numeric_limits<long double>::quiet_NaN();
  // None of these throws, in contrast to MOD with a zero divisor. A negative base with a
  // fractional exponent gives NaN, so POWER(-8,1/3) does not return the real root -2.
  const Case Cases[] = {{"1/0", Inf},     {"-1/0", -Inf},      {"0/0", NaN},        {"SQRT(-1)", NaN},
                        {"LN(0)", -Inf},  {"LN(-1)", NaN},     {"COTAN(0)", Inf},   {"ARCSIN(2)", NaN},
                        {"POWER(0,-1)", Inf}, {"POWER(-8,1/3)", NaN}, {"A^(-1/0)", 0}, {"INTPOWER(0,-1)", Inf},
                        {"MOD(1/0,2)", NaN}, {"1E4000*1E4000", Inf}};
  for (const Case& C : Cases) {
    TParserWithABC T;
    ASSERT_TRUE(T.P.ParseExpression(C.Text)) << C.Text;
    const long double V = T.P.Value();
    // NaN is unequal to itself, so EXPECT_EQ could never succeed for these rows.
    if (std::isnan(C.Expected))
      EXPECT_TRUE(std::isnan(V)) << C.Text;
    else
      EXPECT_EQ(V, C.Expected) << C.Text;
  }
  // std::pow(0.5, -infinity) would be plus infinity, so bases below 1 are where this rule departs
  // from the library.
  EXPECT_EQ(PowerOrZero(0.5L, -Inf), 0);  // minus infinity as exponent gives 0 for every base
  EXPECT_EQ(PowerOrZero(2, -Inf), 0);
}

TEST(Parser, ModByZeroFailsWhenEvaluated) {
  TMyCostumParser P;
  bool IsOK = false;
  // MOD drops the fraction of its divisor, so 0.5 counts as 0 and the evaluation throws.
  PParserFloat D = P.SetVariable("D", 0.5L, false, IsOK);
  ASSERT_TRUE(P.ParseExpression("MOD(7,D)"));
  EXPECT_THROW(P.Value(), EDivByZero);
  // The exception leaves the compiled form usable: with 3 in the cell the same expression gives 7
  // mod 3 = 1.
  D->Val = 3;
  EXPECT_EQ(P.Value(), 1);
  ASSERT_TRUE(P.ParseExpression("MOD(1,0)"));  // constants: still an error of evaluation
  try {
    P.Value();
    FAIL();
  } catch (const EDivByZero& E) {
    EXPECT_STREQ(E.what(), "Division by zero");
  }
}

namespace {
void Twice(TOperation& Op) { *Op.Dest = 2 * *Op.Arg1; }
// A routine reads its arguments through Arg1 and Arg2 and writes its result through Dest. The
// unequal weights would reveal swapped arguments: (1,2) gives 12, (2,1) would give 21.
void Hypot3(TOperation& Op) { *Op.Dest = *Op.Arg1 * 10 + *Op.Arg2; }
int Calls = 0;
void Counting(TOperation& Op) {
  ++Calls;
  *Op.Dest = *Op.Arg1;
}
}  // namespace

TEST(Parser, RegisteringAndClearingFunctions) {
  TMyCostumParser P;
  P.AddFunctionOneParam("twice", Twice);
  P.AddFunctionTwoParam("Join_2", Hypot3);
  ASSERT_TRUE(P.ParseExpression("TWICE(3)+join_2(1,2)"));
  // TWICE(3) is 6 and Join_2(1,2) is 12.
  EXPECT_EQ(P.Value(), 18);
  // Names are compared without regard to case, and the built-in functions share the same name
  // space, so "Sin" is taken as well.
  EXPECT_THROW(P.AddFunctionOneParam("TWICE", Twice), EListError);
  EXPECT_THROW(P.AddFunctionOneParam("Sin", Twice), EListError);
  try {
    P.AddFunctionTwoParam("2X", Hypot3);
    FAIL();
  } catch (const EBadName& E) {
    EXPECT_STREQ(E.what(), "2X");
  }
  EXPECT_THROW(P.AddFunctionOneParam("", Twice), EBadName);

  // A routine of the user is called at every evaluation, even over constants.
  P.AddFunctionOneParam("COUNT", Counting);
  ASSERT_TRUE(P.ParseExpression("COUNT(2)"));
  // Set to 0 after compiling, so the count covers the two calls of Value() alone.
  Calls = 0;
  EXPECT_EQ(P.Value(), 2);
  EXPECT_EQ(P.Value(), 2);
  EXPECT_EQ(Calls, 2);

  ASSERT_TRUE(P.ParseExpression("TWICE(1)"));
  P.ClearFunction("nothing");
  EXPECT_EQ(P.Value(), 2);  // nothing removed: still compiled
  // Removing a function that was registered drops the compiled form, which would otherwise go on
  // calling it. The unknown name above removes nothing and leaves the form in place.
  P.ClearFunction("twice");
  EXPECT_EQ(P.Value(), 0);
  EXPECT_FALSE(P.ParseExpression("TWICE(1)"));
  ASSERT_TRUE(P.ParseExpression("JOIN_2(1,1)"));
  P.ClearFunction("JOIN_2");  // from the two-argument list
  EXPECT_EQ(P.Value(), 0);
  P.ClearFunctions();
  EXPECT_FALSE(P.ParseExpression("SIN(1)"));
  // ParseExpression refuses blanks inside a text, so text that may hold them has to pass through
  // here first.
  EXPECT_EQ(TMyCostumParser::RemoveBlanks(" S I N ( 1 ) "), "SIN(1)");
}

TEST(Parser, DecimalSeparatorOfTheSetUpWhenSwitchedOff) {
  TMyCostumParser P;
  // The separator is shared by all users of the number format, so the old one is kept and put back
  // at the end.
  const char Old = DecimalSeparator();
  SetDecimalSeparator(',');
  // By default numbers are read with a point whatever the separator is, so "1,5*2" fails until
  // this is switched off. After that the comma is required and the point is refused.
  EXPECT_TRUE(P.PointNumberFormat());
  EXPECT_FALSE(P.ParseExpression("1,5*2"));
  P.SetPointNumberFormat(false);
  ASSERT_TRUE(P.ParseExpression("1,5*2"));
  EXPECT_EQ(P.Value(), 3);
  EXPECT_FALSE(P.ParseExpression("1.5*2"));
  SetDecimalSeparator(Old);
}

// ---- Points of the geometry read so far ----

TEST(Parser, PointFunctionsReadTheCornersDefinedSoFar) {
  TRoomModel Model;
  Corners.clear();
  TMyParser P;
  bool IsOK = false;
  PParserFloat N = P.SetVariable("N", 5, false, IsOK);
  // An unknown point is an error of evaluation, not of compiling.
  ASSERT_TRUE(P.ParseExpression("X(5)"));
  try {
    P.Value();
    FAIL();
  } catch (const EBadName& E) {
    EXPECT_STREQ(E.what(), "Specified point number does not exist");
  }
  // The number and its corner must be added in step, because the dictionary gives the index into
  // Corners: 5 leads to index 0 and 12 to index 1.
  ASSERT_TRUE(UserCornerNumbers->AddNumber(5));
  Corners.push_back(TSPt3D(1.5f, -2.25f, 3.0f));
  ASSERT_TRUE(UserCornerNumbers->AddNumber(12));
  Corners.push_back(TSPt3D(0.1f, 7, 8));
  // X(5) was compiled before the corner existed and is not compiled again: the corner is looked up
  // at evaluation.
  EXPECT_EQ(P.Value(), 1.5L);
  ASSERT_TRUE(P.ParseExpression("x(n)+Y(N)*10+z(12.5)"));  // 12.5 rounds to 12
  // The terms are X(5) = 1.5, Y(5)*10 = -22.5 and Z(12) = 8.
  EXPECT_EQ(P.Value(), 1.5L - 22.5L + 8);
  N->Val = 12;
  EXPECT_EQ(P.Value(), static_cast<long double>(0.1f) + 70 + 8);  // a single widened
  N->Val = 11.5L;  // rounds to 12
  EXPECT_EQ(P.Value(), static_cast<long double>(0.1f) + 70 + 8);
  // 4.5 rounds to the even 4, which does not exist, and not to the existing corner 5. 1e12 does
  // not fit a 32-bit corner number and NaN has no rounded value; both must end in the same error.
  for (long double Bad : {6.0L, 4.5L, 1e12L, std::numeric_limits<long double>::quiet_NaN()}) {
    N->Val = Bad;
    EXPECT_THROW(P.Value(), EBadName) << static_cast<double>(Bad);
  }
  // Corners is shared with other tests, so it is left empty.
  Corners.clear();
}

TEST(Parser, NonFiniteToMinusInfinity) {
  // A NaN cannot be found by comparing, as it equals nothing. Turned into minus infinity, it can
  // be tested for like the other non-finite values.
  EXPECT_EQ(NonFiniteToMinusInfinity(std::numeric_limits<long double>::quiet_NaN()), -Inf);
  EXPECT_EQ(NonFiniteToMinusInfinity(Inf), -Inf);
  EXPECT_EQ(NonFiniteToMinusInfinity(-Inf), -Inf);
  EXPECT_EQ(NonFiniteToMinusInfinity(2.5L), 2.5L);
}
