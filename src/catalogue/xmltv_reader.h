#pragma once
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

class QIODevice;

// One programme of a guide channel; times in milliseconds since the epoch (UTC).
struct Programme
{
    qint64 start = 0;
    qint64 stop = 0;
    QString title;
    bool operator==(const Programme &) const = default;
};

// Each kept channel's programmes, sorted by start and not overlapping.
using GuideChannels = QHash<QString, QList<Programme>>;

struct XmltvResult
{
    GuideChannels channels;
    qint64 programmes = 0; // kept
    qint64 bytesRead = 0;  // plain (inflated) bytes
    QString error;         // empty when the whole document was read
};

// Reads an XMLTV guide (plain or gzip-compressed) as a stream, keeping only
// the programmes of `channelIds` that overlap [fromMs, toMs). A guide for
// every channel of a country runs to hundreds of megabytes; what is not kept
// is never held. A document that breaks off or turns malformed keeps the
// programmes read completely before the fault, with the reason in `error`:
// guides are big downloads and a cut one still names the next hours. More
// than `maxPlainBytes` of inflated text stop the read the same way.
namespace Xmltv {
inline constexpr qint64 kMaxPlainBytes = qint64(2) << 30;
XmltvResult read(QIODevice *source, const QSet<QString> &channelIds, qint64 fromMs, qint64 toMs,
                 qint64 maxPlainBytes = kMaxPlainBytes);
// "20261215183000 +0100" (the offset is optional: then UTC; seconds and
// minutes may be left off) as milliseconds since the epoch.
std::optional<qint64> parseTime(QStringView text);
} // namespace Xmltv
