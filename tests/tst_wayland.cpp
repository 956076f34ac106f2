#include "app/app_launcher.h"
#include "controllers/controller_registry.h"
#include "controllers/video_player_controller.h"
#include "headless_weston.h"
#include "loopback_server.h"
#include "player/media_player.h"
#include "test_environment.h"
#include "test_media.h"
#include "window_test_helpers.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSet>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(TelvantoPlugin)

// The program as a native Wayland client, on a headless weston of the test's
// own: its window, a channel from a loopback playlist playing with its picture
// on the compositor's screen, fullscreen entered and left through the
// compositor, and the window's edges handing presses to it.
class TestWayland : public QObject
{
    Q_OBJECT
    const HeadlessWeston &weston;
    const QString westonProblem; // why it did not start, when installed
    QTemporaryDir media;
    LoopbackServer server;
    std::unique_ptr<RunningApp> app;
    VideoPlayerController *video = nullptr;

    // Distinct colours in a part of a picture, every third pixel: a drawn
    // test pattern has dozens, black or a plain background one or two.
    static int colours(const QImage &image, const QRect &area)
    {
        QSet<QRgb> seen;
        const QRect r = area & image.rect();
        for (int y = r.top(); y <= r.bottom(); y += 3)
            for (int x = r.left(); x <= r.right(); x += 3)
                seen.insert(image.pixel(x, y));
        return int(seen.size());
    }
    // The share of two pictures of one size that is alike, every seventh
    // pixel: the test pattern's bars stay, its counter and colour band (some
    // 15 per cent of it) move.
    static double alike(const QImage &a, const QImage &b)
    {
        if (a.size() != b.size())
            return 0;
        int same = 0, all = 0;
        for (int y = 0; y < a.height(); y += 7)
            for (int x = 0; x < a.width(); x += 7, ++all) {
                const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
                same +=
                    qAbs(qRed(p) - qRed(q)) < 24 && qAbs(qGreen(p) - qGreen(q)) < 24 && qAbs(qBlue(p) - qBlue(q)) < 24;
            }
        return all ? double(same) / all : 0;
    }
    QRect pictureArea() const
    {
        QQuickItem *picture = app->findVisible("videoPicture");
        return picture ? picture->mapRectToScene(picture->boundingRect()).toRect() : QRect();
    }

public:
    TestWayland(const HeadlessWeston &compositor, QString problem)
        : weston(compositor),
          westonProblem(std::move(problem))
    {}

private slots:
    void initTestCase()
    {
        if (!HeadlessWeston::installed())
            QSKIP("weston is not installed (scripts/install-deps.sh --test installs it): no Wayland compositor here");
        QVERIFY2(westonProblem.isEmpty(), qPrintable(westonProblem));
        QCOMPARE(QGuiApplication::platformName(), QString("wayland"));
        // A minute of test pattern, so that it still plays at the last check.
        QVERIFY(TestMedia::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x180:rate=25", "-t", "60", "-c:v", "libx264",
                                   "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-g", "25",
                                   media.filePath("pattern.mp4")}));
        server.setHandler([this](const HttpRequest &r) {
            if (r.path.startsWith("/iptv/"))
                return HttpResponse::text("#EXTM3U\n#EXTINF:-1 group-title=\"Test\",Pattern\n" +
                                              server.baseUrl().toUtf8() +
                                              "/pattern.mp4\n#EXTINF:-1 group-title=\"Test\",Again\n" +
                                              server.baseUrl().toUtf8() + "/pattern.mp4?again\n",
                                          "audio/x-mpegurl");
            if (r.path == "/pattern.mp4") {
                HttpResponse file;
                file.filePath = media.filePath("pattern.mp4");
                return file;
            }
            return HttpResponse::notFound();
        });
        QVERIFY(server.start());
        qputenv("TELVANTO_PLAYLIST_BASE_URL", server.baseUrl().toUtf8());
        app = std::make_unique<RunningApp>();
        QVERIFY(app->window());
        QTRY_VERIFY_WITH_TIMEOUT(app->findVisible("homePage"), 10000);
        video = ControllerRegistry::instance().find<VideoPlayerController>();
        QVERIFY(video);
    }

    void cleanupTestCase() { app.reset(); }

    // Mapped by the compositor, without a frame of Qt's own (the sidebar
    // draws the window's buttons), drawn with OpenGL through EGL.
    void windowIsANativeWaylandWindow()
    {
        QQuickWindow *w = app->window();
        QTRY_VERIFY(w->isExposed());
        QCOMPARE(w->size(), QSize(1200, 600));
        QVERIFY(w->flags() & Qt::FramelessWindowHint);
        QCOMPARE(w->frameMargins(), QMargins());
        QTRY_VERIFY(w->isSceneGraphInitialized());
        QSGRendererInterface *renderer = w->rendererInterface();
        QCOMPARE(renderer->graphicsApi(), QSGRendererInterface::OpenGL);
        auto *gl = static_cast<QOpenGLContext *>(renderer->getResource(w, QSGRendererInterface::OpenGLContextResource));
        QVERIFY(gl);
        QVERIFY2(gl->nativeInterface<QNativeInterface::QEGLContext>(), "the window's OpenGL context is not EGL");
    }

    // The channel is chosen in the list; libmpv draws its picture through the
    // window's EGL context, and the compositor shows it: the whole output is
    // the picture in fullscreen (the pattern is 16:9, as the output is).
    void channelPlaysInFullscreenAndBack()
    {
        QQuickWindow *w = app->window();
        QTRY_VERIFY_WITH_TIMEOUT(app->findVisible("channelRow"), 10000);
        RunningApp::click(app->findVisible("channelRow"));
        MediaPlayer *player = video->player();
        QTRY_VERIFY_WITH_TIMEOUT(player->playing() && player->displayWidth() == 320, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(colours(w->grabWindow(), pictureArea()) > 16, 10000);

        const QRect videoArea =
            app->findVisible("videoView")->mapRectToScene(app->findVisible("videoView")->boundingRect()).toRect();
        QVERIFY(app->showVideoBars(videoArea.center()));
        RunningApp::click(app->findVisible("fullscreenButton"));
        QTRY_COMPARE(w->visibility(), QWindow::FullScreen); // the compositor said so
        QTRY_COMPARE(w->size(), weston.outputSize());
        QVERIFY(w->property("fullscreen").toBool());
        QTRY_VERIFY(app->findVisible("fullscreenVideoView"));
        QVERIFY(!app->findVisible("resizeEdges"));
        // What the compositor shows is the window's picture, over the whole
        // output: the desktop's background and panel are gone.
        QImage screen;
        double share = 0;
        const auto showsThePicture = [&] {
            screen = weston.screenshot();
            share = alike(screen, w->grabWindow().convertToFormat(screen.format()));
            return colours(screen, screen.rect()) > 16 && share > 0.7;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(showsThePicture(),
                                  qPrintable(QString("%1 of the screen is the window's picture").arg(share)), 15000);
        QCOMPARE(screen.size(), weston.outputSize());
        app->screenshot("wayland-fullscreen");
        if (const QString dir = qEnvironmentVariable("TELVANTO_SCREENSHOTS"); !dir.isEmpty())
            screen.save(dir + "/wayland-compositor-fullscreen.png");

        QVERIFY(app->showVideoBars(QPoint(w->width() / 2, w->height() / 2)));
        RunningApp::click(app->findVisible("fullscreenButton"));
        QTRY_COMPARE(w->visibility(), QWindow::Windowed);
        QTRY_COMPARE(w->size(), QSize(1200, 600));
        QVERIFY(!w->property("fullscreen").toBool());
        QTRY_VERIFY(app->findVisible("resizeEdges"));
        QVERIFY(player->playing());
        QTRY_VERIFY_WITH_TIMEOUT(colours(w->grabWindow(), pictureArea()) > 16, 10000);
    }

    // A press on each edge and corner asks the window system to resize the
    // window from there. This compositor has no seat (no pointer of its own),
    // so it cannot take the press; a desktop's does.
    void edgesHandPressesToTheWindowSystem_data()
    {
        QTest::addColumn<QPointF>("at"); // as a share of the window's width and height
        QTest::addColumn<int>("edges");
        QTest::newRow("top") << QPointF(0.5, 0) << int(Qt::TopEdge);
        QTest::newRow("bottom") << QPointF(0.5, 1) << int(Qt::BottomEdge);
        QTest::newRow("left, over the sidebar") << QPointF(0, 0.5) << int(Qt::LeftEdge);
        QTest::newRow("right, over the video") << QPointF(1, 0.5) << int(Qt::RightEdge);
        QTest::newRow("top left, over the window's buttons' strip") << QPointF(0, 0) << int(Qt::TopEdge | Qt::LeftEdge);
        QTest::newRow("top right") << QPointF(1, 0) << int(Qt::TopEdge | Qt::RightEdge);
        QTest::newRow("bottom left") << QPointF(0, 1) << int(Qt::BottomEdge | Qt::LeftEdge);
        QTest::newRow("bottom right") << QPointF(1, 1) << int(Qt::BottomEdge | Qt::RightEdge);
    }
    void edgesHandPressesToTheWindowSystem()
    {
        QFETCH(QPointF, at);
        QFETCH(int, edges);
        QQuickWindow *w = app->window();
        QQuickItem *rim = app->findVisible("resizeEdges");
        QVERIFY(rim);
        QSignalSpy started(rim, SIGNAL(resizeStarted(int, bool)));
        // Two pixels in from the edge, inside the five-pixel strip.
        const QPoint point(qBound(2, int(at.x() * w->width()), w->width() - 3),
                           qBound(2, int(at.y() * w->height()), w->height() - 3));
        QTest::mouseClick(w, Qt::LeftButton, {}, point);
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first().at(0).toInt(), edges);
        QCOMPARE(started.first().at(1).toBool(), false); // no seat here
        QCOMPARE(w->size(), QSize(1200, 600));           // only the compositor resizes it
    }

    // A click on an edge that the window system does not take reaches what
    // lies beneath: the second channel's row, along the sidebar's left edge.
    void aClickOnAnEdgeReachesWhatLiesBeneath()
    {
        const auto rowNamed = [this](const QString &name) -> QQuickItem * {
            for (QQuickItem *row : app->findAll("channelRow"))
                if (row->isVisible() && row->property("name").toString() == name)
                    return row;
            return nullptr;
        };
        QTRY_VERIFY_WITH_TIMEOUT(rowNamed("Again"), 10000);
        QQuickItem *again = rowNamed("Again");
        const QRectF r = again->mapRectToScene(again->boundingRect());
        QVERIFY2(r.left() < 2, "the row does not reach the window's left edge");
        QSignalSpy started(app->findVisible("resizeEdges"), SIGNAL(resizeStarted(int, bool)));
        QTest::mouseClick(app->window(), Qt::LeftButton, {}, QPoint(2, int(r.center().y())));
        QTRY_COMPARE_WITH_TIMEOUT(video->currentName(), QString("Again"), 10000);
        QCOMPARE(started.size(), 1); // offered to the window system first
        QCOMPARE(started.first().at(0).toInt(), int(Qt::LeftEdge));
    }
};

int main(int argc, char *argv[])
{
    TestEnvironment environment;
    HeadlessWeston weston;
    QString problem;
    if (HeadlessWeston::installed()) {
        problem = weston.start(QSize(1600, 900));
        weston.useForThisProcess();
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen"); // the test case only says why it skips
    }
    AppLauncher::prepareToolkit();
    QGuiApplication app(argc, argv);
    AppLauncher::prepareApplication(app);
    TestWayland test(weston, problem);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wayland.moc"
