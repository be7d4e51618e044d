#pragma once
// The decimal separator of the program set-up, read by every routine that shows, prints or
// exports a number. Numbers are never formatted through the process locale.

namespace telvo {

// The current decimal separator: '.' until the set-up chooses another.
char DecimalSeparator();
// The thousands separator is the other of point and comma.
char ThousandSeparator();
void SetDecimalSeparator(char Separator);

}  // namespace telvo
