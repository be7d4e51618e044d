/*
 * Plays small generated wave files in the player window and checks what the user would see: title,
 * gain text, window width, volume, status line and messages. The fixture supplies a recorder for
 * message dialogs, a temporary folder and windows that play through a loopback device; one test
 * uses a device factory that returns nothing. Two tests go through the set-up's play command
 * instead, so they install its window hooks and clear them again at the end. Each window deletes
 * itself after closing, and each test delivers that deferred deletion itself before it ends.
 */
#include "audio/ui/PlayWin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "audio/WaveObject.h"
#include "core/MessageDlg.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/UiTestSupport.h"
#include "platform/AudioDevices.h"
#include "platform/LoopbackAudio.h"
#include "setup/ExternalPrograms.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

// Writes 16-bit mono at 8 kHz, so 8000 samples last one second. An ASSERT that fails in here
// leaves only this helper; the calling test goes on with whatever was written.
void WriteMono(const std::string& Path, const std::vector<float>& Samples, float Factor) {
  TWAveObject W(Path, TWAveObject::fmCreate);
  ASSERT_TRUE(W.WriteHeader(8000, 1, static_cast<int64_t>(Samples.size()), wav16bitPCM, Factor,
                            false, 0));
  // One value per channel; only the first is set, as the file is mono.
  TOneSamplePerchannel F{};
  for (float V : Samples) {
    F[0] = V;
    ASSERT_TRUE(W.WriteSample(F));
  }
}

class PlayWinTest : public ::testing::Test {
 protected:
  // Widgets cannot be constructed before a QApplication exists, so it is made once ahead of all
  // tests here.
  static void SetUpTestSuite() { testing::EnsureApplication(); }

  // A window on a real-time loopback device (a wire, no noise).
  QPointer<TFormPlayWin> NewWindow() {
    // The window has no parent and QPointer does not own it: a test that leaves without
    // CloseAndDelete leaves the window alive.
    return new TFormPlayWin(
        [] { return std::make_unique<platform::TLoopbackAudioDevice>(platform::TLoopbackRoom{}, true); });
  }
  static void CloseAndDelete(QPointer<TFormPlayWin>& W) {
    W->close();
    // A deferred delete is normally carried out when control returns to the event loop, which a
    // test body never does, so it is sent by hand. The QPointer then turns null, which proves that
    // closing destroyed the window.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(W.isNull());
  }

  TMessageRecorder::Scope Rec;
  testing::TTempFolder Dir{"telvo-playwin"};
};

// A file written with the factor 0.5 shows 6.02 dB and raises the volume by 602 units, at most
// to full level, where the window says that only normalisation to 0 dB is applied.
TEST_F(PlayWinTest, DenormalizesAHalvedFile) {
  WriteMono(Dir / "half.wav", std::vector<float>(8000, 0.25f), 0.5f);
  auto W = NewWindow();
  EXPECT_FALSE(W->isVisible());
  W->show();
  W->PlayWave(Dir / "half.wav", "Binaural - Convolution 1");
  EXPECT_EQ(W->windowTitle(), "Binaural - Convolution 1");
  // 20 * log10(1 / 0.5) = 6.02.
  EXPECT_EQ(W->DenormalizeButton->text(), "6.02");
  EXPECT_EQ(W->width(), 973);
  // Loading has already put the volume at its upper limit, so the slider must be lowered before a
  // click on the button can show a rise.
  EXPECT_EQ(W->SoundLevel->value(), PlayerFullVolume);
  EXPECT_FALSE(W->WarningLabel->isHidden());
  EXPECT_TRUE(W->Player().Playing());
  // The track bar counts milliseconds: 8000 samples at 8 kHz are 1000 ms.
  EXPECT_EQ(W->TrackBar->maximum(), 1000);

  W->SoundLevel->setValue(9000);
  QTest::mouseClick(W->DenormalizeButton, Qt::LeftButton);
  // 9000 + 602 = 9602 still fits, so the warning goes. The second click would give 10204 and is
  // held at full volume, which brings the warning back.
  EXPECT_EQ(W->Player().Volume(), 9602);
  EXPECT_TRUE(W->WarningLabel->isHidden());
  QTest::mouseClick(W->DenormalizeButton, Qt::LeftButton);
  EXPECT_EQ(W->Player().Volume(), PlayerFullVolume);
  EXPECT_FALSE(W->WarningLabel->isHidden());

  QTest::qWait(250);
  // The hundredths depend on timing, so only the fixed start and end of the text are compared.
  EXPECT_TRUE(W->StatusBar->currentMessage().startsWith("Position: 0:00'"));
  EXPECT_TRUE(W->StatusBar->currentMessage().endsWith(" Duration: 0:01'00"));
  EXPECT_TRUE(Rec->Messages.empty());
  testing::SaveShot(&*W, "player.png");
  CloseAndDelete(W);
}

TEST_F(PlayWinTest, SilentPointResponseAndMissingFileSayWhy) {
  // A factor of 0 has no finite gain in dB; the window is expected to show 0.00 and its narrow
  // form.
  WriteMono(Dir / "silent.wav", {0.0f}, 0);
  auto W = NewWindow();
  W->PlayWave(Dir / "silent.wav", "Point response");
  EXPECT_EQ(W->DenormalizeButton->text(), "0.00");
  EXPECT_EQ(W->width(), 477);
  ASSERT_EQ(Rec->Messages.size(), 1u);
  EXPECT_NE(Rec->Texts()[0].find("silently"), std::string::npos);
  EXPECT_EQ(Rec->Messages[0].DlgType, TMsgDlgType::mtInformation);

  // Loaded into the same window. The recorder keeps the earlier message, hence the count of two.
  W->PlayWave(Dir / "missing.wav", "Nothing");
  ASSERT_EQ(Rec->Messages.size(), 2u);
  EXPECT_EQ(Rec->Messages[1].DlgType, TMsgDlgType::mtError);
  EXPECT_EQ(W->width(), 477);
  EXPECT_FALSE(W->Player().Playing());
  CloseAndDelete(W);
}

// No sound device: the file's length still shows, the message names the file, and the window
// lands with its title bar on the screen. The file's folder opens in the file manager.
TEST_F(PlayWinTest, WithoutADeviceTheLengthShowsAndTheWindowStaysOnScreen) {
  WriteMono(Dir / "short.wav", std::vector<float>(8960, 0.1f), 1);  // 1.12 s at 8 kHz
  // A factory that returns a null pointer stands for a machine without sound output.
  QPointer<TFormPlayWin> W = new TFormPlayWin([] { return std::unique_ptr<platform::TAudioDevice>(); });
  W->PlayWave(Dir / "short.wav", "Short");
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_NE(Rec->Texts()[0].find("No sound output device"), std::string::npos);
  EXPECT_NE(Rec->Texts()[0].find("short.wav"), std::string::npos);
  EXPECT_EQ(W->TrackBar->maximum(), 1120);
  EXPECT_FALSE(W->Player().Playing());
  // Each button that plays says it again.
  W->show();
  // The click goes to the tool button that carries the action, not to the action itself, so the
  // test also fails if an action has no button. Messages are cleared each round so that exactly
  // one must come from that click.
  for (QAction* A : {W->PlayAction, W->BackAction, W->ForwardAction}) {
    Rec->Messages.clear();
    QToolButton* B = nullptr;
    for (QToolButton* T : W->findChildren<QToolButton*>())
      if (T->defaultAction() == A) B = T;
    ASSERT_NE(B, nullptr) << A->text().toStdString();
    QTest::mouseClick(B, Qt::LeftButton);
    ASSERT_EQ(Rec->Texts().size(), 1u) << A->text().toStdString();
    EXPECT_NE(Rec->Texts()[0].find(platform::NoSoundOutputDevice), std::string::npos)
        << Rec->Texts()[0];
    EXPECT_FALSE(W->Player().Playing());
  }
  W->hide();
  // Runs the event loop for a while so that the status line can settle before it is compared; 1120
  // ms reads as 0:01'12.
  QTest::qWait(150);
  EXPECT_EQ(W->StatusBar->currentMessage(), "Position: 0:00'00 Duration: 0:01'12");

  // Plain centring would push the title bar off the screen: on an area 1080 high, (1080 - 3000) /
  // 2 = -960. Top and left must stay inside the area instead.
  W->resize(4000, 3000);  // larger than any screen
  W->PlaceOnScreen();
  W->show();
  const QRect Area = W->screen()->availableGeometry();
  EXPECT_GE(W->frameGeometry().top(), Area.top());
  EXPECT_GE(W->frameGeometry().left(), Area.left());

  EXPECT_EQ(W->OpenExplorerAction->text(), "Show wave file in file manager");
  ASSERT_TRUE(W->OpenExplorerAction->isEnabled());
  std::string Shown;
  // Replaces the desktop call, so the test records the folder and opens no file manager.
  W->ShowFolder = [&](const std::string& Folder) { Shown = Folder; };
  W->OpenExplorerAction->trigger();
  EXPECT_EQ(Shown, Dir.Path());
  CloseAndDelete(W);
}

TEST_F(PlayWinTest, CopyAsksBeforeOverwriting) {
  WriteMono(Dir / "a.wav", {0.5f}, 1);
  testing::WriteTextFile(Dir / "b.wav", "old");
  auto W = NewWindow();
  W->PlayWave(Dir / "a.wav", "A");
  std::string Proposed;
  W->ChooseSaveFile = [&](const std::string& P) {
    Proposed = P;
    return Dir / "b.wav";
  };
  // The scripted reply to the overwrite question. After No the old content must be intact; after
  // Yes the copy must match byte for byte.
  Rec->Answers = {mrNo};
  W->SaveFileToAction1->trigger();
  EXPECT_TRUE(Proposed.ends_with("/a.wav"));
  ASSERT_EQ(Rec->Texts().size(), 1u);
  EXPECT_EQ(Rec->Texts()[0], "Destination file: " + (Dir / "b.wav") + " already exists - overwrite it?");
  EXPECT_EQ(testing::ReadTextFile(Dir / "b.wav"), "old");
  Rec->Answers = {mrYes};
  W->SaveFileToAction1->trigger();
  EXPECT_EQ(testing::ReadBinaryFile(Dir / "b.wav"), testing::ReadBinaryFile(Dir / "a.wav"));
  CloseAndDelete(W);
}

// The set-up's "play" command opens the player window; stopping players closes it.
TEST_F(PlayWinTest, PlayCommandOpensTheWindow) {
  InstallPlayerWindow();
  PlayWaveInPlayerWindow(Dir / "missing.wav", "Job 1", "Receiver 2");
  TFormPlayWin* Found = nullptr;
  // The play command returns no window, so it is looked up among the visible top-level widgets.
  for (QWidget* Top : QApplication::topLevelWidgets())
    if (auto* P = qobject_cast<TFormPlayWin*>(Top); P && P->isVisible()) Found = P;
  ASSERT_NE(Found, nullptr);
  EXPECT_EQ(Found->windowTitle(), "Job 1 - Receiver 2");
  EXPECT_EQ(Rec->Messages.size(), 1u);  // the missing file
  // Taken before the player is stopped, since the plain pointer dangles once the window is
  // deleted.
  QPointer<TFormPlayWin> Open(Found);
  StopExternalPlayer();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(Open.isNull());
  // The hooks are global; left installed, they would let later tests open real windows.
  SetPlayerWindowHooks({});
}

// The shown window takes the width the file's gain asks for, the narrowest one too, and every
// control lies inside it.
TEST_F(PlayWinTest, TheShownWindowTakesTheWidthOfTheGain) {
  InstallPlayerWindow();
  struct TCase {
    const char* Name;
    float Factor;
    int Width;
  };
  for (const TCase C : {TCase{"plain.wav", 1.0f, 477}, TCase{"half.wav", 0.5f, 973},
                        TCase{"double.wav", 2.0f, 778}}) {
    SCOPED_TRACE(C.Name);
    WriteMono(Dir / C.Name, std::vector<float>(800, 0.25f), C.Factor);
    PlayWaveInPlayerWindow(Dir / C.Name, "Impulse", "");
    TFormPlayWin* Found = nullptr;
    for (QWidget* Top : QApplication::topLevelWidgets())
      if (auto* P = qobject_cast<TFormPlayWin*>(Top); P && P->isVisible()) Found = P;
    ASSERT_NE(Found, nullptr);
    // Lets pending resize and layout events run, so that the widths measured are the final ones.
    QApplication::processEvents();
    EXPECT_EQ(Found->width(), C.Width);
    for (QWidget* Child : Found->findChildren<QWidget*>()) {
      if (!Child->isVisible()) continue;
      // Maps the child's right edge into window coordinates, because a nested child's own x is
      // relative to its direct parent.
      EXPECT_LE(Child->mapTo(Found, QPoint(Child->width(), 0)).x(), Found->width())
          << Child->metaObject()->className();
    }
    testing::SaveShot(Found, (std::string("player-") + C.Name + ".png").c_str());
    QPointer<TFormPlayWin> Open(Found);
    StopExternalPlayer();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Open.isNull());
  }
  SetPlayerWindowHooks({});
}

}  // namespace
}  // namespace telvo
