// Catalogue benchmarks: parsing the corpus playlists, a search keystroke over
// "All Channels", the group titles of the region playlist, and the memory
// of all five playlists held in their caches.
#include "base/debug_log.h"
#include "base/memory_release.h"
#include "catalogue/playlist_loader.h"
#include "playlist/playlist_body.h"
#include "controllers/controller_registry.h"
#include "controllers/main_controller.h"
#include "controllers/remote_controller.h"
#include "loopback_server.h"
#include "test_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QCoro/QCoroTask>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

static long residentKiB()
{
    malloc_trim(0); // count live memory, not freed blocks the allocator keeps
    QFile f("/proc/self/statm");
    f.open(QIODevice::ReadOnly);
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

// Pages touched for the first time: on this kind of virtual machine each
// costs tens of microseconds, far more than the work done on the page.
static long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Processor time of the whole process: on a loaded machine the wall time of
// a few milliseconds depends on what else runs; this much less.
static double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static long heapInUseKiB() { return long(mallinfo2().uordblks / 1024); }

static const char *kFiles[] = {"index.m3u", "index.category.m3u", "index.language.m3u", "index.country.m3u",
                               "index.region.m3u"};

int main(int argc, char *argv[])
{
    fixAllocatorThresholds(); // as the program does
    TestEnvironment env;
    QCoreApplication app(argc, argv);
    DebugLog::setSink([](const QString &) {});

    // A parse takes a few milliseconds, so nine runs would span some 50 ms,
    // which one busy moment of this shared machine covers whole, while the
    // npm parsers' nine runs span over half a second. Runs go on until they
    // span as long, so that both medians see the same mix of moments.
    constexpr int kLeastRuns = 9;
    constexpr qint64 kLeastSpanMs = 500;
    std::printf("== parse (decode + parse, median of the runs in %lld ms, at least %d) ==\n", (long long)kLeastSpanMs,
                kLeastRuns);
    // Each file as published, then two with every line ending a lone "\r".
    struct Case
    {
        const char *file;
        bool loneCr;
    };
    std::vector<Case> cases;
    for (const char *name : kFiles)
        cases.push_back({name, false});
    cases.push_back({"index.m3u", true});
    cases.push_back({"index.region.m3u", true});
    for (const auto &[file, loneCr] : cases) {
        QFile f(TestEnvironment::corpus(file));
        f.open(QIODevice::ReadOnly);
        QByteArray bytes = f.readAll();
        if (loneCr)
            bytes.replace('\n', '\r');
        const QByteArray name = QByteArray(file) + (loneCr ? " (CR)" : "");
        std::vector<double> ms, cpu, faults;
        qsizetype count = 0;
        QElapsedTimer span;
        span.start();
        for (int run = 0; run < kLeastRuns || (span.elapsed() < kLeastSpanMs && run < 1000); ++run) {
            // The previous run's records were freed just now. glibc sorts
            // such small freed blocks into its free lists at the next large
            // request, which would otherwise be the next run's first one.
            std::free(std::malloc(64 << 10));
            StringPool pool;
            const long faultsBefore = minorFaults();
            QElapsedTimer t;
            t.start();
            const double cpu0 = cpuMs();
            QString error;
            const auto items = parsePlaylistBody(bytes, QByteArray(), &pool, &error);
            ms.push_back(t.nsecsElapsed() / 1e6);
            cpu.push_back(cpuMs() - cpu0);
            faults.push_back(minorFaults() - faultsBefore);
            count = items->size();
        }
        const double m = median(ms);
        std::printf("%-25s %7lld entries %6.2f MB  %7.2f ms  %7.1f MB/s  %4zu runs  first run %6.2f ms, %4.0f new "
                    "pages; median %3.0f  cpu %7.2f ms\n",
                    name.constData(), (long long)count, bytes.size() / 1e6, m, bytes.size() / 1e6 / (m / 1000),
                    ms.size(), ms[0], faults[0], median(faults), median(cpu));
    }
    // The parse alone: run-benchmarks.sh alternates it with the npm parsers.
    if (app.arguments().contains(QStringLiteral("--parse-only")))
        return 0;

    LoopbackServer server;
    server.start();
    QHash<QByteArray, QByteArray> bodies;
    for (const char *name : kFiles) {
        QFile f(TestEnvironment::corpus(name));
        f.open(QIODevice::ReadOnly);
        QByteArray body = f.readAll(); // stream and logo addresses are never contacted
        // The programme guide is fetched once the list is shown: its address
        // in the header line points here (a 404), as nothing may leave 127.0.0.1.
        const qsizetype url = body.indexOf("x-tvg-url=\"");
        const qsizetype close = url < 0 ? -1 : body.indexOf('"', url + 11);
        if (url >= 0 && close > url && url < body.indexOf('\n'))
            body.replace(url + 11, close - url - 11, server.baseUrl().toUtf8() + "/guide.xml.gz");
        bodies.insert(QByteArray("/iptv/") + name, body);
    }
    server.setHandler([&](const HttpRequest &r) {
        return bodies.contains(r.path) ? HttpResponse::text(bodies.value(r.path), "audio/x-mpegurl")
                                       : HttpResponse::notFound();
    });
    qputenv("TELVANTO_PLAYLIST_BASE_URL", server.baseUrl().toUtf8());

    const long idle = residentKiB();
    const long idleHeap = heapInUseKiB();
    auto *remote = ControllerRegistry::instance().put(new RemoteController(nullptr));
    auto *main = ControllerRegistry::instance().put(new MainController(remote, nullptr));
    while (main->isLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    std::printf("\n== search keystroke over %lld channels (filter + model reset + pulse) ==\n",
                (long long)main->channels().size());
    const QStringList typing = {"b", "bb", "bbc", "bbc ", "n", "ne", "new", "news", "x", "xyz"};
    std::vector<double> keystrokes;
    for (int round = 0; round < 5; ++round) {
        for (const QString &q : typing) {
            main->searchController()->setText(q);
            QElapsedTimer t;
            t.start();
            main->search(q);
            keystrokes.push_back(t.nsecsElapsed() / 1e6);
        }
        main->searchController()->clear();
    }
    std::printf("median %.3f ms, worst %.3f ms per keystroke\n", median(keystrokes),
                *std::max_element(keystrokes.begin(), keystrokes.end()));

    std::printf("\n== first choice of each grouped mode: download over loopback, decode, parse, group titles ==\n");
    for (const char *mode : {"Categories", "Languages", "Countries", "Regions"}) {
        QElapsedTimer t;
        t.start();
        main->setSelectedMode(mode);
        QCoro::waitFor(main->loadListAsync());
        std::printf("%-12s %6lld entries  %7.1f ms\n", mode, (long long)main->channels().size(),
                    t.nsecsElapsed() / 1e6);
    }
    std::vector<double> cats;
    for (int run = 0; run < 9; ++run) {
        QElapsedTimer t;
        t.start();
        main->collectGroupTitles();
        cats.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("\n== collectGroupTitles on %lld region entries: median %.2f ms, %lld titles ==\n",
                (long long)main->channels().size(), median(cats), (long long)main->categories().size());

    main->setSelectedMode("All Channels");
    QCoro::waitFor(main->loadListAsync());
    qsizetype entries = 0;
    for (const char *mode : {"All Channels", "Categories", "Languages", "Countries", "Regions"})
        entries += main->cacheFor(mode).size();
    const long loaded = residentKiB();
    const long loadedHeap = heapInUseKiB();
    std::printf("\n== memory: %lld entries in the five caches ==\nresident before %ld KiB, after %ld KiB: "
                "%.0f bytes per entry (including the controller and its network stack)\n",
                (long long)entries, idle, loaded, (loaded - idle) * 1024.0 / entries);
    std::printf("heap in use before %ld KiB, after %ld KiB: %.0f bytes per entry\n", idleHeap, loadedHeap,
                (loadedHeap - idleHeap) * 1024.0 / entries);
    return 0;
}
