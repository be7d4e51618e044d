/*
 * Drives a modal dialog that adds or edits one material of the sound absorption library, or adds a
 * block of them pasted from a spreadsheet. SetMaterialData must come first: it stores the library
 * pointer and fills the controls. Typing, mixing, taking a maximum and the construction calculator
 * then all write to the same eight coefficient cells, and rating, thumbnail, warnings and saving
 * read their values back from the text of those cells. FormulaString holds the construction behind
 * the coefficients and is dropped when they come from elsewhere, by mixing for instance. Closing
 * runs through reject and FormCloseQuery, which check the input, ask, and save; a failed write
 * takes the library changes back and leaves the dialog open.
 */
#include "materials/define/ui/DefineMaterialForm.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "core/MessageDlg.h"
#include "core/ui/GraphicsExport.h"
#include "core/ui/UiHelpers.h"
#include "materials/AbsorptionRating.h"
#include "materials/walls/ui/CalculatorWidgets.h"
#include "materials/walls/ui/MaterialCalculatorForm.h"
#include "room/AcousticHelpers.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace {

// Grid columns and the local arrays count the bands from 0, TSFreqArr counts them from 1; hence
// the b + 1 wherever one is copied to the other.
constexpr int Bands = 8;
const char* const BandFrequency[Bands] = {"63", "125", "250", "500", "1000", "2000", "4000", "8000"};
const char* const NoneChoice = "(none)";
const char* const NotEvaluated = "Error Material not evaluated.........";
const char* const CRLF = "\r\n";
// The 63 Hz and 8000 Hz cells of a pasted line may be left empty; they then hold this.
constexpr double MissingValue = -1;

// Fixed-point text that never goes through the locale.
std::string Fixed(double X, int Digits) {
  char Buf[64];
  const auto R = std::to_chars(Buf, Buf + sizeof Buf, X, std::chars_format::fixed, Digits);
  // to_chars writes no terminating zero, so the end of the text has to come from R.ptr.
  return std::string(Buf, R.ptr);
}

// Strips blanks and control characters at both ends. The comparison is made on unsigned bytes: a
// UTF-8 byte above 127 would be negative as a signed char and would be cut off as if it were a
// blank.
std::string Trim(const std::string& S) {
  std::size_t B = 0, E = S.size();
  while (B < E && static_cast<unsigned char>(S[B]) <= ' ') ++B;
  while (E > B && static_cast<unsigned char>(S[E - 1]) <= ' ') --E;
  return S.substr(B, E - B);
}

// The whole trimmed text as a finite number (a leading "+" allowed), without the locale.
bool ParseNumber(const std::string& Text, double& Value) {
  std::string S = Trim(Text);
  // from_chars refuses a leading plus sign, so it is taken off beforehand.
  if (!S.empty() && S[0] == '+') S.erase(0, 1);
  if (S.empty()) return false;
  double V = 0;
  const auto R = std::from_chars(S.data(), S.data() + S.size(), V);
  // The number must reach the end of the text: "0.5x" stops at the x and fails. from_chars also
  // reads "inf" and "nan", which isfinite turns away. Value is not touched on failure, and callers
  // count on that by presetting their default.
  if (R.ec != std::errc() || R.ptr != S.data() + S.size() || !std::isfinite(V)) return false;
  Value = V;
  return true;
}

bool ParseNumber(const QString& Text, double& Value) { return ParseNumber(Text.toStdString(), Value); }


// Gives one cell more than the line has tabs, each trimmed. Empty cells are kept so that positions
// stay true: "a", two tabs and "b" give "a", "", "b", and an empty line gives one empty cell.
std::vector<std::string> SplitTabs(const std::string& Line) {
  std::vector<std::string> Cells;
  std::size_t Start = 0;
  for (;;) {
    const std::size_t Tab = Line.find('\t', Start);
    Cells.push_back(Trim(Line.substr(Start, Tab == std::string::npos ? std::string::npos : Tab - Start)));
    if (Tab == std::string::npos) return Cells;
    Start = Tab + 1;
  }
}

// Used for lines quoted in error messages, where tabs would tear the text apart.
std::string TabsAsBlanks(std::string S) {
  std::replace(S.begin(), S.end(), '\t', ' ');
  return S;
}

// Each search resumes behind the inserted text, so a To that contains From cannot loop. From must
// not be empty, as it would then be found again at every position without end.
void ReplaceAll(std::string& S, const std::string& From, const std::string& To) {
  for (std::size_t P = S.find(From); P != std::string::npos; P = S.find(From, P + To.size()))
    S.replace(P, From.size(), To);
}

// One data line: False with the message in Error.
bool ParsePastedLine(const std::vector<std::string>& Captions, std::string Line, int LineIndex, TPastedMaterial& M,
                     std::string& Error) {
  // Trailing empty cells may be absent from a pasted line. Below 18 tabs it is filled up to 19,
  // which makes 20 cells; with 18 tabs or more it has at least 19. Either way cells 1 to 18 exist,
  // which the unchecked access through Cell needs.
  if (std::count(Line.begin(), Line.end(), '\t') < 18)
    while (std::count(Line.begin(), Line.end(), '\t') < 19) Line += '\t';
  const std::vector<std::string> C = SplitTabs(Line);
  // Cells are numbered from 1, as the columns of a spreadsheet: 1 to 10 hold texts, 11 to 18 the
  // eight coefficients.
  const auto Cell = [&C](int k) -> const std::string& { return C[static_cast<std::size_t>(k - 1)]; };
  const std::string Head = "Error in Line " + std::to_string(LineIndex) + ": " + TabsAsBlanks(Line) + CRLF;
  if (Cell(2).empty()) {
    Error = Head + "  Pruduct name must be at least one character long!";
    return false;
  }
  double V[Bands];
  for (int b = 0; b < Bands; ++b) {
    // Band 0 (63 Hz) stands in cell 11 and band 7 (8000 Hz) in cell 18, the two that may be empty.
    const int k = 11 + b;
    std::string T = Cell(k);
    if (T.empty() && (k == 11 || k == 18)) {
      V[b] = MissingValue;
      continue;
    }
    // Other decimal marks become a point, so "0,35" is read as 0.35. With two marks, as in
    // "1,234,5", the result is "1.234.5", which ParseNumber refuses because it cannot read to the
    // end.
    for (const char* From : {",", "?", "\xE2\x80\x9A"}) ReplaceAll(T, From, ".");
    if (!ParseNumber(T, V[b])) {
      Error = Head + "     Invalid absorption coefficient at " + BandFrequency[b] + " Hz";
      return false;
    }
    // Values above 1 are refused in every band; percentages are not converted here, unlike in
    // SetCoefficientText. A negative value is an error in the six middle bands only, since at the
    // two ends it counts as missing.
    if (V[b] > 1 || (V[b] < 0 && k != 11 && k != 18)) {
      Error = Head + "     Invalid absorption coefficient at  " + BandFrequency[b] + " Hz" + CRLF +
              "     Absorption coefficients must be in the range [0..1].";
      return false;
    }
  }
  // No negative coefficient is stored: a negative 63 Hz or 8000 Hz value counts as missing.
  const bool Low = V[0] < 0, High = V[7] < 0;
  // A missing end band takes the value of its neighbour: with cell 11 empty and 0.15 in cell 12,
  // 63 Hz becomes 0.15. This has to wait until the loop is done, when the neighbours have been
  // read and checked.
  if (Low) V[0] = V[1];
  if (High) V[7] = V[6];
  for (int b = 0; b < Bands; ++b) M.AbsCoeffs[b + 1] = static_cast<float>(V[b]);

  // The name is put together from the text cells: cells 1 and 2 give "Maker, Product", cells 3 to
  // 6 add ", caption=value", cells 7 to 9 ", caption: value" and cell 10 the reference. Empty
  // cells add nothing. The captions come from the header line, whose length ParsePastedMaterials
  // has checked before.
  std::string N = Cell(1);
  if (!N.empty()) N += ", ";
  N += Cell(2);
  for (int k = 3; k <= 6; ++k)
    if (!Cell(k).empty()) N += ", " + Captions[static_cast<std::size_t>(k - 1)] + "=" + Cell(k);
  if (!Cell(7).empty()) N += ", " + Captions[6] + ": " + Cell(7);
  if (Low && High)
    N += ", 63+8000 Hz extrapolated";
  else if (Low)
    N += ", 63 Hz extrapolated";
  else if (High)
    N += ", 8000 Hz extrapolated";
  for (int k = 8; k <= 9; ++k)
    if (!Cell(k).empty()) N += ", " + Captions[static_cast<std::size_t>(k - 1)] + ": " + Cell(k);
  if (!Cell(10).empty()) N += " (href= \"" + Cell(10) + "\")";
  M.Name = N;
  return true;
}

// A float editor (C locale) for some columns, a drop-down list for others.
class TGridDelegate : public QStyledItemDelegate {
 public:
  // Number of decimals and upper limit of a float editor; the lower limit is 0 for all of them.
  struct TSpin {
    int Decimals;
    double Max;
  };
  using QStyledItemDelegate::QStyledItemDelegate;
  // Keyed by column. A column found neither here nor in Combos gets the standard editor, and Spins
  // is looked up first.
  std::map<int, TSpin> Spins;
  // A function rather than a list, called each time an editor opens, so the editor offers the
  // choices as they are at that moment.
  std::map<int, std::function<QStringList()>> Combos;
  // Receives the position of the chosen entry. The delegate writes nothing into the cell for a
  // drop-down list; the receiver fills the row, including the cell that was edited.
  std::function<void(int Row, int Column, int Entry)> OnChoose;

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& O, const QModelIndex& I) const override {
    if (const auto S = Spins.find(I.column()); S != Spins.end()) {
      auto* E = new QDoubleSpinBox(Parent);
      // With the C locale the editor shows and takes a decimal point, the same form that
      // ParseNumber and Fixed use for the cell text.
      E->setLocale(QLocale::c());
      E->setDecimals(S->second.Decimals);
      E->setRange(0, S->second.Max);
      E->setSingleStep(0.01);
      E->setAlignment(Qt::AlignCenter);
      return E;
    }
    if (const auto C = Combos.find(I.column()); C != Combos.end()) {
      auto* E = new QComboBox(Parent);
      E->addItems(C->second());
      return E;
    }
    return QStyledItemDelegate::createEditor(Parent, O, I);
  }
  void setEditorData(QWidget* Editor, const QModelIndex& I) const override {
    if (auto* E = qobject_cast<QDoubleSpinBox*>(Editor)) {
      double V = 0;
      // A cell without a readable number, such as an empty one, leaves the new editor at its
      // starting value 0.
      if (ParseNumber(I.data().toString(), V)) E->setValue(V);
    } else if (auto* E = qobject_cast<QComboBox*>(Editor)) {
      // findText gives -1 for a text that is not in the list; the editor then starts on entry 0.
      E->setCurrentIndex(std::max(0, E->findText(I.data().toString())));
    } else {
      QStyledItemDelegate::setEditorData(Editor, I);
    }
  }
  void setModelData(QWidget* Editor, QAbstractItemModel* M, const QModelIndex& I) const override {
    if (auto* E = qobject_cast<QDoubleSpinBox*>(Editor)) {
      // Writing the text raises itemChanged, and through it a typed coefficient reaches
      // SetCoefficientText.
      M->setData(I, Q(Fixed(E->value(), E->decimals())));
    } else if (auto* E = qobject_cast<QComboBox*>(Editor)) {
      if (OnChoose) OnChoose(I.row(), I.column(), E->currentIndex());
    } else {
      QStyledItemDelegate::setModelData(Editor, M, I);
    }
  }
};

// Builds a grid whose columns from FirstBandColumn on are headed with the band frequencies; other
// headings stay empty for the caller to set. Every cell gets its own item, because the rest of the
// code uses item(r, c) without a null check.
QTableWidget* MakeGrid(QWidget* Parent, const char* Name, int Rows, int Columns, int FirstBandColumn) {
  auto* G = new QTableWidget(Rows, Columns, Parent);
  G->setObjectName(QLatin1String(Name));
  QStringList H;
  for (int c = 0; c < Columns; ++c)
    H << (c >= FirstBandColumn && c < FirstBandColumn + Bands ? QString("%1 Hz").arg(BandFrequency[c - FirstBandColumn])
                                                              : QString());
  G->setHorizontalHeaderLabels(H);
  for (int c = 0; c < Columns; ++c) G->setColumnWidth(c, c >= FirstBandColumn ? 66 : 56);
  // The coefficient grid starts with its bands at column 0 and has a single row, so it needs no
  // row header.
  G->verticalHeader()->setVisible(FirstBandColumn != 0);
  G->setEditTriggers(QAbstractItemView::AllEditTriggers);
  for (int r = 0; r < Rows; ++r)
    for (int c = 0; c < Columns; ++c) {
      auto* It = new QTableWidgetItem;
      It->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // Cells start read-only; SetEditable opens single columns afterwards.
      It->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
      G->setItem(r, c, It);
    }
  return G;
}

// Adds the flag to the existing ones, so the cells stay enabled and selectable.
void SetEditable(QTableWidget* G, int Column) {
  for (int r = 0; r < G->rowCount(); ++r) G->item(r, Column)->setFlags(G->item(r, Column)->flags() | Qt::ItemIsEditable);
}

// Undoes the saving steps when the library file could not be written.
class TLibraryUndo {
 public:
  // Holds a reference to the list, so the list must outlive this object. Nothing is undone on
  // destruction: the caller has to call Undo itself when the write failed.
  explicit TLibraryUndo(TMaterialLibStringList& L) : FList(L) {}
  // Must be called before the item is changed, as it copies the name and the material as they are
  // now. The item is remembered by position, so the list must not be sorted or shortened between
  // this call and Undo.
  void KeepItem(int Item) {
    FItem = Item;
    FName = FList.Strings(Item);
    FMaterial = FList.Objects(Item);
  }
  // Added materials are remembered by number and not by position, because sorting and deleting
  // move the positions.
  void AddedNumber(int32_t No) { FAdded.push_back(No); }
  void Undo() {
    // The position is looked up anew for each number, since every deletion shifts the items behind
    // it. A number that is no longer in the list is passed over.
    for (int32_t No : FAdded)
      if (const int i = FList.GetItemNumber(No); i >= 0) FList.Delete(i);
    if (FItem >= 0 && FItem < FList.Count()) {
      FList.SetStrings(FItem, FName);
      FList.Objects(FItem) = FMaterial;
    }
  }

 private:
  TMaterialLibStringList& FList;
  int FItem = -1;
  std::string FName;
  TLibMaterial FMaterial;
  std::vector<int32_t> FAdded;
};

// The hourglass while the dialog fills; restored and the dialog enabled again on every way out.
class TBusy {
 public:
  // Finally runs in the destructor, so it must not throw and may only use objects that outlive
  // this one.
  TBusy(QWidget* W, std::function<void()> Finally) : FW(W), FFinally(std::move(Finally)) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FW->setEnabled(false);
  }
  ~TBusy() {
    // The closing work comes first, while the dialog is still disabled and the hourglass shows.
    FFinally();
    QApplication::restoreOverrideCursor();
    FW->setEnabled(true);
  }
  // Override cursors form a stack in Qt: a copy would restore one more than was set and run the
  // closing work twice.
  TBusy(const TBusy&) = delete;
  TBusy& operator=(const TBusy&) = delete;

 private:
  QWidget* FW;
  std::function<void()> FFinally;
};

}  // namespace

// ---- the spreadsheet paste -----------------------------------------------------------------------

bool ParsePastedMaterials(const std::vector<std::string>& Lines, std::vector<TPastedMaterial>& Materials,
                          std::string& Error) {
  // The list is emptied at the start, but after a bad line it still holds the materials read
  // before that line. Use it only when the result is True.
  Materials.clear();
  if (Lines.size() < 2) {
    Error =
        "Data set form Excel must constain at least 2 lines!\n\r  a) one header line.\n\r  b) and one or more "
        "line(s) of data.";
    return false;
  }
  // 17 tabs separate 18 cells. The check also guarantees the captions 1 to 9 that ParsePastedLine
  // reads by position.
  if (std::count(Lines[0].begin(), Lines[0].end(), '\t') < 17) {
    Error = "Error in Line 0: " + TabsAsBlanks(Lines[0]) + " caption line should contain 18 cells!";
    return false;
  }
  const std::vector<std::string> Captions = SplitTabs(Lines[0]);
  for (std::size_t i = 1; i < Lines.size(); ++i) {
    if (Lines[i].size() <= 1 || Lines[i][0] == '#') continue;
    TPastedMaterial M;
    if (!ParsePastedLine(Captions, Lines[i], static_cast<int>(i), M, Error)) return false;
    Materials.push_back(std::move(M));
  }
  return true;
}

// Count numbers in a row from First must be free and within the limit: for First 100 and Count 5 a
// library material 104 is in the way, 105 is not. The arithmetic is in 64 bits, so a start near
// the limit cannot overflow.
bool PastedNumbersFree(const TMaterialStringList& Library, int64_t First, int64_t Count) {
  if (First < 0 || First + Count - 1 > MaxMaterialNo) return false;
  for (int i = 0; i < Library.Count(); ++i) {
    const int64_t No = Library.GetMatLibNumber(i);
    if (No >= First && No < First + Count) return false;
  }
  return true;
}

// One bar per band, standing on the lower edge. With W 120, H 50 and a coefficient of 0.3 a bar is
// 15 wide, begins at 35 and is 15 high. The width is a whole number, so up to seven pixels at the
// right edge stay free.
std::array<QRect, 8> ThumbnailBars(const TSFreqArr& AbsCoeffs, int W, int H) {
  std::array<QRect, 8> R;
  const int w = W / 8;
  for (int i = 1; i <= 8; ++i) {
    const int Top = static_cast<int>(std::nearbyint((1.0 - AbsCoeffs[i]) * H));
    R[static_cast<std::size_t>(i - 1)] = QRect(w * (i - 1), Top, w, H - Top);
  }
  return R;
}

// ---- the thumbnail --------------------------------------------------------------------------------

class TMaterialThumbnail : public QWidget {
 public:
  explicit TMaterialThumbnail(QWidget* Parent) : QWidget(Parent) { setMinimumSize(120, 50); }
  void SetCoefficients(const TSFreqArr& A) {
    FCoeffs = A;
    update();
  }
  // Size and background are parameters so that paintEvent and CopyThumbnail share the drawing: the
  // screen gets the button colour behind the bars, the copy gets white. All bars have one colour,
  // worked out from the coefficients together.
  void Paint(QPainter& P, int W, int H, const QColor& Back) const {
    P.fillRect(0, 0, W, H, Back);
    const QColor C = ToQColor(AbsorptionToColor(FCoeffs));
    for (const QRect& R : ThumbnailBars(FCoeffs, W, H)) P.fillRect(R, C);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter P(this);
    Paint(P, width(), height(), palette().color(QPalette::Button));
  }

 private:
  TSFreqArr FCoeffs{};
};

// ---- building ------------------------------------------------------------------------------------

TDefineMaterialForm::TDefineMaterialForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("DefineMaterialForm"));
  setModal(true);
  // Closing frees the dialog; its owner keeps it in a guarded pointer.
  setAttribute(Qt::WA_DeleteOnClose);
  // Controls before menu: BuildMenu attaches its bar to the layout that is created here.
  BuildControls();
  BuildMenu();
  if (QScreen* S = screen()) resize(std::min(960, S->availableGeometry().width() * 95 / 100), height());
}

TDefineMaterialForm::~TDefineMaterialForm() = default;

// Builds the coefficient box at the top and the five pages below it. Widgets and delegates get a
// Qt parent that frees them, hence no deletes. The grids hold no material yet; SetMaterialData
// fills them.
void TDefineMaterialForm::BuildControls() {
  auto* L = new QVBoxLayout(this);
  MaterialGroupBox = new QGroupBox(this);
  auto* GL = new QVBoxLayout(MaterialGroupBox);
  auto* Top = new QHBoxLayout;
  Top->addWidget(new QLabel(QStringLiteral("Number"), MaterialGroupBox));
  MatNumberAdvSpinEdit = new QSpinBox(MaterialGroupBox);
  MatNumberAdvSpinEdit->setObjectName(QStringLiteral("MatNumberAdvSpinEdit"));
  // Numbers below 3 cannot be chosen for a material here; the first number of a pasted block has
  // the same range.
  MatNumberAdvSpinEdit->setRange(3, MaxMaterialNo);
  MatNumberAdvSpinEdit->setSingleStep(50);
  MatNumberAdvSpinEdit->setLocale(QLocale::c());
  Top->addWidget(MatNumberAdvSpinEdit);
  Top->addWidget(new QLabel(QStringLiteral("Description"), MaterialGroupBox));
  MaterialDescriptionAdvEdit = new QLineEdit(MaterialGroupBox);
  MaterialDescriptionAdvEdit->setObjectName(QStringLiteral("MaterialDescriptionAdvEdit"));
  Top->addWidget(MaterialDescriptionAdvEdit, 1);
  GL->addLayout(Top);
  auto* Mid = new QHBoxLayout;
  AbsAdvStringGrid = MakeGrid(MaterialGroupBox, "AbsAdvStringGrid", 1, 10, 0);
  AbsAdvStringGrid->setHorizontalHeaderItem(8, new QTableWidgetItem(QStringLiteral("α(w)")));
  AbsAdvStringGrid->setHorizontalHeaderItem(9, new QTableWidgetItem(QStringLiteral("Class")));
  for (int c = 0; c < 10; ++c) AbsAdvStringGrid->setColumnWidth(c, c == 9 ? 104 : c == 8 ? 80 : 66);
  // Makes 716 pixels: eight bands, the two rating columns and 4 for the frame. The scroll bar is
  // off, so anything narrower would hide columns.
  AbsAdvStringGrid->setMinimumWidth(8 * 66 + 80 + 104 + 4);
  AbsAdvStringGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (int c : {8, 9}) AbsAdvStringGrid->item(0, c)->setTextAlignment(Qt::AlignCenter);
  for (int c = 0; c < Bands; ++c) SetEditable(AbsAdvStringGrid, c);
  AbsAdvStringGrid->setFixedHeight(AbsAdvStringGrid->horizontalHeader()->sizeHint().height() +
                                   AbsAdvStringGrid->rowHeight(0) + 4);
  auto* AbsDelegate = new TGridDelegate(AbsAdvStringGrid);
  // The limit is 100 and not 1, because a value above 1 is taken as a percentage by
  // SetCoefficientText.
  for (int c = 0; c < Bands; ++c) AbsDelegate->Spins[c] = {5, 100};
  AbsAdvStringGrid->setItemDelegate(AbsDelegate);
  connect(AbsAdvStringGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* It) {
    // FFilling tells the program's own changes from typed ones. Without it every text set by the
    // code would come back as user input. Columns 8 and 9 hold the calculated rating and are never
    // input.
    if (!FFilling && It->column() < Bands) SetCoefficientText(It->column(), It->text());
  });
  Mid->addWidget(AbsAdvStringGrid, 1);
  SurfMatPaintBox = new TMaterialThumbnail(MaterialGroupBox);
  SurfMatPaintBox->setObjectName(QStringLiteral("SurfMatPaintBox"));
  Mid->addWidget(SurfMatPaintBox);
  GL->addLayout(Mid);
  auto* Warn = new QHBoxLayout;
  LowAbsWarningLabel = new QLabel(QStringLiteral("Low absorption values."), MaterialGroupBox);
  HighAbsWarningLabel = new QLabel(QStringLiteral("High absorption values."), MaterialGroupBox);
  ManualEditWarningLabel = new QLabel(QStringLiteral("Manually edited values."), MaterialGroupBox);
  // These are the colours EvaluateWarnings gives to the cells, so the labels act as their legend;
  // change both places together.
  const std::pair<QLabel*, QColor> Coloured[] = {{LowAbsWarningLabel, QColor(215, 228, 242)},
                                                 {HighAbsWarningLabel, QColor(255, 228, 196)},
                                                 {ManualEditWarningLabel, QColor(255, 255, 225)}};
  for (const auto& [Label, Colour] : Coloured) {
    // Without this a label would not paint the background colour set in its palette.
    Label->setAutoFillBackground(true);
    QPalette P = Label->palette();
    P.setColor(QPalette::Window, Colour);
    Label->setPalette(P);
    Label->hide();
    Warn->addWidget(Label);
  }
  Warn->addStretch(1);
  RemoveConstructionPanel = new QWidget(MaterialGroupBox);
  auto* RL = new QHBoxLayout(RemoveConstructionPanel);
  RL->setContentsMargins(0, 0, 0, 0);
  RemoveConstructionButton = new QPushButton(QStringLiteral("Remove construction"), RemoveConstructionPanel);
  RL->addWidget(RemoveConstructionButton);
  connect(RemoveConstructionButton, &QPushButton::clicked, this, [this] { RemoveConstruction(); });
  Warn->addWidget(RemoveConstructionPanel);
  GL->addLayout(Warn);
  L->addWidget(MaterialGroupBox);

  AdvPageControl = new QTabWidget(this);
  DefineAMaterialAdvTabSheet = new QWidget;
  AdvPageControl->addTab(DefineAMaterialAdvTabSheet, QStringLiteral("Define a material"));

  // Mixing.
  MixMaterialAdvTabSheet = new QWidget;
  auto* ML = new QVBoxLayout(MixMaterialAdvTabSheet);
  // Columns: 0 number, 1 percentage, 2 name, 3 to 10 the bands. The rest of the mixing code uses
  // these positions as plain numbers.
  MixMaterialsAdvStringGrid = MakeGrid(MixMaterialAdvTabSheet, "MixMaterialsAdvStringGrid", 4, 11, 3);
  MixMaterialsAdvStringGrid->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("No.")));
  MixMaterialsAdvStringGrid->setHorizontalHeaderItem(1, new QTableWidgetItem(QStringLiteral("%")));
  MixMaterialsAdvStringGrid->setHorizontalHeaderItem(2, new QTableWidgetItem(QStringLiteral("Material")));
  for (int r = 0; r < 4; ++r) MixMaterialsAdvStringGrid->item(r, 2)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  SetEditable(MixMaterialsAdvStringGrid, 1);
  SetEditable(MixMaterialsAdvStringGrid, 2);
  MixMaterialsAdvStringGrid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  auto* MixDelegate = new TGridDelegate(MixMaterialsAdvStringGrid);
  MixDelegate->Spins[1] = {2, 100};
  // Reads the member when an editor opens; at this point the list is still empty, as
  // SetMaterialData fills it later.
  MixDelegate->Combos[2] = [this] { return SelectMaterialsStringList; };
  MixDelegate->OnChoose = [this](int Row, int, int Entry) { SelectMixMaterial(Row, Entry); };
  MixMaterialsAdvStringGrid->setItemDelegate(MixDelegate);
  connect(MixMaterialsAdvStringGrid->verticalHeader(), &QHeaderView::sectionClicked, MixMaterialsAdvStringGrid,
          &QTableWidget::selectRow);
  ML->addWidget(MixMaterialsAdvStringGrid, 1);
  CalculateBitBtn = new QPushButton(QStringLiteral("Calculate mixed material"), MixMaterialAdvTabSheet);
  connect(CalculateBitBtn, &QPushButton::clicked, this, [this] { CalculateMixedMaterial(); });
  ML->addWidget(CalculateBitBtn, 0, Qt::AlignHCenter);
  AdvPageControl->addTab(MixMaterialAdvTabSheet, QStringLiteral("Mix a material"));

  // Maximum.
  MaxOfAdvTabSheet = new QWidget;
  auto* XL = new QVBoxLayout(MaxOfAdvTabSheet);
  // Columns: 0 number, 1 name, 2 to 9 the bands. Without a percentage column all of them lie one
  // place further left than in the mixing grid.
  MaxOfAdvStringGrid = MakeGrid(MaxOfAdvTabSheet, "MaxOfAdvStringGrid", 2, 10, 2);
  MaxOfAdvStringGrid->setHorizontalHeaderItem(0, new QTableWidgetItem(QStringLiteral("No.")));
  MaxOfAdvStringGrid->setHorizontalHeaderItem(1, new QTableWidgetItem(QStringLiteral("Material")));
  for (int r = 0; r < 2; ++r) MaxOfAdvStringGrid->item(r, 1)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  SetEditable(MaxOfAdvStringGrid, 1);
  MaxOfAdvStringGrid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  auto* MaxDelegate = new TGridDelegate(MaxOfAdvStringGrid);
  MaxDelegate->Combos[1] = [this] { return SelectMaterialsStringList; };
  MaxDelegate->OnChoose = [this](int Row, int, int Entry) { SelectMaxMaterial(Row, Entry); };
  MaxOfAdvStringGrid->setItemDelegate(MaxDelegate);
  XL->addWidget(MaxOfAdvStringGrid, 1);
  MaxOfBitBtn = new QPushButton(QStringLiteral("Calculate max material"), MaxOfAdvTabSheet);
  connect(MaxOfBitBtn, &QPushButton::clicked, this, [this] { CalculateMaxMaterial(); });
  XL->addWidget(MaxOfBitBtn, 0, Qt::AlignHCenter);
  AdvPageControl->addTab(MaxOfAdvTabSheet, QStringLiteral("Max absorption of...."));

  // Pasting.
  PasteMaterialsFromExcelAdvTabSheet = new QWidget;
  auto* PL = new QVBoxLayout(PasteMaterialsFromExcelAdvTabSheet);
  PasteMaterialsFromExcelMemo = new QPlainTextEdit(PasteMaterialsFromExcelAdvTabSheet);
  PasteMaterialsFromExcelMemo->setObjectName(QStringLiteral("PasteMaterialsFromExcelMemo"));
  PasteMaterialsFromExcelMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  PasteMaterialsFromExcelMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  PasteMaterialsFromExcelMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  PL->addWidget(PasteMaterialsFromExcelMemo, 1);
  auto* PB = new QHBoxLayout;
  PB->addWidget(new QLabel(QStringLiteral("First pasted material number"), PasteMaterialsFromExcelAdvTabSheet));
  FirstMaterialinSequenceAdvSpinEdit = new QSpinBox(PasteMaterialsFromExcelAdvTabSheet);
  FirstMaterialinSequenceAdvSpinEdit->setObjectName(QStringLiteral("FirstMaterialinSequenceAdvSpinEdit"));
  FirstMaterialinSequenceAdvSpinEdit->setRange(3, MaxMaterialNo);
  FirstMaterialinSequenceAdvSpinEdit->setSingleStep(50);
  FirstMaterialinSequenceAdvSpinEdit->setLocale(QLocale::c());
  PB->addWidget(FirstMaterialinSequenceAdvSpinEdit);
  AddPastedMaterialsButton = new QPushButton(QStringLiteral("Add materials and close"), PasteMaterialsFromExcelAdvTabSheet);
  connect(AddPastedMaterialsButton, &QPushButton::clicked, this, [this] { AddPastedMaterials(); });
  PB->addStretch(1);
  PB->addWidget(AddPastedMaterialsButton);
  PB->addStretch(1);
  PL->addLayout(PB);
  AdvPageControl->addTab(PasteMaterialsFromExcelAdvTabSheet, QStringLiteral("Paste materials from Excel"));

  // The calculator.
  MaterialCalculatorTabSheet = new QWidget;
  auto* CL = new QVBoxLayout(MaterialCalculatorTabSheet);
  CL->setContentsMargins(0, 0, 0, 0);
  _MaterialCalculatorForm = new TMaterialCalculatorForm(MaterialCalculatorTabSheet);
  CL->addWidget(_MaterialCalculatorForm);
  // Direct: the coefficients and formula are read before the calculator's emit returns.
  connect(_MaterialCalculatorForm, &TMaterialCalculatorForm::TransferCalculatedMaterial, this,
          [this] { TransferCalculatedMaterial(); }, Qt::DirectConnection);
  AdvPageControl->addTab(MaterialCalculatorTabSheet, QStringLiteral("Material Calculator"));
  L->addWidget(AdvPageControl, 1);
  // Connected after the last page was added: adding the first page already changes the current
  // one, and PageChanged would then use menu entries and pages that do not exist yet.
  connect(AdvPageControl, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
}

void TDefineMaterialForm::BuildMenu() {
  auto* Bar = new QMenuBar(this);
  layout()->setMenuBar(Bar);
  Addoreditamaterial1 = Bar->addMenu(QStringLiteral("Options"));
  Copygraph = Addoreditamaterial1->addAction(QStringLiteral("Copy absorption thumbnail"));
  connect(Copygraph, &QAction::triggered, this, [this] { CopyThumbnail(); });
  CopyAbsorptionGraphToClipBoardMenu = Addoreditamaterial1->addAction(QStringLiteral("Copy selected graph"));
  connect(CopyAbsorptionGraphToClipBoardMenu, &QAction::triggered, this, [this] { CopySelectedGraph(); });
  N1 = Addoreditamaterial1->addSeparator();
  Exportvalues1 = Addoreditamaterial1->addAction(QStringLiteral("Copy values to clipboard"));
  connect(Exportvalues1, &QAction::triggered, this, [this] {
    if (AdvPageControl->currentWidget() == MaterialCalculatorTabSheet) _MaterialCalculatorForm->Exportvalues();
  });
  Exportthirdoctavevalues1 = Addoreditamaterial1->addAction(QStringLiteral("Copy 1/3 oct. values to clipboard"));
  connect(Exportthirdoctavevalues1, &QAction::triggered, this, [this] {
    if (AdvPageControl->currentWidget() == MaterialCalculatorTabSheet)
      _MaterialCalculatorForm->Exportthirdoctavevalues();
  });
  connect(Addoreditamaterial1, &QMenu::aboutToShow, this, [this] {
    if (AdvPageControl->currentWidget() != MaterialCalculatorTabSheet) return;
    // The graph selected in the calculator is used directly as an index, so the order of these
    // texts must match its values, which have to stay within 0 to 2.
    static const char* const Caption[] = {"Copy selected graph (absorption graph)",
                                          "Copy selected graph (cross-section graph)",
                                          "Copy selected graph (resonator panel graph)"};
    CopyAbsorptionGraphToClipBoardMenu->setText(QLatin1String(Caption[_MaterialCalculatorForm->SelettedGraph()]));
  });
}

// ---- filling ---------------------------------------------------------------------------------------

void TDefineMaterialForm::SetMaterialData(TMaterialLibStringList& AMaterialLibStringList, int32_t AMatLibNo,
                                          bool AnEdit) {
  // EvaluateWarnings runs when Busy goes out of scope, that is after coefficients, formula and
  // calculator have all been filled.
  TBusy Busy(this, [this] { EvaluateWarnings(); });
  // Only the pointer is kept, so the library must live as long as the dialog uses it.
  MaterialLibStringList = &AMaterialLibStringList;
  MatLibNo = AMatLibNo;
  Edit = AnEdit;
  TMaterialLibStringList& Lib = AMaterialLibStringList;
  const int Item = Lib.GetItemNumber(MatLibNo);
  const int64_t Next = Lib.GetNextFreeLibraryNumber(Item);
  // The proposal for a pasted block is rounded up to a full hundred: 1234 gives 1300, while 1200
  // stays. When there is no free number the 0 is raised to 3 by the range of the spin box.
  FirstMaterialinSequenceAdvSpinEdit->setValue(
      static_cast<int>(std::min<int64_t>(Next > 0 ? (Next + 99) / 100 * 100 : 0, MaxMaterialNo)));
  std::string Name;
  if (Item >= 0) Name = Lib.Strings(Item);
  if (Edit) {
    MatNumberAdvSpinEdit->setValue(MatLibNo);
    // An existing material keeps its number; SaveMaterial finds the item to change by it.
    MatNumberAdvSpinEdit->setEnabled(false);
    setWindowTitle(QStringLiteral("Edit an existing material."));
    MaterialDescriptionAdvEdit->setText(Q(Name));
  } else {
    MatNumberAdvSpinEdit->setValue(static_cast<int>(std::max<int64_t>(Next, 3)));
    setWindowTitle(QStringLiteral("Add a new material."));
    MaterialDescriptionAdvEdit->setText(Q("New material #copy of material " + std::to_string(MatLibNo)));
  }
  TSFreqArr A{};
  Lib.GetAbsCoeffsForLibId(MatLibNo, A);
  SetGridCoeffs(A);
  // Emptied first, so that a lookup which sets nothing leaves no formula of an earlier material
  // behind.
  FormulaString.clear();
  Lib.GetFormulaForLibId(MatLibNo, FormulaString);

  // Entry 0 means no material and entry p + 1 is library item p. FillChoiceRow depends on this
  // shift when it reads item Entry - 1.
  SelectMaterialsStringList = {QLatin1String(NoneChoice)};
  for (int p = 0; p < Lib.Count(); ++p)
    SelectMaterialsStringList << Q(std::to_string(Lib.GetMatLibNumber(p)) + "  " + Lib.Strings(p));
  for (int r = 1; r < 4; ++r) SelectMixMaterial(r, 0);
  for (int r = 1; r < 2; ++r) SelectMaxMaterial(r, 0);
  // The first row starts with the material itself. If its number was not found, Item is -1 and the
  // sum gives entry 0, an empty row.
  SelectMixMaterial(0, Item + 1);
  SelectMaxMaterial(0, Item + 1);
  // Has to follow SelectMixMaterial, which sets the percentage of an empty row to 0.
  MixMaterialsAdvStringGrid->item(0, 1)->setText(Q(Fixed(100, 2)));

  const bool HasFormula = !FormulaString.empty();
  Exportvalues1->setVisible(HasFormula);
  Exportthirdoctavevalues1->setVisible(HasFormula);
  if (HasFormula) _MaterialCalculatorForm->LoadFromFormula(FormulaString);
  RemoveConstructionPanel->setVisible(HasFormula);
  {
    // The signal is held back so that PageChanged runs exactly once, by the call below. Relying on
    // the signal would not do either: it stays out when the wanted page is already the current
    // one.
    const QSignalBlocker B(AdvPageControl);
    AdvPageControl->setCurrentWidget(HasFormula ? MaterialCalculatorTabSheet : DefineAMaterialAdvTabSheet);
  }
  PageChanged();
}

// Sets all eight cells in one go and then refreshes rating and thumbnail once. The warnings are
// left to the caller, because they also depend on FormulaString, which may still have to change.
void TDefineMaterialForm::SetGridCoeffs(const TSFreqArr& A) {
  FFilling = true;
  for (int b = 0; b < Bands; ++b) {
    QTableWidgetItem* It = AbsAdvStringGrid->item(0, b);
    It->setText(Q(Fixed(A[b + 1], 5)));
    // Keeps the last accepted value beside the text; SetCoefficientText goes back to it when the
    // input is unusable.
    It->setData(Qt::UserRole, static_cast<double>(A[b + 1]));
  }
  FFilling = false;
  RefreshRating();
}

// Reads the visible text and not the stored value, so what is rated and saved is what the user
// sees: 0.123456 is shown, and used, as 0.12346. An unreadable cell counts as 0.
TSFreqArr TDefineMaterialForm::GridCoeffs() const {
  TSFreqArr A{};
  for (int b = 0; b < Bands; ++b) {
    double V = 0;
    ParseNumber(AbsAdvStringGrid->item(0, b)->text(), V);
    A[b + 1] = static_cast<float>(V);
  }
  return A;
}

void TDefineMaterialForm::RefreshRating() {
  const TSFreqArr A = GridCoeffs();
  const TAbsorptionRating R = WeightedAbsorption(A);
  // FFilling is a plain flag and not a counter. This method leaves it false, so callers must
  // finish their own filling before they call it.
  FFilling = true;
  AbsAdvStringGrid->item(0, 8)->setText(Q(AlphaWText(R)));
  AbsAdvStringGrid->item(0, 9)->setText(Q(AbsorptionClass(R.AlphaW)));
  FFilling = false;
  SurfMatPaintBox->SetCoefficients(A);
}

void TDefineMaterialForm::SetCoefficientText(int Band, const QString& Text) {
  QTableWidgetItem* It = AbsAdvStringGrid->item(0, Band);
  // Starts with the last accepted value, so a text that is no number or is negative puts the old
  // value back into the cell.
  double V = It->data(Qt::UserRole).toDouble();
  double Typed = 0;
  // A value above 1 is a percentage.
  if (ParseNumber(Text, Typed) && Typed >= 0) V = Typed > 1 ? Typed / 100 : Typed;
  FFilling = true;
  // The cell gets the normalised text. This raises itemChanged again, and without FFilling the
  // method would call itself.
  It->setText(Q(Fixed(V, 5)));
  It->setData(Qt::UserRole, V);
  FFilling = false;
  RefreshRating();
  EvaluateWarnings();
}

// Starts over each time: the labels are hidden and every band gets a fresh colour, so nothing
// remains of an earlier state. Call it when coefficients and FormulaString are both up to date.
void TDefineMaterialForm::EvaluateWarnings() {
  LowAbsWarningLabel->hide();
  HighAbsWarningLabel->hide();
  ManualEditWarningLabel->hide();
  const TSFreqArr A = GridCoeffs();
  std::optional<TSFreqArr> Calc;
  if (!FormulaString.empty()) {
    bool Ok = true;
    Calc = _MaterialCalculatorForm->GetAbsCoeffs(Ok, false);
  }
  // Setting a background raises itemChanged just as a new text does, hence the guard around the
  // loop.
  FFilling = true;
  for (int b = 0; b < Bands; ++b) {
    QColor C = Qt::white;
    // The limits themselves give no warning: exactly 0.05 is not low and exactly 0.95 is not high.
    if (A[b + 1] < 0.05f) {
      C = QColor(215, 228, 242);
      LowAbsWarningLabel->show();
    } else if (A[b + 1] > 0.95f) {
      C = QColor(255, 228, 196);
      HighAbsWarningLabel->show();
    }
    // Compared as text with five decimals, so differences that are not visible do not count as an
    // edit. Being the last test, it decides the cell colour; a band at 0.03 that differs from the
    // construction gets the edit colour while the low warning still shows.
    if (Calc && Fixed((*Calc)[b + 1], 5) != AbsAdvStringGrid->item(0, b)->text().toStdString()) {
      C = QColor(255, 255, 225);
      ManualEditWarningLabel->show();
    }
    AbsAdvStringGrid->item(0, b)->setBackground(C);
  }
  FFilling = false;
}

// ---- the choices of the mix and maximum grids ------------------------------------------------------

namespace {

// Row Row of grid G: the number in column 0, the name in NameColumn, the coefficients from
// FirstBand on, the number cell in the material's colour. Entry 0 empties the row.
void FillChoiceRow(QTableWidget* G, int Row, int NameColumn, int FirstBand, const TMaterialLibStringList* Lib,
                   const QStringList& Choices, int Entry) {
  // Without a library, or with an entry outside 1 to the number of materials, the row is emptied.
  // Entry - 1 is therefore a valid item further down.
  const bool Material = Lib != nullptr && Entry > 0 && Entry <= Lib->Count();
  QTableWidgetItem* No = G->item(Row, 0);
  G->item(Row, NameColumn)->setText(Material ? Choices.value(Entry) : QLatin1String(NoneChoice));
  if (!Material) {
    // An empty number cell is the mark of an unused row; both calculations and SelectMixMaterial
    // test for it.
    No->setText(QString());
    // Empty brushes bring back the normal colours; otherwise the cell would keep those of the
    // former material.
    No->setBackground(QBrush());
    No->setForeground(QBrush());
    for (int b = 0; b < Bands; ++b) G->item(Row, FirstBand + b)->setText(QString());
    return;
  }
  const TSFreqArr A = Lib->GetAbsCoeffs(Entry - 1);
  No->setText(QString::number(Lib->GetMatLibNumber(Entry - 1)));
  const TColor C = AbsorptionToColor(A);
  No->setBackground(ToQColor(C));
  No->setForeground(ToQColor(ContrastTextColor(C)));
  for (int b = 0; b < Bands; ++b) G->item(Row, FirstBand + b)->setText(Q(Fixed(A[b + 1], 5)));
}

}  // namespace

// A row without a material gets 0 percent, so that its old share no longer counts in the sum.
// Choosing another material leaves the percentage as it is.
void TDefineMaterialForm::SelectMixMaterial(int Row, int Entry) {
  FillChoiceRow(MixMaterialsAdvStringGrid, Row, 2, 3, MaterialLibStringList, SelectMaterialsStringList, Entry);
  if (MixMaterialsAdvStringGrid->item(Row, 0)->text().isEmpty())
    MixMaterialsAdvStringGrid->item(Row, 1)->setText(Q(Fixed(0, 2)));
}

void TDefineMaterialForm::SelectMaxMaterial(int Row, int Entry) {
  FillChoiceRow(MaxOfAdvStringGrid, Row, 1, 2, MaterialLibStringList, SelectMaterialsStringList, Entry);
}

// ---- mixing, maximum, construction ----------------------------------------------------------------

void TDefineMaterialForm::CommitEdits() {
  // Moving the current cell commits an open editor.
  for (QTableWidget* G : {AbsAdvStringGrid, MixMaterialsAdvStringGrid, MaxOfAdvStringGrid}) {
    // The calculations and the closing checks read cell texts, which a value still being typed has
    // not reached.
    const QModelIndex Was = G->currentIndex();
    G->setCurrentIndex(QModelIndex());
    G->setCurrentIndex(Was);
  }
}

// Common end of mixing and maximum. The coefficients no longer come from a construction, so
// formula and layers go before the warnings are evaluated; otherwise the bands would be compared
// with the old construction and marked as edited.
void TDefineMaterialForm::AfterMixOrMax() {
  SurfMatPaintBox->SetCoefficients(GridCoeffs());
  FormulaString.clear();
  _MaterialCalculatorForm->ClearLayerList();
  RemoveConstructionPanel->hide();
  EvaluateWarnings();
}

void TDefineMaterialForm::CalculateMixedMaterial() {
  CommitEdits();
  QTableWidget* G = MixMaterialsAdvStringGrid;
  const int Rows = G->rowCount();
  // Reads the cell on every call, because the percentage of the last material is rewritten halfway
  // through. An unreadable cell counts as 0.
  const auto Percent = [G](int r) {
    double P = 0;
    ParseNumber(G->item(r, 1)->text(), P);
    return P;
  };
  double S = 0;
  for (int r = 0; r < Rows; ++r)
    if (Percent(r) > 0) S += Percent(r);
  if (S == 0) {
    ShowMessageDlg("Unable to calculate mixed material - no materials or percentages selected!",
                   TMsgDlgType::mtError, mbOK);
    MaterialDescriptionAdvEdit->setText(QLatin1String(NotEvaluated));
    AfterMixOrMax();
    return;
  }
  int n = 0, Last = -1;
  for (int r = 0; r < Rows; ++r)
    if (!G->item(r, 0)->text().isEmpty()) {
      ++n;
      Last = r;
    }
  // With several materials the last one is set to whatever is left of 100: 40, 30 and 50 sum to
  // 120, less the last 50 is 70, so the last becomes 30. A single material keeps the percentage
  // typed for it, so 60 gives 60 percent of its coefficients.
  if (n > 1) {
    // The last material takes the remainder.
    S -= Percent(Last);
    G->item(Last, 1)->setText(Q(Fixed(std::fabs(100 - S), 2)));
  }
  // With several materials S is by now the sum without the last one. Shares of 80 and 50 before it
  // make 130, which leaves no remainder, and the mixture is refused.
  if (S > 100) {
    ShowMessageDlg("Unable to calculate mixed material - specify reasonable percentages /materials!",
                   TMsgDlgType::mtError, mbOK);
    MaterialDescriptionAdvEdit->setText(QLatin1String(NotEvaluated));
    AfterMixOrMax();
    return;
  }
  double C[Bands] = {};
  std::string Description;
  for (int r = 0; r < Rows; ++r) {
    // The empty number of an unused row turns into 0, which keeps the row out of the description.
    const int32_t No = G->item(r, 0)->text().toInt();
    TSFreqArr A{};
    MaterialLibStringList->GetAbsCoeffsForLibId(No, A);
    // Average weighted by area share: 40 percent of 0.50 and 60 percent of 0.10 give 0.20 + 0.06 =
    // 0.26. The sum is kept in double and narrowed to float once at the end.
    for (int b = 0; b < Bands; ++b) C[b] += Percent(r) * A[b + 1] / 100;
    if (No > 0) Description += Fixed(Percent(r), 2) + "% Mat. " + std::to_string(No) + ", ";
  }
  MaterialDescriptionAdvEdit->setText(Q(Description));
  TSFreqArr A{};
  for (int b = 0; b < Bands; ++b) A[b + 1] = static_cast<float>(C[b]);
  // The grid comes first, as AfterMixOrMax reads the cells for thumbnail and warnings.
  SetGridCoeffs(A);
  AfterMixOrMax();
}

void TDefineMaterialForm::CalculateMaxMaterial() {
  CommitEdits();
  QTableWidget* G = MaxOfAdvStringGrid;
  TSFreqArr C{};
  std::string Description = "Max coefficients of material:";
  // Runs from the last row to the first, so the description names the lower material first; the
  // coefficients do not depend on the order.
  for (int r = G->rowCount() - 1; r >= 0; --r) {
    if (G->item(r, 0)->text().isEmpty()) continue;
    const int32_t No = G->item(r, 0)->text().toInt();
    Description += ", " + std::to_string(No);
    TSFreqArr A{};
    MaterialLibStringList->GetAbsCoeffsForLibId(No, A);
    // Taken band by band, so the result can match neither material: 0.10 and 0.40 at one band and
    // 0.60 and 0.20 at the next give 0.40 and 0.60. With no material chosen all bands are 0.
    for (int b = 1; b <= Bands; ++b) C[b] = std::max(C[b], A[b]);
  }
  MaterialDescriptionAdvEdit->setText(Q(Description));
  SetGridCoeffs(C);
  AfterMixOrMax();
}

// Cuts the link to the calculator but keeps the coefficients, which can then be edited without
// being marked as deviating.
void TDefineMaterialForm::RemoveConstruction() {
  FormulaString.clear();
  _MaterialCalculatorForm->ClearLayerList();
  AdvPageControl->setCurrentWidget(DefineAMaterialAdvTabSheet);
  // The page change already calls this through its signal, but not when the page was current
  // before. A second run sets the same state again.
  PageChanged();
  RemoveConstructionPanel->hide();
  EvaluateWarnings();
}

bool TDefineMaterialForm::TransferCalculatedMaterial() {
  bool Ok = true;
  const std::optional<TSFreqArr> A = _MaterialCalculatorForm->GetAbsCoeffs(Ok, true);
  // Nothing is changed until both coefficients and formula are at hand, so a failed transfer
  // leaves the material as it was. FormCloseQuery relies on the result to stop closing.
  if (!Ok || !A) return false;
  const std::optional<std::string> F = _MaterialCalculatorForm->GetFormula();
  if (!F || F->empty()) return false;
  // Grid and formula are replaced together before the warnings run; evaluated in between, the new
  // values would be held against the old state.
  SetGridCoeffs(*A);
  FormulaString = *F;
  RemoveConstructionPanel->show();
  EvaluateWarnings();
  return true;
}

// ---- pasting ---------------------------------------------------------------------------------------

void TDefineMaterialForm::AddPastedMaterials() {
  std::vector<std::string> Lines;
  for (const QString& L : PasteMaterialsFromExcelMemo->toPlainText().split(QLatin1Char('\n'))) {
    std::string S = L.toStdString();
    // A carriage return left at the end of a line would make an empty line look one character
    // long.
    if (!S.empty() && S.back() == '\r') S.pop_back();
    Lines.push_back(std::move(S));
  }
  std::vector<TPastedMaterial> Materials;
  std::string Error;
  bool Ok = ParsePastedMaterials(Lines, Materials, Error);
  const int64_t First = FirstMaterialinSequenceAdvSpinEdit->value();
  // Checked only after the text was read without error, since the number of materials is not known
  // before. The materials take consecutive numbers, so the whole range must be free.
  if (Ok && !Materials.empty() && !PastedNumbersFree(*MaterialLibStringList, First, std::ssize(Materials))) {
    Error = "There is not enough space for the " + std::to_string(Materials.size()) +
            "materials to be added in sequence from 'First material number'\n\r  Specify another and try again!";
    Ok = false;
  }
  if (!Ok) {
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK);
    PasteMaterialsFromExcelMemo->clear();
    return;
  }
  // Stands outside the try block, so that it can still be used after an exception was caught.
  TLibraryUndo Undo(*MaterialLibStringList);
  bool Written = false;
  try {
    for (std::size_t k = 0; k < Materials.size(); ++k) {
      const auto No = static_cast<int32_t>(First + static_cast<int64_t>(k));
      MaterialLibStringList->AddStringMatNumberAndAbsCoeff(Materials[k].Name, No, Materials[k].AbsCoeffs);
      // Noted after each single addition; if a later one throws, the earlier ones are known and
      // can be removed.
      Undo.AddedNumber(No);
    }
    MaterialLibStringList->SortByMaterialNo();
    // Written stays false when something throws, so an exception and a failed write lead to the
    // same undo below.
    Written = MaterialLibStringList->WriteLibaryFile();
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
  }
  // The write has said why it failed: the library stays as the file has it, the input stays.
  if (!Written) {
    Undo.Undo();
    return;
  }
  emit MaterialLibraryChanged(static_cast<int32_t>(First));
  // With the paste page in front FormCloseQuery agrees at once, so no question about the single
  // material follows.
  close();
}

// ---- closing ---------------------------------------------------------------------------------------

bool TDefineMaterialForm::NumberCheck() {
  // Sets DataAcceptable afresh, which wipes out an earlier refusal. Further checks have to come
  // after this method.
  DataAcceptable = true;
  const int32_t No = MatNumberAdvSpinEdit->value();
  // An edited material naturally finds its own number in the library, so the test applies to new
  // ones only.
  if (!Edit && MaterialLibStringList->DoesLibraryNumberExist(No)) {
    const int32_t Next = MaterialLibStringList->GetNextFreeLibraryNumber(MaterialLibStringList->GetItemNumber(MatLibNo));
    ShowMessageDlg("Material " + std::to_string(No) + " already exist!" + CRLF +
                       " to add a new material, another number must be choosen e.g. " + std::to_string(Next) + ".",
                   TMsgDlgType::mtError, mbOK);
    // The spin box takes over the suggestion only when it is a usable number. The dialog stays
    // open either way, so the user can look at it before trying again.
    if (Next >= 3) MatNumberAdvSpinEdit->setValue(Next);
    DataAcceptable = false;
  }
  SurfMatPaintBox->update();
  return DataAcceptable;
}

bool TDefineMaterialForm::SaveMaterial() {
  std::string Text = MaterialDescriptionAdvEdit->text().toStdString();
  // The formula travels inside the name: description, tab, marker, semicolon, formula. This is why
  // FormCloseQuery refuses a description that contains the marker itself.
  if (!FormulaString.empty()) Text += std::string("\t") + MaterialCalculatorMarker + ";" + FormulaString;
  const int32_t No = MatNumberAdvSpinEdit->value();
  const TSFreqArr A = GridCoeffs();
  TLibraryUndo Undo(*MaterialLibStringList);
  bool Written = false;
  try {
    if (Edit) {
      const int Item = MaterialLibStringList->GetItemNumber(No);
      // The old state must be copied before the next statement overwrites it.
      if (Item >= 0) Undo.KeepItem(Item);
      MaterialLibStringList->ChangeStringAndAbsCoeff(No, Text, A);
    } else {
      MaterialLibStringList->InsertStringMatNumberAndAbsCoeff(Text, No, A);
      Undo.AddedNumber(No);
    }
    Written = MaterialLibStringList->WriteLibaryFile();
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
  }
  if (!Written) {
    // Brings the list in memory back to what it was before the attempt; with the False result the
    // dialog stays open and the input is kept.
    Undo.Undo();
    return false;
  }
  emit MaterialLibraryChanged(No);
  if (Edit) emit LibraryMaterialEdited(No);
  return true;
}

// True lets the dialog close. It stays open when a check fails, when the transfer or the write
// fails, and when the question is cancelled. A No closes without saving.
bool TDefineMaterialForm::FormCloseQuery() {
  CommitEdits();
  QApplication::processEvents();
  if (MaterialLibStringList == nullptr || AdvPageControl->currentWidget() == PasteMaterialsFromExcelAdvTabSheet)
    return true;
  BringToFront();
  // Has to run before the marker test, because it resets DataAcceptable. Its result is evaluated
  // together with that test further down.
  NumberCheck();
  if (MaterialDescriptionAdvEdit->text().contains(QLatin1String(MaterialCalculatorMarker))) {
    ShowMessageDlg(std::string("The material description interferes with an internal name.") + CRLF +
                       "Please do not use \"" + MaterialCalculatorMarker + "\"",
                   TMsgDlgType::mtError, mbOK);
    DataAcceptable = false;
  }
  if (!DataAcceptable) return false;

  // A construction in the calculator that the material does not hold yet.
  bool NewConstruction = false;
  if (_MaterialCalculatorForm->GetNumberOfLayers() > 0) {
    const std::optional<std::string> F = _MaterialCalculatorForm->GetFormula();
    // No formula at all counts as new, so the user is asked and not passed over; a Yes then fails
    // in the transfer and the dialog stays. An empty formula does not count as a construction.
    NewConstruction = !F || (!F->empty() && *F != FormulaString);
  }
  int Answer = mrNo;
  if (NewConstruction) {
    Answer = ShowMessageDlg(Edit ? "Transfer the calculated absorption data and save changes to material?"
                                 : "Transfer the calculated absorption data and save new material?",
                            TMsgDlgType::mtConfirmation, mbYesNoCancel);
    // Without the transfer the calculated data would not be saved.
    if (Answer == mrYes && !TransferCalculatedMaterial()) return false;
  } else if (Edit) {
    const int Item = MaterialLibStringList->GetItemNumber(MatLibNo);
    // An item that has vanished from the library counts as changed, so the user is asked. The
    // short circuit also keeps the missing item from being read.
    bool Changed = Item < 0 || MaterialDescriptionAdvEdit->text().toStdString() != MaterialLibStringList->Strings(Item) ||
                   FormulaString != MaterialLibStringList->GetFormula(Item);
    if (Item >= 0) {
      const TSFreqArr L = MaterialLibStringList->GetAbsCoeffs(Item);
      // Compared at the five decimals shown: a library value of 0.123456 and a cell with 0.12346
      // are equal, so mere opening and closing asks nothing.
      for (int b = 0; b < Bands; ++b)
        Changed = Changed || Fixed(L[b + 1], 5) != AbsAdvStringGrid->item(0, b)->text().toStdString();
    }
    if (!Changed) return true;
    Answer = ShowMessageDlg("Save changes to material ?", TMsgDlgType::mtConfirmation, mbYesNoCancel);
  } else {
    Answer = ShowMessageDlg("Save new material?", TMsgDlgType::mtConfirmation, mbYesNoCancel);
  }
  if (Answer == mrYes) return SaveMaterial();
  return Answer == mrNo;
}

// Escape, the close button and close() all end here, so the checks stand in one place. FClosed
// makes a second call do nothing.
void TDefineMaterialForm::reject() {
  if (FClosed || !FormCloseQuery()) return;
  // Set before the base class closes the dialog, so that a close event arriving meanwhile is
  // accepted without asking again.
  FClosed = true;
  _MaterialCalculatorForm->close();
  QDialog::reject();
}

void TDefineMaterialForm::closeEvent(QCloseEvent* Event) {
  // A close event is only a request: reject decides, and FClosed tells whether it agreed. If not,
  // the event is ignored and the window stays.
  if (!FClosed) reject();
  if (FClosed)
    Event->accept();
  else
    Event->ignore();
}

int TDefineMaterialForm::BringToFront() {
  // Painting is held back during the steps so that the window does not flicker. The result is 1 in
  // every case.
  setUpdatesEnabled(false);
  showNormal();
  raise();
  activateWindow();
  setUpdatesEnabled(true);
  return 1;
}

// ---- pages and copies --------------------------------------------------------------------------------

void TDefineMaterialForm::PageChanged() {
  // Adapts menu, visible controls and window size to the current page. It sets everything anew
  // from that page, so it may be called repeatedly.
  QWidget* Page = AdvPageControl->currentWidget();
  const bool Calc = Page == MaterialCalculatorTabSheet, Paste = Page == PasteMaterialsFromExcelAdvTabSheet;
  FHelpContext = Calc ? 70077 : 1000007;
  MaterialGroupBox->setVisible(!Paste);
  N1->setVisible(Calc);
  Exportvalues1->setVisible(Calc);
  Exportthirdoctavevalues1->setVisible(Calc);
  CopyAbsorptionGraphToClipBoardMenu->setVisible(Calc);
  _MaterialCalculatorForm->setVisible(Calc);
  // Only the shown page counts for the dialog's least size: the grids of the other pages would
  // otherwise leave an empty band below the small "Define a material" page.
  for (int i = 0; i < AdvPageControl->count(); ++i) {
    QWidget* P = AdvPageControl->widget(i);
    P->setSizePolicy(P == Page ? QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred)
                               : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
  }
  AdvPageControl->updateGeometry();
  // Handles the waiting layout requests now; otherwise minimumSizeHint below would still answer
  // for the page shown before.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  int H = 786;
  if (Page == DefineAMaterialAdvTabSheet)
    H = 204;
  else if (Page == MixMaterialAdvTabSheet)
    H = 474;
  else if (Page == MaxOfAdvTabSheet)
    H = 320;
  QScreen* S = screen();
  // The heights are meant for 96 dots per inch and are scaled: 204 becomes 255 at 120.
  H = static_cast<int>(std::lround(H * (S != nullptr ? S->logicalDotsPerInch() / 96.0 : 1.0)));
  // Our controls may need more room than the fixed height gives.
  H = std::max(H, minimumSizeHint().height());
  const int ScreenH = S != nullptr ? S->availableGeometry().height() : H;
  // Comes after the minimum, so the screen has the last word: of 1000 pixels the dialog takes at
  // most 950.
  H = std::min(H, ScreenH * 95 / 100);
  if (Calc || Paste) {
    // The other pages fix the height, which sets minimum and maximum alike. Both must be released
    // before resize, or the dialog would stay at the old height.
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    setSizeGripEnabled(true);
    int W = width();
    if (Calc) {
      // As wide as the calculator's contents ask, within the screen: narrower, its grid, chart
      // and pictures would scroll or cut their labels.
      const int Frame = width() - _MaterialCalculatorForm->width();
      const int Wanted = _MaterialCalculatorForm->ContentSizeHint().width() + std::max(Frame, 0);
      const int ScreenW = S != nullptr ? S->availableGeometry().width() : Wanted;
      // Widens the dialog where needed and never makes it narrower than it is now.
      W = std::max(W, std::min(Wanted, ScreenW * 95 / 100));
    }
    resize(W, H);
  } else {
    setSizeGripEnabled(false);
    setFixedHeight(H);
  }
  // Keeps the horizontal place and centres the new height vertically, with the title bar not above
  // the top edge.
  move(x(), std::max(0, (ScreenH - H) / 2));
}

void TDefineMaterialForm::CopyThumbnail() {
  const int W = SurfMatPaintBox->width(), H = SurfMatPaintBox->height();
  // The whole base name: a picture saved to a file is proposed in the room's folder.
  TExchangeGraphics G(W, H, SetupParameters.GraphicsDestination, TGraphicsExchangeFormat::graphBitmap, RoomBaseName, "",
                      windowTitle().toStdString(), false);
  // Drawn at the size shown on screen. Finish is called whether or not there was anything to draw
  // on.
  if (G.Ok) SurfMatPaintBox->Paint(G.Canvas(), W, H, Qt::white);
  G.Finish();
}

void TDefineMaterialForm::CopySelectedGraph() {
  TMaterialCalculatorForm* C = _MaterialCalculatorForm;
  if (C->SelettedGraph() == sgMain) {
    QChartView* V = C->ChartView();
    TExchangeGraphics G(V->width(), V->height(), SetupParameters.GraphicsDestination,
                        SetupParameters.GraphicsExchangeFormat, RoomBaseName, "", windowTitle().toStdString(), false);
    if (G.Ok) {
      // The chart is drawn live from the window, so its background is made white for the copy and
      // put back directly afterwards.
      const QBrush Was = C->Chart()->backgroundBrush();
      C->Chart()->setBackgroundBrush(Qt::white);
      V->render(&G.Canvas());
      C->Chart()->setBackgroundBrush(Was);
    }
    G.Finish();
    return;
  }
  const bool Cross = C->SelettedGraph() == sgCrossSectiom;
  // The copy has the size of the picture on the page. Any graph other than the main one and the
  // cross-section is treated as the panel picture.
  const QSize Size = (Cross ? C->CrossSectionImage : C->PlateImage)->size();
  // Drawn into an image first, because the calculator's drawing methods take an image; the
  // finished picture is then placed on the export canvas.
  QImage Picture(Size, QImage::Format_RGB32);
  Picture.fill(Qt::white);
  if (Cross)
    C->DrawCrossSectionOnCanvas(Picture);
  else
    C->DrawPlateToCanvas(Picture);
  TExchangeGraphics G(Size.width(), Size.height(), SetupParameters.GraphicsDestination,
                      SetupParameters.GraphicsExchangeFormat, RoomBaseName, "", windowTitle().toStdString(), false);
  if (G.Ok) G.Canvas().drawImage(0, 0, Picture);
  G.Finish();
}

}  // namespace telvo
