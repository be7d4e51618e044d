#pragma once
// The calculator: a child window of the main window that evaluates the typed expression and
// puts the expression, "=" and the result on the clipboard. A red result field means that the
// input changed since the last calculation.

#include <QWidget>

#include <memory>

#include "geometry/Parser.h"

class QAction;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace telvo {

class TCalculatorForm : public QWidget {
  Q_OBJECT

 public:
  explicit TCalculatorForm(QWidget* Parent = nullptr);
  ~TCalculatorForm() override;

  // The calculate step: cleans the input, evaluates it and shows the result.
  void InputOvcSimpleFieldEnter();
  // The input changed: the result and the clipboard are emptied and the result turns red.
  void InputOvcSimpleFieldChange();

  QPlainTextEdit* InPutEditMemo = nullptr;
  QLineEdit* ResultEdit = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QAction* CalculateAction = nullptr;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void SetResultColour(bool Calculated);

  std::unique_ptr<TMyCostumParser> Parser;
};

}  // namespace telvo
