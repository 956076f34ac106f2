// Importing a large provider account: a stand-in panel with 60,000 live
// channels, 20,000 films and 20,000 series (names, categories, icons and
// guide ids like a real provider's), imported through the client (the
// account, then the three lists and their categories, read into records).
// Figures: the median time of a few imports, the longest wait of this
// thread's event loop during one, and the memory the kept records take per
// entry. The stand-in serves from a thread of its own, so what this thread
// does is the client's work alone.
#include "base/debug_log.h"
#include "base/memory_release.h"
#include "catalogue/xtream_client.h"
#include "test_environment.h"
#include "xtream_standin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <unistd.h>

static long residentKiB()
{
    malloc_trim(0); // count live memory, not freed blocks the allocator keeps
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

static long heapInUseKiB() { return long(mallinfo2().uordblks / 1024); }

static double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Run
{
    XtreamImport result;
    double ms = 0;
    double threadCpuMs = 0;  // this thread's processor time: the client's share of the event loop
    double processCpuMs = 0; // the whole process, the stand-in's thread included
    double longestStallMs = 0;
};

// One import, with the longest gap between two turns of this thread's event loop.
static Run importOnce(XtreamClient &client, const XtreamClient::Source &source)
{
    Run run;
    QElapsedTimer clock, sinceTick;
    QTimer ticks;
    ticks.setInterval(1);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        run.longestStallMs = std::max(run.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    const double thread0 = cpuMs(CLOCK_THREAD_CPUTIME_ID), process0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    clock.start();
    sinceTick.start();
    ticks.start();
    run.result = QCoro::waitFor(client.importAccount(source));
    run.ms = clock.nsecsElapsed() / 1e6;
    run.threadCpuMs = cpuMs(CLOCK_THREAD_CPUTIME_ID) - thread0;
    run.processCpuMs = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - process0;
    return run;
}

static qsizetype entries(const XtreamImport &r)
{
    const auto count = [](const XtreamListResult &l) { return l.ok() ? l.list->items.size() : 0; };
    return count(r.live) + count(r.movies) + count(r.series);
}

int main(int argc, char *argv[])
{
    fixAllocatorThresholds(); // as the program does
    TestEnvironment env;
    QCoreApplication app(argc, argv);
    DebugLog::setSink([](const QString &) {});
    const int rounds = qEnvironmentVariableIsSet("TELVANTO_BENCH_XTREAM_RUNS")
                           ? std::max(1, qEnvironmentVariableIntValue("TELVANTO_BENCH_XTREAM_RUNS"))
                           : 5;

    XtreamStandin::Options options;
    options.live = 60'000;
    options.movies = 20'000;
    options.series = 20'000;
    options.liveCategories = 300;
    options.movieCategories = 120;
    options.seriesCategories = 80;
    QElapsedTimer making;
    making.start();
    XtreamStandin standin(options);
    const double makingMs = making.nsecsElapsed() / 1e6;

    QThread serverThread;
    serverThread.setObjectName(QStringLiteral("stand-in"));
    serverThread.start();
    standin.server().moveToThread(&serverThread);
    bool started = false;
    QMetaObject::invokeMethod(
        &standin.server(), [&] { started = standin.start(); }, Qt::BlockingQueuedConnection);
    if (!started) {
        std::fprintf(stderr, "the stand-in did not start\n");
        return 1;
    }

    XtreamClient::Source source;
    source.account = {QUrl(standin.baseUrl()), QString::fromUtf8(options.user), QString::fromUtf8(options.password)};
    source.accountId = QStringLiteral("bench");
    source.userAgent = QStringLiteral("Telvanto bench");
    XtreamClient client;

    std::printf("== Xtream import: %d live, %d films, %d series (stand-in answers made in %.0f ms) ==\n", options.live,
                options.movies, options.series, makingMs);
    std::vector<double> times, stalls;
    for (int i = 0; i < rounds; ++i) {
        const Run run = importOnce(client, source);
        if (entries(run.result) != options.live + options.movies + options.series) {
            std::fprintf(stderr, "import %d: %lld entries; %s %s %s\n", i, (long long)entries(run.result),
                         qPrintable(run.result.live.error), qPrintable(run.result.movies.error),
                         qPrintable(run.result.series.error));
            return 1;
        }
        times.push_back(run.ms);
        stalls.push_back(run.longestStallMs);
        std::printf("import %d: %8.1f ms; processor: this thread %6.1f ms, process %7.1f ms; longest event loop "
                    "wait %6.1f ms\n",
                    i + 1, run.ms, run.threadCpuMs, run.processCpuMs, run.longestStallMs);
    }
    std::sort(times.begin(), times.end());
    std::sort(stalls.begin(), stalls.end());
    std::printf("median of %d imports: %.1f ms (target 5000 ms); longest wait, median %.1f ms, worst %.1f ms\n", rounds,
                times[times.size() / 2], stalls[stalls.size() / 2], stalls.back());

    // Memory of one import's records and side tables, held. What the last
    // import left for the event loop to free (futures' results, replies) is
    // freed first, or it would be freed during the next and hide its memory.
    const auto settle = [] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        returnFreedMemory();
    };
    settle();
    const long residentBefore = residentKiB(), heapBefore = heapInUseKiB();
    Run kept = importOnce(client, source);
    settle();
    const long residentAfter = residentKiB(), heapAfter = heapInUseKiB();
    const double n = double(entries(kept.result));
    std::printf("memory per entry kept (records and side table): heap %.0f bytes, resident %.0f bytes (%.0f entries)\n",
                (heapAfter - heapBefore) * 1024.0 / n, (residentAfter - residentBefore) * 1024.0 / n, n);
    kept = Run();

    QMetaObject::invokeMethod(
        &standin.server(),
        [&] {
            standin.server().close();
            standin.server().dropConnections();
            standin.server().moveToThread(app.thread());
        },
        Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}
