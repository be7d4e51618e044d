#pragma once
// One editor per user. The first start listens on a private local socket; a later start hands
// its whole command line to it and ends. A start that cannot get its turn within 5 seconds
// (another start is still handing over) ends without handing anything over.

#include <QObject>

#include <functional>
#include <string>
#include <vector>

#include "shell/LocalHandOver.h"

namespace telvo::notewell {

// The socket of the user's editor.
std::string EditorServerName();

class TEditorInstance : public QObject {
  Q_OBJECT

 public:
  explicit TEditorInstance(QObject* Parent = nullptr);

  enum class TStart { FirstInstance, HandedOver, GaveUp };
  // Hands CommandLine to the running editor, or makes this process the running editor.
  TStart Start(const std::string& CommandLine, const std::string& ServerName,
               int LockTimeoutMs = 5000);

  // A command line from a later start. Texts that arrive before a receiver is set are kept.
  void SetReceiver(std::function<void(const std::string& Text)> Receiver);
  const std::string& LastText() const { return FLastText; }

 private:
  THandOverServer* FServer;
  std::function<void(const std::string&)> FReceiver;
  std::string FLastText;
};

}  // namespace telvo::notewell
