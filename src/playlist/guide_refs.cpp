#include "guide_refs.h"

#include "utf8_text.h"

#include <QSet>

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
            from = comma + 1;
        }
    }
}

QByteArrayView channelId(QByteArrayView entryLine) { return attribute(entryLine, "tvg-id"); }

} // namespace GuideRefsParse
