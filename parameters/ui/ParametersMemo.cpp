#include "parameters/ui/ParametersMemo.h"

#include <QContextMenuEvent>
#include <QPalette>

#include "core/ui/UiHelpers.h"

namespace telvo {

TParametersMemo::TParametersMemo(const TViewParameterSet& View, QWidget* Parent)
    : QPlainTextEdit(Parent), Notebook(View) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFrameShape(QFrame::NoFrame);
  // The text area paints with the base colour: it takes the button face (and the window-text
  // colour) so that the page reads as part of the window.
  QPalette P = palette();
  P.setColor(QPalette::Base, P.color(QPalette::Button));
  P.setColor(QPalette::Text, P.color(QPalette::WindowText));
  setPalette(P);
  QFont F(FixedPitchFontName, 10);
  F.setStyleHint(QFont::Monospace);
  setFont(F);
}

void TParametersMemo::ShowNotebook() {
  QStringList Lines;
  for (const std::string& L : Notebook.Lines()) {
    // The empty-cell mark is a control character that no font prints (it showed as a box in
    // the unit column of parameters without a unit): shown as a no-break space, which keeps the
    // cell in a tab copy and prints as nothing.
    QString Line = QString::fromStdString(L);
    Line.replace(QChar(EmptyCell), QChar(0x00A0));
    Lines << Line;
  }
  setPlainText(Lines.join('\n'));
}

void TParametersMemo::CopyToClipBoard() { CopyMemoAsTabText(this); }

void TParametersMemo::contextMenuEvent(QContextMenuEvent* Event) {
  CopyToClipBoard();
  Event->accept();
}

}  // namespace telvo
