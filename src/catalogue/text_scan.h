#pragma once
// Character searches for the playlist reader, inlined. A playlist is read
// one line at a time and each line is searched for a few characters; done
// through QStringView::indexOf, every search is an out-of-line call whose
// set-up costs more than the search itself on a short line. These compare
// eight UTF-16 units at once where SSE2 is available (always on x86-64).
#include <QStringView>
#include <cstddef>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TextScan {

namespace detail {
#if defined(__SSE2__)
inline __m128i load8(const char16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
// One bit per unit (two bits of the byte mask per unit, the low one kept).
inline unsigned unitMask(__m128i eq) { return unsigned(_mm_movemask_epi8(eq)) & 0x5555u; }
inline qsizetype firstUnit(unsigned mask) { return qsizetype(__builtin_ctz(mask) / 2); }
#endif
} // namespace detail

// Index of the first `c` in [from, end) of `s`, or -1.
inline qsizetype find(QStringView s, char16_t c, qsizetype from = 0)
{
    const char16_t *const base = s.utf16();
    const char16_t *p = base + from;
    const char16_t *const end = base + s.size();
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi16(short(c));
    for (; end - p >= 8; p += 8) {
        if (const unsigned m = detail::unitMask(_mm_cmpeq_epi16(detail::load8(p), needle)))
            return p - base + detail::firstUnit(m);
    }
#endif
    for (; p < end; ++p)
        if (*p == c)
            return p - base;
    return -1;
}

// Index of the first `a` or `b` in [from, end) of `s`, or -1.
inline qsizetype findEither(QStringView s, char16_t a, char16_t b, qsizetype from = 0)
{
    const char16_t *const base = s.utf16();
    const char16_t *p = base + from;
    const char16_t *const end = base + s.size();
#if defined(__SSE2__)
    const __m128i na = _mm_set1_epi16(short(a));
    const __m128i nb = _mm_set1_epi16(short(b));
    for (; end - p >= 8; p += 8) {
        const __m128i v = detail::load8(p);
        if (const unsigned m = detail::unitMask(_mm_or_si128(_mm_cmpeq_epi16(v, na), _mm_cmpeq_epi16(v, nb))))
            return p - base + detail::firstUnit(m);
    }
#endif
    for (; p < end; ++p)
        if (*p == a || *p == b)
            return p - base;
    return -1;
}

// Index of the last `c` in `s`, or -1 (the names searched this way sit at
// the end of their line, so a plain loop from the end is short).
inline qsizetype findLast(QStringView s, char16_t c)
{
    const char16_t *const base = s.utf16();
    for (qsizetype i = s.size() - 1; i >= 0; --i)
        if (base[i] == c)
            return i;
    return -1;
}

} // namespace TextScan
