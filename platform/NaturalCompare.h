#pragma once
// Comparing file and item names as a file manager does: without regard to letter case, numbers
// inside names by value ("Room2" before "Room10").

#include <string>

namespace telvo::platform {

// Compares two UTF-8 names in natural order: letters without regard to case, runs of digits by
// their numeric value. Returns <0, 0 or >0. Names whose numbers differ only in leading zeros
// ("a01", "a1") still get a fixed order; the result is 0 only for names equal ignoring case.
int CompareNatural(const std::string& A, const std::string& B);

// Compares two UTF-8 texts character by character ignoring letter case (plain alphabetical
// order, "Room10" before "Room2"); names equal ignoring case are then ordered by their bytes, so
// 0 means equal.
int CompareIgnoringCase(const std::string& A, const std::string& B);

// True when the two UTF-8 names are equal ignoring letter case.
bool SameNameIgnoringCase(const std::string& A, const std::string& B);

// True when Name matches the shell wildcard Mask ("*" any run, "?" one character), ignoring case.
// "*.*" matches every name, also one without a dot.
bool MatchesMask(const std::string& Name, const std::string& Mask);

}  // namespace telvo::platform
