#include "core/MessageDlg.h"

#include <cstdio>
#include <mutex>

namespace telvo {

namespace {

std::mutex HandlerLock;
std::shared_ptr<TMessageHandler> CurrentHandler;

const char* TypeName(TMsgDlgType DlgType) {
  switch (DlgType) {
    case TMsgDlgType::mtWarning: return "Warning";
    case TMsgDlgType::mtError: return "Error";
    case TMsgDlgType::mtInformation: return "Information";
    case TMsgDlgType::mtConfirmation: return "Confirm";
    case TMsgDlgType::mtCustom: break;
  }
  return "Message";
}

int Dispatch(const TMessageRequest& Request) {
  std::shared_ptr<TMessageHandler> Handler;
  {
    std::lock_guard Guard(HandlerLock);
    Handler = CurrentHandler;
  }
  if (Handler) return Handler->Show(Request);
  std::fprintf(stderr, "%s: %s\n", TypeName(Request.DlgType), Request.Msg.c_str());
  return DefaultAnswer(Request.Buttons);
}

}  // namespace

std::shared_ptr<TMessageHandler> SetMessageHandler(std::shared_ptr<TMessageHandler> Handler) {
  std::lock_guard Guard(HandlerLock);
  std::swap(CurrentHandler, Handler);
  return Handler;
}

int DefaultAnswer(TMsgDlgButtons Buttons) {
  if (Buttons & mbOK) return mrOk;
  if (Buttons & mbYes) return mrYes;
  if (Buttons & mbCancel) return mrCancel;
  if (Buttons & mbNo) return mrNo;
  if (Buttons & mbClose) return mrClose;
  return mrNone;
}

int ShowMessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                   int HelpCtx) {
  TMessageRequest Request;
  Request.Msg = Msg;
  Request.DlgType = DlgType;
  Request.Buttons = Buttons;
  Request.HelpCtx = HelpCtx;
  return Dispatch(Request);
}

int ShowMessageDlgPos(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int X,
                      int Y, int HelpCtx) {
  TMessageRequest Request;
  Request.Msg = Msg;
  Request.DlgType = DlgType;
  Request.Buttons = Buttons;
  Request.HelpCtx = HelpCtx;
  Request.HasPosition = true;
  Request.X = X;
  Request.Y = Y;
  return Dispatch(Request);
}

int MessageDlgCustomButtons(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                            const std::string& Caption,
                            const std::vector<std::string>& ButtonTexts) {
  TMessageRequest Request;
  Request.Msg = Msg;
  Request.DlgType = DlgType;
  Request.Buttons = Buttons;
  Request.Caption = Caption;
  Request.ButtonTexts = ButtonTexts;
  return Dispatch(Request);
}

int TMessageRecorder::Show(const TMessageRequest& Request) {
  Messages.push_back(Request);
  if (Answers.empty()) return DefaultAnswer(Request.Buttons);
  const int Answer = Answers.front();
  Answers.pop_front();
  return Answer;
}

std::vector<std::string> TMessageRecorder::Texts() const {
  std::vector<std::string> Result;
  Result.reserve(Messages.size());
  for (const auto& M : Messages) Result.push_back(M.Msg);
  return Result;
}

TMessageRecorder::Scope::Scope()
    : FRecorder(std::make_shared<TMessageRecorder>()), FPrevious(SetMessageHandler(FRecorder)) {}

TMessageRecorder::Scope::~Scope() { SetMessageHandler(FPrevious); }

}  // namespace telvo
