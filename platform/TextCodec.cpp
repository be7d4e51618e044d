#include "platform/TextCodec.h"

namespace telvo::platform {

std::string Cp1252ToUtf8(const std::string& Text) { return Text; }

}  // namespace telvo::platform
