#pragma once
// A large playlist made up for the benchmarks (bench_list_copies, bench_big_list).
#include <QByteArray>

// Entries as large IPTV services write them: tvg attributes, a logo, a
// group, a name of a few words, a provider's stream address.
inline QByteArray generatePlaylist(int entries)
{
    static const char *const kWords[] = {"Sport", "News",  "Movies", "Kids", "Music", "Cinema",  "Action", "Drama",
                                         "Live",  "World", "Nature", "Food", "Arena", "Premium", "Comedy", "Series"};
    static const char *const kCountries[] = {"US", "UK", "DE", "FR", "ES", "IT", "PT", "NL", "PL", "TR", "AR", "IN"};
    static const char *const kQualities[] = {"HD", "FHD", "SD", "4K", "HEVC"};
    QByteArray text;
    text.reserve(qsizetype(entries) * 260);
    text += "#EXTM3U x-tvg-url=\"http://epg.example.net/guide.xml.gz\"\n";
    for (int i = 0; i < entries; ++i) {
        const QByteArray country = kCountries[i % 12];
        const QByteArray name = country + " | " + kWords[(i / 7) % 16] + ' ' + kWords[(i / 3) % 16] + ' ' +
                                QByteArray::number(i % 997) + ' ' + kQualities[i % 5];
        const QByteArray id = QByteArray::number(i);
        text += QByteArray("#EXTINF:-1 tvg-id=\"") + kWords[i % 16] + id + '.' + country.toLower() + "\" tvg-name=\"" +
                name + "\" tvg-logo=\"http://logos.example.net/picons/" + id + ".png\" group-title=\"" + country +
                " | " + kWords[(i / 11) % 16] + "\"," + name + "\nhttp://line.example.net:8080/live/user123/pass456/" +
                id + ".ts\n";
    }
    return text;
}
