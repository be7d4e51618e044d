#include "shell/ProgramDocuments.h"

#include <QDesktopServices>
#include <QString>

#include "core/MessageDlg.h"
#include "platform/FileResolver.h"
#include "platform/Folders.h"

namespace telvo {

namespace {

TUrlOpener& TheUrlOpener() {
  static TUrlOpener Opener;
  return Opener;
}

}  // namespace

TUrlOpener SetUrlOpener(TUrlOpener Opener) {
  std::swap(TheUrlOpener(), Opener);
  return Opener;
}

bool OpenUrl(const QUrl& Url) {
  if (TheUrlOpener()) return TheUrlOpener()(Url);
  return QDesktopServices::openUrl(Url);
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
  if (OpenUrl(QUrl::fromLocalFile(QString::fromStdString(Path)))) return true;
  ShowMessageDlg("Telvo could not display " + Path + "\r\n" +
                     "  A PDF viewer is needed in order to display this document." + "\r\n" +
                     "  Install one from your system's software catalogue and try again.",
                 TMsgDlgType::mtError, mbOK);
  return false;
}

}  // namespace telvo
