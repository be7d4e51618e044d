#pragma once
// TQzrSpinValue: what the numeric spin edit (core/ui/QzrSpinEdit.h) does with its text, without a
// window: formatting with a fixed number of decimals and a unit, reading typed text leniently,
// limits, snapping steps, and the typing rules (decimals typed in overwrite mode, the sign
// toggled by "-"). The value lives in the text only, as in the control.

#include <cfloat>
#include <optional>
#include <string>

namespace telvo {

class TQzrSpinValue {
 public:
  // The text and the caret and selection the typing rules work on (byte positions; the number
  // part of the text is plain ASCII).
  struct TEditText {
    std::string Text;
    int Caret = 0;
    int SelStart = 0;
    int SelLength = 0;
  };

  // ---- properties ----
  double MinValue() const { return FMinValue; }
  double MaxValue() const { return FMaxValue; }
  // Rounded to Precision decimals (down for the maximum, up for the minimum; multiples of 10 at
  // precision -1); the value is pulled inside when the new limit passes it. True when changed.
  bool SetMaxValue(double Value);
  bool SetMinValue(double Value);
  double Increment() const { return FIncrement; }
  double PageIncrement() const { return FPageIncrement; }
  // Rounded to 6 decimals.
  void SetIncrement(double Value);
  void SetPageIncrement(double Value);
  int Precision() const { return FPrecision; }
  // Limited to -1..6 (-1: general format with 4 significant digits); the text is re-formatted.
  void SetPrecision(int Value);
  const std::string& ValueUnit() const { return FValueUnit; }
  void SetValueUnit(const std::string& Unit);

  // ---- the value ----
  // The text read as a number and limited; an empty text is MinValue; a text that is no
  // number is replaced by MinValue, silently.
  double Value();
  // Writes Value limited and formatted; true when the value read before differs from Value.
  bool SetValue(double Value);
  // Limited to MinValue..MaxValue unless both limits are equal.
  double LimitValue(double x) const;
  std::string ValueToText(double x) const;
  std::string StripUnit(const std::string& Text) const;
  // Every character but digits, "-" and the decimal separator is dropped first; nothing when
  // the rest is no number (two separators, a sign inside).
  std::optional<double> TextToValue(const std::string& Text) const;

  // ---- steps ----  (each returns whether the value changed)
  // A step of 0 leaves the value as it is.
  bool StepUp() { return Step(FIncrement, true); }
  bool StepDown() { return Step(FIncrement, false); }
  bool PageUp() { return Step(FPageIncrement, true); }
  bool PageDown() { return Step(FPageIncrement, false); }
  // Delta in wheel units (120 a notch): page steps up or down, one per whole notch.
  bool Wheel(int Delta);

  // ---- typing ----
  // One typed character: True when the rules took it (inserted, overwritten, moved the caret
  // or discarded it); False for control characters, which the edit handles itself.
  bool TypeCharacter(TEditText& E, char Ch);
  // Backspace over the decimal separator only moves the caret; True when it did.
  bool Backspace(TEditText& E) const;
  // After any text change: with a unit shown and the number part ending in a digit, the text
  // is re-formatted (the unit comes back) with the caret kept.
  void AfterChange(TEditText& E);

  std::string Text;

 private:
  bool Step(double Inc, bool Up);
  int SeparatorPos(const std::string& S) const;

  double FMinValue = -DBL_MAX;
  double FMaxValue = DBL_MAX;
  double FIncrement = 1;
  double FPageIncrement = 0;
  int FPrecision = 2;
  std::string FValueUnit;
};

}  // namespace telvo
