/*
 * Builds the modal dialogs with which a user searches, sets the editor's look, edits abbreviations
 * and assigns keys. Each dialog is filled from a value given to its constructor or a setter, and
 * hands back a new value through a getter, so the caller's data stays as it was until the caller
 * takes the result after the dialog closes. The style and key dialogs edit their own vector,
 * indexed by the current row, and set FShowing while they fill their widgets so that this does not
 * count as user input. The abbreviation dialog has no such vector: its table holds the data.
 */
#include "notewell/ui/EditingDialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <Qsci/qscicommand.h>

#include "notewell/ui/EditorCommands.h"

namespace telvo::notewell {

namespace {

// A group of two choices, the first chosen.
QGroupBox* ChoiceGroup(const QString& Caption, QRadioButton*& First, const QString& FirstText,
                       QRadioButton*& Second, const QString& SecondText, QWidget* Parent) {
  // Both buttons get the group box as parent, and Qt makes radio buttons with the same parent
  // exclude each other. Each pair therefore needs a box of its own; in a shared parent, choosing a
  // direction would clear the scope.
  auto* Group = new QGroupBox(Caption, Parent);
  auto* Layout = new QVBoxLayout(Group);
  First = new QRadioButton(FirstText, Group);
  Second = new QRadioButton(SecondText, Group);
  First->setChecked(true);
  Layout->addWidget(First);
  Layout->addWidget(Second);
  return Group;
}


}  // namespace

// Builds one of two forms. The find form leaves ReplaceEdit, ReplaceButton and ReplaceAllButton
// null, and the replace form leaves OkButton null, so code that uses these members must know which
// form it has.
TFindReplaceDialog::TFindReplaceDialog(bool Replace, QWidget* Parent) : QDialog(Parent) {
  setWindowTitle(Replace ? QStringLiteral("Replace text") : QStringLiteral("Find text"));
  auto* Layout = new QVBoxLayout(this);
  auto* Texts = new QFormLayout;
  FindEdit = new QLineEdit(this);
  Texts->addRow(QStringLiteral("&Text to find:"), FindEdit);
  if (Replace) {
    ReplaceEdit = new QLineEdit(this);
    Texts->addRow(QStringLiteral("Replace &with:"), ReplaceEdit);
  }
  Layout->addLayout(Texts);

  auto* Grid = new QGridLayout;
  auto* Options = new QGroupBox(QStringLiteral("Options"), this);
  auto* OptionsLayout = new QVBoxLayout(Options);
  CaseSensitiveBox = new QCheckBox(QStringLiteral("&Case sensitive"), Options);
  WholeWordsBox = new QCheckBox(QStringLiteral("&Whole words only"), Options);
  RegularExpressionBox = new QCheckBox(QStringLiteral("Regular e&xpressions"), Options);
  for (QCheckBox* B : {CaseSensitiveBox, WholeWordsBox, RegularExpressionBox})
    OptionsLayout->addWidget(B);
  Grid->addWidget(Options, 0, 0);
  Grid->addWidget(ChoiceGroup(QStringLiteral("Direction"), ForwardButton, QStringLiteral("Forwar&d"),
                              BackwardButton, QStringLiteral("&Backward"), this),
                  0, 1);
  Grid->addWidget(ChoiceGroup(QStringLiteral("Scope"), GlobalButton, QStringLiteral("&Global"),
                              SelectedButton, QStringLiteral("&Selected text"), this),
                  1, 0);
  Grid->addWidget(ChoiceGroup(QStringLiteral("Origin"), FromCursorButton,
                              QStringLiteral("&From cursor"), EntireScopeButton,
                              QStringLiteral("&Entire scope"), this),
                  1, 1);
  Layout->addLayout(Grid);

  auto* Buttons = new QDialogButtonBox(this);
  if (Replace) {
    ReplaceButton = Buttons->addButton(QStringLiteral("&Replace"), QDialogButtonBox::AcceptRole);
    ReplaceAllButton = Buttons->addButton(QStringLiteral("Replace &All"), QDialogButtonBox::AcceptRole);
    ReplaceButton->setDefault(true);
    // The buttons close the dialog through done() with their own result, since accept() would give
    // the same code for Replace and Replace All. Cancel goes through reject(), which gives 0, a
    // value none of the three results uses.
    connect(ReplaceButton, &QPushButton::clicked, this, [this] { done(ReplaceResult); });
    connect(ReplaceAllButton, &QPushButton::clicked, this, [this] { done(ReplaceAllResult); });
  } else {
    OkButton = Buttons->addButton(QDialogButtonBox::Ok);
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, [this] { done(FindResult); });
  }
  connect(Buttons->addButton(QDialogButtonBox::Cancel), &QPushButton::clicked, this,
          &QDialog::reject);
  Layout->addWidget(Buttons);
  FindEdit->setFocus();
}

// Checks one button of each pair and lets the exclusive group clear the other. Clearing the
// unwanted button instead would not work, as Qt keeps the checked button of an exclusive group
// checked. The texts to find and replace are not touched.
void TFindReplaceDialog::SetOptions(const TSearchOptions& O) {
  CaseSensitiveBox->setChecked(O.CaseSensitive);
  WholeWordsBox->setChecked(O.WholeWords);
  RegularExpressionBox->setChecked(O.RegularExpression);
  (O.Backward ? BackwardButton : ForwardButton)->setChecked(true);
  (O.SelectedOnly ? SelectedButton : GlobalButton)->setChecked(true);
  (O.EntireScope ? EntireScopeButton : FromCursorButton)->setChecked(true);
}

// Reads one button of each pair, which is enough because exactly one of the two is checked.
// Together with SetOptions this gives back the same seven choices less the texts, which the caller
// reads from the edits.
TSearchOptions TFindReplaceDialog::Options() const {
  TSearchOptions O;
  O.CaseSensitive = CaseSensitiveBox->isChecked();
  O.WholeWords = WholeWordsBox->isChecked();
  O.RegularExpression = RegularExpressionBox->isChecked();
  O.Backward = BackwardButton->isChecked();
  O.SelectedOnly = SelectedButton->isChecked();
  O.EntireScope = EntireScopeButton->isChecked();
  return O;
}

// Keeps a copy of the given options besides filling the widgets, because Options() starts from
// that copy.
TEditorOptionsDialog::TEditorOptionsDialog(const TEditorOptions& Options, QWidget* Parent)
    : QDialog(Parent), FOptions(Options) {
  setWindowTitle(QStringLiteral("Editor Options"));
  auto* Layout = new QVBoxLayout(this);
  auto* Form = new QFormLayout;
  FontBox = new QFontComboBox(this);
  // The filter goes first, so that the current font is chosen from the list as it will be shown.
  FontBox->setFontFilters(QFontComboBox::MonospacedFonts);
  FontBox->setCurrentFont(QFont(QString::fromStdString(Options.FontName)));
  FontSizeBox = new QSpinBox(this);
  // The range has to be set before the value: a spin box clamps to the range it has at that
  // moment, which by default ends at 99. A stored size outside the limits comes up as the nearest
  // limit, and Options() then returns that limit.
  FontSizeBox->setRange(MinFontSize, MaxFontSize);
  FontSizeBox->setValue(Options.FontSize);
  TabWidthBox = new QSpinBox(this);
  TabWidthBox->setRange(MinTabWidth, MaxTabWidth);
  TabWidthBox->setValue(Options.TabWidth);
  Form->addRow(QStringLiteral("&Font:"), FontBox);
  Form->addRow(QStringLiteral("Font si&ze:"), FontSizeBox);
  Form->addRow(QStringLiteral("&Tab width:"), TabWidthBox);
  Layout->addLayout(Form);
  WordWrapBox = new QCheckBox(QStringLiteral("&Word wrap"), this);
  WhitespaceBox = new QCheckBox(QStringLiteral("Show &non-printed characters"), this);
  AutoIndentBox = new QCheckBox(QStringLiteral("&Auto indent"), this);
  LineNumbersBox = new QCheckBox(QStringLiteral("&Line numbers"), this);
  WordWrapBox->setChecked(Options.WordWrap);
  WhitespaceBox->setChecked(Options.ShowWhitespace);
  AutoIndentBox->setChecked(Options.AutoIndent);
  LineNumbersBox->setChecked(Options.LineNumbers);
  for (QCheckBox* B : {WordWrapBox, WhitespaceBox, AutoIndentBox, LineNumbersBox})
    Layout->addWidget(B);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Layout->addWidget(Buttons);
}

TEditorOptions TEditorOptionsDialog::Options() const {
  // Starting from the stored copy carries over any option that has no widget here. A new option
  // without a line below would keep its old value rather than fall back to a default.
  TEditorOptions O = FOptions;
  const QString Family = FontBox->currentFont().family();
  // An empty family keeps the font name the dialog was opened with.
  if (!Family.isEmpty()) O.FontName = Family.toStdString();
  O.FontSize = FontSizeBox->value();
  O.TabWidth = TabWidthBox->value();
  O.WordWrap = WordWrapBox->isChecked();
  O.ShowWhitespace = WhitespaceBox->isChecked();
  O.AutoIndent = AutoIndentBox->isChecked();
  O.LineNumbers = LineNumbersBox->isChecked();
  return O;
}

// Works on its own copy of the styles, where row N of the list stands for FStyles[N]. The list
// must therefore keep the order of the vector and must not be sorted.
TStylesDialog::TStylesDialog(const QString& Caption, std::vector<TStyleSetting> Styles,
                             bool FontFlags, QWidget* Parent)
    : QDialog(Parent), FStyles(std::move(Styles)) {
  setWindowTitle(Caption);
  // A cancelled colour dialog returns an invalid colour, which becomes nullopt here so that the
  // caller leaves the style unchanged. The function is looked up at each click, so one put in its
  // place after construction takes effect.
  AskColour = [this](const QColor& Initial) -> std::optional<QColor> {
    const QColor C = QColorDialog::getColor(Initial, this);
    if (!C.isValid()) return std::nullopt;
    return C;
  };
  auto* Layout = new QVBoxLayout(this);
  auto* Row = new QHBoxLayout;
  StyleList = new QListWidget(this);
  for (const TStyleSetting& S : FStyles) StyleList->addItem(QString::fromStdString(S.Style));
  Row->addWidget(StyleList, 1);
  auto* Side = new QVBoxLayout;
  TextColourButton = new QPushButton(QStringLiteral("&Text colour..."), this);
  BackgroundButton = new QPushButton(QStringLiteral("&Background..."), this);
  BoldBox = new QCheckBox(QStringLiteral("B&old"), this);
  ItalicBox = new QCheckBox(QStringLiteral("&Italic"), this);
  UnderlineBox = new QCheckBox(QStringLiteral("&Underline"), this);
  for (QWidget* W : std::initializer_list<QWidget*>{TextColourButton, BackgroundButton, BoldBox,
                                                     ItalicBox, UnderlineBox})
    Side->addWidget(W);
  // Hidden boxes leave their flags alone: the bold, italic and underline values in FStyles go back
  // to the caller as they came.
  for (QCheckBox* B : {BoldBox, ItalicBox, UnderlineBox}) B->setVisible(FontFlags);
  Side->addStretch();
  Row->addLayout(Side);
  Layout->addLayout(Row);
  Sample = new QLabel(QStringLiteral("Pt 1 0.5 0 0 ; Sample"), this);
  // A label paints no background of its own by default; without this the background colour set in
  // ShowStyle would not be seen.
  Sample->setAutoFillBackground(true);
  Sample->setMinimumHeight(40);
  Sample->setAlignment(Qt::AlignCenter);
  Layout->addWidget(Sample);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Layout->addWidget(Buttons);

  connect(StyleList, &QListWidget::currentRowChanged, this, [this] { ShowStyle(); });
  // Serves both colour buttons; the flag picks the text or the background colour, first as the
  // initial colour of the dialog and then as the field to change. It goes through ChangeStyle so
  // that the sample is redrawn as well.
  const auto AskFor = [this](bool Text) {
    const int Row = StyleList->currentRow();
    if (Row < 0) return;
    const TStyleSetting& S = FStyles[static_cast<std::size_t>(Row)];
    const std::optional<QColor> C = AskColour(QColorOf(Text ? S.Text : S.Background));
    if (!C) return;
    ChangeStyle([&](TStyleSetting& Changed) { (Text ? Changed.Text : Changed.Background) = RgbOf(*C); });
  };
  connect(TextColourButton, &QPushButton::clicked, this, [AskFor] { AskFor(true); });
  connect(BackgroundButton, &QPushButton::clicked, this, [AskFor] { AskFor(false); });
  connect(BoldBox, &QCheckBox::toggled, this,
          [this](bool On) { ChangeStyle([On](TStyleSetting& S) { S.Bold = On; }); });
  connect(ItalicBox, &QCheckBox::toggled, this,
          [this](bool On) { ChangeStyle([On](TStyleSetting& S) { S.Italic = On; }); });
  connect(UnderlineBox, &QCheckBox::toggled, this,
          [this](bool On) { ChangeStyle([On](TStyleSetting& S) { S.Underline = On; }); });
  // Done after the connections are made, because choosing the first row is what runs ShowStyle for
  // the first time. With an empty list no row is current and the handlers return early.
  if (!FStyles.empty()) StyleList->setCurrentRow(0);
  resize(460, 360);
}

// The one way a user's change reaches FStyles: applies the change to the current row's style, then
// shows it again so that the sample follows.
void TStylesDialog::ChangeStyle(const std::function<void(TStyleSetting&)>& Change) {
  const int Row = StyleList->currentRow();
  // ShowStyle sets the check boxes, which emit toggled and come back here. Without the flag,
  // moving from a bold style to a plain one would be taken as an edit and would call ShowStyle
  // from inside itself.
  if (FShowing || Row < 0) return;
  Change(FStyles[static_cast<std::size_t>(Row)]);
  ShowStyle();
}

// Copies the current row's style into the boxes and the sample. It runs both when the row changes
// and after each edit.
void TStylesDialog::ShowStyle() {
  const int Row = StyleList->currentRow();
  const bool Any = Row >= 0;
  for (QWidget* W : std::initializer_list<QWidget*>{TextColourButton, BackgroundButton, BoldBox,
                                                     ItalicBox, UnderlineBox})
    W->setEnabled(Any);
  if (!Any) return;
  const TStyleSetting& S = FStyles[static_cast<std::size_t>(Row)];
  FShowing = true;
  BoldBox->setChecked(S.Bold);
  ItalicBox->setChecked(S.Italic);
  UnderlineBox->setChecked(S.Underline);
  FShowing = false;
  QPalette P = Sample->palette();
  P.setColor(QPalette::WindowText, QColorOf(S.Text));
  P.setColor(QPalette::Window, QColorOf(S.Background));
  Sample->setPalette(P);
  QFont F = Sample->font();
  F.setBold(S.Bold);
  F.setItalic(S.Italic);
  F.setUnderline(S.Underline);
  Sample->setFont(F);
}

// Loads the entries into a table that from then on is the only store; Entries() reads it back when
// the caller asks. Cells cannot be edited in place, so new text has to pass the checks in
// AddEntry.
TAutoReplaceDialog::TAutoReplaceDialog(const TAutoReplaceList& List, QWidget* Parent)
    : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Auto Replace"));
  auto* Layout = new QVBoxLayout(this);
  Table = new QTableWidget(0, 2, this);
  Table->setHorizontalHeaderLabels({QStringLiteral("Abbreviation"), QStringLiteral("Replacement")});
  Table->horizontalHeader()->setStretchLastSection(true);
  Table->verticalHeader()->hide();
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::SingleSelection);
  for (const auto& [Abbreviation, Replacement] : List.Entries()) {
    const int Row = Table->rowCount();
    Table->insertRow(Row);
    Table->setItem(Row, 0, new QTableWidgetItem(QString::fromStdString(Abbreviation)));
    Table->setItem(Row, 1, new QTableWidgetItem(QString::fromStdString(Replacement)));
  }
  Layout->addWidget(Table);
  auto* Row = new QHBoxLayout;
  AbbreviationEdit = new QLineEdit(this);
  ReplacementEdit = new QLineEdit(this);
  AbbreviationEdit->setPlaceholderText(QStringLiteral("Abbreviation"));
  ReplacementEdit->setPlaceholderText(QStringLiteral("Replacement"));
  AddButton = new QPushButton(QStringLiteral("&Add"), this);
  DeleteButton = new QPushButton(QStringLiteral("&Delete"), this);
  Row->addWidget(AbbreviationEdit);
  Row->addWidget(ReplacementEdit);
  Row->addWidget(AddButton);
  Row->addWidget(DeleteButton);
  Layout->addLayout(Row);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Layout->addWidget(Buttons);

  connect(AddButton, &QPushButton::clicked, this, [this] { AddEntry(); });
  // With nothing selected the current row is -1 and the click does nothing.
  connect(DeleteButton, &QPushButton::clicked, this, [this] {
    if (Table->currentRow() >= 0) Table->removeRow(Table->currentRow());
  });
  // A clicked entry can be changed: its texts go to the edits, Add puts them back.
  connect(Table, &QTableWidget::cellClicked, this, [this](int Row) {
    AbbreviationEdit->setText(Table->item(Row, 0)->text());
    ReplacementEdit->setText(Table->item(Row, 1)->text());
  });
  resize(420, 360);
}

// Adds a row or, when the abbreviation is already there, replaces its text. A refused abbreviation
// leaves both edits filled so that it can be corrected.
void TAutoReplaceDialog::AddEntry() {
  // An abbreviation is one word: blanks and an equals sign would not survive the file.
  const QString Abbreviation = AbbreviationEdit->text().trimmed();
  if (Abbreviation.isEmpty() || Abbreviation.contains(u'=')) return;
  // Only ASCII characters are tested, since IsWordSeparator takes a single char and a larger code
  // would be cut off by the cast. A letter such as å therefore passes.
  for (const QChar C : Abbreviation)
    if (C.unicode() < 0x80 && IsWordSeparator(static_cast<char>(C.unicode()))) return;
  // The comparison minds letter case: with "pt" in the table, "Pt" gets a row of its own. If
  // nothing matches, Row ends at the row count, which is also the index of the row to insert.
  int Row = 0;
  while (Row < Table->rowCount() && Table->item(Row, 0)->text() != Abbreviation) ++Row;
  if (Row == Table->rowCount()) {
    Table->insertRow(Row);
    // insertRow leaves the cells without items, so both are created here. Entries(), the search
    // above and the click handler use item() without a null check and depend on this.
    Table->setItem(Row, 0, new QTableWidgetItem(Abbreviation));
    Table->setItem(Row, 1, new QTableWidgetItem);
  }
  Table->item(Row, 1)->setText(ReplacementEdit->text());
  Table->setCurrentCell(Row, 0);
  AbbreviationEdit->clear();
  ReplacementEdit->clear();
}

// Returns the entries in table order, so new ones come last. The replacement may be empty and
// keeps its blanks; only the abbreviation is trimmed by AddEntry.
std::vector<TAutoReplaceList::TEntry> TAutoReplaceDialog::Entries() const {
  std::vector<TAutoReplaceList::TEntry> Entries;
  for (int Row = 0; Row < Table->rowCount(); ++Row)
    Entries.emplace_back(Table->item(Row, 0)->text().toStdString(),
                         Table->item(Row, 1)->text().toStdString());
  return Entries;
}

namespace {

// Key 0 means that no key is assigned and is shown as an empty cell.
QString KeyText(int Key) {
  return Key ? QKeySequence(Key).toString(QKeySequence::NativeText) : QString();
}

}  // namespace

// Shows one row for each command, with row N standing for FCommands[N], so the table must stay
// unsorted. The two edits below show the keys of the current row; the table cells are a display
// that SetKey keeps in step with FCommands.
TKeyMappingDialog::TKeyMappingDialog(std::vector<TCommand> Commands, QWidget* Parent)
    : QDialog(Parent), FCommands(std::move(Commands)) {
  setWindowTitle(QStringLiteral("Key Mapping"));
  auto* Layout = new QVBoxLayout(this);
  Table = new QTableWidget(static_cast<int>(FCommands.size()), 3, this);
  Table->setHorizontalHeaderLabels(
      {QStringLiteral("Command"), QStringLiteral("Key"), QStringLiteral("Alternate key")});
  Table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  Table->verticalHeader()->hide();
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::SingleSelection);
  for (int Row = 0; Row < Table->rowCount(); ++Row) {
    const TCommand& C = FCommands[static_cast<std::size_t>(Row)];
    Table->setItem(Row, 0, new QTableWidgetItem(C.Description));
    Table->setItem(Row, 1, new QTableWidgetItem(KeyText(C.Binding.Key)));
    Table->setItem(Row, 2, new QTableWidgetItem(KeyText(C.Binding.AlternateKey)));
  }
  Layout->addWidget(Table);
  auto* Keys = new QFormLayout;
  KeyEdit = new QKeySequenceEdit(this);
  AlternateKeyEdit = new QKeySequenceEdit(this);
  ClearButton = new QPushButton(QStringLiteral("&Clear keys"), this);
  Keys->addRow(QStringLiteral("&Key:"), KeyEdit);
  Keys->addRow(QStringLiteral("&Alternate key:"), AlternateKeyEdit);
  Keys->addRow(QString(), ClearButton);
  Layout->addLayout(Keys);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Layout->addWidget(Buttons);

  // Keys still being recorded belong to the row that was current.
  connect(Table, &QTableWidget::currentCellChanged, this, [this](int Row, int, int Previous) {
    // The order matters: ShowRow overwrites both edits, so keys not yet stored must first go to
    // the row being left. On the first selection Previous is -1 and nothing is taken.
    TakeEditedKeys(Previous);
    ShowRow(Row);
  });
  // A pressed key counts once the edit has finished recording it (or when OK is pressed).
  connect(KeyEdit, &QKeySequenceEdit::editingFinished, this, [this] { TakeEditedKeys(Table->currentRow()); });
  connect(AlternateKeyEdit, &QKeySequenceEdit::editingFinished, this, [this] { TakeEditedKeys(Table->currentRow()); });
  connect(ClearButton, &QPushButton::clicked, this, [this] {
    SetKey(Table->currentRow(), false, 0);
    SetKey(Table->currentRow(), true, 0);
    ShowRow(Table->currentRow());
  });
  // Comes after the connections, as the change of the current cell is what fills the edits for the
  // first row.
  if (!FCommands.empty()) Table->setCurrentCell(0, 0);
  resize(560, 480);
}

// Compares the edits with the stored binding of the row and passes only differences to SetKey.
// Leaving a row without typing anything thus takes no keys from other commands.
void TKeyMappingDialog::TakeEditedKeys(int Row) {
  if (Row < 0 || FShowing) return;
  // One key each: the first key of what was pressed counts.
  const auto Taken = [](const QKeySequence& S) { return S.isEmpty() ? 0 : S[0].toCombined(); };
  const TKeyBinding B = FCommands[static_cast<std::size_t>(Row)].Binding;
  if (Taken(KeyEdit->keySequence()) != B.Key) SetKey(Row, false, Taken(KeyEdit->keySequence()));
  if (Taken(AlternateKeyEdit->keySequence()) != B.AlternateKey)
    SetKey(Row, true, Taken(AlternateKeyEdit->keySequence()));
}

// The Ok button is connected to QDialog::accept, which is virtual, so the click arrives here. A
// key edit reports the end of recording only after a short wait, and this takes a key that is
// still within it.
void TKeyMappingDialog::accept() {
  TakeEditedKeys(Table->currentRow());
  QDialog::accept();
}

void TKeyMappingDialog::ShowRow(int Row) {
  const bool Any = Row >= 0;
  for (QWidget* W : std::initializer_list<QWidget*>{KeyEdit, AlternateKeyEdit, ClearButton})
    W->setEnabled(Any);
  if (!Any) return;
  const TKeyBinding& B = FCommands[static_cast<std::size_t>(Row)].Binding;
  // Calls to TakeEditedKeys or SetKey that come in while the edits are being filled are ignored.
  // Otherwise a half-filled pair could be stored as the user's choice.
  FShowing = true;
  KeyEdit->setKeySequence(QKeySequence(B.Key));
  AlternateKeyEdit->setKeySequence(QKeySequence(B.AlternateKey));
  FShowing = false;
}

// Stores a key in one of the two slots of a row and brings the table up to date. Key 0 clears the
// slot; it skips both the validity check and the search through the other commands.
void TKeyMappingDialog::SetKey(int Row, bool Alternate, int Key) {
  if (FShowing || Row < 0) return;
  // A key the text control cannot bind (a plain letter, say) is not taken.
  if (Key && !QsciCommand::validKey(Key)) {
    // Puts the stored keys back in the edits, so that the refused key does not stay on view or get
    // offered again.
    ShowRow(Row);
    return;
  }
  if (Key) {
    // Frees the key wherever it is held, including the other slot of this same row, before it is
    // assigned below. If Ctrl+D moves from one command to another, the first command's cell goes
    // blank at once.
    for (std::size_t I = 0; I < FCommands.size(); ++I) {
      TKeyBinding& Other = FCommands[I].Binding;
      if (Other.Key == Key) Other.Key = 0;
      if (Other.AlternateKey == Key) Other.AlternateKey = 0;
      Table->item(static_cast<int>(I), 1)->setText(KeyText(Other.Key));
      Table->item(static_cast<int>(I), 2)->setText(KeyText(Other.AlternateKey));
    }
  }
  TKeyBinding& B = FCommands[static_cast<std::size_t>(Row)].Binding;
  (Alternate ? B.AlternateKey : B.Key) = Key;
  // Column 1 shows the key and column 2 the alternate key; column 0 is the description.
  Table->item(Row, Alternate ? 2 : 1)->setText(KeyText(Key));
}

// Returns the bindings in the order of the commands given to the constructor, with cleared keys as
// 0. The command number inside each binding is never changed here.
std::vector<TKeyBinding> TKeyMappingDialog::Bindings() const {
  std::vector<TKeyBinding> Bindings;
  for (const TCommand& C : FCommands) Bindings.push_back(C.Binding);
  return Bindings;
}

}  // namespace telvo::notewell
