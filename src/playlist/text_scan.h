#pragma once
// Byte searches for the playlist reader, inlined. A playlist is read one
// line at a time and each line is searched for a few characters; done
// through QByteArrayView::indexOf, every search is an out-of-line call whose
// set-up costs more than the search itself on a short line. These compare
// sixteen bytes at once where SSE2 is available (always on x86-64). Every
// character searched for is ASCII, which in UTF-8 never stands inside
// another character's bytes.
#include <QByteArrayView>
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TextScan {

namespace detail {
#if defined(__SSE2__)
inline __m128i load16(const char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
#endif
} // namespace detail

// Index of the first `c` in [from, end) of `s`, or -1.
inline qsizetype find(QByteArrayView s, char c, qsizetype from = 0)
{
    const char *const base = s.data();
    const char *p = base + from;
    const char *const end = base + s.size();
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(c);
    for (; end - p >= 16; p += 16) {
        if (const unsigned m = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(detail::load16(p), needle))))
            return p - base + __builtin_ctz(m);
    }
#endif
    for (; p < end; ++p)
        if (*p == c)
            return p - base;
    return -1;
}

// Index of the first "\n" or "\r" in [from, end) of `s`, or -1; and whether
// any byte before it (from `from`) is beyond ASCII, which a UTF-8 line whose
// bytes are not yet known to be valid then needs checked.
inline qsizetype findLineEnd(QByteArrayView s, qsizetype from, bool *beyondAscii)
{
    const char *const base = s.data();
    const char *p = base + from;
    const char *const end = base + s.size();
    unsigned high = 0;
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; end - p >= 16; p += 16) {
        const __m128i v = detail::load16(p);
        const unsigned bytesHigh = unsigned(_mm_movemask_epi8(v));
        if (const unsigned m =
                unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))))) {
            const int at = __builtin_ctz(m);
            *beyondAscii = (high | (bytesHigh & ((1u << at) - 1))) != 0;
            return p - base + at;
        }
        high |= bytesHigh;
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\n' || *p == '\r') {
            *beyondAscii = high != 0;
            return p - base;
        }
        high |= static_cast<unsigned char>(*p) & 0x80u;
    }
    *beyondAscii = high != 0;
    return -1;
}

// Index of the last `c` in `s`, or -1 (the names searched this way sit at
// the end of their line, so a plain loop from the end is short).
inline qsizetype findLast(QByteArrayView s, char c)
{
    const char *const base = s.data();
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        if (base[i] == c)
            return i;
    return -1;
}

} // namespace TextScan
