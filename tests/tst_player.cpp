#include "controllers/controller_registry.h"
#include "controllers/favorites_history.h"
#include "controllers/main_controller.h"
#include "controllers/remote_controller.h"
#include "controllers/video_input.h"
#include "controllers/video_player_controller.h"
#include "controllers/volume_control.h"
#include "appwrite_standin.h"
#include "loopback_server.h"
#include "media_answers.h"
#include "platform/preference_store.h"
#include "screen_saver_standin.h"
#include "player/media_player.h"
#include "window_test_helpers.h"
#include "window_test_main.h"
#include "test_media.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QCoro/QCoroTask>
#include <clocale>
#include <mpv/client.h>

Q_IMPORT_QML_PLUGIN(TelvantoPlugin)

// Playback with real libmpv and real streams on loopback, in the real window.
class TestPlayer : public QObject
{
    Q_OBJECT
    QTemporaryDir media;
    LoopbackServer server;
    std::unique_ptr<RunningApp> app;
    MainController *main = nullptr;
    VideoPlayerController *video = nullptr;

    QString url(const char *path) const { return server.baseUrl() + QLatin1String(path); }
    PlaylistItemPtr channel(const QString &name, const QString &link)
    {
        return makePlaylistItem("-1", name, "", "Test", link);
    }
    static bool ffmpeg(const QStringList &args) { return TestMedia::ffmpeg(args); }
    // Distinct colours in the video area: a drawn test picture has many.
    int pictureColours()
    {
        QQuickItem *picture = app->findVisible("videoPicture");
        if (!picture)
            return 0;
        const QImage shot = app->window()->grabWindow();
        const QRectF r = picture->mapRectToScene(picture->boundingRect());
        const QImage area = shot.copy(r.toRect());
        QSet<QRgb> colours;
        for (int y = 0; y < area.height(); y += 3)
            for (int x = 0; x < area.width(); x += 3)
                colours.insert(area.pixel(x, y));
        return int(colours.size());
    }
    // The drawn picture's size: the bounding box of what is not black in the
    // video area (the stream of changing sizes has no black edge).
    QSize drawnPictureSize()
    {
        QQuickItem *picture = app->findVisible("videoPicture");
        if (!picture)
            return {};
        const QImage area = app->window()->grabWindow().copy(picture->mapRectToScene(picture->boundingRect()).toRect());
        QRect box;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                const QRgb c = area.pixel(x, y);
                if (qRed(c) + qGreen(c) + qBlue(c) > 60)
                    box |= QRect(x, y, 1, 1);
            }
        return box.size();
    }
    // The pointer going in and out of the video for a while: the controls
    // come and go, and the scene changes in frames of its own, between the
    // video's.
    void movePointerOverVideo(const std::function<bool()> &until, int timeoutMs)
    {
        QQuickItem *view = app->findVisible("videoView");
        QVERIFY(view);
        const QPoint centre = view->mapToScene({view->width() / 2, view->height() / 2}).toPoint();
        const QPoint outside = view->mapToScene({-20, view->height() / 2}).toPoint();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; !until() && clock.elapsed() < timeoutMs; ++i) {
            QTest::mouseMove(app->window(), i % 16 < 10 ? centre + QPoint(i % 40 - 20, i % 7) : outside);
            QTest::qWait(15); // the pointer's pace
        }
        QTest::mouseMove(app->window(), centre);
    }
    // libmpv names its threads "mpv/...".
    static QStringList libmpvThreads()
    {
        QStringList names;
        for (const QString &task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm("/proc/self/task/" + task + "/comm");
            if (comm.open(QIODevice::ReadOnly)) {
                const QString name = QString::fromUtf8(comm.readAll()).trimmed();
                if (name.startsWith("mpv/"))
                    names << name;
            }
        }
        return names;
    }
    void play(const PlaylistItemPtr &item) { main->onChannelTap(item); }
    // The thirty-second channel with a subtitle, playing or paused; started if it is not.
    bool playThirtySeconds()
    {
        MediaPlayer *p = video->player();
        if (video->currentName() == QLatin1String("Thirty") && p->displayWidth() == 160)
            return true;
        play(channel("Thirty", url("/thirty.mp4")));
        return QTest::qWaitFor([p] { return p->playing() && p->displayWidth() == 160; }, 10000);
    }
    // The clip of six seconds playing with its picture, from its start.
    bool playLong()
    {
        play(channel("Long", url("/long.mp4")));
        MediaPlayer *p = video->player();
        return QTest::qWaitFor([&] { return video->currentName() == "Long" && p->playing() && p->displayWidth() > 0; },
                               10000);
    }

private slots:
    void initTestCase()
    {
        const QString dir = media.path();
        QVERIFY(TestMedia::makeClipWithHls(dir + "/long.mp4", dir + "/hls", 6));
        // Thirty seconds with one subtitle over all of it.
        QFile srt(dir + "/thirty.srt");
        QVERIFY(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:00,000 --> 00:00:30,000\n  Hello viewers  \n\n");
        srt.close();
        QVERIFY(ffmpeg({"-f",
                        "lavfi",
                        "-i",
                        "testsrc=size=160x90:rate=25",
                        "-i",
                        dir + "/thirty.srt",
                        "-t",
                        "30",
                        "-c:v",
                        "libx264",
                        "-preset",
                        "ultrafast",
                        "-pix_fmt",
                        "yuv420p",
                        "-g",
                        "25",
                        "-c:s",
                        "mov_text",
                        "-disposition:s:0",
                        "default",
                        dir + "/thirty.mp4"}));
        QVERIFY(TestMedia::makeSizeChangingHls(dir + "/sizes", 20));
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "smptebars=size=320x180:rate=25", "-t", "1.5", "-c:v", "libx264",
                        "-preset", "veryfast", "-pix_fmt", "yuv420p", "-movflags", "+faststart", dir + "/short.mp4"}));
        server.setHandler([this, dir](const HttpRequest &r) {
            if (r.path == "/iptv/index.m3u")
                return HttpResponse::text("#EXTM3U\n#EXTINF:-1,Long\n" + url("/long.mp4").toUtf8() + "\n",
                                          "audio/x-mpegurl");
            return MediaAnswers::answer(r, dir);
        });
        QVERIFY(server.start());
        qputenv("TELVANTO_PLAYLIST_BASE_URL", server.baseUrl().toUtf8());
        app = std::make_unique<RunningApp>();
        QTRY_VERIFY_WITH_TIMEOUT(app->findVisible("homePage"), RunningApp::kStartTimeoutMs);
        main = ControllerRegistry::instance().find<MainController>();
        video = ControllerRegistry::instance().find<VideoPlayerController>();
        QVERIFY(video);
        QVERIFY(app->findVisible("videoPlug"));
        app->screenshot("placeholder");
    }

    void cleanupTestCase() { app.reset(); }

    void errorRule_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("error");
        QTest::newRow("stream") << "error"
                                << "stream"
                                << "Failed to open http://x" << true;
        QTest::newRow("padded") << " error\n"
                                << " cplayer "
                                << "Failed to recognize file format." << true;
        QTest::newRow("vd, ad, file") << "error"
                                      << "vd"
                                      << "x" << true;
        QTest::newRow("ffmpeg tcp") << "error"
                                    << "ffmpeg"
                                    << " tcp: Connection refused" << true;
        QTest::newRow("ffmpeg other") << "error"
                                      << "ffmpeg"
                                      << "http: HTTP error 404" << false;
        QTest::newRow("warning") << "warn"
                                 << "stream"
                                 << "x" << false;
        QTest::newRow("other prefix") << "error"
                                      << "ao"
                                      << "x" << false;
        QTest::newRow("no sound device") << "error"
                                         << "cplayer"
                                         << "Could not open/initialize audio device -> no sound." << false;
    }
    void errorRule()
    {
        QFETCH(QString, level);
        QFETCH(QString, prefix);
        QFETCH(QString, text);
        QFETCH(bool, error);
        QCOMPARE(MediaPlayer::isErrorLog(level, prefix, text), error);
    }

    void operationsWaitForTheHandleAndMuteIsLifted()
    {
        MediaPlayer player(nullptr);
        QVERIFY(!player.isReady());
        auto early = player.setVolume(30); // requested before libmpv reported itself idle
        QVERIFY(!player.isReady());
        QCoro::waitFor(std::move(early));
        QVERIFY(player.isReady());
        QTRY_COMPARE(player.volume(), 30.0);
        mpv_handle *h = QCoro::waitFor(player.handle());
        mpv_set_property_string(h, "mute", "yes");
        QCoro::waitFor(player.setVolume(40));
        int muted = 1;
        mpv_get_property(h, "mute", MPV_FORMAT_FLAG, &muted);
        QCOMPARE(muted, 0);
        player.dispose();
    }

    void openPlaysAndDrawsAPicture()
    {
        play(channel("Long", url("/long.mp4")));
        QTRY_COMPARE(video->currentName(), QString("Long"));
        QTRY_VERIFY_WITH_TIMEOUT(video->player()->playing(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(video->player()->displayWidth() == 320, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pictureColours() > 50, 10000);
        QCOMPARE(main->lists()->history().first()->name(), QString("Long"));
        QCOMPARE(app->find<QQuickItem>("videoTitle")->property("text").toString(), QString("Long"));
        app->screenshot("playing");
    }

    void twoOpensInARowPlayTheSecond()
    {
        play(channel("First", url("/hls/index.m3u8")));
        play(channel("Second", url("/long.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(video->player()->playing() && video->player()->displayWidth() > 0, 10000);
        QCOMPARE(video->currentName(), QString("Second"));
        QCOMPARE(main->lists()->history().at(0)->name(), QString("Second"));
        QCOMPARE(main->lists()->history().at(1)->name(), QString("First"));
        QTest::qWait(500); // a quiet time on purpose: no late failure of the first marks the second
        QVERIFY(!video->isUnavailable());
    }

    void stopClearsTheDisplay()
    {
        QVERIFY(playLong());
        QCoro::waitFor(video->player()->stop());
        QCOMPARE(video->player()->displayWidth(), 0);
        QCOMPARE(video->player()->subtitle(), (QStringList{"", ""}));
        QVERIFY(!video->player()->playing());
        QTRY_VERIFY(pictureColours() <= 2); // plain black
    }

    void displayStaysAwakeWhilePlaying()
    {
        QCoro::waitFor(video->player()->stop());
        QTRY_VERIFY(!video->player()->playing());
        ScreenSaverStandIn screenSaver; // on the test's own session bus
        QVERIFY(screenSaver.isRegistered());
        play(channel("Long", url("/long.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(video->player()->playing(), 10000);
        QTRY_COMPARE(screenSaver.active(), 1);
        // The fullscreen copy of the view takes no lock of its own.
        QQuickWindow *w = app->window();
        QTest::keyClick(w, Qt::Key_F);
        QTRY_VERIFY(app->findVisible("fullscreenVideoView"));
        QVERIFY(screenSaver.settle());
        QCOMPARE(screenSaver.active(), 1);
        QTest::keyClick(w, Qt::Key_Escape);
        QTRY_VERIFY(!w->property("fullscreen").toBool());
        QTRY_VERIFY(!app->findVisible("fullscreenVideoView"));
        QVERIFY(screenSaver.settle());
        QCOMPARE(screenSaver.active(), 1);
        QCoro::waitFor(video->player()->stop());
        QTRY_COMPARE(screenSaver.active(), 0);
        QCOMPARE(screenSaver.inhibitCalls(), 1);
    }

    void seekKeys_data()
    {
        QTest::addColumn<double>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("to");
        QTest::addColumn<bool>("shift");
        QTest::newRow("right arrow") << 15.0 << int(Qt::Key_Right) << 17.0 << false;
        QTest::newRow("left arrow") << 15.0 << int(Qt::Key_Left) << 13.0 << false;
        QTest::newRow("I") << 15.0 << int(Qt::Key_I) << 25.0 << false;
        QTest::newRow("J") << 15.0 << int(Qt::Key_J) << 5.0 << false;
        QTest::newRow("J near the start stops at the start") << 3.0 << int(Qt::Key_J) << 0.0 << false;
        QTest::newRow("left arrow at the start") << 1.0 << int(Qt::Key_Left) << 0.0 << false;
        QTest::newRow("shift+left: 30 s back, to the start") << 20.0 << int(Qt::Key_Left) << 0.0 << true;
    }
    void seekKeys()
    {
        QFETCH(double, from);
        QFETCH(int, key);
        QFETCH(double, to);
        QFETCH(bool, shift);
        MediaPlayer *p = video->player();
        QVERIFY(playThirtySeconds());
        QCoro::waitFor(p->pause());
        QCoro::waitFor(p->seek(from));
        QTRY_VERIFY_WITH_TIMEOUT(qAbs(p->position() - from) < 0.3, 5000);
        QTest::keyClick(app->window(), Qt::Key(key), shift ? Qt::ShiftModifier : Qt::NoModifier);
        QTRY_VERIFY2_WITH_TIMEOUT(qAbs(p->position() - to) < 0.5, qPrintable(QString::number(p->position())), 5000);
    }

    // The video's keys as a user presses them, from a paused channel at
    // volume 50: what the player does, or nothing for a key not the video's.
    void playbackKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<double>("volume");
        const int none = Qt::NoModifier;
        QTest::newRow("media play") << int(Qt::Key_MediaPlay) << none << true << 50.0;
        QTest::newRow("media pause") << int(Qt::Key_MediaPause) << none << false << 50.0;
        QTest::newRow("media play/pause") << int(Qt::Key_MediaTogglePlayPause) << none << true << 50.0;
        QTest::newRow("space") << int(Qt::Key_Space) << none << true << 50.0;
        QTest::newRow("up") << int(Qt::Key_Up) << none << false << 55.0;
        QTest::newRow("down") << int(Qt::Key_Down) << none << false << 45.0;
        QTest::newRow("M mutes") << int(Qt::Key_M) << none << false << 0.0;
        QTest::newRow("ctrl+space is not the video's")
            << int(Qt::Key_Space) << int(Qt::ControlModifier) << false << 50.0;
        QTest::newRow("L is not I") << int(Qt::Key_L) << none << false << 50.0;
        QTest::newRow("K") << int(Qt::Key_K) << none << false << 50.0;
        QTest::newRow("return") << int(Qt::Key_Return) << none << false << 50.0;
    }
    void playbackKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, playing);
        QFETCH(double, volume);
        MediaPlayer *p = video->player();
        QVERIFY(playThirtySeconds());
        QCoro::waitFor(p->pause());
        video->volume()->slide(50); // and no mute to restore
        QTRY_VERIFY(!p->playing() && p->volume() == 50.0);
        const double position = p->position();
        // With the key's text given: QTest makes none up for media keys.
        const QString text = key < 0x80 && !modifiers ? QString(QChar(key)).toLower() : QString();
        QTest::sendKeyEvent(QTest::Click, app->window(), Qt::Key(key), text, Qt::KeyboardModifiers(modifiers));
        if (playing == p->playing() && volume == 50.0)
            QTest::qWait(500); // a quiet time on purpose: nothing happens
        QTRY_COMPARE_WITH_TIMEOUT(p->playing(), playing, 10000);
        QTRY_COMPARE(p->volume(), volume);
        if (!playing) // no seek either (the shortest is 2 s; a pause may report a last step)
            QVERIFY2(qAbs(p->position() - position) < 0.5, qPrintable(QString::number(p->position())));
        video->volume()->slide(50); // a mute undone
    }

    void subtitlesAreShownTrimmed()
    {
        QVERIFY(playThirtySeconds());
        QTRY_VERIFY_WITH_TIMEOUT(app->findVisible("subtitles"), 5000);
        QCOMPARE(app->findVisible("subtitles")->property("text").toString(), QString("Hello viewers"));
        app->screenshot("subtitles");
    }

    // The buffering ring redraws the whole window at every frame while it
    // spins: once the buffering is over it must stop, not spin on unseen.
    void bufferingRingStopsWithTheBuffering()
    {
        MediaPlayer *p = video->player();
        bool buffered = false;
        auto c = connect(p, &MediaPlayer::bufferingChanged, this, [&] { buffered = buffered || p->buffering(); });
        play(channel("Long", url("/long.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(buffered && p->playing() && !p->buffering() && p->displayWidth() > 0, 10000);
        disconnect(c);
        QCoro::waitFor(p->pause());
        auto *ring = app->find<QQuickItem>("bufferingIndicator")->property("contentItem").value<QQuickItem *>();
        QVERIFY(ring);
        QTRY_VERIFY(!ring->isVisible());
        // Nothing changes in a paused window: once the last frames and fades
        // are over (the controls hide a few seconds after the last pointer
        // movement), nothing is drawn. A spinning ring draws every frame, for ever.
        int frames = 0;
        auto counter = connect(app->window(), &QQuickWindow::frameSwapped, this, [&] { ++frames; });
        bool quiet = false;
        for (int round = 0; round < 15 && !quiet; ++round) {
            frames = 0;
            QTest::qWait(600); // a quiet time on purpose: the frames drawn in it are counted
            quiet = frames <= 2;
        }
        disconnect(counter);
        QVERIFY2(quiet, qPrintable(QString::number(frames) + " frames drawn in the last 600 ms"));
    }

    void endOfFileKeepsTheLastPicture()
    {
        play(channel("Short", url("/short.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(video->player()->completed(), 15000);
        QVERIFY(!video->player()->playing());
        QVERIFY(!video->isUnavailable());
        QTRY_VERIFY(pictureColours() > 5); // the bars stay on screen
        QCoro::waitFor(video->player()->playOrPause());
        QTRY_VERIFY_WITH_TIMEOUT(video->player()->playing(), 5000);
        QVERIFY(!video->player()->completed());
    }

    void pictureFollowsSizeChanges()
    {
        // A new buffer at every size change, while the pointer over the video
        // brings extra frames: a view not synchronised in the frame that
        // replaced the buffer still draws the old one, which must be alive.
        MediaPlayer *p = video->player();
        QSet<int> widths;
        auto c = connect(p, &MediaPlayer::displaySizeChanged, this, [&] {
            if (p->displayWidth() > 0)
                widths << p->displayWidth();
        });
        play(channel("Sizes", url("/sizes/index.m3u8")));
        QTRY_VERIFY_WITH_TIMEOUT(p->playing() && p->displayWidth() > 0, 10000);
        movePointerOverVideo([&] { return widths.size() == TestMedia::changingSizes().size(); }, 15000);
        disconnect(c);
        QCOMPARE(widths.size(), TestMedia::changingSizes().size());
        QVERIFY(!video->isUnavailable());

        // Each picture is drawn whole, scaled to fit, in its own shape. The
        // bars hide first: they would widen the box.
        QTRY_VERIFY_WITH_TIMEOUT(!app->findVisible("videoControls"), 6000);
        QQuickItem *picture = app->findVisible("videoPicture");
        QSizeF size, matched; // the size playing; the last one seen drawn whole
        QSize drawn;
        const auto drawnToFit = [&] {
            size = QSizeF(p->displayWidth(), p->displayHeight());
            const QSizeF fit = size.scaled(picture->size(), Qt::KeepAspectRatio);
            drawn = drawnPictureSize();
            return qAbs(drawn.width() - fit.width()) <= 3 && qAbs(drawn.height() - fit.height()) <= 3;
        };
        const auto describe = [&] {
            return QStringLiteral("%1x%2 drawn as %3x%4")
                .arg(size.width())
                .arg(size.height())
                .arg(drawn.width())
                .arg(drawn.height());
        };
        for (int i = 0; i < 2; ++i) {
            QSignalSpy changed(p, &MediaPlayer::displaySizeChanged);
            QVERIFY(changed.wait(3000));
            // Each size in turn is drawn as its own shape once the view has it.
            QTRY_VERIFY2_WITH_TIMEOUT(drawnToFit() && size != matched, qPrintable(describe()), 5000);
            matched = size;
        }
        app->screenshot("size-change");
    }

    void failingChannelsShowTheNotice_data()
    {
        QTest::addColumn<QString>("link");
        QTest::newRow("404") << url("/missing.m3u8");
        QTest::newRow("refused") << QString("http://127.0.0.1:9/live.m3u8");
        QTest::newRow("an HTML page") << url("/html");
        QTest::newRow("segments vanish") << url("/vanish/index.m3u8");
    }
    void failingChannelsShowTheNotice()
    {
        QFETCH(QString, link);
        play(channel("Dead", link));
        QTRY_VERIFY_WITH_TIMEOUT(video->isUnavailable(), 20000);
        QTRY_VERIFY(app->findVisible("unavailableNotice"));
        QVERIFY(!video->player()->playing());
        app->screenshot("unavailable");
        play(channel("Alive", url("/long.mp4")));
        QTRY_VERIFY(!video->isUnavailable());
        QTRY_VERIFY(!app->findVisible("unavailableNotice"));
        QTRY_VERIFY_WITH_TIMEOUT(video->player()->playing(), 10000);
    }

    void aChannelLeftBehindDoesNotMarkTheNext_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("delay"); // ms before the next choice; 0: in the same event
        for (int delay : {0, 2, 5}) {
            const QByteArray after = " after " + QByteArray::number(delay) + " ms";
            QTest::newRow(("refused" + after).constData()) << QString("http://127.0.0.1:9/live.m3u8") << delay;
            QTest::newRow(("404" + after).constData()) << url("/missing.m3u8") << delay;
            QTest::newRow(("an HTML page" + after).constData()) << url("/html") << delay;
        }
    }
    void aChannelLeftBehindDoesNotMarkTheNext()
    {
        // The failure of a channel zapped past may be reported after the next
        // one was asked for; it is no failure of the next one.
        QFETCH(QString, link);
        QFETCH(int, delay);
        play(channel("Left behind", link));
        if (delay)
            QTest::qWait(delay); // the user's pace
        play(channel("Watched", url("/long.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(video->player()->playing() && video->player()->displayWidth() > 0, 10000);
        QTest::qWait(1500); // a quiet time on purpose: a late failure of the one left behind would come in it
        QVERIFY(!video->isUnavailable());
        QVERIFY(video->player()->playing());
    }

    void errorAfterANewChoiceMarksTheNewChannel()
    {
        // Errors concern whatever channel is current when they arrive.
        QCoro::waitFor(video->selectVideo(channel("Next", url("/long.mp4"))));
        QTRY_VERIFY_WITH_TIMEOUT(video->player()->playing(), 10000);
        emit video->player()->error(QStringLiteral("Failed to open http://earlier/channel"));
        QTRY_VERIFY_WITH_TIMEOUT(video->isUnavailable(), 10000);
        QCOMPARE(video->currentName(), QString("Next"));
        QVERIFY(!video->player()->playing());
    }

    void zappingThroughFiftyChannels()
    {
        const QStringList links = {url("/long.mp4"),       url("/missing.m3u8"),
                                   url("/hls/index.m3u8"), "http://127.0.0.1:9/x.m3u8",
                                   url("/html"),           url("/short.mp4")};
        for (int i = 0; i < 50; ++i) {
            play(channel(QStringLiteral("Zap %1").arg(i), links[i % links.size()] + "?zap=" + QString::number(i)));
            QTest::qWait(i % 3 == 0 ? 0 : 30); // the zapping's pace
        }
        // Then the user picks one to watch, a moment later.
        QTest::qWait(2000);
        play(channel("Landing", url("/long.mp4")));
        QTRY_COMPARE_WITH_TIMEOUT(video->currentName(), QString("Landing"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(video->player()->playing() && video->player()->displayWidth() > 0, 20000);
        QTest::qWait(1000);               // a quiet time on purpose: late errors of the channels zapped past
        QVERIFY(!video->isUnavailable()); // no late error of an earlier channel stopped it
        QVERIFY(video->player()->playing());
    }

    void historyRule()
    {
        main->lists()->setHistory({});
        const auto a = channel("A", url("/long.mp4?a")), b = channel("B", url("/long.mp4?b"));
        QCoro::waitFor(video->selectVideo(a));
        QCoro::waitFor(video->selectVideo(b));
        QCoro::waitFor(video->selectVideo(channel("A again", url("/long.mp4?a"))));
        QCOMPARE(main->lists()->history().size(), 2);
        QCOMPARE(main->lists()->history().at(0)->name(), QString("A again"));
        QCOMPARE(main->lists()->history().at(1)->name(), QString("B"));
        for (int i = 0; i < 12; ++i)
            QCoro::waitFor(video->selectVideo(channel(QString::number(i), url("/long.mp4?n=") + QString::number(i))));
        QCOMPARE(main->lists()->history().size(), 10);
        QCOMPARE(main->lists()->history().first()->name(), QString("11"));
        QCOMPARE(main->lists()->history().last()->name(), QString("2"));
        QTRY_COMPARE(app->findAll<QQuickItem>("historyTile").size(), 10);
    }

    // A tile of the history strip, clicked, plays its channel and puts it
    // first. The second tile: the first one's channel could be playing anyway.
    void historyTileClickPlaysItsChannel()
    {
        QCoro::waitFor(video->player()->stop());
        main->lists()->setHistory(
            {channel("Newest", url("/long.mp4?strip")), channel("From the strip", url("/thirty.mp4?strip"))});
        const auto tileAt = [this](int index) -> QQuickItem * {
            for (QQuickItem *tile : app->findAll<QQuickItem>("historyTile"))
                if (tile->isVisible() && tile->parentItem()->property("index").toInt() == index)
                    return tile;
            return nullptr;
        };
        QTRY_COMPARE(app->findAll<QQuickItem>("historyTile").size(), 2);
        QTRY_VERIFY(tileAt(1));
        RunningApp::click(tileAt(1));
        QTRY_COMPARE(video->currentName(), QString("From the strip"));
        QTRY_VERIFY_WITH_TIMEOUT(video->player()->playing() && video->player()->displayWidth() == 160, 10000);
        QCOMPARE(main->lists()->history().size(), 2);
        QCOMPARE(main->lists()->history().first()->name(), QString("From the strip"));
        QCOMPARE(main->lists()->history().last()->name(), QString("Newest"));
    }

    void favouritesByLink()
    {
        main->lists()->setFavorites({channel("Stored", url("/long.mp4?fav"))});
        QCoro::waitFor(video->selectVideo(channel("From the list", url("/long.mp4?fav"))));
        QVERIFY(video->isFavorite());
        video->toggleFavorite(); // removes, does not add a second copy
        QVERIFY(main->lists()->favorites().isEmpty());
        QVERIFY(!video->isFavorite());
        video->toggleFavorite();
        QCOMPARE(main->lists()->favorites().size(), 1);
        // While the favourites are shown, the list follows at once.
        main->toggleSearchMode(false);
        QCOMPARE(main->channels().size(), 1);
        video->toggleFavorite();
        QVERIFY(main->channels().isEmpty());
        video->toggleFavorite();
        main->removeFromFavorites(main->lists()->favorites().first());
        QVERIFY(!video->isFavorite()); // the playing channel was removed
        main->toggleSearchMode(true);
    }

    void controlsAsAUserUsesThem()
    {
        QCoro::waitFor(video->selectVideo(channel("Controls", url("/long.mp4"))));
        QTRY_VERIFY_WITH_TIMEOUT(video->player()->playing(), 10000);
        QQuickItem *view = app->findVisible("videoView");
        QVERIFY(view);
        QWindow *w = app->window();
        const QPoint centre = view->mapToScene({view->width() / 2, view->height() / 2}).toPoint();

        // Pointer movement shows the bars; they go 3 s after the last movement.
        QTest::mouseMove(w, centre);
        QTest::qWait(100); // the pointer's pace
        QTest::mouseMove(w, centre + QPoint(5, 5));
        QTRY_VERIFY(app->findVisible("videoControls"));
        app->screenshot("controls");
        QTRY_VERIFY_WITH_TIMEOUT(!app->findVisible("videoControls"), 6000);

        // No test here gives the video the keyboard focus itself: it has it
        // from being shown, and keeps it through clicks on the controls.
        QVERIFY(QTest::qWaitForWindowActive(w));

        // Volume by the wheel (the keys: playbackKeys; the steps' arithmetic:
        // tst_video_input). Steps add up from the volume last asked for,
        // before libmpv reports each one.
        VolumeControl *volume = video->volume();
        auto settle = [&](double v) {
            QCoro::waitFor(volume->set(v));
            QTRY_COMPARE(video->player()->volume(), v);
        };
        auto wheel = [&](int dy) {
            QWheelEvent e(centre, view->mapToGlobal(QPointF(centre)), {}, {0, dy}, Qt::NoButton, {}, Qt::NoScrollPhase,
                          false);
            QCoreApplication::sendEvent(w, &e);
        };
        settle(40);
        wheel(120);
        wheel(120);
        QCOMPARE(volume->asked(), 50.0);
        QTRY_COMPARE(video->player()->volume(), 50.0);
        QTest::qWait(300); // a quiet time on purpose: no report of an earlier step comes after
        QCOMPARE(video->player()->volume(), 50.0);

        // The volume button: mute and restore, and full volume from 0 set
        // with the slider. The mute is remembered after the bars, and the
        // button with them, have gone.
        settle(50);
        auto pressVolume = [&] {
            QVERIFY(app->showVideoBars(centre));
            RunningApp::click(app->findVisible("volumeIcon"));
        };
        pressVolume();
        QTRY_COMPARE(video->player()->volume(), 0.0);
        QTRY_VERIFY_WITH_TIMEOUT(!app->findVisible("videoControls"), 6000);
        pressVolume();
        QTRY_COMPARE(video->player()->volume(), 50.0);
        QVERIFY(app->showVideoBars(centre));
        QQuickItem *slider = app->findVisible("volumeSlider");
        QVERIFY(slider);
        QTest::mouseMove(w, app->findVisible("volumeIcon")->mapToScene({24, 24}).toPoint());
        QTRY_COMPARE(slider->parentItem()->width(), 52.0); // slid out
        RunningApp::click(slider, {1, slider->height() / 2});
        QTRY_COMPARE(video->player()->volume(), 0.0);
        QTest::keyClick(w, Qt::Key_Right); // a slider with the focus would move
        QTest::qWait(200);                 // a quiet time on purpose: the volume stays
        QCOMPARE(volume->asked(), 0.0);
        pressVolume();
        QTRY_COMPARE(video->player()->volume(), 100.0);

        // After a click on a control the keys act on the video: Space plays
        // or pauses, and does not press the control again.
        for (const char *control : {"favoriteButton", "playPauseButton", "volumeIcon"}) {
            const bool favourite = video->isFavorite();
            const bool playing = video->player()->playing();
            const double asked = volume->asked();
            QVERIFY(app->showVideoBars(centre));
            RunningApp::click(app->findVisible(control));
            // What the click did, once done (play/pause waits its turn in the
            // player's queue, which a starved machine stretches, as for the
            // other waits on libmpv here).
            QTRY_VERIFY2_WITH_TIMEOUT(video->isFavorite() != favourite || video->player()->playing() != playing ||
                                          volume->asked() != asked,
                                      control, 10000);
            const bool favouriteAfter = video->isFavorite();
            const double askedAfter = volume->asked();
            const bool playingAfter = video->player()->playing();
            QTest::keyClick(w, Qt::Key_Space);
            QTRY_VERIFY2_WITH_TIMEOUT(video->player()->playing() != playingAfter, control, 10000);
            QCOMPARE(video->isFavorite(), favouriteAfter);
            QCOMPARE(volume->asked(), askedAfter);
        }
        if (!video->player()->playing())
            QCoro::waitFor(video->player()->play());

        // Fullscreen: the button, F, Escape, a double click; the mute made in
        // the window is undone on the fullscreen page; back in the window the
        // keys act on the picture at once.
        auto fullscreen = [&] { return app->window()->property("fullscreen").toBool(); };
        volume->slide(50); // as the slider does: the button forgets the mute of the loop above
        QTRY_COMPARE(video->player()->volume(), 50.0);
        pressVolume();
        QTRY_COMPARE(video->player()->volume(), 0.0);
        QVERIFY(app->showVideoBars(centre));
        RunningApp::click(app->findVisible("fullscreenButton"));
        QTRY_VERIFY(fullscreen());
        QTRY_VERIFY(app->findVisible("fullscreenVideoView"));
        QTRY_VERIFY(pictureColours() > 0);
        const QPoint fsCentre(w->width() / 2, w->height() / 2);
        QVERIFY(app->showVideoBars(fsCentre));
        RunningApp::click(app->findVisible("volumeIcon"));
        QTRY_COMPARE(video->player()->volume(), 50.0);
        app->screenshot("fullscreen");
        QTest::keyClick(w, Qt::Key_Escape);
        QTRY_VERIFY(!fullscreen());
        QTest::keyClick(w, Qt::Key_F);
        QTRY_VERIFY(fullscreen());
        QTRY_VERIFY(app->findVisible("fullscreenVideoView"));
        QTest::keyClick(w, Qt::Key_F);
        QTRY_VERIFY(!fullscreen());
        QTest::qWait(500); // apart from the keys' clicks: the next two clicks make the double click
        QTest::mouseClick(w, Qt::LeftButton, {}, centre);
        QTest::mouseClick(w, Qt::LeftButton, {}, centre, 100);
        QTRY_VERIFY(fullscreen());
        QTest::qWait(500); // apart from the clicks before
        QTest::mouseClick(w, Qt::LeftButton, {}, fsCentre);
        QTest::mouseClick(w, Qt::LeftButton, {}, fsCentre, 100);
        QTRY_VERIFY(!fullscreen());
        const bool playing = video->player()->playing();
        QTest::keyClick(w, Qt::Key_Space);
        QTRY_VERIFY(video->player()->playing() != playing);
    }

    void leavingFullscreenRestoresTheWindowState_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("normal") << false;
        QTest::newRow("maximised") << true;
    }
    void leavingFullscreenRestoresTheWindowState()
    {
        QFETCH(bool, maximised);
        QVERIFY(playLong());
        QQuickWindow *w = app->window();
        const QWindow::Visibility state = maximised ? QWindow::Maximized : QWindow::Windowed;
        maximised ? w->showMaximized() : w->showNormal();
        QTRY_COMPARE(w->visibility(), state);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, Qt::Key_F);
        QTRY_COMPARE(w->visibility(), QWindow::FullScreen);
        QTRY_VERIFY(app->findVisible("fullscreenVideoView"));
        QTest::keyClick(w, Qt::Key_Escape);
        QTRY_VERIFY(!w->property("fullscreen").toBool());
        QTRY_COMPARE(w->visibility(), state);
        w->showNormal();
    }

    // One drag step through the real view (the drag's directions: tst_video_input).
    void dragChangesTheVolume()
    {
        QVERIFY(playLong());
        VolumeControl *volume = video->volume();
        QCoro::waitFor(volume->set(50));
        QQuickWindow *w = app->window();
        QQuickItem *view = app->findVisible("videoView");
        const QPoint centre = view->mapToScene(QPointF(view->width() / 2, view->height() / 2)).toPoint();
        QTest::mousePress(w, Qt::LeftButton, {}, centre);
        auto release = qScopeGuard([&] { QTest::mouseRelease(w, Qt::LeftButton, {}, centre + QPoint(20, 20)); });
        // Down: quieter, from the volume last asked for, without waiting for
        // libmpv. Then the bars appear, and Qt Quick sends hover moves at the
        // resting pointer; those carry no button and do not count.
        QTest::mouseMove(w, centre + QPoint(0, 10));
        QCOMPARE(volume->asked(), 45.0);
        QTest::qWait(50); // a quiet time on purpose: the hover moves come in it
        QCOMPARE(volume->asked(), 45.0);
        release.dismiss();
        QTest::mouseRelease(w, Qt::LeftButton, {}, centre + QPoint(0, 10));
        QTRY_COMPARE(video->player()->volume(), 45.0);
        QTest::qWait(500); // a quiet time on purpose; also: the release is no click towards a double click
        QCOMPARE(video->player()->volume(), 45.0);
    }

    void closingTheWindowEndsLibmpv()
    {
        // As at exit: the player is disposed, then the window goes. The
        // render context is freed on the render thread as the scene graph
        // goes, then the handle, with no event loop turn needed for either.
        play(channel("Long", url("/long.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(video->player()->playing() && video->player()->displayWidth() > 0, 10000);
        QVERIFY(!libmpvThreads().isEmpty());
        app.reset();
        main = nullptr;
        video = nullptr;
        QCOMPARE(libmpvThreads(), QStringList());
    }

    void withoutLibmpvAChosenChannelIsUnavailable()
    {
        // libmpv will not start under a numeric locale other than "C".
        app.reset();
        QVERIFY(std::setlocale(LC_NUMERIC, "C.utf8"));
        app = std::make_unique<RunningApp>();
        QTRY_VERIFY_WITH_TIMEOUT(app->findVisible("homePage"), RunningApp::kStartTimeoutMs);
        main = ControllerRegistry::instance().find<MainController>();
        video = ControllerRegistry::instance().find<VideoPlayerController>();
        QTRY_VERIFY_WITH_TIMEOUT(video->player()->isFailed(), 10000);
        std::setlocale(LC_NUMERIC, "C");
        QVERIFY(main->isVersionValid());
        play(channel("No player", url("/long.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(video->isUnavailable(), 5000);
        QTRY_VERIFY(app->findVisible("unavailableNotice"));
        QCOMPARE(video->currentName(), QString("No player"));
        QVERIFY(!video->player()->playing());
        // Nothing waits for a handle that will never come.
        auto volume = video->player()->setVolume(20);
        auto pause = video->player()->playOrPause();
        auto stop = video->player()->stop();
        QTRY_VERIFY(volume.isReady() && pause.isReady() && stop.isReady());
        app->screenshot("no-libmpv");
    }

    void invalidVersionShowsTheUpdateNoticeAndPlaysNothing()
    {
        app.reset(); // a new start, with a configuration that no longer lists this version
        {
            PreferenceStore store; // a channel watched in an earlier run
            store.setStringList("history", {channel("Earlier", url("/long.mp4?earlier"))->toJsonText()});
            QVERIFY(store.flush());
        }
        LoopbackServer backendServer;
        QVERIFY(backendServer.start());
        AppwriteStandIn backend(&backendServer);
        backend.config = nlohmann::ordered_json{{"version", "0.0.1"}, {"update_url", "https://example.invalid/update"}};
        backend.exportSettings();
        app = std::make_unique<RunningApp>();
        QTRY_VERIFY_WITH_TIMEOUT(app->findVisible("homePage"), RunningApp::kStartTimeoutMs);
        main = ControllerRegistry::instance().find<MainController>();
        video = ControllerRegistry::instance().find<VideoPlayerController>();
        QVERIFY(!main->isVersionValid());
        QVERIFY(app->findVisible("videoPlugOutdate"));
        app->screenshot("update-required");
        QList<QUrl> opened;
        ControllerRegistry::instance().find<RemoteController>()->setUrlOpener([&](const QUrl &u) {
            opened << u;
            return true;
        });
        RunningApp::click(app->findVisible("downloadUpdate"));
        RunningApp::click(app->findVisible("downloadUpdate"));
        QTRY_COMPARE(opened.size(), 2);
        QCOMPARE(opened.first(), QUrl("https://example.invalid/update"));

        const auto history = main->lists()->history();
        QCOMPARE(history.size(), 1);
        main->onChannelTap(main->channels().first());
        QTRY_VERIFY(app->findVisible("historyTile"));
        RunningApp::click(app->findVisible("historyTile"));
        QTest::qWait(500); // a quiet time on purpose: nothing starts
        QCOMPARE(video->currentName(), QString());
        QCOMPARE(main->lists()->history(), history);
        QVERIFY(!video->player()->playing());
        qunsetenv("TELVANTO_APPWRITE_ENDPOINT");
    }
};

TELVANTO_WINDOW_TEST_MAIN(TestPlayer)
#include "tst_player.moc"
