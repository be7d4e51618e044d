#include "NaturalCompare.h"

#include <QChar>

#include <cstddef>
#include <cstdint>
#include <string>

namespace telvo::platform {

namespace {

// Reads one code point from UTF-8 at Pos and advances Pos. A byte that does not start a
// well-formed sequence stands for itself (mapped above the Unicode range so it never equals a
// real character).
char32_t NextCodePoint(const std::string& S, size_t& Pos) {
  const auto Byte = [&](size_t I) { return static_cast<unsigned char>(S[I]); };
  const unsigned char B0 = Byte(Pos);
  if (B0 < 0x80) {
    ++Pos;
    return B0;
  }
  int Extra = 0;
  char32_t Cp = 0;
  if ((B0 & 0xE0) == 0xC0) {
    Extra = 1;
    Cp = B0 & 0x1F;
  } else if ((B0 & 0xF0) == 0xE0) {
    Extra = 2;
    Cp = B0 & 0x0F;
  } else if ((B0 & 0xF8) == 0xF0) {
    Extra = 3;
    Cp = B0 & 0x07;
  } else {
    ++Pos;
    return 0x110000 + B0;
  }
  if (Pos + Extra >= S.size()) {
    ++Pos;
    return 0x110000 + B0;
  }
  for (int I = 1; I <= Extra; ++I) {
    const unsigned char B = Byte(Pos + I);
    if ((B & 0xC0) != 0x80) {
      ++Pos;
      return 0x110000 + B0;
    }
    Cp = (Cp << 6) | (B & 0x3F);
  }
  Pos += static_cast<size_t>(Extra) + 1;
  return Cp;
}

char32_t Fold(char32_t Cp) {
  if (Cp < 0x80) return (Cp >= 'A' && Cp <= 'Z') ? Cp + ('a' - 'A') : Cp;
  if (Cp > 0x10FFFF) return Cp;
  return QChar::toCaseFolded(Cp);
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

std::u32string Folded(const std::string& S) {
  std::u32string Out;
  Out.reserve(S.size());
  size_t Pos = 0;
  while (Pos < S.size()) Out.push_back(Fold(NextCodePoint(S, Pos)));
  return Out;
}

}  // namespace

int CompareNatural(const std::string& A, const std::string& B) {
  size_t I = 0;
  size_t J = 0;
  // Decides between names that are otherwise equal: the first number written with fewer
  // leading zeros goes first.
  int TieBreak = 0;
  while (I < A.size() && J < B.size()) {
    if (IsDigit(A[I]) && IsDigit(B[J])) {
      size_t IEnd = I;
      while (IEnd < A.size() && IsDigit(A[IEnd])) ++IEnd;
      size_t JEnd = J;
      while (JEnd < B.size() && IsDigit(B[JEnd])) ++JEnd;
      size_t IStart = I;
      while (IStart + 1 < IEnd && A[IStart] == '0') ++IStart;
      size_t JStart = J;
      while (JStart + 1 < JEnd && B[JStart] == '0') ++JStart;
      // Without leading zeros the longer number is the larger one; equal lengths compare digit
      // by digit, so numbers of any length work without overflow.
      const size_t LenA = IEnd - IStart;
      const size_t LenB = JEnd - JStart;
      if (LenA != LenB) return LenA < LenB ? -1 : 1;
      for (size_t K = 0; K < LenA; ++K) {
        if (A[IStart + K] != B[JStart + K]) return A[IStart + K] < B[JStart + K] ? -1 : 1;
      }
      if (TieBreak == 0 && (IEnd - I) != (JEnd - J)) TieBreak = (IEnd - I) < (JEnd - J) ? -1 : 1;
      I = IEnd;
      J = JEnd;
      continue;
    }
    const char32_t Ca = Fold(NextCodePoint(A, I));
    const char32_t Cb = Fold(NextCodePoint(B, J));
    if (Ca != Cb) return Ca < Cb ? -1 : 1;
  }
  const bool EndA = I >= A.size();
  const bool EndB = J >= B.size();
  if (EndA != EndB) return EndA ? -1 : 1;
  return TieBreak;
}

int CompareIgnoringCase(const std::string& A, const std::string& B) {
  const int Folded3Way = Folded(A).compare(Folded(B));
  if (Folded3Way != 0) return Folded3Way < 0 ? -1 : 1;
  const int Bytes = A.compare(B);
  return Bytes < 0 ? -1 : (Bytes > 0 ? 1 : 0);
}

bool SameNameIgnoringCase(const std::string& A, const std::string& B) {
  return A == B || Folded(A) == Folded(B);
}

bool MatchesMask(const std::string& Name, const std::string& Mask) {
  if (Mask == "*.*" || Mask == "*") return true;
  const std::u32string N = Folded(Name);
  const std::u32string M = Folded(Mask);
  // Greedy match with one remembered star: on a mismatch the last star takes one more character.
  size_t I = 0;
  size_t J = 0;
  size_t Star = std::u32string::npos;
  size_t StarI = 0;
  while (I < N.size()) {
    if (J < M.size() && (M[J] == U'?' || M[J] == N[I])) {
      ++I;
      ++J;
    } else if (J < M.size() && M[J] == U'*') {
      Star = J++;
      StarI = I;
    } else if (Star != std::u32string::npos) {
      J = Star + 1;
      I = ++StarI;
    } else {
      return false;
    }
  }
  while (J < M.size() && M[J] == U'*') ++J;
  return J == M.size();
}

}  // namespace telvo::platform
