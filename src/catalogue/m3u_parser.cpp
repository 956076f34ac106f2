#include "m3u_parser.h"

#include "string_pool.h"
#include "text_scan.h"

#include <algorithm>
#include <cstring>

namespace {
// Whether `name` ends just before `at` in `line`.
inline bool endsAt(QStringView line, qsizetype at, QStringView name)
{
    return at >= name.size() && std::memcmp(line.utf16() + at - name.size(), name.utf16(), name.size() * 2) == 0;
}

inline bool startsWith(QStringView line, QStringView prefix)
{
    return line.size() >= prefix.size() && endsAt(line, prefix.size(), prefix);
}

// tvg-logo and group-title in one pass over the line's '=' signs, with the
// same result as searching for each attribute on its own.
void findLogoAndGroup(QStringView line, QStringView *logo, QStringView *group)
{
    static constexpr QStringView kLogoName = u"tvg-logo";
    static constexpr QStringView kGroupName = u"group-title";
    bool logoDone = false, groupDone = false;
    for (qsizetype eq = TextScan::find(line, u'='); eq >= 0 && !(logoDone && groupDone);
         eq = TextScan::find(line, u'=', eq + 1)) {
        if (eq + 1 >= line.size() || line[eq + 1] != u'"')
            continue;
        const bool isLogo = !logoDone && endsAt(line, eq, kLogoName);
        const bool isGroup = !groupDone && endsAt(line, eq, kGroupName);
        if (!isLogo && !isGroup)
            continue;
        const qsizetype start = eq + 2;
        const qsizetype close = TextScan::find(line, u'"', start);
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
    PendingHeaders headers; // read only when the caller asks for them
    QStringView channelId;  // tvg-id, likewise
};

PlaylistItemPtr makeRecord(const PendingEntry &e, StringPool *pool)
{
    if (!pool)
        return makePlaylistItem(e.duration.toString(), e.name.toString(), e.logo.toString(), e.groupTitle.toString(),
                                e.link.toString());
    return PlaylistItemPtr(
        new PlaylistItem(pool->entry(e.duration, e.groupTitle), pool->channel(e.name, e.logo, e.link)));
}

void appendRecord(PlaylistItems &result, const PendingEntry &e, StringPool *pool, StreamHeadersList *headers,
                  GuideRefs *guide)
{
    result.append(makeRecord(e, pool));
    if (guide && !e.channelId.isEmpty() && !e.link.isEmpty())
        guide->channels.append({result.last()->link(), e.channelId.toString()});
    if (headers && !e.headers.isEmpty() && !e.link.isEmpty())
        headers->append(
            {result.last()->link(), StreamHeaders{e.headers.userAgent.toString(), e.headers.referrer.toString()}});
}
} // namespace

M3uReader::M3uReader(qsizetype expectedChars, StringPool *pool, StreamHeadersList *headers, GuideRefs *guide)
    : m_pool(pool),
      m_headers(headers),
      m_guide(guide)
{
    m_result.reserve(expectedChars / 180); // about one record per 200 characters
}

bool M3uReader::read(QStringView text, QString *error)
{
    static constexpr QStringView kExtinf = u"#EXTINF";

    // A piece begins with an entry line or is the first, so no entry waits
    // from an earlier piece; whether one was seen still tells a header line.
    std::optional<PendingEntry> pending;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n) {
        // A line ends at "\n", "\r\n" or a lone "\r"; the terminator belongs to no line.
        qsizetype end = TextScan::findEither(text, u'\n', u'\r', pos);
        qsizetype next;
        if (end < 0) {
            end = n;
            next = n;
        } else {
            next = end + (text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n' ? 2 : 1);
        }
        const QStringView line(text.data() + pos, end - pos);
        pos = next;

        if (startsWith(line, kExtinf)) {
            if (line.size() < 8) {
                if (error)
                    *error = QStringLiteral("entry line shorter than eight characters");
                return false;
            }
            if (pending)
                appendRecord(m_result, *pending, m_pool, m_headers, m_guide);
            m_entrySeen = true;
            const QStringView entry = line.sliced(8);
            // The duration runs to the first space, the name from the last comma.
            const qsizetype space = TextScan::find(entry, u' ');
            const qsizetype lastComma = TextScan::findLast(entry, u',');
            pending = PendingEntry{space < 0 ? entry : entry.first(space),
                                   (lastComma < 0 ? entry : entry.sliced(lastComma + 1)).trimmed(),
                                   {},
                                   {},
                                   {},
                                   {},
                                   {}};
            findLogoAndGroup(line, &pending->logo, &pending->groupTitle);
            if (m_headers)
                StreamOptionsParse::readAttributes(line, &pending->headers);
            if (m_guide)
                pending->channelId = GuideRefsParse::channelId(line);
        } else if (m_guide && !m_entrySeen && startsWith(line, GuideRefsParse::kHeaderPrefix)) {
            GuideRefsParse::readHeader(line, &m_guide->urls);
        } else if (m_guide && !m_entrySeen && startsWith(line, u"\uFEFF#EXTM3U")) {
            GuideRefsParse::readHeader(line, &m_guide->urls); // a byte-order mark left in the text
        } else if (pending && !line.isEmpty() && line.front() != u'#') {
            pending->link = line;
        } else if (m_headers && pending && line.startsWith(StreamOptionsParse::kVlcOptPrefix)) {
            StreamOptionsParse::readVlcOption(line, &pending->headers);
        }
    }
    // The next piece, if any, starts with an entry line, which would end
    // this entry; its texts are copied now, while the piece is still there.
    if (pending)
        appendRecord(m_result, *pending, m_pool, m_headers, m_guide);
    return true;
}

std::optional<PlaylistItems> parseM3u(QStringView text, StringPool *pool, QString *error, StreamHeadersList *headers,
                                      GuideRefs *guide)
{
    M3uReader reader(text.size(), pool, headers, guide);
    if (!reader.read(text, error))
        return std::nullopt;
    return reader.take();
}

qsizetype m3uPieceEnd(QByteArrayView text, qsizetype from, qsizetype size)
{
    static constexpr QByteArrayView kExtinf = "#EXTINF";
    const qsizetype n = text.size();
    for (qsizetype at = from + std::max<qsizetype>(size, 1); at < n; ++at) {
        at = text.indexOf(kExtinf, at);
        if (at < 0)
            break;
        if (text[at - 1] == '\n' || text[at - 1] == '\r')
            return at;
    }
    return n;
}
