#include "core/LexerLibrary.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "core/FileHelpers.h"
#include "core/TextHelpers.h"

namespace telvo {

namespace {

bool SameText(std::string_view A, std::string_view B) {
  return A.size() == B.size() &&
         std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::toupper(static_cast<unsigned char>(X)) == std::toupper(static_cast<unsigned char>(Y));
         });
}

std::string Trimmed(std::string_view S) {
  std::size_t B = 0, E = S.size();
  while (B < E && (S[B] == ' ' || S[B] == '\t' || S[B] == '\r')) ++B;
  while (E > B && (S[E - 1] == ' ' || S[E - 1] == '\t' || S[E - 1] == '\r')) --E;
  return std::string(S.substr(B, E - B));
}

// The value's first Count - 1 fields split at "|", the last one the rest.
std::vector<std::string> Fields(const std::string& Value, std::size_t Count) {
  std::vector<std::string> F;
  std::size_t Pos = 0;
  while (F.size() + 1 < Count) {
    const std::size_t Bar = Value.find('|', Pos);
    if (Bar == std::string::npos) break;
    F.push_back(Value.substr(Pos, Bar - Pos));
    Pos = Bar + 1;
  }
  F.push_back(Value.substr(Pos));
  return F;
}

std::vector<std::string> SplitWords(const std::string& Text) {
  std::vector<std::string> Words;
  std::istringstream In(Text);
  for (std::string W; In >> W;) Words.push_back(W);
  return Words;
}

std::string JoinWords(const std::vector<std::string>& Words) {
  std::string S;
  for (const std::string& W : Words) S += (S.empty() ? "" : " ") + W;
  return S;
}

bool IsWordChar(char C) {
  return std::isalnum(static_cast<unsigned char>(C)) || C == '_';
}

// The first word of a line: a run of word characters, or a run of other non-blank characters.
std::string_view FirstWord(std::string_view Line) {
  std::size_t B = 0;
  while (B < Line.size() && (Line[B] == ' ' || Line[B] == '\t')) ++B;
  std::size_t E = B;
  if (E < Line.size() && IsWordChar(Line[E]))
    while (E < Line.size() && IsWordChar(Line[E])) ++E;
  else
    while (E < Line.size() && !IsWordChar(Line[E]) && Line[E] != ' ' && Line[E] != '\t' &&
           Line[E] != '\r' && Line[E] != '\n')
      ++E;
  return Line.substr(B, E - B);
}

// A range's start or end text against a line's first word: words compare whole, a marker of
// non-word characters also as the word's beginning.
bool WordMatches(std::string_view Word, const std::string& RuleText) {
  if (RuleText.empty() || Word.empty()) return false;
  if (!IsWordChar(RuleText.front()))
    return Word.size() >= RuleText.size() && SameText(Word.substr(0, RuleText.size()), RuleText);
  return SameText(Word, RuleText);
}

}  // namespace

int TLexerDefinition::StyleIndex(std::string_view StyleName) const {
  for (std::size_t I = 0; I < Styles.size(); ++I)
    if (SameText(Styles[I].Name, StyleName)) return static_cast<int>(I);
  return 0;
}

std::string TLexerDefinition::Property(std::string_view Key, const std::string& Default) const {
  for (const auto& [K, V] : Properties)
    if (K == Key) return V;
  return Default;
}

void TLexerDefinition::SetProperty(const std::string& Key, const std::string& Value) {
  for (auto& [K, V] : Properties)
    if (K == Key) {
      V = Value;
      return;
    }
  Properties.emplace_back(Key, Value);
}

bool TLexerDefinition::HasExtension(std::string_view Extension) const {
  if (!Extension.empty() && Extension.front() == '.') Extension.remove_prefix(1);
  return std::any_of(Extensions.begin(), Extensions.end(),
                     [&](const std::string& E) { return SameText(E, Extension); });
}

TLexerDefinition* TLexerLibrary::Find(std::string_view Name) {
  for (TLexerDefinition& L : Lexers)
    if (L.Name == Name) return &L;
  return nullptr;
}

const TLexerDefinition* TLexerLibrary::Find(std::string_view Name) const {
  return const_cast<TLexerLibrary*>(this)->Find(Name);
}

std::string LexerLibraryText(const TLexerLibrary& Library) {
  std::string T = "; Lexer library: one [lexer] section each\n";
  for (const TLexerDefinition& L : Library.Lexers) {
    T += "\n[" + L.Name + "]\n";
    T += "Extensions=" + JoinWords(L.Extensions) + "\n";
    if (!L.LineComment.empty()) T += "LineComment=" + L.LineComment + "\n";
    for (const auto& [K, V] : L.Properties) T += "Property=" + K + "|" + V + "\n";
    for (const TLexerStyleDef& S : L.Styles) {
      std::string Flags;
      if (S.Bold) Flags += 'B';
      if (S.Italic) Flags += 'I';
      if (S.Underline) Flags += 'U';
      if (S.TitleCase) Flags += 'T';
      if (S.EolFill) Flags += 'E';
      T += "Style=" + S.Name + "|" + S.Fore + "|" + S.Back + "|" + Flags + "\n";
    }
    for (const TTokenRule& R : L.Tokens)
      T += "Token=" + R.Name + "|" + TokenKindNames[R.Kind] + "|" + R.Style + "|" + R.Expression + "\n";
    for (const TWordRule& W : L.Words) T += "Words=" + W.Name + "|" + W.Style + "|" + JoinWords(W.Words) + "\n";
    for (const TRangeRule& R : L.Ranges)
      T += "Range=" + R.Name + "|" + R.Start + "|" + R.End + "|" + R.Style + "|" + R.FoldedText + "|" +
           R.ClosingText + "\n";
  }
  return T;
}

bool ParseLexerLibrary(const std::string& Text, TLexerLibrary& Library, std::string& Error) {
  TLexerLibrary Out;
  std::istringstream In(Text);
  int LineNo = 0;
  const auto Fail = [&](const std::string& Why) {
    Error = "Line " + std::to_string(LineNo) + ": " + Why;
    return false;
  };
  for (std::string Raw; std::getline(In, Raw);) {
    ++LineNo;
    const std::string Line = Trimmed(Raw);
    if (Line.empty() || Line.front() == ';') continue;
    if (Line.front() == '[') {
      if (Line.back() != ']' || Line.size() < 3) return Fail("a lexer's name is written [Name]");
      Out.Lexers.emplace_back();
      Out.Lexers.back().Name = Line.substr(1, Line.size() - 2);
      continue;
    }
    const std::size_t Eq = Line.find('=');
    if (Eq == std::string::npos) return Fail("Key=Value expected");
    if (Out.Lexers.empty()) return Fail("an entry before the first [lexer]");
    TLexerDefinition& L = Out.Lexers.back();
    const std::string Key = Line.substr(0, Eq);
    const std::string Value = Line.substr(Eq + 1);
    if (Key == "Extensions") {
      L.Extensions = SplitWords(Value);
    } else if (Key == "LineComment") {
      L.LineComment = Value;
    } else if (Key == "Property") {
      const auto F = Fields(Value, 2);
      if (F.size() < 2) return Fail("Property=name|value expected");
      L.SetProperty(F[0], F[1]);
    } else if (Key == "Style") {
      const auto F = Fields(Value, 4);
      if (F.size() < 4) return Fail("Style=name|fore|back|flags expected");
      TLexerStyleDef S;
      S.Name = F[0];
      S.Fore = F[1];
      S.Back = F[2];
      for (char C : F[3]) {
        switch (C) {
          case 'B': S.Bold = true; break;
          case 'I': S.Italic = true; break;
          case 'U': S.Underline = true; break;
          case 'T': S.TitleCase = true; break;
          case 'E': S.EolFill = true; break;
          default: return Fail(std::string("unknown style flag ") + C);
        }
      }
      L.Styles.push_back(S);
    } else if (Key == "Token") {
      const auto F = Fields(Value, 4);
      if (F.size() < 4) return Fail("Token=name|kind|style|expression expected");
      TTokenRule R;
      R.Name = F[0];
      const auto* K = std::find_if(std::begin(TokenKindNames), std::end(TokenKindNames),
                                   [&](const char* N) { return SameText(N, F[1]); });
      if (K == std::end(TokenKindNames)) return Fail("unknown token kind " + F[1]);
      R.Kind = static_cast<int>(K - std::begin(TokenKindNames));
      R.Style = F[2];
      R.Expression = F[3];
      L.Tokens.push_back(R);
    } else if (Key == "Words") {
      const auto F = Fields(Value, 3);
      if (F.size() < 3) return Fail("Words=name|style|words expected");
      L.Words.push_back({F[0], F[1], SplitWords(F[2])});
    } else if (Key == "Range") {
      const auto F = Fields(Value, 6);
      if (F.size() < 6) return Fail("Range=name|start|end|style|folded text|closing text expected");
      L.Ranges.push_back({F[0], F[1], F[2], F[3], F[4], F[5]});
    } else {
      return Fail("unknown entry " + Key);
    }
  }
  Library = std::move(Out);
  return true;
}

bool ReadLexerLibrary(const std::string& FileName, TLexerLibrary& Library, std::string& Error) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) {
    Error = "Cannot read " + FileName;
    return false;
  }
  std::ostringstream S;
  S << In.rdbuf();
  std::string Why;
  if (!ParseLexerLibrary(S.str(), Library, Why)) {
    Error = FileName + ": " + Why;
    return false;
  }
  return true;
}

bool WriteLexerLibrary(const std::string& FileName, const TLexerLibrary& Library, std::string& Error) {
  return ReplaceFileAtomically(FileName, LexerLibraryText(Library), Error) == TReplaceFileResult::Replaced;
}

// Styling.

namespace {

// The work a match may do grows with the text it looks at; a rule that needs more does not match.
// At most the library's own defaults.
constexpr std::uint32_t MatchLimitBase = 20000, MatchLimitPerByte = 64, MatchLimitMax = 10000000;
constexpr std::uint32_t DepthLimitBase = 1000, DepthLimitPerByte = 4, DepthLimitMax = 10000000;
constexpr PCRE2_SIZE HeapLimitKiB = 256 * 1024;
// A change that replaces more steps of the text after it keeps them aside.
constexpr std::size_t AsideSteps = 64;

// The length of the valid UTF-8 character at Pos; 0 when none starts there.
std::size_t Utf8Length(std::string_view T, std::size_t Pos) {
  const auto B = [&](std::size_t I) { return static_cast<unsigned char>(T[I]); };
  const unsigned char C = B(Pos);
  if (C < 0x80) return 1;
  std::size_t N = 0;
  if (C >= 0xC2 && C <= 0xDF)
    N = 2;
  else if (C >= 0xE0 && C <= 0xEF)
    N = 3;
  else if (C >= 0xF0 && C <= 0xF4)
    N = 4;
  else
    return 0;
  if (Pos + N > T.size()) return 0;
  for (std::size_t I = 1; I < N; ++I)
    if ((B(Pos + I) & 0xC0) != 0x80) return 0;
  // No overlong forms, surrogates or code points above U+10FFFF.
  if ((C == 0xE0 && B(Pos + 1) < 0xA0) || (C == 0xED && B(Pos + 1) >= 0xA0) ||
      (C == 0xF0 && B(Pos + 1) < 0x90) || (C == 0xF4 && B(Pos + 1) >= 0x90))
    return 0;
  return N;
}

// Appends the invalid bytes of Text from From (where a character starts) up to To.
void AddInvalidBytes(std::string_view Text, std::size_t From, std::size_t To, std::vector<std::uint32_t>& Out) {
  for (std::size_t P = From; P < To;) {
    const std::size_t N = Utf8Length(Text, P);
    if (N == 0) {
      Out.push_back(static_cast<std::uint32_t>(P));
      ++P;
    } else {
      P += N;
    }
  }
}

bool IsContinuation(char C) { return (static_cast<unsigned char>(C) & 0xC0) == 0x80; }

std::string AsciiUpper(std::string_view S) {
  std::string U(S);
  for (char& C : U) C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
  return U;
}

}  // namespace

std::vector<std::uint32_t> InvalidUtf8Bytes(std::string_view Text) {
  std::vector<std::uint32_t> Out;
  AddInvalidBytes(Text, 0, Text.size(), Out);
  return Out;
}

struct TRuleStyler::TCompiled {
  pcre2_code* Code = nullptr;
  bool Jit = false;  // compiled to machine code too
  ~TCompiled() { pcre2_code_free(Code); }
};

TRuleStyler::TRuleStyler(const TLexerDefinition& Definition) : FDefinition(Definition) {
  pcre2_compile_context* Context = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(Context, PCRE2_NEWLINE_ANYCRLF);
  std::uint32_t LookBehind = 0;
  for (const TTokenRule& R : FDefinition.Tokens) {
    auto C = std::make_unique<TCompiled>();
    int Code = 0;
    PCRE2_SIZE Offset = 0;
    // The text is checked for valid UTF-8 once, not by every match. Every match is anchored; said
    // here, not when matching, so that the machine code can be used.
    C->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(R.Expression.data()), R.Expression.size(),
                            PCRE2_ANCHORED | PCRE2_CASELESS | PCRE2_EXTENDED | PCRE2_MULTILINE | PCRE2_UTF, &Code,
                            &Offset, Context);
    if (!C->Code) {
      if (FError.empty()) {
        PCRE2_UCHAR Text[256];
        pcre2_get_error_message(Code, Text, sizeof Text);
        FError = "Token rule " + R.Name + ": " + reinterpret_cast<const char*>(Text) + " at " +
                 std::to_string(Offset);
      }
    } else {
      // Machine code for whole and partial matches: a comment left open is matched to the text's
      // end at each key typed before it. Where there is none, the interpreter does it all.
      C->Jit = pcre2_jit_compile(C->Code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD) == 0;
      std::uint32_t Back = 0;
      pcre2_pattern_info(C->Code, PCRE2_INFO_MAXLOOKBEHIND, &Back);
      LookBehind = std::max(LookBehind, Back);
    }
    FRules.push_back(std::move(C));
    FRuleStyle.push_back(FDefinition.StyleIndex(R.Style));
  }
  pcre2_compile_context_free(Context);
  // Characters of up to 4 bytes; one more for line starts and word bounds, and the invalid bytes
  // that may end the piece of valid text before.
  FLookBehindBytes = 4 * (static_cast<std::size_t>(LookBehind) + 2) + 4;

  for (std::size_t L = 0; L < FDefinition.Words.size(); ++L) {
    const TWordRule& W = FDefinition.Words[L];
    FListStyle.push_back(FDefinition.StyleIndex(W.Style));
    for (const std::string& Entry : W.Words) {
      const bool Prefix = Entry.size() > 1 && Entry.back() == '*';
      if (Prefix)
        FPrefixes.emplace_back(AsciiUpper(std::string_view(Entry).substr(0, Entry.size() - 1)), static_cast<int>(L));
      else
        FWords.emplace_back(AsciiUpper(Entry), static_cast<int>(L));
    }
  }
  // The first list that names a word gives its style.
  std::stable_sort(FWords.begin(), FWords.end());
  FWords.erase(std::unique(FWords.begin(), FWords.end(),
                           [](const auto& A, const auto& B) { return A.first == B.first; }),
               FWords.end());
}

TRuleStyler::~TRuleStyler() = default;

int TRuleStyler::WordStyle(std::string_view Word, int Style) const {
  if (FListStyle.empty()) return Style;
  const std::string Upper = AsciiUpper(Word);
  int List = static_cast<int>(FListStyle.size());
  const auto W = std::lower_bound(FWords.begin(), FWords.end(), std::pair<std::string, int>(Upper, -1));
  if (W != FWords.end() && W->first == Upper) List = W->second;
  for (const auto& [Prefix, L] : FPrefixes)
    if (L < List && Upper.size() >= Prefix.size() && Upper.compare(0, Prefix.size(), Prefix) == 0) List = L;
  return List < static_cast<int>(FListStyle.size()) ? FListStyle[static_cast<std::size_t>(List)] : Style;
}

struct TRuleStyler::TScan::TMatch {
  pcre2_match_data* Data = pcre2_match_data_create(1, nullptr);
  pcre2_match_context* Context = pcre2_match_context_create(nullptr);
  TMatch() { pcre2_set_heap_limit(Context, HeapLimitKiB); }
  ~TMatch() {
    pcre2_match_context_free(Context);
    pcre2_match_data_free(Data);
  }
};

TRuleStyler::TScan::TScan(const TRuleStyler& Styler, std::string_view Text)
    : TScan(Styler, Text, InvalidUtf8Bytes(Text)) {}

TRuleStyler::TScan::TScan(const TRuleStyler& Styler, std::string_view Text, std::vector<std::uint32_t> InvalidBytes)
    : FStyler(Styler), FText(Text), FInvalid(std::move(InvalidBytes)), FMatch(std::make_unique<TMatch>()) {}

TRuleStyler::TScan::~TScan() = default;

// The end of a window that reaches at least to X: as much further as the byte before it is no
// plain character (after a line end a line start could follow; a longer character would be cut).
std::size_t TRuleStyler::TScan::Window(std::size_t X) const {
  const std::size_t Size = FText.size();
  while (X < Size) {
    const unsigned char C = static_cast<unsigned char>(FText[X - 1]);
    if (C != '\n' && C != '\r' && C < 0x80) break;
    ++X;
  }
  return std::min(X, Size);
}

TStyleStep TRuleStyler::TScan::Step(std::size_t Pos) {
  const std::size_t Size = FText.size();
  const auto Bound = [&](std::size_t Reach) {
    return Reach > Size ? TextEnd : static_cast<std::uint32_t>(Reach);
  };
  TStyleStep S{static_cast<std::uint32_t>(Pos), 0, 0, -1, 0};
  // The piece of valid UTF-8 around Pos: [Begin, Finish).
  const auto Next = std::lower_bound(FInvalid.begin(), FInvalid.end(), static_cast<std::uint32_t>(Pos));
  const bool OnInvalid = Next != FInvalid.end() && *Next == Pos;
  const std::size_t Finish = Next == FInvalid.end() ? Size : *Next;
  const std::size_t Begin = Next == FInvalid.begin() ? 0 : *(Next - 1) + 1;
  // The first window: the line (the same for every step on it).
  if (!OnInvalid && (Pos < FLineFrom || Pos >= FLineEnd)) {
    FLineFrom = Pos;
    const std::size_t N = FText.find('\n', Pos);
    FLineEnd = N == std::string_view::npos ? Size : N + 1;
  }
  std::size_t Reach = Pos + 1;
  const auto Subject = reinterpret_cast<PCRE2_SPTR>(FText.data() + Begin);
  for (std::size_t I = 0; I < FStyler.FRules.size() && !OnInvalid; ++I) {
    const pcre2_code* Code = FStyler.FRules[I]->Code;
    if (!Code) continue;
    const bool Jit = FStyler.FRules[I]->Jit;
    std::size_t X = Window(FLineEnd);
    int Rc = 0;
    bool Final = false;
    for (;;) {
      Final = X >= Finish;
      if (Final) X = Finish;
      // A match that runs into the end of a window is tried again on a window four times as long:
      // the text after a window changes nothing of what it found.
      std::uint32_t Options = PCRE2_NO_UTF_CHECK;
      if (Begin > 0) Options |= PCRE2_NOTBOL;
      if (!Final)
        Options |= PCRE2_PARTIAL_HARD;
      else if (Finish < Size)
        Options |= PCRE2_NOTEOL;
      const std::size_t W = X - Pos;
      pcre2_set_match_limit(FMatch->Context,
                            static_cast<std::uint32_t>(std::min<std::size_t>(MatchLimitMax, MatchLimitBase + MatchLimitPerByte * W)));
      pcre2_set_depth_limit(FMatch->Context,
                            static_cast<std::uint32_t>(std::min<std::size_t>(DepthLimitMax, DepthLimitBase + DepthLimitPerByte * W)));
      Rc = pcre2_match(Code, Subject, X - Begin, Pos - Begin, Options, FMatch->Data, FMatch->Context);
      // The machine code counts its work its own way and has a stack of its own: where it gives
      // up, the interpreter decides within its limits.
      if (Jit && (Rc == PCRE2_ERROR_MATCHLIMIT || Rc == PCRE2_ERROR_JIT_STACKLIMIT))
        Rc = pcre2_match(Code, Subject, X - Begin, Pos - Begin, Options | PCRE2_NO_JIT, FMatch->Data,
                         FMatch->Context);
      if (Rc != PCRE2_ERROR_PARTIAL || Final) break;
      X = Window(Pos + 4 * W);
    }
    // A window's result depends on the text before its end; the end of a piece of valid text also
    // on the invalid bytes after it.
    Reach = std::max(Reach, Final ? (Finish < Size ? Finish + 4 : Size + 1) : X);
    // Limits reached and other faults: the rule does not match.
    if (Rc < 0) continue;
    const std::size_t End = pcre2_get_ovector_pointer(FMatch->Data)[1] + Begin;
    if (End <= Pos) continue;
    S.End = static_cast<std::uint32_t>(End);
    S.Rule = static_cast<std::int32_t>(I);
    S.Style = FStyler.FRuleStyle[I];
    // Names that a word list holds take its style.
    const int Kind = FStyler.FDefinition.Tokens[I].Kind;
    if (Kind == 2 || Kind == 7) S.Style = FStyler.WordStyle(FText.substr(Pos, End - Pos), S.Style);
    S.Reach = Bound(Reach);
    return S;
  }
  // No rule matched: the character is passed over.
  std::size_t End = Pos + 1;
  while (End < Size && IsContinuation(FText[End])) ++End;
  Reach = std::max({Reach, End + 1, OnInvalid ? Pos + 4 : Pos + 1});
  S.End = static_cast<std::uint32_t>(End);
  S.Reach = Bound(Reach);
  return S;
}

std::vector<TLexerToken> TRuleStyler::Tokens(std::string_view Text) const {
  std::vector<TLexerToken> Out;
  TScan Scan(*this, Text);
  for (std::size_t Pos = 0; Pos < Text.size();) {
    const TStyleStep S = Scan.Step(Pos);
    if (S.Rule >= 0) Out.push_back({S.Start, S.End - S.Start, S.Rule, S.Style});
    Pos = S.End;
  }
  return Out;
}

std::vector<int> TRuleStyler::Styles(std::string_view Text) const {
  std::vector<int> S(Text.size(), 0);
  for (const TLexerToken& T : Tokens(Text))
    std::fill(S.begin() + static_cast<std::ptrdiff_t>(T.Start),
              S.begin() + static_cast<std::ptrdiff_t>(T.Start + T.Length), T.Style);
  return S;
}

void TChangedSpan::Replaced(std::size_t Pos, std::size_t OldLength, std::size_t NewLength) {
  const std::size_t End = Pos + OldLength;
  if (!Changed) {
    Changed = true;
    Start = EndOld = EndNew = End;
  }
  // The unchanged text between the span and the change joins the span.
  if (End > EndNew) {
    EndOld += End - EndNew;
    EndNew = End;
  }
  Start = std::min(Start, Pos);
  EndNew = EndNew + NewLength - OldLength;
}

void TIncrementalStyler::Replaced(std::size_t Pos, std::size_t OldLength, std::size_t NewLength) {
  // The first change after a styling: every step is one of the old text.
  if (!FChange.Changed) FTail = 0;
  FChange.Replaced(Pos, OldLength, NewLength);
  if (!FAside.empty()) FAsideChange.Replaced(Pos, OldLength, NewLength);
  FLength = FLength + NewLength - OldLength;
}

std::size_t TIncrementalStyler::StyledEnd() const {
  if (FFresh) return 0;
  return FChange.Changed ? FChange.Start : FLength;
}

std::pair<std::size_t, std::size_t> TIncrementalStyler::Restyle(std::string_view Text, std::size_t Until) {
  const std::size_t Size = Text.size();
  if (!FFresh && FLength != Size) FFresh = true;  // changes went unreported: start again
  if (FFresh) {
    FFresh = false;
    FSteps.clear();
    FMaxReach.clear();
    FValid = FTail = 0;
    FAside.clear();
    FChange.Clear();
    FChange.Replaced(0, 0, Size);
    FLength = Size;
    FInvalid = InvalidUtf8Bytes(Text);
  } else if (!FChange.Changed) {
    return {Size, Size};
  } else {
    // The changed bytes checked for UTF-8; once a byte is invalid anywhere, the whole text.
    std::size_t B = FChange.Start, C = FChange.EndNew;
    for (int I = 0; I < 3 && B > 0 && (B == Size || IsContinuation(Text[B])); ++I) --B;
    while (C < Size && IsContinuation(Text[C])) ++C;
    std::vector<std::uint32_t> Found;
    if (FInvalid.empty()) AddInvalidBytes(Text, B, C, Found);
    if (!FInvalid.empty() || !Found.empty()) FInvalid = InvalidUtf8Bytes(Text);
  }
  const std::size_t Changed = FChange.Start;
  const std::ptrdiff_t Delta = static_cast<std::ptrdiff_t>(FChange.EndNew) - static_cast<std::ptrdiff_t>(FChange.EndOld);
  // The first step that looked at the change.
  const std::size_t First = static_cast<std::size_t>(
      std::upper_bound(FMaxReach.begin(), FMaxReach.begin() + static_cast<std::ptrdiff_t>(FValid),
                       static_cast<std::uint32_t>(Changed)) -
      FMaxReach.begin());
  const std::size_t From = First < FValid ? FSteps[First].Start : (FValid > 0 ? FSteps[FValid - 1].End : 0);
  // The old steps after the change, in the old text's positions.
  FTail = static_cast<std::size_t>(
      std::lower_bound(FSteps.begin() + static_cast<std::ptrdiff_t>(FTail), FSteps.end(),
                       static_cast<std::uint32_t>(FChange.EndOld),
                       [](const TStyleStep& S, std::uint32_t P) { return S.Start < P; }) -
      FSteps.begin());

  std::vector<TStyleStep>& New = FNew;
  New.clear();
  TRuleStyler::TScan Scan(FStyler, Text, FInvalid);
  const std::size_t Settle = FChange.EndNew + FStyler.LookBehindBytes();
  std::size_t Pos = From, Old = FTail;
  bool Met = false;
  // The steps kept aside are those of the text from their change's end on.
  const std::size_t AsideSettle = FAside.empty() ? TextEnd : FAsideChange.EndNew + FStyler.LookBehindBytes();
  const std::ptrdiff_t AsideDelta =
      static_cast<std::ptrdiff_t>(FAsideChange.EndNew) - static_cast<std::ptrdiff_t>(FAsideChange.EndOld);
  std::size_t Aside = 0;
  while (Pos < Size) {
    if (Pos >= Settle) {
      // Where a step of the old text starts at the same place, the rest is the old text's.
      const std::size_t OldPos = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(Pos) - Delta);
      while (Old < FSteps.size() && FSteps[Old].Start < OldPos) ++Old;
      if (Old < FSteps.size() && FSteps[Old].Start == OldPos) {
        Met = true;
        break;
      }
    }
    if (Pos >= AsideSettle && !FAside.empty()) {
      // Where a step kept aside starts, it and those after it are the text's up to their end.
      const std::size_t AsidePos = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(Pos) - AsideDelta);
      while (Aside < FAside.size() && FAside[Aside].Start < AsidePos) ++Aside;
      if (Aside < FAside.size() && FAside[Aside].Start == AsidePos) {
        for (std::size_t I = Aside; I < FAside.size(); ++I) {
          TStyleStep S = FAside[I];
          S.Start = static_cast<std::uint32_t>(S.Start + AsideDelta);
          S.End = static_cast<std::uint32_t>(S.End + AsideDelta);
          if (S.Reach != TextEnd) S.Reach = static_cast<std::uint32_t>(S.Reach + AsideDelta);
          New.push_back(S);
        }
        Pos = New.back().End;
        FAside.clear();
        continue;
      }
    }
    if (Pos >= Until) break;
    const TStyleStep S = Scan.Step(Pos);
    New.push_back(S);
    Pos = S.End;
  }
  const bool Done = Met || Pos >= Size;
  if (!Done && Pos < FChange.EndNew) Old = FTail;
  if (Pos >= Size && !Met) Old = FSteps.size();
  // Many steps of the text after the change replaced: kept aside, in case the change is taken back.
  if (Done && Old > FTail + AsideSteps) {
    FAside.assign(FSteps.begin() + static_cast<std::ptrdiff_t>(FTail), FSteps.begin() + static_cast<std::ptrdiff_t>(Old));
    FAsideChange = FChange;
  }
  // The new steps over the replaced ones: the steps after them move once, not twice.
  const std::size_t Kept = std::min(Old - First, New.size());
  std::copy(New.begin(), New.begin() + static_cast<std::ptrdiff_t>(Kept), FSteps.begin() + static_cast<std::ptrdiff_t>(First));
  if (New.size() > Kept)
    FSteps.insert(FSteps.begin() + static_cast<std::ptrdiff_t>(First + Kept), New.begin() + static_cast<std::ptrdiff_t>(Kept), New.end());
  else
    FSteps.erase(FSteps.begin() + static_cast<std::ptrdiff_t>(First + Kept), FSteps.begin() + static_cast<std::ptrdiff_t>(Old));
  FValid = First + New.size();
  if (Done) {
    for (std::size_t I = FValid; I < FSteps.size(); ++I) {
      TStyleStep& S = FSteps[I];
      S.Start = static_cast<std::uint32_t>(S.Start + Delta);
      S.End = static_cast<std::uint32_t>(S.End + Delta);
      if (S.Reach != TextEnd) S.Reach = static_cast<std::uint32_t>(S.Reach + Delta);
    }
    FValid = FTail = FSteps.size();
    FChange.Clear();
  } else {
    // Styled up to Pos; the rest of the change waits for the next call.
    FTail = FValid;
    if (Pos > FChange.EndNew) {
      FChange.EndOld += Pos - FChange.EndNew;
      FChange.EndNew = Pos;
    }
    FChange.Start = Pos;
  }
  // Room to grow, so that typing does not move the steps to new memory; and memory for the steps
  // kept aside taken now (new memory is slow to take in the middle of typing).
  if (FSteps.capacity() < FSteps.size() + FSteps.size() / 16) FSteps.reserve(FSteps.size() + FSteps.size() / 4);
  if (FAside.empty() && FAside.capacity() < FSteps.size()) {
    FAside.resize(FSteps.capacity());
    FAside.clear();
  }
  if (FMaxReach.capacity() < FValid + FValid / 16) FMaxReach.reserve(FValid + FValid / 4);
  FMaxReach.resize(FValid);
  for (std::size_t I = First; I < FValid; ++I)
    FMaxReach[I] = std::max(I > 0 ? FMaxReach[I - 1] : 0u, FSteps[I].Reach);
  return {From, Pos};
}

void TIncrementalStyler::Styles(std::size_t From, std::size_t To, char* Out) const {
  auto It = std::upper_bound(FSteps.begin(), FSteps.begin() + static_cast<std::ptrdiff_t>(FValid),
                             static_cast<std::uint32_t>(From),
                             [](std::uint32_t P, const TStyleStep& S) { return P < S.Start; });
  if (It != FSteps.begin()) --It;
  for (std::size_t P = From; P < To; ++It) {
    const std::size_t End = std::min<std::size_t>(To, It->End);
    std::fill(Out + (P - From), Out + (End - From), static_cast<char>(It->Style));
    P = End;
  }
}

TRangeChange LineRangeChange(const TLexerDefinition& Definition, std::string_view Line,
                             std::vector<bool>& Open) {
  Open.resize(Definition.Ranges.size(), false);
  const std::string_view Word = FirstWord(Line);
  for (std::size_t I = 0; I < Definition.Ranges.size(); ++I) {
    const TRangeRule& R = Definition.Ranges[I];
    const bool Starts = WordMatches(Word, R.Start), Ends = WordMatches(Word, R.End);
    if (Starts && Ends) {
      Open[I] = !Open[I];
      return {Open[I] ? 1 : -1, static_cast<int>(I)};
    }
    if (Starts) return {1, static_cast<int>(I)};
    if (Ends) return {-1, static_cast<int>(I)};
  }
  return {};
}

std::vector<TTextRange> TextRanges(const TLexerDefinition& Definition, std::string_view Text) {
  std::vector<TTextRange> Ranges;
  std::vector<std::size_t> Stack;
  std::vector<bool> Open;
  int LineNo = 0;
  std::size_t Start = 0;
  while (Start <= Text.size()) {
    std::size_t End = Text.find('\n', Start);
    if (End == std::string_view::npos) End = Text.size();
    const TRangeChange C = LineRangeChange(Definition, Text.substr(Start, End - Start), Open);
    if (C.Change > 0) {
      Ranges.push_back({C.Rule, LineNo, -1, static_cast<int>(Stack.size())});
      Stack.push_back(Ranges.size() - 1);
    } else if (C.Change < 0 && !Stack.empty()) {
      Ranges[Stack.back()].Last = LineNo;
      Stack.pop_back();
    }
    if (End == Text.size()) break;
    Start = End + 1;
    ++LineNo;
  }
  return Ranges;
}

void TLineRanges::Replaced(std::size_t Line, std::size_t OldCount, std::size_t NewCount) {
  FChange.Replaced(Line, OldCount, NewCount);
}

int TLineRanges::OpenId(const std::vector<bool>& Open) {
  for (std::size_t I = 0; I < FOpenStates.size(); ++I)
    if (FOpenStates[I] == Open) return static_cast<int>(I);
  FOpenStates.push_back(Open);
  return static_cast<int>(FOpenStates.size() - 1);
}

std::pair<std::size_t, std::size_t> TLineRanges::Update(
    std::size_t LineCount, const std::function<std::string_view(std::size_t)>& LineText) {
  if (!FFresh && FChange.Changed &&
      FLines.size() + FChange.EndNew != LineCount + FChange.EndOld)
    FFresh = true;  // changes went unreported: start again
  if (!FFresh && !FChange.Changed && FLines.size() != LineCount) FFresh = true;
  if (FFresh) {
    FFresh = false;
    FLines.clear();
    FChange.Clear();
    FChange.Replaced(0, 0, LineCount);
  }
  if (!FChange.Changed) return {LineCount, LineCount};
  const std::size_t First = FChange.Start;
  const std::ptrdiff_t Delta = static_cast<std::ptrdiff_t>(FChange.EndNew) - static_cast<std::ptrdiff_t>(FChange.EndOld);
  std::vector<bool> Open(FDefinition.Ranges.size(), false);
  int Depth = 0;
  if (First > 0) {
    const TLine& P = FLines[First - 1];
    Depth = std::max(0, P.Depth + P.Change);
    Open = FOpenStates[static_cast<std::size_t>(P.OpenAfter)];
  }
  std::vector<TLine> New;
  std::size_t Line = First, Old = FLines.size();
  for (; Line < LineCount; ++Line) {
    const int Before = OpenId(Open);
    if (Line >= FChange.EndNew) {
      // Where a line of the old text is entered with the same open ranges, the rest is the old's.
      const std::size_t OldLine = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(Line) - Delta);
      if (OldLine < FLines.size() && FLines[OldLine].Depth == Depth && FLines[OldLine].OpenBefore == Before) {
        Old = OldLine;
        break;
      }
    }
    const TRangeChange C = LineRangeChange(FDefinition, LineText(Line), Open);
    New.push_back({Depth, Before, OpenId(Open), C.Change, C.Rule});
    Depth = std::max(0, Depth + C.Change);
  }
  const std::size_t OldFirst = std::min(First, FLines.size());
  FLines.erase(FLines.begin() + static_cast<std::ptrdiff_t>(OldFirst), FLines.begin() + static_cast<std::ptrdiff_t>(std::max(Old, OldFirst)));
  FLines.insert(FLines.begin() + static_cast<std::ptrdiff_t>(OldFirst), New.begin(), New.end());
  FChange.Clear();
  return {First, Line};
}

int TLineRanges::Closing(std::size_t Line) const {
  if (Line >= FLines.size() || FLines[Line].Change <= 0) return -1;
  const int Level = FLines[Line].Depth + 1;
  for (std::size_t M = Line + 1; M < FLines.size(); ++M)
    if (FLines[M].Change < 0 && FLines[M].Depth == Level) return static_cast<int>(M);
  return -1;
}

std::pair<int, int> TLineRanges::Around(std::size_t Line, const std::function<bool(int Rule)>& Wanted) const {
  if (Line >= FLines.size()) return {-1, -1};
  // The ranges around the line, innermost first: the one it opens, then those open before it,
  // each opened by the last line before that opens a range at its depth.
  const auto Try = [&](std::size_t Opening) -> std::pair<int, int> {
    if (!Wanted(FLines[Opening].Rule)) return {-1, -1};
    const int Last = Closing(Opening);
    return {Last < 0 ? -1 : static_cast<int>(Opening), Last};
  };
  if (FLines[Line].Change > 0)
    if (const auto R = Try(Line); R.first >= 0) return R;
  int Level = FLines[Line].Depth - 1;
  for (std::size_t K = Line; K-- > 0 && Level >= 0;) {
    if (FLines[K].Change <= 0 || FLines[K].Depth != Level) continue;
    if (const auto R = Try(K); R.first >= 0) return R;
    --Level;
  }
  return {-1, -1};
}

}  // namespace telvo
