#pragma once
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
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
    QStringList warnings;  // limits that dropped programmes without stopping the read
    bool cancelled = false;
};

// One programme as read, with what the guide grid shows of it; `stop` 0
// when the guide gives none (it then runs until the next one starts).
struct GuideEntry
{
    QString channel;
    qint64 start = 0;
    qint64 stop = 0;
    QString title, description, category, episode;
};

// A <channel> element: its id and display names.
struct GuideChannelEntry
{
    QString id;
    QStringList names;
};

// Where a streaming read hands what it reads, in the document's order.
struct XmltvSink
{
    std::function<bool(GuideEntry &&)> programme; // false: a limit is reached, the read stops
    std::function<void(GuideChannelEntry &&)> channel;
    QString stopReason; // set by `programme` before it answers false
};

// Reads an XMLTV guide (plain or gzip-compressed) as a stream, keeping only
// the programmes of `channelIds` that overlap [fromMs, toMs). A guide for
// every channel of a country runs to hundreds of megabytes; what is not kept
// is never held. A document that breaks off or turns malformed keeps the
// programmes read completely before the fault, with the reason in `error`:
// guides are big downloads and a cut one still names the next hours. More
// than `maxPlainBytes` of inflated text stop the read the same way.
namespace Xmltv {
inline constexpr qint64 kMaxPlainBytes = qint64(1) << 30;

// What one read may cost. Each limit reached stops the read like a fault
// (the programmes read before it are kept, the reason is in `error`),
// except the one per channel, which only drops that channel's further
// programmes and says so once in `warnings`.
struct Limits
{
    qint64 maxPlainBytes = kMaxPlainBytes;
    qsizetype longestTag = 64 * 1024;     // a <programme start tag (real ones: a hundred bytes)
    qsizetype longestToken = 1024 * 1024; // text handed to the XML reader without a complete token in it
    qsizetype perChannel = 2000;          // a day and more of five-minute programmes
    qint64 programmes = 500'000;          // in all: tens of megabytes in memory
    qint64 inflateRatio = 100;            // see InflatingReader
    qint64 inflateFloor = 32 << 20;
    const std::atomic<bool> *cancel = nullptr; // set: the read stops at the next piece
};

XmltvResult read(QIODevice *source, const QSet<QString> &channelIds, qint64 fromMs, qint64 toMs, const Limits &limits);
inline XmltvResult read(QIODevice *source, const QSet<QString> &channelIds, qint64 fromMs, qint64 toMs,
                        qint64 maxPlainBytes = kMaxPlainBytes)
{
    Limits limits;
    limits.maxPlainBytes = maxPlainBytes;
    return read(source, channelIds, fromMs, toMs, limits);
}
// Hands every programme that overlaps [fromMs, toMs) (of `channelIds`, or
// of every channel when null) to the sink as soon as it is complete, and
// every channel element; keeps nothing itself. The result's `channels` stay
// empty and `programmes` counts what the sink took. Faults end the read as
// for read(); what was handed on before them stays handed on.
XmltvResult readEach(QIODevice *source, const QSet<QString> *channelIds, qint64 fromMs, qint64 toMs,
                     const Limits &limits, XmltvSink &sink);
// An episode-num as people read it: "S2 E5" from xmltv_ns "1.4.", else the text.
QString episodeText(QStringView system, QStringView text);
// "20261215183000 +0100" (the offset is optional: then UTC; seconds and
// minutes may be left off) as milliseconds since the epoch.
std::optional<qint64> parseTime(QStringView text);
} // namespace Xmltv
