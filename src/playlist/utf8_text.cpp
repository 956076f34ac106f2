/*
 * Handles what the header's inline functions leave over: toString() comes here once it meets a
 * byte beyond ASCII, and equals() when the text has fewer units than the field has bytes. Trimming
 * works on the bytes themselves and decodes a character beyond ASCII at either edge to ask whether
 * it is a space. The bytes must be valid UTF-8, as decoding checks neither the lead byte nor the
 * end of the view.
 */
#include "utf8_text.h"

#include "base/exact_utf8.h"

#include <QChar>

namespace {
inline unsigned char byteAt(QByteArrayView s, qsizetype i) { return static_cast<unsigned char>(s[i]); }

// The character starting at byte `i` of valid UTF-8, and its length.
char32_t decodeAt(QByteArrayView s, qsizetype i, int *length)
{
    // Indexed by the character's length: the bits of the first byte that belong to the code point.
    // For C2 A0 that is 0x02, then (0x02 << 6) | 0x20 = 0xA0, a no-break space.
    static constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    const int n = int(Utf8Text::characterBytes(s[i]));
    char32_t c = byteAt(s, i) & kLeadBits[n];
    for (int k = 1; k < n; ++k)
        c = (c << 6) | (byteAt(s, i + k) & 0x3F);
    *length = n;
    return c;
}

inline bool isAsciiSpace(unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); }
} // namespace

namespace Utf8Text {

QString toStringSlow(QByteArrayView utf8)
{
    if (utf8.startsWith("\xEF\xBB\xBF")) // fromUtf8 would take it for a byte-order mark
        return exactFromUtf8(std::string_view(utf8.data(), size_t(utf8.size())));
    return QString::fromUtf8(utf8);
}

QByteArrayView trimmed(QByteArrayView utf8)
{
    qsizetype begin = 0, end = utf8.size();
    while (begin < end) {
        const unsigned char b = byteAt(utf8, begin);
        if (b < 0x80) {
            if (!isAsciiSpace(b))
                break;
            ++begin;
            continue;
        }
        int length;
        if (!QChar::isSpace(decodeAt(utf8, begin, &length)))
            break;
        begin += length;
    }
    // If the field is all white space, `begin` has already reached `end`, this loop does not run,
    // and the result is an empty view.
    while (end > begin) {
        const unsigned char b = byteAt(utf8, end - 1);
        if (b < 0x80) {
            if (!isAsciiSpace(b))
                break;
            --end;
            continue;
        }
        qsizetype start = end - 1;
        while (start > begin && (byteAt(utf8, start) & 0xC0) == 0x80)
            --start; // back over continuation bytes to the character's first
        int length;
        if (!QChar::isSpace(decodeAt(utf8, start, &length)))
            break;
        end = start;
    }
    return utf8.sliced(begin, end - begin);
}

bool equalsSlow(QStringView text, QByteArrayView utf8)
{
    return QtPrivate::compareStrings(text, QUtf8StringView(utf8.data(), utf8.size())) == 0;
}

} // namespace Utf8Text
