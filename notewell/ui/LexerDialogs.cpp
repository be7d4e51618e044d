/*
 * Lets the user edit the lexer library and the properties of a single lexer in tables. The library
 * dialog works on its own copy and shows one lexer at a time: choosing another in the list first
 * reads the tables back into the copy, then fills them from the new choice. OK reads the tables
 * once more and closes only if the rules of every lexer compile. The caller fetches the result
 * from Library() or Values(), since neither dialog changes the program's own library or an editor.
 */
#include "notewell/ui/LexerDialogs.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <sstream>

#include "core/MessageDlg.h"
#include "notewell/ui/Lexers.h"

namespace telvo::notewell {

namespace {

// The table starts without rows; the last column takes the width that is left over.
QTableWidget* NewTable(const QStringList& Captions, QWidget* Parent) {
  auto* T = new QTableWidget(0, static_cast<int>(Captions.size()), Parent);
  T->setHorizontalHeaderLabels(Captions);
  T->horizontalHeader()->setStretchLastSection(true);
  T->verticalHeader()->setVisible(false);
  return T;
}

// Replaces the whole contents. The table owns the new items and deletes the ones they displace. A
// row shorter than the table gives empty cells, because value() returns an empty string past the
// end.
void SetRows(QTableWidget* T, const std::vector<QStringList>& Rows) {
  T->setRowCount(static_cast<int>(Rows.size()));
  for (int R = 0; R < static_cast<int>(Rows.size()); ++R)
    for (int C = 0; C < T->columnCount(); ++C)
      T->setItem(R, C, new QTableWidgetItem(Rows[static_cast<std::size_t>(R)].value(C)));
}

// A cell may have no item, which counts as empty text. Blanks at both ends are dropped, so a cell
// holding only blanks is also empty to the row checks in TakeLexer.
std::string Cell(const QTableWidget* T, int R, int C) {
  const QTableWidgetItem* I = T->item(R, C);
  return I ? I->text().trimmed().toStdString() : std::string();
}

QString Q(const std::string& S) { return QString::fromStdString(S); }

// Split undoes this, so a list survives being shown and read back as long as no word contains a
// blank.
QString Joined(const std::vector<std::string>& Words) {
  QStringList L;
  for (const std::string& W : Words) L << Q(W);
  return L.join(u' ');
}

// Runs of blanks, tabs or line ends count as one separator, and blank text gives an empty list:
// "if  then" becomes two words.
std::vector<std::string> Split(const std::string& Text) {
  std::vector<std::string> Words;
  std::istringstream In(Text);
  for (std::string W; In >> W;) Words.push_back(W);
  return Words;
}

// A style that is bold and fills to the line end gives "BE". TakeLexer searches for the letters
// one by one, so the user may type them in another order, but only as capitals.
QString Flags(const TLexerStyleDef& S) {
  QString F;
  if (S.Bold) F += u'B';
  if (S.Italic) F += u'I';
  if (S.Underline) F += u'U';
  if (S.TitleCase) F += u'T';
  if (S.EolFill) F += u'E';
  return F;
}

// Tables with a button row to add and remove rows.
QWidget* TablePage(QTableWidget* Table, QWidget* Parent) {
  // The lambdas below use Table as their context object, so the connections end with the table.
  auto* Page = new QWidget(Parent);
  auto* Layout = new QVBoxLayout(Page);
  Layout->addWidget(Table);
  auto* Row = new QHBoxLayout;
  auto* Buttons = new QDialogButtonBox(Page);
  auto* Add = Buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::ActionRole);
  auto* Remove = Buttons->addButton(QStringLiteral("Remove"), QDialogButtonBox::ActionRole);
  QObject::connect(Add, &QAbstractButton::clicked, Table, [Table] {
    // Without a current row the new one goes to the end, otherwise right below the current one:
    // with row 2 current, it becomes row 3.
    const int R = Table->currentRow() < 0 ? Table->rowCount() : Table->currentRow() + 1;
    Table->insertRow(R);
    for (int C = 0; C < Table->columnCount(); ++C) Table->setItem(R, C, new QTableWidgetItem);
    Table->setCurrentCell(R, 0);
  });
  QObject::connect(Remove, &QAbstractButton::clicked, Table, [Table] {
    if (Table->currentRow() >= 0) Table->removeRow(Table->currentRow());
  });
  Row->addWidget(Buttons);
  Layout->addLayout(Row);
  return Page;
}

}  // namespace

TLexerLibraryDialog::TLexerLibraryDialog(const TLexerLibrary& Library, QWidget* Parent)
    : QDialog(Parent), FLibrary(Library) {
  // Only the copy in FLibrary is edited from here on; the caller's library stays as it was.
  setWindowTitle(QStringLiteral("Lexer Library"));
  auto* Layout = new QVBoxLayout(this);
  auto* Split = new QHBoxLayout;
  LexerList = new QListWidget(this);
  LexerList->setObjectName(QStringLiteral("LexerList"));
  LexerList->setMaximumWidth(180);
  for (const TLexerDefinition& D : FLibrary.Lexers) LexerList->addItem(Q(D.Name));
  Split->addWidget(LexerList);
  auto* Right = new QVBoxLayout;
  auto* Form = new QFormLayout;
  ExtensionsEdit = new QLineEdit(this);
  Form->addRow(QStringLiteral("&Extensions:"), ExtensionsEdit);
  Right->addLayout(Form);
  Pages = new QTabWidget(this);
  TokenTable = NewTable({QStringLiteral("Name"), QStringLiteral("Kind"), QStringLiteral("Style"),
                         QStringLiteral("Expression")}, this);
  WordTable = NewTable({QStringLiteral("Name"), QStringLiteral("Style"), QStringLiteral("Words")}, this);
  RangeTable = NewTable({QStringLiteral("Name"), QStringLiteral("Start"), QStringLiteral("End"),
                         QStringLiteral("Style"), QStringLiteral("Folded text"),
                         QStringLiteral("Closing text")}, this);
  StyleTable = NewTable({QStringLiteral("Name"), QStringLiteral("Text colour"),
                         QStringLiteral("Background"), QStringLiteral("Flags (B I U T E)")}, this);
  Pages->addTab(TablePage(TokenTable, this), QStringLiteral("Token rules"));
  Pages->addTab(TablePage(WordTable, this), QStringLiteral("Word lists"));
  Pages->addTab(TablePage(RangeTable, this), QStringLiteral("Ranges"));
  Pages->addTab(TablePage(StyleTable, this), QStringLiteral("Styles"));
  Right->addWidget(Pages);
  Split->addLayout(Right, 1);
  Layout->addLayout(Split);
  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(Buttons, &QDialogButtonBox::accepted, this, &TLexerLibraryDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Layout->addWidget(Buttons);
  // TakeLexer must run first, while the tables still hold the lexer being left; after ShowLexer
  // its edits would be gone. On the first selection FShown is still -1, so TakeLexer does nothing.
  connect(LexerList, &QListWidget::currentRowChanged, this, [this](int Row) {
    TakeLexer();
    ShowLexer(Row);
  });
  resize(900, 520);
  // Comes after the connection above, because the signal it sends is what fills the tables for the
  // first time.
  if (!FLibrary.Lexers.empty()) LexerList->setCurrentRow(0);
}

void TLexerLibraryDialog::ShowLexer(int Index) {
  // Stored even when the index is out of range, for instance -1 when no row is current. TakeLexer
  // then knows that the tables belong to no lexer.
  FShown = Index;
  if (Index < 0 || Index >= static_cast<int>(FLibrary.Lexers.size())) return;
  const TLexerDefinition& D = FLibrary.Lexers[static_cast<std::size_t>(Index)];
  ExtensionsEdit->setText(Joined(D.Extensions));
  std::vector<QStringList> Rows;
  // The kind is shown by its name, which TakeLexer turns back into a number.
  for (const TTokenRule& R : D.Tokens)
    Rows.push_back({Q(R.Name), QString::fromLatin1(TokenKindNames[R.Kind]), Q(R.Style), Q(R.Expression)});
  SetRows(TokenTable, Rows);
  Rows.clear();
  for (const TWordRule& W : D.Words) Rows.push_back({Q(W.Name), Q(W.Style), Joined(W.Words)});
  SetRows(WordTable, Rows);
  Rows.clear();
  for (const TRangeRule& R : D.Ranges)
    Rows.push_back({Q(R.Name), Q(R.Start), Q(R.End), Q(R.Style), Q(R.FoldedText), Q(R.ClosingText)});
  SetRows(RangeTable, Rows);
  Rows.clear();
  for (const TLexerStyleDef& S : D.Styles) Rows.push_back({Q(S.Name), Q(S.Fore), Q(S.Back), Flags(S)});
  SetRows(StyleTable, Rows);
  // The text control's own lexers keep their rules; only their extensions are the library's.
  const bool Rules = !IsStockLexerName(Q(D.Name));
  // Disabling a page disables its table and its Add and Remove buttons together.
  for (int P = 0; P < Pages->count(); ++P) Pages->widget(P)->setEnabled(Rules);
}

// Writes the edited fields back into the lexer that ShowLexer showed last. Each rule list is
// emptied and rebuilt from its table, so the order of the rows becomes the order of the rules, and
// removed rows disappear.
void TLexerLibraryDialog::TakeLexer() {
  if (FShown < 0 || FShown >= static_cast<int>(FLibrary.Lexers.size())) return;
  TLexerDefinition& D = FLibrary.Lexers[static_cast<std::size_t>(FShown)];
  D.Extensions = Split(ExtensionsEdit->text().toStdString());
  // Leaves the rule lists of a stock lexer as they are; its pages are disabled, so there is
  // nothing to read from them.
  if (IsStockLexerName(Q(D.Name))) return;
  D.Tokens.clear();
  for (int R = 0; R < TokenTable->rowCount(); ++R) {
    // The kind starts at 0 and changes only if the cell matches a kind name exactly, so an unknown
    // or empty kind becomes kind 0.
    TTokenRule T{Cell(TokenTable, R, 0), 0, Cell(TokenTable, R, 2), Cell(TokenTable, R, 3)};
    const std::string Kind = Cell(TokenTable, R, 1);
    for (int K = 0; K < TokenKindCount; ++K)
      if (Kind == TokenKindNames[K]) T.Kind = K;
    // A row is kept if either its name or its expression is filled in. A row just added and left
    // blank is dropped.
    if (!T.Name.empty() || !T.Expression.empty()) D.Tokens.push_back(T);
  }
  D.Words.clear();
  for (int R = 0; R < WordTable->rowCount(); ++R) {
    TWordRule W{Cell(WordTable, R, 0), Cell(WordTable, R, 1), Split(Cell(WordTable, R, 2))};
    if (!W.Name.empty() || !W.Words.empty()) D.Words.push_back(W);
  }
  D.Ranges.clear();
  for (int R = 0; R < RangeTable->rowCount(); ++R) {
    TRangeRule G{Cell(RangeTable, R, 0), Cell(RangeTable, R, 1), Cell(RangeTable, R, 2),
                 Cell(RangeTable, R, 3), Cell(RangeTable, R, 4), Cell(RangeTable, R, 5)};
    // The start text decides here: a range with a name but no start is dropped.
    if (!G.Start.empty()) D.Ranges.push_back(G);
  }
  D.Styles.clear();
  for (int R = 0; R < StyleTable->rowCount(); ++R) {
    TLexerStyleDef S;
    S.Name = Cell(StyleTable, R, 0);
    // Rules refer to styles by name, so a row without one is skipped whatever its colours and
    // flags.
    if (S.Name.empty()) continue;
    S.Fore = Cell(StyleTable, R, 1);
    S.Back = Cell(StyleTable, R, 2);
    const std::string F = Cell(StyleTable, R, 3);
    S.Bold = F.find('B') != std::string::npos;
    S.Italic = F.find('I') != std::string::npos;
    S.Underline = F.find('U') != std::string::npos;
    S.TitleCase = F.find('T') != std::string::npos;
    S.EolFill = F.find('E') != std::string::npos;
    D.Styles.push_back(S);
  }
}

// Reads the tables first, so edits to the lexer on show are included; that is why it is not const.
// It does so after Cancel too, so the caller must look at the dialog's result before using the
// library. The reference lasts only as long as the dialog.
const TLexerLibrary& TLexerLibraryDialog::Library() {
  TakeLexer();
  return FLibrary;
}

void TLexerLibraryDialog::accept() {
  TakeLexer();
  // A rule that does not compile would colour nothing: it is shown, and the dialog stays.
  for (std::size_t I = 0; I < FLibrary.Lexers.size(); ++I) {
    // Built only to learn whether the rules compile, then thrown away.
    const TRuleStyler Check(FLibrary.Lexers[I]);
    if (Check.Error().empty()) continue;
    // Selects the first lexer that failed before the message appears, so its rules stand behind
    // it. The remaining lexers are checked at the next OK.
    LexerList->setCurrentRow(static_cast<int>(I));
    Pages->setCurrentIndex(0);
    ShowMessageDlg(FLibrary.Lexers[I].Name + ": " + Check.Error(), TMsgDlgType::mtError, mbOK, 0);
    return;
  }
  QDialog::accept();
}

TLexerPropertiesDialog::TLexerPropertiesDialog(const QString& LexerName,
                                               const std::vector<TProperty>& Properties,
                                               QWidget* Parent)
    : QDialog(Parent) {
  setWindowTitle(QStringLiteral("Lexer Properties - ") + LexerName);
  auto* Layout = new QVBoxLayout(this);
  PropertyTable = NewTable({QStringLiteral("Property"), QStringLiteral("Value"), QStringLiteral("Description")}, this);
  PropertyTable->setRowCount(static_cast<int>(Properties.size()));
  for (int R = 0; R < static_cast<int>(Properties.size()); ++R) {
    const TProperty& P = Properties[static_cast<std::size_t>(R)];
    auto* Name = new QTableWidgetItem(Q(P.Name));
    // The name is the key that Values returns, so only the value column can be edited.
    Name->setFlags(Name->flags() & ~Qt::ItemIsEditable);
    auto* Description = new QTableWidgetItem(Q(P.Description));
    Description->setFlags(Description->flags() & ~Qt::ItemIsEditable);
    PropertyTable->setItem(R, 0, Name);
    PropertyTable->setItem(R, 1, new QTableWidgetItem(Q(P.Value)));
    PropertyTable->setItem(R, 2, Description);
  }
  PropertyTable->resizeColumnsToContents();
  Layout->addWidget(PropertyTable);
  if (Properties.empty()) Layout->addWidget(new QLabel(QStringLiteral("This lexer has no properties."), this));
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  Layout->addWidget(Buttons);
  resize(640, 400);
}

// Returns a name and value pair for each row in table order, whether the value was changed or not.
// Blanks around a value are trimmed by Cell.
std::vector<std::pair<std::string, std::string>> TLexerPropertiesDialog::Values() const {
  std::vector<std::pair<std::string, std::string>> V;
  for (int R = 0; R < PropertyTable->rowCount(); ++R)
    V.emplace_back(Cell(PropertyTable, R, 0), Cell(PropertyTable, R, 1));
  return V;
}

}  // namespace telvo::notewell
