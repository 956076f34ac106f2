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

void preparePages(void *data, std::size_t size)
{
#if defined(__linux__)
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t begin = (std::uintptr_t(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(data) + size) & ~(page - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE); // fails harmlessly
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
    constexpr std::uintptr_t huge = 2u << 20;
    const std::uintptr_t begin = (std::uintptr_t(data) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (std::uintptr_t(data) + size) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE); // fails harmlessly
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
