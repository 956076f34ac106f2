#include "m3u_parser.h"

#include "string_pool.h"
#include "text_scan.h"
#include "utf8_text.h"

#include <algorithm>
#include <cstring>

namespace {
// Whether `name` ends just before `at` in `line`. The names are literals,
// so the comparison has a fixed size and needs no call.
template<size_t N> inline bool endsAt(QByteArrayView line, qsizetype at, const char (&name)[N])
{
    constexpr qsizetype size = N - 1;
    return at >= size && std::memcmp(line.data() + at - size, name, size) == 0;
}

template<size_t N> inline bool startsWith(QByteArrayView line, const char (&prefix)[N])
{
    return line.size() >= qsizetype(N - 1) && endsAt(line, N - 1, prefix);
}

// tvg-logo and group-title in one pass over the line's '=' signs, with the
// same result as searching for each attribute on its own.
void findLogoAndGroup(QByteArrayView line, QByteArrayView *logo, QByteArrayView *group)
{
    bool logoDone = false, groupDone = false;
    for (qsizetype eq = TextScan::find(line, '='); eq >= 0 && !(logoDone && groupDone);
         eq = TextScan::find(line, '=', eq + 1)) {
        if (eq + 1 >= line.size() || line[eq + 1] != '"')
            continue;
        const bool isLogo = !logoDone && endsAt(line, eq, "tvg-logo");
        const bool isGroup = !groupDone && endsAt(line, eq, "group-title");
        if (!isLogo && !isGroup)
            continue;
        const qsizetype start = eq + 2;
        const qsizetype close = TextScan::find(line, '"', start);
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
    QByteArrayView duration, name, logo, groupTitle, link;
    PendingHeaders headers;                // read only when the caller asks for them
    GuideRefsParse::EntryAttributes guide; // likewise
};

PlaylistItemPtr makeRecord(const PendingEntry &e, StringPool *pool)
{
    using Utf8Text::toString;
    if (!pool)
        return makePlaylistItem(toString(e.duration), toString(e.name), toString(e.logo), toString(e.groupTitle),
                                toString(e.link));
    return PlaylistItemPtr(
        new PlaylistItem(pool->entry(e.duration, e.groupTitle), pool->channel(e.name, e.logo, e.link)));
}

void appendRecord(PlaylistItems &result, const PendingEntry &e, StringPool *pool, StreamHeadersList *headers,
                  GuideRefsParse::Collector *guide)
{
    using Utf8Text::toString;
    result.append(makeRecord(e, pool));
    if (guide)
        guide->entry(result.last()->link(), result.last()->name(), e.guide);
    if (headers && !e.headers.isEmpty() && !e.link.isEmpty())
        headers->append(
            {result.last()->link(), StreamHeaders{toString(e.headers.userAgent), toString(e.headers.referrer)}});
}
} // namespace

std::optional<PlaylistItems> parseM3uUtf8(QByteArrayView text, StringPool *pool, QString *error,
                                          StreamHeadersList *headers, GuideRefs *guide)
{
    PlaylistItems result;
    result.reserve(std::min<qsizetype>(text.size() / 180, kMaxRecords)); // about one record per 200 bytes
    std::optional<PendingEntry> pending;
    std::optional<GuideRefsParse::Collector> guideCollector;
    if (guide)
        guideCollector.emplace(guide);
    GuideRefsParse::Collector *const collector = guide ? &*guideCollector : nullptr;
    bool entrySeen = false;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    while (pos < n) {
        // A line ends at "\n", "\r\n" or a lone "\r"; the terminator belongs to no line.
        bool beyondAscii;
        qsizetype end = TextScan::findLineEnd(text, pos, &beyondAscii);
        qsizetype next;
        if (end < 0) {
            end = n;
            next = n;
        } else {
            next = end + (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n' ? 2 : 1);
        }
        const QByteArrayView line(text.data() + pos, end - pos);
        pos = next;
        // The terminators are ASCII, so the text is UTF-8 when every line is;
        // an ASCII line, the usual one, needs no check.
        if (beyondAscii && !line.isValidUtf8()) {
            if (error)
                *error = malformedBodyError();
            return std::nullopt;
        }

        if (startsWith(line, "#EXTINF")) {
            if (line.size() < 8) {
                if (error)
                    *error = text.sliced(pos).isValidUtf8() ? QStringLiteral("entry line shorter than eight characters")
                                                            : malformedBodyError();
                return std::nullopt;
            }
            if (pending)
                appendRecord(result, *pending, pool, headers, collector);
            if (result.size() >= kMaxRecords) {
                pending.reset();
                break; // the rest is not read: see kMaxRecords
            }
            entrySeen = true;
            // The entry's text follows its eighth character, whatever that is.
            const QByteArrayView entry = line.sliced(7 + Utf8Text::characterBytes(line[7]));
            // The duration runs to the first space, the name from the last comma.
            const qsizetype space = TextScan::find(entry, ' ');
            const qsizetype lastComma = TextScan::findLast(entry, ',');
            pending.emplace(); // in place: a temporary's copy cost more than reading the line
            pending->duration = space < 0 ? entry : entry.first(space);
            pending->name = Utf8Text::trimmed(lastComma < 0 ? entry : entry.sliced(lastComma + 1));
            findLogoAndGroup(line, &pending->logo, &pending->groupTitle);
            if (headers)
                StreamOptionsParse::readAttributes(line, &pending->headers);
            if (guide)
                GuideRefsParse::readAttributes(line, &pending->guide);
        } else if (guide && !entrySeen && line.startsWith(GuideRefsParse::kHeaderPrefix)) {
            collector->header(line);
        } else if (guide && !entrySeen && startsWith(line, "\xEF\xBB\xBF#EXTM3U")) {
            collector->header(line); // a byte-order mark left in the text
        } else if (pending && !line.isEmpty() && line.front() != '#') {
            pending->link = line;
        } else if (headers && pending && line.startsWith(StreamOptionsParse::kVlcOptPrefix)) {
            StreamOptionsParse::readVlcOption(line, &pending->headers);
        }
    }
    if (pending)
        appendRecord(result, *pending, pool, headers, collector);
    return result;
}

std::optional<PlaylistItems> parseM3u(QStringView text, StringPool *pool, QString *error, StreamHeadersList *headers,
                                      GuideRefs *guide)
{
    return parseM3uUtf8(text.toUtf8(), pool, error, headers, guide);
}
