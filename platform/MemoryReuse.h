#pragma once
// Large buffers (a band of a response, a channel of a wave file) are allocated and freed again and
// again. By default the C library hands every block above 128 KiB back to the system when it is
// freed, and the next block of that size costs a page fault per 4 KiB as it is first written:
// under a virtual machine that is most of the time of a short calculation. Keeping freed memory in
// the process lets the next buffer reuse pages that are already there.

namespace telvo::platform {

// Blocks up to 32 MiB come from the heap, and up to 1 GiB of freed heap stays with the process.
// Called once at start, before threads are started; it changes speed, never results.
void KeepFreedMemoryForReuse();

}  // namespace telvo::platform
