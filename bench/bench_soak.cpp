// Soak: zapping through 300 channels in the real window, the next one chosen
// every 300-1500 ms (seeded), mixing working channels, failing ones (404,
// refused, an HTML page) and one whose picture size changes every second.
// Reports resident memory (and its parts), the C heap in use, open
// descriptors and threads at the start, once warm, every 50 zaps and at the
// end; how often a playing channel (or a working one) was left under the
// unavailable notice; and whether a wake lock is left held.
#include "base/debug_log.h"
#include "base/memory_release.h"
#include "controllers/controller_registry.h"
#include "controllers/main_controller.h"
#include "controllers/video_player_controller.h"
#include "loopback_server.h"
#include "player/media_player.h"
#include "screen_saver_standin.h"
#include "test_media.h"
#include "window_test_helpers.h"
#include "window_test_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <malloc.h>
#include <random>

Q_IMPORT_QML_PLUGIN(TelvantoPlugin)

// QtTest stops a test function after five minutes; the soak takes about
// that long, and a longer run (TELVANTO_SOAK_ZAPS) more. Set before main.
static const bool kNoWatchdog = qputenv("QTEST_FUNCTION_TIMEOUT", "7200000");

namespace {
// One snapshot of the process; growth is the difference between two of them, so a constant cost of
// measuring cancels out.
struct Usage
{
    long rssKiB = 0;
    long anonKiB = 0, fileKiB = 0, shmemKiB = 0; // its parts
    double heapMiB = 0;                          // allocated and not freed, whatever the allocator keeps
    int fds = 0;
    int threads = 0;
};

Usage usage()
{
    Usage u;
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n')) {
            // A line such as "VmRSS:   123456 kB" yields 123456. Lines without a leading number
            // give 0, which is harmless because only the four names below are stored.
            const long kib = line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLong();
            if (line.startsWith("VmRSS:"))
                u.rssKiB = kib;
            else if (line.startsWith("RssAnon:"))
                u.anonKiB = kib;
            else if (line.startsWith("RssFile:"))
                u.fileKiB = kib;
            else if (line.startsWith("RssShmem:"))
                u.shmemKiB = kib;
        }
    const struct mallinfo2 heap = mallinfo2();
    // uordblks covers blocks in use inside the arenas, hblkhd the large blocks mapped on their
    // own; without the second, big buffers would be missing from the figure.
    u.heapMiB = (heap.uordblks + heap.hblkhd) / 1048576.0;
    // QDir::System is needed because descriptors of sockets and pipes are links to no existing
    // file, which QDir leaves out otherwise. The count includes the status file, still open here,
    // in every snapshot.
    u.fds = int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
    // The kernel keeps one directory per thread here.
    u.threads = int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    return u;
}

void print(const char *when, const Usage &u)
{
    std::printf("== soak %-10s resident %6.1f MiB (anonymous %5.1f, files %5.1f, shared %5.1f), heap in use %5.1f MiB, "
                "%3d open descriptors, %3d threads ==\n",
                when, u.rssKiB / 1024.0, u.anonKiB / 1024.0, u.fileKiB / 1024.0, u.shmemKiB / 1024.0, u.heapMiB, u.fds,
                u.threads);
    // Flushed so that each line of a long run shows at once, even when the output goes to a pipe
    // or file.
    std::fflush(stdout);
}

// The order is shared with kKindNames and with the weights of the random choice in soak();
// KindCount must stay last, as it sizes the per-kind counters.
enum Kind { Working, SizeChanging, NotFound, Refused, HtmlPage, KindCount };
const char *const kKindNames[] = {"working", "size-changing", "404", "refused", "HTML"};
} // namespace

class BenchSoak : public QObject
{
    Q_OBJECT
    QTemporaryDir scratch;
    QString mediaDir;
    // Declared last, so destroyed first: its handler reads scratch and mediaDir through this.
    LoopbackServer server;

private slots:
    void soak()
    {
        mediaDir = qEnvironmentVariable("TELVANTO_BENCH_MEDIA");
        QVERIFY2(QFile::exists(mediaDir + "/hls/a/index.m3u8"), "run demo/make-media.sh first");
        QVERIFY(TestMedia::makeSizeChangingHls(scratch.path() + "/sizes", 8));
        server.setHandler([this](const HttpRequest &r) {
            if (r.path == "/iptv/index.m3u")
                return HttpResponse::text("#EXTM3U\n#EXTINF:-1,A\n" + server.baseUrl().toUtf8() +
                                          "/hls/a/index.m3u8\n");
            if (r.path.startsWith("/html"))
                return HttpResponse::text("<!doctype html><html><body>Welcome</body></html>", "text/html");
            HttpResponse file;
            // The request path is appended to a root folder: /sizes/index.m3u8 comes from the
            // scratch folder, /hls/a/index.m3u8 from the media folder. /missing/index.m3u8 exists
            // in neither and so becomes the 404 case.
            file.filePath = (r.path.startsWith("/sizes/") ? scratch.path() : mediaDir) + QString::fromUtf8(r.path);
            if (!QFile::exists(file.filePath))
                return HttpResponse::notFound();
            return file;
        });
        QVERIFY(server.start());
        // Has to come after start(), which gives the server its address, and before RunningApp is
        // made.
        qputenv("TELVANTO_PLAYLIST_BASE_URL", server.baseUrl().toUtf8());
        DebugLog::setSink([](const QString &) {});
        // Made before the app, so it also outlives it.
        ScreenSaverStandIn screenSaver;
        QVERIFY(screenSaver.isRegistered());

        RunningApp app;
        QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("homePage"), 10000);
        auto *main = ControllerRegistry::instance().find<MainController>();
        auto *video = ControllerRegistry::instance().find<VideoPlayerController>();
        MediaPlayer *player = video->player();
        QTRY_VERIFY_WITH_TIMEOUT(video->videoController(), 10000);
        const Usage start = usage();

        auto link = [this](Kind kind, int n) {
            // The number gives each zap an address of its own, even when the same stream comes up
            // again.
            const QString tag = QStringLiteral("?zap=%1").arg(n);
            static const char *const working[] = {"/hls/a/index.m3u8", "/hls/b/index.m3u8", "/hls/c/index.m3u8"};
            switch (kind) {
            case Working: return server.baseUrl() + working[n % 3] + tag;
            case SizeChanging: return server.baseUrl() + "/sizes/index.m3u8" + tag;
            case NotFound: return server.baseUrl() + "/missing/index.m3u8" + tag;
            // Relies on nothing listening on this loopback port.
            case Refused: return QStringLiteral("http://127.0.0.1:9/live.m3u8") + tag;
            default: return server.baseUrl() + "/html" + tag;
            }
        };
        // Kind and dwell draw in turn from this one generator, so an extra draw anywhere shifts
        // every later choice and makes runs incomparable.
        std::mt19937 random(20261215);
        // The weights add up to 100: of 300 zaps, about 105 are working, 60 size-changing and 45
        // of each failing kind.
        std::discrete_distribution<int> kinds({35, 20, 15, 15, 15});
        std::uniform_int_distribution<int> dwell(300, 1500);

        // TELVANTO_SOAK_ZAPS: a longer run, to see where memory levels off.
        const int zaps = qEnvironmentVariableIntValue("TELVANTO_SOAK_ZAPS") > 30
                             ? qEnvironmentVariableIntValue("TELVANTO_SOAK_ZAPS")
                             : 300;
        // Must stay below the number of zaps, or warm is never filled and the growth per zap
        // divides by zero. That is why a requested count of 30 or less falls back to 300.
        const int warmAfter = 30;
        Usage warm;
        int perKind[KindCount] = {}, failingShown[KindCount] = {};
        int playingUnderNotice = 0, workingUnderNotice = 0, maxLocks = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < zaps; ++i) {
            if (i == warmAfter)
                warm = usage();
            // With 300 zaps this prints at 50, 100 and so on to 250; with 1000, at 100 to 900.
            if (i > 0 && i % (zaps > 300 ? 100 : 50) == 0)
                print(qPrintable(QStringLiteral("zap %1").arg(i)), usage());
            const Kind kind = Kind(kinds(random));
            ++perKind[kind];
            main->onChannelTap(makePlaylistItem("-1", QStringLiteral("Soak %1").arg(i), "", "Soak", link(kind, i)));
            QTest::qWait(dwell(random));
            // Sampled once per zap, after the dwell, so a shorter overlap of locks can go unseen.
            maxLocks = std::max(maxLocks, screenSaver.active());
            if (video->isUnavailable()) {
                // Independent of the test below: a working channel that plays under the notice
                // counts in both totals.
                if (player->playing())
                    ++playingUnderNotice;
                if (kind == Working || kind == SizeChanging)
                    ++workingUnderNotice;
                else
                    ++failingShown[kind];
            }
        }
        const double zapSeconds = clock.elapsed() / 1000.0;

        // The last choice is a working channel, watched for a while.
        main->onChannelTap(makePlaylistItem("-1", "Landing", "", "Soak", link(Working, zaps)));
        QTRY_VERIFY_WITH_TIMEOUT(player->playing() && player->displayWidth() > 0, 15000);
        QTest::qWait(3000);
        // Looked at again after three seconds, so a channel that started and then dropped out does
        // not pass.
        const bool landedPlaying = player->playing() && !video->isUnavailable();
        if (video->isUnavailable() && player->playing())
            ++playingUnderNotice;
        QCoro::waitFor(player->stop());
        QTRY_COMPARE_WITH_TIMEOUT(screenSaver.active(), 0, 5000);
        QTest::qWait(2000); // let freed buffers and finished connections go
        // Taken before returnFreedMemory(), so the growth figures include pages the allocator
        // still keeps; trimmed shows what remains without them.
        const Usage end = usage();
        returnFreedMemory();
        const Usage trimmed = usage();

        std::printf("\n== soak: %d zaps in %.0f s (seed 20261215):", zaps, zapSeconds);
        for (int k = 0; k < KindCount; ++k)
            std::printf(" %d %s%s", perKind[k], kKindNames[k], k + 1 < KindCount ? "," : " ==\n");
        print("start", start);
        print("warm", warm);
        print("end", end);
        print("end, trim", trimmed); // freed pages given back: what stays is in use
        // Only the zaps after warm count: with 300, the heap growth is divided by 270, so 27 MiB
        // would read as 102.4 KiB a zap.
        std::printf("== soak growth from warm to end: resident %+.1f MiB, heap in use %+.1f MiB (%+.1f KiB a zap), "
                    "%+d descriptors, %+d threads ==\n",
                    (end.rssKiB - warm.rssKiB) / 1024.0, end.heapMiB - warm.heapMiB,
                    (end.heapMiB - warm.heapMiB) * 1024 / (zaps - warmAfter), end.fds - warm.fds,
                    end.threads - warm.threads);
        std::printf("== soak: a playing channel under the unavailable notice %d times, a working channel %d times; "
                    "failing channels showing it by the next choice: 404 %d/%d, refused %d/%d, HTML %d/%d ==\n",
                    playingUnderNotice, workingUnderNotice, failingShown[NotFound], perKind[NotFound],
                    failingShown[Refused], perKind[Refused], failingShown[HtmlPage], perKind[HtmlPage]);
        std::printf("== soak: landing channel %s; wake locks held at most %d at once, %d left held after the stop ==\n",
                    landedPlaying ? "playing" : "NOT PLAYING", maxLocks, screenSaver.active());
        // A failed check leaves the function at once, so the checks come after all the printing.
        QCOMPARE(playingUnderNotice, 0);
        QCOMPARE(workingUnderNotice, 0);
        QVERIFY(landedPlaying);
        QCOMPARE(screenSaver.active(), 0);
    }
};

TELVANTO_WINDOW_TEST_MAIN(BenchSoak)
#include "bench_soak.moc"
