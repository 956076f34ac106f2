#include "guide_refs.h"

namespace {
// The value of name="..." in `line`, where name starts the line or follows
// a space; empty when absent or unquoted.
QStringView attribute(QStringView line, QStringView name)
{
    for (qsizetype at = line.indexOf(name); at >= 0; at = line.indexOf(name, at + 1)) {
        if (at > 0 && line[at - 1] != u' ' && line[at - 1] != u'\t')
            continue; // part of a longer name
        const qsizetype eq = at + name.size();
        if (eq + 1 >= line.size() || line[eq] != u'=' || line[eq + 1] != u'"')
            continue;
        const qsizetype close = line.indexOf(u'"', eq + 2);
        if (close < 0)
            return {};
        return line.sliced(eq + 2, close - eq - 2).trimmed();
    }
    return {};
}
} // namespace

namespace GuideRefsParse {

void readHeader(QStringView line, QStringList *urls)
{
    for (QStringView name : {QStringView(u"x-tvg-url"), QStringView(u"url-tvg")}) {
        for (QStringView url : attribute(line, name).tokenize(u',', Qt::SkipEmptyParts)) {
            const QString address = url.trimmed().toString();
            if (!address.isEmpty() && !urls->contains(address))
                urls->append(address);
        }
    }
}

QStringView channelId(QStringView entryLine) { return attribute(entryLine, u"tvg-id"); }

} // namespace GuideRefsParse
