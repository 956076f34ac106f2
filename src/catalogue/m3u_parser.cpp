#include "m3u_parser.h"

#include "string_pool.h"

QStringView m3uAttribute(QStringView line, QLatin1StringView prefix)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = line.indexOf(prefix, from);
        if (at < 0)
            return {};
        const qsizetype start = at + prefix.size();
        const qsizetype close = line.indexOf(u'"', start);
        if (close < 0)
            return {}; // no closing quotation mark anywhere further on
        if (close > start)
            return line.sliced(start, close - start);
        from = at + 1; // empty value: the expression looks for a later occurrence
    }
}

static QString keep(StringPool *pool, QStringView text)
{
    return pool ? pool->intern(text) : text.toString();
}

std::optional<PlaylistItems> parseM3u(QStringView text, StringPool *pool, QString *error)
{
    static constexpr QLatin1StringView kLogo("tvg-logo=\"");
    static constexpr QLatin1StringView kGroup("group-title=\"");
    static constexpr QLatin1StringView kExtinf("#EXTINF");

    PlaylistItems result;
    const qsizetype n = text.size();
    const QChar *data = text.data();
    qsizetype pos = 0;
    while (pos < n) {
        // A line ends at "\n", "\r\n" or a lone "\r"; the terminator belongs to no line.
        qsizetype end = pos;
        while (end < n && data[end] != u'\n' && data[end] != u'\r')
            ++end;
        const QStringView line(data + pos, end - pos);
        pos = end;
        if (pos < n) {
            pos += (data[pos] == u'\r' && pos + 1 < n && data[pos + 1] == u'\n') ? 2 : 1;
        }

        if (line.startsWith(kExtinf)) {
            if (line.size() < 8) {
                if (error)
                    *error = QStringLiteral("entry line shorter than eight characters");
                return std::nullopt;
            }
            const QStringView entry = line.sliced(8);
            const qsizetype space = entry.indexOf(u' ');
            const QStringView duration = space < 0 ? entry : entry.first(space);
            const qsizetype comma = entry.indexOf(u',');
            const QStringView rest = comma < 0 ? entry : entry.sliced(comma + 1);
            const qsizetype lastComma = rest.lastIndexOf(u',');
            const QStringView name = (lastComma < 0 ? rest : rest.sliced(lastComma + 1)).trimmed();
            result.append(makePlaylistItem(keep(pool, duration), keep(pool, name),
                                           keep(pool, m3uAttribute(line, kLogo)),
                                           keep(pool, m3uAttribute(line, kGroup)), QString()));
        } else if (!line.isEmpty() && line.front() != u'#' && !result.isEmpty()) {
            result.last()->link = keep(pool, line);
        }
    }
    return result;
}
