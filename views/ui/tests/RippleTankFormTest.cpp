// The "3D Billiard" window on a shoebox: its defaults and start, no sources, a refused run, a
// source outside the room, a line source, the restart when every ball is dead, the slower step
// timer on a slow machine, and closing with exactly one AfterRun.
//
// TELVO_SHOTS=<folder> saves a picture of a run in level colours.

#include "views/ui/RippleTankForm.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QWheelEvent>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <chrono>

#include "calc/trace/tests/TraceTestRoom.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/UiTestSupport.h"
#include "room/ViewLists.h"
#include "sources/SourceKinds.h"
#include "views/ui/RippleTankView.h"

namespace telvo {
namespace {

class RippleTankFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::EnsureApplication();
    ViewList = &Views;
    Room.Open(testing::BoxWalls(10, 8, 4));
    RoomData->AirAttenuation.Fill(0.0);
  }
  void TearDown() override { ViewList = nullptr; }

  TRippleTankHooks Hooks(bool Allow = true) {
    return {[this, Allow] {
              ++Prepared;
              return Allow;
            },
            [this] { ++AfterRuns; }};
  }
  // Waits until the window has gone (it frees itself).
  static bool Gone(QPointer<T_FormRippleTank3d>& W) {
    return testing::WaitFor([&] { return W.isNull(); }, 5000);
  }

  testing::TTraceTestRoom Room{"telvo-ripple-form"};
  TViewList Views;
  int Prepared = 0, AfterRuns = 0;
};

// The run buttons are always in sight: below the settings when the window is tall enough for
// both, on top of the scrolling settings when it is not (the window's first size is such).
TEST_F(RippleTankFormTest, TheRunButtonsStayInSight) {
  Room.AddPointSource(1, {5, 4, 2});
  QPointer<T_FormRippleTank3d> W = new T_FormRippleTank3d(Hooks());
  W->show();
  QWidget* Stop = W->findChild<QWidget*>(QStringLiteral("STOPPanel"));
  QWidget* Settings = W->findChild<QWidget*>(QStringLiteral("SettingsScrollBox"));
  ASSERT_NE(Stop, nullptr);
  ASSERT_NE(Settings, nullptr);
  const auto InSight = [&W](const char* Name) {
    auto* B = W->findChild<QPushButton*>(QString::fromUtf8(Name));
    return B != nullptr && B->isVisible() && W->rect().contains(QRect(B->mapTo(W.data(), QPoint()), B->size()));
  };
  for (const int Height : {560, 1400, 400}) {
    SCOPED_TRACE(Height);
    W->resize(W->width(), Height);
    QApplication::processEvents();
    for (const char* Name : {"Button5", "Button2", "Button3", "Button4", "PleaseStopBitBtn"}) EXPECT_TRUE(InSight(Name)) << Name;
    const bool Short = Height < 1000;
    EXPECT_EQ(Stop->y() < Settings->y(), Short);
    // The settings end inside the window (scrolling when short).
    EXPECT_LE(Settings->mapTo(W.data(), QPoint(0, Settings->height())).y(), W->height());
    if (Height == 560) testing::SaveShot(W.data(), "ripple-tank-first-size.png");
  }
  W->close();
  EXPECT_TRUE(Gone(W));
}

// A wheel turned over the settings column scrolls it: a spin box or drop-down the pointer passes
// over keeps its value (a change would restart the balls); the one being edited takes the wheel.
TEST_F(RippleTankFormTest, TheWheelChangesOnlyTheSettingBeingEdited) {
  Room.AddPointSource(1, {5, 4, 2});
  QPointer<T_FormRippleTank3d> W = new T_FormRippleTank3d(Hooks());
  W->show();
  QApplication::processEvents();
  const auto Wheel = [](QWidget* Target, int Delta) {
    const QPointF At(Target->width() / 2.0, Target->height() / 2.0);
    QWheelEvent E(At, Target->mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(Target, &E);
  };
  QSpinBox* Order = W->findChild<QSpinBox*>(QStringLiteral("MaxReflOrderAdvSpinEdit"));
  QComboBox* Source = W->findChild<QComboBox*>(QStringLiteral("SourceComboBox"));
  QDoubleSpinBox* Decay = W->findChild<QDoubleSpinBox*>(QStringLiteral("DampingIndBAdvSpinEdit"));
  ASSERT_NE(Order, nullptr);
  ASSERT_NE(Source, nullptr);
  ASSERT_NE(Decay, nullptr);
  W->setFocus();
  Wheel(Order, -120);
  Wheel(Decay, 120);
  Wheel(Source, -120);
  EXPECT_EQ(Order->value(), 100000);
  EXPECT_DOUBLE_EQ(Decay->value(), 60.0);
  EXPECT_EQ(Source->currentIndex(), 0);
  EXPECT_FALSE(Order->hasFocus()) << "the wheel gives no focus";

  QTest::mouseClick(Order->findChild<QLineEdit*>(), Qt::LeftButton);
  ASSERT_TRUE(Order->hasFocus());
  Wheel(Order, -120);
  EXPECT_EQ(Order->value(), 99999);
  W->close();
  EXPECT_TRUE(Gone(W));
}

TEST_F(RippleTankFormTest, OpensWithItsDefaultsRunsAndClosesWithOneAfterRun) {
  Room.AddPointSource(1, {5, 4, 2});
  QPointer<T_FormRippleTank3d> W = new T_FormRippleTank3d(Hooks());
  W->show();
  EXPECT_EQ(Prepared, 1);
  EXPECT_EQ(W->windowTitle().toStdString(), "3D Billiard");
  EXPECT_EQ(W->NBallsAdvSpinEdit->value(), 5000);
  EXPECT_DOUBLE_EQ(W->DeltaWaveDistanceAdvSpinEdit->value(), 0.1);
  EXPECT_EQ(W->MaxReflOrderAdvSpinEdit->value(), 100000);
  EXPECT_DOUBLE_EQ(W->DampingIndBAdvSpinEdit->value(), 60);
  EXPECT_EQ(W->RayOrientationRadioGroup->checkedId(), 2);
  EXPECT_FALSE(W->ReflectorsOnlyCheckBox->isEnabled());
  EXPECT_FALSE(W->SphericalDecayCheckbox->isEnabled());
  EXPECT_TRUE(W->Timer1->isActive());
  EXPECT_EQ(W->Timer1->interval(), 40);
  ASSERT_EQ(W->View()->Tank.WaveFront.size(), 5000u);
  EXPECT_FLOAT_EQ(W->View()->Tank.DotRadius, 4 / std::log10(5000.0f) * 2);
  EXPECT_TRUE(testing::WaitFor([&] { return W->View()->Tank.NStepsDone >= 3; }, 5000));

  // A picture in level colours after 6 m.
  W->ShowAbsorptionCheckbox->click();
  EXPECT_TRUE(W->SphericalDecayCheckbox->isEnabled());
  W->SphericalDecayCheckbox->click();
  W->Stop();
  for (int n = 0; n < 60; ++n) W->SingleStep();
  EXPECT_EQ(W->View()->Tank.NStepsDone, 60);
  testing::SaveShot(W, "ripple-tank-levels.png");

  W->Run();
  W->close();
  EXPECT_FALSE(W.isNull()) << "the first request only stops the steps";
  EXPECT_FALSE(W->Timer1->isActive());
  EXPECT_EQ(AfterRuns, 0);
  ASSERT_TRUE(Gone(W));
  EXPECT_EQ(AfterRuns, 1);
}

TEST_F(RippleTankFormTest, WithoutSourcesOrARunTheWindowCloses) {
  QPointer<T_FormRippleTank3d> W = new T_FormRippleTank3d(Hooks());
  ASSERT_EQ(Room.Messages->Texts().size(), 1u);
  EXPECT_EQ(Room.Messages->Texts()[0], "No sources defined, can't play 3D Billiard!");
  ASSERT_TRUE(Gone(W));
  EXPECT_EQ(AfterRuns, 1);

  Room.AddPointSource(1, {5, 4, 2});
  W = new T_FormRippleTank3d(Hooks(false));
  ASSERT_TRUE(Gone(W));
  EXPECT_EQ(Prepared, 2);
  EXPECT_EQ(AfterRuns, 1) << "no AfterRun when the run was refused";
}

TEST_F(RippleTankFormTest, ASourceOutsideTheRoomDrawsTheBallsButDoesNotRun) {
  Room.AddPointSource(1, {15, 4, 2});
  T_FormRippleTank3d W(Hooks());
  ASSERT_EQ(Room.Messages->Texts().size(), 1u);
  EXPECT_EQ(Room.Messages->Texts()[0], "Source: 1 is located outside the room - correct source position!");
  EXPECT_EQ(W.View()->Tank.WaveFront.size(), 5000u);
  EXPECT_FALSE(W.Timer1->isActive());
}

TEST_F(RippleTankFormTest, ALineSourceRadiatesIn3DAndADeadLaunchRestarts) {
  Room.AddPointSource(1, {5, 4, 2});
  auto Line = TNumberedItemObj::createNew<TLineSourceObj>(2);
  Line->AbsPosition = TPt3D(5, 4, 2);
  Line->Length = 1;
  Room.Sources->AddNumberedItem("", std::move(Line));
  T_FormRippleTank3d W(Hooks());
  W.SourceComboBox->setCurrentIndex(1);
  W.SourceComboBoxChange();
  EXPECT_EQ(W.RayOrientationRadioGroup->checkedId(), 3);
  EXPECT_EQ(W.View()->Tank.SourceType, TSourceTypes::Line);

  // Every ball dies in the first step; the tick restarts with the same settings.
  W.SourceComboBox->setCurrentIndex(0);
  W.RayOrientationRadioGroup->button(2)->setChecked(true);
  W.MaxReflOrderAdvSpinEdit->setValue(0);
  W.DeltaWaveDistanceAdvSpinEdit->setValue(100);
  W.NBallsAdvSpinEdit->setValue(40);
  W.SourceComboBoxChange();
  W.Timer1Timer();
  EXPECT_FALSE(W.Quit);
  EXPECT_TRUE(W.Timer1->isActive());
  EXPECT_EQ(W.View()->Tank.NStepsDone, 0);
  EXPECT_EQ(W.View()->Tank.LostRaysThisSource, 0);
  EXPECT_EQ(W.View()->Tank.WaveFront.size(), 40u);
  EXPECT_EQ(W.View()->Tank.MaxReflOrder, 0);
}

TEST_F(RippleTankFormTest, TheStepIntervalFollowsTheTimeOfTicks20To21) {
  Room.AddPointSource(1, {5, 4, 2});
  struct Case {
    int Ms, Interval;
  };
  for (const Case C : {Case{600, 500}, Case{300, 200}, Case{20, 40}}) {
    SCOPED_TRACE(C.Ms);
    T_FormRippleTank3d W(Hooks());
    W.NBallsAdvSpinEdit->setValue(10);
    W.SourceComboBoxChange();
    auto Clock = std::chrono::steady_clock::time_point{};
    W.Now = [&Clock] { return Clock; };
    W.Timer1->setInterval(200);  // the middle range keeps what it has
    for (int n = 1; n <= 25; ++n) {
      if (n == 21) Clock += std::chrono::milliseconds(C.Ms);
      W.Timer1Timer();
    }
    EXPECT_EQ(W.Timer1->interval(), C.Interval);
  }
}

}  // namespace
}  // namespace telvo
