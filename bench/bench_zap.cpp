// Zap time: from selectVideo to the first picture rendered, on a loopback
// HLS channel, median of several zaps; beside it mpv's own command-line
// player reaching its first frame on the same stream in the same run.
// Also CPU and memory of the program while it plays.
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
    LoopbackServer server;

    // Seconds from the start of loading to the first frame shown, from mpv's own log.
    double mpvZap(const QString &url)
    {
        QProcess mpv;
        mpv.start("mpv", {"--no-config", "--vo=x11", "--ao=null", "--ytdl=no", "--length=1", "--msg-time",
                          "--msg-level=all=v", url});
        QSignalSpy finished(&mpv, &QProcess::finished); // the loop must run: our server answers mpv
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

private slots:
    void zap()
    {
        mediaDir = qEnvironmentVariable("TELVANTO_BENCH_MEDIA");
        QVERIFY2(QFile::exists(mediaDir + "/hls/a/index.m3u8"), "run demo/make-media.sh first");
        server.setHandler([this](const HttpRequest &r) {
            if (r.path == "/iptv/index.m3u")
                return HttpResponse::text("#EXTM3U\n#EXTINF:-1,A\n" + server.baseUrl().toUtf8() +
                                          "/hls/a/index.m3u8\n");
            HttpResponse file;
            file.filePath = mediaDir + QString::fromUtf8(r.path);
            return file;
        });
        QVERIFY(server.start());
        qputenv("TELVANTO_PLAYLIST_BASE_URL", server.baseUrl().toUtf8());
        DebugLog::setSink([](const QString &) {});
        RunningApp app;
        QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("homePage"), 10000);
        auto *video = ControllerRegistry::instance().find<VideoPlayerController>();

        const QStringList channels = {"/hls/a/index.m3u8", "/hls/b/index.m3u8", "/hls/c/index.m3u8"};
        QList<double> ours, theirs;
        // TELVANTO_BENCH_MPV_LOG=FILE: libmpv's own log with times, to see
        // where a zap's time goes (the stops, the load hook, the opening).
        if (const QByteArray log = qgetenv("TELVANTO_BENCH_MPV_LOG"); !log.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(video->player()->sharedHandle(), 10000);
            mpv_handle *h = video->player()->sharedHandle().get();
            mpv_set_property_string(h, "msg-level", "all=v");
            mpv_set_property_string(h, "log-file", log.constData());
        }
        for (int i = 0; i < 9; ++i) {
            const QString url = server.baseUrl() + channels[i % 3];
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
                if (!drawn && video->player()->displayWidth() > 0) {
                    drawn = true;
                    ours << clock.nsecsElapsed() / 1e6;
                }
            });
            QTRY_VERIFY_WITH_TIMEOUT(drawn, 15000);
            disconnect(c);
            QTest::qWait(300);
        }
        // CPU and memory while one channel plays for five seconds.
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

        for (int i = 0; i < 9; ++i) {
            const double s = mpvZap(server.baseUrl() + channels[i % 3]);
            if (s >= 0)
                theirs << s * 1000;
        }
        const double m = median(ours), t = median(theirs);
        std::printf("\n== zap time, median of %lld: Telvanto %.0f ms (selectVideo to first picture rendered), "
                    "mpv %.0f ms (start of loading to first frame shown, median of %lld); ratio %.2f ==\n",
                    (long long)ours.size(), m, t, (long long)theirs.size(), t > 0 ? m / t : 0.0);
        std::printf("== while playing 640x360 HLS: %.0f%% of one core (software rendering under Xvfb), "
                    "max resident %ld MiB ==\n",
                    cpuPercent, after.ru_maxrss / 1024);
    }
};

TELVANTO_WINDOW_TEST_MAIN(BenchZap)
#include "bench_zap.moc"
