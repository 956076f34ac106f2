#pragma once
#include <cstddef>

// Gives the pages of freed memory back to the system. Worth a call after a
// large transient buffer (a playlist's answer and text) is gone: the C
// allocator would otherwise keep them for the rest of the run.
void returnFreedMemory();

// For the program, once at start: fixed thresholds for the C allocator.
// glibc otherwise raises them after each large buffer is freed (up to 32 MB
// for mapping a block and 64 MB for trimming a heap), and then a playlist's
// multi-megabyte answer and text come from the heap of the thread that read
// them and stay there, resident, for the rest of the run: some 34 MB after
// the five playlists. Blocks from 4 MB are mapped and given back when freed;
// a heap keeps at most 8 MB free at its top.
void fixAllocatorThresholds();

// Makes the pages of a buffer about to be written present in one system
// call. Each page otherwise costs a fault when first written, which on a
// virtual machine is tens of microseconds: more than filling the page. Only
// whole pages inside the buffer are touched; a system without the call (Linux
// before 5.14, other systems) just faults them in as usual.
void preparePages(void *data, std::size_t size);

// For a process that reads one large input and ends (the playlist tool): the
// C allocator's heap is grown by `bytes` at once, its pages made present, and
// kept for the allocations to come. Never for the program, whose heap must
// shrink again after a playlist is read.
void prepareHeapForOneShot(std::size_t bytes);
