/*
 * Gathers the settings for a Haas delay calculation and hands them over when the window closes.
 * The constructor fills the job list from the eligible jobs, and each change of job refills the
 * list of primary sources. Closing leads to done(), which asks the question and on Yes copies the
 * fields into the record set with SetHAASDataPtr. Job and primary source are not part of that copy
 * and are read through GetJobNumber and GetSourceNumber.
 */
#include "sources/ui/HAASForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>

#include "core/MessageDlg.h"
#include "core/ui/UiHelpers.h"
#include "jobs/HaasDelays.h"
#include "jobs/JobList.h"
#include "room/RoomModel.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

// The range is set before the value because the box clamps a value as it is set: under the default
// top of 99.99, a value of 150 would be cut.
QDoubleSpinBox* Spin(QWidget* Parent, double Lo, double Hi, double Value, const QString& Suffix) {
  auto* S = new QDoubleSpinBox(Parent);
  S->setDecimals(2);
  S->setRange(Lo, Hi);
  S->setValue(Value);
  S->setSuffix(Suffix);
  return S;
}

}  // namespace

THAASForm::THAASForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("THAASForm"));
  setWindowTitle(QStringLiteral("Calculate HAAS delays and levels for selected job."));
  auto* Form = new QFormLayout(this);
  JobNumberAdvComboBox = new QComboBox(this);
  JobNumberAdvComboBox->setMinimumWidth(420);
  Form->addRow(QStringLiteral("Job number to calculate haas for"), JobNumberAdvComboBox);
  PrimarySourceNumberAdvComboBox = new QComboBox(this);
  Form->addRow(QStringLiteral("Primary source"), PrimarySourceNumberAdvComboBox);
  // The fields start from a default record, not from the caller's, whose pointer is set only after
  // construction and is just written to.
  const THAASData Defaults;
  ReceiverHeightAdvSpinEdit = Spin(this, 0.01, 10000, Defaults.ReceiverHeight, QStringLiteral(" m"));
  Form->addRow(QStringLiteral("Receiver height"), ReceiverHeightAdvSpinEdit);
  NearZoneRadiusAdvSpinEdit = Spin(this, 0.01, 10000, Defaults.NearZoneRadius, QStringLiteral(" m"));
  Form->addRow(QStringLiteral(" Near zone radius"), NearZoneRadiusAdvSpinEdit);
  RelLevelAdvSpinEdit = Spin(this, -15, 15, Defaults.SecSourceExtraLevel, QStringLiteral(" dB"));
  Form->addRow(QStringLiteral("Sec. level rel. direct sound"), RelLevelAdvSpinEdit);
  DelayAdvSpinEdit = Spin(this, 0, 100, Defaults.SecSourceExtraDelay, QStringLiteral(" ms"));
  Form->addRow(QStringLiteral("Sec. delay rel. direct sound"), DelayAdvSpinEdit);
  FreqComboBox = new QComboBox(this);
  // HAASBand is the index in this list, so the order matters: 0 is the average, 1 is 63 Hz, 5 is
  // 1000 Hz and 8 is 8000 Hz.
  FreqComboBox->addItems({QStringLiteral("Average"), QStringLiteral("63"), QStringLiteral("125"),
                          QStringLiteral("250"), QStringLiteral("500"), QStringLiteral("1000"),
                          QStringLiteral("2000"), QStringLiteral("4000"), QStringLiteral("8000")});
  FreqComboBox->setCurrentIndex(Defaults.HAASBand);
  Form->addRow(QStringLiteral("Choosen frequency "), FreqComboBox);
  HAASReceiversCheckBox = new QCheckBox(QStringLiteral("Add HAAS receivers to receiver list"), this);
  Form->addRow(HAASReceiversCheckBox);

  // The job number travels as item data, and the text is only for display. Without a source list
  // the box stays empty.
  if (SourceList != nullptr)
    for (int32_t J : HaasEligibleJobs(*SourceList)) {
      const std::string Description = JobList != nullptr ? JobList->GetJobDescr(J) : std::string();
      JobNumberAdvComboBox->addItem(
          // The active-sources text names itself ("Active source:1, 2.").
          QString::fromStdString(std::to_string(J) + " " + Description + " " + SourceList->ActiveSourcesThisJobString(J)),
          J);
    }
  // Connected only after the jobs are in, because the first item added becomes current and would
  // already trigger a fill. The call below does the first fill once.
  connect(JobNumberAdvComboBox, &QComboBox::currentIndexChanged, this, [this] { FillPrimarySources(); });
  FillPrimarySources();
  resize(sizeHint());
  CentreOnMainWindow(this);
}

THAASForm::~THAASForm() = default;

// Gives 0 when no job is listed, since an empty item's data converts to 0.
int32_t THAASForm::GetJobNumber() const { return JobNumberAdvComboBox->currentData().toInt(); }

// -1 stands for no source, because 0 is a valid list index.
int THAASForm::GetSourceNumber() const {
  return PrimarySourceNumberAdvComboBox->currentIndex() < 0 ? -1 : PrimarySourceNumberAdvComboBox->currentData().toInt();
}

// The old entries go first, so a missing job leaves an empty list and not the sources of the job
// before. Each entry carries its index in the source list, which can differ from its row: with
// sources 0 and 2 active, the second row holds 2.
void THAASForm::FillPrimarySources() {
  PrimarySourceNumberAdvComboBox->clear();
  const int32_t J = GetJobNumber();
  if (SourceList == nullptr || J <= 0) return;
  for (int i = 0; i < SourceList->GetCount(); ++i)
    if (SourceList->IsAnActivePointSource(J, i))
      PrimarySourceNumberAdvComboBox->addItem(QString::fromStdString(SourceList->GetShortDescriptionString(i)), i);
  PrimarySourceNumberAdvComboBox->setCurrentIndex(0);
}

void THAASForm::done(int Result) {
  // The window's close is the only way out: the answer decides.
  Result = ShowMessageDlg("Calculate HAAS delays?", TMsgDlgType::mtConfirmation, mbYesNo) == mrYes
               ? QDialog::Accepted
               : QDialog::Rejected;
  // The record is filled before QDialog::done, so it is ready when exec() returns. On No it stays
  // untouched, but the window closes all the same.
  if (Result == QDialog::Accepted && FData != nullptr) {
    FData->ReceiverHeight = static_cast<float>(ReceiverHeightAdvSpinEdit->value());
    FData->NearZoneRadius = static_cast<float>(NearZoneRadiusAdvSpinEdit->value());
    FData->SecSourceExtraLevel = static_cast<float>(RelLevelAdvSpinEdit->value());
    FData->SecSourceExtraDelay = static_cast<float>(DelayAdvSpinEdit->value());
    FData->HAASBand = FreqComboBox->currentIndex();
    FData->AddReceiversToReceiverList = HAASReceiversCheckBox->isChecked();
  }
  QDialog::done(Result);
}

}  // namespace telvo
