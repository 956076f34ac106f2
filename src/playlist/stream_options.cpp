/*
 * Gathers the user agent and referrer a stream asks for and settles which are sent. While an entry
 * is read, its attributes come first and its option lines may then overwrite them, both as views
 * into the playlist's text. The registry keeps finished headers by address. On opening, headers
 * written on the link are laid over the playlist's, and the result is checked as a whole.
 */
#include "stream_options.h"

#include "utf8_text.h"

#include <QUrl>

namespace {
constexpr QByteArrayView kUserAgent = "http-user-agent";
constexpr QByteArrayView kReferrer = "http-referrer";
constexpr QByteArrayView kReferrerShort = "http-referer"; // the HTTP header's own spelling

// Which header an option or attribute name stands for, or null.
QByteArrayView *target(QByteArrayView name, PendingHeaders *out)
{
    // Names match exactly here, case included, whereas the names on a link match in either case.
    if (name == kUserAgent)
        return &out->userAgent;
    if (name == kReferrer || name == kReferrerShort)
        return &out->referrer;
    return nullptr;
}

QByteArrayView unquoted(QByteArrayView value)
{
    value = Utf8Text::trimmed(value);
    // The size check matters for a lone quotation mark, which is both front and back; it stays as
    // the value.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = Utf8Text::trimmed(value.sliced(1, value.size() - 2));
    return value;
}
} // namespace

namespace StreamOptionsParse {

void readAttributes(QByteArrayView line, PendingHeaders *out)
{
    // Most entry lines name neither header: one search settles them.
    qsizetype eq = -1; // the first '=' at or after `at`, found again only once passed
    for (qsizetype at = line.indexOf("http-"); at >= 0; at = line.indexOf("http-", at + 1)) {
        // For instance, the "http-" in x-http-user-agent.
        if (at > 0 && line[at - 1] != ' ' && line[at - 1] != '\t')
            continue; // part of a longer name
        // Kept between rounds, so several "http-" before the same '=' do not each search the line
        // for it.
        if (eq < at)
            eq = line.indexOf('=', at);
        if (eq < 0)
            return;
        // The name is all the text up to the '=', so a space before the sign prevents a match.
        QByteArrayView *field = target(line.sliced(at, eq - at), out);
        if (!field || eq + 1 >= line.size() || line[eq + 1] != '"')
            continue;
        const qsizetype close = line.indexOf('"', eq + 2);
        // Without another quotation mark no later attribute can be complete either.
        if (close < 0)
            return;
        const QByteArrayView value = Utf8Text::trimmed(line.sliced(eq + 2, close - eq - 2));
        if (!value.isEmpty() && field->isEmpty()) // the first non-empty one counts
            *field = value;
        // Goes on after the closing mark, so "http-" inside a value just read is not taken for an
        // attribute.
        at = close;
    }
}

void readVlcOption(QByteArrayView line, PendingHeaders *out)
{
    const QByteArrayView option = line.sliced(kVlcOptPrefix.size());
    const qsizetype eq = option.indexOf('=');
    if (eq < 0)
        return;
    if (QByteArrayView *field = target(Utf8Text::trimmed(option.first(eq)), out)) {
        // Split at the first '=' only, so the value may hold more of them. An empty value leaves
        // what was read before.
        const QByteArrayView value = unquoted(option.sliced(eq + 1));
        if (!value.isEmpty())
            *field = value; // an option line has the last word over the attribute
    }
}

} // namespace StreamOptionsParse

void StreamHeadersRegistry::merge(const StreamHeadersList &list)
{
    // An entry replaces both headers of its address together: one with only a user agent also
    // removes an earlier referrer.
    for (const StreamHeadersEntry &e : list)
        if (!e.link.isEmpty() && !e.headers.isEmpty())
            m_byLink.insert(e.link, e.headers);
}

PipeSplit splitPipeHeaders(const QString &link)
{
    const qsizetype bar = link.indexOf(u'|');
    if (bar <= 0)
        return {link, {}};
    PipeSplit split{link.first(bar).trimmed(), {}};
    bool anyPair = false;
    for (QStringView pair : QStringView(link).sliced(bar + 1).tokenize(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq <= 0)
            continue;
        anyPair = true;
        const QStringView name = pair.first(eq).trimmed();
        // Decoded after the split, so %26 in a value does not start a new pair. The second trim
        // removes white space that decoding brought to the ends; a line break further in remains
        // for isSendableHeaderValue to find.
        const QString value = QUrl::fromPercentEncoding(pair.sliced(eq + 1).trimmed().toUtf8()).trimmed();
        if (name.compare(QLatin1String("user-agent"), Qt::CaseInsensitive) == 0)
            split.headers.userAgent = value;
        else if (name.compare(QLatin1String("referer"), Qt::CaseInsensitive) == 0 ||
                 name.compare(QLatin1String("referrer"), Qt::CaseInsensitive) == 0)
            split.headers.referrer = value;
    }
    if (!anyPair) // a bar that starts no options: part of the address
        return {link, {}};
    return split;
}

bool isSendableHeaderValue(QStringView value)
{
    // A tab is refused as well; characters above 0x7f pass.
    for (QChar c : value)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

StreamHeaders headersToSend(const StreamHeaders &fromPlaylist, const QString &link, QString *dropped)
{
    return headersToSend(fromPlaylist, splitPipeHeaders(link).headers, dropped);
}

StreamHeaders headersToSend(const StreamHeaders &fromPlaylist, const StreamHeaders &onLink, QString *dropped)
{
    StreamHeaders headers = fromPlaylist;
    // Each header is replaced on its own, so a link naming only a user agent keeps the playlist's
    // referrer.
    if (!onLink.userAgent.isEmpty())
        headers.userAgent = onLink.userAgent;
    if (!onLink.referrer.isEmpty())
        headers.referrer = onLink.referrer;
    // Checked after the replacement, so a bad playlist value the link has replaced does not count.
    // When both are bad, the user agent is the one named.
    const char *bad = !isSendableHeaderValue(headers.userAgent)  ? "user agent"
                      : !isSendableHeaderValue(headers.referrer) ? "referrer"
                                                                 : nullptr;
    // `dropped` is not touched here, so a caller reusing the string must clear it first.
    if (!bad)
        return headers;
    if (dropped)
        *dropped = QStringLiteral("the %1 holds a control character").arg(QLatin1String(bad));
    return {};
}
