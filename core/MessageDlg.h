#pragma once
// The one way every part of the program shows a message to the user and gets the answer.
// Engine code calls these functions; the programs install a handler that shows a modal dialog,
// and tests install a recorder that collects the texts and answers from a script.
// Also the small system and colour utilities that the windows share.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Records.h"

namespace telvo {

enum class TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The buttons of a message, as a set of bits.
enum TMsgDlgBtn : uint32_t {
  mbYes = 1u << 0,
  mbNo = 1u << 1,
  mbOK = 1u << 2,
  mbCancel = 1u << 3,
  mbAbort = 1u << 4,
  mbRetry = 1u << 5,
  mbIgnore = 1u << 6,
  mbAll = 1u << 7,
  mbNoToAll = 1u << 8,
  mbYesToAll = 1u << 9,
  mbHelp = 1u << 10,
  mbClose = 1u << 11,
};
using TMsgDlgButtons = uint32_t;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

// The answer: the modal result of the pressed button.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
  mrClose = 11,
};

// One message as the handler receives it.
struct TMessageRequest {
  std::string Msg;
  TMsgDlgType DlgType = TMsgDlgType::mtInformation;
  TMsgDlgButtons Buttons = mbOK;
  int HelpCtx = 0;
  bool HasPosition = false;
  int X = 0;
  int Y = 0;
  std::string Caption;                  // MessageDlgCustomButtons only
  std::vector<std::string> ButtonTexts;  // MessageDlgCustomButtons only
  bool CustomButtons = false;            // set by MessageDlgCustomButtons
  // The set-up's SilentBeep when the message was asked for: the dialog then makes no sound.
  bool SilentBeep = false;
};

// One question for a line of text or a whole number, as the handler receives it.
struct TInputRequest {
  std::string Caption;  // the window's caption
  std::string Prompt;   // the text beside the field (may be empty)
  std::string Value;    // the proposal the field starts with
  int MaxLength = 0;    // the longest answer in characters; 0 or less: no limit (text only)
  bool Integer = false;  // a whole number is asked for (InputQueryInt)
};

// What a question gets: Ok tells whether it was confirmed; Value is what the field held when
// the dialog closed, whichever button closed it.
struct TInputAnswer {
  bool Ok = false;
  std::string Value;
};

// What shows messages. The programs install a dialog; without one, messages go to the error
// output and the answer is the first of OK, Yes, Cancel, No that the message offers.
class TMessageHandler {
 public:
  virtual ~TMessageHandler() = default;
  virtual int Show(const TMessageRequest& Request) = 0;
  // A signal that needs no answer (SignalBeep). Silent: show Text in a small notice instead of
  // sounding. Without an override the text goes to the error output and the beep is a bell
  // character there.
  virtual void Signal(const std::string& Text, bool Silent);
  // Asks the question in a modal input dialog. Without an override nobody can answer: the
  // question is cancelled and the field keeps its proposal.
  virtual TInputAnswer Input(const TInputRequest& Request);
};

// Installs Handler (nullptr restores the text fall-back); returns the previous one.
std::shared_ptr<TMessageHandler> SetMessageHandler(std::shared_ptr<TMessageHandler> Handler);

int ShowMessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                   int HelpCtx = 0);
int ShowMessageDlgPos(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int X,
                      int Y, int HelpCtx = 0);
int MessageDlgCustomButtons(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                            const std::string& Caption,
                            const std::vector<std::string>& ButtonTexts);

// The answer a message gets when nobody can be asked.
int DefaultAnswer(TMsgDlgButtons Buttons);

// Asks for one line of text, Value being the proposal, at most MaxLength characters (0: any
// length). Value receives what the field held when the dialog closed, whichever button closed
// it; the result is True when the answer was confirmed with OK.
bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value,
                int MaxLength);
// Asks for a whole number, Value being the proposal; True when confirmed with OK, and only then
// does Value change.
bool InputQueryInt(const std::string& Caption, const std::string& Prompt, int32_t& Value);

// Signals the user: with the set-up's SilentBeep a small notice shows Text, otherwise the
// system beep sounds and Text is not shown.
void SignalBeep(const std::string& Text);

// Whether the user has turned the beep off. The program's set-up keeps that setting and installs
// its reader when the program starts; until one is installed, messages sound. Installs Source
// (nullptr: none) and returns the previous one.
using TSilentBeepSource = bool (*)();
TSilentBeepSource SetSilentBeepSource(TSilentBeepSource Source);

// Where SendTextToMainForm delivers. The main window installs one that appends the text to its
// bug window; it may be called from any thread, so it must hand the text over to the window's
// own thread. Until one is installed the texts go to the error output.
using TMainFormTextSink = std::function<void(const std::string& Text)>;
// Installs Sink (an empty function restores the fall-back); returns the previous one.
TMainFormTextSink SetMainFormTextSink(TMainFormTextSink Sink);
// Sends Text to the main window's bug window. Safe to call from worker threads.
void SendTextToMainForm(const std::string& Text);

// Logical processors of the machine (looked up once), 1 when the system does not tell.
int32_t GetNumberOfProcessors();

// Bytes in use by the heap allocator: the glibc arena's allocated chunks plus its separately
// mapped large blocks (mallinfo2). 0 where the allocator does not report.
uint64_t GetAllocatedMemory();

// (R*77 + G*151 + B*28) div 256, 0..255.
int32_t ColorLuminance(TColor Color);
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
// Black on light colours (luminance 128 or more), white on dark ones.
TColor ContrastTextColor(TColor Color);
// A darker shade of a light colour, a brighter one of a dark colour, for marking a selection.
TColor HighlightColor(TColor Color);

// A handler for tests: keeps every message and answers from a queue (the default answer when
// the queue is empty). Install it for the life of a test with TMessageRecorder::Scope.
// The recorder also keeps the signals of SignalBeep and, through the main-window text sink that
// its Scope installs, the texts of SendTextToMainForm. Input questions are kept in Inputs and
// answered from InputAnswers (an integer question reads its answer's Value as a number); with
// the queue empty they are cancelled.
class TMessageRecorder : public TMessageHandler {
 public:
  int Show(const TMessageRequest& Request) override;
  void Signal(const std::string& Text, bool Silent) override;
  TInputAnswer Input(const TInputRequest& Request) override;

  std::vector<TInputRequest> Inputs;
  std::deque<TInputAnswer> InputAnswers;

  struct TSignal {
    std::string Text;
    bool Silent = false;
  };

  std::vector<TMessageRequest> Messages;
  std::deque<int> Answers;
  std::vector<TSignal> Signals;

  // The texts of all messages shown so far.
  std::vector<std::string> Texts() const;

  // Texts sent to the main window, in order (they may come from any thread).
  void AddMainFormText(const std::string& Text);
  std::vector<std::string> MainFormTexts() const;

  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    TMessageRecorder& operator*() const { return *FRecorder; }
    TMessageRecorder* operator->() const { return FRecorder.get(); }

   private:
    std::shared_ptr<TMessageRecorder> FRecorder;
    std::shared_ptr<TMessageHandler> FPrevious;
    TMainFormTextSink FPreviousSink;
  };

 private:
  mutable std::mutex FMainFormLock;
  std::vector<std::string> FMainFormTexts;
};

}  // namespace telvo
