#include "platform/MemoryReuse.h"

#include <malloc.h>

namespace telvo::platform {

void KeepFreedMemoryForReuse() {
  // 32 MiB is the largest threshold the C library accepts for blocks served from the heap.
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
}

}  // namespace telvo::platform
