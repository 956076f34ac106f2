// Kept list copies: how long a start with a copy takes to have its list.
// For the collection's index and its region playlist (the corpus) and for a
// generated playlist of 500,000 entries (about 120 MB): the copy's size on
// disk and the time to write it (gzip, level 1, on the playlists thread
// after the list is shown), then reading it back: the file read and
// inflated (ListCopies::read), the parse (parsePlaylistBody), and the two
// together through PlaylistLoader::readPlaylistCopy, as a start asks for
// it. For comparison, the same body kept plain: the file read alone.
#include "catalogue/list_copies.h"
#include "generated_playlist.h"
#include "catalogue/playlist_loader.h"
#include "playlist/playlist_body.h"
#include "playlist/string_pool.h"
#include "test_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QCoro/QCoroTask>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
constexpr int kRuns = 5;

double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Wall time and processor time of one step: on this shared machine the
// wall time moves with the load, the processor time far less.
struct Clock
{
    clockid_t cpuClock;
    QElapsedTimer wall;
    double cpu0 = 0;
    void start()
    {
        wall.start();
        cpu0 = cpuMs(cpuClock);
    }
    void stop(std::vector<double> *wallMs, std::vector<double> *cpu)
    {
        wallMs->push_back(wall.nsecsElapsed() / 1e6);
        cpu->push_back(cpuMs(cpuClock) - cpu0);
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void measure(const char *label, const QByteArray &body)
{
    QTemporaryDir dir;
    ListCopies copies(dir.path());
    const QString key = QStringLiteral("http://127.0.0.1/") + QString::fromUtf8(label);

    QElapsedTimer t;
    t.start();
    if (!copies.store(key, body, "audio/x-mpegurl", {"\"tag\"", {}}, QDateTime::currentDateTimeUtc())) {
        std::printf("%-18s cannot be kept\n", label);
        return;
    }
    const double storeMs = t.nsecsElapsed() / 1e6;
    const qint64 stored = QFile(copies.bodyPath(key)).size();

    std::vector<double> readMs, parseMs, loaderMs, plainMs, readCpu, parseCpu, loaderCpu, plainCpu, runningMs,
        runningCpu;
    PlaylistLoader running; // its thread and heap already used by the runs before
    running.setCopyFolder(dir.path());
    qsizetype entries = 0;
    const QString plainPath = dir.path() + QStringLiteral("/plain.m3u");
    if (QFile plain(plainPath); plain.open(QIODevice::WriteOnly))
        plain.write(body);
    Clock here{CLOCK_THREAD_CPUTIME_ID, {}}, process{CLOCK_PROCESS_CPUTIME_ID, {}};
    for (int run = 0; run < kRuns; ++run) {
        here.start();
        std::optional<ListCopy> copy = copies.read(key);
        here.stop(&readMs, &readCpu);
        StringPool pool;
        QString error;
        here.start();
        auto items = parsePlaylistBody(copy->body, copy->info.contentType, &pool, &error);
        here.stop(&parseMs, &parseCpu);
        entries = items ? items->size() : -1;
        items.reset();
        copy.reset();

        // A new loader's thread and heap, as at start-up; its end is not timed.
        auto fresh = std::make_unique<PlaylistLoader>();
        fresh->setCopyFolder(dir.path());
        process.start();
        std::optional<PlaylistCopy> viaLoader = QCoro::waitFor(fresh->readPlaylistCopy(key));
        process.stop(&loaderMs, &loaderCpu);
        fresh.reset();
        if (!viaLoader || viaLoader->playlist.items->size() != entries)
            std::printf("%-18s the loader read another list\n", label);
        viaLoader.reset();

        process.start();
        viaLoader = QCoro::waitFor(running.readPlaylistCopy(key));
        process.stop(&runningMs, &runningCpu);
        viaLoader.reset();

        here.start();
        QFile plain(plainPath);
        plain.open(QIODevice::ReadOnly);
        const QByteArray bytes = plain.readAll();
        here.stop(&plainMs, &plainCpu);
    }
    std::printf("%-18s %7lld entries %6.1f MB -> %5.1f MB kept (written in %5.0f ms)\n", label, (long long)entries,
                body.size() / 1e6, stored / 1e6, storeMs);
    std::printf("%-18s   ms wall / cpu: read+inflate %7.1f / %7.1f, parse %7.1f / %7.1f, "
                "through a new loader %7.1f / %7.1f (first %7.1f), a running one %7.1f / %7.1f | the same body "
                "plain, file read %6.1f / %6.1f\n",
                "", median(readMs), median(readCpu), median(parseMs), median(parseCpu), median(loaderMs),
                median(loaderCpu), loaderMs[0], median(runningMs), median(runningCpu), median(plainMs),
                median(plainCpu));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("== list copies: kept gzip-compressed, read back (medians of %d runs; files in the page cache) ==\n",
                kRuns);
    for (const char *name : {"index.m3u", "index.region.m3u"}) {
        QFile f(TestEnvironment::corpus(QString::fromUtf8(name)));
        if (!f.open(QIODevice::ReadOnly)) {
            std::printf("%s: not found (TELVANTO_CORPUS_DIR)\n", name);
            continue;
        }
        measure(name, f.readAll());
    }
    measure("generated 500,000", generatePlaylist(500'000));
    return 0;
}
