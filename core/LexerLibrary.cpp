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

struct TRuleStyler::TCompiled {
  pcre2_code* Code = nullptr;
  pcre2_match_data* Data = nullptr;
  ~TCompiled() {
    pcre2_match_data_free(Data);
    pcre2_code_free(Code);
  }
};

TRuleStyler::TRuleStyler(const TLexerDefinition& Definition) : FDefinition(Definition) {
  pcre2_compile_context* Context = pcre2_compile_context_create(nullptr);
  pcre2_set_newline(Context, PCRE2_NEWLINE_ANYCRLF);
  for (const TTokenRule& R : FDefinition.Tokens) {
    auto C = std::make_unique<TCompiled>();
    int Code = 0;
    PCRE2_SIZE Offset = 0;
    C->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(R.Expression.data()), R.Expression.size(),
                            PCRE2_CASELESS | PCRE2_EXTENDED | PCRE2_MULTILINE | PCRE2_UTF |
                                PCRE2_MATCH_INVALID_UTF,
                            &Code, &Offset, Context);
    if (!C->Code) {
      if (FError.empty()) {
        PCRE2_UCHAR Text[256];
        pcre2_get_error_message(Code, Text, sizeof Text);
        FError = "Token rule " + R.Name + ": " + reinterpret_cast<const char*>(Text) + " at " +
                 std::to_string(Offset);
      }
    } else {
      C->Data = pcre2_match_data_create_from_pattern(C->Code, nullptr);
    }
    FRules.push_back(std::move(C));
  }
  pcre2_compile_context_free(Context);
}

TRuleStyler::~TRuleStyler() = default;

std::vector<TLexerToken> TRuleStyler::Tokens(std::string_view Text) const {
  std::vector<TLexerToken> Out;
  std::vector<int> RuleStyle;
  for (const TTokenRule& R : FDefinition.Tokens) RuleStyle.push_back(FDefinition.StyleIndex(R.Style));
  const auto Subject = reinterpret_cast<PCRE2_SPTR>(Text.data());
  std::size_t Pos = 0;
  while (Pos < Text.size()) {
    bool Found = false;
    for (std::size_t I = 0; I < FRules.size() && !Found; ++I) {
      const TCompiled& C = *FRules[I];
      if (!C.Code) continue;
      const int Rc = pcre2_match(C.Code, Subject, Text.size(), Pos, PCRE2_ANCHORED, C.Data, nullptr);
      if (Rc <= 0) continue;
      const PCRE2_SIZE* V = pcre2_get_ovector_pointer(C.Data);
      if (V[1] <= Pos) continue;
      TLexerToken T{Pos, V[1] - Pos, static_cast<int>(I), RuleStyle[I]};
      // Names that a word list holds take its style.
      if (FDefinition.Tokens[I].Kind == 2 || FDefinition.Tokens[I].Kind == 7) {
        const std::string_view Word = Text.substr(Pos, T.Length);
        bool Listed = false;
        for (const TWordRule& W : FDefinition.Words) {
          for (const std::string& Entry : W.Words) {
            const bool Prefix = Entry.size() > 1 && Entry.back() == '*';
            const std::string_view E = Prefix ? std::string_view(Entry).substr(0, Entry.size() - 1) : Entry;
            if (Prefix ? (Word.size() >= E.size() && SameText(Word.substr(0, E.size()), E)) : SameText(Word, E)) {
              T.Style = FDefinition.StyleIndex(W.Style);
              Listed = true;
              break;
            }
          }
          if (Listed) break;
        }
      }
      Out.push_back(T);
      Pos = V[1];
      Found = true;
    }
    if (!Found) {
      ++Pos;
      while (Pos < Text.size() && (static_cast<unsigned char>(Text[Pos]) & 0xC0) == 0x80) ++Pos;
    }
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

}  // namespace telvo
