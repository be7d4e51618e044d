/*
 * Gathers escaped exceptions and reported texts in one window and saves them to the bug file.
 * TTelvoApplication::notify catches what an event handler throws and sends its text to the sink
 * that TBugWindowHost installs; the sink calls Report directly on the host's thread or queues the
 * call from another one. Report creates the form at the first text and appends to it, and the form
 * writes its lines when it is destroyed or when SaveNow asks for it.
 */
#include "shell/BugWindow.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>
#include <mutex>

#include "core/Exceptions.h"
#include "core/MessageDlg.h"
#include "core/ProgramVersion.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "shell/StartUp.h"

namespace telvo {

namespace {

// A memo this long is not saved.
constexpr int MaxSavedLines = 1000;

}  // namespace

std::string BugFileName() { return GetCommonDataFolder() + "/Telvo.Bugs.txt"; }

// Rethrows the exception being handled to learn its type. Outside a catch block the bare throw
// would end the process through std::terminate.
std::string CurrentExceptionText() {
  try {
    throw;
  } catch (const std::exception& E) {
    return E.what();
  } catch (...) {
    return "Unknown exception";
  }
}

// ---- TExceptionForm -----------------------------------------------------------------------------

TExceptionForm::TExceptionForm(QWidget* Owner) : QWidget(Owner, Qt::Window) {
  setObjectName(QStringLiteral("ExceptionForm"));
  setWindowTitle(QStringLiteral("Bug window /exceptions"));
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QStringLiteral("Memo"));
  Memo->setReadOnly(true);
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->addWidget(Memo);
  resize(640, 320);

  std::string Program;
  if (QCoreApplication::instance())
    Program = QCoreApplication::applicationFilePath().toStdString();
  Memo->appendPlainText(QString::fromStdString(ProgramTitleText2));
  Memo->appendPlainText(QString::fromStdString(GetLastRevisionDate()));
  Memo->appendPlainText(
      QString::fromStdString("Time/Date of executable:" + DateTimeText(FileDateTime(Program))));
}

TExceptionForm::~TExceptionForm() {
  // The bug file cannot report its own failure while the program ends.
  try {
    SaveBugs();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
  }
}

void TExceptionForm::AppendPara(const std::string& AString) {
  const auto Now = std::chrono::system_clock::now();
  // A text that arrives after a save makes the memo due for saving again.
  FSaved = false;
  Memo->appendPlainText(QString::fromStdString("Date: " + ShortDateText(Now) + ", time: " +
                                               ShortTimeText(Now) + ":\t" + AString));
}

std::vector<std::string> TExceptionForm::Lines() const {
  std::vector<std::string> Result;
  const QTextDocument* Doc = Memo->document();
  for (QTextBlock B = Doc->begin(); B.isValid(); B = B.next())
    Result.push_back(B.text().toStdString());
  return Result;
}

// A memo of 999 lines is still written, one of 1000 is not, and the header lines count too. FSaved
// keeps a second call, such as the destructor's after SaveNow, from adding another empty line.
// QSaveFile replaces the old file at commit(), so a failed write leaves the old one in place.
void TExceptionForm::SaveBugs() {
  if (FSaved) return;
  if (Memo->document()->blockCount() >= MaxSavedLines) return;
  Memo->appendPlainText(QString());
  FSaved = true;
  const std::string FileName = BugFileName();
  QSaveFile File(QString::fromStdString(FileName));
  QByteArray Text;
  for (const std::string& Line : Lines()) {
    Text.append(Line.data(), static_cast<qsizetype>(Line.size()));
    Text.append('\n');
  }
  if (!File.open(QIODevice::WriteOnly) || File.write(Text) != Text.size() || !File.commit())
    throw Exception("Cannot write the bug file " + FileName + ": " +
                    File.errorString().toStdString());
}

// ---- TBugWindowHost -----------------------------------------------------------------------------

// What the text sink reaches: the host while it lives. Workers post to it under the lock, so the
// host cannot go while a text is on its way in.
struct TBugWindowHost::TSinkTarget {
  std::mutex Lock;
  TBugWindowHost* Host = nullptr;
};

TBugWindowHost::TBugWindowHost(QWidget* Owner)
    : QObject(Owner), FOwner(Owner), FTarget(std::make_shared<TSinkTarget>()) {
  FTarget->Host = this;
  // The sink holds a weak reference only, so a copy of it that outlives the host finds no target
  // and returns.
  std::weak_ptr<TSinkTarget> Weak = FTarget;
  FPreviousSink = SetMainFormTextSink([Weak](const std::string& Text) {
    const auto Target = Weak.lock();
    if (!Target) return;
    std::unique_lock Guard(Target->Lock);
    TBugWindowHost* Host = Target->Host;
    if (!Host) {
      std::fprintf(stderr, "%s\n", Text.c_str());
      return;
    }
    if (QThread::currentThread() == Host->thread()) {
      // The host goes only on its own thread, so it stays while this call runs.
      Guard.unlock();
      Host->Report(Text);
      return;
    }
    // The call is posted while the lock is held, so Host still exists. Qt drops queued calls when
    // their receiver is destroyed, which keeps the captured pointer valid whenever the call runs.
    QMetaObject::invokeMethod(Host, [Host, Text] { Host->Report(Text); }, Qt::QueuedConnection);
  });
}

TBugWindowHost::~TBugWindowHost() {
  {
    // Waits for a worker that is just posting; afterwards the sink finds no host and writes to
    // stderr until the previous sink is back.
    std::lock_guard Guard(FTarget->Lock);
    FTarget->Host = nullptr;
  }
  SetMainFormTextSink(std::move(FPreviousSink));
}

void TBugWindowHost::Report(const std::string& Text) {
  if (!FForm) {
    if (OnCreated) OnCreated();
    FForm = new TExceptionForm(FOwner);
    // Destroyed with the owner (and saved then), or earlier by whoever deletes it.
    connect(FForm, &QObject::destroyed, this, [this] { FForm = nullptr; });
  }
  FForm->AppendPara(Text);
}

void TBugWindowHost::ShowBugWindow() {
  if (!FForm) return;
  FForm->show();
  FForm->raise();
  FForm->activateWindow();
}

void TBugWindowHost::SaveNow() {
  if (FForm) FForm->SaveBugs();
}

// ---- TTelvoApplication --------------------------------------------------------------------------

TTelvoApplication::TTelvoApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

// Exceptions must not pass through Qt's event loop, so they stop here and the event counts as not
// handled. If the sink throws as well, the text goes to stderr.
bool TTelvoApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (...) {
    const std::string Text = CurrentExceptionText();
    try {
      SendTextToMainForm(Text);
    } catch (...) {
      std::fprintf(stderr, "%s\n", Text.c_str());
    }
    return false;
  }
}

}  // namespace telvo
