#pragma once
// The one way every part of the program shows a message to the user and gets the answer.
// Engine code calls these functions; the programs install a handler that shows a modal dialog,
// and tests install a recorder that collects the texts and answers from a script.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
};

// What shows messages. The programs install a dialog; without one, messages go to the error
// output and the answer is the first of OK, Yes, Cancel, No that the message offers.
class TMessageHandler {
 public:
  virtual ~TMessageHandler() = default;
  virtual int Show(const TMessageRequest& Request) = 0;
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

// A handler for tests: keeps every message and answers from a queue (the default answer when
// the queue is empty). Install it for the life of a test with TMessageRecorder::Scope.
class TMessageRecorder : public TMessageHandler {
 public:
  int Show(const TMessageRequest& Request) override;

  std::vector<TMessageRequest> Messages;
  std::deque<int> Answers;

  // The texts of all messages shown so far.
  std::vector<std::string> Texts() const;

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
  };
};

}  // namespace telvo
