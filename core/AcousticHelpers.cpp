#include "core/AcousticHelpers.h"

namespace telvo {

void InitWeightingTables() {}

}  // namespace telvo
