/*
 * Shows shipped documents and web pages, either in Telvo's own text windows or through the
 * desktop. Both HTML windows go through one routine, which reports a missing HTML file so that its
 * caller can fall back to the PDF. The PDFs and web pages pass through a single opener function,
 * kept with the two window pointers as static state for the whole program.
 */
#include "shell/ProgramDocuments.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QString>
#include <QTextBrowser>

#include <algorithm>

#include "core/MessageDlg.h"
#include "core/ui/UiHelpers.h"
#include "platform/FileResolver.h"
#include "platform/Folders.h"

namespace telvo {

namespace {

TUrlOpener& TheUrlOpener() {
  static TUrlOpener Opener;
  return Opener;
}

// The pointer clears itself when the window is deleted, so a closed guide reads as null and the
// next request builds a new one.
QPointer<QTextBrowser>& TheGuideWindow() {
  static QPointer<QTextBrowser> Window;
  return Window;
}

QPointer<QTextBrowser>& TheCardWindow() {
  static QPointer<QTextBrowser> Window;
  return Window;
}

}  // namespace

TUrlOpener SetUrlOpener(TUrlOpener Opener) {
  // After the swap the by-value parameter holds the previous opener, which a caller can pass back
  // later to restore it.
  std::swap(TheUrlOpener(), Opener);
  return Opener;
}

bool OpenUrl(const QUrl& Url) {
  // An installed opener's answer is final: when it returns false, the desktop is not tried as
  // well.
  if (TheUrlOpener()) return TheUrlOpener()(Url);
  return QDesktopServices::openUrl(Url);
}

void OpenWebPage(TWebPage Page) {
  QString Address = QString::fromStdString(WebAddress(Page));
  if (Address.isEmpty()) return;
  Address.replace(QLatin1Char('"'), QStringLiteral("%22"));
  OpenUrl(QUrl(Address));
}

std::string ProgramDocumentPath(const std::string& FileName) {
  return platform::ResolveFileName(platform::InstallFolder() + FileName);
}

bool OpenProgramDocument(const std::string& FileName) {
  const std::string Path = ProgramDocumentPath(FileName);
  // A message rather than a beep: a beep alone does not say what is missing, nor where.
  if (!platform::FileExistsCI(Path)) {
    ShowMessageDlg("Telvo could not locate " + Path, TMsgDlgType::mtError, mbOK);
    return false;
  }
  // Building the URL from a local path keeps characters such as '#' in a folder name part of the
  // path.
  if (OpenUrl(QUrl::fromLocalFile(QString::fromStdString(Path)))) return true;
  ShowMessageDlg("Telvo could not display " + Path + "\r\n" +
                     "  A PDF viewer is needed in order to display this document." + "\r\n" +
                     "  Install one from your system's software catalogue and try again.",
                 TMsgDlgType::mtError, mbOK);
  return false;
}

QTextBrowser* GuideWindow() { return TheGuideWindow().data(); }
QTextBrowser* QuickReferenceCardWindow() { return TheCardWindow().data(); }

namespace {

// Shows the shipped HTML document in Window (made on first use as a top-level window of the
// main window's, Size at most, centred on it; raised later). False when the HTML is not there.
bool ShowHtmlDocument(QPointer<QTextBrowser>& Window, const std::string& HtmlFileName,
                      const QString& ObjectName, const QString& Title, QSize Size) {
  const std::string Html = ProgramDocumentPath(HtmlFileName);
  if (!platform::FileExistsCI(Html)) return false;
  // Page, title and size are set only here, so a window that is still open keeps its page and size
  // when shown again.
  if (Window.isNull()) {
    Window = new QTextBrowser(MainWindowWidget());
    // The flag makes it a separate window although it has a parent; the parent still owns it and
    // deletes it with itself.
    Window->setWindowFlag(Qt::Window);
    Window->setAttribute(Qt::WA_DeleteOnClose);
    Window->setObjectName(ObjectName);
    Window->setWindowTitle(Title);
    Window->setOpenExternalLinks(true);
    Window->setSource(QUrl::fromLocalFile(QString::fromStdString(Html)));
    // At most nine tenths of the usable screen: with 1280 x 800 available the limit is 1152 x 720,
    // so a 760 x 860 request becomes 760 x 720.
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
      Size = Size.boundedTo(Screen->availableGeometry().size() * 9 / 10);
    Window->resize(Size);
    CentreOnMainWindow(Window);
  }
  Window->show();
  if (!Window->isMinimized()) {
    Window->raise();
    Window->activateWindow();
  }
  return true;
}

}  // namespace

bool ShowQuickStartGuide() {
  // A page's width of text and most of the screen's height.
  if (ShowHtmlDocument(TheGuideWindow(), QuickStartGuideHtmlFileName, QStringLiteral("GuideWindow"),
                       QStringLiteral("Telvo Quick Start Guide"), QSize(760, 860)))
    return true;
  return OpenProgramDocument(QuickStartGuideFileName);
}

bool ShowQuickReferenceCard() {
  // The card's two columns side by side.
  if (ShowHtmlDocument(TheCardWindow(), QuickReferenceCardHtmlFileName,
                       QStringLiteral("QuickReferenceCardWindow"),
                       QStringLiteral("Telvo Quick Reference Card"), QSize(980, 760)))
    return true;
  const std::string Pdf = ProgramDocumentPath(QuickReferenceCardFileName);
  // Tested here first because OpenProgramDocument would answer a missing file with a message box,
  // whereas a missing card only beeps.
  if (platform::FileExistsCI(Pdf)) return OpenProgramDocument(QuickReferenceCardFileName);
  SignalBeep("Telvo could not locate " + Pdf);
  return false;
}

void RaiseGuideWindow() {
  QTextBrowser* Window = GuideWindow();
  // Qt counts a minimised window as visible, so that state needs its own test.
  if (Window == nullptr || !Window->isVisible() || Window->isMinimized()) return;
  Window->raise();
  Window->activateWindow();
}

}  // namespace telvo
