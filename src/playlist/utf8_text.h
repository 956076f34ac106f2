#pragma once
// Reading a playlist's fields straight from its UTF-8 bytes, which are known
// to be valid: the text is never decoded whole, only the fields kept.
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Utf8Text {

// Bytes of the UTF-8 character whose first byte is `lead`.
inline qsizetype characterBytes(char lead)
{
    const auto b = static_cast<unsigned char>(lead);
    return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

// toString() for a field with characters beyond ASCII.
QString toStringSlow(QByteArrayView utf8);

// The field as a text, exactly: a leading U+FEFF is kept as a character.
// Most fields are ASCII, whose bytes are widened here without a call.
inline QString toString(QByteArrayView utf8)
{
    const qsizetype n = utf8.size();
    if (n == 0)
        return QString();
    const char *in = utf8.data();
    QString text(n, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; n - i >= 16; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        if (_mm_movemask_epi8(bytes) != 0)
            return toStringSlow(utf8);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        if (c >= 0x80)
            return toStringSlow(utf8);
        out[i] = c;
    }
    return text;
}

// The field without the white space QStringView::trimmed removes.
QByteArrayView trimmed(QByteArrayView utf8);

// equals() for a text with characters beyond ASCII.
bool equalsSlow(QStringView text, QByteArrayView utf8);

// Whether `text` holds the characters of `utf8`.
inline bool equals(QStringView text, QByteArrayView utf8)
{
    // A character takes as many UTF-8 bytes as UTF-16 units only when it
    // is ASCII, so texts of equal length are equal only byte for unit.
    if (text.size() == utf8.size()) {
        const char16_t *a = text.utf16();
        const char *b = utf8.data();
        const qsizetype n = utf8.size();
        qsizetype i = 0;
#if defined(__SSE2__)
        for (; n - i >= 16; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
            const __m128i zero = _mm_setzero_si128();
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i + 8));
            const __m128i same = _mm_and_si128(_mm_cmpeq_epi16(lo, _mm_unpacklo_epi8(bytes, zero)),
                                               _mm_cmpeq_epi16(hi, _mm_unpackhi_epi8(bytes, zero)));
            if (_mm_movemask_epi8(bytes) != 0 || _mm_movemask_epi8(same) != 0xFFFF)
                return false;
        }
#endif
        for (; i < n; ++i) {
            const auto c = static_cast<unsigned char>(b[i]);
            if (a[i] != c || c >= 0x80)
                return false;
        }
        return true;
    }
    return text.size() < utf8.size() && equalsSlow(text, utf8);
}

} // namespace Utf8Text
