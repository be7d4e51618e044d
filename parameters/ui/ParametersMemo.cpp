#include "parameters/ui/ParametersMemo.h"

#include <QContextMenuEvent>

#include "core/ui/UiHelpers.h"

namespace telvo {

TParametersMemo::TParametersMemo(const TViewParameterSet& View, QWidget* Parent)
    : QPlainTextEdit(Parent), Notebook(View) {
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFrameShape(QFrame::NoFrame);
  setBackgroundRole(QPalette::Button);
  QFont F(FixedPitchFontName, 10);
  F.setStyleHint(QFont::Monospace);
  setFont(F);
}

void TParametersMemo::ShowNotebook() {
  QStringList Lines;
  for (const std::string& L : Notebook.Lines()) Lines << QString::fromStdString(L);
  setPlainText(Lines.join('\n'));
}

void TParametersMemo::CopyToClipBoard() { CopyMemoAsTabText(this); }

void TParametersMemo::contextMenuEvent(QContextMenuEvent* Event) {
  CopyToClipBoard();
  Event->accept();
}

}  // namespace telvo
