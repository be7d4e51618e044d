// The ray investigation window on the example shoebox: the start with its lowered first ray, a
// start with no source chosen, stepping to the end of the source, a free run in timer batches to
// the last ray, and closing during a free run. Every path hands the granted run back.

#include "views/ui/ItraceForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>

#include <filesystem>
#include <string>

#include "assignment/RoomAssigner.h"
#include "core/MessageDlg.h"
#include "core/ui/tests/SaveShot.h"
#include "core/ui/tests/UiTestSupport.h"
#include "views/ui/tests/ShoeboxRunTest.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "testsupport/TestSupport.h"
#include "sources/SourceLists.h"
#include "sources/Sourcedf.h"
#include "views/RayInvestigation.h"
#include "views/ui/Trace3D.h"

namespace telvo {
namespace {


class ItraceFormTest : public testing::TShoeboxRunTest {
};

TEST_F(ItraceFormTest, StartSteppingToTheEndAndAStartWithoutSource) {
  TMessageRecorder::Scope Messages;
  TItraceForm W(Hooks());
  W.resize(900, 600);
  W.show();
  ASSERT_TRUE(W.HasSources());

  // No source chosen: the message, and the granted run is handed back.
  W.SourceComboBox->setCurrentIndex(-1);
  W.OkButton->click();
  EXPECT_FALSE(W.Tracing());
  ASSERT_EQ(Messages->Texts().size(), 1u);
  EXPECT_EQ(Messages->Texts()[0],
            "You will need to select a source - in the investigate parameters box!");
  EXPECT_EQ(Granted, 1);
  EXPECT_EQ(Open(), 0);

  // "Start at ray " above the ray count is lowered to it: one ray to show.
  W.SourceComboBox->setCurrentIndex(0);
  W.NumberOfRaysSpin->setValue(50);
  W.StartRaySpin->setValue(80);
  W.OkButton->click();
  ASSERT_TRUE(W.Tracing());
  EXPECT_EQ(W.StartRaySpin->value(), 50);
  EXPECT_TRUE(W.RunPanel->isVisible());
  EXPECT_FALSE(W.ParametersPanel->isVisible());
  W.SingleForwardButton->click();
  EXPECT_EQ(W.RayNumEdit->text(), QStringLiteral("50"));
  EXPECT_EQ(W.ReflNumEdit->text(), QStringLiteral("1"));
  W.SingleBackButton->click();  // ignored at reflection 1
  EXPECT_EQ(W.ReflNumEdit->text(), QStringLiteral("1"));
  // Forward to the ray's end, then the next start finds no ray: the trace ends.
  for (int i = 0; i < 100000 && W.Tracing(); ++i) W.SingleForwardButton->click();
  EXPECT_FALSE(W.Tracing());
  EXPECT_TRUE(W.ParametersPanel->isVisible());
  EXPECT_EQ(Open(), 0);

  // Abort while waiting.
  W.OkButton->click();
  ASSERT_TRUE(W.Tracing());
  W.AbortButton->click();
  EXPECT_FALSE(W.Tracing());
  EXPECT_EQ(Open(), 0);
  EXPECT_EQ(Granted, 3);
}

// The parameter panel at the window's size shows every caption whole: the three numbers' captions
// and the scattering choices, all in view without scrolling.
TEST_F(ItraceFormTest, ParameterCaptionsShowWhole) {
  TItraceForm W(Hooks());
  W.resize(617, 564);
  W.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
  testing::SaveShot(&W, "itrace-parameters.png");
  auto* Scroll = W.ParametersPanel->findChild<QScrollArea*>();
  ASSERT_NE(Scroll, nullptr);
  const auto Whole = [&W, Scroll](QWidget* Control) {
    SCOPED_TRACE(Control->objectName().toStdString());
    EXPECT_TRUE(Control->isVisible());
    const QRect Area(Control->mapTo(&W, QPoint(0, 0)), Control->size());
    EXPECT_TRUE(W.ParametersPanel->geometry().contains(Area));
    QWidget* Port = Scroll->viewport();
    EXPECT_TRUE(Port->rect().contains(QRect(Control->mapTo(Port, QPoint(0, 0)), Control->size())));
  };
  for (const char* Caption :
       {"Number of rays", "Max. reflection order", "Impulse Response Length"}) {
    QLabel* Label = nullptr;
    for (QLabel* L : W.ParametersPanel->findChildren<QLabel*>())
      if (L->text() == QString::fromLatin1(Caption)) Label = L;
    ASSERT_NE(Label, nullptr) << Caption;
    Label->setObjectName(QString::fromLatin1(Caption));
    Whole(Label);
    EXPECT_GE(Label->width(), Label->sizeHint().width()) << Caption;
  }
  for (QRadioButton* B : W.ParametersPanel->findChildren<QRadioButton*>()) {
    B->setObjectName(B->text());
    Whole(B);
    EXPECT_GE(B->width(), B->sizeHint().width()) << B->text().toStdString();
  }
  for (QSpinBox* S : {W.NumberOfRaysSpin, W.MaxReflSpin, W.ImpLengthSpin}) Whole(S);
  EXPECT_EQ(W.ImpLengthSpin->suffix(), QStringLiteral(" ms"));
}

TEST_F(ItraceFormTest, FreeRunToTheLastRayThenClosingDuringARun) {
  TMessageRecorder::Scope Messages;
  auto* W = new TItraceForm(Hooks());
  QPointer<TItraceForm> Guard(W);
  W->setAttribute(Qt::WA_DeleteOnClose);
  W->resize(1000, 700);
  W->show();
  W->NumberOfRaysSpin->setValue(200);
  W->LostRaysOnlyCheckBox->setChecked(false);
  W->StepsPerTick = 40;
  W->OkButton->click();
  ASSERT_TRUE(W->Tracing());
  W->FreeRunButton->click();
  EXPECT_TRUE(W->Running());
  EXPECT_FALSE(W->SingleForwardButton->isEnabled());
  ASSERT_TRUE(testing::WaitFor([&] { return !W->Running(); }));
  // The last ray used: the run stops with the trace still open.
  EXPECT_TRUE(W->Tracing());
  EXPECT_EQ(W->RayNumEdit->text(), QStringLiteral("200"));
  EXPECT_TRUE(W->SingleForwardButton->isEnabled());
  EXPECT_FALSE(W->View().Store().Rays().empty());
  testing::SaveShot(W, "itrace-free-run.png");
  // The next free run finds no ray and ends the trace.
  W->FreeRunButton->click();
  EXPECT_FALSE(W->Tracing());
  EXPECT_EQ(Open(), 0);

  // Closing during a free run stops it; the window closes at a later timer tick.
  W->NumberOfRaysSpin->setValue(100000);
  W->StepsPerTick = 5;
  W->OkButton->click();
  W->FreeRunButton->click();
  ASSERT_TRUE(W->Running());
  EXPECT_FALSE(W->close());
  ASSERT_TRUE(testing::WaitFor([&] { return Guard.isNull(); }, 10000));
  EXPECT_EQ(Open(), 0);
  EXPECT_TRUE(Messages->Texts().empty());
}

// A source added while the window is open shows up when the source list drops down; the refill
// drops the choice, and the mouse leaving the box with nothing chosen chooses the first source.
TEST_F(ItraceFormTest, TheSourceListIsReadAgainWhenItDropsDown) {
  TItraceForm W(Hooks());
  W.resize(900, 600);
  W.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
  const int Before = W.SourceComboBox->count();
  ASSERT_EQ(Before, SourceList->Count());
  auto S = TNumberedItemObj::createNew<TPointSourceObj>(77);
  S->AbsPosition = TPt3D{10, 6, 4};
  SourceList->AddNumberedItem("", std::move(S));
  EXPECT_EQ(W.SourceComboBox->count(), Before);

  QTest::mouseClick(W.SourceComboBox, Qt::LeftButton);
  EXPECT_EQ(W.SourceComboBox->count(), Before + 1);
  EXPECT_EQ(W.SourceComboBox->itemText(Before).toStdString(), SourceList->GetShortDescriptionString(Before));
  EXPECT_EQ(W.SourceComboBox->currentIndex(), -1);
  W.SourceComboBox->hidePopup();
  QEvent Leave(QEvent::Leave);
  QApplication::sendEvent(W.SourceComboBox, &Leave);
  EXPECT_EQ(W.SourceComboBox->currentIndex(), 0);

  // The new source can be chosen and traced.
  W.SourceComboBox->setCurrentIndex(Before);
  W.OkButton->click();
  ASSERT_TRUE(W.Tracing());
  EXPECT_EQ(W.SourceLabel->text().toStdString(), SourceList->GetShortDescriptionString(Before));
  W.AbortButton->click();
  EXPECT_EQ(Open(), 0);
}

}  // namespace
}  // namespace telvo
