#pragma once
// The bug window: errors that no code handled, and texts that any part of the program wants on
// record (also from worker threads), collected in one window that the main window creates at the
// first such event and shows on request. Its lines go to the bug file when it is destroyed.

#include <QApplication>
#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QEvent;
class QPlainTextEdit;

namespace telvo {

// The bug file: the common data folder + "/Telvo.Bugs.txt".
std::string BugFileName();

// "Bug window /exceptions": one memo of lines. Created with three header lines (the program
// title, the revision date and the date of the program file). Closing only hides it; destroying
// it saves its lines.
class TExceptionForm : public QWidget {
  Q_OBJECT

 public:
  explicit TExceptionForm(QWidget* Owner = nullptr);
  ~TExceptionForm() override;

  // Appends "Date: <date>, time: <time>:\t" + AString as one line.
  void AppendPara(const std::string& AString);
  // Writes the lines to the bug file, replacing it, with one empty line added; a memo of 1000
  // lines or more is not written. Throws telvo::Exception when the file cannot be written.
  void SaveBugs();

  std::vector<std::string> Lines() const;

  QPlainTextEdit* Memo = nullptr;

 private:
  bool FSaved = false;
};

// The main window's side of the bug window. Owner is the main window: the bug window is made
// at the first reported text as a window of its own that Owner owns, so it is destroyed (and
// saved) with Owner. Installs the main-window text sink of the message helper, so that texts
// sent from any thread reach the bug window as queued calls on Owner's thread; the previous sink
// comes back when the host goes.
class TBugWindowHost : public QObject {
  Q_OBJECT

 public:
  explicit TBugWindowHost(QWidget* Owner);
  ~TBugWindowHost() override;

  // On the owner's thread: creates the bug window when there is none yet (OnCreated runs first,
  // so the main window can show its "Bug Window" menu item) and appends Text.
  void Report(const std::string& Text);
  // BugWindowClick: shows the bug window and brings it to the front, when it exists.
  void ShowBugWindow();
  // Saves the bug window's lines now (for an end of the process that destroys no window).
  void SaveNow();

  TExceptionForm* ExceptionForm() const { return FForm; }
  std::function<void()> OnCreated;

 private:
  struct TSinkTarget;
  QWidget* FOwner;
  TExceptionForm* FForm = nullptr;
  std::shared_ptr<TSinkTarget> FTarget;
  std::function<void(const std::string&)> FPreviousSink;
};

// The application of the programs: every exception that escapes an event handler ends here
// instead of ending the program; its message goes to the bug window (SendTextToMainForm) and
// nothing else is shown.
class TTelvoApplication : public QApplication {
  Q_OBJECT

 public:
  TTelvoApplication(int& Argc, char** Argv);
  bool notify(QObject* Receiver, QEvent* Event) override;
};

// The text that the bug window gets for an exception that escaped (the current one, inside a
// catch block).
std::string CurrentExceptionText();

}  // namespace telvo
