#pragma once
#include "playlist/xtream_address.h"
#include "playlist/xtream_documents.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTimeZone>
#include <QUrl>

// Catch-up: the past programmes of a channel whose server keeps an archive.
// A playlist says so per entry, or once in its header for every entry:
//   #EXTM3U catchup="shift" catchup-days="3"
//   #EXTINF:-1 catchup="default" catchup-days="7"
//              catchup-source="http://host/ch/{utc}-{duration}.m3u8",Name
// and the archive's address of a programme is built from the stream's
// address, the programme's times and the mode.
enum class CatchupMode : quint8 {
    None,      // no archive
    Default,   // catchup-source is the address, with placeholders; a relative one is appended to the stream's
    Append,    // catchup-source, with placeholders, appended to the stream's address
    Shift,     // "utc=<start>&lutc=<now>" added to the stream's query ("timeshift" too)
    Flussonic, // the stream's name-<start>-<duration>.m3u8 or timeshift_abs-<start>.ts ("fs", "flussonic-hls", "-ts")
    Xtream,    // a provider panel's /timeshift/<user>/<password>/<minutes>/<Y-m-d:H-M>/<id>.ts ("xc")
};

// One channel's archive as its playlist describes it.
struct CatchupSpec
{
    QString source;   // catchup-source: a template with placeholders (Default, Append)
    quint16 days = 0; // how many days back the archive reaches; 0: not said
    CatchupMode mode = CatchupMode::None;
    bool operator==(const CatchupSpec &) const = default;
};

// What a playlist says about its channels' archives, beside the records and
// keyed by their addresses, like the stream headers. Only entries with an
// archive are listed, and they share the few distinct descriptions: an
// entry costs an address (shared with its record) and an index.
struct CatchupRefs
{
    struct Entry
    {
        QString link;
        qint32 spec = 0; // into `specs`
        bool operator==(const Entry &) const = default;
    };
    QList<CatchupSpec> specs;
    QList<Entry> entries; // in playlist order
    bool isEmpty() const { return entries.isEmpty(); }
    const CatchupSpec &specOf(const Entry &e) const { return specs.at(e.spec); }
};

// The times of a programme to replay, in milliseconds since the epoch:
// when it aired on the channel (its guide times with any tvg-shift
// applied), and now.
struct CatchupTimes
{
    qint64 startMs = 0;
    qint64 stopMs = 0;
    qint64 nowMs = 0;
};

// The address that plays a programme from the archive, in the form of a
// channel's link: a playlist's "|User-Agent=..." part of the stream's link
// is kept on it, so it opens as the channel does.
struct CatchupLink
{
    QString link;    // empty when refused
    QString refusal; // why not
    bool allowed() const { return refusal.isEmpty(); }
};

namespace Catchup {

// How far back an archive reaches when its playlist does not say.
inline constexpr int kDefaultDays = 5;
// Longer than any archive kept: a larger number is read as this.
inline constexpr int kMostDays = 365;

// A `catchup` attribute's value, in any case; None for a mode not known.
CatchupMode modeFromText(QByteArrayView text);
// A `catchup-days` value: a whole number of days, at most kMostDays; 0
// for anything else.
quint16 daysFromText(QByteArrayView text);

// The days the archive reaches back: the playlist's, or kDefaultDays.
int archiveDays(const CatchupSpec &spec);
// Whether a programme can be replayed: the channel has an archive, the
// programme has started, and it started no longer ago than the archive
// reaches (a start exactly that far back still counts).
bool inArchive(const CatchupSpec &spec, qint64 startMs, qint64 nowMs);

// `text` with its placeholders replaced (seconds since the epoch unless
// said; dates and times in `zone`):
//   {utc} {start} ${start}                     start
//   {utcend} {end} ${end}                      stop
//   {lutc} {now} ${now} {timestamp} ${timestamp}  now
//   {duration} ${duration}                     stop - start
//   {duration:N}                               (stop - start) / N
//   {offset} ${offset}                         now - start
//   {offset:N}                                 (now - start) / N
//   {Y} {m} {d} {H} {M} {S}                    the start's date and time, zero-padded
//   {utc:Y-m-d H:M:S} ${start:...} and the same for end, utcend, lutc, now
//                                              the time in that form (letters Y m d H M S)
//   {(b)yyyy-MM-dd HH:mm:ss} ${(b)...}         the start in that form (yyyy yy MM M dd d HH H mm m ss s)
//   {(e)...} ${(e)...}                         the stop in that form
// Anything else in braces is left as it is.
QString expand(QStringView text, const CatchupTimes &times, const QTimeZone &zone = QTimeZone::utc());

// The link that plays a programme of the channel whose link is `link`.
// Refused when the mode is None, when the programme has not started or has
// no length, when the stream's address has no form the mode can rewrite,
// when the result is no network stream (StreamAddressPolicy), and when the
// result has another scheme than the stream's (http and https count as one):
// a playlist's template never makes a channel open a file or another protocol.
// `zone` is the server's for the modes that write dates (Xtream, and the
// placeholders that write dates); UTC when unknown.
CatchupLink address(const QString &link, const CatchupSpec &spec, const CatchupTimes &times,
                    const QTimeZone &zone = QTimeZone::utc());

// A provider account's live stream: tv_archive and tv_archive_duration.
CatchupSpec fromXtream(const XtreamDocuments::StreamInfo &info);
// The address that replays a programme of an account's live stream:
// <server>/timeshift/<user>/<password>/<minutes>/<Y-m-d:H-M>/<id>.ts, the
// time in the server's zone (XtreamAccountInfo::timeZone, see zoneNamed).
// Refused for anything but a live stream, for a programme not started or
// without length, and when the policy refuses the result.
StreamAddressVerdict xtreamAddress(const XtreamAddress::Link &link, const XtreamAccount &account,
                                   const CatchupTimes &times, const QTimeZone &serverZone,
                                   const QUrl &streamServer = {});
// The zone of an IANA name ("Europe/Berlin"); UTC for an empty or unknown one.
QTimeZone zoneNamed(const QString &name);

} // namespace Catchup

// Every address's archive from the playlists of a run; a later playlist's
// word for an address replaces an earlier one's (as StreamHeadersRegistry).
class CatchupRegistry
{
public:
    void merge(const CatchupRefs &refs);
    // Mode None when no playlist gave the address an archive.
    CatchupSpec specFor(const QString &link) const { return m_byLink.value(link); }
    qsizetype size() const { return m_byLink.size(); }

private:
    QHash<QString, CatchupSpec> m_byLink;
};
