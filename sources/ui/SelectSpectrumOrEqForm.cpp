/*
 * Builds the dialog, fills its drop-down from the library file and keeps the grid and the comment
 * in step with the chosen entry and population. The drop-down index is used directly as an index
 * into FEntries, so ReadFile empties and refills the two together. A change of entry or population
 * runs ShowSelected, while IsSpectrum and dBToAdd read the live widgets when the caller asks, not
 * a stored result. FModalResult tells the caller of a failed load before the dialog is shown, and
 * later holds the answer that done records.
 */
#include "sources/ui/SelectSpectrumOrEqForm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <cmath>

#include "core/MessageDlg.h"
#include "core/TextEditor.h"
#include "core/ui/UiHelpers.h"

namespace telvo {

namespace {

// Bands count from 1 as in FreqArr, so grid column c takes BandTitles[c - 1]: column 1 shows 63
// and column 8 shows 8000.
const char* const BandTitles[] = {"63", "125", "250", "500", "1000", "2000", "4000", "8000"};

// The comment as rich text: line breaks kept, links underlined in blue and active.
QString CommentHtml(const std::string& Comment) {
  // Escaping has to come first: markup in the comment then shows as plain text, while the tags
  // inserted below stay real tags.
  QString Text = QString::fromStdString(Comment).toHtmlEscaped();
  Text.replace(QStringLiteral("\n\r"), QStringLiteral("<br>"));
  // A "\r\n" ending also gives one break: the "\n" turns into the tag here and the "\r" left over
  // is removed next. A lone "\r" disappears without a break.
  Text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  Text.remove(QLatin1Char('\r'));
  static const QRegularExpression Link(QStringLiteral(R"((https?://[^\s<]+|www\.[^\s<]+))"));
  Text.replace(Link, QStringLiteral("<a href=\"\\1\" style=\"color: blue; text-decoration: underline\">\\1</a>"));
  return Text;
}

}  // namespace

// The step is worked out afresh for each single step, so several steps at once can cross a power
// of ten: two steps up from 9 give 10, then 20. The range is applied by setValue at the end, not
// on the way.
void TLogStepSpinBox::stepBy(int Steps) {
  int V = value();
  for (; Steps > 0; --Steps) V += static_cast<int>(std::pow(10.0, std::floor(std::log10(std::max(V, 1)))));
  // Going down looks at V - 1, so that a power of ten leaves by the smaller step: 100 goes to 90
  // and 10 to 9, where V itself would give 0 for both. The lower bound of 1 keeps the logarithm
  // defined at V = 1.
  for (; Steps < 0; ++Steps)
    V -= static_cast<int>(std::pow(10.0, std::floor(std::log10(std::max(V - 1, 1)))));
  setValue(V);
}

TSelectSpectrumOrEqForm::TSelectSpectrumOrEqForm(QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Apply spectrum or gain to source power"));
  auto* Main = new QVBoxLayout(this);
  auto* Menu = new QMenuBar(this);
  EditFileAction = Menu->addAction(QStringLiteral("Edit file "));
  ReloadFileAction = Menu->addAction(QStringLiteral("Reload file"));
  Main->setMenuBar(Menu);
  connect(EditFileAction, &QAction::triggered, this, [this] { EditFile(); });
  connect(ReloadFileAction, &QAction::triggered, this, [this] { ReloadFile(); });

  Main->addWidget(new QLabel(QStringLiteral("Selected spectrum or attenuation"), this));
  SpectrumEQAdvComboBox = new QComboBox(this);
  // The width follows a minimum length instead of the longest caption, so a long entry name does
  // not stretch the dialog.
  SpectrumEQAdvComboBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  Main->addWidget(SpectrumEQAdvComboBox);
  Main->addWidget(new QLabel(QStringLiteral("Comments"), this));
  CommentAdvMemo = new QTextBrowser(this);
  CommentAdvMemo->setOpenExternalLinks(true);
  CommentAdvMemo->setLineWrapMode(QTextEdit::WidgetWidth);
  CommentAdvMemo->setMinimumHeight(90);
  Main->addWidget(CommentAdvMemo, 1);

  // Rows are frequency, chosen entry, population term and sum; columns are a title, eight bands
  // and the unit. Every cell gets its item here, because ShowSelected writes through item()
  // without testing for null.
  SpectrumAdvStringGrid = new QTableWidget(4, 10, this);
  SpectrumAdvStringGrid->horizontalHeader()->hide();
  SpectrumAdvStringGrid->verticalHeader()->hide();
  SpectrumAdvStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SpectrumAdvStringGrid->setSelectionMode(QAbstractItemView::NoSelection);
  SpectrumAdvStringGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SpectrumAdvStringGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const char* Titles[] = {"Frequency (Hz)", "Spectrum", "10log10(N)", "Sum"};
  for (int r = 0; r < 4; ++r) {
    auto* T = new QTableWidgetItem(QString::fromLatin1(Titles[r]));
    T->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SpectrumAdvStringGrid->setItem(r, 0, T);
    for (int c = 1; c <= 9; ++c) {
      auto* I = new QTableWidgetItem(r == 0 && c <= 8 ? QString::fromLatin1(BandTitles[c - 1]) : QString());
      I->setTextAlignment((c <= 8 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
      SpectrumAdvStringGrid->setItem(r, c, I);
    }
    SpectrumAdvStringGrid->item(r, 9)->setText(r == 0 ? QStringLiteral("Hz") : QStringLiteral("dB"));
  }
  SpectrumAdvStringGrid->setColumnWidth(0, 110);
  for (int c = 1; c <= 8; ++c) SpectrumAdvStringGrid->setColumnWidth(c, 52);
  SpectrumAdvStringGrid->setColumnWidth(9, 34);
  // With both scroll bars off, the fixed size must equal the sum of the column widths and row
  // heights plus the frame. Change a column width above and this sum has to follow, or the last
  // column is cut.
  const int GridWidth = 110 + 8 * 52 + 34 + 2 * SpectrumAdvStringGrid->frameWidth();
  SpectrumAdvStringGrid->setFixedSize(GridWidth, 4 * SpectrumAdvStringGrid->rowHeight(0) +
                                                     2 * SpectrumAdvStringGrid->frameWidth());
  Main->addWidget(SpectrumAdvStringGrid);

  PopulationPanel = new QWidget(this);
  auto* Pop = new QHBoxLayout(PopulationPanel);
  Pop->setContentsMargins(0, 0, 0, 0);
  Pop->addWidget(new QLabel(QStringLiteral("Population (N)"), PopulationPanel));
  PopulationAdvSpinEdit = new TLogStepSpinBox(PopulationPanel);
  PopulationAdvSpinEdit->setRange(1, 100000);
  PopulationAdvSpinEdit->setValue(1);
  Pop->addWidget(PopulationAdvSpinEdit);
  Pop->addStretch(1);
  Main->addWidget(PopulationPanel);

  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  Main->addWidget(Buttons);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Connected after the widgets are built and the population is set to 1, since ShowSelected uses
  // the grid, the spin box and the comment field.
  connect(SpectrumEQAdvComboBox, &QComboBox::currentIndexChanged, this, [this] { ShowSelected(); });
  connect(PopulationAdvSpinEdit, &QSpinBox::valueChanged, this, [this] { ShowSelected(); });
  resize(GridWidth + 24, 420);
  if (Parent) {
    const QRect P = Parent->window()->frameGeometry();
    move(P.center() - rect().center());
  }

  FFileName = SpectrumGainFileName();
  // A constructor cannot reject the dialog, so the failure is left in FModalResult for the caller
  // to test before showing it.
  if (!ReadFile()) FModalResult = mrCancel;
}

TSelectSpectrumOrEqForm::~TSelectSpectrumOrEqForm() = default;

bool TSelectSpectrumOrEqForm::ReadFile() {
  // Keeps the index signal quiet while the list is emptied and refilled, which is why ShowSelected
  // is called by hand below. After a failed read both lists are empty, so IsSpectrum answers false
  // and dBToAdd 0. A successful reload goes back to the first entry.
  const QSignalBlocker Block(SpectrumEQAdvComboBox);
  SpectrumEQAdvComboBox->clear();
  FEntries.clear();
  TSpectrumEqReadResult R = LoadSpectrumGainFile(FFileName);
  if (!R.Ok) return false;
  FEntries = std::move(R.Entries);
  for (const TSpectrumEqEntry& E : FEntries) SpectrumEQAdvComboBox->addItem(QString::fromStdString(SpectrumEqCaption(E)));
  SpectrumEQAdvComboBox->setCurrentIndex(0);
  ShowSelected();
  return true;
}

void TSelectSpectrumOrEqForm::ReloadFile() {
  if (!ReadFile()) {
    FModalResult = mrCancel;
    if (isVisible()) reject();
  }
}

void TSelectSpectrumOrEqForm::EditFile() {
  StartTextEditor(FFileName, SpectrumEQAdvComboBox->currentIndex() + 1, 1, std::string());
}

void TSelectSpectrumOrEqForm::ShowSelected() {
  const int Index = SpectrumEQAdvComboBox->currentIndex();
  if (Index < 0 || Index >= static_cast<int>(FEntries.size())) return;
  const TSpectrumEqRecord& Rec = FEntries[static_cast<std::size_t>(Index)].Rec;
  const int N = PopulationAdvSpinEdit->value();
  // The population term is the same for all bands: N = 1 gives 0.00 and N = 100 gives 20.00.
  const double LogN = 10.0 * std::log10(static_cast<double>(N));
  SpectrumAdvStringGrid->item(1, 0)->setText(Rec.IsSpectrum ? QStringLiteral("Spectrum") : QStringLiteral("Gain"));
  for (int b = 1; b <= 8; ++b) {
    SpectrumAdvStringGrid->item(1, b)->setText(QString::number(Rec.FreqArr[b], 'f', 2));
    // ReduceToValues removes rows 2 and 3, after which item() returns null for them.
    if (SpectrumAdvStringGrid->rowCount() > 2) {
      SpectrumAdvStringGrid->item(2, b)->setText(QString::number(LogN, 'f', 2));
      SpectrumAdvStringGrid->item(3, b)->setText(QString::number(SpectrumEqDbToAdd(Rec.FreqArr[b], N), 'f', 2));
    }
  }
  CommentAdvMemo->clear();
  CommentAdvMemo->setHtml(CommentHtml(Rec.Comment));
  CommentAdvMemo->moveCursor(QTextCursor::Start);
}

bool TSelectSpectrumOrEqForm::IsSpectrum() const {
  const int Index = SpectrumEQAdvComboBox->currentIndex();
  return Index >= 0 && Index < static_cast<int>(FEntries.size()) && FEntries[static_cast<std::size_t>(Index)].Rec.IsSpectrum;
}

// Uses the same SpectrumEqDbToAdd call as the sum row, so the caller gets the displayed value
// before its rounding to two decimals. No selection or a band outside 1..8 gives 0, which a caller
// cannot tell from a real 0 dB.
float TSelectSpectrumOrEqForm::dBToAdd(int Band) const {
  const int Index = SpectrumEQAdvComboBox->currentIndex();
  if (Index < 0 || Index >= static_cast<int>(FEntries.size()) || Band < 1 || Band > 8) return 0;
  return SpectrumEqDbToAdd(FEntries[static_cast<std::size_t>(Index)].Rec.FreqArr[Band], PopulationAdvSpinEdit->value());
}

// Call it once, before showing. The panel height and the two row heights are read before anything
// is hidden or removed, because the rows no longer have a height afterwards. The hidden population
// field still counts in dBToAdd and keeps its starting value of 1 unless it was changed before.
void TSelectSpectrumOrEqForm::ReduceToValues() {
  const int PanelHeight = PopulationPanel->sizeHint().height();
  PopulationPanel->hide();
  PopulationPanel->setEnabled(false);
  const int Cut = SpectrumAdvStringGrid->rowHeight(2) + SpectrumAdvStringGrid->rowHeight(3);
  SpectrumAdvStringGrid->setRowCount(2);
  SpectrumAdvStringGrid->setFixedHeight(SpectrumAdvStringGrid->height() - Cut);
  resize(width(), height() - PanelHeight - Cut);
}

void TSelectSpectrumOrEqForm::done(int Result) {
  // Set before the base call, which emits finished, so that a slot asking ModalResult() already
  // sees the answer.
  FModalResult = Result == QDialog::Accepted ? mrOk : mrCancel;
  QDialog::done(Result);
}

}  // namespace telvo
