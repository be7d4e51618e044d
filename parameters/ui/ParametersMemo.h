#pragma once
// The read-only text page that shows a job's parameters as aligned columns (the text comes from
// TParameterNotebook). A right click opens no menu: it copies the text as tab-separated cells.

#include <QPlainTextEdit>

#include "parameters/ParameterNotebook.h"

namespace telvo {

// What the result windows tell about their warning line (the parameters that could not be
// derived).
inline constexpr char ParametersWarningToolTip[] =
    "Parameters that could not be derived have no value. The decay parameters (T(20), T(30)) "
    "need an impulse response that lasts as long as the decay: see the impulse response length "
    "in Room setup.";

class TParametersMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  TParametersMemo(const TViewParameterSet& View, QWidget* Parent = nullptr);

  TParameterNotebook Notebook;
  // Shows the notebook's current text.
  void ShowNotebook();
  void CopyToClipBoard();

 protected:
  void contextMenuEvent(QContextMenuEvent* Event) override;
};

}  // namespace telvo
