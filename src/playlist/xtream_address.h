#pragma once
#include "base/stream_address_policy.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUrl>
#include <optional>

// What an entry of a provider account is.
enum class XtreamKind : quint8 { Live, Movie, Series, Episode };

// A provider account as the user gives it. `server` is the scheme (http or
// https), host, port and any path before the panel's files, without user
// information, query or fragment.
struct XtreamAccount
{
    QUrl server;
    QString user;
    QString password;
    bool operator==(const XtreamAccount &) const = default;
};

// The link a record of an account stores, and the address that plays it.
//
// A stream address of an account carries its user name and password, and
// records end up in files (favourites, history), so a record stores
//   xtream:<account-id>/live/<stream id>
//   xtream:<account-id>/movie/<stream id>.<extension>
//   xtream:<account-id>/series/<series id>          (a series: lists episodes, plays nothing)
//   xtream:<account-id>/episode/<episode id>.<extension>
// and the address is built from it and the account when the entry plays.
// A scheme of our own rather than the server's address with a path lacking
// the password: the stream address policy refuses it, so a link that is not
// rebuilt fails closed instead of reaching the server without credentials
// (and telling it the user name); and it names the account, not the host,
// so favourites keep working when a provider moves to another domain. The
// format of a live stream is no part of the link: it is chosen when playing
// from the formats the account allows at that time.
//
// Ids are non-negative integers, as every panel gives them; anything else in
// an answer is no entry, which also keeps the built address's path to the
// segments written here.
namespace XtreamAddress {

inline constexpr QLatin1String kScheme{"xtream"};

// Letters, digits, '-' and '_', 1 to 64 of them: an account id is a path
// segment of every link of its account.
bool isAccountId(QStringView id);
// ASCII letters and digits, 1 to 8 of them ("mkv", "mp4", "m3u8").
bool isExtension(QStringView extension);

// The link of an entry; empty when the account id, the id or the extension
// is not of its form. Live streams and series take no extension.
QString link(QStringView accountId, XtreamKind kind, qint64 id, QStringView extension = {});

struct Link
{
    QString accountId;
    XtreamKind kind = XtreamKind::Live;
    qint64 id = -1;
    QString extension; // empty for live streams and series, and for a film or episode the server named none
    bool operator==(const Link &) const = default;
};
bool isXtreamLink(QStringView link);
// The parts of a link of the form above; nothing for any other text.
std::optional<Link> parseLink(QStringView link);

// The largest id a link holds (JSON numbers are exact up to 2^53).
inline constexpr qint64 kLargestId = (qint64(1) << 53) - 1;
// An id from an answer's text: decimal digits only, at most kLargestId.
std::optional<qint64> readId(QByteArrayView text);

// The server address the user typed, tidied: http or https, a host, no user
// information, query or fragment, no trailing '/'. Nothing for anything else.
std::optional<QUrl> serverAddress(const QString &typed);

// An account in an address users paste: a panel's playlist
// (".../get.php?username=U&password=P&type=m3u_plus"), its API
// (".../player_api.php?...") or its guide (".../xmltv.php?..."). The
// query is read as the panel's PHP reads it ('+' is a space).
std::optional<XtreamAccount> recogniseAccount(const QString &address);

// The panel's API: `file` ("player_api.php", "xmltv.php") on the account's
// server with its user name and password, then `extra` query items. Every
// value is percent-encoded whole, '+' and '&' included.
QUrl apiAddress(const XtreamAccount &account, QLatin1String file, const QList<QPair<QString, QString>> &extra = {});
inline QUrl guideAddress(const XtreamAccount &account) { return apiAddress(account, QLatin1String("xmltv.php")); }

// The stream format of a live channel: m3u8 when the account allows it, ts
// otherwise (every panel serves ts; an account that lists neither is asked
// for ts too).
QString liveFormat(const QStringList &allowedFormats);

// The address that plays a link's entry: on `streamServer` when given (the
// server the account's answer names), else on the account's own server.
// Refused when the link names a series (it lists episodes), when the server
// is not http or https, and whenever the stream address policy refuses the
// result. A film or episode whose server named no extension asks for mp4.
StreamAddressVerdict streamAddress(const Link &link, const XtreamAccount &account, const QStringList &allowedFormats,
                                   const QUrl &streamServer = {});

// `text` with every form of `secret` (as is, percent-encoded, form-encoded)
// replaced by "***": for log lines and error texts that may quote an address.
QString redacted(QString text, const QString &secret);

} // namespace XtreamAddress
