#pragma once
#include "playlist/xtream_address.h"
#include "models/playlist_item.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class StringPool;

// Reading what a provider panel answers. No two panels agree: a number may
// come as a number or as text, a missing member and null are normal, an
// empty list may be [] or {}, and a list may be an object keyed by index.

// The account, from player_api.php.
struct XtreamAccountInfo
{
    enum class State {
        Active,
        Refused,     // wrong user name or password (auth 0, 401, 403, an empty answer)
        Expired,     // status Expired, or an expiry date already past
        Banned,      // status Banned
        Disabled,    // status Disabled
        OtherStatus, // any other status than Active
        Unreadable,  // an answer that is no account
        Unreachable, // no answer: the network, a time-out, a server error
    };
    State state = State::Unreadable;
    QString status;             // as the server wrote it
    QDateTime expiry;           // UTC; invalid when the account does not expire (or did not say)
    QStringList allowedFormats; // "m3u8", "ts", ... in the server's order, lower case
    int maxConnections = 0;     // 0: not said
    int activeConnections = 0;
    bool trial = false;
    QString message;   // the server's own words, if any
    QUrl streamServer; // where server_info says streams are served; empty when it says nothing usable
    QString timeZone;  // server_info's, for catch-up times
    QString detail;    // what went wrong, for Unreadable and Unreachable

    bool usable() const { return state == State::Active; }
    // One sentence for the user; empty for a usable account.
    QString whyUnusable() const;
};

namespace XtreamDocuments {

// The account from player_api.php's answer: its HTTP status and body. An
// account whose expiry date is before `now` is expired whatever its status.
XtreamAccountInfo readAccount(int httpStatus, QByteArrayView body,
                              const QDateTime &now = QDateTime::currentDateTimeUtc());

// Category ids to names, as UTF-8, from get_*_categories.
using Categories = QHash<QByteArray, QByteArray>;
std::optional<Categories> readCategories(QByteArrayView body, QString *error = nullptr);

// What a record of an account does not hold itself.
struct StreamInfo
{
    qint64 id = -1;             // stream_id, series_id or the episode's id
    QString epgChannelId;       // live: the channel's id in the account's guide
    QString containerExtension; // films and episodes: the file's extension
    quint16 archiveDays = 0;    // live: tv_archive_duration, when tv_archive is on
    bool archive = false;       // live: catch-up is offered
    XtreamKind kind = XtreamKind::Live;
};
// By the record's link.
using StreamTable = QHash<QString, StreamInfo>;

struct List
{
    PlaylistItems items; // in the server's order
    StreamTable streams;
    qsizetype skipped = 0; // entries without a usable id
};

// get_live_streams, get_vod_streams or get_series (kind Live, Movie or
// Series) as records of the account `accountId`: name, logo (stream_icon or
// cover), group title (the category's name) and the account's link (no
// password). Texts are shared through `pool` when one is given. Read as a
// stream of events, so tens of megabytes of answer never become a document
// in memory. Fails on an answer that is not JSON, not a list, or a list of
// which no entry has an id (a refusal in a list's place); nothing is
// returned then.
std::optional<List> readList(QByteArrayView body, XtreamKind kind, QStringView accountId, const Categories &categories,
                             StringPool *pool = nullptr, QString *error = nullptr);

// get_series_info: the episodes of one series, season by season (seasons
// keyed by number in an object, or in a list), as records: the episode's
// title, its picture or else the series' cover, "Season N" as group title.
std::optional<List> readSeriesInfo(QByteArrayView body, QStringView accountId, QString *error = nullptr);

} // namespace XtreamDocuments
