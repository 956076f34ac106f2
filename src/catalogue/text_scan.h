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

// Index of the first `a` or `b` in [from, end) of `s`, or -1.
inline qsizetype findEither(QByteArrayView s, char a, char b, qsizetype from = 0)
{
    const char *const base = s.data();
    const char *p = base + from;
    const char *const end = base + s.size();
#if defined(__SSE2__)
    const __m128i na = _mm_set1_epi8(a);
    const __m128i nb = _mm_set1_epi8(b);
    for (; end - p >= 16; p += 16) {
        const __m128i v = detail::load16(p);
        if (const unsigned m = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, na), _mm_cmpeq_epi8(v, nb)))))
            return p - base + __builtin_ctz(m);
    }
#endif
    for (; p < end; ++p)
        if (*p == a || *p == b)
            return p - base;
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

// Whether `s` holds only ASCII, the common case in which a UTF-8 text's
// bytes are its characters.
inline bool isAscii(QByteArrayView s)
{
    const char *p = s.data();
    const char *const end = p + s.size();
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16)
        if (_mm_movemask_epi8(detail::load16(p)))
            return false;
#endif
    for (; p < end; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return true;
}

} // namespace TextScan
