#pragma once
#include <QByteArray>
#include <QString>
#include <memory>

class QIODevice;

// Reads a body in chunks, inflating it when it is gzip-compressed. Guides
// are named "guide.xml.gz" whether or not they are compressed (and servers
// label them either way), so the first two bytes decide, not the name or the
// content type. Concatenated gzip members are read one after another.
class InflatingReader
{
public:
    static constexpr qint64 kChunk = 256 * 1024;

    // A gzip body inflating to more than this many times its size, once
    // past kRatioFloor, is refused: real guides stay far below (about 12),
    // a body of zeros or of one repeated tag goes past 1000.
    static constexpr qint64 kMaxRatio = 100;
    static constexpr qint64 kRatioFloor = 32 << 20;

    explicit InflatingReader(QIODevice *source);
    void setRatioLimit(qint64 maxRatio, qint64 floorBytes)
    {
        m_maxRatio = maxRatio;
        m_ratioFloor = floorBytes;
    }
    ~InflatingReader();
    InflatingReader(const InflatingReader &) = delete;
    InflatingReader &operator=(const InflatingReader &) = delete;

    // The next piece of plain bytes; empty at the end or after an error.
    QByteArray next();
    bool failed() const { return !m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    bool compressed() const { return m_compressed; }

private:
    QByteArray readSource();

    struct Stream;
    QIODevice *m_source;
    std::unique_ptr<Stream> m_stream; // zlib state when compressed
    QByteArray m_pending;             // read but not yet inflated
    QString m_error;
    bool m_started = false;
    bool m_compressed = false;
    bool m_done = false;
    qint64 m_sourceBytes = 0; // compressed bytes read
    qint64 m_plainBytes = 0;  // inflated bytes handed out
    qint64 m_maxRatio = kMaxRatio;
    qint64 m_ratioFloor = kRatioFloor;
};
