/*
 * Turns channel ids and names from programme guides and playlists into comparable keys, and finds
 * the guide channel of a playlist entry. Adding a channel files its id under three keys and its
 * names under a fourth, where the first one filed stays. Matching tries the user's choice, then
 * the id keys from strict to loose, then the names, and stops at the first hit. Both sides pass
 * through the same folding functions, so a change to one of these alters stored and looked-up keys
 * alike. A last function joins playlist records with their guide references by address to make the
 * entries to match.
 */
#include "guide_matching.h"

#include "guide_refs.h"

#include <QStringList>
#include <algorithm>

namespace {

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A word that says how a stream is encoded, not which channel it is.
bool isQualityWord(QStringView word)
{
    // The list is in lower case and the comparison is exact, so a word has to be case folded
    // first, as words() does.
    static const QLatin1String kWords[] = {
        QLatin1String("hd"),   QLatin1String("fhd"),  QLatin1String("uhd"),  QLatin1String("sd"),
        QLatin1String("hq"),   QLatin1String("lq"),   QLatin1String("4k"),   QLatin1String("8k"),
        QLatin1String("hevc"), QLatin1String("h264"), QLatin1String("h265"), QLatin1String("hdr"),
    };
    if (std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords))
        return true;
    // A resolution or frame rate: 720p, 1080i, 50fps.
    qsizetype digits = 0;
    while (digits < word.size() && word[digits].isDigit())
        ++digits;
    // A bare number is no quality word: "1080p" leaves the unit "p" and counts, while "24" leaves
    // an empty unit and stays part of the name.
    if (digits == 0 || digits > 4)
        return false;
    const QStringView unit = word.sliced(digits);
    return unit == QLatin1String("p") || unit == QLatin1String("i") || unit == QLatin1String("fps");
}

// The folded words of `text`: runs of letters, digits, '+' and '&', with
// combining marks (the accents a decomposition leaves) dropped.
QStringList words(QStringView text)
{
    QStringList out;
    QString word;
    for (QChar c : text) {
        // Skipping a mark does not end the word, so an "e" followed by a separate accent stays in
        // one piece.
        if (c.isMark())
            continue;
        if (c.isLetterOrNumber() || c == u'+' || c == u'&') {
            word += c;
            continue;
        }
        if (!word.isEmpty())
            out << word.toCaseFolded();
        word.clear();
    }
    if (!word.isEmpty())
        out << word.toCaseFolded();
    return out;
}

// "UK: ", "UK | ", "|UK| " at the start: the country a provider files the channel under.
QStringView withoutCountryMark(QStringView text)
{
    QStringView rest = text.trimmed();
    if (rest.startsWith(u'|'))
        rest = rest.sliced(1).trimmed();
    qsizetype letters = 0;
    while (letters < rest.size() && isAsciiLetter(rest[letters]))
        ++letters;
    // Two or three letters pass as a country, so "Film: Drama" with its four letters is returned
    // whole.
    if (letters < 2 || letters > 3)
        return text;
    const QStringView after = rest.sliced(letters).trimmed();
    if (!after.startsWith(u':') && !after.startsWith(u'|'))
        return text;
    const QStringView name = after.sliced(1).trimmed();
    // With nothing after the mark, as in "UK:", the whole text is kept, so the name does not
    // vanish.
    return name.isEmpty() ? text : name;
}

// Trailing notes: any group in square brackets, a group in parentheses of
// quality words only ("(720p)", "(HD)").
QStringView withoutTrailingNotes(QStringView text)
{
    for (;;) {
        text = text.trimmed();
        const bool square = text.endsWith(u']');
        if (!square && !text.endsWith(u')'))
            return text;
        const qsizetype open = text.lastIndexOf(square ? u'[' : u'(');
        if (open <= 0) // a name that is all note stays as it is
            return text;
        if (!square) {
            // The length leaves out both brackets: in "BBC One (720p)" the opening one is at 8 of
            // 14 characters, which gives the 4 characters "720p".
            const QStringList inside = words(text.sliced(open + 1, text.size() - open - 2));
            if (inside.isEmpty() ||
                !std::all_of(inside.begin(), inside.end(), [](const QString &w) { return isQualityWord(w); }))
                return text;
        }
        // The loop then looks at the new end, so "News (HD) [Not 24/7]" loses both notes, one per
        // pass.
        text = text.first(open);
    }
}

// The first channel under a key keeps it.
void keepFirst(QHash<QString, QString> &index, const QString &key, const QString &id)
{
    // An empty key would make unrelated channels without a usable name match each other.
    if (!key.isEmpty() && !index.contains(key))
        index.insert(key, id);
}

} // namespace

GuideMatcher::GuideMatcher(const QList<GuideChannelNames> &channels)
{
    for (const GuideChannelNames &channel : channels)
        add(channel);
}

void GuideMatcher::add(const GuideChannelNames &channel)
{
    if (channel.id.isEmpty())
        return;
    // Counts channels added, not distinct ids: one whose id is already filed still counts, and can
    // still add names not taken yet.
    ++m_channels;
    keepFirst(m_byId, channel.id, channel.id);
    keepFirst(m_byIdAnyCase, channel.id.toCaseFolded(), channel.id);
    keepFirst(m_byIdWithoutFeed, idWithoutFeed(channel.id), channel.id);
    for (const QString &name : channel.names)
        keepFirst(m_byName, normalisedName(name), channel.id);
}

GuideMatch GuideMatcher::match(const GuideEntryKey &entry, const GuideChoices &choices) const
{
    GuideMatch result;
    // The shift is set before any lookup, so it is in the result even when no channel is found.
    result.shiftMs = qint64(entry.shiftMinutes) * 60'000;
    const auto found = [&](const QString &id, GuideMatch::Via via) {
        result.channelId = id;
        result.via = via;
        return result;
    };
    // The chosen id is not looked up in the index; an empty choice counts as none and matching
    // goes on.
    if (const auto choice = choices.constFind(entry.link); choice != choices.cend() && !choice->isEmpty())
        return found(*choice, GuideMatch::Via::UserChoice);
    if (!entry.tvgId.isEmpty()) {
        if (const auto it = m_byId.constFind(entry.tvgId); it != m_byId.cend())
            return found(*it, GuideMatch::Via::Id);
        if (const auto it = m_byIdAnyCase.constFind(entry.tvgId.toCaseFolded()); it != m_byIdAnyCase.cend())
            return found(*it, GuideMatch::Via::IdAnyCase);
        // Guide ids were filed without their feed too, so "BBCOne.uk@SD" also finds a guide's
        // "BBCOne.uk@HD". An id such as "@SD" has an empty base and is passed over.
        const QString base = idWithoutFeed(entry.tvgId);
        if (const auto it = m_byIdWithoutFeed.constFind(base); !base.isEmpty() && it != m_byIdWithoutFeed.cend())
            return found(*it, GuideMatch::Via::IdWithoutFeed);
    }
    for (const auto &[text, via] :
         {std::pair{&entry.name, GuideMatch::Via::Name}, std::pair{&entry.tvgName, GuideMatch::Via::TvgName}}) {
        if (text->isEmpty())
            continue;
        // A name made only of signs gives an empty key, and the next name is tried.
        const QString key = normalisedName(*text);
        if (const auto it = m_byName.constFind(key); !key.isEmpty() && it != m_byName.cend())
            return found(*it, via);
    }
    return result;
}

QString GuideMatcher::normalisedName(QStringView name)
{
    QString decomposed;
    // ASCII text has nothing to decompose, so the copy is skipped. Otherwise `name` becomes a view
    // into `decomposed`, which therefore has to live until the end of the function.
    if (!isAscii(name)) {
        decomposed = name.toString().normalized(QString::NormalizationForm_KD);
        name = decomposed;
    }
    // Marks and notes go first, because words() drops the colons, bars and brackets they are
    // recognised by.
    QStringList parts = words(withoutTrailingNotes(withoutCountryMark(name)));
    // At least one word stays, so a channel called just "4K" keeps a key. "UK: BBC One HD" gives
    // "bbc", "one", "hd", loses the last and becomes "bbcone".
    while (parts.size() > 1 && isQualityWord(parts.last()))
        parts.removeLast();
    return parts.join(QString());
}

// The id before any "@feed" part, case folded.
QString GuideMatcher::idWithoutFeed(QStringView id)
{
    const qsizetype at = id.lastIndexOf(u'@');
    return (at < 0 ? id : id.first(at)).toString().toCaseFolded();
}

QList<GuideEntryKey> guideEntryKeys(const PlaylistItems &items, const GuideRefs &refs)
{
    // Both tables point into the lists of `refs`, which must not change while they are in use. If
    // an address occurs twice, the later reference replaces the earlier.
    QHash<QString, const GuideChannelRef *> ids;
    ids.reserve(refs.channels.size());
    for (const GuideChannelRef &r : refs.channels)
        ids.insert(r.link, &r);
    QHash<QString, const GuideEntryHint *> hints;
    for (const GuideEntryHint &h : refs.hints)
        hints.insert(h.link, &h);
    QList<GuideEntryKey> keys;
    keys.reserve(items.size());
    for (const PlaylistItemPtr &item : items) {
        GuideEntryKey key{item->link(), {}, {}, item->name()};
        // An address without a reference yields a null pointer, and the key's id stays empty.
        if (const GuideChannelRef *id = ids.value(item->link()))
            key.tvgId = id->channelId;
        if (const GuideEntryHint *hint = hints.value(item->link())) {
            key.tvgName = hint->tvgName;
            key.shiftMinutes = hint->shiftMinutes;
        }
        keys.append(std::move(key));
    }
    return keys;
}
