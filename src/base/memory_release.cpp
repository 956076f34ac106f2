#include "memory_release.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib> // defines __GLIBC__ on glibc systems
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
#endif

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void fixAllocatorThresholds()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
#endif
}

#if defined(__linux__)
// Gives one advice for the whole units of `unit` bytes inside the buffer;
// a system that does not know the advice refuses it harmlessly.
static void adviseWholeUnits(void *data, std::size_t size, std::uintptr_t unit, int advice)
{
    const std::uintptr_t begin = (std::uintptr_t(data) + unit - 1) & ~(unit - 1);
    const std::uintptr_t end = (std::uintptr_t(data) + size) & ~(unit - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, advice);
}
#endif

void preparePages(void *data, std::size_t size)
{
#if defined(__linux__)
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    adviseWholeUnits(data, size, page, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)size;
#endif
}

// Asks for the buffer's pages in 2 MB units where the system offers them
// (transparent huge pages on request): one fault and one clearing of 2 MB
// instead of 512 faults. Only for a short process, as the system may stop to
// compact memory for them.
static void adviseHugePages(void *data, std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    adviseWholeUnits(data, size, 2u << 20, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void prepareHeapForOneShot(std::size_t bytes)
{
#if defined(__GLIBC__)
    // Blocks up to 32 MB come from the heap rather than mappings of their
    // own, and freed space at its top stays.
    constexpr std::size_t kBlock = 16u << 20;
    mallopt(M_MMAP_THRESHOLD, int(2 * kBlock));
    mallopt(M_TRIM_THRESHOLD, int(std::min<std::size_t>(bytes + kBlock, 1u << 30)));
    std::vector<void *> blocks;
    for (std::size_t left = std::min<std::size_t>(bytes, 512u << 20); left > 0;) {
        const std::size_t n = std::min(left, kBlock);
        void *p = std::malloc(n);
        if (!p)
            break;
        adviseHugePages(p, n);
        preparePages(p, n);
        blocks.push_back(p);
        left -= n;
    }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it)
        std::free(*it);
#else
    (void)bytes;
#endif
}
