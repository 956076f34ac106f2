/*
 * Turns an account's entries into stored links and back, and builds the addresses asked of its
 * server. link() writes the text that parseLink() reads; streamAddress() joins a parsed Link with
 * the account's server, user name and password and leaves the verdict on the result to
 * StreamAddressPolicy. serverAddress() tidies a typed server and recogniseAccount() takes a whole
 * account out of a pasted address, both cutting the server down to scheme, host, port and path. No
 * state is kept between calls.
 */
#include "xtream_address.h"

#include <QByteArray>

namespace {

bool isAsciiAlnum(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); }

// link() writes this word and kindOf() compares against it, so both directions follow one table.
// Changing a word makes links already stored unreadable. The folders of stream addresses are
// chosen apart from it in streamAddress(): an episode is "episode" here but "series" there.
QLatin1String kindWord(XtreamKind kind)
{
    switch (kind) {
    case XtreamKind::Live: return QLatin1String("live");
    case XtreamKind::Movie: return QLatin1String("movie");
    case XtreamKind::Series: return QLatin1String("series");
    case XtreamKind::Episode: return QLatin1String("episode");
    }
    return {};
}

std::optional<XtreamKind> kindOf(QStringView word)
{
    for (XtreamKind kind : {XtreamKind::Live, XtreamKind::Movie, XtreamKind::Series, XtreamKind::Episode})
        if (word == kindWord(kind))
            return kind;
    return std::nullopt;
}

bool takesExtension(XtreamKind kind) { return kind == XtreamKind::Movie || kind == XtreamKind::Episode; }

bool isHttp(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The server's address as text, without a trailing '/'.
QString serverText(const QUrl &server)
{
    // Callers append their own '/', so one left at the end here would be doubled.
    QString text = server.toString(QUrl::FullyEncoded);
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}

// Percent-encodes '/', '?', '&' and '+' too, so a value stays one path segment or one query value:
// "a/b" becomes "a%2Fb". The result is pure ASCII, which makes the Latin-1 conversion exact.
QString encoded(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

// A query value as PHP reads it: '+' is a space, then percent-decoding.
QString formDecoded(QByteArray value) { return QUrl::fromPercentEncoding(value.replace('+', ' ')); }

StreamAddressVerdict refuse(const QString &why) { return {QString(), why}; }

} // namespace

namespace XtreamAddress {

bool isAccountId(QStringView id)
{
    if (id.isEmpty() || id.size() > 64)
        return false;
    for (QChar c : id)
        if (!isAsciiAlnum(c) && c != u'-' && c != u'_')
            return false;
    return true;
}

bool isExtension(QStringView extension)
{
    if (extension.isEmpty() || extension.size() > 8)
        return false;
    for (QChar c : extension)
        if (!isAsciiAlnum(c))
            return false;
    return true;
}

QString link(QStringView accountId, XtreamKind kind, qint64 id, QStringView extension)
{
    // The limits are those parseLink() applies, so a link made here can be read back. An extension
    // given for a live stream or a series is dropped, while a malformed one for a film or episode
    // makes the whole link empty.
    if (!isAccountId(accountId) || id < 0 || id > kLargestId)
        return {};
    QString text = QString(kScheme) + u':' + accountId.toString() + u'/' + kindWord(kind) + u'/' + QString::number(id);
    if (takesExtension(kind) && !extension.isEmpty()) {
        if (!isExtension(extension))
            return {};
        text += u'.' + extension.toString();
    }
    return text;
}

// The first test must stand first: it guarantees that the text is long enough for sliced().
bool isXtreamLink(QStringView link) { return link.startsWith(kScheme) && link.sliced(kScheme.size()).startsWith(u':'); }

std::optional<Link> parseLink(QStringView text)
{
    if (!isXtreamLink(text))
        return std::nullopt;
    // "xtream:a1/movie/42.mkv" splits into "a1", "movie" and "42.mkv". An extra '/' anywhere gives
    // a fourth part and the text is refused.
    const QList<QStringView> parts = text.sliced(kScheme.size() + 1).split(u'/');
    if (parts.size() != 3 || !isAccountId(parts[0]))
        return std::nullopt;
    const auto kind = kindOf(parts[1]);
    if (!kind)
        return std::nullopt;
    QStringView idPart = parts[2];
    QStringView extension;
    // The first dot divides id and extension, so "42.a.b" leaves "a.b", which isExtension()
    // refuses for its dot. "42." is refused too, as its extension is empty.
    const qsizetype dot = idPart.indexOf(u'.');
    if (dot >= 0) {
        extension = idPart.sliced(dot + 1);
        idPart = idPart.first(dot);
        if (!takesExtension(*kind) || !isExtension(extension))
            return std::nullopt;
    }
    // "007" reads as 7, whose one digit does not match the three written, so it is refused.
    // Without this, two different texts could name the same entry.
    const auto id = readId(idPart.toLatin1());
    if (!id || idPart.size() != QString::number(*id).size()) // one spelling per link
        return std::nullopt;
    return Link{parts[0].toString(), *kind, *id, extension.toString()};
}

std::optional<qint64> readId(QByteArrayView text)
{
    // Sixteen digits are enough for kLargestId, and even sixteen nines fit a qint64, so the sum
    // below cannot overflow before the range is checked.
    if (text.isEmpty() || text.size() > 16)
        return std::nullopt;
    qint64 value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > kLargestId)
        return std::nullopt;
    return value;
}

std::optional<QUrl> serverAddress(const QString &typed)
{
    QString text = typed.trimmed();
    // Must come before parsing: in "host:8080" the part before the colon could be taken for a
    // scheme. A text that names another scheme keeps it and is refused by isHttp().
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !isHttp(url) || url.host().isEmpty())
        return std::nullopt;
    url.setUserInfo(QString());
    url.setQuery(QString());
    url.setFragment(QString());
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path);
    return url;
}

std::optional<XtreamAccount> recogniseAccount(const QString &address)
{
    QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || !isHttp(url) || url.host().isEmpty())
        return std::nullopt;
    const QString path = url.path();
    const qsizetype slash = path.lastIndexOf(u'/');
    // With no '/' in the path, `slash` is -1, the slice starts at 0, and an empty path gives an
    // empty file name, which is refused below.
    const QStringView file = QStringView(path).sliced(slash + 1);
    if (file != QLatin1String("get.php") && file != QLatin1String("player_api.php") &&
        file != QLatin1String("xmltv.php"))
        return std::nullopt;
    QString user, password;
    // The last of a name counts, as in PHP.
    for (const QByteArray &pair : url.query(QUrl::FullyEncoded).toLatin1().split('&')) {
        const qsizetype eq = pair.indexOf('=');
        // A part without '=' has no value and leaves what was found earlier untouched.
        if (eq < 0)
            continue;
        const QByteArray name = pair.first(eq);
        if (name == "username")
            user = formDecoded(pair.sliced(eq + 1));
        else if (name == "password")
            password = formDecoded(pair.sliced(eq + 1));
    }
    if (user.isEmpty() || password.isEmpty())
        return std::nullopt;
    QUrl server = url;
    server.setUserInfo(QString());
    server.setQuery(QString());
    server.setFragment(QString());
    // Keeps the folder the panel lives in: for "/panel/get.php" `slash` is 6 and "/panel" remains.
    server.setPath(path.first(std::max<qsizetype>(slash, 0)));
    return XtreamAccount{server, user, password};
}

QUrl apiAddress(const XtreamAccount &account, QLatin1String file, const QList<QPair<QString, QString>> &extra)
{
    // The text is put together already encoded and then parsed strictly, so names and values must
    // pass through encoded() first. `file` is inserted as it is.
    QString text = serverText(account.server) + u'/' + file + QLatin1String("?username=") + encoded(account.user) +
                   QLatin1String("&password=") + encoded(account.password);
    for (const auto &[name, value] : extra)
        text += u'&' + encoded(name) + u'=' + encoded(value);
    return QUrl(text, QUrl::StrictMode);
}

QString liveFormat(const QStringList &allowedFormats)
{
    return allowedFormats.contains(QLatin1String("m3u8"), Qt::CaseInsensitive) ? QStringLiteral("m3u8")
                                                                               : QStringLiteral("ts");
}

StreamAddressVerdict streamAddress(const Link &link, const XtreamAccount &account, const QStringList &allowedFormats,
                                   const QUrl &streamServer)
{
    // An empty `streamServer` means that the account's answer named none. The one it did name
    // comes from the server's text, so its scheme and host are tested here as well.
    const QUrl &server = streamServer.isEmpty() ? account.server : streamServer;
    if (!isHttp(server) || server.host().isEmpty())
        return refuse(QStringLiteral("the account's streams are not on an http or https server"));
    QString folder, extension;
    switch (link.kind) {
    case XtreamKind::Live:
        folder = QStringLiteral("live");
        extension = liveFormat(allowedFormats);
        break;
    case XtreamKind::Movie: folder = QStringLiteral("movie"); break;
    case XtreamKind::Episode: folder = QStringLiteral("series"); break;
    case XtreamKind::Series: return refuse(QStringLiteral("a series lists episodes and plays nothing itself"));
    }
    // A live stream got its extension from the allowed formats above, and whatever the link says
    // is ignored.
    if (link.kind != XtreamKind::Live)
        extension = link.extension.isEmpty() ? QStringLiteral("mp4") : link.extension;
    if (!isExtension(extension) || link.id < 0 || link.id > kLargestId)
        return refuse(QStringLiteral("the link is not of an account's form"));
    // A film with id 42 and extension "mkv" becomes "movie/u/p/42.mkv" below the server's path,
    // for user "u" and password "p". The user name and password are encoded so that a '/' in them
    // cannot shift the segments.
    const QString address = serverText(server) + u'/' + folder + u'/' + encoded(account.user) + u'/' +
                            encoded(account.password) + u'/' + QString::number(link.id) + u'.' + extension;
    return StreamAddressPolicy::check(address);
}

QString redacted(QString text, const QString &secret)
{
    // An empty search text would match between all characters and fill the text with stars.
    if (secret.isEmpty())
        return text;
    const QString stars = QStringLiteral("***");
    QString form = encoded(secret);
    form.replace(QLatin1String("%20"), QLatin1String("+"));
    // For "p@s w" the shapes are the secret itself, "p%40s%20w", "p%40s+w" and "p@s%20w". The last
    // covers addresses that leave '/', ':' and '@' unencoded.
    for (const QString &shape : {secret, encoded(secret), form, QString(QUrl::toPercentEncoding(secret, "/:@"))})
        text.replace(shape, stars);
    return text;
}

} // namespace XtreamAddress
