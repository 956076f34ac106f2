// Guide matching benchmark: a guide of 12,800 channels (an id and two
// display names each) indexed, then 12,800 list entries matched against it,
// a third by tvg-id, a third by display name with quality marks and a
// country mark, a third by tvg-name after their own name fails. Processor
// time, median of seven runs.
#include "playlist/guide_matching.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
constexpr int kChannels = 12'800;

double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString channelName(int i)
{
    static const char *const kWords[] = {"Sport", "News", "Movies", "Kids", "Music", "Cinema", "Action", "Drama"};
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(kWords[i % 8]), QLatin1String(kWords[(i / 8) % 8])).arg(i);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<GuideChannelNames> channels;
    QList<GuideEntryKey> entries;
    for (int i = 0; i < kChannels; ++i) {
        const QString id = QStringLiteral("Channel%1.example").arg(i);
        channels.append({id, {channelName(i), channelName(i) + QStringLiteral(" HD")}});
        GuideEntryKey key;
        key.link = QStringLiteral("http://line.example/live/u/p/%1.ts").arg(i);
        switch (i % 3) {
        case 0: key.tvgId = i % 2 ? id : id.toUpper(); break;
        case 1: key.name = QStringLiteral("UK: ") + channelName(i) + QStringLiteral(" FHD (1080p)"); break;
        case 2:
            key.name = QStringLiteral("Entry %1").arg(i);
            key.tvgName = channelName(i).toLower();
            break;
        }
        entries.append(key);
    }

    std::vector<double> indexMs, matchMs;
    qsizetype found = 0;
    for (int run = 0; run < 7; ++run) {
        double t = cpuMs();
        const GuideMatcher matcher(channels);
        indexMs.push_back(cpuMs() - t);
        t = cpuMs();
        found = 0;
        for (const GuideEntryKey &key : entries)
            found += matcher.match(key).found();
        matchMs.push_back(cpuMs() - t);
    }
    std::printf("guide matching: index of %d channels %.1f ms, %lld entries matched in %.1f ms (%lld found)\n",
                kChannels, median(indexMs), static_cast<long long>(entries.size()), median(matchMs),
                static_cast<long long>(found));
    return found == entries.size() ? 0 : 1;
}
