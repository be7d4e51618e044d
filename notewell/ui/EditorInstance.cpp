#include "notewell/ui/EditorInstance.h"

#include <QLockFile>
#include <QString>

#include <cstdio>

namespace telvo::notewell {

std::string EditorServerName() { return HandOverFolder() + "/notewell.socket"; }

TEditorInstance::TEditorInstance(QObject* Parent)
    : QObject(Parent), FServer(new THandOverServer(this)) {
  FServer->OnText = [this](const std::string& Text) {
    FLastText = Text;
    if (FReceiver) FReceiver(Text);
  };
}

TEditorInstance::TStart TEditorInstance::Start(const std::string& CommandLine,
                                               const std::string& ServerName, int LockTimeoutMs) {
  // The lock orders this start against the first instance's setting up of its socket and
  // against other starts that are handing over.
  QLockFile Lock(QString::fromStdString(ServerName + ".lock"));
  if (!Lock.tryLock(LockTimeoutMs)) return TStart::GaveUp;
  if (SendHandOverText(ServerName, CommandLine)) return TStart::HandedOver;
  const std::string Error = FServer->Listen(ServerName);
  // Without the socket the editor still runs, only later starts open their own window.
  if (!Error.empty())
    std::fprintf(stderr, "Notewell cannot listen on %s: %s\n", ServerName.c_str(), Error.c_str());
  return TStart::FirstInstance;
}

void TEditorInstance::SetReceiver(std::function<void(const std::string& Text)> Receiver) {
  FReceiver = std::move(Receiver);
}

}  // namespace telvo::notewell
