/*
 * Runs convolutions and mixes behind a progress dialog that reports on them while they work. A run
 * method builds its runner on the stack with a set of event callbacks bound to the window, and
 * RunWith shows the window, publishes the runner in FRunner, does the work and clears the pointer
 * again. In between, the callbacks write blocks, elapsed time and peak level into the fields. The
 * close and reject handlers and the buttons decide by FRunner or FinishedFlag whether a run is
 * still working, so both must change only through RunWith.
 */
#include "auralisation/ui/RunnerForms.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace {

// Object names are set besides the texts so that findChild can find the widgets. Parent is only
// the first owner: a layout that takes the field moves it to the widget it lays out.
QLineEdit* ReadOnlyField(QWidget* Parent, const char* Name, const char* Text) {
  auto* E = new QLineEdit(QString::fromLatin1(Text), Parent);
  E->setObjectName(QString::fromLatin1(Name));
  E->setReadOnly(true);
  E->setAlignment(Qt::AlignRight);
  E->setMaximumWidth(110);
  return E;
}

QLabel* NamedLabel(QWidget* Parent, const char* Name, const char* Text) {
  auto* L = new QLabel(QString::fromLatin1(Text), Parent);
  L->setObjectName(QString::fromLatin1(Name));
  return L;
}

// A group with one row: a caption, a field and an optional unit.
QGroupBox* FieldGroup(QWidget* Parent, const char* Name, const char* Title, QLabel* Caption,
                      QWidget* Field, QLabel* Unit = nullptr) {
  auto* G = new QGroupBox(QString::fromLatin1(Title), Parent);
  G->setObjectName(QString::fromLatin1(Name));
  // The layout is installed on the group, so adding caption, field and unit makes them children of
  // the group and they are freed with it.
  auto* L = new QHBoxLayout(G);
  L->addWidget(Caption);
  L->addWidget(Field);
  if (Unit) L->addWidget(Unit);
  L->addStretch();
  return G;
}

// The caption of a single item's group: what runs, in which mode, which number.
QString ItemCaption(const char* What, TPlayBackMode Mode, const char* Item, int32_t Number) {
  // The std::string around What makes the whole chain a string concatenation. With "Mixing ", "
  // Recordings, Mix " and 3 it gives "Mixing ", the mode's name, then " Recordings, Mix 3". Mode
  // indexes the name table directly and must be one of its entries.
  return QString::fromStdString(std::string(What) + PlayBackModeNames[Mode] + Item +
                                std::to_string(Number));
}

}  // namespace

// ---- what both windows share --------------------------------------------------------------------

TRunProgressForm::TRunProgressForm(QWidget* Parent, const char* Name, const char* Caption)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QString::fromLatin1(Name));
  setWindowTitle(QString::fromLatin1(Caption));
  // The level field is made here but placed by LevelGroup, which the derived constructors call for
  // their own layouts. Hiding it explicitly keeps it hidden when the dialog is shown; ShowLevel
  // brings it out.
  MaxdBAdvEdit = ReadOnlyField(this, "MaxdBAdvEdit", "-99");
  MaxdBAdvEdit->setVisible(false);
}

QGroupBox* TRunProgressForm::LevelGroup(const char* Name, const char* Title) {
  return FieldGroup(this, Name, Title, NamedLabel(this, "Label3", "Max level"), MaxdBAdvEdit,
                    NamedLabel(this, "Label7", "dB"));
}

QString TRunProgressForm::ElapsedText() const {
  // The steady clock is not moved by changes of the system time. FormatDuration is given days,
  // hence the division by the 86400 seconds of a day: 43200 s become 0.5.
  const std::chrono::duration<double> S = std::chrono::steady_clock::now() - StartTime;
  return QString::fromStdString(FormatDuration(S.count() / 86400.0));
}

// Colour and text follow separate rules. The colour is set by a level above 0 dB and is not taken
// back, so one overload stays visible to the end; the text changes only for a new maximum. Levels
// of -12.3, -15.0 and 1.2 show "-12.3", still "-12.3", then "1.2" on a coloured field.
void TRunProgressForm::ShowLevel(float MaxdB, bool Lime) {
  MaxdBAdvEdit->setVisible(true);
  if (MaxdB > 0) {
    QPalette P = MaxdBAdvEdit->palette();
    P.setColor(QPalette::Base, !SetupParameters.UseYellow ? QColor(255, 0, 0)
                               : Lime                     ? QColor(0, 255, 0)
                                                          : QColor(255, 255, 0));
    MaxdBAdvEdit->setPalette(P);
  }
  if (MaxdB > FShownLevel) {
    FShownLevel = MaxdB;
    MaxdBAdvEdit->setText(QString::number(static_cast<double>(MaxdB), 'f', 1));
  }
}

// ---- convolutions -------------------------------------------------------------------------------

TConvForm::TConvForm(QWidget* Parent)
    : TRunProgressForm(Parent, "ConvForm", "Simulating recording(s)") {
  BitBtn1 = new QPushButton(QStringLiteral("Cancel"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  NBlocksAdvEdit = ReadOnlyField(this, "NBlocksAdvEdit", "0");
  ConvolutionGroupBox = FieldGroup(this, "ConvolutionGroupBox", "Convolving",
                                   NamedLabel(this, "Label1", "Block"), NBlocksAdvEdit);
  TimeLeftLabel = NamedLabel(this, "TimeLeftLabel", "****");
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(ConvolutionGroupBox);
  Layout->addWidget(FieldGroup(this, "GroupBox2", "Time",
                               NamedLabel(this, "Label5", "Elapsed calculation time"),
                               TimeLeftLabel));
  Layout->addWidget(LevelGroup("OutputFileGroupbox", "Output file(s)"));
  Layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);
  // The button takes the same path as the title bar's close, so closeEvent alone decides between
  // closing and asking.
  connect(BitBtn1, &QPushButton::clicked, this, [this] { close(); });
}

// The callbacks capture this, so the window must outlive the runner that holds them. Time is
// refreshed with each level, not with each block. The block count lives in the window and
// therefore runs on across the items of a batch.
TAuralisationRunEvents TConvForm::RunEvents(const TRunFinished& Finished) {
  TAuralisationRunEvents E;
  E.ConvolutionBlock = [this] { NBlocksAdvEdit->setText(QString::number(++FBlocks)); };
  E.ConvolutionLevel = [this](float dB) {
    TimeLeftLabel->setText(ElapsedText());
    ShowLevel(dB, true);
  };
  E.ConvolutionFinished = Finished;
  return E;
}

bool TConvForm::Convolve(TAuralisationListsObject& Lists, int32_t ConvNo, float& MaxOutLevel,
                         const TRunFinished& Finished) {
  // Only a single convolution gets its own title and caption; with 0 or less the texts of the
  // constructor stay.
  if (ConvNo > 0) {
    setWindowTitle(QStringLiteral("Convolution status."));
    ConvolutionGroupBox->setTitle(
        ItemCaption("Convolving ", Lists.PlayBackMode(), " Recording, convolution ", ConvNo));
  }
  TConvolutionRunner Runner(Lists, RunEvents(Finished));
  // Runner is a local object, and RunWith resets FRunner before it returns, so the close handlers
  // cannot reach a runner that has gone.
  return RunWith(Runner, FRunner, [&] { return Runner.Convolve(ConvNo, MaxOutLevel); });
}

bool TConvForm::ConvolveList(TAuralisationListsObject& Lists, const std::vector<int32_t>& ConvNos,
                             const TRunFinished& Finished) {
  TConvolutionRunner Runner(Lists, RunEvents(Finished));
  return RunWith(Runner, FRunner, [&] { return Runner.ConvolveList(ConvNos); });
}

void TConvForm::closeEvent(QCloseEvent* Event) {
  if (FRunner == nullptr) {
    QDialog::closeEvent(Event);
    return;
  }
  // The window stays until its creator frees it; Yes only stops the tasks.
  Event->ignore();
  // FRunner is tested again after the answer, so that Cancel is called only on a runner that is
  // still registered.
  if (ShowMessageDlg("Cancel convolution ?", TMsgDlgType::mtConfirmation, mbYesNo) == mrYes &&
      FRunner != nullptr)
    FRunner->Cancel();
}

// Escape arrives here without a close event, so during a run it is sent through close() to get the
// same question. Without a run the base class must be called directly: QDialog::closeEvent itself
// calls reject(), and a close() here would lead back to it.
void TConvForm::reject() {
  if (FRunner == nullptr) QDialog::reject();
  else close();
}

// ---- mixes --------------------------------------------------------------------------------------

TMixConvolutionForm::TMixConvolutionForm(QWidget* Parent)
    : TRunProgressForm(Parent, "MixConvolutionForm", "Mixing Convolutions") {
  BitBtn1 = new QPushButton(QStringLiteral("Abort"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  SamplesToMixAdvEdit = ReadOnlyField(this, "SamplesToMixAdvEdit", "0");
  MixGroupBox = FieldGroup(this, "MixGroupBox", "Mixing progress",
                           NamedLabel(this, "Label1", "Mixing block"), SamplesToMixAdvEdit);
  EllapsedLabel = NamedLabel(this, "EllapsedLabel", "****");
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(MixGroupBox);
  Layout->addWidget(LevelGroup("OutputGroupBox", "Output file"));
  Layout->addWidget(FieldGroup(this, "TimeGroupBox", "Time",
                               NamedLabel(this, "Label2", "Elapsed calculation time"),
                               EllapsedLabel));
  Layout->addWidget(BitBtn1, 0, Qt::AlignHCenter);
  // Abort only asks the runner to stop and leaves the window open; without a run it does nothing.
  connect(BitBtn1, &QPushButton::clicked, this, [this] {
    if (FRunner != nullptr) FRunner->Cancel();
  });
}

// MixProgress serves only as a tick for the elapsed time, its argument is unused. Levels are
// passed with Lime false, so with UseYellow an overload is yellow here and green in the
// convolution window.
TAuralisationRunEvents TMixConvolutionForm::RunEvents(const TRunFinished& Finished) {
  TAuralisationRunEvents E;
  E.MixStarted = [this](int64_t Last) { SamplesToMixAdvEdit->setText(QString::number(Last)); };
  E.MixProgress = [this](int64_t) { EllapsedLabel->setText(ElapsedText()); };
  E.MixLevel = [this](float dB) { ShowLevel(dB, false); };
  E.MixFinished = Finished;
  return E;
}

bool TMixConvolutionForm::RunCombNo(TAuralisationListsObject& Lists, int32_t CombNo,
                                    float& MaxOutLevel, const TRunFinished& Finished) {
  if (CombNo > 0) {
    setWindowTitle(QStringLiteral("Mixing status."));
    MixGroupBox->setTitle(ItemCaption("Mixing ", Lists.PlayBackMode(), " Recordings, Mix ", CombNo));
  }
  TMixRunner Runner(Lists, RunEvents(Finished));
  return RunWith(Runner, FRunner, [&] { return Runner.RunCombNo(CombNo, MaxOutLevel); });
}

bool TMixConvolutionForm::RunListCombNo(TAuralisationListsObject& Lists,
                                        const std::vector<int32_t>& CombNos,
                                        const TRunFinished& Finished) {
  TMixRunner Runner(Lists, RunEvents(Finished));
  return RunWith(Runner, FRunner, [&] { return Runner.RunListCombNo(CombNos); });
}

// FinishedFlag starts false and RunWith sets it after the work, so a close is ignored before a run
// as well as during it.
void TMixConvolutionForm::closeEvent(QCloseEvent* Event) {
  if (!FinishedFlag) Event->ignore();
  else QDialog::closeEvent(Event);
}

// Escape obeys the same flag as closeEvent; the base class would otherwise hide the dialog in the
// middle of a mix.
void TMixConvolutionForm::reject() {
  if (FinishedFlag) QDialog::reject();
}

}  // namespace telvo
