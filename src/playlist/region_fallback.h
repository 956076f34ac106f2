#pragma once
#include "models/playlist_item.h"

#include <QByteArrayView>
#include <QHash>
#include <QStringList>

// The Regions list built from the country playlist, for when the collection
// no longer publishes its region playlist. The table says which countries
// (by the country playlist's group titles) make up each region; it is data
// shipped with the program (data/region-countries.json, and the script that
// derived it from the two playlists).
using RegionTable = QHash<QString, QStringList>; // region -> its countries

namespace RegionFallback {
// The table from its JSON form; empty when the text is not such a table.
RegionTable parseTable(QByteArrayView json);
// The table shipped with the program.
const RegionTable &shippedTable();
// One record per region and channel: each channel of the country playlist
// under every region one of its countries lies in, once per region even
// when it is listed under several of its countries. Regions in code-unit
// order, channels by name within a region, as the region playlist has them.
PlaylistItems regionsFromCountries(const PlaylistItems &countryItems, const RegionTable &table);
} // namespace RegionFallback
