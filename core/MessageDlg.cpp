/*
 * Passes messages, questions and beeps to the installed handler, or falls back to stderr and a
 * default answer when there is none. The dialog functions fill a request and send it through one
 * dispatcher; input questions and beeps look the handler up in the same way. Text for the main
 * form takes a separate route through a sink with its own lock. The recorder's scope takes over
 * both routes and puts the previous ones back when it ends. Colour helpers and two system queries
 * stand apart from this.
 */
#include "core/MessageDlg.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif


namespace telvo {

namespace {

// Guards the pointer only. Handlers run after it is released, so one may itself install another
// handler or show a further message without a deadlock.
std::mutex HandlerLock;
std::shared_ptr<TMessageHandler> CurrentHandler;

std::mutex SinkLock;
TMainFormTextSink CurrentSink;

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

std::shared_ptr<TMessageHandler> CurrentMessageHandler() {
  std::lock_guard Guard(HandlerLock);
  // The returned copy shares ownership, so a handler that is replaced during a call lives until
  // that call returns.
  return CurrentHandler;
}

// Constant-initialised, so that a set-up may install its reader while the program starts.
std::atomic<TSilentBeepSource> SilentSource{nullptr};

bool BeepIsSilent() {
  // Loaded once, so that the null test and the call use the same pointer even if another thread
  // changes the source in between.
  const TSilentBeepSource Source = SilentSource.load();
  return Source != nullptr && Source();
}

int Dispatch(TMessageRequest& Request) {
  // Set here for every request, so a value put in by the caller would be overwritten.
  Request.SilentBeep = BeepIsSilent();
  if (auto Handler = CurrentMessageHandler()) return Handler->Show(Request);
  std::fprintf(stderr, "%s: %s\n", TypeName(Request.DlgType), Request.Msg.c_str());
  return DefaultAnswer(Request.Buttons);
}

// Channel value rounded half to even and kept within a byte.
uint32_t ScaledChannel(uint32_t Channel, double Factor) {
  const double Value = std::nearbyint(Factor * static_cast<double>(Channel));
  return static_cast<uint32_t>(std::clamp(Value, 0.0, 255.0));
}

// Red is in the lowest byte. The channels are not masked, so each must already be at most 255.
TColor Rgb(uint32_t R, uint32_t G, uint32_t B) { return R | (G << 8) | (B << 16); }

void TextSignal(const std::string& Text, bool Silent) {
  if (Silent)
    std::fprintf(stderr, "Signal: %s\n", Text.c_str());
  else
    std::fputc('\a', stderr);
}

// Without a dialog nobody can answer: the question is cancelled, the proposal kept.
TInputAnswer TextInput(const TInputRequest& Request) {
  std::fprintf(stderr, "Not asked: %s %s\n", Request.Caption.c_str(), Request.Prompt.c_str());
  return {false, Request.Value};
}

}  // namespace

std::shared_ptr<TMessageHandler> SetMessageHandler(std::shared_ptr<TMessageHandler> Handler) {
  std::lock_guard Guard(HandlerLock);
  // After the swap the parameter holds the former handler; the caller gets it back and can
  // reinstall it later.
  std::swap(CurrentHandler, Handler);
  return Handler;
}

// Buttons is a set of bits and the order of the tests is the order of preference: Yes, No and
// Cancel together give mrYes, No and Cancel give mrCancel. A set with none of these buttons gives
// mrNone.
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
  // Tells the handler that X and Y are meant; the other dialog functions leave this flag alone.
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
  Request.CustomButtons = true;
  return Dispatch(Request);
}

// This and Input below use the same fallbacks as when no handler is installed, so a handler
// without its own versions behaves like none for beeps and questions.
void TMessageHandler::Signal(const std::string& Text, bool Silent) { TextSignal(Text, Silent); }

TInputAnswer TMessageHandler::Input(const TInputRequest& Request) { return TextInput(Request); }

namespace {

TInputAnswer AskInput(const TInputRequest& Request) {
  if (auto Handler = CurrentMessageHandler()) return Handler->Input(Request);
  return TextInput(Request);
}

// A whole number in Int32 range, leading and trailing blanks allowed; nothing else.
bool ParseInt32(const std::string& Text, int32_t& Value) {
  const size_t First = Text.find_first_not_of(" \t");
  if (First == std::string::npos) return false;
  const size_t Last = Text.find_last_not_of(" \t");
  const std::string Digits = Text.substr(First, Last - First + 1);
  int64_t V = 0;
  size_t I = 0;
  const bool Negative = Digits[0] == '-';
  if (Digits[0] == '-' || Digits[0] == '+') I = 1;
  // A sign with no digits after it is not a number.
  if (I == Digits.size()) return false;
  for (; I < Digits.size(); ++I) {
    if (Digits[I] < '0' || Digits[I] > '9') return false;
    V = V * 10 + (Digits[I] - '0');
    // The limit is 2^31 rather than the largest int32_t so that -2147483648 gets through; the
    // positive 2147483648 is turned down by the range test below. Stopping here also keeps a long
    // row of digits from overflowing V.
    if (V > int64_t{1} << 31) return false;
  }
  if (Negative) V = -V;
  if (V < std::numeric_limits<int32_t>::min() || V > std::numeric_limits<int32_t>::max())
    return false;
  Value = static_cast<int32_t>(V);
  return true;
}

}  // namespace

bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value,
                int MaxLength) {
  TInputRequest Request;
  Request.Caption = Caption;
  Request.Prompt = Prompt;
  Request.Value = Value;
  Request.MaxLength = MaxLength;
  TInputAnswer Answer = AskInput(Request);
  // Value takes the answer's text even when Ok is false, so callers must check the result before
  // using it. The stderr fallback hands the proposal back unchanged.
  Value = std::move(Answer.Value);
  return Answer.Ok;
}

bool InputQueryInt(const std::string& Caption, const std::string& Prompt, int32_t& Value) {
  TInputRequest Request;
  Request.Caption = Caption;
  Request.Prompt = Prompt;
  Request.Value = std::to_string(Value);
  Request.Integer = true;
  const TInputAnswer Answer = AskInput(Request);
  int32_t Entered = 0;
  // The answer is text even for an integer question, so it is parsed here whatever the handler
  // checked. False means either cancelled or not a valid number, and Value keeps its old content
  // in both cases.
  if (!Answer.Ok || !ParseInt32(Answer.Value, Entered)) return false;
  Value = Entered;
  return true;
}

void SignalBeep(const std::string& Text) {
  const bool Silent = BeepIsSilent();
  if (auto Handler = CurrentMessageHandler())
    Handler->Signal(Text, Silent);
  else
    TextSignal(Text, Silent);
}

TSilentBeepSource SetSilentBeepSource(TSilentBeepSource Source) {
  // Returns the former source, so that the caller can restore it.
  return SilentSource.exchange(Source);
}

TMainFormTextSink SetMainFormTextSink(TMainFormTextSink Sink) {
  std::lock_guard Guard(SinkLock);
  std::swap(CurrentSink, Sink);
  return Sink;
}

void SendTextToMainForm(const std::string& Text) {
  TMainFormTextSink Sink;
  {
    std::lock_guard Guard(SinkLock);
    // Because a copy is called, a sink that has just been replaced may still receive a text
    // afterwards; whatever it uses must outlive that call.
    Sink = CurrentSink;
  }
  // Called outside the lock: the sink may wait for the window's thread.
  if (Sink)
    Sink(Text);
  else
    std::fprintf(stderr, "%s\n", Text.c_str());
}

int32_t GetNumberOfProcessors() {
  static const int32_t Count = [] {
    const unsigned N = std::thread::hardware_concurrency();
    // The library reports 0 when the number is unknown; callers get at least 1.
    return N == 0 ? 1 : static_cast<int32_t>(N);
  }();
  return Count;
}

uint64_t GetAllocatedMemory() {
#if defined(__GLIBC__)
  const struct mallinfo2 Info = mallinfo2();
  // Blocks that malloc maps directly are counted apart from those in its arenas, so both figures
  // are added.
  return static_cast<uint64_t>(Info.uordblks) + static_cast<uint64_t>(Info.hblkhd);
#else
  // Without glibc the amount is unknown, and 0 stands for that.
  return 0;
#endif
}

int32_t ColorLuminance(TColor Color) {
  const uint32_t R = Color & 0xFF;
  const uint32_t G = (Color >> 8) & 0xFF;
  const uint32_t B = (Color >> 16) & 0xFF;
  // The weights add up to 256, so white gives exactly 255. Pure red gives 76 and pure green 150,
  // which puts black text on green and white text on red.
  return static_cast<int32_t>((R * 77 + G * 151 + B * 28) / 256);
}

TColor ContrastTextColor(TColor Color) { return ColorLuminance(Color) >= 128 ? clBlack : clWhite; }

TColor HighlightColor(TColor Color) {
  uint32_t R = Color & 0xFF;
  uint32_t G = (Color >> 8) & 0xFF;
  uint32_t B = (Color >> 16) & 0xFF;
  // Light colours are darkened instead, since brightening would soon hit the top: a grey of 200
  // becomes 160.
  if (ColorLuminance(Color) >= 128)
    return Rgb(ScaledChannel(R, 0.8), ScaledChannel(G, 0.8), ScaledChannel(B, 0.8));
  // A dark colour with one strong channel keeps its hue: that channel goes to full and the
  // others get a floor, so that the brightening below shows.
  if (R >= 205) {
    // From 205 on, a factor of 1.25 would pass 255 and be clipped, leaving little visible change.
    // Pure red therefore becomes 255, 45, 45 and ends as 255, 56, 56.
    R = 255;
    G = std::max<uint32_t>(G, 45);
    B = std::max<uint32_t>(B, 45);
  } else if (G >= 205) {
    G = 255;
    R = std::max<uint32_t>(R, 45);
    B = std::max<uint32_t>(B, 45);
  } else if (B >= 205) {
    B = 255;
    R = std::max<uint32_t>(R, 45);
    G = std::max<uint32_t>(G, 45);
  }
  return Rgb(ScaledChannel(R, 1.25), ScaledChannel(G, 1.25), ScaledChannel(B, 1.25));
}

int TMessageRecorder::Show(const TMessageRequest& Request) {
  Messages.push_back(Request);
  // Prepared answers are used up in order, one per message; after that each message gets its
  // default answer.
  if (Answers.empty()) return DefaultAnswer(Request.Buttons);
  const int Answer = Answers.front();
  Answers.pop_front();
  return Answer;
}

void TMessageRecorder::Signal(const std::string& Text, bool Silent) {
  Signals.push_back({Text, Silent});
}

TInputAnswer TMessageRecorder::Input(const TInputRequest& Request) {
  Inputs.push_back(Request);
  // With no prepared answer left, the question counts as cancelled and the proposal comes back.
  if (InputAnswers.empty()) return {false, Request.Value};
  TInputAnswer Answer = std::move(InputAnswers.front());
  InputAnswers.pop_front();
  return Answer;
}

void TMessageRecorder::AddMainFormText(const std::string& Text) {
  // The main form's texts may arrive from worker threads, so this list has its own lock; the other
  // lists are filled without one.
  std::lock_guard Guard(FMainFormLock);
  FMainFormTexts.push_back(Text);
}

std::vector<std::string> TMessageRecorder::MainFormTexts() const {
  std::lock_guard Guard(FMainFormLock);
  // Returns a copy made under the lock, so the caller can go through it while more texts arrive.
  return FMainFormTexts;
}

std::vector<std::string> TMessageRecorder::Texts() const {
  std::vector<std::string> Result;
  Result.reserve(Messages.size());
  for (const auto& M : Messages) Result.push_back(M.Msg);
  return Result;
}

// Installs a fresh recorder as handler and sink and remembers what was there. Members are
// initialised in the order of their declaration, so FRecorder must be declared before FPrevious,
// which installs it.
TMessageRecorder::Scope::Scope()
    : FRecorder(std::make_shared<TMessageRecorder>()), FPrevious(SetMessageHandler(FRecorder)) {
  // Held weakly: a worker that took the sink just before the scope ended drops its text
  // instead of keeping the recorder alive.
  std::weak_ptr<TMessageRecorder> Weak = FRecorder;
  FPreviousSink = SetMainFormTextSink([Weak](const std::string& Text) {
    if (auto Recorder = Weak.lock()) Recorder->AddMainFormText(Text);
  });
}

TMessageRecorder::Scope::~Scope() {
  // Puts back whatever was installed when this scope began, so nested scopes must end in reverse
  // order.
  SetMainFormTextSink(std::move(FPreviousSink));
  SetMessageHandler(FPrevious);
}

}  // namespace telvo
