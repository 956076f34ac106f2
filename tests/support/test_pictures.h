#pragma once
// Pictures made up for the tests: a plain PNG of one colour, and a blank
// PNG of any size that costs a few hundred bytes per million pixels.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <zlib.h>

namespace TestPictures {

inline QByteArray png(QColor color, QSize size = {40, 40})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A black grey-scale PNG of one bit a pixel, whole and valid, whatever its
// size: Qt alone would decode it at its full size.
inline QByteArray blankPng(quint32 width, quint32 height)
{
    const auto bigEndian = [](quint32 v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    const auto chunk = [&](const QByteArray &type, const QByteArray &data) {
        const QByteArray typed = type + data;
        const auto crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size())));
        return bigEndian(quint32(data.size())) + typed + bigEndian(crc);
    };
    // Each row: filter byte 0, then width bits of 0.
    QByteArray rows(1 + (width + 7) / 8, '\0'), idat(64 * 1024, Qt::Uninitialized), compressed;
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    for (quint32 y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = reinterpret_cast<Bytef *>(rows.data());
        z.avail_in = last ? 0 : uInt(rows.size());
        do {
            z.next_out = reinterpret_cast<Bytef *>(idat.data());
            z.avail_out = uInt(idat.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(idat.constData(), idat.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    const QByteArray header = bigEndian(width) + bigEndian(height) + QByteArray("\x01\x00\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", compressed) + chunk("IEND", {});
}

} // namespace TestPictures
