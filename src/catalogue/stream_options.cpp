/*
 * Gathers a stream's user agent and referrer from three notations: quoted attributes on an entry
 * line, option lines, and pairs after a bar in the link. The two line readers share a
 * PendingHeaders whose fields are views into the line, so that text must outlive them. An option
 * wins over an attribute whichever is read first, since attributes fill only empty fields. The
 * pipe splitter and the registry work on links instead and hold no parsing state.
 */
#include "stream_options.h"

#include <QUrl>

namespace {
constexpr QStringView kUserAgent = u"http-user-agent";
constexpr QStringView kReferrer = u"http-referrer";
constexpr QStringView kReferrerShort = u"http-referer"; // the HTTP header's own spelling

// Which header an option or attribute name stands for, or null.
QStringView *target(QStringView name, PendingHeaders *out)
{
    if (name == kUserAgent)
        return &out->userAgent;
    if (name == kReferrer || name == kReferrerShort)
        return &out->referrer;
    return nullptr;
}

QStringView unquoted(QStringView value)
{
    value = value.trimmed();
    // The size check keeps a lone quote from being taken as both ends, which would slice to a
    // negative length.
    if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
        value = value.sliced(1, value.size() - 2).trimmed();
    return value;
}
} // namespace

namespace StreamOptionsParse {

void readAttributes(QStringView line, PendingHeaders *out)
{
    // Most entry lines name neither header: one search settles them.
    for (qsizetype at = line.indexOf(u"http-"); at >= 0; at = line.indexOf(u"http-", at + 1)) {
        if (at > 0 && line[at - 1] != u' ' && line[at - 1] != u'\t')
            continue; // part of a longer name
        const qsizetype eq = line.indexOf(u'=', at);
        if (eq < 0)
            return;
        QStringView *field = target(line.sliced(at, eq - at), out);
        if (!field || eq + 1 >= line.size() || line[eq + 1] != u'"')
            continue;
        const qsizetype close = line.indexOf(u'"', eq + 2);
        if (close < 0)
            return;
        const QStringView value = line.sliced(eq + 2, close - eq - 2).trimmed();
        if (!value.isEmpty() && field->isEmpty()) // the first non-empty one counts
            *field = value;
        // Resumes past the closing quote, so "http-" inside a value just read is not taken for
        // another attribute.
        at = close;
    }
}

// The line must start with kVlcOptPrefix: its length is cut off unchecked.
void readVlcOption(QStringView line, PendingHeaders *out)
{
    const QStringView option = line.sliced(kVlcOptPrefix.size());
    const qsizetype eq = option.indexOf(u'=');
    if (eq < 0)
        return;
    if (QStringView *field = target(option.first(eq).trimmed(), out)) {
        const QStringView value = unquoted(option.sliced(eq + 1));
        if (!value.isEmpty())
            *field = value; // an option line has the last word over the attribute
    }
}

} // namespace StreamOptionsParse

// A later entry replaces an earlier one for the same link; one with empty headers is skipped and
// so erases nothing.
void StreamHeadersRegistry::merge(const StreamHeadersList &list)
{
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
        // Set for unknown names too: "a|x=1" becomes "a" without headers, while "a|b" stays whole.
        anyPair = true;
        const QStringView name = pair.first(eq).trimmed();
        // Decoded only after the split at '&', so "x%26y" arrives as "x&y" in one value.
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
