/*
 * Turns a device's bytes into plain pieces, one per call of next(). The first call reads a piece
 * and settles by its first two bytes whether later calls pass the source through or inflate it.
 * Compressed input waits in m_pending while zlib works through it, across calls. An error or the
 * end is final: later calls return empty, so a caller must ask failed() to tell them apart.
 */
#include "inflating_reader.h"

#include <QIODevice>
#include <zlib.h>

struct InflatingReader::Stream
{
    z_stream z{};
    bool open = false;
    ~Stream()
    {
        if (open)
            inflateEnd(&z);
    }
};

InflatingReader::InflatingReader(QIODevice *source) : m_source(source) {}
// Defined here because unique_ptr needs the complete Stream to delete it.
InflatingReader::~InflatingReader() = default;

QByteArray InflatingReader::readSource()
{
    QByteArray chunk = m_source->read(kChunk);
    m_sourceBytes += chunk.size();
    // An empty read means the end or a fault; only a device still open and short of its end counts
    // as failed.
    if (chunk.isEmpty() && !m_source->atEnd() && m_source->isOpen())
        m_error = m_source->errorString();
    return chunk;
}

QByteArray InflatingReader::next()
{
    if (m_done || failed())
        return {};
    if (!m_started) {
        m_started = true;
        m_pending = readSource();
        m_compressed = m_pending.size() >= 2 && quint8(m_pending[0]) == 0x1f && quint8(m_pending[1]) == 0x8b;
        if (m_compressed) {
            m_stream = std::make_unique<Stream>();
            if (inflateInit2(&m_stream->z, 15 + 16) != Z_OK) { // 16: a gzip wrapper
                m_error = QStringLiteral("cannot start inflating");
                return {};
            }
            m_stream->open = true;
            // zlib reads straight from m_pending, which must stay untouched until avail_in is 0.
            m_stream->z.next_in = reinterpret_cast<Bytef *>(m_pending.data());
            m_stream->z.avail_in = uInt(m_pending.size());
        }
    }
    if (!m_compressed) {
        // The piece read for the test is handed out first, or its bytes would be lost.
        QByteArray out = m_pending.isEmpty() ? readSource() : std::exchange(m_pending, {});
        if (out.isEmpty())
            m_done = true;
        return out;
    }

    QByteArray out(kChunk, Qt::Uninitialized);
    z_stream &z = m_stream->z;
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    while (z.avail_out > 0) {
        if (z.avail_in == 0) { // the piece read before is used up
            m_pending = readSource();
            if (m_pending.isEmpty()) {
                if (!failed())
                    m_error = QStringLiteral("the compressed body ends early");
                break;
            }
            z.next_in = reinterpret_cast<Bytef *>(m_pending.data());
            z.avail_in = uInt(m_pending.size());
        }
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            // Another member may follow; anything else after the end is ignored.
            if (z.avail_in == 0) {
                m_pending = readSource();
                z.next_in = reinterpret_cast<Bytef *>(m_pending.data());
                z.avail_in = uInt(m_pending.size());
            }
            if (z.avail_in < 2 || z.next_in[0] != 0x1f || z.next_in[1] != 0x8b) {
                m_done = true;
                break;
            }
            // Keeps the input position and the room left in `out`, so the next member continues in
            // the same piece.
            inflateReset(&z);
        } else if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_in == 0)) {
            m_error = QStringLiteral("the compressed body is damaged");
            break;
        }
    }
    // After a damaged or short body, the bytes inflated before the fault still go out.
    out.truncate(out.size() - qsizetype(z.avail_out));
    m_plainBytes += out.size();
    // With the defaults, 256 KiB read would allow 25 MiB, so the 32 MiB floor decides; at 512 KiB
    // the limit is 50 MiB.
    if (m_plainBytes > m_ratioFloor && m_plainBytes > m_maxRatio * m_sourceBytes && !failed()) {
        m_error = QStringLiteral("the compressed body inflates more than %1 times").arg(m_maxRatio);
        return {};
    }
    if (out.isEmpty() && !failed())
        m_done = true;
    return out;
}
