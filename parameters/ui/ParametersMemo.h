#pragma once
// The read-only text page that shows a job's parameters as aligned columns (the text comes from
// TParameterNotebook). A right click opens no menu: it copies the text as tab-separated cells.

#include <QPlainTextEdit>

#include "parameters/ParameterNotebook.h"

namespace telvo {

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
