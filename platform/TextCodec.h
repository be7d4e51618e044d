#pragma once
// Conversions between the program's UTF-8 strings and the encodings that files hold.

#include <string>

namespace telvo::platform {

std::string Cp1252ToUtf8(const std::string& Text);

}  // namespace telvo::platform
