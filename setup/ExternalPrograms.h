#pragma once
// Handing sound to outside programs: the external wave and B-format players named in the set-up,
// and the program's own player window. The editor of faulty files is core/TextEditor.h.

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "core/TextEditor.h"

namespace telvo {

// The player started last; 0 when none runs under our control.
extern pid_t ExternalPlayerProcess;

void StopExternalPlayer();
// True only when an external player process was started.
bool PlayWaveFile(const std::string& FileName, const std::string& Title1, const std::string& Title2);
bool PlayBFormatFile(const std::string& FileName);
void PlayWaveInPlayerWindow(const std::string& FileName, const std::string& Title1,
                            const std::string& Title2);

// The program's own player window, provided by the windows side.
struct TPlayerWindowHooks {
  std::function<void(const std::string& FileName, const std::string& Title)> Play;
  std::function<void()> CloseAll;  // closes every open player window
};
void SetPlayerWindowHooks(TPlayerWindowHooks Hooks);

}  // namespace telvo
