#pragma once
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// What a playlist says about its programme guide: the header names the
// guide's addresses (#EXTM3U x-tvg-url="a,b", or url-tvg="..."), and each
// entry names its channel in that guide (tvg-id="..."). The records do not
// carry the id (their stored form is fixed): it stands beside them, keyed
// by the stream's address, as the stream headers do.
struct GuideChannelRef
{
    QString link;
    QString channelId;
    bool operator==(const GuideChannelRef &) const = default;
};

struct GuideRefs
{
    QStringList urls;                // every address the header names, in order
    QList<GuideChannelRef> channels; // entries that name a guide channel, in playlist order
    bool isEmpty() const { return urls.isEmpty() && channels.isEmpty(); }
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
// An entry line's tvg-id value, or an empty view.
QByteArrayView channelId(QByteArrayView entryLine);
} // namespace GuideRefsParse
