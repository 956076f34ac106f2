// Zap time: from selectVideo to the first picture rendered, on a loopback
// HLS channel, median of several zaps; beside it mpv's own command-line
// player reaching its first frame on the same stream in the same run, the
// two sides taking turns. Also CPU and memory of the program while it plays.
//
// Both sides open the default audio output, as the program does: on a
// machine without a sound device libmpv tries each driver in turn (about
// 100 ms here, on every file). TELVANTO_BENCH_NO_AUDIO=1 gives both sides
// the null output instead. TELVANTO_BENCH_ZAPS sets the number of rounds.
#include "base/debug_log.h"
#include "controllers/controller_registry.h"
#include "controllers/main_controller.h"
#include "controllers/video_player_controller.h"
#include "loopback_server.h"
#include "player/media_player.h"
#include "player/video_surface.h"
#include "window_test_helpers.h"
#include "window_test_main.h"

#include "player/mpv_library.h"

#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>
#include <QCoro/QCoroTask>
#include <mpv/client.h>
#include <sys/resource.h>

Q_IMPORT_QML_PLUGIN(TelvantoPlugin)

static double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

class BenchZap : public QObject
{
    Q_OBJECT
    QString mediaDir;
    // The channels' server runs on a thread of its own, as a remote server
    // would: on the GUI thread its answers waited for our scene graph's
    // frames (40 ms each under software rendering), which the command-line
    // player beside us never paid.
    QThread serverThread;
    QObject serverContext;
    LoopbackServer *server = nullptr;
    QString baseUrl;

    // Seconds from the start of loading to the first frame shown, from mpv's own log.
    double mpvZap(const QString &url, bool noAudio)
    {
        QStringList args = {"--no-config", "--vo=x11", "--ytdl=no", "--length=1", "--msg-time", "--msg-level=all=v"};
        if (noAudio)
            args << "--ao=null";
        QProcess mpv;
        mpv.start("mpv", args << url);
        QSignalSpy finished(&mpv, &QProcess::finished);
        if (!finished.wait(30000))
            return -1;
        const QString log = QString::fromUtf8(mpv.readAllStandardOutput() + mpv.readAllStandardError());
        static const QRegularExpression line("^\\[\\s*([0-9.]+)\\]\\s*\\[(\\w+)\\] (.*)$",
                                             QRegularExpression::MultilineOption);
        double start = -1, shown = -1;
        for (auto it = line.globalMatch(log); it.hasNext();) {
            const auto m = it.next();
            const double t = m.captured(1).toDouble();
            if (start < 0 && (m.captured(3).startsWith("Opening ") || m.captured(3).startsWith("Running hook")))
                start = t;
            if (shown < 0 && m.captured(3).contains("first video frame after restart shown"))
                shown = t;
        }
        return start >= 0 && shown >= 0 ? shown - start : -1;
    }

    bool startServer()
    {
        serverContext.moveToThread(&serverThread);
        serverThread.start();
        bool started = false;
        QMetaObject::invokeMethod(
            &serverContext,
            [this, &started] {
                server = new LoopbackServer;
                server->setHandler([this](const HttpRequest &r) {
                    if (r.path == "/iptv/index.m3u")
                        return HttpResponse::text("#EXTM3U\n#EXTINF:-1,A\n" + baseUrl.toUtf8() + "/hls/a/index.m3u8\n");
                    HttpResponse file;
                    file.filePath = mediaDir + QString::fromUtf8(r.path);
                    return file;
                });
                started = server->start();
                baseUrl = server->baseUrl();
            },
            Qt::BlockingQueuedConnection);
        return started;
    }

private slots:
    void cleanup()
    {
        if (serverThread.isRunning()) {
            QMetaObject::invokeMethod(
                &serverContext, [this] { delete server; }, Qt::BlockingQueuedConnection);
            serverThread.quit();
            serverThread.wait();
        }
    }

    void zap()
    {
        mediaDir = qEnvironmentVariable("TELVANTO_BENCH_MEDIA");
        QVERIFY2(QFile::exists(mediaDir + "/hls/a/index.m3u8"), "run demo/make-media.sh first");
        QVERIFY(startServer());
        qputenv("TELVANTO_PLAYLIST_BASE_URL", baseUrl.toUtf8());
        DebugLog::setSink([](const QString &) {});
        RunningApp app;
        QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("homePage"), 10000);
        auto *video = ControllerRegistry::instance().find<VideoPlayerController>();
        MediaPlayer *player = video->player();

        const QStringList channels = {"/hls/a/index.m3u8", "/hls/b/index.m3u8", "/hls/c/index.m3u8"};
        QList<double> ours, theirs;
        // TELVANTO_BENCH_MPV_LOG=FILE: libmpv's own log with times, to see
        // where a zap's time goes (the stops, the load hook, the opening).
        if (const QByteArray log = qgetenv("TELVANTO_BENCH_MPV_LOG"); !log.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(player->sharedHandle(), 10000);
            mpv_handle *h = player->sharedHandle().get();
            mpv_set_property_string(h, "msg-level", "all=v");
            mpv_set_property_string(h, "log-file", log.constData());
        }
        const bool noAudio = qEnvironmentVariableIntValue("TELVANTO_BENCH_NO_AUDIO") == 1;
        if (noAudio) {
            QTRY_VERIFY_WITH_TIMEOUT(player->sharedHandle(), 10000);
            mpv_set_property_string(player->sharedHandle().get(), "ao", "null");
        }
        auto ourZap = [&](const QString &url) {
            // A zap leaves a channel that is playing, as a user's does.
            if (!ours.isEmpty()) {
                player->play();
                QTest::qWait(300);
            }
            QElapsedTimer clock;
            bool drawn = false;
            clock.start();
            video->selectVideo(makePlaylistItem("-1", "Zap", "", "", url)); // as a click does
            // The first choice attaches the picture output; nothing plays before.
            VideoSurface *surface = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((surface = video->videoController()), 15000);
            // The first new frame once the new file's picture size is known
            // (the stop resets it). This matches libmpv's own "first video
            // frame after restart shown" within a few milliseconds (seen with
            // TELVANTO_BENCH_MPV_LOG), the point taken from mpv's log below.
            auto c = connect(surface, &VideoSurface::frameRendered, this, [&] {
                if (!drawn && player->displayWidth() > 0) {
                    drawn = true;
                    ours << clock.nsecsElapsed() / 1e6;
                }
            });
            QTRY_VERIFY_WITH_TIMEOUT(drawn, 15000);
            disconnect(c);
            QTest::qWait(300);
            // Paused while mpv's player runs: our playback would take its
            // processor time.
            player->pause();
            QTest::qWait(100);
        };
        // Rounds alternate sides and which side goes first, so that a change
        // in the machine's load reaches both alike.
        const int rounds = qEnvironmentVariableIntValue("TELVANTO_BENCH_ZAPS") > 0
                               ? qEnvironmentVariableIntValue("TELVANTO_BENCH_ZAPS")
                               : 21;
        for (int i = 0; i < rounds; ++i) {
            const QString url = baseUrl + channels[i % 3];
            auto theirZap = [&] {
                if (const double s = mpvZap(url, noAudio); s >= 0)
                    theirs << s * 1000;
            };
            if (i % 2)
                theirZap();
            ourZap(url);
            if (QTest::currentTestFailed())
                return;
            if (!(i % 2))
                theirZap();
        }
        // CPU and memory while one channel plays for five seconds.
        player->play();
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        QElapsedTimer wall;
        wall.start();
        QTest::qWait(5000);
        getrusage(RUSAGE_SELF, &after);
        auto cpu = [](const rusage &r) {
            return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
        };
        const double cpuPercent = 100.0 * (cpu(after) - cpu(before)) / (wall.elapsed() / 1000.0);

        const double m = median(ours), t = median(theirs);
        std::printf("\n== zap time%s, median of %lld: Telvanto %.0f ms (selectVideo to first picture rendered), "
                    "mpv %.0f ms (start of loading to first frame shown, median of %lld); ratio %.2f ==\n",
                    noAudio ? " (null audio output on both sides)" : "", (long long)ours.size(), m, t,
                    (long long)theirs.size(), t > 0 ? m / t : 0.0);
        std::printf("== while playing 640x360 HLS: %.0f%% of one core (software rendering under Xvfb), "
                    "max resident %ld MiB ==\n",
                    cpuPercent, after.ru_maxrss / 1024);
    }
};

TELVANTO_WINDOW_TEST_MAIN(BenchZap)
#include "bench_zap.moc"
