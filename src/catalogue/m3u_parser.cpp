#include "m3u_parser.h"

#include "string_pool.h"

namespace {
// tvg-logo and group-title in one pass over the line's '=' signs, with the
// same result as searching for each attribute on its own.
void findLogoAndGroup(QStringView line, QStringView *logo, QStringView *group)
{
    static constexpr QStringView kLogoName = u"tvg-logo";
    static constexpr QStringView kGroupName = u"group-title";
    bool logoDone = false, groupDone = false;
    for (qsizetype eq = line.indexOf(u'='); eq >= 0 && !(logoDone && groupDone); eq = line.indexOf(u'=', eq + 1)) {
        if (eq + 1 >= line.size() || line[eq + 1] != u'"')
            continue;
        const bool isLogo = !logoDone && eq >= kLogoName.size() && line.sliced(eq - kLogoName.size(), kLogoName.size()) == kLogoName;
        const bool isGroup = !groupDone && eq >= kGroupName.size() && line.sliced(eq - kGroupName.size(), kGroupName.size()) == kGroupName;
        if (!isLogo && !isGroup)
            continue;
        const qsizetype start = eq + 2;
        const qsizetype close = line.indexOf(u'"', start);
        if (close < 0) { // no closing quotation mark further on: no later occurrence matches either
            logoDone = logoDone || isLogo;
            groupDone = groupDone || isGroup;
            continue;
        }
        if (close == start)
            continue; // an empty value does not match; a later occurrence may
        (isLogo ? *logo : *group) = line.sliced(start, close - start);
        (isLogo ? logoDone : groupDone) = true;
    }
}

// An entry waiting for its address line; it becomes a record when the next
// entry line starts or the text ends.
struct PendingEntry
{
    QStringView duration, name, logo, groupTitle, link;
};

PlaylistItemPtr makeRecord(const PendingEntry &e, StringPool *pool)
{
    if (!pool)
        return makePlaylistItem(e.duration.toString(), e.name.toString(), e.logo.toString(),
                                e.groupTitle.toString(), e.link.toString());
    return PlaylistItemPtr(new PlaylistItem(pool->entry(e.duration, e.groupTitle),
                                            pool->channel(e.name, e.logo, e.link)));
}
} // namespace

std::optional<PlaylistItems> parseM3u(QStringView text, StringPool *pool, QString *error)
{
    static constexpr QStringView kExtinf = u"#EXTINF";

    PlaylistItems result;
    result.reserve(text.size() / 180); // about one record per 200 characters
    std::optional<PendingEntry> pending;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    qsizetype lf = -1; // the next "\n" at or after pos, or n: found once, not once per line
    while (pos < n) {
        // A line ends at "\n", "\r\n" or a lone "\r"; the terminator belongs to no line.
        if (lf < pos) {
            lf = text.indexOf(u'\n', pos);
            if (lf < 0)
                lf = n;
        }
        qsizetype end = lf;
        const qsizetype cr = QStringView(text.data() + pos, end - pos).indexOf(u'\r');
        qsizetype next;
        if (cr >= 0 && pos + cr + 1 < end) { // a lone "\r" inside: the line ends there
            end = pos + cr;
            next = end + 1;
        } else {
            next = end + 1;
            if (cr >= 0)
                end = pos + cr; // "\r\n" (or "\r" just before the end of the text)
        }
        const QStringView line(text.data() + pos, end - pos);
        pos = next;

        if (line.startsWith(kExtinf)) {
            if (line.size() < 8) {
                if (error)
                    *error = QStringLiteral("entry line shorter than eight characters");
                return std::nullopt;
            }
            if (pending)
                result.append(makeRecord(*pending, pool));
            const QStringView entry = line.sliced(8);
            const qsizetype space = entry.indexOf(u' ');
            const qsizetype comma = entry.indexOf(u',');
            const QStringView rest = comma < 0 ? entry : entry.sliced(comma + 1);
            const qsizetype lastComma = rest.lastIndexOf(u',');
            pending = PendingEntry{space < 0 ? entry : entry.first(space),
                                   (lastComma < 0 ? rest : rest.sliced(lastComma + 1)).trimmed(), {}, {}, {}};
            findLogoAndGroup(line, &pending->logo, &pending->groupTitle);
        } else if (pending && !line.isEmpty() && line.front() != u'#') {
            pending->link = line;
        }
    }
    if (pending)
        result.append(makeRecord(*pending, pool));
    return result;
}
