// The streaming convolver's "3D" buttons on an example room, under Xvfb: nothing before the job's
// point response is calculated, then the job's walk-through, which a second press brings back
// with its default view instead of opening another.

#include <gtest/gtest.h>

#include <QPushButton>

#include <fstream>
#include <memory>
#include <vector>

#include "auralisation/ui/RealConvolverForm.h"
#include "core/ui/UiHelpers.h"
#include "platform/LoopbackAudio.h"
#include "setup/FileKinds.h"
#include "views/ui/RenderForm3D.h"
#include "views/ui/tests/WalkThroughTestRoom.h"

namespace telvo {
namespace {

class ConvolverWalkThroughTest : public testing::TWalkThroughTestRoom {
 protected:
  ConvolverWalkThroughTest() : TWalkThroughTestRoom("telvo-convolver-gl") {}

  std::vector<TRenderForm3D*> WalkThroughs() const { return testing::WalkThroughsIn(*Area); }
  static void PointResponseCalculated(int32_t JobNo) {
    std::ofstream(RoomFileNameOfKind(TFiles::ParEx, JobNo)) << "x";
  }
};

TEST_F(ConvolverWalkThroughTest, ThreeDButtonsShowTheJobOnceItsPointResponseExists) {
  auto* Form = new TRealConvolverForm(
      [] { return std::make_unique<platform::TLoopbackAudioDevice>(platform::TLoopbackRoom{}, true); });
  ShowInMdiArea(Area.get(), Form);
  Form->PrimaryBRIRNo = 3;
  Form->SecondaryBRIRNo = 4;
  EXPECT_TRUE(Form->Primary3DButton->isEnabled());
  EXPECT_TRUE(Form->Secondary3DButton->isEnabled());

  Form->Primary3DButton->click();
  EXPECT_TRUE(WalkThroughs().empty()) << "no point response of job 3 yet";

  PointResponseCalculated(3);
  Form->Primary3DButton->click();
  ASSERT_EQ(WalkThroughs().size(), 1u);
  TRenderForm3D* W = WalkThroughs()[0];
  EXPECT_EQ(W->JobNoDisplayed(), 3);
  EXPECT_EQ(W->windowTitle().toStdString(), "3D OpenGL Job 3");
  const TPt3D Default = W->Camera().OpenGLView.Eye;
  W->Camera().Command(TWalkCommand::MoveBackwards);
  EXPECT_GT(VectorLength(W->Camera().OpenGLView.Eye - Default), 0.01);

  Form->Primary3DButton->click();
  ASSERT_EQ(WalkThroughs().size(), 1u);
  EXPECT_NEAR(VectorLength(W->Camera().OpenGLView.Eye - Default), 0, 1e-9);

  // The secondary job has a window of its own.
  PointResponseCalculated(4);
  Form->Secondary3DButton->click();
  ASSERT_EQ(WalkThroughs().size(), 2u);
  EXPECT_EQ(WalkThroughs()[1]->JobNoDisplayed(), 4);
  for (const std::string& T : Rec->Texts()) ADD_FAILURE() << T;
}

}  // namespace
}  // namespace telvo
