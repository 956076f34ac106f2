/*
 * Reads guide and archive attributes from a playlist's header and entry lines and gathers them in
 * one shared set of references. Header lines come first: their guide addresses are stored at once,
 * while their archive values are kept as defaults for the entries that follow. Each entry then
 * adds only what it has to say: a channel id, a naming or time hint, an archive. The attribute
 * values are views into the lines, so a header's bytes have to stay in memory until the last entry
 * has been handled.
 */
#include "guide_refs.h"

#include "text_scan.h"
#include "utf8_text.h"

#include <QSet>
#include <array>
#include <cmath>
#include <cstring>

namespace {
// The value of name="..." in `line`, where name starts the line or follows
// a space; empty when absent or unquoted.
QByteArrayView attribute(QByteArrayView line, QByteArrayView name)
{
    for (qsizetype at = line.indexOf(name); at >= 0; at = line.indexOf(name, at + 1)) {
        if (at > 0 && line[at - 1] != ' ' && line[at - 1] != '\t')
            continue; // part of a longer name
        const qsizetype eq = at + name.size();
        if (eq + 1 >= line.size() || line[eq] != '=' || line[eq + 1] != '"')
            continue;
        const qsizetype close = line.indexOf('"', eq + 2);
        if (close < 0)
            return {};
        return Utf8Text::trimmed(line.sliced(eq + 2, close - eq - 2));
    }
    return {};
}
} // namespace

namespace GuideRefsParse {

void readHeader(QByteArrayView line, QStringList *urls)
{
    // Starts from the addresses already collected, so neither a second header line nor the second
    // attribute name adds one twice.
    QSet<QString> seen(urls->cbegin(), urls->cend());
    for (QByteArrayView name : {QByteArrayView("x-tvg-url"), QByteArrayView("url-tvg")}) {
        const QByteArrayView list = attribute(line, name);
        for (qsizetype from = 0; from < list.size() && urls->size() < kMaxGuides;) {
            qsizetype comma = list.indexOf(',', from);
            if (comma < 0)
                comma = list.size();
            const QString address = Utf8Text::toString(Utf8Text::trimmed(list.sliced(from, comma - from)));
            if (!address.isEmpty() && !seen.contains(address)) {
                seen.insert(address);
                urls->append(address);
            }
            // Steps past the comma; after the last address this lies beyond the end of the list
            // and stops the loop.
            from = comma + 1;
        }
    }
}

qint16 shiftMinutes(QByteArrayView text)
{
    text = Utf8Text::trimmed(text);
    qsizetype i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    double hours = 0;
    int digits = 0;
    // At most four whole digits are taken. A fifth is left unread, and the check for leftover text
    // below then turns the value into 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4; ++i, ++digits)
        hours = hours * 10 + (text[i] - '0');
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        ++i;
        for (double unit = 0.1; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 8;
             ++i, ++digits, unit /= 10)
            hours += (text[i] - '0') * unit;
    }
    // The whole text has to be a number of at most 24 hours, so the result stays within 1440
    // minutes either way and fits qint16.
    if (digits == 0 || i != text.size() || hours > 24)
        return 0;
    // Rounds to the nearest minute: "-1.5" gives 90 and then -90, and "0.333" gives 19.98 and so
    // 20.
    const auto minutes = qint16(std::lround(hours * 60));
    return negative ? qint16(-minutes) : minutes;
}

void readAttributes(QByteArrayView line, EntryAttributes *out)
{
    // The names differ in length, so a length picks the one name to compare.
    struct Name
    {
        const char *text = nullptr;
        QByteArrayView EntryAttributes::*field = nullptr;
    };
    // The index is the name's length and a null text marks a length without a name. A new name
    // needs a free length, and a longer one needs a bigger array and a higher limit in the
    // backward walk below.
    static constexpr auto kByLength = [] {
        std::array<Name, 15> names{};
        names[6] = {"tvg-id", &EntryAttributes::channelId};
        names[8] = {"tvg-name", &EntryAttributes::tvgName};
        names[9] = {"tvg-shift", &EntryAttributes::tvgShift};
        names[7] = {"catchup", &EntryAttributes::catchup};
        names[12] = {"catchup-days", &EntryAttributes::catchupDays};
        names[14] = {"catchup-source", &EntryAttributes::catchupSource};
        return names;
    }();
    // One bit per length, so the first of several equal attributes on a line counts.
    unsigned seen = 0; // by length
    for (qsizetype eq = TextScan::find(line, '='); eq >= 0; eq = TextScan::find(line, '=', eq + 1)) {
        if (eq + 1 >= line.size() || line[eq + 1] != '"')
            continue;
        const qsizetype close = TextScan::find(line, '"', eq + 2);
        if (close < 0)
            return; // no value ends further on
        qsizetype start = eq;
        // Walks back from '=' to the blank before the name, but no more than 15 characters; a name
        // that long is then turned down by the size test.
        while (start > 0 && eq - start < 15 && line[start - 1] != ' ' && line[start - 1] != '\t')
            --start;
        const qsizetype size = eq - start;
        if (size < qsizetype(kByLength.size()) && kByLength[size].text && !(seen & (1u << size)) &&
            (start == 0 || line[start - 1] == ' ' || line[start - 1] == '\t') &&
            std::memcmp(line.data() + start, kByLength[size].text, size_t(size)) == 0) {
            seen |= 1u << size;
            out->*kByLength[size].field = Utf8Text::trimmed(line.sliced(eq + 2, close - eq - 2));
        }
        eq = close; // a value's own '=' signs start no attribute
    }
}

void Collector::header(QByteArrayView line)
{
    readHeader(line, &m_refs->urls);
    EntryAttributes a;
    readAttributes(line, &a);
    // A second header line adds what the first did not say.
    for (auto field : {&EntryAttributes::catchup, &EntryAttributes::catchupDays, &EntryAttributes::catchupSource})
        if ((m_header.*field).isEmpty())
            m_header.*field = a.*field;
}

void Collector::entry(const QString &link, const QString &name, const EntryAttributes &a)
{
    using Utf8Text::toString;
    if (link.isEmpty())
        return;
    if (!a.channelId.isEmpty())
        m_refs->channels.append({link, toString(a.channelId)});

    // A tvg-name equal to the display name is not stored, since matching tries the display name
    // anyway.
    const bool ownName = a.tvgName.isEmpty() || Utf8Text::equals(name, a.tvgName);
    const qint16 shift = a.tvgShift.isEmpty() ? 0 : shiftMinutes(a.tvgShift);
    if (!ownName || shift != 0)
        m_refs->hints.append({link, ownName ? QString() : toString(a.tvgName), shift});

    // Each value is inherited by itself: an entry with only catchup-days="7" under a header with
    // catchup="shift" gets shift with 7 days.
    const auto inherited = [&](QByteArrayView EntryAttributes::*field) {
        return (a.*field).isEmpty() ? m_header.*field : a.*field;
    };
    const QByteArrayView mode = inherited(&EntryAttributes::catchup);
    const QByteArrayView days = inherited(&EntryAttributes::catchupDays);
    const QByteArrayView source = inherited(&EntryAttributes::catchupSource);
    if (mode.isEmpty() && source.isEmpty())
        return;
    CatchupRefs &catchup = m_refs->catchup;
    // Entries of one list mostly say the same (or inherit the header's): one description for all.
    if (!(m_haveLast && mode == m_lastMode && days == m_lastDays && source == m_lastSource)) {
        CatchupSpec spec;
        // A source without a mode is enough to declare an archive, and is read as the Default
        // mode.
        spec.mode = mode.isEmpty() ? CatchupMode::Default : Catchup::modeFromText(mode);
        spec.days = Catchup::daysFromText(days);
        if (spec.mode == CatchupMode::None) {
            // An entry with an unknown mode is not listed. The next one builds its description
            // anew, and the comparison with the last stored one keeps it from being added again.
            m_haveLast = false;
            return;
        }
        spec.source = toString(source);
        if (catchup.specs.isEmpty() || !(catchup.specs.last() == spec))
            catchup.specs.append(std::move(spec));
        m_lastMode = mode;
        m_lastDays = days;
        m_lastSource = source;
        m_haveLast = true;
    }
    // The index is that of the last description, which is the right one on both paths: it was
    // either just stored or is the one the remembered values stand for.
    catchup.entries.append({link, qint32(catchup.specs.size() - 1)});
}

} // namespace GuideRefsParse
