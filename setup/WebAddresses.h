#pragma once
// The web pages the program links to (the Help menu's pages, the editors' About boxes). Their
// addresses are settings like the update server's: empty by default, and a command whose page has
// no address does nothing.
#include <string>

namespace telvo {

enum class TWebPage { VideoTutorials, LearnOnline, AnechoicArchives, WebSite };
constexpr int WebPageCount = 4;

void SetWebAddress(TWebPage Page, const std::string& Url);
const std::string& WebAddress(TWebPage Page);

}  // namespace telvo
