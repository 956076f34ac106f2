/*
 * Decides whether a stream address may be opened, and returns either the address to open or the
 * reason for refusing it. check() tests in order for emptiness, control characters, a scheme, a
 * listed scheme, "//" and a host, and the first failure settles the verdict. An accepted address
 * differs from the input at most in the case of its scheme.
 */
#include "stream_address_policy.h"

#include <QStringList>

namespace {
bool isControl(QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// RFC 3986: a letter, then letters, digits, "+", "-" and ".".
bool isSchemeCharacter(QChar c, bool first)
{
    return isAsciiLetter(c) || (!first && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
}

// The host of "user@host:port" (an IPv6 literal keeps its brackets).
QStringView hostOf(QStringView authority)
{
    // The last "@" ends the user part, so "a@b@host:80" gives "host".
    const qsizetype at = authority.lastIndexOf(u'@');
    const QStringView hostPort = at < 0 ? authority : authority.sliced(at + 1);
    if (hostPort.startsWith(u'[')) {
        const qsizetype close = hostPort.indexOf(u']');
        // "[::1]:80" has close 4 and gives "[::1]". "[]" (close 1) and a missing bracket (close
        // -1) give an empty view, which check() refuses as no host.
        return close > 1 ? hostPort.first(close + 1) : QStringView();
    }
    const qsizetype colon = hostPort.indexOf(u':');
    return colon < 0 ? hostPort : hostPort.first(colon);
}

StreamAddressVerdict refuse(const QString &why) { return {QString(), why}; }
} // namespace

namespace StreamAddressPolicy {

const QStringList &networkSchemes()
{
    // Entries must be lower case: check() lowers the scheme and then compares case-sensitively.
    static const QStringList schemes{QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("rtmp"),
                                     QStringLiteral("rtmps"), QStringLiteral("rtmpe"), QStringLiteral("rtmpt"),
                                     QStringLiteral("rtsp"),  QStringLiteral("rtsps"), QStringLiteral("rtp"),
                                     QStringLiteral("udp"),   QStringLiteral("srt"),   QStringLiteral("mms"),
                                     QStringLiteral("mmsh"),  QStringLiteral("mmst")};
    return schemes;
}

StreamAddressVerdict check(QStringView address, StreamAddressRules rules)
{
    if (address.isEmpty())
        return refuse(QStringLiteral("the address is empty"));
    for (QChar c : address)
        if (isControl(c))
            return refuse(QStringLiteral("the address holds a control character"));
    qsizetype end = 0;
    while (end < address.size() && isSchemeCharacter(address[end], end == 0))
        ++end;
    // The size test has to precede address[end], which would otherwise read past the end.
    // "/tmp/a.ts" stops at 0 and "channel.m3u8" runs to the end, so neither has a scheme.
    if (end == 0 || end == address.size() || address[end] != u':') {
        if (rules.localMedia && address.startsWith(u'/'))
            return {address.toString(), QString()};
        return refuse(QStringLiteral("the address does not start with a scheme (a local path)"));
    }
    // libmpv matches schemes in any case, FFmpeg only in lower case.
    const QString scheme = address.first(end).toString().toLower();
    const QStringView rest = address.sliced(end);
    if (rules.localMedia && scheme == QLatin1String("file") &&
        (rest.startsWith(u":///") || rest.startsWith(QLatin1String("://localhost/"), Qt::CaseInsensitive)))
        return {scheme + rest.toString(), QString()};
    if (!networkSchemes().contains(scheme))
        return refuse(QStringLiteral("\"%1:\" is not a network stream").arg(scheme));
    // Without "//" libmpv takes the address for a file name.
    if (!rest.startsWith(u"://"))
        return refuse(QStringLiteral("no \"//\" follows \"%1:\"").arg(scheme));
    QStringView authority = rest.sliced(3);
    for (qsizetype i = 0; i < authority.size(); ++i) {
        const QChar c = authority[i];
        if (c == u'/' || c == u'?' || c == u'#' || c == u'\\') {
            authority = authority.first(i);
            break;
        }
    }
    const QStringView host = hostOf(authority);
    if (host.isEmpty())
        return refuse(QStringLiteral("the address names no host"));
    return {scheme + rest.toString(), QString()};
}

} // namespace StreamAddressPolicy
