/*
 * Asks for a job and a receiver and hands back their numbers; nothing is written here. The
 * constructor fills both combo boxes, storing the number itself as item data beside the visible
 * text, so the getters read that data and never parse a caption. A caller builds the dialog, may
 * preselect with SelectJob and SelectReceiver, runs it, and reads Job and ReceiverNumber after it
 * is accepted.
 */
#include "measurement/ui/AddMeasuredParametersForm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/TextHelpers.h"
#include "jobs/JobList.h"
#include "room/RoomModel.h"
#include "sources/SourceLists.h"

namespace telvo {

// The widgets are created without a parent; adding them to the form and box layouts gives them
// one, so the dialog frees them.
TAddMeasuredParametersForm::TAddMeasuredParametersForm(const QString& WaveFile, QWidget* Parent)
    : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Add measured point parameters to job."));
  auto* Layout = new QVBoxLayout(this);
  auto* Group = new QGroupBox;
  auto* Form = new QFormLayout(Group);
  JobComboBoxEx = new QComboBox;
  ReceiverComboBoxEx = new QComboBox;
  WavFilePanel = new QLabel(QString::fromStdString(ShortenPath(WaveFile.toStdString(), 70)));
  WavFilePanel->setFrameShape(QFrame::Panel);
  Form->addRow(QStringLiteral("Job number"), JobComboBoxEx);
  Form->addRow(QStringLiteral("Receiver "), ReceiverComboBoxEx);
  Form->addRow(QStringLiteral("Wave file"), WavFilePanel);
  Layout->addWidget(Group);
  auto* Buttons = new QDialogButtonBox;
  OKBitBtn = Buttons->addButton(QDialogButtonBox::Ok);
  CancelBitBtn = Buttons->addButton(QDialogButtonBox::Cancel);
  Layout->addWidget(Buttons);
  connect(OKBitBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBitBtn, &QPushButton::clicked, this, &QDialog::reject);
  // Jobs go in from 1 upwards without gaps, which SelectJob relies on when it turns a job number
  // into an index.
  for (int J = 1; J <= 1000; ++J)
    JobComboBoxEx->addItem(
        QString::fromStdString(std::to_string(J) + " " + (JobList ? JobList->GetJobDescr(J) : "")), J);
  if (ReceiverList)
    for (int i = 0; i < ReceiverList->Count(); ++i)
      ReceiverComboBoxEx->addItem(QString::fromStdString(ReceiverList->GetDescriptionString(i)),
                                  ReceiverList->GetUserNo(i));
  JobComboBoxEx->setCurrentIndex(0);
  ReceiverComboBoxEx->setCurrentIndex(ReceiverComboBoxEx->count() > 0 ? 0 : -1);
}

void TAddMeasuredParametersForm::SelectReceiver(int UserNumber) {
  // Receivers are searched by stored user number because their position in the list need not match
  // it; an unknown number leaves the selection as it was.
  const int I = ReceiverComboBoxEx->findData(UserNumber);
  if (I >= 0) ReceiverComboBoxEx->setCurrentIndex(I);
}

void TAddMeasuredParametersForm::SelectJob(int Job) {
  // Item 0 is job 1, so job 250 selects index 249; a number outside the list is ignored.
  if (Job >= 1 && Job <= JobComboBoxEx->count()) JobComboBoxEx->setCurrentIndex(Job - 1);
}

int TAddMeasuredParametersForm::Job() const {
  return JobComboBoxEx->currentIndex() >= 0 ? JobComboBoxEx->currentData().toInt() : -1;
}

int TAddMeasuredParametersForm::ReceiverNumber() const {
  return ReceiverComboBoxEx->currentIndex() >= 0 ? ReceiverComboBoxEx->currentData().toInt() : -1;
}

}  // namespace telvo
