#include "core/NumberFormat.h"

#include <atomic>

namespace telvo {

namespace {
// Written on the main thread when the set-up changes; workers only read it.
std::atomic<char> CurrentDecimalSeparator{'.'};
}  // namespace

char DecimalSeparator() { return CurrentDecimalSeparator.load(std::memory_order_relaxed); }

char ThousandSeparator() { return DecimalSeparator() == ',' ? '.' : ','; }

void SetDecimalSeparator(char Separator) {
  CurrentDecimalSeparator.store(Separator == ',' ? ',' : '.', std::memory_order_relaxed);
}

}  // namespace telvo
