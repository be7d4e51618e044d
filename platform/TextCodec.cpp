/*
 * Converts text between UTF-8, UTF-16 and Windows-1252, one code point at a time. UTF-8 is read
 * through DecodeUtf8 and built through AppendUtf8, so the rules for malformed input sit in one
 * place. The decoder only reports a bad byte; its callers pick the consequence: keep the byte, put
 * U+FFFD in its place, or call the whole text invalid. The functions share no state but a constant
 * table, indexed in one direction and searched in the other.
 */
#include "platform/TextCodec.h"

#include <cstdint>

namespace telvo::platform {

namespace {

// Code points of the bytes 0x80..0x9F; the undefined ones keep their own value.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

void AppendUtf8(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | (C >> 6));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xE0 | (C >> 12));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (C >> 18));
    Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

bool DecodeUtf8(std::string_view S, size_t& Pos, char32_t& C) {
  const auto B0 = static_cast<uint8_t>(S[Pos]);
  // What an invalid sequence leaves in C.
  const auto Invalid = [&] {
    // The loop below may already have overwritten C, so the lead byte is put back; the bytes after
    // it are decoded afresh.
    C = B0;
    ++Pos;
    return false;
  };
  if (B0 < 0x80) {
    C = B0;
    ++Pos;
    return true;
  }
  int Extra;
  char32_t Min;
  if ((B0 & 0xE0) == 0xC0) {
    Extra = 1;
    C = B0 & 0x1F;
    Min = 0x80;
  } else if ((B0 & 0xF0) == 0xE0) {
    Extra = 2;
    C = B0 & 0x0F;
    Min = 0x800;
  } else if ((B0 & 0xF8) == 0xF0) {
    Extra = 3;
    C = B0 & 0x07;
    Min = 0x10000;
  } else {
    return Invalid();
  }
  // Keeps the loop inside the text: E2 82 alone, at Pos 0, gives 0 + 2 >= 2 and is refused.
  if (Pos + static_cast<size_t>(Extra) >= S.size()) return Invalid();
  for (int i = 1; i <= Extra; ++i) {
    const auto B = static_cast<uint8_t>(S[Pos + static_cast<size_t>(i)]);
    if ((B & 0xC0) != 0x80) return Invalid();
    C = (C << 6) | (B & 0x3F);
  }
  // C0 80 has the right bit pattern but yields 0, below the 0x80 that two bytes must reach.
  if (C < Min || C > 0x10FFFF || (C >= 0xD800 && C <= 0xDFFF)) return Invalid();
  Pos += static_cast<size_t>(Extra) + 1;
  return true;
}

std::string Cp1252ToUtf8(const std::string& Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (char Ch : Text) {
    const auto B = static_cast<uint8_t>(Ch);
    if (B >= 0x80 && B < 0xA0)
      AppendUtf8(Out, Cp1252High[B - 0x80]);
    else
      AppendUtf8(Out, B);
  }
  return Out;
}

std::string Utf8ToCp1252(const std::string& Text) {
  std::string Out;
  Out.reserve(Text.size());
  size_t Pos = 0;
  while (Pos < Text.size()) {
    const size_t Start = Pos;
    char32_t C;
    if (!DecodeUtf8(Text, Pos, C)) {
      Out += Text[Start];
      continue;
    }
    if (C < 0x80 || (C >= 0xA0 && C <= 0xFF)) {
      Out += static_cast<char>(C);
      continue;
    }
    // Stays when the table has no match, as for U+0080; U+20AC is found at index 0 and gives byte
    // 0x80.
    char Mapped = '?';
    for (int i = 0; i < 32; ++i)
      if (Cp1252High[i] == C) {
        Mapped = static_cast<char>(0x80 + i);
        break;
      }
    Out += Mapped;
  }
  return Out;
}

std::u16string Utf8ToUtf16(const std::string& Text) {
  std::u16string Out;
  Out.reserve(Text.size());
  size_t Pos = 0;
  while (Pos < Text.size()) {
    char32_t C;
    if (!DecodeUtf8(Text, Pos, C)) C = 0xFFFD;
    if (C >= 0x10000) {
      // U+1F600 leaves 0xF600: the top ten bits, 0x3D, give D83D and the low ten, 0x200, give
      // DE00.
      C -= 0x10000;
      Out += static_cast<char16_t>(0xD800 + (C >> 10));
      Out += static_cast<char16_t>(0xDC00 + (C & 0x3FF));
    } else {
      Out += static_cast<char16_t>(C);
    }
  }
  return Out;
}

std::string Utf16ToUtf8(const std::u16string& Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (size_t i = 0; i < Text.size(); ++i) {
    char32_t C = Text[i];
    // A high surrogate counts only with a low one right after it; otherwise the next unit is left
    // for its own turn.
    if (C >= 0xD800 && C <= 0xDBFF && i + 1 < Text.size() && Text[i + 1] >= 0xDC00 &&
        Text[i + 1] <= 0xDFFF) {
      C = 0x10000 + ((C - 0xD800) << 10) + (Text[i + 1] - 0xDC00);
      ++i;
    } else if (C >= 0xD800 && C <= 0xDFFF) {
      C = 0xFFFD;
    }
    AppendUtf8(Out, C);
  }
  return Out;
}

bool IsValidUtf8(const std::string& Text) {
  size_t Pos = 0;
  char32_t C;
  while (Pos < Text.size())
    if (!DecodeUtf8(Text, Pos, C)) return false;
  return true;
}

std::string TextFileBytesToUtf8(const std::string& Bytes) {
  if (Bytes.size() >= 3 && Bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return Bytes.substr(3);
  const bool Le = Bytes.size() >= 2 && Bytes[0] == '\xFF' && Bytes[1] == '\xFE';
  const bool Be = Bytes.size() >= 2 && Bytes[0] == '\xFE' && Bytes[1] == '\xFF';
  if (Le || Be) {
    std::u16string Units;
    Units.reserve(Bytes.size() / 2);
    for (size_t I = 2; I + 1 < Bytes.size(); I += 2) {
      // Unsigned first, since a negative char would spread its sign bits over the other half.
      const auto Lo = static_cast<uint8_t>(Bytes[Le ? I : I + 1]);
      const auto Hi = static_cast<uint8_t>(Bytes[Le ? I + 1 : I]);
      Units.push_back(static_cast<char16_t>(Lo | Hi << 8));
    }
    return Utf16ToUtf8(Units);
  }
  // A lone E9 is not valid UTF-8 and so becomes U+00E9; pure ASCII reads the same either way.
  return IsValidUtf8(Bytes) ? Bytes : Cp1252ToUtf8(Bytes);
}

}  // namespace telvo::platform
