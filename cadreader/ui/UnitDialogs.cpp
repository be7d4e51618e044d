/*
 * Builds both unit questions from one dialog class and turns the way they close into a number. The
 * constructor does all the layout: it takes a fixed height for the case, shrinks the font until
 * the message and the controls fit, then places the children by hand. The two functions at the end
 * create the dialog on the stack, run it modally and read the result while it still exists. The
 * unit list is created only for the units question, so code that touches it must sit behind the
 * same flag.
 */
#include "cadreader/ui/UnitDialogs.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "cadreader/DxfCornerList.h"

namespace telvo::cadreader {

namespace {

constexpr int ClientWidth = 367;

// Rounded A * B / C, as dialog units are converted to pixels.
int MulDiv(int A, int B, int C) { return static_cast<int>((static_cast<long long>(A) * B + C / 2) / C); }

// The average width and the height of a character of Font.
void CharSize(const QFont& Font, int& Cx, int& Cy) {
  const QFontMetrics M(Font);
  // Averages over the 52 letters, rounded: a width of 364 pixels gives 7. The lower bound of 1
  // keeps the margins and the button width derived from it above zero.
  Cx = std::max(1, MulDiv(M.horizontalAdvance(QStringLiteral(
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")),
                          1, 52));
  Cy = M.height();
}

}  // namespace

int ClientHeightForCase(int32_t Case) {
  switch (Case) {
    case 4: return 147;
    case 7: return 185;
    case 8: return 197;
    case 9: return 210;
    default: return 225;
  }
}

TUnitsQuestionDialog::TUnitsQuestionDialog(const std::string& Message, int32_t Case,
                                           bool WithUnits, int32_t PresetIndex, QWidget* Parent)
    : QDialog(Parent) {
  setWindowTitle(!WithUnits     ? QStringLiteral("Geometry dimensions warning")
                 : Case == 4    ? QStringLiteral("Selection of units")
                                : QStringLiteral("Confirmation of units"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  const int Height = ClientHeightForCase(Case);
  setFixedSize(ClientWidth, Height);

  // Line ends are reduced to a plain newline because the text is split on it below; a leftover
  // carriage return would be measured as part of the line.
  QString Text = QString::fromStdString(Message);
  Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  Label = new QLabel(Text, this);
  Label->setWordWrap(true);
  Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (WithUnits) {
    Units = new QComboBox(this);
    for (const TUnitName& U : UnitNames) Units->addItem(QString::fromLatin1(U.Name));
    // An index outside the list still selects an entry: -1 becomes 0 and 12 becomes 10.
    Units->setCurrentIndex(std::clamp(PresetIndex, 0, 10));
  }
  OkButton = new QPushButton(QStringLiteral("OK"), this);
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

  // The texts hold their own line breaks; the font shrinks until every line and the controls
  // below fit the fixed client area.
  QFont Font = font();
  int Cx = 0, Cy = 0, Left = 0, Top = 0, LabelW = 0, LabelH = 0;
  // Must match the geometry set after the loop. With a list 25 pixels high the units dialog needs
  // 12 + 25 + 10 + 30 = 77; the warning needs 50.
  const int Below = WithUnits ? 12 + Units->sizeHint().height() + 10 + Units->sizeHint().height() + 5
                              : 22 + 28;
  for (;;) {
    Label->setFont(Font);
    CharSize(Font, Cx, Cy);
    Left = MulDiv(8, Cx, 4);
    Top = MulDiv(8, Cy, 8);
    // With Cx = 7, Left is 14 and the label gets min(574, 339) = 339 pixels, so the client width
    // is what limits it.
    LabelW = std::min(2 * MulDiv(164, Cx, 4), ClientWidth - 2 * Left);
    LabelH = Label->heightForWidth(LabelW);
    int Widest = 0;
    const QFontMetrics M(Font);
    for (const QString& Line : Text.split(QLatin1Char('\n')))
      Widest = std::max(Widest, M.horizontalAdvance(Line));
    const double Size = Font.pointSizeF();
    // Widest is checked too, since word wrap would otherwise break a line that should stay whole.
    // The size limit ends the loop even when the text still does not fit.
    if ((Widest <= LabelW && Top + LabelH + Below + 6 <= Height) || Size <= 5) break;
    Font.setPointSizeF(Size - 0.5);
  }
  Label->setGeometry(Left, Top, LabelW, LabelH);
  const int LabelBottom = Top + LabelH;
  if (WithUnits) {
    const int ListH = Units->sizeHint().height();
    Units->setGeometry(Left, LabelBottom + 12, 340, ListH);
    const int W = MulDiv(50, Cx, 4);
    OkButton->setGeometry(Left + (340 - W) / 2, LabelBottom + 12 + ListH + 10, W, ListH + 5);
  } else {
    const int W = MulDiv(50, Cx, 4);
    OkButton->setGeometry(Left + 170 - W / 2, LabelBottom + 22, W, 28);
  }
  // Centred on the screen.
  if (const QScreen* S = QGuiApplication::primaryScreen())
    move(S->availableGeometry().center() - rect().center());
}

int32_t AskForUnitsDialog(const std::string& Message, int32_t Case, int32_t PresetIndex) {
  TUnitsQuestionDialog D(Message, Case, true, PresetIndex);
  return D.exec() == QDialog::Accepted ? D.Units->currentIndex() : -1;
}

int32_t WarnGeometryDimensionsDialog(const std::string& Message, int32_t Case) {
  TUnitsQuestionDialog D(Message, Case, false, 0);
  return D.exec() == QDialog::Accepted ? 1 : -1;
}

}  // namespace telvo::cadreader
