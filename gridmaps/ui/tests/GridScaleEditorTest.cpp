// The grid colour-scale editor in a colour folder of its own: saving "Geography" with five
// colours, inverting, a scale with labels saved and read back, and the saved scale in the list.

#include "gridmaps/ui/GridScaleEditor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/MessageDlg.h"
#include "gridmaps/ui/tests/TestApplication.h"
#include "setup/ColorScales.h"
#include "setup/ProgramSetup.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

// Runs the scale editor form without a user and checks the colour files it writes. Each test gets
// its form from NewForm, whose name prompt is replaced by a fixed answer, drives the combo, spin
// and check boxes, and then calls SaveScale. The outcome is read from the file's bytes, from
// ReadGridColorFile or from the recorded messages. SetupGridColorScale is a global that the editor
// changes too, so the fixture copies it at construction and puts it back after each test.
class GridScaleEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaultGridColorScale(SetupGridColorScale);
    // Members are constructed before SetUp runs, so XDG_DATA_HOME already points to the temporary
    // folder here.
    fs::create_directories(TGridScaleEditorForm::ColorFolder());
  }
  void TearDown() override { SetupGridColorScale = Saved; }
  std::unique_ptr<TGridScaleEditorForm> NewForm(const std::string& SaveAs) {
    auto F = std::make_unique<TGridScaleEditorForm>();
    // The name is captured by value because the lambda outlives the caller's temporary string.
    F->AskScaleName = [SaveAs](QWidget*) { return SaveAs; };
    return F;
  }
  static std::string Text(const std::string& File) {
    // Binary mode keeps the byte order mark and the \r\n line ends that the tests compare.
    std::ifstream In(File, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  }

  testing::TGridTestApplication App;
  testing::TTempFolder Dir{"telvo-scales"};
  // Takes its value from Dir, which must therefore be declared first.
  testing::TEnvScope Data{"XDG_DATA_HOME", Dir.Path()};
  const TGridColorScaleEx Saved = SetupGridColorScale;
  TMessageRecorder::Scope Recorder;  // answers No: the editor is not started
};

TEST_F(GridScaleEditorTest, GeographyWithFiveColoursAndTheListAfterwards) {
  auto F = NewForm("five");
  EXPECT_EQ(F->ColorScaleCombo->currentText(), "Geography");
  F->NumberOfColorsSpin->setValue(5);
  ASSERT_EQ(F->TempGridColorScaleEx.Colors.size(), 5u);
  ASSERT_TRUE(F->SaveScale());
  const std::string T = Text(TGridScaleEditorForm::ScaleFileName("five"));
  EXPECT_EQ(T.find(";Labels"), std::string::npos);
  // rfind with position 0 matches only at the start, so the file must begin with the UTF-8 mark.
  EXPECT_EQ(T.rfind("\xEF\xBB\xBF;Colors section, number of colors:5\r\n0.000\t0.000\t0.000\r\n", 0), 0u);
  int Lines = 0;
  for (char c : T) Lines += c == '\n';
  // One header line plus five colour lines.
  EXPECT_EQ(Lines, 6);
  ASSERT_EQ(Recorder->Texts().size(), 1u);
  EXPECT_NE(Recorder->Texts()[0].find("has been created."), std::string::npos);
  // findText gives -1 for a missing entry; 1 or more also puts it after "Geography".
  EXPECT_GE(F->ColorScaleCombo->findText("five"), 1);
  auto Again = NewForm("");
  EXPECT_EQ(Again->ColorScaleCombo->itemText(0), "Geography");
  EXPECT_GE(Again->ColorScaleCombo->findText("five"), 1);
}

TEST_F(GridScaleEditorTest, InvertingReversesTheColours) {
  auto F = NewForm("");
  // An even and an odd count: with 5 colours the middle one, index 2, stays in place.
  for (int N : {4, 5}) {
    SCOPED_TRACE(N);
    // The previous round left the box ticked; Plain must be taken uninverted.
    F->InvertColorsCheck->setChecked(false);
    F->NumberOfColorsSpin->setValue(N);
    // A copy, since ticking the box changes this same array.
    const TColorArray Plain = F->TempGridColorScaleEx.Colors;
    F->InvertColorsCheck->setChecked(true);
    const TColorArray& Inverted = F->TempGridColorScaleEx.Colors;
    ASSERT_EQ(Inverted.size(), static_cast<std::size_t>(N));
    for (int i = 0; i < N; ++i)
      EXPECT_EQ(Inverted[static_cast<std::size_t>(i)], Plain[static_cast<std::size_t>(N - 1 - i)]);
  }
  EXPECT_FALSE(F->SaveScale());  // no name given: nothing written
}

TEST_F(GridScaleEditorTest, ScaleWithLabelsIsReadBack) {
  // The unnamed stream closes at the end of the statement, so the file is complete before the form
  // is created.
  std::ofstream(TGridScaleEditorForm::ScaleFileName("rated"))
      << "LabelRange 0 1 Labels Closed\r\nLABEL 20 Poor\r\nLABEL 80 Good\r\n"
         "0 0 0\r\n0.5 0.5 0\r\n1 1 1\r\n";
  auto F = NewForm("rated copy");
  F->ColorScaleCombo->setCurrentIndex(F->ColorScaleCombo->findText("rated"));
  EXPECT_EQ(SetupGridColorScale.Name, "rated");
  ASSERT_EQ(F->NumberOfColorsSpin->value(), 3);
  ASSERT_TRUE(F->SaveScale());
  TGridColorScaleEx Back;
  ASSERT_TRUE(ReadGridColorFile(TGridScaleEditorForm::ScaleFileName("rated copy"), Back));
  TGridColorScaleEx Original;
  ASSERT_TRUE(ReadGridColorFile(TGridScaleEditorForm::ScaleFileName("rated"), Original));
  EXPECT_EQ(Back.Colors, Original.Colors);
  ASSERT_EQ(Back.Labels.size(), 2u);
  EXPECT_EQ(Back.Labels[1].Caption, "Good");
  // "LABEL 80" in the file is held as the fraction 0.8.
  EXPECT_FLOAT_EQ(Back.Labels[1].Position, 0.8f);
  EXPECT_EQ(Back.GridLabelOption, TGridLabelOption::gloLabels);
  EXPECT_EQ(Back.GridScaleType, TGridScaleType::gstClosed);

  const char* Shots = std::getenv("TELVO_SHOTS");
  if (Shots != nullptr) {
    // Done after the checks, as it changes the colours being edited.
    F->NumberOfColorsSpin->setValue(12);
    F->resize(560, 200);
    F->grab().save(QString::fromUtf8(Shots) + "/grid-scale-editor.png");
  }
}

TEST_F(GridScaleEditorTest, NamesOutsideTheFolderAreRefused) {
  // The name climbs out of the colour folder; SaveScale must return false and give one message.
  auto F = NewForm("../elsewhere");
  EXPECT_FALSE(F->SaveScale());
  EXPECT_FALSE(fs::exists(Dir / "elsewhere.clr"));
  ASSERT_EQ(Recorder->Texts().size(), 1u);
}

}  // namespace
}  // namespace telvo
