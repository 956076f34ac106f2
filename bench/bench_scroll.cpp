// Scrolling the "All Channels" list of the corpus (12,791 rows) with its
// logos served on loopback as large pictures (640x640 PNG, as many logo
// servers send them): the list moves a few rows per frame from top to bottom
// and back, and the bench reports the time between frames the window showed,
// and how many logos were fetched and shown.
#include "base/debug_log.h"
#include "loopback_server.h"
#include "test_environment.h"
#include "window_test_helpers.h"
#include "window_test_main.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <memory>

Q_IMPORT_QML_PLUGIN(TelvantoPlugin)

class BenchScroll : public QObject
{
    Q_OBJECT
    LoopbackServer server;
    QList<QByteArray> logos;

    static QByteArray largeLogo(int seed)
    {
        // Noise keeps the PNG from compressing to nothing, as a photo-like logo would.
        QImage image(640, 640, QImage::Format_ARGB32);
        QRandomGenerator random(seed);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgba((x + seed * 40) & 255, (y * 2) & 255, random.bounded(256), 255);
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    struct Pass
    {
        QList<double> frames;
        double worst() const { return frames.isEmpty() ? 0 : *std::max_element(frames.begin(), frames.end()); }
        double percentile(double p) const
        {
            QList<double> v = frames;
            std::sort(v.begin(), v.end());
            return v.isEmpty() ? 0 : v[qMin(v.size() - 1, qsizetype(v.size() * p))];
        }
    };

    // Moves the list by `step` pixels at every frame the window shows, for `frames` frames.
    static void scroll(QQuickWindow *window, QQuickItem *view, double step, int frames, Pass &pass)
    {
        // frameSwapped comes from the render thread; the state outlives a call still queued.
        struct State
        {
            QElapsedTimer clock;
            int shown = 0;
            QList<double> frames;
        };
        auto state = std::make_shared<State>();
        auto c = connect(window, &QQuickWindow::frameSwapped, view, [state, view, step] {
            if (state->shown++ > 0)
                state->frames << state->clock.nsecsElapsed() / 1e6;
            state->clock.restart();
            const double maxY = view->property("contentHeight").toDouble() - view->height();
            view->setProperty("contentY", std::clamp(view->property("contentY").toDouble() + step, 0.0, maxY));
        });
        window->update();
        QTRY_VERIFY_WITH_TIMEOUT(state->shown > frames, 600000);
        disconnect(c);
        pass.frames = state->frames;
    }

private slots:
    void scrollThroughAllChannels()
    {
        for (int i = 0; i < 40; ++i)
            logos << largeLogo(i);
        const QByteArray playlist = TestEnvironment::rewrittenCorpus("index.m3u", "BASE");
        QVERIFY(!playlist.isEmpty());
        server.setHandler([this, playlist](const HttpRequest &r) {
            if (r.path == "/iptv/index.m3u")
                return HttpResponse::text(QByteArray(playlist).replace("BASE", server.baseUrl().toUtf8()),
                                          "audio/x-mpegurl");
            if (r.path.startsWith("/r/")) // logos; channel addresses are never opened here
                return HttpResponse::text(logos[r.path.mid(3).toInt() % logos.size()], "image/png");
            return HttpResponse::notFound();
        });
        QVERIFY(server.start());
        qputenv("TELVANTO_PLAYLIST_BASE_URL", server.baseUrl().toUtf8());
        DebugLog::setSink([](const QString &) {});

        RunningApp app;
        QTRY_VERIFY_WITH_TIMEOUT(app.findVisible("channelsView"), 20000);
        QQuickItem *view = app.findVisible("channelsView");
        const int rows = view->property("count").toInt();
        Pass warmUp, down, up;
        scroll(app.window(), view, 58, 30, warmUp); // first delegates, first textures
        // Three rows per frame: about 10,000 pixels a second at 60 frames a second.
        scroll(app.window(), view, 3 * 58, 600, down);
        const int fetchedDown = int(server.requests().size());
        QTest::qWait(2000);
        scroll(app.window(), view, -3 * 58, 600, up);
        QTest::qWait(2000);
        int ready = 0, shownRows = 0;
        for (QQuickItem *image : app.findAll<QQuickItem>("logoImage")) {
            if (!image->isVisible() && image->property("status").toInt() != 1)
                continue;
            ++shownRows;
            ready += image->property("status").toInt() == 1;
        }
        std::printf(
            "\n== scrolling %d rows with 640x640 PNG logos, 3 rows per frame (software rendering under Xvfb) ==\n",
            rows);
        for (const auto &[name, pass] : {std::pair{"down, logos fetched", &down}, std::pair{"up, logos cached", &up}})
            std::printf(
                "== %s: frame interval median %.1f ms, 95th percentile %.1f ms, worst %.1f ms over %lld frames ==\n",
                name, pass->percentile(0.5), pass->percentile(0.95), pass->worst(), (long long)pass->frames.size());
        std::printf(
            "== logos requested: %d while going down, %lld in all; at rest %d of %d rows in view show theirs ==\n",
            fetchedDown, (long long)server.requests().size(), ready, shownRows);
    }
};

TELVANTO_WINDOW_TEST_MAIN(BenchScroll)
#include "bench_scroll.moc"
