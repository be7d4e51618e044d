#pragma once
// Conversions between the program's UTF-8 strings and the encodings that files hold: UTF-16LE
// (binary files, the set-up) and Windows-1252 (texts in the ANSI code page).

#include <cstddef>
#include <string>
#include <string_view>

namespace telvo::platform {

// Windows-1252 bytes to UTF-8. The five bytes that Windows-1252 leaves undefined map to the
// C1 control characters of the same value, so every byte survives a round trip.
std::string Cp1252ToUtf8(const std::string& Text);
// UTF-8 to Windows-1252; characters that it cannot hold become '?'. Invalid UTF-8 bytes are
// taken as Windows-1252 bytes.
std::string Utf8ToCp1252(const std::string& Text);

// UTF-8 to UTF-16 code units and back. Invalid UTF-8 bytes become U+FFFD; a lone surrogate
// becomes U+FFFD on the way back.
std::u16string Utf8ToUtf16(const std::string& Text);
std::string Utf16ToUtf8(const std::u16string& Text);

// True when Text is well-formed UTF-8.
bool IsValidUtf8(const std::string& Text);

// The bytes of a text file as UTF-8, by its byte-order mark: UTF-8 (the mark dropped), UTF-16
// little-endian or big-endian. Without a mark, well-formed UTF-8 stays as it is and anything
// else is read as Windows-1252. A last odd byte of UTF-16 text is dropped.
std::string TextFileBytesToUtf8(const std::string& Bytes);

// The two primitives the conversions are built on, for code that walks UTF-8 itself.
// Appends code point C as UTF-8 (1 to 4 bytes; no check that C is a valid character).
void AppendUtf8(std::string& Out, char32_t C);
// Decodes the character that starts at Pos (Pos < Text.size()) into C and moves Pos past it.
// A byte that does not start a well-formed sequence (overlong, surrogate, above U+10FFFF, cut
// short) gives false, C = that byte's value, and Pos moved by one byte only.
bool DecodeUtf8(std::string_view Text, size_t& Pos, char32_t& C);

}  // namespace telvo::platform
