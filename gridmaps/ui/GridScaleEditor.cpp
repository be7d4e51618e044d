/*
 * Builds a new grid colour scale from a chosen one and writes it to a file. A choice in the list
 * runs LoadSelectedScale, which overwrites the global SetupGridColorScale, and then
 * BuildTempScale, which derives TempGridColorScaleEx from it. Changing the count or the inversion
 * repeats only that second step. The strip paints TempGridColorScaleEx and SaveScale writes it, so
 * both show the same colours. FLoading is up while the code itself sets the controls, so that
 * their signals do not start these steps halfway.
 */
#include "gridmaps/ui/GridScaleEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QMdiArea>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/ui/UiHelpers.h"
#include "setup/ColorScales.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace {

constexpr const char* Geography = "Geography";

// The strip of the built scale's colours.
class TScaleStrip : public QWidget {
 public:
  TScaleStrip(const TGridColorScaleEx& Scale, QWidget* Parent) : QWidget(Parent), FScale(Scale) {
    setMinimumHeight(40);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    P.fillRect(rect(), palette().button());
    const auto N = static_cast<int>(FScale.Colors.size());
    const int W = width();
    for (int i = 0; i < N; ++i) {
      const TColor C = FScale.Colors[static_cast<std::size_t>(i)];
      // Each right edge is computed like the next left edge, so rounding leaves no gaps: 3 colours
      // on 100 pixels get the edges 0, 33, 67 and 100. With no colours the loop does not run and
      // nothing is divided by zero.
      const int x0 = static_cast<int>(std::lround(static_cast<double>(i) * W / N));
      const int x1 = static_cast<int>(std::lround(static_cast<double>(i + 1) * W / N));
      P.setPen(Qt::black);
      // A TColor holds red in its lowest byte, then green, then blue: 0x0000FF is pure red.
      P.setBrush(QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF));
      // The pen's outline reaches one pixel beyond the given width and height, hence the two
      // subtractions.
      P.drawRect(x0, 0, x1 - x0 - 1, height() - 1);
    }
  }

 private:
  // A reference, not a copy: BuildTempScale changes the form's scale in place and an update() is
  // enough to show it.
  const TGridColorScaleEx& FScale;
};

// A name that stays a file of the colour folder: no folder parts, no hidden or empty name.
bool PlainScaleName(const std::string& Name) {
  return !Name.empty() && Name.find_first_of("/\\") == std::string::npos && Name[0] != '.';
}

}  // namespace

std::string TGridScaleEditorForm::ColorFolder() { return GetCommonDataFolder(); }
std::string TGridScaleEditorForm::ScaleFileName(const std::string& Name) {
  return ColorFolder() + "/" + Name + ".clr";
}

TGridScaleEditorForm::TGridScaleEditorForm(QWidget* Parent) : QWidget(Parent) {
  setWindowTitle(QStringLiteral("Generate grid colour scale file (*.clr)"));
  auto* Layout = new QVBoxLayout(this);
  auto* Form = new QFormLayout();
  ColorScaleCombo = new QComboBox(this);
  NumberOfColorsSpin = new QSpinBox(this);
  NumberOfColorsSpin->setRange(3, 100);
  InvertColorsCheck = new QCheckBox(QStringLiteral("Invert colours"), this);
  Form->addRow(QStringLiteral("Input colour scale file name"), ColorScaleCombo);
  Form->addRow(QStringLiteral("Colours in scale"), NumberOfColorsSpin);
  Form->addRow(QString(), InvertColorsCheck);
  Layout->addLayout(Form);
  ColorScalePaintBox = new TScaleStrip(TempGridColorScaleEx, this);
  Layout->addWidget(ColorScalePaintBox, 1);
  SaveButton =
      new QPushButton(QStringLiteral("Save colour file (.clr) with currently selected number of colours"), this);
  Layout->addWidget(SaveButton);

  // The default way to ask. A cancelled dialog and a blank name both give an empty string, which
  // SaveScale takes as cancelled.
  AskScaleName = [](QWidget* P) {
    bool Ok = false;
    const QString Name = QInputDialog::getText(
        P, QStringLiteral("Save colour file"),
        QStringLiteral("Name of the colour scale (saved in %1)").arg(QString::fromStdString(ColorFolder())),
        QLineEdit::Normal, QString(), &Ok);
    return Ok ? Name.trimmed().toStdString() : std::string();
  };

  // The signals are connected only after the controls have their first values, so opening the
  // window shows the program's scale without replacing it.
  FLoading = true;
  NumberOfColorsSpin->setValue(static_cast<int>(SetupGridColorScale.Colors.size()));
  FillScaleList();
  SelectComboText(QString::fromStdString(SetupGridColorScale.Name), ColorScaleCombo, true);
  FLoading = false;
  BuildTempScale();

  connect(ColorScaleCombo, &QComboBox::currentIndexChanged, this, [this] {
    if (FLoading) return;
    LoadSelectedScale();
    BuildTempScale();
  });
  connect(NumberOfColorsSpin, &QSpinBox::valueChanged, this, [this] {
    if (!FLoading) BuildTempScale();
  });
  connect(InvertColorsCheck, &QCheckBox::toggled, this, [this] {
    if (!FLoading) BuildTempScale();
  });
  connect(SaveButton, &QPushButton::clicked, this, [this] { SaveScale(); });
}

// Clearing the list loses the selection, so callers select again afterwards and keep FLoading up
// meanwhile. The built-in scale is always entry 0; a file of the same name is left out because
// that text stands for the built-in one.
void TGridScaleEditorForm::FillScaleList() {
  std::vector<std::string> Names;
  ListFolderFiles(ColorFolder(), "*.clr", true, true, Names);
  ColorScaleCombo->clear();
  ColorScaleCombo->addItem(QString::fromUtf8(Geography));
  for (const std::string& N : Names)
    if (N != Geography) ColorScaleCombo->addItem(QString::fromStdString(N));
}

// A file that cannot be read falls back to the built-in scale and moves the list to it. FLoading
// is lowered at the end, whatever it was before.
void TGridScaleEditorForm::LoadSelectedScale() {
  FLoading = true;
  if (ColorScaleCombo->currentIndex() < 0) ColorScaleCombo->setCurrentIndex(0);
  const std::string Name = ColorScaleCombo->currentText().toStdString();
  if (Name == Geography) {
    SetDefaultGridColorScale(SetupGridColorScale);
  } else if (ReadGridColorFile(ScaleFileName(Name), SetupGridColorScale)) {
    SetupGridColorScale.Name = Name;
  } else {
    SetDefaultGridColorScale(SetupGridColorScale);
    ColorScaleCombo->setCurrentIndex(0);
  }
  // The spin box clamps to its range: a scale of 120 colours shows 100.
  NumberOfColorsSpin->setValue(static_cast<int>(SetupGridColorScale.Colors.size()));
  FLoading = false;
}

// Each rebuild starts from the source scale, not from the last result, so trying several counts in
// a row does not add up losses.
void TGridScaleEditorForm::BuildTempScale() {
  TGridColorScaleEx Source;
  // The order of the tests matters: the file is looked for only when there is a name other than
  // the built-in one, and the read, tried last, fills Source. If any test fails, the scale in
  // memory is used.
  if (SetupGridColorScale.Name.empty() || SetupGridColorScale.Name == Geography ||
      !std::filesystem::exists(ScaleFileName(SetupGridColorScale.Name)) ||
      !ReadGridColorFile(ScaleFileName(SetupGridColorScale.Name), Source))
    Source = SetupGridColorScale;
  Source.Name = SetupGridColorScale.Name;
  const int N = NumberOfColorsSpin->value();
  ResampleGridColorScale(Source, N, TempGridColorScaleEx);
  if (InvertColorsCheck->isChecked()) InvertGridColors(TempGridColorScaleEx.Colors, N);
  ColorScalePaintBox->update();
}

bool TGridScaleEditorForm::SaveScale() {
  if (TempGridColorScaleEx.Colors.empty() || !AskScaleName) return false;
  const std::string Name = AskScaleName(this);
  if (Name.empty()) return false;
  if (!PlainScaleName(Name)) {
    ShowMessageDlg("The colour scale is saved in " + ColorFolder() +
                       ": give a name without a folder.",
                   TMsgDlgType::mtError, mbOK);
    return false;
  }
  const std::string File = ScaleFileName(Name);
  if (std::filesystem::exists(File) &&
      ShowMessageDlg("Color file: " + File + " exists.\n\r  Overwrite it?",
                     TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return false;
  // Ec is not looked at: a folder that could not be made shows up as a failed write below.
  std::error_code Ec;
  std::filesystem::create_directories(ColorFolder(), Ec);
  if (!WriteGridColorFile(File, TempGridColorScaleEx)) {
    ShowMessageDlg("Unable to write the colour file: " + File, TMsgDlgType::mtError, mbOK);
    return false;
  }
  if (ShowMessageDlg("Color file: " + File + " has been created.\n\r  edit the file?",
                     TMsgDlgType::mtConfirmation, mbYesNo) == mrYes)
    StartTextEditor(File, -1, -1, "");
  // The list is filled again to include the new file, but the earlier choice stays selected.
  // Loading it sets the count back to that scale's own number of colours.
  FLoading = true;
  InvertColorsCheck->setChecked(false);
  const QString Current = ColorScaleCombo->currentText();
  FillScaleList();
  SelectComboText(Current, ColorScaleCombo, true);
  FLoading = false;
  LoadSelectedScale();
  BuildTempScale();
  return true;
}

// The form deletes itself when closed, so the returned pointer must not be used after that.
TGridScaleEditorForm* OpenGridScaleEditor(QMdiArea* Area) {
  auto* Form = new TGridScaleEditorForm();
  Form->setAttribute(Qt::WA_DeleteOnClose);
  ShowInMdiArea(Area, Form, QSize(520, 220));
  return Form;
}

}  // namespace telvo
