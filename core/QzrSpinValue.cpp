/*
 * Keeps a number with limits, precision and an optional unit as edit text, and steps or edits it.
 * The text is the only store of the value: Value() parses and limits it on every read, and
 * SetValue() limits, formats and writes it back. Setters that change the format therefore read the
 * value first and write it again afterwards. Typing works on a separate TEditText, which
 * AfterChange passes through the stored text when a unit is set, so that limits, format and unit
 * are applied to it.
 */
#include "core/QzrSpinValue.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/NumberFormat.h"

namespace telvo {

namespace {

// Strips blanks only, not tabs; a text of nothing but blanks gives an empty one.
std::string Trim(const std::string& S) {
  const auto B = S.find_first_not_of(' ');
  if (B == std::string::npos) return {};
  return S.substr(B, S.find_last_not_of(' ') - B + 1);
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// Halves go to the even millionth, as every rounding of the program does.
double RoundTo6(double Value) {
  return static_cast<double>(std::llrint(Value * 1000000.0)) / 1000000.0;
}

}  // namespace

// ---- properties ------------------------------------------------------------------------------

bool TQzrSpinValue::SetMaxValue(double Value) {
  // The limit is rounded down so that it can be shown exactly and never exceeds the one asked for:
  // 57 becomes 50 with a negative precision, 12.349 becomes 12.34 with precision 2.
  if (FPrecision < 0) {
    Value = std::floor(Value / 10) * 10;
  } else {
    const double Scale = std::pow(10.0, FPrecision);
    // The largest doubles cannot be scaled: they are whole numbers already.
    if (std::isfinite(Value * Scale)) Value = std::floor(Value * Scale) / Scale;
  }
  if (Value == FMaxValue) return false;
  // The current value is pulled down while the old limit still stands; once FMaxValue is lowered,
  // Value() would already return the limited number and the text would keep the old one.
  if (this->Value() > Value) SetValue(Value);
  FMaxValue = Value;
  return true;
}

bool TQzrSpinValue::SetMinValue(double Value) {
  // Mirror of SetMaxValue, rounding up: 41 becomes 50 with a negative precision, 12.341 becomes
  // 12.35 with precision 2.
  if (FPrecision < 0) {
    Value = std::ceil(Value / 10) * 10;
  } else {
    const double Scale = std::pow(10.0, FPrecision);
    if (std::isfinite(Value * Scale)) Value = std::ceil(Value * Scale) / Scale;
  }
  if (Value == FMinValue) return false;
  if (this->Value() < Value) SetValue(Value);
  FMinValue = Value;
  return true;
}

// Increments keep six decimals, so 0.1234567 becomes 0.123457, and one below half a millionth
// becomes 0, which Step refuses.
void TQzrSpinValue::SetIncrement(double Value) { FIncrement = RoundTo6(Value); }
void TQzrSpinValue::SetPageIncrement(double Value) { FPageIncrement = RoundTo6(Value); }

void TQzrSpinValue::SetPrecision(int Value) {
  // -1 stands for the general format, 0 to 6 for a fixed number of decimals. Lowering the
  // precision rounds the stored text, so the dropped decimals do not return when it is raised
  // again.
  Value = std::clamp(Value, -1, 6);
  if (Value == FPrecision) return;
  const double v = this->Value();
  FPrecision = Value;
  SetValue(v);
}

void TQzrSpinValue::SetValueUnit(const std::string& Unit) {
  // Read before the unit changes, because StripUnit needs the old unit to find the number in the
  // text.
  const double v = Value();
  FValueUnit = Unit;
  SetValue(v);
}

// ---- the value -------------------------------------------------------------------------------

double TQzrSpinValue::Value() {
  // An empty text counts as the minimum and stays empty, while an unreadable one is replaced by
  // the minimum. A number outside the limits is only limited in the result; the text stays as
  // typed.
  if (Text.empty()) return FMinValue;
  const std::optional<double> v = TextToValue(Text);
  if (!v) {
    Text = ValueToText(FMinValue);
    return FMinValue;
  }
  if (*v > FMaxValue) return FMaxValue;
  if (*v < FMinValue) return FMinValue;
  return *v;
}

bool TQzrSpinValue::SetValue(double Value) {
  // Read before Text is overwritten. The result compares the number asked for, before limiting and
  // rounding, with this one.
  const double Old = this->Value();
  Text = ValueToText(LimitValue(Value));
  return Value != Old;
}

double TQzrSpinValue::LimitValue(double x) const {
  // Equal limits leave x as it is. Otherwise std::clamp requires FMinValue to be the smaller one.
  if (FMinValue == FMaxValue) return x;
  return std::clamp(x, FMinValue, FMaxValue);
}

std::string TQzrSpinValue::ValueToText(double x) const {
  // A step down to zero gives -0, which would show a sign.
  if (x == 0) x = 0;
  std::string S = FPrecision < 0 ? fmt::format("{:.4G}", x) : fmt::format("{:.{}f}", x, FPrecision);
  // Done before the unit is added, so that a point inside the unit stays.
  std::replace(S.begin(), S.end(), '.', DecimalSeparator());
  if (!FValueUnit.empty()) S += " " + FValueUnit;
  return S;
}

std::string TQzrSpinValue::StripUnit(const std::string& Text) const {
  if (FValueUnit.empty()) return Text;
  const auto p = Text.find(FValueUnit);
  // Position from 1 of at least 3: a number stands before the unit.
  if (p != std::string::npos && p + 1 >= 3) return Trim(Text.substr(0, p));
  // The unit is missing or half deleted: the number then ends at the first blank that is not the
  // first character, so "12 m" with unit "mm" still gives "12".
  const auto Blank = Text.find(' ');
  if (Blank != std::string::npos && Blank + 1 >= 2) return Text.substr(0, Blank);
  return Text;
}

std::optional<double> TQzrSpinValue::TextToValue(const std::string& Text) const {
  const std::string S = StripUnit(Text);
  // A lone minus is a number just begun and reads as 0, not as an error.
  if (S.empty() || S == "-") return 0.0;
  const char Sep = DecimalSeparator();
  std::string Clean;
  // Other characters are dropped and the separator becomes the point that from_chars expects:
  // "12,5" gives "12.5" where the separator is a comma. A minus in the middle, as in "1-2", stops
  // the parse early and gives no value.
  for (const char C : S)
    if (IsDigit(C) || C == '-' || C == Sep) Clean += C == Sep ? '.' : C;
  if (Clean.empty()) return std::nullopt;
  if (Clean.front() == '.') Clean.insert(Clean.begin(), '0');
  if (Clean.back() == '.') Clean += '0';
  double v = 0;
  const auto [End, Err] = std::from_chars(Clean.data(), Clean.data() + Clean.size(), v);
  if (Err != std::errc() || End != Clean.data() + Clean.size()) return std::nullopt;
  return v;
}

// ---- steps -----------------------------------------------------------------------------------

bool TQzrSpinValue::Step(double Inc, bool Up) {
  // A step of 0 has no grid to snap to.
  if (Inc == 0) return false;
  // Steps land on multiples of Inc: with Inc 5, 7 goes up to 10 (12 / 5, floored to 2) and down to
  // 5 (2 / 5, raised to 1). The small tolerance keeps a quotient just short of a whole number from
  // losing a step. A step past a limit lands on the limit itself, even off the grid.
  double v = Value() + (Up ? Inc : -Inc);
  if (Up)
    v = v < FMaxValue ? std::floor(v / Inc + 0.000001) * Inc : FMaxValue;
  else
    v = v > FMinValue ? std::ceil(v / Inc - 0.000001) * Inc : FMinValue;
  return SetValue(v);
}

bool TQzrSpinValue::Wheel(int Delta) {
  // Division drops the remainder: 119 gives no step, -250 gives two down. The page call stands
  // before "|| Changed", or the steps after the first change would be skipped.
  const int n = Delta / 120;
  bool Changed = false;
  for (int i = 0; i < std::abs(n); ++i) Changed = (n > 0 ? PageUp() : PageDown()) || Changed;
  return Changed;
}

// ---- typing ----------------------------------------------------------------------------------

int TQzrSpinValue::SeparatorPos(const std::string& S) const {
  const auto p = S.find(DecimalSeparator());
  return p == std::string::npos ? -1 : static_cast<int>(p);
}

// Moves the caret over the separator instead of deleting it: in "12.5" it goes from 3 to 2. False
// means that nothing was done.
bool TQzrSpinValue::Backspace(TEditText& E) const {
  if (E.Caret <= 0 || E.SelLength > 0) return false;
  if (E.Text[static_cast<std::size_t>(E.Caret - 1)] != DecimalSeparator()) return false;
  --E.Caret;
  return true;
}

bool TQzrSpinValue::TypeCharacter(TEditText& E, char Ch) {
  // Control characters and the blank are refused; past this point every path returns true, also
  // when the character is ignored. The cast keeps bytes above 127 from comparing as negative.
  if (static_cast<unsigned char>(Ch) <= ' ') return false;
  E.Caret = std::clamp(E.Caret, 0, static_cast<int>(E.Text.size()));
  auto Insert = [&E](char C) {
    if (E.SelLength > 0) {
      E.Text.replace(static_cast<std::size_t>(E.SelStart), static_cast<std::size_t>(E.SelLength), 1, C);
      E.Caret = E.SelStart + 1;
    } else {
      E.Text.insert(E.Text.begin() + E.Caret, C);
      ++E.Caret;
    }
    E.SelLength = 0;
  };
  // The whole number selected: what is typed starts a new number.
  const bool AllSelected = E.SelLength > 0 && E.SelStart == 0 &&
                           E.SelLength >= static_cast<int>(StripUnit(E.Text).size());
  if (Ch == '.' || Ch == ',') {
    const int Sep = AllSelected ? -1 : SeparatorPos(E.Text);
    if (Sep >= 0) {
      // The caret jumps behind the separator in the text.
      E.Caret = Sep + 1;
      E.SelLength = 0;
      return true;
    }
    // A number typed afresh has none yet: it goes in at the caret, and digits behind it
    // beyond the precision go.
    std::string Number = AllSelected ? std::string() : StripUnit(E.Text);
    // The unit and its blank are set aside, so that cutting decimals touches the number alone.
    const std::string Tail =
        AllSelected ? std::string() : E.Text.substr(std::min(E.Text.size(), Number.size()));
    int At = std::clamp(E.SelLength > 0 ? E.SelStart : E.Caret, 0, static_cast<int>(Number.size()));
    if (E.SelLength > 0 && !AllSelected)
      Number.erase(static_cast<std::size_t>(At),
                   static_cast<std::size_t>(std::min(E.SelLength, static_cast<int>(Number.size()) - At)));
    // A separator never leads the number: "" becomes "0." and "-" becomes "-0.".
    if (At == 0 || (At == 1 && Number.front() == '-')) {
      Number.insert(static_cast<std::size_t>(At), 1, '0');
      ++At;
    }
    Number.insert(static_cast<std::size_t>(At), 1, DecimalSeparator());
    // With precision 2, a separator typed after the 1 of "1234" gives "1.234", cut to "1.23".
    if (FPrecision >= 0 && static_cast<int>(Number.size()) - At - 1 > FPrecision)
      Number.resize(static_cast<std::size_t>(At + 1 + FPrecision));
    E.Text = Number + Tail;
    E.Caret = At + 1;
    E.SelLength = 0;
    AfterChange(E);
    return true;
  }
  if (!IsDigit(Ch)) {
    if (Ch == '-' && (AllSelected || StripUnit(E.Text).empty())) {
      // A new number: a negative one where the range has room for it.
      if (FMinValue < 0) {
        E.Text.assign(1, '-');
        E.Caret = 1;
        E.SelLength = 0;
      }
    } else if (Ch == '-') {
      // Elsewhere a minus flips the sign wherever the caret stands. The unit falls away here and
      // AfterChange puts it back.
      std::string S = StripUnit(E.Text);
      if (!S.empty() && S.front() == '-')
        S.erase(0, 1);
      else if (!S.empty())
        S.insert(S.begin(), '-');
      E.Text = S;
      E.Caret = std::min(E.Caret, static_cast<int>(S.size()));
      E.SelLength = 0;
      AfterChange(E);
    } else if (Ch == '+') {
      Insert(Ch);
      AfterChange(E);
    }
    return true;
  }
  // Swallows a zero that would only lengthen a leading zero.
  if (Ch == '0' && E.Caret <= 1 && !E.Text.empty() && E.Text.front() == '0' && !AllSelected) return true;
  if (E.SelLength > 0) {
    if (AllSelected) {
      E.Text = std::string(1, Ch);
      E.Caret = 1;
      E.SelLength = 0;
    } else {
      Insert(Ch);
    }
    AfterChange(E);
    return true;
  }
  const std::size_t c = static_cast<std::size_t>(E.Caret);
  const int Sep = SeparatorPos(E.Text);
  if (Sep >= 0 && E.Caret > Sep) {
    // Decimals are typed over, never beyond the precision (the general format has none).
    if (FPrecision < 0) {
      E.Text.insert(E.Text.begin() + E.Caret, Ch);
    } else {
      // With precision 2, typing 7 at caret 2 of "1.25" gives "1.75"; at caret 4 the digit is
      // dropped.
      if (E.Caret - Sep - 1 >= FPrecision) return true;
      if (c < E.Text.size() && IsDigit(E.Text[c]))
        E.Text[c] = Ch;
      else
        E.Text.insert(E.Text.begin() + E.Caret, Ch);
    }
    ++E.Caret;
  } else if (E.Caret == 1 && E.Text.front() == '0') {
    // The digit replaces the leading zero and the caret stays behind it: "0.50" becomes "7.50".
    E.Text[0] = Ch;
  } else {
    // Tried on a copy first; a digit that would leave the range types over the next one instead.
    // With maximum 100, a 9 at caret 1 of "50" would make 590, so the text becomes "59".
    std::string Try = E.Text;
    Try.insert(Try.begin() + E.Caret, Ch);
    const std::optional<double> v = TextToValue(Try);
    // A number on its way into the range (typed digit by digit towards a limit away from zero)
    // takes the digit as well.
    const bool OnTheWay = v && ((*v >= 0 && FMinValue > 0 && *v < FMinValue) ||
                                (*v <= 0 && FMaxValue < 0 && *v > FMaxValue));
    if (v && ((*v >= FMinValue && *v <= FMaxValue) || OnTheWay)) {
      Insert(Ch);
    } else if (c < E.Text.size()) {
      // Before the separator the digit goes to the first decimal: with maximum 100, a 7 at caret 2
      // of "99.50" gives "99.70".
      if (E.Text[c] == DecimalSeparator() && c + 1 < E.Text.size()) {
        E.Text[c + 1] = Ch;
        E.Caret += 2;
      } else {
        E.Text[c] = Ch;
        ++E.Caret;
      }
    }
  }
  AfterChange(E);
  return true;
}

void TQzrSpinValue::AfterChange(TEditText& E) {
  if (FValueUnit.empty()) return;
  const std::string Number = StripUnit(E.Text);
  // A number ending in a separator or a bare minus is unfinished; formatting it now would disturb
  // the typing.
  if (Number.empty() || !IsDigit(Number.back())) return;
  // Stored first, because Value() reads Text; SetValue then writes the limited number with its
  // unit.
  Text = E.Text;
  SetValue(Value());
  E.Text = Text;
  E.Caret = std::min(E.Caret, static_cast<int>(E.Text.size()));
}

}  // namespace telvo
