/*
 * Builds the about box at fixed positions and makes sure an owner gets one visible box at a time.
 * The constructor decides the height from whether the picture could be loaded; ShowAboutBox looks
 * for a visible box among the owner's children before it creates another, then shows and raises
 * it.
 */
#include "shell/AboutBox.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include <string>

#include "core/ProgramVersion.h"
#include "platform/FileResolver.h"
#include "platform/Folders.h"
#include "shell/StartUp.h"

namespace telvo {

TAboutBox::TAboutBox(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("AboutBox"));
  // The box is deleted once it closes, also through OK, since accept() ends in done(), which
  // honours this attribute. A pointer to it is good only until then.
  setAttribute(Qt::WA_DeleteOnClose);
  setUpdatesEnabled(false);
  const QString Title = QString::fromStdString(ProgramTitleText1);
  setWindowTitle(QStringLiteral("About ") + Title);

  ProductName = new QLabel(Title, this);
  ProductName->setObjectName(QStringLiteral("ProductName"));
  QFont Big = ProductName->font();
  Big.setPointSizeF(Big.pointSizeF() * 1.5);
  Big.setBold(true);
  ProductName->setFont(Big);
  ProductName->setGeometry(16, 12, 388, 28);

  DateTitle = new QLabel(QString::fromStdString(GetLastRevisionDate()), this);
  DateTitle->setObjectName(QStringLiteral("DateTitle"));
  DateTitle->setGeometry(16, 44, 388, 20);

  Billede = new QLabel(this);
  Billede->setObjectName(QStringLiteral("Billede"));
  Billede->setScaledContents(true);
  Billede->setGeometry(16, 72, 388, 200);
  Billede->hide();
  const std::string Picture = platform::ResolveFileName(platform::ProgramFolder() + "TELVO.JPG");
  if (platform::FileExistsCI(Picture)) {
    QPixmap Image(QString::fromStdString(Picture));
    // A file that is there but cannot be decoded leaves the label hidden, so the box takes its
    // short form.
    if (!Image.isNull()) {
      Billede->move(16, 72);
      Billede->setPixmap(Image);
      Billede->show();
    }
  }

  HtmlLabel = new QLabel(this);
  HtmlLabel->setObjectName(QStringLiteral("HtmlLabel"));
  HtmlLabel->setTextFormat(Qt::RichText);
  HtmlLabel->setText(QStringLiteral("<b>") + QString::fromUtf8(ApplicationTitleText) +
                     QStringLiteral("</b>"));
  // Without the picture the box closes up below the texts.
  const int Bottom = !Billede->isHidden() ? 280 : 76;
  // isHidden() is asked above because isVisible() stays false until the dialog itself is shown.
  // With the picture Bottom is 280 and the box 340 high, without it 76 and 136.
  HtmlLabel->setGeometry(16, Bottom, 280, 40);

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  OKButton->setGeometry(320, Bottom + 10, 84, 30);
  setFixedSize(420, Bottom + 60);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  OKButton->setFocus();
  setUpdatesEnabled(true);
}

TAboutBox* ShowAboutBox(QWidget* Owner) {
  QCoreApplication::processEvents();
  TAboutBox* Box = nullptr;
  // A closed box is hidden until its deletion runs: only a visible one is raised.
  if (Owner)
    for (TAboutBox* Open : Owner->findChildren<TAboutBox*>(QString(), Qt::FindDirectChildrenOnly))
      if (Open->isVisible()) Box = Open;
  // Without an owner there are no children to search, so each call makes a new box.
  if (!Box) Box = new TAboutBox(Owner);
  Box->show();
  QCoreApplication::processEvents();
  Box->raise();
  Box->activateWindow();
  return Box;
}

}  // namespace telvo
