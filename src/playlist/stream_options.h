#pragma once
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

// HTTP headers a playlist asks for when one of its streams is opened: some
// servers refuse clients that do not send the user agent or referrer their
// own player sends. Playlists name them in two ways, both read here:
//   #EXTINF:-1 http-user-agent="..." http-referrer="...",Name
//   #EXTVLCOPT:http-user-agent=...
//   #EXTVLCOPT:http-referrer=...
// The channel records do not carry them (their stored form is fixed): they
// stand beside the records, keyed by the stream's address.
struct StreamHeaders
{
    QString userAgent; // empty: the player's own
    QString referrer;  // empty: none
    bool isEmpty() const { return userAgent.isEmpty() && referrer.isEmpty(); }
    bool operator==(const StreamHeaders &) const = default;
};

// One address's headers, in playlist order.
struct StreamHeadersEntry
{
    QString link;
    StreamHeaders headers;
    bool operator==(const StreamHeadersEntry &) const = default;
};
using StreamHeadersList = QList<StreamHeadersEntry>;

// Views into the playlist's UTF-8 text while an entry is read.
struct PendingHeaders
{
    QByteArrayView userAgent, referrer;
    bool isEmpty() const { return userAgent.isEmpty() && referrer.isEmpty(); }
};

namespace StreamOptionsParse {
// An entry line's http-user-agent="..." and http-referrer="..." attributes.
void readAttributes(QByteArrayView entryLine, PendingHeaders *out);
// A "#EXTVLCOPT:" line (already known to start so); other options are ignored.
void readVlcOption(QByteArrayView line, PendingHeaders *out);
inline constexpr QByteArrayView kVlcOptPrefix = "#EXTVLCOPT:";
} // namespace StreamOptionsParse

// Kodi's form puts the headers on the address itself:
//   http://host/live.m3u8|User-Agent=Some Player/1.0&Referer=http%3A%2F%2Fhost%2F
// (values may be percent-encoded; other names are ignored). The stored link
// keeps the whole text; the player opens the address before the bar, with
// those headers.
struct PipeSplit
{
    QString address;
    StreamHeaders headers;
};
// The link as it is, with no headers, when it has no such part.
PipeSplit splitPipeHeaders(const QString &link);

// Whether a header value can be sent as it is. A line break would end the
// header and start one the playlist wrote; NUL and the other control
// characters (C0, DEL) have no place in a header either.
bool isSendableHeaderValue(QStringView value);

// The headers to open a link with: those its playlist names (entry
// attributes, option lines), each replaced by the one written on the link
// itself. None at all when any of them cannot be sent as it is: the
// channel opens without them, and `dropped` says why.
StreamHeaders headersToSend(const StreamHeaders &fromPlaylist, const QString &link, QString *dropped = nullptr);
// The same with the link already split: `onLink` are the headers written on it.
StreamHeaders headersToSend(const StreamHeaders &fromPlaylist, const StreamHeaders &onLink, QString *dropped = nullptr);

// Every address's headers from the playlists loaded during the run; a later
// playlist's word for an address replaces an earlier one's. Channels played
// from favourites or history are separate records with the same address,
// so they find their headers here too once a playlist naming them is loaded.
class StreamHeadersRegistry
{
public:
    void merge(const StreamHeadersList &list);
    StreamHeaders headersFor(const QString &link) const { return m_byLink.value(link); }
    qsizetype size() const { return m_byLink.size(); }

private:
    QHash<QString, StreamHeaders> m_byLink;
};
