// The evaluator's compiler and its run loop.
//
// The grammar is not a usual precedence grammar: a text is split at the first occurrence of an
// operator for which both parts are of the forms that operator allows (see the tables below).
// This gives A-B-C = (A-B)-C but A+B-C = A+(B-C) and A*B*C = A*(B*C), a power that does not chain
// and a minus after an operator only before a number. Stored geometry files depend on exactly
// these rules and on the limits of 40 nesting levels and 50 operations per level, so the
// recogniser follows them literally; whether a part is of a form is remembered per part, which
// keeps long texts from taking exponential time.

#include "geometry/Parser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <unordered_map>
#include <utility>

#include "core/NumberFormat.h"
#include "core/TextHelpers.h"
#include "geometry/ParserFunctions.h"
#include "room/NumberLists.h"

namespace telvo {

namespace {

constexpr int MaxDepth = 40;              // deepest level of an operand
constexpr int MaxOperationsPerDepth = 50;
// Deepest recursion of the recogniser; only absurd texts (thousands of brackets) reach it, and
// they would exhaust the stack otherwise.
constexpr int MaxRecognitionDepth = 2000;

// The forms of a term, in the order in which a text is tested.
enum TForm : uint8_t {
  fNumber,
  fVariable,
  fNegation,
  fSum,
  fDifference,
  fProduct,
  fQuotient,
  fPower,
  fCallTwo,
  fCallOne,
  fBracketed,
  FormCount
};
using TFormMask = uint16_t;
constexpr TFormMask Bit(TForm F) { return static_cast<TFormMask>(1u << F); }

constexpr TFormMask AnyTerm = static_cast<TFormMask>((1u << FormCount) - 1);
constexpr TFormMask Atom = Bit(fNumber) | Bit(fVariable) | Bit(fBracketed) | Bit(fCallOne) | Bit(fCallTwo);
// What may follow a leading minus (a negative number is a number, not a negation).
constexpr TFormMask Negatable =
    Bit(fBracketed) | Bit(fVariable) | Bit(fPower) | Bit(fCallOne) | Bit(fCallTwo);

struct TOperatorForm {
  char Sign;
  TFormMask Left, Right;
  TToken Token;
};
// Indexed by form - fSum.
constexpr std::array<TOperatorForm, 5> OperatorForms = {{
    {'+', Atom | Bit(fNegation) | Bit(fDifference) | Bit(fProduct) | Bit(fQuotient) | Bit(fPower),
     Atom | Bit(fSum) | Bit(fDifference) | Bit(fProduct) | Bit(fQuotient) | Bit(fPower), TToken::sum},
    {'-', Atom | Bit(fNegation) | Bit(fDifference) | Bit(fProduct) | Bit(fQuotient) | Bit(fPower),
     Atom | Bit(fProduct) | Bit(fQuotient) | Bit(fPower), TToken::diff},
    {'*', Atom | Bit(fNegation) | Bit(fQuotient) | Bit(fPower),
     Atom | Bit(fProduct) | Bit(fQuotient) | Bit(fPower), TToken::prod},
    {'/', Atom | Bit(fNegation) | Bit(fQuotient) | Bit(fPower), Atom | Bit(fPower), TToken::divis},
    {'^', Atom, Atom, TToken::realpower},
}};

void UpperCaseAscii(std::string& S) { S = AsciiUpperCase(std::move(S)); }

bool IsDigit(char C) { return C >= '0' && C <= '9'; }
// Bytes of non-ASCII characters count as letters, so that names in any script are identifiers.
bool IsLetter(char C) {
  const unsigned char U = static_cast<unsigned char>(C);
  return (U >= 'A' && U <= 'Z') || (U >= 'a' && U <= 'z') || C == '_' || U >= 0x80;
}

bool IsIdentifier(std::string_view S) {
  if (S.empty() || !IsLetter(S[0])) return false;
  return std::all_of(S.begin() + 1, S.end(), [](char C) { return IsLetter(C) || IsDigit(C); });
}

// Number of characters of a UTF-8 text (continuation bytes do not count).
std::size_t CharacterCount(std::string_view S) {
  return static_cast<std::size_t>(
      std::count_if(S.begin(), S.end(), [](char C) { return (static_cast<unsigned char>(C) & 0xC0) != 0x80; }));
}

// A reference to a cell while compiling: a variable's cell, or an index into the cells of the
// compiled expression.
struct TCellRef {
  long double* Variable = nullptr;
  int Cell = -1;
  bool IsSet() const { return Variable != nullptr || Cell >= 0; }
};

struct TPendingOperation {
  int Depth = 0, Slot = 0;
  TToken Token = TToken::variab;
  TMathProcedure Routine = nullptr;
  TCellRef Arg1, Arg2, Dest;
};

// The last split of a node's text that was examined: its parts name the place of a syntax error.
struct TSplitRecord {
  std::string_view Left, Right;
  bool Tried = false;
};

// What a node of the expression was found to be.
struct TNodeKind {
  TForm Form = fNumber;
  std::string_view First, Second;  // operand texts
  long double Number = 0;
  ParserFloat* Variable = nullptr;
  TMathProcedure Routine = nullptr;
};

}  // namespace

// Compiles one text against the parser's variables and functions.
class TExpressionCompiler {
 public:
  TExpressionCompiler(const TCustomParser& Parser, std::string Text)
      : FParser(Parser),
        FText(std::move(Text)),
        FDecimalChar(Parser.FPointNumberFormat ? '.' : DecimalSeparator()) {}

  // Fills the parser's compiled form; raises the errors of the evaluator.
  void Compile(std::vector<TOperation>& Operations, std::unique_ptr<long double[]>& Cells,
               long double*& Result);

 private:
  bool ReadNumber(std::string_view S, long double& Value) const;
  ParserFloat* FindVariable(std::string_view S) const;
  bool Is(std::string_view S, TFormMask Mask);
  bool IsForm(std::string_view S, TForm F);
  bool Balanced(std::string_view S) const;
  std::size_t OffsetOf(std::string_view S) const { return static_cast<std::size_t>(S.data() - FText.data()); }
  // The first occurrence of the sign of operator form F in S from index From on, or S.size().
  std::size_t NextSign(std::string_view S, TForm F, std::size_t From) const {
    const std::size_t At = FNextSign[F - fSum][OffsetOf(S) + From] - OffsetOf(S);
    return std::min(At, S.size());
  }
  // Whether S may be a call: NAME( with at least one character of name.
  bool MayBeCall(std::string_view S) const {
    const std::size_t Open = FNextOpen[OffsetOf(S)] - OffsetOf(S);
    return Open > 0 && Open < S.size();
  }
  // The split of an operator form; when Tried is given, every split examined is recorded there.
  bool FindSplit(std::string_view S, TForm F, std::string_view& Left, std::string_view& Right,
                 TSplitRecord* Tried);
  bool FindCallOne(std::string_view S, TMathProcedure& Routine, std::string_view& Argument);
  bool FindCallTwo(std::string_view S, TMathProcedure& Routine, std::string_view& A, std::string_view& B,
                   TSplitRecord* Tried);
  std::string_view StripBrackets(std::string_view S);
  TNodeKind Classify(std::string_view S);
  void Visit(std::string_view S, int Depth, int OperationIndex, int Side);

  int NewCell(long double Value) {
    FCellValues.push_back(Value);
    FCellIsConstant.push_back(false);
    return static_cast<int>(FCellValues.size()) - 1;
  }
  void SetArgument(int OperationIndex, int Side, TCellRef Ref) {
    (Side == 1 ? FPending[OperationIndex].Arg1 : FPending[OperationIndex].Arg2) = Ref;
  }

  const TCustomParser& FParser;
  const std::string FText;
  const char FDecimalChar;
  // Bracket counts before each position of FText, and per operator sign the position of its
  // next occurrence from each position on (FText.size() when there is none).
  std::vector<int> FOpens, FCloses;
  std::array<std::vector<uint32_t>, 5> FNextSign;
  std::vector<uint32_t> FNextOpen;
  std::vector<int> FMatchingClose;  // per opening bracket the position of its partner, else -1
  // Whether a variable name holds a bracket: only then can a part with unequal bracket counts be
  // a term.
  bool FBracketInName = false;
  std::unordered_map<uint64_t, bool> FKnown;
  int FRecursion = 0;

  std::array<int, MaxDepth + 1> FUsedSlots{};
  std::vector<TPendingOperation> FPending;
  std::vector<long double> FCellValues;
  std::vector<bool> FCellIsConstant;
};

bool TExpressionCompiler::ReadNumber(std::string_view S, long double& Value) const {
  if (S == "PI" || S == "-PI") {
    Value = S[0] == '-' ? -std::numbers::pi_v<long double> : std::numbers::pi_v<long double>;
    return true;
  }
  // [sign] digits [sep digits] [E [sign] digits], at least one digit before the exponent.
  std::size_t I = 0;
  const std::size_t N = S.size();
  bool Negative = false;
  if (I < N && (S[I] == '+' || S[I] == '-')) Negative = S[I++] == '-';
  const std::size_t Start = I;
  std::size_t Digits = 0;
  bool WholePartIsZero = true;
  while (I < N && IsDigit(S[I])) {
    WholePartIsZero = WholePartIsZero && S[I] == '0';
    ++I, ++Digits;
  }
  if (I < N && S[I] == FDecimalChar) {
    ++I;
    while (I < N && IsDigit(S[I])) ++I, ++Digits;
  }
  if (Digits == 0) return false;
  bool NegativeExponent = false;
  if (I < N && S[I] == 'E') {
    ++I;
    if (I < N && (S[I] == '+' || S[I] == '-')) NegativeExponent = S[I++] == '-';
    std::size_t ExponentDigits = 0;
    while (I < N && IsDigit(S[I])) ++I, ++ExponentDigits;
    if (ExponentDigits == 0) return false;
  } else {
    NegativeExponent = WholePartIsZero;  // 0.000...: can only be too small
  }
  if (I != N) return false;

  std::string Buffer(S.substr(Start));
  std::replace(Buffer.begin(), Buffer.end(), FDecimalChar, '.');
  long double V = 0;
  const auto [End, Error] = std::from_chars(Buffer.data(), Buffer.data() + Buffer.size(), V);
  if (Error == std::errc::result_out_of_range) {
    // Too small for an extended is 0; too large is no number (a syntax error).
    if (!NegativeExponent) return false;
    V = 0;
  } else if (Error != std::errc() || End != Buffer.data() + Buffer.size()) {
    return false;
  }
  Value = Negative ? -V : V;
  return true;
}

ParserFloat* TExpressionCompiler::FindVariable(std::string_view S) const {
  const auto It = FParser.FVariables.find(S);
  return It == FParser.FVariables.end() ? nullptr : It->second.get();
}

bool TExpressionCompiler::Balanced(std::string_view S) const {
  const std::size_t From = OffsetOf(S), To = From + S.size();
  return FOpens[To] - FOpens[From] == FCloses[To] - FCloses[From];
}

bool TExpressionCompiler::Is(std::string_view S, TFormMask Mask) {
  for (int F = 0; F < FormCount; ++F)
    if ((Mask & Bit(static_cast<TForm>(F))) && IsForm(S, static_cast<TForm>(F))) return true;
  return false;
}

bool TExpressionCompiler::IsForm(std::string_view S, TForm F) {
  if (S.empty()) return false;
  if (F == fNumber) {
    long double V;
    return ReadNumber(S, V);
  }
  if (F == fVariable) return FindVariable(S) != nullptr;
  // Every term has as many opening as closing brackets; the quick tests below decide the many
  // parts that cannot be of a form without remembering them.
  if (!FBracketInName && !Balanced(S)) return false;
  switch (F) {
    case fNegation:
      if (S.size() < 2 || S[0] != '-') return false;
      break;
    case fCallOne:
    case fCallTwo:
      if (!MayBeCall(S) || S.back() != ')') return false;
      break;
    case fBracketed:
      if (S.size() < 2 || S.front() != '(' || S.back() != ')') return false;
      // In a term brackets pair up, so the first must close at the end.
      if (!FBracketInName && FMatchingClose[OffsetOf(S)] != static_cast<int>(OffsetOf(S) + S.size() - 1))
        return false;
      break;
    default: {
      const char Sign = OperatorForms[F - fSum].Sign;
      if (Sign != '-' && S[0] == Sign) return false;
      if (NextSign(S, F, 1) >= S.size() - 1) return false;
      break;
    }
  }

  const uint64_t Key = ((OffsetOf(S) * (FText.size() + 1) + S.size()) * FormCount) + F;
  if (const auto It = FKnown.find(Key); It != FKnown.end()) return It->second;
  if (++FRecursion > MaxRecognitionDepth) throw ETooManyNestings("Expression contains too many nestings");

  bool Result = false;
  std::string_view A, B;
  TMathProcedure Routine = nullptr;
  switch (F) {
    case fNegation: Result = Is(S.substr(1), Negatable); break;
    case fCallOne: Result = FindCallOne(S, Routine, A); break;
    case fCallTwo: Result = FindCallTwo(S, Routine, A, B, nullptr); break;
    case fBracketed: Result = Is(S.substr(1, S.size() - 2), AnyTerm); break;
    default: Result = FindSplit(S, F, A, B, nullptr); break;
  }
  --FRecursion;
  FKnown.emplace(Key, Result);
  return Result;
}

bool TExpressionCompiler::FindSplit(std::string_view S, TForm F, std::string_view& Left,
                                    std::string_view& Right, TSplitRecord* Tried) {
  const TOperatorForm& Op = OperatorForms[F - fSum];
  for (std::size_t I = NextSign(S, F, 0); I < S.size(); I = NextSign(S, F, I + 1)) {
    if (I == 0 || I == S.size() - 1) {
      // A leading minus belongs to a negation or a number; the other signs cannot start a form.
      if (Op.Sign == '-') continue;
      return false;
    }
    const std::string_view L = S.substr(0, I), R = S.substr(I + 1);
    if (Tried) *Tried = {L, R, true};
    // The right part first: in long chains it is the one that fails at once.
    if (Balanced(L) && Balanced(R) && Is(R, Op.Right) && Is(L, Op.Left)) {
      Left = L;
      Right = R;
      return true;
    }
  }
  return false;
}

bool TExpressionCompiler::FindCallOne(std::string_view S, TMathProcedure& Routine, std::string_view& Argument) {
  const std::size_t Open = S.find('(');
  if (Open == std::string_view::npos || Open == 0) return false;
  const auto It = FParser.FunctionOne.find(S.substr(0, Open));
  if (It == FParser.FunctionOne.end() || !IsForm(S.substr(Open), fBracketed)) return false;
  Routine = It->second;
  Argument = S.substr(Open + 1, S.size() - Open - 2);
  return true;
}

bool TExpressionCompiler::FindCallTwo(std::string_view S, TMathProcedure& Routine, std::string_view& A,
                                      std::string_view& B,
                                      TSplitRecord* Tried) {
  const std::size_t Open = S.find('(');
  if (Open == std::string_view::npos || Open == 0 || S.back() != ')') return false;
  const auto It = FParser.FunctionTwo.find(S.substr(0, Open));
  if (It == FParser.FunctionTwo.end()) return false;
  const std::string_view Inside = S.substr(Open + 1, S.size() - Open - 2);
  for (std::size_t I = 0; I < Inside.size(); ++I) {
    if (Inside[I] != ',') continue;
    const std::string_view L = Inside.substr(0, I), R = Inside.substr(I + 1);
    if (Tried) *Tried = {L, R, true};
    if (Is(L, AnyTerm) && Is(R, AnyTerm)) {
      Routine = It->second;
      A = L;
      B = R;
      return true;
    }
  }
  return false;
}

std::string_view TExpressionCompiler::StripBrackets(std::string_view S) {
  while (IsForm(S, fBracketed)) S = S.substr(1, S.size() - 2);
  return S;
}

TNodeKind TExpressionCompiler::Classify(std::string_view S) {
  TNodeKind K;
  TSplitRecord Tried;
  if (ReadNumber(S, K.Number)) {
    K.Form = fNumber;
    return K;
  }
  if ((K.Variable = FindVariable(S)) != nullptr) {
    K.Form = fVariable;
    return K;
  }
  if (IsForm(S, fNegation)) {
    K.Form = fNegation;
    K.First = S.substr(1);
    return K;
  }
  for (TForm F : {fSum, fDifference, fProduct, fQuotient, fPower}) {
    if (FindSplit(S, F, K.First, K.Second, &Tried)) {
      K.Form = F;
      return K;
    }
  }
  if (FindCallOne(S, K.Routine, K.First)) {
    K.Form = fCallOne;
    return K;
  }
  if (FindCallTwo(S, K.Routine, K.First, K.Second, &Tried)) {
    K.Form = fCallTwo;
    return K;
  }
  if (Tried.Tried)
    throw ESyntaxError("Error parsing expression:\r" + std::string(Tried.Left) + "\r" + std::string(Tried.Right));
  throw ESyntaxError("Error parsing expression:\r" + std::string(S));
}

// Depth-first walk over the tree of the text. A node at Depth writes its value into argument
// Side of operation OperationIndex; an operator node puts its own operation at Depth + 1, the
// level of its operands.
void TExpressionCompiler::Visit(std::string_view S, int Depth, int OperationIndex, int Side) {
  S = StripBrackets(S);
  const TNodeKind K = Classify(S);
  if (K.Form == fNumber) {
    const int Cell = NewCell(K.Number);
    FCellIsConstant[static_cast<std::size_t>(Cell)] = true;
    SetArgument(OperationIndex, Side, TCellRef{nullptr, Cell});
    return;
  }
  if (K.Form == fVariable) {
    SetArgument(OperationIndex, Side, TCellRef{&K.Variable->Val, -1});
    return;
  }

  TToken Token = TToken::FuncOneVar;
  bool TwoOperands = false;
  switch (K.Form) {
    case fNegation: Token = TToken::minus; break;
    case fCallOne: Token = TToken::FuncOneVar; break;
    case fCallTwo:
      Token = TToken::FuncTwoVar;
      TwoOperands = true;
      break;
    case fPower: {
      // A whole constant exponent avoids the general power; 2, 3 and 4 become multiplications.
      long double V;
      Token = TToken::realpower;
      TwoOperands = true;
      if (ReadNumber(K.Second, V)) {
        const long double T = std::trunc(V);
        if (V == T) {
          if (T == 2 || T == 3 || T == 4) {
            Token = T == 2 ? TToken::square : (T == 3 ? TToken::third : TToken::fourth);
            TwoOperands = false;
          } else {
            Token = TToken::integerpower;
          }
        }
      }
      break;
    }
    default:
      Token = OperatorForms[K.Form - fSum].Token;
      TwoOperands = true;
      break;
  }

  if (Depth + 1 > MaxDepth) throw ETooManyNestings("Expression contains too many nestings");
  const int Slot = FUsedSlots[static_cast<std::size_t>(Depth + 1)] + 1;
  if (Slot > MaxOperationsPerDepth) throw EExpressionTooComplex("Expression is too complex");
  FUsedSlots[static_cast<std::size_t>(Depth + 1)] = Slot;

  TPendingOperation Op;
  Op.Depth = Depth + 1;
  Op.Slot = Slot;
  Op.Token = Token;
  Op.Routine = K.Routine;
  Op.Dest = TCellRef{nullptr, NewCell(0)};
  SetArgument(OperationIndex, Side, Op.Dest);
  FPending.push_back(Op);
  const int Index = static_cast<int>(FPending.size()) - 1;

  Visit(K.First, Depth + 1, Index, 1);
  if (TwoOperands) Visit(K.Second, Depth + 1, Index, 2);
}

void TExpressionCompiler::Compile(std::vector<TOperation>& Operations, std::unique_ptr<long double[]>& Cells,
                                  long double*& Result) {
  // Upper case and blanks.
  const std::size_t First = FText.find_first_not_of(' ');
  const std::size_t Last = FText.find_last_not_of(' ');
  const std::string_view Whole =
      First == std::string::npos ? std::string_view() : std::string_view(FText).substr(First, Last - First + 1);
  if (Whole.find(' ') != std::string_view::npos) throw EExpressionHasBlanks("Expression has blanks");

  // Brackets.
  FOpens.assign(FText.size() + 1, 0);
  FCloses.assign(FText.size() + 1, 0);
  for (std::size_t I = 0; I < FText.size(); ++I) {
    FOpens[I + 1] = FOpens[I] + (FText[I] == '(');
    FCloses[I + 1] = FCloses[I] + (FText[I] == ')');
  }
  const int Excess = FOpens.back() - FCloses.back();
  if (Excess > 0) throw EMissMatchingBracket("Missing brackets in expression \")\"");
  if (Excess < 0) throw EMissMatchingBracket("Missing brackets in expression \"(\"");
  for (std::size_t K = 0; K < OperatorForms.size(); ++K) {
    std::vector<uint32_t>& Next = FNextSign[K];
    Next.assign(FText.size() + 1, static_cast<uint32_t>(FText.size()));
    for (std::size_t I = FText.size(); I-- > 0;)
      Next[I] = FText[I] == OperatorForms[K].Sign ? static_cast<uint32_t>(I) : Next[I + 1];
  }
  FNextOpen.assign(FText.size() + 1, static_cast<uint32_t>(FText.size()));
  for (std::size_t I = FText.size(); I-- > 0;)
    FNextOpen[I] = FText[I] == '(' ? static_cast<uint32_t>(I) : FNextOpen[I + 1];
  FBracketInName = FParser.FVariablesWithBrackets > 0;
  FMatchingClose.assign(FText.size(), -1);
  std::vector<int> OpenAt;
  for (std::size_t I = 0; I < FText.size(); ++I) {
    if (FText[I] == '(') OpenAt.push_back(static_cast<int>(I));
    if (FText[I] == ')' && !OpenAt.empty()) {
      FMatchingClose[static_cast<std::size_t>(OpenAt.back())] = static_cast<int>(I);
      OpenAt.pop_back();
    }
  }

  // Depth 0 holds one placeholder that receives the value of the whole expression.
  FUsedSlots.fill(0);
  FUsedSlots[0] = 1;
  FPending.push_back(TPendingOperation{0, 1, TToken::variab, nullptr, {}, {}, {}});
  const std::string_view Root = StripBrackets(Whole.empty() ? std::string_view(FText.data(), 0) : Whole);
  Visit(Root, 0, 0, 1);

  // Running order: the deepest level first, each level in slot order, so that every operation
  // follows those of its operands; the root's operation (depth 1, slot 1) comes last.
  std::vector<TPendingOperation> Order;
  TCellRef ResultRef;
  if (FPending.size() == 1) {
    ResultRef = FPending[0].Arg1;
  } else {
    Order.assign(FPending.begin() + 1, FPending.end());
    std::stable_sort(Order.begin(), Order.end(), [](const TPendingOperation& A, const TPendingOperation& B) {
      return A.Depth != B.Depth ? A.Depth > B.Depth : A.Slot < B.Slot;
    });
    ResultRef = Order.back().Dest;
  }

  auto NewCells = std::make_unique<long double[]>(std::max<std::size_t>(FCellValues.size(), 1));
  std::copy(FCellValues.begin(), FCellValues.end(), NewCells.get());
  auto Address = [&](const TCellRef& R) -> long double* {
    if (R.Variable) return R.Variable;
    return R.Cell >= 0 ? &NewCells[static_cast<std::size_t>(R.Cell)] : nullptr;
  };
  auto IsConstant = [&](const TCellRef& R) {
    return R.Variable == nullptr && R.Cell >= 0 && FCellIsConstant[static_cast<std::size_t>(R.Cell)];
  };

  std::vector<TOperation> Compiled;
  Compiled.reserve(Order.size());
  for (const TPendingOperation& P : Order) {
    TOperation Op;
    Op.Arg1 = Address(P.Arg1);
    Op.Arg2 = Address(P.Arg2);
    Op.Dest = Address(P.Dest);
    Op.Token = P.Token;
    Op.Operation = (P.Token == TToken::FuncOneVar || P.Token == TToken::FuncTwoVar)
                       ? P.Routine
                       : parser_routines::RoutineOfToken(P.Token);
    const bool Pure = (P.Token != TToken::FuncOneVar && P.Token != TToken::FuncTwoVar) ||
                      parser_routines::IsConstantFoldable(P.Routine);
    if (Pure && IsConstant(P.Arg1) && (!P.Arg2.IsSet() || IsConstant(P.Arg2))) {
      // Only constants: the value is the same at every evaluation.
      Op.Operation(Op);
      FCellIsConstant[static_cast<std::size_t>(P.Dest.Cell)] = true;
      continue;
    }
    Compiled.push_back(Op);
  }

  Result = Address(ResultRef);
  Cells = std::move(NewCells);
  Operations = std::move(Compiled);
}

// ---- TCustomParser ----

TCustomParser::TCustomParser() = default;

TCustomParser::~TCustomParser() = default;

void TCustomParser::FreeExpression() {
  FCompiled = nullptr;
  FForm = TCompiledForm();
}

void TCustomParser::ForgetKeptExpressions() {
  // The text set last stays compiled, as it would without kept forms.
  if (FCompiled != nullptr && FCompiled != &FForm) {
    FForm = std::move(*FCompiled);
    FCompiled = &FForm;
  }
  FKept.clear();
}

void TCustomParser::SetKeepCompiledExpressions(bool Keep) {
  FKeepCompiled = Keep;
  if (!Keep) ForgetKeptExpressions();
}

const std::vector<TOperation>& TCustomParser::Operations() const {
  static const std::vector<TOperation> None;
  return FCompiled ? FCompiled->Operations : None;
}

bool TCustomParser::ParseExpression(const std::string& AnExpression) {
  FreeExpression();
  if (AnExpression.empty()) return false;
  FExpression = AnExpression;
  const bool Keep = FKeepCompiled && FPointNumberFormat;
  if (Keep) {
    if (const auto It = FKept.find(AnExpression); It != FKept.end()) {
      TCompiledForm& Kept = It->second;
      FParserError = Kept.Failed;
      if (Kept.Failed)
        ErrorString = Kept.ErrorString;
      else
        FCompiled = &Kept;
      return !FParserError;
    }
  }

  TCompiledForm Form;
  std::string Text = AnExpression;
  UpperCaseAscii(Text);
  try {
    TExpressionCompiler Compiler(*this, std::move(Text));
    Compiler.Compile(Form.Operations, Form.Cells, Form.Result);
  } catch (const std::exception& E) {
    Form = TCompiledForm();
    Form.Failed = true;
    Form.ErrorString = E.what();
  } catch (...) {
    // Nothing to tell: ErrorString stays, and the outcome is not kept.
    FParserError = true;
    return false;
  }
  FParserError = Form.Failed;
  if (Form.Failed) ErrorString = Form.ErrorString;
  // Moving a form keeps its cells where they are, so its operations stay valid.
  TCompiledForm* Stored = &FForm;
  if (Keep) {
    if (FKept.size() >= MaxKeptExpressions) FKept.clear();
    Stored = &FKept.emplace(AnExpression, std::move(Form)).first->second;
  } else {
    FForm = std::move(Form);
  }
  if (!FParserError) FCompiled = Stored;
  return !FParserError;
}

long double TCustomParser::GetValue() {
  if (FCompiled == nullptr || FCompiled->Result == nullptr) return 0;
  for (TOperation& Op : FCompiled->Operations) {
    switch (Op.Token) {
      case TToken::sum: *Op.Dest = *Op.Arg1 + *Op.Arg2; break;
      case TToken::diff: *Op.Dest = *Op.Arg1 - *Op.Arg2; break;
      case TToken::prod: *Op.Dest = *Op.Arg1 * *Op.Arg2; break;
      case TToken::divis: *Op.Dest = *Op.Arg1 / *Op.Arg2; break;
      case TToken::minus: *Op.Dest = -*Op.Arg1; break;
      case TToken::square: {
        const long double X = *Op.Arg1;
        *Op.Dest = X * X;
        break;
      }
      default: Op.Operation(Op); break;
    }
  }
  return *FCompiled->Result;
}

PParserFloat TCustomParser::SetVariable(const std::string& VarName, long double Value, bool IsConst,
                                        bool& IsOK) {
  std::string Name = VarName;
  UpperCaseAscii(Name);
  if (const auto It = FVariables.find(Name); It != FVariables.end()) {
    It->second->Val = Value;
    IsOK = true;
    return It->second.get();
  }
  const bool SingleCharacter = CharacterCount(Name) == 1;
  IsOK = SingleCharacter ? Name.find_first_of("+-*/^") == std::string::npos : IsIdentifier(Name);
  if (!IsOK) {
    ErrorString = Name;
    return nullptr;
  }
  ForgetKeptExpressions();
  auto Cell = std::make_unique<ParserFloat>(ParserFloat{Value, IsConst});
  PParserFloat Result = Cell.get();
  if (Name.find_first_of("()") != std::string::npos) ++FVariablesWithBrackets;
  FVariables.emplace(std::move(Name), std::move(Cell));
  return Result;
}

PParserFloat TCustomParser::FindVariable(const std::string& VarName) const {
  std::string Name = VarName;
  UpperCaseAscii(Name);
  const auto It = FVariables.find(Name);
  return It == FVariables.end() ? nullptr : It->second.get();
}

long double TCustomParser::GetVariable(const std::string& VarName) const {
  const PParserFloat Cell = FindVariable(VarName);
  return Cell ? Cell->Val : 0;
}

bool TCustomParser::VariableExists(const std::string& AVarName) const { return FindVariable(AVarName) != nullptr; }

void TCustomParser::ClearVariable(const std::string& AVarName) {
  ParseExpression("");
  std::string Name = AVarName;
  UpperCaseAscii(Name);
  ForgetKeptExpressions();
  if (FVariables.erase(Name) > 0 && Name.find_first_of("()") != std::string::npos) --FVariablesWithBrackets;
}

void TCustomParser::ClearVariables() {
  FreeExpression();
  ForgetKeptExpressions();
  FVariables.clear();
  FVariablesWithBrackets = 0;
}

namespace {

void AddFunction(std::map<std::string, TMathProcedure, std::less<>>& List, const std::string& Name,
                 TMathProcedure Func) {
  if (!IsIdentifier(Name)) throw EBadName(Name);
  std::string Upper = Name;
  UpperCaseAscii(Upper);
  if (!List.emplace(std::move(Upper), Func).second) throw EListError("Duplicates not allowed");
}

}  // namespace

void TCustomParser::AddFunctionOneParam(const std::string& AFunctionName, TMathProcedure Func) {
  AddFunction(FunctionOne, AFunctionName, Func);
  ForgetKeptExpressions();
}

void TCustomParser::AddFunctionTwoParam(const std::string& AFunctionName, TMathProcedure Func) {
  AddFunction(FunctionTwo, AFunctionName, Func);
  ForgetKeptExpressions();
}

void TCustomParser::ClearFunction(const std::string& AFunctionName) {
  std::string Name = AFunctionName;
  UpperCaseAscii(Name);
  if (FunctionOne.erase(Name) > 0 || FunctionTwo.erase(Name) > 0) {
    FreeExpression();
    ForgetKeptExpressions();
  }
}

void TCustomParser::ClearFunctions() {
  FunctionOne.clear();
  FunctionTwo.clear();
  FreeExpression();
  ForgetKeptExpressions();
}

// ---- The evaluators with built-in functions ----

TMyCostumParser::TMyCostumParser() {
  for (const TBuiltIn& F : BuiltInOneArgumentFunctions()) AddFunctionOneParam(F.Name, F.Routine);
  for (const TBuiltIn& F : BuiltInTwoArgumentFunctions()) AddFunctionTwoParam(F.Name, F.Routine);
}

std::string TMyCostumParser::RemoveBlanks(const std::string& s) {
  std::string Result;
  Result.reserve(s.size());
  for (char C : s)
    if (C != ' ') Result += C;
  return Result;
}

TMyParser::TMyParser() {
  for (const TBuiltIn& F : PointFunctions()) AddFunctionOneParam(F.Name, F.Routine);
}

}  // namespace telvo
