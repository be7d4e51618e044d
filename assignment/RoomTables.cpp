#include "assignment/RoomTables.h"

namespace telvo {

void ConvertResultFilesToVersion11(int32_t StoredVersion) { (void)StoredVersion; }

}  // namespace telvo
