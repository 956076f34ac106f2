#include "xmltv_reader.h"

#include "catalogue/inflating_reader.h"

#include <QDate>
#include <QXmlStreamReader>
#include <algorithm>

namespace {
constexpr qsizetype kLongestTitle = 300; // a title is a line of text, not a document

int digits(QStringView s, qsizetype at, qsizetype count)
{
    int v = 0;
    for (qsizetype i = at; i < at + count; ++i)
        v = v * 10 + (s[i].unicode() - u'0');
    return v;
}

// A programme being read; `keep` is false for channels nobody shows.
struct Open
{
    bool active = false;
    bool keep = false;
    int depth = 0;           // elements open inside <programme>
    QString *text = nullptr; // the field whose text is being read, at depth 1
    qsizetype textLimit = 0; // its longest kept length
    bool titleDone = false, descDone = false, categoryDone = false, episodeDone = false;
    QString episodeSystem;
    GuideEntry entry;
};

// A <channel> being read.
struct OpenChannel
{
    bool active = false;
    int depth = 0;
    bool inName = false;
    GuideChannelEntry entry;
};

// Drops, before the XML reader sees them, the <programme> elements of
// channels nobody shows and those outside the window: in a guide for a whole
// country that is nine tenths of the text, and QXmlStreamReader goes through
// text at under 100 MB/s while a byte search runs at gigabytes. Only whole
// elements are dropped, and only when their start tag says so plainly;
// anything else passes through for the reader to judge.
class ProgrammeFilter
{
public:
    ProgrammeFilter(const QSet<QString> *ids, qint64 fromMs, qint64 toMs)
        : m_allChannels(ids == nullptr),
          m_fromMs(fromMs),
          m_toMs(toMs)
    {
        if (ids)
            for (const QString &id : *ids)
                m_ids.insert(id.toUtf8());
    }

    // The text to hand on from the next piece; what may belong to a start
    // tag or an end tag cut at the piece's end is held back for the next.
    QByteArray pass(QByteArrayView chunk)
    {
        QByteArray out;
        if (!m_tag.isEmpty()) { // a start tag waiting for its '>': only the new piece is searched
            const qsizetype gt = chunk.indexOf('>');
            if (gt < 0) {
                m_tag.append(chunk);
                m_tagTooLong = m_tag.size() > m_longestTag;
                return out;
            }
            m_tag.append(chunk.first(gt + 1));
            chunk = chunk.sliced(gt + 1);
            judge(m_tag, &out);
            m_tag.clear();
        }
        // The few bytes held back are put before the piece, which is copied once.
        QByteArray joined;
        if (!m_carry.isEmpty()) {
            joined = std::exchange(m_carry, {});
            joined.append(chunk);
            chunk = joined;
        }
        static constexpr QByteArrayView kOpen = "<programme";
        static constexpr QByteArrayView kClose = "</programme>";
        const QByteArrayView buf = chunk;
        out.reserve(out.size() + buf.size() / 4);
        qsizetype pos = 0;
        while (pos < buf.size()) {
            if (m_skipping) {
                const qsizetype end = buf.indexOf(kClose, pos);
                if (end < 0) { // keep what may be the start of the end tag
                    m_carry = buf.sliced(std::max(pos, buf.size() - kClose.size() + 1)).toByteArray();
                    return out;
                }
                pos = end + kClose.size();
                m_skipping = false;
                continue;
            }
            const qsizetype start = buf.indexOf(kOpen, pos);
            if (start < 0) {
                const qsizetype keep = std::min(buf.size() - pos, kOpen.size() - 1);
                out.append(buf.data() + pos, buf.size() - pos - keep);
                m_carry = buf.last(keep).toByteArray();
                return out;
            }
            out.append(buf.data() + pos, start - pos);
            const qsizetype tagEnd = buf.indexOf('>', start);
            if (tagEnd < 0) {
                m_tag = buf.sliced(start).toByteArray();
                m_tagTooLong = m_tag.size() > m_longestTag;
                return out;
            }
            judge(buf.sliced(start, tagEnd + 1 - start), &out);
            pos = tagEnd + 1;
        }
        return out;
    }
    QByteArray rest()
    {
        QByteArray rest = std::exchange(m_tag, {});
        return rest.isEmpty() ? std::exchange(m_carry, {}) : rest;
    }
    // A <programme start tag went on past the longest one held back.
    bool tagTooLong() const { return m_tagTooLong; }
    void setLongestTag(qsizetype bytes) { m_longestTag = bytes; }

private:
    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static QByteArrayView attribute(QByteArrayView tag, QByteArrayView name)
    {
        for (qsizetype at = tag.indexOf(name); at >= 0; at = tag.indexOf(name, at + 1)) {
            const qsizetype q = at + name.size();
            if (at == 0 || !isSpace(tag[at - 1]))
                continue;
            if (q + 1 >= tag.size() || tag[q] != '=' || (tag[q + 1] != '"' && tag[q + 1] != '\''))
                continue;
            const qsizetype close = tag.indexOf(tag[q + 1], q + 2);
            return close < 0 ? QByteArrayView() : tag.sliced(q + 2, close - q - 2);
        }
        return {};
    }
    bool drop(QByteArrayView tag) const
    {
        if (tag.size() <= 10 || !isSpace(tag[10]))
            return false; // another element's name, or no attributes at all
        const QByteArrayView channel = attribute(tag, "channel");
        if (channel.isNull() || channel.contains('&'))
            return false; // written with entities: the reader decodes them
        if (!m_allChannels && !m_ids.contains(channel.toByteArray()))
            return true;
        // Without a stop time a programme ends where the next one starts: it
        // stays for the reader, and so does the next one after the window.
        const QByteArrayView stopText = attribute(tag, "stop");
        if (stopText.isEmpty())
            return false;
        const auto start = Xmltv::parseTime(QString::fromLatin1(attribute(tag, "start")));
        const auto stop = Xmltv::parseTime(QString::fromLatin1(stopText));
        return start && stop && (*stop <= m_fromMs || *start >= m_toMs);
    }

    // A whole start tag: passed on, or dropped with its element.
    void judge(QByteArrayView tag, QByteArray *out)
    {
        if (!drop(tag))
            out->append(tag.data(), tag.size());
        else if (tag[tag.size() - 2] != '/')
            m_skipping = true;
    }

    QSet<QByteArray> m_ids;
    bool m_allChannels;
    qint64 m_fromMs, m_toMs;
    QByteArray m_carry; // at most the length of "</programme>"
    QByteArray m_tag;   // a start tag whose '>' has not come yet
    qsizetype m_longestTag = Xmltv::Limits{}.longestTag;
    bool m_tagTooLong = false;
    bool m_skipping = false;
};

void finish(GuideChannels &channels, qint64 fromMs, qint64 toMs, qint64 *kept)
{
    *kept = 0;
    for (auto it = channels.begin(); it != channels.end();) {
        QList<Programme> &list = it.value();
        std::stable_sort(list.begin(), list.end(),
                         [](const Programme &a, const Programme &b) { return a.start < b.start; });
        QList<Programme> out;
        out.reserve(list.size());
        for (qsizetype i = 0; i < list.size(); ++i) {
            Programme p = std::move(list[i]);
            if (p.stop == 0) // no stop time: it runs until the next one starts
                p.stop = i + 1 < list.size() ? list[i + 1].start : 0;
            if (p.stop <= p.start || p.stop <= fromMs || p.start >= toMs)
                continue;
            if (!out.isEmpty() && p.start < out.last().stop)
                continue; // overlaps the one before (a guide listing a channel twice): the first stays
            out.append(std::move(p));
        }
        if (out.isEmpty()) {
            it = channels.erase(it);
            continue;
        }
        out.squeeze();
        *kept += out.size();
        list = std::move(out);
        ++it;
    }
}
} // namespace

namespace Xmltv {

std::optional<qint64> parseTime(QStringView text)
{
    text = text.trimmed();
    qsizetype n = 0;
    while (n < text.size() && text[n] >= u'0' && text[n] <= u'9')
        ++n;
    if (n != 8 && n != 10 && n != 12 && n != 14)
        return std::nullopt;
    const QDate date(digits(text, 0, 4), digits(text, 4, 2), digits(text, 6, 2));
    const int h = n >= 10 ? digits(text, 8, 2) : 0;
    const int m = n >= 12 ? digits(text, 10, 2) : 0;
    const int s = n >= 14 ? digits(text, 12, 2) : 0;
    if (!date.isValid() || h > 23 || m > 59 || s > 60)
        return std::nullopt;
    qint64 offsetSeconds = 0;
    const QStringView rest = text.sliced(n).trimmed();
    if (!rest.isEmpty()) {
        if (rest.size() != 5 || (rest[0] != u'+' && rest[0] != u'-'))
            return std::nullopt;
        for (qsizetype i = 1; i < 5; ++i)
            if (rest[i] < u'0' || rest[i] > u'9')
                return std::nullopt;
        const int oh = digits(rest, 1, 2), om = digits(rest, 3, 2);
        if (oh > 23 || om > 59)
            return std::nullopt;
        offsetSeconds = (oh * 3600 + om * 60) * (rest[0] == u'-' ? -1 : 1);
    }
    const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    return ((days * 86400 + h * 3600 + m * 60 + s) - offsetSeconds) * 1000;
}

namespace {
constexpr qsizetype kLongestDescription = 2000;
constexpr qsizetype kLongestField = 120; // a category, an episode number

// The one streaming loop under read() and readEach(): hands each complete
// programme to `take` (false: a limit is reached, `stopReason` says which)
// and each channel element to `channel`.
template<typename Take, typename Channel>
XmltvResult readDocument(QIODevice *source, const QSet<QString> *channelIds, qint64 fromMs, qint64 toMs,
                         const Limits &limits, bool details, Take take, Channel channel, const QString &stopReason)
{
    XmltvResult result;
    InflatingReader input(source);
    input.setRatioLimit(limits.inflateRatio, limits.inflateFloor);
    ProgrammeFilter filter(channelIds, fromMs, toMs);
    filter.setLongestTag(limits.longestTag);
    bool inputDone = false;
    // Text handed to the XML reader since its last token, which it goes over
    // again with each piece while the token is unfinished; and the last piece.
    qint64 fedSinceToken = 0;
    qint64 lastFed = 0;
    QString stopping; // a limit reached in the text already handed to the XML reader
    QXmlStreamReader xml;
    QSet<QString> titles; // one copy of each title: series repeat theirs all day
    Open open;
    OpenChannel openChannel;
    const auto trimmed = [](QString text, qsizetype limit) { return text.simplified().left(limit); };

    while (true) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Invalid) {
            if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
                result.error = QStringLiteral("malformed guide in its first %1 kB: %2")
                                   .arg((result.bytesRead + 1023) / 1024)
                                   .arg(xml.errorString());
                break;
            }
            if (!stopping.isEmpty()) { // once what came before the fault has been read
                result.error = stopping;
                break;
            }
            if (limits.cancel && limits.cancel->load(std::memory_order_relaxed)) {
                result.cancelled = true;
                result.error = QStringLiteral("given up: the program is closing");
                break;
            }
            if (fedSinceToken > limits.longestToken) {
                result.error = QStringLiteral("a single token longer than %1 kB in the first %2 kB")
                                   .arg(limits.longestToken >> 10)
                                   .arg((result.bytesRead + 1023) / 1024);
                break;
            }
            const QByteArray chunk = inputDone ? QByteArray() : input.next();
            if (chunk.isEmpty() && !inputDone) { // what the filter held back for the next piece
                inputDone = true;
                const QByteArray rest = filter.rest();
                fedSinceToken += rest.size();
                lastFed = rest.size();
                xml.addData(rest);
                continue;
            }
            if (chunk.isEmpty()) {
                result.error = input.failed()          ? input.error()
                               : result.bytesRead == 0 ? QStringLiteral("empty guide")
                                                       : QStringLiteral("the guide ends early");
                break;
            }
            result.bytesRead += chunk.size();
            if (result.bytesRead > limits.maxPlainBytes) {
                result.error = QStringLiteral("the guide is larger than %1 MB").arg(limits.maxPlainBytes >> 20);
                break;
            }
            const QByteArray passed = filter.pass(chunk);
            if (filter.tagTooLong())
                stopping = QStringLiteral("a <programme> tag longer than %1 kB in the first %2 kB")
                               .arg(limits.longestTag >> 10)
                               .arg((result.bytesRead + 1023) / 1024);
            fedSinceToken += passed.size();
            lastFed = passed.size();
            xml.addData(passed);
            continue;
        }
        // A token may come from text handed over before the last piece: only
        // that piece may still be unread.
        fedSinceToken = std::min(fedSinceToken, lastFed);
        if (token == QXmlStreamReader::EndDocument)
            break;

        if (token == QXmlStreamReader::StartElement) {
            if (openChannel.active) {
                ++openChannel.depth;
                openChannel.inName =
                    openChannel.depth == 1 && xml.name() == u"display-name" && openChannel.entry.names.size() < 8;
                if (openChannel.inName)
                    openChannel.entry.names.append(QString());
            } else if (!open.active) {
                if (xml.name() == u"channel" && details) {
                    openChannel = OpenChannel{};
                    openChannel.active = true;
                    openChannel.entry.id = xml.attributes().value(QLatin1String("id")).toString();
                    continue;
                }
                if (xml.name() != u"programme")
                    continue;
                const QXmlStreamAttributes attributes = xml.attributes();
                open = Open{};
                open.active = true;
                open.entry.channel = attributes.value(QLatin1String("channel")).toString();
                if (channelIds && !channelIds->contains(open.entry.channel))
                    continue; // read past without keeping anything
                const auto start = parseTime(attributes.value(QLatin1String("start")));
                const QStringView stopText = attributes.value(QLatin1String("stop"));
                const auto stop = stopText.isEmpty() ? std::optional<qint64>(0) : parseTime(stopText);
                if (!start || !stop)
                    continue;
                if (*stop != 0 && (*stop <= fromMs || *start >= toMs))
                    continue; // outside the window
                open.entry.start = *start;
                open.entry.stop = *stop;
                open.keep = true;
            } else {
                ++open.depth;
                open.text = nullptr;
                if (!open.keep || open.depth != 1)
                    continue;
                const QStringView name = xml.name();
                if (name == u"title" && !open.titleDone) {
                    open.text = &open.entry.title;
                    open.textLimit = kLongestTitle;
                    open.titleDone = true;
                } else if (!details) {
                    continue;
                } else if (name == u"desc" && !open.descDone) {
                    open.text = &open.entry.description;
                    open.textLimit = kLongestDescription;
                    open.descDone = true;
                } else if (name == u"category" && !open.categoryDone) {
                    open.text = &open.entry.category;
                    open.textLimit = kLongestField;
                    open.categoryDone = true;
                } else if (name == u"episode-num" && !open.episodeDone) {
                    open.text = &open.entry.episode;
                    open.textLimit = kLongestField;
                    open.episodeDone = true;
                    open.episodeSystem = xml.attributes().value(QLatin1String("system")).toString();
                }
            }
        } else if (token == QXmlStreamReader::Characters) {
            if (open.text && open.text->size() < open.textLimit)
                *open.text += xml.text();
            else if (openChannel.inName && openChannel.entry.names.last().size() < kLongestTitle)
                openChannel.entry.names.last() += xml.text();
        } else if (token == QXmlStreamReader::EndElement && openChannel.active) {
            if (openChannel.depth > 0) {
                --openChannel.depth;
                openChannel.inName = false;
                continue;
            }
            GuideChannelEntry entry = std::move(openChannel.entry);
            openChannel = OpenChannel{};
            for (QString &name : entry.names)
                name = trimmed(name, kLongestTitle);
            entry.names.removeAll(QString());
            if (!entry.id.isEmpty())
                channel(std::move(entry));
        } else if (token == QXmlStreamReader::EndElement && open.active) {
            if (open.depth > 0) {
                open.text = nullptr;
                --open.depth;
                continue;
            }
            if (open.keep) {
                GuideEntry &entry = open.entry;
                QString title = trimmed(std::move(entry.title), kLongestTitle);
                const auto known = titles.constFind(title);
                if (known != titles.cend())
                    title = *known;
                else if (titles.size() < 100'000)
                    titles.insert(title);
                entry.title = std::move(title);
                if (details) {
                    entry.description = trimmed(std::move(entry.description), kLongestDescription);
                    entry.category = trimmed(std::move(entry.category), kLongestField);
                    entry.episode = episodeText(open.episodeSystem, trimmed(std::move(entry.episode), kLongestField));
                }
                if (!take(std::move(entry))) {
                    result.error = stopReason;
                    break;
                }
                ++result.programmes;
            }
            open = Open{};
        }
    }
    return result;
}
} // namespace

XmltvResult read(QIODevice *source, const QSet<QString> &channelIds, qint64 fromMs, qint64 toMs, const Limits &limits)
{
    QSet<QString> fullChannels;
    QStringList warnings;
    GuideChannels channels;
    qint64 kept = 0;
    const auto take = [&](GuideEntry &&entry) {
        QList<Programme> &list = channels[entry.channel];
        if (list.size() < limits.perChannel) {
            list.append(Programme{entry.start, entry.stop, std::move(entry.title)});
            ++kept;
        } else if (!fullChannels.contains(entry.channel)) {
            fullChannels.insert(entry.channel);
            warnings << QStringLiteral("channel %1 has more than %2 programmes: the rest are left out")
                            .arg(entry.channel.left(80))
                            .arg(limits.perChannel);
        }
        return kept < limits.programmes;
    };
    XmltvResult result = readDocument(
        source, &channelIds, fromMs, toMs, limits, false, take, [](GuideChannelEntry &&) {},
        QStringLiteral("more than %1 programmes").arg(limits.programmes));
    result.channels = std::move(channels);
    result.warnings = std::move(warnings);
    finish(result.channels, fromMs, toMs, &result.programmes);
    return result;
}

XmltvResult readEach(QIODevice *source, const QSet<QString> *channelIds, qint64 fromMs, qint64 toMs,
                     const Limits &limits, XmltvSink &sink)
{
    qint64 taken = 0;
    bool refused = false;
    const auto take = [&](GuideEntry &&entry) {
        if (!sink.programme(std::move(entry))) {
            refused = true;
            return false;
        }
        return ++taken < limits.programmes;
    };
    const auto channel = [&](GuideChannelEntry &&entry) {
        if (sink.channel)
            sink.channel(std::move(entry));
    };
    XmltvResult result = readDocument(source, channelIds, fromMs, toMs, limits, true, take, channel,
                                      QStringLiteral("more than %1 programmes").arg(limits.programmes));
    if (refused)
        result.error = sink.stopReason;
    return result;
}

QString episodeText(QStringView system, QStringView text)
{
    if (system != u"xmltv_ns")
        return text.toString();
    // "season.episode.part", each zero-based and optionally "n/total"; parts may be empty.
    const QList<QStringView> parts = text.split(u'.');
    const auto number = [](QStringView part) -> int {
        bool ok = false;
        const int n = part.left(part.indexOf(u'/')).trimmed().toInt(&ok);
        return ok && n >= 0 && n < 100000 ? n + 1 : 0;
    };
    const int season = parts.size() > 0 ? number(parts[0]) : 0;
    const int episode = parts.size() > 1 ? number(parts[1]) : 0;
    QStringList out;
    if (season > 0)
        out << QStringLiteral("S%1").arg(season);
    if (episode > 0)
        out << QStringLiteral("E%1").arg(episode);
    return out.join(u' ');
}

} // namespace Xmltv
