// A list of 500,000 entries (about 120 MB, generated_playlist.h) served
// gzip-compressed on loopback to the real program in a real window, which
// starts with a small list:
//   (a) the list chosen to shown: downloaded, parsed, kept and listed;
//   (b) meanwhile, the longest wait of the GUI thread's event loop (a 1 ms
//       timer) and the longest time between two frames (the spinner turns);
//   (c) a search keystroke over the whole list, median and worst, and the
//       group filter (group titles made, one group chosen);
//   (d) memory per entry: resident memory added by the list, over the entries;
//   (e) a start with that list kept on disk, to its rows drawn (the server
//       answers 304), beside a bare Qt Quick window to its first frame, in
//       the same process, in turns.
#include "base/debug_log.h"
#include "catalogue/list_copies.h"
#include "controllers/controller_registry.h"
#include "controllers/main_controller.h"
#include "generated_playlist.h"
#include "gzip_body.h"
#include "loopback_server.h"
#include "test_environment.h"
#include "window_test_helpers.h"
#include "window_test_main.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <malloc.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(TelvantoPlugin)

namespace {
constexpr int kEntries = 500'000;

long residentKiB()
{
    malloc_trim(0); // live memory, not freed blocks the allocator keeps
    QFile f("/proc/self/statm");
    f.open(QIODevice::ReadOnly);
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.value(1).toLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// The longest wait of the event loop and between two frames while it runs.
struct GapWatch
{
    QTimer timer;
    QElapsedTimer sinceTick, sinceFrame;
    double longestTick = 0, longestFrame = 0;
    QMetaObject::Connection frames;
    explicit GapWatch(QQuickWindow *window)
    {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longestTick = std::max(longestTick, sinceTick.nsecsElapsed() / 1e6);
            sinceTick.restart();
        });
        // frameSwapped comes from the render thread: measured there.
        frames = QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [this] {
                longestFrame = std::max(longestFrame, sinceFrame.nsecsElapsed() / 1e6);
                sinceFrame.restart();
            },
            Qt::DirectConnection);
        sinceTick.start();
        sinceFrame.start();
        timer.start();
    }
    ~GapWatch() { QObject::disconnect(frames); }
};
} // namespace

class BenchBigList : public QObject
{
    Q_OBJECT
    LoopbackServer server;
    QByteArray big; // gzip-compressed
    bool serveBig = false;
    const QByteArray etag = "\"big-1\"";

    static MainController *controller() { return ControllerRegistry::instance().find<MainController>(); }
    static QString listUrl() { return MainController::originOf(MainController::ListMode::AllChannels).url; }
    // The generated list as an origin of its own, grouped or not.
    static MainController::ListOrigin bigOrigin(bool grouped)
    {
        MainController::ListOrigin origin;
        origin.key = QStringLiteral("big");
        origin.url = listUrl();
        origin.grouped = grouped;
        return origin;
    }

    // Waits for the first frame drawn after `ready` holds; milliseconds since `clock` started.
    template<typename Ready> static double firstFrameWhen(QQuickWindow *window, const QElapsedTimer &clock, Ready ready)
    {
        std::atomic<bool> drawn{false};
        bool armed = false;
        auto c = QObject::connect(
            window, &QQuickWindow::frameSwapped, window, [&] { drawn = armed; }, Qt::DirectConnection);
        bool ok = QTest::qWaitFor(ready, 120000);
        armed = true;
        window->update();
        ok = ok && QTest::qWaitFor([&] { return drawn.load(); }, 10000);
        QObject::disconnect(c);
        return ok ? clock.nsecsElapsed() / 1e6 : -1; // -1: never came
    }

private slots:
    void bigList()
    {
        DebugLog::setSink([](const QString &) {});
        // Its guide and logos on a loopback port that refuses: nothing leaves the machine.
        const QByteArray plain = generatePlaylist(kEntries)
                                     .replace("http://epg.example.net", "http://127.0.0.1:9")
                                     .replace("http://logos.example.net", "http://127.0.0.1:9");
        big = gzipped(plain);
        const QByteArray small = "#EXTM3U\n#EXTINF:-1 group-title=\"A\",Small\nhttp://127.0.0.1:9/s\n";
        server.setHandler([&](const HttpRequest &r) {
            if (r.path != "/iptv/index.m3u")
                return HttpResponse::notFound();
            if (!serveBig)
                return HttpResponse::text(small, "audio/x-mpegurl");
            if (r.header("If-None-Match") == etag)
                return HttpResponse::text({}, "audio/x-mpegurl", 304);
            HttpResponse ok = HttpResponse::text(big, "audio/x-mpegurl");
            ok.headers << qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip"))
                       << qMakePair(QByteArray("ETag"), etag);
            return ok;
        });
        QVERIFY(server.start());
        qputenv("TELVANTO_PLAYLIST_BASE_URL", server.baseUrl().toUtf8());
        const QString keptFolder = ListCopies::defaultFolder();
        const QString keptAside = QDir::tempPath() + "/telvanto-bench-big-list";
        QDir(keptAside).removeRecursively();

        std::printf("\n== a list of %d entries, %.0f MB (%.0f MB gzip-compressed on the wire) ==\n", kEntries,
                    plain.size() / 1e6, big.size() / 1e6);
        {
            RunningApp app;
            QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("channelsView"), 20000);
            // The small list's copy goes: the big one is downloaded, not read from a copy.
            QTRY_VERIFY(!controller()->listStatus()->isDownloading(QStringLiteral("/iptv/index.m3u")));
            QTRY_VERIFY(QFile::exists(ListCopies(keptFolder).metaPath(listUrl())));
            QDir(keptFolder).removeRecursively();
            serveBig = true;
            const long rssBefore = residentKiB();

            // (a), (b)
            const MainController::ListOrigin origin = bigOrigin(false);
            QElapsedTimer clock;
            double loadMs = 0, longestTick = 0, longestFrame = 0;
            {
                GapWatch gaps(app.window());
                clock.start();
                controller()->chooseList(origin);
                loadMs = firstFrameWhen(app.window(), clock, [&] {
                    QQuickItem *view = app.findVisible("channelsView");
                    return !controller()->isListLoading() && view && view->property("count").toInt() == kEntries;
                });
                longestTick = gaps.longestTick;
                longestFrame = gaps.longestFrame;
            }
            std::printf("== (a) chosen to listed and drawn: %.0f ms ==\n", loadMs);
            std::printf("== (b) while it loads: longest event-loop wait %.1f ms, longest time between frames %.1f ms "
                        "==\n",
                        longestTick, longestFrame);

            // (d) once the copy is written and its buffers freed.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(ListCopies(keptFolder).metaPath(listUrl())), 60000);
            QTest::qWait(500); // the playlists thread hands back its freed memory after writing
            const long rssAfter = residentKiB();
            std::printf("== (d) resident memory added: %.1f MB, %.0f bytes per entry ==\n",
                        (rssAfter - rssBefore) / 1024.0, (rssAfter - rssBefore) * 1024.0 / kEntries);

            std::printf("== (c) searched: %lld entries ==\n", (long long)controller()->currentChannels().size());
            // (c) keystrokes: each call runs the search and rebuilds the list view.
            QList<double> keys;
            for (const char *word : {"sport", "news hd", "uk | mu", "premium 4", "zzz"}) {
                QString typed;
                for (const char *c = word; *c; ++c) {
                    typed += QLatin1Char(*c);
                    QElapsedTimer t;
                    t.start();
                    controller()->searchController()->setText(typed);
                    controller()->search(typed);
                    keys << t.nsecsElapsed() / 1e6;
                }
                QElapsedTimer t;
                t.start();
                controller()->searchController()->clear();
                keys << t.nsecsElapsed() / 1e6;
                QCoreApplication::processEvents();
            }
            std::printf("== (c) search keystroke over %d entries: median %.1f ms, worst %.1f ms (%lld keystrokes) ==\n",
                        kEntries, median(keys), *std::max_element(keys.begin(), keys.end()), (long long)keys.size());

            // The group filter: the same list shown by its groups, then one group chosen.
            QElapsedTimer t;
            t.start();
            controller()->chooseList(bigOrigin(true));
            const double titlesMs = t.nsecsElapsed() / 1e6;
            QList<double> filters;
            for (int i = 0; i < 9; ++i) {
                const QString title = controller()->categories().at(i * 17 % controller()->categories().size());
                t.start();
                controller()->filterChannelsByGroupTitle(title);
                filters << t.nsecsElapsed() / 1e6;
                controller()->chooseList(bigOrigin(true));
            }
            std::printf("== (c) group filter: %lld group titles made in %.1f ms; a group chosen: median %.1f ms, "
                        "worst %.1f ms ==\n",
                        (long long)controller()->categories().size(), titlesMs, median(filters),
                        *std::max_element(filters.begin(), filters.end()));
            // Kept aside: ending the program's window removes the kept lists.
            QVERIFY(QDir().mkpath(keptAside));
            for (const QFileInfo &f : QDir(keptFolder).entryInfoList(QDir::Files))
                QVERIFY(QFile::copy(f.filePath(), keptAside + "/" + f.fileName()));
        }

        // (e) in turns: a bare window, then the program with the list kept.
        QList<double> bare, kept;
        for (int round = 0; round < 3; ++round) {
            {
                QElapsedTimer clock;
                clock.start();
                QQmlApplicationEngine engine;
                engine.load(QUrl::fromLocalFile(QStringLiteral(TELVANTO_SOURCE_DIR "/bench/bare-window.qml")));
                auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
                QVERIFY(window);
                bare << firstFrameWhen(window, clock, [] { return true; });
            }
            QDir().mkpath(keptFolder);
            for (const QFileInfo &f : QDir(keptAside).entryInfoList(QDir::Files))
                QVERIFY(QFile::copy(f.filePath(), keptFolder + "/" + f.fileName()));
            QElapsedTimer clock;
            clock.start();
            RunningApp app;
            kept << firstFrameWhen(app.window(), clock, [&] {
                QQuickItem *view = app.findVisible("channelsView");
                return view && view->property("count").toInt() == kEntries;
            });
            QTRY_VERIFY_WITH_TIMEOUT(!controller()->listStatus()->isDownloading(QStringLiteral("/iptv/index.m3u")),
                                     60000);
        }
        QDir(keptAside).removeRecursively();
        std::printf("== (e) start to first frame, median of 3 in turns: bare Qt Quick window %.0f ms, the program "
                    "with the list kept %.0f ms: %.2f times ==\n",
                    median(bare), median(kept), median(kept) / median(bare));
    }
};

TELVANTO_WINDOW_TEST_MAIN(BenchBigList)
#include "bench_big_list.moc"
