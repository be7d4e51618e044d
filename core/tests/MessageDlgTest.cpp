/*
 * Checks what the message functions send out and what they hand back. A TMessageRecorder::Scope
 * catches the questions, signals and main-form texts, feeds scripted replies from Answers and
 * InputAnswers, and keeps the requests so that a test can compare them afterwards. Handler and
 * text sink are installed through free functions and outlast a test, so a test that swaps one
 * keeps the previous one and puts it back. The colour, processor and memory tests call their
 * functions directly and need no recorder.
 */
#include "core/MessageDlg.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/tests/CoreTestSupport.h"

namespace telvo {
namespace {

using testing::SilentBeepGuard;

// Red lands in the lowest byte and blue in the third: Rgb(10, 215, 10) is 0x0AD70A. Arguments must
// lie in 0 to 255, since nothing masks them and a larger one would spill into the next channel.
TColor Rgb(uint32_t R, uint32_t G, uint32_t B) { return R | (G << 8) | (B << 16); }

TEST(MessageDlgColours, LuminanceContrastAndHighlight) {
  struct Case {
    TColor Color;
    int32_t Luminance;
    TColor Contrast;
    TColor Highlight;
  };
  // Black text takes over from white at luminance 128. Light colours are scaled by 0.8, so 255
  // gives 204; dark ones by 1.25 with 255 as the ceiling, so 127 gives 158.75 and then 159, and
  // 220 gives 275 and then 255. In the rows with a channel of 210 or 220, the channels of 10 come
  // out at 56, where the factor alone would give 12.
  const Case Cases[] = {
      {Rgb(255, 255, 255), 255, clBlack, Rgb(204, 204, 204)},
      {Rgb(0, 0, 0), 0, clWhite, Rgb(0, 0, 0)},
      {Rgb(220, 10, 10), 73, clWhite, Rgb(255, 56, 56)},
      {Rgb(10, 215, 10), 130, clBlack, Rgb(8, 172, 8)},      // light: darker by 0.8
      {Rgb(10, 210, 10), 127, clWhite, Rgb(56, 255, 56)},    // 127.97 is still dark
      {Rgb(10, 100, 210), 84, clWhite, Rgb(56, 125, 255)},   // strong blue gets the floors
      {Rgb(10, 50, 2), 32, clWhite, Rgb(12, 62, 2)},         // 12.5, 62.5, 2.5: halves to even
      {Rgb(128, 128, 128), 128, clBlack, Rgb(102, 102, 102)},  // mid-grey counts as light
      {Rgb(127, 127, 127), 127, clWhite, Rgb(159, 159, 159)},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Color);
    EXPECT_EQ(ColorLuminance(C.Color), C.Luminance);
    EXPECT_EQ(ContrastTextColor(C.Color), C.Contrast);
    EXPECT_EQ(HighlightColor(C.Color), C.Highlight);
  }
  // The byte above blue (the "no colour" marker uses it) does not take part.
  EXPECT_EQ(ColorLuminance(0x1FFFFFFF), 255);
  EXPECT_EQ(HighlightColor(0x1FFFFFFF), Rgb(204, 204, 204));
}

TEST(MessageDlgRecorder, ScriptedAndDefaultAnswers) {
  TMessageRecorder::Scope Rec;
  Rec->Answers = {mrNo};
  EXPECT_EQ(ShowMessageDlg("Save changes ?", TMsgDlgType::mtConfirmation, mbYesNoCancel), mrNo);
  // Queue empty: the default answer of each button set.
  EXPECT_EQ(ShowMessageDlg("a", TMsgDlgType::mtConfirmation, mbYesNoCancel), mrYes);
  EXPECT_EQ(ShowMessageDlg("b", TMsgDlgType::mtError, mbOK | mbCancel), mrOk);
  // Cancel is preferred to No when neither Yes nor OK is offered. A set with none of these, such
  // as mbAbort alone, yields mrNone.
  EXPECT_EQ(ShowMessageDlg("c", TMsgDlgType::mtWarning, mbNo | mbCancel), mrCancel);
  EXPECT_EQ(ShowMessageDlgPos("d", TMsgDlgType::mtInformation, mbAbort, 10, 20), mrNone);
  EXPECT_EQ(Rec->Texts(), (std::vector<std::string>{"Save changes ?", "a", "b", "c", "d"}));

  // Pos refers into the recorder's own list, so it is checked before the next question adds an
  // entry.
  const TMessageRequest& Pos = Rec->Messages.back();
  EXPECT_TRUE(Pos.HasPosition);
  EXPECT_EQ(Pos.X, 10);
  EXPECT_EQ(Pos.Y, 20);
  EXPECT_FALSE(Pos.CustomButtons);

  Rec->Answers = {mrNo};
  EXPECT_EQ(MessageDlgCustomButtons("Open ?", TMsgDlgType::mtConfirmation, mbYesNoCancel, "Drop",
                                    {"Wave files", "Room"}),
            mrNo);
  const TMessageRequest& Custom = Rec->Messages.back();
  EXPECT_TRUE(Custom.CustomButtons);
  EXPECT_EQ(Custom.Caption, "Drop");
  EXPECT_EQ(Custom.ButtonTexts, (std::vector<std::string>{"Wave files", "Room"}));
}

// Questions go to the handler; the text of the field comes back whichever button closed the
// question, a number only when confirmed and well-formed.
TEST(MessageDlgInput, ScriptedAnswersAndNobodyToAsk) {
  {
    TMessageRecorder::Scope Rec;
    Rec->InputAnswers = {{true, "new"}, {false, "typed, then cancelled"}};
    std::string Text = "proposal";
    EXPECT_TRUE(InputQuery("Title", "Name:", Text, 40));
    EXPECT_EQ(Text, "new");
    EXPECT_FALSE(InputQuery("Title", "Name:", Text, 40));
    EXPECT_EQ(Text, "typed, then cancelled");
    EXPECT_FALSE(InputQuery("Title", "Name:", Text, 40));  // queue empty: cancelled
    EXPECT_EQ(Text, "typed, then cancelled");
    ASSERT_EQ(Rec->Inputs.size(), 3u);
    EXPECT_EQ(Rec->Inputs[0].Caption, "Title");
    EXPECT_EQ(Rec->Inputs[0].Prompt, "Name:");
    EXPECT_EQ(Rec->Inputs[0].Value, "proposal");
    EXPECT_EQ(Rec->Inputs[0].MaxLength, 40);
    EXPECT_FALSE(Rec->Inputs[0].Integer);

    // Surrounding blanks are accepted, and the limits are those of int32_t: 2147483647 passes,
    // 2147483648 is one too many. After a refusal N must still hold its 5, even for the
    // well-formed "9", because that question was cancelled.
    const struct {
      TInputAnswer Answer;
      bool Ok;
      int32_t Value;
    } Cases[] = {
        {{true, " -17 "}, true, -17},         {{true, "2147483647"}, true, 2147483647},
        {{true, "-2147483648"}, true, INT32_MIN}, {{true, "2147483648"}, false, 5},
        {{true, "12a"}, false, 5},            {{true, ""}, false, 5},
        {{true, "-"}, false, 5},              {{false, "9"}, false, 5},
    };
    for (const auto& C : Cases) {
      SCOPED_TRACE(C.Answer.Value);
      Rec->InputAnswers = {C.Answer};
      int32_t N = 5;
      EXPECT_EQ(InputQueryInt("Number", "", N), C.Ok);
      EXPECT_EQ(N, C.Value);
      EXPECT_TRUE(Rec->Inputs.back().Integer);
      EXPECT_EQ(Rec->Inputs.back().Value, "5");
    }
  }
  // Without a handler nobody can answer: cancelled, the proposal kept.
  auto Previous = SetMessageHandler(nullptr);
  std::string Text = "kept";
  EXPECT_FALSE(InputQuery("Title", "", Text, 0));
  EXPECT_EQ(Text, "kept");
  int32_t N = 3;
  EXPECT_FALSE(InputQueryInt("Number", "", N));
  EXPECT_EQ(N, 3);
  // The checks above are EXPECT, not ASSERT, so a failure does not return early and this restore
  // is still reached. Without it, later tests in the process would run with no handler.
  SetMessageHandler(Previous);
}

// The innermost scope takes everything while it lives. Its end must bring the outer one back, and
// that one must not have seen "inner", hence the exact lists.
TEST(MessageDlgRecorder, ScopesNestAndRestore) {
  TMessageRecorder::Scope Outer;
  {
    TMessageRecorder::Scope Inner;
    ShowMessageDlg("inner", TMsgDlgType::mtInformation, mbOK);
    SendTextToMainForm("inner text");
    EXPECT_EQ(Inner->Texts().size(), 1u);
    EXPECT_EQ(Inner->MainFormTexts(), std::vector<std::string>{"inner text"});
  }
  ShowMessageDlg("outer", TMsgDlgType::mtInformation, mbOK);
  SendTextToMainForm("outer text");
  EXPECT_EQ(Outer->Texts(), std::vector<std::string>{"outer"});
  EXPECT_EQ(Outer->MainFormTexts(), std::vector<std::string>{"outer text"});
}

TEST(MessageDlgSilentBeep, RoutesSignalsAndMarksMessages) {
  TMessageRecorder::Scope Rec;
  {
    // The guard sets the mode for its block only; each recorded signal and message carries the
    // mode that held when it was sent.
    SilentBeepGuard Silent(true);
    SignalBeep("Zoom limit");
    ShowMessageDlg("Error !", TMsgDlgType::mtError, mbOK);
  }
  {
    SilentBeepGuard Loud(false);
    SignalBeep("Move limit");
    ShowMessageDlg("Error again", TMsgDlgType::mtError, mbOK);
  }
  ASSERT_EQ(Rec->Signals.size(), 2u);
  EXPECT_EQ(Rec->Signals[0].Text, "Zoom limit");
  EXPECT_TRUE(Rec->Signals[0].Silent);
  EXPECT_EQ(Rec->Signals[1].Text, "Move limit");
  EXPECT_FALSE(Rec->Signals[1].Silent);
  ASSERT_EQ(Rec->Messages.size(), 2u);
  EXPECT_TRUE(Rec->Messages[0].SilentBeep);
  EXPECT_FALSE(Rec->Messages[1].SilentBeep);
}

TEST(MessageDlgMainForm, SinkReceivesTextsFromWorkerThreads) {
  TMessageRecorder::Scope Rec;
  constexpr int Threads = 4;
  constexpr int PerThread = 200;
  {
    // A jthread joins in its destructor, so leaving this block waits for all the workers before
    // the texts are read.
    std::vector<std::jthread> Workers;
    for (int T = 0; T < Threads; ++T)
      Workers.emplace_back([T] {
        for (int I = 0; I < PerThread; ++I)
          SendTextToMainForm("worker " + std::to_string(T) + " line " + std::to_string(I));
      });
  }
  const auto Texts = Rec->MainFormTexts();
  ASSERT_EQ(Texts.size(), static_cast<size_t>(Threads * PerThread));
  // Each worker's lines arrive in its own order.
  for (int T = 0; T < Threads; ++T) {
    const std::string Prefix = "worker " + std::to_string(T) + " line ";
    // Counts the lines found for one worker and so gives the number expected next. Lines of other
    // workers may stand in between, but a lost, doubled or swapped line of this one breaks the
    // comparison.
    int Next = 0;
    for (const auto& Line : Texts)
      if (Line.rfind(Prefix, 0) == 0) {
        EXPECT_EQ(Line, Prefix + std::to_string(Next++));
      }
    EXPECT_EQ(Next, PerThread);
  }
}

TEST(MessageDlgMainForm, InstalledSinkAndItsRemoval) {
  std::vector<std::string> Got;
  // The sink holds a reference to Got, so it has to be taken out again before Got goes out of
  // scope.
  auto Previous = SetMainFormTextSink([&Got](const std::string& Text) { Got.push_back(Text); });
  SendTextToMainForm("Error reading \"x.Par\" line 3");
  auto Mine = SetMainFormTextSink(std::move(Previous));
  ASSERT_TRUE(Mine);
  SendTextToMainForm("goes elsewhere");
  EXPECT_EQ(Got, std::vector<std::string>{"Error reading \"x.Par\" line 3"});
}

TEST(MessageDlgSystem, Processors) {
  const int32_t N = GetNumberOfProcessors();
  EXPECT_GE(N, 1);
  EXPECT_EQ(GetNumberOfProcessors(), N);
}

TEST(MessageDlgSystem, AllocatedMemoryFollowsAllocations) {
  const uint64_t Before = GetAllocatedMemory();
  // Zero means that there is no figure to compare, so the test is skipped rather than failed.
  if (Before == 0) GTEST_SKIP() << "the allocator does not report its use";
  constexpr size_t Size = 8u << 20;
  auto Block = std::make_unique<char[]>(Size);
  Block[Size - 1] = 1;
  EXPECT_GE(GetAllocatedMemory(), Before + Size);
  Block.reset();
  // Only a drop below the earlier sum is asked for, not a return to Before, as other allocations
  // may have shifted the total a little.
  EXPECT_LT(GetAllocatedMemory(), Before + Size);
}

}  // namespace
}  // namespace telvo
