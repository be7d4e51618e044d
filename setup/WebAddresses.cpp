/*
 * Keeps one address per TWebPage in a single static array indexed by the enum value, so the enum
 * and WebPageCount must grow together.
 */
#include "WebAddresses.h"

#include <array>

namespace telvo {

namespace {
std::array<std::string, WebPageCount>& TheWebAddresses() {
  static std::array<std::string, WebPageCount> Addresses;
  return Addresses;
}
}  // namespace

void SetWebAddress(TWebPage Page, const std::string& Url) {
  TheWebAddresses()[static_cast<size_t>(Page)] = Url;
}

const std::string& WebAddress(TWebPage Page) { return TheWebAddresses()[static_cast<size_t>(Page)]; }

}  // namespace telvo
