#pragma once
#include "playlist/catchup.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// What a playlist says about its programme guide: the header names the
// guide's addresses (#EXTM3U x-tvg-url="a,b", or url-tvg="..."), and each
// entry names its channel in that guide (tvg-id="..."), perhaps under
// another name than its own (tvg-name) and with its times moved
// (tvg-shift, hours), and whether the channel's past programmes can be
// replayed (catchup.h). The records do not carry these (their stored form
// is fixed): they stand beside them, keyed by the stream's address, as the
// stream headers do.
struct GuideChannelRef
{
    QString link;
    QString channelId;
    bool operator==(const GuideChannelRef &) const = default;
};

// An entry's tvg-name when it is not the entry's own name, and its
// tvg-shift; only entries with either are listed.
struct GuideEntryHint
{
    QString link;
    QString tvgName;         // empty when the entry gives none or its own name
    qint16 shiftMinutes = 0; // tvg-shift: the guide's times of this entry are this much later
    bool operator==(const GuideEntryHint &) const = default;
};

// The later members have initialisers, so brace lists naming only the
// first ones stay complete.
struct GuideRefs
{
    QStringList urls;                 // every address the header names, in order
    QList<GuideChannelRef> channels;  // entries that name a guide channel, in playlist order
    QList<GuideEntryHint> hints = {}; // in playlist order
    CatchupRefs catchup = {};         // entries with an archive, the header's description inherited
    bool isEmpty() const { return urls.isEmpty() && channels.isEmpty() && hints.isEmpty() && catchup.isEmpty(); }
};

namespace GuideRefsParse {
// Lines are the playlist's UTF-8 bytes.
inline constexpr QByteArrayView kHeaderPrefix = "#EXTM3U";
// Each guide is a download of tens of megabytes: a playlist names no more.
inline constexpr qsizetype kMaxGuides = 16;
// A header line (known to start with #EXTM3U, after any byte-order mark):
// appends each guide address of x-tvg-url / url-tvg, split at commas, each
// once, until `urls` holds kMaxGuides.
void readHeader(QByteArrayView line, QStringList *urls);
// tvg-shift's hours ("+2", "-1.5", "5,75") as whole minutes; 0 for a
// value that is not a number of hours between -24 and 24.
qint16 shiftMinutes(QByteArrayView text);

// An entry line's (or the header's) attributes for the guide and the
// archive: views into the line, trimmed; empty when absent. The first
// occurrence of a name counts.
struct EntryAttributes
{
    QByteArrayView channelId, tvgName, tvgShift, catchup, catchupDays, catchupSource;
};
void readAttributes(QByteArrayView line, EntryAttributes *out);

// Fills a GuideRefs while a playlist is read: the header's addresses and
// archive description, then each entry's references, the archive inherited
// from the header attribute by attribute. Views handed in must live as
// long as the collector (they are the playlist's text).
class Collector
{
public:
    explicit Collector(GuideRefs *refs) : m_refs(refs) {}
    // A header line (known to start with #EXTM3U, after any byte-order mark).
    void header(QByteArrayView line);
    // An entry that became the record with this address and name.
    void entry(const QString &link, const QString &name, const EntryAttributes &a);

private:
    GuideRefs *m_refs;
    EntryAttributes m_header;
    // The archive attributes the last description was made from.
    QByteArrayView m_lastMode, m_lastDays, m_lastSource;
    bool m_haveLast = false;
};
} // namespace GuideRefsParse
