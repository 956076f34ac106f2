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

    explicit InflatingReader(QIODevice *source);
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
};
