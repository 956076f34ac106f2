#include "allocator_tuning.h"

#include <cstdlib> // defines __GLIBC__ on glibc systems
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void releaseLargeBuffersPromptly()
{
#if defined(__GLIBC__)
    // A playlist passes through buffers of megabytes: the network thread's
    // read chunks, the answer, its text. Once the first large buffer is
    // freed glibc raises its trim threshold to up to 64 MB per arena, and
    // the network thread's arena then keeps the space of every answer
    // resident for the rest of the run (about 100 bytes per loaded entry).
    // Fixed thresholds stop that: buffers up to 32 MB come from the heap as
    // glibc would let them after its adjustment, and an arena gives back
    // free space at its end beyond 4 MB.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
#endif
}
