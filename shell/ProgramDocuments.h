#pragma once
// The documents that ship with Telvo (the Quick Start Guide, later the manual) and how the help
// commands show them: the guide in a window of Telvo's own (it ships as HTML too, so no PDF viewer
// is needed), other documents in the desktop's own viewer, through one replaceable opener, so that
// tests can see what would have been opened without starting a viewer.

#include <QUrl>

class QTextBrowser;

#include <functional>
#include <string>

#include "setup/WebAddresses.h"

namespace telvo {

// The names of the shipped documents in the install folder.
inline const std::string QuickStartGuideFileName =
    std::string("QuickStartGuide") + "Tuvan" + ".pdf";
inline const std::string ManualFileName = "TelvoManual.pdf";
inline const std::string QuickStartGuideHtmlFileName = "QuickStartGuide.html";
inline const std::string QuickReferenceCardFileName = "TELVO_QuickReferenceCard.pdf";
inline const std::string QuickReferenceCardHtmlFileName = "QuickReferenceCard.html";

// Asks the desktop to show a document or a web page; False when nothing could show it. The
// default is QDesktopServices::openUrl.
using TUrlOpener = std::function<bool(const QUrl& Url)>;
// Installs Opener (an empty one restores the default); returns the previous one.
TUrlOpener SetUrlOpener(TUrlOpener Opener);
bool OpenUrl(const QUrl& Url);
// Opens one of the program's web pages (setup/WebAddresses.h) in the desktop's browser, every
// double quote of its address as "%22". A page without an address, or a browser that does not
// start, does nothing: the web commands are silent.
void OpenWebPage(TWebPage Page);

// The full path of a shipped document: the install folder (TELVO_HOME, else the program's data
// folder) + FileName, in the spelling found on disk when it is there.
std::string ProgramDocumentPath(const std::string& FileName);

// Shows the Quick Start Guide: the HTML guide in the guide window (made on first use, raised
// later), or, without the HTML guide, the PDF guide in the desktop's viewer. True when shown.
bool ShowQuickStartGuide();
// The guide window while it is open, else nullptr.
QTextBrowser* GuideWindow();
// Shows the quick reference card as the guide is shown: the HTML card in a window of its own,
// else the PDF card in the desktop's viewer. A card that is in neither form is only signalled.
bool ShowQuickReferenceCard();
QTextBrowser* QuickReferenceCardWindow();
// Brings the guide window to the front and activates it, when it is open and not minimised.
void RaiseGuideWindow();

// Shows a shipped document in the desktop's viewer. A document that is not there, or that no
// program could show, is reported in a message. True when the desktop took it.
bool OpenProgramDocument(const std::string& FileName);

}  // namespace telvo
