/*
 * Turns a playlist grouped by country into one grouped by region, guided by a table of regions and
 * their countries. The table is read from JSON, and the shipped one is parsed on first use and
 * then kept. The conversion turns the table round, copies each matching channel under its regions,
 * and sorts the copies at the end because hash order is arbitrary.
 */
#include "region_fallback.h"

#include <QFile>
#include <QSet>
#include <algorithm>

namespace RegionFallback {

RegionTable parseTable(QByteArrayView json)
{
    // With exceptions off, malformed text gives a discarded value, which is no object and so ends
    // as the empty table.
    const auto doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
    RegionTable table;
    if (!doc.is_object())
        return table;
    for (const auto &[region, countries] : doc.items()) {
        // One wrong value empties the whole table, so a caller never gets part of one.
        if (!countries.is_array())
            return {};
        QStringList names;
        for (const auto &c : countries) {
            if (!c.is_string())
                return {};
            names << QString::fromStdString(c.get<std::string>());
        }
        table.insert(QString::fromStdString(region), names);
    }
    return table;
}

const RegionTable &shippedTable()
{
    static const RegionTable table = [] {
        QFile file(QStringLiteral(":/data/region-countries.json"));
        return file.open(QIODevice::ReadOnly) ? parseTable(file.readAll()) : RegionTable();
    }();
    return table;
}

PlaylistItems regionsFromCountries(const PlaylistItems &countryItems, const RegionTable &table)
{
    // A table of A: x, y and B: x becomes x: A, B and y: A.
    QHash<QString, QStringList> regionsOf; // country -> regions
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        for (const QString &country : it.value())
            regionsOf[country] << it.key();

    struct Row
    {
        const QString *region;
        PlaylistItemPtr item;
    };
    std::vector<Row> rows;
    QSet<QString> seen; // region + channel, so a channel of several countries comes once per region
    QHash<QString, EntryTextsPtr> entries;
    for (const PlaylistItemPtr &item : countryItems) {
        // The group title must equal a country name exactly; channels of other groups are left
        // out.
        const auto regions = regionsOf.constFind(item->groupTitle());
        if (regions == regionsOf.cend())
            continue;
        for (const QString &region : *regions) {
            // The NULs keep the parts apart: "ab" with "c" differs from "a" with "bc". The logo is
            // not in the key, so the first one met stays.
            const QString key = region + QChar(0) + item->name() + QChar(0) + item->link();
            if (seen.contains(key))
                continue;
            seen.insert(key);
            // Records of the same region and duration share one EntryTexts.
            EntryTextsPtr &entry = entries[region + QChar(0) + item->duration()];
            if (!entry)
                entry = new EntryTexts(item->duration(), region);
            auto *copy =
                new PlaylistItem(entry, ChannelTextsPtr(new ChannelTexts(item->name(), item->logo(), item->link())));
            // The pointer leads into the shared EntryTexts, which `entries` keeps alive through
            // the sort.
            rows.push_back({&entry->groupTitle, PlaylistItemPtr(copy)});
        }
    }
    // Stable, so names equal but for case keep the country playlist's order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (*a.region != *b.region)
            return *a.region < *b.region;
        return a.item->name().compare(b.item->name(), Qt::CaseInsensitive) < 0;
    });
    PlaylistItems out;
    out.reserve(qsizetype(rows.size()));
    for (Row &r : rows)
        out << std::move(r.item);
    return out;
}

} // namespace RegionFallback
