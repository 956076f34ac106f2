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
    int depth = 0;          // elements open inside <programme>
    bool inTitle = false;   // inside its first <title>
    bool titleDone = false; // the first <title> has been read
    QString channel;
    Programme programme;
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

XmltvResult read(QIODevice *source, const QSet<QString> &channelIds, qint64 fromMs, qint64 toMs, qint64 maxPlainBytes)
{
    XmltvResult result;
    InflatingReader input(source);
    QXmlStreamReader xml;
    QSet<QString> titles; // one copy of each title: series repeat theirs all day
    Open open;

    while (true) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Invalid) {
            if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
                result.error =
                    QStringLiteral("malformed guide at line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
                break;
            }
            const QByteArray chunk = input.next();
            if (chunk.isEmpty()) {
                result.error = input.failed()          ? input.error()
                               : result.bytesRead == 0 ? QStringLiteral("empty guide")
                                                       : QStringLiteral("the guide ends early");
                break;
            }
            result.bytesRead += chunk.size();
            if (result.bytesRead > maxPlainBytes) {
                result.error = QStringLiteral("the guide is larger than %1 MB").arg(maxPlainBytes >> 20);
                break;
            }
            xml.addData(chunk);
            continue;
        }
        if (token == QXmlStreamReader::EndDocument)
            break;

        if (token == QXmlStreamReader::StartElement) {
            if (!open.active) {
                if (xml.name() != u"programme")
                    continue;
                const QXmlStreamAttributes attributes = xml.attributes();
                open = Open{};
                open.active = true;
                open.channel = attributes.value(QLatin1String("channel")).toString();
                if (!channelIds.contains(open.channel))
                    continue; // read past without keeping anything
                const auto start = parseTime(attributes.value(QLatin1String("start")));
                const QStringView stopText = attributes.value(QLatin1String("stop"));
                const auto stop = stopText.isEmpty() ? std::optional<qint64>(0) : parseTime(stopText);
                if (!start || !stop)
                    continue;
                if (*stop != 0 && (*stop <= fromMs || *start >= toMs))
                    continue; // outside the window
                open.programme.start = *start;
                open.programme.stop = *stop;
                open.keep = true;
            } else {
                ++open.depth;
                if (open.keep && open.depth == 1 && !open.titleDone && xml.name() == u"title")
                    open.inTitle = true;
            }
        } else if (token == QXmlStreamReader::Characters) {
            if (open.inTitle && open.programme.title.size() < kLongestTitle)
                open.programme.title += xml.text();
        } else if (token == QXmlStreamReader::EndElement && open.active) {
            if (open.depth > 0) {
                if (open.inTitle && open.depth == 1) {
                    open.inTitle = false;
                    open.titleDone = true;
                }
                --open.depth;
                continue;
            }
            if (open.keep) {
                QString title = open.programme.title.simplified().left(kLongestTitle);
                const auto known = titles.constFind(title);
                if (known != titles.cend())
                    title = *known;
                else
                    titles.insert(title);
                open.programme.title = std::move(title);
                result.channels[open.channel].append(std::move(open.programme));
            }
            open = Open{};
        }
    }
    finish(result.channels, fromMs, toMs, &result.programmes);
    return result;
}

} // namespace Xmltv
