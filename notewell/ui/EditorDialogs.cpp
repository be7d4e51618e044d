/*
 * Builds the editor's two small dialogs in code, giving them their widgets, limits and starting
 * values. The array dialog keeps its state in nine number boxes: SetSettings fills them, the user
 * edits them, and Settings reads them back into a plain record. The boxes enforce their limits
 * themselves, so neither method checks a value. The about box has no state to hand back; it stacks
 * a picture, texts, a link and an OK button from top to bottom.
 */
#include "notewell/ui/EditorDialogs.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "notewell/Version.h"
#include "platform/Folders.h"
#include "setup/WebAddresses.h"

namespace telvo::notewell {

namespace {

// The range is set before the value because setValue clamps to the range in force at that moment.
// Values are also rounded to the two decimals, so 1.234 becomes 1.23.
QDoubleSpinBox* MetreBox(double Min, double Max, double Value, double Step) {
  auto* Box = new QDoubleSpinBox;
  Box->setDecimals(2);
  Box->setRange(Min, Max);
  Box->setSingleStep(Step);
  Box->setValue(Value);
  return Box;
}

QSpinBox* CountBox(int Value) {
  auto* Box = new QSpinBox;
  Box->setRange(1, 100);
  Box->setValue(Value);
  return Box;
}

}  // namespace

// The boxes start without a parent; the dialog takes ownership when their layouts are attached to
// it. Closing with anything but OK rejects the dialog but does not undo what was typed, so a
// caller must look at the dialog's result before it uses Settings.
TArrayDialogForm::TArrayDialogForm(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Array dialog"));
  XAdvSpinEdit = MetreBox(-2000, 2000, 0, 1);
  YAdvSpinEdit = MetreBox(-2000, 2000, 0, 1);
  ZAdvSpinEdit = MetreBox(-2000, 2000, 0, 1);
  XCountAdvSpinEdit = CountBox(5);
  YCountAdvSpinEdit = CountBox(1);
  ZCountAdvSpinEdit = CountBox(1);
  XDistanceAdvSpinEdit = MetreBox(0.1, 1000, 5, 0.1);
  YDistanceAdvSpinEdit = MetreBox(0.1, 1000, 5, 0.1);
  ZDistanceAdvSpinEdit = MetreBox(0.1, 1000, 5, 0.1);
  auto* Form = new QFormLayout;
  const auto Row = [&](const char* Caption, QWidget* X, QWidget* Y, QWidget* Z) {
    auto* H = new QHBoxLayout;
    H->addWidget(X);
    H->addWidget(Y);
    H->addWidget(Z);
    Form->addRow(QString::fromLatin1(Caption), H);
  };
  Row("Insertion point X, Y, Z (m)", XAdvSpinEdit, YAdvSpinEdit, ZAdvSpinEdit);
  Row("Count X, Y, Z", XCountAdvSpinEdit, YCountAdvSpinEdit, ZCountAdvSpinEdit);
  Row("Distance X, Y, Z (m)", XDistanceAdvSpinEdit, YDistanceAdvSpinEdit, ZDistanceAdvSpinEdit);
  auto* Ok = new QPushButton(QStringLiteral("OK"));
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Form);
  Layout->addWidget(Ok, 0, Qt::AlignRight);
}

TArraySettings TArrayDialogForm::Settings() const {
  TArraySettings S;
  S.X = XAdvSpinEdit->value();
  S.Y = YAdvSpinEdit->value();
  S.Z = ZAdvSpinEdit->value();
  S.XCount = XCountAdvSpinEdit->value();
  S.YCount = YCountAdvSpinEdit->value();
  S.ZCount = ZCountAdvSpinEdit->value();
  S.XDistance = XDistanceAdvSpinEdit->value();
  S.YDistance = YDistanceAdvSpinEdit->value();
  S.ZDistance = ZDistanceAdvSpinEdit->value();
  return S;
}

// Values outside a box's limits are clamped without a message, so Settings can return something
// other than what was set: a count of 0 comes back as 1, and a distance of 0 as 0.1.
void TArrayDialogForm::SetSettings(const TArraySettings& S) {
  XAdvSpinEdit->setValue(S.X);
  YAdvSpinEdit->setValue(S.Y);
  ZAdvSpinEdit->setValue(S.Z);
  XCountAdvSpinEdit->setValue(S.XCount);
  YCountAdvSpinEdit->setValue(S.YCount);
  ZCountAdvSpinEdit->setValue(S.ZCount);
  XDistanceAdvSpinEdit->setValue(S.XDistance);
  YDistanceAdvSpinEdit->setValue(S.YDistance);
  ZDistanceAdvSpinEdit->setValue(S.ZDistance);
}

TMdiAbout::TMdiAbout(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("About"));
  auto* Layout = new QVBoxLayout(this);
  // The file name is appended without a separator, so the folder must end with one. A missing
  // picture just leaves its row out.
  const QString Picture = QString::fromStdString(platform::ProgramFolder() + "TELVO.BMP");
  if (QFileInfo::exists(Picture)) {
    auto* Image = new QLabel;
    Image->setPixmap(QPixmap(Picture));
    Layout->addWidget(Image);
  }
  Layout->addWidget(new QLabel(QString::fromStdString(EditorTitle())));
  Layout->addWidget(new QLabel(QString::fromStdString(GetCopyrightString())));
  // The maker's web site, kept with the program's other web addresses; without one, no link.
  WebSiteLink = new QLabel(this);
  WebSiteLink->setObjectName(QStringLiteral("WebSiteLink"));
  const QString Url = QString::fromStdString(WebAddress(TWebPage::WebSite));
  // Both %1 take the same address, as target and as shown text. Escaping keeps an & or a quote in
  // it from breaking the markup.
  WebSiteLink->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(Url.toHtmlEscaped()));
  WebSiteLink->setTextFormat(Qt::RichText);
  WebSiteLink->setOpenExternalLinks(true);
  // The label got its parent when it was made; showing a label without one would open it as a
  // window of its own.
  WebSiteLink->setVisible(!Url.isEmpty());
  Layout->addWidget(WebSiteLink);
  auto* Ok = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(Ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
  Layout->addWidget(Ok);
}

}  // namespace telvo::notewell
