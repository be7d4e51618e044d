#pragma once
// Keeps what libraries write to the standard error stream out of the terminal for a stretch of
// code: PortAudio's host APIs (ALSA, JACK) report every probe there, a screenful on each start
// of a machine without JACK. TELVO_AUDIO_DEBUG set to anything but "" or "0" lets it through.
// The redirection is of the process's stream, so other threads' error output in that stretch
// is lost too: keep the stretch short.

namespace telvo::platform {

class TQuietStderr {
 public:
  TQuietStderr();
  ~TQuietStderr();
  TQuietStderr(const TQuietStderr&) = delete;
  TQuietStderr& operator=(const TQuietStderr&) = delete;

  // True while the stream is redirected.
  bool Quiet() const { return FSaved >= 0; }

 private:
  int FSaved = -1;
};

}  // namespace telvo::platform
