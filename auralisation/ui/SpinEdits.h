#pragma once
// The spin edits of the auralisation dialogs, made with their range, decimals and steps.

#include <QString>

#include "core/ui/QzrSpinEdit.h"

namespace telvo {

inline TQzrSpinEdit* MakeSpinEdit(QWidget* Parent, const char* Name, double Min, double Max, int Decimals,
                                  double Step, double Page) {
  auto* S = new TQzrSpinEdit(Parent);
  S->setObjectName(QString::fromUtf8(Name));
  S->SetPrecision(Decimals);
  S->SetMinValue(Min);
  S->SetMaxValue(Max);
  S->SetIncrement(Step);
  S->SetPageIncrement(Page);
  return S;
}

}  // namespace telvo
